/*
 * Turns the messages of a HART channel (connect, data exchange, disconnect, error, supported
 * protocols) into XML text and reads such texts back into structs. Data exchanges have two routes:
 * a direct one, which copies fixed pieces and values into a buffer or matches them byte for byte,
 * and a general one through pugixml. The direct route relies on the exact raw form the general one
 * writes, so a change of element, attribute or order has to be made in both. A direct read that
 * stumbles reports nothing; the XML route then reads the text again from its start and supplies
 * the result or the failure reason.
 */
#include "kpm/HartCommunicationDocuments.h"

#include "base/Hex.h"
#include "kpm/FdtDocumentSupport.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <utility>

#include <pugixml.hpp>

namespace kpm {

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// pugixml compares names as written and does not resolve namespaces, so the prefix belongs to the
// name: a document that binds the same namespace to a prefix other than "fdt" is not accepted.
constexpr const char* referenceAttribute = "fdt:communicationReference";
constexpr const char* dataElement = "fdt:CommunicationData";
constexpr const char* errorElement = "CommunicationError";

// Serves both directions: communicationErrorName looks up the text by code, readError the code by
// text. The names must stay distinct, and a new code needs an entry here before it can be written
// or read.
constexpr std::array<std::pair<CommunicationErrorCode, std::string_view>, 5> errorNames{{
    {CommunicationErrorCode::noDevice, "noDevice"},
    {CommunicationErrorCode::noResponse, "noResponse"},
    {CommunicationErrorCode::unknownReference, "unknownReference"},
    {CommunicationErrorCode::invalidRequest, "invalidRequest"},
    {CommunicationErrorCode::aborted, "aborted"},
}};

// A new document with the root "FDT" in the channel's namespaces and the one element named
// name below it; write fills that element.
template <typename Write> std::string buildDocument(const char* name, Write write) {
    // The forbidden characters are replaced after write has run, because only then does the
    // document hold the caller's texts. Raw format adds no indentation or line breaks, which the
    // fixed pieces in ExchangeForm depend on.
    pugi::xml_document document;
    write(fdtdoc::newDocument(document, hartCommunicationNamespace).append_child(name));
    fdtdoc::replaceForbiddenCharacters(document);
    return fdtdoc::savedText(document, "", pugi::format_raw | pugi::format_no_declaration);
}

// The documents of every exchange, written and read directly when their texts are plain:
// printable ASCII that XML writes as it stands in an attribute value. The text is the one the
// document builder writes; any other text goes through the XML parser.
constexpr std::array<bool, 256> plainBytes = [] {
    std::array<bool, 256> plain{};
    // Covers the space (0x20) up to the tilde (0x7E). Tabs and line breaks stay out because an XML
    // parser normalises them in attribute values, and bytes from 0x80 on because they belong to
    // multi-byte UTF-8 characters.
    for (int byte = 0x20; byte < 0x7F; ++byte) {
        plain[static_cast<std::size_t>(byte)] = true;
    }
    // These have predefined entities in XML and may need escaping; the quote would also end the
    // value early for PlainReader.
    for (const char c : {'&', '<', '>', '"', '\''}) {
        plain[static_cast<unsigned char>(c)] = false;
    }
    return plain;
}();

// An empty text counts as plain. The cast to unsigned char keeps the index within 0 to 255 where
// char is signed.
bool plainText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return plainBytes[static_cast<unsigned char>(c)]; });
}

// The opening of every document of the channel's namespaces in the builder's raw form, up to
// the start of its element.
std::string plainOpening() {
    // The order of the two namespace attributes matters here, since PlainReader compares the
    // opening byte for byte; a text with them swapped is still readable through the XML parser.
    std::string text = "<FDT xmlns=\""s;
    text += hartCommunicationNamespace;
    text += "\" xmlns:fdt=\""sv;
    text += fdtDataTypesNamespace;
    text += "\">"sv;
    return text;
}

// The fixed texts of an exchange document in the builder's raw form, between its values.
struct ExchangeForm {
    std::string head; // the opening and the element, up to its reference's value
    // From this piece on, a piece begins with the quote that closes the value before it, which is
    // why the reader's value steps stop in front of a quote and do not consume it.
    std::string command = "\" commandNumber=\"";
    std::string codes = "\"><CommandResponse responseCode=\""; // a response only
    std::string status = "\" deviceStatus=\"";                 // a response only
    std::string data;                                          // up to the bytes' digits
    std::string tail;                                          // after the bytes' digits
};

// A request is put together as head, reference, command, number, data, digits, tail. A response
// has codes, response code, status and device status between the command number and data. The
// element's name appears twice, in the head and in the closing tag within the tail.
ExchangeForm exchangeForm(std::string_view name, bool response) {
    ExchangeForm form;
    form.head = plainOpening();
    form.head += '<';
    form.head += name;
    form.head += " fdt:communicationReference=\""sv;
    // In a response the piece first closes CommandResponse as an empty element; in a request it
    // only ends the start tag of the exchange element, whose last attribute is the command number.
    form.data = response ? "\"/><fdt:CommunicationData byteArray=\""
                         : "\"><fdt:CommunicationData byteArray=\"";
    form.tail = "\"/></"s;
    form.tail += name;
    form.tail += "></FDT>"sv;
    return form;
}

// Built at the first call, with the thread-safe initialisation of a local static, and then shared
// by the writer and the reader of requests.
const ExchangeForm& requestForm() {
    static const ExchangeForm form = exchangeForm("DataExchangeRequest", false);
    return form;
}

// Shared in the same way by the building and the parsing of responses.
const ExchangeForm& responseForm() {
    static const ExchangeForm form = exchangeForm("DataExchangeResponse", true);
    return form;
}

// Writes one document into a text allocated once at its largest size, then cut to what was
// written.
class PlainWriter {
public:
    // largest must be a true upper bound, because the writing steps below do not check the room
    // left. m_at points into m_text, so a writer must not be copied or moved while in use.
    explicit PlainWriter(std::size_t largest) {
        m_text.resize(largest);
        m_at = m_text.data();
    }
    void put(std::string_view part) {
        std::memcpy(m_at, part.data(), part.size());
        m_at += part.size();
    }
    // Three characters are enough for the greatest value, 255. Smaller numbers get no leading
    // zeros, so 7 takes one character and the two spare ones are cut off in done.
    void number(uint8_t value) { m_at = std::to_chars(m_at, m_at + 3, value).ptr; }
    // Writes the high half of a byte first, in capital letters: 0x3F becomes "3F". A byte takes
    // exactly two characters, the amount the callers reserve for it.
    void data(const std::vector<uint8_t>& bytes) {
        static constexpr char hex[] = "0123456789ABCDEF";
        for (const uint8_t byte : bytes) {
            *m_at++ = hex[byte >> 4];
            *m_at++ = hex[byte & 0x0F];
        }
    }
    std::string done() {
        // The difference between m_at and the start is the number of characters written; without
        // the cut the text would end in the zero characters that the constructor filled in.
        m_text.resize(static_cast<std::size_t>(m_at - m_text.data()));
        // Gives the buffer away without copying it, so this is the writer's last step.
        return std::move(m_text);
    }

private:
    std::string m_text;
    char* m_at = nullptr;
};

// Reads a document in the writer's form; any step that finds something else fails, and the
// caller then leaves the text to the XML parser.
class PlainReader {
public:
    // Keeps a view, not a copy: the caller's text must outlive the reader and the views that value
    // returns.
    explicit PlainReader(std::string_view text) : m_rest(text) {}

    bool literal(std::string_view expected) {
        // Once a step has failed, m_ok stays false and later steps do nothing. Callers can
        // therefore run the whole sequence unchecked and test the outcome once, with ends.
        if (!m_ok || !m_rest.starts_with(expected)) {
            m_ok = false;
            return false;
        }
        m_rest.remove_prefix(expected.size());
        return true;
    }
    // The text up to the next quote (which the next literal starts with); nothing when there is
    // none or the text is not plain.
    std::string_view value() {
        if (!m_ok) {
            return {};
        }
        // An empty value is valid: the quote is then at position 0 and the returned view is empty,
        // with m_ok still true.
        const std::size_t end = m_rest.find('"');
        const std::string_view text = m_rest.substr(0, end);
        // A value with an entity such as an ampersand escape is not plain, so it is left to the
        // XML parser, which decodes it.
        if (end == std::string_view::npos || !plainText(text)) {
            m_ok = false;
            return {};
        }
        // Leaves the quote in m_rest, as the next literal begins with it.
        m_rest.remove_prefix(end);
        return text;
    }
    // A decimal number of one to three digits up to the next quote, no greater than 255.
    uint8_t byteNumber() {
        uint32_t number = 0;
        std::size_t digits = 0;
        while (m_ok && digits < m_rest.size() && m_rest[digits] >= '0' && m_rest[digits] <= '9') {
            number = number * 10 + static_cast<uint32_t>(m_rest[digits] - '0');
            ++digits;
            // Nine digits at most reach 999999999, which fits in 32 bits; a tenth ends the loop as
            // a failure before a wrapped number could be taken for a small one. Leading zeros
            // within that length are accepted, so "007" gives 7.
            if (digits > 9) {
                m_ok = false;
            }
        }
        // Fails on no digits, on a text that ends before the quote, on another character after the
        // digits ("12a") and on values such as 256.
        if (!m_ok || digits == 0 || digits >= m_rest.size() || m_rest[digits] != '"' ||
            number > 0xFF) {
            m_ok = false;
            return 0;
        }
        m_rest.remove_prefix(digits);
        return static_cast<uint8_t>(number);
    }
    // Two hexadecimal digits a byte up to the next quote.
    void data(std::vector<uint8_t>& out) {
        if (!m_ok) {
            return;
        }
        // end is also the number of digits, as the search starts at the first of them. An odd
        // count cannot be split into bytes; zero digits give an empty array.
        const std::size_t end = m_rest.find('"');
        if (end == std::string_view::npos || end % 2 != 0) {
            m_ok = false;
            return;
        }
        std::vector<uint8_t> bytes(end / 2);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const int high = vb::hexDigitValue(m_rest[2 * i]);
            const int low = vb::hexDigitValue(m_rest[2 * i + 1]);
            if (high < 0 || low < 0) {
                m_ok = false;
                return;
            }
            // The first digit is the high half: "3F" gives 3 x 16 + 15 = 63.
            bytes[i] = static_cast<uint8_t>((high << 4) | low);
        }
        m_rest.remove_prefix(end);
        // out is replaced only after the last digit has been read, so a failed read leaves it as
        // it was.
        out = std::move(bytes);
    }
    // Whether the text ends with expected and every step before succeeded.
    bool ends(std::string_view expected) { return literal(expected) && m_rest.empty(); }

private:
    std::string_view m_rest;
    bool m_ok = true;
};

// The value goes in unescaped; pugixml escapes it when the document is saved.
void addText(pugi::xml_node node, const char* name, const std::string& value) {
    node.append_attribute(name) = value.c_str();
}

void addNumber(pugi::xml_node node, const char* name, uint32_t value) {
    // pugixml copies the characters into the document, so the temporary string may end with the
    // statement.
    node.append_attribute(name) = std::to_string(value).c_str();
}

void addData(pugi::xml_node node, const std::vector<uint8_t>& bytes) {
    addText(node.append_child(dataElement), "byteArray", vb::hexBytes(bytes));
}

// Reads the attributes of one element; the first thing missing or unreadable is kept as the
// failure and makes every later read a no-op.
class AttributeReader {
public:
    // failure is the caller's string and at the same time the reader's state: empty means no
    // failure so far. It must be empty at the start, and a reason passed to fail must not be
    // empty.
    AttributeReader(pugi::xml_node node, std::string& failure) : m_node(node), m_failure(failure) {}

    bool ok() const { return m_failure.empty(); }

    void text(const char* name, std::string& out) {
        // find has already recorded a missing attribute, so out just keeps its value.
        if (const pugi::xml_attribute attribute = find(name)) {
            out = attribute.value();
        }
    }

    template <typename Unsigned> void number(const char* name, Unsigned& out, uint32_t maximum) {
        const pugi::xml_attribute attribute = find(name);
        // A missing attribute and an unreadable number are told apart here, so that they get
        // different failure texts.
        if (!attribute) {
            return;
        }
        const std::optional<int64_t> parsed = fdtdoc::integerAttribute(m_node, name, 0, maximum);
        if (!parsed) {
            fail("the attribute \"" + std::string(name) + "\" of \"" + m_node.name() +
                 "\" is no number from 0 to " + std::to_string(maximum) + ": \"" +
                 attribute.value() + "\"");
            return;
        }
        // The cast makes no check of its own, so maximum must fit the type of out, as 255 does for
        // a uint8_t.
        out = static_cast<Unsigned>(*parsed);
    }

    // The byte array of the element's child "fdt:CommunicationData".
    void data(std::vector<uint8_t>& out) {
        if (!ok()) {
            return;
        }
        const pugi::xml_node child = m_node.child(dataElement);
        if (!child) {
            fail("\"" + std::string(m_node.name()) + "\" has no \"" + dataElement + "\"");
            return;
        }
        // Shares m_failure with this reader, so a missing byteArray attribute on the child makes
        // the outer ok() false as well.
        AttributeReader inner(child, m_failure);
        std::string hex;
        inner.text("byteArray", hex);
        if (!ok()) {
            return;
        }
        std::optional<std::vector<uint8_t>> bytes = vb::bytesFromHex(hex);
        if (!bytes) {
            fail("the byte array \"" + hex + "\" is no hexadecimal byte text");
            return;
        }
        out = std::move(*bytes);
    }

    void fail(std::string reason) {
        // Keeps the first reason, since later failures are often just consequences of it.
        if (ok()) {
            m_failure = std::move(reason);
        }
    }

private:
    pugi::xml_attribute find(const char* name) {
        if (!ok()) {
            return {};
        }
        const pugi::xml_attribute attribute = m_node.attribute(name);
        if (!attribute) {
            fail("\"" + std::string(m_node.name()) + "\" lacks the attribute \"" + name + "\"");
        }
        return attribute;
    }

    pugi::xml_node m_node;
    std::string& m_failure;
};

// Returns the error, or nothing with the reason in failure. The caller passes failure in empty.
std::optional<CommunicationError> readError(pugi::xml_node node, std::string& failure) {
    CommunicationError error;
    AttributeReader reader(node, failure);
    reader.text(referenceAttribute, error.communicationReference);
    std::string code;
    reader.text("errorCode", code);
    if (!reader.ok()) {
        return std::nullopt;
    }
    bool known = false;
    // Without a match, error.errorCode would keep its initial value and could pass for a code that
    // was sent; known prevents that.
    for (const auto& [value, name] : errorNames) {
        if (name == code) {
            error.errorCode = value;
            known = true;
        }
    }
    if (!known) {
        failure = "the error code \"" + code + "\" is not known";
        return std::nullopt;
    }
    // Read past the reader because the description is optional: pugixml gives an empty text for a
    // missing attribute, and no failure is recorded.
    error.description = node.attribute("description").value();
    return error;
}

// Parses text as a channel document whose element is name, or the channel's error document;
// read fills the document from that element.
template <typename Document, typename Read>
ParsedDocument<Document> parseDocument(std::string_view text, const char* name, Read read) {
    // On return exactly one outcome is set: the document, the channel's error, or a failure text.
    ParsedDocument<Document> result;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        result.failure = std::string("not well-formed XML: ") + parsed.description() +
                         " at offset " + std::to_string(parsed.offset);
        return result;
    }
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "FDT") {
        result.failure = "the root element is \"" + std::string(root.name()) + "\", not \"FDT\"";
        return result;
    }
    if (root.attribute("xmlns").value() != hartCommunicationNamespace ||
        root.attribute("xmlns:fdt").value() != fdtDataTypesNamespace) {
        result.failure = "the document is not in the namespaces of HART communication";
        return result;
    }
    // The default parse options drop comments and whitespace between elements, so an indented
    // document still has its element as first child. An empty root gives a null node, whose type
    // is not that of an element.
    const pugi::xml_node element = root.first_child();
    if (element.type() != pugi::node_element || element.next_sibling()) {
        result.failure = "\"FDT\" must hold exactly one element";
        return result;
    }
    const std::string_view found = element.name();
    // Checked before the expected name, so an error document is accepted as the answer to
    // whichever message the caller asked for.
    if (found == errorElement) {
        result.error = readError(element, result.failure);
        return result;
    }
    if (found != name) {
        result.failure =
            "expected \"" + std::string(name) + "\", found \"" + std::string(found) + "\"";
        return result;
    }
    Document value;
    AttributeReader reader(element, result.failure);
    read(element, reader, value);
    // A value that read filled only in part is dropped; the reader has then put its reason into
    // result.failure.
    if (reader.ok()) {
        result.document = std::move(value);
    }
    return result;
}

constexpr uint32_t byteMaximum = 0xFF;
// The greatest number of three bytes, 16777215.
constexpr uint32_t deviceIdMaximum = 0xFFFFFF;

} // namespace

std::string_view communicationErrorName(CommunicationErrorCode code) {
    for (const auto& [value, name] : errorNames) {
        if (value == code) {
            return name;
        }
    }
    // A code without an entry gives an empty name. Written into an error document, it would be
    // refused by readError, as no entry has an empty name.
    return {};
}

std::string buildConnectRequest(const ConnectRequest& request) {
    return buildDocument("ConnectRequest", [&](pugi::xml_node node) {
        addText(node, "tag", request.tag);
        addNumber(node, "shortAddress", request.shortAddress);
    });
}

std::string buildConnectResponse(const ConnectResponse& response) {
    return buildDocument("ConnectResponse", [&](pugi::xml_node node) {
        addText(node, referenceAttribute, response.communicationReference);
        addText(node, "tag", response.tag);
        addNumber(node, "shortAddress", response.shortAddress);
        addNumber(node, "manufacturerId", response.manufacturerId);
        addNumber(node, "deviceTypeId", response.deviceTypeId);
        addNumber(node, "deviceId", response.deviceId);
    });
}

std::string buildDataExchangeRequest(const DataExchangeRequest& request) {
    // Shares the version that takes the parts separately, so a caller of that one need not fill a
    // DataExchangeRequest first.
    return buildDataExchangeRequestOf(request.communicationReference, request.commandNumber,
                                      request.requestData);
}

std::string buildDataExchangeRequestOf(std::string_view communicationReference,
                                       uint8_t commandNumber,
                                       const std::vector<uint8_t>& requestData) {
    // The reference is the one free text of the message, so it alone decides the route; numbers
    // and hexadecimal digits are plain by nature.
    if (plainText(communicationReference)) {
        const ExchangeForm& form = requestForm();
        // The 3 is room for the command number and the factor 2 for the digits of a byte: five
        // data bytes reserve ten characters.
        PlainWriter writer(form.head.size() + communicationReference.size() + form.command.size() +
                           3 + form.data.size() + 2 * requestData.size() + form.tail.size());
        writer.put(form.head);
        writer.put(communicationReference);
        writer.put(form.command);
        writer.number(commandNumber);
        writer.put(form.data);
        writer.data(requestData);
        writer.put(form.tail);
        return writer.done();
    }
    // Reached when the reference holds a character such as an ampersand or a non-ASCII letter,
    // which pugixml has to escape or encode.
    return buildDocument("DataExchangeRequest", [&](pugi::xml_node node) {
        addText(node, referenceAttribute, std::string(communicationReference));
        addNumber(node, "commandNumber", commandNumber);
        addData(node, requestData);
    });
}

std::string buildDataExchangeResponse(const DataExchangeResponse& response) {
    if (plainText(response.communicationReference)) {
        const ExchangeForm& form = responseForm();
        // Three numbers of up to three digits each: command, response code and device status. A
        // piece added to the sequence below must be counted here too, as the writer does not check
        // its room.
        PlainWriter writer(form.head.size() + response.communicationReference.size() +
                           form.command.size() + 3 + form.codes.size() + 3 + form.status.size() +
                           3 + form.data.size() + 2 * response.responseData.size() +
                           form.tail.size());
        writer.put(form.head);
        writer.put(response.communicationReference);
        writer.put(form.command);
        writer.number(response.commandNumber);
        writer.put(form.codes);
        writer.number(response.responseCode);
        writer.put(form.status);
        writer.number(response.deviceStatus);
        writer.put(form.data);
        writer.data(response.responseData);
        writer.put(form.tail);
        return writer.done();
    }
    return buildDocument("DataExchangeResponse", [&](pugi::xml_node node) {
        addText(node, referenceAttribute, response.communicationReference);
        addNumber(node, "commandNumber", response.commandNumber);
        // Appended before the data element because children are saved in this order, and
        // responseForm has the same one.
        pugi::xml_node command = node.append_child("CommandResponse");
        addNumber(command, "responseCode", response.responseCode);
        addNumber(command, "deviceStatus", response.deviceStatus);
        addData(node, response.responseData);
    });
}

std::string buildDisconnectResponse(const DisconnectResponse& response) {
    return buildDocument("DisconnectResponse", [&](pugi::xml_node node) {
        addText(node, referenceAttribute, response.communicationReference);
    });
}

std::string buildCommunicationError(const CommunicationError& error) {
    return buildDocument(errorElement, [&](pugi::xml_node node) {
        addText(node, referenceAttribute, error.communicationReference);
        // The code travels as its name from errorNames, not as a number.
        addText(node, "errorCode", std::string(communicationErrorName(error.errorCode)));
        addText(node, "description", error.description);
    });
}

std::string buildSupportedProtocols() {
    return buildDocument("SupportedProtocols", [](pugi::xml_node node) {
        node.append_child("SupportedProtocol").append_attribute("protocol") = "HART";
    });
}

ParsedDocument<ConnectRequest> parseConnectRequest(std::string_view text) {
    return parseDocument<ConnectRequest>(
        text, "ConnectRequest", [](pugi::xml_node, AttributeReader& reader, ConnectRequest& out) {
            // A missing tag attribute is a failure, while an empty one is accepted.
            reader.text("tag", out.tag);
            reader.number("shortAddress", out.shortAddress, byteMaximum);
        });
}

ParsedDocument<ConnectResponse> parseConnectResponse(std::string_view text) {
    return parseDocument<ConnectResponse>(
        text, "ConnectResponse", [](pugi::xml_node, AttributeReader& reader, ConnectResponse& out) {
            reader.text(referenceAttribute, out.communicationReference);
            reader.text("tag", out.tag);
            reader.number("shortAddress", out.shortAddress, byteMaximum);
            reader.number("manufacturerId", out.manufacturerId, byteMaximum);
            reader.number("deviceTypeId", out.deviceTypeId, byteMaximum);
            // The device identifier is the one field here wider than a byte.
            reader.number("deviceId", out.deviceId, deviceIdMaximum);
        });
}

ParsedDocument<DataExchangeRequest> parseDataExchangeRequest(std::string_view text) {
    const ExchangeForm& form = requestForm();
    PlainReader plain(text);
    // Another kind of document, such as a CommunicationError, or one with different spacing
    // differs within the head and goes straight to the XML parser.
    if (plain.literal(form.head)) {
        DataExchangeRequest request;
        // Copies the characters out of the view, so the result does not depend on text afterwards.
        request.communicationReference = plain.value();
        plain.literal(form.command);
        request.commandNumber = plain.byteNumber();
        plain.literal(form.data);
        plain.data(request.requestData);
        // The single check for the steps above, whose results are ignored on purpose: it holds
        // only if they all succeeded and nothing follows the tail. Otherwise request is discarded
        // with whatever it holds.
        if (plain.ends(form.tail)) {
            ParsedDocument<DataExchangeRequest> result;
            result.document = std::move(request);
            return result;
        }
    }
    // Starts over from the whole text, so nothing of a partial direct read reaches the result.
    return parseDocument<DataExchangeRequest>(
        text, "DataExchangeRequest",
        [](pugi::xml_node, AttributeReader& reader, DataExchangeRequest& out) {
            reader.text(referenceAttribute, out.communicationReference);
            reader.number("commandNumber", out.commandNumber, byteMaximum);
            reader.data(out.requestData);
        });
}

ParsedDocument<DataExchangeResponse> parseDataExchangeResponse(std::string_view text) {
    const ExchangeForm& form = responseForm();
    PlainReader plain(text);
    if (plain.literal(form.head)) {
        DataExchangeResponse response;
        response.communicationReference = plain.value();
        plain.literal(form.command);
        response.commandNumber = plain.byteNumber();
        // The reading order must follow the writing order in buildDataExchangeResponse step by
        // step; a mismatch would not give wrong values but send the text through the slower
        // parser.
        plain.literal(form.codes);
        response.responseCode = plain.byteNumber();
        plain.literal(form.status);
        response.deviceStatus = plain.byteNumber();
        plain.literal(form.data);
        plain.data(response.responseData);
        if (plain.ends(form.tail)) {
            ParsedDocument<DataExchangeResponse> result;
            result.document = std::move(response);
            return result;
        }
    }
    return parseDocument<DataExchangeResponse>(
        text, "DataExchangeResponse",
        [](pugi::xml_node node, AttributeReader& reader, DataExchangeResponse& out) {
            reader.text(referenceAttribute, out.communicationReference);
            reader.number("commandNumber", out.commandNumber, byteMaximum);
            // The two codes sit on a child element, so the reader of the outer element cannot
            // fetch them.
            const pugi::xml_node command = node.child("CommandResponse");
            if (!command) {
                reader.fail("\"DataExchangeResponse\" has no \"CommandResponse\"");
                return;
            }
            // The second reader collects its reason in its own string, which is then handed on
            // through reader.fail. That way a failure already recorded for the outer element, such
            // as a missing reference, stays the one reported.
            std::string failure;
            AttributeReader codes(command, failure);
            codes.number("responseCode", out.responseCode, byteMaximum);
            codes.number("deviceStatus", out.deviceStatus, byteMaximum);
            if (!failure.empty()) {
                reader.fail(std::move(failure));
                return;
            }
            reader.data(out.responseData);
        });
}

ParsedDocument<DisconnectResponse> parseDisconnectResponse(std::string_view text) {
    return parseDocument<DisconnectResponse>(
        text, "DisconnectResponse",
        [](pugi::xml_node, AttributeReader& reader, DisconnectResponse& out) {
            // The reference is the whole content of this message; an error document in its place
            // arrives in result.error.
            reader.text(referenceAttribute, out.communicationReference);
        });
}

} // namespace kpm
