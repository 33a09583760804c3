/*
 * Reads, changes, searches and loads XML through pugixml nodes. The node methods check their node
 * first and raise an error where pugixml would quietly do nothing, so a lost node or a refused
 * insertion is noticed at once. LoadXml works differently: it answers false with a failure text,
 * and accepts only text with one root element and no repeated attribute name in an element. All
 * values written to attributes pass through attributeText, which fixes their textual form.
 */
#include "kpm/RuntimeXmlSupport.h"

#include "base/Convert.h"
#include "base/DateTime.h"
#include "base/Error.h"
#include "base/Hex.h"
#include "base/Locale.h"

#include <cstdio>
#include <string_view>
#include <unordered_set>

namespace kpm {

namespace {

constexpr int errObjectNotSet = 91;

// pugixml tolerates calls on a null node and returns empty results, so without this check a write
// to a lost node would vanish silently.
void requireNode(pugi::xml_node node) {
    if (!node) {
        vb::raise(errObjectNotSet, "No XML node.");
    }
}

// Gives fixed-width text such as 2024-03-05T07:08:09, with no time zone and no fraction of a
// second.
std::string dateText(vb::Date date) {
    const vb::DateParts parts = vb::dateToParts(date);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", parts.year, parts.month,
                  parts.day, parts.hour, parts.minute, parts.second);
    return text;
}

// The line and column of a byte offset in text, for a parse failure.
std::string whereIn(const std::string& text, ptrdiff_t offset) {
    int line = 1;
    int column = 1;
    for (ptrdiff_t i = 0; i < offset && i < static_cast<ptrdiff_t>(text.size()); ++i) {
        if (text[static_cast<size_t>(i)] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The text of a failure when the element holds an attribute name twice, else "".
std::string repeatedAttribute(const pugi::xml_node& node) {
    // The views point at names stored in the pugixml tree, which stays unchanged while the set
    // exists, so no copies are needed.
    std::unordered_set<std::string_view> names;
    for (pugi::xml_attribute attribute : node.attributes()) {
        if (!names.insert(attribute.name()).second) {
            return "The element \"" + std::string(node.name()) + "\" has the attribute \"" +
                   attribute.name() + "\" twice";
        }
    }
    return {};
}

// Finds the first element of a tree that holds an attribute name twice, which XML forbids and
// pugixml accepts.
class RepeatedAttributeFinder : public pugi::xml_tree_walker {
public:
    std::string failure;

    bool for_each(pugi::xml_node& node) override {
        failure = repeatedAttribute(node);
        // Returning false ends the traversal. Going on would let the next element without a repeat
        // overwrite the failure with "".
        return failure.empty();
    }
};

} // namespace

std::string RuntimeXmlSupport::attributeText(const vb::Variant& value) {
    // Strings pass unchanged, a Boolean becomes 1 or 0, and dates and bytes have their own forms;
    // the remaining types share the conversion in the default branch.
    switch (value.type()) {
    case vb::VarType::String:
        return value.asString();
    case vb::VarType::Boolean:
        return value.asBool() ? "1" : "0";
    case vb::VarType::Date:
        return dateText(value.asDate());
    case vb::VarType::ByteArray:
        return vb::hexBytes(value.asBytes());
    default:
        // Numbers with "." as the decimal point and no thousands separator; Empty as "";
        // Null raises error 94.
        return vb::CStr(value, vb::Locale::english());
    }
}

vb::Variant RuntimeXmlSupport::GetAttribute(const std::string& name, pugi::xml_node node) const {
    requireNode(node);
    const pugi::xml_attribute attribute = node.attribute(name.c_str());
    // An absent attribute gives a default-constructed Variant, a present but empty one gives a
    // string of length 0, so the caller can tell them apart.
    return attribute ? vb::Variant(std::string(attribute.value())) : vb::Variant();
}

pugi::xml_node RuntimeXmlSupport::AddChild(const std::string& name, pugi::xml_node parent) {
    requireNode(parent);
    if (name.empty()) {
        vb::raise(vb::errInvalidProcedureCall, "An XML element needs a name.");
    }
    pugi::xml_node child = parent.append_child(name.c_str());
    // append_child answers with a null node when the parent's type cannot have children, as with a
    // text node.
    if (!child) {
        vb::raise(vb::errInvalidProcedureCall,
                  "The node \"" + std::string(parent.name()) + "\" cannot hold a child element.");
    }
    return child;
}

void RuntimeXmlSupport::SetAttribute(const std::string& name, const vb::Variant& value,
                                     pugi::xml_node node) {
    requireNode(node);
    if (name.empty()) {
        vb::raise(vb::errInvalidProcedureCall, "An XML attribute needs a name.");
    }
    // Converted before the node is touched, so a value whose conversion raises an error leaves no
    // empty attribute behind.
    const std::string text = attributeText(value);
    // An existing attribute is reused, because appending a second one of the same name would
    // produce a document that LoadXml refuses.
    pugi::xml_attribute attribute = node.attribute(name.c_str());
    if (!attribute) {
        attribute = node.append_attribute(name.c_str());
    }
    if (!attribute) {
        vb::raise(vb::errInvalidProcedureCall,
                  "The node \"" + std::string(node.name()) + "\" cannot hold attributes.");
    }
    attribute.set_value(text.c_str());
}

void RuntimeXmlSupport::AddAttribute(const std::string& name, const vb::Variant& value,
                                     pugi::xml_node node) {
    // Despite the name, an attribute that already exists is overwritten, not added again.
    SetAttribute(name, value, node);
}

bool RuntimeXmlSupport::LoadXml(const std::string& text, pugi::xml_document& document,
                                std::string& failure) const {
    // The old tree goes even if the new text turns out to be bad; node handles into it must not be
    // used after this call.
    document.reset();
    // load_buffer parses its own copy, so the text need not outlive the document. The encoding is
    // fixed to UTF-8 instead of being detected.
    const pugi::xml_parse_result result =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        failure = std::string(result.description()) + " at " + whereIn(text, result.offset);
        document.reset();
        return false;
    }
    // pugixml accepts several elements at the top level, so they are counted here: "<a/><b/>"
    // gives 2 and is refused. Other top-level nodes do not count.
    int roots = 0;
    for (pugi::xml_node child : document.children()) {
        roots += child.type() == pugi::node_element ? 1 : 0;
    }
    if (roots != 1) {
        failure = roots == 0 ? "The text holds no root element"
                             : "The text holds more than one root element";
        document.reset();
        return false;
    }
    RepeatedAttributeFinder finder;
    document.traverse(finder);
    // Also clears a text left from an earlier call, since the finder's failure is "" when nothing
    // was repeated.
    failure = finder.failure;
    if (!failure.empty()) {
        document.reset();
        return false;
    }
    return true;
}

pugi::xml_node RuntimeXmlSupport::SelectSingleNode(const std::string& path,
                                                   pugi::xml_node node) const {
    requireNode(node);
    try {
        // A path that matches nothing gives a null node without an error; an expression that
        // pugixml cannot evaluate to nodes raises one.
        return node.select_node(path.c_str()).node();
    } catch (const pugi::xpath_exception& error) {
        vb::raise(vb::errInvalidProcedureCall,
                  "\"" + path + "\" is not a valid XML path: " + error.what());
    }
}

} // namespace kpm
