#include "kpm/DictionaryCache.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kpm {

namespace {

constexpr const char* rootName = "DTMDictionary";

// The language block's id: a whole decimal number and nothing else.
bool parseLanguageId(const char* text, int32_t& id) {
    const char* end = text + std::strlen(text);
    auto [rest, error] = std::from_chars(text, end, id);
    return error == std::errc() && rest == end && rest != text;
}

// The whole file's bytes; false when it cannot be read that way.
// Pages of their own for size bytes, filled by the kernel in one go rather than a page at a
// time as the read first touches them; nullptr when there are none.
ParsedDictionary::Bytes newBytes(std::size_t size) {
    if (size == 0) {
        return {};
    }
    void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (pages == MAP_FAILED) {
        return {};
    }
    return ParsedDictionary::Bytes(static_cast<char*>(pages), ParsedDictionary::Unmap{size});
}

bool readFile(const std::filesystem::path& file, ParsedDictionary::Bytes& bytes,
              std::size_t& size) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat status {};
    bool read = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    if (read) {
        size = static_cast<std::size_t>(status.st_size);
        bytes = newBytes(size);
        std::size_t done = 0;
        while (bytes != nullptr && done < size) {
            const ssize_t got = ::read(descriptor, bytes.get() + done, size - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        // A file that changed its size meanwhile is read by the parser itself.
        char more = 0;
        read = done == size && ::read(descriptor, &more, 1) == 0;
    }
    ::close(descriptor);
    return read;
}

// The check of a file of the plain form: a strict, small part of XML that the parser reads
// the same way, whichever part of it it is given. Whatever lies outside it (a byte order mark,
// an encoding other than UTF-8, a document type, CDATA, processing instructions, names beyond
// ASCII, a NUL byte, text or a second element outside the root, a
// root other than DTMDictionary, any fault) ends the check, and the file is parsed whole.
namespace plain {

struct Section {
    bool named = false;
    std::string_view name; // the first name attribute's value as written
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct Block {
    bool hasId = false;
    int32_t id = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    // The section children in the order of the file; false when a name among them is one that
    // the parser would change (a reference, or white space it turns into spaces).
    bool sectionWise = true;
    std::vector<Section> sections;
};

constexpr unsigned char nameStart = 1;
constexpr unsigned char nameChar = 2;
constexpr unsigned char space = 4;
constexpr std::array<unsigned char, 256> classes = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool letter =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(
            (letter ? nameStart | nameChar : 0) | (other ? nameChar : 0) |
            (c == ' ' || c == '\t' || c == '\n' || c == '\r' ? space : 0));
    }
    return table;
}();

[[gnu::always_inline]] inline bool is(char c, unsigned char what) {
    return (classes[static_cast<unsigned char>(c)] & what) != 0;
}

[[gnu::always_inline]] inline bool skipSpace(const char*& at, const char* end) {
    const char* from = at;
    while (at != end && is(*at, space)) {
        ++at;
    }
    return at != from;
}

[[gnu::always_inline]] inline bool take(const char*& at, const char* end, char c) {
    if (at != end && *at == c) {
        ++at;
        return true;
    }
    return false;
}

template <std::size_t size>
[[gnu::always_inline]] inline bool take(const char*& at, const char* end,
                                        const char (&word)[size]) {
    constexpr std::size_t length = size - 1;
    if (static_cast<std::size_t>(end - at) < length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (at[i] != word[i]) {
            return false;
        }
    }
    at += length;
    return true;
}

// Whether the parser gives the byte of an attribute value as written: it changes references,
// white space other than a space and other control characters; a "<" is taken as it stands.
[[gnu::always_inline]] inline bool literalByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != '&' && u != '<';
}

#if defined(__SSE2__)
// The positions among the sixteen bytes of c.
[[gnu::always_inline]] inline unsigned positionsOf(__m128i bytes, char c) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}

// The positions among the sixteen bytes of those literalByte refuses.
[[gnu::always_inline]] inline unsigned unliteralPositions(__m128i bytes) {
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')),
                                           _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<'))))));
}
#endif

// The first c from at on before end; nullptr when there is none. Thirty-two or sixteen bytes at
// a time where that many lie before end: most searches end within a few of them, where a call of
// memchr would cost more than the search.
[[gnu::always_inline]] inline const char* find(const char* at, const char* end, char c) {
#if defined(__SSE2__)
    for (; end - at >= 32; at += 32) {
        const unsigned found =
            positionsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), c) |
            positionsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), c) << 16;
        if (found != 0) {
            return at + __builtin_ctz(found);
        }
    }
    for (; end - at >= 16; at += 16) {
        const unsigned found =
            positionsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), c);
        if (found != 0) {
            return at + __builtin_ctz(found);
        }
    }
#endif
    for (; at != end; ++at) {
        if (*at == c) {
            return at;
        }
    }
    return nullptr;
}

// The closing quote of an attribute value that starts at at; nullptr when there is none before
// end. With judge, literal is cleared when the value holds a byte that literalByte refuses.
template <bool judge>
[[gnu::always_inline]] inline const char* valueEnd(const char* at, const char* end, char quote,
                                                   bool& literal) {
#if defined(__SSE2__)
    if (!judge) {
        // Without judging, thirty-two at a time where that many lie before end.
        for (; end - at >= 32; at += 32) {
            const unsigned found =
                positionsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), quote) |
                positionsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), quote)
                    << 16;
            if (found != 0) {
                return at + __builtin_ctz(found);
            }
        }
    }
    unsigned refused = 0;
    for (; end - at >= 16; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const unsigned found = positionsOf(bytes, quote);
        const unsigned odd = judge ? unliteralPositions(bytes) : 0;
        if (found != 0) {
            const auto position = static_cast<unsigned>(__builtin_ctz(found));
            if (judge && (refused | (odd & ((1U << position) - 1))) != 0) {
                literal = false;
            }
            return at + position;
        }
        refused |= odd;
    }
    if (judge && refused != 0) {
        literal = false;
    }
#endif
    for (; at != end; ++at) {
        if (*at == quote) {
            return at;
        }
        if (judge && !literalByte(*at)) {
            literal = false;
        }
    }
    return nullptr;
}

// A name of ASCII letters, digits and "_:.-" followed by a space, "=", "/" or ">" (none of
// which the parser takes into a name); empty when there is none or it goes on otherwise.
[[gnu::always_inline]] inline std::string_view name(const char*& at, const char* end) {
    const char* from = at;
    if (at == end || !is(*at, nameStart)) {
        return {};
    }
    ++at;
    while (at != end && is(*at, nameChar)) {
        ++at;
    }
    if (at == end || (!is(*at, space) && *at != '=' && *at != '/' && *at != '>')) {
        return {};
    }
    return {from, static_cast<std::size_t>(at - from)};
}

// name = "value" (or 'value'); false when there is none. With judge, literal is cleared when
// the value holds a byte that literalByte refuses.
template <bool judge = false>
[[gnu::always_inline]] inline bool attribute(const char*& at, const char* end,
                                             std::string_view& attributeName,
                                             std::string_view& value, bool& literal) {
    attributeName = name(at, end);
    if (attributeName.empty()) {
        return false;
    }
    skipSpace(at, end);
    if (!take(at, end, '=')) {
        return false;
    }
    skipSpace(at, end);
    if (at == end || (*at != '"' && *at != '\'')) {
        return false;
    }
    const char quote = *at++;
    const char* const close = valueEnd<judge>(at, end, quote, literal);
    if (close == nullptr) {
        return false;
    }
    value = {at, static_cast<std::size_t>(close - at)};
    at = close + 1;
    return true;
}

[[gnu::always_inline]] inline bool attribute(const char*& at, const char* end,
                                             std::string_view& attributeName,
                                             std::string_view& value) {
    bool literal = true;
    return attribute<false>(at, end, attributeName, value, literal);
}

// The attributes and the end of a start tag; the first id of a language block read into
// block, the first name of a section into section.
[[gnu::always_inline]] inline bool attributes(const char*& at, const char* end, Block* block,
                                              Section* section, bool& empty) {
    while (true) {
        const bool spaced = skipSpace(at, end);
        if (take(at, end, '>')) {
            return true;
        }
        if (take(at, end, '/')) {
            empty = true;
            return take(at, end, '>');
        }
        std::string_view attributeName;
        std::string_view value;
        if (!spaced || !attribute(at, end, attributeName, value)) {
            return false;
        }
        if (block != nullptr && !block->hasId && attributeName == "id") {
            // The parser would replace references in it (white space, which it replaces too,
            // makes no id either way).
            if (std::memchr(value.data(), '&', value.size()) != nullptr) {
                return false;
            }
            const std::string id(value);
            block->hasId = parseLanguageId(id.c_str(), block->id);
        }
        if (section != nullptr && !section->named && attributeName == "name") {
            section->named = true;
            section->name = value;
        }
    }
}

// An XML declaration at the start (version, an encoding of "UTF-8", standalone) or none;
// false for any other start.
[[gnu::always_inline]] inline bool declaration(const char*& at, const char* end) {
    if (!take(at, end, "<?xml")) {
        return true;
    }
    std::string_view attributeName;
    std::string_view value;
    if (!skipSpace(at, end) || !attribute(at, end, attributeName, value) ||
        attributeName != "version" || value.empty() ||
        value.find_first_not_of("0123456789.") != std::string_view::npos) {
        return false;
    }
    bool spaced = skipSpace(at, end);
    for (const std::string_view optional : {"encoding", "standalone"}) {
        if (!spaced || static_cast<std::size_t>(end - at) < optional.size() ||
            std::string_view(at, optional.size()) != optional) {
            continue;
        }
        if (!attribute(at, end, attributeName, value) || attributeName != optional) {
            return false;
        }
        if (optional == "encoding") {
            if (value.size() != 5 || (value[0] | 0x20) != 'u' || (value[1] | 0x20) != 't' ||
                (value[2] | 0x20) != 'f' || value.substr(3) != "-8") {
                return false;
            }
        } else if (value != "yes" && value != "no") {
            return false;
        }
        spaced = skipSpace(at, end);
    }
    return take(at, end, "?>");
}

// Past a comment whose "<" is just before at; false when it is none.
[[gnu::always_inline]] inline bool comment(const char*& at, const char* end) {
    if (!take(at, end, "!--")) {
        return false;
    }
    const std::size_t close = std::string_view(at, static_cast<std::size_t>(end - at)).find("-->");
    if (close == std::string_view::npos) {
        return false;
    }
    at += close + 3;
    return true;
}

// The shape nearly every tag of a dictionary has, <entry key="..." text="..."/> with
// attributes of the usual names: true, past the tag, when the tag at at is of it, each called
// with the name and the value of each of its attributes in turn; otherwise false, and the tag
// is read as any other (each may have been called for some of its attributes). With judge,
// literal is cleared when a value holds a byte that literalByte refuses.
template <bool judge, typename Each>
[[gnu::always_inline]] inline bool entryTag(const char*& at, const char* end, bool& literal,
                                            const Each& each) {
    if (end - at < 16 || std::memcmp(at, "<entry", 6) != 0) {
        return false;
    }
    const char* next = at + 6;
    while (true) {
        if (end - next < 16) {
            return false;
        }
        if (next[0] == '/' && next[1] == '>') {
            at = next + 2;
            return true;
        }
        if (next[0] != ' ') {
            return false;
        }
        ++next;
        std::size_t length = 0;
        switch (*next) {
        case 'k':
            length = std::memcmp(next, "key=", 4) == 0 ? 4 : 0;
            break;
        case 't':
            length = std::memcmp(next, "text=", 5) == 0 ? 5 : 0;
            break;
        case 'l':
            length = std::memcmp(next, "label=", 6) == 0 ? 6 : 0;
            break;
        case 'h':
            length = std::memcmp(next, "help=", 5) == 0 ? 5 : 0;
            break;
        case 'd':
            length = std::memcmp(next, "description=", 12) == 0 ? 12 : 0;
            break;
        case 'v':
            length = std::memcmp(next, "valueList=", 10) == 0 ? 10 : 0;
            break;
        case 'c':
            length = std::memcmp(next, "cmdErrList=", 11) == 0 ? 11 : 0;
            break;
        default:
            break;
        }
        const char* const attributeName = next;
        next += length;
        const char quote = *next;
        if (length == 0 || (quote != '"' && quote != '\'')) {
            return false;
        }
        ++next;
        const char* const close = valueEnd<judge>(next, end, quote, literal);
        if (close == nullptr) {
            return false;
        }
        each(std::string_view(attributeName, length - 1),
             std::string_view(next, static_cast<std::size_t>(close - next)));
        next = close + 1;
    }
}

// The language blocks of the root in the order of the file; false when the file is not of
// the plain form.
bool check(std::string_view text, std::vector<Block>& blocks) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* at = begin;
    if (text.empty() || std::memchr(begin, '\0', text.size()) != nullptr || !declaration(at, end)) {
        return false;
    }
    std::vector<std::string_view> open;
    open.reserve(8);
    bool rooted = false;
    bool inBlock = false;
    Block block;
    Section section;
    while (true) {
        if (open.empty()) {
            skipSpace(at, end);
            if (at == end) {
                return rooted;
            }
            if (*at != '<') {
                return false;
            }
        } else {
            at = find(at, end, '<');
            if (at == nullptr) {
                return false;
            }
            bool literal = true;
            if (entryTag<false>(at, end, literal, [](std::string_view, std::string_view) {})) {
                continue;
            }
        }
        const char* const tag = at++;
        if (at == end) {
            return false;
        }
        if (*at == '!') {
            if (!comment(at, end)) {
                return false;
            }
            continue;
        }
        if (*at == '/') {
            ++at;
            if (open.empty() || name(at, end) != open.back()) {
                return false;
            }
            skipSpace(at, end);
            if (!take(at, end, '>')) {
                return false;
            }
            if (inBlock && open.size() == 3 && open.back() == "section") {
                section.end = static_cast<std::size_t>(at - begin);
                block.sections.push_back(section);
            }
            open.pop_back();
            if (open.size() == 1 && inBlock) {
                block.end = static_cast<std::size_t>(at - begin);
                blocks.push_back(block);
                inBlock = false;
            }
            continue;
        }
        const std::string_view element = name(at, end);
        if (element.empty()) {
            return false;
        }
        if (open.empty()) {
            if (rooted || element != rootName) {
                return false;
            }
            rooted = true;
        }
        const bool language = open.size() == 1 && element == "language";
        if (language) {
            block = Block{};
            block.begin = static_cast<std::size_t>(tag - begin);
        }
        const bool isSection = inBlock && open.size() == 2 && element == "section";
        if (isSection) {
            section = Section{};
            section.begin = static_cast<std::size_t>(tag - begin);
        }
        bool empty = false;
        if (!attributes(at, end, language ? &block : nullptr, isSection ? &section : nullptr,
                        empty)) {
            return false;
        }
        if (isSection && section.name.find_first_of("&\t\n\r") != std::string_view::npos) {
            block.sectionWise = false;
        }
        if (!empty) {
            open.push_back(element);
            inBlock = inBlock || language;
        } else if (language) {
            block.end = static_cast<std::size_t>(at - begin);
            blocks.push_back(block);
        } else if (isSection) {
            section.end = static_cast<std::size_t>(at - begin);
            block.sections.push_back(section);
        }
    }
}

// The "entry" children of a section's bytes (of a file that passed check, from the section's
// start tag to its end): the attributes of all of them one after the other, and where each
// one's end in attributes. False when an attribute value of the section is not literal.
bool entries(std::string_view text, std::vector<EntryAttribute>& attributes,
             std::vector<std::size_t>& ends) {
    const char* at = text.data();
    const char* const end = at + text.size();
    std::size_t depth = 0;
    bool literal = true;
    const auto add = [&attributes](std::string_view attributeName, std::string_view value) {
        attributes.push_back({attributeName, value});
    };
    while (true) {
        at = find(at, end, '<');
        if (at == nullptr) {
            return false;
        }
        if (depth == 1) {
            const std::size_t before = attributes.size();
            if (entryTag<true>(at, end, literal, add)) {
                if (!literal) {
                    return false;
                }
                ends.push_back(attributes.size());
                continue;
            }
            attributes.resize(before);
            literal = true;
        }
        if (++at == end) {
            return false;
        }
        if (*at == '!') {
            if (!comment(at, end)) {
                return false;
            }
            continue;
        }
        if (*at == '/') {
            if (depth == 0) {
                return false;
            }
            at = find(at, end, '>');
            if (at == nullptr) {
                return false;
            }
            if (--depth == 0) {
                return true;
            }
            continue;
        }
        const std::string_view element = name(at, end);
        if (element.empty()) {
            return false;
        }
        const bool entry = depth == 1 && element == "entry";
        bool empty = false;
        while (true) {
            const bool spaced = skipSpace(at, end);
            if (take(at, end, '>')) {
                break;
            }
            if (take(at, end, '/')) {
                if (!take(at, end, '>')) {
                    return false;
                }
                empty = true;
                break;
            }
            std::string_view attributeName;
            std::string_view value;
            if (!spaced || !attribute<true>(at, end, attributeName, value, literal) || !literal) {
                return false;
            }
            if (entry) {
                attributes.push_back({attributeName, value});
            }
        }
        if (entry) {
            ends.push_back(attributes.size());
        }
        if (!empty) {
            ++depth;
        } else if (depth == 0) {
            return true; // a section without children
        }
    }
}

} // namespace plain
} // namespace

std::shared_ptr<const ParsedDictionary> ParsedDictionary::parse(const std::filesystem::path& file) {
    std::shared_ptr<ParsedDictionary> parsed(new ParsedDictionary());
    if (readFile(file, parsed->m_bytes, parsed->m_size) && parsed->findBlocks()) {
        return parsed;
    }
    // Not of the plain form (or not readable at once): parsed whole, as the parser reads it.
    parsed->m_bytes.reset();
    parsed->m_size = 0;
    parsed->m_languages.clear();
    if (!parsed->m_document.load_file(file.c_str())) {
        return nullptr;
    }
    if (std::strcmp(parsed->m_document.document_element().name(), rootName) != 0) {
        return nullptr;
    }
    parsed->findLanguages();
    return parsed;
}

bool ParsedDictionary::findBlocks() {
    std::vector<plain::Block> blocks;
    if (!plain::check({m_bytes.get(), m_size}, blocks)) {
        return false;
    }
    for (const plain::Block& block : blocks) {
        if (!block.hasId) {
            continue;
        }
        auto [slot, fresh] = m_languages.emplace(block.id, nullptr);
        if (fresh) {
            slot->second = std::make_unique<Language>();
            slot->second->begin = block.begin;
            slot->second->end = block.end;
            if (block.sectionWise) {
                slot->second->sectionWise = true;
                slot->second->sections.reserve(block.sections.size());
                for (const plain::Section& section : block.sections) {
                    slot->second->sections.push_back({section.name, section.begin, section.end});
                }
            }
        }
    }
    return true;
}

const pugi::xml_document& ParsedDictionary::document() const {
    if (m_size != 0) {
        std::call_once(m_parsedWhole, [this] {
            m_document.load_buffer(m_bytes.get(), m_size, pugi::parse_default, pugi::encoding_auto);
        });
    }
    return m_document;
}

pugi::xml_node ParsedDictionary::wholeDocumentNode(const Language& language) const {
    for (pugi::xml_node block : document().document_element().children("language")) {
        int32_t id = 0;
        if (!parseLanguageId(block.attribute("id").value(), id)) {
            continue;
        }
        const auto found = m_languages.find(id);
        if (found != m_languages.end() && found->second.get() == &language) {
            return block;
        }
    }
    return {};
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

const ParsedDictionary::Language& ParsedDictionary::indexed(Language& language) const {
    // Once indexed, a block is only read: later calls cost one load.
    if (language.indexed.load(std::memory_order_acquire)) {
        return language;
    }
    const std::lock_guard lock(language.mutex);
    if (!language.indexed.load(std::memory_order_relaxed)) {
        if (language.sectionWise) {
            // Each section reads alone as it reads in the whole file; it is parsed when it is
            // first asked for.
            for (const SectionBytes& bytes : language.sections) {
                auto [entry, added] =
                    language.index.sections.try_emplace(bytes.name, *this, language, bytes);
                if (added) {
                    language.sectionsByNode.emplace(entry->second.m_document.internal_object(),
                                                    &entry->second);
                }
            }
            language.indexed.store(true, std::memory_order_release);
            return language;
        }
        if (m_size != 0) {
            // The block alone reads as it reads in the whole file; should the parser see it
            // otherwise, the whole document's block is taken.
            const pugi::xml_parse_result result = language.block.load_buffer(
                m_bytes.get() + language.begin, language.end - language.begin, pugi::parse_default,
                pugi::encoding_utf8);
            language.node = language.block.document_element();
            if (!result || std::strcmp(language.node.name(), "language") != 0) {
                language.node = wholeDocumentNode(language);
            }
        }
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

pugi::xml_node ParsedDictionary::parsedSection(const SectionIndex& section) const {
    const SectionBytes& bytes = section.m_bytes;
    const pugi::xml_parse_result result =
        section.m_document.load_buffer(m_bytes.get() + bytes.begin, bytes.end - bytes.begin,
                                       pugi::parse_default, pugi::encoding_utf8);
    const pugi::xml_node node = section.m_document.document_element();
    if (result && std::strcmp(node.name(), "section") == 0) {
        return node;
    }
    // Should the parser see the section alone otherwise, the whole document's section is
    // taken: the first of its name in the block.
    for (pugi::xml_node other : wholeDocumentNode(*section.m_language).children("section")) {
        if (bytes.name == other.attribute("name").value()) {
            return other;
        }
    }
    return {};
}

pugi::xml_node ParsedDictionary::SectionIndex::node() const {
    if (m_file == nullptr || m_parsed.load(std::memory_order_acquire)) {
        return m_node;
    }
    const std::lock_guard lock(m_nodeMutex);
    if (!m_parsed.load(std::memory_order_relaxed)) {
        m_node = m_file->parsedSection(*this);
        m_parsed.store(true, std::memory_order_release);
    }
    return m_node;
}

void ParsedDictionary::Unmap::operator()(char* bytes) const {
    ::munmap(bytes, size);
}

const ParsedDictionary::EntryIndex& ParsedDictionary::SectionIndex::entries() const {
    if (!m_indexed.load(std::memory_order_acquire)) {
        const std::lock_guard lock(m_mutex);
        if (!m_indexed.load(std::memory_order_relaxed)) {
            m_entries.build(node());
            m_indexed.store(true, std::memory_order_release);
        }
    }
    return m_entries;
}

void ParsedDictionary::SectionIndex::visitEntries(const EntryVisitor& visit) const {
    if (m_file != nullptr) {
        std::vector<EntryAttribute> attributes;
        std::vector<std::size_t> ends;
        attributes.reserve(m_bytes.end - m_bytes.begin >= 64 ? (m_bytes.end - m_bytes.begin) / 64
                                                             : 4);
        ends.reserve(attributes.capacity() / 4);
        if (plain::entries({m_file->m_bytes.get() + m_bytes.begin, m_bytes.end - m_bytes.begin},
                           attributes, ends)) {
            std::size_t from = 0;
            for (const std::size_t to : ends) {
                visit(std::span<const EntryAttribute>(attributes).subspan(from, to - from));
                from = to;
            }
            return;
        }
    }
    std::vector<EntryAttribute> attributes;
    for (const pugi::xml_node entry : node().children("entry")) {
        attributes.clear();
        for (const pugi::xml_attribute attribute : entry.attributes()) {
            attributes.push_back({attribute.name(), attribute.value()});
        }
        visit(attributes);
    }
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
    // A section node's parent is its language block, or of a block parsed a section at a time
    // the section's own document; only the first block of an id is indexed.
    const pugi::xml_node block = node.parent();
    if (!block) {
        return nullptr;
    }
    for (const auto& language : m_languages) {
        // A block parsed at its first use holds no node handed out before it is indexed.
        if (m_size != 0 && !language.second->indexed.load(std::memory_order_acquire)) {
            continue;
        }
        if (language.second->sectionWise) {
            const auto& byDocument = language.second->sectionsByNode;
            const auto found = byDocument.find(block.internal_object());
            if (found != byDocument.end() && found->second->node() == node) {
                return found->second;
            }
            continue;
        }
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
