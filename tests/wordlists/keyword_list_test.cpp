// Tests of the key-words list: its numbers and cells, the sort levels, and its stream in the
// current and the older forms.

#include "wordlists/keyword_list.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/headings.h"
#include "framework/stored_list_info.h"
#include "platform/codepage.h"
#include "platform/stream_pieces.h"
#include "tests/wordlists/wordlist_document_test_support.h"

namespace phrasel {
namespace {

using testing_support::AddKeyWords;
using testing_support::AddTexts;
using testing_support::FirstDifference;
using testing_support::TKeyRow;

using TWords = std::vector<UnicodeString>;

// Fills small key-words lists by hand and checks the numbers, cells, row order and look-ups
// derived from them, then saves lists and reads them back. Lists start out here with the default
// headings, except in OldStream, which picks its entry class by version. Order matters in several
// places: sort levels are set before DoASort, and look-ups depend on the order that sort left. For
// older forms, OldStream saves entries in the layout of the wanted version and then rewrites the
// version in the header, so the reader is tested on bytes made on the spot.
std::unique_ptr<TKeyWordList> MakeKeyWordList() {
    auto list = std::make_unique<TKeyWordList>(EntriesClassOf<TKeyWordEntry>(), kKeyWordsTool);
    list->SetUnicode(true);
    list->SetGridHeadings(MakeDefaultGridHeaderList(kKeyWordListType));
    return list;
}

// Rows are read by position, so the result shows the order left by the last sort or read.
TWords WordsInOrder(const TKeyWordList& list) {
    TWords words;
    for (int32_t row = 0; row < list.Count(); ++row)
        words.push_back(list.KeyWordEntry(row)->Data().w);
    return words;
}

std::string Saved(TKeyWordList& list) {
    TQBMemoryStream stream;
    // EXPECT is needed here because the ASSERT macros return without a value and so cannot stand
    // in a function that returns a string.
    EXPECT_TRUE(list.SaveToStream(stream));
    return stream.Bytes();
}

TEST(KeyWordList, PercentageColumnsAreMinusOneWithoutATokenTotal) {
    struct TCase {
        int32_t study_tokens;
        int32_t reference_tokens;
        float column3;
        float column6;
    };
    // Column 3 is the frequency as a percentage of the study tokens and column 6 the reference
    // frequency as one of the reference tokens: 10 of 200 is 5, 10 of 400 is 2.5, 100 of 2000 is
    // 5. A total of zero or less gives -1 in its own column and leaves the other alone.
    const TCase cases[] = {
        {0, 0, -1.0f, -1.0f},
        {-5, 2000, -1.0f, 5.0f},
        {200, 0, 5.0f, -1.0f},
        {400, 1000, 2.5f, 10.0f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.study_tokens);
        auto list = MakeKeyWordList();
        AddKeyWords(*list, {{u"cat", 10, 100, 7.0f}});
        list->Settings.Setstudy_tokens(c.study_tokens);
        list->Settings.Setreference_tokens(c.reference_tokens);
        EXPECT_FLOAT_EQ(list->NumericalData(3, 0), c.column3);
        EXPECT_FLOAT_EQ(list->NumericalData(6, 0), c.column6);
        // The plain counts in columns 2 and 5 do not depend on the token totals.
        EXPECT_FLOAT_EQ(list->NumericalData(2, 0), 10.0f);
        EXPECT_FLOAT_EQ(list->NumericalData(5, 0), 100.0f);
    }
}

TEST(KeyWordList, ANegativeKeynessSetsTheNegativeFlag) {
    auto list = MakeKeyWordList();
    AddKeyWords(
        *list,
        {{u"the", 50, 9000, -3.4f}, {u"cat", 7, 100, 12.5f}, {u"odd", 1, 1, NAN}, {u"nil", 1, 1, 0.0f}});
    TKeyword_entry_rec rec;
    // A keyness that is not a number counts as negative, while exactly 0 does not.
    const bool expected[] = {true, false, true, false};
    for (int32_t row = 0; row < list->Count(); ++row) {
        // The flag is a field of the list that each KeywordData call sets anew, so it has to be
        // read before the next row is fetched.
        ASSERT_TRUE(list->KeywordData(row, rec));
        EXPECT_EQ(list->is_negative, expected[row]) << row;
    }
    // The cell of a numeric column carries the flag of its row (grid row 1 shows row 0).
    int32_t row = 1;
    const drawgrid_data_rec negative = list->DrawgridDataRec(7, row, kKeyWordGridKind, false);
    EXPECT_TRUE(negative.negative);
    EXPECT_FLOAT_EQ(negative.value, -3.4f);
    row = 2;
    EXPECT_FALSE(list->DrawgridDataRec(7, row, kKeyWordGridKind, false).negative);
    // The cloud item of the negative row has its keyness rounded as its frequency.
    EXPECT_EQ(list->GetNextCloudDatum().freq, -3);
    // Each call moves on to the next row. The first gave -3 for -3.4; this one gives 13 for 12.5,
    // the half being rounded up.
    EXPECT_EQ(list->GetNextCloudDatum().freq, 13);
}

TEST(KeyWordList, ThePValueOfAKeynessIsThatOfOneDegreeOfFreedom) {
    auto list = MakeKeyWordList();
    AddKeyWords(
        *list,
        {{u"a", 1, 1, 3.841459f}, {u"b", 1, 1, -6.634897f}, {u"c", 1, 1, 0.0f}, {u"d", 1, 1, 10.827566f}});
    // The values are the usual chi-square limits for one degree of freedom: 3.841459 for 0.05,
    // 6.634897 for 0.01 and 10.827566 for 0.001.
    EXPECT_NEAR(list->NumericalData(8, 0), 0.05, 1e-6);
    // The keyness of this row is negative; its size alone decides p, so the sign makes no
    // difference.
    EXPECT_NEAR(list->NumericalData(8, 1), 0.01, 1e-6);
    // A keyness of 0 means no difference between the lists, and p is then 1.
    EXPECT_FLOAT_EQ(list->NumericalData(8, 2), 1.0f);
    EXPECT_NEAR(list->NumericalData(8, 3), 0.001, 1e-7);
}

TEST(KeyWordList, OnlyCodeZeroOnTheMainLevelMakesTheSortAlphabetical) {
    auto list = MakeKeyWordList();
    AddKeyWords(*list, {{u"pear", 3, 5, 9.0f}, {u"apple", 3, 9, 9.0f}, {u"fig", 8, 1, 2.0f}});
    list->SetSortLevel(0, keyword_keyness);
    list->SetSortAscends(0, true);
    list->SetSortLevel(1, keyword_alphabetical);
    list->SetSortAscends(1, true);
    // An alphabetical code on level 1 only breaks ties. The flag follows level 0 and is set by
    // SetSortLevel itself, before any sort has run.
    EXPECT_FALSE(list->SortSettings.main_sort_is_alphabetical);
    // Ascending keyness puts fig (2.0) first; apple and pear tie at 9.0 and are then ordered by
    // word, which makes the rows fig, apple, pear.
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_FALSE(list->SortSettings.sort_is_alph_ascending);
    // The rows are not in alphabetical order, so a look-up must not halve.
    EXPECT_EQ(list->Find_WordStr(u"pear", false), list->Count() - 1);
    // A halving search for fig would meet apple in the middle, go on to the right and miss the
    // word in row 0.
    EXPECT_GE(list->Find_WordStr(u"fig", false), 0);

    list->SetSortLevel(0, keyword_alphabetical);
    EXPECT_TRUE(list->SortSettings.main_sort_is_alphabetical);
    list->SetSortLevel(0, keyword_frequency);
    EXPECT_FALSE(list->SortSettings.main_sort_is_alphabetical);
}

TEST(KeyWordList, ACustomOrderSortsTheWordsByItsLetters) {
    auto list = MakeKeyWordList();
    AddKeyWords(*list, {{u"pear", 3, 5, 9.0f}, {u"Apple", 3, 9, 9.0f}, {u"fig", 8, 1, 2.0f}, {u"zoo", 1, 1, 1.0f}});
    // z, then a, after every letter the order does not name; letter case aside.
    list->SetCustomSorting(u"z a");
    list->SetSortLevel(0, keyword_alphabetical);
    list->SetSortAscends(0, true);
    list->DoASort(-1, 0, list->Count() - 1, false);
    std::vector<UnicodeString> words;
    for (int32_t row = 0; row < list->Count(); ++row)
        words.push_back(list->KeyWordEntry(row)->Data().w);
    // Letters outside the custom order come first in their usual sequence, so f and p precede z,
    // and a comes last of all.
    EXPECT_EQ(words, (std::vector<UnicodeString>{u"fig", u"pear", u"zoo", u"Apple"}));
    // The sort is alphabetical and ascending by its settings, yet the flag stays clear because the
    // rows follow the custom letters and not the plain alphabet.
    EXPECT_FALSE(list->SortSettings.sort_is_alph_ascending);
    // The look-up still finds "Apple" in the last row, and ignores letter case as the sort did.
    EXPECT_EQ(list->Find_WordStr(u"apple", false), 3);
}

TEST(KeyWordList, EveryLevelComparesByItsOwnCode) {
    struct TCase {
        uint8_t level1;
        TWords order;
    };
    // Equal keyness on level 0 (descending) leaves level 1 to decide.
    const TCase cases[] = {
        {keyword_frequency, {u"fig", u"pear", u"apple", u"kiwi"}},
        {keyword_reference_frequency, {u"pear", u"fig", u"apple", u"kiwi"}},
        {keyword_texts, {u"apple", u"pear", u"fig", u"kiwi"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level1));
        auto list = MakeKeyWordList();
        // The three words with keyness 9.0 come out in a different order for each code, so a level
        // that used the wrong column would be noticed. The word kiwi has keyness 2.0 and stays
        // last whatever level 1 says, even with its single text.
        AddKeyWords(*list, {{u"pear", 3, 1, 9.0f, 2},
                            {u"apple", 5, 9, 9.0f, 1},
                            {u"fig", 1, 3, 9.0f, 3},
                            {u"kiwi", 8, 1, 2.0f, 1}});
        list->SetSortLevel(0, keyword_keyness);
        list->SetSortAscends(0, false);
        list->SetSortLevel(1, c.level1);
        list->SetSortAscends(1, true);
        list->DoASort(-1, 0, list->Count() - 1, false);
        EXPECT_EQ(WordsInOrder(*list), c.order);
    }
}

TEST(KeyWordList, TheStreamKeepsEveryNumericByteAndTheAffixes) {
    auto list = MakeKeyWordList();
    // The second word starts with a character that takes two UTF-16 units, so a length counted in
    // characters instead of units would show up as a difference.
    AddKeyWords(*list, {{u"cat", 7, 100, 12.5f, 2, u"", u"s"}, {u"\U0001D400x", 1, 2, -1.0f, 1, u"un", u""}});
    // Bytes of the key-words computation beyond the named fields are carried.
    list->KeyWordEntry(0)->Data().numbers.Set<int32_t>(44, 0x12345678);
    list->DoAlphabeticalAscendingSort();
    AddTexts(list->KWStats(), {{u"t1.txt", 10}, {u"t2.txt", 20}});
    const std::string bytes = Saved(*list);

    auto read = MakeKeyWordList();
    TQBMemoryStream stream(bytes);
    ASSERT_TRUE(read->ReadFromStream(stream)) << UnicodeToUTF8(read->LastReadError());
    // The reader has to stop exactly at the end; a byte too few or too many would upset whatever
    // came after the list in a longer stream.
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(bytes.size()));
    ASSERT_EQ(read->Count(), 2);
    // "cat" is there with its suffix only.
    EXPECT_EQ(read->Find_WordStr(u"cat", true), -1);
    // The suffix is passed before the prefix here, the reverse of their order in the rows given to
    // AddKeyWords.
    const int32_t cat = read->Find_Word(u"cat", u"s", u"");
    ASSERT_GE(cat, 0);
    // Rows are looked up by word on both sides because the sort before saving may have moved them.
    // Comparing the whole numeric block includes the value put at byte 44.
    EXPECT_EQ(read->KeyWordEntry(cat)->Data().numbers,
              list->KeyWordEntry(list->Find_Word(u"cat", u"s", u""))->Data().numbers);
    EXPECT_EQ(read->KeyWordEntry(cat)->Data().suffix, u"s");
    EXPECT_TRUE(read->StoredListInfo.data.has_affixes);
    // The larger of the frequencies 7 and 1.
    EXPECT_EQ(read->highest_frequency, 7);
    EXPECT_EQ(read->KWStats().Count(), 2);
    EXPECT_TRUE(read->n_texts_identified);
    EXPECT_EQ(read->SortLevelCode(0), keyword_alphabetical);
    // Saving the list that was read gives the same bytes again; -1 means that no difference was
    // found.
    EXPECT_EQ(FirstDifference(Saved(*read), bytes), -1);
}

TEST(KeyWordList, AStreamCutShortFailsAndLeavesTheStatistics) {
    auto list = MakeKeyWordList();
    AddKeyWords(*list, {{u"cat", 7, 100, 12.5f}});
    AddTexts(list->KWStats(), {{u"t1.txt", 10}});
    const std::string bytes = Saved(*list);
    // The cuts leave nothing, one byte, half the stream, and all but the last byte. The last one
    // fails only at the very end, when nearly everything has been read already.
    for (size_t cut : {size_t{0}, size_t{1}, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        auto read = MakeKeyWordList();
        // The target starts with two words and two texts, while the stream has one of each, so a
        // partly applied read would change the counts.
        AddKeyWords(*read, {{u"own", 3, 30, 1.5f}, {u"more", 2, 20, 1.0f}});
        AddTexts(read->KWStats(), {{u"own.txt", 3}, {u"more.txt", 4}});
        TQBMemoryStream stream(bytes.substr(0, cut));
        EXPECT_FALSE(read->ReadFromStream(stream));
        EXPECT_FALSE(read->LastReadError().empty());
        EXPECT_EQ(read->KWStats().Count(), 2);
        // The entries too stay as they were, also when only the statistics were cut.
        ASSERT_EQ(read->Count(), 2);
        EXPECT_GE(read->Find_WordStr(u"own", true), 0);
        EXPECT_EQ(read->Find_WordStr(u"cat", true), -1);
    }
}

// An entry writing the form of list version 10: frequency, reference frequency and keyness, then
// the word.
class TShortFormEntry : public TKeyWordEntry {
public:
    using TKeyWordEntry::TKeyWordEntry;
    bool SaveToStream(TQBStream& Stream, bool /*use_Unicode*/) override {
        // Twelve bytes: the frequency, the reference frequency and the keyness, four bytes each.
        // The number of texts and the affixes are not written.
        Stream.WriteBuffer(Data().numbers.Bytes(), kKeywordShortNumericSize);
        WriteKnownLengthPointer(Stream, UnicodeStringView(Data().w));
        return true;
    }
};

// The stream of a list whose body header says version (its entries in the form of that version),
// with texts statistics of the given texts.
std::string OldStream(int32_t version, std::initializer_list<testing_support::TTextRow> texts) {
    // Versions before the long form need entries that write the short layout; a changed header
    // alone would not match the bytes behind it.
    const bool short_form = version < kKeyWordEntryLongFormVersion;
    auto list = short_form ? std::make_unique<TKeyWordList>(EntriesClassOf<TShortFormEntry>(), kKeyWordsTool)
                           : std::make_unique<TKeyWordList>(EntriesClassOf<TKeyWordEntry>(), kKeyWordsTool);
    list->SetUnicode(true);
    list->SetGridHeadings(MakeDefaultGridHeaderList(kKeyWordListType));
    for (const TKeyRow& r : {TKeyRow{u"cat", 7, 100, 12.5f, 4}, TKeyRow{u"dog", 2, 50, -2.0f, 5}}) {
        TKeyword_entry_rec rec;
        rec.w = r.w;
        rec.numbers.Setfreq(r.freq);
        rec.numbers.Setref_freq(r.ref_freq);
        rec.numbers.Setkeyness(r.keyness);
        rec.numbers.Setn_texts(r.texts);
        // Puts a value beyond the twelve bytes of the short form, so that a reader that failed to
        // leave this part at zero could be told apart.
        rec.numbers.Set<int32_t>(20, 77);
        if (short_form)
            list->Add(std::make_unique<TShortFormEntry>(list.get(), true, rec));
        else
            list->Add(std::make_unique<TKeyWordEntry>(list.get(), true, rec));
    }
    // Sorting makes cat row 0 and dog row 1, which the tests on old versions rely on.
    list->DoAlphabeticalAscendingSort();
    AddTexts(list->KWStats(), texts);
    std::string bytes = Saved(*list);
    // Saving writes the current version into the header, so the older one can be put in only once
    // the bytes exist.
    testing_support::RewriteListHeader(bytes, *list, version);
    return bytes;
}

TEST(KeyWordList, AVersion11ListWithOneTextMarksEveryWordAsInOneText) {
    struct TCase {
        int32_t version;
        int32_t texts;
        bool identified;
        int32_t cat_texts;
    };
    // Only version 11 with a single text replaces the stored counts, 4 for cat and 5 for dog, by
    // 1. With two texts it keeps them but reports them as not identified. Version 12 keeps them in
    // both cases and counts as identified.
    const TCase cases[] = {
        {11, 1, true, 1},
        {11, 2, false, 4},
        {12, 1, true, 4},
        {12, 2, true, 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.texts);
        // A braced list cannot be an operand of the conditional operator, so the whole call is
        // written twice.
        const std::string bytes = c.texts == 1 ? OldStream(c.version, {{u"one.txt", 10}})
                                               : OldStream(c.version, {{u"one.txt", 10}, {u"two.txt", 5}});
        auto read = MakeKeyWordList();
        TQBMemoryStream stream(bytes);
        ASSERT_TRUE(read->ReadFromStream(stream)) << UnicodeToUTF8(read->LastReadError());
        EXPECT_EQ(read->n_texts_identified, c.identified);
        EXPECT_EQ(read->KeyWordEntry(0)->Data().numbers.n_texts(), c.cat_texts);
        EXPECT_EQ(read->KeyWordEntry(1)->Data().numbers.n_texts(), c.cat_texts == 1 ? 1 : 5);
    }
}

TEST(KeyWordList, AVersion10EntryHasOnlyItsFirstTwelveBytesAndNoAffixes) {
    auto read = MakeKeyWordList();
    // Two texts are given so that a rule for lists with one text has no part in the result.
    TQBMemoryStream stream(OldStream(10, {{u"one.txt", 10}, {u"two.txt", 5}}));
    ASSERT_TRUE(read->ReadFromStream(stream)) << UnicodeToUTF8(read->LastReadError());
    ASSERT_EQ(WordsInOrder(*read), (TWords{u"cat", u"dog"}));
    const TKeyword_entry_rec& cat = read->KeyWordEntry(0)->Data();
    EXPECT_EQ(cat.numbers.freq(), 7);
    EXPECT_EQ(cat.numbers.ref_freq(), 100);
    EXPECT_FLOAT_EQ(cat.numbers.keyness(), 12.5f);
    // Every byte after the short form must be zero in the entry read, although the list that was
    // saved held a text count and the value at byte 20.
    for (size_t at = kKeywordShortNumericSize; at < kKeywordNumericSize; ++at)
        EXPECT_EQ(cat.numbers.Get<uint8_t>(at), 0) << at;
    EXPECT_TRUE(cat.prefix.empty());
    EXPECT_TRUE(cat.suffix.empty());
    EXPECT_FALSE(read->StoredListInfo.data.has_affixes);
}

TEST(KeyWordList, CellsAndTextsOfAKeyWord) {
    auto list = MakeKeyWordList();
    AddKeyWords(*list, {{u"cat", 7, 100, 12.5f, 2, u"", u"s"}});
    int32_t row = 1;
    // Grid row 1 shows data row 0. The cell text is the bare word, and the suffix travels in its
    // own field with a flag.
    const drawgrid_data_rec word = list->DrawgridDataRec(1, row, kKeyWordGridKind, false);
    EXPECT_EQ(word.text, u"cat");
    EXPECT_TRUE(word.has_suffix);
    EXPECT_EQ(word.suffix, u"s");
    EXPECT_FALSE(word.has_prefix);
    // A reference into the list, so the edits below change the stored entry itself.
    TKeyWordEntry& e = *list->KeyWordEntry(0);
    EXPECT_EQ(e.GetAWordAsString(0, 2, true), u"7");
    EXPECT_EQ(e.GetAWordAsString(0, 4, true), u"2");
    EXPECT_EQ(e.GetAWordAsString(0, 5, true), u"100");
    // Text that is no number is ignored and the frequency stays 7; the next edit shows that a
    // valid number does get through the same call.
    e.SetAWordAsString(0, 2, u"not a number", true);
    EXPECT_EQ(e.Data().numbers.freq(), 7);
    e.SetAWordAsString(0, 2, u"9", true);
    EXPECT_EQ(e.Data().numbers.freq(), 9);
    EXPECT_EQ(list->KWSAsStringList()->Strings(0), u"cat");
    // The limit counts as reached when the rows equal it: one row against 1 is reached, against 2
    // it is not.
    list->Settings.Setmax_wanted(1);
    EXPECT_TRUE(list->LimitReached());
    list->Settings.Setmax_wanted(2);
    EXPECT_FALSE(list->LimitReached());
}

} // namespace
} // namespace phrasel
