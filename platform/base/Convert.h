#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Locale.h"
#include "base/Variant.h"

// VB's conversion functions. Common rules:
// - Null raises error 94 ("Invalid use of Null"), also for CStr.
// - Empty gives 0, "", False or the date serial 0.
// - True is -1 as a number (CByte(True) is 255, VB's byte of -1), False is 0.
// - Floating, Decimal and text values go to Byte, Integer and Long rounded to the nearest
//   whole number, a half to the even neighbour (CInt(2.5) = 2, CInt(3.5) = 4).
// - A value outside the target's range raises error 6 ("Overflow").
// - A text that is not a number raises error 13 ("Type mismatch"); so does a byte array.
// - Text is read through the locale: leading and trailing blanks, a leading sign, the
//   thousands separator among the integer digits, the decimal separator, an exponent
//   ("1,5E3" in German), or "&H"/"&O" followed by hexadecimal/octal digits (up to 4 hexadecimal
//   digits read as a 16-bit and up to 8 as a 32-bit two's complement value: "&HFFFF" is -1).
// - Dates convert to and from numbers by their serial.
namespace vb {

uint8_t CByte(const Variant& value, const Locale& locale);
int16_t CInt(const Variant& value, const Locale& locale);
int32_t CLng(const Variant& value, const Locale& locale);
float CSng(const Variant& value, const Locale& locale);
double CDbl(const Variant& value, const Locale& locale);
// A number is True when not 0; a text is "True" or "False" (any case, blanks around) or a number.
bool CBool(const Variant& value, const Locale& locale);
// A text is read as a date and/or a time in the locale's date order ("1/2/2024 3:04 PM",
// "02.01.2024 15:04:05", a four-digit first part is the year); a number is a date serial,
// error 6 outside 100-01-01 .. 9999-12-31.
Date CDate(const Variant& value, const Locale& locale);
// Integers in decimal; Single with up to 7 and Double with up to 15 significant digits, in
// exponent form from 1E+07 (Single) / 1E+15 (Double) and below 1E-04 ("1.5E-05"), with the
// locale's decimal separator; Decimal with its digits (no trailing zeros after the separator);
// Boolean "True"/"False"; a date as its general date. A byte array raises error 13: VB would read
// its bytes as UTF-16 text, a Windows detail that no caller here relies on.
std::string CStr(const Variant& value, const Locale& locale);
// From a Single its 7, from a Double (or a date) its 15 significant digits: CDec(0.1) is 0.1.
Decimal CDec(const Variant& value, const Locale& locale);

// VB's Val: locale-free. Blanks, tabs and line feeds are ignored wherever they stand; the
// longest leading part forming a number with "." as the decimal point (sign, exponent E or D)
// is read, or "&H"/"&O" with hexadecimal/octal digits; the rest is ignored; no number gives 0.
// Error 6 when the number exceeds the Double range.
double Val(std::string_view text);

// VB's Format for the patterns this system uses:
// - "" : the value as CStr gives it.
// - numeric patterns of "0" (digit always shown), "#" (digit shown when significant), "."
//   (the locale's decimal separator), "," among the integer placeholders (thousands groups with
//   the locale's separator), and literal text (any other character, "\x", or "quoted"). The
//   number is rounded at the last placeholder, a half away from zero on its decimal digits (15
//   significant digits for Double, 7 for Single), as VB does: "0.0##" gives 1.5 -> "1.5",
//   2 -> "2.0", 1.23456 -> "1.235". A negative number gets "-" in front (none when it rounds to 0).
// - "General Date": the short date and the long time; the date only when there is no time of
//   day, the time only when the date part is 0.
// Text that holds a number is formatted as that number, other text is returned unchanged;
// Empty and Null give "". A byte array raises error 13.
std::string Format(const Variant& value, std::string_view format, const Locale& locale);

} // namespace vb
