/*
 * Checks two helpers of the data model's units: the test for floats that are not finite, and the
 * function that adds fixed units to a unit table. Each test works on its own values or its own new
 * table, without a runtime context.
 */
#include "datamodel/Units.h"

#include "kpm/HARTUnits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace {

TEST(IsBadFloat, isTrueOnlyForFloatsThatAreNoFiniteNumber) {
    const float hartNotANumber = std::bit_cast<float>(uint32_t{0x7FA00000});
    struct Case {
        vb::Variant value;
        bool bad;
    };
    // Only floats and doubles can be bad: the text "NaN" is not, and 1e300 is finite as a double
    // although it exceeds a float's range.
    const Case cases[] = {
        {vb::Variant(), false},
        {vb::Variant::null(), false},
        {vb::Variant("NaN"), false},
        {vb::Variant(int16_t{-1}), false},
        {vb::Variant(int32_t{7}), false},
        {vb::Variant(uint8_t{255}), false},
        {vb::Variant(true), false},
        {vb::Variant(vb::Date{1.5}), false},
        {vb::Variant(1.5f), false},
        {vb::Variant(-3.4028235e38f), false},
        {vb::Variant(1e300), false},
        {vb::Variant(hartNotANumber), true},
        {vb::Variant(std::numeric_limits<double>::quiet_NaN()), true},
        {vb::Variant(std::numeric_limits<float>::infinity()), true},
        {vb::Variant(-std::numeric_limits<double>::infinity()), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vb::describe(c.value));
        EXPECT_EQ(dtm::IsBadFloat(c.value), c.bad);
    }
}

TEST(DefineFixedUnits, addsPulsesPerSecondAndBarrelToANewTable) {
    kpm::HARTUnits units;
    dtm::DefineFixedUnits(units);
    EXPECT_EQ(units.GetUnitText(249), "Pulse/s");
    EXPECT_EQ(units.GetUnitText(46), "bbl");
    EXPECT_EQ(units.GetUnitKey(249), "unit249");
    // 1 cubic metre (code 43) is 6.28981077 barrels.
    EXPECT_NEAR(units.Convert(2.0, 43, 46), 12.57962154, 1e-9);
    EXPECT_DOUBLE_EQ(units.Convert(5.0, 249, 249), 5.0);
}

} // namespace
