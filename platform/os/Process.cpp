/*
 * Builds the single Process on the first instance() call and hands out references to its members.
 */
#include "os/Process.h"

namespace os {

Process::Process() = default;

Process& Process::instance() {
    static Process process;
    return process;
}

ProgramFolder& Process::programFolder() {
    return m_programFolder;
}

ClassRegistry& Process::classes() {
    return m_classes;
}

} // namespace os
