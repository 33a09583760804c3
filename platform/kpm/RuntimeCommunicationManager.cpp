/*
 * Runs HART data exchange over one channel connection that is shared by counting who needs it.
 * Connect or a job with its own hold opens it, and it is closed when no hold is left. Jobs queue
 * in m_jobs, and a pump posted to the message loop sends their requests one at a time. The channel
 * answers through the relay with the id of the request, and an answer that is not awaited is
 * dropped. An accepted answer goes to the data model, after which the job moves on, repeats the
 * exchange or ends. Completions are posted, so callbacks run from the loop and not inside the call
 * that caused them.
 */
#include "kpm/RuntimeCommunicationManager.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "base/Text.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "interfaces/kpm/IPrivateDataModel.h"
#include "interfaces/kpm/IPrivateGUI.h"
#include "interfaces/kpm/IPrivateProcess.h"
#include "kpm/CommObject.h"
#include "kpm/HartCommunicationDocuments.h"
#include "kpm/RuntimeGuiManager.h"
#include "kpm/RuntimeHARTTransaction.h"
#include "os/Guid.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace kpm {

namespace {

// The communication error an error document of the channel stands for.
constexpr std::array<std::pair<CommunicationErrorCode, int32_t>, 5> channelErrors{{
    {CommunicationErrorCode::noDevice, sfCommLinkFailed},
    {CommunicationErrorCode::noResponse, sfCommNoAnswer},
    {CommunicationErrorCode::unknownReference, sfCommLinkFailed},
    {CommunicationErrorCode::invalidRequest, sfCommLinkFailed},
    {CommunicationErrorCode::aborted, sfCommLinkFailed},
}};

// noResponse gives sfCommNoAnswer and the other codes of the table give sfCommLinkFailed, which is
// also the result for a code outside the table.
int32_t commErrorFor(CommunicationErrorCode code) {
    for (const auto& [channelCode, error] : channelErrors) {
        if (channelCode == code) {
            return error;
        }
    }
    return sfCommLinkFailed;
}

// The answer to a connect request that nobody waits for any more: the connection it opened is
// ended on the channel the request went to, and the request is forgotten. False when invokeId
// is no such request.
bool endAbandonedConnect(std::map<std::string, fdt::IFdtCommunication*>& abandoned,
                         const std::string& invokeId, const std::string& response) {
    const auto found = abandoned.find(runtimeIdKey(invokeId));
    if (found == abandoned.end()) {
        return false;
    }
    const auto parsed = parseConnectResponse(response);
    // A failed connect has no reference to abort; the entry is erased either way, because its
    // answer has come.
    if (parsed && found->second != nullptr) {
        found->second->AbortRequest(parsed.document->communicationReference);
    }
    abandoned.erase(found);
    return true;
}

} // namespace

// Ids are filed in maps under this key, so that an id handed back as "ab-1" still finds the entry
// made for "AB-1".
std::string runtimeIdKey(const std::string& id) {
    // The case that isSameRuntimeId ignores.
    return vb::UCase(id);
}

// An empty id matches nothing, not even another empty one: the stored ids are cleared when nothing
// is awaited, and an empty id from the channel must not match them.
bool isSameRuntimeId(const std::string& a, const std::string& b) {
    // The channel mostly hands the id back as it was given.
    return !a.empty() && (a == b || vb::StrCompText(a, b) == 0);
}

std::string newRuntimeId() {
    // A runtime id need only be unique: one random GUID per process, whose last 64 bits count
    // up for every further id (no new random GUID per transaction).
    static const os::Guid base = [] {
        os::Guid guid;
        os::coCreateGuid(guid);
        return guid;
    }();
    static std::atomic<uint64_t> issued{0};
    uint64_t tail = 0;
    // Data4 is read with its first byte highest, so the sum carries like a printed number: an id
    // ending in 8000-0000000000FF is followed by one ending in 8000-000000000100. fetch_add gives
    // each caller its own number, also across threads, and relaxed order is enough because no
    // other data depends on it.
    for (const uint8_t byte : base.Data4) {
        tail = tail << 8 | byte;
    }
    tail += issued.fetch_add(1, std::memory_order_relaxed);
    // 8-4-4-4-12 hexadecimal digits in upper case, as os::newGuidText writes them.
    std::string text(36, '-');
    // Writes the low digits of value from right to left with leading zeros: 0x1F in 4 digits gives
    // 001F. The dashes at 8, 13, 18 and 23 are already in text, and the five calls step over them.
    const auto put = [&text](std::size_t at, uint64_t value, int digits) {
        constexpr const char* hex = "0123456789ABCDEF";
        for (int i = digits - 1; i >= 0; --i, value >>= 4) {
            text[at + static_cast<std::size_t>(i)] = hex[value & 0xF];
        }
    };
    put(0, base.Data1, 8);
    put(9, base.Data2, 4);
    put(14, base.Data3, 4);
    put(19, tail >> 48, 4);
    put(24, tail & 0xFFFFFFFFFFFFULL, 12);
    return text;
}

RuntimeCommunicationManager::RuntimeCommunicationManager(DTMContext& context,
                                                         RuntimeGuiManager& windows,
                                                         os::MessageLoop& loop)
    : m_context(context), m_windows(windows), m_loop(loop) {}

RuntimeCommunicationManager::~RuntimeCommunicationManager() {
    // The channel must not answer an object that is gone: the open connection ends here, and
    // the relay waits for the connects that have not been answered yet.
    if (m_channel != nullptr && !m_reference.empty()) {
        m_channel->AbortRequest(m_reference);
    }
    // A connect still under way has no reference that could be aborted, so it is handed on under
    // its invoke id.
    if (m_state == LinkState::connecting && !m_connectInvokeId.empty()) {
        m_abandonedConnects[runtimeIdKey(m_connectInvokeId)] = m_channel;
    }
    // From here on the relay owns itself: it is freed in detach or after the last expected connect
    // answer, not together with this object.
    m_relay.release()->detach(std::move(m_abandonedConnects));
}

// Cuts the link to the manager. The relay must have been allocated with new and given up by its
// owner before this call, and the caller may not touch it afterwards, since it may already be
// deleted.
void RuntimeCommunicationManager::ChannelRelay::detach(
    std::map<std::string, fdt::IFdtCommunication*> unansweredConnects) {
    m_receiver = nullptr;
    m_unanswered = std::move(unansweredConnects);
    if (m_unanswered.empty()) {
        delete this;
    }
}

void RuntimeCommunicationManager::ChannelRelay::OnAbort(const std::string& reference) {
    if (m_receiver != nullptr) {
        m_receiver->OnAbort(reference);
    }
}

void RuntimeCommunicationManager::ChannelRelay::OnConnectResponse(const std::string& invokeId,
                                                                  const std::string& response) {
    if (m_receiver != nullptr) {
        m_receiver->OnConnectResponse(invokeId, response);
        return;
    }
    // Only the answer to a known abandoned connect can free the relay; a stray or repeated id
    // leaves it alone. No member may be used after the delete.
    if (endAbandonedConnect(m_unanswered, invokeId, response) && m_unanswered.empty()) {
        delete this;
    }
}

// The loop can run a task after the manager is gone. The expired m_alive then makes it do nothing,
// which is why tasks may capture this.
void RuntimeCommunicationManager::post(std::function<void()> task) {
    std::weak_ptr<int> alive = m_alive;
    m_loop.post([alive, task = std::move(task)] {
        if (alive.lock()) {
            task();
        }
    });
}

void RuntimeCommunicationManager::setCommunicationEvents(fdt::IFdtCommunicationEvents* events) {
    // Null falls back to m_ownEvents. The relay handed to the channel stays the same object, so an
    // open connection is not disturbed.
    m_relay->setReceiver(events != nullptr ? *events : m_ownEvents);
}

void RuntimeCommunicationManager::put_Communication(fdt::IFdtCommunication* communication) {
    // The open reference belongs to the old channel, so it is ended there before the pointer
    // changes. Setting the same channel again leaves the connection alone.
    if (communication != m_channel && CommunicationIsActive()) {
        TerminateCommunication();
    }
    m_channel = communication;
}

// ---- connection -------------------------------------------------------------------------

bool RuntimeCommunicationManager::ensureConnection() {
    // True means that a connection exists or has been asked for, not that it can be used yet; jobs
    // wait in the queue until the state is connected.
    if (m_channel == nullptr) {
        return false;
    }
    // Being opened or closed: a hold taken now is served when the answer comes.
    return m_state != LinkState::none || sendConnect();
}

bool RuntimeCommunicationManager::sendConnect() {
    ConnectRequest request;
    DataSet& dataSet = m_context.get_DataSet();
    // The instance's tag and polling address, where the data set holds them.
    try {
        // The tag is read first: if it raises, the address is not read either and stays 0, whereas
        // an address that raises leaves the tag already read in the request.
        if (dataSet.Contains("~/Tag")) {
            request.tag =
                vb::CStr(dataSet.Item("~/Tag")->get_TransientValue(), m_context.get_Locale());
        }
        if (dataSet.Contains("~/Address")) {
            request.shortAddress =
                vb::CByte(dataSet.Item("~/Address")->get_TransientValue(), m_context.get_Locale());
        }
    } catch (const std::exception&) {
        // An unusable value asks for the device at the default address.
    }
    const std::string invokeId = newRuntimeId();
    // The id and the state are set before the call, so that an answer arriving from inside
    // ConnectRequest is recognised by OnConnectResponse. A refused request takes both back.
    m_connectInvokeId = invokeId;
    m_state = LinkState::connecting;
    if (!m_channel->ConnectRequest(m_relay.get(), invokeId, buildConnectRequest(request))) {
        m_connectInvokeId.clear();
        m_state = LinkState::none;
        return false;
    }
    return true;
}

void RuntimeCommunicationManager::sendDisconnect() {
    const std::string invokeId = newRuntimeId();
    m_disconnectInvokeId = invokeId;
    // m_reference stays set until the answer comes, so that TerminateCommunication can still abort
    // a connection that is being closed.
    m_state = LinkState::disconnecting;
    if (m_channel == nullptr || !m_channel->DisconnectRequest(m_reference, invokeId)) {
        // The channel no longer knows the connection: it is closed.
        afterClosed();
    }
}

void RuntimeCommunicationManager::closeWhenUnused() {
    // A shutdown ends the connection itself, and a connection already closing needs no second
    // disconnect request.
    if (holds() > 0 || m_shuttingDown || m_state != LinkState::connected) {
        return; // a connection being opened is closed when its answer comes
    }
    sendDisconnect();
}

void RuntimeCommunicationManager::afterClosed() {
    m_state = LinkState::none;
    m_reference.clear();
    m_disconnectInvokeId.clear();
    if (m_shuttingDown) {
        finishShutdown();
    }
    // Connect or a job may have taken a hold while the old connection was closing; a new
    // connection serves it. If the channel refuses that one, the waiting jobs fail and the holds
    // are dropped.
    if (holds() > 0 && !sendConnect()) {
        connectionEnded(jobLinkFailed);
    }
}

void RuntimeCommunicationManager::dropAllHolds() {
    m_explicitHolds = 0;
    m_ticketHolds = 0;
    // Tickets and jobs remember the generation of their hold. A ticket of generation 3 is void
    // once the counter shows 4, so releasing it later cannot lower the count of a newer
    // connection.
    ++m_generation;
}

void RuntimeCommunicationManager::connectionEnded(int32_t result) {
    // The state goes to none before the jobs are failed: finish calls closeWhenUnused for each of
    // them, which must not send a disconnect for a connection that has ended.
    m_state = LinkState::none;
    m_reference.clear();
    m_connectInvokeId.clear();
    m_disconnectInvokeId.clear();
    m_inFlight.reset();
    dropAllHolds();
    failAllJobs(result);
    if (m_shuttingDown) {
        finishShutdown();
    }
}

// Each successful call adds one hold, so two calls need two Disconnect calls before the connection
// can close.
bool RuntimeCommunicationManager::Connect() {
    if (!ensureConnection()) {
        return false;
    }
    ++m_explicitHolds;
    return true;
}

void RuntimeCommunicationManager::Disconnect() {
    // The count stops at zero, and ticket holds are counted apart, so a surplus Disconnect cannot
    // take away the hold of a group or a job.
    if (m_explicitHolds > 0) {
        --m_explicitHolds;
    }
    closeWhenUnused();
}

bool RuntimeCommunicationManager::takeHold(HoldTicket& ticket) {
    // Taking a hold twice with the same ticket counts once, so one release is enough.
    if (isHeld(ticket)) {
        return true;
    }
    // A group shares the connection that is open or being opened and never opens one itself:
    // a window or a method that must connect calls Connect. A connection being closed or shut
    // down is no longer there to share.
    const bool shareable = m_state == LinkState::connected || m_state == LinkState::connecting;
    if (m_channel == nullptr || m_shuttingDown || !shareable) {
        return false;
    }
    ++m_ticketHolds;
    ticket = {true, m_generation};
    return true;
}

void RuntimeCommunicationManager::releaseHold(HoldTicket& ticket) {
    if (isHeld(ticket) && m_ticketHolds > 0) {
        --m_ticketHolds;
    }
    ticket.held = false;
    closeWhenUnused();
}

bool RuntimeCommunicationManager::isHeld(const HoldTicket& ticket) const {
    return ticket.held && ticket.generation == m_generation;
}

bool RuntimeCommunicationManager::ShutDownCommunication(const std::string& processId,
                                                        IPrivateProcess* callback) {
    if (m_shuttingDown) {
        return false;
    }
    // With nothing open, success is still reported through the loop, so the caller has returned
    // before OnProcessFinished runs.
    if (m_state == LinkState::none) {
        const auto completion = processCompletion(callback, processId);
        post([completion] { completion(jobSucceeded); });
        return true;
    }
    // Set before the jobs are failed, so that closeWhenUnused, which finish calls, does not
    // disconnect in the middle of that loop. When the state is connecting or disconnecting nothing
    // is sent here: the answer still expected leads to finishShutdown.
    m_shuttingDown = true;
    m_shutdownId = processId;
    m_shutdownCallback = callback;
    dropAllHolds();
    failAllJobs(jobAborted);
    if (m_state == LinkState::connected) {
        sendDisconnect();
    }
    return true;
}

void RuntimeCommunicationManager::finishShutdown() {
    m_shuttingDown = false;
    // The completion keeps its own copies of the callback and the id, so both members can be
    // cleared here and a new shutdown can begin before the posted call runs.
    const auto completion = processCompletion(m_shutdownCallback, m_shutdownId);
    m_shutdownId.clear();
    m_shutdownCallback = nullptr;
    post([completion] { completion(jobSucceeded); });
}

bool RuntimeCommunicationManager::TerminateCommunication() {
    if (m_state == LinkState::none) {
        return true;
    }
    // A known reference can be aborted at once; a connect without an answer has none, so it is
    // remembered and ended when the answer comes. The manager's own state is reset in either case,
    // also when the channel refuses the abort and the result is False.
    bool ended = true;
    if (!m_reference.empty()) {
        ended = m_channel != nullptr && m_channel->AbortRequest(m_reference);
    } else if (!m_connectInvokeId.empty()) {
        m_abandonedConnects[runtimeIdKey(m_connectInvokeId)] = m_channel;
    }
    connectionEnded(jobAborted);
    return ended;
}

void RuntimeCommunicationManager::OnConnectResponse(const std::string& invokeId,
                                                    const std::string& response) {
    // Looked up before the state is checked: after a terminate the state no longer expects this
    // answer, yet the connection it reports is open on the channel and has to be ended.
    if (endAbandonedConnect(m_abandonedConnects, invokeId, response)) {
        return; // terminated before the channel answered
    }
    const auto parsed = parseConnectResponse(response);
    if (m_state != LinkState::connecting || !isSameRuntimeId(invokeId, m_connectInvokeId)) {
        return;
    }
    m_connectInvokeId.clear();
    if (!parsed) {
        connectionEnded(jobLinkFailed);
        return;
    }
    const std::string reference = parsed.document->communicationReference;
    // Set while the state is still connecting, so that a terminate during the device check below
    // can abort the connection by its reference, while the pump sends nothing until the check has
    // passed.
    m_reference = reference;
    if (m_shuttingDown || holds() == 0) {
        sendDisconnect(); // nobody waits for it any more
        return;
    }
    // A true result refuses the device. If the connection was terminated during the check and a
    // new connect started, the state is connecting again but m_reference is empty, so both are
    // compared afterwards to tell the old connection from the new.
    const bool cancel =
        m_commObject != nullptr && m_commObject->validateConnection(parsed.document->manufacturerId,
                                                                    parsed.document->deviceTypeId);
    // The check may have asked the user; the connection may have been ended meanwhile.
    if (m_state != LinkState::connecting || m_reference != reference) {
        return;
    }
    if (cancel) {
        if (m_channel != nullptr) {
            m_channel->AbortRequest(reference);
        }
        connectionEnded(jobLinkFailed);
        return;
    }
    m_state = LinkState::connected;
    schedulePump();
}

void RuntimeCommunicationManager::OnDisconnectResponse(const std::string& invokeId,
                                                       const std::string&) {
    if (m_state == LinkState::disconnecting && isSameRuntimeId(invokeId, m_disconnectInvokeId)) {
        afterClosed();
    }
}

void RuntimeCommunicationManager::OnAbort(const std::string& communicationReference) {
    // While a connect is unanswered m_reference is empty and matches nothing, so an abort counts
    // only for the connection whose reference is known.
    if (m_state == LinkState::none || !isSameRuntimeId(communicationReference, m_reference)) {
        return;
    }
    if (m_inFlight) {
        // The element is kept by its own pointer and the slot emptied before markCommError, whose
        // notification can lead back into this class. If that has already ended the connection,
        // the check below skips a second connectionEnded.
        const std::shared_ptr<IPrivateDataElement> element = m_inFlight->element;
        m_inFlight.reset();
        markCommError(*element, sfCommLinkFailed);
    }
    if (m_state != LinkState::none) {
        connectionEnded(jobLinkFailed);
    }
}

// ---- jobs -------------------------------------------------------------------------------

bool RuntimeCommunicationManager::windowRegistered(const IPrivateGUI* window) const {
    bool found = false;
    m_windows.forEachWindow(
        [&](IPrivateGUI& registered) { found = found || &registered == window; });
    return found;
}

std::function<void(int32_t)>
RuntimeCommunicationManager::processCompletion(IPrivateProcess* callback,
                                               const std::string& id) const {
    // Only a callback that is a window registered now is looked up again later. The look-up
    // compares addresses and does not touch the window, which may be gone by then; any other
    // callback has to stay alive until it is called. The returned function uses this, so it must
    // run through post.
    const IPrivateGUI* window = dynamic_cast<IPrivateGUI*>(callback);
    const bool wasRegistered = window != nullptr && windowRegistered(window);
    return [this, callback, id, window, wasRegistered](int32_t result) {
        if (callback == nullptr || (wasRegistered && !windowRegistered(window))) {
            return; // a released window hears nothing more
        }
        callback->OnProcessFinished(id, vb::Variant(result));
    };
}

std::shared_ptr<CommunicationJob>
RuntimeCommunicationManager::startJob(std::shared_ptr<CommunicationJob> job) {
    // A job with its own hold keeps the connection open until finish; one without relies on a hold
    // taken elsewhere. A job filed while the connection is being opened waits in m_jobs until
    // OnConnectResponse schedules the pump.
    if (job->ownHold) {
        if (!ensureConnection()) {
            return nullptr;
        }
        ++m_ticketHolds;
        job->holdGeneration = m_generation;
    }
    m_jobs.push_back(job);
    schedulePump();
    return job;
}

void RuntimeCommunicationManager::cancelJob(const std::shared_ptr<CommunicationJob>& job) {
    // The flag is read only when the task posted by finish runs, so cancelling also silences a job
    // that has finished but has not been reported yet.
    job->cancelled = true;
    stopJob(job);
}

void RuntimeCommunicationManager::stopJob(const std::shared_ptr<CommunicationJob>& job) {
    if (job->finished) {
        return;
    }
    job->stopped = true;
    // The first failure is kept: a result other than jobSucceeded is not replaced by jobAborted.
    if (job->result == jobSucceeded) {
        job->result = jobAborted;
    }
    if (!m_inFlight || m_inFlight->job != job) {
        finish(job); // else when the answer in flight has come
    }
}

void RuntimeCommunicationManager::finish(const std::shared_ptr<CommunicationJob>& job) {
    if (job->finished) {
        return;
    }
    // Marked first, so that a later call returns at once and neither gives back the hold nor
    // reports the job a second time.
    job->finished = true;
    job->stopped = true;
    std::erase(m_jobs, job);
    if (job->ownHold && job->holdGeneration == m_generation && m_ticketHolds > 0) {
        --m_ticketHolds;
    }
    // The task shares ownership of the job, which therefore lives until it is reported although
    // m_jobs has let go of it.
    post([job] {
        if (!job->cancelled && job->onFinished) {
            job->onFinished(*job);
        }
    });
    closeWhenUnused();
    schedulePump();
}

void RuntimeCommunicationManager::failAllJobs(int32_t result) {
    // A copy, because finish erases each job from m_jobs.
    const auto jobs = m_jobs;
    for (const auto& job : jobs) {
        if (job->result == jobSucceeded) {
            job->result = result;
        }
        finish(job);
    }
}

void RuntimeCommunicationManager::schedulePump() {
    // Several calls before the loop gets round to it give one posted pump. The flag is cleared
    // before pump runs, so that a call from inside it can post the next one.
    if (m_pumpPosted) {
        return;
    }
    m_pumpPosted = true;
    post([this] {
        m_pumpPosted = false;
        pump();
    });
}

void RuntimeCommunicationManager::pump() {
    // A request that cannot be built or is answered from a shared answer leaves nothing in flight,
    // so the loop goes straight on; a request that was sent stops it until its answer comes. The
    // job is copied because finish takes it out of the queue.
    while (!m_inFlight && m_state == LinkState::connected && !m_jobs.empty()) {
        const std::shared_ptr<CommunicationJob> job = m_jobs.front();
        if (job->stopped || job->next >= job->requests.size()) {
            finish(job);
        } else {
            sendNext(job);
        }
    }
}

bool RuntimeCommunicationManager::sendNext(const std::shared_ptr<CommunicationJob>& job) {
    // A job's requests are filed before it starts and never change while it runs.
    const DataExchangeItem& item = job->requests[job->next];
    DataSet& dataSet = m_context.get_DataSet();
    IPrivateDataModel* model = dataSet.DataModel();
    auto transaction = std::make_shared<RuntimeHARTTransaction>();
    std::shared_ptr<IPrivateDataElement> element;
    bool built = false;
    if (model != nullptr) {
        // One look-up: a key the data set no longer files (an element taken out since the job
        // started) raises, and its request is not sent.
        try {
            element = dataSet.ItemOf(item.name());
        } catch (const vb::Error&) {
            element.reset();
        }
    }
    if (element) {
        try {
            built = model->BuildTransactionRequest(m_context, *transaction, item.bWrite, *element);
        } catch (const std::exception& error) {
            m_context.ReportError("The request for \"" + std::string(item.name()) +
                                  "\" could not be built: " + error.what());
        }
    }
    // One request that cannot be built does not end the job: it is listed in unsent and the next
    // one is tried. An earlier failure stays the result.
    if (!built) {
        if (job->result == jobSucceeded) {
            job->result = jobRequestNotBuilt;
        }
        job->unsent.emplace_back(item.name());
        ++job->next;
        return true;
    }
    InFlight flight{job, element, transaction, item.bWrite, ""};
    // The stored answer is put into this transaction and evaluated like one from the device, so
    // several elements can be filled from a single exchange.
    if (const SharedReadAnswer* answer = sharedAnswer(*job, flight)) {
        flight.command = static_cast<uint8_t>(
            vb::CLng(transaction->get_CommandNumber(), m_context.get_Locale()));
        transaction->setResponse(0, answer->deviceStatus, answer->data);
        evaluate(flight, *transaction);
        return true;
    }
    // Here the whole job ends, since a request that cannot be handed to the channel counts as a
    // failed link and the remaining ones are not tried.
    if (!sendTransaction(std::move(flight))) {
        markCommError(*element, sfCommLinkFailed);
        job->result = jobLinkFailed;
        finish(job);
        return false;
    }
    return true;
}

const SharedReadAnswer* RuntimeCommunicationManager::sharedAnswer(const CommunicationJob& job,
                                                                  const InFlight& flight) const {
    // A write has to reach the device each time, so only reads are shared, and only in a job that
    // allows it.
    if (!job.shareReadAnswers || flight.bWrite || job.readAnswers.empty()) {
        return nullptr;
    }
    int32_t command = -1;
    try {
        command = vb::CLng(flight.transaction->get_CommandNumber(), m_context.get_Locale());
    } catch (const std::exception&) {
        return nullptr;
    }
    if (command < 0 || command > 255) {
        return nullptr;
    }
    // The key is the command number together with the request data, so the same command asked with
    // other data counts as a different read.
    const auto found = job.readAnswers.find(
        {static_cast<uint8_t>(command), flight.transaction->get_RequestData()});
    return found == job.readAnswers.end() ? nullptr : &found->second;
}

bool RuntimeCommunicationManager::sendTransaction(InFlight flight) {
    int32_t command = -1;
    try {
        command = vb::CLng(flight.transaction->get_CommandNumber(), m_context.get_Locale());
    } catch (const std::exception&) {
    }
    // A number that could not be converted leaves -1 and fails this check as well. The cast to one
    // byte depends on the range: 256 would become 0.
    if (command < 0 || command > 255 || m_channel == nullptr) {
        return false;
    }
    flight.invokeId = newRuntimeId();
    flight.command = static_cast<uint8_t>(command);
    const std::string request =
        buildDataExchangeRequestOf(m_reference, flight.command, flight.transaction->requestData());
    // The id is copied because flight is moved away, and the slot is filled before the call so
    // that an answer from inside TransactionRequest finds it. Such an answer may empty the slot
    // again before the call returns.
    const std::string invokeId = flight.invokeId;
    m_inFlight = std::make_unique<InFlight>(std::move(flight));
    if (!m_channel->TransactionRequest(m_reference, invokeId, request)) {
        m_inFlight.reset();
        return false;
    }
    return true;
}

void RuntimeCommunicationManager::OnTransactionResponse(const std::string& invokeId,
                                                        const std::string& response) {
    if (!m_inFlight || !isSameRuntimeId(invokeId, m_inFlight->invokeId)) {
        return;
    }
    // Taken out of the slot before the evaluation, so that stopJob sees no answer pending and can
    // finish the job, and a repeat can fill the slot again.
    InFlight flight = std::move(*m_inFlight);
    m_inFlight.reset();
    auto parsed = parseDataExchangeResponse(response);
    // The command number must match as well: an answer for command 3 to a request for 148 is not
    // evaluated and marks the element with sfCommBadAnswer.
    if (parsed && parsed.document->commandNumber == flight.command) {
        flight.transaction->setResponse(parsed.document->responseCode,
                                        parsed.document->deviceStatus,
                                        std::move(parsed.document->responseData));
        evaluate(flight, *flight.transaction);
    } else {
        // No answer, a failed link, or an answer that cannot be read: the job ends here.
        markCommError(*flight.element,
                      parsed.error ? commErrorFor(parsed.error->errorCode) : sfCommBadAnswer);
        if (flight.job->result == jobSucceeded) {
            flight.job->result = jobLinkFailed;
        }
        finish(flight.job);
    }
    schedulePump();
}

// Leaves the job ended, waiting for a repeat of the same request, or moved on to the next one. It
// does not start the next request itself: pump goes on in its loop, and OnTransactionResponse
// schedules the pump.
void RuntimeCommunicationManager::evaluate(InFlight& flight, RuntimeHARTTransaction& transaction) {
    const std::shared_ptr<CommunicationJob> job = flight.job;
    IPrivateDataElement& element = *flight.element;
    DataSet& dataSet = m_context.get_DataSet();
    // The element's communication error belongs to its last transfer, which got an answer.
    const int32_t flags = element.get_StatusFlags();
    if ((flags & sfCommErrorMask) != 0) {
        element.put_StatusFlags(flags & ~sfCommErrorMask);
    }
    // The model asks for a repeat by calling RepeatTransaction while it reads the answer, so an
    // older wish is cleared before the evaluation starts.
    m_repeat = false;
    m_evaluating = true;
    m_evaluatingOverwrite = job->overwriteEdits;
    bool evaluated = false;
    try {
        const ScopedDeviceResponse scope(dataSet);
        if (IPrivateDataModel* model = dataSet.DataModel()) {
            model->ReadTransactionResponse(m_context, transaction, flight.bWrite, element);
            evaluated = true;
        }
    } catch (const std::exception& error) {
        m_context.ReportError("The answer for \"" + element.get_Name() +
                              "\" could not be evaluated: " + error.what());
        if (job->result == jobSucceeded) {
            job->result = jobEvaluationFailed;
        }
    }
    m_evaluating = false;
    m_evaluatingOverwrite = false;
    const bool repeat = std::exchange(m_repeat, false);

    if (job->finished) {
        return; // ended while the answer was evaluated
    }
    // Its owner stopped it, or the connection is being closed: the answer that came still
    // counts (the device has the request), and nothing further is sent.
    const bool ending = job->stopped || m_state != LinkState::connected;
    if (repeat) {
        if (ending) {
            stopJob(job);
            return;
        }
        // next is not advanced, so the same request stays current. The repeat goes directly to
        // sendTransaction under a new id and so to the channel, even when the answer just
        // evaluated was a shared one.
        transaction.clearResponse();
        if (!sendTransaction(flight)) {
            markCommError(element, sfCommLinkFailed);
            job->result = jobLinkFailed;
            finish(job);
        }
        return;
    }
    if (carriesErrors(element)) {
        job->elementErrors = true;
        try {
            const int32_t code = vb::CLng(transaction.get_ResponseCode(), m_context.get_Locale());
            // Zero is no refusal, and the upper bound protects the cast. Code 5 for "~/Tag" is
            // filed as 5 under that name and replaces an earlier code.
            if (code > 0 && code <= 255) {
                job->refusals[element.get_Name()] = static_cast<uint8_t>(code);
            }
        } catch (const std::exception&) {
            // no response code to tell
        }
    } else if (job->shareReadAnswers && !flight.bWrite && evaluated &&
               transaction.get_ResponseCode() == vb::Variant(uint8_t{0})) {
        // Only a read that was evaluated, has response code 0 and left no error on its element is
        // kept for sharing. try_emplace leaves the first answer for a key in place, and a status
        // that is not a Byte is kept as absent.
        const vb::Variant status = transaction.get_DeviceStatus();
        job->readAnswers.try_emplace({flight.command, transaction.get_RequestData()},
                                     SharedReadAnswer{status.type() == vb::VarType::Byte
                                                          ? std::optional<uint8_t>(status.asByte())
                                                          : std::nullopt,
                                                      transaction.get_ResponseData()});
    }
    ++job->next;
    // Nothing is in flight here, so stopJob finishes the job at once. A job without a failure then
    // ends as jobAborted, even if this was its last request.
    if (ending) {
        stopJob(job);
    }
}

// A name ending in "/" is a group and carries an error when one of its members does; other names,
// the empty one included, answer with their own flags. The variable copied keeps the text alive
// when the element has no held name to point to.
bool RuntimeCommunicationManager::carriesErrors(IPrivateDataElement& element) const {
    std::string copied;
    const std::string* held = element.HeldName();
    if (held == nullptr) {
        copied = element.get_Name();
        held = &copied;
    }
    const std::string& name = *held;
    if (name.empty() || name.back() != '/') {
        return (element.get_StatusFlags() & sfErrorMask) != 0;
    }
    // Reading the members' flags changes no membership: they are read where they are filed.
    bool errors = false;
    m_context.get_DataSet().ForEachGroupItem(name, [&](IPrivateDataElement& member) {
        errors = errors || (member.get_StatusFlags() & sfErrorMask) != 0;
    });
    return errors;
}

void RuntimeCommunicationManager::markCommError(IPrivateDataElement& element, int32_t error) {
    // The new error replaces an older communication error, and the other status flags stay as they
    // are.
    element.put_StatusFlags((element.get_StatusFlags() & ~sfCommErrorMask) | error);
    DataSet& dataSet = m_context.get_DataSet();
    // A std::exception from the notification is reported and not passed on, so that the callers
    // still get to finish the job or the connection.
    try {
        const ScopedDeviceResponse scope(dataSet);
        dataSet.NotifyParameterChanged(element, "");
    } catch (const std::exception& failure) {
        m_context.ReportError("The communication error of \"" + element.get_Name() +
                              "\" could not be processed: " + failure.what());
    }
}

void RuntimeCommunicationManager::RepeatTransaction() {
    // The count rises with each call, but only a call made during an evaluation causes a repeat.
    ++m_repeatRequests;
    if (m_evaluating) {
        m_repeat = true;
    }
}

bool RuntimeCommunicationManager::AddDataExchangeRequest(IPrivateDataElement& element, bool bWrite,
                                                         const std::string& processId) {
    if (processId.empty()) {
        return false;
    }
    // Nothing is sent yet: the requests of one id are kept in the order of the calls until
    // ExecuteDataExchangeRequests takes them.
    m_processRequests[runtimeIdKey(processId)].push_back({element.get_Name(), bWrite});
    return true;
}

bool RuntimeCommunicationManager::ExecuteDataExchangeRequests(const std::string& processId,
                                                              IPrivateProcess* callback) {
    const auto queued = m_processRequests.find(runtimeIdKey(processId));
    if (processId.empty() || queued == m_processRequests.end()) {
        return false;
    }
    auto job = std::make_shared<CommunicationJob>();
    job->id = processId;
    // The requests are taken out before the job starts, so the id can collect new ones at once.
    // They are gone also when startJob fails, and the caller then has to file them again.
    job->requests = std::move(queued->second);
    job->ownHold = true;
    m_processRequests.erase(queued);
    const auto completion = processCompletion(callback, processId);
    job->onFinished = [completion](const CommunicationJob& done) { completion(done.result); };
    return startJob(job) != nullptr;
}

} // namespace kpm
