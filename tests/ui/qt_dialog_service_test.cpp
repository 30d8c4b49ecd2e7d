// Tests of opening files through the desktop's opener: only local file URLs, never a program.

#include "ui/qt_dialog_service.h"

#include <sys/stat.h>

#include <QDesktopServices>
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
    std::vector<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

class OpenWithDesktopTest : public ::testing::Test {
protected:
    void SetUp() override { QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open"); }
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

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
    const UnicodeString name = MakeFile("a b;$(x).conc", 0644);
    EXPECT_TRUE(service.OpenWithAssociatedProgram(name));
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_TRUE(catcher.urls[0].isLocalFile());
    EXPECT_EQ(FromQString(catcher.urls[0].toLocalFile()), name);
}

TEST_F(OpenWithDesktopTest, ProgramsLaunchersAndMissingFilesAreNotOpened) {
    const UnicodeString cases[] = {
        MakeFile("run.sh", 0755),
        MakeFile("group.conc", 0654),
        MakeFile("start.desktop", 0644),
        UnicodeFromPath(folder.Path() / "missing.conc"),
        u"",
    };
    for (const UnicodeString& name : cases) {
        UnicodeString reason;
        EXPECT_FALSE(MayOpenWithDesktop(name, &reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_FALSE(service.OpenWithAssociatedProgram(name));
    }
    EXPECT_TRUE(catcher.urls.empty());
    EXPECT_TRUE(MayOpenWithDesktop(UnicodeFromPath(folder.Path()), nullptr)); // a folder opens
}

TEST_F(OpenWithDesktopTest, OfferToOpenSavedFileOpensOnYesOnly) {
    const UnicodeString name = MakeFile("saved.conc", 0644);
    auto owned = std::make_unique<TScriptedDialogService>();
    TScriptedDialogService* script = owned.get();
    SetDialogService(std::move(owned));
    script->Answers = {TModalResult::No, TModalResult::Yes};
    OfferToOpenSavedFile(nullptr, name, u"");
    EXPECT_EQ(script->Asked.size(), 1u);
    OfferToOpenSavedFile(nullptr, name, u"");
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
    EXPECT_EQ(AnswerOfButton(*box, box->defaultButton()), TModalResult::Yes);
    EXPECT_EQ(AnswerOfButton(*box, box->escapeButton()), TModalResult::Cancel);
    EXPECT_EQ(AnswerOfButton(*box, box->button(QMessageBox::Help)), TModalResult::None);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirm"));
    request.Buttons = mbYes | mbNo;
    request.DefaultButton = TModalResult::No;
    request.Caption = u"Mine";
    box = BuildMessageBox(request, nullptr);
    EXPECT_EQ(AnswerOfButton(*box, box->defaultButton()), TModalResult::No);
    EXPECT_EQ(AnswerOfButton(*box, box->escapeButton()), TModalResult::No);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Mine"));
    request.Buttons = 0; // a box always has an answer
    box = BuildMessageBox(request, nullptr);
    EXPECT_NE(box->button(QMessageBox::Ok), nullptr);
}

} // namespace
} // namespace phrasel

#include "qt_dialog_service_test.moc"
