/*
 * Turns a data set into the flat list of command exchanges the transaction benchmarks run. A first
 * pass resolves each item to its typed element and notes which group a member belongs to. A second
 * pass walks those elements once per direction, emitting an exchange for each element that has a
 * command there, unless its group already sends that command.
 */
#include "Exchanges.h"

#include "datamodel/RequestLayout.h"

#include <map>

namespace bench {

std::string Exchange::name() const {
    return sent->Name + (write ? " write " : " read ") + std::to_string(command);
}

std::vector<Exchange> catalogueExchanges(kpm::DataSet& dataSet) {
    std::vector<std::shared_ptr<dtm::clsDataElement>> all;
    std::map<std::string, std::string> groupOf;
    for (const auto& item : dataSet.Elements()) {
        all.push_back(dtm::element(dataSet, item->get_Name()));
        if (dtm::isGroupKey(item->get_Name())) {
            for (const auto& member : dataSet.GroupItems(item->get_Name())) {
                // An element listed under several groups keeps the last one visited.
                groupOf[member->get_Name()] = item->get_Name();
            }
        }
    }
    std::vector<Exchange> exchanges;
    for (const bool write : {false, true}) {
        for (const auto& e : all) {
            const int16_t command = dtm::commandFor(*e, write);
            if (command < 0) {
                continue;
            }
            std::vector<std::shared_ptr<dtm::clsDataElement>> members;
            if (dtm::isGroupKey(e->Name)) {
                for (const auto& item : dataSet.GroupItems(e->Name)) {
                    auto member = dtm::element(dataSet, item->get_Name());
                    // Members of a group can answer to other commands, so only those matching this
                    // command and direction count.
                    if (dtm::carriesCommand(*member, command, write)) {
                        members.push_back(member);
                    }
                }
            } else {
                // A member is sent with its group when the group carries the same command.
                const auto group = groupOf.find(e->Name);
                // The comparison is per direction: a member read with its group is still sent
                // alone for writing if the group's write command differs.
                if (group != groupOf.end() && group->second != e->Name &&
                    dtm::commandFor(*dtm::element(dataSet, group->second), write) == command) {
                    continue;
                }
                members.push_back(e);
            }
            exchanges.push_back({e, write, command, members});
        }
    }
    return exchanges;
}

} // namespace bench
