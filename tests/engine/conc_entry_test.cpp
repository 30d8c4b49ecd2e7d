/*
 * Checks how a concordance line is held, written to a stream, read back and questioned. Most
 * stream tests follow one path: SampleRecord fills a record with telling values, Saved turns it
 * into bytes, a test reads the bytes back whole, cut short or altered, and ExpectSameLine compares
 * the two records. Saving changes the record itself (sentinel and extras level), so a record is
 * saved before it is compared with one read back. Old layouts come from binary fixture files,
 * because the writer used here produces the current layout. Two small fakes give entries the list
 * and the word list that they ask for file names, flags and ranks.
 */
#include "engine/conc_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "documents/wordlist_face.h"
#include "engine/tag_positions.h"
#include "framework/result_list.h"
#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/streams.h"
#include "tests/support/short_stream.h"

namespace phrasel {
namespace {

using testing_support::TFullDiskStream;

// Opens in binary mode so that no byte is translated as a line end. A missing file records a
// failure and gives an empty string; the test then goes on and fails again where it reads.
std::string FixtureBytes(const std::string& name) {
    std::ifstream in(std::string(PHRASEL_FIXTURES_DIR) + "/engine/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Shorthand for a word place. Starts are counted from the line's midpoint, so words left of the
// hit have negative starts; see the worked places in the version 21 test.
TSortInfoRec Word(int16_t start, int16_t length, uint8_t barrier = 0) {
    TSortInfoRec rec;
    rec.start_position = start;
    rec.word_length = length;
    rec.barrier = barrier;
    return rec;
}

// Both colours are the same for each tag made here, so tests tell tags apart by position, length
// and number.
TTagPositionRec Tag(int16_t position, int16_t length, int16_t number) {
    TTagPositionRec rec;
    rec.Settag_position(position);
    rec.Setused_length(length);
    rec.Settag_number(number);
    rec.Settag_colours({0x112233, 0x445566});
    return rec;
}

// A line with every fixed field set to a value of its own, so that a field written to the wrong
// offset shows.
TPhraselEntryRec SampleRecord(UnicodeStringView line, bool with_lists) {
    // The sentinel is not set here: saving has to supply it. The other values are chosen to differ
    // in size and sign, so that swapped or shifted fields do not cancel out.
    TPhraselEntryRec rec;
    rec.byte_position = 0x01020304;
    rec.hit_characters = 3;
    rec.word_num = 4711;
    rec.filename_num = 2;
    rec.sw_number = 1;
    rec.SetConcordanceLineMeanWordRank(17);
    rec.percent_of_file = 42;
    rec.has_percent = true;
    rec.ExtraPhraselEntryDatNum = 0; // the writer must make it 2
    rec.tag_context_sort_Ptrpos = 7;
    rec.midpoint = 5;
    // Starts run in steps of 4 from -20, so slot 0 holds -20, slot 5 holds 0 and slot 10 holds 20.
    // Lengths cycle through 0 to 3 and barriers through 0 to 5, which makes neighbouring slots
    // differ.
    for (int32_t i = 0; i < kFixedSortPositions; ++i)
        rec.fixed_sort_positions[static_cast<size_t>(i)] =
            Word(static_cast<int16_t>(i * 4 - 20), static_cast<int16_t>(i % 4), static_cast<uint8_t>(i % 6));
    rec.tag_context_distance_from_SW = -12;
    rec.sw_starts = 5;
    rec.sw_finishes = 8;
    rec.ColouringTag_at_centre_word = true;
    rec.showing_empty_tag_by_SW = true;
    rec.sw_contains_a_tag = true;
    rec.spareB = 9;
    rec.spare_int = 123456;
    rec.conc_line_chars = 120;
    // Fills the 32 spare bytes with 1 to 32, so both ends of the block can be recognised in the
    // encoded form, at offsets 120 and 151.
    TPhraselEntryRec::TSpareBytes spare;
    for (size_t i = 0; i < spare.size(); ++i)
        spare[i] = static_cast<uint8_t>(i + 1);
    rec.SetSpare(spare);
    rec.textfile_date = 45000.25;
    rec.extras.words = 1000;
    // The four units are numbered from 1. Unit 1 gets number 10, position 1 and length 21; unit 4
    // gets 40, 4 and 24, so the three groups of values do not overlap.
    for (int32_t k = 1; k <= 4; ++k) {
        rec.extras.UnitNumber(k) = 10 * k;
        rec.extras.PositionInUnit(k) = k;
        rec.extras.UnitLength(k) = 20 + k;
    }
    rec.conc_line = UnicodeString(line);
    // These parts have no room in the fixed block and follow it in the stream as counted lists or
    // text. Without them the same record tests the path where the counts are zero. The left places
    // run outwards from the hit: -30 comes before -36.
    if (with_lists) {
        rec.SetTagContext(u"<speaker=A>");
        rec.other_context_words.Add(Word(-9, 2, 1));
        rec.other_context_words.Add(Word(12, 4, 0));
        rec.other_left_collocs().Add(Word(-30, 5));
        rec.other_left_collocs().Add(Word(-36, 4, 2));
        rec.other_right_collocs().Add(Word(20, 3));
        rec.TagPositions().Add(Tag(5, 4, 1));
        rec.TagPositions().Add(Tag(14, 3, 1024));
    }
    return rec;
}

// Encodes just the fixed part of a record. Comparing two such blocks covers the encoded fields at
// once, without naming them one by one; the variable parts have to be compared separately.
std::string FixedBlockOf(const TPhraselEntryRec& rec) {
    std::string block(kPhraselEntryRecDiskSize, '\0');
    EncodePhraselEntryRec(rec, reinterpret_cast<uint8_t*>(block.data()));
    return block;
}

// Compares what is stored, not how it is held in memory. If one record was read from a stream, the
// other must have been saved first, or its sentinel and extras level may still hold the values
// from before the save. The ASSERT on the tag count leaves this helper before the loop could index
// past the shorter list, but the calling test carries on.
void ExpectSameLine(const TPhraselEntryRec& a, const TPhraselEntryRec& b) {
    EXPECT_EQ(FixedBlockOf(a), FixedBlockOf(b));
    EXPECT_EQ(a.conc_line.ToString(), b.conc_line);
    EXPECT_EQ(a.TagContext(), b.TagContext());
    EXPECT_EQ(a.other_context_words, b.other_context_words);
    EXPECT_EQ(a.other_left_collocs(), b.other_left_collocs());
    EXPECT_EQ(a.other_right_collocs(), b.other_right_collocs());
    ASSERT_EQ(a.TagPositionCount(), b.TagPositionCount());
    for (int32_t i = 0; i < a.TagPositionCount(); ++i)
        EXPECT_TRUE(a.TagPositionsIfAny()->GetTagPositionRec(i) ==
                    b.TagPositionsIfAny()->GetTagPositionRec(i));
}

// Takes the record by reference because saving writes into it: the sentinel becomes 500 and the
// extras level 2. The options are a copy, so an error text does not reach the caller but is shown
// in the failure message.
std::string Saved(TPhraselEntryRec& rec, TEntryStreamOptions options = {}) {
    TQBMemoryStream stream;
    EXPECT_TRUE(SavePhraselEntry(stream, rec, options)) << UnicodeToUTF8(options.error);
    return stream.Bytes();
}

// A word list of a few words with their ranks, found without case.
class TFakeWordlist : public TWordlistFace {
public:
    // The row is taken from the size of fRanks before the rank is added, so the map's value is the
    // index of that word's rank. A word given twice would keep both ranks, with the map pointing
    // to the later one.
    explicit TFakeWordlist(std::vector<std::pair<UnicodeString, int32_t>> words) {
        for (auto& [w, rank] : words) {
            fIndex[Lowercase(w, 0x0409)] = static_cast<int32_t>(fRanks.size());
            fRanks.push_back(rank);
        }
    }
    int32_t Count() const override { return static_cast<int32_t>(fRanks.size()); }
    // Gives a row, not a rank: the caller looks the rank up in RankOrders() at that row. -1 means
    // that the word is not in the list.
    int32_t Find_WordStr(UnicodeStringView word) override {
        auto it = fIndex.find(Lowercase(word, 0x0409));
        return it == fIndex.end() ? -1 : it->second;
    }
    // Only looked up without case here.
    int32_t Find_WordStr(UnicodeStringView word, bool /*case_sensitive*/) override {
        return Find_WordStr(word);
    }
    int32_t CorrectFreq(int32_t /*row*/, bool /*full_lemma_processing*/) const override { return 1; }
    int64_t CorpusTokens(bool /*recomputed*/) override { return Count(); }
    const std::vector<int32_t>& RankOrders() const override { return fRanks; }

private:
    std::map<UnicodeString, int32_t> fIndex;
    std::vector<int32_t> fRanks;
};

// A concordance-line list reduced to what its entries ask of it.
class TFakeConcordanceList : public TQBBaseList, public TConcordanceEntryContext {
public:
    // The defaults make a Unicode list; the 8-bit tests pass false and a code page. The base is
    // told to make TConcordanceEntry entries.
    explicit TFakeConcordanceList(bool unicode = true, uint16_t codepage = 1252)
        : TQBBaseList(EntriesClassOf<TConcordanceEntry>(), 10, unicode, codepage, 0x0409, 10, 0) {
        // Called from the constructor body, when the members below have their initial values and
        // virtual calls already reach the overrides of this class. Neither would hold inside the
        // base constructor.
        AfterConstruction();
    }
    // File numbers start at 1, so number 2 is files[1], the fiction text. Number 0, a negative
    // number or one past the end gives an empty name instead of an index out of range.
    UnicodeString SourceFileName(int32_t filename_num) const override {
        if (filename_num < 1 || filename_num > static_cast<int32_t>(files.size()))
            return {};
        return files[static_cast<size_t>(filename_num - 1)];
    }
    bool ShowFullFilenamePath() const override { return show_full_path; }
    bool EntriesInUnicode() const override { return OperatingInUnicode(); }
    uint16_t EntriesCodepage() const override { return Codepage; }
    int32_t EntryStreamVersion() const override { return version; }
    bool EntriesHoldTagFlag() const override { return hold_tag_flag; }
    int32_t SearchWordTagFlagCount() const override { return static_cast<int32_t>(sw_tag_flags.size()); }
    // Indexes without a check, so the caller must first compare the number with
    // SearchWordTagFlagCount(). The test for old lists relies on the entry doing so.
    bool SearchWordTagFlag(int32_t i) const override { return sw_tag_flags[static_cast<size_t>(i)]; }
    void SetHasTagFileData(bool value) override { has_tag_file_data = value; }
    TWordlistFace* ReferenceWordList() const override { return reference; }
    // Packs column and row into one number, so a test can see that the entry passed both on, and
    // in the right order: column 7 and row 4 give 704.
    float NumericalData(int32_t ACol, int32_t ARow) override { return static_cast<float>(ACol * 100 + ARow); }

    // Open fields that tests set directly, also between two calls on the same entry, which shows
    // that the entry asks its list afresh instead of keeping an earlier answer.
    std::vector<UnicodeString> files{u"/corpus/news/a.txt", u"/corpus/fiction/b.txt"};
    bool show_full_path = false;
    // The current version by default; a test that wants the treatment of older lists lowers it.
    int32_t version = kConcordanceListVersion;
    bool hold_tag_flag = true;
    std::vector<bool> sw_tag_flags;
    // Written by the entry through SetHasTagFileData while it reads; it starts as false so that a
    // test can tell whether the call came.
    bool has_tag_file_data = false;
    // Not owned. While it is null there are no ranks to look up, and the mean rank falls back to
    // 1.
    TWordlistFace* reference = nullptr;
};

// ---- The stream form ----------------------------------------------------------------------------

struct TRoundTripCase {
    // Becomes the end of the test's name, so it must be unique among the cases and consist of
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    bool use_Unicode;
    bool with_lists;
};

class EntryRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

// The same record is written and read with matching options. The form is given again on reading,
// in options of their own, so nothing left over from the save can help the read.
TEST_P(EntryRoundTrip, ReadsBackWhatWasWritten) {
    const TRoundTripCase& c = GetParam();
    TPhraselEntryRec rec = SampleRecord(u" the caf\u00e9 sat on the mat", c.with_lists);
    TEntryStreamOptions options;
    options.use_Unicode = c.use_Unicode;
    const std::string bytes = Saved(rec, options);

    // The sentinel, the extras level and an empty pointer slot, whatever the record held.
    ASSERT_GE(bytes.size(), kPhraselEntryRecDiskSize);
    // The sentinel 500 is 0x1F4, stored with its low byte first: F4 01 00 00.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xF4\x01\x00\x00", 4));
    // The extras level lies at offset 30. The record held 0 there, so a 2 shows that the writer
    // sets the level itself.
    EXPECT_EQ(bytes[30], 2);
    EXPECT_EQ(bytes.substr(220, 4), std::string(4, '\0'));
    EXPECT_EQ(rec.sentinel, 500);
    EXPECT_EQ(rec.ExtraPhraselEntryDatNum, 2);
    // The stored-text form byte says how the line was written.
    EXPECT_EQ(bytes[224], c.use_Unicode ? 2 : 1);

    TQBMemoryStream in(bytes);
    TPhraselEntryRec back;
    TEntryStreamOptions read_options;
    read_options.use_Unicode = c.use_Unicode;
    ASSERT_TRUE(ReadPhraselEntry(in, back, read_options)) << UnicodeToUTF8(read_options.error);
    // The reader must stop exactly at the end of the entry. Entries that follow one another in a
    // stream would otherwise be read from the wrong place.
    EXPECT_EQ(in.Position(), in.Size());
    ExpectSameLine(rec, back);
    EXPECT_EQ(read_options.had_tag_positions, c.with_lists);
    if (c.with_lists) {
        EXPECT_EQ(back.TagPositionsIfAny()->extrainfo.version(), 1);
    }
}

// Crosses both text forms with and without the variable lists, because the form changes the stored
// texts and the lists change what follows them.
INSTANTIATE_TEST_SUITE_P(Forms, EntryRoundTrip,
                         ::testing::Values(TRoundTripCase{"Unicode_WithLists", true, true},
                                           TRoundTripCase{"Unicode_Plain", true, false},
                                           TRoundTripCase{"EightBit_WithLists", false, true},
                                           TRoundTripCase{"EightBit_Plain", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads fields at literal offsets instead of going through the decoder. A round trip alone would
// still pass if encoder and decoder moved a field together, yet stored files would no longer be
// readable.
TEST(PhraselEntryRec, FixedFieldsLieAtTheirOffsets) {
    TPhraselEntryRec rec = SampleRecord(u"x", false);
    const std::string b = FixedBlockOf(rec);
    // Copies the bytes out instead of casting the pointer, which avoids alignment and aliasing
    // trouble. The value is taken in the processor's own byte order.
    auto i32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    auto i16 = [&](size_t at) {
        int16_t v;
        std::memcpy(&v, b.data() + at, 2);
        return v;
    };
    EXPECT_EQ(static_cast<uint32_t>(i32(4)), 0x01020304u);
    EXPECT_EQ(i32(12), 4711);
    EXPECT_EQ(i32(24), 17);
    EXPECT_EQ(static_cast<uint8_t>(b[28]), 42);
    EXPECT_EQ(i16(32), 5);
    // Code 45 is the first fixed word, code 55 the last.
    EXPECT_EQ(i16(34), -20);
    // The slots are 6 bytes each, so slot 10 starts at 34 + 60 = 94, and the eleven slots end at
    // 100, where the tag-context distance begins.
    EXPECT_EQ(i16(34 + 10 * 6), 20);
    EXPECT_EQ(i32(100), -12);
    EXPECT_EQ(b[110], 1);
    EXPECT_EQ(i32(112), 123456);
    EXPECT_EQ(i32(116), 120);
    // The spare bytes fill offsets 120 to 151, and the 8-byte date follows directly at 152.
    EXPECT_EQ(static_cast<uint8_t>(b[120]), 1);
    EXPECT_EQ(static_cast<uint8_t>(b[151]), 32);
    double date;
    std::memcpy(&date, b.data() + 152, 8);
    EXPECT_EQ(date, 45000.25);
    // The statistics start at 160 as 32-bit values. The last length lies at 160 + 56 = 216 and
    // ends at 220, where the empty pointer slot follows.
    EXPECT_EQ(i32(160), 1000);
    EXPECT_EQ(i32(164), 10);      // sentence number
    EXPECT_EQ(i32(160 + 24), 1);  // word position in the sentence
    EXPECT_EQ(i32(160 + 56), 24); // section length
}

TEST(PhraselEntryStream, WithoutTagsWritesZeroAndNoTagBlock) {
    TPhraselEntryRec rec = SampleRecord(u"ab", false);
    // Asking for the list creates it when there is none, which gives the record an empty list
    // instead of a null one. The two must look the same in the stream.
    rec.TagPositions(); // an empty list is written as none
    const std::string bytes = Saved(rec);
    // 224 + two texts (5 + 4, 5 + 0) + n + t + m + k.
    ASSERT_EQ(bytes.size(), 224u + 9 + 5 + 16);
    // The two texts take 9 + 5 = 14 bytes, so the counts start at 238; the tag count is the second
    // of them, at 242.
    EXPECT_EQ(bytes.substr(224 + 14 + 4, 4), std::string(4, '\0'));

    TFakeConcordanceList list;
    auto entry = std::make_unique<TConcordanceEntry>(&list, true);
    TQBMemoryStream in(bytes);
    ASSERT_TRUE(entry->ReadFromStream(in, true));
    // A zero count must not create an empty list on reading, and the owning list must not be told
    // that it has tag data.
    EXPECT_EQ(entry->data().TagPositionsIfAny(), nullptr);
    EXPECT_FALSE(list.has_tag_file_data);
}

// The counterpart of the test before: two stored tags make the entry set the flag on its list
// while it is being read.
TEST(PhraselEntryStream, TagPositionsTellTheList) {
    TPhraselEntryRec rec = SampleRecord(u" the cat sat", true);
    const std::string bytes = Saved(rec);
    TFakeConcordanceList list;
    TConcordanceEntry entry(&list, true);
    TQBMemoryStream in(bytes);
    ASSERT_TRUE(entry.ReadFromStream(in, true));
    EXPECT_EQ(entry.data().TagPositionCount(), 2);
    EXPECT_TRUE(list.has_tag_file_data);
}

TEST(PhraselEntryStream, OldListsTakeCharactersAndTagFlagsFromTheDocument) {
    TPhraselEntryRec rec = SampleRecord(u"0123456789", false);
    // A length that cannot be right for a line of ten characters, so the 10 expected below has to
    // come from the text itself.
    rec.conc_line_chars = 500;
    rec.sw_contains_a_tag = false;
    rec.sw_number = 1;
    const std::string bytes = Saved(rec);

    TFakeConcordanceList list;
    // The bytes are in the current layout with its sentinel, although the list says 21. The
    // version therefore decides here how the character count is treated, not how the bytes are
    // laid out.
    list.version = 21;
    list.hold_tag_flag = false;
    // The search-word number is used as an index from 0: number 1 finds the second flag, true,
    // which replaces the false stored in the entry.
    list.sw_tag_flags = {false, true};
    TConcordanceEntry entry(&list, true);
    TQBMemoryStream in(bytes);
    ASSERT_TRUE(entry.ReadFromStream(in, true));
    EXPECT_EQ(entry.data().conc_line_chars, 10);
    EXPECT_TRUE(entry.data().sw_contains_a_tag);

    // A search-word number outside the document's table leaves the stored flag.
    rec.sw_number = 5;
    const std::string outside = Saved(rec);
    TQBMemoryStream in2(outside);
    // Reads into the entry whose flag was just set to true, so the false below comes from the
    // stream and is not a leftover. With two flags in the table, number 5 must not be looked up at
    // all.
    ASSERT_TRUE(entry.ReadFromStream(in2, true));
    EXPECT_FALSE(entry.data().sw_contains_a_tag);
}

TEST(PhraselEntryStream, ZeroSentinelFailsCleanly) {
    // Zero is tried together with the lowest 32-bit integer, which has no positive counterpart:
    // code that simply negated it would overflow.
    for (int32_t first : {0, std::numeric_limits<int32_t>::min()}) {
        TPhraselEntryRec rec = SampleRecord(u"abc", true);
        std::string bytes = Saved(rec);
        std::memcpy(bytes.data(), &first, 4);
        TQBMemoryStream in(bytes);
        TPhraselEntryRec target = SampleRecord(u"kept", false);
        TEntryStreamOptions options;
        EXPECT_FALSE(ReadPhraselEntry(in, target, options));
        EXPECT_EQ(options.error, UnicodeString(_QBConcordanceEntrySentinelProblem));
        // The target had a line before the call and still has it: a failed read must leave the
        // caller's record alone.
        EXPECT_EQ(target.conc_line.ToString(), u"kept");
    }
}

TEST(PhraselEntryStream, EveryTruncationFailsAndLeavesTheRecord) {
    TPhraselEntryRec rec = SampleRecord(u" the cat sat on the mat", true);
    const std::string bytes = Saved(rec);
    // Cuts after every possible number of bytes, from none to all but the last, so the end falls
    // inside the fixed block, the texts, the counts and the list items in turn.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        TQBMemoryStream in(bytes.substr(0, cut));
        TPhraselEntryRec target = SampleRecord(u"kept", false);
        TEntryStreamOptions options;
        ASSERT_FALSE(ReadPhraselEntry(in, target, options)) << "cut at " << cut;
        EXPECT_FALSE(options.error.empty());
        // Must stay false even when the cut comes after the tags, so that a failed read does not
        // report tags that the caller's record does not have.
        EXPECT_FALSE(options.had_tag_positions);
        EXPECT_EQ(target.conc_line.ToString(), u"kept");
    }
    // Three bytes cannot hold the 4-byte sentinel, so the error is the general read problem and
    // not the sentinel problem.
    TQBMemoryStream three(bytes.substr(0, 3));
    TPhraselEntryRec target;
    TEntryStreamOptions options;
    EXPECT_FALSE(ReadPhraselEntry(three, target, options));
    EXPECT_EQ(options.error, UnicodeString(_QBConcordanceEntryReadProblem));
}

// A count has to be checked against what the stream can still hold before memory is taken for it.
// At 6 bytes a place, 100,000,000 places would ask for 600 MB on the word of a 254-byte entry.
TEST(PhraselEntryStream, CountsLargerThanTheStreamFail) {
    TPhraselEntryRec rec = SampleRecord(u"ab", false);
    const std::string bytes = Saved(rec);
    // n, t, m and k follow the two texts (224 + 9 + 5).
    for (size_t at : {238u, 242u, 246u, 250u}) {
        std::string corrupt = bytes;
        // The tag count at 242 is tried with a huge negative value, the other three counts with a
        // huge positive one.
        const int32_t huge = at == 242u ? -100000000 : 100000000;
        std::memcpy(corrupt.data() + at, &huge, 4);
        TQBMemoryStream in(corrupt);
        TPhraselEntryRec target;
        TEntryStreamOptions options;
        EXPECT_FALSE(ReadPhraselEntry(in, target, options)) << "count at " << at;
    }
}

TEST(PhraselEntryStream, AFullDiskIsReported) {
    TPhraselEntryRec rec = SampleRecord(u" the cat sat", true);
    const size_t whole = Saved(rec).size();
    // Steps of 7 make the disk fill up at varied points, inside fields as well as between them,
    // with fewer runs than trying each capacity. The exact size is tried after the loop and must
    // be enough.
    for (size_t capacity = 0; capacity < whole; capacity += 7) {
        TFullDiskStream out(capacity);
        TEntryStreamOptions options;
        EXPECT_FALSE(SavePhraselEntry(out, rec, options)) << "capacity " << capacity;
        EXPECT_FALSE(options.error.empty());
    }
    TFullDiskStream enough(whole);
    TEntryStreamOptions options;
    EXPECT_TRUE(SavePhraselEntry(enough, rec, options));

    TFakeConcordanceList list;
    TConcordanceEntry entry(&list, SampleRecord(u"abc", false), true);
    // 100 bytes do not even hold the 224-byte fixed block. Called through the entry there is no
    // options argument to carry the error, so the entry keeps it for LastStreamError().
    TFullDiskStream small(100);
    EXPECT_FALSE(entry.SaveToStream(small, true));
    EXPECT_FALSE(entry.LastStreamError().empty());
}

// ---- Old forms ---------------------------------------------------------------------------------

TEST(OldPhraselEntry, Version21WithAdditionalDataTagsAndOuterWords) {
    const std::string bytes = FixtureBytes("entry_old_v21.bin");
    TQBMemoryStream in(bytes);
    TPhraselEntryRec rec;
    TEntryStreamOptions options;
    // The caller has to give the version; the options would otherwise hold their default and the
    // old layout would not be asked for.
    options.version = 21;
    ASSERT_TRUE(ReadPhraselEntry(in, rec, options)) << UnicodeToUTF8(options.error);
    EXPECT_EQ(in.Position(), in.Size());
    EXPECT_EQ(rec.hit_characters, 3);
    EXPECT_EQ(rec.byte_position, 1234u);
    EXPECT_EQ(rec.word_num, 77);
    EXPECT_EQ(rec.filename_num, 2);
    EXPECT_EQ(rec.sw_number, 1);
    EXPECT_EQ(rec.percent_of_file, 40);
    EXPECT_TRUE(rec.has_percent);
    EXPECT_EQ(rec.tag_context_sort_Ptrpos, 3);
    EXPECT_EQ(rec.midpoint, 5);
    // The old layout brings no sentinel, so the field stays 0 until the record is saved again.
    EXPECT_EQ(rec.sentinel, 0);
    EXPECT_EQ(rec.conc_line.ToString(), u" the cat sat on the mat");
    // Equals the length of the line above: 17 letters and 6 blanks.
    EXPECT_EQ(rec.conc_line_chars, 23);
    // Code 50 is the hit. With the midpoint at 5, start 0 is character 5, the c of "cat", and
    // length 3 covers the word. Code 52 is two words on: start 8 is character 13, where "on"
    // begins, 2 characters long.
    EXPECT_EQ(SortInfoOfCode(rec, 50), Word(0, 3));
    EXPECT_EQ(SortInfoOfCode(rec, 52), Word(8, 2, 1));
    EXPECT_EQ(rec.ConcordanceLineMeanWordRank(), 321);
    ASSERT_EQ(rec.other_context_words.Count(), 2);
    EXPECT_EQ(rec.other_context_words.Get(1), Word(12, 4, 1));
    // ExtraPhraselEntryDatNum 1: the first 40 bytes of the statistics, zeros after.
    EXPECT_EQ(rec.extras.words, 1);
    // Counting 32-bit values, UnitNumber(4) is the fifth and PositionInUnit(4) the tenth, and the
    // tenth ends exactly at byte 40. What lies after it must be zero and not whatever happened to
    // be in memory.
    EXPECT_EQ(rec.extras.UnitNumber(4), 5);
    EXPECT_EQ(rec.extras.PositionInUnit(4), 10);
    EXPECT_EQ(rec.extras.spare_b, 0);
    EXPECT_EQ(rec.extras.UnitLength(1), 0);
    EXPECT_EQ(rec.extras.UnitLength(4), 0);
    // Header-less tags; the one at the node marks the search word as starting with a tag.
    ASSERT_EQ(rec.TagPositionCount(), 2);
    EXPECT_EQ(rec.TagPositionsIfAny()->extrainfo.version(), 0);
    EXPECT_TRUE(rec.TagPositionsIfAny()->extrainfo.search_word_started_with_Tag());
    EXPECT_EQ(rec.TagPositionsIfAny()->GetTagPositionRec(1).tag_number(), 1024);
    EXPECT_TRUE(options.had_tag_positions);
    // Left first, then right, each into its own list.
    ASSERT_EQ(rec.other_left_collocs().Count(), 1);
    // Code 44 is the first place left of the fixed span, so it answers from the start of the left
    // list. Right-hand codes begin at 56, so code 57 is the second item of the right list.
    EXPECT_EQ(SortInfoOfCode(rec, 44), Word(-30, 5));
    ASSERT_EQ(rec.other_right_collocs().Count(), 2);
    EXPECT_EQ(SortInfoOfCode(rec, 57), Word(25, 4, 3));

    // Written again it is a current entry that reads back the same.
    TPhraselEntryRec copy = rec;
    TQBMemoryStream again(Saved(copy));
    TPhraselEntryRec back;
    TEntryStreamOptions current;
    ASSERT_TRUE(ReadPhraselEntry(again, back, current));
    ExpectSameLine(copy, back);
}

TEST(OldPhraselEntry, Version11EightBitWithoutAdditionalData) {
    const std::string bytes = FixtureBytes("entry_old_v11.bin");
    TQBMemoryStream in(bytes);
    TPhraselEntryRec rec;
    TEntryStreamOptions options;
    options.version = 11;
    options.use_Unicode = false;
    options.codepage = 1252;
    ASSERT_TRUE(ReadPhraselEntry(in, rec, options)) << UnicodeToUTF8(options.error);
    // The text form and the code page are as important as the version here: the line is stored in
    // bytes, and é comes out right through code page 1252.
    EXPECT_EQ(in.Position(), in.Size());
    EXPECT_EQ(rec.conc_line.ToString(), u" the caf\u00e9 sat");
    EXPECT_EQ(rec.TagContext(), u"<p>");
    EXPECT_EQ(rec.conc_line_chars, 13);
    // This entry holds neither outer words nor a mean rank, so both keep their empty values: no
    // items and rank 0.
    EXPECT_TRUE(rec.other_context_words.Empty());
    EXPECT_EQ(rec.ConcordanceLineMeanWordRank(), 0);
    EXPECT_EQ(rec.extras.words, 100);
    // Here the statistics are complete. UnitLength(4) is the fifteenth 32-bit value, the last of
    // the 60 bytes, and it is filled, unlike in the version 21 entry above.
    EXPECT_EQ(rec.extras.UnitLength(4), 114);
    EXPECT_EQ(rec.TagPositionsIfAny(), nullptr);
    EXPECT_FALSE(options.had_tag_positions);
}

TEST(OldPhraselEntry, TruncatedOldEntriesFail) {
    const std::string bytes = FixtureBytes("entry_old_v21.bin");
    // The old layout is tried at every length as well, because it is read by other rules than the
    // current one and has ends of its own to miss.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        TQBMemoryStream in(bytes.substr(0, cut));
        TPhraselEntryRec rec;
        TEntryStreamOptions options;
        options.version = 21;
        EXPECT_FALSE(ReadPhraselEntry(in, rec, options)) << "cut at " << cut;
    }
}

TEST(OldConcordanceAdditionalData, RoundTripAndShortBlocks) {
    TOldConcordanceAdditionalData data;
    data.data.concordance_line_mean_word_rank = 88;
    data.data.other_context_words.Add(Word(-3, 2));
    TQBMemoryStream out;
    ASSERT_TRUE(data.SaveToStream(out, true, 21));
    // 4 bytes for the rank, 4 for the count and 6 for the single word place.
    ASSERT_EQ(out.Size(), 14);

    TOldConcordanceAdditionalData back;
    TQBMemoryStream in(out.Bytes());
    ASSERT_TRUE(back.ReadFromStream(in, true, 21));
    EXPECT_EQ(back.data.concordance_line_mean_word_rank, 88);
    EXPECT_EQ(back.data.other_context_words, data.data.other_context_words);

    // Version 11 and before hold the rank alone.
    TOldConcordanceAdditionalData rank_only;
    TQBMemoryStream four(out.Bytes().substr(0, 4));
    EXPECT_TRUE(rank_only.ReadFromStream(four, true, 11));
    // The cuts leave nothing, part of the rank, the rank with part of the count, and a word place
    // short of its last byte.
    for (size_t cut : {0u, 3u, 7u, 13u}) {
        TOldConcordanceAdditionalData shorter;
        TQBMemoryStream cut_in(out.Bytes().substr(0, cut));
        EXPECT_FALSE(shorter.ReadFromStream(cut_in, true, 21)) << cut;
    }
    // Room for the rank, the count and 2 of the 6 bytes of the place, so the write breaks off
    // inside an item.
    TFullDiskStream full(10);
    EXPECT_FALSE(data.SaveToStream(full, true, 21));
}

TEST(OldCollocateEntryHead, ReadsTheFixtureAndRefusesAPartialHead) {
    const std::string bytes = FixtureBytes("entry_old_collocate_v2.bin");
    TQBMemoryStream in(bytes);
    TOldCollocateEntryHead head;
    ASSERT_TRUE(ReadOldCollocateEntryHead(in, true, 1252, 2, head));
    EXPECT_EQ(in.Position(), in.Size());
    EXPECT_EQ(head.association(), 2.5f);
    EXPECT_EQ(head.max_position_freq(), 7);
    EXPECT_EQ(head.total(), 12);
    EXPECT_EQ(head.total_left(), 5);
    EXPECT_EQ(head.total_right(), 6);
    EXPECT_EQ(head.w, u"cat");
    EXPECT_EQ(head.freqs, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(head.sw_number, 4);
    EXPECT_EQ(head.texts, 9);

    // Version 0 holds neither the search-word number nor the texts.
    TQBMemoryStream v0(bytes.substr(0, bytes.size() - 8));
    TOldCollocateEntryHead head0;
    ASSERT_TRUE(ReadOldCollocateEntryHead(v0, true, 1252, 0, head0));
    EXPECT_EQ(head0.sw_number, 0);
    EXPECT_EQ(head0.texts, 0);

    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        TQBMemoryStream short_in(bytes.substr(0, cut));
        TOldCollocateEntryHead kept;
        // Marks the head, so the check below can tell an untouched head from one that was half
        // filled before the read failed.
        kept.w = u"kept";
        UnicodeString error;
        EXPECT_FALSE(ReadOldCollocateEntryHead(short_in, true, 1252, 2, kept, &error)) << cut;
        EXPECT_EQ(kept.w, u"kept");
        EXPECT_FALSE(error.empty());
    }
}

// ---- Position helpers --------------------------------------------------------------------------

TEST(SortInfoOfCode, AnswersByCode) {
    TPhraselEntryRec rec;
    // Code 45 goes to slot 0 and code 55 to slot 10. Using the code itself as the start makes a
    // wrong slot show in the failure message.
    for (int32_t code = 45; code <= 55; ++code)
        rec.fixed_sort_positions[static_cast<size_t>(code - 45)] = Word(static_cast<int16_t>(code), 1);
    // The left list runs outwards from the fixed span: item 0 answers for code 44, item 1 for 43
    // and item 2 for 42. Code 40 would need a fifth item and so gives an empty place.
    rec.other_left_collocs().Add(Word(-44, 1));
    rec.other_left_collocs().Add(Word(-43, 2));
    rec.other_left_collocs().Add(Word(-42, 3));
    rec.other_right_collocs().Add(Word(56, 4));
    // Besides the places that exist, the cases take codes past the end of either list and codes
    // such as -1 and 200. Each of these must give an empty place and not an index out of range.
    struct {
        int32_t code;
        TSortInfoRec expected;
    } cases[] = {
        {45, Word(45, 1)},  {50, Word(50, 1)}, {55, Word(55, 1)}, {44, Word(-44, 1)}, {43, Word(-43, 2)},
        {42, Word(-42, 3)}, {40, Word(0, 0)},  {0, Word(0, 0)},   {56, Word(56, 4)},  {57, Word(0, 0)},
        {101, Word(0, 0)},  {-1, Word(0, 0)},  {200, Word(0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SortInfoOfCode(rec, c.code), c.expected) << "code " << c.code;
}

TEST(PositionHelpers, ColumnsToCodes) {
    // Left to right the code is 45 plus the column; right to left it is 55 minus the column, so
    // column 0 is the outermost word on the side where reading starts.
    EXPECT_EQ(PatternColToSpan(0), 45);
    EXPECT_EQ(PatternColToSpan(10), 55);
    EXPECT_EQ(PatternColToSpanRightToLeft(0), 55);
    EXPECT_EQ(PatternColToSpanRightToLeft(10), 45);
    // The code is 50 + column - second argument, cut to 8 bits: 50 - 60 = -10 becomes 246, and 50
    // + 300 = 350 becomes 94.
    EXPECT_EQ(CollocateColToSpan(5, 5), 50);
    EXPECT_EQ(CollocateColToSpan(0, 5), 45);
    EXPECT_EQ(CollocateColToSpan(0, 60), 246);
    EXPECT_EQ(CollocateColToSpan(300, 0), 94);
}

// ---- The entry ---------------------------------------------------------------------------------

TEST(ConcordanceEntry, ColumnsAndCategory) {
    TFakeConcordanceList list;
    TPhraselEntryRec rec = SampleRecord(u" the cat sat", true);
    TConcordanceEntry entry(&list, std::move(rec), true);
    EXPECT_EQ(entry.GetAWordAsString(0, 1, true), u" the cat sat");
    EXPECT_EQ(entry.GetAWordAsString(0, 3, true), u"<speaker=A>");
    // The record's file number 2 is looked up in the list, which gives a full path; without
    // show_full_path just the part after the last slash is shown.
    EXPECT_EQ(entry.GetAWordAsString(0, 13, true), u"b.txt");
    list.show_full_path = true;
    EXPECT_EQ(entry.GetAWordAsString(0, 13, true), u"/corpus/fiction/b.txt");
    // The list has two files, so 9 gives an empty name, and the column must then be empty too.
    entry.MutableData().filename_num = 9;
    EXPECT_EQ(entry.GetAWordAsString(0, 13, true), u"");

    EXPECT_EQ(entry.GetAWordAsString(0, 2, true), u"");
    // Column 2, the category, takes the new text. Column 1 is the line itself and must not change
    // through this call.
    entry.SetAWordAsString(0, 2, u"noun", true);
    entry.SetAWordAsString(0, 1, u"ignored", true);
    EXPECT_EQ(entry.GetAWordAsString(0, 2, true), u"noun");
    EXPECT_EQ(entry.GetAWordAsString(0, 1, true), u" the cat sat");

    // The entry is asked with the row first, while the list's NumericalData takes the column
    // first: row 4 and column 7 give 7 * 100 + 4.
    EXPECT_EQ(entry.GetAValueAsSingle(4, 7), 704.0f);
    EXPECT_EQ(entry.ThisListsConcordanceMidpoint(), 5);
    EXPECT_EQ(entry.ThisListsMainWord(), u" the cat sat");
    EXPECT_EQ(entry.WordLength(true), 12);
}

// Both parts have to agree: the same words around another midpoint are a different hit, and the
// texts are compared with case.
TEST(ConcordanceEntry, DuplicatesNeedTheSameMidpointAndLine) {
    TFakeConcordanceList list;
    TPhraselEntryRec a = SampleRecord(u"same text", false);
    TPhraselEntryRec b = a;
    TConcordanceEntry first(&list, a, true);
    TConcordanceEntry same(&list, b, true);
    EXPECT_TRUE(first.Duplicates(same, true));
    b.midpoint = 6;
    TConcordanceEntry moved(&list, b, true);
    EXPECT_FALSE(first.Duplicates(moved, true));
    // Puts the midpoint back, so the capital T is the one difference left to find.
    b.midpoint = a.midpoint;
    b.conc_line = u"same Text";
    TConcordanceEntry other(&list, b, true);
    EXPECT_FALSE(first.Duplicates(other, true));
}

TEST(ConcordanceEntry, ReadsAndWritesThroughItsListsForm) {
    TFakeConcordanceList list(false, 1252);
    TConcordanceEntry entry(&list, SampleRecord(u" the caf\u00e9 sat", true), false);
    TQBMemoryStream out;
    ASSERT_TRUE(entry.SaveToStream(out, false));
    // The 8-bit line holds é as one byte of code page 1252.
    EXPECT_EQ(out.Bytes().substr(229, 13), std::string(" the caf\xE9 sat"));
    TConcordanceEntry back(&list, false);
    TQBMemoryStream in(out.Bytes());
    ASSERT_TRUE(back.ReadFromStream(in, false));
    ExpectSameLine(entry.data(), back.data());
}

// The highlight belongs to the entry. It must survive saving and rereading, must not travel with a
// copied record, and must not disturb the other parts when it is set or taken off.
TEST(ConcordanceEntry, TheHighlightStaysWithTheEntryNotItsRecord) {
    TFakeConcordanceList list(true, 1252);
    TSpanPosSet positions;
    // Positions use the same codes as the word places, with 50 for the hit: 47 is three words to
    // its left and 53 three to its right.
    positions.set(47);
    positions.set(53);
    // A record with rarely held parts beside the highlight (tag context, spare bytes, mean rank)
    // and one with none.
    for (const bool with_lists : {true, false}) {
        SCOPED_TRACE(with_lists);
        TPhraselEntryRec rec = SampleRecord(u" the cat sat", with_lists);
        // SampleRecord sets spare bytes and a mean rank even without lists, so both are emptied
        // here to get a record without rarely held parts.
        if (!with_lists) {
            rec.SetSpare({});
            rec.SetConcordanceLineMeanWordRank(0);
        }
        TConcordanceEntry entry(&list, std::move(rec), true);
        entry.SetHighlightSpanPositions(positions);
        EXPECT_EQ(entry.HighlightSpanPositions(), positions);
        // (Saving sets the sentinel and the extras level of the record.)
        TQBMemoryStream out;
        ASSERT_TRUE(entry.SaveToStream(out, true));
        // A copy of the record makes a line without it, and with everything else.
        TConcordanceEntry copied(&list, entry.data(), true);
        EXPECT_TRUE(copied.HighlightSpanPositions().none());
        ExpectSameLine(copied.data(), entry.data());
        // Reading the entry again keeps it.
        TQBMemoryStream in(out.Bytes());
        // Replaces the record with the one just saved. The highlight is not in the stream, so it
        // can still be there afterwards only because the entry itself kept it.
        ASSERT_TRUE(entry.ReadFromStream(in, true));
        EXPECT_EQ(entry.HighlightSpanPositions(), positions);
        ExpectSameLine(copied.data(), entry.data());
        // Taking it off leaves the rest.
        entry.SetHighlightSpanPositions(TSpanPosSet());
        EXPECT_TRUE(entry.HighlightSpanPositions().none());
        ExpectSameLine(copied.data(), entry.data());
        EXPECT_EQ(entry.data().Spare(), copied.data().Spare());
    }
}

TEST(PhraselEntryRec, CopiesAreDeep) {
    TPhraselEntryRec rec = SampleRecord(u" the cat", true);
    TPhraselEntryRec copy = rec;
    // Changes the copy inside its tag list and its right-hand places. If either were shared, the
    // original would show a tag length of 0 or the new place below.
    copy.TagPositions().SetToZeroLength(0);
    copy.other_right_collocs().Put(0, Word(1, 1));
    EXPECT_EQ(rec.TagPositionsIfAny()->GetTagPositionRec(0).used_length(), 4);
    EXPECT_EQ(rec.other_right_collocs().Get(0), Word(20, 3));
    TPhraselEntryRec assigned;
    assigned = rec;
    ExpectSameLine(assigned, rec);
}

// ---- Compact line texts and lists ----------------------------------------------------------------

TEST(ConcLineText, HoldsEachTextInItsFormAndReadsItBack) {
    struct {
        const char16_t* text;
        bool wide;
    } cases[] = {
        {u"", false},
        {u"plain words, 1 2 3", false},
        {u"caf\u00e9 na\u00efve \u00ff\u00a0end", false},        // every unit below 0x100
        {u"\u201Cit\u2019s\u201D \u2014 \u2026 \u20AC5", false}, // typographic marks have a byte too
        {u"\u0080 a control without one", true},
        {u"\u0081\u008D\u008F\u0090\u009D", false}, // the five bytes that stand for themselves
        {u"greek \u03bb", true},
        {u"\u201Cmarks\u201D and \u00e9 held in bytes until a unit without one: \u03bb", true},
        {u"\u0100", true},
        {u"face \U0001F600 pair", true}, // a surrogate pair stays two units
        {u"tab\tand\r\nbreaks", false},
    };
    for (const auto& c : cases) {
        const UnicodeString text = c.text;
        // Whether a text is held in one or two bytes per unit is decided when it is assigned, and
        // one unit without a byte makes the whole text wide. The checks that follow must give the
        // same answers for both forms.
        TConcLineText line(text);
        SCOPED_TRACE(UnicodeToUTF8(text));
        EXPECT_EQ(line.IsWide(), c.wide);
        EXPECT_EQ(line.size(), text.size());
        EXPECT_EQ(line.empty(), text.empty());
        EXPECT_EQ(line.ToString(), text);
        EXPECT_TRUE(line == UnicodeStringView(text));
        for (size_t i = 0; i < text.size(); ++i)
            EXPECT_EQ(line[i], text[i]) << i;
        // Slices, clipped as substr clips them; a start at or past the end gives nothing.
        UnicodeString buffer;
        // The starts include the end of the text and a point past it, and the counts run beyond
        // the end, so clipping is tried on both sides.
        for (size_t start : {size_t{0}, size_t{1}, size_t{5}, text.size(), text.size() + 3})
            for (size_t count : {size_t{0}, size_t{3}, size_t{100}, TConcLineText::npos}) {
                // substr throws when the start lies past the end, so the expected value is made
                // without calling it there.
                const UnicodeString expected =
                    start < text.size() ? text.substr(start, count) : UnicodeString();
                // A text held in bytes has to be widened somewhere before it can be seen as UTF-16
                // units; View is given the buffer for that.
                EXPECT_EQ(line.View(start, count, buffer), expected) << start << "/" << count;
                EXPECT_EQ(line.Substr(start, count), expected) << start << "/" << count;
                // Copied into a buffer of its own: the units, and no unit past them.
                UnicodeString copy(expected.size() + 1, u'#');
                EXPECT_EQ(line.CopyUnits(start, count, copy.data()), expected.size()) << start << "/" << count;
                EXPECT_EQ(copy, expected + u"#") << start << "/" << count;
            }
    }
}

TEST(ConcLineText, EveryUnitReadsBackAndOnlyThoseWithAByteStayNarrow) {
    // Every unit in a short text and in the middle of a long one (texts of 32 units and more are
    // narrowed 32 units a step where the processor can).
    for (const size_t length : {size_t{3}, size_t{70}}) {
        int32_t narrow = 0;
        const size_t at = length / 2;
        // The counter is 32 bits wide so that the loop can end: a 16-bit one would wrap from
        // 0xFFFF to 0. Lone surrogates are among the values and must come back unchanged like the
        // rest.
        for (uint32_t u = 1; u <= 0xFFFF; ++u) {
            UnicodeString text(length, u'x');
            text[at] = static_cast<char16_t>(u);
            const TConcLineText line(text);
            // ASSERT stops at the first wrong unit; otherwise one mistake could print tens of
            // thousands of failures.
            ASSERT_EQ(line.ToString(), text) << u << " in " << length;
            ASSERT_EQ(line[at], static_cast<char16_t>(u)) << u << " in " << length;
            if (u < 0x100) {
                const bool keeps_its_byte = u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D;
                // From 0x80 to 0x9F a unit needs the wide form, because its byte stands for a
                // typographic mark, except for the five whose bytes are not taken by one.
                ASSERT_EQ(line.IsWide(), u >= 0x80 && u < 0xA0 && !keeps_its_byte) << u << " in " << length;
            }
            narrow += line.IsWide() ? 0 : 1;
        }
        // 255 units below 0x100 less the 27 controls at 0x80..0x9F that give their byte away, plus
        // the 27 marks that take those bytes.
        EXPECT_EQ(narrow, 255) << length;
    }
}

TEST(ConcLineText, AUnitAnywhereInALongTextDecidesItsForm) {
    // Long texts are checked eight units at a time: the unit at every place of every block, and
    // in the tail after the last whole block.
    struct {
        char16_t unit;
        bool wide;
    } cases[] = {{0x00E9, false}, {0x00FF, false}, {0x00A0, false}, {0x2019, false}, {0x0081, false},
                 {0x0080, true},  {0x009F, true},  {0x0100, true},  {0x03BB, true},  {0xFFFF, true}};
    // 21 units: blocks of eight and a tail; 100: three steps of 32 and a tail.
    for (const size_t length : {size_t{21}, size_t{100}})
        for (const auto& c : cases)
            for (size_t at = 0; at < length; ++at) {
                UnicodeString text(length, u'a');
                text[at] = c.unit;
                // A second mark with a byte of its own ahead of it does not hide it.
                if (at > 0)
                    text[0] = 0x201C;
                const TConcLineText line(text);
                EXPECT_EQ(line.IsWide(), c.wide) << static_cast<int>(c.unit) << " at " << at << " of " << length;
                EXPECT_EQ(line.ToString(), text) << static_cast<int>(c.unit) << " at " << at << " of " << length;
            }
}

TEST(ConcLineText, LongViewsOfTheOneByteFormGiveEveryUnitBack) {
    // Views of 16 units and more are widened 32 or 16 units a step where the processor can: units
    // of every kind with a byte (ASCII, Latin-1, the marks at 0x80 to 0x9F, the five bytes that
    // stand for themselves) at every place of a step and of the last, overlapping one.
    const char16_t units[] = {u'a',   u'Z',   u' ',   0x00E9, 0x00FF, 0x00A0, 0x201C,
                              0x2014, 0x20AC, 0x0178, 0x0081, 0x009D, u'7',   0x2026};
    UnicodeString text;
    // i * 7 alone would hit just two of the 14 units, indexes 0 and 7. Adding i / 5 moves the pair
    // on by one every five places: i = 5 gives 36 % 14 = 8, and i = 6 gives 43 % 14 = 1.
    for (size_t i = 0; i < 101; ++i)
        text.push_back(units[(i * 7 + i / 5) % std::size(units)]);
    const TConcLineText line(text);
    ASSERT_FALSE(line.IsWide());
    UnicodeString buffer;
    // Start runs up to the size itself, which substr still accepts and answers with an empty text.
    // The counts lie just below, at and above the step sizes of 16 and 32.
    for (size_t start = 0; start <= text.size(); ++start)
        for (size_t count : {size_t{15}, size_t{16}, size_t{17}, size_t{31}, size_t{32}, size_t{33}, size_t{48},
                             size_t{50}, size_t{70}, TConcLineText::npos})
            ASSERT_EQ(line.View(start, count, buffer), text.substr(start, count)) << start << "/" << count;
    UnicodeString copy(text.size() + 1, u'#');
    // Copies from unit 40 to the end, 61 units, into the matching place of the buffer. The '#'
    // after them must stay as it was.
    ASSERT_EQ(line.CopyUnits(40, TConcLineText::npos, copy.data() + 40), text.size() - 40);
    EXPECT_EQ(copy.substr(40), text.substr(40) + u"#");
    EXPECT_EQ(line.ToString(), text);
}

TEST(ConcLineText, CopiesAreDeepAndEqualityIsByText) {
    TConcLineText a(u"one line");
    TConcLineText b = a;
    // Turns a from the one-byte into the wide form, so its storage has to be made anew while b
    // keeps the old text.
    a = u"another \u03bb line";
    EXPECT_EQ(b.ToString(), u"one line");
    EXPECT_TRUE(a == UnicodeStringView(u"another \u03bb line"));
    EXPECT_FALSE(a == b);
    b = a;
    EXPECT_TRUE(a == b);
    // A text held in one byte per character differs from a wide one of the same length.
    EXPECT_FALSE(TConcLineText(u"ab\u00e9") == TConcLineText(u"ab\u0113"));
    EXPECT_FALSE(TConcLineText(u"ab\u00e9") == UnicodeStringView(u"ab\u0113"));
    EXPECT_FALSE(TConcLineText(u"ab") == TConcLineText(u"abc"));
    TConcLineText moved = std::move(a);
    // An empty source after a move is a promise of this class that the test holds it to; the
    // language alone would not give it.
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(moved == b);
    TConcLineText& same = moved;
    // Assigns the text to itself through a second name. Giving up the old storage before reading
    // the source would lose the text here.
    moved = same;
    EXPECT_TRUE(moved == b);
    moved = u"";
    EXPECT_TRUE(moved.empty());
    EXPECT_TRUE(moved == TConcLineText());
}

TEST(ConcLineText, CarriesTheWordPlacesBesideTheTextInEveryForm) {
    // Narrow texts of odd and even length (the places after padding), wide ones, none; the places
    // none, on one side, on both, and more than 16-bit counts hold.
    const std::vector<TSortInfoRec> few_left = {Word(-30, 5), Word(-36, 4, 2)};
    const std::vector<TSortInfoRec> few_right = {Word(20, 3)};
    std::vector<TSortInfoRec> many;
    // 70,000 places are more than a 16-bit count can hold (65,535). The starts wrap when cast to
    // 16 bits, which does no harm since both sides of the comparison hold the same wrapped values.
    for (int32_t i = 0; i < 70000; ++i)
        many.push_back(
            Word(static_cast<int16_t>(i), static_cast<int16_t>(i % 7), static_cast<uint8_t>(i % 3)));
    const std::vector<TSortInfoRec> none;
    struct {
        const std::vector<TSortInfoRec>* left;
        const std::vector<TSortInfoRec>* right;
    } place_cases[] = {{&none, &none},          {&few_left, &none},  {&none, &few_right},
                       {&few_left, &few_right}, {&many, &few_right}, {&few_left, &many}};
    const UnicodeString texts[] = {u"", u"odd", u"even", u"wide \u03bb", u"\u201Cmarks\u201D"};
    auto same = [](std::span<const TSortInfoRec> a, const std::vector<TSortInfoRec>& b) {
        // With both ends given, std::equal also compares the lengths, so missing or extra places
        // count as a difference.
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    };
    for (const auto& p : place_cases)
        for (const UnicodeString& text : texts)
            for (const UnicodeString& next : texts) {
                SCOPED_TRACE(UnicodeToUTF8(text) + " then " + UnicodeToUTF8(next) + ", places " +
                             std::to_string(p.left->size()) + "/" + std::to_string(p.right->size()));
                TConcLineText line;
                line.Assign(text, *p.left, *p.right);
                EXPECT_EQ(line.ToString(), text);
                EXPECT_TRUE(same(line.LeftPlaces(), *p.left));
                EXPECT_TRUE(same(line.RightPlaces(), *p.right));
                // A copy holds its own block; equality looks at the texts alone.
                TConcLineText copy = line;
                EXPECT_TRUE(copy == line);
                EXPECT_TRUE(TConcLineText(text) == line);
                // A new text keeps the places, whatever form either text takes.
                line = next;
                EXPECT_EQ(line.ToString(), next);
                EXPECT_EQ(line.IsWide(), TConcLineText(next).IsWide());
                EXPECT_TRUE(same(line.LeftPlaces(), *p.left));
                EXPECT_TRUE(same(line.RightPlaces(), *p.right));
                // New places keep the text; the copy is untouched.
                line.SetPlaces(*p.right, few_left);
                EXPECT_EQ(line.ToString(), next);
                EXPECT_TRUE(same(line.LeftPlaces(), *p.right));
                EXPECT_TRUE(same(line.RightPlaces(), few_left));
                EXPECT_EQ(copy.ToString(), text);
                EXPECT_TRUE(same(copy.LeftPlaces(), *p.left));
                EXPECT_TRUE(same(copy.RightPlaces(), *p.right));
                // Emptying the text keeps the places; ClearAll drops both.
                copy.clear();
                EXPECT_TRUE(copy.empty());
                EXPECT_TRUE(same(copy.RightPlaces(), *p.right));
                // Unlike clear(), which has just left the places in the copy, this empties text
                // and places together.
                copy.ClearAll();
                EXPECT_TRUE(copy.LeftPlaces().empty());
                EXPECT_TRUE(copy.RightPlaces().empty());
            }
}

TEST(SortInfoRecList, GrowsAndCopiesDeep) {
    TSortInfoRecList list;
    EXPECT_TRUE(list.Empty());
    EXPECT_TRUE(list.Items().empty());
    for (int16_t i = 0; i < 100; ++i)
        list.Add(Word(i, static_cast<int16_t>(i % 7), static_cast<uint8_t>(i % 3)));
    ASSERT_EQ(list.Count(), 100);
    for (int16_t i = 0; i < 100; ++i)
        EXPECT_EQ(list.Get(i), Word(i, static_cast<int16_t>(i % 7), static_cast<uint8_t>(i % 3)));
    // An index outside the list gives an empty place and does not fail, which lets callers ask for
    // neighbours without checking first.
    EXPECT_EQ(list.Get(100), TSortInfoRec{});
    EXPECT_EQ(list.Get(-1), TSortInfoRec{});

    TSortInfoRecList copy = list;
    EXPECT_EQ(copy, list);
    copy.Put(3, Word(-1, 1));
    // Adds 10 to the starts from item 98 to the end: 98 becomes 108, while item 97 keeps 97.
    copy.ShiftStarts(98, 10);
    EXPECT_EQ(list.Get(3), Word(3, 3, 0));
    EXPECT_EQ(copy.Get(98).start_position, 108);
    EXPECT_EQ(copy.Get(97).start_position, 97);
    EXPECT_FALSE(copy == list);

    TSortInfoRecList moved = std::move(copy);
    EXPECT_TRUE(copy.Empty());
    EXPECT_EQ(moved.Count(), 100);
    moved.Clear();
    EXPECT_TRUE(moved.Empty());
    // A list that was moved into and then cleared must still take new items.
    moved.Add(Word(5, 5));
    EXPECT_EQ(moved.Items().size(), 1u);
}

TEST(PhraselEntryRec, TagContextSpareAndTagsLiveApartAndCopyDeep) {
    TPhraselEntryRec rec;
    EXPECT_TRUE(rec.TagContext().empty());
    EXPECT_EQ(rec.Spare(), TPhraselEntryRec::TSpareBytes{});
    // The IfAny form reports that there are no tags without creating a list, unlike
    // TagPositions(), which the lines below use to make one.
    EXPECT_EQ(rec.TagPositionsIfAny(), nullptr);

    rec.SetTagContext(u"<speaker=A>");
    rec.TagPositions().Add(Tag(1, 2, 3));
    TPhraselEntryRec::TSpareBytes spare{};
    // The last spare byte, so a block copied one byte short would show.
    spare[31] = 7;
    rec.SetSpare(spare);
    // Dropping one part keeps the others.
    rec.ClearTagPositions();
    EXPECT_EQ(rec.TagContext(), u"<speaker=A>");
    EXPECT_EQ(rec.Spare()[31], 7);
    // Emptying the tag context must not take the spare bytes with it, although both are among the
    // rarely held parts.
    rec.SetTagContext(u"");
    EXPECT_EQ(rec.Spare()[31], 7);

    rec.SetTagContext(u"<p>");
    TPhraselEntryRec copy = rec;
    copy.SetTagContext(u"<q>");
    copy.SetSpare({});
    EXPECT_EQ(rec.TagContext(), u"<p>");
    EXPECT_EQ(rec.Spare()[31], 7);
    EXPECT_EQ(copy.Spare(), TPhraselEntryRec::TSpareBytes{});

    // Decoding a block of zeros clears the spare bytes too.
    rec.ClearFixed();
    EXPECT_EQ(rec.Spare(), TPhraselEntryRec::TSpareBytes{});
    EXPECT_EQ(rec.TagContext(), u"<p>");
    rec.Clear();
    EXPECT_TRUE(rec.TagContext().empty());
}

TEST(PhraselEntryStream, AWideLineRoundTripsAsUTF16) {
    for (const bool with_lists : {false, true}) {
        // The quotation marks and é would fit the one-byte form; the surrogate pair and the lambda
        // force the wide one.
        TPhraselEntryRec rec = SampleRecord(u" the \u201Ccaf\u00e9\u201D \U0001F600 \u03bb sat", with_lists);
        ASSERT_TRUE(rec.conc_line.IsWide());
        TEntryStreamOptions options;
        const std::string bytes = Saved(rec, options);
        // The stored text: form byte 2, its length, then the UTF-16 units as they were.
        const UnicodeString line = rec.conc_line.ToString();
        // Checks the size first, because the memcmp below would otherwise read past the end of a
        // short result. The 5 bytes are the form byte and the length.
        ASSERT_GE(bytes.size(), kPhraselEntryRecDiskSize + 5 + line.size() * 2);
        EXPECT_EQ(bytes[224], 2);
        EXPECT_EQ(std::memcmp(bytes.data() + 229, line.data(), line.size() * 2), 0);
        TQBMemoryStream in(bytes);
        TPhraselEntryRec back;
        TEntryStreamOptions read_options;
        ASSERT_TRUE(ReadPhraselEntry(in, back, read_options)) << UnicodeToUTF8(read_options.error);
        ExpectSameLine(rec, back);
        EXPECT_TRUE(back.conc_line.IsWide());
    }
}

TEST(ConcordanceCharactersAroundMidpoint, ClippedToTheLine) {
    const UnicodeString line = u"0123456789abcdefghij"; // 20 characters
    // The cut starts numchars div 2 + 1 characters before the midpoint and is then clipped.
    // Midpoint 2 with 6 characters covers -2 to 3, which leaves 0 to 3; midpoint 18 with 10 starts
    // at 12 and ends with the line after 8 characters.
    struct {
        int32_t midpoint;
        int32_t numchars;
        const char16_t* expected;
    } cases[] = {
        {10, 6, u"6789ab"},                     // starts 6 div 2 + 1 = 4 before the hit
        {10, 7, u"6789abc"},   {2, 6, u"0123"}, // clipped at the start
        {18, 10, u"cdefghij"},                  // clipped at the end
        {10, 0, u""},          {10, 40, u"0123456789abcdefghij"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConcordanceCharactersAroundMidpoint(line, c.midpoint, c.numchars), c.expected)
            << c.midpoint << "/" << c.numchars;
    TPhraselEntryRec rec;
    rec.conc_line = line;
    rec.midpoint = 10;
    // The entry needs no list here: the answer comes from its record alone.
    TConcordanceEntry entry(nullptr, std::move(rec), true);
    EXPECT_EQ(entry.ConcordanceCharactersAroundMidpoint(6), u"6789ab");
}

// ---- Mean word rank ----------------------------------------------------------------------------

TEST(MeanWordRank, Examples) {
    // Five words, so a word that is not in the list counts as 5 + 1000 = 1005: "cat unknown" gives
    // (10 + 1005) / 2 = 507.5. "The cat sat" gives (10 + 200) / 2 = 105, since the capitalised
    // word is left out of both the sum and the count.
    TFakeWordlist words({{u"the", 1}, {u"cat", 10}, {u"sat", 200}, {u"mat", 2}, {u"on", 3}});
    struct {
        const char16_t* line;
        int32_t expected;
    } cases[] = {
        {u"The cat sat", 105},         // the capitalised first word is not counted
        {u"  (cat),  \"sat!\" ", 105}, // blanks and non-letters round the words go
        {u"cat unknown", 508},         // not in the list: n + 1000; 507.5 rounds to 508
        {u"the mat", 2},               // 1.5 rounds to 2
        {u"mat on", 2},                // 2.5 rounds to 2 (half to even)
        {u"The Cat 123 ...", 1},       // no counted word: 1, not a division by zero
        {u"", 1},
    };
    for (const auto& c : cases) {
        TPhraselEntryRec rec;
        rec.conc_line = c.line;
        EXPECT_EQ(MeanWordRank(rec, &words), c.expected) << UnicodeToUTF8(c.line);
    }
    TPhraselEntryRec rec;
    rec.conc_line = u"cat sat";
    // Without a word list the result is 1, the same as for a line without a counted word.
    EXPECT_EQ(MeanWordRank(rec, nullptr), 1);
}

TEST(MeanWordRank, ThroughTheEntrysList) {
    TFakeWordlist words({{u"cat", 10}, {u"sat", 200}});
    TFakeConcordanceList list;
    TPhraselEntryRec rec;
    rec.conc_line = u"The cat sat";
    TConcordanceEntry entry(&list, std::move(rec), true);
    // The entry gets its word list from the owning list at the time of the call: first there is
    // none, and after the next line the same entry gives 105 without being changed.
    EXPECT_EQ(MeanWordRank(entry), 1);
    list.reference = &words;
    EXPECT_EQ(MeanWordRank(entry), 105);
}

} // namespace
} // namespace phrasel
