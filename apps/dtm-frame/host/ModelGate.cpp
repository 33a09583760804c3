/*
 * Carries work from request threads to the model's loop and lets a message box raised there be
 * answered from another thread. call() posts a task and sleeps in waitFor(), while the posted
 * wrapper records its progress in a shared Call. When the task opens a message box, ask() blocks
 * the loop's thread and publishes the question, which ends that wait with Asked; answer() then
 * releases ask() and waits on the same Call for the rest. One mutex guards this state and one
 * condition variable serves both sides, so each waiter tests its own predicate.
 */
#include "host/ModelGate.h"

#include "interfaces/kpm/DTMContext.h"
#include "os/MessageLoop.h"

#include <algorithm>

namespace host {

namespace {

// The low bits of a message box's buttons value: which buttons it has.
constexpr int32_t buttonSetMask = 0x7;
constexpr int32_t iconMask = 0x70;
constexpr int32_t defaultButtonMask = 0x300;

} // namespace

// An unlisted button set falls back to OK, so the list is never empty; ask() relies on that when
// it computes size() - 1.
std::vector<int32_t> answersOf(int32_t buttons) {
    using namespace kpm;
    switch (buttons & buttonSetMask) {
    case mbOkCancel:
        return {mbAnswerOk, mbAnswerCancel};
    case mbAbortRetryIgnore:
        return {mbAnswerAbort, mbAnswerRetry, mbAnswerIgnore};
    case mbYesNoCancel:
        return {mbAnswerYes, mbAnswerNo, mbAnswerCancel};
    case mbYesNo:
        return {mbAnswerYes, mbAnswerNo};
    case mbRetryCancel:
        return {mbAnswerRetry, mbAnswerCancel};
    default:
        return {mbAnswerOk};
    }
}

// Shared by the waiting request and the posted task, so either may let go first. The state goes
// from Queued to Running to Done, or from Queued to Cancelled, and changes under the gate's mutex.
struct ModelGate::Call {
    enum class State { Queued, Running, Done, Cancelled };
    State state = State::Queued;
    Json result;
    bool failed = false;
    std::string error;
};

ModelGate::ModelGate(os::MessageLoop& loop, std::function<void(const Question&)> onQuestion,
                     std::function<void(uint64_t, int32_t)> onAnswered)
    : m_loop(loop), m_onQuestion(std::move(onQuestion)), m_onAnswered(std::move(onAnswered)) {}

ModelGate::~ModelGate() {
    close();
}

void ModelGate::close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        *m_alive = false;
    }
    m_changed.notify_all();
}

ModelGate::Outcome ModelGate::call(std::function<Json()> task, std::chrono::milliseconds timeout) {
    auto call = std::make_shared<Call>();
    std::unique_lock lock(m_mutex);
    if (m_closed) {
        return Outcome{Outcome::Kind::TimedOut, {}, std::nullopt, "the frame is ending."};
    }
    if (m_question) {
        return Outcome{Outcome::Kind::NotRun, {}, m_question, ""};
    }
    // The task may run to its end before the lock is taken again; waitFor() tests the state before
    // it sleeps, so that early notification is not missed.
    lock.unlock();
    m_loop.post([this, call, task = std::move(task), alive = m_alive] {
        std::shared_ptr<Call> outer;
        {
            // The gate may be gone: close() clears the flag on this same thread first.
            if (!*alive) {
                return;
            }
            std::lock_guard guard(m_mutex);
            if (call->state == Call::State::Cancelled) {
                return;
            }
            call->state = Call::State::Running;
            // Remembers the call that was running, so that a task run from inside another one
            // hands m_running back when it ends.
            outer = m_running;
            m_running = call;
        }
        Json result;
        bool failed = false;
        std::string error;
        try {
            // Runs without the lock, because a message box in the task enters ask(), which takes
            // the same mutex.
            result = task();
        } catch (const std::exception& failure) {
            failed = true;
            error = failure.what();
        }
        {
            std::lock_guard guard(m_mutex);
            call->state = Call::State::Done;
            call->result = std::move(result);
            call->failed = failed;
            call->error = std::move(error);
            m_running = outer;
        }
        m_changed.notify_all();
    });
    lock.lock();
    return waitFor(lock, call, std::chrono::steady_clock::now() + timeout);
}

ModelGate::Outcome ModelGate::waitFor(std::unique_lock<std::mutex>& lock,
                                      const std::shared_ptr<Call>& call,
                                      std::chrono::steady_clock::time_point deadline) {
    // A waiting question ends the wait of the call that asked it and of calls still queued;
    // another call already running keeps waiting.
    const auto settled = [&] {
        return m_closed || call->state == Call::State::Done ||
               (m_question && (m_asking == call || call->state == Call::State::Queued));
    };
    m_changed.wait_until(lock, deadline, settled);
    // Tested first, so a finished result is delivered even if the gate closed or the deadline
    // passed meanwhile.
    if (call->state == Call::State::Done) {
        if (call->failed) {
            return Outcome{Outcome::Kind::Failed, {}, std::nullopt, call->error};
        }
        // Only this request waits for the call: its result is taken, not copied.
        return Outcome{Outcome::Kind::Done, std::move(call->result), std::nullopt, ""};
    }
    if (!m_closed && m_question && m_asking == call) {
        return Outcome{Outcome::Kind::Asked, {}, m_question, ""};
    }
    const bool queued = call->state == Call::State::Queued;
    // The wrapper checks for Cancelled under this same mutex, so a call reported as not run cannot
    // start later. A running call is left to go on, and if it asks afterwards, answer() can still
    // pick up its result.
    if (queued) {
        call->state = Call::State::Cancelled;
    }
    if (!m_closed && queued && m_question) {
        return Outcome{Outcome::Kind::NotRun, {}, m_question, ""};
    }
    return Outcome{Outcome::Kind::TimedOut,
                   {},
                   std::nullopt,
                   m_closed ? "the frame is ending."
                   : queued ? "the device type manager did not get to the request in time."
                            : "the device type manager is still busy with the request."};
}

std::optional<Question> ModelGate::question() const {
    std::lock_guard lock(m_mutex);
    return m_question;
}

ModelGate::AnswerOutcome ModelGate::answer(uint64_t id, int32_t answer,
                                           std::chrono::milliseconds followUpTimeout) {
    std::unique_lock lock(m_mutex);
    if (!m_question) {
        return AnswerOutcome{AnswerOutcome::Kind::NoQuestion, std::nullopt};
    }
    // Catches a late answer: a page that still shows question 4 cannot settle question 5.
    if (m_question->id != id) {
        return AnswerOutcome{AnswerOutcome::Kind::WrongQuestion, std::nullopt};
    }
    const auto& offered = m_question->answers;
    if (std::find(offered.begin(), offered.end(), answer) == offered.end()) {
        return AnswerOutcome{AnswerOutcome::Kind::NotOffered, std::nullopt};
    }
    m_answer = answer;
    // Cleared before waitFor() below, which would otherwise take the old question for a new one
    // and return Asked at once. A second answer now gets NoQuestion.
    m_question.reset();
    const std::shared_ptr<Call> asking = std::move(m_asking);
    m_asking.reset();
    m_changed.notify_all();
    AnswerOutcome outcome{AnswerOutcome::Kind::Accepted, std::nullopt};
    // Empty when the message box came up outside a request's task; there is then nothing to follow
    // up.
    if (asking) {
        outcome.followUp =
            waitFor(lock, asking, std::chrono::steady_clock::now() + followUpTimeout);
    }
    return outcome;
}

int32_t ModelGate::ask(const std::string& prompt, int32_t buttons) {
    Question question;
    question.prompt = prompt;
    question.buttons = buttons;
    question.answers = answersOf(buttons);
    // Bits 8 and 9 give the default's index, limited to the last answer: 0x200 gives index 2,
    // which becomes 1 when there are two answers.
    const std::size_t defaultIndex = static_cast<std::size_t>((buttons & defaultButtonMask) >> 8);
    question.defaultAnswer = question.answers[std::min(defaultIndex, question.answers.size() - 1)];
    // The icon bits are compared as one value, not as separate flags: 0x30 is its own icon, not
    // 0x10 with 0x20.
    switch (buttons & iconMask) {
    case 0x10:
        question.icon = "critical";
        break;
    case 0x20:
        question.icon = "question";
        break;
    case 0x30:
        question.icon = "exclamation";
        break;
    case 0x40:
        question.icon = "information";
        break;
    default:
        break;
    }
    {
        std::lock_guard lock(m_mutex);
        question.id = m_nextQuestion++;
    }
    // The pages hear of the question before any request answers with it.
    if (m_onQuestion) {
        m_onQuestion(question);
    }
    {
        std::lock_guard lock(m_mutex);
        // Question and asking call are set under one lock, so a waiter sees both together. An
        // answer left from before is dropped, or the wait below would end on it.
        m_question = question;
        m_answer.reset();
        m_asking = m_running;
    }
    m_changed.notify_all();
    int32_t answer = 0;
    {
        std::unique_lock lock(m_mutex);
        // The predicate keeps the thread asleep through notifications meant for waiting requests.
        m_changed.wait(lock, [&] { return m_answer.has_value(); });
        answer = *m_answer;
        m_answer.reset();
    }
    if (m_onAnswered) {
        m_onAnswered(question.id, answer);
    }
    return answer;
}

int32_t ModelGate::Presenter::showMessage(const std::string& prompt, int32_t buttons) {
    return m_gate.ask(prompt, buttons);
}

void ModelGate::Presenter::reportError(const std::string& text) {
    // Without a listener the text is dropped.
    if (m_gate.m_onError) {
        m_gate.m_onError(text);
    }
}

} // namespace host
