#include "support/Instance.h"

#include "catalogue/CatalogueRules.h"
#include "os/Process.h"

namespace fuzzsupport {

namespace {

// The catalogue and its rules, built from fixed inputs so that every run builds the same data
// set: the identity of the shipped identity document and the shipped repetition count; no
// trace-file check.
dtm::RuleHooks catalogueHooks() {
    return dtm::catalogueRuleHooks(dtm::CatalogueInputs{.dtmName = "MVC340",
                                                        .manufacturerId = 60,
                                                        .deviceTypeId = 164,
                                                        .versionText = "3.0.12",
                                                        .deviceBusyRetries = "3",
                                                        .checkTraceFileSize = {}});
}

} // namespace

Instance::Instance(int32_t languageId) : model(catalogueHooks()) {
    context.setDataModel(&model);
    model.CreateModel(context);
    model.SetLanguage(context, languageId);
    for (const auto& item : context.get_DataSet().Elements()) {
        item->InitNew("", context);
    }
}

std::vector<std::shared_ptr<dtm::clsDataElement>> Instance::elements() {
    std::vector<std::shared_ptr<dtm::clsDataElement>> all;
    for (const auto& item : context.get_DataSet().Elements()) {
        all.push_back(dtm::element(context.get_DataSet(), item->get_Name()));
    }
    return all;
}

void useResourcesFolder() {
    os::Process::instance().programFolder().set(DTM_RESOURCES_DIR);
}

} // namespace fuzzsupport
