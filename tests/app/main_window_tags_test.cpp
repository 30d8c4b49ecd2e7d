// The real main window, offscreen, with a concordance over a small corpus marked up with two
// tag-file tags of their own colours: the tag colour chooser shown with the saved tags, its
// switches turning a tag's colouring off and on in the lines the concordance grid draws, "Tag
// List (colours)" showing and hiding it, and the chooser hidden when the result closes or has no
// coloured tags. Also the window's commands that only reach the runtime's checkpoint.

#include <QAction>
#include <QApplication>
#include <QListWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/main_window.h"
#include "app/tag_colour_chooser.h"
#include "tests/app/main_window_fixture.h"

#include "engine/conc_document.h"
#include "grid/result_grid.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "shell/controller_link.h"
#include "platform/yikes.h"
#include "tests/support/temp_home.h"
#include "text/tag_lists.h"

namespace phrasel::testing_support {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kEnglish = 0x0409;
const TColor kRed = RGBColour(255, 0, 0);
const TColor kWhite = RGBColour(255, 255, 255);

void SetTagsWanted(bool wanted) {
    ASSERT_TRUE(SettingsLibrary().Settings().SetValue("text reading", "tags_wanted", wanted ? u"true" : u"false"));
    SetTagModified(true);
}

class MainWindowTagsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The user's tag file, handed over in its swap file as the settings window does.
        TTagsToKeepList keep(kToolConcordance, kEnglish, 1252);
        keep.AddFromTextLine(u"<red> /colour=\"red\" /description \"red words\"");
        keep.AddFromTextLine(u"<blue> /colour=\"white ON blue\" /description \"blue words\"");
        ASSERT_TRUE(keep.SavedToTempfile());
        SetTagsWanted(true);
        SpitFile(corpus.Path() / "a.txt",
                 "It was <red>time to go, and the <blue>time had come.\nThere is no time like the present.\n");
        SpitFile(corpus.Path() / "b.txt", "What <red>time is it? Time flies.\n");
        SetMenuItemChecked(kMenuColourTags, false);
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        SetTagsWanted(false);
        SetMenuItemChecked(kMenuColourTags, false);
    }
    void RunTime() {
        ASSERT_GT(window->ChooseTextsOfFolder(UnicodeFromPath(corpus.Path())), 0);
        ASSERT_TRUE(window->RunConcordance({u"time"})) << Asked();
        QApplication::processEvents();
        ASSERT_NE(window->Document(), nullptr);
    }
    T_WholePhraselHolder& Doc() { return *window->Document(); }
    // The switches are posted: they reach the window once the event loop runs.
    static void LetPostsArrive() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // How many runs of the concordance grid's drawn lines have the colour as text colour.
    int32_t DrawnRunsColoured(TColor colour) {
        TQBAdvStringGrid& grid = window->GridOf(kPageConcordance);
        int32_t runs = 0;
        for (int32_t row = 1; row <= Doc().ConcordanceList().Count(); ++row) {
            const drawgrid_data_rec d = grid.GetADrawgridDataRec(1, row, false);
            if (!d.extra_fonts)
                continue;
            for (int32_t i = 0; i < d.extra_fonts->Count(); ++i)
                if (d.extra_fonts->Items(i).text_colour == colour)
                    ++runs;
        }
        return runs;
    }

    TTempFolder corpus{"phrasel_tags_window"};
};

TEST_F(MainWindowTagsTest, TheChooserShowsTheSavedTagsAndItsSwitchesChangeTheLinesColours) {
    RunTime();
    ASSERT_EQ(Doc().ArrayOfSavedTags().size(), 2u);
    ASSERT_TRUE(Doc().DataHasColourTags);
    // The run checks "Tag List (colours)" for coloured tags, and the window shows the chooser.
    EXPECT_TRUE(GetMenuItemChecked(kMenuColourTags));
    TFormTagColourChooser* chooser = window->TagColourChooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(chooser->isVisible());
    ASSERT_EQ(chooser->CheckListBox1->count(), 2);
    EXPECT_EQ(chooser->CheckListBox1->item(0)->text(), QStringLiteral("<red>"));
    EXPECT_EQ(chooser->CheckListBox1->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(chooser->CheckListBox1->item(1)->foreground().color(), QColor(255, 255, 255));

    // The lines show both tags in their colours (a short text's lines hold several tags).
    const int32_t red_runs = DrawnRunsColoured(kRed);
    const int32_t white_runs = DrawnRunsColoured(kWhite);
    ASSERT_GT(red_runs, 0);
    ASSERT_GT(white_runs, 0);

    // The red tag's box cleared: its lines lose its colour, the blue tag keeps its own.
    chooser->CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
    LetPostsArrive();
    EXPECT_TRUE(Doc().ArrayOfSavedTags()[0].sem_colorir);
    EXPECT_FALSE(Doc().ArrayOfSavedTags()[1].sem_colorir);
    EXPECT_EQ(DrawnRunsColoured(kRed), 0);
    EXPECT_EQ(DrawnRunsColoured(kWhite), white_runs);

    // Checked again: coloured again.
    chooser->CheckListBox1->item(0)->setCheckState(Qt::Checked);
    LetPostsArrive();
    EXPECT_FALSE(Doc().ArrayOfSavedTags()[0].sem_colorir);
    EXPECT_EQ(DrawnRunsColoured(kRed), red_runs);

    // Clear All and Select All switch every tag.
    chooser->ActionClearAll->trigger();
    LetPostsArrive();
    EXPECT_TRUE(Doc().ArrayOfSavedTags()[0].sem_colorir && Doc().ArrayOfSavedTags()[1].sem_colorir);
    EXPECT_EQ(DrawnRunsColoured(kRed) + DrawnRunsColoured(kWhite), 0);
    chooser->ActionSelectAll->trigger();
    LetPostsArrive();
    EXPECT_FALSE(Doc().ArrayOfSavedTags()[0].sem_colorir || Doc().ArrayOfSavedTags()[1].sem_colorir);
    EXPECT_EQ(DrawnRunsColoured(kRed), red_runs);
    EXPECT_EQ(DrawnRunsColoured(kWhite), white_runs);
}

TEST_F(MainWindowTagsTest, TagListColoursShowsAndHidesTheChooserWhichKeepsUpWithTheResult) {
    RunTime();
    TFormTagColourChooser* chooser = window->TagColourChooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(chooser->isVisible());

    // The menu item toggles its check mark, then the window follows it.
    window->HandleMenuCommand(kMenuColourTags);
    EXPECT_FALSE(GetMenuItemChecked(kMenuColourTags));
    EXPECT_FALSE(chooser->isVisible());
    window->HandleMenuCommand(kMenuColourTags);
    EXPECT_TRUE(GetMenuItemChecked(kMenuColourTags));
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(window->TagColourChooser(), chooser) << "made once";

    // A tag-hiding command refreshes the window: the chooser stays, with the document's switches.
    chooser->CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
    LetPostsArrive();
    window->HandleMenuCommand(100);
    EXPECT_TRUE(chooser->isVisible());
    ASSERT_EQ(chooser->CheckListBox1->count(), 2);
    EXPECT_EQ(chooser->CheckListBox1->item(1)->checkState(), Qt::Unchecked);
    window->HandleMenuCommand(100);

    // The descriptions the user asked for stay while the chooser stays open.
    chooser->ActionDescriptions->trigger();
    window->RefreshToolState(false);
    EXPECT_EQ(chooser->CheckListBox1->item(0)->text(), QStringLiteral("red words"));

    // Closing the result hides it; a switch without a result changes nothing.
    window->CloseData(true);
    EXPECT_FALSE(chooser->isVisible());
    window->TagColouring(kTagColouringAll, 0);
    EXPECT_EQ(window->Document(), nullptr);
}

TEST_F(MainWindowTagsTest, ASavedResultOpensWithTheChooserAndTheTagsSwitchedOffStayOff) {
    RunTime();
    TFormTagColourChooser* chooser = window->TagColourChooser();
    ASSERT_NE(chooser, nullptr);
    chooser->CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
    LetPostsArrive();
    const fs::path saved = corpus.Path() / "tags.conc";
    ASSERT_TRUE(window->Files().F2SaveFilenameAlreadyKnown(window->ConcordanceGrid(), UnicodeFromPath(saved)));
    window->CloseData(true);
    EXPECT_FALSE(chooser->isVisible());
    ASSERT_TRUE(window->Files().OpenNamedFile(UnicodeFromPath(saved))) << Asked();
    QApplication::processEvents();
    ASSERT_NE(window->Document(), nullptr);
    ASSERT_TRUE(Doc().DataHasColourTags);
    EXPECT_TRUE(Doc().ArrayOfSavedTags()[0].sem_colorir);
    ASSERT_TRUE(chooser->isVisible()) << "an open with saved tags shows the chooser";
    ASSERT_EQ(chooser->CheckListBox1->count(), 2);
    EXPECT_EQ(chooser->CheckListBox1->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(chooser->CheckListBox1->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(DrawnRunsColoured(kRed), 0);
    EXPECT_GT(DrawnRunsColoured(kWhite), 0);
}

TEST_F(MainWindowTagsTest, ASettingsChangeGivesTheChoosersRowsTheTextFontSizeAndRereadsTheSuitesColours) {
    RunTime();
    TFormTagColourChooser* chooser = window->TagColourChooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(chooser->isVisible());
    textsett_rec32 kept;
    GetTextSettings(kept);
    textsett_rec32 larger = kept;
    larger.Setfont_size(14);
    SetTextSettings(larger);
    TColoursAndTypefacesRec colours;
    GetDefaultColoursAndTypefaces(colours);
    const TColoursAndTypefacesRec kept_colours = colours;
    colours.Setdefault_text(0x00123456);
    SetDefaultColoursAndTypefaces(colours);
    window->SettingsChanged(233);
    EXPECT_EQ(chooser->CheckListBox1->font().pointSize(), 14);
    EXPECT_EQ(global_colours_and_typefaces().default_text(), 0x00123456u);
    SetTextSettings(kept);
    SetDefaultColoursAndTypefaces(kept_colours);
    window->SettingsChanged(233);
}

TEST_F(MainWindowTagsTest, TagsWithoutColoursOfTheirOwnShowNoChooser) {
    TTagsToKeepList keep(kToolConcordance, kEnglish, 1252);
    keep.AddFromTextLine(u"<red>");
    keep.AddFromTextLine(u"<blue>");
    ASSERT_TRUE(keep.SavedToTempfile());
    SetTagsWanted(true);
    RunTime();
    ASSERT_EQ(Doc().ArrayOfSavedTags().size(), 2u);
    EXPECT_FALSE(Doc().DataHasColourTags);
    SetMenuItemChecked(kMenuColourTags, false);
    window->HandleMenuCommand(kMenuColourTags);
    EXPECT_TRUE(window->TagColourChooser() == nullptr || !window->TagColourChooser()->isVisible());
}

// Commands 9 and 89 and sentence-only switched on over a grid reach the runtime's checkpoint,
// which notes them in the log.
TEST_F(MainWindowTagsTest, TheCommandsOfTheRuntimesCheckpointReachItFromTheMenu) {
    TTempFolder logs{"phrasel_yikes_window"};
    const fs::path log = logs.Path() / "run.log";
    SetLogFilename(log.u16string());
    SetLoggingOn(true);
    const auto yikes_lines = [&log] {
        const std::string text = SlurpFile(log);
        int32_t lines = 0;
        for (size_t at = text.find("Yikes\n"); at != std::string::npos; at = text.find("Yikes\n", at + 1))
            ++lines;
        return lines;
    };
    window->HandleMenuCommand(9);
    window->HandleMenuCommand(89);
    EXPECT_EQ(yikes_lines(), 2);
    RunTime();
    // A run reads the logging switch from the settings again.
    SetLogFilename(log.u16string());
    SetLoggingOn(true);
    const int32_t before = yikes_lines();
    window->HandleMenuCommand(101); // on
    EXPECT_TRUE(GetMenuItemChecked(101));
    EXPECT_EQ(yikes_lines(), before + 1);
    window->HandleMenuCommand(101); // off
    EXPECT_FALSE(GetMenuItemChecked(101));
    EXPECT_EQ(yikes_lines(), before + 1);
    ResetLoggingForTests();
}

} // namespace
} // namespace phrasel::testing_support
