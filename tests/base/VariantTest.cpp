/*
 * Checks the value type that carries VB's kinds of data, and the decimal number it can hold. The
 * Variant cases establish that a value keeps the kind it was built with, that equality and
 * accessors do not convert between kinds, and that text counts as a number only when a locale is
 * given. The Decimal cases cover parsing, rounding, range limits, conversion and ordering.
 * Failures are expected as VB errors with a definite number, caught by EXPECT_VB_ERROR.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Locale.h"
#include "base/Variant.h"
#include "support/VbAssertions.h"

using namespace vb;

TEST(Variant, eachConstructorFixesTheVbKindAndCopiesKeepIt) {
    const struct {
        Variant value;
        VarType type;
    } cases[] = {
        {Variant(), VarType::Empty},
        {Variant::null(), VarType::Null},
        {uint8_t(1), VarType::Byte},
        {int16_t(1), VarType::Integer},
        {1, VarType::Long},
        {1.0f, VarType::Single},
        {1.0, VarType::Double},
        {true, VarType::Boolean},
        {Date{1.0}, VarType::Date},
        {Decimal(1), VarType::Decimal},
        {"a", VarType::String},
        {std::string("a"), VarType::String},
        {std::string_view("a"), VarType::String},
        {std::vector<uint8_t>{1}, VarType::ByteArray},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.value));
        const Variant copy = c.value;
        EXPECT_EQ(copy.type(), c.type);
        EXPECT_EQ(copy, c.value);
    }
    // An array's number is VB's array flag plus the element kind: 8192 + 17 = 8209.
    EXPECT_EQ(int(VarType::ByteArray), 8209);
    EXPECT_EQ(int(VarType::Byte), 17);
}

TEST(Variant, equalityIsStrictAboutKind) {
    EXPECT_NE(Variant(1), Variant(int16_t(1)));
    EXPECT_NE(Variant(1.0), Variant(1.0f));
    EXPECT_NE(Variant("1"), Variant(1));
    EXPECT_NE(Variant(), Variant::null());
    EXPECT_NE(Variant(), Variant(""));
    // VB converts True to -1, yet the kinds differ and so do the values.
    EXPECT_NE(Variant(true), Variant(-1));
    EXPECT_NE(Variant(Date{1.0}), Variant(1.0));
    // Within one kind the value decides: scales 1 and 2 do not make 1.5 and 1.50 differ.
    EXPECT_EQ(Variant(Decimal::parse("1.5")), Variant(Decimal::parse("1.50")));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Plain C++ comparison calls NaN unequal to itself; here it must equal itself, so that a copy
    // equals its source.
    EXPECT_EQ(Variant(nan), Variant(nan));
    EXPECT_NE(Variant(nan), Variant(0.0));
}

TEST(Variant, accessorsRaiseTypeMismatchForAnotherKind) {
    EXPECT_EQ(Variant(int16_t(7)).asInteger(), 7);
    EXPECT_EQ(Variant("x").asString(), "x");
    // Not even a lossless widening from Integer to Long is done by an accessor.
    EXPECT_VB_ERROR(Variant(int16_t(7)).asLong(), errTypeMismatch);
    EXPECT_VB_ERROR(Variant(7).asDouble(), errTypeMismatch);
    EXPECT_VB_ERROR(Variant().asString(), errTypeMismatch);
    EXPECT_VB_ERROR(Variant::null().asBool(), errTypeMismatch);
    EXPECT_VB_ERROR(Variant("7").asBytes(), errTypeMismatch);
}

TEST(Variant, isNumericWithoutLocaleMeansHoldingANumber) {
    EXPECT_TRUE(Variant(uint8_t(1)).isNumeric());
    EXPECT_TRUE(Variant(Decimal(1)).isNumeric());
    EXPECT_FALSE(Variant("1").isNumeric());
    EXPECT_FALSE(Variant(true).isNumeric());
    EXPECT_FALSE(Variant().isNumeric());
    EXPECT_TRUE(Variant("1").isNumeric(Locale::english()));
}

// A Decimal holds a whole number up to 79228162514264337593543950335 (2^96 - 1) and at most 28
// decimal places. Digits beyond either limit are rounded, a tie going to the even digit. The row
// ending in 33.46 keeps one place because 33.5 uses exactly the largest number; 33.56 would need
// 33.6, which is one too large, so it drops to no places and gives 34.
TEST(Decimal, textRoundTripsAndRoundsBeyondTheScaleHalfToEven) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"0", "0"},
        {"-0.000", "0.000"},
        {"1.50", "1.50"},
        {"-12.345", "-12.345"},
        {"1E3", "1000"},
        {"1.5E-3", "0.0015"},
        {"79228162514264337593543950335", "79228162514264337593543950335"},
        {"0.00000000000000000000000000015", "0.0000000000000000000000000002"},
        {"0.00000000000000000000000000025", "0.0000000000000000000000000002"},
        {"7922816251426433759354395033.46", "7922816251426433759354395033.5"},
        {"7922816251426433759354395033.56", "7922816251426433759354395034"},
        {"1E-40", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Decimal::parse(c.text).toString(), c.expected);
    }
    // One above the largest number has no decimal places to give up, so rounding cannot make it
    // fit.
    EXPECT_VB_ERROR(Decimal::parse("79228162514264337593543950336"), errOverflow);
    EXPECT_VB_ERROR(Decimal::parse("1E29"), errOverflow);
    EXPECT_VB_ERROR(Decimal::parse("1,5"), errTypeMismatch);
    EXPECT_VB_ERROR(Decimal::parse(""), errTypeMismatch);
    // Parts are not rounded as text is: 29 places raise an error although the number itself is
    // only 1.
    EXPECT_VB_ERROR(Decimal::fromParts(false, 29, 0, 0, 1), errOverflow);
}

TEST(Decimal, convertsToAndFromDoubleAndComparesByValue) {
    EXPECT_EQ(Decimal::fromDouble(0.1).toString(), "0.1");
    EXPECT_EQ(Decimal::fromDouble(-1234.5678).toString(), "-1234.5678");
    // A double is taken over with 15 significant digits, which also turns the binary approximation
    // of 0.1 back into exactly 0.1.
    EXPECT_EQ(Decimal::fromDouble(1.0 / 3.0).toString(), "0.333333333333333");
    EXPECT_DOUBLE_EQ(Decimal::parse("0.1").toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(Decimal::parse("-79228162514264337593543950335").toDouble(),
                     -7.9228162514264337593543950335e28);
    EXPECT_VB_ERROR(Decimal::fromDouble(std::nan("")), errOverflow);
    EXPECT_VB_ERROR(Decimal::fromDouble(8e28), errOverflow);
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0.
    EXPECT_EQ(Decimal::parse("2.5").toInt64(), 2);
    EXPECT_EQ(Decimal::parse("3.5").toInt64(), 4);
    EXPECT_EQ(Decimal::parse("-0.5").toInt64(), 0);
    // 1.2345 lies below the middle of 1.23 and 1.24; 1.235 is a tie and goes to the even last
    // digit 4.
    EXPECT_EQ(Decimal::parse("1.2345").rounded(2).toString(), "1.23");
    EXPECT_EQ(Decimal::parse("1.235").rounded(2).toString(), "1.24");
    // The smallest int64_t has no positive counterpart in its type, so its magnitude cannot be had
    // by plain negation.
    EXPECT_EQ(Decimal(std::numeric_limits<int64_t>::min()).toString(), "-9223372036854775808");
    EXPECT_VB_ERROR(Decimal::parse("1E20").toInt64(), errOverflow);
    EXPECT_LT(Decimal::parse("-2"), Decimal::parse("-1.5"));
    // As doubles both sides would be 1.5; the order shows only when all digits are compared.
    EXPECT_LT(Decimal::parse("1.4999999999999999999999999999"), Decimal::parse("1.5"));
    // The scales are 0 and 28, so bringing both numbers to one scale needs far more than 96 bits.
    EXPECT_GT(Decimal::parse("79228162514264337593543950335"),
              Decimal::parse("0.0000000000000000000000000001"));
    EXPECT_EQ(Decimal::parse("0"), Decimal::parse("-0.00"));
    EXPECT_EQ(Decimal::parse("-1.5").negated(), Decimal::parse("1.5"));
}
