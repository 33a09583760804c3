/*
 * Pins down the ordering of two Variants of possibly different kinds, and which values count as
 * numeric. Compare gives -1, 0 or 1 and takes a locale, because a text set against a number is
 * first read as a number by that locale's separators. Null and byte arrays raise an error instead
 * of getting a place in the order.
 */
#include <gtest/gtest.h>

#include "base/Compare.h"
#include "support/VbAssertions.h"

using namespace vb;

TEST(Compare, variantsCompareByVbRules) {
    const Locale& en = Locale::english();
    const Locale& de = Locale::german();
    // Empty adapts to its partner: it equals 0 and also "", though a number and a text are never
    // equal unless the text reads as that number. Two texts compare by character code, so "a" (97)
    // is above "B" (66), and "9" is below 10 only because the other side is a number.
    const struct {
        const char* name;
        Variant a;
        Variant b;
        const Locale* locale;
        int expected;
    } cases[] = {
        {"Empty is 0", Variant(), 0, &en, 0},
        {"Empty below 1", Variant(), 1.5, &en, -1},
        {"Empty against text is \"\"", Variant(), "", &en, 0},
        {"Empty below a text", Variant(), "a", &en, -1},
        {"Empty equals Empty", Variant(), Variant(), &en, 0},
        {"numbers of different kinds", uint8_t(2), 2.0f, &en, 0},
        {"Integer below Double", int16_t(2), 2.5, &en, -1},
        {"True is -1", true, -1, &en, 0},
        {"Date by serial", Date{2.0}, 2, &en, 0},
        {"Decimal against Long exactly", Decimal::parse("2.0000000000000000000000000001"), 2, &en,
         1},
        {"Decimal against Double", Decimal::parse("0.5"), 0.25, &en, 1},
        {"texts binary", "a", "B", &en, 1},
        {"texts equal", "abc", "abc", &en, 0},
        {"text prefix first", "ab", "abc", &en, -1},
        {"number against numeric text", 10, "9", &en, 1},
        {"numeric text against number", "9", 10, &en, -1},
        {"numeric text through the locale", 2.5, "2,5", &de, 0},
        {"number below any other text", 1000, "abc", &en, -1},
        {"other text above a number", "abc", 1000, &en, 1},
        {"text that is numeric only in another locale", 2.5, "2,5", &en, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compare(c.a, c.b, *c.locale), c.expected);
        // Swapping the operands must flip the sign, so each row also covers the mirrored pair of
        // kinds.
        EXPECT_EQ(compare(c.b, c.a, *c.locale), -c.expected);
    }
}

TEST(Compare, nullAndByteArraysCannotBeCompared) {
    const Locale& en = Locale::english();
    EXPECT_VB_ERROR(compare(Variant::null(), 1, en), errInvalidUseOfNull);
    EXPECT_VB_ERROR(compare("a", Variant::null(), en), errInvalidUseOfNull);
    EXPECT_VB_ERROR(compare(std::vector<uint8_t>{1}, 1, en), errTypeMismatch);
}

TEST(Compare, isNumericAcceptsNumbersEmptyBooleansAndNumericText) {
    const Locale& en = Locale::english();
    const Locale& de = Locale::german();
    // Numeric is narrower than comparable: a Date is refused although compare takes it by its
    // serial, and "" is refused although Empty is accepted. "1E400" has the form of a number but
    // exceeds Double, which gives false here and no overflow error.
    const struct {
        Variant value;
        const Locale* locale;
        bool expected;
    } cases[] = {
        {1.5, &en, true},
        {Decimal(3), &en, true},
        {Variant(), &en, true},
        {false, &en, true},
        {" 1,234.5 ", &en, true},
        {"1,5", &de, true},
        {"&HFF", &en, true},
        {"1e5", &en, true},
        {"1E400", &en, false},
        {"", &en, false},
        {"1.5 m", &en, false},
        {"True", &en, false},
        {Date{1.0}, &en, false},
        {Variant::null(), &en, false},
        {std::vector<uint8_t>{1}, &en, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(isNumeric(c.value, *c.locale), c.expected);
    }
}
