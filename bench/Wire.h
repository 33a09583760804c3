#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

// Bits on the wire for one transaction with standard HART framing: a long-frame request
// (5 preambles, delimiter, 5 address bytes, command, byte count, data, checksum) and its
// response (the same with 2 status bytes before the data); 11 bits a byte (start, 8 data,
// odd parity, stop).
int64_t wireBits(std::size_t requestBytes, std::size_t responseBytes);

// The time those bits take at the HART rate of 1,200 bit/s.
double wireSeconds(std::size_t requestBytes, std::size_t responseBytes);

} // namespace bench
