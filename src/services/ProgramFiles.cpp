/*
 * Gives access to the process's program folder and replaces a file's bytes, reporting success as
 * true.
 */
#include "services/ProgramFiles.h"

#include "os/FileReplace.h"
#include "os/Process.h"

namespace dtm {

std::filesystem::path programFolder() {
    return os::Process::instance().programFolder().get();
}

bool replaceProgramFile(const std::filesystem::path& file, std::string_view bytes) {
    return !os::replaceWritableFile(file, bytes);
}

} // namespace dtm
