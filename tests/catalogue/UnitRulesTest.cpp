// Unit changes with and without conversion, the user-defined units and the unit lists that
// follow them.
#include "CatalogueRulesFixture.h"

#include "catalogue/UnitRules.h"
#include "datamodel/ElementFactory.h"
#include "support/VbAssertions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace catalogueruletest {
namespace {

using ::testing::ElementsAre;

// The HART not-a-number pattern as a single float.
float hartNaN() {
    const uint32_t bits = 0x7FA00000;
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

class UnitRules : public CatalogueWithRules {
protected:
    Element probe() {
        // This is the fixture's own element and not a fresh one: values and unit set through it
        // stay until the next call, which resets just the unit.
        Element e = at("UC015/flow_urv");
        e->nUnit = 19; // m3/h
        return e;
    }
};

TEST_F(UnitRules, aUnitChangeConvertsEveryNumericValueIntoASingleFloat) {
    struct Case {
        const char* name;
        vb::Variant device, transient, persistent;
        int32_t newCode;
        vb::Variant expectedDevice, expectedTransient, expectedPersistent;
    };
    const float nan = hartNaN();
    // The start is 19, m3/h. For 17, L/min, 1 becomes 1000 / 60 = 16.666666; for 28 the values are
    // divided by 3600 and for 131 by 60, so 60 becomes 1. The last three rows change the code and
    // keep the numbers.
    const Case cases[] = {
        {"the same code changes nothing, not even the kinds", 1.0, int16_t{2}, "3", 19, 1.0,
         int16_t{2}, "3"},
        {"a double and an integer become single floats", 1.0, int16_t{1000}, 2.0f, 17, 16.666666f,
         16666.666f, 33.333332f},
        {"an empty value stays empty", vb::Variant(), 2.5f, vb::Variant(), 28, vb::Variant(),
         2.5f / 3600.0f, vb::Variant()},
        {"a numeric text is converted, another text stays", "1", "abc", 60.0f, 131, 1.0f / 60.0f,
         "abc", 1.0f},
        {"to the never-converted code only relabels", 1.0, 2.0f, 3.0f, 252, 1.0, 2.0f, 3.0f},
        {"to no unit only relabels", 1.0, 2.0f, 3.0f, 0, 1.0, 2.0f, 3.0f},
        {"to a code the unit table does not know only relabels", 1.0, 2.0f, 3.0f, 1, 1.0, 2.0f,
         3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Element e = probe();
        e->DeviceValue = c.device;
        e->TransientValue = c.transient;
        e->PersistentValue = c.persistent;
        dtm::SetUnitConverted(model, *e, c.newCode);
        EXPECT_EQ(e->nUnit, c.newCode);
        for (auto [actual, expected] : {std::pair{e->DeviceValue, c.expectedDevice},
                                        std::pair{e->TransientValue, c.expectedTransient},
                                        std::pair{e->PersistentValue, c.expectedPersistent}}) {
            // The kind of the expected value picks the check: for a single float the kind is
            // asserted and the number compared with a tolerance, since the converted numbers are
            // rounded; anything else has to be equal.
            if (expected.type() == vb::VarType::Single) {
                ASSERT_EQ(actual.type(), vb::VarType::Single);
                EXPECT_FLOAT_EQ(actual.asSingle(), expected.asSingle());
            } else {
                EXPECT_EQ(actual, expected);
            }
        }
    }

    // From the never-converted code, from no unit or from a code the unit table does not know,
    // and a bad float, the values stay.
    Element e = probe();
    for (uint8_t from : {uint8_t{252}, uint8_t{0}, uint8_t{255}}) {
        SCOPED_TRACE(int(from));
        e->nUnit = from;
        e->TransientValue = 5.0f;
        dtm::SetUnitConverted(model, *e, 17);
        EXPECT_EQ(e->TransientValue, vb::Variant(5.0f));
        EXPECT_EQ(e->nUnit, 17);
    }
    // The unit is 17 after the loop, so 17 to 19 is a pair that converts and it is the bad float
    // that keeps the value as it is. A NaN is not equal to itself as a plain float, so the
    // comparison goes through Variant.
    e->DeviceValue = nan;
    dtm::SetUnitConverted(model, *e, 19);
    EXPECT_EQ(e->DeviceValue, vb::Variant(nan));
}

TEST_F(UnitRules, aConversionFromAUnitWithoutFactorFailsBeforeAnyValueChanges) {
    set("CMD148/user_vol_factor", 0.0f);
    // A volume factor of 0 is accepted, unlike a time factor of 0, which makes this call fail; the
    // error comes later, when a value is converted from 242.
    dtm::DefineUserUnits(dataSet, false); // 242 now has the factor 0
    Element e = probe();
    e->nUnit = 242;
    e->DeviceValue = 1.0f;
    e->TransientValue = 2.0f;
    // The error has to come before the first write. If it came midway, one value could be in the
    // new unit and the other in the old, with a single nUnit to label both.
    EXPECT_VB_ERROR(dtm::SetUnitConverted(model, *e, 43), vb::errDivisionByZero);
    EXPECT_EQ(e->nUnit, 242);
    EXPECT_EQ(e->DeviceValue, vb::Variant(1.0f));
    EXPECT_EQ(e->TransientValue, vb::Variant(2.0f));
}

TEST_F(UnitRules, theDefaultUserUnitsAreLitresPerHour) {
    EXPECT_EQ(units().GetUnitText(240), "LITER/HR_");
    EXPECT_EQ(units().GetUnitText(248), "LITER/HR_");
    EXPECT_EQ(units().GetUnitText(242), "LITER");
    EXPECT_EQ(units().GetUnitText(247), "LITER");
    EXPECT_EQ(units().GetUnitText(244), "HR_");
    EXPECT_EQ(units().GetUnitText(246), "");
    // 1 m3/s is 1000 litres times 3600 seconds an hour, 3.6e6; the third check turns 7200 seconds
    // into 2 hours.
    EXPECT_DOUBLE_EQ(units().Convert(1.0, 28, 240), 3.6e6);
    EXPECT_DOUBLE_EQ(units().Convert(1.0, 43, 247), 1000.0);
    EXPECT_NEAR(units().Convert(7200.0, 51, 244), 2.0, 1e-12);
}

TEST_F(UnitRules, theObservedUserUnitsAreDefinedApartFromTheParameterOnes) {
    set("CMD148_observe/user_vol_text", "GALLN");
    set("CMD148_observe/user_time_factor", 60.0f);
    set("CMD148_observe/user_time_text", "MIN");
    dtm::DefineUserUnits(dataSet, true);
    EXPECT_EQ(units().GetUnitText(243), "GALLN");
    EXPECT_EQ(units().GetUnitText(245), "MIN");
    EXPECT_EQ(units().GetUnitText(241), "GALLN/MIN");
    // The observed volume factor is not set here, so the new text GALLN goes with the default of
    // 1000 per m3: 1000 * 60 = 60000. Text and factor are separate fields that do not follow each
    // other.
    EXPECT_DOUBLE_EQ(units().Convert(1.0, 28, 241), 60000.0);
    EXPECT_EQ(units().GetUnitText(240), "LITER/HR_");
    EXPECT_EQ(units().GetUnitText(247), "LITER");
}

TEST_F(UnitRules, aUserTimeFactorOfZeroIsRefusedAndLeavesEveryUserUnitAsItWas) {
    constexpr std::array<int32_t, 5> userCodes = {240, 242, 244, 247, 248};
    std::map<int32_t, std::string> textsBefore;
    for (int32_t code : userCodes) {
        textsBefore[code] = units().GetUnitText(code);
    }
    struct Case {
        const char* name;
        bool throughTheRules;
    };
    // The volume text is changed before the factor. A definition that wrote the texts before it
    // checked the time factor would leave M3___ in the table, which the comparison with
    // textsBefore shows. Both ways raise the error: the direct call and a user's edit through the
    // rules.
    for (const Case& c : {Case{"defined directly", false}, Case{"as a user edit", true}}) {
        SCOPED_TRACE(c.name);
        set("CMD148/user_vol_text", "M3___");
        try {
            if (c.throughTheRules) {
                userEdit("CMD148/user_time_factor", 0.0f);
            } else {
                set("CMD148/user_time_factor", 0.0f);
                dtm::DefineUserUnits(dataSet, false);
            }
            ADD_FAILURE() << "no error";
        } catch (const vb::Error& error) {
            EXPECT_EQ(error.number(), vb::errDivisionByZero);
        }
        for (int32_t code : userCodes) {
            EXPECT_EQ(units().GetUnitText(code), textsBefore[code]) << code;
        }
        EXPECT_DOUBLE_EQ(units().Convert(1.0, 28, 240), 3.6e6);
    }
}

TEST_F(UnitRules, factorsThatGiveNoUnitFromOutsideAUserEditKeepEveryUserUnitAndRaiseNothing) {
    constexpr std::array<int32_t, 8> userCodes = {240, 241, 242, 243, 244, 245, 247, 248};
    // Each code's text and factor (as the number of the unit in one cubic metre or second).
    const auto definitions = [&] {
        std::map<int32_t, std::pair<std::string, double>> all;
        for (int32_t code : userCodes) {
            all[code] = {units().GetUnitText(code), units().Convert(1.0, 43, code)};
        }
        return all;
    };
    const auto before = definitions();
    struct Case {
        const char* name;
        ChangeMode mode;
        const char* key;
        vb::Variant value;
    };
    const Case cases[] = {
        {"a device's not-a-number time factor", ChangeMode::device, "CMD148/user_time_factor",
         hartNaN()},
        {"a device's time factor of 0 for the observation", ChangeMode::device,
         "CMD148_observe/user_time_factor", 0.0f},
        {"a device's not-a-number volume factor for the observation", ChangeMode::device,
         "CMD148_observe/user_vol_factor", hartNaN()},
        {"a time factor of 0 in a loaded data set", ChangeMode::neither, "CMD148/user_time_factor",
         0.0f},
    };
    // The definitions in before are taken once for all cases, so each pass ends by putting the
    // initial value back; otherwise the next case would start with the bad factor still in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A time factor of 0 raises an error when a user enters it; from a device or a load the
        // old definitions stay and no error comes out.
        EXPECT_NO_THROW(change(c.mode, c.key, c.value));
        EXPECT_EQ(definitions(), before);
        // The language switch defines the user units again from the same values.
        EXPECT_NO_THROW(model.SetLanguage(context, kEnglishUs));
        EXPECT_EQ(definitions(), before);
        set(c.key, at(c.key)->InitialValue);
    }
}

TEST_F(UnitRules, aDeviceUnitTheTableDoesNotKnowRelabelsTheValuesAndPassesThemToTheCopies) {
    deviceRead("CMD033/total_units", uint8_t{255});
    EXPECT_EQ(at("CMD033/positive_tot_value")->nUnit, 255);
    Element copy = at("observe_positive_tot_value");
    const uint8_t own = copy->nUnit;
    EXPECT_NO_THROW(deviceRead("CMD033/positive_tot_value", 5.0f));
    EXPECT_EQ(copy->TransientValue, vb::Variant(5.0f));
    EXPECT_EQ(copy->nUnit, own);
}

TEST_F(UnitRules, aDisplayCopyShowsAValueItsUnitCannotHoldAsTheSourceHoldsIt) {
    // 3E+38 m3 are 3E+41 litres, beyond a single float; the other values convert.
    at("CMD033/negative_tot_value")->nUnit = 43; // m3
    Element copy = at("observe_negative_tot_value");
    copy->nUnit = 41; // litres
    // The fallback is decided value by value: 2 m3 becomes 2000 litres in PersistentValue while
    // the other two take 3E+38 unconverted. A single float ends near 3.4E+38.
    at("CMD033/negative_tot_value")->PersistentValue = 2.0f;
    EXPECT_NO_THROW(deviceRead("CMD033/negative_tot_value", 3.0e38f));
    EXPECT_EQ(copy->TransientValue, vb::Variant(3.0e38f));
    EXPECT_EQ(copy->DeviceValue, vb::Variant(3.0e38f));
    EXPECT_FLOAT_EQ(copy->PersistentValue.asSingle(), 2000.0f);
    EXPECT_EQ(copy->nUnit, 41);
}

TEST_F(UnitRules, aUserUnitEditRedefinesTheUnitAndRebuildsTheFourUnitLists) {
    userEdit("CMD148/user_vol_text", "BARRL");
    EXPECT_EQ(units().GetUnitText(248), "BARRL/HR_");
    const std::string& flowList = at("flow_vars_units")->ValueList;
    EXPECT_EQ(flowList.substr(flowList.rfind('|')), "|248:BARRL/HR_");
    const std::string& volumeList = at("total_vars_units")->ValueList;
    EXPECT_EQ(volumeList.substr(volumeList.rfind('|')), "|247:BARRL");
    for (const char* key : {"flow_vars_units", "total_vars_units", "CMD142/pulse_unit_P",
                            "CMD142_P2/pulse_unit_P2"}) {
        // ElementsAre(2) stands for exactly one announcement, with level 2: neither a list left
        // out nor one announced twice passes.
        EXPECT_THAT(levelsOf(key), ElementsAre(2)) << key;
    }
}

TEST_F(UnitRules, aUnitSelectorEditConvertsAndAReadRelabels) {
    struct Case {
        ChangeMode mode;
        float expected; // "observe_positive_tot_value", 1 m3 before
    };
    for (const Case& c : {Case{ChangeMode::user, 1000.0f}, Case{ChangeMode::device, 1.0f},
                          Case{ChangeMode::neither, 1.0f}}) {
        SCOPED_TRACE(modeName(c.mode));
        Element total = at("observe_positive_tot_value");
        total->nUnit = 43;
        total->TransientValue = 1.0f;
        change(c.mode, "total_vars_units", uint8_t{41});
        EXPECT_EQ(total->nUnit, 41);
        // A user's edit keeps the quantity, so 1 m3 becomes 1000 litres; in the other two modes
        // the number stays 1 and just the label changes.
        EXPECT_FLOAT_EQ(total->TransientValue.asSingle(), c.expected);
    }
}

// The same fields define the user units again only where the table no longer holds what they
// define: after a change of the table, in another instance's table, after other values.
TEST_F(UnitRules, theSameUserUnitsAreDefinedAgainWhereverTheTableDoesNotHoldThem) {
    set("CMD148/user_vol_text", "GALLN");
    set("CMD148/user_time_factor", 60.0f);
    set("CMD148/user_time_text", "MIN");
    dtm::DefineUserUnits(dataSet, false);
    ASSERT_EQ(units().GetUnitText(240), "GALLN/MIN");

    // The fields are the same as in the last definition, so a check of the fields alone would
    // leave this text standing; the table itself has to be looked at.
    units().SetUnitText(240, "changed elsewhere");
    dtm::DefineUserUnits(dataSet, false);
    EXPECT_EQ(units().GetUnitText(240), "GALLN/MIN");

    set("CMD148/user_vol_text", "BARRL");
    dtm::DefineUserUnits(dataSet, false);
    EXPECT_EQ(units().GetUnitText(240), "BARRL/MIN");
    set("CMD148/user_vol_text", "GALLN");
    // GALLN was defined before BARRL, so having seen these values once is no proof that the table
    // still holds them.
    dtm::DefineUserUnits(dataSet, false);
    EXPECT_EQ(units().GetUnitText(240), "GALLN/MIN");
    EXPECT_DOUBLE_EQ(units().Convert(1.0, 28, 240), 60000.0);

    // A second fixture made by hand inside the test. The using lines make its members reachable
    // from here, and TestBody has to exist because testing::Test declares it pure virtual. The
    // framework does not run SetUp for this object, so its constructor has to leave it ready.
    struct OtherInstance : CatalogueWithRules {
        using CatalogueWithRules::dataSet;
        using CatalogueWithRules::set;
        using CatalogueWithRules::units;
        void TestBody() override {}
    } other;
    other.set("CMD148/user_vol_text", "GALLN");
    other.set("CMD148/user_time_factor", 60.0f);
    other.set("CMD148/user_time_text", "MIN");
    // The other table still has the defaults while its fields equal those defined last in the
    // first instance; a record of defined fields shared across instances would wrongly skip the
    // definition.
    ASSERT_EQ(other.units().GetUnitText(240), "LITER/HR_");
    dtm::DefineUserUnits(other.dataSet, false);
    EXPECT_EQ(other.units().GetUnitText(240), "GALLN/MIN");
    EXPECT_EQ(other.units().GetUnitText(248), "GALLN/MIN");
}

// A unit selector and a display copy's source are read anew for each element that follows them:
// what an announcement of an earlier one changed, in the selector's value or in the element the
// data set files, reaches the later ones.
TEST_F(UnitRules, theElementsThatFollowASelectorOrASourceSeeWhatEachAnnouncementChanged) {
    // "flow_vars_units" is followed by "UC014/sensor_upper_limit", "UC014/sensor_min_span",
    // "UC015/flow_urv", "characteristic_flow_value", ..., "observe_flow_lrv";
    // "UC001_observe/flow_value" by "observe_flow_value", then "characteristic_flow_value".
    const auto refile = [this](const std::string& key, const vb::Variant& value) {
        const auto old = at(key);
        dataSet.Remove(key);
        const auto anew = dtm::NewDataElement(dataSet, key, value, old->ValueType, -1);
        anew->TransientValue = value;
        anew->ValueList = old->ValueList;
        anew->nUnit = old->nUnit;
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& key, const vb::Variant& value)> change;
    };
    const Case cases[] = {
        {"the values change",
         [&](const std::string& key, const vb::Variant& value) { set(key, value); }},
        {"the elements are filed anew", refile},
    };
    // Changes key to value while the element after is announced, once.
    const auto whenAnnounced = [&](const Case& c, const char* after, const std::string& key,
                                   const vb::Variant& value) {
        // The flag done makes the change happen once, where a later announcement of the same
        // element would repeat it. The lambda is mutable because it keeps that flag between calls.
        beforeRules = [&c, after, key, value, done = false](const dtm::clsDataElement& changed,
                                                            int32_t) mutable {
            if (!done && changed.Name == after) {
                done = true;
                c.change(key, value);
            }
        };
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The read of 19 goes down the followers in order. The upper limit and the minimum span
        // are labelled 19; the announcement of the minimum span turns the selector to 17, so the
        // elements checked after it get 17.
        whenAnnounced(c, "UC014/sensor_min_span", "flow_vars_units", uint8_t{17});
        deviceRead("flow_vars_units", uint8_t{19});
        EXPECT_EQ(at("UC014/sensor_upper_limit")->nUnit, 19);
        EXPECT_EQ(at("UC014/sensor_min_span")->nUnit, 19);
        EXPECT_EQ(at("characteristic_flow_value")->nUnit, 17);
        EXPECT_EQ(at("observe_flow_lrv")->nUnit, 17);

        for (const char* key :
             {"UC001_observe/flow_value", "observe_flow_value", "characteristic_flow_value"}) {
            // One unit for all three, so that values are copied without conversion and 5 and 7
            // arrive as they are; the part above left characteristic_flow_value at 17.
            at(key)->nUnit = 19;
        }
        whenAnnounced(c, "observe_flow_value", "UC001_observe/flow_value", 7.0f);
        deviceRead("UC001_observe/flow_value", 5.0f);
        EXPECT_EQ(at("observe_flow_value")->TransientValue, vb::Variant(5.0f));
        // The first copy had its 5 before its announcement changed the source to 7, and the next
        // copy reads the source again.
        EXPECT_EQ(at("characteristic_flow_value")->TransientValue, vb::Variant(7.0f));
        // The hook refers to locals of this test and belongs to the fixture, which lives longer.
        beforeRules = nullptr;
    }
}

} // namespace
} // namespace catalogueruletest
