/*
 * Connects a grid object, which holds the rows, the selection and the scroll position, to a Qt
 * viewport. Input events become calls on the grid; painting asks it for cell rectangles and has it
 * record drawing operations, which are then replayed on the painter. The scroll bar mirrors the
 * grid's top row: UpdateScrollBar copies it out, scrollContentsBy copies a user's move in, and
 * fSyncingScrollBar keeps the first from setting off the second.
 */
#include "ui/text_line_grid_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "ui/visual_styles.h"

namespace phrasel {

namespace {

QColor QtColourOfStored(TColor stored) {
    const TDrawColour c = DrawColourOf(stored);
    return QColor(c.Red(), c.Green(), c.Blue());
}

// Rows a wheel notch scrolls.
constexpr int32_t kWheelRows = 3;

} // namespace

TTextLineGridWidget::TTextLineGridWidget(TTextStringGridVirtual& grid, QWidget* parent)
    : QAbstractScrollArea(parent), fGrid(grid) {
    setObjectName(QStringLiteral("textLineGrid"));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fGrid.SetMeasurer(fMeasurer);
    fGrid.SetView(this);
    fGrid.SetClientSize(viewport()->width(), viewport()->height());
}

TTextLineGridWidget::~TTextLineGridWidget() {
    // The grid outlives the widget, so it must let go of the view and of fMeasurer before they are
    // destroyed.
    fGrid.SetView(nullptr);
    fGrid.ResetMeasurer();
}

void TTextLineGridWidget::GridChanged() {
    fGrid.SetClientSize(viewport()->width(), viewport()->height());
    UpdateScrollBar();
    viewport()->update();
}

void TTextLineGridWidget::SetComponentStyle(uint8_t AStyle) {
    fGrid.SetComponentStyle(AStyle, StyleControlColour(AStyle), StyleGradientFromColour(AStyle));
}

void TTextLineGridWidget::Repaint() {
    UpdateScrollBar();
    viewport()->update();
}

void TTextLineGridWidget::SetBusyCursor(bool busy) {
    if (busy)
        viewport()->setCursor(Qt::WaitCursor);
    else
        viewport()->unsetCursor();
}

// With 100 rows and 20 visible the range is 0 to 80; a grid that fits gets 0 to 0. The range goes
// before the value, which Qt cuts to the range in force. Either call can trigger scrollContentsBy,
// and without the flag a cut value would be written back as the grid's top row.
void TTextLineGridWidget::UpdateScrollBar() {
    fSyncingScrollBar = true;
    const int32_t page = std::max(1, fGrid.VisibleRowCount());
    verticalScrollBar()->setRange(0, std::max(0, fGrid.RowCount() - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setValue(fGrid.TopRow());
    fSyncingScrollBar = false;
}

void TTextLineGridWidget::scrollContentsBy(int /*dx*/, int /*dy*/) {
    if (fSyncingScrollBar)
        return;
    fGrid.SetTopRow(verticalScrollBar()->value());
    viewport()->update();
}

void TTextLineGridWidget::PaintCells(QPainter& painter, const QSize& size) {
    painter.fillRect(QRect(QPoint(0, 0), size), QtColourOfStored(fGrid.Color));
    if (fGrid.ColWidths(0) > 0)
        painter.fillRect(QRect(0, 0, fGrid.ColWidths(0), size.height()), QtColourOfStored(fGrid.FixedColor));
    TDrawingCanvas canvas(fMeasurer);
    for (int32_t r = fGrid.TopRow(); r < fGrid.RowCount(); ++r) {
        // Column 1 stands for the whole row here: an empty rectangle, or a top below the viewport,
        // ends the loop.
        const TPixelRect line = fGrid.CellRect(1, r);
        if (line.Empty() || line.top >= size.height())
            break;
        const bool highlighted = r == fGrid.Row() || fGrid.RowIsSelected(r);
        for (int32_t c = 0; c < fGrid.ColCount(); ++c) {
            const TPixelRect rect = fGrid.CellRect(c, r);
            if (!rect.Empty())
                fGrid.PaintCell(canvas, rect, c, r, highlighted);
        }
    }
    ReplayDrawOps(painter, canvas.Ops());
}

void TTextLineGridWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    PaintCells(painter, viewport()->size());
}

void TTextLineGridWidget::keyPressEvent(QKeyEvent* event) {
    // One row less than is visible, so a row of the old page stays in sight: 20 visible rows move
    // by 19.
    const int32_t page = std::max(1, fGrid.VisibleRowCount() - 1);
    int32_t row = fGrid.Row();
    switch (event->key()) {
    case Qt::Key_Up:
        row -= 1;
        break;
    case Qt::Key_Down:
        row += 1;
        break;
    case Qt::Key_PageUp:
        row -= page;
        break;
    case Qt::Key_PageDown:
        row += page;
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = fGrid.RowCount() - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // The inner max keeps the upper bound from going below 0, which std::clamp requires. In an
    // empty grid End asks for -1 and gets 0.
    fGrid.SetRow(std::clamp(row, 0, std::max(0, fGrid.RowCount() - 1)));
    event->accept();
}

void TTextLineGridWidget::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const QPoint p = event->position().toPoint();
    fGrid.MouseDown(p.x(), p.y(), event->button() == Qt::LeftButton);
}

void TTextLineGridWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // The handler is tested last, so the grid follows a move with the left button held even when
    // no drag handler is set.
    if ((event->buttons() & Qt::LeftButton) && fGrid.MouseMove(p.x(), p.y()) && OnStartDrag)
        OnStartDrag(fGrid.drag_row, fGrid.drag_col);
}

void TTextLineGridWidget::mouseReleaseEvent(QMouseEvent* /*event*/) {
    fGrid.MouseUp();
}

void TTextLineGridWidget::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y() / 120;
    // A notch is 120 units and positive means up: 240 asks for a top row 6 higher. UpdateScrollBar
    // then reads back the row the grid settled on.
    if (notches != 0)
        fGrid.SetTopRow(fGrid.TopRow() - notches * kWheelRows);
    UpdateScrollBar();
    viewport()->update();
    event->accept();
}

void TTextLineGridWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    fGrid.SetClientSize(viewport()->width(), viewport()->height());
    UpdateScrollBar();
}

} // namespace phrasel
