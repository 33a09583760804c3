/*
 * Leads the user through writing the data set dump and looking at its result. OK moves the method
 * one step on, and ChangeState has the engine call enteringStep before it takes the step; the file
 * is written there, on the way into step 3. stepText then adds the file's path, the header or the
 * error list to the dictionary text. The outcome kept in the members decides whether step 4 or
 * step 5 follows.
 */
#include "methods/ctlMethodAnalysis.h"

#include "methods/AnalysisFile.h"
#include "methods/layouts/MethodLayouts.h"

#include "interfaces/kpm/DTMContext.h"
#include "ui/Controls.h"

namespace dtm {

namespace {

constexpr const char* methods = "methods";
constexpr const char* crlf = "\r\n";

// The values are the row numbers of the table in steps(), so both have to change together.
enum Step : int16_t {
    idle = 0,
    started = 1,
    targetShown = 2,
    written = 3,
    errorsFound = 4,
    noErrors = 5,
};

std::vector<MethodStep> steps() {
    return {
        {.textKey = "txt_analysis_state_0", .cancelEnabled = false, .color = stepTextBlack},
        {.textKey = "txt_analysis_state_1",
         .cancelEnabled = true,
         .progress = 20,
         .claimsFlag = true},
        {.textKey = "txt_analysis_state_2", .cancelEnabled = true, .progress = 40},
        {.textKey = "txt_analysis_state_3", .cancelEnabled = false, .progress = 60},
        {.textKey = "txt_analysis_state_4",
         .cancelEnabled = false,
         .color = stepTextRed,
         .progress = 80},
        {.textKey = "txt_analysis_state_5", .cancelEnabled = false, .progress = 90},
    };
}

const MethodTraits methodTraits = methodWindowTraits("ctlMethodAnalysis", &ctlMethodAnalysisLayout,
                                                     "method_Analysis", "method_analysis_tooltip");

} // namespace

ctlMethodAnalysis::ctlMethodAnalysis() : MethodWindow(methodTraits) {
    setSteps(steps(), *this);
}

// A failed write returns False and the method stays in targetShown, where another OK tries again
// and Cancel still leads back to idle.
bool ctlMethodAnalysis::enteringStep(int16_t step) {
    return step != written || WriteAnalysisFile();
}

std::string ctlMethodAnalysis::stepText(int16_t step, std::string text) {
    switch (step) {
    case targetShown:
        return text + crlf + analysisFilePath().string();
    case written:
        return text + crlf + m_HeaderText;
    case errorsFound:
        return text + crlf + crlf + m_ErrorText;
    default:
        return text;
    }
}

bool ctlMethodAnalysis::WriteAnalysisFile() {
    // The old result is cleared first, so that after a failed write no errors or header of an
    // earlier dump remain.
    m_ErrorText.clear();
    m_HasErrors = false;
    m_HeaderText.clear();
    const AnalysisDump dump = buildAnalysisDump(GetDTMContext());
    if (!writeAnalysisFile(analysisFilePath(), dump)) {
        engine().message(methods, "err_analysis_not_written", kpm::mbOkOnly);
        return false;
    }
    m_HasErrors = dump.hasErrors;
    m_ErrorText = dump.errorText;
    m_HeaderText = dump.headerText;
    return true;
}

void ctlMethodAnalysis::cmdOk_Click() {
    switch (get_MethodState()) {
    case idle:
        // No connection is asked for, since the dump is built from the data set alone.
        if (engine().startConditionsMet(false)) {
            ChangeState(started);
        }
        break;
    case started:
        ChangeState(targetShown);
        break;
    case targetShown:
        ChangeState(written);
        break;
    case written:
        // Steps 4 and 5 are alternatives: a dump with errors goes 3, 4, 0 and one without goes 3,
        // 5, 0.
        ChangeState(m_HasErrors ? errorsFound : noErrors);
        break;
    case errorsFound:
    case noErrors:
        ChangeState(idle);
        break;
    default:
        break;
    }
}

void ctlMethodAnalysis::cmdCancel_Click() {
    // The same two steps have cancelEnabled in the table; from written on the file exists and OK
    // alone leads back to idle.
    if (get_MethodState() == started || get_MethodState() == targetShown) {
        ChangeState(idle);
    }
}

} // namespace dtm
