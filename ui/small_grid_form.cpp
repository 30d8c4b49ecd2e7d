// The modal showing, help and language font of the small grid dialogs.

#include "ui/small_grid_form.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>

#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "ui/language_font.h"
#include "ui/visual_styles.h"

namespace phrasel {

// Runs a form as a modal dialog inside a local event loop. Execute shows the form and waits in the
// loop; Finish or a close event puts the answer in fAccepted and quits the loop, after which
// Execute hides the form and returns that answer. fLoop is non-null just while Execute runs, and
// tells Finish whether to quit a loop or merely hide the form.
TSmallGridForm::TSmallGridForm(QWidget* parent, Qt::WindowFlags flags) : TTMSStylableForm(parent, flags) {}

bool TSmallGridForm::Execute() {
    // A nested call is refused: it would overwrite fLoop, and the outer loop could no longer be
    // ended.
    if (fLoop != nullptr)
        return false;
    fAccepted = false;
    QEventLoop loop;
    fLoop = &loop;
    // Qt applies a change of modality when the window is next shown, so it is set before show()
    // and put back after hide().
    setWindowModality(Qt::ApplicationModal);
    show();
    loop.exec();
    fLoop = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    return fAccepted;
}

void TSmallGridForm::Finish(bool ok) {
    fAccepted = ok;
    if (fLoop != nullptr)
        fLoop->quit();
    else
        hide();
}

QPushButton* TSmallGridForm::NewButton(const QString& caption, const QString& name, bool is_default) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setDefault(is_default);
    return button;
}

QPushButton* TSmallGridForm::NewHelpButton() {
    fHelpButton = NewButton(QStringLiteral("Help"), QStringLiteral("BtnHelp"));
    connect(fHelpButton, &QPushButton::clicked, this, [this] { AskForHelp(); });
    return fHelpButton;
}

QPushButton* TSmallGridForm::NewCancelButton() {
    QPushButton* button = NewButton(QStringLiteral("Cancel"), QStringLiteral("BtnCancel"));
    connect(button, &QPushButton::clicked, this, [this] { Finish(false); });
    return button;
}

QHBoxLayout* TSmallGridForm::ButtonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // One order in every dialog: the answers as given, Cancel after them, Help last.
    const auto rank = [this](const QPushButton* button) {
        if (button == fHelpButton)
            return 2;
        return button->objectName() == QStringLiteral("BtnCancel") ? 1 : 0;
    };
    // Three passes keep the given order within each rank: Help, OK, Cancel comes out as OK,
    // Cancel, Help.
    for (int r = 0; r <= 2; ++r)
        for (QPushButton* button : buttons)
            if (rank(button) == r)
                row->addWidget(button);
    return row;
}

void TSmallGridForm::AskForHelp() {
    if (OnHelp)
        OnHelp(fHelpTopic);
}

void TSmallGridForm::showEvent(QShowEvent* event) {
    textsett_rec32 settings;
    GetTextSettings(settings);
    ApplyLanguageFontToComponents(this, LanguageFontOf(settings), StyleFontColour(CurrentTMSStyle()));
    if (fHelpButton != nullptr)
        fHelpButton->setVisible(static_cast<bool>(OnHelp));
    TTMSStylableForm::showEvent(event);
}

void TSmallGridForm::closeEvent(QCloseEvent* event) {
    // A running Execute has to be released here, or it would go on waiting with its window gone.
    if (fLoop != nullptr) {
        fAccepted = false;
        fLoop->quit();
    }
    event->accept();
}

void TSmallGridForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Goes through close(), so closeEvent ends a modal showing with false, as the window's
        // close button does.
        close();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        AskForHelp();
        return;
    }
    TTMSStylableForm::keyPressEvent(event);
}

} // namespace phrasel
