#pragma once
// The main window: the program a linguist opens. A QMainWindow over the shell's controllers: the
// menu bar and the tool bar from the menu model, nine pages (seven result grids, the source text,
// the notes), the nine-panel status bar and a panel with the program's name while no result is
// open. The window owns the current document (through its file routines), the chosen texts, the
// tag handler and the tags to translate; every decision lives below app/ and the window fills the
// ports of the shell's routines with its own widgets.
//
// States and the function behind each move:
//   no document  --RunConcordance / an open (TResultFileOpenSave)-->  showing
//   showing      --RunConcordance-->  running (busy guard held, only Stop gets through)  --> showing
//   showing      --CloseData-->  no document
//   any          --closeEvent: AskWhetherToSave answers 6-->  closed
// After every run, open or page change RefreshToolState binds the document's lists to the pages of
// their list types and applies the command set of the current page to the menu.
//
// The idle handler (TMainWindowIdle) runs at the first idle moment with the command line and then
// whenever the event loop is idle.

#include <array>
#include <memory>
#include <vector>

#include <QMainWindow>

#include "app/colour_categories_form.h"
#include "app/grid_handler_dialogs.h"
#include "app/start_wizard_form.h"
#include "shell/command_router.h"
#include "shell/concordance_runs.h"
#include "shell/main_window_state.h"
#include "shell/result_file_open_save.h"
#include "shell/small_window_handlers.h"
#include "shell/tool_file_routines.h"
#include "shell/tool_shell_commands.h"
#include "shell/tool_window_list.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QShortcut;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolBar;

namespace phrasel {

class T_WholePhraselHolder;
class TDataModuleQuillBench;
class TDesktopHelpViewer;
class TGridEventHandlers;
class TGridWidget;
class TMenuBarBinding;
class TPhraselTextTagHandler;
class TQBFileDetails;
class TQtResultFileDialogs;
class TStatusBarWidget;
class TTagsToTranslateList;
class TTellPhraselList;
class TMainPageControl;
class TMainBatchChooser;
class TFormBatchProcessSetup;
class TFormChooseClipboardFormat;
class TFormSummaryStats;
class TMainSmallHandlersPort;
class TPopupMenu;
class TMainGridOutputs;
class TSourceTextView;
class TFormSearchAndReplaceFilename;
// Derived-list commands and the display handlers (main_window_derived.cpp).
class TMainDerivedPart;
class TDerivedListCommands;
// The tag colour chooser (main_window_tags.cpp).
class TFormTagColourChooser;

// The pages in the pager's order (index 0 first).
enum TMainPage : int32_t {
    kPageConcordance = 0,
    kPageCollocates,
    kPagePlot,
    kPagePatterns,
    kPageClusters,
    kPageTimeline,
    kPageFilenames,
    kPageSourceText,
    kPageNotes,
};
inline constexpr int32_t kMainPageCount = 9;
inline constexpr int32_t kResultGridCount = 7;

class TFormPhrasel : public QMainWindow,
                     public TGridHandlerDialogs,
                     public TFileWindowPort,
                     public TToolPagesPort {
public:
    // parameters: the program's arguments after its name, acted on at the first idle moment.
    explicit TFormPhrasel(std::vector<UnicodeString> parameters = {}, QWidget* parent = nullptr);
    ~TFormPhrasel() override;

    // ---- What tests and the program drive ----
    // Chooses the *.txt texts of a folder and its sub-folders as the texts to search; answers
    // how many were added.
    int32_t ChooseTextsOfFolder(UnicodeStringView folder);
    TQBFileDetails& ChosenTexts() { return *fChosenTexts; }
    // Makes a concordance of the typed search words over the chosen texts, with progress in the
    // status bar. False when nothing could be searched, the user kept the open result or the run
    // failed.
    bool RunConcordance(const std::vector<UnicodeString>& search_words);
    // The click handler of every menu item and tool-bar button.
    TCommandResult HandleMenuCommand(int32_t command);
    // The idle moment (also run by a zero timer once the event loop is idle).
    void OnIdle();
    void PageChanged(int32_t index);
    // Frees the current document; with clear_record its file name goes too.
    void CloseData(bool clear_record);
    int32_t AskWhetherToSave();
    void SettingsChanged(int32_t code);

    TResultFileOpenSave& Files() { return *fFiles; }
    TToolWindowList& Windows() { return fWindows; }
    TMainWindowIdle& Idle() { return fIdle; }
    TDataModuleQuillBench& Module() { return *fModule; }
    TGridWidget& GridWidget(int32_t page) { return *fGridWidgets.at(static_cast<size_t>(page)); }
    TQBAdvStringGrid& GridOf(int32_t page) { return *fGrids.at(static_cast<size_t>(page)); }
    TStatusBarWidget& StatusBarWidget() { return *fStatusBar; }
    QTabWidget& Pager() { return *fPager; }
    QPlainTextEdit& NotesMemo() { return *fNotes; }
    TSourceTextView& SourceTextView() { return *fSourceText; }
    TMenuBarBinding& MenuBinding() { return *fMenuBinding; }
    // The run controller every concordance of the window goes through.
    TConcordanceRuns& Runs() { return *fRuns; }
    // The popups' and the small handlers' owner, and the three popups it builds.
    TSmallWindowHandlers& SmallHandlers() { return *fSmallHandlers; }
    TPopupMenu& SourceTextPopup() { return *fSourceTextPopup; }
    TPopupMenu& StatusBarPopup() { return *fStatusBarPopup; }
    TPopupMenu& LastFilePopup() { return *fLastFilePopup; }
    QMenu& GridPopupMenu() { return *fGridPopup; }
    // ---- The getting-started wizard (app/main_window_wizard.cpp) ----
    TFormStartWizardC& StartWizard() { return *fStartWizard; }
    // Controller code 1241: the chosen texts read again and handed to the wizard, which is shown
    // (not modally) while no document is open.
    void ShowWizardOnCode();
    // Controller code 4620: the wizard's popup offers the settings library's character to paste.
    void RefreshPasteCharacters();
    // The two codes' handlers of a controller port.
    void WireWizardCodes(TControllerPort& port);
    // The program shows the wizard at the first idle moment when nothing was opened or run then.
    void SetWizardAtStart(bool show) { fWizardAtStart = show; }
    // ---- The plot grid's mouse (app/main_window_plot_mouse.cpp) ----
    // The pointer at (x, y) of the plot grid: over a row's plot, the context of the hit nearest
    // to the word under it goes to the status bar.
    void PlotGridMouseMove(int32_t x, int32_t y);
    bool PageHasChanged() const { return fPageHasChanged; }

    // ---- Source text, media and the extra text grid (main_window_source_text.cpp) ----
    // A double click on a data cell of a result grid (row and column of the grid).
    void DDblClickCell(TQBAdvStringGrid& grid, int32_t row, int32_t column);
    // The text of the grid's current concordance line in the source-text page, at its hit;
    // false when nothing was shown.
    bool SSourceTexts(TQBAdvStringGrid& grid);
    // The media of the current concordance line's tag, played.
    void PPlayMedia(TQBAdvStringGrid& grid);
    // The lines of the same-named companion texts around the line's tag text, in the extra grid.
    void ShowSameFilenameTextFiles(TQBAdvStringGrid& grid, int32_t column, int32_t data_row);
    // The file names of the source texts searched and replaced, and the result saved again.
    void SearchAndReplaceFilenames(TQBAdvStringGrid& grid);
    // Questions about missing source texts asked so far for the open document's lines.
    int32_t SourceReReadQuestions();
    int32_t MissingListsComputed() const { return fMissingListsComputed; }

    // ---- Derived-list commands and the display, typing and status handlers (main_window_derived.cpp) ----
    // Gives every result grid the derived-list commands and the display handlers (after the grid
    // event handlers, which they override for their events).
    void WireDerivedListCommands();
    TDerivedListCommands& DerivedListCommands();
    // The reference word list of a mean-frequency sort: "Confirm Filename" without a grid.
    bool AskReferenceCorpus(int32_t help_context, UnicodeString& file_name) override;
    // The tool bar's type-in box (its text finds a row of the current grid), its case check box
    // and the tag-hiding buttons; put on the tool bar again whenever the tool bar is rebuilt.
    void AddTypeInBoxToToolBar();
    void ClearTypeInBox();
    QLineEdit* TypeInEdit();
    // The window's own commands of the display (the tag hiding); true when handled.
    bool DisplayCommand(int32_t command);
    // After the window's state was refreshed: the tool bar's tag-hiding buttons say what a click
    // does to the open document's lines; on a new page the status bar shows its grid's entries
    // and row (not the progress of the lists computed for it).
    void RefreshDisplayState(bool page_changed);
    // The controller's acknowledgement (code 701) that a language change waits for.
    void ControllerAcknowledged();

    // ---- Tag colours (main_window_tags.cpp) ----
    // The tag colour chooser, or null before it was first needed.
    TFormTagColourChooser* TagColourChooser() { return fTagColourChooser; }
    // A switch of the chooser (the saved tag's index, or kTagColouringAll; 1 colour, 0 not): the
    // saved tags' colour flags follow and the current grid is repainted. Nothing without a document
    // and a current grid.
    void TagColouring(int32_t wparam, int32_t lparam);

    // ---- TGridHandlerWindow ----
    T_WholePhraselHolder* Document() override;
    TQBAdvStringGrid* ConcordanceGrid() override { return fGrids[kPageConcordance].get(); }
    int32_t PixelsPerInch() override;
    void ShowGridStatus(TQBAdvStringGrid& grid, int32_t kind, UnicodeStringView text) override;
    void BeginSortAction() override { fWindows.last_action = TQBPossibleActions::do_sort; }
    // The search dialog over the grid; replacing writes through the small handlers.
    void OpenSearchReplaceDialog(TQBAdvStringGrid& grid, bool replacing) override;
    // The colour categories window over the grid (made once, non-modal).
    void ShowColourCategories(TQBAdvStringGrid& grid) override;
    // ---- The grids' print, preview, copy, exports and columns window (main_window_output.cpp) ----
    TMainGridOutputs& GridOutputs() { return *fGridOutputs; }
    // The lemma and match lists, loaded when a grid command first needs them.
    bool EnsureLemmaListLoaded() override;
    bool EnsureMatchListReady() override;

    // ---- TFileWindowPort ----
    void SetCaption(UnicodeStringView caption) override;
    int32_t ClientHeight() const override;
    int32_t ClientWidth() const override;
    void SetClientSize(int32_t height, int32_t width) override;
    void SetBusyCursor(bool busy) override;
    UnicodeString NotesText() const override;
    void SetNotesText(UnicodeStringView text) override;
    bool NotesModified() const override;
    void SetNotesModified(bool modified) override;
    void PostToController(uint16_t code) override;
    void ShowProgress(UnicodeStringView long_message) override;
    void HideProgress() override;
    void RefreshToolState(bool after_new_data) override;
    void SetAnyMenuItemsChecked() override;
    void ShowTagColourChooser() override;
    TQBAdvStringGrid* CurrentGrid() override;
    void UnbindDocumentLists() override;
    void OpenFileDone() override { fWindows.last_action = TQBPossibleActions::open_file; }
    void ShowGettingStarted() override;

    // ---- TToolPagesPort ----
    int32_t PageCount() const override { return kMainPageCount; }
    std::vector<TToolPageWindow*> PageControls(int32_t page) override;
    int32_t PagerClientWidth() const override;
    int32_t PixelsPerInch() const override;
    int32_t CurrentStyle() const override;
    bool HasToolbar() const override { return true; }
    bool GridPopupMenuEmpty() const override;
    std::vector<int32_t> BuildPopupMenuAndToolbar(const std::function<void(int32_t command)>& handler) override;
    TGridTypeInBox* TypingComboBox() override { return nullptr; }
    void StylePopupMenus() override {}
    void ShowToolbarPanel(bool visible, int32_t help_context) override;
    void ShowStatusBar(bool visible, int32_t help_context) override;
    void ShowKeyPressModePanels(int32_t mode, bool highlighted) override;
    void FillClientHideAndShowFirstPage() override;

protected:
    // Hints over the grids and the status bar's panels come from the small handlers.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TMainSmallHandlersPort;
    void CreateWidgets();
    void SetUpGrids();
    // The one place where the window builds its popup menus (grids; the notes, source-text and
    // status-bar menus join here): the grid menu and the tool bar from the user's popup items,
    // toolbar_buttons getting each button's action and command.
    void BuildPopupMenus(const std::function<void(int32_t command)>& handler,
                         std::vector<std::pair<QAction*, int32_t>>& toolbar_buttons);
    void WireRouter();
    void WireShellPort();
    void WireGrid(TQBAdvStringGrid& grid);
    // The source-text, status-bar and last-file popups, made once over the small handlers' models.
    void BuildWindowPopups();
    std::unique_ptr<TQuillBenchholder> MakeDocument(TListType type);
    void BindListsToPages();
    void ApplyCommandSet();
    void MainListEntriesKnown(int32_t count);
    void WindowCommand(int32_t command);
    void ShowSourceTextOfLine();
    TShellPageKind ActivePageKind() const;
    // Source text (main_window_source_text.cpp): the grids' events, double click and Enter, the
    // view's save and print.
    void WireSourceText();
    bool SourceTextEvent(QObject* watched, QEvent* event);
    void SaveSourceTextAs(UnicodeStringView file_name);
    void PrintSourceText(UnicodeStringView title);
    int32_t ActivePageTag() const;
    void RestoreWindowPlace();
    void SaveWindowPlace() const;
    void ComputeMissingListsOfPage(int32_t index);
    // The concordance another tool asked for (read at start-up).
    void RunRequest();
    // The run controller over the window's texts, items, timer and status bar; made again when
    // the text settings change, so that the search words follow their language.
    void MakeRuns();
    // The sample line and the lines so far of a running search, in the status bar.
    void ShowRunProgress(int32_t lines, UnicodeStringView sample);
    void SetRunCursor(bool running);

    std::vector<UnicodeString> fParameters;
    std::unique_ptr<TDataModuleQuillBench> fModule;
    std::unique_ptr<TDesktopHelpViewer> fHelpViewer;
    TToolWindowList fWindows;
    TMainWindowIdle fIdle;
    TBusyGuard fBusy;
    std::unique_ptr<TCommandRouter> fRouter;
    TToolShellPort fShellPort;
    TDataStatePort fDataStatePort;
    std::unique_ptr<TQtResultFileDialogs> fDialogs;
    std::unique_ptr<TMainBatchChooser> fBatchChooser;
    std::unique_ptr<TResultFileOpenSave> fFiles;
    std::unique_ptr<TGridEventHandlers> fHandlers;
    std::unique_ptr<TQBFileDetails> fChosenTexts;
    std::unique_ptr<TTagsToTranslateList> fTagsToTranslateList;
    std::unique_ptr<TPhraselTextTagHandler> fPhraselTagHandler;

    std::array<std::unique_ptr<TQBAdvStringGrid>, kResultGridCount> fGrids;
    std::array<TGridWidget*, kResultGridCount> fGridWidgets{};
    // Made after the grids and gone before them (declared after them).
    std::unique_ptr<TMainGridOutputs> fGridOutputs;
    void WireGridOutputs();
    std::vector<std::unique_ptr<TMainPageControl>> fPageControls;
    std::unique_ptr<TMenuBarBinding> fMenuBinding;
    QStackedWidget* fCentre = nullptr;
    QLabel* fToolName = nullptr;
    QTabWidget* fPager = nullptr;
    QPlainTextEdit* fNotes = nullptr;
    TSourceTextView* fSourceText = nullptr;
    TStatusBarWidget* fStatusBar = nullptr;
    QToolBar* fToolBar = nullptr;
    QMenu* fGridPopup = nullptr;
    QTimer* fIdleTimer = nullptr;
    QShortcut* fStopShortcut = nullptr;
    // The sample-line timer of a run (its interval set by the run controller).
    QTimer* fSampleTimer = nullptr;
    TFormBatchProcessSetup* fBatchSetup = nullptr;
    // The items of the search (the run controller reads them; not shared with another window).
    std::unique_ptr<TSearchWordItems> fSearchWords;
    std::unique_ptr<TContextWordItems> fContextWords;
    std::unique_ptr<TExclusionWordItems> fExclusionWords;
    std::unique_ptr<TTagContextWordItems> fTagContextWords;
    std::unique_ptr<TConcordanceRuns> fRuns;
    // What the small handlers use of the window, and the handlers (they own the popups' models).
    std::unique_ptr<TMainSmallHandlersPort> fSmallPort;
    std::unique_ptr<TSmallWindowHandlers> fSmallHandlers;
    TPopupMenu* fSourceTextPopup = nullptr;
    TPopupMenu* fStatusBarPopup = nullptr;
    TPopupMenu* fLastFilePopup = nullptr;
    QAction* fToolBarClose = nullptr;
    // The windows the handlers show, made when first needed.
    TFormChooseClipboardFormat* fClipboardFormat = nullptr;
    TFormSummaryStats* fSearchStatistics = nullptr;
    std::unique_ptr<TFormColourCategories> fColourCategories;
    // Source text: the file-name search-and-replace dialog, made when first needed.
    TFormSearchAndReplaceFilename* fFilenameReplace = nullptr;

    bool fPageHasChanged = false;
    bool fDestroying = false;
    int32_t fTextFilesConvertedToUnicode = 0;
    int32_t fMissingListsComputed = 0;
    UnicodeString fLastCaption;
    // Another tool's request, read at the first idle moment (fRequestRead) and run there.
    std::unique_ptr<TTellPhraselList> fRequest;
    bool fRequestRead = false;

    // ---- The getting-started wizard (app/main_window_wizard.cpp) ----
    // Made before the runs; its start message runs through them with its items.
    void CreateStartWizard();
    // The runs' wizard functions: the history saved after a good run, the search-word and
    // context-word boxes filled by runs asked for from outside.
    void WireRunsToWizard(TConcordanceRunsPort& port);
    // The start message, queued so that it runs after the wizard has closed.
    void StartWizardRun(uint32_t wparam, int64_t list_type);
    // After the first idle moment: the wizard when asked for and no document is open.
    void ShowWizardAfterStart();
    // Shown with the given modality (set only while it is hidden, as Qt needs).
    void ShowStartWizard(Qt::WindowModality modality);
    // Declared last so that it goes before the texts and runs it points into.
    std::unique_ptr<TFormStartWizardC> fStartWizard;
    bool fWizardAtStart = false;

    // ---- The plot grid's mouse (app/main_window_plot_mouse.cpp) ----
    // Mouse moves over the plot grid's cells (called from the event filter for every event).
    void PlotGridEvent(QObject* watched, QEvent* event);
    bool fInPlotMouseMove = false;
    // ---- Derived-list commands and the display, typing and status handlers (main_window_derived.cpp) ----
    friend class TMainDerivedPart;
    struct TDerivedPartDeleter {
        void operator()(TMainDerivedPart* part) const;
    };
    std::unique_ptr<TMainDerivedPart, TDerivedPartDeleter> fDerived;
    // ---- Tag colours (main_window_tags.cpp) ----
    // Hidden when the document closes (not while the window goes).
    void HideTagColourChooser();
    // After a settings change: the visible chooser's rows follow the text settings' font size.
    void TagColourChooserFollowsFontSize();
    TFormTagColourChooser* fTagColourChooser = nullptr;
};

} // namespace phrasel
