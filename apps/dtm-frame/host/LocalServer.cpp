#include "host/LocalServer.h"

#include <httplib.h>

namespace host {

namespace {

constexpr const char* loopback = "127.0.0.1";
// Each open page holds one thread for its event stream; a few pages and their requests fit.
constexpr std::size_t serverThreads = 32;
// The largest request body the host takes: a control action or an answer is a few hundred bytes.
constexpr std::size_t largestBody = 64 * 1024;

std::string bearerOf(const std::string& authorization) {
    constexpr std::string_view prefix = "Bearer ";
    return authorization.rfind(prefix, 0) == 0 ? authorization.substr(prefix.size()) : "";
}

std::string cookieValue(const std::string& cookies, const std::string& name) {
    std::size_t at = 0;
    while (at < cookies.size()) {
        const std::size_t end = std::min(cookies.find(';', at), cookies.size());
        std::string pair = cookies.substr(at, end - at);
        const std::size_t first = pair.find_first_not_of(' ');
        pair = first == std::string::npos ? "" : pair.substr(first);
        if (pair.rfind(name + "=", 0) == 0) {
            return pair.substr(name.size() + 1);
        }
        at = end + 1;
    }
    return "";
}

} // namespace

LocalServer::LocalServer(uint16_t port, std::string token)
    : m_server(std::make_unique<httplib::Server>()) {
    int bound = 0;
    if (port == 0) {
        bound = m_server->bind_to_any_port(loopback);
    } else if (m_server->bind_to_port(loopback, port)) {
        bound = port;
    }
    if (bound <= 0) {
        throw ServerError("cannot listen on " + std::string(loopback) + ":" + std::to_string(port) +
                          " (is the port in use?).");
    }
    m_guard = std::make_unique<RequestGuard>(std::move(token), static_cast<uint16_t>(bound));
    m_server->new_task_queue = [] { return new httplib::ThreadPool(serverThreads); };
    m_server->set_payload_max_length(largestBody);
    m_server->set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy", "default-src 'self'; img-src 'self' data:; "
                                    "style-src 'self' 'unsafe-inline'; "
                                    "frame-ancestors 'none'; base-uri 'none'; form-action 'self'"},
    });
    m_server->set_pre_routing_handler([guard = m_guard.get()](const httplib::Request& request,
                                                              httplib::Response& response) {
        RequestFacts facts;
        facts.method = request.method;
        facts.host = request.get_header_value("Host");
        facts.origin = request.get_header_value("Origin");
        facts.fetchSite = request.get_header_value("Sec-Fetch-Site");
        facts.cookieToken = cookieValue(request.get_header_value("Cookie"), guard->cookieName());
        facts.queryToken = request.get_param_value("token");
        facts.bearerToken = bearerOf(request.get_header_value("Authorization"));
        const Verdict verdict = guard->check(facts);
        if (!verdict.allowed) {
            refuse(response, verdict.status, verdict.reason);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (verdict.setCookie) {
            response.set_header("Set-Cookie", guard->cookieName() + "=" + guard->token() +
                                                  "; Path=/; HttpOnly; SameSite=Strict");
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // A refusal of the server itself (no such address, a body too large) answers JSON too.
    m_server->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& response) {
            if (!response.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            refuse(response, response.status,
                   response.status == 404   ? "the window host has no such address."
                   : response.status == 413 ? "the request's body is too large."
                                            : "the request was refused.");
            return httplib::Server::HandlerResponse::Handled;
        }));
    m_server->set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
            std::string text = "the request failed.";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& failure) {
                text = failure.what();
            } catch (...) {
            }
            refuse(response, 500, text);
        });
}

LocalServer::~LocalServer() {
    stop();
}

std::string LocalServer::address() const {
    return "http://" + std::string(loopback) + ":" + std::to_string(port()) + "/?token=" + token();
}

void LocalServer::start() {
    if (m_thread.joinable()) {
        return;
    }
    m_thread = std::thread([server = m_server.get()] { server->listen_after_bind(); });
}

void LocalServer::stop() {
    if (!m_thread.joinable()) {
        return;
    }
    m_server->stop();
    m_thread.join();
}

void LocalServer::reply(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json; charset=utf-8");
}

void LocalServer::refuse(httplib::Response& response, int status, const std::string& text) {
    reply(response, status, Json::object().set("error", text));
}

std::optional<Json> LocalServer::body(const httplib::Request& request,
                                      httplib::Response& response) {
    try {
        Json parsed = Json::parse(request.body.empty() ? std::string_view("{}") : request.body);
        if (!parsed.isObject()) {
            refuse(response, 400, "the request's body must be a JSON object.");
            return std::nullopt;
        }
        return parsed;
    } catch (const JsonError& error) {
        refuse(response, 400, error.what());
        return std::nullopt;
    }
}

} // namespace host
