#pragma once

#include "base/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kpm {

// The data field of one HART request or response: a byte buffer with a current position. The
// data model builds a request in a new frame and reads a response through one.
//
// Encodings: integers most significant byte first, 24-bit values in 3 bytes, floats IEEE-754
// single precision (every bit pattern kept, not-a-number payloads included), dates in 3 bytes
// (day, month, year - 1900), packed ASCII 4 characters in 3 bytes.
//
// Errors (vb::Error): a read of bytes beyond the end raises 9 and leaves the position as it
// was; a negative position or count, or a string or date flag the frame does not know, raises
// 5; a value outside what the field can hold raises 6; date bytes that name no calendar day
// raise 13. A write at or beyond the end appends, filling any gap before it with zero bytes.
class HARTFrame {
public:
    // Flags of ReadString and WriteString.
    static constexpr int32_t packedAscii = 0;
    static constexpr int32_t oneBytePerCharacter = 1;

    HARTFrame() = default;
    explicit HARTFrame(std::vector<uint8_t> data);

    // Replaces the bytes held and sets the position to 0.
    void put_Data(std::vector<uint8_t> data);
    // All bytes held.
    const std::vector<uint8_t>& get_Data() const { return m_data; }
    // Sets the current position, also at or beyond the end.
    void Seek(int32_t position);
    int32_t Position() const { return m_position; }
    int32_t Length() const { return static_cast<int32_t>(m_data.size()); }

    // Reads at the current position and advances past what was read.
    uint8_t ReadByte();
    int32_t ReadUInt16();
    int32_t ReadUInt24();
    int16_t ReadInt16();
    int32_t ReadInt24();
    int32_t ReadInt32();
    float ReadFloat();
    double ReadUInt32();
    std::vector<uint8_t> ReadBytes(int32_t n);
    // A text of nBytes bytes. Packed ASCII gives the characters that fit whole in nBytes (8 of
    // 6 bytes); one byte per character reads Windows-1252 and ends the text at a zero byte.
    std::string ReadString(int32_t nBytes, int32_t flag);
    // The date of 3 bytes; flag 0 is the only layout.
    vb::Date ReadDate(int32_t flag);

    // Writes at the current position, replacing or appending, and advances past what was
    // written.
    void WriteByte(uint8_t value);
    void WriteUInt16(int32_t value);
    void WriteUInt24(int32_t value);
    void WriteInt16(int16_t value);
    void WriteInt24(int32_t value);
    void WriteInt32(int32_t value);
    void WriteFloat(float value);
    // The value rounded to a whole number, a half to the even one; error 6 outside 0..2^32-1.
    void WriteUInt32(double value);
    // The first n bytes of bytes; error 9 when it holds fewer.
    void WriteBytes(const std::vector<uint8_t>& bytes, int32_t n);
    // text in exactly nBytes bytes, cut when longer and padded with blanks. Packed ASCII takes
    // the characters 32 to 95, lower-case letters as their capitals and every other character
    // as "?"; one byte per character writes Windows-1252 ("?" for a character it lacks).
    void WriteString(const std::string& text, int32_t nBytes, int32_t flag);
    // The calendar day of date (its time of day is dropped); error 6 outside 1900..2155.
    void WriteDate(vb::Date date, int32_t flag);

private:
    // Where the next n bytes start, after checking that they are there; moves past them.
    size_t claim(int32_t n);
    uint32_t readUnsigned(int32_t width);
    void writeUnsigned(uint32_t value, int32_t width);
    std::vector<uint8_t> take(int32_t n);
    void put(const uint8_t* bytes, size_t n);

    std::vector<uint8_t> m_data;
    int32_t m_position = 0;
};

} // namespace kpm
