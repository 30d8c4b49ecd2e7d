// The word-cloud window and its options, offscreen: the command shows a cloud of the list, the
// mouse shows the entry under it and highlights its box in the picture, copy puts the picture
// without the highlight on the clipboard, printing gives one page (and without a printer says so),
// and the options take the confirmed column only for lists whose cloud reads it.

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/collocates.h"
#include "engine/patterns.h"
#include "grid/result_grid.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "tests/grid/grid_test_support.h"
#include "tests/support/temp_home.h"
#include "tests/ui/print_test_support.h"
#include "ui/show_word_cloud.h"
#include "ui/word_cloud_output.h"
#include "ui/word_cloud_window.h"

namespace phrasel {
namespace {

// Words w0, w1, ... with frequencies 60, 58, ...: the cloud reads them row by row.
class TCloudTestList : public testing::TGridTestList {
public:
    // The list has four columns, which the options test counts in its list box.
    explicit TCloudTestList(int32_t words, TListType type = 0) : TGridTestList(words, 4, type) {}
    TWordFreqAndSourceNum GetNextCloudDatum() override {
        // The cursor moves on even past the end, where an empty datum is returned, so a second
        // reading gets words only if the cursor is first put back to 0.
        const int32_t row = nextWordCloudNum++;
        if (row < 0 || row >= Count())
            return {};
        ++cloud_reads;
        // Row 0 gives w0 with 60 and source number 1; row 19 gives 60 - 38 = 22 and source number
        // 20. Keep test lists at 30 words or fewer, as row 30 would have frequency 0.
        return {u"w" + UTF16(row), 60 - 2 * row, row + 1};
    }
    // Counts only the reads that returned a word, so one full pass over the list adds exactly its
    // row count.
    int32_t cloud_reads = 0;
};

// Replaces the dialogs with scripted ones, so a test sets the answers beforehand and afterwards
// reads which questions were asked.
class WordCloudWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        auto service = std::make_unique<TScriptedDialogService>();
        // The raw pointer is taken before the move below hands ownership to the dialog library;
        // the fixture must not delete it.
        dialogs = service.get();
        SetDialogService(std::move(service));
    }
    void TearDown() override {
        // The forms outlive the command that made them, so they are freed here for the next test
        // to start without any. The test's own list and grid are already destroyed by then, so
        // freeing the forms must not need them.
        FreeWordCloudForms();
        ResetDialogsForTests();
    }
    TScriptedDialogService* dialogs = nullptr;
};

TEST_F(WordCloudWindowTest, TheCommandShowsTheListsWordsMostFrequentInTheMiddle) {
    TCloudTestList list(20);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    // The cursor is left in the middle on purpose: without a rewind by the command only 13 of the
    // 20 rows would be read, and the count of reads below would fail.
    list.nextWordCloudNum = 7;
    // A word list's cloud reads no chosen column: no options are offered, even when wanted.
    ASSERT_TRUE(ShowWordCloud(grid, true, u"Word list", u"sample.lst"));
    EXPECT_EQ(WordCloudForms().options, nullptr);
    TFormWordCloud& window = *WordCloudForms().window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Word list cloud from sample.lst"));
    EXPECT_EQ(list.cloud_reads, 20) << "read from the first row";
    EXPECT_GT(window.LastLayout().placed, 10);
    // Words are kept in the order they were read, so the first is w0 with the top frequency of 60.
    // It must get the middle block and the size of 40.
    const TCloudWord& first = window.Cloud().Words().at(0);
    EXPECT_EQ(first.source_num, 1);
    EXPECT_EQ(first.midblock, window.Cloud().MidBlock());
    EXPECT_EQ(first.font_size, 40);
    EXPECT_EQ(window.Picture().Image().size(), QSize(window.Cloud().horiz_pixels, window.Cloud().vert_pixels));
    // Something is drawn in the word's box: not every pixel is the background.
    const QImage& image = window.Picture().Image();
    // One pixel in from the box's corner is taken as background, which relies on no letter
    // reaching that corner.
    const QRgb background = image.pixel(first.box.left + 1, first.box.top + 1);
    int32_t inked = 0;
    for (int32_t y = first.box.top; y < first.box.bottom; ++y)
        for (int32_t x = first.box.left; x < first.box.right; ++x)
            inked += image.pixel(x, y) != background;
    EXPECT_GT(inked, 50);
}

TEST_F(WordCloudWindowTest, EveryWordIsPaintedInsideItsOwnBoxAlsoWhenVertical) {
    TWordCloudSettingsRec settings;
    settings.Setalternately_vertical(true);
    // The settings must be in place before the command runs, because the cloud is laid out while
    // it is shown.
    SetWordCloudSettings(settings);
    TCloudTestList list(16);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    ASSERT_TRUE(ShowWordCloud(grid, false, u"Word list", u"x"));
    // The defaults go back as soon as the layout is done, so that later clouds are not vertical;
    // the boxes already computed stay as they are.
    SetWordCloudSettings(TWordCloudSettingsRec{});
    TFormWordCloud& window = *WordCloudForms().window;
    const TWordCloud& cloud = window.Cloud();
    ASSERT_GE(cloud.Words().size(), 4u);
    // The alternation begins with a vertical word, so index 0 is vertical and index 1 is not.
    EXPECT_TRUE(cloud.Words()[0].vertical);
    EXPECT_FALSE(cloud.Words()[1].vertical);
    const QImage& image = window.Picture().Image();
    const QRgb background = image.pixel(cloud.MidPixel().x, 10);
    // A margin of 3 pixels along each edge is left out, so that whatever is drawn there does not
    // count as ink outside a box.
    const TPixelRect inside{3, 3, cloud.horiz_pixels - 3, cloud.vert_pixels - 3};
    int32_t outside_every_box = 0;
    int32_t inked = 0;
    for (int32_t y = inside.top; y < inside.bottom; ++y)
        for (int32_t x = inside.left; x < inside.right; ++x) {
            if (image.pixel(x, y) == background)
                continue;
            ++inked;
            // Boxes are half open: a box with left 10 and right 50 covers columns 10 to 49, so two
            // boxes that touch share no pixel.
            const bool in_a_box = std::any_of(cloud.Words().begin(), cloud.Words().end(), [&](const TCloudWord& w) {
                return x >= w.box.left && x < w.box.right && y >= w.box.top && y < w.box.bottom;
            });
            outside_every_box += !in_a_box;
        }
    // This guards the next check, which an empty picture would pass without proving anything.
    EXPECT_GT(inked, 500);
    EXPECT_EQ(outside_every_box, 0);
}

TEST_F(WordCloudWindowTest, TheMouseShowsTheEntryAndMovingOnPutsTheHighlightBack) {
    TCloudTestList list(10);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    ASSERT_TRUE(ShowWordCloud(grid, false, u"Word list", u"x"));
    TFormWordCloud& window = *WordCloudForms().window;
    const TWordCloud& cloud = window.Cloud();
    ASSERT_GE(cloud.Words().size(), 2u);
    const TCloudWord first = cloud.Words()[0];
    const TCloudWord second = cloud.Words()[1];
    // A deep copy, so that highlights painted into the window's picture later cannot change the
    // image they are compared with.
    const QImage before = window.Picture().Image().copy();
    const QRgb fill = [&] {
        const TDrawColour c = DrawColourOf(cloud.shapefillcolour);
        return qRgb(c.Red(), c.Green(), c.Blue());
    }();

    // One pixel inside the corner is within the box but clear of the letters, so the pixel checked
    // below shows the plain fill colour.
    window.PictureMouseMove(first.box.left + 1, first.box.top + 1);
    UnicodeString expected = list.EntryDetailsAsString(first.source_num);
    // The list separates the details with tabs and the label shows them one per line, so the
    // expected text needs the same replacement.
    std::replace(expected.begin(), expected.end(), u'\t', u'\n');
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(window.LabelEntry->text(), QString::fromStdU16String(expected));
    // Both sides get a full alpha byte, so that only red, green and blue are compared.
    EXPECT_EQ(window.Picture().Image().pixel(first.box.left + 1, first.box.top + 1) | 0xFF000000, fill | 0xFF000000);

    window.PictureMouseMove(second.box.left + 1, second.box.top + 1);
    // Entering the second box must first restore the pixels under the first one, so that one box
    // at most is highlighted.
    EXPECT_EQ(window.Picture().Image().pixel(first.box.left + 1, first.box.top + 1),
              before.pixel(first.box.left + 1, first.box.top + 1));
    EXPECT_NE(window.LabelEntry->text(), QString::fromStdU16String(expected));

    // This point near the picture's corner lies in no word's box, so the label is emptied and the
    // whole picture must equal the copy taken at the start.
    window.PictureMouseMove(2, 2);
    EXPECT_TRUE(window.LabelEntry->text().isEmpty());
    EXPECT_EQ(window.Picture().Image(), before) << "nothing stays highlighted";
}

TEST_F(WordCloudWindowTest, CopyPutsThePictureWithoutItsHighlightOnTheClipboard) {
    TCloudTestList list(10);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    ASSERT_TRUE(ShowWordCloud(grid, false, u"Word list", u"x"));
    TFormWordCloud& window = *WordCloudForms().window;
    const QImage before = window.Picture().Image().copy();
    const TCloudWord first = window.Cloud().Words().at(0);
    // Puts a highlight on before copying; otherwise the test would pass even if the button copied
    // the picture as it stands.
    window.PictureMouseMove(first.box.left + 1, first.box.top + 1);
    window.ButtonCopy->click();
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    // The clipboard may hand the image back in another pixel format, and images of different
    // formats can compare unequal, so it is converted first.
    EXPECT_EQ(copied.convertToFormat(before.format()), before);
}

TEST_F(WordCloudWindowTest, RefreshLaysTheListOutAgain) {
    TCloudTestList list(10);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    ASSERT_TRUE(ShowWordCloud(grid, false, u"Word list", u"x"));
    TFormWordCloud& window = *WordCloudForms().window;
    const int32_t placed = window.LastLayout().placed;
    // Showing the cloud has already read the list to its end. With the count at zero, 10 reads
    // after the click prove that refresh rewinds the cursor and reads everything again.
    list.cloud_reads = 0;
    window.ButtonRefresh->click();
    EXPECT_EQ(list.cloud_reads, 10);
    EXPECT_EQ(window.LastLayout().placed, placed);
    EXPECT_EQ(window.Cloud().Words().at(0).font_size, 40);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Word list cloud from x"));
}

TEST_F(WordCloudWindowTest, PrintingPutsThePictureOnOnePageAndSaysWhenThereIsNoPrinter) {
    TCloudTestList list(10);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    ASSERT_TRUE(ShowWordCloud(grid, false, u"Word list", u"x"));
    TFormWordCloud& window = *WordCloudForms().window;
    testing_support::TTempFolder folder;
    const std::string file = (folder.Path() / "cloud.pdf").string();
    // Printing to a PDF file needs no installed printer, and the pages can be counted in the
    // file's bytes.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    ASSERT_TRUE(PrintWordCloudPictureOn(&window, printer, window.Picture().Image()));
    EXPECT_EQ(testing_support::PdfPageCount(testing_support::SlurpFile(file)), 1);
    EXPECT_TRUE(dialogs->Asked.empty());

    // The button takes the highlight off first; without a printer it says so.
    const TCloudWord first = window.Cloud().Words().at(0);
    window.PictureMouseMove(first.box.left + 1, first.box.top + 1);
    // SavedRect holds the place of the current highlight, and its left is kNoHighlight when there
    // is none. Without this check the one after the click could pass with nothing ever
    // highlighted.
    ASSERT_NE(window.Cloud().SavedRect().left, kNoHighlight);
    // Whether the machine has a printer decides what can be expected: the message is checked only
    // when there is none, while the highlight must go in both cases.
    const bool no_printer = QPrinterInfo::availablePrinters().isEmpty();
    window.ButtonPrint->click();
    EXPECT_EQ(window.Cloud().SavedRect().left, kNoHighlight);
    if (no_printer) {
        ASSERT_EQ(dialogs->Asked.size(), 1u);
        EXPECT_EQ(dialogs->Asked[0].Request.Text, _QBNoPrinterInstalled);
    }
}

TEST_F(WordCloudWindowTest, TheOptionsTakeAConfirmedColumnOnlyWhereTheCloudReadsIt) {
    // Each case picks a list row, answers the question and gives the column expected afterwards.
    // The list starts at column 5, so an expected 5 means it was left alone.
    struct Case {
        TListType type;
        int32_t row;
        TModalResult answer;
        bool accepted;
        int32_t column;
    } cases[] = {
        {kCollocateListType, 3, TModalResult::OK, true, 3},
        {kCollocateListType, 0, TModalResult::OK, true, 0},
        {kPatternsListType, 0, TModalResult::OK, true, 1}, // at least 1
        {kPatternsListType, 2, TModalResult::OK, true, 2},
        {kPatternsListType, 2, TModalResult::Cancel, false, 5},
        {0, 2, TModalResult::OK, true, 5}, // a word list's column stays
    };
    for (const Case& c : cases) {
        TCloudTestList list(3, c.type);
        list.cloudDataCol = 5;
        TFormWordCloudOptions options;
        options.Setup(&list, c.type);
        EXPECT_EQ(options.windowTitle(), QString::fromStdU16String(UnicodeString(_QBChooseColumnForData)));
        ASSERT_EQ(options.ListBoxColumns->count(), 4);
        EXPECT_EQ(options.ListBoxColumns->item(1)->text(), QStringLiteral("  col1"));
        options.ListBoxColumns->setCurrentRow(c.row);
        dialogs->Asked.clear();
        dialogs->Answers = {c.answer};
        // A confirmed word list is accepted although its column does not change, so the return
        // value tells whether the user agreed, not whether a column was stored.
        EXPECT_EQ(options.OKClick(), c.accepted) << "type " << c.type << " row " << c.row;
        EXPECT_EQ(list.cloudDataCol, c.column) << "type " << c.type << " row " << c.row;
        ASSERT_EQ(dialogs->Asked.size(), 1u);
        // The question names the row that was picked, not the column stored: row 0 of a patterns
        // list asks about col0 and then stores 1.
        EXPECT_EQ(dialogs->Asked[0].Request.Text, Format(_QBDataFromColumnCQ, {u"col" + list.UTF16(c.row)}));
    }
    EXPECT_TRUE(CloudTakesDataColumn(kCollocateListType));
    EXPECT_TRUE(CloudTakesDataColumn(kPatternsListType));
    EXPECT_FALSE(CloudTakesDataColumn(0));
}

TEST_F(WordCloudWindowTest, CancellingTheOptionsShowsNoCloud) {
    TCloudTestList list(5, kCollocateListType);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(kCollocateListType, 0, &list);
    // ShowWordCloud does not return until the options are answered, so the click is queued
    // beforehand and delivered by the event loop running inside the call.
    QTimer::singleShot(0, [] { WordCloudForms().options->ButtonCancel->click(); });
    EXPECT_FALSE(ShowWordCloud(grid, true, u"Collocates", u"x"));
    ASSERT_NE(WordCloudForms().options, nullptr);
    EXPECT_EQ(list.cloud_reads, 0);
    // The window exists after a cancel but stays hidden, and the options form is kept too.
    EXPECT_FALSE(WordCloudForms().window->isVisible());
    // OK with a confirmed column: the cloud is shown.
    dialogs->Answers = {TModalResult::OK};
    QTimer::singleShot(0, [] {
        WordCloudForms().options->ListBoxColumns->setCurrentRow(2);
        WordCloudForms().options->ButtonOK->click();
    });
    EXPECT_TRUE(ShowWordCloud(grid, true, u"Collocates", u"x"));
    EXPECT_EQ(list.cloudDataCol, 2);
    // All five reads come from the second command, since the cancelled one read nothing.
    EXPECT_EQ(list.cloud_reads, 5);
}

} // namespace
} // namespace phrasel
