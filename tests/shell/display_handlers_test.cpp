// Tests of the display, typing and status handlers: the looks of a concordance line's words and
// tags, the text of a timeline cell, growing and shrinking rows, the status panels (also after a
// sort), finding a row by typing, the space key's blanking, the key modes, Escape, blank zero
// collocate counts, the tag-hiding captions, the log line of a colour change, the timeline grid's
// overall record and the wait for the controller's acknowledgement.

#include "shell/display_handlers.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/collocates.h"
#include "engine/conc_lines.h"
#include "engine/clusters.h"
#include "engine/conc_plot.h"
#include "engine/line_display.h"
#include "engine/timeline.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "shell/conc_sorting_commands.h"
#include "tests/engine/conc_document_test_support.h"
#include "text/entry_matcher_impl.h"

namespace phrasel::testing {
namespace {

// ---- The looks of a line ----

TSortAndTagMergedRec Word(int32_t at, int32_t length, uint8_t category, uint8_t span = 0) {
    // isATag is not set here; Tag below is the helper that sets it. Positions are 1-based, so
    // Word(5, 3, ...) stands for characters 5 to 7.
    TSortAndTagMergedRec r;
    r.string_position = at;
    r.words_length = length;
    r.category = category;
    r.span_lugar = span;
    return r;
}

// The number counts the saved tags from 1, so 1 means saved[0]; kTagNumberNotATagFileTag marks
// markup that belongs to no saved tag. word_length is the length of the word beside the tag and
// matters when colour_word is set.
TSortAndTagMergedRec Tag(int32_t at, int32_t length, int16_t number, bool shown, bool colour_word = false,
                         int32_t word_length = 0) {
    TSortAndTagMergedRec r;
    r.isATag = true;
    r.string_position = at;
    r.tag_length = length;
    r.tag_number = number;
    r.tag_to_show = shown;
    r.Colouring_word_instead_of_tag = colour_word;
    r.words_length = word_length;
    return r;
}

// The stored record keeps its colours as signed 32-bit numbers, hence the casts. With sem_colorir
// true the tag gets no run although its colours are filled in, which the cases below rely on.
TVisibleTagRec SavedTag(TColor fore, TColor back, bool sem_colorir) {
    TVisibleTagRec tag;
    tag.stored.Setforeground_colour(static_cast<int32_t>(fore));
    tag.stored.Setbackground_colour(static_cast<int32_t>(back));
    tag.sem_colorir = sem_colorir;
    return tag;
}

// Holds just the part of a run that most cases compare. The defaulted equality lets whole vectors
// be compared in one EXPECT_EQ, so a missing or surplus run fails as well as a wrong colour.
struct TRunSeen {
    int32_t start;
    int32_t end;
    TColor text;
    bool operator==(const TRunSeen&) const = default;
};

// Keeps the order of the runs, so comparing the result also checks their order.
std::vector<TRunSeen> Seen(const std::vector<TExtraFontRec>& runs) {
    std::vector<TRunSeen> seen;
    for (const TExtraFontRec& r : runs)
        seen.push_back({r.start_position, r.end_position, r.text_colour});
    return seen;
}

// The four colours differ from one another, so a run that kept the base colour can be told from
// one that took a colour of the looks.
TExtraFontRec BaseLook() {
    TExtraFontRec base;
    base.text_colour = RGBColour(1, 1, 1);
    base.background_colour = RGBColour(250, 250, 250);
    base.highlight_text_colour = RGBColour(254, 254, 254);
    base.highlight_background_colour = RGBColour(0, 0, 128);
    return base;
}

TEST(LineExtraFonts, WordsTakeTheColourPairOfWhatTheyAre) {
    const TLineLooks looks = DefaultLineLooks();
    // pair is an index into looks.colours: the text colour stands at pair and the colour for
    // highlighted text six places further on, so the node uses 3 and 9.
    struct TCase {
        uint8_t category;
        int32_t pair;
    };
    // A highlighted collocate shares pair 3 with the node. The first sort stage has pair 4 to
    // itself, while the two stages after it both take pair 5.
    const TCase cases[] = {{kCategoryContextWord, 6}, {kCategoryHighlight, 3}, {kCategoryNode, 3},
                           {kCategoryFirstSortStage, 4}, {kCategoryFirstSortStage + 1, 5},
                           {kCategoryFirstSortStage + 2, 5}};
    for (const TCase& c : cases) {
        // The empty list means no saved tags, and false means no collocate is highlighted; with
        // true, a context word would get no run and the size check would fail.
        const auto runs = BuildLineExtraFonts({Word(5, 3, c.category)}, {}, false, looks, BaseLook());
        ASSERT_EQ(runs.size(), 1u) << int(c.category);
        EXPECT_EQ(runs[0].start_position, 5);
        EXPECT_EQ(runs[0].end_position, 7) << "1-based and inclusive";
        EXPECT_EQ(runs[0].text_colour, looks.colours[static_cast<size_t>(c.pair)]) << int(c.category);
        EXPECT_EQ(runs[0].highlight_text_colour, looks.colours[static_cast<size_t>(c.pair + 6)]) << int(c.category);
        // The background is not part of the pair: it comes through unchanged from the base look.
        EXPECT_EQ(runs[0].background_colour, BaseLook().background_colour);
    }
    // The node is bold; a context word is not.
    EXPECT_EQ(BuildLineExtraFonts({Word(1, 3, kCategoryNode)}, {}, false, looks, BaseLook())[0].typeface & 2, 2);
    // Bit value 2 of typeface is the bold flag; masking with it leaves the other style bits out of
    // the comparison.
    EXPECT_EQ(BuildLineExtraFonts({Word(1, 3, kCategoryContextWord)}, {}, false, looks, BaseLook())[0].typeface & 2, 0);
}

TEST(LineExtraFonts, WithACollocateHighlightedOnlyItAndTheNodeAreColoured) {
    const TLineLooks looks = DefaultLineLooks();
    // One word of each kind, so that the same line can be built with and without the highlighting
    // flag.
    const std::vector<TSortAndTagMergedRec> merged = {Word(1, 3, kCategoryContextWord), Word(5, 3, kCategoryNode),
                                                      Word(9, 4, kCategoryHighlight),
                                                      Word(14, 2, kCategoryFirstSortStage)};
    // With the flag off each of the four words gets a run; this is the count the next check is
    // measured against.
    EXPECT_EQ(BuildLineExtraFonts(merged, {}, false, looks, BaseLook()).size(), 4u);
    // The context word at 1 and the sort word at 14 lose their runs. The node covers 5 to 5 + 3 -
    // 1 = 7 and the collocate 9 to 9 + 4 - 1 = 12, both in colour 3.
    EXPECT_EQ(Seen(BuildLineExtraFonts(merged, {}, true, looks, BaseLook())),
              (std::vector<TRunSeen>{{5, 7, looks.colours[3]}, {9, 12, looks.colours[3]}}));
}

TEST(LineExtraFonts, TagsTakeTheirSavedColoursUnlessTheyAreNotToBeColoured) {
    const TLineLooks looks = DefaultLineLooks();
    const TColor red = RGBColour(200, 0, 0);
    const TColor blue = RGBColour(0, 0, 200);
    // Tag number 1 is red on blue and may be coloured; number 2 has its colours swapped and
    // sem_colorir set, so a wrong lookup would show in the colour or in an unexpected run.
    const TarrayOfSavedTags saved = {SavedTag(red, blue, false), SavedTag(blue, red, true)};
    struct TCase {
        const char* what;
        TSortAndTagMergedRec tag;
        std::vector<TRunSeen> runs;
    };
    // The tag begins at 3 and is 5 long, so its own run is 3 to 7. If the tag is shown, its
    // 4-letter word begins at 3 + 5 = 8 and ends at 11; if it is hidden, the word moves up to 3
    // and ends at 6. Number 3 lies beyond the two saved tags and gives no run instead of reading
    // past the list.
    const TCase cases[] = {
        {"markup shown, in the tag colour", Tag(3, 5, kTagNumberNotATagFileTag, true), {{3, 7, looks.tag_text}}},
        {"markup not shown", Tag(3, 5, kTagNumberNotATagFileTag, false), {}},
        {"a saved tag shown", Tag(3, 5, 1, true), {{3, 7, red}}},
        {"a saved tag not to be coloured", Tag(3, 5, 2, true), {}},
        {"a saved tag beyond the saved ones", Tag(3, 5, 3, true), {}},
        // Shown, the tag stands before its word; hidden, its word begins where it stood.
        {"colouring the word after a shown tag", Tag(3, 5, 1, true, true, 4), {{8, 11, red}}},
        {"colouring the word of a hidden tag", Tag(3, 5, 1, false, true, 4), {{3, 6, red}}},
        {"a hidden tag colouring nothing", Tag(3, 5, 1, false, false, 4), {}},
        {"colouring the word of a tag not to be coloured", Tag(3, 5, 2, false, true, 4), {}},
    };
    for (const TCase& c : cases) {
        // Each case passes a single record, so a run in the result can come from that tag alone.
        const auto runs = BuildLineExtraFonts({c.tag}, saved, false, looks, BaseLook());
        EXPECT_EQ(Seen(runs), c.runs) << c.what;
        // The background is compared only for saved tag 1, the one whose saved background is known
        // to be used; cases without a run are passed over, since runs[0] would not exist.
        if (!runs.empty() && c.tag.tag_number == 1) {
            EXPECT_EQ(runs[0].background_colour, blue) << c.what;
        }
    }
}

TEST(LineExtraFonts, TheRunsComeSortedByTheirStart) {
    const TLineLooks looks = DefaultLineLooks();
    // The merged records of a line hold the node first when a tag attached to it.
    const std::vector<TSortAndTagMergedRec> merged = {Word(20, 3, kCategoryNode), Word(2, 3, kCategoryContextWord),
                                                      Tag(10, 4, kTagNumberNotATagFileTag, true)};
    // The input starts at 20, 2 and 10, and the result must start at 2, 10 and 20: the builder
    // sorts and does not trust the order of the merged records.
    const auto runs = BuildLineExtraFonts(merged, {}, false, looks, BaseLook());
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].start_position, 2);
    EXPECT_EQ(runs[1].start_position, 10);
    EXPECT_EQ(runs[2].start_position, 20);
}

// ---- Small rules ----

TEST(DisplayRules, TheTimelineTextPutsEveryPairInParentheses) {
    // Each pair is (hits, words). The pair with 0 hits is there to show that a period without hits
    // is still written out.
    TTimeLineDataRec data;
    data.words = 12345;
    data.period_counts = {{3, 100}, {0, 50}, {7, 900}};
    EXPECT_EQ(TimelineDataAsString(data),
              u"12,345 words in the file. Plot positions (Hits,Words):(3,100),(0,50),(7,900)");
    // The second argument limits the pairs: after two of the three, " (etc.)" stands for the rest,
    // with no comma before it.
    EXPECT_EQ(TimelineDataAsString(data, 2),
              u"12,345 words in the file. Plot positions (Hits,Words):(3,100),(0,50) (etc.)");
    // Without pairs the heading still ends in its colon and nothing follows.
    data.period_counts.clear();
    EXPECT_EQ(TimelineDataAsString(data), u"12,345 words in the file. Plot positions (Hits,Words):");
}

TEST(DisplayRules, RowsGrowAndShrinkByTwoWithinTwoToTen) {
    struct TCase {
        int32_t lines;
        bool growing;
        int32_t after;
    };
    // The bound is tested before the step, not after it. Growing adds 2 while the count is below
    // 10, so 9 goes to 11 but 10 and 11 stay; shrinking takes 2 away while the count is above 2,
    // so 3 goes to 1 but 2 and 1 stay.
    const TCase cases[] = {{1, true, 3}, {2, true, 4}, {8, true, 10}, {9, true, 11}, {10, true, 10}, {11, true, 11},
                           {10, false, 8}, {3, false, 1}, {4, false, 2}, {2, false, 2}, {1, false, 1}};
    for (const TCase& c : cases)
        EXPECT_EQ(GrownLinesPerRow(c.lines, c.growing), c.after) << c.lines << (c.growing ? " growing" : " shrinking");
}

TEST(DisplayRules, TheStatusPanelsOfAGridReport) {
    using TPanels = std::vector<std::pair<int32_t, UnicodeString>>;
    // The arguments are the row, the kind of text, the text and the number of entries. Panel 0
    // takes the entries and panel 1 the row; the text goes to the panel whose number equals its
    // kind, here 8.
    EXPECT_EQ(GridStatusPanels(4, 8, u"the cell", 1), (TPanels{{0, u"1 entry"}, {1, Format(_QBRowNumber, {int64_t{4}})},
                                                               {8, u"the cell"}}));
    EXPECT_EQ(GridStatusPanels(2, 3, u"joined", 7), (TPanels{{0, Format(_QBNEntries, {int64_t{7}})},
                                                             {1, Format(_QBRowNumber, {int64_t{2}})},
                                                             {3, u"joined"}}));
    // The text panel comes last in the list, so back() picks it out. Kinds 2, 3 and 8 are the ones
    // shown here to have such a panel.
    EXPECT_EQ(GridStatusPanels(2, 2, u"50%", 7).back(), (std::pair<int32_t, UnicodeString>{2, u"50%"}));
    // Other kinds set no text panel.
    EXPECT_EQ(GridStatusPanels(2, 5, u"x", 7).size(), 2u);
}

TEST(DisplayRules, OneEntryIsNotEntries) {
    // Only 1 takes the fixed singular text; 0 goes through the plural format like 2.
    EXPECT_EQ(EntriesText(1), u"1 entry");
    EXPECT_EQ(EntriesText(0), Format(_QBNEntries, {int64_t{0}}));
    EXPECT_EQ(EntriesText(2), Format(_QBNEntries, {int64_t{2}}));
    // The two checks before this one build their expectation from the same format, so this one
    // looks at the words themselves and would notice a format that dropped the number.
    EXPECT_NE(EntriesText(2).find(u"2 entries"), UnicodeString::npos) << UnicodeToUTF8(EntriesText(2));
}

TEST(DisplayRules, TheTagHidingCaptionsSayWhatAClickDoes) {
    struct TCase {
        uint8_t display;
        uint8_t hide;
        const char16_t* tagfile;
        const char16_t* undefined;
    };
    // Only the lowest bit of each byte counts: the first byte decides the tag-file caption, the
    // second the undefined-tag one. A set bit gives "Show" and a clear bit "Hide", so 0xFE reads
    // as 0 and 0xFF as 1.
    const TCase cases[] = {
        {0, 0, u"Hide tag-file tags", u"Hide undefined tags"},
        {1, 0, u"Show tag-file tags", u"Hide undefined tags"},
        {0, 1, u"Hide tag-file tags", u"Show undefined tags"},
        // Other options of the same bytes change nothing.
        {0xFE, 0xFE, u"Hide tag-file tags", u"Hide undefined tags"},
        {0xFF, 0xFF, u"Show tag-file tags", u"Show undefined tags"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TagHidingCaptions(c.display, c.hide), (TTagHidingCaptions{c.tagfile, c.undefined}))
            << int(c.display) << " " << int(c.hide);
}

TEST(DisplayRules, AColourChangeIsLoggedWithItsWordWhenItHasOne) {
    TColourOrFontChange change;
    change.colour = 255;
    change.background = 16777215;
    change.number = 3;
    EXPECT_EQ(ColourOrFontChangeLogLine(change), u"colour change to 255 on 16777215, x = 3");
    // This flag, not the presence of a word, adds the second half of the line; position, starts
    // and ends are written only with it.
    change.with_word = true;
    change.word = u"time";
    change.position = 50;
    change.starts = 41;
    change.ends = 44;
    EXPECT_EQ(ColourOrFontChangeLogLine(change),
              u"colour change to 255 on 16777215, x = 3; word = time; pos= 50; starts= 41; ends= 44");
    // A number of -1 suppresses the whole line, even though the word and its positions are still
    // set from the step before.
    change.number = -1;
    EXPECT_TRUE(ColourOrFontChangeLogLine(change).empty()) << "nothing to log";
}

// Runs the wait without real time or a real controller: the yield hook plays the controller's part
// and the counting clock makes the limit come near. Both counters start at 0 for each test, as
// each test has its own fixture object.
class AcknowledgementTest : public ::testing::Test {
protected:
    // The hooks set in these tests capture the fixture, so they must be taken out before it is
    // destroyed; a later yield would otherwise call into a dead object.
    void TearDown() override { SetYieldHook({}); }
    // A clock that moves on by a second each time it is read.
    TControllerAcknowledgement::TClock Ticking() {
        // Returns the count before raising it, so the first reading is 0, and fTicks afterwards
        // tells how many times the clock was read. The lambda holds the fixture, which must
        // outlive it.
        return [this] { return static_cast<double>(fTicks++); };
    }
    int32_t fTicks = 0;
    int32_t fYields = 0;
    TControllerAcknowledgement fAck;
};

TEST_F(AcknowledgementTest, TheWaitEndsWhenTheControllerAnswers) {
    // The answer arrives inside the third yield, as it would if a message were handled while
    // waiting. The limit of 100 is far enough away not to end the wait first.
    SetYieldHook([this] {
        if (++fYields == 3)
            fAck.Set();
    });
    fAck.Clear();
    EXPECT_TRUE(fAck.WaitTillDone(100, true, Ticking()));
    EXPECT_EQ(fYields, 3) << "no yield after the answer";
}

TEST_F(AcknowledgementTest, WithoutAnAnswerTheWaitEndsAtItsLimit) {
    SetYieldHook([this] { ++fYields; });
    // Set followed by Clear leaves an earlier answer behind; the wait must not take it for the new
    // one.
    fAck.Set();
    fAck.Clear();
    EXPECT_FALSE(fAck.WaitTillDone(5, true, Ticking()));
    // Bounds instead of exact counts, so the wait may read the clock once more or less per round.
    // With one second per reading, a limit of 5 must allow at least 4 yields and stop within 8
    // readings.
    EXPECT_GE(fYields, 4);
    EXPECT_LE(fTicks, 8) << "the limit is five seconds";
}

TEST_F(AcknowledgementTest, WithNoControllerRunningNothingIsWaitedFor) {
    SetYieldHook([this] { ++fYields; });
    fAck.Clear();
    // The second argument says that no controller is running. The result is false, as after a
    // timeout, but neither the hook nor the clock is touched, so the caller loses no time.
    EXPECT_FALSE(fAck.WaitTillDone(5, false, Ticking()));
    EXPECT_EQ(fYields, 0);
    EXPECT_EQ(fTicks, 0);
}

class EscapeStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        auto dialogs = std::make_unique<TScriptedDialogService>();
        // The raw pointer has to be taken before the move, which leaves dialogs empty. fDialogs
        // does not own the service and may not be used once the service has been reset.
        fDialogs = dialogs.get();
        SetDialogService(std::move(dialogs));
    }
    void TearDown() override {
        ResetDialogsForTests();
        ResetRuntimeForTests();
    }
    TScriptedDialogService* fDialogs = nullptr;
};

TEST_F(EscapeStopTest, EscapeAsksAndStopsOnlyWhenTheUserWantsItToStop) {
    using A = TModalResult;
    // answers are given in the order of the questions, and asked is how many questions must have
    // come up, so a surplus or missing question fails the case.
    struct TCase {
        int32_t level_before;
        std::vector<A> answers;
        int32_t level_after;
        size_t asked;
    };
    // From level 0 a Yes brings a second question, and only No to that one raises the level to 2;
    // Yes twice leaves it at 0. From level 1 the second question is not put: Yes goes straight to
    // 2 and No keeps 1.
    const TCase cases[] = {
        {0, {A::No}, 0, 1},          // not stopping
        {0, {A::Yes, A::Yes}, 0, 2}, // stop, but finish this first
        {0, {A::Yes, A::No}, 2, 2},  // stop now
        {1, {A::Yes}, 2, 1},         // already stopping: one question
        {1, {A::No}, 1, 1},
    };
    for (const TCase& c : cases) {
        SetPanicMode(c.level_before);
        // One dialog service serves the whole table, so the questions of the case before must be
        // cleared, or the count below would add them up.
        fDialogs->Asked.clear();
        fDialogs->Answers.assign(c.answers.begin(), c.answers.end());
        EscapeStop();
        EXPECT_EQ(panic_mode(), c.level_after) << c.level_before << " " << c.answers.size();
        EXPECT_EQ(fDialogs->Asked.size(), c.asked);
    }
}

// ---- Over a real document ----

class TFakeDisplayWindow : public TDisplayWindow {
public:
    // Null until a test sets doc, so a handler that runs earlier sees a window without a document.
    T_WholePhraselHolder* Document() override { return doc; }
    // Simpler than a full check: a document and any list in the grid are enough, whether or not
    // the list belongs to that document.
    bool GridShowsDocumentList(TQBAdvStringGrid& grid) override { return doc && grid.CurrentQBList(); }
    // The text comes as a view, so it is copied into the map to stay valid after the call.
    void SetStatusPanelText(int32_t panel, UnicodeStringView text) override { panels[panel] = UnicodeString(text); }
    void SetMenuItemChecked(int32_t command, bool checked) override { checks[command] = checked; }
    void SetTagHidingCaptions(const TTagHidingCaptions& given) override { captions = given; }
    // Borrowed: the fixture's fDoc owns the document.
    T_WholePhraselHolder* doc = nullptr;
    TTagHidingCaptions captions;
    // Tests read this map and checks with [], which adds a default entry: a panel that was not
    // written reads as empty and a menu item that was not set as unchecked.
    std::map<int32_t, UnicodeString> panels;
    std::map<int32_t, bool> checks;
};

class DisplayHandlersTest : public TDocumentTest {
protected:
    void SetUp() override {
        TDocumentTest::SetUp();
        InstallSearchWordEntryMatcher();
        InstallLineDisplayHook();
    }
    void MakeConcordance() {
        // "cat" stands 4 times here, 4 times in two.txt and 6 times in three.txt, where two are
        // written "Cat" or follow a capital: 14 lines in all, the number that the row-finding test
        // needs.
        Choose("one.txt", "The cat sat down. A cat ran off. The cat sat up. Any cat sat.\n");
        Choose("two.txt", "My cat is here. The cat ate. A cat slept. Big cat came.\n");
        Choose("three.txt", "No cat there. Cat food sat. Old cat died. Fat cat ran. A cat is. Wet cat.\n");
        fDoc = NewDocument();
        ASSERT_TRUE(Run(*fDoc, {u"cat"}));
        // The window must know the document before the handlers are used, since they reach it
        // through Document().
        fWindow.doc = fDoc.get();
        // The grid gets its list first and its handlers after that. Tests that need another list
        // make a grid of their own and repeat these two steps.
        fGrid.MatchGridToListType(kConcordanceListType, kDisplayConcordance, &fDoc->ConcordanceList());
        fHandlers.WireDisplayHandlers(fGrid);
    }
    // Members are destroyed in reverse order: the grid goes before the handlers and the window
    // they refer to, and the document, whose lists the grid shows, goes last. fHandlers must also
    // stay below fWindow because it is built from it.
    std::unique_ptr<T_WholePhraselHolder> fDoc;
    TFakeDisplayWindow fWindow;
    TDisplayHandlers fHandlers{fWindow};
    TQBAdvStringGrid fGrid;
};

TEST_F(DisplayHandlersTest, TheLineCellCarriesTheNodesLookFromTheDataTweak) {
    MakeConcordance();
    // Column 1 of the first row under the heading, fetched the way a cell is drawn; the runs have
    // been put on it by the time the record comes back.
    const drawgrid_data_rec d = fGrid.GetADrawgridDataRec(1, 1, false);
    ASSERT_NE(d.extra_fonts, nullptr);
    const TExtraFontList& runs = *d.extra_fonts;
    ASSERT_GE(runs.Count(), 1);
    // The first run at the node is the node's (the painter takes the first run over a word; the
    // node's word of the first sort stage comes after it).
    int32_t node = -1;
    // The condition on node stops the loop at the first run that starts at the midpoint, the
    // node's 1-based start in the line. A later run at the same place is left out on purpose.
    for (int32_t i = 0; i < runs.Count() && node < 0; ++i)
        if (runs.Items(i).start_position == d.midpoint)
            node = i;
    ASSERT_GE(node, 0);
    // Three letters end two places after their start.
    EXPECT_EQ(runs.Items(node).end_position, d.midpoint + 2) << "\"cat\"";
    EXPECT_EQ(runs.Items(node).text_colour, DefaultLineLooks().colours[3]);
    // Text output carries no looks.
    fGrid.SetOutputMode(TQBoutput::TextOutput);
    // In text mode the list of runs is still present but empty, so readers can use the pointer
    // without a special case.
    EXPECT_EQ(fGrid.GetADrawgridDataRec(1, 1, true).extra_fonts->Count(), 0);
}

TEST_F(DisplayHandlersTest, SpaceOnTheConcordanceTogglesBlankingAndIsConsumed) {
    MakeConcordance();
    // The starting state is read, not assumed, so the test holds whichever way the setting begins;
    // two presses must lead back to it.
    const bool before = fDoc->Settings().Blanking();
    // True means the key was used up and the grid must not treat it as typing. False, as for the
    // letter below, passes it on.
    EXPECT_TRUE(fHandlers.TypedKeyPreFiltered(fGrid, kKeySpace));
    EXPECT_EQ(fDoc->Settings().Blanking(), !before);
    // Menu item 181 must follow the setting itself, not just flip with each press.
    EXPECT_EQ(fWindow.checks[181], !before);
    EXPECT_TRUE(fHandlers.TypedKeyPreFiltered(fGrid, kKeySpace));
    EXPECT_EQ(fDoc->Settings().Blanking(), before);
    EXPECT_FALSE(fHandlers.TypedKeyPreFiltered(fGrid, u'a'));
    // Not on another list's grid.
    ASSERT_NE(fDoc->CollocateList(), nullptr);
    TQBAdvStringGrid collocates;
    collocates.MatchGridToListType(kCollocateListType, kDisplayCollocates, fDoc->CollocateList());
    // The handler is called directly, so this grid needs no wiring; the refusal comes from the
    // kind of list it shows.
    EXPECT_FALSE(fHandlers.TypedKeyPreFiltered(collocates, kKeySpace));
}

TEST_F(DisplayHandlersTest, TheKeyModeChecksItsOneMenuItem) {
    MakeConcordance();
    for (TKeyPressMode mode : {TKeyPressMode::kpmTypeIn, TKeyPressMode::kpmCategories, TKeyPressMode::kpmEditing}) {
        // The mode's number is its distance from item 176, so the order of the enumerators is tied
        // to the menu numbers. Going through the modes in turn also shows that the item of the
        // mode before is unchecked again.
        fHandlers.KeyPressModeChanged(mode);
        for (int32_t item = 176; item <= 178; ++item)
            EXPECT_EQ(fWindow.checks[item], item == 176 + static_cast<int32_t>(mode)) << item;
    }
}

TEST_F(DisplayHandlersTest, GrowingStepsTheGridsLinesPerRowWithinItsBounds) {
    MakeConcordance();
    // From 8 one step reaches 10 and the next changes nothing; below, 2 cannot shrink. The new
    // value is stored in the grid, not returned.
    fGrid.SetPreferredLinesPerRow(8);
    fHandlers.GrowOrShrink(fGrid, true);
    EXPECT_EQ(fGrid.PreferredLinesPerRow(), 10);
    fHandlers.GrowOrShrink(fGrid, true);
    EXPECT_EQ(fGrid.PreferredLinesPerRow(), 10);
    fGrid.SetPreferredLinesPerRow(2);
    fHandlers.GrowOrShrink(fGrid, false);
    EXPECT_EQ(fGrid.PreferredLinesPerRow(), 2);
}

TEST_F(DisplayHandlersTest, TypingACollocateThatIsNotThereFindsTheNearestButAClusterNothing) {
    MakeConcordance();
    TCollocateList& collocates = *fDoc->CollocateList();
    // Puts the words in alphabetical order before searching, so that a nearest entry has a
    // meaning.
    collocates.DoAlphabeticalAscendingSort();
    ASSERT_GT(collocates.Count(), 3);
    const int32_t sat = collocates.Find_WordStr(UnicodeStringView(u"sat"), false);
    ASSERT_GE(sat, 0);
    EXPECT_EQ(TypeInFoundIndex(collocates, kDisplayCollocates, u"sat", false, 0), sat);
    // "saz" is in none of the texts. Only a valid index is asked for, because which neighbour
    // counts as nearest is left open here.
    const int32_t nearest = TypeInFoundIndex(collocates, kDisplayCollocates, u"saz", false, 0);
    EXPECT_GE(nearest, 0) << "the nearest entry";
    // Nothing typed must give -1, not the first row.
    EXPECT_EQ(TypeInFoundIndex(collocates, kDisplayCollocates, u"", false, 0), -1);
    ASSERT_NE(fDoc->ClusterList(), nullptr);
    // Clusters have no nearest match: a text that is not found gives -1, and the caller must be
    // ready for it.
    EXPECT_EQ(TypeInFoundIndex(*fDoc->ClusterList(), kDisplayClusters, u"zzzz", false, 0), -1);
}

TEST_F(DisplayHandlersTest, AFoundRowBeyondTheTwelfthStandsElevenRowsBelowTheTop) {
    MakeConcordance();
    ASSERT_GE(fDoc->ConcordanceList().Count(), 14);
    // List rows count from 0, so 13 is the fourteenth line, which is why at least 14 lines are
    // required first.
    SelectTypeInRow(fGrid, 13);
    EXPECT_EQ(fGrid.RowToQBBaseListRow(), 13);
    // Both rows are turned into data rows before subtracting, so heading rows cancel out. A
    // difference of 10 makes the found row the eleventh, counting the top row as the first.
    EXPECT_EQ(fGrid.DataRowOfGridRow(fGrid.Row()) - fGrid.DataRowOfGridRow(fGrid.TopRow()), 10);
    // A row near the top does not scroll.
    fGrid.SetTopRow(fGrid.FixedRows());
    SelectTypeInRow(fGrid, 5);
    EXPECT_EQ(fGrid.RowToQBBaseListRow(), 5);
    // The top row equal to the number of fixed rows means that the grid still stands at its very
    // first data row.
    EXPECT_EQ(fGrid.TopRow(), fGrid.FixedRows());
}

TEST_F(DisplayHandlersTest, ZeroCollocateCountsAtThePositionsAreBlankUnlessTheSettingKeepsThem) {
    MakeConcordance();
    TQBAdvStringGrid collocates;
    collocates.MatchGridToListType(kCollocateListType, kDisplayCollocates, fDoc->CollocateList());
    fHandlers.WireDisplayHandlers(collocates);
    // A position column of the first row that counts 0 there.
    const int32_t positions = fDoc->CollocateList()->Collocate(0)->data.freqs.size();
    // -1 stands for not found; the loop ends at the first zero count, and the assertion after it
    // stops the test if this collocate has no zero.
    int32_t zero_column = -1;
    // The position columns follow the standard ones, so position k is shown in column
    // kCollocateStandardColumns + k.
    for (int32_t k = 0; k < positions && zero_column < 0; ++k)
        if (fDoc->CollocateList()->Collocate(0)->data.freqs[static_cast<size_t>(k)] == 0)
            zero_column = kCollocateStandardColumns + k;
    ASSERT_GE(zero_column, 0);
    // Grid row 1 shows Collocate(0), as row 0 is the heading.
    const drawgrid_data_rec blank = collocates.GetADrawgridDataRec(zero_column, 1, false);
    // Blanking turns the number cell into a text cell with no text, so code that looks at the kind
    // sees text here, not a count of 0.
    EXPECT_EQ(blank.kind, kCellText);
    EXPECT_TRUE(blank.text.empty());
    // The total is never blanked.
    EXPECT_NE(collocates.GetADrawgridDataRec(6, 1, false).kind, kCellText);
    // The byte at offset 1780 of the settings record keeps the zeros when it is 1. The same grid
    // answers differently at once, so the setting is looked up for each cell and not kept from the
    // wiring.
    ChangeConcSettings([](TConcSettingsRec32& s) { s.Set<uint8_t>(1780, 1); });
    EXPECT_NE(collocates.GetADrawgridDataRec(zero_column, 1, false).kind, kCellText);
}

TEST_F(DisplayHandlersTest, AStatusReportFillsTheEntriesRowAndTextPanels) {
    MakeConcordance();
    ASSERT_TRUE(fGrid.On_StatusbarMessage);
    // Called as the grid would call it: row 3, 1 entry, the text and its kind. Wiring is what
    // filled this callback.
    fGrid.On_StatusbarMessage(fGrid, 3, 1, u"a cell", kStatusCell);
    EXPECT_EQ(fWindow.panels[0], u"1 entry");
    EXPECT_EQ(fWindow.panels[1], Format(_QBRowNumber, {int64_t{3}}));
    EXPECT_EQ(fWindow.panels[8], u"a cell");
}

TEST_F(DisplayHandlersTest, AfterASortThePanelsShowTheEntriesAndTheRowAgain) {
    MakeConcordance();
    // The sort's progress leaves its percentages in the entries and row panels.
    int32_t sorts = 0;
    // This assignment replaces the handler that MakeConcordance wired, so the grid has to be wired
    // again below. It captures the local counter by reference and may only run within this test.
    fGrid.On_Sort = [&](TQBAdvStringGrid&, int32_t, bool, TtriBool&) {
        ++sorts;
        fWindow.SetStatusPanelText(0, u"0%");
        fWindow.SetStatusPanelText(1, u"0%");
    };
    // Wiring wraps the sort handler that is already on the grid, so it has to come after the
    // assignment. In the other order the panels would keep their "0%".
    fHandlers.WireDisplayHandlers(fGrid);
    fGrid.SetCurrentCell(1, fGrid.GridRowOfDataRow(3));
    // A named variable is needed because the handler takes the direction by reference and may
    // change it.
    TtriBool ascending = 0;
    fGrid.On_Sort(fGrid, 1, false, ascending);
    // The wrapper must still call the handler it found, and call it once.
    EXPECT_EQ(sorts, 1);
    EXPECT_EQ(fWindow.panels[0], EntriesText(fDoc->ConcordanceList().Count()));
    EXPECT_EQ(fWindow.panels[1], Format(_QBRowNumber, {int64_t{3}}));
    // With no current line the entries alone (no row 0).
    fGrid.SetCurrentCell(1, 0);
    // Emptied so that the row text of the sort above cannot be mistaken for a new one.
    fWindow.panels.clear();
    fHandlers.ShowCurrentCellStatus(fGrid);
    EXPECT_EQ(fWindow.panels[0], EntriesText(fDoc->ConcordanceList().Count()));
    EXPECT_EQ(fWindow.panels[1], u"");
}

TEST_F(DisplayHandlersTest, TogglingTagHidingGivesTheButtonsTheirCaptions) {
    MakeConcordance();
    // Both bytes are noted before the first click, so the expected captions can be worked out from
    // them whatever the settings start with.
    const uint8_t display = fDoc->Settings().display_options();
    const uint8_t hide = fDoc->Settings().hide_options();
    ASSERT_TRUE(fHandlers.ToggleTagHiding(117, &fGrid));
    // Command 117 flips the lowest bit of the hide byte and leaves the display byte alone.
    EXPECT_EQ(fWindow.captions, TagHidingCaptions(display, static_cast<uint8_t>(hide ^ 1)));
    ASSERT_TRUE(fHandlers.ToggleTagHiding(100, &fGrid));
    // Command 100 flips the lowest bit of the display byte; the first click's change to the other
    // byte must still be there.
    EXPECT_EQ(fWindow.captions, TagHidingCaptions(static_cast<uint8_t>(display ^ 1), static_cast<uint8_t>(hide ^ 1)));
    // The menu item shows the new state: it is checked if the bit was clear before the click.
    EXPECT_EQ(fWindow.checks[100], (display & 1) == 0);
    // Another command is not a tag-hiding one.
    EXPECT_FALSE(fHandlers.ToggleTagHiding(116, &fGrid));
}

TEST_F(DisplayHandlersTest, TheTimelineGridHoldsTheWholeTimelineFromItsDataTweak) {
    // Has its own two texts, as a second search word is needed and MakeConcordance searches for
    // "cat" alone.
    Choose("one.txt", "The cat sat down. A dog ran off.\n");
    Choose("two.txt", "My cat is here. The dog ate.\n");
    fDoc = NewDocument();
    ASSERT_TRUE(Run(*fDoc, {u"cat", u"dog"}));
    fWindow.doc = fDoc.get();
    // The search may have computed the timeline already; it is computed here only if not.
    if (!fDoc->TimeLineComputed()) {
        ASSERT_TRUE(fDoc->ComputeTimeline());
    }
    TTimelineList& timeline = *fDoc->TimeLineList();
    ASSERT_EQ(timeline.Count(), 2);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(kTimelineListType, kDisplayTimeline, &timeline);
    fHandlers.WireDisplayHandlers(grid);
    // Wiring alone does not fill the record; it is taken when a cell is first asked for.
    EXPECT_EQ(grid.OverallTimeLineData, nullptr);
    // Called for its side effect, so the returned cell is ignored. It asks for row 2, so the
    // overall record does not depend on its own row being drawn.
    grid.GetADrawgridDataRec(1, 2, false);
    ASSERT_NE(grid.OverallTimeLineData, nullptr);
    // Number 0 of TimeLineData is the overall record, not the first search word.
    EXPECT_EQ(*grid.OverallTimeLineData, timeline.TimeLineData(0));
    EXPECT_EQ(grid.OverallTimeLineData->words, timeline.OverallTimeLineEntry->data.words);
    // A changed timeline is taken again.
    const auto before = grid.OverallTimeLineData;
    // Alters the list behind the grid's back, without telling the grid.
    timeline.OverallTimeLineEntry->data.words += 5;
    grid.GetADrawgridDataRec(1, 1, false);
    // Compares the pointers: the grid must hold a new record, as changing the old one in place
    // would leave the pointer the same.
    EXPECT_NE(grid.OverallTimeLineData, before);
    EXPECT_EQ(grid.OverallTimeLineData->words, timeline.OverallTimeLineEntry->data.words);
}

TEST_F(DisplayHandlersTest, ThePrinterRecordAndTheSaveAsCharactersGoThroughTheSharedSettings) {
    MakeConcordance();
    ASSERT_TRUE(fGrid.On_GetPrinterInfo && fGrid.On_SetPrinterInfo);
    // Starts from the record the grid gives and changes two fields, so the others go back as they
    // came.
    TQBPrinter_rec info = fGrid.On_GetPrinterInfo(fGrid);
    info.Setprintable_height(4321);
    info.Setpixels_per_inch(600);
    fGrid.On_SetPrinterInfo(fGrid, info);
    TQBPrinter_rec stored;
    // Read past the grid, straight from the shared settings, to show that the callback stores
    // there.
    GetPrinterInfo(stored);
    EXPECT_EQ(stored.printable_height(), 4321);
    EXPECT_EQ(fGrid.On_GetPrinterInfo(fGrid), stored) << "all 920 bytes read back";

    ASSERT_TRUE(fGrid.On_GetSaveAsCharacters && fGrid.On_SetSaveAsCharacters);
    // The one value must then be readable in three places: through the grid, in the shared setting
    // and in the document's own settings, which would otherwise go stale.
    fGrid.On_SetSaveAsCharacters(fGrid, 77);
    EXPECT_EQ(fGrid.On_GetSaveAsCharacters(fGrid), 77);
    EXPECT_EQ(GetConcSaveRecCharactersForTextOnly(), 77);
    EXPECT_EQ(fDoc->Settings().CharactersForTextOnly(), 77) << "and the document's copy";
    // An empty name starts in the tool's default folder; a name keeps its own.
    EXPECT_EQ(fGrid.On_GetInitialSaveASFolder(fGrid, u""), GetDefaultFolder(kToolConcordance));
    EXPECT_EQ(fGrid.On_GetInitialSaveASFolder(fGrid, u"/data/out"), u"/data/out");
}

TEST_F(DisplayHandlersTest, ThePlotsStepButtonsWalkThroughTheHitsContexts) {
    MakeConcordance();
    // The plot keeps the words around each hit.
    fDoc->PlotSettings().Setplot_context_wanted(true);
    // The context settings must be in place before ComputePlot, which gathers the words around the
    // hits.
    fDoc->PlotSettings().Setplot_context_characters(30);
    ASSERT_TRUE(fDoc->ComputePlot(false));
    TConcPlotList& plot = *fDoc->ConcPlotList();
    ASSERT_GT(plot.Count(), 1);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(kConcPlotListType, kDisplayPlot, &plot);
    // This grid is not wired; the step is called directly and writes its text to panel 8.
    fHandlers.StepPlotContext(grid, 1);
    // A copy, not a reference, because the next step overwrites the panel.
    const UnicodeString first = fWindow.panels[8];
    ASSERT_FALSE(first.empty()) << "a hit with its context";
    // rfind with position 0 can match only at the start, so this tests how the text begins.
    EXPECT_EQ(first.rfind(u"Hit ", 0), 0u) << UnicodeToUTF8(first);
    EXPECT_GE(grid.RowToQBBaseListRow(), 0);
    fHandlers.StepPlotContext(grid, 1);
    EXPECT_NE(fWindow.panels[8], first) << "the next hit";
    fHandlers.StepPlotContext(grid, -1);
    // Forward and back must give the very same text, so the step keeps its place among the hits.
    EXPECT_EQ(fWindow.panels[8], first) << "and back";
}

} // namespace
} // namespace phrasel::testing
