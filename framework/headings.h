#pragma once
// The column headings of a result list: one heading record per grid column (what the column is
// called, how it is aligned, coloured, formatted and sized, whether it shows, which of the list's
// own columns it displays, its sort marker and its column totals), kept in a TGridHeaderList that
// the list owns, saves in its stream and hands to the grid.
//
// Also here: the standard heading set of every list type, the customised set a user saves for a
// list type (a file in the user's read/write folder used instead of the standard set), the
// headings stream, the columns a collocates or detailed-consistency list generates, and the
// display metrics (screen resolution and system colours) the headings ask for, which the grid
// installs. Byte forms: docs/formats.md, "Headings stream" and "Customised headings file".

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/containers.h"
#include "platform/fixed_record.h"
#include "platform/settings_records.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

// ---- The heading record --------------------------------------------------------------------

// The raw part of a heading, written as it is into streams and files.
inline constexpr std::size_t kGridHeadRawSize = 196;
// The number of column totals and descriptive statistics a heading carries.
inline constexpr int32_t kColumnTotalsCount = 17;
using TColumnTotals = std::array<float, kColumnTotalsCount>;

// One heading: 196 bytes of fixed layout (reserved bytes carried unchanged), then the hint and the
// caption, which a stream holds after the raw bytes.
class grid_head_type32 : public TFixedRecord<kGridHeadRawSize> {
public:
    // 0 centred, 1 left, 2 right, 3 on the decimal point; 4 to 7 special layouts of the grid
    // (4 a chart, 6 the concordance line).
    uint8_t alignment() const { return Get<uint8_t>(0); }
    void Setalignment(uint8_t v) { Set<uint8_t>(0, v); }
    // Bits: 2 bold, 4 italic, 8 underlined, 16 struck out.
    uint8_t typeface() const { return Get<uint8_t>(1); }
    void Settypeface(uint8_t v) { Set<uint8_t>(1, v); }
    bool editable() const { return GetBool(2); }
    void Seteditable(bool v) { SetBool(2, v); }
    // A number of the column shows only when it is at least this value.
    float threshold() const { return Get<float>(4); }
    void Setthreshold(float v) { Set<float>(4, v); }
    uint8_t decimals() const { return Get<uint8_t>(8); }
    void Setdecimals(uint8_t v) { Set<uint8_t>(8, v); }
    TColor text_colour() const { return Get<TColor>(12); }
    void Settext_colour(TColor v) { Set<TColor>(12, v); }
    TColor background_colour() const { return Get<TColor>(16); }
    void Setbackground_colour(TColor v) { Set<TColor>(16, v); }
    bool case_changeable() const { return GetBool(20); }
    void Setcase_changeable(bool v) { SetBool(20, v); }
    // A column the user added (a formula or a set column).
    bool extra_computed() const { return GetBool(21); }
    void Setextra_computed(bool v) { SetBool(21, v); }
    bool numeric() const { return GetBool(22); }
    void Setnumeric(bool v) { SetBool(22, v); }
    bool visible() const { return GetBool(23); }
    void Setvisible(bool v) { SetBool(23, v); }
    // The list's own column that this grid column shows.
    int16_t original_column() const { return Get<int16_t>(24); }
    void Setoriginal_column(int16_t v) { Set<int16_t>(24, v); }
    // Pixels.
    int16_t width() const { return Get<int16_t>(26); }
    void Setwidth(int16_t v) { Set<int16_t>(26, v); }
    // 0 upper case, 1 title case, 2 lower case, 3 as in the source.
    uint8_t case_kind() const { return Get<uint8_t>(28); }
    void Setcase_kind(uint8_t v) { Set<uint8_t>(28, v); }
    bool word_wrap() const { return GetBool(32); }
    void Setword_wrap(bool v) { SetBool(32, v); }
    bool caption_changed() const { return GetBool(33); }
    void Setcaption_changed(bool v) { SetBool(33, v); }
    bool colour_percentages() const { return GetBool(34); }
    void Setcolour_percentages(bool v) { SetBool(34, v); }
    // Low byte of the headings version, set when the record is written.
    uint8_t saved_version() const { return Get<uint8_t>(35); }
    void Setsaved_version(uint8_t v) { Set<uint8_t>(35, v); }
    int32_t help_context() const { return Get<int32_t>(36); }
    void Sethelp_context(int32_t v) { Set<int32_t>(36, v); }
    // The number of the standard caption text (WideHStringFromN).
    int32_t heading_number() const { return Get<int32_t>(40); }
    void Setheading_number(int32_t v) { Set<int32_t>(40, v); }
    // Total i (0..16): 0 total, 1 maximum, 2 minimum, 3 mean, 4 standard deviation, 5..16 the
    // share of blocks 1..12 of the rows.
    float column_total(int32_t i) const { return Get<float>(TotalOffset(i)); }
    void Setcolumn_total(int32_t i, float v) { Set<float>(TotalOffset(i), v); }
    TColumnTotals column_totals() const;
    void Setcolumn_totals(const TColumnTotals& v);
    uint8_t date_basis() const { return Get<uint8_t>(112); }
    void Setdate_basis(uint8_t v) { Set<uint8_t>(112, v); }
    bool rounded() const { return GetBool(113); }
    void Setrounded(bool v) { SetBool(113, v); }
    // 0 not sorted, 1 main sort descending, 2 main sort ascending.
    uint8_t sort_marker() const { return Get<uint8_t>(114); }
    void Setsort_marker(uint8_t v) { Set<uint8_t>(114, v); }
    uint8_t category_background() const { return Get<uint8_t>(115); }
    void Setcategory_background(uint8_t v) { Set<uint8_t>(115, v); }
    // Word position code of a collocate position column (50 the search word).
    uint8_t position_code() const { return Get<uint8_t>(116); }
    void Setposition_code(uint8_t v) { Set<uint8_t>(116, v); }
    // Of an extra computed column: 0 formula column, 1 set column.
    uint8_t extra_column_kind() const { return Get<uint8_t>(120); }
    void Setextra_column_kind(uint8_t v) { Set<uint8_t>(120, v); }
    bool background_given() const { return GetBool(124); }
    void Setbackground_given(bool v) { SetBool(124, v); }
    bool text_colour_given() const { return GetBool(125); }
    void Settext_colour_given(bool v) { SetBool(125, v); }

    // The raw bytes, the hint and the caption all equal.
    bool operator==(const grid_head_type32& other) const {
        return TFixedRecord::operator==(other) && hint == other.hint && caption == other.caption;
    }

    UnicodeString hint;
    UnicodeString caption;

private:
    static std::size_t TotalOffset(int32_t i);
};
static_assert(grid_head_type32::kSize == 196);

// Copies of headings, as the grid and the dialogs keep them.
using TGrid_header_array = std::vector<grid_head_type32>;

// Help topics of generated and added columns.
inline constexpr int32_t kSetColumnHelpContext = 1950;
inline constexpr int32_t kCollocatePositionHelpContext = 2150;
inline constexpr int32_t kDetailedConsistencyTextHelpContext = 2760;
// Heading numbers of old streams whose captions are made while reading (versions 0 and 1).
inline constexpr int32_t kNumberedColumnHeading = 505;
inline constexpr int32_t kCollocatePositionHeading = 606;
// The version the headings stream is raised to before it is written.
inline constexpr int32_t kHeadingsStreamVersion = 5;

// ---- Display metrics -----------------------------------------------------------------------

// What the headings need of the screen: its resolution and the system colours (0x00BBGGRR).
struct TDisplayMetrics {
    int32_t PixelsPerInch = 96;
    TColor WindowText = RGBColour(0, 0, 0);
    TColor Window = RGBColour(255, 255, 255);
    TColor ButtonFace = RGBColour(240, 240, 240);
};
// The grid installs a source of the real values; while none is installed the defaults above serve.
using TDisplayMetricsSource = std::function<TDisplayMetrics()>;
void SetDisplayMetricsSource(TDisplayMetricsSource source);
TDisplayMetrics CurrentDisplayMetrics();

// ---- One column ----------------------------------------------------------------------------

class TGridHeaderList;

class TGridHeaderHolder {
public:
    explicit TGridHeaderHolder(const grid_head_type32& record) : data(record) {}
    // An all-zero record with visible set and the system window-text and window colours.
    static TGridHeaderHolder CreateBlank();

    // Reads one column of a headings stream of that version into data; list is the list being
    // filled (old streams make some captions from the columns it holds already). Throws
    // EStreamError on a short or corrupt column; answers whether the column was read.
    bool ReadFromStream(TQBStream& Stream, int32_t version, const TGridHeaderList& list);
    // Writes data: the 196 raw bytes, then hint and caption as counted strings. Sets
    // saved_version to the low byte of the version first. Throws EStreamError.
    void SaveToStream(TQBStream& Stream, int32_t version);

    grid_head_type32 data;
};

// The record form of streams before version 4 (the first 44 bytes of today's layout), read into
// record; answers whether the column was read. Throws EStreamError on a short read.
bool ReadOldGridHeadings(TQBStream& Stream, int32_t version, grid_head_type32& record);
inline constexpr std::size_t kOldGridHeadSize = 44;

// ---- The headings of one list --------------------------------------------------------------

class TGridHeaderList {
public:
    // An empty list of that type, version 1.
    explicit TGridHeaderList(TListType list_type);
    TGridHeaderList(const TGridHeaderList&) = delete;
    TGridHeaderList& operator=(const TGridHeaderList&) = delete;

    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    TListType ListType() const { return flist_type; }
    // When the type differs from the current one: stores it and clears the list.
    void SetListType(TListType type);
    // The version of the headings stream: 1 when created, the stream's when read, raised to at
    // least 5 when written.
    int32_t QBVersion() const { return fQBVersion; }
    // The index of the last column whose extra_computed flag is clear, 0 when there is none. Kept
    // up to date on every change of the columns.
    int32_t NonExtraComputedColumns() const { return fNonExtraComputedColumns; }

    void Clear();
    // Ignored outside 0..Count-1.
    void Delete(int32_t index);
    void AddOne(const grid_head_type32& record);
    // Inserts a copy at index (EListError outside 0..Count).
    void Insert(int32_t index, const grid_head_type32& record);
    // Nothing when Another is this list; otherwise copies Another's records and list type (not
    // its version).
    void CopyFrom(const TGridHeaderList& Another);

    // A copy of the record; an all-zero record outside 0..Count-1.
    grid_head_type32 GetHeading(int32_t index) const;
    // Ignored outside 0..Count-1.
    void PutHeading(int32_t index, const grid_head_type32& record);
    // Only the upper bound is tested: at or beyond Count an empty text or nothing; a negative
    // index raises EListError.
    UnicodeString GetCaption(int32_t index) const;
    void SetCaption(int32_t index, UnicodeStringView text);
    // SetCaption with both bounds tested (ignored outside 0..Count-1).
    void SetHeadingCaption(int32_t index, UnicodeStringView text);
    void SetDecimals(int32_t index, uint8_t value);
    // The alignment, or 2 (right) outside 0..Count-1.
    int32_t GetAlignment(int32_t index) const;
    // Pixels, kept to the range of the record's field.
    void SetColumnWidth(int32_t index, int32_t width);
    void SetColumnVisible(int32_t index, bool flag);
    // The 17 totals; zeros outside 0..Count-1. The setter ignores such an index.
    TColumnTotals GetColumnTotals(int32_t index) const;
    void SetColumnTotals(int32_t index, const TColumnTotals& value);
    // The totals as one text: "name = value" parts joined by "; ", or _QBNonNumerical for a
    // column that is not numeric; empty outside 0..Count-1.
    UnicodeString ColumnTotalData(int32_t aCol) const;

    // The highest visible column, 0 when none is visible.
    int32_t LastVisibleColumn() const;
    int32_t VisibleColumnCount() const;
    // The highest column whose extra_computed flag is clear, 0 when there is none.
    int32_t LastNonExtraColumn() const;
    // Every sort marker 0, then colnumber's 2 when ascending, else 1.
    void SetMainSortColumn(int32_t colnumber, bool ascending);
    void SetDateHeadingsBasis(uint8_t basis, bool rounded);
    // Makes the column's text and background colours differ (ForceColoursToDiffer).
    void EnsureColoursDiffer(int32_t index);
    // Adds the "With" column to an association list that has none (a copy of the last
    // "Relation" column, inserted at index 2).
    void CheckMIHeadings();
    // Copies of all records; with minimum above 0 a record showing the list's column 1 is made at
    // least that wide.
    void CopyToArray(TGrid_header_array& array, int32_t minimum) const;

    // Clears the list, then takes the customised set of the type when its file exists and reads,
    // else the standard set. Always True.
    bool LoadStandardSet(TListType type);
    // Reads the customised file of the type. False, with the list empty, when there is no file
    // or it is unusable (fewer columns than the standard set); a file that can't be read or is
    // faulty is also reported in a warning box naming it. Sets custom_list_read on success.
    bool ReadCustomised(TListType type);
    // Writes the headings as the customised set of the type (atomically: a failed save keeps the
    // old file). False, with the reason in error, when it can't be written.
    bool SaveAsCustomised(TListType type, UnicodeString* error = nullptr);
    // Reads a headings stream. A stream with fewer columns than the standard set of its list type
    // gives the customised or standard set instead. False, with the reason in error and the list
    // as it was, on a short or corrupt stream.
    bool ReadFromStream(TQBStream& Stream, UnicodeString* error = nullptr);
    // Writes the headings stream (raising the version to at least 5 first). False, with the
    // reason in error, when the stream can't be written.
    bool SaveToStream(TQBStream& Stream, UnicodeString* error = nullptr);

    // The set was read from the customised file.
    bool custom_list_read = false;

private:
    enum class TReadResult : uint8_t { kRead, kTooFewColumns };
    // Reads into a fresh list and swaps it in only when the whole stream was read; throws
    // EStreamError. customised_type is set when the stream is the customised file of that type:
    // a file of another type is faulty, and a short set answers kTooFewColumns and changes
    // nothing, where any other stream with a short set loads the standard set instead.
    TReadResult ReadStream(TQBStream& Stream, const TListType* customised_type);
    void AppendStandardSet(TListType type);
    void RecomputeNonExtraComputedColumns();
    bool InRange(int32_t index) const { return index >= 0 && index < Count(); }
    grid_head_type32& At(int32_t index) { return fItems[static_cast<size_t>(index)].data; }
    const grid_head_type32& At(int32_t index) const { return fItems[static_cast<size_t>(index)].data; }

    std::vector<TGridHeaderHolder> fItems;
    int32_t fQBVersion = 1;
    int32_t fNonExtraComputedColumns = 0;
    TListType flist_type;
};

// ---- Standard sets and list types ----------------------------------------------------------

// The number of list types (0 .. kListTypeCount - 1).
inline constexpr TListType kListTypeCount = 43;

// The standard number of columns of a list type (0 for a type without headings).
int32_t OfficialStandardNOfHeaders(TListType type);
// The list type takes the word list's standard set.
bool IsLikeWordList(TListType type);
// The standard caption text of a heading number; empty for an unknown number.
UnicodeString WideHStringFromN(int32_t heading_number);
// The name of a list type, as it appears in the customised file's name and in messages.
UnicodeString list_type_as_string(TListType type);
// The customised file of a list type: the user's read/write folder, the type's name and
// " customised.dat". Empty when the folder can't be used.
UnicodeString CustomisedHeadingsFileName(TListType type);
// The names of the 17 column totals; names 5 to 16 are templates filled with the block number
// and the number of blocks.
inline constexpr std::array<UnicodeStringView, kColumnTotalsCount> TBaseDescriptivesStrings = {
    u"Total",         u"Maximum",       u"Minimum",       u"Mean",          u"Std.Dev.",
    u"Part %d of %d", u"Part %d of %d", u"Part %d of %d", u"Part %d of %d", u"Part %d of %d",
    u"Part %d of %d", u"Part %d of %d", u"Part %d of %d", u"Part %d of %d", u"Part %d of %d",
    u"Part %d of %d", u"Part %d of %d"};
// The number of row blocks whose shares the totals hold.
inline constexpr int32_t kColumnTotalBlocks = 12;

// Fills the array with the standard set of the type: its columns with their standard captions,
// text and background colours made to differ.
void MakeStandardHeadings(TListType type, TGrid_header_array& array);
// A new heading list for a new list of the type: the customised or standard set, the columns the
// type generates (collocate positions, detailed-consistency texts), the date basis and the system
// colours.
std::unique_ptr<TGridHeaderList> MakeGridHeaderList(TListType type, uint8_t date_basis, bool rounded);
std::unique_ptr<TGridHeaderList> MakeDefaultGridHeaderList(TListType type);

// ---- Collocation span and generated columns ------------------------------------------------

// The lowest and highest word position codes of a span (50 is the search word).
struct TCollocSpanCodes {
    uint8_t lowest = 50;
    uint8_t highest = 50;
    bool operator==(const TCollocSpanCodes&) const = default;
};
// The position codes of horizons of left and right words (each kept to 0..50); (50, 50) when the
// span is not in use.
TCollocSpanCodes CollocSpan(int32_t left_horizon, int32_t right_horizon, bool in_use);
// Stores CollocSpan(left, right, true) as the span the collocate position columns cover. Until it
// is first set the span is five words either side.
void SetGlobalCollocSpan(int32_t left_horizon, int32_t right_horizon);
TCollocSpanCodes GlobalCollocSpan();
// The number of text columns of a detailed-consistency list (list type 4); the word-list code sets
// it before the headings are made.
int32_t DetailedConsistencyColumnCount();
void SetDetailedConsistencyColumnCount(int32_t n);

// ---- Offering columns ----------------------------------------------------------------------

// Clears strings, then adds the caption of each visible column from 1 on, with its index as the
// object. Answers the string index of column, -1 when it is not among them.
int32_t FillStringsWithVisibleHeadings(TQBStringList<int32_t>& strings, const TGridHeaderList& headings,
                                       int32_t column);
int32_t FillStringsWithVisibleHeadingsFromArray(TQBStringList<int32_t>& strings,
                                                const TGrid_header_array& array, int32_t column);

// ---- Start-up table ------------------------------------------------------------------------

// Builds the heading lists of list types 0, 1 and 10 (so their customised files are read, and a
// faulty one is reported, at start-up); the program calls it once.
void InitialiseHeadingsTable();
// The list built for the type at start-up; nullptr for other types or before InitialiseHeadingsTable.
const TGridHeaderList* StartupHeadingList(TListType type);
// Frees the table (at shutdown).
void FreeHeadingsTable();

// Default span, no detailed-consistency columns, no display source, an empty table.
void ResetHeadingsForTests();

} // namespace phrasel
