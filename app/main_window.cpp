// The main window: pages, menus, status bar and the routines the shell's controllers call
// (app/main_window.h).

#include "app/main_window.h"
#include "app/main_window_output.h"

#include "app/batch_chooser_form.h"
#include "app/batch_setup_form.h"
#include "app/clipboard_format_dialog.h"
#include "app/search_statistics_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>
#include <QToolTip>
#include <QToolBar>
#include <QUrl>

#include "engine/conc_document.h"
#include "engine/conc_lines.h"
#include "grid/result_grid.h"
#include "platform/batch_procs.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/streams.h"
#include "platform/runtime.h"
#include "platform/yikes.h"
#include "platform/settings_library.h"
#include "shell/batch_chooser.h"
#include "shell/command_sets.h"
#include "shell/controller_link.h"
#include "shell/display_handlers.h"
#include "shell/form_state_ini.h"
#include "shell/grid_event_handlers.h"
#include "shell/menu_data_module.h"
#include "shell/request_file.h"
#include "text/chosen_texts.h"
#include "text/search_words.h"
#include "text/tag_handler.h"
#include "text/tag_lists.h"
#include "ui/grid_widget.h"
#include "ui/help_viewer.h"
#include "ui/language_font.h"
#include "ui/menu_bar.h"
#include "ui/popup_menu.h"
#include "ui/print_output.h"
#include "ui/qt_strings.h"
#include "ui/result_file_dialogs.h"
#include "ui/search_replace_commands.h"
#include "ui/source_text_view.h"
#include "ui/status_bar.h"
#include "ui/status_panels.h"
#include "ui/status_progress_sink.h"
#include "ui/visual_styles.h"

namespace phrasel {

namespace {

// A message box with one text.
void ShowText(UnicodeStringView text) {
    TDialogRequest request;
    request.Text = UnicodeString(text);
    FormCentredMessageDlg(request);
}

constexpr TToolType kThisTool = kToolConcordance;

// A row's index is used as the tab index and as the index into fGrids and fGridWidgets, so moving
// a row moves the page. list_type also decides which derived list a page needs
// (ComputeMissingListsOfPage), and kind_of_display goes with it into MatchGridToListType.
struct TGridPage {
    const char* caption;
    const char* object_name;
    grid_alternatives kind_of_display;
    TListType list_type;
};

// The seven result pages in the pager's order, with their kind of display and list type.
constexpr std::array<TGridPage, kResultGridCount> kGridPages = {{
    {"concordance", "concordanceGrid", 0, 10},
    {"collocates", "collocatesGrid", 4, 5},
    {"plot", "plotGrid", 2, 12},
    {"patterns", "patternsGrid", 3, 14},
    {"clusters", "clustersGrid", 1, 13},
    {"timeline", "timelineGrid", 10, 20},
    {"filenames", "filenamesGrid", 9, 17},
}};

// Tags of the two text pages. The page controls are made with them and ActivePageTag returns them,
// so both places must use the same constants; the grid pages use 0.
constexpr int32_t kSourceTextTag = 27;
constexpr int32_t kNotesTag = 26;
constexpr int32_t kTimelineLinesPerRow = 3;

// The form-state file that keeps the window's size and place, in the user's read/write folder.
UnicodeString WindowPlaceFile() {
    return IncludeTrailingPathDelimiter(UserReadWriteFolder()) + u"main_window.ini";
}
constexpr UnicodeStringView kPlaceSection = u"MainWindow";
// A kept window smaller than 200 by 150 is not restored. That also covers a missing state file,
// whose width and height are read as 0.
constexpr int kSmallestWidth = 200;
constexpr int kSmallestHeight = 150;

} // namespace

// One control of a page as the result windows list sees it.
class TMainPageControl : public TToolPageWindow {
public:
    // Holds references and a pointer but owns none of them. grid_widget is null for the source
    // text and notes pages; Grid() and CommandSetGrid() then answer with null and an empty set.
    TMainPageControl(QWidget& widget, TPageControlKind kind, int32_t tag, TGridWidget* grid_widget)
        : fWidget(widget), fKind(kind), fTag(tag), fGridWidget(grid_widget) {}
    TPageControlKind ControlKind() const override { return fKind; }
    TQBAdvStringGrid* Grid() override { return fGridWidget ? &fGridWidget->Grid() : nullptr; }
    int32_t Tag() const override { return fTag; }
    // isVisible() is also false for a page whose tab is not in front, since QTabWidget hides the
    // pages behind the current one.
    bool Showing() const override { return fWidget.isVisible(); }
    bool Windowed() const override { return false; }
    std::vector<TToolPageWindow*> Children() override { return {}; }
    void SetComponentStyle(int32_t) override {}
    void SetPopupMenu(TPagePopupMenu menu) override { fPopup = menu; }
    void SetUpGridWidget(const TGridWidgetSetUp&) override {}
    TCommandSetGrid CommandSetGrid() override {
        return fGridWidget ? CommandSetGridOf(*fGridWidget) : TCommandSetGrid{};
    }
    TPagePopupMenu Popup() const { return fPopup; }

private:
    QWidget& fWidget;
    TPageControlKind fKind;
    int32_t fTag;
    TGridWidget* fGridWidget;
    TPagePopupMenu fPopup = TPagePopupMenu::pmNone;
};

// The batch chooser window as the file routines see it: each entry picked is handed over whole.
class TMainBatchChooser : public TBatchChooserPort {
public:
    explicit TMainBatchChooser(QWidget* parent) : fForm(parent) {}
    bool OpenAZipAndChoose(const TQBStored_File_rec& archive,
                           std::function<bool(const TBatchEntry& entry, int32_t index)> open_entry) override {
        TBatchChooseModel& model = fForm.Model();
        // The handler is set again for each archive and stays in the model after this call, hence
        // the copy of open_entry. An index outside Items leaves the entry's name empty but still
        // passes its bytes on; open_entry's answer goes back to the form.
        model.OnOpenBatchFile = [&model, open_entry](TQBMemoryStream& stream, const TCheckSignature&, int32_t index) {
            TBatchEntry entry;
            if (index >= 0 && index < static_cast<int32_t>(model.Items.size()))
                entry.name = model.Items[static_cast<size_t>(index)];
            entry.bytes = stream.Bytes();
            return open_entry(entry, index);
        };
        // An archive error ends here as a message and false, so the caller meets it as a choice
        // not made and not as an exception.
        try {
            return fForm.OpenAZipAndChoose(archive.filename);
        } catch (const EBatchArchiveError& error) {
            ShowText(error.Message());
            return false;
        }
    }
    TFormBatchChoose& Form() { return fForm; }

private:
    TFormBatchChoose fForm;
};

// What the small handlers use of the main window: its widgets, document, guard and dialogs.
class TMainSmallHandlersPort : public TSmallHandlersWindow {
public:
    explicit TMainSmallHandlersPort(TFormPhrasel& window) : fW(window) {}
    TTMSStylableForm* OwnerForm() override { return nullptr; }
    UnicodeString WindowCaption() override { return FromQString(fW.windowTitle()); }
    T_WholePhraselHolder* Document() override { return fW.Document(); }
    TQBAdvStringGrid* CurrentGrid() override { return fW.CurrentGrid(); }
    bool GridShowsDocumentList(const TQBAdvStringGrid& grid) override { return fW.fFiles->GridShowsDocumentList(&grid); }
    TSourceTextViewPort* SourceTextView() override { return fW.fSourceText; }
    void SaveRichEditAs(UnicodeStringView file_name) override { fW.SaveSourceTextAs(file_name); }
    void PrintRichEditWithPreview(UnicodeStringView title) override { fW.PrintSourceText(title); }
    void SetClipboardText(UnicodeStringView text) override { QGuiApplication::clipboard()->setText(ToQString(text)); }
    UnicodeString StatusPanelText(int32_t panel) override {
        // A panel number outside 0 to kStatusPanelCount - 1 reads as empty text, and writing to
        // one is ignored.
        if (panel < 0 || panel >= kStatusPanelCount)
            return {};
        return fW.fStatusBar->Panels().Panel(panel).Text;
    }
    void SetStatusPanelText(int32_t panel, UnicodeStringView text) override {
        // The phrasel:: prefix is needed: inside this class the plain name finds the member
        // function, whose parameters differ.
        if (panel >= 0 && panel < kStatusPanelCount)
            phrasel::SetStatusPanelText(&fW.fStatusBar->Panels(), text, panel);
    }
    void ShowGridStatus(int32_t row, int32_t kind, UnicodeStringView text, int32_t count) override {
        // Three panels change together: the number of entries, the row, and the text. Text of the
        // plot context kind goes to the long message panel, other text to the grid status panel.
        TStatusPanels* panels = &fW.fStatusBar->Panels();
        phrasel::SetStatusPanelText(panels, EntriesText(count), kPanelThisPercent);
        phrasel::SetStatusPanelText(panels, Format(_QBRowNumber, {static_cast<int64_t>(row)}), kPanelOverallPercent);
        phrasel::SetStatusPanelText(panels, text,
                                    kind == kPlotContextStatusKind ? kPanelLongMessage : kPanelGridStatus);
    }
    void SetBusyCursor(bool busy) override { fW.SetBusyCursor(busy); }
    TBusyGuard& BusyGuard() override { return fW.fBusy; }
    bool ToolbarDockShowing() override { return fW.fToolBar->isVisible(); }
    void HideToolbarDock() override { fW.fToolBar->setVisible(false); }
    void ClearTypeInBox() override { fW.ClearTypeInBox(); }
    bool ChooseClipboardFormat() override {
        if (!fW.fClipboardFormat)
            fW.fClipboardFormat = new TFormChooseClipboardFormat(&fW);
        return fW.fClipboardFormat->Execute();
    }
    void ShowSearchStatistics(int32_t column, TQBBaseList& list, TSummaryStatsFunct compute,
                              const std::vector<UnicodeString>& search_words) override {
        if (!fW.fSearchStatistics)
            fW.fSearchStatistics = new TFormSummaryStats(&fW);
        // One statistics window serves every request: the list, the compute routine and the words
        // are replaced before it is shown. CloseData hides it, since it was pointed at a list of
        // the document.
        fW.fSearchStatistics->SetTheHeaders(column, &list, std::move(compute));
        fW.fSearchStatistics->OfferSearchWords(search_words);
        fW.fSearchStatistics->show();
        fW.fSearchStatistics->raise();
    }
    void OpenLastFile() override { fW.fFiles->OpenLastFile(); }

private:
    TFormPhrasel& fW;
};

// The order below carries dependencies. fDialogs and fBatchChooser come before fFiles, which is
// given them; the widgets and grids come before the wiring; fBatchSetup and fRequest come before
// MakeRuns, which takes their addresses; fSmallHandlers comes before the popups, which are built
// on its menu models. The idle timer starts last, so that no command-line work begins on a
// half-built window.
TFormPhrasel::TFormPhrasel(std::vector<UnicodeString> parameters, QWidget* parent)
    : QMainWindow(parent), TGridHandlerDialogs(this), fParameters(std::move(parameters)), fWindows(kThisTool) {
    setObjectName(QStringLiteral("mainWindow"));
    fModule = std::make_unique<TDataModuleQuillBench>();
    fHelpViewer = std::make_unique<TDesktopHelpViewer>();
    fModule->SetHelpViewer(fHelpViewer.get());
    // Termination goes through close(), so the save question in closeEvent is asked and can still
    // refuse.
    fModule->OnTerminate = [this] { close(); };
    // The dialogs inherited from TGridHandlerDialogs read OnHelp when help is asked for, so
    // setting it once here serves those made later too.
    OnHelp = [this](int32_t context) { fModule->HandleAHelpFileChoice(context); };

    textsett_rec32 text_settings;
    GetTextSettings(text_settings);
    fChosenTexts = std::make_unique<TQBFileDetails>(GetRestrictTo3LetterExtensions(), kThisTool,
                                                    [] { throw std::runtime_error("Text filename handling error"); });
    fTagsToTranslateList =
        std::make_unique<TTagsToTranslateList>(kThisTool, text_settings.LCID(), text_settings.codepage());
    fPhraselTagHandler =
        std::make_unique<TPhraselTextTagHandler>(kThisTool, text_settings.LCID(), text_settings.codepage());
    // The texts the user chose last time (or another program chose for this tool).
    fChosenTexts->LoadedChosenFromTempFile();

    fDialogs = std::make_unique<TQtResultFileDialogs>(this, kThisTool);
    fBatchChooser = std::make_unique<TMainBatchChooser>(this);
    fFiles = std::make_unique<TResultFileOpenSave>(
        kThisTool, *this, *fDialogs, [this](TListType type) { return MakeDocument(type); }, fBatchChooser.get());
    fHandlers = std::make_unique<TGridEventHandlers>(*this);

    CreateWidgets();
    SetUpGrids();
    // The timer of a run's sample line: the run controller sets its interval (0 stops it).
    fSampleTimer = new QTimer(this);
    // fRuns is tested because the timer exists before MakeRuns has built the first controller, and
    // MakeRuns drops the old controller before the new one is ready.
    connect(fSampleTimer, &QTimer::timeout, this, [this] {
        if (fRuns)
            fRuns->Timer1Timer();
    });
    fBatchSetup = new TFormBatchProcessSetup(this);
    fRequest = std::make_unique<TTellPhraselList>(kThisTool, kThisTool);
    CreateStartWizard();
    MakeRuns();
    fSmallPort = std::make_unique<TMainSmallHandlersPort>(*this);
    fSmallHandlers = std::make_unique<TSmallWindowHandlers>(*fSmallPort, fModule.get());
    BuildWindowPopups();
    // The router's handler for shell commands reads fShellPort when a command comes, so the port
    // may be filled in after the router is made.
    WireRouter();
    WireShellPort();
    fWindows.SetUpResultWindows(*this, [this](int32_t command) { HandleMenuCommand(command); });
    for (auto& grid : fGrids) {
        WireGrid(*grid);
        fSmallHandlers->WireGridCallbacks(*grid);
    }
    WireSourceText();
    WireDerivedListCommands();
    WireGridOutputs();
    fGrids[kPageConcordance]->SetKeyPressMode(TKeyPressMode::kpmCategories);
    fGrids[kPageTimeline]->SetPreferredLinesPerRow(kTimelineLinesPerRow);
    fSourceText->setPlaceholderText(ToQString(_QBDoubleClickConcLine));
    SetToolCaption(*this, u"", kThisTool);
    // StoredFileRec() is shared state that also carries the file name and list type of an open
    // result; it is blanked so that the program starts with no file.
    StoredFileRec() = TQBStored_File_rec{};
    StoredFileRec().list_type = kNoListType;
    fFiles->SetUpDialogsForListType(kConcordanceListType);
    RefreshToolState(true);
    RestoreWindowPlace();
    setAcceptDrops(true);
    // Escape stops long work as soon as it can (the run or computation yields to the event loop).
    // It is on only while long work runs, so that Escape keeps its meaning elsewhere.
    fStopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    fStopShortcut->setContext(Qt::ApplicationShortcut);
    fStopShortcut->setEnabled(false);
    connect(fStopShortcut, &QShortcut::activated, this, [this] {
        // Level 2 asks the running work to stop; ComputeMissingListsOfPage sets the level back to
        // 0 afterwards. With nothing running, Escape must leave no stop request behind for the
        // next work.
        if (fBusy.Busy())
            SetPanicMode(2);
    });

    // The idle handler: the first idle moment acts on the command line, later ones on the last
    // action. A zero timer fires whenever the event loop has nothing else to do.
    fIdleTimer = new QTimer(this);
    fIdleTimer->setInterval(0);
    connect(fIdleTimer, &QTimer::timeout, this, [this] { OnIdle(); });
    fIdleTimer->start();
}

TFormPhrasel::~TFormPhrasel() {
    // Set first, because the teardown below can fire signals: deleting a grid widget removes its
    // tab and can reach PageChanged, which returns at once when this flag is set.
    // RefreshToolState, SettingsChanged and eventFilter test it too.
    fDestroying = true;
    if (fIdleTimer)
        fIdleTimer->stop();
    if (fSampleTimer)
        fSampleTimer->stop();
    // The popups go before the handlers that own their models.
    delete fSourceTextPopup;
    delete fStatusBarPopup;
    delete fLastFilePopup;
    // Deleting a popup takes it out of the window's child list, so Qt does not delete it again;
    // the null pointers mark the popups as gone.
    fSourceTextPopup = fStatusBarPopup = fLastFilePopup = nullptr;
    AddToLogFile(u"Closing Phrasel");
    // The data closes while the widgets still exist, because unbinding the lists tells each grid
    // widget that its grid changed.
    CloseData(true);
    // The grids outlive their widgets: the widgets go with the window's children first.
    for (TGridWidget*& widget : fGridWidgets) {
        // Children left to Qt would be deleted by the base class destructor, which runs after the
        // members, fGrids among them, are destroyed. A widget refers to its grid, so it has to go
        // here, before the grid does.
        delete widget;
        widget = nullptr;
    }
    // The sink points at the status bar's panels and captures the window, so it has to be
    // withdrawn before either goes.
    SetProgressSink(nullptr);
}

// ---- Building the window ------------------------------------------------------------------------

void TFormPhrasel::CreateWidgets() {
    fMenuBinding = std::make_unique<TMenuBarBinding>(*fModule, *menuBar(), this);
    fToolBar = addToolBar(QStringLiteral("main"));
    fToolBar->setObjectName(QStringLiteral("mainToolBar"));
    fGridPopup = new QMenu(this);
    fGridPopup->setObjectName(QStringLiteral("gridPopupMenu"));

    // Page 0 of the stack is the name panel and page 1 the pager, by the order of the addWidget
    // calls; ShowPager and FillClientHideAndShowFirstPage switch by these numbers.
    fCentre = new QStackedWidget(this);
    fToolName = new QLabel(QStringLiteral("Phrasel"), fCentre);
    fToolName->setObjectName(QStringLiteral("toolNamePanel"));
    fToolName->setAlignment(Qt::AlignCenter);
    QFont big = fToolName->font();
    big.setPointSize(big.pointSize() * 3);
    fToolName->setFont(big);
    fCentre->addWidget(fToolName);

    fPager = new QTabWidget(fCentre);
    fPager->setObjectName(QStringLiteral("pager"));
    for (int32_t i = 0; i < kResultGridCount; ++i) {
        fGrids[static_cast<size_t>(i)] = std::make_unique<TQBAdvStringGrid>();
        auto* widget = new TGridWidget(*fGrids[static_cast<size_t>(i)], fPager);
        widget->setObjectName(QString::fromLatin1(kGridPages[static_cast<size_t>(i)].object_name));
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this,
                [this, widget](const QPoint& pos) { fGridPopup->popup(widget->mapToGlobal(pos)); });
        fGridWidgets[static_cast<size_t>(i)] = widget;
        fPager->addTab(widget, QString::fromLatin1(kGridPages[static_cast<size_t>(i)].caption));
        // fPageControls grows in the same order as the tabs: PageControls finds page n at index n
        // - 1, so a tab and its control must be added together.
        fPageControls.push_back(std::make_unique<TMainPageControl>(*widget, TPageControlKind::pckResultGrid, 0, widget));
    }
    fSourceText = new TSourceTextView(fPager);
    fSourceText->setObjectName(QStringLiteral("sourceTextView"));
    fSourceText->setReadOnly(true);
    fPager->addTab(fSourceText, QStringLiteral("source text"));
    fPageControls.push_back(
        std::make_unique<TMainPageControl>(*fSourceText, TPageControlKind::pckRichEdit, kSourceTextTag, nullptr));
    fNotes = new QPlainTextEdit(fPager);
    fNotes->setObjectName(QStringLiteral("notesMemo"));
    fPager->addTab(fNotes, QStringLiteral("notes"));
    fPageControls.push_back(std::make_unique<TMainPageControl>(*fNotes, TPageControlKind::pckMemo, kNotesTag, nullptr));
    fCentre->addWidget(fPager);
    setCentralWidget(fCentre);
    // Connected after the tabs are added: QTabWidget reports a current page as soon as it has its
    // first tab, and PageChanged would then refresh a window whose status bar does not exist yet.
    connect(fPager, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });

    fStatusBar = new TStatusBarWidget(this);
    fStatusBar->setObjectName(QStringLiteral("mainStatusBar"));
    setStatusBar(fStatusBar);
    LayOutStatusPanels(&fStatusBar->Panels(), logicalDpiX());
    auto sink = std::make_unique<TStatusBarProgressSink>();
    sink->SetProgressStatusBar(&fStatusBar->Panels());
    sink->BringToFront = [this] {
        raise();
        activateWindow();
    };
    // A fatal error has been shown: the program ends (stop level 3 ends it only here).
    sink->Halt = [] { QCoreApplication::exit(3); };
    SetProgressSink(std::move(sink));
}

void TFormPhrasel::SetUpGrids() {
    for (size_t i = 0; i < kGridPages.size(); ++i) {
        fGrids[i]->MatchGridToListType(kGridPages[i].list_type, kGridPages[i].kind_of_display, nullptr);
        fGrids[i]->OwnerForm = nullptr;
    }
    OpenSaveDialogsCache() = TOpenSaveDialogsCache{};
    fPager->setCurrentIndex(kPageConcordance);
}

void TFormPhrasel::BuildPopupMenus(const std::function<void(int32_t command)>& handler,
                                   std::vector<std::pair<QAction*, int32_t>>& toolbar_buttons) {
    // This may run many times, so both menus are emptied first. The type-in box and the close
    // button do not come from the menu binding; they have to be put back after the clearing, in
    // this order, to stand at the end of the bar.
    fGridPopup->clear();
    fToolBar->clear();
    fMenuBinding->BuildPopupMenuAndToolbar(*fGridPopup, fToolBar, toolbar_buttons, handler);
    AddTypeInBoxToToolBar();
    // The tool bar's own close button, at its end.
    fToolBar->addSeparator();
    fToolBarClose = fToolBar->addAction(style()->standardIcon(QStyle::SP_TitleBarCloseButton), QStringLiteral("Close"));
    fToolBarClose->setObjectName(QStringLiteral("toolBarClose"));
    fToolBarClose->setToolTip(QStringLiteral("Close this toolbar"));
    connect(fToolBarClose, &QAction::triggered, this, [this] { fSmallHandlers->ToolButtonCloseClick(); });
}

void TFormPhrasel::BuildWindowPopups() {
    // The popups are built on models that live in fSmallHandlers, which is why the destructor
    // deletes the popups itself.
    TWindowPopupMenus& menus = fSmallHandlers->PopupMenus();
    fSourceTextPopup = new TPopupMenu(menus.PopupMenuSourceText, this);
    fSourceTextPopup->setObjectName(QStringLiteral("sourceTextPopupMenu"));
    fSourceTextPopup->AttachShortcutsTo(*fSourceText);
    fSourceText->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in its viewport's coordinates, so the viewport and not
    // the widget has to map it to the screen.
    connect(fSourceText, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { fSourceTextPopup->popup(fSourceText->viewport()->mapToGlobal(pos)); });

    fStatusBarPopup = new TPopupMenu(menus.PopupMenuStatusBar, this);
    fStatusBarPopup->setObjectName(QStringLiteral("statusBarPopupMenu"));
    fStatusBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fStatusBar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { fStatusBarPopup->popup(fStatusBar->mapToGlobal(pos)); });

    // While no document is open the name panel offers the last file (when there is one).
    fLastFilePopup = new TPopupMenu(menus.PopupMenuLastFile, this);
    fLastFilePopup->setObjectName(QStringLiteral("lastFilePopupMenu"));
    // Hints: the grids' cells and headings, the status bar's panels.
    for (TGridWidget* widget : fGridWidgets)
        widget->viewport()->installEventFilter(this);
    // Tool tip events go to the widget under the mouse, so the filter sits on the viewports and
    // the panel labels, the same objects eventFilter compares with. A panel without a label is
    // passed over.
    for (int32_t n = 0; n < kStatusPanelCount; ++n)
        if (QLabel* label = fStatusBar->PanelLabel(n))
            label->installEventFilter(this);

    fToolName->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fToolName, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (ShowLastFileCaption(*fSmallHandlers->PopupMenus().Lastfile1, kThisTool))
            fLastFilePopup->popup(fToolName->mapToGlobal(pos));
    });
}

void TFormPhrasel::ShowColourCategories(TQBAdvStringGrid& grid) {
    ShowColourCategoriesWindow(fColourCategories, this, grid);
}

void TFormPhrasel::OpenSearchReplaceDialog(TQBAdvStringGrid& grid, bool replacing) {
    // Left empty for a plain search. When replacing, the text goes through ReplaceCellText and not
    // straight into the grid; the lambda refers to the window, which has to outlast the dialog.
    TOnReplacementWanted on_replace;
    if (replacing)
        on_replace = [this](TSearchReplaceGrid& target, int32_t row, int32_t part, UnicodeStringView text) {
            fSmallHandlers->ReplaceCellText(target, row, part, text);
        };
    ShowSearchReplaceDialog(nullptr, grid, std::move(on_replace));
}

std::vector<int32_t> TFormPhrasel::BuildPopupMenuAndToolbar(const std::function<void(int32_t command)>& handler) {
    std::vector<std::pair<QAction*, int32_t>> pairs;
    BuildPopupMenus(handler, pairs);
    std::vector<int32_t> commands;
    commands.reserve(pairs.size());
    for (const auto& pair : pairs)
        commands.push_back(pair.second);
    return commands;
}

void TFormPhrasel::WireGrid(TQBAdvStringGrid& grid) {
    // The general handlers go on first, so where they and the lines below set the same event, the
    // window's own version stays.
    fHandlers->WireGridEventHandlers(grid);
    grid.On_GetFilename = [this](TQBAdvStringGrid&) { return fFiles->GetStoredFilename(); };
    // Save (to the document's file, else under a name asked for) and Save as.
    grid.On_Save = [this](TQBAdvStringGrid& g, bool& ok) { ok = fFiles->SSave(&g); };
    grid.On_SaveDlg = [this](TQBAdvStringGrid& g, bool& ok) { ok = fFiles->F2SaveDlg(&g); };
    grid.On_StatusbarMessage = [this](TQBAdvStringGrid&, int32_t row, int32_t total, UnicodeStringView info,
                                      TStatusbarInfoType type) {
        if (type != kStatusCell)
            return;
        TStatusPanels* panels = &fStatusBar->Panels();
        SetStatusPanelText(panels, EntriesText(total), kPanelThisPercent);
        SetStatusPanelText(panels, Format(_QBRowNumber, {static_cast<int64_t>(row)}), kPanelOverallPercent);
        SetStatusPanelText(panels, info, kPanelLongMessage);
    };
}

void TFormPhrasel::WireRouter() {
    TCommandRouterPort port;
    port.SourceTextPageActive = [this] { return fPager->currentIndex() == kPageSourceText; };
    port.ShowConcordancePage = [this] { fPager->setCurrentIndex(kPageConcordance); };
    port.CopySourceText = [this] { fSourceText->copy(); };
    port.ShowSourceTextOfLine = [this] { ShowSourceTextOfLine(); };
    port.ToolShellCommand = [this](int32_t command) { return HandleToolShellCommand(command, fShellPort); };
    port.WindowCommand = [this](int32_t command) { WindowCommand(command); };
    port.HasCurrentGrid = [this] { return CurrentGrid() != nullptr; };
    // A grid command runs after the handler returns, as a posted message would.
    port.QueueGridCommand = [this](uint32_t wparam) {
        // The current grid is looked up when the timer fires, not when the command is queued; if
        // there is none by then the command is lost. wparam carries the number above
        // grid_command_base, so grid_command_base + 12 posts command 12.
        QTimer::singleShot(0, this, [this, wparam] {
            if (TQBAdvStringGrid* grid = CurrentGrid())
                grid->PostCommand(static_cast<int32_t>(wparam - grid_command_base));
        });
    };
    fRouter = std::make_unique<TCommandRouter>(std::move(port), fBusy);
}

void TFormPhrasel::WireShellPort() {
    TToolShellPort& p = fShellPort;
    p.tool = kThisTool;
    p.ActivePageKind = [this] { return ActivePageKind(); };
    p.DocumentOpen = [this] { return fFiles->Document() != nullptr; };
    p.HasCurrentGrid = [this] { return CurrentGrid() != nullptr; };
    p.MainWindowActive = [] { return QApplication::activeModalWidget() == nullptr; };
    p.HasSourceTextView = [] { return true; };
    p.HasBars = [] { return true; };
    p.OpenWithDialog = [this] { fFiles->OpenWithDialog(); };
    p.CloseCurrentDocument = [this] {
        // MayReplaceDocument comes first and can refuse; once the data is closed, the refresh
        // brings the window to its state without a document.
        if (fFiles->MayReplaceDocument(CurrentGrid())) {
            CloseData(true);
            RefreshToolState(false);
        }
    };
    p.SaveNotesAsText = [this](UnicodeString& file_name) {
        std::vector<UnicodeString> lines;
        // Splitting keeps empty parts, so the blank lines of the notes are passed on too; a line
        // break at the end gives one empty last line.
        for (const QString& line : fNotes->toPlainText().split(QLatin1Char('\n')))
            lines.push_back(FromQString(line));
        return phrasel::SaveNotesAsText(file_name, lines, [this](UnicodeString& name) {
            return AskSaveFileName(u"notes", u".txt", GetUserReadWriteFolder(), name);
        });
    };
    p.FindInSourceText = [this](bool find_again) {
        const QTextCursor cursor = fSourceText->textCursor();
        // A QTextCursor gives start and end, the search wants start and length: a selection from
        // 10 to 14 becomes start 10, length 4. With no selection the length is 0 and the start is
        // the cursor's place.
        const TTextSelection selection{static_cast<int32_t>(cursor.selectionStart()),
                                       static_cast<int32_t>(cursor.selectionEnd() - cursor.selectionStart())};
        if (const auto found = FindInTextControl(FromQString(fSourceText->toPlainText()), selection, find_again)) {
            QTextCursor next = fSourceText->textCursor();
            // The first call sets the anchor at the start of the hit and the second moves the
            // cursor to its end with the anchor held, which selects the hit. With nothing found
            // the old selection stays.
            next.setPosition(found->start);
            next.setPosition(found->start + found->length, QTextCursor::KeepAnchor);
            fSourceText->setTextCursor(next);
        }
    };
    p.OpenSearchReplaceDialog = [this] {
        if (TQBAdvStringGrid* grid = CurrentGrid())
            OpenSearchReplaceDialog(*grid, false);
    };
    p.SetRuler = [](bool) {};
    p.CauseACrash = [] {};
    p.OwnSettingsDialog = [](int32_t) { return false; };
    p.PostToController = [](uint16_t) { return false; };
    p.SendMainWindowToBack = [this] { lower(); };
    p.OpenSettingsFolder = [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(ExtractFilePath(SettingsFileName()))));
    };
    p.ShowBarsFromMenu = [this] { fWindows.ShowBarsFromMenu(*this); };
    p.OpenHelp = [this](int32_t context) { fModule->HandleAHelpFileChoice(context); };
    p.Acknowledge = [this] { ControllerAcknowledged(); };

    TDataStatePort& d = fDataStatePort;
    d.ShowBarsFromMenu = [this] { fWindows.ShowBarsFromMenu(*this); };
    // Showing and hiding are one switch between the stack's two pages. ShowToolNamePanel(false)
    // below therefore does nothing: the name panel goes when ShowPager(true) brings the pager.
    d.ShowPager = [this](bool visible) { fCentre->setCurrentIndex(visible ? 1 : 0); };
    d.ShowToolNamePanel = [this](bool visible) {
        if (visible)
            fCentre->setCurrentIndex(0);
    };
    d.HideToolbarDock = [this] { fToolBar->setVisible(false); };
    d.ClearStatusBar = [this] { ClearStatusPanels(&fStatusBar->Panels()); };
    d.SetPopup = [](TWindowPopup) {};
    d.PostToController = [](uint16_t) { return false; };
}

std::unique_ptr<TQuillBenchholder> TFormPhrasel::MakeDocument(TListType type) {
    const auto& loaded = Global_stopLemmaMatchLoaded();
    // The document is given callbacks that capture the window and plain pointers to the tag
    // handler and tag list, so it must not outlive them. The centre is worked out at the time of
    // each call and so follows a window that was moved.
    return std::make_unique<T_WholePhraselHolder>(
        [this] {
            const QPoint c = geometry().center();
            return TProgressPoint{c.x(), c.y()};
        },
        [this](int32_t count) { MainListEntriesKnown(count); },
        // A text the run cannot read is not told on its own: the run's summary names every
        // skipped text, with why, in one message (TConcordanceRuns::ReportSkippedTexts).
        TOnFileInformation{},
        type, loaded[2], loaded[0], fPhraselTagHandler.get(), fTagsToTranslateList.get());
}

// ---- The idle handler, runs and pages --------------------------------------------------------------

void TFormPhrasel::OnIdle() {
    // Long work lets events through, so this timer can also fire in the middle of it; acting then
    // would start new work inside the old.
    if (fBusy.Busy())
        return;
    // Noted before fIdle.Idle() runs, because that call may change the answer and the later tests
    // need to know how this tick began.
    const bool at_start = fIdle.AtStart();
    TIdlePort port;
    port.OpenLastFile = [this](UnicodeStringView file) { return fFiles->OpenNamedFile(file); };
    port.ReadRequest = [this](TToolType asker) {
        // The outcome is kept in fRequestRead, which RunRequest tests and clears, so a request
        // that could not be read is logged and not run.
        fRequest->Clear();
        fRequest->SetCreateTool(asker);
        UnicodeString error;
        fRequestRead = fRequest->ReadFromTempfile(&error);
        if (!fRequestRead)
            AddToLogFile(error);
        return fRequestRead;
    };
    port.OpenNamedFile = [this](UnicodeStringView file) { fFiles->OpenNamedFile(file); };
    port.ConcordanceOfHandedOverWord = [this] {
        fPhraselTagHandler->ReloadTagLists(*fTagsToTranslateList);
        fRuns->ConcordanceOfHandedOverWord();
    };
    port.SettingsChanged = [this](int32_t code) { SettingsChanged(code); };
    port.RunRequest = [this] { RunRequest(); };
    port.RefreshToolState = [this](bool after) { RefreshToolState(after); };
    port.ShowConvertedToUnicode = [](int32_t converted) { NmanyFilesConvertedTo(nullptr, converted); };
    port.SetUpDialogsForOpenedListType = [this] { fFiles->SetUpDialogsForListType(StoredFileRec().list_type); };
    // After the start the default decision is passed; the command line and the last file are
    // looked at on the first tick alone.
    TStartDecision decision;
    if (at_start)
        decision = DecideIdleAtStart(fParameters, GetRetrieveLastFile(), GetLastFileName(kThisTool),
                                     [](UnicodeStringView name) { return DriveAndFileExist(name); });
    fIdle.Idle(decision, fWindows, fTextFilesConvertedToUnicode, port);
    // Later idle moments only matter when something set the last action: no need to spin.
    if (at_start)
        fIdleTimer->setInterval(100);
    // The wizard's turn comes after Idle(), when the command line has been acted on, since it is
    // meant for a start with nothing to open or run.
    if (at_start)
        ShowWizardAfterStart();
}

int32_t TFormPhrasel::ChooseTextsOfFolder(UnicodeStringView folder) {
    // The count is taken before duplicates are removed, so it can be higher than the number of
    // texts gained. Saving comes last, so the stored list is the one without them.
    const int32_t added = fChosenTexts->AddedFolderContents(UnicodeString(folder), u"*.txt", true, false);
    fChosenTexts->CheckDuplicates();
    fChosenTexts->SavedToTempFile();
    return added;
}

void TFormPhrasel::MakeRuns() {
    textsett_rec32 text_settings;
    GetTextSettings(text_settings);
    const ignore_tag_type ignore_tags = IgnoreTagsOfTextSettings(text_settings);
    // The old controller goes first: it was given plain pointers to the four word lists, which are
    // replaced next. SettingsChanged calls this routine again, so that the lists take the new
    // language and tag settings.
    fRuns.reset();
    fSearchWords = std::make_unique<TSearchWordItems>(ignore_tags, text_settings.LCID(), true);
    fContextWords = std::make_unique<TContextWordItems>(ignore_tags, text_settings.LCID(), true);
    fExclusionWords = std::make_unique<TExclusionWordItems>(ignore_tags, text_settings.LCID(), true);
    fTagContextWords = std::make_unique<TTagContextWordItems>(ignore_tags, text_settings.LCID(), true);

    TConcordanceRunsPort port;
    port.MakeDocument = [this] {
        // The cast holds because MakeDocument builds a T_WholePhraselHolder for every type;
        // release() passes the ownership from one smart pointer to the other.
        return std::unique_ptr<T_WholePhraselHolder>(
            static_cast<T_WholePhraselHolder*>(MakeDocument(kConcordanceListType).release()));
    };
    port.ChosenTexts = fChosenTexts.get();
    port.ReloadChosenTexts = [this] { fChosenTexts->LoadedChosenFromTempFile(); };
    port.Wizard.SearchWordItems = fSearchWords.get();
    port.Wizard.ContextWordItems = fContextWords.get();
    port.Wizard.ExclusionWordItems = fExclusionWords.get();
    port.Wizard.TagContextWordItems = fTagContextWords.get();
    port.ReloadTagLists = [this] { fPhraselTagHandler->ReloadTagLists(*fTagsToTranslateList); };
    port.BatchSetup = &fBatchSetup->Model();
    port.ShowBatchSetup = [this](bool visible) {
        if (visible)
            fBatchSetup->ShowForRun();
        else
            fBatchSetup->Finished();
    };
    port.PlaceBatchSetup = [this] { fBatchSetup->PlaceTopRight(); };
    // One pass of the event loop, sleeping until an event comes: the set-up form's OK or its
    // closing arrive as events.
    port.WaitForEvents = [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); };
    port.SetTimerInterval = [this](int32_t interval_ms) {
        if (interval_ms > 0)
            fSampleTimer->start(interval_ms);
        else
            fSampleTimer->stop();
    };
    port.ShowProgressMessage = [this](int32_t lines, UnicodeStringView sample) { ShowRunProgress(lines, sample); };
    port.WindowList = &fWindows;
    port.SetRunCursor = [this](bool running) { SetRunCursor(running); };
    port.BringToFront = [this] {
        raise();
        activateWindow();
    };
    port.SetCaption = [this](UnicodeStringView caption) { SetCaption(caption); };
    port.Request = fRequest.get();
    WireRunsToWizard(port);
    // The controller takes over the port, but refers to fFiles, this window and fBusy, which
    // therefore have to outlive it.
    fRuns = std::make_unique<TConcordanceRuns>(std::move(port), *fFiles, *this, fBusy);
}

void TFormPhrasel::ShowRunProgress(int32_t lines, UnicodeStringView sample) {
    TStatusPanels* panels = &fStatusBar->Panels();
    SetStatusPanelText(panels, EntriesText(lines), kPanelThisPercent);
    SetStatusPanelText(panels, sample, kPanelLongMessage);
}

void TFormPhrasel::SetRunCursor(bool running) {
    // Escape stops the run only while it runs, so that Escape keeps its meaning elsewhere.
    fStopShortcut->setEnabled(running);
    if (running) {
        // Override cursors form a stack, so each one set here needs one restore. The test in the
        // other branch lets a call with false come when no cursor is set.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        raise();
    }
}

bool TFormPhrasel::RunConcordance(const std::vector<UnicodeString>& search_words) {
    // What can fail or be refused comes before CloseData: a busy program, an unusable word, no
    // word or no text, and a user who keeps the open result. In these cases the old document
    // stays, though the four word lists may already have been cleared.
    if (fBusy.RefuseWhileBusy())
        return false;
    fSearchWords->Clear();
    fContextWords->Clear();
    fExclusionWords->Clear();
    fTagContextWords->Clear();
    // Empty words are passed over, and so is a word refused without a stated problem; a refusal
    // with a problem shows it and ends the run before it starts.
    for (const UnicodeString& word : search_words)
        if (!word.empty() && !fSearchWords->AddASearchWord(word) && !fSearchWords->LastProblem().empty()) {
            ShowText(fSearchWords->LastProblem());
            return false;
        }
    if (fSearchWords->Count() == 0 || fChosenTexts->FileCount() == 0) {
        ShowText(_QBNoDataConc);
        return false;
    }
    if (!fFiles->MayReplaceDocument(CurrentGrid()))
        return false;
    CloseData(true);
    RefreshToolState(false);
    // The run's words as the search-word box would hold them, for the notes and the saved file;
    // no context or exclusion words.
    UnicodeString typed;
    // Words are joined with a slash and empty ones skipped: cat, an empty word and dog give
    // cat/dog.
    for (const UnicodeString& word : search_words)
        if (!word.empty())
            typed += (typed.empty() ? u"" : u"/") + word;
    SetConcSaveRecSearchword(typed);
    // Set to empty rather than left alone, since the save record outlives a run and could hold the
    // words of the one before.
    SetConcSaveRecContextword(u"");
    SetConcSaveRecExclusionword(u"");
    fPhraselTagHandler->ReloadTagLists(*fTagsToTranslateList);
    const bool ok = fRuns->MakeOneConcordance(*fChosenTexts, false);
    fTextFilesConvertedToUnicode = fRuns->TextFilesConvertedToUnicode();
    return ok;
}

void TFormPhrasel::RunRequest() {
    if (!fRequestRead)
        return;
    // Cleared before the run so that one request is run once, even if the event loop turns while
    // it runs.
    fRequestRead = false;
    // Texts named in the request are copied into the chosen texts; with none named the current
    // choice is used.
    std::unique_ptr<TQBFileDetails> files = fRequest->OtherToolRequestFiles();
    if (files && files->FileCount() > 0)
        fChosenTexts->CopyFrom(*files);
    fPhraselTagHandler->ReloadTagLists(*fTagsToTranslateList);
    fRuns->RunOtherToolRequest(*fChosenTexts, fRequest->inclusions.include_jumps());
    fRequest->Clear();
}

void TFormPhrasel::PageChanged(int32_t index) {
    if (fDestroying)
        return;
    T_WholePhraselHolder* document = Document();
    if (document) {
        // Saved here and put back through RestoreCurrentPositions in RefreshToolState, so that the
        // user finds the old place in a grid.
        if (TQBAdvStringGrid* grid = CurrentGrid())
            grid->SaveCurrentPositions();
        ComputeMissingListsOfPage(index);
        // An open colour categories window follows the page's list.
        if (fColourCategories)
            if (TQBAdvStringGrid* grid = CurrentGrid())
                fColourCategories->SetTheHeaders(*grid);
        ShowPlotStepPanels(&fStatusBar->Panels(), index == kPagePlot);
        // The caption is put aside on entering the source text page and put back on the next page
        // change; an empty fLastCaption means that there is nothing to put back.
        if (index == kPageSourceText) {
            fLastCaption = FromQString(windowTitle());
        } else if (!fLastCaption.empty()) {
            setWindowTitle(ToQString(fLastCaption));
            fLastCaption.clear();
        }
    }
    // The flag makes the coming refresh rebuild the commands and restore the grid's position;
    // RefreshToolState clears it, so it has to be set before that call. last_action is left for
    // the next idle tick.
    fPageHasChanged = true;
    fWindows.last_action = TQBPossibleActions::set_menu;
    RefreshToolState(false);
}

void TFormPhrasel::ComputeMissingListsOfPage(int32_t index) {
    // Does nothing without a document, or for the source text and notes pages, whose index lies
    // beyond the grid pages.
    T_WholePhraselHolder* document = Document();
    if (!document || index < 0 || index >= kResultGridCount)
        return;
    TDerivedListsPort port;
    port.Computed = [document](TDerivedList list) {
        switch (list) {
        case TDerivedList::kCollocates: return document->CollocatesComputed();
        case TDerivedList::kPatterns: return document->PatternsComputed();
        case TDerivedList::kPlot: return document->PlotComputed();
        case TDerivedList::kClusters: return document->ClustersComputed();
        case TDerivedList::kTimeline: return document->TimeLineComputed();
        }
        return true;
    };
    port.Compute = [document](TDerivedList list) {
        switch (list) {
        case TDerivedList::kCollocates: document->ComputeCollocates(); break;
        case TDerivedList::kPatterns: document->ComputePatterns(); break;
        case TDerivedList::kPlot: document->ComputePlot(false); break;
        case TDerivedList::kClusters: document->ComputeClusters(false); break;
        case TDerivedList::kTimeline: document->ComputeTimeline(); break;
        }
    };
    // Pages that show no derived list leave here, before the busy state, cursor and progress are
    // switched on. After that there is no early return, so the steps at the end that undo them are
    // reached.
    const TListType type = kGridPages[static_cast<size_t>(index)].list_type;
    if (!IsDerivedListPage(type))
        return;
    // While this scope lives OnIdle does nothing and closeEvent refuses, which keeps the document
    // in place when the computation lets events through.
    TBusyScope busy(fBusy);
    fStopShortcut->setEnabled(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QPoint centre = geometry().center();
    ProgressObject().ClearAllAndShow(TProgressPoint{centre.x(), centre.y()}, TShellOrTool::Tool);
    // Lists the run could not make (a timeline when its switch is off) stay missing; each is
    // tried once a page change.
    fMissingListsComputed += ComputeMissingLists(type, port);
    fStopShortcut->setEnabled(false);
    // A stop asked for with Escape has done its work; left set, it could cut short the next
    // computation too.
    SetPanicMode(0);
    ProgressObject().Hide();
    QApplication::restoreOverrideCursor();
    BindListsToPages();
}

// ---- The document ---------------------------------------------------------------------------------

T_WholePhraselHolder* TFormPhrasel::Document() {
    // fFiles may still be missing while the window is being built, hence the test. The cast rests
    // on MakeDocument, the factory given to fFiles, which makes T_WholePhraselHolder objects.
    return static_cast<T_WholePhraselHolder*>(fFiles ? fFiles->Document() : nullptr);
}

int32_t TFormPhrasel::AskWhetherToSave() {
    // The save question saves the document whatever page is active: on the notes or the source
    // page the concordance grid saves it.
    TQBAdvStringGrid* grid = CurrentGrid();
    if (!fFiles->GridShowsDocumentList(grid))
        grid = ConcordanceGrid();
    return fFiles->AskWhetherToSave(grid);
}

void TFormPhrasel::CloseData(bool clear_record) {
    if (!fFiles || !fFiles->Document())
        return;
    AddToLogFile(u"Closing concordance data");
    if (!fDestroying)
        HideTagColourChooser();
    // The pages let go of the lists before fFiles closes the document that holds them; the other
    // way round the grids could point at lists that are gone.
    UnbindDocumentLists();
    // During destruction the file routines are told not to clear the record, and it is blanked
    // directly below. Otherwise clear_record is passed on as it is.
    fFiles->CloseData(clear_record && !fDestroying);
    if (clear_record && fDestroying)
        StoredFileRec() = TQBStored_File_rec{};
    // The search statistics count the closed document's lines: the window goes with it.
    if (fSearchStatistics)
        fSearchStatistics->hide();
    // The colour categories window forgets the closed document's list.
    if (fColourCategories)
        fColourCategories->Stop();
    if (!fDestroying) {
        fSourceText->Clear();
        for (TGridWidget* widget : fGridWidgets)
            widget->GridChanged();
    }
}

void TFormPhrasel::BindListsToPages() {
    T_WholePhraselHolder* document = Document();
    // Entry 0 is left out: pages count from 1, as in PageControls. The numbers are the list types
    // of kGridPages; a page of another type keeps what it has. Without a document the switch is
    // not reached and the pages are bound to null.
    for (int32_t i = 1; i < fWindows.Count(); ++i) {
        TQBBaseDataClass* list = nullptr;
        if (document) {
            switch (fWindows.ListTypeOf(i)) {
            case 10: list = &document->ConcordanceList(); break;
            case 5: list = document->CollocateList(); break;
            case 12: list = document->ConcPlotList(); break;
            case 13: list = document->ClusterList(); break;
            case 14: list = document->PatternsList(); break;
            case 17: list = &document->Filenames(); break;
            case 20: list = document->TimeLineList(); break;
            default: continue;
            }
        }
        fWindows.BindListToPage(i, list);
    }
    for (TGridWidget* widget : fGridWidgets)
        widget->GridChanged();
}

void TFormPhrasel::UnbindDocumentLists() {
    for (int32_t i = 1; i < fWindows.Count(); ++i)
        fWindows.ClearMenu(i);
    for (TGridWidget* widget : fGridWidgets)
        if (widget)
            widget->GridChanged();
}

void TFormPhrasel::ApplyCommandSet() {
    TVisibleCommands visible;
    T_WholePhraselHolder* document = Document();
    // The second argument is true only with a document, a tag handler and media tags in it. The
    // callback sends the commands of the new popup and toolbar entries back into
    // HandleMenuCommand.
    fWindows.ApplyCurrentCommandSet(fModule->MainMenuDModule(), document && document->TextTagHandler && document->TextTagHandler->HasMediaTags(), visible,
                                    [this](int32_t command) { HandleMenuCommand(command); });
    fMenuBinding->Refresh();
}

void TFormPhrasel::RefreshToolState(bool after_new_data) {
    if (fDestroying)
        return;
    T_WholePhraselHolder* document = Document();
    // The common refresh after opening, closing or a page change. after_new_data is true when a
    // new result has come: then the file name, the notes and the first row are set. With false the
    // notes stay as the user has them.
    fWindows.SetHasData(document != nullptr);
    ShowDataState(fWindows, document != nullptr, ActivePageTag(), fDataStatePort);
    if (document)
        ProgressObject().Hide();
    // Tag colours: the chooser shown or hidden for the document (also after a tag-hiding command);
    // hidden without one, however the document went.
    ShowTagColourChooser();
    // The lists are bound and the page number told before CurrentGrid() is asked for below. Pager
    // tabs count from 0, the window list from 1: tab 2, the plot, is page 3.
    if (document) {
        BindListsToPages();
        fWindows.SetCurrentPageTab(fPager->currentIndex() + 1);
    }
    // With a document but no current grid neither branch below runs, and the command set stays as
    // it was.
    TQBAdvStringGrid* grid = CurrentGrid();
    if (grid && document) {
        if (grid->CurrentQBList()) {
            grid->SetLanguage(document->TextSettings_Language());
            if (after_new_data) {
                grid->Filename = StoredFileRec().filename;
                // The modified flag is cleared after the text is set, so that notes just loaded do
                // not count as changed by the user.
                SetNotesText(NotesAsText(document->MainNotes()));
                SetNotesModified(false);
                ApplyCommandSet();
                grid->ShowTotalEntriesandSetRowAndColTo1();
            }
            // For new data ApplyCommandSet has already run above; the test inside keeps it to one
            // call per refresh.
            if (fPageHasChanged) {
                if (!after_new_data)
                    ApplyCommandSet();
                // Back on a page, its grid is where the user left it.
                grid->RestoreCurrentPositions();
                grid->SetColumn1Width();
            }
            // The lines and the file names are read in full only when their column is wide; binding
            // the lists again (after an edit, an undo, a sort) gives them their headings' widths.
            if ((grid == ConcordanceGrid() || grid == fGrids[kPageFilenames].get()) && grid->ColCount() > 1)
                grid->SetColWidth(1, ShownLineColumnWidth(grid->ColWidths(1), fCentre->width()));
        }
        grid->Refresh();
    } else if (!document) {
        ApplyCommandSet();
    }
    // The flag is passed on and then cleared, so the extra work of a page change is done once.
    RefreshDisplayState(fPageHasChanged);
    fPageHasChanged = false;
}

void TFormPhrasel::MainListEntriesKnown(int32_t count) {
    // The document's callback may come before fFiles holds the document or a grid is current; the
    // count is not shown then.
    if (fFiles->Document() && CurrentGrid())
        SetStatusPanelText(&fStatusBar->Panels(), EntriesText(count), kPanelThisPercent);
}

void TFormPhrasel::SettingsChanged(int32_t code) {
    if (fDestroying)
        return;
    T_WholePhraselHolder* document = Document();
    // Code 233 is the one that rebuilds the run controller and updates the document; other codes
    // get the fonts, colours and menu refresh below. The rebuild is held back while busy, since it
    // would destroy a controller that may be at work.
    if (code == 233 && !fBusy.Busy())
        MakeRuns();
    if (document && code == 233) {
        document->UpdateSettingsFromTextbuf(233);
        fModule->SetAnyMenuItemsChecked();
        if (TQBAdvStringGrid* grid = CurrentGrid()) {
            textsett_rec32 text_settings;
            GetTextSettings(text_settings);
            grid->SetLanguage(text_settings.LanguageDetails());
            GetRulerAndPlotColours(grid->RulerAndPlotFeatures);
            grid->Refresh();
        }
    }
    // The text settings' language font goes to the boxes of every form of the program.
    {
        // Read afresh in its own block, because this part runs for each code, with or without a
        // document.
        textsett_rec32 text_settings;
        GetTextSettings(text_settings);
        ApplyLanguageFontToAllForms(LanguageFontOf(text_settings), StyleFontColour(CurrentTMSStyle()));
    }
    RereadSuiteColours();
    TagColourChooserFollowsFontSize();
    fMenuBinding->Refresh();
}

// ---- Commands ---------------------------------------------------------------------------------------

TCommandResult TFormPhrasel::HandleMenuCommand(int32_t command) {
    return fRouter->HandleMenuCommand(command);
}

void TFormPhrasel::WindowCommand(int32_t command) {
    // Display commands are tried first and end here when taken, so a number handled by
    // DisplayCommand does not reach the switch.
    if (DisplayCommand(command))
        return;
    switch (command) {
    case 3:
        fFiles->OpenWithDialog();
        break;
    case 8:
        fFiles->NNewFile();
        break;
    case 9:
    case 89:
        // No command of this program: the runtime's checkpoint.
        Yikes();
        break;
    case 77:
        // Tag List (colours): the chooser follows the item's new check state.
        ShowTagColourChooser();
        break;
    case 73:
        // Insert tags: the tag file's tags and their colours into the lines.
        if (T_WholePhraselHolder* document = Document()) {
            // On false the user is asked to load a tag file; on success the current grid is
            // repainted to show the changed lines.
            if (!document->TryToUpdateTags())
                PleaseLoadTagFile(nullptr);
            else if (TQBAdvStringGrid* grid = CurrentGrid())
                grid->Refresh();
        }
        break;
    case 87:
        if (T_WholePhraselHolder* document = Document()) {
            // The menu item's check state is the source here. The document's value is then copied
            // to the save record and to the grid, which holds a flag of its own.
            document->SetSWPadded(GetMenuItemChecked(87));
            SetConcSaveRecSWPadded(document->SWPadded());
            if (TQBAdvStringGrid* grid = CurrentGrid()) {
                grid->_PaddingSearchWord = document->SWPadded();
                grid->Refresh();
            }
        }
        break;
    case 101:
    case 112:
        // Sentence only (display bit 3) and tag string only (bit 4).
        if (T_WholePhraselHolder* document = Document()) {
            // The other way round from command 87: the document flips the state and the menu item
            // follows. Command 101 passes bit 3, 112 passes bit 4. The refresh then binds the
            // lists again.
            const bool now_on = document->ToggleSentenceOnly(command == 101 ? 3 : 4);
            SetMenuItemChecked(command, now_on);
            RefreshToolState(false);
            if (now_on && CurrentGrid())
                Yikes();
        }
        break;
    case 91:
        // Exit: the close query asks whether to save.
        close();
        break;
    case 161:
        fFiles->OpenLastFile();
        break;
    case 163:
        if (T_WholePhraselHolder* document = Document()) {
            // The file names are worked out anew, so a full refresh that binds the lists follows,
            // and not just a repaint.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            document->RecomputeFilenames();
            QApplication::restoreOverrideCursor();
            RefreshToolState(false);
        }
        break;
    case 181:
        if (T_WholePhraselHolder* document = Document()) {
            document->SetBlanking(GetMenuItemChecked(181));
            if (TQBAdvStringGrid* grid = CurrentGrid())
                grid->Refresh();
        }
        break;
    case 182:
    case 183:
        if (TQBAdvStringGrid* grid = CurrentGrid()) {
            // 182 moves by -1 and 183 by 1; 197 below sets the displacement to 0 whatever it was.
            grid->MoveHorizontalConcDisplacement(command == 182 ? -1 : 1);
            grid->Refresh();
        }
        break;
    case 197:
        if (TQBAdvStringGrid* grid = CurrentGrid()) {
            grid->SetHorizontalConcDisplacement(0);
            grid->Refresh();
        }
        break;
    default:
        // The other commands of the window's own table act on the display of the lines; they are
        // taken here so that none reaches a grid.
        break;
    }
}

void TFormPhrasel::ShowSourceTextOfLine() {
    // Works on the concordance grid even when another page is in front.
    SSourceTexts(*ConcordanceGrid());
}

TShellPageKind TFormPhrasel::ActivePageKind() const {
    // Whatever is not the notes or the source text counts as a result page, the index -1 of an
    // empty pager included.
    switch (fPager->currentIndex()) {
    case kPageNotes: return TShellPageKind::NotesPage;
    case kPageSourceText: return TShellPageKind::SourceTextPage;
    default: return TShellPageKind::ResultPage;
    }
}

int32_t TFormPhrasel::ActivePageTag() const {
    // Must return the tags the page controls were made with in CreateWidgets; ShowDataState gets
    // this number.
    switch (fPager->currentIndex()) {
    case kPageNotes: return kNotesTag;
    case kPageSourceText: return kSourceTextTag;
    default: return 0;
    }
}

void TFormPhrasel::ShowGridStatus(TQBAdvStringGrid&, int32_t, UnicodeStringView text) {
    SetStatusPanelText(&fStatusBar->Panels(), text, kPanelGridStatus);
}

// ---- TFileWindowPort ----------------------------------------------------------------------------------

void TFormPhrasel::SetCaption(UnicodeStringView caption) {
    setWindowTitle(ToQString(caption));
    QApplication::setApplicationDisplayName(QStringLiteral("Phrasel"));
}
// The height of the main window without its frame, but with the menu bar, tool bar and status bar
// inside it.
int32_t TFormPhrasel::ClientHeight() const { return height(); }
int32_t TFormPhrasel::ClientWidth() const { return width(); }
// Mind the order: the interface passes height first, while QWidget::resize takes width first.
void TFormPhrasel::SetClientSize(int32_t height, int32_t width) { resize(width, height); }
void TFormPhrasel::SetBusyCursor(bool busy) {
    // Calls with true stack up one override cursor each and need as many calls with false; a call
    // with false and no cursor set does nothing.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
UnicodeString TFormPhrasel::NotesText() const { return FromQString(fNotes->toPlainText()); }
void TFormPhrasel::SetNotesText(UnicodeStringView text) { fNotes->setPlainText(ToQString(text)); }
// The flag is Qt's own on the text document: typing sets it, and RefreshToolState clears it after
// loading the notes of a new result.
bool TFormPhrasel::NotesModified() const { return fNotes->document()->isModified(); }
void TFormPhrasel::SetNotesModified(bool modified) { fNotes->document()->setModified(modified); }
void TFormPhrasel::PostToController(uint16_t code) {
    // Running alone, the program itself opens another window of the tool (New with a result
    // open): the same program, started directly with no arguments.
    if (code == tc_start_new_instance)
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
}
void TFormPhrasel::ShowProgress(UnicodeStringView long_message) {
    const QPoint centre = geometry().center();
    ProgressObject().ClearAllAndShow(TProgressPoint{centre.x(), centre.y()}, TShellOrTool::Tool);
    ProgressObject().ProgressLongMessage(long_message);
}
void TFormPhrasel::HideProgress() { ProgressObject().Hide(); }
void TFormPhrasel::SetAnyMenuItemsChecked() {
    fModule->SetAnyMenuItemsChecked();
    fMenuBinding->Refresh();
}
TQBAdvStringGrid* TFormPhrasel::CurrentGrid() { return fWindows.CurrentGrid(); }
int32_t TFormPhrasel::PixelsPerInch() { return logicalDpiX(); }

// ---- TToolPagesPort ---------------------------------------------------------------------------------

std::vector<TToolPageWindow*> TFormPhrasel::PageControls(int32_t page) {
    // Pages count from 1: page 1 is element 0, and with seven grids the source text is page 8 and
    // the notes page 9. A number outside the range gives an empty list.
    if (page < 1 || page > static_cast<int32_t>(fPageControls.size()))
        return {};
    return {fPageControls[static_cast<size_t>(page - 1)].get()};
}
int32_t TFormPhrasel::PagerClientWidth() const { return fPager->width(); }
int32_t TFormPhrasel::PixelsPerInch() const { return logicalDpiX(); }
int32_t TFormPhrasel::CurrentStyle() const { return CurrentTMSStyle(); }
bool TFormPhrasel::GridPopupMenuEmpty() const { return fGridPopup->isEmpty(); }
void TFormPhrasel::ShowToolbarPanel(bool visible, int32_t) { fToolBar->setVisible(visible); }
void TFormPhrasel::ShowStatusBar(bool visible, int32_t) { fStatusBar->setVisible(visible); }
void TFormPhrasel::ShowKeyPressModePanels(int32_t mode, bool highlighted) {
    phrasel::ShowKeyPressModePanels(&fStatusBar->Panels(), mode, highlighted);
}
void TFormPhrasel::FillClientHideAndShowFirstPage() {
    // The first tab is chosen behind the name panel, which the next line brings to the front of
    // the stack.
    fPager->setCurrentIndex(kPageConcordance);
    fCentre->setCurrentIndex(0);
}

// ---- Window events ---------------------------------------------------------------------------------

bool TFormPhrasel::eventFilter(QObject* watched, QEvent* event) {
    // The plot handler sees each event the filter gets but cannot stop it here, as no result of it
    // is used; SourceTextEvent can, by returning true.
    PlotGridEvent(watched, event);
    if (SourceTextEvent(watched, event))
        return true;
    // Only tool tips go on from here. The other two tests cover events that come while the window
    // is being built or taken down.
    if (event->type() != QEvent::ToolTip || !fSmallHandlers || fDestroying)
        return QMainWindow::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    THintPlace place;
    QWidget* control = nullptr;
    for (TGridWidget* widget : fGridWidgets)
        if (widget && watched == widget->viewport()) {
            // The event's position is relative to the viewport, so it can be passed on as it is,
            // to the hint's place and to DataCutOffAt.
            control = widget->viewport();
            place.kind = THintPlaceKind::Grid;
            place.grid = &widget->Grid();
            place.x = help->pos().x();
            place.y = help->pos().y();
            place.data_partly_obscured = widget->CellPainter().DataCutOffAt(place.x, place.y);
        }
    // The test of control skips this loop when a grid was found, and ends it at the first label
    // that matches.
    for (int32_t n = 0; n < kStatusPanelCount && !control; ++n)
        if (watched == fStatusBar->PanelLabel(n)) {
            control = fStatusBar->PanelLabel(n);
            place.kind = THintPlaceKind::StatusBar;
            place.panel = n;
        }
    if (!control)
        return QMainWindow::eventFilter(watched, event);
    THintInfo hint;
    hint.cell_rect = TGridRect{0, 0, control->width(), control->height()};
    fSmallHandlers->ShowHint(place, hint);
    if (!hint.can_show || hint.text.empty()) {
        // An old tip is taken down as well; otherwise it could stay up over a place with no hint.
        // Returning true ends the event here.
        QToolTip::hideText();
        return true;
    }
    QString text = ToQString(hint.text).toHtmlEscaped();
    // Escaping comes first: done after this step it would turn the break tags into visible text.
    // The width test below measures the plain text, not the escaped one.
    text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // A table of the widest extent wraps a long hint within it.
    if (hint.max_width > 0 && QFontMetrics(QToolTip::font()).horizontalAdvance(ToQString(hint.text)) > hint.max_width)
        text = QStringLiteral("<table width=\"%1\"><tr><td>%2</td></tr></table>").arg(hint.max_width).arg(text);
    QToolTip::showText(help->globalPos(), text, control);
    return true;
}

void TFormPhrasel::closeEvent(QCloseEvent* event) {
    // While work runs the save question is not even asked, because the left test already decides.
    // An ignored event makes close() return false, which the quit handler in main uses to tell a
    // refused close.
    if (fBusy.Busy() || AskWhetherToSave() != kSaveGoOn) {
        event->ignore();
        return;
    }
    // Saved once the close is certain, so a cancelled close writes nothing.
    SaveWindowPlace();
    event->accept();
}

void TFormPhrasel::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFormPhrasel::dropEvent(QDropEvent* event) {
    std::vector<UnicodeString> names;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            names.push_back(FromQString(url.toLocalFile()));
    // The test for names comes first, so a drop without local files passes without the busy
    // refusal.
    if (names.empty() || fBusy.RefuseWhileBusy())
        return;
    event->acceptProposedAction();
    // A result file opens; texts (and folders of texts) become the chosen texts.
    if (fFiles->OpenDroppedFile(names))
        return;
    for (const UnicodeString& name : names) {
        // Folders add their *.txt files, and single files count when the suffix is txt in upper or
        // lower case: a.TXT is taken, a.doc is passed over without a message.
        const QFileInfo info(ToQString(name));
        if (info.isDir())
            ChooseTextsOfFolder(name);
        else if (info.isFile() && info.suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0)
            fChosenTexts->ToolAddAFile(name);
    }
    // Duplicates go before the list is saved; a file dropped together with its folder could
    // otherwise be in it twice.
    fChosenTexts->CheckDuplicates();
    fChosenTexts->SavedToTempFile();
}

void TFormPhrasel::RestoreWindowPlace() {
    const TMyIniFile place(WindowPlaceFile());
    // Missing values read as 0 and fail the size test. For the place test the right and lower
    // halves are cut off: a window at left -600 and 1000 wide is tested from -600 to -101, which a
    // screen starting at 0 does not show, so it is not restored there.
    const QRect kept(place.ReadInteger(kPlaceSection, u"Left", 0), place.ReadInteger(kPlaceSection, u"Top", 0),
                     place.ReadInteger(kPlaceSection, u"Width", 0), place.ReadInteger(kPlaceSection, u"Height", 0));
    // A place is kept only while some screen still shows a good part of it.
    for (const QScreen* screen : QApplication::screens())
        if (kept.width() >= kSmallestWidth && kept.height() >= kSmallestHeight &&
            screen->availableGeometry().intersects(kept.adjusted(0, 0, -kept.width() / 2, -kept.height() / 2))) {
            // Set before maximising, so that the window returns to this place when the user leaves
            // the maximised state.
            setGeometry(kept);
            if (place.ReadBool(kPlaceSection, u"Maximized", false))
                setWindowState(windowState() | Qt::WindowMaximized);
            return;
        }
    // The first start: placed as the shell places the main window on the primary screen.
    TPlacementInput in;
    in.caption_height = 0;
    in.pixels_per_inch = logicalDpiX();
    in.tool = kThisTool;
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        in.monitors.push_back({area.left(), area.top(), area.width(), area.height()});
        in.full_screen_width = area.width();
        in.full_screen_height = area.height();
    }
    const phrasel::TPlacementRect rect = PlaceMainWindow(in);
    setGeometry(rect.left, rect.top, rect.width, rect.height);
}

void TFormPhrasel::SaveWindowPlace() const {
    TMyIniFile place(WindowPlaceFile());
    // For a maximised window the normal geometry is kept, with the flag beside it; otherwise the
    // maximised size would come back as the ordinary one.
    const QRect kept = isMaximized() ? normalGeometry() : geometry();
    place.WriteInteger(kPlaceSection, u"Left", kept.left());
    place.WriteInteger(kPlaceSection, u"Top", kept.top());
    place.WriteInteger(kPlaceSection, u"Width", kept.width());
    place.WriteInteger(kPlaceSection, u"Height", kept.height());
    place.WriteBool(kPlaceSection, u"Maximized", isMaximized());
    // A failed write is logged and the window closes all the same.
    UnicodeString error;
    if (!place.UpdateFile(&error))
        AddToLogFile(error);
}

} // namespace phrasel
