/*
 * Keeps the set of fuzz targets in one macro that is expanded more than once, each time with a
 * different meaning for its rows. Here the rows become function declarations; in fuzz_entries.cpp
 * the same rows become the entries of the table behind FuzzTargets(), pairing each name with the
 * addresses of its two functions. The fuzzer wrapper, the seed writer and the regression tests
 * reach a target through that table, so a row added here reaches them without further
 * registration. Whoever expands the list must define PHRASEL_FUZZ_TARGET first and undefine it
 * afterwards.
 */
#pragma once
// The list of fuzz targets: PHRASEL_FUZZ_TARGET(name) for each, with the entry Fuzz_<name> and
// its seed maker Seeds_<name> declared below. A new target is one line here and its two
// functions in the entries_<layer>.cpp of the reader's layer.

#include "tests/fuzz/fuzz_entries.h"

// PHRASEL_FUZZ_TARGET need not exist yet at this point: the preprocessor looks it up where the
// list is used, so the definition in force there decides what a row becomes. The rows carry no
// separators, so each definition supplies its own comma or semicolon. Every row but the last needs
// its trailing backslash; a row appended at the end needs one added to the row before it. The
// order here is the order of FuzzTargets(), and so of the seed writer's output.
#define PHRASEL_FUZZ_TARGETS                                                                       \
    PHRASEL_FUZZ_TARGET(settings_text)                                                             \
    PHRASEL_FUZZ_TARGET(settings_library)                                                          \
    PHRASEL_FUZZ_TARGET(lemma_list)                                                                \
    PHRASEL_FUZZ_TARGET(match_list)                                                                \
    PHRASEL_FUZZ_TARGET(stop_list)                                                                 \
    PHRASEL_FUZZ_TARGET(zip_archive)                                                               \
    PHRASEL_FUZZ_TARGET(formulas)                                                                  \
    PHRASEL_FUZZ_TARGET(headings)                                                                  \
    PHRASEL_FUZZ_TARGET(customised_headings)                                                       \
    PHRASEL_FUZZ_TARGET(colour_categories)                                                         \
    PHRASEL_FUZZ_TARGET(plot_data)                                                                 \
    PHRASEL_FUZZ_TARGET(saved_list)                                                                \
    PHRASEL_FUZZ_TARGET(search_words_stream)                                                       \
    PHRASEL_FUZZ_TARGET(search_words_file)                                                         \
    PHRASEL_FUZZ_TARGET(matcher)                                                                   \
    PHRASEL_FUZZ_TARGET(tags_to_keep)                                                              \
    PHRASEL_FUZZ_TARGET(tags_to_exclude)                                                           \
    PHRASEL_FUZZ_TARGET(entity_tags)                                                               \
    PHRASEL_FUZZ_TARGET(tag_swap)                                                                  \
    PHRASEL_FUZZ_TARGET(html_entities)                                                             \
    PHRASEL_FUZZ_TARGET(chosen_texts)                                                              \
    PHRASEL_FUZZ_TARGET(chosen_texts_plain)                                                        \
    PHRASEL_FUZZ_TARGET(preparsed_cache)                                                           \
    PHRASEL_FUZZ_TARGET(media_lookup_table)                                                        \
    PHRASEL_FUZZ_TARGET(results_file)                                                              \
    PHRASEL_FUZZ_TARGET(stats_list)                                                                \
    PHRASEL_FUZZ_TARGET(stats_file)                                                                \
    PHRASEL_FUZZ_TARGET(concordance_list)                                                          \
    PHRASEL_FUZZ_TARGET(source_file_list)                                                          \
    PHRASEL_FUZZ_TARGET(concordance_run)                                                           \
    PHRASEL_FUZZ_TARGET(form_state_ini)                                                            \
    PHRASEL_FUZZ_TARGET(request_file)                                                              \
    PHRASEL_FUZZ_TARGET(wizard_history)                                                            \
    PHRASEL_FUZZ_TARGET(batch_archive)                                                             \
    PHRASEL_FUZZ_TARGET(language_choices)                                                          \
    PHRASEL_FUZZ_TARGET(companion_lines)                                                           \
    PHRASEL_FUZZ_TARGET(source_text_pieces)                                                        \
    PHRASEL_FUZZ_TARGET(collocate_script)                                                          \
    PHRASEL_FUZZ_TARGET(collocate_list)                                                            \
    PHRASEL_FUZZ_TARGET(conc_plot_list)                                                            \
    PHRASEL_FUZZ_TARGET(timeline_list)                                                             \
    PHRASEL_FUZZ_TARGET(concordance_file)                                                          \
    PHRASEL_FUZZ_TARGET(wordlist_file)                                                             \
    PHRASEL_FUZZ_TARGET(keyword_list)                                                              \
    PHRASEL_FUZZ_TARGET(detailed_consistency_list)                                                 \
    PHRASEL_FUZZ_TARGET(wordlist_tree)                                                             \
    PHRASEL_FUZZ_TARGET(wordlist_run)                                                              \
    PHRASEL_FUZZ_TARGET(index_tokens)                                                              \
    PHRASEL_FUZZ_TARGET(index_types)                                                               \
    PHRASEL_FUZZ_TARGET(index_stats)                                                               \
    PHRASEL_FUZZ_TARGET(index_markup)                                                              \
    PHRASEL_FUZZ_TARGET(index_wordlist)                                                            \
    PHRASEL_FUZZ_TARGET(index_type_list)                                                           \
    PHRASEL_FUZZ_TARGET(index_analysis)                                                            \
    PHRASEL_FUZZ_TARGET(index_computations)                                                        \
    PHRASEL_FUZZ_TARGET(moving_window_plot)                                                        \
    PHRASEL_FUZZ_TARGET(keywords_database)                                                         \
    PHRASEL_FUZZ_TARGET(keyword_plot_list)                                                         \
    PHRASEL_FUZZ_TARGET(keyword_link_list)                                                         \
    PHRASEL_FUZZ_TARGET(keyword_cluster_list)                                                      \
    PHRASEL_FUZZ_TARGET(mutual_info_list)                                                          \
    PHRASEL_FUZZ_TARGET(keywords_file)                                                             \
    PHRASEL_FUZZ_TARGET(modification_log)                                                          \
    PHRASEL_FUZZ_TARGET(tool_message)                                                              \
    PHRASEL_FUZZ_TARGET(set_history)                                                               \
    PHRASEL_FUZZ_TARGET(searches_file)                                                             \
    PHRASEL_FUZZ_TARGET(result_file_kind)

namespace phrasel::fuzz {

// A name is pasted into identifiers, so it must consist of letters, digits and underscores:
// zip_archive gives void Fuzz_zip_archive(TFuzzInput data) and std::vector<std::string>
// Seeds_zip_archive(). Both signatures must stay equal to the run and seeds pointers of
// TFuzzTarget, or the table in fuzz_entries.cpp no longer compiles. The definitions belong in
// phrasel::fuzz with external linkage; since the table takes their addresses, a row without its
// two functions fails at link time. The name is also a folder name, so renaming a target means
// moving its seeds and kept inputs too.
#define PHRASEL_FUZZ_TARGET(name)                                                                  \
    void Fuzz_##name(TFuzzInput data);                                                             \
    std::vector<std::string> Seeds_##name();
// Turns the whole list into declarations, two for each row; no semicolon follows because the row
// macro already ends each declaration with one. The row macro is dropped straight afterwards so
// that fuzz_entries.cpp can give it another body, as redefining a live macro differently is an
// error. PHRASEL_FUZZ_TARGETS itself must stay defined, since that later expansion needs it. A
// name listed twice would pass here, because repeating a declaration is legal, but would make two
// table rows, of which FindFuzzTarget returns the first, and clashing test names in the regression
// suite.
PHRASEL_FUZZ_TARGETS
#undef PHRASEL_FUZZ_TARGET

} // namespace phrasel::fuzz
