// The base fill of cells, the entry flags in them, categories, column statistics, selected rows,
// formula values and set-column numbers of a result list.

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "framework/cell_data.h"
#include "framework/colour_categories.h"
#include "framework/headings.h"
#include "framework/result_list_base.h"
#include "platform/messages.h"
#include "platform/runtime.h"

namespace phrasel {
namespace {

// An entry with a word (column 1) and a number (column 2).
class TCellEntry : public TQBBaseListObject {
public:
    using TQBBaseListObject::TQBBaseListObject;
    // ColNum is a data column, the number in a heading's original_column, and not the position of
    // the column in the grid.
    UnicodeString GetAWordAsString(int32_t, int32_t ColNum, bool) override {
        return ColNum == 1 ? w : UnicodeString();
    }
    float GetAValueAsSingle(int32_t, int32_t ColNum) override { return ColNum == 2 ? n : 0; }
    int32_t ThisListsConcordanceMidpoint() override { return midpoint; }
    UnicodeString w;
    float n = 0;
    int32_t midpoint = 0;
};

// The second argument links the heading to its data column. Grid position and data column can
// differ, and several tests below depend on that. Headings start out visible and 60 wide, so they
// count as shown until a test changes them.
grid_head_type32 Heading(UnicodeStringView caption, int16_t original, bool numeric, uint8_t decimals = 0) {
    grid_head_type32 h;
    h.caption = UnicodeString(caption);
    h.Setoriginal_column(original);
    h.Setnumeric(numeric);
    h.Setdecimals(decimals);
    h.Setvisible(true);
    h.Setwidth(60);
    return h;
}

// Columns: 0 "N", 1 "Word", 2 "Value" (numeric, 2 decimals), 3 "Formula" (formula 0), 4 "Set"
// (the list's column 7). List type 0 has the predefined set column 7.
class TCellList : public TQBBaseDataClass {
public:
    explicit TCellList(TListType type = 0)
        : TQBBaseDataClass(EntriesClassOf<TCellEntry>(), 0, type, true, 1252, 0x0409, 1) {
        AfterConstruction();
        auto h = std::make_unique<TGridHeaderList>(type);
        h->AddOne(Heading(u"N", 0, false));
        h->AddOne(Heading(u"Word", 1, false));
        h->AddOne(Heading(u"Value", 2, true, 2));
        grid_head_type32 formula = Heading(u"Formula", 3, true);
        // Marks the column as one whose cells are computed; its values come from the list's first
        // formula, index 0.
        formula.Setextra_computed(true);
        h->AddOne(formula);
        // Grid column 4 shows data column 7. Tests therefore read the cell with 4 but set and read
        // its category with 7.
        h->AddOne(Heading(u"Set", 7, false));
        SetGridHeadings(std::move(h));
        // Goes through the virtual NumericalData, so a derived list answers with its own numbers.
        // The lambda holds this, so it is valid just as long as the list itself.
        OnNumericalData = [this](int32_t c, int32_t r) { return NumericalData(c, r); };
    }
    TCellEntry* AddRow(UnicodeStringView w, float n) {
        auto e = std::make_unique<TCellEntry>(this, true);
        e->w = UnicodeString(w);
        e->n = n;
        // The plain pointer is taken before ownership moves to the list; it stays usable while the
        // list keeps the entry.
        TCellEntry* p = e.get();
        Add(std::move(e));
        return p;
    }
    // The cast holds because AddRow puts nothing but TCellEntry objects into the list.
    TCellEntry* Row(int32_t i) { return static_cast<TCellEntry*>(GetEntry(i)); }
    // Rows outside the list and columns without numbers give 0. The formula column is evaluated on
    // each call, and its long double result is cut down to a float.
    float NumericalData(int32_t ACol, int32_t ARow) override {
        if (ARow < 0 || ARow >= Count())
            return 0;
        if (ACol == 2)
            return Row(ARow)->n;
        if (ACol == 3)
            return static_cast<float>(GetParsedValue(0, ARow, ACol));
        return 0;
    }
    // The list type's own part: the word of column 1 and the number of column 2.
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives kind,
                                      bool text_only) override {
        // The base fill comes first because it turns ARow from a grid row into an entry index, for
        // example 5 into 4. The Row(ARow) calls below depend on that.
        drawgrid_data_rec d = TQBBaseDataClass::DrawgridDataRec(ACol, ARow, kind, text_only);
        // has_entry keeps Row from being called for a row past the end, and fixed_cell keeps
        // headings and row numbers from being overwritten. The test goes by data column, so it
        // still fits after columns were moved.
        if (d.has_entry && !d.fixed_cell && d.data_column == 1)
            d.text = Row(ARow)->w;
        if (d.has_entry && !d.fixed_cell && d.data_column == 2)
            PutCellNumber(d, Row(ARow)->n);
        return d;
    }
};

class CellDataTest : public ::testing::Test {
protected:
    // The runtime state is shared by the whole process, and one test raises the stop level. The
    // reset before and after each test keeps it from reaching the next one.
    void SetUp() override { ResetRuntimeForTests(); }
    void TearDown() override { ResetRuntimeForTests(); }

    drawgrid_data_rec Cell(int32_t col, int32_t row) {
        // The row is passed by reference and changed, so the caller's number is copied. Row 0 is
        // the heading row.
        int32_t r = row;
        return list.DrawgridDataRec(col, r, 0, false);
    }
    TCellList list;
};

TEST_F(CellDataTest, FixedCellsAndRowNumbers) {
    list.AddRow(u"a", 1);
    const drawgrid_data_rec corner = Cell(0, 0);
    EXPECT_TRUE(corner.fixed_cell);
    EXPECT_EQ(corner.text, UnicodeString(_QBN));
    EXPECT_EQ(corner.heading.alignment(), 2);
    EXPECT_EQ(Cell(2, 0).text, u"Value");
    EXPECT_TRUE(Cell(2, 0).fixed_cell);

    // With these five there are six entries, so grid row 5 is entry 4 with the row number 5, and
    // grid row 7 is the first one past the end.
    for (int i = 0; i < 5; ++i)
        list.AddRow(u"x", 0);
    int32_t row = 5;
    const drawgrid_data_rec number = list.DrawgridDataRec(0, row, 0, false);
    EXPECT_EQ(row, 4);
    EXPECT_TRUE(number.fixed_cell);
    EXPECT_EQ(number.kind, kCellNumber);
    EXPECT_EQ(number.value, 5);
    EXPECT_TRUE(number.has_entry);
    EXPECT_FALSE(Cell(1, 7).has_entry);
    EXPECT_TRUE(Cell(1, 1).main_word_column);

    // A grid column other than 0 that shows column 0 gets no row number.
    TGridHeaderList& h = list.GridHeadings();
    // The heading is changed in a copy and put back. Grid column 1 now shows data column 0 but
    // still gets no number, because row numbers go by the position in the grid.
    grid_head_type32 moved = h.GetHeading(1);
    moved.Setoriginal_column(0);
    h.PutHeading(1, moved);
    EXPECT_FALSE(Cell(1, 3).fixed_cell);
    EXPECT_EQ(Cell(1, 3).value, 0);
}

TEST_F(CellDataTest, BusyListGivesAnAllZeroRecord) {
    list.AddRow(u"a", 1);
    // While the list is busy even the corner cell stays blank, though it would otherwise be a
    // fixed cell with a heading text.
    list.SetListBusy(true);
    const drawgrid_data_rec d = Cell(0, 0);
    EXPECT_FALSE(d.fixed_cell);
    EXPECT_TRUE(d.text.empty());
    EXPECT_EQ(list.ColumnSortMarker(1), 0);
}

TEST_F(CellDataTest, EntryFlagsMapToCellRecords) {
    // Each case changes entry 0 and gives the flags that its cell must then show. The fields not
    // meant to change are compared too, so a flag that leaks into another one is noticed.
    struct TCase {
        const char* name;
        std::function<void(TCellList&)> setup;
        bool deleted, matched, has_joined, joined_elsewhere;
        // The cell does not repeat the stored mark: 1 stays 1, while 7 is shown as 2.
        uint8_t marking;
        bool fonts;
    };
    const std::vector<TCase> cases = {
        {"no private details", [](TCellList&) {}, false, false, false, false, 0, false},
        {"deleted", [](TCellList& l) { l.SetEntryDeleted(0, true); }, true, false, false, false, 0, false},
        {"matched", [](TCellList& l) { l.SetMatched(0, true); }, false, true, false, false, 0, false},
        {"marked 1", [](TCellList& l) { l.SetMarcacao(0, 1); }, false, false, false, false, 1, false},
        {"marked 7", [](TCellList& l) { l.SetMarcacao(0, 7); }, false, false, false, false, 2, false},
        {"has joined", [](TCellList& l) { l.Join(0, 1, false); }, false, false, true, false, 0, false},
        {"extra fonts",
         [](TCellList& l) {
             // The private details are made on demand, so they must exist before a font is added
             // to them.
             l.GetEntry(0)->EnsurePrivateObjExists();
             l.GetEntry(0)->privateobj->ExtraFontList.Add({});
         },
         false, false, false, false, 0, true},
    };
    for (const TCase& c : cases) {
        TCellList l;
        l.AddRow(u"a", 1);
        // The second row is there for the join, which needs another entry to attach.
        l.AddRow(u"b", 2);
        c.setup(l);
        int32_t row = 1;
        const drawgrid_data_rec d = l.DrawgridDataRec(1, row, 0, false);
        EXPECT_EQ(d.deleted, c.deleted) << c.name;
        EXPECT_EQ(d.matched, c.matched) << c.name;
        EXPECT_EQ(d.has_joined, c.has_joined) << c.name;
        EXPECT_EQ(d.joined_elsewhere, c.joined_elsewhere) << c.name;
        EXPECT_EQ(d.marking, c.marking) << c.name;
        EXPECT_EQ(d.extra_fonts != nullptr, c.fonts) << c.name;
        // The bit with value 16 in SpecialFeatures has to agree with the cell about extra fonts,
        // in the cases with and without them.
        EXPECT_EQ(d.extra_fonts != nullptr, (l.SpecialFeatures(0) & 16) != 0) << c.name;
    }
    TCellList l;
    l.AddRow(u"a", 1);
    l.AddRow(u"b", 2);
    l.Join(0, 1, false);
    // The other side of the join: grid row 2 is entry 1, which was joined to entry 0 and so
    // reports joined_elsewhere instead of has_joined.
    int32_t row = 2;
    EXPECT_TRUE(l.DrawgridDataRec(1, row, 0, false).joined_elsewhere);
    // Two entries have the indexes 0 and 1, so 2 must raise the assertion.
    EXPECT_THROW(l.SpecialFeatures(2), EAssertionFailed);
}

TEST_F(CellDataTest, CategoryColourShowsOnlyInSetColumns) {
    list.AddRow(u"a", 1);
    list.SetACategoryColour(0, 7, 0x123456);
    // A colour can be stored for data column 1 too, but the cell does not show it, since the word
    // column is not a set column.
    list.SetACategoryColour(0, 1, 0x654321);
    const drawgrid_data_rec set = Cell(4, 1);
    EXPECT_EQ(set.heading.background_colour(), 0x123456u);
    EXPECT_EQ(set.heading.category_background(), 1);
    const drawgrid_data_rec word = Cell(1, 1);
    EXPECT_NE(word.heading.background_colour(), 0x654321u);
    EXPECT_EQ(word.heading.category_background(), 0);
}

TEST_F(CellDataTest, FormulaCellWithoutANumberShowsTheErrorMarker) {
    list.AddRow(u"a", 1);
    // The formula itself is well formed and is accepted; that it has no number shows when a cell
    // is evaluated.
    ASSERT_TRUE(list.NewParseStringAdded(u"1/0"));
    const drawgrid_data_rec d = Cell(3, 1);
    EXPECT_EQ(d.kind, kCellText);
    EXPECT_EQ(d.text, UnicodeString(FormulaErrorMarker()));
    EXPECT_TRUE(IsFormulaErrorMarker(list.GetParsedValue(0, 0, 3)));
    // A formula index that does not exist, too high or negative, gives 1 and not the error marker.
    EXPECT_EQ(list.GetParsedValue(5, 0, 3), 1.0L);
    EXPECT_EQ(list.GetParsedValue(-1, 0, 3), 1.0L);
}

TEST_F(CellDataTest, FormulaCellShowsItsValue) {
    list.AddRow(u"a", 4);
    // rel reads the column with that heading in the same row: 4 * 2 = 8.
    ASSERT_TRUE(list.NewParseStringAdded(u"rel(\"Value\")*2"));
    const drawgrid_data_rec d = Cell(3, 1);
    EXPECT_EQ(d.kind, kCellNumber);
    EXPECT_EQ(d.value, 8);
}

// A list with an overall row above its entries once it has two: data row 0 is the overall row
// (column 2 the sum of the values), data row r entry r - 1; its numbers take data rows.
class TOverallCellList : public TCellList {
public:
    // The overall row appears with the second entry, so data rows shift by one between one and two
    // entries. The methods ask for this count each time instead of assuming 1.
    int32_t OverallCount() override { return Count() >= 2 ? 1 : 0; }
    // With the values 1, 2 and 4, data row 0 gives 7 and data row 3 gives entry 2, which is 4. The
    // formula column passes the data row on unshifted, because the formula reads its columns
    // through this same method and the overall row must be taken off once, not twice.
    float NumericalData(int32_t ACol, int32_t ARow) override {
        if (ACol == 3)
            return static_cast<float>(GetParsedValue(0, ARow, ACol));
        if (ACol != 2 || ARow < 0 || ARow >= OverallCount() + Count())
            return 0;
        if (ARow >= OverallCount())
            return Row(ARow - OverallCount())->n;
        float total = 0;
        for (int32_t i = 0; i < Count(); ++i)
            total += Row(i)->n;
        return total;
    }
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives kind,
                                      bool text_only) override {
        // Skips the version in TCellList, which uses the row as an entry index; with an overall
        // row that would be one too high. The flags and formula numbers tested here come from the
        // base fill.
        return TQBBaseDataClass::DrawgridDataRec(ACol, ARow, kind, text_only);
    }
};

TEST_F(CellDataTest, RowsBelowTheOverallRowGetTheirOwnEntrysFlagsAndNumbers) {
    TOverallCellList l;
    l.AddRow(u"a", 1);
    l.AddRow(u"b", 2);
    l.AddRow(u"c", 4);
    l.SetEntryDeleted(0, true);
    l.SetMarcacao(2, 1);
    // The formula is applied to the overall row as well: its value is 1 + 2 + 4 = 7, so its cell
    // shows 70.
    ASSERT_TRUE(l.NewParseStringAdded(u"rel(\"Value\")*10"));
    struct TCase {
        int32_t grid_row;
        bool deleted;
        uint8_t marking;
        float formula;
    };
    // Grid row 1 is the overall row, rows 2 to 4 the entries.
    const TCase cases[] = {{1, false, 0, 70}, {2, true, 0, 10}, {3, false, 0, 20}, {4, false, 1, 40}};
    for (const TCase& c : cases) {
        int32_t row = c.grid_row;
        const drawgrid_data_rec word = l.DrawgridDataRec(1, row, 0, false);
        EXPECT_TRUE(word.has_entry) << c.grid_row;
        EXPECT_EQ(word.deleted, c.deleted) << c.grid_row;
        EXPECT_EQ(word.marking, c.marking) << c.grid_row;
        // The first call changed row, so the grid row has to be set again before the second.
        row = c.grid_row;
        const drawgrid_data_rec formula = l.DrawgridDataRec(3, row, 0, false);
        EXPECT_EQ(formula.kind, kCellNumber) << c.grid_row;
        EXPECT_EQ(formula.value, c.formula) << c.grid_row;
    }
    // Heading, overall row and three entries take the grid rows 0 to 4.
    int32_t past = 5;
    EXPECT_FALSE(l.DrawgridDataRec(1, past, 0, false).has_entry);
    // The selected grid rows 2 and 4 are entries 0 and 2.
    const TQBLongintList rows = l.CopyOfTheSelectedRows({}, TGridRect{1, 2, 1, 4}, 0);
    // Grid rows 2 to 4 lose one for the heading and one for the overall row, which leaves the
    // entries 0, 1 and 2.
    ASSERT_EQ(rows.Count(), 3);
    EXPECT_EQ(rows.Items(0), 0);
    EXPECT_EQ(rows.Items(2), 2);
}

TEST_F(CellDataTest, EntryDetailsLeaveOutRowNumbersHiddenAndNarrowColumns) {
    list.AddRow(u"apple", 1234.5f);
    TGridHeaderList& h = list.GridHeadings();
    // Hides the formula column; the next call makes the set column too narrow to count as shown.
    // Both numbers are grid positions, so the set column is 4 here and not 7.
    h.SetColumnVisible(3, false);
    h.SetColumnWidth(4, 2);
    EXPECT_EQ(list.EntryDetailsAsString(1), u"Word: apple\tValue: 1,234.50");
}

TEST_F(CellDataTest, CategoryReadersAndWriters) {
    list.AddRow(u"a", 1);
    // Cleared so that the checks below see changes made by the category calls and not the one from
    // adding a row.
    list.SetModified(false);
    // There is no category to clear yet, so the list must not count as modified. The same call
    // further down removes a real one and does set the flag.
    list.ClearACategory(0, 7);
    EXPECT_FALSE(list.Modified());
    list.SetACategoryString(0, 7, u"noun");
    EXPECT_TRUE(list.Modified());
    EXPECT_EQ(list.GetACategoryString(0, 7), u"noun");
    list.SetModified(false);
    list.ClearACategory(0, 7);
    EXPECT_TRUE(list.Modified());
    EXPECT_EQ(list.GetACategoryAndColour(0, 7), (TStringColumnAndColourRec{7, 0, u""}));
    EXPECT_THROW(list.GetACategoryAndColour(1, 7), EAssertionFailed);
}

// ---- Column statistics ----

TEST_F(CellDataTest, TotalsOfOneToEightInFourDivisions) {
    for (int i = 1; i <= 8; ++i)
        list.AddRow(u"w", static_cast<float>(i));
    list.ComputeColumnTotals(4);
    EXPECT_TRUE(list.ColumnTotalsComputed());
    // Slots 0 to 4 hold the sum, highest, lowest, mean and standard deviation, and the shares of
    // the divisions start at slot 5.
    const TColumnTotals t = list.GridHeadings().GetColumnTotals(2);
    EXPECT_FLOAT_EQ(t[0], 36);
    EXPECT_FLOAT_EQ(t[1], 8);
    EXPECT_FLOAT_EQ(t[2], 1);
    EXPECT_FLOAT_EQ(t[3], 4.5f);
    // The squared distances from 4.5 add up to 42; divided by 8 - 1 that is 6, so this is the
    // standard deviation of a sample.
    EXPECT_NEAR(t[4], std::sqrt(6.0), 1e-5);
    // Each division takes two rows: 1 + 2 = 3 of 36 is 8.33 per cent, then 7, 11 and 15 of 36.
    const float shares[] = {8.33f, 19.44f, 30.56f, 41.67f};
    for (int b = 0; b < 4; ++b)
        EXPECT_NEAR(t[static_cast<size_t>(5 + b)], shares[b], 0.005) << b;
    for (int s = 9; s < 17; ++s)
        EXPECT_EQ(t[static_cast<size_t>(s)], 0) << s;
    // Columns that are not numeric keep zeros.
    EXPECT_EQ(list.GridHeadings().GetColumnTotals(1), TColumnTotals{});
}

TEST_F(CellDataTest, OneRowHasStandardDeviationZeroAndNegativesAreKept) {
    // With a negative value alone, a highest value that started from 0 would wrongly stay 0. A
    // single row also leaves n - 1 at zero, so the deviation has to be set to 0 instead of
    // divided.
    list.AddRow(u"w", -3);
    list.ComputeColumnTotals(1);
    TColumnTotals t = list.GridHeadings().GetColumnTotals(2);
    EXPECT_EQ(t[0], -3);
    EXPECT_EQ(t[1], -3);
    EXPECT_EQ(t[2], -3);
    EXPECT_EQ(t[4], 0);

    list.AddRow(u"w", -1);
    list.AddRow(u"w", -2);
    list.ComputeColumnTotals(1);
    t = list.GridHeadings().GetColumnTotals(2);
    EXPECT_FLOAT_EQ(t[0], -6);
    EXPECT_FLOAT_EQ(t[1], -1);
    EXPECT_FLOAT_EQ(t[2], -3);
    EXPECT_FLOAT_EQ(t[3], -2);
    // The values -3, -1 and -2 lie 1, 1 and 0 from their mean; 2 / (3 - 1) = 1, and its root is 1.
    EXPECT_FLOAT_EQ(t[4], 1);
    // One division holds the whole sum, and -6 of -6 is still 100 per cent.
    EXPECT_FLOAT_EQ(t[5], 100);
}

TEST_F(CellDataTest, TotalsFollowMovedColumnsAndSkipErrorMarkers) {
    for (int i = 1; i <= 4; ++i)
        list.AddRow(u"w", static_cast<float>(i));
    // Formula column: 10 / (Value - 2): no number in the row whose value is 2.
    ASSERT_TRUE(list.NewParseStringAdded(u"10/(rel(\"Value\")-2)"));
    // The columns dialog swapped the Word and Value headings.
    TGridHeaderList& h = list.GridHeadings();
    // The heading is copied first, since the next line overwrites its place.
    const grid_head_type32 word = h.GetHeading(1);
    h.PutHeading(1, h.GetHeading(2));
    h.PutHeading(2, word);
    list.ComputeColumnTotals(2);
    // Totals are stored by grid position but read through the data column of the heading. Position
    // 1 now shows the values, 1 + 2 + 3 + 4 = 10, and position 2 the words, which have no totals.
    EXPECT_FLOAT_EQ(h.GetColumnTotals(1)[0], 10);
    EXPECT_EQ(h.GetColumnTotals(2), TColumnTotals{});
    const TColumnTotals f = h.GetColumnTotals(3);
    // -10, (none), 10, 5
    EXPECT_FLOAT_EQ(f[0], 5);
    EXPECT_FLOAT_EQ(f[1], 10);
    EXPECT_FLOAT_EQ(f[2], -10);
    // The row without a number is left out of the count as well, so the mean is 5 / 3 and not 5 /
    // 4.
    EXPECT_FLOAT_EQ(f[3], 5.0f / 3);
}

TEST_F(CellDataTest, EmptyListAndZeroDivisions) {
    // An empty list still counts as computed, with zeros and without a division by the number of
    // rows.
    list.ComputeColumnTotals(4);
    EXPECT_TRUE(list.ColumnTotalsComputed());
    EXPECT_EQ(list.GridHeadings().GetColumnTotals(2), TColumnTotals{});
    list.AddRow(u"w", 5);
    list.ComputeColumnTotals(3);
    // Zero divisions withdraw the computed flag but leave the figures of the last run in place, so
    // the sum is still 5.
    list.ComputeColumnTotals(0);
    EXPECT_FALSE(list.ColumnTotalsComputed());
    EXPECT_EQ(list.GridHeadings().GetColumnTotals(2)[0], 5);
}

// ---- Other operations ----

TEST_F(CellDataTest, SelectedRowsBecomeEntryIndexes) {
    // A given list of rows goes before the rectangle, whose row 9 is ignored here. The numbers are
    // grid rows, so each loses one for the heading.
    EXPECT_EQ(list.CopyOfTheSelectedRows(TQBLongintList{3, 5}, {1, 9, 1, 9}, 0), (TQBLongintList{2, 4}));
    // Without a list, the rows come from the second and fourth numbers of the rectangle: grid rows
    // 2 to 4.
    EXPECT_EQ(list.CopyOfTheSelectedRows(TQBLongintList{}, {1, 2, 3, 4}, 0), (TQBLongintList{1, 2, 3}));
}

TEST_F(CellDataTest, NewSetColumnNumberLeavesTheBusyFlagAsItWas) {
    TGridHeaderList& h = list.GridHeadings();
    for (int i = 0; i < 2; ++i) {
        grid_head_type32 set = Heading(u"Set n", static_cast<int16_t>(8 + i), false);
        set.Setextra_computed(true);
        // With this kind and the computed mark a heading counts as an added set column. The two of
        // them and the predefined column 7 make three, so the next number is 4.
        set.Setextra_column_kind(1);
        h.AddOne(set);
    }
    EXPECT_EQ(list.NewSetColumnAddedNum(), 4);
    EXPECT_FALSE(list.ListBusy());
    {
        // The call has to restore the flag it found: here the list is already busy and must still
        // be busy afterwards.
        TListBusyScope busy(list);
        EXPECT_EQ(list.NewSetColumnAddedNum(), 4);
        EXPECT_TRUE(list.ListBusy());
    }
    EXPECT_FALSE(list.ListBusy());
    // The headings are the same, but a list of this type does not count data column 7 as a set
    // column, so numbering starts at 1.
    TCellList no_set_column(25);
    EXPECT_EQ(no_set_column.NewSetColumnAddedNum(), 1);
}

// ---- Colour categorising ----

TColourCategoryRecArray NumberAbove(float low, int32_t colour) {
    // The braces reset the conditions, and just the first one is filled. It looks at the number in
    // data column 2 and matches values above low.
    TColourCategoryRecArray c{};
    c[0].Setdata_column(2);
    c[0].Setdata_numerical(true);
    c[0].Sethow(cct_greater);
    c[0].Setn_seek_low(low);
    c[0].Setcolour(colour);
    return c;
}

TEST_F(CellDataTest, CategorisingCountsAfreshAndRecolours) {
    list.AddRow(u"a", 1);
    list.AddRow(u"b", 5);
    list.AddRow(u"c", 9);
    TColourCategoryRecArrayArray condits = {NumberAbove(4, 0x0000FF)};
    // 5 and 9 are above 4, so 2 of 3 rows match, which is 66.67 per cent. The colour goes into the
    // set column, data column 7, of each matching row.
    EXPECT_EQ(list.ColourCategorise(condits), 2);
    EXPECT_EQ(condits[0][0].found(), 2);
    EXPECT_NEAR(condits[0][0].found_percent(), 66.67, 0.01);
    EXPECT_EQ(list.GetACategoryColour(0, 7), 0);
    EXPECT_EQ(list.GetACategoryColour(1, 7), 0x0000FF);
    // A second run with other conditions counts again and changes the rows' colours.
    condits = {NumberAbove(6, 0x00FF00)};
    // A count left from before must not be added to: the result has to be 1 and not 41.
    condits[0][0].Setfound(40);
    EXPECT_EQ(list.ColourCategorise(condits), 1);
    // The row with 5 matched in the first run but not in this one, so its old colour has to be
    // removed.
    EXPECT_EQ(list.GetACategoryColour(1, 7), 0);
    EXPECT_EQ(list.GetACategoryColour(2, 7), 0x00FF00);
    // Without categories no colour is left.
    TColourCategoryRecArrayArray none;
    EXPECT_EQ(list.ColourCategorise(none), 0);
    EXPECT_EQ(list.GetACategoryColour(2, 7), 0);
}

TEST_F(CellDataTest, CategorisingUppercasesTextUnlessCaseSensitive) {
    list.AddRow(u"Apple", 1);
    TColourCategoryRecArray c{};
    c[0].Setdata_column(1);
    c[0].Sethow(cct_equals);
    // The cell text Apple is uppercased before the comparison and then equals this. With the
    // case-sensitive flag it stays Apple and no longer matches.
    c[0].s_seek_low = u"APPLE";
    c[0].Setcolour(0xFF);
    TColourCategoryRecArrayArray condits = {c};
    EXPECT_EQ(list.ColourCategorise(condits), 1);
    condits[0][0].Setseek_low_flags(kSearchCaseSensitive);
    EXPECT_EQ(list.ColourCategorise(condits), 0);
}

TEST_F(CellDataTest, CategorisingStopsAtTheStopLevel) {
    list.AddRow(u"a", 5);
    TColourCategoryRecArrayArray condits = {NumberAbove(4, 0xFF)};
    // Raised before the call: the value 5 is above 4 and would match, so a result of 0 shows that
    // the row was not handled.
    SetPanicMode(1);
    EXPECT_EQ(list.ColourCategorise(condits), 0);
    EXPECT_EQ(list.GetACategoryColour(0, 7), 0);
}

// ---- Cumulative formula cells ----

// Column 3 of this list is itself a running sum of column 2 (as a computed column that sums
// cumulatively would be); a cumulative read of column 3 reads it inside its own summing.
TEST_F(CellDataTest, CumulativeSumOfACumulativeColumnKeepsEachColumnsCache) {
    constexpr int32_t kRows = 300;
    for (int32_t i = 0; i < kRows; ++i)
        list.AddRow(u"w", static_cast<float>(i + 1));
    // Replaces the source of numbers set by the constructor. Reading column 3 now starts a
    // cumulative read of column 2 while the sum over column 3 is still under way, so a cache
    // shared by both columns would be overwritten in the middle of that sum.
    list.OnNumericalData = [this](int32_t c, int32_t r) -> float {
        if (c == 2)
            return list.Row(r)->n;
        TGeneralValue inner(2, r);
        return static_cast<float>(inner.GetValueElsewhere(&list, true));
    };
    std::vector<long double> running(kRows);
    long double sum2 = 0;
    long double sum3 = 0;
    for (int32_t r = 0; r < kRows; ++r) {
        sum2 += r + 1;
        // Column 3 passes through a float in the callback, so the expected sum rounds in the same
        // place. The first rows give 1, 3, 6 for column 2 and 1, 4, 10 for the sum over it.
        sum3 += static_cast<float>(sum2);
        running[static_cast<size_t>(r)] = sum3;
    }
    // The rows are read out of order, from the last back to the first, then forward and the last
    // again, so a cache that fits only rows read in sequence would give wrong sums.
    for (int32_t r : {kRows - 1, 0, 17, 150, kRows - 1}) {
        TGeneralValue outer(3, r);
        EXPECT_EQ(outer.GetValueElsewhere(&list, true), running[static_cast<size_t>(r)]) << r;
        TGeneralValue plain(2, r);
        // Column 2 holds 1, 2, 3 and so on, so its sum up to row 17 is 18 * 19 / 2 = 171. Reading
        // it between the outer sums checks that neither disturbs the other.
        EXPECT_EQ(plain.GetValueElsewhere(&list, true), (r + 1) * (r + 2) / 2) << r;
    }
}

} // namespace
} // namespace phrasel
