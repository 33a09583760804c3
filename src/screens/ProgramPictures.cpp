/*
 * Builds the path from the process's program folder rather than the working directory, then loads
 * the picture there.
 */
#include "screens/ProgramPictures.h"

#include "os/Process.h"
#include "ui/Pictures.h"

#include <string>

namespace dtm {

std::shared_ptr<const ui::Picture> loadResourcePicture(std::string_view fileName) {
    return ui::LoadPicture(os::Process::instance().programFolder().get() / "Resources" /
                           std::string(fileName));
}

} // namespace dtm
