/*
 * Makes GUIDs and converts them between a struct and their registry text. Generated bytes and
 * parsed text both pass through fromBytes, so both fill the fields in the same byte order, and
 * stringFromClsid prints them back in that order. ProgID lookups instead copy a class id from the
 * process's class registry.
 */
#include "os/Guid.h"

#include "os/Process.h"

#include "base/Hex.h"

#include <cstdio>
#include <uuid/uuid.h>

namespace os {

namespace {

// Registry form: "{" 8-4-4-4-12 hexadecimal digits "}".
constexpr std::size_t registryFormLength = 38;

// Indexes count from the opening brace at 0, so the first group of eight digits fills 1 to 8 and
// its hyphen stands at 9.
bool isHyphenPosition(std::size_t i) {
    return i == 9 || i == 14 || i == 19 || i == 24;
}

// The fields read the 16 bytes most significant first, as the registry form shows them.
Guid fromBytes(const std::uint8_t* bytes) {
    // Widened to unsigned 32 bits first, since a byte of 0x80 or more shifted left by 24 would not
    // fit a signed int. Bytes 12 34 56 78 give Data1 0x12345678 on any host byte order.
    auto at = [&](int i) { return static_cast<std::uint32_t>(bytes[i]); };
    Guid guid;
    guid.Data1 = at(0) << 24 | at(1) << 16 | at(2) << 8 | at(3);
    guid.Data2 = static_cast<std::uint16_t>(at(4) << 8 | at(5));
    guid.Data3 = static_cast<std::uint16_t>(at(6) << 8 | at(7));
    for (std::size_t i = 0; i < guid.Data4.size(); ++i) {
        guid.Data4[i] = bytes[8 + i];
    }
    return guid;
}

} // namespace

int coCreateGuid(Guid& guid) {
    uuid_t bytes;
    uuid_generate(bytes);
    guid = fromBytes(bytes);
    return S_OK;
}

int stringFromClsid(const Guid& guid, std::string& out) {
    char text[registryFormLength + 1];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                  static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    // The explicit length leaves out the terminating NUL.
    out.assign(text, registryFormLength);
    return S_OK;
}

std::string newGuidText() {
    Guid guid;
    coCreateGuid(guid);
    std::string text;
    stringFromClsid(guid, text);
    return text.substr(1, text.size() - 2);
}

int clsidFromString(std::string_view text, Guid& guid) {
    if (text.size() != registryFormLength || text.front() != '{' || text.back() != '}') {
        return CO_E_CLASSSTRING;
    }
    std::uint8_t bytes[16];
    std::size_t count = 0;
    for (std::size_t i = 1; i + 1 < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') {
                return CO_E_CLASSSTRING;
            }
            ++i;
            continue;
        }
        // Each digit group has even length, so a pair never straddles a hyphen, and the 32 digits
        // fill exactly 16 bytes.
        int high = vb::hexDigitValue(text[i]);
        int low = vb::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return CO_E_CLASSSTRING;
        }
        bytes[count++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    guid = fromBytes(bytes);
    return S_OK;
}

int clsidFromProgId(std::string_view progId, Guid& guid) {
    auto clsid = Process::instance().classes().clsidOf(progId);
    if (!clsid) {
        return REGDB_E_CLASSNOTREG;
    }
    guid = *clsid;
    return S_OK;
}

} // namespace os
