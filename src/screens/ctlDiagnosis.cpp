/*
 * Drives the window's cyclic reading and its self test, both advanced by job completions. A press
 * of the button reaches SendCmd_41, which connects if needed and starts CC041 under a new process
 * id. OnProcessFinished recognises that id, sets m_bSelftestStarted and ticks the cycle box, so
 * that the reading polls the device. At each completion CheckSelftestOver looks into the data set
 * and unticks the box once the test is reported over. The connection that the window opens is kept
 * until it closes.
 */
#include "screens/ctlDiagnosis.h"

#include "base/Convert.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/OnlineParameterHandler.h"
#include "kpm/DeviceTypeInfo.h"
#include "screens/ProgramPictures.h"
#include "screens/layouts/WindowLayouts.h"
#include "services/Identifiers.h"
#include "services/Texts.h"
#include "ui/Controls.h"
#include "ui/ctlParamSite.h"
#include "ui/ctlParameter.h"

#include <array>
#include <string_view>

namespace dtm {

namespace {

constexpr std::array<std::string_view, 1> tabSets{"SSTab1"};

const WindowTraits ctlDiagnosisTraits{
    .className = "ctlDiagnosis",
    .layout = &ctlDiagnosisLayout,
    .firstPageTabs = tabSets,
    .container = true,
    .transactionGroup = true,
};

constexpr std::array<std::string_view, 5> readKeys{"CC048/", "DIS1/", "ADC/", "RS/", "IO1/"};

constexpr int32_t quitErrorsIndex = 11;
// Pages count from 0: on page 2 the test 2 <= 2 still shows the control, from page 3 on it is
// hidden.
constexpr int16_t lastStatusPage = 2;
constexpr const char* opSendCmd41 = "-SendCmd_41";

} // namespace

ctlDiagnosis::ctlDiagnosis()
    : WindowSkeleton(ctlDiagnosisTraits),
      m_chkCycle(ui::controlOf<ui::CheckBox>(*this, "chkCycle")),
      m_cmdStartSelftest(ui::controlOf<ui::CommandButton>(*this, "cmdStartSelftest")),
      m_picture2(ui::controlOf<ui::PictureBox>(*this, "Picture2")),
      m_icon(ui::controlOf<ui::Timer>(*this, "IconTimer"), m_picture2),
      m_reading(*this, *this, {readKeys, "CC048/"}, m_chkCycle) {
    // After the reading's own handler, which has stopped the reading by then.
    m_chkCycle.Click.connect([this] {
        if (m_chkCycle.Value() == ui::vbUnchecked) {
            chkCycleCleared();
        }
    });
    m_cmdStartSelftest.Click.connect([this] { cmdStartSelftest_Click(); });
    ui::controlOf<ui::TabControl>(*this, "SSTab1").Click.connect([this](int16_t /*previous*/) {
        SSTab1_Click();
    });
}

ctlDiagnosis::~ctlDiagnosis() = default;

// Puts the self test into its idle state; endSelftestWait sets the same controls back when a wait
// ends.
void ctlDiagnosis::setUpControls() {
    m_chkCycle.Visible(true);
    m_cmdStartSelftest.Enabled(true);
    m_bSelftestStarted = false;
    StopCommIcon();
}

void ctlDiagnosis::setOwnCaptions(kpm::DTMContext& context) {
    WindowSkeleton::setOwnCaptions(context);
    ui::controlOf<ui::PictureBox>(*this, "Picture1").Picture(loadResourcePicture("Device.bmp"));
    const std::shared_ptr<kpm::DeviceTypeInfo> device = context.get_DeviceType();
    const std::string version =
        vb::CStr(element(context.get_DataSet(), "VersionNr")->TransientValue, context.get_Locale());
    ui::controlOf<ui::Label>(*this, "about_info_lbl")
        .Caption(device->DeviceVendor() + "\r\n" + device->DeviceDescriptor() + "\r\n" +
                 device->DeviceTypeInformation.text() + "\r\nSoftware:  " + version);
    // The parameter site shows its controls again by their elements' validity.
    SSTab1_Click();
}

bool ctlDiagnosis::cleanUp() {
    // Unticking comes first: its Click handlers stop the reading and end a self test wait while
    // the site, the connection and the group are still there.
    m_chkCycle.Value(ui::vbUnchecked);
    ctlParamSite1().Terminate();
    // Disconnects only what this window connected. Clearing the flag keeps onTerminate from
    // disconnecting a second time.
    if (m_bConnected) {
        GetDTMContext().get_CommunicationManager().Disconnect();
        m_bConnected = false;
    }
    terminateTransactionGroup();
    return true;
}

void ctlDiagnosis::onTerminate() {
    // Destroyed without its release: the connection that the self test opened is let go, so
    // that it does not stay open for a window that is gone.
    if (initialised() && m_bConnected) {
        m_bConnected = false;
        GetDTMContext().get_CommunicationManager().Disconnect();
    }
}

void ctlDiagnosis::afterParameterChanged(kpm::IPrivateDataElement& /*element*/) {
    // A change can alter the validity that the frame depends on and can make the site show
    // controls again, so both are set anew.
    UpdateSelftestFrame();
    SSTab1_Click();
}

void ctlDiagnosis::afterParameterSetChanged() {
    UpdateSelftestFrame();
    SSTab1_Click();
}

void ctlDiagnosis::UpdateSelftestFrame() {
    ui::controlOf<ui::Frame>(*this, "group_warnings_selftest")
        .Visible(element(GetDTMContext().get_DataSet(), "CC048/i_open")->Validity());
}

void ctlDiagnosis::SSTab1_Click() {
    // Reads the present page instead of relying on a click, because the method is also called
    // after captions and parameter changes.
    const int16_t page = ui::controlOf<ui::TabControl>(*this, "SSTab1").Tab();
    ui::controlOf<ui::ctlParameter>(*this, "ctlParameter", quitErrorsIndex)
        .put_Visible(page <= lastStatusPage);
}

void ctlDiagnosis::cmdStartSelftest_Click() {
    trace("-cmdStartSelftest_Click", "");
    SendCmd_41();
}

void ctlDiagnosis::SendCmd_41() {
    trace(opSendCmd41, "Begin");
    kpm::DTMContext& context = GetDTMContext();
    // The process id is also the busy flag: it is filled when the command starts and emptied when
    // its completion arrives or its start is refused.
    if (!m_Cmd41ProcessId.empty()) {
        context.MsgBox(GetText(context, "common_use", "cmd_already_activ", "text"), 0);
        trace(opSendCmd41, "cmd already activ");
        return;
    }
    if (!m_bConnected) {
        m_bConnected = context.get_CommunicationManager().Connect();
    }
    if (m_bConnected) {
        m_Cmd41ProcessId = NewGuidString(false);
        if (!context.get_OnlineParameterHandler().ExecuteCommand(m_Cmd41ProcessId, "CC041", this)) {
            m_Cmd41ProcessId.clear();
        }
    }
    // A failed connect and a refused command both get here with an empty id. They share the
    // message below, and the button stays enabled for another try.
    if (!m_Cmd41ProcessId.empty()) {
        m_cmdStartSelftest.Enabled(false);
        return;
    }
    context.MsgBox(GetText(context, "common_use", "error_on_executing_cmd", "text"), 0);
    trace(opSendCmd41, "Error on executing cmd");
}

void ctlDiagnosis::OnProcessProgress(const std::string& /*InvokeId*/,
                                     const vb::Variant& /*ExtraData*/) {}

void ctlDiagnosis::OnProcessFinished(const std::string& InvokeId, const vb::Variant& ExtraData) {
    // A released window has neither its device instance nor its transaction group.
    if (!initialised()) {
        return;
    }
    // Done for each completion, whoever's job it was. It comes before m_bSelftestStarted is set
    // below, so an old selftest_over of 1 cannot end a new wait on the very completion that begins
    // it.
    CheckSelftestOver();
    // The test for empty is needed: while no command runs, m_Cmd41ProcessId is "" and would match
    // a completion without an id.
    if (InvokeId.empty() || InvokeId != m_Cmd41ProcessId) {
        m_reading.finished(InvokeId, ExtraData);
        return;
    }
    // The end of the command starts the wait whatever its outcome.
    m_Cmd41ProcessId.clear();
    // Set before the box is ticked: if the reading stops at once and clears the box,
    // chkCycleCleared finds the wait and ends it.
    m_bSelftestStarted = true;
    trace("-IPrivateProcess_OnProcessFinished", "Command 041 is finished");
    StartCommIcon();
    m_chkCycle.Visible(false);
    // A reading that already runs is left alone and serves the wait as it is.
    if (m_chkCycle.Value() != ui::vbChecked) {
        m_chkCycle.Value(ui::vbChecked);
    }
}

void ctlDiagnosis::CheckSelftestOver() {
    if (!m_bSelftestStarted) {
        return;
    }
    const vb::Variant over =
        element(GetDTMContext().get_DataSet(), "CC048/selftest_over")->TransientValue;
    // A value that is not a number counts as "not over yet" and is not converted.
    if (over.isNumeric() && vb::CDbl(over, GetDTMContext().get_Locale()) == 1.0) {
        // Cleared before the box is: the unticking runs chkCycleCleared, which then finds no wait,
        // so that endSelftestWait runs once, from here.
        m_bSelftestStarted = false;
        m_chkCycle.Value(ui::vbUnchecked);
        endSelftestWait();
    }
}

void ctlDiagnosis::chkCycleCleared() {
    // A reading that stops while the window waits (a failure, the window's close) would leave
    // the button disabled, the box hidden and the icon running with nothing left to end them.
    if (m_bSelftestStarted) {
        m_bSelftestStarted = false;
        endSelftestWait();
    }
}

void ctlDiagnosis::endSelftestWait() {
    m_chkCycle.Visible(true);
    m_cmdStartSelftest.Enabled(true);
    StopCommIcon();
}

void ctlDiagnosis::StartCommIcon() {
    m_icon.start();
    m_picture2.Picture(loadResourcePicture("Comm1.ico"));
    m_picture2.Visible(true);
}

void ctlDiagnosis::StopCommIcon() {
    m_icon.stop();
    m_picture2.Visible(false);
}

} // namespace dtm
