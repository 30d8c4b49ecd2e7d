// The tests of colour-category conditions, their joining, the neighbour context, colour mixing and
// the holder stream in both its forms.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/colour_categories.h"
#include "platform/stream_pieces.h"
#include "platform/streams.h"

namespace phrasel {
namespace {

// Builds a numerical condition but leaves n_actual alone, because Category fills in the value
// under test. The high bound may be left out, since among these tests only cct_between is given
// one.
TColourCategoryRec Numeric(TColourTest how, float low, TColourCatLinkType link, float high = 0) {
    TColourCategoryRec c;
    c.Sethow(how);
    c.Setdata_numerical(true);
    c.Setn_seek_low(low);
    c.Setn_seek_high(high);
    c.Setlink_type(link);
    return c;
}

// Both records are taken by value, so the caller's conditions stay unchanged and can be reused
// with another number. The same value goes into both slots because the two conditions judge one
// number.
TColourCategoryRecArray Category(TColourCategoryRec first, TColourCategoryRec second, float value) {
    first.Setn_actual(value);
    second.Setn_actual(value);
    return {first, second};
}

TEST(ColourCategories, EveryLinkTypeWithSevenAndTwelve) {
    using L = TColourCatLinkType;
    // With 7 both conditions hold (7 > 5, 7 < 10); with 12 only the first does. That gives true
    // and false for "and", true for both with "or", and false then true for "but not", which needs
    // the first condition met and the second unmet.
    struct TCase {
        L link;
        bool met_by_7, met_by_12;
    };
    // First condition: above 5; second: below 10.
    for (const TCase& c :
         {TCase{L::ccl_and, true, false}, TCase{L::ccl_or, true, true}, TCase{L::ccl_but_not, false, true}}) {
        // Both records carry the same link, so the outcome does not depend on which of the two
        // CategoryMet takes it from.
        const auto first = Numeric(cct_greater, 5, c.link);
        const auto second = Numeric(cct_less, 10, c.link);
        EXPECT_EQ(CategoryMet(Category(first, second, 7)), c.met_by_7) << static_cast<int>(c.link);
        EXPECT_EQ(CategoryMet(Category(first, second, 12)), c.met_by_12) << static_cast<int>(c.link);
    }
}

TEST(ColourCategories, OnlyTheSecondConditionUsed) {
    using L = TColourCatLinkType;
    // The first record keeps its default test, so only the second can be met. With 7 > 5 that is
    // enough for "or", but "and" and "but not" still need the first. With 3 the second fails too,
    // and no join is met.
    for (L link : {L::ccl_and, L::ccl_or, L::ccl_but_not}) {
        TColourCategoryRec unused;
        unused.Setlink_type(link);
        const auto second = Numeric(cct_greater, 5, link);
        EXPECT_EQ(CategoryMet(Category(unused, second, 7)), link == L::ccl_or) << static_cast<int>(link);
        EXPECT_FALSE(CategoryMet(Category(unused, second, 3))) << static_cast<int>(link);
    }
    // Only the first condition: met when it is, whatever the join.
    TColourCategoryRec none;
    // Here the link is "and" and the category is still met by 7, so an empty second condition must
    // be ignored rather than counted as unmet.
    EXPECT_TRUE(CategoryMet(Category(Numeric(cct_greater, 5, L::ccl_and), none, 7)));
    EXPECT_FALSE(CategoryMet(Category(Numeric(cct_greater, 5, L::ccl_or), none, 3)));
}

TEST(ColourCategories, TheFifteenTests) {
    // Each row carries both text and number fields, and its test reads just some of them; the rest
    // are u"" or 0. The length tests take their limit from n_low although numerical is false.
    struct TCase {
        uint8_t how;
        bool numerical;
        const char16_t* actual;
        float n_actual;
        const char16_t* low;
        float n_low;
        const char16_t* high;
        float n_high;
        bool met;
    };
    // The rows fix the edges: "between" includes its upper bound (10 passes, 11 fails), an empty
    // sought text begins nothing, and cct_none fails even on equal texts. Lengths count
    // characters, so HOUSE equals 5 but is not greater than 5.
    const std::vector<TCase> cases = {
        {cct_contains, false, u"UNHAPPY", 0, u"HAP", 0, u"", 0, true},
        {cct_contains, false, u"UNHAPPY", 0, u"hap", 0, u"", 0, true}, // not case-sensitive
        {cct_contains, false, u"UNHAPPY", 0, u"SAD", 0, u"", 0, false},
        {cct_ends_with, false, u"WALKED", 0, u"ED", 0, u"", 0, true},
        {cct_ends_with, false, u"WALKED", 0, u"WALK", 0, u"", 0, false},
        {cct_begins_with, false, u"WALKED", 0, u"WALK", 0, u"", 0, true},
        {cct_begins_with, false, u"WALKED", 0, u"", 0, u"", 0, false},
        {cct_greater, true, u"", 7, u"", 5, u"", 0, true},
        {cct_greater, false, u"B", 0, u"A", 0, u"", 0, true},
        {cct_less, true, u"", 7, u"", 5, u"", 0, false},
        {cct_at_least, true, u"", 5, u"", 5, u"", 0, true},
        {cct_at_most, true, u"", 6, u"", 5, u"", 0, false},
        {cct_equals, true, u"", 5, u"", 5, u"", 0, true},
        {cct_equals, false, u"Cat", 0, u"CAT", 0, u"", 0, false}, // texts compare by codes
        {cct_between, true, u"", 10, u"", 5, u"", 10, true},
        {cct_between, true, u"", 11, u"", 5, u"", 10, false},
        {cct_between, false, u"M", 0, u"A", 0, u"N", 0, true},
        {cct_length_equals, false, u"HOUSE", 0, u"", 5, u"", 0, true},
        {cct_length_greater, false, u"HOUSE", 0, u"", 5, u"", 0, false},
        {cct_length_less, false, u"CAT", 0, u"", 5, u"", 0, true},
        {cct_none, false, u"CAT", 0, u"CAT", 0, u"", 0, false},
    };
    for (const TCase& c : cases) {
        TColourCategoryRec r;
        r.Sethow(c.how);
        r.Setdata_numerical(c.numerical);
        r.s_actual = c.actual;
        r.Setn_actual(c.n_actual);
        r.s_seek_low = c.low;
        r.Setn_seek_low(c.n_low);
        r.s_seek_high = c.high;
        r.Setn_seek_high(c.n_high);
        // The cast makes a failure print the test's number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(ConditionMet(r), c.met) << int(c.how);
    }
}

TEST(ColourCategories, NeighbourContext) {
    const UnicodeString text = u"the big cat sat on the cat mat";
    // Around the occurrence nearest to the midpoint (the second "cat" starts at 24).
    EXPECT_EQ(ExtractNeighbourContext(cct_around_neighbour, text, u"cat", 0, 22, 1), u" the cat mat");
    // Midpoint 1 lies nearer to the first "cat", so that one is chosen. The last argument is the
    // number of words kept on each side, and the blanks bordering those words stay in the result.
    EXPECT_EQ(ExtractNeighbourContext(cct_around_neighbour, text, u"cat", 0, 1, 1), u" big cat sat ");
    // The left context stops before the found word, while the right context begins with it.
    EXPECT_EQ(ExtractNeighbourContext(cct_left_of_neighbour, text, u"cat", 0, 1, 1), u" big ");
    EXPECT_EQ(ExtractNeighbourContext(cct_right_of_neighbour, text, u"cat", 0, 1, 1), u"cat sat ");
    // Five words are asked for but only two stand before "cat", so the context ends at the start
    // of the text instead of failing.
    EXPECT_EQ(ExtractNeighbourContext(cct_left_of_neighbour, text, u"cat", 0, 1, 5), u"the big ");
    EXPECT_EQ(ExtractNeighbourContext(cct_right_of_neighbour, text, u"cat", 0, 30, 5), u"cat mat");
    // No occurrence: empty, and the context tests fail on it.
    EXPECT_EQ(ExtractNeighbourContext(cct_around_neighbour, text, u"dog", 0, 1, 1), u"");
    TColourCategoryRec r;
    r.Sethow(cct_around_neighbour);
    r.s_seek_low = u"big";
    r.s_actual = ExtractNeighbourContext(cct_around_neighbour, text, u"dog", 0, 1, 3);
    EXPECT_FALSE(ConditionMet(r));
    // The same condition now gets " big cat sat ", which contains "big", so only the change of
    // context turns the result.
    r.s_actual = ExtractNeighbourContext(cct_around_neighbour, text, u"cat", 0, 1, 1);
    EXPECT_TRUE(ConditionMet(r));
}

TEST(ColourCategories, MixingAndCounting) {
    // With no colours to mix the result is 0xFFFFFF, which is white.
    EXPECT_EQ(MixedCategoryColour({}), 16777215u);
    const TColor red = RGBColour(255, 0, 0), blue = RGBColour(0, 0, 255), green = RGBColour(0, 255, 0);
    EXPECT_EQ(MixedCategoryColour({{0, static_cast<int32_t>(red)}}), red);
    // The weight of 128 out of 255 goes to the first colour, so red keeps 128 and blue gets the
    // remaining 127.
    const TColor two = MixColors(red, blue, 128);
    EXPECT_EQ(two, RGBColour(128, 0, 127));
    EXPECT_EQ(MixedCategoryColour({{0, static_cast<int32_t>(red)}, {1, static_cast<int32_t>(blue)}}), two);
    // Colours are folded in from left to right: the third is mixed with the result of the first
    // two. Green therefore weighs about a half and red and blue about a quarter each, so the order
    // of the list matters.
    EXPECT_EQ(MixedCategoryColour({{0, static_cast<int32_t>(red)},
                                   {1, static_cast<int32_t>(blue)},
                                   {2, static_cast<int32_t>(green)}}),
              MixColors(two, green, 128));

    // For the value 7 the first (7 > 5) and third (7 >= 7) categories are met and the second (7 <
    // 5) is not. The results must therefore carry the numbers 0 and 2, the positions in this
    // array.
    TColourCategoryRecArrayArray categories = {
        Category(Numeric(cct_greater, 5, TColourCatLinkType::ccl_and), {}, 7),
        Category(Numeric(cct_less, 5, TColourCatLinkType::ccl_and), {}, 7),
        Category(Numeric(cct_at_least, 7, TColourCatLinkType::ccl_and), {}, 7)};
    categories[0][0].Setcolour(11);
    categories[2][0].Setcolour(33);
    TConditionsMetRecArray met;
    ConditionsMetFor(categories, met);
    ASSERT_EQ(met.size(), 2u);
    EXPECT_EQ(met[0].num, 0);
    EXPECT_EQ(met[0].colour, 11);
    EXPECT_EQ(met[1].num, 2);
    // ConditionsMetFor also writes to the categories it is given: the found count of a met one
    // goes up, and that of an unmet one stays at 0.
    EXPECT_EQ(categories[0][0].found(), 1);
    EXPECT_EQ(categories[1][0].found(), 0);
}

// Gives the fields distinct values, so that a field lost or swapped on the way through a stream
// shows up in the comparison.
TColourCategoryRecArray FullCategory() {
    TColourCategoryRecArray c{};
    c[0] = Numeric(cct_between, 2.5f, TColourCatLinkType::ccl_but_not, 9.5f);
    c[0].Setdata_column(3);
    c[0].Setcolour(0x336699);
    c[0].Setword_span(4);
    c[0].s_seek_low = u"low";
    c[0].s_seek_high = u"high";
    c[0].neighbour_word = u"near";
    c[1].Sethow(cct_around_neighbour);
    c[1].Setneighbour_flags(kSearchCaseSensitive);
    c[1].s_seek_low = u"sought";
    c[1].neighbour_word = u"nachbar";
    return c;
}

TEST(ColourCategoryHolder, RoundTripKeepsWholeConditions) {
    TQBMemoryStream stream;
    ASSERT_TRUE(TColourCategoryRecsHolder(FullCategory()).SaveToStream(stream));
    // Saving leaves the position behind the last byte written, so the stream must be rewound
    // before loading.
    stream.Seek(0);
    TColourCategoryRecsHolder back;
    ASSERT_TRUE(back.LoadFromStream(stream));
    EXPECT_EQ(back.data, FullCategory());
    EXPECT_EQ(back.data[0].s_seek_high, u"high");
    EXPECT_EQ(back.data[1].neighbour_word, u"nachbar");
}

// The old form: Int32 count, then per condition 100 raw bytes and the sought text only.
std::string OldForm(const TColourCategoryRecArray& c, int32_t count) {
    TQBMemoryStream s;
    s.WriteInt32(count);
    // The count is written as given, but at most two records follow, as the array holds no more. A
    // count of 3 thus makes a stream that claims more than it contains.
    for (int32_t i = 0; i < count && i < 2; ++i) {
        // These 96 bytes and the four of the next Int32 make up the 100 raw bytes of a record.
        s.WriteBuffer(c[static_cast<size_t>(i)].Bytes(), 96);
        s.WriteInt32(0x7F7F7F7F); // the stale pointer slot
        WriteAString(s, c[static_cast<size_t>(i)].s_seek_low);
    }
    return s.Bytes();
}

TEST(ColourCategoryHolder, ReadsTheOldForm) {
    TQBMemoryStream stream(OldForm(FullCategory(), 2));
    TColourCategoryRecsHolder back;
    ASSERT_TRUE(back.LoadFromStream(stream));
    EXPECT_EQ(back.data[0].n_seek_high(), 9.5f);
    EXPECT_EQ(back.data[0].colour(), 0x336699);
    EXPECT_EQ(back.data[0].s_seek_low, u"low");
    // The old form does not store this text, so it must come back empty although FullCategory had
    // set it to "high".
    EXPECT_EQ(back.data[0].s_seek_high, u"");
    EXPECT_EQ(back.data[1].s_seek_low, u"sought");
    // Byte 96 is where the pointer slot begins. OldForm wrote 0x7F there, so a zero shows that the
    // stored value was not taken over.
    EXPECT_EQ(back.data[1].Bytes()[96], 0);
}

TEST(ColourCategoryHolder, TruncatedOrCorruptInputFailsCleanly) {
    TQBMemoryStream full;
    ASSERT_TRUE(TColourCategoryRecsHolder(FullCategory()).SaveToStream(full));
    const std::string bytes = full.Bytes();
    for (size_t cut : {size_t{0}, size_t{3}, size_t{8}, size_t{50}, bytes.size() - 1}) {
        TQBMemoryStream s(bytes.substr(0, cut));
        // The holder starts out filled, so the check for an empty array below proves that a failed
        // load clears the old data and leaves no half-read conditions.
        TColourCategoryRecsHolder h(FullCategory());
        EXPECT_FALSE(h.LoadFromStream(s)) << cut;
        EXPECT_EQ(h.data, TColourCategoryRecArray{}) << cut;
    }
    TQBMemoryStream three(OldForm(FullCategory(), 3));
    TColourCategoryRecsHolder h;
    EXPECT_FALSE(h.LoadFromStream(three));
    // A string count far beyond the bytes left.
    TQBMemoryStream huge;
    huge.WriteInt32(1);
    huge.WriteBuffer(FullCategory()[0].Bytes(), 100);
    huge.WriteInt32(0x40000000);
    huge.Seek(0);
    EXPECT_FALSE(h.LoadFromStream(huge));
}

} // namespace
} // namespace phrasel
