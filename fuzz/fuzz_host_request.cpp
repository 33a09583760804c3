// The window host's reading of a request body, any bytes under any content type: it answers a
// JSON object or a refusal with a short reason, and never crashes. What it takes is written back
// as the host answers (no "<", valid UTF-8 as read) and reads back as the same value; every
// member can be asked for as an integer of any width without undefined behaviour.
//
// Input: the content type (one line), then the body's bytes.

#include "support/FuzzInput.h"

#include "host/Json.h"
#include "host/LocalServer.h"

#include <string>
#include <variant>

namespace {

using fuzzsupport::fail;
using host::Json;

void askIntegers(const Json& value) {
    (void)value.integer<int8_t>();
    (void)value.integer<int32_t>();
    (void)value.integer<uint32_t>();
    (void)value.integer<int64_t>();
    (void)value.integer<uint64_t>();
    if (value.isArray()) {
        for (const Json& item : value.asArray()) {
            askIntegers(item);
        }
    } else if (value.isObject()) {
        for (const auto& [name, member] : value.asObject()) {
            askIntegers(member);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::FuzzInput input(data, size);
    const std::string contentType = input.line();
    const std::vector<uint8_t> rest = input.rest();
    const std::string body(rest.begin(), rest.end());
    const auto read = host::LocalServer::readBody(contentType, body);
    if (const auto* refusal = std::get_if<host::BodyRefusal>(&read)) {
        if (refusal->status != 400 && refusal->status != 415) {
            fail("a refusal of status " + std::to_string(refusal->status));
        }
        if (refusal->reason.empty() || refusal->reason.size() > 200) {
            fail("a refusal's reason of " + std::to_string(refusal->reason.size()) + " bytes");
        }
        return 0;
    }
    const Json& taken = std::get<Json>(read);
    if (!taken.isObject()) {
        fail("a body taken that is no object");
    }
    askIntegers(taken);
    const std::string written = taken.dump();
    if (written.find('<') != std::string::npos) {
        fail("a \"<\" in the written text: " + written);
    }
    try {
        if (Json::parse(written) != taken) {
            fail("what was written reads back otherwise: " + written);
        }
    } catch (const host::JsonError& error) {
        fail(std::string("what was written does not read back: ") + error.what() + " " + written);
    }
    return 0;
}
