// What the frame gets from and hands to the device type manager: uploads and downloads, the
// parameter document, the documentation, the information, the window identifiers and the
// project's property bag.

#include "DtmFixture.h"

#include "core/ProgIdTable.h"
#include "core/clsFunctionMan.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/Dictionary.h"
#include "interfaces/kpm/GuiManager.h"
#include "interfaces/kpm/IPrivateDataModel.h"
#include "kpm/ArchiveData.h"
#include "kpm/MemoryPropertyBag.h"
#include "os/ClassRegistry.h"
#include "services/Identifiers.h"
#include "support/VbAssertions.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace {

using coretest::DtmFixture;
using coretest::TestWindow;
using Event = frame::RecordingContainer::Event;

// Drives a DTMMain the way a frame does and checks what comes out, whether XML text, property bag
// entry or container event, against the values of its data set. A test usually begins with
// startNew, adds connect and upload when it needs values from the simulated device, and edits
// elements through at. Round trips build a second DTMMain with newInstance, which shares the
// presenter but reports to its own container, and compare the two through the maps that states
// returns. Test windows on the stack count validations and set changes, so a test unregisters its
// window before it returns.
constexpr const char* passwordKey = "OY811/euryhrma";
// The status bits that the property bag keeps besides the validity.
constexpr int32_t persistedFlags = dtm::sfNeedsAck;

// What the frame can see of an element.
struct ElementState {
    vb::Variant value;
    uint8_t unit = 0;
    // Holds only the bits that the mask given to states lets through, so two states compare
    // meaningfully only if they were taken with the same mask.
    int32_t flags = 0;
    bool valid = false;

    friend bool operator==(const ElementState&, const ElementState&) = default;
};

// googletest finds this operator by argument-dependent look-up and prints both sides of a failed
// comparison with it. The unit goes through int because a uint8_t is streamed as a character: unit
// 10 would print a line break. Hex is switched back to dec so that later numbers on the stream
// stay decimal.
std::ostream& operator<<(std::ostream& out, const ElementState& state) {
    return out << state.value << " unit " << int{state.unit} << " flags " << std::hex << state.flags
               << std::dec << (state.valid ? " valid" : " invalid");
}

class DtmDocumentsTest : public DtmFixture {
protected:
    // A second instance, built by start (a new device or a load), then given its environment,
    // language and user as the frame does.
    template <typename Start> std::shared_ptr<dtm::DTMMain> newInstance(Start start) {
        auto instance = std::make_shared<dtm::DTMMain>();
        kpm::DTMContext& instanceContext = instance->DTMContext();
        // The presenter is set before start runs, so errors reported during a load are already
        // collected. It is the same presenter that the fixture's own instance uses, so its error
        // list covers both. The reference cast throws std::bad_cast if the context is of another
        // class.
        dynamic_cast<kpm::RuntimeContext&>(instanceContext).setMessagePresenter(&presenter);
        // An ASSERT inside start leaves only the lambda. newInstance goes on with the remaining
        // steps and still returns an instance, with the failure recorded.
        start(*instance);
        // EXPECT is used because an ASSERT needs a function that returns void.
        EXPECT_TRUE(instance->Environment("FT-102", &otherContainer));
        EXPECT_TRUE(instance->SetLanguage(1033));
        EXPECT_TRUE(instance->Config(kpm::buildUserInformation("maintenance", "Service")));
        return instance;
    }

    // Every element's value, unit and persisted status bits, by key.
    static std::map<std::string, ElementState>
    states(dtm::DTMMain& instance, int32_t flagMask = persistedFlags, bool typed = false) {
        std::map<std::string, ElementState> all;
        const vb::Locale& locale = instance.DTMContext().get_Locale();
        for (const auto& item : instance.DTMContext().get_DataSet().Elements()) {
            const dtm::clsDataElement& element = dtm::element(*item);
            // With typed set, a value is converted to its element's type before it is compared.
            // Empty values and elements of type evtNone have nothing to convert and are taken as
            // they are.
            const bool convert = typed && !element.TransientValue.isEmpty() &&
                                 element.ValueType != dtm::ElementValueType::evtNone;
            // The validity is stored whatever the mask is, so even a mask of 0 still compares
            // value, unit and validity. A name that occurred twice would keep the later element's
            // state.
            all[element.Name] = {convert ? element.GetTypedValue(element.TransientValue, locale)
                                         : element.TransientValue,
                                 element.nUnit, element.StatusFlags() & flagMask,
                                 element.Validity()};
        }
        return all;
    }

    // Reads the device's parameters through the frame's upload request.
    void upload() {
        // Events of an earlier transfer would break the comparison below, which expects exactly
        // one finished upload.
        container.clear();
        ASSERT_TRUE(dtm->UploadRequest("UP1", ""));
        // The request only starts the upload; the transfer completes while the loop runs, so
        // element values are read after this line.
        loop.runUntilIdle();
        ASSERT_EQ(container.eventsNamed("OnUploadFinished"),
                  (std::vector<Event>{{"OnUploadFinished", {systemTag, "UP1", "1"}}}));
    }

    // Gives the live element, so assigning to its TransientValue edits the data set of the
    // fixture's instance directly. The key must name an existing element, and startNew must have
    // run.
    dtm::clsDataElement& at(const std::string& key) {
        return *dtm::element(context().get_DataSet(), key);
    }

    // Takes the events of the second instance, which keeps the exact event lists expected from the
    // fixture's container free of them.
    frame::RecordingContainer otherContainer;
};

TEST_F(DtmDocumentsTest, anUploadAndADownloadThroughTheFramesRequestsReachTheDevice) {
    // The device is made here rather than left to connect, which makes one only if there is none.
    // That way its variables can be set before the first read.
    makeDevice(folder.path());
    device->setVariable("tag", std::string("PUMP7"));
    device->setVariable("message", std::string("PLANT A DOSING"));
    device->setVariable("damping", 7.5);
    startNew();
    connect();
    TestWindow window;
    context().get_GuiManager().RegisterGUI("online", &window, true);

    upload();
    EXPECT_EQ(window.validations, 1);
    // One device variable feeds two elements: the tag appears under its own key and under the key
    // with the tilde.
    EXPECT_EQ(at("UC013/tag").TransientValue, vb::Variant("PUMP7"));
    EXPECT_EQ(at("~/Tag").TransientValue, vb::Variant("PUMP7"));
    EXPECT_EQ(at("message").TransientValue, vb::Variant("PLANT A DOSING"));
    // The device is given a double and the element holds a float. 7.5, like the 12.5 written back
    // below, is exact in both, so plain equality is enough.
    EXPECT_EQ(at("UC015/smoothed_flow_damping").TransientValue, vb::Variant(7.5f));

    at("message").TransientValue = vb::Variant("EDITED MESSAGE");
    at("UC015/smoothed_flow_damping").TransientValue = vb::Variant(12.5f);
    ASSERT_TRUE(dtm->DownloadRequest("DOWN1", ""));
    // Checked before the loop runs: the windows are validated within the request itself, so what a
    // user has typed is taken over before the transfer goes on. The count is 2 because the upload
    // already validated once.
    EXPECT_EQ(window.validations, 2);
    loop.runUntilIdle();
    EXPECT_EQ(container.eventsNamed("OnDownloadFinished"),
              (std::vector<Event>{{"OnDownloadFinished", {systemTag, "DOWN1", "1"}}}));
    EXPECT_EQ(device->text("message"), "EDITED MESSAGE");
    EXPECT_DOUBLE_EQ(device->number("damping"), 12.5);

    // A cancel validates nothing; with no transfer running there is nothing to cancel.
    dtm->CancelAction("DOWN1");
    // Still 2, one from the upload and one from the download.
    EXPECT_EQ(window.validations, 2);
    context().get_GuiManager().UnregisterGUI("online");
}

TEST_F(DtmDocumentsTest, theParameterDocumentReadIntoAFreshInstanceGivesTheSameValues) {
    startNew();
    connect();
    upload();
    // A recognisable value, so that its absence from the fresh instance proves the document left
    // it out.
    at(passwordKey).TransientValue = vb::Variant(int32_t{4711});
    TestWindow window;
    context().get_GuiManager().RegisterGUI("online", &window, true);
    const std::string document = dtm->GetParameters("");
    EXPECT_EQ(window.validations, 1);
    context().get_GuiManager().UnregisterGUI("online");
    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string(document.c_str()));

    // The fresh instance is of the same device type, 60 and 164, so both data sets have the same
    // keys.
    auto fresh = newInstance([](dtm::DTMMain& instance) {
        ASSERT_TRUE(instance.InitNew(kpm::buildDeviceTypeDocument(60, 164)));
    });
    ASSERT_TRUE(fresh->SetParameters("", document));

    // Compared in the elements' own kinds: a value the catalogue starts as an integer is read
    // back as the element's type.
    auto expected = states(*dtm, 0, /*typed=*/true);
    // The mask of 0 makes the flags equal on both sides; values, units and validity are what this
    // round trip has to keep.
    auto loaded = states(*fresh, 0);
    // The password never leaves the instance.
    EXPECT_NE(loaded.at(passwordKey).value, vb::Variant(int32_t{4711}));
    // The password differs on purpose, so it is taken out of the maps before they are compared.
    expected.erase(passwordKey);
    loaded.erase(passwordKey);
    for (const auto& [key, state] : expected) {
        SCOPED_TRACE(key);
        // A key that the fresh instance lacks makes at throw, which fails the test. An element
        // that exists only in the fresh instance goes unnoticed, as the loop follows the expected
        // keys.
        EXPECT_EQ(loaded.at(key), state);
    }
}

TEST_F(DtmDocumentsTest, aSavedInstanceLoadsWithEveryValueUnitAndFlagAndIsEvaluatedOnce) {
    startNew();
    connect();
    upload();
    at(passwordKey).TransientValue = vb::Variant(int32_t{4711});
    // Gives one element a persisted flag, so the comparison also covers a status bit that is set.
    // The same flag is what makes the loaded data set invalid further down.
    at("CMD140/current_zero_pct").SetStatusFlag(dtm::sfNeedsAck);
    kpm::MemoryPropertyBag bag;
    dtm->WriteProperties(bag);

    TestWindow window;
    auto fresh = newInstance([&](dtm::DTMMain& instance) {
        // The window has to be registered before the read, or the change notice sent during the
        // load would not be counted.
        instance.DTMContext().get_GuiManager().RegisterGUI("online", &window, true);
        instance.ReadProperties(bag);
    });
    auto expected = states(*dtm);
    auto loaded = states(*fresh);
    // A third instance that loads nothing supplies the starting values. Without it the comparison
    // could pass merely because the saved and the loaded instance both kept their defaults.
    const auto initial = states(*newInstance([](dtm::DTMMain& instance) {
        ASSERT_TRUE(instance.InitNew(kpm::buildDeviceTypeDocument(60, 164)));
    }));
    // The password is stored empty.
    EXPECT_TRUE(loaded.at(passwordKey).value.isEmpty());
    // Taking the key out of expected is enough, since the loop looks up only the keys found there.
    expected.erase(passwordKey);
    int changed = 0;
    for (const auto& [key, state] : expected) {
        SCOPED_TRACE(key);
        EXPECT_EQ(loaded.at(key), state);
        // Counts the elements whose saved state differs from that of a new instance, which are the
        // ones that show the load did something.
        changed += initial.at(key) == state ? 0 : 1;
    }
    EXPECT_GT(changed, 100); // the upload gave most elements values of the device

    // The data model heard of the whole loaded data set once and judged it: an element to be
    // acknowledged makes it invalid.
    EXPECT_EQ(window.parameterSetChanges, 1);
    kpm::DataSet& loadedSet = fresh->DTMContext().get_DataSet();
    EXPECT_EQ(loadedSet.get_DataSetState(), kpm::DataSetState::dssInvalid);
    // Loading fills the data set but must not mark it as edited.
    EXPECT_FALSE(loadedSet.get_ModifiedState());
    // The list is shared by the three instances of this test, so none of them may have reported an
    // error.
    EXPECT_TRUE(presenter.errors.empty()) << testing::PrintToString(presenter.errors);
    fresh->DTMContext().get_GuiManager().UnregisterGUI("online");
}

// The cast gives a null pointer if the extension is absent or of another class. The callers use
// the result at once, so the instance must have its archive extension.
std::shared_ptr<kpm::ArchiveData> archiveOf(dtm::DTMMain& instance) {
    return std::dynamic_pointer_cast<kpm::ArchiveData>(
        instance.DTMContext().GetExtension("ArchiveData"));
}

// The default handed over is an empty Variant, for a bag that holds no such entry.
std::string archiveEntry(kpm::MemoryPropertyBag& bag) {
    return bag.ReadProperty("ArchiveData", vb::Variant()).asString();
}

TEST_F(DtmDocumentsTest, aDamagedArchiveLosesOnlyItsDamagedLineAndAnUnreadableOneIsSavedAsItWas) {
    startNew();
    for (int i = 0; i < 100; ++i) {
        // A date counts in days, so i / 86400 puts the samples one second apart: from 45500.25,
        // which is six in the morning, to 99 seconds later.
        const vb::Date time{45'500.25 + i / 86'400.0};
        archiveOf(*dtm)->addSample("observe_flow_value", time, i * 0.5, "m3/h");
        archiveOf(*dtm)->addSample("CMD002/AO1_analog_value", time, 4 + i * 0.1, "mA");
    }
    kpm::MemoryPropertyBag bag;
    dtm->WriteProperties(bag);
    const std::string saved = archiveEntry(bag);
    // The 11th line: a sample of the first curve (the curves go in the order of their keys).
    std::size_t start = 0;
    // Each pass moves start behind the next line break. The first pass skips the opening line, and
    // after ten passes start is at the first character of the 11th line.
    for (int line = 0; line < 10; ++line) {
        start = saved.find('\n', start) + 1;
    }
    // The end lies behind the line break, so the range from start to end is one whole line and
    // cutting it out leaves no blank line.
    const std::size_t end = saved.find('\n', start) + 1;
    // The replacement has a decimal comma in 4,5, while the dates and values of the archive text
    // use a point. That makes this single line unreadable and leaves its neighbours intact.
    const std::string damaged = saved.substr(0, start) + "45500.3 4,5 m3/h\n" + saved.substr(end);
    bag.WriteProperty("ArchiveData", vb::Variant(damaged), vb::Variant());

    auto loaded = newInstance([&](dtm::DTMMain& instance) { instance.ReadProperties(bag); });
    EXPECT_EQ(presenter.errors,
              std::vector<std::string>{"The archive of measured values in the project is damaged: "
                                       "1 line could not be read and is left out. The other "
                                       "samples are loaded."});
    // The lost sample belongs to this curve because its key sorts first: a capital C comes before
    // a small o. 100 samples less one are 99, and the other curve keeps its 100.
    EXPECT_EQ(archiveOf(*loaded)->samples("CMD002/AO1_analog_value").size(), 99u);
    EXPECT_EQ(archiveOf(*loaded)->samples("observe_flow_value").size(), 100u);
    kpm::MemoryPropertyBag resaved;
    loaded->WriteProperties(resaved);
    // Once loaded, the damaged line is gone for good: the next save writes the original text
    // without it.
    EXPECT_EQ(archiveEntry(resaved), saved.substr(0, start) + saved.substr(end));

    // An entry of which nothing can be read is saved again as it stood, until the archive
    // records anew.
    presenter.errors.clear();
    // Only the opening line is exchanged and the sample lines stay as they were, so it is the
    // opening line alone that makes the whole entry unreadable.
    const std::string unreadable = "archive 7\n" + saved.substr(saved.find('\n') + 1);
    bag.WriteProperty("ArchiveData", vb::Variant(unreadable), vb::Variant());
    auto kept = newInstance([&](dtm::DTMMain& instance) { instance.ReadProperties(bag); });
    EXPECT_EQ(presenter.errors,
              std::vector<std::string>{"The archive of measured values in the project could not "
                                       "be read. It shows empty; the project keeps it as it was "
                                       "until the archive records new values."});
    EXPECT_TRUE(archiveOf(*kept)->empty());
    // The bag still holds the entry of the previous save, so the comparison below also proves that
    // this save overwrites it.
    kept->WriteProperties(resaved);
    EXPECT_EQ(archiveEntry(resaved), unreadable);
    kept->WriteProperties(resaved);
    EXPECT_EQ(archiveEntry(resaved), unreadable) << "a second save keeps it too";
    // The first new sample ends the keeping of the old text. From here on a save writes what the
    // archive itself holds, and the unreadable entry is replaced.
    ASSERT_TRUE(archiveOf(*kept)->addSample("observe_flow_value", vb::Date{45'600.0}, 1.0, "m3/h"));
    kept->WriteProperties(resaved);
    EXPECT_EQ(archiveEntry(resaved), archiveOf(*kept)->toText());
}

TEST_F(DtmDocumentsTest, aParameterDocumentThatTheRuntimeCannotTakeAnswersFalseAndEndsTheUpdate) {
    startNew();
    TestWindow window;
    context().get_GuiManager().RegisterGUI("online", &window, true);
    // A copy, not a reference into the element, so it still holds the old value after the calls.
    const vb::Variant before = at("UC015/flow_urv").TransientValue;
    struct Case {
        const char* what;
        std::string document;
    };
    // The first document is not even well-formed, as its elements are never closed. The second
    // parses and names an existing element, but its unit 300 does not fit the 8 bits of a unit
    // code, whose largest value is 255. Its number 5 must not be taken over either.
    const Case cases[] = {
        {"no parameter document", "<FDT><DtmParameter>"},
        {"a unit that names no unit code",
         "<FDT xmlns=\"x-schema:DTMParameterSchema.xml\" "
         "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><DtmParameter>"
         "<DtmVariable name=\"UC015/\"><DtmVariable name=\"flow_urv\"><fdt:Value>"
         "<fdt:Display string=\"5[#300]\"/></fdt:Value></DtmVariable></DtmVariable>"
         "</DtmParameter></FDT>"},
    };
    int updates = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(dtm->SetParameters("", c.document));
        // A refused document still ends with one change notice to the windows, so the count goes
        // to 1 after the first case and to 2 after the second.
        EXPECT_EQ(window.parameterSetChanges, ++updates);
        EXPECT_EQ(at("UC015/flow_urv").TransientValue, before);
    }
    // No window validation precedes reading a document.
    EXPECT_EQ(window.validations, 0);
    context().get_GuiManager().UnregisterGUI("online");
}

// The documentation section indices in a documentation document, with the keys of each.
std::map<int, std::vector<std::string>> sectionsOf(const std::string& documentation) {
    pugi::xml_document document;
    // The text is attached to the failure, since a document that does not parse gives an empty map
    // and says nothing more.
    EXPECT_TRUE(document.load_string(documentation.c_str())) << documentation;
    std::map<int, std::vector<std::string>> sections;
    for (pugi::xml_node section :
         document.child("FDT").child("DtmDocumentation").children("DocumentationSection")) {
        // The index operator creates the entry even if the section has no variables, so an empty
        // section differs from one that is absent. An index attribute that is missing reads as 0.
        auto& keys = sections[section.attribute("index").as_int()];
        for (pugi::xml_node variable : section.children("DtmVariable")) {
            keys.emplace_back(variable.attribute("key").value());
        }
    }
    return sections;
}

TEST_F(DtmDocumentsTest, theDocumentationHoldsTheSectionsOfTheFunctionOrOfTheSelector) {
    startNew();
    // The elements of each section, in data-set order.
    std::map<int, std::vector<std::string>> members;
    for (const auto& item : context().get_DataSet().Elements()) {
        for (int section = 0; section <= 11; ++section) {
            // Each section has its own bit in the element mode, from 0x10000 for section 0 up to
            // 0x8000000 for section 11. An element with several of these bits is listed in several
            // sections.
            if ((item->get_ElementMode() & (0x10000 << section)) != 0) {
                members[section].push_back(item->get_Name());
            }
        }
    }
    // Guards the cases that expect section 11: with no members they would compare empty lists and
    // prove little.
    ASSERT_FALSE(members[11].empty());
    std::vector<int> all;
    for (int section = 0; section <= 11; ++section) {
        all.push_back(section);
    }
    struct Case {
        int32_t functionId;
        std::optional<std::string> selector;
        std::vector<int> sections;
    };
    // Without a selector the function decides: 14 gives section 11, and 15 gives all twelve. A
    // numeric selector overrides it, so function 10 with "11" gives section 11 instead of 9.
    // Numbers outside 0 to 11 give no section, and neither does function 501, even with the valid
    // selector 3. For function 15 an empty or non-numeric selector still gives all.
    const Case cases[] = {
        {10, std::nullopt, {9}}, {11, std::nullopt, {7}},  {12, std::nullopt, {4}},
        {13, std::nullopt, {5}}, {14, std::nullopt, {11}}, {15, std::nullopt, all},
        {15, "", all},           {15, "abc", all},         {14, "0", {0}},
        {10, "11", {11}},        {14, "12", {}},           {14, "-1", {}},
        {14, "1e12", {}},        {501, "3", {}},           {501, std::nullopt, {}},
    };
    TestWindow window;
    context().get_GuiManager().RegisterGUI("online", &window, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.functionId) + " / " + c.selector.value_or("(none)"));
        const std::string text =
            dtm->GetDocumentation(kpm::buildFunctionCall(c.functionId, c.selector));
        std::map<int, std::vector<std::string>> expected;
        for (int section : c.sections) {
            // A section without elements gets an empty list here, so the document must still
            // contain that section.
            expected[section] = members[section];
        }
        EXPECT_EQ(sectionsOf(text), expected);
        // The picture's placeholder must have been replaced, even in a document without sections.
        EXPECT_EQ(text.find("device.gif"), std::string::npos);
    }
    // Each of the 15 calls validates the windows once, including those that yield no section. This
    // is checked before the next call, which is not part of the cases.
    EXPECT_EQ(window.validations, static_cast<int>(std::size(cases)));
    // A function call without an id gives an empty string rather than an empty document.
    EXPECT_EQ(dtm->GetDocumentation("<FDT><FunctionCall/></FDT>"), "");
    context().get_GuiManager().UnregisterGUI("online");
}

TEST_F(DtmDocumentsTest, theWindowsAreNamedByTheirFunctionsAndOnlyARegisteredClassHasAClassId) {
    startNew();
    EXPECT_EQ(dtm->GetActiveXProgId(kpm::buildFunctionCall(14, std::nullopt)),
              "wb63k519_1_00.ctlOnlineParam");
    // 19 lies just above the functions 10 to 18 that the loop below finds registered windows for;
    // 9, tried at the end, lies just below.
    EXPECT_EQ(dtm->GetActiveXProgId(kpm::buildFunctionCall(19, std::nullopt)), "");
    EXPECT_EQ(dtm->GetActiveXProgId("<FDT/>"), "");
    // The request is refused even for a function that has a window: the frame gets the window's
    // name or class id instead.
    EXPECT_FALSE(dtm->InvokeFunctionRequest("call-1", kpm::buildFunctionCall(14, std::nullopt)));
    EXPECT_FALSE(dtm->InvokeFunctionRequest("call-2", "<FDT/>"));

    const std::string onlineCall = kpm::buildFunctionCall(14, std::nullopt);
    EXPECT_EQ(dtm->GetActiveXGuid(onlineCall), ""); // not registered yet
    // The registry belongs to the process, not to this instance, so what is registered here would
    // be seen by later tests unless it is taken out again.
    os::ClassRegistry& registry = os::Process::instance().classes();
    const std::vector<dtm::DtmClass> classes = dtm::dtmClasses();
    ASSERT_TRUE(dtm::registerDtmClasses(registry, classes));
    for (int32_t id = 10; id <= 18; ++id) {
        SCOPED_TRACE(id);
        const std::string guid = dtm->GetActiveXGuid(kpm::buildFunctionCall(id, std::nullopt));
        const std::optional<os::Guid> expected = registry.clsidOf(dtm::GuiProgIdForFunction(id));
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(guid, dtm::GuidToString(*expected));
        // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
        EXPECT_EQ(guid.size(), 38U);
        EXPECT_EQ(guid.front(), '{');
    }
    EXPECT_EQ(dtm->GetActiveXGuid(kpm::buildFunctionCall(9, std::nullopt)), "");
    dtm::unregisterDtmClasses(registry, classes);
}

TEST_F(DtmDocumentsTest, theInformationNamesTheDtmItsDeviceTypeAndTheIconInTheLanguageChosen) {
    // startNew would select English, and this part needs an instance for which no language has
    // been chosen.
    create();
    ASSERT_TRUE(dtm->InitNew(kpm::buildDeviceTypeDocument(60, 164)));
    // A language id that the dictionary lacks, given while no language is selected yet: its
    // primary language is selected.
    kpm::IPrivateDataModel* model = context().get_DataSet().DataModel();
    // The data model is detached while the id is set, so that the id is stored without a language
    // being selected; the check for 0 below confirms it. The model is put back before the
    // information is asked for.
    runtime().setDataModel(nullptr);
    context().get_GuiManager().put_LanguageId(2055);
    runtime().setDataModel(model);
    ASSERT_EQ(context().get_Dictionary().CurrentLanguage(), 0);

    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(dtm->GetInformation().c_str()));
    // The low ten bits of a language id are its primary language: 2055 is 2048 + 7, which leaves
    // 7, German. Asking for the information is what selects it.
    EXPECT_EQ(context().get_Dictionary().CurrentLanguage(), 7);
    // pugixml does not resolve namespaces, so the prefix is simply part of the name to look for.
    const pugi::xml_node type =
        document.child("FDT").child("DtmInfo").child("DtmDeviceTypes").child("fdt:DtmDeviceType");
    EXPECT_STREQ(type.attribute("manufacturerId").value(), "60");
    EXPECT_STREQ(type.attribute("deviceTypeId").value(), "164");
    // The two escaped bytes are the UTF-8 form of the letter ü.
    EXPECT_STREQ(type.attribute("descriptor").value(),
                 "HART-Signalumformer f\xC3\xBCr die Durchflussmessung");
    EXPECT_EQ(std::filesystem::path(type.attribute("deviceIcon").value()),
              folder / "Resources" / "device.ico");
    EXPECT_STRNE(document.child("FDT").child("DtmInfo").attribute("name").value(), "");

    // Once a language is selected the information keeps to the dictionary's.
    ASSERT_TRUE(dtm->SetLanguage(1033));
    // Loading again discards the old tree, and the node in type with it, so the path is walked
    // anew below.
    ASSERT_TRUE(document.load_string(dtm->GetInformation().c_str()));
    EXPECT_STREQ(document.child("FDT")
                     .child("DtmInfo")
                     .child("DtmDeviceTypes")
                     .child("fdt:DtmDeviceType")
                     .attribute("descriptor")
                     .value(),
                 "HART signal converter for flow measurement");
}

TEST_F(DtmDocumentsTest, aProgramFolderWithMarkupCharactersStaysTextInTheDocuments) {
    // Holds all five characters that XML has predefined entities for.
    const std::filesystem::path odd = folder / "Plant & <Co> \"A\" 'B'";
    std::filesystem::copy(testsupport::ProgramFolder::resourcesSource(), odd,
                          std::filesystem::copy_options::recursive);
    // Set before startNew so that the instance works with this folder from the start. The
    // fixture's destructor resets it.
    os::Process::instance().programFolder().set(odd);
    startNew();

    pugi::xml_document documentation;
    ASSERT_TRUE(documentation.load_string(
        dtm->GetDocumentation(kpm::buildFunctionCall(14, std::nullopt)).c_str()));
    // Reading the attribute through the parser undoes the escaping, so the path must come back
    // exactly. A raw double quote would end the attribute early and cut the path short.
    EXPECT_EQ(std::filesystem::path(documentation.child("FDT")
                                        .child("DtmDocumentation")
                                        .child("fdt:DeviceImage")
                                        .attribute("file")
                                        .value()),
              odd / "Resources" / "Device.bmp");

    pugi::xml_document information;
    ASSERT_TRUE(information.load_string(dtm->GetInformation().c_str()));
    EXPECT_EQ(std::filesystem::path(information.child("FDT")
                                        .child("DtmInfo")
                                        .child("DtmDeviceTypes")
                                        .child("fdt:DtmDeviceType")
                                        .attribute("deviceIcon")
                                        .value()),
              odd / "Resources" / "device.ico");
}

// True when the text holds a character that XML 1.0 forbids, raw or as a character reference.
bool holdsForbiddenCharacter(const std::string& text) {
    for (const char c : text) {
        // A plain char may be signed. Without the cast the bytes of a UTF-8 letter would be
        // negative, fall below 0x20 and be reported as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            return true;
        }
    }
    // A character reference may stand for the three control characters that XML allows only.
    for (std::size_t at = text.find("&#"); at != std::string::npos; at = text.find("&#", at + 2)) {
        const std::string reference = text.substr(at, text.find(';', at) - at);
        // Only these two-digit decimal spellings pass. Another spelling of the same character,
        // such as &#9, counts as forbidden, and so does a reference to a printable character.
        if (reference != "&#09" && reference != "&#10" && reference != "&#13") {
            return true;
        }
    }
    return false;
}

TEST_F(DtmDocumentsTest, aValueWithCharactersThatXmlForbidsNeverBreaksADocument) {
    startNew();
    struct Case {
        const char* key;
        std::string value;
        std::string shown;     // in the documents
        std::string roundTrip; // what a fresh instance takes from the parameter document
        int32_t inputError;    // the round trip's input check
    };
    // U+FFFD, the Unicode replacement character, in UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    // The first literal is split because a hex escape takes in every hex digit that follows, so B
    // would become part of it. 0xFF is no control character but can never occur in UTF-8, so it is
    // replaced as well, one replacement for each byte. A tab is allowed and survives as a
    // character reference: written raw in an attribute, it would be read back as a space.
    const Case cases[] = {
        {"CMD148/user_vol_text", std::string("A\x01") + "B", "A" + replacement + "B",
         "A" + replacement + "B", 0},
        {"CMD148/user_vol_text", "\x1B[2J", replacement + "[2J", replacement + "[2J", 0},
        {"UC013/descriptor", std::string("X\x07\xFF") + "Y", "X" + replacement + replacement + "Y",
         "X" + replacement + replacement + "Y", 0},
        {"CMD148/user_time_text", "H\tR", "H&#09;R", "H\tR", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + (" " + c.shown));
        at(c.key).TransientValue = vb::Variant(c.value);
        const std::string parameters = dtm->GetParameters("");
        const std::string documentation =
            dtm->GetDocumentation(kpm::buildFunctionCall(15, std::nullopt));
        for (const std::string* document : {&parameters, &documentation}) {
            EXPECT_FALSE(holdsForbiddenCharacter(*document));
            pugi::xml_document parsed;
            ASSERT_TRUE(parsed.load_string(document->c_str()));
        }
        // The match includes the attribute's quotes, so the whole value is compared and not just a
        // part of it.
        EXPECT_NE(parameters.find("string=\"" + c.shown + "\""), std::string::npos);
        EXPECT_NE(documentation.find(c.shown), std::string::npos);
        // The element keeps its value; only the documents show the replacement.
        EXPECT_EQ(at(c.key).TransientValue, vb::Variant(c.value));

        // A new instance for each case, so a value taken over from an earlier case cannot pass for
        // this one's.
        auto fresh = newInstance([](dtm::DTMMain& instance) {
            ASSERT_TRUE(instance.InitNew(kpm::buildDeviceTypeDocument(60, 164)));
        });
        ASSERT_TRUE(fresh->SetParameters("", parameters));
        const dtm::clsDataElement& taken = *dtm::element(fresh->DTMContext().get_DataSet(), c.key);
        EXPECT_EQ(taken.TransientValue, vb::Variant(c.roundTrip));
        // The mask picks out the four status bits of the input check; 0 means that the value with
        // its replacements was accepted.
        EXPECT_EQ(taken.StatusFlags() & 0xF000, c.inputError);
    }
}

TEST_F(DtmDocumentsTest, thePicturesPlaceholdersAreReplacedWhereverTheyStandInTheirOwnCase) {
    // The placeholder stands in two attributes, and a third differs from it only in its capital D.
    // This tells replacing every occurrence from replacing the first, and a case-sensitive match
    // from a loose one.
    folder.writeFile("XMLData/DTMDoc.xml",
                     "<FDT xmlns=\"x-schema:DTMDocumentationSchema.xml\" "
                     "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><DtmDocumentation>"
                     "<fdt:DeviceImage file=\"device.gif\" small=\"device.gif\" "
                     "other=\"Device.gif\"/></DtmDocumentation></FDT>");
    // Neither device type has a deviceIcon attribute, so the icons read below must have been
    // added, and to both types, not just to the one this instance was created for.
    folder.writeFile("XMLData/DTMInformation.xml",
                     "<FDT xmlns=\"x-schema:DTMInformationSchema.xml\" "
                     "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><DtmInfo><DtmDeviceTypes>"
                     "<fdt:DtmDeviceType manufacturerId=\"60\" deviceTypeId=\"164\">"
                     "<fdt:VersionInformation name=\"MVC340\"/></fdt:DtmDeviceType>"
                     "<fdt:DtmDeviceType manufacturerId=\"60\" deviceTypeId=\"165\">"
                     "<fdt:VersionInformation name=\"MVC341\"/></fdt:DtmDeviceType>"
                     "</DtmDeviceTypes></DtmInfo></FDT>");
    startNew();
    const std::string picture = (folder / "Resources" / "Device.bmp").string();
    pugi::xml_document documentation;
    ASSERT_TRUE(documentation.load_string(
        dtm->GetDocumentation(kpm::buildFunctionCall(14, std::nullopt)).c_str()));
    const pugi::xml_node image =
        documentation.child("FDT").child("DtmDocumentation").child("fdt:DeviceImage");
    EXPECT_EQ(image.attribute("file").value(), picture);
    EXPECT_EQ(image.attribute("small").value(), picture);
    // The spelling with the capital D is not the placeholder and stays as it was.
    EXPECT_STREQ(image.attribute("other").value(), "Device.gif");

    pugi::xml_document information;
    ASSERT_TRUE(information.load_string(dtm->GetInformation().c_str()));
    std::vector<std::string> icons;
    // Walks over all the children, so an extra node would add an entry and fail the comparison
    // with exactly two icons.
    for (pugi::xml_node type : information.child("FDT").child("DtmInfo").child("DtmDeviceTypes")) {
        icons.emplace_back(type.attribute("deviceIcon").value());
    }
    const std::string icon = (folder / "Resources" / "device.ico").string();
    EXPECT_EQ(icons, (std::vector<std::string>{icon, icon}));
}

} // namespace
