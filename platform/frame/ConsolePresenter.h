#pragma once

#include "kpm/MessagePresenter.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace frame {

// How the console frame answers the questions of the device type manager.
enum class AnswerPolicy {
    // Ask the person at the terminal. A question that no one can answer (no terminal, or its
    // input ended) is answered No and kept as unanswered, so that the frame ends its command.
    Ask,
    Yes,
    No,
};

// The console frame's message presenter: it prints every message box to out, answers a question
// from its policy (or asks on in when the policy is Ask and in is a terminal), and prints error
// reports to err.
class ConsolePresenter final : public kpm::MessagePresenter {
public:
    // The streams outlive the presenter. interactive tells whether in is a terminal.
    ConsolePresenter(AnswerPolicy policy, bool interactive, std::istream& in, std::ostream& out,
                     std::ostream& err);

    // The frame's language (a language id): the prompt offers its words for yes and no
    // ("ja/nein" in German). The terminal's answer may be either language's words.
    void setLanguage(int32_t languageId);

    // Prints the prompt; answers 6 (Yes) or 7 (No) to a question (Yes/No, Yes/No/Cancel
    // buttons), 1 (OK) to every other box.
    int32_t showMessage(const std::string& prompt, int32_t buttons) override;
    // Prints "error: " and the text to err.
    void reportError(const std::string& text) override;

    // The number of error reports printed so far.
    int errorsReported() const { return m_errorsReported; }
    // The first question that no one could answer; "" while every question was answered.
    const std::string& unansweredQuestion() const { return m_unanswered; }

private:
    // Asks until the person answers yes or no; none when the input ends first.
    std::optional<bool> ask();

    AnswerPolicy m_policy;
    bool m_interactive;
    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_german = false;
    int m_errorsReported = 0;
    std::string m_unanswered;
};

// The policy named on the command line ("yes" or "no", in any letter case); false when the text
// names neither.
bool parseAnswerPolicy(const std::string& text, AnswerPolicy& policy);

} // namespace frame
