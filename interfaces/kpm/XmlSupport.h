#pragma once

#include "base/Variant.h"

#include <filesystem>
#include <string>

#include <pugixml.hpp>

namespace kpm {

// The runtime's XML helper: attribute access on the DOM nodes of the FDT documents, and the
// parsing and path selection that the runtime's document readers use. Element and attribute
// names are used as written, prefix included ("fdt:Value", "fdt:name"); no namespace is resolved.
// An operation on a null node raises vb::Error 91.
class XmlSupport {
public:
    virtual ~XmlSupport() = default;

    // The folder of the runtime's XML files (the program folder's "XMLData"), set once at
    // creation by the owner of the context.
    virtual void put_XmlDataPath(const std::filesystem::path& path) = 0;
    virtual std::filesystem::path get_XmlDataPath() const = 0;
    // The attribute's text as a String; Empty when the node has no attribute of that name.
    virtual vb::Variant GetAttribute(const std::string& name, pugi::xml_node node) const = 0;
    // Appends a new child element named name to parent and answers it; error 5 for "".
    virtual pugi::xml_node AddChild(const std::string& name, pugi::xml_node parent) = 0;
    // Gives the node's attribute name the text of value, creating the attribute when absent.
    // Texts stay as they are; numbers are written with "." as the decimal point whatever the
    // locale; Booleans as "1" or "0"; dates as yyyy-mm-ddThh:mm:ss; byte arrays as upper-case
    // hexadecimal; Empty as "". Null raises error 94.
    virtual void SetAttribute(const std::string& name, const vb::Variant& value,
                              pugi::xml_node node) = 0;
    // Adds the attribute to a node being built; the same text as SetAttribute, and an attribute
    // of that name already present takes the new text (a node never holds a name twice).
    virtual void AddAttribute(const std::string& name, const vb::Variant& value,
                              pugi::xml_node node) = 0;
    // Parses text (UTF-8) into document. False when it is not one well-formed XML document with
    // exactly one root element; failure then says why and where, and document is left empty.
    virtual bool LoadXml(const std::string& text, pugi::xml_document& document,
                         std::string& failure) const = 0;
    // The first element that the XPath path selects from node ("fdt:Value/fdt:Display"); a null
    // node when none. Raises error 5 for a text that is not a valid path.
    virtual pugi::xml_node SelectSingleNode(const std::string& path, pugi::xml_node node) const = 0;
};

} // namespace kpm
