#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "interfaces/kpm/Dictionary.h"

#include <pugixml.hpp>

namespace kpm {

// A language dictionary file, parsed once and never changed afterwards, so that every device
// instance of a process can read the same copy:
//   <DTMDictionary>
//     <language id="9"> <section name="..."> <entry key="..." text="..." label="..."/> ...
// Entries are indexed per language and section, so that a lookup costs two hash look-ups and a
// walk over the entry's few attributes; a section's entries are one table built in one go. A
// language's block is indexed when it is first asked for (a process mostly shows one language),
// the entries of one of its sections at the first look-up in that section (an instance's load
// reads only some of them); the index's keys are the document's own strings. Of languages, sections
// and entries of the same id, name or key, the first one in the file counts. Safe to read from
// several threads.
//
// A file of the plain form the shipped one has (UTF-8, elements, attributes, text and comments
// only) is checked to be well formed as a whole when it is loaded, but parsed into nodes only a
// section at a time, when the section is first asked for (an instance's load reads only some
// of its language's sections); a block whose section names the parser would change (a
// reference or a white space other than a space in one) is parsed whole when it is first asked
// for. The whole document is parsed from the file's bytes as read at the load when it is first
// asked for. Any other file is parsed whole at the load, as the check could not tell that a
// parse would give the same.
class ParsedDictionary {
public:
    // The entry nodes of one section by key (the first of equal keys): an open-addressing
    // table, filled once and only read afterwards.
    class EntryIndex {
    public:
        void build(pugi::xml_node section);
        // The entry of key; an empty node when the section has none.
        pugi::xml_node find(std::string_view key) const;

    private:
        struct Entry {
            std::size_t hash;
            std::string_view key;
            pugi::xml_node_struct* node;
        };
        std::vector<Entry> m_entries; // in the order of the file
        // Open addressing over m_entries: a slot holds an entry's position plus one, 0 when
        // free; a power of two of them, at most three quarters in use.
        std::vector<std::uint32_t> m_slots;
    };

private:
    struct Language;
    // Where a section of a block parsed a section at a time stands in the file's bytes.
    struct SectionBytes {
        std::string_view name; // as the parser reads it
        std::size_t begin = 0;
        std::size_t end = 0;
    };

public:
    class SectionIndex {
    public:
        explicit SectionIndex(pugi::xml_node section) : m_node(section) {}
        // A section of a block parsed a section at a time: parsed at the first call of node().
        SectionIndex(const ParsedDictionary& file, const Language& language,
                     const SectionBytes& bytes)
            : m_file(&file), m_language(&language), m_bytes(bytes) {}
        SectionIndex(const SectionIndex&) = delete;
        SectionIndex& operator=(const SectionIndex&) = delete;

        // The section's node, parsed at the first call when its block is parsed a section at a
        // time.
        pugi::xml_node node() const;
        // The entries, indexed at the first call.
        const EntryIndex& entries() const;
        // Calls visit for each "entry" child in the order of the file with its attributes as
        // its node gives them. Of a section parsed on its own, they are read from the file's
        // bytes without parsing it where none of their texts is one the parser would change
        // (a reference, a white space other than a space, a control character or a "<" in
        // any of the section's attribute values); otherwise from its node.
        void visitEntries(const EntryVisitor& visit) const;

    private:
        friend class ParsedDictionary;

        // Of a section parsed on its own: the file, its block and its bytes; nullptr for a
        // node known at once.
        const ParsedDictionary* m_file = nullptr;
        const Language* m_language = nullptr;
        SectionBytes m_bytes;
        // Set once m_node is final (it is parsed into m_document under m_nodeMutex).
        mutable std::atomic<bool> m_parsed{false};
        mutable std::mutex m_nodeMutex;
        mutable pugi::xml_document m_document;
        mutable pugi::xml_node m_node;
        // Set once m_entries is complete (it is built under m_mutex).
        mutable std::atomic<bool> m_indexed{false};
        mutable std::mutex m_mutex;
        mutable EntryIndex m_entries;
    };
    struct LanguageIndex {
        std::unordered_map<std::string_view, SectionIndex> sections;
    };

    // A file's bytes as read, in pages of their own.
    struct Unmap {
        std::size_t size;
        void operator()(char* bytes) const;
    };
    using Bytes = std::unique_ptr<char, Unmap>;

    // nullptr when the file is missing, not well formed or has no DTMDictionary root.
    static std::shared_ptr<const ParsedDictionary> parse(const std::filesystem::path& file);

    // The whole document (parsed at the first call for a file of the plain form).
    const pugi::xml_document& document() const;
    // Whether the file was parsed whole at the load (it is not of the plain form).
    bool parsedWholeAtLoad() const { return m_size == 0; }
    // The block of languageId; nullptr when the file has none.
    const LanguageIndex* language(int32_t languageId) const;
    // The index of a section node of this document; nullptr for any other node.
    const SectionIndex* section(pugi::xml_node node) const;

private:
    // The first language block of an id, indexed at its first use.
    struct Language {
        // Of a file parsed a block at a time: the block's bytes in m_bytes, and its own
        // document, parsed with the index.
        std::size_t begin = 0;
        std::size_t end = 0;
        // Of a block parsed a section at a time, its sections in the order of the file (else
        // empty, and the block is parsed whole at its first use).
        bool sectionWise = false;
        std::vector<SectionBytes> sections;
        pugi::xml_document block;
        // The block's node; of a file parsed a block at a time set with the index.
        pugi::xml_node node;
        // Set once index and sectionsByNode are complete (they are built under mutex).
        std::atomic<bool> indexed{false};
        std::mutex mutex;
        LanguageIndex index;
        // Its indexed section nodes, for the look-up of an entry in a given section (of a block
        // parsed a section at a time, by the node of the section's own document, the section
        // node's parent).
        std::unordered_map<const pugi::xml_node_struct*, const SectionIndex*> sectionsByNode;
    };

    ParsedDictionary() = default;
    void findLanguages();
    // Of a file of the plain form, what findLanguages finds without parsing it; false for any
    // other file.
    bool findBlocks();
    // The block's index, built at the first call.
    const Language& indexed(Language& language) const;
    // The block's node in the whole document (the first block of its id).
    pugi::xml_node wholeDocumentNode(const Language& language) const;
    // The node of a section parsed on its own, parsed into its document.
    pugi::xml_node parsedSection(const SectionIndex& section) const;

    // The file's bytes as read at the load, of a file parsed a block at a time (none, and a
    // size of 0, for a file parsed whole at the load).
    Bytes m_bytes;
    std::size_t m_size = 0;
    mutable std::once_flag m_parsedWhole;
    mutable pugi::xml_document m_document;
    // Built by parse and not changed afterwards; each block's index is built once, under its
    // mutex.
    std::unordered_map<int32_t, std::unique_ptr<Language>> m_languages;
};

// The dictionary files parsed in one process, by path: a file is parsed again only when its
// size or modification time has changed since it was parsed, and instances that loaded it
// before keep the copy they have. A parsed file is kept while an instance uses it, and the one
// loaded last also without, so that instances opened one after the other parse it once.
// Safe to use from several threads.
class DictionaryCache {
public:
    // The parsed file; nullptr when it cannot be read as a dictionary (nothing is kept then).
    std::shared_ptr<const ParsedDictionary> load(const std::filesystem::path& file);

private:
    // What tells a file's versions apart: its size and modification time.
    struct Stamp {
        std::uintmax_t size = 0;
        std::int64_t seconds = 0;
        std::int64_t nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Stamp stamp;
        std::weak_ptr<const ParsedDictionary> parsed;
    };

    // False when the file's stamp cannot be read (one look-up of the file).
    static bool stampOf(const std::filesystem::path& file, Stamp& stamp);

    std::mutex m_mutex;
    std::map<std::filesystem::path, Entry> m_files;
    std::shared_ptr<const ParsedDictionary> m_last;
};

} // namespace kpm
