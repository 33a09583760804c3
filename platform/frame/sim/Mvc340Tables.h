#pragma once

#include "frame/sim/DeviceVariables.h"
#include "frame/sim/FieldLayout.h"
#include "frame/sim/Mvc340Device.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace frame::sim {

// A block of variables that one command reads and another writes, laid out alike in the
// read answer, the write request and the write answer unless the write has a layout of its own.
struct Block {
    std::optional<std::uint8_t> read;
    std::optional<std::uint8_t> write;
    Layout readLayout;
    Layout writeLayout; // empty: the read layout
};

// A block of one of several like items (outputs, inputs, modules), selected by request byte 0,
// which every answer repeats in its byte 0.
struct IndexedBlock {
    std::optional<std::uint8_t> read;
    std::optional<std::uint8_t> write;
    std::vector<Interval> items; // the numbers that select an item
    std::function<Layout(int item)> readLayout;
    std::function<Layout(int item)> writeLayout; // empty: the read layout
};

const std::vector<Block>& blocks();
const std::vector<IndexedBlock>& indexedBlocks();

// The device's variables as it leaves the factory.
DeviceVariables factoryVariables(const Identity& identity);

// The number of bytes of the additional status of command 48.
inline constexpr std::size_t additionalStatusSize = 14;

// The name of a variable of one of several like items: name, "_" and the item's number.
std::string numbered(const char* name, int item);

// The highest frequency of the pulse outputs 2 (P) and 3 (P2), Hz.
constexpr double highestPulseFrequency(int output) {
    return output == 2 ? 10000 : 50;
}

// The inner diameter of the tube size index in millimetres; none for an index the device lacks.
std::optional<double> tubeDiameter(int index);

} // namespace frame::sim
