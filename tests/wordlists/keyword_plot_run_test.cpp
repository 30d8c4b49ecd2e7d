// Tests of ComputePlots: a one-text concordance of the key words gives the plot rows and the
// overall row; the concordance settings are as before afterwards, also after a failure; a missing
// text, several texts or a busy list give no plots.

#include "wordlists/keyword_plot_run.h"

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "documents/one_text_plot.h"
#include "engine/one_text_plot_runner.h"
#include "platform/conc_settings_rec.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "tests/support/temp_home.h"
#include "tests/wordlists/keyword_plot_test_support.h"
#include "tests/wordlists/wordlist_document_test_support.h"
#include "text/text_reader.h"
#include "wordlists/keyword_list.h"
#include "wordlists/keyword_plot.h"

namespace phrasel {
namespace {

// A UTF-8 text with its signature: a text the reader may be set to convert to UTF-16 on disk.
constexpr std::string_view kText = "\xEF\xBB\xBFthe cat sat on the mat. the cat ate, and the cat slept.";

// Runs ComputePlots with the real one-text runner on a short text in a temporary folder, and
// checks the plot rows, the flags and the settings left behind. SetUp builds a job that points to
// the fixture's key words, plots and settings, so tests change those members and call again. The
// runner, the dialog service and the concordance settings are shared by the whole process, which
// is why TearDown resets the first two and several tests check the third. Failures fall into two
// kinds: some empty the plots, while a busy list is left as it was.
class TComputePlotsTest : public testing::TKeywordPlotTest {
protected:
    void SetUp() override {
        TKeywordPlotTest::SetUp();
        InstallOneTextPlotRunner();
        auto dialogs = std::make_unique<TScriptedDialogService>();
        // The plain pointer is taken before ownership moves to the dialog service, so the tests
        // can still count the questions asked.
        fDialogs = dialogs.get();
        SetDialogService(std::move(dialogs));
        TConcSettingsRec32 conc = DefaultConcSettings();
        // A limit of one line and punctuation not skipped are values that can be recognised
        // afterwards, and the limit is low enough to cut cat's three hits if the run obeyed it.
        conc.Setentries_wanted(1);
        conc.Setskip_punctuation(false);
        SetConcSaveRec(conc);
        fKeys = std::make_unique<TKeyWordList>(EntriesClassOf<TKeyWordEntry>(), kToolKeyWords);
        fKeys->SetUnicode(true);
        // One word for each outcome: found, negative, keyness of exactly 0, and absent from the
        // text.
        testing_support::AddKeyWords(*fKeys, {{u"cat", 3, 1, 9.0f}, {u"the", 4, 900, -2.0f}, {u"mat", 1, 1, 0.0f},
                                              {u"dog", 1, 1, 5.0f}});
        fPlots = NewPlotList();
        // Set beforehand, so that a failed run has to clear it.
        fSettings.Setplots_computed(true);
        fJob.key_words = fKeys.get();
        fJob.plots = fPlots.get();
        fJob.settings = &fSettings;
        const std::filesystem::path text = fTemp.Path() / "text.txt";
        testing_support::SpitFile(text, kText);
        fJob.source_text_name = UnicodeFromPath(text);
    }
    void TearDown() override {
        SetOneTextPlotRunner({});
        ResetDialogsForTests();
        TKeywordPlotTest::TearDown();
    }
    // Expects the caller to have set the same two convert options before the run, since SetUp does
    // not set them.
    static void ExpectSettingsAsBefore() {
        TConcSettingsRec32 conc;
        GetConcSaveRec(conc);
        EXPECT_EQ(conc.entries_wanted(), 1);
        EXPECT_FALSE(conc.skip_punctuation());
        EXPECT_EQ(GetConvertTextFileOptions(), kConvertTextOffered | kConvertTextAlways);
    }

    TScriptedDialogService* fDialogs = nullptr;
    std::unique_ptr<TKeyWordList> fKeys;
    std::unique_ptr<TKWPlotList> fPlots;
    QB_keywords_settings_type32 fSettings = DefaultKeywordsSettings();
    TKeywordPlotsJob fJob;
};

TEST_F(TComputePlotsTest, PlotsTheKeyWordsOfKeynessZeroOrMoreAndRestoresTheSettings) {
    SetConvertTextFileOptions(kConvertTextOffered | kConvertTextAlways);
    ASSERT_TRUE(ComputePlots(fJob));
    EXPECT_TRUE(fSettings.plots_computed());
    ASSERT_EQ(fPlots->Count(), 2); // cat and mat; "the" is negative, "dog" has no hit
    EXPECT_TRUE(fPlots->ShowingOverallLine());
    const TKWPlot_entry_rec* cat = nullptr;
    const TKWPlot_entry_rec* mat = nullptr;
    // Rows are matched by word, so the test does not depend on their order.
    for (int32_t r = 0; r < fPlots->Count(); ++r) {
        const TKWPlot_entry_rec& rec = fPlots->PlotEntry(r)->data;
        (rec.w == u"cat" ? cat : mat) = &rec;
    }
    ASSERT_TRUE(cat && mat);
    EXPECT_EQ(cat->hits, 3); // beyond the line limit of 1 per search word
    EXPECT_FLOAT_EQ(cat->keyness, 9.0f);
    EXPECT_EQ(cat->plot_positions->Count(), 3);
    EXPECT_EQ(mat->hits, 1);
    // PlotData counts the overall line as row 0, whereas PlotEntry(0) is the first key word. Count
    // leaves the overall line out.
    const TKWPlot_entry_rec& overall = fPlots->PlotData(0);
    EXPECT_TRUE(overall.IsOverallEntry);
    // The sum of the rows: 3 for cat and 1 for mat.
    EXPECT_EQ(overall.hits, 4);
    EXPECT_EQ(overall.words_in_file, std::max(cat->words_in_file, mat->words_in_file));
    EXPECT_GT(fPlots->words_in_file, 0);
    ExpectSettingsAsBefore();
    // The text was read, never converted.
    EXPECT_EQ(testing_support::SlurpFile(PathFromUnicode(fJob.source_text_name)), kText);
}

TEST_F(TComputePlotsTest, NoPlotsWithoutAKeyWordFoundAndTheSettingsStillRestored) {
    SetConvertTextFileOptions(kConvertTextOffered | kConvertTextAlways);
    fKeys->Clear();
    testing_support::AddKeyWords(*fKeys, {{u"zebra", 1, 1, 3.0f}});
    // An old row is put in to show that a run which finds nothing still empties the list.
    AddRow(*fPlots, u"old", 1, 10, {1});
    EXPECT_FALSE(ComputePlots(fJob));
    EXPECT_FALSE(fSettings.plots_computed());
    EXPECT_EQ(fPlots->Count(), 0);
    ExpectSettingsAsBefore();
}

TEST_F(TComputePlotsTest, NoPlotsWithoutAnEngineToRunTheConcordance) {
    SetOneTextPlotRunner({});
    EXPECT_FALSE(ComputePlots(fJob));
    EXPECT_FALSE(fSettings.plots_computed());
    EXPECT_EQ(fPlots->Count(), 0);
}

TEST_F(TComputePlotsTest, AMissingTextIsReportedOnceAndGivesNoPlots) {
    SetConvertTextFileOptions(kConvertTextOffered | kConvertTextAlways);
    fJob.source_text_name = UnicodeFromPath(fTemp.Path() / "gone.txt");
    EXPECT_FALSE(ComputePlots(fJob));
    EXPECT_FALSE(ComputePlots(fJob));
    // The job remembers the failure in FailedToFindAText, so the second call fails without asking
    // again.
    EXPECT_EQ(fDialogs->Asked.size(), 1u);
    EXPECT_TRUE(fJob.FailedToFindAText);
    // With messages switched off the name of the text goes into the global failure message
    // instead. The switch is global and has to be put back.
    Global_run_without_error_messages() = true;
    EXPECT_FALSE(ComputePlots(fJob));
    EXPECT_NE(Global_FailureMessage().find(u"gone.txt"), UnicodeString::npos);
    Global_run_without_error_messages() = false;
    ExpectSettingsAsBefore();
}

TEST_F(TComputePlotsTest, SeveralTextsOrABusyListGiveNoPlots) {
    AddRow(*fPlots, u"old", 1, 10, {1});
    fSettings.Setseveral_texts(true);
    EXPECT_FALSE(ComputePlots(fJob));
    EXPECT_TRUE(fDialogs->Asked.empty());
    fSettings.Setseveral_texts(false);
    fPlots->SetListBusy(true);
    EXPECT_FALSE(ComputePlots(fJob));
    fPlots->SetListBusy(false);
    EXPECT_EQ(fPlots->Count(), 1);
    // Both refusals come before any work starts, so the old row and the flag from SetUp are still
    // there, unlike after a run that fails later.
    EXPECT_TRUE(fSettings.plots_computed());
}

} // namespace
} // namespace phrasel
