// The key-words plot list (see keyword_plot.h). Columns of the list:
//   0 row number + 1, 1 the key word, 2 dispersion, 3 keyness, 4 links, 5 hits, 6 the plot, then
//   computed and set columns.

#include "wordlists/keyword_plot.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "framework/cell_data.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "platform/stream_pieces.h"
#include "wordlists/word_entries.h"

namespace phrasel {

namespace {

// Keeps the rows of a key-words plot, reads and writes them, sorts them and turns each grid cell
// into a number, a text or a plot. The entries live in the base list, while the pooled overall
// record is a separate member, so a grid row and an entry index differ by OverallCount(); PlotData
// translates between the two. In a sort, SetBase stores the values of one entry and CompareOfKind
// sets other entries against them. The overall record is not updated as rows change:
// ComputeOverallEntry has to run once the rows are in place.
constexpr UnicodeStringView kUnitName = u"keyword_plot";

// Indexed by the value of keyword_plot_sort_system, so the order must follow that enum: by_links
// is 3 and finds _QBLinks.
constexpr UnicodeStringView kSortNames[kKWPlotSortKinds] = {_QBWord,  _QBDispersion,    _QBKeyness, _QBLinks,
                                                            _QBHits, _QBFirstPosition, _QBSet};

// The clamp keeps a setting outside the limits from reaching a hit list, which needs divisions
// within them.
int32_t RulerDivisions() {
    TRulerAndPlotColoursRec ruler;
    GetRulerAndPlotColours(ruler);
    return std::clamp(ruler.divisions(), TGeneralPlotDataList::kMinPlotDivisions,
                      TGeneralPlotDataList::kMaxPlotDivisions);
}

// A row with no hit list, or an empty one, sorts as if its first hit were at word 0.
int32_t FirstHit(const TKWPlot_entry_rec& r) {
    return r.plot_positions && r.plot_positions->Count() > 0 ? r.plot_positions->FirstPlot() : 0;
}

} // namespace

UnicodeStringView KWPlotSortName(int32_t kind) {
    if (kind < 0 || kind >= kKWPlotSortKinds)
        return {};
    return kSortNames[kind];
}

// ---- The record ----------------------------------------------------------------------------------

TKWPlotRecordBytes EncodeKWPlotRecord(const TKWPlot_entry_rec& rec) {
    // These offsets are the stored format and fill the 60 bytes exactly, so moving one makes
    // existing files unreadable. The word and the hits are not part of the record; SaveToStream
    // writes them after it.
    TKWPlotRecordBytes b;
    b.Set<float>(0, rec.keyness);
    b.Set<float>(4, rec.dispersion);
    b.Set<int32_t>(8, rec.divisions);
    b.Set<int32_t>(12, rec.links);
    b.Set<int32_t>(16, rec.words_in_file);
    b.Set<int32_t>(20, rec.hits);
    b.SetBool(24, rec.IsOverallEntry);
    b.Set<uint8_t>(25, rec.spareB2);
    b.Set<uint8_t>(26, rec.spareB3);
    b.Set<uint8_t>(27, rec.spareB4);
    for (size_t i = 0; i < 32; ++i)
        b.Set<uint8_t>(28 + i, rec.spare.Get<uint8_t>(i));
    return b;
}

// Mirrors the offsets of EncodeKWPlotRecord; change the two together. Values are taken as they
// come, and ReadFromStream tests the divisions afterwards.
void DecodeKWPlotRecord(const TKWPlotRecordBytes& b, TKWPlot_entry_rec& rec) {
    rec.keyness = b.Get<float>(0);
    rec.dispersion = b.Get<float>(4);
    rec.divisions = b.Get<int32_t>(8);
    rec.links = b.Get<int32_t>(12);
    rec.words_in_file = b.Get<int32_t>(16);
    rec.hits = b.Get<int32_t>(20);
    rec.IsOverallEntry = b.GetBool(24);
    rec.spareB2 = b.Get<uint8_t>(25);
    rec.spareB3 = b.Get<uint8_t>(26);
    rec.spareB4 = b.Get<uint8_t>(27);
    for (size_t i = 0; i < 32; ++i)
        rec.spare.Set<uint8_t>(i, b.Get<uint8_t>(28 + i));
}

// ---- The entry -----------------------------------------------------------------------------------

TKWPlotEntry::TKWPlotEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TKWPlotEntry::TKWPlotEntry(TQBBaseDataClass* AParent, TKWPlot_entry_rec d, bool using_Unicode, bool IsOverall)
    : TQBBaseListObject(AParent, using_Unicode), data(std::move(d)) {
    // The argument overrides whatever flag the record arrived with.
    data.IsOverallEntry = IsOverall;
}

// The numbers, data.hits among them, keep their values; InitData is the one that resets the whole
// record.
void TKWPlotEntry::ClearData() {
    data.w.clear();
    if (data.plot_positions)
        data.plot_positions->Clear();
}

float TKWPlotEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    // A missing parent, or one that is not a plot list, gives a null pointer here and so the value
    // 0.
    auto* list = dynamic_cast<TKWPlotList*>(Parent);
    if (!list)
        return 0;
    // Callers pass the entry's own row; the grid row that shows it lies below the overall row.
    return list->ValueOf(data, ColNum, RowNum + list->OverallCount());
}

UnicodeString TKWPlotEntry::GetAWordAsString(int32_t /*RowNum*/, int32_t ColNum, bool /*use_Unicode*/) {
    return ColNum == 1 ? data.w : UnicodeString();
}

void TKWPlotEntry::SetAWordAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                    bool /*use_Unicode*/) {
    if (ColNum == 1)
        data.w = UnicodeString(Value);
}

bool TKWPlotEntry::ReadFromStream(TQBStream& Stream, bool use_Unicode) {
    // An entry without a parent is read as the newest version and with code page 1252.
    const int32_t V = Parent ? Parent->VersionBeingRead() : kKWPlotListVersion;
    const uint16_t codepage = Parent ? Parent->Codepage : 1252;
    try {
        TKWPlot_entry_rec r;
        if (V >= kKWPlotLongRecordVersion) {
            TKWPlotRecordBytes bytes;
            Stream.ReadBuffer(bytes.Bytes(), kKWPlotRecordSize);
            DecodeKWPlotRecord(bytes, r);
        } else {
            // The old form is five numbers, 20 bytes, with links straight after dispersion. It
            // holds no divisions, so the fixed 8 is filled in.
            r.keyness = Stream.ReadSingle();
            r.dispersion = Stream.ReadSingle();
            r.links = Stream.ReadInt32();
            r.words_in_file = Stream.ReadInt32();
            r.hits = Stream.ReadInt32();
            r.divisions = kKWPlotOldDivisions;
        }
        r.w = ReadEntryText(Stream, use_Unicode, codepage);
        // A hit list needs divisions it can count in.
        if (r.divisions < TGeneralPlotDataList::kMinPlotDivisions ||
            r.divisions > TGeneralPlotDataList::kMaxPlotDivisions)
            return false;
        auto list = std::make_unique<TGeneralPlotDataList>(r.words_in_file, r.divisions);
        if (!list->ReadFromStream(Stream))
            return false;
        // r is local up to here, so each earlier return or exception leaves the entry's data
        // untouched.
        r.plot_positions = std::move(list);
        data = std::move(r);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TKWPlotEntry::SaveToStream(TQBStream& Stream, bool use_Unicode) {
    try {
        // The long record is written whatever version the parent has; TKWPlotList::SaveToStream
        // raises the version first, so that a reader takes the matching branch.
        const TKWPlotRecordBytes bytes = EncodeKWPlotRecord(data);
        Stream.WriteBuffer(bytes.Bytes(), kKWPlotRecordSize);
        WriteEntryText(Stream, data.w, use_Unicode, Parent ? Parent->Codepage : 1252);
        if (data.plot_positions)
            return data.plot_positions->SaveToStream(Stream);
        // The reader expects a hit list after every word. A row without one writes an empty list,
        // or the next entry would be read from the wrong place.
        TGeneralPlotDataList empty(data.words_in_file,
                                   std::max(TGeneralPlotDataList::kMinPlotDivisions, data.divisions));
        return empty.SaveToStream(Stream);
    } catch (const std::exception&) {
        return false;
    }
}

int32_t TKWPlotEntry::WordLength(bool /*use_Unicode*/) {
    return CodePointCount(data.w);
}

// ---- The list ------------------------------------------------------------------------------------

TKWPlotList::TKWPlotList(TPlottingListOwner* patrao, uint16_t codepage, uint32_t lcid, int32_t signature)
    : TQBPlottingList(EntriesClassOf<TKWPlotEntry>(), patrao, signature, true, codepage, lcid, kKWPlotListType,
                      kKWPlotGridKind) {
    // Both callbacks capture this, so the list must stay at its address for as long as they are
    // set.
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    CompareWordsFunct = [this](TQBBaseListObject* e) { return CompareWord(*static_cast<TKWPlotEntry*>(e)); };
    // Has to come before ResetOverallEntry, which writes through fOverallPlotEntry without testing
    // it.
    fOverallPlotEntry = std::make_unique<TKWPlotEntry>(this, TKWPlot_entry_rec{}, true, true);
    ResetOverallEntry(RulerDivisions());
    fOverallPlotEntry->data.plot_positions->range_of_words = -1;
    fOverallPlotEntry->data.words_in_file = 0;
    AfterConstruction();
    // After the alphabetical sort the construction ends with.
    SetSort(by_KWKeyness);
}

// Replacing the record destroys its old hit list, so a pointer to it from PlotListOfRow is no
// longer valid afterwards.
void TKWPlotList::ResetOverallEntry(int32_t divisions) {
    TKWPlot_entry_rec& o = fOverallPlotEntry->data;
    o = TKWPlot_entry_rec{};
    o.IsOverallEntry = true;
    o.divisions = divisions;
    o.plot_positions = std::make_unique<TGeneralPlotDataList>(0, divisions);
}

// Builds the new record aside and moves it in at the end. Rows with 3 hits in 500 words and 2 hits
// in 800 words give 5 hits and 800 words; keyness and links stay 0.
void TKWPlotList::ComputeOverallEntry(int32_t divisions) {
    TKWPlot_entry_rec o;
    o.IsOverallEntry = true;
    o.w = UnicodeString(_QBOverall);
    o.divisions = divisions;
    auto merged = std::make_unique<TGeneralPlotDataList>(0, divisions);
    int64_t hits = 0;
    for (int32_t row = 0; row < Count(); ++row) {
        MyYieldProcess();
        const TKWPlot_entry_rec& r = PlotEntry(row)->data;
        // The largest and not the sum, because the rows describe the same source text and adding
        // would count it once per row.
        o.words_in_file = std::max(o.words_in_file, r.words_in_file);
        hits += r.hits;
        if (!r.plot_positions)
            continue;
        for (int32_t i = 0; i < r.plot_positions->Count(); ++i)
            merged->Add(r.plot_positions->Position(i), UnicodeString(r.plot_positions->Context(i)));
    }
    // The sum runs in 64 bits and is capped here, so a huge total cannot wrap to a negative count.
    o.hits = static_cast<int32_t>(std::min<int64_t>(hits, INT32_MAX));
    // Hits were appended row after row, so they are out of order until this sort. The range was
    // created as 0, as the largest word count is known only after the loop, and is set before the
    // dispersion is computed.
    merged->SortByPosition();
    merged->range_of_words = o.words_in_file;
    o.dispersion = merged->ComputedDispersion();
    o.plot_positions = std::move(merged);
    fOverallPlotEntry->ClearData();
    fOverallPlotEntry->data = std::move(o);
}

// index counts entries, not grid rows, and the overall row cannot be reached through it.
TKWPlotEntry* TKWPlotList::PlotEntry(int32_t index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return static_cast<TKWPlotEntry*>(GetEntry(index));
}

// With the overall row shown and 3 entries, row 0 gives the overall record, row 3 gives entry 2,
// and row 4 throws with index 3 in its message, since ARow has been lowered by then.
const TKWPlot_entry_rec& TKWPlotList::PlotData(int32_t ARow) const {
    if (overall_row_wanted) {
        if (ARow == 0)
            return fOverallPlotEntry->data;
        --ARow;
    }
    if (ARow < 0 || ARow >= Count())
        throw EAssertionFailed(Format(u"trying to get data index %d (Count = %d)", {ARow, Count()}), kUnitName);
    return PlotEntry(ARow)->data;
}

TKWPlot_entry_rec& TKWPlotList::PlotData(int32_t ARow) {
    // Casting const away is valid because the list itself is not const in this overload.
    return const_cast<TKWPlot_entry_rec&>(std::as_const(*this).PlotData(ARow));
}

UnicodeString TKWPlotList::PlotRowWord(int32_t index) const {
    const TKWPlotEntry* e = PlotEntry(index);
    return e ? e->data.w : UnicodeString();
}

TGeneralPlotDataList* TKWPlotList::PlotListOfRow(int32_t row) {
    // Tested first because PlotData throws outside the rows, where this method answers nullptr.
    if (row < 0 || row >= Count() + OverallCount())
        return nullptr;
    return PlotData(row).plot_positions.get();
}

// ---- Sorts ---------------------------------------------------------------------------------------

int32_t TKWPlotList::CompareWord(TKWPlotEntry& e) const {
    return CompareWordAndAffixes(*this, e.data.w, {}, {});
}

// Only the entry's side is passed to the comparisons; the other side is what SetBase stored. Each
// kind must therefore use the same field and number type in both methods.
int32_t TKWPlotList::CompareOfKind(keyword_plot_sort_system kind, TKWPlotEntry& e) {
    const TKWPlot_entry_rec& r = e.data;
    switch (kind) {
    case by_KW:
        return CompareWord(e);
    case by_KWdispersion:
        return FloatComparison(r.dispersion);
    case by_KWKeyness:
        return FloatComparison(r.keyness);
    case by_links:
        return IntegerComparison(r.links);
    case by_hits:
        return IntegerComparison(r.hits);
    case by_firstplotposition:
        return IntegerComparison(FirstHit(r));
    case by_category:
        return CategoryComparison(&e);
    }
    // Reached only by a value outside the enum, which ranks all entries as equal.
    return 0;
}

void TKWPlotList::SetSort(keyword_plot_sort_system to_) {
    fcurrentsort[0] = to_;
    for (auto& compare : SortSettings.mainsorts)
        compare = nullptr;
    // Reads fcurrentsort[0] at the time of the comparison, so it follows the array and not the
    // argument of this call.
    SortSettings.mainsorts[0] = [this](TQBBaseListObject* e) {
        return CompareOfKind(fcurrentsort[0], *static_cast<TKWPlotEntry*>(e));
    };
    // The word is already the main key, so no second level is needed to break ties.
    if (to_ == by_KW) {
        SetMainSortAlphabetical(true);
        SetSortLevelsAvailable(0);
        return;
    }
    SetMainSortAlphabetical(false);
    // Rows that tie on the main key, say two words of equal keyness, are ordered by word, and the
    // loop below makes that level ascending whatever direction it had before.
    fcurrentsort[1] = by_KW;
    SortSettings.mainsorts[1] = [this](TQBBaseListObject* e) { return CompareWord(*static_cast<TKWPlotEntry*>(e)); };
    while (!GetSortAscends(1))
        ToggleASortAscends(1);
    SetSortLevelsAvailable(1);
}

// The direction is settled before DoASort runs. Its range is in entry indexes, so the overall row
// takes no part.
void TKWPlotList::EnsureAlphabeticalAscendingSort() {
    SetSort(by_KW);
    while (!GetSortAscends(0))
        ToggleASortAscends(0);
    DoASort(-1, 0, Count() - 1, false);
}

void TKWPlotList::SetBase(TQBBaseListObject* P, TSortLevel SortStage) {
    auto* e = static_cast<TKWPlotEntry*>(P);
    if (!e)
        return;
    const TKWPlot_entry_rec& r = e->data;
    // Set for every kind, because the second sort level compares words whatever the main key is.
    base_compare_pointer = r.w;
    base_compare_widestring = r.w;
    // A stage past the end uses the last element, which stays by_KW, so the array is not overrun.
    switch (fcurrentsort[std::min<size_t>(SortStage, fcurrentsort.size() - 1)]) {
    case by_KW:
        break;
    case by_KWdispersion:
        base_compare_float = r.dispersion;
        break;
    case by_KWKeyness:
        base_compare_float = r.keyness;
        break;
    case by_links:
        base_compare_int = r.links;
        break;
    case by_hits:
        base_compare_int = r.hits;
        break;
    case by_firstplotposition:
        base_compare_int = FirstHit(r);
        break;
    case by_category:
        // Replaces the word as the wide-string base; base_compare_pointer still holds the word.
        base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    }
}

// ---- Cells ---------------------------------------------------------------------------------------

float TKWPlotList::ValueOf(const TKWPlot_entry_rec& r, int32_t ACol, int32_t ARow) {
    switch (ACol) {
    case 0:
        return static_cast<float>(ARow + 1);
    case 2:
        return r.dispersion;
    case 3:
        return r.keyness;
    case 4:
        return static_cast<float>(r.links);
    case 5:
        return static_cast<float>(r.hits);
    default:
        break;
    }
    // The word and plot columns have no number and give 1, as do computed columns while the
    // overall row is shown. Otherwise column 9 asks for parsed value 2, that is 9 - 7.
    if (overall_row_wanted || ACol < kKWPlotStandardColumns)
        return 1;
    return static_cast<float>(GetParsedValue(ACol - kKWPlotStandardColumns, ARow, ACol));
}

float TKWPlotList::NumericalData(int32_t ACol, int32_t ARow) {
    return ValueOf(PlotData(ARow), ACol, ARow);
}

drawgrid_data_rec TKWPlotList::DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                               bool textOnly) {
    // The base takes ARow by reference and may change it, so the tests and PlotData below must
    // come after this call.
    drawgrid_data_rec d = TQBPlottingList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (!d.has_entry || d.fixed_cell || ARow < 0 || ARow >= Count() + OverallCount())
        return d;
    const TKWPlot_entry_rec& r = PlotData(ARow);
    if (d.heading.numeric() || (d.heading.extra_computed() && d.heading.extra_column_kind() == 0)) {
        PutColouredCellNumber(d, NumericalData(d.data_column, ARow));
        return d;
    }
    switch (d.data_column) {
    case 1:
        d.kind = kCellText;
        d.text = r.w;
        break;
    case 6:
        PlotDataIntoCell(d, r.plot_positions.get());
        // Both lengths are the list's word count and not the row's own, which puts all rows on one
        // scale.
        d.plot_words_in_row = words_in_file;
        d.plot_words_in_largest = words_in_file;
        break;
    default:
        if (d.data_column >= kKWPlotStandardColumns && !overall_row_wanted)
            d.text = GetACategoryString(ConvertedForFrequency(ARow, aGridKind), d.data_column);
        break;
    }
    return d;
}

TWordFreqAndSourceNum TKWPlotList::GetNextCloudDatum() {
    TWordFreqAndSourceNum item;
    // Moves on with every call, even past the last entry, where an item without a word is
    // returned.
    const int32_t n = nextWordCloudNum++;
    if (n < 0 || n >= Count())
        return item;
    // The cloud holds the key words, not the overall row: entry n, valued from its own record.
    const TKWPlot_entry_rec& r = PlotEntry(n)->data;
    const int32_t column = cloudDataCol;
    // PlotEntry takes the entry index but ValueOf expects the grid row, hence the added
    // OverallCount().
    const float v = ValueOf(r, column, n + OverallCount());
    // The frequency is a whole number, so a dispersion of 0.37 is scaled to 37; unscaled it would
    // be rounded to 0.
    const double scaled = column == 2 ? static_cast<double>(v) * 100.0 : static_cast<double>(v);
    item.source_num = n + 1;
    item.word = r.w;
    // Infinity and NaN cannot be rounded to a count and become 0.
    item.freq = std::isfinite(scaled) ? RoundedPlotPosition(scaled) : 0;
    return item;
}

// ---- Stream --------------------------------------------------------------------------------------

bool TKWPlotList::SaveToStream(TQBStream& Stream) {
    // Raises the version but does not lower it. It comes before any writing, because the entries
    // and the two parts after the base stream have the form of version 17.
    SetVersionNumber(std::max(VersionNumber(), kKWPlotListVersion));
    if (!TQBPlottingList::SaveToStream(Stream))
        return false;
    if (!fOverallPlotEntry->SaveToStream(Stream, OperatingInUnicode()))
        return false;
    return SavePlotSettings(Stream);
}

bool TKWPlotList::ReadFromStream(TQBStream& Stream) {
    if (!TQBPlottingList::ReadFromStream(Stream))
        return false;
    const int32_t V = VersionNumber();
    // Older streams end with the base list, and the overall row keeps what it held.
    if (V < kKWPlotOverallRowVersion)
        return true;
    auto overall = std::make_unique<TKWPlotEntry>(this, OperatingInUnicode());
    const bool overall_read = overall->ReadFromStream(Stream, OperatingInUnicode());
    // If the overall row cannot be read it is hidden, while the entries already read stay in the
    // list.
    overall_row_wanted = overall_read;
    if (overall_read) {
        overall->data.IsOverallEntry = true;
        fOverallPlotEntry = std::move(overall);
    }
    // Version 16 ends after the overall row, so that row alone decides the result.
    if (V < kKWPlotListVersion)
        return overall_read;
    // After a failed overall row the place in the stream is unknown, so the settings are not
    // attempted.
    return overall_read && ReadPlotSettings(Stream);
}

} // namespace phrasel
