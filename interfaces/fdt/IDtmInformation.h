#pragma once

#include <string>

namespace fdt {

// What the device type manager tells about itself.
class IDtmInformation {
public:
    virtual ~IDtmInformation() = default;

    // The information document: the DTM's identity and the device types it serves.
    virtual std::string GetInformation() = 0;
};

} // namespace fdt
