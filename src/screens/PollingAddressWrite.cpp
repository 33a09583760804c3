/*
 * Sends an edited polling address to the device as a command and tracks that command until it
 * ends. click stores a fresh process id and starts the command, and finished or cancel clears the
 * id again. A non-empty m_Cmd6ProcessId is therefore the only sign that a write is running.
 */
#include "screens/PollingAddressWrite.h"

#include "base/Convert.h"
#include "core/DTMMain.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/OnlineParameterHandler.h"
#include "screens/WindowSkeleton.h"
#include "services/Identifiers.h"
#include "services/Texts.h"

namespace dtm {

namespace {

constexpr const char* opClick = "-cmdWritePolAddress_Click";
constexpr int32_t questionYesNoDefaultNo = 260;

} // namespace

PollingAddressWrite::PollingAddressWrite(WindowSkeleton& window, kpm::IPrivateProcess& callback)
    : m_window(window), m_callback(callback) {}

void PollingAddressWrite::click() {
    m_window.trace(opClick, "Begin");
    kpm::DTMContext& context = m_window.GetDTMContext();
    if (!m_Cmd6ProcessId.empty()) {
        context.MsgBox(GetText(context, "common_use", "cmd_already_activ", "text"), 0);
        m_window.trace(opClick, "command already activ");
        return;
    }
    kpm::DataSet& parameters = context.get_DataSet();
    const std::shared_ptr<clsDataElement> address = element(parameters, "~/Address");
    // The value read from the device takes precedence; the persistent one stands in only while no
    // device value exists.
    const vb::Variant stored =
        address->DeviceValue.isEmpty() ? address->PersistentValue : address->DeviceValue;
    const int16_t oldAddress = vb::CInt(stored, context.get_Locale());
    // The edited address must be read before TransientValue is overwritten below. With 3 stored
    // and 7 edited, the address element returns to 3 and UC006 receives 7.
    const int16_t newAddress = vb::CInt(address->TransientValue, context.get_Locale());
    if (context.MsgBox(GetText(context, "common_use", "address_change_warning", "text"),
                       questionYesNoDefaultNo) != kpm::mbAnswerYes) {
        return;
    }
    address->TransientValue = vb::Variant(oldAddress);
    parameters.NotifyParameterChanged(*address, "");
    const std::shared_ptr<clsDataElement> command = element(parameters, "UC006");
    command->TransientValue = vb::Variant(newAddress);
    // The id is set before the command starts, so that even a completion arriving during the call
    // would match it in finished.
    m_Cmd6ProcessId = NewGuidString(false);
    m_cmd6Dtm = m_window.dtmMain();
    if (!context.get_OnlineParameterHandler().ExecuteCommand(m_Cmd6ProcessId, command->Name,
                                                             &m_callback)) {
        // Without this reset the next click would be refused as if a command were still running.
        m_Cmd6ProcessId.clear();
        context.MsgBox(GetText(context, "common_use", "error_on_executing_cmd", "text"), 0);
        m_window.trace(opClick, "Error on executing command");
    }
}

bool PollingAddressWrite::finished(const std::string& InvokeId) {
    // While idle the stored id is empty too, so an empty InvokeId would otherwise match it.
    if (InvokeId.empty() || InvokeId != m_Cmd6ProcessId) {
        return false;
    }
    m_Cmd6ProcessId.clear();
    m_window.trace("-IPrivateProcess_OnProcessFinished", "Command 6 is finished");
    return true;
}

void PollingAddressWrite::cancel() {
    // The runtime holds the window as the command's callback: a window that goes before the
    // completion takes it back, so that the completion does not reach a destroyed window.
    if (m_Cmd6ProcessId.empty()) {
        return;
    }
    // If the device instance is already gone, lock returns null and only the id is cleared.
    if (const std::shared_ptr<DTMMain> dtm = m_cmd6Dtm.lock()) {
        dtm->DTMContext().get_OnlineParameterHandler().CancelCommand(m_Cmd6ProcessId);
    }
    m_Cmd6ProcessId.clear();
}

} // namespace dtm
