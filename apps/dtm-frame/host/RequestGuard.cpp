/*
 * Decides whether one HTTP request may go on, from facts already taken out of it. check runs its
 * tests in a fixed order and stops at the first that fails: the Host header, then the origin for
 * methods other than GET and HEAD, then the token. isOwnOrigin strips the scheme and leaves the
 * rest to isOwnHost, so both headers obey one rule. The token and the port are set at construction
 * and only read afterwards.
 */
#include "host/RequestGuard.h"

#include "host/Json.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <sys/random.h>

namespace host {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, which a plain char above 0x7F
        // can give, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

RequestGuard::RequestGuard(std::string token, uint16_t port)
    : m_token(std::move(token)), m_port(port) {
    if (m_token.size() < 32) {
        throw std::invalid_argument("a session token needs at least 32 characters.");
    }
}

std::string RequestGuard::newToken() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may deliver fewer bytes than asked, so each round continues behind those
        // already filled.
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            throw std::runtime_error("the system's random source gives no session token.");
        }
        filled += static_cast<std::size_t>(got);
    }
    std::string token;
    for (const unsigned char byte : bytes) {
        char digits[3];
        // The fixed width keeps a leading zero: 10 becomes "0a". So the length is constant and
        // passes the constructor's minimum.
        std::snprintf(digits, sizeof digits, "%02x", byte);
        token += digits;
    }
    return token;
}

bool RequestGuard::isOwnHost(std::string_view host) const {
    const std::string port = std::to_string(m_port);
    for (const std::string_view name :
         {std::string_view("127.0.0.1"), std::string_view("localhost")}) {
        // A browser leaves the port out only when it is the default one: at port 8080 "localhost"
        // alone fails, at port 80 it passes.
        if (equalsIgnoringCase(host, std::string(name) + ":" + port) ||
            (m_port == 80 && equalsIgnoringCase(host, name))) {
            return true;
        }
    }
    return false;
}

bool RequestGuard::isOwnOrigin(std::string_view origin) const {
    constexpr std::string_view scheme = "http://";
    return origin.size() > scheme.size() &&
           equalsIgnoringCase(origin.substr(0, scheme.size()), scheme) &&
           isOwnHost(origin.substr(scheme.size()));
}

bool RequestGuard::isToken(std::string_view candidate) const {
    // Compared in constant time, so that the answer's timing tells nothing of the token.
    if (candidate.size() != m_token.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < m_token.size(); ++i) {
        difference |= static_cast<unsigned char>(candidate[i] ^ m_token[i]);
    }
    return difference == 0;
}

Verdict RequestGuard::check(const RequestFacts& request) const {
    Verdict verdict;
    if (!isOwnHost(request.host)) {
        verdict.status = 421;
        verdict.reason = "This server answers only as 127.0.0.1 or localhost at port " +
                         std::to_string(m_port) + ", not as \"" + excerpt(request.host) + "\".";
        return verdict;
    }
    const bool reads = request.method == "GET" || request.method == "HEAD";
    if (!reads) {
        // An absent header does not count as foreign, so a client that sends neither goes on to
        // the token test.
        const bool foreignOrigin = !request.origin.empty() && !isOwnOrigin(request.origin);
        const bool foreignSite = !request.fetchSite.empty() && request.fetchSite != "same-origin" &&
                                 request.fetchSite != "none";
        if (foreignOrigin || foreignSite) {
            verdict.status = 403;
            verdict.reason = "A page of another origin may not change anything here.";
            return verdict;
        }
    }
    // A missing token arrives as "" and fails on its length.
    if (!request.pageFile && !isToken(request.queryToken) && !isToken(request.bearerToken)) {
        verdict.status = 403;
        verdict.reason = "This request carries no valid session token: open the address that "
                         "dtm-frame gui printed.";
        return verdict;
    }
    verdict.allowed = true;
    return verdict;
}

} // namespace host
