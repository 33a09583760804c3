#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Hexadecimal digits as the stored forms write them (byte arrays, GUIDs, HART documents).
namespace vb {

// The value of one hexadecimal digit, either letter case; -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Upper-case hexadecimal text of the bytes, two digits a byte, and back; nullopt for an odd
// count of digits or a character that is no hexadecimal digit.
std::string hexBytes(const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> bytesFromHex(std::string_view text);

} // namespace vb
