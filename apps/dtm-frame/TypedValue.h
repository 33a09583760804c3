#pragma once

#include "base/Locale.h"
#include "base/Variant.h"

#include <cstdint>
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

} // namespace dtmframe
