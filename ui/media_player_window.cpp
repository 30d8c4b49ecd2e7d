// The sound-and-video window: its controls, laid out and handed to the window's logic.
#include "ui/media_player_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/messages.h"
#include "shell/help_topics.h"
#include "ui/help_viewer.h"
#include "ui/qt_strings.h"

namespace phrasel {

namespace {

// Starts on the first call, so the first reading is about 0 and only differences between readings
// mean anything. Unlike the time of day, it does not jump when the system clock is set.
QElapsedTimer& SteadyClock() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}

} // namespace

// Takes over the player, which must not be null even when the library failed to load: it is
// dereferenced for the model below. An empty load_error makes the window show a general text
// instead.
TFormQBPasLibVCL::TFormQBPasLibVCL(std::unique_ptr<TMediaPlayer> player, UnicodeString load_error,
                                   QWidget* parent)
    : TTMSStylableForm(parent, Qt::Window), fPlayer(std::move(player)), fLoadError(std::move(load_error)) {
    setWindowTitle(QStringLiteral("Sound and Video"));
    SetHelpContext(*this, kSoundAndVideoHelpContext);

    fVideoGroup = new QGroupBox(QStringLiteral("Video"), this);
    fVideoSurface = new QWidget(fVideoGroup);
    // Gives the surface a native window of its own, whose id the player receives below to draw
    // into.
    fVideoSurface->setAttribute(Qt::WA_NativeWindow);
    fVideoSurface->setAutoFillBackground(true);
    QPalette black = fVideoSurface->palette();
    black.setColor(QPalette::Window, Qt::black);
    fVideoSurface->setPalette(black);
    fVideoSurface->setMinimumSize(320, 180);
    auto* video_layout = new QVBoxLayout(fVideoGroup);
    video_layout->addWidget(fVideoSurface, 1);

    fSoundGroup = new QGroupBox(QStringLiteral("Sound"), this);
    fSoundStatus = new QLabel(fSoundGroup);
    fSoundStatus->setWordWrap(true);
    fSoundStatus->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* sound_layout = new QVBoxLayout(fSoundGroup);
    sound_layout->addWidget(fSoundStatus);
    fSoundGroup->hide();

    fButtonPause = new QPushButton(this);
    fButtonBack = new QPushButton(QStringLiteral("< 1sec"), this);
    fButtonForward = new QPushButton(QStringLiteral("> 1sec"), this);
    fButtonSlower = new QPushButton(QStringLiteral("Slower"), this);
    fButtonFaster = new QPushButton(QStringLiteral("Faster"), this);
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    // Both step buttons stay disabled until SetStepButtonsEnabled is called.
    fButtonBack->setEnabled(false);
    fButtonForward->setEnabled(false);
    fTrackBar = new QSlider(Qt::Horizontal, this);
    // The track bar counts in percent, both for SetPositionBar and for the value passed to
    // TrackbarClick.
    fTrackBar->setRange(0, 100);
    fLabelTime = new QLabel(this);
    fLabelSpeed = new QLabel(this);
    // Room for a full time text, so that the layout does not shift as the label changes.
    fLabelTime->setMinimumWidth(fLabelTime->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00 ")));

    auto* side = new QVBoxLayout;
    side->addWidget(fLabelTime);
    side->addWidget(fLabelSpeed);
    side->addStretch(1);
    side->addWidget(help);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {fButtonPause, fButtonBack, fButtonForward, fButtonSlower, fButtonFaster})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* groups = new QVBoxLayout;
    groups->addWidget(fVideoGroup, 1);
    groups->addWidget(fSoundGroup);
    auto* top = new QHBoxLayout;
    top->addLayout(groups, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    layout->addWidget(fTrackBar);

    // The model gets this window as its view, and the view's methods use the labels, buttons and
    // groups without a null check, so the controls must exist before it.
    fModel = std::make_unique<TMediaPlayerWindowModel>(*fPlayer, *this);
    if (!fModel->OK_to_show_video()) {
        fSoundStatus->setText(ToQString(
            fLoadError.empty() ? UnicodeString(u"The video player library is not usable: no video can be played.")
                               : fLoadError));
        ShowVideoGroup(false);
    }
    // winId creates the native window when needed, so it is asked for only when video can be
    // shown; otherwise the player gets 0.
    fPlayer->SetVideoWindow(fModel->OK_to_show_video() ? static_cast<uint64_t>(fVideoSurface->winId()) : 0);

    connect(fButtonPause, &QPushButton::clicked, this, [this] { fModel->ButtonPauseClick(); });
    connect(fButtonBack, &QPushButton::clicked, this, [this] { fModel->ButtonBack1SecClick(); });
    connect(fButtonForward, &QPushButton::clicked, this, [this] { fModel->ButtonForward1SecClick(); });
    connect(fButtonSlower, &QPushButton::clicked, this, [this] { fModel->AdvGlowButtonSlowerClick(); });
    connect(fButtonFaster, &QPushButton::clicked, this, [this] { fModel->AdvGlowButtonFasterClick(); });
    connect(help, &QPushButton::clicked, this, [this] {
        // An installed OnHelp replaces the built-in help; the viewer made otherwise lives only for
        // this call.
        if (OnHelp) {
            OnHelp(kSoundAndVideoHelpContext);
        } else {
            TDesktopHelpViewer viewer;
            HandleAHelpFileChoice(kSoundAndVideoHelpContext, &viewer);
        }
    });
    connect(fTrackBar, &QSlider::sliderPressed, this, [this] { fModel->TrackbarMouseDown(); });
    // The final position is handed over before the model hears that the mouse is up. valueChanged
    // would not do here: it also reports the changes made by SetPositionBar, which would then look
    // like the user's moves.
    connect(fTrackBar, &QSlider::sliderReleased, this, [this] {
        fModel->TrackbarClick(fTrackBar->value());
        fModel->TrackbarMouseUp();
    });
    // Covers page steps, from a click beside the handle or the page keys. Qt emits actionTriggered
    // before value() is updated, so the read waits for the next turn of the event loop; reading at
    // once would give the old position. Other actions, such as single steps, are not passed on
    // here.
    connect(fTrackBar, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub)
            QTimer::singleShot(0, this, [this] { fModel->TrackbarClick(fTrackBar->value()); });
    });
    // Ticks once a second from construction on, whether the window is visible or not.
    fTimer = new QTimer(this);
    fTimer->setInterval(1000);
    connect(fTimer, &QTimer::timeout, this, [this] { fModel->Timer1Timer(); });
    fTimer->start();
    resize(560, 420);
}

// Covers a window destroyed without being closed. After a close FormClose runs a second time, so
// it must bear repeated calls. The child widgets still exist here, since QWidget's destructor
// deletes them later, so the model can still reach the view.
TFormQBPasLibVCL::~TFormQBPasLibVCL() {
    fModel->FormClose();
}

void TFormQBPasLibVCL::ShowWindow() {
    show();
    raise();
}

// One group replaces the other, so the two are not shown together.
void TFormQBPasLibVCL::ShowVideoGroup(bool video) {
    fVideoGroup->setVisible(video);
    fSoundGroup->setVisible(!video);
}

void TFormQBPasLibVCL::SetPauseCaption(UnicodeStringView caption) {
    fButtonPause->setText(ToQString(caption));
}

void TFormQBPasLibVCL::SetStepButtonsEnabled(bool enabled) {
    fButtonBack->setEnabled(enabled);
    fButtonForward->setEnabled(enabled);
}

void TFormQBPasLibVCL::SetTimeLabel(UnicodeStringView text) {
    fLabelTime->setText(ToQString(text));
}

void TFormQBPasLibVCL::SetSpeedLabel(UnicodeStringView text) {
    fLabelSpeed->setText(ToQString(text));
}

// QSlider limits the value to its range, so 130 shows as 100. Setting it triggers neither
// sliderReleased nor actionTriggered, so it does not seek in the player.
void TFormQBPasLibVCL::SetPositionBar(int32_t percent) {
    fTrackBar->setValue(percent);
}

// Lets a waiting caller keep the window alive: handles events for about 20 ms at most, then sleeps
// 10 ms so that a loop does not load the processor. Clicks, timer ticks and a close can run inside
// this call, so the caller's state may have changed when it returns.
void TFormQBPasLibVCL::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
}

int64_t TFormQBPasLibVCL::NowMs() {
    return SteadyClock().elapsed();
}

// Shows the reason and the file on two lines, the load error first when there is one, and answers
// false in every case so that the caller knows nothing is playing.
bool TFormQBPasLibVCL::PlaySoundFile(UnicodeStringView file, int64_t, int64_t) {
    // No player for sound is built in besides the video library.
    UnicodeString why = fLoadError.empty() ? UnicodeString(u"The video player library is not usable.") : fLoadError;
    fSoundStatus->setText(ToQString(why + u"\n" + UnicodeString(file) + u" can't be played."));
    show();
    return false;
}

// SoundAndVideoWindow keeps its pointer after a close, so the window must only be hidden; deleting
// it on close would leave that pointer dangling.
void TFormQBPasLibVCL::closeEvent(QCloseEvent* event) {
    fModel->FormClose();
    event->accept();
}

namespace {
// A static inside a function is built on first use, so a maker can be set even during the start-up
// of other static objects.
TMediaPlayerMaker& PlayerMaker() {
    static TMediaPlayerMaker maker;
    return maker;
}
} // namespace

// Takes effect only before the first call of SoundAndVideoWindow, which makes its player once.
void SetSoundAndVideoPlayerMaker(TMediaPlayerMaker maker) { PlayerMaker() = std::move(maker); }

// Made on the first call, which needs a running QApplication, and shared by later calls. It is
// held by a plain pointer, so no widget is destroyed after the application object at program end.
TFormQBPasLibVCL& SoundAndVideoWindow() {
    static TFormQBPasLibVCL* window = [] {
        UnicodeString error;
        // An installed maker goes before the video library. Either can leave its reason in error,
        // which then becomes the window's load error.
        std::unique_ptr<TMediaPlayer> player =
            PlayerMaker() ? PlayerMaker()(&error) : MakeVideoLibraryPlayer(&error);
        return new TFormQBPasLibVCL(std::move(player), std::move(error));
    }();
    return *window;
}

} // namespace phrasel
