#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <functional>
#include <string>

namespace dtm {

class clsDataElement;

// What one instance's rules keep between their calls (the lists they set last, say). Each data
// model holds its own, which the rules make at their first call that needs it: the hook table
// itself holds no state, so that one table can serve every instance of the process.
struct RuleState {
    virtual ~RuleState() = default;
};

// The data model's calls into the catalogue's rules. The catalogue is built on top of the data
// model, so the data model cannot call it by name: whoever assembles the system fills these in
// (the device type manager wires the catalogue's functions). A hook that is not set does
// nothing, so the data model also works with a catalogue that offers only some of them.
struct RuleHooks {
    // Clears the data set and builds every data element of the device through the factory.
    std::function<void(kpm::DataSet& parameters, kpm::DTMContext& context)> CreateDataElements;
    // The change dispatch for one notified change; level is the data model's nesting level
    // (1 for the outermost change). Errors go up to DataChanged.
    std::function<void(clsDataElement& element, kpm::DTMContext& context, int32_t level)>
        OnElementChanged;
    // Defines the user units from the "CMD148/" fields (observe False) or from the
    // "CMD148_observe/" fields (observe True).
    std::function<void(kpm::DataSet& parameters, bool observe)> DefineUserUnits;
    // The value list of the nominal-size element key.
    std::function<void(kpm::DTMContext& context, const std::string& key)> BuildNominalSizeList;
    // The value list of the pulse-unit element key for the pulse type held by typeKey.
    std::function<void(kpm::DTMContext& context, const std::string& key,
                       const std::string& typeKey)>
        BuildPulseUnitList;
    // The value list of the flow-unit element key, with the user flow unit userCode appended.
    std::function<void(kpm::DTMContext& context, const std::string& key, int32_t userCode)>
        BuildFlowUnitList;
    // The value list of the volume-unit element key, with the user volume unit userCode appended.
    std::function<void(kpm::DTMContext& context, const std::string& key, int32_t userCode)>
        BuildVolumeUnitList;
    // The value lists of the output and input functions; notify True notifies each list element.
    std::function<void(kpm::DTMContext& context, bool notify)> RebuildFunctionLists;
    // The value lists of the flow unit, the totalizer unit and the two pulse unit selectors,
    // notifying each selector.
    std::function<void(kpm::DTMContext& context)> RebuildUnitLists;
    // Moves the output function elements to the end of the data set in the order they need.
    std::function<void(kpm::DataSet& parameters)> ReinsertOutputFunctions;

    // The calls the data model and the text loading make: each does nothing when unset.
    void createDataElements(kpm::DataSet& parameters, kpm::DTMContext& context) const;
    void onElementChanged(clsDataElement& element, kpm::DTMContext& context, int32_t level) const;
    void defineUserUnits(kpm::DataSet& parameters, bool observe) const;
    void buildNominalSizeList(kpm::DTMContext& context, const std::string& key) const;
    void buildPulseUnitList(kpm::DTMContext& context, const std::string& key,
                            const std::string& typeKey) const;
    void buildFlowUnitList(kpm::DTMContext& context, const std::string& key,
                           int32_t userCode) const;
    void buildVolumeUnitList(kpm::DTMContext& context, const std::string& key,
                             int32_t userCode) const;
    void rebuildFunctionLists(kpm::DTMContext& context, bool notify) const;
    void rebuildUnitLists(kpm::DTMContext& context) const;
    void reinsertOutputFunctions(kpm::DataSet& parameters) const;
};

} // namespace dtm
