#pragma once

#include "interfaces/kpm/Forward.h"
#include "kpm/RuntimeCommunicationManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kpm {

// A window's or a method's own job: a list of reads and writes that it queues once and runs
// as often as it likes over a connection that the group holds. Created by its user, who calls
// Init with the device instance's context and Terminate when it ends (the destructor ends it
// too). A group never calls back after DeleteJob or Terminate.
class TransactionGroup final {
public:
    // Answers of OpenConnection.
    static constexpr int32_t connectionOpened = 0;
    static constexpr int32_t connectionAlreadyHeld = 1;
    static constexpr int32_t connectionUnavailable = 2;
    // Non-zero answers of ExecuteDataExchangeRequests.
    static constexpr int32_t executeNoConnection = 1;
    static constexpr int32_t executeNoRequests = 2;
    static constexpr int32_t executeJobRunning = 3;

    TransactionGroup() = default;
    ~TransactionGroup();
    TransactionGroup(const TransactionGroup&) = delete;
    TransactionGroup& operator=(const TransactionGroup&) = delete;

    // Binds the group to the device instance's communication.
    void Init(DTMContext& context);
    // 0 when the group had no connection and now shares one that is open or being opened
    // (requests queued before a lost connection are dropped then); 1 when it already holds
    // one; 2 when there is none to share: the group never connects by itself.
    int32_t OpenConnection();
    // Queues a read (bWrite False) or write of the element or command group, in call order.
    void AddDataExchangeRequest(IPrivateDataElement& element, bool bWrite);
    // 0 when a job with a new id started over the queued requests; callback's
    // OnProcessFinished(job id, result) follows. Non-zero when the group holds no connection,
    // has no requests or its job still runs. The flags are recorded only.
    int32_t ExecuteDataExchangeRequests(IPrivateProcess* callback, bool flag1, bool flag2);
    // True when jobId is the id of the group's current job.
    bool IsOwnJob(const std::string& jobId) const;
    // Forgets the job and the queued requests; the job's completion never arrives.
    void DeleteJob();
    // Releases the group's hold and drops its queued requests; a running job stops and
    // completes with a non-zero result.
    void CloseConnection();
    // DeleteJob and CloseConnection; the group does nothing afterwards.
    void Terminate();

    // The flags of the last ExecuteDataExchangeRequests.
    bool lastFlag1() const { return m_flag1; }
    bool lastFlag2() const { return m_flag2; }

private:
    // The communication manager while it exists; nullptr before Init, after Terminate or once
    // the manager is gone.
    RuntimeCommunicationManager* communication() const;

    RuntimeCommunicationManager* m_manager = nullptr;
    std::weak_ptr<void> m_managerLifetime;
    RuntimeCommunicationManager::HoldTicket m_hold;
    std::vector<DataExchangeItem> m_requests;
    std::shared_ptr<CommunicationJob> m_job;
    std::string m_jobId;
    bool m_terminated = false;
    bool m_flag1 = false;
    bool m_flag2 = false;
};

} // namespace kpm
