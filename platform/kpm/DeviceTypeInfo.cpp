#include "kpm/DeviceTypeInfo.h"

#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/XmlSupport.h"
#include "kpm/FdtDocumentSupport.h"
#include "kpm/FdtDocuments.h"

#include <optional>
#include <sstream>

namespace kpm {

namespace {

constexpr const char* deviceTypeElement = "fdt:DtmDeviceType";

std::optional<uint8_t> idAttribute(pugi::xml_node node, const char* name) {
    const std::optional<int64_t> value = fdtdoc::integerAttribute(node, name, 0, 255);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(*value);
}

std::string nodeText(pugi::xml_node node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

} // namespace

bool DeviceTypeInfo::ParseDeviceType(const std::string& deviceType, DTMContext& context) {
    pugi::xml_document document;
    const pugi::xml_node type =
        fdtdoc::readDocument(context, deviceType, document, deviceTypeElement, m_failure);
    if (!type) {
        return false;
    }
    const std::optional<uint8_t> manufacturer = idAttribute(type, "manufacturerId");
    const std::optional<uint8_t> deviceTypeId = idAttribute(type, "deviceTypeId");
    if (!manufacturer || !deviceTypeId) {
        m_failure = "the device type needs \"manufacturerId\" and \"deviceTypeId\", each a "
                    "number from 0 to 255";
        return false;
    }
    ManufacturerId = vb::Variant(*manufacturer);
    DeviceTypeId = vb::Variant(*deviceTypeId);
    m_failure.clear();
    return true;
}

std::shared_ptr<DeviceTypeInfo> DeviceTypeInfo::FindSupportedType(DTMContext& context) const {
    if (ManufacturerId.type() != vb::VarType::Byte || DeviceTypeId.type() != vb::VarType::Byte) {
        return nullptr;
    }
    pugi::xml_document document;
    for (const pugi::xpath_node& candidate : fdtdoc::supportedDeviceTypes(context, document)) {
        const pugi::xml_node node = candidate.node();
        if (idAttribute(node, "manufacturerId") != ManufacturerId.asByte() ||
            idAttribute(node, "deviceTypeId") != DeviceTypeId.asByte()) {
            continue;
        }
        auto supported = std::make_shared<DeviceTypeInfo>();
        supported->ManufacturerId = ManufacturerId;
        supported->DeviceTypeId = DeviceTypeId;
        supported->DeviceTypeInformation = nodeText(node);
        const pugi::xml_node version = node.child("fdt:VersionInformation");
        supported->DeviceTypeAttr1 = version.attribute("name").value();
        supported->DeviceTypeAttr2 = version.attribute("vendor").value();
        supported->DeviceTypeAttr3 = version.attribute("version").value();
        return supported;
    }
    return nullptr;
}

std::string DeviceTypeInfo::GetXml() const {
    if (ManufacturerId.type() != vb::VarType::Byte || DeviceTypeId.type() != vb::VarType::Byte) {
        return "";
    }
    return buildDeviceTypeDocument(ManufacturerId.asByte(), DeviceTypeId.asByte());
}

std::string DeviceTypeInfo::nodeAttribute(const char* name, bool ofVersion) const {
    pugi::xml_document document;
    if (DeviceTypeInformation.empty() || !document.load_string(DeviceTypeInformation.c_str())) {
        return "";
    }
    pugi::xml_node node = document.child(deviceTypeElement);
    if (ofVersion) {
        node = node.child("fdt:VersionInformation");
    }
    return node.attribute(name).value();
}

std::string DeviceTypeInfo::DeviceDate() const {
    return nodeAttribute("date", true);
}

std::string DeviceTypeInfo::DeviceDescriptor() const {
    return nodeAttribute("descriptor", false);
}

std::string DeviceTypeInfo::ClassificationId() const {
    return nodeAttribute("classificationId", false);
}

std::string DeviceTypeInfo::SubDeviceType() const {
    return nodeAttribute("subDeviceType", false);
}

} // namespace kpm
