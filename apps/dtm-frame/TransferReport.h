#pragma once

#include "ParameterTable.h"

#include "kpm/RuntimeOnlineParameterHandler.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kpm {
class DTMContext;
class DataSet;
} // namespace kpm

namespace dtmframe {

// The parameters of rows that an ended transfer did not transfer, each with why in its status:
// the failure of its transaction, the device's refusal with the response code
// ("device-specific error (response code 6)"), or "not read" / "not written" for those it never
// reached. A command group of the transfer's state stands for its members.
std::vector<ParameterRow>
untransferredRows(kpm::DataSet& dataSet,
                  const std::optional<kpm::RuntimeOnlineParameterHandler::TransferState>& state,
                  bool upload, std::vector<ParameterRow> rows);

// The keys of the values edited in the data set and not yet downloaded (status &H4 changed or
// &H20 download pending) on elements a user may write: what an upload would replace.
std::set<std::string> changedValues(kpm::DTMContext& context);

// The project entry in which the frame keeps those keys between runs (the data set's own
// status words do not keep the two bits), "key|key|...".
inline constexpr const char* editedKeysEntry = "dtm-frame.EditedKeys";

// The question asked before an upload replaces them.
std::string uploadReplacesQuestion(int changed);

} // namespace dtmframe
