/*
 * Reads and writes the fields of a HART data block at one shared position, which moves on with the
 * bytes handled. Reads go through claim, which checks the bounds before it moves the position; the
 * numeric ones build on readUnsigned. Writes end in put, which overwrites or grows the buffer.
 * Flag, count and range checks run before put, so a value they refuse leaves buffer and position
 * as they were.
 */
#include "kpm/HARTFrame.h"

#include "base/DateTime.h"
#include "base/Error.h"
#include "base/Text.h"

#include <bit>
#include <cmath>
#include <string_view>

namespace kpm {

namespace {

constexpr uint8_t blank = 0x20;
constexpr uint8_t questionMark = 0x3F;
// HART packed ASCII holds the characters 32 to 95 as their low six bits.
constexpr uint8_t packedFirst = 0x20;
constexpr uint8_t packedLast = 0x5F;
constexpr uint8_t sixBits = 0x3F;
// A date's year byte counts from 1900.
constexpr int firstDateYear = 1900;

void requireCount(int32_t n, const char* what) {
    if (n < 0) {
        vb::raise(vb::errInvalidProcedureCall, std::string("HART frame: negative ") + what);
    }
}

void requireFlag(bool known, const char* operation) {
    if (!known) {
        vb::raise(vb::errInvalidProcedureCall,
                  std::string("HART frame: ") + operation + " with a flag the frame does not know");
    }
}

void requireRange(int64_t value, int64_t low, int64_t high, const char* operation) {
    if (value < low || value > high) {
        vb::raise(vb::errOverflow, std::string("HART frame: value out of range for ") + operation);
    }
}

// The packed 6-bit code of a Windows-1252 byte.
uint8_t packedCode(uint8_t character) {
    // Letters a to z lie above the packable range, so they must become capitals before the range
    // test: 'a' turns into 'A', 0x41, which the mask reduces to 0x01.
    if (character >= 'a' && character <= 'z') {
        character = static_cast<uint8_t>(character - 'a' + 'A');
    }
    if (character < packedFirst || character > packedLast) {
        character = questionMark;
    }
    return character & sixBits;
}

// The character of a packed 6-bit code: bit 6 is the complement of bit 5.
char unpackedCharacter(uint32_t code) {
    // Code 0x01 has bit 5 clear, so bit 6 is set and gives 0x41, 'A'; code 0x30 has it set and
    // stays 0x30, '0'.
    const uint32_t bit6 = (~code & 0x20U) << 1;
    return static_cast<char>(code | bit6);
}

// Number of 3-byte groups that cover n bytes.
int32_t packedGroups(int32_t nBytes) {
    // Rounds up: 3 bytes need one group, 4 bytes need two.
    return (nBytes + 2) / 3;
}

} // namespace

HARTFrame::HARTFrame(std::vector<uint8_t> data) : m_data(std::move(data)) {}

void HARTFrame::put_Data(std::vector<uint8_t> data) {
    m_data = std::move(data);
    m_position = 0;
}

void HARTFrame::Seek(int32_t position) {
    requireCount(position, "position");
    m_position = position;
}

size_t HARTFrame::claim(int32_t n) {
    requireCount(n, "byte count");
    // The sum is taken in 64 bits because a position near the int32_t maximum plus n would
    // overflow. Even a count of zero fails once Seek has put the position past the end.
    if (static_cast<int64_t>(m_position) + n > Length()) {
        vb::raise(vb::errSubscriptOutOfRange, "HART frame: read beyond the end of the data");
    }
    const auto first = static_cast<size_t>(m_position);
    m_position += n;
    return first;
}

std::vector<uint8_t> HARTFrame::take(int32_t n) {
    const auto first = m_data.begin() + static_cast<ptrdiff_t>(claim(n));
    return std::vector<uint8_t>(first, first + n);
}

uint32_t HARTFrame::readUnsigned(int32_t width) {
    const size_t first = claim(width);
    uint32_t value = 0;
    for (size_t i = first; i < first + static_cast<size_t>(width); ++i) {
        // Bytes 0x12 0x34 give 0x12, then 0x1234. The width may be 4 at most, or the leading bytes
        // would be shifted out.
        value = (value << 8) | m_data[i];
    }
    return value;
}

uint8_t HARTFrame::ReadByte() {
    return static_cast<uint8_t>(readUnsigned(1));
}

int32_t HARTFrame::ReadUInt16() {
    return static_cast<int32_t>(readUnsigned(2));
}

int32_t HARTFrame::ReadUInt24() {
    return static_cast<int32_t>(readUnsigned(3));
}

int16_t HARTFrame::ReadInt16() {
    return static_cast<int16_t>(readUnsigned(2));
}

int32_t HARTFrame::ReadInt24() {
    const auto raw = static_cast<int32_t>(readUnsigned(3));
    // Bit 23 is the sign: 0xFFFFFF becomes -1 and 0x800000 becomes -8388608.
    return (raw & 0x800000) != 0 ? raw - 0x1000000 : raw;
}

int32_t HARTFrame::ReadInt32() {
    return static_cast<int32_t>(readUnsigned(4));
}

float HARTFrame::ReadFloat() {
    return std::bit_cast<float>(readUnsigned(4));
}

double HARTFrame::ReadUInt32() {
    // A double holds every 32-bit unsigned value exactly, while int32_t would end at 2147483647.
    return static_cast<double>(readUnsigned(4));
}

std::vector<uint8_t> HARTFrame::ReadBytes(int32_t n) {
    return take(n);
}

std::string HARTFrame::ReadString(int32_t nBytes, int32_t flag) {
    requireFlag(flag == packedAscii || flag == oneBytePerCharacter, "ReadString");
    if (flag == oneBytePerCharacter) {
        // The text ends at its first NUL byte; it is converted where it stands in the frame.
        const size_t first = claim(nBytes);
        const std::string_view ansi(reinterpret_cast<const char*>(m_data.data()) + first,
                                    static_cast<size_t>(nBytes));
        // Without a zero byte, find gives npos and substr keeps the whole field. The position has
        // passed all nBytes either way.
        return vb::fromAnsi(ansi.substr(0, ansi.find('\0')));
    }
    std::vector<uint8_t> bytes = take(nBytes);
    // Zero bytes complete the last group so that the loop can take three at a time: 4 bytes become
    // 6 and yield 8 characters, of which the resize at the end keeps 4 * 8 / 6 = 5.
    bytes.resize(static_cast<size_t>(packedGroups(nBytes)) * 3, 0);
    std::string text;
    for (size_t group = 0; group < bytes.size(); group += 3) {
        const uint32_t bits =
            (uint32_t{bytes[group]} << 16) | (uint32_t{bytes[group + 1]} << 8) | bytes[group + 2];
        // The first character sits in the top six bits, so the shifts run 18, 12, 6, 0.
        for (int shift = 18; shift >= 0; shift -= 6) {
            text += unpackedCharacter((bits >> shift) & sixBits);
        }
    }
    // Only the characters whose six bits all lie inside the nBytes bytes.
    text.resize(static_cast<size_t>(nBytes) * 8 / 6);
    return text;
}

vb::Date HARTFrame::ReadDate(int32_t flag) {
    requireFlag(flag == 0, "ReadDate");
    const std::vector<uint8_t> bytes = take(3);
    // Bytes 31, 12, 124 mean 31 December 2024.
    const vb::DateParts parts{firstDateYear + bytes[2], bytes[1], bytes[0]};
    // dateFromParts rolls day 0 or month 13 over into a neighbour; such bytes name no day.
    if (parts.month < 1 || parts.month > 12 || parts.day < 1 ||
        vb::dateToParts(vb::dateFromParts(parts.year, parts.month, parts.day)) != parts) {
        // take has already moved the position; stepping back makes a refused date leave it
        // unchanged, like a read past the end.
        m_position -= 3;
        vb::raise(vb::errTypeMismatch, "HART frame: the date bytes name no calendar day");
    }
    return vb::dateFromParts(parts.year, parts.month, parts.day);
}

void HARTFrame::put(const uint8_t* bytes, size_t n) {
    const size_t end = static_cast<size_t>(m_position) + n;
    // Writing 2 bytes at position 5 of a 3-byte buffer grows it to 7, with bytes 3 and 4 zero. A
    // write of no bytes past the end still fills the gap.
    if (end > m_data.size()) {
        m_data.resize(end, 0);
    }
    std::copy(bytes, bytes + n, m_data.begin() + m_position);
    m_position = static_cast<int32_t>(end);
}

void HARTFrame::writeUnsigned(uint32_t value, int32_t width) {
    uint8_t bytes[4];
    for (int32_t i = 0; i < width; ++i) {
        // For 0x1234 in two bytes the shifts are 8 and 0, giving 0x12 and 0x34. The width must not
        // exceed the four bytes of the array.
        bytes[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
    }
    put(bytes, static_cast<size_t>(width));
}

void HARTFrame::WriteByte(uint8_t value) {
    writeUnsigned(value, 1);
}

void HARTFrame::WriteUInt16(int32_t value) {
    requireRange(value, 0, 0xFFFF, "WriteUInt16");
    writeUnsigned(static_cast<uint32_t>(value), 2);
}

void HARTFrame::WriteUInt24(int32_t value) {
    requireRange(value, 0, 0xFFFFFF, "WriteUInt24");
    writeUnsigned(static_cast<uint32_t>(value), 3);
}

void HARTFrame::WriteInt16(int16_t value) {
    writeUnsigned(static_cast<uint16_t>(value), 2);
}

void HARTFrame::WriteInt24(int32_t value) {
    requireRange(value, -0x800000, 0x7FFFFF, "WriteInt24");
    // -2 is written as FF FF FE, which ReadInt24 turns back into -2.
    writeUnsigned(static_cast<uint32_t>(value) & 0xFFFFFFU, 3);
}

void HARTFrame::WriteInt32(int32_t value) {
    writeUnsigned(static_cast<uint32_t>(value), 4);
}

void HARTFrame::WriteFloat(float value) {
    writeUnsigned(std::bit_cast<uint32_t>(value), 4);
}

void HARTFrame::WriteUInt32(double value) {
    const double whole = std::nearbyint(value); // the default rounding: a half to the even one
    // Written as a negation so that a NaN, which fails both comparisons, is refused too. The
    // rounded value is tested: -0.4 passes as zero, while 4294967295.5 rounds up to 2^32 and
    // raises.
    if (!(whole >= 0.0 && whole <= 4294967295.0)) {
        vb::raise(vb::errOverflow, "HART frame: value out of range for WriteUInt32");
    }
    writeUnsigned(static_cast<uint32_t>(whole), 4);
}

void HARTFrame::WriteBytes(const std::vector<uint8_t>& bytes, int32_t n) {
    requireCount(n, "byte count");
    if (bytes.size() < static_cast<size_t>(n)) {
        vb::raise(vb::errSubscriptOutOfRange,
                  "HART frame: the byte array is shorter than the field");
    }
    put(bytes.data(), static_cast<size_t>(n));
}

void HARTFrame::WriteString(const std::string& text, int32_t nBytes, int32_t flag) {
    requireFlag(flag == packedAscii || flag == oneBytePerCharacter, "WriteString");
    requireCount(nBytes, "byte count");
    // Converted first, so that cutting and padding count one byte per character.
    std::string ansi = vb::toAnsi(text);
    if (flag == oneBytePerCharacter) {
        ansi.resize(static_cast<size_t>(nBytes), static_cast<char>(blank));
        put(reinterpret_cast<const uint8_t*>(ansi.data()), ansi.size());
        return;
    }
    const int32_t groups = packedGroups(nBytes);
    ansi.resize(static_cast<size_t>(groups) * 4, static_cast<char>(blank));
    std::vector<uint8_t> packed;
    packed.reserve(static_cast<size_t>(groups) * 3);
    for (size_t first = 0; first < ansi.size(); first += 4) {
        uint32_t bits = 0;
        for (size_t i = 0; i < 4; ++i) {
            // The first character ends up in the top bits: "HART" has the codes 0x08, 0x01, 0x12,
            // 0x14 and packs to 20 14 94.
            bits = (bits << 6) | packedCode(static_cast<uint8_t>(ansi[first + i]));
        }
        packed.push_back(static_cast<uint8_t>(bits >> 16));
        packed.push_back(static_cast<uint8_t>(bits >> 8));
        packed.push_back(static_cast<uint8_t>(bits));
    }
    // Whole groups were packed, but only the field's own bytes go out. A 4-byte field takes the
    // first 4 of 6 packed bytes: five full characters and the top two bits of the sixth.
    put(packed.data(), static_cast<size_t>(nBytes));
}

void HARTFrame::WriteDate(vb::Date date, int32_t flag) {
    requireFlag(flag == 0, "WriteDate");
    // The whole days of the serial; for days before 1899-12-30 the fraction counts forward
    // from midnight, so the day is the serial truncated towards zero.
    const vb::DateParts parts = vb::dateToParts(vb::Date{std::trunc(date.serial)});
    // The year must be checked before it is narrowed to a byte: 2155 gives 255, while 2156 would
    // wrap to 0 and read back as 1900.
    requireRange(parts.year, firstDateYear, firstDateYear + 255, "WriteDate");
    const uint8_t bytes[3] = {static_cast<uint8_t>(parts.day), static_cast<uint8_t>(parts.month),
                              static_cast<uint8_t>(parts.year - firstDateYear)};
    put(bytes, 3);
}

} // namespace kpm
