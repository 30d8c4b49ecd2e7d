#pragma once
// The text-line grid on screen: a Qt widget over a TTextStringGridVirtual (grid/text_line_grid.h),
// which keeps every decision. The widget is the grid's view: it hands the grid its client size
// and a measurer over the screen's font metrics, paints the visible cells from the grid's drawing
// operations (each text in its own font, direction and colours), keeps a vertical scroll bar on
// the grid's top row, and turns keys and the mouse into the grid's calls.

#include <QAbstractScrollArea>

#include <cstdint>
#include <functional>

#include "grid/text_line_grid.h"
#include "ui/grid_widget.h"

class QPainter;

namespace phrasel {

class TTextLineGridWidget : public QAbstractScrollArea, public TTextLineGridView {
public:
    // The grid is not owned and must outlive the widget; the widget becomes its view and measurer
    // until it goes.
    explicit TTextLineGridWidget(TTextStringGridVirtual& grid, QWidget* parent = nullptr);
    ~TTextLineGridWidget() override;

    TTextStringGridVirtual& Grid() { return fGrid; }
    const TQtTextMeasurer& Measurer() const { return fMeasurer; }

    // Call after the grid's texts were set up or changed: the scroll bar and a repaint.
    void GridChanged();
    // The visual style's colours (the control colour, the gradient's first colour) for the grid.
    void SetComponentStyle(uint8_t AStyle);
    // Paints every visible cell of a viewport of that size.
    void PaintCells(QPainter& painter, const QSize& size);

    // A drag began from the cell the grid recorded (drag_row, drag_col).
    std::function<void(int32_t drag_row, int32_t drag_col)> OnStartDrag;

    // TTextLineGridView
    void Repaint() override;
    void SetBusyCursor(bool busy) override;
    bool Showing() const override { return isVisible(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollBar();

    TTextStringGridVirtual& fGrid;
    TQtTextMeasurer fMeasurer;
    bool fSyncingScrollBar = false;
};

} // namespace phrasel
