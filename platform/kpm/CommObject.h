#pragma once

#include <cstdint>

namespace kpm {

// What the owner of a communication object hears.
class CommObjectEvents {
public:
    virtual ~CommObjectEvents() = default;

    // A device answered the connect; the owner checks its identity (DeviceManufacturerId,
    // DeviceDeviceTypeId) and sets bCancel True to refuse the connection.
    virtual void ConnectionIsValidated(bool& bCancel) = 0;
};

// The communication object of one device instance, created by the device type manager and
// handed to the context: it carries the identity of the connected device and raises the
// identity check when a connection is made. While it is not Active it raises nothing and every
// connection is taken as it comes.
class CommObject {
public:
    bool get_Active() const { return m_active; }
    void put_Active(bool active) { m_active = active; }
    // The identity the connected device reported (0 before the first connection).
    uint8_t get_DeviceManufacturerId() const { return m_manufacturerId; }
    uint8_t get_DeviceDeviceTypeId() const { return m_deviceTypeId; }

    // The owner's listener (not owned; nullptr: none).
    void setEvents(CommObjectEvents* events) { m_events = events; }

    // The runtime's side: takes the identity of a new connection and raises
    // ConnectionIsValidated; True when the owner refused it.
    bool validateConnection(uint8_t manufacturerId, uint8_t deviceTypeId);

private:
    bool m_active = false;
    uint8_t m_manufacturerId = 0;
    uint8_t m_deviceTypeId = 0;
    CommObjectEvents* m_events = nullptr;
};

} // namespace kpm
