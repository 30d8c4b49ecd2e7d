// Tests of the named boxes, one table run through the scripted dialog service and, offscreen,
// through the Qt one: each box's text, type, buttons, default button, help topic and caption, and
// what its answer means.

#include <functional>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "ui/qt_dialog_service.h"
#include "ui/qt_strings.h"

namespace phrasel {
namespace {

// Runs one table of message boxes through two dialog services and checks what is asked and what
// the answer turns into. The scripted service records the request and returns a queued answer, so
// it shows the request exactly as the box function made it. The Qt service opens real modal boxes,
// which a timer-driven presser inspects and answers while the call is blocked. Helpers work out
// what the Qt service is expected to change on screen: line breaks, icon, default button and
// caption. A service has to be installed before a box is called, and the tests that install one
// end by resetting the dialogs.
constexpr int kNoResult = -1; // a box that answers nothing

// One row describes one call with one answer, so a box with several outcomes has several rows. The
// text, type, buttons and help topic are what the request must carry; the answer is what gets
// pressed, and the result is what the function must make of it.
struct TBoxCase {
    const char* name;
    std::function<int()> call; // the box's result as a number (bool 0/1)
    UnicodeString text;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    // Not tied to the Help button: the OKToZapNmanyEntriesQuery row passes topic 1490 with Yes and
    // No alone.
    int32_t help;
    TModalResult answer; // the button pressed
    int result;
    // None means that the request names no default. The scripted run expects None itself, while
    // the Qt run expects the first answer button in its place.
    TModalResult default_button = TModalResult::None;
    // Left out in rows whose box sets no caption of its own; the Qt run then expects the caption
    // that belongs to the type shown.
    UnicodeString caption = {};
};

// For boxes that return yes or no as a bool, so that their rows hold 1 or 0 whichever button means
// yes.
int B(bool b) {
    return b ? 1 : 0;
}

// For boxes that hand back the button itself. The rows then hold its number: 1 for OK, 2 for
// Cancel, 6 for Yes and 7 for No.
int I(TModalResult answer) {
    return static_cast<int>(answer);
}

// Builds the table anew on each call, so both runs start from the same rows. Adding a row here
// covers a box in the scripted and the Qt run alike, including its default button and caption.
std::vector<TBoxCase> BoxCases() {
    using T = TMsgDlgType;
    using R = TModalResult;
    // Texts written out in full pin the wording and the number format, such as 12000 shown as
    // 12,000; texts built with Format follow the message constants. Some boxes change with their
    // arguments. OnlyNmanyOfNSourceTextsFound with 12 and 5 asks Yes or No, but with 12 and 0 it
    // becomes a plain OK warning whose result is 0 although OK was pressed. SearchFailedToFindS
    // adds the asterisk hint for "tim" and drops it for "tim*", which has one already.
    return {
        {"CannotWriteToX", [] { return I(CannotWriteToX(nullptr, u"/x")); }, u"Cannot write to /x", T::Error,
         mbCancel, 0, R::Cancel, 2},
        {"DataFromColumnCQ OK", [] { return B(DataFromColumnCQ(nullptr, u"Freq")); },
         Format(_QBDataFromColumnCQ, {u"Freq"}), T::Confirmation, mbOK | mbCancel | mbHelp, 2940, R::OK, 1},
        {"DataFromColumnCQ Cancel", [] { return B(DataFromColumnCQ(nullptr, u"Freq")); },
         Format(_QBDataFromColumnCQ, {u"Freq"}), T::Confirmation, mbOK | mbCancel | mbHelp, 2940, R::Cancel,
         0},
        {"PleaseCheckSettings", [] { return B(PleaseCheckSettings(nullptr)); },
         UnicodeString(_QBPleaseCheckSettings), T::Error, mbOK, 0, R::OK, 1},
        {"PleaseLoadTagFile", [] { return B(PleaseLoadTagFile(nullptr)); },
         UnicodeString(_QBPleaseLoadTagFile), T::Error, mbOK | mbHelp, 2120, R::OK, 1},
        {"PleaseMakeAChoiceForX", [] { return B(PleaseMakeAChoiceForX(nullptr, u"the tags")); },
         Format(_QBPleaseMakeAChoiceForX, {u"the tags"}), T::Error, mbOK | mbHelp, 2120, R::OK, 1},
        {"VideoLANPlayerVersionError", [] { return B(VideoLANPlayerVersionError(nullptr, u"3.0")); },
         Format(_QBVideoLANPlayerVersionError, {u"3.0"}), T::Error, mbOK | mbHelp, 5040, R::OK, 1},
        {"WordsCanBeIgnoredforConsistency", [] { return B(WordsCanBeIgnoredforConsistency(nullptr, 1234)); },
         u"1,234 words can be ignored for consistency.", T::Information, mbOK | mbHelp, 2430, R::OK, 1, R::OK,
         UnicodeString(_QBKeywords)},
        {"KeyWordsFoundLessThanNPercentMatches",
         [] {
             // The call gives nothing back, so the lambda returns kNoResult to fit the common int
             // signature; the request is still checked.
             KeyWordsFoundLessThanNPercentMatches(nullptr, 5);
             return kNoResult;
         },
         Format(_QBKeyWordsFoundLessThanNPercentMatches, {5}), T::Warning, mbOK | mbHelp, 5480, R::OK,
         kNoResult},
        {"OKToDoXQ Yes", [] { return B(OKToDoXQ(nullptr, u"merge", 77)); }, u"OK to merge?", T::Confirmation,
         mbYes | mbNo | mbHelp, 77, R::Yes, 1, R::Yes},
        {"OKToDoXQ No", [] { return B(OKToDoXQ(nullptr, u"merge", 77)); }, u"OK to merge?", T::Confirmation,
         mbYes | mbNo | mbHelp, 77, R::No, 0, R::Yes},
        {"OKToZapNmanyEntriesQuery", [] { return B(OKToZapNmanyEntriesQuery(nullptr, 12000)); },
         u"OK to zap 12,000 entries?", T::Confirmation, mbYes | mbNo, 1490, R::Yes, 1, R::Yes},
        {"OKToZapRemainingEntriesQuery", [] { return B(OKToZapRemainingEntriesQuery(nullptr)); },
         UnicodeString(_QBOKToZapRemainingEntriesQuery), T::Confirmation, mbYes | mbNo, 1490, R::No, 0,
         R::Yes},
        {"ComputeColumnTotalsQ", [] { return B(ComputeColumnTotalsQ(nullptr)); },
         UnicodeString(_QBComputeColumnTotalsQ), T::Confirmation, mbYes | mbNo | mbHelp, 4750, R::Yes, 1},
        {"NmanyFilesConvertedTo", [] { return B(NmanyFilesConvertedTo(nullptr, 3)); },
         u"3 files converted to Unicode", T::Information, mbOK | mbHelp, 4990, R::OK, 1},
        {"EscapePressed", [] { return B(EscapePressed(nullptr)); }, UnicodeString(_QBEscapePressed),
         T::Confirmation, mbYes | mbNo, 0, R::Yes, 1, R::Yes},
        {"FinishThisProcessFirst", [] { return B(FinishThisProcessFirst(nullptr)); },
         UnicodeString(_QBFinishThisProcessFirst), T::Confirmation, mbYes | mbNo, 0, R::No, 0, R::Yes},
        {"SearchFailedToFindS hint", [] { return B(SearchFailedToFindS(nullptr, u"\"tim\"")); },
         Format(_QBSearchFailedToFindS, {u"\"tim\""}) + u"\n" + UnicodeString(_QBTryAnAsterisk),
         T::Confirmation, mbOK | mbHelp, 1440, R::OK, 1},
        {"SearchFailedToFindS asterisk", [] { return B(SearchFailedToFindS(nullptr, u"\"tim*\"")); },
         Format(_QBSearchFailedToFindS, {u"\"tim*\""}), T::Confirmation, mbOK | mbHelp, 1440, R::OK, 1},
        {"SearchFailedToFindValue", [] { return B(SearchFailedToFindValue(nullptr, u"12")); },
         Format(_QBSearchFailedToFindS, {u"12"}), T::Confirmation, mbOK | mbHelp, 1440, R::OK, 1},
        {"NoMoreSFound", [] { return B(NoMoreSFound(nullptr, u"\"time\"")); }, u"No more \"time\" found.",
         T::Confirmation, mbOK | mbHelp, 1440, R::OK, 1},
        {"UseDirForAllResults", [] { return B(UseDirForAllResults(nullptr, u"/r")); },
         Format(_QBUseDirForAllResults, {u"/r"}), T::Confirmation, mbOK | mbCancel | mbHelp, 2730, R::OK, 1,
         R::OK},
        {"UseTempDir", [] { return B(UseTempDir(nullptr, u"/t")); },
         Format(_QBUseTempDir, {u"/t"}) + u"\n" + UnicodeString(_QBOrCancelToChooseNewOne), T::Confirmation,
         mbOK | mbCancel | mbHelp, 2730, R::Cancel, 0, R::OK},
        {"NoCollocatesHere", [] { return B(NoCollocatesHere(nullptr)); }, UnicodeString(_QBNoCollocatesHere),
         T::Information, mbOK | mbHelp, 1990, R::OK, 1},
        {"InvalidFileForTool 0", [] { return B(InvalidFileForTool(nullptr, u"a.x", 0)); },
         u"a.x is not a valid file for Word list", T::Error, mbOK | mbHelp, 3490, R::OK, 1},
        {"InvalidFileForTool 1", [] { return B(InvalidFileForTool(nullptr, u"a.x", 1)); },
         u"a.x is not a valid file for Concordance", T::Error, mbOK | mbHelp, 3240, R::OK, 1},
        {"InvalidFileForTool 2", [] { return B(InvalidFileForTool(nullptr, u"a.x", 2)); },
         u"a.x is not a valid file for Key words", T::Error, mbOK | mbHelp, 3520, R::OK, 1},
        {"InvalidFileForTool 5", [] { return B(InvalidFileForTool(nullptr, u"a.x", 5)); },
         u"a.x is not a valid file for Phrasel", T::Error, mbOK | mbHelp, 3340, R::OK, 1},
        {"NoneOfNSourceTextsFound",
         [] {
             // Also without a result. The same text and help topic are expected from
             // OnlyNmanyOfNSourceTextsFound when none of the 12 is found.
             NoneOfNSourceTextsFound(nullptr, 12);
             return kNoResult;
         },
         u"None of the 12 source texts was found.", T::Warning, mbOK | mbHelp, 3390, R::OK, kNoResult},
        {"OnlyNmanyOfNSourceTextsFound Yes", [] { return B(OnlyNmanyOfNSourceTextsFound(nullptr, 12, 5)); },
         Format(_QBOnlyNmanyOfNSourceTextsFound, {5, 12}), T::Warning, mbYes | mbNo | mbHelp, 3390, R::Yes,
         1},
        {"OnlyNmanyOfNSourceTextsFound none", [] { return B(OnlyNmanyOfNSourceTextsFound(nullptr, 12, 0)); },
         u"None of the 12 source texts was found.", T::Warning, mbOK | mbHelp, 3390, R::OK, 0},
        {"IgnorePunctuationInWordClusters", [] { return B(IgnorePunctuationInWordClusters(nullptr)); },
         UnicodeString(_QBIgnorePunctuationInWordClusters), T::Confirmation, mbYes | mbNo | mbHelp, 2180,
         R::Yes, 1},
        {"SavedOKViewNow", [] { return B(SavedOKViewNow(nullptr, u"/r/a.conc", u"(12 lines)")); },
         u"/r/a.conc (12 lines)\n" + UnicodeString(_QBSavedOK) + u"\n" + UnicodeString(_QBViewFileNow),
         T::Confirmation, mbYes | mbNo, 0, R::Yes, 1},
        // The ready-made messages.
        {"CantComputeKWSIfDifferentLanguages", [] { return I(CantComputeKWSIfDifferentLanguages(nullptr)); },
         UnicodeString(_QBCanNtComputeKeyW), T::Error, mbOK, 0, R::OK, 1},
        {"CantFindOneOfTheFiles Yes", [] { return B(CantFindOneOfTheFiles(nullptr, u"a.txt", 2, 3)); },
         u"Can't find a.txt (try 2 of 3). Look again?", T::Warning, mbYes | mbNo, 0, R::Yes, 1, R::Yes},
        {"CantFindOneOfTheFiles No", [] { return B(CantFindOneOfTheFiles(nullptr, u"a.txt", 2, 3)); },
         u"Can't find a.txt (try 2 of 3). Look again?", T::Warning, mbYes | mbNo, 0, R::No, 0, R::Yes},
        {"CantMergeWithSameFile", [] { return I(CantMergeWithSameFile(nullptr, u"a.conc")); },
         Format(_QBCantMergeWithSameFile, {u"a.conc"}), T::Error, mbOK, 0, R::OK, 1},
        {"CantSortOnContextWord", [] { return I(CantSortOnContextWord(nullptr)); },
         UnicodeString(_QBCantSortOnContextWord), T::Information, mbOK, 0, R::OK, 1},
        {"ChangeTagOpenMarks", [] { return I(ChangeTagOpenMarks(nullptr, u"<b")); },
         Format(_QBChangeTagOpenMarks, {u"<b"}), T::Confirmation, mbYes | mbNo, 0, R::No, 7},
        {"CollocateAssociationNotComputed", [] { return I(CollocateAssociationNotComputed(nullptr)); },
         UnicodeString(_QBCollocateAssociationNotComputed), T::Information, mbOK, 0, R::OK, 1},
        {"ConvertFileTo32BitFirst", [] { return I(ConvertFileTo32BitFirst(nullptr, u"old.cnc")); },
         Format(_QBConvertFileTo32BitFirst, {u"old.cnc"}), T::Information, mbOK, 0, R::OK, 1},
        {"DataPartlyObscured", [] { return I(DataPartlyObscured(nullptr)); },
         UnicodeString(_QBDataPartlyObscured), T::Information, mbOK, 0, R::OK, 1},
        {"DoYouWantToSave", [] { return I(DoYouWantToSave(nullptr, u"a.conc")); },
         u"Save the changes to a.conc?", T::Confirmation, mbYes | mbNo | mbCancel, 0, R::Cancel, 2, R::Yes},
        {"FailedToRead", [] { return I(FailedToRead(nullptr, u"a.conc")); }, u"Failed to read a.conc",
         T::Error, mbOK, 0, R::OK, 1},
        {"IsntACurrentQBenchFile", [] { return I(IsntACurrentQBenchFile(nullptr, u"a.conc")); },
         Format(_QBIsntACurrentQBenchFile, {u"a.conc"}), T::Error, mbOK, 0, R::OK, 1},
        {"IsntQBenchFile", [] { return I(IsntQBenchFile(nullptr, u"a.doc")); },
         Format(_QBIsntQBenchFile, {u"a.doc"}), T::Error, mbOK, 0, R::OK, 1},
        {"LimitOfConcordanceEntriesReached",
         [] { return I(LimitOfConcordanceEntriesReached(nullptr, 1000000)); },
         u"The limit of 1,000,000 lines per search word was reached.", T::Information, mbOK, 0, R::OK, 1},
        {"MediaLookupTableNotFound", [] { return I(MediaLookupTableNotFound(nullptr)); },
         UnicodeString(_QBLookupTableNotFound), T::Error, mbOK, 0, R::OK, 1},
        {"MediaStartOfFilenameUndefined", [] { return I(MediaStartOfFilenameUndefined(nullptr)); },
         UnicodeString(_QBMediaStartOfFilenameUndefined), T::Error, mbOK, 0, R::OK, 1},
        {"MenuShortcutAlreadyInUse",
         [] { return I(MenuShortcutAlreadyInUse(nullptr, u"Ctrl+S", u"Sort", u"Save")); },
         u"Ctrl+S can't be the shortcut of Sort: it is already the shortcut of \"Save\".", T::Warning, mbOK,
         0, R::OK, 1},
        {"NModificationsMade", [] { return I(NModificationsMade(nullptr, 1500)); },
         u"1,500 modifications made.", T::Information, mbOK, 0, R::OK, 1},
        {"N_DuplicatesFound", [] { return I(N_DuplicatesFound(nullptr, 3)); }, u"3 duplicates found.",
         T::Information, mbOK, 0, R::OK, 1},
        {"NoPhraselClustersOfSize", [] { return I(NoPhraselClustersOfSize(nullptr, 2, 3, 5, 4)); },
         u"No clusters of 3 to 5 words with a frequency of at least 4 were found; the longest has 2 words.",
         T::Information, mbOK, 0, R::OK, 1},
        {"NoConcordanceEntriesFound", [] { return I(NoConcordanceEntriesFound(nullptr)); },
         UnicodeString(_QBNoConcordanceEntriesFound), T::Information, mbOK, 0, R::OK, 1},
        {"NoLemmaList", [] { return I(NoLemmaList(nullptr)); }, UnicodeString(_QBNoLemmaList), T::Warning,
         mbOK, 0, R::OK, 1},
        {"NoMatchList", [] { return I(NoMatchList(nullptr)); }, UnicodeString(_QBNoMatchList), T::Warning,
         mbOK, 0, R::OK, 1},
        {"NoMatchListAction", [] { return I(NoMatchListAction(nullptr)); },
         UnicodeString(_QBNoMatchListAction), T::Warning, mbOK, 0, R::OK, 1},
        {"NoMatchTemplate", [] { return I(NoMatchTemplate(nullptr)); }, UnicodeString(_QBNoMatchTemplate),
         T::Warning, mbOK, 0, R::OK, 1},
        {"NotImplemented", [] { return I(NotImplemented(nullptr)); }, UnicodeString(_QBNotImplemented),
         T::Information, mbOK, 0, R::OK, 1},
        {"OKToHighlightCollocateInConcordance",
         [] { return B(OKToHighlightCollocateInConcordance(nullptr, u"old", u"L2", u"TIME")); },
         u"Highlight old (L2) in the lines of TIME and sort the lines by it?", T::Confirmation, mbYes | mbNo,
         0, R::Yes, 1, R::Yes},
        {"OKtoSaveAgainAs", [] { return B(OKtoSaveAgainAs(nullptr, u"a.conc")); }, u"Save a.conc again?",
         T::Confirmation, mbYes | mbNo, 0, R::No, 0, R::Yes},
        {"OpenFileInBrowserOrNotepad", [] { return I(OpenFileInBrowserOrNotepad(nullptr, u"a.html")); },
         Format(_QBOpenFileInBrowserOrNotepad, {u"a.html"}), T::Confirmation, mbYes | mbNo, 0, R::Yes, 6,
         R::Yes},
        {"ReduceDataOK", [] { return I(ReduceDataOK(nullptr, 100, 2500)); },
         u"Keep 100 of the 2,500 entries, chosen at random?", T::Confirmation, mbOK | mbCancel, 0, R::OK, 1},
        {"RefCorpusAndKWMismatch",
         [] { return I(RefCorpusAndKWMismatch(nullptr, u"bnc.wordlist", 5.0f, 200.0f)); },
         u"Only 5 of the 200 words of bnc.wordlist were found in the reference corpus. Stop?", T::Warning,
         mbYes | mbNo, 0, R::Yes, 6},
        {"SomeSettingsAreGreyedOut", [] { return I(SomeSettingsAreGreyedOut(nullptr)); },
         UnicodeString(_QBSomeSettingsAreGreyedOut), T::Information, mbOK, 0, R::OK, 1},
        {"SourceTextFileNotFound", [] { return I(SourceTextFileNotFound(nullptr, u"/c/a.txt")); },
         u"The source text /c/a.txt was not found.", T::Error, mbOK, 0, R::OK, 1},
        {"StartNewToolInstance", [] { return I(StartNewToolInstance(nullptr)); },
         UnicodeString(_QBStartNewToolInstance), T::Confirmation, mbYes | mbNo | mbCancel, 0, R::Yes, 6,
         R::No},
        {"UndefinedTimeLineBasis", [] { return I(UndefinedTimeLineBasis(nullptr)); },
         UnicodeString(_QBUndefinedTimeLineBasis), T::Warning, mbOK, 0, R::OK, 1},
        {"WrongToolForFile", [] { return I(WrongToolForFile(nullptr, u"a.wordlist", 0)); },
         u"a.wordlist is a file of the Word list tool.", T::Error, mbOK, 0, R::OK, 1},
    };
}

// Tells which kind of request the scripted service should have recorded. Help is left out of the
// count because pressing it does not answer the box: OK with Help counts 1 and is a message, Yes
// with No counts 2 and is a confirmation.
bool IsQuestion(TMsgDlgButtons buttons) {
    int answers = 0;
    for (TMsgDlgButtons b : {mbYes, mbNo, mbOK, mbCancel})
        answers += (buttons & b) ? 1 : 0;
    return answers > 1;
}

TEST(NamedBoxes, ThroughTheScriptedService) {
    ResetRuntimeForTests();
    for (const TBoxCase& c : BoxCases()) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh service, so its record holds that row's request alone and the
        // count of 1 below is meaningful.
        auto owned = std::make_unique<TScriptedDialogService>();
        // Kept before ownership moves into SetDialogService; the pointer is used for this row
        // only, since the next row installs another service.
        TScriptedDialogService* service = owned.get();
        SetDialogService(std::move(owned));
        // Queued before the call, because the box function asks and returns within that one call.
        service->Answers.push_back(c.answer);
        EXPECT_EQ(c.call(), c.result);
        // An assert, not an expect: the lines below index the first entry and must not run on an
        // empty record.
        ASSERT_EQ(service->Asked.size(), 1u);
        const TDialogRequest& asked = service->Asked[0].Request;
        // The kind follows from the number of answers, not from the type: NoMoreSFound has type
        // Confirmation but OK as its one answer, so it has to arrive as a message.
        EXPECT_EQ(service->Asked[0].Kind, IsQuestion(c.buttons) ? TScriptedDialogService::TAskKind::Confirm
                                                                : TScriptedDialogService::TAskKind::Message);
        // The request's text makes a trip through QString and back before it is compared, so it
        // must also survive that conversion.
        EXPECT_EQ(FromQString(ToQString(asked.Text)), c.text);
        EXPECT_EQ(asked.Type, c.type);
        EXPECT_EQ(asked.Buttons, c.buttons);
        EXPECT_EQ(asked.HelpContext, c.help);
        // The raw default is compared here, so a box that names none must pass None and leave the
        // choice to the service.
        EXPECT_EQ(asked.DefaultButton, c.default_button);
        EXPECT_EQ(asked.Caption, c.caption);
    }
    ResetDialogsForTests();
}

TEST(NamedBoxes, OnlyTheConsistencyBoxPassesACountAndFlag) {
    auto owned = std::make_unique<TScriptedDialogService>();
    TScriptedDialogService* service = owned.get();
    SetDialogService(std::move(owned));
    WordsCanBeIgnoredforConsistency(nullptr, 2);
    PleaseLoadTagFile(nullptr);
    ASSERT_EQ(service->Asked.size(), 2u);
    // The count of 10 is not the number of words, which is 2 in this call; the second box shows
    // the values a request has when its function sets neither field.
    EXPECT_EQ(service->Asked[0].Request.Count, 10);
    EXPECT_TRUE(service->Asked[0].Request.Flag);
    EXPECT_EQ(service->Asked[1].Request.Count, 0);
    EXPECT_FALSE(service->Asked[1].Request.Flag);
    ResetDialogsForTests();
}

// What a Qt box looked like when it came up.
struct TSeenBox {
    UnicodeString text;
    UnicodeString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Starts with no bits; the presser adds one for each button it finds in the box.
    TMsgDlgButtons buttons = 0;
    TModalResult default_button = TModalResult::None;
};

// Gives the object name by which the presser looks up a button. These strings have to match the
// names the Qt service sets on its buttons; a name that matches nothing would make the presser
// close the box instead of answering it.
const char* ObjectNameOf(TModalResult answer) {
    switch (answer) {
    case TModalResult::Yes:
        return "buttonYes";
    case TModalResult::No:
        return "buttonNo";
    case TModalResult::OK:
        return "buttonOK";
    case TModalResult::Cancel:
        return "buttonCancel";
    // Whatever is not one of the four answers maps to Help.
    default:
        return "buttonHelp";
    }
}

// Presses the buttons named, one per box that comes up, and records each box.
class TBoxPresser {
public:
    // Has to exist before the box is called: the call blocks in the box's own event loop, and from
    // then on only events such as this timer's ticks can reach the box. Each tick looks for a box
    // that is ready, so the test need not know when it appears.
    explicit TBoxPresser(std::vector<std::string> presses) : fPresses(std::move(presses)) {
        QObject::connect(&fTimer, &QTimer::timeout, [this] { Poll(); });
        fTimer.start(5);
    }
    // One entry per press, not per box: a box that stays open after Help is recorded again at the
    // next press.
    std::vector<TSeenBox> seen;

private:
    // Runs on every tick. It records the box in full before pressing anything, since the press may
    // close the box and end the blocked call.
    void Poll() {
        // The cast gives null when no modal window is up, or when it is some other kind of dialog.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Skips ticks that come before the box is on screen, ticks that find the box already
        // answered, and any that come after the presses have run out.
        if (!box || !box->isVisible() || box == fLast || fNext >= fPresses.size())
            return;
        TSeenBox s;
        s.text = FromQString(box->text());
        s.caption = FromQString(box->windowTitle());
        s.icon = box->icon();
        const std::pair<const char*, TMsgDlgButtons> names[] = {{"buttonYes", mbYes},
                                                                {"buttonNo", mbNo},
                                                                {"buttonOK", mbOK},
                                                                {"buttonCancel", mbCancel},
                                                                {"buttonHelp", mbHelp}};
        // The buttons are recognised by object name, not by caption, so translated or changed
        // captions do not matter here.
        for (const auto& [name, flag] : names)
            if (box->findChild<QPushButton*>(QString::fromLatin1(name)))
                s.buttons |= flag;
        // Stored as the answer the service gives to this button, which can differ from its name: a
        // lone Cancel is shown as OK but still counts as Cancel.
        s.default_button = AnswerOfButton(*box, box->defaultButton());
        seen.push_back(s);
        // The index moves on before the click, so a tick that arrives during the click cannot use
        // the same entry twice.
        QPushButton* button = box->findChild<QPushButton*>(QString::fromStdString(fPresses[fNext++]));
        // Help leaves the box open for another press, so the box is forgotten and the next tick
        // may take it again. After any other press it is remembered, so that it is not pressed
        // twice while it closes.
        fLast = button && button->objectName() == QStringLiteral("buttonHelp") ? nullptr : box;
        // A name that matches no button leads to reject, the same path as closing the box with
        // Escape. The closing test relies on this.
        if (button)
            button->click();
        else
            box->reject();
    }

    QTimer fTimer;
    std::vector<std::string> fPresses;
    size_t fNext = 0;
    // Used for comparison and never dereferenced, so it may outlive the box it pointed to.
    QMessageBox* fLast = nullptr;
};

// The icons by type, in the order of TMsgDlgType.
constexpr QMessageBox::Icon kIcons[] = {QMessageBox::Warning, QMessageBox::Critical, QMessageBox::Information,
                                        QMessageBox::Question};

// The default expected when a box names none: the first button present in the order Yes, No, OK,
// Cancel. Yes, No and Cancel together give Yes; OK, Cancel and Help give OK.
TModalResult FirstAnswer(TMsgDlgButtons buttons) {
    for (auto [flag, answer] : {std::pair{mbYes, TModalResult::Yes}, std::pair{mbNo, TModalResult::No},
                                std::pair{mbOK, TModalResult::OK}, std::pair{mbCancel, TModalResult::Cancel}})
        if (buttons & flag)
            return answer;
    // Reached when the flags hold no answer button, for example Help alone.
    return TModalResult::None;
}

// The text as the box breaks it into lines.
UnicodeString AsBroken(const UnicodeString& text) {
    // Uses the service's own wrapping with the application font, so the expected breaks follow the
    // fonts of the machine. A QApplication has to exist by then.
    return WrappedMessageText(text, QFontMetrics(QApplication::font()));
}

// A box that offers one answer only tells: a confirmation among them shows as information.
TMsgDlgType ShownType(const TBoxCase& c) {
    // Help is masked out first, so OK with Help still counts as a single answer.
    const TMsgDlgButtons answers = c.buttons & (mbYes | mbNo | mbOK | mbCancel);
    const bool one_answer = answers == mbYes || answers == mbNo || answers == mbOK || answers == mbCancel;
    // Only the type Confirmation is changed. NoMoreSFound, a confirmation with OK and Help, is
    // expected as Information, while a warning with OK stays a warning.
    return c.type == TMsgDlgType::Confirmation && one_answer ? TMsgDlgType::Information : c.type;
}

TEST(NamedBoxes, ThroughTheQtService) {
    ResetRuntimeForTests();
    // One service does for the whole table, since the record of what was shown lies in the presser
    // and not in the service.
    SetDialogService(std::make_unique<TQtDialogService>());
    for (const TBoxCase& c : BoxCases()) {
        SCOPED_TRACE(c.name);
        // A telling box whose one answer is Cancel shows it as OK (and still answers Cancel).
        const bool cancel_as_ok = c.type != TMsgDlgType::Confirmation &&
                                  (c.buttons & (mbYes | mbNo | mbOK | mbCancel)) == mbCancel;
        // Made anew for each row and placed before the call; its timer stops when the row ends, so
        // it cannot press the next row's box.
        TBoxPresser presser({cancel_as_ok ? "buttonOK" : ObjectNameOf(c.answer)});
        // CannotWriteToX is the row where the press and the result differ: its Cancel appears as
        // OK, that button is pressed, and the result must still be 2 for Cancel.
        EXPECT_EQ(c.call(), c.result);
        ASSERT_EQ(presser.seen.size(), 1u);
        const TSeenBox& box = presser.seen[0];
        EXPECT_EQ(box.text, AsBroken(c.text));
        // The type's number is the index, so the order of kIcons has to follow the enum.
        EXPECT_EQ(box.icon, kIcons[static_cast<int>(ShownType(c))]);
        // For a lone Cancel shown as OK, the Cancel bit is exchanged for the OK bit and the other
        // bits are kept.
        EXPECT_EQ(box.buttons, cancel_as_ok ? (c.buttons & ~mbCancel) | mbOK : c.buttons);
        // For the lone Cancel this still expects Cancel, because the presser stores the answer
        // behind the button and not its name.
        EXPECT_EQ(box.default_button,
                  c.default_button == TModalResult::None ? FirstAnswer(c.buttons) : c.default_button);
        // The caption is chosen by the type as shown, so a confirmation turned into information
        // must carry the caption of information too.
        EXPECT_EQ(box.caption, c.caption.empty() ? UnicodeString(CaptionOfType(ShownType(c))) : c.caption);
    }
    ResetDialogsForTests();
}

TEST(QtDialogService, HelpShowsTheTopicAndKeepsTheBoxOpen) {
    auto owned = std::make_unique<TQtDialogService>();
    std::vector<int32_t> topics;
    // Set while the test still owns the service; after the move it belongs to the dialog layer.
    owned->ShowHelp = [&](int32_t topic) { topics.push_back(topic); };
    SetDialogService(std::move(owned));
    // Both presses go to the same box: Help reports the topic and leaves it open, then Yes ends
    // the call with true. That gives one topic but two entries in the record.
    TBoxPresser presser({"buttonHelp", "buttonYes"});
    EXPECT_TRUE(OKToDoXQ(nullptr, u"go", 4242));
    EXPECT_EQ(topics, std::vector<int32_t>{4242});
    EXPECT_EQ(presser.seen.size(), 2u);
    ResetDialogsForTests();
}

TEST(QtDialogService, ClosingTheBoxAnswersItsEscapeButton) {
    SetDialogService(std::make_unique<TQtDialogService>());
    // Rejecting a box with OK and Cancel counts as Cancel, so the function returns false even
    // though its default button is OK.
    TBoxPresser presser({"no such button"}); // the box is rejected (closed)
    EXPECT_FALSE(UseDirForAllResults(nullptr, u"/r"));
    // The first presser is still running but has used up its one press, so it leaves this box to
    // the second one.
    TBoxPresser again({"no such button"});
    // This box has Yes and No but no Cancel; closing it must count as No and not as its default,
    // Yes.
    EXPECT_FALSE(EscapePressed(nullptr));
    ResetDialogsForTests();
}

TEST(QtDialogService, AsksForAValue) {
    SetDialogService(std::make_unique<TQtDialogService>());
    QTimer timer;
    // TBoxPresser handles message boxes only, so the input dialog gets a timer of its own. The
    // checks sit in the callback because the dialog exists just while InputQuery is blocked.
    QObject::connect(&timer, &QTimer::timeout, [] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        // The timer keeps ticking, so ticks before the dialog appears or after it has closed must
        // do nothing.
        if (!dialog || !dialog->isVisible())
            return;
        EXPECT_EQ(dialog->labelText(), QStringLiteral("Prompt"));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Caption"));
        if (auto* edit = dialog->findChild<QLineEdit*>()) {
            EXPECT_EQ(edit->text(), QStringLiteral("default"));
            edit->setText(QStringLiteral("typed"));
        }
        // Ends the dialog's event loop, which lets the blocked InputQuery return true.
        dialog->accept();
    });
    // Started before the call below, which does not return until the callback accepts the dialog.
    timer.start(5);
    // Goes in as the text first shown in the edit and comes back as the text typed, so one
    // variable checks both directions.
    UnicodeString value = u"default";
    EXPECT_TRUE(InputQuery(nullptr, u"Caption", u"Prompt", value));
    EXPECT_EQ(value, u"typed");
    ResetDialogsForTests();
}

} // namespace
} // namespace phrasel
