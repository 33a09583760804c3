#include "screens/ctlOP.h"

#include "base/Convert.h"
#include "catalogue/RuleSupport.h"
#include "catalogue/TubeSizing.h"
#include "core/DTMMain.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/OnlineParameterHandler.h"
#include "interfaces/kpm/UserInfo.h"
#include "screens/layouts/WindowLayouts.h"
#include "services/Identifiers.h"
#include "services/Texts.h"
#include "ui/Controls.h"

#include <array>

namespace dtm {

namespace {

constexpr std::array<std::string_view, 3> tabSets{"SSTab1", "SSTab2", "SSTab3"};

const WindowTraits ctlOPTraits{
    .className = "ctlOP",
    .layout = &ctlOPLayout,
    .firstPageTabs = tabSets,
};

constexpr int32_t writingUserLevel = 2;
constexpr int32_t terminalA1PulseOutputP2 = 2;
constexpr int32_t questionYesNoDefaultNo = 260;

} // namespace

ctlOP::ctlOP() : WindowSkeleton(ctlOPTraits) {
    ui::controlOf<ui::CommandButton>(*this, "cmdWritePolAddress")
        .Click.connect([this] { cmdWritePolAddress_Click(); });
}

ctlOP::~ctlOP() = default;

void ctlOP::setOwnCaptions(kpm::DTMContext& context) {
    WindowSkeleton::setOwnCaptions(context);
    ui::controlOf<ui::CommandButton>(*this, "cmdWritePolAddress")
        .Enabled(context.get_UserInfo().UserLevel() >= writingUserLevel);
}

void ctlOP::afterParameterChanged(kpm::IPrivateDataElement& /*element*/) {
    UpdateGroupVisibility();
}

void ctlOP::afterParameterSetChanged() {
    UpdateGroupVisibility();
}

void ctlOP::UpdateGroupVisibility() {
    kpm::DTMContext& context = GetDTMContext();
    const kpm::DataSet& parameters = context.get_DataSet();
    ui::controlOf<ui::Frame>(*this, "group_pulse_output_P2")
        .Visible(holds(*element(parameters, "CMD132/type_of_terminal_A1"), terminalA1PulseOutputP2,
                       context.get_Locale()));
    ui::controlOf<ui::Frame>(*this, "group_trip_point_1")
        .Visible(element(parameters, "CMD156/trip_point_1_fct")->Validity());
    ui::controlOf<ui::Frame>(*this, "group_trip_point_2")
        .Visible(element(parameters, "CMD156/trip_point_2_fct")->Validity());
    ui::controlOf<ui::Frame>(*this, "StatusRangeFrame").Visible(IsAutoRangeOnOutput(context));
    ui::controlOf<ui::Frame>(*this, "ControlRangeFrame").Visible(IsExternalRangeOnInput(context));
}

void ctlOP::cmdWritePolAddress_Click() {
    trace("-cmdWritePolAddress_Click", "Begin");
    kpm::DTMContext& context = GetDTMContext();
    if (!m_Cmd6ProcessId.empty()) {
        context.MsgBox(GetText(context, "common_use", "cmd_already_activ", "text"), 0);
        trace("-cmdWritePolAddress_Click", "command already activ");
        return;
    }
    kpm::DataSet& parameters = context.get_DataSet();
    const std::shared_ptr<clsDataElement> address = element(parameters, "~/Address");
    const vb::Variant stored =
        address->DeviceValue.isEmpty() ? address->PersistentValue : address->DeviceValue;
    const int16_t oldAddress = vb::CInt(stored, context.get_Locale());
    const int16_t newAddress = vb::CInt(address->TransientValue, context.get_Locale());
    if (context.MsgBox(GetText(context, "common_use", "address_change_warning", "text"),
                       questionYesNoDefaultNo) != kpm::mbAnswerYes) {
        return;
    }
    address->TransientValue = vb::Variant(oldAddress);
    parameters.NotifyParameterChanged(*address, "");
    const std::shared_ptr<clsDataElement> command = element(parameters, "UC006");
    command->TransientValue = vb::Variant(newAddress);
    m_Cmd6ProcessId = NewGuidString(false);
    m_cmd6Dtm = dtmMain();
    if (!context.get_OnlineParameterHandler().ExecuteCommand(m_Cmd6ProcessId, command->Name,
                                                             this)) {
        m_Cmd6ProcessId.clear();
        context.MsgBox(GetText(context, "common_use", "error_on_executing_cmd", "text"), 0);
        trace("-cmdWritePolAddress_Click", "Error on executing command");
    }
}

void ctlOP::OnProcessProgress(const std::string& /*InvokeId*/, const vb::Variant& /*ExtraData*/) {}

void ctlOP::OnProcessFinished(const std::string& InvokeId, const vb::Variant& /*ExtraData*/) {
    if (!InvokeId.empty() && InvokeId == m_Cmd6ProcessId) {
        m_Cmd6ProcessId.clear();
        trace("-IPrivateProcess_OnProcessFinished", "Command 6 is finished");
    }
}

void ctlOP::onTerminate() {
    // The runtime holds this window as the command's callback: a window that goes before the
    // completion takes it back, so that the completion does not reach a destroyed window.
    if (m_Cmd6ProcessId.empty()) {
        return;
    }
    if (const std::shared_ptr<DTMMain> dtm = m_cmd6Dtm.lock()) {
        dtm->DTMContext().get_OnlineParameterHandler().CancelCommand(m_Cmd6ProcessId);
    }
    m_Cmd6ProcessId.clear();
}

} // namespace dtm
