// Tests of the detailed-consistency list, its relations list and its counting tree: counting
// words per text and shared types per pair of texts, the most frequent text and its ties, shares
// of shares, sorting by a text column, cells, and the stream by list version, cut short or corrupt.

#include "wordlists/detailed_consistency.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "tests/wordlists/detailed_consistency_test_support.h"
#include "tests/wordlists/wordlist_document_test_support.h"
#include "wordlists/detailed_consistency_relations.h"
#include "wordlists/detailed_consistency_tree.h"

namespace phrasel {
namespace {

using testing_support::FillDetailedConsistency;
using testing_support::GiveDetailedConsistencyHeadings;
using testing_support::RewriteListHeader;
using testing_support::RowOfWord;
using testing_support::ThreeTexts;
using testing_support::TTextWords;

using TFreqs = std::vector<int32_t>;

// The headings start with no text columns. FillDetailedConsistency gives them again for the number
// of texts it counts, so a test that adds its rows by hand works with headings for 0 texts.
std::unique_ptr<TDetailedConsistencyList> NewList(bool unicode = true) {
    auto list =
        std::make_unique<TDetailedConsistencyList>(EntriesClassOf<TDetailedConsistencyEntry>(), nullptr, 0);
    list->SetUnicode(unicode);
    GiveDetailedConsistencyHeadings(*list, 0);
    return list;
}

// The word is looked up row by row, so the list may be in any sort order. A missing word records a
// failure and falls back to row 0, which lets the test go on to its other checks; the list needs
// at least one row for that. Use the reference only while the row still exists.
const TDetailedConsistency_rec& RowOf(const TDetailedConsistencyList& list, UnicodeStringView w) {
    const int32_t row = RowOfWord(list, w);
    EXPECT_GE(row, 0) << UnicodeToUTF8(UnicodeString(w));
    return list.DetailedEntry(std::max(row, 0))->Data();
}

// A failed save is recorded without ending the test, so the bytes handed back may then be
// incomplete.
std::string Saved(TDetailedConsistencyList& list) {
    TQBMemoryStream s;
    EXPECT_TRUE(list.SaveToStream(s));
    return s.TakeBytes();
}

// The result is returned rather than checked here, because several tests expect a refusal. The
// reason for a refusal is then found in the list's LastReadError.
bool ReadsInto(TDetailedConsistencyList& list, const std::string& bytes) {
    TQBMemoryStream s(bytes);
    return list.ReadFromStream(s);
}

TEST(DetailedConsistencyTree, CountsEachWordPerTextAndTheTypesEachPairOfTextsShares) {
    auto list = NewList();
    FillDetailedConsistency(*list, ThreeTexts());
    ASSERT_EQ(list->Count(), 4);
    EXPECT_EQ(list->Texts(), 3);
    const TDetailedConsistency_rec& the = RowOf(*list, u"the");
    EXPECT_EQ(the.freqs, (TFreqs{5, 3, 1}));
    EXPECT_EQ(the.total, 9);
    EXPECT_EQ(the.n_files, 3);
    EXPECT_EQ(the.most_frequent_column, 0);
    const TDetailedConsistency_rec& cat = RowOf(*list, u"cat");
    EXPECT_EQ(cat.freqs, (TFreqs{2, 4, 0}));
    EXPECT_EQ(cat.most_frequent_column, 1);
    // 6 is the count of "zebra" in c.txt. The total of "the" is 9, so this field holds the highest
    // count within one text, not the highest total.
    EXPECT_EQ(list->highest_frequency, 6);

    // Three texts, three pairs; "the" is in all three and adds one to each.
    const TDetailedConsistencyRelationsList& relations = list->DetailedConsistencyRelationsList();
    ASSERT_EQ(relations.Count(), 3);
    struct TPair {
        int32_t x, y, shared;
        const char16_t* first;
        const char16_t* second;
    };
    // Texts 0 and 1 share "the" and "cat"; the other pairs share "the" alone. The last pair is
    // asked for as (2, 1), yet its file1 is b.txt, text 1: the order of the two arguments doesn't
    // matter, and the entry keeps the lower text first.
    for (const TPair& p : {TPair{0, 1, 2, u"a.txt", u"b.txt"}, TPair{0, 2, 1, u"a.txt", u"c.txt"},
                           TPair{2, 1, 1, u"b.txt", u"c.txt"}}) {
        SCOPED_TRACE(p.x * 10 + p.y);
        const TDetailedConsistencyRelationsEntry* e = relations.PairEntry(p.x, p.y);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->dcr_data().word_type_matches, p.shared);
        EXPECT_EQ(e->dcr_data().file1_name, p.first);
        EXPECT_EQ(e->dcr_data().file2_name, p.second);
    }
    // The totals are the sums of each text's frequencies, words that aren't shared included: 5 + 2
    // + 1 = 8 for a.txt and 3 + 4 = 7 for b.txt.
    EXPECT_EQ(relations.PairEntry(0, 1)->dcr_data().file1_Total, 8);
    EXPECT_EQ(relations.PairEntry(0, 1)->dcr_data().file2_total, 7);
    // A text has no pair with itself, and with three texts the highest text number is 2, so
    // neither call has a position.
    EXPECT_EQ(SingleArrayPosForXYValue(1, 1, 3), -1);
    EXPECT_EQ(SingleArrayPosForXYValue(0, 3, 3), -1);
}

TEST(DetailedConsistencyTree, AWordBelowTheMinimumsMakesNoRowButStillCountsForItsTexts) {
    struct TCase {
        int32_t min_texts, min_total;
        std::vector<UnicodeString> rows;
    };
    // The totals are 9 for "the", 6 for "cat" and "zebra" and 1 for "dog", so a minimum total of 6
    // is inclusive and drops "dog" alone. The rows are expected in alphabetical order because
    // FillDetailedConsistency sorts last.
    for (const TCase& c :
         {TCase{2, 1, {u"cat", u"the"}}, TCase{1, 6, {u"cat", u"the", u"zebra"}}, TCase{3, 1, {u"the"}}}) {
        SCOPED_TRACE(c.min_texts * 100 + c.min_total);
        auto list = NewList();
        FillDetailedConsistency(*list, ThreeTexts(), c.min_texts, c.min_total);
        std::vector<UnicodeString> rows;
        for (int32_t r = 0; r < list->Count(); ++r)
            rows.push_back(list->DetailedEntry(r)->Data().w);
        EXPECT_EQ(rows, c.rows);
        // With a minimum of three texts "cat" has no row, but a.txt and b.txt still share 2 types:
        // the relations are counted apart from the choice of rows.
        EXPECT_EQ(list->DetailedConsistencyRelationsList().PairEntry(0, 1)->dcr_data().word_type_matches, 2);
    }
}

TEST(DetailedConsistencyTree, AWordCountedTwiceForOneTextKeepsBothCounts) {
    // Case-folded or affixed twins of a text's word list reach the table as the same word.
    auto list = NewList();
    FillDetailedConsistency(*list, {{u"a.txt", {{u"cat", 3}, {u"cat", 2}}}, {u"b.txt", {{u"cat", 1}}}});
    const TDetailedConsistency_rec& cat = RowOf(*list, u"cat");
    EXPECT_EQ(cat.freqs, (TFreqs{5, 1}));
    EXPECT_EQ(cat.total, 6);
    // The file counts given to AddWord are added up like the frequencies. Three calls make 3 here,
    // although the table has two texts, so n_files can exceed the number of texts.
    EXPECT_EQ(cat.n_files, 3);
}

TEST(DetailedConsistencyTree, AWordOfATextOutsideTheTableIsRefused) {
    auto list = NewList();
    // The null pointer stands where the relations list would go; a tree can be built without one.
    // Texts are numbered from 0, so with two texts the valid numbers are 0 and 1, and the calls
    // below try the nearest number on each side.
    TDetailedConsistencyTree tree(*list, 2, nullptr);
    EXPECT_THROW(tree.AddWord(u"cat", 2, 1, 1, 0), EListError);
    EXPECT_THROW(tree.AddWord(u"cat", -1, 1, 1, 0), EListError);
}

TEST(DetailedConsistencyList, TheMostFrequentTextIsTheFirstOfTheHighestByShareOfItsColumn) {
    struct TCase {
        TFreqs freqs;
        std::vector<int32_t> column_totals;
        int32_t most_frequent;
    };
    const TCase cases[] = {
        {{2, 2, 1}, {}, 0},         // a tie: the first text
        {{1, 3, 3}, {}, 1},         //
        {{2, 2, 1}, {10, 4, 0}, 1}, // the larger share of its column wins
        {{2, 2, 1}, {0, 0, 5}, 2},  // only the third column has a total: its share, 20, is compared
        {{0, 0, 0}, {}, 0},         // nothing positive
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.most_frequent);
        auto list = NewList();
        TDetailedConsistency_rec rec;
        rec.w = u"w";
        rec.freqs = c.freqs;
        // A deliberately stale value. In each case that expects 0 or 1 the test passes only if
        // FinalUpdate writes the field, including the row where no frequency is positive.
        rec.most_frequent_column = 2;
        list->Add(std::make_unique<TDetailedConsistencyEntry>(list.get(), true, rec));
        // The totals must be in place before FinalUpdate, which weighs the frequencies by them.
        // With {10, 4, 0} the tie of 2 and 2 becomes 20 against 50 per cent, so text 1 wins; with
        // no totals the plain frequencies decide.
        list->Column_totals = c.column_totals;
        ASSERT_TRUE(list->FinalUpdate(3));
        EXPECT_EQ(list->DetailedEntry(0)->Data().most_frequent_column, c.most_frequent);
        // The total isn't set on the record above, so the sum comes from FinalUpdate.
        EXPECT_EQ(list->DetailedEntry(0)->Data().total, c.freqs[0] + c.freqs[1] + c.freqs[2]);
    }
}

TEST(DetailedConsistencyList, FinalUpdateRefusesMoreTextsThanARowHolds) {
    auto list = NewList();
    TDetailedConsistency_rec rec;
    rec.w = u"w";
    rec.freqs = {4, 1};
    // The frequencies add up to 5, so 99 shows whether a refused update changed the row: had it
    // summed before checking the number of texts, the total would no longer be 99.
    rec.total = 99;
    list->Add(std::make_unique<TDetailedConsistencyEntry>(list.get(), true, rec));
    EXPECT_FALSE(list->FinalUpdate(3));
    EXPECT_EQ(list->DetailedEntry(0)->Data().total, 99);
    EXPECT_FALSE(list->FinalUpdate(-1));
    // Nor is such a row written under a list of three texts.
    list->DetConsistSettings.Settexts(3);
    TQBMemoryStream s;
    EXPECT_FALSE(list->SaveToStream(s));
}

TEST(DetailedConsistencyList, WithPercentagesAndColumnTotalsATextCellIsAShareOfAShare) {
    auto list = NewList();
    FillDetailedConsistency(*list,
                            {{u"a.txt", {{u"one", 3}, {u"two", 1}}}, {u"b.txt", {{u"one", 1}, {u"two", 1}}}});
    // The percentages are switched on after the rows were counted. The rows keep their
    // frequencies, and the share is worked out when a cell is asked for: 3 of 4 gives 75.
    list->DetConsistSettings.Setas_percentages(true);
    const int32_t one = RowOfWord(*list, u"one");
    // The text columns follow the standard ones, so text t is in column kFirstText + t.
    constexpr int32_t kFirstText = kDetailedConsistencyStandardColumns;
    // Before column totals: the frequency as a share of the word's total.
    EXPECT_FLOAT_EQ(list->NumericalData(kFirstText, one), 75.0f);
    EXPECT_FALSE(list->has_col_totals);

    list->ComputeColumnTotals(1);
    // The columns of shares sum to 125 and 75.
    EXPECT_EQ(list->Column_totals, (std::vector<int32_t>{125, 75}));
    // The word "one" has shares 75 and 25, "two" has 50 and 50. The first column therefore sums to
    // 125, and the cell shows 75 of 125, which is 60.
    EXPECT_NEAR(list->NumericalData(kFirstText, one), 75.0 * 100 / 125, 1e-4);
    EXPECT_TRUE(list->has_col_totals);
    // NumericalData sets this flag as a side effect, for the cell just asked for. It has to be
    // read before the next call: 60 makes the first text the most frequent, while the second has
    // 25 of 75, about 33.3.
    EXPECT_TRUE(list->most_frequent);
    EXPECT_NEAR(list->NumericalData(kFirstText + 1, one), 25.0 * 100 / 75, 1e-4);
    EXPECT_FALSE(list->most_frequent);
    // Computed again, the totals stay those of the shares, not of the shares of them.
    list->ComputeColumnTotals(1);
    EXPECT_EQ(list->Column_totals, (std::vector<int32_t>{125, 75}));
    EXPECT_EQ(list->GridHeadings().GetHeading(kFirstText).decimals(), 2);
}

TEST(DetailedConsistencyList, NumbersAndCellsOfARow) {
    auto list = NewList();
    FillDetailedConsistency(*list, ThreeTexts());
    const int32_t the = RowOfWord(*list, u"the");
    struct TCase {
        int32_t col;
        float value;
    };
    // Column 0 is the row number counted from 1, columns 2 and 3 are the total and the number of
    // texts, and 6 to 8 are the three frequencies. The word column and a column of -1 have no
    // number of their own and give 1.
    for (const TCase& c : {TCase{0, static_cast<float>(the + 1)}, TCase{1, 1}, TCase{2, 9}, TCase{3, 3},
                           TCase{4, 0}, TCase{5, 1}, TCase{6, 5}, TCase{7, 3}, TCase{8, 1}, TCase{-1, 1}}) {
        SCOPED_TRACE(c.col);
        EXPECT_FLOAT_EQ(list->NumericalData(c.col, the), c.value);
    }
    // Grid rows are one higher than list rows. The variable is set again before the second call,
    // so that call doesn't depend on what the first one left in it.
    int32_t grid_row = the + 1;
    drawgrid_data_rec word = list->DrawgridDataRec(1, grid_row, kDetailedConsistencyGridKind, false);
    EXPECT_EQ(word.text, u"the");
    grid_row = the + 1;
    drawgrid_data_rec text = list->DrawgridDataRec(7, grid_row, kDetailedConsistencyGridKind, false);
    EXPECT_FLOAT_EQ(text.value, 3.0f);
    EXPECT_FALSE(text.as_percent);

    // A row whose total is 0 shows 1 in every numeric column.
    TDetailedConsistency_rec empty;
    // Add puts the row at the end of the list without sorting, which is why it is found at Count()
    // - 1 below.
    empty.w = u"none";
    empty.freqs = {0, 0, 0};
    list->Add(std::make_unique<TDetailedConsistencyEntry>(list.get(), true, empty));
    for (int32_t col : {2, 3, 6})
        EXPECT_FLOAT_EQ(list->NumericalData(col, list->Count() - 1), 1.0f);

    const TDetailedConsistencyRelationsList& relations = list->DetailedConsistencyRelationsList();
    // The cast is allowed because the list that holds the relations isn't const itself; only the
    // reference above is.
    auto& r = const_cast<TDetailedConsistencyRelationsList&>(relations);
    // Relation row 0 is the pair a.txt and b.txt, so columns 2, 4 and 5 give the totals 8 and 7
    // and the 2 shared types.
    EXPECT_FLOAT_EQ(r.NumericalData(2, 0), 8.0f);
    EXPECT_FLOAT_EQ(r.NumericalData(4, 0), 7.0f);
    EXPECT_FLOAT_EQ(r.NumericalData(5, 0), 2.0f);
    int32_t relation_row = 1;
    EXPECT_EQ(r.DrawgridDataRec(3, relation_row, kDetailedConsistencyRelationsGridKind, false).text,
              u"b.txt");
}

TEST(DetailedConsistencyList, GridColumnsGiveTheirSortCodesAndATextColumnSorts) {
    auto list = NewList();
    FillDetailedConsistency(*list, ThreeTexts());
    struct TCase {
        int32_t column;
        uint8_t code;
        int32_t text;
    };
    // For a text column the call returns dc_freq and also stores the text number for the given
    // sort level, here 8 - 6 = 2. Column 9 lies past the last text and gives text 2 as well. The
    // order of the cases matters: the standard columns come first, while the stored number is
    // still 0.
    for (const TCase& c :
         {TCase{2, dc_total, 0}, TCase{3, dc_n_files, 0}, TCase{4, dc_lemmas, 0}, TCase{5, dc_category, 0},
          TCase{1, dc_alphabetical, 0}, TCase{0, dc_alphabetical, 0}, TCase{8, dc_freq, 2},
          TCase{9, dc_freq, 2}, TCase{7, dc_freq, 1}}) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(list->IntegerToDCSort(c.column, 1), c.code);
        EXPECT_EQ(list->current_dc_freqnum[1], c.text);
    }
    // By the second text, most frequent first.
    list->SetSortLevel(0, list->IntegerToDCSort(7, 0));
    // In b.txt "cat" has 4 and "the" has 3. By total "the" would lead, so the two checks below
    // tell a sort by this text from a sort by total.
    list->SetSortAscends(0, false);
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(list->DetailedEntry(0)->Data().w, u"cat");
    EXPECT_EQ(list->DetailedEntry(1)->Data().w, u"the");
    // By total, through the three-level setting.
    list->SetThreeSorts(0, dc_total, dc_alphabetical, dc_alphabetical);
    // The total of 9 puts "the" ahead of "cat" and "zebra" with 6 each.
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(list->DetailedEntry(0)->Data().w, u"the");
    // Alphabetical again, where the word search halves.
    list->DoAlphabeticalAscendingSort();
    // The halving search relies on the alphabetical order just restored. "cow" would belong
    // between "cat" and "dog", so the search has to end between two rows and give -1.
    EXPECT_EQ(list->Find_WordStr(u"the", true), RowOfWord(*list, u"the"));
    EXPECT_EQ(list->Find_WordStr(u"cow", true), -1);
}

TEST(DetailedConsistencyRelations, SortByTheirCodesWithoutTouchingTheAlphabeticalFlag) {
    auto list = NewList();
    FillDetailedConsistency(*list, ThreeTexts());
    TDetailedConsistencyRelationsList& relations = list->DetailedConsistencyRelationsList();
    const bool alphabetical = relations.SortSettings.main_sort_is_alphabetical;
    struct TCase {
        uint8_t code;
        bool ascending;
        const char16_t* first_text2;
    };
    // The pairs are a and b with 2 matches, a and c with 1, b and c with 1; the first text's total
    // is 8, 8 and 7. Two pairs tie on the last name c.txt, but either gives the expected first
    // row, so the case doesn't depend on how ties are ordered.
    for (const TCase& c :
         {TCase{dcrss_word_matches, false, u"b.txt"}, TCase{dcrss_file1_Total, true, u"c.txt"},
          TCase{dcrss_file2_name, false, u"c.txt"}, TCase{dcrss_file1_name, false, u"c.txt"}}) {
        SCOPED_TRACE(c.code);
        relations.Set1Sort(0, c.code);
        relations.SetSortAscends(0, c.ascending);
        relations.DoASort(-1, 0, relations.Count() - 1, false);
        EXPECT_EQ(relations.RelationEntry(0)->dcr_data().file2_name, c.first_text2);
        EXPECT_EQ(relations.SortSettings.main_sort_is_alphabetical, alphabetical);
    }
    relations.Set1Sort(0, kDetailedConsistencyRelationsSortCodes);
    EXPECT_FALSE(relations.SortSettings.mainsorts[0]);
}

// ---- The stream ----

TEST(DetailedConsistencyStream, AListReadsBackByteForByte) {
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode);
        auto list = NewList(unicode);
        FillDetailedConsistency(*list,
                                {{u"a.txt", {{u"caf\u00e9", 2}, {u"the", 4}}}, {u"b.txt", {{u"the", 1}}}});
        list->DetConsistSettings.Setas_percentages(true);
        const std::string bytes = Saved(*list);
        // This list starts in Unicode even when the stream was written without it, so the mode
        // checked below must come from the stream.
        auto read = NewList();
        ASSERT_TRUE(ReadsInto(*read, bytes)) << UnicodeToUTF8(read->LastReadError());
        EXPECT_EQ(read->OperatingInUnicode(), unicode);
        EXPECT_EQ(read->Count(), 2);
        // The word has a letter outside ASCII, so in the run without Unicode it must survive
        // conversion in both directions.
        EXPECT_EQ(RowOf(*read, u"caf\u00e9").freqs, (TFreqs{2, 0}));
        EXPECT_EQ(RowOf(*read, u"the").total, 5);
        EXPECT_TRUE(read->DetConsistSettings.as_percentages());
        EXPECT_EQ(read->DetailedConsistencyRelationsList().Count(), 1);
        // There is one zero per text, since no column totals were computed.
        EXPECT_EQ(read->Column_totals, (std::vector<int32_t>{0, 0}));
        EXPECT_EQ(Saved(*read), bytes);
    }
}

// The stream of a list written now, and the offsets of its parts from the end.
struct TWrittenStream {
    std::string bytes;
    size_t relations = 0; // the size of the relations part
};

TWrittenStream WrittenThreeTexts(TDetailedConsistencyList& list) {
    FillDetailedConsistency(list, ThreeTexts());
    // Set to true so that a stream without the settings can be told apart: the reading list then
    // reports false.
    list.DetConsistSettings.Setas_percentages(true);
    TWrittenStream written;
    written.bytes = Saved(list);
    TQBMemoryStream relations;
    EXPECT_TRUE(list.DetailedConsistencyRelationsList().SaveToStream(relations));
    written.relations = relations.Bytes().size();
    return written;
}

TEST(DetailedConsistencyStream, TheSettingsFollowAboveVersion10AndTheRelationsFromIt) {
    struct TCase {
        int32_t version;
        bool settings;
        bool relations;
    };
    for (const TCase& c : {TCase{11, true, true}, TCase{10, false, true}, TCase{9, false, false}}) {
        SCOPED_TRACE(c.version);
        auto list = NewList();
        TWrittenStream written = WrittenThreeTexts(*list);
        std::string bytes = written.bytes;
        // The settings lie directly before the relations, which end the stream, so their place is
        // counted back from the end. It must be worked out on the full stream, before either part
        // is removed.
        const size_t settings_at = bytes.size() - written.relations - TDetConsistSettings::kSize;
        if (!c.settings)
            bytes.erase(settings_at, TDetConsistSettings::kSize);
        if (!c.relations)
            bytes.resize(bytes.size() - written.relations);
        // The header gets the older version once the body has the matching shape; the reader goes
        // by this version to decide which parts to expect.
        RewriteListHeader(bytes, *list, c.version);

        auto read = NewList();
        ASSERT_TRUE(ReadsInto(*read, bytes)) << UnicodeToUTF8(read->LastReadError());
        EXPECT_EQ(read->VersionNumber(), c.version);
        EXPECT_EQ(read->Count(), 4);
        EXPECT_EQ(read->Texts(), 3);
        // Without the settings part the percentages stay off, while the texts, rows and most
        // frequent texts are still complete in versions 9 and 10.
        EXPECT_EQ(read->DetConsistSettings.as_percentages(), c.settings);
        EXPECT_EQ(RowOf(*read, u"cat").total, 6);
        EXPECT_EQ(RowOf(*read, u"cat").most_frequent_column, 1);
        const TDetailedConsistencyRelationsList& relations = read->DetailedConsistencyRelationsList();
        ASSERT_EQ(relations.Count(), c.relations ? 3 : 0);
        if (c.relations) {
            EXPECT_EQ(relations.PairEntry(0, 1)->dcr_data().word_type_matches, 2);
        }
    }
}

TEST(DetailedConsistencyStream, SettingsOfAnotherNumberOfTextsAreRefused) {
    for (int32_t texts : {2, 4, 1000000}) {
        SCOPED_TRACE(texts);
        auto list = NewList();
        TWrittenStream written = WrittenThreeTexts(*list);
        std::string bytes = written.bytes;
        const size_t settings_at = bytes.size() - written.relations - TDetConsistSettings::kSize;
        // The first four bytes of the settings are their number of texts. The rows in the stream
        // hold three, so a number one lower, one higher or far too large contradicts them.
        std::memcpy(bytes.data() + settings_at, &texts, 4);
        auto read = NewList();
        EXPECT_FALSE(ReadsInto(*read, bytes));
        // The message must mention the settings, which shows that the stream was read up to them
        // and not refused earlier.
        EXPECT_NE(read->LastReadError().find(u"settings"), UnicodeString::npos)
            << UnicodeToUTF8(read->LastReadError());
    }
}

TEST(DetailedConsistencyStream, AStreamCutShortOrCorruptIsRefused) {
    auto list = NewList();
    const std::string bytes = WrittenThreeTexts(*list).bytes;
    // The cuts run from an empty stream to one lacking its last byte. A cut exactly before the
    // relations would suit an older version, but this header's version calls for them, so it is
    // refused too.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        auto read = NewList();
        EXPECT_FALSE(ReadsInto(*read, bytes.substr(0, cut))) << cut;
    }
    // The number overwrites the first four bytes of the stream. The values are below zero, one
    // above the maximum and the largest possible, and each must be refused with a message.
    for (int32_t n : {-1, kMaxDetailedConsistencyTexts + 1, INT32_MAX}) {
        SCOPED_TRACE(n);
        std::string corrupt = bytes;
        std::memcpy(corrupt.data(), &n, 4);
        auto read = NewList();
        EXPECT_FALSE(ReadsInto(*read, corrupt));
        EXPECT_FALSE(read->LastReadError().empty());
    }
}

} // namespace
} // namespace phrasel
