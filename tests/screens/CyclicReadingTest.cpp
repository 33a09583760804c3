/*
 * Exercises dtm::CyclicReading from inside a window that owns one. A tick of the check box or a
 * press of the button starts a job, the runtime reports its completion to the window, and the
 * window hands it to the reading and records the verdict it gets back. The tests compare those
 * verdicts with the messages, the trace, the requests the device saw and the number of holds on
 * the shared communication. runFor lets jobs complete between the checks. Each test opens one of
 * the fixture's two windows, and goes online first unless it wants the start to be refused.
 */
#include "ReadingFixture.h"

#include "interfaces/kpm/ElementCodes.h"
#include "interfaces/kpm/IPrivateProcess.h"
#include "kpm/FdtDocuments.h"
#include "screens/CyclicReading.h"
#include "screens/layouts/LayoutItems.h"
#include "ui/Controls.h"
#include "ui/ctlParamSite.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace screentest {
namespace {

using dtm::CyclicReading;

// The order matters to the cases below: the judge's group is read first, so a hook on the second
// group runs when the judge's answer of that pass is already in.
constexpr std::array<std::string_view, 2> readKeys{"CMD002/", "UC001_observe/"};
// Command numbers as the device counts them: 2 belongs to "CMD002/", 1 to the group that ends a
// pass. One request of lastCommand therefore stands for one complete pass.
constexpr uint8_t judgeCommand = 2;
constexpr uint8_t lastCommand = 1;

std::span<const dtm::LayoutItem> readingLayout() {
    using namespace dtm::layout;
    // Static, because the returned span only points at the items and has to outlive the call.
    static constexpr std::array items{
        control(Kind::CheckBox, "chkCycle", onWindow),
        button("cmdRead", onWindow, "Read"),
        paramSite(),
    };
    return items;
}

// Both classes share one layout, so the one-shot window has a check box too and the cyclic one a
// button; only the constructor decides which of them drives the reading.
const dtm::WindowTraits cyclicTraits{
    .className = "ctlCyclicTest", .layout = &readingLayout, .transactionGroup = true};
const dtm::WindowTraits onceTraits{
    .className = "ctlOnceTest", .layout = &readingLayout, .transactionGroup = true};

// A window that reads the two command groups cyclically with its check box, or once per press
// of its button, and records every completion.
class ReadingWindow final : public dtm::WindowSkeleton, public kpm::IPrivateProcess {
public:
    // chkCycle is a reference, so the base class must have made the layout's controls before the
    // member initialisers run.
    explicit ReadingWindow(bool cyclic)
        : WindowSkeleton(cyclic ? cyclicTraits : onceTraits),
          chkCycle(ui::controlOf<ui::CheckBox>(*this, "chkCycle")) {
        const dtm::ReadingList list{readKeys, "CMD002/"};
        if (cyclic) {
            // The cyclic form takes the check box and a callback; counting the callback's calls
            // shows how often the reads were queued, as opposed to merely sent again.
            reading.emplace(*this, *this, list, chkCycle, [this] { ++preparations; });
        } else {
            reading.emplace(*this, *this, list);
            // Without a check box nothing starts the reading by itself, so the button does. The
            // text given to readOnce reappears at the head of the trace lines the tests count, as
            // in "-cmdRead_Click: OpenConnection successfull".
            ui::controlOf<ui::CommandButton>(*this, "cmdRead").Click.connect([this] {
                reading->readOnce("-cmdRead_Click");
            });
        }
    }

    void OnProcessProgress(const std::string&, const vb::Variant&) override {}
    void OnProcessFinished(const std::string& InvokeId, const vb::Variant& ExtraData) override {
        // The id is stored before the reading judges it, so ids and outcomes keep the same
        // positions: ids[i] belongs to outcomes[i].
        ids.push_back(InvokeId);
        outcomes.push_back(reading->finished(InvokeId, ExtraData));
    }

    ui::CheckBox& chkCycle;
    std::optional<CyclicReading> reading;
    int preparations = 0;
    std::vector<std::string> ids;
    std::vector<CyclicReading::Completion> outcomes;

private:
    // Clearing the box comes first, so that the cycle is over before the parameter site and the
    // transaction group are taken down; the closing test relies on the box being cleared here.
    bool cleanUp() override {
        chkCycle.Value(ui::vbUnchecked);
        ctlParamSite1().Terminate();
        terminateTransactionGroup();
        return true;
    }
};

class CyclicReadingTest : public ReadingTest {
protected:
    // Both windows are released while the base fixture is still up, including the one the test
    // never opened or has already closed itself.
    void TearDown() override {
        window.PrepareToRelease();
        once.PrepareToRelease();
        ReadingTest::TearDown();
    }
    // The two windows get different ids, told apart by address, since either may be passed in.
    void open(ReadingWindow& target) {
        ASSERT_TRUE(target.Init(&target == &once ? "2" : "1",
                                kpm::buildFunctionCall(11, std::nullopt), frameDtm()));
    }
    // A user's click toggles the box, so the same helper starts a cycle and, called again, ends
    // it.
    void tick() { ASSERT_TRUE(window.chkCycle.userClick()); }
    void press() { ASSERT_TRUE(ui::controlOf<ui::CommandButton>(once, "cmdRead").userClick()); }
    std::string communicationError() { return text("common_use", "error_during_communication"); }

    ReadingWindow window{true};
    ReadingWindow once{false};
};

TEST_F(CyclicReadingTest, eachSuccessfulPassStartsTheNextWithoutQueueingTheReadsAgain) {
    goOnline();
    open(window);
    tick();
    runFor(200ms);
    // Three completions are the least that show a restarted pass being restarted in turn.
    ASSERT_GE(window.outcomes.size(), 3u);
    for (const CyclicReading::Completion outcome : window.outcomes) {
        EXPECT_EQ(outcome, CyclicReading::Completion::restarted);
    }
    // One preparation and one opened connection for all passes: a restart sends the queued job
    // again and leaves the queue and the connection as they are.
    EXPECT_EQ(window.preparations, 1);
    EXPECT_EQ(traced("-chkCycle_Click: OpenConnection successfull"), 1u);
    EXPECT_EQ(traced("send once more"), window.outcomes.size());
    // At least, not exactly: the pass after the last completion may have sent its request already.
    EXPECT_GE(requestsOf(judgeCommand), window.outcomes.size());
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(window.chkCycle.Value(), ui::vbChecked);
}

// Every way a reading stops: one message, the box cleared, the group's connection closed (a
// hold of another user stays), and no further pass.
TEST_F(CyclicReadingTest, aStopShowsOneMessageClearsTheBoxAndClosesTheGroupsConnection) {
    // One way to stop a running cycle. arrange is called after some good passes, message is a key
    // of the "common_use" texts, and traceEnd is looked up in the trace.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* message;
        const char* traceEnd;
        // The holds left: the others' (before the case, and one more of the case's own
        // Connect) unless the connection was ended.
        std::optional<int32_t> holdsAfter;
    };
    const std::array cases{
        Case{"no answer to the judge's command", [this] { device->injectNoAnswer(judgeCommand); },
             "error_during_communication", " Communication error - Delete job and disconnect",
             std::nullopt},
        Case{"a communication error on the judge element with the result 0",
             [this] {
                 // The flag is set once the second group has changed, after the judge's answer.
                 // The job itself still ends with the result 0, so only the element's status can
                 // stop the cycle.
                 whenChanged("UC001_observe/",
                             [this] { at("CMD002/").SetStatusFlag(kpm::sfCommNoAnswer); });
             },
             "error_during_communication", " Communication error - Delete job and disconnect",
             std::nullopt},
        Case{"a command error class on the judge element with the result 0",
             [this] {
                 whenChanged("UC001_observe/",
                             [this] { at("CMD002/").SetStatusFlag(kpm::cecOther); });
             },
             "error_during_communication", " Communication error - Delete job and disconnect",
             std::nullopt},
        Case{"the communication no longer active",
             [this] {
                 whenJobEnds("UC001_observe/", [this] {
                     context().get_CommunicationManager().TerminateCommunication();
                 });
             },
             "error_during_communication",
             "No communication error but CommunicationIsActive failed", 0},
        Case{"a restart the runtime refuses",
             [this] {
                 // The group's connection ended and another one is being opened: the
                 // communication is active, the group holds nothing.
                 whenJobEnds("UC001_observe/", [this] {
                     // Terminating drops all holds and Connect adds one, which is why this case
                     // expects exactly 1: the group must not release a hold it no longer has.
                     kpm::CommunicationManager& manager = context().get_CommunicationManager();
                     manager.TerminateCommunication();
                     manager.Connect();
                 });
             },
             "error_during_communication",
             " ExecuteDataExchangeRequests failed - Delete job and disconnect", 1},
    };
    goOnline();
    open(window);
    // All cases run on the same open window, so each one also shows that the box can be ticked
    // again after the stop before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.shown.clear();
        // Taken before the case's own Connect. From n holds, that Connect makes n + 1 and the tick
        // n + 2; a stop that releases only the group's hold returns to n + 1, the default
        // expectation.
        const int32_t before = communication().holds();
        context().get_CommunicationManager().Connect();
        runFor(20ms);
        tick();
        runFor(100ms); // a few good passes
        c.arrange();
        // Counted after arrange, so that the verdict checked below comes from a completion the
        // fault could reach and not from an earlier good pass.
        const std::size_t passes = window.outcomes.size();
        runFor(100ms);
        ASSERT_GT(window.outcomes.size(), passes);
        EXPECT_EQ(window.outcomes.back(), CyclicReading::Completion::stopped);
        EXPECT_EQ(messages(), std::vector<std::string>{text("common_use", c.message)});
        EXPECT_EQ(window.chkCycle.Value(), ui::vbUnchecked);
        EXPECT_EQ(communication().holds(), c.holdsAfter.value_or(before + 1));
        EXPECT_GE(traced(c.traceEnd), 1u);
        // The counters are taken after the stop and compared after another 100 ms: a pass still
        // running or restarted would raise one of them.
        const std::size_t requests = device->requests().size();
        const std::size_t completions = window.outcomes.size();
        runFor(100ms);
        EXPECT_EQ(device->requests().size(), requests);
        EXPECT_EQ(window.outcomes.size(), completions);
        // From here on the case is undone, since the next one starts on the same device,
        // communication and elements.
        device->clearFaults();
        device->setDelay(answerTime);
        // The case that terminates the communication leaves no hold, so there is nothing of its
        // own to give back.
        if (communication().holds() > 0) {
            context().get_CommunicationManager().Disconnect(); // the case's own hold
        }
        // Two cases leave an error flag on the judge element, which could stop the next case
        // before its own fault is arranged.
        at("CMD002/").ClearStatusFlag(kpm::sfErrorMask);
        runFor(50ms);
    }
}

TEST_F(CyclicReadingTest, aStartTheRuntimeRefusesShowsOneMessageAndLeavesTheBoxCleared) {
    open(window); // no device channel: no connection can be had
    tick();
    EXPECT_EQ(messages(), std::vector<std::string>{text("common_use", "error_during_connection")});
    EXPECT_EQ(window.chkCycle.Value(), ui::vbUnchecked);
    // The callback must not run when no connection is had: nothing is queued for a start that
    // fails.
    EXPECT_EQ(window.preparations, 0);
    EXPECT_EQ(traced("-chkCycle_Click: Error during connect"), 1u);
    EXPECT_EQ(traced("-chkCycle_Click: Delete job and disconnect"), 1u);
    EXPECT_EQ(communication().holds(), 0);
}

TEST_F(CyclicReadingTest, clearingTheBoxDuringAPassEndsTheCycleAndTickingAgainQueuesTheReads) {
    goOnline();
    open(window);
    tick();
    runFor(100ms);
    ASSERT_FALSE(window.ids.empty());
    const std::string earlier = window.ids.back();
    runFor(answerTime); // inside the next pass
    tick();
    // Checked without running the loop: clearing the box gives the group's hold back at once,
    // although a pass is under way.
    EXPECT_EQ(communication().holds(), dtmHolds);
    const std::size_t completions = window.outcomes.size();
    const std::size_t requests = device->requests().size();
    runFor(100ms);
    EXPECT_EQ(window.outcomes.size(), completions);
    // A late completion of a job that is no longer the group's starts nothing.
    window.OnProcessFinished(earlier, vb::Variant(int32_t{0}));
    // The reading recognises its job by the id, so a good result under an old id neither restarts
    // the cycle nor shows a message.
    EXPECT_EQ(window.outcomes.back(), CyclicReading::Completion::foreign);
    EXPECT_EQ(traced(earlier + " not found"), 1u);
    runFor(100ms);
    EXPECT_EQ(device->requests().size(), requests);
    EXPECT_TRUE(messages().empty());

    tick();
    // Clearing the box deleted the job, so this start has to prepare and connect again, unlike the
    // restarts within a cycle.
    EXPECT_EQ(window.preparations, 2);
    EXPECT_EQ(traced("-chkCycle_Click: OpenConnection successfull"), 2u);
    runFor(100ms);
    EXPECT_GT(device->requests().size(), requests);
}

TEST_F(CyclicReadingTest, closingTheWindowStopsTheReading) {
    goOnline();
    open(window);
    tick();
    runFor(50ms);
    // Runs cleanUp in the middle of a cycle; the box and the holds are checked before the loop
    // runs again.
    ASSERT_TRUE(window.PrepareToRelease());
    EXPECT_EQ(window.chkCycle.Value(), ui::vbUnchecked);
    EXPECT_EQ(communication().holds(), dtmHolds);
    const std::size_t requests = device->requests().size();
    runFor(100ms);
    EXPECT_EQ(device->requests().size(), requests);
}

TEST_F(CyclicReadingTest, oneShotKeepsJobAndConnectionAfterASuccessAndReadsAgainOnTheNextPress) {
    goOnline();
    open(once);
    press();
    runFor(100ms);
    ASSERT_EQ(once.outcomes, std::vector{CyclicReading::Completion::succeeded});
    // One hold above the DTM's own: a successful single read keeps the connection for the next
    // press.
    EXPECT_EQ(communication().holds(), dtmHolds + 1);
    EXPECT_EQ(requestsOf(lastCommand), 1u);
    press();
    runFor(100ms);
    EXPECT_EQ(once.outcomes.size(), 2u);
    EXPECT_EQ(requestsOf(lastCommand), 2u);
    // Still one after two presses: the second press sent the kept job again without opening a
    // connection.
    EXPECT_EQ(traced("-cmdRead_Click: OpenConnection successfull"), 1u);
    EXPECT_TRUE(communication().get_Communication() != nullptr);
    EXPECT_TRUE(messages().empty());

    // A failed read deletes the job and closes the connection; the next press queues anew.
    device->injectNoAnswer(lastCommand);
    press();
    runFor(100ms);
    EXPECT_EQ(once.outcomes.back(), CyclicReading::Completion::stopped);
    EXPECT_EQ(messages(),
              std::vector<std::string>{text("common_use", "error_during_communication")});
    EXPECT_EQ(communication().holds(), dtmHolds);
    press();
    runFor(100ms);
    EXPECT_EQ(once.outcomes.back(), CyclicReading::Completion::succeeded);
    EXPECT_EQ(traced("-cmdRead_Click: OpenConnection successfull"), 2u);
}

TEST_F(CyclicReadingTest, aOneShotStartThatFailsClosesTheConnectionSoThatTheNextPressWorks) {
    goOnline();
    open(once);
    press();
    // No time passes between the two presses, so the first job cannot have completed.
    press(); // the first job still runs: the group refuses a second one
    EXPECT_EQ(messages(), std::vector<std::string>{text("common_use", "error_during_connection")});
    EXPECT_EQ(traced("-cmdRead_Click: Error during connect"), 1u);
    // The refused press also closes the connection of the first, which lets the later press start
    // from nothing.
    EXPECT_EQ(communication().holds(), dtmHolds);
    runFor(100ms);
    press();
    runFor(100ms);
    EXPECT_EQ(once.outcomes.back(), CyclicReading::Completion::succeeded);
    EXPECT_EQ(messages().size(), 1u);
}

} // namespace
} // namespace screentest
