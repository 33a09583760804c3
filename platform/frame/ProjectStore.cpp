/*
 * Keeps the property bags of a project's instances and moves them to and from a text file. save
 * writes toText's result in one replacement of the file, and load parses the whole text with
 * fromText before it touches m_instances, so a damaged file leaves the instances in memory as they
 * were. A ProjectPropertyBag shares its values with its copies until one of them writes. Reads go
 * through find, which tries positions guessed from earlier reads before it uses the hash index.
 * What quote and valueText write, LineParser and readValue must be able to read back.
 */
#include "frame/ProjectStore.h"

#include "base/Error.h"
#include "base/Hex.h"
#include "base/TextHash.h"
#include "os/FileReplace.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

// The project file is UTF-8 text, one entry per line:
//
//   MVC340 DTM project 1
//   instance "<system tag>"
//   "<name>" <kind> [<value>]
//   ...
//   end instance
//   end project
//
// The kind is the value's VB kind (Empty, Null, Byte, Integer, Long, Single, Double, Boolean,
// Date, String, Decimal, ByteArray); Empty and Null carry no value. Texts are quoted with
// backslash escapes for the quote, the backslash and every control character, so each entry
// stays on one line whatever it holds. Numbers are written so that they read back exactly; a
// date is its day serial, a byte array its bytes as hexadecimal digits. The closing line tells a
// complete file from a cut-off one.

namespace frame {

namespace {

// These words are the file format: toText writes them and fromText compares against them, so a
// changed word makes existing files unreadable.
constexpr std::string_view headerLine = "MVC340 DTM project 1";
constexpr std::string_view endInstanceLine = "end instance";
constexpr std::string_view endProjectLine = "end project";
constexpr std::string_view instanceWord = "instance";

struct KindName {
    vb::VarType type;
    std::string_view name;
};

// The names stand in saved files, so renaming one makes the entries of that kind unreadable. A new
// kind needs a row here, the new array size, and a case in both valueText and readValue.
constexpr std::array<KindName, 12> kindNames{{
    {vb::VarType::Empty, "Empty"},
    {vb::VarType::Null, "Null"},
    {vb::VarType::Byte, "Byte"},
    {vb::VarType::Integer, "Integer"},
    {vb::VarType::Long, "Long"},
    {vb::VarType::Single, "Single"},
    {vb::VarType::Double, "Double"},
    {vb::VarType::Boolean, "Boolean"},
    {vb::VarType::Date, "Date"},
    {vb::VarType::String, "String"},
    {vb::VarType::Decimal, "Decimal"},
    {vb::VarType::ByteArray, "ByteArray"},
}};

std::string_view kindName(vb::VarType type) {
    for (const KindName& kind : kindNames) {
        if (kind.type == type) {
            return kind.name;
        }
    }
    return "Empty"; // every kind a Variant can hold is in the table
}

// The match is exact, case included; fromText reports an unknown name as a damaged line.
std::optional<vb::VarType> kindOf(std::string_view name) {
    for (const KindName& kind : kindNames) {
        if (kind.name == name) {
            return kind.type;
        }
    }
    return std::nullopt;
}

std::string quote(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Where char is signed, a UTF-8 byte from 0x80 up is negative and would pass for a control
        // character; as an unsigned value it goes to the file unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                // Two digits for the byte, as quotedWord expects: a byte of value 1 becomes \x01.
                quoted += "\\x" + vb::hexBytes({byte});
            } else {
                quoted += c;
            }
        }
    }
    quoted += '"';
    return quoted;
}

// to_chars without a precision gives the shortest text that reads back to the same value of that
// type, with a point in every locale. The type matters: a Single of 0.1 is written as 0.1, while
// the same value widened to Double would need many more digits.
template <typename Number> std::string numberText(Number value) {
    std::array<char, 64> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return error == std::errc() ? std::string(buffer.data(), end) : std::string("0");
}

// The value part of an entry line: a space and the value, or nothing for Empty and Null.
std::string valueText(const vb::Variant& value) {
    switch (value.type()) {
    case vb::VarType::Empty:
    case vb::VarType::Null:
        return {};
    case vb::VarType::Byte:
        return " " + std::to_string(value.asByte());
    case vb::VarType::Integer:
        return " " + std::to_string(value.asInteger());
    case vb::VarType::Long:
        return " " + std::to_string(value.asLong());
    case vb::VarType::Single:
        return " " + numberText(value.asSingle());
    case vb::VarType::Double:
        return " " + numberText(value.asDouble());
    case vb::VarType::Boolean:
        return value.asBool() ? " True" : " False";
    case vb::VarType::Date:
        return " " + numberText(value.asDate().serial);
    case vb::VarType::String:
        return " " + quote(value.asString());
    case vb::VarType::Decimal:
        // The point is fixed, so a file does not depend on the language it was saved under.
        return " " + value.asDecimal().toString('.');
    case vb::VarType::ByteArray:
        return " " + quote(vb::hexBytes(value.asBytes()));
    }
    return {};
}

// Reads one line of a project file into its words; a quoted word may hold anything.
class LineParser {
public:
    // Keeps a reference to the source name, so the parser must not outlive that string; fromText
    // makes a new one for each line.
    LineParser(const std::string& sourceName, std::size_t lineNumber)
        : m_sourceName(sourceName), m_lineNumber(lineNumber) {}

    // Does not return, which lets the readers below go on without a result for the failed case.
    [[noreturn]] void fail(const std::string& what) const {
        throw ProjectFileError(m_sourceName + ": line " + std::to_string(m_lineNumber) + ": " +
                               what + "; the project file is damaged and was not loaded.");
    }

    // Runs of blanks count as one gap and give no word, whereas a quoted empty text gives an empty
    // word. The quotes are gone from the result, so a caller that needs to know whether a word was
    // quoted must look at the line itself.
    std::vector<std::string> words(std::string_view line) const {
        std::vector<std::string> words;
        std::size_t at = 0;
        while (true) {
            while (at < line.size() && line[at] == ' ') {
                ++at;
            }
            if (at == line.size()) {
                return words;
            }
            words.push_back(line[at] == '"' ? quotedWord(line, at) : plainWord(line, at));
            // plainWord stops only at a blank or the end, so this can happen only after a closing
            // quote, as in "a"b.
            if (at < line.size() && line[at] != ' ') {
                fail("a quoted text must be followed by a blank");
            }
        }
    }

private:
    static std::string plainWord(std::string_view line, std::size_t& at) {
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ') {
            ++at;
        }
        return std::string(line.substr(start, at - start));
    }

    // Takes at on the opening quote and leaves it just behind the closing one. Blanks inside are
    // part of the word.
    std::string quotedWord(std::string_view line, std::size_t& at) const {
        std::string word;
        ++at; // the opening quote
        while (true) {
            if (at >= line.size()) {
                fail("a quoted text has no closing quote");
            }
            const char c = line[at++];
            if (c == '"') {
                return word;
            }
            // quote escapes every control character, so a raw one cannot come from a save.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                fail("a quoted text holds an unescaped control character");
            }
            if (c != '\\') {
                word += c;
                continue;
            }
            if (at >= line.size()) {
                fail("a quoted text ends in a backslash");
            }
            switch (const char escaped = line[at++]) {
            case '"':
            case '\\':
                word += escaped;
                break;
            case 'n':
                word += '\n';
                break;
            case 'r':
                word += '\r';
                break;
            case 't':
                word += '\t';
                break;
            case 'x': {
                // A digit missing at the end of the line counts as -1, like a character that is no
                // hexadecimal digit, so one test covers both.
                const int high = at < line.size() ? vb::hexDigitValue(line[at]) : -1;
                const int low = at + 1 < line.size() ? vb::hexDigitValue(line[at + 1]) : -1;
                if (high < 0 || low < 0) {
                    fail("\\x in a quoted text needs two hexadecimal digits");
                }
                at += 2;
                // For \x1F high is 1 and low is 15, which gives 16 + 15 = 31.
                word += static_cast<char>(high << 4 | low);
                break;
            }
            default:
                fail(std::string("unknown escape \\") + escaped + " in a quoted text");
            }
        }
    }

    const std::string& m_sourceName;
    std::size_t m_lineNumber;
};

template <typename Number>
Number readNumber(const LineParser& parser, const std::string& text, std::string_view kind) {
    Number value{};
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, value);
    // The number must take up the whole text and fit the type: "12x" stops early, and "256" is out
    // of range for a Byte. from_chars ignores the locale, as to_chars did when writing.
    if (error != std::errc() || next != end || text.empty()) {
        parser.fail("\"" + text + "\" is no " + std::string(kind) + " value");
    }
    return value;
}

std::vector<uint8_t> readHex(const LineParser& parser, const std::string& text) {
    // An odd count gets its own message before the digits themselves are looked at.
    if (text.size() % 2 != 0) {
        parser.fail("a byte array needs two hexadecimal digits per byte");
    }
    std::optional<std::vector<uint8_t>> bytes = vb::bytesFromHex(text);
    if (!bytes) {
        parser.fail("\"" + text + "\" is no byte array in hexadecimal digits");
    }
    return *std::move(bytes);
}

// The counterpart of valueText. Empty and Null ignore the text, which fromText passes as "" for
// them.
vb::Variant readValue(const LineParser& parser, vb::VarType type, const std::string& text) {
    switch (type) {
    case vb::VarType::Empty:
        return vb::Variant();
    case vb::VarType::Null:
        return vb::Variant::null();
    case vb::VarType::Byte:
        return vb::Variant(readNumber<uint8_t>(parser, text, "Byte"));
    case vb::VarType::Integer:
        return vb::Variant(readNumber<int16_t>(parser, text, "Integer"));
    case vb::VarType::Long:
        return vb::Variant(readNumber<int32_t>(parser, text, "Long"));
    case vb::VarType::Single:
        return vb::Variant(readNumber<float>(parser, text, "Single"));
    case vb::VarType::Double:
        return vb::Variant(readNumber<double>(parser, text, "Double"));
    case vb::VarType::Boolean:
        if (text != "True" && text != "False") {
            parser.fail("\"" + text + "\" is no Boolean value (True or False)");
        }
        return vb::Variant(text == "True");
    case vb::VarType::Date:
        return vb::Variant(vb::Date{readNumber<double>(parser, text, "Date")});
    case vb::VarType::String:
        return vb::Variant(text);
    case vb::VarType::Decimal:
        // A parse error knows nothing of the file, so it is turned into one that names the source
        // and the line.
        try {
            return vb::Variant(vb::Decimal::parse(text));
        } catch (const vb::Error&) {
            parser.fail("\"" + text + "\" is no Decimal value");
        }
    case vb::VarType::ByteArray:
        return vb::Variant(readHex(parser, text));
    }
    parser.fail("unknown kind of value");
}

// error is an errno value. The message promises an unchanged file, so call this only where the
// replacement did not take place.
[[noreturn]] void failWrite(const std::filesystem::path& file, const std::string& what, int error) {
    throw ProjectFileError("cannot save the project to " + file.string() + ": " + what + " (" +
                           std::strerror(error) + "); the project file was not changed.");
}

// The file that a save replaces: a symbolic link's target (followed link by link, so that a
// link that points nowhere yet gets its target), else the file itself.
std::filesystem::path savedFile(const std::filesystem::path& file) {
    constexpr int mostLinks = 40; // as the system's own limit on a path's links
    std::filesystem::path target = file;
    std::error_code error;
    // The limit ends the walk when links point at each other in a circle; the path reached by then
    // is returned.
    for (int links = 0; links < mostLinks && std::filesystem::is_symlink(target, error); ++links) {
        const std::filesystem::path link = std::filesystem::read_symlink(target, error);
        if (error) {
            break;
        }
        // A relative link counts from the folder that holds it: /p/project pointing to data/x
        // leads to /p/data/x.
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

} // namespace

// Builds the hash index and the position list for a whole map. Both hold iterators into this
// object's own values, so a Stored must be rebuilt from the values and not copied member by
// member, or the copy would point into the original.
ProjectPropertyBag::Stored::Stored(const Values& from) : values(from) {
    index.reserve(values.size());
    sorted.reserve(values.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The size of sorted is the position the entry is about to take, so this has to come
        // before the push_back.
        index.emplace(it->first, Place{it, sorted.size()});
        sorted.push_back(it);
    }
}

// A copy or a move shares the other bag's values, so the other's last entry is in them too.
ProjectPropertyBag::ProjectPropertyBag(const ProjectPropertyBag& other)
    : m_stored(other.m_stored), m_lastRead(other.m_lastRead.load(std::memory_order_relaxed)) {}

// The bag moved from has no stored values left: it reads as empty, and its next write starts a new
// set.
ProjectPropertyBag::ProjectPropertyBag(ProjectPropertyBag&& other) noexcept
    : m_stored(std::move(other.m_stored)),
      m_lastRead(other.m_lastRead.load(std::memory_order_relaxed)) {}

// The atomic member cannot be copied by default, which is why the copy and move members are
// written out. Relaxed order is enough, since the position is a hint that each read checks.
ProjectPropertyBag& ProjectPropertyBag::operator=(const ProjectPropertyBag& other) {
    m_stored = other.m_stored;
    m_lastRead.store(other.m_lastRead.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

ProjectPropertyBag& ProjectPropertyBag::operator=(ProjectPropertyBag&& other) noexcept {
    if (this != &other) {
        m_stored = std::move(other.m_stored);
        m_lastRead.store(other.m_lastRead.load(std::memory_order_relaxed),
                         std::memory_order_relaxed);
    }
    return *this;
}

// A bag without stored values has a null m_stored; this single empty map, made on the first call
// and never changed, can be referred to in its place.
const ProjectPropertyBag::Values& ProjectPropertyBag::noValues() {
    static const Values none;
    return none;
}

// Every write must go through here: it separates this bag from those that share its values, so
// that a write does not show in them. Pointers that find gave out earlier go on pointing into the
// old values.
ProjectPropertyBag::Stored& ProjectPropertyBag::ownValues() {
    if (!m_stored) {
        m_stored = std::make_shared<Stored>();
    } else if (m_stored.use_count() > 1) {
        // Built from the values, which also restores the sorted positions if the shared set had
        // lost them.
        m_stored = std::make_shared<Stored>(m_stored->values);
    }
    return *m_stored;
}

// Returns a position whose name has been checked, or the entry count for none. With X, X.Flags and
// X.Unit at 0, 1 and 2 and the next element at 3, the reads X, X.Unit, X.Flags, next element go 0,
// 2, 1, 3: two forward, one back, two forward.
std::size_t ProjectPropertyBag::nearLastRead(const Stored& stored, std::string_view name) const {
    // An element's value, then its ".Unit" and its ".Flags", then the next element's value:
    // sorted, the unit comes after the flags, so the next read is mostly the second entry after
    // the last one or the one before it, else the same one or the next.
    const std::size_t last = m_lastRead.load(std::memory_order_relaxed);
    const std::size_t count = stored.sorted.size();
    // The position may come from a bag with more entries, or from a time before the list was
    // dropped.
    if (!stored.inOrder || last >= count) {
        return count;
    }
    const auto holds = [&stored, &name, count](std::size_t position) {
        return position < count && vb::sameText(stored.sorted[position]->first, name);
    };
    if (holds(last + 2)) {
        return last + 2;
    }
    // At position 0 the subtraction wraps round to the largest number, which holds turns away
    // because it is not below count.
    if (holds(last - 1)) {
        return last - 1;
    }
    if (holds(last)) {
        return last;
    }
    return holds(last + 1) ? last + 1 : count;
}

// Tries three ways, cheapest first: the entry that followed the last one on an earlier pass, the
// neighbours of the last one, then the hash index. A guess is compared by name before it is used,
// so a stale one costs time but gives no wrong value. The returned pointer goes into the stored
// values and is null for an unknown name.
const vb::Variant* ProjectPropertyBag::find(std::string_view name) {
    if (!m_stored) {
        return nullptr;
    }
    const Stored& stored = *m_stored;
    const std::size_t count = stored.sorted.size();
    const std::size_t last = m_lastRead.load(std::memory_order_relaxed);
    // The entry read after the last one when the values were last read.
    const Stored::SortedEntry* before =
        stored.inOrder && last < count ? &stored.sorted[last] : nullptr;
    if (before != nullptr) {
        const std::size_t next = before->readNext.load(std::memory_order_relaxed);
        // A reader that asks for the names in the same order as before succeeds here with a single
        // comparison.
        if (next < count && vb::sameText(stored.sorted[next]->first, name)) {
            m_lastRead.store(next, std::memory_order_relaxed);
            return &stored.sorted[next]->second;
        }
    }
    std::size_t position = nearLastRead(stored, name);
    const vb::Variant* value = nullptr;
    if (position < count) {
        value = &stored.sorted[position]->second;
    } else {
        const auto it = stored.index.find(vb::HashedText(name));
        // A miss leaves both hints alone, so the next read still starts from the last entry found.
        if (it == stored.index.end()) {
            return nullptr;
        }
        position = it->second.position;
        value = &it->second.entry->second;
    }
    m_lastRead.store(position, std::memory_order_relaxed);
    // Records the order just seen for the next pass. Without sorted positions count is 0, so
    // before is null and nothing is recorded. The bags that share these values share this memory
    // too, hence the atomic.
    if (before != nullptr && position < count) {
        before->readNext.store(static_cast<uint32_t>(position), std::memory_order_relaxed);
    }
    return value;
}

vb::Variant ProjectPropertyBag::ReadProperty(const std::string& name,
                                             const vb::Variant& defaultValue) {
    const vb::Variant* value = find(name);
    return value != nullptr ? *value : defaultValue;
}

// True even for a name the bag does not hold; a null value tells the caller that it is missing.
bool ProjectPropertyBag::PeekProperty(std::string_view name, const vb::Variant*& value) {
    value = find(name);
    return true;
}

// The default value is ignored, so an entry is stored even when it equals its default.
void ProjectPropertyBag::WriteProperty(const std::string& name, const vb::Variant& value,
                                       const vb::Variant&) {
    Stored& stored = ownValues();
    // The index keeps iterators into values across this insertion, so values must be a container
    // whose iterators survive one.
    const auto [it, added] = stored.values.insert_or_assign(name, value);
    // An existing entry got its new value in place, so its iterator and position still hold.
    if (!added) {
        return;
    }
    // A project file holds its entries in order, so a bag read from it stays in order.
    if (stored.inOrder && std::next(it) != stored.values.cend()) {
        // Writing B between A and C would shift the positions behind it. The list is given up
        // instead, and reads fall back on the hash index.
        stored.inOrder = false;
        stored.sorted = {};
    }
    // Has to come before the list grows, because the list's size is the new entry's position. Once
    // the order is lost, that position means nothing and find does not use it.
    stored.index.emplace(it->first, Stored::Place{it, stored.sorted.size()});
    if (stored.inOrder) {
        stored.sorted.emplace_back(it);
    }
}

ProjectStore::ProjectStore(std::filesystem::path file) : m_file(std::move(file)) {}

// False means that there is no file, and the store is then empty. Any other trouble throws and
// leaves the instances as they were.
bool ProjectStore::load() {
    std::error_code ec;
    // An error while looking is not taken for a missing file: the instances are kept and the steps
    // below report the trouble.
    if (!std::filesystem::exists(m_file, ec) && !ec) {
        m_instances.clear();
        return false;
    }
    // Asked for separately because some systems let a folder be opened as a file and fail only on
    // reading.
    if (std::filesystem::is_directory(m_file, ec)) {
        throw ProjectFileError("cannot read the project file " + m_file.string() +
                               ": it is a folder.");
    }
    // A file far larger than any project is refused before it is read whole.
    if (const std::uintmax_t size = std::filesystem::file_size(m_file, ec);
        !ec && size > maxFileSize) {
        throw ProjectFileError(m_file.string() + ": the file holds " + std::to_string(size) +
                               " bytes, more than the " + std::to_string(maxFileSize >> 20) +
                               " MiB that a project file may hold; it was not loaded.");
    }
    std::string text;
    try {
        std::ifstream in(m_file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A stream that did not open gives an empty text, which fromText would report as an empty,
        // damaged file; this tells the two apart.
        if (!in.is_open() || in.bad()) {
            throw ProjectFileError("cannot read the project file " + m_file.string() + ".");
        }
    } catch (const std::ios_base::failure& error) {
        throw ProjectFileError("cannot read the project file " + m_file.string() + ": " +
                               error.what() + ".");
    }
    // Assigned only after the whole text was parsed, so an error in the last line still leaves the
    // old instances in place.
    m_instances = fromText(text, m_file.string());
    return true;
}

// A symbolic link stays and its target is replaced; the file keeps its permissions (a new one
// gets 0644).
void ProjectStore::save() const {
    // The link is resolved first, because replacing the path itself would put a plain file where
    // the link was.
    const std::filesystem::path file = savedFile(m_file);
    // The whole text is built in memory before the file is touched, so its size can be checked
    // first.
    const std::string text = toText();
    // A project that could never be loaded again is not written; the file stays as it was.
    if (text.size() > maxFileSize) {
        throw ProjectFileError("cannot save the project to " + file.string() + ": it would hold " +
                               std::to_string(text.size()) + " bytes, more than the " +
                               std::to_string(maxFileSize >> 20) +
                               " MiB that a project file may hold; the file was left as it was.");
    }
    if (const auto failure = os::replaceFile(file, text, os::keptPermissions(file))) {
        failWrite(file, failure->what, failure->error);
    }
}

std::vector<std::string> ProjectStore::instanceTags() const {
    std::vector<std::string> tags;
    tags.reserve(m_instances.size());
    for (const auto& [tag, bag] : m_instances) {
        tags.push_back(tag);
    }
    return tags;
}

// Looks through the instances in file order; tags are compared exactly. The pointer goes into
// m_instances, so do not keep it across a load, a setInstance or a removeInstance.
ProjectPropertyBag* ProjectStore::findInstance(const std::string& systemTag) {
    auto it = std::find_if(m_instances.begin(), m_instances.end(),
                           [&](const auto& instance) { return instance.first == systemTag; });
    return it != m_instances.end() ? &it->second : nullptr;
}

const ProjectPropertyBag* ProjectStore::findInstance(const std::string& systemTag) const {
    // The other overload only searches, so taking the const away changes nothing, and the result
    // is const again.
    return const_cast<ProjectStore*>(this)->findInstance(systemTag);
}

// A known tag keeps its place in the file and a new one goes to the end, so tags stay unique, as
// fromText demands.
void ProjectStore::setInstance(const std::string& systemTag, ProjectPropertyBag bag) {
    if (ProjectPropertyBag* stored = findInstance(systemTag)) {
        *stored = std::move(bag);
    } else {
        m_instances.emplace_back(systemTag, std::move(bag));
    }
}

// True when an instance with this tag was there.
bool ProjectStore::removeInstance(const std::string& systemTag) {
    return std::erase_if(m_instances,
                         [&](const auto& instance) { return instance.first == systemTag; }) > 0;
}

// Entries come out in the order of the bag's map, so fromText adds each one at the end and the bag
// it builds keeps its sorted positions.
std::string ProjectStore::toText() const {
    std::string text(headerLine);
    text += '\n';
    for (const auto& [tag, bag] : m_instances) {
        text += std::string(instanceWord) + " " + quote(tag) + "\n";
        for (const auto& [name, value] : bag.values()) {
            text +=
                quote(name) + " " + std::string(kindName(value.type())) + valueText(value) + "\n";
        }
        text += std::string(endInstanceLine) + "\n";
    }
    text += std::string(endProjectLine) + "\n";
    return text;
}

ProjectStore::Instances ProjectStore::fromText(const std::string& text,
                                               const std::string& sourceName) {
    Instances instances;
    // Points to the instance being read, null between instances. A new instance is added only
    // while this is null, so growth of the list cannot leave a pointer in use dangling.
    ProjectPropertyBag* current = nullptr;
    bool ended = false;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line break is read like the others; start then passes the end of
        // the text and stops the loop.
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++lineNumber;
        // Accepts files with Windows line ends. A carriage return inside a value is written as an
        // escape, so no content is lost here.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const LineParser parser(sourceName, lineNumber);
        if (lineNumber == 1) {
            if (line != headerLine) {
                parser.fail("it does not start with \"" + std::string(headerLine) + "\"");
            }
            continue;
        }
        // Even a blank line after the closing line is refused.
        if (ended) {
            parser.fail("text follows \"" + std::string(endProjectLine) + "\"");
        }
        if (line == endProjectLine) {
            if (current) {
                parser.fail("the last instance has no \"" + std::string(endInstanceLine) + "\"");
            }
            ended = true;
            continue;
        }
        if (line == endInstanceLine) {
            if (!current) {
                parser.fail("\"" + std::string(endInstanceLine) + "\" outside an instance");
            }
            current = nullptr;
            continue;
        }
        // A blank line gives no words and so fails one of the checks below.
        const std::vector<std::string> words = parser.words(line);
        if (!current) {
            // The words no longer show their quotes, so the line itself is looked at: "instance"
            // takes positions 0 to 7, the blank 8, and the quote must stand at 9. Two words of
            // which the first is "instance" make the line long enough for that.
            if (words.size() != 2 || words[0] != instanceWord ||
                line[instanceWord.size() + 1] != '"') {
                parser.fail("expected instance \"<system tag>\"");
            }
            for (const auto& [tag, bag] : instances) {
                if (tag == words[1]) {
                    parser.fail("the instance \"" + tag + "\" appears twice");
                }
            }
            current = &instances.emplace_back(words[1], ProjectPropertyBag()).second;
            continue;
        }
        // At least two words mean that the line is not empty, so front may be read.
        if (words.size() < 2 || line.front() != '"') {
            parser.fail("expected \"<name>\" <kind> <value>");
        }
        const std::optional<vb::VarType> type = kindOf(words[1]);
        if (!type) {
            parser.fail("unknown kind of value \"" + words[1] + "\"");
        }
        const bool valueless = *type == vb::VarType::Empty || *type == vb::VarType::Null;
        // Empty and Null take exactly two words, the other kinds exactly three.
        if (words.size() != (valueless ? 2U : 3U)) {
            parser.fail(valueless ? "a value of kind " + words[1] + " carries no value"
                                  : "expected \"<name>\" " + words[1] + " <value>");
        }
        // WriteProperty would quietly replace the first value, so a repeated name is caught before
        // it.
        if (current->values().contains(words[0])) {
            parser.fail("the entry \"" + words[0] + "\" appears twice");
        }
        current->WriteProperty(words[0], readValue(parser, *type, valueless ? "" : words[2]),
                               vb::Variant());
    }
    // Only an empty text leaves the count at 0; one with any character in it has gone through the
    // header check.
    if (lineNumber == 0) {
        throw ProjectFileError(
            sourceName + ": the file is empty; the project file is damaged and was not loaded.");
    }
    // A file cut off cleanly between two lines has nothing wrong in any single line, so the
    // missing closing line is what gives it away.
    if (!ended) {
        throw ProjectFileError(
            sourceName + ": the file ends before \"" + std::string(endProjectLine) +
            "\" (it is cut off); the project file is damaged and was not loaded.");
    }
    return instances;
}

} // namespace frame
