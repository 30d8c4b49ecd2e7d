#pragma once
// Questions and messages to the user. Code below the shell never opens a window: it asks the
// process-wide dialog service, which the shell implements and tests answer from a script. The
// named boxes below build their text from the message catalogue and go through
// FormCentredMessageDlg, which in a run without error messages stores a message in
// Global_FailureMessage instead of showing it.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace phrasel {

// The shell's base class of every form; a box is centred over its owner form (none: the screen).
class TTMSStylableForm;

enum class TMsgDlgType : uint8_t { Warning, Error, Information, Confirmation };

// Buttons of a box, combined with |.
using TMsgDlgButtons = uint32_t;
inline constexpr TMsgDlgButtons mbYes = 0x01;
inline constexpr TMsgDlgButtons mbNo = 0x02;
inline constexpr TMsgDlgButtons mbOK = 0x04;
inline constexpr TMsgDlgButtons mbCancel = 0x08;
inline constexpr TMsgDlgButtons mbHelp = 0x10; // shows the box's help topic; never an answer

// The button a box was closed with.
enum class TModalResult : int32_t { None = 0, OK = 1, Cancel = 2, Yes = 6, No = 7 };

struct TDialogRequest {
    TTMSStylableForm *Owner = nullptr;
    UnicodeString Caption; // empty: the standard caption of the type
    UnicodeString Text;
    TMsgDlgType Type = TMsgDlgType::Information;
    TMsgDlgButtons Buttons = mbOK;
    TModalResult DefaultButton = TModalResult::None; // None: the first button
    int32_t HelpContext = 0;
    // Passed on to the box as they stand (a reminder count and its flag); 0 and false but for
    // the box of words ignored for consistency.
    int32_t Count = 0;
    bool Flag = false;
};

// A request for one line of text.
struct TValueRequest {
    TTMSStylableForm *Owner = nullptr;
    UnicodeString Caption;
    UnicodeString Prompt;
};

class TDialogService {
public:
    virtual ~TDialogService() = default;
    // A box that only tells the user something; it has one answer button.
    virtual void ShowMessage(const TDialogRequest &request) = 0;
    // A box with a choice of answers; answers the button pressed.
    virtual TModalResult Confirm(const TDialogRequest &request) = 0;
    // Asks for a value, value holding the default answer; true and the typed value on OK.
    virtual bool AskForValue(const TValueRequest &request, UnicodeString &value) = 0;
    // Opens a file with the program the desktop associates with it; false when that fails.
    virtual bool OpenWithAssociatedProgram(UnicodeStringView file_name) = 0;
};

// Installs the dialog service and answers the one it replaces. Without one, messages are stored
// in Global_FailureMessage, questions answer Cancel or No, nothing is asked and nothing opened.
std::unique_ptr<TDialogService> SetDialogService(std::unique_ptr<TDialogService> service);
TDialogService &DialogService();

// The answer of a box that is not shown: Cancel when it has that button, else No, else its only
// answer (OK).
TModalResult NegativeAnswer(TMsgDlgButtons buttons);

// Shows any box through the service. A box with one answer button is a message: in a run without
// error messages its text goes to Global_FailureMessage and that button is the answer. A box with
// a choice is a question: in such a run it is not asked and answers NegativeAnswer.
TModalResult FormCentredMessageDlg(const TDialogRequest &request);

// Asks for one line of text through the service; value holds the default answer. Not asked (false)
// in a run without error messages.
bool InputQuery(TTMSStylableForm *owner, UnicodeStringView caption, UnicodeStringView prompt,
                UnicodeString &value);

// The named boxes. Questions answer true on Yes (or OK where they have no Yes).
bool AreYouSureYouWantTo(TTMSStylableForm *owner, UnicodeStringView what, int32_t help_context = 0);
bool OKtoDelete(TTMSStylableForm *owner, UnicodeStringView what);
TModalResult StoppedWhenProcessingX(TTMSStylableForm *owner, UnicodeStringView what);
TModalResult CannotWriteToX(TTMSStylableForm *owner, UnicodeStringView folder);
// "a b", a line break, saved, a line break, view now? True on Yes.
bool SavedOKViewNow(TTMSStylableForm *owner, UnicodeStringView a, UnicodeStringView b);
// On Yes to SavedOKViewNow opens the file with its associated program; a failure is ignored.
void OfferToOpenSavedFile(TTMSStylableForm *owner, UnicodeStringView file_name, UnicodeStringView text);
bool PleaseCheckSettings(TTMSStylableForm *owner);
bool NoMoreSFound(TTMSStylableForm *owner, UnicodeStringView searched);
// Nothing found; when searched holds no '*', a hint to try an asterisk follows.
bool SearchFailedToFindS(TTMSStylableForm *owner, UnicodeStringView searched);
bool DataFromColumnCQ(TTMSStylableForm *owner, UnicodeStringView column);
TModalResult FailedToFind(TTMSStylableForm *owner, UnicodeStringView file_name);
TModalResult FailedToSave(TTMSStylableForm *owner, UnicodeStringView file_name);
TModalResult SavedOK(TTMSStylableForm *owner, UnicodeStringView file_name);
TModalResult CantPlayMedia(TTMSStylableForm *owner, UnicodeStringView file_name);
// column counts from 1; editable_columns is the comma-separated list of editable ones.
TModalResult CantEditThisColumnOfData(TTMSStylableForm *owner, int32_t column,
                                      UnicodeStringView editable_columns);
TModalResult ProvideAFilenameOrCancel(TTMSStylableForm *owner);
bool OKToOverwriteWithBackup(TTMSStylableForm *owner, UnicodeStringView file_name);
TModalResult UnMatchedBracketInX(TTMSStylableForm *owner, UnicodeStringView formula);
TModalResult NoColumnSelected(TTMSStylableForm *owner);
bool OKtoSaveXInUnicode(TTMSStylableForm *owner, UnicodeStringView file_name);

// More named boxes. Boxes that tell only answer true (or nothing); questions answer true on Yes,
// or on OK where they have no Yes. Numbers are shown with thousands separators.
bool PleaseLoadTagFile(TTMSStylableForm *owner);
bool PleaseMakeAChoiceForX(TTMSStylableForm *owner, UnicodeStringView x);
bool VideoLANPlayerVersionError(TTMSStylableForm *owner, UnicodeStringView version);
// Waits (yielding, at most half a second) while another of these boxes is up.
bool WordsCanBeIgnoredforConsistency(TTMSStylableForm *owner, int64_t n);
void KeyWordsFoundLessThanNPercentMatches(TTMSStylableForm *owner, int64_t n);
bool OKToDoXQ(TTMSStylableForm *owner, UnicodeStringView what, int32_t help_context);
bool OKToZapNmanyEntriesQuery(TTMSStylableForm *owner, int64_t n);
bool OKToZapRemainingEntriesQuery(TTMSStylableForm *owner);
bool ComputeColumnTotalsQ(TTMSStylableForm *owner);
bool NmanyFilesConvertedTo(TTMSStylableForm *owner, int64_t n);
bool EscapePressed(TTMSStylableForm *owner);
bool FinishThisProcessFirst(TTMSStylableForm *owner);
bool SearchFailedToFindValue(TTMSStylableForm *owner, UnicodeStringView value);
bool UseDirForAllResults(TTMSStylableForm *owner, UnicodeStringView folder);
bool UseTempDir(TTMSStylableForm *owner, UnicodeStringView folder);
bool NoCollocatesHere(TTMSStylableForm *owner);
// Help topic by tool: 0 3490, 1 3240, 2 3520, any other 3340.
bool InvalidFileForTool(TTMSStylableForm *owner, UnicodeStringView file_name, TToolType tool);
void NoneOfNSourceTextsFound(TTMSStylableForm *owner, int64_t n);
// Only existing of total texts found: go on? With existing 0 the none-found warning is shown
// instead and the answer is false (there is no Yes to press).
bool OnlyNmanyOfNSourceTextsFound(TTMSStylableForm *owner, int64_t total, int64_t existing);
bool IgnorePunctuationInWordClusters(TTMSStylableForm *owner);

// The ready-made messages. Each shows one fixed message with its own buttons and answers the
// button pressed; the callers test the answers they need.
TModalResult CantComputeKWSIfDifferentLanguages(TTMSStylableForm *owner);
// Try attempt of max_attempts to find a text: true when the user wants it looked for again.
bool CantFindOneOfTheFiles(TTMSStylableForm *owner, UnicodeStringView file_name, int32_t attempt,
                           int32_t max_attempts);
TModalResult CantMergeWithSameFile(TTMSStylableForm *owner, UnicodeStringView file_name);
TModalResult CantSortOnContextWord(TTMSStylableForm *owner);
// Yes keeps the marks of the text as tag starts; any other answer quotes them.
TModalResult ChangeTagOpenMarks(TTMSStylableForm *owner, UnicodeStringView text);
TModalResult CollocateAssociationNotComputed(TTMSStylableForm *owner);
TModalResult ConvertFileTo32BitFirst(TTMSStylableForm *owner, UnicodeStringView file_name);
TModalResult DataPartlyObscured(TTMSStylableForm *owner);
// Yes, No or Cancel.
TModalResult DoYouWantToSave(TTMSStylableForm *owner, UnicodeStringView file_name);
TModalResult FailedToRead(TTMSStylableForm *owner, UnicodeStringView file_name);
TModalResult IsntACurrentQBenchFile(TTMSStylableForm *owner, UnicodeStringView file_name);
TModalResult IsntQBenchFile(TTMSStylableForm *owner, UnicodeStringView file_name);
TModalResult LimitOfConcordanceEntriesReached(TTMSStylableForm *owner, int64_t limit);
TModalResult MediaLookupTableNotFound(TTMSStylableForm *owner);
TModalResult MediaStartOfFilenameUndefined(TTMSStylableForm *owner);
TModalResult MenuShortcutAlreadyInUse(TTMSStylableForm *owner, UnicodeStringView shortcut,
                                      UnicodeStringView function_name, UnicodeStringView caption);
TModalResult NModificationsMade(TTMSStylableForm *owner, int64_t n);
TModalResult N_DuplicatesFound(TTMSStylableForm *owner, int64_t n);
TModalResult NoPhraselClustersOfSize(TTMSStylableForm *owner, int32_t largest_found, int32_t fewest_words,
                                     int32_t most_words, int32_t minimum_frequency);
TModalResult NoConcordanceEntriesFound(TTMSStylableForm *owner);
TModalResult NoLemmaList(TTMSStylableForm *owner);
TModalResult NoMatchList(TTMSStylableForm *owner);
TModalResult NoMatchListAction(TTMSStylableForm *owner);
TModalResult NoMatchTemplate(TTMSStylableForm *owner);
TModalResult NotImplemented(TTMSStylableForm *owner);
// position: where the collocate stands (for example "L2"). True on Yes.
bool OKToHighlightCollocateInConcordance(TTMSStylableForm *owner, UnicodeStringView word,
                                         UnicodeStringView position, UnicodeStringView search_word);
bool OKtoSaveAgainAs(TTMSStylableForm *owner, UnicodeStringView file_name);
// Yes: the web browser (the desktop's opener); No: as plain text.
TModalResult OpenFileInBrowserOrNotepad(TTMSStylableForm *owner, UnicodeStringView file_name);
// Keep n of count entries: OK or Cancel.
TModalResult ReduceDataOK(TTMSStylableForm *owner, int64_t n, int64_t count);
// Yes: stop.
TModalResult RefCorpusAndKWMismatch(TTMSStylableForm *owner, UnicodeStringView name, float found,
                                    float studied);
TModalResult SomeSettingsAreGreyedOut(TTMSStylableForm *owner);
TModalResult SourceTextFileNotFound(TTMSStylableForm *owner, UnicodeStringView file_name);
// Yes: another window of the program; No: go on here; Cancel: nothing.
TModalResult StartNewToolInstance(TTMSStylableForm *owner);
TModalResult UndefinedTimeLineBasis(TTMSStylableForm *owner);
TModalResult WrongToolForFile(TTMSStylableForm *owner, UnicodeStringView file_name, TToolType tool);

// A service for tests: answers questions and value requests from queues and records every box.
class TScriptedDialogService : public TDialogService {
public:
    enum class TAskKind : uint8_t { Message, Confirm, Value, Open };
    struct TAsked {
        TAskKind Kind;
        TDialogRequest Request; // for a value: Caption and the prompt as Text; to open: the file as Text
        UnicodeString Value;    // for a value: the default answer
    };
    struct TValueAnswer {
        bool Ok;
        UnicodeString Value;
    };

    void ShowMessage(const TDialogRequest &request) override;
    TModalResult Confirm(const TDialogRequest &request) override;
    bool AskForValue(const TValueRequest &request, UnicodeString &value) override;
    bool OpenWithAssociatedProgram(UnicodeStringView file_name) override;

    std::deque<TModalResult> Answers;      // for Confirm; when empty: NegativeAnswer, counted
    std::deque<TValueAnswer> ValueAnswers; // for AskForValue; when empty: false, counted
    bool OpenSucceeds = true;
    std::vector<TAsked> Asked;
    int32_t Unanswered = 0;
};

// No service installed (the built-in headless one) and no stored state.
void ResetDialogsForTests();

} // namespace phrasel
