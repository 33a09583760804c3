/*
 * Drives single commands, uploads and downloads of the online parameter handler against a
 * simulated device, and checks what is sent, what the frame is told and whether the connection is
 * released. A test queues the device's answers first, starts a job and then calls run(), during
 * which the requests go out and the completions arrive. An answer queued with a delay of 100ms is
 * still pending after a plain run(), and a later run(100ms) delivers it. Between those two calls
 * the tests cancel a job, break the link or change the data set under a running transfer.
 */
#include "CommunicationFixture.h"

#include <algorithm>
#include <functional>

namespace commtest {
namespace {

using FrameEvents = testsupport::RecordingDtmEvents;

// What the frame hears of one transfer of the instance "FT-101".
std::vector<FrameEvents::Heard> only(const std::string& what, const std::string& invokeId,
                                     bool success) {
    // The list holds exactly one event, so a comparison with it also fails when the frame hears
    // the end of a transfer twice or hears of another transfer.
    return {{what, "FT-101", invokeId, success}};
}

class OnlineParameterHandlerTest : public CommunicationFixture {
protected:
    OnlineParameterHandlerTest() {
        // The events name the instance by this tag, and only() expects the same text.
        context.setSystemTag("FT-101");
        handler().setDtmEvents(&frameEvents);
        // Reads of the small catalogue's upload groups: the full layouts where a zero byte
        // would not be a value (the date), zeros elsewhere.
        device.setDefaultAnswer(frame::HartAnswer{0, 0, std::vector<uint8_t>(32, 0), 0ms});
    }

    // Queues one answer for each of the commands 148, 146 and 13, enough for one upload. A test
    // that uploads again has to call it again; the other commands are served by the default answer
    // set in the constructor.
    void queueUploadAnswers() {
        device.queueAnswer(148, fullAnswer("CMD148/"));
        device.queueAnswer(146, fullAnswer("CMD146/"));
        device.queueAnswer(13, fullAnswer("UC013/"));
    }

    // The keys for which the elements take part in an upload (or a download).
    std::vector<std::string> transferKeys(bool upload) {
        // The keys come in the order of the data set, which is also the order in which the tests
        // expect the requests at the device.
        std::vector<std::string> keys;
        for (const auto& item : context.dataSet().Elements()) {
            if (upload ? item->IsUploadParam(context) : item->IsDownloadParam(context)) {
                keys.push_back(item->get_Name());
            }
        }
        return keys;
    }

    // Uploads "UP" and, while its first answer is awaited, takes the second element it reads out
    // of the data set, then runs meanwhile: that element is the only one not transferred. Answers
    // the transfer's state.
    kpm::RuntimeOnlineParameterHandler::TransferState
    uploadTakingOutTheSecond(const std::function<void()>& meanwhile = [] {}) {
        const std::vector<std::string> keys = transferKeys(true);
        // With three keys or more there is one read before the removed element, at index 0, and at
        // least one after it, which shows that the upload goes on past the gap.
        EXPECT_GE(keys.size(), 3u) << testing::PrintToString(keys);
        const std::string removed = keys.at(1);
        // Built while the element is still filed, to be searched for among the requests the device
        // received.
        const Request removedRequest = built(removed, false);
        // The delayed answer is queued ahead of the immediate one that queueUploadAnswers adds for
        // the same command, so the first read takes the delayed one and the upload stands still
        // after one request.
        device.queueAnswer(148, {0, 0, built("CMD148/", true).data, 100ms});
        queueUploadAnswers();
        EXPECT_TRUE(handler().UploadRequest("UP", ""));
        run();
        EXPECT_EQ(device.requests().size(), 1u);
        context.dataSet().Remove(removed);
        meanwhile();
        run(100ms, 2);

        // A single element left out is enough for the frame to be told of a failure, although all
        // the others were read.
        EXPECT_EQ(frameEvents.heard, only("upload", "UP", false));
        const auto state = handler().transferState("UP");
        EXPECT_TRUE(state.has_value());
        EXPECT_TRUE(state->finished);
        // The number of requests is fixed when the upload starts, so it still includes the element
        // that was taken out afterwards.
        EXPECT_EQ(state->requests, keys.size());
        EXPECT_EQ(state->untransferred, std::vector<std::string>{removed});
        EXPECT_EQ(std::count(device.requests().begin(), device.requests().end(), removedRequest),
                  0);
        EXPECT_FALSE(manager().CommunicationIsActive());
        return *state;
    }

    FrameEvents frameEvents;
};

TEST_F(OnlineParameterHandlerTest, aCommandConnectsSendsTheWriteCommandAndReleasesTheConnection) {
    ASSERT_TRUE(handler().ExecuteCommand("CMD1", "CC036", &process));
    // ExecuteCommand only starts the job. The completion reaches the process object during run(),
    // not from inside the call.
    EXPECT_TRUE(process.finished.empty());
    run();

    EXPECT_EQ(device.requests(), std::vector<Request>{built("CC036", true)});
    EXPECT_EQ(process.finished, (std::vector<Finished>{{"CMD1", kpm::jobSucceeded}}));
    EXPECT_FALSE(manager().CommunicationIsActive());
    EXPECT_EQ(device.disconnects(), 1);
}

TEST_F(OnlineParameterHandlerTest, aCommandThatCannotStartAnswersFalse) {
    EXPECT_FALSE(handler().ExecuteCommand("", "CC036", &process));
    EXPECT_FALSE(handler().ExecuteCommand("CMD1", "no such element", &process));
    ASSERT_TRUE(handler().ExecuteCommand("CMD1", "CC036", &process));
    // Invoke ids compare ignoring case, so "cmd1" is the running "CMD1" and is refused.
    EXPECT_FALSE(handler().ExecuteCommand("cmd1", "CC036", &process)); // still running
    run();
    // CMD1 has completed before the channel is taken away. The one completion counted at the end
    // is therefore its own, and the refused CMD2 adds none.
    manager().put_Communication(nullptr);
    EXPECT_FALSE(handler().ExecuteCommand("CMD2", "CC036", &process));
    run();
    EXPECT_EQ(process.finished.size(), 1u);
}

TEST_F(OnlineParameterHandlerTest, aCancelledCommandIsNotSentAndNeverCompletes) {
    ASSERT_TRUE(handler().ExecuteCommand("CMD1", "CC036", &process));
    EXPECT_TRUE(handler().CancelCommand("cmd1"));
    // The first cancel ended the job, so the second finds nothing under that id and answers false.
    EXPECT_FALSE(handler().CancelCommand("CMD1"));
    run();
    EXPECT_TRUE(device.requests().empty());

    // Cancelled while its answer is on the way: the answer is taken, the completion dropped.
    device.queueAnswer(136, {0, 0, {0x01}, 100ms});
    ASSERT_TRUE(handler().ExecuteCommand("CMD2", "CC136", &process));
    run();
    EXPECT_TRUE(handler().CancelCommand("CMD2"));
    run(100ms);
    // The count covers both commands: CMD1 was cancelled before anything was sent, so the single
    // request belongs to CMD2.
    EXPECT_EQ(device.requests().size(), 1u);
    EXPECT_TRUE(process.finished.empty());
    EXPECT_FALSE(manager().CommunicationIsActive());
}

TEST_F(OnlineParameterHandlerTest, anUploadReadsEveryUploadElementInOrderAndOverwritesOnlineEdits) {
    queueUploadAnswers();
    dtm::clsDataElement& edited = at("CMD148/user_vol_factor");
    // The value 5 differs from the 1000 that the queued answer for command 148 carries, so the
    // check after the upload shows which of the two won.
    edited.TransientValue = vb::Variant(5.0f);
    edited.put_StatusFlags(edited.get_StatusFlags() | 0x20); // edited online, not yet written
    std::vector<Request> expected;
    for (const std::string& key : transferKeys(true)) {
        expected.push_back(built(key, false));
    }
    ASSERT_FALSE(expected.empty());

    ASSERT_TRUE(handler().UploadRequest("UP1", ""));
    EXPECT_FALSE(handler().UploadRequest("UP1", "")); // already running
    run();

    EXPECT_EQ(device.requests(), expected);
    EXPECT_EQ(frameEvents.heard, only("upload", "UP1", true));
    EXPECT_EQ(edited.TransientValue, vb::Variant(1000.0f));
    EXPECT_EQ(handler().RequestMode(), 0);
    EXPECT_FALSE(manager().CommunicationIsActive());
}

TEST_F(OnlineParameterHandlerTest, aDownloadWritesEveryDownloadElementInDataSetOrder) {
    // Set before the keys are collected, because IsDownloadParam is asked with this context; the
    // expected list and the transfer must be worked out under the same user level.
    context.userInfo().setUserLevel(2);
    const std::vector<std::string> keys = transferKeys(false);
    std::vector<Request> expected;
    for (const std::string& key : keys) {
        expected.push_back(built(key, true));
        // Each write is answered with the data bytes it sent, so the answer has the full length of
        // the layout and holds the same values.
        device.queueAnswer(expected.back().command, {0, 0, expected.back().data, 0ms});
    }
    ASSERT_FALSE(expected.empty());

    ASSERT_TRUE(handler().DownloadRequest("DOWN1", ""));
    run();
    EXPECT_EQ(device.requests(), expected);
    EXPECT_EQ(frameEvents.heard, only("download", "DOWN1", true));
}

TEST_F(OnlineParameterHandlerTest, aTransferWithAFaultTellsTheFrameItFailed) {
    struct Case {
        const char* what;
        std::function<void()> fault;
    };
    // Every fault hits command 146 while 148 is answered properly, so the upload fails on a later
    // group after its first read went well. The cases fail at different stages: no answer at all,
    // an answer with code 64, and an answer with code 0 whose single byte is too short for the
    // layout.
    const Case cases[] = {
        {"no answer", [&] { device.queueNoAnswer(146); }},
        {"command error",
         [&] {
             device.queueAnswer(146, {64, 0, {}, 0ms});
         }},
        {"short data",
         [&] {
             device.queueAnswer(146, {0, 0, {0x40}, 0ms});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frameEvents.heard.clear();
        c.fault();
        device.queueAnswer(148, fullAnswer("CMD148/"));
        ASSERT_TRUE(handler().UploadRequest("UP", ""));
        run();
        EXPECT_EQ(frameEvents.heard, only("upload", "UP", false));

        // Cleared: the next upload succeeds.
        frameEvents.heard.clear();
        queueUploadAnswers();
        // Using the id "UP" again works only because the failed transfer has ended and no longer
        // occupies it.
        ASSERT_TRUE(handler().UploadRequest("UP", ""));
        run();
        EXPECT_EQ(frameEvents.heard, only("upload", "UP", true));
    }
}

TEST_F(OnlineParameterHandlerTest, theFrameHearsTheEndOfEveryTransferHoweverItEnds) {
    context.userInfo().setUserLevel(2);
    struct Case {
        const char* what;
        std::function<void()> before;    // before the transfers start
        std::function<void()> meanwhile; // while the upload's first answer is on the way
    };
    const auto nothing = [] {};
    const Case cases[] = {
        {"connection refused by the identity check", [&] { identity.refuse = true; }, nothing},
        {"link broken", nothing, [&] { channel.breakConnection(); }},
        {"communication terminated", nothing, [&] { manager().TerminateCommunication(); }},
        {"communication shut down", nothing,
         [&] { manager().ShutDownCommunication("SHUT", &process); }},
        {"both cancelled", nothing,
         [&] {
             handler().CancelAction("UP");
             handler().CancelAction("DOWN");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frameEvents.heard.clear();
        // The identity check belongs to the fixture, so the refusal of the first case would carry
        // over to the later ones without this reset. It has to come before c.before(), which may
        // switch the refusal on.
        identity.refuse = false;
        c.before();
        device.queueAnswer(148, {0, 0, built("CMD148/", true).data, 100ms});
        ASSERT_TRUE(handler().UploadRequest("UP", ""));
        ASSERT_TRUE(handler().DownloadRequest("DOWN", ""));
        run();
        c.meanwhile();
        run(100ms, 2);

        // The two ends may arrive in either order. Sorting by descending name puts "upload" ahead
        // of "download", as in the expected list.
        std::sort(frameEvents.heard.begin(), frameEvents.heard.end(),
                  [](const auto& a, const auto& b) { return a.what > b.what; });
        EXPECT_EQ(frameEvents.heard,
                  (std::vector<FrameEvents::Heard>{{"upload", "FT-101", "UP", false},
                                                   {"download", "FT-101", "DOWN", false}}));
        EXPECT_FALSE(manager().CommunicationIsActive());
    }
}

TEST_F(OnlineParameterHandlerTest, cancelActionStopsBetweenTwoTransactions) {
    device.queueAnswer(148, {0, 0, built("CMD148/", true).data, 100ms});
    // The text must differ from the "LITER" in the device's answer; otherwise the check below
    // could not tell whether the answer that came after the cancel was still taken in.
    at("CMD148/user_vol_text").TransientValue = vb::Variant("OTHER");
    ASSERT_TRUE(handler().UploadRequest("UP1", ""));
    run();
    ASSERT_EQ(device.requests().size(), 1u);
    // The id is found ignoring case, and the answer is true although the transfer ends only when
    // the pending answer has arrived.
    EXPECT_TRUE(handler().CancelAction("up1"));
    EXPECT_FALSE(handler().CancelAction("UP2"));
    run(100ms);

    EXPECT_EQ(device.requests().size(), 1u);
    EXPECT_EQ(frameEvents.heard, only("upload", "UP1", false));
    EXPECT_EQ(at("CMD148/user_vol_text").TransientValue, vb::Variant("LITER")); // the answer taken
    // The request answered after the stop counts as transferred; the rest were never sent.
    const auto state = handler().transferState("UP1");
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->finished);
    EXPECT_EQ(state->done, 1u);
    EXPECT_EQ(std::count(state->untransferred.begin(), state->untransferred.end(), "CMD148/"), 0);
    // Exactly one request was done, so the list of untransferred keys is one shorter than the
    // number of requests fixed at the start.
    EXPECT_EQ(state->untransferred.size(), state->requests - 1);
    // The state of an ended transfer can still be read, but there is nothing left to cancel under
    // its id.
    EXPECT_FALSE(handler().CancelAction("UP1"));
}

TEST_F(OnlineParameterHandlerTest, anElementTakenOutDuringAnUploadIsNotSentWhileTheOthersAre) {
    uploadTakingOutTheSecond();
}

// The same with a data set that follows an earlier build of the catalogue (the upload then holds
// its keys as views of that build's texts): an element taken out is the only one not sent, also
// after the data set left the build, and an element added meanwhile is not read.
TEST_F(OnlineParameterHandlerTest, anUploadOverAFollowedBuildSendsWhatWasFiledWhenItStarted) {
    testsupport::SmallCatalogueInputs reserved;
    // Reserving room on an empty data set marks a build that can be kept and followed. Both
    // catalogues use the same inputs, so their keys come in the same order, which following
    // depends on.
    reserved.reserve = 64;
    kpm::RuntimeContext earlier;
    testsupport::CreateSmallCatalogue(earlier.dataSet(), reserved);
    // Reaching dssCreated is what keeps the build for later ones, so it must happen before the
    // second catalogue is created.
    earlier.dataSet().put_DataSetState(kpm::DataSetState::dssCreated);
    testsupport::CreateSmallCatalogue(context.dataSet(), reserved);
    context.dataSet().put_DataSetState(kpm::DataSetState::dssCreated);
    ASSERT_TRUE(context.dataSet().followsBlueprint());

    const auto state = uploadTakingOutTheSecond([&] {
        // The helper has removed the second element before it calls this function, and that
        // removal made the data set leave the build.
        EXPECT_FALSE(context.dataSet().followsBlueprint());
        // The new element is marked for upload and would qualify if the data set were asked again,
        // but the running upload goes by the keys it collected at its start.
        dtm::NewDataElement(context.dataSet(), "CMD148/added", vb::Variant(),
                            dtm::ElementValueType::evtNone, -1)
            ->ElementMode = kpm::emUpload;
    });
    // One request fewer than planned accounts for the removed element; had the added one been
    // read, the two would cancel out and the counts would be equal.
    EXPECT_EQ(device.requests().size(), state.requests - 1);
}

TEST_F(OnlineParameterHandlerTest, aTransferWithoutChannelDoesNotStart) {
    manager().put_Communication(nullptr);
    EXPECT_FALSE(handler().UploadRequest("UP1", ""));
    EXPECT_FALSE(handler().DownloadRequest("DOWN1", ""));
    EXPECT_FALSE(handler().UploadRequest("", ""));
    run();
    // A transfer that was refused at the start has no end to report, so the frame hears nothing of
    // these three calls.
    EXPECT_TRUE(frameEvents.heard.empty());
}

} // namespace
} // namespace commtest
