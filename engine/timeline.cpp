// The timeline of the hits by the dates of their texts (see timeline.h). Columns of the list:
//   0 row number + 1, 1 the search word, 2 words, 3 hits, 4 hits per 1,000 words, 5 dispersion,
//   6 the chart of the periods, then set columns and computed columns.

#include "engine/timeline.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/conc_entry.h"
#include "engine/conc_lines.h"
#include "engine/derived_lists.h"
#include "framework/cell_data.h"
#include "platform/dates.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "platform/statistics.h"
#include "platform/stream_pieces.h"
#include "text/search_words.h"

namespace phrasel {

namespace {

// The bounds of the dates that move the first and the last period.
constexpr int32_t kEarliestYear = -4000;
constexpr int32_t kLatestYear = 4000;

TTimelineDocumentFace& CheckedDocument(TTimelineDocumentFace* patrao) {
    if (!patrao)
        throw std::invalid_argument("a timeline list needs its document");
    return *patrao;
}

// Only the year is set; month and day keep the defaults of the record. The result is on the same
// scale as the text dates it is compared with.
double DayNumberOfYear(int32_t year) {
    TYearMonthDayRec when;
    when.year = year;
    return YearMonthDayToJulianAddingConst(when);
}

// Counts are 32-bit in the record: a sum that would pass the largest stays there.
void AddCount(uint32_t& into, uint64_t value) {
    // Added in 64 bits: 4,294,967,290 + 10 gives 4,294,967,295, where a 32-bit sum would wrap
    // round to 4.
    const uint64_t sum = static_cast<uint64_t>(into) + value;
    into = static_cast<uint32_t>(std::min<uint64_t>(sum, std::numeric_limits<uint32_t>::max()));
}

float Per1000(const TTimeLineDataRec& r) {
    // Without words there is no rate, and -1 tells this apart from a true 0. 5 hits in 2,000 words
    // give 2.5. The product is formed in double, so a large hit count can't overflow.
    return r.words > 0 ? static_cast<float>(static_cast<double>(r.hits) * 1000.0 / r.words) : -1.0f;
}

// One shared object, which lets TimeLineData return a reference even for a row that doesn't exist.
const TTimeLineDataRec& ZeroRecord() {
    static const TTimeLineDataRec zero;
    return zero;
}

} // namespace

// ---- The record ------------------------------------------------------------------------------------

TTimeLineFixedBytes EncodeTimeLineFixedPart(const TTimeLineDataRec& rec) {
    // The fields are packed without padding: the unit takes byte 0, so start_date stands at 1,
    // end_date at 1 + 8 = 9 and words at 9 + 8 = 17. An offset changed here must change in
    // DecodeTimeLineFixedPart too, or stored timelines are misread. The search word and the
    // periods are not part of this block; SaveToStream writes them after it.
    TTimeLineFixedBytes b;
    b.Set<uint8_t>(0, rec.period_unit);
    b.Set<double>(1, rec.start_date);
    b.Set<double>(9, rec.end_date);
    b.Set<uint32_t>(17, rec.words);
    b.Set<uint32_t>(21, rec.hits);
    b.Set<int32_t>(25, rec.periods);
    b.Set<uint32_t>(29, rec.max_period_hits);
    b.Set<uint32_t>(33, rec.max_period_words);
    b.Set<float>(37, rec.per_1000);
    b.Set<float>(41, rec.dispersion);
    for (size_t i = 0; i < rec.reserved.size(); ++i)
        b.Set<uint8_t>(kTimeLineReservedOffset + i, rec.reserved[i]);
    return b;
}

// Fills the fixed fields only; search_word and period_counts stay as they are in rec, and
// ReadFromStream reads them next.
void DecodeTimeLineFixedPart(const TTimeLineFixedBytes& b, TTimeLineDataRec& rec) {
    rec.period_unit = b.Get<uint8_t>(0);
    rec.start_date = b.Get<double>(1);
    rec.end_date = b.Get<double>(9);
    rec.words = b.Get<uint32_t>(17);
    rec.hits = b.Get<uint32_t>(21);
    rec.periods = b.Get<int32_t>(25);
    rec.max_period_hits = b.Get<uint32_t>(29);
    rec.max_period_words = b.Get<uint32_t>(33);
    rec.per_1000 = b.Get<float>(37);
    rec.dispersion = b.Get<float>(41);
    for (size_t i = 0; i < rec.reserved.size(); ++i)
        rec.reserved[i] = b.Get<uint8_t>(kTimeLineReservedOffset + i);
}

// ---- The entry -----------------------------------------------------------------------------------

TTimeLineEntry::TTimeLineEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TTimeLineEntry::TTimeLineEntry(TQBBaseDataClass* AParent, TTimeLineDataRec d, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode), data(std::move(d)) {}

float TTimeLineEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    // The list takes the column first and the row second, the reverse of this method's order. An
    // entry without a list gives 0.
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0;
}

UnicodeString TTimeLineEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) {
    if (ColNum == 1)
        return data.search_word;
    return TQBBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
}

// Works on the hits of the periods in their stored order, not on their words. DispersionValue gets
// the index of the last value, so 12 periods pass 11; with no periods that would be -1, and the
// result is set to 0 without a call.
void TTimeLineEntry::ComputeDispersion() {
    std::vector<double> values;
    values.reserve(data.period_counts.size());
    for (const THitsAndWordCounts& period : data.period_counts)
        values.push_back(period.hits);
    data.dispersion =
        values.empty() ? 0.0f
                       : static_cast<float>(DispersionValue(values, static_cast<int32_t>(values.size()) - 1));
}

bool TTimeLineEntry::ReadFromStream(TQBStream& Stream, bool /*use_Unicode*/) {
    // The old contents go first, so a failed read leaves an empty entry, not the earlier one. The
    // new record is built in r and moved in only when the last pair has been read.
    Clear();
    try {
        TTimeLineDataRec r;
        const int32_t n = Stream.ReadInt32();
        // A first test at once, so that a damaged count is refused before the rest is read. The
        // memory for the pairs is not taken until the second test has passed as well.
        Stream.CheckCountFits(n, kTimeLinePairSize, "timeline periods");
        TTimeLineFixedBytes bytes;
        Stream.ReadBuffer(bytes.Bytes(), kTimeLineFixedSize);
        DecodeTimeLineFixedPart(bytes, r);
        r.search_word = ReadAString(Stream);
        // The pairs follow the string: their count is checked again against what is left.
        Stream.CheckCountFits(n, kTimeLinePairSize, "timeline periods");
        r.period_counts.resize(static_cast<size_t>(n));
        for (THitsAndWordCounts& pair : r.period_counts) {
            pair.hits = Stream.ReadUInt32();
            pair.words = Stream.ReadUInt32();
        }
        data = std::move(r);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool TTimeLineEntry::SaveToStream(TQBStream& Stream, bool /*use_Unicode*/) {
    try {
        // The order is fixed by ReadFromStream: number of pairs, fixed part, search word, pairs.
        // The number comes from the vector itself and not from data.periods, so it always matches
        // the pairs that follow.
        Stream.WriteInt32(static_cast<int32_t>(data.period_counts.size()));
        const TTimeLineFixedBytes bytes = EncodeTimeLineFixedPart(data);
        Stream.WriteBuffer(bytes.Bytes(), kTimeLineFixedSize);
        WriteAString(Stream, data.search_word);
        for (const THitsAndWordCounts& pair : data.period_counts) {
            Stream.WriteUInt32(pair.hits);
            Stream.WriteUInt32(pair.words);
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// ---- The list ------------------------------------------------------------------------------------

TTimelineList::TTimelineList(TQBBaseListObjectClass TheEntriesClass, TTimelineDocumentFace* patrao,
                             int32_t signature, TListType ListType)
    : TQBBaseList(std::move(TheEntriesClass), signature, false, CheckedDocument(patrao).TextCodepage(),
                  patrao->TextLCID(), ListType, kTimelineGridKind),
      OverallTimeLineEntry(std::make_unique<TTimeLineEntry>(this, false)), fpatrao(patrao) {
    // The callbacks capture this, so they hold only while the list stays at its address. They also
    // cast each entry to TTimeLineEntry without a check, which means that nothing else may be
    // added to this list.
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    SetCodepageAndUnicode(false, fpatrao->TextCodepage());
    CompareWordsFunct = [this](TQBBaseListObject* e) {
        return comparefunct(fLCID, static_cast<TTimeLineEntry*>(e)->data.search_word, base_compare_pointer);
    };
    FindWordPosFunct = [this](TQBBaseListObject* e, bool at_start, bool at_end, bool is_number) {
        return PosWordComparison(static_cast<TTimeLineEntry*>(e)->data.search_word, at_start, at_end,
                                 is_number);
    };
    // Fills the first comparison level, so the list has a valid sort before any caller chooses
    // one.
    SetSort(tls_searchword);
    AfterConstruction();
}

TTimeLineEntry* TTimelineList::Timeline(int32_t row) const {
    return static_cast<TTimeLineEntry*>(GetEntry(row));
}

int32_t TTimelineList::EntryOfRow(int32_t ARow) const {
    // From two entries on, row 0 of the grid is the overall row and the entries stand one lower:
    // with 3 entries, rows 1 to 3 give entries 0 to 2 and row 0 gives -1. A single entry has no
    // overall row above it, so row 0 is entry 0.
    const int32_t entry = Count() >= 2 ? ARow - 1 : ARow;
    return entry >= 0 && entry < Count() ? entry : -1;
}

const TTimeLineDataRec& TTimelineList::TimeLineData(int32_t ARow) const {
    // Has to be tested before EntryOfRow, which gives -1 for the overall row just as it does for a
    // row outside the list. The reference returned points into the entry, so it must not be kept
    // while rows are removed.
    if (Count() >= 2 && ARow == 0)
        return OverallTimeLineEntry->data;
    const int32_t entry = EntryOfRow(ARow);
    return entry >= 0 ? Timeline(entry)->data : ZeroRecord();
}

void TTimelineList::ComputeDispersion() {
    for (int32_t row = 0; row < Count(); ++row)
        Timeline(row)->ComputeDispersion();
    // The overall entry is held apart from the rows and is not reached by the loop.
    OverallTimeLineEntry->ComputeDispersion();
}

float TTimelineList::NumericalData(int32_t ACol, int32_t ARow) {
    // ARow is a row of the grid and not an entry index, so the overall row gets its figures
    // through the same path as the others.
    const TTimeLineDataRec& r = TimeLineData(ARow);
    switch (ACol) {
    case 0:
        return static_cast<float>(ARow + 1);
    case 2:
        return static_cast<float>(r.words);
    case 3:
        return static_cast<float>(r.hits);
    case 4:
        return r.per_1000;
    case 5:
        return r.dispersion;
    default:
        break;
    }
    // Standard columns without a figure of their own, such as the search word in column 1, give a
    // constant 1. Columns after them are counted from 0 again for GetParsedValue.
    if (ACol < kTimelineStandardColumns)
        return 1;
    return static_cast<float>(GetParsedValue(ACol - kTimelineStandardColumns, ARow, ACol));
}

// ---- Sorts ---------------------------------------------------------------------------------------

void TTimelineList::SetSort(TTimelineSort to_) {
    fcurrentsort = to_;
    // All levels are emptied first, so that the second level of an earlier dispersion sort can't
    // remain behind a sort that has only one.
    for (auto& compare : SortSettings.mainsorts)
        compare = nullptr;
    SortSettings.SortLevelsAvailable = 0;
    SortSettings.main_sort_is_alphabetical = to_ == tls_searchword;
    SortSettings.SortIsPrivate[0] = false;
    SortSettings.mainsorts[0] = [this](TQBBaseListObject* e) {
        return CompareOfLevel(0, *static_cast<TTimeLineEntry*>(e));
    };
    // Rows of equal dispersion are ordered by search word on a second level. SortLevelsAvailable
    // is the index of the last level filled: 1 here, 0 for the other sorts.
    if (to_ == tls_dispersion) {
        SortSettings.SortIsPrivate[1] = false;
        SortSettings.mainsorts[1] = [this](TQBBaseListObject* e) {
            return CompareOfLevel(1, *static_cast<TTimeLineEntry*>(e));
        };
        SortSettings.SortLevelsAvailable = 1;
    }
}

// Compares e with the base values that SetBase stored for the same level and sort. The two
// switches must stay in step: a sort added to one needs its case, and the same conversion of the
// value, in the other.
int32_t TTimelineList::CompareOfLevel(TSortLevel level, TTimeLineEntry& e) {
    const TTimeLineDataRec& r = e.data;
    if (level > 0)
        return WideStringComparison(r.search_word);
    switch (fcurrentsort) {
    case tls_searchword:
        return WideStringComparison(r.search_word);
    case tls_wordcount:
        // Capped because the comparison takes a signed number: 3,000,000,000 words become
        // 2,147,483,647 and not a negative value. Rows above the cap therefore compare as equal.
        return IntegerComparison(static_cast<int32_t>(std::min<uint32_t>(r.words, INT32_MAX)));
    case tls_hits:
        return IntegerComparison(static_cast<int32_t>(std::min<uint32_t>(r.hits, INT32_MAX)));
    case tls_hitsper1000:
        return FloatComparison(r.per_1000);
    case tls_dispersion:
        return FloatComparison(r.dispersion);
    case tls_by_set:
        return CategoryComparison(&e);
    }
    return 0;
}

void TTimelineList::SetBase(TQBBaseListObject* P, TSortLevel SortStage) {
    auto* e = static_cast<TTimeLineEntry*>(P);
    // A missing entry or a level out of range leaves the former base values in place.
    if (!e || SortStage >= TSortSettings::kLevels)
        return;
    const TTimeLineDataRec& r = e->data;
    // Set for every sort and level, as CompareWordsFunct compares with it whatever the current
    // sort is.
    base_compare_pointer = r.search_word;
    // Any level after the first compares search words, so only the text base is needed there.
    if (SortStage > 0) {
        base_compare_widestring = r.search_word;
        return;
    }
    switch (fcurrentsort) {
    case tls_searchword:
        base_compare_widestring = r.search_word;
        break;
    case tls_wordcount:
        base_compare_int = static_cast<int32_t>(std::min<uint32_t>(r.words, INT32_MAX));
        break;
    case tls_hits:
        base_compare_int = static_cast<int32_t>(std::min<uint32_t>(r.hits, INT32_MAX));
        break;
    case tls_hitsper1000:
        base_compare_float = r.per_1000;
        break;
    case tls_dispersion:
        base_compare_float = r.dispersion;
        break;
    case tls_by_set:
        base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    }
}

void TTimelineList::EnsureAlphabeticalAscendingSort() {
    SetMainSortAlphabetical(true);
    SetSort(tls_searchword);
    // SetSort changes what is compared but not the direction, so a descending order left from
    // before has to be turned here.
    while (!GetSortAscends(0))
        ToggleASortAscends(0);
}

// ---- Cells ---------------------------------------------------------------------------------------

drawgrid_data_rec TTimelineList::DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                                 bool textOnly) {
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    // Cells that the base class has already settled, such as fixed ones, are returned as they are.
    if (!d.has_entry || d.fixed_cell)
        return d;
    const int32_t entry = EntryOfRow(ARow);
    const TTimeLineDataRec& r = TimeLineData(ARow);
    if (d.heading.numeric() || (d.heading.extra_computed() && d.heading.extra_column_kind() == 0)) {
        SetDDT_Type(d);
        PutColouredCellNumber(d, NumericalData(d.data_column, ARow));
        return d;
    }
    switch (d.data_column) {
    case 1:
        d.kind = kCellText;
        d.text = r.search_word;
        break;
    case kTimelineChartColumn:
        d.kind = kCellTimeline;
        // The cell gets its own copy of the record, so it can still be drawn after the list has
        // been changed or cleared.
        d.timeline = std::make_shared<const TTimeLineDataRec>(r);
        break;
    default:
        // The overall row has no entry (-1), so its set columns stay blank.
        if (d.data_column > kTimelineChartColumn && entry >= 0)
            d.text = GetACategoryString(entry, d.data_column);
        break;
    }
    return d;
}

// ---- Stream --------------------------------------------------------------------------------------

bool TTimelineList::SaveToStream(TQBStream& Stream) {
    const bool rows = TQBBaseList::SaveToStream(Stream);
    // The overall entry is written even if the rows failed, since it stands to the left of &&; the
    // result is true only when both were written. ReadFromStream expects it straight after the
    // rows.
    return OverallTimeLineEntry->SaveToStream(Stream, fOperatingInUnicode) && rows;
}

bool TTimelineList::ReadFromStream(TQBStream& Stream) {
    if (!TQBBaseList::ReadFromStream(Stream))
        return false;
    if (OverallTimeLineEntry->ReadFromStream(Stream, fOperatingInUnicode))
        return true;
    // The rows were read but their overall row was not: no half-read timeline stays.
    ClearButNotGridHeadings();
    OverallTimeLineEntry->Clear();
    return false;
}

// ---- The computation -----------------------------------------------------------------------------

bool ComputeTimelineList(TTimelineList& list, TConcordanceList& lines, bool& work_done) {
    return ComputeTimelineList(list, lines, GetTimeLinePlotBase(), work_done);
}

bool ComputeTimelineList(TTimelineList& list, TConcordanceList& lines, uint8_t period_unit, bool& work_done) {
    // A concordance without lines counts as success with an empty timeline, and work_done is not
    // touched. This differs from a run over lines that ends without rows, which returns false at
    // the bottom.
    if (lines.Count() == 0) {
        list.ClearButNotGridHeadings();
        list.OverallTimeLineEntry->Clear();
        list.UndatedTexts = 0;
        return true;
    }
    TTimelineDocumentFace& doc = list.Document();
    const TSearchWordItems& search_words = doc.DocumentSearchWords();
    const int32_t rows = search_words.Count();
    const int32_t texts = doc.SourceFileCount();
    const double date_floor = DayNumberOfYear(kEarliestYear);
    // The two bounds start crossed over, earliest at the upper year and latest at the lower one,
    // so that the first ordinary date replaces both.
    double earliest = DayNumberOfYear(kLatestYear);
    double latest = date_floor;
    uint8_t unit = tlpb_undefined;

    // The hits of each (text index, search word): the texts' dates and words are looked up once
    // per pair, and every line of a text falls in the period of its text.
    std::map<std::pair<int32_t, int32_t>, uint32_t> hits_of;
    // Lines come mostly in text order: the pair of the last line is the usual one.
    std::pair<int32_t, int32_t> last_key{-1, -1};
    // Points into hits_of. Elements of a std::map keep their address when others are added, so the
    // pointer stays good for the whole count.
    uint32_t* last_count = nullptr;
    std::vector<uint8_t> undated_text;

    // The three steps share the locals above by reference, so they may run only within this call,
    // in the order prepare, count_line, finish. The edges of the periods depend on the dates of
    // all lines, which is why count_line only gathers hits per text and finish sorts them into
    // periods.
    TDerivedListSteps steps;
    steps.prepare = [&] {
        list.OverallTimeLineEntry->Clear();
        list.UndatedTexts = 0;
        unit = period_unit;
        undated_text.assign(static_cast<size_t>(std::max(texts, 0)), 0);
    };
    steps.count_line = [&](const TPhraselEntryRec& line, int32_t /*row*/) {
        // The records number texts from 1 and the vectors here from 0. Calls to the document take
        // the 1-based number, hence text + 1 further down.
        const int32_t text = line.filename_num - 1;
        if (text < 0 || text >= texts || line.sw_number < 0)
            return;
        const double date = doc.SourceFileDate(line.filename_num);
        if (date == 0) {
            // No date: counted in no period, and noted.
            undated_text[static_cast<size_t>(text)] = 1;
            return;
        }
        // A date before the floor year moves neither edge, so one odd date can't stretch the chart
        // over thousands of empty periods.
        if (date >= date_floor && date < earliest)
            earliest = date;
        if (date > latest)
            latest = date;
        // Comes after the dates on purpose: a line whose search word is not in the document still
        // widens the span, but its hit is not counted.
        if (line.sw_number >= rows)
            return;
        const std::pair<int32_t, int32_t> key{text, line.sw_number};
        if (!last_count || key != last_key) {
            last_key = key;
            last_count = &hits_of[key];
        }
        ++*last_count;
    };
    steps.finish = [&] {
        // The flags count each text once, however many undated hits it has. The texts without hits
        // never pass through count_line and are added here.
        int32_t undated = static_cast<int32_t>(std::count(undated_text.begin(), undated_text.end(), 1));
        for (int32_t k = 0; k < doc.UnusedTextCount(); ++k)
            if (doc.UnusedTextDate(k) == 0)
                ++undated;
        list.UndatedTexts = undated;

        TTimeLineDataRec overall;
        overall.period_unit = unit;
        overall.search_word = UnicodeString(_QBOverall);
        // With no dated text the earliest is still after the latest: no periods, no rows.
        if (earliest > latest || rows == 0)
            return;
        // The span is widened to whole periods on both sides, so the first and last dates fall
        // inside a full period. All rows and the overall record share these edges and so have the
        // same number of periods.
        const double first = StartOfPeriod(earliest, unit);
        const double last = EndOfPeriod(latest, unit);
        const int32_t periods = PeriodsBetween(first, last, unit);
        if (periods <= 0)
            return;
        overall.start_date = first;
        overall.end_date = last;
        overall.periods = periods;
        overall.period_counts.assign(static_cast<size_t>(periods), {});

        // One record for each search word, even one without hits, so that the search-word number
        // serves directly as the index.
        std::vector<TTimeLineDataRec> records(static_cast<size_t>(rows));
        for (int32_t sw = 0; sw < rows; ++sw) {
            TTimeLineDataRec& r = records[static_cast<size_t>(sw)];
            r.period_unit = unit;
            r.start_date = first;
            r.end_date = last;
            r.periods = periods;
            r.period_counts.assign(static_cast<size_t>(periods), {});
            r.search_word = search_words.SearchWordPointer(sw)->typed_in_widestr;
        }
        std::vector<uint8_t> in_overall(static_cast<size_t>(texts), 0);
        // Each pair of text and search word occurs once in the map, whatever its number of hits,
        // so the words of a text are added only once to a row.
        for (const auto& [key, hits] : hits_of) {
            const auto [text, sw] = key;
            const int32_t p = PeriodNumberFor(first, doc.SourceFileDate(text + 1), unit);
            // A text dated before the floor year did not move the edges and can lie outside them;
            // its hits and words are then left out of every figure here.
            if (p < 0 || p >= periods)
                continue;
            // A negative word count is taken as 0, since the conversion to unsigned would make it
            // enormous.
            const uint64_t words = static_cast<uint64_t>(std::max(doc.SourceFileWords(text + 1), 0));
            TTimeLineDataRec& r = records[static_cast<size_t>(sw)];
            THitsAndWordCounts& period = r.period_counts[static_cast<size_t>(p)];
            AddCount(period.hits, hits);
            AddCount(r.hits, hits);
            AddCount(overall.hits, hits);
            AddCount(overall.period_counts[static_cast<size_t>(p)].hits, hits);
            // The count of a period only grows, so the running maximum is right once the last pair
            // has been added.
            r.max_period_hits = std::max(r.max_period_hits, period.hits);
            // A text's words count once in each row it gave hits to, and once overall.
            AddCount(r.words, words);
            AddCount(period.words, words);
            r.max_period_words = std::max(r.max_period_words, period.words);
            // A text of 2,000 words hit by two search words adds 2,000 to each of the two rows but
            // only 2,000 overall, not 4,000.
            if (!in_overall[static_cast<size_t>(text)]) {
                in_overall[static_cast<size_t>(text)] = 1;
                AddCount(overall.words, words);
                AddCount(overall.period_counts[static_cast<size_t>(p)].words, words);
            }
        }
        // The texts without hits count in the overall figures only.
        for (int32_t k = 0; k < doc.UnusedTextCount(); ++k) {
            const uint64_t words = static_cast<uint64_t>(std::max(doc.UnusedTextWords(k), 0));
            // Added before the date is looked at: an undated text, or one outside the span, still
            // counts in the overall words. The words of the overall periods can therefore add up
            // to less than overall.words.
            AddCount(overall.words, words);
            const double date = doc.UnusedTextDate(k);
            const int32_t p = date == 0 ? -1 : PeriodNumberFor(first, date, unit);
            if (p >= 0 && p < periods)
                AddCount(overall.period_counts[static_cast<size_t>(p)].words, words);
        }
        for (TTimeLineDataRec& r : records) {
            // Has to be set before the record is moved into its entry on the next statement.
            r.per_1000 = Per1000(r);
            list.Add(TQBEntryRef(
                std::make_unique<TTimeLineEntry>(&list, std::move(r), list.OperatingInUnicode())));
        }
        overall.per_1000 = Per1000(overall);
        // The overall maxima are taken once at the end, when the texts with and without hits have
        // both been added to the periods.
        for (const THitsAndWordCounts& period : overall.period_counts) {
            overall.max_period_hits = std::max(overall.max_period_hits, period.hits);
            overall.max_period_words = std::max(overall.max_period_words, period.words);
        }
        list.OverallTimeLineEntry->data = std::move(overall);
        // Must come last, as it reads the rows from the list and the overall record from its
        // entry, and both have only now been put in place.
        list.ComputeDispersion();
    };
    const bool finished = ComputeDerivedList(list, lines, _QBTimelines, work_done, steps);
    // A run that was not finished gives false, and so does one that found no dated text or no
    // search words and added no row.
    return finished && list.Count() > 0;
}

} // namespace phrasel
