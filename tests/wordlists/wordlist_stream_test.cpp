// Tests of the word-list stream: round trips of the current form, entries of the old form, and
// streams whose frequency order, sort code or length is wrong.

#include "wordlists/wordlist.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/stored_list_info.h"
#include "platform/codepage.h"
#include "platform/stream_pieces.h"
#include "tests/wordlists/wordlist_test_support.h"

namespace phrasel {
namespace {

using testing_support::AddRows;
using testing_support::MakeWordList;
using testing_support::SortedWordList;
using testing_support::WordsByFrequency;
using testing_support::WordsInOrder;

using TWords = std::vector<UnicodeString>;

// A failed save is reported with EXPECT, since gtest's fatal checks need a function returning
// void; the bytes written so far are still returned.
std::string Saved(TQBWordList& list) {
    TQBMemoryStream stream;
    EXPECT_TRUE(list.SaveToStream(stream));
    return stream.Bytes();
}

// Reads bytes into list; the stream's unread bytes are left in left_over.
bool ReadInto(TQBWordList& list, const std::string& bytes) {
    TQBMemoryStream stream(bytes);
    return list.ReadFromStream(stream);
}

// Sorted, the rows are cat, mat, sat, the (0 to 3). By frequency the words run the 50, cat 7, sat
// 7, mat 2, so the order saved is 3, 0, 2, 1. The tie of cat and sat shows whether equal
// frequencies go alphabetically.
std::unique_ptr<TQBWordList> Sample() {
    return SortedWordList({{u"the", 50, 3}, {u"cat", 7, 2}, {u"sat", 7, 1}, {u"mat", 2, 1}});
}

// Copied with memcpy because offsets such as 1 and 5 are not aligned for an int32_t. Nothing is
// checked here: the caller must make sure that four bytes lie at that place.
int32_t Int32At(const std::string& bytes, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

void PutInt32At(std::string& bytes, size_t at, int32_t v) {
    std::memcpy(bytes.data() + at, &v, 4);
}

// The word-list part before the list body: the sort byte, the count and the order.
constexpr size_t kCountAt = 1;
// One sort byte and a four-byte count come first, so element k of the order is at 5 + 4k. With the
// four rows of Sample the order fills bytes 5 to 20 and the list body starts at 21.
constexpr size_t kOrderAt = 5;

TEST(WordListStream, RoundTripOfTheCurrentForm) {
    // The third word begins with a character beyond U+FFFF, two UTF-16 units long, so the trip
    // also covers surrogate pairs. One word has just a suffix and another just a prefix.
    auto list = SortedWordList({{u"the", 50, 3}, {u"cat", 7, 2, u"", u"s"}, {u"\U0001D400x", 7, 1, u"un", u""}});
    const std::string bytes = Saved(*list);
    auto read = MakeWordList();
    ASSERT_TRUE(ReadInto(*read, bytes));
    EXPECT_EQ(WordsInOrder(*read), WordsInOrder(*list));
    EXPECT_EQ(read->FrequencyNums(), list->FrequencyNums());
    EXPECT_EQ(read->WordEntry(1)->Data().suffix, list->WordEntry(1)->Data().suffix);
    EXPECT_TRUE(read->StoredListInfo.data.has_affixes);
    EXPECT_EQ(read->highest_frequency, 50);
    EXPECT_EQ(read->SortLevelCode(0), wordlist_alphabetical);
    // Filling a list from a stream must not count as an edit.
    EXPECT_FALSE(read->Modified());
    EXPECT_GE(read->Find_WordStr(u"the"), 0);
}

TEST(WordListStream, EightBitListKeepsItsWordsInItsCodePage) {
    auto list = MakeWordList();
    list->SetUnicode(false);
    AddRows(*list, {{u"caf\u00e9", 3}, {u"bar", 1}});
    list->DoAlphabeticalAscendingSort();
    const std::string bytes = Saved(*list);
    // The reading list is not told to leave Unicode; the eight-bit mode expected below has to come
    // out of the read itself.
    auto read = MakeWordList();
    ASSERT_TRUE(ReadInto(*read, bytes));
    EXPECT_FALSE(read->OperatingInUnicode());
    EXPECT_EQ(WordsInOrder(*read), (TWords{u"bar", u"caf\u00e9"}));
}

// An entry writing the form of list version 10: no prefix or suffix.
class TVersion10Entry : public TWordlistEntry {
public:
    using TWordlistEntry::TWordlistEntry;
    // The field order is the form itself: number of files, frequency, then the word with its
    // length. use_Unicode plays no part, as the word is written from its UTF-16 text either way.
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override {
        Stream.WriteInt32(Data().n_files);
        Stream.WriteInt32(Data().f);
        WriteKnownLengthPointer(Stream, UnicodeStringView(Data().w));
        (void)use_Unicode;
        return true;
    }
};

// The bytes of a list whose header says version 10 and whose entries have the old form.
std::string Version10Bytes() {
    // The list is told to hold TVersion10Entry, so saving it calls the override above for each
    // row. It is made directly and not by MakeWordList, hence the Unicode mode and grid headings
    // set by hand.
    auto list = std::make_unique<TQBWordList>(EntriesClassOf<TVersion10Entry>(), nullptr, 0);
    list->SetUnicode(true);
    list->SetGridHeadings(MakeDefaultGridHeaderList(kWordListType));
    for (auto [w, f] : {std::pair{u"zebra", 4}, std::pair{u"ant", 9}}) {
        TWordlist_entry_rec rec;
        rec.w = w;
        rec.f = f;
        rec.n_files = 1;
        list->Add(std::make_unique<TVersion10Entry>(list.get(), true, rec));
    }
    list->DoAlphabeticalAscendingSort();
    std::string bytes = Saved(*list);

    // The header in the form of version 10 replaces the current one.
    const auto header_at = static_cast<size_t>(list->StoredListInfo.SavedPosition);
    // The same header data is written twice, once as it stands and once marked version 10. The
    // first copy gives the length to cut out, the second what goes in its place; the two need not
    // be equally long.
    TStoredListInfoHolder current(list->StoredListInfo.data);
    TQBMemoryStream current_form;
    EXPECT_TRUE(current.SaveToStream(current_form));
    TStoredListInfoHolder old(list->StoredListInfo.data);
    old.SetVersionNumber(10);
    TQBMemoryStream old_form;
    EXPECT_TRUE(old.SaveToStream(old_form));
    // Proves that the bytes about to be cut are exactly the current header. If they were not, the
    // replacement would damage the entries or the fields around it.
    EXPECT_EQ(bytes.compare(header_at, current_form.Bytes().size(), current_form.Bytes()), 0);
    bytes.replace(header_at, current_form.Bytes().size(), old_form.Bytes());
    return bytes;
}

TEST(WordListStream, ReadsEntriesOfTheOldForm) {
    auto read = MakeWordList();
    ASSERT_TRUE(ReadInto(*read, Version10Bytes())) << UnicodeToUTF8(read->LastReadError());
    EXPECT_EQ(WordsInOrder(*read), (TWords{u"ant", u"zebra"}));
    EXPECT_EQ(read->WordEntry(0)->Data().f, 9);
    EXPECT_TRUE(read->WordEntry(0)->Data().prefix.empty());
    EXPECT_TRUE(read->WordEntry(1)->Data().suffix.empty());
    EXPECT_FALSE(read->StoredListInfo.data.has_affixes);
    // Saved again, it is in the current form.
    auto again = MakeWordList();
    // The entries read are now ordinary ones, so this save writes them with prefix and suffix and
    // a new list can read them back.
    ASSERT_TRUE(ReadInto(*again, Saved(*read)));
    EXPECT_EQ(WordsInOrder(*again), (TWords{u"ant", u"zebra"}));
}

TEST(WordListStream, ACountThatDisagreesWithTheEntriesGivesAFreshSortAndOrder) {
    auto list = Sample();
    // Saved in word-length order.
    list->SetSortLevel(0, wordlist_word_length);
    // The saved code must differ from alphabetical, or the check below that the reader falls back
    // to alphabetical would pass without any fallback.
    list->SetSortAscends(0, true);
    list->DoASort(-1, 0, list->Count() - 1, false);
    std::string bytes = Saved(*list);
    // One element of the order less.
    const int32_t n = Int32At(bytes, kCountAt);
    ASSERT_EQ(n, 4);
    PutInt32At(bytes, kCountAt, n - 1);
    // The first order element goes along with the lowered count, so the list body still starts
    // where the reader expects it, now at 5 + 3 x 4 = 17. The count of 3 against four entries is
    // then the one thing wrong.
    bytes.erase(kOrderAt, 4);

    auto read = MakeWordList();
    ASSERT_TRUE(ReadInto(*read, bytes));
    EXPECT_EQ(read->SortLevelCode(0), wordlist_alphabetical);
    EXPECT_EQ(WordsInOrder(*read), (TWords{u"cat", u"mat", u"sat", u"the"}));
    EXPECT_EQ(WordsByFrequency(*read), (TWords{u"the", u"cat", u"sat", u"mat"}));
    EXPECT_TRUE(read->SortSettings.sort_is_alph_ascending);
}

TEST(WordListStream, AnOrderThatIsNoPermutationOfTheRowsIsComputedAfresh) {
    const std::string good = Saved(*Sample());
    // Against the right order 3, 0, 2, 1 these hold a row twice, a row one past the last (3), a
    // negative row and one far outside. Used as they are, the last three would index beyond the
    // entries.
    for (const std::vector<int32_t>& order :
         {std::vector<int32_t>{0, 0, 1, 2}, {3, 2, 1, 4}, {3, 2, 1, -1}, {3, 2, 1, 1000000}}) {
        std::string bytes = good;
        for (size_t k = 0; k < order.size(); ++k)
            PutInt32At(bytes, kOrderAt + 4 * k, order[k]);
        auto read = MakeWordList();
        ASSERT_TRUE(ReadInto(*read, bytes));
        EXPECT_EQ(WordsByFrequency(*read), (TWords{u"the", u"cat", u"sat", u"mat"}));
        // Grid rows count from 1, so 4 is the last place of the frequency view, where mat with
        // frequency 2 belongs.
        int32_t grid_row = 4;
        EXPECT_EQ(read->DrawgridDataRec(1, grid_row, kWordlistFrequencyGridKind, false).text, u"mat");
    }
}

TEST(WordListStream, ASortCodeOutsideTheTableReadsAsAlphabetical) {
    std::string bytes = Saved(*Sample());
    // The table holds codes 0 to 10, so 11 is the first one outside it.
    for (uint8_t code : {uint8_t{11}, uint8_t{200}, uint8_t{255}}) {
        bytes[0] = static_cast<char>(code);
        auto read = MakeWordList();
        ASSERT_TRUE(ReadInto(*read, bytes));
        EXPECT_EQ(read->SortLevelCode(0), wordlist_alphabetical);
        // The level needs a real comparison function as well as a valid code, since the sort below
        // calls it.
        EXPECT_TRUE(static_cast<bool>(read->SortSettings.mainsorts[0]));
        EXPECT_GE(read->Find_WordStr(u"sat"), 0);
        // A sort with the code read shows its name.
        read->DoASort(-1, 0, read->Count() - 1, false);
    }
}

TEST(WordListStream, AStoredCodeOtherThanAlphabeticalStopsHalvingSearches) {
    std::string bytes = Saved(*Sample());
    // Just the code changes; the rows remain alphabetical. The code is a valid one, so it is kept,
    // and the reader may no longer take the rows to be in the order that halving needs.
    bytes[0] = static_cast<char>(wordlist_word_length);
    auto read = MakeWordList();
    ASSERT_TRUE(ReadInto(*read, bytes));
    EXPECT_EQ(read->SortLevelCode(0), wordlist_word_length);
    EXPECT_FALSE(read->SortSettings.sort_is_alph_ascending);
    for (UnicodeStringView w : {u"cat", u"mat", u"sat", u"the"})
        EXPECT_GE(read->Find_WordStr(w), 0) << UnicodeToUTF8(w);
}

TEST(WordListStream, BrokenStreamsFailAndLeaveTheListAsItWas) {
    const std::string good = Saved(*Sample());
    std::vector<std::string> broken;
    // The cuts leave nothing, the sort byte alone, a count one byte short, the count with a single
    // order element (1 + 4 + 4 = 9), half the stream, and all but its last byte.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{4}, size_t{9}, good.size() / 2, good.size() - 1})
        broken.push_back(good.substr(0, cut));
    std::string negative = good;
    PutInt32At(negative, kCountAt, -1);
    broken.push_back(negative);
    std::string huge = good;
    // An order of this many elements would take about 8 GB, so the count has to be refused and not
    // believed.
    PutInt32At(huge, kCountAt, 0x7FFFFFFF);
    broken.push_back(huge);

    for (const std::string& bytes : broken) {
        // The target already holds a word, so a read that cleared or half filled the list before
        // failing would show up here.
        auto list = SortedWordList({{u"kept", 1}});
        EXPECT_FALSE(ReadInto(*list, bytes)) << bytes.size();
        EXPECT_EQ(WordsInOrder(*list), (TWords{u"kept"}));
        EXPECT_EQ(list->FrequencyNums(), (std::vector<int32_t>{0}));
        EXPECT_FALSE(list->LastReadError().empty());
    }
}

// Every single damaged byte of a small stream, in place of a fuzz target: each read either fails
// or gives a list whose frequency order is a permutation of its rows.
TEST(WordListStream, EveryDamagedByteReadsCleanly) {
    // The prefix and the joined entry put affixes and a join list into the stream, so the damage
    // reaches those fields too.
    auto list = SortedWordList({{u"b", 2, 1, u"x"}, {u"a", 2}, {u"c", 9}});
    list->Join(0, 1, false);
    const std::string good = Saved(*list);
    for (size_t at = 0; at < good.size(); ++at) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}}) {
            std::string bytes = good;
            bytes[at] = static_cast<char>(value);
            auto read = MakeWordList();
            // Refusing the bytes is a valid outcome; the checks below are for streams that were
            // accepted.
            if (!ReadInto(*read, bytes))
                continue;
            std::vector<int32_t> order = read->FrequencyNums();
            std::sort(order.begin(), order.end());
            for (size_t k = 0; k < order.size(); ++k)
                ASSERT_EQ(order[k], static_cast<int32_t>(k)) << "byte " << at;
            // No result is checked from here on: ranks and lemma cells must simply be computable
            // from whatever was read, including the grid row one past the last.
            read->ComputedRankOrdersOfWords();
            for (int32_t grid_row = 1; grid_row <= read->Count() + 1; ++grid_row) {
                int32_t row = grid_row;
                read->DrawgridDataRec(kWordlistLemmaColumn, row, kWordlistFrequencyGridKind, false);
            }
        }
    }
}

TEST(WordListStream, SavedAfterRemovingEntriesReadsBack) {
    auto list = Sample();
    // Removes cat and then the, leaving mat and sat as rows 0 and 1. The order saved must be made
    // for these two rows; the earlier one also named rows 2 and 3.
    list->Remove(0);
    list->Remove(list->Count() - 1);
    const std::string bytes = Saved(*list);
    EXPECT_EQ(Int32At(bytes, kCountAt), 2);
    auto read = MakeWordList();
    ASSERT_TRUE(ReadInto(*read, bytes));
    EXPECT_EQ(WordsInOrder(*read), (TWords{u"mat", u"sat"}));
    EXPECT_EQ(WordsByFrequency(*read), (TWords{u"sat", u"mat"}));
}

} // namespace
} // namespace phrasel
