#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kpm {
class DictionaryCache;
} // namespace kpm

namespace dtm {

// The DTM identity read from "XMLData/DTMInformation.xml" at each creation of a DTMMain (the
// last writer wins); the catalogue's initial values and every trace line use it.
struct DtmIdentity {
    uint8_t DTMManufacturerId = 0;
    uint8_t DTMDeviceTypeId = 0;
    std::string DTMVersionName;
};

// The only process-wide state of the system, shared by all DTM instances of the process: the
// trace mode, the DTM identity and the parsed dictionary files (immutable, shared to save
// memory). Everything else hangs off a DTMMain and its context. Used from the frame's single
// thread.
class DtmProcess {
public:
    // The library's process object.
    static DtmProcess& instance();

    // The configuration's "Trace" value once a non-empty one was read; "" until then.
    std::string traceMode;
    DtmIdentity identity;
    // The dictionary files parsed in this process, each shared by the instances that read it.
    kpm::DictionaryCache& dictionaries() { return *m_dictionaries; }

    // A default-constructed object is the state of a freshly loaded library.
    DtmProcess();
    ~DtmProcess();
    DtmProcess(DtmProcess&&) noexcept;
    DtmProcess& operator=(DtmProcess&&) noexcept;

private:
    std::unique_ptr<kpm::DictionaryCache> m_dictionaries;
};

} // namespace dtm
