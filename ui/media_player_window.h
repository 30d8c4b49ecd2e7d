#pragma once
// The sound-and-video window ("Sound and Video") on screen: a thin view over the window's logic
// (shell/media_player_window.h). The group "Video" holds the surface the player draws into, the
// group "Sound" says what plays as sound (or that no player is there); the buttons, the position
// bar, the time and speed labels and the one-second timer hand everything to the logic.
//
// SoundAndVideoWindow() makes the window once, over the video library when it loads (the
// window then says plainly when it is missing), and keeps it for the process.

#include <QWidget>

#include <functional>
#include <memory>

#include "platform/media_player.h"
#include "shell/media_player_window.h"
#include "ui/stylable_form.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace phrasel {

inline constexpr int32_t kSoundAndVideoHelpContext = 5120;

class TFormQBPasLibVCL : public TTMSStylableForm, public TMediaPlayerView {
public:
    // load_error: why the video library is not there (shown in the group "Sound").
    TFormQBPasLibVCL(std::unique_ptr<TMediaPlayer> player, UnicodeString load_error,
                     QWidget* parent = nullptr);
    ~TFormQBPasLibVCL() override;

    TMediaPlayerWindowModel& Model() { return *fModel; }
    TMediaPlayer& Player() { return *fPlayer; }
    // The folders a media file may lie in: the texts' folders and the media folder setting.
    void SetAllowedFolders(std::vector<UnicodeString> folders) { fModel->SetAllowedFolders(std::move(folders)); }
    TStringIntAndBoolean PlayASoundOrVideoFile(UnicodeStringView fname, bool displaying, int32_t format,
                                               int32_t track, int32_t frame, int64_t starting,
                                               int64_t duration) {
        return fModel->PlayASoundOrVideoFile(fname, displaying, format, track, frame, starting, duration);
    }
    // Opens a help context; unset, the desktop's help viewer opens it.
    std::function<void(int32_t)> OnHelp;

    // TMediaPlayerView
    void ShowWindow() override;
    void ShowVideoGroup(bool video) override;
    void SetPauseCaption(UnicodeStringView caption) override;
    void SetStepButtonsEnabled(bool enabled) override;
    void SetTimeLabel(UnicodeStringView text) override;
    void SetSpeedLabel(UnicodeStringView text) override;
    void SetPositionBar(int32_t percent) override;
    void ProcessMessages() override;
    int64_t NowMs() override;
    bool PlaySoundFile(UnicodeStringView file, int64_t starting, int64_t duration) override;

    QPushButton* ButtonPause() const { return fButtonPause; }
    QLabel* LabelTime() const { return fLabelTime; }
    QLabel* LabelSpeed() const { return fLabelSpeed; }
    QLabel* SoundStatus() const { return fSoundStatus; }
    QSlider* TrackBar() const { return fTrackBar; }
    QGroupBox* VideoGroup() const { return fVideoGroup; }
    QGroupBox* SoundGroup() const { return fSoundGroup; }
    QTimer* Timer() const { return fTimer; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<TMediaPlayer> fPlayer;
    UnicodeString fLoadError;
    QGroupBox* fVideoGroup = nullptr;
    QWidget* fVideoSurface = nullptr;
    QGroupBox* fSoundGroup = nullptr;
    QLabel* fSoundStatus = nullptr;
    QPushButton* fButtonPause = nullptr;
    QPushButton* fButtonBack = nullptr;
    QPushButton* fButtonForward = nullptr;
    QPushButton* fButtonSlower = nullptr;
    QPushButton* fButtonFaster = nullptr;
    QSlider* fTrackBar = nullptr;
    QLabel* fLabelTime = nullptr;
    QLabel* fLabelSpeed = nullptr;
    QTimer* fTimer = nullptr;
    std::unique_ptr<TMediaPlayerWindowModel> fModel;
};

// The process's sound-and-video window, made on first use over the video library.
TFormQBPasLibVCL& SoundAndVideoWindow();
// The player the process's window is made over (tests: a fake player); unset, the video
// library's. Takes effect only before the window's first use.
using TMediaPlayerMaker = std::function<std::unique_ptr<TMediaPlayer>(UnicodeString* load_error)>;
void SetSoundAndVideoPlayerMaker(TMediaPlayerMaker maker);

} // namespace phrasel
