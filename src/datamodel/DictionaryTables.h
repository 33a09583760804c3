#pragma once

#include "interfaces/kpm/Dictionary.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace dtm {

// Where the process keeps tables derived from the section of the dictionary's selected language
// and file: the file's owner and the section node; none for a dictionary that does not tell its
// file, or without that section.
struct DictionaryPlace {
    std::shared_ptr<const void> owner;
    pugi::xml_node section;
};

inline std::optional<DictionaryPlace> dictionaryPlace(const kpm::Dictionary& dictionary,
                                                      const std::string& sectionName) {
    std::shared_ptr<const void> owner = dictionary.DocumentOwner();
    if (!owner) {
        return std::nullopt;
    }
    const pugi::xml_node section = dictionary.GetSection(sectionName);
    if (!section) {
        return std::nullopt;
    }
    return DictionaryPlace{std::move(owner), section};
}

// Tables derived from one section of a parsed dictionary file, kept for the process so that
// each instance that shows the same language of the same file takes them from there instead of
// looking every entry up again. A table is keyed by the file's owner (a reloaded or changed file
// is another owner) and the section node (one per language), or the place the dictionary tells
// for the section (Dictionary::SectionPlace); a table whose file is gone is dropped. A table is
// never changed once published: a grown one replaces it. Safe to use from several threads.
template <class Table> class DictionaryTables {
public:
    // The process's tables of this kind.
    static DictionaryTables& process() {
        static DictionaryTables tables;
        return tables;
    }

    std::shared_ptr<const Table> find(const std::shared_ptr<const void>& owner,
                                      pugi::xml_node section) {
        return find(owner, static_cast<const void*>(section.internal_object()));
    }
    std::shared_ptr<const Table> find(const std::shared_ptr<const void>& owner,
                                      const void* section) {
        std::lock_guard lock(m_mutex);
        const Slot* slot = slotOf(owner, section);
        return slot != nullptr ? slot->table : nullptr;
    }

    void publish(const std::shared_ptr<const void>& owner, pugi::xml_node section,
                 std::shared_ptr<const Table> table) {
        publish(owner, static_cast<const void*>(section.internal_object()), std::move(table));
    }
    void publish(const std::shared_ptr<const void>& owner, const void* section,
                 std::shared_ptr<const Table> table) {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_slots, [](const Slot& slot) { return slot.owner.expired(); });
        if (Slot* slot = slotOf(owner, section)) {
            slot->table = std::move(table);
            return;
        }
        m_slots.push_back(Slot{owner, section, std::move(table)});
    }

private:
    struct Slot {
        std::weak_ptr<const void> owner;
        const void* section;
        std::shared_ptr<const Table> table;
    };

    Slot* slotOf(const std::shared_ptr<const void>& owner, const void* section) {
        for (Slot& slot : m_slots) {
            if (slot.section == section && !slot.owner.expired() &&
                !slot.owner.owner_before(owner) && !owner.owner_before(slot.owner)) {
                return &slot;
            }
        }
        return nullptr;
    }

    std::mutex m_mutex;
    std::vector<Slot> m_slots;
};

} // namespace dtm
