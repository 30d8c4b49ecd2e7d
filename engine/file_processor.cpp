#include "engine/file_processor.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "framework/result_list_parts.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"

namespace phrasel {

namespace {

// The run reports each item's progress by name when it has more items than this.
constexpr int32_t kItemsShownByName = 10;
// A sample line shows this many characters, from this many before the hit.
constexpr int32_t kSampleCharacters = 50;
constexpr int32_t kSampleLead = 20;
// Re-reading widens a line by this many characters.
constexpr int32_t kReReadWidening = 2000;
// UTF-8 takes up to three bytes for a UTF-16 unit: a window taken in bytes must hold that many
// per character wanted.
constexpr int32_t kMostBytesPerUnit = 3;
constexpr int32_t kNoHitYet = -1000;

std::atomic<bool> gSearchingByCandidatesFirst{true};
std::atomic<int64_t> gChunksPassedWithoutSearching{0};
std::atomic<int64_t> gChunksPreparedWithoutSentenceEnds{0};
std::atomic<int64_t> gChunksCountedFromText{0};
std::atomic<int64_t> gReadsAgainForUnits{0};

bool ItemsHoldTags(const TBaseSearchItems* items) {
    if (!items)
        return false;
    for (int32_t i = 0; i < items->Count(); ++i)
        if (const new_search_word_format_rec* item = items->SearchWordPointer(i);
            item && item->contains_a_tag)
            return true;
    return false;
}

UnicodeString DecimalText(int64_t v) {
    const std::string s = std::to_string(v);
    return UnicodeString(s.begin(), s.end());
}

} // namespace

void SetSearchingByCandidatesFirst(bool on) {
    gSearchingByCandidatesFirst = on;
}

bool SearchingByCandidatesFirst() {
    return gSearchingByCandidatesFirst;
}

int64_t ChunksPassedWithoutSearching() {
    return gChunksPassedWithoutSearching;
}

int64_t ChunksPreparedWithoutSentenceEnds() {
    return gChunksPreparedWithoutSentenceEnds;
}

int64_t ChunksCountedFromText() {
    return gChunksCountedFromText;
}

int64_t ReadsAgainForUnits() {
    return gReadsAgainForUnits;
}

// ---- Creation ----------------------------------------------------------------------------------

void TConcReaderLibrarySettings::Read() {
    // Not current should a getter throw midway.
    TReaderLibrarySettings::Forget();
    GetConcSaveRec(conc);
    randomising = GetRandomising();
    random_range = GetRandomRange();
    no_user_filter = AcquireUserFilterFromSettings() == nullptr;
    // Last: it takes the stores' generations.
    TReaderLibrarySettings::Read();
}

TPhraselBufferProcessor::TPhraselBufferProcessor(
    TPhraselRunDocument& aQBHolder, bool aIsFirstFile,
    TPhraselShowIndividualProgress aPhraselShowIndividualProgress, TSearchWordItems* Asearchworditems,
    TContextWordItems* aContextWordItems, TExclusionWordItems* aExclusionWordItems,
    TTagContextWordItems* aTagContextWordItems, TSearchAndDoEngine* aSearchAndDoEngine, TListType L,
    bool aRequiringPrecomposedCharacters, const TChosenFileDetailsFullRec& d,
    TPhraselTextTagHandler* aTextTagHandler, const TConcReaderLibrarySettings* frozen)
    : TBufferProcessor(aQBHolder.TextSettingsRecord(), aIsFirstFile,
                       aSearchAndDoEngine && (frozen ? frozen->may_save_buffer_file : GetMaySaveQBBufferFile()),
                       aRequiringPrecomposedCharacters, L, d, aTextTagHandler, {},
                       [&aQBHolder](const TFileHandledRec& info, bool first_file) {
                           aQBHolder.FileHandled(info, first_file);
                       }),
      fDocument(aQBHolder), fList(aQBHolder.ConcordanceList()),
      fCutter(fList.Document().Settings().CharactersToSaveOnDisk()),
      fPhraselShowIndividualProgress(std::move(aPhraselShowIndividualProgress)),
      fTagContextWordItems(aTagContextWordItems), fContextWordItems(aContextWordItems),
      fExclusionWordItems(aExclusionWordItems), fSearchWordItems(Asearchworditems),
      fSearchAndDoEngine(aSearchAndDoEngine), fTextTagHandler(aTextTagHandler), fThis_text_file(d),
      fFrozenConcSettings(frozen) {
    UseLibrarySettings(frozen);
    if (frozen) {
        SetAllowedLastWordGap(frozen->conc.allowed_word_gap());
    } else {
        TConcSettingsRec32 library_settings;
        GetConcSaveRec(library_settings);
        SetAllowedLastWordGap(library_settings.allowed_word_gap());
    }

    const int32_t count = fList.Count();
    fSavedCounts.fill(count);
    fEntriesPending.fill(false);

    if (frozen)
        SetRandomising(frozen->randomising, frozen->random_range);
    else
        SetRandomising(GetRandomising(), GetRandomRange());

    const TConcSettingsRec32& settings = fList.Document().Settings();
    // The cutter was made with the settings' line width (and the default tag colours).
    fCharactersToSaveonDisk = fCutter.CharactersToSaveOnDisk();
    SetOnUnicodeChange([this](bool is_unicode) { UnicodeChange(is_unicode); });

    fCutter.colloc_spans =
        CollocSpan(settings.CollocateHorizons(kHorizonLeft), settings.CollocateHorizons(kHorizonRight), true);
    fContextWanted = settings.context_flag() != 0;
    fExclusionWanted = settings.exclusion_flag();
    fCutter.context_spans =
        CollocSpan(settings.context_horizons(kHorizonLeft), settings.context_horizons(kHorizonRight), true);
    fCutter.exclusion_spans = CollocSpan(settings.context_horizons(kHorizonLeft),
                                         settings.context_horizons(kHorizonRight), fExclusionWanted);
    fCutter.context_barrier_level = settings.context_barrier_level();

    fJumping = FirstJumpToPosition(fThis_text_file) > 0;
    if (!fSearchAndDoEngine)
        return;

    // Search mode only: the filter, the window engines and the engine's unit-end hook.
    if (!(frozen && frozen->no_user_filter))
        fUserFilter = AcquireUserFilterFromSettings();
    fCanUserFilter = fUserFilter != nullptr;
    const uint32_t lcid = fTextSettings.LCID();
    if (fContextWanted)
        fContextEngine = std::make_unique<TAdditionalSearchAndDoEngine>(false, true, lcid, nullptr);
    if (fExclusionWanted)
        fExclusionEngine = std::make_unique<TAdditionalSearchAndDoEngine>(false, true, lcid, nullptr);
    fContextItemsHoldTags = ItemsHoldTags(fContextWordItems);
    fExclusionItemsHoldTags = ItemsHoldTags(fExclusionWordItems);
    // Only a kind with lines waiting for its length is worth a call: for the others UnitEnded
    // would change nothing (their saved count is the list's count already).
    fSearchAndDoEngine->SetUnitEndHook(
        [this](int32_t kind, int32_t number, int32_t length) { UnitEnded(kind, number, length); },
        fEntriesPending.data());
    UnicodeChange(fusing_Unicode);
}

TPhraselBufferProcessor::~TPhraselBufferProcessor() {
    if (fSearchAndDoEngine)
        fSearchAndDoEngine->SetUnitEndHook({});
}

void TPhraselBufferProcessor::SetCharactersToSaveOnDisk(int32_t n) {
    fCharactersToSaveonDisk = std::clamp(n, 0, kMaxCharactersToSaveOnDisk);
    fCutter.SetCharactersToSaveOnDisk(fCharactersToSaveonDisk);
}

void TPhraselBufferProcessor::SetAllowedLastWordGap(int32_t gap) {
    allowed_last_word_gap = gap;
    Checking_avoid_hits_within_X_chars = gap >= 0;
}

void TPhraselBufferProcessor::SetRandomising(bool on, int32_t range) {
    fRandomising = on;
    fRandomRange = std::max(range, 1);
}

int32_t TPhraselBufferProcessor::RandomBelow(int32_t range) {
    if (range <= 1)
        return 0;
    if (fRandomBelow)
        return fRandomBelow(range);
    // Made at the first draw: most runs draw none, and its state is some 5 KB to fill.
    if (!fRandomGenerator)
        fRandomGenerator = std::make_unique<std::mt19937>(
            static_cast<std::mt19937::result_type>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return static_cast<int32_t>((*fRandomGenerator)() % static_cast<uint32_t>(range));
}

bool TPhraselBufferProcessor::SetupTheBuffer() {
    const bool result = TBufferProcessor::SetupTheBuffer();
    for (TSearchAndDoEngine* engine :
         {fSearchAndDoEngine, static_cast<TSearchAndDoEngine*>(fContextEngine.get()),
          static_cast<TSearchAndDoEngine*>(fExclusionEngine.get())})
        if (engine)
            engine->ClearChunkTextStats();
    // The run's items count their hits per text; a re-read is handed the document's own words,
    // whose counts are the run's result and stay.
    if (fSearchAndDoEngine && fSearchWordItems && !fItemsShared)
        fSearchWordItems->ClearHits();
    Retaining_Section_Starts = fTagHandler && (fTagHandler->HasSectionTags() || fTagHandler->HasMediaTags());
    Marking_IgnoreTags = fTextSettings.IgnoreTagsInUse();
    if (fFrozenConcSettings) {
        fSkipPunctuation = fFrozenConcSettings->conc.skip_punctuation();
    } else {
        TConcSettingsRec32 library_settings;
        GetConcSaveRec(library_settings);
        fSkipPunctuation = library_settings.skip_punctuation();
    }
    Removing_IgnoreTags = false;
    Retaining_TagFileTags = false;
    Removing_Punctuation = false;

    fEntriesWanted = fList.Document().Settings().entries_wanted();
    fTagsWanted = fFrozenConcSettings ? fFrozenConcSettings->tags_wanted : GetTagsWanted();
    fFileStats = TSearchStatsRec{};
    return result;
}

// ---- Chunks --------------------------------------------------------------------------------------

bool TPhraselBufferProcessor::ProcessAChunkOfFile(int32_t filenum, int32_t chunknum, int32_t chunksToDo) {
    const int32_t level = panic_mode();
    if (level >= 2) {
        if (LoggingIsOn())
            AddToLogFile(UnicodeString(u"**** ") + UnicodeString(_QBStopLevel) + u" = " + DecimalText(level));
        return false;
    }
    if (filenum < 0 && fKnownPhraselEntryPtr) {
        fKnownEntryRebuilt = RebuildKnownEntry();
        return true;
    }
    SearchChunk(ReadTheWholeFile() && chunknum >= chunksToDo);
    return true;
}

TLineSource TPhraselBufferProcessor::LineSource() {
    TLineSource source;
    const auto characters = static_cast<size_t>(ValidBufferCharacters());
    source.text = std::span<char16_t>(Buffer(), characters);
    source.kinds = std::span<uint16_t>(Wchar_Kinds(), Chunk().kinds.size());
    source.tag_handler = fTagHandler;
    source.tags_wanted = fTagsWanted;
    source.tag_clearing_max = TagClearingMax();
    source.blanking_ignored_markup = fTextSettings.IgnoreTagsInUse();
    return source;
}

std::span<const TextTagRec> TPhraselBufferProcessor::TagFileTags() const {
    if (!fTextTagHandler)
        return {};
    return fTextTagHandler->ArrayOfTagfileTags();
}

const TSectionStartsList* TPhraselBufferProcessor::ChunkSectionStarts() const {
    return Chunk().has_section_tags || Chunk().has_media_tags ? &Chunk().section_starts : nullptr;
}

void TPhraselBufferProcessor::CollectTagsOfLine(TPhraselEntryRec& rec) {
    fScratchTags.Clear();
    fCutter.CollectTagPositions(fScratchTags, TagFileTags());
    // Only a line with tags holds a list of them.
    if (fScratchTags.Count() == 0)
        return;
    TTagPositionsList& positions = rec.TagPositions();
    for (const TTagPositionRec& r : fScratchTags.Records())
        positions.Add(r);
}

void TPhraselBufferProcessor::ComputeTagContextOfLine(TPhraselEntryRec& rec, int64_t byte_position) {
    fCutter.ComputeTagContext(fScratchTags, TagFileTags(), ChunkSectionStarts(), byte_position);
    rec.SetTagContext(fCutter.CurrentTagContext());
    rec.tag_context_distance_from_SW = fCutter.CurrentTagContextNearness();
    rec.tag_context_sort_Ptrpos = static_cast<uint8_t>(fCutter.CurrentTagContextPtrpos());
}

bool TPhraselBufferProcessor::DecodedChunkStaysFreeOfMarkup() {
    if (Translating_Tags || Removing_unwanted_TagFile_Tags || Retaining_TagFileTags || Retaining_Section_Starts ||
        fHandlingOnlyPartsOfTexts || !fTagHandler)
        return false;
    // An ignore tag is marked from its start delimiter on (the first half of the pairs).
    const UnicodeString pairs = fTagHandler->UnwantedTags();
    for (size_t i = 0; i < static_cast<size_t>(kIgnoreTagPairs) && i < pairs.size(); ++i) {
        const char16_t on = pairs[i];
        if (on == 0)
            break;
        if (DecodedChunkHolds(on))
            return false;
    }
    return true;
}

bool TPhraselBufferProcessor::ChunkNeedsOnlyItsWords(bool last_chunk, bool literals_adjacent) const {
    // Later chunks take their unit numbers from this one's: a chunk before the last is passed
    // only when it can be read again should a later one have a hit. A line waiting for a unit's
    // end needs the units: it needs the whole search.
    if ((!last_chunk && !MayReadChunksAgain()) || !gSearchingByCandidatesFirst || fJumping ||
        SearchStartInChunk() != 0 || fUserFilter ||
        LoggingIsOn() || fList.MemoryLimitReached() || panic_mode() != 0)
        return false;
    for (const bool pending : fEntriesPending)
        if (pending)
            return false;
    const int32_t items = fSearchWordItems->Count();
    if (items == 0)
        return false;
    // The patterns were looked for as the chunk was decoded.
    const bool missing_ahead = literals_adjacent && PatternsMissingAhead() &&
                               fAheadPatterns.size() == static_cast<size_t>(items);
    for (int32_t i = 0; i < items; ++i) {
        const new_search_word_format_rec* item = fSearchWordItems->SearchWordPointer(i);
        // A word that may begin inside another word ("*otic") keeps the whole search too.
        if (!item || item->search_text.empty() || item->contains_a_tag || item->has_context_word ||
            (item->flags & kSFWordStart) == 0)
            return false;
        const TSearchPattern pattern = PatternOfItem(*item, fSearchAndDoEngine->TheLCID());
        if (pattern.Empty() || pattern.Elements().front().type != TSearchPattern::TElementType::etLiteral)
            return false;
        for (const TSearchPattern::TElement& e : pattern.Elements())
            if (e.in_tag || e.tag_symbol)
                return false;
        if (!missing_ahead && PatternMayMatchIn(pattern, Buffer(), ValidBufferCharacters(), literals_adjacent))
            return false;
    }
    return true;
}

const std::vector<TSearchPattern>* TPhraselBufferProcessor::PatternsToLookForAhead() {
    if (!fSearchAndDoEngine || !fSearchWordItems)
        return nullptr;
    if (!fAheadPatternsMade) {
        fAheadPatternsMade = true;
        const int32_t items = fSearchWordItems->Count();
        for (int32_t i = 0; i < items; ++i) {
            const new_search_word_format_rec* item = fSearchWordItems->SearchWordPointer(i);
            if (!item) {
                fAheadPatterns.clear();
                break;
            }
            fAheadPatterns.push_back(PatternOfItem(*item, fSearchAndDoEngine->TheLCID()));
        }
    }
    if (fAheadPatterns.empty() || fAheadPatterns.size() != static_cast<size_t>(fSearchWordItems->Count()))
        return nullptr;
    return &fAheadPatterns;
}

bool TPhraselBufferProcessor::ChunkKindsMayWait() {
    return fLastChunkPassed && gSearchingByCandidatesFirst && ChunkMayBePassed() && Marking_Text_Elements() &&
           PipelineMayLeaveOutSentenceEnds();
}

bool TPhraselBufferProcessor::ChunkNeedsSentenceEnds(bool last_chunk) {
    if (ChunkMayBePassed()) {
        fChunkWordsOnly = ChunkNeedsOnlyItsWords(last_chunk, DecodedChunkStaysFreeOfMarkup()) ? 1 : 0;
        if (fChunkWordsOnly == 1) {
            ++gChunksPreparedWithoutSentenceEnds;
            return false;
        }
    }
    // With the lines at their memory limit (or a stop asked for) the search adds no line and
    // counts nothing: nothing needs the units then.
    if (ChunkUnitsLeftOut() && !fList.MemoryLimitReached() && panic_mode() == 0) {
        // Chunks before this one were passed without their units, which this one's lines need:
        // they are read again with the whole search, from the text's statistics before them.
        fFileStats = fStatsBeforeUnitsLeftOut;
        fChunkWordsOnly = -1;
        ++gReadsAgainForUnits;
        ReadAgainFromUnitsLeftOut();
    }
    return true;
}

bool TPhraselBufferProcessor::ChunkMayBePassed() const {
    if (!fSearchAndDoEngine || !fSearchWordItems || fJumpsUsedUp || !ReadTheWholeFile() || !fTextTagHandler ||
        fTagHandler != fTextTagHandler)
        return false;
    const TTextMarkerTagArray& markers = fTextTagHandler->ArrayOfTextMarkers();
    for (size_t m = 0; m < markers.size(); ++m)
        if (!markers[m].auto_process && markers[m].tag_comparison_length > 0 &&
            (markers[m].tag.empty() || markers[m].tag[0] != u'<'))
            return false;
    return true;
}

bool TPhraselBufferProcessor::SearchChunk(bool last_chunk) {
    if (!fSearchAndDoEngine || !fSearchWordItems || fJumpsUsedUp)
        return true;
    // A chunk prepared without its sentence ends was found to need only its words before the
    // pipeline ran; the pipeline only takes characters away. (With its lines at their memory
    // limit, or a stop asked for, the search would not run at all.)
    const int8_t decided = fChunkWordsOnly;
    fChunkWordsOnly = -1;
    bool words_only = false;
    if (SentenceEndsLeftOut())
        words_only = !fList.MemoryLimitReached() && panic_mode() == 0;
    else if (decided < 0 && last_chunk)
        words_only = ChunkNeedsOnlyItsWords(true, false);
    fLastChunkPassed = words_only && !KindsMadeLate();
    if (words_only) {
        // A chunk before the text's last leaves its units out until a later chunk needs them.
        if (!last_chunk) {
            if (!ChunkUnitsLeftOut())
                fStatsBeforeUnitsLeftOut = fFileStats;
            LeaveOutUnitsOfChunk();
        }
        // What the searches would have counted: the chunk's words, from its first character.
        if (ChunkStartsInsideWord() && fFileStats.words > 0)
            --fFileStats.words;
        TScanBuffer buffer;
        buffer.text = Buffer();
        buffer.kinds = Chunk().kinds.data();
        buffer.kinds_count = static_cast<int32_t>(Chunk().kinds.size());
        buffer.characters = std::min(ValidBufferCharacters(), buffer.kinds_count);
        buffer.starts_inside_word = ChunkStartsInsideWord();
        fChunkStats = TSearchStatsRec{};
        if (ChunkWordsFromText() >= 0) {
            fChunkStats.words = ChunkWordsFromText();
            ++gChunksCountedFromText;
        } else {
            fChunkStats.words = WordsOfBufferWithoutHits(buffer);
        }
        fFileStats.words += fChunkStats.words;
        ++gChunksPassedWithoutSearching;
        return true;
    }
    TSearchAndDoEngine& engine = *fSearchAndDoEngine;
    fCurrent_filenum = fList.Document().SourceFileCount();
    engine.SetArrayOfTagsFound(ArrayOfTextMarkersFound());
    const int64_t size = TextSize();
    engine.PrepareForConcordancing(
        FullFilename(), StartOfText(), WChar_Kinds_Start(), WChar_Kinds_End(),
        static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)), ValidBufferCharacters(),
        static_cast<uint32_t>(ChunkBytePosition()), fSkipPunctuation,
        [this](TSearchAndDoEngine& sender, TSearchFound_Rec& found) { return DoSearchFound(sender, found); },
        [this](TSearchAndDoEngine& sender, TSearchStatsRec& stats) { DoWordCount(sender, stats); });
    engine.SetSearchStart(SearchStartInChunk());
    fChunkStats = TSearchStatsRec{};
    fPlacesTaken.clear();
    fPlacesSorted = 0;
    // A chunk cut inside a word: the word was counted where the chunk before ended, and is counted
    // again where it ends in this one, so the text's running count gives one back.
    engine.SetBufferStartsInsideWord(ChunkStartsInsideWord());
    if (ChunkStartsInsideWord() && fFileStats.words > 0)
        --fFileStats.words;

    const int32_t first = fList.Count();
    const int32_t items = fSearchWordItems->Count();
    for (int32_t i = 0; i < items && panic_mode() == 0; ++i) {
        engine.current_search_number = i;
        MyYieldProcess();
        const new_search_word_format_rec* item = fSearchWordItems->SearchWordPointer(i);
        if (items > kItemsShownByName && item)
            ProgressObject().ProgressShortMessageOutOf(item->typed_in_widestr, i, items);
        // An item that has its lines is still searched: its further hits are counted as left out.
        if (!item)
            continue;
        if (fList.MemoryLimitReached())
            break;
        // The places that earlier alternatives of the same typed word took in this chunk.
        std::sort(fPlacesTaken.begin(), fPlacesTaken.end());
        fPlacesSorted = fPlacesTaken.size();
        const int32_t before = fList.Count();
        last_hit_word_num = kNoHitYet;
        engine.ClearChunkTextStats();
        fCurrentItem = item;
        engine.SearchAndDo(item, i);
        fCurrentItem = nullptr;
        if (Checking_avoid_hits_within_X_chars && i > 0)
            RemoveHitsTooClose(first, before, fList.Count());
        if (fJumpsUsedUp)
            break;
    }
    // The next chunk's word and unit numbers continue from this one's.
    fFileStats.words += fChunkStats.words;
    for (int32_t k = 1; k <= kTextUnitKinds; ++k)
        fFileStats.UnitNumber(k) += std::max(fChunkStats.UnitNumber(k), 0);
    return true;
}

// ---- Hits ----------------------------------------------------------------------------------------

uint64_t TPhraselBufferProcessor::PlaceKey(int32_t typed_word_number, int32_t hit_index) {
    return static_cast<uint64_t>(static_cast<uint32_t>(typed_word_number)) << 32 |
           static_cast<uint32_t>(hit_index);
}

bool TPhraselBufferProcessor::PlaceTaken(int32_t typed_word_number, int32_t hit_index) const {
    const auto end = fPlacesTaken.begin() + static_cast<std::ptrdiff_t>(fPlacesSorted);
    return std::binary_search(fPlacesTaken.begin(), end, PlaceKey(typed_word_number, hit_index));
}

bool TPhraselBufferProcessor::LineTestsApply(const new_search_word_format_rec& item) const {
    return item.has_context_word || fContextEngine || fExclusionEngine || fUserFilter;
}

bool TPhraselBufferProcessor::DoSearchFound(TSearchAndDoEngine& Sender, TSearchFound_Rec& SearchFound) {
    // The lines would need more memory than a run may take: the run ends with a message.
    if (fList.MemoryLimitReached() || fList.Count() >= fList.LinesAllowedByMemory()) {
        fList.SetMemoryLimitReached(true);
        Sender.FoundEnough();
        return false;
    }
    const int32_t sw_number = SearchFound.search_number;
    const new_search_word_format_rec* item =
        fSearchWordItems ? fSearchWordItems->SearchWordPointer(sw_number) : nullptr;
    if (!item)
        return false;
    // Jumping to given places: a hit before the next place is not one asked for.
    if (fJumping && OneDataToProcess().jumps.Count() > 0 &&
        ByteOffsetOf(SearchFound.hit_pos_in_characters) < OneDataToProcess().jumps[0])
        return false;
    if (fRandomising && RandomBelow(fRandomRange) != 0)
        return false;
    // A place that another alternative of the same typed word found already has its line.
    if (fPlacesSorted > 0 && PlaceTaken(item->typed_word_number, SearchFound.hit_pos_in_characters))
        return false;
    // A word that has its lines: its hit is left out, and counted, without cutting a line when
    // no test of the line could refuse it (the word gap is known from the word number).
    if (fList.SearchWordIsFull(sw_number, fEntriesWanted) && !LineTestsApply(*item)) {
        const int32_t word_num = fFileStats.words + SearchFound.count_stats.words + 1;
        if (!(Checking_avoid_hits_within_X_chars && last_hit_word_num >= 0 &&
              word_num - last_hit_word_num <= allowed_last_word_gap))
            fList.CountHitLeftOut(sw_number);
        return false;
    }

    try {
        TPhraselEntryRec rec;
        rec.extras = SearchFound.count_stats;
        // Unit numbers of the text, not of the chunk (a heading number of -1 means none).
        for (int32_t k = 1; k <= kTextUnitKinds; ++k)
            if (rec.extras.UnitNumber(k) >= 0)
                rec.extras.UnitNumber(k) += fFileStats.UnitNumber(k);
        rec.ExtraPhraselEntryDatNum = 2;

        const int32_t hit_index = SearchFound.hit_pos_in_characters;
        const int64_t byte = ByteOffsetOf(hit_index);
        rec.byte_position = static_cast<uint32_t>(byte);
        const int64_t size = TextSize();
        rec.percent_of_file =
            size > 0 ? static_cast<uint8_t>(std::clamp<int64_t>((byte * 100 + size / 2) / size, 0, 100)) : 0;
        rec.has_percent = true;
        rec.word_num = fFileStats.words + SearchFound.count_stats.words + 1;
        rec.filename_num = fCurrent_filenum;
        rec.hit_characters = SearchFound.hit_characters;
        // Too close to the item's last line: known before the line is cut.
        if (Checking_avoid_hits_within_X_chars && last_hit_word_num >= 0 &&
            rec.word_num - last_hit_word_num <= allowed_last_word_gap)
            return false;

        if (!fCutter.ExtractContextLine(LineSource(), hit_index, rec.hit_characters, item->spaces_in_sw))
            return false;
        rec.midpoint = static_cast<int16_t>(fCutter.Midpoint());
        rec.conc_line_chars = fCharactersToSaveonDisk;
        fCutter.ComputeWordPositions(item->contains_a_tag, rec);
        rec.sw_contains_a_tag = item->contains_a_tag;

        if (!PassesContextAndExclusionTests(*item, rec))
            return false;

        CollectTagsOfLine(rec);
        ComputeTagContextOfLine(rec, byte);

        if (fUserFilter && !fUserFilter->KeepsLine(fCutter.Line(), fusing_Unicode, fList.Codepage,
                                                   static_cast<uint16_t>(rec.midpoint),
                                                   static_cast<uint16_t>(rec.hit_characters),
                                                   rec.byte_position, fList.LCID(), FullFilename()))
            return false;
        return AddConcordanceEntry(rec, sw_number, *item, Sender, hit_index);
    } catch (const std::exception& e) {
        throw std::runtime_error(UnicodeToUTF8(_QBSearchCopyProblem) + ": " + e.what());
    } catch (...) {
        throw std::runtime_error(UnicodeToUTF8(_QBSearchCopyProblem));
    }
}

bool TPhraselBufferProcessor::AddConcordanceEntry(TPhraselEntryRec& rec, int32_t sw_number,
                                                  const new_search_word_format_rec& item,
                                                  TSearchAndDoEngine& engine, int32_t hit_index) {
    // A hit beyond the limit is refused, and counted as left out.
    if (fList.SearchWordIsFull(sw_number, fEntriesWanted)) {
        fList.CountHitLeftOut(sw_number);
        return false;
    }
    last_hit_word_num = rec.word_num;
    if (fJumping) {
        // A hit found at a given place: its place in the text's words is not known.
        rec.extras = TSearchStatsRec{};
        rec.word_num = 0;
        // The next place; the reader starts the next chunk's search there.
        if (NextJumpToPosition(OneDataToProcess()) == 0) {
            fJumpsUsedUp = true;
            engine.FoundEnough();
        }
    }
    rec.sw_number = sw_number;
    rec.textfile_date = fThis_text_file.textual_date();
    const TSortInfoRec node = rec.Node();
    if (item.ambiguous) {
        rec.sw_starts = static_cast<int16_t>(rec.midpoint + node.start_position);
        rec.sw_finishes = static_cast<int16_t>(rec.sw_starts + node.word_length);
    }
    // Index 0 is no unit kind: left unset, it never keeps a later chunk from being passed.
    std::fill(fEntriesPending.begin() + 1, fEntriesPending.end(), true);
    if (TTagPositionsList* positions = rec.TagPositionsIfAny(); positions && positions->Count() > 0) {
        if (!fList.HasTagFileData())
            fList.SetHasTagFileData(true);
        positions->extrainfo.Setcentre_sw_position(rec.midpoint + node.start_position);
    }
    fCutter.StoreLine(rec);

    auto entry = TConcordanceEntry::MakeToKeep(&fList, std::move(rec), fusing_Unicode);
    const TConcordanceEntry* added = entry.get();
    const int32_t row = fList.AddLine(std::move(entry));
    if (fSearchWordItems && fSearchWordItems->Count() > 1)
        fList.SetACategoryString(row, PredefinedSetColumnNumber(kConcordanceListType), item.typed_in_widestr);
    if (fSearchWordItems && fSearchWordItems->Count() > 1)
        fPlacesTaken.push_back(PlaceKey(item.typed_word_number, hit_index));
    SendProgressSample(added->data());
    return true;
}

void TPhraselBufferProcessor::SendProgressSample(const TPhraselEntryRec& rec) {
    if (!fPhraselShowIndividualProgress)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (fSampledOnce && std::chrono::duration<double>(now - fLastSample).count() < SampleIntervalSeconds)
        return;
    fSampledOnce = true;
    fLastSample = now;
    const size_t from = static_cast<size_t>(std::max(0, rec.midpoint - kSampleLead));
    UnicodeString text = u".... ";
    text += rec.conc_line.Substr(from, kSampleCharacters);
    text += u" ....";
    fPhraselShowIndividualProgress(fList.Count(), text);
}

// ---- Context and exclusion -------------------------------------------------------------------------

bool TPhraselBufferProcessor::SearchWindow(TSearchAndDoEngine& engine, TBaseSearchItems& items,
                                           bool items_hold_tags, TCollocSpanCodes horizons, bool append_space,
                                           TSearchFoundEvent found_event,
                                           const std::function<bool(int32_t index)>& after_item,
                                           TContextWindow& window) {
    int32_t left = horizons.lowest;
    int32_t right = horizons.highest;
    if (!fCutter.BuildContextWindow(left, right, window))
        return false;
    const char16_t* buffer = window.text;
    if (items_hold_tags) {
        engine.SetBufferInUnicode(true);
        ConvertAngleTagsToSymbols(window.View(), fWindowCopy);
        if (append_space)
            fWindowCopy.push_back(u' ');
        buffer = fWindowCopy.c_str();
    }
    engine.PrepareFirst(buffer, 0, 0, std::move(found_event), {});
    engine.HandleAllowables(wide_allowables, fTextSettings.symbols_at_end(),
                            fTextSettings.symbols_at_start());
    for (int32_t i = 0; i < items.Count(); ++i) {
        const new_search_word_format_rec* item = items.SearchWordPointer(i);
        if (!after_item(-1 - i))
            break;
        if (item) {
            engine.ClearChunkTextStats();
            engine.SearchAndDo(item);
        }
        if (!after_item(i))
            break;
    }
    return true;
}

void TPhraselBufferProcessor::LoadOwnContextClause(const new_search_word_format_rec& item) {
    TContextWordItems* words = fSearchWordItems->TempCWItems();
    if (fOwnClauseItem == &item && fOwnClauseLoaded == item.sw_context_needed)
        return;
    words->Clear();
    words->InsertParsedSearchWords(0, item.sw_context_needed);
    fOwnClauseItem = &item;
    fOwnClauseLoaded = item.sw_context_needed;
    fOwnClauseHoldsTags = ItemsHoldTags(words);
}

bool TPhraselBufferProcessor::PassesContextAndExclusionTests(const new_search_word_format_rec& item,
                                                             TPhraselEntryRec& rec) {
    // Words that are wanted but none typed test nothing.
    const bool exclusion =
        fExclusionWanted && fExclusionWordItems && fExclusionWordItems->Count() > 0 && fExclusionEngine;
    const bool own_clause = item.has_context_word && !item.sw_context_needed.empty() && fSearchWordItems &&
                            fSearchWordItems->TempCWItems() && fSearchWordItems->TempEngine();
    const bool context = own_clause || (fContextWanted && fContextWordItems &&
                                        fContextWordItems->Count() > 0 && fContextEngine);
    if (!exclusion && !context)
        return true;
    bool answer = true;
    fRequiring_all_context_words = false;
    fContextWordDetails.Clear();

    if (exclusion) {
        fExclusionWordFound = false;
        TContextWindow window;
        SearchWindow(
            *fExclusionEngine, *fExclusionWordItems, fExclusionItemsHoldTags, fCutter.exclusion_spans, true,
            [this](TSearchAndDoEngine& sender, TSearchFound_Rec& found) {
                return DoExclusionWordFound(sender, found);
            },
            [this](int32_t index) { return index < 0 || !fExclusionWordFound; }, window);
        fCutter.RestoreContextWindow();
        if (fExclusionWordFound)
            answer = false;
    }

    if (answer && context) {
        fAllContextWordsFound = false;
        fAContextWordFound = false;
        TSearchAndDoEngine* engine = nullptr;
        TBaseSearchItems* items = nullptr;
        bool hold_tags = false;
        if (own_clause) {
            LoadOwnContextClause(item);
            engine = fSearchWordItems->TempEngine();
            engine->SetBufferInUnicode(fusing_Unicode);
            items = fSearchWordItems->TempCWItems();
            hold_tags = fOwnClauseHoldsTags;
        } else {
            engine = fContextEngine.get();
            items = fContextWordItems;
            fRequiring_all_context_words = fContextWordItems->require_all_context_words;
            hold_tags = fContextItemsHoldTags;
        }
        const int32_t last = items->Count() - 1;
        TContextWindow window;
        const bool cut = SearchWindow(
            *engine, *items, hold_tags, fCutter.context_spans, false,
            [this](TSearchAndDoEngine& sender, TSearchFound_Rec& found) {
                return DoContextWordFound(sender, found);
            },
            [this, last](int32_t index) {
                if (index < 0) {
                    // Before item -1 - index: nothing more to look for once all were found.
                    fAContextWordFound = false;
                    return !fAllContextWordsFound;
                }
                if (!fAContextWordFound && fRequiring_all_context_words)
                    return false;
                if (fAContextWordFound && fRequiring_all_context_words && index == last)
                    fAllContextWordsFound = true;
                return true;
            },
            window);
        answer = cut && fAllContextWordsFound;
        if (cut && LoggingIsOn())
            AddToLogFile((answer ? UnicodeString(u"*** FOUND in ") : UnicodeString(u"not found in ")) +
                         UnicodeString(window.View()));
        if (answer)
            fCutter.RecordContextWordPositions(window, fContextWordDetails, rec);
        fCutter.RestoreContextWindow();
        fContextWordDetails.Clear();
    }
    return answer;
}

bool TPhraselBufferProcessor::DoContextWordFound(TSearchAndDoEngine& Sender, TSearchFound_Rec& SearchFound) {
    fAContextWordFound = true;
    if (!fRequiring_all_context_words) {
        Sender.FoundEnough();
        fAllContextWordsFound = true;
    }
    fContextWordDetails.Add(std::make_unique<TSearchFoundHolder>(SearchFound));
    return true;
}

bool TPhraselBufferProcessor::DoExclusionWordFound(TSearchAndDoEngine& Sender,
                                                   TSearchFound_Rec& /*SearchFound*/) {
    Sender.FoundEnough();
    fExclusionWordFound = true;
    return true;
}

bool TPhraselBufferProcessor::DoTagContextWordFound(TSearchAndDoEngine& Sender,
                                                    TSearchFound_Rec& /*SearchFound*/) {
    Sender.FoundEnough();
    fTagContextWordFound = true;
    return true;
}

// ---- Word gap ----------------------------------------------------------------------------------------

void TPhraselBufferProcessor::RemoveHitsTooClose(int32_t first, int32_t before, int32_t count) {
    first = std::max(first, 0);
    count = std::min(count, fList.Count());
    if (allowed_last_word_gap < 0 || first >= before || before >= count)
        return;
    // The earlier items' word numbers, sorted, so that each new row needs one search.
    fScratchWordNums.clear();
    for (int32_t r = first; r < before; ++r)
        fScratchWordNums.push_back(fList.Line(r)->data().word_num);
    std::sort(fScratchWordNums.begin(), fScratchWordNums.end());
    fScratchRows.clear();
    for (int32_t s = before; s < count; ++s) {
        const int64_t w = fList.Line(s)->data().word_num;
        // Some earlier row r with w - gap <= word of r <= w.
        const auto it =
            std::lower_bound(fScratchWordNums.begin(), fScratchWordNums.end(),
                             static_cast<int32_t>(std::max<int64_t>(w - allowed_last_word_gap, INT32_MIN)));
        if (it != fScratchWordNums.end() && *it <= w)
            fScratchRows.push_back(s);
    }
    // From the last row back, so that the rows still to go keep their places.
    for (auto it = fScratchRows.rbegin(); it != fScratchRows.rend(); ++it)
        fList.Remove(*it);
    const int32_t now = fList.Count();
    for (int32_t& saved : fSavedCounts)
        saved = std::min(saved, now);
}

// ---- Unit ends --------------------------------------------------------------------------------------

void TPhraselBufferProcessor::UnitEnded(int32_t unit_kind, int32_t unit_number, int32_t length_in_words) {
    if (unit_kind < 1 || unit_kind > kTextUnitKinds)
        return;
    const auto k = static_cast<size_t>(unit_kind);
    const int32_t count = fList.Count();
    // Lines are added only with every kind marked pending, and taken away only with the saved
    // counts brought down to the list's: a kind not pending has nothing to do here, which is
    // why the engine's hook is called for pending kinds alone.
    assert(fEntriesPending[k] || fSavedCounts[k] == count);
    if (fEntriesPending[k]) {
        fEntriesPending[k] = false;
        const int32_t number = unit_number + fFileStats.UnitNumber(unit_kind);
        const int32_t down_to = std::clamp(fSavedCounts[k], 0, count);
        for (int32_t row = count - 1; row >= down_to; --row) {
            TPhraselEntryRec& rec = fList.Line(row)->MutableData();
            const int32_t n = rec.extras.UnitNumber(unit_kind);
            if (n < number)
                break;
            if (n == number)
                rec.extras.UnitLength(unit_kind) = length_in_words;
        }
    }
    fSavedCounts[k] = count;
}

void TPhraselBufferProcessor::DoWordCount(TSearchAndDoEngine& /*Sender*/, TSearchStatsRec& Word_count) {
    if (Word_count.words >= fChunkStats.words)
        fChunkStats = Word_count;
    for (int32_t kind : {int32_t(tuSentence), int32_t(tuParagraph), int32_t(tuSection), int32_t(tuHeading)})
        UnitEnded(kind, Word_count.UnitNumber(kind), Word_count.UnitLength(kind));
}

// ---- Encoding -----------------------------------------------------------------------------------------

void TPhraselBufferProcessor::UnicodeForeseen() {
    if (fSearchAndDoEngine && !fList.OperatingInUnicode())
        fDocument.UnicodeForeseen();
}

void TPhraselBufferProcessor::UnicodeChange(bool is_Unicode) {
    fusing_Unicode = is_Unicode;
    // A re-read for the display never changes the list's form.
    if (fSearchAndDoEngine && is_Unicode && !fList.OperatingInUnicode()) {
        fList.ConvertToUnicode();
        fDocument.ChangeAllToUnicode();
    }
    for (TSearchAndDoEngine* engine :
         {fSearchAndDoEngine, static_cast<TSearchAndDoEngine*>(fContextEngine.get()),
          static_cast<TSearchAndDoEngine*>(fExclusionEngine.get())})
        if (engine)
            engine->SetBufferInUnicode(is_Unicode);
}

// ---- Re-reading ---------------------------------------------------------------------------------------

bool TPhraselBufferProcessor::RebuildKnownEntry() {
    TPhraselEntryRec& rec = *fKnownPhraselEntryPtr;
    const int32_t hit_index = CharacterAtBytePosition(KnownBytePosition);
    if (hit_index >= ValidBufferCharacters() || ByteOffsetOf(hit_index) != KnownBytePosition)
        return false;
    const int32_t spaces = fSearchWordItems ? fSearchWordItems->SpacesInSearchWord(rec.sw_number) : 0;
    if (!fCutter.ExtractContextLine(LineSource(), hit_index, rec.hit_characters, spaces))
        return false;
    rec.midpoint = static_cast<int16_t>(fCutter.Midpoint());
    rec.ClearTagPositions();
    CollectTagsOfLine(rec);
    if (TTagPositionsList* positions = rec.TagPositionsIfAny())
        positions->extrainfo.Setcentre_sw_position(rec.midpoint + rec.Node().start_position);
    if (rec.TagContext().empty())
        ComputeTagContextOfLine(rec, KnownBytePosition);
    // The word places stay those of the line as it was made.
    rec.conc_line = fCutter.TakeLine();
    return true;
}

bool ReReadLineFromSource(TConcordanceList& list, TConcordanceEntry& line, TAtFileEdge& edge) {
    auto* document = dynamic_cast<TPhraselRunDocument*>(&list.Document());
    if (!document)
        return false;
    TPhraselEntryRec& rec = line.MutableData();
    const int32_t num = rec.filename_num;
    const UnicodeString name = list.Document().SourceFileName(num);
    std::error_code ec;
    const std::filesystem::path path = PathFromUnicode(name);
    if (name.empty() || document->SourceFileStatus(num) >= TQBFilestatus::fs_moved ||
        !std::filesystem::is_regular_file(path, ec)) {
        document->SetSourceFileStatus(num, TQBFilestatus::fs_moved);
        return false;
    }
    document->SetSourceFileStatus(num, TQBFilestatus::fs_exists);

    TChosenFileDetailsFullRec d;
    d.Setfolder_index(-1);
    d.folder_name = UnicodeFromPath(path.parent_path());
    if (d.folder_name.empty() || d.folder_name.back() != u'/')
        d.folder_name.push_back(u'/');
    d.short_name = UnicodeFromPath(path.filename());

    textsett_rec32* settings = document->TextSettingsRecord();
    const bool precomposed =
        settings && (settings->require_precomposed() || LanguageHasCombiningCharacters(settings->LCID()));
    TPhraselBufferProcessor processor(*document, false, {}, &document->DocumentSearchWords(), nullptr,
                                      nullptr, nullptr, nullptr, kConcordanceListType, precomposed, d,
                                      document->RunTextTagHandler());
    const int32_t characters = std::max(rec.conc_line_chars, 0) + kReReadWidening;
    processor.SetCharactersToSaveOnDisk(characters);
    const int64_t before = static_cast<int64_t>(kMostBytesPerUnit) * (processor.CharactersToSaveOnDisk() / 2);
    processor.SpareBufferSize = static_cast<uint32_t>(
        kMostBytesPerUnit * static_cast<int64_t>(processor.CharactersToSaveOnDisk()) + kWindowAlignment + 2);
    processor.StartReadingFrom = static_cast<uint32_t>(std::max<int64_t>(0, rec.byte_position - before));
    processor.KnownBytePosition = rec.byte_position;
    processor.SetReadTheWholeFile(false);
    processor.SetKnownEntry(&rec);
    edge.at_start = processor.StartReadingFrom == 0;
    const bool ok =
        processor.SetupTheBuffer() && processor.ReadAndProcess(-1) && processor.KnownEntryRebuilt();
    if (ok)
        edge.at_end = static_cast<int64_t>(processor.StartReadingFrom) + processor.SpareBufferSize - 2 >=
                      processor.TextSize();
    return ok;
}

void InstallLineReReadHook() {
    SetLineReReadHook(ReReadLineFromSource);
}

} // namespace phrasel
