#pragma once

#include "screens/WindowSkeleton.h"

namespace dtm {

// The force window (function id 13): a container of the common frame with the headline and the
// help button that holds the loop test (ctlMethodTestRange1, created by its ProgID), which does
// all the work of forcing the current output. The window passes Init and PrepareToRelease on to
// it: while the loop test runs the window refuses to close, and both stay open and registered.
class ctlForce final : public WindowSkeleton {
public:
    ctlForce();
};

} // namespace dtm
