#pragma once

#include <cstdint>

// The codes that the system, the runtime and a frame share about a data element: its value
// type, the bits of its mode and the bits of its status word. They travel as plain int32_t
// through IPrivateDataElement and the documents, so every side reads them from this one table.
namespace kpm {
inline namespace codes {

// The kinds of value an element holds (its ValueType).
enum class ElementValueType : int32_t {
    evtNone = 0, // command groups and device commands: no value
    evtByteArray = 1,
    evtUInt8 = 2,
    evtUInt16 = 3, // held as a Long
    evtUInt24 = 4, // held as a Long
    evtInt16 = 5,
    evtInt24 = 6, // held as a Long
    evtInt32 = 7,
    evtFloat = 8,
    evtDouble = 9,
    evtBoolean = 10,
    evtDate = 11,
    evtDate2 = 12,
    evtDate3 = 13,
    evtString = 14,
    evtDecimal = 15,
    evtUInt32 = 16, // held as a Double
};

// Bits of ElementMode.
using ElementModeFlag = int32_t;
constexpr ElementModeFlag emUpload = 0x1;        // read by an upload
constexpr ElementModeFlag emDownload = 0x2;      // written by a download
constexpr ElementModeFlag emDeviceCommand = 0x4; // a device command, executed as a whole
constexpr ElementModeFlag emFlag10 = 0x10;       // carried for the runtime only
constexpr ElementModeFlag emFlag80 = 0x80;       // carried for the runtime only
// Documentation section n is the bit emDocSection0 << n, n = 0 to emDocLastSection.
constexpr ElementModeFlag emDocSection0 = 0x10000;
constexpr int32_t emDocLastSection = 11;
constexpr ElementModeFlag emDocDiagnosis = 0x100000;
constexpr ElementModeFlag emDocForce = 0x200000;
constexpr ElementModeFlag emDocObserve = 0x800000;
constexpr ElementModeFlag emDocOfflineParam = 0x2000000;
constexpr ElementModeFlag emDocOnlineParam = 0x8000000;

// Bits of the status word.
using ElementStatusFlag = int32_t;
constexpr ElementStatusFlag sfReadOnly = 0x1;         // the windows lock the control
constexpr ElementStatusFlag sfDynamic = 0x2;          // changes by itself; never up- or downloaded
constexpr ElementStatusFlag sfChanged = 0x4;          // differs from its reference value
constexpr ElementStatusFlag sfNeedsAck = 0x8;         // must be acknowledged; persisted
constexpr ElementStatusFlag sfPendingDownload = 0x20; // edited online, not yet written
// Input-error code: one value of the 4-bit field, not independent bits.
constexpr ElementStatusFlag sfInputErrorMask = 0xF000;
constexpr ElementStatusFlag sfInvalidValue = 0x2000;
constexpr ElementStatusFlag sfRangeError = 0x4000;
constexpr ElementStatusFlag sfTooLong = 0x5000;
constexpr ElementStatusFlag sfInvalidChar = 0x6000;
// Communication error of the last transfer, written by the runtime (cleared when the element's
// next transfer gets an answer): one value of the 4-bit field.
constexpr ElementStatusFlag sfCommErrorMask = 0xF0000;
constexpr ElementStatusFlag sfCommNoAnswer = 0x10000;   // the device did not answer
constexpr ElementStatusFlag sfCommLinkFailed = 0x20000; // the connection failed or ended meanwhile
constexpr ElementStatusFlag sfCommBadAnswer = 0x30000;  // the frame's answer could not be read
constexpr ElementStatusFlag sfCmdErrorMask = 0xF00000;  // command-error class (CmdErrorClass)
constexpr ElementStatusFlag sfErrorMask = 0xFF0000;     // any communication or command error
constexpr ElementStatusFlag sfValidity = 0x1000000;     // applies in the present configuration
constexpr ElementStatusFlag sfPrivateMask = 0x0F000000; // kept on assignment, hidden on reading
constexpr ElementStatusFlag sfPersistMask = 0x0F000008; // stored in the property bag
constexpr ElementStatusFlag sfLoadClearMask = 0x00FFF000; // cleared after a property-bag load
constexpr ElementStatusFlag sfEditClearMask = 0xFF0008;   // cleared when the user edits

// Command-error classes of the last HART response (the bits sfCmdErrorMask of the status word).
using CmdErrorClass = int32_t;
constexpr CmdErrorClass cecNone = 0;
constexpr CmdErrorClass cecNotImplemented = 0x100000;   // response code 64
constexpr CmdErrorClass cecBusy = 0x200000;             // 32; the transaction may be repeated
constexpr CmdErrorClass cecAccessDenied = 0x300000;     // 7 or 16
constexpr CmdErrorClass cecInvalidParameter = 0x400000; // 2, 3 or 4
constexpr CmdErrorClass cecTooFewBytes = 0x500000;      // 5, or a field a response cannot give
constexpr CmdErrorClass cecDeviceSpecific = 0x600000;   // 6
constexpr CmdErrorClass cecCommandSpecific = 0x700000;  // 8 to 15
constexpr CmdErrorClass cecOther = 0xF00000;            // any other code

} // namespace codes
} // namespace kpm
