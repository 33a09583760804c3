/*
 * Checks the arithmetic that takes a language id apart and puts a locale id together. Tables of
 * plain numbers go through the two functions, including the largest and smallest 32-bit results,
 * and a last table expects the overflow error just outside that range. No state is shared between
 * the tests.
 */
#include "services/LanguageIds.h"

#include "base/Error.h"
#include "support/VbAssertions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrimaryLangIdTest, answersTheLowTenBitsWithTheSignOfTheId) {
    struct Case {
        int32_t id;
        int16_t primary;
    };
    // 1031 is 1024 + 7 and 2055 is 2048 + 7, so both give 7. For a negative id the sign is carried
    // over to the low bits: -1031 gives -7.
    const Case cases[] = {
        {1031, 7}, {2055, 7}, {1033, 9}, {9, 9}, {0, 0}, {0x7FFFFFFF, 1023}, {-1031, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(dtm::PrimaryLangId(c.id), c.primary);
    }
}

TEST(MakeLcidTest, combinesTheLanguageSublanguageAndSortOrder) {
    struct Case {
        int16_t primary, sub, sort;
        int32_t lcid;
    };
    // The result is sort * 65536 + sub * 1024 + primary: 9, 1, 1 gives 65536 + 1024 + 9 = 66569.
    // The smallest value is written as -2147483647 - 1 because 2147483648 does not fit an int
    // literal.
    const Case cases[] = {
        {7, 0, 0, 7},
        {7, 1, 0, 1031},
        {7, 2, 0, 2055},
        {9, 1, 1, 66569},
        {0, 0, 32767, 2147418112},
        {1023, 63, 32767, 2147483647},
        {0, 0, -32768, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.primary) + ", " + std::to_string(c.sub) + ", " +
                     std::to_string(c.sort));
        EXPECT_EQ(dtm::MakeLcid(c.primary, c.sub, c.sort), c.lcid);
    }
}

TEST(MakeLcidTest, raisesOverflowBeyondThirtyTwoBits) {
    struct Case {
        int16_t primary, sub, sort;
    };
    // The first case is one too many: 2147418112 + 64512 + 1024 = 2147483648. The last one falls
    // one below the smallest 32-bit value.
    const Case cases[] = {{1024, 63, 32767}, {32767, 32767, 32767}, {-1, 0, -32768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.primary) + ", " + std::to_string(c.sub) + ", " +
                     std::to_string(c.sort));
        EXPECT_VB_ERROR(dtm::MakeLcid(c.primary, c.sub, c.sort), vb::errOverflow);
    }
}

} // namespace
