#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The value lists of data elements and parameter controls: "code:text|code:text". A code is a
// whole number in plain decimal, read the same in every locale; the lists are written with the
// blank of a number's sign place (" 248:All errors"), so blanks around a code do not count. A
// field without ":" is no entry. A bit pattern ("1|0|1") is the same bar-separated text
// without codes.
namespace vb {

struct CodeListEntry {
    // The code as written, without its blanks; its number when it is a whole number.
    std::string_view codeText;
    std::optional<int32_t> code;
    // All after the first ":".
    std::string_view text;
    // Where the entry stands in the list, without the bars around it.
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The bar-separated fields of text, empty ones too; none for "".
std::vector<std::string_view> listFields(std::string_view text);
// The number of a code as a list writes it (blanks around it allowed); none for anything else.
std::optional<int32_t> listCode(std::string_view codeText);
// The entries of a code list, in list order. The views point into list.
std::vector<CodeListEntry> codeListEntries(std::string_view list);
// The text of the first entry of code; none when the list does not hold it.
std::optional<std::string_view> codeListText(std::string_view list, int32_t code);
// The codes of the list in list order, those that are whole numbers.
std::vector<int32_t> listedCodes(std::string_view list);

} // namespace vb
