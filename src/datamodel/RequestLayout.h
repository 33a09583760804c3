#pragma once

#include "datamodel/clsDataElement.h"

#include <cstdint>
#include <string>

// What the request building and the response evaluation share about an element's place in a
// HART transaction.
namespace dtm {

// A key that ends in "/" names a command group node.
bool isGroupKey(const std::string& key);

// The element's command for the direction: its write command for a write, else its read
// command (-1: none).
int16_t commandFor(const clsDataElement& element, bool bDownLoad);

// The element takes part in a transaction of command in that direction.
bool carriesCommand(const clsDataElement& element, int32_t command, bool bDownLoad);

// Bytes of a text of length characters in HART packed ASCII: 3/4 of the length, rounded to the
// nearest whole number and a half to the even one (8 -> 6, 10 -> 8, 6 -> 4).
int32_t packedByteCount(int32_t length);

// How many places a value held right-aligned is shifted to stand under mask: the number of
// trailing zero bits of mask (&H0C -> 2, &HF0 -> 4); 0 for the masks &HFF and 0.
int maskShift(uint8_t mask);

} // namespace dtm
