#pragma once

#include "interfaces/fdt/IFdtCommunication.h"

#include <string>

namespace frame {

// A channel that hands every request on to another channel: the base of a channel that stands
// between the device type manager and the frame's channel and changes only some of its calls.
class ForwardingChannel : public fdt::IFdtCommunication {
public:
    // channel is not owned; it outlives this one.
    explicit ForwardingChannel(fdt::IFdtCommunication& channel) : m_channel(channel) {}

    bool AbortRequest(const std::string& reference) override {
        return m_channel.AbortRequest(reference);
    }
    bool ConnectRequest(fdt::IFdtCommunicationEvents* callback, const std::string& invokeId,
                        const std::string& request) override {
        return m_channel.ConnectRequest(callback, invokeId, request);
    }
    bool DisconnectRequest(const std::string& reference, const std::string& invokeId) override {
        return m_channel.DisconnectRequest(reference, invokeId);
    }
    std::string GetSupportedProtocols() override { return m_channel.GetSupportedProtocols(); }
    bool TransactionRequest(const std::string& reference, const std::string& invokeId,
                            const std::string& request) override {
        return m_channel.TransactionRequest(reference, invokeId, request);
    }

private:
    fdt::IFdtCommunication& m_channel;
};

} // namespace frame
