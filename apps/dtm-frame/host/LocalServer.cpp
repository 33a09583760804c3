#include "host/LocalServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <list>
#include <string_view>
#include <utility>

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* loopback = "127.0.0.1";
// How often a waiting connection looks whether the server stops.
constexpr int stopCheckMs = 100;

std::string bearerOf(const std::string& authorization) {
    constexpr std::string_view prefix = "Bearer ";
    return authorization.rfind(prefix, 0) == 0 ? authorization.substr(prefix.size()) : "";
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// "application/json", with or without parameters such as "; charset=utf-8".
bool isJsonType(std::string_view contentType) {
    std::string type = lowered(contentType.substr(0, contentType.find(';')));
    type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
    return type == "application/json";
}

// One connection as cpp-httplib reads and writes it, with a deadline for each request: the
// request's line, headers and body must have arrived within ServerLimits::requestTime of its
// first byte, however slowly they trickle in.
class Connection final : public httplib::Stream {
public:
    Connection(int socket, const std::atomic<socket_t>& listener, time_t readTimeout,
               time_t writeTimeout)
        : m_socket(socket), m_listener(listener), m_readTimeout(std::chrono::seconds(readTimeout)),
          m_writeTimeout(std::chrono::seconds(writeTimeout)) {}

    // The connection that this thread serves; nullptr outside a connection's thread.
    static Connection*& current() {
        thread_local Connection* connection = nullptr;
        return connection;
    }

    // Waits up to timeout for the next request's first byte; False when none came, the peer
    // closed or the server stops.
    bool waitForRequest(std::chrono::seconds timeout) {
        return m_buffered < m_filled || waitFor(POLLIN, Clock::now() + timeout);
    }
    void startRequest(std::chrono::milliseconds within) {
        m_deadline = Clock::now() + within;
        m_closeAfter = false;
    }
    // The answer to this request ends the connection (a refused body was left unread).
    void closeAfterThisRequest() { m_closeAfter = true; }
    bool closesAfter() const { return m_closeAfter; }

    bool is_readable() const override {
        return m_buffered < m_filled ||
               waitFor(POLLIN, std::min(m_deadline, Clock::now() + m_readTimeout));
    }
    bool is_writable() const override {
        return waitFor(POLLOUT, Clock::now() + m_writeTimeout) && peerIsThere();
    }
    ssize_t read(char* to, size_t size) override {
        if (m_buffered < m_filled) {
            const std::size_t n = std::min(size, m_filled - m_buffered);
            std::memcpy(to, m_buffer + m_buffered, n);
            m_buffered += n;
            return static_cast<ssize_t>(n);
        }
        if (!is_readable()) {
            return -1;
        }
        if (size >= sizeof m_buffer) {
            return receive(to, size);
        }
        // cpp-httplib reads a request's lines byte by byte: they come from a buffer.
        const ssize_t got = receive(m_buffer, sizeof m_buffer);
        if (got <= 0) {
            return got;
        }
        m_filled = static_cast<std::size_t>(got);
        m_buffered = 0;
        return read(to, size);
    }
    ssize_t write(const char* from, size_t size) override {
        const std::string_view data(from, size);
        if (m_held.empty() && announcesBody(data)) {
            // cpp-httplib writes an answer's headers in one call and its body in the next: the
            // headers wait for the body, so that the whole answer leaves in one segment.
            m_held = data;
            return static_cast<ssize_t>(size);
        }
        if (!is_writable()) {
            return -1;
        }
        if (m_held.empty()) {
            return sendAll({}, data);
        }
        const std::string held = std::exchange(m_held, {});
        const ssize_t sent = sendAll(held, data);
        if (sent < 0 || static_cast<std::size_t>(sent) >= held.size()) {
            return sent < 0 ? sent : sent - static_cast<ssize_t>(held.size());
        }
        // The socket took only part of the headers: the rest of them first (cpp-httplib
        // writes the body again, from where it was taken).
        for (std::string_view rest = std::string_view(held).substr(static_cast<std::size_t>(sent));
             !rest.empty();) {
            const ssize_t more = is_writable() ? sendAll(rest, {}) : -1;
            if (more < 0) {
                return -1;
            }
            rest.remove_prefix(static_cast<std::size_t>(more));
        }
        return 0;
    }
    // Sends headers that still wait (an answer without a body, such as one to HEAD).
    void flush() {
        if (!m_held.empty()) {
            const std::string held = std::exchange(m_held, {});
            for (std::string_view rest = held; !rest.empty();) {
                const ssize_t sent = is_writable() ? sendAll(rest, {}) : -1;
                if (sent <= 0) {
                    return;
                }
                rest.remove_prefix(static_cast<std::size_t>(sent));
            }
        }
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        address(::getsockname, ip, port);
    }
    socket_t socket() const override { return m_socket; }

private:
    // Waits until the socket is ready for events or until, in slices that notice the server
    // stopping.
    bool waitFor(short events, Clock::time_point until) const {
        while (m_listener != INVALID_SOCKET) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd ready{m_socket, events, 0};
            const int n =
                ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), stopCheckMs)));
            if (n > 0) {
                return (ready.revents & events) != 0;
            }
            if (n < 0 && errno != EINTR) {
                return false;
            }
        }
        return false;
    }
    // False once the peer has closed: a page that went away ends its event stream at once.
    bool peerIsThere() const {
        char byte;
        const ssize_t n = ::recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
    }
    ssize_t receive(char* to, std::size_t size) {
        ssize_t got;
        do {
            got = ::recv(m_socket, to, size, 0);
        } while (got < 0 && errno == EINTR);
        // What arrived is acknowledged at once, not up to 40 ms later: a client that sends a
        // request's headers and body in two writes without TCP_NODELAY waits for that
        // acknowledgement before it sends the body. The system ends this mode by itself.
        const int on = 1;
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        return got;
    }
    // The status line and headers of an answer whose body follows.
    static bool announcesBody(std::string_view data) {
        if (data.rfind("HTTP/1.1 ", 0) != 0 || !data.ends_with("\r\n\r\n")) {
            return false;
        }
        const std::size_t length = data.find("\r\nContent-Length: ");
        return length != std::string_view::npos &&
               data.substr(length + 18, 1).find_first_of("123456789") == 0;
    }
    // Sends first and then second in one call; how many bytes of both the socket took.
    ssize_t sendAll(std::string_view first, std::string_view second) {
        iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                          {const_cast<char*>(second.data()), second.size()}};
        msghdr message{};
        message.msg_iov = first.empty() ? parts + 1 : parts;
        message.msg_iovlen = first.empty() || second.empty() ? 1 : 2;
        ssize_t sent;
        do {
            sent = ::sendmsg(m_socket, &message, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }
    template <class Query> void address(Query query, std::string& ip, int& port) const {
        sockaddr_in name{};
        socklen_t length = sizeof name;
        if (query(m_socket, reinterpret_cast<sockaddr*>(&name), &length) != 0 ||
            name.sin_family != AF_INET) {
            return;
        }
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &name.sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(name.sin_port);
    }

    int m_socket;
    const std::atomic<socket_t>& m_listener;
    std::chrono::seconds m_readTimeout;
    std::chrono::seconds m_writeTimeout;
    Clock::time_point m_deadline = Clock::now();
    bool m_closeAfter = false;
    char m_buffer[4096];
    std::size_t m_filled = 0;
    std::size_t m_buffered = 0;
    std::string m_held; // headers that wait for their body
};

// cpp-httplib's server with connections of its own: each request under its deadline, answers
// without the delay of small writes (TCP_NODELAY), at most ServerLimits::connections at once.
class Server final : public httplib::Server {
public:
    explicit Server(const ServerLimits& limits) : m_limits(limits) {}

    // cpp-httplib listens with a queue of 5 connections not yet accepted: a burst of more waits
    // for the client to try again, seconds later. Listening again sets a longer queue.
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

private:
    bool process_and_close_socket(socket_t socket) override {
        bool served = false;
        if (++m_connections <= m_limits.connections) {
            const int on = 1;
            ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            Connection connection(socket, svr_sock_, read_timeout_sec_, write_timeout_sec_);
            Connection::current() = &connection;
            std::size_t left = keep_alive_max_count_;
            while (left > 0 &&
                   connection.waitForRequest(std::chrono::seconds(keep_alive_timeout_sec_))) {
                connection.startRequest(m_limits.requestTime);
                bool closed = false;
                served = process_request(connection, left == 1, closed, nullptr);
                connection.flush();
                if (!served || closed || connection.closesAfter()) {
                    break;
                }
                --left;
            }
            Connection::current() = nullptr;
        } else {
            static constexpr std::string_view busy =
                "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n"
                "Content-Type: application/json; charset=utf-8\r\nContent-Length: 60\r\n\r\n"
                "{\"error\":\"The window host serves too many connections now.\"}";
            (void)::send(socket, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        --m_connections;
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
        return served;
    }

    ServerLimits m_limits;
    std::atomic<std::size_t> m_connections{0};
};

// Each connection on a thread of its own, so that a slow client holds only its own.
class ConnectionThreads final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> serve) override {
        // Called only on the listening thread; finished threads are joined here.
        m_threads.remove_if([](Worker& worker) {
            if (!*worker.done) {
                return false;
            }
            worker.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_threads.push_back(Worker{std::thread([serve = std::move(serve), done] {
                                       serve();
                                       *done = true;
                                   }),
                                   done});
    }
    void shutdown() override {
        for (Worker& worker : m_threads) {
            worker.thread.join();
        }
        m_threads.clear();
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> m_threads;
};

// A refusal before the body was read: the connection ends with the answer.
httplib::Server::HandlerResponse refuseAndClose(httplib::Response& response, int status,
                                                const std::string& text) {
    LocalServer::refuse(response, status, text);
    response.set_header("Connection", "close");
    if (Connection* connection = Connection::current()) {
        connection->closeAfterThisRequest();
    }
    return httplib::Server::HandlerResponse::Handled;
}

} // namespace

LocalServer::LocalServer(uint16_t port, std::string token, ServerLimits limits)
    : m_server(std::make_unique<Server>(limits)), m_limits(limits) {
    int bound = 0;
    if (port == 0) {
        bound = m_server->bind_to_any_port(loopback);
    } else if (m_server->bind_to_port(loopback, port)) {
        bound = port;
    }
    if (bound > 0) {
        static_cast<Server&>(*m_server).widenBacklog();
    }
    if (bound <= 0) {
        throw ServerError("cannot listen on " + std::string(loopback) + ":" + std::to_string(port) +
                          " (is the port in use?).");
    }
    m_guard = std::make_unique<RequestGuard>(std::move(token), static_cast<uint16_t>(bound));
    m_server->new_task_queue = [] { return new ConnectionThreads(); };
    m_server->set_payload_max_length(limits.largestBody);
    m_server->set_keep_alive_max_count(limits.requestsPerConnection);
    m_server->set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy", "default-src 'self'; img-src 'self' data:; "
                                    "style-src 'self' 'unsafe-inline'; "
                                    "frame-ancestors 'none'; base-uri 'none'; form-action 'self'"},
    });
    m_server->set_pre_routing_handler([this](const httplib::Request& request,
                                             httplib::Response& response) {
        // What is refused here is refused before a body is read.
        if (request.get_header_value_count("Host") > 1) {
            return refuseAndClose(response, 400, "A request names one Host.");
        }
        RequestFacts facts;
        facts.method = request.method;
        facts.host = request.get_header_value("Host");
        facts.origin = request.get_header_value("Origin");
        facts.fetchSite = request.get_header_value("Sec-Fetch-Site");
        facts.queryToken = request.get_param_value("token");
        facts.bearerToken = bearerOf(request.get_header_value("Authorization"));
        facts.pageFile = isOpen(request.method, request.path);
        const Verdict verdict = m_guard->check(facts);
        if (!verdict.allowed) {
            return refuseAndClose(response, verdict.status, verdict.reason);
        }
        // cpp-httplib caps only a body of a given length: a chunked one or one that lasts until
        // the connection closes would be read whole.
        if (request.has_header("Transfer-Encoding")) {
            return refuseAndClose(response, 411,
                                  "A request's body is sent with its length (Content-Length).");
        }
        const std::string length = request.get_header_value("Content-Length");
        if (length.empty() || length == "0") {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        if (length.find_first_not_of("0123456789") != std::string::npos || length.size() > 18 ||
            std::stoull(length) > m_limits.largestBody) {
            return refuseAndClose(response, 413,
                                  "The request's body is larger than " +
                                      std::to_string(m_limits.largestBody / 1024) + " KiB.");
        }
        if (!isJsonType(request.get_header_value("Content-Type"))) {
            return refuseAndClose(response, 415, "A request's body is JSON (application/json).");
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

void LocalServer::servePage(const std::string& path, std::string_view content, std::string type) {
    m_pages.insert(path);
    m_server->Get(path, [content, type = std::move(type)](const httplib::Request&,
                                                          httplib::Response& response) {
        response.set_content(content.data(), content.size(), type.c_str());
    });
}

void LocalServer::serveOpen(
    const std::string& pattern,
    std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    m_open.emplace_back(pattern);
    m_server->Get(pattern, std::move(handler));
}

bool LocalServer::isOpen(const std::string& method, const std::string& path) const {
    if (method != "GET" && method != "HEAD") {
        return false;
    }
    return m_pages.count(path) != 0 ||
           std::any_of(m_open.begin(), m_open.end(),
                       [&](const std::regex& pattern) { return std::regex_match(path, pattern); });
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

int LocalServer::currentSocket() {
    const Connection* connection = Connection::current();
    return connection ? connection->socket() : -1;
}

void LocalServer::reply(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    // As set_content does, without copying the text.
    response.body = body.dump();
    response.headers.erase("Content-Type");
    response.set_header("Content-Type", "application/json; charset=utf-8");
}

void LocalServer::refuse(httplib::Response& response, int status, const std::string& text) {
    reply(response, status, Json::object().set("error", text));
}

std::variant<Json, BodyRefusal> LocalServer::readBody(std::string_view contentType,
                                                      std::string_view text) {
    if (text.empty()) {
        return Json::object();
    }
    if (!isJsonType(contentType)) {
        return BodyRefusal{415, "A request's body is JSON (application/json)."};
    }
    try {
        Json parsed = Json::parse(text);
        if (!parsed.isObject()) {
            return BodyRefusal{400, "the request's body must be a JSON object."};
        }
        return parsed;
    } catch (const JsonError& error) {
        return BodyRefusal{400, error.what()};
    }
}

std::optional<Json> LocalServer::body(const httplib::Request& request,
                                      httplib::Response& response) {
    auto read = readBody(request.get_header_value("Content-Type"), request.body);
    if (auto* refusal = std::get_if<BodyRefusal>(&read)) {
        refuse(response, refusal->status, refusal->reason);
        return std::nullopt;
    }
    return std::move(std::get<Json>(read));
}

} // namespace host
