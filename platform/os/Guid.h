#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace os {

// Result codes in the manner of COM's HRESULT: 0 is success, anything else a failure.
constexpr int S_OK = 0;
constexpr int E_FAIL = static_cast<int>(0x80004005u);
constexpr int E_INVALIDARG = static_cast<int>(0x80070057u);
// The text is not a class id in registry form.
constexpr int CO_E_CLASSSTRING = static_cast<int>(0x800401F3u);
// No class is registered under the ProgID.
constexpr int REGDB_E_CLASSNOTREG = static_cast<int>(0x80040154u);

// A 16-byte globally unique identifier with the field layout of the Windows GUID.
struct Guid {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    friend bool operator==(const Guid&, const Guid&) = default;
};

// Makes a new GUID from libuuid (random, or time-based where no random source exists).
// Always S_OK.
int coCreateGuid(Guid& guid);

// The registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case (38 characters).
// Always S_OK.
int stringFromClsid(const Guid& guid, std::string& out);

// A new GUID in the registry form without its braces (36 characters, upper case): the form of
// every invoke, process and job id.
std::string newGuidText();

// Parses the registry form (hexadecimal digits in either case). S_OK, or CO_E_CLASSSTRING and
// guid unchanged when the text is not exactly that form.
int clsidFromString(std::string_view text, Guid& guid);

// The class id registered for progId (letter case ignored) in the process's class registry.
// S_OK, or REGDB_E_CLASSNOTREG and guid unchanged.
int clsidFromProgId(std::string_view progId, Guid& guid);

} // namespace os
