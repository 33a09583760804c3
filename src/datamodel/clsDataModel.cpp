#include "datamodel/clsDataModel.h"

#include <utility>

namespace dtm {

clsDataModel::clsDataModel(RuleHooks hooks, VersionInformation version)
    : m_hooks(std::move(hooks)), m_version(std::move(version)) {}

clsDataModel::~clsDataModel() = default;

void clsDataModel::EvaluateDataSetState(kpm::DataSet&) {}
kpm::HARTUnits* clsDataModel::HARTUnits() const {
    return m_HARTUnits.get();
}
std::string clsDataModel::DTMName() const {
    return m_version.ApplicationTitle;
}
std::string clsDataModel::DTMVendor() const {
    return m_version.CompanyName;
}
std::string clsDataModel::DTMVersion() const {
    return versionText(m_version);
}
vb::Variant clsDataModel::DTMDate() const {
    return vb::Variant(vb::Date{});
}
std::string clsDataModel::DTMDescriptor() const {
    return m_version.FileDescription;
}
void clsDataModel::CreateModel(kpm::DTMContext&) {}
void clsDataModel::SetLanguage(kpm::DTMContext&, int32_t) {}
void clsDataModel::DataChanged(kpm::IPrivateDataElement&, kpm::DTMContext&) {}
void clsDataModel::DataSetChanged(kpm::DTMContext&) {}
bool clsDataModel::BuildTransactionRequest(kpm::DTMContext&, kpm::HARTTransaction&, bool,
                                           kpm::IPrivateDataElement&) {
    return false;
}
bool clsDataModel::ReadTransactionResponse(kpm::DTMContext&, kpm::HARTTransaction&, bool,
                                           kpm::IPrivateDataElement&) {
    return false;
}

} // namespace dtm
