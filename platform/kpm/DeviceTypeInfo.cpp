#include "kpm/DeviceTypeInfo.h"

#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/XmlSupport.h"
#include "kpm/FdtDocumentSupport.h"
#include "kpm/FdtDocuments.h"
#include "kpm/RuntimeXmlSupport.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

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

// A supported type of the identity file, as FindSupportedType gives it.
struct SupportedType {
    uint8_t manufacturerId = 0;
    uint8_t deviceTypeId = 0;
    DeviceTypeDetails details;
    std::string name;
    std::string vendor;
    std::string version;
};

// The supported types with valid ids of one identity file's text, in the file's order.
struct IdentityFile {
    std::string file;
    std::string text;
    std::vector<SupportedType> types;
};

// The whole file; nothing when it cannot be opened or read.
std::optional<std::string> fileText(const std::string& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        text.append(buffer, count);
    }
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        return std::nullopt;
    }
    return text;
}

// The identity file of the context's XML data folder, read afresh each time. What its text
// says is kept for the process while the text stays the same: every instance reads the same
// file, and parsing it again would give the same types. Null when the file is missing or
// unreadable.
std::shared_ptr<const IdentityFile> identityFile(DTMContext& context) {
    // The folder's path joined with the file's name as operator/ joins them, without
    // splitting the path into its parts.
    std::string file = context.get_XmlSupport().get_XmlDataPath().native();
    if (!file.empty() && file.back() != '/') {
        file += '/';
    }
    file += "DTMInformation.xml";
    std::optional<std::string> text = fileText(file);
    if (!text) {
        return nullptr;
    }
    static std::mutex keptLock;
    static std::shared_ptr<const IdentityFile> kept;
    {
        const std::lock_guard lock(keptLock);
        if (kept && kept->file == file && kept->text == *text) {
            return kept;
        }
    }
    pugi::xml_document document;
    if (!document.load_buffer(text->data(), text->size())) {
        return nullptr;
    }
    auto read = std::make_shared<IdentityFile>();
    for (const pugi::xml_node node : elementsAt(document, fdtdoc::supportedDeviceTypesSteps)) {
        const std::optional<uint8_t> manufacturer = idAttribute(node, "manufacturerId");
        const std::optional<uint8_t> deviceType = idAttribute(node, "deviceTypeId");
        if (!manufacturer || !deviceType) {
            continue;
        }
        const pugi::xml_node version = node.child("fdt:VersionInformation");
        read->types.push_back(SupportedType{
            .manufacturerId = *manufacturer,
            .deviceTypeId = *deviceType,
            .details = detailsOf(node),
            .name = version.attribute("name").value(),
            .vendor = version.attribute("vendor").value(),
            .version = version.attribute("version").value(),
        });
    }
    read->file = file;
    read->text = std::move(*text);
    std::shared_ptr<const IdentityFile> made = std::move(read);
    const std::lock_guard lock(keptLock);
    kept = made;
    return made;
}

// The ids of the last device-type document read with the runtime's own XmlSupport, which
// reads a text the same way every time: the frame hands every instance the same document.
struct ReadIds {
    std::string text;
    uint8_t manufacturerId = 0;
    uint8_t deviceTypeId = 0;
};
std::mutex readIdsLock;
std::optional<ReadIds> lastReadIds;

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
    const XmlSupport& xml = context.get_XmlSupport();
    const bool ownXml = typeid(xml) == typeid(RuntimeXmlSupport);
    if (ownXml) {
        const std::lock_guard lock(readIdsLock);
        if (lastReadIds && lastReadIds->text == deviceType) {
            ManufacturerId = vb::Variant(lastReadIds->manufacturerId);
            DeviceTypeId = vb::Variant(lastReadIds->deviceTypeId);
            m_failure.clear();
            return true;
        }
    }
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
    if (ownXml) {
        const std::lock_guard lock(readIdsLock);
        lastReadIds = ReadIds{deviceType, *manufacturer, *deviceTypeId};
    }
    return true;
}

std::shared_ptr<DeviceTypeInfo> DeviceTypeInfo::FindSupportedType(DTMContext& context) const {
    if (ManufacturerId.type() != vb::VarType::Byte || DeviceTypeId.type() != vb::VarType::Byte) {
        return nullptr;
    }
    const std::shared_ptr<const IdentityFile> identity = identityFile(context);
    if (!identity) {
        return nullptr;
    }
    for (const SupportedType& type : identity->types) {
        if (type.manufacturerId != ManufacturerId.asByte() ||
            type.deviceTypeId != DeviceTypeId.asByte()) {
            continue;
        }
        auto supported = std::make_shared<DeviceTypeInfo>();
        supported->ManufacturerId = ManufacturerId;
        supported->DeviceTypeId = DeviceTypeId;
        supported->DeviceTypeInformation = type.details;
        supported->DeviceTypeAttr1 = type.name;
        supported->DeviceTypeAttr2 = type.vendor;
        supported->DeviceTypeAttr3 = type.version;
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
