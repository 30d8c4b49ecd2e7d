#pragma once
// Search words: typed search, context, exclusion and tag-context words parsed into items that the
// matcher can use (alternatives split at slashes, case and word-boundary markers taken off into
// flags, wildcards and tag delimiters turned into symbols, case copies made), the lists that hold
// them, and their file and stream forms (docs/formats.md, "Search-word files and streams").
// docs/search-syntax.md is the user's guide to what may be typed.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/containers.h"
#include "platform/streams.h"
#include "platform/text_settings_rec.h"
#include "platform/types.h"

namespace phrasel {

class TSearchAndDoEngine;
class TContextWordItems;

// A set of search flags held in one byte.
using TMySearchFlags = uint8_t;
inline constexpr TMySearchFlags kSFCaseSensitive = 0x04; // typed with "==" at an end
inline constexpr TMySearchFlags kSFWordStart = 0x10;     // a hit must begin at a word start
inline constexpr TMySearchFlags kSFWordEnd = 0x20;       // a hit must end at a word end

enum sw_copy_type : uint8_t { unchanged_copy = 0, upper_copy = 1, lower_copy = 2, title_copy = 3 };

// One alternative of a typed search word, parsed.
struct new_search_word_format_rec {
    UnicodeString typed_in_widestr;      // as typed after splitting, markers and context clause included
    UnicodeString search_text;           // what is matched: markers off, symbols in, trimmed
    std::array<UnicodeString, 4> copies; // indexed by sw_copy_type
    TMySearchFlags flags = 0;
    int32_t n_to_find = 0;           // hits wanted per searched buffer; 0 or less: no limit
    int32_t hits_found = 0;          // counted by the owner
    UnicodeString sw_context_needed; // the words after " context:="
    int32_t spaces_in_sw = 0;        // spaces in search_text
    int32_t spare = 0;
    bool ambiguous = false;        // search_text differs from the typed text, or holds a wildcard
    bool auto_lemma_added = false; // added as a form of a lemma
    bool copies_converted = false; // kept for the record's sake: buffers are UTF-16, no copy is converted
    bool has_context_word = false;
    bool achou_suficiente = false;
    bool contains_a_tag = false; // a tag delimiter became a tag symbol
    // The alternatives of one typed word share this number (each typed word has its own): a place
    // that two of them find gives one line.
    int32_t typed_word_number = 0;

    bool operator==(const new_search_word_format_rec&) const = default;
};

// The ignore-tag delimiters: six start characters and six end characters; 0 means none.
struct ignore_tag_type {
    std::array<char16_t, 6> starts{};
    std::array<char16_t, 6> ends{};
    bool operator==(const ignore_tag_type&) const = default;
};
ignore_tag_type IgnoreTagsOfTextSettings(const textsett_rec32& settings);

// Takes "==" off either end (case-sensitive) and one "*" off each end (no word start, no word end
// required); answers the flags.
TMySearchFlags ParseSearchWordFlags(UnicodeString& s);
// Turns the delimiters into the tag symbols 25 and 24; answers whether the text holds a tag.
bool ConvertIgnoreTagDelimitersToSymbols(const ignore_tag_type& ignore_tags, UnicodeString& s);
// A copy of s in which each "<" with a ">" somewhere after it becomes symbol 25 and the first such
// ">" symbol 24.
void ConvertAngleTagsToSymbols(UnicodeStringView s, UnicodeString& result);
// The title-case form: the first character of the upper-case form, then the lower-case form from
// its second character on.
UnicodeString TitleCaseCopy(UnicodeStringView upper, UnicodeStringView lower);
// Parses one alternative into an item (markers, context clause, symbols, case copies). With
// pre_checked the typed text is taken as it is, only its markers taken off.
new_search_word_format_rec ParseTypedSearchWord(UnicodeStringView alternative,
                                                const ignore_tag_type& ignore_tags, uint32_t lcid,
                                                bool pre_checked);

// Owns one item.
class TSWHolder {
public:
    explicit TSWHolder(new_search_word_format_rec d) : data(std::move(d)) {}
    new_search_word_format_rec data;
};

// The holders of one item list, in insertion order.
class TSWList {
public:
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    TSWHolder* Items(int32_t i) const {
        return i >= 0 && i < Count() ? fItems[static_cast<size_t>(i)].get() : nullptr;
    }
    void Insert(int32_t index, std::unique_ptr<TSWHolder> holder);
    void Move(int32_t from, int32_t to);
    void Clear() { fItems.clear(); }

private:
    std::vector<std::unique_ptr<TSWHolder>> fItems;
};

class TBaseSearchItems {
public:
    // CreateBlank: no tag delimiters, locale 0, no splitting at slashes.
    TBaseSearchItems() = default;
    TBaseSearchItems(const ignore_tag_type& ignore_tags, uint32_t lcid, bool split_at_slashes);
    virtual ~TBaseSearchItems();
    TBaseSearchItems(const TBaseSearchItems&) = delete;
    TBaseSearchItems& operator=(const TBaseSearchItems&) = delete;

    // Empties the items and the plain-word list; FromAFile becomes False.
    void Clear();
    int32_t Count() const { return fSearchWordList.Count(); }

    // Parses text into its alternatives and inserts them at index, in typed order. Alternatives
    // that leave nothing to search for (no character that a wildcard does not stand for, and
    // no "#", which finds numbers) are dropped; the answer is True even then. An alternative that searches for what an item or an
    // earlier alternative searches for already (the same work string, flags and context clause)
    // is merged into it (LastMerged counts them). More than kMaxAlternatives distinct
    // alternatives are refused: False, nothing inserted, and LastProblem says why.
    virtual bool InsertParsedSearchWords(int32_t index, UnicodeStringView text);
    bool AddASearchWord(UnicodeStringView s);
    // When exactly one item was added, it wants at most max_to_get hits.
    bool AddASearchWord(UnicodeStringView s, int32_t max_to_get);
    // When taken, the last item is marked as added for a lemma.
    bool AddASearchWord(UnicodeStringView s, bool auto_lemma);
    bool InsertASearchWordAtTop(UnicodeStringView s, bool use_any_lemmas);
    void MoveToTop(int32_t old_index);

    // Readers by index; an index out of range gives nullptr, a zero-filled item, 0 or "".
    new_search_word_format_rec* SearchWordPointer(int32_t i);
    const new_search_word_format_rec* SearchWordPointer(int32_t i) const;
    void GetSearchWordRec(int32_t i, new_search_word_format_rec& rec) const;
    void PutSearchWordRec(int32_t i, const new_search_word_format_rec& rec);
    int32_t HitsFound(int32_t i) const;
    int32_t SpacesInSearchWord(int32_t i) const;
    UnicodeString PlainSearchWord(int32_t i) const;
    // Refilled on each call; owned by this object.
    const TQBStringList<>& PlainSearchWords();
    UnicodeString AllTypedSearchWordsAsOne() const;
    // Index of the first item typed exactly as s, -1 if none. Yields once per item compared.
    int32_t TypeInIndexOf(UnicodeStringView s) const;
    // The alternatives of s, as the items would be split.
    TQBStringList<> TypeInParts(UnicodeStringView s) const;

    void ClearHits();
    void SetHits(const std::vector<int32_t>& hits);

    // One typed text per line, UTF-16 LE with a byte-order mark, CRLF. Written atomically; False
    // with *error naming the file when it can't be written.
    bool SaveToFile(UnicodeStringView filename, UnicodeString* error = nullptr) const;
    // Empties the items, then adds each non-empty line. False, with the items untouched, when the
    // file can't be read; else True when a line was taken (FromAFile then True).
    bool LoadFromFile(UnicodeStringView filename, UnicodeString* error = nullptr);
    // Int32 count, then each typed text as a counted string.
    bool SaveToStream(TQBStream& stream) const;
    // Replaces the items with exactly the items saved, in order (each typed text parsed again
    // with the current settings). False, with the items untouched, on a short or corrupt stream.
    bool ReadFromStream(TQBStream& stream);

    int32_t CurrentSearch() const { return fCurrentSearch; }
    void SetCurrentSearch(int32_t v) { fCurrentSearch = v; }
    uint32_t TheLCID() const { return fLCID; }
    void SetTheLCID(uint32_t v) { fLCID = v; }
    bool SplittingAtSlashes() const { return fSplitting_at_slashes; }
    void SetSplittingAtSlashes(bool v) { fSplitting_at_slashes = v; }
    bool FormatPreChecked() const { return fFormatPreChecked; }
    void SetFormatPreChecked(bool v) { fFormatPreChecked = v; }
    bool FromAFile() const { return fFrom_a_file; }
    const ignore_tag_type& IgnoreTags() const { return ignore_tags; }
    // The alternatives that the last insertion merged into others, those it dropped as leaving
    // nothing to search for, and why it was refused (empty when it was not).
    int32_t LastMerged() const { return fLastMerged; }
    int32_t LastDropped() const { return fLastDropped; }
    const UnicodeString& LastProblem() const { return fLastProblem; }

    // The most distinct alternatives one typed word may have: each is a search of every text.
    static constexpr int32_t kMaxAlternatives = 1000;

protected:
    // Called after items first .. first + count - 1 were added.
    virtual void ItemsAdded(int32_t /*first*/, int32_t /*count*/) {}
    // Inserts the alternatives without the subclass's refusal of a repeated typed text; merging
    // and the limit of alternatives apply only when merging (a word list read back keeps every
    // item it saved, so that item numbers stay right).
    bool InsertParsedSearchWordsPlain(int32_t index, UnicodeStringView text, bool merging);

    TQBStringList<> fPlainSWS;
    int32_t fCurrentSearch = 0;
    TSWList fSearchWordList;
    uint32_t fLCID = 0;
    bool fSplitting_at_slashes = false;
    bool fFormatPreChecked = false;
    bool fFrom_a_file = false;
    ignore_tag_type ignore_tags;
    int32_t fLastMerged = 0;
    int32_t fLastDropped = 0;
    UnicodeString fLastProblem;
    int32_t fTypedWords = 0; // typed words inserted so far, for typed_word_number
};

// The search words of a run.
class TSearchWordItems : public TBaseSearchItems {
public:
    TSearchWordItems();
    TSearchWordItems(const ignore_tag_type& ignore_tags, uint32_t lcid, bool split_at_slashes);
    ~TSearchWordItems() override;

    // Refused (False) when an item is typed exactly as the whole text.
    bool InsertParsedSearchWords(int32_t index, UnicodeStringView text) override;
    // has_context_word of item i; when True, HasAnyContextWords becomes True too.
    bool HasContextWord(int32_t i);

    // Made when the first item with its own context clause arrives.
    TSearchAndDoEngine* TempEngine() const { return ftempEngine.get(); }
    TContextWordItems* TempCWItems() const { return ftempCWItems.get(); }
    bool HasAnyContextWords = false;

protected:
    void ItemsAdded(int32_t first, int32_t count) override;

private:
    std::unique_ptr<TSearchAndDoEngine> ftempEngine;
    std::unique_ptr<TContextWordItems> ftempCWItems;
};

class TContextWordItems : public TBaseSearchItems {
public:
    using TBaseSearchItems::TBaseSearchItems;
    bool require_all_context_words = false; // every context word must be found
};

class TExclusionWordItems : public TBaseSearchItems {
public:
    using TBaseSearchItems::TBaseSearchItems;
};

class TTagContextWordItems : public TBaseSearchItems {
public:
    using TBaseSearchItems::TBaseSearchItems;
};

} // namespace phrasel
