#include "kpm/HartCommunicationDocuments.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kpm;

const std::string openFdt =
    R"(<FDT xmlns="x-schema:FDTHARTCommunicationSchema.xml" xmlns:fdt="x-schema:FDTDataTypesSchema.xml">)";

// A data exchange response written by hand, with the attribute texts as given.
std::string responseText(const std::string& command, const std::string& code,
                         const std::string& status, const std::string& bytes) {
    return openFdt + R"(<DataExchangeResponse fdt:communicationReference="r" commandNumber=")" +
           command + R"("><CommandResponse responseCode=")" + code + R"(" deviceStatus=")" +
           status + R"("/><fdt:CommunicationData byteArray=")" + bytes +
           R"("/></DataExchangeResponse></FDT>)";
}

TEST(CommunicationDocuments, everyDocumentReadsBackWhatWasBuilt) {
    const ConnectRequest connect{"FT-101", 3};
    EXPECT_EQ(parseConnectRequest(buildConnectRequest(connect)).document, connect);

    const ConnectResponse connected{"{0A1B}", "FT-101", 3, 60, 164, 0xABCDEF};
    EXPECT_EQ(parseConnectResponse(buildConnectResponse(connected)).document, connected);

    const DataExchangeRequest request{"{0A1B}", 149, {0x00, 0x4C, 0xFF}};
    EXPECT_EQ(parseDataExchangeRequest(buildDataExchangeRequest(request)).document, request);

    const DataExchangeResponse response{"{0A1B}", 149, 0x82, 0x40, {0x12, 0xAB}};
    EXPECT_EQ(parseDataExchangeResponse(buildDataExchangeResponse(response)).document, response);

    const DataExchangeResponse empty{"{0A1B}", 42, 0, 0, {}};
    EXPECT_EQ(parseDataExchangeResponse(buildDataExchangeResponse(empty)).document, empty);

    const DisconnectResponse closed{"{0A1B}"};
    EXPECT_EQ(parseDisconnectResponse(buildDisconnectResponse(closed)).document, closed);
}

TEST(CommunicationDocuments, documentsCarryTheChannelNamespacesAndHexadecimalBytes) {
    const std::string text = buildDataExchangeRequest({"ref", 1, {0x0A, 0xF0}});
    EXPECT_EQ(text,
              openFdt +
                  R"(<DataExchangeRequest fdt:communicationReference="ref" commandNumber="1">)"
                  R"(<fdt:CommunicationData byteArray="0AF0"/></DataExchangeRequest></FDT>)");
}

TEST(CommunicationDocuments, anErrorDocumentInPlaceOfAResponseIsReportedAsTheError) {
    const CommunicationError error{"ref", CommunicationErrorCode::noResponse, "no answer"};
    const std::string text = buildCommunicationError(error);

    const auto transaction = parseDataExchangeResponse(text);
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto parsed = parseDataExchangeResponse(c.text);
        EXPECT_FALSE(parsed.document);
        EXPECT_FALSE(parsed.error);
        EXPECT_NE(parsed.failure, "");
    }
}

TEST(CommunicationDocuments, connectResponseRejectsADeviceIdBeyond24Bits) {
    const std::string text =
        openFdt + R"(<ConnectResponse fdt:communicationReference="r" tag="" shortAddress="0")"
                  R"( manufacturerId="60" deviceTypeId="164" deviceId="16777216"/></FDT>)";
    const auto parsed = parseConnectResponse(text);
    EXPECT_FALSE(parsed);
    EXPECT_NE(parsed.failure.find("deviceId"), std::string::npos);
}

} // namespace
