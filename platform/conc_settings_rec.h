#pragma once
// The concordance settings record: the user's concordance choices together with the run counters
// and file flags that a document writes into its own copy. A concordance file holds it raw, so the
// byte offsets below are part of that format. Bytes without a field are carried unchanged.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "platform/fixed_record.h"
#include "platform/settings_store.h"
#include "platform/types.h"

namespace phrasel {

inline constexpr std::size_t kConcSettingsSize = 2580;
// The three typed word lists hold at most 80 characters (81 with the terminator).
inline constexpr std::size_t kConcWordsChars = 81;
// Sides of a horizon pair.
inline constexpr int32_t kHorizonLeft = 0;
inline constexpr int32_t kHorizonRight = 1;
// The ranges the settings file, the command line and the dialogs allow: horizons of collocates
// and context words (words each side), of clusters, and the characters kept of a line.
inline constexpr int32_t kMostHorizonWords = 50;
inline constexpr int32_t kMostClusterHorizonWords = 25;
inline constexpr int32_t kFewestLineCharacters = 10;
inline constexpr int32_t kMostLineCharacters = 32000;
// Sort stages 0, 1 and 2 (shown to the user as stages 1 to 3).
inline constexpr int32_t kConcSortStages = 3;

class TConcSettingsRec32 : public TFixedRecord<kConcSettingsSize> {
public:
    static constexpr std::size_t kSearchWordsOffset = 0;
    static constexpr std::size_t kExclusionWordsOffset = 162;
    static constexpr std::size_t kContextWordsOffset = 486;
    static constexpr std::size_t kEntriesWantedOffset = 648;
    static constexpr std::size_t kLinesTotalOffset = 652;
    static constexpr std::size_t kMergedTotalOffset = 656;
    static constexpr std::size_t kWordsProcessedOffset = 660;
    static constexpr std::size_t kCollocateHorizonsOffset = 1704;
    static constexpr std::size_t kContextHorizonsOffset = 1708;
    static constexpr std::size_t kClusterHorizonsOffset = 1714;
    static constexpr std::size_t kClusterMinimumFrequencyOffset = 1718;
    static constexpr std::size_t kClusterCaseSensitiveOffset = 1720;
    static constexpr std::size_t kPlotComputedOffset = 1723;
    static constexpr std::size_t kClustersComputedOffset = 1724;
    static constexpr std::size_t kPatternsComputedOffset = 1725;
    static constexpr std::size_t kCollocatesComputedOffset = 1726;
    static constexpr std::size_t kAssociationComputedOffset = 1729;
    static constexpr std::size_t kShowRawNumbersOffset = 1730;
    static constexpr std::size_t kCollocateStopListWantedOffset = 1731;
    static constexpr std::size_t kBlankingOffset = 1733;
    static constexpr std::size_t kExclusionFlagOffset = 1735;
    static constexpr std::size_t kContextFlagOffset = 1736;
    static constexpr std::size_t kCollocateStopAtOffset = 1737;
    static constexpr std::size_t kMinimumWordLengthOffset = 1738;
    static constexpr std::size_t kSWPaddedOffset = 1739;
    static constexpr std::size_t kCharactersToSaveOnDiskOffset = 1740;
    static constexpr std::size_t kMinimumFrequencyOffset = 1742;
    static constexpr std::size_t kDisplayOptionsOffset = 1744;
    static constexpr std::size_t kSortCodesOffset = 1745;
    static constexpr std::size_t kSortCaseSensitiveOffset = 1748;
    static constexpr std::size_t kSortStageUsedOffset = 1754;
    static constexpr std::size_t kContextBarrierLevelOffset = 1757;
    static constexpr std::size_t kClusterMinimumWordsOffset = 1758;
    static constexpr std::size_t kClusterMaximumWordsOffset = 1760;
    static constexpr std::size_t kAssociationMeasureOffset = 1762;
    static constexpr std::size_t kSearchWordsStoredOffset = 1763;
    static constexpr std::size_t kMinimumTextsOffset = 1765;
    static constexpr std::size_t kHideOptionsOffset = 1766;
    static constexpr std::size_t kShowFullFilenamePathOffset = 1768;
    static constexpr std::size_t kSkipPunctuationOffset = 1769;
    static constexpr std::size_t kMergeSearchWordsForCollocatesOffset = 1770;
    static constexpr std::size_t kCharactersForTextOnlyOffset = 1772;
    static constexpr std::size_t kLemmaSearchOffset = 1776;
    static constexpr std::size_t kLemmaFiguresShownOffset = 1777;
    static constexpr std::size_t kCaseSensitiveOffset = 1778;
    static constexpr std::size_t kTimelineComputedOffset = 1779;
    static constexpr std::size_t kStopListForLinesOffset = 1781;
    static constexpr std::size_t kPlotOption8Offset = 1782;
    static constexpr std::size_t kEntriesHoldTagFlagOffset = 1783;
    static constexpr std::size_t kAllowedWordGapOffset = 1784;

    // The typed search, exclusion and context words, each at most 80 characters.
    UnicodeString search_words() const { return GetWideText(kSearchWordsOffset, kConcWordsChars); }
    void Setsearch_words(UnicodeStringView v) { SetWideText(kSearchWordsOffset, kConcWordsChars, v); }
    UnicodeString exclusion_words() const { return GetWideText(kExclusionWordsOffset, kConcWordsChars); }
    void Setexclusion_words(UnicodeStringView v) { SetWideText(kExclusionWordsOffset, kConcWordsChars, v); }
    UnicodeString context_words() const { return GetWideText(kContextWordsOffset, kConcWordsChars); }
    void Setcontext_words(UnicodeStringView v) { SetWideText(kContextWordsOffset, kConcWordsChars, v); }

    // Lines wanted per search-word item.
    int32_t entries_wanted() const { return Get<int32_t>(kEntriesWantedOffset); }
    void Setentries_wanted(int32_t v) { Set<int32_t>(kEntriesWantedOffset, v); }
    int32_t lines_total() const { return Get<int32_t>(kLinesTotalOffset); }
    void Setlines_total(int32_t v) { Set<int32_t>(kLinesTotalOffset, v); }
    int32_t merged_total() const { return Get<int32_t>(kMergedTotalOffset); }
    void Setmerged_total(int32_t v) { Set<int32_t>(kMergedTotalOffset, v); }
    int32_t words_processed() const { return Get<int32_t>(kWordsProcessedOffset); }
    void Setwords_processed(int32_t v) { Set<int32_t>(kWordsProcessedOffset, v); }

    // Horizons in words, side kHorizonLeft or kHorizonRight.
    int16_t CollocateHorizons(int32_t side) const {
        return Get<int16_t>(kCollocateHorizonsOffset + Side(side));
    }
    void SetCollocateHorizons(int32_t side, int16_t v) {
        Set<int16_t>(kCollocateHorizonsOffset + Side(side), v);
    }
    int16_t context_horizons(int32_t side) const { return Get<int16_t>(kContextHorizonsOffset + Side(side)); }
    void Setcontext_horizons(int32_t side, int16_t v) {
        Set<int16_t>(kContextHorizonsOffset + Side(side), v);
    }
    int16_t cluster_horizons(int32_t side) const { return Get<int16_t>(kClusterHorizonsOffset + Side(side)); }
    void Setcluster_horizons(int32_t side, int16_t v) {
        Set<int16_t>(kClusterHorizonsOffset + Side(side), v);
    }

    int16_t cluster_minimum_frequency() const { return Get<int16_t>(kClusterMinimumFrequencyOffset); }
    void Setcluster_minimum_frequency(int16_t v) { Set<int16_t>(kClusterMinimumFrequencyOffset, v); }
    bool cluster_case_sensitive() const { return GetBool(kClusterCaseSensitiveOffset); }
    void Setcluster_case_sensitive(bool v) { SetBool(kClusterCaseSensitiveOffset, v); }

    // File flags: which derived lists a concordance file holds.
    bool plot_computed() const { return GetBool(kPlotComputedOffset); }
    void Setplot_computed(bool v) { SetBool(kPlotComputedOffset, v); }
    bool clusters_computed() const { return GetBool(kClustersComputedOffset); }
    void Setclusters_computed(bool v) { SetBool(kClustersComputedOffset, v); }
    bool patterns_computed() const { return GetBool(kPatternsComputedOffset); }
    void Setpatterns_computed(bool v) { SetBool(kPatternsComputedOffset, v); }
    bool collocates_computed() const { return GetBool(kCollocatesComputedOffset); }
    void Setcollocates_computed(bool v) { SetBool(kCollocatesComputedOffset, v); }
    bool association_computed() const { return GetBool(kAssociationComputedOffset); }
    void Setassociation_computed(bool v) { SetBool(kAssociationComputedOffset, v); }
    bool timeline_computed() const { return GetBool(kTimelineComputedOffset); }
    void Settimeline_computed(bool v) { SetBool(kTimelineComputedOffset, v); }

    bool ShowRawNumbers() const { return GetBool(kShowRawNumbersOffset); }
    void SetShowRawNumbers(bool v) { SetBool(kShowRawNumbersOffset, v); }
    bool collocate_stop_list_wanted() const { return GetBool(kCollocateStopListWantedOffset); }
    void Setcollocate_stop_list_wanted(bool v) { SetBool(kCollocateStopListWantedOffset, v); }
    bool Blanking() const { return GetBool(kBlankingOffset); }
    void SetBlanking(bool v) { SetBool(kBlankingOffset, v); }
    bool exclusion_flag() const { return GetBool(kExclusionFlagOffset); }
    void Setexclusion_flag(bool v) { SetBool(kExclusionFlagOffset, v); }
    uint8_t context_flag() const { return Get<uint8_t>(kContextFlagOffset); }
    void Setcontext_flag(uint8_t v) { Set<uint8_t>(kContextFlagOffset, v); }
    // Tcollocates_stop_at_type: 0 none, 1 punctuation, 2 sentence end ... 5 section end.
    uint8_t collocate_stop_at() const { return Get<uint8_t>(kCollocateStopAtOffset); }
    void Setcollocate_stop_at(uint8_t v) { Set<uint8_t>(kCollocateStopAtOffset, v); }
    uint8_t minimum_word_length() const { return Get<uint8_t>(kMinimumWordLengthOffset); }
    void Setminimum_word_length(uint8_t v) { Set<uint8_t>(kMinimumWordLengthOffset, v); }
    bool SWPadded() const { return GetBool(kSWPaddedOffset); }
    void SetSWPadded(bool v) { SetBool(kSWPaddedOffset, v); }
    uint16_t CharactersToSaveOnDisk() const { return Get<uint16_t>(kCharactersToSaveOnDiskOffset); }
    void SetCharactersToSaveOnDisk(uint16_t v) { Set<uint16_t>(kCharactersToSaveOnDiskOffset, v); }
    uint16_t minimum_frequency() const { return Get<uint16_t>(kMinimumFrequencyOffset); }
    void Setminimum_frequency(uint16_t v) { Set<uint16_t>(kMinimumFrequencyOffset, v); }

    // TConc_display_possibilities bits 0 to 7, and the five hide options (bits 0 to 4).
    uint8_t display_options() const { return Get<uint8_t>(kDisplayOptionsOffset); }
    void Setdisplay_options(uint8_t v) { Set<uint8_t>(kDisplayOptionsOffset, v); }
    uint8_t hide_options() const { return Get<uint8_t>(kHideOptionsOffset); }
    void Sethide_options(uint8_t v) { Set<uint8_t>(kHideOptionsOffset, v); }

    // Per sort stage 0..2: its sort code, case-sensitive flag and in-use flag.
    uint8_t sort_codes(int32_t stage) const { return Get<uint8_t>(kSortCodesOffset + Stage(stage)); }
    void Setsort_codes(int32_t stage, uint8_t v) { Set<uint8_t>(kSortCodesOffset + Stage(stage), v); }
    bool sort_case_sensitive(int32_t stage) const { return GetBool(kSortCaseSensitiveOffset + Stage(stage)); }
    void Setsort_case_sensitive(int32_t stage, bool v) {
        SetBool(kSortCaseSensitiveOffset + Stage(stage), v);
    }
    bool sort_stage_used(int32_t stage) const { return GetBool(kSortStageUsedOffset + Stage(stage)); }
    void Setsort_stage_used(int32_t stage, bool v) { SetBool(kSortStageUsedOffset + Stage(stage), v); }

    uint8_t context_barrier_level() const { return Get<uint8_t>(kContextBarrierLevelOffset); }
    void Setcontext_barrier_level(uint8_t v) { Set<uint8_t>(kContextBarrierLevelOffset, v); }
    int16_t cluster_minimum_words() const { return Get<int16_t>(kClusterMinimumWordsOffset); }
    void Setcluster_minimum_words(int16_t v) { Set<int16_t>(kClusterMinimumWordsOffset, v); }
    int16_t cluster_maximum_words() const { return Get<int16_t>(kClusterMaximumWordsOffset); }
    void Setcluster_maximum_words(int16_t v) { Set<int16_t>(kClusterMaximumWordsOffset, v); }
    // The association measure chosen, 0 to 5.
    uint8_t association_measure() const { return Get<uint8_t>(kAssociationMeasureOffset); }
    void Setassociation_measure(uint8_t v) { Set<uint8_t>(kAssociationMeasureOffset, v); }
    // File flag: 3 when the search words follow in the file.
    uint8_t search_words_stored() const { return Get<uint8_t>(kSearchWordsStoredOffset); }
    void Setsearch_words_stored(uint8_t v) { Set<uint8_t>(kSearchWordsStoredOffset, v); }
    uint8_t minimum_texts() const { return Get<uint8_t>(kMinimumTextsOffset); }
    void Setminimum_texts(uint8_t v) { Set<uint8_t>(kMinimumTextsOffset, v); }
    bool ShowFullFilenamePath() const { return GetBool(kShowFullFilenamePathOffset); }
    void SetShowFullFilenamePath(bool v) { SetBool(kShowFullFilenamePathOffset, v); }
    bool skip_punctuation() const { return GetBool(kSkipPunctuationOffset); }
    void Setskip_punctuation(bool v) { SetBool(kSkipPunctuationOffset, v); }
    bool merge_search_words_for_collocates() const { return GetBool(kMergeSearchWordsForCollocatesOffset); }
    void Setmerge_search_words_for_collocates(bool v) { SetBool(kMergeSearchWordsForCollocatesOffset, v); }
    int32_t CharactersForTextOnly() const { return Get<int32_t>(kCharactersForTextOnlyOffset); }
    void SetCharactersForTextOnly(int32_t v) { Set<int32_t>(kCharactersForTextOnlyOffset, v); }
    // The forms of each search word's lemma are searched too.
    bool lemma_search() const { return GetBool(kLemmaSearchOffset); }
    void Setlemma_search(bool v) { SetBool(kLemmaSearchOffset, v); }
    bool lemma_figures_shown() const { return GetBool(kLemmaFiguresShownOffset); }
    void Setlemma_figures_shown(bool v) { SetBool(kLemmaFiguresShownOffset, v); }
    bool case_sensitive() const { return GetBool(kCaseSensitiveOffset); }
    void Setcase_sensitive(bool v) { SetBool(kCaseSensitiveOffset, v); }
    bool stop_list_for_lines() const { return GetBool(kStopListForLinesOffset); }
    void Setstop_list_for_lines(bool v) { SetBool(kStopListForLinesOffset, v); }
    uint8_t plot_option_8() const { return Get<uint8_t>(kPlotOption8Offset); }
    void Setplot_option_8(uint8_t v) { Set<uint8_t>(kPlotOption8Offset, v); }
    // File flag: 1 when the lines carry their search-word tag flag.
    uint8_t entries_hold_tag_flag() const { return Get<uint8_t>(kEntriesHoldTagFlagOffset); }
    void Setentries_hold_tag_flag(uint8_t v) { Set<uint8_t>(kEntriesHoldTagFlagOffset, v); }
    // Below 0 off; otherwise a hit within this many words after the previous accepted hit is dropped.
    int32_t allowed_word_gap() const { return Get<int32_t>(kAllowedWordGapOffset); }
    void Setallowed_word_gap(int32_t v) { Set<int32_t>(kAllowedWordGapOffset, v); }

private:
    static std::size_t Side(int32_t side) {
        if (side != kHorizonLeft && side != kHorizonRight)
            throw std::out_of_range("horizon side is neither left nor right");
        return static_cast<std::size_t>(side) * 2;
    }
    static std::size_t Stage(int32_t stage) {
        if (stage < 0 || stage >= kConcSortStages)
            throw std::out_of_range("sort stage outside 0..2");
        return static_cast<std::size_t>(stage);
    }
};
static_assert(sizeof(TConcSettingsRec32) == kConcSettingsSize);

// The record a new installation starts from: collocate horizons 5 and 5, context horizons 10 and
// 10, clusters of 3 to 4 words within 2 words of the search word seen at least twice, one million
// lines per search word, 500 characters kept per line, sorted on the search word, then the first
// and second word to its right, case-insensitively; no word gap limit.
TConcSettingsRec32 DefaultConcSettings();

// The named fields of the record as the settings file writes them.
std::span<const TRecordField> ConcSettingsFields();

} // namespace phrasel
