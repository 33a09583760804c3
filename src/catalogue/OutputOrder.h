#pragma once

#include "interfaces/kpm/Forward.h"

namespace dtm {

// Moves the holders of trip point 1, trip point 2 and the range change (codes 1, 2 and 20)
// to the end of the data set's order, in that sequence, so that every walk over the data set
// (a download among them) meets them after all other elements. Of several status outputs
// holding one code the last in the order A1, A2, D1, D2 (C1, C2 for code 20) moves. Nothing
// else changes and nothing is announced.
void ReinsertOutputFunctions(kpm::DataSet& parameters);

} // namespace dtm
