#pragma once

#include "base/Variant.h"
#include "datamodel/RuleHooks.h"
#include "datamodel/clsDataElement.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dtm {

// A new element with the factory's defaults, filed in Parameters under name at the end of its
// order. A negative length takes the default width of valueType. Raises the data set's error
// when the key is taken.
std::shared_ptr<clsDataElement> NewDataElement(kpm::DataSet& Parameters, std::string_view name,
                                               const vb::Variant& initialValue,
                                               ElementValueType valueType, int32_t length);
// A read-only, dynamic bit group of the command-48 status byte at bytePosition.
std::shared_ptr<clsDataElement> NewCmd48StatusBit(kpm::DataSet& Parameters, std::string_view name,
                                                  int16_t bytePosition, uint8_t mask);
// A copy of the element sourceKey under newName: its layout, modes, flags, units and ranges,
// but neither its texts nor its values.
std::shared_ptr<clsDataElement>
CloneDataElement(kpm::DataSet& Parameters, const std::string& sourceKey, std::string_view newName);
// What the three factories above give an element, on e (a new, default element) without filing
// it anywhere: the builder of prototypes, which are filed only as copies, uses them.
void SetUpDataElement(clsDataElement& e, std::string_view name, const vb::Variant& initialValue,
                      ElementValueType valueType, int32_t length);
void SetUpCmd48StatusBit(clsDataElement& e, std::string_view name, int16_t bytePosition,
                         uint8_t mask);
void SetUpClone(clsDataElement& e, const clsDataElement& source, std::string_view newName);
// A copy of prototype, every field and the status word as it stands, filed in Parameters under
// its name at the end of its order. Raises the data set's error when the key is taken.
std::shared_ptr<clsDataElement> CopyDataElement(kpm::DataSet& Parameters,
                                                const clsDataElement& prototype);
// Copies of prototypes as CopyDataElement makes them, in their order, not yet filed in a data
// set. They share one piece of memory, which lives as long as any of them.
std::vector<std::shared_ptr<clsDataElement>>
CopyDataElements(std::span<const std::shared_ptr<const clsDataElement>> prototypes);
// Gives every element its texts of the dictionary's current language, then has the rules
// rebuild the lists that depend on the configuration and the language.
void LoadParameterTexts(kpm::DTMContext& context, const RuleHooks& hooks);
// Called by the parameter link after a committed edit; has no effect.
void PostEditParameter(clsDataElement& element, kpm::DataSet& Parameters);

} // namespace dtm
