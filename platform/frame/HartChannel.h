#pragma once

#include "frame/DeviceBackEnd.h"
#include "interfaces/fdt/IFdtCommunication.h"
#include "os/MessageLoop.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace frame {

// The frame's HART channel to one device back end. It takes connect, data exchange and
// disconnect requests as HART communication documents, hands the command and request data to
// the back end, and delivers every answer later on the message loop: a device's answer after
// the delay the back end gave it, a missing answer as an error document after the no-answer
// timeout. Answers of one connection arrive in request order. A connection that is aborted,
// or a channel that is destroyed, delivers nothing more.
//
// One connection at a time: a connect request while a connection is open (not being
// disconnected) is refused.
class HartChannel final : public fdt::IFdtCommunication {
public:
    // device and loop outlive the channel.
    explicit HartChannel(DeviceBackEnd& device, os::MessageLoop& loop = os::MessageLoop::current());
    ~HartChannel() override;
    HartChannel(const HartChannel&) = delete;
    HartChannel& operator=(const HartChannel&) = delete;

    // False for an unknown reference; otherwise the connection ends and nothing more is
    // delivered for it.
    bool AbortRequest(const std::string& communicationReference) override;
    // False without a callback, for a document that is no connect request, or while a
    // connection is open. Else the back end is asked at once and the answer (a connect response
    // with a new GUID text as reference, or an error document "noDevice") follows on the loop.
    bool ConnectRequest(fdt::IFdtCommunicationEvents* callback, const std::string& invokeId,
                        const std::string& request) override;
    // False for an unknown or already closing reference. The response follows the answers still
    // pending on the connection.
    bool DisconnectRequest(const std::string& communicationReference,
                           const std::string& invokeId) override;
    std::string GetSupportedProtocols() override;
    // False for an unknown or closing reference, or a document that is no data exchange request
    // for that reference.
    bool TransactionRequest(const std::string& communicationReference, const std::string& invokeId,
                            const std::string& request) override;

    // The test's and the frame's side.
    // How long the channel waits for a device that does not answer (0 by default).
    void setNoAnswerTimeout(std::chrono::milliseconds timeout) { m_noAnswerTimeout = timeout; }
    // The longest the channel waits for an answer: one that takes longer is dropped, and the
    // transaction is answered as one without an answer ("noResponse") once the timeout has
    // passed. None (the default): every answer is waited for.
    void setAnswerTimeout(std::optional<std::chrono::milliseconds> timeout) {
        m_answerTimeout = timeout;
    }
    // Ends the open connection as a broken link would: pending answers are dropped, the back
    // end is disconnected and the connection's user hears OnAbort on the loop; a user that has
    // not had the connect answer yet (and so does not know the reference) gets that answer as
    // an error document "aborted" instead. False when no connection is open.
    bool breakConnection();
    // The reference of the open connection ("" when none).
    std::string openReference() const;

private:
    struct Delivery {
        std::chrono::milliseconds delay;
        bool last; // the disconnect response: the connection ends with it
        std::function<void(fdt::IFdtCommunicationEvents&)> deliver;
    };
    struct Connection {
        fdt::IFdtCommunicationEvents* callback = nullptr;
        std::string connectInvokeId; // "" once the connect answer was delivered
        bool closing = false;
        bool scheduled = false; // the head of pending is scheduled on the loop
        std::deque<Delivery> pending;
    };

    // Queues an answer on the connection, behind those still pending.
    void enqueue(const std::string& reference, Delivery delivery);
    // Schedules the connection's first pending answer on the loop.
    void scheduleNext(const std::string& reference);
    void deliverNext(const std::string& reference);
    // Runs task after delay on the loop (posted when the delay is 0); never once the channel is
    // gone.
    void later(std::chrono::milliseconds delay, std::function<void()> task);
    // Ends the connection: forgets it and disconnects the back end unless a disconnect request
    // did so already.
    void drop(const std::string& reference);

    DeviceBackEnd& m_device;
    os::MessageLoop& m_loop;
    std::chrono::milliseconds m_noAnswerTimeout{0};
    std::optional<std::chrono::milliseconds> m_answerTimeout;
    std::map<std::string, Connection> m_connections;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace frame
