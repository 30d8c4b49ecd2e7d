// The columns dialog's model: the brackets it proposes for formulas, widths in inches and
// centimetres, the move rules, special alignments left alone, thresholds refused when they are no
// number, Restore after edits, the customised headings file saved, read back and deleted, formula
// and set columns deleted, and an edited heading reaching the bound list and the grid.

#include "grid/columns_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/parser.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "tests/grid/grid_test_support.h"

namespace phrasel {
namespace {

using testing::TGridTestList;

// Expected texts are written as narrow literals, so UnicodeString results are turned into UTF-8
// before they are compared.
std::string U8(UnicodeStringView s) {
    return UnicodeToUTF8(s);
}
UnicodeString U16(std::string_view s) {
    return UTF8ToUnicode(s);
}

// A row whose two texts are equal expects no offer. The opening bracket goes straight after the +
// or - before a product and the closing one straight before the next sign, so typed blanks end up
// inside: "2 + 3 * 4 - 1" becomes "2 +( 3 * 4 )- 1". A run such as 2 * 3 * 4 takes one pair, and a
// product that opens the formula takes none.
TEST(ColumnsFormulaTest, BracketsAreProposedAroundProductsOfNumbersAndNamesOnly) {
    const struct {
        const char* typed;
        const char* offered;
    } cases[] = {
        {"2+3*4", "2+(3*4)"},
        {"2 + 3 * 4 - 1", "2 +( 3 * 4 )- 1"},
        {"(2+3)*4", "(2+3)*4"},
        {"1 + pi * 2", "1 +( pi * 2)"},
        {"2 + 3 * pi", "2 +( 3 * pi)"},
        {"1 + 2 * 3 * 4", "1 +( 2 * 3 * 4)"},
        {"1 + 2 * 3 - 4 / 5", "1 +( 2 * 3 )-( 4 / 5)"},
        {"1 - 2.5 × 4", "1 -( 2.5 × 4)"},
        {"2*3+4", "2*3+4"},
        // Operands that are not a number or a name: nothing is proposed rather than a broken formula.
        {"1 + 2 * sqrt(4)", "1 + 2 * sqrt(4)"},
        {"1 + rel(\"Freq.\") * 2", "1 + rel(\"Freq.\") * 2"},
        {"1 + 2 * \"#3\"", "1 + 2 * \"#3\""},
        {"1 + * 2", "1 + * 2"},
    };
    // All rows share one check, so the typed formula is added to the failure message to show which
    // row broke.
    for (const auto& c : cases)
        EXPECT_EQ(U8(FormulaWithBracketsOffered(U16(c.typed))), c.offered) << c.typed;
}

TEST(ColumnsFormulaTest, InsertionsReplaceTheSelectionAndMoveTheCaret) {
    // Caret 2 with one selected character covers the "+" of "1 + 2". The seven characters of "
    // sqrt( " take its place, blanks included, which leaves the caret at 2 + 7 = 9, just after the
    // insertion.
    int32_t caret = 2;
    EXPECT_EQ(U8(InsertIntoFormula(u"1 + 2", caret, 1, StandardFunctionInsertion(2))), "1  sqrt(  2");
    EXPECT_EQ(caret, 9);
    // A caret and a selection that reach past the end of the text are cut back to it, so the "+"
    // is appended.
    caret = 99;
    EXPECT_EQ(U8(InsertIntoFormula(u"1", caret, 5, u"+")), "1+");
    // The insertions carry a blank on both sides, so they can't run into a number or name next to
    // the caret.
    EXPECT_EQ(U8(StandardFunctionInsertion(0)), " pi ");
    EXPECT_EQ(U8(ColumnReferenceInsertion(u"Freq.", true)), " relC(\"Freq.\") ");
    EXPECT_EQ(U8(ColumnReferenceInsertion(u"#5", false)), " rel(\"#5\") ");
    EXPECT_EQ(U8(AbsoluteReferenceInsertion(u"Freq.", 3)), " abs(\"Freq.\";3) ");
}

TEST(ColumnsWidthTest, WidthsInInchesAndCentimetres) {
    // Pixels are inches times the resolution, with 2.54 cm to the inch: 3.81 / 2.54 * 96 = 144.
    // One centimetre gives 37.8, which is rounded to 38 rather than cut to 37. 100 inches at 960
    // would be 96000, more than an int16_t holds, so it stops at 32767.
    const struct {
        double value;
        TMeasurementUnits units;
        int32_t ppi;
        int16_t pixels;
    } cases[] = {
        {1.5, TMeasurementUnits::Inches, 96, 144},
        {3.81, TMeasurementUnits::Centimetres, 96, 144},
        {1.0, TMeasurementUnits::Centimetres, 96, 38},
        {0.0, TMeasurementUnits::Inches, 96, 0},
        {2.0, TMeasurementUnits::Inches, 120, 240},
        {100.0, TMeasurementUnits::Inches, 960, 32767}, // kept to the record's range
    };
    for (const auto& c : cases)
        EXPECT_EQ(PixelsOfWidth(c.value, c.units, c.ppi), c.pixels) << c.value;
    EXPECT_DOUBLE_EQ(WidthInUnits(120, TMeasurementUnits::Inches, 96), 1.25);
    // Hidden headings store their width negated; the box shows the size without the sign, so -120
    // reads as 1.25 just like 120.
    EXPECT_DOUBLE_EQ(WidthInUnits(-120, TMeasurementUnits::Inches, 96), 1.25);
    EXPECT_DOUBLE_EQ(WidthInUnits(96, TMeasurementUnits::Centimetres, 96), 2.54);
    // Conversions through 2.54 aren't exact in binary, hence the tolerance. Equal units must hand
    // the value back unchanged.
    EXPECT_NEAR(ConvertWidthValue(1.5, TMeasurementUnits::Inches, TMeasurementUnits::Centimetres), 3.81, 1e-9);
    EXPECT_NEAR(ConvertWidthValue(3.81, TMeasurementUnits::Centimetres, TMeasurementUnits::Inches), 1.5, 1e-9);
    EXPECT_DOUBLE_EQ(ConvertWidthValue(1.5, TMeasurementUnits::Inches, TMeasurementUnits::Inches), 1.5);
}

TEST(ColumnsThresholdTest, TypedThresholdsAndTheOfferedOnes) {
    // 7 is a marker that no valid input below produces, so a refused text that still wrote to the
    // output would show.
    float v = 7;
    EXPECT_TRUE(ParseThreshold(u" 0.5 ", u'.', v));
    EXPECT_FLOAT_EQ(v, 0.5f);
    // The decimal separator is an argument, so the same parser reads both "0.5" and "0,25" without
    // asking the system's locale here.
    EXPECT_TRUE(ParseThreshold(u"0,25", u',', v));
    EXPECT_FLOAT_EQ(v, 0.25f);
    EXPECT_TRUE(ParseThreshold(u"-999999.0", u'.', v));
    EXPECT_FLOAT_EQ(v, -999999.0f);
    // Refused texts include forms the C library's own number parsing would take, such as inf, nan
    // and 0x10, and 1e99, which is beyond the range of a float. The marker is set again for each
    // text, so one failure can't hide behind another.
    for (const char16_t* bad : {u"", u"abc", u"1.2.3", u"1e99", u"inf", u"nan", u"0x10", u"5%"}) {
        v = 7;
        EXPECT_FALSE(ParseThreshold(bad, u'.', v)) << U8(bad);
        EXPECT_FLOAT_EQ(v, 7);
    }
    // Fifteen offers: the large negative value, zero, then fractions from 0,1 at index 2 down to
    // the thirteenth decimal place at index 14.
    const std::vector<UnicodeString> items = ThresholdItems(u',');
    ASSERT_EQ(items.size(), 15u);
    EXPECT_EQ(U8(items[0]), "-999999,0");
    EXPECT_EQ(U8(items[1]), "0,0");
    EXPECT_EQ(U8(items[2]), "0,1");
    EXPECT_EQ(U8(items[14]), "0,0000000000001");
    EXPECT_EQ(U8(ThresholdText(0.001f, u'.')), "0.001");
    // Two thirds has no short decimal form and is shown rounded to three places, with the
    // separator that was asked for.
    EXPECT_EQ(U8(ThresholdText(2.0f / 3.0f, u',')), "0,667");
}

// A grid bound to a list of eight columns (the word list's standard count), with the dialog's model
// opened on it; every notification is applied to the list and the grid as the program does.
class ColumnsModelTest : public ::testing::Test {
protected:
    // Global state is cleared before anything is built on it, and a headings file left behind by
    // an interrupted run is removed. The grid is bound to the list before Open, because changes
    // reach the list through the grid.
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        // The dialog service takes ownership on the next line; script is kept as a plain pointer
        // so that tests can queue answers and look at what was asked. It must not be used after
        // TearDown has reset the dialogs.
        script = new TScriptedDialogService;
        SetDialogService(std::unique_ptr<TDialogService>(script));
        SetGlobal_Update_Parser(false);
        RemoveCustomisedFile();
        grid.MatchGridToListType(0, list.BaseGridKind, &list);
        // Both handlers write down their arguments in calls, so tests can check order as well as
        // content. Returning true lets a tried formula go on to be created.
        grid.On_NewColumnToTry = [this](TQBAdvStringGrid&, TNewColumnType t, UnicodeStringView typed) {
            calls.push_back("try(" + std::to_string(t) + "," + U8(typed) + ")");
            return true;
        };
        grid.On_NewColumnCreating = [this](TQBAdvStringGrid&, TNewColumnType t, TDeleteOrKeep keeping,
                                           int32_t col) {
            calls.push_back("create(" + std::to_string(t) + "," + std::to_string(keeping) + "," +
                            std::to_string(col) + ")");
        };
        Open();
    }
    void TearDown() override {
        RemoveCustomisedFile();
        SetGlobal_Update_Parser(false);
        ResetDialogsForTests();
        ResetRuntimeForTests();
    }
    // The headings are copied from the list as it stands, so a test can change the list and call
    // Open again to have the model start from the new state. The notification count is not reset
    // by reopening.
    void Open(TMeasurementUnits units = TMeasurementUnits::Inches) {
        TGrid_header_array headings;
        list.GridHeadings().CopyToArray(headings, 0);
        model.AssignDetails(
            &grid, SaveGridHeadingsAsCustomised,
            [this](TQBAdvStringGrid& g, const TGrid_header_array& h) {
                // The count tells a test whether the model announced a change; applying the
                // headings then carries that change on to the grid and its list.
                ++notifications;
                ApplyChangedGridHeaders(g, h);
            },
            headings, units, 0);
        // A fixed resolution keeps the expected pixel widths the same on any screen: one inch is
        // 96.
        model.PixelsPerInch = 96;
    }
    static void RemoveCustomisedFile() {
        std::error_code ignored;
        // The overload with an error code doesn't throw, so a failed removal can't end SetUp or
        // TearDown early.
        std::filesystem::remove(PathFromUnicode(CustomisedHeadingsFileName(0)), ignored);
    }
    // Writing through this reference changes the model's copy without a notification. The grid and
    // the list don't hear of it until a method of the model passes the headings on.
    grid_head_type32& H(int32_t i) { return model.Headings[static_cast<size_t>(i)]; }
    // Joins the captions with single blanks in heading order, so one comparison checks both the
    // order and the number of headings.
    std::string Captions() const {
        std::string s;
        for (const grid_head_type32& h : model.Headings)
            s += (s.empty() ? "" : " ") + U8(h.caption);
        return s;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // model goes before the grid it was given and the grid before the list it is bound to.
    TGridTestList list{5, 8, 0};
    TQBAdvStringGrid grid;
    TColumnsModel model;
    TScriptedDialogService* script = nullptr;
    int32_t notifications = 0;
    std::vector<std::string> calls;
};

TEST_F(ColumnsModelTest, MovesNeverTouchTheFirstHeadingAndNeedOneSelectedHeading) {
    const struct {
        int32_t selected;
        bool up;
        bool moves;
        const char* after;
    } cases[] = {
        {2, true, true, "col0 col2 col1 col3 col4 col5 col6 col7"},
        {1, true, false, "col0 col1 col2 col3 col4 col5 col6 col7"}, // nothing moves into first place
        {0, false, false, "col0 col1 col2 col3 col4 col5 col6 col7"}, // the first never moves
        {7, false, false, "col0 col1 col2 col3 col4 col5 col6 col7"}, // the last can't go down
        {1, false, true, "col0 col2 col1 col3 col4 col5 col6 col7"},
    };
    const TGrid_header_array start = model.Headings;
    for (const auto& c : cases) {
        // Puts the first order back into the grid and its list, then reopens the model on it, so a
        // move made by one row doesn't shift the columns for the next.
        ApplyChangedGridHeaders(grid, start);
        Open();
        model.Select({c.selected}, c.selected);
        EXPECT_EQ(model.Move(c.up), c.moves) << c.selected;
        EXPECT_EQ(Captions(), c.after) << c.selected;
        if (c.moves) {
            // The focus follows the heading that moved. With 2 moved up, to is 1, and the list
            // must now hold "col2" there.
            const int32_t to = c.up ? c.selected - 1 : c.selected + 1;
            EXPECT_EQ(model.Focused(), to);
            EXPECT_EQ(U8(list.GridHeadings().GetCaption(to)), "col" + std::to_string(c.selected));
        }
    }
    model.Select({0}, 0);
    EXPECT_FALSE(model.Controls().move_enabled);
    // Two selected headings disable moving even though either could move alone.
    model.Select({2, 3}, 2);
    EXPECT_FALSE(model.Controls().move_enabled);
    model.Select({3}, 3);
    EXPECT_TRUE(model.Controls().move_enabled);
}

TEST_F(ColumnsModelTest, SpecialAlignmentsAreLeftAloneAndTheirGroupsDisabled) {
    H(2).Setalignment(6); // a concordance line
    H(3).Setalignment(1);
    // One special heading in the selection is enough to disable both groups, although heading 3
    // alone would be editable.
    model.Select({2, 3}, 2);
    const TColumnsControls c = model.Controls();
    EXPECT_FALSE(c.alignment_enabled);
    EXPECT_FALSE(c.typeface_enabled);
    EXPECT_EQ(c.alignment, -1);
    // The model decides heading by heading and doesn't rely on the disabled control: heading 2
    // keeps its 6 while heading 3 takes the new alignment in the same call.
    model.SetAlignment(kAlignRight);
    EXPECT_EQ(H(2).alignment(), 6);
    EXPECT_EQ(H(3).alignment(), kAlignRight);
    model.Select({3}, 3);
    EXPECT_TRUE(model.Controls().alignment_enabled);
    EXPECT_EQ(model.Controls().alignment, kAlignRight);
    EXPECT_EQ(list.GridHeadings().GetAlignment(3), kAlignRight);
}

TEST_F(ColumnsModelTest, AlignmentsFromFourOnAreSpecialAndBelowFourAreEditable) {
    // 3 (decimal) is the last alignment the dialog edits; 4 and above are kept as they are.
    const struct {
        uint8_t alignment;
        bool editable;
    } cases[] = {{kAlignDecimal, true}, {kFirstSpecialAlignment, false}, {5, false}};
    for (const auto& c : cases) {
        // Cast to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(c.alignment));
        H(3).Setalignment(c.alignment);
        model.Select({3}, 3);
        EXPECT_EQ(model.Controls().alignment_enabled, c.editable);
        // Left differs from the alignments in the table, so a heading that was wrongly changed
        // can't pass unnoticed.
        model.SetAlignment(kAlignLeft);
        EXPECT_EQ(H(3).alignment(), c.editable ? kAlignLeft : c.alignment);
    }
}

TEST_F(ColumnsModelTest, HidingNegatesTheWidthAndShowingTakesTheWidthBox) {
    // At 96 pixels an inch, 120 pixels fill the width box with 1.25.
    H(3).Setwidth(120);
    model.Select({3}, 3);
    EXPECT_DOUBLE_EQ(model.Controls().width_value, 1.25);
    // Hiding stores -120, so the size survives for a later showing, while the grid's own column
    // goes to 0.
    model.SetVisibility(false, model.Controls().width_value);
    EXPECT_EQ(H(3).width(), -120);
    EXPECT_FALSE(H(3).visible());
    EXPECT_EQ(grid.ColWidths(3), 0);
    EXPECT_EQ(U8(model.HeadingItems()[3]), "( col3 )");
    model.SetWidthValue(1.0); // a hidden heading keeps its width negated
    EXPECT_EQ(H(3).width(), -96);
    // The box's 1.5 inches wins over the 96 pixels kept while hidden: 1.5 * 96 = 144.
    model.SetVisibility(true, 1.5);
    EXPECT_EQ(H(3).width(), 144);
    EXPECT_EQ(grid.ColWidths(3), 144);
    // The keys of the list: the width's size stays, its sign follows.
    model.ShowFocused(false);
    EXPECT_EQ(H(3).width(), -144);
    model.ShowFocused(true);
    EXPECT_EQ(H(3).width(), 144);
    EXPECT_TRUE(H(3).visible());
}

TEST_F(ColumnsModelTest, ChangingUnitsConvertsTheBoxButNoWidth) {
    H(3).Setwidth(144);
    model.Select({3}, 3);
    // Only the number in the box is converted. The heading is stored in pixels, which don't depend
    // on the unit, so there is nothing to announce.
    EXPECT_NEAR(model.ChangeUnits(TMeasurementUnits::Centimetres, 1.5), 3.81, 1e-9);
    EXPECT_EQ(H(3).width(), 144);
    EXPECT_EQ(notifications, 0);
    EXPECT_NEAR(model.Controls().width_value, 3.81, 1e-9);
    // 2.54 is now read as centimetres, one inch or 96 pixels; read as inches it would give 244.
    model.SetWidthValue(2.54);
    EXPECT_EQ(H(3).width(), 96);
}

TEST_F(ColumnsModelTest, AThresholdThatIsNoNumberIsRefusedAndTheOldOneKept) {
    H(2).Setnumeric(true);
    H(2).Setthreshold(0.5f);
    H(3).Setnumeric(true);
    model.Select({2, 3}, 2);
    // A refusal shows one message quoting the typed text and leaves before any heading is touched,
    // so there is no notification either.
    EXPECT_FALSE(model.SetThresholdText(nullptr, u"0.5x"));
    ASSERT_EQ(script->Asked.size(), 1u);
    EXPECT_NE(U8(script->Asked[0].Request.Text).find("0.5x"), std::string::npos);
    EXPECT_FLOAT_EQ(H(2).threshold(), 0.5f);
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(model.SetThresholdText(nullptr, u"")); // an empty box changes nothing, silently
    EXPECT_EQ(script->Asked.size(), 1u);
    // A valid threshold goes to both selected headings, including heading 3, which had been given
    // none.
    EXPECT_TRUE(model.SetThresholdText(nullptr, u"0.01"));
    EXPECT_FLOAT_EQ(H(2).threshold(), 0.01f);
    EXPECT_FLOAT_EQ(H(3).threshold(), 0.01f);
    EXPECT_EQ(U8(model.Controls().threshold_text), "0.01");
    EXPECT_TRUE(model.Controls().decimals_enabled);
    // Heading 4 was not made numeric, so it offers no decimals and its threshold box is empty.
    model.Select({4}, 4);
    EXPECT_FALSE(model.Controls().decimals_enabled);
    EXPECT_TRUE(model.Controls().threshold_text.empty());
}

TEST_F(ColumnsModelTest, CaseTypefaceAndColoursActOnTheSelectedHeadings) {
    H(1).Setcase_changeable(true);
    model.Select({1, 2}, 1);
    model.SetCase(2);
    EXPECT_EQ(H(1).case_kind(), 2);
    EXPECT_EQ(H(2).case_kind(), 0); // its case can't change
    // The typeface is a set of bits that are switched one at a time: bold on, italic on, bold off
    // must leave italic alone.
    model.SetTypefaceBit(kTypefaceBold, true);
    model.SetTypefaceBit(kTypefaceItalic, true);
    model.SetTypefaceBit(kTypefaceBold, false);
    EXPECT_EQ(H(1).typeface(), kTypefaceItalic);
    EXPECT_EQ(H(2).typeface(), kTypefaceItalic);
    model.SetBackgroundColour(RGBColour(255, 255, 0));
    EXPECT_EQ(H(2).background_colour(), RGBColour(255, 255, 0));
    // The result is a position in the palette; a colour that isn't in it gives -1.
    EXPECT_EQ(PaletteIndexOf(ColumnsPalette(), RGBColour(255, 255, 0)), 13);
    EXPECT_EQ(PaletteIndexOf(ColumnsPalette(), RGBColour(1, 2, 3)), -1);
    model.ColumnsBusy = true; // filling the controls tells no one
    // Earlier changes in this test have already been counted, so the check is against the count so
    // far and not against zero.
    const int32_t before = notifications;
    model.SetCase(1);
    EXPECT_EQ(notifications, before);
}

TEST_F(ColumnsModelTest, RestoreGivesBackTheHeadingsTheDialogOpenedWith) {
    const TGrid_header_array opened = model.Headings;
    // The move takes heading 2 to position 1 and the focus with it, so the typeface and visibility
    // changes below act on the moved heading. Position 3 still holds col3 for the renaming.
    model.Select({2}, 2);
    model.Move(true);
    model.SetTypefaceBit(kTypefaceBold, true);
    model.SetVisibility(false, 0);
    // The answer has to be queued before RenameHeading, which asks for the new caption while it
    // runs.
    script->ValueAnswers.push_back({true, u"renamed"});
    ASSERT_TRUE(model.RenameHeading(nullptr, 3));
    // Changed behind the model's back, to show that Restore replaces the whole array and doesn't
    // just undo the changes made through its methods.
    H(4).caption = u"edited in place";
    EXPECT_NE(model.Headings, opened);
    EXPECT_EQ(model.PreviousHeadings, opened);

    model.Restore(nullptr);
    EXPECT_EQ(model.Headings, opened);
    // Restoring puts the headings back but leaves the focus at the position it had, 1.
    EXPECT_EQ(model.Focused(), 1);
    EXPECT_EQ(U8(list.GridHeadings().GetCaption(3)), "col3");
    // The mark for an edited caption goes back along with the text; left set, it would show col3
    // as renamed.
    EXPECT_FALSE(list.GridHeadings().GetHeading(3).caption_changed());
    // Editing after a restore does not reach the kept copy.
    H(5).caption = u"again";
    EXPECT_EQ(U8(model.PreviousHeadings[5].caption), "col5");
}

TEST_F(ColumnsModelTest, TheHeadingsFileIsSavedReadBackAndDeletedByRestore) {
    model.Select({3}, 3);
    script->ValueAnswers.push_back({true, u"Keyness"});
    ASSERT_TRUE(model.RenameHeading(nullptr, 3));
    script->Answers = {TModalResult::Yes};
    ASSERT_TRUE(model.Save(nullptr));
    const UnicodeString file = CustomisedHeadingsFileName(0);
    ASSERT_TRUE(DriveAndFileExist(file));
    ASSERT_EQ(script->Asked.size(), 3u); // the name, the question, saved
    EXPECT_NE(U8(script->Asked[1].Request.Text).find("save these settings"), std::string::npos);
    EXPECT_NE(U8(script->Asked[2].Request.Text).find(U8(file)), std::string::npos);

    // A separate list reads the file, so the caption and its changed mark must come from the disk
    // and not from the model's memory.
    TGridHeaderList reread(0);
    ASSERT_TRUE(reread.ReadCustomised(0));
    ASSERT_EQ(reread.Count(), 8);
    EXPECT_EQ(U8(reread.GetCaption(3)), "Keyness");
    EXPECT_TRUE(reread.GetHeading(3).caption_changed());

    // No keeps the file. It still exists for the second Restore, where Yes deletes it.
    script->Answers = {TModalResult::No}; // keep the file
    model.Restore(nullptr);
    EXPECT_TRUE(DriveAndFileExist(file));
    script->Answers = {TModalResult::Yes};
    model.Restore(nullptr);
    EXPECT_FALSE(DriveAndFileExist(file));
    EXPECT_EQ(U8(H(3).caption), "col3");
    EXPECT_EQ(U8(list.GridHeadings().GetCaption(3)), "col3");
}

TEST_F(ColumnsModelTest, SavingSaysWhenItFailed) {
    // A save function that fails stands in for the real one. The result must be false, with a
    // second dialog after the question that names the file.
    model.AssignDetails(&grid, [](TQBAdvStringGrid&) { return false; }, nullptr, model.Headings,
                        TMeasurementUnits::Inches, 0);
    script->Answers = {TModalResult::Yes};
    EXPECT_FALSE(model.Save(nullptr));
    ASSERT_EQ(script->Asked.size(), 2u);
    EXPECT_NE(U8(script->Asked[1].Request.Text).find("customised.dat"), std::string::npos);
    EXPECT_EQ(script->Asked[1].Kind, TScriptedDialogService::TAskKind::Message);
}

TEST_F(ColumnsModelTest, DeletingAFormulaColumnKeepsTheOrderOfTheOthers) {
    TGrid_header_array headings = model.Headings;
    // The caption of a formula column is the formula itself. Its original column is the array's
    // size before it is added, so the two become 8 and 9.
    for (const char* formula : {"rel(\"#1\") * 2", "3 + 4"}) {
        grid_head_type32 h = headings.back();
        h.Setextra_computed(true);
        h.Setnumeric(true);
        h.Setoriginal_column(static_cast<int16_t>(headings.size()));
        h.caption = U16(formula);
        headings.push_back(h);
    }
    // The list must hold the ten headings before the model is reopened, because Open reads them
    // from there.
    ApplyChangedGridHeaders(grid, headings);
    Open();
    ASSERT_EQ(model.Headings.size(), 10u);
    EXPECT_EQ(U8(model.YourDataItems().back()), "#9");
    // The list shows which column "#9" is; only the reference goes into a formula.
    EXPECT_EQ(U8(model.YourDataShownItems().back()), "#9 = 3 + 4");
    EXPECT_EQ(model.YourDataShownItems().size(), model.YourDataItems().size());
    model.Select({8}, 8);
    EXPECT_TRUE(model.Controls().del_edit_visible);
    EXPECT_EQ(U8(model.FormulaOfFocused()), "rel(\"#1\") * 2");

    // Refusing the question returns an empty text and removes nothing; accepting it below returns
    // the deleted formula.
    script->Answers = {TModalResult::No};
    EXPECT_TRUE(model.DeleteFormulaColumn(nullptr).empty());
    EXPECT_EQ(model.Headings.size(), 10u);

    script->Answers = {TModalResult::Yes};
    EXPECT_EQ(U8(model.DeleteFormulaColumn(nullptr)), "rel(\"#1\") * 2");
    EXPECT_EQ(Captions(), "col0 col1 col2 col3 col4 col5 col6 col7 3 + 4");
    // Deleting a formula column raises a global flag, which SetUp cleared and TearDown clears
    // again so that it can't leak into another test.
    EXPECT_TRUE(Global_Update_Parser());
    // One entry after two attempts: the refused deletion added nothing to the history.
    ASSERT_EQ(model.FormulaHistory.size(), 1u);
    ASSERT_EQ(list.GridHeadings().Count(), 9);
    EXPECT_EQ(U8(list.GridHeadings().GetCaption(8)), "3 + 4");
    EXPECT_TRUE(list.Modified());
}

TEST_F(ColumnsModelTest, FormulaOkChecksBracketsOffersThemAndHandsTheFormulaToTheGrid) {
    // Unbalanced brackets are reported and stop everything: no handler of the grid runs.
    UnicodeString formula = u"(2+3*4";
    EXPECT_FALSE(model.AcceptFormula(nullptr, formula));
    ASSERT_EQ(script->Asked.size(), 1u);
    EXPECT_NE(U8(script->Asked[0].Request.Text).find("(2+3*4"), std::string::npos);
    EXPECT_TRUE(calls.empty());

    // The formula is passed in and out. Yes rewrites the caller's text with the offered brackets;
    // No, further down, accepts it as typed.
    formula = u"2+3*4";
    script->Answers = {TModalResult::Yes};
    EXPECT_TRUE(model.AcceptFormula(nullptr, formula));
    EXPECT_EQ(U8(formula), "2+(3*4)");
    formula = u"1+2*3";
    script->Answers = {TModalResult::No};
    EXPECT_TRUE(model.AcceptFormula(nullptr, formula));
    EXPECT_EQ(U8(formula), "1+2*3");
    formula = u"(2+3)*4"; // nothing to offer: nothing asked
    const size_t asked = script->Asked.size();
    EXPECT_TRUE(model.AcceptFormula(nullptr, formula));
    EXPECT_EQ(script->Asked.size(), asked);
    // For an accepted formula the grid is asked to try it before it is told to create the column.
    // A new column is reported with keeping 1 and column -1, as it has no number yet.
    EXPECT_EQ(calls, (std::vector<std::string>{"try(0,2+(3*4))", "create(0,1,-1)", "try(0,1+2*3)",
                                               "create(0,1,-1)", "try(0,(2+3)*4)", "create(0,1,-1)"}));
}

TEST_F(ColumnsModelTest, SetColumnsAreAddedAndDeletedThroughTheGrid) {
    TGrid_header_array headings = model.Headings;
    // Original columns 20 and 21 differ from the positions 8 and 9 these headings get, so a mix-up
    // of the two numberings would show.
    for (int16_t col : {20, 21}) {
        grid_head_type32 h = headings.back();
        h.Setextra_computed(true);
        h.Setextra_column_kind(1);
        h.Setoriginal_column(col);
        h.caption = u"Set " + TGridTestList::UTF16(col);
        headings.push_back(h);
    }
    // The headings go straight to the model, without callbacks, because the bound list doesn't
    // hold these two columns.
    model.AssignDetails(&grid, nullptr, nullptr, headings, TMeasurementUnits::Inches, 0);
    ASSERT_EQ(model.SetColumns().size(), 2u);
    EXPECT_EQ(model.SetColumns()[1].heading, 9);
    EXPECT_EQ(U8(model.DeleteSetColumnCaption(1)), "Delete Set 21");
    EXPECT_EQ(U8(model.DeleteSetColumnCaption(-1)), "Delete");

    EXPECT_FALSE(model.DeleteSetColumn(nullptr, -1)); // several, none chosen
    ASSERT_EQ(script->Asked.size(), 1u);
    EXPECT_EQ(U8(script->Asked[0].Request.Text), "No column is selected.");
    script->Answers = {TModalResult::Yes};
    // Index 1 counts among the set columns only. It leads to heading 9, and the grid is told the
    // original column, 21, with keeping 0.
    EXPECT_TRUE(model.DeleteSetColumn(nullptr, 1));
    model.AddSetColumn();
    EXPECT_EQ(calls, (std::vector<std::string>{"create(1,0,21)", "create(1,1,-1)"}));
}

TEST_F(ColumnsModelTest, AChangedHeadingReachesTheBoundListAndTheGrid) {
    EXPECT_FALSE(list.Modified());
    model.Select({2}, 2);
    model.SetWidthValue(2.0);
    EXPECT_EQ(list.GridHeadings().GetHeading(2).width(), 192);
    EXPECT_EQ(grid.ColWidths(2), 192);
    EXPECT_TRUE(list.Modified());
    script->ValueAnswers.push_back({true, u"Frequency"});
    const int32_t refreshes = grid.RefreshCount();
    ASSERT_TRUE(model.RenameHeading(nullptr, 2));
    EXPECT_EQ(U8(grid.grid_headers[2].caption), "Frequency");
    EXPECT_EQ(U8(list.GridHeadings().GetCaption(2)), "Frequency");
    EXPECT_GT(grid.RefreshCount(), refreshes);
    // Row 0 is the heading row; the text drawn there comes from the list, so it must show the new
    // caption.
    int32_t row = 0;
    EXPECT_EQ(U8(list.DrawgridDataRec(2, row, list.BaseGridKind, true).text), "Frequency");
}

// With no list bound, the grid's own headings are the only copy. The visible width of 77 is used
// as it is, and the negated width of the hidden column gives 0.
TEST(ColumnsReceiverTest, AGridWithoutAListKeepsTheHeadingsItself) {
    TQBAdvStringGrid grid;
    grid.SetColCount(3);
    TGrid_header_array headings(3);
    headings[1].Setvisible(true);
    headings[1].Setwidth(77);
    headings[2].Setvisible(false);
    headings[2].Setwidth(-40);
    headings[2].caption = u"hidden";
    ApplyChangedGridHeaders(grid, headings);
    EXPECT_EQ(grid.ColWidths(1), 77);
    EXPECT_EQ(grid.ColWidths(2), 0);
    EXPECT_EQ(grid.grid_headers, headings);
}

} // namespace
} // namespace phrasel
