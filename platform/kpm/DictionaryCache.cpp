#include "kpm/DictionaryCache.h"

#include <charconv>
#include <cstring>
#include <system_error>

#include <sys/stat.h>

namespace kpm {

namespace {

constexpr const char* rootName = "DTMDictionary";

// The language block's id: a whole decimal number and nothing else.
bool parseLanguageId(const char* text, int32_t& id) {
    const char* end = text + std::strlen(text);
    auto [rest, error] = std::from_chars(text, end, id);
    return error == std::errc() && rest == end && rest != text;
}

} // namespace

std::shared_ptr<const ParsedDictionary> ParsedDictionary::parse(const std::filesystem::path& file) {
    std::shared_ptr<ParsedDictionary> parsed(new ParsedDictionary());
    if (!parsed->m_document.load_file(file.c_str())) {
        return nullptr;
    }
    if (std::strcmp(parsed->m_document.document_element().name(), rootName) != 0) {
        return nullptr;
    }
    parsed->findLanguages();
    return parsed;
}

void ParsedDictionary::findLanguages() {
    for (pugi::xml_node language : m_document.document_element().children("language")) {
        int32_t id = 0;
        if (!parseLanguageId(language.attribute("id").value(), id)) {
            continue;
        }
        // emplace keeps the first block of an id.
        auto [slot, fresh] = m_languages.emplace(id, nullptr);
        if (fresh) {
            slot->second = std::make_unique<Language>();
            slot->second->node = language;
        }
    }
}

const ParsedDictionary::Language& ParsedDictionary::indexed(Language& language) {
    // Once indexed, a block is only read: later calls cost one load.
    if (language.indexed.load(std::memory_order_acquire)) {
        return language;
    }
    const std::lock_guard lock(language.mutex);
    if (!language.indexed.load(std::memory_order_relaxed)) {
        for (pugi::xml_node section : language.node.children("section")) {
            auto [entry, added] =
                language.index.sections.try_emplace(section.attribute("name").value(), section);
            if (added) {
                language.sectionsByNode.emplace(section.internal_object(), &entry->second);
            }
        }
        language.indexed.store(true, std::memory_order_release);
    }
    return language;
}

const ParsedDictionary::EntryIndex& ParsedDictionary::SectionIndex::entries() const {
    if (!m_indexed.load(std::memory_order_acquire)) {
        const std::lock_guard lock(m_mutex);
        if (!m_indexed.load(std::memory_order_relaxed)) {
            m_entries.build(node);
            m_indexed.store(true, std::memory_order_release);
        }
    }
    return m_entries;
}

void ParsedDictionary::EntryIndex::build(pugi::xml_node section) {
    std::size_t count = 0;
    for (pugi::xml_node item = section.first_child(); item; item = item.next_sibling()) {
        ++count;
    }
    m_entries.reserve(count);
    for (pugi::xml_node item : section.children("entry")) {
        const std::string_view key = item.attribute("key").value();
        m_entries.push_back({std::hash<std::string_view>()(key), key, item.internal_object()});
    }
    if (m_entries.empty()) {
        return;
    }
    std::size_t size = 8;
    while (size * 3 < m_entries.size() * 4) {
        size *= 2;
    }
    m_slots.assign(size, 0);
    const std::size_t mask = size - 1;
    std::size_t kept = 0;
    for (const Entry& entry : m_entries) {
        for (std::size_t at = entry.hash & mask;; at = (at + 1) & mask) {
            if (m_slots[at] == 0) {
                m_entries[kept] = entry;
                m_slots[at] = static_cast<std::uint32_t>(++kept);
                break;
            }
            const Entry& other = m_entries[m_slots[at] - 1];
            if (other.hash == entry.hash && other.key == entry.key) {
                break; // the first entry of a key counts
            }
        }
    }
    m_entries.resize(kept);
}

pugi::xml_node ParsedDictionary::EntryIndex::find(std::string_view key) const {
    if (m_slots.empty()) {
        return {};
    }
    const std::size_t mask = m_slots.size() - 1;
    const std::size_t hash = std::hash<std::string_view>()(key);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = m_slots[at];
        if (slot == 0) {
            return {};
        }
        const Entry& entry = m_entries[slot - 1];
        if (entry.hash == hash && entry.key == key) {
            return pugi::xml_node(entry.node);
        }
    }
}

const ParsedDictionary::LanguageIndex* ParsedDictionary::language(int32_t languageId) const {
    const auto found = m_languages.find(languageId);
    return found == m_languages.end() ? nullptr : &indexed(*found->second).index;
}

const ParsedDictionary::SectionIndex* ParsedDictionary::section(pugi::xml_node node) const {
    // A section node's parent is its language block; only the first block of an id is indexed.
    const pugi::xml_node block = node.parent();
    if (!block) {
        return nullptr;
    }
    for (const auto& language : m_languages) {
        if (language.second->node == block) {
            const auto& byNode = indexed(*language.second).sectionsByNode;
            const auto found = byNode.find(node.internal_object());
            return found == byNode.end() ? nullptr : found->second;
        }
    }
    return nullptr;
}

bool DictionaryCache::stampOf(const std::filesystem::path& file, Stamp& stamp) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return false;
    }
    stamp.size = static_cast<std::uintmax_t>(status.st_size);
    stamp.seconds = status.st_mtim.tv_sec;
    stamp.nanoseconds = status.st_mtim.tv_nsec;
    return true;
}

std::shared_ptr<const ParsedDictionary> DictionaryCache::load(const std::filesystem::path& file) {
    Stamp stamp;
    const bool stamped = stampOf(file, stamp);
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_files, [](const auto& entry) { return entry.second.parsed.expired(); });
    std::shared_ptr<const ParsedDictionary> parsed;
    if (stamped) {
        if (const auto found = m_files.find(file);
            found != m_files.end() && found->second.stamp == stamp) {
            parsed = found->second.parsed.lock();
        }
        if (!parsed) {
            parsed = ParsedDictionary::parse(file);
        }
    }
    if (!parsed) {
        m_files.erase(file);
        return nullptr;
    }
    m_files[file] = {stamp, parsed};
    m_last = parsed;
    return parsed;
}

} // namespace kpm
