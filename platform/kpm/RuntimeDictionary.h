#pragma once

#include "interfaces/kpm/Dictionary.h"
#include "kpm/DictionaryCache.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kpm {

// The language dictionary of one device instance, read from
// "<program folder>/XMLData/<name>.xml" (see ParsedDictionary for the file and its index). The
// parsed file is immutable; what is the instance's own is the selected language.
class RuntimeDictionary : public Dictionary {
public:
    // With files, the parsed file is taken from the process's cache of parsed files and shared
    // with the other instances (files outlives the dictionary); without, it is parsed for this
    // dictionary alone.
    explicit RuntimeDictionary(DictionaryCache* files = nullptr);
    ~RuntimeDictionary() override;
    RuntimeDictionary(const RuntimeDictionary&) = delete;
    RuntimeDictionary& operator=(const RuntimeDictionary&) = delete;

    // Of a file parsed a block at a time, the whole document is parsed at the first call.
    const pugi::xml_document* Document() const override;
    bool HasDocument() const override { return m_file != nullptr; }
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
    // The parsed file in use.
    std::shared_ptr<const void> DocumentOwner() const override { return m_file; }
    // The section's index in the parsed file.
    const void* SectionPlace(const std::string& name) const override;
    // Of a section parsed a section at a time, read from the file's bytes without its nodes.
    bool VisitEntries(const std::string& name, const EntryVisitor& visit) const override;

    // The flag given with the last successful SelectLanguage (recorded only).
    bool selectionFlag() const { return m_flag; }

    // The parsed file in use (shared with other instances); nullptr before the first load.
    const ParsedDictionary* parsedFile() const { return m_file.get(); }

private:
    using SectionIndex = ParsedDictionary::SectionIndex;
    using LanguageIndex = ParsedDictionary::LanguageIndex;

    bool loadFile(const std::filesystem::path& file);
    const SectionIndex* selectedSection(const std::string& name) const;

    DictionaryCache* m_files;
    std::shared_ptr<const ParsedDictionary> m_file;
    const LanguageIndex* m_selected = nullptr;
    int32_t m_currentLanguage = 0;
    bool m_flag = false;
};

} // namespace kpm
