/*
 * Saves data elements to a property bag and loads them back, checking the value, unit, status and
 * return value. A save leaves up to three entries: the element's Name holds the value, and the
 * same name with ".Unit" and ".Flags" appended holds the rest. A load applies them in that order,
 * so an error in the unit or flags entry leaves the earlier parts applied. Tests either save with
 * one element and load with another that has taken its Name, or write entries by hand to reach
 * kinds and errors of their own. The last tests cover the hexadecimal text that byte arrays are
 * stored as.
 */
#include "ElementTestContext.h"

#include "base/DateTime.h"
#include "base/Error.h"
#include "kpm/MemoryPropertyBag.h"
#include "support/VbAssertions.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using dtm::clsDataElement;
using dtm::ElementValueType;
using elementtests::unitKilometrePerHour;
using elementtests::unitMetrePerSecond;
using elementtests::unitWithoutText;
using vb::Variant;

// The whole status word, the private nibble included.
int32_t statusWord(const clsDataElement& e) {
    // Validity has its own accessor, so its bit is put back here. A valid element without other
    // flags gives sfValidity alone, an invalid one gives 0, and one comparison then covers flags
    // and validity together.
    return e.StatusFlags() | (e.Validity() ? dtm::sfValidity : 0);
}

class ElementPersistence : public elementtests::ElementTest {
protected:
    // GoogleTest builds a new fixture for each test, so entries never carry over between tests.
    // Within one test they pile up, which is why elements sharing this bag need different names.
    kpm::MemoryPropertyBag bag;
};

// Of the status word 0x202C, made up of 0x2000, 0x20, 0x08 and 0x04, only 0x08 reaches the
// ".Flags" entry. The new element is valid, which adds 0x01000000 and gives the stored 0x01000008.
TEST_F(ElementPersistence, anElementStoresItsValueUnitAndPersistentFlags) {
    auto e = make("~/Flow", ElementValueType::evtFloat);
    e->TransientValue = Variant(1.5f);
    e->nUnit = 17;
    e->StatusFlags(0x0000202C);
    EXPECT_TRUE(e->WriteToPropBag(bag, context));
    EXPECT_EQ(bag.ReadProperty("~/Flow", Variant()), Variant(1.5f));
    EXPECT_EQ(bag.ReadProperty("~/Flow.Unit", Variant()), Variant(uint8_t{17}));
    EXPECT_EQ(bag.ReadProperty("~/Flow.Flags", Variant()), Variant(int32_t{0x01000008}));
    // Saving also brings PersistentValue level with the value that went into the bag.
    EXPECT_EQ(e->PersistentValue, Variant(1.5f));

    auto fresh = make("~/Fresh", ElementValueType::evtFloat);
    // Entries are looked up by Name, so an element created under another key loads what "~/Flow"
    // saved once it has that name.
    fresh->Name = "~/Flow";
    EXPECT_TRUE(fresh->ReadFromPropBag(bag, context));
    EXPECT_EQ(fresh->TransientValue, Variant(1.5f));
    EXPECT_EQ(fresh->PersistentValue, Variant(1.5f));
    EXPECT_EQ(fresh->nUnit, 17);
    EXPECT_EQ(statusWord(*fresh), 0x01000008);

    // The error bits go, the other bits of the element stay.
    auto busy = make("~/Busy", ElementValueType::evtFloat);
    busy->Name = "~/Flow";
    busy->Validity(false);
    // Traced through the load: 0x00302000 is cleared from 0x00302002, 0x2 stays, and the stored
    // 0x01000008 is added, giving 0x0100000A. The element was invalid before, so its validity also
    // comes from the entry.
    busy->StatusFlags(0x00302002);
    EXPECT_TRUE(busy->ReadFromPropBag(bag, context));
    EXPECT_EQ(statusWord(*busy), 0x0100000A);
}

// The loaded value must have the kind that was saved, not the kind the element type suggests: an
// unsigned 16-bit element gives back a long or an integer, whichever it held.
TEST_F(ElementPersistence, everyKindOfValueComesBackAsTheKindItWasStoredIn) {
    struct Case {
        const char* what;
        ElementValueType type;
        Variant value;
    };
    // Several values sit where a narrower kind would lose them: 65535 is beyond a signed 16-bit
    // integer, and 4294967295 is beyond a signed 32-bit one, so it travels as a double. Empty text
    // and Empty are separate cases because they must not turn into each other.
    const std::array cases{
        Case{"byte", ElementValueType::evtUInt8, Variant(uint8_t{7})},
        Case{"integer in a 16-bit element", ElementValueType::evtInt16, Variant(int16_t{-7})},
        Case{"long in an unsigned 16-bit element", ElementValueType::evtUInt16,
             Variant(int32_t{65535})},
        Case{"integer in an unsigned 16-bit element", ElementValueType::evtUInt16,
             Variant(int16_t{12})},
        Case{"double", ElementValueType::evtUInt32, Variant(4294967295.0)},
        Case{"Boolean", ElementValueType::evtBoolean, Variant(true)},
        Case{"date", ElementValueType::evtDate, Variant(vb::dateFromParts(2024, 2, 29))},
        Case{"decimal", ElementValueType::evtDecimal, Variant(vb::Decimal::parse("12.50"))},
        Case{"text", ElementValueType::evtString, Variant("TAG 1")},
        Case{"empty text of a string element", ElementValueType::evtString, Variant("")},
        Case{"empty value", ElementValueType::evtInt32, Variant()},
        Case{"group without value", ElementValueType::evtNone, Variant()},
        Case{"bytes", ElementValueType::evtByteArray, Variant(std::vector<uint8_t>{10, 255, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The factory helper numbers its keys, so each case has entries of its own in the shared
        // bag.
        auto e = make(c.type);
        e->TransientValue = c.value;
        e->WriteToPropBag(bag, context);
        // Replaces the value after the save, so a load that did nothing would leave -99 and fail
        // the comparison.
        e->TransientValue = Variant(int32_t{-99});
        EXPECT_TRUE(e->ReadFromPropBag(bag, context));
        EXPECT_EQ(e->TransientValue, c.value);
        EXPECT_EQ(e->PersistentValue, c.value);
    }
}

// Two upper-case digits per byte, zero padded: 10 gives 0A, 255 gives FF and 0 gives 00. The
// padding is what lets the text be split into bytes again.
TEST_F(ElementPersistence, aByteArrayIsStoredAsHexadecimalText) {
    auto e = make("~/Bytes", ElementValueType::evtByteArray);
    e->TransientValue = Variant(std::vector<uint8_t>{10, 255, 0});
    e->WriteToPropBag(bag, context);
    EXPECT_EQ(bag.ReadProperty("~/Bytes", Variant()), Variant("0AFF00"));
}

// Only the value is withheld from the bag; the unit and flags entries are written as for other
// elements. The flags are 0 here because the element is invalid and has no other status set.
TEST_F(ElementPersistence, thePasswordIsStoredEmptyAndLoadsEmpty) {
    auto password = make(dtm::passwordKey, ElementValueType::evtString);
    password->TransientValue = Variant("SECRET");
    password->nUnit = 3;
    password->Validity(false);
    EXPECT_TRUE(password->WriteToPropBag(bag, context));
    // The default "not stored" would come back if the entry were missing, so getting Empty shows
    // that the entry exists and holds no value.
    EXPECT_EQ(bag.ReadProperty(dtm::passwordKey, Variant("not stored")), Variant());
    EXPECT_EQ(bag.ReadProperty(std::string(dtm::passwordKey) + ".Unit", Variant()),
              Variant(uint8_t{3}));
    EXPECT_EQ(bag.ReadProperty(std::string(dtm::passwordKey) + ".Flags", Variant()),
              Variant(int32_t{0}));
    // PersistentValue in memory still takes the real value, although the bag got Empty.
    EXPECT_EQ(password->PersistentValue, Variant("SECRET"));

    // The load replaces the value still held in memory with Empty, so the text does not survive a
    // save and load.
    EXPECT_TRUE(password->ReadFromPropBag(bag, context));
    EXPECT_TRUE(password->TransientValue.isEmpty());
}

// The same stored "" gives two results depending on the element type: the Int32 element becomes
// Empty, not its initial 5, while the string element takes "" as a real value.
TEST_F(ElementPersistence, anEmptyTextLoadsAsEmptyExceptIntoAStringElement) {
    auto number = make("~/Number", ElementValueType::evtInt32, Variant(int32_t{5}));
    auto text = make("~/Text", ElementValueType::evtString, Variant("X"));
    bag.WriteProperty("~/Number", Variant(""), Variant());
    bag.WriteProperty("~/Text", Variant(""), Variant());
    EXPECT_TRUE(number->ReadFromPropBag(bag, context));
    EXPECT_TRUE(text->ReadFromPropBag(bag, context));
    EXPECT_TRUE(number->TransientValue.isEmpty());
    EXPECT_EQ(text->TransientValue, Variant(""));
}

// Missing entries have defaults of their own: the unit falls back to nInitUnit and the flags count
// as valid with nothing else set. Both the earlier invalid state and sfNeedsAck are therefore
// overwritten, not kept.
TEST_F(ElementPersistence, withoutUnitAndFlagsEntriesAnElementLoadsInItsInitialUnitAndValid) {
    auto e = make("~/Plain", ElementValueType::evtFloat);
    e->nInitUnit = unitMetrePerSecond;
    e->Validity(false);
    e->StatusFlags(dtm::sfNeedsAck);
    bag.WriteProperty("~/Plain", Variant(2.0f), Variant());
    EXPECT_TRUE(e->ReadFromPropBag(bag, context));
    EXPECT_EQ(e->TransientValue, Variant(2.0f));
    EXPECT_EQ(e->nUnit, unitMetrePerSecond);
    EXPECT_TRUE(e->Validity());
    EXPECT_EQ(e->StatusFlags(), 0);
}

// The text is looked up in the model's unit table, where the fixture registered "km/h" as 201. The
// number is not converted: 36 stays 36 and does not become 10 for metres per second.
TEST_F(ElementPersistence, aStoredUnitTextLoadsTheCodeOfTheUnitTable) {
    auto e = make("~/Speed", ElementValueType::evtFloat);
    bag.WriteProperty("~/Speed", Variant(36.0f), Variant());
    bag.WriteProperty("~/Speed.Unit", Variant("km/h"), Variant());
    EXPECT_TRUE(e->ReadFromPropBag(bag, context));
    EXPECT_EQ(e->nUnit, unitKilometrePerHour);
    EXPECT_EQ(e->TransientValue, Variant(36.0f));
}

// The bag holds True from the save, yet the load ends with False. A state saved in the middle of a
// method must not make the method look as if it were still running after a load.
TEST_F(ElementPersistence, whetherAMethodRunsIsNeverTakenFromTheBag) {
    auto running = make(dtm::methodRunningKey, ElementValueType::evtBoolean, Variant(false));
    EXPECT_TRUE(running->InitNew("", context));
    EXPECT_EQ(running->TransientValue, Variant(false));
    running->TransientValue = Variant(true); // saved while a method ran
    running->WriteToPropBag(bag, context);
    EXPECT_TRUE(running->ReadFromPropBag(bag, context));
    EXPECT_EQ(running->TransientValue, Variant(false));
}

// Each element reads its own three entries, whatever the element read before it and whatever
// else the bag holds: names that begin with another's name, an entry that is the other's
// ".Unit" with more after it, and elements of long and short names one after another.
TEST_F(ElementPersistence, eachElementReadsItsOwnEntriesAmongNamesThatShareAPrefix) {
    // These names are built to catch a lookup that matches by prefix or reuses a name buffer
    // without trimming it: "~/Flow.Units" and "~/Flow.FlagsX" extend real entry names, and
    // "~/Flow2" extends an element name.
    bag.WriteProperty("~/Flow", Variant(1.5f), Variant());
    bag.WriteProperty("~/Flow.Unit", Variant(uint8_t{17}), Variant());
    bag.WriteProperty("~/Flow.Flags", Variant(int32_t{0x01000000}), Variant());
    bag.WriteProperty("~/Flow.Units", Variant("km/h"), Variant());
    bag.WriteProperty("~/Flow.FlagsX", Variant("x"), Variant());
    bag.WriteProperty("~/Flow2", Variant(int16_t{7}), Variant());
    bag.WriteProperty("~/Flow2.Unit", Variant("km/h"), Variant());
    bag.WriteProperty("~/Flow.Unit.Unit", Variant(uint8_t{99}), Variant());
    bag.WriteProperty("~/Flow.Unit.Flags", Variant("no number"), Variant());
    bag.WriteProperty("~/AVeryLongNameOfAnElementBeyondAnyShortText", Variant("long"), Variant());
    bag.WriteProperty("~/AVeryLongNameOfAnElementBeyondAnyShortText.Flags",
                      Variant(int32_t{0x00000008}), Variant());

    struct Case {
        const char* name;
        ElementValueType type;
        bool answer;
        Variant value;
        uint8_t unit;
        int32_t status;
    };
    // The long name comes first so that the short ones follow it; leftovers of a longer name would
    // then spoil the later lookups. "~/F" is a prefix of stored names but has no entry itself.
    // "~/Flow.Unit" finds the byte 17 as its value, which is not hexadecimal text, so it keeps its
    // initial 4.0, takes unit 99 and then fails on its flags.
    const std::array cases{
        Case{"~/AVeryLongNameOfAnElementBeyondAnyShortText", ElementValueType::evtString, true,
             Variant("long"), unitMetrePerSecond, 0x00000008},
        Case{"~/Flow", ElementValueType::evtFloat, true, Variant(1.5f), 17, 0x01000000},
        Case{"~/Flow2", ElementValueType::evtInt16, true, Variant(int16_t{7}), unitKilometrePerHour,
             dtm::sfValidity},
        // No entry at all: the bag's default, Empty, is the stored value.
        Case{"~/F", ElementValueType::evtFloat, true, Variant(), unitMetrePerSecond,
             dtm::sfValidity},
        // The entry named as another's unit is an element's own value; its flags are no number.
        Case{"~/Flow.Unit", ElementValueType::evtByteArray, false, Variant(4.0f), 99,
             dtm::sfReadOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = make(c.name, c.type, Variant(4.0f));
        e->nInitUnit = unitMetrePerSecond;
        // sfReadOnly has to survive a load while 0x00300000 has to go, so setting both beforehand
        // tells a completed flags step from a skipped one.
        e->StatusFlags(dtm::sfReadOnly | 0x00300000);
        e->Validity(false);
        ASSERT_EQ(e->ReadFromPropBag(bag, context), c.answer);
        EXPECT_EQ(e->TransientValue, c.value);
        EXPECT_EQ(e->nUnit, c.unit);
        if (c.answer) {
            EXPECT_EQ(statusWord(*e), c.status | dtm::sfReadOnly);
        } else {
            // When the flags entry fails, the status word is untouched: 0x00300000 is still there
            // and the element is still invalid.
            EXPECT_EQ(statusWord(*e), c.status | 0x00300000);
        }
    }
}

// A ".Unit" entry of a byte or a 16-bit integer is the code, a text the code of the unit table;
// every other kind, a 32-bit integer included, gives the initial unit and the load goes on.
TEST_F(ElementPersistence, aUnitEntryOfAnotherKindLoadsTheInitialUnit) {
    struct Case {
        const char* what;
        Variant stored;
        uint8_t unit;
    };
    // The unit code 201 is accepted as a byte or a 16-bit integer but not as a 32-bit integer or a
    // double, so the kind decides and not the number. The empty text gives the initial unit
    // although the table holds a unit whose text is empty.
    const std::array cases{
        Case{"byte", Variant(unitKilometrePerHour), unitKilometrePerHour},
        Case{"16-bit integer", Variant(int16_t{unitKilometrePerHour}), unitKilometrePerHour},
        Case{"unit text", Variant("km/h"), unitKilometrePerHour},
        Case{"empty text", Variant(""), unitMetrePerSecond},
        Case{"32-bit integer", Variant(int32_t{unitKilometrePerHour}), unitMetrePerSecond},
        Case{"double", Variant(201.0), unitMetrePerSecond},
        Case{"Boolean", Variant(true), unitMetrePerSecond},
        Case{"Null", Variant::null(), unitMetrePerSecond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = make(ElementValueType::evtFloat);
        kpm::MemoryPropertyBag stored;
        stored.WriteProperty(e->Name, Variant(36.0f), Variant());
        stored.WriteProperty(e->Name + ".Unit", c.stored, Variant());
        stored.WriteProperty(e->Name + ".Flags", Variant(int32_t{dtm::sfNeedsAck}), Variant());
        e->nInitUnit = unitMetrePerSecond;
        // Starts from a third unit, so both 200 and 201 can only come from the load.
        e->nUnit = unitWithoutText;
        EXPECT_TRUE(e->ReadFromPropBag(stored, context));
        EXPECT_EQ(e->nUnit, c.unit);
        EXPECT_EQ(e->TransientValue, Variant(36.0f));
        EXPECT_EQ(e->PersistentValue, Variant(36.0f));
        // The stored flags lack the validity bit, so the load makes the new, valid element
        // invalid. It also shows that the flags step still runs after an unusable unit entry.
        EXPECT_EQ(statusWord(*e), dtm::sfNeedsAck);
    }
}

// The value is taken as it was stored, only a byte array's text converted; a value that cannot
// be read or converted starts the element from its initial value and the unit still loads. An
// error in the unit or flags entry ends the load with False: what was set before stays.
TEST_F(ElementPersistence, aStoredValueIsTakenAsStoredAndAFailingStepKeepsWhatWasSet) {
    // The order of these names is the index into the array of expected units further down, so the
    // two must change together: the saved unit, nInitUnit, or the unit held before the load.
    enum class Unit { stored, initial, before };
    struct Case {
        const char* what;
        ElementValueType type;
        const char* entry; // suffix of the damaged entry
        Variant stored;    // Empty: the entry cannot be read at all
        bool answer;
        bool valueTaken;
        Unit unit;
        bool flagsTaken;
    };
    // Two kinds of trouble are kept apart. A value that cannot be read or converted still answers
    // True and lets unit and flags load, whereas a unit or flags error answers False. A value
    // merely unsuited to the element type, such as 100000 in a 16-bit element, is no error and is
    // taken. For the unit, a long gives the initial unit, but 300 in a 16-bit integer is beyond
    // 255 and ends the load before the flags.
    const std::array cases{
        Case{"text in a float element", ElementValueType::evtFloat, "", Variant("abc"), true, true,
             Unit::stored, true},
        Case{"Null in a float element", ElementValueType::evtFloat, "", Variant::null(), true, true,
             Unit::stored, true},
        Case{"long beyond a 16-bit element", ElementValueType::evtInt16, "",
             Variant(int32_t{100000}), true, true, Unit::stored, true},
        Case{"unreadable value", ElementValueType::evtFloat, "", Variant(), true, false,
             Unit::stored, true},
        Case{"malformed hexadecimal", ElementValueType::evtByteArray, "", Variant("0G"), true,
             false, Unit::stored, true},
        Case{"hexadecimal of the wrong kind", ElementValueType::evtByteArray, "",
             Variant(int32_t{10}), true, false, Unit::stored, true},
        Case{"unit as a long", ElementValueType::evtFloat, ".Unit", Variant(int32_t{201}), true,
             true, Unit::initial, true},
        Case{"unreadable unit", ElementValueType::evtFloat, ".Unit", Variant(), false, true,
             Unit::before, false},
        Case{"unit beyond a byte", ElementValueType::evtFloat, ".Unit", Variant(int16_t{300}),
             false, true, Unit::before, false},
        Case{"unreadable flags", ElementValueType::evtFloat, ".Flags", Variant(), false, true,
             Unit::stored, false},
        Case{"flags of the wrong kind", ElementValueType::evtFloat, ".Flags", Variant("x"), false,
             true, Unit::stored, false},
        Case{"flags as a Boolean", ElementValueType::evtFloat, ".Flags", Variant(true), false, true,
             Unit::stored, false},
        Case{"flags beyond a long", ElementValueType::evtFloat, ".Flags", Variant(1e12), false,
             true, Unit::stored, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kpm::MemoryPropertyBag damaged;
        const bool bytes = c.type == ElementValueType::evtByteArray;
        // Initial and saved values differ, so the result shows which one the element ended with.
        // Byte array elements need arrays for both, since their saved value has to pass through
        // hexadecimal text.
        const Variant initial = bytes ? Variant(std::vector<uint8_t>{1}) : Variant(1.0f);
        const Variant saved = bytes ? Variant(std::vector<uint8_t>{2, 3}) : Variant(2.0f);
        auto source = make(c.type);
        source->TransientValue = saved;
        source->nUnit = unitKilometrePerHour;
        source->StatusFlags(dtm::sfNeedsAck);
        // Saved as invalid, so the stored flags are sfNeedsAck alone and a completed load must
        // remove the validity of the target.
        source->Validity(false);
        source->WriteToPropBag(damaged, context);
        const std::string entry = source->Name + c.entry;
        if (c.stored.isEmpty()) {
            // A damaged entry still exists but raises an error when read. This differs from a
            // missing entry, which gives the default Empty and counts as a stored value.
            damaged.makeUnreadable(entry, 13);
        } else {
            damaged.WriteProperty(entry, c.stored, Variant());
        }
        // The value the element holds when it was taken: the damaged value entry's own, else
        // the one saved.
        const Variant taken = std::string(c.entry).empty() ? c.stored : saved;

        auto e = make(c.type, initial);
        e->Name = source->Name;
        e->nInitUnit = unitMetrePerSecond;
        e->nUnit = unitWithoutText;
        // A marker that no case stores: if it is still there after the load, PersistentValue was
        // not written. It stays when the element falls back to its initial value, so only a value
        // really taken from the bag updates it.
        e->PersistentValue = Variant("before");
        e->StatusFlags(dtm::sfReadOnly | 0x00300000);
        // Read back instead of written out, because the new element's validity is part of it.
        const int32_t statusBefore = statusWord(*e);
        ASSERT_EQ(e->ReadFromPropBag(damaged, context), c.answer);
        if (c.valueTaken) {
            EXPECT_EQ(e->TransientValue, taken);
            EXPECT_EQ(e->PersistentValue, taken);
        } else {
            EXPECT_EQ(e->TransientValue, initial);
            EXPECT_EQ(e->PersistentValue, Variant("before"));
        }
        // Indexed by Unit, so the entries stand in the order stored, initial, before.
        const uint8_t unit[] = {unitKilometrePerHour, unitMetrePerSecond, unitWithoutText};
        EXPECT_EQ(e->nUnit, unit[static_cast<int>(c.unit)]);
        if (c.flagsTaken) {
            // Equality also rules out the validity bit and 0x00300000: the first is absent from
            // the stored flags, the second is cleared by the load.
            EXPECT_EQ(statusWord(*e), dtm::sfReadOnly | dtm::sfNeedsAck);
        } else {
            EXPECT_EQ(statusWord(*e), statusBefore);
        }
    }
}

// A bag that shows its entries in place (as the frame's project bag does), beside one that hands
// out copies: an element loads the same from either.
class InPlaceBag final : public kpm::PropertyBag {
public:
    Variant ReadProperty(const std::string& name, const Variant& defaultValue) override {
        const auto it = values.find(name);
        return it != values.end() ? it->second : defaultValue;
    }
    // The default is ignored and the entry is stored even when it equals the default, so a saved
    // Empty stays distinguishable from a missing entry.
    void WriteProperty(const std::string& name, const Variant& value, const Variant&) override {
        values[name] = value;
    }
    // Answers true for an unknown name as well; the null pointer alone says that the entry is
    // missing. The pointer leads into the map and owns nothing: it holds until that entry is
    // erased, and a later write to the same name changes the value it points to.
    bool PeekProperty(std::string_view name, const Variant*& value) override {
        const auto it = values.find(std::string(name));
        value = it != values.end() ? &it->second : nullptr;
        return true;
    }
    // Public so that a test can erase a single entry.
    std::map<std::string, Variant> values;
};

// Both loads start from equal elements and equal bags, and only their results are compared with
// each other. What the right result is for most of these inputs is checked by the tests above.
TEST_F(ElementPersistence, anElementLoadsTheSameFromABagThatShowsItsEntriesInPlace) {
    struct Case {
        const char* what;
        ElementValueType type;
        const char* entry; // suffix of the entry changed
        Variant stored;    // Empty: the entry is missing
    };
    // Empty means a missing entry here, unlike the previous table, where it marks an unreadable
    // one. The lower-case b in "0A0b" checks that both paths accept either case of digit.
    const std::array cases{
        Case{"as saved", ElementValueType::evtFloat, "", Variant(2.0f)},
        Case{"no value", ElementValueType::evtFloat, "", Variant()},
        Case{"no unit", ElementValueType::evtFloat, ".Unit", Variant()},
        Case{"no flags", ElementValueType::evtFloat, ".Flags", Variant()},
        Case{"text in a float element", ElementValueType::evtFloat, "", Variant("abc")},
        Case{"empty text in a float element", ElementValueType::evtFloat, "", Variant("")},
        Case{"text in a string element", ElementValueType::evtString, "", Variant("abc")},
        Case{"hexadecimal", ElementValueType::evtByteArray, "", Variant("0A0b")},
        Case{"malformed hexadecimal", ElementValueType::evtByteArray, "", Variant("0G")},
        Case{"unit as a text", ElementValueType::evtFloat, ".Unit", Variant("km/h")},
        Case{"unit as an integer", ElementValueType::evtFloat, ".Unit", Variant(int16_t{57})},
        Case{"unit beyond a byte", ElementValueType::evtFloat, ".Unit", Variant(int16_t{300})},
        Case{"unit as a long", ElementValueType::evtFloat, ".Unit", Variant(int32_t{201})},
        Case{"flags as a double", ElementValueType::evtFloat, ".Flags", Variant(8.0)},
        Case{"flags of the wrong kind", ElementValueType::evtFloat, ".Flags", Variant("x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kpm::MemoryPropertyBag copying;
        InPlaceBag inPlace;
        auto source = make(c.type);
        source->TransientValue = c.type == ElementValueType::evtString ? Variant("saved")
                                 : c.type == ElementValueType::evtByteArray
                                     ? Variant(std::vector<uint8_t>{2, 3})
                                     : Variant(2.0f);
        source->nUnit = unitKilometrePerHour;
        source->StatusFlags(dtm::sfNeedsAck);
        source->WriteToPropBag(copying, context);
        source->WriteToPropBag(inPlace, context);
        const std::string entry = source->Name + c.entry;
        if (c.stored.isEmpty()) {
            inPlace.values.erase(entry);
            // The entry is dropped by copying all the others into a new bag, which then replaces
            // the old one. Writing Empty instead would leave an entry behind and not match the
            // erased one.
            kpm::MemoryPropertyBag without;
            for (const std::string& name : copying.names()) {
                if (name != entry) {
                    without.WriteProperty(name, copying.ReadProperty(name, Variant()), Variant());
                }
            }
            copying = without;
        } else {
            copying.WriteProperty(entry, c.stored, Variant());
            inPlace.WriteProperty(entry, c.stored, Variant());
        }

        std::array<std::shared_ptr<clsDataElement>, 2> loaded;
        std::array<bool, 2> answers{};
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            loaded[i] = make(c.type, Variant());
            // What the element held before the load is replaced whole, whatever its kind.
            loaded[i]->TransientValue = Variant("held before the load, longer than a short text");
            loaded[i]->Name = source->Name;
            loaded[i]->nInitUnit = unitMetrePerSecond;
            loaded[i]->StatusFlags(dtm::sfReadOnly);
            // Index 0 loads from the copying bag and serves as the reference; index 1 loads from
            // the bag with PeekProperty in place.
            answers[i] = i == 0 ? loaded[i]->ReadFromPropBag(copying, context)
                                : loaded[i]->ReadFromPropBag(inPlace, context);
        }
        EXPECT_EQ(answers[1], answers[0]);
        EXPECT_EQ(loaded[1]->TransientValue, loaded[0]->TransientValue);
        EXPECT_EQ(loaded[1]->PersistentValue, loaded[0]->PersistentValue);
        EXPECT_EQ(loaded[1]->nUnit, loaded[0]->nUnit);
        EXPECT_EQ(statusWord(*loaded[1]), statusWord(*loaded[0]));
    }
}

// A value that is no byte array gives an empty text and no error, the same result as an array
// without bytes. The caller cannot tell the two apart from the text.
TEST(HexadecimalText, bytesBecomeTwoUpperCaseDigitsEachAndNothingElseBecomesText) {
    EXPECT_EQ(dtm::BytesToHex(Variant(std::vector<uint8_t>{10, 255, 0, 1})), "0AFF0001");
    EXPECT_EQ(dtm::BytesToHex(Variant(std::vector<uint8_t>{})), "");
    EXPECT_EQ(dtm::BytesToHex(Variant(int32_t{5})), "");
    EXPECT_EQ(dtm::BytesToHex(Variant("0A")), "");
}

TEST(HexadecimalText, digitPairsOfEitherCaseBecomeBytesAndAnythingElseFails) {
    // Empty text gives Empty, not an array of length zero, so an empty byte array does not come
    // back as one.
    EXPECT_TRUE(dtm::HexToBytes("").isEmpty());
    EXPECT_EQ(dtm::HexToBytes("0aFf"), Variant(std::vector<uint8_t>{10, 255}));
    // With an odd number of digits the last one stands alone as a byte of its own: "ABC" gives AB
    // and then 0C, not 0A and BC.
    EXPECT_EQ(dtm::HexToBytes("ABC"), Variant(std::vector<uint8_t>{0xAB, 0x0C}));
    // Blanks, a "0x" prefix and bytes outside ASCII all fail; nothing is skipped or trimmed. "0
    // A1" has an even length, so counting characters alone would not reject it.
    for (const char* bad : {"0 A1", " 0A", "0G", "0x1F", "\xC3\x84\xC3\x84"}) {
        SCOPED_TRACE(bad);
        EXPECT_VB_ERROR(dtm::HexToBytes(bad), vb::errTypeMismatch);
    }
}

} // namespace
