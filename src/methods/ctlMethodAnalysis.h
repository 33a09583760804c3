#pragma once

#include "methods/MethodWindow.h"

#include <string>

namespace dtm {

// The analysis method (function id 18): writes a dump of the device instance's whole data set
// to "Analysis.txt" in the program folder and shows its header and, in red, the elements whose
// status word shows an error. It reads the data set only and never talks to the device; it
// holds the one-method-at-a-time flag from step 1 to the return to step 0.
class ctlMethodAnalysis final : public MethodWindow, private MethodSteps {
public:
    ctlMethodAnalysis();

    // The result of the last dump (False and "" before the first).
    bool hasErrors() const { return m_HasErrors; }
    const std::string& errorText() const { return m_ErrorText; }

private:
    void cmdOk_Click() override;
    void cmdCancel_Click() override;
    bool enteringStep(int16_t step) override;
    std::string stepText(int16_t step, std::string text) override;

    // Writes the file, the summary and the header text; False (after a message, with no
    // summary) when the file could not be written.
    bool WriteAnalysisFile();

    bool m_HasErrors = false;
    std::string m_ErrorText;
    std::string m_HeaderText;
};

} // namespace dtm
