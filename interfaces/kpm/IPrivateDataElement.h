#pragma once

#include "base/Variant.h"
#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

#include <pugixml.hpp>

namespace kpm {

// The runtime's view of one data element of the data set. Implemented by the system's element
// class; the runtime calls it for persistence, documents, uploads and downloads and its own
// change processing. Property pairs come as put_X (assignment) before get_X (reading).
class IPrivateDataElement {
public:
    virtual ~IPrivateDataElement() = default;

    virtual void put_Name(const std::string& name) = 0;
    virtual std::string get_Name() const = 0;
    // The name as the element keeps it, without a copy: valid until the element's name changes
    // or the element goes. nullptr for an element that keeps no text of it (get_Name then).
    virtual const std::string* HeldName() const noexcept { return nullptr; }
    virtual void put_ValueType(int32_t valueType) = 0;
    virtual int32_t get_ValueType() const = 0;
    virtual void put_ValueTypeLength(int32_t length) = 0;
    virtual int32_t get_ValueTypeLength() const = 0;
    // The status word; the private nibble (bits 24 to 27) is kept on assignment, hidden on reading.
    virtual void put_StatusFlags(int32_t flags) = 0;
    virtual int32_t get_StatusFlags() const = 0;
    virtual void put_ElementMode(int32_t mode) = 0;
    virtual int32_t get_ElementMode() const = 0;
    virtual void put_TransientValue(const vb::Variant& value) = 0;
    // The value as the element keeps it, without a copy: valid until the element's value changes
    // or the element goes. nullptr for an element that keeps none (get_TransientValue then).
    virtual const vb::Variant* HeldTransientValue() const noexcept { return nullptr; }
    virtual vb::Variant get_TransientValue() const = 0;
    virtual void put_PersistentValue(const vb::Variant& value) = 0;
    virtual vb::Variant get_PersistentValue() const = 0;
    virtual void put_DeviceValue(const vb::Variant& value) = 0;
    virtual vb::Variant get_DeviceValue() const = 0;
    // Start of a new instance: the element takes its initial value.
    virtual bool InitNew(const std::string& dtmInit, DTMContext& context) = 0;
    // Load from / store to the frame's property bag; False when an entry could not be taken.
    virtual bool ReadFromPropBag(PropertyBag& propBag, DTMContext& context) = 0;
    virtual bool WriteToPropBag(PropertyBag& propBag, DTMContext& context) = 0;
    // Read from / fill this element's node of the FDT parameter document.
    virtual bool ReadFromDtmVariable(pugi::xml_node domNode, DTMContext& context) = 0;
    virtual bool WriteToDtmVariable(pugi::xml_node domNode, DTMContext& context) = 0;
    // Fill this element's node of the FDT documentation document.
    virtual bool WriteToDocVariable(pugi::xml_node domNode, DTMContext& context) = 0;
    // True when an upload reads the element / a download writes it / it is a device command
    // the current user may run.
    virtual bool IsUploadParam(DTMContext& context) = 0;
    virtual bool IsDownloadParam(DTMContext& context) = 0;
    virtual bool IsDeviceCommand(DTMContext& context) = 0;
    // The input-error code (status bits &HF000) that the element's input check gives the value;
    // changes nothing.
    virtual int32_t CalcParamErrorFlags(DTMContext& context, const vb::Variant& aValue) const = 0;
    // Kept for the runtime's change processing only.
    virtual void put_NestProcessLevel(int32_t level) = 0;
    virtual int32_t get_NestProcessLevel() const = 0;

    // What a frame's own edit of the element needs to know, as a window's parameter control
    // does: the user level (1 or 2) below which the edit is locked, and the code list of the
    // values to choose from ("" when the value is free) and whether it names bits.
    virtual int32_t get_RequiredUserLevel() const = 0;
    virtual std::string get_ValueList() const = 0;
    virtual bool get_bBitEncoding() const = 0;
};

} // namespace kpm
