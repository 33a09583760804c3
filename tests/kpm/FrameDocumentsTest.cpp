// The documents the frame hands the device type manager: the shipped samples, the frame-side
// builders and the runtime's parsers agree, and a document they cannot read changes nothing.

#include "kpm/DeviceTypeInfo.h"
#include "kpm/FdtDocuments.h"
#include "kpm/FunctionCall.h"
#include "kpm/OperationPhase.h"
#include "kpm/RuntimeContext.h"
#include "kpm/RuntimeUserInfo.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

class FrameDocumentsTest : public ::testing::Test {
protected:
    FrameDocumentsTest() { context.get_XmlSupport().put_XmlDataPath(folder / "XMLData"); }

    std::string sample(const std::string& name) const {
        return folder.readFile(std::filesystem::path("Samples") / name);
    }

    testsupport::ProgramFolder folder;
    kpm::RuntimeContext context;
};

TEST_F(FrameDocumentsTest, theShippedSamplesReadAsTheBuildersWriteThem) {
    kpm::DeviceTypeInfo sampleType;
    kpm::DeviceTypeInfo builtType;
    // The check is fatal, since the comparisons after it would mean nothing without the ids, and
    // it prints the parser's own reason.
    ASSERT_TRUE(sampleType.ParseDeviceType(sample("DeviceType.xml"), context))
        << sampleType.failure();
    ASSERT_TRUE(builtType.ParseDeviceType(kpm::buildDeviceTypeDocument(60, 164), context));
    EXPECT_EQ(sampleType.ManufacturerId, vb::Variant(uint8_t{60}));
    EXPECT_EQ(sampleType.DeviceTypeId, vb::Variant(uint8_t{164}));
    // Compares what the two objects write back rather than the two source texts, so the sample may
    // be laid out differently from the builder's document.
    EXPECT_EQ(builtType.GetXml(), sampleType.GetXml());

    kpm::RuntimeUserInfo user;
    ASSERT_TRUE(user.ParseUserInfo(sample("UserInformation.xml"), context)) << user.failure();
    EXPECT_EQ(user.UserLevel(), 2);
    EXPECT_EQ(user.userName(), "Service");
    // The same object reads a second document, and both values must be replaced: level 2 and
    // "Service" become level 1 and "Op".
    ASSERT_TRUE(user.ParseUserInfo(kpm::buildUserInformation("operator", "Op"), context));
    EXPECT_EQ(user.UserLevel(), 1);
    EXPECT_EQ(user.userName(), "Op");

    kpm::FunctionCall call;
    ASSERT_TRUE(call.ParseFunctionCall(sample("FunctionCall.xml"), context)) << call.failure();
    EXPECT_EQ(call.get_FunctionId(), 14);
    // The selector is kept as text, even when it consists of digits, while the function id is a
    // number.
    EXPECT_EQ(call.get_Selector(), vb::Variant("4"));
    kpm::FunctionCall again;
    // What a call writes must be readable by another call with the same result.
    ASSERT_TRUE(again.ParseFunctionCall(call.GetXml(context), context));
    EXPECT_EQ(again.get_FunctionId(), 14);
    EXPECT_EQ(again.get_Selector(), vb::Variant("4"));
    // A document without a selector must clear the "4" left by the document before it. The
    // negative id shows that the sign is read as well.
    ASSERT_TRUE(again.ParseFunctionCall(kpm::buildFunctionCall(-3, std::nullopt), context));
    EXPECT_EQ(again.get_FunctionId(), -3);
    EXPECT_TRUE(again.get_Selector().isEmpty());

    kpm::OperationPhase phase;
    ASSERT_TRUE(phase.ParseOperationState(sample("OperationState.xml"), context))
        << phase.failure();
    EXPECT_EQ(phase.get_Phase(), "engineering");
    ASSERT_TRUE(phase.ParseOperationState(kpm::buildOperationState("maintenance"), context));
    EXPECT_EQ(phase.get_Phase(), "maintenance");
}

TEST_F(FrameDocumentsTest, everyUserRoleGivesItsLevel) {
    struct Case {
        const char* role;
        int32_t level;
    };
    // Observer and operator give level 1, and the other roles listed here give level 2.
    const Case cases[] = {{"observer", 1},         {"operator", 1},   {"maintenance", 2},
                          {"planningEngineer", 2}, {"OEMService", 2}, {"administrator", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        kpm::RuntimeUserInfo user;
        // Starts from the opposite level, so that a parse that leaves the level alone cannot pass:
        // a role of level 1 starts at 2, the others at 1.
        user.setUserLevel(c.level == 1 ? 2 : 1);
        ASSERT_TRUE(user.ParseUserInfo(kpm::buildUserInformation(c.role, "x"), context));
        EXPECT_EQ(user.UserLevel(), c.level);
    }
}

TEST_F(FrameDocumentsTest, aDocumentThatCannotBeReadIsRefusedAndChangesNothing) {
    // The rows that get past the root share this opening and add their own content and the closing
    // tag, so they fail for what they contain.
    const std::string fdtOpen = "<FDT xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">";
    struct Case {
        const char* what;
        std::string deviceType;
        std::string userInfo;
        std::string functionCall;
        std::string operationState;
    };
    // Each row holds one kind of fault for all four parsers. 300 does not fit the byte an id is
    // kept in, and 4294967296 is 2 to the power of 32, which would turn into 0 if it were cut to
    // 32 bits. The role "guest" and the phase "holiday" are not accepted. " 60" and "14a" show
    // that a number must fill its attribute completely, with no blank before it and no letter
    // after it.
    const Case cases[] = {
        {"not well formed", "<FDT><fdt:DtmDeviceType", "<FDT", "<FDT><FunctionCall", "<"},
        {"another root", "<DTM/>", "<DTM/>", "<DTM/>", "<DTM/>"},
        {"the element missing", fdtOpen + "</FDT>", fdtOpen + "</FDT>", fdtOpen + "</FDT>",
         fdtOpen + "</FDT>"},
        {"values out of their range",
         fdtOpen + "<fdt:DtmDeviceType manufacturerId=\"300\" deviceTypeId=\"164\"/></FDT>",
         kpm::buildUserInformation("guest", "x"),
         fdtOpen + "<FunctionCall functionId=\"4294967296\"/></FDT>",
         kpm::buildOperationState("holiday")},
        {"values missing or no numbers",
         fdtOpen + "<fdt:DtmDeviceType manufacturerId=\" 60\"/></FDT>",
         fdtOpen + "<UserInformation userName=\"x\"/></FDT>",
         fdtOpen + "<FunctionCall functionId=\"14a\"/></FDT>", fdtOpen + "<OperationState/></FDT>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kpm::DeviceTypeInfo type;
        // Every object first reads a good document, so there are values to lose. The parsers must
        // therefore check a document completely before they store anything of it.
        ASSERT_TRUE(type.ParseDeviceType(kpm::buildDeviceTypeDocument(1, 2), context));
        // In the row with values out of range, deviceTypeId="164" is itself valid, and still the
        // old 2 must stay because the other id is refused.
        EXPECT_FALSE(type.ParseDeviceType(c.deviceType, context));
        EXPECT_FALSE(type.failure().empty());
        EXPECT_EQ(type.ManufacturerId, vb::Variant(uint8_t{1}));
        EXPECT_EQ(type.DeviceTypeId, vb::Variant(uint8_t{2}));

        // The role "maintenance" gives the level 2 that must still be there after the refused
        // document.
        kpm::RuntimeUserInfo user;
        ASSERT_TRUE(user.ParseUserInfo(kpm::buildUserInformation("maintenance", "M"), context));
        EXPECT_FALSE(user.ParseUserInfo(c.userInfo, context));
        EXPECT_EQ(user.UserLevel(), 2);
        EXPECT_EQ(user.userName(), "M");

        kpm::FunctionCall call;
        // The refused call must leave both the id and the selector of this one.
        ASSERT_TRUE(call.ParseFunctionCall(kpm::buildFunctionCall(11, "7"), context));
        EXPECT_FALSE(call.ParseFunctionCall(c.functionCall, context));
        EXPECT_EQ(call.get_FunctionId(), 11);
        EXPECT_EQ(call.get_Selector(), vb::Variant("7"));

        kpm::OperationPhase phase;
        ASSERT_TRUE(phase.ParseOperationState(kpm::buildOperationState("operation"), context));
        EXPECT_FALSE(phase.ParseOperationState(c.operationState, context));
        EXPECT_EQ(phase.get_Phase(), "operation");
    }
}

TEST_F(FrameDocumentsTest, theSupportedTypeIsTheIdentityFilesTypeWithTheSameIds) {
    kpm::DeviceTypeInfo type;
    EXPECT_EQ(type.FindSupportedType(context), nullptr); // no ids yet

    ASSERT_TRUE(type.ParseDeviceType(kpm::buildDeviceTypeDocument(60, 164), context));
    // The match is returned as an object of its own, and the type that asks serves only as the
    // key.
    const auto supported = type.FindSupportedType(context);
    ASSERT_NE(supported, nullptr);
    EXPECT_EQ(supported->DeviceTypeAttr1, "MVC340");
    EXPECT_EQ(supported->DeviceTypeAttr2, "Flow Instruments");
    EXPECT_EQ(supported->DeviceTypeAttr3, "1.00");
    // The type's information as a person reads it, one line per item; never a document part.
    EXPECT_EQ(supported->DeviceTypeInformation.text(),
              "Device: MVC340\r\nVersion: 1.00\r\nDate: 2026-12-19\r\nManufacturer id: 60\r\n"
              "Device type id: 164\r\nClassification: Flow\r\nSub-type: HART");
    EXPECT_TRUE(type.DeviceTypeAttr1.empty()); // the asker itself is not changed
    // The texts that the windows and the analysis show.
    EXPECT_EQ(supported->DeviceName(), "MVC340");
    EXPECT_EQ(supported->DeviceVendor(), "Flow Instruments");
    EXPECT_EQ(supported->DeviceDate(), "2026-12-19");
    EXPECT_EQ(supported->DeviceDescriptor(), "HART signal converter for flow measurement");
    EXPECT_EQ(supported->ClassificationId(), "Flow");
    EXPECT_EQ(supported->SubDeviceType(), "HART");
    // The descriptive texts belong to the type that was found. The asking type has read a document
    // with ids alone, so its descriptor stays empty.
    EXPECT_EQ(type.DeviceDescriptor(), "");

    // The manufacturer still matches and only the device type differs, so both ids must agree for
    // a match.
    ASSERT_TRUE(type.ParseDeviceType(kpm::buildDeviceTypeDocument(60, 165), context));
    EXPECT_EQ(type.FindSupportedType(context), nullptr);

    // Goes back to the ids that were found before, so the null below can only come from the
    // removed file. A result of an earlier lookup must not stand in for it.
    ASSERT_TRUE(type.ParseDeviceType(kpm::buildDeviceTypeDocument(60, 164), context));
    std::filesystem::remove(folder / "XMLData" / "DTMInformation.xml");
    EXPECT_EQ(type.FindSupportedType(context), nullptr);
}

TEST_F(FrameDocumentsTest, everyDeviceTypeDocumentGivesItsOwnIds) {
    struct Case {
        std::string document;
        std::optional<std::pair<uint8_t, uint8_t>> ids; // nothing: refused
    };
    const std::string first = kpm::buildDeviceTypeDocument(60, 164);
    std::string withoutType = first;
    // Replaces the 12 letters of the attribute's name with 12 others, so the text keeps its length
    // and differs from the good document in two letters.
    withoutType.replace(withoutType.find("deviceTypeId"), 12, "deviceTypeXy");
    // The order matters, because one object reads all the rows. The first document returns
    // directly after itself, after a refused one and after another type's, so a result remembered
    // from an earlier parse may be used only for exactly the same text. The trailing blank must
    // not make a document fail, and 0 and 255 are the ends of the byte range.
    const Case cases[] = {
        {first, std::pair<uint8_t, uint8_t>{60, 164}},
        {first, std::pair<uint8_t, uint8_t>{60, 164}},
        {kpm::buildDeviceTypeDocument(61, 2), std::pair<uint8_t, uint8_t>{61, 2}},
        {withoutType, std::nullopt},
        {first + " ", std::pair<uint8_t, uint8_t>{60, 164}},
        {kpm::buildDeviceTypeDocument(0, 255), std::pair<uint8_t, uint8_t>{0, 255}},
        {first.substr(0, first.size() / 2), std::nullopt},
        {first, std::pair<uint8_t, uint8_t>{60, 164}},
    };
    kpm::DeviceTypeInfo type;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        // Taken before the parse, since a refused document must leave exactly these values. For
        // the fourth row they are 61 and 2, from the row before.
        const vb::Variant manufacturer = type.ManufacturerId;
        const vb::Variant deviceType = type.DeviceTypeId;
        ASSERT_EQ(type.ParseDeviceType(c.document, context), c.ids.has_value());
        // The failure text describes the last parse alone: the fifth row succeeds right after a
        // refused one, and the text must be empty again.
        EXPECT_EQ(type.failure().empty(), c.ids.has_value());
        EXPECT_EQ(type.ManufacturerId, c.ids ? vb::Variant(c.ids->first) : manufacturer);
        EXPECT_EQ(type.DeviceTypeId, c.ids ? vb::Variant(c.ids->second) : deviceType);
        // A new type reads the same document the same way.
        kpm::DeviceTypeInfo fresh;
        // The result must depend on the document and not on what the object read before, so an
        // object without history has to agree.
        EXPECT_EQ(fresh.ParseDeviceType(c.document, context), c.ids.has_value());
        if (c.ids) {
            EXPECT_EQ(fresh.ManufacturerId, type.ManufacturerId);
            EXPECT_EQ(fresh.DeviceTypeId, type.DeviceTypeId);
        }
    }
}

TEST_F(FrameDocumentsTest, theSupportedTypeFollowsEveryChangeOfTheIdentityFile) {
    kpm::DeviceTypeInfo type;
    ASSERT_TRUE(type.ParseDeviceType(kpm::buildDeviceTypeDocument(60, 164), context));
    // One lookup before the first change, so that anything remembered from it would show in the
    // lookups that follow.
    ASSERT_NE(type.FindSupportedType(context), nullptr);
    const std::filesystem::path file = folder / "XMLData" / "DTMInformation.xml";
    const std::string original =
        folder.readFile(std::filesystem::path("XMLData") / "DTMInformation.xml");
    // The stream is a temporary and closes at the end of the statement, so the new text is in the
    // file before the next lookup. Binary mode keeps the line ends as they were read.
    const auto write = [&](const std::string& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    };
    // Starts from the original text each time, so changes do not add up from one step to the next.
    // A text that is not found is reported, and the file's original text is returned.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = original;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // A name of the same length: only the text tells the files apart.
    write(replaced("name=\"MVC340\"", "name=\"MVC341\""));
    // The lookup must notice the change although the file's size is the same as before.
    auto supported = type.FindSupportedType(context);
    ASSERT_NE(supported, nullptr);
    EXPECT_EQ(supported->DeviceName(), "MVC341");
    EXPECT_EQ(supported->DeviceTypeInformation.name, "MVC341");
    // Another type's ids.
    write(replaced("deviceTypeId=\"164\"", "deviceTypeId=\"165\""));
    // The type still asks for 164, while the entry that matched now carries 165.
    EXPECT_EQ(type.FindSupportedType(context), nullptr);
    write("<FDT>");
    // A file that cannot be parsed gives null, like a file without a match.
    EXPECT_EQ(type.FindSupportedType(context), nullptr);
    write(original);
    // The failed lookups before must leave no trace: with the original text back, the type is
    // found again.
    supported = type.FindSupportedType(context);
    ASSERT_NE(supported, nullptr);
    EXPECT_EQ(supported->DeviceName(), "MVC340");

    // Another folder, whose file names another vendor, gives its own; the first still its own.
    testsupport::ProgramFolder other;
    kpm::RuntimeContext otherContext;
    otherContext.get_XmlSupport().put_XmlDataPath(other / "XMLData");
    std::ofstream(other / "XMLData" / "DTMInformation.xml", std::ios::binary | std::ios::trunc)
        << replaced("\"Flow Instruments\"", "\"Other Instruments\"");
    // The same type asks with the same ids, but the file comes from the context passed in, so the
    // answer changes with the context.
    supported = type.FindSupportedType(otherContext);
    ASSERT_NE(supported, nullptr);
    EXPECT_EQ(supported->DeviceVendor(), "Other Instruments");
    // Asking through the first context again shows that the other folder's answer has not taken
    // the place of its own.
    EXPECT_EQ(type.FindSupportedType(context)->DeviceVendor(), "Flow Instruments");
}

// Each character is escaped once: "<" gives "&lt;", and the ampersand this brings in is not
// escaped again.
TEST_F(FrameDocumentsTest, textForXmlHasItsMarkupCharactersEscaped) {
    EXPECT_EQ(kpm::escapeXmlText("/opt/A&B <\"x\">/'y'"),
              "/opt/A&amp;B &lt;&quot;x&quot;&gt;/&apos;y&apos;");
    EXPECT_EQ(kpm::escapeXmlText("/plain/path"), "/plain/path");
}

// The child steps select what the XPath of the same steps selects, in the same order: nodes
// of other kinds and names are passed over, every branch is walked, and a limit keeps the first.
TEST(ElementsAtPath, selectsWhatTheXPathOfTheSameStepsSelects) {
    // One name per step, in the order of the path below. The two must be kept in step, because the
    // path supplies the expected nodes.
    constexpr std::string_view steps[] = {"FDT", "DtmInfo", "DtmDeviceTypes", "fdt:DtmDeviceType",
                                          "fdt:VersionInformation"};
    constexpr const char* path =
        "/FDT/DtmInfo/DtmDeviceTypes/fdt:DtmDeviceType/fdt:VersionInformation";
    // In the second document the matches are n = 2, 3, 4 and 5, in that order. The walk has to go
    // on after a type without a version, into a second DtmDeviceTypes and into a second DtmInfo,
    // while the element without the fdt prefix is passed over.
    const char* const documents[] = {
        "<FDT><DtmInfo><DtmDeviceTypes><fdt:DtmDeviceType><fdt:VersionInformation n='1'/>"
        "</fdt:DtmDeviceType></DtmDeviceTypes></DtmInfo></FDT>",
        // The first type without a version, then two branches of types; text, comments, a
        // processing instruction of a step's name and elements of other names between them.
        "<FDT>text<!--c--><?DtmInfo x?><DtmInfo><DtmDeviceTypes><fdt:DtmDeviceType/>"
        "<DtmDeviceType><fdt:VersionInformation n='no prefix'/></DtmDeviceType>"
        "<fdt:DtmDeviceType><x/><?fdt:VersionInformation pi?><fdt:VersionInformation "
        "n='2'/><fdt:VersionInformation n='3'/>"
        "</fdt:DtmDeviceType></DtmDeviceTypes><DtmDeviceTypes><fdt:DtmDeviceType>"
        "<fdt:VersionInformation n='4'/></fdt:DtmDeviceType></DtmDeviceTypes></DtmInfo>"
        "<DtmInfo><DtmDeviceTypes><fdt:DtmDeviceType><fdt:VersionInformation n='5'/>"
        "</fdt:DtmDeviceType></DtmDeviceTypes></DtmInfo></FDT>",
        "<FDT><DtmInfo/></FDT>",
        "<Other><DtmInfo><DtmDeviceTypes><fdt:DtmDeviceType><fdt:VersionInformation/>"
        "</fdt:DtmDeviceType></DtmDeviceTypes></DtmInfo></Other>",
        "",
    };
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        pugi::xml_document document;
        // The default flags drop comments and processing instructions, so without the two extra
        // flags there would be none in the tree to pass over. The empty text does not load and
        // leaves a document without elements.
        document.load_string(text, pugi::parse_default | pugi::parse_pi | pugi::parse_comments);
        std::vector<pugi::xml_node> selected;
        for (const pugi::xpath_node& node : document.select_nodes(path)) {
            selected.push_back(node.node());
        }
        // Compares node handles, so the same nodes of the tree must be selected, not just nodes of
        // equal content.
        EXPECT_EQ(kpm::elementsAt(document, steps), selected);
        // With a limit of 1 the second document gives n = 2. The first type has no version, so the
        // limit must count matches and not the branches tried.
        const std::vector<pugi::xml_node> first = kpm::elementsAt(document, steps, 1);
        ASSERT_EQ(first.size(), selected.empty() ? 0U : 1U);
        if (!first.empty()) {
            EXPECT_EQ(first.front(), document.select_node(path).node());
        }
        // The path without its last step, from the document and from an element below it.
        EXPECT_EQ(kpm::elementsAt(document, std::span(steps).first(4)).size(),
                  document.select_nodes("/FDT/DtmInfo/DtmDeviceTypes/fdt:DtmDeviceType").size());
        // Adding 5 to the path skips "/FDT/" and leaves a relative path, which corresponds to the
        // steps without the first. For the document with the root Other this finds one node,
        // although the full path finds none, since the start element's own name is not checked.
        EXPECT_EQ(kpm::elementsAt(document.first_child(), std::span(steps).subspan(1)).size(),
                  document.first_child().select_nodes(path + 5).size());
    }
    // A null node as the start gives an empty result.
    EXPECT_TRUE(kpm::elementsAt(pugi::xml_node(), steps).empty());
}

} // namespace
