#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kpm {

class IParameterControl;
class IPictureCollection;

// The link between one parameter control and its data element, as the parameter site drives
// it. Implemented by the system; the site clones a prototype once per control. Operations in
// their slot order.
class IPrivateParamLink {
public:
    virtual ~IPrivateParamLink() = default;

    // A new, unbound link that takes over this one's settings (the index and the online mode).
    virtual std::shared_ptr<IPrivateParamLink> GetNewParamLink() = 0;
    // The bound element; null before InitLink and after TerminateLink.
    virtual std::shared_ptr<IPrivateDataElement> DataElement() const = 0;
    // The bound control; nullptr before InitLink and after TerminateLink.
    virtual IParameterControl* ParameterCtl() const = 0;
    // Binds the link to ctl and to the element its tag names. The context and the control are
    // back-references that the caller keeps alive until TerminateLink; the link shares Images.
    virtual void InitLink(DTMContext& context, IParameterControl& ctl,
                          std::shared_ptr<const IPictureCollection> Images,
                          const std::string& GUIInvokeId) = 0;
    // Commits an edit in progress, ends a running command and drops the four references.
    virtual void TerminateLink() = 0;
    // Sets the control's texts in the dictionary's current language.
    virtual void InitLanguageDependent(int32_t LanguageId) = 0;
    // Refreshes the control from the element.
    virtual void UpdateParameter() = 0;
    // Commits an edit in progress.
    virtual void ValidateParameter() = 0;
};

} // namespace kpm
