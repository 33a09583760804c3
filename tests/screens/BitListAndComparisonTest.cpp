/*
 * Checks the static helpers of clsParamLink that turn a value into a "|"-separated list of bits
 * and back, and that decide whether two values are equal. Each test walks a table of named cases,
 * and the name is put in the trace so that a failure can be told from its neighbours. In a bit
 * list the first entry is the least significant bit. Conversions that have no answer give an empty
 * text in one direction and Null in the other.
 */
#include "base/Locale.h"
#include "base/Variant.h"
#include "screens/clsParamLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using dtm::clsParamLink;

std::string repeated(const std::string& entry, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // The separator goes before every entry but the first, so three of "1" give "1|1|1" and a
        // count of 0 gives an empty text.
        text += (i == 0 ? "" : "|") + entry;
    }
    return text;
}

TEST(BitListTest, aValueBecomesTheEntriesOfItsBitsLeastSignificantFirst) {
    struct Case {
        const char* name;
        vb::Variant value;
        std::string entries;
    };
    // The type sets the number of entries: 8 for a byte, 16 for an Integer, 32 for a Long or a
    // double. Byte 5 is 4 + 1, so entries 0 and 2 are set. In the array {01, 80} the last byte,
    // 80, fills entries 0 to 7 and sets entry 7; then 01 sets entry 8. A double from 2^32 up loses
    // 2^32 first: 6442450943 - 4294967296 = 2147483647, which is 31 ones and a 0. From 2^32 + 2^31
    // on, the list is empty.
    const Case cases[] = {
        {"byte 5", vb::Variant(uint8_t{5}), "1|0|1|0|0|0|0|0"},
        {"Integer -2", vb::Variant(int16_t{-2}), "0|" + repeated("1", 15)},
        {"Integer -1", vb::Variant(int16_t{-1}), repeated("1", 16)},
        {"Long 1", vb::Variant(int32_t{1}), "1|" + repeated("0", 31)},
        {"byte array {01, 80}: the last byte first", vb::Variant(std::vector<uint8_t>{0x01, 0x80}),
         "0|0|0|0|0|0|0|1|1|0|0|0|0|0|0|0"},
        {"double just below 2^32", vb::Variant(4294967295.0), repeated("1", 32)},
        {"double 2^31: the unsigned pattern", vb::Variant(2147483648.0), repeated("0", 31) + "|1"},
        {"double -2^31", vb::Variant(-2147483648.0), repeated("0", 31) + "|1"},
        {"double 2^32 + 2^31 - 1", vb::Variant(6442450943.0), repeated("1", 31) + "|0"},
        // No 32-bit pattern holds these: no bit list rather than an overflow.
        {"double 2^32 + 2^31", vb::Variant(6442450944.0), ""},
        {"double 1e20", vb::Variant(1e20), ""},
        {"double below -2^31", vb::Variant(-2147483649.0), ""},
        {"double not a number", vb::Variant(std::numeric_limits<double>::quiet_NaN()), ""},
        {"string", vb::Variant("101"), ""},
        {"single", vb::Variant(1.0f), ""},
        {"Boolean", vb::Variant(true), ""},
        {"Empty", vb::Variant(), ""},
        {"Null", vb::Variant::null(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clsParamLink::ValueToBitString(c.value), c.entries);
    }
}

TEST(BitListTest, theEntriesBecomeAValueOfTheElementsType) {
    struct Case {
        const char* name;
        std::string text;
        int32_t valueType;
        int32_t length;
        vb::Variant value;
    };
    // Entry n stands for bit n, so in "x||1|0" only entry 2 counts and gives 4. A result too large
    // for a byte or a signed 16-bit integer becomes Null instead of being cut: entry 8 alone would
    // be 256. For byte arrays the length is a minimum: one entry in two bytes gives {00, 01},
    // while nine entries need a second byte, with entry 7 giving 80 in the last byte and entry 8
    // giving 01 in front of it.
    const Case cases[] = {
        {"1|0|1 as a byte", "1|0|1", 2, 1, vb::Variant(uint8_t{5})},
        {"a byte with extra 0 entries", "1|0|1|0|0|0|0|0|0|0|0", 2, 1, vb::Variant(uint8_t{5})},
        {"a byte with bit 8 set is no byte", "0|0|0|0|0|0|0|0|1", 2, 1, vb::Variant::null()},
        {"entries other than numbers leave their bit clear", "x||1|0", 2, 1,
         vb::Variant(uint8_t{4})},
        {"empty text as a 16-bit unsigned", "", 3, 2, vb::Variant(int32_t{0})},
        {"33 ones: entry 32 falls on bit 31", repeated("1", 33), 3, 2, vb::Variant(int32_t{-1})},
        {"bit 15 of a 16-bit integer is its sign", repeated("0", 15) + "|1", 5, 2,
         vb::Variant(int16_t{-32768})},
        {"sixteen ones as a 16-bit integer", repeated("1", 16), 5, 2, vb::Variant(int16_t{-1})},
        {"bit 16 does not fit a 16-bit integer", repeated("0", 16) + "|1", 5, 2,
         vb::Variant::null()},
        {"32 ones as unsigned 32-bit", repeated("1", 32), 16, 4, vb::Variant(4294967295.0)},
        {"any text as a float", "1", 8, 4, vb::Variant::null()},
        {"empty text as a byte array", "", 1, 2, vb::Variant()},
        {"one entry in two bytes", "1", 1, 2, vb::Variant(std::vector<uint8_t>{0x00, 0x01})},
        {"nine entries widen a one-byte array", "0|0|0|0|0|0|0|1|1", 1, 1,
         vb::Variant(std::vector<uint8_t>{0x01, 0x80})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clsParamLink::BitStringToValue(c.text, c.valueType, c.length,
                                                 vb::Locale::english()),
                  c.value);
    }
}

TEST(BitListTest, everyPatternSurvivesTheRoundTrip) {
    // The values cover no bit, the lowest bit, the sign bit alone, all bits but the sign and all
    // bits but the lowest.
    for (const int16_t value : {int16_t{0}, int16_t{1}, int16_t{-32768}, int16_t{32767},
                                int16_t{-2}}) {
        SCOPED_TRACE(value);
        // The type and length passed back must fit the value's own type, 5 and 2 for an Integer;
        // the list itself does not tell whether it is signed.
        EXPECT_EQ(clsParamLink::BitStringToValue(
                      clsParamLink::ValueToBitString(vb::Variant(value)), 5, 2,
                      vb::Locale::english()),
                  vb::Variant(value));
    }
    // 0x81 sets only the two outer bits, so a reversed or shifted order that 0 and 0xFF would hide
    // has a better chance to show: a shift moves one of them.
    for (const uint8_t value : {uint8_t{0}, uint8_t{0x81}, uint8_t{0xFF}}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(clsParamLink::BitStringToValue(
                      clsParamLink::ValueToBitString(vb::Variant(value)), 2, 1,
                      vb::Locale::english()),
                  vb::Variant(value));
    }
}

TEST(ValuesEqualTest, comparesArraysNullEmptyAndInvalidFloatsBeforeTheValues) {
    // A NaN is unequal even to itself in a plain comparison, so the invalid floats need a rule of
    // their own.
    const vb::Variant nan(std::numeric_limits<float>::quiet_NaN());
    struct Case {
        const char* name;
        vb::Variant a;
        vb::Variant b;
        bool equal;
    };
    // The kind is settled before any number is compared: Empty differs from 0, Null from Empty,
    // and an array of one byte from that byte. Arrays need the same bounds as well as the same
    // bytes, so a trailing 0 makes a difference. NaN and infinity both count as invalid and
    // therefore equal each other. Only then do values decide, across types: 3 equals 3.0, and the
    // text "3" equals the number 3.
    const Case cases[] = {
        {"Empty is not 0", vb::Variant(), vb::Variant(int32_t{0}), false},
        {"Empty equals Empty", vb::Variant(), vb::Variant(), true},
        {"Null equals Null", vb::Variant::null(), vb::Variant::null(), true},
        {"Null is not Empty", vb::Variant::null(), vb::Variant(), false},
        {"equal byte arrays", vb::Variant(std::vector<uint8_t>{1, 2}),
         vb::Variant(std::vector<uint8_t>{1, 2}), true},
        {"byte arrays of other bounds", vb::Variant(std::vector<uint8_t>{1, 2}),
         vb::Variant(std::vector<uint8_t>{1, 2, 0}), false},
        {"byte arrays with one pair unequal", vb::Variant(std::vector<uint8_t>{1, 2}),
         vb::Variant(std::vector<uint8_t>{1, 3}), false},
        {"an array against a number", vb::Variant(std::vector<uint8_t>{1}),
         vb::Variant(uint8_t{1}), false},
        {"two invalid floats", nan, vb::Variant(std::numeric_limits<double>::infinity()), true},
        {"an invalid float against a number", nan, vb::Variant(0.0f), false},
        {"numbers of other kinds by value", vb::Variant(int16_t{3}), vb::Variant(3.0f), true},
        {"a text against its number", vb::Variant("3"), vb::Variant(int32_t{3}), true},
        {"unequal numbers", vb::Variant(2.5), vb::Variant(2.25), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clsParamLink::ValuesEqual(c.a, c.b, vb::Locale::english()), c.equal);
        // Repeated with the operands swapped, since the answer must not depend on their order.
        EXPECT_EQ(clsParamLink::ValuesEqual(c.b, c.a, vb::Locale::english()), c.equal);
    }
}

} // namespace
