/*
 * Turns requests such as connect, upload or save into calls on one device type manager object, and
 * reports its state as JSON. Work there is asynchronous: act() only starts a connection, release
 * or transfer and answers at once, and poll() must be called again and again to notice the end,
 * tell the user and clean up. The two share m_releasing and m_transfer, which stay set while such
 * work runs and make conflicting actions answer 409. m_communicationSet and m_offlineSet record
 * whether the object holds the frame's channel and whether it was handed over without connecting.
 */
#include "InstanceView.h"

#include "ParameterRows.h"
#include "TransferReport.h"

#include "base/Convert.h"
#include "frame/RecordingContainer.h"
#include "interfaces/fdt/IDtm.h"
#include "interfaces/fdt/IDtmDocumentation.h"
#include "interfaces/fdt/IDtmInformation.h"
#include "interfaces/fdt/IDtmOnlineParameter.h"
#include "interfaces/fdt/IDtmParameter.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "kpm/FdtDocuments.h"
#include "kpm/RuntimeCommunicationManager.h"
#include "kpm/RuntimeContext.h"
#include "os/ClassRegistry.h"

#include <pugixml.hpp>

#include <stdexcept>
#include <utility>

namespace dtmframe::gui {

namespace {

using host::Json;

// The element that holds the instance's tag.
constexpr const char* tagKey = "~/Tag";

// The cast fails for a null object as well as for one without the interface, so both throw here.
// The pointer returned owns nothing: the object behind the shared pointer must outlive its use.
template <typename Interface> Interface* offered(const std::shared_ptr<os::Object>& object) {
    auto* found = dynamic_cast<Interface*>(object.get());
    if (!found) {
        throw std::runtime_error("the device type manager's object offers not every FDT "
                                 "interface the window host needs.");
    }
    return found;
}

// Matches elements by local name, so a namespace prefix in the document makes no difference. Text
// that does not parse gives an empty object; a missing element or attribute gives an empty string,
// because pugixml answers lookups on a null node with null nodes.
Json deviceOf(const std::string& information) {
    Json device = Json::object();
    pugi::xml_document document;
    if (!document.load_string(information.c_str())) {
        return device;
    }
    const pugi::xml_node type = document.select_node("//*[local-name()='DtmDeviceType']").node();
    const pugi::xml_node version = type.select_node("*[local-name()='VersionInformation']").node();
    device.set("name", version.attribute("name").as_string());
    device.set("vendor", version.attribute("vendor").as_string());
    device.set("version", version.attribute("version").as_string());
    device.set("descriptor", type.attribute("descriptor").as_string());
    return device;
}

Reply refusal(int status, const std::string& text) {
    return Reply{status, Json::object().set("error", text)};
}

} // namespace

// Throws when the object lacks one of the interfaces asked for here, so no view exists without
// them. The device information is read once and kept for state(). The channel is handed over
// offline last, when m_dtm and m_frame are ready for it.
InstanceView::InstanceView(GuiFrame& frame, const GuiOptions& options,
                           std::function<void(const std::string&, const std::string&)> notice)
    : m_frame(frame), m_options(options), m_notice(std::move(notice)),
      m_dtm(offered<fdt::IDtm>(frame.dtm)), m_online(offered<fdt::IDtmOnlineParameter>(frame.dtm)) {
    m_device = deviceOf(offered<fdt::IDtmInformation>(frame.dtm)->GetInformation());
    setCommunicationOffline();
}

std::string InstanceView::connectionState() const {
    const kpm::CommunicationManager& communication = m_frame.context->get_CommunicationManager();
    // Tests whether a release is pending, not the number held: a stored count of 0 still means
    // "disconnecting". It comes first because the communication may still be online until the
    // release is complete.
    if (m_releasing) {
        return "disconnecting";
    }
    if (communication.IsOnline()) {
        return "online";
    }
    return communication.CommunicationIsActive() ? "connecting" : "offline";
}

std::string InstanceView::dataSetState() const {
    switch (m_frame.context->get_DataSet().get_DataSetState()) {
    case kpm::DataSetState::dssCreated:
        return "created";
    case kpm::DataSetState::dssValid:
        return "valid";
    case kpm::DataSetState::dssInvalid:
        return "invalid";
    case kpm::DataSetState::dssReleased:
        return "released";
    }
    return "unknown";
}

// The list is kept and asked for again only when the communication goes online or offline, since
// state() calls this each time.
Json InstanceView::functions() {
    const bool online = m_frame.context->get_CommunicationManager().IsOnline();
    if (m_functionsOnline == online) {
        return m_functions;
    }
    // Noted before parsing, so a document that does not parse leaves an empty list in place until
    // the online state changes again.
    m_functionsOnline = online;
    m_functions = Json::array();
    pugi::xml_document document;
    if (!document.load_string(
            m_dtm->GetFunctions(kpm::buildOperationState("engineering")).c_str())) {
        return m_functions;
    }
    // Standard functions first, then each group with its own Boolean "enabled".
    for (const pugi::xpath_node& found : document.select_nodes("//*[local-name()='Function']")) {
        const pugi::xml_node function = found.node();
        const pugi::xml_node parent = function.parent();
        // A function directly under a group takes the group's name and its enabled value: "1"
        // makes it offered, "0" or no attribute does not. Functions outside a group are offered
        // regardless.
        const bool grouped = std::string_view(parent.name()) == "FunctionGroup";
        m_functions.push(
            Json::object()
                .set("id", function.attribute("functionId").as_int())
                .set("name", function.attribute("name").as_string())
                .set("group", grouped ? parent.attribute("name").as_string() : "")
                .set("offered", !grouped || parent.attribute("enabled").as_int() != 0));
    }
    return m_functions;
}

// Brings the list up to date first, then searches it. The pointer goes into m_functions, so it
// holds only until functions() next rebuilds the list; null means that no function has the id.
const Json* InstanceView::function(int32_t id) {
    functions();
    for (const Json& listed : m_functions.asArray()) {
        if (listed.find("id")->integer<int32_t>() == id) {
            return &listed;
        }
    }
    return nullptr;
}

// A snapshot for the page. "transfer" stays a default Json value while no transfer runs, and
// "lastTransfer" holds the report poll() stored, until the next transfer starts.
Json InstanceView::state() {
    kpm::DataSet& dataSet = m_frame.context->get_DataSet();
    std::string tag;
    if (dataSet.Contains(tagKey)) {
        try {
            tag =
                vb::CStr(dataSet.Item(tagKey)->get_TransientValue(), m_frame.context->get_Locale());
        } catch (const std::exception&) {
            tag.clear(); // a tag that is no text shows as none
        }
    }
    Json transfer;
    if (m_transfer) {
        transfer = Json::object()
                       .set("kind", m_transfer->upload ? "upload" : "download")
                       .set("sent", m_transfer->sent)
                       .set("total", m_transfer->total)
                       .set("cancelled", m_transfer->cancelled);
    }
    return Json::object()
        .set("systemTag", m_frame.context->get_SystemTag())
        .set("tag", tag)
        .set("device", m_device)
        .set("connection", connectionState())
        .set("dataSet", dataSetState())
        .set("project", m_frame.projectFile.string())
        .set("deviceLink", m_frame.deviceText)
        .set("userLevel", m_options.userLevel)
        .set("languageId", m_options.languageId)
        .set("transfer", transfer)
        .set("lastTransfer", m_lastTransfer)
        .set("functions", functions());
}

// Makes sure the object holds the channel and true means it took it, not that the device is
// connected: connecting may still be under way. A channel handed over offline is set but not
// active, so it too is released and handed over again, this time free to connect.
bool InstanceView::setCommunication() {
    if (m_communicationSet) {
        if (m_frame.context->get_CommunicationManager().CommunicationIsActive()) {
            return true;
        }
        // The connection ended (refused or lost): the channel is handed over anew, which
        // connects again.
        m_dtm->ReleaseCommunication();
        m_communicationSet = false;
    }
    m_communicationSet = m_dtm->SetCommunication(m_frame.channel);
    // Cleared even when the channel was refused, because after this call no offline hand-over is
    // in force.
    m_offlineSet = false;
    return m_communicationSet;
}

// Hands the channel over inside the frame's withoutConnecting, so the object has it while no
// connection is made. Does nothing when a channel is already set or the frame provides no such
// function. A refusal leaves both flags false.
void InstanceView::setCommunicationOffline() {
    if (m_communicationSet || !m_frame.withoutConnecting) {
        return;
    }
    m_frame.withoutConnecting(
        [this] { m_communicationSet = m_dtm->SetCommunication(m_frame.channel); });
    m_offlineSet = m_communicationSet;
}

// Counts the recorded events rather than consuming them; releaseCommunication() keeps the count as
// a baseline and poll() waits for it to grow.
int InstanceView::releasesHeard() const {
    return static_cast<int>(
        m_frame.container->eventsNamed("OnPreparedToReleaseCommunication").size());
}

// Ends the communication in one of two ways: when the object agrees to prepare, poll() finishes
// the release after the event arrives; otherwise it is finished here at once. The wish for an
// offline hand-over is stored before the early return, so a call during a pending release still
// changes what follows it.
void InstanceView::releaseCommunication(bool thenOffline) {
    m_offlineAfterRelease = thenOffline;
    if (!m_communicationSet || m_releasing) {
        return;
    }
    // Taken before the request, because the event may come while the request is still running.
    // With 2 events recorded so far, the release is complete once poll() counts 3; a baseline
    // taken afterwards could already be 3 and wait for a fourth.
    const int before = releasesHeard();
    if (m_dtm->PrepareToReleaseCommunication()) {
        m_releasing = before;
    } else {
        m_dtm->ReleaseCommunication();
        m_communicationSet = false;
        // Reads and clears the wish in one step, so that it applies to this release only.
        if (std::exchange(m_offlineAfterRelease, false)) {
            setCommunicationOffline();
        }
    }
}

// Answers 200 when the matter is settled, 202 when work was started whose end poll() reports, 409
// when the present state forbids the action and 400 for an unknown one.
Reply InstanceView::act(const std::string& action) {
    if (action == "connect") {
        if (m_releasing) {
            return refusal(409, "The communication is ending; connect again when it has.");
        }
        const bool active = m_frame.context->get_CommunicationManager().CommunicationIsActive();
        // Both are needed: a channel that is set but not active was handed over offline or lost
        // its connection, and must go through setCommunication().
        if (m_communicationSet && active) {
            return Reply{200, Json::object().set("connection", connectionState())};
        }
        if (!setCommunication()) {
            return refusal(409, "The device type manager did not take the frame's channel to "
                                "the device.");
        }
        m_notice("info", "Connecting to the device...");
        // If the attempt has already failed by the next poll(), the state reads "offline";
        // compared with "connecting" that is a change and gives the error notice, while compared
        // with an earlier "offline" it would pass in silence.
        m_lastConnection = "connecting"; // poll() tells how it comes out, also when at once
        return Reply{202, Json::object().set("connection", connectionState())};
    }
    if (action == "disconnect") {
        const bool active = m_frame.context->get_CommunicationManager().CommunicationIsActive();
        // A channel handed over offline and still inactive is no connection to end. One whose
        // connection was lost is accepted, so that it can be released and set offline again.
        if (!m_communicationSet || m_releasing || (m_offlineSet && !active)) {
            return refusal(409, "The device type manager holds no connection.");
        }
        if (m_transfer) {
            return refusal(409, "A transfer runs; cancel it first.");
        }
        releaseCommunication(true);
        m_notice("info", "Disconnecting from the device...");
        return Reply{202, Json::object().set("connection", connectionState())};
    }
    if (action == "upload" || action == "download") {
        // The question is skipped while a transfer runs, because startTransfer() refuses then
        // anyway.
        if (action == "upload" && !m_transfer) {
            // An upload replaces what was edited and never downloaded: the user says whether.
            const int changed = m_frame.editsNotDownloaded
                                    ? m_frame.editsNotDownloaded()
                                    : static_cast<int>(changedValues(*m_frame.context).size());
            constexpr int32_t yesNoQuestion = 4 | 32 | 0x100; // No the default
            constexpr int32_t answerYes = 6;
            // Any answer other than yes declines, and with no changed values nothing is asked.
            // Declining is the user's choice and not an error, hence the status 200.
            if (changed > 0 && m_frame.context->MsgBox(uploadReplacesQuestion(changed),
                                                       yesNoQuestion) != answerYes) {
                m_notice("info",
                         "The upload was not started: the " + std::to_string(changed) +
                             (changed == 1 ? " changed value stays" : " changed values stay") +
                             " in the data set; nothing was read.");
                return Reply{200, Json::object().set("declined", "upload")};
            }
        }
        return startTransfer(action == "upload");
    }
    if (action == "cancel") {
        if (!m_transfer) {
            return refusal(409, "No transfer runs.");
        }
        // The transfer stays in m_transfer until poll() sees its outcome, so a repeated cancel is
        // also answered 202 but sends no second request to the object.
        cancelTransfer();
        return Reply{202, Json::object().set("cancelled", true)};
    }
    if (action == "save") {
        if (m_transfer) {
            return refusal(409, "A transfer runs; save when it has ended.");
        }
        m_frame.saveProject();
        m_notice("success", "Project saved to " + m_frame.projectFile.string() + ".");
        return Reply{200, Json::object().set("saved", m_frame.projectFile.string())};
    }
    return refusal(400, "Unknown action \"" + host::excerpt(action) +
                            "\": connect, disconnect, upload, download, cancel or save.");
}

// Needs no prior connect: setCommunication() hands the channel over if necessary, and the transfer
// may then wait for the connection. A true result from the request means only that it started;
// poll() reports how it ended.
Reply InstanceView::startTransfer(bool upload) {
    const char* what = upload ? "upload" : "download";
    if (m_transfer) {
        return refusal(409, std::string("A transfer runs already; the ") + what +
                                " waits until "
                                "it has ended.");
    }
    if (m_releasing) {
        return refusal(409, "The communication is ending; start the " + std::string(what) +
                                " when it has.");
    }
    if (!setCommunication()) {
        return refusal(409, "The device type manager did not take the frame's channel to the "
                            "device.");
    }
    Transfer transfer;
    transfer.upload = upload;
    transfer.invokeId = kpm::newRuntimeId();
    // The total is the number of data set elements that take part in this direction, while the
    // sent value comes from the frame's count of transactions.
    for (const kpm::DataSet::ElementPtr& element : m_frame.context->get_DataSet().Elements()) {
        if (upload ? element->IsUploadParam(*m_frame.context)
                   : element->IsDownloadParam(*m_frame.context)) {
            ++transfer.total;
        }
    }
    // Set before the request is made, so that transactions counted during the call already find a
    // transfer to be entered in.
    m_transfer = transfer;
    m_lastTransfer = Json();
    // The callback stores the running count it is given instead of adding to it. The check covers
    // a count that arrives when no transfer is set.
    m_frame.countTransactions([this](int sent) {
        if (m_transfer) {
            m_transfer->sent = sent;
        }
    });
    const bool started = upload ? m_online->UploadRequest(m_transfer->invokeId, "")
                                : m_online->DownloadRequest(m_transfer->invokeId, "");
    if (!started) {
        // Undoes the counter and the transfer, or later actions would be refused for a transfer
        // that never began and poll() would wait for its outcome.
        m_frame.countTransactions({});
        m_transfer.reset();
        return refusal(409, std::string("The device type manager did not start the ") + what + ".");
    }
    std::string text = upload ? "Uploading the parameters from the device..."
                              : "Downloading the parameters to the device...";
    if (!upload && m_options.userLevel < 2) {
        text += " At user level 1 the parameters that need user level 2 are not written.";
    }
    m_notice("info", text);
    return Reply{202, Json::object().set("started", what).set("total", m_transfer->total)};
}

// Only asks for the end and marks the transfer. The mark decides between "cancelled" and "failed"
// if the outcome is no success; a transfer that still succeeds is reported as done.
void InstanceView::cancelTransfer() {
    if (m_transfer && !m_transfer->cancelled) {
        m_transfer->cancelled = true;
        m_online->CancelAction(m_transfer->invokeId);
    }
}

// Handles a finished release first, then a changed connection, then a finished transfer, so that
// the connection state compared below already reflects the release.
void InstanceView::poll() {
    if (m_releasing && releasesHeard() > *m_releasing) {
        // Cleared first, since connectionState() says "disconnecting" as long as it is set.
        m_releasing.reset();
        m_dtm->ReleaseCommunication();
        m_communicationSet = false;
        m_notice("info", "Disconnected from the device.");
        if (std::exchange(m_offlineAfterRelease, false)) {
            setCommunicationOffline();
        }
    }
    // How a connection came out, which "Connecting to the device..." left open. A transfer
    // that waited for it says why itself when it ends.
    const std::string connection = connectionState();
    if (connection != m_lastConnection) {
        if (connection == "online") {
            m_notice("info", "Connected to the device.");
        } else if (connection == "offline" && m_lastConnection == "connecting" && !m_transfer) {
            const std::string why = m_frame.connectionFailure ? m_frame.connectionFailure() : "";
            m_notice("error", why.empty() ? "The device type manager did not connect to the device."
                                          : "Not connected: " + why + ".");
        } else if (connection == "offline" && m_lastConnection == "online") {
            m_notice("info", "The connection to the device ended.");
        }
        m_lastConnection = connection;
    }
    if (!m_transfer) {
        return;
    }
    // Looked up by the transfer's own invoke id, so the outcome of an earlier transfer is not
    // taken for this one. No value means that it still runs.
    const std::optional<bool> outcome = m_frame.container->transferOutcome(m_transfer->invokeId);
    if (!outcome) {
        return;
    }
    // A copy, because the member is reset before the report and the notices are made from it; new
    // transfers are possible again from then on.
    const Transfer ended = *m_transfer;
    m_transfer.reset();
    m_frame.countTransactions({});
    m_lastTransfer = endedTransfer(ended, *outcome);
    const std::string what = ended.upload ? "Upload" : "Download";
    const std::string count =
        std::to_string(ended.sent) + (ended.sent == 1 ? " transaction" : " transactions");
    if (*outcome) {
        m_notice("success", what + " done (" + count + ").");
        return;
    }
    const std::string how = what + (ended.cancelled ? " cancelled" : " failed");
    const std::string reason = m_lastTransfer.find("reason")->asString();
    // endedTransfer() gives a reason only when no transaction was sent, which is why the text can
    // say that nothing was read or written.
    if (!reason.empty()) {
        m_notice("error",
                 how + ": " + reason + "; nothing was " + (ended.upload ? "read." : "written."));
        return;
    }
    const std::size_t missed = m_lastTransfer.find("parameters")->asArray().size();
    // With 1 transaction and 3 parameters missed, a cancelled upload reads "Upload cancelled after
    // 1 transaction. 3 parameters were not read: see ...".
    std::string text = how + " after " + count + ".";
    if (missed > 0) {
        text += " " + std::to_string(missed) +
                (missed == 1 ? " parameter was not " : " parameters were not ") +
                (ended.upload ? "read" : "written") +
                ": see \"Last transfer\" on the Device instance tab for each one and why.";
    }
    m_notice("error", text);
}

// Builds the report kept as the last transfer. A failure carries either a reason or the list of
// parameters not transferred, not both; a success has an empty reason and an empty list. Both
// fields are present in either case, and poll() relies on that when it reads them.
Json InstanceView::endedTransfer(const Transfer& ended, bool success) {
    Json report = Json::object()
                      .set("kind", ended.upload ? "upload" : "download")
                      .set("outcome", success           ? "done"
                                      : ended.cancelled ? "cancelled"
                                                        : "failed")
                      .set("transactions", ended.sent);
    Json parameters = Json::array();
    std::string reason;
    if (!success) {
        const bool online = m_frame.context->get_CommunicationManager().IsOnline();
        // No transaction and no connection means that the transfer never reached the device, so
        // one reason stands for the whole parameter list. If the frame gives no reason, the list
        // is built after all.
        if (ended.sent == 0 && !online && m_frame.connectionFailure) {
            reason = m_frame.connectionFailure();
        }
        if (reason.empty()) {
            // Details of the transfer exist only in a runtime context; with another kind, the rows
            // are worked out without a state.
            auto* runtime = dynamic_cast<kpm::RuntimeContext*>(m_frame.context);
            const auto state = runtime
                                   ? runtime->onlineParameterHandler().transferState(ended.invokeId)
                                   : std::nullopt;
            const std::vector<ParameterRow> rows =
                parameterRows(*offered<fdt::IDtmParameter>(m_frame.dtm),
                              *offered<fdt::IDtmDocumentation>(m_frame.dtm), *m_frame.context);
            for (const ParameterRow& row :
                 untransferredRows(m_frame.context->get_DataSet(), state, ended.upload, rows)) {
                parameters.push(Json::object()
                                    .set("key", row.key)
                                    .set("label", row.label)
                                    .set("status", row.status));
            }
        }
    }
    return report.set("reason", reason).set("parameters", std::move(parameters));
}

// An empty text means there is nothing to warn of. A running upload counts as nothing, since it
// reads from the device and leaves no partly written parameters there.
std::string InstanceView::unfinishedWork() const {
    if (!m_transfer || m_transfer->upload) {
        return "";
    }
    return "A download was running: the device may hold only part of the parameters.";
}

} // namespace dtmframe::gui
