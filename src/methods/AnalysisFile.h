#pragma once

#include "interfaces/kpm/Forward.h"

#include <filesystem>
#include <string>

namespace dtm {

// The analysis dump of a device instance's whole data set: an identification header of eleven
// lines (device type, this program's version, the data set's state), an empty line, then for
// every element in the data set's order, groups and commands included, ten lines with its four
// values, unit, validity, command error, device status and status word, and two empty lines.
// The four value lines of the device password end after their labels.
struct AnalysisDump {
    // The eleven header lines joined by CR LF, without a final line break.
    std::string headerText;
    // The whole file (UTF-8, CR LF line ends).
    std::string fileText;
    // Whether an element's status word is greater than 32 (a signed comparison: the pending
    // download bit alone is not an error, every other bit with it is).
    bool hasErrors = false;
    // Per such element its label, key and status word, for the user; not part of the file.
    std::string errorText;
};

// "Analysis.txt" in the program folder.
std::filesystem::path analysisFilePath();

// The dump of the context's data set as it is at this moment; reads the device type once.
AnalysisDump buildAnalysisDump(kpm::DTMContext& context);

// Writes the dump's file in Windows-1252, replacing an older dump whole. False when it cannot
// be written (no write access, a full disk); an older file is then as it was.
bool writeAnalysisFile(const std::filesystem::path& file, const AnalysisDump& dump);

} // namespace dtm
