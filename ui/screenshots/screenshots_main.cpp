// phrasel-screenshots: renders every window and dialog of the user interface built so far into
// PNG files, on Qt's offscreen platform, so that the program can be looked at without a display.
//
//     phrasel-screenshots OUT_DIR CORPUS_DIR
//
// The sample form lists the texts of the corpus (their sizes and words, counted by a run over the
// corpus that reports its progress to the status bar) in each of a few visual styles; every named
// box is rendered as the Qt dialog service shows it; the status bar is shown in the middle of the
// run; the result grid is shown over a concordance of the corpus and each list derived from it.
// Each later window adds itself here.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDialogButtonBox>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/screenshots/batch_screenshots.h"
#include "app/screenshots/colour_categories_screenshots.h"
#include "app/screenshots/main_window_screenshots.h"
#include "app/screenshots/main_window_source_text_screenshots.h"
#include "app/screenshots/main_window_tags_screenshots.h"
#include "app/screenshots/main_window_derived_screenshots.h"
#include "app/screenshots/conc_dialogs_screenshots.h"
#include "app/screenshots/small_tool_windows_screenshots.h"
#include "app/screenshots/start_wizard_screenshots.h"
#include "app/screenshots/main_window_wizard_screenshots.h"
#include "app/screenshots/session_screenshots.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "ui/language_font.h"
#include "ui/screenshots/consistency_screenshots.h"
#include "ui/screenshots/columns_screenshots.h"
#include "ui/screenshots/grid_handlers_screenshots.h"
#include "ui/screenshots/grid_screenshots.h"
#include "ui/screenshots/media_player_screenshots.h"
#include "ui/screenshots/menu_screenshots.h"
#include "ui/screenshots/popup_menu_screenshots.h"
#include "ui/screenshots/search_replace_screenshots.h"
#include "ui/screenshots/text_line_grid_screenshots.h"
#include "ui/screenshots/small_dialogs_screenshots.h"
#include "ui/screenshots/word_cloud_screenshots.h"
#include "ui/screenshots/print_screenshots.h"
#include "ui/screenshots/rtl_grid_screenshots.h"
#include "ui/screenshots/result_file_dialogs_screenshots.h"
#include "ui/qt_dialog_service.h"
#include "ui/qt_strings.h"
#include "ui/save_as_dialog.h"
#include "ui/status_bar.h"
#include "ui/status_progress_sink.h"
#include "ui/stylable_form.h"
#include "ui/styled_column_listbox.h"
#include "ui/visual_styles.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

// The resolution at which the status panels are laid out and the window widths are worked out.
constexpr int kPixelsPerInch = 96;

// One row of the sample form's list, with the opening text that the form's memo shows for the
// first of them.
struct TCorpusText {
    UnicodeString name; // relative to the corpus folder
    uintmax_t bytes = 0;
    int64_t words = 0;
    UnicodeString start; // the first lines
};

// Takes ASCII letters and digits, the straight apostrophe and every code unit from 0xC0 up, which
// brings in the accented Latin letters. So "don't" is one word and "well-known" is two.
bool IsWordCharacter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'\'' ||
           c >= 0xC0;
}

// Reads every text of the corpus, counting its words, and reports the progress of the run; the
// run stops (as a user may stop one) after stop_after texts, so the status bar shows it halfway.
std::vector<TCorpusText> ReadCorpus(const fs::path& corpus, size_t stop_after) {
    std::vector<fs::path> files;
    // The iterator throws if the folder can't be opened; Run has checked before the call that it
    // is a folder. CORPUS.txt is the corpus's summary and not a text.
    for (const auto& entry : fs::recursive_directory_iterator(corpus))
        if (entry.is_regular_file() && entry.path().extension() == ".txt" &&
            entry.path().filename() != "CORPUS.txt")
            files.push_back(entry.path());
    // Sorting makes the text at which the reports stop, and the first text shown in the memo, the
    // same from run to run.
    std::sort(files.begin(), files.end());
    TProgressClass& progress = ProgressObject();
    progress.ClearAllAndShow({}, TShellOrTool::Tool);
    std::vector<TCorpusText> texts;
    int64_t running = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        // Binary mode keeps line ends untouched, so the length of bytes is the size of the file.
        std::ifstream in(files[i], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const UnicodeString text = DecodeTextFileBytes(bytes, 1252);
        TCorpusText one;
        one.name = UnicodeFromPath(fs::relative(files[i], corpus));
        one.bytes = bytes.size();
        bool in_word = false;
        for (char16_t c : text) {
            // A word is counted where it begins, at a word character that follows none: "old time"
            // counts at the o and at the t. A word that ends with the text therefore needs no
            // extra step.
            const bool word = IsWordCharacter(c);
            if (word && !in_word)
                ++one.words;
            in_word = word;
        }
        // Up to 600 UTF-16 code units; a shorter text is taken whole.
        one.start = text.substr(0, 600);
        running += one.words;
        texts.push_back(std::move(one));
        // The reading goes on to the last text and just the reports stop. With 40 texts and a
        // stop_after of 17, the bar keeps "Text 17 of 40" while the list returned holds all 40.
        if (i < stop_after) {
            progress.ProgressShortMessageOutOf(
                Format(u"Text %d of %d", {static_cast<int64_t>(i + 1), static_cast<int64_t>(files.size())}),
                static_cast<int64_t>(i + 1), static_cast<int64_t>(files.size()));
            progress.OverallPercent(
                PercentOf(static_cast<int64_t>(i + 1), static_cast<int64_t>(files.size())));
            progress.ProgressLongMessage(UnicodeFromPath(files[i]));
            progress.RunningWords(running);
        }
    }
    return texts;
}

// The save function handed to each Render function. It writes the widget to name.png in the output
// folder, prints the path to stdout and hides the widget, so a caller that wants a second picture
// of it with changes that need it visible must show it again.
bool Save(QWidget& widget, const fs::path& out, const std::string& name) {
    widget.show();
    // Layout and resize events wait in the queue after show(); handling them here gives the widget
    // its final sizes before it is grabbed.
    QApplication::processEvents();
    const fs::path file = out / (name + ".png");
    // grab() paints the widget itself, without a window frame, and Qt picks the PNG format from
    // the file name's suffix.
    if (!widget.grab().save(QString::fromStdString(file.string()))) {
        std::fprintf(stderr, "phrasel-screenshots: could not write %s\n", file.c_str());
        return false;
    }
    std::printf("%s\n", file.c_str());
    widget.hide();
    return true;
}

// The sample form of the form base: a label, the corpus's texts in a column list box under its
// header, the start of the first text in a memo, and a status bar.
bool RenderSampleForm(const std::vector<TCorpusText>& texts, uint8_t style, const fs::path& out) {
    // The style is set for the program and not for this form, and it stays set after the return;
    // RenderSaveAsDialog therefore sets its own.
    SetCurrentTMSStyle(style);
    TTMSStylableForm form;
    form.setObjectName(QStringLiteral("sampleForm"));
    form.setWindowTitle(QStringLiteral("Sample texts"));
    // The widgets made with new below have the form as their parent, so they are deleted with it
    // when the function returns.
    auto* layout = new QVBoxLayout(&form);
    auto* title = new QLabel(QStringLiteral("Texts of the sample corpus — style %1, \"%2\"")
                                 .arg(style)
                                 .arg(ToQString(StyleName(style))),
                             &form);
    layout->addWidget(title);
    auto* header = new TStyledHeaderControl(&form);
    header->SetCaptions({u"Text", u"Bytes", u"Words"});
    header->setFixedHeight(24);
    layout->addWidget(header);
    auto* box = new TStyledColumnListbox(&form);
    box->setObjectName(QStringLiteral("textsList"));
    // Tabs part the columns, in the order of the three captions set on the header.
    for (const TCorpusText& text : texts)
        box->AddItem(text.name + u"\t" + FormatThousands(static_cast<int64_t>(text.bytes)) + u"\t" +
                     FormatThousands(text.words));
    // Rows count from 0, so this is the second text, which the status bar below calls row 2.
    box->setCurrentRow(1);
    box->SetHeaderControl(header);
    // The handler moves no rows; the header click further down is there for its marker.
    box->OnSortTheColumn = [](TStyledColumnListbox*, int32_t, bool) {};
    layout->addWidget(box, 3);
    auto* memo = new QPlainTextEdit(&form);
    memo->setObjectName(QStringLiteral("textStart"));
    memo->setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    // An empty corpus leaves the memo blank, as there is no first text to read from.
    memo->setPlainText(texts.empty() ? QString() : ToQString(texts[0].start));
    layout->addWidget(memo, 2);
    auto* bar = new TStatusBarWidget(&form);
    layout->addWidget(bar);
    // There is no margin at the bottom, so the status bar sits on the form's edge.
    layout->setContentsMargins(6, 6, 6, 0);
    LayOutStatusPanels(&bar->Panels(), kPixelsPerInch);
    SetStatusPanelText(&bar->Panels(), Format(_QBNEntries, {static_cast<int64_t>(texts.size())}),
                       kPanelThisPercent);
    SetStatusPanelText(&bar->Panels(), Format(_QBRowNumber, {2}), kPanelOverallPercent);
    ShowKeyPressModePanels(&bar->Panels(), kKeyPressTypingIn, true);

    // As wide as the nine status panels, like the main window.
    form.resize(12 * kPixelsPerInch + kPixelsPerInch / 2 + 60, 560);
    // The form is 12 * 96 + 48 + 60 = 1260 pixels wide, so two columns of 420 leave roughly 400
    // for the words.
    header->resizeSection(0, 420);
    header->resizeSection(1, 420);
    ApplyLanguageFontToComponents(&form, {0, 6, u"DejaVu Sans"}, 0x000000);
    form.show();
    // The activation is sent by hand, so the form does its work for it without waiting for a
    // window system. sendEvent returns once the event is handled, so the event can live on the
    // stack.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &activate);
    box->HeaderSectionClicked(0); // shows the sort marker
    return Save(form, out, "sample-form-style-" + std::to_string(style));
}

// Checks that a box (shown in framed) is as wide as its text: no wider than its longest line beside
// the icon, or than its buttons where they need more.
bool CheckBoxWidth(QWidget& framed, const std::string& name) {
    // Save has hidden the frame, so it is shown again for the layout to settle before widths are
    // measured.
    framed.show();
    QApplication::processEvents();
    const auto* box = framed.findChild<QMessageBox*>();
    // Qt gives the label with a message box's text this object name. Where it isn't found there is
    // nothing to measure, and the check passes.
    const auto* label = box ? box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")) : nullptr;
    if (!label)
        return true;
    const QFontMetrics metrics(label->font());
    // A message can have several lines, and the longest one sets the width the box needs.
    int widest = 0;
    for (const QString& line : label->text().split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const auto* button_box = box->findChild<QDialogButtonBox*>();
    const int buttons = button_box ? button_box->sizeHint().width() : 0;
    const int icon = 80; // the icon, its spacing and the box's margins
    // The larger of the two needs counts, with 16 pixels of play. A text of 300 and buttons of 170
    // allow max(380, 210) + 16 = 396; buttons of 400 would allow 456.
    const int most = std::max(widest + icon, buttons + 40) + 16;
    framed.hide();
    // The label may be wider than its text only where the buttons need the room.
    if (box->width() > most) {
        std::fprintf(stderr, "phrasel-screenshots: box-%s is %d px wide for a text of %d px\n", name.c_str(),
                     box->width(), widest);
        return false;
    }
    return true;
}

// Every named box, through the scripted service to learn what it asks, then built as the Qt
// service shows it.
bool RenderMessageBoxes(const fs::path& out) {
    // Each entry pairs the picture's name with a call. The calls are wrapped in lambdas so that
    // none runs until its own scripted service is in place.
    const std::vector<std::pair<std::string, std::function<void()>>> boxes = {
        {"CannotWriteToX", [] { CannotWriteToX(nullptr, u"/home/user/results"); }},
        {"DataFromColumnCQ", [] { DataFromColumnCQ(nullptr, u"Freq."); }},
        {"PleaseCheckSettings", [] { PleaseCheckSettings(nullptr); }},
        {"PleaseLoadTagFile", [] { PleaseLoadTagFile(nullptr); }},
        {"PleaseMakeAChoiceForX", [] { PleaseMakeAChoiceForX(nullptr, u"the tags to show"); }},
        {"VideoLANPlayerVersionError", [] { VideoLANPlayerVersionError(nullptr, u"3.0"); }},
        {"WordsCanBeIgnoredforConsistency", [] { WordsCanBeIgnoredforConsistency(nullptr, 1234); }},
        {"KeyWordsFoundLessThanNPercentMatches", [] { KeyWordsFoundLessThanNPercentMatches(nullptr, 5); }},
        {"OKToDoXQ", [] { OKToDoXQ(nullptr, u"merge the two lists", 0); }},
        {"OKToZapNmanyEntriesQuery", [] { OKToZapNmanyEntriesQuery(nullptr, 12345); }},
        {"OKToZapRemainingEntriesQuery", [] { OKToZapRemainingEntriesQuery(nullptr); }},
        {"ComputeColumnTotalsQ", [] { ComputeColumnTotalsQ(nullptr); }},
        {"NmanyFilesConvertedTo", [] { NmanyFilesConvertedTo(nullptr, 12); }},
        {"EscapePressed", [] { EscapePressed(nullptr); }},
        {"FinishThisProcessFirst", [] { FinishThisProcessFirst(nullptr); }},
        {"SearchFailedToFindS", [] { SearchFailedToFindS(nullptr, u"\"quixot\""); }},
        {"SearchFailedToFindValue", [] { SearchFailedToFindValue(nullptr, u"1,204"); }},
        {"NoMoreSFound", [] { NoMoreSFound(nullptr, u"\"time\""); }},
        {"UseDirForAllResults", [] { UseDirForAllResults(nullptr, u"/home/user/results"); }},
        {"UseTempDir", [] { UseTempDir(nullptr, u"/run/user/1000/phrasel"); }},
        {"NoCollocatesHere", [] { NoCollocatesHere(nullptr); }},
        {"InvalidFileForTool", [] { InvalidFileForTool(nullptr, u"/home/user/list.wordlist", 1); }},
        {"NoneOfNSourceTextsFound", [] { NoneOfNSourceTextsFound(nullptr, 40); }},
        {"OnlyNmanyOfNSourceTextsFound", [] { OnlyNmanyOfNSourceTextsFound(nullptr, 40, 31); }},
        {"IgnorePunctuationInWordClusters", [] { IgnorePunctuationInWordClusters(nullptr); }},
        {"SavedOKViewNow", [] { SavedOKViewNow(nullptr, u"/home/user/results/time.conc", u""); }},
        {"CantComputeKWSIfDifferentLanguages", [] { CantComputeKWSIfDifferentLanguages(nullptr); }},
        {"CantFindOneOfTheFiles", [] { CantFindOneOfTheFiles(nullptr, u"/home/user/corpus/a.txt", 2, 3); }},
        {"CantMergeWithSameFile", [] { CantMergeWithSameFile(nullptr, u"/home/user/results/time.conc"); }},
        {"CantSortOnContextWord", [] { CantSortOnContextWord(nullptr); }},
        {"ChangeTagOpenMarks", [] { ChangeTagOpenMarks(nullptr, u"<time"); }},
        {"CollocateAssociationNotComputed", [] { CollocateAssociationNotComputed(nullptr); }},
        {"ConvertFileTo32BitFirst", [] { ConvertFileTo32BitFirst(nullptr, u"/home/user/old.cnc"); }},
        {"DataPartlyObscured", [] { DataPartlyObscured(nullptr); }},
        {"DoYouWantToSave", [] { DoYouWantToSave(nullptr, u"/home/user/results/time.conc"); }},
        {"FailedToRead", [] { FailedToRead(nullptr, u"/home/user/results/time.conc"); }},
        {"IsntACurrentQBenchFile", [] { IsntACurrentQBenchFile(nullptr, u"/home/user/old.conc"); }},
        {"IsntQBenchFile", [] { IsntQBenchFile(nullptr, u"/home/user/letter.doc"); }},
        {"LimitOfConcordanceEntriesReached", [] { LimitOfConcordanceEntriesReached(nullptr, 1000000); }},
        {"MediaLookupTableNotFound", [] { MediaLookupTableNotFound(nullptr); }},
        {"MediaStartOfFilenameUndefined", [] { MediaStartOfFilenameUndefined(nullptr); }},
        {"MenuShortcutAlreadyInUse", [] { MenuShortcutAlreadyInUse(nullptr, u"Ctrl+S", u"Sort", u"Save"); }},
        {"NModificationsMade", [] { NModificationsMade(nullptr, 1500); }},
        {"N_DuplicatesFound", [] { N_DuplicatesFound(nullptr, 3); }},
        {"NoPhraselClustersOfSize", [] { NoPhraselClustersOfSize(nullptr, 2, 3, 5, 4); }},
        {"NoConcordanceEntriesFound", [] { NoConcordanceEntriesFound(nullptr); }},
        {"NoLemmaList", [] { NoLemmaList(nullptr); }},
        {"NoMatchList", [] { NoMatchList(nullptr); }},
        {"NoMatchListAction", [] { NoMatchListAction(nullptr); }},
        {"NoMatchTemplate", [] { NoMatchTemplate(nullptr); }},
        {"NotImplemented", [] { NotImplemented(nullptr); }},
        {"OKToHighlightCollocateInConcordance",
         [] { OKToHighlightCollocateInConcordance(nullptr, u"old", u"L2", u"TIME"); }},
        {"OKtoSaveAgainAs", [] { OKtoSaveAgainAs(nullptr, u"/home/user/results/time.conc"); }},
        {"OpenFileInBrowserOrNotepad", [] { OpenFileInBrowserOrNotepad(nullptr, u"report.html"); }},
        {"ReduceDataOK", [] { ReduceDataOK(nullptr, 100, 2500); }},
        {"RefCorpusAndKWMismatch",
         [] { RefCorpusAndKWMismatch(nullptr, u"reference.wordlist", 5.0f, 200.0f); }},
        {"SomeSettingsAreGreyedOut", [] { SomeSettingsAreGreyedOut(nullptr); }},
        {"SourceTextFileNotFound", [] { SourceTextFileNotFound(nullptr, u"/home/user/corpus/a.txt"); }},
        {"StartNewToolInstance", [] { StartNewToolInstance(nullptr); }},
        {"UndefinedTimeLineBasis", [] { UndefinedTimeLineBasis(nullptr); }},
        {"WrongToolForFile", [] { WrongToolForFile(nullptr, u"/home/user/results/list.wordlist", 0); }},
        {"ShowError",
         [] { ProgressObject().ShowError(u"Could not read /home/user/corpus/a.txt: no such file"); }},
    };
    bool ok = true;
    for (const auto& [name, ask] : boxes) {
        // A new service for each box means that Asked holds nothing from the box before. The
        // service is handed over to SetDialogService, and the plain pointer kept here is for
        // reading what was asked; it must not be used once the next service replaces this one.
        auto owned = std::make_unique<TScriptedDialogService>();
        TScriptedDialogService* script = owned.get();
        SetDialogService(std::move(owned));
        ask();
        // With no request recorded there is nothing to build a box from, so the loop notes the
        // failure and goes on to the next box.
        if (script->Asked.empty()) {
            std::fprintf(stderr, "phrasel-screenshots: %s asked nothing\n", name.c_str());
            ok = false;
            continue;
        }
        // The picture has no window frame, so the box's caption is drawn above it as a title bar.
        QWidget framed;
        auto* layout = new QVBoxLayout(&framed);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(0);
        // The box is built from the first question asked; any that follow it are not pictured.
        std::unique_ptr<QMessageBox> box = BuildMessageBox(script->Asked[0].Request, nullptr);
        auto* title = new QLabel(box->windowTitle(), &framed);
        title->setStyleSheet(QStringLiteral("background: #d8d8d8; padding: 4px; font-weight: bold;"));
        layout->addWidget(title);
        // As a plain widget with a parent the message box is laid out inside the frame, so one
        // grab holds both the caption and the box.
        box->setWindowFlags(Qt::Widget);
        box->setParent(&framed);
        // The frame is the box's parent by now and deletes it, so the unique_ptr gives it up.
        layout->addWidget(box.release());
        // The selector names the frame alone, so the border isn't drawn round each widget inside
        // it.
        framed.setStyleSheet(QStringLiteral("QWidget#framedBox { border: 1px solid #909090; }"));
        framed.setObjectName(QStringLiteral("framedBox"));
        ok = Save(framed, out, "box-" + name) && ok;
        // The width is checked after the picture is written, so a box that is too wide can still
        // be looked at.
        ok = CheckBoxWidth(framed, name) && ok;
    }
    // The service of the last box would otherwise stay in place for the pictures that follow.
    ResetDialogsForTests();
    return ok;
}

// The save-as dialog of an export, as a concordance's text export opens it, and as a word list's
// opens with a selection and a typed separator. Its caption is drawn above it as a title bar.
bool RenderSaveAsDialog(const fs::path& out) {
    // The sample forms leave the last of their styles set, so the one wanted here is chosen again.
    SetCurrentTMSStyle(14);
    bool ok = true;
    // What differs between the two pictures; the row and column counts, the folder and the
    // character limit are the same for both.
    struct TShot {
        const char* name;
        TListType type;
        int32_t title_lines;
        TGridRect selection;
        TGridExportFormat format;
        const char16_t* file;
        const char16_t* separator;
    };
    const TShot shots[] = {
        {"save-as-dialog", 10, 1, {}, TGridExportFormat::Text, u"/home/user/results/time", u"\t"},
        {"save-as-dialog-selection", 0, 0, {1, 3, 2, 7}, TGridExportFormat::Excel, u"/home/user/results/words",
         u";"},
    };
    for (const TShot& shot : shots) {
        QWidget framed;
        framed.setObjectName(QStringLiteral("framedBox"));
        framed.setStyleSheet(QStringLiteral("QWidget#framedBox { border: 1px solid #909090; }"));
        auto* layout = new QVBoxLayout(&framed);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(0);
        // The dialog starts without a parent and is given to the frame below, which then deletes
        // it at the end of each turn.
        auto* dialog = new TSaveAsTxtDlgFeb2012;
        dialog->OnHelp = [](int32_t) {};
        TSaveAsSetup setup;
        setup.RowCount = 120;
        setup.ColCount = 8;
        setup.ListType = shot.type;
        setup.TitleLines = shot.title_lines;
        setup.Selection = shot.selection;
        setup.SaveAsCharacters = 80;
        setup.Folder = u"/home/user/results/";
        TSaveAsChoices choices;
        choices.SaveFormat = shot.format;
        choices.FileName = shot.file;
        choices.ColumnSeparator = shot.separator;
        dialog->SetupSaveAs(setup, choices);
        // The caption is read after SetupSaveAs, so that it is the one the dialog has for this
        // export.
        auto* title = new QLabel(dialog->windowTitle(), &framed);
        title->setStyleSheet(QStringLiteral("background: #d8d8d8; padding: 4px; font-weight: bold;"));
        layout->addWidget(title);
        dialog->setWindowFlags(Qt::Widget);
        dialog->setParent(&framed);
        layout->addWidget(dialog);
        framed.show();
        // The event goes straight to the dialog inside the frame, before the grab, so that what
        // the dialog does on activation shows in the picture.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(dialog, &activate);
        ok = Save(framed, out, shot.name) && ok;
    }
    return ok;
}

// The offscreen platform says once per window that it cannot size native windows to their hints;
// everything else Qt reports is shown.
void QuietOffscreenMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
    // An installed handler takes the place of Qt's own output, so each message that isn't filtered
    // has to be printed here.
    if (!message.contains(QStringLiteral("does not support propagateSizeHints")))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// For the life of the object, HOME and the XDG folders point into a fresh folder, so that the
// pictures start from the default settings and no texts chosen before, and the user's own settings
// and chosen texts are neither read nor changed.
class TScratchHome {
public:
    // If the folder can't be made, the constructor returns with the environment untouched and
    // Made() gives false.
    TScratchHome() {
        std::string pattern = (fs::temp_directory_path() / "phrasel-screenshots-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        // Set once the folder exists, so a root that isn't empty means there is a folder to
        // remove.
        fRoot = pattern;
        // The XDG variables name the base folders for settings, caches, data, state and run-time
        // files. They are set beside HOME because a value already in the environment would take
        // precedence over the defaults under HOME.
        const std::pair<const char*, const char*> folders[] = {
            {"HOME", "home"},           {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"},
            {"XDG_DATA_HOME", "data"},  {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "runtime"}};
        for (const auto& [variable, name] : folders) {
            const fs::path folder = fRoot / name;
            std::error_code error;
            fs::create_directory(folder, error);
            // The permissions are set to owner access alone, whatever the umask made of them, as
            // the XDG rules ask of the run-time folder.
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
            ::setenv(variable, folder.c_str(), 1);
        }
    }
    ~TScratchHome() {
        // The overload that takes an error code doesn't throw on a failed removal, as a destructor
        // must not. The variables keep their values.
        std::error_code error;
        if (!fRoot.empty())
            fs::remove_all(fRoot, error);
    }
    // A copy would hold the same root, and the first of the two to go would delete the folder
    // under the other.
    TScratchHome(const TScratchHome&) = delete;
    TScratchHome& operator=(const TScratchHome&) = delete;
    bool Made() const { return !fRoot.empty(); }

private:
    fs::path fRoot;
};

// Prepares the environment, then the Qt application, then takes the pictures one group after
// another. It returns 2 for a wrong number of arguments, 1 when the set-up or any picture failed,
// and 0 otherwise.
int Run(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: phrasel-screenshots OUT_DIR CORPUS_DIR\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Made before the application, so that Qt and the settings find the scratch folders from the
    // start. Being declared first, it is also destroyed last, after the widgets and the
    // application that may still use the folders.
    const TScratchHome home;
    if (!home.Made()) {
        std::fprintf(stderr, "phrasel-screenshots: can't make a scratch home folder\n");
        return 1;
    }
    // Installed before the application is made, so that messages from its start pass through the
    // filter too.
    qInstallMessageHandler(QuietOffscreenMessages);
    QApplication application(argc, argv);
    // A fixed style and font keep the pictures from depending on the desktop's theme.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    const fs::path out = argv[1];
    const fs::path corpus = argv[2];
    std::error_code error;
    // A folder that exists already is no error here.
    fs::create_directories(out, error);
    if (error || !fs::is_directory(corpus)) {
        std::fprintf(stderr, "phrasel-screenshots: %s or %s can't be used\n", out.c_str(), corpus.c_str());
        return 1;
    }

    TStatusBarWidget bar;
    bar.setObjectName(QStringLiteral("runStatusBar"));
    LayOutStatusPanels(&bar.Panels(), kPixelsPerInch);
    auto sink = std::make_unique<TStatusBarProgressSink>();
    // The sink writes into the panels of bar, a local variable, so it must be taken out again
    // before bar goes.
    sink->SetProgressStatusBar(&bar.Panels());
    SetProgressSink(std::move(sink));
    // The reports stop after the 17th text, which leaves the bar as it looks in the middle of a
    // run, provided the corpus holds more texts than that.
    const std::vector<TCorpusText> texts = ReadCorpus(corpus, 17);
    ShowPlotStepPanels(&bar.Panels(), true);
    ShowKeyPressModePanels(&bar.Panels(), kKeyPressSettingCategories, true);
    // The bar has no window to size it, so it gets its width here: 12 * 96 + 48 + 40 = 1240
    // pixels.
    bar.resize(12 * kPixelsPerInch + kPixelsPerInch / 2 + 40, bar.sizeHint().height());
    // From here on no progress report reaches the bar, so its picture keeps the state set above.
    // This also lets go of the sink while the panels it points to still exist.
    SetProgressSink(nullptr);

    bool ok = Save(bar, out, "status-bar");
    // The styles are typed as uint8_t one by one so that the list has the type of style and
    // nothing is narrowed.
    for (uint8_t style : {uint8_t{14}, uint8_t{0}, uint8_t{5}, uint8_t{15}})
        ok = RenderSampleForm(texts, style, out) && ok;
    // In this line and those below, the call stands before "&& ok" so that it runs whatever failed
    // earlier; the other way round, the first failure would skip all the later pictures.
    ok = RenderMessageBoxes(out) && ok;
    ok = RenderSaveAsDialog(out) && ok;
    ok = RenderResultGrids(corpus, out, Save) && ok;
    ok = RenderGridHandlerPictures(corpus, out, Save) && ok;
    ok = RenderConsistencyGrids(corpus, out, Save) && ok;
    ok = RenderColumnsDialog(out, Save) && ok;
    ok = RenderSearchReplaceDialogs(corpus, out, Save) && ok;
    ok = RenderTextLineGrids(out, Save) && ok;
    // This one takes no corpus, as it writes a small Hebrew one of its own and removes it again.
    ok = RenderRightToLeftGrids(out, Save) && ok;
    ok = RenderSmallGridDialogs(out, Save) && ok;
    ok = RenderResultFileDialogs(out, Save) && ok;
    ok = RenderWordClouds(corpus, out, Save) && ok;
    ok = RenderPrintPreview(corpus, out, Save) && ok;
    ok = RenderConcordanceDialogs(corpus, out, Save) && ok;
    ok = RenderSmallToolWindows(corpus, out, Save) && ok;
    ok = RenderBatchWindows(corpus, out, Save) && ok;
    ok = RenderMainWindow(corpus, out, Save) && ok;
    ok = RenderSourceTextPages(out, Save) && ok;
    ok = RenderMainWindowTags(out, Save) && ok;
    ok = RenderMainWindowDerived(corpus, out, Save) && ok;
    ok = RenderColourCategoriesWindow(corpus, out, Save) && ok;
    ok = RenderMenus(out, Save) && ok;
    ok = RenderPopupMenus(corpus, out, Save) && ok;
    ok = RenderMediaPlayerWindows(out, Save) && ok;
    ok = RenderStartWizard(corpus, out, Save) && ok;
    ok = RenderMainWindowWizard(corpus, out, Save) && ok;
    ok = RenderSession(corpus, out, Save) && ok;
    return ok ? 0 : 1;
}

} // namespace
} // namespace phrasel

int main(int argc, char** argv) {
    return phrasel::Run(argc, argv);
}
