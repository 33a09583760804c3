/*
 * Records a device's answer in the transaction or wipes it, replacing code, status and data
 * together so that nothing of an earlier answer remains.
 */
#include "kpm/RuntimeHARTTransaction.h"

namespace kpm {

void RuntimeHARTTransaction::setResponse(uint8_t responseCode, std::optional<uint8_t> deviceStatus,
                                         std::vector<uint8_t> data) {
    m_responseCode = vb::Variant(responseCode);
    m_deviceStatus = deviceStatus ? vb::Variant(*deviceStatus) : vb::Variant();
    m_response = std::move(data);
}

void RuntimeHARTTransaction::clearResponse() {
    m_responseCode = vb::Variant();
    m_deviceStatus = vb::Variant();
    m_response.clear();
}

} // namespace kpm
