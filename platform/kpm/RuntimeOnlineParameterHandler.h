#pragma once

#include "interfaces/kpm/OnlineParameterHandler.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fdt {
class IDtmEvents;
}

namespace kpm {

class RuntimeCommunicationManager;
struct CommunicationJob;

// The frame's online parameter access of one device instance: uploads and downloads of the
// whole data set for the frame, and device commands for the windows, each a job of the
// communication manager with a hold of its own on the connection.
class RuntimeOnlineParameterHandler final : public OnlineParameterHandler {
public:
    // context and communication belong to the same device instance and outlive the handler.
    RuntimeOnlineParameterHandler(DTMContext& context, RuntimeCommunicationManager& communication);
    ~RuntimeOnlineParameterHandler() override;
    RuntimeOnlineParameterHandler(const RuntimeOnlineParameterHandler&) = delete;
    RuntimeOnlineParameterHandler& operator=(const RuntimeOnlineParameterHandler&) = delete;

    // The parameter path is not used: a transfer takes the whole data set.
    bool UploadRequest(const std::string& invokeId, const std::string& parameterPath) override;
    bool DownloadRequest(const std::string& invokeId, const std::string& parameterPath) override;
    bool CancelAction(const std::string& invokeId) override;
    bool ExecuteCommand(const std::string& processId, const std::string& elementKey,
                        IPrivateProcess* callback) override;
    bool CancelCommand(const std::string& processId) override;
    // 1 while an upload's answer is evaluated, or when the owner set 1.
    int32_t RequestMode() const override;

    // How far an upload or download has come, while it runs and after it ended.
    struct TransferState {
        std::size_t requests = 0; // the requests (elements and command groups) of the transfer
        std::size_t done = 0;     // those sent and answered so far
        bool finished = false;
        // The requests that were never transferred: not sent, or without a readable answer.
        std::vector<std::string> untransferred;
        // The response code of every request that the device answered with an error, by key.
        std::map<std::string, uint8_t> refusals;
    };
    // The state of the transfer of the id; none for an id that started no transfer. The state
    // of an ended transfer stays until a transfer with the same id starts.
    std::optional<TransferState> transferState(const std::string& invokeId) const;

    // The owner's side.
    // The frame's events that hear the end of every upload and download (not owned; nullptr:
    // nobody hears them).
    void setDtmEvents(fdt::IDtmEvents* events) { m_dtmEvents = events; }
    // A request mode that holds outside uploads too (0 by default).
    void setRequestMode(int32_t mode) { m_requestMode = mode; }

private:
    bool startTransfer(const std::string& invokeId, bool upload);

    DTMContext& m_context;
    RuntimeCommunicationManager& m_communication;
    fdt::IDtmEvents* m_dtmEvents = nullptr;
    int32_t m_requestMode = 0;
    // Running transfers and commands by upper-case id.
    std::map<std::string, std::shared_ptr<CommunicationJob>> m_transfers;
    std::map<std::string, std::shared_ptr<CommunicationJob>> m_commands;
    // Ended transfers by upper-case id.
    std::map<std::string, TransferState> m_endedTransfers;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace kpm
