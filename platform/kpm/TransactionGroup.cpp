/*
 * Runs a queued list of reads and writes as a job over a connection shared through a hold. The
 * working order is Init, OpenConnection, the requests, then ExecuteDataExchangeRequests, which
 * keeps the queue so that it can run again. Requests added before a new hold is taken are dropped
 * by OpenConnection. The manager is reached through communication(), which yields nullptr once the
 * manager or the group has ended.
 */
#include "kpm/TransactionGroup.h"

#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/IPrivateDataElement.h"

namespace kpm {

TransactionGroup::~TransactionGroup() {
    Terminate();
}

// The weak pointer only tells whether the manager still exists and does not keep it alive; the raw
// pointer must not be used without this check.
RuntimeCommunicationManager* TransactionGroup::communication() const {
    return m_terminated || m_managerLifetime.expired() ? nullptr : m_manager;
}

void TransactionGroup::Init(DTMContext& context) {
    if (m_terminated) {
        return;
    }
    // A context of another runtime leaves the group without a connection (OpenConnection 2).
    m_manager = dynamic_cast<RuntimeCommunicationManager*>(&context.get_CommunicationManager());
    m_managerLifetime = m_manager != nullptr ? m_manager->lifetime() : std::weak_ptr<void>();
}

int32_t TransactionGroup::OpenConnection() {
    RuntimeCommunicationManager* manager = communication();
    if (manager == nullptr) {
        return connectionUnavailable;
    }
    // Tested before taking a hold, so a repeated call leaves the queued requests alone.
    if (manager->isHeld(m_hold)) {
        return connectionAlreadyHeld;
    }
    if (!manager->takeHold(m_hold)) {
        return connectionUnavailable;
    }
    // Requests queued for a connection that has ended since would be queued twice.
    m_requests.clear();
    return connectionOpened;
}

void TransactionGroup::AddDataExchangeRequest(IPrivateDataElement& element, bool bWrite) {
    if (!m_terminated) {
        m_requests.push_back({element.get_Name(), bWrite});
    }
}

int32_t TransactionGroup::ExecuteDataExchangeRequests(IPrivateProcess* callback, bool flag1,
                                                      bool flag2) {
    // Recorded before the checks, so even a refused call changes them.
    m_flag1 = flag1;
    m_flag2 = flag2;
    RuntimeCommunicationManager* manager = communication();
    if (manager == nullptr || !manager->isHeld(m_hold)) {
        return executeNoConnection;
    }
    if (m_requests.empty()) {
        return executeNoRequests;
    }
    if (m_job && !m_job->finished) {
        return executeJobRunning;
    }
    auto job = std::make_shared<CommunicationJob>();
    job->id = newRuntimeId();
    // The job gets a copy, so requests added while it runs take part only in the next run.
    job->requests = m_requests;
    const auto completion = manager->processCompletion(callback, job->id);
    // Captures the completion and not the group, so finishing a job does not touch the group's
    // members.
    job->onFinished = [completion](const CommunicationJob& done) { completion(done.result); };
    m_job = manager->startJob(job);
    m_jobId = job->id;
    return 0;
}

bool TransactionGroup::IsOwnJob(const std::string& jobId) const {
    return isSameRuntimeId(jobId, m_jobId);
}

void TransactionGroup::DeleteJob() {
    if (RuntimeCommunicationManager* manager = communication(); manager != nullptr && m_job) {
        manager->cancelJob(m_job);
    }
    m_job.reset();
    m_jobId.clear();
    m_requests.clear();
}

void TransactionGroup::CloseConnection() {
    // Comes before the manager check, so the queue is emptied even when the manager is gone.
    m_requests.clear();
    RuntimeCommunicationManager* manager = communication();
    if (manager == nullptr) {
        return;
    }
    // The job is stopped while the hold still stands, so it does not go on over a connection the
    // group has given up.
    if (m_job) {
        manager->stopJob(m_job);
    }
    manager->releaseHold(m_hold);
}

void TransactionGroup::Terminate() {
    if (m_terminated) {
        return;
    }
    // DeleteJob goes first: it resets m_job, so CloseConnection finds no job to stop and complete
    // towards the callback. m_terminated is set last because communication() answers nullptr from
    // then on, and the hold would stay unreleased.
    DeleteJob();
    CloseConnection();
    m_terminated = true;
}

} // namespace kpm
