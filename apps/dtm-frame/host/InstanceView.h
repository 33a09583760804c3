#pragma once

#include "GuiFrame.h"

#include "host/Json.h"

#include <functional>
#include <optional>
#include <string>

namespace fdt {
class IDtm;
class IDtmOnlineParameter;
} // namespace fdt

namespace dtmframe::gui {

// An answer of the host to a request: its HTTP status and JSON body.
struct Reply {
    int status = 200;
    host::Json body;
};

// The start page's model: the device instance as the frame shows it (tag, device, connection,
// data set, the DTM's functions as the frame's menu) and the frame's own actions on it
// (connect, disconnect, upload, download with its progress, save). Lives on the loop's thread.
class InstanceView {
public:
    // notice hears what the frame tells the user ("info", "success", "error" and a text).
    InstanceView(GuiFrame& frame, const GuiOptions& options,
                 std::function<void(const std::string& level, const std::string& text)> notice);

    // The instance's state: what GET /api/instance answers.
    host::Json state();
    // One frame action: "connect", "disconnect", "upload", "download", "cancel", "save".
    Reply act(const std::string& action);
    // Notices the end of a transfer and how a connection came out; called on every turn of
    // the host's refresh timer.
    void poll();

    bool transferRunning() const { return m_transfer.has_value(); }
    // Ends the communication the FDT way (PrepareToReleaseCommunication, then
    // ReleaseCommunication once the DTM has ended it); poll() finishes it. With thenOffline the
    // DTM is handed the channel again afterwards, offline.
    void releaseCommunication(bool thenOffline = false);
    // The DTM holds the frame's channel, or is giving it back.
    bool communicationSet() const { return m_communicationSet; }
    // Stops the running transfer between two transactions.
    void cancelTransfer();
    // What a program ended at once may leave behind in the device; "" when nothing is known.
    std::string unfinishedWork() const;

    fdt::IDtm& dtm() { return *m_dtm; }
    // The function of the function list with that id; nullptr when it lists none.
    const host::Json* function(int32_t id);

private:
    struct Transfer {
        bool upload = true;
        std::string invokeId;
        int total = 0; // the parameters it transfers (one transaction each, about)
        int sent = 0;  // the transactions sent so far
        bool cancelled = false;
    };

    // How the last transfer ended, as the page shows it until the next one starts: what
    // failed, or the connection that never stood, and every parameter it did not transfer.
    host::Json endedTransfer(const Transfer& ended, bool success);

    host::Json functions();
    std::string connectionState() const;
    std::string dataSetState() const;
    Reply startTransfer(bool upload);
    // Hands the DTM the channel (it connects then); false when it refused.
    bool setCommunication();
    // Hands the DTM the channel without the connection it would open: it is offline and
    // connects when the user or one of its windows asks (the self test of the diagnosis).
    void setCommunicationOffline();
    int releasesHeard() const;

    GuiFrame& m_frame;
    GuiOptions m_options;
    std::function<void(const std::string&, const std::string&)> m_notice;
    fdt::IDtm* m_dtm = nullptr;
    fdt::IDtmOnlineParameter* m_online = nullptr;
    host::Json m_device; // name, vendor, descriptor from the DTM's information document
    bool m_communicationSet = false;
    // The DTM was handed the channel offline and the user has not connected since.
    bool m_offlineSet = false;
    // The communication is being ended by the user's disconnect: the channel goes back offline.
    bool m_offlineAfterRelease = false;
    // While the DTM ends the communication: the count of its reports before the request.
    std::optional<int> m_releasing;
    std::optional<Transfer> m_transfer;
    host::Json m_lastTransfer; // null before the first transfer ended
    // The connection state that poll() last saw.
    std::string m_lastConnection = "offline";
    // The function list, asked again only when the connection changes.
    std::optional<bool> m_functionsOnline;
    host::Json m_functions;
};

} // namespace dtmframe::gui
