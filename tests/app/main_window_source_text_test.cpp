// The real main window, offscreen, going back from a concordance line to its text: a double
// click on line 5 (or Enter) shows the line's text in the source-text page with its hit selected
// at the right place, in UTF-8, UTF-16 and a code-page text; next and previous go from hit to
// hit; a missing text is said and asked about at most three times; a large text shows its hit
// before the rest is loaded.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "tests/app/main_window_fixture.h"

#include "engine/conc_document.h"
#include "engine/conc_lines.h"
#include "engine/conc_plot.h"
#include "engine/source_files.h"
#include "documents/stored_file_rec.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/fake_media_player.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "platform/messages.h"
#include "shell/main_window_start_up.h"
#include "text/chosen_texts.h"
#include "shell/menu_data_module.h"
#include "shell/popup_menus.h"
#include "text/media_tags.h"
#include "text/tag_handler.h"
#include "ui/extra_text_grid_window.h"
#include "ui/grid_widget.h"
#include "ui/media_player_window.h"
#include "ui/search_replace_dialog.h"
#include "ui/small_grid_dialog_routines.h"
#include "ui/qt_strings.h"
#include "platform/text_settings_rec.h"
#include "ui/source_text_view.h"
#include "ui/status_bar.h"
#include "ui/status_panels.h"
#include "tests/support/temp_home.h"

namespace phrasel::testing_support {
namespace {

namespace fs = std::filesystem;

// Decimal text of n as a UnicodeString. The tests build their marks with it and compare it with
// status panels and the position list, which show plain numbers.
UnicodeString Num(int64_t n) { return Format(u"%d", {n}); }

// Creates or replaces the file. Binary mode keeps the bytes as given, so a newline stays one byte
// and UTF-16 is not altered. The stream closes on return, so the file is complete before a caller
// chooses the folder.
void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Seven lines, each with "time" followed by its own mark "mN", after characters that take more
// than one byte in UTF-8 (and two in UTF-16).
UnicodeString SevenLines() {
    UnicodeString text;
    for (int n = 1; n <= 7; ++n)
        text += u"Caf\u00E9 na\u00EFve line " + Num(n) + u": the time m" + Num(n) + u" has come.\n";
    return text;
}

// Gives the bytes of text in the named encoding. A name other than "utf16" or "utf8" falls through
// to code page 1252, so a new encoding needs a branch of its own here. Both accented letters of
// SevenLines exist in 1252 as single bytes.
std::string Encoded(const std::string& encoding, UnicodeStringView text) {
    if (encoding == "utf16")
        return EncodeUTF16LEWithBOM(text);
    if (encoding == "utf8")
        return UnicodeToUTF8(text);
    return ConvertedFromWideString(text, 1252);
}

// Unlike a fixture that runs its concordance in SetUp, this one leaves the window empty: each test
// writes its own texts to a temporary folder and then makes the result from them. Row numbers
// passed to the helpers count data rows from 1, while the concordance list counts its lines from
// 0.
class MainWindowSourceTextTest : public MainWindowFixture {
protected:
    // Makes a new concordance of "time" over folder. Texts chosen earlier are cleared first, so
    // that the line counts the tests expect come from this folder alone. A failed ASSERT here ends
    // the helper, not the test that called it.
    void RunTimeOver(const fs::path& folder) {
        window->ChosenTexts().ClearThem();
        ASSERT_GT(window->ChooseTextsOfFolder(UnicodeFromPath(folder)), 0);
        ASSERT_TRUE(window->RunConcordance({u"time"}));
        QApplication::processEvents();
    }
    TGridWidget& ConcGrid() { return window->GridWidget(kPageConcordance); }
    // The mark ("m3") of the concordance line in data row.
    QString MarkOfRow(int32_t data_row) {
        // Takes the line's text around its hit and reads the mark from it, so a test can learn
        // which line of the text a row holds without assuming the concordance keeps text order.
        // Row 5 reads Line(4). The result is empty when no "time mN" is there.
        const QString line = ToQString(
            window->Document()->ConcordanceList().Line(data_row - 1)->ConcordanceCharactersAroundMidpoint(40));
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("time (m\\d)")).match(line);
        return match.hasMatch() ? match.captured(1) : QString();
    }
    // Clicks the middle of column 1 in that data row. Data row 1 is the first row below the fixed
    // ones, hence the minus one: with one fixed row, data row 5 is grid row 5. The row has to be
    // on screen for the click to land on it.
    void DoubleClickRow(int32_t data_row) {
        TQBAdvStringGrid& grid = ConcGrid().Grid();
        const TGridRect rect = grid.CellRect(1, grid.FixedRows() + data_row - 1);
        const QPoint centre((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2);
        // A plain click goes before the double click, as it does with a real mouse on the same
        // spot.
        QTest::mouseClick(ConcGrid().viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(ConcGrid().viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        // The second round gives work that was posted during the first one its turn before the
        // caller looks at the page.
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // What the view shows from its selection's start on.
    QString TextAtSelection(int32_t length) {
        // The length may run past the selection: with "time" selected, 7 characters give "time
        // m5", which tells the hits apart where the selected word alone could not.
        TSourceTextView& view = window->SourceTextView();
        return view.toPlainText().mid(view.textCursor().selectionStart(), length);
    }

};

// The three encodings give one and the same expected result, so the text shown and the place of
// the hit must not depend on how the file was stored.
TEST_F(MainWindowSourceTextTest, ADoubleClickOnLineFiveShowsItsTextAtItsHitInEveryEncoding) {
    for (const std::string encoding : {"utf8", "utf16", "cp1252"}) {
        SCOPED_TRACE(encoding);
        TTempFolder folder;
        WriteBytes(folder.Path() / "talk.txt", Encoded(encoding, SevenLines()));
        RunTimeOver(folder.Path());
        ASSERT_EQ(window->Document()->ConcordanceList().Count(), 7);
        const QString mark = MarkOfRow(5);
        ASSERT_FALSE(mark.isEmpty());
        DoubleClickRow(5);
        EXPECT_EQ(window->Pager().currentIndex(), kPageSourceText);
        TSourceTextView& view = window->SourceTextView();
        // Comparing the whole text also rules out a byte order mark left at the start or letters
        // decoded with the wrong code page.
        EXPECT_EQ(view.toPlainText(), ToQString(SevenLines()));
        EXPECT_EQ(ToQString(view.SelectedText()), QStringLiteral("time"));
        EXPECT_EQ(TextAtSelection(7), QStringLiteral("time ") + mark);
        // Every hit of the text is highlighted, and the count is in the status bar.
        EXPECT_EQ(view.HighlightCount(), 7);
        EXPECT_EQ(FromQString(window->StatusBarWidget().PanelLabel(kPanelOverallPercent)->text()),
                  Format(_QBNFound, {int64_t{7}}));
        // The result is closed and the concordance page brought back before the next encoding. The
        // rows must be visible to be clicked, and a source-text page left open could satisfy the
        // next page check by itself.
        window->Files().CloseData(true);
        window->Pager().setCurrentIndex(kPageConcordance);
    }
}

TEST_F(MainWindowSourceTextTest, EnterOnAConcordanceLineShowsItAndNextAndPreviousGoFromHitToHit) {
    TTempFolder folder;
    WriteBytes(folder.Path() / "talk.txt", UnicodeToUTF8(SevenLines()));
    RunTimeOver(folder.Path());
    TQBAdvStringGrid& grid = ConcGrid().Grid();
    // Two rows below the first data row, which is data row 3, the one MarkOfRow is asked about
    // next.
    grid.SelectCell(1, grid.FixedRows() + 2);
    const QString mark = MarkOfRow(3);
    ConcGrid().setFocus();
    QTest::keyClick(&ConcGrid(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(window->Pager().currentIndex(), kPageSourceText);
    TSourceTextView& view = window->SourceTextView();
    EXPECT_EQ(TextAtSelection(7), QStringLiteral("time ") + mark);
    const int32_t first = view.CurrentHit();
    ASSERT_GE(first, 0);

    TWindowPopupMenus& menus = window->SmallHandlers().PopupMenus();
    // From the first hit, "previous" finds none; "next" goes to each following hit in order.
    view.GotoNextKW(true);
    // True steps back and false steps forward. Starting from hit 2, the call before the loop
    // reaches 1 and the loop reaches 0. Starting from hit 0, that call must leave the view where
    // it is, which the assertion after the loop checks.
    while (view.CurrentHit() > 0)
        view.GotoNextKW(true);
    ASSERT_EQ(view.CurrentHit(), 0);
    // Hits count from 0 but marks and the status panel count from 1, so the first click goes from
    // hit 0 to "m2" and the panel reads 2.
    for (int n = 2; n <= 7; ++n) {
        menus.Next1->Click();
        EXPECT_EQ(TextAtSelection(7), QStringLiteral("time m") + QString::number(n));
        EXPECT_EQ(FromQString(window->StatusBarWidget().PanelLabel(kPanelThisPercent)->text()), Num(n));
    }
    // Past the last hit the answer is -1 and the view stays on "m7": the click on Previous that
    // follows must land on "m6".
    EXPECT_EQ(view.GotoNextKW(false), -1);
    menus.Previous1->Click();
    EXPECT_EQ(TextAtSelection(7), QStringLiteral("time m6"));
}

TEST_F(MainWindowSourceTextTest, AMissingTextIsSaidOnDisplayAndAskedAboutAtMostThreeTimes) {
    TTempFolder folder;
    WriteBytes(folder.Path() / "talk.txt", UnicodeToUTF8(SevenLines()));
    RunTimeOver(folder.Path());
    // The file goes only after the concordance is made, so the lines are still listed while their
    // text can no longer be read.
    fs::remove(folder.Path() / "talk.txt");
    // Earlier messages are dropped so that the counts below belong to the action under test.
    dialogs->Asked.clear();
    DoubleClickRow(2);
    EXPECT_EQ(window->Pager().currentIndex(), kPageConcordance);
    ASSERT_EQ(dialogs->Asked.size(), 1u);
    EXPECT_NE(dialogs->Asked[0].Request.Text.find(u"talk.txt"), UnicodeString::npos);

    // Tall rows re-reading the missing text: three questions, "no" counted like "yes".
    dialogs->Asked.clear();
    TQBAdvStringGrid& grid = ConcGrid().Grid();
    // Six tries are twice the limit: the first three ask, the last three must fail without asking.
    // The notice given for the double click does not count towards the limit, since the window's
    // counter still ends at 3.
    for (int repaint = 0; repaint < 6; ++repaint)
        EXPECT_FALSE(grid.On_SourceFileNeededAndAvailable(grid, 1, 1));
    EXPECT_EQ(dialogs->Asked.size(), 3u);
    EXPECT_EQ(window->SourceReReadQuestions(), 3);
}

TEST_F(MainWindowSourceTextTest, ALargeTextShowsItsHitFirstAndTheRestFollows) {
    TTempFolder folder;
    UnicodeString text;
    // A hit every 2,000 lines, the one at line 41,000 marked.
    for (int n = 0; n < 60000; ++n)
        text += u"plain words \u00E9 on line " + Num(n) +
                (n == 41000 ? u" the time m9 here" : n % 2000 == 0 ? u" some time" : u" and nothing else") + u"\n";
    WriteBytes(folder.Path() / "big.txt", UnicodeToUTF8(text));
    RunTimeOver(folder.Path());
    TConcordanceList& list = window->Document()->ConcordanceList();
    ASSERT_EQ(list.Count(), 31);
    // The other hits end their line right after "time", so the pattern of MarkOfRow finds a mark
    // in one row only. Its row number is kept counted from 1.
    int32_t marked = -1;
    for (int32_t i = 0; i < list.Count(); ++i)
        if (MarkOfRow(i + 1) == QStringLiteral("m9"))
            marked = i + 1;
    ASSERT_GT(marked, 0);
    TQBAdvStringGrid& grid = ConcGrid().Grid();
    grid.SelectCell(1, grid.FixedRows() + marked - 1);
    QTest::keyClick(&ConcGrid(), Qt::Key_Return);
    // The checks on Loading below need part of the text to be still missing after this round of
    // events, which is why the text has 60,000 lines. A much shorter one could be complete by now.
    QApplication::processEvents();
    ASSERT_EQ(window->Pager().currentIndex(), kPageSourceText);
    TSourceTextView& view = window->SourceTextView();
    // Shown at once: the hit, before the whole text is in.
    EXPECT_TRUE(view.Loading());
    // Both sizes count UTF-16 units, so they can be compared although the file is in UTF-8.
    EXPECT_LT(view.toPlainText().size(), static_cast<qsizetype>(text.size()));
    EXPECT_EQ(TextAtSelection(7), QStringLiteral("time m9"));
    // A double click on the status bar asks whether to stop; No goes on, Yes stops.
    QLabel* panel = window->StatusBarWidget().PanelLabel(kPanelGridStatus);
    dialogs->Asked.clear();
    // The scripted service takes its answer when the question comes up, so the answer has to be
    // queued before the double click.
    dialogs->Answers.push_back(TModalResult::No);
    QTest::mouseDClick(panel, Qt::LeftButton);
    ASSERT_EQ(dialogs->Asked.size(), 1u);
    EXPECT_NE(dialogs->Asked[0].Request.Text.find(u"%"), UnicodeString::npos);
    EXPECT_TRUE(view.Loading());
    dialogs->Answers.push_back(TModalResult::Yes);
    QTest::mouseDClick(panel, Qt::LeftButton);
    // Stopping leaves the text incomplete, which the percentage below 100 confirms: loading did
    // not simply run to its end.
    EXPECT_FALSE(view.Loading());
    EXPECT_LT(view.PercentLoaded(), 100);
    // Saving or printing still takes the whole text.
    view.FinishLoading();
    // Loading was stopped by the Yes above, so this also shows that FinishLoading picks up a
    // stopped load and completes it.
    EXPECT_FALSE(view.Loading());
    EXPECT_EQ(view.toPlainText(), ToQString(text));
    // Text has been put in before the hit as well, moving it far down from where it was first
    // shown. The selection must have moved with it.
    EXPECT_EQ(TextAtSelection(7), QStringLiteral("time m9"));
    EXPECT_EQ(view.PercentLoaded(), 100);
    // Every hit, in the pieces before and after the first, is highlighted where it is.
    ASSERT_EQ(view.HighlightCount(), 31);
    const QString shown = view.toPlainText();
    for (int32_t i = 0; i < view.HighlightCount(); ++i) {
        // The span is in positions of the complete text. The ASSERT guards the dereference on the
        // next lines.
        const std::optional<TCharSpan> span = view.HitSpan(i);
        ASSERT_TRUE(span.has_value()) << i;
        EXPECT_EQ(shown.mid(span->start, span->length), QStringLiteral("time")) << i;
    }
}

TEST_F(MainWindowSourceTextTest, ClearMarkupHidesTheTagsAndKeepsTheHitSelected) {
    TTempFolder folder;
    WriteBytes(folder.Path() / "tagged.txt", "<p>one <b>time</b> two</p>\n<p>the time again</p>\n");
    RunTimeOver(folder.Path());
    ASSERT_EQ(window->Document()->ConcordanceList().Count(), 2);
    DoubleClickRow(1);
    TSourceTextView& view = window->SourceTextView();
    ASSERT_EQ(window->Pager().currentIndex(), kPageSourceText);
    const QString before = TextAtSelection(4);
    EXPECT_EQ(before, QStringLiteral("time"));
    // Hiding the tags shifts the hit: in the first line "time" stands at offset 10 with its tags
    // and at offset 4 without them. The selection must be worked out again, not kept as a number.
    view.SetWithOrWithoutMarkup(false);
    EXPECT_FALSE(view.toPlainText().contains(QLatin1Char('<')));
    EXPECT_EQ(TextAtSelection(4), QStringLiteral("time"));
    view.SetWithOrWithoutMarkup(true);
    // Showing the markup again has to bring back the exact text, line ends included.
    EXPECT_EQ(view.toPlainText(), QStringLiteral("<p>one <b>time</b> two</p>\n<p>the time again</p>\n"));
    EXPECT_EQ(TextAtSelection(4), QStringLiteral("time"));
}

TEST_F(MainWindowSourceTextTest, ARightToLeftTextIsRightJustifiedAndLaidOutRightToLeft) {
    TTempFolder folder;
    WriteBytes(folder.Path() / "yoman.txt",
               UnicodeToUTF8(u"\u05D4\u05D9\u05D4 \u05D6\u05DE\u05DF \u05DC\u05DB\u05EA\u05D5\u05D1.\n"
                             u"\u05E2\u05D5\u05D3 \u05E9\u05D5\u05E8\u05D4.\n"));
    // The text settings are shared by the whole process. This copy is the base for both cases and
    // is put back at the end, so later tests do not inherit a changed language.
    textsett_rec32 kept;
    GetTextSettings(kept);
    struct TCase {
        uint32_t lcid;
        bool right_to_left;
    };
    // The same Hebrew text is shown under 1037 (Hebrew) and 1033 (US English). Direction and
    // alignment must therefore follow the language of the settings and not the letters in the
    // file.
    for (const TCase c : {TCase{1037, true}, TCase{1033, false}}) {
        SCOPED_TRACE(c.lcid);
        textsett_rec32 settings = kept;
        settings.SetLCID(c.lcid);
        SetTextSettings(settings);
        // The order matters: the result made under the previous language is closed, the window is
        // told of the change, and then the texts are chosen and the concordance made anew under
        // the language of this case.
        window->Files().CloseData(true);
        window->SettingsChanged(233);
        window->ChosenTexts().ClearThem();
        ASSERT_GT(window->ChooseTextsOfFolder(UnicodeFromPath(folder.Path())), 0);
        // RunTimeOver cannot be used here because it searches for "time". This word occurs once,
        // in the first line, so data row 1 is its hit.
        ASSERT_TRUE(window->RunConcordance({u"\u05D6\u05DE\u05DF"}));
        QApplication::processEvents();
        DoubleClickRow(1);
        ASSERT_EQ(window->Pager().currentIndex(), kPageSourceText);
        TSourceTextView& view = window->SourceTextView();
        EXPECT_EQ(ToQString(view.SelectedText()), QStringLiteral("\u05D6\u05DE\u05DF"));
        // Walks through the paragraphs one by one, so a format set on the hit's paragraph alone
        // would fail.
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            if (c.right_to_left) {
                EXPECT_TRUE(block.blockFormat().alignment() & Qt::AlignRight);
                EXPECT_EQ(block.blockFormat().layoutDirection(), Qt::RightToLeft);
            } else {
                EXPECT_FALSE(block.blockFormat().alignment() & Qt::AlignRight);
            }
        }
        window->Pager().setCurrentIndex(kPageConcordance);
    }
    SetTextSettings(kept);
}

// Answers the next save dialog with file, once it is open.
void AnswerSaveDialogWith(const fs::path& file) {
    // Call this before the action that opens the dialog: a modal dialog keeps its caller waiting
    // in an event loop of its own, and this timer fires inside that loop. It looks again every 10
    // ms until a file dialog is active, then stops and deletes itself.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, file] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->selectFile(QString::fromStdString(file.string()));
        // The accept slot is protected in QFileDialog, so it is called by name. Queuing it lets
        // this handler return before the dialog closes.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        timer->stop();
        timer->deleteLater();
    });
    timer->start(10);
}

TEST_F(MainWindowSourceTextTest, TheShownTextSavesAsUtf16TextOrAsRtfWithItsHighlightsByTheNamesExtension) {
    TTempFolder folder;
    TTempFolder saved;
    WriteBytes(folder.Path() / "talk.txt", UnicodeToUTF8(SevenLines()));
    RunTimeOver(folder.Path());
    DoubleClickRow(1);
    ASSERT_EQ(window->Pager().currentIndex(), kPageSourceText);
    TWindowPopupMenus& menus = window->SmallHandlers().PopupMenus();
    struct TCase {
        const char* name;
        bool rich;
    };
    // The last extension decides, whatever its case: "shown.RTF" is rich text, while
    // "shown.rtf.txt" is plain although "rtf" is part of its name.
    for (const TCase c : {TCase{"shown.txt", false}, TCase{"shown.RTF", true}, TCase{"shown.rtf.txt", false}}) {
        SCOPED_TRACE(c.name);
        AnswerSaveDialogWith(saved.Path() / c.name);
        menus.PopupSave->Click();
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(UnicodeFromPath(saved.Path() / c.name), bytes));
        if (c.rich) {
            EXPECT_EQ(bytes.rfind("{\\rtf1", 0), 0u);
            // The hits' yellow behind the text, and the text itself.
            EXPECT_NE(bytes.find("\\red255\\green255\\blue0"), std::string::npos);
            // The word and what follows it are looked for separately, because the highlight ends
            // between them and formatting codes may stand there.
            EXPECT_NE(bytes.find(" m1 has come."), std::string::npos);
            EXPECT_NE(bytes.find("time"), std::string::npos);
        } else {
            // The expected file is the shown text with each line feed turned into a carriage
            // return and line feed, then encoded as UTF-16 with its byte order mark. The source
            // was UTF-8, so the saved encoding does not follow the source's.
            UnicodeString text = SevenLines();
            UnicodeString crlf;
            for (const char16_t ch : text) {
                if (ch == u'\n')
                    crlf += u'\r';
                crlf += ch;
            }
            EXPECT_EQ(bytes, EncodeUTF16LEWithBOM(crlf));
        }
    }
}

// What the source-text save dialog offered when it showed.
struct TSaveDialogSeen {
    QStringList filters;
    QString suffix;
    QString suggested;
    bool overwrite_asked = false;
};

// Notes what the next save dialog offers, answers it with file and says yes to replacing it.
void AnswerSaveDialogReplacing(const fs::path& file, TSaveDialogSeen& seen) {
    // For a file that already exists: the timer ends its work at the question about replacing. The
    // caller's seen is held by reference and must live until the dialog is done.
    auto* timer = new QTimer;
    // Shared between the timer's ticks. The file dialog can still be the active window on a later
    // tick, and without this flag it would be accepted a second time.
    auto accepted = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [timer, file, &seen, accepted] {
        QWidget* modal = QApplication::activeModalWidget();
        // Tested before the file dialog, since the question opens on top of it and is then the
        // active modal window.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.overwrite_asked = true;
            box->button(QMessageBox::Yes)->click();
            timer->stop();
            timer->deleteLater();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || *accepted)
            return;
        // The offers are noted before selectFile is called, because that call replaces the
        // suggested name with the test's own.
        seen.filters = dialog->nameFilters();
        seen.suffix = dialog->defaultSuffix();
        if (!dialog->selectedFiles().isEmpty())
            seen.suggested = dialog->selectedFiles().front();
        dialog->selectFile(QString::fromStdString(file.string()));
        *accepted = true;
        // Accepting opens the question about replacing, which waits in a loop of its own. Were it
        // called directly, this timeout would not have returned and the timer could not fire again
        // to answer the question.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    timer->start(10);
}

TEST_F(MainWindowSourceTextTest, SavingOffersTextOrRichTextUnderTheShownTextsNameAndNeverWritesOverThatText) {
    TTempFolder folder;
    const fs::path talk = folder.Path() / "talk.txt";
    // Kept to compare byte for byte afterwards. A save over the file would show at once, since
    // saved text is UTF-16 and this is UTF-8.
    const std::string original = UnicodeToUTF8(SevenLines());
    WriteBytes(talk, original);
    RunTimeOver(folder.Path());
    DoubleClickRow(1);
    ASSERT_EQ(window->Pager().currentIndex(), kPageSourceText);
    TSaveDialogSeen seen;
    AnswerSaveDialogReplacing(talk, seen);
    window->SmallHandlers().PopupMenus().PopupSave->Click();
    EXPECT_EQ(seen.filters, QStringList{QStringLiteral("Text or rich text (*.txt *.rtf)")});
    EXPECT_EQ(seen.suffix, QStringLiteral("txt"));
    EXPECT_EQ(fs::path(seen.suggested.toStdString()), talk) << "the caption, the shown text's name";
    EXPECT_TRUE(seen.overwrite_asked);
    // Replacing was confirmed, but the shown text is the corpus's: it stays as it was.
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(UnicodeFromPath(talk), bytes));
    EXPECT_EQ(bytes, original);
    ASSERT_FALSE(dialogs->Asked.empty());
    // The refusal is also told to the user, as the last message, with the path and the reason.
    EXPECT_EQ(dialogs->Asked.back().Request.Text,
              Format(_QBCouldNotSaveXY, {UnicodeFromPath(talk), UnicodeString(_QBSourceTextNotOverwritten)}));
}

// Answers the next file-name search-and-replace dialog with search and replacement (in the path).
void AnswerFilenameDialogWith(const QString& search, const QString& replacement) {
    // Start this before the command is run. It searches the top-level windows for the dialog by
    // type, passes over one that is not visible, and fills in both fields before pressing OK.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, search, replacement] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TFormSearchAndReplaceFilename*>(widget); dialog && dialog->isVisible()) {
                dialog->EditPath->setText(search);
                dialog->EditReplacement->setText(replacement);
                dialog->BtnOK->click();
                timer->stop();
                timer->deleteLater();
                return;
            }
    });
    timer->start(10);
}

TEST_F(MainWindowSourceTextTest, TheTextsFileNamesAreReplacedAndTheResultSavedAgainOnYes) {
    TTempFolder folder;
    TTempFolder saved;
    WriteBytes(folder.Path() / "talk.txt", UnicodeToUTF8(SevenLines()));
    RunTimeOver(folder.Path());
    T_WholePhraselHolder& document = *window->Document();
    // No file is written to this path: the command changes the names the document holds and does
    // not move the text itself.
    const UnicodeString moved = UnicodeFromPath(saved.Path() / "talk.txt");
    const QString old_folder = QString::fromStdString(folder.Path().string());
    const QString new_folder = QString::fromStdString(saved.Path().string());
    // The source-file page's Find and Replace (command 17) acts on the file names.
    TQBAdvStringGrid& grid = window->GridWidget(kPageFilenames).Grid();
    constexpr int32_t kFilenameReplaceCommand = 17;

    // Never saved: the names change and nothing is asked.
    dialogs->Asked.clear();
    AnswerFilenameDialogWith(old_folder, new_folder);
    // The command is only queued here. The dialog opens while processEvents runs, when the timer
    // set just before is already waiting for it.
    grid.PostCommand(kFilenameReplaceCommand);
    QApplication::processEvents();
    EXPECT_EQ(document.SourceFileName(1), moved);
    EXPECT_TRUE(dialogs->Asked.empty());

    // Saved before: Yes saves it again under its name.
    const UnicodeString result = UnicodeFromPath(saved.Path() / "result.conc");
    // A file name in this record is what makes the result count as saved before. The first half of
    // the test relied on it being empty.
    StoredFileRec().filename = result;
    dialogs->Answers.push_back(TModalResult::Yes);
    // Search and replacement are swapped, so the name goes back to the folder where the text
    // really is.
    AnswerFilenameDialogWith(new_folder, old_folder);
    grid.PostCommand(kFilenameReplaceCommand);
    QApplication::processEvents();
    EXPECT_EQ(document.SourceFileName(1), UnicodeFromPath(folder.Path() / "talk.txt"));
    ASSERT_GE(dialogs->Asked.size(), 1u);
    EXPECT_NE(dialogs->Asked[0].Request.Text.find(u"result.conc"), UnicodeString::npos);
    // Nothing had created this file earlier in the test, so its presence shows that Yes did save
    // the result.
    EXPECT_TRUE(fs::exists(saved.Path() / "result.conc"));
    // The record outlives this test, so the name is removed lest a later test's result seem to
    // have been saved.
    StoredFileRec().filename.clear();
}

// The grid column that shows the list's original column (-1 none).
int32_t GridColumnOf(TQBAdvStringGrid& grid, int32_t original) {
    // The list maps each grid column to its original number, so tests can name a column by that
    // number wherever the grid shows it. The grid must have a list.
    for (int32_t c = 0; c < grid.ColCount(); ++c)
        if (grid.CurrentQBList()->Original_Column(c) == original)
            return c;
    return -1;
}

TEST_F(MainWindowSourceTextTest, ADoubleClickOnALinesMediaTagPlaysItsStretchOnlyFromTheAllowedFolders) {
    // The window's player is a fake that reaches the stretch's end at once.
    TFakeMediaPlayer* fake = nullptr;
    // The maker is used when the player window is first created and is cleared right after,
    // because it refers to the local variable fake.
    SetSoundAndVideoPlayerMaker([&fake](UnicodeString*) {
        auto player = std::make_unique<TFakeMediaPlayer>();
        player->length_ms = 10;
        fake = player.get();
        return player;
    });
    TFormQBPasLibVCL& window_of_player = SoundAndVideoWindow();
    SetSoundAndVideoPlayerMaker({});
    // Asks the window for the player it really holds. If the window was made earlier in the
    // process, the maker above never ran and this cast can give null. The test is then skipped,
    // not failed.
    fake = dynamic_cast<TFakeMediaPlayer*>(&window_of_player.Player());
    if (!fake)
        GTEST_SKIP() << "the process's player window was made before this test";

    TTempFolder folder;
    TTempFolder elsewhere;
    WriteBytes(folder.Path() / "talk.txt", UnicodeToUTF8(SevenLines()));
    // Only the presence of the file matters, since the fake player does not decode it.
    WriteBytes(folder.Path() / "clip.wav", "RIFF");
    WriteBytes(elsewhere.Path() / "other.wav", "RIFF");
    TMediaMarkersRec kept;
    GetMediaMarkers(kept);
    TMediaMarkersRec markers = DefaultMediaMarkers();
    markers.Sethow_found(kMediaNamedInMarkup);
    // The marker is in capitals while the tags below write it in small letters, so the match has
    // to ignore case.
    markers.Setfile_name_marker(u"FILE=");
    // With no media folder set, the folder of the texts is the one place left from which the clip
    // may be played.
    markers.Setmedia_folder(u"");
    SetMediaMarkers(markers);
    RunTimeOver(folder.Path());
    TConcordanceList& list = window->Document()->ConcordanceList();
    TQBAdvStringGrid& grid = ConcGrid().Grid();
    const int32_t tag_column = GridColumnOf(grid, 3);
    ASSERT_GE(tag_column, 0);

    struct TCase {
        UnicodeString tag;
        bool played;
    };
    const TCase cases[] = {
        {u"<audio file=clip.wav 1.5 2>", true},
        // Found, but outside the texts' folders and the media folder: refused, and said.
        {u"<audio file=" + UnicodeFromPath(elsewhere.Path() / "other.wav") + u" 1 2>", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.tag));
        const int32_t before = fake->play_calls;
        // The tag is set on the line directly, as the text holds no markup. Line(0) is the first
        // data row, the one clicked below.
        list.Line(0)->MutableData().SetTagContext(c.tag);
        // Emptied for each case, so that a refusal read from the panel below was written by this
        // double click.
        SetStatusPanelText(&window->StatusBarWidget().Panels(), u"", kPanelLongMessage);
        const TGridRect rect = grid.CellRect(tag_column, grid.FixedRows());
        const QPoint centre((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2);
        QTest::mouseClick(ConcGrid().viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(ConcGrid().viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QApplication::processEvents();
        QApplication::processEvents();
        const QString status = window->StatusBarWidget().PanelLabel(kPanelLongMessage)->text();
        if (c.played) {
            EXPECT_EQ(fake->play_calls, before + 1);
            // The player gets the resolved path, so the expected one is made canonical too. A
            // temporary folder reached through a symbolic link would differ otherwise.
            EXPECT_EQ(fake->played, UnicodeFromPath(fs::canonical(folder.Path() / "clip.wav")));
            EXPECT_FALSE(status.startsWith(ToQString(_QBFailedToPlay))) << status.toStdString();
        } else {
            EXPECT_EQ(fake->play_calls, before);
            EXPECT_TRUE(status.startsWith(ToQString(_QBFailedToPlay))) << status.toStdString();
            EXPECT_TRUE(status.contains(QStringLiteral("other.wav"))) << status.toStdString();
        }
        // The page stays: a media cell does not open the source text.
        EXPECT_EQ(window->Pager().currentIndex(), kPageConcordance);
    }
    SetMediaMarkers(kept);
}

TEST_F(MainWindowSourceTextTest, SameNamedCompanionTextsShowTheirLinesInTheExtraGrid) {
    TTempFolder folder;
    WriteBytes(folder.Path() / "talk.txt", UnicodeToUTF8(SevenLines()));
    // Of the companions, this one has a line for the tag "t 3" and one for another tag, the Hebrew
    // one has a line for "t 3" in UTF-16, and the French one has none. Two lines are therefore
    // expected in the grid: one English, one Hebrew.
    WriteBytes(folder.Path() / "talk.en_srt", "<t 3> the time m3 has come\n<t 4> and then\n");
    WriteBytes(folder.Path() / "talk.he_srt",
               EncodeUTF16LEWithBOM(u"<t 3> \u05D4\u05D6\u05DE\u05DF \u05D4\u05D2\u05D9\u05E2\n"));
    WriteBytes(folder.Path() / "talk.fr_srt", "<t 9> rien\n");
    RunTimeOver(folder.Path());
    TConcordanceList& list = window->Document()->ConcordanceList();
    list.Line(0)->MutableData().SetTagContext(u"<t 3>");
    TFormTextStringGridExtra& extra = ExtraTextGridWindow();
    // The window is shared by the process, so it is emptied and hidden first. If it is visible
    // later, this test made it so.
    extra.ClearLines();
    extra.hide();

    // Without media tags in the tag settings nothing is shown.
    TQBAdvStringGrid& grid = ConcGrid().Grid();
    window->ShowSameFilenameTextFiles(grid, 3, 1);
    EXPECT_FALSE(extra.isVisible());

    TTextTagHandler& tags = *window->Document()->RunTextTagHandler();
    tags.AddFromTextLine(u"<t *> /play media");
    // The added tag is prepared before the handler is asked whether it has media tags, the
    // condition under which the command shows anything.
    tags.PrepareTagsToKeep();
    ASSERT_TRUE(tags.HasMediaTags());
    grid.SelectCell(1, grid.FixedRows());
    grid.PostCommand(75);
    QApplication::processEvents();
    EXPECT_TRUE(extra.isVisible());
    const TArrayOfStringlistAndColour& lines = extra.Model().AStringArray();
    ASSERT_EQ(lines.size(), 2u);
    std::vector<UnicodeString> shown;
    for (const TStringlistAndColour_rec& line : lines)
        shown.push_back((*line.Stringlist)[0]);
    // Looks for a line by its content, so the test does not depend on the order in which the
    // companion files are found.
    auto shows = [&shown](UnicodeStringView text) {
        return std::any_of(shown.begin(), shown.end(),
                           [text](const UnicodeString& line) { return line.find(text) != UnicodeString::npos; });
    };
    EXPECT_TRUE(shows(u"<t 3> \u05D4\u05D6\u05DE\u05DF"));
    EXPECT_TRUE(shows(u"<t 3> the time m3"));
    extra.hide();
}

TEST_F(MainWindowSourceTextTest, ADoubleClickOnAPlotRowsPlotListsItsHitsPositionsButNotOnTheOverallRow) {
    TTempFolder folder;
    WriteBytes(folder.Path() / "talk.txt", UnicodeToUTF8(SevenLines()));
    RunTimeOver(folder.Path());
    window->Pager().setCurrentIndex(kPagePlot);
    QApplication::processEvents();
    TConcPlotList* plot = window->Document()->ConcPlotList();
    ASSERT_NE(plot, nullptr);
    TGridWidget& widget = window->GridWidget(kPagePlot);
    TQBAdvStringGrid& grid = widget.Grid();
    ASSERT_EQ(grid.CurrentQBList(), plot);
    const int32_t plot_column = GridColumnOf(grid, 6);
    ASSERT_GE(plot_column, 0);
    TFormLemmaShower& shower = SmallGridDialogs().LemmaShower();
    // This dialog is shared too: cleared and hidden here so that neither old lines nor an old
    // window can pass for the result of the double click.
    shower.SetLines({});
    shower.hide();
    // With a single text there are at most two rows, the text's own and perhaps an overall one, in
    // either order. Asking for a row that is not there throws, which ends the search.
    int32_t overall = -1;
    int32_t text_row = -1;
    // The rows there are (an overall row only when the settings want one).
    for (int32_t row = 0; row < 2; ++row) {
        try {
            (plot->CPlotDatum(row).IsOverallEntry ? overall : text_row) = row;
        } catch (const std::exception&) {
            break;
        }
    }
    ASSERT_GE(text_row, 0);
    // Takes a list row counted from 0, unlike DoubleClickRow, so the fixed rows are added without
    // taking one off.
    auto double_click = [&](int32_t list_row) {
        const TGridRect rect = grid.CellRect(plot_column, grid.FixedRows() + list_row);
        const QPoint centre((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2);
        QTest::mouseClick(widget.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(widget.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QApplication::processEvents();
        QApplication::processEvents();
    };
    if (overall >= 0) {
        double_click(overall);
        EXPECT_FALSE(shower.isVisible());
    }
    double_click(text_row);
    ASSERT_TRUE(shower.isVisible());
    // One line a hit: its word number in the text, in ascending order.
    TConcordanceList& list = window->Document()->ConcordanceList();
    std::vector<int32_t> words;
    for (int32_t i = 0; i < list.Count(); ++i)
        words.push_back(list.Line(i)->data().word_num);
    // Sorted as numbers before they become text. Sorted as strings, "10" would come before "9".
    std::sort(words.begin(), words.end());
    std::vector<UnicodeString> expected;
    for (const int32_t word : words)
        expected.push_back(Num(word));
    EXPECT_EQ(shower.Lines(), expected);
    shower.hide();
}

} // namespace
} // namespace phrasel::testing_support
