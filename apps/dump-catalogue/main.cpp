// dump-catalogue [program folder]
//
// Creates a data model as a new device instance does and prints its data set as CSV, one line
// per element in the data set's order. The identity comes from "XMLData/DTMInformation.xml"
// and the repetition count from "Resources/DTM.ini" of the program folder (by default the
// folder named by MVC340_DTM_PROGRAM_FOLDER, else the program's own). Nothing is written.

#include "catalogue/CatalogueCsv.h"
#include "catalogue/CreateDataElements.h"
#include "datamodel/RuleHooks.h"
#include "datamodel/clsDataModel.h"
#include "kpm/RuntimeContext.h"
#include "os/Process.h"
#include "services/DtmProcess.h"

#include <pugixml.hpp>

#include <exception>
#include <filesystem>
#include <iostream>

namespace {

// The identity attributes of the program folder's identity document; false when it cannot be
// read.
bool readIdentity(const std::filesystem::path& folder, dtm::DtmIdentity& identity) {
    pugi::xml_document document;
    if (!document.load_file((folder / "XMLData" / "DTMInformation.xml").c_str())) {
        return false;
    }
    const pugi::xml_node type =
        document.select_node("/FDT/DtmInfo/DtmDeviceTypes/fdt:DtmDeviceType").node();
    if (!type) {
        return false;
    }
    identity.DTMManufacturerId = static_cast<uint8_t>(type.attribute("manufacturerId").as_uint());
    identity.DTMDeviceTypeId = static_cast<uint8_t>(type.attribute("deviceTypeId").as_uint());
    identity.DTMVersionName = type.child("fdt:VersionInformation").attribute("name").as_string();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: dump-catalogue [program folder]\n";
        return 2;
    }
    try {
        os::ProgramFolder& programFolder = os::Process::instance().programFolder();
        if (argc == 2) {
            programFolder.set(argv[1]);
        }
        const std::filesystem::path folder = programFolder.get();
        if (!readIdentity(folder, dtm::DtmProcess::instance().identity)) {
            std::cerr << "dump-catalogue: no identity document in " << folder << "\n";
            return 1;
        }
        // A listing leaves the program folder as it is: no trace-file check.
        dtm::CatalogueInputs inputs = dtm::currentCatalogueInputs();
        inputs.checkTraceFileSize = {};

        dtm::RuleHooks hooks;
        hooks.CreateDataElements = [&inputs](kpm::DataSet& parameters, kpm::DTMContext&) {
            dtm::CreateDataElements(parameters, inputs);
        };
        dtm::clsDataModel model(hooks);
        kpm::RuntimeContext context;
        context.setDataModel(&model);
        model.CreateModel(context);
        dtm::writeCatalogueCsv(std::cout, context.get_DataSet());
        return std::cout.good() ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "dump-catalogue: " << error.what() << "\n";
        return 1;
    }
}
