// dtm-frame: a console FDT frame for the MVC340's device type manager. See --help.

#include "CommandLine.h"
#include "FrameSession.h"
#include "SimulatedDevice.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Flushes the standard output; false (with the reason in err) when anything written to it was
// lost, such as on a full disk or a closed pipe, which a script must not take for success.
bool outputWritten() {
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    if (std::cout.good() && flushed && std::ferror(stdout) == 0) {
        return true;
    }
    std::cerr << "dtm-frame: the output could not be written completely (a full disk or a "
                 "closed output).\n";
    return false;
}

int run(const std::vector<std::string>& arguments) {
    dtmframe::Options options;
    try {
        options = dtmframe::parseCommandLine(arguments);
    } catch (const dtmframe::UsageError& error) {
        std::cerr << "dtm-frame: " << error.what() << "\n";
        return dtmframe::exitUsage;
    }
    if (options.command == dtmframe::Command::Help) {
        std::cout << dtmframe::usageText() << dtmframe::deviceOptionsText();
        return dtmframe::exitSuccess;
    }
    if (options.command == dtmframe::Command::Version) {
        std::cout << dtmframe::versionText();
        return dtmframe::exitSuccess;
    }
    try {
        return dtmframe::runFrame(options, std::cin, std::cout, std::cerr, ::isatty(0) == 1);
    } catch (const dtmframe::UsageError& error) {
        std::cerr << "dtm-frame: " << error.what() << "\n";
        return dtmframe::exitUsage;
    } catch (const std::exception& error) {
        std::cerr << "dtm-frame: " << error.what() << "\n";
        return dtmframe::exitFailure;
    }
}

} // namespace

int main(int argc, char** argv) {
    const int result = run(std::vector<std::string>(argv + 1, argv + argc));
    const bool written = outputWritten();
    return result == dtmframe::exitSuccess && !written ? dtmframe::exitFailure : result;
}
