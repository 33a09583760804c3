#pragma once

#include <string_view>

// Small ASCII helpers for readers of keywords, designators and names (number and date texts,
// profile files, ProgIDs).
namespace vb::detail {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
// Without blanks and tabs at either end.
std::string_view trimBlanks(std::string_view text);

} // namespace vb::detail
