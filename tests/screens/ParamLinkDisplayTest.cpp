/*
 * Tests what a parameter link puts on its control: type, input limits, texts, number format,
 * status picture, tool tip and visibility. The tests add controls to the fixture's window by
 * element key, open it so that the links bind, then change an element and notify the site, after
 * which the control must show the new state. Controls are added before the window is opened, and a
 * direct change to an element is checked only after ParameterChanged or ParameterSetChanged,
 * because assigning a field alone refreshes nothing. Edits made through the control need no such
 * call.
 */
#include "ParamLinkFixture.h"

#include "base/Convert.h"
#include "interfaces/kpm/Dictionary.h"

#include <gmock/gmock.h>

#include <functional>
#include <sstream>

namespace screentest {

namespace {

using ::testing::StartsWith;

TEST_F(ParamLinkTest, theAutomaticControlTypeFollowsTheElementAndAStoredTypeStays) {
    // An unsigned 16-bit element: the catalogue has none, so one of its integers is retyped.
    at("DeviceBusyRetries").ValueType = dtm::ElementValueType::evtUInt16;
    // A stored 0 leaves the choice to the link, which derives the type from the element; any type
    // that is not derived shows as pctAutomatic.
    struct Case {
        const char* key;
        int32_t stored;
        int32_t expected;
    };
    const Case cases[] = {
        {"CC042", 0, kpm::pctCommand},       // a device command
        {"DecPlacesCount", 0, kpm::pctList}, // unsigned 8-bit
        {"IsMethodRunning", 0, kpm::pctBoolean},
        {"UC015/smoothed_flow_damping", 0, kpm::pctEdit}, // single float
        {"OY811/euryhrma", 0, kpm::pctEdit},              // signed 32-bit
        {"DeviceBusyRetries", 0, kpm::pctAutomatic},      // unsigned 16-bit stays
        {"UC000/device_id", 0, kpm::pctAutomatic},        // unsigned 24-bit stays
        {"UC015/", 0, kpm::pctAutomatic},                 // a command group stays
        {"AO1_function", kpm::pctEdit, kpm::pctEdit},     // a stored type stays
    };
    // The controls are added in the order of the table, which lets the check below find each by
    // its position.
    for (const Case& c : cases) {
        window.addParameter(c.key, c.stored);
    }
    window.open(context());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].key);
        EXPECT_EQ(window.site.parameterControls()[i]->get_ControlType(), cases[i].expected);
    }
}

TEST_F(ParamLinkTest, theTagTakesTheIndexAndTextsGetTheirInputLimits) {
    auto prototype = std::make_shared<dtm::clsParamLink>();
    // The prototype carries the settings the window's links take over. Its index 2 replaces the %d
    // of the tag, so "CMD14%d/pulse_width_P" binds to "CMD142/pulse_width_P".
    prototype->Index(2);
    auto& pulseWidth = window.addParameter("CMD14%d/pulse_width_P");
    auto& tag = window.addParameter("UC013/tag");   // 8 characters, packed
    auto& message = window.addParameter("message"); // packed as well
    auto& date = window.addParameter("UC013/date"); // a date
    window.open(context(), prototype);

    EXPECT_EQ(window.link(0).DataElement()->get_Name(), "CMD142/pulse_width_P");
    EXPECT_EQ(window.link(0).Index(), 2);
    // Packed texts are limited to their length and forced to upper case, a date gets 10 characters
    // without upper case, and a number gets 0, which sets no limit of its own.
    EXPECT_EQ(tag.get_ValueMaxLength(), 8);
    EXPECT_TRUE(tag.get_ValueUpperCase());
    EXPECT_EQ(message.get_ValueMaxLength(), at("message").ValueTypeLength);
    EXPECT_EQ(date.get_ValueMaxLength(), 10);
    EXPECT_FALSE(date.get_ValueUpperCase());
    EXPECT_EQ(pulseWidth.get_ValueMaxLength(), 0);
}

TEST_F(ParamLinkTest, theControlShowsTheElementsTextsValueAndHelpMenu) {
    auto& damping = window.addParameter("UC015/smoothed_flow_damping");
    window.open(context());
    const dtm::clsDataElement& element = at("UC015/smoothed_flow_damping");

    EXPECT_EQ(damping.get_LabelText(), element.Prompt);
    EXPECT_EQ(damping.get_ToolTipText(), element.Description + text("lbl_how_to_get_hlp"));
    EXPECT_EQ(damping.get_UnitText(), element.UnitString(context()));
    EXPECT_EQ(damping.get_Value(), element.TransientValue);
    // Menu items count from 1, and the help item is the only one the link adds. Its caption joins
    // two texts with a tab.
    ASSERT_EQ(damping.MenuItemCount(), 1);
    EXPECT_EQ(damping.get_MenuItemCaption(1),
              text("menu_item_caption_1") + "\t" + text("menu_item_caption_2"));
    EXPECT_FALSE(damping.get_Locked());

    // Before the arrow, dtm is the fixture's member; before ::, name lookup considers only
    // namespaces and types, so dtm::clsDataElement still finds the namespace. No refresh is called
    // here: the language change itself must reach the controls.
    ASSERT_TRUE(dtm->SetLanguage(1031)); // the runtime passes the language on
    EXPECT_EQ(damping.get_LabelText(), "Dämpfung");
    EXPECT_THAT(damping.get_MenuItemCaption(1), StartsWith("Hilfe\t"));
    EXPECT_EQ(damping.get_IconToolTip(), text("param_init_value"));
}

TEST_F(ParamLinkTest, floatsWithFixedDecimalPlacesTakeTheFormatOfDecPlacesCount) {
    auto& damping = window.addParameter("UC015/smoothed_flow_damping");
    auto& address = window.addParameter("~/Address");
    window.open(context());
    // Set after opening, so the links have already formatted once; each ParameterSetChanged below
    // makes them work the format out anew.
    at("UC015/smoothed_flow_damping").FixedDecimalPlaces = true;
    at("~/Address").FixedDecimalPlaces = true; // an integer ignores it
    struct Case {
        vb::Variant places;
        const char* format;
    };
    // Places from 1 to 6 give a format, 3 becoming "0.000". The 0, the 7 just past the upper end
    // and an empty value give none, so the control falls back to an unformatted number.
    const Case cases[] = {{vb::Variant(uint8_t{3}), "0.000"},    {vb::Variant(uint8_t{1}), "0.0"},
                          {vb::Variant(uint8_t{6}), "0.000000"}, {vb::Variant(uint8_t{7}), ""},
                          {vb::Variant(uint8_t{0}), ""},         {vb::Variant(), ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(vb::describe(c.places));
        at("DecPlacesCount").TransientValue = c.places;
        window.site.ParameterSetChanged();
        EXPECT_EQ(damping.get_NumberFormat(), c.format);
        EXPECT_EQ(address.get_NumberFormat(), "");
    }
    // Valid places again, so that the empty format below can come only from the element's own
    // flag.
    at("DecPlacesCount").TransientValue = vb::Variant(uint8_t{3});
    at("UC015/smoothed_flow_damping").FixedDecimalPlaces = false;
    window.site.ParameterSetChanged();
    EXPECT_EQ(damping.get_NumberFormat(), "");
}

// One element state and the picture and tool tip it shows.
struct IconCase {
    const char* name;
    const char* key;
    // prepare puts the element into the state; toolTip is evaluated after that, because some
    // expected texts depend on the element or on the language in use.
    std::function<void(dtm::clsDataElement&, ParamLinkTest&)> prepare;
    std::function<std::string(const dtm::clsDataElement&, ParamLinkTest&)> toolTip;
};

// Makes two protected members of the fixture public. The case lambdas reach the test through a
// reference to a base class, and protected access through such a reference is not allowed.
class ParamLinkIconTest : public ParamLinkTest {
public:
    using ParamLinkTest::setUserLevel;
    using ParamLinkTest::text;
};

TEST_F(ParamLinkIconTest, theFirstRuleThatHoldsGivesTheStatusPictureAndItsToolTip) {
    // Builds the expectation for a fixed dictionary key. The cast down holds because the table is
    // used only by a TEST_F of ParamLinkIconTest.
    auto fixed = [](const char* key) {
        return [key](const dtm::clsDataElement&, ParamLinkTest& test) {
            return static_cast<ParamLinkIconTest&>(test).text(key);
        };
    };
    // Read before any case runs. It is the value each case starts from, and also what "read" and
    // "stored" are set to where the element must not count as changed.
    const vb::Variant reference = at("UC015/smoothed_flow_damping").TransientValue;
    // The order of the cases follows the precedence of the rules. Several set up a lower rule as
    // well, such as a changed value under a communication error, so that the picture proves which
    // rule wins.
    const IconCase cases[] = {
        {"a communication error above changed", "CommErr",
         [](dtm::clsDataElement& e, ParamLinkTest&) {
             e.SetStatusFlag(0x10000);
             e.TransientValue = vb::Variant(5.0f);
         },
         fixed("error_during_communication")},
        {"a command error with its text", "AnyErr",
         [](dtm::clsDataElement& e, ParamLinkTest&) {
             e.SetStatusFlag(0x300000);
             e.CmdErr = "Access restricted";
         },
         [](const dtm::clsDataElement&, ParamLinkTest&) {
             return std::string("Access restricted");
         }},
        {"a command error without text", "AnyErr",
         [](dtm::clsDataElement& e, ParamLinkTest&) { e.SetStatusFlag(0x700000); },
         fixed("unknown_device_error")},
        {"out of range lists every range", "RangeErr",
         [](dtm::clsDataElement& e, ParamLinkTest&) {
             // The value 15 lies in the gap between 0..10 and 20..30. It is outside both ranges,
             // and the tool tip has to name both, not just the nearest.
             e.SetRange(0, vb::Variant(0.0), vb::Variant(10.0));
             e.SetRange(1, vb::Variant(20.0), vb::Variant(30.0));
             e.TransientValue = vb::Variant(15.0f);
         },
         [](const dtm::clsDataElement&, ParamLinkTest& test) {
             return static_cast<ParamLinkIconTest&>(test).text("range_overflow") +
                    ", 0..10, 20..30";
         }},
        {"an input error above to be acknowledged", "InputErr",
         [](dtm::clsDataElement& e, ParamLinkTest&) {
             // Text in a float element is the input error; the 0x8 flag set with it would show
             // "Needed" if that rule were asked first.
             e.TransientValue = vb::Variant("abc");
             e.SetStatusFlag(0x8);
         },
         fixed("invalid_input")},
        {"to be acknowledged above changed", "Needed",
         [](dtm::clsDataElement& e, ParamLinkTest&) {
             e.SetStatusFlag(0x8);
             e.TransientValue = vb::Variant(5.0f);
         },
         fixed("parameter_must_be_acknowledged")},
        {"changed against the initial value", "Changed",
         [](dtm::clsDataElement& e, ParamLinkTest&) { e.TransientValue = vb::Variant(5.0f); },
         fixed("parameter_changed")},
        {"dynamic", "Dynamic1",
         [](dtm::clsDataElement& e, ParamLinkTest&) { e.SetStatusFlag(0x2); },
         fixed("dynamic_parameter")},
        {"above the user's level", "Locked",
         [](dtm::clsDataElement& e, ParamLinkTest& test) {
             // The element asks for level 2 while the user is put at 1; the loop restores 1 and 2
             // before the next case.
             e.RequiredUserLevel = 2;
             static_cast<ParamLinkIconTest&>(test).setUserLevel(1);
         },
         fixed("unchangeable_with_current_rights")},
        {"neither read nor stored", "Initial", [](dtm::clsDataElement&, ParamLinkTest&) {},
         fixed("param_init_value")},
        {"read but never stored", "OnlineValue",
         [reference](dtm::clsDataElement& e, ParamLinkTest&) { e.DeviceValue = reference; },
         fixed("paramicon_OnlineValue")},
        {"stored, never read", "SavedValue",
         [reference](dtm::clsDataElement& e, ParamLinkTest&) { e.PersistentValue = reference; },
         fixed("paramicon_Saved")},
        {"stored and read", "SavedValue",
         [reference](dtm::clsDataElement& e, ParamLinkTest&) {
             // With both values present the stored one decides the picture, the same as when the
             // device was never read.
             e.PersistentValue = reference;
             e.DeviceValue = reference;
         },
         fixed("paramicon_Saved")},
    };
    auto& damping = window.addParameter("UC015/smoothed_flow_damping");
    window.open(context());
    dtm::clsDataElement& element = at("UC015/smoothed_flow_damping");
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All the cases share one element, so whatever an earlier one may have set is put back
        // first. With neither a stored nor a device value, the comparison falls back to the
        // initial value.
        element.StatusFlags(0);
        element.TransientValue = reference;
        element.DeviceValue = {};
        element.PersistentValue = {};
        element.CmdErr.clear();
        element.RequiredUserLevel = 1;
        // Removes the second range the range case added. The first range then admits the 5 that
        // the changed cases use, so they do not run into the range rule.
        element.SetRange(1, {}, {});
        element.SetRange(0, vb::Variant(0.2), vb::Variant(99.9));
        setUserLevel(2);
        c.prepare(element, *this);
        // The link learns of the prepared state only through this call; until then the control
        // still shows the previous case.
        window.site.ParameterChanged(element);
        EXPECT_EQ(damping.get_StatusIcon(), window.picture(c.key));
        EXPECT_EQ(damping.get_IconToolTip(), c.toolTip(element, *this));
    }
}

TEST_F(ParamLinkTest, aCommandControlShowsNoPictureOfItsOwnUnlessAboveTheUsersLevel) {
    auto& reset = window.addParameter("CC042");
    window.open(context());
    EXPECT_EQ(reset.get_StatusIcon(), window.picture("Blank"));
    EXPECT_EQ(reset.get_IconToolTip(), "");

    // A change of the user's level does not by itself name an element, so the whole set is
    // refreshed. The lock goes with the picture.
    setUserLevel(1);
    window.site.ParameterSetChanged();
    EXPECT_EQ(reset.get_StatusIcon(), window.picture("Locked"));
    EXPECT_TRUE(reset.get_Locked());
}

TEST_F(ParamLinkTest, aDynamicElementsIconAlternatesAtEveryRefresh) {
    auto& flow = window.addParameter("UC001_observe/flow_value");
    window.open(context());
    dtm::clsDataElement& element = at("UC001_observe/flow_value");
    // The dynamic flag must be set already, otherwise the picture would have no reason to
    // alternate.
    ASSERT_NE(element.StatusFlags() & 0x2, 0);
    EXPECT_TRUE(flow.get_Locked()); // read-only

    // The picture shown on opening counts as the first, and two refreshes follow: one to reach the
    // second picture and one to come back to the first.
    std::vector<std::shared_ptr<const ui::Picture>> shown = {flow.get_StatusIcon()};
    for (int i = 0; i < 2; ++i) {
        window.site.ParameterChanged(element);
        shown.push_back(flow.get_StatusIcon());
    }
    EXPECT_EQ(shown[0], window.picture("Dynamic1"));
    EXPECT_EQ(shown[1], window.picture("Dynamic2"));
    EXPECT_EQ(shown[2], window.picture("Dynamic1"));
}

TEST_F(ParamLinkTest, theIconsToolTipFollowsTheLanguageAndTheElementsState) {
    auto& flow = window.addParameter("UC001_observe/flow_value");
    window.open(context());
    dtm::clsDataElement& element = at("UC001_observe/flow_value");
    window.site.ParameterChanged(element);
    // Kept before the language changes, since text() answers in the current language; the later
    // inequality shows that the tool tip was really translated.
    const std::string english = text("dynamic_parameter");
    EXPECT_EQ(flow.get_IconToolTip(), english);

    ASSERT_TRUE(dtm->SetLanguage(1031));
    window.site.ParameterChanged(element);
    EXPECT_EQ(flow.get_IconToolTip(), text("dynamic_parameter"));
    EXPECT_NE(flow.get_IconToolTip(), english);

    // To be acknowledged ranks above dynamic, so the tool tip changes although the element is
    // still dynamic.
    element.SetStatusFlag(0x8); // to be acknowledged
    window.site.ParameterChanged(element);
    EXPECT_EQ(flow.get_IconToolTip(), text("parameter_must_be_acknowledged"));
    EXPECT_TRUE(presenter.errors.empty());
}

TEST_F(ParamLinkTest, theReferenceIsThePersistentElseTheDeviceElseTheInitialValue) {
    auto& damping = window.addParameter("UC015/smoothed_flow_damping");
    window.open(context());
    dtm::clsDataElement& element = at("UC015/smoothed_flow_damping");
    // The first case separates the rules best: 4 is stored, 7 came from the device and 4 is typed.
    // Compared with the stored value nothing changed; compared with the device it would have.
    struct Case {
        const char* name;
        vb::Variant persistent;
        vb::Variant device;
        const char* typed;
        bool changed;
    };
    const Case cases[] = {
        {"equal to the stored value, the device's differing", vb::Variant(4.0f), vb::Variant(7.0f),
         "4", false},
        {"the device value when nothing is stored", {}, vb::Variant(7.0f), "7", false},
        {"the device value when nothing is stored, differing", {}, vb::Variant(7.0f), "4", true},
        {"the initial value when neither", {}, {}, "3", false},
        {"the initial value when neither, differing", {}, {}, "7", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        element.PersistentValue = c.persistent;
        element.DeviceValue = c.device;
        ASSERT_TRUE(damping.userType(c.typed));
        // 0x4 is the changed flag. It is read while the edit is still open, since the status
        // follows the typed text.
        EXPECT_EQ((element.StatusFlags() & 0x4) != 0, c.changed);
        // Ends the edit without committing, so that the next case types into a control at rest.
        ASSERT_TRUE(damping.userCancel());
    }
}

TEST_F(ParamLinkTest, anElementThatTurnsInvalidHidesAndShowsAgainWhenValid) {
    auto& function = window.addParameter("AO1_function");
    auto& indicator = window.addParameter("CMD140/rev_range_indicator");
    window.open(context());
    ASSERT_EQ(at("AO1_function").TransientValue, vb::Variant(uint8_t{18}));
    ASSERT_TRUE(indicator.get_Visible());

    // The first code of the function list other than 18.
    int32_t other = -1;
    // Entries are separated by '|' and start with their code before a ':'. For a list beginning
    // with 18 the first entry leaves other at -1 and the search goes on; the next code ends it.
    // The test of other comes before getline, so no entry is read after a hit.
    std::istringstream entries(at("AO1_function").ValueList);
    for (std::string entry; other < 0 && std::getline(entries, entry, '|');) {
        const int32_t code = std::stoi(entry.substr(0, entry.find(':')));
        other = code == 18 ? -1 : code;
    }
    // Without a second code the choice below would change nothing and the test would prove
    // nothing.
    ASSERT_GE(other, 0);
    // The test sends no notification itself: committing the choice runs the rules, which make the
    // other element invalid, and the refresh that follows hides its control.
    ASSERT_TRUE(function.userChoose(vb::Variant(other)));
    EXPECT_FALSE(at("CMD140/rev_range_indicator").Validity());
    EXPECT_FALSE(indicator.get_Visible());

    ASSERT_TRUE(function.userChoose(vb::Variant(int32_t{18})));
    EXPECT_TRUE(at("CMD140/rev_range_indicator").Validity());
    EXPECT_TRUE(indicator.get_Visible());

    // A control the window stored hidden stays hidden whatever the element's validity.
    indicator.setStored("visible", vb::Variant(false));
    // The element is valid at this point, so only the stored setting can keep the control hidden.
    window.site.ParameterSetChanged();
    EXPECT_FALSE(indicator.get_Visible());
}

TEST_F(ParamLinkTest, everyTextOfTheLinkExistsInEnglishAndGerman) {
    const char* keys[] = {"lbl_how_to_get_hlp",
                          "menu_item_caption_1",
                          "menu_item_caption_2",
                          "error_during_communication",
                          "unknown_device_error",
                          "range_overflow",
                          "invalid_input",
                          "parameter_must_be_acknowledged",
                          "parameter_changed",
                          "dynamic_parameter",
                          "unchangeable_with_current_rights",
                          "param_init_value",
                          "paramicon_Saved",
                          "paramicon_OnlineValue",
                          "question_executing_cmd",
                          "cmd_already_activ",
                          "error_on_executing_cmd"};
    for (const int32_t language : {1033, 1031}) {
        ASSERT_TRUE(dtm->SetLanguage(language));
        for (const char* key : keys) {
            SCOPED_TRACE(std::to_string(language) + " " + key);
            const vb::Variant found =
                context().get_Dictionary().Lookup(vb::Variant("common_use"), key, "text");
            // Checked with ASSERT because asString below needs a string; a missing text ends the
            // test with the language and the key in the trace.
            ASSERT_EQ(found.type(), vb::VarType::String);
            EXPECT_FALSE(found.asString().empty());
        }
    }
    EXPECT_TRUE(presenter.errors.empty());
}

} // namespace

} // namespace screentest
