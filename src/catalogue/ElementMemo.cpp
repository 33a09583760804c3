/*
 * Keeps a hash table from a literal key's address to its element, so that repeated look-ups by the
 * rules need not search the data set. The inline get and at try the first few slots; on a miss,
 * kept empties an outdated table, probes further and files the key, while getKept and atKept fall
 * back to a direct look-up when the table takes no more.
 */
#include "catalogue/ElementMemo.h"

#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DataSet.h"

namespace dtm {

const std::shared_ptr<clsDataElement>* ElementMemo::kept(const kpm::DataSet& parameters,
                                                         const char* key) {
    if (m_dataSet != &parameters || m_membership != parameters.MembershipVersion()) {
        if (m_used > 0) {
            m_slots = {};
            m_used = 0;
        }
        m_dataSet = &parameters;
        m_membership = parameters.MembershipVersion();
    }
    std::size_t index = homeOf(key);
    for (std::size_t probe = 0; probe < slotCount; ++probe) {
        Slot& slot = m_slots[index];
        // Addresses are compared, not texts: equal literals at two addresses take two slots.
        if (slot.key == key) {
            return &slot.element;
        }
        if (slot.key == nullptr) {
            // A table three quarters full keeps its probes short: further keys are looked up.
            if (m_used >= slotCount * 3 / 4) {
                // With 64 slots the limit is 48: a 49th key is not filed.
                return nullptr;
            }
            // A look-up that throws leaves the slot empty and the count unchanged.
            slot = {key, element(parameters, key)};
            ++m_used;
            return &slot.element;
        }
        index = (index + 1) % slotCount;
    }
    return nullptr;
}

// The caller gets a share, so its element outlives a later emptying of the table.
std::shared_ptr<clsDataElement> ElementMemo::getKept(const kpm::DataSet& parameters,
                                                     const char* key) {
    if (const std::shared_ptr<clsDataElement>* found = kept(parameters, key)) {
        return *found;
    }
    return element(parameters, key);
}

clsDataElement& ElementMemo::atKept(const kpm::DataSet& parameters, const char* key) {
    if (const std::shared_ptr<clsDataElement>* found = kept(parameters, key)) {
        return **found;
    }
    return *element(parameters, key);
}

std::shared_ptr<clsDataElement> rememberedRuleElement(const kpm::DataSet& parameters,
                                                      const char* key) {
    if (ElementMemo* const memo = elementMemoOf(parameters)) {
        return memo->get(parameters, key);
    }
    return element(parameters, key);
}

clsDataElement& rememberedRuleElementAt(const kpm::DataSet& parameters, const char* key) {
    if (ElementMemo* const memo = elementMemoOf(parameters)) {
        return memo->at(parameters, key);
    }
    return *element(parameters, key);
}

} // namespace dtm
