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
//    text's first token marks nothing. The feeder therefore holds one token back until the next
//    word or the end of the text.
// 2. Texts are numbered from 1 in the run, after the texts of the index that they are added to, so
//    a token's text number is its text's row in the index's statistics.
// 3. A token's running-word count is the run's running-word count at the text's start plus the
//    token's count in the text (the text's own tree counts from 0).

#include <cstdint>
#include <vector>

#include "platform/types.h"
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

    // Text file_number of the run starts: tree counts it (its words come here), reader reads it (the byte
    // positions of its buffers; may be null: offsets in the buffer are kept), running_words: the
    // run's running-word count before it.
    void TextStarts(TWordlistParentTree& tree, int32_t file_number, int64_t running_words,
                    const TBufferProcessor* reader);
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
    // The token held back goes to the index with the markers met after it.
    void Flush();

    TIndexHandler& fIndex;
    TIndexWordFeeder** fRegistered;
    TWordlistParentTree* fTree = nullptr;
    const TBufferProcessor* fReader = nullptr;
    int32_t fTextsBefore = 0;
    int32_t fFileNumber = 0;
    int64_t fRunningWordsAtStart = 0;
    int32_t fTokensOfText = 0;
    bool fOk = true;
    // The token held back (invariant 1).
    bool fHeld = false;
    UnicodeString fWord;
    int32_t fBytePosition = 0;
    int32_t fRunningWords = 0;
    uint8_t fFeatures = 0;
    // The markers handled since the token held back.
    std::vector<int32_t> fCodes;
};

// Fills the list from the types of a loaded index, in type order: each type (but, with
// using_stoplist, the words of the word-list tool's stop list) becomes an entry with its word,
// frequency and number of texts; the list's highest frequency follows. The list takes the
// Unicode flag and code page. Always true.
bool LoadedIndexData(TQBWordList& list, const TTypeIndexTree& DataSource, bool use_unicode,
                     uint16_t aCodepage, bool using_stoplist);

} // namespace phrasel
