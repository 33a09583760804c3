#pragma once

#include <string>

namespace fdt {

// The events a communication channel sends back to its user. Documents are XML text in the
// shape of FDT's HART communication documents.
class IFdtCommunicationEvents {
public:
    virtual ~IFdtCommunicationEvents() = default;

    // The connection communicationReference ended without being asked to.
    virtual void OnAbort(const std::string& communicationReference) = 0;
    // Answer to ConnectRequest invokeId: a connect response document, or an error document.
    virtual void OnConnectResponse(const std::string& invokeId, const std::string& response) = 0;
    // Answer to DisconnectRequest invokeId.
    virtual void OnDisconnectResponse(const std::string& invokeId, const std::string& response) = 0;
    // Answer to TransactionRequest invokeId: the command response, device status and data.
    virtual void OnTransactionResponse(const std::string& invokeId,
                                       const std::string& response) = 0;
};

// The frame's HART communication channel. Every request answers at once whether it was taken;
// its answer arrives later, through the events of the caller given at connection.
class IFdtCommunication {
public:
    virtual ~IFdtCommunication() = default;

    // Ends the connection communicationReference at once; no response follows.
    virtual bool AbortRequest(const std::string& communicationReference) = 0;
    // Asks for a connection described by the connect request document; callback receives the
    // answers of this connection (not owned; it must outlive the connection).
    virtual bool ConnectRequest(IFdtCommunicationEvents* callback, const std::string& invokeId,
                                const std::string& request) = 0;
    virtual bool DisconnectRequest(const std::string& communicationReference,
                                   const std::string& invokeId) = 0;
    // The protocols the channel carries, as a document.
    virtual std::string GetSupportedProtocols() = 0;
    // Sends one HART command described by the data exchange request document.
    virtual bool TransactionRequest(const std::string& communicationReference,
                                    const std::string& invokeId, const std::string& request) = 0;
};

} // namespace fdt
