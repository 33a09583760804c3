// What the change rules leave behind, recorded once and compared at every run: a stored
// instance's opening, device answers as an upload gives them, user edits, the whole data set
// changed and a language switch. After each step every element's value, unit, list, validity
// and status, and every change the rules and a window heard (in order), are those of the
// recording. A rule made cheaper must not move any of it.
#include "ListeningInstance.h"
#include "base/Convert.h"
#include "base/Error.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/MemoryPropertyBag.h"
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

// A value as the log shows it; Null has no text.
std::string text(const vb::Variant& value) {
    try {
        return vb::CStr(value, vb::Locale::english());
    } catch (const vb::Error&) {
        return "(none)";
    }
}

// Every element as the rules left it, and the data set's state, as lines of the log.
void logElements(cataloguetest::ListeningInstance& instance) {
    kpm::DataSet& parameters = instance.context.get_DataSet();
    for (const auto& item : parameters.Elements()) {
        const dtm::clsDataElement& e = dtm::element(*item);
        std::ostringstream line;
        line << "element " << e.Name << " value=" << static_cast<int>(e.TransientValue.type())
             << ':' << text(e.TransientValue) << " unit=" << static_cast<int>(e.nUnit)
             << " valid=" << e.Validity() << " status=" << e.StatusFlags()
             << " list=" << e.ValueList;
        instance.log.push_back(line.str());
    }
    instance.log.push_back("state " +
                           std::to_string(static_cast<int>(parameters.get_DataSetState())));
}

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
        cataloguetest::ListeningInstance saved(true);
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
        std::function<void(cataloguetest::ListeningInstance&)> run;
    };
    const Step steps[] = {
        {"the opening of the stored instance",
         [&](cataloguetest::ListeningInstance& i) {
             kpm::MemoryPropertyBag copy = bag;
             i.load(copy, kEnglishUs);
         }},
        {"device answers of an upload",
         [](cataloguetest::ListeningInstance& i) {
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
         [](cataloguetest::ListeningInstance& i) {
             i.notify("function_D1", uint8_t{1}, true);
             i.notify("function_C2", uint8_t{5}, true);
             i.notify("CMD132/type_of_terminal_A1", uint8_t{2}, true);
             i.notify("CMD142_P2/pulse_ctrl_P2", uint8_t{250}, true);
             i.notify("CMD148/user_vol_factor", 2.5f, true);
             i.notify("total_vars_units", uint8_t{41}, true);
             i.notify("CMD134/cutoff_control", uint8_t{1}, true);
         }},
        {"the whole data set changed",
         [](cataloguetest::ListeningInstance& i) {
             i.context.get_DataSet().BeginUpdate();
             i.context.get_DataSet().EndUpdate();
         }},
        {"another language",
         [](cataloguetest::ListeningInstance& i) {
             i.context.get_GuiManager().put_LanguageId(kGermanGermany);
         }},
    };
    cataloguetest::ListeningInstance instance(true);
    for (const Step& step : steps) {
        instance.log.push_back(std::string("step ") + step.name);
        step.run(instance);
        logElements(instance);
    }
    std::string log;
    for (const std::string& line : instance.log) {
        log += line + '\n';
    }

    const std::filesystem::path recorded =
        std::filesystem::path(RULES_GOLDEN_DIR) / "rule_results.txt";
    // With DTM_RECORD_RULE_RESULTS set the run is recorded anew (for a change of the rules'
    // results that is meant).
    if (std::getenv("DTM_RECORD_RULE_RESULTS") != nullptr) {
        std::ofstream(recorded, std::ios::binary) << log;
    }
    const std::string expected = readFile(recorded);
    ASSERT_FALSE(expected.empty()) << recorded;
    // Compared line by line, so that a difference names its step and line.
    std::istringstream want(expected);
    std::istringstream got(log);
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
