// Tests of the compact holders of list entries' parts (engine/entry_parts.h) and of the patterns
// row's block of words (engine/patterns.h): what each reads as while nothing is held, that empty
// values hold nothing, that copies are deep, that counts cross between the entry and the heap,
// and that a value taken from the holder itself survives being assigned back.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/entry_parts.h"
#include "engine/patterns.h"
#include "platform/codepage.h"

namespace phrasel::testing {
namespace {

TEST(EntryPartsTest, AnOutOfLinePartHoldsOnlyValuesOtherThanTheEmptyOne) {
    TOutOfLine<std::vector<int32_t>> part;
    EXPECT_FALSE(part.held());
    EXPECT_TRUE(part.empty());
    EXPECT_EQ(part.get(), std::vector<int32_t>{});

    part = std::vector<int32_t>{1, 2, 3};
    ASSERT_TRUE(part.held());
    EXPECT_EQ(part, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(part[1], 2);

    // A copy is deep: changing it leaves the original as it was.
    TOutOfLine<std::vector<int32_t>> copy = part;
    copy.edit().push_back(4);
    EXPECT_EQ(part, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(copy.size(), 4u);
    copy = part;
    EXPECT_EQ(copy, part);

    // The empty value frees what was held; a part made by edit() and one never made compare equal.
    part = std::vector<int32_t>{};
    EXPECT_FALSE(part.held());
    TOutOfLine<std::vector<int32_t>> edited;
    edited.edit();
    EXPECT_TRUE(edited.held());
    EXPECT_EQ(edited, part);

    // Writing through the index makes the part.
    TOutOfLine<std::array<uint8_t, 4>> bytes;
    bytes[2] = 7;
    EXPECT_TRUE(bytes.held());
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{0, 0, 7, 0}));
    bytes = std::array<uint8_t, 4>{};
    EXPECT_FALSE(bytes.held());
}

TEST(EntryPartsTest, AnOutOfLineOptionalCopiesItsValue) {
    TOutOfLineOptional<std::array<float, 2>> values;
    EXPECT_FALSE(values.has_value());
    EXPECT_FALSE(values);
    values = std::array<float, 2>{1.5f, 2.5f};
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ((*values)[1], 2.5f);

    TOutOfLineOptional<std::array<float, 2>> copy = values;
    (*copy)[0] = 9;
    EXPECT_EQ((*values)[0], 1.5f) << "the copy shares nothing";
    EXPECT_FALSE(copy == values);
    copy = values;
    EXPECT_TRUE(copy == values);

    values = std::nullopt;
    EXPECT_FALSE(values.has_value());
    copy = values;
    EXPECT_FALSE(copy.has_value());
    EXPECT_TRUE(copy == values);
}

TEST(EntryPartsTest, AnEntryTextKeepsItsText) {
    const UnicodeString long_text(300, u'x');
    for (const UnicodeString& text : {UnicodeString(), UnicodeString(u"a"), UnicodeString(u"the same time"),
                                      UnicodeString(u"caf\u00e9 \U0001F600"), long_text}) {
        SCOPED_TRACE(UnicodeToUTF8(text));
        TEntryText held(text);
        EXPECT_EQ(held.view(), text);
        EXPECT_EQ(held.size(), text.size());
        EXPECT_EQ(held.empty(), text.empty());
        EXPECT_EQ(held.str(), text);
        TEntryText copy = held;
        EXPECT_EQ(copy, held);
        copy = u"other";
        EXPECT_EQ(held.view(), text) << "the copy shares nothing";
    }
    // A part of its own text assigned back.
    TEntryText text(u"in the end");
    text = text.view().substr(3);
    EXPECT_EQ(text, u"the end");
    text = text;
    EXPECT_EQ(text, u"the end");
    text = u"";
    EXPECT_TRUE(text.empty());
}

TEST(EntryPartsTest, InlineIntsKeepTheirValuesInPlaceAndOnTheHeap) {
    using TInts = TInlineInts<3>;
    // Sizes below, at and above what is held in place, each changed to each.
    const std::vector<std::vector<int32_t>> runs = {{}, {7}, {1, 2, 3}, {1, 2, 3, 4}, {9, 8, 7, 6, 5, 4, 3}};
    for (const std::vector<int32_t>& from : runs)
        for (const std::vector<int32_t>& to : runs) {
            SCOPED_TRACE(::testing::Message() << from.size() << " to " << to.size());
            TInts ints;
            ints = from;
            EXPECT_EQ(ints, from);
            TInts copy = ints;
            ints = to;
            EXPECT_EQ(ints, to);
            EXPECT_EQ(copy, from) << "the copy shares nothing";
            TInts moved = std::move(copy);
            EXPECT_EQ(moved, from);
            EXPECT_TRUE(copy.empty());
            moved = std::move(ints);
            EXPECT_EQ(moved, to);
            moved.resize(from.size(), -1);
            std::vector<int32_t> resized = to;
            resized.resize(from.size(), -1);
            EXPECT_EQ(moved, resized);
        }
    // Values taken from the run itself, in place and on the heap.
    TInts ints = {1, 2, 3, 4, 5};
    ints.assign(ints.begin() + 1, ints.begin() + 4);
    EXPECT_EQ(ints, (std::vector<int32_t>{2, 3, 4}));
    ints.assign(ints.begin() + 1, ints.end());
    EXPECT_EQ(ints, (std::vector<int32_t>{3, 4}));
    ints[1] = 10;
    EXPECT_EQ(ints.ToVector(), (std::vector<int32_t>{3, 10}));
    ints.clear();
    EXPECT_TRUE(ints.empty());
}

TEST(EntryPartsTest, PatternWordsChangeOneWordAndKeepTheOthers) {
    TPatternWords::TWords words;
    words[0] = u"caf\u00e9";
    words[5] = u"time";
    words[10] = u"end";
    const TPatternWords held(words);
    for (size_t k = 0; k < kPatternPositions; ++k)
        EXPECT_EQ(held[k], words[k]) << "index " << k;
    EXPECT_EQ(held[kPatternPositions], u"") << "beyond the positions";
    EXPECT_EQ(held.Words(), words);
    EXPECT_EQ(held, words);

    struct Case {
        size_t k;
        UnicodeString w;
    };
    const Case cases[] = {{0, u""}, {0, u"longer first"}, {4, u"x"},
                          {5, u""}, {10, u"last"},        {11, u"beyond"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "index " << c.k);
        TPatternWords changed = held;
        changed.Set(c.k, c.w);
        TPatternWords::TWords expected = words;
        if (c.k < kPatternPositions)
            expected[c.k] = c.w;
        EXPECT_EQ(changed.Words(), expected);
        EXPECT_EQ(held.Words(), words) << "the copy shares nothing";
    }

    // A word taken from the row itself, and a row left with no word.
    TPatternWords row = held;
    row.Set(1, row[5]);
    EXPECT_EQ(row[1], u"time");
    EXPECT_EQ(row[5], u"time");
    for (size_t k = 0; k < kPatternPositions; ++k)
        row.Set(k, u"");
    EXPECT_EQ(row, TPatternWords());
    EXPECT_EQ(row.Words(), TPatternWords::TWords{});
}

} // namespace
} // namespace phrasel::testing
