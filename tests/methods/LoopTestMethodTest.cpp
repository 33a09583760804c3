// The loop test inside the force window against the simulated device: the fix with the value
// committed in the entry, another value, the release, the failures, and the force window's
// passes to it.

#include "DeviceMethodFixture.h"

#include "kpm/DeviceTypeInfo.h"
#include "methods/DeviceMethodSteps.h"
#include "methods/ctlMethodTestRange.h"
#include "methods/ctlMethodZeroTrim.h"
#include "screens/ctlForce.h"
#include "screens/ctlHeadline.h"
#include "ui/ctlParamSite.h"

#include "ui/Controls.h"
#include "ui/ctlParameter.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using namespace std::chrono_literals;
using Step = dtm::looptest::Step;
using Bytes = std::vector<uint8_t>;

// Command 66's request: output 2, percent, the level.
Bytes cmd66(uint32_t levelBits) {
    // The level travels with its most significant byte first: 40 percent is 0x42200000 and gives
    // 2, 57, 0x42, 0x20, 0, 0.
    return {2,
            57,
            static_cast<uint8_t>(levelBits >> 24),
            static_cast<uint8_t>(levelBits >> 16),
            static_cast<uint8_t>(levelBits >> 8),
            static_cast<uint8_t>(levelBits)};
}
// Takes the bits of the float unchanged, so -12.5 becomes 0xC1480000. The comparison with the sent
// request is exact to the byte, without a tolerance.
Bytes fixAt(float percent) {
    return cmd66(std::bit_cast<uint32_t>(percent));
}
// A release is the same request with a NaN as its level. It is given as bits, because passing this
// pattern through a float could change it.
const Bytes release = cmd66(0x7FA00000);

// Drives the loop test as a user would, through the force window that embeds it. ok() and cancel()
// act on the window at once, while the device's state and the answer to a release are checked only
// after run() has let the loop work. The spy shows what was sent, the device what came of it.
class LoopTestMethod : public methodstest::DeviceMethodFixture {
protected:
    void SetUp() override {
        DeviceMethodFixture::SetUp();
        // The class needs its factory before the force window is built, since the container
        // creates the test by its ProgID. The base's SetUp comes first because it supplies the
        // connected instance that Init receives.
        registerClass<dtm::ctlMethodTestRange>("ctlMethodTestRange");
        force = std::make_unique<dtm::ctlForce>();
        ASSERT_TRUE(force->Init("5", "", dtm));
    }
    void TearDown() override {
        // A test may already have destroyed the window itself. Otherwise it has to go before the
        // base's TearDown, which drops the instance and the channel.
        if (force) {
            force->terminate();
            force.reset();
        }
        DeviceMethodFixture::TearDown();
    }

    dtm::ctlMethodTestRange& method() {
        return ui::controlOf<dtm::ctlMethodTestRange>(*force, "ctlMethodTestRange1");
    }
    // From step 0 to the entry of the value.
    void startTest() {
        // The first OK leads from step 0 to step 1, the second to the entry in step 2.
        ok(method());
        ok(method());
        ASSERT_EQ(method().get_MethodState(), Step::enterValue);
    }
    // Types and commits, as with Enter, but does not press the method's OK: nothing is sent by
    // this alone.
    void enter(const std::string& typed) {
        ASSERT_TRUE(method().valueControl.Visible());
        ASSERT_TRUE(method().valueControl.userType(typed));
        ASSERT_TRUE(method().valueControl.userCommit());
    }
    std::string fixedText(const std::string& value) {
        std::string shown = text("methods", "txt_test_range_State3");
        // Fills in each occurrence of the placeholder, whose length is the 10 below. The value
        // must not contain the placeholder itself, or the loop would not end.
        for (std::size_t at = shown.find("<RESERVED>"); at != std::string::npos;
             at = shown.find("<RESERVED>")) {
            shown.replace(at, 10, value);
        }
        return shown;
    }

    std::unique_ptr<dtm::ctlForce> force;
};

TEST_F(LoopTestMethod, fixesTheCommittedValueAnotherOneAndReleasesTheOutput) {
    EXPECT_EQ(method().invokeId(), "5.1$");
    EXPECT_FALSE(windows().isTopLevel("5.1$"));
    EXPECT_FALSE(method().valueControl.Visible());

    startTest();
    EXPECT_TRUE(flag());
    enter("40");
    ok(method());
    EXPECT_EQ(method().get_MethodState(), Step::outputFixed);
    EXPECT_FALSE(method().valueControl.Visible());
    run();
    // Compares the whole list, so a second request, or one sent during the entry, would fail here
    // too.
    EXPECT_EQ(spy->of(66), (std::vector<Bytes>{fixAt(40)}));
    EXPECT_EQ(device->number("output_fixed_2"), 1);
    EXPECT_DOUBLE_EQ(device->number("fixed_level_2"), 40);
    EXPECT_EQ(caption(method()), fixedText("40"));
    EXPECT_NE(caption(method()).find("40"), std::string::npos);
    EXPECT_EQ(method().ProgBar.Value(), 60);

    // Another value: back to 2 from 0, the output stays fixed until the next fix.
    ok(method());
    EXPECT_EQ(method().get_MethodState(), Step::enterValue);
    // Going back resets the element to 0 but sends nothing: the count stays at 1 and the output
    // keeps its 40 percent.
    EXPECT_EQ(at("CC066/value").TransientValue, vb::Variant(0.0f));
    EXPECT_EQ(spy->of(66).size(), 1u);
    enter("-12.5");
    ok(method());
    run();
    EXPECT_EQ(spy->of(66).back(), fixAt(-12.5f));
    EXPECT_DOUBLE_EQ(device->number("fixed_level_2"), -12.5);

    // A change of the value's element while fixed leaves the entry hidden.
    dataSet().NotifyParameterChanged(at("CC066/value"), "");
    EXPECT_FALSE(method().valueControl.Visible());

    cancel(method());
    // Checked before the loop runs: the release is still under way, and both buttons stay disabled
    // so that the user cannot step in before the answer.
    EXPECT_EQ(method().get_MethodState(), Step::releasing);
    EXPECT_FALSE(method().cmdOk.Enabled());
    EXPECT_FALSE(method().cmdCancel.Enabled());
    run();
    EXPECT_EQ(spy->of(66).back(), release);
    EXPECT_EQ(device->number("output_fixed_2"), 0);
    EXPECT_EQ(method().get_MethodState(), Step::released);
    EXPECT_TRUE(traced("UnfixOutouts successfull"));
    // The released step still waits for an OK; the method is back in step 0 and the flag seen free
    // only after it.
    ok(method());
    EXPECT_EQ(method().get_MethodState(), Step::idle);
    EXPECT_FALSE(flag());
    expectNoMessage();
}

TEST_F(LoopTestMethod, aRefusedEntryIsNeverSentAndTheStepStays) {
    const std::string outOfRange = text("common_use", "range_overflow") + ", -110..110";
    // Builds the expected prompt from the reason. Were the placeholder missing from the text,
    // replace() would throw and the test would fail.
    auto refusal = [&](const std::string& why) {
        std::string prompt = text("methods", "entry_not_accepted");
        return prompt.replace(prompt.find("<RESERVED>"), 10, why);
    };
    startTest();
    enter("50");
    ok(method());
    run();
    // The starting point for the refusals: one request sent and the output at 50. Each refused
    // entry below must leave both as they are.
    ASSERT_EQ(spy->of(66), (std::vector<Bytes>{fixAt(50)}));

    // Another value, then one out of range: OK says why and leaves the output at 50.
    ok(method());
    enter("200");
    EXPECT_EQ(method().valueControl.get_IconToolTip(), outOfRange);
    struct Case {
        const char* typed;
        bool committed;
        std::string why;
    };
    // The limits are -110 and 110: 200 lies above them, -111 just below, and abc is no number at
    // all. The flag tells whether the entry is committed before OK is pressed.
    const std::vector<Case> refused{
        {"200", true, outOfRange},
        {"abc", true, text("common_use", "invalid_input")},
        {"-111", false, outOfRange}, // typed without Enter: OK takes the entry as it stands
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(method().valueControl.userType(c.typed));
        if (c.committed) {
            ASSERT_TRUE(method().valueControl.userCommit());
        }
        ok(method());
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(presenter.shown[0].prompt, refusal(c.why));
        EXPECT_EQ(presenter.shown[0].buttons, kpm::mbExclamation);
        // Emptied in each pass, so that the check for exactly one message counts only the current
        // case.
        presenter.shown.clear();
        EXPECT_EQ(method().get_MethodState(), 2);
        EXPECT_TRUE(method().valueControl.Visible());
        EXPECT_TRUE(method().cmdOk.Enabled());
        run();
        EXPECT_EQ(spy->of(66).size(), 1u);
        EXPECT_DOUBLE_EQ(device->number("fixed_level_2"), 50);
    }
    EXPECT_TRUE(traced("Entry of CC066/value not accepted, nothing sent"));

    // A value left without taking it (Escape) is not sent either.
    ASSERT_TRUE(method().valueControl.userType("30"));
    ASSERT_TRUE(method().valueControl.userCancel());
    ok(method());
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].prompt, refusal(text("methods", "entry_not_taken")));
    presenter.shown.clear();
    run();
    EXPECT_EQ(spy->of(66).size(), 1u);

    // Corrected, without Enter: OK commits the entry and fixes what it shows.
    ASSERT_TRUE(method().valueControl.userType("60"));
    ok(method());
    EXPECT_EQ(method().get_MethodState(), 3);
    run();
    EXPECT_EQ(spy->of(66).back(), fixAt(60));
    EXPECT_DOUBLE_EQ(device->number("fixed_level_2"), 60);
    EXPECT_EQ(caption(method()), fixedText("60"));
    expectNoMessage();
}

TEST_F(LoopTestMethod, cancelBeforeAnyFixSendsTheReleaseAndCancelInStep1SendsNothing) {
    // One OK reaches only step 1. Cancel there returns straight to step 0, without a request and
    // without the released step.
    ok(method());
    cancel(method());
    EXPECT_EQ(method().get_MethodState(), Step::idle);
    run();
    EXPECT_TRUE(spy->of(66).empty());

    // In step 2 Cancel sends the release even though this run has fixed nothing, and the method
    // passes through the released step as usual.
    startTest();
    cancel(method());
    run();
    EXPECT_EQ(spy->of(66), (std::vector<Bytes>{release}));
    EXPECT_EQ(method().get_MethodState(), Step::released);
    ok(method());
    EXPECT_FALSE(flag());
}

TEST_F(LoopTestMethod, aReleaseWithErrorBitsEndsInStep0WithTheMessage) {
    startTest();
    enter("30");
    ok(method());
    run();
    // Injected only after the loop has carried out the fix, so that the response code meets the
    // release and not the fix.
    device->injectResponseCode(66, 16);
    cancel(method());
    run();
    expectMessage("common_use", "error_during_communication", kpm::mbOkOnly);
    EXPECT_EQ(method().get_MethodState(), Step::idle);
    EXPECT_FALSE(flag());
    EXPECT_EQ(device->number("output_fixed_2"), 1) << "the output may still be fixed";
}

TEST_F(LoopTestMethod, aReleaseThatCannotStartGoesBackToTheStepCancelCameFrom) {
    // The two passes cancel from different steps: with a fix from step 3, without one from the
    // entry in step 2. Each pass must end in step 0 with the flag free, or the next could not
    // start.
    for (const bool fixed : {true, false}) {
        SCOPED_TRACE(fixed);
        startTest();
        if (fixed) {
            enter("30");
            ok(method());
            run();
        }
        // Step and caption are noted before the channel goes, since a failed Cancel has to bring
        // back both, including a fixed value shown in the text.
        const int16_t from = method().get_MethodState();
        const std::string shown = caption(method());
        // The frame takes the channel away: the release cannot start.
        context().get_CommunicationManager().put_Communication(nullptr);
        // No run() follows: the failure to start is reported within Cancel itself, and the buttons
        // are usable again when it returns.
        cancel(method());
        expectMessage("common_use", "error_during_connection", kpm::mbOkOnly);
        EXPECT_EQ(method().get_MethodState(), from);
        EXPECT_EQ(caption(method()), shown);
        EXPECT_TRUE(method().cmdCancel.Enabled());
        EXPECT_TRUE(method().cmdOk.Enabled());
        EXPECT_TRUE(flag());
        EXPECT_FALSE(force->PrepareToRelease()) << "the test still runs";
        presenter.shown.clear();

        // Connected again, Cancel releases.
        connect();
        cancel(method());
        run();
        EXPECT_EQ(method().get_MethodState(), Step::released);
        ok(method());
        EXPECT_FALSE(flag());
        EXPECT_EQ(device->number("output_fixed_2"), 0);
    }
}

TEST_F(LoopTestMethod, aFixThatFailsEndsTheTestAndOkInStep0ResetsTheValue) {
    startTest();
    enter("50");
    // Set before OK, so that the fix itself is answered with the code. Unlike a refused entry,
    // this ends the method: it falls back to step 0 and frees the flag.
    device->injectResponseCode(66, 3);
    ok(method());
    run();
    expectMessage("common_use", "error_during_communication", kpm::mbOkOnly);
    EXPECT_EQ(method().get_MethodState(), Step::idle);
    EXPECT_FALSE(flag());

    ASSERT_TRUE(channel->breakConnection());
    run();
    // The start is refused for want of a connection, yet the element and the entry both have to
    // read 0 afterwards, not the 50 typed before.
    ok(method());
    expectMessage("common_use", "error_during_connection", kpm::mbExclamation);
    EXPECT_EQ(at("CC066/value").TransientValue, vb::Variant(0.0f));
    EXPECT_EQ(method().valueControl.get_Value(), vb::Variant(0.0f));
}

TEST_F(LoopTestMethod, theForceWindowHoldsTheTestAndStaysOpenWhileItRuns) {
    EXPECT_TRUE(windows().isRegistered("5"));
    EXPECT_TRUE(windows().isTopLevel("5"));
    EXPECT_TRUE(windows().isRegistered("5.1$"));
    EXPECT_EQ(ui::controlOf<dtm::ctlHeadline>(*force, "ctlHeadline").Title(),
              context().get_DeviceType()->DeviceName() + "  " + text("surface", "fdtForce"));
    EXPECT_EQ(ui::controlOf<ui::CommandButton>(*force, "HelpButton").Caption(),
              text("common_use", "help_button_text"));
    // The force window's own site: the loop test's entry belongs to the test's site alone.
    const ui::ctlParamSite* site = nullptr;
    // Looks only through the direct children, because the embedded test holds a site with the same
    // name.
    for (ui::Control* child : force->children()) {
        if (child->name() == "ctlParamSite1") {
            site = dynamic_cast<const ui::ctlParamSite*>(child);
        }
    }
    ASSERT_NE(site, nullptr);
    EXPECT_TRUE(site->parameterControls().empty());
    EXPECT_EQ(ui::controlOf<ui::ctlParamSite>(method(), "ctlParamSite1").parameterControls(),
              (std::vector<ui::ctlParameter*>{&method().valueControl}));
    // What the force window hands its site stays there: the test follows the lock, the
    // language and the changes through its own registration.
    force->LockStateChanged(true);
    EXPECT_TRUE(method().valueControl.Enabled());
    force->LockStateChanged(false);

    // Fixed: closing is refused, both stay registered.
    startTest();
    enter("20");
    ok(method());
    run();
    EXPECT_FALSE(force->PrepareToRelease());
    expectMessage("common_use", "err_cant_terminate_method_in_process", kpm::mbOkOnly);
    EXPECT_TRUE(windows().isRegistered("5"));
    EXPECT_TRUE(windows().isRegistered("5.1$"));
    EXPECT_EQ(method().get_MethodState(), Step::outputFixed);

    // A second method of the instance is refused while the test runs.
    auto& zeroTrim = open<dtm::ctlMethodZeroTrim>("9.2$");
    ok(zeroTrim);
    expectMessage("common_use", "unable_to_start_method", kpm::mbExclamation);
    EXPECT_EQ(zeroTrim.get_MethodState(), Step::idle);

    // The release and the last OK bring the test back to step 0. Without them the force window
    // would refuse to close again.
    cancel(method());
    run();
    ok(method());

    // Idle: the test is released first, then the force window.
    ASSERT_TRUE(force->PrepareToRelease());
    EXPECT_EQ(method().invokeId(), "");
    EXPECT_FALSE(windows().isRegistered("5.1$"));
    EXPECT_FALSE(windows().isRegistered("5"));
    const std::vector<std::string> lines = traceLines();
    // Gives the index of the first line holding the text, or the number of lines if there is none.
    // A missing line for the loop test therefore cannot pass as the earlier one.
    const auto position = [&lines](const std::string& text) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find(text) != std::string::npos) {
                return i;
            }
        }
        return lines.size();
    };
    EXPECT_LT(position("ctlMethodTestRange-IDtmActiveXControl_PrepareToRelease: ExitControls "
                       "successfull"),
              position("ctlForce-IDtmActiveXControl_PrepareToRelease: ExitControls successfull"));
}

TEST_F(LoopTestMethod, destroyingTheWindowFreesTheFlagAndSendsNothing) {
    startTest();
    enter("20");
    ok(method());
    run();
    // Counts the requests of every command, not just 66, so that any traffic caused by the
    // destruction would show.
    const std::size_t sent = spy->sent.size();
    // Goes without PrepareToRelease, which would be refused while the output is fixed. Resetting
    // the pointer also tells TearDown that the window is gone.
    force->terminate();
    force.reset();
    run();
    EXPECT_FALSE(flag());
    EXPECT_EQ(spy->sent.size(), sent);
    EXPECT_EQ(device->number("output_fixed_2"), 1) << "a fixed output stays fixed";
}

} // namespace
