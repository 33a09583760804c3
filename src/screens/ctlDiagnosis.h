#pragma once

#include "interfaces/kpm/IPrivateProcess.h"
#include "screens/CyclicReading.h"
#include "screens/WindowSkeleton.h"

#include <string>

namespace ui {
class CheckBox;
class CommandButton;
class PictureBox;
} // namespace ui

namespace dtm {

// The diagnosis window (function id 12): the device's status bits of command 48, the identity
// and status of its display, ADC, RS and IO modules and its revision, read cyclically while its
// check box is ticked, and the device's self test (command 41): once the command has ended the
// window reads until the device reports the test over, its icon running meanwhile.
//
// Self test: idle (button enabled, box shown) -> command running (button disabled) -> waiting
// for the end (box hidden and ticked, icon running) -> idle when a reading finds "selftest
// over", or when the reading stops for any other reason (a failure, the window's close).
class ctlDiagnosis final : public WindowSkeleton, public kpm::IPrivateProcess {
public:
    ctlDiagnosis();
    ~ctlDiagnosis() override;

    // The self test's button.
    void cmdStartSelftest_Click();

    // The process id of the running command 41; "" while none runs.
    const std::string& cmd41ProcessId() const { return m_Cmd41ProcessId; }
    // The window waits for the device to report the self test over.
    bool selftestStarted() const { return m_bSelftestStarted; }
    // The window opened the device connection itself.
    bool connected() const { return m_bConnected; }

    // IPrivateProcess: the cyclic reading's jobs and the command 41. Ignored while the window
    // is not initialised.
    void OnProcessProgress(const std::string& InvokeId, const vb::Variant& ExtraData) override;
    void OnProcessFinished(const std::string& InvokeId, const vb::Variant& ExtraData) override;

private:
    void setUpControls() override;
    void setOwnCaptions(kpm::DTMContext& context) override;
    bool cleanUp() override;
    void onTerminate() override;
    void afterParameterChanged(kpm::IPrivateDataElement& element) override;
    void afterParameterSetChanged() override;

    void SendCmd_41();
    void CheckSelftestOver();
    // The box was cleared while the window waited: the wait ends with the reading.
    void chkCycleCleared();
    void endSelftestWait();
    void UpdateSelftestFrame();
    // "Quit Errors" shows on the pages of the status bits only.
    void SSTab1_Click();
    void StartCommIcon();
    void StopCommIcon();

    ui::CheckBox& m_chkCycle;
    ui::CommandButton& m_cmdStartSelftest;
    ui::PictureBox& m_picture2;
    CommunicationIcon m_icon;
    CyclicReading m_reading;
    bool m_bConnected = false;
    std::string m_Cmd41ProcessId;
    bool m_bSelftestStarted = false;
};

} // namespace dtm
