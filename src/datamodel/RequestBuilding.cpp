// HART request building: the command number and the request data field of a read or write of
// an element, a command group or a device command.

#include "base/Convert.h"
#include "base/Error.h"
#include "datamodel/RequestLayout.h"
#include "datamodel/clsDataElement.h"
#include "datamodel/clsDataModel.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/HARTTransaction.h"
#include "kpm/HARTFrame.h"

#include <bit>
#include <cmath>

namespace dtm {

namespace {

constexpr int32_t highestCommand = 255;

// The one bit pattern that HART gives a float that is not a number; a device may refuse the
// others that a computation leaves (a square root of a negative number, 0 / 0).
constexpr uint32_t hartNotANumber = 0x7FA00000;

float requestFloat(float value) {
    return std::isnan(value) ? std::bit_cast<float>(hartNotANumber) : value;
}

// The byte of a field that owns only the bits of mask within a byte it may share with other
// fields: the value (held right-aligned) moved under the mask and merged into what earlier
// fields of the same request wrote there.
uint8_t maskedRequestByte(kpm::HARTFrame& frame, uint8_t value, uint8_t mask) {
    if (mask == 0xFF) {
        return value;
    }
    const int32_t shifted = int32_t{value} << maskShift(mask);
    if (shifted > 0xFF) {
        vb::raise(vb::errOverflow, "the value does not fit the bits of its mask");
    }
    const auto bits = static_cast<uint8_t>(shifted);
    if (frame.Position() < frame.Length()) {
        const uint8_t old = frame.ReadByte();
        frame.Seek(frame.Position() - 1);
        return static_cast<uint8_t>((old & ~mask) | (bits & mask));
    }
    return static_cast<uint8_t>(bits & mask);
}

void writeValue(kpm::HARTFrame& frame, const clsDataElement& element, const vb::Locale& locale) {
    const vb::Variant& value = element.TransientValue;
    switch (element.ValueType) {
    case ElementValueType::evtByteArray:
        frame.WriteBytes(value.asBytes(), element.ValueTypeLength);
        break;
    case ElementValueType::evtUInt8:
        frame.WriteByte(maskedRequestByte(frame, vb::CByte(value, locale), element.AccessMask));
        break;
    case ElementValueType::evtUInt16:
        frame.WriteUInt16(vb::CLng(value, locale));
        break;
    case ElementValueType::evtUInt24:
        frame.WriteUInt24(vb::CLng(value, locale));
        break;
    case ElementValueType::evtInt16:
        frame.WriteInt16(vb::CInt(value, locale));
        break;
    case ElementValueType::evtInt24:
        frame.WriteInt24(vb::CLng(value, locale));
        break;
    case ElementValueType::evtInt32:
        frame.WriteInt32(vb::CLng(value, locale));
        break;
    case ElementValueType::evtFloat:
        frame.WriteFloat(requestFloat(vb::CSng(value, locale)));
        break;
    case ElementValueType::evtBoolean:
        frame.WriteByte(vb::CByte(value, locale));
        break;
    case ElementValueType::evtDate:
        frame.WriteDate(vb::CDate(value, locale), 0);
        break;
    case ElementValueType::evtString:
        if (element.bPackedCoding) {
            frame.WriteString(vb::CStr(value, locale), packedByteCount(element.ValueTypeLength),
                              kpm::HARTFrame::packedAscii);
        } else {
            frame.WriteString(vb::CStr(value, locale), element.ValueTypeLength,
                              kpm::HARTFrame::oneBytePerCharacter);
        }
        break;
    case ElementValueType::evtUInt32:
        frame.WriteUInt32(vb::CDbl(value, locale));
        break;
    default:
        // No value of this kind travels in a request.
        break;
    }
}

} // namespace

bool clsDataModel::BuildTransactionRequest(kpm::DTMContext& context, kpm::HARTTransaction& commObj,
                                           bool bDownLoad, kpm::IPrivateDataElement& pda) {
    clsDataElement& source = element(pda);
    const int16_t command = commandFor(source, bDownLoad);
    if (command < 0 || command > highestCommand) {
        return false;
    }
    commObj.put_CommandNumber(vb::Variant(command));
    BuildElementRequest(context, commObj, source, command, bDownLoad);
    return true;
}

void clsDataModel::BuildElementRequest(kpm::DTMContext& context, kpm::HARTTransaction& commObj,
                                       clsDataElement& source, int16_t command, bool bDownLoad) {
    kpm::HARTFrame frame;
    const vb::Locale& locale = context.get_Locale();
    if (!isGroupKey(source.Name)) {
        WriteElementToRequest(frame, source, command, bDownLoad, locale);
    } else {
        // Writing a request changes no membership: the members are read where they are filed.
        context.get_DataSet().ForEachGroupItem(source.Name, [&](kpm::IPrivateDataElement& member) {
            WriteElementToRequest(frame, element(member), command, bDownLoad, locale);
        });
    }
    commObj.put_RequestData(frame.get_Data());
}

void clsDataModel::WriteElementToRequest(kpm::HARTFrame& frame, const clsDataElement& member,
                                         int16_t command, bool bDownLoad,
                                         const vb::Locale& locale) {
    if (!carriesCommand(member, command, bDownLoad)) {
        return;
    }
    if (member.IndexRequestPosition >= 0) {
        frame.Seek(member.IndexRequestPosition);
        frame.WriteByte(member.nParamIndex);
    }
    if (!bDownLoad) {
        return; // a read request carries only index bytes
    }
    if (member.WriteUnitRequestPosition >= 0) {
        frame.Seek(member.WriteUnitRequestPosition);
        frame.WriteByte(member.nUnit);
    }
    if (member.WriteRequestPosition < 0) {
        return;
    }
    frame.Seek(member.WriteRequestPosition);
    writeValue(frame, member, locale);
}

} // namespace dtm
