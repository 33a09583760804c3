#pragma once

#include "base/Locale.h"
#include "base/Variant.h"

namespace vb {

// VB's comparison of two Variants: -1 when a < b, 0 when equal, 1 when a > b.
// - Numbers, Booleans (True = -1) and dates (by serial) compare by value; Empty is 0.
// - Two texts compare binary (by character code); Empty against a text is "".
// - A number against a text that holds a number (through the locale) compares the numbers;
//   against any other text the number is the smaller.
// - Null on either side raises error 94: VB's answer would be Null, which the callers here
//   cannot branch on. A byte array raises error 13.
int compare(const Variant& a, const Variant& b, const Locale& locale);

// VB's IsNumeric (see Variant::isNumeric(const Locale&)).
bool isNumeric(const Variant& value, const Locale& locale);

} // namespace vb
