#pragma once

namespace ui {

class Control;

// A window's view: how a frame reaches the control tree of a window object that it created
// by ProgID, to show it and to act on it through the controls' user door. The frame asks the
// object for it as for any other interface of the object (a dynamic cast of the created
// os::Object), and it lives exactly as long as the window object.
class IWindowView {
public:
    virtual ~IWindowView() = default;

    // The root of the window's control tree: the window itself, its children in design order.
    // Code changes anywhere below it reach the root's change listeners.
    virtual Control& ViewRoot() = 0;
};

} // namespace ui
