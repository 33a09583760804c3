/*
 * Keeps two maps under the same names, the stored values and the error numbers of entries marked
 * unreadable; a read consults the marks first, and a write clears the mark.
 */
#include "kpm/MemoryPropertyBag.h"

#include "base/Error.h"

namespace kpm {

vb::Variant MemoryPropertyBag::ReadProperty(const std::string& name,
                                            const vb::Variant& defaultValue) {
    if (auto damaged = m_unreadable.find(name); damaged != m_unreadable.end()) {
        vb::raise(damaged->second, "The property \"" + name + "\" cannot be read.");
    }
    auto it = m_values.find(name);
    return it != m_values.end() ? it->second : defaultValue;
}

void MemoryPropertyBag::WriteProperty(const std::string& name, const vb::Variant& value,
                                      const vb::Variant&) {
    m_values[name] = value;
    m_unreadable.erase(name);
}

std::vector<std::string> MemoryPropertyBag::names() const {
    std::vector<std::string> names;
    names.reserve(m_values.size());
    for (const auto& [name, value] : m_values) {
        names.push_back(name);
    }
    return names;
}

// The stored value stays, so contains and names still report the entry; a name never written can
// be marked too.
void MemoryPropertyBag::makeUnreadable(const std::string& name, int errorNumber) {
    m_unreadable[name] = errorNumber;
}

} // namespace kpm
