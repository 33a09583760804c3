/*
 * Turns requests into calls on the device back end, made at once, and answers into callbacks, made
 * later from the message loop. An answer on a connection becomes a Delivery in that connection's
 * queue: enqueue starts an idle queue, later puts its head on the loop, and deliverNext hands the
 * head to the callback and schedules the one behind it. Answers without a connection to queue on
 * go straight through later. m_connections holds the open connection and those still closing, and
 * m_alive keeps tasks left on the loop from touching a destroyed channel.
 */
#include "frame/HartChannel.h"

#include "kpm/HartCommunicationDocuments.h"
#include "os/Guid.h"

#include <utility>

namespace frame {

namespace {

// The text is the key in m_connections, so it must differ from that of a connection that is still
// closing when the next one opens.
std::string newReference() {
    os::Guid guid;
    os::coCreateGuid(guid);
    std::string text;
    os::stringFromClsid(guid, text);
    return text;
}

std::string errorDocument(const std::string& reference, kpm::CommunicationErrorCode code,
                          std::string description) {
    return kpm::buildCommunicationError({reference, code, std::move(description)});
}

} // namespace

HartChannel::HartChannel(DeviceBackEnd& device, os::MessageLoop& loop)
    : m_device(device), m_loop(loop) {}

// Tasks waiting on the loop see the flag through a weak pointer; a deliverNext whose callback
// destroys the channel holds a shared one and reads false afterwards.
HartChannel::~HartChannel() {
    *m_alive = false;
}

void HartChannel::later(std::chrono::milliseconds delay, std::function<void()> task) {
    // Weak, so that waiting tasks do not keep the flag alive: lock gives nothing once the channel
    // and any running deliverNext have let go of it.
    std::weak_ptr<bool> alive = m_alive;
    auto guarded = [alive, task = std::move(task)] {
        const std::shared_ptr<bool> flag = alive.lock();
        if (flag && *flag) {
            task();
        }
    };
    if (delay <= std::chrono::milliseconds(0)) {
        m_loop.post(std::move(guarded));
        return;
    }
    // Loop timers repeat; this one kills itself when it fires first.
    auto id = std::make_shared<os::TimerId>(0);
    // The timer may fire after the channel is gone, so it reaches the loop directly and not
    // through this.
    os::MessageLoop& loop = m_loop;
    *id = m_loop.setTimer(delay, [id, &loop, guarded = std::move(guarded)] {
        // Killed before the task runs: a callback that runs the loop itself could otherwise see
        // the same timer fire again. The id is shared because it is known only once setTimer has
        // returned.
        loop.killTimer(*id);
        guarded();
    });
}

// The reference must be in m_connections, since at throws for an unknown one.
void HartChannel::enqueue(const std::string& reference, Delivery delivery) {
    Connection& connection = m_connections.at(reference);
    connection.pending.push_back(std::move(delivery));
    // If the head is already on the loop, deliverNext reaches the new entry in its turn;
    // scheduling here as well would deliver twice.
    if (!connection.scheduled) {
        scheduleNext(reference);
    }
}

void HartChannel::scheduleNext(const std::string& reference) {
    Connection& connection = m_connections.at(reference);
    if (connection.pending.empty()) {
        return;
    }
    connection.scheduled = true;
    // The delay counts from the moment the entry becomes the head, not from its request: two
    // answers of 100 ms queued together arrive after 100 ms and 200 ms.
    later(connection.pending.front().delay, [this, reference] { deliverNext(reference); });
}

void HartChannel::deliverNext(const std::string& reference) {
    const auto found = m_connections.find(reference);
    if (found == m_connections.end() || !found->second.scheduled) {
        return; // aborted meanwhile
    }
    Connection& connection = found->second;
    // Cleared before the callback, so that a request made inside it can schedule its own answer
    // through enqueue; the check below then finds the flag set and leaves it alone.
    connection.scheduled = false;
    // Moved out first, because the callback may abort the connection and destroy the queue along
    // with the running function.
    Delivery delivery = std::move(connection.pending.front());
    connection.pending.pop_front();
    fdt::IFdtCommunicationEvents* callback = connection.callback;
    if (delivery.last) {
        // From here on connection and found are dangling, which is why the callback pointer was
        // copied before.
        m_connections.erase(found);
    }
    // This share outlives the channel, so the flag can be read after the callback, before any
    // member is touched.
    const std::shared_ptr<bool> alive = m_alive;
    delivery.deliver(*callback);
    // The user may have aborted, disconnected or even destroyed the channel meanwhile.
    if (*alive && !delivery.last && m_connections.contains(reference) &&
        !m_connections.at(reference).scheduled) {
        scheduleNext(reference);
    }
}

void HartChannel::drop(const std::string& reference) {
    const auto found = m_connections.find(reference);
    if (found == m_connections.end()) {
        return;
    }
    // A closing connection has already released the back end, and a new connection may have opened
    // since; a second disconnect would cut that one off.
    const bool backEndOpen = !found->second.closing;
    m_connections.erase(found);
    if (backEndOpen) {
        m_device.disconnect();
    }
}

bool HartChannel::AbortRequest(const std::string& communicationReference) {
    if (!m_connections.contains(communicationReference)) {
        return false;
    }
    drop(communicationReference);
    return true;
}

bool HartChannel::ConnectRequest(fdt::IFdtCommunicationEvents* callback,
                                 const std::string& invokeId, const std::string& request) {
    // openReference passes over closing connections, so a new one may open while the old one's
    // last answers are still waiting.
    if (callback == nullptr || !openReference().empty()) {
        return false;
    }
    const auto parsed = kpm::parseConnectRequest(request);
    if (!parsed) {
        return false;
    }
    const std::optional<DeviceIdentity> identity = m_device.connect(parsed.document->shortAddress);
    if (!identity) {
        const std::string answer = errorDocument(
            "", kpm::CommunicationErrorCode::noDevice,
            "No device answers at address " + std::to_string(parsed.document->shortAddress) + ".");
        // There is no connection to queue on and no reference to abort, so the callback must stay
        // valid until the loop has run this.
        later(std::chrono::milliseconds(0),
              [callback, invokeId, answer] { callback->OnConnectResponse(invokeId, answer); });
        return true;
    }
    const std::string reference = newReference();
    Connection& connection = m_connections[reference];
    connection.callback = callback;
    connection.connectInvokeId = invokeId;
    const std::string answer = kpm::buildConnectResponse(
        {reference, identity->tag, parsed.document->shortAddress, identity->manufacturerId,
         identity->deviceTypeId, identity->deviceId});
    enqueue(reference, {std::chrono::milliseconds(0), false,
                        [this, reference, invokeId, answer](fdt::IFdtCommunicationEvents& events) {
                            // Cleared before the callback, so that a breakConnection from inside
                            // it reports OnAbort and not a second connect answer.
                            m_connections.at(reference).connectInvokeId.clear();
                            events.OnConnectResponse(invokeId, answer);
                        }});
    return true;
}

bool HartChannel::DisconnectRequest(const std::string& communicationReference,
                                    const std::string& invokeId) {
    const auto found = m_connections.find(communicationReference);
    if (found == m_connections.end() || found->second.closing) {
        return false;
    }
    // Refuses further transactions and a second disconnect, and lets a new connection open, while
    // the entry stays in the map to deliver what is pending.
    found->second.closing = true;
    m_device.disconnect();
    const std::string answer = kpm::buildDisconnectResponse({communicationReference});
    enqueue(communicationReference, {std::chrono::milliseconds(0), true,
                                     [invokeId, answer](fdt::IFdtCommunicationEvents& events) {
                                         events.OnDisconnectResponse(invokeId, answer);
                                     }});
    return true;
}

std::string HartChannel::GetSupportedProtocols() {
    return kpm::buildSupportedProtocols();
}

bool HartChannel::TransactionRequest(const std::string& communicationReference,
                                     const std::string& invokeId, const std::string& request) {
    const auto found = m_connections.find(communicationReference);
    if (found == m_connections.end() || found->second.closing) {
        return false;
    }
    const auto parsed = kpm::parseDataExchangeRequest(request);
    // The reference stands both in the call and in the document, and the two must agree.
    if (!parsed || parsed.document->communicationReference != communicationReference) {
        return false;
    }
    const uint8_t command = parsed.document->commandNumber;
    // The device is asked now; only the delivery waits, so the back end sees commands in request
    // order.
    const std::optional<HartAnswer> answer =
        m_device.transact(command, parsed.document->requestData);
    std::string response;
    std::chrono::milliseconds delay = m_noAnswerTimeout;
    // Only a longer delay times out: with a timeout of 500 ms, an answer after 500 ms is
    // delivered, while one after 800 ms becomes noResponse at 500 ms.
    if (answer && m_answerTimeout && answer->delay > *m_answerTimeout) {
        response =
            errorDocument(communicationReference, kpm::CommunicationErrorCode::noResponse,
                          "The device did not answer command " + std::to_string(command) +
                              " within " + std::to_string(m_answerTimeout->count()) + " ms.");
        delay = *m_answerTimeout;
    } else if (answer) {
        response =
            kpm::buildDataExchangeResponse({communicationReference, command, answer->responseCode,
                                            answer->deviceStatus, answer->data});
        delay = answer->delay;
    } else {
        response =
            errorDocument(communicationReference, kpm::CommunicationErrorCode::noResponse,
                          "The device did not answer command " + std::to_string(command) + ".");
    }
    enqueue(communicationReference,
            {delay, false, [invokeId, response](fdt::IFdtCommunicationEvents& events) {
                 events.OnTransactionResponse(invokeId, response);
             }});
    return true;
}

bool HartChannel::breakConnection() {
    const std::string reference = openReference();
    if (reference.empty()) {
        return false;
    }
    fdt::IFdtCommunicationEvents* callback = m_connections.at(reference).callback;
    // Both values are copied because drop erases the entry that holds them.
    const std::string connectInvokeId = m_connections.at(reference).connectInvokeId;
    drop(reference);
    if (connectInvokeId.empty()) {
        later(std::chrono::milliseconds(0),
              [callback, reference] { callback->OnAbort(reference); });
        return true;
    }
    const std::string answer = errorDocument("", kpm::CommunicationErrorCode::aborted,
                                             "The link broke before the device answered.");
    later(std::chrono::milliseconds(0), [callback, connectInvokeId, answer] {
        callback->OnConnectResponse(connectInvokeId, answer);
    });
    return true;
}

// ConnectRequest lets in one connection at a time, so at most one entry is not closing and the
// map's order does not matter.
std::string HartChannel::openReference() const {
    for (const auto& [reference, connection] : m_connections) {
        if (!connection.closing) {
            return reference;
        }
    }
    return {};
}

} // namespace frame
