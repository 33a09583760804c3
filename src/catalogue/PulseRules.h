#pragma once

#include "interfaces/kpm/Forward.h"

#include <string>

namespace dtm {

// The pulse value valueKey follows a new pulse unit of unitKey, and is announced.
void ConvertPulseValue(kpm::DTMContext& context, const std::string& valueKey,
                       const std::string& unitKey);

// The pulse width widthKey is kept within what the pulse control ctrlKey allows.
void OnPulseCtrlChanged(kpm::DTMContext& context, const std::string& widthKey,
                        const std::string& ctrlKey);

} // namespace dtm
