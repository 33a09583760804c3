#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

#include "base/Variant.h"

namespace kpm {

// The system's data model as the runtime sees it.
class IPrivateDataModel {
public:
    virtual ~IPrivateDataModel() = default;

    virtual std::string DTMName() const = 0;
    virtual std::string DTMVendor() const = 0;
    virtual std::string DTMVersion() const = 0;
    virtual vb::Variant DTMDate() const = 0;
    virtual std::string DTMDescriptor() const = 0;
    // Builds the model: dictionary, unit table, the catalogue's elements.
    virtual void CreateModel(DTMContext& context) = 0;
    // Switches the dictionary language and reloads the element texts.
    virtual void SetLanguage(DTMContext& context, int32_t languageId) = 0;
    // Called by the data set for every notified change of an element.
    virtual void DataChanged(IPrivateDataElement& pda, DTMContext& context) = 0;
    // Called when the data set changed as a whole (a project load, a parameter document).
    virtual void DataSetChanged(DTMContext& context) = 0;
    // Sets the transaction's command number and request data for a read or write of the
    // element; False when the element has no usable command for that direction.
    virtual bool BuildTransactionRequest(DTMContext& context, HARTTransaction& commObj,
                                         bool bDownLoad, IPrivateDataElement& pda) = 0;
    // Evaluates the transaction's response into the element(s); False when the transaction has
    // no response code or no command number.
    virtual bool ReadTransactionResponse(DTMContext& context, HARTTransaction& commObj,
                                         bool bDownLoad, IPrivateDataElement& pda) = 0;
};

} // namespace kpm
