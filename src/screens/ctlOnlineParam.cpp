/*
 * Edits the parameters of a connected device and starts its jobs: the download of changes, the
 * totalizer command, the master reset and the polling address write. They end asynchronously, and
 * OnProcessFinished finds the owner of a completion by asking each in turn. An edit is marked
 * through MarkForDownload, the download button queues what is marked, and its completion clears
 * the marks. The download and CC136 share the connection noted in m_bConnected, while the reset
 * uses the transaction group's own. A tab change is undone while an embedded method runs on the
 * page being left.
 */
#include "screens/ctlOnlineParam.h"

#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/ElementCodes.h"
#include "interfaces/kpm/OnlineParameterHandler.h"
#include "interfaces/kpm/UserInfo.h"
#include "kpm/TransactionGroup.h"
#include "screens/IDDMethod.h"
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

const WindowTraits ctlOnlineParamTraits{
    .className = "ctlOnlineParam",
    .layout = &ctlOnlineParamLayout,
    .firstPageTabs = tabSets,
    .container = true,
    .transactionGroup = true,
};

constexpr int32_t writingUserLevel = 2;
// In force from the press of the reset until its job completes or fails to start; normalSetting
// then replaces it.
constexpr int32_t masterResetSetting = 0;
constexpr int32_t normalSetting = 3;
// Passed to CC136 as its parameter index: 1 for resume, 0 for stop.
constexpr int32_t resumeTotals = 1;
constexpr int32_t stopTotals = 0;
constexpr int16_t calibrationTab = 0;
constexpr int16_t protectionTab = 2;

constexpr const char* opFinished = "-IPrivateProcess_OnProcessFinished";

} // namespace

ctlOnlineParam::ctlOnlineParam()
    : WindowSkeleton(ctlOnlineParamTraits), m_addressWrite(*this, *this) {
    const auto onClick = [this](const char* name, void (ctlOnlineParam::*handler)()) {
        // The handler is captured by value, because the connection lives on after onClick and the
        // constructor have ended.
        ui::controlOf<ui::CommandButton>(*this, name).Click.connect([this, handler] {
            (this->*handler)();
        });
    };
    onClick("cmdDownloadChanges", &ctlOnlineParam::cmdDownloadChanges_Click);
    onClick("cmdResumeTotals", &ctlOnlineParam::cmdResumeTotals_Click);
    onClick("cmdStopTotals", &ctlOnlineParam::cmdStopTotals_Click);
    onClick("ExecMasterReset", &ctlOnlineParam::ExecMasterReset_Click);
    onClick("cmdWritePolAddress", &ctlOnlineParam::cmdWritePolAddress_Click);
    ui::controlOf<ui::TabControl>(*this, "SSTab1").Click.connect([this](int16_t PreviousTab) {
        SSTab1_Click(PreviousTab);
    });
    // The edit event arrives after the control's link has handled the edit, so that the
    // element's changed bit is that of the new value.
    forEachParameterTag(ctlOnlineParamLayout(), [this](const LayoutItem& item) {
        // Copied out, since the event handler runs long after this visit and must not refer to the
        // layout item.
        const int32_t index = item.index;
        ui::controlOf<ui::ctlParameter>(*this, item.name, index)
            .AddEventHandler([this, index](const std::string& name, std::vector<vb::Variant>&) {
                if (name == "ParameterEdited" && initialised()) {
                    MarkForDownload(index);
                }
            });
    });
}

ctlOnlineParam::~ctlOnlineParam() = default;

void ctlOnlineParam::setOwnCaptions(kpm::DTMContext& context) {
    WindowSkeleton::setOwnCaptions(context);
    const bool writing = context.get_UserInfo().UserLevel() >= writingUserLevel;
    ui::controlOf<ui::CommandButton>(*this, "cmdWritePolAddress").Enabled(writing);
    ui::controlOf<ui::CommandButton>(*this, "cmdDownloadChanges").Enabled(writing);
}

bool ctlOnlineParam::cleanUp() {
    // The group and the site end before the connection is closed, so neither is left working on a
    // closed one.
    terminateTransactionGroup();
    ctlParamSite1().Terminate();
    if (m_bConnected) {
        GetDTMContext().get_CommunicationManager().Disconnect();
        m_bConnected = false;
    }
    return true;
}

void ctlOnlineParam::onTerminate() {
    // The cancel applies in any state; the disconnect below needs the context, so it asks for an
    // initialised window first.
    m_addressWrite.cancel();
    // Destroyed without its release: the connection that the window opened is let go.
    if (initialised() && m_bConnected) {
        m_bConnected = false;
        GetDTMContext().get_CommunicationManager().Disconnect();
    }
}

void ctlOnlineParam::MarkForDownload(int32_t Index) {
    const kpm::DataSet& parameters = GetDTMContext().get_DataSet();
    const std::string tag =
        ui::controlOf<ui::ctlParameter>(*this, "ctlParameter", Index).get_ParameterTag();
    std::shared_ptr<clsDataElement> current = element(parameters, tag);
    // An element without the changed bit has nothing to send, so neither it nor a parent is
    // marked.
    if ((current->StatusFlags() & kpm::sfChanged) == 0) {
        return;
    }
    // Climbs from the edited element to the nearest one that can be downloaded, itself included.
    // If A lacks emDownload and its parent B has it, B is marked and nothing above B is looked at.
    // Where no element on the way has the mode, no mark is set.
    while (current) {
        if ((current->ElementMode & kpm::emDownload) != 0) {
            current->SetStatusFlag(kpm::sfPendingDownload);
            return;
        }
        current = current->GetParentParameter(parameters);
    }
}

void ctlOnlineParam::cmdDownloadChanges_Click() {
    const char* op = "-cmdDownloadChanges_Click";
    trace(op, "Begin");
    // A press during a running download is dropped without a message, unlike a second CC136, which
    // is answered with one.
    if (!m_DownloadProcessId.empty()) {
        return;
    }
    kpm::DTMContext& context = GetDTMContext();
    kpm::CommunicationManager& communication = context.get_CommunicationManager();
    if (!m_bConnected) {
        m_bConnected = communication.Connect();
    }
    if (m_bConnected) {
        // One id names the whole batch: the marked elements are queued under it and executed by
        // one call, so that a single completion ends the download.
        m_DownloadProcessId = NewGuidString(false);
        for (const auto& item : context.get_DataSet().Elements()) {
            if ((item->get_StatusFlags() & kpm::sfPendingDownload) != 0) {
                communication.AddDataExchangeRequest(*item, true, m_DownloadProcessId);
            }
        }
        // True means failure here, the opposite of ExecuteCommand in SendCmd136. The marks stay
        // set, so the next press queues the same elements again.
        if (!communication.ExecuteDataExchangeRequests(m_DownloadProcessId, this)) {
            trace(op, "ExecuteDataExchangeRequests error");
            m_DownloadProcessId.clear();
        }
    }
    // Reached with an empty id when the connect failed or the batch was not accepted; one message
    // covers both.
    if (m_DownloadProcessId.empty()) {
        context.MsgBox(GetText(context, "common_use", "no_connection_or_no_changes", "text"), 0);
        trace(op, "Error at refresh");
    }
}

void ctlOnlineParam::cmdResumeTotals_Click() {
    trace("-cmdResumeTotals_Click", "");
    SendCmd136(resumeTotals);
}

void ctlOnlineParam::cmdStopTotals_Click() {
    trace("-cmdStopTotals_Click", "");
    SendCmd136(stopTotals);
}

void ctlOnlineParam::SendCmd136(int32_t request) {
    const char* op = "-SendCmd136";
    trace(op, "Begin");
    kpm::DTMContext& context = GetDTMContext();
    if (!m_Cmd136ProcessId.empty()) {
        context.MsgBox(GetText(context, "common_use", "cmd_already_activ", "text"), 0);
        trace(op, "cmd already activ");
        return;
    }
    // The command carries its request in the element itself, so this must precede ExecuteCommand.
    // It must also follow the busy test, or a second press would overwrite the request of the
    // running command.
    element(context.get_DataSet(), "CC136")->nParamIndex = static_cast<uint8_t>(request);
    if (!m_bConnected) {
        m_bConnected = context.get_CommunicationManager().Connect();
    }
    m_Cmd136ProcessId = NewGuidString(false);
    if (!context.get_OnlineParameterHandler().ExecuteCommand(m_Cmd136ProcessId, "CC136", this)) {
        m_Cmd136ProcessId.clear();
        context.MsgBox(GetText(context, "common_use", "error_on_executing_cmd", "text"), 0);
        trace(op, "Error on executing cmd");
    }
}

void ctlOnlineParam::ExecMasterReset_Click() {
    const char* op = "-ExecMasterReset_Click";
    kpm::DTMContext& context = GetDTMContext();
    kpm::CommunicationManager& communication = context.get_CommunicationManager();
    // Changed before the group opens its connection, so that the connection is made under the
    // reset's setting.
    communication.put_CommSettingA(masterResetSetting);
    context.MsgBox(GetText(context, "surface", "msg_master_reset", "text"), 0);
    kpm::TransactionGroup& group = *transactionGroup();
    // CC042 is queued only when this call reports the connection as opened. A connection left open
    // by a failed attempt would therefore keep the next press from queueing it, which is why the
    // failure path closes it.
    if (group.OpenConnection() == kpm::TransactionGroup::connectionOpened) {
        group.AddDataExchangeRequest(*context.get_DataSet().Item("CC042"), true);
        trace(op, "OpenConnection successfull");
    }
    // Zero means that the job has started. The setting then stays as it is until OnProcessFinished
    // meets the group's job.
    if (group.ExecuteDataExchangeRequests(this, true, true) == 0) {
        trace(op, "ExecMasterReset_Click.ExecuteDataExchangeRequests successfull");
        return;
    }
    // A reset that cannot start leaves the setting as it was before the press and the group
    // without its connection, so that the next press queues its command again.
    group.DeleteJob();
    group.CloseConnection();
    communication.put_CommSettingA(normalSetting);
    context.MsgBox(GetText(context, "common_use", "error_during_connection", "text"), 0);
    trace(op, "Error during connect");
}

void ctlOnlineParam::cmdWritePolAddress_Click() {
    m_addressWrite.click();
}

void ctlOnlineParam::OnProcessProgress(const std::string& /*InvokeId*/,
                                       const vb::Variant& /*ExtraData*/) {}

void ctlOnlineParam::OnProcessFinished(const std::string& InvokeId,
                                       const vb::Variant& /*ExtraData*/) {
    if (!initialised()) {
        return;
    }
    const auto matches = [&InvokeId](const std::string& id) {
        // An idle job has an empty id, which must not match a completion that comes without one.
        return !id.empty() && id == InvokeId;
    };
    // The write returns true when the id was its own, which settles the completion; otherwise the
    // other owners are tried.
    if (m_addressWrite.finished(InvokeId)) {
        return;
    }
    if (matches(m_Cmd136ProcessId)) {
        m_Cmd136ProcessId.clear();
        trace(opFinished, "Command 136 is finished");
        return;
    }
    kpm::DTMContext& context = GetDTMContext();
    if (matches(m_DownloadProcessId)) {
        m_DownloadProcessId.clear();
        trace(opFinished, "DownloadChanges finished");
        for (const auto& item : context.get_DataSet().Elements()) {
            element(*item).ClearStatusFlag(kpm::sfPendingDownload);
        }
        return;
    }
    // The reset's id is kept by the group and not by this window, so the group is asked. Its
    // completion restores the setting that ExecMasterReset_Click changed.
    if (transactionGroup()->IsOwnJob(InvokeId)) {
        context.get_CommunicationManager().put_CommSettingA(normalSetting);
        return;
    }
    trace(opFinished, InvokeId + " not found");
}

IDDMethod* ctlOnlineParam::method(const char* name) {
    // The cast gives null when the control is no IDDMethod, and methodRuns takes null as "not
    // running".
    return dynamic_cast<IDDMethod*>(find(name));
}

bool ctlOnlineParam::methodRuns(const char* name) {
    const IDDMethod* embedded = method(name);
    return embedded != nullptr && embedded->IDDMethod_IsMethodRunning();
}

void ctlOnlineParam::keepTab(int16_t tab) {
    // If this raises Click again, PreviousTab is the page just refused: going from 0 to 1 and back
    // gives 1, which neither test in SSTab1_Click matches, so the exchange ends there.
    ui::controlOf<ui::TabControl>(*this, "SSTab1").Tab(tab);
    trace("-SSTab1_Click", "Unable to change tab folder because method is in process");
    kpm::DTMContext& context = GetDTMContext();
    context.MsgBox(GetText(context, "common_use", "unable_to_change_tab_folder", "text"), 0);
}

void ctlOnlineParam::SSTab1_Click(int16_t PreviousTab) {
    if (!initialised()) {
        return;
    }
    // The page has already changed when Click arrives, so the change is undone instead of
    // prevented. Only the page being left counts: its own methods can hold the user there, and
    // those of other pages are not asked.
    if (PreviousTab == calibrationTab &&
        (methodRuns("ctlMethodZeroTrim1") || methodRuns("ctlMethodAppliedRerange1"))) {
        keepTab(calibrationTab);
    }
    if (PreviousTab == protectionTab && methodRuns("ctlMethodProtection1")) {
        keepTab(protectionTab);
    }
}

} // namespace dtm
