/*
 * Keeps a list of concordance lines for one document: adds, removes, merges, searches, displays,
 * stop-lists and streams them. Rows belong to the base list, while this class keeps derived
 * figures beside them, chiefly a line count per search word and the widest hit, which change with
 * the rows or are recounted from them. Reading a cell goes through PhraselData, which may call a
 * program-wide hook to re-read the line from its source and then leaves a copy in
 * last_PhraselEntryRec for the display code. NumericalData answers partly through members, so its
 * caller must read those before asking for another cell.
 */
#include "engine/conc_lines.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "documents/wordlist_face.h"
#include "engine/line_helpers.h"
#include "framework/parser.h"
#include "platform/casing.h"
#include "platform/charkinds.h"
#include "platform/compare.h"
#include "platform/lemmatiser.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"

namespace phrasel {

namespace {

// The longest word WordAtPosition hands out.
constexpr int32_t kWordAtPositionMax = 255;
// The number of standard columns of the concordance-line list; computed columns follow.
constexpr int32_t kStandardConcordanceColumns = 16;
// Percentages are shown with at most this many significant digits.
constexpr int32_t kPercentPrecision = 5;

// The static inside the function is built on first use, so code that sets the hook during start-up
// finds a constructed slot whatever the order of initialisation. One slot serves all the lists of
// the program.
TLineReReadHook& ReReadHookSlot() {
    static TLineReReadHook hook;
    return hook;
}

TLineDisplayHook& DisplayHookSlot() {
    static TLineDisplayHook hook;
    return hook;
}

// Being an expression, the check can stand in the constructor's base-class initialiser, which runs
// before fpatrao is set and before the constructor body.
TConcordanceDocumentFace& CheckedDocument(TConcordanceDocumentFace* patrao) {
    if (!patrao)
        throw std::invalid_argument("a concordance-line list needs its document");
    return *patrao;
}

// The character before end (a whole surrogate pair) is a letter or a digit.
bool EndsInLetterOrDigit(UnicodeStringView text, size_t end, size_t& width, uint32_t lcid) {
    // The caller must pass an end of at least 1, as text[end - 1] is read at once. The width is
    // set before each return, so it holds for a character that is refused too, and the caller can
    // step back by it.
    char32_t cp = text[end - 1];
    width = 1;
    // An ASCII letter or digit is one in every locale (no locale changes their kinds).
    if ((cp | 0x20u) - 0x61u < 26u || cp - 0x30u < 10u)
        return true;
    if (cp >= 0xDC00 && cp <= 0xDFFF && end >= 2 && text[end - 2] >= 0xD800 && text[end - 2] <= 0xDBFF) {
        // Joins the two halves of a pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. A low half with no high half before it keeps width 1 and is looked up as it
        // stands.
        cp = 0x10000 + ((static_cast<char32_t>(text[end - 2]) - 0xD800) << 10) + (cp - 0xDC00);
        width = 2;
    }
    return (CharKindsOf(cp, lcid) & (C1_ALPHA | C1_DIGIT)) != 0;
}

// DrawgridDataRec uses this to keep such a computed column from being filled with category text.
bool IsFormulaHeading(const grid_head_type32& h) {
    return h.extra_computed() && h.extra_column_kind() == 0;
}

// round(x) half to even, in single precision.
int64_t RoundHalfEven(float x) {
    // nearbyint follows the current floating-point rounding mode, so the result depends on that
    // mode being the default one. Then 12.5 gives 12 and 87.5 gives 88.
    return static_cast<int64_t>(std::nearbyint(x));
}

} // namespace

// ---- Free pieces -------------------------------------------------------------------------------

int32_t CollocateSpanEnd(bool towards_left, int32_t horizon, uint8_t barrier_setting,
                         const TPhraselEntryRec& line) {
    // A place ends the span when it has no word or (with a setting above 0) a barrier that
    // reaches the setting. The places L5 to R5 are read where the record holds them, those
    // beyond from the line's lists (a code past a list's end has no word).
    const int32_t stop_at = barrier_setting != 0 ? barrier_setting : INT32_MAX;
    // With a setting of 0 the limit is INT32_MAX, so in practice only a missing word ends the
    // span.
    const auto ends = [stop_at](const TSortInfoRec& w) { return w.word_length == 0 || w.barrier >= stop_at; };
    const auto& fixed = line.fixed_sort_positions;
    int32_t p = kSpanNode;
    if (towards_left) {
        const int32_t last = std::max(horizon, kSpanLowest);
        // Here p is the last place accepted and p - 1 the one being tested. When the first
        // neighbour already ends the span, the node's own code comes back, which callers see as an
        // empty left side.
        for (; p > last && p > kSpanL5; --p)
            if (ends(fixed[static_cast<size_t>(p - 1 - kSpanL5)]))
                return p;
        // True only when the horizon lies beyond L5 and none of the fixed places ended the span.
        // At that point p is kSpanL5, so the list is read from its item 0.
        if (p > last) {
            const std::span<const TSortInfoRec> places = line.conc_line.LeftPlaces();
            // The word before p, code p - 1, is the list's item kSpanL5 - p.
            for (; p > last; --p)
                if (const auto i = static_cast<size_t>(kSpanL5 - p); i >= places.size() || ends(places[i]))
                    return p;
        }
    } else {
        const int32_t last = std::min(horizon, kSpanHighest);
        for (; p < last && p <= kSpanR5; ++p)
            if (ends(fixed[static_cast<size_t>(p - kSpanL5)]))
                return p;
        if (p < last) {
            const std::span<const TSortInfoRec> places = line.conc_line.RightPlaces();
            for (; p < last; ++p)
                if (const auto i = static_cast<size_t>(p - kSpanR5 - 1);
                    i >= places.size() || ends(places[i]))
                    return p;
        }
    }
    return p;
}

void SetLineReReadHook(TLineReReadHook hook) {
    // An empty hook turns re-reading off, because PhraselData tests the hook before calling it.
    ReReadHookSlot() = std::move(hook);
}

const TLineReReadHook& LineReReadHook() {
    return ReReadHookSlot();
}

void SetLineDisplayHook(TLineDisplayHook hook) {
    // With an empty hook DrawgridDataRec shows the stored text of the line instead.
    DisplayHookSlot() = std::move(hook);
}

const TLineDisplayHook& LineDisplayHook() {
    return DisplayHookSlot();
}

// ---- Creation ----------------------------------------------------------------------------------

TConcordanceList::TConcordanceList(TQBBaseListObjectClass TheEntriesClass, TConcordanceDocumentFace* patrao,
                                   int32_t signature, TListType ListType, grid_alternatives AGridKind)
    : TQBBaseList(std::move(TheEntriesClass), signature, false, CheckedDocument(patrao).TextCodepage(),
                  patrao->TextLCID(), ListType, AGridKind),
      fpatrao(patrao) {
    // The functions set here capture this, so they are good only for this object at this address
    // and must not be copied into another list.
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    // Search word 0 has a counter from the start; CountLine adds others as their numbers turn up.
    sws_found_counter.assign(1, 0);
    const TConcSettingsRec32& settings = fpatrao->Settings();
    SetGlobalCollocSpan(settings.CollocateHorizons(kHorizonLeft), settings.CollocateHorizons(kHorizonRight));
    // Word searches compare the whole line.
    CompareWordsFunct = [this](TQBBaseListObject* e) {
        return comparefunct(fLCID, static_cast<TConcordanceEntry*>(e)->data().conc_line.View(fLineScratch),
                            base_compare_pointer);
    };
    FindWordPosFunct = [this](TQBBaseListObject* e, bool at_start, bool at_end, bool is_number) {
        return PosWordComparison(static_cast<TConcordanceEntry*>(e)->data().conc_line.View(fLineScratch),
                                 at_start, at_end, is_number);
    };
    // The starting sort is chosen after AfterConstruction, and LastSortSettings is copied last, so
    // that the current and the remembered settings agree in a new list.
    AfterConstruction();
    SetCurrentMainSort(kConcSortFile);
    SetSortAscends(0, true);
    LastSortSettings = SortSettings;
}

TConcordanceList::~TConcordanceList() {
    sws_found_counter.clear();
    // This member holds a reference to the line read last. Dropping it before the rows are
    // released keeps it from holding a line beyond them.
    last_PhraselEntry.reset();
    ReleaseAllRows();
}

// ---- Adding and removing lines -------------------------------------------------------------------

int32_t TConcordanceList::Add(TQBEntryRef AObject) {
    // The plain pointer is taken before AObject is moved away, since the counting below still
    // needs the line. An empty reference is passed on to the base and is not counted; an entry of
    // another type is refused before anything changes, which is what lets Line use a static_cast.
    auto* line = dynamic_cast<TConcordanceEntry*>(AObject.get());
    if (AObject && !line)
        throw EListError("a concordance-line list holds concordance lines only");
    const int32_t index = TQBBaseList::Add(std::move(AObject));
    if (line) {
        // The widest hit only grows here, and Remove does not lower it. It is worked out afresh
        // when a list is read from a stream.
        fFattest_hit = std::max(fFattest_hit, line->data().hit_characters);
        CountLine(line->data().sw_number, 1);
    }
    return index;
}

void TConcordanceList::Remove(int32_t index) {
    // The count must go down before the base removes the row, because the search word number is
    // read from the line itself. An index out of range is left for the base to deal with.
    if (index >= 0 && index < Count())
        if (TConcordanceEntry* line = LineAt(index))
            CountLine(line->data().sw_number, -1);
    TQBBaseList::Remove(index);
}

int32_t TConcordanceList::AddLine(std::unique_ptr<TConcordanceEntry> line) {
    if (!line)
        throw EListError("no concordance line to add");
    // The parent is set while the line is still owned here. The next statement hands ownership to
    // the list.
    line->SetParentAs(this);
    return Add(TQBEntryRef(std::move(line)));
}

int32_t TConcordanceList::AppendLinesOf(TConcordanceList& source) {
    if (&source == this)
        return Count();
    // Counted first, so that nothing changes when the move is refused.
    std::vector<int32_t> counters = sws_found_counter;
    // Works on copies of the counters and the width. Once the rows have moved, the swap and the
    // assignment cannot throw, so rows and figures change together. The source is recounted last,
    // from whatever rows it has left.
    int32_t fattest = fFattest_hit;
    for (int32_t row = 0; row < source.Count(); ++row) {
        const TConcordanceEntry* line = source.LineAt(row);
        if (!line)
            continue;
        fattest = std::max(fattest, line->data().hit_characters);
        CountSearchWordLine(counters, line->data().sw_number);
    }
    const int32_t first = AppendRowsOf(source);
    sws_found_counter.swap(counters);
    fFattest_hit = fattest;
    source.RecountSearchWordLines();
    return first;
}

// Adds to or takes from one word's counter. A negative number, such as MergeWith gives to merged
// lines, belongs to no word and is ignored. The vector grows on demand: number 4 with one counter
// present makes it five long, the new ones at 0. A counter stops at 0 instead of going negative.
void TConcordanceList::CountLine(int32_t sw_number, int32_t by) {
    if (sw_number < 0)
        return;
    if (static_cast<size_t>(sw_number) >= sws_found_counter.size())
        sws_found_counter.resize(static_cast<size_t>(sw_number) + 1, 0);
    int32_t& counter = sws_found_counter[static_cast<size_t>(sw_number)];
    counter = std::max(0, counter + by);
}

int32_t TConcordanceList::LinesOfSearchWord(int32_t sw_number) const {
    if (sw_number < 0 || static_cast<size_t>(sw_number) >= sws_found_counter.size())
        return 0;
    return sws_found_counter[static_cast<size_t>(sw_number)];
}

bool TConcordanceList::SearchWordIsFull(int32_t sw_number, int32_t wanted) const {
    // Once the shared flag is up, each word reports itself full, whatever its count, so a caller
    // that asks before adding will stop. Relaxed order is enough for the flag itself, as no other
    // data is read on the strength of it.
    if (fLinesGivenUp && fLinesGivenUp->load(std::memory_order_relaxed))
        return true;
    return LinesOfSearchWord(sw_number) >= wanted;
}

// Call this before StartSearchWordsFull: the recount at the end rebuilds the counters from the
// rows and would wipe out any that were raised by hand. The number is stored first because the
// recount sizes the counters by it. Hits left out start again at 0.
void TConcordanceList::SetSearchWordsToSeek(int32_t n) {
    fsearch_words_to_seek = std::max(1, n);
    fHitsLeftOut.assign(static_cast<size_t>(fsearch_words_to_seek), 0);
    RecountSearchWordLines();
}

void TConcordanceList::CountHitLeftOut(int32_t sw_number) {
    if (sw_number < 0)
        return;
    sw_limit_reached = true;
    // The number may lie beyond the words declared, so the vector grows to take it, as in
    // CountLine.
    if (static_cast<size_t>(sw_number) >= fHitsLeftOut.size())
        fHitsLeftOut.resize(static_cast<size_t>(sw_number) + 1, 0);
    ++fHitsLeftOut[static_cast<size_t>(sw_number)];
}

int64_t TConcordanceList::HitsLeftOut(int32_t sw_number) const {
    if (sw_number < 0 || static_cast<size_t>(sw_number) >= fHitsLeftOut.size())
        return 0;
    return fHitsLeftOut[static_cast<size_t>(sw_number)];
}

// Adds many hits at once. An amount of 0 or less returns before sw_limit_reached is set, so an
// empty total does not mark the limit as reached.
void TConcordanceList::AddHitsLeftOut(int32_t sw_number, int64_t hits) {
    if (sw_number < 0 || hits <= 0)
        return;
    sw_limit_reached = true;
    if (static_cast<size_t>(sw_number) >= fHitsLeftOut.size())
        fHitsLeftOut.resize(static_cast<size_t>(sw_number) + 1, 0);
    fHitsLeftOut[static_cast<size_t>(sw_number)] += hits;
}

// Raises the counters of the words marked full, so that SearchWordIsFull answers true although
// this list may hold no line of theirs. With 1000 wanted, a counter of 3 becomes 1000 and one of
// 1200 stays. These counters then differ from the rows until the next recount.
void TConcordanceList::StartSearchWordsFull(const std::vector<bool>& full, int32_t wanted) {
    if (sws_found_counter.size() < full.size())
        sws_found_counter.resize(full.size(), 0);
    for (size_t i = 0; i < full.size(); ++i)
        if (full[i])
            sws_found_counter[i] = std::max(sws_found_counter[i], wanted);
}

int64_t TConcordanceList::TotalHitsLeftOut() const {
    int64_t total = 0;
    for (int64_t n : fHitsLeftOut)
        total += n;
    return total;
}

// Rebuilds the counters from the rows held, with at least one counter for each word sought.
// CountLine extends the vector if a row carries a higher number.
void TConcordanceList::RecountSearchWordLines() {
    sws_found_counter.assign(static_cast<size_t>(fsearch_words_to_seek), 0);
    for (int32_t row = 0; row < Count(); ++row)
        if (TConcordanceEntry* line = LineAt(row))
            CountLine(line->data().sw_number, 1);
}

// The limit is for the list as a whole: 3 words with 500 lines wanted make it full at 1500 rows,
// even if all of them belong to one word.
bool TConcordanceList::ListIsFull(int32_t wanted) const {
    const float product = static_cast<float>(fsearch_words_to_seek) * static_cast<float>(wanted);
    return static_cast<int64_t>(Count()) >= RoundHalfEven(product);
}

TConcordanceEntry* TConcordanceList::Line(int32_t row) const {
    return static_cast<TConcordanceEntry*>(GetEntry(row));
}

// ---- Reading a line ----------------------------------------------------------------------------

TPhraselEntryRec TConcordanceList::PhraselData(int32_t ARow, bool re_reading_from_source) {
    TConcordanceEntry* line = Line(ARow);
    // Keeps the line alive after the call, even if its row is removed meanwhile. For a row without
    // a line the reference becomes empty.
    last_PhraselEntry = TQBEntryRef(line);
    // A line that already holds kReReadCharsLimit characters or more is not read again.
    if (re_reading_from_source && line && line->data().conc_line_chars < kReReadCharsLimit) {
        if (const TLineReReadHook& hook = LineReReadHook()) {
            TListBusyScope busy(*this);
            TAtFileEdge edge;
            // The edge is taken over only when the hook reports success; otherwise fAtFileEdge
            // keeps its earlier value.
            if (hook(*this, *line, edge))
                fAtFileEdge = edge;
        }
    }
    // Copied after the hook has run, since the hook may have changed the line. A row without a
    // line gives a default record.
    last_PhraselEntryRec = line ? line->data() : TPhraselEntryRec();
    return last_PhraselEntryRec;
}

UnicodeString TConcordanceList::SourceFileName(int32_t filename_num) const {
    return fpatrao->SourceFileName(filename_num);
}

bool TConcordanceList::ShowFullFilenamePath() const {
    return fpatrao->Settings().ShowFullFilenamePath();
}

bool TConcordanceList::EntriesHoldTagFlag() const {
    return fpatrao->Settings().entries_hold_tag_flag() != 0;
}

int32_t TConcordanceList::SearchWordTagFlagCount() const {
    return fpatrao->SearchWordTagFlagCount();
}

int32_t TConcordanceList::DeclaredSearchWords() const {
    const int32_t n = fpatrao->SearchWordCount();
    // A document that declares no search words is reported as -1, so a result above 0 is always a
    // real count.
    return n > 0 ? n : -1;
}

bool TConcordanceList::SearchWordTagFlag(int32_t sw_number) const {
    return fpatrao->SearchWordTagFlag(sw_number);
}

TWordlistFace* TConcordanceList::ReferenceWordList() const {
    return fpatrao->ReferenceWordList();
}

// ---- Numbers and cells ---------------------------------------------------------------------------

float TConcordanceList::NumericalData(int32_t ACol, int32_t ARow) {
    // ShowAsPercent and raw_single are extra results of this method. The flag is cleared on each
    // call, but raw_single is written only for the position columns, so it has meaning only
    // straight after one of those.
    ShowAsPercent = false;
    if (ACol == 0)
        return static_cast<float>(ARow + 1);
    // Computed columns are numbered from 0 after the standard ones, so column 16 asks for parsed
    // value 0. This comes before the row check, so the parser receives the row unchecked.
    if (ACol >= kStandardConcordanceColumns)
        return static_cast<float>(GetParsedValue(ACol - kStandardConcordanceColumns, ARow, ACol));
    if (ARow < 0 || ARow >= Count())
        return 1;
    const TPhraselEntryRec& r = LineAt(ARow)->data();
    switch (ACol) {
    case 4:
        return static_cast<float>(r.word_num);
    case 5:
    case 7:
    case 9:
    case 11:
        if (r.ExtraPhraselEntryDatNum == 0)
            return -1;
        // Columns 5, 7, 9 and 11 give units 1, 2, 3 and 4. A line without extra data has shown -1
        // already.
        return static_cast<float>(r.extras.UnitNumber((ACol - 3) / 2));
    case 6:
    case 8:
    case 10:
    case 12: {
        if (r.ExtraPhraselEntryDatNum == 0)
            return -1;
        // Columns 6, 8, 10 and 12 give units 1 to 4 as well, so each position column goes with the
        // number column to its left: 5 and 6 both describe unit 1.
        const int32_t k = (ACol - 4) / 2;
        const int32_t p = r.extras.PositionInUnit(k);
        const int32_t n = r.extras.UnitLength(k);
        const bool raw = fpatrao->Settings().ShowRawNumbers();
        raw_single = n <= 0 ? 0.0f : static_cast<float>(p);
        // A unit without a length has nothing to be a percentage of, so its value is not marked as
        // one.
        if (n > 0 && !raw)
            ShowAsPercent = true;
        return UnitPositionValue(r.extras, raw, static_cast<uint8_t>(k));
    }
    case 15:
        ShowAsPercent = true;
        return static_cast<float>(r.percent_of_file);
    default:
        return 1;
    }
}

drawgrid_data_rec TConcordanceList::DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                                    bool textOnly) {
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (!d.has_entry || d.fixed_cell || ARow < 0 || ARow >= Count())
        return d;
    // In some grid kinds the row shown is not the row of the list. The converted row is used for
    // all reading from here on, and is checked again because the conversion may give one outside
    // the list.
    const int32_t row = ConvertedForFrequency(ARow, aGridKind);
    if (row < 0 || row >= Count() || !LineAt(row))
        return d;
    PhraselData(row, releia_arquivo);
    MainExtraFontList().Clear();
    // This refers to the member that PhraselData has just filled and is no copy, so another
    // PhraselData call on this list would change r beneath the code below.
    const TPhraselEntryRec& r = last_PhraselEntryRec;
    const TConcSettingsRec32& settings = fpatrao->Settings();

    if (d.heading.numeric()) {
        // Must come first: it sets ShowAsPercent and raw_single, which the colouring, the
        // formatting and raw_value read further down.
        d.value = NumericalData(d.data_column, row);
        SetDDT_Type(d);
        if ((d.heading.colour_percentages() || ShowAsPercent) && GetShouldColourPercentages())
            d.heading.Settext_colour(GetAPercentageColour(static_cast<int32_t>(std::lround(d.value))));
        d.as_percent = ShowAsPercent;
        if (ShowAsPercent) {
            // At most kPercentPrecision significant digits.
            const float magnitude = std::fabs(d.value);
            // The digits before the point use up part of the allowance: 7.5 may have 4 decimals,
            // 45.678 may have 3, and 100 may have 2. The heading's own setting applies when it is
            // smaller.
            const int32_t whole_digits = magnitude < 10 ? 1 : (magnitude < 100 ? 2 : 3);
            const int32_t decimals =
                std::clamp<int32_t>(d.heading.decimals(), 0, kPercentPrecision - whole_digits);
            d.text = Format(u"%.*f", {decimals, static_cast<double>(d.value)});
            d.raw_value = raw_single;
        }
        return d;
    }

    switch (d.data_column) {
    case 1:
        d.kind = kCellText;
        d.hit_characters = r.hit_characters;
        // The record counts the midpoint from 0, as an index into the line; the cell counts from
        // 1.
        d.midpoint = r.midpoint + 1;
        if (const TLineDisplayHook& hook = LineDisplayHook()) {
            hook(*this, row, textOnly, d);
        } else {
            d.text = r.conc_line.ToString();
            characters_to_copy =
                textOnly ? settings.CharactersForTextOnly() : static_cast<int32_t>(d.text.size());
            d.kwic_line = d.text;
        }
        break;
    case 2:
        d.kind = kCellText;
        d.text = GetACategoryString(row, d.data_column);
        break;
    case 3:
        d.kind = kCellText;
        if (!r.TagContext().empty())
            d.text = GetCellAsString(row, 3);
        break;
    case 13:
        d.kind = kCellText;
        if (!settings.Blanking())
            d.text = GetCellAsString(row, 13);
        break;
    case 14:
        d.kind = kCellJulianDate;
        d.julian_date = r.textfile_date;
        break;
    default:
        // Formula columns are passed over here, so they keep what the base put in the cell.
        if (d.data_column > 15 && !IsFormulaHeading(d.heading)) {
            d.kind = kCellText;
            d.text = GetACategoryString(row, d.data_column);
        }
        break;
    }
    return d;
}

int32_t TConcordanceList::SaveAsCharacters() {
    return GetConcSaveRecCharactersForTextOnly();
}

int32_t TConcordanceList::Find_Word(UnicodeStringView w, UnicodeStringView suffix, UnicodeStringView prefix,
                                    int32_t upto) {
    // The flag is lowered during the base search, so that the search cannot take the rows to be in
    // alphabetical order, and is put back afterwards.
    const bool ordered = SortSettings.sort_is_alph_ascending;
    SortSettings.sort_is_alph_ascending = false;
    const int32_t result = TQBBaseList::Find_Word(w, suffix, prefix, upto);
    SortSettings.sort_is_alph_ascending = ordered;
    return result;
}

// ---- Stop list ---------------------------------------------------------------------------------

void TConcordanceList::GatherNodeWordsForStops() {
    // Maps each node word in upper case to its rows, so that a stop word costs one lookup and not
    // a walk through the list. The row numbers hold only while no row is added, removed or moved
    // before the pass ends.
    fStopNodeWords.clear();
    UnicodeString node;
    for (int32_t row = 0; row < Count(); ++row) {
        const TConcordanceEntry* line = LineAt(row);
        if (!line)
            continue;
        NodeWordOfLine(line->data().conc_line, line->data(), node);
        if (!node.empty())
            fStopNodeWords[Uppercase(node, fLCID)].push_back(row);
    }
}

// Expects one call per stop word, with index running from 0 to total - 1. The first call builds
// the node word map, each call collects rows, and the last one marks them. Nothing is marked if
// the last call does not come.
void TConcordanceList::ApplyStopListWord(UnicodeStringView word, bool /*unicode*/, int32_t total,
                                         int32_t index) {
    // The product is taken in 64 bits because index * 100 could overflow 32 for a very long list.
    // Word 5 of 20 shows 25.
    ShowProgressPercent(total > 0 ? static_cast<int32_t>(static_cast<int64_t>(index) * 100 / total) : 0);
    if (index == 0) {
        GatherNodeWordsForStops();
        fStopLines.clear();
    }
    // An empty word is skipped without returning, since it may be the last one and the marking
    // below must still run.
    if (!word.empty()) {
        const auto found = fStopNodeWords.find(Uppercase(word, fLCID));
        if (found != fStopNodeWords.end())
            for (int32_t row : found->second) {
                // Counts each match as it is found, before repeated rows are dropped and deleted
                // ones passed over, so the figure can exceed the number of lines marked.
                ++stoplist_tokens;
                fStopLines.push_back(row);
            }
    }
    if (index + 1 < total)
        return;
    // The last stop word: the lines found are marked as one action, so that undoing the pass's
    // deletion and zap gives the lines back with the flags they had.
    std::sort(fStopLines.begin(), fStopLines.end());
    fStopLines.erase(std::unique(fStopLines.begin(), fStopLines.end()), fStopLines.end());
    TQBLongintList rows;
    for (int32_t row : fStopLines)
        if (row < Count() && !GetDeleted(row))
            rows.Add(row);
    fStopLines.clear();
    fStopNodeWords.clear();
    if (rows.Count() > 0)
        DeleteARange(rows, true, true);
}

// ---- Merging -----------------------------------------------------------------------------------

bool TConcordanceList::MergeWith(TQBBaseList& Another) {
    if (&Another == this)
        return false;
    SetModified(true);
    for (int32_t i = 0; i < Another.Count(); ++i)
        if (auto* line = dynamic_cast<TConcordanceEntry*>(Another.GetEntry(i))) {
            // The lines of the other list lose their file and search word numbers before the
            // merge, so the recounts below, which ignore negative numbers, do not credit them to a
            // search word. This changes the other list's own lines, whatever the merge returns.
            line->MutableData().filename_num = -1;
            line->MutableData().sw_number = -1;
        }
    const bool result = TQBBaseList::MergeWith(Another);
    RecountSearchWordLines();
    if (auto* other = dynamic_cast<TConcordanceList*>(&Another))
        other->RecountSearchWordLines();
    return result;
}

// ---- Collocate highlight -------------------------------------------------------------------------

void TConcordanceList::ClearHighlightCollocFreqs() {
    // A value of -1 means not yet counted. HighlightCount returns any other value unchanged, so
    // this has to be called when the highlighted word, the spans or the barrier setting change.
    for (int32_t row = 0; row < Count(); ++row)
        if (TConcordanceEntry* line = LineAt(row))
            line->Highlight_number = -1;
}

// Only reads the stored figure: 0 for a row that does not exist, -1 for a line not yet counted.
int32_t TConcordanceList::GetHighlightNumber(int32_t row) const {
    if (row < 0 || row >= Count() || !LineAt(row))
        return 0;
    return LineAt(row)->Highlight_number;
}

bool TConcordanceList::EqualsHighlightWord(UnicodeStringView w) const {
    if (w.empty())
        return false;
    // Words match under the compare flags of the current sort stage, so the highlight treats as
    // equal what that sort does. A stage beyond the last level uses the last level's flags.
    const uint32_t flags = fSpecialCmpFlags[std::min<size_t>(FSortStage, TSortSettings::kLevels - 1)];
    return CompareStringByFlags(fLCID, flags, w, InListsForm(HighlightRec.w)) == 0;
}

// Counts the places in the line's collocate span that hold the highlighted word and stores both
// the count and the set of places in the line. Later calls return the stored count until
// ClearHighlightCollocFreqs resets it.
int32_t TConcordanceList::HighlightCount(TConcordanceEntry& line) {
    if (line.Highlight_number >= 0)
        return line.Highlight_number;
    const TPhraselEntryRec& r = line.data();
    const TCollocSpanCodes spans = fpatrao->CollocateSpanCodes();
    const uint8_t barrier = fpatrao->Settings().collocate_stop_at();
    const int32_t a = CollocateSpanEnd(true, spans.lowest, barrier, r);
    const int32_t b = CollocateSpanEnd(false, spans.highest, barrier, r);
    TSpanPosSet positions;
    const auto word_at = [this, &r](int32_t code) {
        const TSortInfoRec s = SortInfoOfCode(r, code);
        // Word positions are relative to the midpoint: with a midpoint of 40, a start of -6 is
        // character 34. The sum is made in 64 bits, and a start before the line gives an empty
        // view, which matches nothing.
        const int64_t start = static_cast<int64_t>(r.midpoint) + s.start_position;
        if (s.word_length <= 0 || start < 0)
            return UnicodeStringView();
        return r.conc_line.View(static_cast<size_t>(start), static_cast<size_t>(s.word_length), fWordScratch);
    };
    int32_t count = 0;
    if (HighlightRec.span_pos == kHighlightAnyPosition) {
        // The node is tested whichever side is asked for; only_left and only_right affect the
        // places around it.
        if (EqualsHighlightWord(word_at(kSpanNode))) {
            count = 1;
            positions.set(kSpanNode);
        }
        if (!HighlightRec.only_right)
            for (int32_t code = kSpanNode - 1; code >= a; --code)
                if (EqualsHighlightWord(word_at(code))) {
                    ++count;
                    positions.set(static_cast<size_t>(code));
                }
        if (!HighlightRec.only_left)
            for (int32_t code = kSpanNode + 1; code <= b; ++code)
                if (EqualsHighlightWord(word_at(code))) {
                    ++count;
                    positions.set(static_cast<size_t>(code));
                }
    } else {
        const int32_t code = HighlightRec.span_pos;
        // A place outside the span returns before anything is stored, so the line still counts as
        // not yet counted.
        if (code < a || code > b)
            return 0;
        if (EqualsHighlightWord(word_at(code))) {
            count = 1;
            positions.set(static_cast<size_t>(code));
        }
    }
    line.SetHighlightSpanPositions(positions);
    line.Highlight_number = count;
    return count;
}

// ---- Tags and words ------------------------------------------------------------------------------

void TConcordanceList::ChangeTagColours(std::span<const TStoredTagRec> new_arr) {
    for (int32_t row = 0; row < Count(); ++row)
        if (TConcordanceEntry* line = LineAt(row))
            if (TTagPositionsList* tags = line->MutableData().TagPositionsIfAny())
                tags->ChangeColoursTo(new_arr);
}

// The result is a view into the line passed in and lives no longer than that text. Trimming only
// moves the two ends, e and f, so no characters are copied.
UnicodeStringView TConcordanceList::WordViewAtPosition(const TPhraselEntryRec& rec, UnicodeStringView line,
                                                      int32_t code) const {
    const TSortInfoRec s = SortInfoOfCode(rec, code);
    const int32_t line_length = static_cast<int32_t>(std::min<size_t>(line.size(), INT32_MAX));
    int32_t e = rec.midpoint + s.start_position;
    int32_t f = e + s.word_length;
    if (s.word_length <= 0 || f >= line_length || e < 0)
        return {};
    if (code == kSpanNode) {
        // Takes in a '<' just before the node, so that the loop below sees the whole tag and can
        // skip it.
        if (e > 0 && line[static_cast<size_t>(e - 1)] == u'<')
            --e;
        f = std::min(f, e + kWordAtPositionMax);
        if (rec.sw_contains_a_tag) {
            // Tags at the start of the node word, then at its end.
            while (e < f && line[static_cast<size_t>(e)] == u'<') {
                const size_t close =
                    line.substr(0, static_cast<size_t>(f)).find(u'>', static_cast<size_t>(e));
                if (close == UnicodeStringView::npos)
                    break;
                e = static_cast<int32_t>(close) + 1;
            }
            while (f > e && line[static_cast<size_t>(f - 1)] == u'>') {
                const size_t open = line.substr(0, static_cast<size_t>(f - 1)).rfind(u'<');
                if (open == UnicodeStringView::npos || static_cast<int32_t>(open) < e)
                    break;
                f = static_cast<int32_t>(open);
            }
        }
    }
    size_t width = 1;
    // Drops punctuation at the end only, so "dog's," becomes "dog's". Stepping by the width never
    // cuts a surrogate pair in two. A word with no letter or digit shrinks to nothing and gives an
    // empty view.
    while (f > e && !EndsInLetterOrDigit(line, static_cast<size_t>(f), width, fLCID))
        f -= static_cast<int32_t>(width);
    if (f <= e)
        return {};
    return line.substr(static_cast<size_t>(e), static_cast<size_t>(f - e));
}

UnicodeString TConcordanceList::WordAtPosition(const TPhraselEntryRec& rec, int32_t code, bool& is_lemma,
                                               int32_t line_length) const {
    UnicodeString buffer;
    UnicodeStringView line = rec.conc_line.View(buffer);
    // The length given never reaches past the text held.
    line = line.substr(0, static_cast<size_t>(std::clamp<int64_t>(line_length, 0, static_cast<int64_t>(line.size()))));
    UnicodeString word(WordViewAtPosition(rec, line, code));
    if (!word.empty() && fpatrao->UsingLemmaList()) {
        UnicodeString head;
        if (FoundInTheList(kToolConcordance, word, OperatingInUnicode(), lmsLemmaList, &head)) {
            // The flag is only ever set, never cleared, so the caller must start it as false. The
            // node keeps its own form even when it is in the lemma list; at other places the head
            // word replaces the word found.
            is_lemma = true;
            if (code != kSpanNode && !head.empty())
                word = InListsForm(head);
        }
    }
    return word;
}

// ---- Stream tail ---------------------------------------------------------------------------------

bool TConcordanceList::ReadFromStream(TQBStream& Stream) {
    bool read = false;
    try {
        read = TQBBaseList::ReadFromStream(Stream);
    } catch (const std::exception&) {
        read = false;
    }
    if (!read)
        return false;
    try {
        TSpareColoursRec colours;
        // The size of this block depends on the version stored with the list. Reading the wrong
        // size would leave the stream out of step for whatever follows.
        const size_t n = VersionNumber() > 10 ? kSpareColoursSize : kOldSpareColoursSize;
        // Read into a local first, so a failed read leaves fSpare_colours as it was.
        Stream.ReadBuffer(colours.Bytes(), n);
        fSpare_colours = colours;
    } catch (const std::exception&) {
        // A list cut short in its last part is not kept half read.
        ClearButNotGridHeadings();
        RecountSearchWordLines();
        return false;
    }
    // The stored sort settings name the codes of their stages; bind the compares of those codes.
    for (TSortLevel stage = 0; stage <= std::min<int32_t>(SortSettings.SortLevelsAvailable, 2); ++stage) {
        const int32_t code = SortSettings.ThreeWaysortItemIndexes[stage];
        // A code outside the known range leaves that stage's compare function as it is.
        if (code >= 0 && code < kConcSortCodes) {
            SortSettings.mainsorts[stage] = CompareOfCode(code, stage);
            SetStageCompareFlags(stage);
        }
    }
    LastSortSettings = SortSettings;
    // Needs the rows and their word numbers, so it follows the base read. The width and the
    // counters are likewise rebuilt from the rows.
    FillMissingPercentages();
    fFattest_hit = 0;
    for (int32_t row = 0; row < Count(); ++row)
        fFattest_hit = std::max(fFattest_hit, LineAt(row)->data().hit_characters);
    RecountSearchWordLines();
    return true;
}

// The first row speaks for the whole list: if it has a percentage, nothing is done.
void TConcordanceList::FillMissingPercentages() {
    if (Count() == 0 || LineAt(0)->data().has_percent)
        return;
    for (int32_t row = 0; row < Count(); ++row) {
        TPhraselEntryRec& r = LineAt(row)->MutableData();
        const int32_t words = fpatrao->SourceFileWords(r.filename_num);
        int64_t percent = 0;
        // Word 250 of 1000 gives 25, and word 1 of 8 gives 12.5, rounded to 12. A file with no
        // known word count gives 0, and the line is still marked as having a percentage.
        if (words > 0)
            percent = RoundHalfEven(static_cast<float>(r.word_num) * 100.0f / static_cast<float>(words));
        r.has_percent = true;
        r.percent_of_file = static_cast<uint8_t>(percent & 0xFF);
    }
}

bool TConcordanceList::SaveToStream(TQBStream& Stream) {
    // The version is raised before anything is written and never lowered. The full colour block is
    // always written, so the version has to be above 10 for ReadFromStream to take the same number
    // of bytes.
    SetVersionNumber(std::max(VersionNumber(), kConcordanceListVersion));
    if (!TQBBaseList::SaveToStream(Stream))
        return false;
    try {
        Stream.WriteBuffer(fSpare_colours.Bytes(), kSpareColoursSize);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace phrasel
