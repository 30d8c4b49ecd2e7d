/*
 * Exercises a list of word positions with optional contexts in three ways: counting positions into
 * equal divisions of a text and measuring their dispersion, sorting them as unsigned numbers, and
 * moving them to and from a stream. The tests build lists in memory, and the stream tests compare
 * exact bytes as well as round trips. A failed read must leave its target as it was. Expected sort
 * orders come from std::sort over the same input, and pseudo-random input comes from fixed seeds,
 * so each run sees the same data.
 */
#include "framework/plot_data_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/statistics.h"
#include "platform/streams.h"

namespace phrasel {
namespace {

// The yield hook that one test installs refers to a counter on that test's stack, so no hook may
// be called after its test body has returned. The runtime is reset on both sides of a test for
// this kind of shared state.
class PlotDataListTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRuntimeForTests(); }
    void TearDown() override { ResetRuntimeForTests(); }
};

// Appends in the order given, after whatever the list already holds, and gives each item an empty
// context.
void AddPositions(TGeneralPlotDataList& list, const std::vector<int32_t>& positions) {
    for (int32_t p : positions)
        list.Add(TV2GeneralPlotDataRec{p, {}});
}

// Goes item by item through GetPlotData, which returns a zero record for a bad index instead of
// throwing, so the loop has to stop at Count() or false zeros would appear.
std::vector<int32_t> Positions(const TGeneralPlotDataList& list) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < list.Count(); ++i)
        out.push_back(list.GetPlotData(i).position);
    return out;
}

// Builds the little-endian form by hand, so expected bytes don't depend on the machine's byte
// order. The cast to unsigned makes the shifts plain bit moves for negative values: -2 gives FE FF
// FF FF.
std::string Int32Bytes(int32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return b;
}

// ---- Divisions and dispersion -------------------------------------------------------------------

struct TCountsCase {
    const char* what;
    int32_t range;
    int32_t divisions;
    std::vector<int32_t> positions;
    // One count per division, in order. They are doubles because DispersionValue takes its counts
    // that way.
    std::vector<double> counts;
};

class DivisionCountsTest : public ::testing::TestWithParam<TCountsCase> {
protected:
    void SetUp() override { ResetRuntimeForTests(); }
};

// A position equal to a bound belongs to the next division. With range 100 and 4 divisions, 0 and
// 24 are below 25, 25 is first below 50, 99 is below 100 and 100 is below no bound, which gives 2,
// 1, 0, 1.
TEST_P(DivisionCountsTest, CountsEachPositionInTheFirstDivisionAboveIt) {
    const TCountsCase& c = GetParam();
    TGeneralPlotDataList list(c.range, c.divisions);
    AddPositions(list, c.positions);
    EXPECT_EQ(list.DivisionCounts(), c.counts) << c.what;
}

// Positions are compared as unsigned, so the lowest Int32 stands for 2147483648. The largest Int32
// range rounds up to that same number as a Single, and a bound equal to the position still doesn't
// count it.
INSTANTIATE_TEST_SUITE_P(Cases, DivisionCountsTest,
                         ::testing::Values(
                             // bounds 25, 50, 75, 100; the position 100 is not counted
                             TCountsCase{
                                 "range 100, 4 divisions", 100, 4, {0, 24, 25, 99, 100}, {2, 1, 0, 1}},
                             // bounds 3.3333333, 6.6666665, 10 as Singles
                             TCountsCase{"uneven width", 10, 3, {3, 4, 6, 7, 9, 10, 11}, {1, 2, 2}},
                             TCountsCase{"unordered positions", 100, 4, {99, 0, 50, 49}, {1, 1, 1, 1}},
                             TCountsCase{"position -1 is 4294967295", 100, 2, {-1, 10}, {1, 0}},
                             TCountsCase{"positions past Int32 count as unsigned",
                                         std::numeric_limits<int32_t>::max(),
                                         2,
                                         {std::numeric_limits<int32_t>::min(), 1},
                                         {1, 0}},
                             TCountsCase{"negative range counts nothing", -1, 2, {0, 5}, {0, 0}},
                             TCountsCase{"empty range counts nothing", 0, 3, {0}, {0, 0, 0}},
                             TCountsCase{"empty list", 100, 4, {}, {0, 0, 0, 0}}));

TEST_F(PlotDataListTest, DispersionIsTheMeasureOfTheDivisionCounts) {
    TGeneralPlotDataList list(100, 4);
    AddPositions(list, {0, 24, 25, 99, 100});
    const std::vector<double> counts{2, 1, 0, 1};
    EXPECT_FLOAT_EQ(list.ComputedDispersion(), static_cast<float>(DispersionValue(counts, 3)));
    // Worked by hand: the counts 2, 1, 0, 1 have mean 1 and population standard deviation 0.70711.
    // Divided by the square root of 3 that is 0.40825, and 1 less that is 0.59175.
    EXPECT_NEAR(list.ComputedDispersion(), 0.59175, 1e-5);

    TGeneralPlotDataList even(100, 4);
    AddPositions(even, {10, 30, 60, 80});
    // Each division gets one position, so the counts don't vary and nothing is taken off 1.
    EXPECT_FLOAT_EQ(even.ComputedDispersion(), 1.0f);
}

TEST_F(PlotDataListTest, CreateMakesAtLeastTwoDivisions) {
    // Requests of 1, 0 and -5 are raised to 2, while 2 and 7 are kept as asked.
    for (auto [asked, made] : {std::pair{1, 2}, {0, 2}, {-5, 2}, {2, 2}, {7, 7}}) {
        TGeneralPlotDataList list(50, asked);
        EXPECT_EQ(list.plot_divisions, made) << asked;
        EXPECT_EQ(list.range_of_words, 50);
        EXPECT_EQ(list.version_number, 0);
        EXPECT_EQ(list.Count(), 0);
    }
}

TEST_F(PlotDataListTest, NoDivisionsIsRefused) {
    TGeneralPlotDataList list(100, 4);
    AddPositions(list, {1});
    // The constructor would raise 0 to 2, so the field is set directly to reach this state.
    list.plot_divisions = 0;
    try {
        list.ComputedDispersion();
        // FAIL returns from the test instead of throwing a logic_error, so the handler below sees
        // only what ComputedDispersion throws.
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "PlotDataList.ComputedDispersion: 0 divisions");
    }
}

TEST_F(PlotDataListTest, DispersionYieldsAsItGoes) {
    int32_t yields = 0;
    SetYieldHook([&yields] { ++yields; });
    TGeneralPlotDataList list(1000, 10);
    for (int32_t i = 0; i < 50; ++i)
        list.Add(TV2GeneralPlotDataRec{i * 20, {}});
    list.ComputedDispersion();
    // At least one yield for each of the 50 items; more are allowed, so the test doesn't fix the
    // exact rhythm.
    EXPECT_GE(yields, 50);
}

// ---- Items, sorting, first and last -------------------------------------------------------------

// The contexts are held only once an item has one: items added before and after the first context
// keep their own (empty or not), through a sort and a stream.
TEST_F(PlotDataListTest, ContextsComeLateAndStayWithTheirItems) {
    TGeneralPlotDataList list(100, 4);
    list.Add(30);
    list.Add(10);
    list.Add(20, u"twenty");
    list.Add(5);
    // This item was added before any context existed, so it must read as empty and not pick up the
    // later "twenty".
    EXPECT_EQ(list.Context(0), u"");
    EXPECT_EQ(list.Context(2), u"twenty");
    list.SortByPosition();
    const std::vector<TV2GeneralPlotDataRec> sorted{{5, u""}, {10, u""}, {20, u"twenty"}, {30, u""}};
    for (size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(list.GetPlotData(static_cast<int32_t>(i)), sorted[i]) << i;
    // Changes the position alone: the item stays at index 3 with its empty context, and no sort
    // follows.
    list.SetPosition(3, 31);
    EXPECT_EQ(list.GetPlotData(3), (TV2GeneralPlotDataRec{31, u""}));

    TQBMemoryStream out;
    ASSERT_TRUE(list.SaveToStream(out));
    TGeneralPlotDataList back(100, 4);
    // Saving leaves the stream at its end, so it has to be rewound before it can be read.
    out.Seek(0);
    ASSERT_TRUE(back.ReadFromStream(out));
    ASSERT_EQ(back.Count(), list.Count());
    for (int32_t i = 0; i < list.Count(); ++i)
        EXPECT_EQ(back.GetPlotData(i), list.GetPlotData(i)) << i;
}

// Equal positions with different contexts come out of the sort in the order a sort of whole
// records by the same compare gives, which is the order saved files have always had.
TEST_F(PlotDataListTest, EqualPositionsKeepTheOrderOfASortOfWholeRecords) {
    // The 3000 records share only 40 positions, so ties are plentiful, and the contexts tell tied
    // records apart.
    std::vector<TV2GeneralPlotDataRec> records;
    uint32_t seed = 7;
    for (int32_t i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper bits because the low bits of such a generator repeat after short cycles.
        // The result runs from -3 to 36, and the three negative values must sort last as unsigned.
        const auto position = static_cast<int32_t>((seed >> 16) % 40) - 3;
        records.push_back({position, u"c" + std::u16string(1, static_cast<char16_t>(u'A' + i % 50)) +
                                         std::u16string(static_cast<size_t>(i % 7), u'x')});
    }
    TGeneralPlotDataList list(100, 4);
    for (const TV2GeneralPlotDataRec& r : records)
        list.Add(r);
    list.SortByPosition();
    // std::sort isn't stable, so the order of ties depends on its exact sequence of compares and
    // moves. A stable sort in the list, or another compare, could give a different order and fail
    // here.
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return static_cast<uint32_t>(a.position) < static_cast<uint32_t>(b.position);
    });
    ASSERT_EQ(list.Count(), static_cast<int32_t>(records.size()));
    for (size_t i = 0; i < records.size(); ++i)
        ASSERT_EQ(list.GetPlotData(static_cast<int32_t>(i)), records[i]) << i;
}

// A list without contexts writes an empty context for each item.
TEST_F(PlotDataListTest, ItemsWithoutContextsWriteEmptyOnes) {
    TGeneralPlotDataList list(100, 4);
    list.Add(8);
    list.Add(4);
    list.SortByPosition();
    TQBMemoryStream out;
    ASSERT_TRUE(list.SaveToStream(out));
    // The count is negated, the version 2 follows, then each item is its position and a context
    // length of 0. The items appear in sorted order, 4 before 8.
    EXPECT_EQ(out.Bytes(),
              Int32Bytes(-2) + Int32Bytes(2) + Int32Bytes(4) + Int32Bytes(0) + Int32Bytes(8) + Int32Bytes(0));
}

TEST_F(PlotDataListTest, SortByPositionComparesUnsigned) {
    TGeneralPlotDataList list(100, 4);
    AddPositions(list, {7, 3, 7, 1});
    list.SortByPosition();
    EXPECT_EQ(Positions(list), (std::vector<int32_t>{1, 3, 7, 7}));

    // New items go to the end of a sorted list, so it has to be sorted again. As unsigned, -1 is
    // 4294967295 and ends up last.
    AddPositions(list, {-1, 0});
    list.SortByPosition();
    EXPECT_EQ(Positions(list), (std::vector<int32_t>{0, 1, 3, 7, 7, -1}));
    EXPECT_EQ(list.FirstPlot(), 0);
    EXPECT_EQ(list.LastPlot(), -1);
}

// Many positions without contexts (sorted by their digits) come out as a sort of the unsigned
// numbers: positions that share their high or their low digits, negative ones (high as unsigned),
// repeats, and positions that already rise.
TEST_F(PlotDataListTest, ManyPositionsSortAsUnsignedNumbers) {
    struct TCase {
        const char* name;
        int32_t (*position)(uint32_t random, int32_t i);
    };
    // The cases turn on 11-bit digits: values under 2000 fit in the lowest 11 bits, while a shift
    // by 11 leaves those bits zero in every value.
    const TCase cases[] = {
        {"any", [](uint32_t r, int32_t) { return static_cast<int32_t>(r); }},
        {"below one digit", [](uint32_t r, int32_t) { return static_cast<int32_t>(r % 2000); }},
        {"low digit alike", [](uint32_t r, int32_t) { return static_cast<int32_t>((r % 5000) << 11); }},
        {"few, repeated, some negative", [](uint32_t r, int32_t) { return static_cast<int32_t>(r % 40) - 5; }},
        {"rising", [](uint32_t, int32_t i) { return i * 3; }},
        {"rising with repeats", [](uint32_t, int32_t i) { return i / 2; }},
        {"falling", [](uint32_t, int32_t i) { return 1000000 - i; }},
    };
    for (const TCase& c : cases) {
        std::vector<int32_t> positions;
        uint32_t seed = 11;
        for (int32_t i = 0; i < 70000; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Folds high bits into the weaker low ones, since the cases use remainders that would
            // otherwise show the generator's short cycles.
            positions.push_back(c.position(seed ^ (seed >> 15), i));
        }
        TGeneralPlotDataList list(100, 4);
        AddPositions(list, positions);
        list.SortByPosition();
        std::sort(positions.begin(), positions.end(),
                  [](int32_t a, int32_t b) { return static_cast<uint32_t>(a) < static_cast<uint32_t>(b); });
        EXPECT_EQ(list.Positions(), positions) << c.name;
    }
}

TEST_F(PlotDataListTest, SortKeepsEachContextWithItsPosition) {
    TGeneralPlotDataList list(100, 4);
    list.Add(TV2GeneralPlotDataRec{9, u"nine"});
    list.Add(TV2GeneralPlotDataRec{2, u"two"});
    list.SortByPosition();
    EXPECT_EQ(list.GetPlotData(0), (TV2GeneralPlotDataRec{2, u"two"}));
    EXPECT_EQ(list.GetPlotData(1), (TV2GeneralPlotDataRec{9, u"nine"}));
}

// GetPlotData, FirstPlot and LastPlot answer with zeros when there is no item, whereas Position,
// Context and SetPosition throw EListError. A zero from the first group can also be a real hit at
// position 0, so callers need Count() to tell them apart.
TEST_F(PlotDataListTest, OutsideTheListIsAllZero) {
    TGeneralPlotDataList list(100, 4);
    EXPECT_EQ(list.FirstPlot(), 0);
    EXPECT_EQ(list.LastPlot(), 0);
    list.Add(TV2GeneralPlotDataRec{5, u"five"});
    for (int32_t index : {-1, 1, 1000})
        EXPECT_EQ(list.GetPlotData(index), TV2GeneralPlotDataRec{}) << index;
    for (int32_t index : {-1, 1})
        EXPECT_THROW(list.Position(index), EListError) << index;
    EXPECT_THROW(list.Context(1), EListError);
    EXPECT_THROW(list.SetPosition(1, 3), EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.GetPlotData(0), TV2GeneralPlotDataRec{});
}

// ---- Stream -------------------------------------------------------------------------------------

TEST_F(PlotDataListTest, GoldenBytesAndRoundTrip) {
    TGeneralPlotDataList list(100, 4);
    list.Add(TV2GeneralPlotDataRec{5, u"ab"});
    list.Add(TV2GeneralPlotDataRec{-2, u""});
    TQBMemoryStream out;
    ASSERT_TRUE(list.SaveToStream(out));
    EXPECT_EQ(list.version_number, 2);
    // The context length counts UTF-16 units, not bytes: "ab" is written as 2 followed by four
    // bytes. The string needs its explicit length because it contains zero bytes.
    const std::string expected = Int32Bytes(-2) + Int32Bytes(2) + Int32Bytes(5) + Int32Bytes(2) +
                                 std::string("a\0b\0", 4) + Int32Bytes(-2) + Int32Bytes(0);
    EXPECT_EQ(out.Bytes(), expected);

    TGeneralPlotDataList back(100, 4);
    out.Seek(0);
    ASSERT_TRUE(back.ReadFromStream(out));
    EXPECT_EQ(out.BytesLeft(), 0);
    EXPECT_EQ(back.version_number, 2);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetPlotData(0), list.GetPlotData(0));
    EXPECT_EQ(back.GetPlotData(1), list.GetPlotData(1));
}

TEST_F(PlotDataListTest, ContextsOfAnyTextRoundTrip) {
    TGeneralPlotDataList list(100, 4);
    // This is 9 characters but 10 UTF-16 units, as the emoji takes a surrogate pair, so a length
    // counted in characters would lose the last unit.
    const UnicodeString context = u"caf\u00e9 \U0001F600 \u4e2d\u6587";
    list.Add(TV2GeneralPlotDataRec{42, context});
    TQBMemoryStream out;
    ASSERT_TRUE(list.SaveToStream(out));
    TGeneralPlotDataList back(100, 4);
    out.Seek(0);
    ASSERT_TRUE(back.ReadFromStream(out));
    EXPECT_EQ(back.GetPlotData(0).context, context);
}

TEST_F(PlotDataListTest, EmptyListIsOneZero) {
    TGeneralPlotDataList list(100, 4);
    TQBMemoryStream out;
    ASSERT_TRUE(list.SaveToStream(out));
    // A count of 0 has no negative form to mark the newer layout, so no version follows it.
    EXPECT_EQ(out.Bytes(), Int32Bytes(0));

    TGeneralPlotDataList back(100, 4);
    // Set beforehand to show that reading an empty stream puts the version back to 0.
    back.version_number = 2;
    out.Seek(0);
    ASSERT_TRUE(back.ReadFromStream(out));
    EXPECT_EQ(back.Count(), 0);
    EXPECT_EQ(back.version_number, 0);
}

TEST_F(PlotDataListTest, OldPositiveCountFormHasPositionsOnly) {
    // A positive count means bare positions, with neither a version nor context lengths.
    const std::string old = Int32Bytes(3) + Int32Bytes(10) + Int32Bytes(20) + Int32Bytes(30);
    TQBMemoryStream in(old);
    TGeneralPlotDataList list(100, 4);
    ASSERT_TRUE(list.ReadFromStream(in));
    EXPECT_EQ(in.BytesLeft(), 0);
    EXPECT_EQ(list.version_number, 0);
    EXPECT_EQ(Positions(list), (std::vector<int32_t>{10, 20, 30}));
    for (int32_t i = 0; i < list.Count(); ++i)
        EXPECT_TRUE(list.GetPlotData(i).context.empty());

    // Written again, it takes the current form.
    TQBMemoryStream out;
    ASSERT_TRUE(list.SaveToStream(out));
    EXPECT_EQ(out.Bytes().substr(0, 8), Int32Bytes(-3) + Int32Bytes(2));
}

TEST_F(PlotDataListTest, ReadingAppends) {
    TGeneralPlotDataList source(100, 4);
    AddPositions(source, {1, 2});
    TQBMemoryStream out;
    ASSERT_TRUE(source.SaveToStream(out));
    TGeneralPlotDataList list(100, 4);
    AddPositions(list, {9});
    out.Seek(0);
    ASSERT_TRUE(list.ReadFromStream(out));
    EXPECT_EQ(Positions(list), (std::vector<int32_t>{9, 1, 2}));
}

// Cut anywhere, a stream is refused and adds nothing: no zero items at position 0 stand in for the
// hits that did not come.
TEST_F(PlotDataListTest, TruncatedStreamAddsNothing) {
    TGeneralPlotDataList source(100, 4);
    source.Add(TV2GeneralPlotDataRec{5, u"abc"});
    source.Add(TV2GeneralPlotDataRec{6, u""});
    source.Add(TV2GeneralPlotDataRec{7, u"d"});
    TQBMemoryStream out;
    ASSERT_TRUE(source.SaveToStream(out));
    const std::string whole = out.Bytes();
    const std::string old = Int32Bytes(2) + Int32Bytes(10) + Int32Bytes(20);

    for (const std::string& bytes : {whole, old}) {
        // Starts at 0, an entirely empty stream, and stops one byte short of the full length, so
        // every cut loses something.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            TGeneralPlotDataList list(100, 4);
            AddPositions(list, {99});
            // The item 99 and version 7 are markers that neither stream contains, so any partial
            // change by the failed read would show.
            list.version_number = 7;
            TQBMemoryStream in(bytes.substr(0, cut));
            EXPECT_FALSE(list.ReadFromStream(in)) << cut;
            EXPECT_EQ(Positions(list), std::vector<int32_t>{99}) << cut;
            EXPECT_EQ(list.version_number, 7) << cut;
        }
    }
}

TEST_F(PlotDataListTest, CountsBeyondTheBytesLeftAreRefused) {
    struct TCase {
        const char* what;
        std::string bytes;
    };
    // The count must be checked against the bytes left before items are made. The lowest Int32 has
    // no positive counterpart in 32 bits, so negating it needs care. In the case one past the
    // bytes, 12 bytes follow the version where two items need 16.
    const TCase cases[] = {
        {"huge new-form count", Int32Bytes(-0x7FFFFFFF) + Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(0)},
        {"lowest Int32 count", Int32Bytes(std::numeric_limits<int32_t>::min()) + Int32Bytes(2)},
        {"huge old-form count", Int32Bytes(0x7FFFFFFF) + Int32Bytes(1)},
        // two items need at least 16 bytes after the version
        {"count one past the bytes",
         Int32Bytes(-2) + Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(2)},
        {"context longer than the bytes", Int32Bytes(-1) + Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(1000)},
        {"negative context length", Int32Bytes(-1) + Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(-4)},
    };
    for (const TCase& c : cases) {
        TGeneralPlotDataList list(100, 4);
        TQBMemoryStream in(c.bytes);
        EXPECT_FALSE(list.ReadFromStream(in)) << c.what;
        EXPECT_EQ(list.Count(), 0) << c.what;
    }
}

// A stream that takes only the first limit bytes written to it.
class TShortWriteStream : public TQBMemoryStream {
public:
    explicit TShortWriteStream(size_t limit) : fLimit(limit) {}
    size_t Write(const void* buffer, size_t count) override {
        // The inner min keeps the unsigned subtraction from wrapping once the size has reached the
        // limit. With a limit of 5 and 4 bytes already held, room is 1, so a 4-byte write stores
        // one byte and returns a short count.
        const size_t room = fLimit - std::min(fLimit, static_cast<size_t>(Size()));
        return TQBMemoryStream::Write(buffer, std::min(count, room));
    }

private:
    size_t fLimit;
};

TEST_F(PlotDataListTest, FailedWriteIsReported) {
    TGeneralPlotDataList list(100, 4);
    list.Add(TV2GeneralPlotDataRec{5, u"abc"});
    list.Add(TV2GeneralPlotDataRec{6, u"de"});
    TQBMemoryStream whole;
    ASSERT_TRUE(list.SaveToStream(whole));
    // Tries every limit below the full size, so the shortfall falls in turn on the count, the
    // version, a position, a length and the text.
    for (size_t limit = 0; limit < whole.Bytes().size(); ++limit) {
        TShortWriteStream out(limit);
        EXPECT_FALSE(list.SaveToStream(out)) << limit;
    }
    // A limit of exactly the full size must succeed, which shows that the failures above come from
    // missing room alone.
    TShortWriteStream exact(whole.Bytes().size());
    EXPECT_TRUE(list.SaveToStream(exact));

    TGeneralPlotDataList empty(100, 4);
    TShortWriteStream none(0);
    // Even an empty list writes its 4-byte count, so a stream with no room must make it fail.
    EXPECT_FALSE(empty.SaveToStream(none));
}

TEST_F(PlotDataListTest, HolderReadsItsVersionsForm) {
    TQBMemoryStream in(Int32Bytes(8) + Int32Bytes(1) + std::string("x\0", 2));
    TGeneralPlotDataHolder holder;
    // The caller passes the version because a single item doesn't carry one: 2 reads position,
    // length and text, and 0 reads the position alone.
    ASSERT_TRUE(holder.ReadFromStream(in, 2));
    EXPECT_EQ(holder.data, (TV2GeneralPlotDataRec{8, u"x"}));

    TQBMemoryStream old(Int32Bytes(4));
    ASSERT_TRUE(holder.ReadFromStream(old, 0));
    // The context "x" from the previous read must be cleared, though the old form has no context
    // to put in its place.
    EXPECT_EQ(holder.data, (TV2GeneralPlotDataRec{4, u""}));

    // A position of fewer than 4 bytes is not a position.
    TQBMemoryStream cut(std::string("\x01\x02", 2));
    EXPECT_FALSE(holder.ReadFromStream(cut, 0));
    // The failed read leaves the earlier item untouched.
    EXPECT_EQ(holder.data, (TV2GeneralPlotDataRec{4, u""}));
}

} // namespace
} // namespace phrasel
