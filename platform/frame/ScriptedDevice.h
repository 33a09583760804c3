#pragma once

#include "frame/DeviceBackEnd.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace frame {

// A device back end for tests: the test queues the answers (or missing answers) per command and
// sets the identity the device reports; every connect, request and disconnect is recorded.
// A command without a queued answer gets the default answer (response code 0, device status 0,
// no data, no delay, unless the test set another).
class ScriptedDevice final : public DeviceBackEnd {
public:
    struct Request {
        uint8_t command = 0;
        std::vector<uint8_t> data;

        friend bool operator==(const Request&, const Request&) = default;
    };

    // The identity answered to connect; nullopt: no device answers.
    void setIdentity(std::optional<DeviceIdentity> identity) { m_identity = std::move(identity); }
    // Queues the next answer to command; answers to one command are taken in queue order.
    void queueAnswer(uint8_t command, HartAnswer answer) { m_queued[command].push_back(answer); }
    // Queues a missing answer to command.
    void queueNoAnswer(uint8_t command) { m_queued[command].push_back(std::nullopt); }
    // The answer to a command with nothing queued; nullopt: the device stays silent.
    void setDefaultAnswer(std::optional<HartAnswer> answer) { m_default = std::move(answer); }

    std::optional<DeviceIdentity> connect(uint8_t shortAddress) override;
    std::optional<HartAnswer> transact(uint8_t command,
                                       const std::vector<uint8_t>& request) override;
    void disconnect() override { ++m_disconnects; }

    // Every request, in the order received; the password bytes of command 150 masked
    // (recordedRequest).
    const std::vector<Request>& requests() const { return m_requests; }
    // The addresses of every connect, in order.
    const std::vector<uint8_t>& connects() const { return m_connects; }
    int disconnects() const { return m_disconnects; }
    // Answers still queued for command.
    size_t queuedAnswers(uint8_t command) const;

private:
    std::optional<DeviceIdentity> m_identity = DeviceIdentity{};
    std::map<uint8_t, std::deque<std::optional<HartAnswer>>> m_queued;
    std::optional<HartAnswer> m_default = HartAnswer{};
    std::vector<Request> m_requests;
    std::vector<uint8_t> m_connects;
    int m_disconnects = 0;
};

} // namespace frame
