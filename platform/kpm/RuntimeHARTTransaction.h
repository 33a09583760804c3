#pragma once

#include "interfaces/kpm/HARTTransaction.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kpm {

// One HART transaction: the command and request data that the data model builds, and the
// device's answer, which the channel (or a test) sets. Until an answer is set the response
// code and the device status are Empty and the response data is empty.
class RuntimeHARTTransaction final : public HARTTransaction {
public:
    void put_CommandNumber(const vb::Variant& command) override { m_command = command; }
    vb::Variant get_CommandNumber() const override { return m_command; }
    void put_RequestData(const std::vector<uint8_t>& data) override { m_request = data; }
    std::vector<uint8_t> get_RequestData() const override { return m_request; }
    // The request data where it is held, for a caller that only reads it.
    const std::vector<uint8_t>& requestData() const { return m_request; }
    vb::Variant get_ResponseCode() const override { return m_responseCode; }
    vb::Variant get_DeviceStatus() const override { return m_deviceStatus; }
    std::vector<uint8_t> get_ResponseData() const override { return m_response; }

    // The device's answer: its response code (first status byte), its field device status
    // (second status byte; none: Empty) and its data bytes. Both codes are held as Bytes.
    void setResponse(uint8_t responseCode, std::optional<uint8_t> deviceStatus,
                     std::vector<uint8_t> data);
    // Back to "no answer yet", as before the transaction is sent again.
    void clearResponse();

private:
    vb::Variant m_command;
    std::vector<uint8_t> m_request;
    vb::Variant m_responseCode;
    vb::Variant m_deviceStatus;
    std::vector<uint8_t> m_response;
};

} // namespace kpm
