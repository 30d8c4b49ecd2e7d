#pragma once
// A list box whose rows are tab-separated fields shown in the columns of an attached header. Every
// field but the last is ColumnWidths pixels wide (the header's resize sets ColumnWidths to the
// width of its section 0) and is shortened with an ellipsis to fit; a field that is a number is
// right-aligned 10 pixels before its column's right edge. A click on one of the first six header
// sections sorts: OnSortTheColumn is told the column and the direction, the column's row set in
// CurrentStrings becomes the rows now shown, and the column's direction flips.
//
// The header and the row sets are the caller's (not owned). The field arithmetic is plain
// (LayOutColumnFields) and tested without a screen.

#include <cstdint>
#include <functional>
#include <vector>

#include <QHeaderView>
#include <QListWidget>

#include "platform/settings_records.h"
#include "platform/types.h"
#include "ui/stylable_form.h"

namespace phrasel {

// One field of a row as drawn: its text, the left and right edges it is drawn between, whether
// it is shortened to fit and whether it is right-aligned (a number).
struct TColumnField {
    UnicodeString Text;
    int32_t Left = 0;
    int32_t Right = 0;
    bool Shorten = false;
    bool RightAligned = false;
};

inline constexpr int32_t kDefaultColumnWidth = 80;
// Columns from this one on cannot be sorted.
inline constexpr int32_t kSortableColumns = 6;
// A number is drawn this far left of its column's right edge.
inline constexpr int32_t kNumberRightGap = 10;

// A field is a number when it holds digits and nothing but digits, one leading sign, grouping
// commas, one decimal point and surrounding blanks.
bool IsNumberField(UnicodeStringView field);
// The fields of a row drawn from left to right: each but the last column_width wide; the last
// up to right, not shortened.
std::vector<TColumnField> LayOutColumnFields(UnicodeStringView row, int32_t column_width, int32_t left,
                                             int32_t right);

// The header of a column list box: sections filled with the style's header colour, caption of
// section 0 centred, the others 5 pixels from their left, a "˄" or "˅" marker on the current sort
// column.
class TStyledHeaderControl : public QHeaderView {
    Q_OBJECT
public:
    explicit TStyledHeaderControl(QWidget* parent = nullptr);
    // The captions of the sections, one section each.
    void SetCaptions(const std::vector<UnicodeString>& captions);
    // The section with the sort marker (-1: none) and its direction.
    void SetSortMarker(int32_t section, bool ascending);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int32_t fMarkerSection = -1;
    bool fMarkerAscending = true;
};

class TStyledColumnListbox : public QListWidget, public TTMSStylable {
    Q_OBJECT
public:
    using TConvertItemText =
        std::function<void(TStyledColumnListbox* sender, int32_t index, UnicodeString& text)>;
    using TSortTheColumn = std::function<void(TStyledColumnListbox* sender, int32_t column, bool ascending)>;
    using TDrawItem = std::function<void(TStyledColumnListbox* sender, int32_t index, const QRect& rect)>;
    using TStringSets = std::vector<std::vector<UnicodeString>>;

    explicit TStyledColumnListbox(QWidget* parent = nullptr);

    void AddItem(UnicodeStringView text);
    UnicodeString ItemText(int32_t index) const;
    std::vector<UnicodeString> ShownRows() const;

    TStyledHeaderControl* HeaderControl() const { return fHeaderControl; }
    // Attaches the header: its sections are drawn by it, its resizes set ColumnWidths and its
    // clicks sort.
    void SetHeaderControl(TStyledHeaderControl* header);
    int32_t ColumnWidths() const { return fColumnWidths; }
    // Stores the width and repaints when it changed.
    void SetColumnWidths(int32_t width);

    // Empties the box; when current names a set of sdata and a header is given, attaches the
    // header, keeps sdata as CurrentStrings and shows set current.
    void SetStringData(TStringSets* sdata, TStyledHeaderControl* header, int32_t current);
    TStringSets* CurrentStrings() const { return fCurrentStrings; }
    int32_t CurrentStringSet() const { return fCurrentStringSet; }
    // Shows set index of CurrentStrings when there is one.
    void SetCurrentStringSet(int32_t index);
    int32_t CurrentSortColumn() const { return fCurrentSortColumn; }
    // The direction of the next sort of a column (ascending at first).
    bool SortAscending(int32_t column) const;

    // A click on header section index (what the header's click does).
    void HeaderSectionClicked(int32_t index);

    // Text, background, selection colours of the style.
    void SetComponentStyle(uint8_t AStyle) override;
    QColor SelectedColour() const { return fSelectionColour; }
    QColor SelectedTextColour() const { return fSelectionTextColour; }
    QColor BackgroundColour() const { return fNormalBack; }
    QColor TextColour() const { return fTextColour; }

    // Draws one row (the delegate's paint).
    void DrawItem(QPainter* painter, int32_t index, const QRect& rect, bool selected) const;

    TConvertItemText OnConvertItemText;
    TSortTheColumn OnSortTheColumn;
    TDrawItem OnDrawItem;

private:
    void ShowSet(int32_t index);
    void TakeWidthFromHeader();

    TStyledHeaderControl* fHeaderControl = nullptr;
    QColor fSelectionColour;
    QColor fSelectionTextColour;
    QColor fNormalBack;
    QColor fTextColour;
    TStringSets* fCurrentStrings = nullptr;
    std::vector<bool> fSortAscending;
    int32_t fCurrentSortColumn = -1;
    int32_t fCurrentStringSet = -1;
    int32_t fColumnWidths = kDefaultColumnWidth;
};

} // namespace phrasel
