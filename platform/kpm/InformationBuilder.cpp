/*
 * Assembles the information XML in one pass: the data model's identity becomes the attributes of
 * DtmInfo, then each supported device type is copied in below it and given an icon and a
 * descriptor before the tree is turned into text.
 */
#include "kpm/InformationBuilder.h"

#include "base/Error.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/IPrivateDataModel.h"
#include "interfaces/kpm/XmlSupport.h"
#include "kpm/FdtDocumentSupport.h"
#include "kpm/FdtDocuments.h"

namespace kpm {

namespace {
constexpr int errObjectNotSet = 91;
} // namespace

std::string InformationBuilder::Build(DTMContext& context) {
    const IPrivateDataModel* model = context.get_DataSet().DataModel();
    // Checked before any XML is built, since the attributes of DtmInfo are read through this
    // pointer.
    if (model == nullptr) {
        vb::raise(errObjectNotSet, "The information needs the data model of the data set.");
    }
    XmlSupport& xml = context.get_XmlSupport();
    pugi::xml_document document;
    pugi::xml_node info =
        xml.AddChild("DtmInfo", fdtdoc::newDocument(document, informationNamespace));
    xml.SetAttribute("name", vb::Variant(model->DTMName()), info);
    xml.SetAttribute("vendor", vb::Variant(model->DTMVendor()), info);
    xml.SetAttribute("version", vb::Variant(model->DTMVersion()), info);
    xml.SetAttribute("date", model->DTMDate(), info);
    xml.SetAttribute("descriptor", vb::Variant(model->DTMDescriptor()), info);
    pugi::xml_node types = xml.AddChild("DtmDeviceTypes", info);

    const std::string descriptor = fdtdoc::dictionaryText(context, "device_type_descriptor", "");
    // pugixml nodes are handles into their document, so identity has to outlive the loop;
    // append_copy puts a deep copy of each node into the document being built.
    pugi::xml_document identity;
    for (const pugi::xpath_node& supported : fdtdoc::supportedDeviceTypes(context, identity)) {
        pugi::xml_node type = types.append_copy(supported.node());
        xml.SetAttribute("deviceIcon", vb::Variant("PathToDeviceIcon"), type);
        xml.SetAttribute("descriptor", vb::Variant(descriptor), type);
    }
    return fdtdoc::documentText(document);
}

} // namespace kpm
