/*
 * Checks the data set that CreateDataElements() makes from the catalogue and the inputs that it is
 * given. Tests on the BuiltCatalogue fixture look at the finished elements: their order, groups,
 * commands, initial values and user levels. Two of them write all element fields out as text, to
 * show that data sets built one after another from equal inputs are equal and stay independent.
 * The CurrentInputs tests cover the step before the build, where the inputs are gathered from
 * process-wide state and the configuration file. Where a test calls CreateDataElements() itself
 * and compares fields, it runs InitNew() on the elements first.
 */
#include "BuiltCatalogue.h"

#include "kpm/MemoryPropertyBag.h"

#include "os/Process.h"
#include "services/DtmProcess.h"
#include "support/FreshDtmProcess.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

namespace cataloguetest {
namespace {

using dtm::ElementValueType;

constexpr dtm::ElementStatusFlag sfError = dtm::sfErrorMask;

// The set drops duplicates, so it reaches 203 only if no key occurs twice. The rebuild has to give
// the same list in the same order, neither adding to the first result nor rearranging it.
TEST_F(BuiltCatalogue, buildsTwoHundredThreeUniqueKeysAndTheSameAgainOnARebuild) {
    const auto first = keys();
    EXPECT_EQ(first.size(), 203u);
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 203u);

    build(testInputs());
    EXPECT_EQ(keys(), first);
}

// The position matters as well as the content: these elements must be at index 0 to 6. A command
// number of -1 stands for no command, for reading and for writing alike.
TEST_F(BuiltCatalogue, startsWithTheSevenDtmLevelElementsThatNoCommandExchanges) {
    const std::vector<std::string> dtmLevel = {"~/Tag",     "~/Address",         "IsMethodRunning",
                                               "VersionNr", "DeviceBusyRetries", "DecPlacesCount",
                                               "DevState"};
    const auto all = elements();
    for (std::size_t i = 0; i < dtmLevel.size(); ++i) {
        SCOPED_TRACE(dtmLevel[i]);
        EXPECT_EQ(all[i]->Name, dtmLevel[i]);
        EXPECT_EQ(all[i]->HARTParamReadCommand, -1);
        EXPECT_EQ(all[i]->HARTParamWriteCommand, -1);
    }
}

// Group nodes are recognised by the slash at the end of their key. The next test shows that they
// have no value, so 37 - 29 = 8 elements without a value are not group nodes.
TEST_F(BuiltCatalogue, holdsTwentyNineGroupNodesAmongThirtySevenElementsWithoutValue) {
    int withoutValue = 0;
    int groupNodes = 0;
    int statusBits = 0;
    for (const auto& e : elements()) {
        withoutValue += e->ValueType == ElementValueType::evtNone ? 1 : 0;
        groupNodes += e->Name.ends_with("/") ? 1 : 0;
        // Status bits are found by their read command, 48. The node of that group is read with the
        // same command, so its trailing slash is used to leave it out of the count.
        statusBits += e->HARTParamReadCommand == 48 && !e->Name.ends_with("/") ? 1 : 0;
    }
    EXPECT_EQ(withoutValue, 37);
    EXPECT_EQ(groupNodes, 29);
    EXPECT_EQ(statusBits, 20);
}

// A group is read with one command, so a member with a different read command than its node would
// break the group. The positions of -1 say that the node itself takes no place in the request or
// response data.
TEST_F(BuiltCatalogue, groupNodesCarryNoValueAndEachHasMembersReadWithItsCommand) {
    for (const auto& node : elements()) {
        if (!node->Name.ends_with("/")) {
            continue;
        }
        SCOPED_TRACE(node->Name);
        EXPECT_EQ(node->ValueType, ElementValueType::evtNone);
        EXPECT_TRUE(node->InitialValue.isEmpty());
        EXPECT_EQ(node->WriteRequestPosition, -1);
        EXPECT_EQ(node->WriteResponsePosition, -1);
        EXPECT_EQ(node->ReadResponsePosition, -1);
        // The result includes the node itself, which is why one real member already makes a size
        // of 2.
        const auto items = m_dataSet.GroupItems(node->Name);
        EXPECT_GE(items.size(), 2u) << "the group node and at least one member";
        for (const auto& item : items) {
            EXPECT_EQ(dtm::element(*item).HARTParamReadCommand, node->HARTParamReadCommand)
                << item->get_Name();
        }
    }
}

TEST_F(BuiltCatalogue, everyInitialValuePassesTheElementsOwnInputCheck) {
    for (const auto& e : elements()) {
        // An element without an initial value has nothing to check, so an Empty variant is passed
        // over here instead of being counted as an error.
        if (e->InitialValue.isEmpty()) {
            continue;
        }
        SCOPED_TRACE(e->Name);
        EXPECT_EQ(e->CalcParamErrorFlags(m_context, e->InitialValue), 0);
    }
}

TEST_F(BuiltCatalogue, initialValuesKeepTheKindTheCatalogueGivesThem) {
    struct Case {
        const char* key;
        vb::Variant initial;
    };
    // The expected values are made with explicit types, because a catalogue value need not have
    // the type of its element: "CMD148/user_vol_factor" is a float element whose initial value is
    // the 16-bit integer 1000. "CC048/i_open" expects an Empty variant, meaning no initial value
    // at all.
    const Case cases[] = {
        {"CMD148/user_vol_factor", vb::Variant(int16_t{1000})}, // a float given as an integer
        {"UC015/flow_urv", vb::Variant(338.4)},
        {"flow_vars_units", vb::Variant(uint8_t{19})},
        {"CMD142/pulse_unit_P", vb::Variant(int16_t{12})},
        {"IsMethodRunning", vb::Variant(false)},
        {"CC066_unfix/a3", vb::Variant(int32_t{0x7FA00000})},
        {"DIS1/Ident", vb::Variant("")},
        {"CC048/i_open", vb::Variant()},
        {"UC014/sensor_upper_limit", vb::Variant(1357.168)},
        {"UC014/sensor_min_span", vb::Variant(33.9292)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(element(c.key).InitialValue, c.initial);
    }
}

// The values differ from one another so that a mix-up shows: 17 must reach the manufacturer and
// 200 the device type, both as one-byte values. The single dtmName goes to four elements: both
// tags, the descriptor and the message.
TEST_F(BuiltCatalogue, takesTheBuildInputsIntoTheirElements) {
    auto inputs = testInputs();
    inputs.dtmName = "TESTDTM";
    inputs.manufacturerId = 17;
    inputs.deviceTypeId = 200;
    inputs.versionText = "1.2.3";
    inputs.deviceBusyRetries = "";
    build(inputs);

    struct Case {
        const char* key;
        vb::Variant initial;
    };
    const Case cases[] = {
        {"~/Tag", vb::Variant("TESTDTM")},
        {"UC013/tag", vb::Variant("TESTDTM")},
        {"UC013/descriptor", vb::Variant("TESTDTM")},
        {"message", vb::Variant("TESTDTM")},
        {"VersionNr", vb::Variant("1.2.3")},
        {"DeviceBusyRetries", vb::Variant("")},
        {"UC000/manufacturer_id", vb::Variant(uint8_t{17})},
        {"UC000/device_type", vb::Variant(uint8_t{200})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(element(c.key).InitialValue, c.initial);
        // After the build the current value must equal the initial one, so an input that reached
        // only InitialValue would fail here.
        EXPECT_EQ(element(c.key).TransientValue, c.initial);
    }
}

TEST_F(BuiltCatalogue, checksTheTraceFileRightAfterTheDtmLevelElementsAndIgnoresItsFailure) {
    auto inputs = testInputs();
    std::vector<int32_t> countsAtCheck;
    // The callback notes how many elements exist when it is called and then throws. A vector is
    // used instead of a single number so that a second call would show as a second entry.
    inputs.checkTraceFileSize = [&] {
        countsAtCheck.push_back(m_dataSet.Count());
        throw std::runtime_error("trace file locked");
    };
    build(inputs);

    EXPECT_EQ(countsAtCheck, std::vector<int32_t>{7});
    // The full count shows that the exception ended neither the build nor the elements that follow
    // the check.
    EXPECT_EQ(m_dataSet.Count(), 203);
}

TEST_F(BuiltCatalogue, copiesTakeTheirSourceAsItStandsAtTheirCreation) {
    // Copied after its source lost its read command and joined the observation section.
    const auto& characteristic = element("characteristic_flow_value");
    EXPECT_EQ(characteristic.HARTParamReadCommand, -1);
    EXPECT_EQ(characteristic.ElementMode, 0x800090);
    EXPECT_EQ(characteristic.StatusFlags(), 0x3);
    EXPECT_TRUE(characteristic.FixedDecimalPlaces);
    EXPECT_EQ(characteristic.nInitUnit, 19);

    // The copy has parameter index 0 while its source, "CMD033/positive_tot_value", ends up with
    // 2. A copy therefore cannot be predicted from the source's fields in the finished data set,
    // and changing the order of copying and adjusting changes the result.
    const auto& total = element("observe_positive_tot_value");
    EXPECT_EQ(total.nParamIndex, 0);
    EXPECT_EQ(total.IndexRequestPosition, 1);
    EXPECT_EQ(total.ElementMode, 0x2800090);
    EXPECT_EQ(element("CMD033/positive_tot_value").nParamIndex, 2);
}

// Every field of the data set's elements, in their order, with the group each one is filed in,
// as one text per element.
std::vector<std::string> fieldsOf(const kpm::RuntimeDataSet& dataSet) {
    std::vector<std::string> all;
    for (const auto& item : dataSet.Elements()) {
        const auto& e = dtm::element(*item);
        // The comparisons below see only what is written here, so a field added to the element
        // class has to be added to this text too. The bars keep neighbouring numbers apart: 1 and
        // 23 would otherwise read the same as 12 and 3.
        std::string text =
            e.Name + "|" + dataSet.groupOf(e.Name) + "|" + std::to_string(item->get_StatusFlags()) +
            "|" + vb::describe(e.PersistentValue) + "|" + vb::describe(e.DeviceValue) + "|" +
            std::to_string(e.WriteUnitRequestPosition) + "|" +
            std::to_string(e.WriteUnitResponsePosition) + "|" +
            std::to_string(e.ReadUnitResponsePosition) + "|" + std::to_string(e.DeviceStatus) +
            "|" + e.CmdErr + "|" + std::to_string(e.NestProcessLevel) + "|" +
            std::to_string(static_cast<int>(e.ValueType)) + "|" +
            std::to_string(e.ValueTypeLength) + "|" + std::to_string(e.ElementMode) + "|" +
            e.ValueList + "|" + e.Prompt + "|" + e.Description + "|" + e.HelpText + "|" +
            e.CmdErrList + "|" + std::to_string(e.RequiredUserLevel) + "|" +
            std::to_string(e.HARTParamReadCommand) + "|" + std::to_string(e.HARTParamWriteCommand) +
            "|" + std::to_string(e.WriteRequestPosition) + "|" +
            std::to_string(e.WriteResponsePosition) + "|" + std::to_string(e.ReadResponsePosition) +
            "|" + std::to_string(e.IndexRequestPosition) + "|" + std::to_string(e.bPackedCoding) +
            std::to_string(e.bBitEncoding) + std::to_string(e.FixedDecimalPlaces) + "|" +
            std::to_string(e.AccessMask) + "|" + std::to_string(e.nUnit) + "|" +
            std::to_string(e.nInitUnit) + "|" + std::to_string(e.nParamIndex) + "|" +
            std::to_string(e.StatusFlags()) + "|" + std::to_string(e.Validity()) + "|" +
            vb::describe(e.InitialValue) + "|" + vb::describe(e.TransientValue);
        vb::Variant minValue;
        vb::Variant maxValue;
        // The number of ranges is not asked for; GetRange() returning false ends the loop. An
        // element with an extra range gets a longer text and so compares as different.
        for (int32_t i = 0; e.GetRange(i, minValue, maxValue); ++i) {
            text += "|" + vb::describe(minValue) + ".." + vb::describe(maxValue);
        }
        all.push_back(std::move(text));
    }
    return all;
}

// A later build copies what an earlier one built for the same inputs: it gives exactly what a
// build of its own gives, nothing that an instance changed in its elements reaches another
// instance's, and other inputs are built anew.
TEST_F(BuiltCatalogue, aLaterBuildGivesWhatItsOwnBuildGivesWhateverAnotherInstanceChanged) {
    // A build with other inputs comes first, so the build for testInputs() that serves as the
    // reference directly follows one with a different retry count.
    auto other = testInputs();
    other.deviceBusyRetries = "5";
    build(other);
    EXPECT_EQ(element("DeviceBusyRetries").InitialValue, vb::Variant("5"));
    build(testInputs());
    const auto built = fieldsOf(m_dataSet);
    ASSERT_EQ(built.size(), 203u);

    // Spoils fields of different sorts in the elements just built: variants, texts, numbers, a
    // range, flags and validity. fieldsOf() writes out all of them, so one that reached another
    // data set would show in the comparisons.
    for (const auto& e : elements()) {
        e->TransientValue = vb::Variant("changed");
        e->InitialValue = vb::Variant(int32_t{-1});
        e->Prompt = "changed";
        e->ValueList = "0:changed";
        e->HARTParamReadCommand = 99;
        e->SetRange(0, vb::Variant(int32_t{1}), vb::Variant(int32_t{2}));
        e->StatusFlags(dtm::sfNeedsAck | dtm::sfInvalidValue);
        e->Validity(false);
    }
    kpm::RuntimeDataSet second{m_context, m_windows};
    dtm::CreateDataElements(second, testInputs());
    // second is built without the fixture, so its elements are initialised here before their
    // fields are compared with the reference.
    for (const auto& item : second.Elements()) {
        item->InitNew("", m_context);
    }
    EXPECT_EQ(fieldsOf(second), built);
    build(testInputs());
    EXPECT_EQ(fieldsOf(m_dataSet), built);

    build(other);
    EXPECT_EQ(element("DeviceBusyRetries").InitialValue, vb::Variant("5"));
    // second is compared once more, because the two builds since its creation must not have
    // touched its elements.
    EXPECT_EQ(fieldsOf(second), built);
}

// A stored instance loads into copied elements exactly as into built ones: every field, the
// entries that cannot be taken (a unit of the wrong kind, a status word that is no number, an
// entry that cannot be read) and the defaults of missing entries included.
TEST_F(BuiltCatalogue, aStoredInstanceLoadsIntoACopiedBuildAsIntoItsOwnBuild) {
    // The bag is filled from the fixture's elements, leaving out two keys so that loading has to
    // fall back on defaults for them. The entries written afterwards replace good ones; the
    // suffixes ".Unit" and ".Flags" address an element's unit and status word, the bare key its
    // value.
    kpm::MemoryPropertyBag bag;
    const std::set<std::string> missing = {"message", "~/Tag"};
    for (const auto& e : elements()) {
        if (!missing.contains(e->Name)) {
            e->WriteToPropBag(bag, m_context);
        }
    }
    bag.WriteProperty("UC013/tag", vb::Variant("stored tag"), {});
    bag.WriteProperty("flow_vars_units.Unit", vb::Variant(1.5), {});
    bag.WriteProperty("UC015/flow_urv.Flags", vb::Variant("no number"), {});
    bag.WriteProperty("UC015/flow_lrv", vb::Variant(""), {});
    bag.makeUnreadable("UC015/flow_lrv.Flags", 5);
    bag.makeUnreadable("CMD148/user_vol_text.Unit", 5);
    // Initialises each element before reading it, so that entries missing from the bag leave the
    // initial state in place. The result of each read is kept as "key:result" and appended after
    // the fields, so the comparison covers what ReadFromPropBag() reports as well as what it
    // stores.
    const auto load = [&](kpm::RuntimeDataSet& dataSet) {
        std::vector<std::string> taken;
        for (const auto& item : dataSet.Elements()) {
            item->InitNew("", m_context);
            taken.push_back(item->get_Name() + ":" +
                            std::to_string(item->ReadFromPropBag(bag, m_context)));
        }
        auto fields = fieldsOf(dataSet);
        fields.insert(fields.end(), taken.begin(), taken.end());
        return fields;
    };

    // This build for version 9.9.9 separates own from the fixture's build, so own does not
    // directly follow one with equal inputs. copied does, as it comes right after own.
    auto other = testInputs();
    other.versionText = "9.9.9";
    build(other);
    kpm::RuntimeDataSet own{m_context, m_windows};
    dtm::CreateDataElements(own, testInputs());
    const auto loadedOwn = load(own);
    kpm::RuntimeDataSet copied{m_context, m_windows};
    dtm::CreateDataElements(copied, testInputs());
    const auto loadedCopy = load(copied);

    // 203 field texts and 203 read results. Without this check two empty lists would also compare
    // as equal.
    ASSERT_EQ(loadedOwn.size(), 2u * 203u);
    EXPECT_EQ(loadedCopy, loadedOwn);
    // Equality alone would hold if both loads wrongly accepted the bad entries. The element with
    // the status word "no number" must therefore report 0.
    EXPECT_NE(std::find(loadedOwn.begin(), loadedOwn.end(), "UC015/flow_urv:0"), loadedOwn.end());
}

// The members' keys start with "OY811/", so a lookup by key prefix would miss them; they are in
// the group because the catalogue names it for them. The expected order has the node first.
TEST_F(BuiltCatalogue, passwordFieldsBelongToTheCommand150Group) {
    std::vector<std::string> members;
    for (const auto& item : m_dataSet.GroupItems("SC150/")) {
        members.push_back(item->get_Name());
    }
    EXPECT_EQ(members,
              (std::vector<std::string>{"SC150/", "OY811/euryhrma_control", "OY811/euryhrma"}));
    EXPECT_EQ(element("OY811/euryhrma").HARTParamWriteCommand, 150);
    EXPECT_EQ(element("OY811/euryhrma_control").HARTParamWriteCommand, 150);
    EXPECT_EQ(element("SC150/").RequiredUserLevel, 2);
}

// What the windows and methods execute on demand: each runs as a command from the user level
// it needs, and none of them, the measured pulse-output values and the password fields
// included, is ever part of a parameter upload or download.
TEST_F(BuiltCatalogue,
       onDemandElementsRunOnlyFromTheirUserLevelAndAreNeverTransferredAsParameters) {
    struct Case {
        const char* key;
        bool commandAtLevel1;
        bool commandAtLevel2;
    };
    // A member can need a higher level than its node: "CC066/" runs from level 1, "CC066/value"
    // only from level 2. Rows with false twice are not commands at either level tested.
    const Case cases[] = {
        {"CC038", true, true},
        {"CC137", true, true},
        {"SC152", true, true},
        {"CC066/", true, true},
        {"CC066/number", true, true},
        {"CC066/unit", true, true},
        {"CC066_unfix/", true, true},
        {"UC006", false, true},
        {"CC036", false, true},
        {"CC043", false, true},
        {"CC136", false, true},
        {"SC150/", false, true},
        {"CC151", false, true},
        {"CC041", false, true},
        {"CC042", false, true},
        {"CC066/value", false, true},
        {"CC066_unfix/a1", false, true},
        {"CC066_unfix/a2", false, true},
        {"CC066_unfix/a3", false, true},
        {"OY811/euryhrma_control", false, false},
        {"OY811/euryhrma", false, false},
        {"AO2_analog_value", false, false},
        {"AO3_analog_value", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        dtm::clsDataElement& e = element(c.key);
        for (int32_t level : {1, 2}) {
            // The level belongs to the shared context, not to the element, so it is set before
            // each round of checks and the same element answers differently.
            m_context.userInfo().setUserLevel(level);
            EXPECT_EQ(e.IsDeviceCommand(m_context),
                      level == 1 ? c.commandAtLevel1 : c.commandAtLevel2)
                << "at user level " << level;
            EXPECT_FALSE(e.IsUploadParam(m_context)) << "at user level " << level;
            EXPECT_FALSE(e.IsDownloadParam(m_context)) << "at user level " << level;
        }
    }
}

// The inputs of the running program come from the identity, the version and the program
// folder's configuration file, read anew at each call.
class CurrentInputs : public ::testing::Test {
protected:
    void SetUp() override { os::Process::instance().programFolder().set(m_folder.path()); }
    // The program folder is process-wide state. It is reset before the members are destroyed, so
    // the process no longer refers to m_folder when that object goes away, and later tests do not
    // inherit it.
    void TearDown() override { os::Process::instance().programFolder().reset(); }

    testsupport::ProgramFolder m_folder;
    testsupport::FreshDtmProcess m_process;
};

TEST_F(CurrentInputs, comeFromTheIdentityTheVersionAndTheConfigurationFile) {
    auto& identity = dtm::DtmProcess::instance().identity;
    identity.DTMVersionName = "MVC340";
    identity.DTMManufacturerId = 60;
    identity.DTMDeviceTypeId = 164;
    // The blanks around the 7 are there on purpose: the value has to arrive as "7".
    m_folder.writeFile("Resources/DTM.ini", "[TimeCritical]\r\nDeviceBusyRetries= 7 \r\n");
    dtm::VersionInformation version;
    version.Major = 3;
    version.Minor = 0;
    version.Build = 4;
    version.Revision = 12;

    const auto inputs = dtm::currentCatalogueInputs(version);
    EXPECT_EQ(inputs.dtmName, "MVC340");
    EXPECT_EQ(inputs.manufacturerId, 60);
    EXPECT_EQ(inputs.deviceTypeId, 164);
    // The text is made of Major, Minor and Revision; Build, 4 here, does not appear in it.
    EXPECT_EQ(inputs.versionText, "3.0.12");
    EXPECT_EQ(inputs.deviceBusyRetries, "7");
    EXPECT_TRUE(inputs.checkTraceFileSize);

    // The file is replaced by one without a DeviceBusyRetries entry. The second call must give an
    // empty text, which also shows that the 7 read before is not kept.
    m_folder.writeFile("Resources/DTM.ini", "[TimeCritical]\r\nTrace=\r\n");
    EXPECT_EQ(dtm::currentCatalogueInputs(version).deviceBusyRetries, "");
}

TEST_F(CurrentInputs, letTheBuildDeleteATraceFileBeyondItsLimit) {
    // With a limit of 0 MB, the one line written to the trace file below is already too much.
    m_folder.writeFile("Resources/DTM.ini", "[TimeCritical]\r\nTraceFileSizeInMB=0\r\n");
    m_folder.writeFile("TraceInfoFile.txt", "an old line\r\n");
    // The order of these three is needed: windows takes context, and dataSet takes both, so each
    // must be created after what it uses and is destroyed before it.
    testsupport::FakeContext context;
    kpm::RuntimeGuiManager windows{context};
    kpm::RuntimeDataSet dataSet{context, windows};

    dtm::CreateDataElements(dataSet, dtm::currentCatalogueInputs());

    EXPECT_FALSE(std::filesystem::exists(m_folder / "TraceInfoFile.txt"));
    EXPECT_EQ(dataSet.Count(), 203);
}

} // namespace
} // namespace cataloguetest
