// Tests of the collocates of concordance lines (engine/collocates.h) and of the frame every derived
// list is computed in (engine/derived_lists.h): counts per position, spans cut by barriers, the
// minimums, search words apart and together, lemma joining, the work-done flag after a stop or a
// failure, the record and its stream forms, and a real run of the document.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/clusters.h"
#include "engine/collocates.h"
#include "engine/derived_lists.h"
#include "engine/patterns.h"
#include "engine/run_workers.h"
#include "platform/codepage.h"
#include "platform/compare.h"
#include "platform/lemmatiser.h"
#include "platform/stream_pieces.h"
#include "platform/streams.h"
#include "tests/engine/colloc_test_document.h"
#include "tests/engine/conc_document_test_support.h"
#include "tests/engine/conc_test_lines.h"
#include "text/tag_handler.h"
#include "text/tag_lists.h"

namespace phrasel::testing {
namespace {

// A document for the collocates of lines made by hand.
using TFakeCollocDocument = TFakeDerivedListDocument;

// What a row counted, for comparisons.
struct TCounted {
    std::vector<int32_t> freqs;
    int32_t total = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t texts = 0;
    bool operator==(const TCounted&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TCounted& c) {
    out << "freqs [";
    for (int32_t f : c.freqs)
        out << f << ' ';
    return out << "] total " << c.total << " left " << c.left << " right " << c.right << " texts " << c.texts;
}

class CollocatesTest : public TDocumentTest {
protected:
    void SetUp() override {
        TDocumentTest::SetUp();
        ResetCollocateStopListForTests();
        fDoc.search_words.AddASearchWord(u"time");
        Horizons(2, 2);
        fLines = MakeConcList(fDoc);
        fList = std::make_unique<TCollocateList>(EntriesClassOf<TCollocateEntry>(), &fDoc, 1);
    }
    void TearDown() override {
        fList.reset();
        fLines.reset();
        ClearOne(kToolConcordance, lmsLemmaList);
        ClearOne(kToolConcordance, lmsStopList);
        ResetCollocateStopListForTests();
        TDocumentTest::TearDown();
    }

    // The horizons of the document and of the settings in force.
    void Horizons(int16_t left, int16_t right) {
        fDoc.settings.SetCollocateHorizons(kHorizonLeft, left);
        fDoc.settings.SetCollocateHorizons(kHorizonRight, right);
        ChangeConcSettings([&](TConcSettingsRec32& s) {
            s.SetCollocateHorizons(kHorizonLeft, left);
            s.SetCollocateHorizons(kHorizonRight, right);
        });
    }
    void Minimums(uint8_t length, uint16_t frequency, uint8_t texts) {
        fDoc.settings.Setminimum_word_length(length);
        fDoc.settings.Setminimum_frequency(frequency);
        fDoc.settings.Setminimum_texts(texts);
    }
    // The barrier setting is taken from the settings in force.
    void Barrier(uint8_t level) {
        ChangeConcSettings([&](TConcSettingsRec32& s) { s.Setcollocate_stop_at(level); });
    }

    TConcordanceEntry& AddLine(UnicodeStringView text, int32_t node, int32_t file = 1, int32_t sw = 0) {
        // Lines run on past their last word, as lines cut from texts do.
        auto line = MakeLine(*fLines, UnicodeString(text) + u" .", node, file, 1, sw);
        TConcordanceEntry& added = *line;
        fLines->AddLine(std::move(line));
        return added;
    }

    bool Compute() { return ComputeCollocateList(*fList, *fLines, fWorkDone); }

    // Adds lines to the settings file (the settings library reads it again on the next get).
    void AppendSettings(const std::string& lines) {
        const fs::path file = fTemp.Path() / "settings.ini";
        testing_support::SpitFile(file, testing_support::SlurpFile(file) + "\n" + lines);
    }
    void ChangeToolSettingsForStops(const UnicodeString& file) {
        AppendSettings("[tool 1]\nstop_list_wanted = true\nstop_list_file = " + UnicodeToUTF8(file) + "\n");
    }

    // The rows by word (and search-word number, when several rows share a word).
    std::map<UnicodeString, TCounted> Rows() const {
        std::map<UnicodeString, TCounted> rows;
        for (int32_t i = 0; i < fList->Count(); ++i) {
            const TCollocateEntryRec32& r = fList->Collocate(i)->data;
            rows[r.w] = {r.freqs.ToVector(), r.total, r.total_left, r.total_right, r.texts};
        }
        return rows;
    }
    int32_t RowOf(UnicodeStringView w, int32_t sw_number) const {
        for (int32_t i = 0; i < fList->Count(); ++i)
            if (fList->Collocate(i)->data.w == w && fList->Collocate(i)->data.sw_number == sw_number)
                return i;
        return -1;
    }
    UnicodeString Cell(int32_t col, int32_t row) {
        int32_t grid_row = row + 1;
        return fList->DrawgridDataRec(col, grid_row, 4, true).text;
    }

    TFakeCollocDocument fDoc;
    std::unique_ptr<TConcordanceList> fLines;
    std::unique_ptr<TCollocateList> fList;
    bool fWorkDone = false;
};

TEST_F(CollocatesTest, CountsEachPositionWithTheNodeAndEachTextOnce) {
    AddLine(u"x a time b a", 2, 1);
    AddLine(u"a time a", 1, 1);
    AddLine(u"b b time", 2, 2);
    ASSERT_TRUE(Compute());
    EXPECT_TRUE(fWorkDone);
    // Positions L2, L1, node, R1, R2; words upper-cased (the settings are not case-sensitive).
    const std::map<UnicodeString, TCounted> expected = {
        {u"A", {{0, 2, 0, 1, 1}, 4, 2, 2, 1}},
        {u"B", {{1, 1, 0, 1, 0}, 3, 2, 1, 2}},
        {u"TIME", {{0, 0, 3, 0, 0}, 3, 0, 0, 2}},
        {u"X", {{1, 0, 0, 0, 0}, 1, 1, 0, 1}},
    };
    EXPECT_EQ(Rows(), expected);
    // Sorted by total, most frequent first.
    EXPECT_EQ(fList->Collocate(0)->data.w, u"A");
    EXPECT_EQ(fList->Collocate(3)->data.w, u"X");
    // The headings: nine standard columns, then L2 .. R2.
    TGridHeaderList& h = fList->GridHeadings();
    ASSERT_EQ(h.Count(), kCollocateStandardColumns + 5);
    EXPECT_EQ(h.GetCaption(9), u"L2");
    EXPECT_EQ(h.GetCaption(11), u"Centre");
    EXPECT_EQ(h.GetCaption(13), u"R2");
    // Cells as the grid shows them: the word, its search word, a position and the total.
    const int32_t a = RowOf(u"A", 0);
    int32_t grid_row = a + 1;
    EXPECT_EQ(fList->DrawgridDataRec(10, grid_row, 4, true).value, 2); // L1
    EXPECT_EQ(Cell(1, a), u"A");
    EXPECT_EQ(Cell(2, a), u"time");
    EXPECT_TRUE(fList->CollocateSettings.most_frequent);
}

TEST_F(CollocatesTest, CaseSensitiveSettingsKeepTheSpellings) {
    fDoc.settings.Setcase_sensitive(true);
    AddLine(u"The time the", 1);
    ASSERT_TRUE(Compute());
    EXPECT_EQ(Rows().count(u"The"), 1u);
    EXPECT_EQ(Rows().count(u"the"), 1u);
}

TEST_F(CollocatesTest, BarriersCutTheSpanAtTheSettingOrStronger) {
    struct Case {
        uint8_t barrier; // after w1 (between w1 and w2) and after the node
        uint8_t setting;
        bool counted; // w1 and w3 are counted
    };
    const Case cases[] = {
        {kStopAtSentence, 0, true},      {kStopAtSentence, 1, false},     {kStopAtSentence, 2, false},
        {kStopAtSentence, 3, true},      {kStopAtParagraph, 2, false},    {kStopAtParagraph, 3, false},
        {kStopAtParagraph, 4, true},     {kStopAtHeading, 4, false},      {kStopAtHeading, 5, true},
        {kStopAtSection, 5, false},      {kStopAtSection, 0, true},       {kStopAtPunctuation, 1, false},
        {kStopAtPunctuation, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "barrier " << int(c.barrier) << " setting " << int(c.setting));
        fLines->ClearButNotGridHeadings();
        Barrier(c.setting);
        TConcordanceEntry& line = AddLine(u"w1 w2 time w3 w4", 2);
        TPhraselEntryRec& rec = line.MutableData();
        rec.fixed_sort_positions[48 - kSpanL5].barrier = c.barrier;
        rec.Node().barrier = c.barrier;
        ASSERT_TRUE(Compute());
        const auto rows = Rows();
        EXPECT_EQ(rows.count(u"W1"), c.counted ? 1u : 0u);
        EXPECT_EQ(rows.count(u"W3"), c.counted ? 1u : 0u);
        EXPECT_EQ(rows.count(u"W2"), 1u);
        EXPECT_EQ(rows.count(u"TIME"), 1u);
        EXPECT_EQ(rows.count(u"W4"), c.counted ? 1u : 0u);
    }
}

TEST_F(CollocatesTest, MinimumsHoldAtTheirBoundaries) {
    // "ab" twice in two texts; "abc" once; a word of two characters outside the BMP (four units)
    // once.
    AddLine(u"ab time abc \U0001D49C\U0001D49E", 1, 1);
    AddLine(u"ab time", 1, 2);
    const UnicodeString pairs = u"\U0001D49C\U0001D49E";
    struct Case {
        uint8_t length;
        uint16_t frequency;
        uint8_t texts;
        bool ab;
        bool abc;
        bool pairs;
    };
    const Case cases[] = {
        {1, 1, 1, true, true, true},    {2, 1, 1, true, true, true},    {3, 1, 1, false, true, false},
        {4, 1, 1, false, false, false}, {0, 2, 1, true, false, false},  {0, 3, 1, false, false, false},
        {0, 1, 2, true, false, false},  {0, 1, 3, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << int(c.length) << " frequency " << c.frequency
                                        << " texts " << int(c.texts));
        Minimums(c.length, c.frequency, c.texts);
        Compute();
        EXPECT_EQ(Rows().count(u"AB"), c.ab ? 1u : 0u);
        EXPECT_EQ(Rows().count(u"ABC"), c.abc ? 1u : 0u);
        EXPECT_EQ(Rows().count(pairs), c.pairs ? 1u : 0u);
    }
}

TEST_F(CollocatesTest, WithNoMinimumsOnlyRealWordsBecomeRows) {
    Minimums(0, 0, 0);
    AddLine(u"m f s time c u", 3);
    ASSERT_TRUE(Compute());
    std::vector<UnicodeString> words;
    for (const auto& [w, counted] : Rows())
        words.push_back(w);
    EXPECT_EQ(words, (std::vector<UnicodeString>{u"C", u"F", u"S", u"TIME", u"U"}));
}

TEST_F(CollocatesTest, SearchWordsAreCountedApartOrTogether) {
    fDoc.search_words.AddASearchWord(u"day");
    for (const bool together : {false, true}) {
        SCOPED_TRACE(together ? "together" : "apart");
        fDoc.settings.Setmerge_search_words_for_collocates(together);
        fLines->ClearButNotGridHeadings();
        AddLine(u"a time", 1, 1, 0);
        AddLine(u"a day", 1, 1, 1);
        ASSERT_TRUE(Compute());
        if (!together) {
            const int32_t time_row = RowOf(u"A", 0);
            const int32_t day_row = RowOf(u"A", 1);
            ASSERT_GE(time_row, 0);
            ASSERT_GE(day_row, 0);
            EXPECT_EQ(fList->Collocate(time_row)->data.total, 1);
            EXPECT_EQ(Cell(2, time_row), u"time");
            EXPECT_EQ(Cell(2, day_row), u"day");
        } else {
            const int32_t row = RowOf(u"A", kCollocateSwTogether);
            ASSERT_GE(row, 0);
            EXPECT_EQ(fList->Collocate(row)->data.total, 2);
            EXPECT_EQ(Cell(2, row), u"(time/day)");
            EXPECT_EQ(RowOf(u"A", 0), -1);
        }
    }
}

// The collocates counted plainly, as a tree keyed by the collocates' compare counts them: a
// std::map whose order is that compare (the word, then unless together the search-word number and
// the search word by the collation), so a key it finds equal to one held joins it and the first
// one met stays.
struct TPlainCollocate {
    std::vector<int32_t> freqs;
    std::set<int32_t> texts;
};
struct TPlainKey {
    UnicodeString w;
    int32_t sw = 0;
    UnicodeString search_w;
};
struct TPlainKeyOrder {
    bool together = false;
    bool operator()(const TPlainKey& a, const TPlainKey& b) const {
        if (a.w != b.w)
            return a.w < b.w;
        if (together)
            return false;
        if (a.sw != b.sw)
            return a.sw < b.sw;
        return Compare2Strings(a.search_w, b.search_w) < 0;
    }
};
using TPlainCollocates = std::map<TPlainKey, TPlainCollocate, TPlainKeyOrder>;

TPlainCollocates CountPlainly(TConcordanceList& lines, TSearchWordItems& search_words, bool together,
                              TCollocSpanCodes spans) {
    TPlainCollocates counted(TPlainKeyOrder{together});
    TDerivedLineWords words(lines, false, 0x0409, false);
    for (int32_t row = 0; row < lines.Count(); ++row) {
        const TPhraselEntryRec& line = lines.Line(row)->data();
        const int32_t left = CollocateSpanEnd(true, spans.lowest, 0, line);
        const int32_t right = CollocateSpanEnd(false, spans.highest, 0, line);
        words.SetLine(line, left, right);
        const UnicodeString search_w = SearchWordTextOfLine(line, search_words, false);
        for (int32_t p = left; p <= right; ++p) {
            const UnicodeStringView w = words.Word(p);
            if (w.empty())
                continue;
            TPlainCollocate& c =
                counted
                    .try_emplace(
                        {UnicodeString(w), together ? kCollocateSwTogether : line.sw_number, search_w})
                    .first->second;
            c.freqs.resize(static_cast<size_t>(spans.highest - spans.lowest + 1));
            ++c.freqs[static_cast<size_t>(p - spans.lowest)];
            c.texts.insert(line.filename_num);
        }
    }
    return counted;
}

TEST_F(CollocatesTest, CountsAreThoseOfAPlainCountWhateverTheOrderOfTheLines) {
    // Search word 0 takes its spelling in each line ("tim*"): two of the spellings are the same
    // word to the collation (a precomposed and a decomposed accent), so apart they share a row.
    // Search word 1 is spelt as typed.
    ASSERT_EQ(Compare2Strings(u"tim\u00e9", u"time\u0301"), 0);
    fDoc.search_words.Clear();
    fDoc.search_words.AddASearchWord(u"tim*");
    fDoc.search_words.AddASearchWord(u"day");
    Minimums(0, 0, 0);
    Horizons(4, 4);
    const std::vector<UnicodeString> vocabulary = {u"a",         u"A",  u"the", u"The",  u"caf\u00e9",
                                                   u"CAF\u00c9", u"be", u"of",  u"it's", u"x"};
    // More spellings than the classes whose records are found by word id.
    const std::vector<UnicodeString> nodes = {u"time",  u"Time",   u"tim\u00e9", u"time\u0301",
                                              u"times", u"Times",  u"TIME",      u"timer",
                                              u"timed", u"timely", u"timing",    u"timo"};
    struct TMadeLine {
        UnicodeString text;
        int32_t node;
        int32_t file;
        int32_t sw;
        int16_t sw_starts;
        int16_t sw_finishes;
    };
    std::mt19937 random(3);
    std::vector<TMadeLine> made_lines;
    for (int32_t file = 1; file <= 6; ++file)
        for (int32_t n = 0; n < 40; ++n) {
            TMadeLine made{};
            made.file = file;
            made.sw = static_cast<int32_t>(random() % 3 == 0);
            const int32_t count = 2 + static_cast<int32_t>(random() % 9);
            made.node = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(count - 1));
            for (int32_t i = 0; i < count; ++i) {
                if (i > 0)
                    made.text += u' ';
                if (i == made.node) {
                    made.sw_starts = static_cast<int16_t>(made.text.size());
                    made.text += made.sw == 1 ? UnicodeString(u"day") : nodes[random() % nodes.size()];
                    made.sw_finishes = static_cast<int16_t>(made.text.size());
                } else {
                    made.text += vocabulary[random() % vocabulary.size()];
                }
            }
            made_lines.push_back(made);
        }
    const auto add_lines = [&](const std::vector<TMadeLine>& in_order) {
        fLines->ClearButNotGridHeadings();
        for (const TMadeLine& made : in_order) {
            TConcordanceEntry& line = AddLine(made.text, made.node, made.file, made.sw);
            line.MutableData().sw_starts = made.sw_starts;
            line.MutableData().sw_finishes = made.sw_finishes;
        }
    };
    std::vector<TMadeLine> shuffled = made_lines;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const bool together : {false, true})
        for (const bool in_text_order : {true, false}) {
            SCOPED_TRACE(std::string(together ? "together" : "apart") +
                         (in_text_order ? ", in text order" : ", shuffled"));
            fDoc.settings.Setmerge_search_words_for_collocates(together);
            add_lines(in_text_order ? made_lines : shuffled);
            ASSERT_EQ(LinesInTextOrder(*fLines), in_text_order);
            ASSERT_TRUE(Compute());
            const TPlainCollocates expected =
                CountPlainly(*fLines, fDoc.search_words, together, fList->CollocateSettings.spans);
            ASSERT_EQ(fList->Count(), static_cast<int32_t>(expected.size()));
            // Each row is its key's, with the search word of the key's first line.
            for (int32_t row = 0; row < fList->Count(); ++row) {
                const TCollocateEntryRec32& r = fList->Collocate(row)->data;
                const auto at = expected.find({r.w, r.sw_number, r.search_word});
                ASSERT_NE(at, expected.end())
                    << UnicodeToUTF8(r.w) << " with " << UnicodeToUTF8(r.search_word);
                EXPECT_EQ(at->first.search_w, r.search_word) << UnicodeToUTF8(r.w);
                EXPECT_EQ(at->first.sw, r.sw_number) << UnicodeToUTF8(r.w);
                EXPECT_EQ(r.freqs, at->second.freqs) << UnicodeToUTF8(r.w);
                EXPECT_EQ(r.texts, static_cast<int32_t>(at->second.texts.size())) << UnicodeToUTF8(r.w);
            }
        }
}

TEST_F(CollocatesTest, LemmaFormsJoinTheirHeadWithLemmaFigures) {
    const UnicodeString file = WriteText("lemmas.txt", "go -> went, gone\n");
    ASSERT_TRUE(LoadedOne(kToolConcordance, file, lmsLemmaList, {}, {}, fDoc.lcid));
    fDoc.using_lemmas = true;
    Horizons(1, 1);
    AddLine(u"go went x", 1, 1);
    AddLine(u"gone went go", 1, 2);
    ASSERT_TRUE(Compute());
    const int32_t go = RowOf(u"GO", kCollocateSwTogether);
    const int32_t went = RowOf(u"WENT", kCollocateSwLemmaNode);
    ASSERT_GE(go, 0);
    ASSERT_GE(went, 0);
    const TCollocateEntryRec32& g = fList->Collocate(go)->data;
    // Own figures: "go" at L1 twice and R1 once (forms replaced by their head away from the node).
    EXPECT_EQ(g.freqs, (std::vector<int32_t>{2, 0, 1}));
    EXPECT_TRUE(g.is_lemmatised);
    // The node form "went" joined into "go".
    EXPECT_TRUE(fList->GetJoinedElsewhere(went));
    EXPECT_EQ(g.lemma_freqs, (std::vector<int32_t>{2, 2, 1}));
    EXPECT_EQ(g.lemma_total, 5);
    EXPECT_EQ(g.lemma_total_left, 2);
    EXPECT_EQ(g.lemma_total_right, 1);
    EXPECT_EQ(g.lemma_texts, 2);
    EXPECT_EQ(g.lemma_max_position_freq, 2);
    EXPECT_TRUE(fDoc.settings.lemma_figures_shown());
    // The grid shows the lemma figures of a row with joined entries; the node form has no "With".
    int32_t grid_row = go + 1;
    EXPECT_EQ(fList->DrawgridDataRec(6, grid_row, 4, true).value, 5);
    EXPECT_EQ(Cell(2, went), u"");
    // Sorted by the lemma total: "go" first.
    EXPECT_EQ(go, 0);
}

TEST_F(CollocatesTest, LemmaFiguresFollowTheUsersJoinsAndTheirUndo) {
    Horizons(1, 1);
    AddLine(u"go went x", 1, 1);
    AddLine(u"gone went go", 1, 2);
    ASSERT_TRUE(Compute());
    const auto row_of = [this](UnicodeStringView w) {
        for (int32_t i = 0; i < fList->Count(); ++i)
            if (fList->Collocate(i)->data.w == w)
                return i;
        return -1;
    };
    const int32_t went = row_of(u"WENT");
    const int32_t gone = row_of(u"GONE");
    ASSERT_GE(went, 0);
    ASSERT_GE(gone, 0);
    const int32_t both = fList->Collocate(went)->data.total + fList->Collocate(gone)->data.total;
    const auto lemma_total = [&] { return fList->Collocate(went)->data.lemma_total; };
    EXPECT_EQ(lemma_total(), 0);

    ASSERT_TRUE(fList->JoinARange(TQBLongintList{went, gone}, true, true));
    EXPECT_EQ(lemma_total(), both);
    EXPECT_TRUE(fDoc.settings.lemma_figures_shown());
    ASSERT_TRUE(fList->Undo());
    EXPECT_EQ(lemma_total(), 0);
    ASSERT_TRUE(fList->Redo());
    EXPECT_EQ(lemma_total(), both);
    EXPECT_TRUE(fList->UnJoinRows(TQBLongintList{went}));
    EXPECT_EQ(lemma_total(), 0);
}

TEST_F(CollocatesTest, NodeLemmaFormIsKeptWhateverTheMinimums) {
    const UnicodeString file = WriteText("lemmas.txt", "go -> went\n");
    ASSERT_TRUE(LoadedOne(kToolConcordance, file, lmsLemmaList, {}, {}, fDoc.lcid));
    fDoc.using_lemmas = true;
    Minimums(10, 50, 20);
    AddLine(u"a went b", 1);
    ASSERT_TRUE(Compute());
    ASSERT_EQ(fList->Count(), 1);
    EXPECT_EQ(fList->Collocate(0)->data.w, u"WENT");
    EXPECT_EQ(fList->Collocate(0)->data.sw_number, kCollocateSwLemmaNode);
}

TEST_F(CollocatesTest, StopListWordsAreLeftOut) {
    const UnicodeString file = WriteText("stops.txt", "the\n");
    ASSERT_TRUE(LoadedOne(kToolConcordance, file, lmsStopList, {}, {}, fDoc.lcid));
    ChangeToolSettingsForStops(file);
    AddLine(u"the time a", 1);
    ASSERT_TRUE(Compute());
    EXPECT_EQ(Rows().count(u"THE"), 0u);
    EXPECT_EQ(Rows().count(u"A"), 1u);
}

TEST_F(CollocatesTest, EmptyLinesLeaveTheListAndFlagAsTheyWere) {
    AddLine(u"a time", 1);
    ASSERT_TRUE(Compute());
    const int32_t rows = fList->Count();
    fLines->ClearButNotGridHeadings();
    EXPECT_FALSE(Compute());
    EXPECT_TRUE(fWorkDone);
    EXPECT_EQ(fList->Count(), rows);
}

// With several threads and many lines the collocates are counted on a thread of their own while
// the lines are walked: the list saved is byte for byte that of one thread, with the search words
// apart or together, the lines in text order or not, a wildcard spelt in each line, and a stop in
// the middle of the walk.
TEST_F(CollocatesTest, ManyLinesCountedOnTheirOwnThreadGiveTheListOfOneThread) {
    fDoc.search_words.Clear();
    fDoc.search_words.AddASearchWord(u"tim*");
    fDoc.search_words.AddASearchWord(u"day");
    fDoc.search_words.AddASearchWord(u"cat");
    Minimums(0, 0, 0);
    Horizons(5, 5);
    const std::vector<UnicodeString> vocabulary = {u"a", u"A", u"the", u"The", u"caf\u00e9", u"CAF\u00c9",
                                                   u"be", u"of", u"it's", u"x", u"y", u"zz"};
    const std::vector<UnicodeString> nodes = {u"time", u"Time", u"tim\u00e9", u"time\u0301", u"times", u"TIME"};
    struct TMadeLine {
        UnicodeString text;
        int32_t node, file, sw;
        int16_t sw_starts, sw_finishes;
    };
    std::mt19937 random(11);
    std::vector<TMadeLine> made_lines;
    for (int32_t file = 1; file <= 9; ++file)
        for (int32_t n = 0; n < 700; ++n) {
            TMadeLine made{};
            made.file = file;
            made.sw = static_cast<int32_t>(random() % 3);
            const int32_t count = 2 + static_cast<int32_t>(random() % 11);
            made.node = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(count - 1));
            for (int32_t i = 0; i < count; ++i) {
                if (i > 0)
                    made.text += u' ';
                if (i == made.node) {
                    made.sw_starts = static_cast<int16_t>(made.text.size());
                    made.text += made.sw == 0   ? nodes[random() % nodes.size()]
                                  : made.sw == 1 ? UnicodeString(u"day")
                                                 : UnicodeString(u"cat");
                    made.sw_finishes = static_cast<int16_t>(made.text.size());
                } else {
                    made.text += vocabulary[random() % vocabulary.size()] +
                                 (random() % 4 == 0 ? UTF8ToUnicode(std::to_string(random() % 3000)) : u"");
                }
            }
            made_lines.push_back(made);
        }
    std::vector<TMadeLine> shuffled = made_lines;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const auto saved_with = [&](int32_t threads, const std::vector<TMadeLine>& in_order, int32_t stop_after) {
        fLines->ClearButNotGridHeadings();
        for (const TMadeLine& made : in_order) {
            TConcordanceEntry& line = AddLine(made.text, made.node, made.file, made.sw);
            line.MutableData().sw_starts = made.sw_starts;
            line.MutableData().sw_finishes = made.sw_finishes;
        }
        return SavedWithRunThreads(*fList, threads, stop_after, [this] { return Compute(); }, fWorkDone);
    };
    for (const bool together : {false, true})
        for (const bool in_text_order : {true, false})
            for (const int32_t stop_after : {0, 3000}) {
                SCOPED_TRACE(std::string(together ? "together" : "apart") +
                             (in_text_order ? ", in text order" : ", shuffled") +
                             (stop_after > 0 ? ", stopped" : ""));
                fDoc.settings.Setmerge_search_words_for_collocates(together);
                const std::vector<TMadeLine>& lines = in_text_order ? made_lines : shuffled;
                const auto one = saved_with(1, lines, stop_after);
                EXPECT_GT(fList->Count(), 100);
                EXPECT_TRUE(saved_with(2, lines, stop_after) == one);
                EXPECT_TRUE(saved_with(8, lines, stop_after) == one);
            }
}

// With several run threads and many lines the shared walk counts stretches of the lines, cut where
// the text changes, on threads of their own and merges them: the collocates, clusters and patterns
// as saved are those of one thread. Texts of one line and of thousands, words first met only in
// the last lines, three search words apart and together (a wildcard's forms spelt in the lines),
// minimum frequencies and deleted lines; a stop in the first stretch leaves them unfinished.
TEST_F(CollocatesTest, ListsCountedInStretchesOnSeveralThreadsAreThoseOfOneWalk) {
    fDoc.search_words.Clear();
    fDoc.search_words.AddASearchWord(u"tim*");
    fDoc.search_words.AddASearchWord(u"day");
    fDoc.search_words.AddASearchWord(u"cat");
    Horizons(5, 5);
    const std::vector<UnicodeString> vocabulary = {u"a", u"A", u"the", u"The", u"caf\u00e9", u"CAF\u00c9",
                                                   u"be", u"of", u"it's", u"x", u"y", u"zz"};
    const std::vector<UnicodeString> nodes = {u"time", u"Time", u"tim\u00e9", u"times", u"TIME"};
    std::mt19937 random(29);
    constexpr int32_t kLines = 72000;
    int32_t file = 1;
    std::vector<int32_t> files;
    for (int32_t n = 0; n < kLines; ++n) {
        // Texts of one line, of a few and of thousands.
        if (n < 3000 || n % 4099 == 0 || (n > 40000 && n < 41000) || random() % 500 == 0)
            ++file;
        const int32_t sw = static_cast<int32_t>(random() % 3);
        const int32_t count = 2 + static_cast<int32_t>(random() % 11);
        const int32_t node = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(count - 1));
        UnicodeString text;
        int16_t sw_starts = 0;
        int16_t sw_finishes = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0)
                text += u' ';
            if (i == node) {
                sw_starts = static_cast<int16_t>(text.size());
                text += sw == 0   ? nodes[random() % nodes.size()]
                        : sw == 1 ? UnicodeString(u"day")
                                  : UnicodeString(u"cat");
                sw_finishes = static_cast<int16_t>(text.size());
            } else if (n > 65000 && random() % 3 == 0) {
                // Words met only in the last stretch.
                text += u"late" + UTF8ToUnicode(std::to_string(random() % 400));
            } else {
                text += vocabulary[random() % vocabulary.size()] +
                        (random() % 4 == 0 ? UTF8ToUnicode(std::to_string(random() % 3000)) : u"");
            }
        }
        TConcordanceEntry& line = AddLine(text, node, file, sw);
        line.MutableData().sw_starts = sw_starts;
        line.MutableData().sw_finishes = sw_finishes;
        // Sentence ends that cut the spans and the clusters in some lines.
        if (n % 5 == 0)
            line.MutableData().fixed_sort_positions[static_cast<size_t>(n % 11)].barrier = kStopAtSentence;
        files.push_back(file);
    }
    Barrier(1);
    for (int32_t row = 17; row < kLines; row += 2111)
        fLines->SetEntryDeleted(row, true);
    TConcordanceClusterList clusters(EntriesClassOf<TConcordanceClusterEntry>(), 1, false, 1252, 0x0409);
    TPatternsList patterns(EntriesClassOf<TPatternEntry>(), 1, false, 1252, 0x0409);
    struct TLists {
        std::string collocates;
        std::string clusters;
        std::string patterns;
        int32_t max_clusters_found = 0;
        bool done = false;
        bool operator==(const TLists& o) const {
            return collocates == o.collocates && clusters == o.clusters && patterns == o.patterns &&
                   max_clusters_found == o.max_clusters_found && done == o.done;
        }
    };
    const auto saved = [](TQBBaseList& list) {
        TQBMemoryStream stream;
        EXPECT_TRUE(list.SaveToStream(stream));
        return stream.Bytes();
    };
    // Stretches of some 16,000 lines (the stretches are longer in a run).
    SetLinesPerWalkStretchForTests(16384);
    const auto walk = [&](int32_t threads, int32_t stop_at) {
        SetRunThreads(threads);
        TLists got;
        int32_t yields = 0;
        // A hook that only looks for a stop, as the command line's.
        SetYieldHook(
            [&] {
                if (++yields == stop_at)
                    SetPanicMode(2);
            },
            false);
        bool collocates_done = false;
        bool clusters_done = false;
        bool patterns_done = false;
        {
            TCollocateCounting collocating(*fList, *fLines, collocates_done);
            TClusterCounting clustering(clusters, *fLines, fDoc, false, got.max_clusters_found, clusters_done);
            TPatternCounting patterning(patterns, fDoc, patterns_done);
            TDerivedListCounting* const lists[] = {&collocating, &patterning, &clustering};
            ComputeDerivedListsTogether(lists, *fLines, u"lists", {});
        }
        SetYieldHook({});
        SetPanicMode(0);
        SetRunThreads(0);
        got.collocates = saved(*fList);
        got.clusters = saved(clusters);
        got.patterns = saved(patterns);
        got.done = collocates_done && clusters_done && patterns_done;
        EXPECT_EQ(collocates_done, clusters_done);
        EXPECT_EQ(collocates_done, patterns_done);
        return got;
    };
    struct TCase {
        const char* what;
        bool together;
        uint16_t minimum_frequency;
    };
    const TCase cases[] = {
        {"apart", false, 1},
        {"together", true, 2},
        {"apart, minimum frequency 5", false, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        fDoc.settings.Setmerge_search_words_for_collocates(c.together);
        Minimums(0, c.minimum_frequency, 1);
        fDoc.settings.Setcluster_minimum_frequency(c.minimum_frequency);
        const TLists one = walk(1, 0);
        EXPECT_TRUE(one.done);
        EXPECT_GT(fList->Count(), 1000);
        EXPECT_GT(clusters.Count(), 100);
        for (const int32_t threads : {2, 3, 8})
            EXPECT_TRUE(walk(threads, 0) == one) << threads << " threads";
    }
    // A stop in the first stretch leaves the lists unfinished with what was counted before it.
    const int32_t rows = fList->Count();
    for (const int32_t threads : {1, 2, 8}) {
        EXPECT_FALSE(walk(threads, 5000).done) << threads << " threads";
        EXPECT_LT(fList->Count(), rows) << threads << " threads";
    }
    // Lines of texts met in the middle stretches added again at the end (as a second search's
    // lines come after the first's): the stretches before them are in text order, the lines as a
    // whole are not, and each text still counts once for a word.
    for (int32_t n = 0; n < 3000; ++n) {
        const int32_t node = 1 + n % 3;
        const size_t at = node == 1 ? 3 : node == 2 ? 5 : 8;
        UnicodeString text = u"the a of be";
        text.insert(at, u" time");
        TConcordanceEntry& line = AddLine(text, node, files[static_cast<size_t>(17000 + 11 * n)], 0);
        line.MutableData().sw_starts = static_cast<int16_t>(at + 1);
        line.MutableData().sw_finishes = static_cast<int16_t>(at + 5);
    }
    fDoc.settings.Setmerge_search_words_for_collocates(false);
    Minimums(0, 1, 1);
    fDoc.settings.Setcluster_minimum_frequency(1);
    const TLists one = walk(1, 0);
    EXPECT_TRUE(one.done);
    for (const int32_t threads : {3, 8})
        EXPECT_TRUE(walk(threads, 0) == one) << threads << " threads, lines out of text order at the end";
    SetLinesPerWalkStretchForTests(0);
}

TEST_F(CollocatesTest, StopInTheMiddleLeavesWorkDoneClearAndKeepsTheCountsSoFar) {
    AddLine(u"a time", 1);
    AddLine(u"b time", 1);
    AddLine(u"c time", 1);
    int32_t yields = 0;
    SetYieldHook([&] {
        if (++yields == 3)
            SetPanicMode(2);
    });
    EXPECT_FALSE(Compute());
    SetYieldHook({});
    EXPECT_FALSE(fWorkDone);
    EXPECT_EQ(Rows().count(u"A"), 1u);
    EXPECT_EQ(Rows().count(u"C"), 0u);
}

// The search words of the lines (apart) are classes of the texts the collation finds equal: many
// distinct forms (a wildcard's) each make a class, found again by its key.
TEST_F(CollocatesTest, SearchWordFormsAreClassedByTheCollationAndRowsStopWithTheUser) {
    constexpr int32_t kNodeCode = 50; // the node's position code
    AddLine(u"a time", 1);
    TDerivedWordIds ids(*fLines, false, 0x0409, false);
    ids.SetLine(fLines->Line(0)->data(), kNodeCode - 1, kNodeCode);
    const int32_t a = ids.WordId(kNodeCode - 1);
    ASSERT_GE(a, 0);
    const int32_t flags_before = my_default_sort();
    my_default_sort() = static_cast<int32_t>(kNormIgnoreCase);
    TCollocateCounts counts(CollocSpan(1, 1, true), false, 1, 1, 1, true, ids);
    counts.SetSearchWord(0, u"time");
    const int32_t first = counts.RecordOf(a);
    counts.SetSearchWord(0, u"TIME"); // equal by the collation without case
    EXPECT_EQ(counts.RecordOf(a), first);
    counts.SetSearchWord(1, u"time"); // another search word's number
    EXPECT_NE(counts.RecordOf(a), first);
    std::set<int32_t> records;
    for (int32_t i = 0; i < 3000; ++i) {
        counts.SetSearchWord(0, u"e" + UTF8ToUnicode(std::to_string(i)));
        records.insert(counts.RecordOf(a));
    }
    EXPECT_EQ(records.size(), 3000u);
    counts.SetSearchWord(0, u"E17");
    EXPECT_EQ(records.count(counts.RecordOf(a)), 1u);
    my_default_sort() = flags_before;
    counts.Count(first, kNodeCode - 1, 1, false, false);
    // The user's stop asked for while the rows are made ends the making of rows.
    SetYieldHook([] { SetPanicMode(2); });
    int32_t made = 0;
    EXPECT_EQ(counts.MakeRows({}, [&](TCollocateEntryRec32&&) { ++made; }), 0);
    EXPECT_EQ(made, 0);
    // A stop from before (it ended the walk over the lines) still has the rows made.
    EXPECT_EQ(counts.MakeRows({}, [&](TCollocateEntryRec32&&) { ++made; }), 1);
    SetYieldHook({});
    SetPanicMode(0);
}

// Entries made from many records on several threads (the records sorted in stretches and merged,
// the entries made in stretches) are the rows one thread makes, in the same order, with the
// minimums and the stop list applied and a stop while the rows are made ending them at the same
// record.
TEST_F(CollocatesTest, ManyRecordsMadeIntoEntriesOnSeveralThreadsAreTheRowsOfOneThread) {
    constexpr int32_t kNodeCode = 50; // the node's position code
    std::mt19937 random(7);
    // Words first met all through the lines, some sharing their first four characters, some
    // shorter than four, most met once (below the minimum frequency of 2).
    for (int32_t i = 0; i < 30000; ++i) {
        const UnicodeString word =
            (random() % 3 == 0 ? UnicodeString(u"ab") : UnicodeString(u"abcd")) +
            UTF8ToUnicode(std::to_string(random() % 40000));
        AddLine(word + (i % 3 == 0 ? u" x time" : u" yy time"), 2, 1 + i / 1000);
    }
    for (const bool together : {false, true}) {
        SCOPED_TRACE(together ? "together" : "apart");
        TDerivedWordIds ids(*fLines, false, 0x0409, false);
        TCollocateCounts counts(CollocSpan(2, 0, true), together, 1, 2, 1, true, ids);
        for (int32_t row = 0; row < fLines->Count(); ++row) {
            const TPhraselEntryRec& line = fLines->Line(row)->data();
            ids.SetLine(line, kNodeCode - 2, kNodeCode);
            if (together)
                counts.SetSearchWord(kCollocateSwTogether, u"time");
            else
                counts.SetSearchWord(row % 2, row % 2 == 0 ? u"time" : u"times");
            for (int32_t p = kNodeCode - 2; p <= kNodeCode; ++p)
                if (const int32_t id = ids.WordId(p); id >= 0)
                    counts.Count(counts.RecordOf(id, ids.Size()), p, line.filename_num, false, false);
        }
        const auto keep = [](UnicodeStringView w) { return w.empty() || w.back() != u'7'; };
        // Three yields, then the user's stop (0: none).
        for (const int32_t stop_at : {0, 3}) {
            SCOPED_TRACE(stop_at > 0 ? "stopped" : "not stopped");
            int32_t yields = 0;
            SetYieldHook([&] {
                if (stop_at > 0 && ++yields == stop_at)
                    SetPanicMode(2);
            });
            std::vector<TCollocateEntryRec32> one;
            SetRunThreads(1);
            const int32_t rows = counts.MakeRows(keep, [&](TCollocateEntryRec32&& rec) { one.push_back(rec); });
            SetPanicMode(0);
            EXPECT_EQ(rows, static_cast<int32_t>(one.size()));
            EXPECT_FALSE(one.empty());
            for (const int32_t threads : {1, 2, 8}) {
                SCOPED_TRACE("threads " + std::to_string(threads));
                SetRunThreads(threads);
                yields = 0;
                std::vector<TCollocateEntryRec32> made;
                const int32_t entries = counts.MakeEntries(
                    keep,
                    [](TCollocateEntryRec32&& rec) {
                        return TQBEntryRef(std::make_unique<TCollocateEntry>(nullptr, std::move(rec), true));
                    },
                    [&](TQBEntryRef&& entry) {
                        made.push_back(static_cast<TCollocateEntry*>(entry.get())->data);
                    });
                SetPanicMode(0);
                EXPECT_EQ(entries, rows);
                EXPECT_TRUE(made == one);
            }
            SetYieldHook({});
            SetRunThreads(0);
        }
    }
}

TEST_F(CollocatesTest, FailureInTheMiddleStillFinishesAndLeavesWorkDoneClear) {
    AddLine(u"a time", 1);
    AddLine(u"b time", 1);
    bool armed = false;
    SetYieldHook([&] {
        if (armed)
            throw std::runtime_error("disk gone");
    });
    TDerivedListSteps steps;
    int32_t finished = 0;
    steps.count_line = [&](const TPhraselEntryRec&, int32_t) { armed = true; };
    steps.finish = [&] { ++finished; };
    bool work_done = true;
    EXPECT_THROW(ComputeDerivedList(*fList, *fLines, u"test", work_done, steps), std::runtime_error);
    SetYieldHook({});
    EXPECT_FALSE(work_done);
    EXPECT_EQ(finished, 1);
}

// ---- Record and stream ----------------------------------------------------------------------------

TCollocateEntryRec32 SampleRecord() {
    TCollocateEntryRec32 r;
    r.association = 2.5f;
    r.max_position_freq = 3;
    r.total = 7;
    r.total_left = 3;
    r.total_right = 2;
    r.texts = 4;
    r.sw_number = 1;
    r.freqs = {1, 3, 2, 0, 1};
    r.w = u"caf\u00e9";
    r.prefix = u"(";
    r.suffix = u")";
    r.search_word = u"time";
    r.lemma_total = 9;
    r.lemma_total_left = 4;
    r.lemma_total_right = 3;
    r.lemma_texts = 5;
    r.lemma_max_position_freq = 4;
    r.lemma_freqs = {2, 4, 2, 0, 1};
    r.is_lemmatised = true;
    r.reserved73 = {7, 8, 9};
    r.reserved80[0] = 0x11;
    r.reserved80[191] = 0x22;
    return r;
}

TEST_F(CollocatesTest, RecordIsStoredFieldByFieldWithZeroPointerSlots) {
    const TCollocateRecordBytes b = EncodeCollocateRecord(SampleRecord());
    EXPECT_EQ(b.Get<int32_t>(8), 7);
    EXPECT_EQ(b.Get<int32_t>(24), 1);
    EXPECT_EQ(b.Get<int32_t>(60), 5);
    EXPECT_EQ(b.Get<uint8_t>(72), 1);
    EXPECT_EQ(b.Get<uint8_t>(75), 9);
    for (size_t slot : {28u, 32u, 36u, 40u, 44u, 68u, 76u})
        EXPECT_EQ(b.Get<uint32_t>(slot), 0u) << "slot " << slot;
    EXPECT_EQ(b.Get<uint8_t>(80), 0x11);
    EXPECT_EQ(b.Get<uint8_t>(271), 0x22);

    // The entry stores 248 bytes of it: 0..27, 48..67, 72..271.
    TCollocateEntry entry(nullptr, true);
    entry.data = SampleRecord();
    TQBMemoryStream stream;
    ASSERT_TRUE(entry.SaveToStream(stream, true));
    const std::string& bytes = stream.Bytes();
    ASSERT_GE(bytes.size(), kCollocateEntryStoredSize);
    EXPECT_EQ(bytes.substr(0, 28), std::string(reinterpret_cast<const char*>(b.Bytes()), 28));
    EXPECT_EQ(bytes.substr(28, 20), std::string(reinterpret_cast<const char*>(b.Bytes()) + 48, 20));
    EXPECT_EQ(bytes.substr(48, 200), std::string(reinterpret_cast<const char*>(b.Bytes()) + 72, 200));
}

TEST_F(CollocatesTest, ListRoundTripsThroughItsStream) {
    fList->Add(TQBEntryRef(std::make_unique<TCollocateEntry>(fList.get(), SampleRecord(), false)));
    TCollocateEntryRec32 second = SampleRecord();
    second.w = u"tea";
    second.freqs = {};
    second.lemma_freqs = std::vector<int32_t>{};
    fList->Add(TQBEntryRef(std::make_unique<TCollocateEntry>(fList.get(), second, false)));
    TQBMemoryStream stream;
    ASSERT_TRUE(fList->SaveToStream(stream));
    EXPECT_GE(fList->VersionNumber(), kCollocateListVersion);

    TCollocateList read(EntriesClassOf<TCollocateEntry>(), &fDoc, 1);
    stream.Seek(0);
    ASSERT_TRUE(read.ReadFromStream(stream));
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.Collocate(0)->data, SampleRecord());
    EXPECT_EQ(read.Collocate(1)->data, second);
    EXPECT_EQ(read.highest_frequency, 7);

    // A stream cut anywhere gives a clean failure and leaves the list as it was.
    const std::string whole = stream.Bytes();
    for (size_t cut : {whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
        TQBMemoryStream shorter(whole.substr(0, cut));
        EXPECT_FALSE(read.ReadFromStream(shorter)) << "cut at " << cut;
        EXPECT_EQ(read.Count(), 2);
    }
}

// The parts nearly every row leaves empty are held only by the rows that have them, whether the
// rows were counted or read.
TEST_F(CollocatesTest, OnlyRowsWithRarePartsHoldThem) {
    const auto holds_none = [](const TCollocateEntryRec32& r) {
        return !r.prefix.held() && !r.suffix.held() && !r.lemma_freqs.held() && !r.reserved80.held() &&
               !r.relationship_values.has_value();
    };
    AddLine(u"a time b", 1);
    AddLine(u"b time a", 1);
    ASSERT_TRUE(Compute());
    ASSERT_GT(fList->Count(), 0);
    for (int32_t i = 0; i < fList->Count(); ++i)
        EXPECT_TRUE(holds_none(fList->Collocate(i)->data)) << UnicodeToUTF8(fList->Collocate(i)->data.w);
    fList->Add(TQBEntryRef(std::make_unique<TCollocateEntry>(fList.get(), SampleRecord(), false)));

    TQBMemoryStream stream;
    ASSERT_TRUE(fList->SaveToStream(stream));
    TCollocateList read(EntriesClassOf<TCollocateEntry>(), &fDoc, 1);
    stream.Seek(0);
    ASSERT_TRUE(read.ReadFromStream(stream));
    ASSERT_EQ(read.Count(), fList->Count());
    for (int32_t i = 0; i + 1 < read.Count(); ++i)
        EXPECT_TRUE(holds_none(read.Collocate(i)->data)) << UnicodeToUTF8(read.Collocate(i)->data.w);
    const TCollocateEntryRec32& sample = read.Collocate(read.Count() - 1)->data;
    EXPECT_EQ(sample, SampleRecord());
    EXPECT_TRUE(sample.prefix.held() && sample.suffix.held() && sample.lemma_freqs.held() &&
                sample.reserved80.held());
}

// The bytes of an entry in the form of an older list version.
std::string OldEntryBytes(int32_t V) {
    TQBMemoryStream s;
    const TCollocateEntryRec32 r = SampleRecord();
    const TCollocateRecordBytes b = EncodeCollocateRecord(r);
    if (V <= 10) {
        s.WriteBuffer(b.Bytes(), 20);
        WriteEntryText(s, r.w, true, 1252);
        s.WriteInt32(static_cast<int32_t>(r.freqs.size()));
        for (int32_t f : r.freqs)
            s.WriteInt32(f);
        if (V > 0)
            s.WriteInt32(r.sw_number);
        if (V > 1)
            s.WriteInt32(r.texts);
        return s.Bytes();
    }
    s.WriteBuffer(b.Bytes(), 28);
    WriteEntryText(s, r.w, true, 1252);
    WriteEntryText(s, r.prefix.get(), true, 1252);
    WriteEntryText(s, r.suffix.get(), true, 1252);
    if (V >= 12)
        WriteAString(s, u"stored search word");
    s.WriteInt32(static_cast<int32_t>(r.freqs.size()));
    for (int32_t f : r.freqs)
        s.WriteInt32(f);
    return s.Bytes();
}

TEST_F(CollocatesTest, OlderFormsAreRead) {
    fDoc.search_words.AddASearchWord(u"day"); // search word 1
    struct Case {
        int32_t V;
        UnicodeString search_word;
        bool has_prefix;
        int32_t texts;
    };
    // Version 0 stored no search-word number (search word 0) and no texts.
    const Case cases[] = {{0, u"time", false, 0}, {2, u"day", false, 4}, {10, u"day", false, 4},
                          {11, u"day", true, 4}, {12, u"stored search word", true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.V);
        fList->SetVersionNumber(c.V);
        TCollocateEntry entry(fList.get(), true);
        TQBMemoryStream stream(OldEntryBytes(c.V));
        ASSERT_TRUE(entry.ReadFromStream(stream, true));
        EXPECT_EQ(stream.Position(), stream.Size());
        EXPECT_EQ(entry.data.w, u"caf\u00e9");
        EXPECT_EQ(entry.data.total, 7);
        EXPECT_EQ(entry.data.freqs, SampleRecord().freqs);
        EXPECT_EQ(entry.data.search_word, c.search_word);
        EXPECT_EQ(entry.data.prefix, c.has_prefix ? u"(" : u"");
        EXPECT_EQ(entry.data.texts, c.texts);
        // No lemma figures before version 13.
        EXPECT_EQ(entry.data.lemma_total, 0);
        EXPECT_TRUE(entry.data.lemma_freqs.empty());
    }
}

TEST_F(CollocatesTest, CountsReadAreCheckedBeforeUse) {
    fList->SetVersionNumber(kCollocateListVersion);
    TCollocateEntry entry(fList.get(), true);
    entry.data.w = u"kept";
    TQBMemoryStream s;
    s.WriteBuffer(EncodeCollocateRecord(SampleRecord()).Bytes(), 28);
    s.WriteBuffer(std::string(220, '\0').data(), 220);
    for (int i = 0; i < 3; ++i)
        WriteEntryText(s, u"w", true, 1252);
    WriteAString(s, u"sw");
    s.WriteInt32(0x7fffffff); // far more frequencies than the stream holds
    TQBMemoryStream stream(s.Bytes());
    EXPECT_FALSE(entry.ReadFromStream(stream, true));
    EXPECT_EQ(entry.data.w, u"kept");
}

// ---- Sorts and custom order -------------------------------------------------------------------------

TEST_F(CollocatesTest, CustomOrderSortsTheWords) {
    fList->SetCustomSorting(u"a b c ch d");
    for (const UnicodeStringView w : {u"chico", u"cuna", u"dama", u"bar"}) {
        TCollocateEntryRec32 r;
        r.w = UnicodeString(w);
        fList->Add(TQBEntryRef(std::make_unique<TCollocateEntry>(fList.get(), r, false)));
    }
    fList->EnsureAlphabeticalAscendingSort();
    fList->DoASort(-1, 0, fList->Count() - 1, false);
    std::vector<UnicodeString> words;
    for (int32_t i = 0; i < fList->Count(); ++i)
        words.push_back(fList->Collocate(i)->data.w);
    EXPECT_EQ(words, (std::vector<UnicodeString>{u"bar", u"cuna", u"chico", u"dama"}));
    EXPECT_EQ(fList->GetSortStage(0), col_customsort);
}

// The finish's sort by descending total, on one thread or several, leaves the rows, equal totals
// too, in the order the sort through the stage's compare leaves them, also when lemma figures are
// shown; a later sort goes through the stage's compare again.
TEST_F(CollocatesTest, SortByDescendingTotalOnThreadsGivesTheOrderOfOneThread) {
    std::mt19937 random(5);
    std::vector<TCollocateEntryRec32> records(30000);
    for (size_t k = 0; k < records.size(); ++k) {
        records[k].w = u"w" + UTF8ToUnicode(std::to_string(k));
        records[k].total = static_cast<int32_t>(random() % 40);
        // A few rows with lemma figures, which count instead of their own when shown.
        if (random() % 16 == 0)
            records[k].lemma_total = static_cast<int32_t>(random() % 40) + 1;
    }
    for (const bool lemma_figures : {false, true}) {
        fDoc.settings.Setlemma_figures_shown(lemma_figures);
        std::vector<UnicodeString> one;
        // 0: the sort through the stage's compare (with its base set from row to row).
        for (const int32_t threads : {0, 1, 2, 8}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, lemma figures " << lemma_figures);
            fList->Clear();
            for (const TCollocateEntryRec32& r : records)
                fList->Add(TQBEntryRef(std::make_unique<TCollocateEntry>(fList.get(), r, false)));
            if (threads == 0) {
                fList->SetSortStage(0, col_total);
                while (fList->GetSortAscends(0))
                    fList->ToggleASortAscends(0);
                fList->CompleteResort(fList->LCID(), -1, 0, fList->Count() - 1, false);
            } else {
                fList->SortByDescendingTotal(threads);
            }
            std::vector<UnicodeString> words;
            for (int32_t i = 0; i < fList->Count(); ++i)
                words.push_back(fList->Collocate(i)->data.w);
            if (threads == 0)
                one = words;
            else
                ASSERT_EQ(words, one);
        }
        for (size_t k = 1; k < one.size(); k += 997) {
            const auto figure = [&](size_t row) {
                const TCollocateEntryRec32& r = fList->Collocate(static_cast<int32_t>(row))->data;
                return lemma_figures && r.lemma_total > 0 ? r.lemma_total : r.total;
            };
            EXPECT_GE(figure(k - 1), figure(k));
        }
    }
}

TEST_F(CollocatesTest, SortKindsOrderByTheirFigures) {
    struct Row {
        UnicodeStringView w;
        int32_t total;
        int32_t texts;
        float association;
    };
    for (const Row& row : {Row{u"bb", 5, 1, 0.5f}, Row{u"a", 9, 3, 0.1f}, Row{u"ccc", 1, 2, 0.9f}}) {
        TCollocateEntryRec32 r;
        r.w = UnicodeString(row.w);
        r.total = row.total;
        r.texts = row.texts;
        r.association = row.association;
        fList->Add(TQBEntryRef(std::make_unique<TCollocateEntry>(fList.get(), r, false)));
    }
    struct Case {
        TCollocateSort kind;
        std::vector<UnicodeString> ascending;
    };
    const Case cases[] = {{col_word, {u"a", u"bb", u"ccc"}},
                          {col_total, {u"ccc", u"bb", u"a"}},
                          {col_texts, {u"bb", u"ccc", u"a"}},
                          {col_association, {u"a", u"bb", u"ccc"}},
                          {col_word_length, {u"a", u"bb", u"ccc"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        fList->SetSortStage(0, c.kind);
        fList->SetSortAscends(0, true);
        fList->CompleteResort(fList->LCID(), -1, 0, fList->Count() - 1, false);
        std::vector<UnicodeString> words;
        for (int32_t i = 0; i < fList->Count(); ++i)
            words.push_back(fList->Collocate(i)->data.w);
        EXPECT_EQ(words, c.ascending);
    }
}

// ---- The document -----------------------------------------------------------------------------------

TEST_F(CollocatesTest, DocumentRunComputesTheCollocates) {
    ChangeConcSettings([](TConcSettingsRec32& s) {
        s.SetCollocateHorizons(kHorizonLeft, 1);
        s.SetCollocateHorizons(kHorizonRight, 1);
    });
    Choose("one.txt", "A long time ago. Time flies.\n");
    Choose("two.txt", "In no time at all.\n");
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"time"}));
    ASSERT_TRUE(doc->CollocatesComputed());
    TCollocateList& list = *doc->CollocateList();
    std::map<UnicodeString, int32_t> totals;
    for (int32_t i = 0; i < list.Count(); ++i)
        totals[list.Collocate(i)->data.w] = list.Collocate(i)->data.total;
    // "Time flies": the sentence end before it is no barrier with the default setting.
    const std::map<UnicodeString, int32_t> expected = {{u"AGO", 2},  {u"FLIES", 1}, {u"LONG", 1},
                                                       {u"NO", 1},   {u"AT", 1},    {u"TIME", 3}};
    for (const auto& [w, total] : expected)
        EXPECT_EQ(totals[w], total) << UnicodeToUTF8(w);
    EXPECT_EQ(list.Collocate(0)->data.w, u"TIME");
    EXPECT_EQ(list.Collocate(0)->data.texts, 2);
}

TEST_F(CollocatesTest, SpansStoppingAtSentencesStopAtTheFullStopAfterANumber) {
    ChangeConcSettings([](TConcSettingsRec32& s) {
        s.SetCollocateHorizons(kHorizonLeft, 4);
        s.SetCollocateHorizons(kHorizonRight, 0);
        s.Setcollocate_stop_at(2);
    });
    // "7 ." ends a sentence of its own: the span of "information" reaches "The" only.
    Choose("one.txt", "Jan. 7 .\n\n\nThe information , he said\n");
    // Sentence ends are marked by the tag handler of the run, as in the program.
    TTagsToTranslateList entity_tags(kToolConcordance, 0x0409, 1252);
    TPhraselTextTagHandler tag_handler(kToolConcordance, 0x0409, 1252);
    tag_handler.ReloadTagLists(entity_tags);
    auto doc = std::make_unique<T_WholePhraselHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                      TOnFileInformation{}, kConcordanceListType, false, false,
                                                      &tag_handler, &entity_tags);
    ASSERT_TRUE(Run(*doc, {u"information"}));
    TCollocateList& list = *doc->CollocateList();
    std::map<UnicodeString, int32_t> totals;
    for (int32_t i = 0; i < list.Count(); ++i)
        totals[list.Collocate(i)->data.w] = list.Collocate(i)->data.total;
    EXPECT_EQ(totals[u"THE"], 1);
    EXPECT_EQ(totals.count(u"7"), 0u);
    EXPECT_EQ(totals.count(u"JAN"), 0u);
}

TEST_F(CollocatesTest, DocumentStoppedByTheUserComputesTheCollocatesOfTheLinesFound) {
    for (int i = 1; i <= 3; ++i)
        Choose("t" + std::to_string(i) + ".txt", "a time b\n");
    auto doc = NewDocument();
    // The user's stop (level 1) ends the reading, not the derived lists; level 2 ends those too.
    SetYieldHook([&doc] {
        if (doc->ConcordanceList().Count() >= 1)
            SetPanicMode(1);
    });
    ASSERT_TRUE(Run(*doc, {u"time"}));
    SetYieldHook({});
    ASSERT_TRUE(doc->RunWasStopped());
    EXPECT_TRUE(doc->CollocatesComputed());
    const int32_t lines = doc->ConcordanceList().Count();
    ASSERT_GT(doc->CollocateList()->Count(), 0);
    EXPECT_EQ(doc->CollocateList()->Collocate(0)->data.total, lines);
    SetPanicMode(2);
    EXPECT_FALSE(doc->ComputeCollocates());
    EXPECT_FALSE(doc->CollocatesComputed());
    SetPanicMode(0);
}

TEST_F(CollocatesTest, DocumentWithoutLinesComputesNothing) {
    auto doc = NewDocument();
    EXPECT_FALSE(doc->ComputeCollocates());
    EXPECT_FALSE(doc->CollocatesComputed());
}

TEST_F(CollocatesTest, DocumentGivesTheCollocatesTheCustomOrderInUse) {
    AppendSettings("[display]\ncustom_sort_string = a b c ch d\n");
    textsett_rec32 text;
    GetTextSettings(text);
    text.Setcustom_sort_entries(5);
    SetTextSettings(text);
    auto doc = NewDocument();
    EXPECT_EQ(doc->CollocateList()->CustomSortStringList.Count(), 5);
}

} // namespace
} // namespace phrasel::testing
