#pragma once

// The runtime's own helpers for the FDT documents it builds and reads (not for the system).

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kpm::fdtdoc {

// Makes document hold only the root "FDT" in the namespaces of a document of schema, and
// answers the root.
pugi::xml_node newDocument(pugi::xml_document& document, std::string_view schema);
// The document as UTF-8 text without declaration, indented by two blanks. What XML 1.0 forbids
// in a document is replaced first (see replaceForbiddenCharacters), so that every frame can
// read the text, whatever a value holds.
std::string documentText(pugi::xml_document& document);
// The document as UTF-8 text, saved with pugixml's indent and format flags as they are given
// (nothing replaced).
std::string savedText(const pugi::xml_document& document, const char* indent, unsigned int flags);
// Replaces, in every attribute value and text below node, each character that XML 1.0 forbids
// (the control characters but tab, line feed and carriage return; U+FFFE, U+FFFF) and each
// malformed UTF-8 byte by U+FFFD, the replacement character. Only the document changes: the
// values it was built from keep what they hold.
void replaceForbiddenCharacters(pugi::xml_node node);

// Parses the frame's text with the context's XmlSupport and answers its child element named
// childName of the root "FDT"; a null node, with the reason in failure, when the text is not
// such a document.
pugi::xml_node readDocument(DTMContext& context, const std::string& text,
                            pugi::xml_document& document, const char* childName,
                            std::string& failure);
// Loads the runtime's XML file name + ".xml" from the context's XML data folder into document
// and answers its root "FDT"; raises vb::Error 53 (file not found) or 5 (not such a document)
// naming the file.
pugi::xml_node loadTemplate(DTMContext& context, const std::string& name,
                            pugi::xml_document& document);

// The device types this DTM supports: the "fdt:DtmDeviceType" nodes of the identity file
// "DTMInformation.xml" in the context's XML data folder, loaded into document; none when the
// file is missing or unreadable.
pugi::xpath_node_set supportedDeviceTypes(DTMContext& context, pugi::xml_document& document);
// Where the identity file holds its "fdt:DtmDeviceType" nodes.
inline constexpr const char* supportedDeviceTypesPath =
    "/FDT/DtmInfo/DtmDeviceTypes/fdt:DtmDeviceType";
// The same path as the child steps of elementsAt, from the document.
inline constexpr std::string_view supportedDeviceTypesSteps[] = {"FDT", "DtmInfo", "DtmDeviceTypes",
                                                                 "fdt:DtmDeviceType"};

// The value of a decimal integer attribute from minimum to maximum; nothing when the text is
// no such number (blanks around it are not allowed).
std::optional<int64_t> integerAttribute(pugi::xml_node node, const char* name, int64_t minimum,
                                        int64_t maximum);

// The dictionary's text of key in the runtime's section "DTMDocuments" in the selected
// language; fallback when the dictionary has none.
std::string dictionaryText(DTMContext& context, const std::string& key,
                           const std::string& fallback);
// Replaces the template node's "textKey" by "name" holding the dictionary's text of that key
// (the node's own "name" when the dictionary has none); a node without "textKey" stays as it is.
void nameFromTextKey(DTMContext& context, pugi::xml_node node);

} // namespace kpm::fdtdoc
