// The detailed-consistency list and its entries: sorts, totals and the most frequent text, cells and the
// stream.

#include "wordlists/detailed_consistency.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "documents/tool_document.h"
#include "platform/codepage.h"
#include "platform/custom_sort.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/settings_library.h"
#include "platform/stream_pieces.h"
#include "wordlists/word_entries.h"

namespace phrasel {

namespace {

// An unchecked cast: it relies on the list holding only entries of this class, and a null pointer
// stays null.
TDetailedConsistencyEntry* AsDetailed(TQBBaseListObject* e) {
    return static_cast<TDetailedConsistencyEntry*>(e);
}

// Totals are summed in 64 bits and stored in 32, so a sum of 3,000,000,000 is kept as
// 2,147,483,647 instead of wrapping to a negative number.
int32_t ClampedTotal(int64_t total) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(total, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

// ---- Entries -----------------------------------------------------------------------------------

TDetailedConsistencyEntry::TDetailedConsistencyEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TDetailedConsistencyEntry::TDetailedConsistencyEntry(TQBBaseDataClass* AParent, bool using_Unicode,
                                                     TDetailedConsistency_rec record)
    : TQBBaseListObject(AParent, using_Unicode), fData(std::move(record)) {}

void TDetailedConsistencyEntry::InitData() {
    fData = TDetailedConsistency_rec{};
}

// Nothing to convert, since the word is held as a UnicodeString whatever the code page.
void TDetailedConsistencyEntry::ConvertToUnicode(int32_t /*cp*/) {}

// Gives null when the entry has no parent or its parent is another kind of list, so callers test
// the result before use.
TDetailedConsistencyList* TDetailedConsistencyEntry::List() const {
    return dynamic_cast<TDetailedConsistencyList*>(Parent);
}

// The arguments change places here: the entry takes row then column, the list column then row.
float TDetailedConsistencyEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    TDetailedConsistencyList* list = List();
    return list ? list->NumericalData(ColNum, RowNum) : 0.0f;
}

// Column 1 is the word and column 5 the category; any other column is asked of the list as a
// number and formatted, which gives empty text when there is no list.
UnicodeString TDetailedConsistencyEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum,
                                                          bool /*use_Unicode*/) {
    switch (ColNum) {
    case 1:
        return fData.w;
    case 5:
        return GetCategory(5).text;
    default: {
        TDetailedConsistencyList* list = List();
        return list ? CellNumberText(*list, list->NumericalData(ColNum, RowNum)) : UnicodeString();
    }
    }
}

void TDetailedConsistencyEntry::SetAWordAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                                 bool /*use_Unicode*/) {
    switch (ColNum) {
    case 1:
        fData.w = UnicodeString(Value);
        break;
    case 5:
        SetCategoryString(Value, 5);
        break;
    default:
        // The remaining columns are calculated, so a value for them is ignored and the list is not
        // marked as modified.
        return;
    }
    if (TDetailedConsistencyList* list = List())
        list->SetModified(true);
}

// Reads four integers, then n frequencies, then the word, in the order in which Write puts them.
// With 3 texts that is 16 + 12 = 28 bytes before the word. The record is filled apart and moved in
// at the end, so a failure half way leaves the entry as it was.
void TDetailedConsistencyEntry::Read(TQBStream& Stream, bool use_Unicode, uint16_t codepage, int32_t n) {
    if (n < 0)
        throw EStreamError("negative number of texts");
    TDetailedConsistency_rec read;
    read.most_frequent_column = Stream.ReadInt32();
    read.lemma_count = Stream.ReadInt32();
    read.n_files = Stream.ReadInt32();
    read.total = Stream.ReadInt32();
    // The count is checked at 4 bytes a frequency before the vector is resized, so that a wrong
    // count is caught before memory is taken for it.
    Stream.CheckCountFits(n, 4, "detailed-consistency frequencies");
    read.freqs.resize(static_cast<size_t>(n));
    for (int32_t& f : read.freqs)
        f = Stream.ReadInt32();
    read.w = ReadEntryText(Stream, use_Unicode, codepage);
    fData = std::move(read);
}

void TDetailedConsistencyEntry::Write(TQBStream& Stream, bool use_Unicode, uint16_t codepage,
                                      int32_t n) const {
    // A row of fewer frequencies than the list has texts would write a stream no reader can follow.
    if (n < 0 || fData.freqs.size() < static_cast<size_t>(n))
        throw EStreamError("a detailed-consistency row holds fewer frequencies than the list has texts");
    Stream.WriteInt32(fData.most_frequent_column);
    Stream.WriteInt32(fData.lemma_count);
    Stream.WriteInt32(fData.n_files);
    Stream.WriteInt32(fData.total);
    // Exactly n frequencies are written, even when the row holds more, because the count itself
    // stands only once, at the head of the list's stream.
    for (int32_t c = 0; c < n; ++c)
        Stream.WriteInt32(fData.freqs[static_cast<size_t>(c)]);
    WriteEntryText(Stream, fData.w, use_Unicode, codepage);
}

// The number of frequencies is not in the row, so it comes from the parent list, which sets it
// just before its body is read and clears it afterwards. An exception from Read becomes a false
// result.
bool TDetailedConsistencyEntry::ReadFromStream(TQBStream& Stream, bool use_Unicode) {
    TDetailedConsistencyList* list = List();
    const bool ok = StreamedWithoutThrowing([&] {
        Read(Stream, use_Unicode, Parent ? Parent->Codepage : 0, list ? list->TextsBeingStreamed() : 0);
    });
    // The list's highest frequency is raised only by rows that were read completely.
    if (ok && list)
        for (int32_t f : fData.freqs)
            list->highest_frequency = std::max(list->highest_frequency, f);
    return ok;
}

// Within a list, the count is the one the list has put at the head of its stream; an entry without
// a list writes all the frequencies it has.
bool TDetailedConsistencyEntry::SaveToStream(TQBStream& Stream, bool use_Unicode) {
    TDetailedConsistencyList* list = List();
    return StreamedWithoutThrowing([&] {
        Write(Stream, use_Unicode, Parent ? Parent->Codepage : 0,
              list ? list->TextsBeingStreamed() : static_cast<int32_t>(fData.freqs.size()));
    });
}

// Counts code points, so a character stored as a surrogate pair counts as one.
int32_t TDetailedConsistencyEntry::MyWordLength(bool /*use_Unicode*/) {
    return CodePointCount(fData.w);
}

int32_t TDetailedConsistencyEntry::WordLength(bool /*use_Unicode*/) {
    return CodePointCount(fData.w);
}

// ---- The list: construction --------------------------------------------------------------------

namespace {

// A list without a document still needs a code page for its base class, so a fixed one stands in;
// LocaleOf does the same for the locale.
uint16_t CodepageOf(const TQuillBenchholder* doc) {
    return doc ? doc->TextSettings().codepage() : uint16_t{1252};
}

uint32_t LocaleOf(const TQuillBenchholder* doc) {
    return doc ? doc->TextSettings().LCID() : uint32_t{0x0409};
}

} // namespace

// Builds the list together with its companion list of relations between the texts. That companion
// exists from here on, and ReadFromStream replaces it only with another one, so the stream methods
// use it without a null test.
TDetailedConsistencyList::TDetailedConsistencyList(TQBBaseListObjectClass TheEntriesClass,
                                                   TQuillBenchholder* patrao, int32_t signature,
                                                   TListType ListType)
    : TQBBaseList(std::move(TheEntriesClass), signature, false, CodepageOf(patrao), LocaleOf(patrao),
                  ListType, kDetailedConsistencyGridKind),
      fpatrao(patrao),
      fDetailedConsistencyRelationsList(std::make_unique<TDetailedConsistencyRelationsList>(
          EntriesClassOf<TDetailedConsistencyRelationsEntry>(), signature, true, CodepageOf(patrao),
          LocaleOf(patrao), kDetailedConsistencyRelationsType, 0, patrao)) {
    // These callbacks hold the address of this list, so they are valid only while the object lives
    // at the same place.
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    CompareWordsFunct = [this](TQBBaseListObject* e) { return CompareWords(e); };
    FindWordPosFunct = [this](TQBBaseListObject* e, bool at_start, bool at_end, bool is_number) {
        return PosWordComparison(AsDetailed(e)->Data().w, at_start, at_end, is_number);
    };
    SetSortLevelsAvailable(TSortSettings::kLevels - 1);
    AfterConstruction();
}

TDetailedConsistencyList::~TDetailedConsistencyList() = default;

// Gives null for a row outside 0 to Count() - 1; code that has not checked the row itself must
// test for that.
TDetailedConsistencyEntry* TDetailedConsistencyList::DetailedEntry(int32_t row) const {
    if (row < 0 || row >= Count())
        return nullptr;
    return AsDetailed(GetEntry(row));
}

// Copies the row out, so changes to rec do not reach the list. A missing row gives an empty
// record, which keeps data of an earlier call from being taken for this row's.
bool TDetailedConsistencyList::DetailedConsistencyData(int32_t ARow, TDetailedConsistency_rec& rec) const {
    const TDetailedConsistencyEntry* e = DetailedEntry(ARow);
    if (!e) {
        rec = TDetailedConsistency_rec{};
        return false;
    }
    rec = e->Data();
    return true;
}

// ---- Comparisons -------------------------------------------------------------------------------

int32_t TDetailedConsistencyList::CompareWords(TQBBaseListObject* Item) const {
    // The affixes are empty because this list has none, and SetBase empties them on the base side
    // to match.
    return CompareWordAndAffixes(*this, AsDetailed(Item)->Data().w, {}, {});
}

// Looks up the frequency in the text that this sort level is set to, by an index counting from 0.
// An index outside the row counts as 0, so such rows still sort.
int32_t TDetailedConsistencyList::LevelFrequency(const TDetailedConsistency_rec& r, TSortLevel level) const {
    const int32_t c = current_dc_freqnum[level];
    return c >= 0 && static_cast<size_t>(c) < r.freqs.size() ? r.freqs[static_cast<size_t>(c)] : 0;
}

// The share of the row's own total: 5 occurrences out of 20 give 25. A total of 0 is taken as 1,
// which avoids a division by zero.
float TDetailedConsistencyList::LevelPercentage(const TDetailedConsistency_rec& r, TSortLevel level) const {
    return static_cast<float>(static_cast<double>(LevelFrequency(r, level)) * 100.0 /
                              static_cast<double>(std::max(r.total, 1)));
}

// Each function returned compares one entry with the base values that SetBase has stored, so every
// code needs a matching case there that fills the field its function reads. An unknown code gives
// an empty function.
TQBBaseListSortCompare TDetailedConsistencyList::CompareOfCode(uint8_t code, TSortLevel level) {
    switch (code) {
    case dc_alphabetical:
        return [this](TQBBaseListObject* e) { return CompareWords(e); };
    case dc_case_sensitive:
        return [this](TQBBaseListObject* e) {
            return IntegerComparison(WordStartsUpperCase(AsDetailed(e)->Data().w) ? 1 : 0);
        };
    case dc_reverse_alphabetical:
        return [this](TQBBaseListObject* e) { return ReversedWordComparison(AsDetailed(e)->Data().w); };
    case dc_word_length:
        return [this](TQBBaseListObject* e) { return WordLengthComparison(e); };
    case dc_n_files:
        return [this](TQBBaseListObject* e) { return IntegerComparison(AsDetailed(e)->Data().n_files); };
    case dc_total:
        return [this](TQBBaseListObject* e) { return IntegerComparison(AsDetailed(e)->Data().total); };
    case dc_freq:
        // The level is captured because each level can sort on a different text. The percentage
        // setting is read at each comparison and again in SetBase, so it must not change during a
        // sort.
        return [this, level](TQBBaseListObject* e) {
            const TDetailedConsistency_rec& r = AsDetailed(e)->Data();
            if (DetConsistSettings.as_percentages())
                return FloatComparison(LevelPercentage(r, level));
            return IntegerComparison(LevelFrequency(r, level));
        };
    case dc_category:
        return [this](TQBBaseListObject* e) { return CategoryComparison(e); };
    case dc_lemmas:
        return [this](TQBBaseListObject* e) { return JoinedCountComparison(e); };
    case dc_customsort:
        // Both sides in the custom order's form, so that the compare orders by its letters.
        return [this](TQBBaseListObject* e) {
            return CustomCompareFunct(
                NormalisedLineForCustomSort(AsDetailed(e)->Data().w, CustomSortStringList),
                base_compare_widestring);
        };
    default:
        return {};
    }
}

// Installs the comparison for one level. The main sort is marked as alphabetical only when level 0
// really took the plain alphabetical code.
void TDetailedConsistencyList::SetSortLevel(TSortLevel level, uint8_t code) {
    const bool installed =
        InstallSortLevel(SortSettings, fcurrentsort, level, code, kDetailedConsistencySortCodes,
                         [this, level](uint8_t c) { return CompareOfCode(c, level); });
    if (installed && level == 0 && code == dc_alphabetical)
        SetMainSortAlphabetical(true);
}

// Sets all three levels at once, with alph_type deciding what alphabetical means. With alph_type
// 2, main dc_total and second dc_alphabetical, the levels become dc_total and dc_word_length.
void TDetailedConsistencyList::SetThreeSorts(int32_t alph_type, uint8_t main, uint8_t second, uint8_t third) {
    const std::array<uint8_t, TSortSettings::kLevels> asked{main, second, third};
    for (int32_t level = 0; level < TSortSettings::kLevels; ++level) {
        uint8_t code = asked[static_cast<size_t>(level)];
        // An unknown code becomes alphabetical before the next test, so alph_type applies to it as
        // well.
        if (code >= kDetailedConsistencySortCodes)
            code = dc_alphabetical;
        if (code == dc_alphabetical) {
            switch (alph_type) {
            case 1:
                code = dc_reverse_alphabetical;
                break;
            case 2:
                code = dc_word_length;
                break;
            case 3:
                code = dc_case_sensitive;
                break;
            default:
                break;
            }
        }
        const auto l = static_cast<TSortLevel>(level);
        SortSettings.mainsorts[level] = CompareOfCode(code, l);
        // The code is stored beside its function because SetBase chooses by the code and the sort
        // calls the function; the two have to agree.
        fcurrentsort[static_cast<size_t>(level)] = code;
    }
}

// Turns a grid column into a sort code. For a text's column it also notes which text the level
// sorts on, so it must be called before the sort that uses the code.
uint8_t TDetailedConsistencyList::IntegerToDCSort(int32_t b, TSortLevel l) {
    switch (b) {
    case 2:
        return dc_total;
    case 3:
        return dc_n_files;
    case 4:
        return dc_lemmas;
    case 5:
        return dc_category;
    default:
        break;
    }
    // What remains below the standard columns, the row number and the word, sorts by the word.
    if (b < kDetailedConsistencyStandardColumns)
        return dc_alphabetical;
    // The third column after the standard ones stores index 2, the third text.
    if (b - kDetailedConsistencyStandardColumns < Texts() && l < TSortSettings::kLevels)
        current_dc_freqnum[l] = b - kDetailedConsistencyStandardColumns;
    return dc_freq;
}

// Prepares the fixed side of the comparisons for one sort level. Working out the reversed word,
// the category key or the custom form here saves doing so for the base at every comparison.
void TDetailedConsistencyList::SetBase(TQBBaseListObject* p, TSortLevel SortStage) {
    const TDetailedConsistency_rec& b = AsDetailed(p)->Data();
    base_compare_pointer = b.w;
    base_compare_prefix_Pointer = {};
    base_compare_suffix_Pointer = {};
    switch (fcurrentsort[SortStage]) {
    case dc_case_sensitive:
        base_compare_int = WordStartsUpperCase(b.w) ? 1 : 0;
        break;
    case dc_reverse_alphabetical:
        SetReversedBaseWord(b.w);
        break;
    case dc_word_length:
        base_compare_int = p->MyWordLength(OperatingInUnicode());
        break;
    case dc_n_files:
        base_compare_int = b.n_files;
        break;
    case dc_total:
        base_compare_int = b.total;
        break;
    case dc_freq:
        base_compare_int = LevelFrequency(b, SortStage);
        // The float is needed only for percentages, when the comparison made by CompareOfCode
        // reads it instead of the integer.
        if (DetConsistSettings.as_percentages())
            base_compare_float = LevelPercentage(b, SortStage);
        break;
    case dc_category:
        base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    case dc_lemmas:
        // An entry without a private object has nothing joined to it and counts as 0.
        base_compare_int = p->privateobj ? static_cast<int32_t>(p->privateobj->joinlist.size()) : 0;
        break;
    case dc_customsort:
        // The same conversion as on the compared side; if only one side were converted, the two
        // would not be in the same form.
        base_compare_widestring = NormalisedLineForCustomSort(b.w, CustomSortStringList);
        break;
    default:
        break;
    }
}

void TDetailedConsistencyList::EnsureAlphabeticalAscendingSort() {
    // The code goes in before the direction, so that the direction applies to the sort just
    // installed.
    SetSortLevel(0, dc_alphabetical);
    SetSortAscends(0, true);
}

void TDetailedConsistencyList::PrepareToSort() {
    TQBBaseList::PrepareToSort();
    // When a custom order has been loaded, the levels set to plain alphabetical are switched to
    // it; levels with other codes are not the ones named here.
    if (CustomSortStringList.Count() > 0)
        UseCustomSortForAlphabeticalLevels(
            SortSettings, fcurrentsort, dc_alphabetical, dc_customsort,
            [this](TSortLevel level, uint8_t code) { SetSortLevel(level, code); });
}

void TDetailedConsistencyList::CompleteResort(uint32_t newLCID, int32_t ACol, int32_t start, int32_t finish,
                                              bool with_undo) {
    // The locale is set before the sort so that the words are compared by the rules of the new
    // language.
    SetLCID(newLCID);
    TProgressClass& progress = ProgressObject();
    // Only a list above the threshold announces the sort, but the bars are cleared in either case.
    if (Count() > kDetailedConsistencyProgressThreshold) {
        const UnicodeString language = fpatrao ? fpatrao->TextSettings().language_name() : UnicodeString();
        progress.ProgressShortMessage(UnicodeString(_QBSort) + u" (" + language + u")");
    }
    DoASort(ACol, start, finish, with_undo);
    progress.ClearBarsOnly();
}

// ---- Totals and the most frequent text ---------------------------------------------------------

bool TDetailedConsistencyList::FinalUpdate(int32_t files) {
    // Works out each row's total and most frequent text from its first files frequencies.
    if (files < 0)
        return false;
    // All rows are checked before one is changed, so a false result means that no total has been
    // touched. The check is also what allows the next loop to index freqs without a test.
    for (int32_t row = 0; row < Count(); ++row)
        if (DetailedEntry(row)->Data().freqs.size() < static_cast<size_t>(files))
            return false;
    for (int32_t row = 0; row < Count(); ++row) {
        TDetailedConsistency_rec& r = DetailedEntry(row)->Data();
        double best = 0;
        int32_t best_column = 0;
        int64_t total = 0;
        for (int32_t c = 0; c < files; ++c) {
            const int32_t f = r.freqs[static_cast<size_t>(c)];
            total += f;
            double value = f;
            // Where column totals are known, texts are compared by relative frequency. 10 in a
            // text with a total of 1000 gives 1, while 4 in a text with a total of 100 gives 4, so
            // the second text wins despite its lower count.
            if (static_cast<size_t>(c) < Column_totals.size() && Column_totals[static_cast<size_t>(c)] > 0)
                value = value * 100.0 / static_cast<double>(Column_totals[static_cast<size_t>(c)]);
            // The strict comparison lets the first text win a tie, and a row with no frequency
            // above 0 keeps column 0.
            if (value > best) {
                best = value;
                best_column = c;
            }
        }
        r.most_frequent_column = best_column;
        r.total = ClampedTotal(total);
    }
    return true;
}

void TDetailedConsistencyList::SetDecimalPlacesForRawOrPercent() {
    TGridHeaderList& headings = GridHeadings();
    // Percentages are shown with two decimals and raw counts with none.
    const uint8_t decimals = DetConsistSettings.as_percentages() ? 2 : 0;
    for (int32_t i = kDetailedConsistencyStandardColumns; i < headings.Count(); ++i) {
        grid_head_type32 h = headings.GetHeading(i);
        if (!h.numeric())
            continue;
        h.Setdecimals(decimals);
        // The heading was taken as a copy, so it has to be put back for the change to count.
        headings.PutHeading(i, h);
    }
}

void TDetailedConsistencyList::ComputeColumnTotals(int32_t divisions) {
    const int32_t n = std::max(Texts(), 0);
    // The statistics are those of the plain values, not of shares of the totals they give.
    Column_totals.assign(static_cast<size_t>(n), 0);
    // The base class gathers the statistics; the totals were zeroed above so that NumericalData
    // does not divide by old ones meanwhile.
    TQBBaseList::ComputeColumnTotals(divisions);
    SetDecimalPlacesForRawOrPercent();
    // Without divisions the totals stay 0, and cells and the most frequent text then go by values
    // not divided by a column total.
    if (divisions > 0) {
        const TGridHeaderList& headings = GridHeadings();
        for (int32_t c = 0; c < n; ++c) {
            const int32_t column = kDetailedConsistencyStandardColumns + c;
            if (column >= headings.Count())
                break;
            const double total = headings.GetColumnTotals(column)[0];
            // A total that is not finite has no integer value, so it is replaced by 0, which the
            // other methods read as no total.
            Column_totals[static_cast<size_t>(c)] =
                std::isfinite(total) ? ClampedTotal(static_cast<int64_t>(std::llround(total))) : 0;
        }
    }
    // The most frequent text depends on the column totals, so it is worked out again once they are
    // in place.
    FinalUpdate(n);
}

// ---- Data and cells ----------------------------------------------------------------------------

float TDetailedConsistencyList::NumericalData(int32_t ACol, int32_t ARow) {
    // These two members describe the cell asked for last. They are cleared first so that the early
    // returns leave them false, and a caller has to read them before the next call.
    has_col_totals = false;
    most_frequent = false;
    if (ACol < 0)
        return 1.0f;
    if (ACol == 0)
        return static_cast<float>(ARow + 1);
    const TDetailedConsistencyEntry* e = DetailedEntry(ARow);
    // A missing row or a row with a total of 0 gives 1 here, which also keeps the division by
    // r.total below from being one by zero.
    if (!e || e->Data().total == 0)
        return 1.0f;
    const TDetailedConsistency_rec& r = e->Data();
    switch (ACol) {
    case 2:
        return static_cast<float>(r.total);
    case 3:
        return static_cast<float>(r.n_files);
    case 4:
        // Adds the entries joined to this row now to the lemma count stored in its record.
        return static_cast<float>(JoinedCount(ARow) + r.lemma_count);
    case 1:
    case 5:
        return 1.0f;
    default:
        break;
    }
    const int32_t c = ACol - kDetailedConsistencyStandardColumns;
    const int32_t n = Texts();
    // Columns after the last text hold parsed values, numbered from 0: with 4 texts, c = 4 is
    // parsed value 0.
    if (c >= n)
        return static_cast<float>(GetParsedValue(c - n, ARow, ACol));
    double value = static_cast<size_t>(c) < r.freqs.size() ? r.freqs[static_cast<size_t>(c)] : 0;
    if (DetConsistSettings.as_percentages())
        value = value * 100.0 / static_cast<double>(r.total);
    // With as_percentages off, a frequency of 5 in a text whose total is 200 becomes 2.5. A total
    // of 0 leaves the value alone and the flag false.
    if (static_cast<size_t>(c) < Column_totals.size() && Column_totals[static_cast<size_t>(c)] > 0) {
        value = value * 100.0 / static_cast<double>(Column_totals[static_cast<size_t>(c)]);
        has_col_totals = true;
    }
    most_frequent = c == r.most_frequent_column;
    return static_cast<float>(value);
}

drawgrid_data_rec TDetailedConsistencyList::DrawgridDataRec(int32_t ACol, int32_t& ARow,
                                                            grid_alternatives aGridKind, bool textOnly) {
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    // The base call takes ARow by reference and may change it, so the row is tested only
    // afterwards.
    if (d.fixed_cell || !d.has_entry || ListBusy() || ARow < 0 || ARow >= Count())
        return d;
    const int32_t col = d.data_column;
    if (d.heading.numeric()) {
        // NumericalData has to run before the next line, as it sets has_col_totals for this very
        // cell.
        PutCellNumber(d, NumericalData(col, ARow));
        d.as_percent = has_col_totals;
        const bool text_column =
            col >= kDetailedConsistencyStandardColumns && col < kDetailedConsistencyStandardColumns + Texts();
        // A number is coloured when its heading asks for it, or when it is in a text's column
        // while percentages are shown; the general switch for colouring must be on in both cases.
        // The value is rounded first, so 12.6 takes the colour of 13.
        if ((d.heading.colour_percentages() || (text_column && DetConsistSettings.as_percentages())) &&
            GetShouldColourPercentages())
            d.heading.Settext_colour(GetAPercentageColour(static_cast<int32_t>(std::lround(d.value))));
        return d;
    }
    // Column 1 shows the word, and from column 5 on the text is a category string found by its own
    // column number.
    if (col == 1)
        d.text = DetailedEntry(ARow)->Data().w;
    else if (col >= 5)
        d.text = GetACategoryString(ARow, col);
    return d;
}

// Gives one row at each call and moves the cursor on, so a walk through the list has to start with
// nextWordCloudNum at 0. Past the last row the item comes back with its default values.
TWordFreqAndSourceNum TDetailedConsistencyList::GetNextCloudDatum() {
    TWordFreqAndSourceNum item;
    const int32_t cursor = nextWordCloudNum++;
    const TDetailedConsistencyEntry* e = DetailedEntry(cursor);
    if (!e)
        return item;
    item.word = e->Data().w;
    item.freq = e->Data().total;
    // Source numbers count from 1, so row 0 gives 1; the cloud window treats 0 as no word under
    // the mouse.
    item.source_num = cursor + 1;
    return item;
}

// ---- The stream --------------------------------------------------------------------------------

bool TDetailedConsistencyList::ReadFailed(UnicodeStringView why) {
    // Keeps the reason for the caller and clears the streamed count, so that a failed read leaves
    // no count behind for entries read later. It returns false so that a failure can be noted and
    // returned in one statement.
    fLastReadError = u"detailed consistency: " + UnicodeString(why);
    fTextsStreamed = 0;
    return false;
}

// Reads the number of texts, the list body, then the settings and the relations where the version
// has them. The order must stay that of SaveToStream.
bool TDetailedConsistencyList::ReadFromStream(TQBStream& Stream) {
    fLastReadError.clear();
    TDetConsistSettings settings;
    int32_t n = 0;
    try {
        n = Stream.ReadInt32();
    } catch (const std::exception& e) {
        return ReadFailed(UTF8ToUnicode(e.what()));
    }
    // The limit is applied before the number is used to size anything.
    if (n < 0 || n > kMaxDetailedConsistencyTexts)
        return ReadFailed(Format(u"a list of %d texts can't be held", {n}));
    settings.Settexts(n);
    // Set before the body is read, because each row asks the list for this number to know how many
    // frequencies follow.
    fTextsStreamed = n;
    if (!TQBBaseList::ReadFromStream(Stream))
        return ReadFailed(u"the list body could not be read");
    fTextsStreamed = 0;
    const int32_t version = VersionNumber();
    // Versions above the relations version carry settings; the relations version itself has
    // relations but no settings, which is why the later test uses >= and this one >.
    if (version > kDetailedConsistencyRelationsVersion) {
        if (Stream.Read(settings.Bytes(), TDetConsistSettings::kSize) != TDetConsistSettings::kSize)
            return ReadFailed(u"the settings could not be read");
        // The rows hold n frequencies each: settings of another n would have every walk of the
        // columns miss texts or read past the rows.
        if (settings.texts() != n)
            return ReadFailed(Format(u"the settings name %d texts, the list %d", {settings.texts(), n}));
    }
    // Taken over only after the checks, so failures up to here leave the earlier settings in
    // place.
    DetConsistSettings = settings;
    Column_totals.assign(static_cast<size_t>(n), 0);
    // With the column totals at 0, the most frequent text is chosen by plain counts. Totals read
    // from the stream are replaced by the sums of the frequencies.
    if (!FinalUpdate(n))
        return ReadFailed(u"a row holds fewer frequencies than the list has texts");
    if (version >= kDetailedConsistencyRelationsVersion) {
        // Read into a new list that takes the old one's place only on success, so a failure here
        // does not leave a half-filled relations list.
        auto relations = std::make_unique<TDetailedConsistencyRelationsList>(
            EntriesClassOf<TDetailedConsistencyRelationsEntry>(), Signature(), true, Codepage, LCID(),
            kDetailedConsistencyRelationsType, n, fpatrao);
        if (!relations->ReadFromStream(Stream))
            return ReadFailed(u"the relations of the texts could not be read");
        fDetailedConsistencyRelationsList = std::move(relations);
    } else {
        // Streams from before the relations version have no relations, so the present ones are
        // emptied and given the new number of texts.
        fDetailedConsistencyRelationsList->ClearButNotGridHeadings();
        fDetailedConsistencyRelationsList->square_n = n;
    }
    SetModified(false);
    return true;
}

bool TDetailedConsistencyList::SaveToStream(TQBStream& Stream) {
    // The settings are written in every case, so the version is raised to one that tells the
    // reader to expect them; a higher version is kept.
    SetVersionNumber(std::max(VersionNumber(), kDetailedConsistencySettingsVersion));
    const int32_t n = Texts();
    try {
        Stream.WriteInt32(n);
    } catch (const std::exception&) {
        return false;
    }
    // Write takes this as the number of frequencies for each row, so it has to equal the number
    // just written at the head.
    fTextsStreamed = n;
    const bool body = TQBBaseList::SaveToStream(Stream);
    // Cleared before the result is looked at, so a failed save does not leave the count set
    // either.
    fTextsStreamed = 0;
    if (!body)
        return false;
    if (Stream.Write(DetConsistSettings.Bytes(), TDetConsistSettings::kSize) != TDetConsistSettings::kSize)
        return false;
    return fDetailedConsistencyRelationsList->SaveToStream(Stream);
}

} // namespace phrasel
