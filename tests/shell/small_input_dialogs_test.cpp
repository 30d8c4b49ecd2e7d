// The small input dialogs' models: remembered frequencies answer without the dialog, a line that
// holds no number asks again, an unanswered question gives -1; the column combo takes headings
// from the sixth on with its choice held to the items; the statistic combo and the file-name
// confirmation read and store the settings.

#include "shell/small_input_dialogs.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/conc_settings_rec.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

// A scripted dialog: counts its showings and answers with a frequency, or cancels (-1).
struct TScriptedFrequency {
    TScriptedFrequency(TFreqSpecifyModel& m, int32_t a) : model(m), answer(a) {}
    TFreqSpecifyModel& model;
    int32_t answer = -1;
    int32_t shown = 0;
    std::vector<int32_t> item_numbers;

    bool operator()() {
        ++shown;
        item_numbers.push_back(model.ItemNumber);
        if (answer < 0)
            return false;
        model.frequency = answer;
        model.Ok();
        return true;
    }
};

TEST(FreqSpecifyModelTest, ARememberedPhraseIsAnsweredWithoutTheDialog) {
    TFreqSpecifyModel model;
    TScriptedFrequency dialog{model, 120};
    int32_t asked = 0;
    EXPECT_EQ(model.FrequencyOf(u"in spite of", asked, std::ref(dialog)), 120);
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(model.Lines(), std::vector<UnicodeString>{u"in spite of=120"});
    dialog.answer = 999;
    EXPECT_EQ(model.FrequencyOf(u"in spite of", asked, std::ref(dialog)), 120);
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(model.frequency, 120); // the spin edit shows it
    EXPECT_EQ(asked, 2);
    // Another phrase is asked, with the running number of the question.
    EXPECT_EQ(model.FrequencyOf(u"as well as", asked, std::ref(dialog)), 999);
    EXPECT_EQ(dialog.item_numbers, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(model.Lines().size(), 2u);
    // Forgetting the answers asks again.
    model.ClearListbox();
    EXPECT_TRUE(model.Lines().empty());
    EXPECT_EQ(model.FrequencyOf(u"in spite of", asked, std::ref(dialog)), 999);
    EXPECT_EQ(dialog.shown, 3);
}

TEST(FreqSpecifyModelTest, ARememberedValueCountsOnlyAsAWholeNumber) {
    struct TCase {
        UnicodeString value;
        int32_t known;
    };
    const TCase cases[] = {{u"abc", 0},  {u"", 0},   {u"12.5", 0},         {u"99999999999", 0}, {u"0", 0},
                           {u"-4", -4}, {u"+7", 7}, {u"1000000", 1000000}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.value.begin(), c.value.end()));
        // A line "by and large=<value>" is made by asking for that text as a phrase once.
        TFreqSpecifyModel model;
        model.current_search_phrase = u"by and large=" + c.value;
        EXPECT_EQ(model.KnownFrequency(), 0);
        model.current_search_phrase = u"by and large";
        EXPECT_EQ(model.KnownFrequency(), c.known);
        EXPECT_EQ(model.item_index, 0);
        EXPECT_EQ(model.Lines().size(), 1u);
    }
}

TEST(FreqSpecifyModelTest, AnUnansweredQuestionGivesMinusOneAndIsAskedAgain) {
    TFreqSpecifyModel model;
    TScriptedFrequency dialog{model, -1};
    int32_t asked = 5;
    EXPECT_EQ(model.FrequencyOf(u"at all", asked, std::ref(dialog)), -1);
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(model.FrequencyOf(u"at all", asked, std::ref(dialog)), -1);
    EXPECT_EQ(dialog.shown, 2);
    // The phrase has one line, not one per question.
    EXPECT_EQ(model.Lines(), std::vector<UnicodeString>{u"at all"});
}

TEST(FreqSpecifyModelTest, APhraseHoldingAnEqualsSignIsFoundAgain) {
    TFreqSpecifyModel model;
    TScriptedFrequency dialog{model, 33};
    int32_t asked = 0;
    EXPECT_EQ(model.FrequencyOf(u"a = b", asked, std::ref(dialog)), 33);
    EXPECT_EQ(model.FrequencyOf(u"a = b", asked, std::ref(dialog)), 33);
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(model.Lines(), std::vector<UnicodeString>{u"a = b=33"});
}

TEST(CopyHeadingsTest, HeadingsFromTheSixthOnWithTheChoiceHeldToTheItems) {
    const std::vector<UnicodeString> five = {u"N", u"Concordance", u"Set", u"Tag", u"Word #"};
    EXPECT_TRUE(CopyHeadings(five, 0).items.empty());
    EXPECT_EQ(CopyHeadings(five, 0).item_index, -1);
    EXPECT_TRUE(CopyHeadings({}, 2).items.empty());

    std::vector<UnicodeString> eight = five;
    eight.insert(eight.end(), {u"MI", u"Z score", u"Dice"});
    struct TCase {
        int32_t default_column;
        int32_t chosen;
    };
    const TCase cases[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {100, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.default_column);
        const TComboChoices combo = CopyHeadings(eight, c.default_column);
        EXPECT_EQ(combo.items, (std::vector<UnicodeString>{u"MI", u"Z score", u"Dice"}));
        EXPECT_EQ(combo.item_index, c.chosen);
    }
}

TEST(RelationStatisticComboTest, SixStatisticsWithTheStoredOneChosen) {
    SetConcSaveRecRelationshipsProc(4);
    TComboChoices combo = FillRelationStatisticCombo();
    ASSERT_EQ(combo.items.size(), 6u);
    EXPECT_EQ(combo.items[0], u"MI");
    EXPECT_EQ(combo.items[4], u"log likelihood");
    EXPECT_EQ(combo.item_index, 4);
    // A stored byte outside 0 .. 5 chooses none.
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    settings.Set<uint8_t>(TConcSettingsRec32::kAssociationMeasureOffset, 9);
    SetConcSaveRec(settings);
    EXPECT_EQ(FillRelationStatisticCombo().item_index, -1);
}

TEST(CheckFilenameModelTest, OkStoresTheStatisticAndOnlyAnExistingFileIsKept) {
    SetConcSaveRecRelationshipsProc(0);
    const UnicodeString folder = GetUserReadWriteFolder();
    const UnicodeString list_name = folder + u"reference.wordlist";
    std::filesystem::create_directories(PathFromUnicode(folder));
    std::ofstream(PathFromUnicode(list_name)) << "words";
    SetKeywordsSettingsReferenceCorpus(list_name);

    const std::vector<UnicodeString> headings = {u"N", u"Word", u"With", u"Total", u"Left",
                                                 u"Right", u"Relation", u"Texts"};
    TCheckFilenameModel model;
    model.Prepare(&headings, 6);
    EXPECT_TRUE(model.for_grid);
    EXPECT_EQ(model.file_name, list_name);
    EXPECT_EQ(model.columns.items, (std::vector<UnicodeString>{u"Right", u"Relation", u"Texts"}));
    EXPECT_EQ(model.columns.item_index, 1);
    EXPECT_EQ(model.ColumnForRelation(), 6);
    model.statistics.item_index = 3;
    model.Ok();
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    EXPECT_EQ(settings.association_measure(), 3);

    model.file_name = folder + u"missing.wordlist";
    EXPECT_FALSE(model.KeepReferenceCorpus());
    EXPECT_EQ(GetKeywordsSettingsReferenceCorpus(), list_name);
    model.file_name = list_name;
    EXPECT_TRUE(model.KeepReferenceCorpus());

    // Not for a grid: no combos, no statistic stored.
    model.Prepare(nullptr, 6);
    EXPECT_FALSE(model.for_grid);
    EXPECT_TRUE(model.statistics.items.empty());
    model.Ok();
    GetConcSaveRec(settings);
    EXPECT_EQ(settings.association_measure(), 3);
}

} // namespace
} // namespace phrasel
