/*
 * Runs a fixed list of reads as one job of the window's transaction group and decides what follows
 * each completion. The check box click and readOnce both go through start, which opens the
 * connection, queues the reads and executes them. The window then hands the completion to
 * finished, which restarts a cycle, keeps a one-shot job or calls stop. A null m_chkCycle selects
 * the one-shot behaviour throughout.
 */
#include "screens/CyclicReading.h"

#include "base/Convert.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/ElementCodes.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "kpm/TransactionGroup.h"
#include "screens/WindowSkeleton.h"
#include "services/Texts.h"
#include "ui/Controls.h"

#include <utility>

namespace dtm {

namespace {

constexpr const char* opClick = "-chkCycle_Click";
constexpr const char* opFinished = "-IPrivateProcess_OnProcessFinished";

// The answer of ExecuteDataExchangeRequests that counts as a start; the callers take every other
// value as a failure.
constexpr int32_t started = 0;

} // namespace

// m_list copies only the span and the views, so the key array and its strings must outlive this
// object.
CyclicReading::CyclicReading(WindowSkeleton& window, kpm::IPrivateProcess& callback,
                             ReadingList list, ui::CheckBox& chkCycle,
                             std::function<void()> beforeRequests)
    : m_window(window), m_callback(callback), m_list(list), m_chkCycle(&chkCycle),
      m_beforeRequests(std::move(beforeRequests)) {
    // The handler captures this, so the object must stay at its address; the deleted copy
    // operations see to that.
    chkCycle.Click.connect([this] { chkCycle_Click(); });
}

CyclicReading::CyclicReading(WindowSkeleton& window, kpm::IPrivateProcess& callback,
                             ReadingList list)
    : m_window(window), m_callback(callback), m_list(list) {}

void CyclicReading::chkCycle_Click() {
    kpm::TransactionGroup& group = *m_window.transactionGroup();
    if (m_chkCycle->Value() == ui::vbChecked) {
        // The one value fills both flag arguments of the execute call: false for the cycle, as in
        // the restart in finished, and true for a single read.
        if (start(opClick, false) == started) {
            m_window.trace(opClick, "m_TransGrp.ExecuteDataExchangeRequests successfull");
            return;
        }
        kpm::DTMContext& context = m_window.GetDTMContext();
        context.MsgBox(GetText(context, "common_use", "error_during_connection", "text"), 0);
        // The box's click closes the connection again, so that the next tick opens it anew.
        m_chkCycle->Value(ui::vbUnchecked);
        m_window.trace(opClick, "Error during connect");
        return;
    }
    // Each clearing of the box arrives here, also when code sets Value, because that raises Click
    // too.
    group.DeleteJob();
    group.CloseConnection();
    m_window.trace(opClick, "Delete job and disconnect");
}

bool CyclicReading::readOnce(std::string_view operation) {
    if (start(operation, true) == started) {
        m_window.trace(operation, "m_TransGrp.ExecuteDataExchangeRequests successfull");
        return true;
    }
    kpm::TransactionGroup& group = *m_window.transactionGroup();
    group.DeleteJob();
    // A connection kept open after a failed start would make every later press find it open
    // and queue nothing.
    group.CloseConnection();
    kpm::DTMContext& context = m_window.GetDTMContext();
    context.MsgBox(GetText(context, "common_use", "error_during_connection", "text"), 0);
    m_window.trace(operation, "Error during connect");
    return false;
}

int32_t CyclicReading::start(std::string_view operation, bool flags) {
    kpm::TransactionGroup& group = *m_window.transactionGroup();
    // Requests stay queued in the group while its connection is open, so they are added only when
    // this call opened it. With two keys, the first press queues two requests and the next press
    // queues none and executes the same two. Without the test each press would add them again.
    if (group.OpenConnection() == kpm::TransactionGroup::connectionOpened) {
        // Calling an empty std::function throws, so the optional hook is tested first.
        if (m_beforeRequests) {
            m_beforeRequests();
        }
        kpm::DataSet& parameters = m_window.GetDTMContext().get_DataSet();
        for (const std::string_view key : m_list.keys) {
            group.AddDataExchangeRequest(*parameters.Item(std::string(key)), false);
        }
        m_window.trace(operation, "OpenConnection successfull");
    }
    // This answer is all the caller learns: an open that did not report connectionOpened is not
    // returned separately.
    return group.ExecuteDataExchangeRequests(&m_callback, flags, flags);
}

bool CyclicReading::succeeded(const vb::Variant& ExtraData) const {
    kpm::DTMContext& context = m_window.GetDTMContext();
    // A result that is not numeric counts as a failure before CDbl has to convert it; a numeric 5
    // fails as well, and only 0 goes on to the status check.
    if (!ExtraData.isNumeric() || vb::CDbl(ExtraData, context.get_Locale()) != 0.0) {
        return false;
    }
    // Only the bits inside sfErrorMask matter; other status bits on the judge element leave the
    // job successful.
    const int32_t flags = context.get_DataSet().Item(std::string(m_list.judge))->get_StatusFlags();
    return (flags & kpm::sfErrorMask) == 0;
}

CyclicReading::Completion CyclicReading::finished(const std::string& InvokeId,
                                                  const vb::Variant& ExtraData) {
    kpm::TransactionGroup* group = m_window.transactionGroup();
    // A window without a group owns no job, so null is answered like a foreign id, and it must be
    // tested before IsOwnJob is called.
    if (group == nullptr || !group->IsOwnJob(InvokeId)) {
        m_window.trace(opFinished, InvokeId + " not found");
        return Completion::foreign;
    }
    if (!succeeded(ExtraData)) {
        stop(InvokeId + " Communication error - Delete job and disconnect");
        return Completion::stopped;
    }
    // A one-shot job returns before the restart below; its next run comes from readOnce.
    if (m_chkCycle == nullptr) {
        return Completion::succeeded;
    }
    if (!m_window.GetDTMContext().get_CommunicationManager().CommunicationIsActive()) {
        stop("No communication error but CommunicationIsActive failed");
        return Completion::stopped;
    }
    // A restart that the runtime refuses would leave the box ticked over a cycle that reads
    // nothing more: it stops the reading as a failed job does.
    if (group->ExecuteDataExchangeRequests(&m_callback, false, false) != started) {
        stop(InvokeId + " ExecuteDataExchangeRequests failed - Delete job and disconnect");
        return Completion::stopped;
    }
    m_window.trace(opFinished,
                   "CommunicationIsActive and ExecuteDataExchangeRequests send once more");
    return Completion::restarted;
}

// Called only from finished after its null test, which is why the group can be dereferenced here.
void CyclicReading::stop(const std::string& message) {
    // A one-shot reading has no box whose click could clean up, so the explicit calls below are
    // its only cleanup.
    if (m_chkCycle != nullptr) {
        m_chkCycle->Value(ui::vbUnchecked);
    }
    // Again after the box's click: both answer nothing and change nothing the second time.
    kpm::TransactionGroup& group = *m_window.transactionGroup();
    group.DeleteJob();
    group.CloseConnection();
    kpm::DTMContext& context = m_window.GetDTMContext();
    context.MsgBox(GetText(context, "common_use", "error_during_communication", "text"), 0);
    m_window.trace(opFinished, message);
}

} // namespace dtm
