#pragma once

#include <string>

namespace os {
struct Guid;
} // namespace os

namespace dtm {

// Makes a new GUID; True when the platform made one.
bool CreateGuid(os::Guid& guid);

// The registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case, 38 characters); ""
// when the platform cannot format it.
std::string GuidToString(const os::Guid& guid);

// A new GUID text: the registry form when keepBraces is True, else without its braces (36
// characters, the form of every process and job id); "" when no GUID could be made.
std::string NewGuidString(bool keepBraces);

// True when first is not "" and both ids are equal ignoring letter case. An empty first id
// matches nothing, not even an empty second one.
bool IsSameId(const std::string& first, const std::string& second);

// The class id registered for the ProgID in the process's class registry; True when found
// (clsid is then filled, else left as it was).
bool ProgIdToClsid(const std::string& progId, os::Guid& clsid);

} // namespace dtm
