#include "screens/ProgramPictures.h"

#include "services/ProgramFiles.h"
#include "ui/Pictures.h"

#include <string>

namespace dtm {

std::shared_ptr<const ui::Picture> loadResourcePicture(std::string_view fileName) {
    return ui::LoadPicture(programFolder() / "Resources" / std::string(fileName));
}

} // namespace dtm
