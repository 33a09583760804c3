/*
 * Exercises an in-memory archive of dated measurements grouped by curve key, along with the text
 * form it is saved in. The tests fill an archive through addSample, then compare samples, keys or
 * toText with what should remain; loadText takes the opposite path and reports damage through its
 * result. Two limits run through the tests: a capacity per curve, given to the constructor, and a
 * fixed number of curves. Each test builds its own archives, so no state passes between them.
 */
#include "kpm/ArchiveData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include <string>
#include <vector>

namespace {

using Sample = kpm::ArchiveData::Sample;

// Some 2024 date serial with a time of day.
constexpr double day = 45'500.25;

TEST(ArchiveDataTest, eachCurveKeepsItsNewestSamplesUpToItsCapacity) {
    kpm::ArchiveData archive(2);
    EXPECT_TRUE(archive.addSample("flow", vb::Date{1.0}, 1.5, "m3/h"));
    EXPECT_TRUE(archive.addSample("flow", vb::Date{2.0}, 2.5, "m3/h"));
    // With a capacity of 2, this third sample pushes out the one dated 1.0. The unit belongs to
    // the sample, so the older m3/h stays beside the new l/s.
    EXPECT_TRUE(archive.addSample("flow", vb::Date{3.0}, 3.5, "l/s"));
    EXPECT_TRUE(archive.addSample("current", vb::Date{1.0}, 4.0, "mA"));
    EXPECT_EQ(archive.samples("flow"),
              (std::vector<Sample>{{vb::Date{2.0}, 2.5, "m3/h"}, {vb::Date{3.0}, 3.5, "l/s"}}));
    // Keys come back sorted, not in the order of adding: "flow" went in first.
    EXPECT_EQ(archive.keys(), (std::vector<std::string>{"current", "flow"}));
    EXPECT_TRUE(archive.samples("none").empty());
    archive.clear();
    EXPECT_TRUE(archive.keys().empty());
}

TEST(ArchiveDataTest, whatCannotBeASampleIsNotKeptAndTheCurvesAreBounded) {
    kpm::ArchiveData archive;
    const std::string longUnit(kpm::ArchiveData::maxUnitLength + 5, 'u');
    EXPECT_FALSE(archive.addSample("flow", vb::Date{day}, std::nan(""), "m3/h"));
    EXPECT_FALSE(archive.addSample("flow", vb::Date{day}, HUGE_VAL, "m3/h"));
    EXPECT_FALSE(archive.addSample("flow", vb::Date{std::nan("")}, 1.0, "m3/h"));
    EXPECT_FALSE(archive.addSample("", vb::Date{day}, 1.0, "m3/h"));
    EXPECT_FALSE(archive.addSample("fl\now", vb::Date{day}, 1.0, "m3/h"));
    EXPECT_FALSE(archive.addSample(std::string(kpm::ArchiveData::maxKeyLength + 1, 'k'),
                                   vb::Date{day}, 1.0, "m3/h"));
    // A refused sample must not leave an empty curve behind under its key.
    EXPECT_TRUE(archive.empty());
    // Units: control characters become blanks, a long one is cut (not inside a character).
    ASSERT_TRUE(archive.addSample("flow", vb::Date{day}, 1.0, "m3\n/h"));
    ASSERT_TRUE(archive.addSample("flow", vb::Date{day}, 2.0, longUnit));
    // The last character takes two bytes in UTF-8, so the text is one byte over the limit. Cutting
    // at maxUnitLength would split it, so the whole character goes and maxUnitLength - 1 bytes
    // remain.
    const std::string umlauts = std::string(kpm::ArchiveData::maxUnitLength - 1, 'x') + "\xC3\xA4";
    ASSERT_TRUE(archive.addSample("flow", vb::Date{day}, 3.0, umlauts));
    const std::vector<Sample> kept = archive.samples("flow");
    EXPECT_EQ(kept[0].unit, "m3 /h");
    EXPECT_EQ(kept[1].unit, longUnit.substr(0, kpm::ArchiveData::maxUnitLength));
    EXPECT_EQ(kept[2].unit, umlauts.substr(0, kpm::ArchiveData::maxUnitLength - 1));
    // Starts at 1 because "flow" already takes one place. Once all are taken, a new key is refused
    // while a known one still accepts samples.
    for (std::size_t k = 1; k < kpm::ArchiveData::maxCurves; ++k) {
        EXPECT_TRUE(archive.addSample("curve" + std::to_string(k), vb::Date{day}, 1.0));
    }
    EXPECT_FALSE(archive.addSample("one too many", vb::Date{day}, 1.0));
    EXPECT_TRUE(archive.addSample("flow", vb::Date{day}, 4.0));
}

TEST(ArchiveDataTest, theSavedTextReadsBackExactlyAndAFullArchiveStaysWithinItsBound) {
    kpm::ArchiveData archive(3);
    archive.addSample("observe_flow_value", vb::Date{day}, 0.1, "m3/h");
    // One second after the first sample, with an empty unit and a value that needs an exponent:
    // all must survive the text unchanged.
    archive.addSample("observe_flow_value", vb::Date{day + 1.0 / 86400}, -1234.5678e-10, "");
    archive.addSample("CMD002/AO1_analog_value", vb::Date{day}, 12.000001, "mA with blanks");
    kpm::ArchiveData back(3);
    ASSERT_TRUE(back.loadText(archive.toText()).complete());
    EXPECT_EQ(back, archive);

    // A loaded archive keeps the newest samples its capacity holds.
    kpm::ArchiveData small(1);
    ASSERT_TRUE(small.loadText(archive.toText()).complete());
    EXPECT_EQ(small.samples("observe_flow_value").size(), 1u);
    EXPECT_EQ(small.samples("observe_flow_value")[0].value, -1234.5678e-10);

    // The longest samples there can be, in every curve, up to the capacity.
    kpm::ArchiveData full(50);
    const std::string unit(kpm::ArchiveData::maxUnitLength, 'u');
    for (std::size_t k = 0; k < kpm::ArchiveData::maxCurves; ++k) {
        // The number keeps the keys distinct. The key has exactly maxKeyLength characters only
        // while k has one digit; a longer one would be refused, and the result of addSample is not
        // checked here.
        const std::string key =
            std::to_string(k) + std::string(kpm::ArchiveData::maxKeyLength - 1, 'k');
        // 60 samples overfill the capacity of 50, so every curve is full. The sign, 17 digits and
        // three-digit exponent make the values long as text.
        for (int i = 0; i < 60; ++i) {
            full.addSample(key, vb::Date{day + 1.0 / (3 + i)}, -1.2345678901234567e-300 / (i + 1),
                           unit);
        }
    }
    EXPECT_LE(full.toText().size(), kpm::ArchiveData::maxStoredSize(50));
}

TEST(ArchiveDataTest, aDamagedLineCostsOnlyWhatItHoldsAndIsCounted) {
    const std::string flow = "archive 1\ncurve flow\n45500.25 1 m3/h\n";
    const std::string good = flow + "45500.5 2 m3/h\nend archive\n";
    struct Case {
        std::string text;
        std::vector<double> flowValues; // what the curve "flow" holds afterwards
        std::size_t damagedLines;
        bool cutOff;
    };
    // Loading is stricter than addSample: an overlong unit or a control character in it makes the
    // line damaged instead of being trimmed or blanked. A refused curve line also costs the
    // samples under it, so a repeated "curve flow" counts 2 and its sample does not slip into the
    // earlier curve. Curves without samples take up places too: after flow, a, b and c, curve d is
    // refused. Dropping 5 characters leaves "end arc", one damaged line, and cutOff is set because
    // the end line is missing.
    const Case cases[] = {
        {good, {1, 2}, 0, false},
        {flow + "45500.5 two m3/h\n45500.75 3 m3/h\nend archive\n", {1, 3}, 1, false},
        {flow + "45500.5 nan m3/h\n45500.5\n99999999 1 m3/h\nend archive\n", {1}, 3, false},
        {flow + "45500.5 1 " + std::string(40, 'u') + "\n45500.5 1 m3\r/h\nend archive\n",
         {1},
         2,
         false},
        {"archive 1\n45500.25 1 m3/h\ncurve flow\n45500.5 2 m3/h\nend archive\n", {2}, 1, false},
        // A curve line that can name no curve, with the samples under it.
        {flow + "curve flow\n45500.5 2 m3/h\nend archive\n", {1}, 2, false},
        {flow + "curve \n45500.5 2 m3/h\nend archive\n", {1}, 2, false},
        {flow + "curve a\ncurve b\ncurve c\ncurve d\n45500.5 2 m3/h\nend archive\n", {1}, 2, false},
        // Cut off: what came before the cut stays.
        {good.substr(0, good.size() - 5), {1, 2}, 1, true},
        {flow, {1}, 0, true},
        {good + "more\nend archive\n", {1, 2}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        kpm::ArchiveData archive;
        const kpm::ArchiveData::LoadResult result = archive.loadText(c.text);
        EXPECT_TRUE(result.loaded);
        EXPECT_EQ(result.damagedLines, c.damagedLines);
        EXPECT_EQ(result.cutOff, c.cutOff);
        std::vector<double> values;
        for (const Sample& sample : archive.samples("flow")) {
            values.push_back(sample.value);
        }
        EXPECT_EQ(values, c.flowValues);
    }
}

TEST(ArchiveDataTest, aTextOfWhichNothingCanBeReadIsRefusedAndTheArchiveStaysAsItWas) {
    kpm::ArchiveData archive;
    archive.addSample("flow", vb::Date{day}, 1.0, "m3/h");
    // A correct first line is not enough: at least one sample must be readable, unless the text is
    // an undamaged empty archive. The same one-sample text without its end line still loads in the
    // test above.
    const std::vector<std::string> unreadable{
        "",
        "archive 2\nend archive\n",
        "Archive 1\ncurve flow\n45500.25 1 m3/h\nend archive\n",
        "archive 1\n",
        "archive 1\n45500.25 1 m3/h\nend archive\n", // a sample before any curve
        "archive 1\ncurve \n45500.25 1 m3/h\n",
        "archive 1\ncurve flow\n", // cut off before its first sample
    };
    for (const std::string& text : unreadable) {
        SCOPED_TRACE(text);
        kpm::ArchiveData loaded;
        loaded.addSample("flow", vb::Date{day}, 1.0, "m3/h");
        // Taken after the setup sample, so that a refused load is shown to leave the counter alone
        // as well as the contents.
        const std::uint64_t changes = loaded.changeCount();
        EXPECT_FALSE(loaded.loadText(text).loaded);
        EXPECT_EQ(loaded, archive);
        EXPECT_EQ(loaded.changeCount(), changes);
    }
    // An empty archive is a complete text.
    EXPECT_TRUE(archive.loadText("archive 1\nend archive\n").complete());
    // Loading replaces the contents: the sample added at the start is gone.
    EXPECT_TRUE(archive.empty());
}

} // namespace
