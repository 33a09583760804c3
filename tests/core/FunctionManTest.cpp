// The function manager: the windows of the functions, the documentation sections of a call,
// the function groups by connection state and configuration, and the windows' requests.

#include "DtmFixture.h"

#include "base/VbAssertions.h"
#include "core/clsFunctionMan.h"
#include "kpm/FunctionCall.h"
#include "kpm/FunctionListBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using coretest::DtmFixture;

// The nine ids 10 to 18 map one to one to a window's ProgID. The rows 9 and 19 pin both edges of
// that range, while 501 and -14 show that a far or a negative id gives an empty string, not an
// error.
TEST(FunctionManTable, eachWindowFunctionNamesItsWindowAndNoOtherIdDoes) {
    struct Case {
        int32_t id;
        const char* progId;
    };
    const Case cases[] = {
        {9, ""},
        {10, "wb63k519_1_00.ctlOP"},
        {11, "wb63k519_1_00.ctlObserve"},
        {12, "wb63k519_1_00.ctlDiagnosis"},
        {13, "wb63k519_1_00.ctlForce"},
        {14, "wb63k519_1_00.ctlOnlineParam"},
        {15, "wb63k519_1_00.ctlMethodDefaultData"},
        {16, "wb63k519_1_00.ctlCharacteristic"},
        {17, "wb63k519_1_00.ctlArchiv"},
        {18, "wb63k519_1_00.ctlMethodAnalysis"},
        {19, ""},
        {501, ""},
        {-14, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(dtm::GuiProgIdForFunction(c.id), c.progId);
    }
}

// A numeric selector n from 0 to 11 picks bit 16 + n: "0" gives 0x10000, "4" gives 0x100000 and
// "11" gives 0x8000000. Numbers outside that range, or too large to hold, give 0, and "2.4" is
// taken as 2, hence 0x40000. An empty or non-numeric selector counts as none, so function 15 keeps
// its own mask 0xFFFF0000. For 501 a valid selector does not help: the mask stays 0.
TEST(FunctionManTable, theDocumentationMaskFollowsTheSelectorElseTheFunction) {
    struct Case {
        int32_t functionId;
        // No value means that put_Selector is not called, which is a different case from the row
        // with an empty selector text.
        std::optional<std::string> selector;
        uint32_t mask;
    };
    const Case cases[] = {
        {10, std::nullopt, 0x2000000},
        {11, std::nullopt, 0x800000},
        {12, std::nullopt, 0x100000},
        {13, std::nullopt, 0x200000},
        {14, std::nullopt, 0x8000000},
        {15, std::nullopt, 0xFFFF0000},
        {15, "", 0xFFFF0000},
        {15, "abc", 0xFFFF0000},
        {14, "0", 0x10000},
        {14, "11", 0x8000000},
        {10, "4", 0x100000},
        {14, "12", 0},
        {14, "-1", 0},
        {14, "1e12", 0},
        {14, "99999999999999999999", 0},
        {14, "2.4", 0x40000},
        {501, "3", 0},
        {501, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.functionId) + " / " + c.selector.value_or("(none)"));
        kpm::FunctionCall call;
        call.put_FunctionId(c.functionId);
        if (c.selector) {
            call.put_Selector(vb::Variant(*c.selector));
        }
        // The cast keeps the comparison unsigned, since 0xFFFF0000 has bit 31 set and does not fit
        // a positive int32_t. The English locale fixes the decimal point that the row "2.4" relies
        // on.
        EXPECT_EQ(static_cast<uint32_t>(dtm::DocumentationMask(call, vb::Locale::english())),
                  c.mask);
    }
}

// Records the builder calls in order; after each call it runs afterCall with the call.
class RecordingBuilder final : public kpm::FunctionListBuilder {
public:
    // An enabled group is stored as "+name", a disabled one as "-name option1 option2", for
    // example "-Force 0 0".
    std::vector<std::string> calls;
    // Runs synchronously inside UpdateFunctionAvailability, which lets a test change the
    // connection or DTM.ini between two rules. Left empty, the builder only records.
    std::function<void(const std::string&)> afterCall;

    // The base class does its work first, so the builder still assembles a real function list
    // while the call is being recorded.
    void EnableFunction(const std::string& groupName) override {
        FunctionListBuilder::EnableFunction(groupName);
        recorded("+" + groupName);
    }
    void DisableFunction(const std::string& groupName, int32_t option1, int32_t option2) override {
        FunctionListBuilder::DisableFunction(groupName, option1, option2);
        recorded("-" + groupName + " " + std::to_string(option1) + " " + std::to_string(option2));
    }

private:
    // The call is stored before the hook runs, so whatever the hook changes can show only in the
    // calls after it.
    void recorded(const std::string& call) {
        calls.push_back(call);
        if (afterCall) {
            afterCall(call);
        }
    }
};

class FunctionAvailabilityTest : public DtmFixture {
protected:
    // Writes the whole ini text, so an earlier value of the key does not survive. With nullptr the
    // [Advanced] section is still there but lacks the key. The value is written as given, which
    // matters because "True" and "true" lead to different results.
    void setViewOffline(const char* value) {
        std::string ini = "[TimeCritical]\r\nDeviceBusyRetries=3\r\n[Advanced]\r\n";
        if (value != nullptr) {
            ini += std::string("ViewCtrlsOffline=") + value + "\r\n";
        }
        folder.writeFile("Resources/DTM.ini", ini);
    }
};

// Offline, the four groups from OnlineParam to Archiving are enabled only if the key reads exactly
// "True"; "true", "False" and a missing key leave them disabled. With a connection they are
// enabled whatever the key says, and SaveLoadDataSets is disabled instead. Characteristic is
// enabled in each row.
TEST_F(FunctionAvailabilityTest, theGroupsFollowTheConnectionAndViewCtrlsOffline) {
    const std::vector<std::string> offline = {"+SaveLoadDataSets", "-OnlineParam 0 0",
                                              "-Force 0 0",        "-Observe 0 0",
                                              "-Archiving 0 0",    "+Characteristic"};
    const std::vector<std::string> viewOffline = {
        "+SaveLoadDataSets", "+OnlineParam", "+Force", "+Observe", "+Archiving", "+Characteristic"};
    const std::vector<std::string> connected = {
        "-SaveLoadDataSets 0 0", "+OnlineParam", "+Force", "+Observe", "+Archiving",
        "+Characteristic"};
    struct Case {
        bool connected;
        const char* key;
        const std::vector<std::string>* calls;
    };
    // The connected rows must stay last: the loop connects once and never disconnects, so an
    // offline row placed after them would run online.
    const Case cases[] = {
        {false, nullptr, &offline}, {false, "True", &viewOffline}, {false, "true", &offline},
        {false, "False", &offline}, {true, nullptr, &connected},   {true, "True", &connected},
    };
    startNew();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.connected ? "online" : "offline") + " / " +
                     (c.key ? c.key : "(missing)"));
        if (c.connected && !online()) {
            connect();
            ASSERT_TRUE(online());
        }
        setViewOffline(c.key);
        // A new builder for each row keeps the calls of the previous row out of the comparison.
        RecordingBuilder builder;
        dtm::UpdateFunctionAvailability(context(), builder);
        EXPECT_EQ(builder.calls, *c.calls);
    }
}

// The connection is asked afresh in each group of rules that needs it, the configuration in
// the second and in the third: a change between two groups shows in the later one.
TEST_F(FunctionAvailabilityTest, eachGroupOfRulesAsksForTheConnectionAndTheKeyAfresh) {
    // lowerKey writes "true" in lower case, which the rules treat like a key that is not set.
    enum class Change { connect, disconnect, setKey, lowerKey };
    struct Case {
        const char* what;
        bool connected;
        const char* key;
        const char* after; // the call after which the state changes
        Change change;
        std::vector<std::string> calls;
    };
    // The first group of rules decides SaveLoadDataSets, the second OnlineParam, Force and
    // Observe, the third Archiving. In the first row the key becomes "True" only after "-Observe 0
    // 0" is recorded: the second group has already been disabled, but Archiving is then enabled.
    // In the last row SaveLoadDataSets stays enabled, because its rule ran before the connection
    // was made.
    const Case cases[] = {
        {"key set after the second group", false, nullptr, "-Observe 0 0", Change::setKey,
         {"+SaveLoadDataSets", "-OnlineParam 0 0", "-Force 0 0", "-Observe 0 0", "+Archiving",
          "+Characteristic"}},
        {"key spoilt after the second group", false, "True", "+Observe", Change::lowerKey,
         {"+SaveLoadDataSets", "+OnlineParam", "+Force", "+Observe", "-Archiving 0 0",
          "+Characteristic"}},
        {"connected after the second group", false, nullptr, "-Observe 0 0", Change::connect,
         {"+SaveLoadDataSets", "-OnlineParam 0 0", "-Force 0 0", "-Observe 0 0", "+Archiving",
          "+Characteristic"}},
        {"disconnected after the first group", true, nullptr, "-SaveLoadDataSets 0 0",
         Change::disconnect,
         {"-SaveLoadDataSets 0 0", "-OnlineParam 0 0", "-Force 0 0", "-Observe 0 0",
          "-Archiving 0 0", "+Characteristic"}},
        {"connected after the first group", false, nullptr, "+SaveLoadDataSets", Change::connect,
         {"+SaveLoadDataSets", "+OnlineParam", "+Force", "+Observe", "+Archiving",
          "+Characteristic"}},
    };
    startNew();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.connected && !online()) {
            connect();
        }
        // The rows share one DTM, so a connection may be left over from an earlier row. Closing it
        // takes three steps in this order: prepare, let the loop finish the pending work, then
        // release.
        if (!c.connected && online()) {
            ASSERT_TRUE(dtm->PrepareToReleaseCommunication());
            loop.runUntilIdle();
            ASSERT_TRUE(dtm->ReleaseCommunication());
        }
        // Checks the inherited state before the row starts; from a wrong starting state the
        // expected calls would mean nothing.
        ASSERT_EQ(online(), c.connected);
        setViewOffline(c.key);
        RecordingBuilder builder;
        builder.afterCall = [&](const std::string& call) {
            // The state changes only after the one call the row names; after the others the hook
            // does nothing.
            if (call != c.after) {
                return;
            }
            switch (c.change) {
            case Change::connect:
                connect();
                break;
            case Change::disconnect:
                // Preparing the release and draining the loop is enough for the following rules to
                // see no connection, as the expected "-OnlineParam 0 0" shows. A failed
                // ASSERT_TRUE leaves only this lambda, so the update itself would still run on to
                // its end.
                ASSERT_TRUE(dtm->PrepareToReleaseCommunication());
                loop.runUntilIdle();
                break;
            case Change::setKey:
                setViewOffline("True");
                break;
            case Change::lowerKey:
                setViewOffline("true");
                break;
            }
        };
        dtm::UpdateFunctionAvailability(context(), builder);
        EXPECT_EQ(builder.calls, c.calls);
    }
}

// Follows the rules through to the XML that the DTM hands out. Offline and without the key, the
// enabled groups are the same two as in the table test above.
TEST_F(FunctionAvailabilityTest, theFunctionListOffersWhatTheGroupsAllow) {
    startNew();
    setViewOffline(nullptr);
    // A state document without an operation state yields an empty string instead of a list with
    // disabled groups.
    EXPECT_EQ(dtm->GetFunctions("<no state/>"), "");

    pugi::xml_document document;
    ASSERT_TRUE(
        document.load_string(dtm->GetFunctions(kpm::buildOperationState("engineering")).c_str()));
    std::vector<std::string> enabled;
    for (pugi::xml_node group :
         document.child("FDT").child("DtmFunctions").children("FunctionGroup")) {
        // pugixml returns an empty text for a missing attribute, so a group without "enabled"
        // counts as not enabled.
        if (std::string(group.attribute("enabled").value()) == "1") {
            enabled.emplace_back(group.attribute("name").value());
        }
    }
    EXPECT_EQ(enabled, (std::vector<std::string>{"SaveLoadDataSets", "Characteristic"}));
}

// Calls a function manager of its own directly; the DTM from the fixture supplies the context, and
// the container records what reaches the frame.
class GuiRequestTest : public DtmFixture {
protected:
    dtm::clsFunctionMan functions;
};

TEST_F(GuiRequestTest, printAndSaveRequestsGoToTheFramesContainer) {
    startNew();
    EXPECT_TRUE(functions.OnGUIRequest(context(), "online", kpm::GUIRequestCode::drcPrintRequest,
                                       vb::Variant(int16_t{14})));
    ASSERT_EQ(container.events().size(), 1U);
    // This refers into the container's event list, so the event is read out before further
    // requests are sent.
    const auto& print = container.events().front();
    EXPECT_EQ(print.name, "OnPrint");
    EXPECT_EQ(print.arguments.front(), systemTag);
    kpm::FunctionCall printed;
    // The last argument is parsed back into a call, so the test relies on the function id and not
    // on the exact text of the document.
    ASSERT_TRUE(printed.ParseFunctionCall(print.arguments.back(), context()));
    EXPECT_EQ(printed.get_FunctionId(), 14);

    // The container's answer to a save request is passed back unchanged. A refused request has
    // still been sent, which is why two events are counted below.
    container.setSaveAnswer(false);
    EXPECT_FALSE(functions.OnGUIRequest(context(), "online", kpm::GUIRequestCode::drcSaveRequest,
                                        vb::Variant()));
    container.setSaveAnswer(true);
    EXPECT_TRUE(functions.OnGUIRequest(context(), "online", kpm::GUIRequestCode::drcSaveRequest,
                                       vb::Variant()));
    EXPECT_EQ(container.eventsNamed("SaveRequest").size(), 2U);

    // Emptied so that the final check covers only the two requests that follow: both must answer
    // false without reaching the container.
    container.clear();
    EXPECT_FALSE(functions.OnGUIRequest(context(), "online", kpm::GUIRequestCode::drcNoRequest,
                                        vb::Variant(14)));
    EXPECT_FALSE(functions.OnGUIRequest(context(), "online", static_cast<kpm::GUIRequestCode>(7),
                                        vb::Variant(14)));
    EXPECT_TRUE(container.events().empty());
    // The argument of a print request must convert to a number; a text such as "fourteen" raises
    // VB error 13, type mismatch.
    EXPECT_VB_ERROR(functions.OnGUIRequest(context(), "online",
                                           kpm::GUIRequestCode::drcPrintRequest,
                                           vb::Variant("fourteen")),
                    13);
}

// The DTM is created but not started, so there is no container to ask. Both requests then raise VB
// error 91, object variable not set, where an answer of false would look like a refusal by the
// user.
TEST_F(GuiRequestTest, requestsWithoutTheFramesContainerAreClearErrors) {
    create();
    EXPECT_VB_ERROR(functions.OnGUIRequest(context(), "online",
                                           kpm::GUIRequestCode::drcPrintRequest, vb::Variant(14)),
                    91);
    EXPECT_VB_ERROR(functions.OnGUIRequest(context(), "online", kpm::GUIRequestCode::drcSaveRequest,
                                           vb::Variant()),
                    91);
}

} // namespace
