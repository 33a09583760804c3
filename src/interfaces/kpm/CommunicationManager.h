#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

namespace kpm {

// The device communication of one device instance. (The connection and job operations are
// added with the communication runtime.)
class CommunicationManager {
public:
    virtual ~CommunicationManager() = default;

    // Asks for the current request to be sent again before the next one (a busy answer).
    virtual void RepeatTransaction() = 0;
    // Settings of the communication manager; their meaning is the runtime's.
    virtual void put_CommSettingA(int32_t value) = 0;
    virtual void put_CommSettingB(int32_t value) = 0;
    virtual void put_CommSettingC(int32_t value) = 0;
};

} // namespace kpm
