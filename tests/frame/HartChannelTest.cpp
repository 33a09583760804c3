/*
 * Drives a frame::HartChannel against a scripted device and checks which requests it takes, in
 * what order it answers them and how a connection ends. The fixture ties together a hand-moved
 * clock, a message loop, the device, the channel and a recorder of callbacks. A request's return
 * value says only whether it was taken; the outcome arrives as a recorded event once the loop
 * runs. So a test scripts the device first, then sends, then advances the clock and runs the loop,
 * and reads the event's document last.
 */
#include "frame/HartChannel.h"
#include "frame/ScriptedDevice.h"
#include "kpm/HartCommunicationDocuments.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using frame::HartAnswer;

// What the channel delivered, one entry per event: the event's name, its invoke id (or the
// reference for OnAbort) and the document.
struct Event {
    std::string name;
    std::string id;
    // Stays empty for an abort, which brings no document.
    std::string document;
};

// Appends in the order of the calls, so an index into events is also the order of arrival.
class RecordingEvents : public fdt::IFdtCommunicationEvents {
public:
    std::vector<Event> events;

    void OnAbort(const std::string& reference) override {
        events.push_back({"abort", reference, ""});
    }
    void OnConnectResponse(const std::string& invokeId, const std::string& response) override {
        events.push_back({"connect", invokeId, response});
    }
    void OnDisconnectResponse(const std::string& invokeId, const std::string& response) override {
        events.push_back({"disconnect", invokeId, response});
    }
    void OnTransactionResponse(const std::string& invokeId, const std::string& response) override {
        events.push_back({"transaction", invokeId, response});
    }
};

class HartChannelTest : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the channel already exists when the loop
    // gets its clock and the device its identity. Both are in place before the first request. With
    // the manual clock, delays pass only when a test advances it.
    HartChannelTest() {
        m_loop.setClock(m_clock);
        m_device.setIdentity(frame::DeviceIdentity{60, 164, 0x123456, "FT-101"});
    }

    // Connects and runs the loop; answers the new connection's reference.
    std::string connect(uint8_t address = 0) {
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this
        // function returns a string.
        EXPECT_TRUE(m_channel->ConnectRequest(&m_events, "c1",
                                              kpm::buildConnectRequest({"FT-101", address})));
        m_loop.runUntilIdle();
        const auto parsed = kpm::parseConnectResponse(m_events.events.back().document);
        EXPECT_TRUE(parsed) << parsed.failure;
        // Dropping the connect event lets a test count its own events from index 0.
        m_events.events.clear();
        // A failed connect gives an empty reference instead of reading a document that is not
        // there; the failure is already recorded above.
        return parsed ? parsed.document->communicationReference : std::string();
    }

    // Puts the same reference in the call and in the document, because the channel refuses a pair
    // that differs. The result means accepted, not answered.
    bool send(const std::string& reference, const std::string& invokeId, uint8_t command,
              std::vector<uint8_t> data = {}) {
        return m_channel->TransactionRequest(
            reference, invokeId,
            kpm::buildDataExchangeRequest({reference, command, std::move(data)}));
    }

    // Yields entries such as "transaction t1", so one comparison checks the kind, number and order
    // of the events.
    std::vector<std::string> eventIds() const {
        std::vector<std::string> ids;
        for (const Event& event : m_events.events) {
            ids.push_back(event.name + " " + event.id);
        }
        return ids;
    }

    // Shared with the loop, while the test keeps this handle to move time forward.
    std::shared_ptr<os::ManualClock> m_clock = std::make_shared<os::ManualClock>();
    os::MessageLoop m_loop;
    frame::ScriptedDevice m_device;
    // Declared after the loop and the device it is built from: members are constructed in this
    // order and destroyed in reverse, so both outlive the channel. The pointer lets a test destroy
    // the channel early.
    std::unique_ptr<frame::HartChannel> m_channel =
        std::make_unique<frame::HartChannel>(m_device, m_loop);
    RecordingEvents m_events;
};

TEST_F(HartChannelTest, connectAnswersOnTheLoopWithANewReferenceAndTheDeviceIdentity) {
    ASSERT_TRUE(
        m_channel->ConnectRequest(&m_events, "c1", kpm::buildConnectRequest({"FT-101", 5})));
    // The device has been contacted before ConnectRequest returns, but the user's callback waits
    // for the loop.
    EXPECT_TRUE(m_events.events.empty());
    EXPECT_EQ(m_device.connects(), std::vector<uint8_t>{5});

    m_loop.runUntilIdle();
    ASSERT_EQ(eventIds(), std::vector<std::string>{"connect c1"});
    const auto parsed = kpm::parseConnectResponse(m_events.events[0].document);
    ASSERT_TRUE(parsed) << parsed.failure;
    // The reference differs from connection to connection, so only its length is compared with a
    // fixed value.
    EXPECT_EQ(parsed.document->communicationReference.size(), 38u);
    EXPECT_EQ(parsed.document->manufacturerId, 60);
    EXPECT_EQ(parsed.document->deviceTypeId, 164);
    EXPECT_EQ(parsed.document->deviceId, 0x123456u);
    EXPECT_EQ(parsed.document->shortAddress, 5);
    EXPECT_EQ(m_channel->openReference(), parsed.document->communicationReference);
}

TEST_F(HartChannelTest, itSupportsHartAloneInAnFdtDocumentOfTheHartNamespace) {
    pugi::xml_document document;
    // The string is a temporary that dies with this statement; load_string parses its own copy, so
    // the nodes read below stay valid.
    ASSERT_TRUE(document.load_string(m_channel->GetSupportedProtocols().c_str()));
    const pugi::xml_node root = document.document_element();
    EXPECT_STREQ(root.name(), "FDT");
    EXPECT_EQ(root.attribute("xmlns").value(), kpm::hartCommunicationNamespace);
    EXPECT_EQ(root.attribute("xmlns:fdt").value(), kpm::fdtDataTypesNamespace);
    const pugi::xml_node protocols = root.child("SupportedProtocols");
    ASSERT_EQ(std::distance(protocols.begin(), protocols.end()), 1);
    EXPECT_STREQ(protocols.first_child().name(), "SupportedProtocol");
    EXPECT_STREQ(protocols.first_child().attribute("protocol").value(), "HART");
}

TEST_F(HartChannelTest, connectToAnAddressWithoutDeviceAnswersNoDeviceAndKeepsNoConnection) {
    // Without an identity the device counts as absent. The request is still accepted, and the
    // absence is reported in the connect answer.
    m_device.setIdentity(std::nullopt);
    ASSERT_TRUE(m_channel->ConnectRequest(&m_events, "c1", kpm::buildConnectRequest({"", 3})));
    m_loop.runUntilIdle();

    const auto parsed = kpm::parseConnectResponse(m_events.events.at(0).document);
    ASSERT_TRUE(parsed.error) << parsed.failure;
    EXPECT_EQ(parsed.error->errorCode, kpm::CommunicationErrorCode::noDevice);
    EXPECT_EQ(m_channel->openReference(), "");
}

TEST_F(HartChannelTest, transactionCarriesTheRequestBytesAndAnswersAfterTheDeviceDelay) {
    const std::string reference = connect();
    // The two leading numbers differ, so an exchange of their places in the response would be
    // noticed.
    m_device.queueAnswer(149, HartAnswer{0x07, 0x40, {0x01, 0x02}, 200ms});

    ASSERT_TRUE(send(reference, "t1", 149, {0xAA, 0xBB}));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(m_device.requests(),
              (std::vector<frame::ScriptedDevice::Request>{{149, {0xAA, 0xBB}}}));

    // Running at time 0 exposes an answer that ignores its delay. At 199 ms there must still be
    // silence, and the last millisecond completes the 200.
    m_loop.runUntilIdle();
    m_clock->advance(199ms);
    m_loop.runUntilIdle();
    EXPECT_TRUE(m_events.events.empty());

    m_clock->advance(1ms);
    m_loop.runUntilIdle();
    ASSERT_EQ(eventIds(), std::vector<std::string>{"transaction t1"});
    const auto parsed = kpm::parseDataExchangeResponse(m_events.events[0].document);
    ASSERT_TRUE(parsed) << parsed.failure;
    EXPECT_EQ(*parsed.document,
              (kpm::DataExchangeResponse{reference, 149, 0x07, 0x40, {0x01, 0x02}}));
}

TEST_F(HartChannelTest, answersOfOneConnectionArriveInRequestOrderWhateverTheirDelays) {
    const std::string reference = connect();
    // The second answer is ready at once but has to wait for the first, which takes 300 ms. The
    // third command meets silence and ends by the timeout.
    m_device.queueAnswer(1, HartAnswer{0, 0, {}, 300ms});
    m_device.queueAnswer(2, HartAnswer{0, 0, {}, 0ms});
    m_device.queueNoAnswer(3);
    m_channel->setNoAnswerTimeout(100ms);

    ASSERT_TRUE(send(reference, "t1", 1));
    ASSERT_TRUE(send(reference, "t2", 2));
    ASSERT_TRUE(send(reference, "t3", 3));
    // Accepted with three answers outstanding; the disconnect takes its place behind them instead
    // of cutting them off.
    ASSERT_TRUE(m_channel->DisconnectRequest(reference, "d1"));
    // Five steps reach 500 ms. The slow answer and the timeout add up to 300 + 100 = 400 ms, so
    // everything has arrived even if the timeout starts only when the third request has its turn.
    for (int step = 0; step < 5; ++step) {
        m_clock->advance(100ms);
        m_loop.runUntilIdle();
    }

    EXPECT_EQ(eventIds(), (std::vector<std::string>{"transaction t1", "transaction t2",
                                                    "transaction t3", "disconnect d1"}));
    // Silence is delivered as an ordinary transaction event whose document holds an error.
    const auto silent = kpm::parseDataExchangeResponse(m_events.events[2].document);
    ASSERT_TRUE(silent.error);
    EXPECT_EQ(silent.error->errorCode, kpm::CommunicationErrorCode::noResponse);
    EXPECT_EQ(m_device.disconnects(), 1);
    EXPECT_EQ(m_channel->openReference(), "");
}

TEST_F(HartChannelTest, requestsTheChannelCannotTakeAnswerFalseAndReachNoDevice) {
    const std::string reference = connect();
    // Correct in itself, so that in the first case the reference passed to the call is the only
    // thing wrong.
    const std::string valid = kpm::buildDataExchangeRequest({reference, 1, {}});
    struct Case {
        const char* what;
        // Held as a callable so that each request is made inside the loop below, under the trace
        // that names its case.
        std::function<bool()> request;
    };
    const Case cases[] = {
        {"unknown reference", [&] { return m_channel->TransactionRequest("{other}", "t", valid); }},
        {"document of another reference",
         [&] {
             return m_channel->TransactionRequest(
                 reference, "t", kpm::buildDataExchangeRequest({"{other}", 1, {}}));
         }},
        {"malformed document",
         [&] { return m_channel->TransactionRequest(reference, "t", "<FDT"); }},
        {"connect request in place of a data exchange",
         [&] {
             return m_channel->TransactionRequest(reference, "t",
                                                  kpm::buildConnectRequest({"", 0}));
         }},
        {"second connection",
         [&] {
             // Refused because the connection opened above is still there.
             return m_channel->ConnectRequest(&m_events, "c", kpm::buildConnectRequest({"", 0}));
         }},
        {"connect without callback",
         [&] {
             return m_channel->ConnectRequest(nullptr, "c", kpm::buildConnectRequest({"", 0}));
         }},
        {"disconnect of an unknown reference",
         [&] { return m_channel->DisconnectRequest("{other}", "d"); }},
        {"abort of an unknown reference", [&] { return m_channel->AbortRequest("{other}"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.request());
    }
    // Gives a refused request the chance to show a stray event. The single connect counted below
    // is the one made by the helper.
    m_loop.runUntilIdle();
    EXPECT_TRUE(m_device.requests().empty());
    EXPECT_EQ(m_device.connects().size(), 1u);
    EXPECT_TRUE(m_events.events.empty());

    // The loop does not run after this, so the reference is refused from the moment the disconnect
    // is accepted, not from its answer.
    ASSERT_TRUE(m_channel->DisconnectRequest(reference, "d1"));
    EXPECT_FALSE(send(reference, "t", 1));
    EXPECT_FALSE(m_channel->DisconnectRequest(reference, "d2"));
}

TEST_F(HartChannelTest, abortEndsTheConnectionAtOnceAndDropsItsPendingAnswers) {
    const std::string reference = connect();
    m_device.queueAnswer(1, HartAnswer{0, 0, {}, 50ms});
    ASSERT_TRUE(send(reference, "t1", 1));

    ASSERT_TRUE(m_channel->AbortRequest(reference));
    // Goes past the 50 ms at which the dropped answer was due. The user hears nothing, not even of
    // the abort it asked for itself.
    m_clock->advance(100ms);
    m_loop.runUntilIdle();

    EXPECT_TRUE(m_events.events.empty());
    EXPECT_EQ(m_device.disconnects(), 1);
    EXPECT_FALSE(send(reference, "t2", 1));
    EXPECT_NE(connect(), reference);
}

TEST_F(HartChannelTest, aBrokenLinkTellsTheUserThroughOnAbort) {
    const std::string reference = connect();
    m_device.queueAnswer(1, HartAnswer{0, 0, {}, 50ms});
    ASSERT_TRUE(send(reference, "t1", 1));

    // Returns true while there is a connection to break. The user hears of it on the loop, and the
    // abort replaces the pending answer to t1.
    ASSERT_TRUE(m_channel->breakConnection());
    EXPECT_TRUE(m_events.events.empty());
    m_clock->advance(100ms);
    m_loop.runUntilIdle();

    EXPECT_EQ(eventIds(), std::vector<std::string>{"abort " + reference});
    EXPECT_FALSE(m_channel->breakConnection());

    // Broken before the connect was answered: the user, who knows no reference yet, hears it
    // as the answer to its connect.
    m_events.events.clear();
    ASSERT_TRUE(
        m_channel->ConnectRequest(&m_events, "c2", kpm::buildConnectRequest({"FT-101", 0})));
    ASSERT_TRUE(m_channel->breakConnection());
    m_loop.runUntilIdle();
    ASSERT_EQ(eventIds(), std::vector<std::string>{"connect c2"});
    const auto parsed = kpm::parseConnectResponse(m_events.events[0].document);
    ASSERT_TRUE(parsed.error) << parsed.failure;
    EXPECT_EQ(parsed.error->errorCode, kpm::CommunicationErrorCode::aborted);
    EXPECT_EQ(m_channel->openReference(), "");
}

TEST_F(HartChannelTest, aDestroyedChannelDeliversNothingMore) {
    const std::string reference = connect();
    m_device.queueAnswer(1, HartAnswer{0, 0, {}, 50ms});
    ASSERT_TRUE(send(reference, "t1", 1));
    // Nothing is scripted for command 2, so two requests are outstanding when the channel goes
    // away.
    ASSERT_TRUE(send(reference, "t2", 2));

    // The loop outlives the channel here, so work left on it must not reach the user any more.
    m_channel.reset();
    m_clock->advance(100ms);
    m_loop.runUntilIdle();
    EXPECT_TRUE(m_events.events.empty());
}

TEST_F(HartChannelTest, theUserMaySendTheNextRequestFromInsideAnAnswer) {
    const std::string reference = connect();
    struct Chained : RecordingEvents {
        std::function<void()> next;
        void OnTransactionResponse(const std::string& invokeId,
                                   const std::string& response) override {
            RecordingEvents::OnTransactionResponse(invokeId, response);
            if (next) {
                // Empties next before calling it, so the answer to t2 finds nothing to run and the
                // chain stops after one more request.
                std::exchange(next, nullptr)();
            }
        }
    } chained;
    // The channel holds one connection at a time, so the helper's must go before one with the
    // chained callback can open.
    m_channel->AbortRequest(reference);
    ASSERT_TRUE(m_channel->ConnectRequest(&chained, "c", kpm::buildConnectRequest({"", 0})));
    m_loop.runUntilIdle();
    const std::string second =
        kpm::parseConnectResponse(chained.events.back().document).document->communicationReference;
    chained.next = [&] { EXPECT_TRUE(send(second, "t2", 2)); };

    // No answer is scripted and the clock stands still, yet one run of the loop delivers both
    // answers: one connect and two transactions make three events.
    ASSERT_TRUE(send(second, "t1", 1));
    m_loop.runUntilIdle();
    ASSERT_EQ(chained.events.size(), 3u);
    EXPECT_EQ(chained.events[2].id, "t2");
}

} // namespace

namespace {

using namespace std::chrono_literals;

TEST_F(HartChannelTest, anAnswerSlowerThanTheAnswerTimeoutIsNoAnswerOnceTheTimeoutPassed) {
    struct Case {
        std::chrono::milliseconds delay;
        bool answered;
        // The smaller of the delay and the 2000 ms timeout. A delay equal to the timeout still
        // counts as answered.
        std::chrono::milliseconds heardAfter;
    };
    const Case cases[] = {
        {1999ms, true, 1999ms},
        {2000ms, true, 2000ms},
        {2001ms, false, 2000ms},
        {100000ms, false, 2000ms},
    };
    m_channel->setAnswerTimeout(2000ms);
    const std::string reference = connect();
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay.count());
        // The cases share one connection, so each starts with an empty record.
        m_events.events.clear();
        m_device.queueAnswer(1, HartAnswer{0, 0, {0x01}, c.delay});
        ASSERT_TRUE(send(reference, "t" + std::to_string(++id), 1));
        m_loop.runUntilIdle();
        // Stops one millisecond short. For the 2001 ms case that is 1999 ms of silence, then the
        // error at 2000 ms. The case after it also shows that the late answer, due one millisecond
        // into its wait, is not delivered.
        m_clock->advance(c.heardAfter - 1ms);
        m_loop.runUntilIdle();
        EXPECT_TRUE(m_events.events.empty());
        m_clock->advance(1ms);
        m_loop.runUntilIdle();
        ASSERT_EQ(m_events.events.size(), 1U);
        const auto parsed = kpm::parseDataExchangeResponse(m_events.events[0].document);
        EXPECT_EQ(static_cast<bool>(parsed), c.answered);
        if (!c.answered) {
            ASSERT_TRUE(parsed.error);
            EXPECT_EQ(parsed.error->errorCode, kpm::CommunicationErrorCode::noResponse);
        }
    }
}

} // namespace
