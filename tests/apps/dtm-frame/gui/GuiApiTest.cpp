#include "GuiProcess.h"

#include "host/Json.h"
#include "support/ProgramFolder.h"
#include "support/RunProgram.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using guitest::GuiProcess;
using host::Json;

constexpr const char* projectName = "project.txt";

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

Json jsonOf(const httplib::Result& result) {
    if (!result) {
        ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
        return Json();
    }
    return Json::parse(result->body);
}

// Asks until done answers true, for at most a few seconds.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 250; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The event stream as a page reads it, collected on a thread of its own.
class EventReader {
public:
    explicit EventReader(const GuiProcess& gui) : m_client(gui.authorized()) {
        m_thread = std::thread([this] {
            m_client->Get("/api/events", [this](const char* data, std::size_t length) {
                std::lock_guard lock(m_mutex);
                m_text.append(data, length);
                return !m_stop;
            });
        });
        // The stream is read from its greeting on, so that no event sent after the
        // constructor returns is missed.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (text().find(": connected") == std::string::npos &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~EventReader() {
        m_stop = true;
        m_client->stop();
        m_thread.join();
    }
    std::string text() {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    std::unique_ptr<httplib::Client> m_client;
    std::thread m_thread;
    std::mutex m_mutex;
    std::string m_text;
    std::atomic<bool> m_stop{false};
};

class GuiApiTest : public ::testing::Test {
protected:
    std::unique_ptr<GuiProcess> startGui(const testsupport::ProgramFolder& programFolder) {
        return std::make_unique<GuiProcess>(
            DTM_FRAME_PROGRAM, std::vector<std::string>{"gui", "--project", projectName},
            programFolder.path(), m_work.path());
    }
    // A project of this device type, and a program folder whose simulated device reports
    // another one: connecting then asks the device type manager's question.
    void prepareForeignDevice() {
        const auto made =
            testsupport::runProgram(DTM_FRAME_PROGRAM, {"upload", "--project", projectName},
                                    m_programFolder.path(), m_work.path());
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const std::string identity = m_foreignFolder.readFile("XMLData/DTMInformation.xml");
        const std::size_t at = identity.find("deviceTypeId=\"164\"");
        ASSERT_NE(at, std::string::npos);
        std::string changed = identity;
        changed.replace(at, 18, "deviceTypeId=\"165\"");
        m_foreignFolder.writeFile("XMLData/DTMInformation.xml", changed);
    }
    bool projectExists() const { return std::filesystem::exists(m_work / projectName); }
    std::string project() const { return m_work.readFile(projectName); }

    // The question that waits, once one does (null when none comes).
    static Json waitingQuestion(const GuiProcess& gui) {
        Json question;
        eventually([&] {
            question = *jsonOf(gui.authorized()->Get("/api/question")).find("question");
            return !question.isNull();
        });
        return question;
    }
    static httplib::Result act(httplib::Client& client, const std::string& action) {
        return client.Post("/api/instance/actions", "{\"action\":\"" + action + "\"}",
                           "application/json");
    }

    testsupport::ProgramFolder m_programFolder;
    testsupport::ProgramFolder m_foreignFolder;
    testsupport::ProgramFolder m_work; // a temporary folder; its copy of the resources is unused
};

TEST_F(GuiApiTest, theStartPageAndTheFunctionListComeWithTheSessionToken) {
    auto gui = startGui(m_programFolder);
    EXPECT_TRUE(holds(gui->output(), "http://127.0.0.1:")) << gui->output();
    auto client = gui->client();

    // The printed address opens the page; the page's files hold nothing of the session and need
    // no token, and no cookie is set (any server of the machine at 127.0.0.1 would get it).
    const auto first = client->Get("/?token=" + gui->token());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_FALSE(first->has_header("Set-Cookie"));
    EXPECT_EQ(first->body.find(gui->token()), std::string::npos);

    const auto page = client->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_TRUE(holds(page->get_header_value("Content-Type"), "text/html"));
    EXPECT_TRUE(holds(page->body, "Frame actions"));
    EXPECT_TRUE(holds(page->get_header_value("Content-Security-Policy"), "frame-ancestors 'none'"));
    const auto script = client->Get("/app.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_FALSE(script->has_header("Set-Cookie"));

    auto authorized = gui->authorized();
    // An address the host does not serve answers JSON as every refusal does.
    for (const char* path :
         {"/api/nothing", "/api/windows/abc", "/api/windows/1234567890", "/api/pictures/-1",
          "/api/pictures/0123456789abcdef0123456789abcdef"}) {
        SCOPED_TRACE(path);
        const auto missing = authorized->Get(path);
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->status, 404);
        EXPECT_TRUE(holds(missing->get_header_value("Content-Type"), "application/json"));
        EXPECT_TRUE(jsonOf(missing).find("error")) << missing->body;
    }

    // A refusal repeats a long name cut short, not whole.
    const auto unknown = authorized->Post(
        "/api/instance/actions", Json::object().set("action", std::string(20000, 'x')).dump(),
        "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 400);
    EXPECT_LT(unknown->body.size(), 300u) << unknown->body.substr(0, 300);

    const Json instance = jsonOf(authorized->Get("/api/instance"));
    EXPECT_EQ(instance.find("tag")->asString(), "MVC340");
    EXPECT_EQ(instance.find("connection")->asString(), "offline");
    EXPECT_EQ(instance.find("device")->find("name")->asString(), "MVC340");
    // The DTM's function list, as the frame's menu: offline functions are offered, the
    // online ones not before a connection exists.
    struct Function {
        int id;
        const char* name;
        bool offered;
    };
    const std::vector<Function> expected{{10, "Offline parameterization", true},
                                         {12, "Diagnosis", true},
                                         {14, "Online parameterization", false},
                                         {11, "Observe measured values", false},
                                         {15, "Save and load data sets", true}};
    const Json::Array& functions = instance.find("functions")->asArray();
    for (const Function& function : expected) {
        SCOPED_TRACE(function.name);
        bool found = false;
        for (const Json& listed : functions) {
            if (static_cast<int>(listed.find("id")->asNumber()) == function.id) {
                found = true;
                EXPECT_EQ(listed.find("name")->asString(), function.name);
                EXPECT_EQ(listed.find("offered")->asBool(), function.offered);
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(GuiApiTest,
       requestsWithoutTheTokenFromAForeignHostOrAnotherOriginAreRefusedAndChangeNothing) {
    auto gui = startGui(m_programFolder);
    const std::string port = std::to_string(gui->port());
    const std::string bearer = "Bearer " + gui->token();
    struct Case {
        const char* what;
        const char* method;
        std::string path;
        httplib::Headers headers;
        int status;
    };
    const std::vector<Case> cases{
        {"no token", "GET", "/api/instance", {}, 403},
        {"the token in a cookie (no cookie is taken)",
         "GET",
         "/api/instance",
         {{"Cookie", "dtm_session_" + port + "=" + gui->token()}},
         403},
        {"the page's file of a foreign host",
         "GET",
         "/",
         {{"Host", "attacker.example:" + port}},
         421},
        {"a wrong bearer token",
         "POST",
         "/api/instance/actions",
         {{"Authorization", "Bearer " + gui->token().substr(1) + "0"}},
         403},
        {"a foreign host",
         "GET",
         "/api/instance?token=" + gui->token(),
         {{"Host", "attacker.example:" + port}},
         421},
        {"another port",
         "GET",
         "/api/instance?token=" + gui->token(),
         {{"Host", "localhost:1"}},
         421},
        {"a write of another origin",
         "POST",
         "/api/instance/actions",
         {{"Authorization", bearer}, {"Origin", "http://attacker.example"}},
         403},
        {"a cross-site write",
         "POST",
         "/api/instance/actions",
         {{"Authorization", bearer}, {"Sec-Fetch-Site", "cross-site"}},
         403},
        {"an answer of another origin",
         "POST",
         "/api/question",
         {{"Authorization", bearer}, {"Origin", "http://127.0.0.1:1"}},
         403},
        {"a window opened by another origin",
         "POST",
         "/api/windows",
         {{"Authorization", bearer}, {"Origin", "http://attacker.example"}},
         403},
    };
    for (const std::string action : {"save", "connect", "upload"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + action);
            auto client = gui->client();
            const std::string body = "{\"action\":\"" + action + "\"}";
            const auto result = std::string(c.method) == "GET"
                                    ? client->Get(c.path, c.headers)
                                    : client->Post(c.path, c.headers, body, "application/json");
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, c.status);
            EXPECT_TRUE(jsonOf(result).find("error")) << result->body;
            EXPECT_TRUE(result->get_header_value("Set-Cookie").empty());
        }
    }
    // Nothing happened: no project was written, the device was not connected.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto script = gui->authorized();
    const Json instance = jsonOf(script->Get("/api/instance"));
    EXPECT_EQ(instance.find("connection")->asString(), "offline");
    EXPECT_TRUE(instance.find("transfer")->isNull());
    EXPECT_FALSE(projectExists());

    // The same request of the page itself is taken.
    const auto saved =
        script->Post("/api/instance/actions",
                     {{"Origin", "http://127.0.0.1:" + port}, {"Sec-Fetch-Site", "same-origin"}},
                     "{\"action\":\"save\"}", "application/json");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 200) << saved->body;
    EXPECT_TRUE(projectExists());
}

TEST_F(GuiApiTest, aQuestionWaitsUntilAPageAnswersItAndNoOtherRequestIsCarriedOutMeanwhile) {
    prepareForeignDevice();
    const std::string before = project();
    auto gui = startGui(m_foreignFolder);
    auto script = gui->authorized();
    EventReader events(*gui);

    const auto connecting = act(*script, "connect");
    ASSERT_TRUE(connecting);
    EXPECT_EQ(connecting->status, 202) << connecting->body;
    // A page opened later sees the question that waits.
    Json question = waitingQuestion(*gui);
    ASSERT_FALSE(question.isNull());
    EXPECT_TRUE(holds(question.find("prompt")->asString(), "device type")) << question.dump();
    EXPECT_EQ(question.find("choices")->asArray().size(), 2u);
    const double id = question.find("id")->asNumber();

    // While it waits, nothing else runs, and only its own answer is taken.
    const auto instance = script->Get("/api/instance");
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->status, 409);
    EXPECT_EQ(*jsonOf(instance).find("question"), question);
    const auto upload = act(*script, "upload");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->status, 409);
    const auto answer = [&](double questionId, const std::string& value) {
        return script->Post("/api/question",
                            Json::object().set("id", questionId).set("answer", value).dump(),
                            "application/json");
    };
    EXPECT_EQ(answer(id + 1, "yes")->status, 409);
    EXPECT_EQ(answer(id, "ok")->status, 422);
    EXPECT_EQ(script->Post("/api/question", "{\"id\":", "application/json")->status, 400);
    // Numbers out of their integer's range are refused, never cast.
    EXPECT_EQ(
        script->Post("/api/question", R"({"id":1e308,"answer":6})", "application/json")->status,
        400);
    EXPECT_EQ(answer(id, "")->status, 400);
    EXPECT_EQ(script
                  ->Post("/api/question", R"({"id":)" + Json(id).dump() + R"(,"answer":-1e308})",
                         "application/json")
                  ->status,
              400);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(*jsonOf(script->Get("/api/question")).find("question"), question);

    // "Yes" refuses the connection to the other device type.
    const auto refused = answer(id, "yes");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 200) << refused->body;
    EXPECT_TRUE(jsonOf(script->Get("/api/question")).find("question")->isNull());
    EXPECT_TRUE(eventually([&] {
        return jsonOf(script->Get("/api/instance")).find("connection")->asString() == "offline";
    }));
    EXPECT_TRUE(eventually([&] { return holds(events.text(), "event: answered"); }));
    EXPECT_TRUE(holds(events.text(), "event: question"));
    // The activity list tells how the connection came out, and why.
    EXPECT_TRUE(eventually([&] {
        return holds(events.text(),
                     "Not connected: you refused the device type of the device at polling "
                     "address 0");
    })) << events.text();

    // "No" goes ahead: the device is connected after all (the frame asked again on connect).
    ASSERT_TRUE(act(*script, "connect"));
    question = waitingQuestion(*gui);
    ASSERT_FALSE(question.isNull());
    EXPECT_EQ(answer(question.find("id")->asNumber(), "no")->status, 200);
    EXPECT_TRUE(eventually([&] {
        return jsonOf(script->Get("/api/instance")).find("connection")->asString() == "online";
    }));
    EXPECT_TRUE(eventually([&] { return holds(events.text(), "Connected to the device."); }))
        << events.text();
    gui->signal(SIGINT);
    EXPECT_EQ(gui->waitForExit(15), 0) << gui->output();
    EXPECT_EQ(project(), before);
}

TEST_F(GuiApiTest, anUploadShowsItsProgressAndOnlySavingWritesTheProject) {
    auto gui = startGui(m_programFolder);
    auto script = gui->authorized();
    EventReader events(*gui);
    const auto started = act(*script, "upload");
    ASSERT_TRUE(started);
    EXPECT_EQ(started->status, 202) << started->body;
    EXPECT_GT(jsonOf(started).find("total")->asNumber(), 20);
    Json instance;
    ASSERT_TRUE(eventually([&] {
        instance = jsonOf(script->Get("/api/instance"));
        return instance.find("transfer")->isNull();
    }));
    EXPECT_EQ(instance.find("dataSet")->asString(), "valid");
    EXPECT_TRUE(eventually([&] { return holds(events.text(), "Upload done"); })) << events.text();
    EXPECT_TRUE(holds(events.text(), "\"transfer\":{\"kind\":\"upload\""));
    EXPECT_FALSE(projectExists()); // nothing saved unasked

    const auto saved = act(*script, "save");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 200);
    ASSERT_TRUE(projectExists());
    const std::string savedProject = project();
    EXPECT_TRUE(holds(savedProject, "UC015/smoothed_flow_damping"));

    EXPECT_EQ(act(*script, "erase")->status, 400);
    // Ctrl+C ends the communication and the program; the project stays as saved.
    gui->signal(SIGINT);
    EXPECT_EQ(gui->waitForExit(15), 0) << gui->output();
    EXPECT_TRUE(holds(gui->output(), "Ended.")) << gui->output();
    EXPECT_EQ(project(), savedProject);
    // An open page heard the end before the server stopped.
    EXPECT_TRUE(holds(events.text(), "event: ending")) << events.text();
}

TEST_F(GuiApiTest, aSecondCtrlCEndsAtOnceWhileAQuestionWaits) {
    prepareForeignDevice();
    const std::string before = project();
    auto gui = startGui(m_foreignFolder);
    auto script = gui->authorized();
    ASSERT_TRUE(act(*script, "connect"));
    ASSERT_FALSE(waitingQuestion(*gui).isNull());
    gui->signal(SIGINT);
    ASSERT_TRUE(eventually([&] { return holds(gui->output(), "waits in the browser"); }))
        << gui->output();
    EXPECT_EQ(gui->waitForExit(1), -1); // the first Ctrl+C waits for the answer
    gui->signal(SIGINT);
    EXPECT_EQ(gui->waitForExit(15), 130);
    EXPECT_TRUE(holds(gui->output(), "Ended at once, without a further request to the device"))
        << gui->output();
    EXPECT_EQ(project(), before);
}

// A window whose method runs refuses to close when the program ends and says why in a message
// box; the console tells that the box waits, and the program ends once the method has ended.
TEST_F(GuiApiTest, ctrlCWaitsForARunningMethodAndTheConsoleTellsOfItsQuestion) {
    auto gui = startGui(m_programFolder);
    auto script = gui->authorized();
    const auto opened = script->Post("/api/windows", "{\"function\":18}", "application/json");
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->status, 201) << opened->body;
    const std::string window = "/api/windows/" + jsonOf(opened).find("id")->asString();
    const auto click = [&](const char* button) {
        const auto clicked = script->Post(
            window + "/actions", Json::object().set("name", button).set("action", "click").dump(),
            "application/json");
        return clicked && jsonOf(clicked).find("taken") && jsonOf(clicked).find("taken")->asBool();
    };
    ASSERT_TRUE(click("cmdOk")); // the method runs

    gui->signal(SIGINT);
    const Json question = waitingQuestion(*gui);
    ASSERT_FALSE(question.isNull()) << gui->output();
    const std::string prompt = question.find("prompt")->asString();
    EXPECT_TRUE(eventually([&] {
        return holds(gui->output(), "waits in the browser: \"" + prompt.substr(0, 20));
    })) << gui->output();
    const auto answered = script->Post(
        "/api/question",
        Json::object().set("id", question.find("id")->asNumber()).set("answer", "ok").dump(),
        "application/json");
    ASSERT_TRUE(answered);
    EXPECT_EQ(gui->waitForExit(2), -1) << gui->output(); // the method still runs
    // Until the user acts in the window, it is not asked again, so its box does not come back.
    EXPECT_TRUE(jsonOf(script->Get("/api/question")).find("question")->isNull());

    ASSERT_TRUE(eventually([&] { return click("cmdCancel"); })) << gui->output();
    EXPECT_EQ(gui->waitForExit(15), 0) << gui->output();
}

// The first node of a window's tree whose field holds the text; null when there is none.
Json nodeWith(const Json& node, const char* field, const std::string& text) {
    if (const Json* value = node.find(field); value && value->asString() == text) {
        return node;
    }
    for (const Json& child : node.find("children")->asArray()) {
        Json found = nodeWith(child, field, text);
        if (!found.isNull()) {
            return found;
        }
    }
    return Json();
}

// The node of the parameter control bound to tag in a window's tree; null when there is none.
Json parameterNode(const Json& node, const std::string& tag) {
    return nodeWith(node, "tag", tag);
}

// The tab pages that lead to the control: [tab control id, page] pairs from the root down.
bool pathTo(const Json& node, double id, std::vector<std::pair<double, double>>& tabs) {
    if (node.find("id")->asNumber() == id) {
        return true;
    }
    for (const Json& child : node.find("children")->asArray()) {
        const bool isTabs = node.find("kind")->asString() == "TabControl";
        if (isTabs && child.find("tabPage")) {
            tabs.emplace_back(node.find("id")->asNumber(), child.find("tabPage")->asNumber());
        }
        if (pathTo(child, id, tabs)) {
            return true;
        }
        if (isTabs && child.find("tabPage")) {
            tabs.pop_back();
        }
    }
    return false;
}

TEST_F(GuiApiTest,
       theOfflineWindowOpensEditsThroughItsFieldShowsTheChangeInASecondWindowAndCloses) {
    const auto made =
        testsupport::runProgram(DTM_FRAME_PROGRAM, {"upload", "--project", projectName},
                                m_programFolder.path(), m_work.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    auto gui = startGui(m_programFolder);
    auto script = gui->authorized();
    EventReader events(*gui);
    const auto open = [&] {
        return script->Post("/api/windows", "{\"function\":10}", "application/json");
    };
    const auto first = open();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 201) << first->body;
    const std::string one = jsonOf(first).find("id")->asString();
    const auto second = open();
    ASSERT_TRUE(second);
    ASSERT_EQ(second->status, 201) << second->body;
    const std::string two = jsonOf(second).find("id")->asString();
    EXPECT_EQ(jsonOf(first).find("title")->asString(), "Offline parameterization");
    EXPECT_TRUE(eventually([&] { return holds(events.text(), "event: windowOpened"); }));

    // The tree: the window, its headline and its tab sets, every control with its state.
    const Json tree = *jsonOf(script->Get("/api/windows/" + one)).find("tree");
    EXPECT_EQ(tree.find("name")->asString(), "ctlOP");
    const Json damping = parameterNode(tree, "UC015/smoothed_flow_damping");
    ASSERT_FALSE(damping.isNull());
    EXPECT_EQ(damping.find("kind")->asString(), "Parameter");
    EXPECT_EQ(damping.find("value")->asString(), "3");
    EXPECT_EQ(damping.find("unit")->asString(), "s");
    EXPECT_FALSE(damping.find("shown")->asBool()); // it lies on a tab page not shown yet
    const Json html = *jsonOf(script->Get("/api/windows/" + one + "/html")).find("html");
    EXPECT_TRUE(holds(html.asString(), "data-name=\"ctlOP\""));

    // The user goes to the damping's page and types a new value, committed with Enter.
    std::vector<std::pair<double, double>> tabs;
    ASSERT_TRUE(pathTo(tree, damping.find("id")->asNumber(), tabs));
    const auto act = [&](const std::string& window, const Json& action) {
        return script->Post("/api/windows/" + window + "/actions", action.dump(),
                            "application/json");
    };
    const Json edit = Json::object()
                          .set("control", damping.find("id")->asNumber())
                          .set("action", "type")
                          .set("value", "7.5")
                          .set("commit", true);
    const auto hidden = act(one, edit);
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(jsonOf(hidden).find("taken")->asBool()); // the user cannot reach it yet
    for (const auto& [tabControl, page] : tabs) {
        const auto selected = act(
            one, Json::object().set("control", tabControl).set("action", "tab").set("tab", page));
        ASSERT_TRUE(selected);
        EXPECT_TRUE(jsonOf(selected).find("taken")->asBool()) << selected->body;
    }
    const auto typed = act(one, edit);
    ASSERT_TRUE(typed);
    EXPECT_TRUE(jsonOf(typed).find("taken")->asBool()) << typed->body;
    // The device's rules ran on the data set; the change shows in the other window too.
    const Json inOther = parameterNode(*jsonOf(script->Get("/api/windows/" + two)).find("tree"),
                                       "UC015/smoothed_flow_damping");
    EXPECT_EQ(inOther.find("value")->asString(), "7.5");
    EXPECT_EQ(inOther.find("statusIcon")->asString(), "Changed");
    EXPECT_TRUE(
        eventually([&] { return holds(events.text(), "\"id\":\"" + two + "\",\"changes\""); }));

    // A number with a thousands separator would become another number ("1,000.5" would be 1):
    // the field refuses it with the reason, and the data set keeps what it holds.
    const auto grouped = act(one, Json::object()
                                      .set("control", damping.find("id")->asNumber())
                                      .set("action", "type")
                                      .set("value", "1,000.5")
                                      .set("commit", true));
    ASSERT_TRUE(grouped);
    EXPECT_EQ(grouped->status, 200);
    EXPECT_FALSE(jsonOf(grouped).find("taken")->asBool());
    EXPECT_TRUE(holds(jsonOf(grouped).find("refused")->asString(),
                      "in English 1,000 is one thousand: write 1.5"))
        << grouped->body;
    EXPECT_EQ(parameterNode(*jsonOf(script->Get("/api/windows/" + one)).find("tree"),
                            "UC015/smoothed_flow_damping")
                  .find("value")
                  ->asString(),
              "7.5");

    // Malformed actions are refused and change nothing.
    EXPECT_EQ(act(one, Json::object().set("control", 1).set("action", "click"))->status, 404);
    EXPECT_EQ(
        act(one,
            Json::object().set("control", damping.find("id")->asNumber()).set("action", "erase"))
            ->status,
        400);
    EXPECT_EQ(act(one, Json::object()
                           .set("control", damping.find("id")->asNumber())
                           .set("action", "menu")
                           .set("item", 99))
                  ->status,
              400);

    // Closing releases the window; it is gone from the list and from the window manager.
    const auto closed = script->Delete("/api/windows/" + one);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->status, 200) << closed->body;
    EXPECT_EQ(script->Get("/api/windows/" + one)->status, 404);
    EXPECT_EQ(jsonOf(script->Get("/api/windows")).find("windows")->asArray().size(), 1u);
    EXPECT_TRUE(eventually([&] { return holds(events.text(), "event: windowClosed"); }));
    EXPECT_EQ(script->Post("/api/windows", "{\"function\":99}", "application/json")->status, 404);
    EXPECT_EQ(script->Post("/api/windows", "{\"function\":1e308}", "application/json")->status,
              404);
    // A body that is no JSON is refused before it is read.
    EXPECT_EQ(script->Post("/api/windows", "{\"function\":10}", "text/plain")->status, 415);
    EXPECT_EQ(script->Post("/api/windows", "{\"function\":14}", "application/json")->status, 409);

    // Ctrl+C releases the window that is left; nothing was saved.
    const std::string before = project();
    gui->signal(SIGINT);
    EXPECT_EQ(gui->waitForExit(15), 0) << gui->output();
    EXPECT_EQ(project(), before);
}

// Not connected, a valid project: the diagnosis window's self test connects by itself, runs
// the command, reads until the device reports the end, and the connection it opened closes
// with the window. The frame's own disconnect leaves the instance offline the same way.
TEST_F(GuiApiTest, theSelfTestConnectsByItselfWhenTheInstanceIsOffline) {
    const auto made =
        testsupport::runProgram(DTM_FRAME_PROGRAM, {"upload", "--project", projectName},
                                m_programFolder.path(), m_work.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    GuiProcess gui(DTM_FRAME_PROGRAM,
                   {"gui", "--project", projectName, "--device", "sim,selftest=300"},
                   m_programFolder.path(), m_work.path());
    auto script = gui.authorized();
    const auto connection = [&] {
        return jsonOf(script->Get("/api/instance")).find("connection")->asString();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "never connected" : "after the frame's disconnect");
        ASSERT_EQ(connection(), "offline");
        const auto opened = script->Post("/api/windows", "{\"function\":12}", "application/json");
        ASSERT_TRUE(opened);
        ASSERT_EQ(opened->status, 201) << opened->body;
        const std::string window = "/api/windows/" + jsonOf(opened).find("id")->asString();
        const auto inWindow = [&](const Json& action) {
            const auto done = script->Post(window + "/actions", action.dump(), "application/json");
            return done && jsonOf(done).find("taken") && jsonOf(done).find("taken")->asBool();
        };
        ASSERT_TRUE(
            inWindow(Json::object().set("name", "SSTab1").set("action", "tab").set("tab", 1)));
        ASSERT_TRUE(
            inWindow(Json::object().set("name", "cmdStartSelftest").set("action", "click")));
        // No "The command could not be started.": the window connected.
        EXPECT_TRUE(jsonOf(script->Get("/api/question")).find("question")->isNull());
        EXPECT_TRUE(eventually([&] { return connection() == "online"; })) << gui.output();
        // The wait ends when a reading finds the self test over: the button is enabled again.
        const auto ended = [&] {
            const Json tree = *jsonOf(script->Get(window)).find("tree");
            return nodeWith(tree, "name", "cmdStartSelftest").find("enabled")->asBool() &&
                   nodeWith(tree, "name", "chkCycle").find("shown")->asBool();
        };
        EXPECT_FALSE(ended());
        EXPECT_TRUE(eventually(ended)) << gui.output();
        EXPECT_TRUE(jsonOf(script->Get("/api/question")).find("question")->isNull());
        EXPECT_EQ(connection(), "online");
        const auto closed = script->Delete(window);
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->status, 200) << closed->body;
        EXPECT_TRUE(eventually([&] { return connection() == "offline"; })) << gui.output();
        if (round == 0) {
            // The frame connects and disconnects: the instance is offline as before.
            ASSERT_TRUE(act(*script, "connect"));
            ASSERT_TRUE(eventually([&] { return connection() == "online"; })) << gui.output();
            ASSERT_TRUE(act(*script, "disconnect"));
            ASSERT_TRUE(eventually([&] { return connection() == "offline"; })) << gui.output();
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the release ends
            const auto again = act(*script, "disconnect");
            ASSERT_TRUE(again);
            EXPECT_EQ(again->status, 409) << again->body;
        }
    }
    gui.signal(SIGINT);
    EXPECT_EQ(gui.waitForExit(15), 0) << gui.output();
}

// The page is told what happened: a failed transfer lists each parameter it did not transfer
// with why, a connection that never stood says why once, and an upload asks before it
// replaces edits that were not downloaded.
class GuiTellsTheUserTest : public GuiApiTest {
protected:
    void SetUp() override {
        const auto made =
            testsupport::runProgram(DTM_FRAME_PROGRAM, {"upload", "--project", projectName},
                                    m_programFolder.path(), m_work.path());
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    std::unique_ptr<GuiProcess> startOn(const std::string& device) {
        return std::make_unique<GuiProcess>(
            DTM_FRAME_PROGRAM,
            std::vector<std::string>{"gui", "--project", projectName, "--device", device},
            m_programFolder.path(), m_work.path());
    }
    // The instance once its transfer has ended.
    static Json afterTransfer(httplib::Client& script) {
        Json instance;
        eventually([&] {
            instance = jsonOf(script.Get("/api/instance"));
            return instance.find("transfer")->isNull() && !instance.find("lastTransfer")->isNull();
        });
        return instance;
    }
};

TEST_F(GuiTellsTheUserTest, aRefusedDownloadListsEveryParameterWithWhy) {
    auto gui = startOn("sim,code=all:7:1000");
    auto script = gui->authorized();
    EventReader events(*gui);
    ASSERT_EQ(act(*script, "download")->status, 202);
    const Json instance = afterTransfer(*script);
    const Json& last = *instance.find("lastTransfer");
    EXPECT_EQ(last.find("kind")->asString(), "download");
    EXPECT_EQ(last.find("outcome")->asString(), "failed");
    EXPECT_EQ(last.find("reason")->asString(), "");
    bool language = false;
    for (const Json& parameter : last.find("parameters")->asArray()) {
        if (parameter.find("key")->asString() == "CMD148/language") {
            language = true;
            EXPECT_EQ(parameter.find("status")->asString(),
                      "write-protected or access restricted (response code 7)");
            EXPECT_EQ(parameter.find("label")->asString(), "Display language");
        }
    }
    EXPECT_TRUE(language) << last.dump();
    EXPECT_TRUE(eventually([&] {
        return holds(events.text(), "parameters were not written: see \\\"Last transfer\\\"");
    })) << events.text();
}

TEST_F(GuiTellsTheUserTest, aConnectionThatNeverStandsSaysWhyOnce) {
    auto gui = startOn("sim,no-answer=all:1000");
    auto script = gui->authorized();
    EventReader events(*gui);
    ASSERT_EQ(act(*script, "connect")->status, 202);
    EXPECT_TRUE(eventually([&] {
        return holds(events.text(), "Not connected: no answer at polling address 0.");
    })) << events.text();
    EXPECT_EQ(jsonOf(script->Get("/api/instance")).find("connection")->asString(), "offline");

    ASSERT_EQ(act(*script, "upload")->status, 202);
    const Json last = *afterTransfer(*script).find("lastTransfer");
    EXPECT_EQ(last.find("reason")->asString(), "no answer at polling address 0") << last.dump();
    EXPECT_TRUE(last.find("parameters")->asArray().empty());
    EXPECT_TRUE(eventually([&] {
        return holds(events.text(),
                     "Upload failed: no answer at polling address 0; nothing was read.");
    })) << events.text();
}

TEST_F(GuiTellsTheUserTest, anUploadAsksBeforeItReplacesEditsAndNoReadsNothing) {
    const auto edited = testsupport::runProgram(
        DTM_FRAME_PROGRAM, {"set", "--project", projectName, "UC015/smoothed_flow_damping", "5.5"},
        m_programFolder.path(), m_work.path());
    ASSERT_EQ(edited.exitCode, 0) << edited.err;
    auto gui = startOn("sim");
    auto script = gui->authorized();
    EventReader events(*gui);
    const auto asked = act(*script, "upload");
    ASSERT_TRUE(asked);
    EXPECT_TRUE(jsonOf(asked).find("question")) << asked->body;
    const Json question = waitingQuestion(*gui);
    ASSERT_FALSE(question.isNull());
    EXPECT_TRUE(holds(question.find("prompt")->asString(),
                      "The data set holds 1 changed value that was not downloaded"))
        << question.dump();
    EXPECT_EQ(question.find("default")->asNumber(), 7); // No: nothing is replaced by mistake
    const auto answered = script->Post(
        "/api/question",
        Json::object().set("id", question.find("id")->asNumber()).set("answer", "no").dump(),
        "application/json");
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 200) << answered->body;
    EXPECT_TRUE(eventually([&] { return holds(events.text(), "The upload was not started"); }))
        << events.text();
    const Json instance = jsonOf(script->Get("/api/instance"));
    EXPECT_TRUE(instance.find("transfer")->isNull());
    EXPECT_EQ(instance.find("connection")->asString(), "offline"); // nothing was read
    EXPECT_FALSE(holds(events.text(), "Uploading"));
}

} // namespace
