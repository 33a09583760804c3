// The applied rerange method against the simulated device: the measured flow, the upper range
// value from it (command 36), the read-back one second later and the failures.

#include "DeviceMethodFixture.h"

#include "methods/DeviceMethodSteps.h"
#include "methods/ctlMethodAppliedRerange.h"

#include "base/Convert.h"
#include "ui/Controls.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Step = dtm::rerange::Step;

// Walks the method's window through its steps by pressing OK and letting the loop run or the clock
// advance, while a spy counts the commands that reach the device.
class AppliedRerangeMethod : public methodstest::DeviceMethodFixture {
protected:
    dtm::ctlMethodAppliedRerange& method() {
        // The window is opened at the first call and kept, so later calls in a test act on the
        // same one.
        if (m_window == nullptr) {
            m_window = &open<dtm::ctlMethodAppliedRerange>("9.3$");
        }
        return *m_window;
    }
    // From step 0 to the measured flow of step 3.
    void measure() {
        ok(method());
        ok(method());
        // Two presses lead from step 0 to applyFlow. The third starts the measurement, and its
        // answer arrives while run() works the loop.
        ASSERT_EQ(method().get_MethodState(), Step::applyFlow);
        ok(method());
        run();
    }
    // Builds the expected caption from the text resource and from the flow element as it is now,
    // so it has to be called after the measurement whose value it should show.
    std::string measuredText() {
        dtm::clsDataElement& flow = at("UC001_observe/flow_value");
        std::string shown = text("methods", "txt_applied_rerange_state3");
        const auto put = [&shown](const std::string& placeholder, const std::string& value) {
            // The search goes on behind the inserted value, so a value that contained its own
            // placeholder could not cause an endless loop.
            for (std::size_t at = shown.find(placeholder); at != std::string::npos;
                 at = shown.find(placeholder, at + value.size())) {
                shown.replace(at, placeholder.size(), value);
            }
        };
        put("<RESERVED1>", vb::CStr(flow.TransientValue, context().get_Locale()));
        put("<RESERVED2>", flow.UnitString(context()));
        put("<RESERVED3>", "20");
        return shown;
    }

private:
    dtm::ctlMethodAppliedRerange* m_window = nullptr;
};

TEST_F(AppliedRerangeMethod, theAcceptedFlowBecomesTheUpperRangeValue) {
    device->setVariable("flow_mean", 87.5);
    ok(method());
    EXPECT_EQ(method().get_MethodState(), Step::started);
    EXPECT_FALSE(method().cmdCancel.Enabled());
    ok(method());
    const std::string step2 = text("methods", "txt_applied_rerange_state2");
    // The placeholder <RESERVED> is 10 characters long, so the second part starts right behind it.
    EXPECT_EQ(caption(method()), step2.substr(0, step2.find("<RESERVED>")) + "20" +
                                     step2.substr(step2.find("<RESERVED>") + 10));
    ok(method());
    run();
    EXPECT_EQ(method().get_MethodState(), Step::choose);
    EXPECT_EQ(caption(method()), measuredText());
    // The expected caption comes from the same element as the shown one; the literal number ties
    // both to what the device was given.
    EXPECT_NE(caption(method()).find("87.5"), std::string::npos);
    EXPECT_TRUE(method().cbapplied_rerange.Visible());
    EXPECT_EQ(method().cbapplied_rerange.ListCount(), 3);
    // The first entry is preselected, so a plain OK accepts the flow.
    EXPECT_EQ(method().cbapplied_rerange.ListIndex(), 0);

    ok(method()); // accept
    run();
    EXPECT_EQ(spy->of(36).size(), 1u);
    EXPECT_DOUBLE_EQ(device->number("upper_range_value"), 87.5);
    EXPECT_EQ(method().get_MethodState(), Step::choose) << "the read-back waits its second";
    // 999 ms bring no command 15 and one more millisecond does, which pins the delay to exactly
    // one second.
    wait(999ms);
    EXPECT_TRUE(spy->of(15).empty());
    wait(1ms);
    run();
    EXPECT_EQ(spy->of(15).size(), 1u);
    EXPECT_EQ(method().get_MethodState(), Step::end);
    EXPECT_TRUE(traced("Cmd15 successfull"));
    ok(method());
    EXPECT_EQ(method().get_MethodState(), Step::idle);
    EXPECT_FALSE(flag());
    expectNoMessage();
}

TEST_F(AppliedRerangeMethod, measuringAgainShowsTheLatestFlowWithThreeChoices) {
    measure();
    for (const double flow : {120.0, 64.25}) {
        SCOPED_TRACE(flow);
        // Two different flows, 120 and then 64.25, show that the caption follows the device and
        // does not keep an older value.
        device->setVariable("flow_mean", flow);
        ASSERT_TRUE(method().cbapplied_rerange.userChoose(dtm::rerange::measureAgain));
        ok(method());
        run();
        EXPECT_EQ(method().get_MethodState(), Step::choose);
        EXPECT_EQ(caption(method()), measuredText());
        // The list is offered anew at every measurement: it must stay at three entries and not
        // grow, and the choice must return to the first.
        EXPECT_EQ(method().cbapplied_rerange.ListCount(), 3);
        EXPECT_EQ(method().cbapplied_rerange.ListIndex(), 0);
    }
    EXPECT_NE(caption(method()).find("64.25"), std::string::npos);
    ASSERT_TRUE(method().cbapplied_rerange.userChoose(dtm::rerange::endWithoutWriting));
    ok(method());
    EXPECT_EQ(method().get_MethodState(), Step::end);
    // Neither measuring nor ending this way may write the upper range value.
    EXPECT_TRUE(spy->of(36).empty());
    ok(method());
    EXPECT_FALSE(flag());
}

TEST_F(AppliedRerangeMethod, aFlowWithErrorBitsEndsTheMethod) {
    ok(method());
    ok(method());
    device->injectResponseCode(1, 16);
    ok(method());
    run();
    expectMessage("common_use", "error_during_communication", kpm::mbOkOnly);
    // The mask picks bits 16 to 23 of the status word. The refused answer to command 1 has to
    // leave at least one of them set.
    EXPECT_NE(at("UC001_observe/flow_value").StatusFlags() & 0xFF0000, 0);
    EXPECT_EQ(method().get_MethodState(), Step::end);
    EXPECT_EQ(caption(method()), text("methods", "txt_applied_rerange_state5"));
    ok(method());
    EXPECT_FALSE(flag());
}

TEST_F(AppliedRerangeMethod, aRefusedCommand36ShowsItsErrorAndOkMeasuresAgain) {
    measure();
    device->injectResponseCode(36, 9);
    ok(method());
    run();
    expectMessage("common_use", "error_during_communication", kpm::mbOkOnly);
    EXPECT_EQ(method().get_MethodState(), Step::cmd36Failed);
    EXPECT_EQ(method().txt_window.ForeColor(), dtm::stepTextRed);
    // Checked first, since two empty texts would also pass the comparison that follows.
    EXPECT_FALSE(at("CC036").CmdErr.empty());
    EXPECT_EQ(caption(method()), at("CC036").CmdErr);
    EXPECT_EQ(method().ProgBar.Value(), 70);
    EXPECT_FALSE(method().cbapplied_rerange.Visible());
    // Twice the delay of the read-back: after a refused write it must not have been armed at all.
    wait(2s);
    EXPECT_TRUE(spy->of(15).empty());
    // OK leads back to applyFlow, from where the flow can be measured again; the method is still
    // running.
    ok(method());
    EXPECT_EQ(method().get_MethodState(), Step::applyFlow);
    EXPECT_TRUE(flag());
    cancel(method());
    ok(method());
    EXPECT_FALSE(flag());
}

TEST_F(AppliedRerangeMethod, aReadBackAfterTheMethodEndedIsIgnored) {
    measure();
    ok(method()); // accept; the read-back is armed
    run();
    // The method ends within the second that the read-back waits.
    cancel(method());
    ok(method());
    ASSERT_EQ(method().get_MethodState(), Step::idle);
    wait(1s);
    EXPECT_TRUE(spy->of(15).empty());
    EXPECT_EQ(method().get_MethodState(), Step::idle);
    // The trace proves that the timer did tick; the tick found step 0 and sent nothing.
    EXPECT_TRUE(traced("ctlMethodAppliedRerange-Timer1_Timer: tick ignored in step 0"));
}

} // namespace
