#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// What the guard of the window host looks at in one request.
struct RequestFacts {
    std::string method;      // "GET", "POST", ...
    std::string host;        // the Host header
    std::string origin;      // the Origin header, "" when absent
    std::string fetchSite;   // the Sec-Fetch-Site header, "" when absent
    std::string queryToken;  // the "token" query parameter, "" when absent
    std::string bearerToken; // the token of an "Authorization: Bearer" header, "" when absent
    bool pageFile = false;   // a read of one of the page's own files
};

// The guard's verdict on a request.
struct Verdict {
    bool allowed = false;
    int status = 0;     // the refusal's HTTP status (403 or 421)
    std::string reason; // the refusal's text
};

// The session guard of the window host: the pages can write to a physical device, so the host
// answers only requests of this machine's browser that carry the session token. A request must
// name the server by 127.0.0.1 or localhost at its own port (this defeats DNS rebinding), carry
// the token (a bearer header, or the "token" query parameter), and a request that can change
// something (any method but GET and HEAD) must not come from another origin. The page's own
// files need no token: the page takes it from the address it was opened at and sends it as a
// header. No cookie holds it, since cookies are not kept apart by port: every server of the
// machine at 127.0.0.1 would receive it.
class RequestGuard {
public:
    RequestGuard(std::string token, uint16_t port);

    Verdict check(const RequestFacts& request) const;

    const std::string& token() const { return m_token; }
    uint16_t port() const { return m_port; }

    // A new random session token: 32 bytes from the system's random source as 64 hexadecimal
    // digits.
    static std::string newToken();

private:
    bool isOwnHost(std::string_view host) const;
    bool isOwnOrigin(std::string_view origin) const;
    bool isToken(std::string_view candidate) const;

    std::string m_token;
    uint16_t m_port;
};

} // namespace host
