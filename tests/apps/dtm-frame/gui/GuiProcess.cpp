/*
 * Starts the program in the background and polls its output file until the printed address
 * appears, from which the port and token for the HTTP clients are taken. m_pid ties the rest
 * together: it is positive until the child has been reaped and -1 afterwards, so signalling,
 * waiting and destruction then leave process ids alone.
 */
#include "GuiProcess.h"

#include "support/RunProgram.h"

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>

namespace guitest {

GuiProcess::GuiProcess(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments,
                       const std::filesystem::path& programFolder,
                       const std::filesystem::path& work)
    : m_outFile(work / ".gui-out.txt") {
    m_pid =
        testsupport::startProgram(program, arguments, programFolder, work, m_outFile, m_outFile);
    const std::regex printed(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))");
    // 1000 rounds with 20 ms pauses give the program at least 20 seconds.
    for (int i = 0; i < 1000; ++i) {
        std::smatch match;
        // The match holds iterators into this string, so it needs a named copy that outlives the
        // reads below.
        const std::string text = output();
        if (std::regex_search(text, match, printed)) {
            m_address = match[0];
            m_port = std::stoi(match[1]);
            m_token = match[2];
            return;
        }
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error("dtm-frame gui ended at once: " + text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A constructor that throws gets no destructor call, so the child is killed and reaped here.
    const std::string printedSoFar = output();
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    throw std::runtime_error("dtm-frame gui printed no address: " + printedSoFar);
}

GuiProcess::~GuiProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    std::filesystem::remove(m_outFile);
}

std::unique_ptr<httplib::Client> GuiProcess::client() const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
    client->set_read_timeout(20, 0);
    // As a browser sends its requests.
    client->set_tcp_nodelay(true);
    return client;
}

std::unique_ptr<httplib::Client> GuiProcess::authorized() const {
    auto client = this->client();
    client->set_bearer_token_auth(m_token);
    return client;
}

void GuiProcess::signal(int number) const {
    if (m_pid > 0) {
        ::kill(m_pid, number);
    }
}

int GuiProcess::waitForExit(int timeoutSeconds) {
    // 50 polls of 20 ms make a second: a timeout of 5 allows 250. With 0 the child is not checked
    // at all.
    for (int i = 0; i < timeoutSeconds * 50 && m_pid > 0; ++i) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // Once reaped, the id may be given to another process, which a later kill would hit.
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string GuiProcess::output() const {
    // Opened anew on each call to include the latest output; a file that cannot be opened reads as
    // empty.
    std::ifstream in(m_outFile, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace guitest
