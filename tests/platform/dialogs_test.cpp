/*
 * Checks the dialog helpers without showing a window, by installing a scripted service that
 * records what it is asked and replies from prepared lists. Each test sets the replies, calls a
 * helper, and then compares the returned value with the recorded requests. Questions use up a
 * scripted answer, while plain messages return their own button without one. The last two tests
 * cover running without error messages and running with no service, where messages go to a global
 * string and questions are declined.
 */
#include "platform/dialogs.h"

#include <functional>

#include <gtest/gtest.h>

#include "platform/runtime.h"

namespace phrasel {
namespace {

using TAskKind = TScriptedDialogService::TAskKind;

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        // The raw pointer must be taken before the move, since ownership passes to
        // SetDialogService and the local pointer is then empty.
        auto service = std::make_unique<TScriptedDialogService>();
        fDialogs = service.get();
        SetDialogService(std::move(service));
    }
    void TearDown() override {
        ResetDialogsForTests();
        ResetRuntimeForTests();
    }

    // Not owned. It must not be used once ResetDialogsForTests has dropped the service, as the
    // last test does partway through.
    TScriptedDialogService *fDialogs = nullptr;
};

// Looks only for a part of the text, so the tests fix the arguments that a message must carry but
// not its exact wording.
bool Contains(const UnicodeString &text, UnicodeStringView part) {
    return text.find(part) != UnicodeString::npos;
}

TEST_F(DialogsTest, QuestionsTakeTheScriptedAnswers) {
    // Each question is held as a callable so that it can be asked twice, once for each answer.
    // DataFromColumnCQ is the one that is answered with OK and Cancel; the others use Yes and No.
    const struct {
        const char *name;
        std::function<bool()> ask;
        TModalResult yes;
        TModalResult no;
    } questions[] = {
        {"OKtoDelete", [] { return OKtoDelete(nullptr, u"notes.txt"); }, TModalResult::Yes, TModalResult::No},
        {"AreYouSureYouWantTo", [] { return AreYouSureYouWantTo(nullptr, u"notes.txt", 1320); },
         TModalResult::Yes, TModalResult::No},
        {"DataFromColumnCQ", [] { return DataFromColumnCQ(nullptr, u"notes.txt"); }, TModalResult::OK,
         TModalResult::Cancel},
        {"OKToOverwriteWithBackup", [] { return OKToOverwriteWithBackup(nullptr, u"notes.txt"); },
         TModalResult::Yes, TModalResult::No},
        {"OKtoSaveXInUnicode", [] { return OKtoSaveXInUnicode(nullptr, u"notes.txt"); }, TModalResult::Yes,
         TModalResult::No},
    };
    for (const auto &q : questions) {
        // The record keeps growing from one question to the next, so it is emptied here; otherwise
        // Asked[0] would still be the first question of the table.
        fDialogs->Asked.clear();
        // Answers are taken from the front: the first call below gets the yes and the second gets
        // the no.
        fDialogs->Answers = {q.yes, q.no};
        EXPECT_TRUE(q.ask()) << q.name;
        EXPECT_FALSE(q.ask()) << q.name;
        ASSERT_EQ(fDialogs->Asked.size(), 2u) << q.name;
        const TDialogRequest &asked = fDialogs->Asked[0].Request;
        EXPECT_EQ(fDialogs->Asked[0].Kind, TAskKind::Confirm) << q.name;
        EXPECT_EQ(asked.Type, TMsgDlgType::Confirmation) << q.name;
        EXPECT_TRUE(Contains(asked.Text, u"notes.txt")) << q.name;
    }
    EXPECT_EQ(fDialogs->Unanswered, 0);
}

TEST_F(DialogsTest, AnUnscriptedQuestionIsDeclinedAndCounted) {
    // No answers are scripted, so both questions are declined and each one adds to Unanswered.
    EXPECT_FALSE(OKtoDelete(nullptr, u"x"));
    EXPECT_FALSE(DataFromColumnCQ(nullptr, u"Freq."));
    EXPECT_EQ(fDialogs->Unanswered, 2);
    // Cancel is chosen where it is offered, otherwise No. With only OK and Help the result is OK,
    // so a box with no negative button still gets an answer.
    EXPECT_EQ(NegativeAnswer(mbOK | mbCancel | mbHelp), TModalResult::Cancel);
    EXPECT_EQ(NegativeAnswer(mbYes | mbNo), TModalResult::No);
    EXPECT_EQ(NegativeAnswer(mbOK | mbHelp), TModalResult::OK);
}

TEST_F(DialogsTest, MessagesAreShownWithTheirArgumentsAndAnswerTheirButton) {
    // The return types differ: some messages return the button of their box, Cancel or OK here,
    // and others simply return true. No answer was scripted for any of them.
    EXPECT_EQ(CannotWriteToX(nullptr, u"/data/out/"), TModalResult::Cancel);
    EXPECT_TRUE(PleaseCheckSettings(nullptr));
    EXPECT_EQ(CantEditThisColumnOfData(nullptr, 3, u"1,2,5"), TModalResult::OK);
    EXPECT_TRUE(NoMoreSFound(nullptr, u"\"cat\""));
    ASSERT_EQ(fDialogs->Asked.size(), 4u);
    for (const auto &asked : fDialogs->Asked)
        EXPECT_EQ(asked.Kind, TAskKind::Message);
    // Requests are recorded in the order of the calls, so 0 is the write error, 2 the column
    // message and 3 the search message.
    EXPECT_TRUE(Contains(fDialogs->Asked[0].Request.Text, u"/data/out/"));
    EXPECT_EQ(fDialogs->Asked[0].Request.Type, TMsgDlgType::Error);
    EXPECT_TRUE(Contains(fDialogs->Asked[2].Request.Text, u"3"));
    EXPECT_TRUE(Contains(fDialogs->Asked[2].Request.Text, u"1,2,5"));
    EXPECT_TRUE(Contains(fDialogs->Asked[3].Request.Text, u"\"cat\""));
    EXPECT_TRUE(fDialogs->Answers.empty()); // messages take no scripted answer
}

TEST_F(DialogsTest, SearchFailedAddsTheAsteriskHintOnlyWithoutAnAsterisk) {
    SearchFailedToFindS(nullptr, u"\"colour\"");
    SearchFailedToFindS(nullptr, u"\"colo*\"");
    ASSERT_EQ(fDialogs->Asked.size(), 2u);
    const UnicodeString &with_hint = fDialogs->Asked[0].Request.Text;
    const UnicodeString &without = fDialogs->Asked[1].Request.Text;
    EXPECT_TRUE(Contains(with_hint, u"\"colour\""));
    // The hint stands on a line of its own, so the line break tells whether it was added.
    EXPECT_TRUE(Contains(with_hint, u"\n"));
    EXPECT_FALSE(Contains(without, u"\n"));
    EXPECT_TRUE(Contains(without, u"\"colo*\""));
}

TEST_F(DialogsTest, OfferToOpenSavedFileOpensTheExactFileOnlyOnYes) {
    // The spaces, quotes and shell characters must reach the open request unchanged, as one file
    // name and not as parts of a command.
    const UnicodeString odd_name = u"/data/my results; rm -rf ~ $(x) \"q\".txt";
    // The first call takes the No and records just its question. The second takes the Yes and
    // records a question and an open request, which makes three records in all.
    fDialogs->Answers = {TModalResult::No, TModalResult::Yes};
    OfferToOpenSavedFile(nullptr, odd_name, u"(plain text)");
    EXPECT_EQ(fDialogs->Asked.size(), 1u);
    OfferToOpenSavedFile(nullptr, odd_name, u"(plain text)");
    ASSERT_EQ(fDialogs->Asked.size(), 3u);
    EXPECT_TRUE(Contains(fDialogs->Asked[1].Request.Text, odd_name));
    EXPECT_TRUE(Contains(fDialogs->Asked[1].Request.Text, u"(plain text)"));
    EXPECT_EQ(fDialogs->Asked[2].Kind, TAskKind::Open);
    EXPECT_EQ(fDialogs->Asked[2].Request.Text, odd_name);

    // A file that cannot be opened is passed over quietly.
    fDialogs->OpenSucceeds = false;
    fDialogs->Answers = {TModalResult::Yes};
    OfferToOpenSavedFile(nullptr, odd_name, u"");
    // The helper returns nothing, so the recorded request is the only sign that opening was tried
    // before the failure was passed over.
    EXPECT_EQ(fDialogs->Asked.back().Kind, TAskKind::Open);
}

TEST_F(DialogsTest, InputQueryGivesTheTypedValueOrKeepsTheDefault) {
    // Each pair holds whether the box was accepted and the text that was typed in it.
    fDialogs->ValueAnswers = {{true, u"2,3"}, {false, u"ignored"}};
    UnicodeString value = u"1,4";
    EXPECT_TRUE(InputQuery(nullptr, u"Merge", u"Row and columns", value));
    EXPECT_EQ(value, u"2,3");
    EXPECT_EQ(fDialogs->Asked[0].Kind, TAskKind::Value);
    // The variable works both ways: its old content is offered as the default, and it is
    // overwritten only when the box is accepted. After the refusal below, "ignored" must not reach
    // it.
    EXPECT_EQ(fDialogs->Asked[0].Value, u"1,4");
    EXPECT_EQ(fDialogs->Asked[0].Request.Caption, u"Merge");
    EXPECT_EQ(fDialogs->Asked[0].Request.Text, u"Row and columns");
    value = u"1,4";
    EXPECT_FALSE(InputQuery(nullptr, u"Merge", u"Row and columns", value));
    EXPECT_EQ(value, u"1,4");
}

TEST_F(DialogsTest, WithoutErrorMessagesAMessageIsStoredAndNothingIsAsked) {
    Global_run_without_error_messages() = true;
    // The message is still answered with its own button, so callers carry on as if it had been
    // shown, and its text goes to Global_FailureMessage.
    EXPECT_EQ(StoppedWhenProcessingX(nullptr, u"/texts/a.txt: reading"), TModalResult::OK);
    EXPECT_TRUE(Contains(Global_FailureMessage(), u"/texts/a.txt: reading"));
    EXPECT_TRUE(PleaseCheckSettings(nullptr));
    EXPECT_FALSE(Contains(Global_FailureMessage(), u"a.txt")); // the latest message is kept

    // A marker value: questions, unlike messages, must leave the stored text alone, and the check
    // below would show any change.
    Global_FailureMessage() = u"kept";
    fDialogs->Answers = {TModalResult::Yes};
    EXPECT_FALSE(OKtoDelete(nullptr, u"x")); // a question is not asked, and declined
    OfferToOpenSavedFile(nullptr, u"/data/a.txt", u"");
    UnicodeString value = u"d";
    EXPECT_FALSE(InputQuery(nullptr, u"c", u"p", value));
    EXPECT_EQ(Global_FailureMessage(), u"kept");
    EXPECT_TRUE(fDialogs->Asked.empty());
    // The scripted Yes is still there, so the questions were declined without consulting the
    // service.
    EXPECT_EQ(fDialogs->Answers.size(), 1u);
}

TEST_F(DialogsTest, WithNoServiceInstalledMessagesAreKeptAndQuestionsDeclined) {
    // Drops the service that SetUp installed. Error messages are not switched off in this test, so
    // it is the missing service alone that sends the text to Global_FailureMessage.
    ResetDialogsForTests();
    FailedToSave(nullptr, u"/data/list.dat");
    EXPECT_TRUE(Contains(Global_FailureMessage(), u"/data/list.dat"));
    EXPECT_FALSE(OKToOverwriteWithBackup(nullptr, u"/data/list.dat"));
    UnicodeString value;
    EXPECT_FALSE(InputQuery(nullptr, u"c", u"p", value));
    OfferToOpenSavedFile(nullptr, u"/data/list.dat", u"");
}

} // namespace
} // namespace phrasel
