// The getting-started wizard in the real main window, offscreen: New shows it modally and its OK
// makes the concordance in the window once the wizard has closed, keeping the word in its
// history, while the window's own runs keep their own words; controller codes 1241 and 4620 show
// it (only without a document) and refresh its characters to paste; the program offers it at
// start only when the start opened nothing.

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "tests/app/main_window_fixture.h"
#include "engine/conc_document.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "shell/command_router.h"
#include "shell/main_window_start_up.h"
#include "shell/tool_messages.h"
#include "text/chosen_texts.h"
#include "ui/grid_widget.h"
#include "ui/qt_strings.h"

namespace phrasel::testing_support {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = kMainWindowCorpus;

class MainWindowWizardTest : public MainWindowFixture {
protected:
    TFormStartWizardC& Wizard() { return window->StartWizard(); }
    // A controller's code word, handled as the controller's message would be.
    TControllerOutcome Code(uint16_t code) {
        TControllerPort port;
        window->WireWizardCodes(port);
        TToolMessage message;
        message.message = WM_TOOL_CODE;
        message.wparam = PackCodeWord(kToolConcordance, code);
        return HandleControllerMessage(message, getuid(), getuid(), guard, port);
    }

    TBusyGuard guard;
};

TEST_F(MainWindowWizardTest, NewShowsTheWizardModallyAndItsOKMakesTheConcordanceInTheWindow) {
    ASSERT_GT(window->ChooseTextsOfFolder(UnicodeFromPath(kCorpus)), 0);
    window->HandleMenuCommand(8);
    QApplication::processEvents();
    ASSERT_TRUE(Wizard().isVisible());
    EXPECT_EQ(Wizard().windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(Wizard().Model().ChosenFiles, &window->ChosenTexts());
    // The texts are chosen: the wizard opens on the search word.
    EXPECT_EQ(Wizard().PageControl1->currentIndex(), 1);

    Wizard().ElComboBoxSWs->setEditText(QStringLiteral("time"));
    Wizard().ButtonOK->click();
    // The start message waits until the wizard has closed.
    EXPECT_FALSE(Wizard().isVisible());
    EXPECT_EQ(window->Document(), nullptr);
    QApplication::processEvents();
    ASSERT_NE(window->Document(), nullptr);
    // Three in a.txt, one in the UTF-16 more/b.txt, one in the 8-bit more/c.txt.
    EXPECT_EQ(window->Document()->ConcordanceList().Count(), 5);
    EXPECT_EQ(window->GridOf(kPageConcordance).CurrentQBList(), &window->Document()->ConcordanceList());
    EXPECT_TRUE(window->Pager().isVisible());
    // The good run kept the word at the top of the wizard's history.
    const auto& history = Wizard().Model().Box(TWizardBox::SearchWords).History;
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.front(), u"time");

    // The window's own run afterwards searches its own word, not the wizard's: one clock, in
    // a.txt (the unsaved result is let go).
    dialogs->Answers.push_back(TModalResult::No);
    ASSERT_TRUE(window->RunConcordance({u"clock"})) << Asked();
    EXPECT_EQ(window->Document()->ConcordanceList().Count(), 1);
}

TEST_F(MainWindowWizardTest, NewWhileTheWizardShowsOnlyRaisesIt) {
    window->HandleMenuCommand(8);
    QApplication::processEvents();
    ASSERT_TRUE(Wizard().isVisible());
    Wizard().PageControl1->setCurrentIndex(2);
    window->HandleMenuCommand(8);
    QApplication::processEvents();
    EXPECT_TRUE(Wizard().isVisible());
    // Not shown again: the page the user picked stays.
    EXPECT_EQ(Wizard().PageControl1->currentIndex(), 2);
    Wizard().close();
}

TEST_F(MainWindowWizardTest, CodeShowWizardShowsItOnlyWhileNoDocumentIsOpen) {
    ASSERT_GT(window->ChooseTextsOfFolder(UnicodeFromPath(kCorpus)), 0);
    EXPECT_EQ(Code(tc_show_wizard), TControllerOutcome::Done);
    QApplication::processEvents();
    EXPECT_TRUE(Wizard().isVisible());
    EXPECT_EQ(Wizard().windowModality(), Qt::NonModal);
    Wizard().close();

    ASSERT_TRUE(window->RunConcordance({u"time"}));
    Wizard().Model().ChosenFiles = nullptr;
    EXPECT_EQ(Code(tc_show_wizard), TControllerOutcome::Done);
    QApplication::processEvents();
    // With a document open the wizard takes the texts but stays hidden.
    EXPECT_FALSE(Wizard().isVisible());
    EXPECT_EQ(Wizard().Model().ChosenFiles, &window->ChosenTexts());
}

TEST_F(MainWindowWizardTest, CodeRefreshPasteCharactersPutsTheCharacterAtTheTopOfThePopup) {
    SetTempOne32char(0x1F600);
    EXPECT_EQ(Code(tc_refresh_paste_characters), TControllerOutcome::Done);
    const auto& items = Wizard().Model().PopupItems;
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front().Tag, 1);
    EXPECT_NE(items.front().Caption.find(u"\U0001F600"), UnicodeString::npos);
    // Asked again, the character is not offered twice.
    const size_t count = items.size();
    Code(tc_refresh_paste_characters);
    EXPECT_EQ(Wizard().Model().PopupItems.size(), count);
    SetTempOne32char(0);
}

TEST_F(MainWindowWizardTest, TheProgramOffersTheWizardAtStartOnlyWhenTheStartOpenedNothing) {
    // A result file to name on the command line.
    const fs::path saved = fs::path(UnicodeToUTF8(TempFolder())) / "main-window-wizard-start.cnc";
    {
        TFormPhrasel maker;
        ASSERT_GT(maker.ChooseTextsOfFolder(UnicodeFromPath(kCorpus)), 0);
        ASSERT_TRUE(maker.RunConcordance({u"time"}));
        ASSERT_TRUE(maker.Files().F2SaveFilenameAlreadyKnown(maker.ConcordanceGrid(), UnicodeFromPath(saved)));
        maker.Files().CloseData(true);
    }
    struct TCase {
        const char* name;
        bool program;
        std::vector<UnicodeString> parameters;
        bool wizard;
    };
    const TCase cases[] = {
        {"the program, no parameters", true, {}, true},
        {"the program, a result file", true, {UnicodeFromPath(saved)}, false},
        {"the program, a file that is not there", true, {UnicodeFromPath(saved) + u".gone"}, true},
        {"a window that was not asked to", false, {}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFormPhrasel started(c.parameters);
        started.SetWizardAtStart(c.program);
        started.show();
        for (int i = 0; i < 5 && started.Idle().AtStart(); ++i)
            QTest::qWait(20);
        ASSERT_FALSE(started.Idle().AtStart());
        EXPECT_EQ(started.StartWizard().isVisible(), c.wizard);
        EXPECT_EQ(started.Document() == nullptr, c.wizard || !c.program);
        started.StartWizard().close();
        started.Files().CloseData(true);
    }
    std::error_code ec;
    fs::remove(saved, ec);
}

} // namespace
} // namespace phrasel::testing_support
