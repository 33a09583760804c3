// The sensor limits that follow the nominal size, and the predicates on the output functions.
#include "CatalogueRulesFixture.h"

#include "catalogue/TubeSizing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace catalogueruletest {
namespace {

// Covers the path from a size index to a diameter, from there to the two sensor limits and on to
// the range end value, and then the predicates that read the output functions. The sizing tests
// call SizeSensorFromDiameter and check values and announcements; the predicates are only asked
// for their answer.
class TubeSizing : public CatalogueWithRules {};

// An index outside the list, such as 57 or -1, gives a diameter of 0 and no error.
TEST_F(TubeSizing, theNominalDiametersFollowTheSizeList) {
    struct Case {
        int16_t index;
        float metres;
    };
    const Case cases[] = {{0, 0.0025f}, {4, 0.015f}, {15, 0.2f}, {42, 1.6f},
                          {56, 3.0f},   {57, 0.0f},  {-1, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_FLOAT_EQ(dtm::NominalDiameterMetres(c.index), c.metres);
    }
}

// The limit is the pipe's cross section times the velocity. For 200 mm that is 0.0314159 m2 times
// 12 m/s times 3600, or 1357.168 m3/h; 0.3 m/s gives a fortieth of it, 33.9292.
TEST_F(TubeSizing, theSensorLimitsAreTheFlowsAt12And0Point3MetresPerSecond) {
    struct Case {
        int16_t index;
        uint8_t unit;
        double upper, minimumSpan;
    };
    const Case cases[] = {
        {15, 19, 1357.168, 33.9292}, // 200 mm in m3/h
        {12, 19, 339.292, 8.4823},   // 100 mm in m3/h
        {56, 28, 84.823, 2.12058},   // 3000 mm in m3/s
        {60, 19, 0.0, 0.0},          // no such size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The limits come out in the unit each element has at the time of the call, so the units
        // must be set first. 3000 mm in m3/s gives 84.823.
        at("UC014/sensor_upper_limit")->nUnit = c.unit;
        at("UC014/sensor_min_span")->nUnit = c.unit;
        // The call also brings the range end value within the new limits, so unit and value are
        // put back for every case and nothing carries over from the one before.
        at("UC015/flow_urv")->nUnit = 19;
        set("UC015/flow_urv", 0.0f);
        changes.clear();

        dtm::SizeSensorFromDiameter(c.index, context);

        const vb::Variant& upper = at("UC014/sensor_upper_limit")->TransientValue;
        const vb::Variant& span = at("UC014/sensor_min_span")->TransientValue;
        // Checked before asSingle() is used below: the limits are stored as Single.
        ASSERT_EQ(upper.type(), vb::VarType::Single);
        // The tolerance is relative, about 0.0136 for 1357.168. For the unknown size 60 it shrinks
        // to 0, so the limit must then be exactly 0.
        EXPECT_NEAR(upper.asSingle(), c.upper, c.upper * 1e-5);
        EXPECT_NEAR(span.asSingle(), c.minimumSpan, c.minimumSpan * 1e-5);
        // Both limits are announced once in every case, also when they become 0.
        EXPECT_EQ(timesChanged("UC014/sensor_upper_limit"), 1);
        EXPECT_EQ(timesChanged("UC014/sensor_min_span"), 1);
    }
}

// Size index 15 gives limits of 33.9292 and 1357.168 m3/h, so 2000 comes down, 10 goes up and 500
// stays.
TEST_F(TubeSizing, theRangeEndValueIsBroughtWithinTheNewLimitsAndAnnouncedOnlyThen) {
    struct Case {
        float urv; // m3/h
        float expected;
        bool moved;
    };
    const Case cases[] = {
        {2000.0f, 1357.168f, true}, {500.0f, 500.0f, false}, {10.0f, 33.9292f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urv);
        set("UC015/flow_urv", c.urv);
        // A value unlike any limit or input, which shows that only TransientValue is moved and
        // DeviceValue is left alone.
        at("UC015/flow_urv")->DeviceValue = 338.4f;
        const size_t before = context.messageBoxes().size();
        changes.clear();

        dtm::SizeSensorFromDiameter(15, context);

        EXPECT_NEAR(at("UC015/flow_urv")->TransientValue.asSingle(), c.expected, 1e-3);
        EXPECT_EQ(at("UC015/flow_urv")->DeviceValue, vb::Variant(338.4f));
        // ClampToRange itself does not announce the element it moves, so the announcement expected
        // here has to come from the sizing.
        EXPECT_EQ(timesChanged("UC015/flow_urv"), c.moved ? 1 : 0);
        EXPECT_EQ(context.messageBoxes().size(), before + (c.moved ? 1 : 0));
    }
    // The first box belongs to the first case, 2000 against the upper limit.
    EXPECT_EQ(context.messageBoxes().front().prompt,
              "<Upper range value> -   The value is above the permitted range and has been set "
              "to 1357.168 [m3/h]\r\nThe nearest permitted value has been taken.");
}

// Every row states the answers of all the predicates, so an assignment that wrongly switches on a
// second one is noticed too.
TEST_F(TubeSizing, theOutputPredicatesReadTheFunctionsAndTheTerminalType) {
    struct Case {
        const char* name;
        // Decides whether AO3 can be active: with AO3_function on 5 it counts for terminal type 2
        // but not for type 3.
        uint8_t terminal;
        // A function on A1 counts only while that element is valid: 2 on a valid A1 assigns trip
        // point 2, the same 2 on an invalid one does not.
        bool a1Valid;
        // The meaning of a number depends on the terminal: 20 is auto range on A1 or D1, but
        // external range on C2.
        uint8_t a1, a2, d1, d2, c1, c2, ao2, ao3;
        bool ao2Active, ao3Active, trip1, trip2, autoRange, externalRange;
    };
    const Case cases[] = {
        {"all off", 3, true, 191, 191, 191, 191, 191, 191, 0, 0, false, false, false, false, false,
         false},
        {"AO3 on, terminal is a status output", 3, true, 191, 191, 191, 191, 191, 191, 5, 5, true,
         false, false, false, false, false},
        {"AO3 on, terminal carries P2", 2, false, 191, 191, 191, 191, 191, 191, 0, 5, false, true,
         false, false, false, false},
        {"trip point 2 on D2", 3, true, 191, 191, 191, 2, 191, 191, 0, 0, false, false, false, true,
         false, false},
        {"trip point 2 on an A1 that is no status output", 2, false, 2, 191, 191, 191, 191, 191, 0,
         0, false, false, false, false, false, false},
        {"trip point 2 on a valid A1", 3, true, 2, 191, 191, 191, 191, 191, 0, 0, false, false,
         false, true, false, false},
        {"auto range on D1", 3, true, 1, 191, 20, 191, 191, 191, 0, 0, false, false, true, false,
         true, false},
        {"auto range on an invalid A1", 2, false, 20, 191, 191, 191, 191, 191, 0, 0, false, false,
         false, false, false, false},
        {"external range on C2", 3, true, 191, 191, 191, 191, 191, 20, 0, 0, false, false, false,
         false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("CMD132/type_of_terminal_A1", c.terminal);
        // Validity is an input of its own here and is set directly from the row.
        at("function_A1")->Validity(c.a1Valid);
        set("function_A1", c.a1);
        set("function_A2", c.a2);
        set("function_D1", c.d1);
        set("function_D2", c.d2);
        set("function_C1", c.c1);
        set("function_C2", c.c2);
        set("AO2_function", c.ao2);
        set("AO3_function", c.ao3);
        EXPECT_EQ(dtm::IsOutputActive(dataSet, "AO2_function"), c.ao2Active);
        EXPECT_EQ(dtm::IsOutputActive(dataSet, "AO3_function"), c.ao3Active);
        // The key tells which trip point is asked for: this one looks for an output on 1, the
        // low_2 key below for an output on 2.
        EXPECT_EQ(dtm::IsTripPointAssigned(dataSet, "CMD156/trip_point_high_1"), c.trip1);
        EXPECT_EQ(dtm::IsTripPointAssigned(dataSet, "CMD156/trip_point_low_2"), c.trip2);
        EXPECT_EQ(dtm::IsAutoRangeOnOutput(context), c.autoRange);
        EXPECT_EQ(dtm::IsExternalRangeOnInput(context), c.externalRange);
    }
}

} // namespace
} // namespace catalogueruletest
