// The sound-and-video window and the extra text grid on screen (offscreen): the buttons reach the
// logic and the labels show what it says; without the video library the window says so plainly;
// the extra grid shows one row per companion file, each in its language's direction, under the
// source text's name.

#include "ui/media_player_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/fake_media_player.h"
#include "platform/messages.h"
#include "ui/extra_text_grid_window.h"
#include "ui/qt_strings.h"

namespace phrasel {
namespace {

// Drives the media window with a fake player, and the extra text grid with lines given directly.
// Clicks sent to the window's own buttons pass through its logic to the fake, and the tests read
// back both the fake's fields and the labels. Buttons are found by their exact caption; a caption
// that matches nothing gives null, which the callers assert against before they click.
QPushButton* ButtonNamed(QWidget& w, const QString& text) {
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST(MediaPlayerWindowWidgetTest, TheButtonsDriveThePlayerAndTheLabelsFollow) {
    auto fake = std::make_unique<TFakeMediaPlayer>();
    // Bound before the move: the window takes ownership of the fake, and the test goes on setting
    // and reading its fields through this reference.
    TFakeMediaPlayer& player = *fake;
    TFormQBPasLibVCL window(std::move(fake), UnicodeString());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Sound and Video"));
    EXPECT_EQ(window.ButtonPause()->text(), ToQString(_QBResume));
    player.state = TPlayerState::plvPlayer_Playing;
    player.position_ms = 10000;
    QPushButton* faster = ButtonNamed(window, QStringLiteral("Faster"));
    ASSERT_NE(faster, nullptr);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(faster, Qt::LeftButton);
    EXPECT_EQ(window.LabelSpeed()->text(), QStringLiteral("115%"));
    QPushButton* forward = ButtonNamed(window, QStringLiteral("> 1sec"));
    ASSERT_NE(forward, nullptr);
    // Qt ignores a click on a disabled button, so the step buttons are enabled before one is
    // pressed.
    window.SetStepButtonsEnabled(true);
    QTest::mouseClick(forward, Qt::LeftButton);
    EXPECT_EQ(player.position_ms, 12000);
    QTest::mouseClick(window.ButtonPause(), Qt::LeftButton);
    EXPECT_EQ(player.state, TPlayerState::plvPlayer_Paused);
    EXPECT_EQ(window.ButtonPause()->text(), ToQString(_QBResume));
    // The tick is called by hand, so the test does not wait for a timer; the position of 12000 ms
    // then reads 00:00:12.
    window.Model().Timer1Timer();
    EXPECT_EQ(window.LabelTime()->text(), QStringLiteral("00:00:12"));
    EXPECT_EQ(window.TrackBar()->value(), 20);
}

TEST(MediaPlayerWindowWidgetTest, WithoutTheLibraryTheWindowSaysSo) {
    auto fake = std::make_unique<TFakeMediaPlayer>();
    fake->has_handle = false;
    TFormQBPasLibVCL window(std::move(fake), u"The video player library (libvlc.so.5) is not installed");
    EXPECT_FALSE(window.Model().OK_to_show_video());
    // The window is never shown, so isVisible would be false for both groups; isVisibleTo tells
    // what would appear if it were.
    EXPECT_FALSE(window.VideoGroup()->isVisibleTo(&window));
    EXPECT_TRUE(window.SoundGroup()->isVisibleTo(&window));
    EXPECT_TRUE(window.SoundStatus()->text().contains(QStringLiteral("libvlc.so.5")));
    EXPECT_FALSE(window.PlaySoundFile(u"/media/song.mp3", 0, 1000));
    EXPECT_TRUE(window.SoundStatus()->text().contains(QStringLiteral("/media/song.mp3")));
}

TEST(ExtraTextGridWindowTest, OneRowPerCompanionFileInItsLanguagesDirection) {
    TFormTextStringGridExtra window;
    // A tab parts the companion file's extension from its text; the second argument becomes the
    // window title.
    window.Addlines({u".en_srt\tIn the beginning", u".he_srt\tבראשית ברא"}, u"/corpus/genesis.txt");
    EXPECT_EQ(window.windowTitle(), QStringLiteral("/corpus/genesis.txt"));
    TTextStringGridVirtual& grid = window.TextStringGridVirtual1();
    EXPECT_EQ(grid.Languages(), 2);
    EXPECT_EQ(grid.RowCount(), 2);
    ASSERT_NE(grid.StringArray(), nullptr);
    EXPECT_FALSE((*grid.StringArray())[0].lang_and_colour.right_to_left);
    EXPECT_TRUE((*grid.StringArray())[1].lang_and_colour.right_to_left);
    window.ClearLines();
    EXPECT_EQ(grid.Languages(), 0);
    // One row after the reload shows that the two rows loaded before the clear do not linger.
    window.Addlines({u".fr_srt\tAu commencement"}, u"other");
    EXPECT_EQ(grid.RowCount(), 1);
}

} // namespace
} // namespace phrasel
