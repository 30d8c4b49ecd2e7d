/*
 * Draws tab-separated rows in columns and lets an attached header drive their width and sorting. A
 * paint goes from the view to the delegate and on to DrawItem, which lays the fields out and draws
 * them. The header's signals come back to the box: a resize sets the one width the columns share,
 * a click runs the sort handler and flips that column's direction. The box holds plain pointers to
 * the header and the row sets, so both have to stay alive while it uses them.
 */
#include "ui/styled_column_listbox.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include "ui/qt_strings.h"
#include "ui/style_palettes.h"
#include "ui/visual_styles.h"

namespace phrasel {

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Draws the rows through the box's DrawItem, so that the box decides the look of each row.
class TColumnRowDelegate : public QStyledItemDelegate {
public:
    explicit TColumnRowDelegate(TStyledColumnListbox* box) : QStyledItemDelegate(box), fBox(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        fBox->DrawItem(painter, index.row(), option.rect, (option.state & QStyle::State_Selected) != 0);
    }

private:
    TStyledColumnListbox* fBox;
};

} // namespace

// Trims blanks, drops one sign, then scans what is left. "-1,234.50" passes; "1.2.3" fails at the
// second point, and "-", "," or an empty field fails because no digit was seen. The place of the
// commas is not checked, so "1,2" passes too.
bool IsNumberField(UnicodeStringView field) {
    while (!field.empty() && field.front() == u' ')
        field.remove_prefix(1);
    while (!field.empty() && field.back() == u' ')
        field.remove_suffix(1);
    if (!field.empty() && (field.front() == u'-' || field.front() == u'+'))
        field.remove_prefix(1);
    bool digit = false;
    bool point = false;
    for (char16_t c : field) {
        if (IsDigit(c))
            digit = true;
        else if (c == u'.' && !point)
            point = true;
        else if (c != u',')
            return false;
    }
    return digit;
}

// Cuts at each tab and moves edge one column to the right. With width 80, left 0 and right 300, a
// row of the fields Ana, 12 and x gets 0 to 80, 80 to 160 (right-aligned) and 160 to 300. A row
// without tabs, even an empty one, yields one field that runs to right.
std::vector<TColumnField> LayOutColumnFields(UnicodeStringView row, int32_t column_width, int32_t left,
                                             int32_t right) {
    std::vector<TColumnField> fields;
    int32_t edge = left;
    for (;;) {
        const size_t tab = row.find(u'\t');
        TColumnField field;
        field.Text = UnicodeString(row.substr(0, tab));
        field.RightAligned = IsNumberField(field.Text);
        field.Left = edge;
        if (tab == UnicodeStringView::npos) {
            field.Right = right;
            fields.push_back(std::move(field));
            return fields;
        }
        field.Right = edge + column_width;
        field.Shorten = true;
        fields.push_back(std::move(field));
        edge += column_width;
        row.remove_prefix(tab + 1);
    }
}

// ---- The header ---------------------------------------------------------------------------------

TStyledHeaderControl::TStyledHeaderControl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // The header has a model of its own to hold the captions. SetCaptions casts to this exact
    // type, so no other kind may be set.
    setModel(new QStandardItemModel(this));
    setSectionsClickable(true);
    setStretchLastSection(true);
    setObjectName(QStringLiteral("columnHeader"));
}

void TStyledHeaderControl::SetCaptions(const std::vector<UnicodeString>& captions) {
    auto* labels = static_cast<QStandardItemModel*>(model());
    // The column count goes first: it makes the sections and drops those left from a longer
    // earlier list. The model owns the new items and deletes the ones they replace.
    labels->setColumnCount(static_cast<int>(captions.size()));
    for (size_t i = 0; i < captions.size(); ++i)
        labels->setHorizontalHeaderItem(static_cast<int>(i), new QStandardItem(ToQString(captions[i])));
}

void TStyledHeaderControl::SetSortMarker(int32_t section, bool ascending) {
    fMarkerSection = section;
    fMarkerAscending = ascending;
    viewport()->update();
}

void TStyledHeaderControl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const uint8_t style = CurrentTMSStyle();
    painter->save();
    painter->setPen(Qt::white);
    painter->setBrush(ResolvedColour(StyleHeaderColour(style)));
    painter->fillRect(rect, ResolvedColour(StyleHeaderColour(style)));
    painter->setPen(ReadableOn(ResolvedColour(StyleHeaderTextColour(style)), ResolvedColour(StyleHeaderColour(style))));
    const QString caption = model()->headerData(logicalIndex, Qt::Horizontal).toString();
    if (logicalIndex == 0) {
        painter->drawText(rect, Qt::AlignCenter, caption);
    } else {
        painter->drawText(rect.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, caption);
    }
    if (logicalIndex == fMarkerSection) {
        // The marker takes the last 20 pixels: in a section from 80 to 159 it starts at 139. It is
        // drawn after the caption, so a long caption runs under it.
        const QRect marker(rect.right() - 20, rect.top(), 20, rect.height());
        painter->drawText(marker, Qt::AlignLeft | Qt::AlignVCenter,
                          fMarkerAscending ? QStringLiteral("\u02C4") : QStringLiteral("\u02C5"));
    }
    if (logicalIndex == 0) {
        painter->setPen(Qt::white);
        const int x = rect.right() - 4;
        painter->drawLine(x, rect.top() + 1, x, rect.bottom() - 1);
    }
    painter->restore();
}

// ---- The list box -------------------------------------------------------------------------------

TStyledColumnListbox::TStyledColumnListbox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new TColumnRowDelegate(this));
    setUniformItemSizes(true);
    SetComponentStyle(0);
}

void TStyledColumnListbox::AddItem(UnicodeStringView text) {
    addItem(ToQString(text));
}

UnicodeString TStyledColumnListbox::ItemText(int32_t index) const {
    const QListWidgetItem* row = item(index);
    return row ? FromQString(row->text()) : UnicodeString();
}

std::vector<UnicodeString> TStyledColumnListbox::ShownRows() const {
    std::vector<UnicodeString> rows;
    rows.reserve(static_cast<size_t>(count()));
    for (int i = 0; i < count(); ++i)
        rows.push_back(ItemText(i));
    return rows;
}

void TStyledColumnListbox::SetHeaderControl(TStyledHeaderControl* header) {
    // Attaching the same header again must not connect twice: a click would then sort twice and
    // flip the direction back.
    if (fHeaderControl == header)
        return;
    if (fHeaderControl)
        fHeaderControl->disconnect(this);
    fHeaderControl = header;
    if (!header)
        return;
    connect(header, &QHeaderView::sectionClicked, this, [this](int index) { HeaderSectionClicked(index); });
    connect(header, &QHeaderView::sectionResized, this, [this](int, int, int) { TakeWidthFromHeader(); });
    connect(header, &QHeaderView::geometriesChanged, this, [this] { TakeWidthFromHeader(); });
    TakeWidthFromHeader();
}

// Section 0 alone decides the width of the columns. A header without sections is passed over, so
// the width stays as it was, 80 at first.
void TStyledColumnListbox::TakeWidthFromHeader() {
    if (fHeaderControl && fHeaderControl->count() > 0)
        SetColumnWidths(fHeaderControl->sectionSize(0));
}

void TStyledColumnListbox::SetColumnWidths(int32_t width) {
    if (width == fColumnWidths)
        return;
    fColumnWidths = width;
    viewport()->update();
}

void TStyledColumnListbox::SetStringData(TStringSets* sdata, TStyledHeaderControl* header, int32_t current) {
    // Emptied before the checks, so bad arguments leave an empty box, while the header and sets of
    // an earlier call stay attached.
    clear();
    if (!sdata || !header || current < 0 || static_cast<size_t>(current) >= sdata->size())
        return;
    SetHeaderControl(header);
    fCurrentStrings = sdata;
    ShowSet(current);
}

void TStyledColumnListbox::SetCurrentStringSet(int32_t index) {
    if (fCurrentStrings && index >= 0 && static_cast<size_t>(index) < fCurrentStrings->size())
        ShowSet(index);
}

// Both callers have checked index against a non-null fCurrentStrings. The rows are copied into
// list items, so a later change to the set shows only after another ShowSet.
void TStyledColumnListbox::ShowSet(int32_t index) {
    fCurrentStringSet = index;
    clear();
    for (const UnicodeString& row : (*fCurrentStrings)[static_cast<size_t>(index)])
        AddItem(row);
}

bool TStyledColumnListbox::SortAscending(int32_t column) const {
    if (column < 0 || static_cast<size_t>(column) >= fSortAscending.size())
        return true;
    return fSortAscending[static_cast<size_t>(column)];
}

// Without a sort handler a click changes nothing, not even the direction. With one, the first
// click on column 2 sorts ascending and leaves its entry false; the next sorts descending and sets
// it back to true.
void TStyledColumnListbox::HeaderSectionClicked(int32_t index) {
    if (!OnSortTheColumn || index < 0 || index >= kSortableColumns)
        return;
    if (fSortAscending.size() < kSortableColumns)
        fSortAscending.resize(kSortableColumns, true);
    fCurrentSortColumn = index;
    const bool ascending = fSortAscending[static_cast<size_t>(index)];
    OnSortTheColumn(this, index, ascending);
    // Read after the handler has returned, so the set takes the order the handler left in the box.
    if (fCurrentStrings && static_cast<size_t>(index) < fCurrentStrings->size())
        (*fCurrentStrings)[static_cast<size_t>(index)] = ShownRows();
    fSortAscending[static_cast<size_t>(index)] = !ascending;
    if (fHeaderControl)
        fHeaderControl->SetSortMarker(index, !ascending);
    viewport()->update();
}

void TStyledColumnListbox::SetComponentStyle(uint8_t AStyle) {
    fTextColour = ResolvedColour(StyleFontColour(AStyle));
    fNormalBack = ResolvedColour(StyleControlColour(AStyle));
    fSelectionColour = ResolvedColour(StyleCheckListHeaderColour(AStyle));
    fSelectionTextColour = ReadableOn(ResolvedColour(StyleCheckListHeaderTextColour(AStyle)), fSelectionColour);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, fNormalBack);
    colours.setColor(QPalette::Window, fNormalBack);
    colours.setColor(QPalette::Text, fTextColour);
    setPalette(colours);
    viewport()->update();
}

void TStyledColumnListbox::DrawItem(QPainter* painter, int32_t index, const QRect& rect,
                                    bool selected) const {
    if (index < 0 || index >= count())
        return;
    // This is a copy: the convert handler changes what is drawn, not the stored row.
    UnicodeString text = ItemText(index);
    if (OnConvertItemText)
        OnConvertItemText(const_cast<TStyledColumnListbox*>(this), index, text);
    if (OnDrawItem) {
        // A draw handler replaces everything below. The const_cast is needed because painting is
        // const while the handlers take a non-const sender.
        OnDrawItem(const_cast<TStyledColumnListbox*>(this), index, rect);
        return;
    }
    painter->save();
    painter->fillRect(rect, selected ? fSelectionColour : fNormalBack);
    painter->setPen(selected ? fSelectionTextColour : fTextColour);
    // Measured in the font that draws, so that the ellipsis falls where the column ends.
    const QFontMetrics metrics(painter->font());
    for (const TColumnField& field : LayOutColumnFields(text, fColumnWidths, rect.left(), rect.right())) {
        QString shown = ToQString(field.Text);
        if (field.Shorten)
            shown = metrics.elidedText(shown, Qt::ElideRight, field.Right - field.Left);
        const QRect cell(field.Left, rect.top(), field.Right - field.Left, rect.height());
        // A number in the column from 80 to 160 ends at 150.
        if (field.RightAligned)
            painter->drawText(cell.adjusted(0, 0, -kNumberRightGap, 0), Qt::AlignRight | Qt::AlignVCenter,
                              shown);
        else
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    painter->restore();
}

} // namespace phrasel
