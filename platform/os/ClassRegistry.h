#pragma once

#include "os/Guid.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// The root of every class created through the registry: the creator receives an Object and
// asks it for the interface it wants with std::dynamic_pointer_cast.
class Object {
public:
    virtual ~Object();
};

// The classes that can be created by ProgID or class id, like COM's class registry. ProgIDs
// compare ignoring letter case. Safe to use from several threads.
class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<Object>()>;

    // Registers a class; false (and nothing changes) when the ProgID is empty or already
    // registered, or the factory is empty. Several ProgIDs may share one class id.
    bool registerClass(std::string progId, Guid clsid, Factory factory);
    // Removes the ProgID; false when it was not registered.
    bool unregisterClass(std::string_view progId);
    // The class id of the ProgID, when registered.
    std::optional<Guid> clsidOf(std::string_view progId) const;
    // A new object of the class named by a ProgID or by a class id in registry form
    // ("{...}"); null when no such class is registered or its factory gave none. Exceptions of
    // the factory reach the caller.
    std::shared_ptr<Object> create(std::string_view progIdOrClsidText) const;
    // The registered ProgIDs as registered, in registration order.
    std::vector<std::string> progIds() const;

private:
    struct Entry {
        std::string progId;
        Guid clsid;
        Factory factory;
    };
    // The entry of the ProgID, or end(); the caller holds the lock.
    std::vector<Entry>::const_iterator find(std::string_view progId) const;

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace os
