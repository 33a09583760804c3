/*
 * Answers text lookups against one parsed XML dictionary file, narrowed to a selected language. A
 * successful load swaps in the parsed file and resolves the language pointer again from the
 * remembered id. Reads by section name go through that pointer, so they find nothing until a file
 * is loaded and a language is selected. The pointer leads into the parsed file, so the two have to
 * change together.
 */
#include "kpm/RuntimeDictionary.h"

#include "os/Process.h"

namespace kpm {

RuntimeDictionary::RuntimeDictionary(DictionaryCache* files) : m_files(files) {}
RuntimeDictionary::~RuntimeDictionary() = default;

const pugi::xml_document* RuntimeDictionary::Document() const {
    return m_file ? &m_file->document() : nullptr;
}

bool RuntimeDictionary::Load(DTMContext& /*context*/, const std::string& name) {
    return loadFile(os::Process::instance().programFolder().get() / "XMLData" / (name + ".xml"));
}

bool RuntimeDictionary::loadFile(const std::filesystem::path& file) {
    // Held in a local until it is known to be good; m_file and the pointer into it are untouched
    // if this gives null.
    std::shared_ptr<const ParsedDictionary> parsed =
        m_files != nullptr ? m_files->load(file) : ParsedDictionary::parse(file);
    if (!parsed) {
        return false;
    }
    m_file = std::move(parsed);
    // The old m_selected belongs to the file just replaced, so it must be resolved anew before any
    // read. Id 0 counts as no selection and is not looked up.
    m_selected = m_currentLanguage != 0 ? m_file->language(m_currentLanguage) : nullptr;
    if (m_selected == nullptr) {
        m_currentLanguage = 0;
    }
    return true;
}

bool RuntimeDictionary::SelectLanguage(int32_t languageId, bool flag) {
    if (!m_file) {
        return false;
    }
    const LanguageIndex* found = m_file->language(languageId);
    if (found == nullptr) {
        return false;
    }
    m_selected = found;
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
    const pugi::xml_node entry = sectionIndex->entries().find(key);
    if (!entry) {
        return {};
    }
    // A present but blank attribute gives an empty string, while a missing one gives an Empty
    // variant.
    pugi::xml_attribute value = entry.attribute(attribute.c_str());
    if (!value) {
        return {};
    }
    return vb::Variant(std::string(value.value()));
}

pugi::xml_node RuntimeDictionary::GetSection(const std::string& name) const {
    const SectionIndex* sectionIndex = selectedSection(name);
    return sectionIndex == nullptr ? pugi::xml_node() : sectionIndex->node();
}

const void* RuntimeDictionary::SectionPlace(const std::string& name) const {
    // The address lies inside the parsed file, so it is good only while that file is held, for
    // instance through DocumentOwner.
    return selectedSection(name);
}

bool RuntimeDictionary::VisitEntries(const std::string& name, const EntryVisitor& visit) const {
    const SectionIndex* sectionIndex = selectedSection(name);
    if (sectionIndex == nullptr) {
        return false;
    }
    sectionIndex->visitEntries(visit);
    return true;
}

pugi::xml_node RuntimeDictionary::FindEntry(pugi::xml_node section, const std::string& key) const {
    if (!m_file || !section) {
        return {};
    }
    // Goes by the node itself, not by m_selected, so no language has to be selected here.
    if (const SectionIndex* indexed = m_file->section(section)) {
        return indexed->entries().find(key);
    }
    // A section node of another document (or a duplicate section): search it directly.
    return section.find_child_by_attribute("entry", "key", key.c_str());
}

} // namespace kpm
