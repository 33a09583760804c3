#pragma once

#include <memory>
#include <string>

namespace fdt {

class IDtm;

// A window of the device type manager as the frame drives it: created by the ProgID that
// IDtmActiveXInformation names for a function, initialised once it is placed and released
// before the frame lets it go.
class IDtmActiveXControl {
public:
    virtual ~IDtmActiveXControl() = default;

    // Binds the window to the device instance dtm under the frame's invoke id (an id that ends
    // in "$" marks a window embedded in another one); functionCall is the call of the function
    // the window was opened for. False, changing nothing, for an empty id, without a DTM, or
    // when the window is bound already.
    virtual bool Init(const std::string& invokeId, const std::string& functionCall,
                      const std::shared_ptr<IDtm>& dtm) = 0;
    // Releases the window from its device instance; False when it refuses (a running device
    // method), the window then stays bound and working. True for a window that is not bound.
    virtual bool PrepareToRelease() = 0;
};

} // namespace fdt
