#pragma once
// The cell data record: what a list tells its grid about one cell. The grid keeps no cell text: it
// asks the bound list's DrawgridDataRec for every cell it paints, prints, copies or exports. Every
// fill starts from an all-zero record (a value-initialised drawgrid_data_rec), which is an empty
// text cell.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/headings.h"
#include "platform/types.h"

namespace phrasel {

class TExtraFontList;
class TWordsAndTagsDisplayer;
struct TV2GeneralPlotDataRec;
struct TTimeLineDataRec;

// A rectangle of grid cells: columns Left..Right, rows Top..Bottom, both ends included.
struct TGridRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

// Kinds of cell (drawgrid_data_rec::kind).
inline constexpr uint8_t kCellText = 0;
inline constexpr uint8_t kCellNumber = 1;
inline constexpr uint8_t kCellDecimals = 2;
inline constexpr uint8_t kCellPlot = 3;
inline constexpr uint8_t kCellJulianDate = 4;
inline constexpr uint8_t kCellTimeline = 5;

struct drawgrid_data_rec {
    // A copy of the column's heading, its text and background colours forced to differ.
    grid_head_type32 heading;
    // 0 text, 1 number, 2 number with decimals, 3 plot, 4 Julian date, 5 timeline.
    uint8_t kind = 0;
    // The list's own column of the cell (the heading's original_column).
    int32_t data_column = 0;
    // Length in characters of the search word inside kwic_line.
    int32_t hit_characters = 0;
    // 1-based character position in kwic_line at which the search word starts.
    int32_t midpoint = 0;
    // The grid row that was asked for, before the list's own conversion.
    int32_t data_row = 0;
    // The concordance list's words-and-tags displayer (not owned).
    TWordsAndTagsDisplayer* words_and_tags_displayer = nullptr;
    // Font and colour runs of the entry (not owned; nullptr when it has none).
    TExtraFontList* extra_fonts = nullptr;
    bool deleted = false; // source-file lists: the file does not exist
    bool joined_elsewhere = false;
    bool has_joined = false;
    bool matched = false;
    // 0 not marked, 1 marked with marking 1, 2 marked with another marking.
    uint8_t marking = 0;
    // Hit positions of a plot row (kind 3), shared with the list that made them; empty when none.
    std::shared_ptr<const std::vector<TV2GeneralPlotDataRec>> plot_data;
    int32_t plot_words_in_row = 0;
    int32_t plot_words_in_largest = 0;
    int32_t plot_words_in_all = 0;
    // The row's timeline data (kind 5), shared with the list; empty when none.
    std::shared_ptr<const TTimeLineDataRec> timeline;
    UnicodeString prefix;
    UnicodeString suffix;
    UnicodeString text;
    UnicodeString kwic_line;
    float value = 0;
    bool has_entry = false;
    bool fixed_cell = false;
    bool main_word_column = false;
    bool as_percent = false;
    bool incomplete_sentence = false;
    bool negative = false;
    bool has_prefix = false;
    bool has_suffix = false;
    float raw_value = 0;
    // 0 means no date.
    double julian_date = 0;
};

// Puts a number into a cell: value and kind 1 or 2 by the heading's decimals. A value that is the
// formula error marker (a NaN) makes a text cell showing FormulaErrorMarker() instead.
void PutCellNumber(drawgrid_data_rec& d, long double v);
// PutCellNumber, then, when the heading colours percentages and the settings ask for it, the text
// colour of the percentage the value rounds to.
void PutColouredCellNumber(drawgrid_data_rec& d, long double v);

} // namespace phrasel
