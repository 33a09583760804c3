#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// Reads a fuzz input from its front. Past the end every read answers zero or nothing, so that
// any input, also an empty one, is a complete case; seeds can be written by hand in this order.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, std::size_t size);

    bool empty() const { return m_next == m_end; }
    uint8_t byte();
    // Two bytes, most significant first.
    uint16_t word();
    // The low bit of the next byte.
    bool flag();
    // The bytes up to the next line feed (which is consumed) or the end.
    std::string line();
    // The next count bytes, fewer at the end.
    std::vector<uint8_t> bytes(std::size_t count);
    // Everything not yet read.
    std::vector<uint8_t> rest();

private:
    const uint8_t* m_next;
    const uint8_t* m_end;
};

// Ends the process with a message on stderr: an invariant of the code under test broke.
[[noreturn]] void fail(const std::string& what);

} // namespace fuzzsupport
