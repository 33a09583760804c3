/*
 * Checks how a data element turns a raw Variant into a value of its type and which input error
 * flags it gives a value. Each test builds elements through the fixture, shapes them with SetRange
 * and then compares the answer of GetTypedValue or CalcParamErrorFlags, mostly row by row from a
 * table. The two methods meet at types whose converted value is held in a wider kind: the
 * conversion lets an oversized number through and the flag check reports it. Ranges stay on an
 * element and the locale stays in the context, so the order of calls within a test matters.
 */
#include "datamodel/ElementFactory.h"
#include "datamodel/clsDataElement.h"

#include "base/Convert.h"
#include "base/DateTime.h"
#include "base/Error.h"
#include "kpm/RuntimeDataSet.h"
#include "support/FakeContext.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace {

using dtm::clsDataElement;
using dtm::ElementValueType;
using vb::Variant;

// GoogleTest builds a new fixture for each test, so elements, ranges and a changed locale do not
// pass from one test to another.
class TypedValues : public ::testing::Test {
protected:
    // Creates an element without a starting value, under a key that no earlier call in the test
    // used: the first is "~/E1", the next "~/E2". The tests keep the returned pointer for as long
    // as a case table holds the raw pointer taken from it with get().
    std::shared_ptr<clsDataElement> make(ElementValueType type, int32_t length = -1) {
        return dtm::NewDataElement(context.dataSet(), "~/E" + std::to_string(++m_count), Variant(),
                                   type, length);
    }

    // Besides supplying the data set, this is handed to each flag check, where its locale decides
    // how a numeric text is read.
    testsupport::FakeContext context;

private:
    int m_count = 0;
};

// A text that cannot be converted, or a number that does not fit the kind used for the type, gives
// Null instead of an exception. Some types are held in a wider kind: unsigned 16 and signed 24 in
// a Long, unsigned 32 in a Double. That is why "70000" survives for evtUInt16 while "300" for
// evtUInt8 and "40000" for evtInt16 become Null.
TEST_F(TypedValues, getTypedValueConvertsToTheKindOfTheValueTypeOrAnswersNull) {
    struct Case {
        const char* what;
        ElementValueType type;
        Variant input;
        Variant expected;
    };
    // Null marks a failed conversion and differs from the Empty of a default Variant, which is
    // what an element without value type answers for "12".
    const Variant null = Variant::null();
    // A point in a float's text selects a reading that takes the leading number and ignores what
    // follows: "1.5 m/s" gives 1.5, and "abc.def", with no leading number, gives 0. Without a
    // point, "abc" is Null. Hexadecimal text is read in pairs, so "0A1B" becomes 0A = 10 and 1B =
    // 27, and the blank in "0 A1" spoils the whole text.
    const std::array cases{
        Case{"no value type", ElementValueType::evtNone, Variant("12"), Variant()},
        Case{"byte in range", ElementValueType::evtUInt8, Variant("255"), Variant(uint8_t{255})},
        Case{"byte beyond 255", ElementValueType::evtUInt8, Variant("300"), null},
        Case{"unsigned 16 beyond its limit stays a Long", ElementValueType::evtUInt16,
             Variant("70000"), Variant(int32_t{70000})},
        Case{"signed 24 as a Long", ElementValueType::evtInt24, Variant(int16_t{-5}),
             Variant(int32_t{-5})},
        Case{"signed 16 beyond its limit", ElementValueType::evtInt16, Variant("40000"), null},
        Case{"signed 16 rounds half to even", ElementValueType::evtInt16, Variant(2.5),
             Variant(int16_t{2})},
        Case{"float with a point and a unit after it", ElementValueType::evtFloat,
             Variant("1.5 m/s"), Variant(1.5f)},
        Case{"float text with a point but no number", ElementValueType::evtFloat,
             Variant("abc.def"), Variant(0.0f)},
        Case{"float beyond the single range", ElementValueType::evtFloat, Variant("3.5E+40"), null},
        Case{"float text that is no number", ElementValueType::evtFloat, Variant("abc"), null},
        Case{"double with a point", ElementValueType::evtDouble, Variant("-2.25"), Variant(-2.25)},
        Case{"Boolean", ElementValueType::evtBoolean, Variant("True"), Variant(true)},
        Case{"date", ElementValueType::evtDate, Variant("1/2/2024"),
             Variant(vb::dateFromParts(2024, 1, 2))},
        Case{"string of a number", ElementValueType::evtString, Variant(int32_t{5}), Variant("5")},
        Case{"decimal", ElementValueType::evtDecimal, Variant("1.5"),
             Variant(vb::Decimal::parse("1.5"))},
        Case{"unsigned 32 as a Double", ElementValueType::evtUInt32, Variant("4294967295"),
             Variant(4294967295.0)},
        Case{"byte array from hexadecimal text", ElementValueType::evtByteArray, Variant("0A1B"),
             Variant(std::vector<uint8_t>{10, 27})},
        Case{"byte array kept as it is", ElementValueType::evtByteArray,
             Variant(std::vector<uint8_t>{1, 2}), Variant(std::vector<uint8_t>{1, 2})},
        Case{"byte array from a number", ElementValueType::evtByteArray, Variant(int32_t{5}), null},
        Case{"byte array from malformed hexadecimal", ElementValueType::evtByteArray,
             Variant("0 A1"), null},
        Case{"Null", ElementValueType::evtInt32, null, null},
    };
    for (const Case& c : cases) {
        // All rows fail at the same source line, so the trace is what tells which row it was.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(make(c.type)->GetTypedValue(c.input, vb::Locale::english()), c.expected);
    }
    // This element is made without the factory because its type is no enumerator: 17 lies above
    // the types 0 to 16 that the Null test below runs through. Such a type must answer Null and
    // not throw.
    clsDataElement unknown;
    unknown.ValueType = static_cast<ElementValueType>(17);
    EXPECT_TRUE(unknown.GetTypedValue(Variant("1"), vb::Locale::english()).isNull());
}

// The German locale groups thousands with a point, so a plain locale reading of "1.5" could give
// 15. A text with a point is therefore read independently of the locale, and only the text with a
// comma relies on it.
TEST_F(TypedValues, floatTextsWithAPointReadTheSameInEveryLocaleAndACommaByTheLocale) {
    auto e = make(ElementValueType::evtFloat);
    EXPECT_EQ(e->GetTypedValue(Variant("1.5"), vb::Locale::german()), Variant(1.5f));
    EXPECT_EQ(e->GetTypedValue(Variant("1.5"), vb::Locale::english()), Variant(1.5f));
    EXPECT_EQ(e->GetTypedValue(Variant("1,5"), vb::Locale::german()), Variant(1.5f));
}

// GetTypedValue answers Null when a conversion fails, so this flag is how such an input becomes
// visible as an error. Type 0 is the one type of the seventeen that accepts Null.
TEST_F(TypedValues, nullIsAnInvalidValueExceptForElementsWithoutValue) {
    for (int type = 0; type <= 16; ++type) {
        SCOPED_TRACE(type);
        auto e = make(static_cast<ElementValueType>(type));
        EXPECT_EQ(e->CalcParamErrorFlags(context, Variant::null()),
                  type == 0 ? 0 : dtm::sfInvalidValue);
    }
}

// The length check ends the judgement: "abcdefghi" has nine characters for a length of 8 and also
// lower-case letters, yet carries sfTooLong alone. A new string element already has a character
// range, which is why "ABc" is refused although no range was set here.
TEST_F(TypedValues, stringsAreCheckedForLengthFirstAndThenCharacterByCharacter) {
    auto e = make(ElementValueType::evtString, 8);
    // Length 0 means no limit, so the text of 28 characters in the table passes.
    auto unlimited = make(ElementValueType::evtString, 0);
    // Lengths count characters and ranges judge their Windows-1252 codes, not UTF-8 bytes.
    auto upperHalf = make(ElementValueType::evtString, 4);
    // Index 0 holds the range that the element was created with, so this call replaces it instead
    // of adding a second one.
    upperHalf->SetRange(0, Variant(int16_t{128}), Variant(int16_t{255}));
    struct Case {
        const char* text;
        clsDataElement* element;
        int32_t flags;
    };
    // The four letters of the upper half take eight bytes in UTF-8 and still fit a length of 4.
    // The euro sign takes three bytes and has the code 128, exactly the lower bound. The last
    // row's letter becomes '?', code 63, which lies below 128.
    const std::array cases{
        Case{"AB 12_XZ", e.get(), 0},
        Case{"", e.get(), 0},
        Case{"ABc", e.get(), dtm::sfInvalidChar},
        Case{"ABCDEFGHI", e.get(), dtm::sfTooLong},
        Case{"abcdefghi", e.get(), dtm::sfTooLong},
        Case{"\xC3\x84", e.get(), dtm::sfInvalidChar}, // a character above the packed set
        Case{"THIS TEXT IS LONGER THAN TEN", unlimited.get(), 0},
        Case{"\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F", upperHalf.get(), 0}, // four letters
        Case{"\xE2\x82\xAC", upperHalf.get(), 0},                     // the euro sign, 128
        Case{"\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F\xC3\x84", upperHalf.get(), dtm::sfTooLong},
        Case{"\xCE\xA9", upperHalf.get(), dtm::sfInvalidChar}, // no code of its own: '?'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.element->CalcParamErrorFlags(context, Variant(c.text)), c.flags);
    }
    // Without ranges every character is accepted.
    e->SetRange(0, Variant(), Variant());
    // Setting both bounds to Empty has removed the range, so lower-case letters pass that made
    // "ABc" fail above.
    EXPECT_EQ(e->CalcParamErrorFlags(context, Variant("abc")), 0);
}

// A character is accepted as soon as one range holds it, and refused only when none of them does.
// The search starts again at the first range for the next character.
TEST_F(TypedValues, everyCharacterOfATextIsJudgedByEveryRangeInTurn) {
    // More ranges than a text's check keeps converted: one letter each, "a" to "l".
    auto letters = make(ElementValueType::evtString, 0);
    for (int i = 0; i < 12; ++i) {
        // Lower and upper bound are the same code, so range 0 holds only 97, the letter "a", and
        // range 11 only 108, the letter "l".
        letters->SetRange(i, Variant(int16_t{static_cast<int16_t>('a' + i)}),
                          Variant(int16_t{static_cast<int16_t>('a' + i)}));
    }
    // The text runs down from "l" and up again to "l", so neighbouring characters need different
    // ranges and neither the first nor the last range can be left out.
    EXPECT_EQ(letters->CalcParamErrorFlags(context, Variant("lkjihgfedcbaabcdefghijkl")), 0);
    // "m" lies one past the last range. It stands at the end here and at the start in the next
    // line, so that accepted characters around it cannot hide it.
    EXPECT_EQ(letters->CalcParamErrorFlags(context, Variant("abcm")), dtm::sfInvalidChar);
    EXPECT_EQ(letters->CalcParamErrorFlags(context, Variant("mabc")), dtm::sfInvalidChar);
    // A text that is no string is judged by its text.
    auto digits = make(ElementValueType::evtString, 3);
    digits->SetRange(0, Variant(int16_t{'0'}), Variant(int16_t{'9'}));
    EXPECT_EQ(digits->CalcParamErrorFlags(context, Variant(int32_t{123})), 0);
    // "-12" has three characters and so fits the length, but the minus sign has the code 45 and
    // the digits begin at 48. With 1234 the length is exceeded first.
    EXPECT_EQ(digits->CalcParamErrorFlags(context, Variant(int32_t{-12})), dtm::sfInvalidChar);
    EXPECT_EQ(digits->CalcParamErrorFlags(context, Variant(int32_t{1234})), dtm::sfTooLong);
    // A range's bound is read only once a character reaches its range: a bound that is no
    // number fails the check of such a character alone.
    auto malformed = make(ElementValueType::evtString, 0);
    malformed->SetRange(0, Variant(int16_t{'A'}), Variant(int16_t{'Z'}));
    malformed->SetRange(1, Variant("no number"), Variant(int16_t{'9'}));
    // "A", "B" and "C" are all held by range 0, so the text "no number" is never converted. In
    // "AB1" the digit misses range 0, goes on to range 1 and makes the conversion throw.
    EXPECT_EQ(malformed->CalcParamErrorFlags(context, Variant("ABC")), 0);
    EXPECT_THROW(malformed->CalcParamErrorFlags(context, Variant("AB1")), vb::Error);
}

// Ranges are tried from index 0 upwards and the search stops at the first index that has none.
// Both bounds belong to the range, and a bound left Empty is open.
TEST_F(TypedValues, numbersAreCheckedAgainstTheRangesUpToTheFirstGap) {
    auto e = make(ElementValueType::evtFloat);
    e->SetRange(0, Variant(1.0f), Variant(5.0f));
    e->SetRange(1, Variant(10.0f), Variant(20.0f));
    auto gap = make(ElementValueType::evtFloat);
    gap->SetRange(0, Variant(1.0f), Variant(5.0f));
    // Index 1 stays unset, so this range is never reached and 15 is a range error although it lies
    // between 10 and 20.
    gap->SetRange(2, Variant(10.0f), Variant(20.0f));
    auto lowOnly = make(ElementValueType::evtInt32);
    lowOnly->SetRange(0, Variant(int32_t{0}), Variant());
    struct Case {
        const char* what;
        clsDataElement* element;
        Variant value;
        int32_t flags;
    };
    // A text is converted before it is judged. "3" is therefore checked as a number, while "abc"
    // is reported as an invalid value and not as a range error. NaN compares false with both
    // bounds and gets no flag.
    const std::array cases{
        Case{"in the first range", e.get(), Variant(3.0f), 0},
        Case{"in the second range", e.get(), Variant(15.0f), 0},
        Case{"on a bound", e.get(), Variant(5.0f), 0},
        Case{"between the ranges", e.get(), Variant(7.0f), dtm::sfRangeError},
        Case{"behind a gap", gap.get(), Variant(15.0f), dtm::sfRangeError},
        Case{"above an open upper bound", lowOnly.get(), Variant(int32_t{1000000}), 0},
        Case{"below the lower bound", lowOnly.get(), Variant(int32_t{-1}), dtm::sfRangeError},
        Case{"a numeric text", e.get(), Variant("3"), 0},
        Case{"a text that is no number", e.get(), Variant("abc"), dtm::sfInvalidValue},
        Case{"not a number is not judged", e.get(),
             Variant(std::numeric_limits<float>::quiet_NaN()), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.element->CalcParamErrorFlags(context, c.value), c.flags);
    }
}

// The limits of the type apply even to an element that has no ranges at all. Each row pairs a
// value that is still accepted with one that is not, on either the upper or the lower side.
TEST_F(TypedValues, numbersOutsideTheLimitsOfTheirTypeAreRangeErrors) {
    struct Case {
        ElementValueType type;
        double inside;
        double outside;
    };
    // The outside value of the Double row is still a finite double, so the limit that is applied
    // there is narrower than the full range of a double.
    const std::array cases{
        Case{ElementValueType::evtUInt8, 255, 256},
        Case{ElementValueType::evtUInt16, 65535, 70000},
        Case{ElementValueType::evtUInt24, 16777215, 16777216},
        Case{ElementValueType::evtInt16, -32768, -32769},
        Case{ElementValueType::evtInt24, -8388608, -8388609},
        Case{ElementValueType::evtInt32, 2147483647, 2147483648.0},
        Case{ElementValueType::evtUInt32, 4294967295.0, -1},
        Case{ElementValueType::evtDouble, 1e308, -1.797693134862315e308},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto e = make(c.type);
        EXPECT_EQ(e->CalcParamErrorFlags(context, Variant(c.inside)), 0);
        EXPECT_EQ(e->CalcParamErrorFlags(context, Variant(c.outside)), dtm::sfRangeError);
    }
    // The conversion followed by the check, as one chain: "70000" comes out as a Long instead of
    // Null, and only the check sees that it exceeds 65535.
    EXPECT_EQ(make(ElementValueType::evtUInt16)
                  ->CalcParamErrorFlags(
                      context, make(ElementValueType::evtUInt16)
                                   ->GetTypedValue(Variant("70000"), vb::Locale::english())),
              dtm::sfRangeError);
}

// A date is compared by its serial number of days, so the bounds can be given as dates too.
TEST_F(TypedValues, datesAreJudgedByTheirSerialAgainstDateBounds) {
    auto e = make(ElementValueType::evtDate);
    e->SetRange(0, Variant(vb::dateFromParts(1900, 1, 1)),
                Variant(vb::dateFromParts(2155, 12, 31)));
    // 31 December 1899 has the serial 1 and the lower bound, 1 January 1900, has 2, so this is the
    // last day outside.
    EXPECT_EQ(e->CalcParamErrorFlags(context, Variant(vb::dateFromParts(1899, 12, 31))),
              dtm::sfRangeError);
    EXPECT_EQ(e->CalcParamErrorFlags(context, Variant(vb::dateFromParts(2024, 6, 1))), 0);
    // Booleans and dates are not tested for being numbers.
    auto flag = make(ElementValueType::evtBoolean);
    EXPECT_EQ(flag->CalcParamErrorFlags(context, Variant(true)), 0);
}

// A number must get the same flags whether it arrives as a number or as its text, so most rows are
// checked in both forms. Bounds of different kinds, deleted ranges and copied elements are mixed
// in, because none of them may change the verdict.
TEST_F(TypedValues, numbersOfEveryKindAreJudgedAsTheirTextIsAtAndBeyondTheBounds) {
    auto byte = make(ElementValueType::evtUInt8);
    byte->SetRange(0, Variant(uint8_t{2}), Variant(uint8_t{10}));
    auto several = make(ElementValueType::evtInt16);
    // The two ranges are -5 to -1 and everything from 1.5 up, so 0 lies between them. 40000 is
    // inside the open second range but above 32767, and so the type still refuses it.
    several->SetRange(0, Variant("-5"), Variant(int16_t{-1}));
    several->SetRange(1, Variant(1.5), Variant());
    auto none = make(ElementValueType::evtInt16);
    // A range that was there and was deleted again leaves the element without ranges.
    auto deleted = make(ElementValueType::evtUInt8);
    // Set first and then removed, so that 200 passes only if no trace of the bounds 2 to 10
    // remains.
    deleted->SetRange(0, Variant(uint8_t{2}), Variant(uint8_t{10}));
    deleted->SetRange(0, Variant(), Variant());
    // A copy that changes its ranges leaves those of the element it was copied from.
    auto copied = std::make_shared<clsDataElement>(*byte);
    // The copy started with the range 2 to 10 and now has 20 to 30. If both elements shared their
    // ranges, the check of the source with 25 after the loop would find no error.
    copied->SetRange(0, Variant(uint8_t{20}), Variant(uint8_t{30}));
    // A bound that is no number fails the value that reaches it, and only that one.
    auto malformed = make(ElementValueType::evtUInt8);
    malformed->SetRange(0, Variant(uint8_t{2}), Variant(uint8_t{10}));
    malformed->SetRange(1, Variant("x"), Variant(uint8_t{30}));
    auto flag = make(ElementValueType::evtBoolean);
    // True counts as -1 and False as 0, so this range accepts only True.
    flag->SetRange(0, Variant(int16_t{-1}), Variant(int16_t{-1}));
    struct Case {
        const char* what;
        clsDataElement* element;
        Variant value;
        int32_t flags;
        bool asText; // the same number as a text gives the same flags
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // 4 January 1900 has the serial 5, which would fit the range 2 to 10, yet a date is an invalid
    // value for a byte element. Empty and False count as 0 and True as -1, so they are numbers
    // below the lower bound and give a range error instead.
    const std::array cases{
        Case{"a byte on the lower bound", byte.get(), Variant(uint8_t{2}), 0, true},
        Case{"a byte on the upper bound", byte.get(), Variant(uint8_t{10}), 0, true},
        Case{"a byte above", byte.get(), Variant(uint8_t{11}), dtm::sfRangeError, true},
        Case{"a byte below", byte.get(), Variant(uint8_t{1}), dtm::sfRangeError, true},
        Case{"an Integer inside", byte.get(), Variant(int16_t{5}), 0, true},
        Case{"a Long beyond the type", byte.get(), Variant(int32_t{256}), dtm::sfRangeError, true},
        Case{"a Double just above", byte.get(), Variant(10.001), dtm::sfRangeError, true},
        Case{"a Single just inside", byte.get(), Variant(2.5f), 0, true},
        Case{"infinity is not judged", byte.get(), Variant(infinity), 0, false},
        Case{"not a number is not judged", byte.get(),
             Variant(std::numeric_limits<double>::quiet_NaN()), 0, false},
        Case{"Empty is 0", byte.get(), Variant(), dtm::sfRangeError, false},
        Case{"True is -1", byte.get(), Variant(true), dtm::sfRangeError, false},
        Case{"False is 0", byte.get(), Variant(false), dtm::sfRangeError, false},
        Case{"a date's serial", byte.get(), Variant(vb::dateFromParts(1900, 1, 4)),
             dtm::sfInvalidValue, false},
        Case{"a text that is no number", byte.get(), Variant("five"), dtm::sfInvalidValue, false},
        Case{"Null", byte.get(), Variant::null(), dtm::sfInvalidValue, false},
        Case{"in the first of several", several.get(), Variant(int16_t{-5}), 0, true},
        Case{"between several", several.get(), Variant(int16_t{0}), dtm::sfRangeError, true},
        Case{"in the open second", several.get(), Variant(int16_t{1000}), 0, true},
        Case{"beyond the type of several", several.get(), Variant(int32_t{40000}),
             dtm::sfRangeError, true},
        Case{"without ranges", none.get(), Variant(int16_t{-32768}), 0, true},
        Case{"without ranges beyond the type", none.get(), Variant(int32_t{-32769}),
             dtm::sfRangeError, true},
        Case{"a deleted range", deleted.get(), Variant(uint8_t{200}), 0, true},
        Case{"the copy's own range", copied.get(), Variant(uint8_t{25}), 0, true},
        Case{"outside the copy's own range", copied.get(), Variant(uint8_t{5}), dtm::sfRangeError,
             true},
        Case{"held before a malformed bound", malformed.get(), Variant(uint8_t{5}), 0, true},
        Case{"a Boolean's own range", flag.get(), Variant(true), 0, false},
        Case{"outside a Boolean's range", flag.get(), Variant(false), dtm::sfRangeError, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.element->CalcParamErrorFlags(context, c.value), c.flags);
        // The text is written with an English decimal point, for instance "10.001". The German
        // locale is set only after this loop, so it does not affect how these texts are read.
        if (c.asText) {
            EXPECT_EQ(c.element->CalcParamErrorFlags(
                          context, Variant(vb::CStr(c.value, vb::Locale::english()))),
                      c.flags);
        }
    }
    // The copy's source keeps its own range.
    EXPECT_EQ(byte->CalcParamErrorFlags(context, Variant(uint8_t{25})), dtm::sfRangeError);
    // 20 misses the range 2 to 10 and goes on to the bound "x", while 5 was held by the first
    // range and never got that far.
    EXPECT_THROW(malformed->CalcParamErrorFlags(context, Variant(uint8_t{20})), vb::Error);
    // A number reads the same whatever the locale; a text reads with the locale.
    context.setLocale(vb::Locale::german());
    // 1.25 lies in the hole between -1 and 1.5. The text "1,75" is read as 1.75 under the German
    // locale and falls into the open range.
    EXPECT_EQ(several->CalcParamErrorFlags(context, Variant(1.25)), dtm::sfRangeError);
    EXPECT_EQ(several->CalcParamErrorFlags(context, Variant("1,75")), 0);
}

// The stored flags mix the outcome of the input check with other states. A new check has to clear
// old input errors and set the present one, while sfNeedsAck and sfChanged stay as they were.
TEST_F(TypedValues, theInputCheckOfALoadedValueReplacesOnlyTheInputErrorBits) {
    auto e = make(ElementValueType::evtUInt8);
    e->SetRange(0, Variant(uint8_t{2}), Variant(uint8_t{10}));
    struct Case {
        int32_t before;
        Variant value;
        int32_t after;
    };
    // In the third row an old sfInvalidChar gives way to sfRangeError, because 11 is above 10, and
    // sfChanged survives. The last row's Empty counts as 0 and lies below 2.
    const std::array cases{
        Case{0, Variant(uint8_t{5}), 0},
        Case{dtm::sfRangeError | dtm::sfNeedsAck, Variant(uint8_t{5}), dtm::sfNeedsAck},
        Case{dtm::sfInvalidChar | dtm::sfChanged, Variant(uint8_t{11}),
             dtm::sfRangeError | dtm::sfChanged},
        Case{dtm::sfNeedsAck, Variant::null(), dtm::sfInvalidValue | dtm::sfNeedsAck},
        Case{dtm::sfTooLong, Variant(), dtm::sfRangeError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // One element serves all rows, so both its flags and its value are set again before
        // markInputCheck judges the stored value.
        e->put_StatusFlags(c.before);
        e->put_TransientValue(c.value);
        kpm::markInputCheck(context, *e);
        EXPECT_EQ(e->get_StatusFlags(), c.after);
    }
}

// For these two types the check has nothing to compare, so even a text given to an element without
// value type gets no flag.
TEST_F(TypedValues, byteArraysAndElementsWithoutValueHaveNoInputError) {
    EXPECT_EQ(make(ElementValueType::evtByteArray)
                  ->CalcParamErrorFlags(context, Variant(std::vector<uint8_t>{1})),
              0);
    EXPECT_EQ(make(ElementValueType::evtNone)->CalcParamErrorFlags(context, Variant("x")), 0);
}

} // namespace
