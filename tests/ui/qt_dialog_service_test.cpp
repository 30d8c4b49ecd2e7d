// Tests of the Qt dialog service: opening files through the desktop's opener (only local file URLs,
// never a program) and how a box is built (buttons, icon and caption, width).

#include "ui/qt_dialog_service.h"

#include <sys/stat.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/support/temp_home.h"
#include "ui/qt_strings.h"

namespace phrasel {
namespace {

// Takes the place of the desktop's opener for file URLs.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Holds the URLs in order of arrival, so a test can check how often the opener was reached as
    // well as what it was given. An empty list means nothing was passed on.
    std::vector<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

class OpenWithDesktopTest : public ::testing::Test {
protected:
    // While this handler is set, QDesktopServices::openUrl calls the slot instead of the desktop,
    // so no real program starts during the tests. Qt looks the slot up by its name at run time,
    // which is why Open has to stay a slot under that name and the class needs its meta-object.
    void SetUp() override { QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open"); }
    // The registration holds for the whole process, not for one fixture, so it is taken out after
    // each test and file URLs go their normal way again.
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    // Makes a real file with exactly the given permission bits. They are set by chmod after the
    // writing because the umask does not touch them there, as it would touch a mode given at
    // creation. Returns the path in the string type the service takes.
    UnicodeString MakeFile(const std::string& name, mode_t mode) {
        const std::filesystem::path path = folder.Path() / name;
        testing_support::SpitFile(path, "text");
        ::chmod(path.c_str(), mode);
        return UnicodeFromPath(path);
    }

    testing_support::TTempFolder folder;
    TUrlCatcher catcher;
    TQtDialogService service;
};

TEST_F(OpenWithDesktopTest, DocumentGoesToTheOpenerAsALocalFileUrl) {
    // Mode 0644 has no execute bit, so the file passes as a document. A shell would split the name
    // at the blank and the semicolon and expand the $(x), and a URL has to escape some of these
    // characters; the last check wants the very same name back.
    const UnicodeString name = MakeFile("a b;$(x).conc", 0644);
    EXPECT_TRUE(service.OpenWithAssociatedProgram(name));
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_TRUE(catcher.urls[0].isLocalFile());
    EXPECT_EQ(FromQString(catcher.urls[0].toLocalFile()), name);
}

TEST_F(OpenWithDesktopTest, ProgramsLaunchersAndMissingFilesAreNotOpened) {
    // Each entry gives a different ground for refusal: execute bits for everyone, one execute bit
    // for the group alone (0654 is rw-, r-x, r--), a launcher's extension without an execute bit,
    // a path where nothing exists, and an empty name.
    const UnicodeString cases[] = {
        MakeFile("run.sh", 0755),
        MakeFile("group.conc", 0654),
        MakeFile("start.desktop", 0644),
        UnicodeFromPath(folder.Path() / "missing.conc"),
        u"",
    };
    for (const UnicodeString& name : cases) {
        UnicodeString reason;
        // The check and the service are asked one after the other. The check must refuse and say
        // why, and the service must refuse by itself too, without counting on a caller who asked
        // first.
        EXPECT_FALSE(MayOpenWithDesktop(name, &reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_FALSE(service.OpenWithAssociatedProgram(name));
    }
    // Looked at once after the loop, so a URL let through by any of the cases would show here.
    EXPECT_TRUE(catcher.urls.empty());
    // Folders normally carry execute bits as well, where they mean leave to enter, so the rule
    // about execute bits must not be applied to them. The reason may be null when the caller does
    // not want it.
    EXPECT_TRUE(MayOpenWithDesktop(UnicodeFromPath(folder.Path()), nullptr)); // a folder opens
}

TEST_F(OpenWithDesktopTest, OfferToOpenSavedFileOpensOnYesOnly) {
    const UnicodeString name = MakeFile("saved.conc", 0644);
    // Ownership moves to the installed dialog service; the raw pointer is kept just to script and
    // read it, and must not be used after ResetDialogsForTests.
    auto owned = std::make_unique<TScriptedDialogService>();
    TScriptedDialogService* script = owned.get();
    SetDialogService(std::move(owned));
    // Answers are used up in order, one for each question: No goes to the first offer, Yes to the
    // second.
    script->Answers = {TModalResult::No, TModalResult::Yes};
    OfferToOpenSavedFile(nullptr, name, u"");
    EXPECT_EQ(script->Asked.size(), 1u);
    OfferToOpenSavedFile(nullptr, name, u"");
    // The refused offer left one entry. The accepted one adds two, its question and then the
    // opening, which the scripted service logs instead of carrying out: 1 + 2 = 3.
    ASSERT_EQ(script->Asked.size(), 3u);
    EXPECT_EQ(script->Asked[2].Kind, TScriptedDialogService::TAskKind::Open);
    EXPECT_EQ(script->Asked[2].Request.Text, name);
    ResetDialogsForTests();
}

TEST(BuildMessageBox, DefaultAndEscapeButtons) {
    TDialogRequest request;
    request.Text = u"Go on?";
    request.Type = TMsgDlgType::Confirmation;
    request.Buttons = mbYes | mbNo | mbCancel | mbHelp;
    std::unique_ptr<QMessageBox> box = BuildMessageBox(request, nullptr);
    // The request names no default button here, so Yes gets it. Escape goes to Cancel when there
    // is one, and Help counts as no answer at all.
    EXPECT_EQ(AnswerOfButton(*box, box->defaultButton()), TModalResult::Yes);
    EXPECT_EQ(AnswerOfButton(*box, box->escapeButton()), TModalResult::Cancel);
    EXPECT_EQ(AnswerOfButton(*box, box->button(QMessageBox::Help)), TModalResult::None);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirm"));
    request.Buttons = mbYes | mbNo;
    request.DefaultButton = TModalResult::No;
    request.Caption = u"Mine";
    box = BuildMessageBox(request, nullptr);
    EXPECT_EQ(AnswerOfButton(*box, box->defaultButton()), TModalResult::No);
    // Without a Cancel button, Escape answers No, so leaving the box never counts as a Yes.
    EXPECT_EQ(AnswerOfButton(*box, box->escapeButton()), TModalResult::No);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Mine"));
    request.Buttons = 0; // a box always has an answer
    box = BuildMessageBox(request, nullptr);
    EXPECT_NE(box->button(QMessageBox::Ok), nullptr);
}

TEST(BuildMessageBox, OneButtonIsTheDefault) {
    TDialogRequest request;
    request.Text = u"Delete them?";
    request.Type = TMsgDlgType::Confirmation;
    request.Buttons = mbYes | mbNo | mbHelp;
    std::unique_ptr<QMessageBox> box = BuildMessageBox(request, nullptr);
    // The default marks are counted after the box is shown, because a Qt dialog settles its
    // default button while it is being shown; counting earlier could miss a second one.
    box->show();
    QApplication::processEvents();
    int defaults = 0;
    for (QAbstractButton* button : box->buttons()) {
        auto* push = qobject_cast<QPushButton*>(button);
        ASSERT_NE(push, nullptr);
        defaults += push->isDefault() ? 1 : 0;
    }
    EXPECT_EQ(defaults, 1);
    EXPECT_EQ(AnswerOfButton(*box, box->defaultButton()), TModalResult::Yes);
    box->hide();
}

TEST(BuildMessageBox, IconAndCaptionFollowWhatTheBoxSays) {
    struct TCase {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        QMessageBox::Icon icon;
        const char* caption;
        const char* only_button; // the one answer button's text, when it has one
    };
    // The type alone does not decide the look. Help is not an answer, so mbOK with mbHelp leaves a
    // single one and the confirmation turns into information, while mbOK with mbCancel leaves two
    // and stays a question.
    const TCase cases[] = {
        // "No more found" asks nothing: information, not a question.
        {TMsgDlgType::Confirmation, mbOK | mbHelp, QMessageBox::Information, "Information", "OK"},
        {TMsgDlgType::Confirmation, mbOK | mbCancel, QMessageBox::Question, "Confirm", nullptr},
        {TMsgDlgType::Confirmation, mbYes | mbNo, QMessageBox::Question, "Confirm", nullptr},
        // An error whose one button is Cancel reads OK.
        {TMsgDlgType::Error, mbCancel, QMessageBox::Critical, "Error", "OK"},
        {TMsgDlgType::Warning, mbOK | mbHelp, QMessageBox::Warning, "Warning", "OK"},
    };
    for (const TCase& c : cases) {
        TDialogRequest request;
        request.Text = u"Something";
        request.Type = c.type;
        request.Buttons = c.buttons;
        std::unique_ptr<QMessageBox> box = BuildMessageBox(request, nullptr);
        EXPECT_EQ(box->icon(), c.icon) << c.caption;
        EXPECT_EQ(box->windowTitle(), QString::fromLatin1(c.caption));
        if (c.only_button) {
            // Found by object name and not by standard button, because the lone Cancel of the
            // error case carries the name buttonOK as well.
            QPushButton* ok = box->findChild<QPushButton*>(QStringLiteral("buttonOK"));
            ASSERT_NE(ok, nullptr) << c.caption;
            // An ampersand in a button's text only marks the shortcut letter, so it is dropped
            // before comparing.
            EXPECT_EQ(ok->text().remove(u'&'), QString::fromLatin1(c.only_button));
        }
    }
    // The Cancel that reads OK still answers Cancel.
    TDialogRequest request;
    request.Type = TMsgDlgType::Error;
    request.Buttons = mbCancel;
    std::unique_ptr<QMessageBox> box = BuildMessageBox(request, nullptr);
    EXPECT_EQ(AnswerOfButton(*box, box->findChild<QPushButton*>(QStringLiteral("buttonOK"))), TModalResult::Cancel);
}

TEST(BuildMessageBox, TheBoxIsAsWideAsItsText) {
    TDialogRequest request;
    request.Text = u"No clusters of 3 to 5 words with a frequency of at least 4 were found; the longest "
                   u"has 2 words, and this sentence goes on long enough to need a third line.";
    request.Type = TMsgDlgType::Information;
    std::unique_ptr<QMessageBox> box = BuildMessageBox(request, nullptr);
    const QFontMetrics metrics(box->font());
    const QStringList lines = box->text().split(u'\n');
    // The builder wraps by putting line breaks into the text itself, so the lines can be split and
    // measured here one at a time, in the box's own font.
    ASSERT_GE(lines.size(), 3);
    int widest = 0;
    for (const QString& line : lines) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
        // The limit is a count of average characters, not of pixels, so it grows and shrinks with
        // the font.
        EXPECT_LE(metrics.horizontalAdvance(line), kMessageTextChars * metrics.averageCharWidth());
    }
    box->show();
    QApplication::processEvents();
    // This is the name Qt gives the text label inside a message box. Its width is settled by the
    // layout, hence the showing and the event round before it is read.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    // No blank band beside the text: the label is its widest line wide (and its margins).
    EXPECT_LE(label->width(), widest + 2 * label->margin() + 8);
    // Own line breaks are kept, and a line without blanks is not cut.
    EXPECT_EQ(WrappedMessageText(u"a b\r\nc", metrics), u"a b\nc");
    const UnicodeString path(120, u'x');
    EXPECT_EQ(WrappedMessageText(path, metrics), path);
    box->hide();
}

} // namespace
} // namespace phrasel

#include "qt_dialog_service_test.moc"
