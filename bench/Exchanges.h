#pragma once

#include "Wire.h"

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

} // namespace bench
