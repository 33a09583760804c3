#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <map>
#include <string>

namespace kpm {

// Builds the FDT function list from a template of the context's XML data folder
// ("<name>.xml"):
//   <FDT xmlns="x-schema:DTMFunctionsSchema.xml" xmlns:fdt="...">
//     <DtmFunctions>
//       <StandardFunctions> <fdt:Function functionId="10" textKey="..." name="..."/> ...
//       <FunctionGroup name="OnlineParam" enabled="1"> <fdt:Function .../> </FunctionGroup>
// In the document built, every function group carries enabled "1" or "0" (as the last
// EnableFunction or DisableFunction of its name said, else as the template says, else "1"),
// and every function's "name" is the dictionary's "DTMDocuments" text of its "textKey" when the
// dictionary holds one (the template's name otherwise); "textKey" itself is left out.
// The device type manager creates one per function list.
class FunctionListBuilder {
public:
    virtual ~FunctionListBuilder() = default;

    virtual void EnableFunction(const std::string& groupName);
    // The two further arguments are accepted and recorded; nothing depends on them.
    virtual void DisableFunction(const std::string& groupName, int32_t option1, int32_t option2);
    // The function list; raises vb::Error 53 or 5 when the template is missing or no FDT
    // document.
    std::string Build(DTMContext& context, const std::string& templateName);

    // What was said of a group name: True enabled, False disabled; none when nothing was.
    const std::map<std::string, bool>& groupStates() const { return m_groups; }

private:
    std::map<std::string, bool> m_groups;
};

} // namespace kpm
