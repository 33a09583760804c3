#pragma once

#include "interfaces/kpm/Forward.h"

#include <string>

namespace kpm {

// Builds the FDT information document of the device type manager:
//   <FDT xmlns="x-schema:DTMInformationSchema.xml" xmlns:fdt="...">
//     <DtmInfo name="..." vendor="..." version="..." date="..." descriptor="...">
//       <DtmDeviceTypes>
//         <fdt:DtmDeviceType manufacturerId="60" deviceTypeId="164" deviceIcon="PathToDeviceIcon"
//                            descriptor="..."> <fdt:VersionInformation .../> ...
// The DTM's name, vendor, version, date and description are the data model's; the device types
// are those of the identity file "DTMInformation.xml" of the context's XML data folder (none
// when it is missing or unreadable), each with the placeholder "PathToDeviceIcon" for its icon
// and the dictionary's "DTMDocuments" text "device_type_descriptor". The device type manager
// creates one per information request.
class InformationBuilder {
public:
    // The document; raises vb::Error 91 when the data set has no data model.
    std::string Build(DTMContext& context);
};

} // namespace kpm
