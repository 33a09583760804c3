#pragma once

#include "base/DateTime.h"
#include "interfaces/kpm/Forward.h"

#include <filesystem>
#include <string>

namespace dtm {

// The trace file, "TraceInfoFile.txt" in the program folder: Windows-1252 text, one line per
// trace call, each ended by CR LF, only ever appended to.
std::filesystem::path traceFilePath();

// Writes one trace line when the configuration's [TimeCritical] "Trace" is exactly
// "ExternalFile":
//   <general date> <DTMVersionName>: <tag part><system-tag part><source>: <message>
// The mode is read from the configuration file while it is "" and held once it is not; while it
// is "", the file is read again only when its size or modification time changed since.
// The time is the context's wall clock; context may be null (then the system's clock gives the
// time). Never fails its caller: when the context cannot give the tag or the
// system tag, those parts read "TAG N.A.: " and "SYST. N.A.: " and the line is still written,
// and a line that cannot be written is lost silently.
void Trace(const std::string& source, const std::string& message,
           kpm::DTMContext* context) noexcept;

// The present local date and time of the context's wall clock, the clock of the trace lines' time
// stamps.
vb::DateParts LocalNow(kpm::DTMContext& context);

// Appends the line and CR LF to the trace file (created when missing) in one
// open-append-close; a CR or LF inside the line becomes a blank, so one call is one line.
// False when the file cannot be opened or written. Never throws.
bool AppendTraceLine(const std::string& line) noexcept;

// Keeps the trace file within [TimeCritical] "TraceFileSizeInMB" megabytes of 1,000,000
// bytes (at most 1000; a missing or non-numeric value counts as 0): a longer file is deleted.
// Run at every data-model creation. Every failure is ignored.
void checkTraceFileSize() noexcept;

} // namespace dtm
