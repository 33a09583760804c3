#pragma once

#include "base/Variant.h"
#include "interfaces/kpm/IPrivateParamLink.h"
#include "interfaces/kpm/IPrivateProcess.h"
#include "interfaces/kpm/ParameterControls.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dtm {

class clsDataElement;

// The link between one parameter control and one data element: the only place where an
// element's value, unit, texts, status bits and the user's rights become what the control
// shows, and where the user's edits and clicks become element values and device commands.
// The window's parameter site clones one link per control from the window's prototype and
// drives it; the link hears its control's events from InitLink to TerminateLink.
class clsParamLink final : public kpm::IPrivateParamLink, public kpm::IPrivateProcess {
public:
    clsParamLink() = default;
    ~clsParamLink() override;
    clsParamLink(const clsParamLink&) = delete;
    clsParamLink& operator=(const clsParamLink&) = delete;

    // Replaces "%d" in the control's tag when the link binds.
    int32_t Index() const { return m_Index; }
    void Index(int32_t index) { m_Index = index; }
    // Online behaviour: edits mark the element for download (&H20) and refreshes wait for the
    // end of an edit.
    bool bOnlineMode() const { return m_bOnlineMode; }
    void bOnlineMode(bool online) { m_bOnlineMode = online; }

    // Commits the control's value into the element, or starts the element's device command.
    void HandleParameterChange();

    // IPrivateParamLink
    std::shared_ptr<kpm::IPrivateParamLink> GetNewParamLink() override;
    std::shared_ptr<kpm::IPrivateDataElement> DataElement() const override;
    kpm::IParameterControl* ParameterCtl() const override { return m_ParamCtl; }
    // Raises the data set's error when the tag names no element.
    void InitLink(kpm::DTMContext& DTMContext, kpm::IParameterControl& ctl,
                  std::shared_ptr<const kpm::IPictureCollection> Images,
                  const std::string& GUIInvokeId) override;
    void TerminateLink() override;
    void InitLanguageDependent(int32_t LanguageId) override;
    void UpdateParameter() override;
    void ValidateParameter() override;

    // IPrivateProcess: the end of the device command that this link started.
    void OnProcessProgress(const std::string& InvokeId, const vb::Variant& ExtraData) override;
    void OnProcessFinished(const std::string& InvokeId, const vb::Variant& ExtraData) override;

    // The running command's process id; "" when none runs.
    const std::string& processId() const { return m_ProcessId; }

    // The bit-list text of a value: one "0" or "1" per bit, joined with "|", least significant
    // bit first; a byte array from its last byte to its first. "" for a kind without bits and
    // for a double outside the 32-bit patterns (below -2^31, or at or above 2^32 + 2^31).
    static std::string ValueToBitString(const vb::Variant& value);
    // The value of a bit-list text for an element of valueType and length (bytes of a byte
    // array). Null when the type takes no bit list, or when a set bit lies beyond the type's
    // width (above bit 7 for a byte, above bit 15 for a 16-bit integer); bit 15 of a 16-bit
    // integer is its sign.
    static vb::Variant BitStringToValue(const std::string& text, int32_t valueType, int32_t length,
                                        const vb::Locale& locale);
    // The comparison of an entry with a reference value: arrays by bounds and items; Null only
    // equals Null, Empty only Empty, an invalid float only an invalid float; else by value.
    static bool ValuesEqual(const vb::Variant& a, const vb::Variant& b, const vb::Locale& locale);

    // Whether UpdateParameter may leave out the refresh of a control that would show again what
    // it shows (on by default; tests compare the windows with and without it).
    static void skipUnchangedRefresh(bool skip);

private:
    // What a full refresh read and what it left the control showing. A refresh from the same
    // inputs, of a control that still shows the same, would write the same again.
    struct Refreshed {
        // Read from the element, the data set, the user and the dictionary.
        vb::Variant transient;
        vb::Variant device;
        vb::Variant persistent;
        vb::Variant initial;
        vb::Variant decimalPlaces;
        std::vector<vb::Variant> ranges;
        std::string valueList;
        std::string cmdErr;
        int32_t statusFlags = 0;
        int32_t requiredUserLevel = 0;
        int32_t userLevel = 0;
        int32_t language = 0;
        int32_t controlType = 0;
        uint8_t unit = 0;
        bool validity = false;
        bool fixedDecimalPlaces = false;
        bool designVisible = false;
        bool processRunning = false;
        // Shown by the control.
        vb::Variant value;
        std::string shownValueList;
        std::string unitText;
        std::string numberFormat;
        std::string iconToolTip;
        std::shared_ptr<const ui::Picture> icon;
        bool visible = false;
        bool locked = false;

        friend bool operator==(const Refreshed&, const Refreshed&) = default;
    };
    // The inputs and the control's present look, to compare with the last full refresh.
    Refreshed refreshState() const;
    // Whether the inputs and the look are those of the last full refresh (m_refreshed).
    bool asRefreshed() const;
    // Calls visit(member, value) for every member of Refreshed with its present value, in
    // order, until a call returns false.
    template <typename Visit> void visitState(Visit&& visit) const;

    void UpdateLockedState();
    void UpdateStatusIcon();
    std::string GetNumberFormat() const;
    int32_t CalcStatusFlags(const vb::Variant& value) const;
    void ClearStatusFlagsAndRecalc(int32_t mask);
    // The value that the control holds, as the element's type (Null when it does not convert).
    vb::Variant ControlValue() const;
    void ShowParameterHelp();
    // Runs the data model's evaluation of the data-set state.
    void EvaluateDataSetState();
    void m_ParamCtl_ObjectEvent(const std::string& name, std::vector<vb::Variant>& arguments);
    std::string Text(const std::string& key) const;
    // Text(key) for the status icon's tool tip, the text found last kept while the key, the
    // dictionary and its language stay (a text the dictionary lacks is asked again each time).
    const std::string& IconText(const char* key);

    int32_t m_Index = 0;
    bool m_bOnlineMode = false;
    kpm::DTMContext* m_DTMContext = nullptr; // the context given to InitLink
    std::shared_ptr<clsDataElement> m_DataElement;
    std::shared_ptr<const kpm::IPictureCollection> m_Images;
    // m_Images' pictures "Dynamic1" and "Dynamic2" once asked: a collection keeps one picture
    // per key for its whole life.
    std::array<std::shared_ptr<const ui::Picture>, 2> m_dynamicPictures;
    kpm::IParameterControl* m_ParamCtl = nullptr;
    int32_t m_eventHandler = 0; // the id of the link's handler on m_ParamCtl
    std::string m_ProcessId;    // the device command started from the control; "" none
    bool m_bEditing = false;
    bool m_bUpdatePending = false;
    int32_t m_nChangeNesting = 0;
    bool m_bFlagsChanged = false; // the status bits were last computed from uncommitted text
    std::optional<Refreshed> m_refreshed; // the last full refresh; none when it may be stale
    // Where visitState gathers the element's ranges, kept so that a comparison allocates nothing.
    mutable std::vector<vb::Variant> m_rangesRead;
    // The last text IconText found: its key (nullptr for none), dictionary and language.
    const char* m_iconTextKey = nullptr;
    const void* m_iconTextDictionary = nullptr;
    int32_t m_iconTextLanguage = 0;
    std::string m_iconText;
};

// Why a value with the input error inputError (status bits &HF000, not 0) is refused, as the
// status icon's tool tip tells it: "range_overflow" followed by the element's ranges, or
// "invalid_input".
std::string InputErrorTip(kpm::DTMContext& context, const clsDataElement& element,
                          int32_t inputError);

} // namespace dtm
