// HART response evaluation: the command-error class and text of an answer, the busy
// repetition, the values read into the elements, their status words and device status, and
// the device status byte mirrored in "DevState".

#include "base/Compare.h"
#include "base/Convert.h"
#include "base/Error.h"
#include "base/Text.h"
#include "datamodel/RequestLayout.h"
#include "datamodel/ResponseCodes.h"
#include "datamodel/clsDataElement.h"
#include "datamodel/clsDataModel.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/HARTTransaction.h"
#include "interfaces/kpm/OnlineParameterHandler.h"
#include "kpm/HARTFrame.h"

#include <limits>
#include <optional>

namespace dtm {

namespace {

constexpr const char* busyRetriesKey = "DeviceBusyRetries";
constexpr const char* commonErrorListKey = "~/Tag";
constexpr const char* deviceStatusKey = "DevState";
// RequestMode of the online parameter handler: values read replace values edited online.
constexpr int32_t requestModeOverwrite = 1;
// The bits an evaluation replaces on every evaluated element: the class and "to be
// acknowledged".
constexpr ElementStatusFlag evaluatedBits = sfCmdErrorMask | sfNeedsAck;

// The repetitions allowed for busy answers, from the configured text. A value that is no
// number allows none beyond the first repetition (it counts as 0), so a missing or mistyped
// setting can never make a busy device be asked without end.
double busyRetryLimit(const vb::Variant& configured, const vb::Locale& locale) {
    try {
        if (!configured.isNull() && vb::isNumeric(configured, locale)) {
            return vb::CDbl(configured, locale);
        }
    } catch (const vb::Error&) {
        // A number beyond the range of a double is no usable count either.
    }
    return 0.0;
}

// The field's bits of a byte it may share with other fields, moved right-aligned.
uint8_t unmaskedResponseByte(uint8_t value, uint8_t mask) {
    if (mask == 0xFF) {
        return value;
    }
    return static_cast<uint8_t>((value & mask) >> maskShift(mask));
}

// The element's value at the frame's position; nothing for a kind that no response carries.
// Raises the frame's error when the response is too short for it.
std::optional<vb::Variant> readValue(kpm::HARTFrame& frame, const clsDataElement& field) {
    switch (field.ValueType) {
    case ElementValueType::evtByteArray:
        return vb::Variant(frame.ReadBytes(field.ValueTypeLength));
    case ElementValueType::evtUInt8:
        return vb::Variant(unmaskedResponseByte(frame.ReadByte(), field.AccessMask));
    case ElementValueType::evtUInt16:
        return vb::Variant(frame.ReadUInt16());
    case ElementValueType::evtUInt24:
        return vb::Variant(frame.ReadUInt24());
    case ElementValueType::evtInt16:
        return vb::Variant(frame.ReadInt16());
    case ElementValueType::evtInt24:
        return vb::Variant(frame.ReadInt24());
    case ElementValueType::evtInt32:
        return vb::Variant(frame.ReadInt32());
    case ElementValueType::evtFloat:
        return vb::Variant(frame.ReadFloat());
    case ElementValueType::evtBoolean:
        return vb::Variant(frame.ReadByte());
    case ElementValueType::evtDate:
        return vb::Variant(frame.ReadDate(0));
    case ElementValueType::evtString:
        if (field.bPackedCoding) {
            return vb::Variant(vb::RTrim(frame.ReadString(packedByteCount(field.ValueTypeLength),
                                                          kpm::HARTFrame::packedAscii)));
        }
        return vb::Variant(vb::RTrim(
            frame.ReadString(field.ValueTypeLength, kpm::HARTFrame::oneBytePerCharacter)));
    case ElementValueType::evtUInt32:
        return vb::Variant(frame.ReadUInt32());
    default:
        return std::nullopt;
    }
}

// The device status mirror differs from the status just received. A mirror that cannot be
// compared (Null, a byte array) counts as different, so that it is refreshed.
bool differs(const vb::Variant& mirrored, const vb::Variant& received, const vb::Locale& locale) {
    if (mirrored.isNull() || received.isNull()) {
        return true;
    }
    try {
        return vb::compare(mirrored, received, locale) != 0;
    } catch (const vb::Error&) {
        return true;
    }
}

// Keeps "DevState" equal to the device status byte of the last answer that carried values,
// with the error bits of the element the answer was for; notifies it only when it changed.
void mirrorDeviceStatus(kpm::DTMContext& context, const vb::Variant& deviceStatus,
                        const clsDataElement& answered) {
    kpm::DataSet& parameters = context.get_DataSet();
    const auto mirror = element(parameters, deviceStatusKey);
    const ElementStatusFlag flags =
        (mirror->StatusFlags() & ~sfErrorMask) | (answered.StatusFlags() & sfErrorMask);
    const vb::Locale& locale = context.get_Locale();
    const bool changed = differs(mirror->TransientValue, deviceStatus, locale) ||
                         differs(mirror->DeviceValue, deviceStatus, locale) ||
                         mirror->TransientValue.isEmpty() || mirror->DeviceValue.isEmpty() ||
                         !mirror->PersistentValue.isEmpty() || flags != mirror->StatusFlags();
    if (!changed) {
        return;
    }
    mirror->TransientValue = deviceStatus;
    mirror->DeviceValue = deviceStatus;
    mirror->PersistentValue = vb::Variant();
    mirror->StatusFlags(flags);
    parameters.NotifyParameterChanged(*mirror, "");
}

} // namespace

bool clsDataModel::ReadTransactionResponse(kpm::DTMContext& context, kpm::HARTTransaction& commObj,
                                           bool bDownLoad, kpm::IPrivateDataElement& pda) {
    if (commObj.get_ResponseCode().isEmpty() || commObj.get_CommandNumber().isEmpty()) {
        return false;
    }
    bool bRepeat = false;
    EvaluateElementResponse(context, commObj, element(pda), bDownLoad, bRepeat);
    if (bRepeat) {
        context.get_CommunicationManager().RepeatTransaction();
    }
    return true;
}

bool clsDataModel::CountBusyAnswer(kpm::DTMContext& context, int32_t code) {
    if ((code & responseCodeMask) != rcBusy) {
        m_nBusyCount = 0;
        return false;
    }
    const auto retries = element(context.get_DataSet(), busyRetriesKey);
    const double limit = busyRetryLimit(retries->TransientValue, context.get_Locale());
    if (m_nBusyCount < std::numeric_limits<int16_t>::max() && m_nBusyCount <= limit) {
        ++m_nBusyCount;
        return true;
    }
    return false;
}

void clsDataModel::EvaluateElementResponse(kpm::DTMContext& context, kpm::HARTTransaction& commObj,
                                           clsDataElement& source, bool bDownLoad, bool& bRepeat) {
    const vb::Locale& locale = context.get_Locale();
    // Everything taken from the transaction is converted before the first element changes, so
    // that an answer the runtime could not describe changes nothing.
    const int32_t code = vb::CLng(commObj.get_ResponseCode(), locale);
    const int32_t command = vb::CLng(commObj.get_CommandNumber(), locale);
    const vb::Variant deviceStatus = commObj.get_DeviceStatus();
    const int16_t memberDeviceStatus = vb::CInt(deviceStatus, locale);
    const CmdErrorClass errorClass = commandErrorClass(code);
    // Only an answer with values brings a device status: with a communication error the second
    // status byte is none, and the elements and "DevState" keep the one they have.
    const bool carriesValues = responseCarriesValues(code);
    kpm::DataSet& parameters = context.get_DataSet();

    bRepeat = CountBusyAnswer(context, code);

    if (errorClass == cecNone) {
        source.CmdErr.clear();
    } else {
        std::string text = source.GetStrCommandErrorFromIndex(code);
        if (text.empty()) {
            text = element(parameters, commonErrorListKey)->GetStrCommandErrorFromIndex(code);
        }
        source.CmdErr = text;
    }

    kpm::HARTFrame frame(commObj.get_ResponseData());
    const auto evaluate = [&](clsDataElement& target) {
        ElementStatusFlag extra = 0;
        if (carriesValues) {
            if (!ReadElementFromResponse(context, frame, target, command, bDownLoad) &&
                errorClass == cecNone) {
                extra = cecTooFewBytes;
            }
            target.DeviceStatus = memberDeviceStatus;
        }
        if (&target != &source) {
            target.CmdErr = source.CmdErr;
        }
        target.StatusFlags((target.StatusFlags() & ~evaluatedBits) | errorClass | extra);
        parameters.NotifyParameterChanged(target, "");
    };

    if (isGroupKey(source.Name)) {
        for (const auto& item : parameters.GroupItems(source.Name)) {
            clsDataElement& member = element(*item);
            if (carriesCommand(member, command, bDownLoad)) {
                evaluate(member);
            }
        }
    } else {
        evaluate(source);
    }

    if (!deviceStatus.isEmpty() && carriesValues) {
        mirrorDeviceStatus(context, deviceStatus, source);
    }
}

bool clsDataModel::ReadElementFromResponse(kpm::DTMContext& context, kpm::HARTFrame& frame,
                                           clsDataElement& field, int32_t command, bool bDownLoad) {
    try {
        if (!carriesCommand(field, command, bDownLoad)) {
            return true;
        }
        const int16_t position =
            bDownLoad ? field.WriteResponsePosition : field.ReadResponsePosition;
        const int16_t unitPosition =
            bDownLoad ? field.WriteUnitResponsePosition : field.ReadUnitResponsePosition;

        // The unit byte is taken as soon as it is read: a value that the answer cannot give
        // afterwards leaves it standing.
        if (unitPosition >= 0) {
            frame.Seek(unitPosition);
            const uint8_t unit = frame.ReadByte();
            if (unit != 0) {
                field.nUnit = unit;
            }
        }
        if (position < 0) {
            return true;
        }
        frame.Seek(position);
        const std::optional<vb::Variant> value = readValue(frame, field);
        if (!value) {
            return false;
        }
        const bool replacesEdit =
            (field.StatusFlags() & sfPendingDownload) == 0 || bDownLoad ||
            field.ValueType == ElementValueType::evtString ||
            context.get_OnlineParameterHandler().RequestMode() == requestModeOverwrite;

        field.DeviceValue = *value;
        field.PersistentValue = vb::Variant();
        if (replacesEdit) {
            field.TransientValue = field.DeviceValue;
        }
        return true;
    } catch (const vb::Error&) {
        return false;
    }
}

} // namespace dtm
