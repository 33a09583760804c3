#pragma once

#include "frame/ForwardingChannel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace dtmframe {

// The frame's channel to the device as the DTM sees it: the HART channel, counting the
// transactions for the progress line and watching how the last connection came out. Once
// closed it sends nothing more to the device.
class CountingChannel final : public frame::ForwardingChannel {
public:
    using ForwardingChannel::ForwardingChannel;

    bool ConnectRequest(fdt::IFdtCommunicationEvents* callback, const std::string& invokeId,
                        const std::string& request) override;
    bool DisconnectRequest(const std::string& reference, const std::string& invokeId) override;
    bool AbortRequest(const std::string& reference) override;
    bool TransactionRequest(const std::string& reference, const std::string& invokeId,
                            const std::string& request) override;

    // Counting starts again at 0; onTransaction hears every transaction sent from now on.
    void startCounting(std::function<void(int)> onTransaction) {
        m_transactions = 0;
        m_onTransaction = std::move(onTransaction);
    }
    void stopCounting() { m_onTransaction = {}; }
    int transactions() const { return m_transactions; }
    // While declined, every connect request is refused.
    void declineConnects(bool declined) { m_connectsDeclined = declined; }
    // While closed() answers true, every transaction is refused.
    void closeWhen(std::function<bool()> closed) { m_closed = std::move(closed); }

    // Why the last connection never stood, said once for the user, for a caller that saw it
    // end without going online: "no answer at polling address 5", or that the user
    // refused the device type (the device type manager ends a connection it asked about
    // before it sends anything). "" when no connection was asked for.
    std::string connectionFailure() const;

private:
    std::function<bool()> m_closed;
    bool m_connectsDeclined = false;
    int m_transactions = 0;
    std::function<void(int)> m_onTransaction;
    // The polling address of the last connect request, and whether the device type manager
    // ended that connection again before it sent its first transaction.
    std::optional<uint8_t> m_address;
    bool m_sentSinceConnect = false;
    bool m_endedUnused = false;
};

} // namespace dtmframe
