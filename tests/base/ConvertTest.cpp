/*
 * Exercises the VB conversion functions with tables of input, locale and expected outcome. Small
 * wrappers give the conversions one signature, so a single loop can run rows for different target
 * types. Successful results and raised errors are kept in separate tables, and many limits appear
 * in both: the last value that still fits in one, the first that overflows in the other. CDate on
 * text and Val have tables of their own, Val because it takes no locale and stops at the first
 * unreadable character instead of failing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Convert.h"
#include "base/DateTime.h"
#include "support/VbAssertions.h"

using namespace vb;

namespace {

using Conversion = Variant (*)(const Variant&, const Locale&);

// Lambdas without captures convert to the plain function pointer type Conversion. Wrapping the
// result in a Variant gives the conversions a common return type, which lets one table mix them.
const Conversion toByte = [](const Variant& v, const Locale& l) { return Variant(CByte(v, l)); };
const Conversion toInteger = [](const Variant& v, const Locale& l) { return Variant(CInt(v, l)); };
const Conversion toLong = [](const Variant& v, const Locale& l) { return Variant(CLng(v, l)); };
const Conversion toSingle = [](const Variant& v, const Locale& l) { return Variant(CSng(v, l)); };
const Conversion toDouble = [](const Variant& v, const Locale& l) { return Variant(CDbl(v, l)); };
const Conversion toBool = [](const Variant& v, const Locale& l) { return Variant(CBool(v, l)); };
const Conversion toDate = [](const Variant& v, const Locale& l) { return Variant(CDate(v, l)); };
const Conversion toString = [](const Variant& v, const Locale& l) { return Variant(CStr(v, l)); };
const Conversion toDecimal = [](const Variant& v, const Locale& l) { return Variant(CDec(v, l)); };

// Bound once for the whole file, so that table rows can store &en or &de; the rows point at the
// locales and do not own them.
const Locale& en = Locale::english();
const Locale& de = Locale::german();

// The expected literal is written in the type the conversion yields, for example int16_t(2) for
// CInt, uint8_t(0) for CByte and a plain int for CLng.
struct ConversionCase {
    const char* name;
    Conversion convert;
    Variant input;
    const Locale* locale;
    Variant expected;
};

// Has no expected value, only the VB error number that the conversion must raise.
struct ErrorCase {
    const char* name;
    Conversion convert;
    Variant input;
    const Locale* locale;
    int error;
};

} // namespace

TEST(Convert, integerConversionsRoundHalfToEvenAndReadTextThroughTheLocale) {
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while 2.5000001 is past the
    // half and gives 3; text and Decimal follow the same rule. The range is checked after
    // rounding: 255.4 still fits a Byte, and -32768.4 an Integer. "&HFFFF" is read as a signed
    // 16-bit value and gives -1, whereas "&H10000" needs more bits and gives 65536. True is -1,
    // which becomes 255 as a Byte and does not overflow.
    const ConversionCase cases[] = {
        {"CInt(2.5)", toInteger, 2.5, &en, int16_t(2)},
        {"CInt(3.5)", toInteger, 3.5, &en, int16_t(4)},
        {"CInt(-2.5)", toInteger, -2.5, &en, int16_t(-2)},
        {"CInt(2.5000001)", toInteger, 2.5000001, &en, int16_t(3)},
        {"CInt(Single 1.5)", toInteger, 1.5f, &en, int16_t(2)},
        {"CByte(-0.5)", toByte, -0.5, &en, uint8_t(0)},
        {"CByte(254.5)", toByte, 254.5, &en, uint8_t(254)},
        {"CByte(255.4)", toByte, 255.4, &en, uint8_t(255)},
        {"CLng(\"2,5\") German", toLong, "2,5", &de, 2},
        {"CLng(\"3,5\") German", toLong, "3,5", &de, 4},
        {"CLng(\"2.5\") English", toLong, "2.5", &en, 2},
        {"CLng(\"1.234\") German thousands", toLong, "1.234", &de, 1234},
        {"CLng(\"1,234\") English thousands", toLong, "1,234", &en, 1234},
        {"CLng(\" -12 \") blanks and sign", toLong, " -12 ", &en, -12},
        {"CLng(\"1E3\") exponent", toLong, "1E3", &en, 1000},
        {"CLng(\"&HFF\")", toLong, "&HFF", &en, 255},
        {"CInt(\"&HFFFF\") 16-bit", toInteger, "&HFFFF", &en, int16_t(-1)},
        {"CLng(\"&H10000\") 32-bit", toLong, "&H10000", &en, 65536},
        {"CLng(\"&O17\")", toLong, "&O17", &en, 15},
        {"CLng(Decimal 2.5)", toLong, Decimal::parse("2.5"), &en, 2},
        {"CLng(Decimal -3.5)", toLong, Decimal::parse("-3.5"), &en, -4},
        {"CLng(True)", toLong, true, &en, -1},
        {"CByte(True)", toByte, true, &en, uint8_t(255)},
        {"CInt(Empty)", toInteger, Variant(), &en, int16_t(0)},
        {"CLng(Date noon)", toLong, Date{2.5}, &en, 2},
        {"CLng(2147483647)", toLong, 2147483647.0, &en, 2147483647},
        {"CInt(-32768.4)", toInteger, -32768.4, &en, int16_t(-32768)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.convert(c.input, *c.locale), c.expected);
    }
}

TEST(Convert, floatingDecimalAndBooleanConversionsFollowVb) {
    // A thousands separator is skipped without checking the size of its group, so "1.5" is 15 in
    // German. CBool tests the value unrounded: "0,5" is True, although rounding to a whole number
    // would give 0. A Single goes to Decimal by its short decimal form, 0.1, not by the longer
    // digits of its binary value. The 29-digit text is the largest Decimal, 2^96 - 1, hence the
    // three words with all bits set.
    const ConversionCase cases[] = {
        {"CDbl(\"1,5\") German", toDouble, "1,5", &de, 1.5},
        {"CDbl(\"1.5\") German reads thousands", toDouble, "1.5", &de, 15.0},
        {"CDbl(\"1,5\") English reads thousands", toDouble, "1,5", &en, 15.0},
        {"CDbl(\"1.234.567,5\") German", toDouble, "1.234.567,5", &de, 1234567.5},
        {"CDbl(\"-1.5e-3\")", toDouble, "-1.5e-3", &en, -0.0015},
        {"CDbl(\"+ 7\")", toDouble, "+ 7", &en, 7.0},
        {"CDbl(Empty)", toDouble, Variant(), &en, 0.0},
        {"CDbl(False)", toDouble, false, &en, 0.0},
        {"CDbl(Decimal)", toDouble, Decimal::parse("0.1"), &en, 0.1},
        {"CDbl(Date)", toDouble, Date{45000.25}, &en, 45000.25},
        {"CSng(\"0,1\") German", toSingle, "0,1", &de, 0.1f},
        {"CSng(3.4E38)", toSingle, 3.4e38, &en, 3.4e38f},
        {"CBool(\"true\")", toBool, "true", &en, true},
        {"CBool(\" FALSE \")", toBool, " FALSE ", &en, false},
        {"CBool(\"0\")", toBool, "0", &en, false},
        {"CBool(\"0,5\") German", toBool, "0,5", &de, true},
        {"CBool(-0.0)", toBool, -0.0, &en, false},
        {"CBool(Empty)", toBool, Variant(), &en, false},
        {"CBool(Byte 3)", toBool, uint8_t(3), &en, true},
        {"CDec(0.1)", toDecimal, 0.1, &en, Decimal::parse("0.1")},
        {"CDec(Single 0.1)", toDecimal, 0.1f, &en, Decimal::parse("0.1")},
        {"CDec(\"1.234,5678\") German", toDecimal, "1.234,5678", &de, Decimal::parse("1234.5678")},
        {"CDec(\"79228162514264337593543950335\")", toDecimal, "79228162514264337593543950335", &en,
         Decimal::fromParts(false, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)},
        {"CDec(True)", toDecimal, true, &en, Decimal(-1)},
        {"CDate(2.25)", toDate, 2.25, &en, Date{2.25}},
        {"CDate(Empty)", toDate, Variant(), &en, Date{0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.convert(c.input, *c.locale), c.expected);
    }
}

TEST(Convert, invalidValuesRaiseOverflowTypeMismatchOrInvalidUseOfNull) {
    const Variant null = Variant::null();
    const Variant bytes = std::vector<uint8_t>{1, 2};
    // The error tells how far a conversion got. Text that is no complete number or date is a type
    // mismatch, as "12abc" or "1e"; text that reads well but does not fit, as "300" for a Byte, is
    // an overflow. Rounding can cause the overflow: 255.5 becomes 256 and 32767.5 becomes 32768.
    // NaN counts as overflow too. Null has its own error, checked here for each of the nine
    // conversions.
    const ErrorCase cases[] = {
        {"CByte(255.5) rounds to 256", toByte, 255.5, &en, errOverflow},
        {"CByte(-0.6)", toByte, -0.6, &en, errOverflow},
        {"CByte(\"300\")", toByte, "300", &en, errOverflow},
        {"CInt(32767.5)", toInteger, 32767.5, &en, errOverflow},
        {"CInt(Long 40000)", toInteger, 40000, &en, errOverflow},
        {"CLng(2147483647.5)", toLong, 2147483647.5, &en, errOverflow},
        {"CLng(1E300)", toLong, 1e300, &en, errOverflow},
        {"CLng(NaN)", toLong, std::numeric_limits<double>::quiet_NaN(), &en, errOverflow},
        {"CLng(\"&H1FFFFFFFF\")", toLong, "&H1FFFFFFFF", &en, errOverflow},
        {"CSng(1E39)", toSingle, 1e39, &en, errOverflow},
        {"CDbl(\"1E400\")", toDouble, "1E400", &en, errOverflow},
        {"CDec(1E29)", toDecimal, 1e29, &en, errOverflow},
        {"CDate(1E7)", toDate, 1e7, &en, errOverflow},
        {"CLng(\"abc\")", toLong, "abc", &en, errTypeMismatch},
        {"CLng(\"\")", toLong, "", &en, errTypeMismatch},
        {"CLng(\"12abc\")", toLong, "12abc", &en, errTypeMismatch},
        {"CDbl(\"1,5,\") German", toDouble, "1,5,", &de, errTypeMismatch},
        {"CDbl(\"1e\")", toDouble, "1e", &en, errTypeMismatch},
        {"CDbl(\".\")", toDouble, ".", &en, errTypeMismatch},
        {"CDbl(\".5\") German, a thousands separator first", toDouble, ".5", &de, errTypeMismatch},
        {"CBool(\"yes\")", toBool, "yes", &en, errTypeMismatch},
        {"CDate(\"31/31/2024\")", toDate, "31/31/2024", &en, errTypeMismatch},
        {"CLng(byte array)", toLong, bytes, &en, errTypeMismatch},
        {"CStr(byte array)", toString, bytes, &en, errTypeMismatch},
        {"CByte(Null)", toByte, null, &en, errInvalidUseOfNull},
        {"CInt(Null)", toInteger, null, &en, errInvalidUseOfNull},
        {"CLng(Null)", toLong, null, &en, errInvalidUseOfNull},
        {"CSng(Null)", toSingle, null, &en, errInvalidUseOfNull},
        {"CDbl(Null)", toDouble, null, &en, errInvalidUseOfNull},
        {"CBool(Null)", toBool, null, &en, errInvalidUseOfNull},
        {"CDate(Null)", toDate, null, &en, errInvalidUseOfNull},
        {"CStr(Null)", toString, null, &en, errInvalidUseOfNull},
        {"CDec(Null)", toDecimal, null, &en, errInvalidUseOfNull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_VB_ERROR(c.convert(c.input, *c.locale), c.error);
    }
}

TEST(Convert, cstrWritesSevenOrFifteenSignificantDigitsVbStyle) {
    // Single shows up to seven significant digits and Double up to fifteen, which hides binary
    // noise: 0.1 + 0.2 prints as 0.3. A number with more whole digits than that switches to an
    // exponent, so 12345678 as a Single becomes 1.234568E+07, and 1E+15, with sixteen digits, is
    // the first power of ten to do so as a Double. The locale changes the decimal separator and
    // the date layout but not the words True and False. Long's minimum is written as a subtraction
    // because 2147483648 does not fit an int.
    const ConversionCase cases[] = {
        {"CSng(0.1)", toString, 0.1f, &en, "0.1"},
        {"CSng(1/3)", toString, 1.0f / 3.0f, &en, "0.3333333"},
        {"CSng(1234567)", toString, 1234567.0f, &en, "1234567"},
        {"CSng(12345678)", toString, 12345678.0f, &en, "1.234568E+07"},
        {"CSng(2.5) German", toString, 2.5f, &de, "2,5"},
        {"0.1", toString, 0.1, &en, "0.1"},
        {"1/3", toString, 1.0 / 3.0, &en, "0.333333333333333"},
        {"0.1 + 0.2", toString, 0.1 + 0.2, &en, "0.3"},
        {"1E+20", toString, 1e20, &en, "1E+20"},
        {"1.5E-05", toString, 1.5e-5, &en, "1.5E-05"},
        {"1.5E-05 German", toString, 1.5e-5, &de, "1,5E-05"},
        {"0.0001", toString, 0.0001, &en, "0.0001"},
        {"123456789012345", toString, 123456789012345.0, &en, "123456789012345"},
        {"1E+15", toString, 1e15, &en, "1E+15"},
        {"-2.5E+100", toString, -2.5e100, &en, "-2.5E+100"},
        {"-0", toString, -0.0, &en, "0"},
        {"100", toString, 100.0, &en, "100"},
        {"Byte", toString, uint8_t(200), &en, "200"},
        {"Integer", toString, int16_t(-32768), &en, "-32768"},
        {"Long", toString, -2147483647 - 1, &en, "-2147483648"},
        {"True", toString, true, &en, "True"},
        {"False", toString, false, &de, "False"},
        {"Empty", toString, Variant(), &en, ""},
        {"Decimal", toString, Decimal::parse("-12.50"), &de, "-12,5"},
        {"Date", toString, dateFromParts(2024, 1, 2, 15, 4, 5), &en, "1/2/2024 3:04:05 PM"},
        {"Date German", toString, dateFromParts(2024, 1, 2, 15, 4, 5), &de, "02.01.2024 15:04:05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.convert(c.input, *c.locale), c.expected);
    }
}

TEST(Convert, cdateReadsDateAndTimeTextInTheLocalesOrder) {
    // The locale decides whether day or month comes first, but a text led by a four-digit year
    // reads the same under German. Two-digit years land in either century: 24 is 2024, 99 is 1999.
    // A time alone falls on day zero, 1899-12-30.
    const struct {
        const char* text;
        const Locale* locale;
        Date expected;
    } cases[] = {
        {"1/2/2024", &en, dateFromParts(2024, 1, 2)},
        {"02.01.2024", &de, dateFromParts(2024, 1, 2)},
        {"2024-01-02", &de, dateFromParts(2024, 1, 2)},
        {"1/2/24", &en, dateFromParts(2024, 1, 2)},
        {"1/2/99", &en, dateFromParts(1999, 1, 2)},
        {"1/2/2024 3:04:05 PM", &en, dateFromParts(2024, 1, 2, 15, 4, 5)},
        {"1/2/2024 12:30am", &en, dateFromParts(2024, 1, 2, 0, 30)},
        {"02.01.2024 15:04", &de, dateFromParts(2024, 1, 2, 15, 4)},
        {"15:04:05", &de, dateFromParts(1899, 12, 30, 15, 4, 5)},
        {" 29.02.2024 ", &de, dateFromParts(2024, 2, 29)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CDate(c.text, *c.locale), c.expected);
    }
    // Near misses under the German locale: 2023 has no 29 February, "1/2" lacks a year, and 24:00
    // does not roll over to the next day. "45000" fails because a serial is accepted as a number,
    // not as text.
    for (const char* bad : {"29.02.2023", "1/2", "13:00 PM", "24:00", "1/2/2024 x", "", "45000"}) {
        SCOPED_TRACE(bad);
        EXPECT_VB_ERROR(CDate(bad, de), errTypeMismatch);
    }
}

TEST(Convert, valReadsTheLeadingNumberWithoutTheLocale) {
    // Blanks, tabs and line breaks are skipped even between digits, so " 1 2 3" is 123. An
    // unfinished exponent is dropped, which leaves 1 for "1e+". The comma ends the number, because
    // only the point is a decimal separator here.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"12abc", 12},       {" 1 2 3", 123},    {"&HFF", 255}, {"&hff", 255},
        {"&HFFFF", -1},      {"&H10000", 65536}, {"&O17", 15},  {"&H", 0},
        {"1.5e2", 150},      {"1.5D2", 150},     {"", 0},       {"1,5", 1},
        {"-1.5", -1.5},      {"\t-\n1", -1},     {".5", 0.5},   {"1.5.3", 1.5},
        {"1e", 1},           {"1e+", 1},         {"abc", 0},    {"--1", 0},
        {"2.5 [m3/h]", 2.5}, {"1E-400", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Val(c.text), c.expected);
    }
    // Too large a number is the one failure shown for Val; one too small, as 1E-400 above, quietly
    // becomes 0.
    EXPECT_VB_ERROR(Val("1E400"), errOverflow);
    // Hex digits may fill 32 bits at most, and this value needs 33.
    EXPECT_VB_ERROR(Val("&H100000000"), errOverflow);
}
