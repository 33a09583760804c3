/*
 * Covers Format with numeric patterns and with the named format "General Date". A value is first
 * brought to a number or a date, text through the locale, and then written with that locale's
 * separators or date layout. Text that cannot be read that way comes back unchanged, and a byte
 * array raises a type mismatch.
 */
#include <gtest/gtest.h>

#include "base/Convert.h"
#include "base/DateTime.h"
#include "support/VbAssertions.h"

using namespace vb;

TEST(Format, numericPatternsRoundAtTheLastPlaceholderWithTheLocalesSeparators) {
    const Locale& en = Locale::english();
    const Locale& de = Locale::german();
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, unlike CInt, which gives 2. A
    // "0" forces a digit and a "#" shows one only if needed, but the point stays: 5 with "#.##" is
    // "5.". A negative value that rounds to zero loses its minus. The Single 338.4 must not show
    // its binary tail, 338.399994. Empty and Null give an empty text.
    const struct {
        Variant value;
        const char* format;
        const Locale* locale;
        const char* expected;
    } cases[] = {
        {1.5, "0.0##", &en, "1.5"},
        {2, "0.0##", &en, "2.0"},
        {1.23456, "0.0##", &en, "1.235"},
        {1.5, "0.0##", &de, "1,5"},
        {-0.25, "0.0##", &en, "-0.25"},
        {0.0001, "0.0##", &en, "0.0"},
        {-0.0001, "0.0##", &en, "0.0"},
        {1.0005, "0.000", &en, "1.001"},
        {2.5, "0", &en, "3"},
        {-2.5, "0", &en, "-3"},
        {9.9996, "0.000", &en, "10.000"},
        {338.4f, "0.000000", &en, "338.400000"},
        {0.5, "#.##", &en, ".5"},
        {5, "#.##", &en, "5."},
        {7, "000", &en, "007"},
        {12345, "0", &en, "12345"},
        {1234567.891, "#,##0.00", &en, "1,234,567.89"},
        {1234567.891, "#,##0.00", &de, "1.234.567,89"},
        {999, "#,##0", &en, "999"},
        {5.5, ".00", &en, "5.50"},
        {12.5, "0.0 \"m3\"", &en, "12.5 m3"},
        {12.5, "0.0\\%", &en, "12.5%"},
        {int16_t(-7), "0.00", &en, "-7.00"},
        {true, "0", &en, "-1"},
        {Decimal::parse("0.125"), "0.00", &en, "0.13"},
        {"2,5", "0.00", &de, "2,50"},
        {"abc", "0.00", &en, "abc"},
        {1.5e-5, "", &en, "1.5E-05"},
        {Variant(), "0.0", &en, ""},
        {Variant::null(), "0.0", &en, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.value) + " / " + c.format);
        EXPECT_EQ(Format(c.value, c.format, *c.locale), c.expected);
    }
    EXPECT_VB_ERROR(Format(std::vector<uint8_t>{1}, "0", en), errTypeMismatch);
}

TEST(Format, generalDateShowsOnlyThePartsThatAreSet) {
    const Locale& en = Locale::english();
    const Locale& de = Locale::german();
    // A whole serial shows the date alone, and a serial with day zero shows the time alone. Serial
    // 0 has neither part set and is shown as midnight.
    const struct {
        Variant value;
        const Locale* locale;
        const char* expected;
    } cases[] = {
        {dateFromParts(2024, 1, 2, 15, 4, 5), &en, "1/2/2024 3:04:05 PM"},
        {dateFromParts(2024, 1, 2, 15, 4, 5), &de, "02.01.2024 15:04:05"},
        {dateFromParts(2024, 12, 31), &en, "12/31/2024"},
        {dateFromParts(2024, 12, 31), &de, "31.12.2024"},
        {dateFromParts(1899, 12, 30, 0, 0, 1), &en, "12:00:01 AM"},
        {Date{0}, &de, "00:00:00"},
        {Date{0.5}, &en, "12:00:00 PM"},
        {Date{-1.25}, &de, "29.12.1899 06:00:00"},
        {45000.75, &de, "15.03.2023 18:00:00"},
        {"15.03.2023", &de, "15.03.2023"},
        {"not a date", &en, "not a date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(Format(c.value, "General Date", *c.locale), c.expected);
    }
}
