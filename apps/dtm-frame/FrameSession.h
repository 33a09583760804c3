#pragma once

#include "CommandLine.h"

#include <iosfwd>

namespace dtmframe {

// Runs one command of the frame program: loads the device type manager's library from the
// program's folder, creates a DTMMain for the project's device instance and drives it through
// the FDT sequence on the message loop. Answers the program's exit code (0 on success); every
// failure is printed to err with what went wrong.
int runFrame(const Options& options, std::istream& in, std::ostream& out, std::ostream& err,
             bool interactive);

} // namespace dtmframe
