#include "services/DtmProcess.h"

#include "kpm/DictionaryCache.h"

#include <system_error>

namespace dtm {

std::optional<FileStamp> fileStampOf(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::directory_entry entry(file, error);
    if (error) {
        return std::nullopt;
    }
    FileStamp stamp{file, entry.file_size(error), {}};
    if (error) {
        return std::nullopt;
    }
    stamp.modified = entry.last_write_time(error);
    if (error) {
        return std::nullopt;
    }
    return stamp;
}

DtmProcess::DtmProcess() : m_dictionaries(std::make_unique<kpm::DictionaryCache>()) {}
DtmProcess::~DtmProcess() = default;
DtmProcess::DtmProcess(DtmProcess&&) noexcept = default;
DtmProcess& DtmProcess::operator=(DtmProcess&&) noexcept = default;

DtmProcess& DtmProcess::instance() {
    static DtmProcess process;
    return process;
}

} // namespace dtm
