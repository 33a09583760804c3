/*
 * Stores a new connection's identity before raising the check, so that the listener can already
 * read it.
 */
#include "kpm/CommObject.h"

namespace kpm {

bool CommObject::validateConnection(uint8_t manufacturerId, uint8_t deviceTypeId) {
    m_manufacturerId = manufacturerId;
    m_deviceTypeId = deviceTypeId;
    bool bCancel = false;
    if (m_active && m_events != nullptr) {
        m_events->ConnectionIsValidated(bCancel);
    }
    return bCancel;
}

} // namespace kpm
