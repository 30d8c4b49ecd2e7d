// The clusters of the concordance lines (see clusters.h). Columns of the list:
//   0 row number + 1, 1 the cluster, 2 frequency, 3 the set column, 4 the cluster's length in words,
//   5 the related clusters, then computed columns.
//
// Sorts (SetSort), the levels in order and the levels available:
//   cs_by_cluster         the cluster text (negated for a typed search sorted descending)   0
//   cs_cluster_set        the set, then the cluster text                                      1
//   cs_by_frequency       the frequency, then the cluster text                                1
//   cs_by_cluster_length  the length, then the cluster text                                   1
//   cs_by_related_lines   the related clusters' text                                          0
//   cs_customsort         the cluster text rewritten by the custom letter order               0
// Choosing the set, frequency or length sort anew makes level 0 descending.

#include "engine/clusters.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "engine/collocates.h"
#include "engine/conc_entry.h"
#include "engine/conc_lines.h"
#include "engine/derived_lists.h"
#include "engine/run_workers.h"
#include "engine/stretch_threads.h"
#include "framework/cell_data.h"
#include "platform/compare.h"
#include "platform/conc_settings_rec.h"
#include "platform/custom_sort.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/stream_pieces.h"

namespace phrasel {

namespace {

constexpr int32_t kNodeCode = 50;
// The codes a word can have.
constexpr int32_t kLowestCode = 0;
constexpr int32_t kHighestCode = 101;
// Clusters related between two reports of the overall percentage.
constexpr int32_t kRelateProgressClusters = 16;
// With several threads, the fewest clusters a thread relates as the longer ones, and the most
// threads that relate or sort clusters.
constexpr int32_t kClustersPerRelateStretch = 4096;
constexpr int32_t kMaxClusterStretches = 16;
// With several threads, the fewest entries of the list a thread makes.
constexpr int64_t kClustersPerEntryStretch = 8192;
// Clusters whose texts are hashed and hinted together before they are counted for relating.
constexpr int32_t kRelateBatch = 32;

bool HasTwoLevels(TClusterSort kind) {
    return kind == cs_cluster_set || kind == cs_by_frequency || kind == cs_by_cluster_length;
}

// A barrier after a word of a cluster that is not its last breaks the cluster when it is not 0 and
// the stop-at setting is not above it: with a setting of 0 every barrier breaks.
bool BarrierBreaksCluster(Tcollocates_stop_at_type barrier, uint8_t stop_at) {
    return barrier != kStopAtNone && stop_at <= barrier;
}

int32_t SpacesInText(UnicodeStringView text) {
    return static_cast<int32_t>(std::count(text.begin(), text.end(), u' '));
}

} // namespace

// ---- The entry -----------------------------------------------------------------------------------

TConcordanceClusterEntry::TConcordanceClusterEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TConcordanceClusterEntry::TConcordanceClusterEntry(TQBBaseDataClass* AParent, TClusterEntryRec d,
                                                   bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode), data(std::move(d)) {}

float TConcordanceClusterEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0;
}

UnicodeString TConcordanceClusterEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) {
    if (ColNum == 1)
        return data.line.str();
    return TQBBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
}

void TConcordanceClusterEntry::SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value,
                                                bool use_Unicode) {
    if (ColNum == 1)
        data.line = Value;
    else
        TQBBaseListObject::SetAWordAsString(RowNum, ColNum, Value, use_Unicode);
}

bool TConcordanceClusterEntry::ReadFromStream(TQBStream& Stream, bool use_Unicode) {
    const int32_t V = Parent ? Parent->VersionBeingRead() : kClusterListVersion;
    const uint16_t codepage = Parent ? Parent->Codepage : 1252;
    try {
        TClusterEntryRec r;
        r.frequency = Stream.ReadInt32();
        r.line = ReadEntryText(Stream, use_Unicode, codepage);
        if (V > 10) {
            r.cluster_length = Stream.ReadInt32();
            r.related_line = ReadAString(Stream);
        }
        data = TClusterEntryData(r);
    } catch (const std::exception&) {
        return false;
    }
    if (Parent)
        Parent->highest_frequency = std::max(Parent->highest_frequency, data.frequency);
    return true;
}

bool TConcordanceClusterEntry::SaveToStream(TQBStream& Stream, bool use_Unicode) {
    const uint16_t codepage = Parent ? Parent->Codepage : 1252;
    try {
        Stream.WriteInt32(data.frequency);
        WriteEntryText(Stream, data.line, use_Unicode, codepage);
        Stream.WriteInt32(data.cluster_length);
        WriteAString(Stream, data.related_line);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// ---- The list ------------------------------------------------------------------------------------

TConcordanceClusterList::TConcordanceClusterList(TQBBaseListObjectClass TheEntriesClass, int32_t signature,
                                                 bool in_unicode, uint16_t codepg, uint32_t anLCID,
                                                 TListType AlistType, grid_alternatives AbaseGridKind)
    : TQBBaseList(std::move(TheEntriesClass), signature, in_unicode, codepg, anLCID, AlistType, AbaseGridKind) {
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    CompareWordsFunct = [this](TQBBaseListObject* e) {
        return comparefunct(fLCID, static_cast<TConcordanceClusterEntry*>(e)->data.line, base_compare_pointer);
    };
    FindWordPosFunct = [this](TQBBaseListObject* e, bool at_start, bool at_end, bool is_number) {
        return PosWordComparison(static_cast<TConcordanceClusterEntry*>(e)->data.line, at_start, at_end,
                                 is_number);
    };
    SetSort(cs_by_cluster);
    AfterConstruction();
}

TConcordanceClusterEntry* TConcordanceClusterList::Cluster(int32_t row) const {
    return static_cast<TConcordanceClusterEntry*>(GetEntry(row));
}

TClusterEntryRec TConcordanceClusterList::ClusterData(int32_t ARow) const {
    return Cluster(ARow)->data.Rec();
}

void TConcordanceClusterList::SetClusterLengths() {
    for (int32_t row = 0; row < Count(); ++row) {
        TClusterEntryData& r = Cluster(row)->data;
        UnicodeStringView text = r.line;
        while (!text.empty() && text.front() == u' ')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == u' ')
            text.remove_suffix(1);
        r.cluster_length = 1 + SpacesInText(text);
    }
}

// ---- Sorts ---------------------------------------------------------------------------------------

bool TConcordanceClusterList::SetSort(TClusterSort to_) {
    const bool changed = to_ != fcurrentsort;
    fcurrentsort = to_;
    for (auto& compare : SortSettings.mainsorts)
        compare = nullptr;
    SortSettings.SortIsPrivate.fill(false);
    SortSettings.main_sort_is_alphabetical = to_ == cs_by_cluster || to_ == cs_customsort;
    SortSettings.mainsorts[0] = [this](TQBBaseListObject* e) {
        return CompareOfKind(fcurrentsort, 0, *static_cast<TConcordanceClusterEntry*>(e));
    };
    if (HasTwoLevels(to_)) {
        SortSettings.mainsorts[1] = [this](TQBBaseListObject* e) {
            return CompareOfKind(cs_by_cluster, 1, *static_cast<TConcordanceClusterEntry*>(e));
        };
        SortSettings.SortLevelsAvailable = 1;
        if (changed)
            while (GetSortAscends(0))
                ToggleASortAscends(0);
    } else {
        SortSettings.SortLevelsAvailable = 0;
    }
    return changed;
}

void TConcordanceClusterList::EnsureAlphabeticalAscendingSort() {
    SetSort(cs_by_cluster);
    SetMainSortAlphabetical(true);
    while (!GetSortAscends(0))
        ToggleASortAscends(0);
}

void TConcordanceClusterList::PrepareToSort() {
    TQBBaseList::PrepareToSort();
    if (CustomSortStringList.Count() > 0 && fcurrentsort == cs_by_cluster)
        fcurrentsort = cs_customsort;
}

int32_t TConcordanceClusterList::CompareOfKind(TClusterSort kind, TSortLevel level, TConcordanceClusterEntry& e) {
    const TClusterEntryData& r = e.data;
    switch (kind) {
    case cs_by_cluster: {
        const int32_t result = comparefunct(fLCID, r.line, base_compare_pointer);
        return level == 0 && typed_search && !GetSortAscends(0) ? -result : result;
    }
    case cs_cluster_set:
        return CategoryComparison(&e);
    case cs_by_frequency:
        return IntegerComparison(r.frequency);
    case cs_by_cluster_length:
        return IntegerComparison(r.cluster_length);
    case cs_by_related_lines:
        return WideStringComparison(r.related_line);
    case cs_customsort:
        fCustomScratch = NormalisedLineForCustomSort(r.line, CustomSortStringList);
        return CustomCompareFunct ? CustomCompareFunct(fCustomScratch, base_compare_widestring)
                                  : CrudeStringComparison(fCustomScratch, base_compare_widestring);
    }
    return 0;
}

void TConcordanceClusterList::SetBase(TQBBaseListObject* P, TSortLevel /*SortStage*/) {
    auto* e = static_cast<TConcordanceClusterEntry*>(P);
    if (!e)
        return;
    const TClusterEntryData& r = e->data;
    base_compare_pointer = r.line;
    base_compare_int = r.frequency;
    base_compare_widestring = r.related_line;
    switch (fcurrentsort) {
    case cs_cluster_set:
        base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    case cs_by_cluster_length:
        base_compare_int = r.cluster_length;
        break;
    case cs_customsort:
        base_compare_widestring = NormalisedLineForCustomSort(r.line, CustomSortStringList);
        break;
    default:
        break;
    }
}

// ---- Cells ---------------------------------------------------------------------------------------

float TConcordanceClusterList::NumericalData(int32_t ACol, int32_t ARow) {
    if (ACol == 0)
        return static_cast<float>(ARow + 1);
    if (ACol >= kClusterStandardColumns)
        return static_cast<float>(GetParsedValue(ACol - kClusterStandardColumns, ARow, ACol));
    if (ARow < 0 || ARow >= Count())
        return 0;
    switch (ACol) {
    case 2:
        return static_cast<float>(Cluster(ARow)->data.frequency);
    case 4:
        return static_cast<float>(Cluster(ARow)->data.cluster_length);
    default:
        return 1;
    }
}

drawgrid_data_rec TConcordanceClusterList::DrawgridDataRec(int32_t ACol, int32_t& ARow,
                                                           grid_alternatives aGridKind, bool textOnly) {
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (!d.has_entry || d.fixed_cell || ARow < 0 || ARow >= Count())
        return d;
    const int32_t row = ConvertedForFrequency(ARow, aGridKind);
    if (row < 0 || row >= Count())
        return d;
    if (d.heading.numeric()) {
        PutColouredCellNumber(d, NumericalData(d.data_column, row));
        return d;
    }
    const TClusterEntryData& r = Cluster(row)->data;
    switch (d.data_column) {
    case 1:
        d.kind = kCellText;
        d.text = r.line;
        break;
    case 3:
        d.kind = kCellText;
        d.text = GetACategoryString(row, 3);
        break;
    case 4:
        // The length column's heading is a text heading: the number as text.
        d.kind = kCellText;
        d.text = FormatThousands(static_cast<int64_t>(r.cluster_length));
        break;
    case 5:
        d.kind = kCellText;
        d.text = r.related_line;
        break;
    default:
        if (d.data_column > 5) {
            d.kind = kCellText;
            d.text = GetACategoryString(row, d.data_column);
        }
        break;
    }
    return d;
}

TWordFreqAndSourceNum TConcordanceClusterList::GetNextCloudDatum() {
    TWordFreqAndSourceNum datum;
    const int32_t row = nextWordCloudNum++;
    if (row < 0 || row >= Count())
        return datum;
    datum.word = Cluster(row)->data.line;
    datum.freq = Cluster(row)->data.frequency;
    datum.source_num = row + 1;
    return datum;
}

bool TConcordanceClusterList::SaveToStream(TQBStream& Stream) {
    SetVersionNumber(std::max(VersionNumber(), kClusterListVersion));
    return TQBBaseList::SaveToStream(Stream);
}

bool TConcordanceClusterList::ReadFromStream(TQBStream& Stream) {
    if (!TQBBaseList::ReadFromStream(Stream))
        return false;
    // Older lists stored no lengths.
    if (VersionNumber() <= 10)
        SetClusterLengths();
    for (int32_t row = 0; row < Count(); ++row)
        highest_frequency = std::max(highest_frequency, Cluster(row)->data.frequency);
    return true;
}

// ---- The counting tree ---------------------------------------------------------------------------

namespace {

// The hash of a cluster, built place by place (so that the clusters of one start share the work)
// and finished with its length (so that clusters of every length share the filter).
uint64_t ClusterHashStep(uint64_t h, uint32_t place) {
    h = (h ^ place) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 31);
}
uint64_t ClusterHashOf(uint64_t h, uint32_t length) {
    h ^= static_cast<uint64_t>(length) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}
constexpr uint64_t kClusterHashSeed = 0x243F6A8885A308D3ull;

// Clusters handled together, so that their misses in the filter and the table overlap.
constexpr size_t kClusterBatch = 64;
// Kept lines between two yields while the clusters are counted.
constexpr size_t kCountingYieldLines = 4096;
// With several threads, the fewest kept lines a thread marks in the filter.
constexpr int64_t kLinesPerFilterStretch = 16384;
// With several threads, the fewest kept lines a thread counts exactly, and the kept lines of each
// thread's stretch of a window of the count in shares.
constexpr int64_t kLinesPerCountStretch = 16384;
std::atomic<int64_t> gLinesPerCountStretch{kLinesPerCountStretch};
constexpr size_t kLinesPerShareWindow = 8192;
// Windows whose clusters taken wait to be counted, at most.
constexpr size_t kShareWindowsHeld = 3;
// Slots of the counting table at the start (a power of two).
constexpr size_t kFirstClusterSlots = 1024;

size_t PowerOfTwoAtLeast(size_t n) {
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace

TConcordanceClusterTree::TConcordanceClusterTree(int32_t minimum_frequency, int32_t smallest, int32_t largest,
                                                 int32_t places, int32_t node_place, int32_t node_spaces,
                                                 size_t filter_slots)
    : fMinimumFrequency(minimum_frequency),
      fSmallest(std::max(smallest, 1)),
      fLargest(std::min(largest, places)),
      fPlaces(std::max(places, 0)),
      fNodePlace(node_place),
      fNodeSpaces(node_spaces),
      fFilterSlotsWanted(filter_slots) {}

void TConcordanceClusterTree::ReserveLines(size_t lines) {
    fLines.reserve(lines * static_cast<size_t>(fPlaces));
}

void TConcordanceClusterTree::AddLine(std::span<const int32_t> word_indexes,
                                      std::span<const uint8_t> breaks_after) {
    if (word_indexes.size() != static_cast<size_t>(fPlaces) || breaks_after.size() != word_indexes.size())
        throw std::invalid_argument("a line of clusters must give every place");
    // The places written in one go; a line with a word index out of range is taken back whole, so
    // that the lines kept stay whole.
    const size_t at = fLines.size();
    fLines.resize(at + word_indexes.size());
    uint32_t* const out = fLines.data() + at;
    bool too_many = false;
    for (size_t k = 0; k < word_indexes.size(); ++k) {
        const int32_t word = word_indexes[k];
        too_many |= word >= static_cast<int32_t>(kWordBits);
        // -1 (no word) becomes 0, an index its index + 1.
        out[k] = (static_cast<uint32_t>(std::max(word, -1)) + 1u) | (breaks_after[k] != 0 ? kBreaksAfter : 0);
    }
    if (too_many) {
        fLines.resize(at);
        throw std::length_error("too many words to count clusters of");
    }
}

uint32_t* TConcordanceClusterTree::NewLine() {
    const size_t at = fLines.size();
    fLines.resize(at + static_cast<size_t>(fPlaces));
    return fLines.data() + at;
}

void TConcordanceClusterTree::DropLastLine() {
    fLines.resize(fLines.size() - std::min(fLines.size(), static_cast<size_t>(fPlaces)));
}

size_t TConcordanceClusterTree::ClustersOfAFullLine() const {
    size_t n = 0;
    for (int32_t length = fSmallest; length <= fLargest; ++length)
        n += static_cast<size_t>(fPlaces - length + 1);
    return n;
}

template <class TMetFunction>
void TConcordanceClusterTree::ForEachCluster(const uint32_t* places, TMetFunction&& met) const {
    // Only a start with room for the smallest size after it begins a cluster.
    for (int32_t p = 0; p + fSmallest <= fPlaces; ++p) {
        uint64_t h = kClusterHashSeed;
        // The clusters starting at p, each one word longer than the one before: a place without a
        // word, a barrier after the word before, or the largest size ends them. The words before
        // the smallest size's last are only hashed.
        int32_t q = p;
        for (; q < p + fSmallest - 1; ++q) {
            const uint32_t place = places[q];
            if ((place & kWordBits) == 0 || (q > p && (places[q - 1] & kBreaksAfter) != 0))
                break;
            h = ClusterHashStep(h, place & kWordBits);
        }
        if (q < p + fSmallest - 1)
            continue;
        for (; q < fPlaces && q - p < fLargest; ++q) {
            const uint32_t place = places[q];
            if ((place & kWordBits) == 0 || (q > p && (places[q - 1] & kBreaksAfter) != 0))
                break;
            h = ClusterHashStep(h, place & kWordBits);
            const int32_t length = q - p + 1;
            met(TMet{ClusterHashOf(h, static_cast<uint32_t>(length)), places + p,
                     static_cast<uint32_t>(length), p <= fNodePlace && fNodePlace <= q});
        }
    }
}

template <class TBatchFunction>
void TConcordanceClusterTree::ForEachBatch(TBatchFunction&& batch) {
    fBatch.clear();
    fBatch.reserve(kClusterBatch + ClustersOfAFullLine());
    const size_t lines = Lines();
    for (size_t line = 0; line < lines; ++line) {
        if (line % kCountingYieldLines == kCountingYieldLines - 1)
            MyYieldProcess();
        ForEachCluster(fLines.data() + line * static_cast<size_t>(fPlaces),
                       [&](const TMet& m) { fBatch.push_back(m); });
        if (fBatch.size() >= kClusterBatch) {
            batch(std::span<const TMet>(fBatch));
            fBatch.clear();
        }
    }
    if (!fBatch.empty())
        batch(std::span<const TMet>(fBatch));
    fBatch.clear();
}

size_t TConcordanceClusterTree::LinesPerCandidateBatch() const {
    return std::max<size_t>(1, kClusterBatch / static_cast<size_t>(std::max(fPlaces - fSmallest + 1, 1)));
}

// The clusters of the smallest size first, then each that passed one word longer: a cluster whose
// first part of one word fewer was met at most once is met at most once too, so it is neither
// hashed nor looked up. Each length's filter counters are hinted together, so that their misses
// overlap.
template <class TCandidateFunction>
void TConcordanceClusterTree::ForEachCandidate(const uint32_t* places, size_t lines,
                                               std::vector<TGrowing>& growing, std::vector<TGrowing>& next,
                                               TCandidateFunction&& candidate) const {
    growing.clear();
    for (size_t line = 0; line < lines; ++line) {
        const uint32_t* const own = places + line * static_cast<size_t>(fPlaces);
        for (int32_t p = 0; p + fSmallest <= fPlaces; ++p) {
            uint64_t h = kClusterHashSeed;
            int32_t q = p;
            for (; q < p + fSmallest; ++q) {
                const uint32_t place = own[q];
                if ((place & kWordBits) == 0 || (q > p && (own[q - 1] & kBreaksAfter) != 0))
                    break;
                h = ClusterHashStep(h, place & kWordBits);
            }
            if (q < p + fSmallest)
                continue;
            growing.push_back({TMet{ClusterHashOf(h, static_cast<uint32_t>(fSmallest)), own + p,
                                    static_cast<uint32_t>(fSmallest), p <= fNodePlace && fNodePlace < q},
                               h, p});
        }
    }
    while (!growing.empty()) {
        for (const TGrowing& g : growing)
            __builtin_prefetch(&fFilter[(g.met.hash >> fFilterShift) >> 5]);
        next.clear();
        for (const TGrowing& g : growing) {
            if (FilterCounter(g.met.hash) != 2)
                continue;
            candidate(g.met);
            // One word longer: within the line, the largest size, a word there and no barrier
            // before it.
            const auto length = static_cast<int32_t>(g.met.length);
            const uint32_t* const start = g.met.places;
            const int32_t q = g.first + length;
            if (length >= fLargest || q >= fPlaces || (start[length] & kWordBits) == 0 ||
                (start[length - 1] & kBreaksAfter) != 0)
                continue;
            const uint64_t h = ClusterHashStep(g.step, start[length] & kWordBits);
            next.push_back({TMet{ClusterHashOf(h, static_cast<uint32_t>(length + 1)), start,
                                 static_cast<uint32_t>(length + 1), g.met.holds_node || q == fNodePlace},
                            h, g.first});
        }
        growing.swap(next);
    }
}

uint32_t TConcordanceClusterTree::FilterCounter(uint64_t hash) const {
    const uint64_t slot = hash >> fFilterShift;
    return static_cast<uint32_t>(fFilter[slot >> 5] >> ((slot & 31) * 2)) & 3;
}

void TConcordanceClusterTree::MarkFilter() {
    size_t slots = fFilterSlotsWanted;
    if (slots == 0)
        // Four counters for each cluster the lines can hold: a cluster met once then shares its
        // counter with another at most about one time in four.
        // At most 2^28 counters (64 MB): with very wide horizons and many lines the filter
        // only lets more clusters met once through to the exact count, which drops them.
        slots = std::min<size_t>(PowerOfTwoAtLeast(std::max<size_t>(4 * Lines() * ClustersOfAFullLine(), 64)),
                                 size_t{1} << 28);
    slots = std::max<size_t>(PowerOfTwoAtLeast(slots), 64);
    fFilterShift = 64 - std::countr_zero(slots);
    fFilter.assign(slots / 32, 0);
    fFilterTwos = 0;
    const size_t lines = Lines();
    const int32_t stretches =
        StretchesFor(static_cast<int64_t>(lines), kLinesPerFilterStretch, kMaxClusterStretches);
    // Raises the counters of a batch of hashes (their words asked for first) to at most 2; with
    // atomic, by an atomic exchange, for threads that mark at the same time. twos counts the
    // counters this raised to 2.
    const auto mark_batch = [&](const uint64_t* batch, size_t count, size_t& twos, auto atomic) {
        for (size_t at = 0; at < count; ++at)
            __builtin_prefetch(&fFilter[(batch[at] >> fFilterShift) >> 5]);
        for (size_t at = 0; at < count; ++at) {
            const uint64_t slot = batch[at] >> fFilterShift;
            const unsigned shift = static_cast<unsigned>(slot & 31) * 2;
            if constexpr (decltype(atomic)::value) {
                std::atomic_ref<uint64_t> word(fFilter[slot >> 5]);
                uint64_t old = word.load(std::memory_order_relaxed);
                while (((old >> shift) & 3) < 2) {
                    if (word.compare_exchange_weak(old, old + (uint64_t{1} << shift), std::memory_order_relaxed)) {
                        twos += ((old >> shift) & 3) == 1 ? 1 : 0;
                        break;
                    }
                }
            } else {
                uint64_t& word = fFilter[slot >> 5];
                const uint64_t counter = (word >> shift) & 3;
                if (counter < 2) {
                    word += uint64_t{1} << shift;
                    twos += counter;
                }
            }
        }
    };
    // The hashes of the lines first .. last - 1, a batch at a time (room for a batch and a line),
    // their counters raised by mark_batch: only the hash of a cluster is kept, so that a batch is
    // an eighth of the TMets it was. True when a cluster was met.
    const auto hash_lines = [&](size_t first, size_t last, bool yielding, size_t& twos, auto atomic) {
        std::vector<uint64_t> hashes(kClusterBatch + ClustersOfAFullLine());
        size_t used = 0;
        bool any = false;
        for (size_t line = first; line < last; ++line) {
            if (yielding && line % kCountingYieldLines == kCountingYieldLines - 1)
                MyYieldProcess();
            ForEachCluster(fLines.data() + line * static_cast<size_t>(fPlaces),
                           [&](const TMet& m) { hashes[used++] = m.hash; });
            if (used >= kClusterBatch) {
                mark_batch(hashes.data(), used, twos, atomic);
                any = true;
                used = 0;
            }
        }
        if (used > 0) {
            mark_batch(hashes.data(), used, twos, atomic);
            any = true;
        }
        return any;
    };
    if (stretches > 1) {
        // The lines in stretches on threads of their own, each counter raised by an atomic
        // exchange: a counter ends at the lesser of 2 and its clusters met, in any order.
        std::vector<uint8_t> met(static_cast<size_t>(stretches), 0);
        std::vector<size_t> twos(static_cast<size_t>(stretches), 0);
        RunStretchesOnThreads(stretches, [&](int32_t k) {
            const size_t first = lines * static_cast<size_t>(k) / static_cast<size_t>(stretches);
            const size_t last = lines * static_cast<size_t>(k + 1) / static_cast<size_t>(stretches);
            met[static_cast<size_t>(k)] =
                hash_lines(first, last, false, twos[static_cast<size_t>(k)], std::true_type{}) ? 1 : 0;
        });
        fAnyMet = fAnyMet || std::find(met.begin(), met.end(), 1) != met.end();
        for (const size_t n : twos)
            fFilterTwos += n;
        return;
    }
    if (hash_lines(0, lines, true, fFilterTwos, std::false_type{}))
        fAnyMet = true;
}

uint32_t TConcordanceClusterTree::TCounts::NewRecord(uint32_t units) {
    if (used + units > kBlockUnits) {
        // Refs must stay below 2^32 - 1 (a slot holds the ref + 1).
        if (blocks.size() + 1 >= (size_t{1} << (32 - kBlockShift)))
            throw std::length_error("too many clusters to count");
        blocks.push_back(std::make_unique<uint32_t[]>(kBlockUnits));
        block_ends.push_back(0);
        used = 0;
    }
    const uint32_t ref = static_cast<uint32_t>(blocks.size() - 1) << kBlockShift | used;
    used += units;
    block_ends.back() = used;
    return ref;
}

// The slots' hash bits are those that place a cluster in a table of up to 2^32 slots, so the
// table grows from the slots alone.
void TConcordanceClusterTree::TCounts::Count(const TMet& m, uint32_t first, bool keep_first) {
    const uint64_t tag = m.hash & 0xFFFFFFFFu;
    const size_t mask = hash_slots.size() - 1;
    for (size_t at = static_cast<size_t>(m.hash) & mask;; at = (at + 1) & mask) {
        const uint64_t slot = hash_slots[at];
        if (slot == 0) {
            const uint32_t ref = NewRecord(2 + m.length);
            uint32_t* record = Record(ref);
            record[0] = 1 | (m.holds_node ? kHeldNode : 0);
            record[1] = m.length;
            for (uint32_t k = 0; k < m.length; ++k)
                record[2 + k] = m.places[k] & kWordBits;
            if (keep_first)
                first_met.push_back(first);
            hash_slots[at] = tag << 32 | (static_cast<uint64_t>(ref) + 1);
            if (++records * 2 > hash_slots.size())
                GrowHashSlots(hash_slots, "too many clusters to count");
            return;
        }
        if (slot >> 32 != tag)
            continue;
        uint32_t* record = Record(static_cast<uint32_t>(slot & 0xFFFFFFFFu) - 1);
        if (record[1] != m.length)
            continue;
        bool same = true;
        for (uint32_t k = 0; k < m.length && same; ++k)
            same = record[2 + k] == (m.places[k] & kWordBits);
        if (same) {
            if ((record[0] & kCountBits) < kCountBits)
                ++record[0];
            return;
        }
    }
}

size_t TConcordanceClusterTree::FirstSlots(size_t shares) const {
    // With the filter, about as many clusters as counters that reached 2.
    const size_t expected = fFilterTwos / std::max<size_t>(shares, 1);
    return std::max(kFirstClusterSlots, PowerOfTwoAtLeast(expected + expected / 4) * 2);
}

void TConcordanceClusterTree::CountCandidates() {
    fCounts.hash_slots.assign(FirstSlots(1), 0);
    // A batch's clusters counted together, their slots and then their records hinted first.
    const auto count = [&](std::span<const TMet> candidates) {
        const size_t mask = fCounts.hash_slots.size() - 1;
        for (const TMet& m : candidates)
            __builtin_prefetch(&fCounts.hash_slots[static_cast<size_t>(m.hash) & mask]);
        for (const TMet& m : candidates) {
            const uint64_t slot = fCounts.hash_slots[static_cast<size_t>(m.hash) & mask];
            if (slot != 0 && slot >> 32 == (m.hash & 0xFFFFFFFFu))
                __builtin_prefetch(fCounts.Record(static_cast<uint32_t>(slot & 0xFFFFFFFFu) - 1));
        }
        for (const TMet& m : candidates)
            fCounts.Count(m, 0, false);
    };
    if (fFilter.empty()) {
        ForEachBatch([&](std::span<const TMet> batch) {
            fAnyMet = true;
            count(batch);
        });
        return;
    }
    // Through the filter the candidates come length by length; each length's run is merged into
    // those before by where the cluster starts, then its length, so that they are counted (and
    // their records made) in the order of ForEachCluster.
    std::vector<TGrowing> growing;
    std::vector<TGrowing> next;
    std::vector<TMet> candidates;
    std::vector<TMet> merged;
    const auto before = [](const TMet& a, const TMet& b) {
        return a.places != b.places ? a.places < b.places : a.length < b.length;
    };
    const size_t per_batch = LinesPerCandidateBatch();
    const size_t lines = Lines();
    size_t next_yield = kCountingYieldLines;
    for (size_t line = 0; line < lines; line += per_batch) {
        if (line >= next_yield) {
            MyYieldProcess();
            next_yield += kCountingYieldLines;
        }
        candidates.clear();
        size_t run = 0;
        uint32_t length = 0;
        const auto merge_run = [&] {
            if (run == 0 || run == candidates.size())
                return;
            merged.clear();
            std::merge(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(run),
                       candidates.begin() + static_cast<std::ptrdiff_t>(run), candidates.end(),
                       std::back_inserter(merged), before);
            candidates.swap(merged);
        };
        ForEachCandidate(fLines.data() + line * static_cast<size_t>(fPlaces),
                         std::min(per_batch, lines - line), growing, next, [&](const TMet& m) {
                             if (m.length != length) {
                                 merge_run();
                                 run = candidates.size();
                                 length = m.length;
                             }
                             candidates.push_back(m);
                         });
        merge_run();
        count(candidates);
    }
}

// The kept lines go in windows, each window cut into one stretch a thread. Each thread takes the
// clusters of its stretch of each window (those that pass the filter), each into the share of its
// hash, and counts its own share of each window's clusters, the stretches' in their order: so
// every share meets its clusters in the order of one count, and each record's first occurrence
// (whether it held the node, where it was first met) is that of one count. The clusters taken
// wait in a ring of kShareWindowsHeld windows: a thread counts a window once every thread has
// taken its stretch of it, and takes a window once the one that held its place in the ring is
// counted by every thread; meanwhile it does whichever of the two it can, so that a thread that
// falls behind (another program on its core) holds the others up only when the ring is full.
// A failure ends every thread's work.
void TConcordanceClusterTree::CountInShares(int32_t threads) {
    const auto shares = static_cast<size_t>(threads);
    const bool filtered = !fFilter.empty();
    fShares.clear();
    fShares.resize(shares);
    const size_t first_slots = FirstSlots(shares);
    // A cluster met: the low half of its hash (all that the count reads of it) and, as one number,
    // where its first word is in the kept lines and its length (the order first met).
    struct TTaken {
        uint32_t hash;
        uint32_t met;
    };
    const auto lengths = static_cast<uint32_t>(std::max(fLargest, 0) + 1);
    // The clusters of a stretch for a share, on a cache line of its own (a list's end is written
    // with every cluster taken).
    struct alignas(64) TTakenList {
        std::vector<TTaken> list;
    };
    // taken[window % kShareWindowsHeld][stretch * shares + share]
    std::array<std::vector<TTakenList>, kShareWindowsHeld> taken;
    for (auto& set : taken)
        set.resize(shares * shares);
    const size_t lines = Lines();
    // Shorter windows when the stretches are shortened (tests).
    const size_t window =
        shares * std::min<size_t>(kLinesPerShareWindow,
                                  static_cast<size_t>(gLinesPerCountStretch.load(std::memory_order_relaxed) / 2) + 1);
    const size_t windows = (lines + window - 1) / window;
    std::vector<uint8_t> met(shares, 0);
    std::vector<std::exception_ptr> failures(shares);
    // Under the mutex: the stretches taken and the shares counted of each window, and a failure.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<size_t> stretches_taken(windows, 0);
    std::vector<size_t> shares_counted(windows, 0);
    bool failed = false;
    const uint32_t* const all = fLines.data();
    std::vector<std::vector<TMet>> batches(shares);
    std::vector<std::vector<TGrowing>> growing(shares);
    std::vector<std::vector<TGrowing>> next(shares);
    const auto take = [&](size_t k, size_t w) {
        std::vector<TTakenList>& into = taken[w % kShareWindowsHeld];
        const size_t start = w * window;
        const size_t size = std::min(window, lines - start);
        const size_t last = start + size * (k + 1) / shares;
        const auto take_one = [&](const TMet& m) {
            const auto share = static_cast<size_t>(((m.hash >> 32) * shares) >> 32);
            into[k * shares + share].list.push_back(
                {static_cast<uint32_t>(m.hash), static_cast<uint32_t>(m.places - all) * lengths + m.length});
        };
        // Without the filter, a batch of clusters at a time.
        std::vector<TMet>& batch = batches[k];
        const auto pass = [&] {
            if (batch.empty())
                return;
            met[k] = 1;
            for (const TMet& m : batch)
                take_one(m);
            batch.clear();
        };
        if (filtered) {
            // Length by length through the filter: a share meets each cluster's occurrences in
            // the order of the lines still, and the ties go by where each was first met.
            const size_t per_batch = LinesPerCandidateBatch();
            for (size_t line = start + size * k / shares; line < last; line += per_batch)
                ForEachCandidate(all + line * static_cast<size_t>(fPlaces), std::min(per_batch, last - line),
                                 growing[k], next[k], take_one);
            return;
        }
        for (size_t line = start + size * k / shares; line < last; ++line) {
            ForEachCluster(all + line * static_cast<size_t>(fPlaces), [&](const TMet& m) { batch.push_back(m); });
            if (batch.size() >= kClusterBatch)
                pass();
        }
        pass();
    };
    const auto count = [&](size_t k, size_t w) {
        TCounts& counts = fShares[k];
        std::vector<TTakenList>& from = taken[w % kShareWindowsHeld];
        for (size_t stretch = 0; stretch < shares; ++stretch) {
            std::vector<TTaken>& list = from[stretch * shares + k].list;
            const size_t mask = counts.hash_slots.size() - 1;
            for (const TTaken& t : list)
                __builtin_prefetch(&counts.hash_slots[static_cast<size_t>(t.hash) & mask]);
            for (const TTaken& t : list) {
                const uint32_t at = t.met / lengths;
                const uint32_t length = t.met % lengths;
                const auto first = static_cast<int32_t>(at % static_cast<uint32_t>(fPlaces));
                const bool holds_node = first <= fNodePlace && fNodePlace < first + static_cast<int32_t>(length);
                counts.Count(TMet{t.hash, all + at, length, holds_node}, t.met, true);
            }
            list.clear();
        }
    };
    RunStretchesOnThreads(threads, [&](int32_t thread) {
        const auto k = static_cast<size_t>(thread);
        size_t to_take = 0;
        size_t to_count = 0;
        try {
            fShares[k].hash_slots.assign(first_slots, 0);
        } catch (...) {
            failures[k] = std::current_exception();
        }
        std::unique_lock lock(mutex);
        if (failures[k]) {
            // The others may wait for this share's stretches: they are woken to end too.
            failed = true;
            changed.notify_all();
        }
        while (to_count < windows && !failed) {
            const bool can_take = to_take < windows && (to_take < kShareWindowsHeld ||
                                                        shares_counted[to_take - kShareWindowsHeld] == shares);
            const bool can_count = stretches_taken[to_count] == shares;
            if (!can_take && !can_count) {
                changed.wait(lock);
                continue;
            }
            // Its own stretch of the window it counts next first, else whichever it can.
            const bool taking = can_take && (to_take <= to_count || !can_count);
            lock.unlock();
            try {
                if (taking)
                    take(k, to_take);
                else
                    count(k, to_count);
                if (thread == 0)
                    MyYieldProcess();
            } catch (...) {
                failures[k] = std::current_exception();
            }
            lock.lock();
            if (failures[k])
                failed = true;
            else if (taking)
                ++stretches_taken[to_take++];
            else
                ++shares_counted[to_count++];
            changed.notify_all();
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    fAnyMet = fAnyMet || std::find(met.begin(), met.end(), 1) != met.end();
}

void SetLinesPerClusterCountStretchForTests(int64_t lines) {
    gLinesPerCountStretch.store(lines > 0 ? lines : kLinesPerCountStretch, std::memory_order_relaxed);
}

size_t TConcordanceClusterTree::TCounts::Listed(int32_t minimum_frequency, int32_t& max_found) const {
    size_t listed = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
        for (uint32_t at = 0; at < block_ends[b]; at += 2 + blocks[b][at + 1]) {
            const int32_t frequency = static_cast<int32_t>(blocks[b][at] & kCountBits);
            max_found = std::max(max_found, frequency);
            if (frequency >= minimum_frequency)
                ++listed;
        }
    return listed;
}

void TConcordanceClusterTree::TCounts::List(const TConcordanceClusterTree& tree, TClusterEntryRec* ranked,
                                            uint32_t* first) {
    std::vector<uint64_t>().swap(hash_slots);
    size_t record_number = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        for (uint32_t at = 0; at < block_ends[b]; at += 2 + blocks[b][at + 1], ++record_number) {
            const uint32_t* record = blocks[b].get() + at;
            const int32_t frequency = static_cast<int32_t>(record[0] & kCountBits);
            if (frequency < tree.fMinimumFrequency)
                continue;
            const int32_t length = static_cast<int32_t>(record[1]);
            const bool held_node = (record[0] & kHeldNode) != 0;
            TClusterEntryRec& rec = *ranked++;
            rec = TClusterEntryRec{frequency, length + (held_node ? tree.fNodeSpaces : 0), {}, {}};
            size_t characters = static_cast<size_t>(length - 1);
            for (int32_t k = 0; k < length; ++k)
                characters += tree.fWords.Text(static_cast<int32_t>(record[2 + k]) - 1).size();
            rec.line.reserve(characters);
            for (int32_t k = 0; k < length; ++k) {
                if (k > 0)
                    rec.line += u' ';
                rec.line += tree.fWords.Text(static_cast<int32_t>(record[2 + k]) - 1);
            }
            if (first)
                *first++ = first_met[record_number];
        }
        // A block is done with once its texts are made.
        blocks[b].reset();
    }
    std::vector<uint32_t>().swap(first_met);
}

void TConcordanceClusterTree::Clear() {
    std::vector<uint32_t>().swap(fLines);
    std::vector<uint64_t>().swap(fFilter);
    fFilterTwos = 0;
    std::vector<TMet>().swap(fBatch);
    fCounts = TCounts{};
    std::vector<TCounts>().swap(fShares);
    fWords.Clear();
}

std::vector<TClusterEntryRec> TConcordanceClusterTree::RankedClusters() {
    max_found = 0;
    fAnyMet = false;
    if (fMinimumFrequency >= 2)
        MarkFilter();
    // With several threads and many lines, the exact count in shares (each cluster's first place
    // and length must fit the 32 bits that rank the ties).
    const int32_t threads =
        fLines.size() < UINT32_MAX / (static_cast<size_t>(std::max(fLargest, 0)) + 1)
            ? StretchesFor(static_cast<int64_t>(Lines()), gLinesPerCountStretch.load(std::memory_order_relaxed),
                           kMaxClusterStretches)
            : 1;
    if (threads > 1)
        CountInShares(threads);
    else
        CountCandidates();
    // What only the counting needed goes before the texts are made.
    std::vector<uint32_t>().swap(fLines);
    std::vector<uint64_t>().swap(fFilter);
    std::vector<TMet>().swap(fBatch);

    if (fAnyMet)
        max_found = 1;
    std::vector<TClusterEntryRec> ranked;
    std::vector<uint32_t> first_met;
    if (threads > 1) {
        // Each share's clusters made on a thread of its own into its place in the list, one share
        // after another.
        const size_t shares = fShares.size();
        std::vector<size_t> starts(shares + 1, 0);
        std::vector<int32_t> highest(shares, 0);
        RunStretchesOnThreads(threads, [&](int32_t k) {
            const auto share = static_cast<size_t>(k);
            starts[share + 1] = fShares[share].Listed(fMinimumFrequency, highest[share]);
        });
        for (size_t share = 0; share < shares; ++share) {
            starts[share + 1] += starts[share];
            max_found = std::max(max_found, highest[share]);
        }
        ranked.resize(starts[shares]);
        first_met.resize(starts[shares]);
        RunStretchesOnThreads(threads, [&](int32_t k) {
            const auto share = static_cast<size_t>(k);
            fShares[share].List(*this, ranked.data() + starts[share], first_met.data() + starts[share]);
            fShares[share] = TCounts{};
        });
    } else {
        int32_t highest = 0;
        ranked.resize(fCounts.Listed(fMinimumFrequency, highest));
        max_found = std::max(max_found, highest);
        fCounts.List(*this, ranked.data(), nullptr);
    }
    Clear();
    SortRanked(ranked, first_met);
    return ranked;
}

namespace {

// With several threads, the fewest clusters a thread sorts.
constexpr int64_t kClustersPerSortStretch = 16384;
// The ranking's key holds the first kRankKeyUnits characters of a text, four to a head: three
// words of most clusters.
constexpr size_t kRankKeyHeads = 3;
constexpr size_t kRankKeyUnits = 4 * kRankKeyHeads;

} // namespace

// By descending frequency, then by text. The sort runs on small keys (the frequency, the first
// twelve characters) and compares the rest of the texts only when those are equal, which answers
// every comparison as the frequency and the text would: the order is the one sorting the records
// themselves gives. Two records of one frequency and text (never met with texts of whole words)
// keep the order they were first met in, so that no two keys are equivalent and sorting stretches
// on threads of their own and merging them gives the order of one sort. The records are then moved
// into place.
void TConcordanceClusterTree::SortRanked(std::vector<TClusterEntryRec>& ranked,
                                         const std::vector<uint32_t>& first_met) {
    struct TRankKey {
        int32_t frequency;
        uint32_t index;
        std::array<uint64_t, kRankKeyHeads> heads;
    };
    std::vector<TRankKey> keys(ranked.size());
    for (size_t k = 0; k < ranked.size(); ++k) {
        keys[k] = {ranked[k].frequency, static_cast<uint32_t>(k), {}};
        for (size_t h = 0; h < kRankKeyHeads; ++h)
            keys[k].heads[h] = HeadOfText(ranked[k].line, 4 * h);
    }
    const auto less = [&](const TRankKey& a, const TRankKey& b) {
        if (a.frequency != b.frequency)
            return a.frequency > b.frequency;
        for (size_t h = 0; h < kRankKeyHeads; ++h)
            if (a.heads[h] != b.heads[h])
                return a.heads[h] < b.heads[h];
        // The heads alike: the texts from the first character past them, unless one is shorter
        // (its heads' 0s may stand for characters 0 of the other).
        const UnicodeStringView ta = ranked[a.index].line;
        const UnicodeStringView tb = ranked[b.index].line;
        const size_t from = ta.size() >= kRankKeyUnits && tb.size() >= kRankKeyUnits ? kRankKeyUnits : 0;
        if (const int order = ta.substr(from).compare(tb.substr(from)); order != 0)
            return order < 0;
        if (!first_met.empty())
            return first_met[a.index] < first_met[b.index];
        return a.index < b.index;
    };
    const int32_t stretches =
        StretchesFor(static_cast<int64_t>(keys.size()), kClustersPerSortStretch, kMaxClusterStretches);
    SortInStretches(keys, less, static_cast<size_t>(stretches));
    if (stretches > 1) {
        // keys[k].index is the record for place k: the records are moved into a new list, its
        // places in stretches on threads of their own.
        std::vector<TClusterEntryRec> ordered(ranked.size());
        RunStretchesOnThreads(stretches, [&](int32_t k) {
            const size_t last = keys.size() * static_cast<size_t>(k + 1) / static_cast<size_t>(stretches);
            for (size_t at = keys.size() * static_cast<size_t>(k) / static_cast<size_t>(stretches); at < last; ++at)
                ordered[at] = std::move(ranked[keys[at].index]);
        });
        ranked.swap(ordered);
        return;
    }
    // keys[k].index is the record for place k: each cycle of places is walked once.
    for (size_t start = 0; start < keys.size(); ++start) {
        if (keys[start].index == start)
            continue;
        TClusterEntryRec moving = std::move(ranked[start]);
        size_t at = start;
        while (keys[at].index != start) {
            const size_t from = keys[at].index;
            ranked[at] = std::move(ranked[from]);
            keys[at].index = static_cast<uint32_t>(at);
            at = from;
        }
        ranked[at] = std::move(moving);
        keys[at].index = static_cast<uint32_t>(at);
    }
}

// ---- Relating clusters ---------------------------------------------------------------------------

namespace {

// The characters of rec's item in a related_line: "text (frequency)".
size_t RelatedItemSize(const TClusterEntryRec& rec) {
    return rec.line.size() + 3 + std::to_string(rec.frequency).size();
}

void AppendRelatedItem(UnicodeString& out, const TClusterEntryRec& rec) {
    out += rec.line;
    out += u" (";
    for (char c : std::to_string(rec.frequency))
        out += static_cast<char16_t>(c);
    out += u')';
}

} // namespace

UnicodeString RelatedClusterItem(const TClusterEntryRec& rec) {
    UnicodeString item;
    item.reserve(RelatedItemSize(rec));
    AppendRelatedItem(item, rec);
    return item;
}

void RelateClusters(std::vector<TClusterEntryRec>& clusters, int32_t smallest, int32_t largest) {
    ProgressObject().ProgressLongMessage(
        Format(_QBProcessingNRelatedClusters, {static_cast<double>(clusters.size()), smallest, largest}));
    const int32_t n = static_cast<int32_t>(clusters.size());
    // The place in the list of each text (the first, should a text come twice), and the fewest
    // words a text has: a shorter run of words is no cluster's text and is not looked up.
    TTextCounter index_of;
    std::vector<int32_t> place;
    size_t fewest_words = SIZE_MAX;
    // The texts go in batches, their hashes first and their slots hinted, so that the misses of
    // a batch overlap.
    std::array<uint64_t, kRelateBatch> hashes;
    for (int32_t first = 0; first < n; first += kRelateBatch) {
        const int32_t last = std::min(n, first + kRelateBatch);
        for (int32_t i = first; i < last; ++i) {
            const UnicodeString& text = clusters[static_cast<size_t>(i)].line;
            hashes[static_cast<size_t>(i - first)] = TTextCounter::HashOf(text);
            index_of.PrefetchSlot(hashes[static_cast<size_t>(i - first)]);
        }
        for (int32_t i = first; i < last; ++i) {
            const UnicodeString& text = clusters[static_cast<size_t>(i)].line;
            fewest_words = std::min(fewest_words, static_cast<size_t>(SpacesInText(text)) + 1);
            if (index_of.Count(text, 0, hashes[static_cast<size_t>(i - first)]) == static_cast<int32_t>(place.size()))
                place.push_back(i);
        }
    }

    // The pairs of a shorter and a longer cluster that holds it, each found from its longer
    // cluster (shorter << 32 | longer), in the order of the longer; a pair may be found more than
    // once. The clusters first .. last - 1 as longer ones; only the calling thread reports and
    // yields.
    const auto find_pairs = [&](int32_t first, int32_t last, std::vector<uint64_t>& pairs, bool reporting) {
        // The runs of whole words of the text being looked at, but the whole text: where each
        // starts and ends, with its hash; looked up all together so that their misses overlap.
        struct TRunOfWords {
            uint64_t hash;
            size_t from;
            size_t size;
        };
        std::vector<TRunOfWords> runs;
        std::vector<size_t> starts;
        for (int32_t j = first; j < last; ++j) {
            if (panic_mode() != 0)
                break;
            if (reporting) {
                if ((j - first) % kRelateProgressClusters == 0)
                    ProgressObject().OverallPercent(PercentOf(j - first, last - first));
                MyYieldProcess();
            }
            const TClusterEntryRec& longer = clusters[static_cast<size_t>(j)];
            const std::u16string_view text = longer.line;
            starts.assign(1, 0);
            for (size_t k = 0; k < text.size(); ++k)
                if (text[k] == u' ')
                    starts.push_back(k + 1);
            const size_t words = starts.size();
            runs.clear();
            for (size_t a = 0; a < words; ++a)
                for (size_t b = a + fewest_words; b <= words; ++b) {
                    if (a == 0 && b == words)
                        continue;
                    const size_t from = starts[a];
                    const size_t to = b == words ? text.size() : starts[b] - 1;
                    const uint64_t hash = TTextCounter::HashOf(text.substr(from, to - from));
                    index_of.PrefetchSlot(hash);
                    runs.push_back({hash, from, to - from});
                }
            for (const TRunOfWords& r : runs)
                index_of.PrefetchEntry(r.hash);
            for (const TRunOfWords& r : runs) {
                const int32_t found = index_of.Find(text.substr(r.from, r.size), r.hash);
                if (found < 0 || place[static_cast<size_t>(found)] == j)
                    continue;
                const int32_t i = place[static_cast<size_t>(found)];
                if (clusters[static_cast<size_t>(i)].cluster_length >= longer.cluster_length)
                    continue;
                pairs.push_back(static_cast<uint64_t>(i) << 32 | static_cast<uint32_t>(j));
            }
        }
    };
    // With several threads and many clusters the longer clusters go in stretches, one a thread,
    // which only read the list and the table; their pairs are joined in the order of the
    // stretches, as one pass would find them.
    const int32_t stretches = StretchesFor(n, kClustersPerRelateStretch, kMaxClusterStretches);
    std::vector<std::vector<uint64_t>> found(static_cast<size_t>(stretches));
    RunStretchesOnThreads(stretches, [&](int32_t k) {
        find_pairs(static_cast<int32_t>(static_cast<int64_t>(n) * k / stretches),
                   static_cast<int32_t>(static_cast<int64_t>(n) * (k + 1) / stretches), found[static_cast<size_t>(k)],
                   k == 0);
    });
    std::vector<uint64_t> pairs = std::move(found[0]);
    for (size_t k = 1; k < found.size(); ++k) {
        pairs.insert(pairs.end(), found[k].begin(), found[k].end());
        std::vector<uint64_t>().swap(found[k]);
    }
    index_of.Clear();
    std::vector<int32_t>().swap(place);

    // The partners of each cluster, side by side: those of cluster k from first[k] on.
    std::vector<size_t> first(static_cast<size_t>(n) + 1, 0);
    for (const uint64_t pair : pairs) {
        ++first[static_cast<size_t>(pair >> 32) + 1];
        ++first[static_cast<size_t>(pair & 0xFFFFFFFFu) + 1];
    }
    for (size_t k = 1; k < first.size(); ++k)
        first[k] += first[k - 1];
    std::vector<int32_t> partners(first.back());
    {
        std::vector<size_t> next(first.begin(), first.end() - 1);
        for (const uint64_t pair : pairs) {
            const auto i = static_cast<uint32_t>(pair >> 32);
            const auto j = static_cast<uint32_t>(pair & 0xFFFFFFFFu);
            partners[next[i]++] = static_cast<int32_t>(j);
            partners[next[j]++] = static_cast<int32_t>(i);
        }
    }
    std::vector<uint64_t>().swap(pairs);
    // Each cluster names its partners in list order, each once, in a text of the size it needs;
    // in the same stretches (a cluster's text and partners are touched only by its stretch, the
    // others' texts and frequencies only read).
    RunStretchesOnThreads(stretches, [&](int32_t stretch) {
        const int32_t last = static_cast<int32_t>(static_cast<int64_t>(n) * (stretch + 1) / stretches);
        for (int32_t k = static_cast<int32_t>(static_cast<int64_t>(n) * stretch / stretches); k < last; ++k) {
            const auto begin = partners.begin() + static_cast<std::ptrdiff_t>(first[static_cast<size_t>(k)]);
            auto end = partners.begin() + static_cast<std::ptrdiff_t>(first[static_cast<size_t>(k) + 1]);
            if (begin == end)
                continue;
            std::sort(begin, end);
            end = std::unique(begin, end);
            size_t size = static_cast<size_t>(end - begin) - 1;
            for (auto partner = begin; partner != end; ++partner)
                size += RelatedItemSize(clusters[static_cast<size_t>(*partner)]);
            UnicodeString& related = clusters[static_cast<size_t>(k)].related_line;
            related.reserve(related.size() + size + (related.empty() ? 0 : 1));
            for (auto partner = begin; partner != end; ++partner) {
                if (!related.empty())
                    related += u',';
                AppendRelatedItem(related, clusters[static_cast<size_t>(*partner)]);
            }
        }
    });
    ProgressObject().ProgressLongMessage(u"");
}

// ---- The computation -----------------------------------------------------------------------------

bool ComputeClusterList(TConcordanceClusterList& list, TConcordanceList& lines, TCollocateDocumentFace& doc,
                        bool After_Options_Chosen, int32_t& max_clusters_found, bool& work_done) {
    TClusterCounting counting(list, lines, doc, After_Options_Chosen, max_clusters_found, work_done);
    const bool finished = ComputeDerivedList(counting, lines);
    ProgressObject().ClearBarsOnly();
    return finished && list.Count() > 0;
}

namespace {

// Below this many lines the clusters are ranked on the thread that finishes the list.
constexpr size_t kLinesForRankingThread = 4096;
// How long the finish waits for the ranking between two yields.
constexpr std::chrono::milliseconds kRankingWaitSlice{20};

} // namespace

// The counting and ranking of a tree's clusters (TConcordanceClusterTree::RankedClusters) on a
// thread of its own, which has the tree to itself until Take answers. It never yields nor reports.
class TClusterCounting::TRankingThread {
public:
    explicit TRankingThread(TConcordanceClusterTree& tree) : fTree(tree) {
        fThread = std::thread([this] { Work(); });
    }
    ~TRankingThread() {
        if (fThread.joinable())
            fThread.join();
    }
    TRankingThread(const TRankingThread&) = delete;
    TRankingThread& operator=(const TRankingThread&) = delete;

    // Waits for the ranking, yielding meanwhile; the ranked clusters and, in max_found, the highest
    // frequency. A failure of the ranking goes on to the caller.
    std::vector<TClusterEntryRec> Take(int32_t& max_found) {
        {
            std::unique_lock lock(fMutex);
            while (!fDone) {
                if (fChanged.wait_for(lock, kRankingWaitSlice, [this] { return fDone; }))
                    break;
                lock.unlock();
                MyYieldProcess();
                lock.lock();
            }
        }
        fThread.join();
        if (fFailure)
            std::rethrow_exception(fFailure);
        max_found = fMaxFound;
        return std::move(fRanked);
    }

private:
    void Work() {
        MarkThisThreadAsWorker();
        try {
            fRanked = fTree.RankedClusters();
            fMaxFound = fTree.max_found;
        } catch (...) {
            fFailure = std::current_exception();
        }
        std::lock_guard lock(fMutex);
        fDone = true;
        fChanged.notify_all();
    }

    TConcordanceClusterTree& fTree;
    // Written on the thread before fDone is set, read after.
    std::vector<TClusterEntryRec> fRanked;
    int32_t fMaxFound = 0;
    std::exception_ptr fFailure;
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fDone = false;
    std::thread fThread;
};

TClusterCounting::TClusterCounting(TConcordanceClusterList& list, TConcordanceList& lines,
                                   TCollocateDocumentFace& doc, bool After_Options_Chosen,
                                   int32_t& max_clusters_found, bool& work_done)
    : TDerivedListCounting(list, _QBClusters, work_done), fList(list), fLines(lines), fDoc(doc),
      fMaxClustersFound(max_clusters_found) {
    TConcSettingsRec32& settings = doc.Settings();
    {
        TConcSettingsRec32 current;
        GetConcSaveRec(current);
        if (!After_Options_Chosen) {
            settings.Setcluster_minimum_words(current.cluster_minimum_words());
            settings.Setcluster_maximum_words(current.cluster_maximum_words());
            settings.Setcluster_case_sensitive(settings.case_sensitive());
        }
        settings.Setcollocate_stop_at(current.collocate_stop_at());
    }
    fSmallest = std::max<int32_t>(settings.cluster_minimum_words(), 1);
    fLargest = settings.cluster_maximum_words();
    fStopAt = settings.collocate_stop_at();
    fSpaces = SpacesInText(settings.search_words());
    fLeft = std::max(kLowestCode, kNodeCode - (settings.cluster_horizons(kHorizonLeft) & 0xFF));
    fRight = std::min(kHighestCode, kNodeCode + (settings.cluster_horizons(kHorizonRight) & 0xFF));
    fTable.resize(static_cast<size_t>(fRight - fLeft + 1));
    fBreaks.resize(fTable.size());
}

TClusterCounting::~TClusterCounting() = default;

TDerivedWordsSettings TClusterCounting::WordsSettings() const {
    return {fDoc.Settings().cluster_case_sensitive(), fDoc.TextLCID(), fDoc.UsingLemmaList()};
}

void TClusterCounting::Prepare(const TDerivedWordIds& /*words*/) {
    fTree = std::make_unique<TConcordanceClusterTree>(fDoc.Settings().cluster_minimum_frequency(), fSmallest,
                                                      fLargest, static_cast<int32_t>(fTable.size()),
                                                      kNodeCode - fLeft, fSpaces);
    fTree->ReserveLines(static_cast<size_t>(fLines.Count()));
}

// The lines of a stretch as the list keeps them, each place's word an index in the order the part
// first met the words there.
class TClusterCounting::TPart : public TDerivedListPart {
public:
    explicit TPart(const TClusterCounting& owner) : fOwner(owner), fPlaces(owner.fTable.size()) {}
    void CountLine(const TPhraselEntryRec& line, const TDerivedWordIds& words) override {
        if (fOwner.fLargest < fOwner.fSmallest)
            return;
        const size_t at = fTable.size();
        fTable.resize(at + fPlaces, -1);
        fBreaks.resize(at + fPlaces, 0);
        int32_t* const table = fTable.data() + at;
        uint8_t* const breaks = fBreaks.data() + at;
        fOwner.EachPlace(
            line, words, fIndexOfId,
            [this](int32_t id) {
                fIdOfIndex.push_back(id);
                return static_cast<int32_t>(fIdOfIndex.size() - 1);
            },
            [table](int32_t k, int32_t index) { table[k] = index; }, [breaks](int32_t k) { breaks[k] = 1; });
    }
    // Each line's places, and the part's id of the word of each index.
    std::span<const int32_t> Table() const { return fTable; }
    std::span<const uint8_t> Breaks() const { return fBreaks; }
    const std::vector<int32_t>& IdOfIndex() const { return fIdOfIndex; }

private:
    const TClusterCounting& fOwner;
    size_t fPlaces;
    std::vector<int32_t> fIndexOfId;
    std::vector<int32_t> fTable;
    std::vector<uint8_t> fBreaks;
    std::vector<int32_t> fIdOfIndex;
};

std::unique_ptr<TDerivedListPart> TClusterCounting::MakePart(const TDerivedWordIds& /*words*/) const {
    return std::make_unique<TPart>(*this);
}

void TClusterCounting::MergePart(TDerivedListPart& part, const TDerivedWordIds& words,
                                 std::span<const int32_t> ids) {
    if (!fTree || fLargest < fSmallest)
        return;
    // The part's words given the tree's indexes in the order the part first met them, which is the
    // order counting its lines here would have given those not met before. words are the part's:
    // they spell the texts of the walk's ids.
    const TPart& own = static_cast<const TPart&>(part);
    const std::vector<int32_t>& id_of_index = own.IdOfIndex();
    std::vector<int32_t> index(id_of_index.size());
    for (size_t w = 0; w < index.size(); ++w) {
        const auto id = static_cast<size_t>(ids[static_cast<size_t>(id_of_index[w])]);
        if (id >= fIndexOfId.size())
            fIndexOfId.resize(std::max(id + 1, fIndexOfId.size() * 2), -1);
        int32_t& here = fIndexOfId[id];
        if (here < 0)
            here = fTree->WordIndex(words.Text(id_of_index[w]));
        index[w] = here;
    }
    const std::span<const int32_t> table = own.Table();
    const std::span<const uint8_t> breaks = own.Breaks();
    for (size_t at = 0; at < table.size(); at += fTable.size()) {
        for (size_t k = 0; k < fTable.size(); ++k)
            fTable[k] = table[at + k] < 0 ? -1 : index[static_cast<size_t>(table[at + k])];
        fTree->AddLine(fTable, breaks.subspan(at, fTable.size()));
    }
}

TDerivedCodes TClusterCounting::CodesOf(const TPhraselEntryRec& /*line*/) const {
    if (fLargest < fSmallest)
        return {};
    return {fLeft, fRight};
}

void TClusterCounting::CountLine(const TPhraselEntryRec& line, const TDerivedWordIds& words) {
    if (fLargest < fSmallest)
        return;
    // The line's places written straight into the tree's kept lines, a word's index looked up in
    // the tree's table only for an id not met before.
    uint32_t* const out = fTree->NewLine();
    try {
        EachPlace(
            line, words, fIndexOfId,
            [&](int32_t id) {
                const int32_t index = fTree->WordIndex(words.Text(id));
                if (index >= static_cast<int32_t>(TConcordanceClusterTree::kWordBits))
                    throw std::length_error("too many words to count clusters of");
                return index;
            },
            [out](int32_t k, int32_t index) { out[k] = TConcordanceClusterTree::PlaceOf(index); },
            [out](int32_t k) { out[k] |= TConcordanceClusterTree::kBreaksAfter; });
    } catch (...) {
        fTree->DropLastLine();
        throw;
    }
}

template <class TNewIndex, class TPut, class TBreak>
void TClusterCounting::EachPlace(const TPhraselEntryRec& line, const TDerivedWordIds& words,
                                 std::vector<int32_t>& index_of_id, const TNewIndex& new_index, const TPut& put,
                                 const TBreak& breaks_after) const {
    // Every id of the line is below words.Size(): the array by id is made that large once.
    if (index_of_id.size() < words.Size())
        index_of_id.resize(std::max(words.Size(), index_of_id.size() * 2), -1);
    int32_t* const index_by_id = index_of_id.data();
    // A barrier matters only between two words of a cluster.
    const bool any_breaks = fLargest >= 2;
    const auto places = static_cast<int32_t>(fTable.size());
    bool word_before = false;
    for (int32_t k = 0; k < places; ++k) {
        const int32_t code = fLeft + k;
        const int32_t id = words.WordId(code);
        if (id < 0) {
            word_before = false;
            continue;
        }
        int32_t index = index_by_id[id];
        if (index < 0) {
            index = new_index(id);
            index_by_id[id] = index;
        }
        put(k, index);
        if (word_before && any_breaks && BarrierBreaksCluster(SortInfoOfCode(line, code - 1).barrier, fStopAt))
            breaks_after(k - 1);
        word_before = true;
    }
}

void TClusterCounting::WalkEnded() {
    if (fTree && RunThreads() > 1 && fTree->Lines() >= kLinesForRankingThread)
        fRanking = std::make_unique<TRankingThread>(*fTree);
}

void TClusterCounting::Finish(const std::function<void()>& words_done) {
    // The tree holds the texts of its words.
    words_done();
    if (fTree) {
        std::vector<TClusterEntryRec> ranked;
        if (fRanking) {
            ranked = fRanking->Take(fMaxClustersFound);
            fRanking.reset();
        } else {
            ranked = fTree->RankedClusters();
            fMaxClustersFound = fTree->max_found;
        }
        fTree.reset();
        std::vector<int32_t>().swap(fIndexOfId);
        if (fSmallest != fLargest)
            RelateClusters(ranked, fSmallest, fLargest);
        // The entries are made in stretches on threads of their own (each copies its texts), and
        // added here in their order.
        const bool in_unicode = fList.OperatingInUnicode();
        std::vector<std::unique_ptr<TConcordanceClusterEntry>> entries(ranked.size());
        const int32_t stretches =
            StretchesFor(static_cast<int64_t>(ranked.size()), kClustersPerEntryStretch, kMaxClusterStretches);
        RunStretchesOnThreads(stretches, [&](int32_t k) {
            const size_t last = ranked.size() * static_cast<size_t>(k + 1) / static_cast<size_t>(stretches);
            for (size_t at = ranked.size() * static_cast<size_t>(k) / static_cast<size_t>(stretches); at < last; ++at)
                entries[at] = std::make_unique<TConcordanceClusterEntry>(&fList, std::move(ranked[at]), in_unicode);
        });
        std::vector<TClusterEntryRec>().swap(ranked);
        fList.SetCapacity(std::max(fList.Capacity(), static_cast<int32_t>(entries.size())));
        for (std::unique_ptr<TConcordanceClusterEntry>& entry : entries)
            fList.Add(TQBEntryRef(std::move(entry)));
    }
    fList.SetModified(true);
}

} // namespace phrasel
