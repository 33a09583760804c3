/*
 * Turns values into FDT documents and reads such documents back, with a pugixml document as the
 * store between the steps. The build functions go through frameDocument, which makes the root,
 * lets a lambda fill one child and serialises the result with forbidden characters replaced. The
 * reading side checks the root's name before it hands out nodes. Those nodes are handles into the
 * caller's document, which must therefore outlive them. The functions keep no state of their own
 * between calls.
 */
#include "kpm/FdtDocuments.h"

#include "base/Error.h"
#include "base/Text.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/Dictionary.h"
#include "interfaces/kpm/XmlSupport.h"
#include "kpm/FdtDocumentSupport.h"
#include "kpm/HartCommunicationDocuments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

namespace kpm {

namespace {

constexpr int errFileNotFound = 53;

// FDT's user roles and the level each gives.
constexpr std::array<std::pair<std::string_view, int32_t>, 6> userRoles{{
    {"observer", 1},
    {"operator", 1},
    {"maintenance", 2},
    {"planningEngineer", 2},
    {"OEMService", 2},
    {"administrator", 2},
}};

// Compared exactly, so a different case or a surrounding blank makes a phase unknown.
constexpr std::array<std::string_view, 4> operationPhases{"engineering", "commissioning",
                                                          "operation", "maintenance"};

// A frame document of schema with one element named name, filled by fill.
template <typename Fill>
std::string frameDocument(std::string_view schema, const char* name, Fill fill) {
    // Owns the nodes fill works on; they are gone on return, so fill must not keep its node.
    pugi::xml_document document;
    fill(fdtdoc::newDocument(document, schema).append_child(name));
    return fdtdoc::documentText(document);
}

} // namespace

namespace fdtdoc {

pugi::xml_node newDocument(pugi::xml_document& document, std::string_view schema) {
    // Frees whatever the document held, so handles taken from it earlier are invalid from here on.
    document.reset();
    pugi::xml_node root = document.append_child("FDT");
    // A string_view need not end in a zero, which pugixml's assignment from a C string relies on;
    // the temporary may go at once because pugixml copies the value.
    root.append_attribute("xmlns") = std::string(schema).c_str();
    root.append_attribute("xmlns:fdt") = std::string(fdtDataTypesNamespace).c_str();
    return root;
}

namespace {

bool forbiddenInXml(char32_t code, std::size_t bytes) {
    // A genuine U+FFFD takes three bytes in UTF-8, so this code read from a single byte marks a
    // byte that could not be decoded. The byte count is what keeps a replacement character already
    // in the text from being counted as a change.
    const bool malformed = code == 0xFFFD && bytes == 1;
    return malformed || (code < 0x20 && code != '\t' && code != '\n' && code != '\r') ||
           code == 0xFFFE || code == 0xFFFF;
}

// The text with what XML 1.0 forbids replaced; none when it holds nothing forbidden.
std::optional<std::string> allowedInXml(std::string_view text) {
    // Most values are ASCII without control characters, all of which XML allows: only a text
    // with another byte is decoded.
    if (std::all_of(text.begin(), text.end(), [](char c) {
            // Where char is signed, bytes from 0x80 up would be negative and compare wrongly
            // without the cast.
            const auto byte = static_cast<unsigned char>(c);
            return (byte >= 0x20 && byte < 0x80) || c == '\t' || c == '\n' || c == '\r';
        })) {
        return std::nullopt;
    }
    std::string allowed;
    bool replaced = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        // Moves pos past the character, which is what advances the loop; the distance from start
        // is its length in bytes. For "a", 0x01, "b" the middle byte becomes the three bytes of
        // U+FFFD, so three bytes grow to five.
        const char32_t code = vb::decodeCharacter(text, pos);
        if (forbiddenInXml(code, pos - start)) {
            vb::appendCharacter(0xFFFD, allowed);
            replaced = true;
        } else {
            allowed.append(text.substr(start, pos - start));
        }
    }
    // An empty result tells the caller to leave the node alone, so unchanged values are not
    // written again.
    return replaced ? std::optional<std::string>(std::move(allowed)) : std::nullopt;
}

} // namespace

// Goes down recursively, so the stack depth follows the nesting of the document. Element and
// attribute names are not examined, only values.
void replaceForbiddenCharacters(pugi::xml_node node) {
    for (pugi::xml_attribute attribute : node.attributes()) {
        if (auto allowed = allowedInXml(attribute.value())) {
            attribute.set_value(allowed->c_str());
        }
    }
    // Elements and the document node carry no value of their own; their text sits in child nodes,
    // which the recursion below reaches.
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata ||
        node.type() == pugi::node_comment) {
        if (auto allowed = allowedInXml(node.value())) {
            node.set_value(allowed->c_str());
        }
    }
    for (pugi::xml_node child : node.children()) {
        replaceForbiddenCharacters(child);
    }
}

std::string documentText(pugi::xml_document& document) {
    // Must come before saving, and alters the caller's document, not a copy of it.
    replaceForbiddenCharacters(document);
    return savedText(document, "  ", pugi::format_indent | pugi::format_no_declaration);
}

std::string savedText(const pugi::xml_document& document, const char* indent, unsigned int flags) {
    // Straight into the text, without a stream between.
    class TextWriter final : public pugi::xml_writer {
    public:
        // pugixml may hand over the output in several pieces, so each is appended to what came
        // before.
        void write(const void* data, std::size_t size) override {
            text.append(static_cast<const char*>(data), size);
        }
        std::string text;
    };
    TextWriter writer;
    document.save(writer, indent, flags, pugi::encoding_utf8);
    // A member of a local object is not moved implicitly on return; without the move the whole
    // text would be copied.
    return std::move(writer.text);
}

pugi::xml_node readDocument(DTMContext& context, const std::string& text,
                            pugi::xml_document& document, const char* childName,
                            std::string& failure) {
    if (!context.get_XmlSupport().LoadXml(text, document, failure)) {
        return {};
    }
    // Skips a declaration or comments ahead of the root; without any element the name is empty and
    // the check below fails.
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "FDT") {
        failure = "the root element is \"" + std::string(root.name()) + "\", not \"FDT\"";
        return {};
    }
    const pugi::xml_node child = root.child(childName);
    if (!child) {
        failure = "the document holds no \"" + std::string(childName) + "\"";
    }
    return child;
}

pugi::xml_node loadTemplate(DTMContext& context, const std::string& name,
                            pugi::xml_document& document) {
    const std::filesystem::path file = context.get_XmlSupport().get_XmlDataPath() / (name + ".xml");
    // Binary mode passes the bytes on without line-end translation, leaving their interpretation
    // to the XML parser.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        vb::raise(errFileNotFound, "The document template \"" + file.string() + "\" is missing.");
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string failure;
    // Two failures share one message: text that does not parse, and a document with another root.
    // In the second case failure may be empty, hence the test before a colon and reason are added.
    if (!context.get_XmlSupport().LoadXml(text.str(), document, failure) ||
        std::string_view(document.document_element().name()) != "FDT") {
        vb::raise(vb::errInvalidProcedureCall,
                  "The document template \"" + file.string() + "\" is no FDT document" +
                      (failure.empty() ? std::string() : ": " + failure) + ".");
    }
    return document.document_element();
}

pugi::xpath_node_set supportedDeviceTypes(DTMContext& context, pugi::xml_document& document) {
    const std::filesystem::path file =
        context.get_XmlSupport().get_XmlDataPath() / "DTMInformation.xml";
    if (!document.load_file(file.c_str())) {
        return {};
    }
    // The set refers to nodes inside document, so the caller has to keep document as long as it
    // uses the result.
    return document.select_nodes(supportedDeviceTypesPath);
}

std::optional<int64_t> integerAttribute(pugi::xml_node node, const char* name, int64_t minimum,
                                        int64_t maximum) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) {
        return std::nullopt;
    }
    const std::string_view text = attribute.value();
    int64_t value = 0;
    // Stops at the first character that is no digit and reports success for what it read, so the
    // end is compared too: "12x" yields 12 but is refused. A leading plus or blank fails at once,
    // and a number too large for 64 bits comes back as an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < minimum || value > maximum) {
        return std::nullopt;
    }
    return value;
}

std::string dictionaryText(DTMContext& context, const std::string& key,
                           const std::string& fallback) {
    const vb::Variant text =
        context.get_Dictionary().Lookup(vb::Variant("DTMDocuments"), key, "text");
    // Any result that is not a string selects the fallback; an empty string found in the
    // dictionary is still used.
    return text.type() == vb::VarType::String ? text.asString() : fallback;
}

void nameFromTextKey(DTMContext& context, pugi::xml_node node) {
    const pugi::xml_attribute key = node.attribute("textKey");
    if (!key) {
        return;
    }
    // Has to run before the attribute is removed, since key.value() points into the attribute's
    // storage.
    const std::string name = dictionaryText(context, key.value(), node.attribute("name").value());
    node.remove_attribute(key);
    context.get_XmlSupport().SetAttribute("name", vb::Variant(name), node);
}

} // namespace fdtdoc

// std::to_string promotes the byte to an integer, so 17 is written as the digits "17", not as a
// character.
std::string buildDeviceTypeDocument(uint8_t manufacturerId, uint8_t deviceTypeId) {
    return frameDocument(deviceTypeNamespace, "fdt:DtmDeviceType", [&](pugi::xml_node node) {
        node.append_attribute("manufacturerId") = std::to_string(manufacturerId).c_str();
        node.append_attribute("deviceTypeId") = std::to_string(deviceTypeId).c_str();
    });
}

std::string buildUserInformation(std::string_view userLevel, std::string_view userName) {
    return frameDocument(userInformationNamespace, "UserInformation", [&](pugi::xml_node node) {
        node.append_attribute("userName") = std::string(userName).c_str();
        node.append_attribute("userLevel") = std::string(userLevel).c_str();
    });
}

std::string buildFunctionCall(int32_t functionId, const std::optional<std::string>& selector) {
    return frameDocument(functionCallNamespace, "FunctionCall", [&](pugi::xml_node node) {
        node.append_attribute("functionId") = std::to_string(functionId).c_str();
        // No selector leaves the attribute out, while an empty one writes it with an empty value,
        // so a reader can tell the two apart.
        if (selector) {
            node.append_attribute("selector") = selector->c_str();
        }
    });
}

std::string buildOperationState(std::string_view phase) {
    return frameDocument(operationStateNamespace, "OperationState", [&](pugi::xml_node node) {
        node.append_attribute("phase") = std::string(phase).c_str();
    });
}

// The match is exact, including case: "OEMService" gives 2, "oemservice" gives nothing. Callers
// must handle the empty result, as no default level is assumed.
std::optional<int32_t> userLevelOfRole(std::string_view userLevel) {
    for (const auto& [role, level] : userRoles) {
        if (role == userLevel) {
            return level;
        }
    }
    return std::nullopt;
}

bool isOperationPhase(std::string_view phase) {
    for (std::string_view known : operationPhases) {
        if (known == phase) {
            return true;
        }
    }
    return false;
}

std::string escapeXmlText(std::string_view text) {
    std::string escaped;
    // Only a lower bound, enough when nothing needs escaping; "a<b" grows from three bytes to six.
    escaped.reserve(text.size());
    // One pass over the input means the ampersands of inserted references are not escaped again.
    // Bytes of multi-byte UTF-8 characters never equal these ASCII characters and pass through
    // unchanged.
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

namespace {

// Walks the children of node along steps; false once most elements are found.
bool collectAt(pugi::xml_node node, std::span<const std::string_view> steps, std::size_t most,
               std::vector<pugi::xml_node>& found) {
    // With no steps left the node itself is the match. It is stored before the limit is tested, so
    // most must be at least 1; with most 1 the first match already ends the walk.
    if (steps.empty()) {
        found.push_back(node);
        return found.size() < most;
    }
    // Follows each matching child to its full depth before its next sibling, so matches come in
    // document order. A false from below is passed up through every level, which stops the whole
    // search.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && steps.front() == child.name() &&
            !collectAt(child, steps.subspan(1), most, found)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<pugi::xml_node> elementsAt(pugi::xml_node node, std::span<const std::string_view> steps,
                                       std::size_t most) {
    std::vector<pugi::xml_node> found;
    // Without these guards, empty steps would report a null node as a match, and a limit of 0
    // would still let one node in.
    if (node && most > 0) {
        collectAt(node, steps, most, found);
    }
    return found;
}

} // namespace kpm
