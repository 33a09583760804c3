#pragma once

#include "interfaces/fdt/IFdtCommunication.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/ElementCodes.h"
#include "os/MessageLoop.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kpm {

class CommObject;
class RuntimeGuiManager;
class RuntimeHARTTransaction;

// Results that OnProcessFinished reports for a job, a command or a shut-down.
constexpr int32_t jobSucceeded = 0;        // every request got an answer
constexpr int32_t jobLinkFailed = 1;       // connection refused or lost, no or unreadable answer
constexpr int32_t jobAborted = 2;          // stopped by its owner or by the end of the connection
constexpr int32_t jobRequestNotBuilt = 3;  // an element gave no request for its direction
constexpr int32_t jobEvaluationFailed = 4; // evaluating an answer raised an error

// One queued read or write: the element's key (looked up when it is sent) and the direction.
// The key is its own text, or (keptKey) a view of a text that the job keeps alive.
struct DataExchangeItem {
    DataExchangeItem() = default;
    DataExchangeItem(std::string elementKey, bool write)
        : key(std::move(elementKey)), bWrite(write) {}

    std::string key;
    bool bWrite = false;
    std::string_view keptKey; // used when key is empty

    std::string_view name() const noexcept { return key.empty() ? keptKey : key; }
};

// A successful answer to a read, kept for the other reads of the same job with the same command
// and request bytes.
struct SharedReadAnswer {
    std::optional<uint8_t> deviceStatus;
    std::vector<uint8_t> data;
};

// A running job of the communication manager: the requests it sends in order, and how it ends.
struct CommunicationJob {
    std::string id;
    std::vector<DataExchangeItem> requests;
    // What keeps the texts of the requests' kept keys (see DataExchangeItem).
    std::shared_ptr<const void> keptKeys;
    size_t next = 0;             // the request being sent or to send
    bool ownHold = false;        // the job holds the connection itself while it runs
    uint64_t holdGeneration = 0; // the connection its hold belongs to
    bool overwriteEdits = false; // its reads replace values edited online (an upload)
    // A read whose command and request bytes match a read this job has already had answered
    // is evaluated from that answer, in its own turn, instead of being sent again (an upload).
    // Only answers without error are kept: response code 0 and no error bits on the element
    // or its group's fields after the evaluation (no busy, failed or short answer).
    bool shareReadAnswers = false;
    std::map<std::pair<uint8_t, std::vector<uint8_t>>, SharedReadAnswer> readAnswers;
    bool cancelled = false; // its completion is never delivered
    bool stopped = false;   // it sends nothing more
    bool finished = false;
    int32_t result = jobSucceeded;
    bool elementErrors = false; // a transferred element (or group member) carried error bits
    // The requests whose request could not be built, so that they were never sent.
    std::vector<std::string> unsent;
    // The response code of every request that the device answered with an error, by key.
    std::map<std::string, uint8_t> refusals;
    // Runs on the message loop when the job ended, unless it was cancelled.
    std::function<void(const CommunicationJob&)> onFinished;
};

// The device communication of one device instance over the frame's HART channel. It keeps at
// most one connection, open while any hold lasts (Connect, a transaction group, a running
// command, upload or one-off job), and sends one transaction at a time: jobs run in the order
// they were started, each request built and evaluated by the data model, the evaluation inside
// the data set's device-response scope. Every completion is posted to the message loop.
class RuntimeCommunicationManager final : public CommunicationManager {
public:
    // Which setting a recorded write went to.
    enum class Setting { A, B, C };

    // A hold of a transaction group, valid until released or until its connection ends.
    struct HoldTicket {
        bool held = false;
        uint64_t generation = 0;
    };

    // context and windows belong to the same device instance and outlive the manager; loop is
    // the thread's message loop.
    RuntimeCommunicationManager(DTMContext& context, RuntimeGuiManager& windows,
                                os::MessageLoop& loop = os::MessageLoop::current());
    ~RuntimeCommunicationManager() override;
    RuntimeCommunicationManager(const RuntimeCommunicationManager&) = delete;
    RuntimeCommunicationManager& operator=(const RuntimeCommunicationManager&) = delete;

    void put_Communication(fdt::IFdtCommunication* communication) override;
    fdt::IFdtCommunication* get_Communication() const override { return m_channel; }
    bool Connect() override;
    void Disconnect() override;
    bool CommunicationIsActive() const override { return m_state != LinkState::none; }
    bool IsOnline() const override { return m_state == LinkState::connected; }
    bool ShutDownCommunication(const std::string& processId, IPrivateProcess* callback) override;
    bool TerminateCommunication() override;
    void OnConnectResponse(const std::string& invokeId, const std::string& response) override;
    void OnDisconnectResponse(const std::string& invokeId, const std::string& response) override;
    void OnTransactionResponse(const std::string& invokeId, const std::string& response) override;
    void OnAbort(const std::string& communicationReference) override;
    void RepeatTransaction() override;
    void put_CommSettingA(int32_t value) override { record(Setting::A, value); }
    void put_CommSettingB(int32_t value) override { record(Setting::B, value); }
    void put_CommSettingC(int32_t value) override { record(Setting::C, value); }
    bool AddDataExchangeRequest(IPrivateDataElement& element, bool bWrite,
                                const std::string& processId) override;
    bool ExecuteDataExchangeRequests(const std::string& processId,
                                     IPrivateProcess* callback) override;

    // The owner's side.
    // The communication object that checks each new connection (not owned; nullptr: none, every
    // connection is taken).
    void setCommObject(CommObject* commObject) { m_commObject = commObject; }
    // The object the channel sends its answers to (not owned); nullptr: the manager itself. The
    // device type manager passes itself and forwards the answers.
    void setCommunicationEvents(fdt::IFdtCommunicationEvents* events);

    // The runtime's side, for transaction groups, commands and transfers.
    // Takes a hold of the connection that is open or being opened, without opening one; False
    // when there is none (a transaction group shares a connection, Connect makes one).
    bool takeHold(HoldTicket& ticket);
    void releaseHold(HoldTicket& ticket);
    bool isHeld(const HoldTicket& ticket) const;
    // Starts a job; with ownHold it takes a hold of its own first and answers nullptr when no
    // connection can be had. Without it the job relies on its owner's hold.
    std::shared_ptr<CommunicationJob> startJob(std::shared_ptr<CommunicationJob> job);
    // The job sends nothing more and its completion is never delivered.
    void cancelJob(const std::shared_ptr<CommunicationJob>& job);
    // The job sends nothing more and completes with jobAborted (after the answer in flight).
    void stopJob(const std::shared_ptr<CommunicationJob>& job);
    // The completion for an IPrivateProcess: OnProcessFinished(id, result), skipped when the
    // callback is a window that was registered now and has been released when it runs.
    std::function<void(int32_t result)> processCompletion(IPrivateProcess* callback,
                                                          const std::string& id) const;
    // True while an answer of a job whose reads replace values edited online is evaluated.
    bool evaluatingOverwrite() const { return m_evaluatingOverwrite; }
    // Gone when the manager is destroyed; objects that outlive it check it.
    std::weak_ptr<void> lifetime() const { return m_alive; }

    // What was recorded: every RepeatTransaction call (also outside an evaluation, where it
    // has no effect) and the settings.
    int32_t repeatRequests() const { return m_repeatRequests; }
    int32_t commSetting(Setting setting) const { return m_settings[static_cast<size_t>(setting)]; }
    const std::vector<std::pair<Setting, int32_t>>& settingWrites() const { return m_writes; }
    // The holds that keep the connection open now.
    int32_t holds() const { return m_explicitHolds + m_ticketHolds; }

private:
    enum class LinkState { none, connecting, connected, disconnecting };

    class ChannelEvents final : public fdt::IFdtCommunicationEvents {
    public:
        explicit ChannelEvents(RuntimeCommunicationManager& manager) : m_manager(manager) {}
        void OnAbort(const std::string& reference) override { m_manager.OnAbort(reference); }
        void OnConnectResponse(const std::string& invokeId, const std::string& response) override {
            m_manager.OnConnectResponse(invokeId, response);
        }
        void OnDisconnectResponse(const std::string& invokeId,
                                  const std::string& response) override {
            m_manager.OnDisconnectResponse(invokeId, response);
        }
        void OnTransactionResponse(const std::string& invokeId,
                                   const std::string& response) override {
            m_manager.OnTransactionResponse(invokeId, response);
        }

    private:
        RuntimeCommunicationManager& m_manager;
    };

    // What the channel is given as the receiver of its answers: it hands them on to the
    // receiver the owner set. The channel keeps a plain pointer to it, and a connect request
    // still unanswered when the manager goes cannot be withdrawn: the relay then stays behind,
    // ends the connection that answer opens, and deletes itself once every such answer came.
    class ChannelRelay final : public fdt::IFdtCommunicationEvents {
    public:
        explicit ChannelRelay(fdt::IFdtCommunicationEvents& receiver) : m_receiver(&receiver) {}
        void setReceiver(fdt::IFdtCommunicationEvents& receiver) { m_receiver = &receiver; }
        // The manager is gone: nothing is handed on any more. With no connect answer due the
        // relay deletes itself at once.
        void detach(std::map<std::string, fdt::IFdtCommunication*> unansweredConnects);

        void OnAbort(const std::string& reference) override;
        void OnConnectResponse(const std::string& invokeId, const std::string& response) override;
        void OnDisconnectResponse(const std::string& invokeId,
                                  const std::string& response) override {
            if (m_receiver != nullptr) {
                m_receiver->OnDisconnectResponse(invokeId, response);
            }
        }
        void OnTransactionResponse(const std::string& invokeId,
                                   const std::string& response) override {
            if (m_receiver != nullptr) {
                m_receiver->OnTransactionResponse(invokeId, response);
            }
        }

    private:
        fdt::IFdtCommunicationEvents* m_receiver;                    // nullptr once detached
        std::map<std::string, fdt::IFdtCommunication*> m_unanswered; // as m_abandonedConnects
    };

    // The transaction sent and not yet answered.
    struct InFlight {
        std::shared_ptr<CommunicationJob> job;
        std::shared_ptr<IPrivateDataElement> element;
        std::shared_ptr<RuntimeHARTTransaction> transaction;
        bool bWrite = false;
        std::string invokeId;
        uint8_t command = 0; // the command number sent
    };

    void record(Setting setting, int32_t value) {
        m_settings[static_cast<size_t>(setting)] = value;
        m_writes.emplace_back(setting, value);
    }

    // Opens the connection when none exists or is being opened; False when it cannot.
    bool ensureConnection();
    bool sendConnect();
    void sendDisconnect();
    // Closes the connection when nothing holds it any more.
    void closeWhenUnused();
    // The connection is gone: every hold is dropped and every job ends with result.
    void connectionEnded(int32_t result);
    void dropAllHolds();
    void failAllJobs(int32_t result);

    // Sends the next request of the first job when the connection is up and nothing is in
    // flight; posted, so that no request goes out inside the call that started a job.
    void schedulePump();
    void pump();
    // Builds and sends the job's next request; False when the job has ended meanwhile.
    bool sendNext(const std::shared_ptr<CommunicationJob>& job);
    bool sendTransaction(InFlight flight);
    // The answer the job already had to the same read, when it keeps one.
    const SharedReadAnswer* sharedAnswer(const CommunicationJob& job, const InFlight& flight) const;
    void evaluate(InFlight& flight, RuntimeHARTTransaction& transaction);
    // Marks the element with a communication error and tells the data set, as a device
    // response.
    void markCommError(IPrivateDataElement& element, int32_t error);
    // The element, or for a command group any of its members, carries error bits.
    bool carriesErrors(IPrivateDataElement& element) const;
    void finish(const std::shared_ptr<CommunicationJob>& job);
    void post(std::function<void()> task);
    // The connection was closed as asked: a pending shut-down ends, and a hold taken meanwhile
    // opens it again.
    void afterClosed();
    void finishShutdown();
    bool windowRegistered(const IPrivateGUI* window) const;

    DTMContext& m_context;
    RuntimeGuiManager& m_windows;
    os::MessageLoop& m_loop;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    fdt::IFdtCommunication* m_channel = nullptr;
    CommObject* m_commObject = nullptr;
    ChannelEvents m_ownEvents{*this};
    // Owned until the manager goes; see ChannelRelay.
    std::unique_ptr<ChannelRelay> m_relay = std::make_unique<ChannelRelay>(m_ownEvents);

    LinkState m_state = LinkState::none;
    std::string m_reference;
    std::string m_connectInvokeId;
    std::string m_disconnectInvokeId;
    // Connect requests whose answer nobody waits for, by key of their invoke id, with the
    // channel they went to: the connection such an answer opens is ended there.
    std::map<std::string, fdt::IFdtCommunication*> m_abandonedConnects;
    int32_t m_explicitHolds = 0;
    int32_t m_ticketHolds = 0;
    uint64_t m_generation = 1;

    std::string m_shutdownId; // "" when no shut-down is pending
    IPrivateProcess* m_shutdownCallback = nullptr;
    bool m_shuttingDown = false;

    std::deque<std::shared_ptr<CommunicationJob>> m_jobs;
    std::unique_ptr<InFlight> m_inFlight;
    bool m_pumpPosted = false;
    bool m_evaluating = false;
    bool m_evaluatingOverwrite = false;
    bool m_repeat = false;
    std::map<std::string, std::vector<DataExchangeItem>> m_processRequests; // by upper-case id

    int32_t m_repeatRequests = 0;
    int32_t m_settings[3] = {0, 0, 0};
    std::vector<std::pair<Setting, int32_t>> m_writes;
};

// True when both ids are the same ignoring case; an empty id matches nothing.
bool isSameRuntimeId(const std::string& a, const std::string& b);
// The form of an id under which runtime objects file it: ids that are the same ignoring case
// give the same key.
std::string runtimeIdKey(const std::string& id);
// A new id in the form of a GUID text without braces (upper case), unique in the process and
// random across processes: the ids of the runtime's own jobs and requests. (A process id that
// the system names is a GUID of its own, made by the system.)
std::string newRuntimeId();

} // namespace kpm
