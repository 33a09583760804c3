#pragma once

#include "base/Locale.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace frame {

// What a frame lets a person type for a numeric element: the rule of the command line's `set`
// and of the window host's number fields alike.
//
// A number field takes a plain number: blanks around it, an optional sign, digits with at most
// one decimal separator of the language ("." in English, "," in German) and an optional exponent
// ("1.5e3"). It refuses what the device type manager's conversion would read as another number
// without a word: a grouping separator ("1,000.5" would be 1 in English, "2.000" would be 2 in
// German), a blank inside the number, a unit or any other text after it ("5.5 s"), and a
// fraction for a whole-number type (a code or a count would be rounded). What it takes, the
// conversion reads as the number that the person meant.

// True for the value types (ValueType codes) whose values are numbers: 2 to 9, 15 and 16.
bool isNumberType(int32_t valueType);
// True for the whole-number types, whose values are codes and counts: 2 to 7 and 16.
bool isWholeNumberType(int32_t valueType);

// Why a number field of an element of valueType refuses the text, said for the person who typed
// it ("holds a \",\" (in English 1,000 is one thousand: ...)"); "" when it takes the text. A
// text of blanks only, and any text for a type that is no number, are left to the element's
// own input check.
std::string numberFieldRefusal(int32_t valueType, std::string_view text, const vb::Locale& locale);

// The plain number of the text with "." as its decimal point ("-1.5e3" for "-1,5e3" in German);
// none when the text is no plain number of the language.
std::optional<std::string> plainNumber(std::string_view text, const vb::Locale& locale);

} // namespace frame
