// dtm-frame: a console FDT frame for the MVC340's device type manager. See --help.

#include "CommandLine.h"
#include "FrameSession.h"
#include "SimulatedDevice.h"

#include <exception>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    dtmframe::Options options;
    try {
        options = dtmframe::parseCommandLine(arguments);
    } catch (const dtmframe::UsageError& error) {
        std::cerr << "dtm-frame: " << error.what() << "\n";
        return 2;
    }
    if (options.command == dtmframe::Command::Help) {
        std::cout << dtmframe::usageText() << dtmframe::deviceOptionsText();
        return 0;
    }
    try {
        return dtmframe::runFrame(options, std::cin, std::cout, std::cerr, ::isatty(0) == 1);
    } catch (const dtmframe::UsageError& error) {
        std::cerr << "dtm-frame: " << error.what() << "\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "dtm-frame: " << error.what() << "\n";
        return 1;
    }
}
