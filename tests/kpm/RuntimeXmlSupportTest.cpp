/*
 * Checks the XML helper on a small pugixml tree: it builds nodes, writes attributes as text, reads
 * them back and loads a document. The fixture gives a test a fresh document with one root element,
 * and the tests add to that root or search below it. The load tests parse into the same document,
 * so its prepared root also shows what a load does with earlier content.
 */
#include "kpm/RuntimeXmlSupport.h"

#include "base/DateTime.h"
#include "support/VbAssertions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

class RuntimeXmlSupportTest : public ::testing::Test {
protected:
    // Raw format adds no indentation or line breaks, so a test can compare one exact string.
    std::string textOf(pugi::xml_node node) const {
        std::ostringstream out;
        node.print(out, "", pugi::format_raw);
        return out.str();
    }

    kpm::RuntimeXmlSupport xml;
    pugi::xml_document document;
    // Members are initialised in the order of declaration, so document has to stay above root.
    pugi::xml_node root = document.append_child("fdt:DtmParameter");
};

TEST_F(RuntimeXmlSupportTest, buildsAnElementNodeWithPrefixedNamesAsWritten) {
    pugi::xml_node value = xml.AddChild("fdt:Value", root);
    xml.SetAttribute("readAccess", vb::Variant(true), value);
    xml.SetAttribute("writeAccess", vb::Variant(false), value);
    pugi::xml_node display = xml.AddChild("fdt:Display", value);
    xml.SetAttribute("string", vb::Variant("1.5[m3/h]"), display);
    xml.AddAttribute("fdt:name", vb::Variant("Upper range"), root);
    // The second write of the name replaces the value, so the printed element carries fdt:name
    // once.
    xml.SetAttribute("fdt:name", vb::Variant("Upper range value"), root);

    EXPECT_EQ(textOf(root), "<fdt:DtmParameter fdt:name=\"Upper range value\"><fdt:Value "
                            "readAccess=\"1\" writeAccess=\"0\"><fdt:Display "
                            "string=\"1.5[m3/h]\"/></fdt:Value></fdt:DtmParameter>");
    EXPECT_EQ(xml.SelectSingleNode("fdt:Value/fdt:Display", root), display);
    EXPECT_EQ(xml.GetAttribute("string", display), vb::Variant("1.5[m3/h]"));
    // A missing attribute reads as an empty Variant and a path without a match gives a null node;
    // neither raises.
    EXPECT_TRUE(xml.GetAttribute("statusFlag", root).isEmpty());
    EXPECT_FALSE(xml.SelectSingleNode("fdt:Missing", root));
}

TEST_F(RuntimeXmlSupportTest, valuesBecomeLocaleFreeAttributeTexts) {
    struct Case {
        vb::Variant value;
        const char* text;
    };
    const Case cases[] = {
        {vb::Variant("LITER"), "LITER"},
        {vb::Variant(), ""},
        {vb::Variant(true), "1"},
        {vb::Variant(uint8_t{250}), "250"},
        {vb::Variant(int16_t{-12}), "-12"},
        {vb::Variant(int32_t{1234567}), "1234567"},
        {vb::Variant(1.5F), "1.5"},
        {vb::Variant(0.25), "0.25"},
        {vb::Variant(1234567.5), "1234567.5"},
        {vb::Variant(vb::dateFromParts(2024, 2, 29, 13, 5, 9)), "2024-02-29T13:05:09"},
        {vb::Variant(std::vector<uint8_t>{0x0A, 0x1B, 0xFF}), "0A1BFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        xml.SetAttribute("display", c.value, root);
        // What comes back is the text, whatever type was written: the byte 250 is read as the
        // string "250".
        EXPECT_EQ(xml.GetAttribute("display", root), vb::Variant(c.text));
    }
    // Null has no text and raises, while an empty Variant above is written as "".
    EXPECT_VB_ERROR(xml.SetAttribute("display", vb::Variant::null(), root), 94);
}

TEST_F(RuntimeXmlSupportTest, aNullNodeOrAnEmptyNameRaises) {
    const pugi::xml_node none;
    EXPECT_VB_ERROR(xml.GetAttribute("name", none), 91);
    EXPECT_VB_ERROR(xml.AddChild("fdt:Value", none), 91);
    EXPECT_VB_ERROR(xml.SetAttribute("name", vb::Variant("x"), none), 91);
    EXPECT_VB_ERROR(xml.SelectSingleNode("a", none), 91);
    EXPECT_VB_ERROR(xml.AddChild("", root), 5);
    EXPECT_VB_ERROR(xml.SetAttribute("", vb::Variant("x"), root), 5);
    // The unclosed bracket is an XPath syntax error, which surfaces as error 5 and not as an empty
    // result.
    EXPECT_VB_ERROR(xml.SelectSingleNode("fdt:Value[", root), 5);
}

TEST_F(RuntimeXmlSupportTest, loadsOneWellFormedDocument) {
    // Preset so that the test sees a successful load clear the text.
    std::string failure = "stale";
    ASSERT_TRUE(xml.LoadXml("<?xml version=\"1.0\"?>\n<FDT><fdt:DtmVariable name=\"message\"/>"
                            "</FDT>",
                            document, failure));
    EXPECT_EQ(failure, "");
    const pugi::xml_node variable = xml.SelectSingleNode("/FDT/fdt:DtmVariable", document);
    EXPECT_EQ(xml.GetAttribute("name", variable), vb::Variant("message"));
}

TEST_F(RuntimeXmlSupportTest, refusesTextThatIsNotOneDocumentAndSaysWhere) {
    struct Case {
        const char* text;
        const char* says;
    };
    // pugixml by itself accepts a second root element and a repeated attribute, so the last two
    // cases need checks beyond its parse result.
    const Case cases[] = {
        {"<FDT>\n  <fdt:Value></FDT>", "line 2"},
        {"", "No document element"},
        {"just text", "No document element"},
        {"<a/><b/>", "more than one root element"},
        {"<a><b x=\"1\" x=\"2\"/></a>", "attribute \"x\" twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string failure;
        EXPECT_FALSE(xml.LoadXml(c.text, document, failure));
        EXPECT_NE(failure.find(c.says), std::string::npos) << failure;
        // A refused load leaves the document empty; in the first case that removes the root the
        // fixture had put there.
        EXPECT_FALSE(document.first_child());
    }
}

} // namespace
