#pragma once

#include "datamodel/VersionInfo.h"
#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <functional>
#include <string>

namespace dtm {

// What the catalogue's initial values take from outside when it is built.
struct CatalogueInputs {
    // The DTM name (the identity's version name): "~/Tag", "message", "UC013/tag" and
    // "UC013/descriptor" start with it.
    std::string dtmName;
    // The identity's manufacturer and device type ids, for "UC000/".
    uint8_t manufacturerId = 0;
    uint8_t deviceTypeId = 0;
    // "VersionNr": the system's version as "major.minor.revision".
    std::string versionText;
    // "DeviceBusyRetries": [TimeCritical] "DeviceBusyRetries" of the configuration file as read,
    // "" when it is missing.
    std::string deviceBusyRetries;
    // Keeps the trace file within its configured size; runs right after the DTM-level
    // elements. Never fails.
    std::function<void()> checkTraceFileSize;
};

// The inputs of this process: the DTM identity read at the last DTMMain creation, the given
// version and the configuration file's value read now, with the program's trace-file check.
CatalogueInputs
currentCatalogueInputs(const VersionInformation& version = productVersionInformation());

// Clears Parameters and builds the device's 203 data elements in it: the element factory makes
// each one, with its settings right after its creation, and Parameters takes a copy of it. An
// error of the data set or the factory ends the build there; the elements made before it stay.
// A build for the same inputs as the last complete one takes copies of the elements that build
// made, in the same steps.
void CreateDataElements(kpm::DataSet& Parameters, const CatalogueInputs& inputs);

} // namespace dtm
