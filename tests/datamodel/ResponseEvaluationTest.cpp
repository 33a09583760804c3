/*
 * Feeds device answers to the data model and checks what they leave behind in its elements. An
 * answer brings a response code, an optional device status byte and data bytes; the tests then
 * read back values, status flags, error texts, the recorded change notifications and the number of
 * repeats requested. Expected bytes and values come from the golden tables or from small tables
 * inside the tests. Several tests send a series of answers to the same model, so earlier answers
 * matter: values, flags and the busy count carry over, and the change record has to be cleared
 * before it is compared again.
 */
#include "DataModelFixture.h"

#include "base/Compare.h"
#include "base/Error.h"
#include "datamodel/ElementFactory.h"

namespace datamodeltest {
namespace {

using dtm::ElementValueType;

// The order is part of the expectations: it is the order in which the members must be notified
// after the group, and one test keeps a second list with the same indexes. Sorting or extending
// this list changes both.
const std::vector<std::string> cmd148Fields = {"CMD148/language", "CMD148/user_vol_text",
                                               "CMD148/user_time_text", "CMD148/user_vol_factor",
                                               "CMD148/user_time_factor"};

class ResponseEvaluation : public DataModelFixture {
protected:
    // Fills the group's own list and the common list held by "~/Tag", as code:text entries parted
    // by "|". Code 7 stands in both with different texts, so the text found tells which list was
    // used; 2 and 5 are found only through the common list, 16 only through the group's.
    void giveErrorLists() {
        at("CMD148/")->CmdErrList = "7:In write-protect mode|16:Access restricted";
        at("~/Tag")->CmdErrList = "2:Invalid selection|5:Too few data bytes|7:Write protected";
    }
};

TEST_F(ResponseEvaluation, takesEveryGoldenAnswerIntoTheFields) {
    for (const golden::Response& response : golden::dataModelResponses) {
        SCOPED_TRACE(response.key + " answered with " + golden::hex(response.data));
        ASSERT_TRUE(answer(response));
        for (const golden::FieldValue& expected : response.values) {
            SCOPED_TRACE(expected.key);
            // A plain read puts the same value into both places: what the device reported and what
            // the user sees. With no edit pending, the two must not differ.
            EXPECT_EQ(at(expected.key)->DeviceValue, expected.value);
            EXPECT_EQ(at(expected.key)->TransientValue, expected.value);
            EXPECT_EQ(at(expected.key)->StatusFlags() & dtm::sfCmdErrorMask, dtm::cecNone);
        }
    }
}

TEST_F(ResponseEvaluation, aWriteAnswerEchoingTheGoldenRequestKeepsTheValuesSent) {
    for (const golden::Request& request : golden::dataModelRequests) {
        if (!request.write) {
            continue;
        }
        SCOPED_TRACE(request.key);
        // The values are noted before the answer is evaluated, because the evaluation may write
        // TransientValue and the comparison would then have nothing independent to check against.
        std::vector<std::pair<std::string, vb::Variant>> sent;
        for (const auto& item : dataSet.GroupItems(request.key)) {
            sent.emplace_back(item->get_Name(), item->get_TransientValue());
        }
        // The bytes of the request are handed back as the data of the answer, so each value makes
        // the full trip from element to request bytes and back to element.
        ASSERT_TRUE(answer(request.key, true, 0, 0x00, request.data));
        for (const auto& [key, value] : sent) {
            SCOPED_TRACE(key);
            auto field = at(key);
            // An element of this type has no value to read back, so there is nothing to compare.
            if (field->ValueType == ElementValueType::evtNone) {
                continue;
            }
            // The comparison goes through vb::compare with the context's locale, where 0 means
            // equal, and not through the == of the variants.
            EXPECT_EQ(vb::compare(field->TransientValue, value, context.get_Locale()), 0)
                << vb::describe(field->TransientValue) << " read back, " << vb::describe(value)
                << " sent";
        }
    }
}

TEST_F(ResponseEvaluation, aFullGroupAnswerUpdatesEveryMemberAndNotifiesInDataSetOrder) {
    for (const std::string& key : cmd148Fields) {
        // Leftovers are planted first: a stored value, an acknowledge flag, a busy class and one
        // bit outside both. Without them, the empty value and the reduced flags checked below
        // would prove nothing about the answer.
        at(key)->PersistentValue = vb::Variant("stored");
        at(key)->StatusFlags(dtm::sfNeedsAck | dtm::cecBusy | 0x10000);
    }
    // The first golden response has to be the read answer of "CMD148/" with device status 0x40;
    // the expectations here rest on that, as do other tests that use entry 0. Reordering the
    // golden table breaks them.
    ASSERT_TRUE(answer(golden::dataModelResponses[0]));

    for (const std::string& key : cmd148Fields) {
        SCOPED_TRACE(key);
        auto field = at(key);
        EXPECT_TRUE(field->PersistentValue.isEmpty());
        EXPECT_EQ(field->TransientValue, field->DeviceValue);
        EXPECT_EQ(field->DeviceStatus, 0x40);
        // Class and "to be acknowledged" are replaced; the communication bits stay.
        EXPECT_EQ(field->StatusFlags(), 0x10000);
    }
    // The group comes first, then its members, and "DevState" last. "DevState" is in the list
    // because the status byte changed it to 0x40; an answer that repeats the mirrored status
    // leaves it out.
    std::vector<std::string> expected = {"CMD148/"};
    expected.insert(expected.end(), cmd148Fields.begin(), cmd148Fields.end());
    expected.push_back("DevState");
    EXPECT_EQ(changedKeys(), expected);
    EXPECT_EQ(at("DevState")->TransientValue, vb::Variant(uint8_t{0x40}));
}

TEST_F(ResponseEvaluation, aShortAnswerMarksTheFieldsItCannotGiveAndReadsTheOthers) {
    // Nine bytes reach past language and both texts but not to the end of either factor. The
    // answer is therefore judged field by field and not rejected as a whole.
    golden::Bytes shortData(golden::cmd148Read.begin(), golden::cmd148Read.begin() + 9);
    ASSERT_TRUE(answer("CMD148/", false, 0, 0x00, shortData));

    EXPECT_EQ(at("CMD148/language")->DeviceValue, vb::Variant(uint8_t{2}));
    EXPECT_EQ(at("CMD148/user_vol_text")->DeviceValue, vb::Variant("M3"));
    EXPECT_EQ(at("CMD148/user_time_text")->DeviceValue, vb::Variant("MIN"));
    for (const char* key : {"CMD148/user_vol_factor", "CMD148/user_time_factor"}) {
        SCOPED_TRACE(key);
        // A field beyond the end of the data gets the class for too few bytes, while its value
        // stays as it was: no device value, and the initial value still on show.
        EXPECT_EQ(at(key)->StatusFlags() & dtm::sfCmdErrorMask, dtm::cecTooFewBytes);
        EXPECT_TRUE(at(key)->DeviceValue.isEmpty());
        EXPECT_EQ(at(key)->TransientValue, at(key)->InitialValue);
    }
    EXPECT_EQ(at("CMD148/user_time_text")->StatusFlags() & dtm::sfCmdErrorMask, dtm::cecNone);
    // The device status still arrived.
    EXPECT_EQ(at("CMD148/user_time_factor")->DeviceStatus, 0);
}

TEST_F(ResponseEvaluation, aShortAnswerWithAnErrorCodeKeepsTheCodesClass) {
    // One byte is enough for language but not for the factor. Code 6 has already given the members
    // the device specific class, and the failed read must not replace it with the one for too few
    // bytes.
    ASSERT_TRUE(answer("CMD148/", false, 6, 0x00, {0x02}));
    EXPECT_EQ(at("CMD148/user_time_factor")->StatusFlags() & dtm::sfCmdErrorMask,
              dtm::cecDeviceSpecific);
    EXPECT_EQ(at("CMD148/language")->DeviceValue, vb::Variant(uint8_t{2}));
}

TEST_F(ResponseEvaluation, notImplementedMarksTheMembersAndReadsNothing) {
    // A status of 0x11 is planted so that the 0x40 sent with the answer would show if it were
    // taken over. Code 64 must leave it standing, although a full set of data bytes follows.
    at("CMD148/language")->DeviceStatus = 0x11;
    ASSERT_TRUE(answer("CMD148/", false, 64, 0x40, golden::cmd148Read));

    for (const std::string& key : cmd148Fields) {
        SCOPED_TRACE(key);
        EXPECT_EQ(at(key)->StatusFlags() & dtm::sfCmdErrorMask, dtm::cecNotImplemented);
        EXPECT_TRUE(at(key)->DeviceValue.isEmpty());
    }
    EXPECT_EQ(at("CMD148/language")->DeviceStatus, 0x11);
    // "DevState" still holds its 0 as an int16_t; a mirrored status would have been the uint8_t
    // 0x40. It is also missing from the notifications expected below.
    EXPECT_EQ(at("DevState")->TransientValue, vb::Variant(int16_t{0}));
    std::vector<std::string> expected = {"CMD148/"};
    expected.insert(expected.end(), cmd148Fields.begin(), cmd148Fields.end());
    EXPECT_EQ(changedKeys(), expected);
}

// The class follows from the low seven bits of the code, the text from the whole code. For example
// 0x87 is 7 with bit 7 set, so it gives access denied, but the lists hold only 7 and not 135, so
// the text stays empty.
TEST_F(ResponseEvaluation, classifiesEveryResponseCodeAndFindsItsTextInTheFallbackList) {
    giveErrorLists();
    struct Case {
        uint8_t code;
        int32_t errorClass;
        const char* text;
    };
    // The table covers the codes with a class of their own, both ends of the range 8 to 15, and
    // neighbours such as 17, 33 and 65, which fall back to the class for other errors. Busy, code
    // 32, is left to the tests that count repeats.
    const Case cases[] = {
        {0, dtm::cecNone, ""},
        {1, dtm::cecOther, ""},
        {2, dtm::cecInvalidParameter, "Invalid selection"},
        {4, dtm::cecInvalidParameter, ""},
        {5, dtm::cecTooFewBytes, "Too few data bytes"},
        {6, dtm::cecDeviceSpecific, ""},
        {7, dtm::cecAccessDenied, "In write-protect mode"},
        {8, dtm::cecCommandSpecific, ""},
        {15, dtm::cecCommandSpecific, ""},
        {16, dtm::cecAccessDenied, "Access restricted"},
        {17, dtm::cecOther, ""},
        {33, dtm::cecOther, ""},
        {64, dtm::cecNotImplemented, ""},
        {65, dtm::cecOther, ""},
        {0x82, dtm::cecInvalidParameter, ""}, // the text is that of 130, which no list has
        {0x87, dtm::cecAccessDenied, ""},
        {0xC0, dtm::cecNotImplemented, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        // All cases run on the same elements, so a case with an empty text also proves that the
        // previous text is removed: code 4 follows code 2 and must clear "Invalid selection".
        ASSERT_TRUE(answer("CMD148/", true, c.code, 0x00, golden::cmd148Initial));
        EXPECT_EQ(at("CMD148/")->CmdErr, c.text);
        for (const std::string& key : cmd148Fields) {
            EXPECT_EQ(at(key)->StatusFlags() & dtm::sfCmdErrorMask, c.errorClass) << key;
            EXPECT_EQ(at(key)->CmdErr, c.text) << key;
        }
    }
}

// A first status byte with bit 7 set is a communication error: the class and the text are those
// of the code, busy is repeated, but the second byte is no device status and the answer carries
// no values, so every field, its device status and "DevState" stay as they were.
TEST_F(ResponseEvaluation, aCommunicationErrorKeepsTheDeviceStatusAndReadsNoValue) {
    // The list is keyed by the whole code in decimal, bit 7 included: 130 is 0x82, 136 is 0x88,
    // 160 is 0xA0 and 192 is 0xC0.
    at("~/Tag")->CmdErrList = "130:Overrun, invalid selection|136:Overrun, command specific|"
                              "160:Overrun, busy|192:Overrun, not implemented";
    // This answer sets the state to be kept. Its 0x80 is in the device status, not in the response
    // code, so it is an ordinary answer: values are read and "DevState" becomes 0x80.
    ASSERT_TRUE(answer("CMD148/", false, 0, 0x80, golden::cmd148Read)); // a malfunction
    struct Kept {
        vb::Variant device, transient, persistent;
        int16_t deviceStatus;
    };
    // Entry i belongs to cmd148Fields[i]; the loop over the cases relies on both having the same
    // order.
    std::vector<Kept> kept;
    for (const std::string& key : cmd148Fields) {
        auto field = at(key);
        kept.push_back({field->DeviceValue, field->TransientValue, field->PersistentValue,
                        field->DeviceStatus});
    }
    auto mirror = at("DevState");
    const vb::Variant mirrored = mirror->TransientValue;
    const int32_t mirrorFlags = mirror->StatusFlags();
    ASSERT_EQ(mirrored, vb::Variant(uint8_t{0x80}));

    struct Case {
        uint8_t code;
        int32_t errorClass;
        const char* text;
        bool repeated;
    };
    const Case cases[] = {
        {0x82, dtm::cecInvalidParameter, "Overrun, invalid selection", false},
        {0x88, dtm::cecCommandSpecific, "Overrun, command specific", false},
        {0xA0, dtm::cecBusy, "Overrun, busy", true},
        {0xC0, dtm::cecNotImplemented, "Overrun, not implemented", false},
    };
    // Flipping the lowest bit makes each byte differ from the first answer, so a field that read
    // its value by mistake would not match the kept one. The status 0x02 sent below differs from
    // 0x80 for the same reason.
    golden::Bytes other = golden::cmd148Read;
    for (uint8_t& byte : other) {
        byte ^= 0x01;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        changes.clear();
        // The repeat counter runs on over the cases, so only the difference across one answer says
        // whether that answer was repeated.
        const int before = context.communicationManager().repeats();
        ASSERT_TRUE(answer("CMD148/", false, c.code, 0x02, other));
        EXPECT_EQ(context.communicationManager().repeats() - before, c.repeated ? 1 : 0);
        for (size_t i = 0; i < cmd148Fields.size(); ++i) {
            SCOPED_TRACE(cmd148Fields[i]);
            auto field = at(cmd148Fields[i]);
            EXPECT_EQ(field->StatusFlags() & dtm::sfCmdErrorMask, c.errorClass);
            EXPECT_EQ(field->CmdErr, c.text);
            EXPECT_EQ(field->DeviceValue, kept[i].device);
            EXPECT_EQ(field->TransientValue, kept[i].transient);
            EXPECT_EQ(field->PersistentValue, kept[i].persistent);
            EXPECT_EQ(field->DeviceStatus, kept[i].deviceStatus);
        }
        EXPECT_EQ(mirror->TransientValue, mirrored);
        EXPECT_EQ(mirror->DeviceValue, mirrored);
        EXPECT_EQ(mirror->StatusFlags(), mirrorFlags);
        std::vector<std::string> expected = {"CMD148/"};
        expected.insert(expected.end(), cmd148Fields.begin(), cmd148Fields.end());
        EXPECT_EQ(changedKeys(), expected) << "the fields are notified, \"DevState\" is not";
    }
}

TEST_F(ResponseEvaluation, takesTheTextFromTheCommonListWhenTheGroupsListLacksTheCode) {
    giveErrorLists();
    // Replaces the group's list from the helper by one without code 7. The group still has a list,
    // so the fallback has to work per code and not just when the group's list is empty.
    at("CMD148/")->CmdErrList = "16:Access restricted";
    ASSERT_TRUE(answer("CMD148/", true, 7, 0x00, golden::cmd148Initial));
    EXPECT_EQ(at("CMD148/")->CmdErr, "Write protected");
    EXPECT_EQ(at("CMD148/user_vol_text")->CmdErr, "Write protected");
    EXPECT_EQ(at("CMD148/user_vol_text")->StatusFlags() & dtm::sfCmdErrorMask,
              dtm::cecAccessDenied);
}

TEST_F(ResponseEvaluation, looksUpTheWholeCodeWithBitSeven) {
    at("~/Tag")->CmdErrList = "2:Invalid selection|130:Invalid selection, device busy";
    // 0x82 is 130, and the list offers both 2 and 130. The text must come from 130, while the
    // class is still that of 2, an invalid parameter.
    ASSERT_TRUE(answer("CMD148/", true, 0x82, 0x00, golden::cmd148Initial));
    EXPECT_EQ(at("CMD148/")->CmdErr, "Invalid selection, device busy");
    EXPECT_EQ(at("CMD148/language")->StatusFlags() & dtm::sfCmdErrorMask, dtm::cecInvalidParameter);
}

TEST_F(ResponseEvaluation, aSingleElementKeepsItsOwnCommandErrorText) {
    // An element answered on its own is looked up in its own list, just as a group is in its list.
    // Code 7 does not stop the read either: the value is the second data byte, 5.
    at("AO2_function")->CmdErrList = "7:Output locked";
    ASSERT_TRUE(answer("AO2_function", true, 7, 0x00, {0x02, 0x05}));
    EXPECT_EQ(at("AO2_function")->CmdErr, "Output locked");
    EXPECT_EQ(at("AO2_function")->StatusFlags() & dtm::sfCmdErrorMask, dtm::cecAccessDenied);
    EXPECT_EQ(at("AO2_function")->DeviceValue, vb::Variant(uint8_t{5}));
}

TEST_F(ResponseEvaluation, repeatsBusyAnswersWhileTheCountDoesNotExceedTheRetries) {
    // "DeviceBusyRetries" is 3: four repetitions in a row, the fifth busy answer stands.
    const bool repeated[] = {true, true, true, true, false, false};
    for (size_t i = 0; i < std::size(repeated); ++i) {
        SCOPED_TRACE("busy answer " + std::to_string(i + 1));
        const int before = context.communicationManager().repeats();
        changes.clear();
        // No data bytes are sent, yet the class must stay busy and not turn into the one for too
        // few bytes.
        ASSERT_TRUE(answer("CMD148/", false, 32, 0x00, {}));
        EXPECT_EQ(context.communicationManager().repeats() - before, repeated[i] ? 1 : 0);
        EXPECT_EQ(at("CMD148/user_vol_factor")->StatusFlags() & dtm::sfCmdErrorMask, dtm::cecBusy);
        EXPECT_EQ(changes.size(), 1 + cmd148Fields.size()) << "every member is notified";
    }
    // An answer that is not busy resets the count.
    ASSERT_TRUE(answer(golden::dataModelResponses[0]));
    const int before = context.communicationManager().repeats();
    ASSERT_TRUE(answer("CMD148/", false, 32, 0x00, {}));
    EXPECT_EQ(context.communicationManager().repeats() - before, 1);
}

TEST_F(ResponseEvaluation, aBusyRetryCountThatIsNoNumberCountsAsZero) {
    // Texts that are no number, an empty and a null variant, and a byte array all have to be taken
    // as 0 without raising an error. Zero retries still allow one repeat, so five busy answers in
    // a row add exactly 1.
    const vb::Variant notANumber[] = {vb::Variant(""), vb::Variant("three"), vb::Variant(),
                                      vb::Variant::null(), vb::Variant(std::vector<uint8_t>{1, 2})};
    for (const vb::Variant& configured : notANumber) {
        SCOPED_TRACE(vb::describe(configured));
        at("DeviceBusyRetries")->TransientValue = configured;
        ASSERT_TRUE(answer(golden::dataModelResponses[0])); // resets the count
        const int before = context.communicationManager().repeats();
        for (int i = 0; i < 5; ++i) {
            ASSERT_NO_THROW(answer("CMD148/", false, 32, 0x00, {}));
        }
        EXPECT_EQ(context.communicationManager().repeats() - before, 1);
    }
}

TEST_F(ResponseEvaluation, aBusyRetryCountAsTextIsReadAsItsNumber) {
    // Blanks around the digit do not matter. With 1 retry the counts 0 and 1 allow a repeat, so
    // four busy answers give two.
    at("DeviceBusyRetries")->TransientValue = vb::Variant(" 1 ");
    const int before = context.communicationManager().repeats();
    for (int i = 0; i < 4; ++i) {
        answer("CMD148/", false, 32, 0x00, {});
    }
    EXPECT_EQ(context.communicationManager().repeats() - before, 2);
}

TEST_F(ResponseEvaluation, aReadReplacesAnOnlineEditOnlyWhereTheRulesSay) {
    struct Case {
        const char* key;
        bool pending;
        int32_t requestMode;
        bool write;
        bool transientFollows;
    };
    // Without a pending download the read value replaces the edit. With one, a read in mode 0
    // keeps the edit of user_vol_factor and language, while mode 1 or a write answer replaces it.
    // user_vol_text differs: its edit gives way even in mode 0.
    const Case cases[] = {
        {"CMD148/user_vol_factor", false, 0, false, true},
        {"CMD148/user_vol_factor", true, 0, false, false},
        {"CMD148/user_vol_factor", true, 1, false, true},
        {"CMD148/user_vol_factor", true, 0, true, true},
        {"CMD148/user_vol_text", true, 0, false, true},
        {"CMD148/language", true, 0, false, false},
        {"CMD148/language", true, 1, true, true},
    };
    const vb::Variant edited("9");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.pending ? " pending" : "") + " mode " +
                     std::to_string(c.requestMode) + (c.write ? " write" : " read"));
        auto field = at(c.key);
        // Edit, flags and mode are set anew for each case, since the case before may have replaced
        // the edit or left the pending flag set.
        field->TransientValue = edited;
        field->StatusFlags(c.pending ? dtm::sfPendingDownload : 0);
        context.onlineParameterHandler().setRequestMode(c.requestMode);
        ASSERT_TRUE(answer("CMD148/", c.write, 0, 0x00, golden::cmd148Read));
        // The device value is taken in all cases, also where the edit wins; the rules decide only
        // about TransientValue. The pending flag outlives the answer too, even when the edit
        // itself was replaced.
        EXPECT_FALSE(field->DeviceValue.isEmpty());
        if (c.transientFollows) {
            EXPECT_EQ(field->TransientValue, field->DeviceValue);
        } else {
            EXPECT_EQ(field->TransientValue, edited);
        }
        EXPECT_EQ(field->StatusFlags() & dtm::sfPendingDownload,
                  c.pending ? dtm::sfPendingDownload : 0);
    }
}

TEST_F(ResponseEvaluation, anAnswerWithoutDeviceStatusGivesStatusZeroAndLeavesDevStateAlone) {
    // A missing status counts as 0 for the element and overwrites the 0x22 planted here, unlike a
    // not implemented answer, which keeps the old status. "DevState" must not even be notified.
    at("CMD148/language")->DeviceStatus = 0x22;
    ASSERT_TRUE(answer("CMD148/", false, 0, std::nullopt, golden::cmd148Read));
    EXPECT_EQ(at("CMD148/language")->DeviceStatus, 0);
    const std::vector<std::string> keys = changedKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "DevState"), 0);
}

TEST_F(ResponseEvaluation, devStateMirrorsTheStatusByteAndTheErrorBitsOnlyWhenTheyChange) {
    ASSERT_TRUE(answer("AO2_function", false, 0, 0x10, {0x02, 0x05}));
    auto mirror = at("DevState");
    EXPECT_EQ(mirror->TransientValue, vb::Variant(uint8_t{0x10}));
    EXPECT_EQ(mirror->DeviceValue, vb::Variant(uint8_t{0x10}));
    EXPECT_EQ(mirror->StatusFlags(), 0x3);
    EXPECT_EQ(changedKeys(), (std::vector<std::string>{"AO2_function", "DevState"}));

    changes.clear();
    // Same status 0x10 but a new value, 6 instead of 5: the element is notified, while the mirror
    // has nothing new and stays silent.
    ASSERT_TRUE(answer("AO2_function", false, 0, 0x10, {0x02, 0x06}));
    EXPECT_EQ(changedKeys(), std::vector<std::string>{"AO2_function"}) << "nothing changed";

    // The same status byte with an error class of the element: the mirror takes the bits.
    changes.clear();
    // The value sits in the second byte, so a single byte leaves the element with too few bytes.
    ASSERT_TRUE(answer("AO2_function", false, 0, 0x10, {0x02}));
    EXPECT_EQ(mirror->StatusFlags(), 0x3 | dtm::cecTooFewBytes);
    EXPECT_EQ(changedKeys(), (std::vector<std::string>{"AO2_function", "DevState"}));

    // A stored value is no device status: it is replaced.
    changes.clear();
    // This answer takes the error bits off the mirror again. The next one then matches it in
    // status and error bits, and only the stored value is left as a reason to rewrite it.
    ASSERT_TRUE(answer("AO2_function", false, 0, 0x10, {0x02, 0x06}));
    mirror->PersistentValue = vb::Variant(uint8_t{0x10});
    ASSERT_TRUE(answer("AO2_function", false, 0, 0x10, {0x02, 0x06}));
    EXPECT_TRUE(mirror->PersistentValue.isEmpty());
}

TEST_F(ResponseEvaluation, aCommandWithAResponsePositionButNoValueIsMarkedOnEverySuccess) {
    // Kept as it is: "CC136" names a write response position but has no value to read there.
    ASSERT_TRUE(answer("CC136", true, 0, 0x00, {0x00, 0x01}));
    EXPECT_EQ(at("CC136")->StatusFlags() & dtm::sfCmdErrorMask, dtm::cecTooFewBytes);
    // The counterpart: no data bytes at all, and still no error class.
    ASSERT_TRUE(answer("CC036", true, 0, 0x00, {}));
    EXPECT_EQ(at("CC036")->StatusFlags() & dtm::sfCmdErrorMask, dtm::cecNone);
}

TEST_F(ResponseEvaluation, answersFalseAndChangesNothingWithoutResponseCodeOrCommand) {
    auto field = at("AO2_function");
    // This transaction has a command but no response, the second one a response but no command.
    // Either gap must end the evaluation with false before a value, a notification or a repeat
    // comes about.
    kpm::RuntimeHARTTransaction noAnswer;
    noAnswer.put_CommandNumber(vb::Variant(int16_t{138}));
    EXPECT_FALSE(model.ReadTransactionResponse(context, noAnswer, false, *field));
    kpm::RuntimeHARTTransaction noCommand;
    noCommand.setResponse(0, 0x00, {0x02, 0x05});
    EXPECT_FALSE(model.ReadTransactionResponse(context, noCommand, false, *field));
    EXPECT_TRUE(field->DeviceValue.isEmpty());
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(context.communicationManager().repeats(), 0);
}

TEST_F(ResponseEvaluation, anAnswerWhoseCommandIsNoNumberRaisesAndChangesNothing) {
    // The lists give code 7 a text for both targets, so a CmdErr written before the command was
    // converted would be noticed below.
    giveErrorLists();
    for (const char* key : {"CMD148/", "AO2_function"}) {
        SCOPED_TRACE(key);
        auto target = at(key);
        transaction = kpm::RuntimeHARTTransaction();
        ASSERT_TRUE(model.BuildTransactionRequest(context, transaction, false, *target));
        // The command is spoilt only after the request has been built, because the error has to
        // arise in evaluating the answer. The conversion must come before any change to the
        // element.
        transaction.put_CommandNumber(vb::Variant("no command"));
        transaction.setResponse(7, 0x00, golden::cmd148Read);
        EXPECT_THROW(model.ReadTransactionResponse(context, transaction, false, *target),
                     vb::Error);
        EXPECT_TRUE(target->CmdErr.empty());
        EXPECT_EQ(target->StatusFlags() & dtm::sfCmdErrorMask, dtm::cecNone);
        EXPECT_TRUE(changes.empty());
    }
}

// The unit byte becomes the unit as soon as it is read, unless it is 0; a value that cannot be
// read after it leaves it standing.
TEST_F(ResponseEvaluation, aUnitByteSetsTheUnitAsSoonAsItIsReadUnlessItIsZero) {
    // The unit is byte 0 and the float takes bytes 1 to 4. The second element has the same
    // positions but type evtNone, so its unit can be read and its value cannot.
    auto measured =
        dtm::NewDataElement(dataSet, "measured", vb::Variant(0.0f), ElementValueType::evtFloat, -1);
    measured->HARTParamReadCommand = 1;
    measured->ReadUnitResponsePosition = 0;
    measured->ReadResponsePosition = 1;
    auto unitOnly =
        dtm::NewDataElement(dataSet, "unit only", vb::Variant(), ElementValueType::evtNone, -1);
    unitOnly->HARTParamReadCommand = 1;
    unitOnly->ReadUnitResponsePosition = 0;
    unitOnly->ReadResponsePosition = 1;
    struct Case {
        const char* what;
        std::shared_ptr<dtm::clsDataElement> field;
        golden::Bytes data;
        uint8_t unit;
        bool valueRead;
    };
    // In {0x18, 0x3F} the unit 0x18 is taken although just one of the four float bytes follows;
    // the field is then marked with too few bytes. Without data the unit stays 19.
    const Case cases[] = {
        {"unit 0 and a value", measured, {0x00, 0x3F, 0x80, 0x00, 0x00}, 19, true},
        {"unit and value", measured, {0x11, 0x3F, 0x80, 0x00, 0x00}, 0x11, true},
        {"unit and a value cut short", measured, {0x18, 0x3F}, 0x18, false},
        {"no unit byte", measured, {}, 19, false},
        {"unit and a value of no kind", unitOnly, {0x18, 0x3F, 0x80, 0x00, 0x00}, 0x18, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 19 occurs in none of the data, so a unit that was left alone can be told from one that
        // was read. The cases share two elements, hence the reset of unit and device value.
        c.field->nUnit = 19;
        c.field->DeviceValue = vb::Variant();
        ASSERT_TRUE(answer(c.field->Name, false, 0, 0x00, c.data));
        EXPECT_EQ(c.field->nUnit, c.unit);
        EXPECT_EQ(c.field->DeviceValue.isEmpty(), !c.valueRead);
        EXPECT_EQ(c.field->StatusFlags() & dtm::sfCmdErrorMask,
                  c.valueRead ? dtm::cecNone : dtm::cecTooFewBytes);
    }
}

TEST_F(ResponseEvaluation, aRuleChangingALaterMemberIsOverwrittenByItsRead) {
    // The rule runs while the group is still being evaluated: the change of language sets the
    // factor to 7 before the factor's own read puts 60 there. If rules ran after all members had
    // been read, the 7 would remain.
    rule = [this](dtm::clsDataElement& changed, kpm::DTMContext&, int32_t) {
        if (changed.Name == "CMD148/language") {
            at("CMD148/user_time_factor")->TransientValue = vb::Variant(7.0f);
        }
    };
    ASSERT_TRUE(answer(golden::dataModelResponses[0]));
    EXPECT_EQ(at("CMD148/user_time_factor")->TransientValue, vb::Variant(60.0f));
}

} // namespace
} // namespace datamodeltest
