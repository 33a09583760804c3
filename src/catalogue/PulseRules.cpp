/*
 * Two thin rule entry points pass the context and their element keys, in unchanged order, to
 * followPulseUnit and keepPulseWidthWithinControl, which do the work.
 */
#include "catalogue/PulseRules.h"

#include "catalogue/PulseOutputs.h"

namespace dtm {

void ConvertPulseValue(kpm::DTMContext& context, const std::string& valueKey,
                       const std::string& unitKey) {
    followPulseUnit(context, valueKey, unitKey);
}

void OnPulseCtrlChanged(kpm::DTMContext& context, const std::string& widthKey,
                        const std::string& ctrlKey) {
    keepPulseWidthWithinControl(context, widthKey, ctrlKey);
}

} // namespace dtm
