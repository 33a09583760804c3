#pragma once

#include <cstdint>
#include <string>

namespace dtm {

// The program's build and version information: what the frame learns as the device type
// manager's name, maker, version, date and description.
struct VersionInformation {
    std::string ApplicationTitle;
    std::string CompanyName;
    std::string FileDescription;
    // Free text of the build; carries the build date, as a date text.
    std::string Comments;
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Build = 0;
    int32_t Revision = 0;
};

// The version information this program was built with.
const VersionInformation& productVersionInformation();

// Major, minor and revision number in decimal without leading zeros, joined by "." (version
// 1.1.0.7 gives "1.1.7"): the text of DTMVersion and of the element "VersionNr".
std::string versionText(const VersionInformation& version);

} // namespace dtm
