/*
 * Shows a running device instance in browser pages. Requests about the instance and its windows
 * arrive on the server's threads, pass through the gate to the message loop as tasks, and their
 * outcomes become HTTP replies. After such a task, and at each tick of a timer, the state is
 * compared with what the pages were told last, and changes go out as events. Questions of the
 * device type manager are published too; their answers go straight to the gate, past the loop. The
 * timer also drives the ending: transfer, windows, communication, then the loop, after which the
 * server stops.
 */
#include "GuiFrame.h"
#include "GuiPages.h"
#include "InstanceView.h"
#include "ParameterTable.h"
#include "StopSignals.h"
#include "WindowSet.h"

#include "base/Locale.h"
#include "host/EventHub.h"
#include "host/HostedWindow.h"
#include "host/Json.h"
#include "host/LocalServer.h"
#include "host/MessageAnswers.h"
#include "host/ModelGate.h"
#include "kpm/RuntimeContext.h"
#include "os/MessageLoop.h"

#include <httplib.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

namespace dtmframe::gui {

namespace {

using host::Json;
using host::LocalServer;
using host::ModelGate;

// How often the host looks for what the model changed on its own (timers, completions).
constexpr std::chrono::milliseconds refreshInterval{100};
// The longest the end of the communication may take when the program ends.
constexpr std::chrono::seconds releaseTimeout{10};

// How long the end waits for the pages' event streams to send their last events.
constexpr std::chrono::seconds streamsEndTimeout{2};
// The low ten bits of a language id name the language, the rest the region: 1031 (0x407, German)
// and 2055 (0x807, Swiss German) both leave 7 under the mask, 1033 (0x409, English) leaves 9.
constexpr int32_t germanLanguage = 7;
constexpr int32_t primaryLanguageMask = 0x3FF;

// The order of the members counts, as they are built in it and destroyed in reverse: the gate, the
// instance and the windows publish to m_events, the windows use m_pictures, and m_server, whose
// threads call into the others, comes last and so ends first. Handlers run on the server's threads
// and reach the instance and the windows through serve().
class GuiHost {
public:
    GuiHost(GuiFrame& frame, const GuiOptions& options, std::ostream& out, std::ostream& err);
    int run();

private:
    void addRoutes();
    // The routes, one handler each.
    void getInstance(const httplib::Request& request, httplib::Response& response);
    void actOnInstance(const httplib::Request& request, httplib::Response& response);
    void getQuestion(const httplib::Request& request, httplib::Response& response);
    void answerQuestion(const httplib::Request& request, httplib::Response& response);
    void streamEvents(const httplib::Request& request, httplib::Response& response);
    void listWindows(const httplib::Request& request, httplib::Response& response);
    void openWindow(const httplib::Request& request, httplib::Response& response);
    void showWindow(const httplib::Request& request, httplib::Response& response);
    void showWindowHtml(const httplib::Request& request, httplib::Response& response);
    void actOnWindow(const httplib::Request& request, httplib::Response& response);
    void closeWindow(const httplib::Request& request, httplib::Response& response);
    void getPicture(const httplib::Request& request, httplib::Response& response);
    Json questionJson(const host::Question& question) const;
    // Answers a request with what its task came to.
    void respond(httplib::Response& response, const ModelGate::Outcome& outcome);
    // Runs task on the loop as a request's task and answers with its reply.
    void serve(httplib::Response& response, std::function<Reply()> task);
    void notice(const std::string& level, const std::string& text);
    void tellQuestionWhileEnding(const host::Question& question);
    // On the loop: tells the pages what changed since the last time; answers the state.
    Json publishChanges();
    void onSignal(int count);
    // On the loop: the first Ctrl+C asks everything to end, then ends the loop when it has.
    void beginStop();
    void continueStop();

    GuiFrame& m_frame;
    GuiOptions m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    // The loop of the thread that builds the host; run() runs this same loop, so both must happen
    // on one thread.
    os::MessageLoop& m_loop = os::MessageLoop::current();
    host::EventHub m_events;
    ModelGate m_gate;
    InstanceView m_instance;
    host::PictureShelf m_pictures;
    WindowSet m_windows;
    LocalServer m_server;
    std::string m_lastState; // the instance state the pages were told last
    uint64_t m_revision = 0; // counts its changes
    std::atomic<bool> m_stopping{false};
    std::chrono::steady_clock::time_point m_stopStarted;
    // When closeAll() was last tried; continueStop() leaves a second between tries, though the
    // timer calls it ten times as often.
    std::chrono::steady_clock::time_point m_lastCloseTry;
    // Why windows refused to close when the program was to end.
    std::vector<std::string> m_refusals;
    // What the signal thread says when the user ends the program at once.
    std::mutex m_unfinishedMutex;
    // Prepared on the loop by publishChanges(), so that the signal thread need not ask the model
    // for it.
    std::string m_unfinished;
    std::mutex m_printMutex;
};

GuiHost::GuiHost(GuiFrame& frame, const GuiOptions& options, std::ostream& out, std::ostream& err)
    : m_frame(frame), m_options(options), m_out(out), m_err(err),
      m_gate(
          m_loop,
          [this](const host::Question& question) {
              m_events.publish("question", questionJson(question).dump());
              if (m_stopping) {
                  tellQuestionWhileEnding(question);
              }
          },
          [this](uint64_t id, int32_t answer) {
              m_events.publish("answered",
                               Json::object().set("id", id).set("answer", answer).dump());
          }),
      m_instance(
          frame, options,
          [this](const std::string& level, const std::string& text) { notice(level, text); }),
      m_windows(frame, m_instance, m_pictures, vb::Locale::fromLcid(options.languageId),
                [this](const std::string& name, const std::string& data) {
                    m_events.publish(name, data);
                }),
      m_server(options.port) {
    m_gate.setErrorListener([this](const std::string& text) {
        {
            std::lock_guard lock(m_printMutex);
            m_err << "dtm-frame: error: " << text << "\n" << std::flush;
        }
        notice("error", text);
    });
    addRoutes();
}

// Describes a question for the pages. An answer that messageAnswer() does not know gets no choice,
// so "choices" can be shorter than question.answers.
Json GuiHost::questionJson(const host::Question& question) const {
    const bool german = (m_options.languageId & primaryLanguageMask) == germanLanguage;
    Json choices = Json::array();
    for (const int32_t answer : question.answers) {
        if (const host::MessageAnswer* text = host::messageAnswer(answer)) {
            choices.push(Json::object()
                             .set("answer", answer)
                             .set("label", german ? text->german : text->english));
        }
    }
    return Json::object()
        .set("id", question.id)
        .set("prompt", question.prompt)
        .set("buttons", question.buttons)
        .set("icon", question.icon)
        .set("choices", choices)
        .set("default", question.defaultAnswer);
}

// A question that a window asks while the program ends (why it refuses to close) holds the end
// up until a page answers it; the console says so, since nobody may have a page open.
void GuiHost::tellQuestionWhileEnding(const host::Question& question) {
    std::string prompt = question.prompt;
    for (char& c : prompt) {
        c = c == '\r' || c == '\n' ? ' ' : c;
    }
    std::lock_guard lock(m_printMutex);
    m_out << "A question of the device type manager waits in the browser: \""
          << escapeControlCharacters(prompt)
          << "\"\nThe program ends after it was answered; press Ctrl+C again to end at once."
          << std::endl;
}

void GuiHost::notice(const std::string& level, const std::string& text) {
    m_events.publish("notice", Json::object().set("level", level).set("text", text).dump());
}

// Must run on the loop, as it reads the model and changes m_lastState without a lock. The state is
// compared as text before the revision is added, because the stored text holds none and would
// otherwise differ each time. The first call finds m_lastState empty and sends revision 1; a call
// without a change sends no "instance" event and answers the same revision.
Json GuiHost::publishChanges() {
    m_windows.publishChanges();
    Json state = m_instance.state();
    std::string text = state.dump();
    const bool changed = text != m_lastState;
    if (changed) {
        m_lastState = std::move(text);
        ++m_revision;
    }
    // The revision lets a page drop an answer that is older than an event it already has.
    state.set("revision", m_revision);
    if (changed) {
        m_events.publish("instance", state.dump());
    }
    std::lock_guard lock(m_unfinishedMutex);
    // Built anew on each call, so a refusal that is over drops out. The blank is added only when
    // something stands before it: with nothing else unfinished, refusals A and B give "A What that
    // method ... B What that method ...".
    m_unfinished = m_instance.unfinishedWork();
    for (const std::string& refusal : m_refusals) {
        m_unfinished += (m_unfinished.empty() ? "" : " ") + refusal +
                        " What that method set in the device (a fixed loop current, the write "
                        "protection) may be left so.";
    }
    return state;
}

// Done gives the task's own status, or 200 when it names none. Asked means that this task stopped
// at a question (202); NotRun means that it was not begun because a question already waits (409).
// For both the gate has to fill in outcome.question, which is read here.
void GuiHost::respond(httplib::Response& response, const ModelGate::Outcome& outcome) {
    using Kind = ModelGate::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::Done: {
        const Json* status = outcome.result.find("status");
        const Json* body = outcome.result.find("body");
        const std::optional<int> code = status ? status->integer<int>() : std::nullopt;
        static const Json none = Json::object();
        LocalServer::reply(response, code.value_or(200), body ? *body : none);
        return;
    }
    case Kind::Asked:
        LocalServer::reply(response, 202,
                           Json::object().set("question", questionJson(*outcome.question)));
        return;
    case Kind::NotRun:
        LocalServer::reply(response, 409,
                           Json::object()
                               .set("error", "A question of the device type manager waits for "
                                             "its answer; nothing else is done meanwhile.")
                               .set("question", questionJson(*outcome.question)));
        return;
    case Kind::TimedOut:
        LocalServer::refuse(response, 503, outcome.error);
        return;
    case Kind::Failed:
        LocalServer::refuse(response, 500, outcome.error);
        return;
    }
}

// The task can outlive its request: when it asks a question, the page gets 202 at once and the
// task goes on after the answer. So a handler captures the window's id and the body by value, not
// by reference. publishChanges() runs after the task and before its reply is built, so the events
// of a change are published before the page gets the result.
void GuiHost::serve(httplib::Response& response, std::function<Reply()> task) {
    respond(response, m_gate.call([this, task = std::move(task)] {
        Reply reply = task();
        publishChanges();
        return Json::object().set("status", reply.status).set("body", std::move(reply.body));
    }));
}

void GuiHost::addRoutes() {
    for (const PageFile& file : pageFiles()) {
        m_server.servePage(file.path == "/index.html" ? "/" : std::string(file.path), file.content,
                           std::string(file.type));
    }
    httplib::Server& server = m_server.server();
    const auto route =
        [this](void (GuiHost::*handler)(const httplib::Request&, httplib::Response&)) {
            return [this, handler](const httplib::Request& request, httplib::Response& response) {
                (this->*handler)(request, response);
            };
        };
    server.Get("/api/instance", route(&GuiHost::getInstance));
    server.Post("/api/instance/actions", route(&GuiHost::actOnInstance));
    server.Get("/api/question", route(&GuiHost::getQuestion));
    server.Post("/api/question", route(&GuiHost::answerQuestion));
    server.Get("/api/events", route(&GuiHost::streamEvents));
    server.Get("/api/windows", route(&GuiHost::listWindows));
    server.Post("/api/windows", route(&GuiHost::openWindow));
    // A window's number has at most nine digits, as the host hands them out.
    server.Get(R"(/api/windows/(\d{1,9}))", route(&GuiHost::showWindow));
    // httplib matches a pattern against the whole path, so /api/windows/7/html does not fall to
    // the shorter route above; matches[1] is "7" in both.
    server.Get(R"(/api/windows/(\d{1,9})/html)", route(&GuiHost::showWindowHtml));
    server.Post(R"(/api/windows/(\d{1,9})/actions)", route(&GuiHost::actOnWindow));
    server.Delete(R"(/api/windows/(\d{1,9}))", route(&GuiHost::closeWindow));
    // The names that PictureShelf::address() cuts from a token have these 32 characters; the
    // pattern and the cut have to change together.
    m_server.serveOpen(R"(/api/pictures/([0-9a-f]{32}))", route(&GuiHost::getPicture));
}

void GuiHost::getInstance(const httplib::Request&, httplib::Response& response) {
    serve(response, [this] { return Reply{200, publishChanges()}; });
}

void GuiHost::actOnInstance(const httplib::Request& request, httplib::Response& response) {
    const auto body = LocalServer::body(request, response);
    if (!body) {
        return;
    }
    const Json* action = body->find("action");
    if (!action || !action->isString()) {
        LocalServer::refuse(response, 400, "the body names no \"action\".");
        return;
    }
    // Checked before the task is queued: work begun now, such as a transfer, would hold up
    // continueStop().
    if (m_stopping) {
        LocalServer::refuse(response, 409, "The frame is ending.");
        return;
    }
    serve(response, [this, name = action->asString()] { return m_instance.act(name); });
}

// Asks the gate directly, not through serve(): while a question waits the gate runs no other task,
// and a page opened meanwhile must still learn of it.
void GuiHost::getQuestion(const httplib::Request&, httplib::Response& response) {
    const auto question = m_gate.question();
    LocalServer::reply(response, 200,
                       Json::object().set("question", question ? questionJson(*question) : Json()));
}

// Goes past serve() as well, since the loop's task is what waits for this answer. The answer may
// be a number or a name: {"id": 3, "answer": "yes"} becomes m_gate.answer(3, 6). An unknown name
// or 0 is refused with 400.
void GuiHost::answerQuestion(const httplib::Request& request, httplib::Response& response) {
    const auto body = LocalServer::body(request, response);
    if (!body) {
        return;
    }
    const Json* id = body->find("id");
    const Json* answer = body->find("answer");
    std::optional<uint64_t> questionId = id ? id->integer<uint64_t>() : std::nullopt;
    std::optional<int32_t> value = answer ? answer->integer<int32_t>() : std::nullopt;
    if (answer && answer->isString()) {
        const host::MessageAnswer* named = host::messageAnswerNamed(answer->asString());
        value = named ? std::optional<int32_t>(named->answer) : std::nullopt;
    }
    if (!questionId || !value || *value == 0) {
        LocalServer::refuse(response, 400,
                            "the body needs the question's \"id\" and an \"answer\" (6 or "
                            "\"yes\", 7 or \"no\", 1 or \"ok\", ...).");
        return;
    }
    const auto outcome = m_gate.answer(*questionId, *value);
    using Kind = ModelGate::AnswerOutcome::Kind;
    switch (outcome.kind) {
    case Kind::NoQuestion:
        LocalServer::refuse(response, 409, "No question waits for an answer.");
        return;
    case Kind::WrongQuestion: {
        const auto waiting = m_gate.question();
        LocalServer::reply(response, 409,
                           Json::object()
                               .set("error", "Another question waits for its answer.")
                               .set("question", waiting ? questionJson(*waiting) : Json()));
        return;
    }
    case Kind::NotOffered:
        LocalServer::refuse(response, 422, "The question offers no such answer.");
        return;
    case Kind::Accepted:
        break;
    }
    Json reply = Json::object().set("answered", *value);
    // The follow-up is what became of the task that had asked: it stopped at its next question, or
    // it ended and its body is passed on as "result". For other kinds the reply holds only
    // "answered".
    if (outcome.followUp) {
        if (outcome.followUp->kind == ModelGate::Outcome::Kind::Asked) {
            reply.set("question", questionJson(*outcome.followUp->question));
        } else if (outcome.followUp->kind == ModelGate::Outcome::Kind::Done) {
            const Json* result = outcome.followUp->result.find("body");
            reply.set("result", result ? *result : Json());
        }
    }
    LocalServer::reply(response, 200, reply);
}

void GuiHost::streamEvents(const httplib::Request&, httplib::Response& response) {
    // Not a task of the loop: a stream lasts as long as its page and would keep the loop from
    // everything else.
    m_events.serve(response);
}

void GuiHost::listWindows(const httplib::Request&, httplib::Response& response) {
    serve(response, [this] { return Reply{200, Json::object().set("windows", m_windows.list())}; });
}

void GuiHost::openWindow(const httplib::Request& request, httplib::Response& response) {
    const auto body = LocalServer::body(request, response);
    if (!body) {
        return;
    }
    if (m_stopping) {
        LocalServer::refuse(response, 409, "The frame is ending.");
        return;
    }
    serve(response, [this, body = *body] { return m_windows.open(body); });
}

void GuiHost::showWindow(const httplib::Request& request, httplib::Response& response) {
    serve(response,
          [this, id = std::string(request.matches[1])] { return m_windows.show(id, false); });
}

void GuiHost::showWindowHtml(const httplib::Request& request, httplib::Response& response) {
    serve(response,
          [this, id = std::string(request.matches[1])] { return m_windows.show(id, true); });
}

// Unlike openWindow(), not refused while the program ends: a window whose method runs stays open
// then, and the user may have to work in it until the method has ended.
void GuiHost::actOnWindow(const httplib::Request& request, httplib::Response& response) {
    const auto body = LocalServer::body(request, response);
    if (!body) {
        return;
    }
    serve(response, [this, id = std::string(request.matches[1]), body = *body] {
        return m_windows.act(id, body);
    });
}

void GuiHost::closeWindow(const httplib::Request& request, httplib::Response& response) {
    serve(response, [this, id = std::string(request.matches[1])] { return m_windows.close(id); });
}

void GuiHost::getPicture(const httplib::Request& request, httplib::Response& response) {
    const auto picture = m_pictures.find(std::string(request.matches[1]));
    if (!picture) {
        LocalServer::refuse(response, 404, "No such picture.");
        return;
    }
    // The browser may keep a picture for an hour, because the shelf makes each name for one
    // picture and does not give it to another.
    response.set_header("Cache-Control", "private, max-age=3600");
    response.set_content(reinterpret_cast<const char*>(picture->bytes.data()),
                         picture->bytes.size(), picture->mediaType.c_str());
}

// Leaves the model alone, as it does not run on the loop: the first Ctrl+C prints and posts
// beginStop(), a later one uses the prepared m_unfinished. So the second works even while the loop
// is held up.
void GuiHost::onSignal(int count) {
    if (count == 1) {
        {
            std::lock_guard lock(m_printMutex);
            m_out << "\nEnding: the windows are asked to close. Press Ctrl+C again to end at once."
                  << std::endl;
            if (m_gate.question()) {
                m_out << "A question of the device type manager waits in the browser; the frame "
                         "ends after it was answered."
                      << std::endl;
            }
        }
        m_loop.post([this] { beginStop(); });
        return;
    }
    std::string unfinished;
    {
        std::lock_guard lock(m_unfinishedMutex);
        unfinished = m_unfinished;
    }
    {
        std::lock_guard lock(m_printMutex);
        m_out << "Ended at once, without a further request to the device. "
              << (unfinished.empty() ? "The device keeps what it was last sent." : unfinished)
              << " The project file was left as it was last saved." << std::endl;
    }
    // Runs no destructors and no exit handlers, which could wait for the loop or the device;
    // std::endl has flushed the text before. 130 is the usual code for an end by Ctrl+C: 128 plus
    // signal 2.
    std::_Exit(130);
}

// A repeated call does nothing, so m_stopStarted is not set back. continueStop() is called
// directly for the case that no transfer runs; otherwise the timer in run() gets there.
void GuiHost::beginStop() {
    if (m_stopping) {
        return;
    }
    m_stopping = true;
    m_stopStarted = std::chrono::steady_clock::now();
    notice("info", "The frame is ending.");
    m_instance.cancelTransfer();
    continueStop();
}

// One step of the ending, repeated at each tick of the timer; it returns as long as something must
// finish first. Windows are closed only when no transfer runs, the communication is released only
// when no window is open, and the loop quits last. Before beginStop() it does nothing.
void GuiHost::continueStop() {
    if (!m_stopping || m_instance.transferRunning()) {
        return;
    }
    if (!m_windows.empty()) {
        // A window that refuses (a method runs) is asked again every second, until its method
        // has ended or the user ends the program at once.
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastCloseTry < std::chrono::seconds(1)) {
            return;
        }
        m_lastCloseTry = now;
        std::vector<std::string> refusals = m_windows.closeAll();
        if (!refusals.empty()) {
            // Told only when the refusals differ from those of the last try, or the same text
            // would appear every second.
            if (refusals != m_refusals) {
                std::lock_guard lock(m_printMutex);
                for (const std::string& refusal : refusals) {
                    m_out << refusal << "\n";
                }
                m_out << "The program ends when the method has ended; press Ctrl+C again to end "
                         "at once."
                      << std::endl;
                notice("error", refusals.front());
            }
            m_refusals = std::move(refusals);
            m_stopStarted = now; // the communication's time starts once the windows are closed
            return;
        }
        m_refusals.clear();
    }
    // The release is asked for again at each tick until communicationSet() is false, so
    // releaseCommunication() has to bear repeated calls. After releaseTimeout the ending goes on
    // without it.
    if (m_instance.communicationSet()) {
        // The communication ends as a frame ends it; the loop ends once the DTM has.
        if (std::chrono::steady_clock::now() - m_stopStarted < releaseTimeout) {
            m_instance.releaseCommunication();
            return;
        }
        std::lock_guard lock(m_printMutex);
        m_err << "dtm-frame: the device type manager did not end its communication in time.\n";
    }
    // Published before the loop quits: run() closes the hub next, and the streams send only what
    // was published before that.
    m_events.publish("ending", Json::object().dump());
    m_loop.quit();
}

// Takes over the questions of the instance before the server starts. A context that is no
// RuntimeContext keeps the presenter it has, and its questions do not pass through the gate.
int GuiHost::run() {
    auto* runtime = dynamic_cast<kpm::RuntimeContext*>(m_frame.context);
    if (runtime) {
        runtime->setMessagePresenter(&m_gate.presenter());
    }
    StopSignals signals([this](int count) { onSignal(count); });
    m_server.start();
    {
        std::lock_guard lock(m_printMutex);
        m_out << "The device instance " << m_frame.context->get_SystemTag()
              << " is shown in a browser at\n  " << m_server.address()
              << "\nOpen it on this machine; the address holds this session's key. Press Ctrl+C "
                 "to end.\n"
              << std::flush;
    }
    // poll() comes first, so that what it finds is published in the same tick; continueStop()
    // comes last, so that the final changes go out before "ending".
    const os::TimerId refresh = m_loop.setTimer(refreshInterval, [this] {
        m_instance.poll();
        publishChanges();
        continueStop();
    });
    publishChanges();
    m_loop.run();
    m_loop.killTimer(refresh);
    m_events.close();
    // The pages hear "ending" before the server stops.
    m_events.waitForStreamsToEnd(streamsEndTimeout);
    // The loop runs no more tasks from here on. The gate closes before the server stops, because a
    // request thread still waiting in it would hold up the server's end.
    m_gate.close();
    m_server.stop();
    // The gate's presenter ends with this host while the context lives on, so the context must not
    // keep it.
    if (runtime) {
        runtime->setMessagePresenter(m_frame.sessionPresenter);
    }
    {
        std::lock_guard lock(m_printMutex);
        m_out << "Ended. The project file was left as it was last saved." << std::endl;
    }
    return 0;
}

} // namespace

// Options busy=2 and password=abc give "simulated MVC340 (busy=2, password=***)". An option
// without a value shows its name alone, and without options there are no parentheses.
std::string deviceText(const std::vector<DeviceOption>& options) {
    std::string text = "simulated MVC340";
    for (std::size_t i = 0; i < options.size(); ++i) {
        const DeviceOption& option = options[i];
        // The password of the simulated device is not shown.
        const bool secret = option.name == "password";
        text += (i == 0 ? " (" : ", ") + option.name +
                (option.value.empty() ? "" : "=" + (secret ? std::string("***") : option.value));
    }
    return options.empty() ? text : text + ")";
}

// To be called on the message loop's thread, as the host takes the current loop when it is built.
// The two limits, 16 and 64 MiB, hold for the whole process and stay set after the host has ended.
int runGui(GuiFrame& frame, const GuiOptions& options, std::ostream& out, std::ostream& err) {
    // Each answer builds and frees texts of some hundred kilobytes. By default the allocator
    // gives such memory back to the system at each free and takes it again at the next request,
    // and each time the system flushes the address translations of every processor the threads
    // run on: the heap keeps what it had instead.
    ::mallopt(M_MMAP_THRESHOLD, 16 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    GuiHost host(frame, options, out, err);
    return host.run();
}

} // namespace dtmframe::gui
