#pragma once

#include "base/Variant.h"

#include <string>
#include <string_view>

namespace kpm {

// The frame's persistence object for one device instance: typed values by name. Every value
// keeps its kind (an Integer stays an Integer) through a write and a read.
class PropertyBag {
public:
    virtual ~PropertyBag() = default;

    // The value stored under name, or defaultValue when there is none. Raises a vb::Error when
    // the stored entry cannot be read back.
    virtual vb::Variant ReadProperty(const std::string& name, const vb::Variant& defaultValue) = 0;
    // For a reader that only looks at a value before it asks the bag anything else: true with
    // value set to the entry stored under name in the bag itself (nullptr when there is none),
    // the value ReadProperty would give; false when the bag hands out copies only (the reader
    // then asks ReadProperty).
    virtual bool PeekProperty(std::string_view name, const vb::Variant*& value) {
        static_cast<void>(name);
        value = nullptr;
        return false;
    }
    // Stores value under name. An entry equal to defaultValue may be omitted (a default of Empty
    // stores every value).
    virtual void WriteProperty(const std::string& name, const vb::Variant& value,
                               const vb::Variant& defaultValue) = 0;
};

} // namespace kpm
