#pragma once
// The tag handler: what to do with the markup of a text. It is the list of tags to keep (and
// owns the list of tags to exclude), holds the entity tags, the ignore-tag delimiters, the text
// markers and the select-within settings in prepared form, and runs the markup steps of the
// pre-processing pipeline over a chunk's text and kind array (TPipelineMarkupHandler).
//
// One handler is made by a tool's main window for its lifetime and shared by every buffer
// processor of the tool; ReloadTagLists brings it up to date with the settings before a run.
//
// Kinds written here: an excluded tag with its content becomes spaces of kind kKindNotText; a
// kept tag keeps its text and gets kind kKindFirstKeptTag + its index in the keep list (so the
// list is capped at kMaxTagsToKeep tags); an entity tag becomes its short form with the short
// form's kind, followed by spaces of kind kKindNotText. Section and media tags are recorded with
// their byte positions in the text file, through the chunk's offset map.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/types.h"
#include "text/media_tags.h"
#include "text/only_parts.h"
#include "text/pipeline_markup.h"
#include "text/tag_lists.h"
#include "text/text_markers.h"

namespace phrasel {

// The kind of the characters of kept tag i is kKindFirstKeptTag + i: it must keep bit 0x0800
// (not text) and stay below 0x1000, so a keep list holds at most kMaxTagsToKeep tags.
inline constexpr uint16_t kKindFirstKeptTag = 0x0801;
inline constexpr int32_t kMaxTagsToKeep = 0x1000 - kKindFirstKeptTag;
static_assert(kMaxTagsToKeep == 2047);

// One prepared tag of the keep or exclude list (in memory only).
struct TextTagRec {
    TStoredTagRec FromSwapFile;
    // The text looked for: the tag up to its first wildcard, or its opening part.
    UnicodeString compare_stringW;
    // The tag with its wildcards turned into internal symbols.
    UnicodeString copy_of_tag;
    // Between the first space and the end of the opening part.
    UnicodeString parameters_stringW;
    // Exclude tags: the closing part, from the first "</" on.
    UnicodeString compare_string_restW;
    bool delete_all_middle = false;
    // From the first wildcard to before the last character of the opening part.
    UnicodeString wildcard_widestring_section;
    // The character that ends a kept tag in the text.
    char16_t switch_off_wchar = 0;
    int32_t tag_comparison_length = 0;
    bool has_tag_wildcards = false;
    bool is_section_tag = false;
    // False for an entry that was left unprepared (an empty tag): it is never looked for.
    bool prepared = false;

    bool operator==(const TextTagRec&) const = default;
};

// Told of every kept or wildcard-excluded tag found: the kind array, the chunk's text, the tag's
// first character, the tag's length, whether the text counts as UTF-16 and the prepared tag.
// Answers the length to treat; 0 or less leaves the tag alone.
using TOnTagFoundHandler =
    std::function<int32_t(uint16_t* wchars, const char16_t* start, const char16_t* where,
                          int32_t length_of_tag, bool using_unicode, const TextTagRec& tag)>;

// The characters of p[0 .. length) with symbol 24 shown as ">", symbol 25 as "<" and every other
// character below 32 left out.
UnicodeString Above32PointerToWide(const char16_t* p, int32_t length);

// Which prepared tags may begin with a pair of characters. Built once per list; a look-up at a
// character of the text allocates nothing.
class TTagStartIndex {
public:
    // Indexes tags[i].compare (the prepared ones with a compare string).
    void Build(const std::vector<UnicodeString>& compares);
    void Clear();
    bool Empty() const { return fEmpty; }
    bool IsStarter(char16_t c) const {
        return !fStarters.empty() && ((fStarters[c >> 6] >> (c & 63)) & 1u) != 0;
    }

    // The tags whose compare string may begin at a character c0 followed by c1, ascending: those
    // of one character (single) and those whose first two characters are c0 c1 (pair).
    struct TCandidates {
        const std::vector<int32_t>* single = nullptr;
        const std::vector<int32_t>* pair = nullptr;
    };
    TCandidates Candidates(char16_t c0, char16_t c1) const;

private:
    // One bit a UTF-16 unit, made only for an index with tags: a run's worker handlers and the
    // jobs waiting for them mostly have none, and the 8 KB of three indexes a handler add up.
    std::vector<uint64_t> fStarters;
    std::unordered_map<char16_t, std::vector<int32_t>> fSingles;
    std::unordered_map<uint32_t, std::vector<int32_t>> fPairs;
    bool fEmpty = true;
};

class TTextTagHandler : public TTagsToKeepList, public TPipelineMarkupHandler {
public:
    // The keep list with these arguments, an exclude list with the same, the 12 ignore-tag
    // characters of the settings library's text settings.
    TTextTagHandler(TToolType ATool, uint32_t anLCID, uint16_t aCodepage);
    ~TTextTagHandler() override;

    // ---- Lists ----
    // Brings the handler up to date with the settings library: the logging switch and log file
    // when the library's logging settings changed since the handler last read them (so that
    // logging the user switched on, as with the command line's /log, holds over runs), the text
    // markers, ignore-tag delimiters and select-within settings, and each tag list that the
    // library reports as changed (loaded from its swap file when wanted, else emptied). AList is
    // the tool's entity-tag list.
    void ReloadTagLists(TTagsToTranslateList& AList);
    // The keep list from its swap file, prepared; False when the file is missing or not sound
    // (the list stays as it was and is prepared again), *error then naming the file.
    bool LoadFromSwapFile(UnicodeString* error = nullptr);
    bool LoadExcludeTagListFromSwapFile(UnicodeString* error = nullptr);
    // AList from its swap file, copied into the entity tags.
    bool LoadTranslationTagsFromSwapFile(TTagsToTranslateList& AList, UnicodeString* error = nullptr);
    // The eight text markers, the ignore-tag delimiters and the select-within settings.
    void LoadCurrentTextMarkers();

    // Prepares the keep list (capped at kMaxTagsToKeep entries; the user is told when it held
    // more) and the exclude list, and copies the entity tags of AList. The loads above end with
    // these; a caller that filled a list by hand calls them too.
    void PrepareTagsToKeep();
    void PrepareTagsToExclude();
    void PrepareTranslationTags(const TTagsToTranslateList& AList);

    // Empties the keep list and its prepared tags.
    void Clear() override;

    // ---- Settings in force ----
    bool HandlingOnlyPartsOfText() const override { return fOnlyParts.HandlingOnlyPartsOfText(); }
    bool HasMediaTags() const override { return fHasMediaTags; }
    bool HasSectionTags() const override { return fHasSectionTags; }
    UnicodeString UnwantedTags() const override { return fUnwantedTags; }
    void SetUnwantedTags(UnicodeStringView chars);
    uint64_t MarkupFingerprint() const override;

    // ---- The steps, per chunk ----
    void BeginChunk(const TMarkupChunk& chunk) override;
    bool HandleOnlyPartsOfText(char16_t* text, uint16_t* kinds, int32_t characters) override;
    void CheckBufferForTextMarkerTags(char16_t* text, uint16_t* kinds, int32_t characters) override;
    // Always answers 0.
    int32_t CheckBufferForTagFileMarkup(TTagHandleOperation operation, bool Storing_Section_Positions,
                                        char16_t* fStartOfText, uint16_t* wchars, int32_t aTag_clearingLimit,
                                        int32_t n_characters) override;
    int32_t CheckBufferForTranslationTags(char16_t* fStartOfText, uint16_t* p, int32_t n_characters) override;
    void BlankUnwantedTags(char16_t switch_on, char16_t switch_off, char16_t* text, uint16_t* kinds,
                           int32_t characters, int32_t span_limit) override;
    void MarkUnwantedTags(char16_t switch_on, char16_t switch_off, char16_t* text, uint16_t* kinds,
                          int32_t characters, int32_t span_limit) override;
    // Zeroes the current chunk's eight found-marker counts.
    void ClearArrayOfTagsPresent();

    // ---- Media ----
    // The media file and span of a concordance line's media tag (media_tags.h), handed to the
    // settings library when the file is found.
    TStringIntAndBoolean ProcessedMediaTags(UnicodeStringView aTag, UnicodeStringView source_text_filename,
                                            int32_t lines_per_row);

    // ---- State ----
    TTagsToDeleteList& ExcludeTagList() { return *FExcludeTagList; }
    const TTagsToDeleteList& ExcludeTagList() const { return *FExcludeTagList; }
    const TOnTagFoundHandler& PreProcessTagFoundHandler() const { return fTagFoundHandler; }
    void SetPreProcessTagFoundHandler(TOnTagFoundHandler h) { fTagFoundHandler = std::move(h); }
    bool Use_Unicode() const { return fUse_Unicode; }
    void SetUse_Unicode(bool v) { fUse_Unicode = v; }
    int64_t FileBytePos() const { return fFileBytePos; }
    TSectionStartsList* BufsSectionStarts() const { return fChunk.section_starts; }

    const std::vector<TextTagRec>& ArrayOfTagfileTags() const { return fTags[ttho_keep]; }
    const std::vector<TextTagRec>& ArrayOfTagFileExcludeTags() const { return fTags[ttho_exclude]; }
    const std::vector<TTranslateTagRec>& ArrayOfTranslationTagfileTags() const {
        return fArrayOfTranslationTagfileTags;
    }
    const std::vector<int32_t>& ArrayOfNoWildcards(TTagHandleOperation op) const { return fNoWildcards[op]; }
    const std::vector<int32_t>& ArrayOfHasWildcards(TTagHandleOperation op) const {
        return fHasWildcards[op];
    }
    const UnicodeString& TagStarterChars(TTagHandleOperation op) const { return ftag_starter_chars[op]; }
    const UnicodeString& TagEnderChars(TTagHandleOperation op) const { return ftag_ender_chars[op]; }
    const TTextMarkerTagArray& ArrayOfTextMarkers() const { return fArrayOfTextMarkers; }
    TOnlyPartsOfText& OnlyParts() { return fOnlyParts; }
    const TOnlyPartsOfText& OnlyParts() const { return fOnlyParts; }

protected:
    // Called after the keep list was loaded or emptied by ReloadTagLists.
    virtual void KeepTagsReloaded() {}
    // Rebuilds the look-up index of an operation's prepared tags.
    void IndexTags(TTagHandleOperation op);

    std::array<std::vector<TextTagRec>, 2> fTags;
    std::array<UnicodeString, 2> ftag_starter_chars;
    std::array<UnicodeString, 2> ftag_ender_chars;
    std::array<std::vector<int32_t>, 2> fNoWildcards;
    std::array<std::vector<int32_t>, 2> fHasWildcards;

private:
    void ResetPrepared(TTagHandleOperation op);
    void PrepareTagRecord(TTagHandleOperation op, const TStoredTagRec& stored, int32_t index);
    void CapTagsToKeep();
    // The length of the tag found at index i of the chunk, 0 when it is not to be handled.
    int32_t HandleOneTag(TTagHandleOperation op, int32_t t, char16_t* text, uint16_t* kinds, int32_t i,
                         int32_t n, int32_t limit);
    int64_t BytePositionOf(const char16_t* text, int32_t index) const;

    TOnTagFoundHandler fTagFoundHandler;
    UnicodeString fUnwantedTags;
    bool fUse_Unicode = false;
    std::unique_ptr<TTagsToDeleteList> FExcludeTagList;
    std::array<TTagStartIndex, 2> fIndex;
    // Exclude tags whose closing part was not found from a position on: no later search can find
    // it (per tag, the position; INT32_MAX when not known to be missing). Reused between chunks.
    std::vector<int32_t> fClosingMissingFrom;
    int64_t fFileBytePos = 0;
    bool fHasMediaTags = false;
    bool fHasSectionTags = false;
    std::vector<TTranslateTagRec> fArrayOfTranslationTagfileTags;
    TTagStartIndex fTranslationIndex;
    TTextMarkerTagArray fArrayOfTextMarkers{};
    TOnlyPartsOfText fOnlyParts;
    TOnlyPartsState fOnlyPartsState;
    // The chunk being prepared (valid during its steps only).
    TMarkupChunk fChunk;
    TTagsFoundArray fSpareMarkersFound{};
    // The settings library's logging switch and log file as last read (at construction, then by
    // ReloadTagLists).
    bool fLoggingSetting = false;
    UnicodeString fLogFileSetting;
};

// The concordance tool's handler: its keep tags are looked for in tags that the ignore-tag
// marking has already wrapped in the symbols 25 and 24.
class TPhraselTextTagHandler : public TTextTagHandler {
public:
    using TTextTagHandler::TTextTagHandler;

    // The keep starter becomes symbol 25 and the ender symbol 24; in every prepared keep tag the
    // first character of the compare string becomes symbol 25 and its last one, when it closes
    // the tag (">" or the end delimiter of the ignore-tag pair that the tag starts with), symbol
    // 24; every tag then ends at symbol 24.
    void ConvertToTag_on_in_sw_symbols();

protected:
    void KeepTagsReloaded() override { ConvertToTag_on_in_sw_symbols(); }
};

} // namespace phrasel
