/*
 * Holds the program's version data in one constant object and turns version numbers into text.
 */
#include "datamodel/VersionInfo.h"

namespace dtm {

const VersionInformation& productVersionInformation() {
    // Built at the first call, once even when threads call together, and then kept, so the
    // reference stays valid.
    static const VersionInformation version{
        .ApplicationTitle = "MVC340DTM",
        .CompanyName = "Flow Instruments",
        .FileDescription = "FDT1.2-DTM for MVC340 HART",
        .Comments = "2026-12-19",
        .Major = 1,
        .Minor = 0,
        .Build = 0,
        .Revision = 0,
    };
    return version;
}

std::string versionText(const VersionInformation& version) {
    // Versions that differ only in Build give the same text.
    return std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." +
           std::to_string(version.Revision);
}

} // namespace dtm
