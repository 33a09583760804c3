/*
 * Checks a byte buffer that HART field values are written to and read from, most significant byte
 * first, with one position shared by reading and writing. Many checks are tables of cases: a
 * lambda makes a call on a fresh frame, and the loop compares the bytes or the value and then the
 * position. Write cases start from an empty frame, read cases from a frame built on given bytes.
 * Failures are expected as Visual Basic error numbers; failed reads are checked for an unmoved
 * position, failed writes for a frame that is still empty.
 */
#include "kpm/HARTFrame.h"

#include "base/DateTime.h"
#include "support/VbAssertions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kpm::HARTFrame;

// These flags choose the text encoding in WriteString and ReadString. Other values, such as the 2
// and 3 tried further down, raise error 5.
constexpr int32_t packed = HARTFrame::packedAscii;
constexpr int32_t plain = HARTFrame::oneBytePerCharacter;

// Returns the bytes a write leaves in an empty frame. Writing starts at position 0 with length 0,
// so afterwards both must be equal; a write that stored the right bytes but did not advance fails
// here.
Bytes written(const std::function<void(HARTFrame&)>& write) {
    HARTFrame frame;
    write(frame);
    EXPECT_EQ(frame.Position(), frame.Length()) << "a write advances past what it wrote";
    return frame.get_Data();
}

TEST(HARTFrameTest, writesEveryWidthMostSignificantByteFirst) {
    struct Case {
        const char* what;
        std::function<void(HARTFrame&)> write;
        Bytes bytes;
    };
    // WriteUInt32 is passed a double, which can hold 4294967295 where an int32_t cannot, and it
    // rounds halves to the even neighbour: 2.5 becomes 2, 3.5 becomes 4. Negative integers are
    // two's complement, so -2 in 24 bits is FF FF FE. A date is day, month and year minus 1900: 29
    // February 2024 gives 29, 2, 124, and the time 23:59 is dropped. The year byte therefore runs
    // from 0 for 1900 to 255 for 2155.
    const Case cases[] = {
        {"byte", [](HARTFrame& f) { f.WriteByte(0xA5); }, {0xA5}},
        {"uint16 max", [](HARTFrame& f) { f.WriteUInt16(0xFFFF); }, {0xFF, 0xFF}},
        {"uint16", [](HARTFrame& f) { f.WriteUInt16(0x1234); }, {0x12, 0x34}},
        {"uint24 max", [](HARTFrame& f) { f.WriteUInt24(0xFFFFFF); }, {0xFF, 0xFF, 0xFF}},
        {"uint24", [](HARTFrame& f) { f.WriteUInt24(0x123456); }, {0x12, 0x34, 0x56}},
        {"int16 -1", [](HARTFrame& f) { f.WriteInt16(-1); }, {0xFF, 0xFF}},
        {"int16 min", [](HARTFrame& f) { f.WriteInt16(-32768); }, {0x80, 0x00}},
        {"int24 min", [](HARTFrame& f) { f.WriteInt24(-8388608); }, {0x80, 0x00, 0x00}},
        {"int24 max", [](HARTFrame& f) { f.WriteInt24(8388607); }, {0x7F, 0xFF, 0xFF}},
        {"int24 -2", [](HARTFrame& f) { f.WriteInt24(-2); }, {0xFF, 0xFF, 0xFE}},
        {"int32 min", [](HARTFrame& f) { f.WriteInt32(INT32_MIN); }, {0x80, 0, 0, 0}},
        {"int32", [](HARTFrame& f) { f.WriteInt32(0x01020304); }, {1, 2, 3, 4}},
        {"uint32 max", [](HARTFrame& f) { f.WriteUInt32(4294967295.0); }, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"uint32 2.5 to even", [](HARTFrame& f) { f.WriteUInt32(2.5); }, {0, 0, 0, 2}},
        {"uint32 3.5 to even", [](HARTFrame& f) { f.WriteUInt32(3.5); }, {0, 0, 0, 4}},
        {"float 1.0", [](HARTFrame& f) { f.WriteFloat(1.0F); }, {0x3F, 0x80, 0x00, 0x00}},
        {"float -2.5", [](HARTFrame& f) { f.WriteFloat(-2.5F); }, {0xC0, 0x20, 0x00, 0x00}},
        {"bytes",
         [](HARTFrame& f) {
             // The count decides how much is written, not the size of the source: the fourth byte,
             // 6, stays out.
             f.WriteBytes({9, 8, 7, 6}, 3);
         },
         {9, 8, 7}},
        {"date",
         [](HARTFrame& f) { f.WriteDate(vb::dateFromParts(2024, 2, 29, 23, 59), 0); },
         {29, 2, 124}},
        {"date 1900",
         [](HARTFrame& f) { f.WriteDate(vb::dateFromParts(1900, 1, 1), 0); },
         {1, 1, 0}},
        {"date 2155",
         [](HARTFrame& f) { f.WriteDate(vb::dateFromParts(2155, 12, 31), 0); },
         {31, 12, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(written(c.write), c.bytes);
    }
}

TEST(HARTFrameTest, readsEveryWidthWithItsSign) {
    struct Case {
        const char* what;
        Bytes bytes;
        // A double holds each integer of up to 32 bits and each finite float exactly, so one
        // result type serves all the readers and EXPECT_EQ needs no tolerance.
        std::function<double(HARTFrame&)> read;
        double value;
    };
    // The same bytes give different numbers by reader: FF FF FF is 16777215 as uint24 but -1 as
    // int24, because the signed reader must extend bit 23 into the upper byte.
    const Case cases[] = {
        {"byte", {0xFF}, [](HARTFrame& f) { return f.ReadByte(); }, 255},
        {"uint16", {0xFF, 0xFE}, [](HARTFrame& f) { return f.ReadUInt16(); }, 65534},
        {"uint24", {0xFF, 0xFF, 0xFF}, [](HARTFrame& f) { return f.ReadUInt24(); }, 16777215},
        {"int16 min", {0x80, 0x00}, [](HARTFrame& f) { return f.ReadInt16(); }, -32768},
        {"int16 max", {0x7F, 0xFF}, [](HARTFrame& f) { return f.ReadInt16(); }, 32767},
        {"int24 min", {0x80, 0x00, 0x00}, [](HARTFrame& f) { return f.ReadInt24(); }, -8388608},
        {"int24 -1", {0xFF, 0xFF, 0xFF}, [](HARTFrame& f) { return f.ReadInt24(); }, -1},
        {"int24 max", {0x7F, 0xFF, 0xFF}, [](HARTFrame& f) { return f.ReadInt24(); }, 8388607},
        {"int32 -1", {0xFF, 0xFF, 0xFF, 0xFF}, [](HARTFrame& f) { return f.ReadInt32(); }, -1},
        {"int32 min", {0x80, 0, 0, 0}, [](HARTFrame& f) { return f.ReadInt32(); }, INT32_MIN},
        {"uint32 max",
         {0xFF, 0xFF, 0xFF, 0xFF},
         [](HARTFrame& f) { return f.ReadUInt32(); },
         4294967295.0},
        {"float", {0x41, 0x20, 0x00, 0x00}, [](HARTFrame& f) { return f.ReadFloat(); }, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HARTFrame frame(c.bytes);
        EXPECT_EQ(c.read(frame), c.value);
        EXPECT_EQ(frame.Position(), frame.Length());
    }
}

TEST(HARTFrameTest, floatsKeepEveryBitPatternBothWays) {
    const uint32_t patterns[] = {
        0x7FA00000, // the HART not-a-number (a signalling NaN)
        0x7FC00000, // quiet NaN
        0xFFFFFFFF, // NaN with sign and full payload
        0x7F800000, // +infinity
        0x80000000, // -0
        0x00000001, // smallest denormal
        0x7F7FFFFF, // largest finite
    };
    for (uint32_t pattern : patterns) {
        SCOPED_TRACE(pattern);
        // The shifts lay the pattern out most significant byte first, and each cast keeps the low
        // eight bits: 0x7FA00000 becomes 7F A0 00 00.
        const Bytes bytes = {static_cast<uint8_t>(pattern >> 24),
                             static_cast<uint8_t>(pattern >> 16),
                             static_cast<uint8_t>(pattern >> 8), static_cast<uint8_t>(pattern)};
        HARTFrame frame(bytes);
        const float value = frame.ReadFloat();
        // Bits are compared instead of values because a NaN is unequal to itself and -0 equals 0.
        // A detour through double inside the frame could set the quiet bit and turn 7FA00000 into
        // 7FE00000, which this comparison would show.
        EXPECT_EQ(std::bit_cast<uint32_t>(value), pattern);
        EXPECT_EQ(written([&](HARTFrame& f) { f.WriteFloat(value); }), bytes);
    }
}

TEST(HARTFrameTest, packedAsciiPutsFourCharactersInThreeBytes) {
    struct Case {
        std::string text;
        // Counts bytes in the frame, not characters. At six bits a character, n bytes hold n * 8 /
        // 6 characters rounded down: 3 hold 4, 6 hold 8 and 8 hold 10.
        int32_t nBytes;
        Bytes bytes;
        std::string readBack;
    };
    // Each character keeps its low six bits. "ABCD" is 1, 2, 3, 4, or 000001 000010 000011 000100,
    // which regroups to 04 20 C4. With 8 bytes, ten characters use 60 of 64 bits; the last four
    // bits are the start of a padding blank (100000), so the final byte is A8 and not A0. Reading
    // ignores such a partial character. The two UTF-8 bytes C3 A9 are one character and give one
    // "?".
    const Case cases[] = {
        {"ABCDEFGH", 6, {0x04, 0x20, 0xC4, 0x14, 0x61, 0xC8}, "ABCDEFGH"},
        {"", 3, {0x82, 0x08, 0x20}, "    "},                               // blanks
        {"AB", 6, {0x04, 0x28, 0x20, 0x82, 0x08, 0x20}, "AB      "},       // padded with blanks
        {"abcdefgh", 6, {0x04, 0x20, 0xC4, 0x14, 0x61, 0xC8}, "ABCDEFGH"}, // as capitals
        {"A{~\xC3\xA9", 3, {0x07, 0xFF, 0xFF}, "A???"},                    // outside 32..95: "?"
        {"ABCDEFGHIJ", 8, {0x04, 0x20, 0xC4, 0x14, 0x61, 0xC8, 0x24, 0xA8}, "ABCDEFGHIJ"},
        {"ABCDEFGHIJKL", 6, {0x04, 0x20, 0xC4, 0x14, 0x61, 0xC8}, "ABCDEFGH"}, // cut
        {" 09@_?", 6, {0x83, 0x0E, 0x40, 0x7F, 0xF8, 0x20}, " 09@_?  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(written([&](HARTFrame& f) { f.WriteString(c.text, c.nBytes, packed); }), c.bytes);
        // Reading starts from the expected bytes, not from what was just written, so a mistake
        // made alike in both directions cannot cancel out.
        HARTFrame frame(c.bytes);
        EXPECT_EQ(frame.ReadString(c.nBytes, packed), c.readBack);
    }
}

TEST(HARTFrameTest, plainTextIsWindows1252PaddedWithBlanksAndEndsAtAZeroByte) {
    // The two UTF-8 bytes C3 BC become the single byte FC, so the text counts as six characters
    // and two blanks fill the field of 8.
    EXPECT_EQ(written([](HARTFrame& f) { f.WriteString("M\xC3\xBCller", 8, plain); }),
              (Bytes{'M', 0xFC, 'l', 'l', 'e', 'r', ' ', ' '}));
    // Text longer than the field is cut without an error.
    EXPECT_EQ(written([](HARTFrame& f) { f.WriteString("LITERS", 5, plain); }),
              (Bytes{'L', 'I', 'T', 'E', 'R'}));

    // The zero ends the text but not the field: all six bytes are consumed, so a following field
    // would still be read from its proper place.
    HARTFrame frame(Bytes{'M', 0xFC, 'l', 0, 'x', 0x80});
    EXPECT_EQ(frame.ReadString(6, plain), "M\xC3\xBCl");
    EXPECT_EQ(frame.Position(), 6);
    // Moves back behind the zero byte to show that the rest of the buffer can still be read as a
    // field of its own.
    frame.Seek(4);
    EXPECT_EQ(frame.ReadString(2, plain), "x\xE2\x82\xAC"); // 0x80 is the euro sign
}

TEST(HARTFrameTest, readsADateOfDayMonthAndYearSince1900) {
    // Two dates lie back to back, so the second read is right only if the first moved by exactly
    // three bytes.
    HARTFrame frame(Bytes{29, 2, 124, 31, 12, 0});
    EXPECT_EQ(frame.ReadDate(0), vb::dateFromParts(2024, 2, 29));
    EXPECT_EQ(frame.ReadDate(0), vb::dateFromParts(1900, 12, 31));
}

TEST(HARTFrameTest, dateBytesThatNameNoDayRaiseWithoutMoving) {
    // The first row is 30 February 2024; the others have day 0, month 0, month 13 and day 32. A
    // reader that let the calendar roll over would turn the first into 1 March instead of raising
    // error 13.
    const Bytes invalid[] = {{30, 2, 124}, {0, 1, 100}, {1, 0, 100}, {1, 13, 100}, {32, 1, 100}};
    for (const Bytes& bytes : invalid) {
        // Labels a failure with day and month as one number, for example 3002 for day 30, month 2.
        SCOPED_TRACE(static_cast<int>(bytes[0]) * 100 + bytes[1]);
        HARTFrame frame(bytes);
        EXPECT_VB_ERROR(frame.ReadDate(0), 13);
        EXPECT_EQ(frame.Position(), 0);
    }
    HARTFrame frame;
    // Year minus 1900 would be -1 here and 256 in the next line, the nearest values that do not
    // fit a byte, hence the overflow error 6.
    EXPECT_VB_ERROR(frame.WriteDate(vb::dateFromParts(1899, 12, 31), 0), 6);
    EXPECT_VB_ERROR(frame.WriteDate(vb::dateFromParts(2156, 1, 1), 0), 6);
    EXPECT_EQ(frame.Length(), 0);
}

TEST(HARTFrameTest, everyReadBeyondTheEndRaisesError9AndLeavesThePosition) {
    struct Case {
        const char* what;
        std::function<void(HARTFrame&)> read;
        // The number of bytes the read needs. It must match the lambda, because the start position
        // is worked out from it.
        int32_t width;
    };
    const Case cases[] = {
        {"byte", [](HARTFrame& f) { f.ReadByte(); }, 1},
        {"uint16", [](HARTFrame& f) { f.ReadUInt16(); }, 2},
        {"uint24", [](HARTFrame& f) { f.ReadUInt24(); }, 3},
        {"int16", [](HARTFrame& f) { f.ReadInt16(); }, 2},
        {"int24", [](HARTFrame& f) { f.ReadInt24(); }, 3},
        {"int32", [](HARTFrame& f) { f.ReadInt32(); }, 4},
        {"uint32", [](HARTFrame& f) { f.ReadUInt32(); }, 4},
        {"float", [](HARTFrame& f) { f.ReadFloat(); }, 4},
        {"bytes", [](HARTFrame& f) { f.ReadBytes(2); }, 2},
        {"packed", [](HARTFrame& f) { f.ReadString(3, packed); }, 3},
        {"plain", [](HARTFrame& f) { f.ReadString(2, plain); }, 2},
        {"date", [](HARTFrame& f) { f.ReadDate(0); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HARTFrame frame(Bytes{1, 2, 3, 4});
        // Leaves the read exactly one byte too few. For width 3 in a frame of 4 the position is 2,
        // with two bytes left; for width 1 it is 4, the very end.
        const int32_t oneByteShort = frame.Length() - c.width + 1;
        frame.Seek(oneByteShort);
        EXPECT_VB_ERROR(c.read(frame), 9);
        EXPECT_EQ(frame.Position(), oneByteShort);
        // Seeking past the end is allowed by itself; the error comes from the read that follows.
        frame.Seek(100);
        EXPECT_VB_ERROR(c.read(frame), 9);
    }
}

TEST(HARTFrameTest, aWriteBeyondTheEndFillsTheGapWithZeros) {
    HARTFrame frame;
    frame.Seek(3);
    frame.WriteByte(7);
    // The frame is 4 bytes long now, so the next write has to fill positions 4 and 5 with zeros
    // before it stores its two bytes at 6 and 7.
    frame.Seek(6);
    frame.WriteUInt16(0x0102);

    EXPECT_EQ(frame.get_Data(), (Bytes{0, 0, 0, 7, 0, 0, 1, 2}));
    EXPECT_EQ(frame.Length(), 8);
    EXPECT_EQ(frame.Position(), 8);
}

TEST(HARTFrameTest, aSeekBackOverwritesInPlaceAndKeepsTheRest) {
    HARTFrame frame;
    frame.WriteInt32(0x11223344);
    frame.WriteByte(0x55);
    frame.Seek(1);
    frame.WriteUInt16(0xAABB);
    // The frame holds five bytes, so a two-byte write at 4 lies half inside and half beyond the
    // end, and the length grows to 6.
    frame.Seek(4);
    frame.WriteUInt16(0xCCDD); // replaces the last byte and appends one

    EXPECT_EQ(frame.get_Data(), (Bytes{0x11, 0xAA, 0xBB, 0x44, 0xCC, 0xDD}));
    frame.Seek(2);
    EXPECT_EQ(frame.ReadByte(), 0xBB);
}

TEST(HARTFrameTest, newDataReplacesTheBytesAndStartsAtTheFirst) {
    HARTFrame frame(Bytes{1, 2, 3});
    // Moves the position to 1 first; otherwise the check for 0 after put_Data would prove nothing.
    frame.ReadByte();
    frame.put_Data(Bytes{9});
    EXPECT_EQ(frame.Position(), 0);
    EXPECT_EQ(frame.ReadByte(), 9);
}

TEST(HARTFrameTest, valuesAndArgumentsTheFieldCannotTakeRaiseAndWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(HARTFrame&)> write;
        int error;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Numbers just outside a field's range, and NaN, raise 6 (overflow). A source shorter than the
    // count raises 9, and an argument that makes no sense, such as a negative count or unknown
    // flag, raises 5.
    const Case cases[] = {
        {"uint16 65536", [](HARTFrame& f) { f.WriteUInt16(65536); }, 6},
        {"uint16 -1", [](HARTFrame& f) { f.WriteUInt16(-1); }, 6},
        {"uint24 2^24", [](HARTFrame& f) { f.WriteUInt24(0x1000000); }, 6},
        {"int24 2^23", [](HARTFrame& f) { f.WriteInt24(0x800000); }, 6},
        {"int24 below", [](HARTFrame& f) { f.WriteInt24(-0x800001); }, 6},
        {"uint32 -1", [](HARTFrame& f) { f.WriteUInt32(-1.0); }, 6},
        {"uint32 2^32", [](HARTFrame& f) { f.WriteUInt32(4294967296.0); }, 6},
        {"uint32 NaN", [&](HARTFrame& f) { f.WriteUInt32(nan); }, 6},
        {"bytes short",
         [](HARTFrame& f) {
             f.WriteBytes({1, 2}, 3);
         },
         9},
        {"bytes negative",
         [](HARTFrame& f) {
             f.WriteBytes({1, 2}, -1);
         },
         5},
        {"string flag", [](HARTFrame& f) { f.WriteString("A", 1, 2); }, 5},
        {"string negative", [](HARTFrame& f) { f.WriteString("A", -1, plain); }, 5},
        {"date flag", [](HARTFrame& f) { f.WriteDate(vb::dateFromParts(2000, 1, 1), 1); }, 5},
        {"seek negative", [](HARTFrame& f) { f.Seek(-1); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new frame for each case keeps the checks for length 0 and position 0 independent of
        // earlier cases.
        HARTFrame frame;
        EXPECT_VB_ERROR(c.write(frame), c.error);
        EXPECT_EQ(frame.Length(), 0);
        EXPECT_EQ(frame.Position(), 0);
    }
    HARTFrame frame(Bytes{1, 2});
    EXPECT_VB_ERROR(frame.ReadString(2, 3), 5);
    EXPECT_VB_ERROR(frame.ReadBytes(-1), 5);
    // Two bytes are also too few for a date, which alone would raise 9. Getting 5 shows that the
    // flag is checked before the length.
    EXPECT_VB_ERROR(frame.ReadDate(1), 5);
    EXPECT_EQ(frame.Position(), 0);
}

} // namespace
