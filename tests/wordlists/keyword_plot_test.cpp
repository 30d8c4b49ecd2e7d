// Tests of the key-words plot list: the row mapping with the overall row, values from an entry's
// own record, the overall row's sums and dispersion, and the stream of the current and the older
// versions.

#include "wordlists/keyword_plot.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/messages.h"
#include "platform/stream_pieces.h"
#include "tests/wordlists/keyword_plot_test_support.h"

namespace phrasel {
namespace {

using testing::TKeywordPlotTest;

std::string Saved(TKWPlotList& list) {
    TQBMemoryStream stream;
    EXPECT_TRUE(list.SaveToStream(stream));
    return stream.Bytes();
}

// The header, names, marker, sort record and Unicode bytes of a saved list of no entries, and
// the size of what stands before them (the formulas and headings).
constexpr size_t kEmptyTail = 20 + 12 + 4 + 104 + 2;

template <class T> void Put(std::string& s, size_t at, T v) {
    std::memcpy(s.data() + at, &v, sizeof v);
}
template <class T> void Append(std::string& s, T v) {
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A list stream of an older version: the saved-list stream of an empty list with its version and
// entry count changed and its file names in the short form, then the given entry blocks.
std::string OldListStream(TKWPlotList& empty, int32_t version, int32_t entries, const std::string& blocks) {
    TQBMemoryStream s;
    EXPECT_TRUE(empty.TQBPlottingList::SaveToStream(s));
    std::string bytes = s.Bytes();
    const size_t header = bytes.size() - kEmptyTail;
    int32_t stored_version = 0;
    int32_t marker = 0;
    std::memcpy(&stored_version, bytes.data() + header, 4);
    std::memcpy(&marker, bytes.data() + header + 32, 4);
    EXPECT_GE(stored_version, 22);
    EXPECT_EQ(marker, 6789);
    Put<int32_t>(bytes, header, version);
    Put<int32_t>(bytes, header + 12, entries);
    // Three empty short strings in place of three empty counted strings.
    bytes.replace(header + 20, 12, std::string(3, '\0'));
    return bytes + blocks;
}

// An entry's word and hits as they follow its record.
std::string WordAndHits(UnicodeStringView w, std::initializer_list<int32_t> positions) {
    TQBMemoryStream s;
    WriteEntryText(s, w, true, 1252);
    std::string bytes = s.Bytes();
    Append<int32_t>(bytes, -static_cast<int32_t>(positions.size()));
    if (positions.size() > 0) {
        Append<int32_t>(bytes, 2);
        for (int32_t p : positions) {
            Append<int32_t>(bytes, p);
            Append<int32_t>(bytes, 0); // empty context
        }
    }
    return bytes;
}

// An entry block: the record, no private details, no joined entries.
std::string Block(const std::string& record) {
    return record + std::string(2, '\0');
}

std::string OldRecord(float keyness, float dispersion, int32_t links, int32_t words, int32_t hits) {
    std::string r;
    Append(r, keyness);
    Append(r, dispersion);
    Append(r, links);
    Append(r, words);
    Append(r, hits);
    return r;
}

std::string LongRecord(const TKWPlot_entry_rec& rec) {
    const TKWPlotRecordBytes b = EncodeKWPlotRecord(rec);
    return std::string(reinterpret_cast<const char*>(b.Bytes()), kKWPlotRecordSize);
}

TEST_F(TKeywordPlotTest, OverallRowSumsTheRowsAndTakesTheDispersionOfTheMergedHits) {
    auto list = NewPlotList();
    AddRow(*list, u"cat", 12, 100, {5, 60});
    AddRow(*list, u"mat", 4, 120, {10, 15, 110});
    list->ComputeOverallEntry(8);
    const TKWPlot_entry_rec& o = list->OverallPlotEntry().data;
    EXPECT_EQ(o.hits, 5);
    EXPECT_EQ(o.words_in_file, 120);
    EXPECT_EQ(o.w, _QBOverall);
    EXPECT_TRUE(o.IsOverallEntry);
    ASSERT_TRUE(o.plot_positions);
    EXPECT_EQ(o.plot_positions->Positions(), (std::vector<int32_t>{5, 10, 15, 60, 110}));
    TGeneralPlotDataList merged(120, 8);
    for (int32_t p : {5, 10, 15, 60, 110})
        merged.Add(p);
    EXPECT_FLOAT_EQ(o.dispersion, merged.ComputedDispersion());
    EXPECT_NE(o.dispersion, list->PlotEntry(0)->data.dispersion);
}

TEST_F(TKeywordPlotTest, GridRowZeroIsTheOverallRowAndEntriesAnswerFromTheirOwnRecord) {
    auto list = NewPlotList();
    AddRow(*list, u"cat", 12, 100, {5, 60});
    AddRow(*list, u"mat", 4, 120, {10, 15, 110});
    list->ComputeOverallEntry(8);
    list->SetShowingOverallLine(true);
    EXPECT_EQ(list->NumericalData(5, 0), 5);     // the overall row's hits
    EXPECT_EQ(list->NumericalData(5, 1), 2);     // cat
    EXPECT_EQ(list->NumericalData(3, 2), 4);     // mat's keyness
    EXPECT_EQ(list->PlotListOfRow(0), list->OverallPlotEntry().data.plot_positions.get());
    EXPECT_EQ(list->PlotListOfRow(3), nullptr);
    // Colour categories ask an entry by its own row: entry 0 is cat, not the overall row.
    EXPECT_EQ(list->PlotEntry(0)->GetAValueAsSingle(0, 5), 2);
    EXPECT_EQ(list->PlotEntry(1)->GetAValueAsSingle(1, 3), 4);
    EXPECT_EQ(list->PlotEntry(1)->GetAValueAsSingle(1, 0), 3); // its grid row number
    list->SetShowingOverallLine(false);
    EXPECT_EQ(list->NumericalData(5, 0), 2);
    EXPECT_EQ(list->PlotEntry(0)->GetAValueAsSingle(0, 5), 2);
    EXPECT_EQ(list->PlotRowWord(1), u"mat");
    EXPECT_EQ(list->PlotRowWord(2), u"");
}

TEST_F(TKeywordPlotTest, WordCloudGivesEveryKeyWordAndNotTheOverallRow) {
    auto list = NewPlotList();
    AddRow(*list, u"cat", 12.4f, 100, {5, 60});
    AddRow(*list, u"mat", 4.5f, 120, {10, 15, 110});
    list->ComputeOverallEntry(8);
    list->SetShowingOverallLine(true);
    list->cloudDataCol = 3;
    const TWordFreqAndSourceNum first = list->GetNextCloudDatum();
    const TWordFreqAndSourceNum second = list->GetNextCloudDatum();
    const TWordFreqAndSourceNum past = list->GetNextCloudDatum();
    EXPECT_EQ(first.word, u"cat");
    EXPECT_EQ(first.freq, 12);
    EXPECT_EQ(second.word, u"mat");
    EXPECT_EQ(second.freq, 4); // a half goes to the even neighbour
    EXPECT_EQ(second.source_num, 2);
    EXPECT_TRUE(past.word.empty());
    EXPECT_EQ(past.freq, 0);
}

TEST_F(TKeywordPlotTest, SortsByKeynessThenWord) {
    auto list = NewPlotList();
    AddRow(*list, u"mat", 4, 100, {1});
    AddRow(*list, u"cat", 12, 100, {50});
    AddRow(*list, u"bat", 4, 100, {2});
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(list->PlotRowWord(0), u"bat");
    EXPECT_EQ(list->PlotRowWord(1), u"mat");
    EXPECT_EQ(list->PlotRowWord(2), u"cat");
    list->SetSort(by_firstplotposition);
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(list->PlotRowWord(0), u"mat");
    EXPECT_EQ(list->PlotRowWord(2), u"cat");
    list->EnsureAlphabeticalAscendingSort();
    EXPECT_EQ(list->PlotRowWord(0), u"bat");
    EXPECT_EQ(list->PlotRowWord(1), u"cat");
}

TEST_F(TKeywordPlotTest, StreamRoundTripKeepsRowsOverallRowAndPlotSettings) {
    auto list = NewPlotList();
    AddRow(*list, u"cat", 12, 100, {5, 60});
    AddRow(*list, u"\u00e9t\u00e9", 4, 120, {10, 15, 110});
    list->PlotEntry(0)->data.links = 3;
    list->ComputeOverallEntry(8);
    list->SetShowingOverallLine(true);
    fOwner.settings.Setplot_context_wanted(true);
    const std::string bytes = Saved(*list);

    fOwner.settings = TPlotSettingsRec{};
    auto back = NewPlotList();
    TQBMemoryStream in(bytes);
    ASSERT_TRUE(back->ReadFromStream(in));
    ASSERT_EQ(back->Count(), 2);
    EXPECT_TRUE(back->ShowingOverallLine());
    EXPECT_TRUE(fOwner.settings.plot_context_wanted());
    for (int32_t row = 0; row < 3; ++row) {
        const TKWPlot_entry_rec& a = list->PlotData(row);
        const TKWPlot_entry_rec& b = back->PlotData(row);
        EXPECT_EQ(a.w, b.w) << row;
        EXPECT_EQ(a.hits, b.hits) << row;
        EXPECT_EQ(a.links, b.links) << row;
        EXPECT_EQ(a.words_in_file, b.words_in_file) << row;
        EXPECT_FLOAT_EQ(a.keyness, b.keyness) << row;
        EXPECT_FLOAT_EQ(a.dispersion, b.dispersion) << row;
        EXPECT_EQ(a.plot_positions->Positions(), b.plot_positions->Positions()) << row;
    }
    EXPECT_TRUE(back->PlotData(0).IsOverallEntry);
    EXPECT_EQ(Saved(*back), bytes);
}

TEST_F(TKeywordPlotTest, Version14ReadsTwentyByteRecordsWithEightDivisions) {
    auto empty = NewPlotList();
    const std::string blocks = Block(OldRecord(7.5f, 0.25f, 2, 90, 2) + WordAndHits(u"cat", {3, 40})) +
                               Block(OldRecord(1.5f, 0.5f, 0, 90, 1) + WordAndHits(u"mat", {80}));
    const std::string bytes = OldListStream(*empty, 14, 2, blocks);
    auto list = NewPlotList();
    TQBMemoryStream in(bytes);
    ASSERT_TRUE(list->ReadFromStream(in));
    ASSERT_EQ(list->Count(), 2);
    EXPECT_FALSE(list->ShowingOverallLine());
    const TKWPlot_entry_rec& cat = list->PlotData(0);
    EXPECT_EQ(cat.w, u"cat");
    EXPECT_FLOAT_EQ(cat.keyness, 7.5f);
    EXPECT_FLOAT_EQ(cat.dispersion, 0.25f);
    EXPECT_EQ(cat.links, 2);
    EXPECT_EQ(cat.words_in_file, 90);
    EXPECT_EQ(cat.hits, 2);
    EXPECT_EQ(cat.divisions, 8);
    EXPECT_EQ(cat.plot_positions->plot_divisions, 8);
    EXPECT_EQ(cat.plot_positions->Positions(), (std::vector<int32_t>{3, 40}));
    EXPECT_EQ(list->PlotData(1).w, u"mat");
}

TEST_F(TKeywordPlotTest, Version16HasAnOverallRowButNoPlotSettings) {
    TKWPlot_entry_rec row;
    row.keyness = 3;
    row.divisions = 10;
    row.words_in_file = 50;
    row.hits = 1;
    auto empty = NewPlotList();
    const std::string bytes =
        OldListStream(*empty, 16, 1, Block(LongRecord(row) + WordAndHits(u"cat", {7}))) + LongRecord(row) +
        WordAndHits(u"Overall", {7});
    fOwner.settings.Setplot_context_wanted(true);
    auto list = NewPlotList();
    TQBMemoryStream in(bytes);
    ASSERT_TRUE(list->ReadFromStream(in));
    EXPECT_TRUE(list->ShowingOverallLine());
    // The row was stored unmarked: the reader marks it.
    EXPECT_TRUE(list->PlotData(0).IsOverallEntry);
    EXPECT_EQ(list->PlotData(0).w, u"Overall");
    EXPECT_EQ(list->PlotData(1).divisions, 10);
    EXPECT_EQ(list->PlotData(1).plot_positions->Positions(), std::vector<int32_t>{7});
    EXPECT_TRUE(fOwner.settings.plot_context_wanted()); // not read: left as it was
    EXPECT_EQ(in.Position(), in.Size());
}

TEST_F(TKeywordPlotTest, ShortOrCorruptStreamsFail) {
    auto list = NewPlotList();
    AddRow(*list, u"cat", 12, 100, {5, 60});
    list->ComputeOverallEntry(8);
    const std::string bytes = Saved(*list);
    // Without the plot settings, or cut inside the overall row.
    for (size_t cut : {size_t{60}, size_t{100}, size_t{1}}) {
        auto back = NewPlotList();
        TQBMemoryStream in(bytes.substr(0, bytes.size() - cut));
        EXPECT_FALSE(back->ReadFromStream(in)) << cut;
    }
    // A record with no divisions can't hold a hit list.
    TKWPlot_entry_rec bad;
    bad.words_in_file = 10;
    auto empty = NewPlotList();
    const std::string corrupt = OldListStream(*empty, 17, 1, Block(LongRecord(bad) + WordAndHits(u"x", {1})));
    auto back = NewPlotList();
    TQBMemoryStream in(corrupt);
    EXPECT_FALSE(back->ReadFromStream(in));
    EXPECT_EQ(back->Count(), 0);
}

} // namespace
} // namespace phrasel
