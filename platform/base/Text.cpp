/*
 * Handles UTF-8 text by characters instead of bytes and converts it to and from Windows-1252.
 * Counting, slicing and case mapping step through the text with decode, so they agree on where a
 * character begins, even in malformed input. The search and slice functions take 1-based character
 * positions or character counts; byteOffset turns these into byte offsets, and Len turns the
 * offset of a hit back into a position. Arguments outside the accepted range raise an error
 * through requireArgument.
 */
#include "base/Text.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "base/Error.h"

namespace vb {

namespace {

// decode returns this for a malformed byte, but also for a well-formed U+FFFD in the text, so the
// value alone does not tell the two apart.
constexpr char32_t replacement = 0xFFFD;

// Unicode code points of Windows-1252 0x80..0x9F; the undefined codes keep their own number.
constexpr std::array<char32_t, 32> cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes the character at text[pos] and moves pos behind it; a malformed byte counts as one
// character of its own.
char32_t decode(std::string_view text, size_t& pos) {
    // char may be signed; without the cast, bytes from 0x80 up could turn negative and pass the
    // ASCII test.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length = 0;
    char32_t code = 0;
    // The smallest code that needs this length, used below to reject overlong forms such as C0 80
    // for 0.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return replacement;
    }
    if (pos + length > text.size()) {
        // Moves on by one byte, not by the announced length, so the following bytes are looked at
        // afresh: E2 82 at the end of a text counts as two characters.
        ++pos;
        return replacement;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            // The byte that broke the sequence is not swallowed: C3 41 gives a replacement and
            // then "A".
            ++pos;
            return replacement;
        }
        // Six bits are added per byte: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro sign.
        code = (code << 6) | (byte(pos + i) & 0x3F);
    }
    // Overlong forms, codes above the Unicode range and surrogates have the right bit pattern but
    // are not valid UTF-8.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++pos;
        return replacement;
    }
    pos += length;
    return code;
}

// The counterpart of decode, which picks the shortest form by the size of the code: 0xE4 becomes
// C3 A4. It expects a valid code point and does not check for one.
void encode(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

char32_t fromAnsiCode(unsigned char code) {
    // Outside 0x80..0x9F a Windows-1252 code equals its Unicode code point, so the table covers
    // just that range.
    return code >= 0x80 && code <= 0x9F ? cp1252High[code - 0x80] : char32_t(code);
}

// Byte offset of the character with the 0-based index, or the text's size beyond its end.
size_t byteOffset(std::string_view text, int32_t index) {
    size_t pos = 0;
    // Stops at the end of the text, so the result is a valid argument for substr however large the
    // index is.
    for (int32_t i = 0; i < index && pos < text.size(); ++i) {
        decode(text, pos);
    }
    return pos;
}

template <typename Map> std::string mapCharacters(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        const char32_t code = decode(text, pos);
        // Copies the source bytes instead of encoding U+FFFD, so a malformed byte passes through a
        // case change unaltered.
        if (code == replacement) {
            out.append(text.substr(start, pos - start)); // keep bytes we do not understand
        } else {
            encode(map(code), out);
        }
    }
    return out;
}

char32_t upper(char32_t c) {
    // 0xF7 is the division sign amid the letters; shifting it would produce 0xD7, the
    // multiplication sign.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
        return c - 0x20;
    }
    switch (c) {
    case 0x0161: // š
    case 0x0153: // œ
    case 0x017E: // ž
        return c - 1;
    case 0x00FF: // ÿ
        // The capital of ÿ lies outside the Latin-1 range; subtracting 0x20 would give 0xDF, which
        // is ß.
        return 0x0178;
    default:
        return c;
    }
}

char32_t lower(char32_t c) {
    // The mirror of upper: 0xD7 is left out as no letter, and ß at 0xDF lies just past the range,
    // so neither function changes it.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return c + 0x20;
    }
    switch (c) {
    case 0x0160:
    case 0x0152:
    case 0x017D:
        return c + 1;
    case 0x0178:
        return 0x00FF;
    default:
        return c;
    }
}

void requireArgument(bool valid) {
    if (!valid) {
        raise(errInvalidProcedureCall);
    }
}

} // namespace

char32_t decodeCharacter(std::string_view text, std::size_t& pos) {
    return decode(text, pos);
}

void appendCharacter(char32_t character, std::string& text) {
    encode(character, text);
}

std::string fromAnsi(std::string_view cp1252Bytes) {
    std::string out;
    out.reserve(cp1252Bytes.size());
    std::size_t pos = 0;
    while (pos < cp1252Bytes.size()) {
        // A run of ASCII bytes is the same in UTF-8.
        std::size_t ascii = pos;
        while (ascii < cp1252Bytes.size() &&
               static_cast<unsigned char>(cp1252Bytes[ascii]) < 0x80) {
            ++ascii;
        }
        out.append(cp1252Bytes.substr(pos, ascii - pos));
        // At most one non-ASCII byte is converted per round; the next round starts with a new
        // ASCII run, which may be empty.
        if (ascii < cp1252Bytes.size()) {
            encode(fromAnsiCode(static_cast<unsigned char>(cp1252Bytes[ascii])), out);
            ++ascii;
        }
        pos = ascii;
    }
    return out;
}

int ansiCode(char32_t character) {
    // 0x80..0x9F is left to the table, where the undefined codes stand for themselves: 0x81 is
    // found at index 1 and returns 0x81.
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        return int(character);
    }
    for (size_t i = 0; i < cp1252High.size(); ++i) {
        if (cp1252High[i] == character) {
            return int(0x80 + i);
        }
    }
    return -1;
}

std::string toAnsi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const int code = ansiCode(decode(utf8, pos));
        // Writes one byte per decoded character; a malformed byte and a character without a
        // Windows-1252 code both become "?".
        out += code < 0 ? '?' : char(code);
    }
    return out;
}

int32_t Len(std::string_view text) {
    int32_t count = 0;
    for (size_t pos = 0; pos < text.size(); ++count) {
        decode(text, pos);
    }
    return count;
}

std::string Left(std::string_view text, int32_t length) {
    requireArgument(length >= 0);
    return std::string(text.substr(0, byteOffset(text, length)));
}

std::string Right(std::string_view text, int32_t length) {
    requireArgument(length >= 0);
    const int32_t total = Len(text);
    // Right of "Größe" with 2 skips 5 - 2 = 3 characters, which are 4 bytes, and leaves "ße".
    return length >= total ? std::string(text)
                           : std::string(text.substr(byteOffset(text, total - length)));
}

std::string Mid(std::string_view text, int32_t start, int32_t length) {
    requireArgument(start >= 1);
    const std::string_view rest = text.substr(byteOffset(text, start - 1));
    // A negative length means up to the end. A start beyond the end leaves rest empty, and the
    // result with it.
    return length < 0 ? std::string(rest) : std::string(rest.substr(0, byteOffset(rest, length)));
}

int Asc(std::string_view text) {
    requireArgument(!text.empty());
    size_t pos = 0;
    const int code = ansiCode(decode(text, pos));
    return code < 0 ? '?' : code;
}

std::string Chr(int cp1252) {
    requireArgument(cp1252 >= 0 && cp1252 <= 255);
    std::string out;
    encode(fromAnsiCode(static_cast<unsigned char>(cp1252)), out);
    return out;
}

std::string UCase(std::string_view text) {
    return mapCharacters(text, upper);
}

std::string LCase(std::string_view text) {
    return mapCharacters(text, lower);
}

std::string LTrim(std::string_view text) {
    // Removes spaces but not tabs. Searching bytes is enough, since a space cannot occur inside a
    // multi-byte UTF-8 character.
    const size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string RTrim(std::string_view text) {
    const size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string Trim(std::string_view text) {
    return LTrim(RTrim(text));
}

std::string Replace(std::string_view text, std::string_view find, std::string_view with) {
    // An empty find would match at pos again and again without moving on, and the loop below would
    // not end.
    if (find.empty()) {
        return std::string(text);
    }
    std::string out;
    size_t pos = 0;
    for (size_t hit = text.find(find); hit != std::string_view::npos; hit = text.find(find, pos)) {
        out.append(text.substr(pos, hit - pos));
        out.append(with);
        // The search goes on behind the hit in the source, so inserted text is not searched again:
        // replacing "a" by "aa" in "aa" gives "aaaa".
        pos = hit + find.size();
    }
    out.append(text.substr(pos));
    return out;
}

int32_t InStr(int32_t start, std::string_view text, std::string_view find) {
    requireArgument(start >= 1);
    const int32_t length = Len(text);
    // Tested before the empty find, so looking for "" in an empty text gives 0, while in "abc"
    // from 3 it gives 3.
    if (text.empty() || start > length) {
        return 0;
    }
    if (find.empty()) {
        return start;
    }
    const size_t hit = text.find(find, byteOffset(text, start - 1));
    // hit is a byte offset from the start of the whole text. For "ß" in "Größe" it is 4; the 3
    // characters before it make the position 4.
    return hit == std::string_view::npos ? 0 : Len(text.substr(0, hit)) + 1;
}

int32_t InStr(std::string_view text, std::string_view find) {
    return InStr(1, text, find);
}

int32_t InStrRev(std::string_view text, std::string_view find, int32_t start) {
    requireArgument(start >= 1 || start == -1);
    const int32_t length = Len(text);
    if (start == -1) {
        start = length;
    }
    if (start > length) {
        return 0;
    }
    if (find.empty()) {
        return start;
    }
    // Cutting the text at start means a match must end there or earlier: "abc" in "abcabc" is
    // found at 4 from start 6, but at 1 from start 5.
    const std::string_view searched = text.substr(0, byteOffset(text, start));
    const size_t hit = searched.rfind(find);
    return hit == std::string_view::npos ? 0 : Len(text.substr(0, hit)) + 1;
}

int StrCompText(std::string_view a, std::string_view b) {
    const auto ascii = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (ascii(a) && ascii(b)) {
        // The same order as of the upper-case copies below, without the copies: in ASCII only
        // a to z change.
        const auto up = [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
        };
        const std::size_t common = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < common; ++i) {
            const char x = up(a[i]);
            const char y = up(b[i]);
            if (x != y) {
                return x < y ? -1 : 1;
            }
        }
        // With equal characters up to the shorter length, the shorter text comes first.
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    // std::string compares its characters as unsigned bytes, which for valid UTF-8 is the order of
    // the code points.
    const int result = UCase(a).compare(UCase(b));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

} // namespace vb
