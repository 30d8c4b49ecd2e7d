// The grid's printing to PDF, its print preview window and its commands, and its copy to the
// clipboard.

#include "ui/grid_print_output.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QCheckBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "tests/grid/grid_test_support.h"
#include "tests/support/temp_home.h"
#include "tests/ui/print_test_support.h"
#include "ui/print_output.h"

namespace phrasel {
namespace {

using testing_support::PdfPageCount;
using testing_support::SlurpFile;

// Records the preview's commands.
class TRecordingHandler : public TBaseHandler {
public:
    // Only stores the code and carries nothing out, so a test can see which command a button sent
    // without the grid changing page or printing.
    void HandleCommand(int32_t code) override { codes.push_back(code); }
    std::vector<int32_t> codes;
};

// Binds a grid to a test list and its print output to a PDF file in a temporary folder, so a print
// job can be checked by counting the pages of the file it wrote. Dialogs are answered by the
// scripted service and by the ChoosePrint callback.
class GridPrintOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        script = new TScriptedDialogService;
        // Ownership passes to the dialog service here. The raw pointer stays behind so that tests
        // can queue Answers and read Asked, and it is of use only until TearDown resets the
        // dialogs.
        SetDialogService(std::unique_ptr<TDialogService>(script));
        Bind(60);
        output.Printer().setOutputFormat(QPrinter::PdfFormat);
        output.Printer().setOutputFileName(File("first.pdf"));
    }
    void TearDown() override {
        ResetDialogsForTests();
        ResetRuntimeForTests();
    }

    // Replaces the list and binds the grid to the new one. The grid is handed a raw pointer, so
    // the fixture keeps the list alive.
    void Bind(int32_t words) {
        list = std::make_unique<testing::TGridTestList>(words);
        grid.MatchGridToListType(0, 0, list.get());
    }
    QString File(const char* name) const { return QString::fromStdString((folder.Path() / name).string()); }
    // A list of exactly that many pages on the grid's print information.
    void BindPages(int32_t pages) {
        // A provisional list, long enough to reach a third page, since the size of a full page is
        // measured between the first rows of the second and third pages.
        Bind(400);
        TQBPrintChoice choice;
        TPageTable table;
        ComputePageSizes(grid, PrintInfoForLayout(DefaultPrinterInfo()), choice, &table);
        const int32_t first = table.FirstRow(1);
        const int32_t per_page = table.FirstRow(2) - first;
        // Page indexes count from 0, so first is the number of grid rows on the opening page,
        // heading included. The last page gets 3 rows: for 6 pages the grid has first + 4 *
        // per_page + 3 rows, and the fixed rows are taken off because Bind counts words only.
        // Needs pages to be at least 2.
        Bind(first + (pages - 2) * per_page + 3 - grid.FixedRows());
    }
    // The dialog answered with a range (and the printer left as it is).
    void Answer(TPrintRange range, int32_t from = 1, int32_t to = 1) {
        // The range and bounds are captured by value, so the same answer serves each later
        // OfferToPrint until the callback is replaced. The title is kept for the test to check.
        output.ChoosePrint = [=, this](QPrinter&, const QString& title, int32_t, int32_t, TPrintDialogChoice& c) {
            dialog_title = title;
            c.range = range;
            c.from = from;
            c.to = to;
            return true;
        };
    }
    // A file that was never written counts as 0 pages, which is how the tests tell that a job was
    // not printed.
    int32_t Pages(const char* name) const {
        const std::string path = File(name).toStdString();
        return std::filesystem::exists(path) ? PdfPageCount(SlurpFile(path)) : 0;
    }

    testing_support::TTempFolder folder;
    TScriptedDialogService* script = nullptr;
    std::unique_ptr<testing::TGridTestList> list;
    // Declared after the list and before the output: the output is built on the grid, and members
    // are destroyed in reverse order, so the output goes first, then the grid, then the list.
    TQBAdvStringGrid grid;
    TGridPrintOutput output{grid};
    QString dialog_title;
};

TEST_F(GridPrintOutputTest, Pages3To4Of6PrintTwoSheets) {
    BindPages(6);
    Answer(TPrintRange::PageNumbers, 3, 4);
    output.OfferToPrint();
    // The total covers the whole grid, not the two pages asked for, and the dialog title quotes
    // the same number.
    EXPECT_EQ(grid.print_total_pages, 6);
    EXPECT_EQ(dialog_title.toStdString(), "All pages = 6 pages to print");
    EXPECT_EQ(Pages("first.pdf"), 2);
    ASSERT_EQ(output.LastSheets().size(), 2u);
    // The dialog counts pages from 1 but the sheets count from 0, so pages 3 and 4 are recorded as
    // 2 and 3.
    EXPECT_EQ(output.LastSheets()[0].page, 2);
    EXPECT_EQ(output.LastSheets()[1].page, 3);
    // Printing must hand the grid back in screen mode, or later drawing would still be meant for
    // the printer.
    EXPECT_EQ(grid.OutputMode(), TQBoutput::Screen);
}

TEST_F(GridPrintOutputTest, AllOf11PagesPrintOnlyAfterAYes) {
    BindPages(11);
    Answer(TPrintRange::AllPages);
    output.OfferToPrint();
    EXPECT_EQ(dialog_title.toStdString(), "Beware: all pages = 11 pages to print");
    // No answer has been queued yet, so the question does not get its Yes and no file appears. The
    // second offer below finds one queued and prints.
    ASSERT_EQ(script->Asked.size(), 1u);
    EXPECT_NE(UnicodeToUTF8(script->Asked[0].Request.Text).find("print 11 pages"), std::string::npos);
    EXPECT_EQ(Pages("first.pdf"), 0);

    script->Answers.push_back(TModalResult::Yes);
    output.OfferToPrint();
    EXPECT_EQ(Pages("first.pdf"), 11);
}

TEST_F(GridPrintOutputTest, AnotherPrinterChosenInTheDialogIsPaginatedAgainAndPrintedOn) {
    BindPages(3);
    // Stands in for a user who switches printer inside the dialog: the file name and paper change
    // after the first page count was made, so the count has to be made again before printing.
    output.ChoosePrint = [this](QPrinter& printer, const QString&, int32_t, int32_t, TPrintDialogChoice& c) {
        printer.setOutputFileName(File("other.pdf"));
        printer.setPageSize(QPageSize(QPageSize::A6));
        c.range = TPrintRange::AllPages;
        return true;
    };
    // The narrow paper leaves columns out: yes, print the rest.
    script->Answers.push_back(TModalResult::Yes);
    output.OfferToPrint();
    EXPECT_EQ(script->Asked.size(), 1u);
    EXPECT_EQ(Pages("first.pdf"), 0);
    // A6 holds far fewer rows a page than A4.
    EXPECT_GT(grid.print_total_pages, 3);
    // The PDF must agree with the new total, which shows that the job used the pagination for A6
    // and not the one made for the first paper.
    EXPECT_EQ(Pages("other.pdf"), grid.print_total_pages);
    EXPECT_EQ(output.PrintInfo().paper_width_mm(), 105);
}

TEST_F(GridPrintOutputTest, ColumnsPastTheWidthAreNamedAndPrintedWithoutOnlyAfterAYes) {
    // Far wider than the paper, so column 3 cannot fit and the question has to name it.
    grid.SetColWidth(3, 5000);
    Answer(TPrintRange::AllPages);
    output.OfferToPrint();
    ASSERT_EQ(script->Asked.size(), 1u);
    EXPECT_NE(UnicodeToUTF8(script->Asked[0].Request.Text).find("col3"), std::string::npos);
    EXPECT_EQ(Pages("first.pdf"), 0);
    script->Answers.push_back(TModalResult::Yes);
    output.OfferToPrint();
    EXPECT_EQ(Pages("first.pdf"), grid.print_total_pages);
}

TEST_F(GridPrintOutputTest, ASelectionOverTwoPagesPrintsTwoSheets) {
    BindPages(3);
    // Takes four rows around the page break, the last two of page 1 and the first two of page 2,
    // so a small selection still needs two sheets.
    grid.SetSelection(TGridRect{1, grid.page_starts_at_line[1] - 2, 2, grid.page_starts_at_line[1] + 1});
    Answer(TPrintRange::Selection);
    output.OfferToPrint();
    EXPECT_EQ(Pages("first.pdf"), 2);
    ASSERT_EQ(output.LastSheets().size(), 2u);
    // end_row is one past the last printed row, so the difference is the number of rows: 2 on the
    // first sheet.
    EXPECT_EQ(output.LastSheets()[0].end_row - output.LastSheets()[0].first_row, 2);
}

TEST_F(GridPrintOutputTest, ThePreviewShowsTheCurrentPageAndItsCommandsMoveThroughThePages) {
    BindPages(3);
    output.PrintPreview();
    TQBFormPrintPreview* form = output.PreviewForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->AnythingToShow());
    EXPECT_EQ(form->windowTitle(), form->PrinterAndOrientation());
    EXPECT_EQ(grid.current_page, 0);

    output.Handler().HandleCommand(kPreviewCommandForward);
    EXPECT_EQ(grid.current_page, 1);
    // Changing page also moves the current row to the first row of the new page.
    EXPECT_EQ(grid.Row(), grid.page_starts_at_line[1]);
    output.Handler().HandleCommand(kPreviewCommandForward);
    output.Handler().HandleCommand(kPreviewCommandForward); // already the last page
    EXPECT_EQ(grid.current_page, 2);
    output.Handler().HandleCommand(kPreviewCommandBack);
    EXPECT_EQ(grid.current_page, 1);
    // Help re-renders the page from its first row.
    grid.SetCurrentCell(1, grid.page_starts_at_line[2] - 1);
    output.Handler().HandleCommand(kPreviewHelpContext);
    // The current cell had been put on the last row of page index 1, so the page stays the same
    // and only the row goes back to its start.
    EXPECT_EQ(grid.Row(), grid.page_starts_at_line[1]);

    // A preview whose handler is another one ignores this grid's handler.
    TRecordingHandler other;
    form->CellHandler = &other;
    output.Handler().HandleCommand(kPreviewCommandForward);
    EXPECT_EQ(grid.current_page, 1);
    form->close();
}

TEST_F(GridPrintOutputTest, AGridWithoutAListPreviewsAnEmptyPage) {
    // Unbinds the list that SetUp gave the grid; the preview must still open, with a title that
    // says it is empty.
    grid.MatchGridToListType(0, 0, nullptr);
    output.PrintPreview();
    EXPECT_EQ(output.PreviewForm()->windowTitle().toStdString(), "Print preview (empty)");
    output.PreviewForm()->close();
}

TEST_F(GridPrintOutputTest, TheButtonsSendTheirCommandsAndSettingsChangesRenderAgain) {
    output.PrintPreview();
    TQBFormPrintPreview* form = output.PreviewForm();
    TRecordingHandler recording;
    form->CellHandler = &recording;
    // 100%, fit, back, forward, portrait, landscape, monochrome, print, help.
    for (int32_t b : {2, 3, 7, 8})
        form->Button(b)->click();
    // In the order of the clicks: back sends 257, forward 256, print 259 and help 1340.
    EXPECT_EQ(recording.codes, (std::vector<int32_t>{257, 256, 259, 1340}));
    recording.codes.clear();
    form->Button(5)->click();
    EXPECT_EQ(output.PrintInfo().orientation(), 1);
    form->Button(6)->click();
    EXPECT_TRUE(output.PrintInfo().monochrome());
    // Landscape and monochrome change the print information themselves and then both send the same
    // code, 258, to have the page rendered again.
    EXPECT_EQ(recording.codes, (std::vector<int32_t>{258, 258}));
    // The settings must reach the printer as well as the print information, or the paper would
    // differ from the preview.
    EXPECT_EQ(output.Printer().colorMode(), QPrinter::GrayScale);
    EXPECT_EQ(output.Printer().pageLayout().orientation(), QPageLayout::Landscape);

    // Enter in an empty header edit hides the header even when its box is checked.
    form->HeaderShow()->setChecked(true);
    form->HeaderEdit()->clear();
    QTest::keyClick(form->HeaderEdit(), Qt::Key_Return);
    EXPECT_FALSE(output.PrintInfo().header_shown());
    form->FooterEdit()->setText(QStringLiteral("p. <page number>"));
    QTest::keyClick(form->FooterEdit(), Qt::Key_Return);
    EXPECT_TRUE(output.PrintInfo().footer_shown());
    // The placeholder is stored as typed; no number is put in its place at this point.
    EXPECT_EQ(UnicodeToUTF8(output.PrintInfo().footer_text()), "p. <page number>");
    // The recording handler is a local of this test, so the form is pointed back at the output's
    // own handler before it goes out of scope.
    form->CellHandler = &output.Handler();
    form->close();
}

TEST_F(GridPrintOutputTest, TheZoomListOpensOnTheSharedZoomAndDraggingStaysInBounds) {
    // The zoom is static and shared by all preview forms. The list has no entry shown for 73, and
    // the form opens on 70%.
    TQBFormPrintPreview::SetSharedZoom(73);
    TQBPrinter_rec info = PrintInfoForLayout(DefaultPrinterInfo());
    {
        TQBFormPrintPreview form(info, nullptr);
        EXPECT_EQ(form.ZoomList()->currentText().toStdString(), "70%");
    }
    TQBFormPrintPreview::SetSharedZoom(50);
    TQBFormPrintPreview form(info, nullptr);
    EXPECT_EQ(form.ZoomList()->currentText().toStdString(), "50%");
    form.resize(600, 500);
    form.show();
    // Nothing recorded: nothing to show, and repainting does not fail.
    EXPECT_FALSE(form.AnythingToShow());
    form.repaint();
    // Records one page without a grid: begin it, prepare it blank, then save it, after which the
    // form has something to show.
    form.BeginPage();
    form.PrepareBlankPage();
    form.SaveToAStream();
    EXPECT_TRUE(form.AnythingToShow());
    form.ZoomList()->setCurrentIndex(form.ZoomList()->findText(QStringLiteral("150%")));
    // Picking from the list writes the shared zoom too, so the next preview would open at 150%.
    EXPECT_EQ(TQBFormPrintPreview::SharedZoom(), 150);
    EXPECT_EQ(form.ImagePosition(), QPoint(0, 0));
    form.PressAt(QPoint(100, 100));
    form.DragTo(QPoint(60, 70));
    // The picture moves by the distance from the press: (60, 70) minus (100, 100) is (-40, -30).
    EXPECT_EQ(form.ImagePosition(), QPoint(-40, -30));
    form.PressAt(QPoint(0, 0));
    form.DragTo(QPoint(100, 100)); // towards a positive corner: stays
    // The move would lead to (60, 70). It is refused as a whole and not cut back to (0, 0), so the
    // earlier position stands.
    EXPECT_EQ(form.ImagePosition(), QPoint(-40, -30));
    form.DragTo(QPoint(-100000, -100000)); // past the lowest place: stays
    EXPECT_EQ(form.ImagePosition(), QPoint(-40, -30));
    EXPECT_LT(form.LowestImagePosition().y(), -40);
    // Puts the shared zoom back to 50, since the static value would otherwise carry over into
    // later tests.
    TQBFormPrintPreview::SetSharedZoom(50);
}

TEST_F(GridPrintOutputTest, CopyingPutsTheLinesAndAPictureOnTheClipboard) {
    grid.SetSelection(TGridRect{1, 2, 3, 3});
    grid.clipboard_settings.SetClipboardInclude_Text(true);
    grid.clipboard_settings.SetClipboardInclude_Image(true);
    grid.clipboard_settings.Setinclude_heading_row(false);
    grid.clipboard_settings.Setinclude_number_column(false);
    output.SaveToClipboard();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // Grid row 2 is translated to its list row to get the expected word. The copied line starts
    // with a tab ahead of column 1, and only this beginning is compared.
    const std::string w = "w" + std::to_string(grid.ListRowOfGridRow(2));
    EXPECT_EQ(data->text().toStdString().substr(0, w.size() + 1), "\t" + w);
    const QImage picture = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
    // The picture holds just the two selected rows, each with one grid line's width added; the
    // heading row was switched off above.
    EXPECT_EQ(picture.height(), grid.RowHeights(2) + grid.RowHeights(3) + 2 * grid.GridLineWidth);

    // The owner may change the settings first: text only.
    grid.On_SaveToClipboard = [](TQBAdvStringGrid&, TQBClipboardSettings& s) { s.SetClipboardInclude_Image(false); };
    output.SaveToClipboard();
    // The second copy replaces the clipboard's contents, so the picture from the first copy must
    // be gone too.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasImage());
    // The list's flag must be down again once the copy has ended.
    EXPECT_FALSE(list->DoingClipboardOperation);
}

} // namespace
} // namespace phrasel
