#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

namespace kpm {

// Builds the FDT documentation of a device instance from a template of the context's XML data
// folder ("<name>.xml"):
//   <FDT xmlns="x-schema:DTMDocumentationSchema.xml" xmlns:fdt="...">
//     <DtmDocumentation>
//       <fdt:DeviceImage file="device.gif"/>
//       <DocumentationSection index="0" textKey="..." name="..."/> ... (index 0 to 11)
// In the document built, "DtmDocumentation" carries the context's "systemTag"; a section n is
// kept when the mask holds bit &H10000 shifted left by n, gets its dictionary name (as the
// function list's functions do) and holds one "DtmVariable" per element whose ElementMode
// holds that bit, in data-set order, with the element's "key", filled by the element's
// WriteToDocVariable. Every other section is left out. The device type manager creates one per
// documentation.
class DocumentationBuilder {
public:
    // The documentation; selection is accepted and recorded, nothing depends on it. Raises
    // vb::Error 53 or 5 when the template is missing or no FDT document, and what an element
    // raises while it writes its node.
    std::string Build(DTMContext& context, const std::string& templateName, int32_t mask,
                      const std::string& selection);

    const std::string& selection() const { return m_selection; }

private:
    std::string m_selection;
};

} // namespace kpm
