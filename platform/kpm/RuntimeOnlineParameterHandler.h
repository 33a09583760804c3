#pragma once

#include "interfaces/kpm/OnlineParameterHandler.h"

namespace kpm {

// The frame's online parameter access of one device instance. (Uploads, downloads and device
// commands come with the communication runtime.)
class RuntimeOnlineParameterHandler final : public OnlineParameterHandler {
public:
    int32_t RequestMode() const override { return m_requestMode; }
    // 1 while a read must overwrite values edited online, else 0.
    void setRequestMode(int32_t mode) { m_requestMode = mode; }

private:
    int32_t m_requestMode = 0;
};

} // namespace kpm
