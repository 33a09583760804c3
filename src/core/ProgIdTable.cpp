/*
 * Builds the list of creatable classes from a fixed table of names and class ids, and enters that
 * list in a class registry or takes it out again. The list is a fresh vector on each call, so a
 * caller can replace factories in its copy before registering it. Registering and unregistering
 * both match on the ProgID together with the class id, so the same list should serve for both.
 */
#include "core/ProgIdTable.h"

#include "core/DTMMain.h"

#include <array>
#include <memory>
#include <utility>

namespace dtm {

namespace {

// The class names and our own fixed class ids.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> classIds{{
    {"DTMMain", "{E0E23BCB-C76F-4128-8646-E8D1E60E9E47}"},
    {"ctlOnlineParam", "{C3AADD72-86BB-4370-83AF-BA27DAFFACA2}"},
    {"ctlOP", "{C3EBF35C-BA58-4148-8C80-F592A380B3F7}"},
    {"ctlObserve", "{29DA6088-E357-4A2E-AEDE-83167CCB793A}"},
    {"ctlDiagnosis", "{09076B96-FD64-43A6-81EC-ABC011B09F4B}"},
    {"ctlForce", "{C2206F78-63AD-4A05-88A0-F9C0107BE4EA}"},
    {"ctlCharacteristic", "{F3827BF4-F232-48F1-8330-83D55E7D0A46}"},
    {"ctlArchiv", "{DAE9F4C8-B887-4318-979A-2E69DF6D5DB2}"},
    {"ctlMethodZeroTrim", "{02F138B1-6EC2-483E-8709-2DFADC5B8884}"},
    {"ctlMethodAppliedRerange", "{6E865ED3-B4F4-4CB9-B881-A0E2842D32E2}"},
    {"ctlMethodTestRange", "{992DC540-3A88-4D5B-ADB5-746B62D2DA10}"},
    {"ctlMethodProtection", "{C2225E06-26B0-4117-A771-A9893BE87677}"},
    {"ctlMethodDefaultData", "{F39A997A-AFAC-4D12-B0E2-2D66D00F12E1}"},
    {"ctlMethodAnalysis", "{BE418EF3-C18D-479B-B7FF-0E956C3FB4FF}"},
    {"ctlHeadline", "{7B222FF9-BAEC-4F54-8DFB-9B619ABB842C}"},
}};

} // namespace

std::vector<DtmClass> dtmClasses() {
    std::vector<DtmClass> classes;
    classes.reserve(classIds.size());
    for (const auto& [name, idText] : classIds) {
        // The class name "ctlOP" gives the ProgID "wb63k519_1_00.ctlOP"; the class id and the
        // factory are filled in below.
        DtmClass entry{std::string(name), std::string(progIdPrefix) + std::string(name), {}, {}};
        os::clsidFromString(idText, entry.clsid);
        if (name == "DTMMain") {
            entry.factory = [] { return std::shared_ptr<os::Object>(std::make_shared<DTMMain>()); };
        } else {
            entry.factory = [] { return std::shared_ptr<os::Object>(); };
        }
        classes.push_back(std::move(entry));
    }
    return classes;
}

bool registerDtmClasses(os::ClassRegistry& registry, const std::vector<DtmClass>& classes) {
    bool all = true;
    for (const DtmClass& entry : classes) {
        // A refusal counts as a failure only when the ProgID stands for another class id. The loop
        // goes on after a failure, so one conflict does not keep the later classes out.
        if (!registry.registerClass(entry.progId, entry.clsid, entry.factory) &&
            registry.clsidOf(entry.progId) != entry.clsid) {
            all = false;
        }
    }
    return all;
}

void unregisterDtmClasses(os::ClassRegistry& registry, const std::vector<DtmClass>& classes) {
    for (const DtmClass& entry : classes) {
        // Without this check, a ProgID held by another class id would be removed along with ours.
        if (registry.clsidOf(entry.progId) == entry.clsid) {
            registry.unregisterClass(entry.progId);
        }
    }
}

} // namespace dtm
