#pragma once

#include "base/Locale.h"
#include "base/SharedText.h"
#include "base/Variant.h"
#include "interfaces/kpm/ElementCodes.h"
#include "interfaces/kpm/IPrivateDataElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <pugixml.hpp>

namespace dtm {

// The value types, mode bits and status bits that system, runtime and frame share.
using namespace kpm::codes;

// The user levels of RequiredUserLevel.
constexpr int32_t ulLevel1 = 1;
constexpr int32_t ulLevel2 = 2;

// The key of the device's write-protection password: its value is never stored or shown.
inline constexpr const char* passwordKey = "OY811/euryhrma";
// The key of the flag that a device method runs: run-time state, never taken from storage.
inline constexpr const char* methodRunningKey = "IsMethodRunning";

// What the rule engine finds for one key (defined by the catalogue).
struct ChangeRows;

// One data element of the device: a parameter, a HART command group or a device command. The
// fields are read and assigned freely by the system's code; the status word and the ranges are
// private. Created only by the element factory ("datamodel/ElementFactory.h").
class clsDataElement : public kpm::IPrivateDataElement {
public:
    // The element's key: "CMD148/" for a group, "CMD148/user_vol_text" for one of its fields,
    // "~/Tag" for a DTM-level item.
    std::string Name;
    ElementValueType ValueType = ElementValueType::evtNone;
    // Width in the HART data field in bytes; for strings the maximum number of characters.
    int32_t ValueTypeLength = 0;
    // ElementModeFlag bits.
    int32_t ElementMode = 0;
    int32_t NestProcessLevel = 0; // the runtime's own
    // The element's texts. The catalogue's and the dictionary's texts are shared by every element
    // given them (a copy of the element shares them too); a text assigned to an element is its own.
    // Code list of the coded values ("0:Off|1:On"); empty when not coded.
    vb::SharedText ValueList;
    vb::SharedText Prompt;
    vb::SharedText Description;
    vb::SharedText HelpText;
    // Level needed to download the element or run it as a command (ulLevel1, ulLevel2).
    int32_t RequiredUserLevel = 0;
    // HART command numbers; -1 none.
    int16_t HARTParamReadCommand = 0;
    int16_t HARTParamWriteCommand = 0;
    // Byte positions in the HART data fields; -1 none.
    int16_t WriteRequestPosition = 0;
    int16_t WriteResponsePosition = 0;
    int16_t ReadResponsePosition = 0;
    int16_t WriteUnitRequestPosition = 0;
    int16_t WriteUnitResponsePosition = 0;
    int16_t ReadUnitResponsePosition = 0;
    int16_t IndexRequestPosition = 0; // where nParamIndex goes
    bool bPackedCoding = false;       // strings travel in HART packed ASCII
    bool bBitEncoding = false;        // ValueList names bits
    uint8_t AccessMask = 0;           // the element's bits in its byte; 255 the whole byte
    bool FixedDecimalPlaces = false;  // floats shown with "DecPlacesCount" decimal places
    vb::Variant TransientValue;       // current value: shown, edited, sent
    vb::Variant PersistentValue;      // last stored to / loaded from the property bag
    vb::Variant DeviceValue;          // last read from the device
    vb::Variant InitialValue;         // the catalogue's default
    uint8_t nUnit = 0;                // HART unit code of the three values; 0 no unit
    uint8_t nInitUnit = 0;            // unit code of InitialValue and of the ranges
    uint8_t nParamIndex = 0;          // index sent at IndexRequestPosition
    int16_t DeviceStatus = 0;         // device status of the last HART response
    vb::SharedText CmdErrList;        // code list of the command-error texts
    std::string CmdErr;               // text of the last command error

    // Range Index into minValue and maxValue (Empty for an absent bound); True when one of them
    // is not Empty. An index without range gives two Empty bounds and False.
    bool GetRange(int32_t Index, vb::Variant& minValue, vb::Variant& maxValue) const;
    // Stores range Index (growing the lists), or deletes it when both bounds are Empty (the
    // ranges behind it move down by one).
    void SetRange(int32_t Index, const vb::Variant& minValue, const vb::Variant& maxValue);
    // Takes the ranges of other as they stand in place of its own: both share them until
    // either one's SetRange gives itself ranges of its own.
    void ShareRanges(const clsDataElement& other) noexcept { m_Ranges = other.m_Ranges; }
    // aValue in the variant kind of ValueType, texts read through locale; Null when it cannot be.
    vb::Variant GetTypedValue(const vb::Variant& aValue, const vb::Locale& locale) const;
    // The input-error code for a value converted by GetTypedValue: 0, sfInvalidValue,
    // sfRangeError, sfTooLong or sfInvalidChar. Changes nothing.
    ElementStatusFlag CalcParamErrorFlags(kpm::DTMContext& context,
                                          const vb::Variant& aValue) const override;
    // The text of aIndex in ValueList (the state of every listed bit for a bit list).
    std::string GetStrValueFromIdxList(int32_t aIndex) const;
    // The text of aIndex in CmdErrList.
    std::string GetStrCommandErrorFromIndex(int32_t aIndex) const;
    // The command group holding this element; nullptr when there is none.
    std::shared_ptr<clsDataElement> GetParentParameter(const kpm::DataSet& Parameters) const;
    // The status word without bits 24 to 27 / assigned keeping bits 24 to 27.
    ElementStatusFlag StatusFlags() const { return m_StatusFlags & ~sfPrivateMask; }
    // A count that goes up whenever the input-error or acknowledge bits (sfInputErrorMask,
    // sfNeedsAck) of any element of the process change: while it stays, no element gained or
    // lost one of them.
    static uint64_t AttentionGeneration() noexcept;
    // How many elements of the process hold an input-error or acknowledge bit now, copies and
    // elements outside any data set included: while it is 0, no element holds one.
    static int64_t AttentionHolders() noexcept;
    void StatusFlags(ElementStatusFlag value);
    // Sets / clears the given bits, less bits 24 to 27.
    void SetStatusFlag(ElementStatusFlag StatusFlag);
    void ClearStatusFlag(ElementStatusFlag StatusFlag);
    // Bit 24 (sfValidity): the element applies in the present configuration.
    bool Validity() const;
    void Validity(bool value);
    // nUnit from a unit text ("#57" for a bare code); the values are not converted.
    void UnitString(kpm::DTMContext& context, const std::string& text);
    // The unit text of nUnit: "" for 0, "#" and the code for a code without text.
    std::string UnitString(kpm::DTMContext& context) const;

    // IPrivateDataElement
    void put_Name(const std::string& name) override;
    std::string get_Name() const override;
    const std::string* HeldName() const noexcept override { return &Name; }
    void put_ValueType(int32_t valueType) override;
    int32_t get_ValueType() const override;
    void put_ValueTypeLength(int32_t length) override;
    int32_t get_ValueTypeLength() const override;
    void put_StatusFlags(int32_t flags) override;
    int32_t get_StatusFlags() const override;
    void put_ElementMode(int32_t mode) override;
    int32_t get_ElementMode() const override;
    void put_TransientValue(const vb::Variant& value) override;
    vb::Variant get_TransientValue() const override;
    const vb::Variant* HeldTransientValue() const noexcept override { return &TransientValue; }
    void put_PersistentValue(const vb::Variant& value) override;
    vb::Variant get_PersistentValue() const override;
    void put_DeviceValue(const vb::Variant& value) override;
    vb::Variant get_DeviceValue() const override;
    bool InitNew(const std::string& dtmInit, kpm::DTMContext& context) override;
    bool ReadFromPropBag(kpm::PropertyBag& propBag, kpm::DTMContext& context) override;
    bool WriteToPropBag(kpm::PropertyBag& propBag, kpm::DTMContext& context) override;
    bool ReadFromDtmVariable(pugi::xml_node domNode, kpm::DTMContext& context) override;
    bool WriteToDtmVariable(pugi::xml_node domNode, kpm::DTMContext& context) override;
    bool WriteToDocVariable(pugi::xml_node domNode, kpm::DTMContext& context) override;
    bool IsUploadParam(kpm::DTMContext& context) override;
    bool IsDownloadParam(kpm::DTMContext& context) override;
    bool IsDeviceCommand(kpm::DTMContext& context) override;
    void put_NestProcessLevel(int32_t level) override;
    int32_t get_NestProcessLevel() const override;
    int32_t get_RequiredUserLevel() const override;
    std::string get_ValueList() const override;
    bool get_bBitEncoding() const override;

private:
    // True when the ranges accept value (a number or character code, in nInitUnit): the first
    // range that accepts it, tried in index order up to the first index without range, or no
    // range at all.
    bool rangesAccept(double value) const;

    // The status word: ElementStatusFlag bits. It counts itself among the process's attention
    // holders (AttentionHolders) while it holds an input-error or acknowledge bit, also as a
    // copy, until it is destroyed.
    class StatusWord {
    public:
        StatusWord() = default;
        StatusWord(const StatusWord& other) noexcept;
        StatusWord& operator=(const StatusWord& other) noexcept;
        ~StatusWord();
        operator int32_t() const noexcept { return m_bits; }
        void set(int32_t bits) noexcept;

    private:
        int32_t m_bits = 0;
    };

    // Every change of m_StatusFlags goes through here.
    void setStatusWord(int32_t flags) noexcept;

    // Lower and upper bounds of the ranges, parallel, in nInitUnit; Empty is an absent bound.
    struct Ranges {
        std::vector<vb::Variant> minValues;
        std::vector<vb::Variant> maxValues;
        // The ranges up to the first index without one, with their bounds read as numbers as
        // rangesAccept reads them (numeric false when a bound is no number: rangesAccept then
        // reads the bounds themselves, and fails as such a bound fails). Set by refreshNumbers
        // after every change of the lists.
        struct Numbers {
            bool hasMin = false;
            bool hasMax = false;
            double min = 0;
            double max = 0;
        };
        std::vector<Numbers> numbers;
        bool numeric = true;
        void refreshNumbers();
        // With numeric: True when numbers accept value (no range at all, or one that holds it).
        bool numbersAccept(double value) const;
    };
    // The bounds as they stand (two empty lists for an element without ranges).
    const Ranges& ranges() const noexcept;

    StatusWord m_StatusFlags;
    // Never changed once made: a copy of the element shares them until either one's SetRange
    // gives itself ranges of its own (nullptr: no ranges).
    std::shared_ptr<const Ranges> m_Ranges;

public:
    // The rule engine's rows for the element's key as it last found them, copied with the
    // element (nullptr: not yet found). They name the key they were found for: an element whose
    // Name differs from it has its rows found again.
    const ChangeRows* RememberedChangeRows = nullptr;
};

// The element filed under key; raises vb::Error 5 when there is none (the data set's error) and
// vb::Error 13 when the element filed there is not a clsDataElement.
std::shared_ptr<clsDataElement> element(const kpm::DataSet& parameters, const std::string& key);
std::shared_ptr<clsDataElement> element(const kpm::DataSet& parameters, const char* key);
// The runtime's element as the system's class; vb::Error 13 when it is another class. Asked at
// every change notification: an element of this very class (nearly all are) is told by its
// type alone, without a call.
clsDataElement& elementOfAnotherClass(kpm::IPrivateDataElement& pda);
inline clsDataElement& element(kpm::IPrivateDataElement& pda) {
    if (typeid(pda) == typeid(clsDataElement)) {
        return static_cast<clsDataElement&>(pda);
    }
    return elementOfAnotherClass(pda);
}

// A byte array as two upper-case hexadecimal digits per byte; "" for anything else.
std::string BytesToHex(const vb::Variant& value);
// Two hexadecimal digits (either case) per byte into a byte array; Empty for "". Raises
// vb::Error 13 for a character that is not a hexadecimal digit.
vb::Variant HexToBytes(const std::string& text);

} // namespace dtm
