// The relations list of a detailed-consistency list: one entry per pair of texts, its sorts, cells and entry
// stream.

#include "wordlists/detailed_consistency_relations.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "platform/settings_library.h"
#include "platform/stream_pieces.h"
#include "wordlists/word_entries.h"

namespace phrasel {

namespace {

// Keeps the unordered pairs of texts as a flat list: the upper triangle of a square_n by square_n
// table, read row by row. SetTexts adds the entries in that order and SingleArrayPosForXYValue
// computes positions for the same order, so PairEntry depends on the two agreeing. Sorting works
// in two halves: Set1Sort installs a compare built by CompareOfCode, and SetBase loads the value
// that compare tests entries against. Numbers for entries and for grid drawing both come from
// NumericalData. The cast here is unchecked, so each entry passed in must really be a
// TDetailedConsistencyRelationsEntry.
TDetailedConsistencyRelationsEntry* AsRelation(TQBBaseListObject* e) {
    return static_cast<TDetailedConsistencyRelationsEntry*>(e);
}

} // namespace

// Position of the pair (x, y) in the flat list, or -1 when there is none. Rows before x hold n-1,
// n-2, ... pairs, which sum to x*n - x(x+1)/2; y - x - 1 is then the offset within row x. With n =
// 4 the order is 01, 02, 03, 12, 13, 23, so (1, 3) gives 4 - 1 + 1 = 4.
int32_t SingleArrayPosForXYValue(int32_t x, int32_t y, int32_t square_n) {
    if (x == y || x < 0 || y < 0 || x >= square_n || y >= square_n)
        return -1;
    // A pair is stored once, under its smaller index, so (3, 1) must find the same entry as (1,
    // 3).
    if (x > y)
        std::swap(x, y);
    // Widened to 64 bits because x * n can pass the Int32 range before the result is checked.
    const int64_t n = square_n;
    const int64_t pos = x * n - static_cast<int64_t>(x) * (x + 1) / 2 + (y - x - 1);
    // Up to 65536 texts every position fits; with 65537 the last ones do not and give -1 instead
    // of a wrapped index.
    return pos > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(pos);
}

// ---- Entries -----------------------------------------------------------------------------------

TDetailedConsistencyRelationsEntry::TDetailedConsistencyRelationsEntry(TQBBaseDataClass* AParent,
                                                                       bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

// The record is taken by value and moved in, so a caller that moves its record hands over both
// names without copying them.
TDetailedConsistencyRelationsEntry::TDetailedConsistencyRelationsEntry(TQBBaseDataClass* AParent,
                                                                       bool using_Unicode,
                                                                       TInterFileRelation record)
    : TQBBaseListObject(AParent, using_Unicode), fData(std::move(record)) {}

void TDetailedConsistencyRelationsEntry::InitData() {
    fData = TInterFileRelation{};
}

// The number is looked up in the parent list for RowNum, not taken from this entry's record, so
// the caller must pass the entry's own row. The argument order is reversed on the way:
// NumericalData takes the column first.
float TDetailedConsistencyRelationsEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0.0f;
}

UnicodeString TDetailedConsistencyRelationsEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum,
                                                                   bool use_Unicode) {
    switch (ColNum) {
    case 1:
        return fData.file1_name;
    case 3:
        return fData.file2_name;
    default:
        return TQBBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
    }
}

// Fields are read in exactly the order SaveToStream writes them; a change to one needs the same
// change in the other.
bool TDetailedConsistencyRelationsEntry::ReadFromStream(TQBStream& Stream, bool /*use_Unicode*/) {
    return StreamedWithoutThrowing([&] {
        // Filled locally and moved into fData after the last read, so an exception halfway leaves
        // the entry as it was.
        TInterFileRelation read;
        read.relation = Stream.ReadSingle();
        read.word_type_matches = Stream.ReadInt32();
        read.file1_Total = Stream.ReadInt32();
        read.file2_total = Stream.ReadInt32();
        read.file1_name = ReadAString(Stream);
        read.file2_name = ReadAString(Stream);
        fData = std::move(read);
    });
}

bool TDetailedConsistencyRelationsEntry::SaveToStream(TQBStream& Stream, bool /*use_Unicode*/) {
    return StreamedWithoutThrowing([&] {
        Stream.WriteSingle(fData.relation);
        Stream.WriteInt32(fData.word_type_matches);
        Stream.WriteInt32(fData.file1_Total);
        Stream.WriteInt32(fData.file2_total);
        WriteAString(Stream, fData.file1_name);
        WriteAString(Stream, fData.file2_name);
    });
}

// ---- The list ----------------------------------------------------------------------------------

TDetailedConsistencyRelationsList::TDetailedConsistencyRelationsList(TQBBaseListObjectClass TheEntriesClass,
                                                                     int32_t signature, bool in_UNicode,
                                                                     uint16_t codepg, uint32_t anLCID,
                                                                     TListType AlistType, int32_t Asquare_n,
                                                                     TQuillBenchholder* Apatrao)
    : TQBBaseList(std::move(TheEntriesClass), signature, in_UNicode, codepg, anLCID, AlistType,
                  kDetailedConsistencyRelationsGridKind),
      square_n(Asquare_n), fpatrao(Apatrao) {
    // The callback captures this list by address, so it is valid only for this object and during
    // its lifetime.
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    SetSortLevelsAvailable(TSortSettings::kLevels - 1);
    // Runs last, when the callback and the number of sort levels are already set.
    AfterConstruction();
}

TDetailedConsistencyRelationsList::~TDetailedConsistencyRelationsList() = default;

TDetailedConsistencyRelationsEntry* TDetailedConsistencyRelationsList::RelationEntry(int32_t row) const {
    if (row < 0 || row >= Count())
        return nullptr;
    return AsRelation(GetEntry(row));
}

// An equal or out-of-range pair gives position -1, which RelationEntry turns into nullptr. The
// position assumes the entries still stand in the order SetTexts added them.
TDetailedConsistencyRelationsEntry* TDetailedConsistencyRelationsList::PairEntry(int32_t x, int32_t y) const {
    return RelationEntry(SingleArrayPosForXYValue(x, y, square_n));
}

// Replaces the entries with n(n-1)/2 new pairs: 4 texts give 6, while 0 or 1 text gives an empty
// list. The relation and match count of each pair keep their record defaults here.
void TDetailedConsistencyRelationsList::SetTexts(const std::vector<UnicodeString>& names,
                                                 const std::vector<int32_t>& totals) {
    ClearButNotGridHeadings();
    // Names and totals are parallel; when their lengths differ, the surplus of the longer one is
    // ignored.
    const auto n = static_cast<int32_t>(std::min(names.size(), totals.size()));
    // Must match the n used in the loops below, since PairEntry derives its positions from it.
    square_n = n;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) {
            TInterFileRelation r;
            r.file1_name = names[static_cast<size_t>(i)];
            r.file2_name = names[static_cast<size_t>(j)];
            r.file1_Total = totals[static_cast<size_t>(i)];
            r.file2_total = totals[static_cast<size_t>(j)];
            Add(std::make_unique<TDetailedConsistencyRelationsEntry>(this, OperatingInUnicode(),
                                                                     std::move(r)));
        }
    SetModified(true);
}

// Each compare receives one entry; the other side is the base value SetBase stored for the same
// code. A new code therefore needs a case in both switches, using the base field of the matching
// type. An unknown code gives a default-constructed compare.
TQBBaseListSortCompare TDetailedConsistencyRelationsList::CompareOfCode(uint8_t code) {
    switch (code) {
    case dcrss_relation:
        return [this](TQBBaseListObject* e) { return FloatComparison(AsRelation(e)->dcr_data().relation); };
    case dcrss_word_matches:
        return [this](TQBBaseListObject* e) {
            return IntegerComparison(AsRelation(e)->dcr_data().word_type_matches);
        };
    case dcrss_file1_Total:
        return
            [this](TQBBaseListObject* e) { return IntegerComparison(AsRelation(e)->dcr_data().file1_Total); };
    case dcrss_file2_total:
        return
            [this](TQBBaseListObject* e) { return IntegerComparison(AsRelation(e)->dcr_data().file2_total); };
    case dcrss_file1_name:
        return [this](TQBBaseListObject* e) {
            return WideStringComparison(AsRelation(e)->dcr_data().file1_name);
        };
    case dcrss_file2_name:
        return [this](TQBBaseListObject* e) {
            return WideStringComparison(AsRelation(e)->dcr_data().file2_name);
        };
    case dcrss_category:
        return [this](TQBBaseListObject* e) { return CategoryComparison(e); };
    default:
        return {};
    }
}

void TDetailedConsistencyRelationsList::Set1Sort(TSortLevel index, uint8_t Value) {
    // Saved and put back around InstallSortLevel, so choosing a sort here never changes the flag,
    // whichever level or code is set.
    const bool alphabetical = SortSettings.main_sort_is_alphabetical;
    InstallSortLevel(SortSettings, fcurrentsort, index, Value, kDetailedConsistencyRelationsSortCodes,
                     [this](uint8_t c) { return CompareOfCode(c); });
    SortSettings.main_sort_is_alphabetical = alphabetical;
}

// Loads the base value for the code stored at SortStage, so fcurrentsort has to name the same code
// as the compare installed for that level.
void TDetailedConsistencyRelationsList::SetBase(TQBBaseListObject* p, TSortLevel SortStage) {
    const TInterFileRelation& b = AsRelation(p)->dcr_data();
    base_compare_pointer = b.file1_name;
    switch (fcurrentsort[SortStage]) {
    case dcrss_relation:
        base_compare_float = b.relation;
        break;
    case dcrss_word_matches:
        base_compare_int = b.word_type_matches;
        break;
    case dcrss_file1_Total:
        base_compare_int = b.file1_Total;
        break;
    case dcrss_file2_total:
        base_compare_int = b.file2_total;
        break;
    case dcrss_file1_name:
        base_compare_widestring = b.file1_name;
        break;
    case dcrss_file2_name:
        base_compare_widestring = b.file2_name;
        break;
    case dcrss_category:
        // Unlike the other codes, the key is built from the list's compare_ID_base and
        // current_sort_column, not from p's record.
        base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    default:
        break;
    }
}

float TDetailedConsistencyRelationsList::NumericalData(int32_t ACol, int32_t ARow) {
    // Answered before the entry lookup, so the row number needs no existing entry: row 0 gives 1.
    if (ACol == 0)
        return static_cast<float>(ARow + 1);
    // Columns after the standard ones are computed; the subtraction gives their 0-based index, so
    // the first of them is 0.
    if (ACol >= kDetailedConsistencyRelationsStandardColumns)
        return static_cast<float>(
            GetParsedValue(ACol - kDetailedConsistencyRelationsStandardColumns, ARow, ACol));
    // A row outside the list gives 0, whereas a column without a number of its own, such as the
    // names in 1 and 3, gives 1.0.
    const TDetailedConsistencyRelationsEntry* e = RelationEntry(ARow);
    if (!e)
        return 0;
    const TInterFileRelation& r = e->dcr_data();
    switch (ACol) {
    case 2:
        return static_cast<float>(r.file1_Total);
    case 4:
        return static_cast<float>(r.file2_total);
    case 5:
        return static_cast<float>(r.word_type_matches);
    case 6:
        return r.relation;
    default:
        return 1.0f;
    }
}

drawgrid_data_rec TDetailedConsistencyRelationsList::DrawgridDataRec(int32_t ACol, int32_t& ARow,
                                                                     grid_alternatives aGridKind,
                                                                     bool textOnly) {
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    // ARow is passed by reference to the inherited call, so it is checked after that call. The
    // range test also guarantees that RelationEntry below does not return nullptr.
    if (d.fixed_cell || !d.has_entry || ListBusy() || ARow < 0 || ARow >= Count())
        return d;
    const TInterFileRelation& r = RelationEntry(ARow)->dcr_data();
    const int32_t col = d.data_column;
    // Numeric cells go through NumericalData with the record's data_column rather than ACol, so
    // computed columns are covered as well.
    if (d.heading.numeric()) {
        PutColouredCellNumber(d, NumericalData(col, ARow));
        return d;
    }
    if (col == 1)
        d.text = r.file1_name;
    else if (col == 3)
        d.text = r.file2_name;
    else if (col >= 7)
        d.text = GetACategoryString(ARow, col);
    return d;
}

bool TDetailedConsistencyRelationsList::SaveToStream(TQBStream& Stream) {
    // The list keeps the raised number after saving: 8 becomes 10, while 12 stays 12.
    SetVersionNumber(std::max(VersionNumber(), 10));
    return TQBBaseList::SaveToStream(Stream);
}

} // namespace phrasel
