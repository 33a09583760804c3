#include "kpm/RuntimeDictionary.h"

#include "os/Process.h"

#include <charconv>
#include <cstring>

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

RuntimeDictionary::RuntimeDictionary() = default;
RuntimeDictionary::~RuntimeDictionary() = default;

const pugi::xml_document* RuntimeDictionary::Document() const {
    return m_document.get();
}

bool RuntimeDictionary::Load(DTMContext& /*context*/, const std::string& name) {
    return loadFile(os::Process::instance().programFolder().get() / "XMLData" / (name + ".xml"));
}

bool RuntimeDictionary::loadFile(const std::filesystem::path& file) {
    auto document = std::make_unique<pugi::xml_document>();
    if (!document->load_file(file.c_str())) {
        return false;
    }
    if (std::strcmp(document->document_element().name(), rootName) != 0) {
        return false;
    }
    auto index = buildIndex(*document);
    m_document = std::move(document);
    m_index = std::move(index);
    auto kept = m_index->languages.find(m_currentLanguage);
    if (m_currentLanguage != 0 && kept != m_index->languages.end()) {
        m_selected = &kept->second;
    } else {
        m_selected = nullptr;
        m_currentLanguage = 0;
    }
    return true;
}

std::unique_ptr<RuntimeDictionary::Index>
RuntimeDictionary::buildIndex(const pugi::xml_document& document) {
    auto index = std::make_unique<Index>();
    for (pugi::xml_node language : document.document_element().children("language")) {
        int32_t id = 0;
        if (!parseLanguageId(language.attribute("id").value(), id)) {
            continue;
        }
        // emplace keeps the first block of an id.
        auto [slot, fresh] = index->languages.emplace(id, LanguageIndex{});
        if (!fresh) {
            continue;
        }
        for (pugi::xml_node section : language.children("section")) {
            auto [entry, added] =
                slot->second.sections.emplace(section.attribute("name").value(), SectionIndex{});
            if (!added) {
                continue;
            }
            SectionIndex& sectionIndex = entry->second;
            sectionIndex.node = section;
            for (pugi::xml_node item : section.children("entry")) {
                sectionIndex.entries.emplace(item.attribute("key").value(), item);
            }
            index->sectionsByNode.emplace(section.internal_object(), &sectionIndex);
        }
    }
    return index;
}

bool RuntimeDictionary::SelectLanguage(int32_t languageId, bool flag) {
    if (!m_index) {
        return false;
    }
    auto found = m_index->languages.find(languageId);
    if (found == m_index->languages.end()) {
        return false;
    }
    m_selected = &found->second;
    m_currentLanguage = languageId;
    m_flag = flag;
    return true;
}

int32_t RuntimeDictionary::CurrentLanguage() const {
    return m_currentLanguage;
}

const RuntimeDictionary::SectionIndex*
RuntimeDictionary::selectedSection(const std::string& name) const {
    if (m_selected == nullptr) {
        return nullptr;
    }
    auto found = m_selected->sections.find(name);
    return found == m_selected->sections.end() ? nullptr : &found->second;
}

vb::Variant RuntimeDictionary::Lookup(const vb::Variant& section, const std::string& key,
                                      const std::string& attribute) const {
    if (section.type() != vb::VarType::String) {
        return {};
    }
    const SectionIndex* sectionIndex = selectedSection(section.asString());
    if (sectionIndex == nullptr) {
        return {};
    }
    auto entry = sectionIndex->entries.find(key);
    if (entry == sectionIndex->entries.end()) {
        return {};
    }
    pugi::xml_attribute value = entry->second.attribute(attribute.c_str());
    if (!value) {
        return {};
    }
    return vb::Variant(std::string(value.value()));
}

pugi::xml_node RuntimeDictionary::GetSection(const std::string& name) const {
    const SectionIndex* sectionIndex = selectedSection(name);
    return sectionIndex == nullptr ? pugi::xml_node() : sectionIndex->node;
}

pugi::xml_node RuntimeDictionary::FindEntry(pugi::xml_node section, const std::string& key) const {
    if (!m_index || !section) {
        return {};
    }
    auto indexed = m_index->sectionsByNode.find(section.internal_object());
    if (indexed != m_index->sectionsByNode.end()) {
        auto entry = indexed->second->entries.find(key);
        return entry == indexed->second->entries.end() ? pugi::xml_node() : entry->second;
    }
    // A section node of another document (or a duplicate section): search it directly.
    return section.find_child_by_attribute("entry", "key", key.c_str());
}

} // namespace kpm
