/*
 * Keeps one constant table of message box answers and looks entries up by number or by script
 * name, with a linear search over its seven rows.
 */
#include "host/MessageAnswers.h"

#include "interfaces/kpm/DTMContext.h"

#include <algorithm>
#include <array>

namespace host {

namespace {

// Cancel and Abort share the German label "Abbrechen", so a label cannot identify an answer; the
// number and the name can.
constexpr std::array<MessageAnswer, 7> answers{{
    {kpm::mbAnswerOk, "OK", "OK", "ok"},
    {kpm::mbAnswerCancel, "Cancel", "Abbrechen", "cancel"},
    {kpm::mbAnswerAbort, "Abort", "Abbrechen", "abort"},
    {kpm::mbAnswerRetry, "Retry", "Wiederholen", "retry"},
    {kpm::mbAnswerIgnore, "Ignore", "Ignorieren", "ignore"},
    {kpm::mbAnswerYes, "Yes", "Ja", "yes"},
    {kpm::mbAnswerNo, "No", "Nein", "no"},
}};

} // namespace

std::span<const MessageAnswer> messageAnswers() {
    return answers;
}

const MessageAnswer* messageAnswer(int32_t answer) {
    const auto found = std::find_if(answers.begin(), answers.end(), [&](const MessageAnswer& each) {
        return each.answer == answer;
    });
    // The pointer leads into the constant table, so it stays valid and the caller must not free
    // it.
    return found == answers.end() ? nullptr : &*found;
}

const MessageAnswer* messageAnswerNamed(std::string_view name) {
    const auto found = std::find_if(answers.begin(), answers.end(),
                                    [&](const MessageAnswer& each) { return each.name == name; });
    return found == answers.end() ? nullptr : &*found;
}

} // namespace host
