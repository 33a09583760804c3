#pragma once

// A device instance on the runtime's context with a window registered: its log holds, in
// order, every change the rules were given (with its nesting level) and everything the window
// heard.
#include "BuiltCatalogue.h"
#include "catalogue/CatalogueRules.h"
#include "catalogue/FunctionLists.h"
#include "catalogue/UnitLists.h"
#include "catalogue/UnitRules.h"
#include "datamodel/clsDataElement.h"
#include "datamodel/clsDataModel.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/IPrivateGUI.h"
#include "kpm/MemoryPropertyBag.h"
#include "kpm/RuntimeContext.h"
#include "os/Process.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cataloguetest {

// Everything a window hears, in order.
class ListeningWindow final : public kpm::IPrivateGUI {
public:
    explicit ListeningWindow(std::vector<std::string>& log) : m_log(log) {}
    bool CloseGUI() override { return true; }
    void LockStateChanged(bool) override {}
    void ParameterChanged(kpm::IPrivateDataElement& pda) override {
        m_log.push_back("window " + pda.get_Name());
    }
    void ParameterSetChanged() override { m_log.push_back("window set changed"); }
    void ValidateParameters() override {}
    void SetLanguage(int32_t languageId) override {
        m_log.push_back("window language " + std::to_string(languageId));
    }

private:
    std::vector<std::string>& m_log;
};

// One device instance whose rules remember their last rebuild of the function lists and the
// unit lists, or whose rules build them every time; the log holds what the windows and the
// rules heard.
class ListeningInstance {
public:
    explicit ListeningInstance(bool remembering) : model(hooks(remembering)) {
        context.setDataModel(&model);
        context.guiManager().RegisterGUI("WINDOW", &window, true);
    }
    ~ListeningInstance() { context.guiManager().UnregisterGUI("WINDOW"); }
    ListeningInstance(const ListeningInstance&) = delete;
    ListeningInstance& operator=(const ListeningInstance&) = delete;

    dtm::clsDataElement& at(const std::string& key) {
        return *dtm::element(context.get_DataSet(), key);
    }

    // As the device type manager loads a stored instance and the frame names its language.
    void load(kpm::PropertyBag& bag, int32_t languageId) {
        model.CreateModel(context);
        context.ReadProperties(bag);
        context.get_GuiManager().put_LanguageId(languageId);
    }

    void notify(const std::string& key, const vb::Variant& value, bool byUser) {
        kpm::DataSet& dataSet = context.get_DataSet();
        at(key).TransientValue = value;
        if (byUser) {
            kpm::ScopedUserEdit edit(dataSet);
            dataSet.NotifyParameterChanged(at(key), "");
        } else {
            at(key).DeviceValue = value;
            kpm::ScopedDeviceResponse answer(dataSet);
            dataSet.NotifyParameterChanged(at(key), "");
        }
    }

    // Every element's value list.
    std::vector<std::string> valueLists() {
        std::vector<std::string> lists;
        for (const auto& item : context.get_DataSet().Elements()) {
            lists.push_back(item->get_Name() + " = " + item->get_ValueList());
        }
        return lists;
    }

    // Every element's current value.
    std::vector<vb::Variant> values() {
        std::vector<vb::Variant> all;
        for (const auto& item : context.get_DataSet().Elements()) {
            all.push_back(at(item->get_Name()).TransientValue);
        }
        return all;
    }

    std::vector<std::string> log;
    // Called with each changed element's key before its rules run, when set.
    std::function<void(const std::string& key)> meanwhile;
    kpm::RuntimeContext context;
    ListeningWindow window{log};

private:
    dtm::RuleHooks hooks(bool remembering) {
        dtm::RuleHooks hooks = dtm::catalogueRuleHooks(testInputs());
        if (!remembering) {
            hooks.RebuildFunctionLists = [](kpm::DTMContext& ctx, bool notify) {
                dtm::RebuildFunctionLists(ctx, notify);
            };
            hooks.BuildPulseUnitList = [](kpm::DTMContext& ctx, const std::string& key,
                                          const std::string& typeKey) {
                dtm::BuildPulseUnitList(ctx, key, typeKey);
            };
            hooks.BuildFlowUnitList = [](kpm::DTMContext& ctx, const std::string& key,
                                         int32_t code) {
                dtm::BuildFlowUnitList(ctx, key, static_cast<uint8_t>(code));
            };
            hooks.BuildVolumeUnitList = [](kpm::DTMContext& ctx, const std::string& key,
                                           int32_t code) {
                dtm::BuildVolumeUnitList(ctx, key, static_cast<uint8_t>(code));
            };
            hooks.RebuildUnitLists = [](kpm::DTMContext& ctx) { dtm::RebuildUnitLists(ctx); };
        }
        hooks.OnElementChanged =
            [this, rules = hooks.OnElementChanged](dtm::clsDataElement& changed,
                                                   kpm::DTMContext& ctx, int32_t level) {
                log.push_back("rules " + changed.Name + " " + std::to_string(level));
                if (meanwhile) {
                    meanwhile(changed.Name);
                }
                rules(changed, ctx, level);
            };
        return hooks;
    }

public:
    dtm::clsDataModel model{hooks(true)};
};

// One step that both instances go through.
struct RebuildStep {
    const char* name;
    std::function<void(ListeningInstance&)> run;
};

// A stored instance: made in the language, edited by edits, and saved.
inline kpm::MemoryPropertyBag storedInstance(int32_t languageId,
                                             const std::function<void(ListeningInstance&)>& edits) {
    kpm::MemoryPropertyBag bag;
    ListeningInstance saved(true);
    saved.model.CreateModel(saved.context);
    saved.model.SetLanguage(saved.context, languageId);
    edits(saved);
    saved.context.WriteProperties(bag);
    return bag;
}

// The step that loads a copy of the stored instance in the language.
inline RebuildStep loadOf(const kpm::MemoryPropertyBag& stored, int32_t languageId) {
    return {"the load of the stored instance", [stored, languageId](ListeningInstance& i) {
                kpm::MemoryPropertyBag copy = stored;
                i.load(copy, languageId);
            }};
}

// Each step run in both instances: the windows, the rules, the values, the value lists and the
// data set's state come out the same.
inline void expectTheSameAfterEachStep(ListeningInstance& remembering, ListeningInstance& building,
                                       const std::vector<RebuildStep>& steps) {
    for (const RebuildStep& step : steps) {
        SCOPED_TRACE(step.name);
        remembering.log.clear();
        building.log.clear();
        step.run(remembering);
        step.run(building);
        EXPECT_FALSE(building.log.empty());
        EXPECT_EQ(remembering.log, building.log);
        EXPECT_EQ(remembering.valueLists(), building.valueLists());
        EXPECT_EQ(remembering.values(), building.values());
        EXPECT_EQ(remembering.context.get_DataSet().get_DataSetState(),
                  building.context.get_DataSet().get_DataSetState());
    }
}

// An instance that remembers its lists and one that builds them every time load the stored
// instance and run the steps, coming out the same after each; the list of key as the
// remembering instance holds it at the end.
inline std::string listAfterTheSameSteps(const kpm::MemoryPropertyBag& stored, int32_t languageId,
                                         std::vector<RebuildStep> later, const std::string& key) {
    ListeningInstance remembering(true);
    ListeningInstance building(false);
    later.insert(later.begin(), loadOf(stored, languageId));
    expectTheSameAfterEachStep(remembering, building, later);
    return remembering.at(key).ValueList.str();
}

// Instances in the program folder of a test.
class InstancesInAFolder : public ::testing::Test {
protected:
    InstancesInAFolder() { os::Process::instance().programFolder().set(m_folder.path()); }
    ~InstancesInAFolder() override { os::Process::instance().programFolder().reset(); }

    testsupport::ProgramFolder m_folder;
};

} // namespace cataloguetest
