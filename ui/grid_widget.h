#pragma once
// The result grid on screen: a Qt widget over a TQBAdvStringGrid (grid/result_grid.h).
// The grid keeps every decision; the widget only shows what it says and hands it the user's input:
//   TGridTableModel  a table model over every grid row (title lines, the heading row, the list's
//                    rows) that asks the grid for each cell when it is read; nothing is copied
//   TGridWidget      the view: the fixed rows and columns stay put while the rest scrolls from the
//                    grid's top row and left column; widths and heights are the grid's (width 0
//                    hides a column); every visible cell is painted through the grid's cell painter
//                    as drawing operations and replayed with a QPainter; Qt's key, mouse, wheel,
//                    drag and resize events become the grid's plain calls
//   TQtTextMeasurer  the drawing operations' measurer over QFontMetrics
//   ReplayDrawOps    the drawing operations onto a QPainter

#include <QAbstractScrollArea>
#include <QAbstractTableModel>
#include <QFont>
#include <QFontMetrics>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "grid/cell_painting.h"
#include "grid/drawing_ops.h"
#include "grid/grid_input.h"
#include "grid/grid_ports.h"
#include "grid/result_grid.h"

class QPainter;

namespace phrasel {

// The Qt font of a drawing font (point size, style).
QFont QtFontOf(const TDrawFont& font);

// Measures text with the font metrics of the screen, as ReplayDrawOps draws it.
class TQtTextMeasurer : public TTextMeasurer {
public:
    TTextSize Measure(const TDrawFont& font, UnicodeStringView text) const override;

private:
    // Painting measures run after run in one font; the last font's metrics are kept.
    const QFontMetrics& MetricsOf(const TDrawFont& font) const;
    mutable std::optional<TDrawFont> fLastFont;
    mutable std::unique_ptr<QFontMetrics> fMetrics;
};

// Draws the operations in their order. Text is drawn as given, left to right: the painters hand
// it over already in drawing order, so Qt must not reorder runs of the other direction again.
void ReplayDrawOps(QPainter& painter, const std::vector<TDrawOp>& ops);

// The grid's key code of a Qt key (kKeyNone when the grid has none): keypad digits are told
// apart from the main keyboard's.
uint16_t GridKeyOfQtKey(int key, Qt::KeyboardModifiers modifiers);
TShiftState GridShiftOf(Qt::KeyboardModifiers modifiers);

// Every grid row and column as a table; the display text of a cell is its record formatted by
// the grid, asked for when it is read.
class TGridTableModel : public QAbstractTableModel {
public:
    explicit TGridTableModel(TQBAdvStringGrid& grid, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The grid was bound to another list or changed its row or column count.
    void GridReset();

private:
    TQBAdvStringGrid& fGrid;
};

class TGridWidget : public QAbstractScrollArea, public TGridViewPort {
public:
    // The grid is not owned and must outlive the widget; the widget becomes its view port.
    explicit TGridWidget(TQBAdvStringGrid& grid, QWidget* parent = nullptr);
    ~TGridWidget() override;

    TQBAdvStringGrid& Grid() { return fGrid; }
    TGridTableModel& Model() { return fModel; }
    TGridCellPainter& CellPainter() { return fPainter; }
    const TQtTextMeasurer& Measurer() const { return fMeasurer; }

    // Call after the grid was bound or its counts changed: the model, the scroll bars and a repaint.
    void GridChanged();

    // Makes the heading row as tall as its tallest wrapped heading (at least the grid's fixed row
    // height); true when its height changed. Painting calls it first.
    bool FitHeadingRow();
    // Paints every visible cell (and the grid lines between them) of a viewport of that size.
    void PaintCells(QPainter& painter, const QSize& size);
    // The drawing operations of one cell in its rectangle (what PaintCells replays).
    void CellOps(TDrawingCanvas& canvas, int32_t ACol, int32_t ARow);

    // A drag that became one was dropped on a data cell: the dragged row and the target row
    // (grid rows). The owner joins them; the grid's drag ends either way.
    std::function<void(int32_t from_row, int32_t to_row)> OnRowDropped;

    // How near to a heading cell's right edge a press starts resizing that column.
    static constexpr int32_t kSizingMargin = 3;

    // TGridViewPort
    void Invalidate() override;
    void SetCursor(TGridCursor cursor) override;
    void FocusGrid() override;
    int32_t TextHeight(const TGridFont& font, UnicodeStringView text) override;
    void FitColumnsToHeadings() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The column whose right edge in the fixed rows is under x (-1 when none).
    int32_t SizingColumnAt(int32_t x, int32_t y) const;
    // Rows (columns) that fit after the fixed ones in the viewport from the top row (left column).
    int32_t VisibleScrollingRows() const;
    int32_t VisibleScrollingCols() const;
    // Moves the current cell to a row and column (kept inside), scrolling it into view.
    void MoveTo(int32_t ACol, int32_t ARow);
    void ScrollIntoView(int32_t ACol, int32_t ARow);
    void UpdateScrollBars();

    TQBAdvStringGrid& fGrid;
    TGridTableModel fModel;
    TQtTextMeasurer fMeasurer;
    TGridCellPainter fPainter;
    int32_t fSizingCol = -1;
    int32_t fSizingStartX = 0;
    int32_t fSizingStartWidth = 0;
    bool fSyncingScrollBars = false;
};

} // namespace phrasel
