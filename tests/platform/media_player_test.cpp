// The media player's library pieces: versions compare by number; without the video library the
// player says plainly that it is missing and does nothing.

#include "platform/media_player.h"

#include <gtest/gtest.h>

namespace phrasel {
namespace {

// The leading digits of each dotted part are compared as numbers, so 10.0 beats 2.0.4. Parts left
// out count as 0, and text after the numbers is ignored: "3.0.21 Vetinari" ranks as 3.0.21, and
// "abc" equals "0".
TEST(CompareVersionsTest, ComparesTheDottedNumbersNumerically) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int32_t expected;
    } const cases[] = {
        {u"2.0.10", u"2.0.4", 1}, {u"10.0", u"2.0.4", 1},   {u"2.0.4", u"2.0.4", 0},
        {u"2.0", u"2.0.0", 0},    {u"2.0.3", u"2.0.4", -1}, {u"3.0.21 Vetinari", u"2.0.4", 1},
        {u"", u"2.0.4", -1},      {u"abc", u"0", 0},        {u"2.1.0-git", u"2.0.99", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareVersions(c.a, c.b), c.expected);
        // Swapping the arguments must flip the sign exactly, which also holds the result to -1, 0
        // or 1.
        EXPECT_EQ(CompareVersions(c.b, c.a), -c.expected);
    }
}

TEST(VideoLibraryPlayerTest, AMissingLibrarySaysSoAndThePlayerDoesNothing) {
    UnicodeString error;
    std::unique_ptr<TMediaPlayer> player = MakeVideoLibraryPlayer(&error);
    ASSERT_NE(player, nullptr);
    // The checks below hold only where the library cannot be loaded, so a machine that has it
    // skips them.
    if (player->HasHandle())
        GTEST_SKIP() << "the video library is installed here";
    EXPECT_NE(error.find(u"video player library"), UnicodeString::npos);
    EXPECT_TRUE(player->Version().empty());
    EXPECT_FALSE(player->Play(u"/nonexistent.avi"));
    EXPECT_FALSE(player->IsPlay());
    EXPECT_EQ(player->GetState(), TPlayerState::plvPlayer_Error);
    player->Pause();
    player->Stop();
    EXPECT_EQ(player->GetVideoLenInMs(), 0);
}

} // namespace
} // namespace phrasel
