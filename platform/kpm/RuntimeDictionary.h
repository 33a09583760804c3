#pragma once

#include "interfaces/kpm/Dictionary.h"

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

namespace kpm {

// The language dictionary read from "<program folder>/XMLData/<name>.xml":
//   <DTMDictionary>
//     <language id="9"> <section name="..."> <entry key="..." text="..." label="..."/> ...
// Entries are indexed per language and section when the file loads, so that a lookup costs two
// hash look-ups and a walk over the entry's few attributes. Of languages, sections and entries
// of the same id, name or key, the first one in the file counts.
class RuntimeDictionary : public Dictionary {
public:
    RuntimeDictionary();
    ~RuntimeDictionary() override;
    RuntimeDictionary(const RuntimeDictionary&) = delete;
    RuntimeDictionary& operator=(const RuntimeDictionary&) = delete;

    const pugi::xml_document* Document() const override;
    // False, keeping the document and the selection as they were, when the file is missing,
    // not well formed or has no DTMDictionary root. After a successful load the selected
    // language stays selected when the new document holds it; otherwise none is selected.
    bool Load(DTMContext& context, const std::string& name) override;
    // False, keeping the selection, when the loaded document has no block of languageId.
    bool SelectLanguage(int32_t languageId, bool flag) override;
    int32_t CurrentLanguage() const override;
    // Empty also when section does not hold a text.
    vb::Variant Lookup(const vb::Variant& section, const std::string& key,
                       const std::string& attribute) const override;
    pugi::xml_node GetSection(const std::string& name) const override;
    pugi::xml_node FindEntry(pugi::xml_node section, const std::string& key) const override;

    // The flag given with the last successful SelectLanguage (recorded only).
    bool selectionFlag() const { return m_flag; }

private:
    struct SectionIndex {
        pugi::xml_node node;
        std::unordered_map<std::string, pugi::xml_node> entries;
    };
    struct LanguageIndex {
        std::unordered_map<std::string, SectionIndex> sections;
    };
    struct Index {
        std::unordered_map<int32_t, LanguageIndex> languages;
        // Every section node of every language, for FindEntry.
        std::unordered_map<const pugi::xml_node_struct*, const SectionIndex*> sectionsByNode;
    };

    bool loadFile(const std::filesystem::path& file);
    static std::unique_ptr<Index> buildIndex(const pugi::xml_document& document);
    const SectionIndex* selectedSection(const std::string& name) const;

    std::unique_ptr<pugi::xml_document> m_document;
    std::unique_ptr<Index> m_index;
    const LanguageIndex* m_selected = nullptr;
    int32_t m_currentLanguage = 0;
    bool m_flag = false;
};

} // namespace kpm
