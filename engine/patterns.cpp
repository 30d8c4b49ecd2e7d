// The patterns of the concordance lines (see patterns.h).

#include "engine/patterns.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

#include "engine/block_counting_thread.h"
#include "engine/collocates.h"
#include "engine/conc_entry.h"
#include "engine/conc_lines.h"
#include "engine/derived_lists.h"
#include "engine/run_workers.h"
#include "engine/stretch_threads.h"
#include "framework/cell_data.h"
#include "platform/conc_settings_rec.h"
#include "platform/locale.h"
#include "platform/messages.h"

namespace phrasel {

namespace {

// With several run threads, the fewest rows whose entries a thread makes.
constexpr int64_t kRowsPerEntryStretch = 8192;
constexpr int32_t kMaxEntryStretches = 16;

TPatternsList* PatternsListOf(TQBBaseDataClass* parent) {
    return dynamic_cast<TPatternsList*>(parent);
}

// The code of a position column less one in a list read left to right or right to left.
int32_t CodeOfColumn(int32_t col, bool right_to_left) {
    return right_to_left ? PatternColToSpanRightToLeft(col) : PatternColToSpan(col);
}

} // namespace

int32_t PatternIndexOfCode(int32_t code) {
    if (code < kPatternFirstCode || code > kPatternLastCode)
        return -1;
    return code - kPatternFirstCode;
}

// ---- The words of a row ---------------------------------------------------------------------------

TPatternWords::TPatternWords(const TPatternWords& other) {
    if (other.fBlock) {
        const size_t units = kEndUnits + other.Characters();
        fBlock = std::make_unique_for_overwrite<char16_t[]>(units);
        std::copy(other.fBlock.get(), other.fBlock.get() + units, fBlock.get());
    }
}

TPatternWords& TPatternWords::operator=(const TPatternWords& other) {
    if (this != &other)
        *this = TPatternWords(other);
    return *this;
}

size_t TPatternWords::End(size_t k) const {
    uint32_t end = 0;
    std::memcpy(&end, fBlock.get() + 2 * k, sizeof end);
    return end;
}

UnicodeStringView TPatternWords::operator[](size_t k) const {
    if (!fBlock || k >= kPatternPositions)
        return {};
    const size_t from = k == 0 ? 0 : End(k - 1);
    return {fBlock.get() + kEndUnits + from, End(k) - from};
}

TPatternWords::TWords TPatternWords::Words() const {
    TWords words;
    for (size_t k = 0; k < kPatternPositions; ++k)
        words[k] = UnicodeString((*this)[k]);
    return words;
}

void TPatternWords::Set(size_t k, UnicodeStringView w) {
    if (k >= kPatternPositions)
        return;
    TWords words = Words();
    words[k] = UnicodeString(w);
    *this = TPatternWords(words);
}

TPatternWords::TPatternWords(const TWords& words) {
    TWordViews views;
    for (size_t k = 0; k < kPatternPositions; ++k)
        views[k] = words[k];
    Assign(views);
}

void TPatternWords::Assign(const TWordViews& words) {
    size_t characters = 0;
    for (const UnicodeStringView w : words)
        characters += w.size();
    if (characters == 0) {
        fBlock.reset();
        return;
    }
    if (characters > UINT32_MAX)
        throw std::length_error("the words of a patterns row are too long");
    auto block = std::make_unique_for_overwrite<char16_t[]>(kEndUnits + characters);
    size_t end = 0;
    for (size_t k = 0; k < kPatternPositions; ++k) {
        std::copy(words[k].begin(), words[k].end(), block.get() + kEndUnits + end);
        end += words[k].size();
        const auto stored = static_cast<uint32_t>(end);
        std::memcpy(block.get() + 2 * k, &stored, sizeof stored);
    }
    fBlock = std::move(block);
}

bool TPatternWords::operator==(const TPatternWords& other) const {
    for (size_t k = 0; k < kPatternPositions; ++k)
        if ((*this)[k] != other[k])
            return false;
    return true;
}

// ---- The entry -----------------------------------------------------------------------------------

TPatternEntry::TPatternEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TPatternEntry::TPatternEntry(TQBBaseDataClass* AParent, TPatternEntryRec d, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode), data(d) {}

TPatternEntry::TPatternEntry(TQBBaseDataClass* AParent, const std::array<int32_t, kPatternPositions>& freqs,
                             const TPatternWords::TWordViews& words, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode), data(freqs, words) {}

float TPatternEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0;
}

int32_t TPatternEntry::ColumnCode(int32_t ColNum) const {
    const TPatternsList* list = PatternsListOf(Parent);
    return list ? list->ColumnCode(ColNum) : PatternColToSpan(ColNum);
}

UnicodeString TPatternEntry::GetAWordAsString(int32_t /*RowNum*/, int32_t ColNum, bool /*use_Unicode*/) {
    const int32_t k = PatternIndexOfCode(ColumnCode(ColNum));
    return k < 0 ? UnicodeString() : UnicodeString(data.ws[static_cast<size_t>(k)]);
}

void TPatternEntry::SetAWordAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                     bool /*use_Unicode*/) {
    const int32_t k = PatternIndexOfCode(ColumnCode(ColNum));
    if (k >= 0)
        data.ws.Set(static_cast<size_t>(k), Value);
}

bool TPatternEntry::ReadFromStream(TQBStream& Stream, bool use_Unicode) {
    const int32_t V = Parent ? Parent->VersionBeingRead() : kPatternsListVersion;
    const uint16_t codepage = Parent ? Parent->Codepage : 1252;
    try {
        TPatternEntryRec r;
        for (int32_t& f : r.freqs)
            f = Stream.ReadInt32();
        for (UnicodeString& w : r.ws)
            w = ReadEntryText(Stream, use_Unicode, codepage);
        if (V > 10)
            r.sw_number = Stream.ReadInt32();
        data = TPatternEntryData(r);
    } catch (const std::exception&) {
        return false;
    }
    if (Parent)
        for (int32_t f : data.freqs)
            Parent->highest_frequency = std::max(Parent->highest_frequency, f);
    return true;
}

bool TPatternEntry::SaveToStream(TQBStream& Stream, bool use_Unicode) {
    const uint16_t codepage = Parent ? Parent->Codepage : 1252;
    try {
        for (int32_t f : data.freqs)
            Stream.WriteInt32(f);
        for (size_t k = 0; k < data.ws.size(); ++k)
            WriteEntryText(Stream, data.ws[k], use_Unicode, codepage);
        Stream.WriteInt32(data.sw_number);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// ---- The list ------------------------------------------------------------------------------------

TPatternsList::TPatternsList(TQBBaseListObjectClass TheEntriesClass, int32_t signature, bool in_unicode,
                             uint16_t codepg, uint32_t anLCID, TListType AlistType,
                             grid_alternatives AbaseGridKind)
    : TQBBaseList(std::move(TheEntriesClass), signature, in_unicode, codepg, anLCID, AlistType, AbaseGridKind) {
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    AfterConstruction();
}

bool TPatternsList::RightToLeft() const {
    return BiDiModeFromLCID(fLCID) == TBiDiMode::bdRightToLeft;
}

int32_t TPatternsList::ColumnCode(int32_t col) const {
    if (col < 0 || col >= kPatternPositions)
        return kPatternLastCode + 1;
    return CodeOfColumn(col, RightToLeft());
}

TPatternEntry* TPatternsList::Pattern(int32_t row) const {
    return static_cast<TPatternEntry*>(GetEntry(row));
}

TPatternEntryRec TPatternsList::PatternData(int32_t ARow) const {
    return Pattern(ARow)->data.Rec();
}

float TPatternsList::NumericalData(int32_t ACol, int32_t ARow) {
    if (ACol == 0)
        return static_cast<float>(ARow + 1);
    if (ACol >= kPatternStandardColumns)
        return static_cast<float>(GetParsedValue(ACol - kPatternStandardColumns, ARow, ACol));
    if (ACol < 0 || ARow < 0 || ARow >= Count())
        return 0;
    const int32_t k = PatternIndexOfCode(ColumnCode(ACol - 1));
    return k < 0 ? 0 : static_cast<float>(Pattern(ARow)->data.freqs[static_cast<size_t>(k)]);
}

drawgrid_data_rec TPatternsList::DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                                 bool textOnly) {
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
    if (d.data_column < 1 || d.data_column >= kPatternStandardColumns)
        return d;
    TPatternEntry& e = *Pattern(row);
    d.kind = kCellText;
    d.text = e.GetAWordAsString(row, d.data_column - 1, fOperatingInUnicode);
    if (GetDataForStatusbar) {
        const int32_t k = PatternIndexOfCode(ColumnCode(d.data_column - 1));
        const int32_t freq = k < 0 ? 0 : e.data.freqs[static_cast<size_t>(k)];
        if (freq > 0)
            d.text += u" (" + FormatThousands(static_cast<int64_t>(freq)) + u")";
        else
            d.text = UnicodeString(_QBBelowCollocMinFreq);
    }
    return d;
}

TWordFreqAndSourceNum TPatternsList::GetNextCloudDatum() {
    TWordFreqAndSourceNum datum;
    const int32_t row = nextWordCloudNum++;
    if (row < 0 || row >= Count())
        return datum;
    const int32_t k = PatternIndexOfCode(ColumnCode(cloudDataCol - 1));
    if (k < 0)
        return datum;
    const TPatternEntryData& r = Pattern(row)->data;
    datum.word = UnicodeString(r.ws[static_cast<size_t>(k)]);
    datum.freq = r.freqs[static_cast<size_t>(k)];
    datum.source_num = row + 1;
    return datum;
}

bool TPatternsList::SaveToStream(TQBStream& Stream) {
    SetVersionNumber(std::max(VersionNumber(), kPatternsListVersion));
    return TQBBaseList::SaveToStream(Stream);
}

bool TPatternsList::ReadFromStream(TQBStream& Stream) {
    if (!TQBBaseList::ReadFromStream(Stream))
        return false;
    for (int32_t row = 0; row < Count(); ++row)
        for (int32_t f : Pattern(row)->data.freqs)
            highest_frequency = std::max(highest_frequency, f);
    return true;
}

// ---- The counts -----------------------------------------------------------------------------

TPatternCounts::TPatternCounts(int32_t minimum_length, int32_t minimum_frequency,
                               const TDerivedWordIds& words)
    : fMinimum_length(minimum_length), fminimum_frequency(minimum_frequency), fWords(words) {}

int32_t TPatternCounts::WordLength(UnicodeStringView w) {
    return WordCharacters(w);
}

void TPatternCounts::CountWord(int32_t word_id, int32_t k) {
    if (word_id < 0 || k < 0 || k >= kPatternPositions)
        return;
    const size_t at = static_cast<size_t>(word_id) * kPatternPositions;
    if (at >= fCounts.size())
        fCounts.resize(std::max(at + kPatternPositions, fCounts.size() * 2), 0);
    ++fCounts[at + static_cast<size_t>(k)];
    fTextsRanked = false;
}

void TPatternCounts::Merge(const TPatternCounts& part, std::span<const int32_t> ids) {
    constexpr auto kPositions = static_cast<size_t>(kPatternPositions);
    fTextsRanked = false;
    for (size_t at = 0; at < part.fCounts.size(); ++at) {
        const int32_t n = part.fCounts[at];
        if (n == 0)
            continue;
        const size_t here = static_cast<size_t>(ids[at / kPositions]) * kPositions + at % kPositions;
        if (here >= fCounts.size())
            fCounts.resize(std::max(here / kPositions * kPositions + kPositions, fCounts.size() * 2), 0);
        fCounts[here] += n;
    }
}

void TPatternCounts::RankTexts() const {
    // Only the words that some position can rank are put in order: those counted at least the
    // minimum frequency times at a position (and at least once) and longer than the minimum. The
    // ranks of the others are never read, and their order among themselves is that of a sort of
    // every word. They are sorted by their first four characters packed in an integer, the texts
    // compared whole only where those are alike.
    constexpr auto kPositions = static_cast<size_t>(kPatternPositions);
    const size_t size = fWords.Size();
    const size_t counted = std::min(size, fCounts.size() / kPositions);
    const int32_t least = std::max(fminimum_frequency, 1);
    struct TTextKey {
        uint64_t head;
        int32_t id;
    };
    std::vector<TTextKey> keys;
    for (size_t i = 0; i < counted; ++i) {
        const int32_t* const at = fCounts.data() + i * kPositions;
        if (*std::max_element(at, at + kPositions) < least)
            continue;
        const UnicodeStringView text = fWords.Text(static_cast<int32_t>(i));
        if (WordLength(text) <= fMinimum_length)
            continue;
        keys.push_back({HeadOfText(text, 0), static_cast<int32_t>(i)});
    }
    std::sort(keys.begin(), keys.end(), [this](const TTextKey& a, const TTextKey& b) {
        return a.head != b.head ? a.head < b.head : fWords.Text(a.id) < fWords.Text(b.id);
    });
    fByText.resize(keys.size());
    for (size_t r = 0; r < keys.size(); ++r)
        fByText[r] = keys[r].id;
    fTextsRanked = true;
}

std::vector<std::vector<TPatternTreeRec>> TPatternCounts::RankedAtEachPosition() const {
    constexpr auto kPositions = static_cast<size_t>(kPatternPositions);
    // The words' ordinal order, found once for the eleven positions (ids stand for distinct texts).
    if (!fTextsRanked)
        RankTexts();
    // Only the words that some position ranks are read, each one's eleven counts together, into
    // each position's keys: descending frequency in the high half, the text's rank in the low one.
    // The keys are counted first and made in the room they need; each position's become its rows
    // as its keys go, so that the keys and the rows take no more room than one position's more.
    const auto for_each_key = [&](const auto& key) {
        for (size_t r = 0; r < fByText.size(); ++r) {
            const int32_t* const at = fCounts.data() + static_cast<size_t>(fByText[r]) * kPositions;
            for (size_t k = 0; k < kPositions; ++k)
                if (at[k] > 0 && at[k] >= fminimum_frequency)
                    key(k, static_cast<uint64_t>(UINT32_MAX - static_cast<uint32_t>(at[k])) << 32 | r);
        }
    };
    std::array<size_t, kPositions> keys_at{};
    for_each_key([&](size_t k, uint64_t) { ++keys_at[k]; });
    std::vector<std::vector<uint64_t>> kept(kPositions);
    for (size_t k = 0; k < kPositions; ++k)
        kept[k].reserve(keys_at[k]);
    for_each_key([&](size_t k, uint64_t key) { kept[k].push_back(key); });
    std::vector<std::vector<TPatternTreeRec>> ranked(kPositions);
    for (size_t k = 0; k < kPositions; ++k) {
        std::sort(kept[k].begin(), kept[k].end());
        ranked[k].reserve(kept[k].size());
        for (const uint64_t key : kept[k])
            ranked[k].push_back({fByText[static_cast<size_t>(key & UINT32_MAX)],
                                 static_cast<int32_t>(UINT32_MAX - static_cast<uint32_t>(key >> 32))});
        std::vector<uint64_t>().swap(kept[k]);
    }
    return ranked;
}

// ---- The computation -----------------------------------------------------------------------------

bool ComputePatternList(TPatternsList& list, TConcordanceList& lines, TCollocateDocumentFace& doc,
                        bool& work_done) {
    if (lines.Count() == 0) {
        list.ClearButNotGridHeadings();
        list.SetUnicode(lines.OperatingInUnicode());
        return false;
    }
    TPatternCounting counting(list, doc, work_done);
    const bool finished = ComputeDerivedList(counting, lines);
    return finished && list.Count() > 0;
}

TPatternCounting::TPatternCounting(TPatternsList& list, TCollocateDocumentFace& doc, bool& work_done)
    : TDerivedListCounting(list, _QBPatterns, work_done), fList(list), fDoc(doc) {}

TPatternCounting::~TPatternCounting() = default;

TDerivedWordsSettings TPatternCounting::WordsSettings() const {
    return {fDoc.Settings().case_sensitive(), fDoc.TextLCID(), fDoc.UsingLemmaList()};
}

void TPatternCounting::Prepare(const TDerivedWordIds& words) {
    const TConcSettingsRec32& settings = fDoc.Settings();
    fCounts =
        std::make_unique<TPatternCounts>(settings.minimum_word_length(), settings.minimum_frequency(), words);
    fLinesCounted = 0;
    fHolding = false;
}

TDerivedCodes TPatternCounting::CodesOf(const TPhraselEntryRec& /*line*/) const {
    return {kPatternFirstCode, kPatternLastCode};
}

void TPatternCounting::HintLine(const TDerivedWordIds& words) const {
    if (fThread)
        return;
    for (int32_t code = kPatternFirstCode; code <= kPatternLastCode; ++code)
        fCounts->Prefetch(words.WordId(code), PatternIndexOfCode(code));
}

void TPatternCounting::CountLine(const TPhraselEntryRec& /*line*/, const TDerivedWordIds& words) {
    constexpr auto kPositions = static_cast<size_t>(kPatternPositions);
    if (fThread) {
        std::vector<int32_t>& ids = fThread->Block().ids;
        for (int32_t code = kPatternFirstCode; code <= kPatternLastCode; ++code)
            ids.push_back(words.WordId(code));
        if (ids.size() >= kPatternLinesPerBlock * kPositions)
            fThread->HandOver();
        return;
    }
    CountHeld();
    for (int32_t code = kPatternFirstCode; code <= kPatternLastCode; ++code)
        fHeld[static_cast<size_t>(PatternIndexOfCode(code))] = words.WordId(code);
    fHolding = true;
    // The counts are sums, whatever thread adds them: once the lines are many, the rest are
    // counted on a thread of their own (its start orders what was counted here before it).
    if (++fLinesCounted == kPatternLinesForThread && RunThreads() >= kPatternRunThreadsForThread) {
        CountHeld();
        StartThread();
    }
}

void TPatternCounting::CountHeld() {
    if (!fHolding || !fCounts)
        return;
    // Held no more first: a failure while counting leaves nothing to count twice.
    fHolding = false;
    for (size_t k = 0; k < fHeld.size(); ++k)
        fCounts->CountWord(fHeld[k], static_cast<int32_t>(k));
}

void TPatternCounting::StartThread() {
    constexpr auto kPositions = static_cast<size_t>(kPatternPositions);
    TPatternCounts& counts = *fCounts;
    fThread = std::make_unique<TBlockCountingThread<TPatternIdsBlock>>(
        [this, &counts](const TPatternIdsBlock& block) {
            for (size_t at = 0; at < block.ids.size(); ++at)
                counts.Prefetch(block.ids[at], static_cast<int32_t>(at % kPositions));
            for (size_t at = 0; at < block.ids.size(); ++at)
                counts.CountWord(block.ids[at], static_cast<int32_t>(at % kPositions));
            if (block.rank) {
                fRanked = counts.RankedAtEachPosition();
                fRankedOnThread = true;
            }
        },
        kPatternBlocksAhead);
}

// A stretch's words counted by their ids of the stretch.
class TPatternCounting::TPart : public TDerivedListPart {
public:
    TPart(const TConcSettingsRec32& settings, const TDerivedWordIds& words)
        : fCounts(settings.minimum_word_length(), settings.minimum_frequency(), words) {}
    void CountLine(const TPhraselEntryRec& /*line*/, const TDerivedWordIds& words) override {
        for (int32_t code = kPatternFirstCode; code <= kPatternLastCode; ++code)
            fCounts.CountWord(words.WordId(code), PatternIndexOfCode(code));
    }
    const TPatternCounts& Counts() const { return fCounts; }

private:
    TPatternCounts fCounts;
};

std::unique_ptr<TDerivedListPart> TPatternCounting::MakePart(const TDerivedWordIds& words) const {
    return std::make_unique<TPart>(fDoc.Settings(), words);
}

void TPatternCounting::MergePart(TDerivedListPart& part, const TDerivedWordIds& /*words*/,
                                 std::span<const int32_t> ids) {
    // What the counting thread was handed is counted first; its failure goes on from the finish.
    if (std::exception_ptr failure = EndCountingThread(fThread); failure && !fThreadFailure)
        fThreadFailure = failure;
    if (fCounts) {
        CountHeld();
        fCounts->Merge(static_cast<TPart&>(part).Counts(), ids);
    }
    fMerged = true;
}

void TPatternCounting::WalkEnded() {
    // The walk's thread reads the words no more: the thread may rank them meanwhile (a thread
    // ended to merge a stretch's counts is started again for it).
    if (!fThread && fMerged && fCounts && !fThreadFailure && RunThreads() >= kPatternRunThreadsForThread) {
        CountHeld();
        StartThread();
    }
    if (!fThread)
        return;
    fThread->Block().rank = true;
    fThread->HandOver();
}

void TPatternCounting::Finish(const std::function<void()>& words_done) {
    // What the thread failed on goes on once what it counted became rows, as a failure of the walk.
    std::exception_ptr failure = EndCountingThread(fThread);
    if (!failure)
        failure = std::exchange(fThreadFailure, nullptr);
    if (!fCounts) {
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    try {
        CountHeld();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // The words ranked at each position, by id and count. Each row copies its texts from the
    // words as it is made, so the words go after the rows (copies of every ranked text made
    // first, some 40 bytes each, were held beside the rows at the run's peak memory).
    std::vector<std::vector<TPatternTreeRec>> ranked =
        fRankedOnThread ? std::move(fRanked) : fCounts->RankedAtEachPosition();
    fRanked.clear();
    fRankedOnThread = false;
    size_t rows = 0;
    for (const std::vector<TPatternTreeRec>& position : ranked)
        rows = std::max(rows, position.size());
    const TDerivedWordIds& words = fCounts->Words();
    fCounts.reset();
    // The entries are made in stretches of rows (on threads of their own with several run
    // threads; an entry's making reads only the ranked words) and added in row order here.
    const bool unicode = fList.OperatingInUnicode();
    const int32_t stretches = StretchesFor(static_cast<int64_t>(rows), kRowsPerEntryStretch, kMaxEntryStretches);
    std::vector<TQBEntryRef> entries(rows);
    RunStretchesOnThreads(stretches, [&](int32_t stretch) {
        const size_t last = rows * static_cast<size_t>(stretch + 1) / static_cast<size_t>(stretches);
        for (size_t r = rows * static_cast<size_t>(stretch) / static_cast<size_t>(stretches); r < last; ++r) {
            std::array<int32_t, kPatternPositions> freqs{};
            TPatternWords::TWordViews ws;
            for (size_t k = 0; k < ranked.size() && k < ws.size(); ++k) {
                if (r >= ranked[k].size())
                    continue;
                freqs[k] = ranked[k][r].freq;
                ws[k] = words.Text(ranked[k][r].id);
            }
            entries[r] = TQBEntryRef(std::make_unique<TPatternEntry>(&fList, freqs, ws, unicode));
        }
    });
    for (TQBEntryRef& entry : entries)
        fList.Add(std::move(entry));
    words_done();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace phrasel
