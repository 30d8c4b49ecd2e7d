// Tests of the getting-started wizard's model: the labels for 0, 1 and n texts, OK and the three
// radio buttons, horizons, quoting of tag marks, lemma forms listed once, search words from a
// file, the paste-character popup, and the history files (newest first, once each, written
// atomically, read back in every encoding a text file may have).

#include "shell/start_wizard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/lemmatiser.h"
#include "platform/settings_library.h"
#include "tests/engine/conc_document_test_support.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::SlurpFile;
using testing_support::SpitFile;

// Runs a TStartWizardModel with no window behind it and checks what it shows, posts, stores and
// writes to disk. Wizard() builds the model on first use, over a history folder below the
// temporary one, a port that records start messages in fPosted, and the fixture's fChosen list. A
// test fills the boxes, calls FormShow, EditChange and ButtonOKClick, then reads the model's
// public fields, fPosted and the record that GetConcSaveRec fetches. Because the build is lazy, a
// test can prepare texts or history files first. Resetting fWizard gives a fresh model over the
// same folder. The history reader ParseHistoryFile is tested separately on plain byte strings.
class StartWizardTest : public phrasel::testing::TDocumentTest {
protected:
    void SetUp() override {
        TDocumentTest::SetUp();
        // The path is only put together here, not created, so a test that needs a file in it
        // beforehand creates the folder itself.
        fHistory = fTemp.Path() / "history";
    }
    void TearDown() override {
        // The model goes first: it points at fChosen, and its port's callback holds this fixture.
        // The lemma list is loaded into a slot outside the fixture, so it is cleared too, or a
        // later test would start with it loaded.
        fWizard.reset();
        ClearOne(kToolConcordance, kLemmaList);
        TDocumentTest::TearDown();
    }
    TStartWizardModel& Wizard() {
        if (!fWizard) {
            TStartWizardPort port;
            port.HistoryFolder = UnicodeFromPath(fHistory);
            // Records instead of starting a run, so a test can check the arguments and also that
            // nothing was posted.
            port.PostStartRun = [this](uint32_t wparam, int64_t type) { fPosted.emplace_back(wparam, type); };
            fWizard = std::make_unique<TStartWizardModel>(std::move(port));
            // Set as a pointer, so texts chosen after the model is built are seen without
            // rebuilding it. It also means fChosen must outlive the model.
            fWizard->ChosenFiles = &fChosen;
        }
        return *fWizard;
    }
    // The typed texts of the search items.
    std::vector<UnicodeString> Typed() {
        // Filled in item order, so comparing the result checks the order and any duplicates as
        // well as the words.
        std::vector<UnicodeString> typed;
        for (int32_t i = 0; i < Wizard().SearchWordItems.Count(); ++i)
            typed.push_back(Wizard().SearchWordItems.SearchWordPointer(i)->typed_in_widestr);
        return typed;
    }
    // ASSERT_TRUE needs a function returning void. On failure it leaves only this helper; the
    // calling test is marked failed but goes on.
    static void Set(std::string_view section, std::string_view key, UnicodeStringView value) {
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue(section, key, value));
    }

    fs::path fHistory;
    std::unique_ptr<TStartWizardModel> fWizard;
    // The wparam and type of each start message, oldest first.
    std::vector<std::pair<uint32_t, int64_t>> fPosted;
};

TEST_F(StartWizardTest, LabelsAndOKFollowTheNumberOfTexts) {
    struct TCase {
        int texts;
        bool ok;
        TWizardPage page;
        const char16_t* label_texts;
        const char16_t* label_make;
        bool batch;
        const char16_t* button;
    };
    // Three texts stand for any number above one. The single text is named in both labels, and
    // only the row with several texts has the batch label enabled.
    const TCase cases[] = {
        {0, false, TWizardPage::Texts, u"Choose the texts for the concordance", u"", false, u"Choose texts now"},
        {1, true, TWizardPage::SearchWord, u"You have 1 texts chosen (t0.txt)", u"Make a file from t0.txt", false,
         u"Change the selection"},
        {3, true, TWizardPage::SearchWord, u"You have 3 texts chosen", u"You can make one concordance per text",
         true, u"Change the selection"},
    };
    for (const TCase& c : cases) {
        // A new model for each row, so that the page, labels and flags cannot be left over from
        // the row before. fChosen is shared between rows and has to be emptied separately.
        fWizard.reset();
        fChosen.ClearThem();
        for (int i = 0; i < c.texts; ++i)
            Choose("t" + std::to_string(i) + ".txt", "time after time\n");
        Wizard().FormShow();
        SCOPED_TRACE(c.texts);
        EXPECT_EQ(Wizard().OKEnabled, c.ok);
        EXPECT_EQ(Wizard().LabelMake1Enabled, c.ok);
        EXPECT_EQ(Wizard().ActivePage, c.page);
        EXPECT_EQ(Wizard().LabelTexts, c.label_texts);
        EXPECT_EQ(Wizard().LabelMake1, c.label_make);
        EXPECT_EQ(Wizard().LabelBatchEnabled, c.batch);
        EXPECT_EQ(Wizard().ChooseTextsCaption, c.button);
        EXPECT_TRUE(Wizard().Already_Used);
    }
}

TEST_F(StartWizardTest, DroppedFilesAndFoldersJoinTheChosenTexts) {
    Wizard().FormShow();
    const UnicodeString one = WriteText("one.txt", "time\n");
    WriteText("folder/two.txt", "time\n");
    WriteText("folder/deeper/three.txt", "time\n");
    // The count is 1 for the single file, 2 for the folder, which is searched in its subfolders
    // too, and 0 for the path that does not exist. The missing path does not stop the others from
    // being added.
    EXPECT_EQ(Wizard().AddDroppedTexts({one, UnicodeFromPath(fTemp.Path() / "texts" / "folder"),
                                        UnicodeFromPath(fTemp.Path() / "nowhere.txt")}),
              3);
    EXPECT_EQ(fChosen.FileCount(), 3);
    // FormShow ran before any text was there, so the label and OK must be brought up to date by
    // the drop itself.
    EXPECT_EQ(Wizard().LabelTexts, u"You have 3 texts chosen");
    EXPECT_TRUE(Wizard().OKEnabled);
}

TEST_F(StartWizardTest, OKWithoutASearchWordStaysAndPostsNothing) {
    Choose("a.txt", "time\n");
    Wizard().FormShow();
    // Three blanks count as no search word. The text is put straight into the box without
    // EditChange, so the OK click has to find this out for itself.
    Wizard().Box(TWizardBox::SearchWords).Text = u"   ";
    EXPECT_FALSE(Wizard().ButtonOKClick());
    EXPECT_TRUE(fPosted.empty());
}

TEST_F(StartWizardTest, TheRadioButtonsPostTheStartMessage) {
    struct TCase {
        TWizardRun run;
        // No value means that OK succeeds but no message is posted.
        std::optional<uint32_t> wparam;
        bool sw_batch;
    };
    // Both batch runs post 1, so the message alone cannot tell them apart; SWBatch does that.
    const TCase cases[] = {{TWizardRun::One, 0, false},
                           {TWizardRun::TextBatch, 1, false},
                           {TWizardRun::SWBatch, 1, true},
                           {TWizardRun::None, std::nullopt, false}};
    Choose("a.txt", "time\n");
    for (const TCase& c : cases) {
        fPosted.clear();
        Wizard().FormShow();
        // The blanks around the word must be gone both in the search items and in the stored
        // settings, which are compared with the bare word below.
        Wizard().EditChange(TWizardBox::SearchWords, u" time ");
        Wizard().Run = c.run;
        EXPECT_TRUE(Wizard().ButtonOKClick());
        if (c.wparam) {
            ASSERT_EQ(fPosted.size(), 1u);
            EXPECT_EQ(fPosted[0].first, *c.wparam);
            EXPECT_EQ(fPosted[0].second, 10);
        } else {
            EXPECT_TRUE(fPosted.empty());
        }
        // One model serves all the rows, so the last row also shows that the SWBatch set by the
        // row before it goes back to false.
        EXPECT_EQ(Wizard().SWBatch, c.sw_batch);
        EXPECT_EQ(Wizard().RunItems().SWBatch, c.sw_batch);
        EXPECT_EQ(Typed(), std::vector<UnicodeString>{u"time"});
        TConcSettingsRec32 shared;
        GetConcSaveRec(shared);
        EXPECT_EQ(shared.search_words(), u"time");
    }
}

TEST_F(StartWizardTest, HorizonsL5AndR3AreStoredWithTheContextWord) {
    Choose("a.txt", "time\n");
    Wizard().FormShow();
    // The index in the list is the horizon itself: entry 5 is L5 and entry 3 on the right is R3.
    // With 26 entries the last index is 25, so the click on 26 further down is one past the end
    // and must leave the 3 chosen before it.
    EXPECT_EQ(Wizard().HorizonItems(kHorizonLeft).size(), 26u);
    EXPECT_EQ(Wizard().HorizonItems(kHorizonLeft)[5], u"L5");
    EXPECT_EQ(Wizard().HorizonItems(kHorizonRight)[3], u"R3");
    EXPECT_EQ(Wizard().BlockerItems().size(), 7u);
    Wizard().ListboxContextSpanClick(kHorizonLeft, 5);
    Wizard().ListboxContextSpanClick(kHorizonRight, 3);
    Wizard().ListboxContextSpanClick(kHorizonRight, 26); // outside the list: nothing
    Wizard().Blocker = 2;
    Wizard().EditChange(TWizardBox::SearchWords, u"time");
    Wizard().EditChange(TWizardBox::ContextWords, u"after");
    Wizard().EditChange(TWizardBox::ExclusionWords, u"before");
    ASSERT_TRUE(Wizard().ButtonOKClick());
    TConcSettingsRec32 shared;
    GetConcSaveRec(shared);
    EXPECT_EQ(shared.context_horizons(kHorizonLeft), 5);
    EXPECT_EQ(shared.context_horizons(kHorizonRight), 3);
    EXPECT_EQ(shared.context_barrier_level(), 2);
    // The test sets neither flag itself; both follow from there being words in the context and
    // exclusion boxes.
    EXPECT_EQ(shared.context_flag(), 1);
    EXPECT_TRUE(shared.exclusion_flag());
    EXPECT_EQ(shared.context_words(), u"after");
    EXPECT_EQ(Wizard().ContextWordItems.Count(), 1);
    EXPECT_EQ(Wizard().ExclusionWordItems.Count(), 1);
    // One flat list in a fixed order: search words, then a heading and the context words, then a
    // heading and the exclusion words.
    EXPECT_EQ(Wizard().Chosen, (std::vector<UnicodeString>{u"time", u"Context:", u"after", u"Excluding:", u"before"}));

    // Without context and exclusion words neither is wanted, and no item of the last run stays.
    Wizard().EditChange(TWizardBox::ContextWords, u"");
    Wizard().EditChange(TWizardBox::ExclusionWords, u"");
    ASSERT_TRUE(Wizard().ButtonOKClick());
    // Fetched again, as the record still holds what the first OK stored.
    GetConcSaveRec(shared);
    EXPECT_EQ(shared.context_flag(), 0);
    EXPECT_FALSE(shared.exclusion_flag());
    EXPECT_EQ(Wizard().ContextWordItems.Count(), 0);
    EXPECT_EQ(Wizard().ExclusionWordItems.Count(), 0);
}

TEST_F(StartWizardTest, TagMarksAreQuotedUnlessTheUserSaysYesAskedOncePerChange) {
    Choose("a.txt", "time\n");
    Wizard().FormShow();
    fDialogs->Answers = {TModalResult::No};
    Wizard().EditChange(TWizardBox::SearchWords, u"<time");
    ASSERT_TRUE(Wizard().CollectWizardChoices());
    // After No, just the mark is put in quotes; the word after it stays as typed.
    EXPECT_EQ(Wizard().Box(TWizardBox::SearchWords).Text, u"\"<\"time");
    ASSERT_TRUE(Wizard().CollectWizardChoices()); // unchanged box: not asked again
    EXPECT_EQ(fDialogs->Asked.size(), 1u);

    fDialogs->Answers = {TModalResult::Yes};
    // The same text as the first time, but EditChange counts it as a new change, so the question
    // comes again and the total goes from 1 to 2. After Yes the mark stays bare.
    Wizard().EditChange(TWizardBox::SearchWords, u"<time");
    ASSERT_TRUE(Wizard().CollectWizardChoices());
    EXPECT_EQ(Wizard().Box(TWizardBox::SearchWords).Text, u"<time");
    EXPECT_EQ(fDialogs->Asked.size(), 2u);
}

TEST_F(StartWizardTest, LemmaFormsAreListedOnceAndOnlyWhenTheListIsWanted) {
    const UnicodeString lemmas = WriteText("lemmas.txt", "time -> times, timed\n");
    // Loading the list is not enough to use it: the search items stay empty below until the
    // settings say that it is wanted.
    ASSERT_TRUE(LoadedOne(kToolConcordance, lemmas, kLemmaList, nullptr, nullptr, 1033));
    Choose("a.txt", "time\n");
    Wizard().AutoLemma = true;
    Wizard().FormShow();
    Wizard().EditChange(TWizardBox::SearchWords, u"time");
    EXPECT_EQ(Typed(), std::vector<UnicodeString>{}) << "the lemma list is not wanted yet";

    Set("tool 1", "lemma_list_wanted", u"true");
    Set("tool 1", "lemma_list_file", lemmas);
    ASSERT_TRUE(Wizard().CollectWizardChoices());
    // The typed word comes first, then its forms in the order of the list's line.
    EXPECT_EQ(Typed(), (std::vector<UnicodeString>{u"time", u"times", u"timed"}));
    // Goes through the same word again with its forms already present; three items rather than
    // five show that none is added twice.
    Wizard().ListChoices(true);
    Wizard().EditChange(TWizardBox::SearchWords, u"time");
    EXPECT_EQ(Typed(), (std::vector<UnicodeString>{u"time", u"times", u"timed"}));
    // Item 1 is "times", which came from the list and is marked so, to tell it from a typed word.
    EXPECT_TRUE(Wizard().SearchWordItems.SearchWordPointer(1)->auto_lemma_added);
    EXPECT_EQ(Wizard().Chosen, (std::vector<UnicodeString>{u"time", u"times", u"timed"}));
    TConcSettingsRec32 shared;
    ASSERT_TRUE(Wizard().ButtonOKClick());
    GetConcSaveRec(shared);
    EXPECT_TRUE(shared.lemma_search());
}

TEST_F(StartWizardTest, SearchWordsFromAFileAndTheirClearing) {
    Choose("a.txt", "time\n");
    Wizard().FormShow();
    // A file that cannot be read leaves the button and the box as they were, so the user can still
    // type a word.
    Wizard().SWFileName = UnicodeFromPath(fTemp.Path() / "missing.txt");
    Wizard().ButtonSWsFromFileClick();
    EXPECT_EQ(Wizard().SWFileButtonCaption, u"Load");
    EXPECT_TRUE(Wizard().Box(TWizardBox::SearchWords).Enabled);

    Wizard().SWFileName = WriteText("words.txt", "time\nafter\n");
    // The same button loads and clears. Its caption tells which comes next, and the 2 is the
    // number of words read. While a file's words are in use the box is disabled.
    Wizard().ButtonSWsFromFileClick();
    EXPECT_EQ(Wizard().SWFileButtonCaption, u"Clear 2");
    EXPECT_FALSE(Wizard().Box(TWizardBox::SearchWords).Enabled);
    EXPECT_EQ(GetConcordanceSWFilename(), Wizard().SWFileName);
    Wizard().Box(TWizardBox::SearchWords).Text = u"";
    ASSERT_TRUE(Wizard().CollectWizardChoices()) << "the file's words are enough";
    EXPECT_EQ(Typed(), (std::vector<UnicodeString>{u"time", u"after"}));

    // Cleared, the file's words give way to the box's word.
    Wizard().ButtonSWsFromFileClick();
    EXPECT_EQ(Wizard().SWFileButtonCaption, u"Load");
    // Only "clock" may come out: words of the file still held after the clearing would show up
    // beside it.
    Wizard().Box(TWizardBox::SearchWords).Text = u"clock";
    ASSERT_TRUE(Wizard().CollectWizardChoices());
    EXPECT_EQ(Typed(), std::vector<UnicodeString>{u"clock"});
}

TEST_F(StartWizardTest, ThePopupOffersTheCharacterToPasteOnce) {
    Wizard();
    // This character lies above U+FFFF and takes two UTF-16 units, so code that kept a single unit
    // would paste half of it.
    SetTempOne32char(0x1F600);
    Wizard().AddAnySingleCharsToPopupMenu();
    Wizard().AddAnySingleCharsToPopupMenu();
    // The character's own item stands first, and the second pastes the clipboard text handed in.
    // The second call replaced or kept the first item rather than adding a third.
    ASSERT_EQ(Wizard().PopupItems.size(), 2u);
    EXPECT_EQ(Wizard().PopupItems[0].Caption, u"Paste \U0001F600");
    EXPECT_EQ(Wizard().PasteTextOf(0, u"clip"), u"\U0001F600") << "the whole character, not half of it";
    EXPECT_EQ(Wizard().PasteTextOf(1, u"clip"), u"clip");
    Wizard().FPopupActive = true;
    SetTempOne32char(u'é');
    Wizard().AddAnySingleCharsToPopupMenu();
    EXPECT_EQ(Wizard().PopupItems.size(), 2u) << "not while the popup is shown";
}

TEST_F(StartWizardTest, HistoriesAreWrittenNewestFirstOnceEachAndReadBack) {
    Choose("a.txt", "time\n");
    // The search history goes from time to clock, time; then to time, clock, as a repeated word
    // moves to the front; then to hour, time, clock, with the blanks trimmed off.
    for (const char16_t* word : {u"time", u"clock", u"time", u" hour "}) {
        Wizard().FormShow();
        Wizard().EditChange(TWizardBox::SearchWords, word);
        Wizard().EditChange(TWizardBox::ContextWords, u"after");
        ASSERT_TRUE(Wizard().ButtonOKClick());
        ASSERT_TRUE(Wizard().SaveHistoryLists());
    }
    const std::string bytes = SlurpFile(fHistory / "recent_search_words.txt");
    EXPECT_EQ(bytes, EncodeUTF16LEWithBOM(u"hour\r\ntime\r\nclock\r\n"));
    EXPECT_EQ(SlurpFile(fHistory / "recent_context_words.txt"), EncodeUTF16LEWithBOM(u"after\r\n"));
    // A box that was never filled still gets its file, holding the byte order mark alone.
    EXPECT_EQ(SlurpFile(fHistory / "recent_exclusion_words.txt"), EncodeUTF16LEWithBOM(u""));
    for (const auto& e : fs::directory_iterator(fHistory))
        EXPECT_EQ(e.path().extension(), ".txt") << "no temporary file is left: " << e.path();

    // A new wizard reads them back and starts from the newest search word.
    fWizard.reset();
    // No FormShow is called here: building the model is enough to read the files and fill the box.
    EXPECT_EQ(Wizard().Box(TWizardBox::SearchWords).History,
              (std::vector<UnicodeString>{u"hour", u"time", u"clock"}));
    EXPECT_EQ(Wizard().Box(TWizardBox::SearchWords).Text, u"hour");
    TConcSettingsRec32 shared;
    GetConcSaveRec(shared);
    EXPECT_EQ(shared.search_words(), u"hour");
}

TEST_F(StartWizardTest, AFailedHistoryWriteKeepsTheOldFileAndSaysSo) {
    fs::create_directories(fHistory);
    // Must be on disk before the first Wizard() call below, because the model reads its histories
    // when it is built.
    SpitFile(fHistory / "recent_search_words.txt", EncodeUTF16LEWithBOM(u"old\r\n"));
    fs::create_directories(fHistory / "recent_context_words.txt"); // a folder where the file goes
    Wizard().Box(TWizardBox::SearchWords).Text = u"new";
    Wizard().Box(TWizardBox::ContextWords).Text = u"after";
    // One file that cannot be written makes the whole result false, yet the search words are still
    // saved, with the new word ahead of the old one.
    EXPECT_FALSE(Wizard().SaveHistoryLists());
    EXPECT_EQ(SlurpFile(fHistory / "recent_search_words.txt"), EncodeUTF16LEWithBOM(u"new\r\nold\r\n"));
    EXPECT_TRUE(fs::is_directory(fHistory / "recent_context_words.txt"));
}

TEST(HistoryFileTest, EveryEncodingOfATextFileIsReadBack) {
    auto utf16be = [](std::u16string_view s) {
        std::string out = "\xFE\xFF";
        for (char16_t c : s) {
            // High byte first, so that é, U+00E9, becomes 00 E9.
            out += static_cast<char>(c >> 8);
            out += static_cast<char>(c & 0xFF);
        }
        return out;
    };
    std::string utf16le_plain;
    AppendUTF16LE(utf16le_plain, u"caf\u00e9\r\ntime\r\n");
    // In the 8-bit row E9 followed by a line end is not valid UTF-8, so the reader has to fall
    // back to a code page. The unmarked UTF-8 row has no final line end, and its last line must
    // still count. The UTF-8 mark is a literal of its own because the letters c, a and f are hex
    // digits and would be read as part of the escape.
    const std::pair<const char*, std::string> cases[] = {
        {"UTF-16 LE with a mark", EncodeUTF16LEWithBOM(u"caf\u00e9\r\ntime\r\n")},
        {"UTF-16 BE with a mark", utf16be(u"caf\u00e9\r\ntime\r\n")},
        {"UTF-16 LE without a mark", utf16le_plain},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" "caf\xC3\xA9\ntime\n"},
        {"UTF-8 without a mark", "caf\xC3\xA9\ntime"},
        {"8-bit", "caf\xE9\r\ntime\r\n"},
        {"blanks, empty lines and repeats", "  caf\xC3\xA9 \n\n\ntime\r\ncaf\xC3\xA9\n time\n"},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_EQ(ParseHistoryFile(bytes), (std::vector<UnicodeString>{u"caf\u00e9", u"time"})) << what;
    EXPECT_TRUE(ParseHistoryFile("").empty());
}

} // namespace
} // namespace phrasel
