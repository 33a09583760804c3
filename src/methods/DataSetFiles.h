#pragma once

#include "base/Locale.h"
#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dtm {

class clsDataElement;

// Data-set files: copies of the values of a device instance's data set, kept in the folder
// "DataSets" of the program folder for loading into another instance. A file is an INI file in
// Windows-1252 with CR LF line ends, one section per element in the data set's order and
// nothing else:
//   [~/Tag]
//   value=FT-101
//   [~/Address]
//   value=0
//   ...
// Every element with a value takes part except "DeviceBusyRetries" (the configuration file
// supplies it), "IsMethodRunning" (run-time state) and the device password, which is never
// written to a file.

// The data-set folder. The program never creates it: the build and the installation do.
std::filesystem::path dataSetFolder();

// Developer mode, in which data sets can also be saved: [Advanced] "DTMFeatures" of the
// configuration file is exactly "True" (letter case counting). Read anew at every call.
bool developerMode();

// The file of the data-set folder that name stands for; nullopt when name is not a bare file
// name (empty, ".", "..", or holding "/", "\", ":" or NUL) or when the path, with its links
// resolved, does not lie directly inside the data-set folder. A typed name can thus never
// reach a file elsewhere ("../Resources/DTM.ini", "/etc/passwd", a link that leads out).
std::optional<std::filesystem::path> dataSetFilePath(std::string_view name);

// Whether the element has a section in a data-set file: it holds a value (its ValueType is not
// 0) and it is none of "DeviceBusyRetries", "IsMethodRunning" and the device password (names
// compared exactly).
bool qualifiesForDataSetFile(const clsDataElement& element);

// The text of the data set's file (UTF-8, CR LF line ends): two lines per qualifying element,
// "[" name "]" and "value=" with the text of its TransientValue under locale.
std::string dataSetFileText(const kpm::DataSet& dataSet, const vb::Locale& locale);

// Writes the data set's file, replacing a file of that name whole. False when it cannot be
// written; the file is then as it was. Nothing of the data set changes.
bool storeDataSetFile(const kpm::DataSet& dataSet, const vb::Locale& locale,
                      const std::filesystem::path& file);

// The largest data-set file that is loaded (1 MiB): a data set of every element takes a few
// kilobytes, and a file far beyond that is no data set of this device. The bound also keeps
// the load of any file well within a second.
constexpr std::uintmax_t maxDataSetFileSize = std::uintmax_t{1} << 20;

enum class DataSetLoad {
    loaded,    // the file's sections were loaded
    noSection, // nothing loaded: the file holds no section (missing, empty, not an INI file)
    tooLarge,  // nothing loaded: the file is larger than maxDataSetFileSize
};

// Loads a data-set file into the data set: for each section, in the file's order, that names
// an element, the section's "value" converted by the element's value type under locale becomes
// its TransientValue (a text that does not convert, or gives a whole number beyond what the
// element's type holds, leaves the value as it was, and so does a value that the data model's
// rules refuse), and the change is notified either way, so that the data model's rules and the
// windows see each value before the next section is read. Sections naming no element are
// skipped, and so is a section of "IsMethodRunning": the flag of the method that runs this
// load is not the file's to change. Section and key names match ignoring case, a value loses
// its outer blanks and one pair of outer quotes, and the first section and key of a name
// count, as for every INI file of the program; the file is read once. Nothing else is touched
// (no status bit, PersistentValue or DeviceValue; nothing is sent).
DataSetLoad loadDataSetFile(kpm::DataSet& dataSet, const vb::Locale& locale,
                            const std::filesystem::path& file);

} // namespace dtm
