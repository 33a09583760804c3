#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace dtm {

// One run of the rules over the whole data set's change, open on the thread that processes it
// for as long as it runs: the rules keep there what they looked up, for the rest of the run,
// instead of looking it up again at each element's change. The data set outlives the run; what
// is kept must still check the data set's membership. A run opened on a thread while one for the
// same data set is open there is that one.
class RuleRun {
public:
    explicit RuleRun(const kpm::DataSet& parameters);
    ~RuleRun();
    RuleRun(const RuleRun&) = delete;
    RuleRun& operator=(const RuleRun&) = delete;

    // The run open for parameters on this thread; nullptr when none is.
    static RuleRun* openFor(const kpm::DataSet& parameters);

    // A number no other run of the process has had (never 0): what the rules checked in this
    // run holds for its data set, which stays alive throughout, while its membership stays.
    uint64_t serial() const { return m_serial; }

    // What the rules keep in this run under tag (the address of something of theirs), made
    // at its first use.
    template <class Kept> Kept& kept(const void* tag) {
        for (const auto& [keptTag, held] : m_kept) {
            if (keptTag == tag) {
                return *static_cast<Kept*>(held.get());
            }
        }
        auto made = std::make_shared<Kept>();
        Kept& result = *made;
        m_kept.emplace_back(tag, std::move(made));
        return result;
    }

private:
    const kpm::DataSet* m_parameters;
    RuleRun* m_previous;
    bool m_joined;
    uint64_t m_serial;
    std::vector<std::pair<const void*, std::shared_ptr<void>>> m_kept;
};

} // namespace dtm
