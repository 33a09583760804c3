/*
 * Stands in for a real device: it passes HART commands to a simulated device and changes the
 * outcome where a fault has been injected. The device's identity comes from an XML file below the
 * program folder, the rest of its settings from the options. Faults wait in one list in the order
 * they were injected; connect and transact both draw on it through takeFault, which uses up one
 * count per affected call. The variable accessors go straight to the device, past the faults and
 * the request record.
 */
#include "frame/SimulatedMvc340.h"

#include "kpm/FdtDocumentSupport.h"

#include <pugixml.hpp>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace frame {

namespace {

// The identity file below the program folder.
const std::filesystem::path identityFile = std::filesystem::path("XMLData") / "DTMInformation.xml";

std::runtime_error identityError(const std::filesystem::path& file, const std::string& why) {
    return std::runtime_error("cannot take the device identity from \"" + file.string() +
                              "\": " + why);
}

// Reads an attribute that must lie in 0 to 255, so the cast loses nothing. Without such a value it
// throws an error naming the file and the attribute.
std::uint8_t byteAttribute(const pugi::xml_node& node, const char* name,
                           const std::filesystem::path& file) {
    const std::optional<int64_t> value = kpm::fdtdoc::integerAttribute(node, name, 0, 255);
    if (!value) {
        throw identityError(file, std::string("attribute \"") + name + "\" is no byte");
    }
    return static_cast<std::uint8_t>(*value);
}

// Throws when the file cannot be parsed or lacks the device type, its version name or a valid id,
// so the constructor fails rather than start a device with half an identity.
sim::DeviceSettings settingsFrom(const std::filesystem::path& programFolder,
                                 const SimulatedMvc340Options& options) {
    const std::filesystem::path file = programFolder / identityFile;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(file.c_str());
    if (!parsed) {
        throw identityError(file, parsed.description());
    }
    // A missing element gives a null node, on which further lookups are harmless and yield null or
    // empty text, so one check after the chain covers every level. The fdt: prefix is matched as
    // plain text of the name.
    const pugi::xml_node type =
        document.child("FDT").child("DtmInfo").child("DtmDeviceTypes").child("fdt:DtmDeviceType");
    const std::string versionName = type.child("fdt:VersionInformation").attribute("name").value();
    if (!type || versionName.empty()) {
        throw identityError(file, "no device type with a version name");
    }
    sim::DeviceSettings settings;
    settings.identity.manufacturerId = byteAttribute(type, "manufacturerId", file);
    settings.identity.deviceTypeId = byteAttribute(type, "deviceTypeId", file);
    // Only the low three bytes are kept, as many as connect puts together again: 0x12345678
    // becomes 0x345678.
    settings.identity.deviceId = options.deviceId & 0xFFFFFFU;
    settings.identity.versionName = versionName;
    settings.password = options.password;
    settings.calibrationTime = options.calibrationTime;
    settings.selfTestTime = options.selfTestTime;
    return settings;
}

} // namespace

// The settings are taken from options before the body moves its variables out. The variables are
// set once the device exists, so they replace values it already holds under those names.
SimulatedMvc340::SimulatedMvc340(const std::filesystem::path& programFolder,
                                 SimulatedMvc340Options options, os::MessageLoop& loop)
    : m_device(settingsFrom(programFolder, options), loop) {
    for (auto& [name, value] : options.variables) {
        m_device.setVariable(name, std::move(value));
    }
}

std::optional<DeviceIdentity> SimulatedMvc340::connect(uint8_t shortAddress) {
    if (!m_device.answersAt(shortAddress)) {
        return std::nullopt;
    }
    // The identification is the connection's first transaction (command 0): a device that is
    // set to give it no answer cannot be connected.
    const auto fault = std::find_if(m_faults.begin(), m_faults.end(),
                                    [](const Fault& f) { return !f.command || *f.command == 0; });
    // Only a missing answer matters here. When the first fault that fits command 0 is of another
    // kind, it keeps its count and connecting goes on. takeFault searches by the same condition,
    // so it uses up the very fault found here.
    if (fault != m_faults.end() && fault->kind == Fault::Kind::noAnswer) {
        takeFault(0);
        return std::nullopt;
    }
    const std::vector<std::uint8_t> data = m_device.execute(0, {}).data;
    DeviceIdentity identity;
    identity.manufacturerId = data.at(1);
    identity.deviceTypeId = data.at(2);
    // The id is sent with its highest byte first: 0x34, 0x56, 0x78 give 0x345678. at() throws if
    // the answer is shorter than expected.
    identity.deviceId = (static_cast<std::uint32_t>(data.at(9)) << 16) |
                        (static_cast<std::uint32_t>(data.at(10)) << 8) | data.at(11);
    identity.tag = m_device.variables().text("tag");
    return identity;
}

// The request is recorded and a fitting fault used up before anything is executed, so requests
// that get no answer are recorded too. A missing answer, busy and a refused code leave the command
// unexecuted; the other faults let it run and change only what is reported.
std::optional<HartAnswer> SimulatedMvc340::transact(uint8_t command,
                                                    const std::vector<uint8_t>& request) {
    m_requests.push_back({command, recordedRequest(command, request)});
    const std::optional<Fault> fault = takeFault(command);
    const auto is = [&fault](Fault::Kind kind) { return fault && fault->kind == kind; };
    if (is(Fault::Kind::noAnswer)) {
        return std::nullopt;
    }
    HartAnswer answer;
    answer.delay = m_delay;
    if (is(Fault::Kind::busy)) {
        answer.responseCode = sim::responseCode::busy;
    } else if (is(Fault::Kind::responseCode) && fault->how == InjectedCode::refused) {
        answer.responseCode = fault->code;
    } else {
        sim::CommandAnswer executed = m_device.execute(command, request);
        // Here an injected code replaces the device's own although the command has taken effect,
        // and the answer's data still goes out with it.
        answer.responseCode = is(Fault::Kind::responseCode) ? fault->code : executed.responseCode;
        answer.data = std::move(executed.data);
        if (is(Fault::Kind::shortData)) {
            // The minimum keeps resize from padding a short answer with zeros: with keptBytes 5,
            // an answer of 3 bytes stays at 3 and one of 8 is cut to 5.
            answer.data.resize(std::min(answer.data.size(), fault->keptBytes));
        }
    }
    // Read after the execution, so a status change caused by this command already shows in its own
    // answer.
    answer.deviceStatus = m_device.deviceStatus();
    return answer;
}

// A count of zero adds nothing. takeFault decrements before it compares with zero, so such an
// entry would not end after its first use.
void SimulatedMvc340::addFault(Fault fault) {
    if (fault.remaining > 0) {
        m_faults.push_back(fault);
    }
}

void SimulatedMvc340::injectBusy(std::size_t count) {
    addFault({Fault::Kind::busy, everyCommand, count, 0, InjectedCode::refused, 0});
}

void SimulatedMvc340::injectResponseCode(std::optional<std::uint8_t> command, std::uint8_t code,
                                         std::size_t count, InjectedCode how) {
    addFault({Fault::Kind::responseCode, command, count, code, how, 0});
}

void SimulatedMvc340::injectShortData(std::optional<std::uint8_t> command, std::size_t keptBytes,
                                      std::size_t count) {
    addFault({Fault::Kind::shortData, command, count, 0, InjectedCode::refused, keptBytes});
}

void SimulatedMvc340::injectNoAnswer(std::optional<std::uint8_t> command, std::size_t count) {
    addFault({Fault::Kind::noAnswer, command, count, 0, InjectedCode::refused, 0});
}

// Also takes back the answer delay, which transact applies to every answer whether or not a fault
// is waiting. The recorded requests stay.
void SimulatedMvc340::clearFaults() {
    m_faults.clear();
    m_delay = std::chrono::milliseconds{0};
}

// The earliest injected fault that fits wins, and one without a command fits them all. With busy
// for any command twice, then no answer for command 3 once, three requests of command 3 get busy,
// busy and no answer.
std::optional<SimulatedMvc340::Fault> SimulatedMvc340::takeFault(std::uint8_t command) {
    const auto found = std::find_if(m_faults.begin(), m_faults.end(), [command](const Fault& f) {
        return !f.command || *f.command == command;
    });
    if (found == m_faults.end()) {
        return std::nullopt;
    }
    // Copied first, because erasing the entry at its last use would leave nothing to return.
    const Fault fault = *found;
    if (--found->remaining == 0) {
        m_faults.erase(found);
    }
    return fault;
}

const sim::Value& SimulatedMvc340::variable(std::string_view name) {
    return m_device.variables().get(name);
}

// Returns a copy of all values at this moment; later changes in the device do not show in it.
std::map<std::string, sim::Value> SimulatedMvc340::variables() {
    const auto& values = m_device.variables().values();
    return {values.begin(), values.end()};
}

double SimulatedMvc340::number(std::string_view name) {
    return m_device.variables().number(name);
}

std::string SimulatedMvc340::text(std::string_view name) {
    return m_device.variables().text(name);
}

sim::HartDate SimulatedMvc340::date(std::string_view name) {
    return m_device.variables().date(name);
}

std::vector<std::uint8_t> SimulatedMvc340::bytes(std::string_view name) {
    return m_device.variables().bytes(name);
}

void SimulatedMvc340::setVariable(std::string_view name, sim::Value value) {
    m_device.setVariable(name, std::move(value));
}

} // namespace frame
