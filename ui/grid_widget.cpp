/*
 * Shows the result grid in a scrolling Qt widget and passes keys, mouse and wheel on to it. The
 * grid object holds the state (current cell, selection, top row, left column, sizes); the widget
 * reads it when painting and changes it through the grid's own methods, then syncs the scroll bars
 * and queues a repaint. Painting goes cell by cell: the cell painter records operations on a
 * canvas and ReplayDrawOps turns them into QPainter calls. Measuring and drawing send text through
 * the same override step, so that measured and drawn strings agree. The table model offers the
 * same cells to Qt without keeping a copy.
 */
#include "ui/grid_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <type_traits>

#include "ui/qt_strings.h"

namespace phrasel {

namespace {

QColor QtColourOf(TDrawColour c) {
    return QColor(c.Red(), c.Green(), c.Blue());
}

QRect QtRectOf(const TPixelRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// Left-to-right override ... pop: Qt shapes the text but keeps its order as given.
constexpr char16_t kLeftToRightOverride = u'\u202D';
constexpr char16_t kPopDirectionalFormatting = u'\u202C';

// Characters that Qt's bidirectional reordering would move: right-to-left letters (also those
// beyond the basic plane, by their high surrogates) and the explicit direction marks.
bool MayBeReordered(UnicodeStringView text) {
    // The test is per UTF-16 unit, so a high surrogate alone decides: U+1E900 is stored as D83A
    // DD00 and is caught by its first unit. A false hit costs just the slower path, while a miss
    // would let Qt change the order.
    for (const char16_t c : text)
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
            (c >= 0xD802 && c <= 0xD803) || (c >= 0xD83A && c <= 0xD83B) || (c >= 0x200E && c <= 0x200F) ||
            (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            return true;
    return false;
}

// Text that could be reordered is wrapped in an override, so that the order stays as given;
// other text stays plain (Qt's faster path).
QString UnderOverride(UnicodeStringView text) {
    if (!MayBeReordered(text))
        return ToQString(text);
    QString s;
    // The two extra places are for the override and its pop, so the appends below need not
    // reallocate.
    s.reserve(static_cast<qsizetype>(text.size()) + 2);
    s += QChar(kLeftToRightOverride);
    s += ToQString(text);
    s += QChar(kPopDirectionalFormatting);
    return s;
}

// The Qt fonts of the drawing fonts met so far, with their ascent and height (a grid uses two or
// three fonts; painting must not build them again for every run of text).
struct TCachedFont {
    TDrawFont font;
    QFont qfont;
    int ascent = 0;
    int height = 0;
};

// Looks the font up by value and builds it on a miss. The reference points into a static vector
// that the next call may grow or clear, so use it before calling again and don't store it. The
// vector has no lock, so calls must stay on one thread.
const TCachedFont& CachedFont(const TDrawFont& font) {
    static std::vector<TCachedFont> cache;
    for (const TCachedFont& c : cache)
        if (c.font == font)
            return c;
    constexpr size_t kMostFonts = 16;
    // At 16 fonts the whole cache is dropped instead of one entry being chosen; the fonts still in
    // use are built again when next met.
    if (cache.size() >= kMostFonts)
        cache.clear();
    TCachedFont c;
    c.font = font;
    c.qfont = QtFontOf(font);
    const QFontMetrics m(c.qfont);
    c.ascent = m.ascent();
    c.height = m.height();
    cache.push_back(std::move(c));
    return cache.back();
}

// Pixels a wheel step scrolls, in rows.
constexpr int32_t kWheelRows = 3;
// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

} // namespace

QFont QtFontOf(const TDrawFont& font) {
    QFont f(ToQString(font.name));
    // Qt refuses a point size of zero or less, so such sizes become 1.
    f.setPointSize(std::max<int32_t>(1, font.size));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikeout);
    return f;
}

// Keeps the metrics of the last font asked for, as runs of text tend to share one. The reference
// holds until a call with a different font replaces the object.
const QFontMetrics& TQtTextMeasurer::MetricsOf(const TDrawFont& font) const {
    if (!fMetrics || !fLastFont || !(*fLastFont == font)) {
        fMetrics = std::make_unique<QFontMetrics>(QtFontOf(font));
        fLastFont = font;
    }
    return *fMetrics;
}

TTextSize TQtTextMeasurer::Measure(const TDrawFont& font, UnicodeStringView text) const {
    const QFontMetrics& m = MetricsOf(font);
    // Empty text is 0 wide but keeps the font's height, so an empty line still takes up its room.
    // The width is taken of the overridden string, the one that ReplayDrawOps draws.
    return TTextSize{text.empty() ? 0 : m.horizontalAdvance(UnderOverride(text)), m.height()};
}

// Plays the operations in order, later ones over earlier ones. The local font remembers what was
// last set on the painter, which saves a setFont for consecutive texts in one font; it is emptied
// after a restore, when the painter's font may be another.
void ReplayDrawOps(QPainter& painter, const std::vector<TDrawOp>& ops) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setLayoutDirection(Qt::LeftToRight);
    std::optional<TDrawFont> font;
    for (const TDrawOp& op : ops)
        std::visit(
            [&](const auto& o) {
                using T = std::decay_t<decltype(o)>;
                if constexpr (std::is_same_v<T, TTextOp>) {
                    const TCachedFont& cached = CachedFont(o.look.font);
                    if (!font || !(*font == o.look.font)) {
                        painter.setFont(cached.qfont);
                        font = o.look.font;
                    }
                    const QString text = UnderOverride(o.text);
                    if (o.clip) {
                        painter.save();
                        // Intersecting keeps the text inside a clip already in force, such as the
                        // cell's from PaintCells; replacing the clip would let it spill into
                        // neighbouring cells.
                        painter.setClipRect(QtRectOf(*o.clip), Qt::IntersectClip);
                    }
                    // The background covers the text's advance by the font's height and is filled
                    // before the text, which it would otherwise hide.
                    if (o.look.background)
                        painter.fillRect(QRect(o.x, o.y, painter.fontMetrics().horizontalAdvance(text), cached.height),
                                         QtColourOf(*o.look.background));
                    painter.setPen(QtColourOf(o.look.colour));
                    // Operations give the top of the text but drawText wants the baseline: with y
                    // 10 and an ascent of 12 the baseline is 22.
                    painter.drawText(QPoint(o.x, o.y + cached.ascent), text);
                    if (o.clip) {
                        painter.restore();
                        font.reset();
                    }
                } else if constexpr (std::is_same_v<T, TRectOp>) {
                    // This return leaves the visitor for this one operation; the loop goes on with
                    // the next.
                    if (o.rect.Empty())
                        return;
                    if (o.fill)
                        painter.fillRect(QtRectOf(o.rect), QtColourOf(*o.fill));
                    if (o.frame) {
                        painter.setPen(QPen(QtColourOf(*o.frame), 1));
                        painter.setBrush(Qt::NoBrush);
                        // A one-pixel outline from drawRect reaches one pixel past the width and
                        // height it is given, hence the minus 1: a rectangle at 10 with width 20
                        // is drawn with 19 and covers pixels 10 to 29. Without it the frame would
                        // fall outside its own fill.
                        painter.drawRect(o.rect.left, o.rect.top, o.rect.Width() - 1, o.rect.Height() - 1);
                    }
                } else if constexpr (std::is_same_v<T, TBandOp>) {
                    painter.fillRect(QtRectOf(o.rect), QtColourOf(o.colour));
                } else if constexpr (std::is_same_v<T, TLineOp>) {
                    // Both ends are drawn.
                    painter.setPen(QPen(QtColourOf(o.colour), std::max(1, o.width), Qt::SolidLine, Qt::SquareCap));
                    painter.drawLine(o.from.x, o.from.y, o.to.x, o.to.y);
                } else if constexpr (std::is_same_v<T, TDashedLineOp>) {
                    // Flat caps keep the gaps at full length, as square caps would extend each
                    // dash into them. Qt counts a dash pattern in pen widths, so {5, 5} at width 2
                    // gives dashes and gaps of 10 pixels. The minimum of 1 avoids width 0, which
                    // Qt treats as a special cosmetic pen.
                    QPen pen(QtColourOf(o.colour), std::max(1, o.width), Qt::SolidLine, Qt::FlatCap);
                    if (o.style == TDashStyle::kDashes)
                        pen.setDashPattern({5.0, 5.0});
                    else
                        pen.setStyle(Qt::DashDotDotLine);
                    painter.setPen(pen);
                    painter.drawLine(o.from.x, o.from.y, o.to.x, o.to.y);
                } else if constexpr (std::is_same_v<T, TEllipseOp>) {
                    painter.setPen(QPen(QtColourOf(o.frame), 1));
                    if (o.fill)
                        painter.setBrush(QtColourOf(*o.fill));
                    else
                        painter.setBrush(Qt::NoBrush);
                    // Less one pixel each way for the outline, as for the framed rectangle.
                    painter.drawEllipse(o.rect.left, o.rect.top, o.rect.Width() - 1, o.rect.Height() - 1);
                } else if constexpr (std::is_same_v<T, TPolygonOp>) {
                    QPolygon polygon;
                    for (const TPixelPoint& p : o.points)
                        polygon << QPoint(p.x, p.y);
                    painter.setPen(QPen(QtColourOf(o.frame), 1));
                    painter.setBrush(QtColourOf(o.fill));
                    // Qt joins the last point to the first, so the points need not repeat the
                    // start.
                    painter.drawPolygon(polygon);
                } else if constexpr (std::is_same_v<T, TPushClipOp>) {
                    // Pushes nest on the painter's own state stack, so each needs its pop later in
                    // the same list; otherwise the clip would still be in force when the caller
                    // goes on drawing.
                    painter.save();
                    painter.setClipRect(QtRectOf(o.rect), Qt::IntersectClip);
                    // save() keeps the font; the cache must not outlive a restore that changes it.
                    font.reset();
                } else if constexpr (std::is_same_v<T, TPopClipOp>) {
                    painter.restore();
                    font.reset();
                }
            },
            op);
}

// Translates a Qt key to the grid's key code, or kKeyNone for a key it has no code for, which
// keyPressEvent hands to the base class. Digits depend on the keypad modifier: 7 on the keypad
// becomes kKeyNumpad0 + 7, in the top row kKey0 + 7.
uint16_t GridKeyOfQtKey(int key, Qt::KeyboardModifiers modifiers) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<uint16_t>((modifiers & Qt::KeypadModifier) ? kKeyNumpad0 + (key - Qt::Key_0)
                                                                        : kKey0 + (key - Qt::Key_0));
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<uint16_t>(kKeyA + (key - Qt::Key_A));
    switch (key) {
    case Qt::Key_Backspace: return kKeyBackspace;
    case Qt::Key_Tab: return kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyEnter;
    case Qt::Key_Escape: return kKeyEscape;
    case Qt::Key_Space: return kKeySpace;
    case Qt::Key_PageUp: return kKeyPageUp;
    case Qt::Key_PageDown: return kKeyPageDown;
    case Qt::Key_End: return kKeyEnd;
    case Qt::Key_Home: return kKeyHome;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Down: return kKeyDown;
    case Qt::Key_Insert: return kKeyInsert;
    case Qt::Key_Delete: return kKeyDelete;
    case Qt::Key_F1: return kKeyF1;
    default: return kKeyNone;
    }
}

// Combines the modifiers as bits; others, such as the Meta key, are dropped.
TShiftState GridShiftOf(Qt::KeyboardModifiers modifiers) {
    TShiftState s = kShiftNone;
    if (modifiers & Qt::ShiftModifier)
        s |= kShift;
    if (modifiers & Qt::AltModifier)
        s |= kAlt;
    if (modifiers & Qt::ControlModifier)
        s |= kCtrl;
    return s;
}

// ---- The model ------------------------------------------------------------------------------------

TGridTableModel::TGridTableModel(TQBAdvStringGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), fGrid(grid) {}

// A valid parent is a cell, and cells of a table have no children, so Qt expects 0 here and in
// columnCount.
int TGridTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : fGrid.RowCount();
}

int TGridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : fGrid.ColCount();
}

QVariant TGridTableModel::data(const QModelIndex& index, int role) const {
    // An index may be older than the last change of the grid, so it is checked against the present
    // counts before the grid is asked.
    if (!index.isValid() || index.row() >= fGrid.RowCount() || index.column() >= fGrid.ColCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        if (!fGrid.CurrentQBList())
            return QString();
        // Model rows are grid rows, while the grid's data calls want data rows, so the row is
        // translated first; columns are the same in both. DecimalFormatIt must come before the
        // join, as it works on the record whose three parts are put together.
        const int32_t data_row = fGrid.DataRowOfGridRow(index.row());
        drawgrid_data_rec d = fGrid.GetADrawgridDataRec(index.column(), data_row, true);
        fGrid.DecimalFormatIt(d, index.column(), data_row);
        return ToQString(d.prefix + d.text + d.suffix);
    }
    if (role == Qt::SizeHintRole)
        return QSize(fGrid.ColWidths(index.column()), fGrid.RowHeights(index.row()));
    return {};
}

QVariant TGridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0)
        return {};
    // Columns are headed by their index and rows by their data row number, not by the heading
    // texts.
    if (orientation == Qt::Horizontal)
        return section < fGrid.ColCount() ? QVariant(section) : QVariant();
    return section < fGrid.RowCount() ? QVariant(fGrid.DataRowOfGridRow(section)) : QVariant();
}

void TGridTableModel::GridReset() {
    // Nothing happens between the two calls because the model reads the grid directly; the pair
    // tells attached views to drop their indexes and read again.
    beginResetModel();
    endResetModel();
}

// ---- The view -------------------------------------------------------------------------------------

TGridWidget::TGridWidget(TQBAdvStringGrid& grid, QWidget* parent)
    : QAbstractScrollArea(parent), fGrid(grid), fModel(grid, this), fPainter(grid) {
    // The destructor withdraws this pointer through fGrid, so the grid must outlive the widget.
    fGrid.SetViewPort(this);
    FitColumnsToHeadings();
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only while a button is held, and the sizing cursor
    // could not appear on hovering.
    viewport()->setMouseTracking(true);
    // Qt then leaves the background unerased, which avoids flicker but obliges PaintCells to fill
    // the whole viewport.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    GridChanged();
}

TGridWidget::~TGridWidget() {
    fGrid.SetViewPort(nullptr);
}

// For changed contents or dimensions: the model is reset as well. Invalidate leaves the reset out,
// so views on the model keep their indexes when just the look or position changed.
void TGridWidget::GridChanged() {
    fModel.GridReset();
    UpdateScrollBars();
    viewport()->update();
}

void TGridWidget::Invalidate() {
    UpdateScrollBars();
    viewport()->update();
}

void TGridWidget::SetCursor(TGridCursor cursor) {
    // Any cursor other than the hourglass gives the viewport its default one back.
    if (cursor == TGridCursor::crHourGlass)
        viewport()->setCursor(Qt::WaitCursor);
    else
        viewport()->unsetCursor();
}

void TGridWidget::FocusGrid() {
    setFocus(Qt::OtherFocusReason);
}

void TGridWidget::FitColumnsToHeadings() {
    fPainter.FitColumnsToHeadingWords(fMeasurer);
}

int32_t TGridWidget::TextHeight(const TGridFont& font, UnicodeStringView text) {
    TDrawFont f;
    f.name = font.name;
    f.size = font.size;
    // The height comes from the font's metrics and is that of one line, whatever the text says.
    return fMeasurer.Measure(f, text.empty() ? UnicodeStringView(u"gh") : text).height;
}

// Counts the rows that fit whole below the fixed ones, starting from the top row. With a viewport
// of 200, one fixed row of 24, rows of 20 and lines of 1, the room is 175; eight rows use 168 and
// a ninth would need 189, so the result is 8.
int32_t TGridWidget::VisibleScrollingRows() const {
    int32_t fixed = 0;
    for (int32_t r = 0; r < std::min(fGrid.FixedRows(), fGrid.RowCount()); ++r)
        fixed += fGrid.RowHeights(r) + fGrid.GridLineWidth;
    const int32_t room = viewport()->height() - fixed;
    int32_t n = 0;
    int32_t used = 0;
    for (int32_t r = fGrid.TopRow(); r < fGrid.RowCount(); ++r) {
        used += fGrid.RowHeights(r) + fGrid.GridLineWidth;
        if (used > room)
            break;
        ++n;
    }
    // At least 1, even when no row fits whole: with 0, ScrollIntoView would set the top row one
    // past the wanted row, and the page keys would not move.
    return std::max(1, n);
}

// The same count across, from the left column and after the fixed columns.
int32_t TGridWidget::VisibleScrollingCols() const {
    int32_t fixed = 0;
    for (int32_t c = 0; c < std::min(fGrid.FixedCols(), fGrid.ColCount()); ++c)
        fixed += fGrid.ColWidths(c) + fGrid.GridLineWidth;
    const int32_t room = viewport()->width() - fixed;
    int32_t n = 0;
    int32_t used = 0;
    for (int32_t c = fGrid.LeftCol(); c < fGrid.ColCount(); ++c) {
        used += fGrid.ColWidths(c) + fGrid.GridLineWidth;
        if (used > room)
            break;
        ++n;
    }
    return std::max(1, n);
}

void TGridWidget::UpdateScrollBars() {
    // Setting a range or value can make Qt call scrollContentsBy at once, which would write
    // half-updated bar values back to the grid. The flag stops that until both bars are done.
    fSyncingScrollBars = true;
    const int32_t rows = std::max(0, fGrid.RowCount() - fGrid.FixedRows());
    const int32_t cols = std::max(0, fGrid.ColCount() - fGrid.FixedCols());
    const int32_t page_rows = VisibleScrollingRows();
    const int32_t page_cols = VisibleScrollingCols();
    // Values are the top row (left column) less the fixed ones.
    verticalScrollBar()->setRange(0, std::max(0, rows - page_rows));
    // The range ends where the last page fills the view: with 101 rows, 1 fixed and 8 visible it
    // is 0 to 92, and value 92 means top row 93, showing rows 93 to 100.
    verticalScrollBar()->setPageStep(page_rows);
    verticalScrollBar()->setValue(fGrid.TopRow() - fGrid.FixedRows());
    horizontalScrollBar()->setRange(0, std::max(0, cols - page_cols));
    horizontalScrollBar()->setPageStep(page_cols);
    horizontalScrollBar()->setValue(fGrid.LeftCol() - fGrid.FixedCols());
    fSyncingScrollBars = false;
}

void TGridWidget::scrollContentsBy(int /*dx*/, int /*dy*/) {
    if (fSyncingScrollBars)
        return;
    // The inverse of UpdateScrollBars: the fixed count is added back to the bar's value. Qt's
    // pixel distances are ignored because the bars count rows and columns, and everything is
    // repainted instead of shifted.
    fGrid.SetTopRow(fGrid.FixedRows() + verticalScrollBar()->value());
    fGrid.SetLeftCol(fGrid.FixedCols() + horizontalScrollBar()->value());
    viewport()->update();
}

void TGridWidget::CellOps(TDrawingCanvas& canvas, int32_t ACol, int32_t ARow) {
    const TGridRect r = fGrid.CellRect(ACol, ARow);
    const TPixelRect rect{r.Left, r.Top, r.Right, r.Bottom};
    if (rect.Empty())
        return;
    const TGridRect& sel = fGrid.Selection();
    const bool focused = ACol == fGrid.Col() && ARow == fGrid.Row() && hasFocus();
    // Fixed cells don't count as selected even if the selection's rectangle reaches over them.
    const bool selected = ACol >= sel.Left && ACol <= sel.Right && ARow >= sel.Top && ARow <= sel.Bottom &&
                          ACol >= fGrid.FixedCols() && ARow >= fGrid.FixedRows();
    fPainter.PaintCell(canvas, rect, ACol, ARow,
                       TGridCellPainter::IsHighlighted(focused, selected, sel.Bottom >= sel.Top));
}

// Makes the heading row (data row 0) as high as its headings need. The result is true just when
// the height changed, so the caller redoes the scroll bars only then.
bool TGridWidget::FitHeadingRow() {
    const int32_t row = fGrid.GridRowOfDataRow(0);
    if (row < 0 || row >= fGrid.RowCount())
        return false;
    const int32_t height = fPainter.HeadingRowHeight(fMeasurer, fGrid.DefaultFixedRowHeight());
    if (height == fGrid.RowHeights(row))
        return false;
    fGrid.SetRowHeight(row, height);
    return true;
}

void TGridWidget::PaintCells(QPainter& painter, const QSize& size) {
    // This comes first because the cell rectangles and visible rows below depend on the heading's
    // height.
    if (FitHeadingRow())
        UpdateScrollBars();
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(Qt::white));
    // Only the rows and columns that show: the fixed ones, then from the top row and left column
    // while they lie inside the viewport.
    std::vector<int32_t> rows;
    std::vector<int32_t> cols;
    int32_t edge = 0;
    // The edge is tested before the row is added, so a partly visible last row is included: with
    // rows of 21 in a height of 50 the edges are 0, 21 and 42, giving three rows.
    for (int32_t r = 0; r < std::min(fGrid.FixedRows(), fGrid.RowCount()) && edge < size.height(); ++r) {
        rows.push_back(r);
        edge += fGrid.RowHeights(r) + fGrid.GridLineWidth;
    }
    // Starting no earlier than the fixed count keeps a fixed row from being listed twice.
    for (int32_t r = std::max(fGrid.TopRow(), fGrid.FixedRows()); r < fGrid.RowCount() && edge < size.height(); ++r) {
        rows.push_back(r);
        edge += fGrid.RowHeights(r) + fGrid.GridLineWidth;
    }
    edge = 0;
    for (int32_t c = 0; c < std::min(fGrid.FixedCols(), fGrid.ColCount()) && edge < size.width(); ++c) {
        cols.push_back(c);
        edge += fGrid.ColWidths(c) + fGrid.GridLineWidth;
    }
    for (int32_t c = std::max(fGrid.LeftCol(), fGrid.FixedCols()); c < fGrid.ColCount() && edge < size.width(); ++c) {
        cols.push_back(c);
        edge += fGrid.ColWidths(c) + fGrid.GridLineWidth;
    }
    const QColor line_colour(0xC8, 0xC8, 0xC8);
    TDrawingCanvas canvas(fMeasurer);
    for (int32_t r : rows)
        for (int32_t c : cols) {
            const TGridRect cell = fGrid.CellRect(c, r);
            // A cell without area gets no content and no grid lines either.
            if (cell.Right <= cell.Left || cell.Bottom <= cell.Top)
                continue;
            // One canvas serves all the cells; uncleared, it would replay the previous cells'
            // operations into this one.
            canvas.Clear();
            CellOps(canvas, c, r);
            // The clip cuts off text longer than its cell. It must be lifted before the grid
            // lines, which lie just outside the cell's rectangle.
            painter.save();
            painter.setClipRect(QRect(cell.Left, cell.Top, cell.Right - cell.Left, cell.Bottom - cell.Top));
            ReplayDrawOps(painter, canvas.Ops());
            painter.restore();
            if (fGrid.GridLineWidth > 0) {
                // The lines run along the right and lower edges, one pixel longer than the cell so
                // that they meet in the corner: a cell from 10 to 60 and 0 to 20 has its lines at
                // x 60 and y 20, both covering (60, 20).
                painter.fillRect(QRect(cell.Right, cell.Top, fGrid.GridLineWidth, cell.Bottom - cell.Top + 1),
                                 line_colour);
                painter.fillRect(QRect(cell.Left, cell.Bottom, cell.Right - cell.Left + 1, fGrid.GridLineWidth),
                                 line_colour);
            }
        }
}

void TGridWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    PaintCells(painter, viewport()->size());
}

void TGridWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TGridWidget::ScrollIntoView(int32_t ACol, int32_t ARow) {
    // Fixed rows and columns are in view at any scroll position and need nothing. Otherwise the
    // view moves as little as possible: with top row 5 and 8 rows visible, going to row 13 sets
    // the top to 13 - 8 + 1 = 6.
    if (ARow >= fGrid.FixedRows()) {
        if (ARow < fGrid.TopRow())
            fGrid.SetTopRow(ARow);
        else if (ARow >= fGrid.TopRow() + VisibleScrollingRows())
            fGrid.SetTopRow(ARow - VisibleScrollingRows() + 1);
    }
    if (ACol >= fGrid.FixedCols()) {
        if (ACol < fGrid.LeftCol())
            fGrid.SetLeftCol(ACol);
        else if (ACol >= fGrid.LeftCol() + VisibleScrollingCols())
            fGrid.SetLeftCol(ACol - VisibleScrollingCols() + 1);
    }
}

void TGridWidget::MoveTo(int32_t ACol, int32_t ARow) {
    // std::clamp needs its lower bound no higher than the upper, hence the min when there are just
    // fixed cells. With no columns both bounds are -1, and the check below returns before the grid
    // is touched.
    ACol = std::clamp(ACol, std::min(fGrid.FixedCols(), fGrid.ColCount() - 1), fGrid.ColCount() - 1);
    ARow = std::clamp(ARow, std::min(fGrid.FixedRows(), fGrid.RowCount() - 1), fGrid.RowCount() - 1);
    if (ACol < 0 || ARow < 0)
        return;
    fGrid.SelectACell(ACol, ARow);
    // The grid is asked for its current cell again, so the view follows what SelectACell actually
    // settled on.
    ScrollIntoView(fGrid.Col(), fGrid.Row());
    UpdateScrollBars();
    viewport()->update();
}

void TGridWidget::keyPressEvent(QKeyEvent* event) {
    const uint16_t key = GridKeyOfQtKey(event->key(), event->modifiers());
    if (key == kKeyNone) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const QString typed = event->text();
    // The grid has first call on the key; the moves below run only when it declines.
    if (fGrid.HandleKey(key, GridShiftOf(event->modifiers()), FromQString(typed))) {
        UpdateScrollBars();
        viewport()->update();
        event->accept();
        return;
    }
    // What the grid leaves to the window: moving the current cell.
    const int32_t page = VisibleScrollingRows();
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    switch (key) {
    case kKeyUp: MoveTo(fGrid.Col(), fGrid.Row() - 1); break;
    case kKeyDown: MoveTo(fGrid.Col(), fGrid.Row() + 1); break;
    case kKeyLeft: MoveTo(fGrid.Col() - 1, fGrid.Row()); break;
    case kKeyRight: MoveTo(fGrid.Col() + 1, fGrid.Row()); break;
    case kKeyPageUp: MoveTo(fGrid.Col(), fGrid.Row() - page); break;
    case kKeyPageDown: MoveTo(fGrid.Col(), fGrid.Row() + page); break;
    // Plain Home goes to the first scrolling column of the same row, Ctrl+Home to the first
    // scrolling row of the same column; End mirrors this at the last ones.
    case kKeyHome: MoveTo(ctrl ? fGrid.Col() : fGrid.FixedCols(), ctrl ? fGrid.FixedRows() : fGrid.Row()); break;
    case kKeyEnd: MoveTo(ctrl ? fGrid.Col() : fGrid.ColCount() - 1, ctrl ? fGrid.RowCount() - 1 : fGrid.Row()); break;
    // Returning here skips the accept below, so the base class decides whether the key goes on to
    // the parent widget.
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

// Gives the column whose right edge lies within kSizingMargin of x, or -1. Only fixed rows that
// are not data rows count, so pressing near an edge among the data still selects a cell.
int32_t TGridWidget::SizingColumnAt(int32_t x, int32_t y) const {
    int32_t col = 0;
    int32_t row = 0;
    if (!fGrid.MouseToCell(x, y, col, row) || row >= fGrid.FixedRows() || fGrid.IsDataRow(row))
        return -1;
    // The edge may be that of the cell's left neighbour too.
    for (int32_t c : {col, col - 1}) {
        // A point just right of an edge is already in the next cell, which is why the left
        // neighbour is tried; column 0 has none.
        if (c < 0)
            continue;
        const TGridRect r = fGrid.CellRect(c, row);
        if (r.Right > r.Left - 1 && std::abs(x - r.Right) <= kSizingMargin)
            return c;
    }
    return -1;
}

void TGridWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // Sizing is tested first and ends the press, so grabbing an edge neither sorts by the
        // column nor reaches the grid's MouseDown.
        const int32_t sizing = SizingColumnAt(p.x(), p.y());
        if (sizing >= 0) {
            fSizingCol = sizing;
            // Start position and width are kept so that each move works from the start and
            // rounding or clamping does not add up.
            fSizingStartX = p.x();
            fSizingStartWidth = fGrid.ColWidths(sizing);
            event->accept();
            return;
        }
    }
    const TMouseButton button = event->button() == Qt::RightButton    ? TMouseButton::mbRight
                                : event->button() == Qt::MiddleButton ? TMouseButton::mbMiddle
                                                                      : TMouseButton::mbLeft;
    int32_t col = 0;
    int32_t row = 0;
    // The cell is found before MouseDown, so whatever the grid does there cannot change which cell
    // was clicked.
    const bool on_cell = fGrid.MouseToCell(p.x(), p.y(), col, row);
    fGrid.MouseDown(button, GridShiftOf(event->modifiers()), p.x(), p.y());
    // A click on a data cell makes it the current one; a click on a heading sorts by its column.
    if (button == TMouseButton::mbLeft && on_cell) {
        if (col >= fGrid.FixedCols() && row >= fGrid.FixedRows())
            MoveTo(col, row);
        else if (fGrid.DataRowOfGridRow(row) == 0 && col >= fGrid.FixedCols() && fGrid.CurrentQBList())
            fGrid.SortByColumn(col);
    }
    viewport()->update();
    event->accept();
}

void TGridWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (fSizingCol >= 0) {
        // Grabbed at x 200 with width 80, a column is 110 wide at x 230; far to the left it stops
        // at 0.
        fGrid.SetColWidth(fSizingCol, std::max(0, fSizingStartWidth + p.x() - fSizingStartX));
        UpdateScrollBars();
        viewport()->update();
        return;
    }
    if (event->buttons() & Qt::LeftButton) {
        fGrid.MouseMove(p.x(), p.y());
        if (fGrid.Dragging())
            viewport()->setCursor(Qt::DragMoveCursor);
        return;
    }
    // The default cursor returns only if the grid wants it too, so an hourglass set by the grid
    // survives mouse moves.
    if (SizingColumnAt(p.x(), p.y()) >= 0)
        viewport()->setCursor(Qt::SplitHCursor);
    else if (fGrid.Cursor() == TGridCursor::crDefault)
        viewport()->unsetCursor();
}

void TGridWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (fSizingCol >= 0 && event->button() == Qt::LeftButton) {
        // The column is copied and the sizing state ended before the grid is told. Moves use
        // SetColWidth; ColumnWidthChanged is called once, with the final width. MouseUp is
        // skipped, as the grid never got the matching press.
        const int32_t col = fSizingCol;
        fSizingCol = -1;
        fGrid.ColumnWidthChanged(col, std::max(0, fSizingStartWidth + p.x() - fSizingStartX));
        UpdateScrollBars();
        viewport()->update();
        return;
    }
    if (event->button() == Qt::LeftButton && fGrid.Dragging()) {
        int32_t col = 0;
        int32_t row = 0;
        // The dragged row is read before EndDrag. A drop counts only on a data row other than the
        // one dragged, and with a handler set; the drag ends in either case.
        const int32_t from = fGrid.DragRow();
        if (fGrid.MouseToCell(p.x(), p.y(), col, row) && fGrid.IsDataRow(row) && row != from && OnRowDropped)
            OnRowDropped(from, row);
        fGrid.EndDrag();
        viewport()->unsetCursor();
    }
    const TMouseButton button = event->button() == Qt::RightButton    ? TMouseButton::mbRight
                                : event->button() == Qt::MiddleButton ? TMouseButton::mbMiddle
                                                                      : TMouseButton::mbLeft;
    fGrid.MouseUp(button, GridShiftOf(event->modifiers()), p.x(), p.y());
    viewport()->update();
}

void TGridWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press of a double click as this event instead of a press, so it is
    // passed on to count as a click of its own.
    mousePressEvent(event);
}

void TGridWidget::wheelEvent(QWheelEvent* event) {
    // A positive delta means turning away from the user, towards earlier rows: 240 is two notches
    // and moves the top row up by 6. A delta smaller than one notch divides to 0 and is left to
    // the parent widget.
    const int notches = event->angleDelta().y() / kWheelNotch;
    if (notches == 0) {
        event->ignore();
        return;
    }
    fGrid.SetTopRow(fGrid.TopRow() - notches * kWheelRows);
    UpdateScrollBars();
    viewport()->update();
    event->accept();
}

} // namespace phrasel
