/*
 * Converts the data sizes of one request and its answer into HART wire time, which the benchmarks
 * compare processing time with.
 */
#include "Wire.h"

namespace bench {

namespace {

constexpr int64_t preambles = 5;
constexpr int64_t longAddress = 5;
// Delimiter, command, byte count and checksum.
constexpr int64_t frameBytes = 4;
constexpr int64_t statusBytes = 2;
constexpr int64_t bitsPerByte = 11;
constexpr double bitsPerSecond = 1200.0;

} // namespace

int64_t wireBits(std::size_t requestBytes, std::size_t responseBytes) {
    const int64_t request =
        preambles + longAddress + frameBytes + static_cast<int64_t>(requestBytes);
    // A missing answer, passed as 0 bytes, still counts as 16 bytes.
    const int64_t response =
        preambles + longAddress + frameBytes + statusBytes + static_cast<int64_t>(responseBytes);
    // Without data: (14 + 16) * 11 = 330 bits, 0.275 s.
    return (request + response) * bitsPerByte;
}

double wireSeconds(std::size_t requestBytes, std::size_t responseBytes) {
    return static_cast<double>(wireBits(requestBytes, responseBytes)) / bitsPerSecond;
}

} // namespace bench
