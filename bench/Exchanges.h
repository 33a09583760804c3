#pragma once

#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DataSet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// One HART command of the catalogue in one direction: the element the communication sends (a
// command group node, or an element sent by itself) and the answer a device gives to it.
struct Exchange {
    std::shared_ptr<dtm::clsDataElement> sent;
    bool write = false;
    int16_t command = -1;
    // The elements whose fields the transaction carries (the group node among them).
    std::vector<std::shared_ptr<dtm::clsDataElement>> members;

    std::string name() const;
};

// Every command exchange of the data set, in the data set's order, reads before writes.
std::vector<Exchange> catalogueExchanges(kpm::DataSet& dataSet);

// Bits on the wire for one transaction with standard HART framing: a long-frame request
// (5 preambles, delimiter, 5 address bytes, command, byte count, data, checksum) and its
// response (the same with 2 status bytes before the data); 11 bits a byte (start, 8 data,
// odd parity, stop).
int64_t wireBits(std::size_t requestBytes, std::size_t responseBytes);

// The time those bits take at the HART rate of 1,200 bit/s.
double wireSeconds(std::size_t requestBytes, std::size_t responseBytes);

} // namespace bench
