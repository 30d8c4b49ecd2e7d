// The key-word link and cluster lists and their computation (see keyword_links.h). Columns of the
// link list: 0 row number + 1, 1 the key word, 2 number of links, 3 hits, 4 the linked key words,
// then computed and set columns. Of the cluster list: 0 row number + 1, 1 cluster, 2 frequency.

#include "wordlists/keyword_links.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <map>
#include <utility>

#include "framework/cell_data.h"
#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/custom_sort.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/stream_pieces.h"
#include "wordlists/keyword_plot.h"
#include "wordlists/word_entries.h"

namespace phrasel {

namespace {

// Finds which key words occur near each other in a source text, counts how strongly and in what
// patterns, and holds the results in two sortable grid lists. ComputeAllLinks reads hit positions
// from the plot list, compares the key words pair by pair, and fills the link list and the cluster
// list before sorting both. For a sort, SetSort stores a kind and a comparison per level, SetBase
// loads the base entry's key into shared base_compare fields, and the comparison sets other
// entries against it. CompareOfKind and SetBase must therefore agree on the key of a kind. Links
// hold plot-list row numbers, so showing linked words needs the same plot list with its rows in
// unchanged order.
constexpr UnicodeStringView kUnitName = u"keyword_links";

// Indexed by keyword_link_sort_system, so the order must follow that enum: index 2, kwlink_nLinks,
// gives _QBLinks. A new sort kind needs a name here and a higher kKWLinkSortKinds.
constexpr UnicodeStringView kLinkSortNames[kKWLinkSortKinds] = {_QBWord,      _QBHits,       _QBLinks,
                                                                _QBFirstWord, _QBCustomSort, _QBSet};

// The first and last byte of the link settings in the key-words settings record.
constexpr std::size_t kLinkSettingsFirst = 1060;
// This end is exclusive: the copy loop in ComputeAllLinks stops before it, so 24 bytes, 1060 to
// 1083, are taken over.
constexpr std::size_t kLinkSettingsEnd = 1084;

// Compares two texts ignoring the case of ASCII letters.
int32_t CompareTextIgnoringCase(UnicodeStringView a, UnicodeStringView b) {
    // Adding 32 turns A to Z into a to z; other characters, accented capitals among them, compare
    // by their plain code unit.
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = lower(a[i]);
        const char16_t y = lower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With equal text up to the shorter length, the shorter one sorts first: "car" comes before
    // "cart".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Strips U+0020 at both ends, not tabs or other white space. A text of nothing but blanks gives an
// empty result.
UnicodeString TrimmedBlanks(UnicodeStringView s) {
    const size_t first = s.find_first_not_of(u' ');
    if (first == UnicodeStringView::npos)
        return {};
    const size_t last = s.find_last_not_of(u' ');
    return UnicodeString(s.substr(first, last - first + 1));
}

// Shortens each run of blanks to one blank, so "a *  * b" becomes "a * * b". A leading run is also
// reduced to one blank, not removed.
UnicodeString WithoutDoubleBlanks(UnicodeStringView s) {
    UnicodeString out;
    out.reserve(s.size());
    for (char16_t c : s)
        if (c != u' ' || out.empty() || out.back() != u' ')
            out.push_back(c);
    return out;
}

} // namespace

UnicodeStringView KWLinkSortName(int32_t kind) {
    if (kind < 0 || kind >= kKWLinkSortKinds)
        return {};
    return kLinkSortNames[kind];
}

// ---- Link entries --------------------------------------------------------------------------------

TKWLinkEntry::TKWLinkEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TKWLinkEntry::TKWLinkEntry(TQBBaseDataClass* AParent, bool using_Unicode, TKWLink_entry_rec d)
    : TQBBaseListObject(AParent, using_Unicode), data(std::move(d)) {}

// The value of a column depends on the list as well as the record, for instance for the extra
// columns, so the work goes to the parent's ValueOf. An entry whose parent is not a TKWLinkList
// gives 0.
float TKWLinkEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    auto* list = dynamic_cast<TKWLinkList*>(Parent);
    return list ? list->ValueOf(data, ColNum, RowNum) : 0;
}

UnicodeString TKWLinkEntry::GetAWordAsString(int32_t /*RowNum*/, int32_t ColNum, bool /*use_Unicode*/) {
    return ColNum == 1 ? data.w : UnicodeString();
}

// Column 1 is the one text column that can be set here; a value for another column is dropped
// without a sign. The linked words of column 4 are built from the row numbers and have no text of
// their own to set.
void TKWLinkEntry::SetAWordAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                    bool /*use_Unicode*/) {
    if (ColNum == 1)
        data.w = UnicodeString(Value);
}

bool TKWLinkEntry::ReadFromStream(TQBStream& Stream, bool use_Unicode) {
    try {
        // Reading goes into a local record, so a failure halfway leaves the old contents of the
        // entry in place.
        TKWLink_entry_rec r;
        const int32_t stored_hits = Stream.ReadInt32();
        // An entry without a parent list has no code page to ask for, so 1252 is used;
        // SaveToStream falls back to the same one.
        r.w = ReadEntryText(Stream, use_Unicode, Parent ? Parent->Codepage : 1252);
        const int32_t n = Stream.ReadInt32();
        if (n < 0)
            return false;
        // The sign of the stored count tells the two stream forms apart: below zero, n strengths
        // follow the n links; otherwise there are none and the strengths stay at the 0 that resize
        // gives them.
        const bool with_strengths = stored_hits < 0;
        // Each link (and strength) takes 4 bytes: a count the stream can't hold is corrupt.
        const int64_t needed = static_cast<int64_t>(n) * (with_strengths ? 8 : 4);
        if (needed > static_cast<int64_t>(Stream.Size() - Stream.Position()))
            return false;
        r.integer_links.resize(static_cast<size_t>(n));
        r.integer_strengths.resize(static_cast<size_t>(n));
        if (n > 0) {
            for (int32_t& link : r.integer_links)
                link = Stream.ReadInt32();
            if (with_strengths)
                for (int32_t& strength : r.integer_strengths)
                    strength = Stream.ReadInt32();
        }
        // INT32_MIN has no positive counterpart in 32 bits, so std::abs can't be used on it; it
        // becomes INT32_MAX instead.
        r.hits = stored_hits == INT32_MIN ? INT32_MAX : std::abs(stored_hits);
        data = std::move(r);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TKWLinkEntry::SaveToStream(TQBStream& Stream, bool use_Unicode) {
    return StreamedWithoutThrowing([&] {
        // The same guard as in reading: it keeps std::abs away from INT32_MIN, and the result can
        // then be negated without overflow.
        const int32_t hits = data.hits == INT32_MIN ? INT32_MAX : std::abs(data.hits);
        Stream.WriteInt32(-hits);
        WriteEntryText(Stream, data.w, use_Unicode, Parent ? Parent->Codepage : 1252);
        // The single count n stands for both runs that follow, so it is the shorter of the two
        // vectors; with lengths of 5 and 3, three links and three strengths are written.
        const int32_t n = static_cast<int32_t>(std::min(data.integer_links.size(), data.integer_strengths.size()));
        Stream.WriteInt32(n);
        for (int32_t i = 0; i < n; ++i)
            Stream.WriteInt32(data.integer_links[static_cast<size_t>(i)]);
        for (int32_t i = 0; i < n; ++i)
            Stream.WriteInt32(data.integer_strengths[static_cast<size_t>(i)]);
    });
}

int32_t TKWLinkEntry::WordLength(bool /*use_Unicode*/) {
    return CodePointCount(data.w);
}

// ---- The link list -------------------------------------------------------------------------------

TKWLinkList::TKWLinkList(TKWPlotList* aPlots, uint16_t codepage, uint32_t lcid, int32_t signature)
    : TQBBaseList(EntriesClassOf<TKWLinkEntry>(), signature, true, codepage, lcid, kKWLinkListType,
                  kKWLinkGridKind),
      fPlots(aPlots) {
    // Both callbacks capture this, so they are tied to the address of this list object and must
    // not outlive it.
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    CompareWordsFunct = [this](TQBBaseListObject* e) {
        return CompareWordAndAffixes(*this, static_cast<TKWLinkEntry*>(e)->data.w, {}, {});
    };
    SetSort(kwlink_KW);
    AfterConstruction();
}

// Gives nullptr outside the rows, and callers here rely on that in place of a range check of their
// own. The entry stays owned by the list, so the pointer must not be kept beyond the entry's
// removal.
TKWLinkEntry* TKWLinkList::LinkEntry(int32_t row) const {
    if (row < 0 || row >= Count())
        return nullptr;
    return static_cast<TKWLinkEntry*>(GetEntry(row));
}

TKWLink_entry_rec TKWLinkList::LinkData(int32_t ARow) const {
    const TKWLinkEntry* e = LinkEntry(ARow);
    if (!e)
        throw EAssertionFailed(Format(u"trying to get data index %d (Count = %d)", {ARow, Count()}), kUnitName);
    return e->data;
}

UnicodeString TKWLinkList::LinkedWordsText(const TKWLink_entry_rec& r) const {
    UnicodeString text;
    // Links are stored strongest first, so counting down shows the weakest first: rows 7, 2, 5
    // give the words of 5, 2, 7. Without a plot list no word is added, and as a comma needs text
    // before it, the result is empty.
    for (size_t k = r.integer_links.size(); k-- > 0;) {
        if (!text.empty())
            text += u",";
        if (fPlots)
            text += fPlots->PlotRowWord(r.integer_links[k]);
    }
    return text;
}

// Gives the word of the strongest link, which is the last word in the text of LinkedWordsText.
// Sorting by kwlink_first_word uses this word, so the order need not follow the start of the text
// shown in the cell.
UnicodeString TKWLinkList::FirstLinkedWord(const TKWLink_entry_rec& r) const {
    if (r.integer_links.empty() || !fPlots)
        return {};
    return fPlots->PlotRowWord(r.integer_links.front());
}

// Builds the comparison for one sort kind. The function returned compares an entry with the
// base_compare values, so SetBase must have loaded the key of the same kind first. A new kind
// needs a case in both methods.
TQBBaseListSortCompare TKWLinkList::CompareOfKind(uint8_t kind) {
    const auto rec = [](TQBBaseListObject* e) -> const TKWLink_entry_rec& {
        return static_cast<TKWLinkEntry*>(e)->data;
    };
    switch (kind) {
    case kwlink_KW:
        return [this, rec](TQBBaseListObject* e) { return CompareWordAndAffixes(*this, rec(e).w, {}, {}); };
    case kwlink_hits:
        return [this, rec](TQBBaseListObject* e) { return IntegerComparison(rec(e).hits); };
    case kwlink_nLinks:
        return [this, rec](TQBBaseListObject* e) {
            return IntegerComparison(static_cast<int32_t>(rec(e).integer_links.size()));
        };
    case kwlink_first_word:
        return [this, rec](TQBBaseListObject* e) {
            return CompareTextIgnoringCase(FirstLinkedWord(rec(e)), base_compare_widestring);
        };
    case kwlink_customsort:
        return [this, rec](TQBBaseListObject* e) {
            return CustomCompareFunct(NormalisedLineForCustomSort(rec(e).w, CustomSortStringList),
                                      base_compare_widestring);
        };
    case kwlink_category:
        return [this](TQBBaseListObject* e) { return CategoryComparison(e); };
    // An unknown kind gives an empty function, which leaves the sort level unused; PrepareToSort
    // tests for that.
    default:
        return {};
    }
}

// Stores the kind and its comparison together, since SetBase chooses its key by the kind while the
// sort calls the comparison. Changing just one would compare keys of different sorts. The level
// must be below 3, the size of fcurrentsort.
void TKWLinkList::SetLevel(TSortLevel level, uint8_t kind) {
    fcurrentsort[level] = kind;
    SortSettings.mainsorts[level] = CompareOfKind(kind);
}

void TKWLinkList::SetSort(keyword_link_sort_system to_) {
    // Clears the comparisons of the previous sort, so that a second level left from it can't act
    // as a tie-breaker in a one-level sort.
    for (auto& compare : SortSettings.mainsorts)
        compare = nullptr;
    SetLevel(0, to_);
    const bool alphabetical = to_ == kwlink_KW || to_ == kwlink_customsort || to_ == kwlink_category;
    SetMainSortAlphabetical(alphabetical);
    if (alphabetical) {
        SetSortLevelsAvailable(0);
        return;
    }
    // Hits, link counts and first linked words can be equal for many rows, so the key word settles
    // ties. The loop turns that level to ascending if it isn't already, whatever the direction of
    // the main level.
    SetLevel(1, kwlink_KW);
    while (!GetSortAscends(1))
        ToggleASortAscends(1);
    SetSortLevelsAvailable(1);
}

// With a custom sort list loaded, the levels that sort by key word change to the custom order just
// before sorting. The change stays in fcurrentsort, so CurrentSort then reports kwlink_customsort
// until another SetSort.
void TKWLinkList::PrepareToSort() {
    TQBBaseList::PrepareToSort();
    if (CustomSortStringList.Count() == 0)
        return;
    // SetSort clears the comparisons but not the old kinds in fcurrentsort, so a level counts as
    // in use only if it has a comparison. Without that test a stale kwlink_KW, which is also the
    // initial 0, would switch on an unused level.
    for (TSortLevel level = 0; level < fcurrentsort.size(); ++level)
        if (SortSettings.mainsorts[level] && fcurrentsort[level] == kwlink_KW)
            SetLevel(level, kwlink_customsort);
}

// Loads the key of the base entry for the comparisons of CompareOfKind. With a null entry the
// previous base values stay as they were.
void TKWLinkList::SetBase(TQBBaseListObject* P, TSortLevel SortStage) {
    auto* e = static_cast<TKWLinkEntry*>(P);
    if (!e)
        return;
    const TKWLink_entry_rec& r = e->data;
    base_compare_pointer = r.w;
    // The key word is the default text key; the cases below replace it where the sort kind
    // compares another text.
    base_compare_widestring = r.w;
    // Limits the stage to the last level, 2, so a higher stage can't index past the array.
    switch (fcurrentsort[std::min<size_t>(SortStage, fcurrentsort.size() - 1)]) {
    case kwlink_hits:
        base_compare_int = r.hits;
        break;
    case kwlink_nLinks:
        base_compare_int = static_cast<int32_t>(r.integer_links.size());
        break;
    case kwlink_first_word:
        base_compare_widestring = FirstLinkedWord(r);
        break;
    case kwlink_customsort:
        // Must be the same normalisation that CompareOfKind applies to the other entry, or equal
        // words would compare as different.
        base_compare_widestring = NormalisedLineForCustomSort(r.w, CustomSortStringList);
        break;
    case kwlink_category:
        base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    default:
        break;
    }
}

// Takes the record as a parameter, so an entry can give its values without a lookup by row; ARow
// serves the row number and the extra columns.
float TKWLinkList::ValueOf(const TKWLink_entry_rec& r, int32_t ACol, int32_t ARow) {
    switch (ACol) {
    case 0:
        return static_cast<float>(ARow + 1);
    case 2:
        return static_cast<float>(r.integer_links.size());
    case 3:
        return static_cast<float>(r.hits);
    default:
        break;
    }
    // What remains below column 5 are the text columns, such as 1 and 4, which have no number of
    // their own and give 1. The extra columns are numbered from 0 after the standard ones, so
    // column 6 asks for parsed value 1.
    if (ACol < kKWLinkStandardColumns)
        return 1;
    return static_cast<float>(GetParsedValue(ACol - kKWLinkStandardColumns, ARow, ACol));
}

float TKWLinkList::NumericalData(int32_t ACol, int32_t ARow) {
    const TKWLinkEntry* e = LinkEntry(ARow);
    return e ? ValueOf(e->data, ACol, ARow) : 0;
}

drawgrid_data_rec TKWLinkList::DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                               bool textOnly) {
    // The base takes ARow by reference, so the entry is looked up after this call, with the row as
    // the base leaves it.
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    const TKWLinkEntry* e = LinkEntry(ARow);
    if (!d.has_entry || d.fixed_cell || !e)
        return d;
    // Number columns are handled before the switch, so the switch meets text cells only. An extra
    // computed column counts as a number when its kind is 0.
    if (d.heading.numeric() || (d.heading.extra_computed() && d.heading.extra_column_kind() == 0)) {
        PutColouredCellNumber(d, NumericalData(d.data_column, ARow));
        return d;
    }
    switch (d.data_column) {
    case 1:
        d.kind = kCellText;
        d.text = e->data.w;
        break;
    case 4:
        d.kind = kCellText;
        d.text = LinkedWordsText(e->data);
        break;
    default:
        // Columns past the standard ones that are not numeric show the category text set for the
        // row.
        if (d.data_column > 4)
            d.text = GetACategoryString(ARow, d.data_column);
        break;
    }
    return d;
}

// ---- Cluster entries -----------------------------------------------------------------------------

TKWLinkClusterEntry::TKWLinkClusterEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TKWLinkClusterEntry::TKWLinkClusterEntry(TQBBaseDataClass* AParent, bool using_Unicode, TKWLinkClusterRec d)
    : TQBBaseListObject(AParent, using_Unicode), data(std::move(d)) {}

// As for link entries, the parent list works out the value; a parent that is not a TKWClusterList
// gives 0.
float TKWLinkClusterEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    auto* list = dynamic_cast<TKWClusterList*>(Parent);
    return list ? list->ValueOf(data, ColNum, RowNum) : 0;
}

UnicodeString TKWLinkClusterEntry::GetAWordAsString(int32_t /*RowNum*/, int32_t ColNum, bool /*use_Unicode*/) {
    return ColNum == 1 ? data.cluster : UnicodeString();
}

void TKWLinkClusterEntry::SetAWordAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                           bool /*use_Unicode*/) {
    if (ColNum == 1)
        data.cluster = UnicodeString(Value);
}

// Unlike a link entry, a cluster has one text form whatever use_Unicode says, and SaveToStream
// likewise ignores the flag. The two must keep the same order of text and count.
bool TKWLinkClusterEntry::ReadFromStream(TQBStream& Stream, bool /*use_Unicode*/) {
    try {
        TKWLinkClusterRec r;
        r.cluster = ReadAString(Stream);
        r.freq = Stream.ReadInt32();
        data = std::move(r);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TKWLinkClusterEntry::SaveToStream(TQBStream& Stream, bool /*use_Unicode*/) {
    return StreamedWithoutThrowing([&] {
        WriteAString(Stream, data.cluster);
        Stream.WriteInt32(data.freq);
    });
}

int32_t TKWLinkClusterEntry::WordLength(bool /*use_Unicode*/) {
    return CodePointCount(data.cluster);
}

// ---- The cluster list ----------------------------------------------------------------------------

TKWClusterList::TKWClusterList(uint16_t codepage, uint32_t lcid, int32_t signature)
    : TQBBaseList(EntriesClassOf<TKWLinkClusterEntry>(), signature, true, codepage, lcid, kKWClusterListType,
                  kKWClusterGridKind) {
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    CompareWordsFunct = [this](TQBBaseListObject* e) {
        return CompareWordAndAffixes(*this, static_cast<TKWLinkClusterEntry*>(e)->data.cluster, {}, {});
    };
    AfterConstruction();
    // After the alphabetical sort the construction ends with.
    SetSort(kwcluster_freq);
}

TKWLinkClusterEntry* TKWClusterList::ClusterEntry(int32_t row) const {
    if (row < 0 || row >= Count())
        return nullptr;
    return static_cast<TKWLinkClusterEntry*>(GetEntry(row));
}

TKWLinkClusterRec TKWClusterList::ClusterData(int32_t ARow) const {
    const TKWLinkClusterEntry* e = ClusterEntry(ARow);
    if (!e)
        throw EAssertionFailed(Format(u"trying to get data index %d (Count = %d)", {ARow, Count()}), kUnitName);
    return e->data;
}

// Each full stop stands for one word in between: distance 3 between "a" and "b" gives "a [..] b".
// Distances of 1 and below, 0 included, give "a b". ClusterAsConcordanceSW takes this form apart,
// so the brackets and blanks must stay the same in both.
UnicodeString TKWClusterList::ClusterFormattedByDistance(UnicodeStringView chunk1, UnicodeStringView chunk2,
                                                         int32_t distance) {
    UnicodeString out(chunk1);
    if (distance <= 1) {
        out += u" ";
    } else {
        out += u" [";
        out.append(static_cast<size_t>(distance - 1), u'.');
        out += u"] ";
    }
    out += chunk2;
    return out;
}

UnicodeString TKWClusterList::ClusterAsConcordanceSW(UnicodeStringView cluster) {
    const size_t open = cluster.find(u" [");
    // The closing mark is searched from the opening one onward, so a "] " earlier in the first
    // word is not taken for it. Without an opening mark, close is npos too.
    const size_t close = open == UnicodeStringView::npos ? open : cluster.find(u"] ", open);
    if (open == UnicodeStringView::npos || close == UnicodeStringView::npos)
        return UnicodeString(cluster);
    UnicodeString dest = TrimmedBlanks(cluster.substr(0, open));
    // Puts in one wildcard per full stop. For "a [..] b", open is 1 and close is 5: "a" grows to
    // "a *  * ", then "b" follows, and the double blank is reduced to give "a * * b".
    for (size_t i = open; i < close; ++i)
        if (cluster[i] == u'.')
            dest += u" * ";
    // Skips the two characters of "] " to reach the second word.
    dest += cluster.substr(close + 2);
    return WithoutDoubleBlanks(dest);
}

// Works as in the link list: each function compares an entry with the key that SetBase loaded for
// the same kind, and an unknown kind gives an empty function.
TQBBaseListSortCompare TKWClusterList::CompareOfKind(uint8_t kind) {
    const auto rec = [](TQBBaseListObject* e) -> const TKWLinkClusterRec& {
        return static_cast<TKWLinkClusterEntry*>(e)->data;
    };
    switch (kind) {
    case kwcluster_cluster:
        return [this, rec](TQBBaseListObject* e) { return CompareWordAndAffixes(*this, rec(e).cluster, {}, {}); };
    case kwcluster_freq:
        return [this, rec](TQBBaseListObject* e) { return IntegerComparison(rec(e).freq); };
    case kwcluster_customsort:
        return [this, rec](TQBBaseListObject* e) {
            return CustomCompareFunct(NormalisedLineForCustomSort(rec(e).cluster, CustomSortStringList),
                                      base_compare_widestring);
        };
    case kwcluster_category:
        return [this](TQBBaseListObject* e) { return CategoryComparison(e); };
    default:
        return {};
    }
}

void TKWClusterList::SetLevel(TSortLevel level, uint8_t kind) {
    fcurrentsort[level] = kind;
    SortSettings.mainsorts[level] = CompareOfKind(kind);
}

void TKWClusterList::SetSort(keyword_cluster_sort_system to_) {
    for (auto& compare : SortSettings.mainsorts)
        compare = nullptr;
    SetLevel(0, to_);
    SetMainSortAlphabetical(to_ == kwcluster_cluster || to_ == kwcluster_customsort);
    // Frequencies are often equal, so that sort gets a second level, the cluster text in ascending
    // order. The other kinds sort on one level.
    if (to_ != kwcluster_freq) {
        SetSortLevelsAvailable(0);
        return;
    }
    SetLevel(1, kwcluster_cluster);
    while (!GetSortAscends(1))
        ToggleASortAscends(1);
    SetSortLevelsAvailable(1);
}

// Swaps the cluster-text levels for the custom order when a custom sort list is loaded, the
// tie-breaker of the frequency sort included. As in the link list, the kind stays changed until
// the next SetSort.
void TKWClusterList::PrepareToSort() {
    TQBBaseList::PrepareToSort();
    if (CustomSortStringList.Count() == 0)
        return;
    for (TSortLevel level = 0; level < fcurrentsort.size(); ++level)
        if (SortSettings.mainsorts[level] && fcurrentsort[level] == kwcluster_cluster)
            SetLevel(level, kwcluster_customsort);
}

// SetSort picks the kind but leaves the direction of level 0 alone, so the loop turns it to
// ascending if needed.
void TKWClusterList::EnsureAlphabeticalAscendingSort() {
    SetSort(kwcluster_cluster);
    while (!GetSortAscends(0))
        ToggleASortAscends(0);
}

// Loads the cluster text as the default key, then the count or another text according to the kind
// at this level. A null entry leaves the earlier base values in place.
void TKWClusterList::SetBase(TQBBaseListObject* P, TSortLevel SortStage) {
    auto* e = static_cast<TKWLinkClusterEntry*>(P);
    if (!e)
        return;
    const TKWLinkClusterRec& r = e->data;
    base_compare_pointer = r.cluster;
    base_compare_widestring = r.cluster;
    switch (fcurrentsort[std::min<size_t>(SortStage, fcurrentsort.size() - 1)]) {
    case kwcluster_freq:
        base_compare_int = r.freq;
        break;
    case kwcluster_customsort:
        base_compare_widestring = NormalisedLineForCustomSort(r.cluster, CustomSortStringList);
        break;
    case kwcluster_category:
        base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    default:
        break;
    }
}

float TKWClusterList::ValueOf(const TKWLinkClusterRec& r, int32_t ACol, int32_t ARow) {
    switch (ACol) {
    case 0:
        return static_cast<float>(ARow + 1);
    case 2:
        return static_cast<float>(r.freq);
    default:
        break;
    }
    // Column 1, the cluster text, has no number and gives 1. Extra columns start at 3, so column 3
    // asks for parsed value 0.
    if (ACol < kKWClusterStandardColumns)
        return 1;
    return static_cast<float>(GetParsedValue(ACol - kKWClusterStandardColumns, ARow, ACol));
}

float TKWClusterList::NumericalData(int32_t ACol, int32_t ARow) {
    const TKWLinkClusterEntry* e = ClusterEntry(ARow);
    return e ? ValueOf(e->data, ACol, ARow) : 0;
}

drawgrid_data_rec TKWClusterList::DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                                  bool textOnly) {
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    const TKWLinkClusterEntry* e = ClusterEntry(ARow);
    if (!d.has_entry || d.fixed_cell || !e)
        return d;
    if (d.heading.numeric() || (d.heading.extra_computed() && d.heading.extra_column_kind() == 0)) {
        PutColouredCellNumber(d, NumericalData(d.data_column, ARow));
        return d;
    }
    if (d.data_column == 1) {
        d.kind = kCellText;
        d.text = e->data.cluster;
    } else if (d.data_column > 2) {
        d.text = GetACategoryString(ARow, d.data_column);
    }
    return d;
}

// ---- The computation -----------------------------------------------------------------------------

namespace {

// A key word that takes part: its plot row and its hit positions in ascending order.
struct TLinkParticipant {
    // Differs from the index among the participants once a plot row was left out: if row 1 of rows
    // 0 to 2 is skipped, participant 1 has plot_row 2. Links store this number, not the index.
    int32_t plot_row = 0;
    // Must be ascending, since the pair loop stops at the first position beyond the span.
    std::vector<int32_t> hits;
    UnicodeString word;
};

} // namespace

// First collects the participants and gives each a row in links, then compares every participant
// with all others, and last drops weak results and sorts. The pair loops meet two key words twice,
// once from each side: both meetings count towards a strength, but clusters and plot counts grow
// in one of them.
bool ComputeAllLinks(QB_keywords_settings_type32& settings, TKWPlotList& plots, TKWLinkList& links,
                     TKWClusterList& clusters) {
    // Cleared before the checks, so an early return can't leave the flag set from an earlier run.
    settings.Setlinks_computed(false);
    // A busy list is left as it is: another computation is filling it.
    if (!settings.plots_computed() || links.ListBusy() || clusters.ListBusy() || plots.ListBusy())
        return false;

    clusters.ClearButNotGridHeadings();
    clusters.SetSort(kwcluster_freq);
    links.ClearButNotGridHeadings();
    links.links_limit_reached = false;
    links.SetUnicode(plots.OperatingInUnicode());
    clusters.SetUnicode(plots.OperatingInUnicode());
    QB_keywords_settings_type32 library;
    GetKeywordsSettings(library);
    for (std::size_t b = kLinkSettingsFirst; b < kLinkSettingsEnd; ++b)
        settings.Set<uint8_t>(b, library.Get<uint8_t>(b));
    // Read after the copy above, so the spans are those of the settings library and not the ones
    // the caller passed in.
    const int32_t min_span = settings.min_link_span();
    const int32_t max_span = settings.max_link_span();

    TListBusyScope links_busy(links);
    TListBusyScope clusters_busy(clusters);

    // Participants, and every plot row's links counted afresh.
    std::vector<TLinkParticipant> participants;
    // Runs parallel to participants: rows[i] is the link row of participant i. The entries belong
    // to links, so these pointers hold only while nothing is removed from it, which is the case
    // until the pair loops are done.
    std::vector<TKWLinkEntry*> rows;
    int64_t total_hits = 0;
    for (int32_t r = 0; r < plots.Count(); ++r) {
        ProgressObject().ThisPercent(PercentOf(r, plots.Count()));
        MyYieldProcess();
        TKWPlotEntry* plot = plots.PlotEntry(r);
        if (!plot)
            break;
        // Reset before the limit check, so a key word left out for too many hits shows 0 links,
        // not the count of an earlier run.
        plot->data.links = 0;
        const TGeneralPlotDataList* positions = plot->data.plot_positions.get();
        const int32_t hit_count = positions ? positions->Count() : 0;
        // The work grows with the product of two hit counts, so very frequent words are left out
        // and the flag records it. A word with exactly the maximum still takes part.
        if (hit_count > settings.max_link_hits()) {
            links.links_limit_reached = true;
            continue;
        }
        TLinkParticipant p;
        p.plot_row = r;
        p.word = plot->data.w;
        if (positions)
            p.hits = positions->Positions();
        std::sort(p.hits.begin(), p.hits.end());
        total_hits += static_cast<int64_t>(p.hits.size());
        TKWLink_entry_rec rec;
        rec.hits = plot->data.hits;
        rec.w = plot->data.w;
        auto entry = std::make_unique<TKWLinkEntry>(&links, links.OperatingInUnicode(), std::move(rec));
        // The pointer is taken before the entry is moved into the list on the next step.
        rows.push_back(entry.get());
        links.Add(TQBEntryRef(std::move(entry)));
        participants.push_back(std::move(p));
    }
    const bool detailed = total_hits > kKWLinksDetailedProgressHits;
    if (detailed)
        ProgressObject().ProgressLongMessage(_QBLinks);

    // Clusters counted ignoring case, each kept in the form first met.
    std::map<UnicodeString, std::pair<UnicodeString, int32_t>> counted;
    const auto count_cluster = [&](UnicodeString text) {
        // A new cluster starts at 0 and the step below adds 1 for new and known ones alike. "The
        // cat" followed by "the cat" gives one cluster, shown as "The cat", with a count of 2.
        auto [it, added] = counted.try_emplace(Lowercase(text, links.LCID()), text, 0);
        ++it->second.second;
    };

    const int32_t n = static_cast<int32_t>(participants.size());
    bool stopped = false;
    for (int32_t i = 0; i < n && !stopped; ++i) {
        if (panic_mode() >= 2) {
            stopped = true;
            break;
        }
        const TLinkParticipant& pi = participants[static_cast<size_t>(i)];
        if (detailed) {
            ProgressObject().OverallPercent(PercentOf(i, n));
            ProgressObject().ProgressShortMessage(pi.word);
        }
        // Holds a pair of hit-pair count and participant index. The index travels with the count,
        // so the partner is still known after sorting. The entry for i itself stays at 0.
        std::vector<std::pair<int32_t, int32_t>> counter(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j)
            counter[static_cast<size_t>(j)] = {0, j};
        for (int32_t j = 0; j < n; ++j) {
            if (panic_mode() >= 2) {
                stopped = true;
                break;
            }
            // Reports each 16th partner, and each of the last 50, to keep the cost of progress
            // messages down.
            if (detailed && (n - j <= 50 || j % 16 == 0))
                ProgressObject().ThisPercent(PercentOf(j, n));
            MyYieldProcess();
            if (j == i)
                continue;
            const TLinkParticipant& pj = participants[static_cast<size_t>(j)];
            bool pair_met = false;
            for (int32_t p : pi.hits) {
                for (int32_t q : pj.hits) {
                    // Positive when the other word's hit comes later in the text. The subtraction
                    // is done in 64 bits so that it can't overflow.
                    const int64_t d = static_cast<int64_t>(q) - p;
                    // Positions ascend, so no later q can be in the span. Hits too far before p
                    // are passed over below instead, as later ones may still fit: with p = 100 and
                    // a span of 1 to 5, 90 is skipped, 97 and 103 count, and 106 ends the loop.
                    if (d > max_span)
                        break;
                    const int64_t distance = std::llabs(d);
                    if (distance < min_span || distance > max_span)
                        continue;
                    // Counted on both sides of i, so that i ends up with its full strength to
                    // every partner. The rest is done only for j > i, or each cluster would be
                    // counted twice.
                    ++counter[static_cast<size_t>(j)].first;
                    if (j <= i)
                        continue;
                    TKWLink_entry_rec& row_j = rows[static_cast<size_t>(j)]->data;
                    // Adds one slot to row j for partner i, however many hit pairs they share. The
                    // slot is a placeholder: when j has its own turn in the outer loop, the slots
                    // are overwritten in order of strength.
                    if (std::find(row_j.integer_links.begin(), row_j.integer_links.end(), pi.plot_row) ==
                        row_j.integer_links.end()) {
                        row_j.integer_links.push_back(pi.plot_row);
                        row_j.integer_strengths.push_back(0);
                    }
                    // Does for row i what the search above does for row j, with a flag, since one
                    // partner j is handled at a time. Row i then has as many slots as it has
                    // partners with a count above 0.
                    if (!pair_met) {
                        TKWLink_entry_rec& row_i = rows[static_cast<size_t>(i)]->data;
                        row_i.integer_links.push_back(pj.plot_row);
                        row_i.integer_strengths.push_back(0);
                        pair_met = true;
                    }
                    // The word that comes first in the text leads the cluster, so "a b" and "b a"
                    // are counted as different patterns.
                    const bool i_first = p <= q;
                    count_cluster(TKWClusterList::ClusterFormattedByDistance(i_first ? pi.word : pj.word,
                                                                             i_first ? pj.word : pi.word,
                                                                             static_cast<int32_t>(distance)));
                    // Counts hit pairs, not partners: two words that meet three times within the
                    // span add 3 to both plot rows.
                    ++plots.PlotEntry(pi.plot_row)->data.links;
                    ++plots.PlotEntry(pj.plot_row)->data.links;
                }
            }
        }
        // The links of i, strongest first, cut at the weakest wanted.
        std::stable_sort(counter.begin(), counter.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        TKWLink_entry_rec& row_i = rows[static_cast<size_t>(i)]->data;
        for (size_t k = 0; k < counter.size(); ++k) {
            const auto [c, j] = counter[k];
            // Ends the links at the first partner below the minimum; sorted counts of 5, 3, 1, 0
            // with a minimum of 2 leave two links. The test against the number of slots keeps
            // partners with a count of 0 out even if the minimum is 0. One of the two tests is met
            // before the loop runs out, as i itself has no slot.
            if (c < settings.min_link_strength() || k >= row_i.integer_links.size()) {
                row_i.integer_links.resize(std::min(k, row_i.integer_links.size()));
                row_i.integer_strengths.resize(row_i.integer_links.size());
                break;
            }
            row_i.integer_links[k] = participants[static_cast<size_t>(j)].plot_row;
            row_i.integer_strengths[k] = c;
        }
    }

    // Goes from the last row down, so a removal can't shift a row still to be checked. Links in
    // other rows to a removed key word still work, as they point into the plot list. The pointers
    // in rows must not be used from here on.
    for (int32_t r = links.Count() - 1; r >= 0; --r)
        if (static_cast<int32_t>(links.LinkEntry(r)->data.integer_links.size()) < settings.min_links())
            links.Remove(r);
    links.Pack();
    links.SetListBusy(false);
    if (links.Count() >= 2) {
        // Shows the key words with the most links first. The loop turns the main level to
        // descending, while ties remain in ascending word order.
        links.SetSort(kwlink_nLinks);
        while (links.GetSortAscends(0))
            links.ToggleASortAscends(0);
        links.DoASort(-1, 0, links.Count() - 1, false);
    }
    // Patterns below the minimum frequency are dropped here, as their counts are not final until
    // all pairs are done. The text is moved out of the map, which isn't read again.
    for (auto& [key, cluster] : counted)
        if (cluster.second >= settings.min_cluster_frequency())
            clusters.Add(TQBEntryRef(std::make_unique<TKWLinkClusterEntry>(
                &clusters, true, TKWLinkClusterRec{std::move(cluster.first), cluster.second})));
    clusters.SetListBusy(false);
    clusters.SetSort(kwcluster_freq);
    while (clusters.GetSortAscends(0))
        clusters.ToggleASortAscends(0);
    if (clusters.Count() >= 2)
        clusters.DoASort(-1, 0, clusters.Count() - 1, false);
    ProgressObject().ThisPercent(0);
    // A stop also reaches this point, so the lists are trimmed and sorted as usual, but the flag
    // stays clear to mark the result as incomplete.
    settings.Setlinks_computed(!stopped);
    return !stopped;
}

} // namespace phrasel
