#pragma once
// The status bar of the main window: shows a TStatusPanels (ui/status_panels.h) as a row of
// panels and repaints whenever the model changes. Wide panels have a sunken frame, compact ones a
// plain one; a highlighted panel shows the selection colours; a click on a panel that is a button
// is reported by panelClicked.

#include <vector>

#include <QStatusBar>

#include "ui/status_panels.h"

class QLabel;

namespace phrasel {

class TStatusBarWidget : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBarWidget(QWidget* parent = nullptr);
    ~TStatusBarWidget() override;

    TStatusPanels& Panels() { return fPanels; }
    // The label of panel n (object name "statusPanel<n>"), null past the panels.
    QLabel* PanelLabel(int32_t n) const;
    // Whether panel n is shown highlighted.
    bool PanelHighlighted(int32_t n) const;

signals:
    void panelClicked(int panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();

    TStatusPanels fPanels;
    std::vector<QLabel*> fLabels;
};

} // namespace phrasel
