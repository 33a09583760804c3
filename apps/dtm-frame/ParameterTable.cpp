#include "ParameterTable.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace dtmframe {

namespace {

// The number of characters of a UTF-8 text (bytes that start a character).
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The text on one line: line breaks and tabs as blanks, so that a row stays one line.
std::string oneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; },
        ' ');
    return text;
}

} // namespace

std::string shownValue(const std::string& key, const std::string& value) {
    return key == passwordKey ? maskedValue : value;
}

std::string formatTable(const std::vector<ParameterRow>& rows) {
    constexpr std::size_t columnCount = 5;
    using Line = std::array<std::string, columnCount>;
    std::vector<Line> lines{{"Key", "Label", "Value", "Unit", "Status"}};
    for (const ParameterRow& row : rows) {
        lines.push_back({oneLine(row.key), oneLine(row.label),
                         oneLine(shownValue(row.key, row.value)), oneLine(row.unit),
                         oneLine(row.status)});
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
