#pragma once

namespace kpm {
class PropertyBag;
}

namespace fdt {

// How the frame stores a device instance in its project: a new instance is started with
// InitProperties, a stored one restored with ReadProperties, and the instance stored with
// WriteProperties, each through the instance's property bag.
class IPersistPropertyBag {
public:
    virtual ~IPersistPropertyBag() = default;

    // A new, empty instance (before IDtm's InitNew).
    virtual void InitProperties() = 0;
    // Restores the instance from the frame's property bag (not kept after the call).
    virtual void ReadProperties(kpm::PropertyBag& propBag) = 0;
    // Stores the instance into the frame's property bag (not kept after the call).
    virtual void WriteProperties(kpm::PropertyBag& propBag) = 0;
};

} // namespace fdt
