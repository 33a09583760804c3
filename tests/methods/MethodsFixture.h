#pragma once

// A device type manager of the shipped catalogue in its own program folder (with the folder
// DataSets that the build creates), on the frame's container and the simulated device.

#include "core/DtmFixture.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DataSet.h"
#include "services/DtmProcess.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace methodstest {

// The golden files hold LF line ends; the files written hold CR LF and no LF alone.
inline std::string goldenFile(const std::string& name) {
    std::ifstream in(std::filesystem::path(METHODS_GOLDEN_DIR) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text with every CR LF as LF; ADD_FAILUREs a CR or LF that is not part of a CR LF.
inline std::string withLfLineEnds(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        if ((bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) || bytes[i] == '\r') {
            ADD_FAILURE() << "line break other than CR LF at byte " << i;
        }
        text += bytes[i];
    }
    return text;
}

class MethodsFixture : public coretest::DtmFixture {
protected:
    MethodsFixture() { std::filesystem::create_directory(folder / "DataSets"); }

    dtm::clsDataElement& at(const std::string& key) {
        return *dtm::element(context().get_DataSet(), key);
    }
    kpm::DataSet& dataSet() { return context().get_DataSet(); }

    // Every file below the program folder with its bytes, to show that nothing was written.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
            if (entry.is_regular_file()) {
                all[std::filesystem::relative(entry.path(), folder.path()).string()] =
                    folder.readFile(std::filesystem::relative(entry.path(), folder.path()));
            }
        }
        return all;
    }
    // The files that differ from before (new, changed or gone), the trace file left aside.
    std::vector<std::string> changedFiles(const std::map<std::string, std::string>& before) const {
        std::map<std::string, std::string> now = files();
        std::vector<std::string> changed;
        for (const auto& [name, bytes] : now) {
            auto it = before.find(name);
            if ((it == before.end() || it->second != bytes) && name != "TraceInfoFile.txt") {
                changed.push_back(name);
            }
        }
        for (const auto& [name, bytes] : before) {
            if (!now.contains(name)) {
                changed.push_back(name);
            }
        }
        return changed;
    }
    // The configuration with the trace on, as in a program loaded anew with it (the shipped
    // configuration's trace mode, once read, holds for the rest of the run).
    void setConfiguration(const std::string& advanced) {
        folder.writeFile("Resources/DTM.ini",
                         "[TimeCritical]\r\nTrace=ExternalFile\r\nDeviceBusyRetries=3\r\n"
                         "[Advanced]\r\n" +
                             advanced);
        dtm::DtmProcess::instance().traceMode.clear();
    }
};

} // namespace methodstest
