/*
 * Splits bar-separated lists and reads the fields with a colon as pairs of code and text.
 * listFields makes the cut, codeListEntries builds on it, and the two lookups parse the whole list
 * again at each call. The views returned point into the caller's text, which must outlive them.
 */
#include "base/CodeList.h"

#include <charconv>
#include <system_error>

namespace vb {

namespace {

std::string_view withoutBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::vector<std::string_view> listFields(std::string_view text) {
    std::vector<std::string_view> fields;
    if (text.empty()) {
        return fields;
    }
    std::size_t start = 0;
    // A bar at the end leaves start at the text's size, where substr still gives an empty view:
    // "1|0|" yields "1", "0" and "".
    while (true) {
        const std::size_t bar = text.find('|', start);
        fields.push_back(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) {
            return fields;
        }
        start = bar + 1;
    }
}

std::optional<int32_t> listCode(std::string_view codeText) {
    const std::string_view code = withoutBlanks(codeText);
    int32_t value = 0;
    const char* end = code.data() + code.size();
    const auto [rest, error] = std::from_chars(code.data(), end, value);
    // from_chars stops at the first character that is no digit, so rest must reach the end: "12a"
    // is no code, nor is a number beyond int32_t.
    if (code.empty() || error != std::errc() || rest != end) {
        return std::nullopt;
    }
    return value;
}

std::vector<CodeListEntry> codeListEntries(std::string_view list) {
    std::vector<CodeListEntry> entries;
    for (const std::string_view field : listFields(list)) {
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view code = field.substr(0, colon);
        // The field points into list, so the pointer difference is its offset: in "1:a|2:b" the
        // second entry has offset 4 and length 3.
        entries.push_back(CodeListEntry{
            .codeText = withoutBlanks(code),
            .code = listCode(code),
            .text = field.substr(colon + 1),
            .offset = static_cast<std::size_t>(field.data() - list.data()),
            .length = field.size(),
        });
    }
    return entries;
}

std::optional<std::string_view> codeListText(std::string_view list, int32_t code) {
    for (const CodeListEntry& entry : codeListEntries(list)) {
        // An entry whose code is no number holds nullopt, which equals no int32_t, and is passed
        // over.
        if (entry.code == code) {
            return entry.text;
        }
    }
    return std::nullopt;
}

std::vector<int32_t> listedCodes(std::string_view list) {
    std::vector<int32_t> codes;
    for (const CodeListEntry& entry : codeListEntries(list)) {
        if (entry.code) {
            codes.push_back(*entry.code);
        }
    }
    return codes;
}

} // namespace vb
