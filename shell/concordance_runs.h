#pragma once
// The concordance runs of the main window: one run over the chosen texts, a batch of one result
// per text (optionally zipped, the archive then offered in the batch chooser), a batch of one
// result per search word (each saved as it is made), the run of the search word handed over in
// the settings library (switch F), and the runs another tool asks for through its request file,
// with context words text by text. TConcordanceRuns carries them out over the engine
// (T_WholePhraselHolder::MakeConcordance) and hands each finished document to the open and save
// routines (TResultFileOpenSave), which own it from then on.
//
// What the main window calls (and nothing else):
//   StartRun(wparam, list_type)            the wizard's start message: one run (wparam 0), else a
//                                          batch, per search word when the wizard says so
//   MakeOneConcordance(texts, jump)        one run over texts
//   MakeTextBatchConcordances()            one result per chosen text
//   MakeSearchWordBatchConcordances(texts) one result per search word of the wizard
//   ConcordanceOfHandedOverWord()          the first idle moment with switch F
//   RunOtherToolRequest(texts, jumps)      the first idle moment with another tool's request
//   Timer1Timer()                          the window's timer fired (it runs only during a run)
//
// States and the function behind each move:
//   idle     --a run's entry point, texts given, guard free-->  running (guard held, timer 3000)
//   idle     --a text batch or search-word batch-->              waiting for the set-up form
//   waiting  --the form's OK (Ready)-->                          running
//   waiting  --the form hidden without OK-->                     idle, nothing made
//   running  --a stop (level 1 or 2) through the yield hook-->   running until the engine ends
//   running  --the engine ends-->                                idle (timer 0, guard free,
//                                                                stop level 0, last action make_conc)
// Runs never overlap: an entry point called while the guard is held is refused with "finish this
// process first". While a run yields, the guard lets only Stop and Escape through (the command
// router and the controller codes refuse the rest), so the document is never replaced under it.
//
// Failures: a text that can't be read is skipped by the engine and the run goes on; after the
// run every such text is named in one message. Lines found before a failure are kept and shown.
// "No concordance lines were found." is said only when there is no line at all. An ordinary
// error (no texts or no search word in a request, an exception from the engine) is a message
// and a false answer, never a crash.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/conc_document.h"
#include "platform/types.h"
#include "shell/batch_setup.h"
#include "shell/command_router.h"
#include "shell/request_file.h"
#include "shell/result_file_open_save.h"
#include "shell/tool_window_list.h"
#include "text/chosen_texts.h"
#include "text/search_words.h"

namespace phrasel {

// The timer's interval while a run is made; 0 stops it.
inline constexpr int32_t kSampleLineIntervalMs = 3000;
// The list type of a concordance, the only one the start message runs.
inline constexpr int64_t kRunListType = 10;
// The controller code posted when the chosen texts were written to the tool's temporary file.
inline constexpr uint16_t kChosenTextsSavedCode = 561;
// The most characters of the tool's extension a search-word batch puts into its file names.
inline constexpr size_t kBatchExtensionMaxChars = 5;

// The wizard's parsed items that every run uses, and its batch switch (not owned; any may be
// nullptr but the search words).
struct TRunWizardItems {
    TSearchWordItems* SearchWordItems = nullptr;
    TContextWordItems* ContextWordItems = nullptr;
    TExclusionWordItems* ExclusionWordItems = nullptr;
    TTagContextWordItems* TagContextWordItems = nullptr;
    // A batch is one result per search word (else one per text).
    bool SWBatch = false;
};

// The main window's pieces the runs use. Every function may be left empty (nothing is done).
struct TConcordanceRunsPort {
    // A new empty concordance document with the window's callbacks and tag handler.
    std::function<std::unique_ptr<T_WholePhraselHolder>()> MakeDocument;
    // The window's chosen texts (fChosenTexts; not owned) and their reload from the temporary file.
    TQBFileDetails* ChosenTexts = nullptr;
    std::function<void()> ReloadChosenTexts;
    TRunWizardItems Wizard;
    // The wizard keeps its history lists after a good run.
    std::function<void()> SaveWizardHistory;
    // The wizard's search-word box: a word added at the top or the end of its list when it is not
    // there, the list emptied; and the context-word box's text.
    std::function<void(UnicodeStringView word, bool at_top)> AddToSearchWordBox;
    std::function<void()> ClearSearchWordBox;
    std::function<void(UnicodeStringView text)> SetContextWordBox;
    // The tag handler's tag lists reloaded (before the start message's run) and its locale set to
    // the shared text settings' (before every run).
    std::function<void()> ReloadTagLists;
    std::function<void()> SetTagHandlerLocale;
    // The batch set-up form's model (not owned) and its window: shown without blocking (true),
    // hidden when the batch ends (false), moved to the top right corner of the work area once it
    // was accepted.
    TBatchProcessSetupModel* BatchSetup = nullptr;
    std::function<void(bool visible)> ShowBatchSetup;
    std::function<void()> PlaceBatchSetup;
    // One pass of the event loop while the set-up form is waited for (MyYieldProcess when empty).
    std::function<void()> WaitForEvents;
    // The window's timer (Timer1): 3000 while a run is made, 0 otherwise.
    std::function<void(int32_t interval_ms)> SetTimerInterval;
    // The sample line of a running search and the number of lines so far (ShowProgressMessage).
    std::function<void(int32_t lines, UnicodeStringView sample)> ShowProgressMessage;
    // The result windows list (not owned): the last action and the stop list.
    TToolWindowList* WindowList = nullptr;
    // Hourglass and the controller's window to the front (true), the normal cursor and this
    // window to the front (false).
    std::function<void(bool running)> SetRunCursor;
    std::function<void()> BringToFront;
    // The window's caption (the handed-over word).
    std::function<void(UnicodeStringView caption)> SetCaption;
    // Another tool's request (fForPhraselList; not owned).
    TTellPhraselList* Request = nullptr;
};

// The search word of a request item as it is searched: double blanks reduced to one, and a
// case-sensitive item wrapped in "==" (the search-word syntax for case-sensitive words).
UnicodeString RequestItemSearchWord(const TPhraselInfoRec& item);
// The search word of an item of a request with context words: double blanks reduced, and "#"
// alone searched as "*#*".
UnicodeString ContextRequestSearchWord(const TPhraselInfoRec& item);
// The file a search-word batch saves the result of typed under: folder + the typed text made an
// acceptable file name + "_" + extension (at most kBatchExtensionMaxChars of it).
UnicodeString SearchWordBatchFilename(UnicodeStringView folder, UnicodeStringView typed,
                                      UnicodeStringView extension);

class TConcordanceRuns {
public:
    // None of the references is owned.
    TConcordanceRuns(TConcordanceRunsPort port, TResultFileOpenSave& files, TFileWindowPort& window,
                     TBusyGuard& guard);

    // The start message from the wizard: nothing when the save question is cancelled; the tag
    // lists reloaded; for list type 10 one run (wparam 0) or a batch (wparam 1), per search word
    // when the wizard's SWBatch is set. Answers whether a run was made and succeeded.
    bool StartRun(uint32_t wparam, int64_t list_type);

    // One concordance of the wizard's items over texts; the new document is shown. True when it
    // has lines (also when a text failed after some were found). Nothing without texts.
    bool MakeOneConcordance(TQBFileDetails& texts, bool jumping_to_SW_place);
    // One result per chosen text, saved in the batch folder the set-up form chose and, with
    // "zip them", gathered in an archive that is then opened in the batch chooser.
    bool MakeTextBatchConcordances();
    // One result per search word of the wizard, each saved as it is made; a word that fails ends
    // the batch. No document stays open; the stop level is 0 afterwards.
    bool MakeSearchWordBatchConcordances(TQBFileDetails& texts);
    // The concordance of the search word handed over in the settings library (switch F).
    bool ConcordanceOfHandedOverWord();
    // The concordance another tool asked for (the port's Request) over texts; with context words
    // in the request, each item's texts are searched one by one.
    bool RunOtherToolRequest(TQBFileDetails& texts, bool include_jumps);

    // The wizard's items and batch switch as they stand when its start message comes.
    void SetWizardItems(const TRunWizardItems& items) { fPort.Wizard = items; }

    // The timer fired: the next sample line the engine sends is shown.
    void Timer1Timer() { fSampleWanted = true; }
    // The interval the timer was last given.
    int32_t TimerInterval() const { return fTimerInterval; }
    bool Running() const { return fRunning; }
    // Texts the last run converted to UTF-16 on disk.
    int32_t TextFilesConvertedToUnicode() const { return fConverted; }

private:
    // A run may start: texts given, no other long work (else "finish this process first"), and
    // the wizard's search words (else a message).
    bool MayStartRun(const TQBFileDetails* texts) const;
    // The preparation of a run: progress cleared and shown, the open document closed, the tag
    // handler's locale, the stop list when wanted; with make_document a new document.
    void Prepare(bool make_document);
    void SetTimer(int32_t interval_ms);
    void BeginRunCursor();
    void EndRunCursor();
    void SetLastActionMakeConc();
    void PostIfChosenTextsSaved(const TQBFileDetails& texts);
    // Shows the set-up form and waits for its OK; true when it was accepted.
    bool WaitForBatchSetup(TQBFileDetails& texts, bool per_search_word);
    // The engine's run of the document over texts with the given items; false, with a message,
    // when it threw.
    bool RunEngine(T_WholePhraselHolder& document, TQBFileDetails& texts, TSearchWordItems& words,
                   int32_t save_number, int32_t batch_mode, bool jumping);
    // A new empty document (the window's, else one without callbacks).
    std::unique_ptr<T_WholePhraselHolder> NewDocument() const;
    // After a run that made lines or none: every text skipped, named in one message.
    void ReportSkippedTexts(const std::vector<UnicodeString>& skipped);
    // Shows the document the run made (the limit box, the dialogs, the menu check marks).
    void ShowNewDocument(std::unique_ptr<T_WholePhraselHolder> document, TQBFileDetails& texts);
    bool RunOtherToolRequestWithContext();
    // The engine sent a sample line.
    void SampleLine(int32_t lines, UnicodeStringView sample);

    TConcordanceRunsPort fPort;
    TResultFileOpenSave& fFiles;
    TFileWindowPort& fWindow;
    TBusyGuard& fGuard;
    // The new document while it is made (shown or dropped when the run ends).
    std::unique_ptr<T_WholePhraselHolder> fData;
    int32_t fTimerInterval = 0;
    bool fSampleWanted = false;
    bool fRunning = false;
    // Texts converted to UTF-16 on disk by the last run (TextFiles_convertedtoUnicode).
    int32_t fConverted = 0;
};

} // namespace phrasel
