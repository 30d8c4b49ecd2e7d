// The word-list run over a corpus index: the word feeder between the counting trees and the index
// handler, the index's part of a word-list run, and a word list filled from an index's types.
#include "wordlists/wordlist_index_run.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <exception>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/lemmatiser.h"
#include "platform/runtime.h"
#include "platform/tool_names.h"
#include "text/text_reader.h"
#include "wordlists/index_handler.h"
#include "wordlists/wordlist.h"
#include "wordlists/wordlist_document.h"
#include "wordlists/wordlist_entry.h"

namespace phrasel {

namespace {

constexpr uint8_t kPunctuationFeature = 1;
constexpr uint8_t kSentenceEndFeature = 2;
constexpr uint8_t kUnitEndFeature = 4;
constexpr int32_t kFirstMarkerCode = 14;
constexpr int32_t kLastMarkerCode = 21;

int32_t Clamped32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
}

// The units of a counting key before its tags (a zero unit and what follows): the whole key when
// it has none, as nearly every key has. Not checked by the address sanitizer: the aligned blocks
// read take in units beside the key (never outside its page) and leave them out.
__attribute__((no_sanitize_address)) size_t UntaggedLength(UnicodeStringView key) {
    const size_t n = key.size();
#if defined(__SSE2__)
    // Eight units at a time from 16-byte aligned loads, which never reach into another page: the
    // bytes of the first block before the key are shifted off, a zero found past its end is cut to
    // its length.
    const auto at = reinterpret_cast<std::uintptr_t>(key.data());
    if (n > 0 && (at & 1) == 0) {
        const __m128i zero = _mm_setzero_si128();
        const auto* block = reinterpret_cast<const __m128i*>(at & ~std::uintptr_t{15});
        const auto lead = static_cast<unsigned>(at & 15);
        auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(block), zero))) >> lead;
        if (bits != 0)
            return std::min(n, static_cast<size_t>(std::countr_zero(bits)) / 2);
        for (size_t covered = (16 - lead) / 2; covered < n; covered += 8) {
            ++block;
            bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(block), zero)));
            if (bits != 0)
                return std::min(n, covered + static_cast<size_t>(std::countr_zero(bits)) / 2);
        }
        return n;
    }
#endif
    const size_t zero = key.find(u'\0');
    return zero == UnicodeStringView::npos ? n : zero;
}

// The untagged units of key (UntaggedLength) into out, zero-padded to kPadded units when there are
// no more; answers how many there are (out holds them only when they fit). Not checked by the
// address sanitizer: a short key is read as two 16-byte blocks when they lie in its page, and the
// units beside the key are left out.
template <size_t kPadded>
__attribute__((no_sanitize_address)) size_t CopyUntagged(UnicodeStringView key, char16_t* out) {
    static_assert(kPadded == 16, "two blocks of eight units");
    const size_t n = key.size();
#if defined(__SSE2__)
    const auto at = reinterpret_cast<std::uintptr_t>(key.data());
    constexpr std::uintptr_t kPage = 4096;
    if (n <= kPadded && n > 0 && (at & (kPage - 1)) <= kPage - 2 * sizeof(__m128i)) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at) + 1);
        // Two bits a unit: the zero units among the key's n.
        auto zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(a, zero))) |
                     (static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(b, zero))) << 16);
        if (n < kPadded)
            zeros &= (uint32_t{1} << (2 * n)) - 1;
        const size_t m = zeros != 0 ? static_cast<size_t>(std::countr_zero(zeros)) / 2 : n;
        // 32 bytes of ones then 32 of zeros: the mask of the first m units starts 2m bytes before
        // the zeros.
        alignas(16) static constexpr uint8_t kKeep[64] = {
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const uint8_t* keep = kKeep + 32 - 2 * m;
        _mm_store_si128(reinterpret_cast<__m128i*>(out),
                        _mm_and_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep))));
        _mm_store_si128(reinterpret_cast<__m128i*>(out) + 1,
                        _mm_and_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16))));
        return m;
    }
#endif
    const size_t m = UntaggedLength(key);
    if (m <= kPadded) {
        std::fill(out, out + kPadded, u'\0');
        std::copy(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(m), out);
    }
    return m;
}

} // namespace

// ---- TIndexWordFeeder ----------------------------------------------------------------------------

TIndexWordFeeder::TIndexWordFeeder(TIndexHandler& index, TIndexWordFeeder** registered)
    : fIndex(index), fRegistered(registered) {
    if (fRegistered)
        *fRegistered = this;
    // Texts added to an index are numbered after its texts (the last token is of the last text).
    if (TTokenFileStream* tokens = fIndex.TokenFile(); tokens && tokens->TokenEntries() > 0) {
        try {
            TTokensFileRec last;
            tokens->ReadTokenRec(tokens->TokenEntries() - 1, last);
            fTextsBefore = std::max(last.file_number, 0);
        } catch (const std::exception&) {
            fTextsBefore = 0;
        }
    }
}

TIndexWordFeeder::~TIndexWordFeeder() {
    if (fRegistered && *fRegistered == this)
        *fRegistered = nullptr;
}

uint8_t TIndexWordFeeder::FeatureOfMarker(int32_t code) {
    switch (code) {
    case 15:
        return kSentenceEndFeature;
    case 17:
    case 19:
    case 21:
        return kUnitEndFeature;
    default:
        return 0;
    }
}

void TIndexWordFeeder::TextStarts(TWordlistParentTree& tree, int64_t running_words,
                                  const TBufferProcessor* reader) {
    // The tree of a text that could not be read is gone with its text (it never ended here).
    fTree = &tree;
    tree.SetWordHook(this);
    fReader = reader;
    fFileNumber = fTextsBefore + fTextsEnded + 1;
    fRunningWordsAtStart = running_words;
    fTokensOfText = 0;
    fHeldCount = 0;
    fCodes.clear();
    fIndex.SetRunningWordsAtFileStart(Clamped32(running_words));
}

void TIndexWordFeeder::MarkerMet(int32_t code) {
    fCodes.push_back(code);
}

void TIndexWordFeeder::CloseOpenToken() {
    // Markers before the text's first token mark nothing.
    if (fHeldCount > 0)
        for (int32_t code : fCodes)
            Held(fHeldCount - 1).features |= FeatureOfMarker(code);
    fCodes.clear();
}

void TIndexWordFeeder::HandOldest() {
    THeldToken& token = Held(0);
    fFirstHeld = (fFirstHeld + 1) % kHeldTokens;
    --fHeldCount;
    int32_t scratch = 0;
    int32_t& types = fTree ? fTree->Clearables.valid_type_token_ratio_types : scratch;
    if (!fIndex.HandleAPaddedWord(types, token.Word(), token.hash, fFileNumber, token.byte_position,
                                  token.running_words, token.features))
        fOk = false;
    else
        ++fTokensOfText;
}

void TIndexWordFeeder::WordMet(TWordlistParentTree& tree, UnicodeStringView key, int32_t offset, int32_t code,
                               bool punctuation) {
    // The marker that ended this word was handled just before it: it is this word's (invariant 1).
    uint8_t own = punctuation ? kPunctuationFeature : 0;
    if (code >= kFirstMarkerCode && code <= kLastMarkerCode && !fCodes.empty() && fCodes.back() == code) {
        own |= FeatureOfMarker(code);
        fCodes.pop_back();
    }
    if (!fCodes.empty())
        CloseOpenToken();
    if (fHeldCount == kHeldTokens)
        HandOldest();
    fTree = &tree;
    THeldToken& token = Held(fHeldCount++);
    // The index holds words without their tags.
    static_assert(kPaddedUnits == TTokenIndexTree::kPaddedUnits, "the held words are padded as the index reads them");
    const size_t length = CopyUntagged<kPaddedUnits>(key, token.units);
    token.length = static_cast<uint32_t>(length);
    if (length > kPaddedUnits)
        token.long_word.assign(key.substr(0, length));
    int64_t byte = offset;
    if (fReader) {
        const int32_t characters = fReader->ValidBufferCharacters();
        // Words come in buffer order: the offsets' cursor steps forward with them.
        byte = fReader->ChunkOffsets().ByteOffset(std::clamp(offset, 0, std::max(characters - 1, 0)),
                                                  fOffsetsCursor);
    }
    token.byte_position = Clamped32(byte);
    token.running_words = Clamped32(fRunningWordsAtStart + tree.RunningTokens());
    token.features = own;
    token.hash = length <= kPaddedUnits ? TTokenIndexTree::HashOfPadded(token.units, length)
                                        : TTokenIndexTree::HashOf(token.long_word);
    fIndex.PrefetchHashed(token.hash);
}

bool TIndexWordFeeder::TextEnded() {
    CloseOpenToken();
    while (fHeldCount > 0)
        HandOldest();
    if (fTokensOfText > 0 && !fIndex.EndOfText())
        fOk = false;
    fTokensOfText = 0;
    ++fTextsEnded;
    fReader = nullptr;
    if (fTree)
        fTree->SetWordHook(nullptr);
    fTree = nullptr;
    return fOk;
}

// ---- The index's part of a word-list run ---------------------------------------------------------

std::unique_ptr<TIndexWordFeeder> T_WholeWordlistHolder::StartIndexRun() {
    // An index is made in one run (no batch) by a handler ready to take words.
    if (!fIndexHandler || fBatchMode != 0 || !fIndexHandler->ReadyToStartComputing())
        return nullptr;
    return std::make_unique<TIndexWordFeeder>(*fIndexHandler, &fIndexFeeder);
}

void T_WholeWordlistHolder::IndexTextStarts(TWordlistParentTree& text_tree, const TBufferProcessor* reader) {
    if (fIndexFeeder)
        fIndexFeeder->TextStarts(text_tree, RunningTokens(), reader);
}

bool T_WholeWordlistHolder::IndexTextEnded() {
    if (!fIndexFeeder)
        return true;
    const bool ok = fIndexFeeder->TextEnded();
    // The text's row and the overall record count the index's types.
    if (fStats->Count() > 0)
        if (auto* row = dynamic_cast<TStatsEntry*>(fStats->GetEntry(fStats->Count() - 1))) {
            one_text_stats_rec d = row->DataFormatted();
            d.Settypes(fIndexHandler->this_files_index_entries);
            row->SetDataFormatted(d);
        }
    fStats->Overall_stats.Settypes(fIndexHandler->overall_index_types);
    if (!ok)
        Global_FailureMessage() = fIndexHandler->LastError();
    return ok;
}

void T_WholeWordlistHolder::FinishIndexResult() {
    Global_process_times()[static_cast<size_t>(kCorpusIndexListType)] = ElapsedTime(false);
    fStats->SetOverallEntries(fIndexHandler ? fIndexHandler->overall_index_types : 0);
}

// ---- A word list from an index ---------------------------------------------------------------------

bool LoadedIndexData(TQBWordList& list, const TTypeIndexTree& DataSource, bool use_unicode,
                     uint16_t aCodepage, bool using_stoplist) {
    list.SetUnicode(use_unicode);
    list.Codepage = aCodepage;
    list.highest_frequency = 0;
    for (const std::unique_ptr<TIndexTypeRec>& type : DataSource.Records()) {
        if (!type || type->freq <= 0)
            continue;
        if (using_stoplist && FoundInTheList(kToolWordList, type->w, use_unicode, 2))
            continue;
        TWordlist_entry_rec rec;
        rec.w = type->w;
        rec.f = type->freq;
        rec.n_files = type->n_texts;
        list.Add(std::make_unique<TWordlistEntry>(&list, use_unicode, std::move(rec)));
        list.highest_frequency = std::max(list.highest_frequency, type->freq);
    }
    return true;
}

void T_WholeWordlistHolder::SetIndexHandler(TIndexHandler* index) {
    if (index != fOwnedIndexHandler.get())
        fOwnedIndexHandler.reset();
    fIndexHandler = index;
}

} // namespace phrasel
