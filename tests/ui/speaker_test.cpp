// Reading a cell aloud through the speaker interface, and what happens without a speech engine.

#include "ui/speaker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "grid/result_grid.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "tests/grid/grid_test_support.h"

namespace phrasel {
namespace {

// Checks that SpeakALine hands a grid cell or a plain string to a speaker and tells by its result
// whether anything was spoken. The fake speaker keeps the UTF-8 text in place of sound, and a
// scripted dialog service keeps the message boxes, so the fixture's tests compare those two
// records. The dialog service has to be installed before a test speaks, because the path without
// an engine shows its message through it. The last test uses the Qt speaker itself and so can only
// ask for a steady answer.
class TFakeSpeaker : public TSpeaker {
public:
    bool Available() override { return available; }
    void Say(UnicodeStringView text) override { said.push_back(UnicodeToUTF8(text)); }
    bool available = true;
    std::vector<std::string> said;
};

class SpeakerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        script = new TScriptedDialogService;
        // The service now belongs to the dialog module; script is a borrowed pointer, to be used
        // only while that service stays installed.
        SetDialogService(std::unique_ptr<TDialogService>(script));
        grid.MatchGridToListType(0, 0, &list);
    }
    void TearDown() override { ResetDialogsForTests(); }

    TScriptedDialogService* script = nullptr;
    testing::TGridTestList list{5};
    TQBAdvStringGrid grid;
    TFakeSpeaker speaker;
};

TEST_F(SpeakerTest, ACellOrALineIsSpokenAndAnEmptyLineNotAtAll) {
    EXPECT_TRUE(SpeakALine(grid, 1, 2, speaker));
    EXPECT_TRUE(SpeakALine(u"the cat", speaker));
    EXPECT_FALSE(SpeakALine(u"", speaker));
    // Three calls leave two entries, because the empty line adds none. The word is built from the
    // list row behind grid row 2, since the two numberings need not agree.
    EXPECT_EQ(speaker.said, (std::vector<std::string>{"w" + std::to_string(grid.ListRowOfGridRow(2)), "the cat"}));
    EXPECT_TRUE(script->Asked.empty());
}

TEST_F(SpeakerTest, WithoutASpeechEngineTheUserIsToldAndNothingElseHappens) {
    speaker.available = false;
    EXPECT_FALSE(SpeakALine(grid, 1, 2, speaker));
    EXPECT_TRUE(speaker.said.empty());
    ASSERT_EQ(script->Asked.size(), 1u);
    EXPECT_EQ(UnicodeToUTF8(script->Asked[0].Request.Text), UnicodeToUTF8(_QBNoSpeechEngine));
}

TEST(QtSpeakerTest, AnswersWhetherAnEngineIsThereWithoutFailing) {
    TQtSpeaker speaker;
    // Whatever the machine has: asking twice gives the same answer.
    const bool available = speaker.Available();
    EXPECT_EQ(speaker.Available(), available);
}

} // namespace
} // namespace phrasel
