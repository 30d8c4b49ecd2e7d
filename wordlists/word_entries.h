#pragma once
// What the word list and the key-words list share about entries that hold a word with a prefix
// and a suffix: the code-0 comparison, word lengths, integer cell texts, lemma lines and cells,
// the custom sort of alphabetical levels, and reading an entry's stream form without throwing.

#include <array>
#include <cstdint>
#include <exception>
#include <optional>

#include "framework/result_list.h"
#include "framework/sort_settings.h"
#include "platform/containers.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

// An integer cell text; nothing when the text is no integer of 32 bits.
std::optional<int32_t> ParsedCount(UnicodeStringView text);

// The code-0 order of an entry against the list's base word, prefix and suffix: the word by the
// list's locale compare (its sign turned in typed-search mode with level 0 descending), then the
// prefix, then the suffix. An empty affix (a plain entry) comes before any other, also before
// one whose characters the collation ignores, so a plain entry is never taken for one with an
// affix.
int32_t CompareWordAndAffixes(const TQBBaseList& list, UnicodeStringView w, UnicodeStringView prefix,
                              UnicodeStringView suffix);
// The same order of two entries' texts.
int32_t CompareWordsAndAffixes(const TQBBaseList& list, UnicodeStringView w1, UnicodeStringView prefix1,
                               UnicodeStringView suffix1, UnicodeStringView w2, UnicodeStringView prefix2,
                               UnicodeStringView suffix2);

// "head -> form1,form2,..." of the entries joined into a head.
UnicodeString LemmaLine(UnicodeStringView head, const TJoinlist& forms);
// The lemma cell of a head row: "head[total] " (left out with omit_head), then "form[frequency] "
// for every joined form, trimmed at the right.
UnicodeString LemmaCellText(UnicodeStringView head, int32_t head_total, const TJoinlist& forms,
                            bool omit_head);

// With a custom sort list, every level whose code is the alphabetical one takes the custom code:
// set_level(level, code) is called for every level that has a compare, level 0 first (setting it
// clears the others, which are then put back).
template <class TSetLevel>
void UseCustomSortForAlphabeticalLevels(const TSortSettings& settings,
                                        const std::array<uint8_t, TSortSettings::kLevels>& codes,
                                        uint8_t alphabetical, uint8_t custom, TSetLevel set_level) {
    std::array<bool, TSortSettings::kLevels> had{};
    for (int32_t level = 0; level < TSortSettings::kLevels; ++level)
        had[level] = static_cast<bool>(settings.mainsorts[level]);
    for (int32_t level = 0; level < TSortSettings::kLevels; ++level)
        if (had[level])
            set_level(static_cast<TSortLevel>(level), codes[level] == alphabetical ? custom : codes[level]);
}

// Stores code as the level's sort code and installs compare_of(code) as its compare (none for a
// code of code_count or more); setting level 0 first clears the alphabetical flag and every
// level's compare. Answers whether a compare was installed. EListError for a level past 2.
template <class TCompareOf>
bool InstallSortLevel(TSortSettings& settings, std::array<uint8_t, TSortSettings::kLevels>& codes,
                      TSortLevel level, uint8_t code, int32_t code_count, TCompareOf compare_of) {
    if (level >= TSortSettings::kLevels)
        throw EListError("sort level out of range");
    codes[level] = code;
    if (level == 0) {
        settings.main_sort_is_alphabetical = false;
        for (TQBBaseListSortCompare& compare : settings.mainsorts)
            compare = nullptr;
    }
    if (code >= code_count)
        return false;
    settings.mainsorts[level] = compare_of(code);
    return true;
}

// The text of a number cell with the list's decimals.
UnicodeString CellNumberText(const TQBBaseList& list, float value);

// Runs an entry's reading or writing, answering False instead of the stream error it throws.
template <class TAction> bool StreamedWithoutThrowing(TAction action) {
    try {
        action();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace phrasel
