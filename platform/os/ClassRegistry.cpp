/*
 * Keeps a list of named factories and creates objects from them. One mutex guards the list, and
 * lookups scan it in registration order, which also decides between entries that share a class id.
 */
#include "os/ClassRegistry.h"

#include "base/Ascii.h"

#include <algorithm>

namespace os {

Object::~Object() = default;

std::vector<ClassRegistry::Entry>::const_iterator
ClassRegistry::find(std::string_view progId) const {
    return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        // ProgIDs are ASCII names; letter case is ignored.
        return vb::detail::equalsIgnoringAsciiCase(e.progId, progId);
    });
}

bool ClassRegistry::registerClass(std::string progId, Guid clsid, Factory factory) {
    std::lock_guard lock(m_mutex);
    // The search and the insertion happen under one lock; otherwise two threads could both find
    // the name free and register it twice.
    if (progId.empty() || !factory || find(progId) != m_entries.end()) {
        return false;
    }
    m_entries.push_back({std::move(progId), clsid, std::move(factory)});
    return true;
}

bool ClassRegistry::unregisterClass(std::string_view progId) {
    std::lock_guard lock(m_mutex);
    auto it = find(progId);
    if (it == m_entries.end()) {
        return false;
    }
    // Erasing keeps the order of the remaining entries, on which progIds and lookups by class id
    // depend.
    m_entries.erase(it);
    return true;
}

std::optional<Guid> ClassRegistry::clsidOf(std::string_view progId) const {
    std::lock_guard lock(m_mutex);
    auto it = find(progId);
    if (it == m_entries.end()) {
        return std::nullopt;
    }
    return it->clsid;
}

std::shared_ptr<Object> ClassRegistry::create(std::string_view progIdOrClsidText) const {
    // A copy, since after unlocking another thread may remove the entry or make the vector move
    // its elements.
    Factory factory;
    {
        std::lock_guard lock(m_mutex);
        Guid clsid;
        // Text that parses as a class id is looked up by id alone, anything else as a ProgID.
        // Among entries with the same id the first registered wins.
        auto it = clsidFromString(progIdOrClsidText, clsid) == S_OK
                      ? std::find_if(m_entries.begin(), m_entries.end(),
                                     [&](const Entry& e) { return e.clsid == clsid; })
                      : find(progIdOrClsidText);
        if (it == m_entries.end()) {
            return nullptr;
        }
        factory = it->factory;
    }
    // Outside the lock: a factory may itself create classes through the registry.
    return factory();
}

std::vector<std::string> ClassRegistry::progIds() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const Entry& e : m_entries) {
        names.push_back(e.progId);
    }
    return names;
}

} // namespace os
