/*
 * Checks how dtm::clsDataElement writes itself into the parameter document and the documentation,
 * and how it reads a parameter node back. The fixture writes into one document and parses frame
 * input into another, so that each test can compare attributes of the nodes. The two outputs
 * differ on purpose: the parameter text is independent of the locale and exact, the documentation
 * text is meant for a reader. Reading first matches the node's name with the element's key, and
 * then takes over value, unit, description and validity.
 */
#include "ElementTestContext.h"

#include "base/Error.h"

#include <array>

namespace {

using dtm::clsDataElement;
using dtm::ElementValueType;
using elementtests::unitKilometrePerHour;
using elementtests::unitMetrePerSecond;
using vb::Variant;

class ElementDocuments : public elementtests::ElementTest {
protected:
    // A fresh node of the parameter document, filled by the element.
    pugi::xml_node parameterNode(clsDataElement& e) {
        // The node is a light handle into the fixture's document. Repeated calls append further
        // nodes, and each caller looks only at the one it was given.
        pugi::xml_node node = document.append_child("fdt:HART");
        EXPECT_TRUE(e.WriteToDtmVariable(node, context));
        return node;
    }
    std::string parameterString(clsDataElement& e) {
        // pugixml answers a missing child or attribute with an empty one, so a path that does not
        // exist reads as an empty text and does not crash.
        return parameterNode(e).child("fdt:Value").child("fdt:Display").attribute("string").value();
    }
    std::string documentationDisplay(clsDataElement& e) {
        // In the documentation the text is an attribute of the node itself, not of a nested value
        // and display node as in the parameter document.
        pugi::xml_node node = document.append_child("fdt:HART");
        EXPECT_TRUE(e.WriteToDocVariable(node, context));
        return node.attribute("fdt:display").value();
    }
    // A parameter document node as the frame sends it.
    pugi::xml_node frameNode(const char* xmlText) {
        // Parsing replaces the earlier content of the supplied document, so a node from a former
        // call must not be used after the next one. The parser's message is printed when the text
        // does not load.
        std::string failure;
        EXPECT_TRUE(context.get_XmlSupport().LoadXml(xmlText, supplied, failure)) << failure;
        return supplied.document_element();
    }

    // Owns the written nodes. It is kept apart from the parsed input so that loading a frame node
    // does not destroy them.
    pugi::xml_document document;
    pugi::xml_document supplied;
};

TEST_F(ElementDocuments, aFloatIsWrittenWithAPointItsUnitInBracketsAndNoLeadingZero) {
    struct Case {
        Variant value;
        uint8_t unit;
        const vb::Locale* locale;
        const char* parameter;
        const char* documentation;
    };
    // The parameter text has a point in any locale, and brackets even without a unit: 0.25 m/s
    // gives ".25[m/s]", and 1.5 without a unit "1.5[]". The documentation follows the locale,
    // rounds to three decimals (1.23456 gives "1.235"), keeps at least one (2 gives "2.0") and
    // leaves out a missing unit. A code that has no text appears as # and its number in both.
    const std::array cases{
        Case{Variant(1.5f), unitMetrePerSecond, &vb::Locale::english(), "1.5[m/s]", "1.5 [m/s]"},
        Case{Variant(1.5f), 0, &vb::Locale::english(), "1.5[]", "1.5"},
        Case{Variant(0.25f), unitMetrePerSecond, &vb::Locale::english(), ".25[m/s]", "0.25 [m/s]"},
        Case{Variant(-0.5f), 0, &vb::Locale::english(), "-.5[]", "-0.5"},
        Case{Variant(2.0f), 0, &vb::Locale::english(), "2[]", "2.0"},
        Case{Variant(1.23456), 0, &vb::Locale::english(), "1.23456[]", "1.235"},
        Case{Variant(1.5f), 0, &vb::Locale::german(), "1.5[]", "1,5"},
        Case{Variant(1.5f), elementtests::unitWithoutText, &vb::Locale::english(), "1.5[#202]",
             "1.5 [#202]"},
        // Every digit that reading the text back needs to give the same number.
        Case{Variant(29.550827f), 0, &vb::Locale::english(), "29.550827[]", "29.551"},
        Case{Variant(1.0 / 3), 0, &vb::Locale::german(), ".33333333333333331[]", "0,333"},
        Case{Variant(3.40282347e38f), 0, &vb::Locale::english(), "3.40282347E+38[]",
             "340282300000000000000000000000000000000.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vb::describe(c.value) + " " + std::to_string(c.unit));
        context.setLocale(*c.locale);
        auto e = make(ElementValueType::evtFloat);
        e->TransientValue = c.value;
        e->nUnit = c.unit;
        EXPECT_EQ(parameterString(*e), c.parameter);
        EXPECT_EQ(documentationDisplay(*e), c.documentation);
    }
}

// Read access is "1" although the read command is 0, because 0 is a valid command number. The name
// attribute is left unset here, so whoever creates the node has to supply it.
TEST_F(ElementDocuments, theParameterNodeCarriesDescriptorAccessRightsAndValidity) {
    auto e = make(ElementValueType::evtInt32);
    e->Description = "A number";
    e->HARTParamReadCommand = 0;
    e->TransientValue = Variant(int32_t{42});
    pugi::xml_node node = parameterNode(*e);
    EXPECT_STREQ(node.attribute("descriptor").value(), "A number");
    EXPECT_STREQ(node.attribute("statusFlag").value(), "ok");
    EXPECT_FALSE(node.attribute("name")) << "the runtime names the node";
    pugi::xml_node value = node.child("fdt:Value");
    EXPECT_STREQ(value.attribute("readAccess").value(), "1");
    EXPECT_STREQ(value.attribute("writeAccess").value(), "0");
    EXPECT_STREQ(value.child("fdt:Display").attribute("string").value(), "42");

    e->Validity(false);
    // Writes a second node; the first one keeps the "ok" it was given.
    EXPECT_STREQ(parameterNode(*e).attribute("statusFlag").value(), "invalid");
}

TEST_F(ElementDocuments, theDocumentationShowsCodedValuesByTheirText) {
    struct Case {
        const char* what;
        ElementValueType type;
        const char* list;
        bool bits;
        Variant value;
        const char* display;
    };
    // In a bit list the numbers are bit positions: the value 2 has bit 1 set, so High is ticked
    // and Low is not. A coded number without an entry shows an empty text, not the number. An
    // unsigned 32-bit value is held as a double and compared as a signed one, so 4294967295 finds
    // the entry for -1. Text ignores the list.
    const std::array cases{
        Case{"coded byte", ElementValueType::evtUInt8, "0:Off|1:On", false, Variant(uint8_t{1}),
             "On"},
        Case{"coded byte without entry", ElementValueType::evtUInt8, "0:Off|1:On", false,
             Variant(uint8_t{2}), ""},
        Case{"bit list", ElementValueType::evtUInt16, "0:Low|1:High", true, Variant(int32_t{2}),
             "[ ] Low, [x] High"},
        Case{"unsigned 32 beyond the signed range", ElementValueType::evtUInt32,
             "-1:All bits|0:None", false, Variant(4294967295.0), "All bits"},
        Case{"uncoded number", ElementValueType::evtInt16, "", false, Variant(int16_t{-3}), "-3"},
        Case{"text", ElementValueType::evtString, "0:Off", false, Variant("TAG"), "TAG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = make(c.type);
        e->ValueList = c.list;
        e->bBitEncoding = c.bits;
        e->TransientValue = c.value;
        EXPECT_EQ(documentationDisplay(*e), c.display);
    }
}

// The prompt becomes the name and the description the descriptor. All the attributes have the fdt
// prefix here, unlike those of the parameter node.
TEST_F(ElementDocuments, theDocumentationNodeCarriesPromptDescriptorAndValidity) {
    auto e = make(ElementValueType::evtString);
    e->Prompt = "Tag";
    e->Description = "The tag";
    e->TransientValue = Variant("T1");
    e->Validity(false);
    pugi::xml_node node = document.append_child("fdt:HART");
    EXPECT_TRUE(e->WriteToDocVariable(node, context));
    EXPECT_STREQ(node.attribute("fdt:name").value(), "Tag");
    EXPECT_STREQ(node.attribute("fdt:descriptor").value(), "The tag");
    EXPECT_STREQ(node.attribute("fdt:statusFlag").value(), "invalid");
}

// The value is withheld on output only. Because the empty text is no sign that the element has no
// value, a document written from it cannot be used to restore the password.
TEST_F(ElementDocuments, thePasswordShowsAsAnEmptyTextInBothDocuments) {
    auto password = make(dtm::passwordKey, ElementValueType::evtString);
    password->TransientValue = Variant("SECRET");
    EXPECT_EQ(parameterString(*password), "");
    EXPECT_EQ(documentationDisplay(*password), "");

    // A value the frame supplies for it is read as for any element.
    pugi::xml_node node = frameNode(
        R"(<fdt:HART name="OY811/euryhrma"><fdt:Value><fdt:Display string="NEW"/></fdt:Value></fdt:HART>)");
    EXPECT_TRUE(password->ReadFromDtmVariable(node, context));
    EXPECT_EQ(password->TransientValue, Variant("NEW"));
}

// The display text is split at the bracket: "2.5" becomes the value and "km/h" is looked up as the
// unit. Only the transient value is written, and the persistent one stays empty.
TEST_F(ElementDocuments, readingAFloatTakesItsUnitFromTheDisplayText) {
    auto e = make("CMD1/speed", ElementValueType::evtFloat, Variant(1.0f));
    e->TransientValue = Variant(1.0f);
    pugi::xml_node node = frameNode(R"(<fdt:HART name="speed" descriptor="Speed">
        <fdt:Value><fdt:Display string="2.5[km/h]"/></fdt:Value></fdt:HART>)");
    EXPECT_TRUE(e->ReadFromDtmVariable(node, context));
    EXPECT_EQ(e->TransientValue, Variant(2.5f));
    EXPECT_EQ(e->nUnit, unitKilometrePerHour);
    EXPECT_EQ(e->Description, "Speed");
    EXPECT_TRUE(e->PersistentValue.isEmpty());
    EXPECT_EQ(e->StatusFlags(), 0) << "no input-error bits";
}

// The unit in the text is a known one, but it must not be taken when the number is not readable:
// the old 3.0 in metres per second would otherwise turn into 3.0 kilometres per hour.
TEST_F(ElementDocuments, aDisplayTextThatIsNoValueLeavesTheValueAndItsUnit) {
    auto e = make("CMD1/speed", ElementValueType::evtFloat, Variant(1.0f));
    e->TransientValue = Variant(3.0f);
    e->nUnit = unitMetrePerSecond;
    pugi::xml_node node = frameNode(R"(<fdt:HART name="speed">
        <fdt:Value><fdt:Display string="fast[km/h]"/></fdt:Value></fdt:HART>)");
    EXPECT_FALSE(e->ReadFromDtmVariable(node, context));
    EXPECT_EQ(e->TransientValue, Variant(3.0f));
    EXPECT_EQ(e->nUnit, unitMetrePerSecond);
}

// 300 is above 255, the highest unit code, and "x" is no number. The node also has a new
// descriptor and an invalid flag, so the checks show that the unit is examined before any part of
// the element is changed.
TEST_F(ElementDocuments, aUnitTextThatNamesNoCodeFailsClearlyAndChangesNothing) {
    auto e = make("CMD1/speed", ElementValueType::evtFloat, Variant(1.0f));
    e->TransientValue = Variant(3.0f);
    e->nUnit = unitMetrePerSecond;
    e->Description = "Old";
    for (const char* display : {"2.5[#300]", "2.5[#x]"}) {
        SCOPED_TRACE(display);
        const std::string text =
            std::string(R"(<fdt:HART name="speed" descriptor="New" statusFlag="invalid">)") +
            R"(<fdt:Value><fdt:Display string=")" + display + R"("/></fdt:Value></fdt:HART>)";
        pugi::xml_node node = frameNode(text.c_str());
        // Caught by hand rather than with EXPECT_THROW because the message is examined too: it has
        // to name the key of the element.
        try {
            e->ReadFromDtmVariable(node, context);
            ADD_FAILURE() << "no error";
        } catch (const vb::Error& error) {
            EXPECT_NE(std::string(error.what()).find("CMD1/speed"), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(e->TransientValue, Variant(3.0f));
        EXPECT_EQ(e->nUnit, unitMetrePerSecond);
        EXPECT_EQ(e->Description, "Old");
        EXPECT_TRUE(e->Validity());
    }
}

// A node can carry the full key or the part after the slash. The short name fits both fields, so
// the caller decides which element is offered the node. "vol_text" is the end of both keys but
// follows an underscore, and capitals count as different.
TEST_F(ElementDocuments, aNodeBelongsToTheElementWhoseKeyEndsWithItsNameAfterASlash) {
    auto field = make("CMD148/user_vol_text", ElementValueType::evtString);
    auto observed = make("CMD148_observe/user_vol_text", ElementValueType::evtString);
    auto group = make("CMD148/", ElementValueType::evtNone);
    struct Case {
        const char* name;
        bool field;
        bool observed;
    };
    const std::array cases{
        Case{"user_vol_text", true, true},
        Case{"CMD148/user_vol_text", true, false},
        Case{"vol_text", false, false},
        Case{"USER_VOL_TEXT", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are put back for each case, so that a "NEW" can come only from the node
        // being read.
        field->TransientValue = Variant("OLD");
        observed->TransientValue = Variant("OLD");
        const std::string text =
            std::string("<fdt:HART name=\"") + c.name +
            "\"><fdt:Value><fdt:Display string=\"NEW\"/></fdt:Value></fdt:HART>";
        pugi::xml_node node = frameNode(text.c_str());
        EXPECT_EQ(field->ReadFromDtmVariable(node, context), c.field);
        EXPECT_EQ(observed->ReadFromDtmVariable(node, context), c.observed);
        EXPECT_EQ(field->TransientValue, Variant(c.field ? "NEW" : "OLD"));
        EXPECT_FALSE(group->ReadFromDtmVariable(node, context)) << "a group has no value";
    }

    // A group takes only its own key; a node without name matches every group but no field.
    group->Description = "";
    // An empty name after a slash is just "/", which is how the group's key "CMD148/" ends, while
    // the field's key does not.
    pugi::xml_node unnamed = frameNode(R"(<fdt:HART descriptor="Group"/>)");
    // Reading a group returns false whether or not the node matched, so the description is what
    // shows it.
    group->ReadFromDtmVariable(unnamed, context);
    field->ReadFromDtmVariable(unnamed, context);
    EXPECT_EQ(group->Description, "Group");
    EXPECT_EQ(field->Description, "");
    pugi::xml_node other = frameNode(R"(<fdt:HART name="CMD149/" descriptor="Other"/>)");
    group->ReadFromDtmVariable(other, context);
    EXPECT_EQ(group->Description, "Group");
}

// The result says whether a value was read, not whether the element changed: it is false in these
// cases even where validity was altered. A missing flag leaves validity as it was, a node for
// another element has no effect, and "Invalid" with a capital does not count as invalid.
TEST_F(ElementDocuments, theStatusFlagOfANodeSetsValidityAlsoWithoutAValue) {
    auto e = make("CMD1/value", ElementValueType::evtInt32);
    struct Case {
        const char* node;
        bool validBefore;
        bool validAfter;
    };
    const std::array cases{
        Case{R"(<fdt:HART name="value" statusFlag="invalid"/>)", true, false},
        Case{R"(<fdt:HART name="value" statusFlag="ok"/>)", false, true},
        Case{R"(<fdt:HART name="value" statusFlag="Invalid"/>)", true, true},
        Case{R"(<fdt:HART name="value"/>)", false, false},
        Case{R"(<fdt:HART name="someone_else" statusFlag="invalid"/>)", true, false},
        Case{R"(<fdt:HART name="value" statusFlag="invalid"><fdt:Value/></fdt:HART>)", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        // Set before each case, mostly to the opposite of what the flag asks for, so that a flag
        // that is ignored shows up.
        e->Validity(c.validBefore);
        EXPECT_FALSE(e->ReadFromDtmVariable(frameNode(c.node), context));
        EXPECT_EQ(e->Validity(), c.validAfter);
    }
}

// pugixml accepts calls on a null node and quietly does nothing, so without a check of their own
// the reader and both writers would appear to have worked.
TEST_F(ElementDocuments, aNullNodeIsAClearErrorAndNoCrash) {
    auto e = make(ElementValueType::evtInt32);
    EXPECT_THROW(e->ReadFromDtmVariable(pugi::xml_node(), context), vb::Error);
    EXPECT_THROW(e->WriteToDtmVariable(pugi::xml_node(), context), vb::Error);
    EXPECT_THROW(e->WriteToDocVariable(pugi::xml_node(), context), vb::Error);
}

} // namespace
