/*
 * Checks the data element as a record: its status word, ranges, transfer modes, reset to initial
 * values, parent group and lookup by key. Tests of the record alone use a bare clsDataElement,
 * while make enters an element in the fake context's data set, where the lookups find it. The
 * validity bit lives in the status word, yet the flag methods leave it alone and Validity changes
 * it. Ranges are kept by index and decide what CalcParamErrorFlags reports.
 */
#include "datamodel/ElementFactory.h"
#include "datamodel/clsDataElement.h"

#include "base/Error.h"
#include "support/FakeContext.h"
#include "support/VbAssertions.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using dtm::clsDataElement;
using dtm::ElementValueType;
using vb::Variant;

class DataElementRecord : public ::testing::Test {
protected:
    // The element starts with an empty value and is shared with the data set, which is how
    // GetParentParameter and dtm::element can find it by key.
    std::shared_ptr<clsDataElement> make(const std::string& key,
                                         ElementValueType type = ElementValueType::evtFloat) {
        return dtm::NewDataElement(context.dataSet(), key, Variant(), type, -1);
    }

    testsupport::FakeContext context;
};

TEST_F(DataElementRecord, statusWordKeepsItsPrivateNibbleOnAssignmentAndHidesItOnReading) {
    struct Case {
        const char* what;
        bool validBefore;
        int32_t assigned;
        int32_t readBack;
    };
    // Bits 24 to 27 are private: assigning 0xFFFFFFFF reads back as 0xF0FFFFFF. The validity bit
    // is one of them, so assigning it alone reads back as 0 and leaves the element invalid.
    const std::array cases{
        Case{"all bits on an invalid element", false, static_cast<int32_t>(0xFFFFFFFF),
             static_cast<int32_t>(0xF0FFFFFF)},
        Case{"zero on a valid element", true, 0, 0},
        Case{"the validity bit alone on an invalid element", false, dtm::sfValidity, 0},
        Case{"visible bits on a valid element", true, 0x0030200A, 0x0030200A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clsDataElement e;
        // Validity is set first, because the point is that the assignment after it must not change
        // it in either direction.
        e.Validity(c.validBefore);
        e.StatusFlags(c.assigned);
        EXPECT_EQ(e.StatusFlags(), c.readBack);
        EXPECT_EQ(e.get_StatusFlags(), c.readBack);
        EXPECT_EQ(e.Validity(), c.validBefore);
        e.put_StatusFlags(c.assigned);
        EXPECT_EQ(e.Validity(), c.validBefore) << "through the runtime's interface";
    }
}

TEST_F(DataElementRecord, setAndClearStatusFlagNeverTouchTheValidityBit) {
    clsDataElement invalid;
    // The validity bit is passed together with an ordinary flag: the ordinary one takes effect and
    // the other is ignored, so callers need not mask it out.
    invalid.SetStatusFlag(dtm::sfValidity | dtm::sfNeedsAck);
    EXPECT_FALSE(invalid.Validity());
    EXPECT_EQ(invalid.StatusFlags(), dtm::sfNeedsAck);

    clsDataElement valid;
    valid.Validity(true);
    valid.SetStatusFlag(dtm::sfReadOnly | dtm::sfDynamic);
    valid.ClearStatusFlag(dtm::sfValidity | dtm::sfReadOnly);
    EXPECT_TRUE(valid.Validity());
    EXPECT_EQ(valid.StatusFlags(), dtm::sfDynamic);
}

TEST_F(DataElementRecord, validityChangesOnlyItsOwnBit) {
    clsDataElement e;
    e.StatusFlags(dtm::sfReadOnly);
    e.Validity(true);
    EXPECT_EQ(e.StatusFlags(), dtm::sfReadOnly);
    EXPECT_TRUE(e.Validity());
    e.Validity(false);
    EXPECT_EQ(e.StatusFlags(), dtm::sfReadOnly);
    EXPECT_FALSE(e.Validity());
}

TEST_F(DataElementRecord, getRangeAnswersFalseWithEmptyBoundsWhereNoRangeIsStored) {
    clsDataElement e;
    // The bounds start out filled, so finding them empty proves that GetRange clears them even
    // when it answers false.
    Variant low(int32_t{7});
    Variant high(int32_t{8});
    EXPECT_FALSE(e.GetRange(0, low, high));
    EXPECT_TRUE(low.isEmpty());
    EXPECT_TRUE(high.isEmpty());

    e.SetRange(0, Variant(1.0), Variant(2.0));
    low = Variant(int32_t{7});
    high = Variant(int32_t{8});
    // With one range stored, -1 and 1 are the nearest indexes on either side of it.
    EXPECT_FALSE(e.GetRange(-1, low, high));
    EXPECT_TRUE(low.isEmpty());
    EXPECT_TRUE(high.isEmpty());
    EXPECT_FALSE(e.GetRange(1, low, high));
}

TEST_F(DataElementRecord, aRangeStoredBeyondTheEndLeavesGapsAndMayHaveOneBoundOnly) {
    clsDataElement e;
    // Storing at index 2 of an element without ranges leaves 0 and 1 as gaps, for which GetRange
    // answers false. One bound is enough to make a range; the missing one stays empty and means no
    // limit on that side.
    e.SetRange(2, Variant(int32_t{5}), Variant());
    Variant low;
    Variant high;
    ASSERT_TRUE(e.GetRange(2, low, high));
    EXPECT_EQ(low, Variant(int32_t{5}));
    EXPECT_TRUE(high.isEmpty());
    EXPECT_FALSE(e.GetRange(1, low, high));
    EXPECT_FALSE(e.GetRange(0, low, high));

    e.SetRange(3, Variant(), Variant(int32_t{9}));
    ASSERT_TRUE(e.GetRange(3, low, high));
    EXPECT_TRUE(low.isEmpty());
    EXPECT_EQ(high, Variant(int32_t{9}));
}

TEST_F(DataElementRecord, deletingARangeMovesTheRangesBehindItDown) {
    clsDataElement e;
    for (int32_t i = 0; i < 3; ++i) {
        // The ranges are 0..5, 10..15 and 20..25, so each bound shows which range it came from.
        e.SetRange(i, Variant(int32_t{10 * i}), Variant(int32_t{10 * i + 5}));
    }
    // Two empty bounds delete the range. The later ones move down by one, so index 0 now reads
    // 10..15, index 1 reads 20..25 and index 2 has none.
    e.SetRange(0, Variant(), Variant());
    Variant low;
    Variant high;
    ASSERT_TRUE(e.GetRange(0, low, high));
    EXPECT_EQ(low, Variant(int32_t{10}));
    ASSERT_TRUE(e.GetRange(1, low, high));
    EXPECT_EQ(high, Variant(int32_t{25}));
    EXPECT_FALSE(e.GetRange(2, low, high));

    // Deleting beyond the end or at a negative index changes nothing.
    e.SetRange(5, Variant(), Variant());
    // A negative index is ignored even with real bounds, while a positive index beyond the end
    // would store a range.
    e.SetRange(-1, Variant(int32_t{1}), Variant(int32_t{2}));
    ASSERT_TRUE(e.GetRange(0, low, high));
    EXPECT_EQ(low, Variant(int32_t{10}));
    ASSERT_TRUE(e.GetRange(1, low, high));
    EXPECT_EQ(low, Variant(int32_t{20}));
    EXPECT_FALSE(e.GetRange(2, low, high));
}

TEST_F(DataElementRecord, copiesKeepTheirOwnRangesWhicheverOfThemChangesItsRanges) {
    // What each element's ranges read, in order, as "min..max" ("" past the last).
    const auto rangesOf = [](const clsDataElement& e) {
        std::string all;
        Variant low;
        Variant high;
        // The loop stops at the first index without a range, so a gap would end the text as well.
        for (int32_t i = 0; e.GetRange(i, low, high); ++i) {
            all += vb::describe(low) + ".." + vb::describe(high) + ";";
        }
        return all;
    };
    clsDataElement original;
    original.ValueType = ElementValueType::evtInt32;
    original.SetRange(0, Variant(int32_t{1}), Variant(int32_t{2}));
    original.SetRange(1, Variant(int32_t{3}), Variant(int32_t{4}));
    const std::string two = rangesOf(original);

    // One copy is constructed and one assigned, as both ways must give separate ranges. Each of
    // the three elements is then changed in turn, and the others are read again to show that they
    // did not follow.
    clsDataElement copy = original;
    clsDataElement assigned;
    assigned = original;
    copy.SetRange(1, Variant(int32_t{30}), Variant(int32_t{40}));
    EXPECT_EQ(rangesOf(original), two) << "a copy's new bound";
    EXPECT_EQ(rangesOf(assigned), two);
    assigned.SetRange(0, Variant(), Variant());
    EXPECT_EQ(rangesOf(original), two) << "a copy's deleted range";
    EXPECT_EQ(rangesOf(assigned), "Long 3..Long 4;");
    // This range has a minimum of 5 and no maximum, which is why 35 is accepted by the original
    // further down.
    original.SetRange(2, Variant(int32_t{5}), Variant());
    EXPECT_EQ(rangesOf(copy), "Long 1..Long 2;Long 30..Long 40;") << "the original's new range";
    EXPECT_EQ(rangesOf(assigned), "Long 3..Long 4;");

    // A copy of an element without ranges, given ranges, leaves the original without any.
    clsDataElement none;
    none.ValueType = ElementValueType::evtDouble;
    clsDataElement given = none;
    given.SetRange(0, Variant(1.0), Variant(2.0));
    EXPECT_EQ(rangesOf(none), "");
    // Without ranges there is nothing to violate, so 5.0 gives no error here, but it does in the
    // copy limited to 1.0..2.0.
    EXPECT_EQ(none.CalcParamErrorFlags(context, Variant(5.0)), 0);
    EXPECT_EQ(given.CalcParamErrorFlags(context, Variant(5.0)), dtm::sfRangeError);
    // The same value 35 tells the three apart: it lies within 30..40 of copy and above the open
    // minimum 5 of original, but outside 3..4, the only range left in assigned.
    EXPECT_EQ(copy.CalcParamErrorFlags(context, Variant(int32_t{35})), 0);
    EXPECT_EQ(original.CalcParamErrorFlags(context, Variant(int32_t{35})), 0) << "5 and above";
    EXPECT_EQ(assigned.CalcParamErrorFlags(context, Variant(int32_t{35})), dtm::sfRangeError);
}

TEST_F(DataElementRecord, uploadDownloadAndCommandFollowModeDynamicBitAndUserLevel) {
    struct Case {
        const char* what;
        int32_t mode;
        int32_t flags;
        int32_t required;
        int32_t userLevel;
        bool upload;
        bool download;
        bool command;
    };
    // Upload needs its mode bit and a parameter that is not dynamic; the user level does not
    // matter. Download also needs a user level at least equal to the required one. A device
    // command needs its mode bit and the level, but may be dynamic.
    const std::array cases{
        Case{"plain parameter", dtm::emUpload | dtm::emDownload, 0, 1, 1, true, true, false},
        Case{"dynamic parameter", dtm::emUpload | dtm::emDownload, dtm::sfDynamic, 1, 2, false,
             false, false},
        Case{"setting above the user's level", dtm::emUpload | dtm::emDownload, 0, 2, 1, true,
             false, false},
        Case{"dynamic command with the level", dtm::emDeviceCommand, dtm::sfDynamic, 2, 2, false,
             false, true},
        Case{"command above the user's level", dtm::emDeviceCommand, 0, 2, 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clsDataElement e;
        e.ElementMode = c.mode;
        e.StatusFlags(c.flags);
        e.RequiredUserLevel = c.required;
        // The level belongs to the context that the rows share, so each row has to set its own.
        context.userInfo().setUserLevel(c.userLevel);
        EXPECT_EQ(e.IsUploadParam(context), c.upload);
        EXPECT_EQ(e.IsDownloadParam(context), c.download);
        EXPECT_EQ(e.IsDeviceCommand(context), c.command);
    }
}

TEST_F(DataElementRecord, initNewStartsFromTheInitialValueAndUnitAndKeepsTheRest) {
    // The values and units all differ, so the checks can tell which one InitNew copied:
    // TransientValue takes 1.5 and nUnit goes from 20 to 17. The device and persistent values are
    // emptied, while flags and validity stay.
    auto e = make("~/Value");
    e->InitialValue = Variant(1.5f);
    e->nInitUnit = 17;
    e->nUnit = 20;
    e->DeviceValue = Variant(2.5f);
    e->PersistentValue = Variant(3.5f);
    e->StatusFlags(dtm::sfNeedsAck);
    e->Validity(false);
    EXPECT_TRUE(e->InitNew("", context));
    EXPECT_EQ(e->TransientValue, Variant(1.5f));
    EXPECT_TRUE(e->DeviceValue.isEmpty());
    EXPECT_TRUE(e->PersistentValue.isEmpty());
    EXPECT_EQ(e->nUnit, 17);
    EXPECT_EQ(e->StatusFlags(), dtm::sfNeedsAck);
    EXPECT_FALSE(e->Validity());

    auto empty = make("~/Empty");
    // An empty initial value is copied too: the old 4 must not survive the reset.
    empty->TransientValue = Variant(int32_t{4});
    empty->InitNew("", context);
    EXPECT_TRUE(empty->TransientValue.isEmpty());
}

TEST_F(DataElementRecord, parentParameterIsTheGroupNamedByTheKeyUpToItsLastInnerSlash) {
    auto group = make("CMD148/", ElementValueType::evtNone);
    auto inner = make("A/B/", ElementValueType::evtNone);
    struct Case {
        const char* key;
        clsDataElement* parent;
    };
    // A slash at the very end of the key does not count, and the parent's key keeps its own slash:
    // "A/B/C" leads to "A/B/", and "A/B/" would lead to "A/". Without an inner slash, or without
    // an element of that name, the result is null.
    const std::array cases{
        Case{"CMD148/user_vol_text", group.get()},
        Case{"CMD148/", nullptr},
        Case{"A/B/C", inner.get()},
        Case{"A/B/", nullptr}, // "A/" is no element
        Case{"~/Tag", nullptr},
        Case{"/x", nullptr},
        Case{"plain", nullptr},
        Case{"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        clsDataElement e;
        // The element itself is not in the data set; its Name alone drives the search.
        e.Name = c.key;
        EXPECT_EQ(e.GetParentParameter(context.dataSet()).get(), c.parent);
    }
}

TEST_F(DataElementRecord, elementLookupRefusesAnotherElementClassAndAMissingKey) {
    auto ours = make("~/Ours");
    // Puts an element of another class under a valid key. The lookup must tell this case, a type
    // mismatch, from a missing key, which raises an invalid procedure call.
    context.dataSet().addElement("~/Foreign");
    EXPECT_EQ(dtm::element(context.dataSet(), "~/Ours"), ours);
    EXPECT_VB_ERROR(dtm::element(context.dataSet(), "~/Foreign"), vb::errTypeMismatch);
    EXPECT_VB_ERROR(dtm::element(context.dataSet(), "~/Missing"), vb::errInvalidProcedureCall);
    EXPECT_EQ(&dtm::element(*context.dataSet().Item("~/Ours")), ours.get());
    EXPECT_VB_ERROR(dtm::element(*context.dataSet().Item("~/Foreign")), vb::errTypeMismatch);
}

} // namespace
