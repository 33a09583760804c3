// What the change rules leave behind, recorded once and compared at every run: a stored
// instance's opening, device answers as an upload gives them, user edits, the whole data set
// changed and a language switch. After each step every element's value, unit, list, validity
// and status, and every change the rules and a window heard (in order), are those of the
// recording. A rule made cheaper must not move any of it.
#include "BuiltCatalogue.h"
#include "base/Convert.h"
#include "base/Error.h"
#include "catalogue/CatalogueRules.h"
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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kEnglishUs = 1033;
constexpr int32_t kGermanGermany = 1031;

class ListeningWindow final : public kpm::IPrivateGUI {
public:
    explicit ListeningWindow(std::ostringstream& log) : m_log(log) {}
    bool CloseGUI() override { return true; }
    void LockStateChanged(bool) override {}
    void ParameterChanged(kpm::IPrivateDataElement& pda) override {
        m_log << "window " << pda.get_Name() << '\n';
    }
    void ParameterSetChanged() override { m_log << "window set changed\n"; }
    void ValidateParameters() override {}
    void SetLanguage(int32_t languageId) override {
        m_log << "window language " << languageId << '\n';
    }

private:
    std::ostringstream& m_log;
};

// A value as the dump shows it; Null has no text.
std::string text(const vb::Variant& value) {
    try {
        return vb::CStr(value, vb::Locale::english());
    } catch (const vb::Error&) {
        return "(none)";
    }
}

class Instance {
public:
    Instance() {
        context.setDataModel(&model);
        context.guiManager().RegisterGUI("WINDOW", &window, true);
    }
    ~Instance() { context.guiManager().UnregisterGUI("WINDOW"); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    dtm::clsDataElement& at(const std::string& key) {
        return *dtm::element(context.get_DataSet(), key);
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

    // Every element as the rules left it.
    void dumpElements() {
        for (const auto& item : context.get_DataSet().Elements()) {
            const dtm::clsDataElement& e = dtm::element(*item);
            log << "element " << e.Name << " value=" << static_cast<int>(e.TransientValue.type())
                << ':' << text(e.TransientValue) << " unit=" << static_cast<int>(e.nUnit)
                << " valid=" << e.Validity() << " status=" << e.StatusFlags()
                << " list=" << e.ValueList << '\n';
        }
        log << "state " << static_cast<int>(context.get_DataSet().get_DataSetState()) << '\n';
    }

    std::ostringstream log;
    kpm::RuntimeContext context;
    ListeningWindow window{log};

private:
    dtm::RuleHooks hooks() {
        dtm::RuleHooks hooks = dtm::catalogueRuleHooks(cataloguetest::testInputs());
        hooks.OnElementChanged =
            [this, rules = hooks.OnElementChanged](dtm::clsDataElement& changed,
                                                   kpm::DTMContext& ctx, int32_t level) {
                log << "rules " << changed.Name << ' ' << level << '\n';
                rules(changed, ctx, level);
            };
        return hooks;
    }

public:
    dtm::clsDataModel model{hooks()};
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RuleResults : public ::testing::Test {
protected:
    RuleResults() { os::Process::instance().programFolder().set(m_folder.path()); }
    ~RuleResults() override { os::Process::instance().programFolder().reset(); }

    testsupport::ProgramFolder m_folder;
};

TEST_F(RuleResults, stepsLeaveTheRecordedValuesListsValidityAndNotifications) {
    kpm::MemoryPropertyBag bag;
    {
        Instance saved;
        saved.model.CreateModel(saved.context);
        saved.model.SetLanguage(saved.context, kEnglishUs);
        saved.notify("CMD132/type_of_terminal_A1", uint8_t{2}, true);
        saved.notify("function_A2", uint8_t{1}, true);
        saved.notify("function_C1", uint8_t{20}, true);
        saved.notify("AO1_function", uint8_t{18}, true);
        saved.notify("CMD148/user_vol_text", std::string("barrel"), true);
        saved.context.WriteProperties(bag);
    }

    struct Step {
        const char* name;
        std::function<void(Instance&)> run;
    };
    const Step steps[] = {
        {"the opening of the stored instance",
         [&](Instance& i) {
             i.model.CreateModel(i.context);
             kpm::MemoryPropertyBag copy = bag;
             i.context.ReadProperties(copy);
             i.context.get_GuiManager().put_LanguageId(kEnglishUs);
         }},
        {"device answers of an upload",
         [](Instance& i) {
             i.notify("CMD132/type_of_terminal_A1", uint8_t{3}, false);
             i.notify("function_A1", uint8_t{2}, false);
             i.notify("function_D2", uint8_t{20}, false);
             i.notify("CMD130/empty_pipe_mode", uint8_t{0}, false);
             i.notify("CMD142/pulse_ctrl_P", uint8_t{250}, false);
             i.notify("AO2_function", uint8_t{1}, false);
             i.notify("CMD148/user_time_factor", 60.0f, false);
             i.notify("flow_vars_units", uint8_t{17}, false);
             i.notify("CMD146/selftest_mode", uint8_t{1}, false);
         }},
        {"user edits",
         [](Instance& i) {
             i.notify("function_D1", uint8_t{1}, true);
             i.notify("function_C2", uint8_t{5}, true);
             i.notify("CMD132/type_of_terminal_A1", uint8_t{2}, true);
             i.notify("CMD142_P2/pulse_ctrl_P2", uint8_t{250}, true);
             i.notify("CMD148/user_vol_factor", 2.5f, true);
             i.notify("total_vars_units", uint8_t{41}, true);
             i.notify("CMD134/cutoff_control", uint8_t{1}, true);
         }},
        {"the whole data set changed",
         [](Instance& i) {
             i.context.get_DataSet().BeginUpdate();
             i.context.get_DataSet().EndUpdate();
         }},
        {"another language",
         [](Instance& i) { i.context.get_GuiManager().put_LanguageId(kGermanGermany); }},
    };
    Instance instance;
    for (const Step& step : steps) {
        instance.log << "step " << step.name << '\n';
        step.run(instance);
        instance.dumpElements();
    }

    const std::filesystem::path recorded =
        std::filesystem::path(RULES_GOLDEN_DIR) / "rule_results.txt";
    if (std::getenv("DTM_RECORD_RULE_RESULTS") != nullptr) {
        std::ofstream(recorded, std::ios::binary) << instance.log.str();
    }
    const std::string expected = readFile(recorded);
    ASSERT_FALSE(expected.empty()) << recorded;
    // Compared line by line, so that a difference names its step and line.
    std::istringstream want(expected);
    std::istringstream got(instance.log.str());
    std::string wantLine;
    std::string gotLine;
    std::string step;
    int line = 0;
    int differences = 0;
    while (differences < 10) {
        const bool moreWanted = static_cast<bool>(std::getline(want, wantLine));
        const bool moreGot = static_cast<bool>(std::getline(got, gotLine));
        if (!moreWanted && !moreGot) {
            break;
        }
        ++line;
        if (moreWanted && wantLine.rfind("step ", 0) == 0) {
            step = wantLine;
        }
        if (!moreWanted || !moreGot || wantLine != gotLine) {
            ADD_FAILURE() << step << ", line " << line << "\n  recorded: " << wantLine
                          << "\n  now:      " << gotLine;
            ++differences;
        }
    }
}

} // namespace
