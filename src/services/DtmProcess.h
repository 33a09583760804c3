#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kpm {
class DictionaryCache;
} // namespace kpm

namespace dtm {

// The DTM identity read from "XMLData/DTMInformation.xml" at each creation of a DTMMain (the
// last writer wins); the catalogue's initial values and every trace line use it.
struct DtmIdentity {
    uint8_t DTMManufacturerId = 0;
    uint8_t DTMDeviceTypeId = 0;
    std::string DTMVersionName;
};

// What a reading of the configuration file saw of it: its path, size and modification time. A
// file that still looks the same holds the same values.
struct FileStamp {
    std::filesystem::path file;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;

    bool operator==(const FileStamp&) const = default;
};

// The file's path, size and modification time; none when it cannot be seen (missing, for
// example).
std::optional<FileStamp> fileStampOf(const std::filesystem::path& file);

// A value read from the configuration file and how the file looked when it was read.
struct ConfigurationValue {
    FileStamp read;
    std::string value;
};

class IniFileContents;

// The configuration file read whole and how it looked when it was read.
struct ConfigurationFile {
    FileStamp read;
    std::shared_ptr<const IniFileContents> contents;
};

// The only process-wide state of the system, shared by all DTM instances of the process: the
// trace mode, the DTM identity and the parsed dictionary files (immutable, shared to save
// memory). Everything else hangs off a DTMMain and its context. Used from the frame's single
// thread.
class DtmProcess {
public:
    // The library's process object.
    static DtmProcess& instance();

    // The configuration's "Trace" value once a non-empty one was read; "" until then.
    std::string traceMode;
    // Values read from the configuration file, by section and key (ReadConfigurationValue).
    std::map<std::pair<std::string, std::string>, ConfigurationValue> configurationValues;
    // The configuration file's last reading, which answers the keys not asked for before while
    // the file looks the same (ReadConfigurationValue).
    std::optional<ConfigurationFile> configuration;
    DtmIdentity identity;
    // The dictionary files parsed in this process, each shared by the instances that read it.
    kpm::DictionaryCache& dictionaries() { return *m_dictionaries; }

    // A default-constructed object is the state of a freshly loaded library.
    DtmProcess();
    ~DtmProcess();
    DtmProcess(DtmProcess&&) noexcept;
    DtmProcess& operator=(DtmProcess&&) noexcept;

private:
    std::unique_ptr<kpm::DictionaryCache> m_dictionaries;
};

} // namespace dtm
