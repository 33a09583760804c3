#pragma once

#include "base/Locale.h"
#include "base/Variant.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dtmframe {

// The value a person typed for an element, in the kind of the element's value type (its
// ValueType code), as a window's parameter control hands it over: a number as a number field
// takes it (frame/NumberField.h); a byte array as hexadecimal digits. Null when the text is no
// value of that type, or when commandLineRefusal refuses it.
vb::Variant typedValueOf(int32_t valueType, const std::string& text, const vb::Locale& locale);

// Why the command line refuses a text before the element's own input check sees it ("" when it
// does not), said for the person who typed it: for a number, what a number field refuses
// (frame/NumberField.h: grouping separators, a "." in a language whose decimal separator is ","
// since in German "1.000" is one thousand, a text after the number, a fraction for a
// whole-number type); for a text, a control character (which no document and no terminal may
// show).
std::string commandLineRefusal(int32_t valueType, const std::string& text,
                               const vb::Locale& locale);

// True for the value types whose values a code list can name (the whole-number types).
bool isCodeType(int32_t valueType);

// What the input check's error code (status bits &HF000) means, for the person who typed the
// value; "" for 0.
std::string inputErrorText(int32_t inputError);

// A number of a number type as the language writes it ("4,5" in German); any other value as it
// stands. What the frame prints this way, typedValueOf takes back.
std::string shownNumber(int32_t valueType, const std::string& value, const vb::Locale& locale);

// True for the date value types.
bool isDateType(int32_t valueType);
// How a date is written for set, with an example: the language's short date, or the form
// that list and get print.
std::string dateForm(const vb::Locale& locale);

// The interval of values that accepts takes around start (which it takes), found by asking
// accepts, as the language writes it: "0 to 99.9", "from 0", "up to 100"; "" when start is not
// taken or every value is. whole: only whole numbers are values (the bounds are rounded in).
std::string acceptedRange(const std::function<bool(double)>& accepts, double start, bool whole,
                          const vb::Locale& locale);

} // namespace dtmframe
