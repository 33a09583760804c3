// The pulse outputs: the value follows its unit and its type, value and width stay within what
// the output delivers at full-scale flow, and a division by zero changes nothing.
#include "CatalogueRulesFixture.h"

#include "catalogue/PulseOutputs.h"
#include "catalogue/UnitRules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace catalogueruletest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks the pulse outputs in two ways: through edits that run the whole chain of rules, and
// through direct calls of the limit and check functions. The helpers of PulseRules prepare what
// the rules work from, namely the full-scale flow and a pulse value with its unit index, while the
// tests set type, control and width themselves. The limits follow from these inputs, so they have
// to be in place before a rule is called. Errors that a rule raises are turned into numbers by
// errorOf.
constexpr uint8_t kCubicMetresPerSecond = 28;

// The VB error number that call raises; 0 when it raises none.
int errorOf(const std::function<void()>& call) {
    // Only vb::Error is caught. An exception of another type passes through and fails the test.
    try {
        call();
    } catch (const vb::Error& error) {
        return error.number();
    }
    return 0;
}

class PulseRules : public CatalogueWithRules {
protected:
    // The full-scale flow in m3/s.
    void setFullScaleFlow(float cubicMetresPerSecond) {
        // The unit is put in place directly and not by an edit, so no conversion touches the
        // number that follows.
        at("UC015/flow_urv")->nUnit = kCubicMetresPerSecond;
        set("UC015/flow_urv", cubicMetresPerSecond);
    }
    // The pulse value of an output, with the index of its unit in both places.
    void setPulseValue(const char* valueKey, const char* unitKey, float value, uint8_t index) {
        set(valueKey, value);
        // The index is kept twice, as the unit of the value and as the content of the unit
        // element. The rules are tested from a state in which both agree.
        at(valueKey)->nUnit = index;
        set(unitKey, index);
    }
    // Converts whatever number type the variant holds, so that results can be compared with a
    // float's tolerance.
    float single(const std::string& key) {
        return vb::CSng(at(key)->TransientValue, vb::Locale::english());
    }
};

TEST_F(PulseRules, pulseUnitIndexesMapToTheirHartCodesAndOtherBytesStay) {
    // The mapping cannot be turned round: index 0 and byte 40 both give 40. Bytes that are no
    // index, such as 17 and 255, come back unchanged.
    const std::pair<uint8_t, uint8_t> cases[] = {{0, 40},   {1, 41},  {3, 43},  {9, 124},
                                                 {11, 242}, {12, 51}, {13, 50}, {15, 53},
                                                 {16, 244}, {17, 17}, {40, 40}, {255, 255}};
    for (const auto& [index, code] : cases) {
        // Without the cast a uint8_t would be printed as a character.
        SCOPED_TRACE(int(index));
        EXPECT_EQ(dtm::PulseUnitToHartUnit(index), code);
    }
}

TEST_F(PulseRules, aUserEditOfThePulseUnitConvertsTheValueAndADeviceReadOnlyRelabelsIt) {
    struct Case {
        ChangeMode mode;
        float expected;
    };
    // 10 pulses per litre are 10000 per cubic metre, which is what a user's edit has to give.
    // After a device read the number already belongs to the new unit, so it stays 10.
    for (const Case& c : {Case{ChangeMode::user, 10000.0f}, Case{ChangeMode::device, 10.0f}}) {
        SCOPED_TRACE(modeName(c.mode));
        set("CMD142/pulse_type_P", uint8_t{1});
        setPulseValue("CMD159/pulse_value_P", "CMD142/pulse_unit_P", 10.0f, 1); // per litre
        changes.clear();

        change(c.mode, "CMD142/pulse_unit_P", uint8_t{3}); // per cubic metre

        EXPECT_EQ(at("CMD159/pulse_value_P")->TransientValue, vb::Variant(c.expected));
        EXPECT_EQ(at("CMD159/pulse_value_P")->nUnit, 3);
        EXPECT_THAT(levelsOf("CMD159/pulse_value_P"), ElementsAre(2));
    }
}

TEST_F(PulseRules, aTypeChangeKeepsThePulseRateAtFullScaleAndIsNeverAppliedTwice) {
    setFullScaleFlow(0.1f);
    set("CMD142/pulse_type_P", uint8_t{0});
    setPulseValue("CMD159/pulse_value_P", "CMD142/pulse_unit_P", 100.0f, 12); // 100 Hz
    struct Step {
        const char* name;
        uint8_t type;
        float value;
        uint8_t index;
        const char* listStart;
    };
    // At 0.1 m3/s, 100 pulses per second are 100 / 0.1 = 1000 pulses per cubic metre, and 1000 *
    // 0.1 leads back to 100 Hz. Each step starts from the result of the one before. If the
    // repeated type were applied again, 1000 would become 10000.
    const Step steps[] = {
        {"to pulses per volume", 1, 1000.0f, 3, "0:"},
        {"the same type once more", 1, 1000.0f, 3, "0:"},
        {"back to a frequency", 0, 100.0f, 12, "12:"},
        {"the frequency once more", 0, 100.0f, 12, "12:"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The counts below are meant for one step only.
        changes.clear();
        userEdit("CMD142/pulse_type_P", s.type);
        EXPECT_FLOAT_EQ(single("CMD159/pulse_value_P"), s.value);
        EXPECT_EQ(at("CMD159/pulse_value_P")->nUnit, s.index);
        EXPECT_DOUBLE_EQ(vb::CDbl(at("CMD142/pulse_unit_P")->TransientValue, vb::Locale::english()),
                         s.index);
        EXPECT_THAT(at("CMD142/pulse_unit_P")->ValueList, ::testing::StartsWith(s.listStart));
        EXPECT_GE(timesChanged("CMD159/pulse_value_P"), 1);
        EXPECT_EQ(timesChanged("CMD142/pulse_unit_P"), 1);
    }
    // No value was out of range on the way, so no correction was reported.
    EXPECT_THAT(context.messageBoxes(), IsEmpty());
}

TEST_F(PulseRules, thePulseValueLimitsFollowTheFullScaleFlowTheOutputAndItsWidth) {
    struct Case {
        const char* name;
        bool p2;
        uint8_t type, index, control;
        double width;
        float fullScale; // m3/s
        float lowest, highest;
    };
    // The limits are frequencies at full-scale flow: at least 10 pulses an hour, 10 / 3600 =
    // 0.0027778 Hz, and at most 10000 Hz for P or 50 Hz for P2. Per cubic metre at 0.01 m3/s they
    // are divided by 0.01, giving 0.27778 and 1000000; per litre they are a thousandth of that.
    // Per minute they are multiplied by 60. Control 250 lowers the upper limit to 1 / (2 * 0.05) =
    // 10 Hz.
    const Case cases[] = {
        {"P per cubic metre", false, 1, 3, 0, 0.05, 0.01f, 0.2777778f, 1000000.0f},
        {"P per litre", false, 1, 1, 0, 0.05, 0.01f, 0.0002777778f, 1000.0f},
        {"P2 in Hz", true, 0, 12, 0, 0.05, 0.01f, 0.0027777778f, 50.0f},
        {"P2 per minute", true, 0, 13, 255, 0.05, 0.01f, 0.16666667f, 3000.0f},
        {"P in Hz, the width's control", false, 0, 12, 250, 0.05, 0.01f, 0.0027777778f, 10.0f},
        {"P2 in Hz, the width's control", true, 0, 12, 250, 0.05, 0.01f, 0.0027777778f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* suffix = c.p2 ? "_P2" : "_P";
        const std::string group = c.p2 ? "CMD142_P2/" : "CMD142/";
        const std::string valueKey = std::string("CMD159/pulse_value") + suffix;
        setFullScaleFlow(c.fullScale);
        set(group + "pulse_type" + suffix, c.type);
        set(group + "pulse_ctrl" + suffix, c.control);
        set(group + "pulse_width" + suffix, c.width);
        // Only the value's own unit is set here; the unit element keeps its content, and the
        // limits still follow the index.
        at(valueKey)->nUnit = c.index;

        // -1 is no possible limit, so a result that was not written would show.
        float lowest = -1;
        float highest = -1;
        dtm::GetPulseValueLimits(context, *at(valueKey), lowest, highest);
        EXPECT_FLOAT_EQ(lowest, c.lowest);
        EXPECT_FLOAT_EQ(highest, c.highest);
    }
}

TEST_F(PulseRules, aValueOutsideItsLimitsIsClampedWithTheSelectedUnitsText) {
    set("CMD142_P2/pulse_type_P2", uint8_t{0});
    set("CMD142_P2/pulse_ctrl_P2", uint8_t{0});
    setPulseValue("CMD159/pulse_value_P2", "CMD142_P2/pulse_unit_P2", 80.0f, 12);
    changes.clear();
    // Returns true because 80 Hz exceeds the 50 Hz of P2 and was corrected. The second call below
    // returns false, since a value equal to its limit is allowed.
    EXPECT_TRUE(dtm::CheckPulseValueRange(context, "CMD159/pulse_value_P2"));
    EXPECT_FLOAT_EQ(single("CMD159/pulse_value_P2"), 50.0f);
    ASSERT_EQ(context.messageBoxes().size(), 1u);
    EXPECT_THAT(context.messageBoxes().back().prompt, ::testing::HasSubstr("[Pulses/s (Hz)]"));
    EXPECT_THAT(changes, IsEmpty()) << "the caller announces it";
    EXPECT_FALSE(dtm::CheckPulseValueRange(context, "CMD159/pulse_value_P2"));
}

TEST_F(PulseRules, thePulseWidthLimitsFollowTheControlAndTheFullScaleFrequency) {
    struct Case {
        const char* name;
        uint8_t control, type, index;
        float value;
        float maxIn;
        float lowest, highest;
    };
    // The shortest width is 0.01 s and the longest 1 s. Control 250 allows half the period: 0.005
    // s at 100 Hz is raised to 0.01, and 2.5 s at 0.2 Hz is cut to 1. 20 pulses per cubic metre at
    // 0.1 m3/s are 2 Hz, which gives 0.25 s.
    const Case cases[] = {
        {"control 0", 0, 0, 12, 100, 0, 0.01f, 1.0f},
        {"control 255", 255, 0, 12, 100, 0, 0.01f, 1.0f},
        {"control 250 at 100 Hz: half the period is below the shortest", 250, 0, 12, 100, 0, 0.01f,
         0.01f},
        {"control 250 at 0.2 Hz: half the period is capped", 250, 0, 12, 0.2f, 0, 0.01f, 1.0f},
        {"control 250 at 2 Hz from 20 pulses per m3 at 0.1 m3/s", 250, 1, 3, 20, 0, 0.01f, 0.25f},
        {"control 7 keeps what is passed in", 7, 0, 12, 100, 0.5f, 0.01f, 0.5f},
        {"control 7 with nothing passed in", 7, 0, 12, 100, 0, 0.01f, 0.01f},
    };
    setFullScaleFlow(0.1f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("CMD142/pulse_ctrl_P", c.control);
        set("CMD142/pulse_type_P", c.type);
        setPulseValue("CMD159/pulse_value_P", "CMD142/pulse_unit_P", c.value, c.index);
        float lowest = -1;
        // The upper limit goes in as well as out. For a control such as 7 the passed value
        // decides, and 0 is raised to the shortest width.
        float highest = c.maxIn;
        dtm::GetPulseWidthLimits(context, *at("CMD142/pulse_width_P"), lowest, highest);
        EXPECT_FLOAT_EQ(lowest, c.lowest);
        EXPECT_FLOAT_EQ(highest, c.highest);
    }

    // The range check passes nothing in: a control of its own allows 0.01 s only.
    set("CMD142/pulse_ctrl_P", uint8_t{7});
    set("CMD142/pulse_width_P", 0.5f);
    EXPECT_TRUE(dtm::CheckPulseWidthRange(context, "CMD142/pulse_width_P"));
    EXPECT_FLOAT_EQ(single("CMD142/pulse_width_P"), 0.01f);
    EXPECT_EQ(context.messageBoxes().size(), 1u);
}

TEST_F(PulseRules, aControlWithoutWidthKeepsTheWidthWithinOneHundredthAndOneSecond) {
    struct Case {
        uint8_t control;
        double width, expected;
    };
    // Under control 250 the width is left alone even outside the range. Under the others 2.0 falls
    // to 1.0 and 0.001 rises to 0.01.
    const Case cases[] = {{250, 2.0, 2.0},  {250, 0.001, 0.001}, {0, 2.0, 1.0},
                          {0, 0.001, 0.01}, {255, 0.5, 0.5},     {7, 1.5, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.control) + " " + std::to_string(c.width));
        set("CMD142_P2/pulse_ctrl_P2", c.control);
        set("CMD142_P2/pulse_width_P2", c.width);
        changes.clear();
        dtm::OnPulseCtrlChanged(context, "CMD142_P2/pulse_width_P2", "CMD142_P2/pulse_ctrl_P2");
        EXPECT_EQ(at("CMD142_P2/pulse_width_P2")->TransientValue, vb::Variant(c.expected));
        // The correction is silent: neither a change nor a message box comes from it.
        EXPECT_THAT(changes, IsEmpty());
    }
    EXPECT_THAT(context.messageBoxes(), IsEmpty());

    dtm::ResetPulseWidth(context, "CMD142/pulse_width_P");
    EXPECT_EQ(at("CMD142/pulse_width_P")->TransientValue, vb::Variant(0.01));
}

TEST_F(PulseRules, aDivisionByZeroOrAResultBeyondASingleFailsBeforeAnythingChanges) {
    struct Case {
        const char* name;
        float fullScale; // m3/s
        uint8_t type, control, index;
        double width;
        float value;
        int error;
        std::function<void(kpm::DTMContext&)> call;
    };
    const auto checkValue = [](kpm::DTMContext& ctx) {
        dtm::CheckPulseValueRange(ctx, "CMD159/pulse_value_P");
    };
    const auto checkWidth = [](kpm::DTMContext& ctx) {
        dtm::CheckPulseWidthRange(ctx, "CMD142/pulse_width_P");
    };
    const auto toPerVolume = [](kpm::DTMContext& ctx) {
        dtm::OnPulseTypeChanged(ctx, "CMD142/pulse_type_P", "CMD159/pulse_value_P",
                                "CMD142/pulse_unit_P");
    };
    // 11 is VB's division by zero and 6 its overflow. In the fourth case the type already says per
    // volume while index 12 still names a frequency, the state just after a type edit. In the last
    // one 10000 / 1.0e-37 is 1.0e41, beyond the largest single of about 3.4e38.
    const Case cases[] = {
        {"value limits per volume at a full-scale flow of 0", 0, 1, 0, 3, 0.05, 5, 11, checkValue},
        {"value limits under control 250 with a width of 0", 0.1f, 0, 250, 12, 0, 5, 11,
         checkValue},
        {"width limits under control 250 at a frequency of 0", 0.1f, 0, 250, 12, 0.05, 0, 11,
         checkWidth},
        {"a frequency turned per volume at a full-scale flow of 0", 0, 1, 0, 12, 0.05, 5, 11,
         toPerVolume},
        {"value limits per volume beyond the single range", 1.0e-37f, 1, 0, 3, 0.05, 5, 6,
         checkValue},
    };
    const char* watched[] = {"CMD159/pulse_value_P", "CMD142/pulse_unit_P", "CMD142/pulse_width_P",
                             "CMD142/pulse_type_P"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setFullScaleFlow(c.fullScale);
        set("CMD142/pulse_type_P", c.type);
        set("CMD142/pulse_ctrl_P", c.control);
        set("CMD142/pulse_width_P", c.width);
        setPulseValue("CMD159/pulse_value_P", "CMD142/pulse_unit_P", c.value, c.index);
        std::vector<vb::Variant> before;
        for (const char* key : watched) {
            before.push_back(at(key)->TransientValue);
        }
        // The unit is not part of the value, so it needs a copy of its own.
        const uint8_t unitBefore = at("CMD159/pulse_value_P")->nUnit;

        EXPECT_EQ(errorOf([&] { c.call(context); }), c.error);
        // The rules have to finish calculating before they write. A value or unit already written
        // when the error came up would show here.
        for (size_t i = 0; i < std::size(watched); ++i) {
            EXPECT_EQ(at(watched[i])->TransientValue, before[i]) << watched[i];
        }
        EXPECT_EQ(at("CMD159/pulse_value_P")->nUnit, unitBefore);
    }
    EXPECT_THAT(context.messageBoxes(), IsEmpty());
}

TEST_F(PulseRules, aUserEditOfThePulseTypeAtAFullScaleFlowOfZeroComesBackAsTheError) {
    setFullScaleFlow(0);
    set("CMD142/pulse_type_P", uint8_t{0});
    setPulseValue("CMD159/pulse_value_P", "CMD142/pulse_unit_P", 100.0f, 12);
    // Here the error has to travel from the rule through the whole edit back to the caller, not
    // just out of a direct call.
    EXPECT_EQ(errorOf([&] { userEdit("CMD142/pulse_type_P", uint8_t{1}); }), vb::errDivisionByZero);
    EXPECT_EQ(at("CMD159/pulse_value_P")->TransientValue, vb::Variant(100.0f));
    EXPECT_EQ(at("CMD159/pulse_value_P")->nUnit, 12);
    EXPECT_EQ(at("CMD142/pulse_unit_P")->TransientValue, vb::Variant(uint8_t{12}));
}

TEST_F(PulseRules, aUnitChangeToAUnitWithoutFactorLeavesTheValueAndItsUnit) {
    set("CMD148/user_vol_factor", 0.0f);
    // Has to follow the setting of the factor, because it defines the user unit from it.
    dtm::DefineUserUnits(dataSet, false); // the user volume unit (index 11) has the factor 0
    set("CMD142/pulse_type_P", uint8_t{1});
    setPulseValue("CMD159/pulse_value_P", "CMD142/pulse_unit_P", 10.0f, 1);
    // Converting from pulses per litre to the user unit meets the factor 0, and the error comes
    // before the value or its unit is touched.
    EXPECT_EQ(errorOf([&] { userEdit("CMD142/pulse_unit_P", uint8_t{11}); }),
              vb::errDivisionByZero);
    EXPECT_EQ(at("CMD159/pulse_value_P")->TransientValue, vb::Variant(10.0f));
    EXPECT_EQ(at("CMD159/pulse_value_P")->nUnit, 1);
}

} // namespace
} // namespace catalogueruletest
