#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// Profile (INI) files with the rules of the Windows profile functions, so that the program
// folder's configuration file and the data-set files behave as they always did:
// - "[name]" starts a section; lines before the first section belong to none;
// - "key=value" lines: the key and the value are trimmed of blanks and tabs, and one pair of
//   matching outer quotes ("..." or '...') is removed from the value;
// - section and key names compare ignoring letter case; the first section of a name and the
//   first key of a name in it win;
// - lines starting with ";" are comments; lines without "=" hold no key;
// - files are Windows-1252 with CRLF line ends (LF alone is accepted); texts passed in and
//   answered are UTF-8. A count of characters is a count of characters, not of UTF-8 bytes.

// Reads a value or a list into a buffer of `size` characters, as GetPrivateProfileStringA.
// - section and key given: the value, else defaultValue (trailing blanks removed). When it does
//   not fit in size - 1 characters it is cut to size - 1 characters and the answer is size - 1.
// - section absent: the names of all sections; key absent: the names of all keys of the
//   section (a section that is missing or has no keys gives defaultValue as a value). A list
//   holds each name followed by a NUL; the answer counts those characters, the list's closing
//   second NUL is not counted. When a list does not fit it is cut (the last name cut short,
//   then the two NULs) and the answer is size - 2.
// - a missing or unreadable file counts as an empty one.
// On return buffer holds the UTF-8 text of the answered characters followed by the
// terminating NUL(s) that fit; its first `answer` characters are the result. size 0 gives 0.
std::size_t getPrivateProfileString(const std::optional<std::string>& section,
                                    const std::optional<std::string>& key,
                                    std::string_view defaultValue, std::string& buffer,
                                    std::size_t size, const std::filesystem::path& file);

// The same reading without a size limit: the value, the default, or the list in the form
// above (each name followed by a NUL, without the closing second NUL).
std::string readProfileString(const std::optional<std::string>& section,
                              const std::optional<std::string>& key, std::string_view defaultValue,
                              const std::filesystem::path& file);

// A profile file read once, for a reader that asks many values of one file (a data-set file
// holds a section per element): read answers what readProfileString answers for the file as it
// was read, each answer found without going through the file again.
class ProfileFile {
public:
    // An empty file (as a missing one reads).
    ProfileFile() = default;
    // The file's bytes, Windows-1252 with CRLF or LF line ends.
    explicit ProfileFile(std::string_view bytes);

    std::string read(const std::optional<std::string>& section,
                     const std::optional<std::string>& key, std::string_view defaultValue) const;

private:
    // A section line (section == noSection; value holds its number) or a key line of the
    // section of that number; names and values are places in m_bytes.
    struct Item {
        std::size_t section;
        std::size_t name, nameLength;
        std::size_t value, valueLength;
    };
    static constexpr std::size_t noSection = static_cast<std::size_t>(-1);

    std::optional<std::size_t> findItem(std::size_t section, std::string_view name) const;
    bool addItem(const Item& item);

    std::string m_bytes;
    std::vector<Item> m_items;           // the first of each name (per section for keys)
    std::vector<std::size_t> m_table;    // open addressing over m_items: number + 1, 0 free
    std::string m_sectionList;           // names each followed by a NUL
    std::vector<std::string> m_keyLists; // by section number
};

// Reads file once. nullopt, without reading beyond maxBytes, when it is larger than maxBytes
// bytes. A missing file, one that is no regular file (a folder, a pipe: never opened, so the
// call cannot wait on one) and one that cannot be read give an empty file, as for
// readProfileString.
std::optional<ProfileFile> readProfileFile(const std::filesystem::path& file,
                                           std::uintmax_t maxBytes);

// Writes as WritePrivateProfileStringA:
// - section, key and value given: replaces the value of the first key of that name in the
//   first section of that name in place, or adds the key at the end of the section, or adds
//   the section with the key at the end of the file; creates the file when missing;
// - value absent: deletes that key; key absent: deletes that section with all its lines.
// Every other line of the file stays as it was. A value that the reader would change
// (outer blanks, outer matching quotes) is written in double quotes so that it reads back
// unchanged. The file is written whole to a temporary file in the same folder and renamed over
// the old one, so a failed write leaves the old file intact.
// False when the section is absent, when a name or value cannot be stored in the file's
// syntax (a line break or NUL anywhere, "=" in a key or "]" in a section name, a key starting
// with ";" or "[", a name that is empty after trimming) or has a character outside
// Windows-1252, or when the file cannot be read or written; the file is then unchanged.
bool writePrivateProfileString(const std::optional<std::string>& section,
                               const std::optional<std::string>& key,
                               const std::optional<std::string>& value,
                               const std::filesystem::path& file);

} // namespace os
