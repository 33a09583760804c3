/*
 * Reads move one cursor through the caller's bytes, which are not copied and must outlive the
 * reader.
 */
#include "support/FuzzInput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

FuzzInput::FuzzInput(const uint8_t* data, std::size_t size) : m_next(data), m_end(data + size) {}

uint8_t FuzzInput::byte() {
    return empty() ? 0 : *m_next++;
}

uint16_t FuzzInput::word() {
    // Read in its own statement, since the operands of | have no fixed order: 01 02 gives 258, a
    // lone 01 gives 256.
    const uint8_t high = byte();
    return static_cast<uint16_t>((high << 8) | byte());
}

bool FuzzInput::flag() {
    return (byte() & 1) != 0;
}

std::string FuzzInput::line() {
    const uint8_t* stop = std::find(m_next, m_end, uint8_t{'\n'});
    std::string text(m_next, stop);
    m_next = stop == m_end ? m_end : stop + 1;
    return text;
}

std::vector<uint8_t> FuzzInput::bytes(std::size_t count) {
    const std::size_t available = static_cast<std::size_t>(m_end - m_next);
    // The count is cut before the addition, so the pointer cannot pass the end.
    const uint8_t* stop = m_next + std::min(count, available);
    std::vector<uint8_t> taken(m_next, stop);
    m_next = stop;
    return taken;
}

std::vector<uint8_t> FuzzInput::rest() {
    return bytes(static_cast<std::size_t>(m_end - m_next));
}

void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what.c_str());
    // An abort, unlike an exception, cannot be caught by the handlers around a step.
    std::abort();
}

} // namespace fuzzsupport
