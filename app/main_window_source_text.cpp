// The main window's way back from a result to its texts: a double click on a cell (or Enter on a
// concordance line) shows the line's text in the source-text page at its hit, opens a file in a
// viewer, plays a media tag or shows the same-named companion texts in the extra grid; tall
// concordance rows re-read their lines from the source texts; the source-text page is saved as
// plain or rich text and printed. The rules live in shell/source_text_display.h.

#include "app/main_window.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>

#include "engine/conc_document.h"
#include "engine/conc_lines.h"
#include "engine/conc_plot.h"
#include "framework/plot_data_list.h"
#include "grid/result_grid.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "shell/grid_event_handlers.h"
#include "shell/source_text_display.h"
#include "text/media_tags.h"
#include "text/tag_handler.h"
#include "ui/extra_text_grid_window.h"
#include "ui/file_dialog_filters.h"
#include "ui/file_dialogs.h"
#include "ui/grid_widget.h"
#include "ui/language_font.h"
#include "ui/media_player_window.h"
#include "ui/print_output.h"
#include "ui/search_replace_dialog.h"
#include "ui/qt_strings.h"
#include "ui/small_grid_dialog_routines.h"
#include "ui/source_text_view.h"
#include "ui/status_bar.h"
#include "ui/status_panels.h"

namespace phrasel {

namespace {

// The help topic of the question whether to stop loading a text.
constexpr int32_t kStopLoadingHelpContext = 5650;
// Widths in inches for the single column of the list window that DDblClickCell opens; they are
// multiplied there by logicalDpiX(), so at 96 dots an inch the clusters column gets 288 pixels and
// the plot positions 192.
constexpr int32_t kRelatedClustersInches = 3;
constexpr int32_t kPlotPositionsInches = 2;

} // namespace

// Connects the grids and the source-text view to the methods below. It dereferences the
// concordance grid, its widget and fSourceText without a check, so these must exist before it is
// called. The handlers capture the window itself and look the document up at each call, because
// another document may have been opened since the wiring.
void TFormPhrasel::WireSourceText() {
    TQBAdvStringGrid& conc = *ConcordanceGrid();
    conc.On_SourceTexts = [this](TQBAdvStringGrid& grid, const TGridRect&) { SSourceTexts(grid); };
    conc.On_PlayMedia = [this](TQBAdvStringGrid& grid) { PPlayMedia(grid); };
    // The event counts list rows from 0, while the method takes a data row counted from 1, hence
    // the added one: list row 4 is passed on as 5.
    conc.On_ShowSameFilenameTextFiles = [this](TQBAdvStringGrid& grid, int32_t column, int32_t list_row) {
        ShowSameFilenameTextFiles(grid, column, list_row + 1);
    };
    // Says whether the text behind a concordance row can be read again. The data row counts from
    // 1, so row 1 is Line(0); a grid showing another list, or a row outside the list, gets false
    // without any question to the user.
    conc.On_SourceFileNeededAndAvailable = [this](TQBAdvStringGrid& grid, int32_t, int32_t data_row) {
        T_WholePhraselHolder* document = Document();
        if (!document || grid.CurrentQBList() != &document->ConcordanceList())
            return false;
        TConcordanceList& list = document->ConcordanceList();
        if (data_row < 1 || data_row > list.Count())
            return false;
        const TPhraselEntryRec& rec = list.Line(data_row - 1)->data();
        const UnicodeString file = document->SourceFileName(rec.filename_num);
        // The lambda is the question put when a text can't be found. The list carries the count of
        // attempts, so it belongs to the document's list and not to one cell or row;
        // SourceReReadQuestions reports the same count.
        const bool available = SourceFileNeededAndAvailable(
            DriveAndFileExist(file), rec.conc_line_chars, list.attempts_to_reread_source_file,
            [&file](int32_t attempt, int32_t most) { return CantFindOneOfTheFiles(nullptr, file, attempt, most); });
        // Noted whether or not the text was available, and only after the question has been
        // answered.
        list.last_filename_to_reread = ExtractFileName(file);
        return available;
    };
    // Fetches one cell's content with the list told to go back to the source text. Without a
    // document the grid gets an empty record.
    conc.On_SourceFileReRead = [this](TQBAdvStringGrid& grid, int32_t column, int32_t data_row) {
        T_WholePhraselHolder* document = Document();
        if (!document)
            return drawgrid_data_rec{};
        TConcordanceList& list = document->ConcordanceList();
        // The flag is raised for this one call and lowered straight after it; left up, it would
        // still be set when the list is next asked for ordinary cells.
        list.releia_arquivo = true;
        int32_t row = data_row;
        drawgrid_data_rec d = list.DrawgridDataRec(column, row, grid.KindOfDisplay(), false);
        list.releia_arquivo = false;
        return d;
    };
    // Any page's grid may ask for the file-name replacement, so this handler goes to all of them,
    // unlike the concordance handlers above.
    for (auto& grid : fGrids)
        grid->On_SearchAndReplaceFilenames = [this](TQBAdvStringGrid& g) { SearchAndReplaceFilenames(g); };
    // Every grid: a double click on a data cell. The concordance grid: Enter shows the line's text.
    fGridWidgets[kPageConcordance]->installEventFilter(this);
    fSourceText->OnLoadPercent = [this](int32_t percent) {
        SetStatusPanelText(&fStatusBar->Panels(), Format(u"%d%%", {static_cast<int64_t>(percent)}),
                           kPanelGridStatus);
    };
}

// Looks at events before their widgets do. Returning true swallows the event, false lets the
// widget have it as usual. While the window is being destroyed nothing is examined, since the
// widgets compared here may already be going.
bool TFormPhrasel::SourceTextEvent(QObject* watched, QEvent* event) {
    if (fDestroying)
        return false;
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Mouse events of a scrolling widget arrive at its viewport, so that is what is compared
        // here; the key press further down arrives at the widget itself.
        for (TGridWidget* widget : fGridWidgets)
            if (widget && watched == widget->viewport()) {
                TQBAdvStringGrid& grid = widget->Grid();
                int32_t column = 0;
                int32_t row = 0;
                const QPoint p = mouse->position().toPoint();
                // A click outside the cells or on a row that holds no data has no action of its
                // own, and the grid handles it alone.
                if (!grid.MouseToCell(p.x(), p.y(), column, row) || !grid.IsDataRow(row))
                    return false;
                // After the grid has taken the click (the clicked cell becomes the current one).
                QTimer::singleShot(0, this, [this, &grid, row, column] { DDblClickCell(grid, row, column); });
                // Not swallowed: the grid must still process this click to move its current cell,
                // which the delayed DDblClickCell relies on through RowToQBBaseListRow.
                return false;
            }
        // A double click on the status bar while a text loads: stop loading it?
        for (int32_t n = 0; n < kStatusPanelCount; ++n)
            if (watched == fStatusBar->PanelLabel(n) && fPager->currentIndex() == kPageSourceText &&
                fSourceText->Loading() && panic_mode() == 0) {
                // The percentage is fixed before the question opens, so the text of the question
                // states how far loading had come at the click.
                const UnicodeString percent = Format(u"%d%%", {static_cast<int64_t>(fSourceText->PercentLoaded())});
                if (OKToDoXQ(nullptr, Format(_QBStopAt, {percent}), kStopLoadingHelpContext))
                    fSourceText->StopLoading();
                // The click is used up whichever answer was given.
                return true;
            }
        return false;
    }
    // Enter counts only on the concordance widget, without modifier keys and while its grid shows
    // the document's concordance; otherwise the key goes on to the grid.
    if (event->type() == QEvent::KeyPress && watched == fGridWidgets[kPageConcordance]) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier &&
            Document() && ConcordanceGrid()->CurrentQBList() == &Document()->ConcordanceList()) {
            SSourceTexts(*ConcordanceGrid());
            return true;
        }
    }
    return false;
}

// Carries out a double click in two stages: it gathers what the cell is (list type, original
// column, set column, overall plot row), lets DoubleClickActionOf choose, then acts. It runs from
// a timer after the click, so the document, list and row are checked again here.
void TFormPhrasel::DDblClickCell(TQBAdvStringGrid& grid, int32_t row, int32_t column) {
    T_WholePhraselHolder* document = Document();
    TQBBaseDataClass* list = grid.CurrentQBList();
    if (!document || !list || !fFiles->GridShowsDocumentList(&grid) || !grid.IsDataRow(row))
        return;
    // Three row counts are in play: the grid row includes the heads, the data row starts at 1 and
    // the list row at 0. Data row 5 is list row 4. Cell texts are asked for by data row, list
    // entries by list row.
    const int32_t data_row = grid.DataRowOfGridRow(row);
    const int32_t list_row = data_row - 1;
    // The choice of action depends on the list's own column number rather than on the position at
    // which the column is shown.
    const int32_t original = list->Original_Column(column);
    const TListType type = grid.CurrentListType();
    // The plot row's entry (the overall row among them), when the grid shows the plot.
    TConcPlotList* plot = type == kDblClickPlot ? document->ConcPlotList() : nullptr;
    const TVersion21PlotEntryRec* plot_entry = nullptr;
    if (plot && list_row >= 0) {
        // CPlotDatum may throw for a row it can't supply. The entry then stays null, the row
        // doesn't count as the overall one, and the two plot actions below do nothing.
        try {
            plot_entry = &plot->CPlotDatum(list_row);
        } catch (const std::exception&) {
            plot_entry = nullptr;
        }
    }
    const bool overall_row = plot_entry && plot_entry->IsOverallEntry;
    // The set column is looked up for collocates only; for other list types the answer is false
    // without asking the grid.
    const bool has_set_column = type == kDblClickCollocates && SetColumnOfGrid(grid, *list) >= 0;
    const TDoubleClickAction action = DoubleClickActionOf(type, original, has_set_column, overall_row);
    switch (action) {
    case TDoubleClickAction::None: break;
    case TDoubleClickAction::EditSetColumn:
        // The handler is optional: with none installed the double click has no effect. The same
        // holds for highlighting a collocate.
        if (grid.On_EditSetColumn)
            grid.On_EditSetColumn(grid);
        break;
    case TDoubleClickAction::HighlightCollocate:
        if (grid.On_HighlightCollocate)
            grid.On_HighlightCollocate(grid);
        break;
    case TDoubleClickAction::SourceTexts: SSourceTexts(grid); break;
    case TDoubleClickAction::PlayMedia: PPlayMedia(grid); break;
    case TDoubleClickAction::OpenLineFile: {
        TConcordanceList& lines = document->ConcordanceList();
        // The grid row may lie outside the concordance list, so the range is checked before the
        // line is read for its file number.
        if (list_row >= 0 && list_row < lines.Count())
            OpenFileInViewer(nullptr, document->SourceFileName(lines.Line(list_row)->data().filename_num));
        break;
    }
    case TDoubleClickAction::OpenPlotFile:
        // A plot entry is set only when the plot itself was found, so testing the entry is enough
        // before using either.
        if (plot_entry) {
            const UnicodeString file = plot->FullFilenameFromPlot(*plot_entry);
            if (!file.empty())
                OpenFileInViewer(nullptr, file);
        }
        break;
    case TDoubleClickAction::DispersionDetails:
        if (plot_entry)
            if (const TGeneralPlotDataList* hits = plot->PlotListOfRow(list_row))
                ShowLemmaForms(Format(_QBDispersionDetails, {plot->FilenameWithSW(*plot_entry)}),
                               {TLemmaFormsHeader{UnicodeString(_QBPlotPositions), kPlotPositionsInches * logicalDpiX()}},
                               DispersionLines(hits->Positions()));
        break;
    case TDoubleClickAction::RelatedClusters: {
        // The clicked cell's text holds the related clusters, which are split into lines; column 1
        // of the same row gives the cluster named in the window's title.
        const UnicodeString cell = grid.GetADrawgridDataRec(column, data_row, true).text;
        const UnicodeString cluster = grid.GetADrawgridDataRec(1, data_row, true).text;
        const std::vector<UnicodeString> lines = RelatedClusterLines(cell, document->TextSettingsRecord()->LCID());
        ShowLemmaForms(Format(_QBRelatedClustersOfX, {cluster}),
                       {TLemmaFormsHeader{UnicodeString(_QBClusters), kRelatedClustersInches * logicalDpiX()}}, lines);
        break;
    }
    case TDoubleClickAction::OpenListedFile: {
        // Source files are numbered from 1, so list row 0 is file 1. When the document has no name
        // under that number, the text shown in column 1 is opened instead.
        const int32_t number = list_row + 1;
        const UnicodeString file = document->SourceFileName(number);
        OpenFileInViewer(nullptr, file.empty() ? grid.GetADrawgridDataRec(1, data_row, true).text : file);
        break;
    }
    }
    // Reached after each action, including none, so that no progress display is left standing once
    // the action has finished.
    ProgressObject().Hide();
}

// Shows the text of the grid's current concordance line: builds a request from the line and the
// document's text settings, has the view load it, then turns to the source-text page. Returns
// false when there is no such line or the text can't be shown, and the page then stays as it was.
bool TFormPhrasel::SSourceTexts(TQBAdvStringGrid& grid) {
    T_WholePhraselHolder* document = Document();
    if (!document || grid.CurrentQBList() != &document->ConcordanceList())
        return false;
    TConcordanceList& list = document->ConcordanceList();
    const int32_t row = grid.RowToQBBaseListRow();
    if (row < 0 || row >= list.Count())
        return false;
    // Paired with RestoreCurrentPositions on both ways out below, so that the user comes back to
    // the same line. A new early return after this point needs the restore too.
    grid.SaveCurrentPositions();
    const TPhraselEntryRec& line = list.Line(row)->data();
    const UnicodeString file = document->SourceFileName(line.filename_num);
    const textsett_rec32& settings = *document->TextSettingsRecord();
    if (LoggingIsOn())
        AddToLogFile(Format(_QBLoadingX, {file}));

    TSourceTextRequest request;
    request.file_name = file;
    request.codepage = settings.codepage();
    request.hit_byte = static_cast<int64_t>(line.byte_position);
    // At least one character, so that a line recorded with a zero length still has a hit to mark.
    request.hit_characters = std::max(line.hit_characters, 1);
    // The other hits in the same file go along, not just this line's; they are matched by the file
    // number.
    request.hits = HitsOfFile(list, line.filename_num);
    request.right_to_left = BiDiModeFromLCID(settings.LCID()) != TBiDiMode::bdLeftToRight;
    const TLanguageFontRec font = LanguageFontOf(settings);
    // Starts from the view's present font: the family is replaced only if the language settings
    // name one, and the size never falls below kMinimumFontPoints.
    QFont qfont = fSourceText->font();
    if (!font.Name.empty())
        qfont.setFamily(ToQString(font.Name));
    qfont.setPointSize(std::max<int>(font.Size, kMinimumFontPoints));
    request.font = qfont;
    request.opening = settings.ignore_tag_start(0);
    request.closing = settings.ignore_tag_end(0);
    // The span is looked up by the opening character, so without one there is nothing to look up
    // and the limit is 0.
    request.span_limit = request.opening != 0 ? GetIgnoreTagsSpan(request.opening) : 0;
    request.grey_markup = settings.IgnoreTagsInUse();
    UnicodeString error;
    // A file that isn't there never reaches the view; a missing file and a failed load end in the
    // same message.
    const bool loaded = DriveAndFileExist(file) && fSourceText->ShowSourceText(request, &error);
    if (!loaded) {
        SourceTextFileNotFound(nullptr, file);
        grid.RestoreCurrentPositions();
        return false;
    }
    // The page is turned and the tool state refreshed before the grid's positions are restored,
    // and the view moves to the hit last, when its page is the current one.
    fPager->setCurrentIndex(kPageSourceText);
    RefreshToolState(false);
    grid.RestoreCurrentPositions();
    fSourceText->ShowCurrentHit();
    setWindowTitle(ToQString(file));
    SetStatusPanelText(&fStatusBar->Panels(),
                       Format(_QBNFound, {static_cast<int64_t>(fSourceText->HighlightCount())}), kPanelOverallPercent);
    return true;
}

// Plays the media tag of the current concordance line. The tag handler turns the line's tag
// context into a file name, the permitted folders are collected, and the player gets both. Without
// a tag handler or a valid line it returns silently.
void TFormPhrasel::PPlayMedia(TQBAdvStringGrid& grid) {
    T_WholePhraselHolder* document = Document();
    if (!document || grid.CurrentQBList() != &document->ConcordanceList() || !document->RunTextTagHandler())
        return;
    TConcordanceList& list = document->ConcordanceList();
    const int32_t row = grid.RowToQBBaseListRow();
    if (row < 0 || row >= list.Count())
        return;
    const TPhraselEntryRec& line = list.Line(row)->data();
    const UnicodeString source = document->SourceFileName(line.filename_num);
    const UnicodeString tag(line.TagContext());
    // The lines per row are raised to at least 1, so a grid with no preference set still passes a
    // usable number.
    TStringIntAndBoolean media =
        document->RunTextTagHandler()->ProcessedMediaTags(tag, source, std::max(grid.PreferredLinesPerRow(), 1));
    auto status = [this](UnicodeStringView text) {
        SetStatusPanelText(&fStatusBar->Panels(), text, kPanelLongMessage);
    };
    // On failure s carries the message for the status bar and i the reason; two of the reasons
    // also get a message box. On success s is the media file's name.
    if (!media.b) {
        if (media.i == kMediaStartOfFilenameUndefined)
            MediaStartOfFilenameUndefined(nullptr);
        else if (media.i == kMediaLookupTableNotFound)
            MediaLookupTableNotFound(nullptr);
        status(media.s);
        return;
    }
    // The player takes only local files inside the texts' folders or the media folders.
    std::vector<UnicodeString> folders;
    // File numbers run from 1 to the count inclusive. Each folder is added once: a hundred texts
    // in one folder give a single entry.
    for (int32_t n = 1; n <= document->SourceFileCount(); ++n) {
        const UnicodeString folder = ExtractFilePath(document->SourceFileName(n));
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    if (const UnicodeString download = GetDownloadMediaFolder(); !download.empty())
        folders.push_back(download);
    TMediaMarkersRec markers;
    GetMediaMarkers(markers);
    if (const UnicodeString folder = markers.media_folder(); !folder.empty())
        folders.push_back(folder);
    // The file noted by GetTempURL is preferred, but only if it exists on disk; otherwise the name
    // from the tag is played.
    UnicodeString file = GetTempURL();
    if (file.empty() || !DriveAndFileExist(file))
        file = media.s;
    int64_t start = 0;
    int64_t duration = 0;
    GetTempDoubleInt64(start, duration);
    TFormQBPasLibVCL& player = SoundAndVideoWindow();
    // The folders must be set before the play call, which is judged against them. The list is
    // moved away here and is not to be used afterwards.
    player.SetAllowedFolders(std::move(folders));
    // The variable is reused: from here on it holds the player's result, so b now tells whether
    // playing worked and s goes into the failure message.
    media = player.PlayASoundOrVideoFile(file, true, 2, 0, 0, start, duration);
    if (!media.b)
        status(Format(UnicodeString(_QBFailedToPlay) + u": %s", {media.s}));
}

// Shows the companion texts of one concordance line in the extra window. The data row counts from
// 1, as the wired handler passes it. Whatever is lacking, be it media tags, the row, the source
// file or companion lines, ends the call without a message.
void TFormPhrasel::ShowSameFilenameTextFiles(TQBAdvStringGrid& grid, int32_t, int32_t data_row) {
    T_WholePhraselHolder* document = Document();
    if (!document || grid.CurrentQBList() != &document->ConcordanceList() || !document->RunTextTagHandler() ||
        !document->RunTextTagHandler()->HasMediaTags())
        return;
    TConcordanceList& list = document->ConcordanceList();
    if (data_row < 1 || data_row > list.Count())
        return;
    const TPhraselEntryRec& line = list.Line(data_row - 1)->data();
    const UnicodeString source = document->SourceFileName(line.filename_num);
    if (!DriveAndFileExist(source))
        return;
    const std::vector<UnicodeString> lines =
        CompanionLines(source, line.TagContext(), document->TextSettingsRecord()->codepage());
    // Tested before the window is touched, so finding nothing leaves its earlier lines in place.
    if (lines.empty())
        return;
    TFormTextStringGridExtra& extra = ExtraTextGridWindow();
    // The extra window is reached through one accessor and may hold lines from an earlier call,
    // which must go before the new ones are added.
    extra.ClearLines();
    extra.Addlines(lines, source);
    extra.show();
    extra.raise();
}

// Changes names in the document's file-name list, then offers to store the result again. With no
// document or no file names the dialog isn't opened.
void TFormPhrasel::SearchAndReplaceFilenames(TQBAdvStringGrid& grid) {
    T_WholePhraselHolder* document = Document();
    if (!document || document->Filenames().Count() == 0)
        return;
    // Made at the first use and kept for later ones; as a child of the window it is deleted by Qt
    // together with it.
    if (!fFilenameReplace)
        fFilenameReplace = new TFormSearchAndReplaceFilename(this);
    TFilenameReplaceChoice choice;
    if (fFilenameReplace->Execute(choice)) {
        const int32_t changed =
            document->Filenames().DoAFilenameSearchAndReplace(choice.search, choice.replacement, choice.within_path_only);
        if (changed > 0) {
            // Redrawn before the question about saving, so that the user can see the new names
            // while deciding.
            grid.Refresh();
            // A result never saved has no file to save again to.
            const UnicodeString stored = fFiles->GetStoredFilename();
            if (!stored.empty() && OKtoSaveAgainAs(nullptr, stored)) {
                if (document->SaveToFile(stored, 0, 0))
                    SavedOK(nullptr, stored);
                else
                    FailedToSave(nullptr, stored);
            }
        }
    }
    grid.Refresh();
}

// Returns the open document's count of attempts to re-read a source file, or 0 without a document.
int32_t TFormPhrasel::SourceReReadQuestions() {
    T_WholePhraselHolder* document = Document();
    return document ? document->ConcordanceList().attempts_to_reread_source_file : 0;
}

// Saves the shown text under a name the user picks. The order matters: the name is checked against
// the shown file first, then the rest of the text is loaded, and only then is the content built
// and written. Cancelling leaves before anything is loaded or written.
void TFormPhrasel::SaveSourceTextAs(UnicodeStringView file_name) {
    // The save dialog: text or rich text, ".txt" unless another extension is typed, the suggested
    // name (the caption: the shown text's name), asking before a file is overwritten.
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("saveSourceTextDialog"));
    ForceFileListView(&dialog, GetOpenAndSaveDialogOption() == 1 ? TFileListView::List : TFileListView::Detail);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const UnicodeString& filter : QtNameFilters(_QBTXTorRTFFilter))
        filters << ToQString(filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.front());
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // A suggested name without a folder would otherwise fall into whatever directory the dialog
    // starts in; one with a full path brings its own folder through selectFile.
    if (file_name.empty() || ExtractFilePath(file_name).empty())
        dialog.setDirectory(ToQString(GetUserReadWriteFolder()));
    if (!file_name.empty())
        dialog.selectFile(ToQString(file_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const UnicodeString name = FromQString(dialog.selectedFiles().front());
    if (name.empty())
        return;
    // The suggested name is the shown text's own: writing the view (re-encoded, perhaps without
    // its markup) over it would change the corpus under every line that points into it.
    std::error_code same_error;
    const UnicodeString& shown = fSourceText->ShownFileName();
    // This compares the files themselves, not the spelling of their names, so another path to the
    // same file is caught as well. If the chosen file doesn't exist yet, the comparison yields
    // false, with the error code taking the place of an exception, and saving goes ahead.
    if (!shown.empty() && std::filesystem::equivalent(PathFromUnicode(name), PathFromUnicode(shown), same_error)) {
        TDialogRequest request;
        request.Text = Format(_QBCouldNotSaveXY, {name, UnicodeString(_QBSourceTextNotOverwritten)});
        FormCentredMessageDlg(request);
        return;
    }
    // What is saved is the whole text.
    fSourceText->FinishLoading();
    // Must follow FinishLoading: taken earlier, the text and its runs would hold only the part
    // loaded so far.
    const UnicodeString text = FromQString(fSourceText->ShownText());
    // The chosen name decides the format, not the filter picked in the dialog. Rich text takes
    // along the runs and the view's font, with the size held at the minimum or above; plain text
    // takes the characters alone.
    const std::string bytes =
        SaveKindOfName(name) == TSourceTextSaveKind::RichText
            ? SourceTextAsRtf(text, fSourceText->ShownRuns(), FromQString(fSourceText->font().family()),
                              std::max(fSourceText->font().pointSize(), kMinimumFontPoints))
            : SourceTextAsPlainText(text);
    UnicodeString error;
    // A failed write is reported with the writer's own error text; a successful one says nothing.
    if (!WriteFileAtomically(name, bytes, &error)) {
        TDialogRequest request;
        request.Text = error;
        FormCentredMessageDlg(request);
    }
}

// Loading is completed first, so the preview and the printout cover the whole text even when it is
// asked for while the view is still filling.
void TFormPhrasel::PrintSourceText(UnicodeStringView title) {
    fSourceText->FinishLoading();
    PrintTextWithPreview(this, ToQString(title), fSourceText->ShownText(), fSourceText->font());
}

} // namespace phrasel
