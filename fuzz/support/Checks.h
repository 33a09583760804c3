#pragma once

#include "support/FuzzInput.h"

#include "base/Error.h"

#include <exception>
#include <string>

namespace kpm {
class PropertyBag;
} // namespace kpm

namespace fuzzsupport {

class Instance;

// Runs step; any exception is a failure named after what was done.
template <typename Step> void mustNotThrow(const std::string& what, Step&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        fail(what + " raised: " + error.what());
    }
}

// Runs step; a VB error is the clear error that the system raises where a value cannot be
// taken, anything else is a failure.
template <typename Step> void mayRaiseVbError(const std::string& what, Step&& step) {
    try {
        step();
    } catch (const vb::Error&) {
        // A clear error, raised before anything changed.
    } catch (const std::exception& error) {
        fail(what + " raised: " + error.what());
    }
}

// Saves every element of the instance into bag and loads it back from there: neither may raise,
// and every element must take its own entries (after names what came before, for the message).
void saveAndReload(Instance& instance, kpm::PropertyBag& bag, const std::string& after);

} // namespace fuzzsupport
