#pragma once

#include "interfaces/kpm/PropertyBag.h"

#include <map>
#include <string>
#include <vector>

namespace kpm {

// A property bag in memory: each value is kept with its kind, under its name exactly as
// written. Every value written is stored, also one equal to the default.
class MemoryPropertyBag final : public PropertyBag {
public:
    vb::Variant ReadProperty(const std::string& name, const vb::Variant& defaultValue) override;
    void WriteProperty(const std::string& name, const vb::Variant& value,
                       const vb::Variant& defaultValue) override;

    bool contains(const std::string& name) const { return m_values.contains(name); }
    // The names stored, in alphabetical order.
    std::vector<std::string> names() const;
    // Makes the entry name one that cannot be read back: ReadProperty raises vb::Error
    // errorNumber for it until it is written again (a damaged project store).
    void makeUnreadable(const std::string& name, int errorNumber);

private:
    std::map<std::string, vb::Variant> m_values;
    std::map<std::string, int> m_unreadable;
};

} // namespace kpm
