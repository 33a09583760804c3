/*
 * Drives the communication manager of a runtime context over a HART channel to a scripted device
 * and checks connecting, transfers, faults and shutdown. Calls on the manager only start work;
 * connect answers, transaction answers and completions arrive when the message loop runs, so most
 * tests start something, call run() and then look at the outcome. What is checked between a call
 * and run() is the state while an answer is still outstanding. Delayed answers come due on the
 * fixture's manual clock, which run() moves on. Results are read from the recorded completions,
 * the device's request log and the elements' status flags.
 */
#include "CommunicationFixture.h"

#include "RuntimeFakes.h"
#include "kpm/HartCommunicationDocuments.h"
#include "kpm/RuntimeGuiManager.h"
#include "os/Guid.h"

#include "base/Text.h"

#include <set>

namespace commtest {
namespace {

using CommunicationManagerTest = CommunicationFixture;

TEST_F(CommunicationManagerTest, connectCompletesLaterWithTheIdentityCheckOnTheConnectResponse) {
    // The short address comes from this element, so it has to be set before Connect builds its
    // request. The device must later report a connect to address 3.
    at("~/Address").TransientValue = vb::Variant(int16_t{3});
    ASSERT_TRUE(manager().Connect());
    EXPECT_TRUE(manager().CommunicationIsActive());
    EXPECT_FALSE(manager().IsOnline());
    // Connect has returned true, but the loop has not run: the connection counts as active, is not
    // yet online, and the identity has not been checked.
    EXPECT_EQ(identity.checks, 0);

    run();
    EXPECT_TRUE(manager().IsOnline());
    EXPECT_EQ(identity.checks, 1);
    EXPECT_EQ(commObject.get_DeviceManufacturerId(), 60);
    EXPECT_EQ(commObject.get_DeviceDeviceTypeId(), 164);
    EXPECT_EQ(device.connects(), std::vector<uint8_t>{3}); // "~/Address"
}

TEST_F(CommunicationManagerTest, anInactiveCommunicationObjectTakesTheConnectionUnchecked) {
    commObject.put_Active(false);
    // Set to refuse on purpose: if the check were still made, the connection would be cancelled
    // and the test would fail.
    identity.refuse = true;
    ASSERT_TRUE(manager().Connect());
    run();
    EXPECT_TRUE(manager().IsOnline());
    EXPECT_EQ(identity.checks, 0);
    EXPECT_EQ(commObject.get_DeviceManufacturerId(), 60); // the identity is still taken
}

TEST_F(CommunicationManagerTest, connectAnswersFalseOnlyWithoutChannelOrWhenTheRequestIsRefused) {
    manager().put_Communication(nullptr);
    EXPECT_FALSE(manager().Connect());
    EXPECT_FALSE(manager().CommunicationIsActive());

    // The channel carries one connection: a second one is refused.
    manager().put_Communication(&channel);
    RecordingProcess other;
    struct Silent : fdt::IFdtCommunicationEvents {
        void OnAbort(const std::string&) override {}
        void OnConnectResponse(const std::string&, const std::string&) override {}
        void OnDisconnectResponse(const std::string&, const std::string&) override {}
        void OnTransactionResponse(const std::string&, const std::string&) override {}
    } silent;
    // Occupies the channel directly, bypassing the manager, so that the manager's own request is
    // the second one.
    ASSERT_TRUE(channel.ConnectRequest(&silent, "x", kpm::buildConnectRequest({"", 0})));
    EXPECT_FALSE(manager().Connect());
    EXPECT_FALSE(manager().CommunicationIsActive());
    // A refused Connect must not leave a hold behind, or a later Disconnect would be counted
    // against a connection that never existed.
    EXPECT_EQ(manager().holds(), 0);
    // Asks the channel to drop the connection while silent, the local events object it was given,
    // still exists.
    channel.AbortRequest(channel.openReference());
}

TEST_F(CommunicationManagerTest, theConnectionClosesWhenTheLastHoldIsReleased) {
    kpm::TransactionGroup group;
    group.Init(context);
    ASSERT_TRUE(manager().Connect());
    ASSERT_TRUE(manager().Connect());
    // The third hold on one connection, after the two Connect calls. The device still sees a
    // single connect.
    ASSERT_EQ(group.OpenConnection(), kpm::TransactionGroup::connectionOpened);
    run();
    EXPECT_EQ(device.connects().size(), 1u);

    // Two of the three holds are given back. The group's hold alone keeps the connection online
    // until CloseConnection.
    manager().Disconnect();
    manager().Disconnect();
    run();
    EXPECT_TRUE(manager().IsOnline());

    group.CloseConnection();
    EXPECT_TRUE(manager().CommunicationIsActive()); // until the frame answered the disconnect
    run();
    EXPECT_FALSE(manager().CommunicationIsActive());
    EXPECT_EQ(device.disconnects(), 1);

    // One release too many is ignored: the count stays at 0 and does not turn negative, which
    // would swallow the next Connect's hold.
    manager().Disconnect(); // nothing left to release
    EXPECT_EQ(manager().holds(), 0);
}

TEST_F(CommunicationManagerTest, theDeviceReceivesTheBytesTheDataModelBuilt) {
    const std::pair<std::string, bool> requests[] = {
        {"CMD148/", true}, {"CMD148/", false}, {"AO2_function", false}, {"CMD146/", true},
        {"UC013/", true},  {"ADC/", false},    {"CC036", true},         {"CC136", true},
    };
    // Built before anything is sent, so that values taken over from the device's answers cannot
    // enter the expected bytes.
    std::vector<Request> expected;
    for (const auto& [key, write] : requests) {
        expected.push_back(built(key, write));
    }
    ASSERT_TRUE(manager().Connect());
    const std::string id = startProcess({std::begin(requests), std::end(requests)});
    run();

    // Compares the whole log, so the requests must arrive in the order they were queued, without
    // extras or repeats.
    EXPECT_EQ(device.requests(), expected);
    EXPECT_EQ(process.finished, (std::vector<Finished>{{id, kpm::jobSucceeded}}));
}

TEST_F(CommunicationManagerTest, busyAnswersAreRepeatedAsOftenAsTheDataModelAllows) {
    // "DeviceBusyRetries" 3: four busy answers in a row are repeated, the fifth stands.
    for (int i = 0; i < 5; ++i) {
        device.queueAnswer(148, {32, 0, {}, 0ms});
    }
    const std::string id = startProcess({{"CMD148/", false}, {"AO2_function", false}});
    run();

    // Five sends of command 148 and one of 138 make six. The count is asserted first because the
    // checks below index into the log.
    ASSERT_EQ(device.requests().size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(device.requests()[i].command, 148);
    }
    EXPECT_EQ(device.requests()[5].command, 138);
    // The remaining busy answer is recorded in these bits of the element's flags, while the job
    // goes on to the next request and still ends as succeeded.
    EXPECT_EQ(at("CMD148/").get_StatusFlags() & 0xF00000, 0x200000);
    EXPECT_EQ(process.finished, (std::vector<Finished>{{id, kpm::jobSucceeded}}));

    // A proper answer to a later read clears the busy bits again, so the state does not stick to
    // the element.
    device.queueAnswer(148, fullAnswer("CMD148/"));
    startProcess({{"CMD148/", false}});
    run();
    EXPECT_EQ(at("CMD148/").get_StatusFlags() & 0xF00000, 0);
}

TEST_F(CommunicationManagerTest, busyRepetitionsFollowTheConfiguredRetriesAndResendTheSameBytes) {
    const Request read = built("CMD148/", false);
    for (const int retries : {0, 1, 6}) {
        SCOPED_TRACE(retries);
        at("DeviceBusyRetries").TransientValue = vb::Variant(std::to_string(retries));
        // The device's log grows over all rounds, so only the requests after this position belong
        // to the current one.
        const size_t before = device.requests().size();
        // One busy answer more than repeated: retries + 1 repetitions, then the busy class stands.
        for (int i = 0; i < retries + 2; ++i) {
            device.queueAnswer(148, {32, 0, {}, 0ms});
        }
        const std::string id = startProcess({{"CMD148/", false}, {"AO2_function", false}});
        run();

        // With a setting of 0 the command is sent 2 times, with 1 it is sent 3 times and with 6 it
        // is sent 8 times: the first send plus retries + 1 repetitions. The request queued behind
        // it follows once.
        std::vector<Request> expected(static_cast<size_t>(retries) + 2, read);
        expected.push_back(built("AO2_function", false));
        EXPECT_EQ(std::vector<Request>(device.requests().begin() + static_cast<long>(before),
                                       device.requests().end()),
                  expected);
        EXPECT_EQ(at("CMD148/").get_StatusFlags() & 0xF00000, 0x200000);
        EXPECT_EQ(process.finished.back(), (Finished{id, kpm::jobSucceeded}));
    }
}

TEST_F(CommunicationManagerTest, aConnectionRefusedByTheIdentityCheckFailsTheWaitingJobs) {
    identity.refuse = true;
    const std::string id = startProcess({{"CMD148/", false}});
    kpm::TransactionGroup group;
    group.Init(context);
    ASSERT_EQ(group.OpenConnection(), kpm::TransactionGroup::connectionOpened);
    group.AddDataExchangeRequest(at("AO2_function"), false);
    RecordingProcess groupProcess;
    // The loop has not run since the first job was started, so the plain job and the group's job
    // both wait for the same connect answer. One refusal has to end both.
    ASSERT_EQ(group.ExecuteDataExchangeRequests(&groupProcess, false, false), 0);
    run();

    EXPECT_EQ(identity.checks, 1);
    EXPECT_TRUE(device.requests().empty());
    EXPECT_EQ(process.finished, (std::vector<Finished>{{id, kpm::jobLinkFailed}}));
    ASSERT_EQ(groupProcess.finished.size(), 1u);
    // For the group only a result other than 0, the value for success, is required. The plain job
    // above must report the link failure itself.
    EXPECT_NE(groupProcess.finished[0].result, 0);
    EXPECT_FALSE(manager().CommunicationIsActive());
    EXPECT_EQ(channel.openReference(), "");

    // The group's hold went with the connection, and the group connects nothing itself: it
    // shares the next connection.
    identity.refuse = false;
    EXPECT_EQ(group.OpenConnection(), kpm::TransactionGroup::connectionUnavailable);
    ASSERT_TRUE(manager().Connect());
    EXPECT_EQ(group.OpenConnection(), kpm::TransactionGroup::connectionOpened);
}

TEST_F(CommunicationManagerTest, aLinkBrokenBeforeTheConnectWasAnsweredFailsTheWaitingJobs) {
    const std::string id = startProcess({{"CMD148/", false}});
    // The connect request is out but unanswered because the loop has not run yet. The waiting job
    // must end instead of waiting for a connection that will not come.
    ASSERT_TRUE(channel.breakConnection());
    run();

    EXPECT_EQ(process.finished, (std::vector<Finished>{{id, kpm::jobLinkFailed}}));
    EXPECT_FALSE(manager().CommunicationIsActive());
    EXPECT_TRUE(device.requests().empty());
    ASSERT_TRUE(manager().Connect());
    run();
    EXPECT_TRUE(manager().IsOnline());
}

TEST_F(CommunicationManagerTest, linkFaultsEndTheTransferAndMarkTheElementWithTheirError) {
    struct Case {
        const char* what;
        std::function<void()> fault; // arranges the fault of the first request
        int32_t commError;
    };
    const Case cases[] = {
        {"no answer", [&] { device.queueNoAnswer(148); }, kpm::sfCommNoAnswer},
        {"broken link",
         [&] {
             // The answer is due after 50 ms and the break after 10 ms, so the link goes while the
             // request is still waiting for its answer.
             device.queueAnswer(148, {0, 0, {}, 50ms});
             afterDelay(10ms, [&] { channel.breakConnection(); });
         },
         kpm::sfCommLinkFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        process.finished.clear();
        // Kept to show that a failed transfer leaves the element's value as it was.
        const vb::Variant before = at("CMD148/user_vol_text").TransientValue;
        ASSERT_TRUE(manager().Connect());
        run();
        c.fault();
        const std::string id = startProcess({{"CMD148/", false}, {"AO2_function", false}});
        run(50ms, 2);

        EXPECT_EQ(process.finished, (std::vector<Finished>{{id, kpm::jobLinkFailed}}));
        EXPECT_EQ(at("CMD148/").get_StatusFlags() & kpm::sfCommErrorMask, c.commError);
        EXPECT_EQ(at("CMD148/user_vol_text").TransientValue, before);
        // Only the element whose transfer met the fault is marked. The request queued behind it
        // ends with the job and gets no error.
        EXPECT_EQ(at("AO2_function").get_StatusFlags() & kpm::sfErrorMask, 0);

        // Once the fault has cleared the same transfer succeeds and clears the error.
        device.queueAnswer(148, fullAnswer("CMD148/"));
        const std::string again = startProcess({{"CMD148/", false}});
        run();
        EXPECT_EQ(process.finished.back(), (Finished{again, kpm::jobSucceeded}));
        EXPECT_EQ(at("CMD148/").get_StatusFlags() & kpm::sfErrorMask, 0);
        // Gives back this round's hold if the fault left it in place, and lets the loop finish
        // what that starts before the next case.
        manager().Disconnect();
        run();
    }
}

// Sits between the channel and the manager, as the device type manager does, and spoils the
// transaction answers it is told to.
class Interceptor : public fdt::IFdtCommunicationEvents {
public:
    // Keeps only a reference, so the manager has to outlive the interceptor.
    explicit Interceptor(kpm::CommunicationManager& manager) : m_manager(manager) {}
    // Turns the device's answer into the text the manager is to see. While it is empty, answers
    // pass through unchanged.
    std::function<std::string(const std::string&)> rewrite;

    void OnAbort(const std::string& reference) override { m_manager.OnAbort(reference); }
    void OnConnectResponse(const std::string& invokeId, const std::string& response) override {
        m_manager.OnConnectResponse(invokeId, response);
    }
    void OnDisconnectResponse(const std::string& invokeId, const std::string& response) override {
        m_manager.OnDisconnectResponse(invokeId, response);
    }
    void OnTransactionResponse(const std::string& invokeId, const std::string& response) override {
        m_manager.OnTransactionResponse(invokeId, rewrite ? rewrite(response) : response);
    }

private:
    kpm::CommunicationManager& m_manager;
};

TEST_F(CommunicationManagerTest, anUnreadableAnswerEndsTheTransferAndChangesNoValue) {
    Interceptor interceptor(manager());
    manager().setCommunicationEvents(&interceptor);
    // A valid full answer, needed so that its first half is broken by nothing but the cut.
    const std::string answer =
        kpm::buildDataExchangeResponse({"r", 148, 0, 0, built("CMD148/", true).data});
    const std::string spoiled[] = {
        "",
        "<FDT",
        answer.substr(0, answer.size() / 2),
        kpm::buildDataExchangeResponse({"r", 149, 0, 0, {}}), // the answer of another command
        kpm::buildDisconnectResponse({"r"}),
    };
    // A marker set after the answer above was built, so it is not among that answer's bytes. Any
    // value taken over from a spoiled answer would replace it.
    at("CMD148/user_vol_text").TransientValue = vb::Variant("KEEP");
    for (const std::string& text : spoiled) {
        SCOPED_TRACE(text);
        process.finished.clear();
        // Whatever the device answers is dropped and the spoiled text delivered in its place.
        interceptor.rewrite = [&](const std::string&) { return text; };
        const std::string id = startProcess({{"CMD148/", false}});
        run();
        EXPECT_EQ(process.finished, (std::vector<Finished>{{id, kpm::jobLinkFailed}}));
        EXPECT_EQ(at("CMD148/").get_StatusFlags() & kpm::sfErrorMask, kpm::sfCommBadAnswer);
        EXPECT_EQ(at("CMD148/user_vol_text").TransientValue, vb::Variant("KEEP"));
    }
}

TEST_F(CommunicationManagerTest, executeStartsNothingWithoutQueuedRequestsOrChannel) {
    // Nothing was queued under this new id, so there is no job to start. The next line shows that
    // a request without a process id is not even queued.
    EXPECT_FALSE(manager().ExecuteDataExchangeRequests(kpm::newRuntimeId(), &process));
    EXPECT_FALSE(manager().AddDataExchangeRequest(at("CMD148/"), false, ""));

    const std::string id = kpm::newRuntimeId();
    manager().AddDataExchangeRequest(at("CMD148/"), false, id);
    // Taken away after queuing, so the queue is not the reason for the refusal: the requests are
    // there and only the channel is lacking.
    manager().put_Communication(nullptr);
    EXPECT_FALSE(manager().ExecuteDataExchangeRequests(id, &process));
    run();
    // When the call returns false the process is not told anything later either; the return value
    // is the only report.
    EXPECT_TRUE(process.finished.empty());
}

TEST_F(CommunicationManagerTest, processIdsAreMatchedIgnoringCase) {
    struct Case {
        std::string queuedAs;
        std::string executedAs;
    };
    const Case cases[] = {
        {"6f1e2a9c-0000-4d2b-9a1f-0123456789ab", "6F1E2A9C-0000-4D2B-9A1F-0123456789AB"},
        // Latin letters too, as isSameRuntimeId compares them.
        {"jobé-ä", "JOBÉ-Ä"},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queuedAs);
        manager().AddDataExchangeRequest(at("AO2_function"), false, c.queuedAs);
        // In UTF-8 é is C3 A9 and É is C3 89, so folding the letters A to Z alone would leave the
        // second pair of ids different and the job would not be found.
        ASSERT_TRUE(manager().ExecuteDataExchangeRequests(c.executedAs, &process));
        run();
        // The expected count goes up by one per case: each id must find its one queued request,
        // neither none nor that of an earlier case.
        EXPECT_EQ(device.requests().size(), ++sent);
    }
}

TEST_F(CommunicationManagerTest, shutDownEndsTheConnectionWhateverTheHoldsAndThenCompletes) {
    ASSERT_TRUE(manager().Connect());
    ASSERT_TRUE(manager().Connect());
    run();
    // The delay keeps the first request unanswered: the run() below does not move the clock, so
    // the shutdown meets a transfer under way.
    device.queueAnswer(148, {0, 0, {}, 100ms});
    const std::string job = startProcess({{"CMD148/", false}, {"AO2_function", false}});
    run();

    RecordingProcess shutdown;
    ASSERT_TRUE(manager().ShutDownCommunication("SHUT", &shutdown));
    EXPECT_TRUE(manager().CommunicationIsActive());
    // While one shutdown is running a second is refused, and its id must not appear among the
    // completions below.
    EXPECT_FALSE(manager().ShutDownCommunication("AGAIN", &shutdown));
    run(100ms);

    EXPECT_FALSE(manager().CommunicationIsActive());
    EXPECT_EQ(shutdown.finished, (std::vector<Finished>{{"SHUT", 0}}));
    // The interrupted job ends once, as aborted, which is a different result from the link failure
    // of the fault tests.
    EXPECT_EQ(process.finished, (std::vector<Finished>{{job, kpm::jobAborted}}));
    EXPECT_EQ(device.requests().size(), 1u); // the second request was never sent
    EXPECT_EQ(manager().holds(), 0);

    ASSERT_TRUE(manager().ShutDownCommunication("IDLE", &shutdown));
    EXPECT_TRUE(shutdown.finished.size() == 1u); // never inside the call
    run();
    EXPECT_EQ(shutdown.finished.back(), (Finished{"IDLE", 0}));
}

TEST_F(CommunicationManagerTest, terminateEndsTheConnectionAtOnceAndFailsTheRunningJob) {
    EXPECT_TRUE(manager().TerminateCommunication()); // nothing to end
    ASSERT_TRUE(manager().Connect());
    run();
    device.queueAnswer(148, {0, 0, {}, 100ms});
    const std::string job = startProcess({{"CMD148/", false}});
    run();

    EXPECT_TRUE(manager().TerminateCommunication());
    // Checked without running the loop: unlike ShutDownCommunication, which completes later, the
    // connection is gone when the call returns.
    EXPECT_FALSE(manager().CommunicationIsActive());
    EXPECT_EQ(channel.openReference(), "");
    // Moves the clock past the time of the delayed answer. The job must still have finished
    // exactly once, as aborted.
    run(100ms);
    EXPECT_EQ(process.finished, (std::vector<Finished>{{job, kpm::jobAborted}}));

    // Terminated while connecting: the connection the channel opens after all is ended too.
    ASSERT_TRUE(manager().Connect());
    EXPECT_TRUE(manager().TerminateCommunication());
    run();
    EXPECT_FALSE(manager().CommunicationIsActive());
    EXPECT_EQ(channel.openReference(), "");
}

TEST_F(CommunicationManagerTest, aConnectAnsweredAfterItsRequesterLeftLeavesNoConnection) {
    struct Case {
        const char* what;
        bool terminated;   // the connection was terminated while being opened
        bool channelTaken; // then the channel was taken from the manager
        bool gone;         // the instance is destroyed before the answer comes
    };
    const Case cases[] = {
        {"instance gone while connecting", false, false, true},
        {"terminated, then the instance gone", true, false, true},
        {"terminated and the channel taken away", true, true, false},
        {"terminated, the channel taken away, the instance gone", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count before this case. Exactly one disconnect more must follow, which shows that
        // the late connection was opened and then closed again.
        const int disconnects = device.disconnects();
        // Held by pointer so that the whole instance, with its manager, can be destroyed while the
        // connect is still unanswered.
        auto other = std::make_unique<kpm::RuntimeContext>();
        other->communicationManager().put_Communication(&channel);
        ASSERT_TRUE(other->communicationManager().Connect());
        if (c.terminated) {
            other->communicationManager().TerminateCommunication();
        }
        if (c.channelTaken) {
            other->communicationManager().put_Communication(nullptr);
        }
        if (c.gone) {
            other.reset();
        }
        run(); // the channel answers the connect after all
        EXPECT_EQ(channel.openReference(), "");
        EXPECT_EQ(device.disconnects(), disconnects + 1);
    }
    // The channel carries one connection at a time, so this Connect would be refused if a case
    // above had left one open.
    ASSERT_TRUE(manager().Connect());
    run();
    EXPECT_TRUE(manager().IsOnline());
}

TEST_F(CommunicationManagerTest, aReleasedWindowHearsNoCompletion) {
    // One object serves both as the registered window and as the process that is told of
    // completions, which is what ties the job to the window.
    struct WindowProcess : kpmtest::RecordingWindow, RecordingProcess {
        explicit WindowProcess(kpmtest::CallLog& log) : RecordingWindow(log, "window") {}
    };
    kpmtest::CallLog log;
    WindowProcess window(log);
    context.guiManager().RegisterGUI("W1", &window, true);
    const std::string id = kpm::newRuntimeId();
    manager().AddDataExchangeRequest(at("AO2_function"), false, id);
    ASSERT_TRUE(manager().ExecuteDataExchangeRequests(id, &window));
    // Released after the job was started and before the loop runs. The request still reaches the
    // device, but the completion must not reach the window.
    context.guiManager().UnregisterGUI("W1");
    run();

    EXPECT_EQ(device.requests().size(), 1u);
    EXPECT_TRUE(window.finished.empty());
}

} // namespace
} // namespace commtest

TEST(RuntimeIds, areUniqueGuidTextsForEveryJobAndRequestOfEveryInstance) {
    // Every instance of the process draws from the same source, so the ids of many instances'
    // jobs and requests are many ids of one process.
    std::set<std::string> seen;
    for (int i = 0; i < 100000; ++i) {
        const std::string id = kpm::newRuntimeId();
        // insert reports false in second when the id is already in the set, so the test stops at
        // the first duplicate.
        ASSERT_TRUE(seen.insert(id).second) << "issued twice: " << id;
        // The costlier format check runs for i = 0, 9973 and so on up to 99730, which makes 11 ids
        // out of 100000.
        if (i % 9973 == 0) {
            os::Guid guid;
            // Ids are issued without braces, but clsidFromString expects them. The line after it
            // requires that the id has no lower-case letters.
            EXPECT_EQ(os::clsidFromString("{" + id + "}", guid), os::S_OK) << id;
            EXPECT_EQ(id, vb::UCase(id));
        }
    }
}
