#pragma once

#include "base/Variant.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kpm {
class IPrivateProcess;
}

namespace ui {
class CheckBox;
}

namespace dtm {

class WindowSkeleton;

// What a window reads as one job of its transaction group.
struct ReadingList {
    // The element keys, read in this order ("CMD002/" reads the whole command group).
    std::span<const std::string_view> keys;
    // The command group whose status word decides whether a finished job succeeded.
    std::string_view judge;
};

// A window's reading of a fixed list of elements through its transaction group (m_TransGrp),
// either cyclically while the window's check box "chkCycle" is ticked, or once per press of a
// button.
//
// Cyclic: ticking the box opens the group's connection, queues the reads and starts the job;
// every successful completion of the window's own job starts it again while the device
// communication is active; clearing the box (by the user, by the reading after a failure, or by
// the window when it closes) deletes the job and closes the connection, so that a late
// completion of that job starts nothing. The box is the cycle's only state. A failure shows one
// message and clears the box: a start the runtime refuses ("error_during_connection"), a job
// that ends with a result other than 0 or with a communication or command error on the judge
// element, a communication that is no longer active, or a restart the runtime refuses (all
// "error_during_communication").
//
// Once: readOnce queues the reads when the group opens its connection and starts the job; a
// success keeps job and connection, so that the next press runs the same job again; a failure,
// of the start or of the job, deletes the job and closes the connection, so that the next press
// queues the reads anew.
//
// The window passes its IPrivateProcess completions on to finished(). Trace lines go under the
// window's name with "-chkCycle_Click" (or the button's operation) and
// "-IPrivateProcess_OnProcessFinished".
class CyclicReading {
public:
    // How a completion was taken.
    enum class Completion {
        foreign,   // not the group's current job: only its " not found" trace line
        succeeded, // a one-shot job succeeded; job and connection are kept
        restarted, // a cyclic job succeeded and runs again
        stopped,   // the job failed or could not go on: box cleared, job deleted, disconnected
    };

    // Cyclic reading with the window's check box: the reading handles the box's Click. window
    // holds the transaction group (its traits ask for one) and outlives the reading; callback is
    // the window as the job's IPrivateProcess. beforeRequests runs after the group opened its
    // connection and before the reads are queued (the window's own set-up); it may be empty.
    CyclicReading(WindowSkeleton& window, kpm::IPrivateProcess& callback, ReadingList list,
                  ui::CheckBox& chkCycle, std::function<void()> beforeRequests = {});
    // Reading once per press of a button.
    CyclicReading(WindowSkeleton& window, kpm::IPrivateProcess& callback, ReadingList list);
    CyclicReading(const CyclicReading&) = delete;
    CyclicReading& operator=(const CyclicReading&) = delete;

    // One-shot: starts the job (queueing the reads when the group opened its connection anew);
    // operation is the button's trace operation ("-cmdGetMeasuredValue_Click"). True when the
    // job started.
    bool readOnce(std::string_view operation);

    // The window's OnProcessFinished(InvokeId, ExtraData) for an id that may be the job's.
    Completion finished(const std::string& InvokeId, const vb::Variant& ExtraData);

    // True when the result is 0 and the judge element carries no communication or command error.
    bool succeeded(const vb::Variant& ExtraData) const;

private:
    void chkCycle_Click();
    // OpenConnection, the reads when it answered 0, ExecuteDataExchangeRequests; its answer.
    int32_t start(std::string_view operation, bool flags);
    // Clears the box (whose click deletes the job and disconnects), deletes the job and
    // disconnects, shows "error_during_communication" and writes message as the trace line.
    void stop(const std::string& message);

    WindowSkeleton& m_window;
    kpm::IPrivateProcess& m_callback;
    ReadingList m_list;
    ui::CheckBox* m_chkCycle = nullptr; // nullptr: one-shot
    std::function<void()> m_beforeRequests;
};

} // namespace dtm
