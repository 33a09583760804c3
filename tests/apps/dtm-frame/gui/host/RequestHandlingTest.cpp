/*
 * Checks the parts a request passes through: Json text in both directions, the guard that judges
 * host, token and origin, the gate that runs work on the model's thread, and the answers that
 * message buttons offer. The Json tests take nlohmann's library as the measure for what is
 * written. The gate tests run a real message loop on a second thread, where a task can stop in the
 * middle to ask a question; the test thread then plays the user and answers it. A question that a
 * test raises has to be answered before the test ends, as the task waiting for it holds the loop.
 */
#include "host/Json.h"
#include "host/MessageAnswers.h"
#include "host/ModelGate.h"
#include "host/RequestGuard.h"
#include "os/MessageLoop.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using host::Json;
using host::ModelGate;
using host::RequestFacts;
using host::RequestGuard;

TEST(HostJson, readsWhatItWritesAndEscapesForAScriptElement) {
    const Json value = Json::object()
                           .set("text", "a \"b\"\n<script>\x01")
                           .set("number", 12.5)
                           .set("list", Json::array().push(true).push(Json()).push(-3));
    const std::string text = value.dump();
    // With no "<" in the output, a text containing "</script>" cannot end the script element it is
    // embedded in.
    EXPECT_EQ(text.find('<'), std::string::npos) << text;
    EXPECT_EQ(Json::parse(text), value);
    // The second escape is a surrogate pair: (0xD83D - 0xD800) * 0x400 + (0xDE00 - 0xDC00) +
    // 0x10000 = 0x1F600, which is four bytes in UTF-8.
    EXPECT_EQ(Json::parse(R"({"u":"\u00e4\ud83d\ude00"})").find("u")->asString(),
              "\xC3\xA4\xF0\x9F\x98\x80");
    EXPECT_EQ(Json::parse("\"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\"").asString(),
              "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
    // An answer is always UTF-8: a stray byte or a cut character shows as U+FFFD.
    EXPECT_EQ(Json("a\xFF\xC3\xA4\xE2\x82").dump(), "\"a\xEF\xBF\xBD\xC3\xA4\xEF\xBF\xBD\"");
    // Whole numbers are written without a fraction.
    EXPECT_EQ(Json::object().set("n", 3).set("f", 0.5).dump(), R"({"n":3,"f":0.5})");
}

// The host writes its answers itself; they stay what the JSON library writes, byte for byte
// ("<" escaped besides).
TEST(HostJson, writesEveryValueAsTheJsonLibraryDoes) {
    using Library = nlohmann::ordered_json;
    // The expected text: no indentation, characters beyond ASCII left as they are, bad bytes
    // replaced. In JSON a "<" can stand only inside a string, so replacing it throughout the
    // finished text is correct. The replacement holds no "<", so the search moves on.
    const auto library = [](const Library& value) {
        std::string text = value.dump(-1, ' ', false, Library::error_handler_t::replace);
        for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at)) {
            text.replace(at, 1, "\\u003c");
        }
        return text;
    };
    std::string controls;
    // Every ASCII character including NUL, the quote, the backslash and "<". It is built up one by
    // one because a literal turned into a string would end at the NUL.
    for (int c = 0; c < 0x80; ++c) {
        controls += static_cast<char>(c);
    }
    const std::vector<std::string> texts{
        "", controls, "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80 <b>&amp;</b>",
        // Not UTF-8: stray, cut, overlong, a surrogate, above U+10FFFF.
        "a\xFF", "\xC3", "x\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80z",
        "\xF0\x9F\x98", "ok\x80\x80ok"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(Json(text).dump(), library(Library(text)));
        EXPECT_EQ(host::jsonQuoted(text), library(Library(text)));
        // The same text as key and as value, since a key needs the same escapes. The library reads
        // a list of pairs that begin with a string as an object.
        EXPECT_EQ(Json::object().set(text, text).dump(), library(Library{{text, text}}));
    }
    for (const double number : {0.0, -0.0, 1.0, -42.0, 0.5, 338.4, 1e-7, 1.5e300, -2.5e-300,
                                9007199254740993.0, 9.3e18, -9.3e18, 123456789012.0, 0.1 + 0.2}) {
        SCOPED_TRACE(number);
        // Whole numbers are compared with the library's integer form and others with its double
        // form: the library writes the double 1.0 as "1.0", where "1" is wanted here. 9.3e18 lies
        // above the largest int64_t, about 9.22e18, and so is compared as a double.
        const auto whole = Json(number).integer<int64_t>();
        EXPECT_EQ(Json(number).dump(), whole ? library(Library(*whole)) : library(Library(number)));
    }
    // JSON has no notation for infinity.
    EXPECT_EQ(Json(std::numeric_limits<double>::infinity()).dump(), "null");
    EXPECT_EQ(Json::object()
                  .set("a", Json::array())
                  .set("b", Json::object())
                  .set("c", Json::array().push(Json()).push(false).push(Json::object().set("d", 1)))
                  .dump(),
              R"({"a":[],"b":{},"c":[null,false,{"d":1}]})");
}

// Long texts are written several bytes at a time and in blocks: each byte that needs an escape
// or a look, wherever it falls in a text (a word's first or last byte, the end of a block, a
// character across that end), is written as the library writes it.
TEST(HostJson, writesALongTextAsTheJsonLibraryDoesWhereverItsEscapesFall) {
    using Library = nlohmann::ordered_json;
    const auto library = [](const std::string& text) {
        std::string out = Library(text).dump(-1, ' ', false, Library::error_handler_t::replace);
        for (std::size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at)) {
            out.replace(at, 1, "\\u003c");
        }
        return out;
    };
    // One example of each kind: short escapes, control characters, 0x7F, which needs no escape,
    // characters of two, three and four bytes, a stray byte and a cut character.
    const std::vector<std::string> looks{
        "\"",   "\\",      "<",        "\n",           "\x01",
        "\x1F", "\x7F",    "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "\xFF", "\xE2\x82"};
    std::vector<std::size_t> offsets;
    // Offsets 0 to 23 put the piece at every position of three eight-byte words.
    for (std::size_t at = 0; at < 24; ++at) {
        offsets.push_back(at);
    }
    // These lie around 4096, so a character of several bytes also falls across that boundary: one
    // of four bytes at 4094 has two on each side.
    for (std::size_t at = 4085; at < 4100; ++at) {
        offsets.push_back(at);
    }
    // From 8190 a character of three bytes reaches across 8192.
    offsets.push_back(8190);
    for (const std::string& look : looks) {
        for (const std::size_t at : offsets) {
            SCOPED_TRACE(::testing::PrintToString(look) + " at " + std::to_string(at));
            // The tail of 0 to 12 bytes varies how much follows the piece. At offsets 0, 13, 4095
            // and 8190 there is none, so a cut character is also tried as the very end of a text.
            const std::string text = std::string(at, 'a') + look + std::string(at % 13, 'b');
            ASSERT_EQ(host::jsonQuoted(text), library(text));
            ASSERT_EQ(Json::object().set("html", text).dump(), "{\"html\":" + library(text) + "}");
        }
    }
    // A text as a window's HTML is: an escape every few bytes, over many blocks.
    std::string html;
    while (html.size() < 30000) {
        html += "<div class=\"ctl\" data-name=\"ctl\xC3\xA4\">a\tb</div>";
    }
    EXPECT_EQ(host::jsonQuoted(html), library(html));
}

// integer() yields a value only if nothing would be lost: no rounding, no clamping and no reading
// of numbers out of strings.
TEST(HostJson, takesAnIntegerOnlyWhenItIsWholeAndWithinItsType) {
    struct Case {
        const char* text;
        std::optional<int32_t> asInt32;
        std::optional<uint64_t> asUnsigned;
    };
    // 2147483648 is one more than the largest int32_t, so only the unsigned type takes it.
    // 9223372036854775808 is 2^63 and is refused even for uint64_t, which could hold it.
    const std::vector<Case> cases{
        {"7", 7, 7},
        {"-2147483648", INT32_MIN, std::nullopt},
        {"2147483648", std::nullopt, 2147483648u},
        {"1e308", std::nullopt, std::nullopt},
        {"-1e308", std::nullopt, std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"2.5", std::nullopt, std::nullopt},
        {"\"7\"", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Json value = Json::parse(c.text);
        EXPECT_EQ(value.integer<int32_t>(), c.asInt32);
        EXPECT_EQ(value.integer<uint64_t>(), c.asUnsigned);
    }
}

TEST(HostJson, refusesMalformedTextWithAReason) {
    const std::vector<std::string> malformed{
        "",
        "{",
        R"({"a":})",
        R"({"a" 1})",
        "[1,]",
        R"("open)",
        "tru",
        "1.2.3",
        "01x",
        R"("\x")",
        "\"\x01\"",
        R"("\ud800")",
        "{} extra",
        "NaN",
        "1e999",
        std::string(40, '[') + std::string(40, ']'),
        // bytes that are no UTF-8: a stray byte, an overlong "/", a surrogate, a cut character
        "\"\xFF\"",
        "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xE2\x82\"",
        "\"\xF4\x90\x80\x80\"",
        "-1e400",
    };
    for (const std::string& text : malformed) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Json::parse(text), host::JsonError);
    }
    // The reason never repeats the text it refuses.
    try {
        // The string is never closed, so the error arises after 10000 characters that a careless
        // message would quote.
        Json::parse("[\"" + std::string(10000, 'x') + " tru");
        ADD_FAILURE() << "a malformed text was taken";
    } catch (const host::JsonError& error) {
        EXPECT_LT(std::string(error.what()).size(), 200u) << error.what();
    }
}

// Shared by the guards and the facts below, so that a request carries the right token unless a
// case changes it.
const std::string token(64, 'a');

// A request that passes the token check; origin, fetch site, query token and page file keep their
// defaults. Each case then changes just the facts it is about.
RequestFacts request(std::string method, std::string hostHeader) {
    RequestFacts facts;
    facts.method = std::move(method);
    facts.host = std::move(hostHeader);
    facts.bearerToken = token;
    return facts;
}

TEST(HostRequestGuard, answersOnlyItsOwnHostWithTheTokenAndNoForeignWrites) {
    const RequestGuard guard(token, 8123);
    struct Case {
        const char* what;
        RequestFacts facts;
        bool allowed;
        // What check() is to report as status; an allowed request has 0.
        int status;
    };
    std::vector<Case> cases;
    cases.push_back({"own host by address", request("GET", "127.0.0.1:8123"), true, 0});
    // The host name is compared without regard to case.
    cases.push_back({"own host by name", request("GET", "LocalHost:8123"), true, 0});
    cases.push_back({"another port", request("GET", "127.0.0.1:8124"), false, 421});
    cases.push_back({"a rebound name", request("GET", "attacker.example:8123"), false, 421});
    cases.push_back({"no host", request("GET", ""), false, 421});
    {
        RequestFacts facts = request("GET", "127.0.0.1:8123");
        facts.bearerToken.clear();
        cases.push_back({"no token", facts, false, 403});
        // Each push_back copies the facts, so changing them afterwards leaves the earlier cases as
        // they were.
        facts.pageFile = true;
        cases.push_back({"a page file without token", facts, true, 0});
        // A page file is excused from the token but not from the host check, hence 421 and not
        // 403.
        facts.host = "attacker.example:8123";
        cases.push_back({"a page file of a rebound name", facts, false, 421});
        facts = request("GET", "127.0.0.1:8123");
        // As long as the right token and different only in its last character, so a comparison of
        // length or beginning alone would let it pass.
        facts.bearerToken = token.substr(1) + "b";
        cases.push_back({"a wrong token", facts, false, 403});
        facts.bearerToken.clear();
        // The header token is empty here, so the one in the address has to suffice by itself.
        facts.queryToken = token;
        cases.push_back({"the token in the address", facts, true, 0});
    }
    {
        RequestFacts facts = request("POST", "127.0.0.1:8123");
        // These writes all carry the right token; what decides is where they come from. One
        // foreign sign is enough for 403, whether it is the origin or the fetch site.
        facts.origin = "http://127.0.0.1:8123";
        facts.fetchSite = "same-origin";
        cases.push_back({"a write of its own page", facts, true, 0});
        facts.origin = "http://evil.example";
        cases.push_back({"a write of another origin", facts, false, 403});
        facts.origin = "null";
        cases.push_back({"a write of an opaque origin", facts, false, 403});
        facts.origin.clear();
        facts.fetchSite = "cross-site";
        cases.push_back({"a cross-site write without origin", facts, false, 403});
        facts.fetchSite.clear();
        // Both facts are empty now: a caller that sends neither is judged by host and token alone.
        cases.push_back({"a script's write", facts, true, 0});
    }
    {
        RequestFacts facts = request("GET", "127.0.0.1:8123");
        facts.origin = "http://evil.example";
        cases.push_back(
            {"a read of another origin (the browser keeps the answer from it)", facts, true, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const host::Verdict verdict = guard.check(c.facts);
        EXPECT_EQ(verdict.allowed, c.allowed) << verdict.reason;
        EXPECT_EQ(verdict.status, c.status);
    }
}

TEST(HostRequestGuard, makesNewRandomTokensAndNeverRepeatsALongHost) {
    const RequestGuard guard(token, 8123);
    // The reason stays under 200 characters although the host has 5000, so it cannot contain it.
    const host::Verdict verdict = guard.check(request("GET", std::string(5000, 'h')));
    EXPECT_EQ(verdict.status, 421);
    EXPECT_LT(verdict.reason.size(), 200u);
    const std::string first = RequestGuard::newToken();
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, RequestGuard::newToken());
}

// A model loop on a thread of its own, as the frame runs it, and the gate into it.
class ModelGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A local that the thread uses by reference. That is sound only because SetUp waits for it
        // to be set before returning.
        std::promise<void> ready;
        m_thread = std::thread([this, &ready] {
            // current() has to be called on this thread to give the loop that runs here. Loop and
            // gate both exist before ready is set, so a test may use them right away.
            m_loop = &os::MessageLoop::current();
            m_gate = std::make_unique<ModelGate>(
                *m_loop, [this](const host::Question&) { ++m_asked; },
                [this](uint64_t, int32_t answer) { m_lastAnswer = answer; });
            ready.set_value();
            m_loop->run();
            // The gate is closed and destroyed on the loop's own thread once run() has returned,
            // while the loop is still there.
            m_gate->close();
            m_gate.reset();
        });
        ready.get_future().wait();
    }
    void TearDown() override {
        // quit() makes run() return, and join() then waits until the gate is gone. Without the
        // join, destroying a running std::thread would end the process.
        m_loop->quit();
        m_thread.join();
    }
    // Waits until a question waits.
    host::Question waitingQuestion() {
        // Tries for at least a second. If no question comes, value() throws and the test fails
        // without hanging.
        for (int i = 0; i < 500 && !m_gate->question(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return m_gate->question().value();
    }

    os::MessageLoop* m_loop = nullptr;
    std::unique_ptr<ModelGate> m_gate;
    std::thread m_thread;
    // Atomic because the callbacks set these while the test thread reads them.
    std::atomic<int> m_asked{0};
    std::atomic<int32_t> m_lastAnswer{0};
};

TEST_F(ModelGateTest, runsEachRequestOnTheLoopsThreadAndAnswersItsResult) {
    std::thread::id ranOn;
    // call() returns only after the task has ended, so writing to ranOn through a reference needs
    // no lock.
    const auto outcome = m_gate->call([&] {
        ranOn = std::this_thread::get_id();
        return Json(42);
    });
    EXPECT_EQ(outcome.kind, ModelGate::Outcome::Kind::Done);
    EXPECT_EQ(outcome.result, Json(42));
    EXPECT_EQ(ranOn, m_thread.get_id());
    // An exception does not leave the loop or reach the caller; its text comes back in the
    // outcome. The return type is written out because a lambda that only throws would otherwise
    // return void.
    const auto failed = m_gate->call([]() -> Json { throw std::runtime_error("refused"); });
    EXPECT_EQ(failed.kind, ModelGate::Outcome::Kind::Failed);
    EXPECT_EQ(failed.error, "refused");
}

TEST_F(ModelGateTest, aQuestionWaitsForItsAnswerAndTakesNothingElseMeanwhile) {
    // The task is still on the loop's thread when call() returns, and it refers to this variable.
    // It must therefore get its answer before the test's scope ends.
    std::atomic<int32_t> answerSeen{0};
    // The request's task asks; its caller hears the question instead of a result.
    const auto asked = m_gate->call([&] {
        answerSeen = m_gate->presenter().showMessage("Write it?", 4 + 0x20 + 0x100);
        return Json("written");
    });
    // The rest of the test needs the question, so anything but Asked ends it here.
    ASSERT_EQ(asked.kind, ModelGate::Outcome::Kind::Asked);
    const host::Question question = asked.question.value();
    EXPECT_EQ(question.prompt, "Write it?");
    // The buttons add up to 4 + 0x20 + 0x100 = 0x124, which the table of button sets below also
    // maps to 6 and 7.
    EXPECT_EQ(question.answers, (std::vector<int32_t>{6, 7}));
    EXPECT_EQ(question.defaultAnswer, 7); // the second button is the default
    EXPECT_EQ(question.icon, "question");
    EXPECT_EQ(m_asked, 1);

    // Nobody answers for the user: other requests are not run while it waits, and a wrong
    // or foreign answer changes nothing.
    bool ran = false;
    // Returns although the loop's thread is held by the waiting question: the task is turned down,
    // not queued.
    const auto other = m_gate->call([&] {
        ran = true;
        return Json();
    });
    EXPECT_EQ(other.kind, ModelGate::Outcome::Kind::NotRun);
    // The id ties an answer to its question, so one meant for another question cannot settle this
    // one.
    EXPECT_EQ(m_gate->answer(question.id + 1, 6).kind,
              ModelGate::AnswerOutcome::Kind::WrongQuestion);
    // The id is right, but 1 is not among the offered 6 and 7.
    EXPECT_EQ(m_gate->answer(question.id, 1).kind, ModelGate::AnswerOutcome::Kind::NotOffered);
    EXPECT_TRUE(m_gate->question().has_value());

    // The answer returns to the waiting call; the one who answered hears how the task ended.
    const auto answered = m_gate->answer(question.id, 7);
    ASSERT_EQ(answered.kind, ModelGate::AnswerOutcome::Kind::Accepted);
    ASSERT_TRUE(answered.followUp.has_value());
    // answer() waits for the resumed task, so its result arrives as the follow-up of the answer
    // and not through the first call.
    EXPECT_EQ(answered.followUp->kind, ModelGate::Outcome::Kind::Done);
    EXPECT_EQ(answered.followUp->result, Json("written"));
    EXPECT_EQ(answerSeen, 7);
    EXPECT_EQ(m_lastAnswer, 7);
    EXPECT_FALSE(m_gate->question().has_value());
    // An accepted answer uses the question up, so sending it twice has no second effect.
    EXPECT_EQ(m_gate->answer(question.id, 7).kind, ModelGate::AnswerOutcome::Kind::NoQuestion);
    EXPECT_FALSE(ran);
}

TEST_F(ModelGateTest, aQuestionOfTheLoopItselfWaitsUntilSomeoneAnswers) {
    // An asynchronous completion asks: no request waits for it, a page asks the gate for it.
    m_loop->post([this] { m_gate->presenter().showMessage("Done.", 0); });
    // post() does not wait for the task, so the test has to poll until the question appears.
    const host::Question question = waitingQuestion();
    EXPECT_EQ(question.answers, (std::vector<int32_t>{1}));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(m_gate->question().has_value()); // still waiting: no time-out answers it
    const auto answered = m_gate->answer(question.id, 1);
    EXPECT_EQ(answered.kind, ModelGate::AnswerOutcome::Kind::Accepted);
    // No request started this task, so there is no result to pass on.
    EXPECT_FALSE(answered.followUp.has_value());
    // The gate takes requests again once the question is settled.
    EXPECT_EQ(m_gate->call([] { return Json(1); }).kind, ModelGate::Outcome::Kind::Done);
}

TEST(HostAnswers, everyButtonSetOffersItsAnswersInOrder) {
    // Only part of the number selects the set: 0x30 gives the same answers as 0, and 0x124 the
    // same as 4, its last hexadecimal digit.
    const std::vector<std::pair<int32_t, std::vector<int32_t>>> cases{
        {0, {1}},    {1, {1, 2}}, {2, {3, 4, 5}}, {3, {6, 7, 2}},
        {4, {6, 7}}, {5, {4, 2}}, {0x30, {1}},    {0x124, {6, 7}},
    };
    for (const auto& [buttons, answers] : cases) {
        SCOPED_TRACE(buttons);
        EXPECT_EQ(host::answersOf(buttons), answers);
    }
}

// Each answer a button set offers has its labels and a name that a script answers with.
TEST(HostAnswers, everyOfferedAnswerHasItsLabelsAndANameThatLeadsBack) {
    // These are the six button sets of the table above.
    for (int32_t buttons = 0; buttons <= 5; ++buttons) {
        for (const int32_t answer : host::answersOf(buttons)) {
            SCOPED_TRACE(answer);
            const host::MessageAnswer* text = host::messageAnswer(answer);
            ASSERT_NE(text, nullptr);
            EXPECT_NE(std::string(text->english), "");
            EXPECT_NE(std::string(text->german), "");
            // Compares pointers, so the name has to lead to the very same entry. Two entries
            // sharing a name would fail here.
            EXPECT_EQ(host::messageAnswerNamed(text->name), text);
        }
    }
    // 8 is offered by none of the sets, and an unknown answer gives null, so a caller has to check
    // before using the entry.
    EXPECT_EQ(host::messageAnswer(8), nullptr);
    EXPECT_EQ(host::messageAnswerNamed("Yes"), nullptr); // names are written as given
    EXPECT_EQ(std::string(host::messageAnswer(4)->german), "Wiederholen");
}

} // namespace
