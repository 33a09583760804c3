#pragma once

#include <string>

namespace fdt {

// The frame's container of the device instances of its project. The container that the frame
// hands a DTM also offers IDtmEvents, through which the DTM reports back.
class IFdtContainer {
public:
    virtual ~IFdtContainer() = default;

    // The DTM of the device instance systemTag asks the frame to store its data set now; True
    // when the frame stored it (it stores through the DTM's persistence hooks).
    virtual bool SaveRequest(const std::string& systemTag) = 0;
};

} // namespace fdt
