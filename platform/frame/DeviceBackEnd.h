#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace frame {

// What a HART device answers to one command, below the framing: the two status bytes and the
// response data field.
struct HartAnswer {
    uint8_t responseCode = 0; // first status byte: the command response (0 = success)
    uint8_t deviceStatus = 0; // second status byte: the field device status
    std::vector<uint8_t> data;
    // Time the answer takes on the link; the channel delivers it that much later on the loop.
    std::chrono::milliseconds delay{0};
};

// The identity a device reports when the channel connects to it (from its command 0).
struct DeviceIdentity {
    uint8_t manufacturerId = 0;
    uint8_t deviceTypeId = 0;
    uint32_t deviceId = 0; // 24-bit device identification number
    std::string tag;
};

// The maker's command that switches the write protection; request bytes 1 to 4 carry the
// device password.
inline constexpr uint8_t protectionCommand = 150;
inline constexpr uint8_t maskedRequestByte = 0x2A; // '*'

// A request as a record of the HART traffic keeps it: the password bytes of the protection
// command masked, so that no record of the traffic shows the password.
inline std::vector<uint8_t> recordedRequest(uint8_t command, std::vector<uint8_t> request) {
    if (command == protectionCommand) {
        for (std::size_t i = 1; i < request.size() && i <= 4; ++i) {
            request[i] = maskedRequestByte;
        }
    }
    return request;
}

// The device behind the frame's HART channel. The channel frames nothing: it hands the back end
// the command number and request data field and takes its answer.
class DeviceBackEnd {
public:
    virtual ~DeviceBackEnd() = default;

    // Called when the channel connects to the device at the short address; no value when no
    // device answers there.
    virtual std::optional<DeviceIdentity> connect(uint8_t shortAddress) = 0;
    // One HART transaction; no value when the device does not answer.
    virtual std::optional<HartAnswer> transact(uint8_t command,
                                               const std::vector<uint8_t>& request) = 0;
    virtual void disconnect() = 0;
};

} // namespace frame
