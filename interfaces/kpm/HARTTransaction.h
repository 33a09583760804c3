#pragma once

#include "base/Variant.h"

#include <cstdint>
#include <vector>

namespace kpm {

// One HART transaction of the runtime: the command and request data that the data model builds,
// and the response the device gave. A value not yet set is Empty.
class HARTTransaction {
public:
    virtual ~HARTTransaction() = default;

    // The command number being built or sent (Empty until set).
    virtual void put_CommandNumber(const vb::Variant& command) = 0;
    virtual vb::Variant get_CommandNumber() const = 0;
    // The request data field (what follows command and byte count on the wire).
    virtual void put_RequestData(const std::vector<uint8_t>& data) = 0;
    virtual std::vector<uint8_t> get_RequestData() const = 0;
    // The response code of the device's answer (Empty while there is no answer).
    virtual vb::Variant get_ResponseCode() const = 0;
    // The second status byte of the answer (the field device status).
    virtual vb::Variant get_DeviceStatus() const = 0;
    // The response data field, after the two status bytes.
    virtual std::vector<uint8_t> get_ResponseData() const = 0;
};

} // namespace kpm
