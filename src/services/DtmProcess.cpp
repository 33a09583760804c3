#include "services/DtmProcess.h"

#include "kpm/DictionaryCache.h"

#include <system_error>

namespace dtm {

std::optional<FileStamp> fileStampOf(const std::filesystem::path& file) {
    // Two looks at the file: its size (which fails for a missing file or a folder) and its time.
    std::error_code error;
    FileStamp stamp{file, std::filesystem::file_size(file, error), {}};
    if (error) {
        return std::nullopt;
    }
    stamp.modified = std::filesystem::last_write_time(file, error);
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
