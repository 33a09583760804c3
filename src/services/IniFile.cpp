#include "services/IniFile.h"

#include "base/Text.h"
#include "os/Ini.h"
#include "services/DtmProcess.h"
#include "services/ProgramFiles.h"

#include <algorithm>
#include <limits>
#include <string>

namespace dtm {

namespace {

constexpr std::size_t initialBufferSize = 256;

} // namespace

namespace {

// The configuration file of the program folder as it stands. Joining the path's parts costs
// more than comparing the folder's text, so the file of the last folder is kept (per thread:
// nothing is shared).
const std::filesystem::path& configurationFile() {
    thread_local std::string keptFolder;
    thread_local std::filesystem::path kept;
    const std::filesystem::path folder = programFolder();
    if (kept.empty() || folder.native() != keptFolder) {
        kept = folder / "Resources" / "DTM.ini";
        keptFolder = folder.native();
    }
    return kept;
}

} // namespace

std::filesystem::path configurationFilePath() {
    return configurationFile();
}

std::string ReadIniString(const std::filesystem::path& fileName,
                          const std::optional<std::string>& section,
                          const std::optional<std::string>& key) {
    return ReadIniString(fileName, section, key, os::getPrivateProfileString);
}

std::string ReadIniString(const std::filesystem::path& fileName,
                          const std::optional<std::string>& section,
                          const std::optional<std::string>& key, const ProfileReader& reader) {
    std::size_t size = initialBufferSize;
    std::string buffer;
    for (;;) {
        std::size_t n = reader(section, key, "", buffer, size, fileName);
        // size - 1: a value was cut; size - 2: a list was cut. (A value of exactly size - 2
        // characters costs one more read, which does no harm.)
        if (n == size - 1 || n == size - 2) {
            size *= 2;
            continue;
        }
        return vb::Left(buffer, static_cast<int32_t>(n));
    }
}

std::string IniFileContents::ReadString(const std::optional<std::string>& section,
                                        const std::optional<std::string>& key) const {
    return m_file->read(section, key, "");
}

std::optional<IniFileContents> ReadIniFile(const std::filesystem::path& fileName,
                                           std::uintmax_t maxBytes) {
    std::optional<os::ProfileFile> file = os::readProfileFile(fileName, maxBytes);
    if (!file) {
        return std::nullopt;
    }
    IniFileContents contents;
    contents.m_file = std::make_shared<const os::ProfileFile>(std::move(*file));
    return contents;
}

std::string ReadConfigurationValue(const std::string& section, const std::string& key) {
    const std::filesystem::path& file = configurationFile();
    std::optional<FileStamp> stamp = fileStampOf(file);
    DtmProcess& process = DtmProcess::instance();
    auto& values = process.configurationValues;
    const auto kept = values.find({section, key});
    if (stamp && kept != values.end() && kept->second.read == *stamp) {
        return kept->second.value;
    }
    // One reading of the file answers every key while the file looks the same.
    if (!stamp || !process.configuration || process.configuration->read != *stamp) {
        process.configuration.reset();
        std::optional<IniFileContents> contents =
            ReadIniFile(file, std::numeric_limits<std::uintmax_t>::max());
        // A file changed again while it was read looks different at the next call, which reads
        // it once more; a file that cannot be seen is read at every call.
        if (!contents) {
            return ReadIniString(file, section, key);
        }
        if (stamp && fileStampOf(file) == stamp) {
            process.configuration = ConfigurationFile{
                *stamp, std::make_shared<const IniFileContents>(std::move(*contents))};
        } else {
            if (kept != values.end()) {
                values.erase(kept);
            }
            return contents->ReadString(section, key);
        }
    }
    std::string value = process.configuration->contents->ReadString(section, key);
    values[{section, key}] = ConfigurationValue{std::move(*stamp), value};
    return value;
}

void SplitNullList(std::string_view text, std::vector<std::string>& items) {
    items.clear();
    items.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\0')));
    std::size_t start = 0;
    for (;;) {
        std::size_t nul = text.find('\0', start);
        // No further NUL, or an empty name: the list ends.
        if (nul == std::string_view::npos || nul == start) {
            break;
        }
        items.emplace_back(text.substr(start, nul - start));
        start = nul + 1;
    }
    if (items.empty()) {
        items.assign(2, std::string());
    }
}

} // namespace dtm
