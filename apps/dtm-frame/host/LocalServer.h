#pragma once

#include "host/Json.h"
#include "host/RequestGuard.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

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

// The window host's HTTP server: cpp-httplib listening on 127.0.0.1 only, every request passing
// the session guard first. Routes are added to server() before start(); the handlers run on the
// server's own threads.
class LocalServer {
public:
    // Binds 127.0.0.1 at port (0: a free port the system picks); ServerError when it cannot.
    explicit LocalServer(uint16_t port, std::string token = RequestGuard::newToken());
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    httplib::Server& server() { return *m_server; }
    uint16_t port() const { return m_guard->port(); }
    const std::string& token() const { return m_guard->token(); }
    // The address to open in a browser: the start page with the session token.
    std::string address() const;

    // Starts answering on a thread of its own.
    void start();
    // Stops answering and waits for the server's threads; harmless when not started.
    void stop();

    // A reply of JSON.
    static void reply(httplib::Response& response, int status, const Json& body);
    // A JSON refusal {"error": text}.
    static void refuse(httplib::Response& response, int status, const std::string& text);
    // The body of a request as a JSON object; nothing (and a 400 reply) when it is none.
    static std::optional<Json> body(const httplib::Request& request, httplib::Response& response);

private:
    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<RequestGuard> m_guard;
    std::thread m_thread;
};

} // namespace host
