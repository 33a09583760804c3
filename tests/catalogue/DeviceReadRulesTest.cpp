// What follows a value read from the device: tolerated command errors, the observation copies
// and the units that arrive with the values.
#include "CatalogueRulesFixture.h"

#include "catalogue/ChangeDispatch.h"
#include "catalogue/DeviceReadRules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace catalogueruletest {
namespace {

using ::testing::ElementsAre;

class DeviceReadRules : public CatalogueWithRules {};

TEST_F(DeviceReadRules, aCommandErrorIsClearedOnlyForTheCodesToleratedForTheElement) {
    // The element's list gives the tube diameter texts for 112 to 116 and the range end value
    // texts for 112 and 113.
    const std::string diameter114 = at("CMD130/tube_diameter")->GetStrCommandErrorFromIndex(114);
    // The texts come from the elements' own lists, so the cases hold whatever their wording, apart
    // from the one that spells text 114 in other case.
    const std::string urv113 = at("UC015/flow_urv")->GetStrCommandErrorFromIndex(113);
    ASSERT_FALSE(diameter114.empty());
    ASSERT_FALSE(urv113.empty());

    struct Case {
        const char* name;
        const char* key;
        dtm::ElementStatusFlag commandError;
        std::string cmdErr;
        bool cleared;
    };
    // Text 114 clears the error on the tube diameter but not on the range end value, whose
    // tolerated codes stop at 113. The last case has no error bit to clear and requires that the
    // other flags stay as they are.
    const Case cases[] = {
        {"a tolerated text", "CMD130/tube_diameter", dtm::cecOther, diameter114, true},
        {"a tolerated text in other case", "CMD130/tube_diameter", dtm::cecOther,
         "warning 114: ACCEPTED, the device adapted dependent settings", true},
        {"a text of no tolerated code", "CMD130/tube_diameter", dtm::cecOther,
         "Device is write-protected", false},
        {"a code tolerated for another element", "UC015/flow_urv", dtm::cecOther, diameter114,
         false},
        {"the range end value's own tolerated text", "UC015/flow_urv", dtm::cecOther, urv113, true},
        {"no command error", "CMD130/tube_diameter", 0, diameter114, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Element target = at(c.key);
        // Two bits besides the command error are set, so comparing the whole flag word also shows
        // that clearing the error leaves them alone.
        const dtm::ElementStatusFlag others = dtm::sfNeedsAck | 0x20000;
        target->StatusFlags(others | c.commandError);
        target->CmdErr = c.cmdErr;
        change(ChangeMode::device, c.key);
        EXPECT_EQ(target->StatusFlags(), c.cleared ? others : (others | c.commandError));
    }
}

TEST_F(DeviceReadRules, aFailureWithoutTextIsNeverTakenForATolerantAnswer) {
    // A response code that neither list names leaves an empty text; so does a tolerated code
    // without text in the element's list.
    Element diameter = at("CMD130/tube_diameter");
    // With this list, codes 113 to 116 are tolerated but have no text. Their empty text equals the
    // empty CmdErr below, so a plain comparison would match and clear the error.
    diameter->CmdErrList = "112:Accepted";
    diameter->StatusFlags(dtm::cecOther);
    diameter->CmdErr = "";
    change(ChangeMode::device, "CMD130/tube_diameter");
    EXPECT_EQ(diameter->StatusFlags(), dtm::cecOther);
}

TEST_F(DeviceReadRules, theOutputFunctionsToleratedCodeIsClearedOnRequest) {
    Element function = at("AO3_function");
    function->CmdErrList = "2:Selection adapted by the device";
    function->StatusFlags(dtm::cecInvalidParameter | 0x10000);
    function->CmdErr = "Selection adapted by the device";
    // Called directly, without a change of the element, so the clearing seen here comes from this
    // call alone. The text matches code 2 of the list set above; the 0x10000 bit has to survive.
    dtm::ClearToleratedCommandErrors(context, "AO3_function");
    EXPECT_EQ(function->StatusFlags(), 0x10000);
    EXPECT_EQ(changes.size(), 0u) << "nothing is announced";
}

TEST_F(DeviceReadRules, theReadFlowUnitRelabelsTheObservedValuesWithoutConvertingThem) {
    set("UC001_observe/flow_value", 10.0f);
    set("UC015_observe/flow_urv", 338.4f);
    // Only the unit element is read. The observed values get the new unit number through the
    // rules, with no value of their own arriving.
    deviceRead("UC001_observe/flow_vars_units", uint8_t{24});

    for (const char* key :
         {"UC001_observe/flow_value", "UC015_observe/flow_urv", "UC015_observe/flow_lrv"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(at(key)->nUnit, 24);
        EXPECT_GE(timesChanged(key), 1);
    }
    // The number stays while its label changes: converting 338.4 m3/h to L/s would have given 94.
    EXPECT_FLOAT_EQ(at("UC015_observe/flow_urv")->TransientValue.asSingle(), 338.4f);
}

TEST_F(DeviceReadRules, aReadFlowValueReachesBothDisplayCopiesInTheirOwnUnits) {
    Element source = at("UC001_observe/flow_value");
    source->nUnit = 19; // m3/h
    source->StatusFlags(dtm::cecBusy | 0x10000);
    source->CmdErr = "Device busy";
    // The copies get their units before the read, because the incoming value is converted to the
    // unit each copy already has: 10 m3/h is 10 / 3.6 = 2.7777778 L/s and 10 * 1000 / 60 =
    // 166.66667 L/min.
    at("observe_flow_value")->nUnit = 24;        // L/s
    at("characteristic_flow_value")->nUnit = 17; // L/min
    at("observe_flow_value")->Validity(false);

    deviceRead("UC001_observe/flow_value", 10.0f);

    Element copy = at("observe_flow_value");
    EXPECT_EQ(copy->nUnit, 24);
    EXPECT_NEAR(copy->TransientValue.asSingle(), 2.7777778f, 1e-5f);
    EXPECT_EQ(copy->DeviceValue, copy->TransientValue);
    // Status and error text travel with the value, so a busy device shows on the copy as well;
    // validity is the exception, hence the false set beforehand.
    EXPECT_EQ(copy->StatusFlags(), dtm::cecBusy | 0x10000);
    EXPECT_FALSE(copy->Validity()) << "the copy keeps its own validity";
    EXPECT_EQ(copy->CmdErr, "Device busy");
    EXPECT_NEAR(at("characteristic_flow_value")->TransientValue.asSingle(), 166.66667f, 1e-3f);
    // Exactly one announcement for each copy, at level 2: one deeper than the read that caused it.
    EXPECT_THAT(levelsOf("observe_flow_value"), ElementsAre(2));
    EXPECT_THAT(levelsOf("characteristic_flow_value"), ElementsAre(2));
}

TEST_F(DeviceReadRules, aReadTotalizerUnitAndValueReachTheDisplayCopies) {
    at("observe_tots_sum_value")->nUnit = 41; // L
    // The unit is read before the value, since the conversion to the copy starts from the unit the
    // source has at that moment: 2.5 in unit 43 becomes 2500 in the copy's litres.
    deviceRead("CMD033/total_units", uint8_t{43});
    EXPECT_EQ(at("CMD033/tots_sum_value")->nUnit, 43);
    deviceRead("CMD033/tots_sum_value", 2.5f);
    EXPECT_FLOAT_EQ(at("observe_tots_sum_value")->TransientValue.asSingle(), 2500.0f);
    EXPECT_EQ(at("observe_tots_sum_value")->nUnit, 41);
}

TEST_F(DeviceReadRules, aReadObservedUserUnitRedefinesOnlyTheObservedUserUnits) {
    deviceRead("CMD148_observe/user_vol_text", "BARRL");
    EXPECT_EQ(units().GetUnitText(243), "BARRL");
    // The text of this unit is composed of the volume text, a slash and the time text, so a new
    // volume text changes it too, while its time part stays.
    EXPECT_EQ(units().GetUnitText(241), "BARRL/HR_");
    EXPECT_EQ(units().GetUnitText(242), "LITER");
    EXPECT_EQ(units().GetUnitText(248), "LITER/HR_");
}

TEST_F(DeviceReadRules, aReadPulseTypeRebuildsItsUnitListAndKeepsTheUnit) {
    set("CMD142/pulse_unit_P", uint8_t{3});
    deviceRead("CMD142/pulse_type_P", uint8_t{1});
    // rfind with position 0 can match only at the start, so a result of 0 means that the list
    // begins with this text.
    EXPECT_EQ(at("CMD142/pulse_unit_P")->ValueList.rfind("0:Pulses/US gal|1:Pulses/L|", 0), 0u);
    // The selected index 3 outlives the rebuilding of the list.
    EXPECT_EQ(at("CMD142/pulse_unit_P")->TransientValue, vb::Variant(uint8_t{3}));
    EXPECT_EQ(at("CMD142_P2/pulse_unit_P2")->ValueList.rfind("12:Pulses/s (Hz)|", 0), 0u);
}

TEST_F(DeviceReadRules, onlyTheOutermostDeviceReadRunsTheRules) {
    // The 7 is a marker: a copy of the source's 10 would overwrite it, whatever the unit.
    at("observe_flow_value")->TransientValue = 7.0f;
    // A user edit of a source element copies nothing.
    userEdit("UC001_observe/flow_value", 10.0f);
    EXPECT_EQ(at("observe_flow_value")->TransientValue, vb::Variant(7.0f));
    // Nor does a device read that arrives one level deeper.
    {
        // The scope marks the change as a device response, so the level of 2 passed below is what
        // keeps the rules from copying.
        kpm::ScopedDeviceResponse response(dataSet);
        dtm::OnElementChanged(*at("UC001_observe/flow_value"), context, 2);
    }
    EXPECT_EQ(at("observe_flow_value")->TransientValue, vb::Variant(7.0f));
}

} // namespace
} // namespace catalogueruletest
