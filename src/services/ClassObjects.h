#pragma once

#include <memory>
#include <string_view>

namespace os {
class Object;
} // namespace os

namespace dtm {

// A new object of the class that progId names in the process's class registry (the classes of
// the library, registered by their ProgIDs when it is loaded); null when no class of that name
// is registered or its factory makes none.
std::shared_ptr<os::Object> CreateObject(std::string_view progId);

} // namespace dtm
