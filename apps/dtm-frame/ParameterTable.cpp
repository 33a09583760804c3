#include "ParameterTable.h"

#include "base/Text.h"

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
    constexpr std::string_view digits = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 0xF]};
}

// The escape of the character that starts at text[start] and ends before end; "" for a
// character a terminal shows as itself.
std::string escapeOf(std::string_view text, std::size_t start, std::size_t end, char32_t code) {
    const bool malformed = code == 0xFFFD && end - start == 1;
    if (malformed || code < 0x20 || code == 0x7F) {
        return "\\x" + twoHexDigits(static_cast<unsigned char>(text[start]));
    }
    if (code >= 0x80 && code <= 0x9F) {
        return "\\u00" + twoHexDigits(static_cast<unsigned char>(code));
    }
    return {};
}


// Bits of the status word.
constexpr int32_t inputErrorMask = 0xF000;
constexpr int32_t communicationErrorMask = 0xF0000;
constexpr int32_t commandErrorMask = 0xF00000;
constexpr int32_t transferErrorMask = communicationErrorMask | commandErrorMask;

struct CodeText {
    int32_t code;
    const char* text;
};

// The input errors (bits &HF000) and the kinds of a device's refusal (bits &HF00000).
constexpr std::array<CodeText, 4> inputErrors{{
    {0x2000, "invalid value"},
    {0x4000, "out of range"},
    {0x5000, "too long"},
    {0x6000, "invalid character"},
}};
constexpr std::array<CodeText, 7> commandErrors{{
    {0x100000, "command not implemented"},
    {0x200000, "device busy"},
    {0x300000, "write-protected or access restricted"},
    {0x400000, "refused by the device"},
    {0x500000, "too few data bytes"},
    {0x600000, "device-specific error"},
    {0x700000, "command-specific error"},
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
    if ((statusFlags & inputErrorMask) != 0) {
        parts.push_back(textOf(inputErrors, statusFlags & inputErrorMask, "input error"));
    }
    if ((statusFlags & communicationErrorMask) != 0) {
        parts.push_back("communication error");
    }
    if ((statusFlags & commandErrorMask) != 0) {
        parts.push_back(textOf(commandErrors, statusFlags & commandErrorMask, "device error"));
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

std::string refusalText(int32_t statusFlags, uint8_t responseCode) {
    return statusText(statusFlags, true) + " (response code " + std::to_string(responseCode) + ")";
}

bool hasInputError(int32_t statusFlags) {
    return (statusFlags & inputErrorMask) != 0;
}

bool hasTransferError(int32_t statusFlags) {
    return (statusFlags & transferErrorMask) != 0;
}

std::string shownValue(const std::string& key, const std::string& value) {
    return key == passwordKey ? maskedValue : escapeControlCharacters(value);
}

std::string escapeControlCharacters(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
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
                printed.append(widths[column] - characters(line[column]) + 2, ' ');
            }
        }
        while (!printed.empty() && printed.back() == ' ') {
            printed.pop_back();
        }
        text += printed + "\n";
    }
    return text;
}

} // namespace dtmframe
