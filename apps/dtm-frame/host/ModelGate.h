#pragma once

#include "host/Json.h"
#include "kpm/MessagePresenter.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace os {
class MessageLoop;
}

namespace host {

// One message box of the device type manager while it waits for its answer.
struct Question {
    uint64_t id = 0;
    std::string prompt;
    int32_t buttons = 0;
    // The answers its buttons give (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No), in
    // the order they show, and the one that is the default.
    std::vector<int32_t> answers;
    int32_t defaultAnswer = 0;
    // "critical", "question", "exclamation", "information" or "".
    std::string icon;
};

// The answers that a message box's buttons value offers, in their order.
std::vector<int32_t> answersOf(int32_t buttons);

// The way from the server's threads into the model. The model lives on the message loop's
// thread: each request becomes a task posted to that loop, and the request's thread waits for
// its answer, so that the model is only ever touched by its own thread.
//
// The gate is also the frame's message presenter for the pages: a message box of the model
// waits on the loop's thread (inside the model's synchronous call) until a page answers it.
// Nobody answers for the user; while a question waits, the gate takes only its answer.
class ModelGate {
public:
    // What a request's task came to.
    struct Outcome {
        enum class Kind {
            Done,     // the task ran; result holds its answer
            Asked,    // the task asked a question that now waits; it goes on after the answer
            NotRun,   // a question waits, so the task was not run at all
            TimedOut, // the loop did not get to the task in time; it will not run
            Failed,   // the task threw; error holds the text
        };
        Kind kind = Kind::Done;
        Json result;
        std::optional<Question> question;
        std::string error;
    };

    // The result that an answer comes to.
    struct AnswerOutcome {
        enum class Kind {
            Accepted,      // the question has its answer
            NoQuestion,    // no question waits
            WrongQuestion, // another question waits than the one answered
            NotOffered,    // the question offers no such answer
        };
        Kind kind = Kind::Accepted;
        // After an accepted answer: what the task that asked came to, as far as it got while
        // the answer waited for it (Done, Asked again, or a still running task as TimedOut).
        std::optional<Outcome> followUp;
    };

    // loop is the model's loop. onQuestion hears each question as it starts to wait and
    // onAnswered each answer, on the loop's thread (the event stream tells the pages).
    ModelGate(os::MessageLoop& loop, std::function<void(const Question&)> onQuestion,
              std::function<void(uint64_t id, int32_t answer)> onAnswered);
    ~ModelGate();
    ModelGate(const ModelGate&) = delete;
    ModelGate& operator=(const ModelGate&) = delete;

    // Runs task on the loop and waits for its answer. Called from any thread but the loop's.
    Outcome call(std::function<Json()> task,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // The question that waits now.
    std::optional<Question> question() const;
    // Gives the waiting question its answer; waits up to followUpTimeout for what the task that
    // asked does next.
    AnswerOutcome answer(uint64_t id, int32_t answer,
                         std::chrono::milliseconds followUpTimeout = std::chrono::seconds(30));

    // Ends the gate: waiting requests return at once (TimedOut), tasks not yet run never run.
    // Called on the loop's thread when the frame ends.
    void close();

    // The presenter that the model's context shows its message boxes through.
    kpm::MessagePresenter& presenter() { return m_presenter; }
    // Error reports of the model go here too (on the loop's thread).
    void setErrorListener(std::function<void(const std::string&)> listener) {
        m_onError = std::move(listener);
    }

private:
    struct Call;
    class Presenter final : public kpm::MessagePresenter {
    public:
        explicit Presenter(ModelGate& gate) : m_gate(gate) {}
        int32_t showMessage(const std::string& prompt, int32_t buttons) override;
        void reportError(const std::string& text) override;

    private:
        ModelGate& m_gate;
    };

    int32_t ask(const std::string& prompt, int32_t buttons);
    // Under the lock: waits for call to end or to ask, up to deadline.
    Outcome waitFor(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Call>& call,
                    std::chrono::steady_clock::time_point deadline);

    os::MessageLoop& m_loop;
    std::function<void(const Question&)> m_onQuestion;
    std::function<void(uint64_t, int32_t)> m_onAnswered;
    std::function<void(const std::string&)> m_onError;
    Presenter m_presenter{*this};

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Question> m_question;
    std::optional<int32_t> m_answer;
    std::shared_ptr<Call> m_running; // the request's task that runs on the loop now
    std::shared_ptr<Call> m_asking;  // the task that asked the waiting question
    uint64_t m_nextQuestion = 1;
    bool m_closed = false;
    // Shared with the posted tasks, which may outlive the gate in the loop's queue.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace host
