// Range clamping with its hint, and the two selection corrections.
#include "CatalogueRulesFixture.h"

#include "catalogue/RangeRules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace catalogueruletest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The expected hint is put together as the element's prompt in angle brackets, kLess or kMore, the
// limit with its unit in square brackets, then kNearest.
const std::string kLess = "The value is below the permitted range and has been set to ";
const std::string kMore = "The value is above the permitted range and has been set to ";
const std::string kNearest = "\r\nThe nearest permitted value has been taken.";

// Each test puts values into the elements, calls one rule and then looks at three results: the
// element's value, the announcements collected in changes, and the message boxes held by the
// context.
class RangeRules : public CatalogueWithRules {};

// Both limits belong to the range: 10 and 20 pass unchanged between 10 and 20, without a message.
TEST_F(RangeRules, aValueOutsideItsRangeIsSetToTheNearestLimitWithAHint) {
    struct Case {
        const char* name;
        vb::Variant value;
        // Limits may be given as numbers, as here, or as element keys, as in the next test.
        vb::Variant minimum, maximum;
        // An empty text makes the hint name the element's own unit, so unit 19 shows as m3/h; a
        // text given here is shown in its place.
        std::string unitText;
        uint8_t unit;
        bool changed;
        // A moved value is expected as a Single although the limits are Doubles: 2.0 against a
        // minimum of 2.5 becomes 2.5f. A value in range stays as it was entered.
        vb::Variant expected;
        std::string message;
    };
    const Case cases[] = {
        {"at the lower limit", 10.0f, 10.0, 20.0, "", 19, false, 10.0f, ""},
        {"at the upper limit", 20.0, 10.0, 20.0, "", 19, false, 20.0, ""},
        {"between the limits", int16_t{15}, 10.0, 20.0, "", 19, false, int16_t{15}, ""},
        {"below", 2.0, 2.5, 20.0, "", 19, true, 2.5f,
         "<Upper range value> -   " + kLess + "2.5 [m3/h]" + kNearest},
        {"above, with the unit given", 2000.0f, 1.0, 1357.168, "Pulses/h", 19, true, 1357.168f,
         "<Upper range value> -   " + kMore + "1357.168 [Pulses/h]" + kNearest},
        {"without a unit", 30.0f, 10.0, 20.0, "", 0, true, 20.0f,
         "<Upper range value> -   " + kMore + "20 []" + kNearest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Element e = at("UC015/flow_urv");
        e->TransientValue = c.value;
        e->nUnit = c.unit;
        // The message boxes pile up over the cases, so each case compares with the count before
        // its own call.
        const size_t before = context.messageBoxes().size();
        changes.clear();

        EXPECT_EQ(dtm::ClampToRange(context, "UC015/flow_urv", c.minimum, c.maximum, c.unitText),
                  c.changed);

        EXPECT_EQ(e->TransientValue, c.expected);
        EXPECT_THAT(changes, IsEmpty()) << "the clamped element is not announced";
        if (c.changed) {
            // An assertion that ends the test, because back() below must be the box of this very
            // call.
            ASSERT_EQ(context.messageBoxes().size(), before + 1);
            EXPECT_EQ(context.messageBoxes().back().prompt, c.message);
            EXPECT_EQ(context.messageBoxes().back().buttons, kpm::mbInformation);
        } else {
            EXPECT_EQ(context.messageBoxes().size(), before);
        }
    }
}

// 400 lies above the 339.29 held by the upper limit element and becomes 339.29; 1 lies below the
// 8.482 of the minimum span and becomes 8.482.
TEST_F(RangeRules, limitsNamedByKeyAreTheCurrentValuesOfThoseElements) {
    set("UC014/sensor_min_span", 8.482f);
    set("UC014/sensor_upper_limit", 339.29f);
    set("UC015/flow_urv", 400.0f);
    EXPECT_TRUE(dtm::ClampToRange(context, "UC015/flow_urv", "UC014/sensor_min_span",
                                  "UC014/sensor_upper_limit", ""));
    EXPECT_EQ(at("UC015/flow_urv")->TransientValue, vb::Variant(339.29f));
    set("UC015/flow_urv", 1.0);
    EXPECT_TRUE(dtm::ClampToRange(context, "UC015/flow_urv", "UC014/sensor_min_span",
                                  "UC014/sensor_upper_limit", ""));
    EXPECT_EQ(at("UC015/flow_urv")->TransientValue, vb::Variant(8.482f));
}

// On these outputs 1 selects trip point 1, 2 selects trip point 2 and 191 is off. When some output
// is on 2 and none on 1, a single output is moved to 1. With A1 and D1 both on 2, A1 becomes 1 and
// D1 may then keep its 2.
TEST_F(RangeRules, tripPointTwoWithoutTripPointOneBecomesTripPointOne) {
    struct Case {
        const char* name;
        uint8_t a1, a2, d1, d2;
        const char* corrected; // nullptr: nothing corrected
        const char* keptOnTwo; // another output on 2 that stays
    };
    const Case cases[] = {
        {"A1 and D1 on 2", 2, 191, 2, 191, "function_A1", "function_D1"},
        {"only D2 on 2", 191, 191, 191, 2, "function_D2", nullptr},
        {"A2 on 1 and D2 on 2", 191, 1, 191, 2, nullptr, "function_D2"},
        {"nobody on 2", 191, 20, 191, 5, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("function_A1", c.a1);
        set("function_A2", c.a2);
        set("function_D1", c.d1);
        set("function_D2", c.d2);
        const size_t before = context.messageBoxes().size();
        changes.clear();

        dtm::CorrectTripPointOrder(context);

        // Outputs that were not chosen for the correction, or needed none, must still be on 2.
        if (c.keptOnTwo != nullptr) {
            EXPECT_EQ(at(c.keptOnTwo)->TransientValue, vb::Variant(uint8_t{2}));
        }
        if (c.corrected == nullptr) {
            EXPECT_THAT(changes, IsEmpty());
            EXPECT_EQ(context.messageBoxes().size(), before);
            continue;
        }
        EXPECT_EQ(at(c.corrected)->TransientValue, vb::Variant(uint8_t{1}));
        // The corrected output has to be the first change heard; the check leaves room for further
        // changes that follow from it.
        EXPECT_EQ(changes.front().key, c.corrected);
        EXPECT_EQ(timesAtLevel(c.corrected, 1), 1);
        ASSERT_EQ(context.messageBoxes().size(), before + 1);
        EXPECT_EQ(context.messageBoxes().back().prompt,
                  "Trip point 2 can only be used together with trip point 1. Trip point 1 has "
                  "been selected instead for: " +
                      at(c.corrected)->Prompt);
    }
}

// Off is 191 for function_A1 but 0 for AO3_function, so one shared off value would not do. An
// output that is already off must stay silent.
TEST_F(RangeRules, theTerminalFunctionsAreSwitchedOffAndAnnouncedOnlyWhenTheyWereOn) {
    set("function_A1", uint8_t{20});
    set("AO3_function", uint8_t{0});
    dtm::ResetTerminalFunctions(context);
    EXPECT_EQ(at("function_A1")->TransientValue, vb::Variant(uint8_t{191}));
    EXPECT_EQ(timesAtLevel("function_A1", 1), 1);
    EXPECT_EQ(timesChanged("AO3_function"), 0);

    set("AO3_function", uint8_t{5});
    // Without this the announcement of function_A1 from the first call would still be counted, and
    // the check below that the second call leaves it alone would fail.
    changes.clear();
    dtm::ResetTerminalFunctions(context);
    EXPECT_EQ(at("AO3_function")->TransientValue, vb::Variant(uint8_t{0}));
    // The list must match exactly: one announcement, at level 1, and none at another level.
    EXPECT_THAT(levelsOf("AO3_function"), ElementsAre(1));
    EXPECT_EQ(timesAtLevel("function_A1", 1), 0);
    // Covers both calls, as the boxes are not cleared in between: switching off shows no message,
    // unlike the trip point correction.
    EXPECT_THAT(context.messageBoxes(), IsEmpty());
}

} // namespace
} // namespace catalogueruletest
