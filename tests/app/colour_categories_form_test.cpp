// The colour categories window offscreen: over the real main window's concordance a search found
// colours the matching rows' cells and shows its count; the inputs shown follow the kind; the
// controls' state comes back through recent_colour_categories.ini; the window is made once.

#include "app/colour_categories_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/main_window.h"
#include "engine/conc_document.h"
#include "grid/result_grid.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "shell/form_state_ini.h"
#include "shell/main_window_start_up.h"
#include "ui/grid_widget.h"
#include "ui/qt_strings.h"

namespace phrasel::testing_support {
namespace {

namespace fs = std::filesystem;

// Checks the colour categories window from its controls through to the colours of the grid's
// cells. In the main test a concordance is made from this corpus, a condition and a colour are
// chosen, and OK stores the count in the form's model and colours the matching rows, which
// CategoryBackgrounds reads back from the grid. The other tests need no concordance: one steps
// through the condition kinds, the other makes the form twice to see its state return from disk.
// Questions the window asks are answered by the scripted dialog service that the fixture installs.
const fs::path kCorpus = fs::path(PHRASEL_FIXTURES_DIR) / "driver" / "corpus";

// Gives the first item containing the text, ignoring case, or -1 when there is none, so callers
// must check the result before using it as an index.
int IndexOfText(QComboBox* combo, const QString& text) {
    return combo->findText(text, Qt::MatchContains);
}

class ColourCategoriesFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto service = std::make_unique<TScriptedDialogService>();
        // The pointer is taken before the move, because the unique_ptr is empty afterwards.
        dialogs = service.get();
        SetDialogService(std::move(service));
    }
    void TearDown() override { SetDialogService(nullptr); }
    // Borrowed, not owned: the installed service belongs to SetDialogService, and TearDown
    // replaces it.
    TScriptedDialogService* dialogs = nullptr;
};

// The backgrounds the grid gives each data row's cells that a category coloured.
std::vector<TColor> CategoryBackgrounds(TQBAdvStringGrid& grid) {
    // Holds one entry per data row in grid order, with 0 for a row no category has coloured.
    // Heading rows are skipped, so the indexes here are not grid row numbers.
    std::vector<TColor> rows;
    for (int32_t r = 0; r < grid.RowCount(); ++r) {
        if (!grid.IsDataRow(r))
            continue;
        TColor found = 0;
        // Column 0 is left out. If several cells of a row are coloured, the last one decides.
        for (int32_t c = 1; c < grid.ColCount(); ++c) {
            const drawgrid_data_rec d = grid.GetADrawgridDataRec(c, grid.DataRowOfGridRow(r), false);
            if (d.heading.category_background() != 0)
                found = d.heading.background_colour();
        }
        rows.push_back(found);
    }
    return rows;
}

TEST_F(ColourCategoriesFormTest, ASearchFoundOnTheConcordanceColoursItsRows) {
    TMainWindowStartUp start_up;
    auto window = std::make_unique<TFormPhrasel>();
    window->resize(1000, 600);
    window->show();
    ASSERT_GT(window->ChooseTextsOfFolder(UnicodeFromPath(kCorpus)), 0);
    ASSERT_TRUE(window->RunConcordance({u"time"}));
    // Lets queued events run, so the grid is up to date before the window is opened over it.
    QApplication::processEvents();
    TQBAdvStringGrid& grid = window->GridOf(kPageConcordance);

    std::unique_ptr<TFormColourCategories> holder;
    TFormColourCategories& form = ShowColourCategoriesWindow(holder, window.get(), grid);
    // A second call with the same holder must return the existing window and not make another.
    EXPECT_EQ(&ShowColourCategoriesWindow(holder, window.get(), grid), &form);
    QApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isModal());
    EXPECT_EQ(form.LabelGoal->text(), ToQString(_QBColourCategoriesTip));
    // The column lists hold the grid's visible columns.
    const int file_column = IndexOfText(form.AdvComboBoxDataColumn1, QStringLiteral("File"));
    ASSERT_GE(file_column, 0);
    EXPECT_EQ(form.AdvComboBoxDataColumn2->count(), form.AdvComboBoxDataColumn1->count());
    // OK stays disabled until a search has been added, which happens further down.
    EXPECT_FALSE(form.ButtonOK->isEnabled());

    // Lines from the files whose name holds "a." (a.txt): three of the five.
    form.AdvComboBoxDataColumn1->setCurrentIndex(file_column);
    // The condition list is in the order of the kinds, so the kind's value serves as its index.
    form.AdvComboBoxCondition1->setCurrentIndex(cct_contains);
    form.ElCombo1->setEditText(QStringLiteral("a.txt"));
    EXPECT_TRUE(form.ElCombo1->isVisible());
    EXPECT_FALSE(form.AdvSpinEdit1->isVisible());
    // The goal text already describes the search while it is being typed, before it is added.
    EXPECT_TRUE(form.LabelGoal->text().contains(QStringLiteral("'a.txt' found in")));
    ASSERT_TRUE(form.ChooseColour(TFormColourCategories::WebColours()[3]));
    ASSERT_TRUE(form.AddASearch());
    EXPECT_TRUE(form.ButtonOK->isEnabled());
    form.ButtonOK->click();
    QApplication::processEvents();

    const TColourCategoryRec& first = form.Model().items.at(0).search.recs[0];
    // Three of the five concordance lines come from a.txt, and 3 / 5 gives the 60 percent checked
    // next.
    EXPECT_EQ(first.found(), 3);
    EXPECT_FLOAT_EQ(first.found_percent(), 60.0f);
    const TColor colour = static_cast<TColor>(TFormColourCategories::WebColours()[3]);
    const std::vector<TColor> backgrounds = CategoryBackgrounds(grid);
    ASSERT_EQ(backgrounds.size(), 5u);
    int coloured = 0;
    for (int32_t r = 0; r < static_cast<int32_t>(backgrounds.size()); ++r) {
        // Works out from the cells' own text whether the row belongs to a.txt, independently of
        // the search. Data rows count from 1 and the vector from 0, hence r + 1.
        bool from_a = false;
        for (int32_t c = 1; c < grid.ColCount(); ++c)
            from_a = from_a || grid.GetADrawgridDataRec(c, r + 1, true).text.find(u"a.txt") != UnicodeString::npos;
        // Checked in both directions: rows from a.txt must have the colour and the others must
        // not.
        EXPECT_EQ(backgrounds[static_cast<size_t>(r)] == colour, from_a) << r;
        coloured += backgrounds[static_cast<size_t>(r)] == colour;
    }
    EXPECT_EQ(coloured, 3);

    // Clear colours takes them off again.
    dialogs->Answers = {TModalResult::Yes};
    form.ButtonClear->click();
    for (TColor c : CategoryBackgrounds(grid))
        EXPECT_NE(c, colour);
    // The categories window works on the main window's grid, so it goes first, before the data is
    // closed.
    holder.reset();
    window->Files().CloseData(true);
}

TEST_F(ColourCategoriesFormTest, TheInputsShownFollowTheKind) {
    TFormColourCategories form;
    // isVisible is true just for widgets whose parents are shown too, so the form must be on
    // screen for the checks below.
    form.show();
    // Without a grid the condition lists are empty; give it a list of kinds through a bare grid.
    TQBAdvStringGrid grid;
    form.SetTheHeaders(grid);
    struct TCase {
        uint8_t kind;
        bool value, upper, span;
    };
    // The value box is hidden for cct_none alone. The range kind adds an upper limit, and the two
    // neighbour kinds add a span and a second word.
    const TCase cases[] = {{cct_none, false, false, false},
                           {cct_contains, true, false, false},
                           {cct_around_neighbour, true, false, true},
                           {cct_right_of_neighbour, true, false, true},
                           {cct_between, true, true, false},
                           {cct_length_less, true, false, false}};
    for (const TCase& c : cases) {
        // Both conditions get the same kind, so the two sets of inputs can be checked in one pass.
        for (QComboBox* kind : {form.AdvComboBoxCondition1, form.AdvComboBoxCondition2})
            kind->setCurrentIndex(c.kind);
        QApplication::processEvents();
        EXPECT_EQ(form.ElCombo1->isVisible(), c.value) << int(c.kind);
        EXPECT_EQ(form.ElCombo1UpTo->isVisible(), c.upper) << int(c.kind);
        EXPECT_EQ(form.AdvSpinEdit1->isVisible(), c.span) << int(c.kind);
        EXPECT_EQ(form.ElCombo2ndWord1->isVisible(), c.span) << int(c.kind);
        EXPECT_EQ(form.ElCombo2Upto->isVisible(), c.upper) << int(c.kind);
        EXPECT_EQ(form.AdvSpinEdit2->isVisible(), c.span) << int(c.kind);
    }
}

TEST_F(ColourCategoriesFormTest, TheControlsStateIsKeptInItsIniFile) {
    const UnicodeString ini = IncludeTrailingPathDelimiter(UserReadWriteFolder()) +
                              UnicodeString(kRecentColourCategoriesIni);
    {
        // The inner block ends the first form's life, and its state must be on disk by then; no
        // call here asks for it to be saved.
        TFormColourCategories form;
        form.ElCombo1->setEditText(QStringLiteral("ing*"));
        form.ElCombo2ndWord2->setEditText(QStringLiteral("the"));
        form.AdvSpinEdit1->setValue(7);
        form.AdvOfficeRadioGroup1->button(2)->setChecked(true);
    }
    ASSERT_TRUE(fs::exists(fs::path(UnicodeToUTF8(ini))));
    // The second form is read without being shown, so the state has to be loaded during
    // construction.
    TFormColourCategories again;
    EXPECT_EQ(again.ElCombo1->currentText(), QStringLiteral("ing*"));
    EXPECT_EQ(again.ElCombo2ndWord2->currentText(), QStringLiteral("the"));
    EXPECT_EQ(again.AdvSpinEdit1->value(), 7);
    EXPECT_EQ(again.AdvOfficeRadioGroup1->checkedId(), 2);
    // The check list is not kept.
    EXPECT_EQ(again.CheckListBox1->count(), 0);
}

} // namespace
} // namespace phrasel::testing_support
