#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace frame::sim {

// A calendar day as HART carries it: day, month and the year counted from 1900 in one byte.
struct HartDate {
    int day = 1;
    int month = 1;
    int year = 2000; // 1900 to 2155

    friend bool operator==(const HartDate&, const HartDate&) = default;
};

// Writes the data field of an answer: integers most significant byte first, floats IEEE-754
// single precision big-endian, texts packed (four 6-bit characters in three bytes) or one byte
// per character.
class DataWriter {
public:
    void uint8(std::uint32_t value);
    void uint16(std::uint32_t value);
    void uint24(std::uint32_t value);
    void int32(std::int32_t value);
    void float32(float value);
    // text in characters characters (a multiple of 4, as every packed HART text has), that is
    // in characters * 3 / 4 bytes, cut or padded with blanks; lower-case letters go as capitals,
    // characters outside 32..95 as "?".
    void packed(std::string_view text, std::size_t characters);
    // text in exactly size bytes, cut when longer and padded with blanks.
    void plain(std::string_view text, std::size_t size);
    void date(const HartDate& date);
    void bytes(const std::vector<std::uint8_t>& bytes);

    std::size_t size() const { return m_data.size(); }
    std::vector<std::uint8_t> take() { return std::move(m_data); }

private:
    std::vector<std::uint8_t> m_data;
};

// Reads the data field of a request from its start. Every read checks the bytes left and
// throws std::out_of_range when too few remain, so a handler tests the request's length first
// and answers "too few data bytes" itself.
class DataReader {
public:
    explicit DataReader(const std::vector<std::uint8_t>& data) : m_data(data) {}

    std::size_t remaining() const { return m_data.size() - m_position; }

    std::uint8_t uint8();
    std::uint32_t uint16();
    std::uint32_t uint24();
    std::int32_t int32();
    float float32();
    // The characters of characters * 3 / 4 packed bytes, trailing blanks removed.
    std::string packed(std::size_t characters);
    // size bytes as they are, up to the first zero byte, trailing blanks removed.
    std::string plain(std::size_t size);
    HartDate date();

private:
    std::uint32_t unsignedValue(std::size_t width);
    void need(std::size_t count) const;

    const std::vector<std::uint8_t>& m_data;
    std::size_t m_position = 0;
};

// The number of bytes that characters packed characters take.
constexpr std::size_t packedSize(std::size_t characters) {
    return characters * 3 / 4;
}

// True when the date names a day of the calendar that HART's date can carry.
bool isValidDate(const HartDate& date);

} // namespace frame::sim
