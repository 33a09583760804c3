/*
 * Ties one data element to one control on a screen, in both directions. InitLink binds the two and
 * must run first; TerminateLink commits an open edit and unbinds them. From element to control,
 * UpdateParameter shows value, unit, visibility, lock and icon, and skips the work when nothing
 * differs from its last snapshot. From control to element, events arrive in
 * m_ParamCtl_ObjectEvent: typing recomputes the status flags, while a click or a finished edit
 * goes on to HandleParameterChange, which stores the value and notifies the data set, or starts a
 * device command. The flags for editing, a pending refresh and a running command keep the two
 * directions from disturbing each other.
 */
#include "screens/clsParamLink.h"

#include "base/CodeList.h"
#include "base/Compare.h"
#include "base/Convert.h"
#include "base/Error.h"
#include "base/Text.h"
#include "datamodel/ElementFactory.h"
#include "datamodel/NestingScope.h"
#include "datamodel/Units.h"
#include "datamodel/clsDataElement.h"
#include "datamodel/clsDataModel.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/Dictionary.h"
#include "interfaces/kpm/OnlineParameterHandler.h"
#include "interfaces/kpm/UserInfo.h"
#include "services/Identifiers.h"
#include "services/Texts.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace dtm {

namespace {

constexpr int32_t keyF1 = 112;
constexpr int32_t shiftAlone = 1;
// Yes and No with the question icon, No the default.
constexpr int32_t buttonsQuestion = 292;
// Cleared at the first keystroke: the icons of the last transfer and the wish to acknowledge.
constexpr int32_t clearedByChange = sfErrorMask | sfNeedsAck;
// Recomputed by CalcStatusFlags: the input-error code and "changed".
constexpr int32_t recomputedBits = sfInputErrorMask | sfChanged;
constexpr double twoTo32 = 4294967296.0;
constexpr double largestLong = 2147483647.0;
// Whether UpdateParameter leaves out the refresh of a control that would show the same again.
bool skipUnchanged = true;

// The entries of a bit pattern of width bits, least significant first.
std::string bitEntries(uint32_t pattern, int width) {
    std::string text;
    // Pattern 5 in a width of 4 gives "1|0|1|0": the first entry is bit 0.
    for (int bit = 0; bit < width; ++bit) {
        if (bit > 0) {
            text += '|';
        }
        text += ((pattern >> bit) & 1U) != 0 ? '1' : '0';
    }
    return text;
}

// Text that is not a number counts as a cleared bit instead of raising an error, because the
// numeric test comes before the conversion. A number other than 0 sets the bit, so "1", "-1" and
// "2" mean the same.
bool entrySetsBit(std::string_view entry, const vb::Locale& locale) {
    const vb::Variant value(entry);
    return vb::isNumeric(value, locale) && vb::CDbl(value, locale) != 0.0;
}

} // namespace

// The registered handler captures this, so a link destroyed while still bound has to take it back,
// or the control would call into a dead object. After TerminateLink both members are cleared and
// nothing is removed twice.
clsParamLink::~clsParamLink() {
    if (m_ParamCtl != nullptr && m_eventHandler != 0) {
        m_ParamCtl->RemoveEventHandler(m_eventHandler);
    }
}

// The new link takes over the index and the online mode and nothing else; it has no element or
// control until its own InitLink.
std::shared_ptr<kpm::IPrivateParamLink> clsParamLink::GetNewParamLink() {
    auto link = std::make_shared<clsParamLink>();
    link->m_Index = m_Index;
    link->m_bOnlineMode = m_bOnlineMode;
    return link;
}

std::shared_ptr<kpm::IPrivateDataElement> clsParamLink::DataElement() const {
    return m_DataElement;
}

// A range error lists the ranges the element accepts, any other input error gets one general text.
// With the ranges 0 to 10 and 20 to 30, ", 0..10, 20..30" follows the range text. GetRange ends
// the loop by returning false.
std::string InputErrorTip(kpm::DTMContext& context, const clsDataElement& element,
                          int32_t inputError) {
    if (inputError != sfRangeError) {
        return GetText(context, "common_use", "invalid_input", "text");
    }
    std::string tip = GetText(context, "common_use", "range_overflow", "text");
    const vb::Locale& locale = context.get_Locale();
    vb::Variant minValue;
    vb::Variant maxValue;
    for (int32_t i = 0; element.GetRange(i, minValue, maxValue); ++i) {
        tip += ", " + vb::CStr(minValue, locale) + ".." + vb::CStr(maxValue, locale);
    }
    return tip;
}

std::string clsParamLink::Text(const std::string& key) const {
    return GetText(*m_DTMContext, "common_use", key, "text");
}

// Keeps the last text found, so that repeated refreshes with the same icon cost no lookup. The
// returned reference points into m_iconText and holds its text until the next call that has to
// look up another one.
const std::string& clsParamLink::IconText(const char* key) {
    kpm::Dictionary& dictionary = m_DTMContext->get_Dictionary();
    const void* document = dictionary.DocumentIdentity();
    const int32_t language = dictionary.CurrentLanguage();
    // The key is compared by address, not by content, so callers should pass string literals: a
    // reused buffer with new content would get the old text. Equal literals at different addresses
    // merely cost another lookup. A different dictionary document or language also discards the
    // kept text.
    if (m_iconTextKey != nullptr && m_iconTextKey == key && m_iconTextDictionary == document &&
        m_iconTextLanguage == language) {
        return m_iconText;
    }
    // Invalidated before the lookup, so neither an error nor a missing text leaves an entry that
    // looks valid. A missing text is therefore looked up again at the next call.
    m_iconTextKey = nullptr;
    static const vb::Variant section("common_use");
    const vb::Variant found = dictionary.Lookup(section, key, "text");
    if (found.isEmpty()) {
        m_iconText = Text(key); // reports the missing text
        return m_iconText;
    }
    m_iconText = vb::CStr(found, m_DTMContext->get_Locale());
    m_iconTextKey = key;
    m_iconTextDictionary = document;
    m_iconTextLanguage = language;
    return m_iconText;
}

// The context and the control are kept as plain pointers and must outlive the binding, which lasts
// until TerminateLink.
void clsParamLink::InitLink(kpm::DTMContext& DTMContext, kpm::IParameterControl& ctl,
                            std::shared_ptr<const kpm::IPictureCollection> Images,
                            const std::string& /*GUIInvokeId*/) {
    m_DTMContext = &DTMContext;
    // One screen layout can serve several instances: with index 2, the tag "Limit%d" names the
    // element "Limit2".
    const std::string tag = vb::Replace(ctl.get_ParameterTag(), "%d", std::to_string(m_Index));
    m_DataElement = element(DTMContext.get_DataSet(), tag);
    m_ParamCtl = &ctl;
    m_eventHandler =
        ctl.AddEventHandler([this](const std::string& name, std::vector<vb::Variant>& arguments) {
            m_ParamCtl_ObjectEvent(name, arguments);
        });
    m_Images = std::move(Images);
    m_dynamicPictures = {};

    clsDataElement& e = *m_DataElement;
    // A type set on the control itself wins; the element decides just for pctAutomatic. A device
    // command becomes a command button whatever its value type is. The types that merely break out
    // below leave the control automatic.
    if (ctl.get_ControlType() == kpm::pctAutomatic) {
        if ((e.ElementMode & emDeviceCommand) != 0) {
            ctl.put_ControlType(kpm::pctCommand);
        } else {
            switch (e.ValueType) {
            case ElementValueType::evtUInt8:
                ctl.put_ControlType(kpm::pctList);
                break;
            case ElementValueType::evtBoolean:
                ctl.put_ControlType(kpm::pctBoolean);
                break;
            case ElementValueType::evtNone:
            case ElementValueType::evtByteArray:
            case ElementValueType::evtUInt16:
            case ElementValueType::evtUInt24:
                break;
            default:
                ctl.put_ControlType(kpm::pctEdit);
                break;
            }
        }
    }
    if (e.ValueType == ElementValueType::evtString) {
        if (e.ValueTypeLength > 0) {
            ctl.put_ValueMaxLength(e.ValueTypeLength);
        }
        if (e.bPackedCoding) {
            ctl.put_ValueUpperCase(true);
        }
    }
    // The element's length decides whether there is a limit at all, not how large it is.
    if (e.ValueType == ElementValueType::evtDate && e.ValueTypeLength > 0) {
        ctl.put_ValueMaxLength(10);
    }
    // The caption stays empty until InitLanguageDependent writes it for item 1; a MenuClick with 1
    // opens the help.
    ctl.AddMenuItem("");
    m_bEditing = false;
    if (m_bOnlineMode) {
        e.ClearStatusFlag(sfPendingDownload);
    }
}

// Calling this again, or without InitLink, does nothing. The steps that still need the element,
// the control and the context come first, the pointers are cleared last.
void clsParamLink::TerminateLink() {
    if (m_ParamCtl == nullptr || !m_DataElement) {
        return;
    }
    if (m_bOnlineMode) {
        m_DataElement->ClearStatusFlag(sfPendingDownload);
    }
    // An edit the user has not finished is committed here, while the binding is still whole.
    ValidateParameter();
    // The flags may have been computed from typed text that was never committed. Recomputing them
    // from the stored value keeps an input error of such text from staying on the element after
    // the control is gone.
    if (m_bFlagsChanged) {
        const int32_t old = m_DataElement->StatusFlags();
        m_DataElement->StatusFlags(CalcStatusFlags(m_DataElement->TransientValue));
        if (m_DataElement->StatusFlags() != old) {
            EvaluateDataSetState();
        }
    }
    // ExecuteCommand was given this link as its receiver, so a command still running is cancelled
    // before the link lets go of everything.
    if (!m_ProcessId.empty()) {
        m_DTMContext->get_OnlineParameterHandler().CancelCommand(m_ProcessId);
        m_ProcessId.clear();
    }
    m_ParamCtl->RemoveMenuItems();
    m_ParamCtl->RemoveEventHandler(m_eventHandler);
    m_eventHandler = 0;
    m_DataElement.reset();
    m_ParamCtl = nullptr;
    m_Images.reset();
    m_dynamicPictures = {};
    m_DTMContext = nullptr;
}

// Sets the texts that depend on the language, and is needed again after a language change. Value,
// lock and visibility are left to UpdateParameter.
void clsParamLink::InitLanguageDependent(int32_t /*LanguageId*/) {
    if (m_ParamCtl == nullptr || !m_DataElement) {
        return;
    }
    const clsDataElement& e = *m_DataElement;
    m_ParamCtl->put_ToolTipText(e.Description.empty() ? std::string()
                                                      : e.Description + Text("lbl_how_to_get_hlp"));
    m_ParamCtl->put_LabelText(e.Prompt);
    m_ParamCtl->put_ValueList(e.ValueList);
    m_ParamCtl->put_UnitText(e.UnitString(*m_DTMContext));
    m_ParamCtl->put_MenuItemCaption(1, Text("menu_item_caption_1") + "\t" +
                                           Text("menu_item_caption_2"));
    // Without a tip there is nothing to translate. For a dynamic element this call also moves its
    // icon on to the other picture.
    if (!m_ParamCtl->get_IconToolTip().empty()) {
        UpdateStatusIcon();
    }
}

void clsParamLink::UpdateParameter() {
    if (m_ParamCtl == nullptr || !m_DataElement) {
        return;
    }
    // A refresh now would overwrite what the user is typing. It is remembered and made up for at
    // EndEdit. Offline, or with a locked control, the refresh goes ahead.
    if (m_bOnlineMode && m_bEditing && !m_ParamCtl->get_Locked()) {
        m_bUpdatePending = true;
        return;
    }
    // A control that would be shown again what it shows costs only the comparison. A dynamic
    // element's icon alternates at every refresh: from the same inputs, the icon is all that a
    // full refresh would change.
    const bool unchanged =
        skipUnchanged && m_refreshed && !m_bUpdatePending && !m_bFlagsChanged && asRefreshed();
    // Both flags took part in the decision above, so they may be cleared only after it.
    m_bUpdatePending = false;
    m_bFlagsChanged = false;
    if (unchanged) {
        if ((m_DataElement->StatusFlags() & sfDynamic) != 0) {
            UpdateStatusIcon();
            // The snapshot follows the new icon; otherwise the next comparison would find a
            // difference and force a full refresh each time.
            m_refreshed->icon = m_ParamCtl->get_StatusIcon();
            m_refreshed->iconToolTip = m_ParamCtl->get_IconToolTip();
        }
        return;
    }
    // Dropped before the control is touched: if a step below raises an error, no snapshot claims a
    // state that was only half shown, and the next refresh is a full one.
    m_refreshed.reset();
    UpdateLockedState();
    clsDataElement& e = *m_DataElement;
    if (!e.ValueList.empty()) {
        m_ParamCtl->put_ValueList(e.ValueList);
    }
    const vb::Variant v = e.TransientValue;
    // A bit list shows ones and zeros joined by bars, so a numeric or byte value is translated
    // first. A string element already holds text and is shown as it is.
    if (e.ValueType != ElementValueType::evtString &&
        m_ParamCtl->get_ControlType() == kpm::pctBitList) {
        m_ParamCtl->put_Value(vb::Variant(ValueToBitString(v)));
    } else {
        const bool fixed = (e.ValueType == ElementValueType::evtFloat ||
                            e.ValueType == ElementValueType::evtDouble) &&
                           e.FixedDecimalPlaces;
        // An empty format is written too, so that a format from an earlier refresh does not
        // linger.
        m_ParamCtl->put_NumberFormat(fixed ? GetNumberFormat() : std::string());
        m_ParamCtl->put_Value(v);
    }
    m_ParamCtl->put_UnitText(e.UnitString(*m_DTMContext));
    // The window's own wish to show the control, never the control's current visibility:
    // an element that was invalid once shows again as soon as it is valid.
    m_ParamCtl->put_Visible(m_ParamCtl->get_DesignVisible() && e.Validity());
    const int32_t old = e.StatusFlags();
    e.StatusFlags(CalcStatusFlags(v));
    if (((old ^ e.StatusFlags()) & sfInputErrorMask) != 0) {
        // The input error of an entry that was never committed is gone (or one came back):
        // the data set's state follows, as it follows the typing.
        EvaluateDataSetState();
    }
    UpdateStatusIcon();
    // Taken last, because the snapshot also holds the flags, the icon and the other properties
    // just written.
    m_refreshed = refreshState();
}

// The switch is one variable for the whole program, not one per link.
void clsParamLink::skipUnchangedRefresh(bool skip) {
    skipUnchanged = skip;
}

// The single list of what a refresh depends on and what the control shows as its result.
// refreshState copies through it and asRefreshed compares through it, so the two cannot drift
// apart. A new input of UpdateParameter must be added here, or a change of it alone would be
// skipped. Having the shown properties in the list means that a control altered by other code is
// refreshed as well. The visitor ends the walk by returning false.
template <typename Visit> void clsParamLink::visitState(Visit&& visit) const {
    const clsDataElement& e = *m_DataElement;
    if (!visit(&Refreshed::transient, e.TransientValue)) {
        return;
    }
    if (!visit(&Refreshed::device, e.DeviceValue)) {
        return;
    }
    if (!visit(&Refreshed::persistent, e.PersistentValue)) {
        return;
    }
    if (!visit(&Refreshed::initial, e.InitialValue)) {
        return;
    }
    // The vector is a member so that its storage is reused from one refresh to the next. Limits
    // are stored flat: 0 to 10 and 20 to 30 become 0, 10, 20, 30.
    std::vector<vb::Variant>& ranges = m_rangesRead;
    ranges.clear();
    vb::Variant minValue;
    vb::Variant maxValue;
    for (int32_t i = 0; e.GetRange(i, minValue, maxValue); ++i) {
        ranges.push_back(minValue);
        ranges.push_back(maxValue);
    }
    if (!visit(&Refreshed::ranges, std::as_const(ranges))) {
        return;
    }
    if (!visit(&Refreshed::valueList, e.ValueList)) {
        return;
    }
    if (!visit(&Refreshed::cmdErr, e.CmdErr)) {
        return;
    }
    if (!visit(&Refreshed::statusFlags, e.StatusFlags())) {
        return;
    }
    if (!visit(&Refreshed::requiredUserLevel, e.RequiredUserLevel)) {
        return;
    }
    if (!visit(&Refreshed::userLevel, m_DTMContext->get_UserInfo().UserLevel())) {
        return;
    }
    if (!visit(&Refreshed::language, m_DTMContext->get_Dictionary().CurrentLanguage())) {
        return;
    }
    if (!visit(&Refreshed::controlType, m_ParamCtl->get_ControlType())) {
        return;
    }
    if (!visit(&Refreshed::unit, e.nUnit)) {
        return;
    }
    if (!visit(&Refreshed::validity, e.Validity())) {
        return;
    }
    if (!visit(&Refreshed::fixedDecimalPlaces, e.FixedDecimalPlaces)) {
        return;
    }
    // The number of decimals lives in another element. Elements without fixed decimals pass Empty
    // here, so a change of that count does not refresh them.
    if (!visit(&Refreshed::decimalPlaces,
               e.FixedDecimalPlaces
                   ? element(m_DTMContext->get_DataSet(), "DecPlacesCount")->TransientValue
                   : vb::Variant())) {
        return;
    }
    if (!visit(&Refreshed::designVisible, m_ParamCtl->get_DesignVisible())) {
        return;
    }
    if (!visit(&Refreshed::processRunning, !m_ProcessId.empty())) {
        return;
    }
    if (!visit(&Refreshed::value, m_ParamCtl->get_Value())) {
        return;
    }
    if (!visit(&Refreshed::shownValueList, m_ParamCtl->get_ValueList())) {
        return;
    }
    if (!visit(&Refreshed::unitText, m_ParamCtl->get_UnitText())) {
        return;
    }
    if (!visit(&Refreshed::numberFormat, m_ParamCtl->get_NumberFormat())) {
        return;
    }
    if (!visit(&Refreshed::iconToolTip, m_ParamCtl->get_IconToolTip())) {
        return;
    }
    if (!visit(&Refreshed::icon, m_ParamCtl->get_StatusIcon())) {
        return;
    }
    if (!visit(&Refreshed::visible, m_ParamCtl->get_Visible())) {
        return;
    }
    if (!visit(&Refreshed::locked, m_ParamCtl->get_Locked())) {
        return;
    }
}

// Returns true from each visit, so the walk runs to its end and no field keeps its default.
clsParamLink::Refreshed clsParamLink::refreshState() const {
    Refreshed now;
    visitState([&now](auto member, const auto& value) {
        now.*member = value;
        return true;
    });
    return now;
}

bool clsParamLink::asRefreshed() const {
    // Compared in place: nothing is copied for a control that shows what it showed, and
    // nothing after the first difference is read.
    bool same = true;
    visitState([&](auto member, const auto& value) {
        // Needs a snapshot in m_refreshed; UpdateParameter tests for one before it calls this.
        same = (*m_refreshed).*member == value;
        return same;
    });
    return same;
}

// Commits an open edit without waiting for EndEdit. A nesting count above 0 means this link is
// just announcing a change of its own, and committing then would enter HandleParameterChange a
// second time. Command controls are left out because there the same call would start the command.
void clsParamLink::ValidateParameter() {
    if (m_ParamCtl == nullptr) {
        return;
    }
    if (m_bEditing && m_nChangeNesting == 0 && m_ParamCtl->get_ControlType() != kpm::pctCommand) {
        HandleParameterChange();
    }
}

// Works out the lock afresh from all three reasons, so the end of one does not unlock a control
// that another still holds. A user level equal to the required one is enough.
void clsParamLink::UpdateLockedState() {
    const clsDataElement& e = *m_DataElement;
    const bool locked = !m_ProcessId.empty() ||
                        e.RequiredUserLevel > m_DTMContext->get_UserInfo().UserLevel() ||
                        (e.StatusFlags() & sfReadOnly) != 0;
    m_ParamCtl->put_Locked(locked);
}

// A count of 3 gives "0.000". A count that is not numeric, not whole or outside 1 to 6 gives an
// empty format.
std::string clsParamLink::GetNumberFormat() const {
    const vb::Variant places =
        element(m_DTMContext->get_DataSet(), "DecPlacesCount")->TransientValue;
    if (!places.isNumeric()) {
        return "";
    }
    const double count = vb::CDbl(places, m_DTMContext->get_Locale());
    for (int decimals = 1; decimals <= 6; ++decimals) {
        if (count == decimals) {
            return "0." + std::string(static_cast<size_t>(decimals), '0');
        }
    }
    return "";
}

// The first matching state wins, so the order of the branches is the order of importance:
// communication and command errors hide an input error, which in turn hides "changed". An element
// that is both changed and out of range shows the range error.
void clsParamLink::UpdateStatusIcon() {
    const clsDataElement& e = *m_DataElement;
    const int32_t f = e.StatusFlags();
    // The tip is shown where it is held (a kept dictionary text, the command error), not copied.
    const char* key = "Blank";
    static const std::string noTip;
    const std::string* tip = &noTip;
    std::string inputErrorTip;
    if ((f & sfCommErrorMask) != 0) {
        key = "CommErr";
        tip = &IconText("error_during_communication");
    } else if ((f & sfCmdErrorMask) != 0) {
        key = "AnyErr";
        tip = e.CmdErr.empty() ? &IconText("unknown_device_error") : &e.CmdErr;
    } else if ((f & sfInputErrorMask) != 0) {
        key = (f & sfInputErrorMask) == sfRangeError ? "RangeErr" : "InputErr";
        inputErrorTip = InputErrorTip(*m_DTMContext, e, f & sfInputErrorMask);
        tip = &inputErrorTip;
    } else if ((f & sfNeedsAck) != 0) {
        key = "Needed";
        tip = &IconText("parameter_must_be_acknowledged");
    } else if ((f & sfChanged) != 0) {
        key = "Changed";
        tip = &IconText("parameter_changed");
    } else if ((f & sfDynamic) != 0) {
        // Fetched once per binding and kept, because the alternation below recognises the shown
        // picture by comparing it with the kept one.
        if (!m_dynamicPictures[0]) {
            m_dynamicPictures = {m_Images->Item("Dynamic1"), m_Images->Item("Dynamic2")};
        }
        // Any icon other than the first picture leads to the first, so the sequence from a blank
        // control is Dynamic1, Dynamic2, Dynamic1.
        const bool showsFirst = m_ParamCtl->get_StatusIcon() != nullptr &&
                                m_ParamCtl->get_StatusIcon() == m_dynamicPictures[0];
        m_ParamCtl->put_IconToolTip(IconText("dynamic_parameter"));
        m_ParamCtl->put_StatusIcon(m_dynamicPictures[showsFirst ? 1 : 0]);
        return;
    } else if (e.RequiredUserLevel > m_DTMContext->get_UserInfo().UserLevel()) {
        key = "Locked";
        tip = &IconText("unchangeable_with_current_rights");
    } else if (m_ParamCtl->get_ControlType() == kpm::pctCommand) {
        // no picture of its own
    } else if (e.DeviceValue.isEmpty()) {
        // A persistent value shows as saved in both branches, whether or not the device has
        // delivered a value.
        key = e.PersistentValue.isEmpty() ? "Initial" : "SavedValue";
        tip = &IconText(e.PersistentValue.isEmpty() ? "param_init_value" : "paramicon_Saved");
    } else {
        key = e.PersistentValue.isEmpty() ? "OnlineValue" : "SavedValue";
        tip = &IconText(e.PersistentValue.isEmpty() ? "paramicon_OnlineValue" : "paramicon_Saved");
    }
    m_ParamCtl->put_IconToolTip(*tip);
    m_ParamCtl->put_StatusIcon(m_Images->Item(key));
}

// The type of the value sets the number of entries: 8, 16 or 32, and 8 per byte for an array.
// Types without a bit pattern give an empty text.
std::string clsParamLink::ValueToBitString(const vb::Variant& value) {
    switch (value.type()) {
    case vb::VarType::Byte:
        return bitEntries(value.asByte(), 8);
    case vb::VarType::Integer:
        // The cast keeps the two's-complement bits: -1 becomes sixteen ones.
        return bitEntries(static_cast<uint16_t>(value.asInteger()), 16);
    case vb::VarType::Long:
        return bitEntries(static_cast<uint32_t>(value.asLong()), 32);
    case vb::VarType::Double: {
        double d = value.asDouble();
        if (!std::isfinite(d)) {
            return "";
        }
        if (d > largestLong) {
            // 4294967295 becomes -1, whose 32 bits are all ones; without this step CLng would
            // overflow.
            d -= twoTo32; // an unsigned 32-bit value keeps its bits
        }
        int32_t pattern = 0;
        try {
            pattern = vb::CLng(vb::Variant(d), vb::Locale::english());
        } catch (const vb::Error&) {
            return ""; // no 32-bit pattern holds it
        }
        return bitEntries(static_cast<uint32_t>(pattern), 32);
    }
    case vb::VarType::ByteArray: {
        std::string text;
        const std::vector<uint8_t>& bytes = value.asBytes();
        // The last byte holds the lowest bits, so walking backwards keeps the least significant
        // entry first. The bytes 01 80 (hexadecimal) give seven zeros and a one, then a one and
        // seven zeros.
        for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
            text += (text.empty() ? "" : "|") + bitEntries(*it, 8);
        }
        return text;
    }
    default:
        return "";
    }
}

// The way back from ValueToBitString. Null stands for an entry the type cannot hold, and
// HandleParameterChange does not store it.
vb::Variant clsParamLink::BitStringToValue(const std::string& text, int32_t valueType,
                                           int32_t length, const vb::Locale& locale) {
    const std::vector<std::string_view> entries = vb::listFields(text);
    const size_t n = entries.size();
    if (valueType == static_cast<int32_t>(ElementValueType::evtByteArray)) {
        if (n == 0) {
            return {};
        }
        // Enough bytes for the entries, but at least the element's length: 12 entries need 2
        // bytes, and with a length of 4 the array gets 4, the leading ones zero. A negative length
        // counts as 0.
        const size_t count = std::max((n + 7) / 8, static_cast<size_t>(std::max(length, 0)));
        std::vector<uint8_t> bytes(count, 0);
        for (size_t i = 0; i < n; ++i) {
            if (entrySetsBit(entries[i], locale)) {
                // Entry 0 is the lowest bit of the last byte. With two bytes, entry 9 lands in
                // byte 0 as bit 1.
                bytes[count - 1 - i / 8] |= static_cast<uint8_t>(1U << (i % 8));
            }
        }
        return vb::Variant(std::move(bytes));
    }
    uint32_t pattern = 0;
    for (size_t i = 0; i < n; ++i) {
        if (entrySetsBit(entries[i], locale)) {
            // Shifting a 32-bit value by 32 or more is undefined, hence the limit. A set entry
            // beyond it falls on bit 31, which the 8-bit and 16-bit signed types below refuse as
            // too large.
            pattern |= 1U << std::min<size_t>(i, 31);
        }
    }
    switch (static_cast<ElementValueType>(valueType)) {
    case ElementValueType::evtUInt8:
        // A bit the byte does not have is an entry the element cannot take.
        return pattern > 0xFFU ? vb::Variant::null() : vb::Variant(static_cast<uint8_t>(pattern));
    case ElementValueType::evtUInt16:
    case ElementValueType::evtUInt24:
    case ElementValueType::evtInt24:
    case ElementValueType::evtInt32:
        // Held in 32 bits, so that 65535 of a 16-bit unsigned element stays positive.
        return vb::Variant(static_cast<int32_t>(pattern));
    case ElementValueType::evtInt16:
        // Bit 15 is the sign of the two's-complement pattern.
        return pattern > 0xFFFFU
                   ? vb::Variant::null()
                   : vb::Variant(static_cast<int16_t>(static_cast<uint16_t>(pattern)));
    case ElementValueType::evtUInt32:
        // A signed 32-bit value ends at 2147483647; a double holds the full unsigned range
        // exactly.
        return vb::Variant(static_cast<double>(pattern));
    default:
        return vb::Variant::null();
    }
}

// Settles the special kinds before the general comparison: an array equals only an array with the
// same bytes, Null only Null, Empty only Empty. An Empty value and 0 therefore differ. Two bad
// floats count as equal, so a value that stays bad is not reported as changed over and over.
bool clsParamLink::ValuesEqual(const vb::Variant& a, const vb::Variant& b,
                               const vb::Locale& locale) {
    const bool aArray = a.type() == vb::VarType::ByteArray;
    const bool bArray = b.type() == vb::VarType::ByteArray;
    if (aArray || bArray) {
        // Byte arrays all start at 0: equal bounds are equal sizes.
        return aArray && bArray && a.asBytes() == b.asBytes();
    }
    if (a.isNull() || b.isNull()) {
        return a.isNull() && b.isNull();
    }
    if (a.isEmpty() || b.isEmpty()) {
        return a.isEmpty() && b.isEmpty();
    }
    if (IsBadFloat(a) || IsBadFloat(b)) {
        return IsBadFloat(a) && IsBadFloat(b);
    }
    return vb::compare(a, b, locale) == 0;
}

// Returns the new flags without storing them; that is left to the caller. Bits outside
// recomputedBits pass through untouched, and an element without a value type ends up with neither
// an input error nor "changed".
int32_t clsParamLink::CalcStatusFlags(const vb::Variant& value) const {
    const clsDataElement& e = *m_DataElement;
    int32_t f = e.StatusFlags() & ~recomputedBits;
    if (e.ValueType == ElementValueType::evtNone) {
        return f;
    }
    f |= e.CalcParamErrorFlags(*m_DTMContext, value);
    // A command has no value that could differ from a saved one.
    if (m_ParamCtl->get_ControlType() == kpm::pctCommand) {
        return f;
    }
    // "Changed" is measured against the persistent value, else the device's, else the initial one.
    // With no persistent value and 5 from the device, entering 7 sets the flag and going back to 5
    // clears it.
    const vb::Variant& reference = !e.PersistentValue.isEmpty() ? e.PersistentValue
                                   : !e.DeviceValue.isEmpty()   ? e.DeviceValue
                                                                : e.InitialValue;
    if (!ValuesEqual(value, reference, m_DTMContext->get_Locale())) {
        f |= sfChanged;
    }
    return f;
}

// Reads what the control shows now, which during an edit may differ from TransientValue, and
// converts it to the element's type.
vb::Variant clsParamLink::ControlValue() const {
    const clsDataElement& e = *m_DataElement;
    const vb::Variant shown = m_ParamCtl->get_Value();
    const vb::Locale& locale = m_DTMContext->get_Locale();
    if (m_ParamCtl->get_ControlType() == kpm::pctBitList &&
        e.ValueType != ElementValueType::evtString) {
        // Null and Empty both count as a list without entries.
        const std::string text =
            (shown.isNull() || shown.isEmpty()) ? std::string() : vb::CStr(shown, locale);
        return BitStringToValue(text, static_cast<int32_t>(e.ValueType), e.ValueTypeLength, locale);
    }
    return e.GetTypedValue(shown, locale);
}

// Does nothing when the data set's model is not a clsDataModel.
void clsParamLink::EvaluateDataSetState() {
    kpm::DataSet& parameters = m_DTMContext->get_DataSet();
    if (auto* model = dynamic_cast<clsDataModel*>(parameters.DataModel())) {
        model->EvaluateDataSetState(parameters);
    }
}

// Judges the text in the control rather than the stored value, so that the icon and the data set's
// state follow the typing before anything is committed.
void clsParamLink::ClearStatusFlagsAndRecalc(int32_t mask) {
    clsDataElement& e = *m_DataElement;
    const int32_t old = e.StatusFlags();
    e.StatusFlags(old & ~mask);
    if (e.ValueType != ElementValueType::evtNone) {
        e.StatusFlags(CalcStatusFlags(ControlValue()));
    }
    if (e.StatusFlags() != old) {
        EvaluateDataSetState();
        // Marks the flags as possibly based on uncommitted text: the next UpdateParameter then
        // refreshes in full, and TerminateLink recomputes them.
        m_bFlagsChanged = true;
        UpdateStatusIcon();
    }
}

// Starts the command of a command control; for other controls it stores the shown value and
// announces it. A locked control does neither.
void clsParamLink::HandleParameterChange() {
    if (m_ParamCtl == nullptr || !m_DataElement || m_ParamCtl->get_Locked()) {
        return;
    }
    // The link may be terminated while the change is told; what it needs stays here.
    const std::shared_ptr<clsDataElement> e = m_DataElement;
    kpm::DTMContext& context = *m_DTMContext;
    if (m_ParamCtl->get_ControlType() == kpm::pctCommand) {
        if (!m_ProcessId.empty()) {
            context.MsgBox(Text("cmd_already_activ"), kpm::mbOkOnly);
            return;
        }
        // Id and lock are set before the call, so that a command finishing while ExecuteCommand
        // still runs is already recognised by OnProcessFinished.
        m_ProcessId = NewGuidString(false);
        m_ParamCtl->put_Locked(true);
        const bool ok =
            context.get_OnlineParameterHandler().ExecuteCommand(m_ProcessId, e->Name, this);
        if (!ok) {
            // The id goes first, since UpdateLockedState would keep the control locked as long as
            // one is set.
            m_ProcessId.clear();
            UpdateLockedState();
            context.MsgBox(Text("error_on_executing_cmd"), kpm::mbOkOnly);
        }
        return;
    }
    const vb::Variant v = ControlValue();
    // Relies on flags that are up to date with the shown text, which the Change and Click events
    // see to. A refused entry stays visible in the control, and the element keeps its old value.
    if (v.isNull() || (e->StatusFlags() & sfInputErrorMask) != 0) {
        return;
    }
    // Leaving a field without changing it causes neither a notification nor a pending download.
    if (ValuesEqual(e->TransientValue, v, context.get_Locale())) {
        return;
    }
    if (m_bOnlineMode) {
        // Set before the notification below, so that those who are told already find it.
        e->SetStatusFlag(sfPendingDownload);
    }
    e->TransientValue = v;
    kpm::DataSet& parameters = context.get_DataSet();
    {
        // Both scopes last until the closing brace. Meanwhile ValidateParameter holds back, should
        // a receiver of the notification call it on this link.
        const NestingScope nesting(m_nChangeNesting);
        const kpm::ScopedUserEdit edit(parameters);
        parameters.NotifyParameterChanged(*e, "");
    }
    // The value is stored and announced by now; an error in the follow-up is reported and does not
    // undo it.
    try {
        PostEditParameter(*e, parameters);
    } catch (const vb::Error& error) {
        context.ReportError("Internal Error at PostEditParameter\r\n#" +
                            std::to_string(error.number()) + ": " + error.what());
    }
}

// Each step has its own guard. A window that has no help pane, or raises an error when asked for
// it, ends the attempt quietly, while a failure to set the text does not prevent the showing.
void clsParamLink::ShowParameterHelp() {
    kpm::IParamHelp* help = nullptr;
    try {
        if (kpm::IParamHelpHost* window = m_ParamCtl->ParentWindow()) {
            help = window->GetParamHelpCtl();
        }
    } catch (const vb::Error&) {
        help = nullptr;
    }
    if (help == nullptr) {
        return;
    }
    try {
        const clsDataElement& e = *m_DataElement;
        help->put_HelpText(e.HelpText.empty() ? e.Description : e.HelpText);
    } catch (const vb::Error&) {
        // the pane keeps its text; it is still shown
    }
    try {
        help->ShowForControl(m_ParamCtl->get_hWnd());
    } catch (const vb::Error&) {
        // nothing to show it with
    }
}

// Names not handled here are ignored, as are events that arrive while the link is unbound.
void clsParamLink::m_ParamCtl_ObjectEvent(const std::string& name,
                                          std::vector<vb::Variant>& arguments) {
    if (m_ParamCtl == nullptr || !m_DataElement) {
        return;
    }
    const vb::Locale& locale = m_DTMContext->get_Locale();
    if (name == "Change") {
        ClearStatusFlagsAndRecalc(clearedByChange);
    } else if (name == "Click") {
        // The flags must be recomputed before the commit, because HandleParameterChange refuses to
        // store while an input error is set.
        ClearStatusFlagsAndRecalc(clearedByChange);
        if (m_ParamCtl->get_ControlType() == kpm::pctCommand) {
            const std::string prompt =
                Text("question_executing_cmd") + " " + m_ParamCtl->get_LabelText();
            if (m_DTMContext->MsgBox(prompt, buttonsQuestion) == kpm::mbAnswerYes) {
                HandleParameterChange();
            }
        } else {
            HandleParameterChange();
        }
    } else if (name == "StartEdit") {
        // A locked control does not count as being edited, so its refreshes are not held back.
        m_bEditing = !m_ParamCtl->get_Locked();
        ClearStatusFlagsAndRecalc(sfNeedsAck);
    } else if (name == "EndEdit") {
        // Cleared before the deferred refresh below, which would otherwise be put off once more.
        m_bEditing = false;
        // A first argument of False ends the edit without committing it.
        if (!arguments.empty() && vb::CBool(arguments[0], locale)) {
            HandleParameterChange();
        }
        // Comes after the commit, so the refresh shows the value just stored.
        if (m_bUpdatePending) {
            UpdateParameter();
        }
    } else if (name == "MenuClick") {
        if (!arguments.empty() && vb::CLng(arguments[0], locale) == 1) {
            ShowParameterHelp();
        }
    } else if (name == "KeyDown") {
        if (arguments.size() >= 2 && vb::CLng(arguments[0], locale) == keyF1 &&
            vb::CLng(arguments[1], locale) == shiftAlone) {
            // The arguments are passed by reference: as in Basic's KeyDown event, a key code of 0
            // tells the control that the key has been dealt with.
            arguments[0] = vb::Variant(int16_t{0});
            ShowParameterHelp();
        }
    }
}

// Progress changes nothing on the control; it stays locked until the command finishes.
void clsParamLink::OnProcessProgress(const std::string& /*InvokeId*/,
                                     const vb::Variant& /*ExtraData*/) {}

void clsParamLink::OnProcessFinished(const std::string& InvokeId,
                                     const vb::Variant& /*ExtraData*/) {
    // The end of another command, such as one cancelled earlier, must not release the control. The
    // lock is worked out anew, not simply lifted, as the user level or a read-only flag may still
    // demand it.
    if (IsSameId(InvokeId, m_ProcessId)) {
        m_ProcessId.clear();
        UpdateLockedState();
    }
}

} // namespace dtm
