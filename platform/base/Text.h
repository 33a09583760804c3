#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text helpers with VB's meaning on UTF-8 strings: positions and lengths count characters
// (code points), not bytes, and a character's code is its Windows-1252 ("ANSI") code.
// Positions are 1-based as in VB. Invalid arguments raise error 5 where VB does.
namespace vb {

// Windows-1252 bytes to UTF-8. The five codes that Windows-1252 leaves undefined map to the
// control characters of the same number, so every byte sequence survives a round trip.
std::string fromAnsi(std::string_view cp1252Bytes);
// UTF-8 to Windows-1252 bytes; characters without a Windows-1252 code (and malformed UTF-8)
// become '?'.
std::string toAnsi(std::string_view utf8);

// The Windows-1252 code of a character (code point), or -1 when it has none.
int ansiCode(char32_t character);

// Decodes the UTF-8 character at text[pos] and moves pos behind it; a malformed byte is a
// character of its own and decodes as U+FFFD.
char32_t decodeCharacter(std::string_view text, std::size_t& pos);
// Appends the character's UTF-8 bytes.
void appendCharacter(char32_t character, std::string& text);

int32_t Len(std::string_view text);
// The first/last `length` characters (all when the text is shorter); error 5 for length < 0.
std::string Left(std::string_view text, int32_t length);
std::string Right(std::string_view text, int32_t length);
// From character `start` (1-based) on, `length` characters or the rest when length is negative
// (VB's omitted length); error 5 for start < 1.
std::string Mid(std::string_view text, int32_t start, int32_t length = -1);

// The Windows-1252 code of the first character ('?' = 63 for one without); error 5 for "".
int Asc(std::string_view text);
// The character of a Windows-1252 code 0..255; error 5 otherwise.
std::string Chr(int cp1252);

// Upper/lower case of the ASCII and Latin letters of Windows-1252 (a-z, à-þ, š, œ, ž, ÿ);
// other characters stay (ß stays ß).
std::string UCase(std::string_view text);
std::string LCase(std::string_view text);

// Remove blanks (spaces only, as VB) from both ends / the start / the end.
std::string Trim(std::string_view text);
std::string LTrim(std::string_view text);
std::string RTrim(std::string_view text);

// Every occurrence of `find` (binary) replaced by `with`, left to right; an empty `find`
// leaves the text as it is.
std::string Replace(std::string_view text, std::string_view find, std::string_view with);

// Character position of the first `find` at or after `start` (1-based), 0 when absent, when
// the text is empty or when start is beyond its end; an empty `find` gives start. Error 5 for
// start < 1.
int32_t InStr(int32_t start, std::string_view text, std::string_view find);
int32_t InStr(std::string_view text, std::string_view find);
// Character position of the last `find` that lies within the first `start` characters (-1:
// the whole text), 0 when absent or when start is beyond the end; an empty `find` gives start.
// Error 5 for start 0 or below -1.
int32_t InStrRev(std::string_view text, std::string_view find, int32_t start = -1);

// Case-insensitive comparison (by the case of UCase, then by character code): -1, 0 or 1.
int StrCompText(std::string_view a, std::string_view b);

} // namespace vb
