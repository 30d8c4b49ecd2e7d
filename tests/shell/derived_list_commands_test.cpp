// Tests of the derived-list commands over real concordance documents bound to headless grids, with
// a fake window answering for the dialogs: when the plot asks for its settings, where a collocate
// is highlighted by the clicked column and how the lines are then sorted, the clusters' failure
// report, the association's and the timeline's refusals, and following a collocate.

#include "shell/derived_list_commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <numeric>
#include <optional>
#include <vector>

#include "engine/clusters.h"
#include "engine/collocates.h"
#include "engine/conc_lines.h"
#include "engine/conc_plot.h"
#include "engine/patterns.h"
#include "platform/casing.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "shell/conc_sorting_commands.h"
#include "shell/tool_messages.h"
#include "tests/engine/conc_document_test_support.h"
#include "text/entry_matcher_impl.h"

namespace phrasel::testing {
namespace {

// Stands in for the window and its dialogs. A test sets the answers beforehand (doc, cluster_ok,
// plot_ok, reference, modifications, modify_ok), runs a command, then reads what the command asked
// for in the counters and recorded values.
class TFakeDerivedWindow : public TDerivedListWindow {
public:
    T_WholePhraselHolder* Document() override { return doc; }
    // Needs both a document and a list bound to the grid, so setting doc to null makes the answer
    // false even for a grid that is still bound.
    bool GridShowsDocumentList(TQBAdvStringGrid& grid) override { return doc && grid.CurrentQBList() != nullptr; }
    void RefreshToolState(bool) override { ++refreshes; }
    bool PageActive(TListType type) override { return active_page == type; }
    void ActivatePage(TListType type) override {
        active_page = type;
        ++activations;
    }
    TQBAdvStringGrid* ConcordanceGrid() override { return conc_grid; }
    bool ExecuteClusterSettings() override { return cluster_ok; }
    // OK puts every text into one set and every search word into one, as the dialog's
    // "all into 1 set" would.
    bool ExecutePlotSettings(T_WholePhraselHolder& document) override {
        // Counted before the answer, so a cancelled dialog counts as shown too.
        ++plot_dialogs;
        if (!plot_ok)
            return false;
        std::vector<int32_t> files(static_cast<size_t>(document.SourceFileCount()));
        // Fills in 0, 1, 2 and so on: with three texts the single set is {0, 1, 2}.
        std::iota(files.begin(), files.end(), 0);
        std::vector<int32_t> words(static_cast<size_t>(document.SearchWords().Count()));
        std::iota(words.begin(), words.end(), 0);
        document.plot_options.file_sets = {files};
        document.plot_options.search_word_sets = {words};
        return true;
    }
    bool AskReferenceCorpus(int32_t help_context, TQBAdvStringGrid* grid, TReferenceCorpusChoice& choice) override {
        // Recorded before the answer, so a test can check what was asked even when no reference is
        // set, which stands for a cancelled dialog and leaves choice untouched.
        reference_help = help_context;
        reference_for_grid = grid != nullptr;
        if (!reference)
            return false;
        choice = *reference;
        return true;
    }
    void PostToController(uint16_t code) override { posted.push_back(code); }
    void SendToBack() override { ++sent_back; }
    void ShowLemmaForms(const std::vector<UnicodeString>& lines) override { lemma_forms = lines; }
    TQBFileDetails* ChosenTexts() override { return chosen; }
    void ShowWordCloud(TQBAdvStringGrid&, bool with_options) override { clouds.push_back(with_options); }
    bool ModifySourceTexts(int32_t tag, TQBBaseList&, int32_t& made) override {
        modify_tags.push_back(tag);
        // Written even when the answer is false, so a command that ignored the result would report
        // a count after a refusal.
        made = modifications;
        return modify_ok;
    }

    T_WholePhraselHolder* doc = nullptr;
    TQBAdvStringGrid* conc_grid = nullptr;
    TQBFileDetails* chosen = nullptr;
    int32_t refreshes = 0;
    TListType active_page = 10;
    int32_t activations = 0;
    bool cluster_ok = true;
    bool plot_ok = true;
    int32_t plot_dialogs = 0;
    std::optional<TReferenceCorpusChoice> reference;
    int32_t reference_help = 0;
    bool reference_for_grid = false;
    std::vector<uint16_t> posted;
    int32_t sent_back = 0;
    std::vector<UnicodeString> lemma_forms;
    std::vector<bool> clouds;
    std::vector<int32_t> modify_tags;
    int32_t modifications = 0;
    bool modify_ok = true;
};

// Runs the commands on a real document with two grids, one for the concordance and one for the
// collocates. A test first chooses its texts, then calls MakeConcordance, and BindCollocates after
// that if it needs the collocates, since both grids show lists that belong to fDoc.
class DerivedListCommandsTest : public TDocumentTest {
protected:
    void SetUp() override {
        TDocumentTest::SetUp();
        InstallSearchWordEntryMatcher();
    }
    // A concordance of the words over the texts; the concordance grid bound to it.
    void MakeConcordance(std::initializer_list<UnicodeStringView> words) {
        fDoc = NewDocument();
        // An ASSERT in a helper returns from the helper alone. If the run fails, the window gets
        // neither document nor grid, and the test goes on from there.
        ASSERT_TRUE(Run(*fDoc, words));
        fWindow.doc = fDoc.get();
        fWindow.conc_grid = &fConcGrid;
        fConcGrid.MatchGridToListType(kConcordanceListType, kDisplayConcordance, &fDoc->ConcordanceList());
        fCommands.WireDerivedListHandlers(fConcGrid);
    }
    // The counts matter to the tests below. "cat" occurs three times in one.txt, once in two.txt
    // and twice in three.txt; the words right after it are sat, ran, sat, is, there and food, so
    // "sat" leads at R1 with two.
    void CatTexts() {
        Choose("one.txt", "The cat sat down. A cat ran off. The cat sat up.\n");
        Choose("two.txt", "My cat is here. The dog sat.\n");
        Choose("three.txt", "No cat there. Cat food sat.\n");
    }
    void BindCollocates() {
        ASSERT_NE(fDoc->CollocateList(), nullptr);
        fColGrid.MatchGridToListType(kCollocateListType, kDisplayCollocates, fDoc->CollocateList());
        fCommands.WireDerivedListHandlers(fColGrid);
    }
    // The collocate row of word w.
    int32_t CollocateRow(UnicodeStringView w) {
        // Gives the index counted from 0, or -1 when the word is absent. Case is ignored by
        // upper-casing both sides in the list's own locale. GridRowOfDataRow is given rows counted
        // from 1, which is why the callers pass the result plus 1.
        TCollocateList& list = *fDoc->CollocateList();
        for (int32_t i = 0; i < list.Count(); ++i)
            if (WinUpperCased(list.LCID(), list.Collocate(i)->data.w) == WinUpperCased(list.LCID(), w))
                return i;
        return -1;
    }
    TConcordanceList& Lines() { return fDoc->ConcordanceList(); }

    std::unique_ptr<T_WholePhraselHolder> fDoc;
    TFakeDerivedWindow fWindow;
    // Holds on to fWindow, so it has to be declared after it.
    TDerivedListCommands fCommands{fWindow};
    TQBAdvStringGrid fConcGrid;
    TQBAdvStringGrid fColGrid;
};

// ---- Rules without a list ----

TEST(DerivedListRules, TheHighlightPlaceFollowsTheClickedColumn) {
    using K = TCollocateHighlightPlace;
    struct TCase {
        int32_t column;
        int32_t left_horizon;
        K::TKind kind;
        int32_t span_pos;
        bool left;
        bool right;
        UnicodeStringView text;
    };
    const TCase cases[] = {
        {1, 5, K::kJoinedForms, 0, false, false, u""},
        {2, 5, K::kNone, 0, false, false, u""},
        {4, 5, K::kNone, 0, false, false, u""}, // the set column
        {5, 5, K::kNone, 0, false, false, u""}, // texts
        {6, 5, K::kPosition, 101, false, false, _QBTotal},
        {7, 5, K::kPosition, 101, true, false, _QBLeft},
        {8, 5, K::kPosition, 101, false, true, _QBRight},
        {9, 5, K::kPosition, 45, false, false, u"L5"},  // the first position column
        {14, 5, K::kPosition, 50, false, false, u"Centre"},
        {15, 5, K::kPosition, 51, false, false, u"R1"},
        {19, 5, K::kPosition, 55, false, false, u"R5"},
        {9, 2, K::kPosition, 48, false, false, u"L2"},   // narrower horizons
        {12, 2, K::kPosition, 51, false, false, u"R1"},
    };
    for (const TCase& c : cases) {
        const K place = CollocateHighlightPlace(c.column, c.left_horizon);
        EXPECT_EQ(place.kind, c.kind) << c.column;
        // For the other kinds just the kind is compared; the remaining values in those rows of the
        // table are fillers.
        if (c.kind != K::kPosition)
            continue;
        EXPECT_EQ(place.span_pos, c.span_pos) << c.column;
        EXPECT_EQ(place.only_left, c.left) << c.column;
        EXPECT_EQ(place.only_right, c.right) << c.column;
        EXPECT_EQ(place.position_text, UnicodeString(c.text)) << c.column;
    }
}

// ---- The plot ----

TEST_F(DerivedListCommandsTest, ThePlotAsksForItsSetsOnlyWithMoreThanOneTextOrSearchWord) {
    struct TCase {
        int32_t texts;
        std::initializer_list<UnicodeStringView> words;
        bool dialog;
    };
    const TCase cases[] = {
        {1, {u"cat"}, false},
        {2, {u"cat"}, true},
        {1, {u"cat", u"sat"}, true},
    };
    // Numbers the cases so that each has file names of its own: plot0_0.txt, then plot1_0.txt and
    // plot1_1.txt, then plot2_0.txt.
    int32_t n = 0;
    for (const TCase& c : cases) {
        // The chosen texts add up from case to case. Without this the third case would no longer
        // have a single text, and its dialog could come from the texts and not from its two search
        // words.
        fChosen.ClearThem();
        for (int32_t t = 0; t < c.texts; ++t)
            Choose("plot" + std::to_string(n) + "_" + std::to_string(t) + ".txt", "the cat sat. a cat sat.\n");
        ++n;
        MakeConcordance(c.words);
        fWindow.plot_dialogs = 0;
        fWindow.plot_ok = true;
        fCommands.PPlot(fConcGrid);
        EXPECT_EQ(fCommands.PlotDialogShown(), c.dialog) << c.texts;
        EXPECT_EQ(fWindow.plot_dialogs, c.dialog ? 1 : 0) << c.texts;
        // Holds in the case without a dialog as well: one text and one word are plotted straight
        // away.
        EXPECT_TRUE(fDoc->PlotComputed()) << c.texts;
        EXPECT_GT(fDoc->ConcPlotList()->Count(), 0) << c.texts;
    }
}

TEST_F(DerivedListCommandsTest, ACancelledPlotDialogLeavesThePlotAsItWas) {
    CatTexts();
    MakeConcordance({u"cat"});
    // There may be no plot list yet, which counts as 0 rows here and in the comparison after the
    // command.
    const int32_t rows = fDoc->ConcPlotList() ? fDoc->ConcPlotList()->Count() : 0;
    // Taken after the concordance is made, so that only a refresh by the cancelled plot would
    // show.
    const int32_t refreshes = fWindow.refreshes;
    fWindow.plot_ok = false;
    fCommands.PPlot(fConcGrid);
    EXPECT_EQ(fWindow.plot_dialogs, 1);
    EXPECT_EQ(fDoc->ConcPlotList() ? fDoc->ConcPlotList()->Count() : 0, rows);
    EXPECT_EQ(fWindow.refreshes, refreshes);
}

// ---- Highlighting a collocate ----

TEST_F(DerivedListCommandsTest, HighlightingACollocateSortsTheLinesHoldingItFirstAndShowsTheConcordance) {
    CatTexts();
    MakeConcordance({u"cat"});
    BindCollocates();
    const int32_t sat = CollocateRow(u"sat");
    ASSERT_GE(sat, 0);
    fColGrid.SetCurrentCell(6, fColGrid.GridRowOfDataRow(sat + 1)); // the total column
    fWindow.active_page = kCollocateListType;
    // The answer is queued before the command starts, because the question is put while the
    // command runs.
    fDialogs->Answers.push_back(TModalResult::Yes);
    // Goes through the grid's command number, so it also tests that WireDerivedListHandlers has
    // connected 150; the tests after this one call the method directly.
    fColGrid.HandleCommand(150);

    const TConcordanceHighlightRec& h = Lines().HighlightRec;
    EXPECT_TRUE(h.active);
    // The highlighted word is held in upper case, although the texts have "sat".
    EXPECT_EQ(h.w, u"SAT");
    EXPECT_EQ(h.span_pos, kHighlightAnyPosition);
    EXPECT_FALSE(h.only_left);
    EXPECT_FALSE(h.only_right);
    ASSERT_FALSE(fDialogs->Asked.empty());
    EXPECT_NE(fDialogs->Asked.back().Request.Text.find(u"SAT"), UnicodeString::npos);
    EXPECT_EQ(fWindow.active_page, kConcordanceListType);
    EXPECT_EQ(Lines().GetSortItemIndex(0), kConcSortHighlight);
    // Descending, because lines without the word have highlight number 0 and would otherwise come
    // first.
    EXPECT_FALSE(Lines().GetSortAscends(0));
    // The lines with "sat" near the cat (one.txt twice, three.txt) come first.
    int32_t with_sat = 0;
    for (int32_t i = 0; i < Lines().Count(); ++i)
        if (Lines().GetHighlightNumber(i) > 0)
            ++with_sat;
    ASSERT_GE(with_sat, 2);
    // Demands one unbroken block at the top: with three such lines, rows 0 to 2 must have a
    // highlight number and row 3 onwards must not.
    for (int32_t i = 0; i < Lines().Count(); ++i)
        EXPECT_EQ(Lines().GetHighlightNumber(i) > 0, i < with_sat) << i;
    // The cursor stands on one of them.
    EXPECT_GE(fConcGrid.RowToQBBaseListRow(), 0);
    EXPECT_LT(fConcGrid.RowToQBBaseListRow(), with_sat);
}

TEST_F(DerivedListCommandsTest, AHighlightTheUserRefusesLeavesNoHighlight) {
    CatTexts();
    MakeConcordance({u"cat"});
    BindCollocates();
    const int32_t sat = CollocateRow(u"sat");
    ASSERT_GE(sat, 0);
    // The right-hand total.
    fColGrid.SetCurrentCell(8, fColGrid.GridRowOfDataRow(sat + 1));
    fDialogs->Answers.push_back(TModalResult::No);
    fCommands.HHighlightCollocate(fColGrid);
    // The answer No must leave no active highlight behind, and the page must not change either.
    EXPECT_FALSE(Lines().HighlightRec.active);
    EXPECT_EQ(fWindow.activations, 0);
}

TEST_F(DerivedListCommandsTest, APositionColumnHighlightsThatPositionOnly) {
    CatTexts();
    MakeConcordance({u"cat"});
    BindCollocates();
    const int32_t sat = CollocateRow(u"sat");
    ASSERT_GE(sat, 0);
    const int32_t left = fDoc->Settings().CollocateHorizons(0);
    // R1: the first column right of the node's.
    const int32_t r1 = kCollocateStandardColumns + left + 1;
    fColGrid.SetCurrentCell(r1, fColGrid.GridRowOfDataRow(sat + 1));
    fDialogs->Answers.push_back(TModalResult::Yes);
    fCommands.HHighlightCollocate(fColGrid);
    EXPECT_TRUE(Lines().HighlightRec.active);
    EXPECT_EQ(Lines().HighlightRec.span_pos, 51);
    // "cat sat" twice in one.txt only ("Cat food sat" has it at R2).
    int32_t with_sat = 0;
    for (int32_t i = 0; i < Lines().Count(); ++i)
        with_sat += Lines().GetHighlightNumber(i) > 0 ? 1 : 0;
    EXPECT_EQ(with_sat, 2);
}

TEST_F(DerivedListCommandsTest, APatternCellHighlightsItsWordAtItsPositionForEverySearchWord) {
    CatTexts();
    MakeConcordance({u"cat"});
    ASSERT_NE(fDoc->PatternsList(), nullptr);
    TQBAdvStringGrid patterns;
    patterns.MatchGridToListType(kPatternsListType, kDisplayPatterns, fDoc->PatternsList());
    // Column 7 is R1 (45 + 6): its first row is the most frequent word there, "sat".
    patterns.SetCurrentCell(7, patterns.GridRowOfDataRow(1));
    // ws counts from 0 and the grid column from 1, so column 7 is ws[6]. An empty cell would give
    // nothing to highlight, hence the check before the command.
    const UnicodeString word = fDoc->PatternsList()->PatternData(0).ws[6];
    ASSERT_FALSE(word.empty());
    fDialogs->Answers.push_back(TModalResult::Yes);
    fCommands.HHighlightCollocate(patterns);
    EXPECT_TRUE(Lines().HighlightRec.active);
    EXPECT_EQ(Lines().HighlightRec.span_pos, 51);
    // INT32_MAX stands for all the search words: a pattern row, unlike a collocate, is not tied to
    // one of them.
    EXPECT_EQ(Lines().HighlightRec.sw_number, INT32_MAX);
    EXPECT_EQ(Lines().HighlightRec.w, u"SAT");
}

// ---- Clusters, association, timeline ----

TEST_F(DerivedListCommandsTest, ClustersThatCannotBeMadeAreReportedAndThePageStays) {
    CatTexts();
    MakeConcordance({u"cat"});
    // Clusters of 8 words seen 50 times: none in these lines.
    ChangeConcSettings([](TConcSettingsRec32& s) {
        s.Setcluster_minimum_words(8);
        s.Setcluster_maximum_words(8);
        s.Setcluster_minimum_frequency(50);
    });
    fWindow.active_page = kCollocateListType;
    fCommands.CClusters(fConcGrid);
    EXPECT_EQ(fWindow.active_page, kCollocateListType);
    // A failed computation must neither refresh the window nor leave the page the user was on.
    EXPECT_EQ(fWindow.refreshes, 0);
    ASSERT_FALSE(fDialogs->Asked.empty());
    EXPECT_EQ(fDoc->Settings().cluster_minimum_words(), 8) << "the document took the chosen settings";
}

TEST_F(DerivedListCommandsTest, ClustersThatCanBeMadeShowTheirPage) {
    CatTexts();
    MakeConcordance({u"cat"});
    ChangeConcSettings([](TConcSettingsRec32& s) {
        // Two-word clusters seen at least twice do exist here: "cat sat" occurs twice in one.txt.
        s.Setcluster_minimum_words(2);
        s.Setcluster_maximum_words(2);
        s.Setcluster_minimum_frequency(2);
    });
    fCommands.CClusters(fConcGrid);
    EXPECT_TRUE(fDialogs->Asked.empty());
    EXPECT_EQ(fWindow.active_page, 13);
    EXPECT_GT(fDoc->ClusterList()->Count(), 0);
    // The list must be released once the computation is over.
    EXPECT_FALSE(fDoc->ClusterList()->ListBusy());
}

TEST_F(DerivedListCommandsTest, AClusterDialogCancelledComputesNothing) {
    CatTexts();
    MakeConcordance({u"cat"});
    fWindow.cluster_ok = false;
    ChangeConcSettings([](TConcSettingsRec32& s) { s.Setcluster_minimum_words(7); });
    fCommands.CClusters(fConcGrid);
    // The stored settings now say 7, but the document takes them over only after OK, so it must
    // still have its earlier value.
    EXPECT_NE(fDoc->Settings().cluster_minimum_words(), 7);
    EXPECT_EQ(fWindow.refreshes, 0);
}

TEST_F(DerivedListCommandsTest, AssociationOnAnEmptyCollocateListSaysSoAndReadsNoWordList) {
    CatTexts();
    MakeConcordance({u"cat"});
    BindCollocates();
    fDoc->CollocateList()->Clear();
    // The path leads nowhere on purpose. With the collocates cleared, the command has to stop
    // before it opens the word list, so the message about missing collocates must be the single
    // one.
    fWindow.reference = TReferenceCorpusChoice{u"/nowhere/reference.lst", false, false, 6};
    fCommands.CComputeRelationships(fColGrid);
    EXPECT_EQ(fWindow.reference_help, kAssociationHelpContext);
    EXPECT_TRUE(fWindow.reference_for_grid);
    ASSERT_EQ(fDialogs->Asked.size(), 1u);
    EXPECT_EQ(fDialogs->Asked[0].Request.Text, UnicodeString(_QBNoCollocatesHere));
    EXPECT_FALSE(fDoc->CollocateAssociationsComputed());
}

TEST_F(DerivedListCommandsTest, AssociationWithoutAReferenceListDoesNothing) {
    CatTexts();
    MakeConcordance({u"cat"});
    BindCollocates();
    // fWindow.reference is not set, so the fake dialog answers as if cancelled; that has to end
    // the command without a message.
    fCommands.CComputeRelationships(fColGrid);
    EXPECT_TRUE(fDialogs->Asked.empty());
    EXPECT_FALSE(fDoc->CollocateAssociationsComputed());
    EXPECT_EQ(fWindow.refreshes, 0);
}

TEST_F(DerivedListCommandsTest, ATimelineWithoutItsPeriodAsksTheSettingsForIt) {
    CatTexts();
    MakeConcordance({u"cat"});
    const std::filesystem::path settings = fTemp.Path() / "settings.ini";
    // The file is written again with its old content in front, so the other settings stay; the
    // added section sets the period to 0, which counts as undefined.
    testing_support::SpitFile(settings, testing_support::SlurpFile(settings) + "\n[display]\ntimeline_plot_base = 0\n");
    // Makes sure the changed file is really what the settings now read; otherwise the rest would
    // test the wrong case.
    ASSERT_EQ(GetTimeLinePlotBase(), 0);
    fCommands.CComputeTimeline(fConcGrid);
    ASSERT_EQ(fDialogs->Asked.size(), 1u);
    EXPECT_EQ(fDialogs->Asked[0].Request.Text, UnicodeString(_QBUndefinedTimeLineBasis));
    EXPECT_EQ(fWindow.posted, std::vector<uint16_t>{tc_timeline_settings});
    // The window goes to the back after posting the request for the settings, and no page is
    // opened.
    EXPECT_EQ(fWindow.sent_back, 1);
    EXPECT_EQ(fWindow.activations, 0);
}

// ---- Following a collocate ----

TEST_F(DerivedListCommandsTest, FollowingACollocateWithNoChosenTextsUsesTheDocumentsOwnTexts) {
    CatTexts();
    MakeConcordance({u"cat"});
    BindCollocates();
    const int32_t sat = CollocateRow(u"sat");
    ASSERT_GE(sat, 0);
    fColGrid.SetCurrentCell(1, fColGrid.GridRowOfDataRow(sat + 1));
    // Starts with no files, which is the case under test: the command must then fill it with the
    // three texts of the document.
    TQBFileDetails tool_texts(false, kToolConcordance);
    fWindow.chosen = &tool_texts;
    fDialogs->Answers.push_back(TModalResult::Yes);
    fCommands.FollowCollocates(fColGrid);
    EXPECT_EQ(tool_texts.FileCount(), 3);
    // The collocate is handed on through the temporary wide string. Both sides are compared in
    // upper case, so the case in which it is passed does not matter.
    EXPECT_EQ(WinUpperCased(fDoc->ConcordanceList().LCID(), GetTempWideString()), u"SAT");
    // Filling in the texts must not leave them marked as a new choice by the user.
    EXPECT_FALSE(GetNewChoiceOfTextFiles(kToolConcordance));
    EXPECT_EQ(fWindow.posted, std::vector<uint16_t>{tc_chosen_texts_changed});
}

TEST_F(DerivedListCommandsTest, FollowingACollocateTheUserRefusesChangesNothing) {
    CatTexts();
    MakeConcordance({u"cat"});
    BindCollocates();
    // Any collocate will do, as the question is refused; the first row is there whatever the word
    // order.
    fColGrid.SetCurrentCell(1, fColGrid.GridRowOfDataRow(1));
    TQBFileDetails tool_texts(false, kToolConcordance);
    fWindow.chosen = &tool_texts;
    fDialogs->Answers.push_back(TModalResult::No);
    fCommands.FollowCollocates(fColGrid);
    EXPECT_EQ(tool_texts.FileCount(), 0);
    EXPECT_TRUE(fWindow.posted.empty());
}

TEST_F(DerivedListCommandsTest, CommandsWithoutADocumentDoNothing) {
    CatTexts();
    MakeConcordance({u"cat"});
    // Just the window's answer is taken away. The document and the bound grid are still alive, so
    // a command that looked at the grid alone would go ahead and fail the checks.
    fWindow.doc = nullptr;
    fCommands.CClusters(fConcGrid);
    fCommands.PPlot(fConcGrid);
    fCommands.CComputeTimeline(fConcGrid);
    fCommands.CCollocates(fConcGrid);
    EXPECT_TRUE(fDialogs->Asked.empty());
    EXPECT_EQ(fWindow.refreshes, 0);
    EXPECT_EQ(fWindow.plot_dialogs, 0);
}

TEST_F(DerivedListCommandsTest, TheWordCloudAsksForItsOptionsOnlyForCollocatesAndPatterns) {
    CatTexts();
    MakeConcordance({u"cat"});
    BindCollocates();
    fCommands.F2ComputeWordCloud(fColGrid);
    fCommands.F2ComputeWordCloud(fConcGrid);
    // One entry for each call, in order: true for the collocate grid, then false for the
    // concordance grid.
    EXPECT_EQ(fWindow.clouds, (std::vector<bool>{true, false}));
}

TEST_F(DerivedListCommandsTest, ModifyingTheSourceTextsReportsHowManyChangesWereMade) {
    CatTexts();
    MakeConcordance({u"cat"});
    struct TCase {
        int32_t made;
        bool ok;
        const char16_t* reported;
    };
    // A negative count is reported as 0. In the last case 5 changes are handed back along with a
    // refusal, and nothing may be reported.
    const TCase cases[] = {{3, true, u"3 modifications made."}, {-1, true, u"0 modifications made."}, {5, false, nullptr}};
    for (const TCase& c : cases) {
        // The dialogs are shared by all the cases, so earlier messages must go before the count of
        // one is checked.
        fDialogs->Asked.clear();
        fWindow.modifications = c.made;
        fWindow.modify_ok = c.ok;
        fConcGrid.HandleCommand(142);
        // The command number itself is passed on to the window as the tag.
        EXPECT_EQ(fWindow.modify_tags.back(), 142);
        if (!c.reported) {
            EXPECT_TRUE(fDialogs->Asked.empty());
            continue;
        }
        ASSERT_EQ(fDialogs->Asked.size(), 1u);
        EXPECT_EQ(fDialogs->Asked[0].Request.Text, UnicodeString(c.reported));
    }
}

} // namespace
} // namespace phrasel::testing
