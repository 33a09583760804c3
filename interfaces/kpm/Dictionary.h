#pragma once

#include "base/Variant.h"
#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kpm {

// An attribute of a dictionary entry: its name and its text, as the entry's node gives them.
struct EntryAttribute {
    std::string_view name;
    std::string_view value;
};
// Called with the attributes of one entry, in the order the entry has them.
using EntryVisitor = std::function<void(std::span<const EntryAttribute>)>;

// The language dictionary: texts by section, key and attribute, one block per language.
class Dictionary {
public:
    virtual ~Dictionary() = default;

    // The loaded dictionary document; nullptr while none is loaded.
    virtual const pugi::xml_document* Document() const = 0;
    // Whether a document is loaded; unlike Document(), never has the whole document built.
    virtual bool HasDocument() const { return Document() != nullptr; }
    // Loads the dictionary named name ("DTMDictionary") from the program folder's "XMLData";
    // True on success. A failed load keeps the document loaded before.
    virtual bool Load(DTMContext& context, const std::string& name) = 0;
    // Selects the block of languageId; True when the dictionary holds it and it is now selected.
    // The flag is accepted and recorded; nothing depends on it.
    virtual bool SelectLanguage(int32_t languageId, bool flag) = 0;
    // The selected language id; 0 while none is selected.
    virtual int32_t CurrentLanguage() const = 0;
    // The attribute's text of the entry key in section (section given as a value holding text)
    // of the selected language; Empty when any of them is missing.
    virtual vb::Variant Lookup(const vb::Variant& section, const std::string& key,
                               const std::string& attribute) const = 0;
    // The section node of the selected language; a null node when missing.
    virtual pugi::xml_node GetSection(const std::string& name) const = 0;
    // The entry node of key in the section node; a null node when missing.
    virtual pugi::xml_node FindEntry(pugi::xml_node section, const std::string& key) const = 0;
    // What keeps the loaded document alive: the same object for every dictionary that loaded
    // the same parsed file, a new one after a load that parsed it anew. Whatever is derived from
    // the document's nodes stays true while the owner lives. nullptr when the document cannot be
    // told apart that way (or none is loaded).
    virtual std::shared_ptr<const void> DocumentOwner() const { return nullptr; }
    // What tells the section of the selected language apart from every other section of the
    // document, to key what is derived from it together with DocumentOwner(); it stays the same
    // while the owner lives and is had without reading the section. nullptr when the section is
    // missing or the dictionary does not tell it.
    virtual const void* SectionPlace(const std::string& /*name*/) const { return nullptr; }
    // Calls visit for each "entry" child of the section of the selected language, in the order of
    // the document, with its attributes as its node gives them (where the dictionary can, without
    // building the section's nodes); the texts stay valid while DocumentOwner() lives. False,
    // calling nothing, when the section is missing or the dictionary cannot tell the entries
    // that way.
    virtual bool VisitEntries(const std::string& /*name*/, const EntryVisitor& /*visit*/) const {
        return false;
    }
    // What tells the loaded document apart from the one of another load, to check that what
    // was derived from it still is of the same document: the owner where the dictionary tells
    // it, else the document; nullptr while none is loaded.
    const void* DocumentIdentity() const {
        const std::shared_ptr<const void> owner = DocumentOwner();
        return owner ? owner.get() : Document();
    }
};

} // namespace kpm
