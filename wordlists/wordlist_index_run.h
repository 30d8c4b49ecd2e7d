#pragma once
// The word-list run over a corpus index: the feeder that hands each word a text's counting tree
// meets to the index handler, in text order, with its byte position and markers
// (TIndexWordFeeder), and the filling of a word list from the types of an index
// (LoadedIndexData).
//
// Invariants:
// 1. A token carries the markers met after it and before the next token: the sentence,
//    paragraph, heading and section ends that follow it, whether they end the word itself (an
//    end found from punctuation) or stand apart from it (a tag after the word). A marker before a
//    text's first token marks nothing. The feeder therefore holds the last token open until the
//    next word or the end of the text; it holds a few finished tokens more, whose types the index
//    is asked to bring into the cache meanwhile (the look-ups of a few words overlap).
// 2. Texts are numbered in the order they end, after the texts of the index that they are added
//    to, so a token's text number is its text's row in the index's statistics (a text that can't
//    be read has no row, and takes no number).
// 3. A token's running-word count is the run's running-word count at the text's start plus the
//    token's count in the text (the text's own tree counts from 0).

#include <array>
#include <cstdint>
#include <vector>

#include "platform/types.h"
#include "text/chunk_offsets.h"
#include "wordlists/wordlist_tree.h"

namespace phrasel {

class TBufferProcessor;
class TIndexHandler;
class TQBWordList;
class TTypeIndexTree;

class TIndexWordFeeder : public TWordlistWordHook {
public:
    // registered: where the run keeps its feeder; it points at this feeder until it goes.
    TIndexWordFeeder(TIndexHandler& index, TIndexWordFeeder** registered);
    ~TIndexWordFeeder() override;
    TIndexWordFeeder(const TIndexWordFeeder&) = delete;
    TIndexWordFeeder& operator=(const TIndexWordFeeder&) = delete;

    // A text starts: tree counts it (its words come here), reader reads it (the byte positions of
    // its buffers; may be null: offsets in the buffer are kept), running_words: the run's
    // running-word count before it.
    void TextStarts(TWordlistParentTree& tree, int64_t running_words, const TBufferProcessor* reader);
    // The text ended: the token held back goes to the index with the markers after it, and the
    // text's last token carries the text-end marker. False when the index refused a token.
    bool TextEnded();
    // The index took every token so far.
    bool Ok() const { return fOk; }
    TIndexHandler& Index() { return fIndex; }

    void WordMet(TWordlistParentTree& tree, UnicodeStringView key, int32_t offset, int32_t code,
                 bool punctuation) override;
    void MarkerMet(int32_t code) override;

    // The marker nibble of a marker code (bit 1 sentence end, bit 2 paragraph, heading or section
    // end; 0 for the starts).
    static uint8_t FeatureOfMarker(int32_t code);

private:
    static constexpr size_t kPaddedUnits = 16;
    struct THeldToken {
        // The word: up to kPaddedUnits units here, zero-padded (the index reads them as whole
        // blocks), a longer word in long_word.
        alignas(16) char16_t units[kPaddedUnits] = {};
        uint32_t length = 0;
        UnicodeString long_word;
        UnicodeStringView Word() const {
            return length <= kPaddedUnits ? UnicodeStringView(units, length) : UnicodeStringView(long_word);
        }
        int32_t byte_position = 0;
        int32_t running_words = 0;
        uint8_t features = 0;
        // What the index's PrefetchWord answered for the word.
        uint64_t hash = 0;
    };
    static constexpr size_t kHeldTokens = 4;
    THeldToken& Held(size_t i) { return fHeld[(fFirstHeld + i) % kHeldTokens]; }
    // The markers met go to the open token; then the oldest held token goes to the index, or all
    // of them.
    void CloseOpenToken();
    void HandOldest();

    TIndexHandler& fIndex;
    TIndexWordFeeder** fRegistered;
    TWordlistParentTree* fTree = nullptr;
    const TBufferProcessor* fReader = nullptr;
    // Where the last word's byte position was found in the reader's map.
    TChunkOffsets::TCursor fOffsetsCursor;
    int32_t fTextsBefore = 0;
    int32_t fTextsEnded = 0;
    int32_t fFileNumber = 0;
    int64_t fRunningWordsAtStart = 0;
    int32_t fTokensOfText = 0;
    bool fOk = true;
    // The tokens held back, oldest first; the last is open (invariant 1).
    std::array<THeldToken, kHeldTokens> fHeld;
    size_t fFirstHeld = 0;
    size_t fHeldCount = 0;
    // The markers handled since the open token.
    std::vector<int32_t> fCodes;
};

// Fills the list from the types of a loaded index, in type order: each type (but, with
// using_stoplist, the words of the word-list tool's stop list) becomes an entry with its word,
// frequency and number of texts; the list's highest frequency follows. The list takes the
// Unicode flag and code page. Always true.
bool LoadedIndexData(TQBWordList& list, const TTypeIndexTree& DataSource, bool use_unicode,
                     uint16_t aCodepage, bool using_stoplist);

} // namespace phrasel
