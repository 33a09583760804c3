#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kpm {

// The documents that travel over the frame's HART channel, in the shape of FDT's HART
// communication documents. Each is one root element "FDT" whose default namespace is
// hartCommunicationNamespace, with the prefix "fdt" bound to fdtDataTypesNamespace, holding
// one element:
//
//   <ConnectRequest tag="..." shortAddress="0"/>
//   <ConnectResponse fdt:communicationReference="..." tag="..." shortAddress="0"
//                    manufacturerId="60" deviceTypeId="164" deviceId="4660"/>
//   <DataExchangeRequest fdt:communicationReference="..." commandNumber="148">
//     <fdt:CommunicationData byteArray="0A1B"/></DataExchangeRequest>
//   <DataExchangeResponse fdt:communicationReference="..." commandNumber="148">
//     <CommandResponse responseCode="0" deviceStatus="0"/>
//     <fdt:CommunicationData byteArray="0A1B"/></DataExchangeResponse>
//   <DisconnectResponse fdt:communicationReference="..."/>
//   <CommunicationError fdt:communicationReference="..." errorCode="noResponse"
//                       description="..."/>
//
// Numbers are decimal; byte arrays are upper-case hexadecimal digits, two per byte, no
// separators (either case is read). A text that is no such document parses to a failure with a
// reason, never to a partial document.

inline constexpr std::string_view hartCommunicationNamespace =
    "x-schema:FDTHARTCommunicationSchema.xml";
inline constexpr std::string_view fdtDataTypesNamespace = "x-schema:FDTDataTypesSchema.xml";

// Asks the channel for a connection to the device with this tag at this polling address.
struct ConnectRequest {
    std::string tag;
    uint8_t shortAddress = 0;

    friend bool operator==(const ConnectRequest&, const ConnectRequest&) = default;
};

// The connection was made: its reference, and the identity the device reported (command 0).
struct ConnectResponse {
    std::string communicationReference;
    std::string tag;
    uint8_t shortAddress = 0;
    uint8_t manufacturerId = 0;
    uint8_t deviceTypeId = 0;
    uint32_t deviceId = 0; // 24-bit device identification number

    friend bool operator==(const ConnectResponse&, const ConnectResponse&) = default;
};

// One HART command on a connection: the command number and the request data field.
struct DataExchangeRequest {
    std::string communicationReference;
    uint8_t commandNumber = 0;
    std::vector<uint8_t> requestData;

    friend bool operator==(const DataExchangeRequest&, const DataExchangeRequest&) = default;
};

// The device's answer to one command: the two status bytes and the response data field.
struct DataExchangeResponse {
    std::string communicationReference;
    uint8_t commandNumber = 0;
    uint8_t responseCode = 0; // first status byte: the command response
    uint8_t deviceStatus = 0; // second status byte: the field device status
    std::vector<uint8_t> responseData;

    friend bool operator==(const DataExchangeResponse&, const DataExchangeResponse&) = default;
};

// The connection was closed as asked.
struct DisconnectResponse {
    std::string communicationReference;

    friend bool operator==(const DisconnectResponse&, const DisconnectResponse&) = default;
};

// Why the channel could not carry out a request.
enum class CommunicationErrorCode {
    noDevice,         // no device answered at the address when connecting
    noResponse,       // the device did not answer the command
    unknownReference, // the request named no open connection
    invalidRequest,   // the request document could not be read
    aborted,          // the connection ended before the answer came
};

// The channel's answer in place of a response document.
struct CommunicationError {
    std::string communicationReference;
    CommunicationErrorCode errorCode = CommunicationErrorCode::noResponse;
    std::string description;

    friend bool operator==(const CommunicationError&, const CommunicationError&) = default;
};

// The outcome of reading a document of the kind Document: the document, or the channel's error
// document that came in its place, or neither with the reason in failure.
template <typename Document> struct ParsedDocument {
    std::optional<Document> document;
    std::optional<CommunicationError> error;
    std::string failure; // "" when document or error holds a value

    explicit operator bool() const { return document.has_value(); }
};

std::string buildConnectRequest(const ConnectRequest& request);
std::string buildConnectResponse(const ConnectResponse& response);
std::string buildDataExchangeRequest(const DataExchangeRequest& request);
// The same document of its parts, which a caller holds elsewhere.
std::string buildDataExchangeRequestOf(std::string_view communicationReference,
                                       uint8_t commandNumber,
                                       const std::vector<uint8_t>& requestData);
std::string buildDataExchangeResponse(const DataExchangeResponse& response);
std::string buildDisconnectResponse(const DisconnectResponse& response);
std::string buildCommunicationError(const CommunicationError& error);
// The channel's answer to the question which protocols it supports: HART alone.
std::string buildSupportedProtocols();

ParsedDocument<ConnectRequest> parseConnectRequest(std::string_view text);
ParsedDocument<ConnectResponse> parseConnectResponse(std::string_view text);
ParsedDocument<DataExchangeRequest> parseDataExchangeRequest(std::string_view text);
ParsedDocument<DataExchangeResponse> parseDataExchangeResponse(std::string_view text);
ParsedDocument<DisconnectResponse> parseDisconnectResponse(std::string_view text);

// The name that the documents give an error code ("noDevice", ...).
std::string_view communicationErrorName(CommunicationErrorCode code);

} // namespace kpm
