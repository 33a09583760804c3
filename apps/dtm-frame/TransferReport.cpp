/*
 * Works out which parameters a transfer left behind and which edited values an upload would
 * overwrite. untransferredRows joins two sources, the key lists of the transfer's state and the
 * status flags of the elements, and reduces the caller's rows to the failed ones. changedValues
 * collects keys from the flags alone, and uploadReplacesQuestion words a count of such values for
 * the user.
 */
#include "TransferReport.h"

#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/ElementCodes.h"
#include "interfaces/kpm/IPrivateDataElement.h"

#include <map>
#include <set>

namespace dtmframe {

std::vector<ParameterRow>
untransferredRows(kpm::DataSet& dataSet,
                  const std::optional<kpm::RuntimeOnlineParameterHandler::TransferState>& state,
                  bool upload, std::vector<ParameterRow> rows) {
    std::set<std::string> untransferred;
    std::map<std::string, uint8_t> refusals;
    const auto addKey = [&](const std::string& key, std::optional<uint8_t> code) {
        std::vector<std::string> keys{key};
        // A key ending in "/" that the data set knows is a group. Its own name is dropped for
        // those of its members, since the rows are matched by member.
        if (!key.empty() && key.back() == '/' && dataSet.Contains(key)) {
            keys.clear();
            for (const kpm::DataSet::ElementPtr& member : dataSet.GroupItems(key)) {
                keys.push_back(member->get_Name());
            }
        }
        for (const std::string& member : keys) {
            if (code) {
                // emplace keeps the first code when several refusals cover the same member.
                refusals.emplace(member, *code);
            } else {
                untransferred.insert(member);
            }
        }
    };
    if (state) {
        for (const std::string& key : state->untransferred) {
            addKey(key, std::nullopt);
        }
        for (const auto& [key, code] : state->refusals) {
            addKey(key, code);
        }
    }
    std::vector<ParameterRow> failed;
    for (ParameterRow& row : rows) {
        const int32_t flags =
            dataSet.Contains(row.key) ? dataSet.Item(row.key)->get_StatusFlags() : 0;
        // A refusal alone does not select a row: either the element's flags show a transfer error
        // or the key is listed as untransferred. A key that the data set lacks has flags 0 and
        // depends on the list.
        if (!hasTransferError(flags) && !untransferred.contains(row.key)) {
            continue;
        }
        if (const auto refused = refusals.find(row.key);
            refused != refusals.end() && hasTransferError(flags)) {
            row.status = refusalText(flags, refused->second);
        } else if (!hasTransferError(flags)) {
            // No error flag is set, so the row is here only because the transfer did not reach it;
            // the status it came with says nothing of that and is replaced.
            row.status = upload ? "not read" : "not written";
        } else if (row.status.empty()) {
            row.status = statusText(flags, true);
        }
        failed.push_back(std::move(row));
    }
    return failed;
}

std::set<std::string> changedValues(kpm::DTMContext& context) {
    std::set<std::string> changed;
    for (const kpm::DataSet::ElementPtr& element : context.get_DataSet().Elements()) {
        const std::string key = element->get_Name();
        const int32_t flags = element->get_StatusFlags();
        // Passes over group nodes, keys that start with "~/", elements without a value type,
        // read-only elements and device commands.
        if (key.empty() || key.back() == '/' || key.rfind("~/", 0) == 0 ||
            element->get_ValueType() == 0 || (flags & kpm::sfReadOnly) != 0 ||
            (element->get_ElementMode() & kpm::emDeviceCommand) != 0) {
            continue;
        }
        // Either bit is enough: a value counts whether it is marked as changed or as waiting for
        // its download.
        if ((flags & (kpm::sfChanged | kpm::sfPendingDownload)) != 0) {
            changed.insert(key);
        }
    }
    return changed;
}

std::string uploadReplacesQuestion(int changed) {
    // The number decides verb and pronoun too: 1 gives "that was" and "it", other counts "that
    // were" and "them".
    const std::string values =
        changed == 1 ? "1 changed value" : std::to_string(changed) + " changed values";
    return "The data set holds " + values + (changed == 1 ? " that was" : " that were") +
           " not downloaded to the device. The upload replaces " + (changed == 1 ? "it" : "them") +
           " with the device's values. Upload anyway?";
}

} // namespace dtmframe
