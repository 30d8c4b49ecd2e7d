// The sorts of the concordance-line list: every sort code on a small set of lines, the case flag
// and the locale of word sorts, missing words, the file-then-word-number sort, the mean word rank,
// the highlighted collocate, codes that bind nothing and the initial directions.

#include "engine/phrasel_base.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/compare.h"
#include "platform/runtime.h"
#include "tests/engine/conc_test_lines.h"

namespace phrasel {
namespace {

using testing::MakeConcList;
using testing::MakeLine;
using testing::MakeLineRec;
using testing::TFakeConcDocument;
using testing::TFakeWordlist;

// Builds small concordance lists, sorts them by one to three stages and reads the result back as a
// string of letters, one for each line in row order. A test adds lines under letters, binds a sort
// code to a stage, sets the direction, runs the sort and compares the string with the expected
// one. The letters are kept by line address, so they still fit after the sort has moved the rows.
// Settings such as the case flag, file names and reference list live in the fake document, which
// the list is built on. Tests set these before they bind the code, since binding is the step at
// which the stage gets its compare.
class ConcSortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        // Cleared before the list is made, so that a default sort left by an earlier test cannot
        // reach it.
        my_default_sort() = 0;
        list = MakeConcList(document);
    }
    void TearDown() override {
        // The list goes before the runtime is reset, the reverse of the order in SetUp.
        list.reset();
        ResetRuntimeForTests();
    }
    // Adds a line named by a letter.
    TConcordanceEntry* Add(char name, TPhraselEntryRec r) {
        auto line = std::make_unique<TConcordanceEntry>(list.get(), std::move(r), false);
        // The plain pointer is taken before the move, as the unique_ptr is empty afterwards. The
        // list owns the line, and the pointer serves as key and as handle for Compare.
        TConcordanceEntry* p = line.get();
        list->AddLine(std::move(line));
        names[p] = name;
        return p;
    }
    TConcordanceEntry* Add(char name, UnicodeStringView text, int32_t node, int32_t file = 1,
                           int32_t word = 1) {
        return Add(name, MakeLineRec(text, node, file, word));
    }
    // The names of the lines in row order.
    std::string Order() const {
        std::string order;
        // The at() call throws for a line that did not come in through Add, so a stray row fails
        // the test rather than showing up as a blank.
        for (int32_t i = 0; i < list->Count(); ++i)
            order += names.at(list->Line(i));
        return order;
    }
    // Binds the code to stage 0, sets that stage's direction and sorts the whole list, both row
    // bounds included. Column matters for the set sort, which is given the column that holds the
    // sets; the others pass -1.
    std::string SortedBy(int32_t code, bool ascending, int32_t column = -1) {
        list->SetCurrentMainSort(code);
        list->SetSortAscends(0, ascending);
        list->DoASort(column, 0, list->Count() - 1, false);
        return Order();
    }
    // The stage-0 compare of line a against line b as the base.
    int32_t Compare(TConcordanceEntry* a, TConcordanceEntry* b) {
        // The stage compare takes one line and measures it against the stored base, so the base
        // has to be set first. It also needs a code that binds a compare: after a code such as 31,
        // stage 0 is empty.
        list->SetBase(b, 0);
        return list->SortSettings.mainsorts[0](a);
    }

    // Declared before the list so that it is destroyed after it.
    TFakeConcDocument document;
    std::unique_ptr<TConcordanceList> list;
    std::map<const TConcordanceEntry*, char> names;
};

// ---- Every code ----------------------------------------------------------------------------------

// Four lines A to D. Each has eleven words, L5 .. R5 (node index 5); the word at place p of line i
// is the doubled letter 'a' + (i + p) mod 4, so each place orders the lines differently.
struct TLineKeys {
    // Counts from 1 into the document's file names: file 1 is b.txt, the first of them.
    int32_t file;
    double date;
    const char16_t* tag_context;
    // The number of characters skipped before the tag context is compared: 3 turns "<h>zulu" into
    // "zulu", and 4 turns "<xx>alpha" into "alpha", so C sorts before A.
    uint8_t tag_sort_pos;
    int32_t tag_distance;
    uint8_t percent;
    int32_t word_num;
    // Index 0 here is unit 1 of the record. Unit n is sorted by its number under code 17 + 2n and
    // by the position in it under code 18 + 2n, so the sentence, unit 1, has codes 19 and 20.
    std::array<int32_t, 4> unit;
    std::array<int32_t, 4> position;
    // A length above 0 turns the position into a share of the unit. The second unit has length 0
    // in all four lines, so its raw positions 7, 2, 5, 1 decide and give DBCA.
    std::array<int32_t, 4> length;
    const char16_t* set;
};
// No two lines share a value under any one key, so each code has a single right order. A tie added
// here would make the expected strings, and the reversed ones above all, depend on how equal lines
// are placed.
const TLineKeys kLineKeys[4] = {
    {1, 300, u"<h>zulu", 3, 5, 10, 40, {2, 3, 1, 4}, {5, 7, 4, 1}, {10, 0, 8, 2}, u"delta"},
    {2, 100, u"mike", 0, 9, 80, 10, {4, 1, 2, 3}, {1, 2, 1, 2}, {4, 0, 8, 2}, u"alpha"},
    {3, 400, u"<xx>alpha", 4, 1, 30, 30, {1, 4, 3, 2}, {3, 5, 8, 1}, {4, 0, 8, 4}, u""},
    {4, 200, u"", 0, 3, 50, 20, {3, 2, 4, 1}, {9, 1, 2, 3}, {10, 0, 8, 4}, u"charlie"},
};

class ConcSortCodesTest : public ConcSortTest {
protected:
    void SetUp() override {
        ConcSortTest::SetUp();
        document.files = {u"/t/b.txt", u"/t/d.txt", u"/t/a.txt", u"/t/c.txt"};
        // Added out of order, so that every sort has to move lines.
        for (int32_t i : {2, 0, 3, 1}) {
            UnicodeString text;
            for (int32_t p = 0; p < 11; ++p) {
                if (p > 0)
                    text += u' ';
                // For p = 6 the lines A to D get "cc", "dd", "aa", "bb", which is why code 6 gives
                // CDAB.
                text += UnicodeString(2, static_cast<char16_t>(u'a' + (i + p) % 4));
            }
            const TLineKeys& k = kLineKeys[i];
            // With the node at index 5, the eleven words fill the places L5 to R5 exactly, so no
            // word sort meets a missing word.
            TPhraselEntryRec r = MakeLineRec(text, 5, k.file, k.word_num);
            r.textfile_date = k.date;
            r.tag_context = k.tag_context;
            r.tag_context_sort_Ptrpos = k.tag_sort_pos;
            r.tag_context_distance_from_SW = k.tag_distance;
            r.percent_of_file = k.percent;
            for (int32_t unit = 1; unit <= 4; ++unit) {
                r.extras.UnitNumber(unit) = k.unit[static_cast<size_t>(unit - 1)];
                r.extras.PositionInUnit(unit) = k.position[static_cast<size_t>(unit - 1)];
                r.extras.UnitLength(unit) = k.length[static_cast<size_t>(unit - 1)];
            }
            // The first context word is the word at L2.
            r.other_context_words.Add(r.fixed_sort_positions[3]);
            Add(static_cast<char>('A' + i), std::move(r));
            // The set is stored through the list, so it can be given only once the line is in it,
            // as the last row. Column 2 must match the column that the set sort is run with.
            list->SetACategoryString(list->Count() - 1, 2, k.set);
        }
    }
};

TEST_F(ConcSortCodesTest, EveryCodeOrdersTheLinesByItsKey) {
    struct TCase {
        int32_t code;
        const char* ascending;
        const char* descending; // nullptr: the ascending order reversed
    };
    // Codes 0 to 10 are the places L5 to R5 in text order, with the node at 5. As the letters
    // repeat after four places, so do the expected orders: codes 0, 4 and 8 all give ABCD.
    const TCase cases[] = {
        {0, "ABCD", nullptr},  {1, "DABC", nullptr},  {2, "CDAB", nullptr},
        {3, "BCDA", nullptr},  {4, "ABCD", nullptr},  {5, "DABC", nullptr},
        {6, "CDAB", nullptr},  {7, "BCDA", nullptr},  {8, "ABCD", nullptr},
        {9, "DABC", nullptr},  {10, "CDAB", nullptr}, {11, "BCDA", nullptr}, // the first context word (L2)
        {12, "BDAC", "ADBC"},  // the set column; lines without a set come last either way
        {13, "CADB", nullptr}, // the file name
        {14, "BDAC", nullptr}, // the date
        {15, "DCBA", nullptr}, // the tag context from its sort position
        {16, "CDAB", nullptr}, {17, "ACDB", nullptr}, {18, "BDCA", nullptr},
        {19, "CADB", nullptr}, {20, "BACD", nullptr}, // sentence number, position in per cent
        {21, "BDAC", nullptr}, {22, "DBCA", nullptr}, // paragraphs of no length: raw positions
        {23, "ABCD", nullptr}, {24, "BDAC", nullptr}, {25, "DCBA", nullptr},
        {26, "CADB", nullptr}, {29, "ABCD", nullptr}, // the whole line
    };
    for (const TCase& c : cases) {
        const int32_t column = c.code == kConcSortSet ? 2 : -1;
        EXPECT_EQ(SortedBy(c.code, true, column), c.ascending) << "code " << c.code;
        const std::string ascending = c.ascending;
        const std::string reversed(ascending.rbegin(), ascending.rend());
        // Each descending sort starts from the ascending result, so it has to turn the rows round.
        EXPECT_EQ(SortedBy(c.code, false, column), c.descending ? c.descending : reversed)
            << "code " << c.code;
        EXPECT_EQ(list->CurrentMainSort(), c.code);
    }
}

TEST_F(ConcSortCodesTest, PositionsInUnitsAreRawWhenTheDocumentSaysSo) {
    document.settings.SetShowRawNumbers(true);
    // The raw sentence positions are 5, 1, 3, 9. As shares they are 50, 25, 75 and 90 per cent,
    // which gives BACD; raw, C with 3 moves ahead of A with 5.
    EXPECT_EQ(SortedBy(kConcSortInSentence, true), "BCAD");
}

TEST_F(ConcSortCodesTest, WordSortsBindThePositionAndMarkTheMainSortAlphabetical) {
    list->SetCurrentMainSort(6);
    EXPECT_TRUE(list->SortSettings.main_sort_is_alphabetical);
    EXPECT_EQ(list->SortSettings.ThreeWaysortItemIndexes[0], 6);
    // The span is read with a base line set. Code 6 is the first word right of the node, which is
    // position 51 in the codes that run from 45 for L5 to 55 for R5.
    list->SetBase(list->Line(0), 0);
    EXPECT_EQ(list->CurrentSortSpan(), 51);
    list->SetCurrentMainSort(kConcSortWordNumber);
    EXPECT_FALSE(list->SortSettings.main_sort_is_alphabetical);
}

// ---- Word sorts: case, locale and missing words -----------------------------------------------

TEST_F(ConcSortTest, TheCaseFlagOfTheStageDecidesWhetherCaseCounts) {
    TConcordanceEntry* upper = Add('U', u"x Bee y", 0);
    TConcordanceEntry* lower = Add('l', u"x bee y", 0);
    Add('a', u"x apple y", 0);
    Add('C', u"x Cat y", 0);
    document.settings.Setsort_case_sensitive(0, false);
    list->SetCurrentMainSort(6);
    EXPECT_EQ(Compare(upper, lower), 0);
    EXPECT_EQ(list->SpecialCmpFlags(0) & kNormIgnoreCase, kNormIgnoreCase);

    document.settings.Setsort_case_sensitive(0, true);
    // The code is bound again after the flag changes, so the test does not rely on a bound compare
    // noticing the new setting.
    list->SetCurrentMainSort(6);
    EXPECT_NE(Compare(upper, lower), 0);
    list->DoASort(-1, 0, list->Count() - 1, false);
    // Case only separates words that are otherwise equal: "bee" comes before "Bee", yet both stay
    // between "apple" and "Cat". An ordinal order would put the capitals first.
    EXPECT_EQ(Order(), "alUC");
}

TEST_F(ConcSortTest, ContextWordsHonourTheCaseFlagToo) {
    TPhraselEntryRec a = MakeLineRec(u"x node Apple", 1);
    // Index 6 is the first word right of the node, so the two records differ in nothing but the
    // case of their context word.
    a.other_context_words.Add(a.fixed_sort_positions[6]);
    TPhraselEntryRec b = MakeLineRec(u"x node apple", 1);
    b.other_context_words.Add(b.fixed_sort_positions[6]);
    TConcordanceEntry* first = Add('A', std::move(a));
    TConcordanceEntry* second = Add('a', std::move(b));
    document.settings.Setsort_case_sensitive(0, false);
    list->SetCurrentMainSort(kConcSortContextWord);
    EXPECT_EQ(Compare(first, second), 0);
    document.settings.Setsort_case_sensitive(0, true);
    list->SetCurrentMainSort(kConcSortContextWord);
    EXPECT_NE(Compare(first, second), 0);
}

TEST_F(ConcSortTest, WordsAreOrderedByTheListsLocale) {
    Add('z', u"n zebra", 0);
    Add('o', u"n orm", 0);
    Add('d', u"n \u00F6dla", 0);
    // In English the o with diaeresis counts as an o, so the second letter decides and "d" puts
    // this word before "orm".
    list->CompleteResort(0x0409, 6, -1, 0, list->Count() - 1, false);
    EXPECT_EQ(Order(), "doz");
    list->CompleteResort(0x041D, 6, -1, 0, list->Count() - 1, false);
    EXPECT_EQ(list->LCID(), 0x041Du);
    EXPECT_EQ(Order(), "ozd"); // Swedish puts the o with diaeresis after z
}

TEST_F(ConcSortTest, AMissingWordSortsAsTheEmptyWord) {
    TConcordanceEntry* none = Add('n', u"x y", 0);    // no R2
    TConcordanceEntry* also_none = Add('m', u"x", 0); // no R1 or R2
    Add('b', u"x y bb", 0);
    Add('a', u"x y aa", 0);
    // A record whose word lies past its line is no word either.
    TPhraselEntryRec stray = MakeLineRec(u"x y", 0);
    // Index 7 is R2, the place that code 7 compares below.
    stray.fixed_sort_positions[7] = TSortInfoRec{40, 5, 0, 0};
    TConcordanceEntry* past = Add('p', std::move(stray));
    list->SetCurrentMainSort(7);
    EXPECT_EQ(Compare(none, also_none), 0);
    EXPECT_EQ(Compare(past, none), 0);
    EXPECT_EQ(list->base_compare_int, 0);
    list->DoASort(-1, 0, list->Count() - 1, false);
    // The three lines without a word are equal and may come in any order, so the check starts
    // after them.
    EXPECT_EQ(Order().substr(3), "ab");
}

// ---- Files and word numbers ----------------------------------------------------------------------

class ConcFileSortTest : public ConcSortTest {
protected:
    void SetUp() override {
        ConcSortTest::SetUp();
        // The file numbers run against the names: file 1 is zeta.txt and file 2 alpha.txt. A sort
        // by number instead of name would therefore show up.
        document.files = {u"/t/zeta.txt", u"/t/alpha.txt"};
        Add('c', u"a b", 0, 1, 30);
        Add('b', u"a b", 0, 2, 20);
        Add('a', u"a b", 0, 1, 10);
        Add('d', u"a b", 0, 2, 5);
        Add('e', u"a b", 0, 1, 20);
    }
};

TEST_F(ConcFileSortTest, TheMainSortByFileUsesOneStageOnly) {
    list->SetCurrentMainSort(kConcSortFile);
    // This value is the index of the last stage in use: 0 for one stage, 1 for two, 2 for three.
    // The code of stage 1 is filled in all the same, but the stage is not marked as used.
    EXPECT_EQ(list->SortLevelsAvailable(), 0);
    EXPECT_EQ(document.settings.sort_codes(1), kConcSortWordNumber);
    EXPECT_TRUE(document.settings.sort_stage_used(0));
    EXPECT_FALSE(document.settings.sort_stage_used(1));
    list->DoASort(-1, 0, list->Count() - 1, false);
    const std::string order = Order();
    // The two lines of alpha.txt first, then the three of zeta.txt, in whatever order.
    EXPECT_EQ(std::string(order.begin(), order.begin() + 2).find_first_not_of("bd"), std::string::npos);
}

TEST_F(ConcFileSortTest, FileThenWordNumberSortsWithinEachFile) {
    // The direction is set before the two sorts are bound, because stage 1 is expected to have the
    // direction of stage 0 right after that call.
    list->SetSortAscends(0, true);
    list->Set2Sorts(kConcSortFile, kConcSortWordNumber);
    EXPECT_EQ(list->SortLevelsAvailable(), 1);
    EXPECT_TRUE(list->GetSortAscends(1));
    // This form sorts by the stages already bound. SortedBy would not do here, as it goes through
    // DoASort, which falls back to one stage.
    list->CompleteResort(-1, false);
    // First alpha.txt with word numbers 5 and 20 (d, b), then zeta.txt with 10, 20 and 30 (a, e,
    // c).
    EXPECT_EQ(Order(), "dbaec");
    // A resort through DoASort is a one-stage sort again.
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(list->SortLevelsAvailable(), 0);
}

TEST_F(ConcFileSortTest, TheWordNumberStageFollowsTheFileStagesDirection) {
    list->SetSortAscends(0, false);
    list->Set2Sorts(kConcSortFile, kConcSortWordNumber);
    EXPECT_FALSE(list->GetSortAscends(1));
    list->CompleteResort(-1, false);
    // Both stages are turned round, so this is the exact reverse of the ascending order. With the
    // word numbers still ascending it would be "aecdb".
    EXPECT_EQ(Order(), "ceabd");
}

TEST_F(ConcFileSortTest, ThreeStagesAreBoundInOrder) {
    list->Set3Sorts(kConcSortFile, kConcSortWordNumber, 29);
    EXPECT_EQ(list->SortLevelsAvailable(), 2);
    EXPECT_EQ(document.settings.sort_codes(2), 29);
    EXPECT_TRUE(list->SortSettings.mainsorts[2]);
}

// ---- Mean word rank and highlighted collocate --------------------------------------------------

TEST_F(ConcSortTest, MeanWordRankWithoutAReferenceListMakesAllLinesEqual) {
    Add('a', u"one two three", 1);
    Add('b', u"four five", 0);
    Add('c', u"six", 0);
    list->SetCurrentMainSort(kConcSortMeanWordRank);
    // The result is the last row that sorts the same as row 0, so the last index of the list means
    // that all lines are equal.
    EXPECT_EQ(list->TopIdenticallySorted(0), list->Count() - 1);
}

TEST_F(ConcSortTest, MeanWordRankOrdersByTheReferenceList) {
    TFakeWordlist reference({u"aa", u"bb", u"cc", u"dd"});
    document.reference = &reference;
    Add('x', u"cc dd", 0); // (3 + 4) / 2 = 3.5 -> 4
    Add('y', u"aa bb", 0); // 1.5 -> 2
    Add('z', u"bb cc", 0); // 2.5 -> 2
    Add('w', u"dd dd", 0); // 4
    list->SetCurrentMainSort(kConcSortMeanWordRank);
    list->SetSortAscends(0, true);
    list->DoASort(-1, 0, list->Count() - 1, false);
    const std::string order = Order();
    // Lines y and z both have rank 2, and x and w both have rank 4. The check therefore accepts
    // either order within a pair and fixes only which pair comes first.
    EXPECT_EQ(order.substr(0, 2).find_first_not_of("yz"), std::string::npos) << order;
    EXPECT_EQ(order.substr(2).find_first_not_of("xw"), std::string::npos) << order;
}

TEST_F(ConcSortTest, TheHighlightSortCountsTheCollocateInEachLine) {
    Add('t', u"cat cat x cat", 2); // two left of the node, one right
    Add('n', u"dog x dog", 1);
    Add('o', u"a x cat", 1);
    list->HighlightRec.active = true;
    list->HighlightRec.w = u"cat";
    list->HighlightRec.span_pos = kHighlightAnyPosition;
    EXPECT_EQ(SortedBy(kConcSortHighlight, true), "not");
    // The argument is a row in the present order: the line with three matches was added first but
    // stands last after the sort.
    EXPECT_EQ(list->GetHighlightNumber(2), 3);
    // A highlight at a fixed place within L5..R5 is the position the display marks.
    list->HighlightRec.span_pos = 51;
    list->SetBase(list->Line(0), 0);
    EXPECT_EQ(list->CurrentSortSpan(), 51);
}

// ---- Codes that bind nothing and directions -------------------------------------------------------

TEST_F(ConcSortTest, CodesOfThirtyAndAboveBindNothing) {
    Add('b', u"x bb", 0);
    Add('a', u"x aa", 0);
    list->Set2Sorts(kConcSortFile, kConcSortWordNumber);
    ASSERT_TRUE(list->SortSettings.mainsorts[1]);
    const int32_t item_before = list->SortSettings.ThreeWaysortItemIndexes[1];
    // A code of 30 is recorded in the settings, but the compare and item index of stage 1 stay as
    // the call above left them. That is why a valid second sort is bound first.
    list->Set2Sorts(kConcSortFile, 30);
    EXPECT_EQ(document.settings.sort_codes(1), 30);
    EXPECT_TRUE(list->SortSettings.mainsorts[1]) << "the stage keeps the compare it had";
    EXPECT_EQ(list->SortSettings.ThreeWaysortItemIndexes[1], item_before);

    // Stage 0 behaves differently from stage 1: its compare is cleared, not kept. The sort then
    // leaves the lines as they were added, and "ba" is an order that a word sort would have
    // changed.
    list->SetCurrentMainSort(31);
    EXPECT_FALSE(list->SortSettings.mainsorts[0]);
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(Order(), "ba");
}

TEST_F(ConcSortTest, InitialDirectionsFollowTheCodes) {
    struct TCase {
        std::array<uint8_t, 3> codes;
        std::array<bool, 3> ascending;
    };
    const TCase cases[] = {
        {{5, 13, 28}, {true, false, true}},
        {{12, 29, 27}, {false, true, false}},
        {{11, 18, 0}, {true, false, true}},
    };
    for (const TCase& c : cases) {
        for (int32_t stage = 0; stage < 3; ++stage) {
            document.settings.Setsort_codes(stage, c.codes[static_cast<size_t>(stage)]);
            // Each direction is first set to the opposite of the expected one, so a stage that the
            // call leaves alone fails the check.
            list->SetSortAscends(static_cast<TSortLevel>(stage), !c.ascending[static_cast<size_t>(stage)]);
        }
        list->SetInitialSortDirections();
        // The code is cast for the message because a uint8_t would be printed as a character.
        for (int32_t stage = 0; stage < 3; ++stage)
            EXPECT_EQ(list->GetSortAscends(static_cast<TSortLevel>(stage)),
                      c.ascending[static_cast<size_t>(stage)])
                << "code " << static_cast<int32_t>(c.codes[static_cast<size_t>(stage)]);
    }
}

TEST_F(ConcSortTest, UndoingASortSortsByTheStagesItReplaced) {
    // The names are chosen so that the added order xyz, the file order yzx and the word order xzy
    // all differ. Undo can then be seen to return to the file sort and not to the order of adding.
    document.files = {u"/t/c.txt", u"/t/a.txt", u"/t/b.txt"};
    Add('x', u"n aa", 0, 1);
    Add('y', u"n cc", 0, 2);
    Add('z', u"n bb", 0, 3);
    list->SetCurrentMainSort(kConcSortFile);
    // The last argument is true here, unlike in the other tests, as these are the sorts that Undo
    // and Redo step through.
    list->DoASort(-1, 0, list->Count() - 1, true);
    EXPECT_EQ(Order(), "yzx");
    list->SetCurrentMainSort(6);
    list->DoASort(-1, 0, list->Count() - 1, true);
    EXPECT_EQ(Order(), "xzy");
    ASSERT_TRUE(list->Undo());
    EXPECT_EQ(Order(), "yzx");
    ASSERT_TRUE(list->Redo());
    EXPECT_EQ(Order(), "xzy");
}

} // namespace
} // namespace phrasel
