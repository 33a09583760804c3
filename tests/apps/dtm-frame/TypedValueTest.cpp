/*
 * Checks how text typed on a command line becomes a typed value, and how refusals, ranges and
 * dates are worded in German and English. The conversion tests run tables of a numeric value type,
 * a text and a language, and expect a variant of the matching kind, or null for a refusal. Other
 * tests tie output to input: a number shown in a language has to be read back in that language as
 * the same value.
 */
#include "TypedValue.h"

#include "base/DateTime.h"
#include "base/Locale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(DtmFrameTypedValueTest, aTypedTextBecomesTheElementsKindOrNull) {
    struct Case {
        int32_t valueType;
        const char* text;
        bool german;
        vb::Variant expected;
    };
    // Type 2 yields a byte, so 255 fits and 300 becomes null, while type 5 yields a signed 16-bit
    // number, which 40000 exceeds. An exponent or a zero fraction is accepted where the result is
    // whole: "1e1" gives 10 and "14.0" gives 14. The control character literals are split before
    // "B" because a hex escape swallows each hex digit that follows, and B is one. The bytes C2 9B
    // are the UTF-8 form of the control character U+009B.
    const Case cases[] = {
        {2, "255", false, vb::Variant(uint8_t{255})},
        {2, "300", false, vb::Variant::null()},
        {3, "70000", false, vb::Variant(int32_t{70000})}, // the range check judges it
        {5, "-32768", false, vb::Variant(int16_t{-32768})},
        {5, "40000", false, vb::Variant::null()},
        {8, "1.5", false, vb::Variant(1.5F)},
        {8, "1,5", true, vb::Variant(1.5F)},
        // In German "." groups thousands: the command line refuses it rather than guess.
        {8, "1.5", true, vb::Variant::null()},
        {8, "1.000", true, vb::Variant::null()},
        // A code or a whole number takes no fraction; the command line never rounds it.
        {2, "14.5", false, vb::Variant::null()},
        {2, "14.0", false, vb::Variant(uint8_t{14})},
        {7, "4,5", true, vb::Variant::null()},
        {5, "1e1", false, vb::Variant(int16_t{10})},
        // A text with a control character is refused.
        {14,
         "A\x01"
         "B",
         false, vb::Variant::null()},
        {14,
         "A\xC2\x9B"
         "B",
         false, vb::Variant::null()},
        {14, "Dämpfung", false, vb::Variant("Dämpfung")},
        {8, "fast", false, vb::Variant::null()},
        // Grouping separators and trailing text are refused, never read as another number.
        {8, "1,5", false, vb::Variant::null()},
        {8, "1.000,5", true, vb::Variant::null()},
        {8, "5.5s", false, vb::Variant::null()},
        {3, "1,000", false, vb::Variant::null()},
        {8, "-2.5E+1", false, vb::Variant(-25.0F)},
        {8, "1e", false, vb::Variant::null()},
        {9, "2.25", false, vb::Variant(2.25)},
        {14, "LINE 4", false, vb::Variant("LINE 4")},
        {1, "0a1B", false, vb::Variant(std::vector<uint8_t>{0x0A, 0x1B})},
        {1, "0A1", false, vb::Variant::null()},
        {16, "4294967295", false, vb::Variant(4294967295.0)},
        {0, "5", false, vb::Variant()},
        {99, "5", false, vb::Variant::null()},
        // A date as list and get print it, in every language, and as the language writes it.
        {11, "2001-02-03T04:05:06", true, vb::Variant(vb::dateFromParts(2001, 2, 3, 4, 5, 6))},
        {13, "2001-02-03", false, vb::Variant(vb::dateFromParts(2001, 2, 3))},
        {11, "03.02.2001", true, vb::Variant(vb::dateFromParts(2001, 2, 3))},
        {11, "2001-02-30", false, vb::Variant::null()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.valueType) + " " + c.text);
        const vb::Locale& locale = c.german ? vb::Locale::german() : vb::Locale::english();
        const vb::Variant value = dtmframe::typedValueOf(c.valueType, c.text, locale);
        // The kind is compared apart from the value, so a number delivered in the wrong width is
        // reported as such. It also separates the empty variant expected for type 0 from the null
        // of a refusal.
        EXPECT_EQ(value.type(), c.expected.type());
        // Exact comparison works for the fractions in the table, since 1.5 and 2.25 have exact
        // binary forms.
        EXPECT_EQ(value, c.expected);
    }
}

TEST(DtmFrameTypedValueTest, theCommandLinesRefusalSaysWhy) {
    struct Case {
        int32_t valueType;
        const char* text;
        bool german;
        // Otherwise a fragment that the reason has to contain, not its whole text.
        const char* reason; // "" when the command line takes the text
    };
    // The doubled backslash expects the refused byte spelled out as visible text, such as \x1B, so
    // the message doesn't carry the raw control character to the terminal.
    const Case cases[] = {
        {2, "14.5", false, "is not a whole number"},
        {16, "4.25", false, "is not a whole number"},
        {8, "4.25", false, ""},
        {8, "1.000", true, "in German 1.000 is one thousand: write 1,5"},
        {8, "1.5", true, "; or use --language en"},
        {8, "7,5", false, "in English 1,000 is one thousand: write 1.5"},
        {14, "A\x1B[2J", false, "holds the control character \\x1B"},
        {14, "A\x7F", false, "holds the control character \\x7F"},
        {14, "A\xFF", false, "holds the control character \\xFF"},
        {14, "LITER", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const vb::Locale& locale = c.german ? vb::Locale::german() : vb::Locale::english();
        const std::string reason = dtmframe::commandLineRefusal(c.valueType, c.text, locale);
        // An empty reason needs its own comparison: searching for "" succeeds in every string, so
        // the find below would pass even when the text was refused.
        if (*c.reason == '\0') {
            EXPECT_EQ(reason, "");
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
}

TEST(DtmFrameTypedValueTest, theInputChecksCodesReadAsReasons) {
    EXPECT_EQ(dtmframe::inputErrorText(0), "");
    EXPECT_EQ(dtmframe::inputErrorText(0x4000), "is out of range");
    EXPECT_EQ(dtmframe::inputErrorText(0x5000), "is too long");
    EXPECT_EQ(dtmframe::inputErrorText(0x6000), "holds a character the device does not take");
    EXPECT_EQ(dtmframe::inputErrorText(0x2000), "is not a valid value");
}

TEST(DtmFrameTypedValueTest, whatIsPrintedInALanguageIsTakenBackInIt) {
    const vb::Locale& german = vb::Locale::german();
    const vb::Locale& english = vb::Locale::english();
    EXPECT_EQ(dtmframe::shownNumber(8, "4.5", german), "4,5");
    // The same locale has to serve both directions: 4.5 is shown as "4,5" in German, and the
    // English reading refuses a comma.
    EXPECT_EQ(dtmframe::typedValueOf(8, dtmframe::shownNumber(8, "4.5", german), german),
              vb::Variant(4.5F));
    EXPECT_EQ(dtmframe::shownNumber(8, "4.5", english), "4.5");
    // A text stays as it is, also one that looks like a number.
    EXPECT_EQ(dtmframe::shownNumber(14, "4.5", german), "4.5");
    // Day 31 can't be taken for a month, so the sample date shows the order of day and month
    // without doubt.
    EXPECT_NE(dtmframe::dateForm(german).find("31.12.2026"), std::string::npos);
    EXPECT_NE(dtmframe::dateForm(english).find("12/31/2026"), std::string::npos);
}

TEST(DtmFrameTypedValueTest, theAcceptedRangeIsFoundFromTheCheckItself) {
    const auto between = [](double low, double high) {
        // The limits are captured by value because the returned check outlives this call;
        // references to low and high would dangle.
        return [=](double value) { return value >= low && value <= high; };
    };
    const vb::Locale& english = vb::Locale::english();
    // The limits are not passed as numbers. They have to be found by trying values against the
    // check, starting from 3, which it accepts.
    EXPECT_EQ(dtmframe::acceptedRange(between(0.2, 99.9), 3, false, english), "0.2 to 99.9");
    EXPECT_EQ(dtmframe::acceptedRange(between(0.2, 99.9), 3, false, vb::Locale::german()),
              "0,2 to 99,9");
    EXPECT_EQ(dtmframe::acceptedRange(between(0, 255), 7, true, english), "0 to 255");
    // A limit of 1e308, close to the largest double, counts as no limit, so that side is left out
    // of the text. With both sides open the result is empty.
    EXPECT_EQ(dtmframe::acceptedRange(between(-1e308, 100), 0, false, english), "up to 100");
    EXPECT_EQ(dtmframe::acceptedRange(between(-4.5, 1e308), 0, false, english), "from -4.5");
    EXPECT_EQ(dtmframe::acceptedRange(between(-1e308, 1e308), 0, false, english), "");
    // A start outside the range: nothing to tell.
    EXPECT_EQ(dtmframe::acceptedRange(between(1, 2), 5, false, english), "");
}

} // namespace
