// The documents the runtime builds for the frame (function list, documentation, information,
// parameter document) around the nodes that the elements fill.

#include "interfaces/kpm/Dictionary.h"
#include "kpm/DocumentationBuilder.h"
#include "kpm/FunctionListBuilder.h"
#include "kpm/InformationBuilder.h"
#include "kpm/RuntimeContext.h"
#include "os/Process.h"

#include "DocumentElements.h"
#include "RuntimeFakes.h"
#include "support/ProgramFolder.h"
#include "support/VbAssertions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kpmtest::DocumentElement;

// The values of an attribute over the child elements named element of node, in order.
std::vector<std::string> attributes(pugi::xml_node node, const char* element, const char* name) {
    // A child without the attribute adds "", so the list has one value for each matching child. A
    // null node gives an empty list, which lets a failed search show up in the comparison.
    std::vector<std::string> values;
    for (pugi::xml_node child : node.children(element)) {
        values.emplace_back(child.attribute(name).value());
    }
    return values;
}

// A data model with a fixed identity, so that the information document can be compared with known
// values.
class IdentityModel : public kpmtest::RecordingModel {
public:
    using RecordingModel::RecordingModel;
    std::string DTMName() const override { return "MVC340 DTM"; }
    std::string DTMVendor() const override { return "Flow & Co"; }
    std::string DTMVersion() const override { return "3.0.12"; }
    vb::Variant DTMDate() const override { return vb::Variant(vb::Date{46000.0}); }
    std::string DTMDescriptor() const override { return "Device type manager"; }
};

// Holds a runtime context that finds its templates in a folder of the test's own. The folder is
// declared before the context and so outlives it.
class RuntimeDocumentsTest : public ::testing::Test {
protected:
    RuntimeDocumentsTest() {
        // The data path is given to the context and the folder to the process singleton. Both have
        // to name the same place, since the tests use templates and a dictionary from it.
        context.get_XmlSupport().put_XmlDataPath(folder / "XMLData");
        os::Process::instance().programFolder().set(folder.path());
        context.setSystemTag("FT-101");
    }
    // The singleton outlives the fixture, so its folder is taken back here for the tests that
    // follow.
    ~RuntimeDocumentsTest() override { os::Process::instance().programFolder().reset(); }

    // Puts an element into the data set and returns it as well, so that a test can look at the
    // same object after the runtime has worked on it. The mode bits are set before the element is
    // added.
    std::shared_ptr<DocumentElement> add(const std::string& key, vb::Variant value = {},
                                         int32_t mode = 0) {
        auto element = std::make_shared<DocumentElement>(key, std::move(value));
        element->put_ElementMode(mode);
        context.dataSet().Add(element);
        return element;
    }

    // Parses into the fixture's one document, so each call invalidates the nodes returned by the
    // call before. The child is looked up below the FDT root and is a null node if it is missing.
    pugi::xml_node parse(const std::string& text, const char* child) {
        EXPECT_TRUE(document.load_string(text.c_str())) << text;
        return document.child("FDT").child(child);
    }

    void useGerman() {
        // The result of the load is not checked here, because a failed first load makes the
        // selection fail. That assertion ends only this helper, not the test that called it.
        context.get_Dictionary().Load(context, "DTMDictionary");
        ASSERT_TRUE(context.get_Dictionary().SelectLanguage(7, false));
    }

    testsupport::ProgramFolder folder;
    kpm::RuntimeContext context;
    pugi::xml_document document;
};

TEST_F(RuntimeDocumentsTest, theFunctionListSwitchesItsGroupsAndNamesItsFunctions) {
    useGerman();
    kpm::FunctionListBuilder builder;
    // Force is switched on and then off and ends as "0". OnlineParam is only switched off,
    // Archiving only on, and the three groups not mentioned come out as "1".
    builder.DisableFunction("OnlineParam", 0, 0);
    builder.EnableFunction("Force");
    builder.DisableFunction("Force", 1, 2); // the last word counts
    builder.EnableFunction("Archiving");

    const pugi::xml_node functions = parse(builder.Build(context, "DTMFunctions"), "DtmFunctions");
    EXPECT_EQ(attributes(functions, "FunctionGroup", "name"),
              (std::vector<std::string>{"OnlineParam", "Force", "Observe", "SaveLoadDataSets",
                                        "Characteristic", "Archiving"}));
    EXPECT_EQ(attributes(functions, "FunctionGroup", "enabled"),
              (std::vector<std::string>{"0", "0", "1", "1", "1", "1"}));
    EXPECT_EQ(attributes(functions.child("StandardFunctions"), "fdt:Function", "functionId"),
              (std::vector<std::string>{"10", "12", "18"}));
    const pugi::xml_node online = functions.find_child_by_attribute("name", "OnlineParam");
    // The name is the German text of the selected language, and the textKey attribute must not be
    // left in the finished document.
    EXPECT_STREQ(online.child("fdt:Function").attribute("name").value(), "Online-Parametrierung");
    EXPECT_FALSE(online.child("fdt:Function").attribute("textKey"));
    // The namespace stands on the root, which is reached through the fixture's document because
    // parse returns only the child.
    EXPECT_EQ(std::string(document.child("FDT").attribute("xmlns").value()),
              "x-schema:DTMFunctionsSchema.xml");
}

TEST_F(RuntimeDocumentsTest, aMissingTemplateIsAClearError) {
    kpm::FunctionListBuilder functions;
    // 53 is Visual Basic's "File not found". A template that exists but cannot be parsed gives 5,
    // "Invalid procedure call or argument", so the two cases can be told apart.
    EXPECT_VB_ERROR(functions.Build(context, "NoSuchTemplate"), 53);
    folder.writeFile("XMLData/Broken.xml", "<FDT><DtmFunctions>");
    EXPECT_VB_ERROR(functions.Build(context, "Broken"), 5);
    kpm::DocumentationBuilder documentation;
    EXPECT_VB_ERROR(documentation.Build(context, "NoSuchTemplate", -1, ""), 53);
}

TEST_F(RuntimeDocumentsTest, theDocumentationHoldsTheSelectedSectionsWithTheirElements) {
    // The mode bits decide which sections an element belongs to. Bit 16 (0x10000) leads to section
    // index 0 and bit 23 (0x800000) to index 7, so the index is the bit number less 16. "a" has
    // both bits, and "d" has none and belongs nowhere.
    add("a", vb::Variant("1"), 0x10000 | 0x800000);
    add("b", vb::Variant("2"), 0x20000);
    add("c", vb::Variant("3"), 0x800000);
    add("d", vb::Variant("4"), 0);

    kpm::DocumentationBuilder builder;
    const pugi::xml_node documentation =
        parse(builder.Build(context, "DTMDoc", 0x10000 | 0x800000, ""), "DtmDocumentation");
    EXPECT_STREQ(documentation.attribute("systemTag").value(), "FT-101");
    EXPECT_STREQ(documentation.child("fdt:DeviceImage").attribute("file").value(), "device.gif");
    // Only the two sections asked for appear. "b" has bit 17, which was not asked for, so its
    // section is left out.
    EXPECT_EQ(attributes(documentation, "DocumentationSection", "index"),
              (std::vector<std::string>{"0", "7"}));
    const pugi::xml_node observe = documentation.find_child_by_attribute("index", "7");
    EXPECT_STREQ(observe.attribute("name").value(), "Observation");
    // Both elements with bit 23 are there, in the order in which they were added.
    EXPECT_EQ(attributes(observe, "DtmVariable", "key"), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(attributes(observe, "DtmVariable", "fdt:display"),
              (std::vector<std::string>{"1", "3"}));

    // With no section bit the frame of the document is still built, with the device image but
    // without sections. The nodes read above are invalid from here on.
    const pugi::xml_node none = parse(builder.Build(context, "DTMDoc", 0, ""), "DtmDocumentation");
    EXPECT_FALSE(none.child("DocumentationSection"));
    EXPECT_TRUE(none.child("fdt:DeviceImage"));
}

TEST_F(RuntimeDocumentsTest, theInformationCarriesTheIdentityAndTheSupportedDeviceTypes) {
    kpm::InformationBuilder builder;
    // 91 is Visual Basic's "Object variable not set". The builder raises it and does not return a
    // document without an identity.
    EXPECT_VB_ERROR(builder.Build(context), 91); // no data model yet

    kpmtest::CallLog log;
    IdentityModel model(log);
    // The context is given a plain pointer, so the model has to stay alive while the document is
    // built.
    context.setDataModel(&model);
    useGerman();
    const pugi::xml_node info = parse(builder.Build(context), "DtmInfo");
    EXPECT_STREQ(info.attribute("name").value(), "MVC340 DTM");
    EXPECT_STREQ(info.attribute("vendor").value(), "Flow & Co");
    EXPECT_STREQ(info.attribute("version").value(), "3.0.12");
    EXPECT_STREQ(info.attribute("descriptor").value(), "Device type manager");
    // Only the presence of a date is checked, which keeps the test free of its text format.
    EXPECT_STRNE(info.attribute("date").value(), "");
    const pugi::xml_node type = info.child("DtmDeviceTypes").child("fdt:DtmDeviceType");
    EXPECT_STREQ(type.attribute("manufacturerId").value(), "60");
    EXPECT_STREQ(type.attribute("deviceTypeId").value(), "164");
    EXPECT_STREQ(type.attribute("deviceIcon").value(), "PathToDeviceIcon");
    // This text comes in German because the dictionary was set to language 7 before the build.
    EXPECT_STREQ(type.attribute("descriptor").value(),
                 "HART-Signalumformer für die Durchflussmessung");
    EXPECT_STREQ(type.child("fdt:VersionInformation").attribute("name").value(), "MVC340");
}

// Adds a small data set with one group, so that the parameter document can be checked in both
// directions: written from the elements and read back into them.
class ParameterDocumentTest : public RuntimeDocumentsTest {
protected:
    ParameterDocumentTest() {
        message = add("message", vb::Variant("HELLO"));
        // The key of a group ends in a slash, and the two members after it begin with that key.
        // For "CMD159/pulse_value_P" no group element exists, so it stays at the top level.
        group = add("CMD148/");
        text = add("CMD148/user_vol_text", vb::Variant("LITER"));
        factor = add("CMD148/user_vol_factor", vb::Variant("0.5"));
        pulse = add("CMD159/pulse_value_P", vb::Variant("10"));
        // The key "X/extra" does not show that it belongs to the group, so the membership is
        // stated explicitly, before the element is added.
        context.dataSet().SetGroupMembership("X/extra", "CMD148/");
        extra = add("X/extra", vb::Variant("7"));
    }

    // A parameter document with the given variables.
    static std::string documentWith(const std::string& variables) {
        return "<FDT xmlns=\"x-schema:DTMParameterSchema.xml\" "
               "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><DtmParameter>" +
               variables + "</DtmParameter></FDT>";
    }
    // The value and the name go into the XML unescaped, so they must not contain markup. Nodes
    // passed as inner become children of the variable, which is how the members of a group are
    // nested.
    static std::string variable(const std::string& name, const std::string& value,
                                const std::string& inner = "") {
        return "<DtmVariable name=\"" + name + "\"><fdt:Value><fdt:Display string=\"" + value +
               "\"/></fdt:Value>" + inner + "</DtmVariable>";
    }

    kpm::ParameterDocument& parameters() { return context.get_ParameterDocument(); }

    // Shared with the data set, so what the runtime does to an element can be read here.
    std::shared_ptr<DocumentElement> message, group, text, factor, pulse, extra;
};

TEST_F(ParameterDocumentTest, aGroupsMembersSitInsideItsNodeUnderTheirFieldNames) {
    const pugi::xml_node root = parse(parameters().GetParameters(context, "", 64), "DtmParameter");
    // Six elements give only three top-level nodes, because the members of the group are moved
    // into the group's node.
    EXPECT_EQ(attributes(root, "DtmVariable", "name"),
              (std::vector<std::string>{"message", "CMD148/", "CMD159/pulse_value_P"}));
    const pugi::xml_node groupNode = root.find_child_by_attribute("name", "CMD148/");
    // Inside the group the key is shortened by the group's own: "CMD148/user_vol_text" becomes
    // "user_vol_text". "X/extra" does not begin with it and keeps its full name.
    EXPECT_EQ(attributes(groupNode, "DtmVariable", "name"),
              (std::vector<std::string>{"user_vol_text", "user_vol_factor", "X/extra"}));
    EXPECT_STREQ(groupNode.find_child_by_attribute("name", "user_vol_text")
                     .child("fdt:Value")
                     .child("fdt:Display")
                     .attribute("string")
                     .value(),
                 "LITER");

    const pugi::xml_node one =
        parse(parameters().GetParameters(context, "CMD148/user_vol_text", 64), "DtmParameter");
    // Asked for by itself, a member stands at the top level without its group's node, so it needs
    // its full key as name.
    EXPECT_EQ(attributes(one, "DtmVariable", "name"),
              (std::vector<std::string>{"CMD148/user_vol_text"}));
    EXPECT_VB_ERROR(parameters().GetParameters(context, "NoSuchElement", 64), 5);
}

TEST_F(ParameterDocumentTest, eachNodeReachesOnlyTheElementItNames) {
    text->inputError = 0x4000;
    // Starts with one input-error bit, 0x2000, and one unrelated bit, 0x1, to show which of them
    // survives the new value.
    text->put_StatusFlags(0x2000 | 0x1);
    // Mixes nodes that fit with three that name no element: an empty name, "unknown", and "nope"
    // inside the group. They are passed over, and the call still succeeds.
    const std::string doc =
        documentWith(variable("message", "BYE") + variable("", "EMPTY") + variable("unknown", "X") +
                     variable("CMD148/", "",
                              variable("user_vol_text", "GALLON") + variable("nope", "N") +
                                  variable("X/extra", "8")) +
                     variable("CMD148/user_vol_factor", "0.25"));

    ASSERT_TRUE(parameters().SetParameters(doc, context, "", 64));
    EXPECT_EQ(message->get_TransientValue(), vb::Variant("BYE"));
    EXPECT_EQ(text->get_TransientValue(), vb::Variant("GALLON"));
    EXPECT_EQ(factor->get_TransientValue(), vb::Variant("0.25"));
    EXPECT_EQ(extra->get_TransientValue(), vb::Variant("8"));
    // The document has no node for this element, so it keeps its value and is not set to empty.
    EXPECT_EQ(pulse->get_TransientValue(), vb::Variant("10"));
    // The lists record the names of the nodes handed to an element, so they also show that none
    // was read twice.
    EXPECT_EQ(message->nodesRead, (std::vector<std::string>{"message"}));
    EXPECT_EQ(group->nodesRead, (std::vector<std::string>{"CMD148/"}));
    EXPECT_EQ(text->nodesRead, (std::vector<std::string>{"user_vol_text"}));
    // A member may also stand outside its group's node if it carries its full key.
    EXPECT_EQ(factor->nodesRead, (std::vector<std::string>{"CMD148/user_vol_factor"}));
    EXPECT_TRUE(pulse->nodesRead.empty());
    // The input check of the value taken replaces the element's input-error bits.
    EXPECT_EQ(text->get_StatusFlags(), 0x4000 | 0x1);
    EXPECT_EQ(factor->get_StatusFlags(), 0);
}

TEST_F(ParameterDocumentTest, aPathTakesOnlyTheNodesBelowIt) {
    const std::string doc = documentWith(
        variable("message", "BYE") + variable("CMD148/", "", variable("user_vol_text", "GALLON")) +
        variable("CMD159/pulse_value_P", "20"));
    // The document also has new values for the message and the pulse, but they lie outside the
    // path "CMD148/" and must not be applied.
    ASSERT_TRUE(parameters().SetParameters(doc, context, "CMD148/", 64));
    EXPECT_EQ(text->get_TransientValue(), vb::Variant("GALLON"));
    EXPECT_EQ(message->get_TransientValue(), vb::Variant("HELLO"));
    EXPECT_EQ(pulse->get_TransientValue(), vb::Variant("10"));
}

TEST_F(ParameterDocumentTest, aTextThatIsNoParameterDocumentIsRefusedAndChangesNothing) {
    // The call goes through the reference from parameters(), while the text of the failure is read
    // through this one.
    auto& runtimeDocument = context.parameterDocument();
    // The three texts fail at different depths: XML that is not closed, a root other than FDT, and
    // an FDT root without DtmParameter.
    for (const std::string& doc :
         {std::string("<FDT><DtmParameter>"), std::string("<DtmParameter/>"),
          std::string("<FDT><Other/></FDT>")}) {
        SCOPED_TRACE(doc);
        EXPECT_FALSE(parameters().SetParameters(doc, context, "", 64));
        EXPECT_FALSE(runtimeDocument.failure().empty());
    }
    // No node was handed to the element, so the refusal comes before anything is applied and there
    // is nothing to undo.
    EXPECT_TRUE(message->nodesRead.empty());
    EXPECT_EQ(message->get_TransientValue(), vb::Variant("HELLO"));
}

} // namespace
