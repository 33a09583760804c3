#pragma once

#include "os/ClassRegistry.h"
#include "os/Clock.h"
#include "os/ProgramFolder.h"
#include "os/ShellOpener.h"

#include <memory>

namespace os {

// The process-wide platform state, held in one explicit object: the program folder, the shell
// opener, the class registry and the wall clock. Tests replace the opener and the wall clock
// through it and put the previous ones back when they end.
class Process {
public:
    static Process& instance();

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    ProgramFolder& programFolder();

    // The opener that help and documents are opened with (a DesktopOpener unless replaced).
    ShellOpener& opener();
    // Replaces the opener (null restores a DesktopOpener) and answers the previous one.
    std::shared_ptr<ShellOpener> setOpener(std::shared_ptr<ShellOpener> opener);

    ClassRegistry& classes();

    // The local date and time source (a SystemWallClock unless replaced).
    WallClock& wallClock();
    // Replaces the wall clock (null restores a SystemWallClock) and answers the previous one.
    std::shared_ptr<WallClock> setWallClock(std::shared_ptr<WallClock> clock);

private:
    Process();

    ProgramFolder m_programFolder;
    ClassRegistry m_classes;
    std::shared_ptr<ShellOpener> m_opener;
    std::shared_ptr<WallClock> m_wallClock;
};

} // namespace os
