/*
 * Turns status words and parameter rows into the text that a terminal shows. A status word is cut
 * into its fields by masks; the input and command fields are then looked up as codes in two small
 * tables, and the parts are joined into one phrase. Display text is walked one decoded character
 * at a time, and escapeOf alone decides what must be escaped. formatTable masks or escapes the
 * cells before it measures them, so the widths fit what is really printed. Nothing is kept between
 * calls.
 */
#include "ParameterTable.h"

#include "base/Text.h"
#include "interfaces/kpm/ElementCodes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace dtmframe {

namespace {

// Columns are aligned by characters, not bytes.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(vb::Len(text));
}

std::string twoHexDigits(unsigned char byte) {
    // The high four bits come first: 0x1B gives "1B".
    constexpr std::string_view digits = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 0xF]};
}

// The escape of the character that starts at text[start] and ends before end; "" for a
// character a terminal shows as itself.
std::string escapeOf(std::string_view text, std::size_t start, std::size_t end, char32_t code) {
    // U+FFFD that took up a single byte stands for a byte that could not be decoded. A U+FFFD
    // really present in the text is three bytes long in UTF-8, so it is shown as itself.
    const bool malformed = code == 0xFFFD && end - start == 1;
    if (malformed || code < 0x20 || code == 0x7F) {
        return "\\x" + twoHexDigits(static_cast<unsigned char>(text[start]));
    }
    if (code >= 0x80 && code <= 0x9F) {
        return "\\u00" + twoHexDigits(static_cast<unsigned char>(code));
    }
    return {};
}

struct CodeText {
    int32_t code;
    const char* text;
};

// The input errors and the kinds of a device's refusal.
constexpr std::array<CodeText, 4> inputErrors{{
    {kpm::sfInvalidValue, "invalid value"},
    {kpm::sfRangeError, "out of range"},
    {kpm::sfTooLong, "too long"},
    {kpm::sfInvalidChar, "invalid character"},
}};
constexpr std::array<CodeText, 7> commandErrors{{
    {kpm::cecNotImplemented, "command not implemented"},
    {kpm::cecBusy, "device busy"},
    {kpm::cecAccessDenied, "write-protected or access restricted"},
    {kpm::cecInvalidParameter, "refused by the device"},
    {kpm::cecTooFewBytes, "too few data bytes"},
    {kpm::cecDeviceSpecific, "device-specific error"},
    {kpm::cecCommandSpecific, "command-specific error"},
}};

// The entry's text, or fallback for a code the table lacks.
template <std::size_t N>
const char* textOf(const std::array<CodeText, N>& table, int32_t code, const char* fallback) {
    for (const CodeText& entry : table) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return fallback;
}

} // namespace

std::string statusText(int32_t statusFlags, bool applicable) {
    std::vector<std::string> parts;
    // The masked bits are compared as one code and not bit by bit, so each field adds at most one
    // phrase. A code that the table lacks still shows up, under the general fallback text.
    if ((statusFlags & kpm::sfInputErrorMask) != 0) {
        parts.push_back(textOf(inputErrors, statusFlags & kpm::sfInputErrorMask, "input error"));
    }
    if ((statusFlags & kpm::sfCommErrorMask) != 0) {
        parts.push_back("communication error");
    }
    if ((statusFlags & kpm::sfCmdErrorMask) != 0) {
        parts.push_back(textOf(commandErrors, statusFlags & kpm::sfCmdErrorMask, "device error"));
    }
    if (!applicable) {
        parts.push_back("not applicable");
    }
    if (parts.empty()) {
        return "ok";
    }
    std::string text = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        text += ", " + parts[i];
    }
    return text;
}

// Passing true keeps "not applicable" out of the text. std::to_string takes the response code as
// an int, so 6 is printed as the digit and not as a control character.
std::string refusalText(int32_t statusFlags, uint8_t responseCode) {
    return statusText(statusFlags, true) + " (response code " + std::to_string(responseCode) + ")";
}

bool hasInputError(int32_t statusFlags) {
    return (statusFlags & kpm::sfInputErrorMask) != 0;
}

bool hasTransferError(int32_t statusFlags) {
    return (statusFlags & kpm::sfErrorMask) != 0;
}

// The mask has a fixed length and also replaces an empty value, so it tells neither the password's
// length nor whether one is set.
std::string shownValue(const std::string& key, const std::string& value) {
    return key == passwordKey ? maskedValue : escapeControlCharacters(value);
}

std::string escapeControlCharacters(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        // decodeCharacter moves pos past the character it read. The loop has no step of its own,
        // so start must be saved before this call.
        const char32_t code = vb::decodeCharacter(text, pos);
        const std::string escape = escapeOf(text, start, pos, code);
        shown += escape.empty() ? text.substr(start, pos - start) : escape;
    }
    return shown;
}

std::string firstControlCharacter(const std::string& text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t code = vb::decodeCharacter(text, pos);
        if (std::string escape = escapeOf(text, start, pos, code); !escape.empty()) {
            return escape;
        }
    }
    return {};
}

std::string formatTable(const std::vector<ParameterRow>& rows) {
    constexpr std::size_t columnCount = 5;
    using Line = std::array<std::string, columnCount>;
    // The header is a line like the others, so a column is at least as wide as its title.
    std::vector<Line> lines{{"Key", "Label", "Value", "Unit", "Status"}};
    for (const ParameterRow& row : rows) {
        // Escaped control characters keep a row on one line and the terminal as it was.
        lines.push_back({escapeControlCharacters(row.key), escapeControlCharacters(row.label),
                         shownValue(row.key, row.value), escapeControlCharacters(row.unit),
                         escapeControlCharacters(row.status)});
    }
    std::array<std::size_t, columnCount> widths{};
    for (const Line& line : lines) {
        for (std::size_t column = 0; column < columnCount; ++column) {
            widths[column] = std::max(widths[column], characters(line[column]));
        }
    }
    std::string text;
    for (const Line& line : lines) {
        std::string printed;
        for (std::size_t column = 0; column < columnCount; ++column) {
            printed += line[column];
            if (column + 1 < columnCount) {
                // The subtraction cannot wrap below zero, because the width is the largest count
                // of this same column. With a width of 10, "Key" gets 10 - 3 + 2 = 9 spaces, which
                // leaves a gap of two after the longest cell.
                printed.append(widths[column] - characters(line[column]) + 2, ' ');
            }
        }
        // The last column is not padded, but an empty status would leave the padding of the
        // columns before it at the end of the line.
        while (!printed.empty() && printed.back() == ' ') {
            printed.pop_back();
        }
        text += printed + "\n";
    }
    return text;
}

} // namespace dtmframe
