/*
 * Hands the window's class name, layout and container trait to WindowSkeleton, which supplies all
 * behaviour.
 */
#include "screens/ctlForce.h"

#include "screens/layouts/WindowLayouts.h"

namespace dtm {

namespace {

const WindowTraits ctlForceTraits{
    .className = "ctlForce",
    .layout = &ctlForceLayout,
    .container = true,
};

} // namespace

ctlForce::ctlForce() : WindowSkeleton(ctlForceTraits) {}

} // namespace dtm
