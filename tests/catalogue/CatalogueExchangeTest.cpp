// The catalogue's HART layouts through the data model's request building and response
// evaluation: checks that hold for every exchange of the catalogue, and golden bytes.

#include "BuiltCatalogue.h"

#include "datamodel/RequestLayout.h"
#include "datamodel/clsDataModel.h"
#include "kpm/RuntimeHARTTransaction.h"
#include "support/CatalogueGoldenFrames.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cataloguetest {
namespace {

using dtm::clsDataElement;
using dtm::ElementValueType;
using ElementPtr = std::shared_ptr<clsDataElement>;

// One command exchange of the catalogue in one direction: a group node with the members that
// carry its command, or an element sent by itself.
struct Exchange {
    // The element handed to the data model to build the request and to evaluate the response.
    ElementPtr sent;
    bool write = false;
    // A negative number means no command; exchanges() leaves out elements that have none in the
    // wanted direction.
    int16_t command = -1;
    std::vector<ElementPtr> members; // the group node among them
};

// Bytes the value of an element takes in a data field.
int32_t valueWidth(const clsDataElement& e) {
    // A type not listed gives 0, which the callers take as carrying no value.
    switch (e.ValueType) {
    case ElementValueType::evtByteArray:
        return e.ValueTypeLength;
    case ElementValueType::evtUInt8:
    case ElementValueType::evtBoolean:
        return 1;
    case ElementValueType::evtUInt16:
    case ElementValueType::evtInt16:
        return 2;
    case ElementValueType::evtUInt24:
    case ElementValueType::evtInt24:
    case ElementValueType::evtDate:
        return 3;
    case ElementValueType::evtInt32:
    case ElementValueType::evtFloat:
    case ElementValueType::evtUInt32:
        return 4;
    case ElementValueType::evtString:
        // The length of a string counts characters. Packed text puts four characters into three
        // bytes, so its byte count has to be worked out.
        return e.bPackedCoding ? dtm::packedByteCount(e.ValueTypeLength) : e.ValueTypeLength;
    default:
        return 0;
    }
}

// Where the element's value stands in the request (write only) or the response.
int16_t valuePosition(const clsDataElement& e, bool write, bool request) {
    // A read request carries no values, so the position is -1 there; callers treat negative
    // positions as absent.
    if (!write) {
        return request ? int16_t{-1} : e.ReadResponsePosition;
    }
    return request ? e.WriteRequestPosition : e.WriteResponsePosition;
}

// The first byte after the furthest value of the response; 0 when the response carries none.
int32_t responseLength(const Exchange& exchange) {
    // The furthest end counts, not the sum of widths, because fields may leave gaps or share a
    // byte by masks. Values at 0 with four bytes and at 4 with one byte give 5.
    int32_t length = 0;
    for (const auto& member : exchange.members) {
        const int32_t position = valuePosition(*member, exchange.write, false);
        const int32_t width = valueWidth(*member);
        if (position >= 0 && width > 0) {
            length = std::max(length, position + width);
        }
    }
    return length;
}

// Turns the built catalogue into a list of exchanges and runs them through a data model. A test
// first calls request() and then passes the same transaction to respond(), which leaves its
// results in the elements' DeviceValue and status flags. The elements are shared by all exchanges
// of one test, so values and flags from one exchange are still there in the next.
class CatalogueExchanges : public BuiltCatalogue {
protected:
    // Collects the exchanges of one direction in two passes: the first notes which group node an
    // element belongs to, the second makes one exchange per group node with a command, and one per
    // element that its group does not already send.
    std::vector<Exchange> exchanges(bool write) {
        std::map<std::string, ElementPtr> groupOf;
        for (const auto& node : elements()) {
            // A name ending in a slash marks a group node.
            if (node->Name.ends_with("/")) {
                for (const auto& item : m_dataSet.GroupItems(node->Name)) {
                    groupOf[item->get_Name()] = node;
                }
            }
        }
        std::vector<Exchange> all;
        for (const auto& e : elements()) {
            const int16_t command = dtm::commandFor(*e, write);
            if (command < 0) {
                continue;
            }
            if (e->Name.ends_with("/")) {
                Exchange exchange{e, write, command, {}};
                for (const auto& item : m_dataSet.GroupItems(e->Name)) {
                    auto member = std::dynamic_pointer_cast<clsDataElement>(item);
                    // A group may hold items that do not take part in its command in this
                    // direction; their positions belong to other data fields and would give false
                    // overlaps.
                    if (dtm::carriesCommand(*member, command, write)) {
                        exchange.members.push_back(member);
                    }
                }
                all.push_back(exchange);
                continue;
            }
            const auto group = groupOf.find(e->Name);
            // With group command 3, a member that also has command 3 is already part of the
            // group's exchange and is skipped; a member with command 130 becomes an exchange of
            // its own.
            if (group == groupOf.end() || dtm::commandFor(*group->second, write) != command) {
                all.push_back({e, write, command, {e}});
            }
        }
        return all;
    }

    // Builds the request of the exchange; empty when the data model refuses it.
    std::vector<uint8_t> request(kpm::RuntimeHARTTransaction& transaction, clsDataElement& sent,
                                 bool write) {
        // A refusal is recorded as a failure without ending the test, so the remaining exchanges
        // still run.
        if (!m_model.BuildTransactionRequest(m_context, transaction, write, sent)) {
            ADD_FAILURE() << "no request for " << sent.Name;
            return {};
        }
        return transaction.get_RequestData();
    }

    // Evaluates the response data (response code 0, no device status) to a request of sent.
    void respond(kpm::RuntimeHARTTransaction& transaction, clsDataElement& sent, bool write,
                 std::vector<uint8_t> data) {
        transaction.setResponse(0, std::nullopt, std::move(data));
        EXPECT_TRUE(m_model.ReadTransactionResponse(m_context, transaction, write, sent));
    }

    // Brings a value to the element's own type before comparing. Variant equality is strict about
    // kind, so a 1 kept as Long and a 1 read as Byte would otherwise differ.
    vb::Variant typed(const clsDataElement& e, const vb::Variant& value) const {
        return e.GetTypedValue(value, vb::Locale::english());
    }

    // The hooks are empty, so no catalogue rules run and alter values during an exchange.
    dtm::clsDataModel m_model{dtm::RuleHooks{}};
};

// Compares the byte spans of all pairs of values within one data field. Two values may share a
// byte only if masks separate them, and in a request no value may lie on a member's index byte.
TEST_F(CatalogueExchanges, valueSpansOfOneExchangeNeitherOverlapNorCoverTheIndexByte) {
    for (const bool write : {false, true}) {
        for (const auto& exchange : exchanges(write)) {
            for (const bool request : {true, false}) {
                SCOPED_TRACE(exchange.sent->Name + (write ? " write " : " read ") +
                             (request ? "request" : "response"));
                std::vector<const clsDataElement*> valued;
                for (const auto& member : exchange.members) {
                    // For a read request nothing passes this test, so the pair and index checks
                    // below do nothing in that round.
                    if (valuePosition(*member, write, request) >= 0 && valueWidth(*member) > 0) {
                        valued.push_back(member.get());
                    }
                }
                for (std::size_t i = 0; i < valued.size(); ++i) {
                    const auto& a = *valued[i];
                    const int32_t aFrom = valuePosition(a, write, request);
                    // The end is exclusive: a four-byte value at 1 spans 1 to 4, and a neighbour
                    // starting at 5 does not overlap it.
                    const int32_t aTo = aFrom + valueWidth(a);
                    for (std::size_t j = i + 1; j < valued.size(); ++j) {
                        const auto& b = *valued[j];
                        const int32_t bFrom = valuePosition(b, write, request);
                        const int32_t bTo = bFrom + valueWidth(b);
                        if (aFrom >= bTo || bFrom >= aTo) {
                            continue;
                        }
                        // Two one-byte fields may share their byte when neither takes all of it
                        // and their masks have no common bit, such as 0x0F and 0xF0.
                        const bool sharedByMasks = a.ValueType == ElementValueType::evtUInt8 &&
                                                   b.ValueType == ElementValueType::evtUInt8 &&
                                                   a.AccessMask != 0xFF && b.AccessMask != 0xFF &&
                                                   (a.AccessMask & b.AccessMask) == 0;
                        EXPECT_TRUE(sharedByMasks) << a.Name << " overlaps " << b.Name;
                    }
                    if (!request) {
                        continue;
                    }
                    for (const auto& member : exchange.members) {
                        // A negative index position matches no span, since aFrom is at least 0.
                        const int32_t index = member->IndexRequestPosition;
                        EXPECT_FALSE(index >= aFrom && index < aTo)
                            << a.Name << " covers the index byte of " << member->Name;
                    }
                }
            }
        }
    }
}

// Sends the initial values and feeds the request bytes back as the response. This ties the write
// layouts together: a request position or coding that disagrees with its response counterpart
// brings back a different value.
TEST_F(CatalogueExchanges, aWriteResponseRepeatingTheRequestGivesBackEveryInitialValue) {
    for (const auto& exchange : exchanges(true)) {
        if (exchange.sent->Name == "CC136" || exchange.sent->Name == "CC151") {
            continue; // their answers are not a repetition of the request
        }
        SCOPED_TRACE(exchange.sent->Name);
        kpm::RuntimeHARTTransaction transaction;
        const auto data = request(transaction, *exchange.sent, true);
        EXPECT_EQ(transaction.get_CommandNumber(), vb::Variant(exchange.command));
        // Cleared first, so that a value the evaluation fails to store cannot pass the comparison
        // as a leftover.
        for (const auto& member : exchange.members) {
            member->DeviceValue = vb::Variant();
        }
        respond(transaction, *exchange.sent, true, data);
        for (const auto& member : exchange.members) {
            SCOPED_TRACE(member->Name);
            EXPECT_EQ(member->StatusFlags() & dtm::sfErrorMask, 0);
            // A member without a place in the response stays cleared and has nothing to compare.
            if (member->WriteResponsePosition >= 0) {
                EXPECT_EQ(typed(*member, member->DeviceValue),
                          typed(*member, member->InitialValue));
            }
        }
    }
}

// Evaluates a response of full length, which must raise no errors, and then the same response
// without its last byte.
TEST_F(CatalogueExchanges, aReadResponseOneByteShortMarksOnlyTheFieldsReachingItsEnd) {
    for (const auto& exchange : exchanges(false)) {
        SCOPED_TRACE(exchange.sent->Name);
        kpm::RuntimeHARTTransaction transaction;
        // The bytes are not needed here; the call prepares the transaction for the response.
        request(transaction, *exchange.sent, false);
        const int32_t length = responseLength(exchange);
        // Ends the test at once, because length - 1 below would turn into a huge vector size if
        // length were 0.
        ASSERT_GT(length, 0);
        // 1 in every byte reads as a value of every type, a date included (1901-01-01).
        respond(transaction, *exchange.sent, false, std::vector<uint8_t>(length, 0x01));
        for (const auto& member : exchange.members) {
            EXPECT_EQ(member->StatusFlags() & dtm::sfErrorMask, 0) << member->Name;
        }

        respond(transaction, *exchange.sent, false, std::vector<uint8_t>(length - 1, 0x01));
        for (const auto& member : exchange.members) {
            const int32_t position = member->ReadResponsePosition;
            // With a full length of 6, a two-byte field at 4 ends at 6 and loses a byte, while a
            // four-byte field at 1 ends at 5 and stays whole. Several fields can be marked when
            // masks share the last byte.
            const bool reachesEnd = position >= 0 && valueWidth(*member) > 0 &&
                                    position + valueWidth(*member) == length;
            EXPECT_EQ(member->StatusFlags() & dtm::sfErrorMask,
                      reachesEnd ? dtm::cecTooFewBytes : 0)
                << member->Name;
        }
    }
}

TEST_F(CatalogueExchanges, requestsCarryTheGoldenBytes) {
    for (const auto& [edits, golden] : golden::catalogueRequests()) {
        for (const auto& edit : edits) {
            // Edits are not undone between entries: the catalogue is built once per test, so a
            // later entry starts from the values set by the earlier ones, and reordering entries
            // can change the bytes.
            element(edit.key).TransientValue = edit.value;
        }
        EXPECT_TRUE(testsupport::requestBytesAre(m_model, m_context, element(golden.key),
                                                 golden.write, golden.command, golden.data));
    }
}

// Feeds recorded responses with their own response code and device status, and checks the listed
// elements afterwards.
TEST_F(CatalogueExchanges, goldenResponsesLeaveTheirValuesInTheElements) {
    for (const auto& golden : golden::catalogueResponses()) {
        SCOPED_TRACE(golden.key + (golden.write ? " write" : " read"));
        kpm::RuntimeHARTTransaction transaction;
        request(transaction, element(golden.key), golden.write);
        // Stops here on a wrong command, since the recorded data fits only the command it was
        // recorded for.
        ASSERT_EQ(transaction.get_CommandNumber(), vb::Variant(int16_t(golden.command)));
        transaction.setResponse(golden.responseCode, golden.deviceStatus, golden.data);
        EXPECT_TRUE(m_model.ReadTransactionResponse(m_context, transaction, golden.write,
                                                    element(golden.key)));
        for (const auto& field : golden.values) {
            SCOPED_TRACE(field.key);
            // The comparison is strict about kind, so the golden value must have the type the
            // evaluation stores, not just the same number.
            EXPECT_EQ(element(field.key).DeviceValue, field.value);
            // A response also replaces the current value, not only the value last read from the
            // device.
            EXPECT_EQ(element(field.key).TransientValue, field.value);
            EXPECT_EQ(element(field.key).StatusFlags() & dtm::sfErrorMask, 0);
        }
    }
}

} // namespace
} // namespace cataloguetest
