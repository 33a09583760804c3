#pragma once

#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/Forward.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace dtm {

class clsDataElement;

// The elements that one instance's rules name by literal keys, each looked up once: they stand
// for its data set's elements while the data set's membership stays as it was at their lookup
// (no element filed or taken out since). A key is remembered by its address, so only a key
// that lives as long as the program does (a literal) may be asked for.
class ElementMemo {
public:
    // The element filed under key in parameters (vb::Error 5 when there is none).
    std::shared_ptr<clsDataElement> get(const kpm::DataSet& parameters, const char* key) {
        if (const std::shared_ptr<clsDataElement>* found = atHome(parameters, key)) {
            return *found;
        }
        return getKept(parameters, key);
    }
    // The same element where the caller holds no share of it: it stays valid while the data
    // set files it, and while a notification runs, until the outermost one ends.
    clsDataElement& at(const kpm::DataSet& parameters, const char* key) {
        if (const std::shared_ptr<clsDataElement>* found = atHome(parameters, key)) {
            return **found;
        }
        return atKept(parameters, key);
    }

private:
    struct Slot {
        const char* key = nullptr;
        std::shared_ptr<clsDataElement> element;
    };
    // Open addressing by the key's address; a key that finds no free slot is looked up each time.
    static constexpr std::size_t slotCount = 64;
    // How many slots from its own the inline look-up tries before it leaves a key to kept.
    static constexpr std::size_t inlineProbes = 4;

    static std::size_t homeOf(const char* key) {
        return (reinterpret_cast<std::uintptr_t>(key) >> 3) % slotCount;
    }
    // The element of key where it stands within a few slots of its own and the memo still
    // stands for parameters; nullptr otherwise (kept then finds it, or looks it up). Asked at every
    // rule's look-up, so it stays inline.
    const std::shared_ptr<clsDataElement>* atHome(const kpm::DataSet& parameters,
                                                  const char* key) const;
    // The slot of key, looked up and kept there the first time; nullptr when the table has no
    // room for it.
    const std::shared_ptr<clsDataElement>* kept(const kpm::DataSet& parameters, const char* key);
    std::shared_ptr<clsDataElement> getKept(const kpm::DataSet& parameters, const char* key);
    clsDataElement& atKept(const kpm::DataSet& parameters, const char* key);

    const kpm::DataSet* m_dataSet = nullptr;
    uint64_t m_membership = 0;
    std::size_t m_used = 0;
    std::array<Slot, slotCount> m_slots;
};

inline const std::shared_ptr<clsDataElement>* ElementMemo::atHome(const kpm::DataSet& parameters,
                                                                  const char* key) const {
    if (m_dataSet != &parameters || m_membership != parameters.MembershipVersion()) {
        return nullptr;
    }
    std::size_t index = homeOf(key);
    for (std::size_t probe = 0; probe < inlineProbes; ++probe) {
        const Slot& slot = m_slots[index];
        if (slot.key == key) {
            return &slot.element;
        }
        if (slot.key == nullptr) {
            return nullptr;
        }
        index = (index + 1) % slotCount;
    }
    return nullptr;
}

// The memo of the instance whose data model holds parameters; nullptr where its rules keep no
// state of the catalogue's (a data set without a data model of the system, say).
ElementMemo* elementMemoOf(const kpm::DataSet& parameters);
// The memo of the same instance that the validity rules keep apart for their own keys.
ElementMemo* validityMemoOf(const kpm::DataSet& parameters);

// The element of the literal key, through the instance's memo where it has one, else looked up.
std::shared_ptr<clsDataElement> rememberedRuleElement(const kpm::DataSet& parameters,
                                                      const char* key);
// The same element as ElementMemo::at gives it.
clsDataElement& rememberedRuleElementAt(const kpm::DataSet& parameters, const char* key);

} // namespace dtm
