#include "datamodel/ElementUnits.h"

#include "base/Error.h"

namespace dtm {

namespace {
[[noreturn]] void noUnitTable() {
    vb::raise(91, "The data set has no data model with a unit table.");
}
} // namespace

std::string unitText(kpm::DTMContext&, uint8_t) {
    noUnitTable();
}
int32_t unitCode(kpm::DTMContext&, const std::string&) {
    noUnitTable();
}
double convertUnit(kpm::DTMContext&, double, uint8_t, uint8_t) {
    noUnitTable();
}

} // namespace dtm
