// Tests of the word list: the frequency order and ranks, the frequency view, the numbers of the
// columns, word look-up, lemma totals and lines, and the sort codes.

#include "wordlists/wordlist.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "tests/wordlists/wordlist_test_support.h"

namespace phrasel {
namespace {

using testing_support::AddRows;
using testing_support::MakeWordList;
using testing_support::SortedWordList;
using testing_support::TFakeWordlistOwner;
using testing_support::WordOfRow;
using testing_support::WordsByFrequency;
using testing_support::WordsInOrder;

using TWords = std::vector<UnicodeString>;

// Sorts a copy of the order and compares it with 0 to Count() - 1. The comparison covers length as
// well, so a missing, repeated or outside row fails: 2, 0, 0 sorts to 0, 0, 2 and not 0, 1, 2.
bool IsPermutationOfRows(TQBWordList& list) {
    std::vector<int32_t> order = list.FrequencyNums();
    std::sort(order.begin(), order.end());
    std::vector<int32_t> rows(static_cast<size_t>(list.Count()));
    std::iota(rows.begin(), rows.end(), 0);
    return order == rows;
}

// Scans the rows without using Find_WordStr, so tests of order and rank do not depend on the
// look-up. Gives -1 for an absent word; callers that use the result as an index must ask for a
// word the list has.
int32_t RowOf(TQBWordList& list, UnicodeStringView word) {
    for (int32_t row = 0; row < list.Count(); ++row)
        if (WordOfRow(list, row) == word)
            return row;
    return -1;
}

// Rows added out of order, with three words of frequency 2.
std::unique_ptr<TQBWordList> FruitList(TWordlistOwner* owner = nullptr) {
    // Sorted, the rows are apple, date, fig, kiwi, pear (0 to 4). The frequency order is fig,
    // apple, kiwi, pear, date, which is rows 2, 0, 3, 4, 1. The third number of each row is its
    // count of files, different for each word.
    return SortedWordList({{u"pear", 2, 3}, {u"apple", 2, 1}, {u"fig", 7, 2}, {u"kiwi", 2, 4}, {u"date", 1, 5}},
                          owner);
}

TEST(WordListFrequencyOrder, TiesGoByAlphabeticalOrderWhateverTheListIsSortedBy) {
    auto list = FruitList();
    const TWords expected = {u"fig", u"apple", u"kiwi", u"pear", u"date"};
    EXPECT_EQ(WordsByFrequency(*list), expected);
    for (uint8_t code : {wordlist_reverse_alphabetical, wordlist_word_length, wordlist_consistency}) {
        list->SetSortLevel(0, code);
        // Descending sorts move the rows away from alphabetical order, so ties taken in row order
        // would come out differently from the expected words.
        list->SetSortAscends(0, false);
        list->DoASort(-1, 0, list->Count() - 1, false);
        EXPECT_EQ(WordsByFrequency(*list), expected) << "sort code " << int(code);
    }
    // Rows appended after a sort are not in alphabetical order: their ties still are.
    AddRows(*list, {{u"banana", 2}});
    EXPECT_EQ(WordsByFrequency(*list), (TWords{u"fig", u"apple", u"banana", u"kiwi", u"pear", u"date"}));
}

// Records the short messages and percentages reported, and the yields, in their order.
class TRecordingSink : public TProgressSink {
public:
    // Keeps a reference to the caller's vector, which must outlive the sink.
    explicit TRecordingSink(std::vector<std::string>& events) : fEvents(events) {}
    // Percentages get a % sign so that the test can tell them from messages and from the yields,
    // which go into the same vector. Other kinds of report are dropped.
    void Report(TProgressKind kind, const tProgressParams& params, TShellOrTool) override {
        if (kind == TProgressKind::ShortMessage)
            fEvents.push_back(UnicodeToUTF8(params.ShortMessage()));
        else if (kind == TProgressKind::ThisPercent)
            fEvents.push_back(std::to_string(params.ThisPercent()) + "%");
    }
    void Hide(TShellOrTool) override {}
    void ReportError(TProgressKind, UnicodeStringView) override {}

private:
    std::vector<std::string>& fEvents;
};

TEST(WordListFrequencyOrder, ALongListIsOrderedInStepsThatYieldAndShowProgress) {
    // 196625 rows: three full blocks of 65536 and a fourth of 17. Merging four blocks in pairs
    // takes two rounds, 4 to 2 to 1, which is where the six yields expected below come from.
    constexpr int32_t n = 3 * 65536 + 17;
    auto list = MakeWordList();
    // Pairs of negated frequency and word: sorted upwards, they put the highest frequency first
    // and equal ones by word. The digits are padded with zeros, so text order is also number
    // order.
    std::vector<std::pair<int32_t, std::string>> expected;
    for (int32_t k = 0; k < n; ++k) {
        char word[16];
        std::snprintf(word, sizeof word, "w%06d", k);
        TWordlist_entry_rec rec;
        rec.w = UTF8ToUnicode(word);
        // Spreads frequencies over 1 to 1000 in a scattered order (k = 1 gives 920), each shared
        // by nearly 200 words, so ties occur throughout. The largest product, about 1.56 billion,
        // still fits an int32_t.
        rec.f = (k * 7919) % 1000 + 1;
        expected.emplace_back(-rec.f, word);
        list->Add(std::make_unique<TWordlistEntry>(list.get(), true, std::move(rec)));
    }
    std::sort(expected.begin(), expected.end());
    list->DoAlphabeticalAscendingSort();

    std::vector<std::string> events;
    auto old_sink = SetProgressSink(std::make_unique<TRecordingSink>(events));
    ProgressObject().Show(TShellOrTool::Tool);
    SetYieldHook([&events] { events.push_back("yield"); });
    // Called once the sink and the hook are in place, so that the order is worked out afresh while
    // both are recording.
    list->EntriesChanged();
    const std::vector<int32_t>& order = list->FrequencyNums();
    // The hook and the sink both refer to the local events. They are taken out before the first
    // ASSERT, because a failed one returns at once and would leave them pointing at a vector that
    // is gone.
    SetYieldHook(nullptr);
    SetProgressSink(std::move(old_sink));

    ASSERT_EQ(order.size(), static_cast<size_t>(n));
    // The places checked are both ends, the middle, and the edges of the blocks, where a wrong
    // merge would show first.
    for (const int32_t k : {0, 1, 65535, 65536, 131072, n / 2, n - 1})
        EXPECT_EQ(UnicodeToUTF8(WordOfRow(*list, order[static_cast<size_t>(k)])), expected[static_cast<size_t>(k)].second)
            << k;
    // The sort step reports rising percentages up to 100, with yields between them.
    const auto from = std::find(events.begin(), events.end(), "Sorting by frequency");
    const auto to = std::find(events.begin(), events.end(), "Writing the frequencies");
    ASSERT_TRUE(from != events.end() && to != events.end() && from < to);
    std::vector<int32_t> percents;
    int32_t yields = 0;
    for (auto it = from; it != to; ++it) {
        if (*it == "yield")
            ++yields;
        else if (it->ends_with('%'))
            percents.push_back(std::stoi(*it));
    }
    EXPECT_GE(yields, 6) << "four blocks sorted and two rounds of merges";
    // back() below needs at least one element.
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
}

TEST(WordListFrequencyOrder, EqualFrequenciesGetNeighbouringRanksInAlphabeticalOrder) {
    auto list = FruitList();
    ASSERT_TRUE(list->ComputedRankOrdersOfWords());
    // Ranks are indexed by row and count from 0, the inverse of FrequencyNums: the order 2, 0, 3,
    // 4, 1 gives the ranks 1, 4, 0, 2, 3.
    const std::vector<int32_t>& ranks = list->RankOrders();
    ASSERT_EQ(ranks.size(), 5u);
    EXPECT_EQ(ranks[RowOf(*list, u"fig")], 0);
    EXPECT_EQ(ranks[RowOf(*list, u"apple")], 1);
    EXPECT_EQ(ranks[RowOf(*list, u"kiwi")], 2);
    EXPECT_EQ(ranks[RowOf(*list, u"pear")], 3);
    EXPECT_EQ(ranks[RowOf(*list, u"date")], 4);
    // The face the concordance uses sees the same ranks.
    TWordlistFace& face = *list;
    EXPECT_EQ(face.Count(), 5);
    EXPECT_EQ(face.RankOrders(), ranks);
}

TEST(WordListFrequencyOrder, StaysWithinTheRowsAfterRemovingEntries) {
    auto list = FruitList();
    ASSERT_TRUE(list->ComputedRankOrdersOfWords());
    // Takes out pear, then apple, leaving date, fig and kiwi as rows 0 to 2. The old order named
    // rows up to 4, so it cannot be used any more.
    list->Remove(list->Count() - 1);
    list->Remove(0);
    // Ranks are dropped by a removal and stay empty until asked for again, while FrequencyNums
    // below gives a new order by itself.
    EXPECT_TRUE(list->RankOrders().empty());
    EXPECT_TRUE(IsPermutationOfRows(*list));
    EXPECT_EQ(WordsByFrequency(*list), (TWords{u"fig", u"kiwi", u"date"}));
    // Every row of the frequency view shows an entry.
    for (int32_t grid_row = 1; grid_row <= list->Count(); ++grid_row) {
        // The call gets a copy, so the loop counter is unaffected by what it does with its
        // argument.
        int32_t row = grid_row;
        const drawgrid_data_rec d = list->DrawgridDataRec(1, row, kWordlistFrequencyGridKind, false);
        EXPECT_FALSE(d.text.empty()) << grid_row;
    }
    while (list->Count() > 0)
        list->Remove(0);
    EXPECT_TRUE(list->FrequencyNums().empty());
}

TEST(WordListFrequencyOrder, FollowsAnEditedFrequency) {
    auto list = FruitList();
    const int32_t date = RowOf(*list, u"date");
    // Text that is no number leaves the frequency at 1 and does not turn it into 0.
    list->SetCellAsString(date, 2, u"not a number");
    EXPECT_EQ(list->WordEntry(date)->Data().f, 1);
    // 9 passes fig's 7, so date must move from the last place to the first. Its row number stays
    // valid, as the edit does not sort the rows again.
    list->SetCellAsString(date, 2, u"9");
    EXPECT_EQ(list->WordEntry(date)->Data().f, 9);
    EXPECT_EQ(WordsByFrequency(*list).front(), u"date");
}

TEST(WordListFrequencyView, RowsShowTheEntriesInFrequencyOrder) {
    TFakeWordlistOwner owner;
    auto list = FruitList(&owner);
    // Grid rows count from 1, while the rows given to NumericalData, EntryOfViewRow and
    // WordlistData count from 0.
    int32_t grid_row = 1;
    drawgrid_data_rec d = list->DrawgridDataRec(1, grid_row, kWordlistFrequencyGridKind, false);
    EXPECT_EQ(d.text, u"fig");
    // Drawing a cell of the frequency view makes it the list's current view, and the NumericalData
    // calls below depend on that.
    EXPECT_EQ(list->BaseGridKind, kWordlistFrequencyGridKind);
    grid_row = 2;
    d = list->DrawgridDataRec(2, grid_row, kWordlistFrequencyGridKind, false);
    EXPECT_EQ(d.value, 2.0f); // apple
    // The numbers of the view follow its rows.
    EXPECT_EQ(list->NumericalData(2, 0), 7.0f);
    EXPECT_EQ(list->NumericalData(4, 0), 2.0f);

    // One past the end shows nothing.
    grid_row = list->Count() + 1;
    d = list->DrawgridDataRec(1, grid_row, kWordlistFrequencyGridKind, false);
    EXPECT_FALSE(d.has_entry);
    EXPECT_TRUE(d.text.empty());
    EXPECT_EQ(list->EntryOfViewRow(list->Count()), nullptr);
    // A row past the end comes back unchanged.
    EXPECT_EQ(list->ConvertedForFrequency(list->Count(), kWordlistFrequencyGridKind), list->Count());

    // WordlistData gives the record and the row it stands in.
    int32_t row = 0;
    TWordlist_entry_rec rec;
    ASSERT_TRUE(list->WordlistData(true, row, rec));
    EXPECT_EQ(rec.w, u"fig");
    EXPECT_EQ(row, RowOf(*list, u"fig"));
    row = list->Count();
    // The record still holds fig from the call before, so this also shows that a failed call
    // empties it.
    EXPECT_FALSE(list->WordlistData(true, row, rec));
    EXPECT_TRUE(rec.w.empty());

    // The entries' own texts stay theirs in the frequency view.
    EXPECT_EQ(list->GetCellAsString(0, 1), u"apple");

    // The word cloud walks the view; a zero item past the end.
    list->nextWordCloudNum = 0;
    TWordFreqAndSourceNum item = list->GetNextCloudDatum();
    EXPECT_EQ(item.word, u"fig");
    EXPECT_EQ(item.freq, 7);
    EXPECT_EQ(item.source_num, 1);
    list->nextWordCloudNum = list->Count();
    item = list->GetNextCloudDatum();
    EXPECT_TRUE(item.word.empty());
    EXPECT_EQ(item.freq, 0);
    EXPECT_EQ(list->nextWordCloudNum, list->Count() + 1);
}

TEST(WordListCells, NumbersOfTheColumns) {
    TFakeWordlistOwner owner;
    // With these totals column 3 is a percentage of the running words, 10 of 200 = 5, and column 5
    // one of the texts, 2 of 4 = 50. The owner without totals gets the plain counts, 10 and 2, in
    // those columns.
    owner.running_tokens = 200;
    owner.texts = 4;
    auto list = SortedWordList({{u"word", 10, 2}}, &owner);
    TFakeWordlistOwner empty_owner;
    auto plain = SortedWordList({{u"word", 10, 2}}, &empty_owner);
    // Columns 0 and 1 give the row number counted from 1, and so do 7 and -1, which have no number
    // of their own. Column 6 equals the frequency here because nothing is joined to the word.
    struct TCase {
        int32_t col;
        float with_totals;
        float without_totals;
    };
    const TCase cases[] = {
        {0, 1, 1}, {1, 1, 1}, {2, 10, 10}, {3, 5, 10}, {4, 2, 2}, {5, 50, 2}, {6, 10, 10}, {7, 1, 1}, {-1, 1, 1},
    };
    for (const TCase& c : cases) {
        EXPECT_FLOAT_EQ(list->NumericalData(c.col, 0), c.with_totals) << "column " << c.col;
        EXPECT_FLOAT_EQ(plain->NumericalData(c.col, 0), c.without_totals) << "column " << c.col;
    }
}

TEST(WordListCells, TextsOfAnEntry) {
    TFakeWordlistOwner owner;
    owner.affix_option = 1;
    // The tag and the U+0018 after it belong to the stored word but not to the text shown, which
    // is bold.
    auto list = SortedWordList({{u"<b>\u0018bold", 3, 2, u"un", u"ly"}}, &owner);
    EXPECT_EQ(list->GetCellAsString(0, 1), u"bold");
    EXPECT_EQ(list->GetCellAsString(0, 2), u"3");
    EXPECT_EQ(list->GetCellAsString(0, 4), u"2");
    list->SetCellAsString(0, 7, u"adverb");
    EXPECT_EQ(list->GetCellAsString(0, 7), u"adverb");
    list->SetCellAsString(0, 4, u"5");
    EXPECT_EQ(list->WordEntry(0)->Data().n_files, 5);

    int32_t grid_row = 1;
    const drawgrid_data_rec d = list->DrawgridDataRec(1, grid_row, kWordlistGridKind, false);
    EXPECT_EQ(d.text, u"bold");
    EXPECT_TRUE(d.has_prefix);
    EXPECT_TRUE(d.has_suffix);
    EXPECT_EQ(d.prefix, u"un");
    EXPECT_EQ(d.suffix, u"ly");
}

TEST(WordListLookUp, FindsPlainEntriesOnly) {
    // Both cats have an affix, so a search for cat finds nothing. Of the three dogs just the one
    // with frequency 4 has neither prefix nor suffix; the frequencies tell which entry was found.
    auto list = SortedWordList({{u"cat", 3, 1, u"x"},
                                {u"cat", 2, 1, u"", u"s"},
                                {u"dog", 1, 1, u"\u0001"},
                                {u"dog", 4},
                                {u"emu", 1},
                                {u"dog", 2, 1, u"", u"\u0001"}});
    const int32_t dog = list->Find_WordStr(u"dog");
    ASSERT_GE(dog, 0);
    EXPECT_EQ(list->WordEntry(dog)->Data().f, 4);
    EXPECT_EQ(list->Find_WordStr(u"DOG"), dog);
    EXPECT_EQ(list->Find_WordStr(u"dog", true), dog);
    // With true as second argument letter case must match; without it DOG and dog are the same.
    EXPECT_EQ(list->Find_WordStr(u"DOG", true), -1);
    EXPECT_EQ(list->Find_WordStr(u"cat"), -1);
    EXPECT_EQ(list->Find_WordStr(u""), -1);
    EXPECT_EQ(WordOfRow(*list, list->Find_WordStr(u"emu")), u"emu");
    EXPECT_EQ(list->Find_WordStr(u"gnu"), -1);
    TWordlistFace& face = *list;
    EXPECT_EQ(face.Find_WordStr(u"Dog"), dog);
}

// go 10 with went 4, gone 3 and goes 2 joined into it; be 18 lies between go's own frequency and
// its lemma total, and 28 (the total counted twice) would put go first.
std::unique_ptr<TQBWordList> JoinedList() {
    // go's lemma total is 10 + 4 + 3 + 2 = 19, just below the 20 of be. Counting the joined forms
    // twice would give 28 and put go in front, so the first word by frequency reveals it.
    auto list = SortedWordList({{u"go", 10}, {u"went", 4}, {u"gone", 3}, {u"goes", 2}, {u"be", 20}});
    // Both rows are looked up again for each form, so no row number is carried over from one join
    // to the next.
    for (UnicodeStringView form : {u"went", u"gone", u"goes"})
        EXPECT_TRUE(list->Join(list->Find_WordStr(u"go"), list->Find_WordStr(form), false));
    list->EntriesChanged();
    return list;
}

TEST(WordListLemmas, JoinedFrequenciesCountOnceBeforeAndAfterTheLemmaPass) {
    auto list = JoinedList();
    int32_t go = list->Find_WordStr(u"go");
    EXPECT_EQ(list->CorrectFreq(go, false), 10);
    EXPECT_EQ(list->CorrectFreq(go, true), 19);
    EXPECT_EQ(list->NumericalData(kWordlistLemmaColumn, go), 19.0f);
    EXPECT_EQ(WordsByFrequency(*list).front(), u"be");

    // The pass adds the joined frequencies to the head's own, 10 to 19, and takes the joined rows
    // out of the list. From then on CorrectFreq must not add the forms again.
    list->CheckLemmas(true);
    EXPECT_EQ(WordsInOrder(*list), (TWords{u"be", u"go"}));
    // Rows have gone, so the earlier row number of go may no longer be right.
    go = list->Find_WordStr(u"go");
    EXPECT_EQ(list->WordEntry(go)->Data().f, 19);
    EXPECT_EQ(list->CorrectFreq(go, true), 19);
    EXPECT_EQ(list->NumericalData(kWordlistLemmaColumn, go), 19.0f);
    EXPECT_EQ(WordsByFrequency(*list), (TWords{u"be", u"go"}));
    int32_t grid_row = go + 1;
    const drawgrid_data_rec d = list->DrawgridDataRec(2, grid_row, kWordlistGridKind, false);
    EXPECT_EQ(d.value, 19.0f);
    // A second pass adds nothing more.
    list->CheckLemmas(true);
    EXPECT_EQ(list->CorrectFreq(list->Find_WordStr(u"go"), true), 19);

    // Saved and read again, the heads' frequencies are still known to hold their forms.
    TQBMemoryStream stream;
    ASSERT_TRUE(list->SaveToStream(stream));
    // The same stream was just written and stands at its end.
    stream.Seek(0);
    auto read = MakeWordList();
    ASSERT_TRUE(read->ReadFromStream(stream));
    go = read->Find_WordStr(u"go");
    // The new list can know this just from the stream. Without it the forms stored under go would
    // be added to 19 once more, giving 28.
    EXPECT_TRUE(read->JoinedFrequenciesIncluded());
    EXPECT_EQ(read->CorrectFreq(go, true), 19);
    EXPECT_EQ(WordsByFrequency(*read), (TWords{u"be", u"go"}));
}

TEST(WordListLemmas, LemmaLineAndColumnText) {
    auto list = JoinedList();
    const std::unique_ptr<TQBStringList<>> lines = list->LemmaListFromThisList();
    ASSERT_EQ(lines->Count(), 1);
    // The forms appear in the order they were joined, not alphabetically.
    EXPECT_EQ(lines->Strings(0), u"go -> went,gone,goes");
    int32_t grid_row = list->Find_WordStr(u"go") + 1;
    const drawgrid_data_rec d = list->DrawgridDataRec(kWordlistLemmaColumn, grid_row, kWordlistGridKind, false);
    // The lemma pass has not run, so go shows its own 10 and not the total.
    EXPECT_EQ(d.text, u"go[10] went[4] gone[3] goes[2]");
}

TEST(WordListSortCodes, NamesAndLevels) {
    // The place in this array is the sort code, 0 to 10.
    const UnicodeStringView names[] = {u"Alphabetical", u"Case-sensitive", u"Reverse alphabetical",
                                       u"Word length", u"Prefix", u"Suffix", u"Consistency", u"Set",
                                       u"Lemmas", u"Computed", u"Custom sort"};
    for (int32_t code = 0; code < kWordlistSortCodes; ++code)
        EXPECT_EQ(WordlistSortName(code), names[code]) << code;
    for (int32_t code : {-1, 11, 255})
        EXPECT_TRUE(WordlistSortName(code).empty()) << code;

    auto list = FruitList();
    // Set directly, a code outside the table is kept but gets no comparison function, whereas
    // reading one from a stream gives alphabetical.
    list->SetSortLevel(0, 11);
    EXPECT_EQ(list->SortLevelCode(0), 11);
    EXPECT_FALSE(list->SortSettings.mainsorts[0]);
    EXPECT_FALSE(list->SortSettings.main_sort_is_alphabetical);
    // A custom order is not the order word searches halve by.
    list->SetSortLevel(0, wordlist_customstringsort);
    EXPECT_FALSE(list->SortSettings.main_sort_is_alphabetical);
    list->SetSortLevel(0, wordlist_word_length);
    list->SetSortAscends(0, true);
    list->SetSortLevel(1, wordlist_alphabetical);
    list->SetSortAscends(1, true);
    list->DoASort(-1, 0, list->Count() - 1, false);
    // Three letters, then the four-letter words, which the second level puts in alphabetical
    // order, then five.
    EXPECT_EQ(WordsInOrder(*list), (TWords{u"fig", u"date", u"kiwi", u"pear", u"apple"}));
}

TEST(WordListSortCodes, ACustomSortListTurnsAlphabeticalLevelsIntoTheCustomSort) {
    auto list = FruitList();
    list->SetSortLevel(0, wordlist_alphabetical);
    list->SetSortLevel(1, wordlist_consistency);
    // z, then a, after every letter the order does not name; letter case aside.
    list->SetCustomSorting(u"z a");
    AddRows(*list, {{u"Zebra", 1}});
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(list->SortLevelCode(0), wordlist_customstringsort);
    EXPECT_EQ(list->SortLevelCode(1), wordlist_consistency);
    EXPECT_TRUE(static_cast<bool>(list->SortSettings.mainsorts[1]));
    EXPECT_EQ(WordsInOrder(*list), (TWords{u"date", u"fig", u"kiwi", u"pear", u"Zebra", u"apple"}));
    // Rows in the custom order are found by a scan, not by halving in the alphabetical order.
    EXPECT_FALSE(list->SortSettings.sort_is_alph_ascending);
    // Compares words and not row numbers: a search that halved in the wrong order would miss some
    // of these or give another row.
    for (const UnicodeString& w : WordsInOrder(*list))
        EXPECT_EQ(WordOfRow(*list, list->Find_WordStr(w)), w);
}

TEST(WordListTotals, TokensAndStopListWordLengths) {
    TFakeWordlistOwner owner;
    auto list = SortedWordList({{u"a", 5}, {u"bb", 7}, {u"supercalifragilisticexpialidociousandmoreandmorestill", 2}},
                               &owner);
    // 5 + 7 + 2 = 14; RecomputeTokens hands the same sum to the owner.
    EXPECT_EQ(list->ComputedCurrentTokens(), 14);
    list->RecomputeTokens();
    EXPECT_EQ(owner.wordlist_tokens, 14);

    // Set before the calls below, which are meant to count the words.
    list->subtract_stoplist_wordlengths = true;
    for (int32_t row = 0; row < list->Count(); ++row)
        list->AdjustStopListWordLengths(list->WordEntry(row));
    // Indexed by word length and adding up frequencies, not words: a has one letter and occurs 5
    // times. The 53-letter word adds its 2 to the last counter and does not write past the end.
    EXPECT_EQ(list->stoplist_wordlengths[1], 5);
    EXPECT_EQ(list->stoplist_wordlengths[2], 7);
    // A word longer than the counters counts in the last.
    EXPECT_EQ(list->stoplist_wordlengths.back(), 2);
}

} // namespace
} // namespace phrasel
