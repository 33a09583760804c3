/*
 * Checks a table of measuring units, indexed by codes from 0 to 255, that converts values, looks
 * up texts and keys, and reports a version number for its state. A new table starts from the
 * shared standard definitions; AddUnit and SetUnitText then change that table alone, and a copy
 * goes its own way from the moment it is made. Conversion divides by the factor of the source unit
 * and multiplies by that of the target, with offsets for shifted scales. The last check compares
 * the keys with the entries of the program's dictionary file.
 */
#include "kpm/HARTUnits.h"

#include "support/ProgramFolder.h"
#include "support/VbAssertions.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using kpm::HARTUnits;

// The tolerance is relative, so it suits tiny and huge results alike: 3600 may be off by 3.6e-9.
// An expected value of 0 would allow no difference at all.
void expectClose(double actual, double expected) {
    EXPECT_NEAR(actual, expected, std::abs(expected) * 1e-12) << "expected " << expected;
}

TEST(HARTUnitsTest, convertsBetweenTheStandardUnitsOfAQuantity) {
    struct Case {
        double value;
        int32_t from;
        int32_t to;
        double expected;
    };
    // Expected values are written as the calculation behind them where that is short. A million
    // gallons a day, for instance, is spread over 1440 minutes, giving about 694.4 gallons a
    // minute.
    const Case cases[] = {
        {1, 19, 17, 1000.0 / 60},         // m3/h -> L/min
        {1, 28, 19, 3600},                // m3/s -> m3/h
        {10, 19, 24, 10000.0 / 3600},     // m3/h -> L/s
        {1, 29, 138, 1000.0 / 24},        // m3/d -> L/h
        {1, 23, 16, 1e6 / 1440},          // million US gal/d -> US gal/min
        {1, 18, 138, 4.54609 * 60},       // imperial gal/min -> L/h
        {1, 134, 136, 42},                // bbl/h -> US gal/h
        {100, 40, 41, 378.5411784},       // US gal -> L
        {1, 46, 40, 42},                  // barrel -> US gal
        {1, 124, 40, 31.5},               // liquid barrel -> US gal
        {1, 43, 46, 6.28981077043210},    // m3 -> barrel
        {1, 112, 41, 28.316846592},       // ft3 -> L
        {1, 111, 112, 27},                // yd3 -> ft3
        {1, 110, 41, 35.23907016688},     // bushel -> L
        {1, 236, 41, 100},                // hL -> L
        {10, 43, 41, 10000},              // 10 per litre are 10000 per cubic metre
        {1, 52, 51, 3600},                // h -> s
        {10.0 / 3600, 50, 51, 10.0 / 60}, // per second -> per minute
        {1, 53, 50, 1440},                // d -> min
        {1, 73, 78, 3.6},                 // kg/s -> t/h
        {1, 63, 61, 0.45359237},          // lb -> kg
        {1, 47, 49, 25.4},                // in -> mm
        {1, 20, 21, 0.3048},              // ft/s -> m/s
        {1, 57, 57, 1},                   // the same code
    };
    const HARTUnits units;
    for (const Case& c : cases) {
        // Names the pair of codes in a failure, since the numbers alone would not tell which row
        // went wrong.
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        expectClose(units.Convert(c.value, c.from, c.to), c.expected);
    }
}

TEST(HARTUnitsTest, knowsTheTextsCodesAndKeysOfItsUnits) {
    const HARTUnits units;
    EXPECT_EQ(units.GetUnitText(19), "m3/h");
    EXPECT_EQ(units.GetUnitCode("m3/h"), 19);
    EXPECT_EQ(units.GetUnitKey(19), "unit19");
    EXPECT_EQ(units.GetUnitText(39), "mA");
    EXPECT_EQ(units.GetUnitText(57), "%");

    // Lookups by an undefined code, even one outside 0 to 255, answer with an empty text or key
    // and do not raise. Convert and SetUnitText differ: they raise error 5 for such codes.
    for (int32_t undefined : {0, 246, 252, 255, -1, 256}) {
        SCOPED_TRACE(undefined);
        EXPECT_EQ(units.GetUnitText(undefined), "");
        EXPECT_EQ(units.GetUnitKey(undefined), "");
        EXPECT_FALSE(units.IsDefined(undefined));
    }
    EXPECT_TRUE(units.IsDefined(19));
    EXPECT_EQ(units.GetUnitCode("furlong/fortnight"), HARTUnits::unknownUnitCode);
    EXPECT_EQ(units.GetUnitCode("M3/H"), HARTUnits::unknownUnitCode); // texts compare exactly
    EXPECT_EQ(units.GetUnitCode(""), HARTUnits::noUnitCode);          // the text of no unit
}

TEST(HARTUnitsTest, everyStandardTextNamesItsOwnCode) {
    const HARTUnits units;
    for (int32_t code = 1; code <= 255; ++code) {
        if (!units.GetUnitKey(code).empty()) {
            SCOPED_TRACE(code);
            // The round trip works only if no two standard codes share a text, because a shared
            // text would answer the lower code for both.
            EXPECT_EQ(units.GetUnitCode(units.GetUnitText(code)), code);
        }
    }
}

// The standard table holds the eighty standard codes, each with its own text and key, and no
// other code; a new table reads every code from it.
TEST(HARTUnitsTest, theStandardTableDefinesEightyCodesEachUnderItsOwnKey) {
    const HARTUnits units;
    int defined = 0;
    for (int32_t code = 0; code <= 255; ++code) {
        SCOPED_TRACE(code);
        const std::string* standardText = HARTUnits::StandardText(code);
        // An assertion that stops the test, so the pointer below is used only when table and
        // standard list agree. StandardText answers a null pointer for a code it does not define.
        ASSERT_EQ(units.IsDefined(code), standardText != nullptr);
        if (standardText != nullptr) {
            ++defined;
            EXPECT_EQ(units.GetUnitText(code), *standardText);
            EXPECT_EQ(units.GetUnitKey(code), "unit" + std::to_string(code));
        }
    }
    EXPECT_EQ(defined, 80);
    EXPECT_EQ(*HARTUnits::StandardText(19), "m3/h");
    EXPECT_EQ(HARTUnits::StandardText(246), nullptr);
}

TEST(HARTUnitsTest, addUnitDefinesAndRedefinesACode) {
    HARTUnits units;
    // The factor is how many of this unit make one base unit, here cubic metres per second: 1000
    // litres times 3600 seconds is 3,600,000 litres per hour. That is why converting 1 from code
    // 28 gives the factor itself.
    units.AddUnit(240, 1000.0 * 3600.0, 0, "LITER/HR_", "");
    EXPECT_EQ(units.GetUnitText(240), "LITER/HR_");
    EXPECT_EQ(units.GetUnitKey(240), "unit240");
    expectClose(units.Convert(1, 28, 240), 3600000);

    // Defining a code again replaces the old definition. One m3/h is 1/3600 of the base unit, and
    // times 60000 that gives 16.67 litres per minute.
    units.AddUnit(240, 60000, 0, "LITER/MIN", "");
    EXPECT_EQ(units.GetUnitText(240), "LITER/MIN");
    expectClose(units.Convert(1, 19, 240), 1000.0 / 60);

    units.AddUnit(19, 3600, 0, "m3/h", "my_key");
    EXPECT_EQ(units.GetUnitKey(19), "my_key");
    // Looking a code up by text has to follow the change, so the new text must lead back to 19.
    units.SetUnitText(19, "m\xC2\xB3/h");
    EXPECT_EQ(units.GetUnitText(19), "m\xC2\xB3/h");
    EXPECT_EQ(units.GetUnitCode("m\xC2\xB3/h"), 19);
}

TEST(HARTUnitsTest, aCodeSharedByTwoTextsAnswersTheLowerCode) {
    HARTUnits units;
    // The higher code is added first, so the answer 240 shows that the order of codes decides and
    // not the order of adding.
    units.AddUnit(248, 1, 0, "LITER/HR_", "");
    units.AddUnit(240, 1, 0, "LITER/HR_", "");
    EXPECT_EQ(units.GetUnitCode("LITER/HR_"), 240);
}

TEST(HARTUnitsTest, offsetsShiftTheScaleOfTemperatureLikeUnits) {
    HARTUnits units;
    units.AddUnit(200, 1, 0, "K", "");
    units.AddUnit(201, 1, -273.15, "degC", "");
    // Convert takes (value - offset) / factor of the source, then times factor + offset of the
    // target. For 0 degC to degF: (0 + 273.15) / 1 = 273.15 K, and 273.15 * 1.8 - 459.67 = 32. The
    // offset is thus in the unit's own scale and applied after the factor.
    units.AddUnit(202, 1.8, -459.67, "degF", "");

    expectClose(units.Convert(0, 201, 202), 32);
    expectClose(units.Convert(100, 201, 200), 373.15);
    expectClose(units.Convert(212, 202, 201), 100);
    expectClose(units.Convert(0, 200, 202), -459.67);
}

TEST(HARTUnitsTest, aConversionThatHasNoFiniteResultRaisesInsteadOfAnsweringInfinity) {
    HARTUnits units;
    units.AddUnit(244, 0, 0, "zero", "");
    units.AddUnit(245, std::numeric_limits<double>::quiet_NaN(), 0, "not a number", "");
    units.AddUnit(243, 1e300, 0, "huge", "");
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // A factor of zero fails only on the source side, where it is the divisor (error 11). As the
    // target it is a multiplier, so the next line gets a plain 0.
    EXPECT_VB_ERROR(units.Convert(1, 244, 51), 11);
    EXPECT_EQ(units.Convert(1, 51, 244), 0.0);
    EXPECT_VB_ERROR(units.Convert(1, 51, 245), 6);
    // The result would be far above the largest double, about 1.8e308, and raises overflow rather
    // than becoming infinity.
    EXPECT_VB_ERROR(units.Convert(1e300, 43, 243), 6);
    EXPECT_VB_ERROR(units.Convert(nan, 19, 17), 6);
    EXPECT_VB_ERROR(units.Convert(1, 19, 246), 5);
    EXPECT_VB_ERROR(units.Convert(1, 0, 19), 5);
    // Source and target are the same, yet the code is undefined and still raises; equal codes are
    // no shortcut past that check.
    EXPECT_VB_ERROR(units.Convert(1, 252, 252), 5);
}

TEST(HARTUnitsTest, codesOutsideTheTableAreRefusedAndChangeNothing) {
    HARTUnits units;
    EXPECT_VB_ERROR(units.AddUnit(256, 1, 0, "x", ""), 5);
    EXPECT_VB_ERROR(units.AddUnit(-1, 1, 0, "x", ""), 5);
    // The code 246 lies inside the range but has no definition, and setting a text does not create
    // one.
    EXPECT_VB_ERROR(units.SetUnitText(246, "x"), 5);
    EXPECT_EQ(units.GetUnitKey(246), "");
    EXPECT_EQ(units.GetUnitCode("x"), HARTUnits::unknownUnitCode);
}

TEST(HARTUnitsTest, theVersionChangesWithEveryDefinitionThatChangesAndNamesOneState) {
    HARTUnits units;
    EXPECT_EQ(units.Version(), HARTUnits().Version()) << "two new tables hold the same";
    units.AddUnit(248, 2.5, 0, "L/h", "");
    struct Case {
        const char* name;
        void (*change)(HARTUnits&);
        bool changes;
    };
    // The rows run in order on one table and build on each other: "another offset" keeps the
    // factor 3.5 set by the row before. Moving or removing a row can change what the later ones
    // test.
    const Case cases[] = {
        {"the same definition again", [](HARTUnits& u) { u.AddUnit(248, 2.5, 0, "L/h", ""); },
         false},
        {"the same key given", [](HARTUnits& u) { u.AddUnit(248, 2.5, 0, "L/h", "unit248"); },
         false},
        {"another factor", [](HARTUnits& u) { u.AddUnit(248, 3.5, 0, "L/h", ""); }, true},
        {"another offset", [](HARTUnits& u) { u.AddUnit(248, 3.5, 1, "L/h", ""); }, true},
        {"another text", [](HARTUnits& u) { u.AddUnit(248, 3.5, 1, "L/d", ""); }, true},
        {"another key", [](HARTUnits& u) { u.AddUnit(248, 3.5, 1, "L/d", "litre"); }, true},
        {"a factor of -0 after 0",
         [](HARTUnits& u) {
             // 0.0 and -0.0 compare equal with ==, so an ordinary comparison would miss this
             // change. The version is read in between because the first AddUnit changes it as
             // well.
             u.AddUnit(247, 0.0, 0, "X", "");
             const uint64_t zero = u.Version();
             u.AddUnit(247, -0.0, 0, "X", "");
             EXPECT_NE(u.Version(), zero);
         },
         true},
        {"the default key again after another",
         [](HARTUnits& u) {
             // The row before left the key "litre", so returning to the default key counts as a
             // change. The next two rows use a shorter and a longer key sharing the same start,
             // which a comparison of only the common length would miss.
             u.AddUnit(248, 3.5, 1, "L/d", "");
             EXPECT_EQ(u.GetUnitKey(248), "unit248");
         },
         true},
        {"a key that the default key starts with",
         [](HARTUnits& u) { u.AddUnit(248, 3.5, 1, "L/d", "unit24"); }, true},
        {"a key that starts with the default key",
         [](HARTUnits& u) { u.AddUnit(248, 3.5, 1, "L/d", "unit2480"); }, true},
        {"a code not defined before", [](HARTUnits& u) { u.AddUnit(246, 1, 0, "", ""); }, true},
        {"texts of the table given to codes it defines anew",
         [](HARTUnits& u) {
             // Each new code takes text and key from the one before it, and 200 takes them from
             // 17, so "L/min" and "unit17" travel along to 229. The arguments come from the very
             // table being changed; a definition damaged while the table grows would break the
             // chain.
             for (int32_t code = 200; code < 230; ++code) {
                 u.AddUnit(code, 1, 0, u.UnitText(code - 1 == 199 ? 17 : code - 1),
                           u.GetUnitKey(code - 1 == 199 ? 17 : code - 1));
             }
             EXPECT_EQ(u.UnitText(229), "L/min");
             EXPECT_EQ(u.GetUnitKey(229), "unit17");
         },
         true},
        {"the same text set", [](HARTUnits& u) { u.SetUnitText(17, "L/min"); }, false},
        {"another text set", [](HARTUnits& u) { u.SetUnitText(17, "l/min"); }, true},
        {"a refused code", [](HARTUnits& u) { EXPECT_ANY_THROW(u.AddUnit(256, 1, 0, "", "")); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = units.Version();
        c.change(units);
        // A version that changes without need fails just like one that stays the same after a real
        // change.
        EXPECT_EQ(units.Version() != before, c.changes);
    }

    // A copy holds what it copies; after a change of each, each has a version of its own.
    HARTUnits copy = units;
    EXPECT_EQ(copy.Version(), units.Version());
    EXPECT_EQ(copy.GetUnitText(248), units.GetUnitText(248));
    // Both tables start from one version and make one change each, to different texts. Merely
    // counting changes per table would give them equal versions.
    copy.SetUnitText(17, "litre/min");
    units.SetUnitText(17, "liter/min");
    EXPECT_NE(copy.Version(), units.Version());
}

TEST(HARTUnitsTest, aNewTableIsTheStandardOneWhatAnyOtherTableWasChangedTo) {
    HARTUnits before;
    // Writes all definitions of a table as one string, so two tables can be compared at once.
    // Converting 1 to code 51 stands for factor and offset, which are not read directly; code 51
    // converts to 50 instead, since converting to itself gives 1 whatever its factor is.
    // std::to_string keeps six decimals, so very small differences do not show.
    const auto standard = [](const HARTUnits& units) {
        std::string all;
        for (int32_t code = 0; code <= 255; ++code) {
            if (units.IsDefined(code)) {
                all += std::to_string(code) + " " + units.GetUnitText(code) + " " +
                       units.GetUnitKey(code) + " " +
                       std::to_string(units.Convert(1.0, code, code == 51 ? 50 : 51)) + "\n";
            }
        }
        return all;
    };
    const std::string definitions = standard(before);
    {
        HARTUnits changed;
        changed.SetUnitText(19, "Kubikmeter/h");
        changed.AddUnit(51, 2.0, 1.0, "sec", "second");
        changed.AddUnit(240, 1.0, 0.0, "X", "");
        // Copying an already changed table and then changing the copy must affect neither its
        // source nor the tables made afterwards.
        HARTUnits copy = changed;
        copy.SetUnitText(41, "Liter");
        EXPECT_EQ(changed.GetUnitText(41), "L");
        HARTUnits after;
        EXPECT_EQ(after.Version(), 0U);
        EXPECT_EQ(standard(after), definitions);
        EXPECT_EQ(after.GetUnitText(19), "m3/h");
        EXPECT_FALSE(after.IsDefined(240));
    }
    // The changed tables are destroyed by now, so this also shows that their end left the standard
    // definitions intact.
    EXPECT_EQ(standard(HARTUnits()), definitions);
    EXPECT_EQ(standard(before), definitions) << "a table made before the others changed";
    EXPECT_EQ(before.Version(), 0U);
}

TEST(HARTUnitsTest, aTableAndItsCopiesKeepTheirOwnDefinitions) {
    // Tables change a few codes each, in another order, some back to the standard definition.
    HARTUnits first;
    first.AddUnit(240, 1.0, 0.0, "X", "");
    first.SetUnitText(19, "Kubikmeter/h");
    // Factor 2 differs clearly from the standard one, so a conversion shows which table's
    // definition it used.
    first.AddUnit(17, 2.0, 0.0, "l/min", "");
    // The copy is taken after three changes and inherits them; the later text "Liter" for code 41
    // reaches only the first table.
    HARTUnits second = first;
    // Puts back the standard text although the table it was copied from keeps its own.
    second.SetUnitText(19, "m3/h");
    second.AddUnit(230, 3.0, 0.5, "Y", "why");
    second.SetUnitText(240, "Z");
    first.SetUnitText(41, "Liter");

    EXPECT_EQ(first.GetUnitText(19), "Kubikmeter/h");
    EXPECT_EQ(second.GetUnitText(19), "m3/h");
    EXPECT_EQ(first.GetUnitText(240), "X");
    EXPECT_EQ(second.GetUnitText(240), "Z");
    EXPECT_FALSE(first.IsDefined(230));
    EXPECT_EQ(second.GetUnitKey(230), "why");
    EXPECT_EQ(second.Convert(1.0, 230, 230), 1.0);
    EXPECT_EQ(first.GetUnitText(41), "Liter");
    EXPECT_EQ(second.GetUnitText(41), "L");
    EXPECT_EQ(second.GetUnitCode("l/min"), 17);
    EXPECT_EQ(HARTUnits().GetUnitCode("l/min"), HARTUnits::unknownUnitCode);
    EXPECT_EQ(first.GetUnitCode("Kubikmeter/h"), 19);
    EXPECT_EQ(second.GetUnitCode("Kubikmeter/h"), HARTUnits::unknownUnitCode);
    // A unit redefined in one table converts by its own factor there and in its copies alone.
    expectClose(second.Convert(1.0, 17, 24), 500.0);
    // The standard table still counts 60 litres per minute as 1 litre per second. With the
    // redefined factor 2, the line above gets 1 / 2 * 1000 = 500.
    expectClose(HARTUnits().Convert(60.0, 17, 24), 1.0);
}

TEST(HARTUnitsTest, theDictionaryHasATextForEveryUnitInBothLanguages) {
    testsupport::ProgramFolder folder;
    pugi::xml_document dictionary;
    // Without the file each later lookup would fail, so the test stops here.
    ASSERT_TRUE(dictionary.load_file((folder / "XMLData/DTMDictionary.xml").c_str()));

    HARTUnits units;
    // The codes the system itself adds (fixed and user-defined units).
    for (int32_t code : {46, 240, 241, 242, 243, 244, 245, 247, 248, 249}) {
        // Only the key matters here: it is what the dictionary is searched for, so factor 1 is
        // enough.
        units.AddUnit(code, 1, 0, "", "");
    }
    for (const char* language : {"9", "7"}) {
        // In pugixml a search on a missing node gives another empty node, so the chain can run
        // through and the one assertion below catches a gap at any level.
        const pugi::xml_node section =
            dictionary.child("DTMDictionary")
                .find_child_by_attribute("language", "id", language)
                .find_child_by_attribute("section", "name", "hart_units");
        ASSERT_TRUE(section) << "language " << language;
        for (int32_t code = 1; code <= 255; ++code) {
            if (units.GetUnitKey(code).empty()) {
                continue;
            }
            SCOPED_TRACE("language " + std::string(language) + ", code " + std::to_string(code));
            const pugi::xml_node entry =
                section.find_child_by_attribute("entry", "key", units.GetUnitKey(code).c_str());
            // Stops at the first key without an entry, and the trace names its language and code.
            ASSERT_TRUE(entry);
            EXPECT_STRNE(entry.attribute("text").value(), "");
        }
    }
}

} // namespace
