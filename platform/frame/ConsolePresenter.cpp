/*
 * Shows message boxes as text on a console and turns a yes or no into the answer number of a box.
 * A fixed policy answers questions without touching the input; otherwise ask() reads lines until
 * one is an answer. When nobody can answer, showMessage returns No and keeps the question, so the
 * caller has to look at unansweredQuestion() to tell this from a real No.
 */
#include "frame/ConsolePresenter.h"

#include "base/Ascii.h"
#include "interfaces/kpm/DTMContext.h"

#include <algorithm>
#include <array>
#include <istream>
#include <ostream>

namespace frame {

namespace {

using vb::detail::equalsIgnoringAsciiCase;

// The prompt with its line breaks (CR LF or CR) as the console's.
std::string consoleText(const std::string& prompt) {
    // A CR becomes one line feed and swallows a line feed right behind it, so "a\r\nb" and "a\rb"
    // both give "a\nb"; a lone line feed is copied as it is.
    std::string text;
    text.reserve(prompt.size());
    for (std::size_t at = 0; at < prompt.size(); ++at) {
        if (prompt[at] == '\r') {
            text += '\n';
            if (at + 1 < prompt.size() && prompt[at + 1] == '\n') {
                ++at;
            }
        } else {
            text += prompt[at];
        }
    }
    return text;
}

} // namespace

ConsolePresenter::ConsolePresenter(AnswerPolicy policy, bool interactive, std::istream& in,
                                   std::ostream& out, std::ostream& err)
    : m_policy(policy), m_interactive(interactive), m_in(in), m_out(out), m_err(err) {}

void ConsolePresenter::setLanguage(int32_t languageId) {
    constexpr int32_t primaryLanguageMask = 0x3FF;
    constexpr int32_t german = 7;
    // The low ten bits of a language id hold the primary language, the rest the regional variant:
    // 1031 (0x407) and 2055 (0x807) both give 7.
    m_german = (languageId & primaryLanguageMask) == german;
}

int32_t ConsolePresenter::showMessage(const std::string& prompt, int32_t buttons) {
    if (!kpm::isQuestion(buttons)) {
        m_out << consoleText(prompt) << '\n' << std::flush;
        return kpm::mbAnswerOk;
    }
    // The prompt ends without a line break, so it is flushed to be visible before the read waits.
    m_out << consoleText(prompt) << (m_german ? " [ja/nein]: " : " [yes/no]: ") << std::flush;
    // Stays without a value when the policy is Ask and there is no terminal, or when ask() meets
    // the end of the input.
    std::optional<bool> yes;
    if (m_policy != AnswerPolicy::Ask) {
        yes = m_policy == AnswerPolicy::Yes;
        // The policy's answer is printed where a typed one would stand, so the output shows how
        // each question was decided.
        m_out << (*yes ? (m_german ? "ja" : "yes") : (m_german ? "nein" : "no")) << '\n'
              << std::flush;
    } else if (m_interactive) {
        yes = ask();
    }
    if (!yes) {
        // No one can answer: the frame ends its command rather than go on by a guess.
        m_out << (m_interactive ? "(the input ended)" : "(no terminal to ask)")
              << " unanswered; use --answer yes or --answer no\n"
              << std::flush;
        // Only the first such question is kept; later ones leave it alone.
        if (m_unanswered.empty()) {
            m_unanswered = consoleText(prompt);
        }
        return kpm::mbAnswerNo;
    }
    return *yes ? kpm::mbAnswerYes : kpm::mbAnswerNo;
}

std::optional<bool> ConsolePresenter::ask() {
    constexpr std::array<const char*, 4> yesWords{"y", "yes", "j", "ja"};
    constexpr std::array<const char*, 3> noWords{"n", "no", "nein"};
    const auto isOneOf = [](const std::string& line, const auto& words) {
        return std::any_of(words.begin(), words.end(), [&line](const char* word) {
            return equalsIgnoringAsciiCase(line, word);
        });
    };
    std::string line;
    while (std::getline(m_in, line)) {
        // Input with CR LF line ends leaves the CR on the line, and "yes\r" would match no word.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The whole line must be the word, in any letter case: an empty line or "yes " with a
        // blank is asked again.
        if (isOneOf(line, yesWords)) {
            return true;
        }
        if (isOneOf(line, noWords)) {
            return false;
        }
        m_out << (m_german ? "Bitte mit ja oder nein antworten: " : "Please answer yes or no: ")
              << std::flush;
    }
    return std::nullopt;
}

void ConsolePresenter::reportError(const std::string& text) {
    ++m_errorsReported;
    m_err << "error: " << consoleText(text) << '\n' << std::flush;
}

// Ask cannot be named here, and policy keeps its value when the result is false.
bool parseAnswerPolicy(const std::string& text, AnswerPolicy& policy) {
    if (equalsIgnoringAsciiCase(text, "yes")) {
        policy = AnswerPolicy::Yes;
    } else if (equalsIgnoringAsciiCase(text, "no")) {
        policy = AnswerPolicy::No;
    } else {
        return false;
    }
    return true;
}

} // namespace frame
