#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace dtm {
class DtmLibrary;
}

namespace os {
class Object;
}

namespace vb {
class Locale;
}

namespace dtmframe {

// What the window command needs of the frame's session: the library the DTM came from, the
// DTM object of the project's instance, and a new invoke id for the window.
struct WindowRequest {
    const dtm::DtmLibrary& library;
    std::shared_ptr<os::Object> dtm;
    std::string function; // a function id ("10"), a window ("ctlOP") or a function's name
    std::string invokeId;
    const vb::Locale& locale;
    bool online = false; // the device connection stands (--online)
};

// Opens a function's window the way an FDT frame does: takes the function's call from the
// DTM's function list, asks the DTM for the window's ProgID, creates the window from the
// library by it, initialises it with the invoke id, the call and the DTM, prints its outline
// to out and releases it. Answers the exit code: 1, with the reason on err, for a function
// the DTM does not offer or offers not now, and for a window the library cannot create yet.
int openWindow(const WindowRequest& request, std::ostream& out, std::ostream& err);

} // namespace dtmframe
