// Preparing concordance lines for display and for text output: the merged words and tags of a
// line, hidden tags and the places after them, the sentence cut, the tag-string mask, the text
// markers, the centring, and the plain-text export of a document through the display hook.

#include "engine/line_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/tag_positions.h"
#include "platform/codepage.h"
#include "platform/runtime.h"
#include "tests/engine/conc_document_test_support.h"
#include "tests/engine/conc_test_lines.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

using testing::MakeConcList;
using testing::TFakeConcDocument;

std::string Utf8(UnicodeStringView text) {
    return UnicodeToUTF8(text);
}

// A line from a text whose words are separated by spaces and whose tags are "<...>" (glued to
// a word or standing alone). node is the index of the node among the words; tags get the tag
// numbers given, in order (1024 for the rest); context names the words (by index) that are
// context-word hits.
TPhraselEntryRec TaggedLineRec(UnicodeStringView text, int32_t node, std::vector<int16_t> tag_numbers = {},
                               std::vector<int32_t> context = {}) {
    std::vector<testing::TTestWord> words;
    std::vector<testing::TTestWord> tags;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u' ') {
            ++i;
        } else if (text[i] == u'<') {
            const size_t close = text.find(u'>', i);
            const size_t end = close == UnicodeStringView::npos ? text.size() : close + 1;
            tags.push_back({static_cast<int32_t>(i), static_cast<int32_t>(end - i)});
            i = end;
        } else {
            const size_t start = i;
            while (i < text.size() && text[i] != u' ' && text[i] != u'<')
                ++i;
            words.push_back({static_cast<int32_t>(start), static_cast<int32_t>(i - start)});
        }
    }
    TPhraselEntryRec r;
    r.conc_line = UnicodeString(text);
    r.filename_num = 1;
    r.ExtraPhraselEntryDatNum = 2;
    r.conc_line_chars = 500;
    r.midpoint = static_cast<int16_t>(words.at(static_cast<size_t>(node)).start);
    r.hit_characters = words[static_cast<size_t>(node)].length;
    auto place = [&](size_t w) {
        TSortInfoRec s;
        s.start_position = static_cast<int16_t>(words[w].start - r.midpoint);
        s.word_length = static_cast<int16_t>(words[w].length);
        return s;
    };
    for (size_t w = 0; w < words.size(); ++w) {
        const int32_t code = kSpanNode + (static_cast<int32_t>(w) - node);
        if (code >= kSpanL5 && code <= kSpanR5)
            r.fixed_sort_positions[static_cast<size_t>(code - kSpanL5)] = place(w);
        else if (code > kSpanR5 && code <= kSpanHighest)
            r.other_right_collocs().Add(place(w));
    }
    for (int32_t c = kSpanL5 - 1; c >= kSpanLowest; --c) {
        const int32_t w = node - (kSpanNode - c);
        if (w < 0)
            break;
        r.other_left_collocs().Add(place(static_cast<size_t>(w)));
    }
    for (int32_t w : context)
        r.other_context_words.Add(place(static_cast<size_t>(w)));
    for (size_t t = 0; t < tags.size(); ++t) {
        TTagPositionRec rec;
        rec.Settag_position(static_cast<int16_t>(tags[t].start));
        rec.Setused_length(static_cast<int16_t>(tags[t].length));
        rec.Settag_number(t < tag_numbers.size() ? tag_numbers[t] : kTagNumberNotATagFileTag);
        r.TagPositions().Add(rec);
    }
    return r;
}

class LineDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        document.files = {u"/texts/a.txt"};
        list = MakeConcList(document);
        // Sorted on the node, then R1 and R2 (the list starts sorted on the source file).
        for (int32_t stage = 0; stage < kConcSortStages; ++stage) {
            document.settings.Setsort_codes(stage, static_cast<uint8_t>(kConcSortWordL5 + 5 + stage));
            document.settings.Setsort_stage_used(stage, true);
        }
    }
    void TearDown() override {
        list.reset();
        ResetRuntimeForTests();
    }

    int32_t Add(TPhraselEntryRec rec) {
        return list->AddLine(
            std::make_unique<TConcordanceEntry>(list.get(), std::move(rec), list->OperatingInUnicode()));
    }
    drawgrid_data_rec Prepare(int32_t row, uint8_t display = 0, uint8_t hide = 0, bool blanking = false) {
        drawgrid_data_rec cell;
        PrepareLineDisplay(*list, row, cell, display, hide, blanking);
        return cell;
    }
    std::vector<TSortAndTagMergedRec> Merged() const { return list->SortAndTagPosList.Records(); }

    TFakeConcDocument document;
    std::unique_ptr<TConcordanceList> list;
};

TSortAndTagMergedRec Word(uint8_t category, int32_t position, int32_t length, uint8_t code) {
    TSortAndTagMergedRec r;
    r.category = category;
    r.string_position = position;
    r.words_length = length;
    r.span_lugar = code;
    return r;
}

TEST_F(LineDisplayTest, ALineWithoutTagsGivesTheNodeItsSortStagesAndItsContextWords) {
    // Sorted on the node, R1 and R2 (the default stages); "one" is a context word.
    const int32_t row = Add(TaggedLineRec(u"one two cat three four", 2, {}, {0}));
    const drawgrid_data_rec cell = Prepare(row);
    EXPECT_EQ(Utf8(cell.text), "one two cat three four ");
    EXPECT_EQ(cell.midpoint, 9);
    const std::vector<TSortAndTagMergedRec> expected = {
        Word(kCategoryContextWord, 1, 3, 0),
        Word(kCategoryNode, 9, 3, kSpanNode),
        Word(kCategoryFirstSortStage, 9, 3, kSpanNode),
        Word(kCategoryFirstSortStage + 1, 13, 5, kSpanNode + 1),
        Word(kCategoryFirstSortStage + 2, 19, 4, kSpanNode + 2),
    };
    EXPECT_EQ(Merged(), expected);
    // The word places as 1-based indexes of the text.
    EXPECT_EQ(list->Srt_Pos_info[kSpanNode - 2].start_position, 1);
    EXPECT_EQ(list->Srt_Pos_info[kSpanNode + 1].start_position, 13);

    // A sort stage on a place without a word, and a stage not in use, add nothing.
    document.settings.Setsort_codes(1, 9); // R4: no word there
    document.settings.Setsort_stage_used(2, false);
    Prepare(row);
    EXPECT_EQ(Merged().size(), 3u);

    // With a highlighted collocate at R1 the node is no longer marked as the node.
    list->HighlightRec.active = true;
    TConcordanceEntry& line = *list->Line(row);
    line.Highlight_number = 1;
    TSpanPosSet at_r1;
    at_r1.set(kSpanNode + 1);
    line.SetHighlightSpanPositions(at_r1);
    Prepare(row);
    const std::vector<TSortAndTagMergedRec> highlighted = {
        Word(kCategoryContextWord, 1, 3, 0),
        Word(kCategoryFirstSortStage, 9, 3, kSpanNode),
        Word(kCategoryHighlight, 13, 5, kSpanNode + 1),
    };
    EXPECT_EQ(Merged(), highlighted);
}

// One table of small lines: what the prepared text and its midpoint become.
struct TDisplayCase {
    const char* name;
    const char16_t* line;
    int32_t node;
    std::vector<int16_t> tag_numbers;
    uint8_t display;
    uint8_t hide;
    const char* text;
    int32_t midpoint;
    bool both_ends = false;
    const char16_t* on = u"";
    const char16_t* off = u"";
    // The search word holds a tag: the node starts at the tag glued to its word.
    bool sw_tag = false;
};

// The record of a line whose search word holds a tag: the node takes the tag glued before it.
TPhraselEntryRec WithTagInNode(TPhraselEntryRec r) {
    const int32_t node_start = r.midpoint;
    for (const TTagPositionRec& t : r.TagPositions().Records()) {
        if (t.tag_position() + t.used_length() != node_start)
            continue;
        const int32_t by = node_start - t.tag_position();
        r.midpoint = t.tag_position();
        r.sw_contains_a_tag = true;
        r.hit_characters += by;
        for (TSortInfoRec& w : r.fixed_sort_positions)
            w.start_position = static_cast<int16_t>(w.start_position + by);
        r.Node().start_position = 0;
        r.Node().word_length = static_cast<int16_t>(r.Node().word_length + by);
    }
    return r;
}

TEST_F(LineDisplayTest, PreparedTextsAndMidpoints) {
    const TDisplayCase cases[] = {
        {"plain line", u"the cat sat on the mat", 1, {}, 0, 0, "the cat sat on the mat ", 5},
        {"control characters and trailing blanks", u"the cat\x01sat  \x01 ", 0, {}, 0, 0, "the cat sat ", 1},
        {"markup before the node, shown", u"a red <tag> cat ran", 2, {}, 0, 0, "a red <tag> cat ran ", 13},
        {"markup of 5 characters before the node, hidden",
         u"a red <tag> cat ran",
         2,
         {},
         0,
         1,
         "a red  cat ran ",
         8},
        {"hidden markup before and after the node", u"a <x> cat <yy> ran", 1, {}, 0, 1, "a  cat  ran ", 4},
        {"tag-file tag at the node, hidden",
         u"a red <b>cat ran",
         2,
         {1},
         kDisplayHideTagFileTags,
         0,
         "a red cat ran ",
         7},
        {"tag-file tag at the node, shown", u"a red <b>cat ran", 2, {1}, 0, 1, "a red <b>cat ran ", 10},
        {"tag-file tag at R1, hidden",
         u"a cat <i>ran away",
         1,
         {1},
         kDisplayHideTagFileTags,
         0,
         "a cat ran away ",
         3},
        {"sentence cut, hit in the middle sentence",
         u"One cat sat. Two cats ran here. Three dogs.",
         4,
         {},
         kDisplaySentenceOnly,
         0,
         "             Two cats ran here. ",
         18,
         true},
        {"sentence cut passes over decimals",
         u"It is 3.5 Metres long",
         4,
         {},
         kDisplaySentenceOnly,
         0,
         "It is 3.5 Metres long ",
         18,
         false},
        {"sentence cut with a shown tag before the capital",
         u"Cats sat. <b>Dogs ran. <b>Ewes",
         2,
         {1, 1},
         kDisplaySentenceOnly,
         0,
         "          <b>Dogs ran. ",
         14,
         true},
        {"markup inside a node whose search word holds a tag, shown",
         u"a <b>cat ran",
         1,
         {},
         0,
         0,
         "a <b>cat ran ",
         6,
         false,
         u"",
         u"",
         true},
        {"markup inside a node whose search word holds a tag, hidden",
         u"a <b>cat ran",
         1,
         {},
         0,
         1,
         "a cat ran ",
         3,
         false,
         u"",
         u"",
         true},
        {"mask with an on string and no off string",
         u"x <on> a cat ran",
         2,
         {},
         kDisplayTagStringOnly,
         0,
         "x <on> a cat ran ",
         10,
         false,
         u"<on>",
         u"<off>"},
        {"mask with both strings",
         u"x y <on> a cat <off> z w",
         3,
         {},
         kDisplayTagStringOnly,
         0,
         "\u2026 \u2026 <on> a cat <off> \u2026 \u2026 ",
         12,
         false,
         u"<on>",
         u"<off>"},
    };
    for (const TDisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        list->tag_string_only_on = c.on;
        list->tag_string_only_off = c.off;
        TPhraselEntryRec rec = TaggedLineRec(c.line, c.node, c.tag_numbers);
        const int32_t row = Add(c.sw_tag ? WithTagInNode(std::move(rec)) : std::move(rec));
        const drawgrid_data_rec cell = Prepare(row, c.display, c.hide);
        EXPECT_EQ(Utf8(cell.text), c.text);
        EXPECT_EQ(cell.midpoint, c.midpoint);
        if (c.display & kDisplaySentenceOnly) {
            EXPECT_EQ(list->Line(row)->found_both_ends_of_sentence, c.both_ends);
        }
    }
}

TEST_F(LineDisplayTest, AHiddenTagMovesEveryLaterPlaceBackByItsLengthAndNoEarlierOne) {
    // "a" and "ran" are context words; the markup "<tag>" (5 characters) stands before the node.
    const int32_t row = Add(TaggedLineRec(u"a red <tag> cat ran", 2, {}, {0, 3}));
    const drawgrid_data_rec cell = Prepare(row, 0, 1);
    EXPECT_EQ(Utf8(cell.text), "a red  cat ran ");
    EXPECT_EQ(list->last_PhraselEntryRec.midpoint, 12 - 5);
    EXPECT_EQ(cell.midpoint, 13 - 5);
    // Words: L2 "a" and L1 "red" stay, the node and R1 move back by 5.
    EXPECT_EQ(list->Srt_Pos_info[kSpanNode - 2].start_position, 1);
    EXPECT_EQ(list->Srt_Pos_info[kSpanNode - 1].start_position, 3);
    EXPECT_EQ(list->Srt_Pos_info[kSpanNode].start_position, 13 - 5);
    EXPECT_EQ(list->Srt_Pos_info[kSpanNode + 1].start_position, 17 - 5);
    // The merged records: context "a" stays, the tag keeps its place, the rest move.
    std::vector<std::pair<int32_t, bool>> places;
    for (const TSortAndTagMergedRec& r : Merged())
        places.push_back({r.string_position, r.isATag});
    const std::vector<std::pair<int32_t, bool>> expected = {{1, false}, {7, true},   {8, false},
                                                            {8, false}, {12, false}, {12, false}};
    EXPECT_EQ(places, expected);
    const TSortAndTagMergedRec tag = Merged()[1];
    EXPECT_TRUE(tag.is_pre_SW_EMPTY);
    EXPECT_FALSE(tag.tag_to_show);
    EXPECT_EQ(tag.tag_length, 5);

    // Two hidden tags: the second moves back by both, the first only by none.
    const int32_t two = Add(TaggedLineRec(u"a <x> cat <yy> ran", 1));
    Prepare(two, 0, 1);
    EXPECT_EQ(list->Srt_Pos_info[kSpanNode - 1].start_position, 1);
    EXPECT_EQ(list->Srt_Pos_info[kSpanNode].start_position, 7 - 3);
    EXPECT_EQ(list->Srt_Pos_info[kSpanNode + 1].start_position, 16 - 3 - 4);
    std::vector<int32_t> tag_places;
    for (const TSortAndTagMergedRec& r : Merged())
        if (r.isATag)
            tag_places.push_back(r.string_position);
    EXPECT_EQ(tag_places, (std::vector<int32_t>{3, 11 - 3}));
}

TEST_F(LineDisplayTest, TagsGoWithTheWordRightAfterThem) {
    // A tag-file tag glued to the node and one glued to R1; the markup tag before L1 goes with none.
    const int32_t row = Add(TaggedLineRec(u"<p> a <b>cat <i>ran", 1, {1024, 1, 2}));
    Prepare(row);
    std::vector<std::pair<int32_t, int32_t>> tags; // (position, code)
    for (const TSortAndTagMergedRec& r : Merged())
        if (r.isATag)
            tags.push_back({r.string_position, r.span_lugar});
    EXPECT_EQ(tags, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {7, kSpanNode}, {14, kSpanNode + 1}}));
    // Hidden, the tag-file tags leave the text; the one at R1 tells the length of its word.
    const drawgrid_data_rec hidden = Prepare(row, kDisplayHideTagFileTags);
    EXPECT_EQ(Utf8(hidden.text), "<p> a cat ran ");
    EXPECT_EQ(hidden.midpoint, 7);
    for (const TSortAndTagMergedRec& r : Merged())
        if (r.isATag && r.span_lugar == kSpanNode + 1) {
            EXPECT_EQ(r.words_length, 3);
        }
}

TEST_F(LineDisplayTest, BlankingHidesTheNodeAndPadsItToTheWidestHit) {
    Add(TaggedLineRec(u"a horse ran", 1));
    const int32_t row = Add(TaggedLineRec(u"the cat sat", 1));
    ASSERT_EQ(list->FattestHit(), 5);
    const drawgrid_data_rec cell = Prepare(row, 0, 0, true);
    // The node and the character before it become spaces, two more make it as wide as "horse".
    EXPECT_EQ(Utf8(cell.text), "the" + std::string(7, ' ') + "sat ");
}

// Where the markers go: the context marker before the first context word that is not the node,
// the search-word marker before the node.
struct TMarkerCase {
    const char* name;
    const char16_t* line;
    int32_t node;
    std::vector<int32_t> context;
    const char* text;
    int32_t midpoint;
};

TEST_F(LineDisplayTest, MarkersStandBeforeTheirWordsOnEitherSideOfTheNode) {
    const TMarkerCase cases[] = {
        {"no context word", u"a red cat ran far", 2, {}, "a red [S]cat ran far ", 10},
        {"context word left of the node", u"a red cat ran far", 2, {1}, "a {C}red [S]cat ran far ", 13},
        {"context word right of the node", u"a red cat ran far", 2, {3}, "a red [S]cat {C}ran far ", 10},
        {"the node as context word is passed over",
         u"a red cat ran far",
         2,
         {2, 4},
         "a red [S]cat ran {C}far ",
         10},
        {"only the first context word", u"a red cat ran far", 2, {0, 4}, "{C}a red [S]cat ran far ", 13},
    };
    for (const TMarkerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t row = Add(TaggedLineRec(c.line, c.node, {}, c.context));
        drawgrid_data_rec cell = Prepare(row);
        AddTextOnlyMarkers(*list, cell, u"[S]", u"{C}");
        EXPECT_EQ(Utf8(cell.text), c.text);
        EXPECT_EQ(cell.midpoint, c.midpoint);
        EXPECT_EQ(cell.text.substr(static_cast<size_t>(cell.midpoint - 1), 3), u"cat");
        EXPECT_EQ(list->Srt_Pos_info[kSpanNode].start_position, c.midpoint);
    }
}

TEST_F(LineDisplayTest, TextOutputCentresTheHitWhereverItStandsInTheLine) {
    // 80 characters, a hit of 10 characters, markers of 4: the middle of the hit is character 40
    // of every line, whether the line needs spaces in front or loses characters at its start.
    list->characters_to_copy = 80;
    const UnicodeString long_left =
        u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen remarkable end";
    const struct {
        const char16_t* line;
        int32_t node;
        std::vector<int32_t> context;
        int32_t padding;
    } lines[] = {
        {u"a remarkable day", 1, {2}, 28},
        {long_left.c_str(), 14, {0}, -55},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(Utf8(l.line));
        const int32_t row = Add(TaggedLineRec(l.line, l.node, {}, l.context));
        drawgrid_data_rec cell = Prepare(row);
        AddTextOnlyMarkers(*list, cell, u"[SW]", u"{CW}");
        CentreTextOnlyLine(*list, cell);
        EXPECT_EQ(list->left_padding, l.padding);
        EXPECT_EQ(list->centre_pos, 40);
        EXPECT_LE(cell.text.size(), 80u);
        EXPECT_EQ(cell.midpoint, 35);
        EXPECT_EQ(Utf8(cell.text.substr(30, 14)), "[SW]remarkable");
    }
    // The short line: 28 spaces, then the whole line.
    list->characters_to_copy = 80;
    const int32_t row = Add(TaggedLineRec(u"a remarkable day", 1, {}, {2}));
    drawgrid_data_rec cell = Prepare(row);
    AddTextOnlyMarkers(*list, cell, u"[SW]", u"{CW}");
    CentreTextOnlyLine(*list, cell);
    EXPECT_EQ(Utf8(cell.text), std::string(28, ' ') + "a [SW]remarkable {CW}day ");
}

TEST_F(LineDisplayTest, TheHookPreparesColumnOneWithTheDocumentsOptions) {
    InstallLineDisplayHook();
    document.settings.Sethide_options(1);
    const int32_t row = Add(TaggedLineRec(u"a red <tag> cat ran", 2));
    int32_t grid_row = row + 1;
    const drawgrid_data_rec cell = list->DrawgridDataRec(1, grid_row, 0, false);
    EXPECT_EQ(Utf8(cell.text), "a red  cat ran ");
    EXPECT_EQ(cell.kwic_line, cell.text);
    EXPECT_EQ(cell.midpoint, 8);
    EXPECT_EQ(list->characters_to_copy, static_cast<int32_t>(cell.text.size()));
    SetLineDisplayHook({});
}

class LineExportTest : public testing::TDocumentTest {
protected:
    void TearDown() override {
        SetLineDisplayHook({});
        TDocumentTest::TearDown();
    }
};

TEST_F(LineExportTest, SavingTheLinesAsTextWritesThePreparedLines) {
    InstallLineDisplayHook();
    // The markers come from the settings file.
    {
        std::ofstream settings(fTemp.Path() / "settings.ini", std::ios::app);
        settings << "\n[display]\ntext_only_search_word_marker = [SW]\ntext_only_context_word_marker = {C}\n";
    }
    ASSERT_EQ(Utf8(GetConc_SW_TXT_Marker()), "[SW]");
    Choose("a.txt", "The cat sat on the mat.\nA big cat ran.\n");
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"cat"}));
    ASSERT_EQ(doc->ConcordanceList().Count(), 2);
    const std::filesystem::path out = fTemp.Path() / "lines.txt";
    ASSERT_TRUE(doc->SaveWholeListAsText(UnicodeFromPath(out)));
    const std::string bytes = testing_support::SlurpFile(out);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    UnicodeString text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text +=
            static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    // Each line centred on its node in 80 characters: the node's middle at character 40.
    std::vector<std::string> lines;
    const std::string all = Utf8(text);
    for (size_t from = 0; from < all.size();) {
        const size_t end = all.find("\r\n", from);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        lines.push_back(all.substr(from, end - from));
        from = end + 2;
    }
    std::sort(lines.begin(), lines.end());
    const std::vector<std::string> expected = {
        std::string(30, ' ') + "The [SW]cat sat on the mat. A big cat ran. ",
        std::string(4, ' ') + "The cat sat on the mat. A big [SW]cat ran. ",
    };
    EXPECT_EQ(lines, expected);
}

} // namespace
} // namespace phrasel
