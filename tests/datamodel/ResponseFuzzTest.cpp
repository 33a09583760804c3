// Random answers to the elements and groups of the small catalogue: whatever the device sends,
// the evaluation never fails, never leaves a change half processed, and changes elements only
// in the fields and ways that an answer may change them.

#include "DataModelFixture.h"

#include <map>
#include <random>
#include <set>
#include <sstream>

namespace datamodeltest {
namespace {

using dtm::ElementValueType;

// Everything an element holds, for comparing before and after an answer.
struct Snapshot {
    std::string layout; // every field an answer never changes, as text
    // These are kept apart from the layout text because an answer may change some of them, and
    // each has its own rule about when.
    vb::Variant transient;
    vb::Variant persistent;
    vb::Variant device;
    uint8_t unit = 0;
    int16_t deviceStatus = 0;
    std::string cmdErr;
    int32_t flags = 0;
    bool validity = false;

    explicit Snapshot(const dtm::clsDataElement& e)
        : transient(e.TransientValue), persistent(e.PersistentValue), device(e.DeviceValue),
          unit(e.nUnit), deviceStatus(e.DeviceStatus), cmdErr(e.CmdErr), flags(e.StatusFlags()),
          validity(e.Validity()) {
        // One text for all fixed fields keeps the comparison to a single check, and a failure
        // prints both versions. The int{...} forms are there because a uint8_t streamed directly
        // would appear as a character.
        std::ostringstream out;
        out << e.Name << '|' << static_cast<int>(e.ValueType) << '|' << e.ValueTypeLength << '|'
            << e.ElementMode << '|' << e.ValueList << '|' << e.Prompt << '|' << e.Description << '|'
            << e.HelpText << '|' << e.RequiredUserLevel << '|' << e.HARTParamReadCommand << '|'
            << e.HARTParamWriteCommand << '|' << e.WriteRequestPosition << '|'
            << e.WriteResponsePosition << '|' << e.ReadResponsePosition << '|'
            << e.WriteUnitRequestPosition << '|' << e.WriteUnitResponsePosition << '|'
            << e.ReadUnitResponsePosition << '|' << e.IndexRequestPosition << '|' << e.bPackedCoding
            << e.bBitEncoding << '|' << int{e.AccessMask} << '|' << vb::describe(e.InitialValue)
            << '|' << int{e.nInitUnit} << '|' << int{e.nParamIndex} << '|' << e.CmdErrList << '|'
            << e.NestProcessLevel << '|' << e.FixedDecimalPlaces;
        // The variants are declared inside the loop, so one range cannot pass its limits on to the
        // next.
        for (int32_t i = 0; i < 4; ++i) {
            vb::Variant low;
            vb::Variant high;
            e.GetRange(i, low, high);
            out << '|' << vb::describe(low) << ".." << vb::describe(high);
        }
        layout = out.str();
    }
};

// The kind of value a read of the type stores.
vb::VarType kindRead(ElementValueType type) {
    switch (type) {
    case ElementValueType::evtByteArray:
        return vb::VarType::ByteArray;
    case ElementValueType::evtUInt8:
    case ElementValueType::evtBoolean:
        return vb::VarType::Byte;
    case ElementValueType::evtInt16:
        return vb::VarType::Integer;
    case ElementValueType::evtFloat:
        return vb::VarType::Single;
    case ElementValueType::evtDate:
        return vb::VarType::Date;
    case ElementValueType::evtString:
        return vb::VarType::String;
    // An unsigned 32-bit number can exceed the signed 32-bit Long, for example 4294967295, so it
    // is stored as Double.
    case ElementValueType::evtUInt32:
        return vb::VarType::Double;
    // Types without a case of their own are expected to give Long; a new type that stores
    // something else needs its own case here.
    default:
        return vb::VarType::Long;
    }
}

// Supplies the two things the random test compares: the state of all elements by name, and the
// names an answer is allowed to touch, worked out here independently of the model's evaluation.
class ResponseFuzz : public DataModelFixture {
protected:
    std::map<std::string, Snapshot> snapshot() const {
        std::map<std::string, Snapshot> all;
        for (const auto& item : dataSet.Elements()) {
            all.emplace(item->get_Name(), Snapshot(dtm::element(*item)));
        }
        return all;
    }

    // The elements the answer may evaluate: the members of a group that carry the command, or
    // the element itself.
    std::set<std::string> evaluated(const std::string& key, int command, bool write) const {
        std::set<std::string> keys;
        // A trailing "/" marks a group. A single element counts as evaluated whatever the command
        // is, so the command is compared for group members only.
        if (key.back() != '/') {
            keys.insert(key);
            return keys;
        }
        for (const auto& item : dataSet.GroupItems(key)) {
            const auto& member = dtm::element(*item);
            // Read and write commands are told apart by the direction of the answer. A random
            // command that no member carries gives an empty set, and then the stricter checks
            // apply to the members.
            if ((write ? member.HARTParamWriteCommand : member.HARTParamReadCommand) == command) {
                keys.insert(member.Name);
            }
        }
        return keys;
    }
};

// Bounds the effect of an answer on an element it may evaluate, without predicting the values: it
// checks which fields moved and whether they moved together in a permitted way.
void expectEvaluatedOnly(const Snapshot& before, const dtm::clsDataElement& after) {
    const Snapshot now(after);
    EXPECT_EQ(now.layout, before.layout);
    EXPECT_EQ(now.validity, before.validity);
    EXPECT_EQ(now.flags & ~(dtm::sfCmdErrorMask | dtm::sfNeedsAck),
              before.flags & ~(dtm::sfCmdErrorMask | dtm::sfNeedsAck));
    // A new device value must have the kind its type stores, and the stored value must be gone. If
    // the device value looks the same, it may have been read again or not at all, so both outcomes
    // for the stored value are accepted.
    if (!(now.device == before.device)) {
        EXPECT_EQ(now.device.type(), kindRead(after.ValueType)) << vb::describe(now.device);
        EXPECT_TRUE(now.persistent.isEmpty());
    } else {
        EXPECT_TRUE(now.persistent == before.persistent || now.persistent.isEmpty());
    }
    if (!(now.transient == before.transient)) {
        EXPECT_EQ(now.transient, now.device) << "an edit is replaced only by the device's value";
    }
    // A negative position means that no answer carries a unit byte for this element, so its unit
    // has to stay.
    if (after.ReadUnitResponsePosition < 0 && after.WriteUnitResponsePosition < 0) {
        EXPECT_EQ(now.unit, before.unit);
    }
}

// The strict counterpart for elements outside the answer: all flags are compared, error class and
// acknowledge bit included.
void expectUnchanged(const Snapshot& before, const dtm::clsDataElement& after) {
    const Snapshot now(after);
    EXPECT_EQ(now.layout, before.layout);
    EXPECT_EQ(now.transient, before.transient);
    EXPECT_EQ(now.persistent, before.persistent);
    EXPECT_EQ(now.device, before.device);
    EXPECT_EQ(now.unit, before.unit);
    EXPECT_EQ(now.deviceStatus, before.deviceStatus);
    EXPECT_EQ(now.cmdErr, before.cmdErr);
    EXPECT_EQ(now.flags, before.flags);
    EXPECT_EQ(now.validity, before.validity);
}

TEST_F(ResponseFuzz, randomAnswersNeverFailAndChangeOnlyWhatAnAnswerMayChange) {
    const std::vector<std::string> targets = {
        "~/Tag",          "~/Address",    "IsMethodRunning", "VersionNr", "DeviceBusyRetries",
        "DecPlacesCount", "DevState",     "CMD148/",         "CMD146/",   "UC013/",
        "ADC/",           "AO2_function", "CC036",           "CC136"};
    // The fixed seed makes a failing round come up again in the next run with the same standard
    // library.
    std::mt19937 random(20261219);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };

    for (int round = 0; round < 4000; ++round) {
        const std::string& key = targets[below(static_cast<int>(targets.size()))];
        const auto target = at(key);
        const bool write = below(2) == 1;
        const int own = write ? target->HARTParamWriteCommand : target->HARTParamReadCommand;
        // Where the target has a command, three rounds in four use it, so that most of these
        // answers get evaluated. Otherwise any number from 0 to 255 is taken; a negative own
        // command means there is none.
        const int command = (own >= 0 && below(4) != 0) ? own : below(256);
        // About half of the answers report success; otherwise values would seldom be read without
        // an error class.
        const uint8_t code = below(2) == 0 ? 0 : static_cast<uint8_t>(below(256));
        std::optional<uint8_t> status;
        if (below(4) != 0) {
            status = static_cast<uint8_t>(below(256));
        }
        // Between 0 and 25 bytes, so empty and cut answers occur beside longer ones.
        golden::Bytes data(below(26));
        for (uint8_t& byte : data) {
            byte = static_cast<uint8_t>(below(256));
        }
        // Some fields carry an online edit, and some reads overwrite edits.
        for (const auto& item : dataSet.GroupItems(key)) {
            auto& member = dtm::element(*item);
            // The flag is cleared as well as set, because the elements live on through all rounds
            // and would otherwise collect pending edits.
            if (below(3) == 0) {
                member.SetStatusFlag(dtm::sfPendingDownload);
            } else {
                member.ClearStatusFlag(dtm::sfPendingDownload);
            }
        }
        context.onlineParameterHandler().setRequestMode(below(2));

        SCOPED_TRACE("round " + std::to_string(round) + ": " + key +
                     (write ? " write " : " read ") + std::to_string(command) + " code " +
                     std::to_string(code) + " data " + golden::hex(data));
        // The snapshot has to follow the flag changes above and precede the answer, or the test's
        // own preparation would be counted as an effect of the answer.
        const auto before = snapshot();
        const std::set<std::string> mayChange = evaluated(key, command, write);

        transaction = kpm::RuntimeHARTTransaction();
        transaction.put_CommandNumber(vb::Variant(static_cast<int16_t>(command)));
        transaction.setResponse(code, status, data);
        bool answered = false;
        {
            // The inner block ends this scope before the elements are checked; answered is
            // declared outside it to remain readable.
            kpm::ScopedDeviceResponse scope(dataSet);
            ASSERT_NO_THROW(
                answered = model.ReadTransactionResponse(context, transaction, write, *target));
        }
        EXPECT_TRUE(answered);

        for (const auto& [name, was] : before) {
            SCOPED_TRACE(name);
            const auto& now = *at(name);
            // Being evaluated is tested first, since "DevState" can itself be the target.
            // Otherwise it may change only as the mirror: its error bits, and its value to the
            // status byte just sent.
            if (mayChange.count(name) != 0) {
                expectEvaluatedOnly(was, now);
            } else if (name == "DevState") {
                Snapshot is(now);
                EXPECT_EQ(is.layout, was.layout);
                EXPECT_EQ(is.flags & ~dtm::sfErrorMask, was.flags & ~dtm::sfErrorMask);
                if (!(is.device == was.device)) {
                    EXPECT_EQ(is.device, vb::Variant(*status));
                    EXPECT_EQ(is.transient, is.device);
                }
            } else {
                expectUnchanged(was, now);
            }
        }

        // The change processing is back at its outermost level.
        changes.clear();
        // A change to an element is used as a probe. It must be recorded exactly once and with 1;
        // a nesting level left over from the answer would show up here.
        dataSet.NotifyParameterChanged(*at("VersionNr"), "");
        ASSERT_EQ(changes, (std::vector<Change>{{"VersionNr", 1}}));
        // The rounds build on each other's state, so going on after a failure would only bury the
        // first one under others that follow from it.
        if (HasFailure()) {
            break;
        }
    }
}

} // namespace
} // namespace datamodeltest
