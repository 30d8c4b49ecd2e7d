#pragma once
// The search loop: finds every hit of one parsed search word in a prepared UTF-16 buffer with its
// kind array and reports each hit to its owner through an event; the owner decides whether the
// hit counts. TSearchAndDoEngine serves a concordance run, the context checks and the search
// dialog; TAdditionalSearchAndDoEngine is the same loop for context and exclusion windows, without
// log lines; TWLSearchAndDo tests one short text against one search word.
//
// Each engine has its own start: a character index into its buffer (0 after every Prepare call,
// clamped to the buffer), so that a jump to a place in one text never moves another engine's scan.
// The unit-end hook is the engine's own as well: searches of context windows never reach the hook
// of the run's engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/conc_settings_rec.h"
#include "platform/containers.h"
#include "platform/types.h"
#include "text/matcher.h"
#include "text/search_stats.h"
#include "text/search_words.h"

namespace phrasel {

// One hit, as the found event receives it.
struct TSearchFound_Rec {
    const char16_t* start_of_text = nullptr;     // the buffer start
    const char16_t* start_of_memory = nullptr;   // the buffer start (same value)
    const char16_t* where_hit_started = nullptr; // first character of the hit
    int32_t percent_of_file = 0;                 // 0 to 100
    int32_t hit_pos_in_wchar_kinds = 0;          // index of the hit in the buffer and the kind array
    uint32_t FileBytePos = 0;                    // the engine's FileBytePos
    int32_t exact_hit_len = 0;                   // characters the search word matched
    int32_t hit_characters = 0;                  // characters of the hit (carried to a word's end)
    int32_t search_number = 0;                   // the engine's current_search_number
    int32_t hit_pos_in_characters = 0;           // same as hit_pos_in_wchar_kinds
    std::array<uint8_t, 20> spare{};
    // The statistics at the hit; heading number and word in heading are -1 outside a heading.
    TSearchStatsRec count_stats;
};

class TSearchAndDoEngine;

// Told each hit; False means the hit does not count.
using TSearchFoundEvent = std::function<bool(TSearchAndDoEngine& Sender, TSearchFound_Rec& SearchFound)>;
// Told the chunk's running statistics when a search ends.
using TWordCountEvent = std::function<void(TSearchAndDoEngine& Sender, TSearchStatsRec& Word_count)>;

// Raised when the loop or an event handler fails: "problem searching <file> for "<typed word>"".
// what() is UTF-8.
class ESearchProblem : public std::runtime_error {
public:
    explicit ESearchProblem(const std::string& message) : std::runtime_error(message) {}
};

// The compiled form of a search-word item that the engines search with (under the locale lcid).
TSearchPattern PatternOfItem(const new_search_word_format_rec& item, uint32_t lcid);

class TSearchAndDoEngine {
public:
    // buffer_details: a kind array the caller keeps for every buffer, or nullptr for the engine to
    // classify each buffer itself under lcid.
    TSearchAndDoEngine(bool ABufferInUnicode, bool ASearchWordsInUnicode, uint32_t AnLCID,
                       uint16_t* ABufferDetails);
    virtual ~TSearchAndDoEngine();
    TSearchAndDoEngine(const TSearchAndDoEngine&) = delete;
    TSearchAndDoEngine& operator=(const TSearchAndDoEngine&) = delete;

    // A zero-terminated buffer; classified by the engine unless the caller gave a kind array.
    void SetABuffer(const char16_t* b);
    // A chunk prepared by a buffer processor, with its kind array (first and last entry) and its
    // character count, taken as given. Tags are skipped.
    void PrepareForConcordancing(UnicodeStringView AFilename, const char16_t* AStartOfText,
                                 uint16_t* ABufferDetails, uint16_t* ABufferDetailsEnd,
                                 int32_t AComplete_file_Size, int32_t ABuffer_Characters,
                                 uint32_t ABufferStartPosInFile, bool ASkipPunctuation,
                                 TSearchFoundEvent ASearchFoundEvent, TWordCountEvent AWordCountEvent);
    // A short zero-terminated buffer such as a context window.
    void PrepareFirst(const char16_t* ABuffer, int32_t AComplete_file_Size, uint32_t ABufferStartPosInFile,
                      TSearchFoundEvent ASearchFoundEvent, TWordCountEvent AWordCountEvent);

    void SetArrayOfTagsFound(const TTagsFoundArray& anArrayOfTagsFound) {
        ArrayOfTagsFound = anArrayOfTagsFound;
    }
    // Zeroes the running statistics and leaves any heading.
    void ClearChunkTextStats();
    // Marks the characters of wide_allowables that stand inside words as word characters in the
    // kind array (HandleMiddleChars).
    void HandleAllowables(UnicodeStringView wide_allowables, bool allow_middles_at_right,
                          bool allow_middles_at_left);

    // Searches the buffer for every hit of item. False, without searching, when the engine has no
    // found event or no buffer, or the item is missing or has no search text; True otherwise.
    // The item is only read.
    bool SearchAndDo(const new_search_word_format_rec* item, int32_t item_num);
    bool SearchAndDo(const new_search_word_format_rec* item);
    // The loop ends after the current hit.
    void FoundEnough() { fChega = true; }
    void Cancel();

    // The buffer continues a word of the text before it (a chunk cut inside a word), so no word
    // starts at its first character; false after each Prepare.
    void SetBufferStartsInsideWord(bool v) { fStartsInsideWord = v; }
    // Where SearchAndDo begins: a character index, clamped to the buffer; 0 after each Prepare.
    void SetSearchStart(int32_t character_index) { fSearchStart = character_index < 0 ? 0 : character_index; }
    int32_t SearchStart() const { return fSearchStart; }
    // Told of every unit the matcher closes while this engine scans; with wanted (flags indexed
    // by unit kind, kept by the caller for as long as the hook), only of those whose kind's flag
    // is set at the unit's end: the caller vouches that the others would change nothing.
    void SetUnitEndHook(TUnitEndHook hook, const bool* wanted = nullptr) {
        fUnitEndHook = std::move(hook);
        fUnitEndWanted = wanted;
    }
    bool InHeading() const { return fInHeading; }

    int32_t BufferLength() const { return fBuffer_Characters; }
    const char16_t* Buffer() const { return fBuffer; }
    const uint16_t* BufferDetails() const { return fBufferDetails; }
    bool Cancelled() const { return fCancelled; }
    // The text's characters take two bytes each in its file; the basis of the percentages.
    bool BufferInUnicode() const { return fBufferInUnicode; }
    void SetBufferInUnicode(bool v) { fBufferInUnicode = v; }
    bool SearchWordsInUnicode() const { return fSearchWordsInUnicode; }
    void SetSearchWordsInUnicode(bool v) { fSearchWordsInUnicode = v; }
    uint32_t TheLCID() const { return fLCID; }
    void SetTheLCID(uint32_t v) { fLCID = v; }
    const UnicodeString& ReplaceText() const { return fReplace_text; }
    void SetReplaceText(UnicodeStringView v) { fReplace_text = UnicodeString(v); }
    const TConcSettingsRec32& ConcordanceSettings() const { return fConcordanceSettings; }
    void SetConcordanceSettings(const TConcSettingsRec32& v) { fConcordanceSettings = v; }
    const UnicodeString& Filename() const { return fFilename; }
    void SetFilename(UnicodeStringView v) { fFilename = UnicodeString(v); }
    bool SkipPunctuation() const { return fSkipPunctuation; }
    void SetSkipPunctuation(bool v) { fSkipPunctuation = v; }
    int32_t HitsReported() const { return fHits_found; }

    TSearchStatsRec ThisFileChunk_Stats;
    int32_t current_search_row = 0;
    int32_t current_search_number = 0;
    bool IsAdditionalEngine = false;
    TTagsFoundArray ArrayOfTagsFound{};
    uint32_t FileBytePos = 0;

protected:
    // The kinds of the current buffer as the matcher reads them.
    TScanBuffer ScanBuffer() const;
    TScanOptions ScanOptions(bool skip_tags) const;
    void ReleaseOwnKinds();

    TWordCountEvent fWordCountEvent;
    TSearchFoundEvent fSearchFoundEvent;
    uint16_t* fBufferDetails = nullptr;
    uint16_t* fBufferDetailsEnd = nullptr;
    const char16_t* fBuffer = nullptr;
    int32_t fHits_found = 0;
    int32_t fComplete_file_size = 0;
    int32_t fBuffer_Characters = 0;
    bool fChega = false;
    bool fSkipPunctuation = false;
    bool fSkipAnyTags = false;
    bool fCancelled = false;
    bool fPreAssigned = false;
    bool fReady = false;
    bool fLowestJumpToChanged = false;
    bool fSearchWordsInUnicode = false;
    bool fBufferInUnicode = false;
    UnicodeString fReplace_text;
    uint32_t fLCID = 0;
    TConcSettingsRec32 fConcordanceSettings;
    UnicodeString fFilename;
    int32_t fSearchStart = 0;
    bool fStartsInsideWord = false;
    bool fInHeading = false;
    TUnitEndHook fUnitEndHook;
    const bool* fUnitEndWanted = nullptr;
    std::vector<uint16_t> fOwnKinds;

private:
    void LogStart(const new_search_word_format_rec& item, const UnicodeString* copies, int32_t pos) const;
    void LogHit(const TSearchFound_Rec& found, int32_t done, int32_t left) const;
    int32_t PercentOfFile(int32_t hit_index) const;
};

class TAdditionalSearchAndDoEngine : public TSearchAndDoEngine {
public:
    TAdditionalSearchAndDoEngine(bool ABufferInUnicode, bool ASearchWordsInUnicode, uint32_t AnLCID,
                                 uint16_t* ABufferDetails);
};

// Tests one short text (set with SetABuffer) against one search word.
class TWLSearchAndDo : public TSearchAndDoEngine {
public:
    using TSearchAndDoEngine::TSearchAndDoEngine;

    // A case-sensitive word is used as it is; otherwise its upper-case, lower-case and title-case
    // forms under the engine's locale.
    void SetSearchWord(UnicodeStringView aSearchWord, TMySearchFlags AFlags);
    // True when the search word occurs in the buffer (one matcher call, tags not skipped).
    bool QuickSearchFoundIgnoringTags();

    UnicodeString lo_copy;
    UnicodeString title_copy;
    UnicodeString search_text;
    TMySearchFlags flags = 0;

private:
    std::vector<uint16_t> fBufferPWChar;
};

// The hits of a window, as the context check keeps them.
class TSearchFoundHolder {
public:
    explicit TSearchFoundHolder(const TSearchFound_Rec& d) : fData(d) {}
    TSearchFound_Rec fData;
};

// Sorts hits by their distance from the buffer start.
class TSearchFoundList : public T3SortYieldingList<TSearchFoundHolder> {
protected:
    void SetBase(const TSearchFoundHolder& p, int32_t SortVar) override;
    int32_t Compare(const TSearchFoundHolder& item, int32_t SortVar) override;

private:
    std::ptrdiff_t fBase = 0;
};

} // namespace phrasel
