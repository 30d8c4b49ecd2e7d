/*
 * Turns the program's messages and questions into requests for one replaceable dialog service.
 * Most wrappers format a text and pass it to Box, which fills a TDialogRequest and hands it to
 * FormCentredMessageDlg. There the buttons decide the path: two or more possible answers make a
 * question for Confirm, anything less is a message for ShowMessage. In a run without error
 * messages neither reaches the service: questions get the declining answer and messages are stored
 * as the failure text. The installed service is shared state, with a headless one standing in
 * while none is set; the scripted service near the end replays queued answers and records what was
 * asked.
 */
#include "platform/dialogs.h"

#include <chrono>
#include <thread>

#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/tool_names.h"

namespace phrasel {

namespace {

// The service used while none is installed: there is no user to ask.
class THeadlessDialogService : public TDialogService {
public:
    // Each message replaces the one before, so after several the failure text holds the last.
    void ShowMessage(const TDialogRequest& request) override { Global_FailureMessage() = request.Text; }
    // Declines where the buttons allow it: a Yes/No box gives No, a Yes/No/Cancel box gives
    // Cancel.
    TModalResult Confirm(const TDialogRequest& request) override { return NegativeAnswer(request.Buttons); }
    // The same result as a cancelled box: the caller's value keeps what it had.
    bool AskForValue(const TValueRequest&, UnicodeString&) override { return false; }
    bool OpenWithAssociatedProgram(UnicodeStringView) override { return false; }
};

// A null service means that none is installed. The headless one is a plain member, so
// DialogService() has something to refer to at any time.
struct DialogState {
    std::unique_ptr<TDialogService> service;
    THeadlessDialogService headless;
};

// Built on the first call, so code that runs during the start-up of other static objects can
// already use it.
DialogState& State() {
    static DialogState state;
    return state;
}

// The buttons that count as an answer. mbHelp is left out, so a box with OK and Help still has a
// single answer and is treated as a message.
constexpr TMsgDlgButtons kAnswerButtons = mbYes | mbNo | mbOK | mbCancel;

// For a box with one answer button the order of the tests makes no difference. It matters when
// NegativeAnswer comes here with neither Cancel nor No present: Yes with OK then gives OK.
TModalResult OnlyAnswer(TMsgDlgButtons buttons) {
    if (buttons & mbOK)
        return TModalResult::OK;
    if (buttons & mbCancel)
        return TModalResult::Cancel;
    if (buttons & mbYes)
        return TModalResult::Yes;
    if (buttons & mbNo)
        return TModalResult::No;
    return TModalResult::OK; // a box without answer buttons closes with OK
}

// True when at least two answer buttons are set. Subtracting 1 and masking clears the lowest set
// bit, so something is left only if there was a second one: Yes with No leaves one bit, OK with
// Help is first reduced to OK and leaves 0. This relies on every button constant being a bit of
// its own.
bool IsQuestion(TMsgDlgButtons buttons) {
    const TMsgDlgButtons answers = buttons & kAnswerButtons;
    return answers != 0 && (answers & (answers - 1)) != 0;
}

// The common path of the wrappers. Caption, Count and Flag keep the defaults of TDialogRequest, so
// a box that needs them has to fill its own request, as WordsCanBeIgnoredforConsistency does.
TModalResult Box(TTMSStylableForm* owner, UnicodeString text, TMsgDlgType type, TMsgDlgButtons buttons,
                 int32_t help_context, TModalResult default_button = TModalResult::None) {
    TDialogRequest request;
    request.Owner = owner;
    request.Text = std::move(text);
    request.Type = type;
    request.Buttons = buttons;
    request.DefaultButton = default_button;
    request.HelpContext = help_context;
    return FormCentredMessageDlg(request);
}

} // namespace

// After the swap the parameter holds the former service, which goes back to the caller with its
// ownership; keep it to restore it later, or drop it and it is destroyed. Passing null brings the
// headless service back, and null is returned when none was installed.
std::unique_ptr<TDialogService> SetDialogService(std::unique_ptr<TDialogService> service) {
    std::swap(State().service, service);
    return service;
}

// The reference is good until the service is replaced or reset, so fetch it for each use instead
// of storing it.
TDialogService& DialogService() {
    if (State().service)
        return *State().service;
    return State().headless;
}

// The answer that commits to least. Cancel goes before No because in a Yes/No/Cancel box No is
// itself a decision: for DoYouWantToSave it would mean going on without saving. With neither
// button there is nothing to decline with, and a box with only Yes gives Yes.
TModalResult NegativeAnswer(TMsgDlgButtons buttons) {
    if (buttons & mbCancel)
        return TModalResult::Cancel;
    if (buttons & mbNo)
        return TModalResult::No;
    return OnlyAnswer(buttons);
}

// A message returns the answer of its one button whether it was shown or stored, so callers get
// the same result in both modes. For a question the result is the service's answer, or the
// declining one in a silent run; the text of a question skipped that way is not stored as a
// failure message.
TModalResult FormCentredMessageDlg(const TDialogRequest& request) {
    const bool silent = Global_run_without_error_messages();
    if (IsQuestion(request.Buttons)) {
        if (silent)
            return NegativeAnswer(request.Buttons);
        return DialogService().Confirm(request);
    }
    if (silent)
        Global_FailureMessage() = request.Text;
    else
        DialogService().ShowMessage(request);
    return OnlyAnswer(request.Buttons);
}

// False means that there is no new value: the user cancelled, or the run is silent and nobody was
// asked. In the silent case value is left alone. The request gets its own copies of caption and
// prompt, so it doesn't depend on the caller's buffers.
bool InputQuery(TTMSStylableForm* owner, UnicodeStringView caption, UnicodeStringView prompt,
                UnicodeString& value) {
    if (Global_run_without_error_messages())
        return false;
    TValueRequest request;
    request.Owner = owner;
    request.Caption = UnicodeString(caption);
    request.Prompt = UnicodeString(prompt);
    return DialogService().AskForValue(request, value);
}

// The Help button appears only with a help context other than 0. In a silent run the answer is No,
// so the action asked about is not confirmed.
bool AreYouSureYouWantTo(TTMSStylableForm* owner, UnicodeStringView what, int32_t help_context) {
    const TMsgDlgButtons buttons = mbYes | mbNo | (help_context ? mbHelp : 0);
    return Box(owner, Format(_QBAreYouSureYouWantToX, {what}), TMsgDlgType::Confirmation, buttons,
               help_context) == TModalResult::Yes;
}

// Deletion needs an explicit Yes; with no user to ask the answer is No and this returns false.
bool OKtoDelete(TTMSStylableForm* owner, UnicodeStringView what) {
    return Box(owner, Format(_QBDeleteS, {what}), TMsgDlgType::Confirmation, mbYes | mbNo, 0) ==
           TModalResult::Yes;
}

TModalResult StoppedWhenProcessingX(TTMSStylableForm* owner, UnicodeStringView what) {
    return Box(owner, Format(_QBStoppedWhenProcessingX, {what}), TMsgDlgType::Error, mbOK, 0);
}

// Cancel is the sole button, so this is shown as a message, not asked, and the result is Cancel
// each time. A caller can pass it on as if the user had cancelled.
TModalResult CannotWriteToX(TTMSStylableForm* owner, UnicodeStringView folder) {
    return Box(owner, Format(_QBCannotWriteToX, {folder}), TMsgDlgType::Error, mbCancel, 0);
}

// Builds three lines: a and b, the saved notice, and the question. The space between a and b goes
// in only when both have text, so an empty b leaves no blank at the end of the first line.
bool SavedOKViewNow(TTMSStylableForm* owner, UnicodeStringView a, UnicodeStringView b) {
    UnicodeString text(a);
    if (!a.empty() && !b.empty())
        text += u' ';
    text += b;
    text += u'\n';
    text += _QBSavedOK;
    text += u'\n';
    text += _QBViewFileNow;
    return Box(owner, std::move(text), TMsgDlgType::Confirmation, mbYes | mbNo, 0) == TModalResult::Yes;
}

// In a silent run, or with the headless service, the question is answered No and nothing is
// opened. The result of the opening is dropped, so callers can't tell from here whether a program
// started.
void OfferToOpenSavedFile(TTMSStylableForm* owner, UnicodeStringView file_name, UnicodeStringView text) {
    // The file name goes to the service as one argument, never through a command line.
    if (SavedOKViewNow(owner, file_name, text))
        (void)DialogService().OpenWithAssociatedProgram(file_name);
}

// With OK as the one answer the comparison holds every time, so true says that the message was
// dealt with, not that the user agreed. The same goes for the other bool wrappers here whose
// buttons are OK alone or OK with Help.
bool PleaseCheckSettings(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBPleaseCheckSettings), TMsgDlgType::Error, mbOK, 0) == TModalResult::OK;
}

bool NoMoreSFound(TTMSStylableForm* owner, UnicodeStringView searched) {
    return Box(owner, Format(_QBNoMoreSFound, {searched}), TMsgDlgType::Confirmation, mbOK | mbHelp, 1440) ==
           TModalResult::OK;
}

// The hint to try an asterisk is added only when the searched text has none: "walk" gets it,
// "walk*" does not.
bool SearchFailedToFindS(TTMSStylableForm* owner, UnicodeStringView searched) {
    UnicodeString text = Format(_QBSearchFailedToFindS, {searched});
    if (searched.find(u'*') == UnicodeStringView::npos) {
        text += u'\n';
        text += _QBTryAnAsterisk;
    }
    return Box(owner, std::move(text), TMsgDlgType::Confirmation, mbOK | mbHelp, 1440) == TModalResult::OK;
}

// Unlike the OK with Help boxes around it this is a real question, since Cancel is a second
// answer. False means Cancel, which is also the result of a silent run.
bool DataFromColumnCQ(TTMSStylableForm* owner, UnicodeStringView column) {
    return Box(owner, Format(_QBDataFromColumnCQ, {column}), TMsgDlgType::Confirmation,
               mbOK | mbCancel | mbHelp, 2940) == TModalResult::OK;
}

TModalResult FailedToFind(TTMSStylableForm* owner, UnicodeStringView file_name) {
    return Box(owner, Format(_QBCouldnTFindFileS, {file_name}), TMsgDlgType::Error, mbOK, 0);
}

TModalResult FailedToSave(TTMSStylableForm* owner, UnicodeStringView file_name) {
    return Box(owner, Format(_QBFailedToSaveX, {file_name}), TMsgDlgType::Error, mbOK, 0);
}

TModalResult SavedOK(TTMSStylableForm* owner, UnicodeStringView file_name) {
    return Box(owner, Format(_QBXSavedOK, {file_name}), TMsgDlgType::Information, mbOK, 0);
}

TModalResult CantPlayMedia(TTMSStylableForm* owner, UnicodeStringView file_name) {
    return Box(owner, Format(_QBCantPlayMediaX, {file_name}), TMsgDlgType::Error, mbOK, 0);
}

TModalResult CantEditThisColumnOfData(TTMSStylableForm* owner, int32_t column,
                                      UnicodeStringView editable_columns) {
    return Box(owner, Format(_QBCantEditThisColumnOfData, {column, editable_columns}),
               TMsgDlgType::Information, mbOK, 0);
}

TModalResult ProvideAFilenameOrCancel(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBProvideAFilenameOrCancel), TMsgDlgType::Warning, mbOK, 0);
}

bool OKToOverwriteWithBackup(TTMSStylableForm* owner, UnicodeStringView file_name) {
    return Box(owner, Format(_QBOKToOverwriteWithBackupX, {file_name}), TMsgDlgType::Confirmation,
               mbYes | mbNo, 0) == TModalResult::Yes;
}

TModalResult UnMatchedBracketInX(TTMSStylableForm* owner, UnicodeStringView formula) {
    return Box(owner, Format(_QBUnMatchedBracketInX, {formula}), TMsgDlgType::Error, mbOK, 0);
}

TModalResult NoColumnSelected(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBNoColumnSelected), TMsgDlgType::Warning, mbOK, 0);
}

bool OKtoSaveXInUnicode(TTMSStylableForm* owner, UnicodeStringView file_name) {
    return Box(owner, Format(_QBOKtoSaveXInUnicode, {file_name}), TMsgDlgType::Confirmation, mbYes | mbNo,
               0) == TModalResult::Yes;
}

bool PleaseLoadTagFile(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBPleaseLoadTagFile), TMsgDlgType::Error, mbOK | mbHelp, 2120) ==
           TModalResult::OK;
}

bool PleaseMakeAChoiceForX(TTMSStylableForm* owner, UnicodeStringView x) {
    return Box(owner, Format(_QBPleaseMakeAChoiceForX, {x}), TMsgDlgType::Error, mbOK | mbHelp, 2120) ==
           TModalResult::OK;
}

bool VideoLANPlayerVersionError(TTMSStylableForm* owner, UnicodeStringView version) {
    return Box(owner, Format(_QBVideoLANPlayerVersionError, {version}), TMsgDlgType::Error, mbOK | mbHelp,
               5040) == TModalResult::OK;
}

namespace {
// Set while the box of WordsCanBeIgnoredforConsistency is up. A plain bool, it serves calls that
// come in again during a yield on the same thread and is no lock between threads.
bool& ConsistencyBoxBusy() {
    static bool busy = false;
    return busy;
}
} // namespace

// The wait is bounded: at most five rounds of 100 ms, about half a second plus the time of the
// yields. After that the box opens whatever the flag says.
bool WordsCanBeIgnoredforConsistency(TTMSStylableForm* owner, int64_t n) {
    // A yield may bring a second request while the first box is up: wait a little for it.
    for (int waited = 0; ConsistencyBoxBusy() && waited < 5; ++waited) {
        MyYieldProcess();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Filled in here because Box has no parameters for Caption, Count and Flag. This code only
    // passes those on; what they do is up to the service.
    TDialogRequest request;
    request.Owner = owner;
    request.Caption = UnicodeString(_QBKeywords);
    request.Text = Format(_QBWordsCanBeIgnoredforConsistency, {n});
    request.Type = TMsgDlgType::Information;
    request.Buttons = mbOK | mbHelp;
    request.DefaultButton = TModalResult::OK;
    request.HelpContext = 2430;
    request.Count = 10;
    request.Flag = true;
    ConsistencyBoxBusy() = true;
    const TModalResult answer = FormCentredMessageDlg(request);
    ConsistencyBoxBusy() = false;
    return answer == TModalResult::OK;
}

void KeyWordsFoundLessThanNPercentMatches(TTMSStylableForm* owner, int64_t n) {
    (void)Box(owner, Format(_QBKeyWordsFoundLessThanNPercentMatches, {n}), TMsgDlgType::Warning,
              mbOK | mbHelp, 5480);
}

// Yes as default button matters only to a service that shows the box. A silent run ignores it and
// gets No, so this returns false there. The same holds for the other Yes/No questions here with
// Yes as default.
bool OKToDoXQ(TTMSStylableForm* owner, UnicodeStringView what, int32_t help_context) {
    return Box(owner, Format(_QBOKToDoXQ, {what}), TMsgDlgType::Confirmation, mbYes | mbNo | mbHelp,
               help_context, TModalResult::Yes) == TModalResult::Yes;
}

bool OKToZapNmanyEntriesQuery(TTMSStylableForm* owner, int64_t n) {
    return Box(owner, Format(_QBOKToZapNmanyEntriesQuery, {n}), TMsgDlgType::Confirmation, mbYes | mbNo, 1490,
               TModalResult::Yes) == TModalResult::Yes;
}

bool OKToZapRemainingEntriesQuery(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBOKToZapRemainingEntriesQuery), TMsgDlgType::Confirmation, mbYes | mbNo,
               1490, TModalResult::Yes) == TModalResult::Yes;
}

bool ComputeColumnTotalsQ(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBComputeColumnTotalsQ), TMsgDlgType::Confirmation,
               mbYes | mbNo | mbHelp, 4750) == TModalResult::Yes;
}

// Tells and doesn't ask: the answer is dropped and true is returned in every case.
bool NmanyFilesConvertedTo(TTMSStylableForm* owner, int64_t n) {
    (void)Box(owner, Format(_QBNmanyFilesConvertedTo, {n, _QBUnicode}), TMsgDlgType::Information,
              mbOK | mbHelp, 4990);
    return true;
}

bool EscapePressed(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBEscapePressed), TMsgDlgType::Confirmation, mbYes | mbNo, 0,
               TModalResult::Yes) == TModalResult::Yes;
}

bool FinishThisProcessFirst(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBFinishThisProcessFirst), TMsgDlgType::Confirmation, mbYes | mbNo, 0,
               TModalResult::Yes) == TModalResult::Yes;
}

// Uses the text of SearchFailedToFindS but without the asterisk hint.
bool SearchFailedToFindValue(TTMSStylableForm* owner, UnicodeStringView value) {
    return Box(owner, Format(_QBSearchFailedToFindS, {value}), TMsgDlgType::Confirmation, mbOK | mbHelp,
               1440) == TModalResult::OK;
}

bool UseDirForAllResults(TTMSStylableForm* owner, UnicodeStringView folder) {
    return Box(owner, Format(_QBUseDirForAllResults, {folder}), TMsgDlgType::Confirmation,
               mbOK | mbCancel | mbHelp, 2730, TModalResult::OK) == TModalResult::OK;
}

// The extra line explains what Cancel does here, so false asks the caller for another folder. A
// silent run also gives false, and the caller then has to manage without a user to choose one.
bool UseTempDir(TTMSStylableForm* owner, UnicodeStringView folder) {
    UnicodeString text = Format(_QBUseTempDir, {folder});
    text += u'\n';
    text += _QBOrCancelToChooseNewOne;
    return Box(owner, std::move(text), TMsgDlgType::Confirmation, mbOK | mbCancel | mbHelp, 2730,
               TModalResult::OK) == TModalResult::OK;
}

bool NoCollocatesHere(TTMSStylableForm* owner) {
    (void)Box(owner, UnicodeString(_QBNoCollocatesHere), TMsgDlgType::Information, mbOK | mbHelp, 1990);
    return true;
}

// The tool picks the help page as well as the name in the text. Tools other than the three tested
// keep the general page, 3340.
bool InvalidFileForTool(TTMSStylableForm* owner, UnicodeStringView file_name, TToolType tool) {
    int32_t help = 3340;
    if (tool == kToolWordList)
        help = 3490;
    else if (tool == kToolConcordance)
        help = 3240;
    else if (tool == kToolKeyWords)
        help = 3520;
    (void)Box(owner, Format(_QBInvalidFileForTool, {file_name, ToolName(tool)}), TMsgDlgType::Error,
              mbOK | mbHelp, help);
    return true;
}

void NoneOfNSourceTextsFound(TTMSStylableForm* owner, int64_t n) {
    (void)Box(owner, Format(_QBNoneOfNSourceTextsFound, {n}), TMsgDlgType::Warning, mbOK | mbHelp, 3390);
}

// With nothing found there is nothing to go on with, so a plain message replaces the question and
// the result is false. Otherwise Yes means to continue with the texts that exist. The text takes
// the numbers the other way round from the parameters: total 12 and existing 5 are formatted as 5,
// 12. Nothing here compares the two, so call it only when some texts are missing.
bool OnlyNmanyOfNSourceTextsFound(TTMSStylableForm* owner, int64_t total, int64_t existing) {
    if (existing == 0) {
        NoneOfNSourceTextsFound(owner, total);
        return false;
    }
    return Box(owner, Format(_QBOnlyNmanyOfNSourceTextsFound, {existing, total}), TMsgDlgType::Warning,
               mbYes | mbNo | mbHelp, 3390) == TModalResult::Yes;
}

bool IgnorePunctuationInWordClusters(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBIgnorePunctuationInWordClusters), TMsgDlgType::Confirmation,
               mbYes | mbNo | mbHelp, 2180) == TModalResult::Yes;
}

// ---- The ready-made messages ----

TModalResult CantComputeKWSIfDifferentLanguages(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBCanNtComputeKeyW), TMsgDlgType::Error, mbOK, 0);
}

// The attempt numbers only go into the text; counting and stopping at the maximum are the caller's
// job. A silent run gives false, which ends a loop that goes on while the answer is Yes.
bool CantFindOneOfTheFiles(TTMSStylableForm* owner, UnicodeStringView file_name, int32_t attempt,
                           int32_t max_attempts) {
    return Box(owner, Format(_QBCantFindOneOfTheFiles, {file_name, attempt, max_attempts}),
               TMsgDlgType::Warning, mbYes | mbNo, 0, TModalResult::Yes) == TModalResult::Yes;
}

TModalResult CantMergeWithSameFile(TTMSStylableForm* owner, UnicodeStringView file_name) {
    return Box(owner, Format(_QBCantMergeWithSameFile, {file_name}), TMsgDlgType::Error, mbOK, 0);
}

TModalResult CantSortOnContextWord(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBCantSortOnContextWord), TMsgDlgType::Information, mbOK, 0);
}

TModalResult ChangeTagOpenMarks(TTMSStylableForm* owner, UnicodeStringView text) {
    return Box(owner, Format(_QBChangeTagOpenMarks, {text}), TMsgDlgType::Confirmation, mbYes | mbNo, 0);
}

TModalResult CollocateAssociationNotComputed(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBCollocateAssociationNotComputed), TMsgDlgType::Information, mbOK, 0);
}

TModalResult ConvertFileTo32BitFirst(TTMSStylableForm* owner, UnicodeStringView file_name) {
    return Box(owner, Format(_QBConvertFileTo32BitFirst, {file_name}), TMsgDlgType::Information, mbOK, 0);
}

TModalResult DataPartlyObscured(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBDataPartlyObscured), TMsgDlgType::Information, mbOK, 0);
}

// Three outcomes to handle, and Cancel must not be taken for No: it is what a silent run or the
// headless service returns, although Yes is the default button.
TModalResult DoYouWantToSave(TTMSStylableForm* owner, UnicodeStringView file_name) {
    return Box(owner, Format(_QBDoYouWantToSave, {file_name}), TMsgDlgType::Confirmation,
               mbYes | mbNo | mbCancel, 0, TModalResult::Yes);
}

TModalResult FailedToRead(TTMSStylableForm* owner, UnicodeStringView file_name) {
    return Box(owner, Format(_QBFailedToReadX, {file_name}), TMsgDlgType::Error, mbOK, 0);
}

TModalResult IsntACurrentQBenchFile(TTMSStylableForm* owner, UnicodeStringView file_name) {
    return Box(owner, Format(_QBIsntACurrentQBenchFile, {file_name}), TMsgDlgType::Error, mbOK, 0);
}

TModalResult IsntQBenchFile(TTMSStylableForm* owner, UnicodeStringView file_name) {
    return Box(owner, Format(_QBIsntQBenchFile, {file_name}), TMsgDlgType::Error, mbOK, 0);
}

TModalResult LimitOfConcordanceEntriesReached(TTMSStylableForm* owner, int64_t limit) {
    return Box(owner, Format(_QBLimitOfConcordanceEntriesReached, {limit}), TMsgDlgType::Information, mbOK,
               0);
}

TModalResult MediaLookupTableNotFound(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBLookupTableNotFound), TMsgDlgType::Error, mbOK, 0);
}

TModalResult MediaStartOfFilenameUndefined(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBMediaStartOfFilenameUndefined), TMsgDlgType::Error, mbOK, 0);
}

TModalResult MenuShortcutAlreadyInUse(TTMSStylableForm* owner, UnicodeStringView shortcut,
                                      UnicodeStringView function_name, UnicodeStringView caption) {
    return Box(owner, Format(_QBMenuShortcutAlreadyInUse, {shortcut, function_name, caption}),
               TMsgDlgType::Warning, mbOK, 0);
}

TModalResult NModificationsMade(TTMSStylableForm* owner, int64_t n) {
    return Box(owner, Format(_QBNModificationsMade, {n}), TMsgDlgType::Information, mbOK, 0);
}

TModalResult N_DuplicatesFound(TTMSStylableForm* owner, int64_t n) {
    return Box(owner, Format(_QBN_DuplicatesFound, {n}), TMsgDlgType::Information, mbOK, 0);
}

// The largest size found is the first parameter but the last value of the text. Keep the order of
// the list when changing either; all four are int32_t, so a mix-up would still compile.
TModalResult NoPhraselClustersOfSize(TTMSStylableForm* owner, int32_t largest_found, int32_t fewest_words,
                                     int32_t most_words, int32_t minimum_frequency) {
    return Box(
        owner,
        Format(_QBNoPhraselClustersOfSize, {fewest_words, most_words, minimum_frequency, largest_found}),
        TMsgDlgType::Information, mbOK, 0);
}

TModalResult NoConcordanceEntriesFound(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBNoConcordanceEntriesFound), TMsgDlgType::Information, mbOK, 0);
}

TModalResult NoLemmaList(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBNoLemmaList), TMsgDlgType::Warning, mbOK, 0);
}

TModalResult NoMatchList(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBNoMatchList), TMsgDlgType::Warning, mbOK, 0);
}

TModalResult NoMatchListAction(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBNoMatchListAction), TMsgDlgType::Warning, mbOK, 0);
}

TModalResult NoMatchTemplate(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBNoMatchTemplate), TMsgDlgType::Warning, mbOK, 0);
}

TModalResult NotImplemented(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBNotImplemented), TMsgDlgType::Information, mbOK, 0);
}

bool OKToHighlightCollocateInConcordance(TTMSStylableForm* owner, UnicodeStringView word,
                                         UnicodeStringView position, UnicodeStringView search_word) {
    return Box(owner, Format(_QBOKToHighlightCollocateInConcordance, {word, position, search_word}),
               TMsgDlgType::Confirmation, mbYes | mbNo, 0, TModalResult::Yes) == TModalResult::Yes;
}

bool OKtoSaveAgainAs(TTMSStylableForm* owner, UnicodeStringView file_name) {
    return Box(owner, Format(_QBOKtoSaveAgainAs, {file_name}), TMsgDlgType::Confirmation, mbYes | mbNo, 0,
               TModalResult::Yes) == TModalResult::Yes;
}

TModalResult OpenFileInBrowserOrNotepad(TTMSStylableForm* owner, UnicodeStringView file_name) {
    return Box(owner, Format(_QBOpenFileInBrowserOrNotepad, {file_name}), TMsgDlgType::Confirmation,
               mbYes | mbNo, 0, TModalResult::Yes);
}

TModalResult ReduceDataOK(TTMSStylableForm* owner, int64_t n, int64_t count) {
    return Box(owner, Format(_QBReduceDataOK, {n, count}), TMsgDlgType::Confirmation, mbOK | mbCancel, 0);
}

// The values enter the text as found, studied, name, not in the order of the parameters. The two
// floats are easily swapped without any complaint from the compiler.
TModalResult RefCorpusAndKWMismatch(TTMSStylableForm* owner, UnicodeStringView name, float found,
                                    float studied) {
    return Box(owner, Format(_QBRefCorpusAndKWMismatch, {found, studied, name}), TMsgDlgType::Warning,
               mbYes | mbNo, 0);
}

TModalResult SomeSettingsAreGreyedOut(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBSomeSettingsAreGreyedOut), TMsgDlgType::Information, mbOK, 0);
}

TModalResult SourceTextFileNotFound(TTMSStylableForm* owner, UnicodeStringView file_name) {
    return Box(owner, Format(_QBSourceTextFileNotFound, {file_name}), TMsgDlgType::Error, mbOK, 0);
}

// No is the default button for a shown box, but an unattended run gets Cancel, because
// NegativeAnswer looks at the buttons and not at the default.
TModalResult StartNewToolInstance(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBStartNewToolInstance), TMsgDlgType::Confirmation,
               mbYes | mbNo | mbCancel, 0, TModalResult::No);
}

TModalResult UndefinedTimeLineBasis(TTMSStylableForm* owner) {
    return Box(owner, UnicodeString(_QBUndefinedTimeLineBasis), TMsgDlgType::Warning, mbOK, 0);
}

TModalResult WrongToolForFile(TTMSStylableForm* owner, UnicodeStringView file_name, TToolType tool) {
    return Box(owner, Format(_QBWrongToolForFile, {file_name, ToolName(tool)}), TMsgDlgType::Error, mbOK, 0);
}

// Records the message and uses up no queued answer, so a script lists answers for questions only.
void TScriptedDialogService::ShowMessage(const TDialogRequest& request) {
    Asked.push_back({TAskKind::Message, request, {}});
}

// Hands out the answers first in, first out, and records the request even when none is left. An
// empty queue gives the declining answer and raises Unanswered, so a test can notice a question it
// didn't expect. The answer isn't checked against the buttons offered. Silent runs never get this
// far, so they leave no record.
TModalResult TScriptedDialogService::Confirm(const TDialogRequest& request) {
    Asked.push_back({TAskKind::Confirm, request, {}});
    if (Answers.empty()) {
        ++Unanswered;
        return NegativeAnswer(request.Buttons);
    }
    const TModalResult answer = Answers.front();
    Answers.pop_front();
    return answer;
}

// The value request is recast as a TDialogRequest so that all kinds of request sit in Asked in the
// order they came. Its answers have a queue of their own, apart from that of Confirm.
bool TScriptedDialogService::AskForValue(const TValueRequest& request, UnicodeString& value) {
    TDialogRequest asked;
    asked.Owner = request.Owner;
    asked.Caption = request.Caption;
    asked.Text = request.Prompt;
    // Must come before the answer is stored: the record keeps the value that the caller offered at
    // the start.
    Asked.push_back({TAskKind::Value, asked, value});
    if (ValueAnswers.empty()) {
        ++Unanswered;
        return false;
    }
    // Moved out first, because pop_front destroys the element at the front.
    TValueAnswer answer = std::move(ValueAnswers.front());
    ValueAnswers.pop_front();
    // A scripted cancel (Ok false) leaves the caller's value as it was, even if the answer carries
    // a text.
    if (answer.Ok)
        value = std::move(answer.Value);
    return answer.Ok;
}

// Starts no program: the file name is recorded as the text of the request, and OpenSucceeds gives
// the same result for each call until the test changes it.
bool TScriptedDialogService::OpenWithAssociatedProgram(UnicodeStringView file_name) {
    TDialogRequest asked;
    asked.Text = UnicodeString(file_name);
    Asked.push_back({TAskKind::Open, asked, {}});
    return OpenSucceeds;
}

// Destroys the installed service, and the headless one takes over. A test that kept a pointer to
// its scripted service has to read the records before this call. The silent mode and the stored
// failure message are not reset here.
void ResetDialogsForTests() {
    State().service.reset();
}

} // namespace phrasel
