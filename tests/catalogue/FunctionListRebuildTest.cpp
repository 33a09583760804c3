// The rules' rebuild of the output and input function lists leaves lists alone that would come
// out the same: an instance whose rules remember their last rebuild and one whose rules build
// every list each time go through the same load, edits, device answers and language switches,
// and the windows, the rules and the value lists see no difference.
#include "BuiltCatalogue.h"
#include "catalogue/CatalogueRules.h"
#include "catalogue/FunctionLists.h"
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
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kEnglishUs = 1033;
constexpr int32_t kGermanGermany = 1031;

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

// One device instance whose rules remember their last rebuild of the function lists, or whose
// rules build them every time; the log holds what the windows and the rules heard.
class Instance {
public:
    explicit Instance(bool remembering) : model(hooks(remembering)) {
        context.setDataModel(&model);
        context.guiManager().RegisterGUI("WINDOW", &window, true);
    }
    ~Instance() { context.guiManager().UnregisterGUI("WINDOW"); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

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

    std::vector<std::string> log;
    kpm::RuntimeContext context;
    ListeningWindow window{log};

private:
    dtm::RuleHooks hooks(bool remembering) {
        dtm::RuleHooks hooks = dtm::catalogueRuleHooks(cataloguetest::testInputs());
        if (!remembering) {
            hooks.RebuildFunctionLists = [](kpm::DTMContext& ctx, bool notify) {
                dtm::RebuildFunctionLists(ctx, notify);
            };
        }
        hooks.OnElementChanged =
            [this, rules = hooks.OnElementChanged](dtm::clsDataElement& changed,
                                                   kpm::DTMContext& ctx, int32_t level) {
                log.push_back("rules " + changed.Name + " " + std::to_string(level));
                rules(changed, ctx, level);
            };
        return hooks;
    }

public:
    dtm::clsDataModel model{hooks(true)};
};

class FunctionListRebuild : public ::testing::Test {
protected:
    FunctionListRebuild() { os::Process::instance().programFolder().set(m_folder.path()); }
    ~FunctionListRebuild() override { os::Process::instance().programFolder().reset(); }

    testsupport::ProgramFolder m_folder;
};

TEST_F(FunctionListRebuild, rememberedListsGiveTheSameNotificationsAndListsAsBuildingEveryTime) {
    kpm::MemoryPropertyBag bag;
    {
        Instance saved(true);
        saved.model.CreateModel(saved.context);
        saved.model.SetLanguage(saved.context, kEnglishUs);
        saved.notify("CMD132/type_of_terminal_A1", uint8_t{2}, true);
        saved.notify("function_A2", uint8_t{1}, true);
        saved.notify("function_C1", uint8_t{20}, true);
        saved.context.WriteProperties(bag);
    }
    Instance remembering(true);
    Instance building(false);

    struct Step {
        const char* name;
        std::function<void(Instance&)> run;
    };
    const Step steps[] = {
        {"the load of the stored instance",
         [&](Instance& i) {
             kpm::MemoryPropertyBag copy = bag;
             i.load(copy, kEnglishUs);
         }},
        {"a status output takes the trip point",
         [](Instance& i) { i.notify("function_D1", uint8_t{1}, true); }},
        {"the same selection entered again",
         [](Instance& i) { i.notify("function_D1", uint8_t{1}, true); }},
        {"a control input gives the range change back",
         [](Instance& i) { i.notify("function_C1", uint8_t{5}, true); }},
        {"terminal A1 becomes a status output",
         [](Instance& i) { i.notify("CMD132/type_of_terminal_A1", uint8_t{0}, true); }},
        {"the device answers with a pulse output on A1",
         [](Instance& i) { i.notify("CMD132/type_of_terminal_A1", uint8_t{2}, false); }},
        {"the empty-pipe detection is switched off",
         [](Instance& i) { i.notify("CMD130/empty_pipe_mode", uint8_t{0}, true); }},
        {"another language",
         [](Instance& i) { i.context.get_GuiManager().put_LanguageId(kGermanGermany); }},
        {"a selection in that language",
         [](Instance& i) { i.notify("function_A1", uint8_t{20}, true); }},
        {"back to the first language",
         [](Instance& i) { i.context.get_GuiManager().put_LanguageId(kEnglishUs); }},
        {"a list changed outside the rebuild, then the same selection again",
         [](Instance& i) {
             i.at("function_A2").ValueList = " 1:changed";
             i.notify("function_C2", i.at("function_C2").TransientValue, true);
         }},
        {"the whole data set changed",
         [](Instance& i) {
             i.context.get_DataSet().BeginUpdate();
             i.context.get_DataSet().EndUpdate();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        remembering.log.clear();
        building.log.clear();
        step.run(remembering);
        step.run(building);
        EXPECT_FALSE(building.log.empty());
        EXPECT_EQ(remembering.log, building.log);
        EXPECT_EQ(remembering.valueLists(), building.valueLists());
        EXPECT_EQ(remembering.context.get_DataSet().get_DataSetState(),
                  building.context.get_DataSet().get_DataSetState());
    }
    EXPECT_NE(remembering.at("function_A2").ValueList, " 1:changed")
        << "a list changed outside the rebuild is built again";
}

} // namespace
