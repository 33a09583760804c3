/*
 * Checks the headline control by itself, with no device behind it: its two texts, what it stores,
 * where the logo goes on a resize and where its pictures come from. The fixture points the
 * process-wide program folder at a test folder before a test builds its controls.
 */
#include "screens/ctlHeadline.h"
#include "kpm/MemoryPropertyBag.h"
#include "os/Process.h"
#include "support/ProgramFolder.h"
#include "ui/Controls.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace screentest {
namespace {

class HeadlineTest : public ::testing::Test {
protected:
    HeadlineTest() { os::Process::instance().programFolder().set(folder.path()); }
    // The folder setting outlives the fixture, so it is reset here, before the member folder is
    // destroyed.
    ~HeadlineTest() override { os::Process::instance().programFolder().reset(); }

    testsupport::ProgramFolder folder;
};

TEST_F(HeadlineTest, titleAndTagReadBackExactlyAndOnlyTheTitleIsStored) {
    dtm::ctlHeadline headline;
    // The inner double space, the empty text and the padded text would show up any trimming or
    // replacing.
    for (const std::string text : {"MVC340  Offline parameterization", "", "  Ä  "}) {
        SCOPED_TRACE(text);
        headline.Title(text);
        headline.DTMTag(text);
        EXPECT_EQ(headline.Title(), text);
        EXPECT_EQ(headline.DTMTag(), text);
        kpm::MemoryPropertyBag bag;
        headline.WriteProperties(bag);
        // A number as default tells a missing property from a stored empty text, which a default
        // of "" would not.
        EXPECT_EQ(bag.ReadProperty("Title", vb::Variant(int32_t{-1})), vb::Variant(text));
        EXPECT_EQ(bag.ReadProperty("DTMTag", vb::Variant(int32_t{-1})), vb::Variant(int32_t{-1}));
        dtm::ctlHeadline loaded;
        loaded.ReadProperties(bag);
        EXPECT_EQ(loaded.Title(), text);
        EXPECT_EQ(loaded.DTMTag(), "Tag");
    }
    kpm::MemoryPropertyBag empty;
    headline.ReadProperties(empty);
    EXPECT_EQ(headline.Title(), "");
    // The title is already empty here, so without this line InitProperties would pass by doing
    // nothing.
    headline.Title("x");
    headline.InitProperties();
    EXPECT_EQ(headline.Title(), "");
}

TEST_F(HeadlineTest, theLogoKeepsTenTwipsToTheRightEdgeAlsoBeyondTheLeftEdge) {
    struct Case {
        int32_t width;
        int32_t logoLeft;
    };
    // Left is the width less 1890 for the logo and 10 for the gap: 6550 gives 4650, and 1000 gives
    // -900, which is not clamped to 0.
    constexpr std::array cases{Case{6550, 4650}, Case{9000, 7100}, Case{1900, 0}, Case{1000, -900}};
    dtm::ctlHeadline headline;
    auto& logo = ui::controlOf<ui::Image>(headline, "imgLogo");
    auto& device = ui::controlOf<ui::Image>(headline, "Image1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        headline.resize(c.width, 930);
        EXPECT_EQ(logo.Left(), c.logoLeft);
        EXPECT_EQ(logo.Width(), 1890);
        EXPECT_EQ(device.Left(), 150);
    }
}

TEST_F(HeadlineTest, thePicturesComeFromTheProgramFolderAndAMissingOneShowsEmpty) {
    {
        dtm::ctlHeadline headline;
        EXPECT_FALSE(ui::controlOf<ui::Image>(headline, "Image1").Picture()->isEmpty());
        EXPECT_FALSE(ui::controlOf<ui::Image>(headline, "imgLogo").Picture()->isEmpty());
    }
    // The second control is built after the removal. It must still have a picture object, only an
    // empty one, and the other picture must not suffer.
    std::filesystem::remove(folder / "Resources" / "manufacturer_logo.bmp");
    dtm::ctlHeadline headline;
    EXPECT_FALSE(ui::controlOf<ui::Image>(headline, "Image1").Picture()->isEmpty());
    EXPECT_TRUE(ui::controlOf<ui::Image>(headline, "imgLogo").Picture()->isEmpty());
}

} // namespace
} // namespace screentest
