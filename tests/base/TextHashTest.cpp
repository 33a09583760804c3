#include <gtest/gtest.h>

#include "base/TextHash.h"

#include <string>
#include <string_view>

namespace {

// The in-place comparison answers as comparing the texts whole does, for every length it
// compares by words and those around them, with a difference at any place.
TEST(TextHash, sameTextAgreesWithAWholeComparisonAtEveryLengthAndPlace) {
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string a;
        for (std::size_t i = 0; i < length; ++i) {
            a += static_cast<char>('a' + i % 26);
        }
        SCOPED_TRACE(length);
        EXPECT_TRUE(vb::sameText(a, std::string(a)));
        EXPECT_FALSE(vb::sameText(a, a + "x"));
        EXPECT_FALSE(vb::sameText(a + "x", a));
        for (std::size_t at = 0; at < length; ++at) {
            std::string b = a;
            b[at] = '#';
            SCOPED_TRACE(at);
            EXPECT_FALSE(vb::sameText(a, b));
            EXPECT_FALSE(vb::sameText(b, a));
        }
    }
}

TEST(TextHash, hashedTextsAreEqualOnlyForTheSameText) {
    using namespace std::string_view_literals;
    const vb::HashedText key("CMD148/user_vol_text"sv);
    EXPECT_EQ(key, vb::HashedText("CMD148/user_vol_text"sv));
    EXPECT_FALSE(key == vb::HashedText("CMD148/user_vol_texu"sv));
    EXPECT_FALSE(key == vb::HashedText("CMD148/user_vol_tex"sv));
}

} // namespace
