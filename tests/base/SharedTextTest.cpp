#include "base/SharedText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using vb::SharedText;

TEST(SharedText, copiesShareUntilOneIsAssignedAndAnAssignmentReachesNoOtherHolder) {
    const std::string longText(100, 'x');
    SharedText first(longText);
    SharedText second = first;
    SharedText third;
    third = second;
    EXPECT_TRUE(second.sharedWith(first));
    EXPECT_TRUE(third.sharedWith(first));
    EXPECT_EQ(&second.str(), &first.str());

    second = "0:Own|1:List";
    EXPECT_FALSE(second.sharedWith(first));
    EXPECT_EQ(second, "0:Own|1:List");
    EXPECT_EQ(first, longText);
    EXPECT_EQ(third, longText);

    // A holder that alone holds its text takes the next one in place; its former copies keep
    // theirs, whatever it is given.
    const SharedText before = second;
    second = std::string("0:Again");
    EXPECT_EQ(before, "0:Own|1:List");
    second = std::string("0:Once more, a text longer than any inline buffer of a string");
    const std::string* const place = &second.str();
    second = std::string("0:In place");
    EXPECT_EQ(&second.str(), place);
    EXPECT_EQ(second, "0:In place");
    EXPECT_EQ(before, "0:Own|1:List");

    third.clear();
    EXPECT_TRUE(third.empty());
    EXPECT_EQ(first, longText);

    SharedText moved = std::move(first);
    EXPECT_EQ(moved, longText);
    EXPECT_TRUE(first.empty()); // a text moved from holds nothing
}

TEST(SharedText, readsAsItsStringAndComparesByTheCharacters) {
    const SharedText empty;
    const SharedText alsoEmpty("");
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty, alsoEmpty);
    EXPECT_EQ(empty.str(), "");
    EXPECT_STREQ(empty.c_str(), "");

    const SharedText text("0:Off|1:On");
    const SharedText same(std::string("0:Off|1:On"));
    EXPECT_FALSE(text.sharedWith(same));
    EXPECT_EQ(text, same);
    EXPECT_NE(text, empty);
    EXPECT_EQ(std::string("0:Off|1:On"), text);
    EXPECT_NE(text, "0:Off");
    EXPECT_EQ(text.size(), 10u);
    EXPECT_EQ(text.find("1:"), 6u);
    EXPECT_EQ(text.rfind("0:", 0), 0u);
    EXPECT_EQ("[" + text + "]", "[0:Off|1:On]");
    EXPECT_EQ(text + std::string("|2:Auto"), "0:Off|1:On|2:Auto");
    const std::string& read = text;
    EXPECT_EQ(read, "0:Off|1:On");
    std::ostringstream out;
    out << text;
    EXPECT_EQ(out.str(), "0:Off|1:On");
}

// Holders on several threads copy and drop one text at the same time: it lives until the last
// one drops it (the sanitizers' builds see a count that goes wrong).
TEST(SharedText, aTextMadeOfAViewHoldsExactlyItsCharacters) {
    // Views into one block of characters, none of them ended by a NUL.
    const std::string block = "Label|A description longer than any inline buffer|rest";
    const std::string_view text = block;
    for (const std::string_view view : {text.substr(0, 5), text.substr(6, 43), text.substr(5, 0)}) {
        const SharedText made(view);
        EXPECT_EQ(made.str(), std::string(view));
        EXPECT_EQ(made.size(), view.size());
        EXPECT_EQ(made.empty(), view.empty());
        EXPECT_EQ(made, SharedText(std::string(view))) << view;
    }
    // An empty text holds nothing, as one made of an empty string.
    EXPECT_TRUE(SharedText(std::string_view()).sharedWith(SharedText()));
}

TEST(SharedText, holdersOnSeveralThreadsShareOneText) {
    const SharedText table(std::string(64, 't'));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&table] {
            for (int i = 0; i < 10000; ++i) {
                SharedText copy = table;
                SharedText other = copy;
                copy = "own";
                if (other.size() != 64 || copy != "own") {
                    ADD_FAILURE();
                    return;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(table, std::string(64, 't'));
}

} // namespace
