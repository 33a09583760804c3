// The write protection method against the simulated device: the unclaimed read of command 15,
// the wanted state, the masked password and the write of command 150.

#include "DeviceMethodFixture.h"

#include "methods/DeviceMethodSteps.h"
#include "methods/ctlMethodProtection.h"

#include "methods/ctlMethodAnalysis.h"
#include "ui/Controls.h"
#include "ui/ctlParameter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;
using Step = dtm::protection::Step;
using Bytes = std::vector<uint8_t>;

// Command 150's request: the wanted state and the password, most significant byte first.
Bytes cmd150(uint8_t wanted, int32_t password) {
    // Shifts on the unsigned value, so the sign plays no part, and each cast keeps the low eight
    // bits. For 4711, which is 0x1267, the password bytes are 0, 0, 18 and 103.
    const auto p = static_cast<uint32_t>(password);
    return {wanted, static_cast<uint8_t>(p >> 24), static_cast<uint8_t>(p >> 16),
            static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
}

// Runs the protection method in a window of its own, without the online window around it. The path
// under test is idle, the read of the state, chooseState, then either the write at once to switch
// on or enterPassword before the write to switch off. The instance's flag is taken on entering
// chooseState and given back on the return to idle.
class ProtectionMethod : public methodstest::DeviceMethodFixture {
protected:
    dtm::ctlMethodProtection& method() {
        // Opened on first use and then reused, so a test can set a delay, a device variable or an
        // error before the window exists.
        if (m_window == nullptr) {
            m_window = &open<dtm::ctlMethodProtection>("9.1$");
        }
        return *m_window;
    }
    // OK in step 0 and the read of command 15 answered.
    void readState() {
        // Doesn't check where the method ends up, because some tests make the read fail or the
        // start be refused; the caller checks the step.
        ok(method());
        run();
    }
    // Asks the simulated device itself and not the element in the data set, which is only a copy
    // from the last read.
    bool deviceProtected() { return device->number("write_protect") == 1; }

private:
    dtm::ctlMethodProtection* m_window = nullptr;
};

TEST_F(ProtectionMethod, switchesOnWithoutPasswordAndOffWithThePasswordTypedMasked) {
    dtm::ctlMethodProtection& m = method();
    EXPECT_FALSE(m.stateControl.Visible());
    EXPECT_FALSE(m.passwordControl.Visible());
    EXPECT_EQ(caption(m), text("methods", "txt_protection_State0"));

    // The read runs before the claim.
    ok(m);
    // The read is sent but not answered, so the method is still in idle and the flag is free; both
    // change only after run.
    EXPECT_EQ(m.get_MethodState(), Step::idle);
    EXPECT_FALSE(flag());
    run();
    EXPECT_EQ(spy->of(15).size(), 1u);
    EXPECT_EQ(m.get_MethodState(), Step::chooseState);
    EXPECT_TRUE(flag());
    EXPECT_TRUE(m.stateControl.Visible());
    EXPECT_EQ(m.ProgBar.Value(), 20);
    EXPECT_EQ(at("OY811/euryhrma_control").TransientValue, vb::Variant(uint8_t{0}));
    EXPECT_TRUE(traced("ctlMethodProtection-IPrivateProcess_OnProcessFinished: Cmd15 successfull"));

    // On: command 150 at once with the password element's present value; no password asked.
    ASSERT_TRUE(m.stateControl.userChoose(vb::Variant(int32_t{1})));
    ok(m);
    run();
    // The element still holds 0, so the request is the byte 1 followed by four zero bytes.
    EXPECT_EQ(spy->of(150), (std::vector<Bytes>{cmd150(1, 0)}));
    EXPECT_TRUE(deviceProtected());
    EXPECT_EQ(m.get_MethodState(), Step::switchedOn);
    EXPECT_EQ(caption(m), text("methods", "txt_protection_State2"));
    EXPECT_FALSE(m.cmdCancel.Enabled());
    EXPECT_EQ(m.ProgBar.Value(), 70);
    ok(m);
    EXPECT_EQ(m.get_MethodState(), Step::idle);
    EXPECT_FALSE(flag());

    // Off: step 1 shows the device's state; step 3 the masked password, from 0.
    readState();
    EXPECT_EQ(at("OY811/euryhrma_control").TransientValue, vb::Variant(uint8_t{1}));
    ASSERT_TRUE(m.stateControl.userChoose(vb::Variant(int32_t{0})));
    ok(m);
    EXPECT_EQ(m.get_MethodState(), Step::enterPassword);
    // The one request is the earlier switching on.
    EXPECT_EQ(spy->of(150).size(), 1u) << "nothing written before the password";
    EXPECT_TRUE(m.passwordControl.Visible());
    EXPECT_FALSE(m.stateControl.Visible());
    EXPECT_TRUE(m.passwordControl.Masked());
    EXPECT_EQ(at(dtm::passwordKey).TransientValue, vb::Variant(int32_t{0}));
    ASSERT_TRUE(m.passwordControl.userType(std::to_string(devicePassword)));
    // The control gives back asterisks and not the digits, so the display can't be used to read
    // the password.
    EXPECT_EQ(m.passwordControl.value(), vb::Variant(std::string(9, '*')));
    ASSERT_TRUE(m.passwordControl.userCommit());
    ok(m);
    run();
    // The second command 150 of the test, hence the last entry. The spy keeps the bytes as sent,
    // so the real password can be compared here.
    EXPECT_EQ(spy->of(150).back(), cmd150(0, devicePassword));
    EXPECT_FALSE(deviceProtected());
    EXPECT_EQ(m.get_MethodState(), Step::switchedOff);
    EXPECT_EQ(caption(m), text("methods", "txt_protection_State4"));
    EXPECT_TRUE(traced("Password is now disabled"));
    ok(m);
    EXPECT_EQ(m.get_MethodState(), Step::idle);
    EXPECT_FALSE(flag());
    expectNoMessage();

    // The password reaches no trace line, and the device's record of the traffic masks it.
    for (const std::string& line : traceLines()) {
        EXPECT_EQ(line.find(std::to_string(devicePassword)), std::string::npos) << line;
    }
    // The device's own record keeps the wanted state, 0, and puts an asterisk in place of each of
    // the four password bytes.
    EXPECT_EQ(device->requests().back().data, (Bytes{0, '*', '*', '*', '*'}));
}

TEST_F(ProtectionMethod, theStateTheDeviceHasEndsTheMethodWithoutWriting) {
    readState();
    ok(method()); // the device is not protected, and not protected is wanted
    EXPECT_EQ(method().get_MethodState(), Step::idle);
    EXPECT_FALSE(flag());
    EXPECT_TRUE(spy->of(150).empty());
}

TEST_F(ProtectionMethod, aSecondOkWhileTheReadRunsStartsNothingAndStrandsNothing) {
    // Holds the answer back, so that the second OK falls into the running read.
    device->setDelay(200ms);
    ok(method());
    ok(method());
    expectMessage("common_use", "error_during_connection", kpm::mbOkOnly);
    // Running without moving the clock must not bring the answer; only the wait of the full 200 ms
    // does.
    run();
    EXPECT_EQ(method().get_MethodState(), Step::idle) << "the answer takes its time";
    wait(200ms);
    // The second OK got a message and no read of its own, and the first read still led on to the
    // next step.
    EXPECT_EQ(spy->of(15).size(), 1u);
    EXPECT_EQ(method().get_MethodState(), Step::chooseState);
    cancel(method());
    EXPECT_EQ(method().get_MethodState(), Step::idle);
    EXPECT_FALSE(flag());
    // The next run reads again.
    device->setDelay(0ms);
    readState();
    EXPECT_EQ(method().get_MethodState(), Step::chooseState);
    expectNoMessage();
}

TEST_F(ProtectionMethod, eachEntryOfThePasswordStepStartsFromZero) {
    // The device must be protected: wanting "off" on an unprotected device would end the method
    // without a password step.
    device->setVariable("write_protect", 1.0);
    // The second round is the real check: the 12345 committed in the first must be gone from both
    // the element and the control.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        readState();
        ASSERT_TRUE(method().stateControl.userChoose(vb::Variant(int32_t{0})));
        ok(method());
        EXPECT_EQ(at(dtm::passwordKey).TransientValue, vb::Variant(int32_t{0}));
        EXPECT_EQ(method().passwordControl.get_Value(), vb::Variant(int32_t{0}));
        ASSERT_TRUE(method().passwordControl.userType("12345"));
        ASSERT_TRUE(method().passwordControl.userCommit());
        cancel(method());
        EXPECT_EQ(method().get_MethodState(), Step::idle);
        EXPECT_FALSE(flag());
    }
    EXPECT_TRUE(spy->of(150).empty());
}

TEST_F(ProtectionMethod, aPasswordTheEntryRefusesIsNeverSent) {
    device->setVariable("write_protect", 1.0);
    readState();
    ASSERT_TRUE(method().stateControl.userChoose(vb::Variant(int32_t{0})));
    ok(method());
    ASSERT_EQ(method().get_MethodState(), 3);
    // The first entry would fit in an int32_t, so it is the entry's own limit that refuses it; the
    // second has a letter among its digits.
    for (const char* typed : {"1234567890", "12a45"}) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(method().passwordControl.userType(typed));
        ASSERT_TRUE(method().passwordControl.userCommit());
        ok(method());
        ASSERT_EQ(presenter.shown.size(), 1u);
        // Searching backwards from position 0 can match only at the very start, so this tests a
        // prefix: the first ten characters of the dictionary text.
        EXPECT_EQ(
            presenter.shown[0].prompt.rfind(text("methods", "entry_not_accepted").substr(0, 10), 0),
            0u);
        // The reason, never the password.
        EXPECT_EQ(presenter.shown[0].prompt.find(typed), std::string::npos);
        presenter.shown.clear();
        // A refused entry leaves the method in the password step, so the user can type again.
        EXPECT_EQ(method().get_MethodState(), 3);
        run();
        EXPECT_TRUE(spy->of(150).empty());
        EXPECT_TRUE(deviceProtected());
    }
    ASSERT_TRUE(method().passwordControl.userType(std::to_string(devicePassword)));
    // No commit this time: OK itself must take over the typed text, or the request would not carry
    // this password.
    ok(method());
    run();
    EXPECT_EQ(spy->of(150), (std::vector<Bytes>{cmd150(0, devicePassword)}));
    EXPECT_FALSE(deviceProtected());
    EXPECT_EQ(method().get_MethodState(), 4);
    expectNoMessage();
}

TEST_F(ProtectionMethod, aRefusedPasswordShowsTheCommandErrorInRed) {
    device->setVariable("write_protect", 1.0);
    readState();
    ASSERT_TRUE(method().stateControl.userChoose(vb::Variant(int32_t{0})));
    ok(method());
    // The entry takes this number; it is the device that refuses it, so the error comes only after
    // the write.
    ASSERT_TRUE(method().passwordControl.userType("4711"));
    ASSERT_TRUE(method().passwordControl.userCommit());
    ok(method());
    run();
    expectMessage("common_use", "error_during_communication", kpm::mbOkOnly);
    EXPECT_EQ(method().get_MethodState(), Step::writeFailed);
    EXPECT_EQ(method().txt_window.ForeColor(), dtm::stepTextRed);
    EXPECT_FALSE(at("SC150/").CmdErr.empty());
    EXPECT_EQ(caption(method()), at("SC150/").CmdErr);
    EXPECT_EQ(method().ProgBar.Value(), 70);
    EXPECT_TRUE(deviceProtected());
    // The failed step still holds the flag; the OK that leaves it gives the flag back.
    EXPECT_TRUE(flag());
    ok(method());
    EXPECT_EQ(method().get_MethodState(), Step::idle);
    EXPECT_FALSE(flag());
}

TEST_F(ProtectionMethod, startRefusals) {
    // A failed read goes back to 0 after its message; nothing is claimed.
    device->injectResponseCode(15, 16);
    readState();
    expectMessage("common_use", "error_during_communication", kpm::mbOkOnly);
    EXPECT_EQ(method().get_MethodState(), Step::idle);
    EXPECT_FALSE(flag());

    // Another method of the instance runs: step 1 is refused, the state is still copied.
    auto& analysis = open<dtm::ctlMethodAnalysis>("analysis");
    // This OK puts the analysis in step 1 with the flag taken, which is what the protection method
    // then runs into.
    ok(analysis);
    device->setVariable("write_protect", 1.0);
    readState();
    expectMessage("common_use", "unable_to_start_method", kpm::mbExclamation);
    EXPECT_EQ(method().get_MethodState(), Step::idle);
    // The read comes before the claim, so the element already has the device's 1 when the start is
    // refused.
    EXPECT_EQ(at("OY811/euryhrma_control").TransientValue, vb::Variant(uint8_t{1}));
    EXPECT_EQ(analysis.get_MethodState(), 1);
    // The flag belongs to the analysis here; the refused start must not clear it.
    EXPECT_TRUE(flag());
    cancel(analysis);

    // User level 1 reads nothing.
    setUserLevel("observer");
    // The earlier parts have already read the state, so only the difference counts.
    const std::size_t reads = spy->of(15).size();
    ok(method());
    expectMessage("common_use", "error_user_level_too_low", kpm::mbExclamation);
    run();
    EXPECT_EQ(spy->of(15).size(), reads);
}

} // namespace
