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

// Texts of a batch, many blocks of them: each reads as made, also after the batch and after
// the others of its block are gone, and behaves as any other text.
TEST(SharedText, textsOfABatchReadAsMadeAndLiveAsLongAsTheirHolders) {
    std::vector<std::string> made;
    for (int i = 0; i < 300; ++i) {
        made.push_back(i % 7 == 0   ? std::string()
                       : i % 3 == 0 ? std::to_string(i)
                                    : "A text of the batch longer than an inline buffer, #" +
                                          std::to_string(i));
    }
    std::vector<SharedText> texts;
    std::vector<SharedText> copies;
    {
        SharedText::Batch batch;
        for (const std::string& text : made) {
            texts.push_back(batch.make(text));
            copies.push_back(texts.back());
        }
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
        ASSERT_EQ(texts[i], made[i]) << i;
        EXPECT_EQ(texts[i].empty(), made[i].empty());
        EXPECT_TRUE(copies[i].sharedWith(texts[i]));
    }
    // Every other one dropped by both holders, the rest by one holder or given a text of its own.
    for (std::size_t i = 0; i < made.size(); i += 2) {
        texts[i].clear();
        copies[i] = SharedText();
    }
    for (std::size_t i = 1; i < made.size(); i += 2) {
        if (i % 4 == 1) {
            texts[i].clear();
        } else {
            copies[i] = "own " + std::to_string(i);
        }
    }
    for (std::size_t i = 1; i < made.size(); i += 2) {
        if (i % 4 == 1) {
            EXPECT_EQ(copies[i], made[i]) << i;
        } else {
            EXPECT_EQ(texts[i], made[i]) << i;
            EXPECT_EQ(copies[i], "own " + std::to_string(i));
        }
    }
    // A text of a batch that it alone holds takes the next one in place.
    SharedText::Batch batch;
    SharedText alone = batch.make("0:First|1:Second, a list longer than an inline buffer");
    const std::string* const place = &alone.str();
    alone = std::string("0:Another");
    EXPECT_EQ(&alone.str(), place);
    EXPECT_EQ(alone, "0:Another");
}

TEST(SharedText, textsOfABatchAreDroppedOnSeveralThreads) {
    std::vector<SharedText> texts;
    {
        SharedText::Batch batch;
        for (int i = 0; i < 200; ++i) {
            texts.push_back(batch.make(std::string(20 + i % 30, static_cast<char>('a' + i % 26))));
        }
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, held = texts]() mutable {
            for (std::size_t i = static_cast<std::size_t>(t); i < held.size(); i += 4) {
                held[i].clear();
            }
        });
    }
    for (std::size_t i = 0; i < texts.size(); i += 2) {
        texts[i].clear();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 1; i < texts.size(); i += 2) {
        EXPECT_EQ(texts[i], std::string(20 + i % 30, static_cast<char>('a' + i % 26))) << i;
    }
}

} // namespace
