/*
 * Converts values to and from the data bytes of HART commands: numbers with the high byte first,
 * text packed at 6 bits a character, plain text and three-byte dates. The writer appends to its
 * buffer; the reader advances one position, so fields must be read in the order they were written.
 * Every read goes through need, which throws when too few bytes remain.
 */
#include "frame/sim/DataField.h"

#include <bit>
#include <stdexcept>

namespace frame::sim {

namespace {

// The 6-bit code of a character of the packed set (32 to 95); "?" stands for the others.
std::uint32_t packedCode(char c) {
    // Lower case is folded first because the set has no small letters.
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') {
        u = static_cast<unsigned char>(u - 'a' + 'A');
    }
    if (u < 32 || u > 95) {
        u = '?';
    }
    // Dropping the upper bits maps 'A' (65) to 1 and leaves ' ' at 32.
    return u & 0x3FU;
}

// The reverse of packedCode: codes below 32 return to 64 to 95, the rest stand for themselves.
char packedCharacter(std::uint32_t code) {
    return static_cast<char>(code < 0x20 ? code + 0x40 : code);
}

// Removes the writers' padding; blanks that ended the original text are lost too.
std::string withoutTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

// Only the low byte is kept, so the wider writers can pass shifted values unmasked.
void DataWriter::uint8(std::uint32_t value) {
    m_data.push_back(static_cast<std::uint8_t>(value & 0xFFU));
}

void DataWriter::uint16(std::uint32_t value) {
    uint8(value >> 8);
    uint8(value);
}

void DataWriter::uint24(std::uint32_t value) {
    uint8(value >> 16);
    uint16(value);
}

void DataWriter::int32(std::int32_t value) {
    // Shifting is done on the unsigned pattern: -2 is written as FF FF FF FE.
    const auto bits = static_cast<std::uint32_t>(value);
    uint8(bits >> 24);
    uint24(bits);
}

void DataWriter::float32(float value) {
    int32(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(value)));
}

void DataWriter::packed(std::string_view text, std::size_t characters) {
    // Four characters fill three bytes: "AB" in four characters gives codes 1, 2, 32, 32 and the
    // bytes 04 28 20. A count that is no multiple of 4 is rounded up.
    for (std::size_t group = 0; group < characters; group += 4) {
        std::uint32_t bits = 0;
        for (std::size_t i = group; i < group + 4; ++i) {
            bits = (bits << 6) | packedCode(i < text.size() ? text[i] : ' ');
        }
        uint24(bits);
    }
}

void DataWriter::plain(std::string_view text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        uint8(static_cast<unsigned char>(i < text.size() ? text[i] : ' '));
    }
}

void DataWriter::date(const HartDate& value) {
    uint8(static_cast<std::uint32_t>(value.day));
    uint8(static_cast<std::uint32_t>(value.month));
    // One byte holds the years 1900 to 2155; 2024 is written as 124.
    uint8(static_cast<std::uint32_t>(value.year - 1900));
}

void DataWriter::bytes(const std::vector<std::uint8_t>& bytes) {
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
}

void DataReader::need(std::size_t count) const {
    if (remaining() < count) {
        throw std::out_of_range("HART request data ends before the field");
    }
}

// The width must not exceed 4, or the first bytes are shifted out.
std::uint32_t DataReader::unsignedValue(std::size_t width) {
    need(width);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = (value << 8) | m_data[m_position++];
    }
    return value;
}

std::uint8_t DataReader::uint8() {
    return static_cast<std::uint8_t>(unsignedValue(1));
}

std::uint32_t DataReader::uint16() {
    return unsignedValue(2);
}

std::uint32_t DataReader::uint24() {
    return unsignedValue(3);
}

std::int32_t DataReader::int32() {
    return static_cast<std::int32_t>(unsignedValue(4));
}

float DataReader::float32() {
    return std::bit_cast<float>(unsignedValue(4));
}

std::string DataReader::packed(std::size_t characters) {
    const std::size_t size = packedSize(characters);
    need(size);
    std::string text;
    std::uint32_t bits = 0;
    int held = 0; // bits of bits not yet turned into characters
    for (std::size_t i = 0; i < size; ++i) {
        bits = (bits << 8) | m_data[m_position++];
        held += 8;
        // Three bytes yield one, one and two characters, with 2, 4 and 0 bits left over.
        while (held >= 6) {
            held -= 6;
            text.push_back(packedCharacter((bits >> held) & 0x3FU));
        }
        bits &= (1U << held) - 1U;
    }
    return withoutTrailingBlanks(std::move(text));
}

std::string DataReader::plain(std::size_t size) {
    need(size);
    std::string text;
    bool ended = false;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = m_data[m_position++];
        // Text ends at the first zero byte, but all size bytes are consumed so that the next field
        // starts in the right place.
        ended = ended || byte == 0;
        if (!ended) {
            text.push_back(static_cast<char>(byte));
        }
    }
    return withoutTrailingBlanks(std::move(text));
}

HartDate DataReader::date() {
    HartDate value;
    // Separate statements fix the reading order; the values are not checked here.
    value.day = uint8();
    value.month = uint8();
    value.year = 1900 + uint8();
    return value;
}

bool isValidDate(const HartDate& date) {
    static constexpr int daysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.year < 1900 || date.year > 2155 || date.month < 1 || date.month > 12) {
        return false;
    }
    // The leap day is added as a bool, 1 for February 2024 and 0 for February 1900. The month was
    // checked above, so the index stays inside the table.
    const int days = daysInMonth[date.month - 1] + (date.month == 2 && isLeapYear(date.year));
    return date.day >= 1 && date.day <= days;
}

} // namespace frame::sim
