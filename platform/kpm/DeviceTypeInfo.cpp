#include "kpm/DeviceTypeInfo.h"

#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/XmlSupport.h"
#include "kpm/FdtDocumentSupport.h"
#include "kpm/FdtDocuments.h"

#include <optional>
#include <utility>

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

// An attribute's value on one line: a line break or another control character in the file
// becomes a blank.
std::string lineOf(pugi::xml_attribute attribute) {
    std::string text = attribute.value();
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return text;
}

DeviceTypeDetails detailsOf(pugi::xml_node node) {
    const pugi::xml_node version = node.child("fdt:VersionInformation");
    return DeviceTypeDetails{
        .name = lineOf(version.attribute("name")),
        .version = lineOf(version.attribute("version")),
        .date = lineOf(version.attribute("date")),
        .manufacturerId = lineOf(node.attribute("manufacturerId")),
        .deviceTypeId = lineOf(node.attribute("deviceTypeId")),
        .descriptor = lineOf(node.attribute("descriptor")),
        .classificationId = lineOf(node.attribute("classificationId")),
        .subDeviceType = lineOf(node.attribute("subDeviceType")),
    };
}

} // namespace

std::string DeviceTypeDetails::text() const {
    const std::pair<const char*, const std::string*> items[] = {
        {"Device", &name},
        {"Version", &version},
        {"Date", &date},
        {"Manufacturer id", &manufacturerId},
        {"Device type id", &deviceTypeId},
        {"Classification", &classificationId},
        {"Sub-type", &subDeviceType},
    };
    std::string text;
    for (const auto& [label, value] : items) {
        if (value->empty()) {
            continue;
        }
        if (!text.empty()) {
            text += "\r\n";
        }
        text += std::string(label) + ": " + *value;
    }
    return text;
}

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
        supported->DeviceTypeInformation = detailsOf(node);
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

} // namespace kpm
