/*
 * Draws the panel model as a row of labels and turns mouse releases on button panels into a
 * signal. The model's OnChanged leads to Refresh, which adds labels still lacking and copies every
 * panel's text, size and look again, so no change needs to be tracked singly. The label index is
 * the panel number throughout, for drawing and for clicks alike.
 */
#include "ui/status_bar.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "ui/qt_strings.h"

namespace phrasel {

namespace {

// A panel paints its own face, so that making labels transparent (the language font does) keeps
// a highlighted panel highlighted.
class TStatusPanelLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Returns early when nothing changes, because Refresh calls this for every panel at each model
    // change. The text role switches with the face, keeping the text legible on the selection
    // colour.
    void SetHighlighted(bool on) {
        if (on == fHighlighted)
            return;
        fHighlighted = on;
        setForegroundRole(on ? QPalette::HighlightedText : QPalette::WindowText);
        update();
    }
    bool Highlighted() const { return fHighlighted; }

protected:
    // The face is filled first and the base class then draws frame and text over it; the other
    // order would cover the text.
    void paintEvent(QPaintEvent* event) override {
        if (fHighlighted) {
            QPainter painter(this);
            painter.fillRect(contentsRect(), palette().color(QPalette::Highlight));
        }
        QLabel::paintEvent(event);
    }

private:
    bool fHighlighted = false;
};

} // namespace

TStatusBarWidget::TStatusBarWidget(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("statusBar"));
    setSizeGripEnabled(false);
    fPanels.OnChanged = [this] { Refresh(); };
}

TStatusBarWidget::~TStatusBarWidget() {
    // The callback captures this widget, so it is cut before the members and the base class are
    // torn down.
    fPanels.OnChanged = nullptr;
}

QLabel* TStatusBarWidget::PanelLabel(int32_t n) const {
    if (n < 0 || static_cast<size_t>(n) >= fLabels.size())
        return nullptr;
    return fLabels[static_cast<size_t>(n)];
}

bool TStatusBarWidget::PanelHighlighted(int32_t n) const {
    const QLabel* label = PanelLabel(n);
    // The cast holds because Refresh puts nothing but TStatusPanelLabel objects into fLabels.
    return label && static_cast<const TStatusPanelLabel*>(label)->Highlighted();
}

void TStatusBarWidget::Refresh() {
    // Labels are added and not removed, which suits a model whose panel count can only grow. The
    // bar is their parent and deletes them. After this loop each panel number below Count has a
    // label.
    while (static_cast<int32_t>(fLabels.size()) < fPanels.Count()) {
        auto* label = new TStatusPanelLabel(this);
        label->setObjectName(QStringLiteral("statusPanel%1").arg(fLabels.size()));
        label->installEventFilter(this);
        label->setMargin(2);
        addWidget(label);
        fLabels.push_back(label);
    }
    for (int32_t n = 0; n < fPanels.Count(); ++n) {
        const TStatusPanel& panel = fPanels.Panel(n);
        QLabel* label = fLabels[static_cast<size_t>(n)];
        label->setText(ToQString(panel.Text));
        label->setFixedWidth(panel.Width);
        label->setToolTip(fPanels.ShowHints() ? ToQString(panel.Hint) : QString());
        label->setAlignment((panel.Centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        label->setFrameStyle(panel.Style == TPanelStyle::WideText ? (QFrame::Panel | QFrame::Sunken)
                                                                  : (QFrame::StyledPanel | QFrame::Plain));
        label->setCursor(panel.Button ? Qt::PointingHandCursor : Qt::ArrowCursor);
        const bool highlighted = panel.Appearance == TPanelAppearance::Highlighted;
        static_cast<TStatusPanelLabel*>(label)->SetHighlighted(highlighted);
        // Starts from the label's present font, so a family or size set elsewhere survives and
        // only the weight follows the highlight.
        QFont font = label->font();
        font.setBold(highlighted);
        label->setFont(font);
    }
}

bool TStatusBarWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        // The button flag is read from the model at the moment of the click, so a panel switched
        // off stops reporting at once. A reported release is consumed here; others go on to the
        // base class.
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
