#pragma once

#include <string>

namespace kpm {

// A component that the device type manager registers with its context (the device instance's
// archive object); the context keeps it under its type name for the runtime and the windows.
class Extension {
public:
    virtual ~Extension() = default;

    // The component's class name, the name it is registered under.
    virtual std::string TypeName() const = 0;
};

// The device type manager's own state object that the context holds for it (its State). The
// runtime keeps it alive and hands it out; what it holds is the system's.
class StateObject {
public:
    virtual ~StateObject() = default;
};

} // namespace kpm
