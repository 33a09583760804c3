#pragma once

#include "base/Variant.h"
#include "interfaces/kpm/Forward.h"

#include <memory>
#include <string>

namespace kpm {

// What the identity file says of a supported device type, item by item as its "fdt:DtmDeviceType"
// node and the node's "fdt:VersionInformation" give it ("" for an item it does not give).
struct DeviceTypeDetails {
    std::string name;
    std::string version;
    std::string date;
    std::string manufacturerId;
    std::string deviceTypeId;
    std::string descriptor;
    std::string classificationId;
    std::string subDeviceType;

    // The information for a person, one line per item that the file gives, lines joined with a
    // carriage return and line feed ("Device: MVC340", "Version: 1.00", "Date: 2026-12-19",
    // "Manufacturer id: 60", "Device type id: 164", "Classification: Flow", "Sub-type: HART").
    // The vendor and the descriptor have texts of their own (DeviceVendor, DeviceDescriptor) and
    // are shown beside it, so they are not repeated here.
    std::string text() const;
    bool operator==(const DeviceTypeDetails&) const = default;
};

// A device type: the one the frame named for a device instance (the FDT device-type document,
// see "kpm/FdtDocuments.h") or one that this DTM supports (an "fdt:DtmDeviceType" of the
// identity file "DTMInformation.xml" in the context's XML data folder). Created by the device
// type manager and held by the context as the instance's DeviceType.
class DeviceTypeInfo {
public:
    // The ids as Bytes; Empty until a type was parsed.
    vb::Variant ManufacturerId;
    vb::Variant DeviceTypeId;
    // Of a supported type: what the identity file says of it, and the "name", "vendor" and
    // "version" of its "fdt:VersionInformation"; empty for a type the frame named, until they
    // are copied from the supported type.
    DeviceTypeDetails DeviceTypeInformation;
    std::string DeviceTypeAttr1;
    std::string DeviceTypeAttr2;
    std::string DeviceTypeAttr3;

    // Takes the ids from the frame's device-type document; False, changing nothing, when the
    // text is no such document or an id is missing or no number from 0 to 255. failure() says
    // why.
    bool ParseDeviceType(const std::string& deviceType, DTMContext& context);
    // The supported type with the same two ids, read afresh from the identity file; null when
    // this type has no ids, the file is missing or unreadable, or it lists no such type.
    std::shared_ptr<DeviceTypeInfo> FindSupportedType(DTMContext& context) const;
    // This type's ids as a device-type document; "" while it has none.
    std::string GetXml() const;

    // The texts of a supported type (or of one that they were copied to); "" while it has
    // none. The name and the vendor are DeviceTypeAttr1 and DeviceTypeAttr2; the date comes
    // from its "fdt:VersionInformation", the descriptor, the classification and the sub-type
    // from the attributes "descriptor", "classificationId" and "subDeviceType" of its node.
    std::string DeviceName() const { return DeviceTypeAttr1; }
    std::string DeviceVendor() const { return DeviceTypeAttr2; }
    std::string DeviceDate() const { return DeviceTypeInformation.date; }
    std::string DeviceDescriptor() const { return DeviceTypeInformation.descriptor; }
    std::string ClassificationId() const { return DeviceTypeInformation.classificationId; }
    std::string SubDeviceType() const { return DeviceTypeInformation.subDeviceType; }

    const std::string& failure() const { return m_failure; }

private:
    std::string m_failure;
};

} // namespace kpm
