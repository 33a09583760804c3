#pragma once

#include "interfaces/kpm/ParameterDocument.h"

namespace kpm {

// The FDT parameter document of the data set:
//   <FDT xmlns="x-schema:DTMParameterSchema.xml" xmlns:fdt="...">
//     <DtmParameter>
//       <DtmVariable name="message" .../>
//       <DtmVariable name="CMD148/" ...>
//         <DtmVariable name="user_vol_text" .../> ...
// One "DtmVariable" per element, in data-set order: a command group's members (the elements
// that the data set files in the group, other groups excepted) sit inside the group's node
// under their field name (the key after the group's key; the whole key when that is not unique
// in the group), every other element at the top under its key. Each element fills its own node
// (WriteToDtmVariable) and reads it back (ReadFromDtmVariable); a node is handed only to the
// element it names, a node that names none is passed over. The mode is accepted; nothing
// depends on it.
class RuntimeParameterDocument final : public ParameterDocument {
public:
    // Raises vb::Error 5 when parameterPath is not "" and names no element.
    std::string GetParameters(DTMContext& context, const std::string& parameterPath,
                              int32_t mode) override;
    // parameterPath "" takes every node; an element key only the nodes of that element and,
    // for a command group, of its members.
    bool SetParameters(const std::string& fdtXmlDocument, DTMContext& context,
                       const std::string& parameterPath, int32_t mode) override;

    // Why the last SetParameters answered False; "" otherwise.
    const std::string& failure() const { return m_failure; }

private:
    std::string m_failure;
};

} // namespace kpm
