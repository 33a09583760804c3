/*
 * Drives a real LocalServer over loopback, partly through httplib's client and partly through bare
 * sockets that send broken, slow or idle requests. The fixture starts a server on a free port with
 * three routes, and each test looks at the status line, the time taken and whether the server hung
 * up. The same 64-character token goes into the server and into the requests, so a refusal comes
 * from the rule under test and not from missing authorization. Whether the server closed a
 * connection is learned only while reading from it, so a test has to receive before it asks.
 */
#include "host/LocalServer.h"
#include "host/EventHub.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using host::LocalServer;
using namespace std::chrono_literals;

// A raw connection to the server, for what no well-behaved client sends.
class RawConnection {
public:
    // A failed connect is only recorded, so a test checks connected() itself. Success means that
    // the system completed the handshake, not that the server has taken up the connection: one
    // that is about to be refused with 503 connects as well.
    explicit RawConnection(uint16_t port) : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected =
            ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(m_socket); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_connected; }
    // True only if the system took the whole text in one call. MSG_NOSIGNAL turns writing to a
    // connection the server has closed into an error, where SIGPIPE would end the test process.
    bool send(const std::string& text) {
        return ::send(m_socket, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // What arrives within timeout, until the server closes or the text holds until.
    std::string receive(std::chrono::milliseconds timeout, const std::string& until = "") {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end &&
               (until.empty() || text.find(until) == std::string::npos)) {
            // Waits in slices of 20 ms so that the deadline is looked at again between them. A
            // slice is not shortened to the time left: with a timeout of 1 ms a silent connection
            // still takes up to 20 ms.
            pollfd ready{m_socket, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative result a failure such as a reset; both count
            // as closed. The flag is never cleared, so it holds for later calls too.
            if (got <= 0) {
                m_closed = true;
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
        // May hold more than was asked for, since a read takes whatever has arrived: waiting for
        // the end of the headers can bring the body along. Those bytes are gone from the socket,
        // so look through this text before receiving again.
        return text;
    }
    bool closedByServer() const { return m_closed; }
    // How many segments with data arrived so far (the system's count, beyond the fields of
    // tcp_info that the C library declares).
    uint32_t dataSegmentsIn() const {
        // Continues the system's structure past the declared part, so the order and the sizes of
        // these fields must match it exactly. It starts zeroed because a system that knows fewer
        // fields fills in only the front.
        struct {
            tcp_info declared;
            uint64_t rates[4];
            uint32_t segmentsOut, segmentsIn, notSent, minRtt, dataSegmentsIn, dataSegmentsOut;
        } info{};
        socklen_t length = sizeof info;
        ::getsockopt(m_socket, IPPROTO_TCP, TCP_INFO, &info, &length);
        return info.dataSegmentsIn;
    }

private:
    int m_socket;
    bool m_connected = false;
    bool m_closed = false;
};

class LocalServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ServerLimits limits;
        // Short enough for the slow-header test to see the limit strike within seconds, yet longer
        // than the one second that expectServed allows.
        limits.requestTime = 1500ms;
        // Port 0 lets the system choose a free port, so test runs side by side do not collide;
        // port() tells which one it became.
        m_server = std::make_unique<LocalServer>(0, std::string(64, 't'), limits);
        m_server->server().Get("/api/ping", [](const httplib::Request&, httplib::Response& r) {
            // The option is read inside the handler, from the socket that carries this very
            // request, and goes back to the test as the answer's body.
            const int socket = host::LocalServer::currentSocket();
            int delay = 0;
            socklen_t length = sizeof delay;
            ::getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &delay, &length);
            LocalServer::reply(r, 200, host::Json::object().set("noDelay", delay != 0));
        });
        m_server->server().Post(
            "/api/echo", [this](const httplib::Request& request, httplib::Response& response) {
                // Counted before the body is asked for, so a count of zero proves that the handler
                // was not even entered.
                ++m_bodiesTaken;
                const auto body = LocalServer::body(request, response);
                if (body) {
                    LocalServer::reply(response, 200, *body);
                }
            });
        m_server->server().Get("/api/events",
                               [this](const httplib::Request&, httplib::Response& response) {
                                   m_events.serve(response);
                               });
        m_server->start();
    }
    void TearDown() override {
        // The hub closes first and its streams get up to two seconds to end; only then is the
        // server stopped, whose handlers use the hub.
        m_events.close();
        m_events.waitForStreamsToEnd(2s);
        m_server->stop();
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(m_server->port()); }
    // Ends after its last header without the blank line, so a caller can add headers and then
    // close the block with "\r\n". The slow test leaves that line out on purpose.
    std::string authorized() const {
        return "Host: " + host() + "\r\nAuthorization: Bearer " + std::string(64, 't') + "\r\n";
    }
    std::unique_ptr<httplib::Client> client() const {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", m_server->port());
        c->set_bearer_token_auth(std::string(64, 't'));
        // With these limits an unanswered request becomes an empty result after about two seconds,
        // so the test fails and does not hang.
        c->set_connection_timeout(2);
        c->set_read_timeout(2);
        c->set_tcp_nodelay(true); // as a browser sends its requests
        return c;
    }
    // The page's request, as a fresh connection sends it: answered at once.
    void expectServed() const {
        // A new client each time means a new connection, so the server has to accept as well as
        // answer. A failing ASSERT leaves only this function; the calling test goes on.
        const auto started = std::chrono::steady_clock::now();
        const auto result = client()->Get("/api/ping");
        ASSERT_TRUE(result) << "the request was not answered";
        EXPECT_EQ(result->status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    }

    // Declared before m_server and therefore destroyed after it, because a handler of the server
    // refers to it. The 16 is the number of open streams that the stream test counts.
    host::EventHub m_events{512, 16};
    std::unique_ptr<LocalServer> m_server;
    std::atomic<int> m_bodiesTaken{0};
};

TEST_F(LocalServerTest, refusesBodiesOfNoLengthTooLargeOrNotJsonBeforeReadingThem) {
    struct Case {
        const char* what;
        std::string headers;
        int status;
    };
    // 400 MiB is 400 * 1048576 = 419430400 bytes. The last case follows a correct Host line with
    // another one, so it is refused for the repetition.
    const std::vector<Case> cases{
        {"a chunked body", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n", 411},
        {"a body of 400 MiB", "Content-Type: application/json\r\nContent-Length: 419430400\r\n",
         413},
        {"a body of text", "Content-Type: text/plain\r\nContent-Length: 2\r\n", 415},
        {"a form", "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 2\r\n", 415},
        {"a body without type", "Content-Length: 2\r\n", 415},
        {"a second Host", "Host: 127.0.0.1:1\r\nContent-Length: 2\r\n", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(m_server->port());
        ASSERT_TRUE(connection.connected());
        // Only the start of the body is sent: the answer comes without the rest.
        ASSERT_TRUE(
            connection.send("POST /api/echo HTTP/1.1\r\n" + authorized() + c.headers + "\r\n{"));
        // Without a text to wait for, this reads until the server closes, which is what sets
        // closedByServer() for the check below.
        const std::string answer = connection.receive(2s);
        // rfind with position 0 matches only at the very start, so this asks whether the answer
        // begins with the status line.
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << answer;
        EXPECT_NE(answer.find("\"error\""), std::string::npos) << answer;
        EXPECT_TRUE(connection.closedByServer());
    }
    EXPECT_EQ(m_bodiesTaken, 0);

    // A JSON body of a length is taken; "; charset" may follow its type.
    const auto taken = client()->Post("/api/echo", "{\"a\":1}", "application/json; charset=utf-8");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 200);
    EXPECT_EQ(taken->body, "{\"a\":1}");
}

TEST_F(LocalServerTest, connectionsSendingTheirHeadersSlowlyNeitherStallOthersNorStay) {
    // 40 connections send a byte of their headers every 300 ms, which each read waits for.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawConnection>(m_server->port()));
        ASSERT_TRUE(slow.back()->connected());
    }
    const std::string request = "GET /api/ping HTTP/1.1\r\n" + authorized();
    const auto started = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    bool allClosed = false;
    // The request is about 135 bytes long, so at 300 ms or more a byte it would take some 40 s.
    // The four seconds only bound a failing run.
    while (std::chrono::steady_clock::now() - started < 4s && sent < request.size()) {
        for (auto& connection : slow) {
            // The result is ignored, since the server may already have closed this connection.
            connection->send(request.substr(sent, 1));
        }
        ++sent;
        expectServed();
        std::this_thread::sleep_for(300ms);
        allClosed = true;
        for (auto& connection : slow) {
            // Reads only to notice a close. As closedByServer() stays set, connections may end in
            // different rounds and still all count in the last one.
            connection->receive(1ms);
            allClosed = allClosed && connection->closedByServer();
        }
        if (allClosed) {
            break;
        }
    }
    // The request's time (1.5 s here) ended them, long before their headers were complete.
    EXPECT_TRUE(allClosed);
    // Bytes were still unsent, so the connections were not ended by a completed request.
    EXPECT_LT(sent, request.size());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST_F(LocalServerTest, eventStreamsBeyondTheirLimitAreRefusedAndRequestsStayServed) {
    std::vector<std::unique_ptr<RawConnection>> streams;
    int refused = 0;
    int open = 0;
    for (int i = 0; i < 64; ++i) {
        streams.push_back(std::make_unique<RawConnection>(m_server->port()));
        ASSERT_TRUE(streams.back()->send("GET /api/events HTTP/1.1\r\n" + authorized() + "\r\n"));
        // An accepted stream stays open and would use up the whole second, so reading stops at the
        // end of the headers.
        std::string answer = streams.back()->receive(1s, "\r\n\r\n");
        if (answer.rfind("HTTP/1.1 200", 0) == 0) {
            ++open;
        } else if (answer.rfind("HTTP/1.1 503", 0) == 0) {
            ++refused;
            // The refusal's body may arrive after its headers; it is fetched only if the first
            // read did not bring it already.
            if (answer.find('}') == std::string::npos) {
                answer += streams.back()->receive(1s, "}");
            }
            EXPECT_NE(answer.find("event streams are open"), std::string::npos) << answer;
        }
    }
    EXPECT_EQ(open, 16);
    EXPECT_EQ(refused, 48);
    for (int i = 0; i < 5; ++i) {
        expectServed();
    }
    // A page that went away gives its stream back.
    streams.erase(streams.begin(), streams.begin() + 16);
    bool reopened = false;
    // The server may need a moment to notice that the pages have gone, hence up to 20 attempts.
    // Each refused connection closes at the end of its round.
    for (int attempt = 0; attempt < 20 && !reopened; ++attempt) {
        std::this_thread::sleep_for(100ms);
        RawConnection again(m_server->port());
        again.send("GET /api/events HTTP/1.1\r\n" + authorized() + "\r\n");
        reopened = again.receive(1s, "\r\n\r\n").rfind("HTTP/1.1 200", 0) == 0;
    }
    EXPECT_TRUE(reopened);
}

TEST(LocalServerLimits, aConnectionBeyondTheLimitIsRefusedAtOnce) {
    host::ServerLimits limits;
    limits.connections = 4;
    LocalServer server(0, std::string(64, 't'), limits);
    server.start();
    std::vector<std::unique_ptr<RawConnection>> connections;
    // None of the five sends anything, so the only text to expect is the refusal. The four
    // admitted ones stay silent for their 500 ms and are not counted.
    for (int i = 0; i < 5; ++i) {
        connections.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(connections.back()->connected());
    }
    int refused = 0;
    for (auto& connection : connections) {
        const std::string answer = connection->receive(500ms, "}");
        if (answer.rfind("HTTP/1.1 503", 0) == 0) {
            ++refused;
            EXPECT_NE(answer.find("too many connections"), std::string::npos) << answer;
        }
    }
    EXPECT_EQ(refused, 1);
    server.stop();
}

TEST_F(LocalServerTest, aKeptAliveConnectionServesManyRequests) {
    RawConnection raw(m_server->port());
    ASSERT_TRUE(raw.connected());
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(raw.send("GET /api/ping HTTP/1.1\r\n" + authorized() + "\r\n"));
        // The ping answer ends with its only brace, so each answer is read to its end. Leftover
        // bytes would otherwise stand before the next status line.
        const std::string answer = raw.receive(2s, "}");
        ASSERT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << "request " << i << ": " << answer;
        ASSERT_EQ(answer.find("Connection: close"), std::string::npos) << "request " << i;
    }
}

TEST_F(LocalServerTest, answersWithoutTheDelayOfSmallWritesInOneSegment) {
    const auto result = client()->Get("/api/ping");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "{\"noDelay\":true}");
    // Headers and body leave together; an answer without a body (to HEAD) leaves too.
    RawConnection raw(m_server->port());
    ASSERT_TRUE(raw.connected());
    for (const std::string method : {"GET", "HEAD", "GET"}) {
        SCOPED_TRACE(method);
        // The count covers the whole connection, so only the difference belongs to this request.
        const uint32_t before = raw.dataSegmentsIn();
        ASSERT_TRUE(raw.send(method + " /api/ping HTTP/1.1\r\n" + authorized() + "\r\n"));
        // An answer to HEAD has no body and so no brace; waiting for one would take the full two
        // seconds. The GET that follows shows that the connection is still in step.
        const std::string answer = raw.receive(2s, method == "HEAD" ? "\r\n\r\n" : "}");
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
        EXPECT_EQ(answer.ends_with("}"), method == "GET") << answer;
        EXPECT_EQ(raw.dataSegmentsIn() - before, 1u);
    }
}

} // namespace
