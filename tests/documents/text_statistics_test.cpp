/*
 * Tests the statistics list, from the arithmetic on one text's record to grid cells, sorting,
 * merging, saved files and the text report. Small helpers build records, which enter a
 * TQBStatsList as entries; an entry keeps the short file name and an index into the list's shared
 * folder list. A further record, Overall_stats, describes the texts together, and the tests fill
 * it themselves because adding an entry does not update it. The fixture resets the settings
 * library around each test, so settings written by one do not reach the next.
 */
#include "documents/text_statistics.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/headings.h"
#include "platform/check_signature.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "platform/stream_pieces.h"
#include "platform/streams.h"
#include "tests/support/temp_home.h"
#include "text/chosen_texts.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::SlurpFile;
using testing_support::SpitFile;

const fs::path kFixtures = fs::path(PHRASEL_FIXTURES_DIR) / "documents";

// Turns UTF-16 text into UTF-8, so that it can be compared with plain literals and printed in
// failure messages.
std::string N(UnicodeStringView s) {
    return UnicodeToUTF8(s);
}

// A record with the given word-length counts (pairs of length and count).
one_text_stats_rec WithLengths(std::initializer_list<std::pair<int32_t, int32_t>> lengths) {
    one_text_stats_rec r;
    for (auto [length, count] : lengths)
        r.Setword_lengths(length, count);
    return r;
}

// A text's record: name, tokens, types, and a fixed date so that nothing depends on today.
one_text_stats_rec Text(UnicodeStringView full_name, int32_t tokens, int32_t types = 0) {
    one_text_stats_rec r;
    r.filename = UnicodeString(full_name);
    r.Settokens(tokens);
    r.Settypes(types);
    // The count of tokens used is kept apart from the tokens, and the type/token ratio divides by
    // this one. Both get the same number here; tests that need them to differ set them again.
    r.Settokens_used_stats({tokens, 0, 0});
    // Six bytes to a token give sizes that are easy to follow below: 100 tokens make a file of 600
    // bytes.
    r.Settext_size(tokens * 6);
    r.Settextual_date(2460000.5);
    return r;
}

class StatsListTest : public ::testing::Test {
protected:
    // Resetting the library makes the next question to the settings read them afresh. It is done
    // both before and after a test, so neither an earlier suite nor a later one shares what was
    // loaded.
    void SetUp() override { InstallSettingsLibrary(nullptr); }
    void TearDown() override { InstallSettingsLibrary(nullptr); }

    std::unique_ptr<TQBStatsList> MakeList() {
        // The headings are installed separately, because a list made by its constructor alone does
        // not get them here and ColumnOf needs them.
        auto list = std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(1));
        list->SetGridHeadings(MakeDefaultGridHeaderList(kStatsListType));
        return list;
    }
    static TStatsEntry* AddText(TQBStatsList& list, const one_text_stats_rec& d, bool clear_folders = false) {
        // The entry is built with its list at hand, since that is where its folder is stored.
        // After Add the list owns the entry, and the pointer returned stays good only as long as
        // the entry is in the list.
        auto entry = std::make_unique<TStatsEntry>(d, list, clear_folders);
        TStatsEntry* p = entry.get();
        list.Add(std::move(entry));
        return p;
    }
    static TStatsEntry* Entry(TQBStatsList& list, int32_t i) {
        return dynamic_cast<TStatsEntry*>(list.GetEntry(i));
    }
    // The grid column whose heading shows statistic s.
    static int32_t ColumnOf(TQBStatsList& list, int32_t s) {
        // Statistics count from 0 and original columns from 1, so statistic s is under the heading
        // whose original column is s + 1. Searching the headings keeps the tests independent of
        // the order in which they are shown.
        for (int32_t c = 0; c < list.GridHeadings().Count(); ++c)
            if (list.Original_Column(c) == s + 1)
                return c;
        ADD_FAILURE() << "no column shows statistic " << s;
        return -1;
    }
    void WriteSettings(const std::string& text) {
        fs::create_directories(fTemp.ConfigHome() / "phrasel");
        // The file has to be in place before the library is reset, because the reset is what makes
        // the new text take effect.
        SpitFile(fTemp.ConfigHome() / "phrasel" / "settings.ini", text);
        InstallSettingsLibrary(nullptr);
    }

    // Declared before fWork, whose initialiser asks it for the folder.
    testing_support::TTempHome fTemp{testing_support::TXdgFolders::kInside, "phrasel_stats_test"};
    const fs::path fWork = fTemp.Root();
};

// ---- Figures of one record -------------------------------------------------------------------

TEST_F(StatsListTest, WordLengthMeanAndDeviation) {
    struct Case {
        one_text_stats_rec rec;
        float mean;
        float sd;
    };
    // The expected deviations are sample deviations, divided by one less than the number of words.
    // For lengths 1 and 3 the mean is 2, the squares add up to 2, and dividing by 1 gives the root
    // of 2. In the last case four words each lie 24.5 from 25.5, so the sum is divided by 3. A
    // single word, or none, gives 0.
    const std::vector<Case> cases = {
        {WithLengths({{5, 10}}), 5.0f, 0.0f},
        {WithLengths({{1, 1}, {3, 1}}), 2.0f, std::sqrt(2.0f)},
        {WithLengths({{2, 1}}), 2.0f, 0.0f},
        {WithLengths({}), 0.0f, 0.0f},
        // Element 0 is never counted.
        {WithLengths({{0, 100}, {4, 2}}), 4.0f, 0.0f},
        {WithLengths({{1, 2}, {50, 2}}), 25.5f, std::sqrt(4 * 24.5f * 24.5f / 3)},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Starting from -1, which no case expects, shows that the function writes both results
        // even for a record without words.
        float mean = -1, sd = -1;
        TQBStatsList::MeanAndSDWordLength(cases[i].rec, mean, sd);
        EXPECT_FLOAT_EQ(mean, cases[i].mean) << "case " << i;
        EXPECT_NEAR(sd, cases[i].sd, 1e-4) << "case " << i;
        EXPECT_FLOAT_EQ(TQBStatsList::DataFromSort(stats_word_length_mean, cases[i].rec).n, cases[i].mean);
        EXPECT_NEAR(TQBStatsList::DataFromSort(stats_word_length_sd, cases[i].rec).n, cases[i].sd, 1e-4);
    }
}

TEST_F(StatsListTest, WordLengthSumsDoNotOverflowInLargeCorpora) {
    // 400 million words of 10 letters: 4 billion letters, past the 32-bit range.
    one_text_stats_rec r = WithLengths({{10, 400000000}});
    float mean = 0, sd = 0;
    TQBStatsList::MeanAndSDWordLength(r, mean, sd);
    EXPECT_FLOAT_EQ(mean, 10.0f);
    EXPECT_FLOAT_EQ(sd, 0.0f);
}

// The ratios are percentages: 250 types in 1000 tokens make 25. The standardised ratio divides the
// mean number of types in a chunk by the chunk size, so 400 in 1000 is 40, and its deviation of 20
// types becomes 2. Where the divisor is 0 the answer is 0, not a division.
TEST_F(StatsListTest, RatiosAndTheirZeroCases) {
    one_text_stats_rec r;
    r.Settypes(250);
    r.Settokens_used_stats({1000, 0, 0});
    r.Setsttr_basis(1000);
    r.Setsttr_stats({4, 400.0f, 20.0f});
    EXPECT_FLOAT_EQ(TQBStatsList::DataFromSort(stats_type_token_ratio, r).n, 25.0f);
    EXPECT_FLOAT_EQ(TQBStatsList::DataFromSort(stats_standardised_ttr, r).n, 40.0f);
    EXPECT_FLOAT_EQ(TQBStatsList::DataFromSort(stats_standardised_ttr_sd, r).n, 2.0f);
    EXPECT_FLOAT_EQ(TQBStatsList::DataFromSort(stats_standardised_ttr_basis, r).n, 1000.0f);

    one_text_stats_rec no_tokens = r;
    no_tokens.Settokens_used_stats({0, 0, 0});
    EXPECT_EQ(TQBStatsList::DataFromSort(stats_type_token_ratio, no_tokens).n, 0.0f);
    one_text_stats_rec no_basis = r;
    no_basis.Setsttr_basis(0);
    EXPECT_EQ(TQBStatsList::DataFromSort(stats_standardised_ttr, no_basis).n, 0.0f);
    EXPECT_EQ(TQBStatsList::DataFromSort(stats_standardised_ttr_sd, no_basis).n, 0.0f);
}

TEST_F(StatsListTest, TypeTokenRatioOfAHugeListDoesNotOverflow) {
    // 30 million types x 100 is past the 32-bit range.
    one_text_stats_rec r;
    // The product is 3,000,000,000, and divided by 600,000,000 tokens it gives 5 percent. A
    // product held in a signed 32-bit integer could not reach that value.
    r.Settypes(30000000);
    r.Settokens_used_stats({600000000, 0, 0});
    EXPECT_FLOAT_EQ(TQBStatsList::DataFromSort(stats_type_token_ratio, r).n, 5.0f);
}

// DataFromSort gives a value with its type, text for the file name and a number for the other
// statistics read here. The letter statistics read the count of their own word length, so the
// first and the last of them are tested with different counts.
TEST_F(StatsListTest, DataFromSortFieldsAndValuesOutsideTheTable) {
    one_text_stats_rec r = WithLengths({{1, 11}, {50, 22}});
    r.filename = u"a.txt";
    r.Settext_size(1234);
    r.Setparagraph_stats({7, 3.5f, 1.25f});
    r.Setstoplist_types_removed(9);
    EXPECT_EQ(TQBStatsList::DataFromSort(stats_filename, r).data_type, sdt_text);
    EXPECT_EQ(TQBStatsList::DataFromSort(stats_filename, r).s, u"a.txt");
    EXPECT_EQ(TQBStatsList::DataFromSort(stats_textsize, r).n, 1234.0f);
    EXPECT_EQ(TQBStatsList::DataFromSort(stats_paragraphs, r).n, 7.0f);
    EXPECT_EQ(TQBStatsList::DataFromSort(stats_paragraph_mean, r).n, 3.5f);
    EXPECT_EQ(TQBStatsList::DataFromSort(stats_paragraph_sd, r).n, 1.25f);
    EXPECT_EQ(TQBStatsList::DataFromSort(stats_stoplist_types_removed, r).n, 9.0f);
    EXPECT_EQ(TQBStatsList::DataFromSort(stats_01_letter, r).n, 11.0f);
    EXPECT_EQ(TQBStatsList::DataFromSort(stats_50_letter, r).n, 22.0f);
    // Numbers that stand for no statistic must answer with a number of 0, so that a column can be
    // asked for its value without a range check first.
    for (int32_t s : {77, 200, -1}) {
        EXPECT_EQ(TQBStatsList::DataFromSort(s, r).data_type, sdt_number) << s;
        EXPECT_EQ(TQBStatsList::DataFromSort(s, r).n, 0.0f) << s;
    }
}

// While texts are being counted the sd field holds a sum of squared deviations; this call divides
// it by the count less one and takes the root. For the sentences 40 / 4 = 10 gives the root of 10,
// and for the chunks 18 / 2 = 9 gives 3. With a count of 1 or 0 the result is 0, whatever the sum
// was. It must run once for a record, since a second run would treat the deviations as sums.
TEST_F(StatsListTest, FinaliseStandardDeviationsTurnsSumsOfSquaresIntoDeviations) {
    one_text_stats_rec r;
    r.Settokens_used_stats({9, 1.0f, 50.0f});
    r.Setsentence_stats({5, 12.0f, 40.0f});
    r.Setparagraph_stats({1, 12.0f, 40.0f});
    r.Setheading_stats({0, 0.0f, 3.0f});
    r.Setsection_stats({2, 6.0f, 8.0f});
    r.Setsttr_stats({3, 400.0f, 18.0f});
    FinaliseStandardDeviations(r);
    EXPECT_FLOAT_EQ(r.sentence_stats().sd, std::sqrt(10.0f));
    EXPECT_EQ(r.paragraph_stats().sd, 0.0f);
    EXPECT_EQ(r.heading_stats().sd, 0.0f);
    EXPECT_FLOAT_EQ(r.section_stats().sd, std::sqrt(8.0f));
    EXPECT_FLOAT_EQ(r.sttr_stats().sd, 3.0f);
    // The tokens' figures are left out of the conversion: the 50 must come through unchanged.
    EXPECT_EQ(r.tokens_used_stats(), (text_stats_rec{9, 1.0f, 50.0f}));
    EXPECT_EQ(r.sentence_stats().mean, 12.0f);
}

TEST_F(StatsListTest, MergedTextStatsPoolsTwoGroups) {
    // {1, 2, 3} and {10, 20}: all five have mean 7.2 and sample variance 63.7.
    const text_stats_rec a{3, 2.0f, 1.0f};
    const text_stats_rec b{2, 15.0f, std::sqrt(50.0f)};
    const text_stats_rec m = MergedTextStats(a, b);
    EXPECT_EQ(m.count, 5);
    EXPECT_FLOAT_EQ(m.mean, 7.2f);
    EXPECT_NEAR(m.sd, std::sqrt(63.7f), 1e-4);
    // An empty group must give back the other one exactly, with no rounding from the pooling. Sums
    // that start from an empty record depend on this.
    EXPECT_EQ(MergedTextStats(a, {}), a);
    EXPECT_EQ(MergedTextStats({}, b), b);
}

// The record's bytes are written to files as they stand, so these offsets are part of the file
// format and moving a field would make saved lists read wrongly. Word lengths take four bytes each
// from offset 116, which puts length 50 at 116 + 200; an index of 51 is past the end and throws.
TEST_F(StatsListTest, RecordFieldsLieAtTheirOffsets) {
    one_text_stats_rec r;
    r.Settokens(0x01020304);
    r.Setfolder_index(7);
    r.Setword_lengths(50, 99);
    r.Settextual_date(2.5);
    r.Setstill_exists(1);
    EXPECT_EQ(r.Get<int32_t>(60), 0x01020304);
    EXPECT_EQ(r.Get<int32_t>(324), 7);
    EXPECT_EQ(r.Get<int32_t>(116 + 200), 99);
    EXPECT_EQ(r.Get<double>(88), 2.5);
    EXPECT_EQ(r.Get<uint8_t>(96), 1);
    EXPECT_THROW(r.word_lengths(51), EListError);
}

// ---- Entries and folders ---------------------------------------------------------------------

TEST_F(StatsListTest, EntriesKeepTheirFolderOnceInTheFolderList) {
    // Five texts make three folders: "/corpus/news" shared by two, "/corpus/News", and the root of
    // "/top.txt". The bare "loose.txt" adds none and gets the index -1.
    auto list = MakeList();
    TStatsEntry* a = AddText(*list, Text(u"/corpus/news/a.txt", 10));
    TStatsEntry* b = AddText(*list, Text(u"/corpus/news/b.txt", 20));
    TStatsEntry* c = AddText(*list, Text(u"/corpus/News/c.txt", 30));
    TStatsEntry* bare = AddText(*list, Text(u"loose.txt", 40));
    TStatsEntry* root = AddText(*list, Text(u"/top.txt", 50));

    // The entry cuts the name down to its last part, and DataFormatted and FullFileName put the
    // folder back from the list.
    EXPECT_EQ(a->BaseData().filename, u"a.txt");
    EXPECT_EQ(a->BaseData().folder_index(), b->BaseData().folder_index());
    // Names on disk differ by case: the folders are two.
    EXPECT_NE(a->BaseData().folder_index(), c->BaseData().folder_index());
    EXPECT_EQ(list->folderlist.Count(), 3);
    EXPECT_EQ(a->DataFormatted().filename, u"/corpus/news/a.txt");
    EXPECT_EQ(c->FullFileName(), u"/corpus/News/c.txt");
    EXPECT_EQ(bare->BaseData().folder_index(), -1);
    EXPECT_EQ(bare->FullFileName(), u"loose.txt");
    EXPECT_EQ(root->FullFileName(), u"/top.txt");
    EXPECT_EQ(list->GetStatsFilenameRec(1).fullname, u"/corpus/news/b.txt");
    // Rows outside the list answer with an empty name and do not throw.
    EXPECT_EQ(list->GetStatsFilenameRec(5).fullname, u"");
    EXPECT_EQ(list->GetStatsFilenameRec(-1).fullname, u"");

    // An index outside the folder list shows the bare name.
    a->fdata.Setfolder_index(17);
    EXPECT_EQ(a->FullFileName(), u"a.txt");
    EXPECT_EQ(a->DataAsChosenFileRec().folder_name, u"");
}

// A date of 0 stands for no date and must stay 0 when the entry is made.
TEST_F(StatsListTest, ARecordWithoutDateStaysUndated) {
    auto list = MakeList();
    one_text_stats_rec undated = Text(u"/x/a.txt", 1);
    undated.Settextual_date(0);
    TStatsEntry* a = AddText(*list, undated);
    TStatsEntry* b = AddText(*list, Text(u"/x/b.txt", 1));
    EXPECT_EQ(a->TextualDate(), 0.0); // "none", not today
    EXPECT_EQ(b->TextualDate(), 2460000.5);
}

TEST_F(StatsListTest, ClearFoldersKeepsTheFoldersOfExistingEntriesValid) {
    auto list = MakeList();
    AddText(*list, Text(u"/one/a.txt", 1));
    AddText(*list, Text(u"/two/b.txt", 1));
    AddText(*list, Text(u"/three/c.txt", 1));
    // The entry is removed but its folder stays listed, and "/three/c.txt" moves up to index 1.
    // The next text is added with the folders cleared, which drops "/two" and must leave the
    // remaining entries pointing at the right folders: one, three and four.
    list->Remove(1);
    // A text created with the folder list cleared, as batch runs make them.
    AddText(*list, Text(u"/four/d.txt", 1), true);
    EXPECT_EQ(list->GetStatsFilenameRec(0).fullname, u"/one/a.txt");
    EXPECT_EQ(list->GetStatsFilenameRec(1).fullname, u"/three/c.txt");
    EXPECT_EQ(list->GetStatsFilenameRec(2).fullname, u"/four/d.txt");
    // The folder no text uses has gone.
    EXPECT_EQ(list->folderlist.Count(), 3);

    // The entries go first. Folders still in use by entries are kept, so the folder list can
    // become empty only when no entry needs it.
    list->ClearButNotGridHeadings();
    list->ClearFolders();
    EXPECT_EQ(list->folderlist.Count(), 0);
}

TEST_F(StatsListTest, DataAsChosenFileRec) {
    auto list = MakeList();
    TStatsEntry* a = AddText(*list, Text(u"/corpus/a.txt", 100));
    // The chosen-file record carries its folder by name, with the index set to -1, because an
    // index into this list's folders would mean nothing elsewhere. The size of 600 is the 100
    // tokens at six bytes each.
    const TChosenFileDetailsFullRec rec = a->DataAsChosenFileRec();
    EXPECT_EQ(rec.short_name, u"a.txt");
    EXPECT_EQ(rec.folder_name, u"/corpus");
    EXPECT_EQ(rec.file_size(), 600);
    EXPECT_EQ(rec.textual_date(), 2460000.5);
    EXPECT_EQ(rec.wanted(), 1);
    EXPECT_EQ(rec.folder_index(), -1);
    EXPECT_EQ(rec.jumps.Count(), 0);
}

// ---- Rows and cells --------------------------------------------------------------------------

TEST_F(StatsListTest, OverallCountAndTheRowsShown) {
    // The overall record gets 999 tokens, a number no text has, to tell its row from a text's.
    // With one text the list shows a single row, the overall one. From two texts on, row 0 is the
    // overall record and row r is text r - 1; rows outside that range give an empty record.
    auto list = MakeList();
    list->Overall_stats.Settokens(999);
    AddText(*list, Text(u"/c/a.txt", 10));
    EXPECT_EQ(list->OverallCount(), 0);
    // One text: a single row, the overall record.
    EXPECT_EQ(list->StatsData(0, 0).tokens(), 999);
    EXPECT_EQ(list->StatsData(0, 1).tokens(), 0);

    AddText(*list, Text(u"/c/b.txt", 20));
    EXPECT_EQ(list->OverallCount(), 1);
    EXPECT_EQ(list->StatsData(0, 0).tokens(), 999);
    EXPECT_EQ(list->StatsData(0, 1).tokens(), 10);
    EXPECT_EQ(list->StatsData(0, 1).filename, u"a.txt");
    EXPECT_EQ(list->StatsData(0, 2).tokens(), 20);
    EXPECT_EQ(list->StatsData(0, 3).tokens(), 0);
    EXPECT_EQ(list->StatsData(0, -1).tokens(), 0);
}

TEST_F(StatsListTest, CellsShowZeroCountsAsBlankAndTheFileNames) {
    // A count of 0 is drawn as a blank text cell instead of the digit. The texts are chosen so
    // that this is seen both for a text without tokens and for one without sentences, next to
    // cells with a real 10.
    auto list = MakeList();
    one_text_stats_rec a = Text(u"/c/a.txt", 10);
    a.Setsentence_stats({0, 0, 0});
    AddText(*list, a);
    AddText(*list, Text(u"/c/b.txt", 0));
    list->Overall_stats.Settokens(10);

    const int32_t tokens = ColumnOf(*list, stats_tokens);
    const int32_t sentences = ColumnOf(*list, stats_sentences);
    const int32_t name = ColumnOf(*list, stats_filename);
    struct Case {
        int32_t col;
        int32_t grid_row;
        uint8_t kind;
        float value;
        UnicodeString text;
    };
    const std::vector<Case> cases = {
        {tokens, 1, kCellNumber, 10.0f, u""},   // the overall row
        {tokens, 2, kCellNumber, 10.0f, u""},   // a.txt
        {tokens, 3, kCellText, 0.0f, u""},      // b.txt: 0 tokens, a blank cell
        {sentences, 2, kCellText, 0.0f, u""},   // no sentences
        {name, 1, kCellText, 0.0f, u"Overall"}, // the overall title
        {name, 2, kCellText, 0.0f, u"a.txt"},   // without its folder
    };
    for (const Case& c : cases) {
        // DrawgridDataRec takes the row by reference and lowers it by one for the heading row, so
        // grid row 1 comes back as 0. Each call therefore needs its own copy, as the loops below
        // also make.
        int32_t row = c.grid_row;
        const drawgrid_data_rec d = list->DrawgridDataRec(c.col, row, list->BaseGridKind, true);
        EXPECT_EQ(row, c.grid_row - 1);
        EXPECT_TRUE(d.has_entry);
        EXPECT_EQ(d.kind, c.kind) << "column " << c.col << " row " << c.grid_row;
        EXPECT_EQ(d.value, c.value) << "column " << c.col << " row " << c.grid_row;
        EXPECT_EQ(d.text, c.text) << "column " << c.col << " row " << c.grid_row;
    }
    // Three rows are filled, the overall one and two texts, so grid row 4 is the first without an
    // entry.
    int32_t past = 4;
    EXPECT_FALSE(list->DrawgridDataRec(tokens, past, list->BaseGridKind, true).has_entry);
    // The file-name grid has the statistics grid's rows: the overall row its title, each text row
    // its own text's full name.
    const UnicodeString file_names[] = {u"Overall", u"/c/a.txt", u"/c/b.txt"};
    for (int32_t grid_row = 1; grid_row <= 3; ++grid_row) {
        int32_t row = grid_row;
        EXPECT_EQ(list->DrawgridDataRec(name, row, kStatsFilenameGridKind, true).text, file_names[grid_row - 1])
            << "grid row " << grid_row;
    }
    EXPECT_EQ(Entry(*list, 0)->GetAWordAsString(2, name, false), u"a.txt");
}

TEST_F(StatsListTest, EachTextRowShowsItsOwnTextsFlags) {
    auto list = MakeList();
    AddText(*list, Text(u"/c/a.txt", 10));
    AddText(*list, Text(u"/c/b.txt", 20));
    // Entry 1 is b.txt, which is drawn on grid row 3: one row for the headings and one for the
    // overall record come before entry 0. Only that row may carry the deleted mark.
    list->SetEntryDeleted(1, true);
    const int32_t name = ColumnOf(*list, stats_filename);
    // Grid row 1 is the overall row, rows 2 and 3 the texts a and b.
    const bool deleted[] = {false, false, true};
    for (int32_t grid_row = 1; grid_row <= 3; ++grid_row) {
        int32_t row = grid_row;
        EXPECT_EQ(list->DrawgridDataRec(name, row, list->BaseGridKind, true).deleted, deleted[grid_row - 1])
            << "grid row " << grid_row;
    }
}

// ---- Sorting and finding -------------------------------------------------------------------

TEST_F(StatsListTest, SortsByNameAndByNumbers) {
    // Names sort upwards without regard to case, so "Alpha" comes before "beta". Numbers sort
    // downwards, the largest first: 300, 20, 5.
    auto list = MakeList();
    AddText(*list, Text(u"/c/beta.txt", 20));
    AddText(*list, Text(u"/c/Alpha.txt", 5));
    AddText(*list, Text(u"/c/gamma.txt", 300));
    auto names = [&] {
        std::string out;
        for (int32_t i = 0; i < list->Count(); ++i)
            out += N(Entry(*list, i)->BaseData().filename) + " ";
        return out;
    };
    // A new list sorts by file name until SetSort chooses another statistic, and the choice then
    // stays until it is changed again.
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(names(), "Alpha.txt beta.txt gamma.txt ");
    list->SetSort(stats_tokens);
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(names(), "gamma.txt beta.txt Alpha.txt ");
    // Four past the 1-letter statistic is the one for 5-letter words. The counts go to the entries
    // in their present order, gamma 1, beta 3 and Alpha 2, so the sort must give beta, Alpha,
    // gamma.
    list->SetSort(stats_01_letter + 4);
    Entry(*list, 0)->fdata.Setword_lengths(5, 1);
    Entry(*list, 1)->fdata.Setword_lengths(5, 3);
    Entry(*list, 2)->fdata.Setword_lengths(5, 2);
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(names(), "beta.txt Alpha.txt gamma.txt ");
    list->SetSortToFNameSort();
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(names(), "Alpha.txt beta.txt gamma.txt ");
}

// Find_WordStr wants the whole name with its folder, in upper or lower case, so "two.txt" alone is
// not found. Find_PosWordStr accepts a part of the full name: "/d/" finds entry 1 by its folder.
// Both answer -1 when nothing matches.
TEST_F(StatsListTest, FindsTextsByFullName) {
    auto list = MakeList();
    AddText(*list, Text(u"/c/one.txt", 1));
    AddText(*list, Text(u"/d/Two.txt", 1));
    EXPECT_EQ(list->Find_WordStr(UnicodeStringView(u"/D/two.TXT"), false), 1);
    EXPECT_EQ(list->Find_WordStr(UnicodeStringView(u"two.txt"), false), -1);
    EXPECT_EQ(list->Find_PosWordStr(UnicodeStringView(u"/d/"), false, true, false, false, 0), 1);
    EXPECT_EQ(list->Find_PosWordStr(UnicodeStringView(u"ONE"), false, false, false, false, 0), 0);
    EXPECT_EQ(list->Find_PosWordStr(UnicodeStringView(u"three"), false, false, false, false, 0), -1);
}

// ---- Overall figures -------------------------------------------------------------------------

TEST_F(StatsListTest, ComputeTotalWordStatsAndOverallEntries) {
    // Totalling adds the tokens used, 10 + 32 = 42, into the overall record. The overall tokens
    // keep the 5 set beforehand, which shows that the two counts are handled apart, and
    // SetOverallEntries sets the number of types.
    auto list = MakeList();
    AddText(*list, Text(u"/c/a.txt", 10));
    AddText(*list, Text(u"/c/b.txt", 32));
    list->Overall_stats.Settokens(5);
    list->ComputeTotalWordStats();
    list->SetOverallEntries(77);
    EXPECT_EQ(list->Overall_stats.tokens_used_stats().count, 42);
    EXPECT_EQ(list->Overall_stats.tokens(), 5);
    EXPECT_EQ(list->Overall_stats.types(), 77);
}

// What the stop list removed is recorded in both cases. Whether it is also taken off the overall
// figures depends on a setting, off unless the settings file turns it on, so the same numbers are
// given to one list without it and to one with it.
TEST_F(StatsListTest, StopListFiguresWithAndWithoutSubtraction) {
    TStatsWordLengths lengths{};
    lengths[0] = 1;
    lengths[3] = 4;
    auto fill = [](TQBStatsList& list) {
        list.Overall_stats.Settypes(100);
        list.Overall_stats.Settokens_used_stats({1000, 0, 0});
        list.Overall_stats.Setword_lengths(3, 10);
    };
    auto off = MakeList();
    fill(*off);
    off->SetStopListInfo(6, 40, lengths);
    EXPECT_EQ(off->Overall_stats.types(), 100);
    EXPECT_EQ(off->Overall_stats.tokens_used_stats().count, 1000);
    EXPECT_EQ(off->Overall_stats.word_lengths(3), 10);
    EXPECT_EQ(off->Overall_stats.stoplist_types_removed(), 6);
    EXPECT_EQ(off->Overall_stats.stoplist_tokens_removed(), 40);

    WriteSettings("[tool 0]\nstop_list_subtract_word_lengths = true\n");
    // Confirms that the settings file was read, so that a wrong figure below points to the list
    // and not to the setting.
    ASSERT_TRUE(GetStopListSubtractWordLengths(0));
    auto on = MakeList();
    fill(*on);
    on->SetStopListInfo(6, 40, lengths);
    // 100 types less 6 leave 94, 1000 tokens less 40 leave 960, and ten 3-letter words less 4
    // leave 6. Element 0 held nothing and goes to -1: the subtraction does not stop at zero.
    EXPECT_EQ(on->Overall_stats.types(), 94);
    EXPECT_EQ(on->Overall_stats.tokens_used_stats().count, 960);
    EXPECT_EQ(on->Overall_stats.word_lengths(3), 6);
    EXPECT_EQ(on->Overall_stats.word_lengths(0), -1);
    EXPECT_EQ(on->Overall_stats.stoplist_tokens_removed(), 40);
}

// ---- Merging ---------------------------------------------------------------------------------

// A list of texts whose overall record sums them, with the given chunk size.
std::unique_ptr<TQBStatsList> ListOf(std::vector<one_text_stats_rec> texts, int32_t sttr_basis) {
    auto list = std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(1));
    // The overall record is built up text by text, plain counts by adding and groups with a mean
    // and deviation by pooling. The types are not added up, since texts share words; the number of
    // types after a merge is given to MergeWith by its caller.
    one_text_stats_rec& o = list->Overall_stats;
    o.Setsttr_basis(sttr_basis);
    for (const one_text_stats_rec& t : texts) {
        list->Add(std::make_unique<TStatsEntry>(t, *list, false));
        o.Settokens(o.tokens() + t.tokens());
        o.Settext_size(o.text_size() + t.text_size());
        o.Setnumbers_removed(o.numbers_removed() + t.numbers_removed());
        o.Settokens_used_stats(MergedTextStats(o.tokens_used_stats(), t.tokens_used_stats()));
        o.Setsentence_stats(MergedTextStats(o.sentence_stats(), t.sentence_stats()));
        o.Setsttr_stats(MergedTextStats(o.sttr_stats(), t.sttr_stats()));
        for (int32_t i = 0; i <= kStatsMaxWordLength; ++i)
            o.Setword_lengths(i, o.word_lengths(i) + t.word_lengths(i));
    }
    return list;
}

one_text_stats_rec Full(UnicodeStringView name, int32_t tokens, text_stats_rec sentences,
                        text_stats_rec sttr) {
    // The removed numbers and the 4-letter words follow from the tokens, so their totals can be
    // checked by eye: 600 tokens in all mean 60 numbers removed and 600 words of 4 letters.
    one_text_stats_rec r = Text(name, tokens);
    r.Setsentence_stats(sentences);
    r.Setsttr_stats(sttr);
    r.Setnumbers_removed(tokens / 10);
    r.Setword_lengths(4, tokens);
    return r;
}

TEST_F(StatsListTest, MergeAddsNewTextsAndCountsEachTextOnce) {
    const one_text_stats_rec a = Full(u"/c/a.txt", 100, {5, 20.0f, 2.0f}, {1, 40.0f, 0.0f});
    const one_text_stats_rec b = Full(u"/c/b.txt", 300, {10, 30.0f, 4.0f}, {3, 50.0f, 5.0f});
    const one_text_stats_rec c = Full(u"/c/c.txt", 200, {8, 25.0f, 3.0f}, {2, 45.0f, 1.0f});
    // The lists overlap in b, so adding the two overall records would count its 300 tokens twice
    // and give 900. The right total is 100 + 300 + 200 = 600.
    auto mine = ListOf({a, b}, 100);
    // The other list holds b again (its path in other case) and a new text c.
    one_text_stats_rec b_again = b;
    b_again.filename = u"/C/B.TXT";
    auto other = ListOf({b_again, c}, 100);
    // The same three texts pooled afresh are the measure for the merged means and deviations. They
    // may differ by a small rounding error, because the merge gets there by another route.
    auto expected = ListOf({a, b, c}, 100);

    // The first number is the count of types in the merged list and becomes the overall figure as
    // it is. The other two are the chunk sizes of the two lists, here equal, so their standardised
    // ratios may be pooled.
    ASSERT_TRUE(mine->MergeWith(*other, 1234, 100, 100));
    ASSERT_EQ(mine->Count(), 3);
    EXPECT_EQ(mine->GetStatsFilenameRec(2).fullname, u"/c/c.txt");
    const one_text_stats_rec& got = mine->Overall_stats;
    const one_text_stats_rec& want = expected->Overall_stats;
    EXPECT_EQ(got.types(), 1234);
    EXPECT_EQ(got.tokens(), 600);
    EXPECT_EQ(got.text_size(), want.text_size());
    EXPECT_EQ(got.numbers_removed(), 60);
    EXPECT_EQ(got.word_lengths(4), 600);
    EXPECT_EQ(got.tokens_used_stats().count, 600);
    EXPECT_EQ(got.sentence_stats().count, want.sentence_stats().count);
    EXPECT_NEAR(got.sentence_stats().mean, want.sentence_stats().mean, 1e-3);
    EXPECT_NEAR(got.sentence_stats().sd, want.sentence_stats().sd, 1e-3);
    EXPECT_EQ(got.sttr_stats().count, 6);
    EXPECT_NEAR(got.sttr_stats().mean, want.sttr_stats().mean, 1e-3);
    EXPECT_NEAR(got.sttr_stats().sd, want.sttr_stats().sd, 1e-3);
    EXPECT_EQ(got.filename, u"Overall");
}

// The other list brings nothing new, so no entry is added and the overall figures must not move.
// The number of types is the exception: it is taken from the caller even then.
TEST_F(StatsListTest, MergeOfOnlyKnownTextsLeavesTheFiguresAlone) {
    const one_text_stats_rec a = Full(u"/c/a.txt", 100, {5, 20.0f, 2.0f}, {1, 40.0f, 0.0f});
    auto mine = ListOf({a}, 100);
    auto other = ListOf({a}, 100);
    const one_text_stats_rec before = mine->Overall_stats;
    ASSERT_TRUE(mine->MergeWith(*other, 50, 100, 100));
    EXPECT_EQ(mine->Count(), 1);
    one_text_stats_rec after = mine->Overall_stats;
    // With the old number of types put back, the whole record can be compared at once, including
    // fields this test does not name.
    after.Settypes(before.types());
    EXPECT_EQ(after, before);
    EXPECT_EQ(mine->Overall_stats.types(), 50);
}

// A mean of 40 types in chunks of 100 tokens cannot be pooled with 300 in chunks of 500. The
// merged mean becomes 0, so the ratio shows as 0, and the count stays at this list's 2. The other
// figures still merge, giving 200 tokens.
TEST_F(StatsListTest, MergeWithADifferentTokenLimitLeavesNoStandardisedRatio) {
    auto mine = ListOf({Full(u"/c/a.txt", 100, {1, 1.0f, 0.0f}, {2, 40.0f, 1.0f})}, 100);
    auto other = ListOf({Full(u"/c/b.txt", 100, {1, 1.0f, 0.0f}, {4, 300.0f, 2.0f})}, 500);
    ASSERT_TRUE(mine->MergeWith(*other, 10, 100, 500));
    EXPECT_EQ(mine->Count(), 2);
    EXPECT_EQ(mine->Overall_stats.sttr_stats().mean, 0.0f);
    EXPECT_EQ(mine->Overall_stats.sttr_stats().count, 2);
    EXPECT_EQ(TQBStatsList::DataFromSort(stats_standardised_ttr, mine->Overall_stats).n, 0.0f);
    EXPECT_EQ(mine->Overall_stats.tokens(), 200);
}

// ---- Names on disc ---------------------------------------------------------------------------

TEST_F(StatsListTest, SearchAndReplaceChangesTheFirstOccurrenceOnly) {
    // The last argument chooses what is changed: true the folders, false the file names. That is
    // why "/other/data.txt" keeps its name while "DATA" is replaced in folders. Case is ignored in
    // the search.
    auto list = MakeList();
    AddText(*list, Text(u"/data/data/a.txt", 1));
    AddText(*list, Text(u"/data/data/b.txt", 1));
    AddText(*list, Text(u"/other/data.txt", 1));
    // One folder holds the two texts: one name changes.
    EXPECT_EQ(list->DoAFilenameSearchAndReplace(u"DATA", u"new", true), 1);
    EXPECT_EQ(list->GetStatsFilenameRec(0).fullname, u"/new/data/a.txt");
    EXPECT_EQ(list->GetStatsFilenameRec(1).fullname, u"/new/data/b.txt");
    EXPECT_EQ(list->GetStatsFilenameRec(2).fullname, u"/other/data.txt");
    // Here each of the three file names holds the text, so the answer is 3, one for each name
    // changed.
    EXPECT_EQ(list->DoAFilenameSearchAndReplace(u".TXT", u".text", false), 3);
    EXPECT_EQ(list->GetStatsFilenameRec(2).fullname, u"/other/data.text");
    // An empty search text matches nothing and the answer is 0.
    EXPECT_EQ(list->DoAFilenameSearchAndReplace(u"", u"x", false), 0);
    EXPECT_EQ(list->DoAFilenameSearchAndReplace(u"absent", u"x", true), 0);
}

// The texts cover a folder that exists, with one file missing between two present, and a folder
// that does not exist at all. The answer counts the files found, and each entry is marked with its
// own result, so a missing file must not end the search of its folder.
TEST_F(StatsListTest, FilesStillExistingChecksEachFileOfAnExistingFolder) {
    fs::create_directories(fWork / "here");
    SpitFile(fWork / "here" / "a.txt", "a");
    SpitFile(fWork / "here" / "c.txt", "c");
    auto list = MakeList();
    const UnicodeString here = UnicodeFromPath(fWork / "here");
    const UnicodeString gone = UnicodeFromPath(fWork / "gone");
    AddText(*list, Text(here + u"/a.txt", 1));
    AddText(*list, Text(here + u"/missing.txt", 1));
    // A later text of the folder that has a missing text is still found.
    AddText(*list, Text(here + u"/c.txt", 1));
    AddText(*list, Text(gone + u"/b.txt", 1));
    AddText(*list, Text(gone + u"/d.txt", 1));
    EXPECT_EQ(list->FilesStillExisting(), 2);
    const int32_t expected[] = {1, 0, 1, 0, 0};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Entry(*list, i)->BaseData().still_exists(), expected[i]) << i;
}

TEST_F(StatsListTest, BuildQBFileDetails) {
    auto list = MakeList();
    AddText(*list, Text(u"/c/a.txt", 1));
    AddText(*list, Text(u"/d/b.txt", 2));
    // Without a target there is nothing to fill, and the answer is false rather than a crash.
    EXPECT_FALSE(list->BuildQBFileDetails(nullptr));
    TQBFileDetails files(false, kToolConcordance, nullptr);
    EXPECT_TRUE(list->BuildQBFileDetails(&files));
    ASSERT_EQ(files.FileCount(), 2);
    EXPECT_EQ(files.FullFilename(0), u"/c/a.txt");
    EXPECT_EQ(files.FullFilename(1), u"/d/b.txt");
    // The same texts again are refused, and the answer says so.
    EXPECT_FALSE(list->BuildQBFileDetails(&files));
    EXPECT_EQ(files.FileCount(), 2);
}

// ---- Streams and files -----------------------------------------------------------------------

std::unique_ptr<TQBStatsList> SampleList() {
    // Names with letters outside ASCII and outside any single 8-bit code page show that names are
    // saved as Unicode. The first two texts have chunk sizes and folders of their own to restore,
    // and the third adds one more folder.
    auto list = std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(1));
    list->SetGridHeadings(MakeDefaultGridHeaderList(kStatsListType));
    for (auto [name, tokens] : {std::pair<UnicodeStringView, int32_t>{u"/korpus/ß/Ærø.txt", 10},
                                {u"/korpus/日本/text.txt", 20},
                                {u"/other/c.txt", 30}}) {
        one_text_stats_rec r = Full(name, tokens, {3, 9.0f, 1.5f}, {1, 45.0f, 0.0f});
        r.Setsttr_basis(1000);
        // The unused bytes are given a pattern, so the comparison after reading shows that the
        // whole record was carried over, not just the fields with names.
        r.Set<int32_t>(one_text_stats_rec::kUnusedOffset, 0x5A5A5A5A);
        list->Add(std::make_unique<TStatsEntry>(r, *list, false));
    }
    list->Overall_stats.Settokens(60);
    list->Overall_stats.Setsttr_basis(1000);
    // A title other than the usual "Overall", so that reading has to bring back the saved one and
    // cannot pass by using its default.
    list->Overall_stats.filename = u"Alle Texte";
    return list;
}

void ExpectSameList(TQBStatsList& got, TQBStatsList& want) {
    // This must stop the function when the counts differ, since the loop reads both lists by the
    // same index.
    ASSERT_EQ(got.Count(), want.Count());
    for (int32_t i = 0; i < want.Count(); ++i) {
        const auto* g = dynamic_cast<TStatsEntry*>(got.GetEntry(i));
        const auto* w = dynamic_cast<TStatsEntry*>(want.GetEntry(i));
        // The stored records are compared as well as the full names. The first covers the folder
        // index itself, the second that it leads to the right folder.
        EXPECT_EQ(g->BaseData(), w->BaseData()) << "entry " << i;
        EXPECT_EQ(g->FullFileName(), w->FullFileName()) << "entry " << i;
    }
    EXPECT_EQ(got.Overall_stats, want.Overall_stats);
    EXPECT_EQ(got.folderlist.Count(), want.folderlist.Count());
}

TEST_F(StatsListTest, StreamRoundTrip) {
    auto list = SampleList();
    TQBMemoryStream stream;
    ASSERT_TRUE(list->SaveToStream(stream));
    // Versions from 11 on hold the names as Unicode; the old form tested below is 10.
    EXPECT_GE(list->VersionNumber(), 11);
    stream.Seek(0);
    auto read = MakeList();
    ASSERT_TRUE(read->ReadFromStream(stream));
    // Reading must stop exactly where writing ended, since a list may be followed by other data in
    // the stream.
    EXPECT_EQ(stream.Position(), stream.Size());
    ExpectSameList(*read, *list);
    EXPECT_EQ(read->Overall_stats.filename, u"Alle Texte");
}

// A record saved with a chunk size of 0 is given the token limit from the settings when it is
// read, so that its ratio has a divisor. The limit is set to 500 so that it differs from the 1000
// saved with the second entry, which must keep its own.
TEST_F(StatsListTest, RecordsReadWithoutChunkSizeGetTheTokenLimit) {
    WriteSettings("[run]\ntoken_limit = 500\n");
    auto list = SampleList();
    dynamic_cast<TStatsEntry*>(list->GetEntry(0))->fdata.Setsttr_basis(0);
    list->Overall_stats.Setsttr_basis(0);
    TQBMemoryStream stream;
    ASSERT_TRUE(list->SaveToStream(stream));
    stream.Seek(0);
    auto read = MakeList();
    ASSERT_TRUE(read->ReadFromStream(stream));
    EXPECT_EQ(Entry(*read, 0)->BaseData().sttr_basis(), 500);
    EXPECT_EQ(Entry(*read, 1)->BaseData().sttr_basis(), 1000);
    EXPECT_EQ(read->Overall_stats.sttr_basis(), 500);
}

TEST_F(StatsListTest, ACutStreamFailsCleanly) {
    auto list = SampleList();
    TQBMemoryStream full;
    ASSERT_TRUE(list->SaveToStream(full));
    const std::string bytes = full.Bytes();
    // The cuts fall before anything, inside the first few bytes, halfway, 400 bytes before the end
    // and one byte short. Reading must answer false each time.
    for (size_t cut : {size_t{0}, size_t{3}, bytes.size() / 2, bytes.size() - 400, bytes.size() - 1}) {
        TQBMemoryStream stream(bytes.substr(0, cut));
        auto read = MakeList();
        EXPECT_FALSE(read->ReadFromStream(stream)) << "cut at " << cut;
        // A failed read may leave some entries behind. Their names must still be answerable, even
        // if the folders they point to were never read.
        for (int32_t i = 0; i < read->Count(); ++i)
            EXPECT_NO_THROW(read->GetStatsFilenameRec(i));
    }
    // A folder count far beyond the bytes left is refused before anything is made. The count
    // follows the overall record, which follows the saved list.
    TQBMemoryStream tail;
    // The end of the stream is written again by hand, to learn how long it is and so where the
    // folder count lies: one record's size after the tail begins.
    tail.WriteBuffer(list->Overall_stats.Bytes(), kOneTextStatsRecSize);
    tail.WriteInt32(list->folderlist.Count());
    for (int32_t i = 0; i < list->folderlist.Count(); ++i)
        WriteAString(tail, list->folderlist[i]);
    WriteAString(tail, list->Overall_stats.filename);
    // Makes sure that the tail really has this layout. Without it the count below might be written
    // over other bytes and the read would fail for the wrong reason.
    ASSERT_EQ(bytes.substr(bytes.size() - tail.Bytes().size()), tail.Bytes());
    std::string corrupt = bytes;
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(corrupt.data() + bytes.size() - tail.Bytes().size() + kOneTextStatsRecSize, &huge, 4);
    TQBMemoryStream bad(corrupt);
    auto read = MakeList();
    EXPECT_FALSE(read->ReadFromStream(bad));
    EXPECT_EQ(read->folderlist.Count(), 0);
}

TEST_F(StatsListTest, AShortEntryRecordIsRefused) {
    // The record holds a field at offset 324, so 100 bytes cannot fill it. The entry must then be
    // left as a new empty record, with neither the 5 tokens it had nor the part that was read.
    TQBMemoryStream stream(std::string(100, '\1'));
    TStatsEntry entry(nullptr, false);
    entry.fdata.Settokens(5);
    EXPECT_FALSE(entry.ReadFromStream(stream, false));
    EXPECT_EQ(entry.fdata, one_text_stats_rec());
}

TEST_F(StatsListTest, FileRoundTripAndRefusals) {
    auto list = SampleList();
    const UnicodeString name = UnicodeFromPath(fWork / "corpus.stats");
    UnicodeString error;
    ASSERT_TRUE(list->SaveToFile(name, &error)) << N(error);
    const std::string bytes = SlurpFile(fWork / "corpus.stats");
    // The header is read on its own from the first bytes of the file, to check the signature and
    // the header size it announces.
    TQBMemoryStream head(bytes.substr(0, kCheckSignatureSize));
    TCheckSignature header;
    ASSERT_TRUE(header.ReadFromStream(head));
    EXPECT_EQ(header.tool_signature(), CurrentSignature(1));
    EXPECT_EQ(header.header_size(), 57);

    auto read = MakeList();
    ASSERT_TRUE(read->ReadFromFile(name, &error)) << N(error);
    ExpectSameList(*read, *list);

    struct Case {
        std::string what;
        std::string bytes;
    };
    // Each damaged copy changes one byte inside the 57-byte header, so the body is intact and the
    // refusal must come from the header check.
    std::string wrong_text = bytes;
    wrong_text[17] = 'X';
    std::string wrong_tool = bytes;
    wrong_tool[3] = 0;
    const std::vector<Case> cases = {
        {"empty", ""},
        {"header only, cut", bytes.substr(0, 30)},
        {"another file's header", wrong_text},
        {"not a tool's signature", wrong_tool},
        {"body cut short", bytes.substr(0, bytes.size() - 10)},
    };
    for (const Case& c : cases) {
        SpitFile(fWork / "bad.stats", c.bytes);
        auto bad = MakeList();
        // Cleared before each read, so that the name found in the message belongs to this failure
        // and not to an earlier one.
        error.clear();
        EXPECT_FALSE(bad->ReadFromFile(UnicodeFromPath(fWork / "bad.stats"), &error)) << c.what;
        EXPECT_NE(N(error).find("bad.stats"), std::string::npos) << c.what << ": " << N(error);
    }
    error.clear();
    EXPECT_FALSE(read->ReadFromFile(UnicodeFromPath(fWork / "absent.stats"), &error));
    EXPECT_NE(N(error).find("absent.stats"), std::string::npos) << N(error);
}

TEST_F(StatsListTest, ASaveThatCannotBeMadeNamesTheFile) {
    auto list = SampleList();
    UnicodeString error;
    EXPECT_FALSE(list->SaveToFile(UnicodeFromPath(fWork / "no such folder" / "x.stats"), &error));
    EXPECT_NE(N(error).find("x.stats"), std::string::npos) << N(error);
    // A failed save must not create the missing folder on the way.
    EXPECT_FALSE(fs::exists(fWork / "no such folder"));
}

TEST_F(StatsListTest, ReadsTheOldFormWithShortStringNames) {
    // Version 10: file names, folders and the title as short strings of 8-bit text.
    auto read = MakeList();
    UnicodeString error;
    ASSERT_TRUE(read->ReadFromFile(UnicodeFromPath(kFixtures / "stats_old_form.stats"), &error)) << N(error);
    ASSERT_EQ(read->Count(), 2);
    // The version is the one found in the file, which shows that the branch for the old form was
    // taken.
    EXPECT_EQ(read->VersionNumber(), 10);
    EXPECT_EQ(read->GetStatsFilenameRec(0).fullname, u"/corpus/old/first.txt");
    EXPECT_EQ(read->GetStatsFilenameRec(1).fullname, u"/corpus/old/second.txt");
    EXPECT_EQ(Entry(*read, 0)->BaseData().tokens(), 111);
    EXPECT_EQ(Entry(*read, 1)->BaseData().tokens(), 222);
    // Written with no chunk size: the settings' token limit (1000 by default) stands in.
    EXPECT_EQ(Entry(*read, 0)->BaseData().sttr_basis(), 1000);
    EXPECT_EQ(read->Overall_stats.tokens(), 333);
    EXPECT_EQ(read->Overall_stats.filename, u"Overall");
}

// ---- The text report -------------------------------------------------------------------------

// Captions for the file name, the tokens, the type/token ratio and the 1-letter words only.
std::vector<UnicodeString> ReportHeadings() {
    // A caption stands at 1 plus its statistic, the same shift as in the grid's columns. The
    // places left empty have no line in the report.
    std::vector<UnicodeString> h(kStatsSortSystemCount + 1);
    h[1 + stats_filename] = u"file";
    h[1 + stats_tokens] = u"tokens";
    h[1 + stats_type_token_ratio] = u"TTR";
    h[1 + stats_01_letter] = u"1-letter words";
    return h;
}

UnicodeString ReadReport(const fs::path& path) {
    const std::string bytes = SlurpFile(path);
    EXPECT_GE(bytes.size(), 2u);
    // UTF-16 in little-endian order starts with the bytes FF FE. The mark is checked here, since
    // decoding takes it off and the texts compared below begin without it.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2)) << "UTF-16 LE with a byte-order mark";
    return DecodeTextFileBytes(bytes, 1252);
}

TEST_F(StatsListTest, ReportOfOneTextHasNoOverallBlock) {
    // One text gives one block, without an overall block and without a "FILE" number. The name is
    // shown without its folder, large counts get separators, and 3 types in 1,234,567 tokens come
    // to about 0.0002 percent, which is written as 0.00.
    auto list = MakeList();
    one_text_stats_rec r = Text(u"/c/Ærø 日本.txt", 1234567, 3);
    r.Setword_lengths(1, 7);
    AddText(*list, r);
    const fs::path path = fWork / "one.txt";
    ASSERT_TRUE(list->SaveToTextFile(UnicodeFromPath(path), ReportHeadings()));
    EXPECT_EQ(ReadReport(path), u"***************\r\n"
                                u"\tfile:\tÆrø 日本.txt\r\n"
                                u"***************\r\n"
                                u"\t\r\n"
                                u"\ttokens:\t1,234,567\r\n"
                                u"\tTTR:\t0.00\r\n"
                                u"\t1-letter words:\t7\r\n");
}

TEST_F(StatsListTest, ReportOfThreeTextsHasTheOverallBlockThenNumberedTexts) {
    auto list = MakeList();
    AddText(*list, Text(u"/c/a.txt", 10, 5));
    AddText(*list, Text(u"/c/b.txt", 20, 5));
    AddText(*list, Text(u"/c/c.txt", 30, 10));
    list->Overall_stats.Settokens(60);
    list->Overall_stats.Settypes(15);
    list->Overall_stats.Settokens_used_stats({60, 0, 0});
    // The vector ends after the second statistic, so the report stops there: the tokens and types
    // set above have no caption and do not appear.
    std::vector<UnicodeString> headings(3);
    headings[1] = u"Name";
    headings[2] = u"Size";
    const fs::path path = fWork / "three.txt";
    ASSERT_TRUE(list->SaveToTextFile(UnicodeFromPath(path), headings));
    UnicodeString want;
    // Builds the expected text for one block. The overall block has no "FILE" line, which the
    // empty first argument stands for.
    auto block = [&](UnicodeStringView file_line, UnicodeStringView name, UnicodeStringView size) {
        want += u"***************\r\n";
        if (!file_line.empty())
            want += u"\t" + UnicodeString(file_line) + u"\r\n";
        want += u"\tName:\t" + UnicodeString(name) + u"\r\n***************\r\n\t\r\n";
        want += u"\tSize:\t" + UnicodeString(size) + u"\r\n";
    };
    // The overall size was never set and is written as 0, while the texts show six bytes a token:
    // 60, 120 and 180.
    block(u"", u"Overall", u"0");
    block(u"***** FILE 1", u"a.txt", u"60");
    block(u"***** FILE 2", u"b.txt", u"120");
    block(u"***** FILE 3", u"c.txt", u"180");
    EXPECT_EQ(ReadReport(path), want);
}

// With no captions there is nothing to report, and the answer is false. The file is still made and
// holds just the byte-order mark.
TEST_F(StatsListTest, AReportWithNoCaptionsWritesAnEmptyFileAndAnswersFalse) {
    auto list = SampleList();
    const fs::path path = fWork / "none.txt";
    EXPECT_FALSE(list->SaveToTextFile(UnicodeFromPath(path), {}));
    EXPECT_EQ(SlurpFile(path), std::string("\xFF\xFE", 2));
}

} // namespace
} // namespace phrasel
