/*
 * Checks the parameter control, the help pane, the status pictures and the site that links a
 * window's controls to data. A control turns accepted user input into named events, which an
 * EventLog records as text so that their order and arguments can be compared. The site clones a
 * prototype link for each parameter control in its window at Init and passes later calls on to
 * those links until Terminate. The two link classes here stand in for real ones: one records every
 * call, the other binds its control to an element so that refreshes can be counted.
 */
#include "base/Error.h"
#include "interfaces/kpm/IPrivateParamLink.h"
#include "support/FakeContext.h"
#include "support/FakeDataSet.h"
#include "support/ProgramFolder.h"
#include "ui/Controls.h"
#include "ui/Pictures.h"
#include "ui/UserControl.h"
#include "ui/ctlParamHelp.h"
#include "ui/ctlParamSite.h"
#include "ui/ctlParameter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records every event of a parameter control as "name(arg, ...)".
struct EventLog {
    std::vector<std::string> events;

    // The returned handler keeps a pointer to this log, so the log must stay where it is for as
    // long as events can arrive. Each argument is written with its type, for example
    // "EndEdit(Boolean True)", which lets a test catch a wrong variant type as well as a wrong
    // value.
    kpm::ParameterControlEvent recorder() {
        return [this](const std::string& name, std::vector<vb::Variant>& args) {
            std::string line = name + "(";
            for (size_t i = 0; i < args.size(); ++i) {
                line += (i == 0 ? "" : ", ") + vb::describe(args[i]);
            }
            events.push_back(line + ")");
        };
    }
};

class ParameterControlTest : public ::testing::Test {
protected:
    // The handler is attached in the body, when the log declared after the control has been built
    // too.
    ParameterControlTest() : control(window.add<ui::ctlParameter>("ctlParameter", 0)) {
        control.AddEventHandler(log.recorder());
    }

    ui::UserControl window{"ctlTest"};
    ui::ctlParameter& control;
    EventLog log;
};

TEST_F(ParameterControlTest, typingStartsTheEditOnceAndTheCommitEndsItBeforeTheEditedEvent) {
    // Both rules act on typed text: "ft-101-abc" is raised to upper case and cut after eight
    // characters, which leaves "FT-101-A".
    control.put_ValueMaxLength(8);
    control.put_ValueUpperCase(true);

    EXPECT_TRUE(control.userType("ft"));
    // Each call gives the whole text and replaces the one before. It raises Change again but no
    // second StartEdit, because the edit begun by "ft" is still running.
    EXPECT_TRUE(control.userType("ft-101-abc"));
    EXPECT_EQ(control.get_Value(), vb::Variant("FT-101-A"));
    EXPECT_TRUE(control.userCommit());
    EXPECT_FALSE(control.userCommit()); // no edit runs any more

    // EndEdit comes before ParameterEdited, so a handler of the latter finds the edit already
    // closed.
    EXPECT_THAT(log.events,
                ElementsAre("StartEdit()", "Change()", "Change()", "EndEdit(Boolean True)",
                            "ParameterEdited(String \"FT-101-A\")"));
}

TEST_F(ParameterControlTest, aLockedControlRefusesEditsButKeepsItsMenuAndKeys) {
    control.AddMenuItem("Help");
    control.put_Locked(true);

    // The refused calls return false and must also raise nothing: the log below holds only the
    // menu click and the key.
    EXPECT_FALSE(control.userType("1"));
    EXPECT_FALSE(control.userChoose(vb::Variant(int32_t{2})));
    EXPECT_FALSE(control.userClick());
    EXPECT_TRUE(control.userMenuClick(1));
    // The menu has one item and counts from 1, so 2 names no item.
    EXPECT_FALSE(control.userMenuClick(2));
    EXPECT_EQ(control.userKeyDown(ui::vbKeyF1, 0), ui::vbKeyF1);

    EXPECT_THAT(log.events, ElementsAre("MenuClick(Long 1)", "KeyDown(Integer 112, Integer 0)"));
    control.put_Locked(false);
    // Locked is taken back first, so that the refusal that follows is due to Enabled alone.
    control.Enabled(false);
    EXPECT_FALSE(control.userMenuClick(1)); // a disabled control takes nothing
}

TEST_F(ParameterControlTest, aListControlTakesOnlyACodeOfItsList) {
    control.put_ControlType(kpm::pctList);
    // Entries are separated by a bar, each with its code before the colon and its text after it.
    // The blank in front of 248 and 22 must not keep these codes from matching.
    control.put_ValueList(" 248:All errors| 22:Flow direction|191:Off");
    struct Case {
        vb::Variant value;
        bool taken;
    };
    // The code counts, not the type it comes in: a Long, a Byte and a string with blanks around it
    // all match. The entry's text is no code, 191.5 is not rounded to a code, and an empty variant
    // matches nothing.
    const std::vector<Case> cases{
        {vb::Variant(int32_t{248}), true}, {vb::Variant(std::string("22")), true},
        {vb::Variant(uint8_t{191}), true}, {vb::Variant(std::string(" 191 ")), true},
        {vb::Variant(int32_t{23}), false}, {vb::Variant(std::string("All errors")), false},
        {vb::Variant(191.5), false},       {vb::Variant(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vb::describe(c.value));
        // The log is cleared for each case, so the check after the choice sees only this value's
        // events: some if it was taken, none if not.
        log.events.clear();
        EXPECT_EQ(control.userChoose(c.value), c.taken);
        EXPECT_EQ(log.events.empty(), !c.taken);
    }
    // Other kinds of control take what they are given.
    control.put_ControlType(kpm::pctBoolean);
    // The list is still set but no longer consulted once the control is of another kind.
    EXPECT_TRUE(control.userChoose(vb::Variant(true)));
}

TEST_F(ParameterControlTest, aHandlerThatClearsTheKeyCodeSwallowsTheKey) {
    // The arguments are passed by reference, so a handler can change them. The control returns the
    // key code as the handlers left it, and 0 means the key is used up.
    control.AddEventHandler([](const std::string& name, std::vector<vb::Variant>& args) {
        if (name == "KeyDown") {
            args[0] = vb::Variant(int16_t{0});
        }
    });
    EXPECT_EQ(control.userKeyDown(ui::vbKeyF1, ui::vbShiftMask), 0);
}

TEST_F(ParameterControlTest, theMenuCountsFromOneAndTheStatusIconIsHeldByReference) {
    control.AddMenuItem("");
    control.put_MenuItemCaption(1, "Help\tShift+F1");
    EXPECT_EQ(control.get_MenuItemCaption(1), "Help\tShift+F1");
    // There is only item 1; writing to an index beyond the menu raises an error and does not add
    // an item.
    EXPECT_THROW(control.put_MenuItemCaption(2, "x"), vb::Error);
    control.RemoveMenuItems();
    EXPECT_EQ(control.MenuItemCount(), 0);

    const auto picture = ui::emptyPicture();
    control.put_StatusIcon(picture);
    EXPECT_EQ(control.get_StatusIcon(), picture);
    // Shared pointers compare by address. A control that stored a copy of the picture would fail
    // the check above this one.
    EXPECT_NE(control.get_StatusIcon(), ui::emptyPicture()); // equal content, another object
}

TEST_F(ParameterControlTest, theDesignTimeShownFlagStaysApartFromTheCurrentVisibility) {
    EXPECT_TRUE(control.get_DesignVisible());
    // Hiding the control at run time must not touch the design-time flag; only the stored key
    // "visible" changes that.
    control.put_Visible(false);
    EXPECT_TRUE(control.get_DesignVisible());
    control.setStored("visible", vb::Variant(false));
    EXPECT_FALSE(control.get_DesignVisible());
    EXPECT_FALSE(control.get_Visible());
}

TEST_F(ParameterControlTest, aMaskedControlNeverShowsItsValueToAHost) {
    control.Masked(true);
    control.userType("4711");
    // value() is what a host gets, one star for each character, while get_Value still returns the
    // typed text to the program.
    EXPECT_EQ(control.value(), vb::Variant("****"));
    EXPECT_EQ(control.get_Value(), vb::Variant("4711"));
}

// A property bag over a map, as the window's file hands it.
class MapBag final : public kpm::PropertyBag {
public:
    vb::Variant ReadProperty(const std::string& name, const vb::Variant& defaultValue) override {
        const auto found = values.find(name);
        // A key missing from the map gives the caller's default, so a test needs to fill in only
        // the keys it cares about.
        return found == values.end() ? defaultValue : found->second;
    }
    void WriteProperty(const std::string& name, const vb::Variant& value,
                       const vb::Variant&) override {
        // The default passed along is ignored and every value is kept, even one equal to its
        // default, so a test can look up whatever the control wrote.
        values[name] = value;
    }
    std::map<std::string, vb::Variant> values;
};

TEST_F(ParameterControlTest, theStoredKeysRoundTripThroughThePropertyBag) {
    MapBag bag;
    bag.values = {{"parametertag", vb::Variant("CMD142_P2/pulse_width_P2")},
                  {"controltype", vb::Variant(int16_t{1})},
                  {"valueuppercase", vb::Variant(true)},
                  {"labelstyle", vb::Variant(int16_t{2})}};
    control.ReadProperties(bag);
    EXPECT_EQ(control.get_ParameterTag(), "CMD142_P2/pulse_width_P2");
    EXPECT_EQ(control.get_ControlType(), kpm::pctEdit);
    EXPECT_TRUE(control.get_ValueUpperCase());
    EXPECT_EQ(control.stored("labelstyle"), vb::Variant(int16_t{2}));
    // A key the control does not know raises an error, so a misspelt key cannot be stored
    // silently.
    EXPECT_THROW(control.setStored("no_such_key", vb::Variant(1)), vb::Error);

    MapBag written;
    control.WriteProperties(written);
    // at() throws if the key was never written, which fails the test as surely as a wrong value
    // does.
    EXPECT_EQ(written.values.at("parametertag"), vb::Variant("CMD142_P2/pulse_width_P2"));
    EXPECT_EQ(written.values.at("labelstyle"), vb::Variant(int16_t{2}));
}

// A window with a help pane.
class HelpWindow final : public ui::UserControl, public kpm::IParamHelpHost {
public:
    // The base is built before the member, so add() can already be called here to create the pane
    // inside the window.
    HelpWindow() : ui::UserControl("ctlHelpWindow"), help(add<ui::ctlParamHelp>()) {}
    // Hands out a plain pointer to a pane held by this window, which callers must not delete or
    // use after the window is gone.
    kpm::IParamHelp* GetParamHelpCtl() override { return &help; }
    ui::ctlParamHelp& help;
};

TEST(ParamHelpTest, aControlFindsTheHelpPaneOfTheWindowHoldingIt) {
    HelpWindow window;
    auto& frame = window.add<ui::Frame>("group_a");
    auto& control = frame.add<ui::ctlParameter>("ctlParameter", 3);
    // The control sits in a frame, so the search has to pass over the frame and go on to the
    // window that offers a help pane.
    ASSERT_EQ(control.ParentWindow(), &window);
    control.ParentWindow()->GetParamHelpCtl()->put_HelpText("Damping of the flow value.");
    // The pane is told the control's window handle and remembers it, which is how shownFor() can
    // name the control afterwards.
    control.ParentWindow()->GetParamHelpCtl()->ShowForControl(control.get_hWnd());
    EXPECT_EQ(window.help.shownFor(), control.get_hWnd());

    ui::UserControl plain("ctlPlain");
    // An ordinary window offers no help pane. The result is then null, so a caller has to check it
    // before asking for the pane.
    EXPECT_EQ(plain.add<ui::ctlParameter>().ParentWindow(), nullptr);
}

TEST(PicturesTest, aMissingFileIsAnEmptyPictureAndTheStatusPicturesAreStableObjects) {
    testsupport::ProgramFolder folder;
    const auto missing = ui::LoadPicture(folder / "Resources/none.bmp");
    EXPECT_TRUE(missing->isEmpty());
    // The empty picture still knows the path it was asked for.
    EXPECT_EQ(missing->source(), folder / "Resources/none.bmp");

    ui::StatusPictures pictures(folder / "Resources");
    std::set<const ui::Picture*> distinct;
    for (const char* key : ui::statusPictureKeys) {
        SCOPED_TRACE(key);
        const auto picture = pictures.Item(key);
        EXPECT_FALSE(picture->isEmpty());
        EXPECT_EQ(picture->width(), 16);
        EXPECT_EQ(picture->height(), 16);
        // A second lookup must give the same object, not an equal one, because pictures are
        // compared by address.
        EXPECT_EQ(pictures.Item(key), picture);
        distinct.insert(picture.get());
    }
    // Addresses go into a set, so two keys sharing one picture would make it smaller than the list
    // of keys.
    EXPECT_EQ(distinct.size(), ui::statusPictureKeys.size());
    // An unknown key gives an empty picture and never null, which lets a caller use the result
    // without a check.
    ASSERT_NE(pictures.Item("NoSuchKey"), nullptr);
    EXPECT_TRUE(pictures.Item("NoSuchKey")->isEmpty());
}

// A link that records what the site asks of it.
class RecordingLink final : public kpm::IPrivateParamLink {
public:
    explicit RecordingLink(std::vector<std::string>& log) : m_log(log) {}
    std::shared_ptr<kpm::IPrivateParamLink> GetNewParamLink() override {
        // The clone writes to the same log as its prototype, so the calls of all links appear in
        // one sequence.
        return std::make_shared<RecordingLink>(m_log);
    }
    std::shared_ptr<kpm::IPrivateDataElement> DataElement() const override { return nullptr; }
    kpm::IParameterControl* ParameterCtl() const override { return m_control; }
    void InitLink(kpm::DTMContext&, kpm::IParameterControl& ctl,
                  std::shared_ptr<const kpm::IPictureCollection> images,
                  const std::string& invokeId) override {
        // The methods below read the tag through this pointer, so they may be called only between
        // InitLink and TerminateLink.
        m_control = &ctl;
        // A link that got no pictures would log a longer line and fail the comparison, so the test
        // also proves that the site passes its pictures on.
        m_log.push_back("init " + ctl.get_ParameterTag() + " " + invokeId +
                        (images ? "" : " without pictures"));
    }
    void TerminateLink() override {
        // The tag has to be logged before the pointer is cleared.
        m_log.push_back("terminate " + m_control->get_ParameterTag());
        m_control = nullptr;
    }
    void InitLanguageDependent(int32_t) override {
        m_log.push_back("language " + m_control->get_ParameterTag());
    }
    void UpdateParameter() override { m_log.push_back("update " + m_control->get_ParameterTag()); }
    void ValidateParameter() override {
        m_log.push_back("validate " + m_control->get_ParameterTag());
    }

private:
    std::vector<std::string>& m_log;
    kpm::IParameterControl* m_control = nullptr;
};

TEST(ParamSiteTest, theSiteLinksEveryParameterControlOfItsWindowInDesignOrder) {
    testsupport::ProgramFolder folder;
    ui::UserControl window("ctlTest");
    // One control lies inside a frame ahead of the site and the other directly in the window after
    // it. Both must be linked, whatever their depth or their place relative to the site.
    auto& first = window.add<ui::Frame>("group_a").add<ui::ctlParameter>("ctlParameter", 1);
    first.setStored("parametertag", vb::Variant("UC013/tag"));
    auto& site = window.add<ui::ctlParamSite>("ctlParamSite1", folder / "Resources");
    auto& second = window.add<ui::ctlParameter>("ctlParameter", 0);
    second.setStored("parametertag", vb::Variant("~/Address"));
    std::vector<std::string> log;
    // The prototype only supplies clones: the log shows one init per control and none for the
    // prototype itself.
    auto prototype = std::make_shared<RecordingLink>(log);
    std::string invokeId = "7";
    testsupport::FakeContext context;

    site.Init(context, invokeId, prototype);
    int32_t language = 1031;
    site.SetLanguage(language);
    site.ParameterSetChanged();
    bool enable = false;
    site.Enable(enable);
    // Validation still reaches the links although the site was disabled just before.
    site.ValidateParameters();
    site.Terminate();
    // Calls nothing, as the log ends with the two terminate lines.
    site.ParameterSetChanged(); // the links are gone

    EXPECT_THAT(log, ElementsAre("init UC013/tag 7", "init ~/Address 7", "language UC013/tag",
                                 "language ~/Address", "update UC013/tag", "update ~/Address",
                                 "validate UC013/tag", "validate ~/Address", "terminate UC013/tag",
                                 "terminate ~/Address"));
    // Enable(false) on the site is passed on to each linked control.
    EXPECT_FALSE(first.get_Enabled());
    EXPECT_FALSE(second.get_Enabled());
    EXPECT_FALSE(site.Visible());
    EXPECT_THAT(site.links(), IsEmpty());
}

// A link bound to the element its control's tag names, recording the site's refreshes.
class ElementLink final : public kpm::IPrivateParamLink {
public:
    using Elements = std::map<std::string, std::shared_ptr<kpm::IPrivateDataElement>>;
    // The map is kept by reference and handed on to every clone, so it must outlive them; a
    // temporary must not be passed.
    ElementLink(std::vector<std::string>& log, const Elements& elements)
        : m_log(log), m_elements(elements) {}
    std::shared_ptr<kpm::IPrivateParamLink> GetNewParamLink() override {
        return std::make_shared<ElementLink>(m_log, m_elements);
    }
    std::shared_ptr<kpm::IPrivateDataElement> DataElement() const override { return m_element; }
    kpm::IParameterControl* ParameterCtl() const override { return m_control; }
    void InitLink(kpm::DTMContext&, kpm::IParameterControl& ctl,
                  std::shared_ptr<const kpm::IPictureCollection>, const std::string&) override {
        m_control = &ctl;
        // The control's tag is the key. at() throws for a tag that is not in the map, so a wrong
        // tag shows up at Init and not as a missing refresh later.
        m_element = m_elements.at(ctl.get_ParameterTag());
    }
    void TerminateLink() override {
        m_control = nullptr;
        m_element.reset();
    }
    void InitLanguageDependent(int32_t) override {}
    void UpdateParameter() override { m_log.push_back("update " + m_control->get_ParameterTag()); }
    void ValidateParameter() override {}

private:
    std::vector<std::string>& m_log;
    const Elements& m_elements;
    kpm::IParameterControl* m_control = nullptr;
    std::shared_ptr<kpm::IPrivateDataElement> m_element;
};

TEST(ParamSiteTest, aChangeRefreshesExactlyTheLinksOfItsElement) {
    testsupport::ProgramFolder folder;
    ui::UserControl window("ctlTest");
    const ElementLink::Elements elements = {
        {"a", std::make_shared<testsupport::FakeElement>("a")},
        {"b", std::make_shared<testsupport::FakeElement>("b")},
        {"c", std::make_shared<testsupport::FakeElement>("c")},
    };
    // Elements whose addresses run against the design order, one element shown twice.
    int index = 0;
    // The repeated tags are not neighbours: c is at positions 0 and 4, a at 1 and 3. A lookup that
    // stopped at the first match or looked only at adjacent links would miss one of them.
    for (const char* tag : {"c", "a", "b", "a", "c"}) {
        // The rising index keeps the controls apart although they share one name.
        window.add<ui::ctlParameter>("ctlParameter", index++)
            .setStored("parametertag", vb::Variant(tag));
    }
    auto& site = window.add<ui::ctlParamSite>("ctlParamSite1", folder / "Resources");
    std::vector<std::string> log;
    std::string invokeId = "7";
    testsupport::FakeContext context;
    site.Init(context, invokeId, std::make_shared<ElementLink>(log, elements));

    struct Case {
        const char* changed;
        std::vector<std::string> refreshed;
    };
    // Each element is refreshed once for every control that shows it: twice for a and c, once for
    // b.
    const Case cases[] = {
        {"a", {"update a", "update a"}},
        {"b", {"update b"}},
        {"c", {"update c", "update c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changed);
        log.clear();
        site.ParameterChanged(*elements.at(c.changed));
        EXPECT_EQ(log, c.refreshed);
    }
    log.clear();
    // An element that no link shows must refresh nothing and raise no error.
    testsupport::FakeElement other("other");
    site.ParameterChanged(other);
    EXPECT_THAT(log, IsEmpty());
    site.Terminate();
    // Element a had two links before Terminate; now the change must find none.
    site.ParameterChanged(*elements.at("a"));
    EXPECT_THAT(log, IsEmpty());
}

} // namespace
