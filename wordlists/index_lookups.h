#pragma once
// The look-ups of a corpus index loaded for analysis (TIndexLookups over a TIndexHandler): the
// type number of a word, every place of a word or phrase as jump places into the index's texts
// (the places an inter-tool request carries, shell/request_file.h), the words of a type
// sequence, the plain-text export of text and sentence lengths and of a word's positions, the
// summary of the mutual-information settings and the look-ups of lemma head words and variants.
// Word look-ups go through TIndexTypeList, the types sorted by word, built on the first look-up.
// The export's form is in docs/formats.md ("Corpus index export").
//
// Invariants:
// 1. A phrase is found only where all its words follow one another inside one text: a word that
//    ends its text (the text-end marker, or the next token in another text) ends the phrase
//    there. Every word of a phrase is compared, however long the phrase.
// 2. Token chains come from a file: a walk follows at most the type's frequency of links and
//    stops at a link that leaves the token records or leads to a token of another type. An index
//    loaded for analysis gives a word's places from those its handler grouped at the load
//    (TIndexHandler::PlacesOfType), which are its chain in a sound index.
// 3. The handler outlives the look-ups; the look-ups keep no pointer into the type tree.
// 4. A mapped token file is read only while it still holds every mapped record (a file cut short
//    by another program after the load is read as it is, and the look-up fails or finds less):
//    records are read in pieces, one check a piece, and a single record is checked on its own.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "documents/text_statistics.h"
#include "platform/containers.h"
#include "platform/streams.h"
#include "platform/types.h"
#include "wordlists/index_files.h"

namespace phrasel {

class TIndexHandler;

// A type record in a list.
struct TIndexTypeHolder {
    TIndexTypeRec data;
};

// A token with its index in the token records.
struct TTokenAndPlaceRec {
    int32_t index_place = -1;
    TTokensFileRec data;
};
struct TTokenAndPlaceRecHolder {
    TTokenAndPlaceRec data;
};
using TTokenRecAndPlaceList = std::vector<TTokenAndPlaceRecHolder>;

// The wildcard of a type sequence: the open slot of a phrase frame.
inline constexpr uint32_t kTypeSequenceWildcard = 0x0FFFFFFF;

// The types of an index sorted by word with the index's locale comparison (case counts only when
// the index was made case-sensitive).
class TIndexTypeList : public T3SortYieldingList<TIndexTypeHolder> {
public:
    explicit TIndexTypeList(TIndexHandler* anIndexHandler);

    // Frees every holder, yielding, and empties the list; the stream byte is cleared.
    void Clear() override;
    // The position of S in the sorted list, or -1. Yields at each step.
    int32_t Find(UnicodeStringView S) const;
    // -1, 0 or 1 for a before, equal to or after b in the list's order.
    int32_t CompareWords(UnicodeStringView a, UnicodeStringView b) const;

    // Stream form: Int32 count, one byte (0), then per type its six Int32 fields and its word as a
    // counted string. Reading replaces the list only when the whole list was read; False (and
    // *error saying why) otherwise.
    bool SaveToStream(TQBStream& Stream, UnicodeString* error = nullptr) const;
    bool ReadFromStream(TQBStream& Stream, UnicodeString* error = nullptr);
    // The items were added in the list's order (Sorted() is then True).
    void MarkSorted() { fSorted = true; }

    uint32_t TheLCID = 0;
    bool fCaseSensitive = false;
    TIndexTypeRec base_IndexTypeRec;
    TIndexHandler* pertenceA;
    uint8_t fStreamByte = 0;

protected:
    void SetBase(const TIndexTypeHolder& P, int32_t SortVar) override;
    int32_t Compare(const TIndexTypeHolder& item, int32_t SortVar) override;
};

class TIndexLookups {
public:
    // AHandler: loaded for analysis (mode 2). AStats: the index's statistics list, which names its
    // texts (may be null: texts are then named by number). Neither is owned.
    explicit TIndexLookups(TIndexHandler& AHandler, const TQBStatsList* AStats = nullptr);

    // (Re)builds SortedWords from the type tree.
    void SetupSortedWords();
    // The type number of w, or -1 when w is not in the index. SortedWords is built first when
    // there is none or the type tree has been loaded again since it was (LoadTypesForAnalysis).
    int64_t WordNumberFromWord(UnicodeStringView w);
    // Every token of w in token order with its index; empty when w is not in the index.
    TTokenRecAndPlaceList ListOfAllContextsToAWord(UnicodeStringView w);
    // Appends a place (text from 0, byte position) per token of w; nothing when w is unknown.
    void AddListOfAllContextsTo(UnicodeStringView w, TIndexJumpToList& AList);
    // The places where the words of w (split at blanks) follow one another inside a text
    // (invariant 1), at the first word's token. Empty for an empty phrase or an unknown word.
    TIndexJumpToList AllContextsOf(UnicodeStringView w);
    // The places of AllContextsOf(w) without copying those that stand ready: for a frequent word
    // (TIndexHandler::TextPlacesOfType) a view of the places the index keeps, valid until its
    // types are loaded again or the handler goes; else a view of own, which takes the places.
    std::span<const TIndexJumpTo> PlacesOf(UnicodeStringView w, TIndexJumpToList& own);
    // Token record where_in_index; False outside the records or on a read problem.
    bool IndexTokenRecFromN(int32_t where_in_index, TTokensFileRec& rec);
    // The words of the type numbers, separated by blanks, "*" for the wildcard. False (result the
    // words so far) at the first number with no word.
    bool TypeRecArrayToString(const std::vector<uint32_t>& nr, UnicodeString& result);
    // Writes the export (docs/formats.md "Corpus index export"): text lengths, and with stats 1
    // sentence lengths, and with aWord given its byte positions. False, with LastError, when the
    // index can't be read or the file can't be written (an older file of that name then stays).
    bool ExportData(UnicodeStringView aFilename, int32_t stats, UnicodeStringView aWord);
    // The summary of the index's mutual-information settings, its lines joined with CR LF.
    void MISettingsAsString(UnicodeString& result) const;
    // Adds the word, upper-cased, to ItemsToProcess (the words analysed when not all are).
    void AddToItemsToProcess(UnicodeStringView word);
    // The type number of a lemma's head word or of one of its variants, or -1 when it is absent.
    // Neither keeps anything.
    int64_t AddHeadWordToExtras(UnicodeStringView head_word, int32_t a_total);
    int64_t AddVariantToExtras(UnicodeStringView lemma_variant, int32_t afreq, int64_t head_word_number);

    const UnicodeString& LastError() const { return fLastError; }

    std::unique_ptr<TIndexTypeList> SortedWords;
    TQBStringList<> ItemsToProcess;
    // Tokens the stop list removed in the last mutual-information computation.
    int64_t stoplist_MI_words_found = 0;

private:
    // The token record at index, or False (invariant 2).
    bool ReadToken(int32_t index, TTokensFileRec& rec);
    // visit(index, record) for each token of type t in text order (invariant 2).
    template <class TVisit> void VisitTokensOf(uint32_t t, TVisit&& visit);
    // The same a piece at a time: visit_piece(indices, their records), pieces in text order.
    template <class TVisitPiece> void VisitPiecesOf(uint32_t t, TVisitPiece&& visit_piece);
    UnicodeString TextName(int32_t file_number) const;

    TIndexHandler& fHandler;
    const TQBStatsList* fStats;
    // The type tree's Loads when SortedWords was built.
    uint64_t fSortedLoads = 0;
    UnicodeString fLastError;
};

} // namespace phrasel
