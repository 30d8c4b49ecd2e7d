/*
 * Supplies the starting values of a concordance settings record and the table that names its
 * fields for the settings file. DefaultConcSettings fills a record through its setters, while
 * kConcFields describes the same bytes from outside, by name, offset and kind. Both rely on the
 * offsets in TConcSettingsRec32, so the layout is fixed in that class alone. The table is constant
 * and shared, and ConcSettingsFields hands out a view of it rather than a copy.
 */
#include "platform/conc_settings_rec.h"

namespace phrasel {

// Fields without a setter call here, such as the typed words and the file flags, keep whatever a
// newly built record holds.
TConcSettingsRec32 DefaultConcSettings() {
    TConcSettingsRec32 r;
    r.Setentries_wanted(1000000);
    // The side picks one of two neighbouring 16-bit values, 2 bytes apart: the left collocate
    // horizon lies at byte 1704 and the right one at 1706. A side other than these two throws.
    r.SetCollocateHorizons(kHorizonLeft, 5);
    r.SetCollocateHorizons(kHorizonRight, 5);
    r.Setcontext_horizons(kHorizonLeft, 10);
    r.Setcontext_horizons(kHorizonRight, 10);
    // Around a one-word hit, 2 words each side give a span of 5 words, so the longest cluster
    // wanted below, 4 words, still fits in it.
    r.Setcluster_horizons(kHorizonLeft, 2);
    r.Setcluster_horizons(kHorizonRight, 2);
    r.Setcluster_minimum_frequency(2);
    r.Setcluster_minimum_words(3);
    r.Setcluster_maximum_words(4);
    // This field is an unsigned 16-bit number, which still holds the upper limit of 32000;
    // CharactersForTextOnly has the same limits but is 32 bits wide.
    r.SetCharactersToSaveOnDisk(500);
    r.Setminimum_frequency(1);
    r.Setminimum_texts(1);
    r.SetCharactersForTextOnly(80);
    // Sort on the search word (code 5 of the L5..R5 word codes 0..10), then R1 and R2.
    r.Setsort_codes(0, 5);
    // Codes count on from the search word, so R1 is 6 and R2 is 7; by the same count L1 would be 4
    // and R5 would be 10.
    r.Setsort_codes(1, 6);
    r.Setsort_codes(2, 7);
    // A sort code doesn't tell whether its stage is in use, as 0 is itself a valid code (L5). The
    // separate flags, one byte per stage at 1754 to 1756, must therefore be set as well.
    for (int32_t stage = 0; stage < kConcSortStages; ++stage)
        r.Setsort_stage_used(stage, true);
    // The value has to be below 0 to switch the limit off, because 0 already counts as a gap.
    r.Setallowed_word_gap(-1);
    return r;
}

namespace {

using K = TFieldKind;
using C = TConcSettingsRec32;

// Each entry gives name, offset, kind, number of elements and description, then for some fields
// the least and greatest value. The number counts elements, not bytes: 81 wide characters take 162
// bytes, so exclusion_words starts at 162. Kind and number must agree with the accessors of the
// record: two fkInt16 at 1704 fill 1704 to 1707, and context_horizons follows at 1708. Entries
// stand in ascending order of offset, with gaps where bytes have no field. The settings file uses
// these names, so renaming one changes what that file holds.
constexpr TRecordField kConcFields[] = {
    {"search_words", C::kSearchWordsOffset, K::fkWideText, kConcWordsChars,
     "the typed search words (80 characters)"},
    {"exclusion_words", C::kExclusionWordsOffset, K::fkWideText, kConcWordsChars,
     "the typed exclusion words"},
    {"context_words", C::kContextWordsOffset, K::fkWideText, kConcWordsChars, "the typed context words"},
    {"entries_wanted", C::kEntriesWantedOffset, K::fkInt32, 1, "lines wanted per search word (1 up)", 1,
     INT32_MAX},
    {"lines_total", C::kLinesTotalOffset, K::fkInt32, 1, "run counter: lines after a merge"},
    {"merged_total", C::kMergedTotalOffset, K::fkInt32, 1, "run counter: summed on merge"},
    {"words_processed", C::kWordsProcessedOffset, K::fkInt32, 1, "run counter: words read so far"},
    {"collocate_horizons", C::kCollocateHorizonsOffset, K::fkInt16, 2,
     "collocate horizon in words (0..50): left, right", 0, kMostHorizonWords},
    {"context_horizons", C::kContextHorizonsOffset, K::fkInt16, 2,
     "context-word horizon in words (0..50): left, right", 0, kMostHorizonWords},
    {"cluster_horizons", C::kClusterHorizonsOffset, K::fkInt16, 2,
     "cluster horizon in words (0..25): left, right", 0, kMostClusterHorizonWords},
    {"cluster_minimum_frequency", C::kClusterMinimumFrequencyOffset, K::fkInt16, 1,
     "clusters seen fewer times are not listed"},
    {"cluster_case_sensitive", C::kClusterCaseSensitiveOffset, K::fkBool, 1,
     "clusters are counted case-sensitively"},
    {"plot_computed", C::kPlotComputedOffset, K::fkBool, 1, "file flag: plot list present"},
    {"clusters_computed", C::kClustersComputedOffset, K::fkBool, 1, "file flag: cluster list present"},
    {"patterns_computed", C::kPatternsComputedOffset, K::fkBool, 1, "file flag: patterns list present"},
    {"collocates_computed", C::kCollocatesComputedOffset, K::fkBool, 1, "file flag: collocate list present"},
    {"association_computed", C::kAssociationComputedOffset, K::fkBool, 1,
     "file flag: collocate associations computed"},
    {"show_raw_numbers", C::kShowRawNumbersOffset, K::fkBool, 1,
     "positions in sentences etc. as raw numbers, not per cent"},
    {"collocate_stop_list_wanted", C::kCollocateStopListWantedOffset, K::fkBool, 1,
     "collocates are checked against the stop list"},
    {"blanking", C::kBlankingOffset, K::fkBool, 1, "the search word is blanked in displayed lines"},
    {"exclusion_flag", C::kExclusionFlagOffset, K::fkBool, 1, "exclusion words are tested"},
    {"context_flag", C::kContextFlagOffset, K::fkUInt8, 1, "context words are tested (0 no)"},
    {"collocate_stop_at", C::kCollocateStopAtOffset, K::fkUInt8, 1,
     "collocate spans stop at: 0 nothing, 1 punctuation, 2 sentence, 3 paragraph, 4 heading, 5 section"},
    {"minimum_word_length", C::kMinimumWordLengthOffset, K::fkUInt8, 1,
     "collocates need at least this length, patterns more"},
    {"sw_padded", C::kSWPaddedOffset, K::fkBool, 1, "the search word is padded in the display"},
    {"characters_to_save_on_disk", C::kCharactersToSaveOnDiskOffset, K::fkUInt16, 1,
     "characters of context kept per line (10..32000)", kFewestLineCharacters, kMostLineCharacters},
    {"minimum_frequency", C::kMinimumFrequencyOffset, K::fkUInt16, 1,
     "collocates and patterns seen fewer times are not listed"},
    {"display_options", C::kDisplayOptionsOffset, K::fkUInt8, 1,
     "display bits: 1 tag file tags, 8 sentence only, 16 tag string only"},
    {"sort_codes", C::kSortCodesOffset, K::fkUInt8, 3,
     "sort code of stages 1, 2, 3 (0..10: L5..R5, 5 the search word)"},
    {"sort_case_sensitive", C::kSortCaseSensitiveOffset, K::fkBool, 3, "per sort stage: case-sensitive"},
    {"sort_stage_used", C::kSortStageUsedOffset, K::fkBool, 3, "per sort stage: in use"},
    {"context_barrier_level", C::kContextBarrierLevelOffset, K::fkUInt8, 1,
     "context windows are cut at this barrier (0 not cut)"},
    {"cluster_minimum_words", C::kClusterMinimumWordsOffset, K::fkInt16, 1,
     "fewest words in a cluster (2..50)", 2, kMostHorizonWords},
    {"cluster_maximum_words", C::kClusterMaximumWordsOffset, K::fkInt16, 1, "most words in a cluster"},
    {"association_measure", C::kAssociationMeasureOffset, K::fkUInt8, 1,
     "0 mutual information, 1 MI3, 2 Z score, 3 T score, 4 log likelihood, 5 Dice"},
    {"search_words_stored", C::kSearchWordsStoredOffset, K::fkUInt8, 1,
     "file flag: 3 when the search words follow"},
    {"minimum_texts", C::kMinimumTextsOffset, K::fkUInt8, 1,
     "collocates found in fewer texts are not listed"},
    {"hide_options", C::kHideOptionsOffset, K::fkUInt8, 1, "hide bits 0..4 (commands 117 to 121)"},
    {"show_full_filename_path", C::kShowFullFilenamePathOffset, K::fkBool, 1, "file names with their folder"},
    {"skip_punctuation", C::kSkipPunctuationOffset, K::fkBool, 1,
     "punctuation between the words of a phrase is skipped"},
    {"merge_search_words_for_collocates", C::kMergeSearchWordsForCollocatesOffset, K::fkBool, 1,
     "all search words counted together for collocates"},
    {"characters_for_text_only", C::kCharactersForTextOnlyOffset, K::fkInt32, 1,
     "characters of a line in text-only output (10..32000)", kFewestLineCharacters, kMostLineCharacters},
    {"lemma_search", C::kLemmaSearchOffset, K::fkBool, 1, "the lemma forms of each search word are searched too"},
    {"lemma_figures_shown", C::kLemmaFiguresShownOffset, K::fkBool, 1,
     "the collocate grid shows lemma figures"},
    {"case_sensitive", C::kCaseSensitiveOffset, K::fkBool, 1, "collocates and patterns keep letter case"},
    {"timeline_computed", C::kTimelineComputedOffset, K::fkBool, 1, "file flag: timeline list present"},
    {"stop_list_for_lines", C::kStopListForLinesOffset, K::fkBool, 1,
     "with a stop list in use, lines are checked against it"},
    {"plot_option_8", C::kPlotOption8Offset, K::fkUInt8, 1, "byte 8 of the document's plot options"},
    {"entries_hold_tag_flag", C::kEntriesHoldTagFlagOffset, K::fkUInt8, 1,
     "file flag: lines carry their tag flag"},
    {"allowed_word_gap", C::kAllowedWordGapOffset, K::fkInt32, 1,
     "below 0 off; else a hit this few words after the previous one is dropped"},
};

} // namespace

// The span refers to a static table, so it stays valid for the whole run, and its length follows
// the array when an entry is added.
std::span<const TRecordField> ConcSettingsFields() {
    return kConcFields;
}

} // namespace phrasel
