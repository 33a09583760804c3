#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {
class ProfileFile;
}

namespace dtm {

// The program folder's configuration file, "Resources/DTM.ini" (read only; nothing in the
// system writes it).
std::filesystem::path configurationFilePath();

// The profile reader that ReadIniString asks: the arguments and answer of
// os::getPrivateProfileString (section, key, default, buffer, buffer size, file).
using ProfileReader = std::function<std::size_t(
    const std::optional<std::string>& section, const std::optional<std::string>& key,
    std::string_view defaultValue, std::string& buffer, std::size_t size,
    const std::filesystem::path& file)>;

// The value of key in section of the INI file fileName, "" when the file, the section or the
// key is missing. An absent section (std::nullopt, as distinct from "") answers the names of
// all sections, an absent key the names of all keys of the section, each name followed by a
// NUL. The buffer starts at 256 characters and doubles while the answer fills it, so a value of
// any length is read whole.
std::string ReadIniString(const std::filesystem::path& fileName,
                          const std::optional<std::string>& section,
                          const std::optional<std::string>& key);
// The same through the given reader (tests count and inspect the reads with it).
std::string ReadIniString(const std::filesystem::path& fileName,
                          const std::optional<std::string>& section,
                          const std::optional<std::string>& key, const ProfileReader& reader);

// An INI file read once, for a reader that asks many values of one file: ReadString answers
// what ReadIniString answers for the file as it was read (a value, or in list form the names of
// the sections or of a section's keys), without reading the file again.
class IniFileContents {
public:
    std::string ReadString(const std::optional<std::string>& section,
                           const std::optional<std::string>& key) const;

private:
    friend std::optional<IniFileContents> ReadIniFile(const std::filesystem::path&, std::uintmax_t);
    std::shared_ptr<const os::ProfileFile> m_file;
};

// Reads the INI file fileName once; nullopt, reading no more of it, when it is larger than
// maxBytes bytes. A missing or unreadable file, or one that is no regular file, reads as an
// empty one (as ReadIniString answers for it).
std::optional<IniFileContents> ReadIniFile(const std::filesystem::path& fileName,
                                           std::uintmax_t maxBytes);

// The value of key in section of the configuration file as ReadIniString reads it. The file is
// read again only when its size or modification time differ from the reading kept for that
// section and key (or when it cannot be seen), so a changed file still takes effect at the next
// call.
std::string ReadConfigurationValue(const std::string& section, const std::string& key);

// Splits a NUL-terminated name list (as ReadIniString's list form gives it) into items, which
// it replaces: the names before the first empty name or the end, a text after the last NUL
// not taken. Without any name, items holds two empty texts. No length limit.
void SplitNullList(std::string_view text, std::vector<std::string>& items);

} // namespace dtm
