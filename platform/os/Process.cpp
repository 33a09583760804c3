#include "os/Process.h"

namespace os {

namespace {

// Puts the replacement in place (a new Default when it is null) and answers the previous one.
template <class Default, class T>
std::shared_ptr<T> replaceHeld(std::shared_ptr<T>& held, std::shared_ptr<T> replacement) {
    if (!replacement) {
        replacement = std::make_shared<Default>();
    }
    held.swap(replacement);
    return replacement;
}

} // namespace

Process::Process()
    : m_opener(std::make_shared<DesktopOpener>()),
      m_wallClock(std::make_shared<SystemWallClock>()) {}

Process& Process::instance() {
    static Process process;
    return process;
}

ProgramFolder& Process::programFolder() {
    return m_programFolder;
}

ShellOpener& Process::opener() {
    return *m_opener;
}

std::shared_ptr<ShellOpener> Process::setOpener(std::shared_ptr<ShellOpener> opener) {
    return replaceHeld<DesktopOpener>(m_opener, std::move(opener));
}

ClassRegistry& Process::classes() {
    return m_classes;
}

WallClock& Process::wallClock() {
    return *m_wallClock;
}

std::shared_ptr<WallClock> Process::setWallClock(std::shared_ptr<WallClock> clock) {
    return replaceHeld<SystemWallClock>(m_wallClock, std::move(clock));
}

} // namespace os
