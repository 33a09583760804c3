/*
 * Passes the DTM's requests on to the HART channel and keeps what connectionFailure() needs to
 * explain a failed connection. ConnectRequest resets that record, TransactionRequest marks the
 * connection as used, and a disconnect or abort before that marks it as ended unused.
 */
#include "CountingChannel.h"

#include "kpm/HartCommunicationDocuments.h"

namespace dtmframe {

bool CountingChannel::ConnectRequest(fdt::IFdtCommunicationEvents* callback,
                                     const std::string& invokeId, const std::string& request) {
    // A declined request leaves the record of the earlier connection untouched.
    if (m_connectsDeclined) {
        return false;
    }
    const auto parsed = kpm::parseConnectRequest(request);
    // An unreadable request clears the address, and connectionFailure() then returns an empty
    // text.
    m_address = parsed ? std::optional<uint8_t>(parsed.document->shortAddress) : std::nullopt;
    m_sentSinceConnect = false;
    m_endedUnused = false;
    return ForwardingChannel::ConnectRequest(callback, invokeId, request);
}

bool CountingChannel::DisconnectRequest(const std::string& reference, const std::string& invokeId) {
    if (!m_sentSinceConnect) {
        m_endedUnused = true;
    }
    return ForwardingChannel::DisconnectRequest(reference, invokeId);
}

bool CountingChannel::AbortRequest(const std::string& reference) {
    if (!m_sentSinceConnect) {
        m_endedUnused = true;
    }
    return ForwardingChannel::AbortRequest(reference);
}

bool CountingChannel::TransactionRequest(const std::string& reference, const std::string& invokeId,
                                         const std::string& request) {
    // m_closed is tested first because calling an empty std::function throws.
    if (m_closed && m_closed()) {
        return false;
    }
    const bool taken = ForwardingChannel::TransactionRequest(reference, invokeId, request);
    // Refused transactions are not counted. The count rises before the callback, which gets 1 for
    // the first.
    if (taken) {
        m_sentSinceConnect = true;
        ++m_transactions;
        if (m_onTransaction) {
            m_onTransaction(m_transactions);
        }
    }
    return taken;
}

std::string CountingChannel::connectionFailure() const {
    if (!m_address) {
        return "";
    }
    const std::string address = "polling address " + std::to_string(*m_address);
    if (m_endedUnused) {
        return "you refused the device type of the device at " + address +
               " (it is not the device type that this device instance serves)";
    }
    return "no answer at " + address;
}

} // namespace dtmframe
