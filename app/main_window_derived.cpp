// The main window's derived-list commands and its display, typing and status handlers: the
// window's side of shell/derived_list_commands.h (the dialogs they open, the pages they show) and
// of the grids' display events.

#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QWidgetAction>
#include <QTabWidget>
#include <QToolBar>

#include "app/cluster_settings_dialog.h"
#include "app/modify_source_texts_dialog.h"
#include "app/plot_settings_dialog.h"
#include "app/small_input_dialogs.h"
#include "documents/stored_file_rec.h"
#include "engine/collocates.h"
#include "engine/conc_document.h"
#include "framework/headings.h"
#include "grid/grid_type_in_box.h"
#include "grid/small_grid_dialogs.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "shell/derived_list_commands.h"
#include "shell/display_handlers.h"
#include "shell/main_window_state.h"
#include "shell/menu_data_module.h"
#include "shell/modify_source_texts_model.h"
#include "text/chosen_texts.h"
#include "ui/grid_widget.h"
#include "ui/menu_bar.h"
#include "ui/qt_strings.h"
#include "ui/status_bar.h"
#include "ui/status_panels.h"
#include "ui/show_word_cloud.h"
#include "ui/speaker.h"
#include "ui/small_grid_dialog_routines.h"
#include "wordlists/reference_corpus.h"

namespace phrasel {

namespace {

// The page of each result list type, in the pager's order.
int32_t PageOfListType(TListType type) {
    switch (type) {
    case 10: return kPageConcordance;
    case 5: return kPageCollocates;
    case 12: return kPagePlot;
    case 14: return kPagePatterns;
    case 13: return kPageClusters;
    case 20: return kPageTimeline;
    case 17: return kPageFilenames;
    default: return -1;
    }
}

// The lemma-forms window's heads: the forms two inches wide, their frequencies one.
constexpr int32_t kVariantsInches = 2;
constexpr int32_t kFrequencyInches = 1;
// The menu item that keeps the tool bar showing.
constexpr int32_t kMainToolbarItem = 81;
// The menu items the tool bar's tag-hiding buttons click.
constexpr int32_t kHideTagFileTagsItem = 100;
constexpr int32_t kHideUndefinedTagsItem = 117;
// How long a language change waits for the controller's acknowledgement.
constexpr double kLanguageChangeWaitSeconds = 5;

} // namespace

// What the derived-list commands and the display handlers use of the main window, the dialogs
// they open (made when first needed, children of the window) and the commands and handlers.
class TMainDerivedPart : public TDerivedListWindow, public TDisplayWindow {
public:
    explicit TMainDerivedPart(TFormPhrasel& window) : fW(window), fCommands(*this), fDisplay(*this) {}

    // ---- TDisplayWindow ----
    void SetStatusPanelText(int32_t panel, UnicodeStringView text) override {
        if (panel >= 0 && panel < kStatusPanelCount)
            phrasel::SetStatusPanelText(&fW.fStatusBar->Panels(), text, panel);
    }
    void SetMenuItemChecked(int32_t command, bool checked) override {
        fW.fModule->SetCommandChecked(command, checked);
        fW.fMenuBinding->Refresh();
    }
    void ShowToolbar(bool show) override { fW.fToolBar->setVisible(show); }
    void SetTagHidingCaptions(const TTagHidingCaptions& captions) override {
        if (!fHideTagFileTags)
            MakeTagHidingButtons();
        fHideTagFileTags->setText(ToQString(captions.tagfile_tags));
        fHideUndefinedTags->setText(ToQString(captions.undefined_tags));
        // Without a document there are no lines to hide markup in.
        fHideTagFileTags->setEnabled(fW.Document() != nullptr);
        fHideUndefinedTags->setEnabled(fW.Document() != nullptr);
    }

    // ---- TDerivedListWindow ----
    T_WholePhraselHolder* Document() override { return fW.Document(); }
    bool GridShowsDocumentList(TQBAdvStringGrid& grid) override { return fW.fFiles->GridShowsDocumentList(&grid); }
    void RefreshToolState(bool after_new_data) override { fW.RefreshToolState(after_new_data); }
    void SetBusyCursor(bool busy) override { fW.SetBusyCursor(busy); }
    bool PageActive(TListType type) override { return fW.fPager->currentIndex() == PageOfListType(type); }
    void ActivatePage(TListType type) override {
        const int32_t page = PageOfListType(type);
        if (page < 0)
            return;
        if (fW.fPager->currentIndex() != page)
            fW.fPager->setCurrentIndex(page);
        fW.fPageHasChanged = true;
    }
    TQBAdvStringGrid* ConcordanceGrid() override { return fW.ConcordanceGrid(); }
    int32_t VisibleRows(TQBAdvStringGrid& grid) override {
        for (TGridWidget* widget : fW.fGridWidgets)
            if (widget && &widget->Grid() == &grid) {
                const int32_t row_height = std::max(1, grid.RowHeights(grid.FixedRows()));
                return std::max(1, widget->viewport()->height() / row_height - grid.FixedRows());
            }
        return 10;
    }
    bool ExecuteClusterSettings() override {
        if (!fClusterDialog)
            fClusterDialog = new TClusterDlg(&fW);
        return fClusterDialog->Execute();
    }
    bool ExecutePlotSettings(T_WholePhraselHolder& document) override {
        if (!fPlotDialog)
            fPlotDialog = new TConcPlottingDlg(&fW);
        return fPlotDialog->Execute(document);
    }
    bool AskReferenceCorpus(int32_t help_context, TQBAdvStringGrid* grid, TReferenceCorpusChoice& choice) override {
        if (!fCheckFilename)
            fCheckFilename = new TFormCheckFilename(&fW);
        fCheckFilename->Model().help_topic = help_context;
        std::vector<UnicodeString> headings;
        T_WholePhraselHolder* document = Document();
        if (grid)
            if (TQBBaseDataClass* list = grid->CurrentQBList())
                for (int32_t i = 0; i < list->GridHeadings().Count(); ++i)
                    headings.push_back(list->GridHeadings().GetHeading(i).caption);
        const int32_t preferred = document ? document->preferred_column_for_joint : -1;
        if (!fCheckFilename->Execute(grid ? &headings : nullptr, preferred))
            return false;
        const TCheckFilenameModel& model = fCheckFilename->Model();
        // A file that is not there was reported by the dialog; nothing is computed from it.
        if (!DriveAndFileExist(model.file_name))
            return false;
        choice.file_name = model.file_name;
        choice.case_sensitive = model.case_sensitive;
        choice.full_lemma_processing = model.full_lemma_processing;
        choice.column = model.ColumnForRelation();
        if (document && choice.column >= 0)
            document->preferred_column_for_joint = choice.column;
        return true;
    }
    int32_t AskFrequencyOfSearchPhrase(UnicodeStringView phrase, int32_t& item) override {
        if (!fFreqSpecify)
            fFreqSpecify = new TFormFreqSpecify(&fW);
        return fFreqSpecify->FrequencyOf(phrase, item);
    }
    void ClearFrequencyAnswers() override {
        if (fFreqSpecify)
            fFreqSpecify->Model().ClearListbox();
    }
    void PostToController(uint16_t code) override { fW.PostToController(code); }
    void SendToBack() override { fW.lower(); }
    void ShowLemmaForms(const std::vector<UnicodeString>& lines) override {
        const int32_t inch = fW.logicalDpiX();
        phrasel::ShowLemmaForms(FromQString(fW.windowTitle()),
                                {{UnicodeString(_QBVariants), kVariantsInches * inch},
                                 {UnicodeString(_QBFrequency), kFrequencyInches * inch}},
                                lines);
    }
    void ShowWordCloud(TQBAdvStringGrid& grid, bool with_options) override {
        phrasel::ShowWordCloud(grid, with_options, list_type_as_string(grid.CurrentListType()),
                               FromQString(fW.windowTitle()));
    }
    bool ModifySourceTexts(int32_t tag, TQBBaseList& list, int32_t& made) override {
        const TModifySourceTexts kind = TModifySourceTextsModel::KindOfCommand(tag);
        if (kind == TModifySourceTexts::mst_none)
            return false;
        if (!fModifySourceTexts)
            fModifySourceTexts = new TFormModifySourceTexts({}, &fW);
        fModifySourceTexts->SetModification_Wanted(kind);
        if (!fModifySourceTexts->Execute())
            return false;
        made = fModifySourceTexts->Modifications(list);
        return true;
    }
    TQBFileDetails* ChosenTexts() override { return fW.fChosenTexts.get(); }
    void ReloadChosenTexts() override { fW.fChosenTexts->LoadedChosenFromTempFile(); }

    TDerivedListCommands& Commands() { return fCommands; }
    TDisplayHandlers& Display() { return fDisplay; }

    // ---- The type-in box ----
    // Made once: the box and its case check box, each in an action of the window's own, which
    // the tool bar's rebuilding removes but never deletes.
    void MakeTypeInBox() {
        fTypeInEdit = new QLineEdit;
        fTypeInEdit->setObjectName(QStringLiteral("typeInBox"));
        fTypeInEdit->setPlaceholderText(QStringLiteral("type to find"));
        fTypeInEdit->setClearButtonEnabled(true);
        fTypeInEdit->setMaximumWidth(fW.logicalDpiX() * 2);
        fTypeInEdit->setToolTip(QStringLiteral("Type a word to move to its row"));
        fTypeInAction = new QWidgetAction(&fW);
        fTypeInAction->setDefaultWidget(fTypeInEdit);
        fTypeInCase = new QCheckBox(QStringLiteral("Aa"));
        fTypeInCase->setObjectName(QStringLiteral("typeInCaseSensitive"));
        fTypeInCase->setToolTip(QStringLiteral("Case-sensitive"));
        fCaseAction = new QWidgetAction(&fW);
        fCaseAction->setDefaultWidget(fTypeInCase);
        // Typing in the box, and keys the grids put into it in their type-in mode.
        QObject::connect(fTypeInEdit, &QLineEdit::textEdited, &fW, [this](const QString& text) {
            fTypeIn.SetText(FromQString(text));
            TypingChanged();
        });
        QObject::connect(fTypeInEdit, &QLineEdit::returnPressed, &fW, [this] { TypingEnter(); });
        fTypeIn.OnChange = [this] {
            const QSignalBlocker blocker(fTypeInEdit);
            fTypeInEdit->setText(ToQString(fTypeIn.Text()));
            TypingChanged();
        };
        for (auto& grid : fW.fGrids)
            grid->UnicodeTypeInEdit = &fTypeIn;
    }
    // The tag-hiding buttons: each clicks its menu item (hide undefined tags, hide tag-file
    // tags); their captions say what a click does to the open document's lines.
    void MakeTagHidingButtons() {
        fHideUndefinedTags = new QAction(&fW);
        fHideUndefinedTags->setObjectName(QStringLiteral("toolBarUndefinedTags"));
        fHideUndefinedTags->setToolTip(QStringLiteral("Undefined tags"));
        QObject::connect(fHideUndefinedTags, &QAction::triggered, &fW,
                         [this] { fW.HandleMenuCommand(kHideUndefinedTagsItem); });
        fHideTagFileTags = new QAction(&fW);
        fHideTagFileTags->setObjectName(QStringLiteral("toolBarTagfileTags"));
        fHideTagFileTags->setToolTip(QStringLiteral("tagfile tags"));
        QObject::connect(fHideTagFileTags, &QAction::triggered, &fW,
                         [this] { fW.HandleMenuCommand(kHideTagFileTagsItem); });
        fDisplay.ShowTagHidingCaptions();
    }
    // The type-in box and its case box, then the tag-hiding buttons.
    void AddTypeInBox(QToolBar& bar) {
        if (!fTypeInEdit)
            MakeTypeInBox();
        if (!fHideTagFileTags)
            MakeTagHidingButtons();
        bar.addAction(fTypeInAction);
        bar.addAction(fCaseAction);
        bar.addSeparator();
        bar.addAction(fHideUndefinedTags);
        bar.addAction(fHideTagFileTags);
    }
    void ClearTypeIn() {
        fTypeIn.SetText(u"");
        if (fTypeInEdit) {
            const QSignalBlocker blocker(fTypeInEdit);
            fTypeInEdit->clear();
        }
    }
    QLineEdit* TypeInEdit() { return fTypeInEdit; }

    // ---- Reading a cell aloud and the grid's language ----
    void SpeakCurrentCell(TQBAdvStringGrid& grid) {
        if (!fW.Document() || !GridShowsDocumentList(grid))
            return;
        if (!fSpeaker)
            fSpeaker = std::make_unique<TQtSpeaker>();
        SpeakALine(grid, grid.Col(), grid.Row(), *fSpeaker);
    }
    // The language dialog; on OK the document and the grid take the language of the text settings
    // and the notes say when it changed.
    void ChangeGridLanguage(TQBAdvStringGrid& grid) {
        T_WholePhraselHolder* document = fW.Document();
        if (!document || !GridShowsDocumentList(grid) || !AskLanguageChange(grid))
            return;
        // The controller changes the text settings and says when it has (code 701); running
        // alone there is nothing to wait for.
        fAcknowledgement.Clear();
        fAcknowledgement.WaitTillDone(kLanguageChangeWaitSeconds, ControllerLockHeld(ControllerLockFilename()));
        document = fW.Document();
        if (!document)
            return;
        document->UpdateSettingsFromTextbuf(233);
        textsett_rec32 text_settings;
        GetTextSettings(text_settings);
        const fixed_lang_details_rec32 language = text_settings.LanguageDetails();
        fW.fNotes->appendPlainText(
            ToQString(Format(_QBLanguageChangedTo, {UnicodeStringView(language.language_name())})) +
            QLatin1Char(' ') + QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
        fW.SetNotesModified(true);
        grid.SetLanguage(language);
        grid.Refresh();
    }
    TGridTypeInBox& TypeIn() { return fTypeIn; }
    TControllerAcknowledgement& Acknowledgement() { return fAcknowledgement; }

private:
    void TypingChanged() {
        if (TQBAdvStringGrid* grid = fW.CurrentGrid())
            fDisplay.EditTypingChange(*grid, fTypeIn.Text(), fTypeInCase->isChecked());
    }
    // Enter: the tool bar closes unless the user keeps it showing (menu item 81), and the grid takes
    // the focus back.
    void TypingEnter() {
        TQBAdvStringGrid* grid = fW.CurrentGrid();
        if (!fW.Document() || !grid || fTypeIn.Text().empty() || !fW.fToolBar->isVisible())
            return;
        if (!GetMenuItemChecked(kMainToolbarItem))
            fW.fSmallHandlers->ToolButtonCloseClick();
        for (TGridWidget* widget : fW.fGridWidgets)
            if (widget && &widget->Grid() == grid && widget->isVisible())
                widget->setFocus();
    }

public:
    TFormCheckFilename* CheckFilename() { return fCheckFilename; }

private:
    TFormPhrasel& fW;
    TDerivedListCommands fCommands;
    TDisplayHandlers fDisplay;
    TGridTypeInBox fTypeIn;
    std::unique_ptr<TSpeaker> fSpeaker;
    QLineEdit* fTypeInEdit = nullptr;
    QCheckBox* fTypeInCase = nullptr;
    QWidgetAction* fTypeInAction = nullptr;
    QWidgetAction* fCaseAction = nullptr;
    QAction* fHideUndefinedTags = nullptr;
    QAction* fHideTagFileTags = nullptr;
    TControllerAcknowledgement fAcknowledgement;
    TClusterDlg* fClusterDialog = nullptr;
    TConcPlottingDlg* fPlotDialog = nullptr;
    TFormCheckFilename* fCheckFilename = nullptr;
    TFormFreqSpecify* fFreqSpecify = nullptr;
    TFormModifySourceTexts* fModifySourceTexts = nullptr;
};

void TFormPhrasel::TDerivedPartDeleter::operator()(TMainDerivedPart* part) const { delete part; }

void TFormPhrasel::WireDerivedListCommands() {
    // Association statistics and mean-frequency sorts read saved word lists.
    InstallReferenceWordlistLoader();
    fDerived.reset(new TMainDerivedPart(*this));
    for (auto& grid : fGrids) {
        fDerived->Commands().WireDerivedListHandlers(*grid);
        fDerived->Display().WireDisplayHandlers(*grid);
        grid->On_SpeakACell = [this](TQBAdvStringGrid& g) { fDerived->SpeakCurrentCell(g); };
        grid->On_ChangeLanguageNow = [this](TQBAdvStringGrid& g) { fDerived->ChangeGridLanguage(g); };
    }
    // The tool bar was built before: the type-in box joins it now.
    fDerived->AddTypeInBox(*fToolBar);
    // The plot's step buttons in the status bar step through the plotted hits' contexts.
    connect(fStatusBar, &TStatusBarWidget::panelClicked, this, [this](int panel) {
        if (!Document() || fPager->currentIndex() != kPagePlot || (panel != kPanelPlotBack && panel != kPanelPlotForward))
            return;
        fDerived->Display().StepPlotContext(*fGrids[kPagePlot], panel == kPanelPlotBack ? -1 : 1);
    });
}

TDerivedListCommands& TFormPhrasel::DerivedListCommands() { return fDerived->Commands(); }

bool TFormPhrasel::AskReferenceCorpus(int32_t help_context, UnicodeString& file_name) {
    TReferenceCorpusChoice choice;
    if (!fDerived->AskReferenceCorpus(help_context, nullptr, choice))
        return false;
    file_name = choice.file_name;
    return true;
}

void TFormPhrasel::AddTypeInBoxToToolBar() {
    if (fDerived)
        fDerived->AddTypeInBox(*fToolBar);
}

void TFormPhrasel::ClearTypeInBox() {
    if (fDerived)
        fDerived->ClearTypeIn();
}

QLineEdit* TFormPhrasel::TypeInEdit() { return fDerived ? fDerived->TypeInEdit() : nullptr; }

void TFormPhrasel::RefreshDisplayState(bool page_changed) {
    if (!fDerived)
        return;
    fDerived->Display().ShowTagHidingCaptions();
    if (page_changed)
        if (TQBAdvStringGrid* grid = CurrentGrid())
            fDerived->Display().ShowCurrentCellStatus(*grid);
}

void TFormPhrasel::ControllerAcknowledged() {
    if (fDerived)
        fDerived->Acknowledgement().Set();
}

bool TFormPhrasel::DisplayCommand(int32_t command) {
    return fDerived && fDerived->Display().ToggleTagHiding(command, CurrentGrid());
}

} // namespace phrasel
