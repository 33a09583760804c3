#pragma once

#include <cstdint>

namespace kpm {

// Uploads, downloads and device commands of the frame's online parameter access. (The
// operations that start them are added with the communication runtime.)
class OnlineParameterHandler {
public:
    virtual ~OnlineParameterHandler() = default;

    // 1 while a read must overwrite values edited online, else 0.
    virtual int32_t RequestMode() const = 0;
};

} // namespace kpm
