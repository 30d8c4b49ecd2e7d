// The batch set-up window's controls over its model.

#include "app/batch_setup_form.h"

#include <algorithm>

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dates.h"
#include "ui/file_name_edit.h"
#include "ui/qt_strings.h"

namespace phrasel {

namespace {

// Joins the batch set-up window's widgets to its model in both directions. ReadControls copies the
// folder and check boxes into the model, and Refresh copies the model's state back, with
// fRefreshing set so that the signals it causes are ignored. The model calls Refresh through
// OnChanged, while OK, Stop, the radio buttons and hiding the window are passed on to the model.
// ShowForRun opens the window and Finished closes it, using fFinishing to tell its own hide from
// one that must reach the model.
template <typename TWidget> TWidget* Named(TWidget* widget, const char* name, const char* hint = nullptr) {
    widget->setObjectName(QString::fromLatin1(name));
    if (hint)
        widget->setToolTip(QString::fromLatin1(hint));
    return widget;
}

} // namespace

TFormBatchProcessSetup::TFormBatchProcessSetup(QWidget* parent) : TTMSStylableForm(parent, Qt::Window) {
    setObjectName(QStringLiteral("FormBatchProcessSetup"));
    setWindowTitle(QStringLiteral("Batch Processing"));
    setProperty("helpContext", kBatchHelpTopic);

    auto* folder_label = new QLabel(QStringLiteral("folder:"), this);
    ElFolderNameEditBatch =
        Named(new TFileNameEdit(TFileNameEdit::TPathKind::kFolder, this), "ElFolderNameEditBatch");
    folder_label->setBuddy(ElFolderNameEditBatch);
    FolderButton = Named(new QToolButton(this), "FolderButton", "choose the folder");
    FolderButton->setText(QStringLiteral("..."));
    // Cancel gives an empty string, which leaves the edit as it was. Only the edit changes here;
    // the model takes the folder at the next ReadControls.
    connect(FolderButton, &QToolButton::clicked, this, [this] {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, QStringLiteral("folder:"), ElFolderNameEditBatch->text());
        if (!chosen.isEmpty())
            ElFolderNameEditBatch->setText(chosen);
    });

    CheckBoxZipToo = Named(new QCheckBox(QStringLiteral("zip them"), this), "CheckBoxZipToo",
                           "saves, then zips; needs temporary disk space");
    // "&&" shows one ampersand on a check box.
    CheckBoxKeepBoth = Named(new QCheckBox(QStringLiteral("keep both .zip && results"), this),
                             "CheckBoxKeepBoth", "requires double disk space");
    CheckBoxMinimalProcessing = Named(new QCheckBox(QStringLiteral("faster (minimal) processing"), this),
                                      "CheckBoxMinimalProcessing", "avoids computing plots etc.");
    RadioGroupTool = Named(new QGroupBox(this), "RadioGroupTool");
    auto* radio_layout = new QVBoxLayout(RadioGroupTool);
    for (int32_t i = 0; i < 3; ++i) {
        RadioItems[i] = new QRadioButton(ToQString(fModel.RBCaption[static_cast<size_t>(i)]), RadioGroupTool);
        RadioItems[i]->setObjectName(QStringLiteral("RadioItem%1").arg(i));
        radio_layout->addWidget(RadioItems[i]);
        // toggled fires for the button going off as well as the one going on. Moving from item 0
        // to item 2 signals both, but only the second passes the test, so the model hears
        // RadioClicked(2) once.
        connect(RadioItems[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on && !fRefreshing)
                fModel.RadioClicked(i);
        });
    }

    Label1 = Named(new QLabel(this), "Label1");
    // Two text lines plus 4 pixels: a line spacing of 16 gives 36, so the status may change
    // between one and two lines without moving the layout.
    Label1->setMinimumHeight(Label1->fontMetrics().lineSpacing() * 2 + 4);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ButtonOK = Named(new QPushButton(QStringLiteral("OK"), this), "ButtonOK");
    ButtonOK->setDefault(true);
    AdvGlowButtonStop = Named(new QPushButton(QStringLiteral("Stop"), this), "AdvGlowButtonStop");
    PCProgressBar1 = Named(new QProgressBar(this), "PCProgressBar1");
    PCProgressBar1->setTextVisible(true);

    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        // Typing in the folder edit is not connected to the model, so the text must be read here
        // before the model acts on OK.
        ReadControls();
        fModel.OkClicked();
        Refresh();
    });
    connect(AdvGlowButtonStop, &QPushButton::clicked, this, [this] {
        fModel.StopClicked();
        Refresh();
    });
    for (QCheckBox* box : {CheckBoxZipToo, CheckBoxKeepBoth, CheckBoxMinimalProcessing})
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!fRefreshing)
                ReadControls();
        });

    fModel.Owner = this;
    fModel.OnChanged = [this] { Refresh(); };
    // On Cancel the folder comes back empty and the result is false, so the result has to be
    // tested before the folder is used.
    fModel.OnChooseFolder = [this](UnicodeString& folder) {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Folder for temporary use while zipping"));
        folder = FromQString(chosen);
        return !chosen.isEmpty();
    };
    // Measured in Label1's font, so widths can be compared with StatusLineRoom, which is also in
    // pixels.
    fModel.TextWidth = [this](UnicodeStringView text) {
        return static_cast<int32_t>(Label1->fontMetrics().horizontalAdvance(ToQString(text)));
    };

    auto* folder_row = new QHBoxLayout;
    folder_row->addWidget(folder_label);
    folder_row->addWidget(ElFolderNameEditBatch, 1);
    folder_row->addWidget(FolderButton);
    auto* checks = new QVBoxLayout;
    checks->addWidget(CheckBoxZipToo);
    checks->addWidget(CheckBoxKeepBoth);
    checks->addWidget(CheckBoxMinimalProcessing);
    checks->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(checks);
    middle->addWidget(RadioGroupTool, 1);
    auto* bottom_row = new QHBoxLayout;
    bottom_row->addWidget(Label1, 1);
    bottom_row->addWidget(ButtonOK, 0, Qt::AlignTop);
    bottom_row->addWidget(AdvGlowButtonStop, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folder_row);
    layout->addLayout(middle);
    layout->addLayout(bottom_row);
    layout->addWidget(PCProgressBar1);
    resize(640, sizeHint().height());
    Refresh();
}

void TFormBatchProcessSetup::ReadControls() {
    fModel.FolderName = FromQString(ElFolderNameEditBatch->text());
    fModel.ZipToo = CheckBoxZipToo->isChecked();
    fModel.KeepBoth = CheckBoxKeepBoth->isChecked();
    fModel.MinimalProcessing = CheckBoxMinimalProcessing->isChecked();
}

void TFormBatchProcessSetup::MeasureStatusLine() {
    // Both widgets are children of the window, so their positions share one origin: a label at 9
    // and a button at 450 give 441. Before the layout has placed them the difference may be zero
    // or less, and the room is then 0.
    fModel.StatusLineRoom = std::max(0, ButtonOK->geometry().left() - Label1->geometry().left());
}

void TFormBatchProcessSetup::Refresh() {
    // Without this flag, a change of CheckBoxZipToo would run ReadControls while CheckBoxKeepBoth
    // still shows its old state, and so overwrite the model's KeepBoth before it had been shown.
    fRefreshing = true;
    ElFolderNameEditBatch->setText(ToQString(fModel.FolderName));
    CheckBoxZipToo->setChecked(fModel.ZipToo);
    CheckBoxZipToo->setEnabled(fModel.ZipTooEnabled);
    CheckBoxKeepBoth->setChecked(fModel.KeepBoth);
    CheckBoxKeepBoth->setEnabled(fModel.KeepBothEnabled);
    CheckBoxMinimalProcessing->setChecked(fModel.MinimalProcessing);
    CheckBoxMinimalProcessing->setEnabled(fModel.MinimalProcessingEnabled);
    RadioGroupTool->setTitle(ToQString(fModel.RadioCaption));
    RadioGroupTool->setEnabled(fModel.RadioEnabled);
    // The clamp keeps the index inside the three buttons: -1 becomes 0 and 5 becomes 2. Checking
    // one button unchecks the others of the group.
    RadioItems[std::clamp(fModel.RadioItem, 0, 2)]->setChecked(true);
    QString status = ToQString(fModel.StatusLine);
    // The model may part its lines with a carriage return; the label gets a line feed to break at.
    status.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Label1->setText(status);
    ButtonOK->setEnabled(fModel.OKEnabled);
    ButtonOK->setText(ToQString(fModel.OKCaption));
    const TBatchProgressBar& bar = fModel.Bar;
    // A QProgressBar whose minimum and maximum are both 0 shows a busy animation, so the maximum
    // is at least 1. It is set before the value, because QProgressBar ignores values outside its
    // range; with Max 5, a Position of 7 is shown as 5.
    PCProgressBar1->setMaximum(std::max(bar.Max, 1));
    PCProgressBar1->setValue(std::clamp(bar.Position, 0, std::max(bar.Max, 1)));
    PCProgressBar1->setFormat(bar.ShowText ? ToQString(bar.Text) : QString());
    PCProgressBar1->setTextVisible(bar.ShowText);
    fRefreshing = false;
}

void TFormBatchProcessSetup::ShowForRun() {
    // The model prepares itself for the new run first, so that Refresh shows the prepared state.
    fModel.Show(Now());
    Refresh();
    show();
    raise();
    activateWindow();
    // Showing the window brings the layout up to date, so the label and button are measured after
    // it.
    MeasureStatusLine();
}

void TFormBatchProcessSetup::PlaceTopRight() {
    const QScreen* on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (on == nullptr)
        return;
    const QRect work = on->availableGeometry();
    // QRect::right() is the last pixel inside, hence the 1 added: for a work area ending at 1919
    // and a frame 640 wide, the left edge is 1280 and the frame covers 1280 to 1919. The frame's
    // width counts the borders too.
    move(work.right() - frameGeometry().width() + 1, work.top());
}

void TFormBatchProcessSetup::Finished() {
    // hide() delivers hideEvent before it returns, so the flag must be set before the call and may
    // be cleared right after it.
    fFinishing = true;
    fModel.Finished();
    hide();
    fFinishing = false;
    Refresh();
}

void TFormBatchProcessSetup::hideEvent(QHideEvent* event) {
    // Spontaneous hide events come from the window system, for instance on minimising, and do not
    // count as the window being closed.
    if (!fFinishing && !event->spontaneous())
        fModel.Hidden();
    TTMSStylableForm::hideEvent(event);
}

void TFormBatchProcessSetup::keyPressEvent(QKeyEvent* event) {
    // With no help handler set, F1 falls through to the base class like other keys.
    if (event->key() == Qt::Key_F1 && OnHelp) {
        OnHelp(kBatchHelpTopic);
        return;
    }
    TTMSStylableForm::keyPressEvent(event);
}

void TFormBatchProcessSetup::resizeEvent(QResizeEvent* event) {
    TTMSStylableForm::resizeEvent(event);
    // A resize moves the OK button, and with it the room for the status line.
    MeasureStatusLine();
}

} // namespace phrasel
