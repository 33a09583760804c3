/*
 * Tests conversion between bytes and hex text, two digits to a byte.
 */
#include "base/Hex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(Hex, byteTextIsUpperCaseAndReadsEitherCase) {
    EXPECT_EQ(vb::bytesFromHex("0aFf"), (std::vector<uint8_t>{0x0A, 0xFF}));
    EXPECT_EQ(vb::hexBytes({0x0A, 0xFF}), "0AFF");
    // Empty text is valid and gives no bytes, as opposed to a refusal.
    EXPECT_EQ(vb::bytesFromHex(""), std::vector<uint8_t>{});
}

TEST(Hex, refusesAnOddCountOfDigitsAndCharactersThatAreNoDigits) {
    // A sign or blank is refused too, though common number parsers accept them.
    for (const char* text : {"0", "ABC", "0G", "+1", " 1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(vb::bytesFromHex(text));
    }
}

} // namespace
