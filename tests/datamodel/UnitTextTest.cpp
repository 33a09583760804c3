/*
 * Checks the unit of an element: its text, setting it from a text, and its part in the input
 * check. The unit is a one-byte code that a table in the context's data model links to a text. For
 * the check, a value is converted from its present unit to the initial unit before the ranges
 * judge it, while the limits of the type apply to the unconverted number.
 */
#include "ElementTestContext.h"

#include "datamodel/ElementUnits.h"

#include "base/Error.h"

#include <array>

namespace {

using dtm::ElementValueType;
using elementtests::unitKilometrePerHour;
using elementtests::unitMetrePerSecond;
using elementtests::unitWithoutText;
using vb::Variant;

class UnitText : public elementtests::ElementTest {};

TEST_F(UnitText, theUnitTextIsTheTableTextOrTheCodeAfterAHash) {
    struct Case {
        uint8_t code;
        const char* text;
    };
    // Code 202 is in the table but has no text and 203 is not in it at all, and both are shown as
    // the number after a hash.
    const std::array cases{
        Case{0, ""}, Case{unitMetrePerSecond, "m/s"}, Case{unitWithoutText, "#202"},
        Case{203, "#203"}, // a code the table does not define
    };
    auto e = make(ElementValueType::evtFloat);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        e->nUnit = c.code;
        EXPECT_EQ(e->UnitString(context), c.text);
    }
}

// Only the unit code is looked up and stored. The value stays 36 and is not converted, so a caller
// that wants a conversion has to do it separately. A text that the table does not know gives the
// unknown code, not an exception.
TEST_F(UnitText, settingTheUnitTextChangesOnlyTheCode) {
    auto e = make(ElementValueType::evtFloat, Variant(1.0f));
    e->TransientValue = Variant(36.0f);
    e->UnitString(context, "km/h");
    EXPECT_EQ(e->nUnit, unitKilometrePerHour);
    EXPECT_EQ(e->TransientValue, Variant(36.0f));
    e->UnitString(context, "no such unit");
    EXPECT_EQ(e->nUnit, kpm::HARTUnits::unknownUnitCode);
}

// The plain TEST avoids the fixture, whose context brings a unit table. "#57" needs no table,
// while "m/s" does and therefore throws here.
TEST(UnitTextWithoutTable, aCodeAfterAHashIsTakenWithoutTheUnitTable) {
    kpm::RuntimeContext context; // its data set has no data model
    auto e =
        dtm::NewDataElement(context.dataSet(), "~/U", Variant(), ElementValueType::evtFloat, -1);
    e->UnitString(context, "#57");
    EXPECT_EQ(e->nUnit, 57);
    // 300 does not fit the one-byte code, "abc" is no number and -1 is negative. Each of them
    // throws before the stored code 57 is touched.
    for (const char* bad : {"#300", "#abc", "#-1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(e->UnitString(context, bad), vb::Error);
        EXPECT_EQ(e->nUnit, 57);
    }
    EXPECT_THROW(e->UnitString(context, "m/s"), vb::Error) << "no unit table to ask";
}

TEST_F(UnitText, theRangesJudgeAValueInTheInitialUnitAndTheTypeLimitsTheValueAsShown) {
    auto speed = make(ElementValueType::evtUInt8);
    speed->nInitUnit = unitMetrePerSecond;
    speed->SetRange(0, Variant(uint8_t{0}), Variant(uint8_t{100}));
    struct Case {
        const char* what;
        uint8_t unit;
        double value;
        int32_t flags;
    };
    // 200 km/h is 55.6 m/s and inside 0 to 100. 300 km/h is 83.3 m/s and also inside, but the
    // number 300 does not fit a byte. The last row is compared as 200 without any conversion and
    // is therefore too large.
    const std::array cases{
        Case{"inside after conversion", unitKilometrePerHour, 200, 0},
        Case{"beyond the byte although the range accepts it", unitKilometrePerHour, 300,
             dtm::sfRangeError},
        Case{"outside the range in the initial unit", unitMetrePerSecond, 101, dtm::sfRangeError},
        Case{"never converted", dtm::unitNeverConverted, 200, dtm::sfRangeError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        speed->nUnit = c.unit;
        EXPECT_EQ(speed->CalcParamErrorFlags(context, Variant(c.value)), c.flags);
    }
    speed->nUnit = unitKilometrePerHour;
    speed->SetRange(0, Variant(uint8_t{0}), Variant(uint8_t{10}));
    // 40 km/h is 11.1 m/s and above the new bound of 10, while 36 km/h is exactly 10 m/s and still
    // belongs to the range.
    EXPECT_EQ(speed->CalcParamErrorFlags(context, Variant(40.0)), dtm::sfRangeError);
    EXPECT_EQ(speed->CalcParamErrorFlags(context, Variant(36.0)), 0);

    // A value or ranges without unit are judged as they stand.
    speed->nUnit = 0;
    EXPECT_EQ(speed->CalcParamErrorFlags(context, Variant(11.0)), dtm::sfRangeError);
    EXPECT_EQ(speed->CalcParamErrorFlags(context, Variant(10.0)), 0);
    speed->nInitUnit = 0;
    speed->nUnit = unitKilometrePerHour;
    EXPECT_EQ(speed->CalcParamErrorFlags(context, Variant(10.0)), 0);
    // Converted, 11 km/h would be about 3 m/s and pass. The range error shows that the missing
    // initial unit stops the conversion.
    EXPECT_EQ(speed->CalcParamErrorFlags(context, Variant(11.0)), dtm::sfRangeError);
}

TEST_F(UnitText, aUnitTheTableDoesNotDefineIsNeverConvertedAndCannotFailTheCheck) {
    // A pulse value's unit is an index into the pulse units, which the unit table does not know.
    auto pulseValue = make(ElementValueType::evtFloat);
    pulseValue->nInitUnit = 12;
    pulseValue->nUnit = 1;
    // Without ranges there is nothing to convert for, so codes that mean nothing to the unit table
    // do no harm.
    EXPECT_EQ(pulseValue->CalcParamErrorFlags(context, Variant(1000.0)), 0);

    // With a range, a value in a unit without factor is judged as it stands.
    pulseValue->SetRange(0, Variant(0.0f), Variant(10.0f));
    EXPECT_EQ(pulseValue->CalcParamErrorFlags(context, Variant(5.0)), 0);
    EXPECT_EQ(pulseValue->CalcParamErrorFlags(context, Variant(1000.0)), dtm::sfRangeError);
}

} // namespace
