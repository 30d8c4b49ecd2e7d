#pragma once
// Cutting the concordance line around a hit, and the places of the words around it.
//
// For every hit the per-file processor needs the line (the characters around the hit, cleaned
// for display), the kinds of those characters, the hit's place in the line (its midpoint), the
// words around the hit by position code (50 the hit, 49..0 to its left, 51..101 to its right),
// the windows in which context and exclusion words are looked for, the tags that stand in the
// line and the tag context of the hit. TConcordanceLineCutter builds them all from a prepared
// chunk's text and kinds, reusing its buffers from hit to hit; the processor owns one.
//
// Everything works on kinds, never on letters. Kinds are read in this order, since text-marker
// and kept-tag kinds carry class bits as well:
//   bit 0x8000           a text-marker tag (its low 11 bits name the marker)
//   bit 0x0800           markup (ignored, kept or tag-file tags): transparent inside a word
//   0x0200, or a bit of C1_ALPHA | C1_DIGIT   a word character
//   C1_PUNCT             punctuation (a barrier of level 1 between words)
//   anything else        a gap character
// A word runs from its first to its last word character; markup inside it belongs to it, markup
// at its edges to the gaps beside it (except the hit's own markup when the search word holds a
// tag).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/conc_entry.h"
#include "framework/headings.h"
#include "platform/types.h"
#include "text/pipeline_markup.h"
#include "text/search_engines.h"
#include "text/tag_handler.h"

namespace phrasel {

class TTagPositionsList;

// The number of position codes (0 .. 101).
inline constexpr int32_t kPositionCodes = 102;
// Lines are at most this long, so that every place in them fits the 16-bit fields of a record.
inline constexpr int32_t kMaxCharactersToSaveOnDisk = 32767;

// Kind values of the cut line.
inline constexpr uint16_t kKindKeptMarkup =
    0x0400; // ignored markup kept at the hit: shown, reported as a tag
inline constexpr uint16_t kKindIgnoredMarkup =
    0x0800; // ignored markup, dropped from the line away from the hit
// A character that the line leaves out.
inline constexpr char16_t kDroppedCharacter = 1;

// The barrier level of a text-marker kind: sentence end 2, paragraph end 3, heading end 4,
// section end 5, any other marker 0.
Tcollocates_stop_at_type BarrierLevelOfMarker(uint16_t kind);

// The chunk a line is cut from.
struct TLineSource {
    // The chunk's characters (without the NUL after them) and its kind array, which holds two more
    // entries than the characters (both 0). The window's tag-file markup is marked in these kinds.
    std::span<char16_t> text;
    std::span<uint16_t> kinds;
    // When tags_wanted, the tag handler marks the tag-file markup of the window in the chunk's
    // kinds (keep list, tag_clearing_max the most characters a tag may span).
    TPipelineMarkupHandler* tag_handler = nullptr;
    bool tags_wanted = false;
    int32_t tag_clearing_max = 0;
    // The first ignore-tag delimiter pair is defined: ignored markup away from the hit is dropped.
    bool blanking_ignored_markup = false;
};

// A window of the line, cut for a context or exclusion search.
struct TContextWindow {
    // Index in the line of the window's first character, and its characters.
    int32_t start = 0;
    int32_t length = 0;
    // Index in the window of the hit's first character.
    int32_t hit_offset = 0;
    // The window's text, zero-terminated until RestoreContextWindow.
    const char16_t* text = nullptr;

    UnicodeStringView View() const { return {text, static_cast<size_t>(length)}; }
};

class TConcordanceLineCutter {
public:
    // n: CharactersToSaveOnDisk.
    explicit TConcordanceLineCutter(int32_t n = 0);

    // Characters of a line (0 .. kMaxCharactersToSaveOnDisk); the line kinds get n + 2 entries.
    void SetCharactersToSaveOnDisk(int32_t n);
    int32_t CharactersToSaveOnDisk() const { return fCharactersToSaveonDisk; }

    // ---- Horizons as position codes (lowest = left code <= 50, highest = right code >= 50) ----
    TCollocSpanCodes colloc_spans;
    TCollocSpanCodes context_spans;
    TCollocSpanCodes exclusion_spans;
    // The concordance settings' barrier level for context windows (0: windows span the horizons).
    uint8_t context_barrier_level = 0;

    // ---- The line ----
    // Cuts the line around the hit at hit_index of the chunk (hit_characters long): at most
    // CharactersToSaveOnDisk characters with the hit at index N div 2, or nearer the start when
    // the text begins sooner; ignored markup dropped away from the hit, runs of spaces and line
    // breaks collapsed to one space, tag symbols shown as "<" and ">", and the line padded with
    // spaces to the characters taken. spaces_in_sw: the spaces of the item's search text. False
    // (an empty line, midpoint 0) when the hit lies outside the chunk.
    bool ExtractContextLine(const TLineSource& source, int32_t hit_index, int32_t hit_characters,
                            int32_t spaces_in_sw);
    // The line cut last (zero-terminated), its kinds (CharactersToSaveOnDisk + 2 entries, 0 past
    // the line), the index of the hit's first character in it, and the space characters inside
    // the hit beyond those of the search word.
    UnicodeStringView Line() const { return {fLine.data(), static_cast<size_t>(fLineLength)}; }
    std::span<const uint16_t> LineKinds() const {
        return std::span<const uint16_t>(ftemp_wchar_kinds)
            .first(static_cast<size_t>(fCharactersToSaveonDisk) + 2);
    }
    int32_t Midpoint() const { return fMidpoint; }
    int32_t ExtraSpaces() const { return fExtraSpaces; }
    // The line (with any context window put back), valid until the next cut. The cutter keeps
    // its own line, kinds and positions until the next cut, so the tag steps may come before or
    // after the line is stored (StoreLine).
    UnicodeStringView TakeLine();

    // ---- Word positions ----
    // Fills the position array from the line cut last, from the smallest of 45 and the three
    // left codes to the largest of 55 and the three right codes, and copies codes 45..55 into
    // rec.fixed_sort_positions; the codes beyond go into rec with the line (StoreLine).
    // sw_contains_a_tag: the hit's own markup belongs to the hit.
    void ComputeWordPositions(bool sw_contains_a_tag, TPhraselEntryRec& rec);
    // Puts the line (with any context window put back) and the places of the codes beyond 45 and
    // 55 that ComputeWordPositions found (other_left_collocs 44 first, other_right_collocs 56
    // first) into rec.conc_line, in one heap block. Before ComputeWordPositions of the line, the
    // line goes without places.
    void StoreLine(TPhraselEntryRec& rec);
    // Codes with no word have length 0 and start at the line's start (left) or end (right).
    const std::array<TSortInfoRec, kPositionCodes>& TempSortPositions() const {
        return fTempSortPositionsArray;
    }

    // ---- Context windows ----
    // Cuts the window from the word at left_code to the word at right_code; with a barrier level
    // above 0 the codes are first drawn in to the first barrier of that level on each side. The
    // character after the window is kept and replaced by 0 until RestoreContextWindow. False
    // when there is no line to cut from.
    bool BuildContextWindow(int32_t& left_code, int32_t& right_code, TContextWindow& window);
    void RestoreContextWindow();
    // Appends to rec.other_context_words one record per context-word hit found in window (hit
    // index in the window, its length in characters): the start and barrier of the word place
    // where the context word stands, its own length. Empties hits afterwards.
    void RecordContextWordPositions(const TContextWindow& window, TSearchFoundList& hits,
                                    TPhraselEntryRec& rec) const;

    // ---- Tags ----
    // Appends to list one record per tag run of the line kinds: ignored markup kept at the hit
    // (tag number 1024), tag-file tags (their 1-based number) and text markers (number 0x800 +
    // marker). Tag-file tags take their own colours, the others the default tag colours; the two
    // colours of each record are made to differ. Answers whether a tag-file tag is in the line.
    bool CollectTagPositions(TTagPositionsList& list, std::span<const TextTagRec> tagfile_tags);
    bool TagFileTagSeen() const { return fTagFileTagSeen; }
    // The default tag colours (foreground, background); read from the colour settings at creation.
    void SetDefaultTagColours(int32_t foreground, int32_t background);
    void LoadDefaultTagColours();

    // The tag context of the hit at byte_position of the text file: the nearest section or media
    // tag at or before it when section_starts is given (the chunk has such tags), else the
    // tag-file tags standing at or before the hit in the line (unique tags once, on tags each;
    // off tags passed over), put together nearest last.
    void ComputeTagContext(const TTagPositionsList& list, std::span<const TextTagRec> tagfile_tags,
                           const TSectionStartsList* section_starts, int64_t byte_position);
    const UnicodeString& CurrentTagContext() const { return fCurrent_tag_Context; }
    int32_t CurrentTagContextNearness() const { return fCurrent_tag_context_sw_nearness; }
    int32_t CurrentTagContextPtrpos() const { return fCurrent_tag_context_Ptrpos; }

private:
    // Empties the line; its kinds stay as they are until the next cut writes or clears them.
    void ClearLine();
    // Zeroes the line kinds from index from to the end of what the previous line wrote.
    void ClearKindsFrom(int32_t from);
    // The scanners over the line kinds.
    void ScanLeft(int32_t left_code, bool node_takes_markup);
    void ScanRight(int32_t right_code, bool node_takes_markup);
    int32_t LineEnd() const { return fLineLength; }

    int32_t fCharactersToSaveonDisk = 0;
    // The line: CharactersToSaveOnDisk characters and a terminator, fLineLength of them in use.
    std::vector<char16_t> fLine;
    int32_t fLineLength = 0;
    std::vector<uint16_t> ftemp_wchar_kinds;
    // The line kinds from here on are 0, so that a cut zeroes only what the last one wrote.
    int32_t fKindsInUse = 0;
    std::array<TSortInfoRec, kPositionCodes> fTempSortPositionsArray{};
    // The places beyond L5 of the line, nearest first, and the number of those beyond R5 (which
    // stand in fTempSortPositionsArray from code 56 on).
    std::array<TSortInfoRec, kSpanL5> fLeftPlaces{};
    int32_t fLeftPlacesCount = 0;
    int32_t fRightPlacesCount = 0;
    int32_t fMidpoint = 0;
    int32_t fExtraSpaces = 0;
    int32_t fHitCharacters = 0;
    bool fLineCut = false;
    // The compaction stored no kind that may be a tag's: the line's look for tags passes at once.
    bool fLineMayHoldTags = false;
    // The character replaced by the window's end.
    int32_t fWindowEnd = -1;
    char16_t fWindowSaved = 0;
    bool fTagFileTagSeen = false;
    int32_t fDefaultTagForeground = 0;
    int32_t fDefaultTagBackground = 0;
    int32_t fCurrent_tag_context_sw_nearness = 0;
    int32_t fCurrent_tag_context_Ptrpos = 0;
    UnicodeString fCurrent_tag_Context;
};

} // namespace phrasel
