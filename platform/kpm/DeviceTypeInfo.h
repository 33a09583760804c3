#pragma once

#include "base/Variant.h"
#include "interfaces/kpm/Forward.h"

#include <memory>
#include <string>

namespace kpm {

// A device type: the one the frame named for a device instance (the FDT device-type document,
// see "kpm/FdtDocuments.h") or one that this DTM supports (an "fdt:DtmDeviceType" of the
// identity file "DTMInformation.xml" in the context's XML data folder). Created by the device
// type manager and held by the context as the instance's DeviceType.
class DeviceTypeInfo {
public:
    // The ids as Bytes; Empty until a type was parsed.
    vb::Variant ManufacturerId;
    vb::Variant DeviceTypeId;
    // Of a supported type: its "fdt:DtmDeviceType" node as XML text, and the "name", "vendor"
    // and "version" of its "fdt:VersionInformation"; "" for a type the frame named, until they
    // are copied from the supported type.
    std::string DeviceTypeInformation;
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
    std::string DeviceDate() const;
    std::string DeviceDescriptor() const;
    std::string ClassificationId() const;
    std::string SubDeviceType() const;

    const std::string& failure() const { return m_failure; }

private:
    // An attribute of the type's node, or of its version information when ofVersion is True.
    std::string nodeAttribute(const char* name, bool ofVersion) const;

    std::string m_failure;
};

} // namespace kpm
