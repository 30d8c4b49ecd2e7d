// The sorts of the concordance-line list: every sort code on a small set of lines, the case flag
// and the locale of word sorts, missing words, the file-then-word-number sort, the mean word rank,
// the highlighted collocate, codes that bind nothing and the initial directions.

#include "engine/conc_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/run_workers.h"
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

class ConcSortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        my_default_sort() = 0;
        list = MakeConcList(document);
    }
    void TearDown() override {
        list.reset();
        ResetRuntimeForTests();
    }
    // Adds a line named by a letter.
    TConcordanceEntry* Add(char name, TPhraselEntryRec r) {
        auto line = std::make_unique<TConcordanceEntry>(list.get(), std::move(r), false);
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
        for (int32_t i = 0; i < list->Count(); ++i)
            order += names.at(list->Line(i));
        return order;
    }
    std::string SortedBy(int32_t code, bool ascending, int32_t column = -1) {
        list->SetCurrentMainSort(code);
        list->SetSortAscends(0, ascending);
        list->DoASort(column, 0, list->Count() - 1, false);
        return Order();
    }
    // The stage-0 compare of line a against line b as the base.
    int32_t Compare(TConcordanceEntry* a, TConcordanceEntry* b) {
        list->SetBase(b, 0);
        return list->SortSettings.mainsorts[0](a);
    }

    TFakeConcDocument document;
    std::unique_ptr<TConcordanceList> list;
    std::map<const TConcordanceEntry*, char> names;
};

// ---- Every code ----------------------------------------------------------------------------------

// Four lines A to D. Each has eleven words, L5 .. R5 (node index 5); the word at place p of line i
// is the doubled letter 'a' + (i + p) mod 4, so each place orders the lines differently.
struct TLineKeys {
    int32_t file;
    double date;
    const char16_t* tag_context;
    uint8_t tag_sort_pos;
    int32_t tag_distance;
    uint8_t percent;
    int32_t word_num;
    std::array<int32_t, 4> unit;
    std::array<int32_t, 4> position;
    std::array<int32_t, 4> length;
    const char16_t* set;
};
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
                text += UnicodeString(2, static_cast<char16_t>(u'a' + (i + p) % 4));
            }
            const TLineKeys& k = kLineKeys[i];
            TPhraselEntryRec r = MakeLineRec(text, 5, k.file, k.word_num);
            r.textfile_date = k.date;
            r.SetTagContext(k.tag_context);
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
        EXPECT_EQ(SortedBy(c.code, false, column), c.descending ? c.descending : reversed)
            << "code " << c.code;
        EXPECT_EQ(list->CurrentMainSort(), c.code);
    }
}

TEST_F(ConcSortCodesTest, PositionsInUnitsAreRawWhenTheDocumentSaysSo) {
    document.settings.SetShowRawNumbers(true);
    EXPECT_EQ(SortedBy(kConcSortInSentence, true), "BCAD");
}

TEST_F(ConcSortCodesTest, WordSortsBindThePositionAndMarkTheMainSortAlphabetical) {
    list->SetCurrentMainSort(6);
    EXPECT_TRUE(list->SortSettings.main_sort_is_alphabetical);
    EXPECT_EQ(list->SortSettings.ThreeWaysortItemIndexes[0], 6);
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
    list->SetCurrentMainSort(6);
    EXPECT_NE(Compare(upper, lower), 0);
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(Order(), "alUC");
}

TEST_F(ConcSortTest, TheFirstContextWordComparesAsCompare2Strings) {
    // Locale-neutral collation under the process's default flags: neither the list's locale nor
    // the stage's case flag.
    const auto with_context_word = [](UnicodeStringView text) {
        TPhraselEntryRec r = MakeLineRec(text, 1);
        r.other_context_words.Add(r.fixed_sort_positions[6]);
        return r;
    };
    TConcordanceEntry* upper = Add('A', with_context_word(u"x node Apple"));
    TConcordanceEntry* lower = Add('a', with_context_word(u"x node apple"));
    Add('z', with_context_word(u"x node zebra"));
    Add('d', with_context_word(u"x node \u00F6dla"));
    document.settings.Setsort_case_sensitive(0, false);
    list->SetCurrentMainSort(kConcSortContextWord);
    EXPECT_EQ(Compare(upper, lower), Compare2Strings(u"Apple", u"apple"));
    EXPECT_NE(Compare(upper, lower), 0) << "the default flags count case";
    my_default_sort() = kNormIgnoreCase;
    list->SetCurrentMainSort(kConcSortContextWord);
    EXPECT_EQ(Compare(upper, lower), 0);
    my_default_sort() = 0;
    // Swedish puts the o with diaeresis after z; the locale-neutral order puts it with o. The
    // keyed sort of the whole list agrees with the plain compare.
    list->CompleteResort(0x041D, kConcSortContextWord, -1, 0, list->Count() - 1, false);
    EXPECT_EQ(Order(), "aAdz");
}

TEST_F(ConcSortTest, WordsAreOrderedByTheListsLocale) {
    Add('z', u"n zebra", 0);
    Add('o', u"n orm", 0);
    Add('d', u"n \u00F6dla", 0);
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
    stray.fixed_sort_positions[7] = TSortInfoRec{40, 5, 0, 0};
    TConcordanceEntry* past = Add('p', std::move(stray));
    list->SetCurrentMainSort(7);
    EXPECT_EQ(Compare(none, also_none), 0);
    EXPECT_EQ(Compare(past, none), 0);
    EXPECT_EQ(list->base_compare_int, 0);
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(Order().substr(3), "ab");
}

// ---- Files and word numbers ----------------------------------------------------------------------

class ConcFileSortTest : public ConcSortTest {
protected:
    void SetUp() override {
        ConcSortTest::SetUp();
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
    list->SetSortAscends(0, true);
    list->Set2Sorts(kConcSortFile, kConcSortWordNumber);
    EXPECT_EQ(list->SortLevelsAvailable(), 1);
    EXPECT_TRUE(list->GetSortAscends(1));
    list->CompleteResort(-1, false);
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
    list->Set2Sorts(kConcSortFile, 30);
    EXPECT_EQ(document.settings.sort_codes(1), 30);
    EXPECT_TRUE(list->SortSettings.mainsorts[1]) << "the stage keeps the compare it had";
    EXPECT_EQ(list->SortSettings.ThreeWaysortItemIndexes[1], item_before);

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
            list->SetSortAscends(static_cast<TSortLevel>(stage), !c.ascending[static_cast<size_t>(stage)]);
        }
        list->SetInitialSortDirections();
        for (int32_t stage = 0; stage < 3; ++stage)
            EXPECT_EQ(list->GetSortAscends(static_cast<TSortLevel>(stage)),
                      c.ascending[static_cast<size_t>(stage)])
                << "code " << static_cast<int32_t>(c.codes[static_cast<size_t>(stage)]);
    }
}

TEST_F(ConcSortTest, UndoingASortSortsByTheStagesItReplaced) {
    document.files = {u"/t/c.txt", u"/t/a.txt", u"/t/b.txt"};
    Add('x', u"n aa", 0, 1);
    Add('y', u"n cc", 0, 2);
    Add('z', u"n bb", 0, 3);
    list->SetCurrentMainSort(kConcSortFile);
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

// ---- Collation ranks --------------------------------------------------------------------------------

// Words where a collation differs from code-unit order or where flags change the answer: case,
// accents composed and not, sharp s, ligatures, digits, the empty word, symbols and spaces,
// surrogate pairs and a lone surrogate, and the four Turkish i.
const std::vector<UnicodeString>& TrickyWords() {
    static const std::vector<UnicodeString> words = {u"",           u"a",
                                                     u"A",          u"\u00e1",
                                                     u"\u00c1",     u"a\u0301",
                                                     u"b",          u"\u00df",
                                                     u"ss",         u"SS",
                                                     u"\u1e9e",     u"\ufb01",
                                                     u"fi",         u"FI",
                                                     u"\u00e6",     u"ae",
                                                     u"\u00c6",     u"10",
                                                     u"2",          u"02",
                                                     u"9",          u"a-b",
                                                     u"ab",         u"a b",
                                                     u"co-op",      u"coop",
                                                     u"\U0001F600", u"\U0001F601",
                                                     u"x\xD800",    u"i",
                                                     u"I",          u"\u0131",
                                                     u"\u0130",     u"\u00e9",
                                                     u"e\u0301",    u"zebra",
                                                     u"Zebra",      u"r\u00e9sum\u00e9",
                                                     u"resume",     u"\u201Cquote\u201D",
                                                     u"quote",      u"\u03bb"};
    return words;
}

TEST(CollationRanks, AgreeWithTheCompareForEveryPair) {
    const std::vector<UnicodeString>& words = TrickyWords();
    std::vector<UnicodeStringView> views(words.begin(), words.end());
    // Repeats must take the same rank as their first.
    views.insert(views.end(), views.begin(), views.begin() + 8);
    const uint32_t kFlagSets[] = {0,
                                  kNormIgnoreCase,
                                  kNormIgnoreNonSpace,
                                  kNormIgnoreNonSpace | kNormIgnoreCase,
                                  kNormIgnoreSymbols,
                                  kNormIgnoreCase | kNormIgnoreNonSpace | kNormIgnoreSymbols};
    // English, Turkish, German, Danish and a number that names no locale.
    for (const uint32_t lcid : {0x0409u, 0x041Fu, 0x0407u, 0x0406u, 0x7FFFu})
        for (const uint32_t flags : kFlagSets) {
            const std::vector<uint32_t> ranks = CollationRanks(lcid, flags, views);
            ASSERT_EQ(ranks.size(), views.size());
            for (size_t i = 0; i < views.size(); ++i)
                for (size_t j = 0; j < views.size(); ++j) {
                    const int32_t expected = CompareStringByFlags(lcid, flags, views[i], views[j]);
                    const int32_t got = ranks[i] < ranks[j] ? -1 : (ranks[i] > ranks[j] ? 1 : 0);
                    ASSERT_EQ(got, expected) << std::hex << lcid << " flags " << flags << ": "
                                             << UnicodeToUTF8(UnicodeString(views[i])) << " / "
                                             << UnicodeToUTF8(UnicodeString(views[j]));
                }
        }
    EXPECT_TRUE(CollationRanks(0x0409, 0, {}).empty());
}

// A sort whose stages compare words by rank gives an order the plain compares agree with, and
// leaves no keys behind.
class KeyedSortTest : public ConcSortTest {
protected:
    // Every pair of rows in order under the plain compares of the stages given.
    void ExpectOrderedBy(const std::vector<int32_t>& spans, uint32_t flags) {
        const uint32_t lcid = list->LCID();
        const auto word = [](const TConcordanceEntry* e, int32_t span) {
            const TSortInfoRec w = SortInfoOfCode(e->data(), span);
            return e->data().conc_line.Substr(static_cast<size_t>(e->data().midpoint + w.start_position),
                                              static_cast<size_t>(std::max<int16_t>(0, w.word_length)));
        };
        for (int32_t i = 0; i < list->Count(); ++i)
            for (int32_t j = i + 1; j < list->Count(); ++j) {
                int32_t c = 0;
                for (const int32_t span : spans) {
                    c = CompareStringByFlags(lcid, flags, word(list->Line(i), span),
                                             word(list->Line(j), span));
                    if (c != 0)
                        break;
                }
                ASSERT_LE(c, 0) << "rows " << i << " and " << j << ": "
                                << UnicodeToUTF8(list->Line(i)->data().conc_line.ToString()) << " / "
                                << UnicodeToUTF8(list->Line(j)->data().conc_line.ToString());
            }
        for (int32_t i = 0; i < list->Count(); ++i)
            EXPECT_EQ(list->Line(i)->SortSlot(), TConcordanceEntry::kNoSortSlot);
    }
    void AddTrickyLines() {
        // Node and R1 from the tricky words (those without spaces), in an order of their own.
        std::vector<UnicodeString> words;
        for (const UnicodeString& w : TrickyWords())
            if (!w.empty() && w.find(u' ') == UnicodeString::npos)
                words.push_back(w);
        for (size_t i = 0; i < words.size() * 2; ++i) {
            const UnicodeString& node = words[(i * 7) % words.size()];
            const UnicodeString& right = words[(i * 5 + i / words.size()) % words.size()];
            Add('x', u"left " + node + u" " + right + u" end", 1, 1, static_cast<int32_t>(i));
        }
    }
};

TEST_F(KeyedSortTest, WordStagesSortAsThePlainCompare) {
    for (const uint32_t lcid : {0x0409u, 0x041Fu}) {
        for (const bool case_sensitive : {true, false}) {
            SCOPED_TRACE(lcid);
            SCOPED_TRACE(case_sensitive);
            names.clear();
            list = MakeConcList(document);
            AddTrickyLines();
            document.settings.Setsort_case_sensitive(0, case_sensitive);
            document.settings.Setsort_case_sensitive(1, case_sensitive);
            list->Set2Sorts(kConcSortWordL5 + 5, kConcSortWordL5 + 6);
            list->SetSortAscends(0, true);
            list->CompleteResort(lcid, kConcSortWordL5 + 5, -1, 0, list->Count() - 1, false);
            ExpectOrderedBy({kSpanNode}, list->SpecialCmpFlags(0));
            list->Set2Sorts(kConcSortWordL5 + 5, kConcSortWordL5 + 6);
            list->CompleteResort(-1, false);
            ExpectOrderedBy({kSpanNode, kSpanNode + 1}, list->SpecialCmpFlags(0));
        }
    }
}

TEST_F(KeyedSortTest, WholeLinesSortAsThePlainCompare) {
    // Long lines that share their first characters, so that the first bytes of their keys tie.
    const UnicodeString start = u"the same long start of a line ";
    int32_t n = 0;
    for (const UnicodeString& w : TrickyWords()) {
        if (w.empty() || w.find(u' ') != UnicodeString::npos)
            continue;
        Add('x', start + w + u" tail", 7, 1, ++n);
        Add('x', w + u" tail", 0, 1, ++n);
    }
    Add('x', start + u"tail", 7, 1, ++n);
    for (const int32_t flags : {0, static_cast<int32_t>(kNormIgnoreCase)}) {
        my_default_sort() = flags;
        list->SetCurrentMainSort(kConcSortLine);
        list->SetSortAscends(0, true);
        list->CompleteResort(0x041F, kConcSortLine, -1, 0, list->Count() - 1, false);
        for (int32_t i = 0; i + 1 < list->Count(); ++i)
            for (int32_t j = i + 1; j < list->Count(); ++j)
                ASSERT_LE(CompareStringByFlags(0x041F, static_cast<uint32_t>(flags),
                                               list->Line(i)->data().conc_line.ToString(),
                                               list->Line(j)->data().conc_line.ToString()),
                          0)
                    << i << " / " << j;
    }
    my_default_sort() = 0;
}

// The one-pass sort by ranks and numbers gives the keys in the order the compares give (the order
// of equal lines aside), also on a part of the list, and leaves stages it cannot rank to them.
class RankedSortTest : public ConcSortTest {
protected:
    struct TStages {
        std::array<int32_t, 3> codes;
        int32_t used;
        bool ranked;
    };
    static constexpr int32_t kNode = kConcSortWordL5 + 5;
    static constexpr int32_t kRight1 = kConcSortWordL5 + 6;

    // A new list of lines with many ties: words that differ only by case or accent, and word
    // numbers and dates shared by several lines.
    void AddTiedLines() {
        names.clear();
        list = MakeConcList(document);
        const char16_t* const words[] = {u"cat",    u"Cat",   u"CAT",   u"dog",  u"Dog", u"\u00e9migr\u00e9",
                                         u"emigre", u"zebra", u"apple", u"Apple"};
        const int32_t n = static_cast<int32_t>(std::size(words));
        for (int32_t i = 0; i < 48; ++i) {
            const UnicodeString right = words[(i * 3 + i / n) % n];
            TPhraselEntryRec r = MakeLineRec(
                u"left " + UnicodeString(words[(i * 7) % n]) + u" " + right + u" end", 1, 1, (i * 5) % 7 - 3);
            r.textfile_date = static_cast<double>(i % 4);
            Add('x', std::move(r));
        }
    }
    // Sorts rows first..last by the stages and answers whether any compare was called.
    bool SortCallingCompares(const TStages& stages, uint32_t directions, bool case_sensitive, int32_t first,
                             int32_t last) {
        SetStages(stages, directions, case_sensitive);
        int32_t calls = 0;
        for (TQBBaseListSortCompare& compare : list->SortSettings.mainsorts)
            if (compare)
                compare = [inner = compare, &calls](TQBBaseListObject* e) {
                    ++calls;
                    return inner(e);
                };
        // The list's own DoASort would bind its stages again.
        list->TQBBaseList::DoASort(-1, first, last, false);
        return calls > 0;
    }
    // Binds the stages with their directions (bit s set: stage s descends).
    void SetStages(const TStages& stages, uint32_t directions, bool case_sensitive) {
        for (TSortLevel s = 0; s < 3; ++s)
            document.settings.Setsort_case_sensitive(s, case_sensitive);
        if (stages.used == 1)
            list->SetCurrentMainSort(stages.codes[0]);
        else if (stages.used == 2)
            list->Set2Sorts(stages.codes[0], stages.codes[1]);
        else
            list->Set3Sorts(stages.codes[0], stages.codes[1], stages.codes[2]);
        for (TSortLevel s = 0; s < 3; ++s)
            list->SetSortAscends(s, (directions >> s & 1u) == 0);
    }
    // The lines' texts and word numbers in row order.
    std::vector<std::pair<UnicodeString, int32_t>> Lines() const {
        std::vector<std::pair<UnicodeString, int32_t>> lines;
        for (int32_t row = 0; row < list->Count(); ++row)
            lines.emplace_back(list->Line(row)->data().conc_line.ToString(),
                               list->Line(row)->data().word_num);
        return lines;
    }
    // Whether two lines have equal keys at a stage.
    bool SameKey(const TConcordanceEntry* a, const TConcordanceEntry* b, int32_t code,
                 TSortLevel stage) const {
        if (code == kConcSortWordNumber)
            return a->data().word_num == b->data().word_num;
        if (code == kConcSortDate)
            return a->data().textfile_date == b->data().textfile_date;
        const auto word = [code](const TConcordanceEntry* e) {
            const TSortInfoRec w = SortInfoOfCode(e->data(), SortSpanFromSort(code));
            return e->data().conc_line.Substr(static_cast<size_t>(e->data().midpoint + w.start_position),
                                              static_cast<size_t>(std::max<int16_t>(0, w.word_length)));
        };
        return CompareStringByFlags(list->LCID(), list->SpecialCmpFlags(stage), word(a), word(b)) == 0;
    }
};

TEST_F(RankedSortTest, GivesTheKeysInTheOrderOfTheCompares) {
    const TStages kStages[] = {
        {{kNode, kRight1, kConcSortWordNumber}, 3, true},
        {{kConcSortWordNumber, kRight1, kNode}, 3, true},
        {{kRight1, kNode, 0}, 2, true},
        {{kNode, 0, 0}, 1, true},
        {{kNode, kConcSortDate, kRight1}, 3, false},
    };
    for (const TStages& stages : kStages)
        for (uint32_t directions = 0; directions < (1u << stages.used); ++directions)
            for (const bool case_sensitive : {true, false})
                for (const bool whole : {true, false}) {
                    SCOPED_TRACE(::testing::Message() << "stage 0 code " << stages.codes[0] << ", "
                                                      << stages.used << " stages, directions " << directions
                                                      << ", case " << case_sensitive << ", whole " << whole);
                    AddTiedLines();
                    const int32_t first = whole ? 0 : 3;
                    const int32_t last = whole ? list->Count() - 1 : list->Count() - 5;
                    std::vector<const TConcordanceEntry*> outside;
                    for (int32_t row = 0; row < list->Count(); ++row)
                        if (row < first || row > last)
                            outside.push_back(list->Line(row));
                    EXPECT_EQ(SortCallingCompares(stages, directions, case_sensitive, first, last),
                              !stages.ranked);
                    std::vector<const TConcordanceEntry*> ranked;
                    for (int32_t row = 0; row < list->Count(); ++row)
                        ranked.push_back(list->Line(row));
                    for (int32_t row = 0; row < list->Count(); ++row)
                        EXPECT_EQ(list->Line(row)->SortSlot(), TConcordanceEntry::kNoSortSlot);

                    // The lines stay alive for the compare with the second list.
                    const std::unique_ptr<TConcordanceList> first_list = std::move(list);
                    AddTiedLines();
                    list->SetSortByRanks(false);
                    EXPECT_TRUE(SortCallingCompares(stages, directions, case_sensitive, first, last));
                    size_t next_outside = 0;
                    for (int32_t row = 0; row < list->Count(); ++row) {
                        const TConcordanceEntry* a = ranked[static_cast<size_t>(row)];
                        if (row < first || row > last) {
                            EXPECT_EQ(a, outside[next_outside++]) << "row " << row;
                            continue;
                        }
                        for (TSortLevel s = 0; s < stages.used; ++s)
                            ASSERT_TRUE(SameKey(a, list->Line(row), stages.codes[s], s))
                                << "row " << row << " stage " << static_cast<int>(s) << ": "
                                << UnicodeToUTF8(a->data().conc_line.ToString()) << " / "
                                << UnicodeToUTF8(list->Line(row)->data().conc_line.ToString());
                    }
                }
}

// Lists long enough for the radix sort of the packed keys, with more distinct words than a first
// table of forms holds (words that differ by case or accent only, and words that share their first
// letters): the rows come out as a stable sort by the plain compares of the stages gives them, in
// each direction, and on a part of the list.
TEST_F(RankedSortTest, LongListsComeOutAsAStableSortByThePlainCompares) {
    static constexpr int32_t kRight2 = kConcSortWordL5 + 7;
    // 1,400 lines; about 700 distinct words at R1 and R2.
    const auto word = [](int32_t i) {
        UnicodeString w;
        for (int32_t k = i % 350 + 1; k > 0; k /= 26)
            w += static_cast<char16_t>(u'a' + k % 26);
        if (i % 3 == 0)
            w[0] = static_cast<char16_t>(w[0] - u'a' + u'A');
        if (i % 5 == 0)
            w += u'\u00e9';
        else if (i % 7 == 0)
            w += u'e';
        return w;
    };
    const auto add_lines = [&] {
        names.clear();
        list = MakeConcList(document);
        for (int32_t i = 0; i < 1400; ++i) {
            const UnicodeString text = u"left " + UnicodeString(i % 4 == 0 ? u"The" : u"the") + u" " +
                                       word(i * 7919 % 700) + u" " + word(i * 104729 % 701 + 13) + u" end";
            Add('x', MakeLineRec(text, 1, 1, (i * 37) % 101 - 50));
        }
    };
    const TStages kStages[] = {
        {{kNode, kRight1, kRight2}, 3, true},
        {{kRight1, kConcSortWordNumber, 0}, 2, true},
        {{kRight2, 0, 0}, 1, true},
    };
    for (const TStages& stages : kStages)
        for (const uint32_t directions : {0u, 5u, 7u})
            for (const bool case_sensitive : {false, true})
                for (const bool whole : {true, false}) {
                    SCOPED_TRACE(::testing::Message() << "stage 0 code " << stages.codes[0] << ", "
                                                      << stages.used << " stages, directions " << directions
                                                      << ", case " << case_sensitive << ", whole " << whole);
                    add_lines();
                    const int32_t first = whole ? 0 : 100;
                    const int32_t last = whole ? list->Count() - 1 : list->Count() - 150;
                    std::vector<const TConcordanceEntry*> expected;
                    for (int32_t row = 0; row < list->Count(); ++row)
                        expected.push_back(list->Line(row));
                    EXPECT_FALSE(SortCallingCompares(stages, directions, case_sensitive, first, last));
                    // Each line's key at each stage, compared as the plain compares do.
                    const auto before = [&](const TConcordanceEntry* a, const TConcordanceEntry* b) {
                        for (TSortLevel s = 0; s < stages.used; ++s) {
                            const int32_t code = stages.codes[s];
                            int32_t c = 0;
                            if (code == kConcSortWordNumber) {
                                c = a->data().word_num < b->data().word_num   ? -1
                                    : a->data().word_num > b->data().word_num ? 1
                                                                              : 0;
                            } else {
                                const auto text = [code](const TConcordanceEntry* e) {
                                    const TSortInfoRec w = SortInfoOfCode(e->data(), SortSpanFromSort(code));
                                    return e->data().conc_line.Substr(
                                        static_cast<size_t>(e->data().midpoint + w.start_position),
                                        static_cast<size_t>(w.word_length));
                                };
                                c = CompareStringByFlags(list->LCID(), list->SpecialCmpFlags(s), text(a),
                                                         text(b));
                            }
                            if ((directions >> s & 1u) != 0)
                                c = -c;
                            if (c != 0)
                                return c < 0;
                        }
                        return false;
                    };
                    std::stable_sort(expected.begin() + first, expected.begin() + last + 1, before);
                    for (int32_t row = 0; row < list->Count(); ++row)
                        ASSERT_EQ(list->Line(row), expected[static_cast<size_t>(row)])
                            << "row " << row << ": "
                            << UnicodeToUTF8(list->Line(row)->data().conc_line.ToString()) << " / "
                            << UnicodeToUTF8(expected[static_cast<size_t>(row)]->data().conc_line.ToString());
                    for (int32_t row = 0; row < list->Count(); ++row)
                        ASSERT_EQ(list->Line(row)->SortSlot(), TConcordanceEntry::kNoSortSlot);
                }
}

// A list long enough for the words to be taken on up to three threads, in stretches of their own,
// with words first met in a later stretch, words of every stretch and words that differ by case or
// accent only: every number of threads gives the order of one thread, by ranks and by compares.
TEST_F(RankedSortTest, ManyLinesSortedOnSeveralThreadsComeOutAsOnOne) {
    static constexpr int32_t kLines = 12500;
    const auto word = [](int32_t i) {
        UnicodeString w;
        for (int32_t k = i + 1; k > 0; k /= 26)
            w += static_cast<char16_t>(u'a' + k % 26);
        if (i % 3 == 0)
            w[0] = static_cast<char16_t>(w[0] - u'a' + u'A');
        if (i % 5 == 0)
            w += u'\u00e9';
        return w;
    };
    // Each line's text ends with its number, so that the order of the texts is the order of the
    // lines. The words at R1 grow in number along the list: most are first met late.
    const auto text_of = [&](int32_t i) {
        return u"left " + word(i % 40) + u" " + word((i * 7919) % (i / 8 + 1)) + u" " +
               word(static_cast<int32_t>(int64_t{i} * 104729 % 997)) + u" end n" + UTF8ToUnicode(std::to_string(i));
    };
    const auto add_lines = [&] {
        names.clear();
        list = MakeConcList(document);
        for (int32_t i = 0; i < kLines; ++i)
            Add('x', MakeLineRec(text_of(i), 1, 1, (i * 37) % 101 - 50));
    };
    // The line's number, four words right of the node, is a distinct word a line: enough for the
    // stage's keys to be made and sorted in stretches on threads.
    const TStages kStages[] = {
        {{kNode, kRight1, kConcSortWordNumber}, 3, true},
        {{kNode, kConcSortDate, kRight1}, 3, false},
        {{kRight1, kConcSortWordL5 + 9, 0}, 2, true},
    };
    for (const TStages& stages : kStages)
        for (const bool case_sensitive : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "stage 0 code " << stages.codes[0] << ", " << stages.used
                                              << " stages, case " << case_sensitive);
            std::vector<UnicodeString> one;
            for (const int32_t threads : {1, 2, 3, 8}) {
                SetRunThreads(threads);
                add_lines();
                SortCallingCompares(stages, 2, case_sensitive, 0, list->Count() - 1);
                std::vector<UnicodeString> order;
                for (int32_t row = 0; row < list->Count(); ++row)
                    order.push_back(list->Line(row)->data().conc_line.ToString());
                for (int32_t row = 0; row < list->Count(); ++row)
                    ASSERT_EQ(list->Line(row)->SortSlot(), TConcordanceEntry::kNoSortSlot);
                if (threads == 1) {
                    one = std::move(order);
                    // The sort did move the lines.
                    EXPECT_NE(one.front(), text_of(0));
                    continue;
                }
                ASSERT_TRUE(order == one) << threads << " threads";
            }
        }
    SetRunThreads(0);
}

// Word stages whose case flags agree are ranked together, those that differ apart: with one thread
// and with several (the words in stretches, gathered in shares by their hashes), three word stages
// with every mix of case flags sort the lines as a stable sort by each stage's own ranks, made here
// from the plain compare of the stage's distinct words.
TEST_F(RankedSortTest, StagesRankedTogetherOrApartGiveEachStageItsOwnRanks) {
    static constexpr int32_t kLines = 12500;
    static constexpr int32_t kRight2 = kConcSortWordL5 + 7;
    // Word i, capitalized in a third of the lines, picked by a hash of the line and the stage: the
    // same letters are met in either case.
    const auto word = [](int32_t i, uint32_t line) {
        UnicodeString w;
        for (int32_t k = i + 1; k > 0; k /= 26)
            w += static_cast<char16_t>(u'a' + k % 26);
        if ((line * 2654435761u >> 13) % 3 == 0)
            w[0] = static_cast<char16_t>(w[0] - u'a' + u'A');
        if (i % 5 == 0)
            w += u'\u00e9';
        return w;
    };
    // The words at R1 and R2 are drawn from overlapping ranges, so that many are met at both.
    const auto add_lines = [&] {
        names.clear();
        list = MakeConcList(document);
        for (int32_t i = 0; i < kLines; ++i)
            Add('x', MakeLineRec(u"left " + word(i % 7, 3u * i) + u" " + word(i * 7919 % 900, 3u * i + 1) + u" " +
                                     word(static_cast<int32_t>(int64_t{i} * 104729 % 1300) + 400, 3u * i + 2) +
                                     u" end",
                                 1, 1, i));
    };
    const std::array<int32_t, 3> codes{kNode, kRight1, kRight2};
    const std::array<std::array<bool, 3>, 4> kCases{
        {{true, false, true}, {false, true, true}, {false, false, false}, {true, true, false}}};
    for (const std::array<bool, 3>& case_sensitive : kCases)
        for (const int32_t threads : {1, 2, 8}) {
            SCOPED_TRACE(::testing::Message() << "case " << case_sensitive[0] << case_sensitive[1]
                                              << case_sensitive[2] << ", " << threads << " threads");
            SetRunThreads(threads);
            add_lines();
            for (TSortLevel s = 0; s < 3; ++s)
                document.settings.Setsort_case_sensitive(s, case_sensitive[s]);
            list->Set3Sorts(codes[0], codes[1], codes[2]);
            for (TSortLevel s = 0; s < 3; ++s)
                list->SetSortAscends(s, s != 1);
            // Each line's rank at each stage: its word's place among the stage's distinct words
            // sorted by the stage's plain compare, equal words sharing a place.
            std::vector<std::array<int32_t, 3>> keys(static_cast<size_t>(kLines));
            std::vector<const TConcordanceEntry*> expected;
            for (int32_t row = 0; row < list->Count(); ++row)
                expected.push_back(list->Line(row));
            for (TSortLevel s = 0; s < 3; ++s) {
                const uint32_t flags = list->SpecialCmpFlags(s);
                const auto text = [&](const TConcordanceEntry* e) {
                    const TSortInfoRec w = SortInfoOfCode(e->data(), SortSpanFromSort(codes[s]));
                    return e->data().conc_line.Substr(static_cast<size_t>(e->data().midpoint + w.start_position),
                                                      static_cast<size_t>(w.word_length));
                };
                std::vector<UnicodeString> distinct;
                for (const TConcordanceEntry* e : expected)
                    distinct.push_back(text(e));
                std::sort(distinct.begin(), distinct.end());
                distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
                std::sort(distinct.begin(), distinct.end(), [&](const UnicodeString& a, const UnicodeString& b) {
                    return CompareStringByFlags(list->LCID(), flags, a, b) < 0;
                });
                std::map<UnicodeString, int32_t> rank;
                int32_t next = 0;
                for (size_t i = 0; i < distinct.size(); ++i) {
                    if (i > 0 && CompareStringByFlags(list->LCID(), flags, distinct[i - 1], distinct[i]) != 0)
                        ++next;
                    rank[distinct[i]] = next;
                }
                for (size_t row = 0; row < expected.size(); ++row)
                    keys[row][s] = (s == 1 ? -1 : 1) * rank.at(text(expected[row]));
            }
            std::vector<size_t> order(expected.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
            list->TQBBaseList::DoASort(-1, 0, list->Count() - 1, false);
            for (int32_t row = 0; row < list->Count(); ++row)
                ASSERT_EQ(list->Line(row), expected[order[static_cast<size_t>(row)]])
                    << "row " << row << ": " << UnicodeToUTF8(list->Line(row)->data().conc_line.ToString()) << " / "
                    << UnicodeToUTF8(expected[order[static_cast<size_t>(row)]]->data().conc_line.ToString());
        }
    SetRunThreads(0);
}

// A sort whose order was made ahead moves the lines as the sort alone does; a sort by other stages
// or directions, or of a list that grew meanwhile, makes its own order.
TEST_F(RankedSortTest, AnOrderMadeAheadIsTheOrderOfTheSortAloneAndServesOnlyThatSort) {
    const TStages kAhead = {{kNode, kRight1, kConcSortWordNumber}, 3, true};
    const TStages kOther = {{kRight1, kNode, 0}, 2, true};
    constexpr uint32_t kDirections = 0b010;
    enum class TChange { kNone, kStages, kDirections, kLines };
    for (const TChange change : {TChange::kNone, TChange::kStages, TChange::kDirections, TChange::kLines}) {
        SCOPED_TRACE(::testing::Message() << "change " << static_cast<int>(change));
        const TStages& sorted_by = change == TChange::kStages ? kOther : kAhead;
        const uint32_t directions = change == TChange::kDirections ? 0b001 : kDirections;
        const auto grow = [&] {
            if (change == TChange::kLines)
                Add('x', MakeLineRec(u"left apple cat end", 1, 1, 9));
        };
        AddTiedLines();
        grow();
        EXPECT_FALSE(SortCallingCompares(sorted_by, directions, false, 0, list->Count() - 1));
        const std::vector<std::pair<UnicodeString, int32_t>> alone = Lines();

        AddTiedLines();
        SetStages(kAhead, kDirections, false);
        const std::vector<std::pair<UnicodeString, int32_t>> before = Lines();
        list->PrepareSortKeysAhead();
        ASSERT_TRUE(list->HoldsSortKeysAhead());
        // Making the order moved no line.
        EXPECT_TRUE(Lines() == before);
        grow();
        EXPECT_FALSE(SortCallingCompares(sorted_by, directions, false, 0, list->Count() - 1));
        EXPECT_FALSE(list->HoldsSortKeysAhead());
        EXPECT_TRUE(Lines() == alone);
    }
}

} // namespace
} // namespace phrasel

namespace phrasel {
namespace {

// Keys that fit one 64-bit number with the row and keys that do not (three stages of word numbers
// spanning the whole Int32 range) give the same order: by the keys, equal lines in the order they
// had, in either direction.
TEST_F(RankedSortTest, NarrowAndWideKeysKeepEqualLinesInTheirOrder) {
    const std::vector<int32_t> small{3, 1, 2, 1, 3, 0, 2, 2, 1, 0, 3};
    const std::vector<int32_t> wide{INT32_MAX, -5, INT32_MIN, 7, -5, INT32_MAX, 0, INT32_MIN, 7, 0, -5};
    for (const std::vector<int32_t>* numbers : {&small, &wide})
        for (const int32_t stages : {1, 3})
            for (const bool ascending : {true, false}) {
                SCOPED_TRACE(::testing::Message() << (numbers == &small ? "small" : "wide") << ", " << stages
                                                  << " stages, ascending " << ascending);
                names.clear();
                list = MakeConcList(document);
                std::vector<std::pair<int32_t, const TConcordanceEntry*>> expected;
                for (const int32_t number : *numbers)
                    expected.emplace_back(number, Add('x', u"a b c", 2, 1, number));
                const TStages ranked{
                    {kConcSortWordNumber, kConcSortWordNumber, kConcSortWordNumber}, stages, true};
                EXPECT_FALSE(SortCallingCompares(ranked, ascending ? 0u : 7u, true, 0, list->Count() - 1));
                std::stable_sort(expected.begin(), expected.end(), [ascending](const auto& a, const auto& b) {
                    return ascending ? a.first < b.first : a.first > b.first;
                });
                for (int32_t row = 0; row < list->Count(); ++row)
                    EXPECT_EQ(list->Line(row), expected[static_cast<size_t>(row)].second) << row;
            }
}

} // namespace
} // namespace phrasel
