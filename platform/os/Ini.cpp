#include "os/Ini.h"

#include "base/Ascii.h"
#include "base/Text.h"
#include "os/FileReplace.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace os {

namespace {

namespace fs = std::filesystem;
using vb::detail::trimBlanks;

// ---- the file's syntax ----------------------------------------------------------------------

bool sameName(std::string_view a, std::string_view b) {
    return vb::StrCompText(a, b) == 0;
}

bool hasOuterQuotes(std::string_view value) {
    return value.size() >= 2 && value.front() == value.back() &&
           (value.front() == '"' || value.front() == '\'');
}

// One line of the file as the reader sees it.
struct Entry {
    enum class Kind { other, section, key };
    Kind kind = Kind::other;
    std::string_view name;
    std::string_view value; // keys only: trimmed, outer quotes removed
};

Entry classify(std::string_view line) {
    std::string_view text = trimBlanks(line);
    if (text.empty() || text.front() == ';') {
        return {};
    }
    if (text.front() == '[') {
        auto close = text.find(']');
        auto inner = text.substr(1, close == std::string_view::npos ? text.npos : close - 1);
        return {Entry::Kind::section, trimBlanks(inner), {}};
    }
    auto equals = text.find('=');
    if (equals == std::string_view::npos) {
        return {};
    }
    std::string_view name = trimBlanks(text.substr(0, equals));
    if (name.empty()) {
        return {};
    }
    std::string_view value = trimBlanks(text.substr(equals + 1));
    if (hasOuterQuotes(value)) {
        value = value.substr(1, value.size() - 2);
    }
    return {Entry::Kind::key, name, value};
}

// The file's text as UTF-8 lines without their line ends. False when the file exists but
// cannot be read; a missing file has no lines.
bool readLines(const fs::path& file, std::vector<std::string>& lines) {
    lines.clear();
    std::error_code ec;
    auto status = fs::status(file, ec);
    if (!fs::exists(status)) {
        return status.type() == fs::file_type::not_found;
    }
    if (!fs::is_regular_file(status)) {
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        return false;
    }
    std::string text = vb::fromAnsi(bytes);
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

// Index of the first section line of the name, or lines.size().
std::size_t findSection(const std::vector<std::string>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Entry entry = classify(lines[i]);
        if (entry.kind == Entry::Kind::section && sameName(entry.name, section)) {
            return i;
        }
    }
    return lines.size();
}

// Index of the next section line after `from`, or lines.size().
std::size_t sectionEnd(const std::vector<std::string>& lines, std::size_t from) {
    for (std::size_t i = from + 1; i < lines.size(); ++i) {
        if (classify(lines[i]).kind == Entry::Kind::section) {
            return i;
        }
    }
    return lines.size();
}

// Index of the first key line of the name in [begin, end), or end.
std::size_t findKey(const std::vector<std::string>& lines, std::size_t begin, std::size_t end,
                    std::string_view key) {
    for (std::size_t i = begin; i < end; ++i) {
        Entry entry = classify(lines[i]);
        if (entry.kind == Entry::Kind::key && sameName(entry.name, key)) {
            return i;
        }
    }
    return end;
}

// Appends a name to a NUL-joined list unless the list holds it already (the later ones of a
// name cannot be read).
void addName(std::string& list, std::vector<std::string_view>& seen, std::string_view name) {
    if (name.empty()) {
        return; // an empty name would read as the list's end
    }
    for (auto other : seen) {
        if (sameName(other, name)) {
            return;
        }
    }
    seen.push_back(name);
    list.append(name);
    list.push_back('\0');
}

// ---- reading --------------------------------------------------------------------------------

struct Answer {
    std::string text; // a value, or names each followed by a NUL
    bool isList = false;
};

Answer lookUp(const std::optional<std::string>& section, const std::optional<std::string>& key,
              std::string_view defaultValue, const fs::path& file) {
    std::vector<std::string> lines;
    readLines(file, lines);
    Answer answer;
    std::vector<std::string_view> seen;
    if (!section) {
        answer.isList = true;
        for (const auto& line : lines) {
            Entry entry = classify(line);
            if (entry.kind == Entry::Kind::section) {
                addName(answer.text, seen, entry.name);
            }
        }
        return answer;
    }
    std::size_t begin = findSection(lines, trimBlanks(*section));
    std::size_t end = begin < lines.size() ? sectionEnd(lines, begin) : begin;
    if (!key) {
        for (std::size_t i = begin + 1; i < end; ++i) {
            Entry entry = classify(lines[i]);
            if (entry.kind == Entry::Kind::key) {
                addName(answer.text, seen, entry.name);
            }
        }
        answer.isList = !answer.text.empty();
    } else if (begin < end) {
        std::size_t at = findKey(lines, begin + 1, end, trimBlanks(*key));
        if (at < end) {
            answer.text = classify(lines[at]).value;
            return answer;
        }
    }
    if (!answer.isList) {
        // The reader answers the default without its trailing blanks.
        auto last = defaultValue.find_last_not_of(' ');
        answer.text = defaultValue.substr(0, last == std::string_view::npos ? 0 : last + 1);
    }
    return answer;
}

// ---- writing --------------------------------------------------------------------------------

bool storable(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos &&
           vb::fromAnsi(vb::toAnsi(text)) == text;
}

bool validSection(std::string_view name) {
    return !name.empty() && storable(name) && name.find(']') == std::string_view::npos;
}

bool validKey(std::string_view name) {
    return !name.empty() && storable(name) && name.find('=') == std::string_view::npos &&
           name.front() != ';' && name.front() != '[';
}

// The value as written: quoted when reading would otherwise change it.
std::string valueText(std::string_view value) {
    if (trimBlanks(value).size() != value.size() || hasOuterQuotes(value)) {
        return "\"" + std::string(value) + "\"";
    }
    return std::string(value);
}

bool writeLines(const fs::path& file, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    std::error_code ec;
    auto status = fs::status(file, ec);
    auto permissions = fs::exists(status) ? status.permissions()
                                          : fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read;
    return !replaceFile(file, vb::toAnsi(text), permissions);
}

} // namespace

std::size_t getPrivateProfileString(const std::optional<std::string>& section,
                                    const std::optional<std::string>& key,
                                    std::string_view defaultValue, std::string& buffer,
                                    std::size_t size, const fs::path& file) {
    buffer.clear();
    if (size == 0) {
        return 0;
    }
    Answer answer = lookUp(section, key, defaultValue, file);
    std::size_t count = static_cast<std::size_t>(vb::Len(answer.text));
    if (!answer.isList) {
        count = std::min(count, size - 1);
        buffer = vb::Left(answer.text, static_cast<int32_t>(count));
        buffer.push_back('\0');
        return count;
    }
    if (count + 1 <= size) {
        buffer = answer.text;
        buffer.push_back('\0');
        return count;
    }
    // A list that does not fit: as much as fits before the two closing NULs.
    count = size >= 2 ? size - 2 : 0;
    buffer = vb::Left(answer.text, static_cast<int32_t>(count));
    buffer.append(std::min<std::size_t>(size, 2), '\0');
    return count;
}

std::string readProfileString(const std::optional<std::string>& section,
                              const std::optional<std::string>& key, std::string_view defaultValue,
                              const fs::path& file) {
    return lookUp(section, key, defaultValue, file).text;
}

namespace {

// What upper case makes of a Windows-1252 byte, as UCase does for its character: a to z, the
// letters from U+00E0 to U+00FE but the division sign, and the pairs of Š, Œ, Ž and Ÿ.
constexpr std::array<unsigned char, 256> upperAnsi = [] {
    std::array<unsigned char, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        const bool letter = (b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7);
        table[b] = static_cast<unsigned char>(letter ? b - 0x20 : b);
    }
    table[0x9A] = 0x8A;
    table[0x9C] = 0x8C;
    table[0x9E] = 0x8E;
    table[0xFF] = 0x9F;
    return table;
}();

unsigned char upper(char c) {
    return upperAnsi[static_cast<unsigned char>(c)];
}

// Names of the file (Windows-1252) as sameName compares them.
bool sameAnsiName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

std::size_t hashOf(std::size_t section, std::string_view name) {
    std::uint64_t hash = 14695981039346656037ULL ^ section;
    for (char c : name) {
        hash = (hash ^ upper(c)) * 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
}

bool isAscii(std::string_view text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Windows-1252 bytes as UTF-8; ASCII stands as it is.
std::string utf8Of(std::string_view ansi) {
    return isAscii(ansi) ? std::string(ansi) : vb::fromAnsi(ansi);
}

// Appends the name (Windows-1252) as UTF-8 and a NUL to a list of names.
void appendName(std::string& list, std::string_view ansi) {
    if (isAscii(ansi)) {
        list.append(ansi);
    } else {
        list.append(vb::fromAnsi(ansi));
    }
    list.push_back('\0');
}

// A name asked for as the file's bytes; none when it holds a character that no name of the
// file can hold.
std::optional<std::string> ansiName(std::string_view utf8) {
    std::string ansi = vb::toAnsi(utf8);
    if (vb::fromAnsi(ansi) != utf8) {
        return std::nullopt;
    }
    return ansi;
}

std::size_t countOf(std::string_view text, char c) {
    std::size_t count = 0;
    for (const char *at = text.data(), *end = text.data() + text.size();
         (at = static_cast<const char*>(std::memchr(at, c, static_cast<std::size_t>(end - at))));
         ++at) {
        ++count;
    }
    return count;
}

} // namespace

ProfileFile::ProfileFile(std::string_view bytes) : m_bytes(bytes) {
    // Every item is a line with "[" or "="; the table stays at most half full.
    const std::size_t sections = countOf(m_bytes, '[');
    std::size_t size = 2;
    while (size < 2 * (sections + countOf(m_bytes, '=') + 1)) {
        size *= 2;
    }
    m_table.assign(size, 0);
    m_keyLists.reserve(sections);
    // The lines are classified as they stand: the characters of the syntax are ASCII.
    const std::string_view text = m_bytes;
    const auto at = [&](std::string_view part) {
        return static_cast<std::size_t>(part.data() - text.data());
    };
    std::optional<std::size_t>
        current; // none before the first section and in a later one of a name
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        start = end + 1;
        const Entry entry = classify(line);
        if (entry.kind == Entry::Kind::section) {
            current.reset();
            if (addItem({noSection, at(entry.name), entry.name.size(), m_keyLists.size(), 0})) {
                current = m_keyLists.size();
                m_keyLists.emplace_back();
                if (!entry.name.empty()) {
                    appendName(m_sectionList, entry.name);
                }
            }
        } else if (entry.kind == Entry::Kind::key && current) {
            if (addItem({*current, at(entry.name), entry.name.size(), at(entry.value),
                         entry.value.size()})) {
                appendName(m_keyLists[*current], entry.name);
            }
        }
    }
}

std::optional<std::size_t> ProfileFile::findItem(std::size_t section, std::string_view name) const {
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t slot = hashOf(section, name) & mask; m_table[slot] != 0;
         slot = (slot + 1) & mask) {
        const Item& item = m_items[m_table[slot] - 1];
        if (item.section == section &&
            sameAnsiName(std::string_view(m_bytes).substr(item.name, item.nameLength), name)) {
            return m_table[slot] - 1;
        }
    }
    return std::nullopt;
}

bool ProfileFile::addItem(const Item& item) {
    const std::string_view name = std::string_view(m_bytes).substr(item.name, item.nameLength);
    if (findItem(item.section, name)) {
        return false;
    }
    const std::size_t mask = m_table.size() - 1;
    std::size_t slot = hashOf(item.section, name) & mask;
    while (m_table[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    m_items.push_back(item);
    m_table[slot] = m_items.size();
    return true;
}

std::string ProfileFile::read(const std::optional<std::string>& section,
                              const std::optional<std::string>& key,
                              std::string_view defaultValue) const {
    if (!section) {
        return m_sectionList;
    }
    const std::optional<std::string> sectionName = ansiName(trimBlanks(*section));
    const std::optional<std::size_t> found =
        sectionName && !m_table.empty() ? findItem(noSection, *sectionName) : std::nullopt;
    if (found) {
        const std::size_t number = m_items[*found].value;
        if (!key) {
            if (!m_keyLists[number].empty()) {
                return m_keyLists[number];
            }
        } else if (const std::optional<std::string> keyName = ansiName(trimBlanks(*key))) {
            if (const std::optional<std::size_t> value = findItem(number, *keyName)) {
                const Item& item = m_items[*value];
                return utf8Of(std::string_view(m_bytes).substr(item.value, item.valueLength));
            }
        }
    }
    // The reader answers the default without its trailing blanks.
    auto last = defaultValue.find_last_not_of(' ');
    return std::string(defaultValue.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

std::optional<ProfileFile> readProfileFile(const fs::path& file, std::uintmax_t maxBytes) {
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (!fs::is_regular_file(status)) {
        return ProfileFile();
    }
    const std::uintmax_t size = fs::file_size(file, ec);
    if (!ec && size > maxBytes) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        return ProfileFile();
    }
    // Read up to one byte beyond the limit, also when the file grew since its size was asked.
    std::string bytes;
    bytes.reserve(ec ? 0 : static_cast<std::size_t>(size));
    // Filled by each read before it is used: not cleared beforehand.
    std::array<char, 65536> chunk;
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > maxBytes) {
            return std::nullopt;
        }
    }
    if (in.bad()) {
        return ProfileFile();
    }
    return ProfileFile(bytes);
}

bool writePrivateProfileString(const std::optional<std::string>& section,
                               const std::optional<std::string>& key,
                               const std::optional<std::string>& value, const fs::path& file) {
    if (!section) {
        return false;
    }
    std::string_view sectionName = trimBlanks(*section);
    std::string_view keyName = key ? trimBlanks(*key) : std::string_view();
    if (!validSection(sectionName) || (key && !validKey(keyName)) || (value && !storable(*value))) {
        return false;
    }
    std::vector<std::string> lines;
    if (!readLines(file, lines)) {
        return false;
    }
    std::size_t begin = findSection(lines, sectionName);
    bool found = begin < lines.size();
    std::size_t end = found ? sectionEnd(lines, begin) : begin;
    if (!key || !value) {
        if (!found) {
            return true; // nothing to delete
        }
        std::size_t at = key ? findKey(lines, begin + 1, end, keyName) : begin;
        if (at == end) {
            return true;
        }
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at),
                    lines.begin() + static_cast<std::ptrdiff_t>(key ? at + 1 : end));
        return writeLines(file, lines);
    }
    if (!found) {
        lines.push_back("[" + std::string(sectionName) + "]");
        lines.push_back(std::string(keyName) + "=" + valueText(*value));
        return writeLines(file, lines);
    }
    std::size_t at = findKey(lines, begin + 1, end, keyName);
    if (at < end) {
        // The key keeps the spelling it has in the file.
        lines[at] = std::string(classify(lines[at]).name) + "=" + valueText(*value);
    } else {
        // New keys go after the section's last line that is not blank, before any blank lines
        // that separate it from the next section.
        std::size_t insert = end;
        while (insert > begin + 1 && trimBlanks(lines[insert - 1]).empty()) {
            --insert;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert),
                     std::string(keyName) + "=" + valueText(*value));
    }
    return writeLines(file, lines);
}

} // namespace os
