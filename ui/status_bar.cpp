#include "ui/status_bar.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include "ui/qt_strings.h"

namespace phrasel {

TStatusBarWidget::TStatusBarWidget(QWidget *parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("statusBar"));
    setSizeGripEnabled(false);
    fPanels.OnChanged = [this] { Refresh(); };
}

TStatusBarWidget::~TStatusBarWidget() {
    fPanels.OnChanged = nullptr;
}

QLabel *TStatusBarWidget::PanelLabel(int32_t n) const {
    if (n < 0 || static_cast<size_t>(n) >= fLabels.size())
        return nullptr;
    return fLabels[static_cast<size_t>(n)];
}

void TStatusBarWidget::Refresh() {
    while (static_cast<int32_t>(fLabels.size()) < fPanels.Count()) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("statusPanel%1").arg(fLabels.size()));
        label->installEventFilter(this);
        label->setMargin(2);
        addWidget(label);
        fLabels.push_back(label);
    }
    for (int32_t n = 0; n < fPanels.Count(); ++n) {
        const TStatusPanel &panel = fPanels.Panel(n);
        QLabel *label = fLabels[static_cast<size_t>(n)];
        label->setText(ToQString(panel.Text));
        label->setFixedWidth(panel.Width);
        label->setToolTip(fPanels.ShowHints() ? ToQString(panel.Hint) : QString());
        label->setAlignment((panel.Centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        label->setFrameStyle(panel.Style == TPanelStyle::WideText ? (QFrame::Panel | QFrame::Sunken)
                                                                  : (QFrame::StyledPanel | QFrame::Plain));
        label->setCursor(panel.Button ? Qt::PointingHandCursor : Qt::ArrowCursor);
        const bool highlighted = panel.Appearance == TPanelAppearance::Highlighted;
        label->setAutoFillBackground(highlighted);
        label->setBackgroundRole(highlighted ? QPalette::Highlight : QPalette::Window);
        label->setForegroundRole(highlighted ? QPalette::HighlightedText : QPalette::WindowText);
    }
}

bool TStatusBarWidget::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        for (size_t n = 0; n < fLabels.size(); ++n)
            if (fLabels[n] == watched && static_cast<int32_t>(n) < fPanels.Count() &&
                fPanels.Panel(static_cast<int32_t>(n)).Button) {
                emit panelClicked(static_cast<int>(n));
                return true;
            }
    }
    return QStatusBar::eventFilter(watched, event);
}

} // namespace phrasel
