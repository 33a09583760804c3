#pragma once

#include "interfaces/kpm/Forward.h"

#include <iosfwd>
#include <string_view>

namespace dtm {

// The header line of the catalogue listing.
constexpr std::string_view kCatalogueCsvHeader =
    "key,type,len,read_cmd,write_cmd,write_req_pos,write_resp_pos,read_resp_pos,index_req_pos,"
    "param_index,mode,status,level,mask,packed,bit_encoding,fixed_decimals,validity,init_unit,"
    "initial,ranges";

// Writes the header and one line per element of the data set, in its order: numbers in
// decimal, mode, status word and mask in hexadecimal without prefix, Booleans as 0 or 1, the
// ranges as "min..max" joined by ";" with an Empty bound left blank. The password's value is
// left out, as everywhere values are printed.
void writeCatalogueCsv(std::ostream& out, const kpm::DataSet& parameters);

} // namespace dtm
