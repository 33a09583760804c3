#pragma once

#include "interfaces/ui/Picture.h"

#include <memory>
#include <string_view>

namespace dtm {

// The picture of a file of the program folder's "Resources" ("Device_small.bmp"); an empty
// picture when the file is missing or unreadable, so that the window shows an empty place.
std::shared_ptr<const ui::Picture> loadResourcePicture(std::string_view fileName);

} // namespace dtm
