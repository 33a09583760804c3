#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

namespace fdt {
class IFdtCommunication;
}

namespace kpm {

// The device communication of one device instance: at most one connection over the frame's
// HART channel, held by Connect and by the transaction groups, and the one-off jobs started
// under a caller's process id. Everything that completes later is posted to the thread's
// message loop and reaches the caller's IPrivateProcess, never inside the call that started it.
class CommunicationManager {
public:
    virtual ~CommunicationManager() = default;

    // The frame's channel (not owned; nullptr: none). Setting it while a connection exists ends
    // that connection first.
    virtual void put_Communication(fdt::IFdtCommunication* communication) = 0;
    virtual fdt::IFdtCommunication* get_Communication() const = 0;
    // Takes a hold on the device connection and asks the frame for one when none exists; the
    // connect completes later. False when no channel is set or the request cannot be sent.
    virtual bool Connect() = 0;
    // Releases one hold taken by Connect; the connection closes when no hold is left.
    virtual void Disconnect() = 0;
    // A connection exists or is being opened or shut down.
    virtual bool CommunicationIsActive() const = 0;
    // A validated device connection exists.
    virtual bool IsOnline() const = 0;
    // Ends the connection whatever the holds, asynchronously: callback's OnProcessFinished
    // (processId, result) follows when it is closed. False when it cannot be started.
    virtual bool ShutDownCommunication(const std::string& processId, IPrivateProcess* callback) = 0;
    // Ends the connection at once whatever the holds; running jobs fail. False when the
    // channel refused to end it (the connection is forgotten all the same).
    virtual bool TerminateCommunication() = 0;
    // The frame's answers, as the channel delivers them (forwarded by the device type manager).
    virtual void OnConnectResponse(const std::string& invokeId, const std::string& response) = 0;
    virtual void OnDisconnectResponse(const std::string& invokeId, const std::string& response) = 0;
    virtual void OnTransactionResponse(const std::string& invokeId,
                                       const std::string& response) = 0;
    virtual void OnAbort(const std::string& communicationReference) = 0;
    // Called by the data model while it evaluates a response: the same request is sent again
    // before the next one (a busy answer).
    virtual void RepeatTransaction() = 0;
    // Settings of the communication manager; recorded, their meaning is the runtime's.
    virtual void put_CommSettingA(int32_t value) = 0;
    virtual void put_CommSettingB(int32_t value) = 0;
    virtual void put_CommSettingC(int32_t value) = 0;
    // Queues a read (bWrite False) or write of the element or command group under processId;
    // False for an empty process id.
    virtual bool AddDataExchangeRequest(IPrivateDataElement& element, bool bWrite,
                                        const std::string& processId) = 0;
    // Starts the requests queued under processId as one job (connecting if needed); callback's
    // OnProcessFinished(processId, result) follows, result 0 when every request got an answer.
    // False when nothing is queued under processId or no connection can be had.
    virtual bool ExecuteDataExchangeRequests(const std::string& processId,
                                             IPrivateProcess* callback) = 0;
};

} // namespace kpm
