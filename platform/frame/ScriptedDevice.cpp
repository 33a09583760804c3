/*
 * Answers each request from a queue kept for its command, or with the default answer when that
 * queue is missing or used up, and records what it was asked.
 */
#include "frame/ScriptedDevice.h"

namespace frame {

std::optional<DeviceIdentity> ScriptedDevice::connect(uint8_t shortAddress) {
    m_connects.push_back(shortAddress);
    return m_identity;
}

std::optional<HartAnswer> ScriptedDevice::transact(uint8_t command,
                                                   const std::vector<uint8_t>& request) {
    m_requests.push_back({command, recordedRequest(command, request)});
    const auto queued = m_queued.find(command);
    if (queued == m_queued.end() || queued->second.empty()) {
        return m_default;
    }
    // The entry itself may be nullopt, which goes out as a missing answer and does not fall back
    // to the default.
    std::optional<HartAnswer> answer = std::move(queued->second.front());
    queued->second.pop_front();
    return answer;
}

size_t ScriptedDevice::queuedAnswers(uint8_t command) const {
    const auto queued = m_queued.find(command);
    return queued == m_queued.end() ? 0 : queued->second.size();
}

} // namespace frame
