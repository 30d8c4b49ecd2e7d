// The concordance runs of the main window over the engine (see concordance_runs.h).

#include "shell/concordance_runs.h"

#include <exception>
#include <utility>

#include "documents/stored_file_rec.h"
#include "grid/text_line_grid.h"
#include "platform/batch_procs.h"
#include "platform/codepage.h"
#include "platform/dates.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/locale.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "shell/controller_link.h"
#include "text/search_engines.h"

namespace phrasel {

namespace {

// The stop list among the lemma, match and stop lists.
constexpr int32_t kStopListKind = 2;
// The characters of the shared search word the notes of a request with context words show.
constexpr size_t kNotedSearchWordChars = 81;
// Handed to the batch's file-name callback as the process name, once for the whole batch and once
// for each search word.
constexpr UnicodeStringView kBatchProcess = u"concordancing";

// The text is copied into the request, so a view of a temporary string may be passed for the
// length of the call.
void ShowError(UnicodeStringView text, TMsgDlgType type = TMsgDlgType::Error) {
    TDialogRequest request;
    request.Type = type;
    request.Text = UnicodeString(text);
    FormCentredMessageDlg(request);
}

// Holds the guard, the long-work state and the running flag for one run.
class TRunScope {
public:
    // The guard is taken when fBusy is built, before the flag goes up. At the end the flag drops
    // first, then the long-work state ends and the guard is released last, since members are
    // destroyed in reverse order. Callers must test the guard before they create this.
    TRunScope(TBusyGuard& guard, bool& running) : fBusy(guard), fRunning(running) { fRunning = true; }
    ~TRunScope() { fRunning = false; }
    // A second copy would clear the running flag while the run is still going.
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

private:
    TBusyScope fBusy;
    TLongWorkScope fLongWork;
    bool& fRunning;
};

// The controller shows a run's progress when there is one; without it the window's status bar does.
TShellOrTool RunProgressMode() {
    return ControllerConfigured() ? TShellOrTool::Controller : TShellOrTool::Tool;
}

// "a/b/c": each piece appended with "/" between them.
void AppendWithSlash(UnicodeString& list, UnicodeStringView piece) {
    // The slash depends on the list, not on the piece: "a" then "b" gives "a/b", an empty first
    // piece leaves no leading slash, and an empty piece after "a" gives "a/".
    if (!list.empty())
        list += u'/';
    list.append(piece);
}

} // namespace

UnicodeString RequestItemSearchWord(const TPhraselInfoRec& item) {
    UnicodeString word = StrippedDoubleSpaces(item.word);
    // The marks go on after the spaces are stripped, so they enclose the final word: a
    // case-sensitive "Bank" becomes "==Bank==".
    if (item.case_sensitive())
        word = u"==" + word + u"==";
    return word;
}

UnicodeString ContextRequestSearchWord(const TPhraselInfoRec& item) {
    UnicodeString word = StrippedDoubleSpaces(item.word);
    // Only a word that is exactly "#" is widened; a longer word containing "#" stays as it is.
    // Unlike RequestItemSearchWord, this adds no case marks.
    if (word == u"#")
        word = u"*#*";
    return word;
}

UnicodeString SearchWordBatchFilename(UnicodeStringView folder, UnicodeStringView typed,
                                      UnicodeStringView extension) {
    // The extension comes from the settings file: it may not lead out of the folder either.
    UnicodeString ext(extension.substr(0, kBatchExtensionMaxChars));
    // Both kinds of slash and control characters become "_", so "a/b" turns into "a_b". The length
    // was cut first and the replacement is one for one, so the limit still holds.
    for (char16_t& c : ext)
        if (c == u'/' || c == u'\\' || c < u' ')
            c = u'_';
    return FilenameInFolder(folder, typed) + u"_" + ext;
}

// The port is moved in, while the file handler, window and guard are kept as references and must
// outlive this object. Callbacks in the port may be left unset: the code here tests each before
// calling it.
TConcordanceRuns::TConcordanceRuns(TConcordanceRunsPort port, TResultFileOpenSave& files,
                                   TFileWindowPort& window, TBusyGuard& guard)
    : fPort(std::move(port)), fFiles(files), fWindow(window), fGuard(guard) {}

// ---- Pieces every run shares ---------------------------------------------------------------------

void TConcordanceRuns::SetTimer(int32_t interval_ms) {
    // A wish for a sample left from the last run is dropped, so the new run waits for its own
    // first tick. Runs pass 0 here when they finish.
    fTimerInterval = interval_ms;
    fSampleWanted = false;
    if (fPort.SetTimerInterval)
        fPort.SetTimerInterval(interval_ms);
}

void TConcordanceRuns::SampleLine(int32_t lines, UnicodeStringView sample) {
    // At most one sample a tick of the timer.
    if (!fSampleWanted)
        return;
    // Cleared before the call, so that a wish raised while the message is being shown is kept for
    // a later line. Lines that arrive with no wish pending are passed over, not queued.
    fSampleWanted = false;
    if (fPort.ShowProgressMessage)
        fPort.ShowProgressMessage(lines, sample);
}

void TConcordanceRuns::BeginRunCursor() {
    if (fPort.SetRunCursor)
        fPort.SetRunCursor(true);
}

// May be called without BeginRunCursor, as happens when the batch form is not confirmed. Progress
// is hidden even if the port has no cursor callback.
void TConcordanceRuns::EndRunCursor() {
    if (fPort.SetRunCursor)
        fPort.SetRunCursor(false);
    ProgressObject().Hide();
}

void TConcordanceRuns::SetLastActionMakeConc() {
    if (fPort.WindowList)
        fPort.WindowList->last_action = TQBPossibleActions::make_conc;
}

void TConcordanceRuns::PostIfChosenTextsSaved(const TQBFileDetails& texts) {
    if (texts.SavedToTempFile())
        fWindow.PostToController(kChosenTextsSavedCode);
}

// Gets the tool ready for a run: old data is closed, the tag locale set and a wanted stop list
// loaded before the new document is made. Runs that build a document for each word or item pass
// false and start with fData empty.
void TConcordanceRuns::Prepare(bool make_document) {
    ProgressObject().ClearAllAndShow(TProgressPoint{}, RunProgressMode());
    fFiles.CloseData(true);
    if (fPort.SetTagHandlerLocale)
        fPort.SetTagHandlerLocale();
    // The stop list is read only if the concordance tool wants it and it is not loaded yet, so
    // later runs do not read it again.
    if (fPort.WindowList && GetLemmaMatchStopWanted(kToolConcordance, kStopListKind) &&
        !Global_stopLemmaMatchLoaded()[kStopListKind])
        fPort.WindowList->LoadLemmaMatchStopList(kStopListKind);
    // Assigning a new document directly would build it while the old one still existed; resetting
    // first avoids holding both in memory.
    fData.reset();
    if (make_document)
        fData = NewDocument();
}

// Passes one search to the engine with the wizard's lists. A standard exception is shown to the
// user and becomes false, so callers need no handler of their own for it. The result tells whether
// the engine succeeded, which is not the same as whether lines were found.
bool TConcordanceRuns::RunEngine(T_WholePhraselHolder& document, TQBFileDetails& texts,
                                 TSearchWordItems& words, int32_t save_number, int32_t batch_mode,
                                 bool jumping) {
    const TRunWizardItems& wizard = fPort.Wizard;
    // Empty lists are left out, so that the engine may still read the texts on its workers.
    TContextWordItems* context =
        wizard.ContextWordItems && wizard.ContextWordItems->Count() > 0 ? wizard.ContextWordItems : nullptr;
    TExclusionWordItems* exclusion = wizard.ExclusionWordItems && wizard.ExclusionWordItems->Count() > 0
                                         ? wizard.ExclusionWordItems
                                         : nullptr;
    TTagContextWordItems* tag_context = wizard.TagContextWordItems && wizard.TagContextWordItems->Count() > 0
                                            ? wizard.TagContextWordItems
                                            : nullptr;
    int32_t converted = 0;
    bool ok = false;
    try {
        ok = document.MakeConcordance(
            {}, [this](int32_t lines, UnicodeStringView sample) { SampleLine(lines, sample); }, texts, words,
            context, exclusion, tag_context, save_number, converted, kConcordanceListType, batch_mode,
            jumping);
    } catch (const std::exception& e) {
        ShowError(Format(_QBStoppedWhenProcessingX, {UTF8ToUnicode(e.what())}));
        ok = false;
    }
    // Added up over calls, and also after an exception, so a batch collects one total. The runs
    // set it to 0 before they start.
    fConverted += converted;
    return ok;
}

// A factory in the port takes precedence; otherwise a plain concordance document with empty
// callbacks is made. The caller owns the result.
std::unique_ptr<T_WholePhraselHolder> TConcordanceRuns::NewDocument() const {
    if (fPort.MakeDocument)
        return fPort.MakeDocument();
    return std::make_unique<T_WholePhraselHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                  TOnFileInformation{}, kConcordanceListType, false, false,
                                                  nullptr, nullptr);
}

// All skipped texts go into a single warning, one line each, instead of one dialog per text.
// Callers must use it before they move or reset the document whose list they pass.
void TConcordanceRuns::ReportSkippedTexts(const std::vector<UnicodeString>& skipped) {
    if (skipped.empty())
        return;
    UnicodeString text;
    for (const UnicodeString& why : skipped) {
        if (!text.empty())
            text += u'\n';
        text += Format(_QBTextSkippedX, {why});
    }
    ShowError(text, TMsgDlgType::Warning);
}

void TConcordanceRuns::ShowNewDocument(std::unique_ptr<T_WholePhraselHolder> document,
                                       TQBFileDetails& texts) {
    // The pointer is taken before the move, which leaves the parameter empty. The calls below rely
    // on fFiles keeping the document alive.
    T_WholePhraselHolder* shown = document.get();
    fFiles.SetDocument(std::move(document));
    fWindow.RefreshToolState(true);
    if (fPort.SaveWizardHistory)
        fPort.SaveWizardHistory();
    if (shown->ConcordanceList().sw_limit_reached)
        LimitOfConcordanceEntriesReached(nullptr, shown->Settings().entries_wanted());
    PostIfChosenTextsSaved(texts);
    fFiles.SetUpDialogsForListType(kConcordanceListType);
    shown->CheckMenuItemsAfterLoadFromFile();
    fWindow.SetAnyMenuItemsChecked();
}

// ---- The start message ---------------------------------------------------------------------------

bool TConcordanceRuns::StartRun(uint32_t wparam, int64_t list_type) {
    // Checked before anything is asked or reloaded, so a start message that arrives during a run
    // changes nothing.
    if (fGuard.RefuseWhileBusy())
        return false;
    if (!fFiles.MayReplaceDocument())
        return false;
    if (fPort.ReloadTagLists)
        fPort.ReloadTagLists();
    if (list_type != kRunListType || !fPort.ChosenTexts)
        return false;
    // A wparam of 0 asks for one concordance. With any other value the wizard's SWBatch chooses
    // between a batch by search word and a batch by text.
    if (wparam == 0)
        return MakeOneConcordance(*fPort.ChosenTexts, false);
    if (fPort.Wizard.SWBatch)
        return MakeSearchWordBatchConcordances(*fPort.ChosenTexts);
    return MakeTextBatchConcordances();
}

// ---- One run ---------------------------------------------------------------------------------------

bool TConcordanceRuns::MayStartRun(const TQBFileDetails* texts) const {
    // Takes a pointer because the chosen texts may be missing. No texts ends the command silently,
    // whereas missing search words are reported.
    if (!texts || texts->FileCount() == 0)
        return false;
    // Tested here as well as in StartRun, because the run methods can also be reached without the
    // start message.
    if (fGuard.RefuseWhileBusy())
        return false;
    if (!fPort.Wizard.SearchWordItems) {
        ShowError(_QBNoDataConc);
        return false;
    }
    return true;
}

// Runs one search over all the texts and shows the result. The run scope ends before the last
// action and panic mode are set. The return value tells whether there are lines to show.
bool TConcordanceRuns::MakeOneConcordance(TQBFileDetails& texts, bool jumping_to_SW_place) {
    if (!MayStartRun(&texts))
        return false;
    bool ok = false;
    {
        TRunScope run(fGuard, fRunning);
        Prepare(true);
        BeginRunCursor();
        fConverted = 0;
        SetTimer(kSampleLineIntervalMs);
        // The engine's answer is not used: if a text fails after 40 lines were found, those 40 are
        // shown and the run counts as successful.
        RunEngine(*fData, texts, *fPort.Wizard.SearchWordItems, 0, bm_no_batch, jumping_to_SW_place);
        // The lines found stay, also when a text failed after them (the engine told the user).
        ok = fData->ConcordanceList().Count() > 0;
        ProgressObject().RunningWords(fData->Settings().words_processed());
        ProgressObject().Hide();
        SetTimer(0);
        // Must come before ShowNewDocument, since the move leaves fData empty.
        ReportSkippedTexts(fData->UnreadableTexts());
        if (ok) {
            ShowNewDocument(std::move(fData), texts);
        } else {
            // With no lines the new document is dropped and the tool is left without one; Prepare
            // has already closed the old data.
            fData.reset();
            fFiles.CloseData(true);
            fWindow.RefreshToolState(false);
            NoConcordanceEntriesFound(nullptr);
        }
        EndRunCursor();
    }
    SetLastActionMakeConc();
    // Clears a stop asked for during this run, which would otherwise still be set when the next
    // piece of work tests it.
    SetPanicMode(0);
    return ok;
}

// ---- Batches --------------------------------------------------------------------------------------

bool TConcordanceRuns::WaitForBatchSetup(TQBFileDetails& texts, bool per_search_word) {
    // Fills in and shows the batch form, then handles events until the user confirms or closes it.
    // Returns false without a form or when the form is not ready; the caller then skips its run.
    // After true, hiding the form is the caller's task.
    TBatchProcessSetupModel* form = fPort.BatchSetup;
    if (!form)
        return false;
    form->TotalTextBytes = texts.TotalBytes();
    form->FilesToProcess = texts.FileCount();
    form->Bar.Position = 0;
    fConverted = 0;
    // A batch by search word does not offer zipping. The ban lasts only while the form is open and
    // is lifted before the Ready test, so a closed form does not pass it on to the next batch.
    if (per_search_word)
        form->SetZippingAllowed(false);
    form->SetUseTempDir(!per_search_word);
    form->Show(Now());
    if (fPort.ShowBatchSetup)
        fPort.ShowBatchSetup(true);
    // Without a loop to wait in, the form is taken as it stands.
    while (fPort.WaitForEvents && form->Visible && !form->Ready)
        fPort.WaitForEvents();
    if (per_search_word)
        form->SetZippingAllowed(true);
    // The loop above also ends when the form is closed, so Ready is what tells a confirmed form
    // from a dismissed one.
    if (!form->Ready)
        return false;
    if (fPort.PlaceBatchSetup)
        fPort.PlaceBatchSetup();
    MyYieldProcess();
    return true;
}

bool TConcordanceRuns::MakeTextBatchConcordances() {
    // May be null; MayStartRun tests it before it is used below.
    TQBFileDetails* texts = fPort.ChosenTexts;
    if (!MayStartRun(texts))
        return false;
    bool ok = false;
    {
        TRunScope run(fGuard, fRunning);
        // Prepare runs only after the form is confirmed, so backing out leaves the present
        // document open.
        if (WaitForBatchSetup(*texts, false)) {
            Prepare(true);
            BeginRunCursor();
            SetTimer(kSampleLineIntervalMs);
            // In this mode the results are one per text, so success is judged below by the files
            // saved and not by the lines in fData.
            ok = RunEngine(*fData, *texts, *fPort.Wizard.SearchWordItems, 0, bm_one_file_individual_results,
                           false);
            ProgressObject().Hide();
            SetTimer(0);
            fPort.BatchSetup->Finished();
            if (fPort.ShowBatchSetup)
                fPort.ShowBatchSetup(false);
            const TBatchProceduresRec& batch = BatchProcedures();
            ReportSkippedTexts(fData->UnreadableTexts());
            if (ok && fPort.SaveWizardHistory)
                fPort.SaveWizardHistory();
            // No saved file means no entries only if the run did not fail; otherwise the user
            // would be told that nothing was found when the search had broken off. The second test
            // reports the document's own error when zipping was asked for.
            if (batch.files_saved == 0 && fData->RunFailure().empty())
                NoConcordanceEntriesFound(nullptr);
            else if (!ok && batch.Zip_Too && !fData->LastError().empty())
                ShowError(fData->LastError());
            // Copied because the name belongs to the document, which is released on the next line.
            const UnicodeString archive = fData->last_batch_zip_Fullname;
            fData.reset();
            // A zipped batch ends by opening its archive as the tool's result. Without zipping
            // there is no single result to show, so the tool is closed down to no data.
            if (ok && batch.Zip_Too) {
                TQBStored_File_rec candidate;
                candidate.filename = archive;
                candidate.list_type = kConcordanceListType;
                candidate.count = texts->FileCount();
                PostIfChosenTextsSaved(*texts);
                fFiles.OpenFileOfListType(candidate);
            } else {
                fFiles.CloseData(true);
            }
            fWindow.RefreshToolState(ok);
        }
        EndRunCursor();
    }
    SetPanicMode(0);
    SetLastActionMakeConc();
    return ok;
}

// Searches the texts once for each of the wizard's words and saves each result in a file of its
// own. The first failed run or save ends the batch; files saved before it are kept. Nothing is
// left open at the end.
bool TConcordanceRuns::MakeSearchWordBatchConcordances(TQBFileDetails& texts) {
    if (!MayStartRun(&texts))
        return false;
    TSearchWordItems* wizard_words = fPort.Wizard.SearchWordItems;
    bool ok = false;
    {
        TRunScope run(fGuard, fRunning);
        if (WaitForBatchSetup(texts, true)) {
            // Set once the form is confirmed, so an empty word list counts as success while a
            // dismissed form returns false.
            ok = true;
            SetTimer(kSampleLineIntervalMs);
            // No document is made here, because the loop makes a fresh one for each word.
            Prepare(false);
            TBatchProceduresRec& batch = BatchProcedures();
            // A copy, so the target folder stays the same for the whole batch even if the shared
            // batch record changes meanwhile.
            const UnicodeString root = batch.BatchRootFolder;
            const int32_t words = wizard_words->Count();
            // This first call announces the number of words; the calls in the loop name the
            // current file and pass -1 in place of a count.
            if (batch.OnBatchFileNameAndMaxN)
                batch.OnBatchFileNameAndMaxN(root, kBatchProcess, words);
            UnicodeString extension = GetToolExtension(kToolConcordance);
            if (extension.empty())
                extension = DefaultExtFromListType(kConcordanceListType);
            textsett_rec32 text_settings;
            GetTextSettings(text_settings);
            // A list separate from the wizard's, refilled with one word each time round. The
            // engine thus sees a single word per run, and the wizard's list stays intact for the
            // loop to read.
            TSearchWordItems own(IgnoreTagsOfTextSettings(text_settings), text_settings.LCID(), true);
            // A panic mode of 2 or more is seen here before the next word starts, and so is a
            // failure of the word before.
            for (int32_t i = 0; i < words && ok && panic_mode() < 2; ++i) {
                const new_search_word_format_rec* item = wizard_words->SearchWordPointer(i);
                // A missing entry is treated as an empty word.
                const UnicodeString typed = item ? item->typed_in_widestr : UnicodeString();
                fData = NewDocument();
                own.Clear();
                own.AddASearchWord(typed);
                if (batch.OnBatchFileNameAndMaxN)
                    batch.OnBatchFileNameAndMaxN(FilenameInFolder(root, typed), kBatchProcess, -1);
                // The result is saved under the word's own name, with its number in the batch.
                ok = RunEngine(*fData, texts, own, 0, bm_no_batch, false);
                ReportSkippedTexts(fData->UnreadableTexts());
                // The number passed starts from 1: the first of three words is saved as 1 of 3.
                // Nothing is saved when the run itself failed.
                if (ok && !fData->BatchSaveToTempDir(SearchWordBatchFilename(root, typed, extension), i + 1,
                                                     words)) {
                    ok = false;
                    ShowError(fData->LastError());
                }
                if (batch.OnProgressing)
                    batch.OnProgressing(i + 1);
                PostIfChosenTextsSaved(texts);
                // Each word's document is released before the next is made, so memory does not
                // grow with the number of words.
                fData.reset();
                fFiles.CloseData(true);
            }
            SetTimer(0);
            ProgressObject().Hide();
            fPort.BatchSetup->Finished();
            if (fPort.ShowBatchSetup)
                fPort.ShowBatchSetup(false);
        }
    }
    // A stop asked for in the batch must not stay and silently end the next sort or statistics.
    SetPanicMode(0);
    return ok;
}

// ---- Runs asked for from outside -------------------------------------------------------------------

bool TConcordanceRuns::ConcordanceOfHandedOverWord() {
    // Comes first because the lists cleared below may be in use by the run in progress.
    if (fGuard.RefuseWhileBusy())
        return false;
    // Done before the test for chosen texts, since the reload may be what supplies them.
    if (fPort.ReloadChosenTexts)
        fPort.ReloadChosenTexts();
    const TRunWizardItems& wizard = fPort.Wizard;
    if (!wizard.SearchWordItems || !fPort.ChosenTexts) {
        ShowError(_QBNoDataConc);
        return false;
    }
    // Exclusion, tag and context words from an earlier search would restrict this one, so all
    // three lists are emptied and only the handed-over word counts.
    if (wizard.ExclusionWordItems)
        wizard.ExclusionWordItems->Clear();
    if (wizard.TagContextWordItems)
        wizard.TagContextWordItems->Clear();
    if (wizard.ContextWordItems)
        wizard.ContextWordItems->Clear();
    wizard.SearchWordItems->Clear();
    const UnicodeString word = GetTempWideString();
    wizard.SearchWordItems->AddASearchWord(word);
    // Adding a word need not leave an entry in the list, so the count is tested and not the
    // string.
    if (wizard.SearchWordItems->Count() == 0) {
        ShowError(_QBNoDataConc);
        return false;
    }
    if (fPort.SetCaption)
        fPort.SetCaption(word);
    const bool ok = MakeOneConcordance(*fPort.ChosenTexts, false);
    // Closing the old document before the run named no file in the caption: the word again.
    if (ok && fPort.SetCaption)
        fPort.SetCaption(word);
    return ok;
}

// Turns another tool's request into a search. Items with context words go to
// RunOtherToolRequestWithContext, where each is searched separately; otherwise all words go into
// the wizard's list for one shared run. The result is marked as made for another tool only when
// there are lines.
bool TConcordanceRuns::RunOtherToolRequest(TQBFileDetails& texts, bool include_jumps) {
    if (fGuard.RefuseWhileBusy())
        return false;
    // Errors of the request are told, not thrown: the tool stays, without a document.
    if (texts.FileCount() == 0) {
        ShowError(_QBErrorConcordance);
        return false;
    }
    const TRunWizardItems& wizard = fPort.Wizard;
    TTellPhraselList* request = fPort.Request;
    if (!request || !wizard.SearchWordItems) {
        ShowError(_QBNoDataConc);
        return false;
    }
    // Context words from earlier work must not affect this request. The exclusion and tag lists
    // are not cleared and still apply.
    if (wizard.ContextWordItems)
        wizard.ContextWordItems->Clear();
    wizard.SearchWordItems->Clear();
    if (request->Count() > 0 && request->inclusions.include_context_words()) {
        const bool ok = RunOtherToolRequestWithContext();
        if (ok)
            fFiles.SetRunForOtherTool(true);
        if (fPort.BringToFront)
            fPort.BringToFront();
        return ok;
    }
    ProgressObject().ClearAllAndShow(TProgressPoint{}, RunProgressMode());
    for (int32_t i = 0; i < request->Count(); ++i) {
        const TPhraselInfoRec& item = request->Item(i).data;
        UnicodeString word = StrippedDoubleSpaces(item.word);
        TConcSettingsRec32 settings;
        // Read again for each item, so that a yes to the punctuation question is seen by the items
        // after it and the user is not asked again. The question comes up only for a word with a
        // space while punctuation is not yet skipped.
        GetConcSaveRec(settings);
        if (word.find(u' ') != UnicodeString::npos && !settings.skip_punctuation() &&
            IgnorePunctuationInWordClusters(nullptr))
            SetConcSaveRecSkipPunctuation(true);
        // The case marks are added only now, after the test for spaces on the bare word.
        word = RequestItemSearchWord(item);
        SetConcSaveRecSearchword(word);
        if (fPort.AddToSearchWordBox)
            fPort.AddToSearchWordBox(word, true);
        wizard.SearchWordItems->AddASearchWord(word, item.instances_to_find());
    }
    if (wizard.SearchWordItems->Count() == 0) {
        // Progress was opened before the loop, so this early exit has to close it.
        ProgressObject().Hide();
        ShowError(_QBNoDataConc);
        return false;
    }
    const bool ok = MakeOneConcordance(texts, include_jumps);
    if (ok)
        fFiles.SetRunForOtherTool(true);
    if (fPort.BringToFront)
        fPort.BringToFront();
    return ok;
}

// Searches each item with its own context words in its own texts and merges the results into one
// document. The caller must have checked the busy guard, the request and the search-word list,
// because they are used here without a test.
bool TConcordanceRuns::RunOtherToolRequestWithContext() {
    TTellPhraselList& request = *fPort.Request;
    const TRunWizardItems& wizard = fPort.Wizard;
    bool ok = true;
    {
        TRunScope run(fGuard, fRunning);
        Prepare(false);
        SetConcSaveRecWithContext(true);
        if (fPort.ClearSearchWordBox)
            fPort.ClearSearchWordBox();
        // These joined strings are for the saved settings, the boxes and the notes: items "bank"
        // and "river" give "bank/river". The searches below use the items' own words.
        UnicodeString combined;
        UnicodeString context_text;
        for (int32_t i = 0; i < request.Count(); ++i) {
            const TPhraselInfoRec& item = request.Item(i).data;
            const UnicodeString word = StrippedDoubleSpaces(item.word);
            AppendWithSlash(combined, word);
            if (fPort.AddToSearchWordBox)
                fPort.AddToSearchWordBox(word, false);
            for (int32_t k = 0; k < item.context_words.Count(); ++k)
                AppendWithSlash(context_text, item.context_words[k]);
        }
        if (fPort.SetContextWordBox)
            fPort.SetContextWordBox(context_text);
        SetConcSaveRecSearchword(combined);
        SetConcSaveRecContextword(context_text);

        BeginRunCursor();
        fConverted = 0;
        SetTimer(kSampleLineIntervalMs);
        const TPhraselShowIndividualProgress sample = [this](int32_t n, UnicodeStringView s) {
            SampleLine(n, s);
        };
        // Gathered outside the loop because each item has its own document, and documents after
        // the first are destroyed once they are merged.
        bool limit_reached = false;
        std::vector<UnicodeString> skipped;
        // Each item is searched in a document of its own, which is then merged into the first: so
        // each item has its own limit of lines, each line keeps its item's search word, and a
        // text that several items read is one source text.
        try {
            // A failed item, a failed merge or a panic mode of 2 or more keeps the next item from
            // starting.
            for (int32_t i = 0; i < request.Count() && ok && panic_mode() < 2; ++i) {
                const TPhraselInfoRec& item = request.Item(i).data;
                std::unique_ptr<T_WholePhraselHolder> item_document = NewDocument();
                T_WholePhraselHolder& document = *item_document;
                const uint32_t lcid = document.TextSettings().LCID();
                const bool precomposed =
                    LanguageHasCombiningCharacters(lcid) || document.TextSettings().require_precomposed();
                const ignore_tag_type ignore_tags = IgnoreTagsOfTextSettings(document.TextSettings());
                TConcordanceList& lines = document.ConcordanceList();
                // One word per document, whatever the number of items in the request.
                lines.SetSearchWordsToSeek(1);
                lines.SetLinesAllowedByMemory(
                    LinesAllowedByMemory(document.Settings().CharactersToSaveOnDisk()));
                lines.sw_limit_reached = false;

                const UnicodeString word = ContextRequestSearchWord(item);
                if (fPort.AddToSearchWordBox)
                    fPort.AddToSearchWordBox(word, true);
                // Built from this document's tag and language settings and dropped with the item,
                // so its context words cannot reach the next search.
                TSearchWordItems own_words(ignore_tags, lcid, true);
                TContextWordItems own_context(ignore_tags, lcid, true);
                own_words.AddASearchWord(word, item.instances_to_find());
                document.CopySearchWordItemsToFSWSEtc(own_words);
                for (int32_t k = 0; k < item.context_words.Count(); ++k)
                    own_context.AddASearchWord(item.context_words[k]);
                // An item is searched only in the texts its jump list selects. Without a subset
                // the count is 0 and the item adds no lines.
                std::unique_ptr<TQBFileDetails> item_texts =
                    request.SubSetOfOtherToolRequestFiles(item.jumplist);
                const int32_t count = item_texts ? item_texts->FileCount() : 0;
                TSearchAndDoEngine engine(lines.OperatingInUnicode(), true, lcid, nullptr);
                engine.SetConcordanceSettings(document.Settings());
                // Once a text fails, the texts left of every item are skipped; a stop ends the run
                // after the text being read.
                for (int32_t t = 0; t < count && ok && panic_mode() == 0; ++t) {
                    // Fresh for each text; only fConverted runs on through the whole request.
                    int32_t words = 0;
                    TFileContentsSet contents = 0;
                    uint8_t wanted = 0;
                    ok = document.MadeOneFileConcordance(
                        t, count, precomposed, item_texts->GetFullFileDetails(t), sample, engine, own_words,
                        own_context.Count() > 0 ? &own_context : nullptr, wizard.ExclusionWordItems,
                        wizard.TagContextWordItems, 0, kConcordanceListType, words, fConverted, contents,
                        wanted);
                }
                limit_reached = limit_reached || lines.sw_limit_reached;
                // Copied now, because a merged item's document is gone at the end of this round.
                skipped.insert(skipped.end(), document.UnreadableTexts().begin(),
                               document.UnreadableTexts().end());
                // The first item's document becomes the base, even if it has no lines. The move
                // hands over ownership only, so the reference taken above stays valid.
                if (!fData)
                    fData = std::move(item_document);
                else if (!fData->MergeWith(document, u""))
                    ok = false;
            }
        } catch (const std::exception& e) {
            // Items already merged remain in fData and can still be shown; the item being searched
            // when the exception came is lost unless it had been handed over.
            ShowError(Format(_QBStoppedWhenProcessingX, {UTF8ToUnicode(e.what())}));
            ok = false;
        }
        if (fData)
            ProgressObject().RunningWords(fData->Settings().words_processed());
        SetTimer(0);
        ReportSkippedTexts(skipped);
        // The lines found stay, also after a text failed; without any the user is told.
        const bool shown = fData && fData->ConcordanceList().Count() > 0;
        if (!shown) {
            fData.reset();
            fFiles.CloseData(true);
            NoConcordanceEntriesFound(nullptr);
        } else {
            T_WholePhraselHolder& document = *fData;
            TConcordanceList& lines = document.ConcordanceList();
            // A text read for two items came in twice: the lines use the first, the other goes.
            document.RecomputeFilenames();
            // Set from the gathered value, so the merged list reports the limit if any one item
            // reached it, not just the first.
            lines.sw_limit_reached = limit_reached;
            if (limit_reached)
                LimitOfConcordanceEntriesReached(nullptr, document.Settings().entries_wanted());
            lines.SetModified(true);
            // Counted after the file names were recomputed, so a text read for two items counts
            // once in the total and in the notes.
            const int32_t files = document.Filenames().Count();
            document.SetTotalTextsToProcess(files);
            document.AddNotes(0, u"", Format(_QBBasedOnNmanyFiles, {static_cast<double>(files)}));
            if (!document.ArrayOfSavedTags().empty())
                document.MainNotes().Add(
                    Format(_QBDTagsHandled, {static_cast<int32_t>(document.ArrayOfSavedTags().size())}));
            TConcSettingsRec32 settings;
            // Reads back the joined search word saved before the searches; the note shows only its
            // first 81 characters.
            GetConcSaveRec(settings);
            document.MainNotes().Add(
                Format(_QBNmanyConcordanceLinesFoundForXPercent,
                       {static_cast<double>(lines.Count()),
                        settings.search_words().substr(0, kNotedSearchWordChars), 100.0}));
            fFiles.SetDocument(std::move(fData));
            fFiles.SetUpDialogsForListType(kConcordanceListType);
        }
        // Lines decide the outcome here too: a request that failed part of the way returns true if
        // it has something to show.
        ok = shown;
        fWindow.RefreshToolState(ok);
        EndRunCursor();
    }
    SetLastActionMakeConc();
    SetPanicMode(0);
    return ok;
}

} // namespace phrasel
