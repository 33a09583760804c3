#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace httplib {
class Client;
}

namespace guitest {

// `dtm-frame gui` running in the background on a private program folder, as a user starts it:
// the test reads the address it printed and talks to it through cpp-httplib's client.
class GuiProcess {
public:
    GuiProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& programFolder, const std::filesystem::path& work);
    ~GuiProcess();
    GuiProcess(const GuiProcess&) = delete;
    GuiProcess& operator=(const GuiProcess&) = delete;

    const std::string& address() const { return m_address; }
    const std::string& token() const { return m_token; }
    int port() const { return m_port; }
    // A client that names the server as the browser does and carries no token.
    std::unique_ptr<httplib::Client> client() const;
    // The same with the token as a script sends it (a bearer header).
    std::unique_ptr<httplib::Client> authorized() const;

    // Sends the signal; waits for the end and answers the exit code (-1: killed by a signal
    // or still running after the timeout).
    void signal(int number) const;
    int waitForExit(int timeoutSeconds);
    // What the program printed so far.
    std::string output() const;

private:
    int m_pid = -1;
    std::filesystem::path m_outFile;
    std::string m_address;
    std::string m_token;
    int m_port = 0;
};

} // namespace guitest
