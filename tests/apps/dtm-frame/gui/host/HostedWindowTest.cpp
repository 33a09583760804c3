#include "host/HostedWindow.h"
#include "ui/Controls.h"
#include "ui/DrawingSurface.h"
#include "ui/Trend.h"
#include "ui/UserControl.h"
#include "ui/ctlParameter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using host::Json;

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A small window of the tests' own: a tab control with a button and a masked field on page 0
// and a list parameter on page 1.
class HostedWindowTest : public ::testing::Test {
protected:
    HostedWindowTest() {
        m_tabs = &m_root.add<ui::TabControl>("SSTab1", 2);
        m_tabs->TabCaption(0, "General <b>");
        m_tabs->TabCaption(1, "Outputs");
        m_button = &m_tabs->add<ui::CommandButton>("cmdGo");
        m_button->setTabPage(0);
        m_button->Caption("Go & <script>alert(1)</script>");
        m_password = &m_tabs->add<ui::TextBox>("txtPassword");
        m_password->setTabPage(0);
        m_password->PasswordChar("*");
        m_password->Text("4711secret");
        m_list = &m_tabs->add<ui::ctlParameter>("ctlParameter", 3);
        m_list->setTabPage(1);
        m_list->put_ControlType(kpm::pctList);
        m_list->put_ValueList("0:Off|2:Forward flow");
        m_list->put_Value(vb::Variant(int32_t{0}));
        m_button->Click.connect([this] { ++m_clicks; });
        m_tabs->Click.connect([this](int16_t previous) { m_previousTabs.push_back(previous); });
        m_list->AddEventHandler([this](const std::string& name, std::vector<vb::Variant>&) {
            m_listEvents.push_back(name);
        });
    }

    host::HostedWindow::Outcome act(Json action) { return m_window.act(action); }

    ui::UserControl m_root{"ctlTest"};
    ui::TabControl* m_tabs = nullptr;
    ui::CommandButton* m_button = nullptr;
    ui::TextBox* m_password = nullptr;
    ui::ctlParameter* m_list = nullptr;
    host::PictureShelf m_pictures;
    host::HostedWindow m_window{"1", m_root, m_pictures, vb::Locale::english()};
    int m_clicks = 0;
    std::vector<int16_t> m_previousTabs;
    std::vector<std::string> m_listEvents;
};

TEST_F(HostedWindowTest, rendersEveryControlEscapedAndNeverTheMaskedText) {
    m_list->AddMenuItem("Help <i>\tShift+F1");
    const std::string html = m_window.html();
    // A menu item's key stands apart from its caption.
    EXPECT_TRUE(holds(html, "<span>Help &lt;i&gt;</span><kbd>Shift+F1</kbd>")) << html;
    EXPECT_TRUE(holds(html, "Go &amp; &lt;script&gt;alert(1)&lt;/script&gt;")) << html;
    EXPECT_TRUE(holds(html, "General &lt;b&gt;"));
    EXPECT_FALSE(holds(html, "<script>"));
    EXPECT_FALSE(holds(html, "4711secret"));
    EXPECT_TRUE(holds(html, "value=\"**********\""));
    EXPECT_TRUE(holds(html, "<option value=\"2\">Forward flow</option>"));
    // Page 1 is rendered but hidden until it is the current page.
    EXPECT_TRUE(holds(html, "data-page=\"1\" hidden"));

    const Json tree = m_window.tree();
    EXPECT_EQ(tree.find("name")->asString(), "ctlTest");
    const Json& tabs = tree.find("children")->asArray().at(0);
    EXPECT_EQ(tabs.find("kind")->asString(), "TabControl");
    std::vector<std::string> names;
    for (const Json& child : tabs.find("children")->asArray()) {
        names.push_back(child.find("name")->asString());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"cmdGo", "txtPassword", "ctlParameter"}));
    EXPECT_EQ(tabs.find("children")->asArray().at(1).find("value")->asString(), "**********");
    EXPECT_FALSE(holds(tree.dump(), "4711secret"));
    EXPECT_EQ(tabs.find("children")->asArray().at(2).find("index")->asNumber(), 3);
}

// Texts are escaped several characters at a time: each character with an entity is escaped
// wherever it stands in a text, and nothing else changes.
TEST(HostedHtmlTest, escapesEachCharacterWithAnEntityWhereverItStands) {
    const auto escapedOneByOne = [](const std::string& text) {
        std::string out;
        for (const char c : text) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
            }
        }
        return out;
    };
    for (const std::string special : {"&", "<", ">", "\"", "'", "\xC3\xA4", "%", "="}) {
        for (std::size_t at = 0; at < 20; ++at) {
            const std::string text =
                std::string(at, 'a') + special + std::string(at % 9, 'b') + special;
            SCOPED_TRACE(text);
            EXPECT_EQ(host::escapeHtml(text), escapedOneByOne(text));
            std::string appended = "<p>";
            host::appendEscapedHtml(appended, text);
            EXPECT_EQ(appended, "<p>" + escapedOneByOne(text));
        }
    }
}

// The window's HTML is kept between requests while no control changes: after every kind of
// change it is what a window rendering the tree for the first time shows.
TEST_F(HostedWindowTest, aKeptHtmlIsWhatAFreshRenderingShowsAfterEveryKindOfChange) {
    const auto fresh = [this] {
        host::HostedWindow other("2", m_root, m_pictures, vb::Locale::english());
        return other.html();
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"a caption", [this] { m_button->Caption("Stop"); }},
        {"a value", [this] { m_list->put_Value(vb::Variant(int32_t{2})); }},
        {"the tab shown", [this] { m_tabs->Tab(1); }},
        {"an ancestor disabled", [this] { m_tabs->Enabled(false); }},
        {"a control hidden", [this] { m_password->Visible(false); }},
        {"a list's entries", [this] { m_list->put_ValueList("0:Off|2:Forward|3:Reverse"); }},
        {"a tooltip", [this] { m_button->ToolTipText("Starts it"); }},
        {"a colour", [this] { m_list->ForeColor(0x0000FF); }},
        {"a place", [this] { m_button->move(150, 300, 1500, 450); }},
        {"a control added", [this] { m_root.add<ui::Label>("lblNew").Caption("New"); }},
    };
    std::string before = m_window.html();
    EXPECT_EQ(m_window.html(), before);
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        const std::string after = m_window.html();
        EXPECT_NE(after, before);
        EXPECT_EQ(after, fresh());
        EXPECT_EQ(m_window.html(), after);
        before = after;
    }
}

TEST_F(HostedWindowTest, userActionsGoThroughTheUserDoorAndMalformedOnesChangeNothing) {
    const Json tabs = Json(m_tabs->hWnd());
    struct Case {
        const char* what;
        Json action;
        int status;
        bool taken;
    };
    const std::vector<Case> cases{
        {"a click", Json::object().set("name", "cmdGo").set("action", "click"), 200, true},
        {"a list item of a page not shown",
         Json::object().set("control", m_list->hWnd()).set("action", "choose").set("value", "2"),
         200, false},
        {"a tab", Json::object().set("control", tabs).set("action", "tab").set("tab", 1), 200,
         true},
        {"a code the list lacks",
         Json::object().set("control", m_list->hWnd()).set("action", "choose").set("value", "7"),
         400, false},
        {"a listed code",
         Json::object().set("control", m_list->hWnd()).set("action", "choose").set("value", "2"),
         200, true},
        {"a click on a hidden page", Json::object().set("name", "cmdGo").set("action", "click"),
         200, false},
        {"a tab beyond the tabs",
         Json::object().set("control", tabs).set("action", "tab").set("tab", 9), 200, false},
        {"a fraction of a tab",
         Json::object().set("control", tabs).set("action", "tab").set("tab", 0.5), 400, false},
        {"an unknown control", Json::object().set("control", 1).set("action", "click"), 404, false},
        {"an unknown action", Json::object().set("name", "cmdGo").set("action", "erase"), 400,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = act(c.action);
        EXPECT_EQ(outcome.status, c.status) << outcome.body.dump();
        if (c.status == 200) {
            EXPECT_EQ(outcome.body.find("taken")->asBool(), c.taken);
        }
    }
    EXPECT_EQ(m_clicks, 1);
    EXPECT_EQ(m_previousTabs, (std::vector<int16_t>{0}));
    EXPECT_EQ(m_list->get_Value(), vb::Variant(std::string("2")));
    EXPECT_EQ(m_listEvents, (std::vector<std::string>{"Click", "ParameterEdited"}));
}

// The device type manager writes a list's codes with the blank of their sign place.
TEST_F(HostedWindowTest, aListWhoseCodesCarryBlanksShowsAndTakesItsEntries) {
    m_list->put_ValueList(" 248:All errors| 191:Off");
    m_list->put_Value(vb::Variant(int32_t{248}));
    m_tabs->Tab(1);
    const std::string html = m_window.html();
    EXPECT_TRUE(holds(html, "<option value=\"248\" selected>All errors</option>")) << html;
    EXPECT_FALSE(holds(html, "hidden>248</option>")) << html;

    for (const Json& code : {Json("191"), Json(191)}) {
        SCOPED_TRACE(code.dump());
        const auto outcome = act(Json::object()
                                     .set("control", m_list->hWnd())
                                     .set("action", "choose")
                                     .set("value", code));
        EXPECT_EQ(outcome.status, 200) << outcome.body.dump();
        EXPECT_EQ(m_list->get_Value(), vb::Variant(std::string("191")));
    }
}

// A method's step text: red when it reports errors, with the list of them on lines of its own.
TEST_F(HostedWindowTest, aTextOfSeveralLinesKeepsItsLinesAndTextsShowTheirColour) {
    auto& step = m_root.add<ui::TextBox>("txt_window");
    auto& note = m_root.add<ui::Label>("lblNote");
    step.Text("These parameters report errors:\r\nFlow unit <b>\r\nDamping");
    step.ForeColor(255);
    note.Caption("Black as the window text");
    const std::string html = m_window.html();
    EXPECT_TRUE(holds(html, "<textarea class=\"ui-text ui-text-lines\" rows=\"3\"")) << html;
    EXPECT_TRUE(holds(html, ">\nThese parameters report errors:\r\nFlow unit &lt;b&gt;\r\nDamping"
                            "</textarea>"))
        << html;
    EXPECT_TRUE(holds(html, "style=\"color:#FF0000\"")) << html;
    EXPECT_TRUE(holds(html, "<span class=\"ui-label-text\">Black as the window text</span>"));

    // A parameter control shows its label and unit in its fore colour.
    m_list->ForeColor(0xFF0000);
    m_list->put_LabelText("Max");
    m_list->put_UnitText("mA");
    const std::string blue = m_window.html();
    EXPECT_TRUE(holds(blue, "<span class=\"ui-param-label\" style=\"color:#0000FF\">Max</span>"))
        << blue;
    EXPECT_TRUE(holds(blue, "<span class=\"ui-param-unit\" style=\"color:#0000FF\">mA</span>"));
    m_list->ForeColor(ui::colorWindowText);

    // One line again: a plain field, black text.
    step.Text("No parameter reports an error.");
    step.ForeColor(ui::colorWindowText);
    const std::string again = m_window.html();
    EXPECT_FALSE(holds(again, "<textarea"));
    EXPECT_FALSE(holds(again, "style=\"color:"));
    EXPECT_TRUE(holds(again, "value=\"No parameter reports an error.\""));
}

// The opening tag of the host's element of control in html ("" when it is not there).
std::string elementOf(const std::string& html, const ui::Control& control) {
    const std::size_t at = html.find("id=\"" + host::HostedWindow::elementId(control) + "\"");
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t start = html.rfind('<', at);
    return html.substr(start, html.find('>', at) - start + 1);
}

// A control the window's code hides is hidden on the page, in the whole window and in the
// change that tells of it, and shows again when it is made visible.
TEST_F(HostedWindowTest, aHiddenControlRendersHiddenUntilItIsVisibleAgain) {
    auto& note = m_root.add<ui::Label>("lblNote");
    note.Caption("Shown");
    EXPECT_FALSE(holds(elementOf(m_window.html(), note), " hidden")) << m_window.html();

    note.Visible(false);
    EXPECT_TRUE(holds(elementOf(m_window.html(), note), " hidden")) << m_window.html();
    m_button->Visible(false);
    Json changes = m_window.takeChanges();
    ASSERT_EQ(changes.asArray().size(), 1u);
    EXPECT_TRUE(
        holds(elementOf(changes.asArray()[0].find("html")->asString(), *m_button), " hidden"));

    note.Visible(true);
    changes = m_window.takeChanges();
    ASSERT_EQ(changes.asArray().size(), 1u);
    const std::string shown = changes.asArray()[0].find("html")->asString();
    ASSERT_FALSE(elementOf(shown, note).empty()) << shown;
    EXPECT_FALSE(holds(elementOf(shown, note), " hidden")) << shown;
}

TEST_F(HostedWindowTest, codeChangesComeBackAsTheTopmostChangedControls) {
    m_window.html();
    EXPECT_TRUE(m_window.takeChanges().asArray().empty());
    m_button->Caption("Start");
    Json changes = m_window.takeChanges();
    ASSERT_EQ(changes.asArray().size(), 1u);
    EXPECT_EQ(changes.asArray()[0].find("control")->asNumber(), m_button->hWnd());
    EXPECT_TRUE(holds(changes.asArray()[0].find("html")->asString(), ">Start</button>"));
    // A tab chosen by code re-renders the tab control once, its children with it.
    m_button->Caption("Again");
    m_tabs->Tab(1);
    changes = m_window.takeChanges();
    ASSERT_EQ(changes.asArray().size(), 1u);
    EXPECT_EQ(changes.asArray()[0].find("control")->asNumber(), m_tabs->hWnd());
    EXPECT_TRUE(holds(changes.asArray()[0].find("html")->asString(), "Again"));
    EXPECT_TRUE(m_window.takeChanges().asArray().empty());
}

} // namespace

namespace {

// The drawing controls render as the pictures of what they hold, and the tree tells how much.
TEST(HostedNumberFieldTest, aNumberFieldRefusesWhatWouldBeReadAsAnotherNumberAndSaysWhy) {
    struct Case {
        bool german;
        const char* typed;
        const char* reason; // "" when the field takes it
    };
    const Case cases[] = {
        {false, "1,000.5", "in English 1,000 is one thousand: write 1.5"},
        {false, "7,5", "holds a \",\""},
        {false, "5.5 s", "has \"s\" after the number"},
        {false, "7.5", ""},
        {true, "2.000", "in German 1.000 is one thousand: write 1,5"},
        {true, "1.000,5", "holds a \".\""},
        {true, "7,5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ui::UserControl root{"ctlTest"};
        auto& damping = root.add<ui::ctlParameter>("ctlParameter", 7);
        damping.put_ControlType(kpm::pctEdit);
        damping.boundValueType(8); // a single float
        damping.put_Value(vb::Variant(3.0f));
        std::vector<std::string> events;
        damping.AddEventHandler([&](const std::string& name, std::vector<vb::Variant>& arguments) {
            events.push_back(name == "EndEdit" && !arguments.empty()
                                 ? name + (arguments[0].asBool() ? "(True)" : "(False)")
                                 : name);
        });
        host::PictureShelf pictures;
        host::HostedWindow window{"1", root, pictures,
                                  c.german ? vb::Locale::german() : vb::Locale::english()};
        // Typing goes on: the first digit was taken, the edit runs.
        ASSERT_TRUE(window
                        .act(Json::object()
                                 .set("control", damping.hWnd())
                                 .set("action", "type")
                                 .set("value", "5"))
                        .body.find("taken")
                        ->asBool());
        events.clear();
        const auto outcome = window.act(Json::object()
                                            .set("control", damping.hWnd())
                                            .set("action", "type")
                                            .set("value", c.typed)
                                            .set("commit", true));
        EXPECT_EQ(outcome.status, 200);
        if (*c.reason == '\0') {
            EXPECT_TRUE(outcome.body.find("taken")->asBool()) << outcome.body.dump();
            EXPECT_EQ(outcome.body.find("refused"), nullptr);
            EXPECT_EQ(damping.get_Value(), vb::Variant(std::string(c.typed)));
            continue;
        }
        EXPECT_FALSE(outcome.body.find("taken")->asBool());
        const std::string refused = outcome.body.find("refused")->asString();
        EXPECT_TRUE(holds(refused, c.reason)) << refused;
        // The text never reached the control, and the edit before it ended without being taken.
        EXPECT_EQ(events, (std::vector<std::string>{"EndEdit(False)"}));
        EXPECT_FALSE(damping.editing());
        EXPECT_NE(damping.get_Value(), vb::Variant(std::string(c.typed)));
    }
}

TEST(HostedDrawingsTest, drawingControlsRenderWhatTheyHoldAsSvg) {
    ui::UserControl root{"ctlDrawings"};
    auto& surface = root.add<ui::DrawingSurface>("Picture1");
    surface.Scale(-10, 25, 10, 0);
    surface.Line(-10, 4, 10, 20, 255);
    auto& trend = root.add<ui::Trend>("Trend1");
    trend.CurveEnabled(0, true);
    trend.NewPointTime(0, 100);
    trend.NewPointValue(0, 12.5);
    host::PictureShelf pictures;
    host::HostedWindow window{"1", root, pictures, vb::Locale::english()};

    const std::string html = window.html();
    EXPECT_TRUE(holds(html, "<svg")) << html;
    EXPECT_TRUE(holds(html, "#FF0000")) << html; // the red line, &HFF as #RRGGBB

    const Json tree = window.tree();
    const auto& children = tree.find("children")->asArray();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children.at(0).find("kind")->asString(), "DrawingSurface");
    EXPECT_EQ(children.at(0).find("items")->asNumber(), 2); // the scale and the line
    const auto& curves = children.at(1).find("curves")->asArray();
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_TRUE(curves.at(0).find("enabled")->asBool());
    EXPECT_EQ(curves.at(0).find("points")->asNumber(), 1);
}

// Controls that the design places stand at their places (pixels of 15 twips) in one area of
// their container, which a placed frame fills; a control of another container drawn over a
// frame keeps its own container. An embedded window (a headline) lays out its own controls.
TEST(HostedPlacesTest, placedControlsStandAtTheirPlacesAndAnEmbeddedWindowsControlsFlow) {
    ui::UserControl root{"ctlPlaces"};
    auto& note = root.add<ui::Label>("lblNote"); // no place: it flows
    auto& frame = root.add<ui::Frame>("group_totalizer");
    frame.move(0, 660, 6000, 1800);
    auto& resume = frame.add<ui::CommandButton>("cmdResumeTotals");
    resume.move(210, 420, 1800, 450);
    auto& stop = root.add<ui::CommandButton>("cmdStopTotals");
    stop.move(2160, 1080, 1800, 450);
    auto& tick = root.add<ui::Line>("Line1");
    tick.X1 = tick.X2 = 3000;
    tick.Y1 = 2460;
    tick.Y2 = 2565;
    auto& headline = root.add<ui::UserControl>("ctlHeadline");
    auto& title = headline.add<ui::Label>("lblTitle");
    title.move(1455, 75, 1155, 195);
    auto& inner = headline.add<ui::Frame>("fraInner").add<ui::CommandButton>("cmdInner");
    inner.move(0, 0, 1500, 450);
    host::PictureShelf pictures;
    host::HostedWindow window{"1", root, pictures, vb::Locale::english()};

    const std::string html = window.html();
    // The area starts where its first control comes, after the control that flows, and is as
    // large as what it holds; its corner is the top left of what it holds.
    EXPECT_LT(html.find(host::HostedWindow::elementId(note)),
              html.find("<div class=\"ui-placed\" style=\"width:400px;height:127px\">"))
        << html;
    EXPECT_TRUE(holds(elementOf(html, frame), "placed\" ")) << html;
    EXPECT_TRUE(
        holds(elementOf(html, frame), "style=\"left:0px;top:0px;width:400px;height:120px\""));
    EXPECT_TRUE(holds(html, "<div class=\"ui-placed ui-placed-fill\">"));
    EXPECT_TRUE(
        holds(elementOf(html, resume), "style=\"left:14px;top:28px;width:120px;height:30px\""));
    EXPECT_TRUE(
        holds(elementOf(html, stop), "style=\"left:144px;top:28px;width:120px;height:30px\""));
    EXPECT_TRUE(
        holds(elementOf(html, tick), "style=\"left:200px;top:120px;width:1px;height:7px\""));
    EXPECT_TRUE(holds(html, "ui-line-upright"));
    EXPECT_FALSE(holds(elementOf(html, title), "placed")) << html;
    EXPECT_FALSE(holds(elementOf(html, inner), "placed")) << html;
    EXPECT_FALSE(holds(elementOf(html, note), "style=")) << html;

    // A control rendered again for a change keeps its place.
    stop.Caption("Stop");
    const Json changes = window.takeChanges();
    ASSERT_EQ(changes.asArray().size(), 1u);
    EXPECT_TRUE(holds(elementOf(changes.asArray()[0].find("html")->asString(), stop),
                      "style=\"left:144px;top:28px;"));
}

} // namespace
