#pragma once
// The word-counting tree of word-list making: it cuts the words out of each prepared buffer of a
// text, counts every word type (word and tag) with its frequency and the number of texts it occurs
// in, keeps the per-text and overall text statistics (tokens, word lengths, lengths of sentences,
// paragraphs, headings and sections, the standardised type/token chunks) and at the end walks the
// types, in their order, into the word list, applying the frequency limits and the user filter.
//
// TWordlistParentTree does the counting from a plain record of rules (TWordlistTreeRules);
// TWordlistTree takes the rules from its word-list document and the settings library, and walks
// into the document's word list.
//
// Invariants:
// 1. The types are counted in an open-addressing table (TWLTreeNode) keyed by the word, followed,
//    when the type has a tag, by a zero unit and the tag; a word holds no zero unit (the buffer's
//    terminator), so the keys' ordinal order is the order of word, then tag. The walk sorts the
//    types into that order: by UTF-16 units once the tree is UTF-16, else by the 8-bit forms in
//    the list's code page. There are no sentinel keys.
// 2. Unit starts (wd_contagems[1..4]) and the text's token count (wd_contagems[0]) are positions
//    in the current text, never rebased at a buffer's start, so a unit that spans buffers has its
//    whole length.
// 3. A standardisation chunk starts at the running token number run_ws_atTokenStart; a type was
//    counted in the current chunk when its last position lies after it.
// 4. Words are read in place in the buffer, which the tree does not change (it knows each word's
//    length, so it writes no terminators); a word is copied only when it is a new type, or when
//    its key differs from its characters in the buffer (blanked characters taken out, a tag, a cut).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "documents/text_statistics.h"
#include "framework/run_counter.h"
#include "platform/large_tables.h"
#include "platform/types.h"
#include "text/search_stats.h"
#include "wordlists/wordlist_plain_masks.h"

namespace phrasel {

class T_WholeWordlistHolder;
class TQBWordList;
class TUserFilterLibrary;

// The kinds the tree reads in a prepared buffer are the character-type bits (C1_DIGIT, C1_PUNCT,
// C1_ALPHA, C1_DEFINED: platform/charkinds.h) and the markup kinds (text/matcher.h): kKindNotText
// alone marks a blanked character (a removed tag's space), with other bits a kept tag's character;
// kKindMarkerRest on every character of a text marker but its first, which has kKindMarkerFirst +
// its code (14 sentence start .. 21 section end).

// The text units whose lengths the tree records (the index into wd_contagems).
enum TWLUnitLevel : int32_t { wl_sentence = 1, wl_paragraph = 2, wl_heading = 3, wl_section = 4 };

// The counters of the current text, cleared when a text starts.
struct TWLTree_rec {
    // Types first met in this text.
    int32_t this_files_entries = 0;
    // Types of the current standardisation chunk.
    int32_t valid_type_token_ratio_types = 0;
    // The current text's number (1-based).
    int32_t file_number = 0;
    int64_t old_run_ws_atFileStart = 0;
    // The running token number at the start of the current chunk.
    int64_t run_ws_atTokenStart = 0;
    // Tokens counted in the current chunk.
    int32_t token_counter = 0;
    int32_t numbers_removed_count = 0;
    // [0] the text's token count; [1] to [4] the token count at the last sentence, paragraph,
    // heading and section marker.
    std::array<int32_t, 5> wd_contagems{};
};

// The rules the tree counts by.
struct TWordlistTreeRules {
    int32_t min_word_length = 1;
    int32_t max_word_length = 50;
    // Longer words are kept whole instead of being cut to the maximum with "+".
    bool exact_word_length = false;
    // Numbers are counted as words; else each becomes "#" and counts as removed.
    bool numbers_included = false;
    // 2: a word is replaced by its tag (words without one are not counted).
    uint8_t tags_treatment = 0;
    // Words of the stop list are dropped as they are met.
    bool continuous_stoplist = false;
    bool case_sensitive = false;
    // Tokens per standardisation chunk.
    int32_t chunk_size = 1000;
    // The walk keeps the types whose frequency lies in min_frequency .. max_frequency.
    int32_t min_frequency = 1;
    int32_t max_frequency = INT32_MAX;
    uint32_t lcid = 0x0409;
    // The code page of 8-bit words (before the tree turns to UTF-16).
    uint16_t codepage = 1252;
};

// The node of one counted type: a slot of the open-addressing table of types (invariant 1). The
// key's units stand in the slot when there are at most kWLInlineUnits of them (zero-padded),
// else in the table's pool, the slot holding their offset; so a look-up of a short word touches
// one slot and nothing else.
inline constexpr size_t kWLInlineUnits = 12;
// A node takes three quarters of a cache line (a look-up touches one line or two), so that the
// table, at most half full, takes 96 bytes a type.
struct alignas(16) TWLTreeNode {
    // The low 32 bits of the key's hash (they place the key in a table of up to 2^32 slots).
    uint32_t tag = 0;
    // The key's units; 0 for an empty slot.
    uint32_t length = 0;
    char16_t units[kWLInlineUnits] = {};
    int32_t frequency = 0;
    int32_t n_files = 0;
    // The number of the last text the type was met in, and the low 32 bits of its running token
    // number there (a text's positions lie within 2^31 of each other, as its token count does).
    int32_t last_file = 0;
    uint32_t last_position = 0;
};
static_assert(sizeof(TWLTreeNode) == 48);

// A type of a compacted table (CompactTypes): what adding it to another table takes of its node.
struct TWLCompactType {
    uint32_t tag = 0;
    uint32_t length = 0;
    char16_t units[kWLInlineUnits] = {};
    int32_t frequency = 0;
    int32_t n_files = 0;
};
static_assert(sizeof(TWLCompactType) == 40);

// One type as the walk hands it on.
struct TWLWalkedType {
    UnicodeStringView word;
    UnicodeStringView tag;
    int32_t frequency = 0;
    int32_t n_files = 0;
};

// One type as the tree releases it (ReleasedTypes): its key (the word, then a zero unit and the
// tag when it has one) at key_at in the units released with it, its frequency and number of texts.
struct TWLReleasedType {
    uint32_t key_at = 0;
    uint32_t key_length = 0;
    int32_t frequency = 0;
    int32_t n_files = 0;
    // The type as the walk hands it on, its views into units.
    TWLWalkedType Walked(const UnicodeString& units) const;
};
static_assert(sizeof(TWLReleasedType) == 16);

// Released types a piece at a time: each piece's types and the units their keys lie in.
struct TWLReleasedPiece {
    std::vector<TWLReleasedType> types;
    UnicodeString units;
};

class TWordlistParentTree;

// Runs work(0) to work(shares - 1), the first on the calling thread and each other on a thread of
// its own; a failure of any of them goes on to the caller once all have ended.
void RunShares(int32_t shares, const std::function<void(int32_t)>& work);
// The first and last index of share number share of n things shared out in shares.
std::pair<size_t, size_t> ShareOf(size_t n, int32_t share, int32_t shares);

// Hears, in text order, every word the tree would add and every text marker it handles; while one
// is set the tree adds no word to its own table (a corpus index is made from what it hears).
class TWordlistWordHook {
public:
    virtual ~TWordlistWordHook() = default;
    // A word to add: its key (the word; with a tag, a zero unit and the tag after it), where it
    // starts in the buffer, the code of the marker that ended it (0 none, handled just before) and
    // whether a punctuation character ended it.
    virtual void WordMet(TWordlistParentTree& tree, UnicodeStringView key, int32_t offset, int32_t code,
                         bool punctuation) = 0;
    // A text marker handled (14 to 21).
    virtual void MarkerMet(int32_t code) = 0;
};

class TWordlistParentTree {
public:
    // The overall statistics record is copied in; the per-text one starts clear.
    TWordlistParentTree(const TWordlistTreeRules& rules, const one_text_stats_rec& overall);
    virtual ~TWordlistParentTree();
    TWordlistParentTree(const TWordlistParentTree&) = delete;
    TWordlistParentTree& operator=(const TWordlistParentTree&) = delete;

    // A text starts: Clearables are cleared, its number set (1-based) and its statistics record
    // cleared; the chunk goes on from the running token number.
    void StartText(int32_t file_number);
    // Counts one prepared buffer (characters units with kinds beside them, and two zero kinds
    // after them); words are cut in place. byte_position: the buffer's first byte in the file.
    // Always true.
    bool Processed_Buffer(char16_t* buffer, uint16_t* kinds, int32_t characters, int64_t byte_position,
                          bool is_unicode);
    // The buffer's counts of text markers of each code (14 to 21), before Processed_Buffer.
    void SetArrayOfTagsFound(const TTagsFoundArray& found) { ArrayOfTagsFound = found; }
    // The Unicode change of the text reader: a UTF-16 text turns the tree to UTF-16 (the words
    // are held as UTF-16 already, so only the flag and the lists change).
    void ConvertToUnicode(bool IsUnicode);
    virtual void SetUnicode(bool Value);
    // -1 no switch yet, 0 8-bit, 1 UTF-16.
    int32_t using_Unicode() const { return fusing_Unicode; }

    // The types in their order, each with its frequency and number of texts.
    void Traverse(const std::function<void(const TWLWalkedType&)>& visit) const;
    // The types in their order, copied out (their keys into units); the tree then forgets them
    // (as Clear) and lets its table go, so that what is made from the types need not share the
    // memory with the table.
    std::vector<TWLReleasedType> ReleasedTypes(UnicodeString& units);
    // The same, in pieces of at most types_a_piece types, so that each piece can go as soon as
    // what is made from it is made.
    std::vector<TWLReleasedPiece> ReleasedTypePieces(size_t types_a_piece);
    // Forgets every type (between batch results); the statistics stay.
    void Clear();
    // The text has ended: the tokens after the last marker of sentences, paragraphs and sections
    // (when there are any) make one more unit of each, in both records.
    void FinishTextUnits();
    // Adds the types counted in another tree (with the same rules: one text, or several
    // consecutive texts counted there in their order, all after the texts this tree holds) as
    // types of texts up to file_number, in the order that tree met them: each adds its frequency
    // and its number of texts. The statistics records are left alone. Answers the types new to
    // this tree.
    int32_t AddTextTypes(const TWordlistParentTree& text, int32_t file_number);
    // AddTextTypes for the types of one shard of the key space alone: those whose tag's top
    // shard_bits bits are shard (all of them with 0 bits). The trees of a run's shards, each given
    // every text's table in text order, hold together what AddTextTypes gives one tree, so that
    // the shards can be added to on threads of their own. Each type new to this tree gets its
    // place in the run's order first met in first_met (kept beside the tree's order first met):
    // table_number (the tables' count in the order they are given) in the high half, its place in
    // text's order in the low half. Answers the types new to this tree.
    int32_t AddShardTypes(const TWordlistParentTree& text, int32_t file_number, uint32_t shard, int32_t shard_bits,
                          uint32_t table_number, std::vector<uint64_t>& first_met);
    // Takes every type of the shards' trees (with their first_met, as AddShardTypes left them) into
    // this tree, which holds none, in the order first met across them: as if their tables had been
    // added to this tree one by one. The shards are left without types. The types are placed in
    // the table on up to threads threads (the calling one among them).
    void TakeShardTypes(const std::vector<TWordlistParentTree*>& shards,
                        const std::vector<std::vector<uint64_t>>& first_met, int32_t threads = 1);
    // The types counted: in the tree's own table; counting into another tree's, the types of the
    // current text.
    int32_t Counter() const { return fTypes == &fOwnTypes ? fOwnTypes.count : Clearables.this_files_entries; }
    // The types are counted into owner's table from now on (null: the tree's own again), so that
    // the texts of a group, each counted by a tree of its own (for its statistics), are counted in
    // one table, in their order (they must have the same rules). Not owned; owner's table must
    // outlive the counting, and its types are walked and added from owner.
    void CountTypesInto(TWordlistParentTree* owner) { fTypes = owner ? owner->fTypes : &fOwnTypes; }
    // A text is counted straight into this tree's table from now on (by a tree of its own that
    // counts into it: CountTypesInto), so that it can be taken back: the table notes how each type
    // it held already stood before the text first met it. The text's number must be above those
    // of the texts the table holds.
    void BeginTextCountedHere();
    // The text counted into this tree's table since BeginTextCountedHere stays: answers the types
    // it brought that are new to this tree (as AddTextTypes would have).
    int32_t KeepTextCountedHere(const TWordlistParentTree& text);
    // The text counted into this tree's table since BeginTextCountedHere is taken back: the
    // table's types, their counts and their order are as they were before it.
    void TakeBackTextCountedHere();
    // Not owned; null (the default) counts words in the table.
    void SetWordHook(TWordlistWordHook* hook) { fWordHook = hook; }
    // A tree that holds no types yet makes its table big enough for about this many, so that it
    // does not grow type by type to that size (the types counted do not depend on it).
    void ReserveTypes(int64_t types);
    // About how many types a text of this many bytes holds (a little under most texts' count).
    static int64_t TypesExpected(int64_t bytes);

    // The running token number (the number of words counted so far in the result, also the
    // position of a word).
    int64_t RunningTokens() const { return fRunningTokens; }
    void SetRunningTokens(int64_t v) { fRunningTokens = v; }

    const one_text_stats_rec& OverallStats() const { return fOverall_Stats; }
    one_text_stats_rec& OverallStats() { return fOverall_Stats; }
    const one_text_stats_rec& TempStats() const { return ftemp_stats; }
    one_text_stats_rec& TempStats() { return ftemp_stats; }
    const TWordlistTreeRules& Rules() const { return fRules; }
    bool has_defined_tags() const { return fhas_defined_tags; }

    TWLTree_rec Clearables;
    TTagsFoundArray ArrayOfTagsFound{};

    // ReleasedTypes, the same types in the same order, on up to threads threads (the calling one
    // among them): each thread copies out the types of a share of the table's slots and sorts
    // them, and the sorted shares are merged. The order is a strict one over distinct keys, so it
    // does not depend on how the types were shared out.
    std::vector<TWLReleasedType> ReleasedTypesOnThreads(UnicodeString& units, int32_t threads);
    // Once no more words are counted into the tree's own table: its types move, in the order
    // first met, into records of what adding them elsewhere (AddTextTypes) takes (some 40 % of
    // the nodes' bytes, in a power of two of bytes, so that one table's memory fits another's),
    // and the table goes; they are walked no longer, and nothing may be counted into the tree
    // again but after a Clear.
    void CompactTypes();

protected:
    one_text_stats_rec fOverall_Stats;
    one_text_stats_rec ftemp_stats;
    TWordlistTreeRules fRules;
    int32_t fusing_Unicode = -1;
    bool fhas_defined_tags = false;
    int64_t fRunningTokens = 0;

private:
    // One word or marker of a buffer as cut, before it is counted.
    struct TWordCut {
        // Made once a word: the members below are set (padded only where it is written), the
        // object is not cleared first as a value-initialised aggregate would be.
        TWordCut() {}
        // The marker code handled before the word (0 none).
        int32_t code = 0;
        // A word was cut (a token of the text), dropped by the stop list, a number made "#", cut
        // to the maximum length with "+", or a word that goes into the table.
        bool word = false;
        bool stoplisted = false;
        bool number_removed = false;
        bool cut_to_maximum = false;
        bool added = false;
        // Cut by the plain cut: a word of no marker, stop list or number, of a length the rules
        // keep, that goes into the table.
        bool plain = false;
        // The length the rules look at (without blanked and tag characters, before a cut).
        int32_t counted_length = 0;
        // The key: in the buffer (key_offset -1) or at key_offset in the batch's pool.
        int32_t key_offset = -1;
        const char16_t* key = nullptr;
        int32_t key_length = 0;
        uint64_t hash = 0;
        // A key of up to kWLInlineUnits units, zero-padded (set with the hash).
        char16_t padded[kWLInlineUnits];
        // Where the word starts in the buffer; a punctuation character ended it.
        int32_t start = 0;
        bool punctuation = false;
    };
    static constexpr size_t kCutsPerBatch = 64;

    // Cuts the next word or marker from position i of the buffer into fCuts; answers where
    // scanning goes on.
    int32_t CutNext(const char16_t* buffer, const uint16_t* kinds, int32_t n, int32_t i);
    // Cuts words and markers from position i into fCuts until the batch is full or the buffer
    // ends; answers where scanning goes on.
    int32_t CutBatch(const char16_t* buffer, const uint16_t* kinds, int32_t n, int32_t i);
    // Cuts the plain words from position i (no markup, marker or digit in or before them, lengths
    // the rules keep, no stop list, no tags for words) many characters at a time, as CutNext would
    // cut them, up to the first one that is not plain; answers where scanning goes on.
    int32_t CutPlainWords(const char16_t* buffer, const uint16_t* kinds, int32_t n, int32_t i);
    // Whether the plain cut applies under the rules (no stop list, no tags in the words' place).
    bool PlainRules() const { return !fRules.continuous_stoplist && fRules.tags_treatment != 2; }
    // Counts a batch's cuts in order; false when the stop level ends the buffer.
    bool CountCuts(const std::vector<TWordCut>& cuts, bool& inside_heading);
    // kEachWord: the stop level is looked at and a yield made a word.
    template <bool kEachWord>
    bool CountCutsOf(const std::vector<TWordCut>& cuts, bool& inside_heading);
    // The hash of a cut's key; a short key is also copied zero-padded into the cut. readable: the
    // kWLInlineUnits units from the key's start may all be read (the key's own and those after it).
    static uint64_t HashOfKey(TWordCut& cut, bool readable);
    // The hash of a short key from its zero-padded units as three 64-bit numbers, and its length.
    static uint64_t MixedShortKey(uint64_t a, uint64_t b, uint64_t c, size_t length);
    // The cut's hash (none while a word hook takes the words).
    void HashCut(TWordCut& cut, bool readable);
    // Hints for the memory of the units of a batch's long keys whose first slot (at hand by now)
    // holds a key of their hash bits and length.
    void PrefetchLongKeys(const std::vector<TWordCut>& cuts) const;
    // Adds one occurrence of a cut's key (its hash computed beforehand).
    void AddWord(const TWordCut& cut);
    void HandleMarker(int32_t code, bool& inside_heading);
    // x tokens as one more unit of a level, in both records (x above 0 only).
    void RecordUnit(int32_t level);
    void CloseChunk();
    // Writes the counts kept during a buffer into the records.
    void FlushBufferCounts();
    // Around each buffer, for a tree whose running token number is its document's.
    virtual void BufferStarting() {}
    virtual void BufferCounted() {}
    bool Stoplisted(const char16_t* word, int32_t length) const;

    // The node of a cut's key, a new one (frequency 0) when the key is new.
    TWLTreeNode& NodeOf(const TWordCut& cut);
    template <typename TType> UnicodeStringView KeyOf(const TType& type) const;
    // Adds count types of another table (AddTextTypes), the i-th at at(i).
    // Each type new to this tree is told to on_new with its i.
    template <typename TAt, typename TOnNew>
    int32_t AddTypesOf(const TWordlistParentTree& text, size_t count, TAt at, int32_t file_number, TOnNew on_new);
    // The nodes of the types in the walk's order (invariant 1).
    std::vector<const TWLTreeNode*> NodesInOrder() const;
    // Clear, and the table's memory given back.
    void ForgetTable();
    void GrowNodes();
    // The first count types (in the order first met) are placed again, in that order, in a table
    // of slots slots made anew; the types after them go.
    void PlaceTypesAgain(size_t count, size_t slots);
    // Asks for the memory of a node (the cache lines it lies on).
    static void PrefetchNode(const TWLTreeNode* node) {
        __builtin_prefetch(node);
        __builtin_prefetch(reinterpret_cast<const char*>(node) + sizeof(TWLTreeNode) - 1);
    }

    // The table of types, at most half full (in large pages where the system has them: the
    // look-ups go all over it), and the units of the longer keys.
    struct TTypeTable {
        std::vector<TWLTreeNode, TLargeTableAllocator<TWLTreeNode>> nodes;
        UnicodeString long_keys;
        int32_t count = 0;
        // The slot of each type, in the order first met (so that its types are added elsewhere
        // in that order without a pass over the whole table).
        std::vector<uint32_t> slots_in_order;
        // Once the table is compacted (CompactTypes): its types in the order first met, and no
        // nodes or slots.
        std::vector<TWLCompactType, TLargeTableAllocator<TWLCompactType>> compact;
        // A word counted into the table had a tag.
        bool tags = false;
        // While a text is counted in that may be taken back (BeginTextCountedHere): the table as
        // it was before, and each type it held then as it stood before the text first met it.
        struct TTypeBefore {
            uint32_t slot;
            int32_t frequency;
            int32_t n_files;
            int32_t last_file;
            uint32_t last_position;
        };
        bool noting = false;
        int32_t count_before = 0;
        size_t long_keys_before = 0;
        bool tags_before = false;
        std::vector<TTypeBefore> before;
    };
    TTypeTable fOwnTypes;
    // The table the types are counted in: the tree's own, or another tree's (CountTypesInto).
    TTypeTable* fTypes = &fOwnTypes;
    // The per-text word-length counts (0 to 50), written into ftemp_stats after every buffer.
    std::array<int32_t, 51> fWordLengths{};
    // The batch of cuts and the keys they hold; a word without its blanked characters.
    std::vector<TWordCut> fCuts;
    // The classes of the buffer's characters that the plain cut reads (MakePlainMasks).
    std::vector<TPlainMasks> fPlainMasks;
    // The records of fPlainMasks made so far for the buffer being cut; the scans to make them.
    int32_t fPlainMasksMade = 0;
    bool fPlainMasksAVX2 = false;
    UnicodeString fKeyPool;
    // The batch cut before, waiting to be counted, and its keys.
    std::vector<TWordCut> fWaitingCuts;
    UnicodeString fWaitingKeyPool;
    UnicodeString fWordScratch;
    TWordlistWordHook* fWordHook = nullptr;
};

// The tree of a word-list document: rules from the document's word-list settings and text
// settings and the settings library; the user filter ("WordlistChangeWord") when the settings
// ask for one; the walk into the document's word list.
class TWordlistTree : public TWordlistParentTree {
public:
    TWordlistTree(T_WholeWordlistHolder& holder, const one_text_stats_rec& overall);
    ~TWordlistTree() override;
    TWordlistTree(const TWordlistTree&) = delete;
    TWordlistTree& operator=(const TWordlistTree&) = delete;

    // The rules a document and the settings library give.
    static TWordlistTreeRules RulesOf(const T_WholeWordlistHolder& holder);

    // The tree and the word list and to UTF-16 (or back).
    void SetUnicode(bool Value) override;
    // Walks the types in their order into the word list: a type outside the frequency limits is
    // left out; the filter (when there is one) keeps, changes or drops it; a type whose word and
    // tag the list holds already (a changed word met again) adds its frequency to that entry,
    // else it becomes an entry. The list's highest frequency follows. Answers the entries made.
    // forget: the types are released (ReleasedTypes) before the entries are made, and the tree
    // holds none afterwards.
    int32_t WalkIntoWordList(bool forget = false);
    // WalkIntoWordList(true) with the types ordered and the entries made on up to threads threads
    // (the list itself is filled on the calling thread, in the same order); with a filter, or
    // one thread, WalkIntoWordList(true) itself.
    int32_t WalkIntoWordListOnThreads(int32_t threads);

    bool canUserFilter() const { return fUserFilter != nullptr; }
    T_WholeWordlistHolder& WLH() { return fWLH; }

private:
    // The running token number is the document's (its word-list settings, bytes 4 to 7).
    void BufferStarting() override;
    void BufferCounted() override;

    T_WholeWordlistHolder& fWLH;
    std::shared_ptr<TUserFilterLibrary> fUserFilter;
};

} // namespace phrasel
