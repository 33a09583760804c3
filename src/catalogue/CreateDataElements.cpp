#include "catalogue/CreateDataElements.h"

#include "base/DateTime.h"
#include "base/Error.h"
#include "catalogue/CatalogueTable.h"
#include "catalogue/ChangeDispatch.h"
#include "datamodel/ElementFactory.h"
#include "interfaces/kpm/DataSet.h"
#include "services/DtmProcess.h"
#include "services/IniFile.h"
#include "services/Trace.h"

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dtm {
namespace {

vb::Variant toVariant(const CatalogueValue& value, const CatalogueInputs& inputs) {
    switch (value.kind) {
    case CatalogueValueKind::Empty:
        return {};
    case CatalogueValueKind::Integer:
        return static_cast<int16_t>(value.number);
    case CatalogueValueKind::Long:
        return static_cast<int32_t>(value.number);
    case CatalogueValueKind::Double:
        return value.number;
    case CatalogueValueKind::Byte:
        return static_cast<uint8_t>(value.number);
    case CatalogueValueKind::Boolean:
        return value.number != 0.0;
    case CatalogueValueKind::Text:
        return value.text.view();
    case CatalogueValueKind::Date:
        return vb::dateFromParts(value.year, value.month, value.day);
    case CatalogueValueKind::DtmName:
        return inputs.dtmName;
    case CatalogueValueKind::VersionText:
        return inputs.versionText;
    case CatalogueValueKind::DeviceBusyRetries:
        return inputs.deviceBusyRetries;
    case CatalogueValueKind::ManufacturerId:
        return inputs.manufacturerId;
    case CatalogueValueKind::DeviceTypeId:
        return inputs.deviceTypeId;
    }
    return {};
}

// The element of a copy's source: the one made under that key before it (the table holds a
// source before each copy).
const clsDataElement& sourceAmong(std::span<const clsDataElement> made, std::string_view key) {
    for (auto e = made.rbegin(); e != made.rend(); ++e) {
        if (e->Name == key) {
            return *e;
        }
    }
    vb::raise(vb::errInvalidProcedureCall,
              "The catalogue holds no element \"" + std::string(key) + "\" before its copy.");
}

// Gives e (a new element) what the row's factory gives it: an element, a status bit or a copy of
// an element made before it.
void setUpElement(clsDataElement& e, const CatalogueRow& row, std::span<const clsDataElement> made,
                  const CatalogueInputs& inputs) {
    const std::string_view key = row.key;
    switch (row.kind) {
    case CatalogueRowKind::StatusBit:
        SetUpCmd48StatusBit(e, key, row.readResponsePosition, row.accessMask);
        return;
    case CatalogueRowKind::Copy:
        SetUpClone(e, sourceAmong(made, row.source), key);
        return;
    case CatalogueRowKind::Element:
        break;
    }
    SetUpDataElement(e, key, toVariant(row.initial, inputs), row.type, row.length);
}

// A field carries its group's command unless its row names another; any other element keeps
// what its factory gave it unless its row names one.
std::optional<int16_t> commandOf(std::optional<int16_t> own, const CatalogueRow* groupRow,
                                 std::optional<int16_t> CatalogueRow::*command) {
    if (own || groupRow == nullptr) {
        return own;
    }
    return (groupRow->*command).value_or(kNoCommand);
}

// Sets a field from a cell that differs from the factory's default: the default is what the
// element has already (for a copy, what it copied).
template <typename Field, typename Cell>
void setWhenGiven(Field& field, const Cell& cell, const Cell& factoryCell) {
    if (cell != factoryCell) {
        field = static_cast<Field>(cell);
    }
}

// The row's settings, applied right after the element's creation. A copy's row names only
// commands and mode, so everything else stays as copied.
void applySettings(clsDataElement& e, const CatalogueRow& row, const CatalogueRow* groupRow,
                   const CatalogueInputs& inputs) {
    constexpr CatalogueRow factory{};
    if (auto read = commandOf(row.readCommand, groupRow, &CatalogueRow::readCommand)) {
        e.HARTParamReadCommand = *read;
    }
    if (auto write = commandOf(row.writeCommand, groupRow, &CatalogueRow::writeCommand)) {
        e.HARTParamWriteCommand = *write;
    }
    setWhenGiven(e.WriteRequestPosition, row.writeRequestPosition, factory.writeRequestPosition);
    setWhenGiven(e.WriteResponsePosition, row.writeResponsePosition, factory.writeResponsePosition);
    setWhenGiven(e.ReadResponsePosition, row.readResponsePosition, factory.readResponsePosition);
    setWhenGiven(e.nInitUnit, row.initUnit, factory.initUnit);
    for (std::size_t i = 0; i < row.ranges.count; ++i) {
        const auto& r = row.ranges.items[i];
        e.SetRange(static_cast<int32_t>(i), toVariant(r.min, inputs), toVariant(r.max, inputs));
    }
    if (row.mode) {
        e.ElementMode = static_cast<int32_t>(*row.mode);
    }
    e.ElementMode |= static_cast<int32_t>(row.modeOr);
    if (row.statusFlags != factory.statusFlags) {
        e.StatusFlags(static_cast<ElementStatusFlag>(row.statusFlags));
    }
    setWhenGiven(e.RequiredUserLevel, row.requiredUserLevel, factory.requiredUserLevel);
    setWhenGiven(e.AccessMask, row.accessMask, factory.accessMask);
    setWhenGiven(e.bPackedCoding, row.packedCoding, factory.packedCoding);
    setWhenGiven(e.bBitEncoding, row.bitEncoding, factory.bitEncoding);
    setWhenGiven(e.FixedDecimalPlaces, row.fixedDecimalPlaces, factory.fixedDecimalPlaces);
    setWhenGiven(e.IndexRequestPosition, row.indexRequestPosition, factory.indexRequestPosition);
    setWhenGiven(e.nParamIndex, row.paramIndex, factory.paramIndex);
    if (row.validity != factory.validity) {
        e.Validity(row.validity);
    }
}

} // namespace

CatalogueInputs currentCatalogueInputs(const VersionInformation& version) {
    const DtmIdentity& identity = DtmProcess::instance().identity;
    return CatalogueInputs{
        .dtmName = identity.DTMVersionName,
        .manufacturerId = identity.DTMManufacturerId,
        .deviceTypeId = identity.DTMDeviceTypeId,
        .versionText = versionText(version),
        .deviceBusyRetries = ReadConfigurationValue("TimeCritical", "DeviceBusyRetries"),
        .checkTraceFileSize = [] { checkTraceFileSize(); },
    };
}

namespace {

// The elements as the catalogue builds them for one set of inputs, kept for the process: a later
// build for the same inputs copies them instead of building each one again. Never changed once
// kept; every data set takes copies of its own.
struct BuiltCatalogue {
    std::span<const CatalogueRow> rows;
    std::string dtmName;
    uint8_t manufacturerId = 0;
    uint8_t deviceTypeId = 0;
    std::string versionText;
    std::string deviceBusyRetries;
    std::vector<std::shared_ptr<const clsDataElement>> elements; // one per row, in row order

    bool builtFor(std::span<const CatalogueRow> from, const CatalogueInputs& inputs) const {
        return rows.data() == from.data() && rows.size() == from.size() &&
               dtmName == inputs.dtmName && manufacturerId == inputs.manufacturerId &&
               deviceTypeId == inputs.deviceTypeId && versionText == inputs.versionText &&
               deviceBusyRetries == inputs.deviceBusyRetries;
    }
};

std::mutex builtMutex;
std::shared_ptr<const BuiltCatalogue> lastBuilt; // guarded by builtMutex

std::shared_ptr<const BuiltCatalogue> builtFor(std::span<const CatalogueRow> rows,
                                               const CatalogueInputs& inputs) {
    const std::lock_guard lock(builtMutex);
    if (lastBuilt && lastBuilt->builtFor(rows, inputs)) {
        return lastBuilt;
    }
    return nullptr;
}

void keepBuilt(std::shared_ptr<const BuiltCatalogue> built) {
    const std::lock_guard lock(builtMutex);
    lastBuilt = std::move(built);
}

// Makes the elements of the rows for inputs into built, in row order, each with its settings
// right after its factory's. They stand in one block, which never grows beyond what it
// reserved, so each stays where it is made. Answers how many rows it took up: all of them, or
// up to the one whose error ended it (kept in failure). The elements made before it stay in
// built, the failing one too when only its settings failed.
std::size_t makeElements(BuiltCatalogue& built, std::span<const CatalogueRow> rows,
                         const CatalogueInputs& inputs, std::exception_ptr& failure) {
    auto block = std::make_shared<std::vector<clsDataElement>>();
    block->reserve(rows.size());
    built.elements.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CatalogueRow& row = rows[i];
        try {
            clsDataElement& e = block->emplace_back();
            try {
                setUpElement(e, row, std::span(block->data(), block->size() - 1), inputs);
            } catch (...) {
                block->pop_back();
                throw;
            }
            built.elements.emplace_back(block, &e);
            // A field takes its commands from its group node's row.
            applySettings(e, row, catalogueGroupRowOf(row), inputs);
            // Its copies find their change rows at once.
            RememberChangeRows(e);
        } catch (...) {
            failure = std::current_exception();
            return i + 1;
        }
    }
    return rows.size();
}

void checkTraceFile(const CatalogueInputs& inputs) {
    if (inputs.checkTraceFileSize) {
        try {
            inputs.checkTraceFileSize();
        } catch (...) {
            // The size check never stops the build.
        }
    }
}

} // namespace

void CreateDataElements(kpm::DataSet& Parameters, const CatalogueInputs& inputs) {
    Parameters.Clear();
    const auto rows = catalogueRows();
    Parameters.Reserve(rows.size());
    std::shared_ptr<const BuiltCatalogue> built = builtFor(rows, inputs);
    std::size_t reached = rows.size();
    std::exception_ptr failure;
    if (!built) {
        // The first build for these inputs makes the elements apart from any data set; the data
        // set takes copies of them, as every later build for the same inputs does.
        auto made = std::make_shared<BuiltCatalogue>();
        made->rows = rows;
        made->dtmName = inputs.dtmName;
        made->manufacturerId = inputs.manufacturerId;
        made->deviceTypeId = inputs.deviceTypeId;
        made->versionText = inputs.versionText;
        made->deviceBusyRetries = inputs.deviceBusyRetries;
        reached = makeElements(*made, rows, inputs, failure);
        built = std::move(made);
        if (!failure) {
            // Nothing changes the elements after their settings: they are what every later build
            // for these inputs gives.
            keepBuilt(built);
        }
    }
    // The same steps in the same order as the elements are made: each row's group membership
    // before its element, the trace-file check right after the DTM-level elements, and after a
    // failed build, what the rows up to the failing one had done.
    auto copies = CopyDataElements(built->elements);
    for (std::size_t i = 0; i < reached; ++i) {
        if (i == kDtmLevelRowCount) {
            checkTraceFile(inputs);
        }
        if (!rows[i].group.empty()) {
            Parameters.SetGroupMembership(std::string(rows[i].key), std::string(rows[i].group));
        }
        if (i < copies.size()) {
            Parameters.Add(std::move(copies[i]));
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace dtm
