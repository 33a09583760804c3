#pragma once

#include "host/Json.h"
#include "host/RequestGuard.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace host {

// The server cannot listen: the port is taken or may not be used.
class ServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What one client may hold of the server. Any local process can reach it, so a client that
// sends slowly or opens many connections must not keep the page's requests from being served.
struct ServerLimits {
    // The largest request body: a control action or an answer is a few hundred bytes.
    std::size_t largestBody = 64 * 1024;
    // A request's line, headers and body arrive within this time, or the connection is closed.
    std::chrono::milliseconds requestTime{10000};
    // The connections served at once, each on a thread of its own; one more is closed at once.
    std::size_t connections = 128;
    // The requests one kept-alive connection serves before it is closed: a page keeps its
    // connections, and a new one costs a thread and the connection's set-up.
    std::size_t requestsPerConnection = 1000;
};

// Why a request's body was refused.
struct BodyRefusal {
    int status;
    std::string reason;
};

// The window host's HTTP server: cpp-httplib listening on 127.0.0.1 only, every request passing
// the session guard first. Routes are added to server() before start(); the handlers run on the
// server's own threads, one per connection.
class LocalServer {
public:
    // Binds 127.0.0.1 at port (0: a free port the system picks); ServerError when it cannot.
    explicit LocalServer(uint16_t port, std::string token = RequestGuard::newToken(),
                         ServerLimits limits = {});
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    httplib::Server& server() { return *m_server; }
    uint16_t port() const { return m_guard->port(); }
    const std::string& token() const { return m_guard->token(); }
    // The address to open in a browser: the start page with the session token.
    std::string address() const;

    // Serves one of the page's own files at path ("/" for the start page). They are the same
    // for everyone and hold nothing of the session, so they are served without the token: the
    // page takes the token from its address and sends it with each request.
    void servePage(const std::string& path, std::string_view content, std::string type);
    // Serves GET requests of the regular expression pattern without the token: for addresses
    // that are themselves unguessable (a picture's random name), which an image element loads.
    void serveOpen(const std::string& pattern,
                   std::function<void(const httplib::Request&, httplib::Response&)> handler);

    // Starts answering on a thread of its own.
    void start();
    // Stops answering and waits for the server's threads; harmless when not started.
    void stop();

    // The socket of the connection that the calling handler answers; -1 outside a handler.
    static int currentSocket();

    // A reply of JSON.
    static void reply(httplib::Response& response, int status, const Json& body);
    // A JSON refusal {"error": text}.
    static void refuse(httplib::Response& response, int status, const std::string& text);
    // The body of a request as a JSON object; nothing (and the refusal's reply) when it is none.
    static std::optional<Json> body(const httplib::Request& request, httplib::Response& response);
    // A body of contentType as the JSON object it must be (an empty body is {}).
    static std::variant<Json, BodyRefusal> readBody(std::string_view contentType,
                                                    std::string_view text);

private:
    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<RequestGuard> m_guard;
    bool isOpen(const std::string& method, const std::string& path) const;

    std::set<std::string> m_pages;
    std::vector<std::regex> m_open;
    ServerLimits m_limits;
    std::thread m_thread;
};

} // namespace host
