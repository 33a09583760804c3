/*
 * Wraps the platform's GUID calls, turning their status codes into a bool or an empty text, and
 * compares ids as text.
 */
#include "services/Identifiers.h"

#include "base/Text.h"
#include "os/Guid.h"

namespace dtm {

bool CreateGuid(os::Guid& guid) {
    return os::coCreateGuid(guid) == os::S_OK;
}

std::string GuidToString(const os::Guid& guid) {
    std::string text;
    if (os::stringFromClsid(guid, text) != os::S_OK) {
        return "";
    }
    return text;
}

std::string NewGuidString(bool keepBraces) {
    if (!keepBraces) {
        return os::newGuidText();
    }
    os::Guid guid;
    if (!CreateGuid(guid)) {
        return "";
    }
    return GuidToString(guid);
}

bool IsSameId(const std::string& first, const std::string& second) {
    // Testing first alone is enough: an empty second cannot equal a first that has characters.
    return !first.empty() && vb::StrCompText(first, second) == 0;
}

bool ProgIdToClsid(const std::string& progId, os::Guid& clsid) {
    return os::clsidFromProgId(progId, clsid) == os::S_OK;
}

} // namespace dtm
