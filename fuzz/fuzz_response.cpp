// A device's answer to any element or command group of the catalogue: whatever the response
// code, the device status and the data bytes, the evaluation neither fails nor leaves values
// that the property bag cannot save and load back; a request built from them raises at most
// the system's own error for a value it cannot send.
//
// Input: element index (2 bytes), mode (bit 0 write, bit 1 a command of the input's in place of
// the element's own, bit 2 a device status present, bit 3 reads overwrite online edits),
// command, response code, device status, pending-download marks of the group members (bit i
// for member i, repeating), then the data bytes (at most 255).

#include "support/Checks.h"
#include "support/FuzzInput.h"
#include "support/Instance.h"

#include "interfaces/kpm/DataSet.h"
#include "kpm/MemoryPropertyBag.h"
#include "kpm/RuntimeHARTTransaction.h"

#include <optional>
#include <string>

namespace {

using fuzzsupport::mayRaiseVbError;
using fuzzsupport::mustNotThrow;

constexpr std::size_t maxDataBytes = 255;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::useResourcesFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::FuzzInput input(data, size);
    fuzzsupport::Instance instance;
    kpm::DataSet& dataSet = instance.context.get_DataSet();
    const auto elements = instance.elements();

    auto& target = *elements[input.word() % elements.size()];
    const uint8_t mode = input.byte();
    const bool write = (mode & 0x1) != 0;
    const uint8_t command = input.byte();
    const uint8_t responseCode = input.byte();
    const uint8_t status = input.byte();
    std::optional<uint8_t> deviceStatus;
    if ((mode & 0x4) != 0) {
        deviceStatus = status;
    }
    instance.context.onlineParameterHandler().setRequestMode((mode & 0x8) != 0 ? 1 : 0);
    const uint8_t pending = input.byte();
    int member = 0;
    for (const auto& item : dataSet.GroupItems(target.Name)) {
        auto& e = dtm::element(*item);
        if ((pending >> (member++ % 8) & 1) != 0) {
            e.SetStatusFlag(dtm::sfPendingDownload);
        }
    }
    const std::vector<uint8_t> response = input.bytes(maxDataBytes);
    const std::string what = target.Name + (write ? " write" : " read");

    kpm::RuntimeHARTTransaction transaction;
    mustNotThrow(what + " request", [&] {
        instance.model.BuildTransactionRequest(instance.context, transaction, write, target);
    });
    if ((mode & 0x2) != 0 || transaction.get_CommandNumber().isEmpty()) {
        transaction.put_CommandNumber(vb::Variant(int16_t{command}));
    }
    transaction.setResponse(responseCode, deviceStatus, response);
    mustNotThrow(what + " response", [&] {
        kpm::ScopedDeviceResponse scope(dataSet);
        if (!instance.model.ReadTransactionResponse(instance.context, transaction, write, target)) {
            fuzzsupport::fail(what + ": an answered transaction was not evaluated");
        }
    });

    // What the device sent is sent back and stored as any other value.
    for (const bool download : {false, true}) {
        kpm::RuntimeHARTTransaction next;
        mayRaiseVbError(what + " next request", [&] {
            instance.model.BuildTransactionRequest(instance.context, next, download, target);
        });
    }
    kpm::MemoryPropertyBag bag;
    fuzzsupport::saveAndReload(instance, bag, " after " + what);
    return 0;
}
