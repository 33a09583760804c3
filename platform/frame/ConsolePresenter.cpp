#include "frame/ConsolePresenter.h"

#include "base/Ascii.h"
#include "interfaces/kpm/DTMContext.h"

#include <istream>
#include <ostream>

namespace frame {

namespace {

using vb::detail::equalsIgnoringAsciiCase;

// The prompt with its line breaks (CR LF or CR) as the console's.
std::string consoleText(const std::string& prompt) {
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

int32_t ConsolePresenter::showMessage(const std::string& prompt, int32_t buttons) {
    if (!kpm::isQuestion(buttons)) {
        m_out << consoleText(prompt) << '\n' << std::flush;
        return kpm::mbAnswerOk;
    }
    m_out << consoleText(prompt) << " [yes/no]: " << std::flush;
    bool yes = false;
    if (m_policy == AnswerPolicy::Ask && m_interactive) {
        yes = ask();
    } else {
        yes = m_policy == AnswerPolicy::Yes;
        m_out << (yes ? "yes" : "no")
              << (m_policy == AnswerPolicy::Ask ? " (no terminal to ask; use --answer)" : "")
              << '\n'
              << std::flush;
    }
    return yes ? kpm::mbAnswerYes : kpm::mbAnswerNo;
}

bool ConsolePresenter::ask() {
    std::string line;
    while (std::getline(m_in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (equalsIgnoringAsciiCase(line, "y") || equalsIgnoringAsciiCase(line, "yes")) {
            return true;
        }
        if (equalsIgnoringAsciiCase(line, "n") || equalsIgnoringAsciiCase(line, "no")) {
            return false;
        }
        m_out << "Please answer yes or no: " << std::flush;
    }
    m_out << "no\n" << std::flush;
    return false;
}

void ConsolePresenter::reportError(const std::string& text) {
    ++m_errorsReported;
    m_err << "error: " << consoleText(text) << '\n' << std::flush;
}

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
