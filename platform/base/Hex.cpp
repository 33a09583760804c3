/*
 * Writes bytes as hexadecimal text, high digit first, and reads such text back into the same
 * bytes.
 */
#include "base/Hex.h"

namespace vb {

std::string hexBytes(const std::vector<uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

std::optional<std::vector<uint8_t>> bytesFromHex(std::string_view text) {
    // Tested first so that text[i + 1] stays in range below. Empty text passes and gives an empty
    // vector.
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigitValue(text[i]);
        const int low = hexDigitValue(text[i + 1]);
        // Must come before the shift, where a -1 would blend into the byte.
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>((high << 4) | low));
    }
    return bytes;
}

} // namespace vb
