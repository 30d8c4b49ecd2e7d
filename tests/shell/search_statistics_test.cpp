// The search statistics: the count over a small list (matches in the searched column, deleted
// entries left out of the count but not of the breakdown, sums of a numerical column, the
// breakdown's values in order), and the window's model (its column lists, blank lines that are not
// searches, the result lines with their separators, a breakdown without a column, a stop that
// leaves the rest out and a next count that works again, loading searches from a file).

#include "shell/search_statistics.h"

#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "framework/entry_matcher.h"
#include "framework/headings.h"
#include "framework/result_list.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "tests/support/temp_home.h"
#include "text/entry_matcher_impl.h"

namespace phrasel {
namespace {

// An entry of the test list: its line (column 1), its text (column 2) and a number (column 3).
class TCellEntry : public TQBBaseListObject {
public:
    using TQBBaseListObject::TQBBaseListObject;
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override {
        if (ColNum == 1)
            return line;
        if (ColNum == 2)
            return file;
        return TQBBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
    }
    UnicodeString line;
    UnicodeString file;
    float number = 0;
};

class TCellList : public TQBBaseList {
public:
    TCellList() : TQBBaseList(EntriesClassOf<TCellEntry>(), 7, true, 1252, 0x0409, 10, 0) {
        AfterConstruction();
        auto headings = std::make_unique<TGridHeaderList>(10);
        struct THead {
            const char16_t* caption;
            bool numeric;
            bool visible;
            uint8_t decimals;
        };
        const THead heads[] = {{u"N", true, true, 0},
                               {u"Concordance", false, true, 0},
                               {u"File", false, true, 0},
                               {u"Words", true, true, 1},
                               {u"Hidden", true, false, 0}};
        for (const THead& h : heads) {
            grid_head_type32 record;
            record.caption = h.caption;
            record.Setnumeric(h.numeric);
            record.Setvisible(h.visible);
            record.Setdecimals(h.decimals);
            headings->AddOne(record);
        }
        SetGridHeadings(std::move(headings));
    }
    void AddLine(UnicodeStringView line, UnicodeStringView file, float number) {
        const int32_t row = AddWordEntry(line);
        auto* entry = static_cast<TCellEntry*>(GetEntry(row));
        entry->line = UnicodeString(line);
        entry->file = UnicodeString(file);
        entry->number = number;
    }
    float NumericalData(int32_t ACol, int32_t ARow) override {
        return ACol == 3 ? static_cast<TCellEntry*>(GetEntry(ARow))->number : 0;
    }
};

class SearchStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        fFormer = InstallEntryPatternMatcherFactory({});
        InstallSearchWordEntryMatcher();
        fList.AddLine(u"the time has come", u"a.txt", 10);
        fList.AddLine(u"a long time ago", u"b.txt", 20);
        fList.AddLine(u"once upon a day", u"a.txt", 5);
        fList.AddLine(u"day after day", u"c.txt", 7);
        fList.AddLine(u"time and tide", u"a.txt", 1);
        fList.MarkDeletedWithUndo(4, true);
    }
    void TearDown() override {
        InstallEntryPatternMatcherFactory(std::move(fFormer));
        ResetRuntimeForTests();
    }

    TEntryPatternMatcherFactory fFormer;
    TCellList fList;
};

TEST_F(SearchStatisticsTest, TheCountMatchesSumsAndBreaksDown) {
    const TSummaryArrays result =
        ComputeSearchStatistics(fList, true, true, 1, 3, 2, {u"time", u"day", u"", u"year", u"tim*"});
    EXPECT_EQ(result.main_count, (std::vector<int32_t>{2, 2, 0, 0, 2}));
    EXPECT_EQ(result.cumulative_count, (std::vector<double>{30, 12, 0, 0, 30}));
    EXPECT_EQ(result.breakdown_totals, (std::vector<int32_t>{2, 2, 0, 0, 2}));
    ASSERT_EQ(result.breakdown_values.size(), 5u);
    // The deleted "time and tide" counts in the breakdown of a.txt, as the breakdown match does.
    const std::vector<TBreakdownRec>& time = result.breakdown_values[0];
    ASSERT_EQ(time.size(), 3u);
    EXPECT_EQ(time[0].sw, u"a.txt");
    EXPECT_EQ(time[0].found, 2);
    EXPECT_EQ(time[0].out_of, 3);
    EXPECT_EQ(time[1].sw, u"b.txt");
    EXPECT_EQ(time[1].found, 1);
    EXPECT_EQ(time[2].sw, u"c.txt");
    EXPECT_EQ(time[2].found, 0);
    EXPECT_EQ(time[2].out_of, 1);
    EXPECT_TRUE(result.breakdown_values[2].empty()); // the empty search

    // Without the two options: counts only.
    const TSummaryArrays plain = ComputeSearchStatistics(fList, false, false, 1, 3, 2, {u"day"});
    EXPECT_EQ(plain.main_count, std::vector<int32_t>{2});
    EXPECT_EQ(plain.cumulative_count, std::vector<double>{0});
    EXPECT_TRUE(plain.breakdown_values[0].empty());
    EXPECT_TRUE(ComputeSearchStatistics(fList, true, true, 1, 3, 2, {}).main_count.empty());
}

TEST_F(SearchStatisticsTest, TheHeadersOfferTheVisibleColumns) {
    TSearchStatisticsModel model;
    model.SetTheHeaders(3, &fList, ComputeSearchStatistics);
    const auto captions = [](const std::vector<TColumnChoice>& list) {
        std::vector<UnicodeString> result;
        for (const TColumnChoice& c : list)
            result.push_back(c.caption + u"@" + UnicodeString(1, static_cast<char16_t>(u'0' + c.column)));
        return result;
    };
    EXPECT_EQ(captions(model.SearchColumns()), (std::vector<UnicodeString>{u"Concordance@1", u"File@2", u"Words@3"}));
    EXPECT_EQ(captions(model.BreakdownColumns()), captions(model.SearchColumns()));
    EXPECT_EQ(captions(model.CumulativeColumns()), std::vector<UnicodeString>{u"Words@3"});
    EXPECT_EQ(model.search_index, 2);
    EXPECT_EQ(model.SearchGroupCaption(), u"Words");
    EXPECT_EQ(fList.decimal_places_string, u"0");
    model.ChooseSearchColumn(0);
    EXPECT_EQ(model.DataColumn(), 1);
    EXPECT_EQ(model.SearchGroupCaption(), u"Concordance");
}

// A counting function that answers fixed numbers and notes what it was asked.
struct TFixedCount {
    std::vector<std::vector<UnicodeString>> asked;
    std::vector<bool> breakdowns;
    TSummaryArrays operator()(TQBBaseList&, bool, bool breakdown, int32_t, int32_t, int32_t,
                              const std::vector<UnicodeString>& searches) {
        asked.push_back(searches);
        breakdowns.push_back(breakdown);
        TSummaryArrays result;
        for (size_t i = 0; i < searches.size(); ++i) {
            result.main_count.push_back(static_cast<int32_t>(12345 * (i + 1)));
            result.cumulative_count.push_back(1234567.4);
            result.breakdown_totals.push_back(2);
            result.breakdown_values.push_back({{u"a.txt", 1200, 3400}, {u"b.txt", 0, 5}});
        }
        return result;
    }
};

TEST_F(SearchStatisticsTest, BlankLinesAreNotSearchesAndNumbersTakeSeparators) {
    TFixedCount count;
    TSearchStatisticsModel model;
    model.SetTheHeaders(1, &fList, std::ref(count));
    model.searches = u"time\n\n\nday\r\n\r\nyear\n";
    model.Count();
    ASSERT_EQ(count.asked.size(), 1u);
    EXPECT_EQ(count.asked[0], (std::vector<UnicodeString>{u"time", u"day", u"year"}));
    EXPECT_EQ(model.Results(), (std::vector<UnicodeString>{u"12,345", u"24,690", u"37,035"}));

    // The cumulative total, and a breakdown by the file column with its number of texts.
    model.cumulative_activated = true;
    model.cumulative_index = 0;
    model.breakdown_activated = true;
    model.breakdown_index = 1; // File, column 2
    model.searches = u"time";
    model.Count();
    EXPECT_EQ(model.Results(),
              (std::vector<UnicodeString>{u"time: 12,345 (1,234,567)", u"a.txt: 1,200/3,400", u"b.txt: 0/5"}));
}

TEST_F(SearchStatisticsTest, TheFileColumnsBreakdownSaysInHowManyTexts) {
    // A list with a thirteenth column, as the concordance lines have their file there.
    auto headings = std::make_unique<TGridHeaderList>(10);
    for (int32_t i = 0; i <= kSearchStatisticsFileColumn; ++i) {
        grid_head_type32 record;
        record.caption = i == kSearchStatisticsFileColumn ? u"File" : u"C";
        record.Setvisible(true);
        headings->AddOne(record);
    }
    fList.SetGridHeadings(std::move(headings));
    TFixedCount count;
    TSearchStatisticsModel model;
    model.SetTheHeaders(1, &fList, std::ref(count));
    model.breakdown_activated = true;
    model.breakdown_index = kSearchStatisticsFileColumn - 1;
    model.searches = u"time";
    model.Count();
    EXPECT_EQ(model.Results(),
              (std::vector<UnicodeString>{u"time: 12,345", u"2 files", u"a.txt: 1,200/3,400", u"b.txt: 0/5"}));
}

TEST_F(SearchStatisticsTest, ABreakdownWithoutAColumnGivesNoBreakdown) {
    TFixedCount count;
    TSearchStatisticsModel model;
    model.SetTheHeaders(1, &fList, std::ref(count));
    model.breakdown_activated = true;
    model.breakdown_index = -1;
    model.cumulative_activated = true; // nor a cumulative total without its column
    model.cumulative_index = -1;
    model.searches = u"time\nday";
    model.Count();
    EXPECT_EQ(count.breakdowns, std::vector<bool>{false});
    EXPECT_EQ(model.Results(), (std::vector<UnicodeString>{u"12,345", u"24,690"}));
}

TEST_F(SearchStatisticsTest, AStopLeavesTheRestOutAndTheNextCountWorks) {
    TSearchStatisticsModel model;
    model.SetTheHeaders(1, &fList, ComputeSearchStatistics);
    model.searches = u"time\nday\nago\ncome";
    // "stop" is pressed while the second result line is written (a yield lets the click in).
    int32_t written = 0;
    model.OnProgress = [&](int32_t) {
        if (!model.Results().empty() && ++written == 1)
            TSearchStatisticsModel::Stop();
    };
    model.Count();
    EXPECT_EQ(model.Results(), std::vector<UnicodeString>{u"2"});
    EXPECT_EQ(panic_mode(), 2);

    // The next count starts afresh and counts every search.
    model.OnProgress = nullptr;
    model.Count();
    EXPECT_EQ(model.Results(), (std::vector<UnicodeString>{u"2", u"2", u"1", u"1"}));

    // A stop during the count itself leaves the remaining searches uncounted.
    int32_t yields = 0;
    SetYieldHook([&] {
        if (++yields == 3)
            TSearchStatisticsModel::Stop();
    });
    const TSummaryArrays stopped = ComputeSearchStatistics(fList, false, false, 1, -1, -1, {u"time", u"day", u"ago"});
    SetYieldHook({});
    EXPECT_EQ(stopped.main_count, (std::vector<int32_t>{2, 0, 0}));
}

TEST_F(SearchStatisticsTest, NothingIsCountedWithoutAListOrAFunction) {
    TFixedCount count;
    TSearchStatisticsModel model;
    model.searches = u"time";
    model.Count();
    model.SetTheHeaders(1, nullptr, std::ref(count));
    model.Count();
    EXPECT_TRUE(count.asked.empty());
    EXPECT_TRUE(model.Results().empty());
}

TEST_F(SearchStatisticsTest, ShowingAgainKeepsTheSearchesTyped) {
    TSearchStatisticsModel model;
    model.SetTheHeaders(1, &fList, ComputeSearchStatistics);
    model.OfferSearchWords({u"time", u"day"});
    EXPECT_EQ(model.searches, u"time\nday");
    model.searches = u"year";
    model.SetTheHeaders(2, &fList, ComputeSearchStatistics);
    model.OfferSearchWords({u"time", u"day"});
    EXPECT_EQ(model.searches, u"year");
}

TEST_F(SearchStatisticsTest, SearchesLoadFromAFileInAnyEncoding) {
    const testing_support::TTempFolder folder;
    struct TCase {
        const char* name;
        std::string bytes;
    };
    const TCase cases[] = {
        {"utf16.txt", EncodeUTF16LEWithBOM(u"time\r\nd\u00E9j\u00E0 vu\r\n")},
        {"utf8.txt", "\xEF\xBB\xBFtime\nd\xC3\xA9j\xC3\xA0 vu"},
        {"latin.txt", "time\rd\xE9j\xE0 vu\r"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = folder.Path() / c.name;
        std::ofstream(file, std::ios::binary) << c.bytes;
        TSearchStatisticsModel model;
        model.searches = u"old";
        ASSERT_TRUE(model.LoadSearches(UnicodeFromPath(file), 1252));
        EXPECT_EQ(SearchLines(model.searches), (std::vector<UnicodeString>{u"time", u"d\u00E9j\u00E0 vu"}));
    }
    // A file that can't be read leaves the searches as they were and says why.
    TSearchStatisticsModel model;
    model.searches = u"old";
    UnicodeString why;
    const UnicodeString missing = UnicodeFromPath(folder.Path() / "missing.txt");
    EXPECT_FALSE(model.LoadSearches(missing, 1252, &why));
    EXPECT_EQ(model.searches, u"old");
    EXPECT_NE(why.find(missing), UnicodeString::npos);
}

} // namespace
} // namespace phrasel
