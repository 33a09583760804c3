/*
 * Drives a transaction group against a simulated channel and device: how it shares the manager's
 * connection, runs its queued requests as a job and reports the end to a callback. A group needs
 * Init with a context, then a connection that someone else has asked for, then requests, before an
 * execute can start a job. Work happens on the event loop, so the tests call run() to let requests
 * and answers pass, and give an answer a delay to catch a job halfway. The connection lasts as
 * long as the manager's explicit hold or a group's hold does.
 */
#include "CommunicationFixture.h"

#include "RuntimeFakes.h"
#include "kpm/RuntimeGuiManager.h"

namespace commtest {
namespace {

using kpm::TransactionGroup;

class TransactionGroupTest : public CommunicationFixture {
protected:
    // Init ties the group to the fixture's context; without it OpenConnection answers
    // connectionUnavailable.
    TransactionGroupTest() { group.Init(context); }

    // Connects as a window does that must connect, has the group share the connection, and
    // lets the explicit hold go again: the group's hold alone keeps the connection then.
    static void share(kpm::RuntimeCommunicationManager& manager, TransactionGroup& sharing) {
        ASSERT_TRUE(manager.Connect());
        loop().runUntilIdle(); // a connection that was being closed is open again
        // A fatal assertion returns from this helper only, so a test goes on after a failed share.
        ASSERT_EQ(sharing.OpenConnection(), TransactionGroup::connectionOpened);
        manager.Disconnect();
    }
    // The group shares a connection and queues reads of the keys.
    void prepare(const std::vector<std::string>& keys) {
        share(manager(), group);
        for (const std::string& key : keys) {
            group.AddDataExchangeRequest(at(key), false);
        }
    }

    TransactionGroup group;
};

TEST_F(TransactionGroupTest, openConnectionSharesTheConnectionThatExistsAndNeverMakesOne) {
    // No connection: the group answers 2 and connects nothing.
    EXPECT_EQ(group.OpenConnection(), TransactionGroup::connectionUnavailable);
    // Running the loop gives a connect that the group had wrongly started the chance to show.
    run();
    EXPECT_FALSE(manager().CommunicationIsActive());
    EXPECT_EQ(channel.openReference(), "");

    // A connection being opened or open is shared.
    ASSERT_TRUE(manager().Connect());
    EXPECT_EQ(group.OpenConnection(), TransactionGroup::connectionOpened);
    EXPECT_EQ(group.OpenConnection(), TransactionGroup::connectionAlreadyHeld);
    run();
    EXPECT_TRUE(manager().IsOnline());
    EXPECT_EQ(group.OpenConnection(), TransactionGroup::connectionAlreadyHeld);
    // Giving up the group's hold does not close the connection here, because the explicit one from
    // Connect is still there; that is why the next OpenConnection can share it again.
    group.CloseConnection();
    EXPECT_EQ(group.OpenConnection(), TransactionGroup::connectionOpened);
    // The group's hold keeps the shared connection open after Disconnect; it closes with the
    // group's, and then there is nothing to share any more.
    manager().Disconnect();
    run();
    EXPECT_TRUE(manager().IsOnline());
    group.CloseConnection();
    run();
    EXPECT_FALSE(manager().CommunicationIsActive());
    EXPECT_EQ(group.OpenConnection(), TransactionGroup::connectionUnavailable);
    // Nor is a connection that is being shut down.
    ASSERT_TRUE(manager().Connect());
    run();
    RecordingProcess shutDown;
    ASSERT_TRUE(manager().ShutDownCommunication(kpm::newRuntimeId(), &shutDown));
    // The shutdown has been accepted but the loop has not run yet, so it is still under way at
    // this point.
    EXPECT_EQ(group.OpenConnection(), TransactionGroup::connectionUnavailable);
    run();
    EXPECT_EQ(shutDown.finished.size(), 1u);
    EXPECT_FALSE(manager().CommunicationIsActive());

    TransactionGroup notInitialised;
    EXPECT_EQ(notInitialised.OpenConnection(), TransactionGroup::connectionUnavailable);
    TransactionGroup terminated;
    terminated.Init(context);
    terminated.Terminate();
    EXPECT_EQ(terminated.OpenConnection(), TransactionGroup::connectionUnavailable);

    group.Terminate();
    run();
    // Another device instance holds the channel's one connection: the connect cannot be sent.
    kpm::RuntimeContext otherInstance;
    otherInstance.communicationManager().put_Communication(&channel);
    ASSERT_TRUE(otherInstance.communicationManager().Connect());
    TransactionGroup refused;
    refused.Init(context);
    EXPECT_FALSE(manager().Connect());
    EXPECT_EQ(refused.OpenConnection(), TransactionGroup::connectionUnavailable);
    // A request may be queued without a connection. It stays unsent, and the execute below answers
    // for the missing connection.
    refused.AddDataExchangeRequest(at("CMD148/"), false);
    RecordingProcess callback;
    EXPECT_EQ(refused.ExecuteDataExchangeRequests(&callback, false, false),
              TransactionGroup::executeNoConnection);
    EXPECT_FALSE(manager().CommunicationIsActive());
    otherInstance.communicationManager().TerminateCommunication();

    manager().put_Communication(nullptr);
    TransactionGroup withoutChannel;
    withoutChannel.Init(context);
    EXPECT_EQ(withoutChannel.OpenConnection(), TransactionGroup::connectionUnavailable);
}

TEST_F(TransactionGroupTest, aJobExecutedTwiceWithoutNewRequestsReadsTwice) {
    prepare({"CMD148/", "AO2_function"});
    RecordingProcess callback;
    // The two flags have no effect that this test checks beyond being handed back by lastFlag1 and
    // lastFlag2.
    ASSERT_EQ(group.ExecuteDataExchangeRequests(&callback, true, false), 0);
    EXPECT_TRUE(group.lastFlag1());
    EXPECT_FALSE(group.lastFlag2());
    run();
    ASSERT_EQ(callback.finished.size(), 1u);
    // A copy, because the second completion is appended to the same vector and may move its
    // entries.
    const std::string first = callback.finished[0].id;
    EXPECT_EQ(callback.finished[0].result, kpm::jobSucceeded);
    EXPECT_TRUE(group.IsOwnJob(first));

    // A second OpenConnection adds nothing: the requests are still queued.
    EXPECT_EQ(group.OpenConnection(), TransactionGroup::connectionAlreadyHeld);
    ASSERT_EQ(group.ExecuteDataExchangeRequests(&callback, false, false), 0);
    run();

    const std::vector<Request> read = {built("CMD148/", false), built("AO2_function", false)};
    // Executing does not use up the queue: two requests executed twice reach the device as 148,
    // AO2, 148, AO2, in the order they were added.
    EXPECT_EQ(device.requests(), (std::vector<Request>{read[0], read[1], read[0], read[1]}));
    ASSERT_EQ(callback.finished.size(), 2u);
    EXPECT_NE(callback.finished[1].id, first);
    // Each execute makes a new job id, and the group then disowns the previous one. The empty id
    // is not its own either.
    EXPECT_FALSE(group.IsOwnJob(first));
    EXPECT_TRUE(group.IsOwnJob(callback.finished[1].id));
    EXPECT_FALSE(group.IsOwnJob(""));
}

TEST_F(TransactionGroupTest, executeAnswersNonZeroWithoutConnectionRequestsOrWhileItsJobRuns) {
    RecordingProcess callback;
    // The group has neither a connection nor requests here, and the missing connection is what it
    // answers.
    EXPECT_EQ(group.ExecuteDataExchangeRequests(&callback, false, false),
              TransactionGroup::executeNoConnection);
    share(manager(), group);
    EXPECT_EQ(group.ExecuteDataExchangeRequests(&callback, false, false),
              TransactionGroup::executeNoRequests);

    group.AddDataExchangeRequest(at("CMD148/"), false);
    // The delay keeps the answer pending after the plain run() below, so the next execute meets a
    // running job.
    device.queueAnswer(148, {0, 0, {}, 100ms});
    ASSERT_EQ(group.ExecuteDataExchangeRequests(&callback, false, false), 0);
    run();
    EXPECT_EQ(group.ExecuteDataExchangeRequests(&callback, false, false),
              TransactionGroup::executeJobRunning);
    run(100ms);
    // The refused execute started nothing: only the first job completes.
    EXPECT_EQ(callback.finished.size(), 1u);
}

TEST_F(TransactionGroupTest, completionsNeverArriveAfterDeleteJobOrTerminate) {
    struct Case {
        const char* what;
        // A pointer to the member function lets the same steps run for DeleteJob and for
        // Terminate.
        void (TransactionGroup::*end)();
        bool whileEvaluating; // from inside the notification of the job's last answer
    };
    const Case cases[] = {
        {"DeleteJob while the answer is pending", &TransactionGroup::DeleteJob, false},
        {"Terminate while the answer is pending", &TransactionGroup::Terminate, false},
        {"DeleteJob while the answer is evaluated", &TransactionGroup::DeleteJob, true},
        {"Terminate while the answer is evaluated", &TransactionGroup::Terminate, true},
    };
    kpmtest::CallLog log;
    kpmtest::RecordingWindow window(log, "window");
    context.guiManager().RegisterGUI("W1", &window, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransactionGroup ending;
        ending.Init(context);
        share(manager(), ending);
        ending.AddDataExchangeRequest(at("AO2_function"), false);
        device.queueAnswer(138, {0, 0, {0x02, 0x05}, 100ms});
        RecordingProcess callback;
        bool armed = c.whileEvaluating;
        window.onParameterChanged = [&](kpm::IPrivateDataElement& changed) {
            if (armed && changed.get_Name() == "AO2_function") {
                // Cleared before the call so that a further change of the same element does not
                // end the group a second time.
                armed = false;
                (ending.*c.end)();
            }
        };
        ASSERT_EQ(ending.ExecuteDataExchangeRequests(&callback, false, false), 0);
        run();
        // The other cases end the group here, with the answer still 100 ms away. The answer then
        // arrives for a job that is gone.
        if (!c.whileEvaluating) {
            (ending.*c.end)();
        }
        run(100ms);
        EXPECT_TRUE(callback.finished.empty());
        // DeleteJob drops the requests along with the job but keeps the connection, so the
        // requests are missing next. Terminate gives up the connection as well, and that is
        // reported first.
        EXPECT_EQ(ending.ExecuteDataExchangeRequests(&callback, false, false),
                  c.end == &TransactionGroup::Terminate ? TransactionGroup::executeNoConnection
                                                        : TransactionGroup::executeNoRequests);
        run();
        EXPECT_TRUE(callback.finished.empty());
    }
    // The lambda holds references to locals of the loop body, which are gone now, so it must not
    // be called again.
    window.onParameterChanged = nullptr;
    context.guiManager().UnregisterGUI("W1");
}

TEST_F(TransactionGroupTest, closeConnectionStopsTheRunningJobWhichThenFails) {
    prepare({"CMD148/", "AO2_function"});
    device.queueAnswer(148, {0, 0, {}, 100ms});
    RecordingProcess callback;
    ASSERT_EQ(group.ExecuteDataExchangeRequests(&callback, false, false), 0);
    run();
    // Closing differs from DeleteJob: the callback is told, with jobAborted. The answer to the
    // first request is still pending, so the second request is never sent.
    group.CloseConnection();
    run(100ms);

    EXPECT_EQ(device.requests().size(), 1u);
    ASSERT_EQ(callback.finished.size(), 1u);
    EXPECT_EQ(callback.finished[0].result, kpm::jobAborted);
    EXPECT_FALSE(manager().CommunicationIsActive());
    EXPECT_EQ(group.ExecuteDataExchangeRequests(&callback, false, false),
              TransactionGroup::executeNoConnection);
}

TEST_F(TransactionGroupTest, afterALostConnectionTheGroupSharesANewOneWithoutItsOldRequests) {
    prepare({"CMD148/"});
    run();
    // The queued read of CMD148 has not been executed at this point and must be lost together with
    // the connection.
    channel.breakConnection();
    run();
    EXPECT_FALSE(manager().CommunicationIsActive());

    // The share inside expects connectionOpened and not connectionAlreadyHeld, so the lost
    // connection must have ended the group's hold too.
    prepare({"AO2_function"});
    RecordingProcess callback;
    ASSERT_EQ(group.ExecuteDataExchangeRequests(&callback, false, false), 0);
    run();
    EXPECT_EQ(device.requests(), std::vector<Request>{built("AO2_function", false)});
}

TEST_F(TransactionGroupTest, aGroupDestroyedWithItsJobRunningNeverCallsBack) {
    // Declared outside the block so that it outlives the group and could still record a late call.
    RecordingProcess callback;
    {
        TransactionGroup shortLived;
        shortLived.Init(context);
        share(manager(), shortLived);
        shortLived.AddDataExchangeRequest(at("CMD148/"), false);
        device.queueAnswer(148, {0, 0, {}, 100ms});
        ASSERT_EQ(shortLived.ExecuteDataExchangeRequests(&callback, false, false), 0);
        run();
    }
    // The answer falls due after the group is gone. Its destructor has also let go of the hold, so
    // the connection closes.
    run(100ms);
    EXPECT_TRUE(callback.finished.empty());
    EXPECT_FALSE(manager().CommunicationIsActive());
}

} // namespace
} // namespace commtest
