// A linguist's whole session through the real main window, offscreen, one test per step: the
// texts chosen, "time" searched with the context word "the", the lines sorted on L1 then R1
// through the sort dialog, lines deleted and marked and one deletion undone, the concordance saved
// through the save dialog, closed, opened again from the last-file item with every page's rows as
// they were, a line's source text shown, exported to .xlsx, RTF and text and read back, printed to
// PDF after the preview, the exports and the printing going through the window's own outputs.
// It starts with the getting-started window; the lists computed from the lines (collocates,
// patterns, clusters, plot, timeline) are checked against a count of the test's own, and Help leads
// to the user's guide.
// Each test plays the steps before its own, so that each runs alone. The error paths: an
// unreadable text, a save that runs out of room and a damaged results file, each named in its
// message with nothing lost.
//
// The corpus is written by the test: a few texts whose hits of "time" lie more than the context
// horizons apart, so that the expected lines follow from a plain count of the words.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "app/cluster_settings_dialog.h"
#include "app/main_window.h"
#include "app/main_window_output.h"
#include "app/plot_settings_dialog.h"
#include "app/screenshots/session_steps.h"
#include "app/sort_dialog.h"
#include "app/start_wizard_form.h"
#include "ui/source_text_view.h"
#include "documents/stored_file_rec.h"
#include "engine/clusters.h"
#include "engine/collocates.h"
#include "engine/conc_document.h"
#include "engine/conc_lines.h"
#include "engine/conc_plot.h"
#include "engine/patterns.h"
#include "engine/timeline.h"
#include "framework/result_list_parts.h"
#include "grid/grid_export.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "platform/zipfile.h"
#include "shell/command_router.h"
#include "shell/help_topics.h"
#include "shell/menu_data_module.h"
#include "shell/popup_menus.h"
#include "text/chosen_texts.h"
#include "text/search_words.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/temp_home.h"
#include "ui/grid_print_output.h"
#include "ui/grid_widget.h"
#include "ui/popup_menu.h"
#include "ui/print_preview.h"
#include "ui/qt_strings.h"
#include "ui/status_bar.h"
#include "ui/status_panels.h"

namespace phrasel::testing_support {
namespace {

namespace fs = std::filesystem;

// Words that are neither the search word nor the context word, nor start like them.
const char* const kFiller[] = {"river",  "stone",  "cloud",  "paper",  "garden", "window", "yellow",
                               "market", "silver", "pocket", "basket", "ladder", "morning", "winter",
                               "candle", "button", "meadow", "forest", "bridge", "harbor"};

// One hit: the words either side and whether "the" stands just before the left one.
struct THit {
    const char* left;
    const char* right;
    bool with_the;
};

// Three texts (one in a sub-folder); L1 and R1 repeat, so that the second sort stage decides ties.
const std::map<std::string, std::vector<THit>> kTexts = {
    {"one.txt", {{"by", "again", true}, {"at", "for", true}, {"in", "was", false}, {"at", "again", true}}},
    {"two.txt", {{"by", "and", true}, {"at", "and", false}, {"in", "for", true}}},
    {"more/three.txt", {{"at", "again", true}, {"by", "again", true}, {"in", "and", true}, {"by", "for", false}}},
};

std::string TextOf(const std::vector<THit>& hits) {
    std::string text;
    for (const THit& hit : hits) {
        for (const char* word : kFiller)
            text += std::string(word) + " ";
        if (hit.with_the)
            text += "the ";
        text += std::string(hit.left) + " time " + hit.right + ".\n";
    }
    for (const char* word : kFiller)
        text += std::string(word) + " ";
    return text + "end.\n";
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            word += static_cast<char>(c | 0x20);
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// The hits of "time" with "the" within horizon words on either side, counted in the text.
int32_t HitsWithContext(const std::string& text, int32_t horizon) {
    const std::vector<std::string> words = Words(text);
    int32_t hits = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] != "time")
            continue;
        const size_t from = i >= static_cast<size_t>(horizon) ? i - static_cast<size_t>(horizon) : 0;
        const size_t to = std::min(words.size() - 1, i + static_cast<size_t>(horizon));
        for (size_t j = from; j <= to; ++j)
            if (j != i && words[j] == "the") {
                ++hits;
                break;
            }
    }
    return hits;
}

// A concordance line as the test counts it: the words of its text around the hit, by offset from
// the hit (negative to the left), as far as span words either side.
struct TCountedLine {
    std::string file;
    std::map<int32_t, std::string> at;
};

// The hits of "time" with "the" within horizon words, each with its words up to span either side.
std::vector<TCountedLine> CountedLinesOf(const std::string& file, const std::string& text, int32_t horizon,
                                         int32_t span) {
    const std::vector<std::string> words = Words(text);
    std::vector<TCountedLine> lines;
    const auto n = static_cast<int32_t>(words.size());
    for (int32_t i = 0; i < n; ++i) {
        if (words[static_cast<size_t>(i)] != "time")
            continue;
        bool with_context = false;
        for (int32_t j = std::max(0, i - horizon); j <= std::min(n - 1, i + horizon); ++j)
            with_context = with_context || (j != i && words[static_cast<size_t>(j)] == "the");
        if (!with_context)
            continue;
        TCountedLine line{file, {}};
        for (int32_t k = std::max(0, i - span); k <= std::min(n - 1, i + span); ++k)
            line.at[k - i] = words[static_cast<size_t>(k)];
        lines.push_back(std::move(line));
    }
    return lines;
}

bool SameWord(UnicodeStringView shown, const std::string& word) {
    return QString::compare(ToQString(shown), QString::fromStdString(word), Qt::CaseInsensitive) == 0;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The words either side of "time" in a shown line; empty when the text holds no hit.
std::pair<QString, QString> L1AndR1(const QString& text) {
    static const QRegularExpression hit(QStringLiteral("\\b([a-z]+)\\W+time\\W+([a-z]+)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = hit.match(text);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toLower(), match.captured(2).toLower()};
}

using TPageRows = std::vector<std::vector<QString>>;

// Every cell text of a grid as its model shows it.
TPageRows RowsOf(TGridWidget& widget) {
    TGridTableModel& model = widget.Model();
    TPageRows rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        std::vector<QString> row;
        for (int c = 0; c < model.columnCount(); ++c)
            row.push_back(model.data(model.index(r, c)).toString());
        rows.push_back(std::move(row));
    }
    return rows;
}

// The cells of the rows of an .xlsx sheet, read from its XML (inline strings, shared strings and
// numbers), in the sheet's order.
std::vector<std::vector<std::string>> ReadWorkbookSheet(const fs::path& book) {
    TZipFile zip;
    EXPECT_TRUE(zip.Open(UnicodeFromPath(book), TZipFile::TOpenMode::zomRead));
    const auto entry = [&zip](const char* name) {
        std::string bytes;
        const int64_t index = zip.FindEntry(UTF8ToUnicode(name));
        if (index >= 0) {
            EXPECT_TRUE(zip.ReadEntry(index, bytes));
        }
        return bytes;
    };
    const auto unescape = [](std::string s) {
        const std::pair<const char*, const char*> entities[] = {
            {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
        for (const auto& [from, to] : entities)
            for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
                s.replace(at, std::char_traits<char>::length(from), to);
        return s;
    };
    // The texts of the <t> elements inside a piece of XML, joined.
    const auto texts = [&unescape](const std::string& xml) {
        std::string out;
        for (size_t at = xml.find("<t"); at != std::string::npos; at = xml.find("<t", at + 1)) {
            if (xml.compare(at, 3, "<t>") != 0 && xml.compare(at, 3, "<t ") != 0)
                continue;
            const size_t open_end = xml.find('>', at);
            const size_t close = xml.find("</t>", open_end);
            if (open_end == std::string::npos || close == std::string::npos)
                break;
            out += unescape(xml.substr(open_end + 1, close - open_end - 1));
        }
        return out;
    };
    std::vector<std::string> shared;
    const std::string strings = entry("xl/sharedStrings.xml");
    for (size_t at = strings.find("<si>"); at != std::string::npos; at = strings.find("<si>", at + 1))
        shared.push_back(texts(strings.substr(at, strings.find("</si>", at) - at)));
    const std::string sheet = entry("xl/worksheets/sheet1.xml");
    std::vector<std::vector<std::string>> rows;
    for (size_t at = sheet.find("<row"); at != std::string::npos; at = sheet.find("<row", at + 1)) {
        const size_t end = sheet.find("</row>", at);
        const std::string row_xml = sheet.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::vector<std::string> cells;
        for (size_t c = row_xml.find("<c "); c != std::string::npos; c = row_xml.find("<c ", c + 1)) {
            const size_t cell_end = row_xml.find("</c>", c);
            const std::string cell = row_xml.substr(c, cell_end == std::string::npos ? std::string::npos : cell_end - c);
            const std::string head = cell.substr(0, cell.find('>'));
            if (head.find("t=\"inlineStr\"") != std::string::npos) {
                cells.push_back(texts(cell));
            } else {
                const size_t v = cell.find("<v>");
                const std::string value =
                    v == std::string::npos ? std::string() : cell.substr(v + 3, cell.find("</v>", v) - v - 3);
                if (head.find("t=\"s\"") != std::string::npos && !value.empty()) {
                    const size_t index = static_cast<size_t>(std::stoul(value));
                    cells.push_back(index < shared.size() ? shared[index] : std::string());
                } else {
                    cells.push_back(unescape(value));
                }
            }
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

// The plain text of an RTF file: groups, control words and control symbols dropped.
std::string RtfPlainText(const std::string& rtf) {
    std::string out;
    for (size_t i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '{' || c == '}' || c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 < rtf.size() && !std::isalpha(static_cast<unsigned char>(rtf[i + 1]))) {
            // \\, \{, \} stand for themselves; other symbols (\~, \') are dropped with their value.
            const char next = rtf[++i];
            if (next == '\\' || next == '{' || next == '}')
                out += next;
            else if (next == '\'')
                i += 2;
            continue;
        }
        size_t j = i + 1;
        while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j])))
            ++j;
        const std::string word = rtf.substr(i + 1, j - i - 1);
        while (j < rtf.size() && (rtf[j] == '-' || std::isdigit(static_cast<unsigned char>(rtf[j]))))
            ++j;
        if (j < rtf.size() && rtf[j] == ' ')
            ++j;
        if (word == "par" || word == "line" || word == "row")
            out += '\n';
        else if (word == "cell" || word == "tab")
            out += '\t';
        i = j - 1;
    }
    return out;
}

// A UTF-16 LE text (with its byte-order mark) as UTF-8.
std::string Utf16FileAsUtf8(const std::string& bytes) {
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

int32_t PdfPages(const std::string& pdf) {
    int32_t pages = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0)
            ++pages;
    return pages;
}

// The offscreen platform cannot give an open popup the keyboard and says so; any other message
// still goes to the handler that fails the test.
QtMessageHandler gOuterHandler = nullptr;
void AllowPopupKeyboardGrab(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("does not support grabbing the keyboard")))
        return;
    gOuterHandler(type, context, message);
}

class SessionTest : public MainWindowFixture {
protected:
    SessionTest() : MainWindowFixture(QSize(1100, 640)) {}

    void SetUp() override {
        for (const auto& [name, hits] : kTexts) {
            const fs::path path = corpus / name;
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << TextOf(hits);
        }
        MainWindowFixture::SetUp();
    }
    void AfterStartUp() override { GetConcSaveRec(settings_before); }
    // The context test stays off for the other tests of the program.
    void BeforeStartUpEnds() override { SetConcSaveRec(settings_before); }

    TQBAdvStringGrid& ConcordanceGrid() { return window->GridOf(kPageConcordance); }
    TConcordanceList& Lines() { return window->Document()->ConcordanceList(); }
    // The messages shown so far.
    std::vector<UnicodeString> Messages() const {
        std::vector<UnicodeString> texts;
        for (const auto& asked : dialogs->Asked)
            texts.push_back(asked.Request.Text);
        return texts;
    }
    bool SomeMessageNames(const fs::path& file) const {
        const UnicodeString name = UnicodeFromPath(file);
        for (const UnicodeString& text : Messages())
            if (text.find(name) != UnicodeString::npos)
                return true;
        return false;
    }
    // The lines the corpus gives, counted in its texts.
    int32_t ExpectedLines() const {
        int32_t lines = 0;
        for (const auto& [name, hits] : kTexts)
            lines += HitsWithContext(ReadBytes(corpus / name), DefaultConcSettings().context_horizons(kHorizonLeft));
        return lines;
    }
    // Every line the corpus gives, with the words around its hit.
    std::vector<TCountedLine> CountedLines(int32_t span) const {
        std::vector<TCountedLine> lines;
        for (const auto& [name, hits] : kTexts)
            for (TCountedLine& line : CountedLinesOf(name, ReadBytes(corpus / name),
                                                     DefaultConcSettings().context_horizons(kHorizonLeft), span))
                lines.push_back(std::move(line));
        return lines;
    }
    // L1 and R1 of each shown concordance line, in the grid's order.
    std::vector<std::pair<QString, QString>> ShownL1AndR1() {
        std::vector<std::pair<QString, QString>> shown;
        for (const auto& row : RowsOf(window->GridWidget(kPageConcordance)))
            for (const QString& cell : row)
                if (const auto words = L1AndR1(cell); !words.first.isEmpty()) {
                    shown.push_back(words);
                    break;
                }
        return shown;
    }
    // Every result page's rows, each page visited (as a user would, computing its list).
    std::vector<TPageRows> EveryPagesRows() {
        std::vector<TPageRows> pages;
        for (int32_t page = 0; page < kResultGridCount; ++page) {
            window->Pager().setCurrentIndex(page);
            QApplication::processEvents();
            pages.push_back(RowsOf(window->GridWidget(page)));
        }
        window->Pager().setCurrentIndex(kPageConcordance);
        QApplication::processEvents();
        return pages;
    }
    // A menu command, and the grid command it queues carried out.
    void Menu(int32_t command) {
        window->HandleMenuCommand(command);
        QApplication::processEvents();
        QApplication::processEvents();
    }
    void SelectLine(int32_t list_row) {
        TQBAdvStringGrid& grid = ConcordanceGrid();
        grid.SetCurrentCell(1, grid.GridRowOfDataRow(list_row + 1));
    }

    // ---- The steps ----
    // The texts chosen in an earlier session are kept (in the private folder): they go first.
    void ChooseTexts() {
        window->ChosenTexts().ClearThem();
        ASSERT_EQ(window->ChooseTextsOfFolder(UnicodeFromPath(corpus)), 3);
    }
    // "time" with the context word "the", started as the getting-started window starts a run.
    void SearchTimeWithContext() {
        ChooseTexts();
        ASSERT_TRUE(session_steps::StartRunWithContextWord(*window, words, context, u"time", u"the"));
        QApplication::processEvents();
    }
    // Column 1's heading opens the sort dialog: L1 (ascending), tied by R1 (ascending).
    void SortOnL1ThenR1() {
        SearchTimeWithContext();
        bool answered = false;
        session_steps::WhenModal<TConcSortForm>([&answered](TConcSortForm& form) {
            answered = true;
            session_steps::AnswerSortOnL1ThenR1(form);
        });
        ConcordanceGrid().SortByColumn(1);
        QApplication::processEvents();
        ASSERT_TRUE(answered) << "the sort dialog did not open";
    }
    // Lines 1 and 3 deleted, line 2 marked "A" by typing in the Set column's key mode, and the
    // last deletion undone.
    void DeleteMarkAndUndo() {
        SortOnL1ThenR1();
        ASSERT_GE(Lines().Count(), 4);
        SelectLine(0);
        Menu(12);
        SelectLine(2);
        Menu(12);
        SelectLine(1);
        QTest::keyClick(&window->GridWidget(kPageConcordance), Qt::Key_A);
        QApplication::processEvents();
        Menu(82);
    }
    fs::path SavedName() const { return out.Path() / "session.cnc"; }
    // Close (Ctrl+W) asks whether to save the changed result; Yes, and the save dialog asks for a
    // name, since the result has none yet. (File > Save, Ctrl+F2, reaches no save routine yet.)
    // rows_before gets every page's rows before the result is saved.
    void SaveOnClosing(std::vector<TPageRows>* rows_before = nullptr) {
        DeleteMarkAndUndo();
        if (rows_before)
            *rows_before = EveryPagesRows();
        const QString name = QString::fromStdString(SavedName().string());
        bool answered = false;
        session_steps::WhenModal<QFileDialog>([this, &answered, name](QFileDialog& dialog) {
            answered = true;
            const QStringList selected = dialog.selectedFiles();
            proposed_name = selected.isEmpty() ? QString() : selected.front();
            session_steps::AnswerSaveDialog(dialog, name);
        });
        dialogs->Answers.push_back(TModalResult::Yes);
        asked_before_closing = dialogs->Asked.size();
        Menu(26);
        ASSERT_TRUE(answered) << "the save dialog did not open";
        ASSERT_EQ(window->Document(), nullptr) << "the result did not close";
    }
    // The session up to the result saved, closed and opened again from the last-file item.
    void SaveCloseAndOpenAgain() {
        SaveOnClosing();
        CloseAndOpenTheLastFile();
        ASSERT_NE(window->Document(), nullptr);
    }
    // The name panel's popup (a right click), its last-file item.
    void CloseAndOpenTheLastFile() {
        ASSERT_EQ(window->Document(), nullptr);
        QLabel* panel = window->findChild<QLabel*>(QStringLiteral("toolNamePanel"));
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
        gOuterHandler = qInstallMessageHandler(AllowPopupKeyboardGrab);
        const QPoint at(panel->width() / 2, panel->height() / 2);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, panel->mapToGlobal(at));
        QApplication::sendEvent(panel, &click);
        QApplication::processEvents();
        TPopupMenu& popup = window->LastFilePopup();
        const bool shown = popup.isVisible();
        QAction* item = popup.ActionOfItem(*window->SmallHandlers().PopupMenus().Lastfile1);
        if (shown && item) {
            item->trigger();
            popup.close();
        }
        QApplication::processEvents();
        qInstallMessageHandler(gOuterHandler);
        ASSERT_TRUE(shown) << "no last-file popup on the name panel";
        ASSERT_NE(item, nullptr);
    }

    TTempFolder corpus_folder{"phrasel_session_corpus"};
    const fs::path corpus = corpus_folder.Path();
    TTempFolder out{"phrasel_session_out"};
    TConcSettingsRec32 settings_before;
    size_t asked_before_closing = 0;
    // The name the save dialog proposed.
    QString proposed_name;
    TSearchWordItems words;
    TContextWordItems context;
};

TEST_F(SessionTest, Step00StartsWithTheGettingStartedWindow) {
    // Nothing chosen yet (New reads the chosen texts back from the private folder).
    window->ChosenTexts().ClearThem();
    window->ChosenTexts().SavedToTempFile();
    Menu(8);
    TFormStartWizardC& wizard = window->StartWizard();
    ASSERT_TRUE(wizard.isVisible()) << "New did not show the getting-started window";
    EXPECT_EQ(wizard.PageControl1->currentIndex(), 0) << "no texts chosen: the texts page comes first";

    // Its "Choose Text Files" asks for a folder; the corpus is given, with its sub-folder.
    bool answered = false;
    const QString folder = QString::fromStdString(corpus.string());
    session_steps::WhenModal<QFileDialog>([&answered, folder](QFileDialog& dialog) {
        answered = true;
        session_steps::AnswerSaveDialog(dialog, folder);
    });
    wizard.ChooseTextsButton->click();
    QApplication::processEvents();
    ASSERT_TRUE(answered) << "Choose Text Files asked for no folder";
    EXPECT_EQ(window->ChosenTexts().FileCount(), 3);
    EXPECT_EQ(FromQString(wizard.LabelTexts->text()), Format(_QBYouHaveNTextsChosen, {3.0}));

    // The search word and the context word typed into its boxes, then OK.
    wizard.PageControl1->setCurrentIndex(1);
    wizard.ElComboBoxSWs->setEditText(QStringLiteral("time"));
    wizard.EditContextWord->setEditText(QStringLiteral("the"));
    wizard.ButtonOK->click();
    QApplication::processEvents();
    EXPECT_FALSE(wizard.isVisible());
    ASSERT_NE(window->Document(), nullptr) << "OK made no concordance";
    EXPECT_EQ(Lines().Count(), ExpectedLines());
    EXPECT_EQ(static_cast<int32_t>(ShownL1AndR1().size()), ExpectedLines());
    EXPECT_EQ(ConcordanceGrid().CurrentQBList(), &Lines());
    EXPECT_EQ(window->Pager().currentIndex(), kPageConcordance);
}

TEST_F(SessionTest, Step01ChoosesTheTexts) {
    ChooseTexts();
    EXPECT_EQ(window->ChosenTexts().FileCount(), 3);
}

TEST_F(SessionTest, Step02SearchesTimeWithTheContextWordThe) {
    SearchTimeWithContext();
    const int32_t expected = ExpectedLines();
    ASSERT_EQ(expected, 8) << "the corpus was meant to give 8 such lines";
    EXPECT_EQ(Lines().Count(), expected);
    EXPECT_EQ(static_cast<int32_t>(ShownL1AndR1().size()), expected);
    QLabel* count = window->StatusBarWidget().PanelLabel(kPanelThisPercent);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(FromQString(count->text()), Format(_QBNEntries, {static_cast<int64_t>(expected)}));
    EXPECT_EQ(window->Pager().currentIndex(), kPageConcordance);
}

TEST_F(SessionTest, Step03SortsOnL1ThenR1) {
    SortOnL1ThenR1();
    const auto shown = ShownL1AndR1();
    ASSERT_EQ(static_cast<int32_t>(shown.size()), ExpectedLines());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "not in the order of L1, then R1";
    // The ties on L1 exist, so that R1 decided something.
    EXPECT_NE(std::adjacent_find(shown.begin(), shown.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
              shown.end());
}

TEST_F(SessionTest, Step04DeletesAndMarksLinesAndUndoesOneDeletion) {
    DeleteMarkAndUndo();
    TConcordanceList& lines = Lines();
    std::vector<int32_t> deleted;
    for (int32_t i = 0; i < lines.Count(); ++i)
        if (lines.GetDeleted(i))
            deleted.push_back(i);
    EXPECT_EQ(deleted, std::vector<int32_t>{0}) << "the second deletion is the one undone";
    const UnicodeString category = lines.GetACategoryString(1, PredefinedSetColumnNumber(kConcordanceListType));
    EXPECT_TRUE(category == u"A" || category == u"a") << UnicodeToUTF8(category);
    EXPECT_EQ(lines.Count(), ExpectedLines()) << "a deleted line stays until it is zapped";
}

TEST_F(SessionTest, Step05SavesTheConcordanceOnClosingThroughTheSaveDialog) {
    SaveOnClosing();
    ASSERT_TRUE(fs::exists(SavedName())) << "the last file is " << UnicodeToUTF8(GetLastFileName(kToolConcordance));
    EXPECT_EQ(GetLastFileName(kToolConcordance), UnicodeFromPath(SavedName()));
    // The save question, then the message that names the file saved; nothing else.
    ASSERT_EQ(dialogs->Asked.size(), asked_before_closing + 2);
    EXPECT_EQ(dialogs->Asked[asked_before_closing].Kind, TScriptedDialogService::TAskKind::Confirm)
        << "no save question";
    EXPECT_EQ(dialogs->Asked.back().Kind, TScriptedDialogService::TAskKind::Message);
    EXPECT_TRUE(SomeMessageNames(SavedName()));
    // The proposed name: the texts' folder by its name (its sub-folder within it), then the words.
    EXPECT_EQ(fs::path(proposed_name.toStdString()).stem().string(),
              "files in " + corpus.filename().string() + "_time-the");
    QLabel* panel = window->findChild<QLabel*>(QStringLiteral("toolNamePanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(SessionTest, Step06OpensTheLastFileWithEveryPageAsItWas) {
    std::vector<TPageRows> before;
    SaveOnClosing(&before);
    CloseAndOpenTheLastFile();
    ASSERT_NE(window->Document(), nullptr);
    EXPECT_EQ(StoredFileRec().filename, UnicodeFromPath(SavedName()));
    // Opened unchanged: closing asks nothing.
    const size_t asked = dialogs->Asked.size();
    EXPECT_EQ(window->AskWhetherToSave(), kSaveGoOn);
    EXPECT_EQ(dialogs->Asked.size(), asked);
    const std::vector<TPageRows> after = EveryPagesRows();
    ASSERT_EQ(after.size(), before.size());
    for (size_t page = 0; page < before.size(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        ASSERT_EQ(after[page].size(), before[page].size());
        for (size_t row = 0; row < before[page].size(); ++row)
            for (size_t col = 0; col < before[page][row].size() && col < after[page][row].size(); ++col)
                EXPECT_EQ(after[page][row][col].toStdString(), before[page][row][col].toStdString())
                    << "row " << row << ", column " << col;
    }
    EXPECT_FALSE(before[kPageConcordance].empty());
    EXPECT_TRUE(Lines().GetDeleted(0));
    EXPECT_FALSE(Lines().GetDeleted(2));
    EXPECT_FALSE(Lines().GetACategoryString(1, PredefinedSetColumnNumber(kConcordanceListType)).empty());
}

TEST_F(SessionTest, Step06bShowsTheSourceTextOfTheCurrentLine) {
    SaveCloseAndOpenAgain();
    SelectLine(1);
    // View > Source text (F7) on the source-text page shows the text of the lines' current row; on
    // the lines' page the command goes to the grid, whose source-text event nothing binds yet.
    // (Turning to the page moves the lines' current row, so the row is read after the turn.)
    window->Pager().setCurrentIndex(kPageSourceText);
    QApplication::processEvents();
    const int32_t line = ConcordanceGrid().RowToQBBaseListRow();
    ASSERT_GE(line, 0);
    const UnicodeString file = window->Document()->SourceFileName(Lines().Line(line)->data().filename_num);
    window->HandleMenuCommand(kCommandSourceText);
    QApplication::processEvents();
    EXPECT_EQ(window->Pager().currentIndex(), kPageSourceText);
    EXPECT_EQ(window->SourceTextView().toPlainText().toStdString(), ReadBytes(UnicodeToUTF8(file)));
    EXPECT_EQ(FromQString(window->windowTitle()), file);
}

TEST_F(SessionTest, Step06cTheDerivedListsFromTheMenuHoldTheCountsOfTheLines) {
    SearchTimeWithContext();
    T_WholePhraselHolder& document = *window->Document();
    const std::vector<TCountedLine> lines = CountedLines(25);
    ASSERT_EQ(static_cast<int32_t>(lines.size()), ExpectedLines());
    // The lines whose words from offset `from` on are `words`.
    const auto lines_with = [&lines](int32_t from, std::vector<std::string> words) {
        int32_t n = 0;
        for (const TCountedLine& line : lines) {
            bool all = true;
            for (size_t k = 0; k < words.size(); ++k) {
                const auto at = line.at.find(from + static_cast<int32_t>(k));
                all = all && at != line.at.end() && at->second == words[k];
            }
            n += all ? 1 : 0;
        }
        return n;
    };
    // A command of the Compute menu on a page, its dialog (if any) answered with OK.
    const auto compute = [this](int32_t page, int32_t command) {
        window->Pager().setCurrentIndex(page);
        QApplication::processEvents();
        window->HandleMenuCommand(command);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };

    {
        SCOPED_TRACE("collocates (Compute > Collocates)");
        compute(kPageCollocates, 34);
        TCollocateList* collocates = document.CollocateList();
        ASSERT_NE(collocates, nullptr);
        EXPECT_EQ(window->GridOf(kPageCollocates).CurrentQBList(), collocates);
        const int32_t left = document.Settings().CollocateHorizons(0);
        ASSERT_GE(left, 2);
        const std::pair<const char*, int32_t> words[] = {{"again", 1}, {"the", -2}, {"by", -1}};
        for (const auto& [word, offset] : words) {
            SCOPED_TRACE(word);
            int32_t row = -1;
            for (int32_t i = 0; i < collocates->Count() && row < 0; ++i)
                if (SameWord(collocates->Collocate(i)->data.w, word))
                    row = i;
            ASSERT_GE(row, 0) << "not a collocate";
            const TCollocateEntryRec32& entry = collocates->Collocate(row)->data;
            // Each word of the corpus stands at one place only around the hits.
            EXPECT_EQ(entry.freqs[static_cast<size_t>(left + offset)], lines_with(offset, {word}));
            EXPECT_EQ(entry.total, lines_with(offset, {word}));
        }
    }
    {
        SCOPED_TRACE("patterns (Compute > Patterns)");
        compute(kPagePatterns, 44);
        TPatternsList* patterns = document.PatternsList();
        ASSERT_NE(patterns, nullptr);
        ASSERT_GT(patterns->Count(), 0);
        EXPECT_EQ(window->GridOf(kPagePatterns).CurrentQBList(), patterns);
        // The most frequent word right of the hit leads its column: "again" of 4 lines.
        std::map<std::string, int32_t> r1;
        for (const TCountedLine& line : lines)
            ++r1[line.at.at(1)];
        const auto top = std::max_element(r1.begin(), r1.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
        const TPatternEntryRec row = patterns->PatternData(0);
        const auto r1_index = static_cast<size_t>(PatternIndexOfCode(51));
        EXPECT_TRUE(SameWord(row.ws[r1_index], top->first)) << UnicodeToUTF8(row.ws[r1_index]);
        EXPECT_EQ(row.freqs[r1_index], top->second);
    }
    {
        SCOPED_TRACE("clusters (Compute > Clusters, its settings: three words, seen twice or more)");
        bool answered = false;
        session_steps::WhenModal<TClusterDlg>([&answered](TClusterDlg& dialog) {
            answered = true;
            dialog.ElSpinEditNInCluster1->setValue(3);
            dialog.ElSpinEditNInCluster2->setValue(3);
            dialog.ElSpinEditMinFreq->setValue(2);
            dialog.BtnOK->click();
        });
        compute(kPageClusters, 42);
        ASSERT_TRUE(answered) << "no cluster settings";
        TConcordanceClusterList* clusters = document.ClusterList();
        ASSERT_NE(clusters, nullptr);
        ASSERT_GE(document.Settings().cluster_horizons(kHorizonLeft), 2);
        EXPECT_EQ(window->Pager().currentIndex(), kPageClusters);
        const std::vector<std::string> wanted[] = {{"the", "by", "time"}, {"the", "at", "time"}};
        for (const auto& words : wanted) {
            const std::string text = words[0] + " " + words[1] + " " + words[2];
            SCOPED_TRACE(text);
            int32_t found = -1;
            for (int32_t i = 0; i < clusters->Count() && found < 0; ++i)
                if (SameWord(clusters->ClusterData(i).line, text))
                    found = clusters->ClusterData(i).frequency;
            EXPECT_EQ(found, lines_with(-2, words));
        }
    }
    {
        SCOPED_TRACE("plot (Compute > Plot, its sets: each text and the search word on its own)");
        bool answered = false;
        session_steps::WhenModal<TConcPlottingDlg>([&answered](TConcPlottingDlg& dialog) {
            answered = true;
            dialog.Files.separated->click();
            dialog.SWs.separated->click();
            dialog.BtnOK->click();
        });
        compute(kPagePlot, 39);
        ASSERT_TRUE(answered) << "no plot settings";
        TConcPlotList* plot = document.ConcPlotList();
        ASSERT_NE(plot, nullptr);
        EXPECT_EQ(window->GridOf(kPagePlot).CurrentQBList(), plot);
        int32_t rows = 0;
        // With the overall row shown it is data row 0, before the others.
        for (int32_t i = 0; i < plot->Count() + plot->OverallCount(); ++i) {
            const TVersion21PlotEntryRec& row = plot->CPlotDatum(i);
            if (row.IsOverallEntry)
                continue;
            ++rows;
            // A set of one text is labelled with the text's name.
            std::string name;
            for (const auto& [text, hits] : kTexts)
                if (SameWord(row.plot_filename, fs::path(text).stem().string()))
                    name = text;
            SCOPED_TRACE(UnicodeToUTF8(row.plot_filename));
            ASSERT_FALSE(name.empty()) << "a row of no text";
            int32_t hits = 0;
            for (const TCountedLine& line : lines)
                hits += line.file == name ? 1 : 0;
            EXPECT_EQ(row.hits, hits);
            EXPECT_EQ(row.words_in_file, static_cast<int32_t>(Words(ReadBytes(corpus / name)).size()));
        }
        EXPECT_EQ(rows, 3) << "one row per text";
    }
    {
        SCOPED_TRACE("timeline (Compute > Timeline)");
        compute(kPageTimeline, 58);
        TTimelineList* timeline = document.TimeLineList();
        ASSERT_NE(timeline, nullptr);
        ASSERT_GE(timeline->Count(), 1);
        EXPECT_EQ(window->Pager().currentIndex(), kPageTimeline);
        // The texts were all written today: one period holds every hit and every word.
        uint32_t words = 0;
        for (const auto& [name, hits] : kTexts)
            words += static_cast<uint32_t>(Words(ReadBytes(corpus / name)).size());
        const TTimeLineDataRec& row = timeline->TimeLineData(0);
        EXPECT_EQ(row.hits, static_cast<uint32_t>(lines.size()));
        EXPECT_EQ(row.words, words);
    }
}

TEST_F(SessionTest, Step07ExportsTheConcordanceToAWorkbookRtfAndTextAndReadsThemBack) {
    // File > Save As > Excel spreadsheet, Rich Text (RTF) and Plain Text, through the window's own
    // grid outputs; only the save-as dialog is answered by the test.
    SaveCloseAndOpenAgain();
    const auto shown = ShownL1AndR1();
    ASSERT_EQ(static_cast<int32_t>(shown.size()), ExpectedLines());
    const fs::path book = out.Path() / "session.xlsx";
    const fs::path rtf = out.Path() / "session.rtf";
    const fs::path text = out.Path() / "session.txt";
    session_steps::TAnsweredSaveAs save_as;
    window->GridOutputs().SetSaveAsPort(&save_as);
    const std::tuple<int32_t, TGridExportFormat, fs::path> exports[] = {
        {28, TGridExportFormat::Excel, book}, {184, TGridExportFormat::RTF, rtf}, {2, TGridExportFormat::Text, text}};
    for (const auto& [command, format, file] : exports) {
        save_as.file = UnicodeFromPath(file);
        save_as.format = format;
        dialogs->Asked.clear();
        Menu(command);
        EXPECT_TRUE(fs::exists(file)) << "command " << command << " wrote no " << file;
        // A saved file is offered to open (answered no); no failure is shown.
        EXPECT_TRUE(SomeMessageNames(file)) << "command " << command;
    }
    window->GridOutputs().SetSaveAsPort(nullptr);
    EXPECT_EQ(save_as.shown, 3);

    // Each file gives the lines in the grid's order, each with its words either side of the hit.
    const auto lines_of = [](const std::vector<std::string>& rows) {
        std::vector<std::pair<QString, QString>> found;
        for (const std::string& row : rows)
            if (const auto words = L1AndR1(QString::fromStdString(row)); !words.first.isEmpty())
                found.push_back(words);
        return found;
    };
    std::vector<std::string> book_rows;
    for (const auto& cells : ReadWorkbookSheet(book)) {
        std::string joined;
        for (const std::string& cell : cells)
            joined += cell + "\t";
        book_rows.push_back(joined);
    }
    const auto split = [](const std::string& all) {
        std::vector<std::string> rows;
        size_t start = 0;
        for (size_t at = all.find('\n'); at != std::string::npos; at = all.find('\n', start = at + 1))
            rows.push_back(all.substr(start, at - start));
        rows.push_back(all.substr(start));
        return rows;
    };
    const std::string rtf_bytes = ReadBytes(rtf);
    EXPECT_EQ(rtf_bytes.rfind("{\\rtf", 0), 0U);
    const std::string text_bytes = ReadBytes(text);
    ASSERT_GE(text_bytes.size(), 2U);
    EXPECT_EQ(text_bytes.substr(0, 2), std::string("\xFF\xFE", 2)) << "UTF-16 with its byte-order mark";
    EXPECT_EQ(lines_of(book_rows), shown) << "the workbook";
    EXPECT_EQ(lines_of(split(RtfPlainText(rtf_bytes))), shown) << "the RTF";
    EXPECT_EQ(lines_of(split(Utf16FileAsUtf8(text_bytes))), shown) << "the text";
}

TEST_F(SessionTest, Step08PrintsToPdfAfterThePrintPreview) {
    // File > Print preview, then Print, through the window's own print output of the lines' grid;
    // the test answers the print dialog with a PDF file.
    SaveCloseAndOpenAgain();
    TQBAdvStringGrid& grid = ConcordanceGrid();
    TGridPrintOutput* output = window->GridOutputs().PrintOutputOf(grid);
    ASSERT_NE(output, nullptr) << "the window gave its lines no print output";
    const QString pdf = QString::fromStdString((out.Path() / "session.pdf").string());
    Menu(5);
    ASSERT_NE(output->PreviewForm(), nullptr);
    EXPECT_TRUE(output->PreviewForm()->isVisible());
    // The print dialog answered with all pages, the PDF printer chosen in it.
    bool asked_to_print = false;
    output->ChoosePrint = [&asked_to_print, pdf](QPrinter& printer, const QString&, int32_t, int32_t,
                                                 TPrintDialogChoice& choice) {
        asked_to_print = true;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        choice.range = TPrintRange::AllPages;
        return true;
    };
    // Columns past the page's width are left out only after a yes.
    dialogs->Answers.push_back(TModalResult::Yes);
    dialogs->Asked.clear();
    Menu(4);
    EXPECT_TRUE(asked_to_print) << "Print did not reach the print dialog";
    EXPECT_FALSE(output->LastSheets().empty());
    output->PreviewForm()->close();
    output->ChoosePrint = nullptr;
    const std::string bytes = ReadBytes(pdf.toStdString());
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0U);
    EXPECT_GE(PdfPages(bytes), 1);
}

// The help the window opens, recorded in place of the desktop's browser.
class TRecordedHelp : public THelpViewer {
public:
    bool OpenManualPage(UnicodeStringView file_name) override {
        pages.emplace_back(file_name);
        return true;
    }
    bool OpenAddress(UnicodeStringView address) override {
        addresses.emplace_back(address);
        return true;
    }
    std::vector<UnicodeString> pages;
    std::vector<UnicodeString> addresses;
};

TEST_F(SessionTest, Step09HelpOpensTheGettingStartedPageWhichLeadsToTheUsersGuide) {
    TRecordedHelp help;
    window->Module().SetHelpViewer(&help);
    Menu(144);
    window->Module().SetHelpViewer(nullptr);
    ASSERT_EQ(help.pages.size(), 1U) << "Help opened no page of the manual";
    const fs::path page = UnicodeToUTF8(help.pages[0]);
    EXPECT_EQ(page.filename(), UnicodeToUTF8(kDefaultHelpTopic) + UnicodeToUTF8(kHelpPageExtension));
    // Its link to the guide, followed from the page's folder, finds the guide and every picture.
    const std::string html = ReadBytes(page);
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]*user-guide\\.md)\""));
    const QRegularExpressionMatch found = link.match(QString::fromStdString(html));
    ASSERT_TRUE(found.hasMatch()) << "the getting-started page does not link to the user's guide";
    const fs::path guide = page.parent_path() / found.captured(1).toStdString();
    ASSERT_TRUE(fs::is_regular_file(guide)) << guide;
    const std::string text = ReadBytes(guide);
    EXPECT_EQ(text.rfind("# ", 0), 0U) << "not the guide";
    static const QRegularExpression picture(QStringLiteral("\\]\\((images/[^)]+)\\)"));
    int32_t pictures = 0;
    for (auto it = picture.globalMatch(QString::fromStdString(text)); it.hasNext(); ++pictures) {
        const fs::path file = guide.parent_path() / it.next().captured(1).toStdString();
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
    EXPECT_GT(pictures, 0);
}

// ---- Errors on the way ----

TEST_F(SessionTest, AnUnreadableTextIsNamedAndTheOtherTextsGiveTheirLines) {
    struct TCase {
        const char* name;
        std::function<bool(const fs::path&)> spoil; // false: the case cannot be made here
    };
    const TCase cases[] = {
        {"removed after it was chosen", [](const fs::path& p) { return fs::remove(p); }},
        {"a FIFO in its place",
         [](const fs::path& p) { return fs::remove(p) && ::mkfifo(p.c_str(), 0600) == 0; }},
        {"no permission to read",
         [](const fs::path& p) { return ::geteuid() != 0 && ::chmod(p.c_str(), 0) == 0; }},
    };
    const fs::path spoilt = corpus / "two.txt";
    const std::string good = ReadBytes(spoilt);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        window->Files().CloseData(true);
        ChooseTexts();
        if (!c.spoil(spoilt)) {
            std::cout << "[ SKIPPED  ] " << c.name << ": cannot be made as this user\n";
        } else {
            dialogs->Asked.clear();
            ASSERT_TRUE(window->RunConcordance({u"time"}));
            QApplication::processEvents();
            ASSERT_NE(window->Document(), nullptr);
            // The other two texts' hits, every one of them.
            const int32_t others = static_cast<int32_t>(kTexts.at("one.txt").size() + kTexts.at("more/three.txt").size());
            EXPECT_EQ(Lines().Count(), others);
            // One box, which names it.
            ASSERT_EQ(dialogs->Asked.size(), 1U) << "one message is enough";
            EXPECT_TRUE(SomeMessageNames(spoilt)) << "no message names " << spoilt;
        }
        std::error_code ec;
        fs::remove(spoilt, ec);
        std::ofstream(spoilt, std::ios::binary) << good;
    }
}

TEST_F(SessionTest, TextsThatCannotBeReadAreNamedTogetherInOneMessage) {
    ChooseTexts();
    const fs::path gone[] = {corpus / "one.txt", corpus / "more" / "three.txt"};
    for (const fs::path& file : gone)
        ASSERT_TRUE(fs::remove(file));
    dialogs->Asked.clear();
    ASSERT_TRUE(window->RunConcordance({u"time"}));
    QApplication::processEvents();
    ASSERT_NE(window->Document(), nullptr);
    EXPECT_EQ(Lines().Count(), static_cast<int32_t>(kTexts.at("two.txt").size()));
    ASSERT_EQ(dialogs->Asked.size(), 1U) << "a box per text, or more";
    for (const fs::path& file : gone)
        EXPECT_NE(dialogs->Asked[0].Request.Text.find(UnicodeFromPath(file)), UnicodeString::npos)
            << UnicodeToUTF8(dialogs->Asked[0].Request.Text);
}

TEST_F(SessionTest, ASaveThatRunsOutOfRoomIsNamedAndKeepsTheOldFileAndTheLines) {
    SaveCloseAndOpenAgain();
    const std::string saved = ReadBytes(SavedName());
    ASSERT_GT(saved.size(), 1000U);
    struct TCase {
        const char* name;
        fs::path file;
        // Makes the save fail and answers an undo; false when the case cannot be made here.
        std::function<bool(std::function<void()>& undo)> limit;
    };
    const fs::path read_only = out.Path() / "read-only";
    fs::create_directories(read_only);
    const TCase cases[] = {
        {"the file size limit (a full disk)", SavedName(),
         [&saved](std::function<void()>& undo) {
             rlimit old{};
             ::getrlimit(RLIMIT_FSIZE, &old);
             auto* previous = ::signal(SIGXFSZ, SIG_IGN);
             rlimit small = old;
             small.rlim_cur = saved.size() / 2;
             undo = [old, previous] {
                 ::setrlimit(RLIMIT_FSIZE, &old);
                 ::signal(SIGXFSZ, previous);
             };
             return ::setrlimit(RLIMIT_FSIZE, &small) == 0;
         }},
        {"a folder without write permission", read_only / "session.cnc",
         [&read_only](std::function<void()>& undo) {
             undo = [read_only] { ::chmod(read_only.c_str(), 0700); };
             return ::geteuid() != 0 && ::chmod(read_only.c_str(), 0500) == 0;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A change to save: another line deleted.
        SelectLine(3);
        Menu(12);
        const int32_t lines = Lines().Count();
        dialogs->Answers.push_back(TModalResult::Cancel);
        ASSERT_EQ(window->AskWhetherToSave(), kSaveCancelled) << "the deletion left nothing to save";
        const std::string before = fs::exists(c.file) ? ReadBytes(c.file) : std::string();
        dialogs->Asked.clear();
        std::function<void()> undo;
        if (!c.limit(undo)) {
            if (undo)
                undo();
            std::cout << "[ SKIPPED  ] " << c.name << ": cannot be made as this user\n";
            continue;
        }
        const bool ok = window->Files().F2SaveFilenameAlreadyKnown(&ConcordanceGrid(), UnicodeFromPath(c.file));
        undo();
        EXPECT_FALSE(ok);
        EXPECT_TRUE(SomeMessageNames(c.file)) << "no message names " << c.file;
        EXPECT_EQ(fs::exists(c.file) ? ReadBytes(c.file) : std::string(), before) << "the old file changed";
        ASSERT_NE(window->Document(), nullptr);
        EXPECT_EQ(Lines().Count(), lines);
        // Still unsaved: the question comes, and No lets the window go on.
        const size_t asked = dialogs->Asked.size();
        dialogs->Answers.push_back(TModalResult::Cancel);
        EXPECT_EQ(window->AskWhetherToSave(), kSaveCancelled);
        EXPECT_GT(dialogs->Asked.size(), asked);
    }
}

TEST_F(SessionTest, ADamagedResultsFileIsNamedAndTheOpenConcordanceStays) {
    SaveCloseAndOpenAgain();
    const std::string good = ReadBytes(SavedName());
    ASSERT_GT(good.size(), 200U);
    struct TCase {
        const char* name;
        std::string bytes;
        const char16_t* says; // what the message says of the file
    };
    const TCase cases[] = {
        {"cut short", good.substr(0, good.size() / 2), u"short or corrupt"},
        {"the header only", good.substr(0, 100), u"cut short or damaged"},
        {"cut inside its header", good.substr(0, 30), u"cut short or damaged"},
        {"empty", "", u"empty"},
    };
    const int32_t lines = Lines().Count();
    const fs::path damaged = out.Path() / "damaged.cnc";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << c.bytes;
        dialogs->Asked.clear();
        EXPECT_FALSE(window->Files().OpenNamedFile(UnicodeFromPath(damaged)));
        QApplication::processEvents();
        EXPECT_TRUE(SomeMessageNames(damaged)) << "no message names " << damaged;
        ASSERT_EQ(dialogs->Asked.size(), 1U);
        EXPECT_NE(dialogs->Asked[0].Request.Text.find(c.says), UnicodeString::npos)
            << UnicodeToUTF8(dialogs->Asked[0].Request.Text);
        ASSERT_NE(window->Document(), nullptr) << "the open concordance was lost";
        EXPECT_EQ(Lines().Count(), lines);
        EXPECT_EQ(StoredFileRec().filename, UnicodeFromPath(SavedName()));
        EXPECT_EQ(ConcordanceGrid().CurrentQBList(), &Lines());
    }
}

} // namespace
} // namespace phrasel::testing_support
