/*
 * Checks the builders and parsers of the HART communication documents against each other, against
 * text written out by hand and against what pugixml writes. A parse result holds a document, an
 * error or a failure text, and the tests look at which of them is set as well as at the values.
 * Valid structures go through a builder and back through the matching parser, while malformed or
 * unusual texts go straight to a parser. The builders must match the library's text byte for byte,
 * and differently laid out forms of one document must read alike.
 */
#include "kpm/HartCommunicationDocuments.h"

#include "base/Hex.h"
#include "kpm/FdtDocumentSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kpm;

// The opening tag with both namespaces, as the builders write it. Tests append a body and the
// closing tag, or leave the closing tag out to get broken XML.
const std::string openFdt =
    R"(<FDT xmlns="x-schema:FDTHARTCommunicationSchema.xml" xmlns:fdt="x-schema:FDTDataTypesSchema.xml">)";

// A data exchange response written by hand, with the attribute texts as given.
std::string responseText(const std::string& command, const std::string& code,
                         const std::string& status, const std::string& bytes) {
    // The values go in as plain text, unescaped and unchecked, so a test can write what the
    // response structure cannot hold, such as a command number of "256" or a status of "4x".
    return openFdt + R"(<DataExchangeResponse fdt:communicationReference="r" commandNumber=")" +
           command + R"("><CommandResponse responseCode=")" + code + R"(" deviceStatus=")" +
           status + R"("/><fdt:CommunicationData byteArray=")" + bytes +
           R"("/></DataExchangeResponse></FDT>)";
}

TEST(CommunicationDocuments, everyDocumentReadsBackWhatWasBuilt) {
    const ConnectRequest connect{"FT-101", 3};
    // The parsed document is compared as an optional. A failed parse leaves it empty, which is
    // unequal to the structure, so the check fails without reading an absent value.
    EXPECT_EQ(parseConnectRequest(buildConnectRequest(connect)).document, connect);

    // Reference, tag, short address, manufacturer, device type and device id. The id 0xABCDEF uses
    // all three bytes, so a dropped or swapped byte would show.
    const ConnectResponse connected{"{0A1B}", "FT-101", 3, 60, 164, 0xABCDEF};
    EXPECT_EQ(parseConnectResponse(buildConnectResponse(connected)).document, connected);

    const DataExchangeRequest request{"{0A1B}", 149, {0x00, 0x4C, 0xFF}};
    EXPECT_EQ(parseDataExchangeRequest(buildDataExchangeRequest(request)).document, request);

    const DataExchangeResponse response{"{0A1B}", 149, 0x82, 0x40, {0x12, 0xAB}};
    EXPECT_EQ(parseDataExchangeResponse(buildDataExchangeResponse(response)).document, response);

    // No data is still a valid answer: the data element is written with an empty byteArray and
    // must read back as an empty vector, not as a failure.
    const DataExchangeResponse empty{"{0A1B}", 42, 0, 0, {}};
    EXPECT_EQ(parseDataExchangeResponse(buildDataExchangeResponse(empty)).document, empty);

    const DisconnectResponse closed{"{0A1B}"};
    EXPECT_EQ(parseDisconnectResponse(buildDisconnectResponse(closed)).document, closed);
}

TEST(CommunicationDocuments, documentsCarryTheChannelNamespacesAndHexadecimalBytes) {
    // Each byte becomes two upper-case digits with its leading zero kept, so 0x0A, 0xF0 gives
    // "0AF0". The comparison covers the whole text, hence also the order of attributes and the
    // absence of a declaration.
    const std::string text = buildDataExchangeRequest({"ref", 1, {0x0A, 0xF0}});
    EXPECT_EQ(text,
              openFdt +
                  R"(<DataExchangeRequest fdt:communicationReference="ref" commandNumber="1">)"
                  R"(<fdt:CommunicationData byteArray="0AF0"/></DataExchangeRequest></FDT>)");
}

// The exchange documents as the XML library writes them, attribute by attribute.
std::string libraryText(const std::string& element, const std::string& reference, uint8_t command,
                        const std::optional<std::pair<uint8_t, uint8_t>>& codes,
                        const std::vector<uint8_t>& bytes) {
    pugi::xml_document document;
    pugi::xml_node node =
        fdtdoc::newDocument(document, hartCommunicationNamespace).append_child(element.c_str());
    // Attributes are saved in the order they are appended. The result is compared as text, so this
    // order has to stay the builders' order.
    node.append_attribute("fdt:communicationReference") = reference.c_str();
    node.append_attribute("commandNumber") = std::to_string(command).c_str();
    if (codes) {
        pugi::xml_node response = node.append_child("CommandResponse");
        // std::to_string takes the byte as an int and gives decimal text: response code 0x82 is
        // written as "130", unlike the data bytes, which are hexadecimal.
        response.append_attribute("responseCode") = std::to_string(codes->first).c_str();
        response.append_attribute("deviceStatus") = std::to_string(codes->second).c_str();
    }
    node.append_child("fdt:CommunicationData").append_attribute("byteArray") =
        vb::hexBytes(bytes).c_str();
    // Runs on the finished tree, after the last attribute is set and before saving, so that the
    // reference is covered too.
    fdtdoc::replaceForbiddenCharacters(document);
    return fdtdoc::savedText(document, "", pugi::format_raw | pugi::format_no_declaration);
}

TEST(CommunicationDocuments, exchangeDocumentsAreTheXmlLibrarysTextAndReadTheSameInAnyForm) {
    struct Case {
        const char* what;
        std::string reference;
        uint8_t command;
        uint8_t code;
        uint8_t status;
        std::vector<uint8_t> bytes;
        bool readsBack = true; // false: the document holds a replacement of the reference
    };
    std::vector<uint8_t> allBytes;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        allBytes.push_back(static_cast<uint8_t>(b));
    }
    // The cases reach both ends of the byte range, 0 and 255, for command, code and status. The f
    // after \xA9 stands in a literal of its own because a hexadecimal escape takes every hex digit
    // that follows, and \xA9f would be read as one escape.
    const Case cases[] = {
        {"a runtime id", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", 148, 0, 0x40, {0x01, 0xAB}},
        {"no bytes, an empty reference", "", 0, 255, 255, {}},
        {"every byte", "ref", 255, 0x82, 0, allBytes},
        {"what XML escapes", "a&b<c>\"d'e", 1, 0, 0, {0x0A}},
        {"a character beyond ASCII",
         "r\xC3\xA9"
         "f",
         2,
         0,
         0,
         {}},
        {"what XML forbids", std::string("r\x01\x7F\t") + '\xFF', 3, 16, 0, {0xFF}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DataExchangeRequest request{c.reference, c.command, c.bytes};
        const std::string requestText = buildDataExchangeRequest(request);
        EXPECT_EQ(requestText, libraryText("DataExchangeRequest", c.reference, c.command,
                                           std::nullopt, c.bytes));
        const DataExchangeResponse response{c.reference, c.command, c.code, c.status, c.bytes};
        // From here to the end of the loop body this local hides the helper function of the same
        // name.
        const std::string responseText = buildDataExchangeResponse(response);
        EXPECT_EQ(responseText, libraryText("DataExchangeResponse", c.reference, c.command,
                                            std::pair{c.code, c.status}, c.bytes));

        // The same document with a declaration, line breaks and another order of attributes
        // reads as the builder's text does.
        auto reformatted = [](std::string text) {
            pugi::xml_document document;
            document.load_string(text.c_str());
            pugi::xml_node element = document.document_element().first_child();
            // Copied into a string before the attribute is removed, since value() points into the
            // document and the attribute it belongs to is about to go.
            const std::string command = element.attribute("commandNumber").value();
            element.remove_attribute("commandNumber");
            element.prepend_attribute("commandNumber") = command.c_str();
            // Without format_no_declaration the library writes the XML declaration, and
            // format_indent adds the line breaks.
            return fdtdoc::savedText(document, "  ", pugi::format_indent);
        };
        const auto request1 = parseDataExchangeRequest(requestText);
        const auto request2 = parseDataExchangeRequest(reformatted(requestText));
        ASSERT_TRUE(request1);
        ASSERT_TRUE(request2);
        // Holds for the forbidden characters as well: both texts carry the same replacements, so
        // they read alike even where the reference differs from the one put in.
        EXPECT_EQ(*request1.document, *request2.document);
        const auto response1 = parseDataExchangeResponse(responseText);
        const auto response2 = parseDataExchangeResponse(reformatted(responseText));
        ASSERT_TRUE(response1);
        ASSERT_TRUE(response2);
        EXPECT_EQ(*response1.document, *response2.document);
        if (c.readsBack) {
            EXPECT_EQ(*request1.document, request);
            EXPECT_EQ(*response1.document, response);
        }
    }
}

TEST(CommunicationDocuments, anErrorDocumentInPlaceOfAResponseIsReportedAsTheError) {
    const CommunicationError error{"ref", CommunicationErrorCode::noResponse, "no answer"};
    const std::string text = buildCommunicationError(error);

    const auto transaction = parseDataExchangeResponse(text);
    // An error document is not a success, yet it is no failure either: the error is set and the
    // failure text stays empty. Callers can thus tell a reported communication error from
    // unreadable text.
    EXPECT_FALSE(transaction);
    EXPECT_EQ(transaction.error, error);
    EXPECT_EQ(transaction.failure, "");

    const auto connect =
        parseConnectResponse(buildCommunicationError({"", CommunicationErrorCode::noDevice, ""}));
    ASSERT_TRUE(connect.error);
    EXPECT_EQ(connect.error->errorCode, CommunicationErrorCode::noDevice);
}

TEST(CommunicationDocuments, malformedTextParsesToAFailureWithAReason) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty text", ""},
        {"not XML", "response"},
        {"unclosed element", openFdt + "<DataExchangeResponse"},
        {"another root", R"(<Response xmlns="x-schema:FDTHARTCommunicationSchema.xml"/>)"},
        {"no namespaces", "<FDT><DataExchangeResponse/></FDT>"},
        {"another kind of document", buildDisconnectResponse({"ref"})},
        {"no element", openFdt + "</FDT>"},
        {"two elements", openFdt + "<DisconnectResponse/><DisconnectResponse/></FDT>"},
        {"missing command response",
         openFdt + R"(<DataExchangeResponse fdt:communicationReference="r" commandNumber="1">)"
                   R"(<fdt:CommunicationData byteArray=""/></DataExchangeResponse></FDT>)"},
        {"missing data",
         openFdt +
             R"(<DataExchangeResponse fdt:communicationReference="r" commandNumber="1">)"
             R"(<CommandResponse responseCode="0" deviceStatus="0"/></DataExchangeResponse></FDT>)"},
        {"missing reference",
         openFdt +
             R"(<DataExchangeResponse commandNumber="1"><CommandResponse responseCode="0")"
             R"( deviceStatus="0"/><fdt:CommunicationData byteArray=""/></DataExchangeResponse></FDT>)"},
        {"command above 255", responseText("256", "0", "0", "")},
        {"negative response code", responseText("1", "-1", "0", "")},
        {"status with trailing text", responseText("1", "0", "4x", "")},
        {"odd count of digits", responseText("1", "0", "0", "ABC")},
        {"no hexadecimal digit", responseText("1", "0", "0", "0G")},
        {"unknown error code",
         openFdt +
             R"(<CommunicationError fdt:communicationReference="r" errorCode="late"/></FDT>)"},
    };
    // Each text must leave document and error both empty and give a reason. The last case is an
    // error document with an unknown code, which therefore must not be reported as an error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto parsed = parseDataExchangeResponse(c.text);
        EXPECT_FALSE(parsed.document);
        EXPECT_FALSE(parsed.error);
        EXPECT_NE(parsed.failure, "");
    }
}

TEST(CommunicationDocuments, aResponseInTheBuildersFormReadsAsTheXmlParserReadsIt) {
    // Texts in the builder's form but for one value; each reads as the same text indented,
    // which only the XML parser reads.
    const std::string cases[] = {
        responseText("0148", "000", "64", "0a1b"),      // leading zeros, lower-case digits
        responseText("1", "0", "0", "aBcD"),            // mixed case
        responseText("1234567890", "0", "0", ""),       // ten digits
        responseText("1", "256", "0", ""),              // a code beyond a byte
        responseText("148", "0", "0", "0A1B") + "\r\n", // a line break after the document
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        pugi::xml_document document;
        // Only well-formed XML can be indented again, so a text that pugixml refuses does not
        // belong in this list.
        ASSERT_TRUE(document.load_string(text.c_str()));
        const std::string indented = fdtdoc::savedText(document, "  ", pugi::format_indent);
        const auto plain = parseDataExchangeResponse(text);
        const auto parsed = parseDataExchangeResponse(indented);
        // For a text that is refused, both sides are empty optionals and compare equal. The next
        // check then asks only that both or neither give a reason, leaving the wording free.
        EXPECT_EQ(plain.document, parsed.document);
        EXPECT_EQ(plain.failure.empty(), parsed.failure.empty());
    }
}

TEST(CommunicationDocuments, connectResponseRejectsADeviceIdBeyond24Bits) {
    // 16777216 is 2 to the power of 24, one more than the largest id that three bytes hold,
    // 16777215. The other attributes are valid, so the id alone causes the failure.
    const std::string text =
        openFdt + R"(<ConnectResponse fdt:communicationReference="r" tag="" shortAddress="0")"
                  R"( manufacturerId="60" deviceTypeId="164" deviceId="16777216"/></FDT>)";
    const auto parsed = parseConnectResponse(text);
    EXPECT_FALSE(parsed);
    // The reason has to name the attribute at fault, not merely say that parsing failed.
    EXPECT_NE(parsed.failure.find("deviceId"), std::string::npos);
}

} // namespace
