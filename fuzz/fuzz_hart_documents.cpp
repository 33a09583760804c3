// The channel's HART communication documents of any content: reading never fails and answers
// a document, the channel's error document or a reason; a document read is built again into a
// text that reads again and builds to the same text (a character that XML forbids is replaced
// when the document is built, so the first text built may differ from the one read, never the
// second).
//
// Input: the document's text.

#include "support/Checks.h"
#include "support/FuzzInput.h"

#include "kpm/HartCommunicationDocuments.h"

#include <string>
#include <string_view>

namespace {

using fuzzsupport::fail;

template <typename Document, typename Parse, typename Build>
void checkKind(std::string_view text, const char* kind, Parse parse, Build build) {
    kpm::ParsedDocument<Document> parsed;
    fuzzsupport::mustNotThrow(std::string("reading a ") + kind, [&] { parsed = parse(text); });
    const int outcomes =
        (parsed.document ? 1 : 0) + (parsed.error ? 1 : 0) + (parsed.failure.empty() ? 0 : 1);
    if (outcomes != 1) {
        fail(std::string("reading a ") + kind + " gave not exactly one outcome");
    }
    if (parsed.document) {
        const std::string rebuilt = build(*parsed.document);
        const auto again = parse(rebuilt);
        if (!again.document || build(*again.document) != rebuilt) {
            fail(std::string("a ") + kind + " built again reads differently: " + rebuilt);
        }
    }
    if (parsed.error) {
        const std::string rebuilt = kpm::buildCommunicationError(*parsed.error);
        const auto again = parse(rebuilt);
        if (!again.error || kpm::buildCommunicationError(*again.error) != rebuilt) {
            fail(std::string("an error document in place of a ") + kind +
                 " built again reads differently: " + rebuilt);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkKind<kpm::ConnectRequest>(text, "connect request", kpm::parseConnectRequest,
                                   kpm::buildConnectRequest);
    checkKind<kpm::ConnectResponse>(text, "connect response", kpm::parseConnectResponse,
                                    kpm::buildConnectResponse);
    checkKind<kpm::DataExchangeRequest>(text, "data exchange request",
                                        kpm::parseDataExchangeRequest,
                                        kpm::buildDataExchangeRequest);
    checkKind<kpm::DataExchangeResponse>(text, "data exchange response",
                                         kpm::parseDataExchangeResponse,
                                         kpm::buildDataExchangeResponse);
    checkKind<kpm::DisconnectResponse>(text, "disconnect response", kpm::parseDisconnectResponse,
                                       kpm::buildDisconnectResponse);
    return 0;
}
