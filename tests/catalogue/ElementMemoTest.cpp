// The rules look the elements they name by literal keys up once per instance: an instance
// whose rules remember them and one whose rules look each up at every call go through the same
// load, device answers, edits and elements filed anew, and the windows, the rules, the values,
// the units and the value lists see no difference.
#include "catalogue/ElementMemo.h"
#include "ListeningInstance.h"
#include "base/Error.h"
#include "base/Variant.h"
#include "datamodel/ElementFactory.h"
#include "datamodel/RuleHooks.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/MemoryPropertyBag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kEnglishUs = 1033;

using Instance = cataloguetest::ListeningInstance;
using ElementLookups = cataloguetest::InstancesInAFolder;

// State of another kind: the catalogue's rules keep nothing of theirs in such a data model.
struct ForeignState final : dtm::RuleState {};

// The device answers the user units with what the instance holds, as an upload's CMD148 does.
void answerUserUnits(Instance& i) {
    for (const char* key : {"CMD148/user_vol_factor", "CMD148/user_vol_text",
                            "CMD148/user_time_factor", "CMD148/user_time_text"}) {
        i.notify(key, i.at(key).TransientValue, false);
    }
}

// key filed anew, holding what the old element held.
void fileAnew(Instance& i, const std::string& key) {
    kpm::DataSet& dataSet = i.context.get_DataSet();
    const auto old = dtm::element(dataSet, key);
    dataSet.Remove(key);
    const auto anew = dtm::NewDataElement(dataSet, key, old->TransientValue, old->ValueType, -1);
    anew->TransientValue = old->TransientValue;
    anew->DeviceValue = old->DeviceValue;
    anew->nUnit = old->nUnit;
    anew->ValueList = old->ValueList;
}

// Every element's unit and device and persistent values, which the windows' log does not show.
std::vector<std::string> unitsAndValues(Instance& i) {
    std::vector<std::string> all;
    for (const auto& item : i.context.get_DataSet().Elements()) {
        const dtm::clsDataElement& e = i.at(item->get_Name());
        all.push_back(e.Name + " " + std::to_string(e.nUnit) + " " + vb::describe(e.DeviceValue) +
                      " " + vb::describe(e.PersistentValue));
    }
    return all;
}

TEST_F(ElementLookups, rememberedElementsGiveTheSameAsLookingUpEveryTime) {
    const kpm::MemoryPropertyBag bag = cataloguetest::storedInstance(kEnglishUs, [](Instance& i) {
        i.notify("CMD148/user_vol_text", std::string("LITER"), true);
        i.notify("flow_vars_units", uint8_t{19}, true);
    });
    Instance remembering(true);
    Instance lookingUp(false);
    lookingUp.model.ruleState() = std::make_unique<ForeignState>();

    const std::vector<cataloguetest::RebuildStep> steps = {
        cataloguetest::loadOf(bag, kEnglishUs),
        {"the device answers the user units", answerUserUnits},
        {"the same answers again", answerUserUnits},
        {"the user picks another flow unit",
         [](Instance& i) { i.notify("flow_vars_units", uint8_t{17}, true); }},
        {"a flow value filed anew, then the device reports the flow unit",
         [](Instance& i) {
             fileAnew(i, "observe_flow_value");
             i.notify("observe_flow_value", 12.5f, false);
             i.notify("flow_vars_units", uint8_t{19}, false);
         }},
        {"a user unit text filed anew with another text, then the same answers",
         [](Instance& i) {
             fileAnew(i, "CMD148/user_vol_text");
             i.at("CMD148/user_vol_text").TransientValue = std::string("BARRL");
             answerUserUnits(i);
         }},
        {"the observed flow unit and values read",
         [](Instance& i) {
             i.notify("UC001_observe/flow_value", 3.0f, false);
             i.notify("UC001_observe/flow_vars_units", uint8_t{17}, false);
         }},
        {"a pulse value filed anew, then the device and the user pick pulse units",
         [](Instance& i) {
             fileAnew(i, "CMD159/pulse_value_P");
             i.notify("CMD142/pulse_unit_P", uint8_t{2}, false);
             i.notify("CMD142/pulse_unit_P", uint8_t{3}, true);
         }},
        {"a totalizer filed anew, then the device reports its unit",
         [](Instance& i) {
             fileAnew(i, "CMD033/tots_sum_value");
             i.notify("CMD033/tots_sum_value", 100.0f, false);
             i.notify("CMD033/total_units", uint8_t{41}, false);
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        remembering.log.clear();
        lookingUp.log.clear();
        step.run(remembering);
        step.run(lookingUp);
        EXPECT_FALSE(lookingUp.log.empty());
        EXPECT_EQ(remembering.log, lookingUp.log);
        EXPECT_EQ(remembering.values(), lookingUp.values());
        EXPECT_EQ(unitsAndValues(remembering), unitsAndValues(lookingUp));
        EXPECT_EQ(remembering.valueLists(), lookingUp.valueLists());
    }
    EXPECT_NE(dtm::elementMemoOf(remembering.context.get_DataSet()), nullptr);
    EXPECT_EQ(dtm::elementMemoOf(lookingUp.context.get_DataSet()), nullptr);
    EXPECT_EQ(remembering.at("observe_flow_value").nUnit, 19)
        << "the element filed anew takes the unit";
    EXPECT_EQ(remembering.at("CMD159/pulse_value_P").nUnit, 3)
        << "the pulse value filed anew takes the pulse unit";
}

TEST_F(ElementLookups, aMemoGivesTheElementTheDataSetFilesNow) {
    Instance first(true);
    Instance second(true);
    first.model.CreateModel(first.context);
    second.model.CreateModel(second.context);
    kpm::DataSet& firstSet = first.context.get_DataSet();
    kpm::DataSet& secondSet = second.context.get_DataSet();
    static const char* const key = "observe_flow_value";
    dtm::ElementMemo memo;

    const auto before = memo.get(firstSet, key);
    EXPECT_EQ(before, dtm::element(firstSet, key));
    EXPECT_EQ(memo.get(firstSet, key), before);
    EXPECT_EQ(memo.get(secondSet, key), dtm::element(secondSet, key)) << "another data set";

    fileAnew(first, key);
    EXPECT_NE(memo.get(firstSet, key), before) << "filed anew";
    EXPECT_EQ(memo.get(firstSet, key), dtm::element(firstSet, key));

    firstSet.Remove(key);
    EXPECT_THROW(memo.get(firstSet, key), vb::Error) << "taken out";
}

TEST_F(ElementLookups, aMemoOfMoreKeysThanItKeepsGivesEachKeysElement) {
    Instance instance(true);
    instance.model.CreateModel(instance.context);
    kpm::DataSet& dataSet = instance.context.get_DataSet();
    // Every key of the catalogue, far more than the memo keeps; they live as long as the test
    // program does, as a memo's keys must.
    static std::vector<std::string> keys;
    keys.clear();
    for (const auto& item : dataSet.Elements()) {
        keys.push_back(item->get_Name());
    }
    ASSERT_GT(keys.size(), 64u);
    dtm::ElementMemo memo;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const std::string& key : keys) {
            EXPECT_EQ(&memo.at(dataSet, key.c_str()), dtm::element(dataSet, key).get()) << key;
        }
    }
    // A key filed anew after all were asked for: the memo gives the new element, for the early
    // keys (kept) as for the late ones (looked up each time).
    for (const std::string* key : {&keys.front(), &keys[keys.size() / 2], &keys.back()}) {
        fileAnew(instance, *key);
        EXPECT_EQ(&memo.at(dataSet, key->c_str()), dtm::element(dataSet, *key).get()) << *key;
        EXPECT_EQ(memo.get(dataSet, key->c_str()), dtm::element(dataSet, *key)) << *key;
    }
}

} // namespace
