#pragma once

#include <memory>
#include <string>

namespace kpm {
class IPrivateProcess;
}

namespace dtm {

class DTMMain;
class WindowSkeleton;

// The write of a new HART polling address (command 6) from a window's "~/Address" control:
// after the user confirms "address_change_warning", "~/Address" goes back to the address the
// device has and "UC006" carries the edited one to the device. One write at a time; a second
// click while it runs shows "cmd_already_activ". The window passes its completions on to
// finished() and, when it is destroyed, calls cancel().
class PollingAddressWrite {
public:
    // window outlives the write; callback is the window as the command's IPrivateProcess.
    PollingAddressWrite(WindowSkeleton& window, kpm::IPrivateProcess& callback);

    // cmdWritePolAddress_Click.
    void click();
    // True (and the write ended) when InvokeId is the running command's id.
    bool finished(const std::string& InvokeId);
    // Takes the window back as the running command's callback.
    void cancel();
    // The running command's process id; "" while none runs.
    const std::string& processId() const { return m_Cmd6ProcessId; }

private:
    WindowSkeleton& m_window;
    kpm::IPrivateProcess& m_callback;
    std::string m_Cmd6ProcessId;
    // The device instance of the running command, so that a window destroyed before its
    // completion can take its callback back.
    std::weak_ptr<DTMMain> m_cmd6Dtm;
};

} // namespace dtm
