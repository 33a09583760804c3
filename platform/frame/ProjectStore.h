#pragma once

#include "base/TextHash.h"
#include "interfaces/kpm/PropertyBag.h"
#include "kpm/ArchiveData.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace frame {

// A project file that cannot be read or written. The text names the file and, for a damaged
// file, the line and what is wrong with it.
class ProjectFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The property bag of one device instance in a project: typed values by name, each kept with its
// kind. Every value written is stored, also one equal to the default.
//
// A copy shares its values with the bag it was copied from until one of the two is written:
// the frame hands a device instance a copy of the stored bag to read from, and reading it then
// costs no copy of the values. A write to either bag never shows in the other.
class ProjectPropertyBag final : public kpm::PropertyBag {
public:
    using Values = std::map<std::string, vb::Variant>;

    ProjectPropertyBag() = default;
    ProjectPropertyBag(const ProjectPropertyBag& other);
    ProjectPropertyBag(ProjectPropertyBag&& other) noexcept;
    ProjectPropertyBag& operator=(const ProjectPropertyBag& other);
    ProjectPropertyBag& operator=(ProjectPropertyBag&& other) noexcept;
    ~ProjectPropertyBag() override = default;

    vb::Variant ReadProperty(const std::string& name, const vb::Variant& defaultValue) override;
    // The stored values stay in place until the bag is written.
    bool PeekProperty(std::string_view name, const vb::Variant*& value) override;
    void WriteProperty(const std::string& name, const vb::Variant& value,
                       const vb::Variant& defaultValue) override;

    const Values& values() const { return m_stored ? m_stored->values : noValues(); }
    bool empty() const { return values().empty(); }

    // Same names with values of the same kind and value.
    friend bool operator==(const ProjectPropertyBag& a, const ProjectPropertyBag& b) {
        return a.m_stored == b.m_stored || a.values() == b.values();
    }

private:
    // The values by name, exactly as written, and an index of them by their names (each hashed
    // once) for the reads. Never copied: a copy builds its own index.
    struct Stored {
        Stored() = default;
        explicit Stored(const Values& from);
        Stored(const Stored&) = delete;
        Stored& operator=(const Stored&) = delete;

        // The entry under a name, and its place in sorted.
        struct Place {
            Values::const_iterator entry;
            std::size_t position;
        };

        Values values;
        std::unordered_map<vb::HashedText, Place, vb::HashedText::Hash> index;
        // An entry in the order of the names, with the place of the entry that a bag of these
        // values read right after it when it last did (noneRead: none yet). Device instances
        // of one project read their entries in the same order, each entry once: the place is
        // what the next instance's next read mostly asks for. Only ever a guess, told by the
        // name there; atomic so that bags sharing the values read them from several threads.
        struct SortedEntry {
            static constexpr uint32_t noneRead = UINT32_MAX;
            SortedEntry(Values::const_iterator at) noexcept : entry(at) {}
            // Copied only while the values are the bag's own (no other bag reads them).
            SortedEntry(const SortedEntry& other) noexcept
                : entry(other.entry), readNext(other.readNext.load(std::memory_order_relaxed)) {}
            SortedEntry& operator=(const SortedEntry& other) noexcept {
                entry = other.entry;
                readNext.store(other.readNext.load(std::memory_order_relaxed),
                               std::memory_order_relaxed);
                return *this;
            }
            const Values::value_type* operator->() const noexcept { return entry.operator->(); }

            Values::const_iterator entry;
            mutable std::atomic<uint32_t> readNext{noneRead};
        };
        // The entries in the order of their names, while they are all there: an entry added
        // anywhere but at the end empties it for good.
        std::vector<SortedEntry> sorted;
        bool inOrder = true;
    };

    static const Values& noValues();
    // The values to write to: the bag's own, copied first when another bag shares them.
    Stored& ownValues();
    // The place in stored's sorted entries of the entry named name, looked for among the one
    // read last and its neighbours; sorted's size when it is none of them.
    std::size_t nearLastRead(const Stored& stored, std::string_view name) const;
    // The value stored under name; nullptr when there is none.
    const vb::Variant* find(std::string_view name);

    // Null while the bag is empty. Never changed while another bag shares it.
    std::shared_ptr<Stored> m_stored;
    // The place in m_stored's sorted entries of the entry read last (none when beyond them). An
    // instance reads its entries in the order it wrote them, a few names apart in the sorted
    // values: a read looks among the last entry's neighbours before it hashes the name. Atomic
    // so that reads of one bag from several threads stay as safe as the table alone.
    std::atomic<std::size_t> m_lastRead{0};
};

// The frame's project: the property bags of its device instances, by system tag, kept in one
// project file. A damaged file is refused as a whole, and a save replaces the file only once the
// new project is completely on disk, so the file always holds either the old or the new project.
class ProjectStore {
public:
    // An empty project that belongs to file; nothing is read yet.
    explicit ProjectStore(std::filesystem::path file);

    // The largest project file that load reads (128 MiB). A device instance takes some ten
    // kilobytes and its archive of measured values up to a few MiB when it is full: the limit
    // leaves room for sixteen instances with full archives even if every character of them
    // had to be escaped.
    static constexpr std::uintmax_t maxFileSize = std::uintmax_t{128} << 20;
    static_assert(maxFileSize >= 16 * 2 * kpm::ArchiveData::maxStoredSize());

    const std::filesystem::path& file() const { return m_file; }

    // Reads the project file. False (and the project is empty) when the file does not exist.
    // A file that cannot be read or is damaged raises ProjectFileError and leaves the project as
    // it was.
    bool load();
    // Writes the project to its file; ProjectFileError when that fails (the file stays as it was).
    // A symbolic link is written through to its target; the file keeps its permissions.
    void save() const;

    // The system tags of the device instances, in the order they were added.
    std::vector<std::string> instanceTags() const;
    // The instance's bag, or null when the project has no such instance.
    ProjectPropertyBag* findInstance(const std::string& systemTag);
    const ProjectPropertyBag* findInstance(const std::string& systemTag) const;
    // Stores bag as the instance's bag, replacing one stored before (an instance keeps its place).
    void setInstance(const std::string& systemTag, ProjectPropertyBag bag);
    // False when the project has no such instance.
    bool removeInstance(const std::string& systemTag);

    // The project as the text of its file, and back. fromText raises ProjectFileError (naming
    // sourceName) for a damaged text.
    std::string toText() const;
    using Instances = std::vector<std::pair<std::string, ProjectPropertyBag>>;
    static Instances fromText(const std::string& text, const std::string& sourceName);

private:
    std::filesystem::path m_file;
    Instances m_instances;
};

} // namespace frame
