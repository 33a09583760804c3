// The choice lists of the nominal size, the flow and volume units and the pulse units.
#include "CatalogueRulesFixture.h"

#include "catalogue/UnitLists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace catalogueruletest {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Counts the colons, one per entry, so it gives the same number whether or not the list ends with
// a separator. A text with a colon in it would be counted twice.
int entries(const std::string& list) {
    int count = 0;
    for (char c : list) {
        count += c == ':' ? 1 : 0;
    }
    return count;
}

class UnitLists : public CatalogueWithRules {};

TEST_F(UnitLists, theNominalSizesAreTheFixedTextsEachEndingWithTheSeparator) {
    dtm::BuildNominalSizeList(context, "CMD130/tube_diameter");
    const Element diameter = at("CMD130/tube_diameter");
    const std::string& list = diameter->ValueList;
    EXPECT_EQ(entries(list), 57);
    EXPECT_THAT(list, StartsWith("0:2.5 mm 1/10 inch|1:4 mm 1/8 inch|2:6 mm 1/4 inch|"));
    EXPECT_THAT(list, HasSubstr("|4:15 mm \u00BD  inch|5:20 mm \u00BE  inch|6:25 mm 1  inch|"
                                "7:32 mm 1\u00BC inch|8:40 mm 1\u00BD inch|9:50 mm 2  inch|"
                                "10:65 mm 2\u00BD inch|11:80 mm 3 inch|12:100 mm  4 inch|"
                                "13:125 mm  5 inch|14:150 mm  6 inch|15:200 mm  8 inch|"
                                "16:250 mm 10 inch|"));
    EXPECT_THAT(list, HasSubstr("|41:1500 mm 60 inch|42:1600 mm 64 inch|"));
    EXPECT_THAT(list, EndsWith("|55:2900 mm 116 inch|56:3000 mm 120 inch|"));
    // The bytes C2 BD are U+00BD in UTF-8, so this pins the encoding of the stored list. Code and
    // position are both 4 here, so the check does not show which of them the lookup goes by.
    EXPECT_EQ(diameter->GetStrValueFromIdxList(4), "15 mm \xC2\xBD  inch");
}

TEST_F(UnitLists, theFlowAndVolumeListsEndWithTheUserUnit) {
    dtm::BuildFlowUnitList(context, "flow_vars_units", 248);
    dtm::BuildVolumeUnitList(context, "total_vars_units", 247);
    const std::string& flow = at("flow_vars_units")->ValueList;
    const std::string& volume = at("total_vars_units")->ValueList;
    EXPECT_EQ(entries(flow), 26);
    EXPECT_THAT(flow, StartsWith("15:ft3/min|16:gal/min|17:L/min|18:impgal/min|19:m3/h|22:"));
    // Entry 235 takes its text from the unit table, so the check is about the order: the user unit
    // comes right behind that entry and ends the list.
    EXPECT_THAT(flow, EndsWith("|235:" + units().GetUnitText(235) + "|248:LITER/HR_"));
    EXPECT_EQ(entries(volume), 12);
    EXPECT_THAT(volume, HasSubstr("|43:m3|46:bbl|110:"));
    EXPECT_THAT(volume, EndsWith("|247:LITER"));
}

TEST_F(UnitLists, thePulseTypeChoosesThePerTimeOrThePerVolumeUnits) {
    struct Case {
        uint8_t pulseType;
        const char* userTime;
        const char* userVolume;
        std::string list;
    };
    // The second row shows that an empty user text still gives an entry, with nothing after the
    // slash; the third ends with the volume text and makes no use of HR_.
    const Case cases[] = {
        {0, "HR_", "LITER", "12:Pulses/s (Hz)|13:Pulses/min|14:Pulses/h|15:Pulses/d|16:Pulses/HR_"},
        {0, "", "LITER", "12:Pulses/s (Hz)|13:Pulses/min|14:Pulses/h|15:Pulses/d|16:Pulses/"},
        {1, "HR_", "BARRL",
         "0:Pulses/US gal|1:Pulses/L|2:Pulses/imp. gal|3:Pulses/m3|4:Pulses/bbl|5:Pulses/bushel|"
         "6:Pulses/yd3|7:Pulses/ft3|8:Pulses/in3|9:Pulses/liquid bbl|10:Pulses/hL|"
         "11:Pulses/BARRL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        set("CMD142_P2/pulse_type_P2", c.pulseType);
        set("CMD148/user_time_text", c.userTime);
        set("CMD148/user_vol_text", c.userVolume);
        set("CMD142_P2/pulse_unit_P2", uint8_t{13});
        // The selection is 13 before the build. With type 1 the list runs from 0 to 11 and does
        // not offer it, yet the build leaves the value alone and announces nothing.
        dtm::BuildPulseUnitList(context, "CMD142_P2/pulse_unit_P2", "CMD142_P2/pulse_type_P2");
        EXPECT_EQ(at("CMD142_P2/pulse_unit_P2")->ValueList, c.list);
        EXPECT_EQ(at("CMD142_P2/pulse_unit_P2")->TransientValue, vb::Variant(uint8_t{13}));
        EXPECT_TRUE(changes.empty());
    }
}

TEST_F(UnitLists, aRememberedListIsBuiltAgainForAnotherDataSetAndWhereATextIsMissing) {
    const std::string pulseUnits = "CMD142_P2/pulse_unit_P2";
    const std::string pulseType = "CMD142_P2/pulse_type_P2";
    // What a build that remembers nothing gives.
    const auto built = [&](const kpm::DataSet& parameters) {
        // The builds work on the data set the context uses, and parameters is just where the
        // result is read, so the two have to be the same data set when this is called.
        dtm::BuildPulseUnitList(context, pulseUnits, pulseType);
        dtm::BuildFlowUnitList(context, "flow_vars_units", 248);
        return std::pair(dtm::element(parameters, pulseUnits)->ValueList,
                         dtm::element(parameters, "flow_vars_units")->ValueList);
    };
    const auto remembered = [&](const kpm::DataSet& parameters, dtm::UnitListMemo& memo) {
        dtm::BuildPulseUnitList(context, pulseUnits, pulseType, memo);
        dtm::BuildFlowUnitList(context, "flow_vars_units", 248, memo);
        return std::pair(dtm::element(parameters, pulseUnits)->ValueList,
                         dtm::element(parameters, "flow_vars_units")->ValueList);
    };
    dtm::UnitListMemo memo;
    set(pulseType, uint8_t{0});
    set("CMD148/user_time_text", "HR_");
    const auto first = remembered(dataSet, memo);
    EXPECT_EQ(first, built(dataSet));

    // A text that the dictionary lacks is reported at every build, remembered or not.
    OneTextReplaced lacking(dictionary, "hertz", std::nullopt);
    context.useDictionary(lacking);
    // The second pass repeats the inputs of the first, where a remembered list could hide the
    // report. The count is taken afresh in each pass because built, at its end, adds a report too.
    for (int build = 1; build <= 2; ++build) {
        SCOPED_TRACE(build);
        const std::size_t before = context.reports().size();
        const auto withGap = remembered(dataSet, memo);
        EXPECT_EQ(context.reports().size(), before + 1);
        EXPECT_THAT(withGap.first, StartsWith("12:value_lists/hertz.text|13:"));
        EXPECT_EQ(withGap, built(dataSet));
    }
    context.useDictionary(dictionary);

    // The memo last saw the dictionary with the gap, so this build must not hand out that list.
    EXPECT_EQ(remembered(dataSet, memo), first);

    // The same memo for a second data set, whose selector holds the list remembered: the
    // second data set's own elements are read and set.
    kpm::RuntimeDataSet second(context, windows);
    second.setDataModel(&model);
    // The context is switched before CreateModel so that the elements are filed in the second data
    // set.
    context.useDataSet(second);
    model.CreateModel(context);
    dtm::element(second, pulseType)->TransientValue = uint8_t{0};
    dtm::element(second, "CMD148/user_time_text")->TransientValue = "DAY";
    // The planted list ends with Pulses/HR_ while this data set's time text is DAY. A memo that
    // just compared the element's list with the one it remembers would find them equal and leave
    // the wrong text.
    dtm::element(second, pulseUnits)->ValueList = first.first;
    const auto inSecond = remembered(second, memo);
    EXPECT_THAT(inSecond.first, EndsWith("|16:Pulses/DAY"));
    EXPECT_EQ(inSecond, built(second));
    context.useDataSet(dataSet);
    EXPECT_EQ(remembered(dataSet, memo), built(dataSet));
    EXPECT_THAT(dtm::element(dataSet, pulseUnits)->ValueList, EndsWith("|16:Pulses/HR_"));
}

} // namespace
} // namespace catalogueruletest
