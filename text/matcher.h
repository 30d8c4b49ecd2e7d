#pragma once
// The matcher and the small runtime services around it. They live in text/ because they work on
// search-word items and on scan buffers with their kind arrays.
//
// The matcher finds the next hit of a parsed search word at or after a position of a UTF-16 buffer
// and, as it scans, keeps the unit statistics (words, sentences, paragraphs, headings, sections)
// and the in-heading flag, calling the unit-end hook at every unit it closes. The hot path is a
// table look-up per kind and a vectorised scan for the first character of the word: no virtual
// call, allocation or locale look-up per character. docs/search-syntax.md tells users what each
// wildcard and symbol matches.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"
#include "text/search_stats.h"

namespace phrasel {

// ---- Internal symbol characters of a parsed search word ----------------------------------------

inline constexpr char16_t kSymAnyString = 21; // any stretch of up to kAnyStringMaxWords words
inline constexpr char16_t kSymTagEnd = 24;    // end of a tag (also in marked buffers)
inline constexpr char16_t kSymTagStart = 25;  // start of a tag (also in marked buffers)
inline constexpr char16_t kSymAnyWord = 26;   // exactly one word
inline constexpr char16_t kSymNumber = 27;    // "#": a number
inline constexpr char16_t kSymOneChar = 28;   // "?": one character
inline constexpr char16_t kSymAnyChars = 29;  // "*": any characters within a word
inline constexpr char16_t kSymLetter = 30;    // "^": one letter

// The most words the any-string symbol stands for.
inline constexpr int32_t kAnyStringMaxWords = 5;

// The typed characters of the any-word and any-string symbols (process-wide settings; "@" and
// "~" at start).
char16_t AnyWordSymbol();
void SetAnyWordSymbol(char16_t c);
char16_t AnyStringSymbol();
void SetAnyStringSymbol(char16_t c);
void ResetMatcherSettingsForTests();

// ---- Kind values written by pre-processing -----------------------------------------------------

inline constexpr uint16_t kKindNotText = 0x0800;      // markup: a removed, marked or kept tag
inline constexpr uint16_t kKindMarker = 0x8000;       // a text-marker tag
inline constexpr uint16_t kKindMarkerRest = 0x8800;   // the later characters of a marker tag
inline constexpr uint16_t kKindMarkerFirst = 0x8800;  // + 14..21: first character of marker n
inline constexpr uint16_t kKindSentenceEnd = 0x880F;  // also on an automatically found sentence end
inline constexpr uint16_t kKindInsideWord = 0x0200;   // a character allowed inside words
inline constexpr uint16_t kKindInsideNumber = 0x0204; // a character allowed inside numbers
inline constexpr uint16_t kKindBlanked = 0x0020;      // what BlankOutSomeBytesW writes

// ---- Parsing helpers of typed search words -----------------------------------------------------

// A protected character is typed between two double quotes ("*" stands for a literal asterisk).
// Parse_Retain replaces each protected character by a placeholder so that no translation touches
// it; Parse_Restore puts the characters back without their quotes.
struct TParseRetained {
    std::vector<char16_t> chars;
};
TParseRetained Parse_Retain(UnicodeString& s);
void Parse_Restore(UnicodeString& s, const TParseRetained& retained);
// Replaces every from by to; True when any was replaced.
bool Parse_Translate(UnicodeString& s, char16_t from, char16_t to);

// The five wildcard symbols that typed wildcards become, in the order they are translated.
inline constexpr std::array<char16_t, 5> tag_wildcards_converters = {kSymLetter, kSymNumber, kSymAnyChars,
                                                                     kSymOneChar, kSymAnyString};
// A tag (of a tag file or a text marker) with its wildcards "^", "#", "*", "?" and the any-string
// symbol turned into their symbols; protected characters stay as typed.
UnicodeString TagWildcardConverted(UnicodeStringView tag);

// ---- Buffer primitives -------------------------------------------------------------------------

// Index of the first c in text[from .. n), or -1; eight characters at a time.
int32_t FastCharPos(const char16_t* text, int32_t n, char16_t c, int32_t from = 0);
// Index of the first occurrence of what in text[from .. n), or -1 (also for an empty what).
int32_t FastStrPos(const char16_t* text, int32_t n, UnicodeStringView what, int32_t from = 0);
inline int32_t FastStrPosW(const char16_t* text, int32_t n, UnicodeStringView what, int32_t from = 0) {
    return FastStrPos(text, n, what, from);
}

// Sets count characters (or kind entries) to 0x0020: a blank in the text, a blank kind.
void BlankOutSomeBytesW(char16_t* p, int32_t count);
void BlankOutSomeBytesW(uint16_t* p, int32_t count);

// Characters of allowables that stand inside a word become word characters (kind 0x0200):
// always between two word characters; also after one (ending a word) when allow_at_right, and
// before one (beginning a word) when allow_at_left. Markup is never changed. The buffers are
// UTF-16 here, so use_unicode is kept for the callers' sake only.
void HandleMiddleChars(const char16_t* text, uint16_t* kinds, const char16_t* allowables,
                       int32_t allowables_count, int32_t characters, bool use_unicode, bool allow_at_right,
                       bool allow_at_left);
// When enabled, a full stop, comma, colon or Arabic decimal or thousands separator between two
// digits becomes part of the number (kind 0x0204), as in 3.14, 1,000 and 10:30.
void HandleMiddleCharsInNumbers(bool use_unicode, bool enabled, const char16_t* text, uint16_t* kinds,
                                int32_t characters);

// ---- The matcher -------------------------------------------------------------------------------

// Told at the end of every unit with its kind (TTextUnitKind), its number and its length in words.
using TUnitEndHook = std::function<void(int32_t unit_kind, int32_t unit_number, int32_t length_in_words)>;

// A search word compiled for matching: built once per search from its case copies and flags.
class TSearchPattern {
public:
    TSearchPattern() = default;
    // The copies are the upper-case, lower-case and title-case forms (all the same form for a
    // case-sensitive word); length is the length of the search text. Copies of another length
    // than the search text take no part. A word that is not case-sensitive compares by case
    // folding under the locale lcid: each character takes every character that folds as it does
    // (CaseFoldEquivalents), so that whatever one form finds, the others find too.
    TSearchPattern(UnicodeStringView upper, UnicodeStringView lower, UnicodeStringView title, int32_t length,
                   bool case_sensitive, bool word_start, bool word_end, uint32_t lcid = 0);

    // True when nothing can match (an empty word, or one made only of any-string symbols).
    bool Empty() const { return fElements.empty(); }

    // The most characters one position of a word accepts (the case forms of a letter).
    static constexpr size_t kMaxAlternativeChars = 4;

    enum class TElementType : uint8_t {
        etLiteral,
        etSpace,
        etAnyChars,
        etOneChar,
        etLetter,
        etNumber,
        etAnyWord,
        etAnyString
    };
    struct TElement {
        TElementType type = TElementType::etLiteral;
        bool in_tag = false;        // between a tag start and its end: characters compare as they are
        bool tag_symbol = false;    // the tag start or end symbol itself
        bool absorbs_space = false; // an any-string symbol that takes the space after it
        uint8_t alt_count = 0;
        std::array<char16_t, kMaxAlternativeChars> alts{};
    };
    const std::vector<TElement>& Elements() const { return fElements; }
    bool WordStart() const { return fWordStart; }
    bool WordEnd() const { return fWordEnd; }

private:
    std::vector<TElement> fElements;
    bool fWordStart = false;
    bool fWordEnd = false;
};

// A prepared buffer: text[0 .. characters) with kinds[0 .. kinds_count) at the same indexes.
struct TScanBuffer {
    const char16_t* text = nullptr;
    const uint16_t* kinds = nullptr;
    int32_t characters = 0;
    int32_t kinds_count = 0;
    // The buffer's first characters continue a word of the text before it (a chunk cut inside a
    // word): no word starts at index 0.
    bool starts_inside_word = false;
};

// Set bits of a 64-bit word, without a population-count instruction (not in every x86-64).
constexpr int32_t BitCount64(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int32_t>((x * 0x0101010101010101u) >> 56);
}

// Whether the processor runs AVX2 and the population count (checked once): the scans over text
// take their 256-bit forms then.
bool ProcessorHasAVX2();

// A character of this kind is part of a word (a letter, a digit, or a character allowed inside
// words), as the scans read the kind array.
bool IsWordCharacterKind(uint16_t kind);

// What the owner of a scan decides once per buffer.
struct TScanOptions {
    bool skip_punctuation = false; // punctuation between the words of a phrase is passed over
    bool skip_tags = false;        // markup is passed over between the characters of a hit
    // Whether the chunk holds sentence-end, paragraph-end, heading-end and section-end marker
    // tags. Without sentence-end markers, sentence ends are found from punctuation; without
    // paragraph-end markers, every line break ends a paragraph.
    std::array<bool, kTextUnitKinds> unit_ends_marked{};
    const TUnitEndHook* unit_end_hook = nullptr;
    // When set, the hook is called only for the unit kinds whose flag (indexed by kind) is set
    // now: a unit ends at every sentence, and most of them concern no one.
    const bool* unit_end_wanted = nullptr;
};

struct TScanHit {
    int32_t start = -1;         // index of the hit's first character
    int32_t exact_hit_len = 0;  // characters the search word matched
    int32_t hit_characters = 0; // the same, carried on to the end of a word the hit ends inside
};

// Finds the next hit at or after index from. Counts the statistics from `from` up to the hit (or
// to the buffer end when there is none), so that calls resuming one character after each hit
// count every character once. At a hit, stats.words is the number of words before it and the
// positions in the units are set. False when there is no hit.
bool FindNextHit(const TSearchPattern& pattern, const TScanBuffer& buffer, const TScanOptions& options,
                 int32_t from, TSearchStatsRec& stats, bool& in_heading, TScanHit& hit);

// The words FindNextHit counts from index 0 to the buffer's end when the buffer holds no hit:
// what a search that finds nothing leaves in the statistics' words (0 for an empty buffer).
int32_t WordsOfBufferWithoutHits(const TScanBuffer& buffer);

// False only when pattern surely matches nowhere in text[0 .. characters): the character of its
// literals that is rarest in running text stands there in none of its forms, or, when
// literals_adjacent (the buffer will hold no transparent markup, which a match passes over
// between two literals), nowhere with the run of literals around it in their forms. A pattern
// without literals may match anywhere (True).
bool PatternMayMatchIn(const TSearchPattern& pattern, const char16_t* text, int32_t characters,
                       bool literals_adjacent = false);

// The matcher in its call form: the search position and the characters left from it, the kind
// entry of that position, the first and last entries of the kind array, the three case copies
// and the length of the search text, the case-sensitive, word-start and word-end flags, the
// Unicode flag (buffers are UTF-16), punctuation and tag skipping, the two lengths of the hit,
// the statistics, the in-heading flag, the four marker switches, the unit-end hook and the locale
// whose case folding a word that is not case-sensitive compares by. Answers
// the address of the next hit, or nullptr.
const char16_t* NewFindWantedInBuffer(
    const char16_t* search_pos, int32_t chars_left, const uint16_t* kind_pos, const uint16_t* kinds_start,
    const uint16_t* kinds_end, UnicodeStringView upper, UnicodeStringView lower, UnicodeStringView title,
    int32_t sw_length, bool case_sensitive, bool word_start, bool word_end, bool buffer_in_unicode,
    bool skip_punctuation, bool skip_tags, int32_t& hit_characters, int32_t& exact_hit_len,
    TSearchStatsRec& stats, bool& in_heading, bool sentence_ends_marked, bool paragraph_ends_marked,
    bool heading_ends_marked, bool section_ends_marked, const TUnitEndHook* unit_end_hook = nullptr,
    uint32_t lcid = 0);

} // namespace phrasel
