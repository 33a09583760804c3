#pragma once

// A small part of the device catalogue, made through the element factory exactly as the full
// catalogue makes these elements: the seven DTM-level elements first, then a few groups,
// fields and commands that cover every kind of request and response layout (plain and packed
// texts, floats, shared bytes with masks, index bytes, a date, commands without data).
// Header-only, for the test executables that link the data model.

#include "base/Variant.h"
#include "datamodel/ElementFactory.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DataSet.h"

#include <cstdint>
#include <memory>
#include <string>

namespace testsupport {

// What the catalogue takes from outside when it is built.
struct SmallCatalogueInputs {
    std::string dtmName = "MVC340";
    std::string versionText = "1.0.0";
    // [TimeCritical] DeviceBusyRetries as read from the configuration file.
    std::string deviceBusyRetries = "3";
    // Room announced (Reserve) after the data set was cleared, as the full catalogue does; 0
    // announces none.
    std::size_t reserve = 0;
};

namespace smallcatalogue {

using dtm::ElementValueType;
using Element = std::shared_ptr<dtm::clsDataElement>;

inline Element group(kpm::DataSet& parameters, const std::string& key, int16_t readCommand,
                     int16_t writeCommand, int32_t mode) {
    Element node =
        dtm::NewDataElement(parameters, key, vb::Variant(), ElementValueType::evtNone, -1);
    node->HARTParamReadCommand = readCommand;
    node->HARTParamWriteCommand = writeCommand;
    node->ElementMode = mode;
    return node;
}

// A field of a group at the same position in the read response, the write request and the
// write response (-1: not there), with the group's commands.
inline Element field(kpm::DataSet& parameters, const dtm::clsDataElement& node,
                     const std::string& name, const vb::Variant& initial, ElementValueType type,
                     int32_t length, int16_t position) {
    Element e = dtm::NewDataElement(parameters, node.Name + name, initial, type, length);
    e->HARTParamReadCommand = node.HARTParamReadCommand;
    e->HARTParamWriteCommand = node.HARTParamWriteCommand;
    if (node.HARTParamWriteCommand >= 0) {
        e->WriteRequestPosition = position;
        e->WriteResponsePosition = position;
    }
    if (node.HARTParamReadCommand >= 0) {
        e->ReadResponsePosition = position;
    }
    return e;
}

inline void noCharacterCheck(dtm::clsDataElement& e) {
    e.SetRange(0, vb::Variant(), vb::Variant());
}

inline void addDtmLevelElements(kpm::DataSet& parameters, const SmallCatalogueInputs& inputs) {
    Element e = dtm::NewDataElement(parameters, "~/Tag", vb::Variant(inputs.dtmName),
                                    ElementValueType::evtString, 8);
    e->ElementMode = 0x10;
    e = dtm::NewDataElement(parameters, "~/Address", vb::Variant(int16_t{0}),
                            ElementValueType::evtUInt8, -1);
    e->ElementMode = 0x10;
    e->RequiredUserLevel = 2;
    e = dtm::NewDataElement(parameters, "IsMethodRunning", vb::Variant(false),
                            ElementValueType::evtBoolean, -1);
    e->ElementMode = 0;
    e = dtm::NewDataElement(parameters, "VersionNr", vb::Variant(inputs.versionText),
                            ElementValueType::evtString, -1);
    e->ElementMode = 0x90;
    e = dtm::NewDataElement(parameters, "DeviceBusyRetries", vb::Variant(inputs.deviceBusyRetries),
                            ElementValueType::evtUInt24, -1);
    e->ElementMode = 0;
    e = dtm::NewDataElement(parameters, "DecPlacesCount", vb::Variant(int16_t{0}),
                            ElementValueType::evtUInt8, -1);
    e->ElementMode = 0x2000090;
    e = dtm::NewDataElement(parameters, "DevState", vb::Variant(int16_t{0}),
                            ElementValueType::evtUInt8, -1);
    e->ElementMode = 0x100090;
    e->StatusFlags(0x3);
    e->bBitEncoding = true;
}

// User units: language byte, volume text, time text and the two factors.
inline void addCmd148(kpm::DataSet& parameters) {
    Element node = group(parameters, "CMD148/", 148, 149, 0x3);
    Element e = field(parameters, *node, "language", vb::Variant(int16_t{1}),
                      ElementValueType::evtUInt8, -1, 0);
    e->RequiredUserLevel = 2;
    e = field(parameters, *node, "user_vol_text", vb::Variant("LITER"), ElementValueType::evtString,
              5, 1);
    noCharacterCheck(*e);
    e->RequiredUserLevel = 2;
    e->bPackedCoding = false;
    e = field(parameters, *node, "user_time_text", vb::Variant("HR_"), ElementValueType::evtString,
              3, 6);
    noCharacterCheck(*e);
    e->RequiredUserLevel = 2;
    e->bPackedCoding = false;
    e = field(parameters, *node, "user_vol_factor", vb::Variant(int16_t{1000}),
              ElementValueType::evtFloat, -1, 9);
    e->RequiredUserLevel = 2;
    e = field(parameters, *node, "user_time_factor", vb::Variant(int16_t{3600}),
              ElementValueType::evtFloat, -1, 13);
    e->RequiredUserLevel = 2;
}

// The function of analog output 2: the output number goes out as an index byte.
inline void addAO2Function(kpm::DataSet& parameters) {
    Element e = dtm::NewDataElement(parameters, "AO2_function", vb::Variant(uint8_t{18}),
                                    ElementValueType::evtUInt8, -1);
    e->WriteRequestPosition = 1;
    e->WriteResponsePosition = 1;
    e->ReadResponsePosition = 1;
    e->HARTParamReadCommand = 138;
    e->HARTParamWriteCommand = 139;
    e->ElementMode = 0x2000093;
    e->IndexRequestPosition = 0;
    e->nParamIndex = 2;
}

// Converter settings: a float and shared bytes whose fields own bit groups.
inline void addCmd146(kpm::DataSet& parameters) {
    struct MaskedField {
        const char* name;
        int16_t initial;
        int16_t position;
        uint8_t mask;
        bool validity;
    };
    static constexpr MaskedField maskedFields[] = {
        {"field_frequency", 1, 4, 0xF0, true}, {"selftest_mode", 0, 5, 0xF0, true},
        {"adc_gain", 0, 5, 0x0F, true},        {"special_filter_mode", 0, 6, 0xF0, true},
        {"empty_pipe_fct", 0, 6, 0x0F, false}, {"sign_of_measurements", 0, 7, 0x80, true},
        {"field_current", 0, 7, 0x40, true},   {"line_frequency", 0, 7, 0x0C, true},
        {"application", 2, 7, 0x03, true},
    };
    Element node = group(parameters, "CMD146/", 146, 147, 0x3);
    Element e = field(parameters, *node, "primary_head_value", vb::Variant(2.5),
                      ElementValueType::evtFloat, -1, 0);
    e->SetRange(0, vb::Variant(int16_t{1}), vb::Variant(9.9999));
    e->RequiredUserLevel = 2;
    for (const MaskedField& masked : maskedFields) {
        e = field(parameters, *node, masked.name, vb::Variant(masked.initial),
                  ElementValueType::evtUInt8, -1, masked.position);
        e->RequiredUserLevel = 2;
        e->AccessMask = masked.mask;
        e->Validity(masked.validity);
    }
    e = field(parameters, *node, "filter_counter_val", vb::Variant(int16_t{16}),
              ElementValueType::evtUInt8, -1, 8);
    e->SetRange(0, vb::Variant(int16_t{1}), vb::Variant(int16_t{99}));
    e->RequiredUserLevel = 2;
    e->Validity(false);
    e = field(parameters, *node, "filter_limit_val", vb::Variant(int16_t{5}),
              ElementValueType::evtUInt8, -1, 9);
    e->nInitUnit = 57;
    e->SetRange(0, vb::Variant(int16_t{1}), vb::Variant(int16_t{50}));
    e->RequiredUserLevel = 2;
    e->Validity(false);
    e = field(parameters, *node, "display_message", vb::Variant(int16_t{255}),
              ElementValueType::evtUInt8, -1, 10);
    e->RequiredUserLevel = 2;
}

// Tag, descriptor and date: packed texts of 8 and 16 characters and a date.
inline void addUc013(kpm::DataSet& parameters, const SmallCatalogueInputs& inputs) {
    Element node = group(parameters, "UC013/", 13, 18, 0x3);
    Element e = field(parameters, *node, "tag", vb::Variant(inputs.dtmName),
                      ElementValueType::evtString, 8, 0);
    e->ElementMode = e->ElementMode | 0x8000000;
    e->RequiredUserLevel = 2;
    field(parameters, *node, "descriptor", vb::Variant(inputs.dtmName), ElementValueType::evtString,
          16, 6);
    e = field(parameters, *node, "date", vb::Variant(vb::Date{36526.0}), ElementValueType::evtDate,
              -1, 18);
    e->SetRange(0, vb::Variant(vb::Date{2.0}), vb::Variant(vb::Date{93503.0}));
}

// A module of command 128: the module code goes out from the group node's index byte.
inline void addAdc(kpm::DataSet& parameters) {
    Element node = group(parameters, "ADC/", 128, -1, 0x1);
    node->IndexRequestPosition = 0;
    node->nParamIndex = 7;
    for (const auto& [name, position] : {std::pair{"Ident", int16_t{1}}, {"Status", int16_t{11}}}) {
        Element e = field(parameters, *node, name, vb::Variant(""), ElementValueType::evtString, 10,
                          position);
        noCharacterCheck(*e);
        e->ElementMode = 0x100090;
        e->StatusFlags(0x1);
        e->bPackedCoding = false;
    }
}

// Device commands without data; "CC136" sends an index byte and names a response position.
inline void addCommands(kpm::DataSet& parameters) {
    Element e =
        dtm::NewDataElement(parameters, "CC036", vb::Variant(), ElementValueType::evtNone, -1);
    e->ElementMode = 0x4;
    e->HARTParamWriteCommand = 36;
    e->RequiredUserLevel = 2;
    e = dtm::NewDataElement(parameters, "CC136", vb::Variant(), ElementValueType::evtNone, -1);
    e->ElementMode = 0x4;
    e->HARTParamWriteCommand = 136;
    e->RequiredUserLevel = 2;
    e->IndexRequestPosition = 0;
    e->WriteResponsePosition = 0;
}

} // namespace smallcatalogue

// Clears the data set and builds the small catalogue in it, in the full catalogue's order.
inline void CreateSmallCatalogue(kpm::DataSet& parameters,
                                 const SmallCatalogueInputs& inputs = {}) {
    parameters.Clear();
    if (inputs.reserve > 0) {
        parameters.Reserve(inputs.reserve);
    }
    smallcatalogue::addDtmLevelElements(parameters, inputs);
    smallcatalogue::addCmd148(parameters);
    smallcatalogue::addAO2Function(parameters);
    smallcatalogue::addCmd146(parameters);
    smallcatalogue::addUc013(parameters, inputs);
    smallcatalogue::addAdc(parameters);
    smallcatalogue::addCommands(parameters);
}

} // namespace testsupport
