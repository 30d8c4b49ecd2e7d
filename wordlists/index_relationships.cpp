// Relationships from a corpus index (see index_relationships.h): the node filter, the scan of each
// occurrence, the pair tree and the pairs' way into the mutual-information list.

#include "wordlists/index_relationships.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <span>
#include <unordered_set>
#include <utility>

#include "platform/association.h"
#include "platform/lemmatiser.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/streams.h"
#include "platform/tool_names.h"
#include "wordlists/index_handler.h"

namespace phrasel {

namespace {

// Above this many occurrences a node reports its own progress, every so many occurrences.
constexpr int32_t kDetailedProgressAbove = 300;
constexpr int32_t kDetailedProgressEvery = 256;
// The records of the occurrences are loaded in batches of this many, a batch ahead of the scan.
constexpr int32_t kPreloadBatch = 32;
// The pair-table entries of the collocates are asked for this many occurrences ahead of the scan,
// and their records (found through those entries) this many.
constexpr size_t kTypesAhead = 4;
constexpr size_t kRecordsAhead = 2;

// A node with more collocates than one in this many types of the index walks them through the
// table by type rather than sorting them.
constexpr size_t kScanTableAbove = 16;

// Spreads type numbers (which come in runs) over the slots of the table of a pair tree.
size_t TypeSlotHash(uint32_t type) {
    uint32_t h = type * 0x9E3779B1u;
    return h ^ (h >> 15);
}

uint32_t LittleEndian32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

UnicodeString Decimal(int64_t v) {
    const std::string s = std::to_string(v);
    return UnicodeString(s.begin(), s.end());
}

} // namespace

// ---- The pair tree -------------------------------------------------------------------------------

TPairTree::TPairTree(int32_t min_freq, bool astore_all_positions,
                     TOnClusterOfTokensHandler AOnClusterIdentified, uint32_t abase_word_type_number,
                     int32_t abase_freq, int32_t span, uint32_t types)
    : base_word_type_number(abase_word_type_number), base_freq(abase_freq), min_show_freq(min_freq),
      store_all_positions(astore_all_positions), OnClusterIdentified(std::move(AOnClusterIdentified)),
      fSpan(std::max(span, 1)), fRecordOfType(types, -1) {
    fHanded.joint_freqs.assign(static_cast<size_t>(fSpan) + 1, 0);
    fHanded.gaps.assign(static_cast<size_t>(fSpan) + 1, 0);
}

void TPairTree::Reset(uint32_t abase_word_type_number, int32_t abase_freq) {
    base_word_type_number = abase_word_type_number;
    base_freq = abase_freq;
    const size_t stride = Stride();
    for (size_t at = 0; at < fRecords.size(); at += stride)
        if (const auto type = static_cast<uint32_t>(fRecords[at]); type < fRecordOfType.size())
            fRecordOfType[type] = kNoRecord;
    fRecords.clear();
    fCount = 0;
    fWheres.clear();
    if (fUsed > 0) {
        std::fill(fSlots.begin(), fSlots.end(), TTypeSlot{});
        fUsed = 0;
    }
}

int32_t TPairTree::RecordOf(uint32_t c) const {
    if (c < fRecordOfType.size())
        return fRecordOfType[c];
    if (fSlots.empty())
        return -1;
    const size_t mask = fSlots.size() - 1;
    for (size_t i = TypeSlotHash(c) & mask;; i = (i + 1) & mask) {
        const TTypeSlot& slot = fSlots[i];
        if (slot.type == c)
            return slot.record;
        if (slot.type == kNoPairType)
            return -1;
    }
}

void TPairTree::RememberOther(uint32_t c, int32_t record) {
    if (2 * (fUsed + 1) > fSlots.size()) {
        std::vector<TTypeSlot> old = std::move(fSlots);
        fSlots.assign(std::max<size_t>(64, 2 * old.size()), TTypeSlot{});
        fUsed = 0;
        for (const TTypeSlot& slot : old)
            if (slot.type != kNoPairType)
                RememberOther(slot.type, slot.record);
    }
    const size_t mask = fSlots.size() - 1;
    size_t i = TypeSlotHash(c) & mask;
    while (fSlots[i].type != kNoPairType)
        i = (i + 1) & mask;
    fSlots[i] = TTypeSlot{c, record};
    ++fUsed;
}

int32_t TPairTree::NewRecord(uint32_t c, int32_t f) {
    MyYieldProcess();
    const int32_t record = fCount++;
    fRecords.resize(fRecords.size() + Stride(), 0);
    int32_t* r = fRecords.data() + static_cast<size_t>(record) * Stride();
    r[0] = static_cast<int32_t>(c);
    // Its first occurrence's text is then counted as one it was not met in.
    r[1] = f == INT32_MIN ? INT32_MAX : INT32_MIN;
    r[2] = 0;
    if (store_all_positions)
        fWheres.emplace_back();
    if (c < fRecordOfType.size())
        fRecordOfType[c] = record;
    else
        RememberOther(c, record);
    return record;
}

void TPairTree::PassOver(uint32_t c, bool passed_over) {
    if (c >= fRecordOfType.size())
        return;
    int32_t& record = fRecordOfType[c];
    if (passed_over && record == kNoRecord)
        record = kPassedOver;
    else if (!passed_over && record == kPassedOver)
        record = kNoRecord;
}

void TPairTree::AddPair(uint32_t c, int32_t f, int32_t d, int32_t t) {
    if (d < 1 || d > fSpan)
        return;
    int32_t record = RecordOf(c);
    if (record < 0) {
        if (record == kPassedOver)
            return;
        record = NewRecord(c, f);
    }
    int32_t* r = fRecords.data() + static_cast<size_t>(record) * Stride();
    // A text more when this one is not the text of the latest occurrence (a new record has none);
    // without a branch, as the texts of a node's collocates follow no pattern.
    r[2] += static_cast<int32_t>(r[1] != f);
    r[1] = f;
    ++r[kFields + static_cast<size_t>(d - 1)];
    if (store_all_positions)
        fWheres[static_cast<size_t>(record)].push_back(t);
}

void TPairTree::WalkPairs() {
    fOrder.clear();
    fOrder.reserve(static_cast<size_t>(fCount));
    const size_t stride = Stride();
    const size_t indexed = fRecordOfType.size();
    if (static_cast<size_t>(fCount) > indexed / kScanTableAbove) {
        // Many collocates: the table by type gives them in order, and only the other numbers
        // (all above the table's) are sorted.
        for (size_t type = 0; type < indexed; ++type)
            if (const int32_t record = fRecordOfType[type]; record >= 0)
                fOrder.emplace_back(static_cast<uint32_t>(type), record);
        const auto others = static_cast<std::ptrdiff_t>(fOrder.size());
        for (int32_t i = 0; i < fCount; ++i)
            if (const auto type = static_cast<uint32_t>(fRecords[static_cast<size_t>(i) * stride]);
                type >= indexed)
                fOrder.emplace_back(type, i);
        std::sort(fOrder.begin() + others, fOrder.end());
    } else {
        for (int32_t i = 0; i < fCount; ++i)
            fOrder.emplace_back(static_cast<uint32_t>(fRecords[static_cast<size_t>(i) * stride]), i);
        std::sort(fOrder.begin(), fOrder.end());
    }
    const auto span = static_cast<size_t>(fSpan);
    for (const auto& [type, record] : fOrder) {
        const int32_t* r = fRecords.data() + static_cast<size_t>(record) * stride;
        const int32_t* counts = r + kFields;
        int64_t total = 0;
        for (size_t d = 0; d < span; ++d)
            total += counts[d];
        const auto joint = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
        if (joint < min_show_freq || !OnClusterIdentified)
            continue;
        MyYieldProcess();
        fHanded.word_type_number = type;
        fHanded.file_number = r[1];
        fHanded.n_files = r[2];
        fHanded.joint_freq_over_span = joint;
        std::copy(counts, counts + span, fHanded.joint_freqs.begin() + 1);
        std::copy(counts, counts + span, fHanded.gaps.begin() + 1);
        if (store_all_positions)
            fHanded.wheres = fWheres[static_cast<size_t>(record)];
        OnClusterIdentified(base_word_type_number, base_freq, fHanded);
    }
}

// ---- Token records in blocks ---------------------------------------------------------------------

TTokenRecordsReader::TTokenRecordsReader(TIndexHandler& handler, bool map) : fTokens(handler.TokenFile()) {
    if (!fTokens)
        return;
    fCount = std::max(fTokens->TokenEntries(), 0);
    if (!map)
        return;
    auto* file = dynamic_cast<TQBFileStream*>(&fTokens->Stream());
    if (!file || fCount == 0)
        return;
    // The records must lie whole in the file; a shorter file is read through the stream, which
    // fails cleanly where the records end.
    const int64_t size = kIndexHeaderSize + kTokenRecSize * static_cast<int64_t>(fCount);
    struct stat st {};
    if (::fstat(file->Handle(), &st) != 0 || st.st_size < size)
        return;
    void* p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                     file->Handle(), 0);
    if (p == MAP_FAILED)
        return;
    fMap = static_cast<const unsigned char*>(p);
    fMapSize = static_cast<std::size_t>(size);
}

TTokenRecordsReader::~TTokenRecordsReader() {
    if (fMap)
        ::munmap(const_cast<unsigned char*>(fMap), fMapSize);
}

void TTokenRecordsReader::Preload(int32_t index, int32_t how_many) {
    if (!fMap || how_many <= 0 || fCount <= 0)
        return;
    const int32_t first = std::clamp(index, 0, fCount - 1);
    const int32_t last = std::clamp(index + how_many - 1, 0, fCount - 1);
    const unsigned char* p = fMap + kIndexHeaderSize + kTokenRecSize * static_cast<int64_t>(first);
    const unsigned char* end = fMap + kIndexHeaderSize + kTokenRecSize * (static_cast<int64_t>(last) + 1);
    constexpr int64_t kLine = 64;
    // One byte of each line, and of the last one; the sum only keeps the loads from being left out.
    uint32_t sum = *(end - 1);
    for (; p < end; p += kLine)
        sum += *p;
    fPreloaded += sum;
}

const unsigned char* TTokenRecordsReader::MappedRecords() const {
    return fMap ? fMap + kIndexHeaderSize : nullptr;
}

uint32_t TTokenRecordsReader::TypeHint(int32_t index) const {
    if (!fMap || index < 0 || index >= fCount)
        return 0;
    return TypeRecWithoutTextMarker(
        LittleEndian32(fMap + kIndexHeaderSize + kTokenRecSize * static_cast<int64_t>(index)));
}

int32_t TTokenRecordsReader::Read(int32_t index, int32_t how_many, TTokensFileRecArray& block) {
    MyYieldProcess();
    if (index < 0 || index >= fCount || how_many <= 0)
        return 0;
    const int32_t n = std::min({how_many, kTokenRecBlock, fCount - index});
    if (!fMap)
        return fTokens->ReadSeveralTextOrderRecs(index, n, block) ? n : -1;
    const unsigned char* p = fMap + kIndexHeaderSize + kTokenRecSize * static_cast<int64_t>(index);
    for (int32_t i = 0; i < n; ++i, p += kTokenRecSize) {
        TTokensFileRec& r = block[static_cast<size_t>(i)];
        r.word_type_number = LittleEndian32(p);
        r.next_known_token = static_cast<int32_t>(LittleEndian32(p + 4));
        r.file_number = static_cast<int32_t>(LittleEndian32(p + 8));
        r.file_byte_position = static_cast<int32_t>(LittleEndian32(p + 12));
    }
    return n;
}

std::vector<uint32_t> FilteredNodeTypes(TIndexHandler& handler, const TNodeFilter& filter,
                                        const std::vector<UnicodeString>& chosen, int64_t& hash_number) {
    std::vector<uint32_t> nodes;
    const int64_t total = handler.TotalTokensInIndex;
    // No tokens, no shares to test: no nodes.
    if (total <= 0)
        return nodes;
    const std::unordered_set<UnicodeString> wanted(chosen.begin(), chosen.end());
    const auto& records = handler.TypeIndexTree.Records();
    const int32_t n = static_cast<int32_t>(records.size());
    TProgressClass& progress = ProgressObject();
    for (int32_t i = 0; i < n; ++i) {
        if (panic_mode() != 0)
            break;
        progress.ThisPercent(PercentOf(i, n));
        const TIndexTypeRec* r = records[static_cast<size_t>(i)].get();
        if (!r || r->freq <= 0)
            continue;
        if (filter.omit_numbers && r->w.find(u'#') != UnicodeString::npos) {
            hash_number = r->word_type_num;
            continue;
        }
        if (!filter.process_all_words && !wanted.contains(r->w))
            continue;
        const double share = static_cast<double>(r->freq) * 100.0 / static_cast<double>(total);
        if (r->freq >= filter.minimum_frequency && share <= filter.max_working_percent)
            nodes.push_back(r->word_type_num);
    }
    return nodes;
}

TTypeTreeState TTypeTreeState::Of(const TIndexHandler& handler) {
    TTypeTreeState state;
    const auto& records = handler.TypeIndexTree.Records();
    state.fRecords = records.size();
    // FNV-1a over each held record's number, counts, first place and word.
    uint64_t h = 0xcbf29ce484222325ull;
    const auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 0x100000001b3ull;
    };
    for (const auto& r : records) {
        if (!r) {
            mix(0xFFFFFFFFull);
            continue;
        }
        ++state.fHeld;
        mix(r->word_type_num);
        mix(static_cast<uint32_t>(r->freq));
        mix(static_cast<uint32_t>(r->n_texts));
        mix(static_cast<uint32_t>(r->first_token_place));
        for (char16_t c : r->w)
            mix(c);
    }
    state.fDigest = h;
    return state;
}

bool ReReadTypesForAnalysis(TIndexHandler& handler, UnicodeString& why) {
    const UnicodeString& name = handler.TypeOrderFilename();
    TTypeFileStream* file = handler.TypeFile();
    TTokenFileStream* tokens = handler.TokenFile();
    if (!file || !tokens) {
        why = name + u": the index is not open for analysis";
        return false;
    }
    std::vector<TIndexTypeRec> types;
    UnicodeString problem;
    try {
        if (!file->ReadAllData(types, &problem)) {
            why = Format(_QBFailedToReadX, {name}) + u": " + problem;
            return false;
        }
    } catch (const std::exception& e) {
        why = Format(_QBFailedToReadX, {name}) + u": " + StreamProblemText(e, name);
        return false;
    }
    // The types must still fit the token file: their places among the tokens, their frequencies
    // adding up to the tokens, their numbers in order.
    const int32_t n = std::max(tokens->TokenEntries(), 0);
    int64_t sum = 0;
    for (size_t t = 0; t < types.size(); ++t) {
        const TIndexTypeRec& r = types[t];
        if (r.word_type_num != t || r.freq <= 0 || r.first_token_place < 0 || r.first_token_place >= n ||
            r.last_token_place < 0 || r.last_token_place >= n || r.n_texts <= 0) {
            why = Format(_QBFailedToReadX, {name}) + u": type " + Decimal(static_cast<int64_t>(t)) +
                  u" does not fit the token file";
            return false;
        }
        sum += r.freq;
    }
    if (sum != n) {
        why = Format(_QBFailedToReadX, {name}) + u": the types' frequencies do not add up to the tokens";
        return false;
    }
    const int32_t min_freq = std::max(handler.IndexSettings.minimum_load_frequency(), 1);
    handler.TypeIndexTree.Clear();
    handler.TokenIndexTree.Clear();
    handler.TypeIndexTree.fTotal_tokens = n;
    handler.TokenIndexTree.fTotal_tokens = n;
    handler.overall_index_types = static_cast<int32_t>(types.size());
    handler.least_frequent_entry_showing = INT32_MAX;
    auto& records = handler.TypeIndexTree.Records();
    records.resize(types.size());
    for (TIndexTypeRec& r : types) {
        if (r.freq < min_freq)
            continue;
        handler.least_frequent_entry_showing = std::min(handler.least_frequent_entry_showing, r.freq);
        handler.TokenIndexTree.Add(r.w, r.word_type_num);
        const uint32_t t = r.word_type_num;
        records[t] = std::make_unique<TIndexTypeRec>(std::move(r));
    }
    return true;
}

uint32_t BoundaryMarkers(uint8_t boundary_level) {
    switch (boundary_level) {
    case 1:
        return kTextEndBit | kPunctEndBit;
    case 2:
        return kTextEndBit | kSentEndBit;
    case 3:
    case 4:
    case 5:
        return kTextEndBit | kParaHeadEndBit;
    default:
        return kTextEndBit;
    }
}

bool TokenMarkersFormBoundary(uint32_t word_type_number, uint8_t boundary_level) {
    return (word_type_number & BoundaryMarkers(boundary_level)) != 0;
}

// ---- The computation -----------------------------------------------------------------------------

TIndexRelationships::TIndexRelationships(TIndexHandler& handler, TMutualInfoList& list)
    : fHandler(handler), fList(list), fWalkedTypes(TTypeTreeState::Of(handler)) {}

bool TIndexRelationships::Fail(UnicodeString why) {
    fLastError = std::move(why);
    return false;
}

std::vector<uint32_t> TIndexRelationships::NodeTypes() {
    HashNumber = -1;
    TNodeFilter filter;
    filter.minimum_frequency = fSettings.minimum_frequency();
    filter.max_working_percent = fSettings.max_working_percent();
    filter.process_all_words = fHandler.IndexSettings.process_all_words();
    filter.omit_numbers = fSettings.omit_numbers();
    return FilteredNodeTypes(fHandler, filter, ItemsToProcess, HashNumber);
}

namespace {

// Counts the pairs of the node at token t: k tokens to its left and count - 1 to its right (the
// node is token t + 0), each side up to a token with a boundary marker. marked(i) and file(i) give
// the markers with the type and the text of token t + i.
template <class Marked, class FileOf>
void CountAround(TPairTree& pairs, int32_t t, int32_t k, int32_t count, uint32_t boundary, Marked marked,
                 FileOf file) {
    // The node's own type and words left out are passed over by the pair tree.
    for (int32_t d = 1; d <= k; ++d) {
        const uint32_t w = marked(-d);
        if ((w & boundary) != 0)
            break;
        pairs.AddPair(TypeRecWithoutTextMarker(w), file(-d), d, t - d);
    }
    for (int32_t d = 1; d < count; ++d) {
        if ((marked(d - 1) & boundary) != 0)
            break;
        pairs.AddPair(TypeRecWithoutTextMarker(marked(d)), file(d), d, t + d);
    }
}

} // namespace

int32_t TIndexRelationships::ScanOccurrence(TTokenRecordsReader& tokens, TPairTree& pairs, int32_t t) {
    const int32_t n = tokens.Count();
    if (t < 0 || t >= n)
        return -1;
    const int32_t span = fSettings.span();
    const uint32_t boundary = fBoundaryMarkers;
    const int32_t k = fSettings.left_and_right() ? std::min(span, t) : 0;
    // The node and up to span tokens after it; the end of the file ends the scan as a boundary.
    const int32_t count = std::min(span + 1, n - t);
    int32_t next = -1;
    if (const unsigned char* records = tokens.MappedRecords()) {
        // Straight from the mapping: the records need not be copied out first.
        const unsigned char* node = records + kTokenRecSize * static_cast<int64_t>(t);
        CountAround(
            pairs, t, k, count, boundary,
            [node](int32_t i) { return LittleEndian32(node + kTokenRecSize * i); },
            [node](int32_t i) { return static_cast<int32_t>(LittleEndian32(node + kTokenRecSize * i + 8)); });
        next = static_cast<int32_t>(LittleEndian32(node + 4));
    } else {
        TTokensFileRecArray& left = fBlocks[0];
        TTokensFileRecArray& block = fBlocks[1];
        if (k > 0 && tokens.Read(t - k, k, left) != k)
            return -2;
        if (tokens.Read(t, count, block) != count)
            return -2;
        const auto at = [&left, &block, k](int32_t i) -> const TTokensFileRec& {
            return i < 0 ? left[static_cast<size_t>(k + i)] : block[static_cast<size_t>(i)];
        };
        CountAround(
            pairs, t, k, count, boundary, [&at](int32_t i) { return at(i).word_type_number; },
            [&at](int32_t i) { return at(i).file_number; });
        next = block[0].next_known_token;
    }
    // A chain runs forward; one that does not is the end of this node's occurrences.
    return next > t ? next : -1;
}

bool TIndexRelationships::ComputeMIAssociation(TOnClusterOfTokensHandler AOnClusterIdentified) {
    RelationshipsComputed = false;
    stoplist_MI_words_found = 0;
    HashNumber = -1;
    fLastError.clear();
    fSettings = MutualInfoSettingsOf(fHandler.IndexSettings);
    fList.SetSettings(fSettings);
    SetPanicMode(0);
    TProgressClass& progress = ProgressObject();
    progress.ClearBarsOnly();
    progress.ProgressLongMessage(_QBReadingIndex);

    const UnicodeString index_name = fHandler.TokenOrderFilename();
    if (!fHandler.TokenFile())
        return Fail(index_name + u": the index is not open for analysis");
    if (!(TTypeTreeState::Of(fHandler) == fWalkedTypes)) {
        UnicodeString why;
        if (!ReReadTypesForAnalysis(fHandler, why)) {
            progress.Hide();
            return Fail(why);
        }
    }
    const int32_t span = fSettings.span();
    if (span < 1 || span > kMaxMutualInfoSpan)
        return Fail(index_name + u": the span of " + Decimal(span) + u" tokens is outside 1 to " +
                    Decimal(kMaxMutualInfoSpan));

    progress.ProgressLongMessage(Format(_QBComputingX, {_QBRelationships}));
    fList.ClearButNotGridHeadings();
    const TOnClusterOfTokensHandler on_pair =
        AOnClusterIdentified
            ? std::move(AOnClusterIdentified)
            : TOnClusterOfTokensHandler([this](uint32_t base, int32_t base_freq, const TPairRec& pair) {
                  MIClusterAddToMIList(base, base_freq, pair);
              });

    // The nodes in word order.
    std::vector<const TIndexTypeRec*> nodes;
    const std::vector<uint32_t> node_types = NodeTypes();
    fWalkedTypes = TTypeTreeState::Of(fHandler);
    for (uint32_t type : node_types)
        nodes.push_back(fHandler.PointerFromWordType(type));
    std::sort(nodes.begin(), nodes.end(),
              [](const TIndexTypeRec* a, const TIndexTypeRec* b) { return a->w < b->w; });

    TTokenRecordsReader tokens(fHandler, MapTokenRecords);
    const auto types = static_cast<uint32_t>(fHandler.TypeIndexTree.Records().size());
    fNumberTypes.assign(fSettings.omit_numbers() ? types : 0, 0);
    for (uint32_t type = 0; type < fNumberTypes.size(); ++type) {
        const TIndexTypeRec* r = fHandler.TypeIndexTree.Records()[type].get();
        fNumberTypes[type] = r && r->w.find(u'#') != UnicodeString::npos ? 1 : 0;
    }
    fBoundaryMarkers = BoundaryMarkers(fSettings.boundary_level());
    TPairTree pairs(std::max(fSettings.minimum_frequency(), 1), false, on_pair, 0, 0, span, types);
    // Every word with "#" is left out, not only the last one the filter met.
    for (uint32_t type = 0; type < fNumberTypes.size(); ++type)
        if (fNumberTypes[type] != 0)
            pairs.PassOver(type, true);
    const int32_t left = fSettings.left_and_right() ? span : 0;
    bool read_failed = false;
    int32_t last_overall = -1;
    const int32_t node_count = static_cast<int32_t>(nodes.size());
    for (int32_t i = 0; i < node_count && panic_mode() == 0 && !read_failed; ++i) {
        const TIndexTypeRec& node = *nodes[static_cast<size_t>(i)];
        if (LoggingIsOn())
            AddToLogFile(node.w + u" " + Decimal(node.freq));
        const int32_t overall = PercentOf(i, node_count);
        if (overall != last_overall) {
            progress.ProgressShortMessage(node.w);
            progress.RunningWords(fHandler.TotalTokensInIndex);
            progress.OverallPercent(overall);
            last_overall = overall;
        }
        fNode = TypeRecWithoutTextMarker(node.word_type_num);
        pairs.Reset(fNode, node.freq);
        if (fSettings.omit_self_pairs())
            pairs.PassOver(fNode, true);
        // The occurrences follow the chain of the token file; the places grouped at the load say
        // where the next ones lie, so that their records are asked for ahead.
        const std::span<const int32_t> places = fHandler.PlacesOfType(fNode);
        int32_t t = node.first_token_place;
        for (int32_t occurrence = 0; t >= 0 && occurrence < node.freq && panic_mode() == 0; ++occurrence) {
            // Every kPreloadBatch occurrences the records of the batch after the next are loaded.
            if (occurrence % kPreloadBatch == 0)
                for (size_t j = static_cast<size_t>(occurrence + kPreloadBatch);
                     j < static_cast<size_t>(occurrence + 2 * kPreloadBatch) && j < places.size(); ++j)
                    tokens.Preload(places[j] - left, left + span + 1);
            // Memory asked for in two stages ahead: the table entries of the collocates, then their
            // records through the entries that have come by then.
            if (const size_t ahead = static_cast<size_t>(occurrence) + kTypesAhead; ahead < places.size())
                for (int32_t p = places[ahead] - left, end = places[ahead] + span; p <= end; ++p)
                    pairs.PrefetchType(tokens.TypeHint(p));
            if (const size_t ahead = static_cast<size_t>(occurrence) + kRecordsAhead; ahead < places.size())
                for (int32_t p = places[ahead] - left, end = places[ahead] + span; p <= end; ++p)
                    pairs.PrefetchRecord(tokens.TypeHint(p));
            t = ScanOccurrence(tokens, pairs, t);
            if (t == -2) {
                read_failed = true;
                break;
            }
            if (node.freq > kDetailedProgressAbove && occurrence % kDetailedProgressEvery == 0)
                progress.ThisPercent(PercentOf(occurrence, node.freq));
        }
        progress.ThisPercent(0);
        if (!read_failed)
            pairs.WalkPairs();
        // The node's pairs with other nodes are counted again, unless its word is left out.
        if (fSettings.omit_self_pairs() && !(fNode < fNumberTypes.size() && fNumberTypes[fNode] != 0))
            pairs.PassOver(fNode, false);
    }

    if (fList.Count() > 0) {
        progress.ProgressShortMessage(_QBSort);
        fList.SetSortItemIndex(0, 0);
        fList.SetSortItemIndex(1, 7);
        fList.SetSortItemIndex(2, 4);
        fList.DoASort(0, 0, fList.Count() - 1, false);
        RelationshipsComputed = !read_failed;
    }
    progress.Hide();
    fList.SetModified(fList.Count() > 0);
    if (read_failed)
        return Fail(index_name + u": the token records could not be read");
    return fList.Count() > 0;
}

bool TIndexRelationships::ComputePairScores(TMutualInfo_rec& rec) const {
    const int64_t n = fHandler.TotalTokensInIndex;
    // Every measure but the Z score compares the pair with chance over one position; the Z score
    // over the whole span on both sides.
    const std::array<int16_t, 2> one = {0, 1};
    const int16_t span = static_cast<int16_t>(fSettings.span());
    const std::array<int16_t, 2> both_sides = {span, span};
    // The cheapest measures first: in all-of mode a pair fails at its first score below its
    // threshold, and most pairs fail on mutual information or the T score.
    static constexpr std::array<TMutualInfoProc, kAssociationMeasures> kOrder = {
        TMutualInfoProc::MI,  TMutualInfoProc::T, TMutualInfoProc::Dice,
        TMutualInfoProc::MI3, TMutualInfoProc::Z, TMutualInfoProc::LogLikelihood};
    const bool any_of = fSettings.threshold_any();
    bool any = false;
    for (const TMutualInfoProc measure : kOrder) {
        const float v = RelationshipComputation(measure, rec.joint, rec.f1, rec.f2, n,
                                                measure == TMutualInfoProc::Z ? both_sides : one);
        const TAssociationScore score = ScoreOfMeasure(measure);
        rec.scores[static_cast<size_t>(score)] = v;
        const bool passed = v != kAssociationNotComputable && v >= fSettings.threshold(score);
        if (!passed && !any_of)
            return false;
        any = any || passed;
    }
    return any;
}

void TIndexRelationships::MIClusterAddToMIList(uint32_t base_word_number, int32_t base_freq,
                                               const TPairRec& WordInfo) {
    MyYieldProcess();
    const TIndexTypeRec* collocate = fHandler.PointerFromWordType(WordInfo.word_type_number);
    const TIndexTypeRec* node = fHandler.PointerFromWordType(base_word_number);
    if (!collocate || !node)
        return;
    TMutualInfo_rec rec;
    int32_t best = 0;
    for (size_t d = 1; d < WordInfo.gaps.size(); ++d)
        if (WordInfo.gaps[d] > best) {
            best = WordInfo.gaps[d];
            rec.commonest_gap_size = static_cast<int32_t>(d);
        }
    rec.f1 = base_freq;
    rec.f2 = collocate->freq;
    rec.n_files = WordInfo.n_files;
    if (rec.n_files < fSettings.minimum_texts())
        return;
    rec.joint = WordInfo.joint_freq_over_span;
    const uint8_t stop_mode = fSettings.stop_list_mode();
    if (stop_mode >= 1 && stop_mode <= 3 && GetLemmaMatchStopWanted(kToolWordList, kStopList)) {
        const bool node_stopped = stop_mode != 2 && FoundInTheList(kToolWordList, node->w, true, kStopList);
        const bool collocate_stopped =
            stop_mode != 1 && FoundInTheList(kToolWordList, collocate->w, true, kStopList);
        if (node_stopped || collocate_stopped) {
            ++stoplist_MI_words_found;
            return;
        }
    }
    rec.w1 = base_word_number;
    rec.w2 = WordInfo.word_type_number;
    rec.p1 = node->w;
    rec.p2 = collocate->w;
    if (!ComputePairScores(rec))
        return;
    if (LoggingIsOn())
        AddToLogFile(u"WORD " + Decimal(base_word_number) + u" " + rec.p1 + u" " + rec.p2 + u" freq = " +
                     Decimal(rec.f1) + u" freq = " + Decimal(rec.f2) + u" joint = " + Decimal(rec.joint) +
                     u" total tokens = " + Decimal(fHandler.TotalTokensInIndex));
    const bool both_ways = fSettings.both_ways();
    TMutualInfo_rec reversed;
    if (both_ways) {
        reversed = rec;
        std::swap(reversed.f1, reversed.f2);
        std::swap(reversed.w1, reversed.w2);
        std::swap(reversed.p1, reversed.p2);
    }
    fList.Add(
        TQBEntryRef(std::make_unique<TMutualInfoEntry>(&fList, fList.OperatingInUnicode(), std::move(rec))));
    if (both_ways)
        fList.Add(TQBEntryRef(
            std::make_unique<TMutualInfoEntry>(&fList, fList.OperatingInUnicode(), std::move(reversed))));
}

} // namespace phrasel
