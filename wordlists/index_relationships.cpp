// Relationships from a corpus index (see index_relationships.h): the node filter, the scan of each
// occurrence, the pair tree and the pairs' way into the mutual-information list.

#include "wordlists/index_relationships.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_set>
#include <utility>

#include "platform/association.h"
#include "platform/lemmatiser.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/tool_names.h"
#include "wordlists/index_handler.h"

namespace phrasel {

namespace {

// Above this many occurrences a node reports its own progress, every so many occurrences.
constexpr int32_t kDetailedProgressAbove = 300;
constexpr int32_t kDetailedProgressEvery = 256;

// Spreads type numbers (which come in runs) over the slots of the table of a pair tree.
size_t TypeSlotHash(uint32_t type) {
    uint32_t h = type * 0x9E3779B1u;
    return h ^ (h >> 15);
}

TPairRec* PairOf(anything_ptr item) {
    return static_cast<TPairRec*>(item->this_);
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
                     int32_t abase_freq, int32_t span)
    : base_word_type_number(abase_word_type_number), base_freq(abase_freq), min_show_freq(min_freq),
      store_all_positions(astore_all_positions), OnClusterIdentified(std::move(AOnClusterIdentified)),
      fSpan(std::max(span, 1)) {
    SetCompareFunction(&TPairTree::CompareByWordTypeNumbers);
}

TPairTree::~TPairTree() {
    // The base destructor no longer reaches this class's Do_Deleting.
    Clear();
}

int32_t TPairTree::CompareByWordTypeNumbers(const void* a, const void* b) {
    const uint32_t x = static_cast<const TPairRec*>(a)->word_type_number;
    const uint32_t y = static_cast<const TPairRec*>(b)->word_type_number;
    return x == y ? 0 : (x > y ? 1 : -1);
}

void TPairTree::AddPair(uint32_t c, int32_t f, int32_t d, int32_t t) {
    if (d < 1 || d > fSpan)
        return;
    MyYieldProcess();
    temp_current.word_type_number = c;
    temp_current.file_number = f;
    current_gap = d;
    fCurrentWhere = t;
    if (TPairRec* found = FindByType(c)) {
        CountInto(*found);
        return;
    }
    anything item;
    item.this_ = &temp_current;
    Add_One(item);
}

void TPairTree::Do_Added_One(anything_ptr item) {
    TPairRec& rec = fRecords.emplace_back();
    rec.word_type_number = temp_current.word_type_number;
    rec.file_number = temp_current.file_number;
    rec.n_files = 1;
    rec.joint_freqs.assign(static_cast<size_t>(fSpan) + 1, 0);
    rec.gaps.assign(static_cast<size_t>(fSpan) + 1, 0);
    rec.joint_freqs[static_cast<size_t>(current_gap)] = 1;
    rec.gaps[static_cast<size_t>(current_gap)] = 1;
    if (store_all_positions)
        rec.wheres.push_back(fCurrentWhere);
    RememberByType(&rec);
    item->this_ = &rec;
}

TPairRec* TPairTree::FindByType(uint32_t c) const {
    if (fSlots.empty())
        return nullptr;
    const size_t mask = fSlots.size() - 1;
    for (size_t i = TypeSlotHash(c) & mask;; i = (i + 1) & mask) {
        const TTypeSlot& slot = fSlots[i];
        if (slot.type == c)
            return slot.rec;
        if (slot.type == kNoPairType)
            return nullptr;
    }
}

void TPairTree::RememberByType(TPairRec* r) {
    if (2 * (fUsed + 1) > fSlots.size()) {
        std::vector<TTypeSlot> old = std::move(fSlots);
        fSlots.assign(std::max<size_t>(64, 2 * old.size()), TTypeSlot{});
        fUsed = 0;
        for (const TTypeSlot& slot : old)
            if (slot.type != kNoPairType)
                RememberByType(slot.rec);
    }
    const size_t mask = fSlots.size() - 1;
    size_t i = TypeSlotHash(r->word_type_number) & mask;
    while (fSlots[i].type != kNoPairType)
        i = (i + 1) & mask;
    fSlots[i] = TTypeSlot{r->word_type_number, r};
    ++fUsed;
}

void TPairTree::Do_Found_Match(anything_ptr item) {
    CountInto(*PairOf(item));
}

void TPairTree::CountInto(TPairRec& r) {
    if (temp_current.file_number != r.file_number) {
        ++r.n_files;
        r.file_number = temp_current.file_number;
    }
    ++r.gaps[static_cast<size_t>(current_gap)];
    ++r.joint_freqs[static_cast<size_t>(current_gap)];
    if (store_all_positions)
        r.wheres.push_back(fCurrentWhere);
}

void TPairTree::Do_In_Order(anything_ptr item) {
    MyYieldProcess();
    TPairRec& r = *PairOf(item);
    int64_t total = 0;
    for (int32_t f : r.joint_freqs)
        total += f;
    r.joint_freq_over_span = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    if (r.joint_freq_over_span >= min_show_freq && OnClusterIdentified)
        OnClusterIdentified(base_word_type_number, base_freq, r);
}

void TPairTree::Do_Deleting(anything_ptr item) {
    // The tree frees all its nodes at once: the table goes with the first, and each record's
    // arrays with its node (the records themselves go with the deque).
    fSlots.clear();
    fUsed = 0;
    if (TPairRec* r = PairOf(item))
        *r = TPairRec{};
    item->this_ = nullptr;
}

void TPairTree::WalkPairs() {
    Traverse();
}

// ---- Token records in blocks ---------------------------------------------------------------------

TTokenRecordsReader::TTokenRecordsReader(TIndexHandler& handler) : fTokens(handler.TokenFile()) {
    if (!fTokens)
        return;
    fCount = std::max(fTokens->TokenEntries(), 0);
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

bool TokenMarkersFormBoundary(uint32_t word_type_number, uint8_t boundary_level) {
    if (TypeRecIsTextEnd(word_type_number))
        return true;
    switch (boundary_level) {
    case 1:
        return TypeRecIsPunctEnd(word_type_number);
    case 2:
        return TypeRecIsSentEnd(word_type_number);
    case 3:
    case 4:
    case 5:
        return TypeRecIsParaHeadEnd(word_type_number);
    default:
        return false;
    }
}

// ---- The computation -----------------------------------------------------------------------------

TIndexRelationships::TIndexRelationships(TIndexHandler& handler, TMutualInfoList& list)
    : fHandler(handler), fList(list) {}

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

void TIndexRelationships::OfferPair(TPairTree& pairs, uint32_t type, int32_t file, int32_t d, int32_t t) {
    if (fSettings.omit_self_pairs() && type == fNode)
        return;
    if (fSettings.omit_numbers() && HashNumber >= 0 && type == static_cast<uint32_t>(HashNumber))
        return;
    if (fSettings.omit_numbers()) {
        // Every word with "#" is left out, not only the last one the filter met.
        const TIndexTypeRec* r = fHandler.PointerFromWordType(type);
        if (r && r->w.find(u'#') != UnicodeString::npos)
            return;
    }
    pairs.AddPair(type, file, d, t);
}

int32_t TIndexRelationships::ScanOccurrence(TTokenRecordsReader& tokens, TPairTree& pairs, int32_t t) {
    const int32_t n = tokens.Count();
    if (t < 0 || t >= n)
        return -1;
    const int32_t span = fSettings.span();
    const uint8_t level = fSettings.boundary_level();
    TTokensFileRecArray block;
    if (fSettings.left_and_right()) {
        const int32_t k = std::min(span, t);
        if (k > 0 && tokens.Read(t - k, k, block) != k)
            return -2;
        for (int32_t d = 1; d <= k; ++d) {
            const TTokensFileRec& r = block[static_cast<size_t>(k - d)];
            if (TokenMarkersFormBoundary(r.word_type_number, level))
                break;
            OfferPair(pairs, TypeRecWithoutTextMarker(r.word_type_number), r.file_number, d, t - d);
        }
    }
    // The node and up to span tokens after it; the end of the file ends the scan as a boundary.
    const int32_t count = std::min(span + 1, n - t);
    if (tokens.Read(t, count, block) != count)
        return -2;
    for (int32_t d = 1; d < count; ++d) {
        if (TokenMarkersFormBoundary(block[static_cast<size_t>(d - 1)].word_type_number, level))
            break;
        const TTokensFileRec& r = block[static_cast<size_t>(d)];
        OfferPair(pairs, TypeRecWithoutTextMarker(r.word_type_number), r.file_number, d, t + d);
    }
    const int32_t next = block[0].next_known_token;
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
    for (uint32_t type : NodeTypes())
        nodes.push_back(fHandler.PointerFromWordType(type));
    std::sort(nodes.begin(), nodes.end(),
              [](const TIndexTypeRec* a, const TIndexTypeRec* b) { return a->w < b->w; });

    TTokenRecordsReader tokens(fHandler);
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
        TPairTree pairs(std::max(fSettings.minimum_frequency(), 1), false, on_pair, fNode, node.freq, span);
        int32_t t = node.first_token_place;
        for (int32_t occurrence = 0; t >= 0 && occurrence < node.freq && panic_mode() == 0; ++occurrence) {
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
    for (int32_t m = 0; m < kAssociationMeasures; ++m) {
        const auto measure = static_cast<TMutualInfoProc>(m);
        const float v = RelationshipComputation(measure, rec.joint, rec.f1, rec.f2, n,
                                                measure == TMutualInfoProc::Z ? both_sides : one);
        rec.scores[static_cast<size_t>(ScoreOfMeasure(measure))] = v;
    }
    bool any = false;
    bool all = true;
    for (int32_t s = 0; s < kAssociationMeasures; ++s) {
        const auto score = static_cast<TAssociationScore>(s);
        const float v = rec.score(score);
        const bool passed = v != kAssociationNotComputable && v >= fSettings.threshold(score);
        any = any || passed;
        all = all && passed;
    }
    return fSettings.threshold_any() ? any : all;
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
