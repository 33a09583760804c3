#pragma once

#include "base/Variant.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace kpm {

// The FDT documents between the frame and the device type manager. Each is one root element
// "FDT" whose default namespace is the document's own schema, with the prefix "fdt" bound to
// the FDT data types ("x-schema:FDTDataTypesSchema.xml"). Element and attribute names are used
// as written, prefix included.
//
// What the frame hands the DTM:
//   device type (InitNew):
//     <fdt:DtmDeviceType manufacturerId="60" deviceTypeId="164"/>
//   user information (Config):
//     <UserInformation userName="..." userLevel="maintenance"/>
//     userLevel: observer, operator (level 1); maintenance, planningEngineer, OEMService,
//     administrator (level 2)
//   function call (GetActiveXProgId, GetDocumentation, InvokeFunctionRequest, OnPrint):
//     <FunctionCall functionId="14" selector="4"/>   (selector optional)
//   operation state (GetFunctions):
//     <OperationState phase="engineering"/>
//     phase: engineering, commissioning, operation, maintenance
// What the DTM answers (built by FunctionListBuilder, DocumentationBuilder, InformationBuilder
// and the ParameterDocument; their shape is described there).

inline constexpr std::string_view deviceTypeNamespace = "x-schema:DTMDeviceTypeSchema.xml";
inline constexpr std::string_view userInformationNamespace =
    "x-schema:DTMUserInformationSchema.xml";
inline constexpr std::string_view functionCallNamespace = "x-schema:DTMFunctionCallSchema.xml";
inline constexpr std::string_view operationStateNamespace = "x-schema:DTMOperationStateSchema.xml";
inline constexpr std::string_view functionsNamespace = "x-schema:DTMFunctionsSchema.xml";
inline constexpr std::string_view documentationNamespace = "x-schema:DTMDocumentationSchema.xml";
inline constexpr std::string_view informationNamespace = "x-schema:DTMInformationSchema.xml";
inline constexpr std::string_view parameterNamespace = "x-schema:DTMParameterSchema.xml";

// The frame's documents, as the frame program and the tests build them.
std::string buildDeviceTypeDocument(uint8_t manufacturerId, uint8_t deviceTypeId);
std::string buildUserInformation(std::string_view userLevel, std::string_view userName);
// selector: the attribute's text, or none for a call without selector.
std::string buildFunctionCall(int32_t functionId, const std::optional<std::string>& selector);
std::string buildOperationState(std::string_view phase);

// The user level (1 or 2) of an FDT user role; nothing for a text that is no role.
std::optional<int32_t> userLevelOfRole(std::string_view userLevel);
// True for the operation phases listed above.
bool isOperationPhase(std::string_view phase);

// Text as it may stand in XML character data or an attribute value: & < > " ' escaped.
std::string escapeXmlText(std::string_view text);

// The elements that the child steps select from node (each step an element's name as written,
// prefix included), in document order, as an XPath of the same steps selects them; the first
// most of them.
std::vector<pugi::xml_node> elementsAt(pugi::xml_node node, std::span<const std::string_view> steps,
                                       std::size_t most = std::numeric_limits<std::size_t>::max());

} // namespace kpm
