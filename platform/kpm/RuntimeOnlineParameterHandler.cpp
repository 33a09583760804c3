/*
 * Turns upload, download and command requests into jobs of the communication manager and tracks
 * them by id until they end. startTransfer collects the elements to move, starts the job and files
 * it in m_transfers. When the job ends, its callback stores a final state in m_endedTransfers, and
 * transferState reads from whichever map holds the id. Commands run the same way through
 * m_commands but leave no state behind. Each job callback holds a weak reference to m_alive and
 * touches the handler only while that still locks.
 */
#include "kpm/RuntimeOnlineParameterHandler.h"

#include "interfaces/fdt/IDtmEvents.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "kpm/RuntimeCommunicationManager.h"
#include "kpm/RuntimeDataSet.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kpm {

namespace {

// Forgets the entry of a job that ended, unless a later job took its id meanwhile.
void forget(std::map<std::string, std::shared_ptr<CommunicationJob>>& jobs, const std::string& id,
            const CommunicationJob& job) {
    const auto found = jobs.find(runtimeIdKey(id));
    // CancelCommand erases its entry before it cancels the job, so the id may already belong to a
    // new job when the old one reports its end. Comparing addresses keeps the new entry.
    if (found != jobs.end() && found->second.get() == &job) {
        jobs.erase(found);
    }
}

// Files the request of a transferred element. Kept out of line: the walk over every element
// of the data set then stays short for the many elements that are not transferred.
[[gnu::noinline]] void addRequest(std::vector<DataExchangeItem>& requests,
                                  const IPrivateDataElement& element, bool write) {
    DataExchangeItem& request = requests.emplace_back();
    if (const std::string* held = element.HeldName(); held != nullptr) {
        request.key = *held;
    } else {
        request.key = element.get_Name();
    }
    request.bWrite = write;
}

RuntimeOnlineParameterHandler::TransferState stateOf(const CommunicationJob& job) {
    RuntimeOnlineParameterHandler::TransferState state;
    state.requests = job.requests.size();
    // Capped at the number of requests, so that the loop below starts inside the list or at its
    // end.
    state.done = std::min(job.next, job.requests.size());
    state.finished = job.finished;
    state.untransferred = job.unsent;
    // Only an ended job counts its remaining requests as untransferred, since a running one may
    // still send them. With 5 requests, next at 3 and the job finished, the names of requests 3
    // and 4 are added to those already in unsent.
    if (job.finished) {
        for (std::size_t i = state.done; i < job.requests.size(); ++i) {
            state.untransferred.emplace_back(job.requests[i].name());
        }
    }
    state.refusals = job.refusals;
    return state;
}

} // namespace

std::optional<RuntimeOnlineParameterHandler::TransferState>
RuntimeOnlineParameterHandler::transferState(const std::string& invokeId) const {
    if (const auto running = m_transfers.find(runtimeIdKey(invokeId));
        running != m_transfers.end()) {
        return stateOf(*running->second);
    }
    if (const auto ended = m_endedTransfers.find(runtimeIdKey(invokeId));
        ended != m_endedTransfers.end()) {
        return ended->second;
    }
    return std::nullopt;
}

RuntimeOnlineParameterHandler::RuntimeOnlineParameterHandler(
    DTMContext& context, RuntimeCommunicationManager& communication)
    : m_context(context), m_communication(communication) {}

RuntimeOnlineParameterHandler::~RuntimeOnlineParameterHandler() = default;

// Refuses an empty id and an id whose transfer is still filed as running. The check uses
// runtimeIdKey, so spellings that differ only in case name the same transfer.
bool RuntimeOnlineParameterHandler::startTransfer(const std::string& invokeId, bool upload) {
    if (invokeId.empty()) {
        return false;
    }
    std::string key = runtimeIdKey(invokeId);
    if (m_transfers.contains(key)) {
        return false;
    }
    m_endedTransfers.erase(key);
    auto job = std::make_shared<CommunicationJob>();
    job->id = invokeId;
    job->ownHold = true;
    job->overwriteEdits = upload;
    job->shareReadAnswers = upload;
    // Asking an element whether it is transferred changes no membership, so the walk needs no
    // snapshot of the elements.
    const DataSet& dataSet = m_context.get_DataSet();
    // Count is signed, and a negative value would turn into a huge size in the cast, hence the
    // floor of 0. The space is for the whole data set, an upper limit, as the walk may pick fewer
    // elements.
    job->requests.reserve(static_cast<std::size_t>(std::max(dataSet.Count(), 0)));
    if (const auto* filed = dynamic_cast<const RuntimeDataSet*>(&dataSet)) {
        // Each element is asked where it is filed, and its key taken as the data set files it:
        // a view of the data set's lasting text where it keeps one (the job keeps that text
        // alive), else a copy.
        job->keptKeys = filed->lastingKeys();
        const bool lasting = job->keptKeys != nullptr;
        std::vector<DataExchangeItem>& requests = job->requests;
        // An upload reads from the device and a download writes to it, so bWrite is the opposite
        // of upload.
        const auto take = [&requests, lasting, write = !upload](std::string_view filedKey) {
            DataExchangeItem& request = requests.emplace_back();
            if (lasting) {
                request.keptKey = filedKey;
            } else {
                request.key = filedKey;
            }
            request.bWrite = write;
        };
        DTMContext& context = m_context;
        // The direction is decided once, outside the walk, so that each element is asked only the
        // one question that applies.
        if (upload) {
            filed->pickKeys(
                [&context](IPrivateDataElement& element) { return element.IsUploadParam(context); },
                take);
        } else {
            filed->pickKeys(
                [&context](IPrivateDataElement& element) {
                    return element.IsDownloadParam(context);
                },
                take);
        }
    } else {
        // Another kind of data set has no filed keys to offer, so addRequest copies the name of
        // each chosen element into its request.
        std::vector<DataExchangeItem>& requests = job->requests;
        DTMContext& context = m_context;
        if (upload) {
            dataSet.ForEachElement([&](IPrivateDataElement& element) {
                if (element.IsUploadParam(context)) {
                    addRequest(requests, element, false);
                }
            });
        } else {
            dataSet.ForEachElement([&](IPrivateDataElement& element) {
                if (element.IsDownloadParam(context)) {
                    addRequest(requests, element, true);
                }
            });
        }
    }
    // m_alive is destroyed with the handler. A callback that comes later fails to lock it and
    // returns before it uses this or the members behind it.
    std::weak_ptr<int> alive = m_alive;
    job->onFinished = [this, alive, invokeId, upload](const CommunicationJob& done) {
        if (!alive.lock()) {
            return;
        }
        // The final state is stored and the running entry removed before the event goes out, so a
        // listener that asks for the state gets the finished one, and the id is free for a new
        // transfer.
        m_endedTransfers[runtimeIdKey(invokeId)] = stateOf(done);
        forget(m_transfers, invokeId, done);
        if (m_dtmEvents == nullptr) {
            return;
        }
        // A job can run to its end and still have had errors on single elements; the frame is told
        // of success only when there were none.
        const bool success = done.result == jobSucceeded && !done.elementErrors;
        if (upload) {
            m_dtmEvents->OnUploadFinished(m_context.get_SystemTag(), invokeId, success);
        } else {
            m_dtmEvents->OnDownloadFinished(m_context.get_SystemTag(), invokeId, success);
        }
    };
    if (!m_communication.startJob(job)) {
        return false;
    }
    // Filed only after the manager accepted the job, so a refused start leaves no entry that would
    // block the id.
    m_transfers[std::move(key)] = std::move(job);
    return true;
}

bool RuntimeOnlineParameterHandler::UploadRequest(const std::string& invokeId, const std::string&) {
    return startTransfer(invokeId, true);
}

bool RuntimeOnlineParameterHandler::DownloadRequest(const std::string& invokeId,
                                                    const std::string&) {
    return startTransfer(invokeId, false);
}

bool RuntimeOnlineParameterHandler::CancelAction(const std::string& invokeId) {
    const auto found = m_transfers.find(runtimeIdKey(invokeId));
    if (invokeId.empty() || found == m_transfers.end()) {
        return false;
    }
    // The entry stays in m_transfers until onFinished removes it, so the id cannot be started
    // again before the stopped job has ended.
    m_communication.stopJob(found->second);
    return true;
}

bool RuntimeOnlineParameterHandler::ExecuteCommand(const std::string& processId,
                                                   const std::string& elementKey,
                                                   IPrivateProcess* callback) {
    // An id that is still in m_commands is refused, as is an element key that the data set does
    // not hold. Both are checked before a job is built.
    if (processId.empty() || m_commands.contains(runtimeIdKey(processId)) ||
        !m_context.get_DataSet().Contains(elementKey)) {
        return false;
    }
    auto job = std::make_shared<CommunicationJob>();
    job->id = processId;
    job->ownHold = true;
    job->requests.push_back({elementKey, true});
    std::weak_ptr<int> alive = m_alive;
    const auto completion = m_communication.processCompletion(callback, processId);
    job->onFinished = [this, alive, processId, completion](const CommunicationJob& done) {
        if (alive.lock()) {
            // Frees the id before the completion runs, so that the caller can start a new command
            // under it from there.
            forget(m_commands, processId, done);
        }
        // Stands outside the check of m_alive: the completion was captured by value, so the result
        // is passed on even when the handler is gone.
        completion(done.result);
    };
    if (!m_communication.startJob(job)) {
        return false;
    }
    m_commands[runtimeIdKey(processId)] = job;
    return true;
}

bool RuntimeOnlineParameterHandler::CancelCommand(const std::string& processId) {
    const auto found = m_commands.find(runtimeIdKey(processId));
    if (processId.empty() || found == m_commands.end()) {
        return false;
    }
    // A copy of the pointer, because erasing the entry destroys the one in the map and the job is
    // still needed for cancelJob. The id is free as soon as the entry is erased.
    const std::shared_ptr<CommunicationJob> job = found->second;
    m_commands.erase(found);
    m_communication.cancelJob(job);
    return true;
}

int32_t RuntimeOnlineParameterHandler::RequestMode() const {
    // The evaluation overrides the owner's mode without changing it: with 0 set, this gives 1
    // while an answer is evaluated and 0 again afterwards.
    return m_communication.evaluatingOverwrite() ? 1 : m_requestMode;
}

} // namespace kpm
