// The getting-started wizard offscreen: filled with the sample corpus and "time" through its
// controls, its OK makes the concordance in the real main window through the run controller; the
// labels, the radio buttons and the horizons as the controls show and set them; dropped
// texts are chosen.

#include "app/start_wizard_form.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/main_window.h"
#include "engine/conc_document.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "shell/command_router.h"
#include "shell/concordance_runs.h"
#include "shell/main_window_start_up.h"
#include "tests/app/main_window_fixture.h"
#include "ui/qt_strings.h"

namespace phrasel::testing_support {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = kMainWindowCorpus;

// The wizard with its drop handler in reach: the test hands it the drop as Qt would.
class TDroppableWizard : public TFormStartWizardC {
public:
    using TFormStartWizardC::TFormStartWizardC;
    using TFormStartWizardC::dropEvent;
};

// Joins a wizard and a run controller to the real main window. The wizard's OK calls PostStartRun,
// which passes the wizard's items to the controller; the controller works on the window and calls
// back to have the wizard's history saved.
class StartWizardFormTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        TConcordanceRunsPort port;
        port.ChosenTexts = &window->ChosenTexts();
        // The wizard is made further down, so the lambda looks it up through the fixture when it
        // is called and does not capture it now.
        port.SaveWizardHistory = [this] { wizard->Model().SaveHistoryLists(); };
        runs = std::make_unique<TConcordanceRuns>(std::move(port), window->Files(), *window, guard);
        TStartWizardPort wizard_port;
        // The history is kept under the temporary folder, so words from other runs do not appear
        // in it.
        wizard_port.HistoryFolder = UnicodeFromPath(fs::path(UnicodeToUTF8(TempFolder())) / "wizard-history");
        wizard_port.PostStartRun = [this](uint32_t wparam, int64_t list_type) {
            posted = wparam;
            runs->SetWizardItems(wizard->Model().RunItems());
            // The items must be handed over before StartRun, which makes its concordance from
            // them.
            ran = runs->StartRun(wparam, list_type);
        };
        wizard = std::make_unique<TDroppableWizard>(std::move(wizard_port));
        QApplication::processEvents();
    }
    void TearDown() override {
        // The wizard goes first because its port calls the controller, then the controller, which
        // refers to the window and the guard. The base class takes down the window last.
        wizard.reset();
        runs.reset();
        MainWindowFixture::TearDown();
    }

    TBusyGuard guard;
    std::unique_ptr<TConcordanceRuns> runs;
    std::unique_ptr<TDroppableWizard> wizard;
    // Empty until a run is posted. A plain number could not tell "nothing posted" from the value 0
    // that the test expects.
    std::optional<uint32_t> posted;
    bool ran = false;
};

TEST_F(StartWizardFormTest, FilledWithTheCorpusAndTimeItsOKMakesTheConcordance) {
    window->ChosenTexts().ClearThem(); // texts an earlier window chose
    wizard->ShowWizard(&window->ChosenTexts());
    QApplication::processEvents();
    EXPECT_FALSE(wizard->ButtonOK->isEnabled());
    EXPECT_EQ(wizard->PageControl1->currentIndex(), 0);
    EXPECT_EQ(FromQString(wizard->LabelTexts->text()), u"Choose the texts for the concordance");

    ASSERT_GT(window->ChooseTextsOfFolder(UnicodeFromPath(kCorpus)), 0);
    // Showing the wizard again makes it look at the chosen texts anew. With texts present it opens
    // on page 1 instead of page 0, and OK becomes available.
    wizard->ShowWizard(&window->ChosenTexts());
    QApplication::processEvents();
    EXPECT_TRUE(wizard->ButtonOK->isEnabled());
    EXPECT_EQ(wizard->PageControl1->currentIndex(), 1);
    EXPECT_TRUE(wizard->LabelBatch->isEnabled());
    wizard->ElComboBoxSWs->setEditText(QStringLiteral("time"));
    wizard->ButtonOK->click();
    QApplication::processEvents();
    ASSERT_EQ(posted, 0u);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(wizard->isVisible());
    ASSERT_NE(window->Document(), nullptr);
    // Three in a.txt, one in the UTF-16 more/b.txt, one in the 8-bit more/c.txt.
    EXPECT_EQ(window->Document()->ConcordanceList().Count(), 5);
    // The good run kept the word in the history.
    ASSERT_FALSE(wizard->Model().Box(TWizardBox::SearchWords).History.empty());
    EXPECT_EQ(wizard->Model().Box(TWizardBox::SearchWords).History.front(), u"time");
}

TEST_F(StartWizardFormTest, TheControlsSetTheHorizonsAndTheKindOfRun) {
    ASSERT_GT(window->ChooseTextsOfFolder(UnicodeFromPath(kCorpus)), 0);
    wizard->ShowWizard(&window->ChosenTexts());
    QApplication::processEvents();
    // The row number is the horizon itself: row 5 reads "L5" and sets 5 words to the left. The
    // right side is given another number, 3, so that a mix-up of the two sides would show.
    wizard->ListboxContextSpanL->setCurrentRow(5);
    wizard->ListboxContextSpanR->setCurrentRow(3);
    EXPECT_EQ(wizard->ListboxContextSpanL->currentItem()->text(), QStringLiteral("L5"));
    EXPECT_EQ(wizard->Model().fchoices.context_horizons(kHorizonLeft), 5);
    EXPECT_EQ(wizard->Model().fchoices.context_horizons(kHorizonRight), 3);
    wizard->RadioButtonSWBatch->setChecked(true);
    EXPECT_EQ(wizard->Model().Run, TWizardRun::SWBatch);
    wizard->RadioButtonTextBatch->setChecked(true);
    EXPECT_EQ(wizard->Model().Run, TWizardRun::TextBatch);
}

TEST_F(StartWizardFormTest, ADroppedTextIsChosen) {
    window->ChosenTexts().ClearThem();
    wizard->ShowWizard(&window->ChosenTexts());
    QApplication::processEvents();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((kCorpus / "a.txt").string()))});
    // The event holds a pointer to the MIME data and does not copy it, so the data has to outlive
    // the event.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    wizard->dropEvent(&drop);
    // The drop lands in the window's own chosen texts, because ShowWizard was given a pointer to
    // them.
    EXPECT_EQ(window->ChosenTexts().FileCount(), 1);
    EXPECT_TRUE(wizard->ButtonOK->isEnabled());
    EXPECT_TRUE(FromQString(wizard->LabelTexts->text()).starts_with(u"You have "));
}

} // namespace
} // namespace phrasel::testing_support
