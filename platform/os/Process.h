#pragma once

#include "os/ClassRegistry.h"
#include "os/ProgramFolder.h"

namespace os {

// The process-wide platform state, held in one explicit object: the program folder (the
// library's own folder) and the class registry. Nothing else is process-wide: an opener of
// documents and a wall clock are handed to each object that uses them.
class Process {
public:
    static Process& instance();

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    ProgramFolder& programFolder();

    ClassRegistry& classes();

private:
    Process();

    ProgramFolder m_programFolder;
    ClassRegistry m_classes;
};

} // namespace os
