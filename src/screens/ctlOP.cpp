/*
 * Shows the offline parameters and hides the frames that do not apply to the configuration. A
 * change of one parameter or of the whole set leads to UpdateGroupVisibility, which works out the
 * frames afresh from the data set and keeps no state between calls. The polling address write is
 * left to m_addressWrite: the button starts it, OnProcessFinished passes completions on to it and
 * onTerminate cancels it.
 */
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

} // namespace

ctlOP::ctlOP() : WindowSkeleton(ctlOPTraits), m_addressWrite(*this, *this) {
    ui::controlOf<ui::CommandButton>(*this, "cmdWritePolAddress").Click.connect([this] {
        cmdWritePolAddress_Click();
    });
}

ctlOP::~ctlOP() = default;

void ctlOP::setOwnCaptions(kpm::DTMContext& context) {
    WindowSkeleton::setOwnCaptions(context);
    // Level 2 and above enables the button; level 1 leaves it disabled.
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
    // This frame goes by the value of the terminal type, 2 for the pulse output. The trip point
    // frames below go by the validity of their function elements, whatever value these hold.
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
    m_addressWrite.click();
}

void ctlOP::OnProcessProgress(const std::string& /*InvokeId*/, const vb::Variant& /*ExtraData*/) {}

void ctlOP::OnProcessFinished(const std::string& InvokeId, const vb::Variant& /*ExtraData*/) {
    // Passed on without a test here, since the write compares the id with its own.
    m_addressWrite.finished(InvokeId);
}

void ctlOP::onTerminate() {
    m_addressWrite.cancel();
}

} // namespace dtm
