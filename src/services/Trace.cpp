#include "services/Trace.h"

#include "base/Convert.h"
#include "base/DateTime.h"
#include "base/Text.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "os/Clock.h"
#include "services/DtmProcess.h"
#include "services/IniFile.h"
#include "services/ProgramFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace dtm {

namespace {

constexpr const char* traceSection = "TimeCritical";
constexpr const char* traceOn = "ExternalFile";
constexpr int32_t maxTraceFileSizeInMB = 1000;
constexpr int64_t bytesPerMB = 1000000;
// A tag shorter than this is filled with blanks on the right.
constexpr int32_t tagWidth = 8;

const vb::Locale& localeOf(kpm::DTMContext* context) {
    if (context != nullptr) {
        try {
            return context->get_Locale();
        } catch (...) {
            // The line is still written, with the English date form.
        }
    }
    return vb::Locale::english();
}

// The context's local time; without a context, the system's.
std::string timeStamp(kpm::DTMContext* context, const vb::Locale& locale) {
    os::SystemWallClock systemClock;
    os::WallClock& clock = context != nullptr ? context->get_WallClock() : systemClock;
    os::LocalDateTime now = clock.now();
    vb::Date date =
        vb::dateFromParts(now.year, now.month, now.day, now.hour, now.minute, now.second);
    return vb::CStr(vb::Variant(date), locale);
}

std::string tagPart(kpm::DTMContext& context, const vb::Locale& locale) {
    kpm::DataSet& dataSet = context.get_DataSet();
    if (dataSet.Count() == 0) {
        return "TAG N.A.: ";
    }
    std::string tag = vb::CStr(dataSet.Item("~/Tag")->get_TransientValue(), locale);
    if (tag.empty()) {
        return "EMPTYTAG: ";
    }
    int32_t length = vb::Len(tag);
    if (length < tagWidth) {
        tag.append(static_cast<std::size_t>(tagWidth - length), ' ');
    }
    return tag + ": ";
}

std::string systemTagPart(kpm::DTMContext& context) {
    std::string systemTag = context.get_SystemTag();
    return systemTag.empty() ? "EMPTY SYSTAG: " : systemTag + ": ";
}

// The tag and system-tag parts; a part the context cannot give reads "not available", so that
// a traced call never fails because of its trace line.
std::string instancePart(kpm::DTMContext* context, const vb::Locale& locale) {
    if (context == nullptr) {
        return "TAG N.A.: SYST. N.A.: ";
    }
    std::string part;
    try {
        part = tagPart(*context, locale);
    } catch (...) {
        part = "TAG N.A.: ";
    }
    try {
        part += systemTagPart(*context);
    } catch (...) {
        part += "SYST. N.A.: ";
    }
    return part;
}

// The trace mode, read from the configuration file while it is "". The file is read again only
// when its size or modification time changed, so a changed file still takes effect at the next
// call.
const std::string& traceMode() {
    DtmProcess& process = DtmProcess::instance();
    if (process.traceMode.empty()) {
        process.traceMode = ReadConfigurationValue(traceSection, "Trace");
    }
    return process.traceMode;
}

} // namespace

std::filesystem::path traceFilePath() {
    return programFolder() / "TraceInfoFile.txt";
}

void Trace(const std::string& source, const std::string& message,
           kpm::DTMContext* context) noexcept {
    try {
        if (traceMode() != traceOn) {
            return;
        }
        const vb::Locale& locale = localeOf(context);
        std::string stamp;
        try {
            stamp = timeStamp(context, locale);
        } catch (...) {
            // A clock outside the date range: the line goes without its time stamp.
        }
        AppendTraceLine(stamp + " " + DtmProcess::instance().identity.DTMVersionName + ": " +
                        instancePart(context, locale) + source + ": " + message);
    } catch (...) {
        // Tracing never changes the outcome of the traced operation.
    }
}

vb::DateParts LocalNow(kpm::DTMContext& context) {
    const os::LocalDateTime now = context.get_WallClock().now();
    return {now.year, now.month, now.day, now.hour, now.minute, now.second};
}

bool AppendTraceLine(const std::string& line) noexcept {
    try {
        std::string bytes = vb::toAnsi(line);
        std::replace_if(
            bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        bytes += "\r\n";
        std::ofstream file(traceFilePath(), std::ios::binary | std::ios::app);
        if (!file) {
            return false;
        }
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.close();
        return !file.fail();
    } catch (...) {
        return false;
    }
}

void checkTraceFileSize() noexcept {
    try {
        int32_t n = 0;
        try {
            // Read again only when the file's size or modification time changed.
            n = vb::CLng(vb::Variant(ReadConfigurationValue(traceSection, "TraceFileSizeInMB")),
                         vb::Locale::english());
        } catch (...) {
            // Missing or no number: no size is allowed.
        }
        n = std::min(n, maxTraceFileSizeInMB);
        int64_t limit = static_cast<int64_t>(n) * bytesPerMB;
        std::error_code error;
        const std::filesystem::path file = traceFilePath();
        auto size = std::filesystem::file_size(file, error);
        if (!error && static_cast<int64_t>(size) > limit) {
            std::filesystem::remove(file, error);
        }
    } catch (...) {
        // The size check never stops the model's creation.
    }
}

} // namespace dtm
