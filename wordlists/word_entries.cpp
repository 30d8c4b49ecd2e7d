/*
 * Compares entries by word and affixes, and turns counts, numbers and lemma groups into cell text.
 * Both comparisons go from word to prefix to suffix, stop at the first difference and share one
 * rule for affixes, so sorting and searching agree on where an entry stands. The text functions
 * keep no state of their own; what they need of the list, such as its decimals, they read from the
 * arguments.
 */
#include "wordlists/word_entries.h"

#include <cstdint>

#include "platform/messages.h"
#include "platform/settings_store.h"

namespace phrasel {

namespace {

// Two empty affixes are equal. An empty one against "un" gives -1, the reverse 1, both without
// asking the locale compare.
int32_t CompareAffix(const TQBBaseList& list, UnicodeStringView a, UnicodeStringView b) {
    if (a.empty() || b.empty())
        return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
    return list.comparefunct(list.LCID(), a, b);
}

} // namespace

std::optional<int32_t> ParsedCount(UnicodeStringView text) {
    const std::optional<int64_t> v = ParseIntText(text);
    // Parsed in 64 bits and checked before narrowing: "2147483648" gives nothing instead of
    // wrapping to a negative count.
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(*v);
}

int32_t CompareWordAndAffixes(const TQBBaseList& list, UnicodeStringView w, UnicodeStringView prefix,
                              UnicodeStringView suffix) {
    int32_t r = list.comparefunct(list.LCID(), w, list.base_compare_pointer);
    if (r != 0) {
        // Only a difference of the words is turned round; the prefix and suffix results below keep
        // their sign.
        if (list.typed_search && !list.SortSettings.ascending_orders[0])
            r = -r;
        return r;
    }
    r = CompareAffix(list, prefix, list.base_compare_prefix_Pointer);
    if (r != 0)
        return r;
    return CompareAffix(list, suffix, list.base_compare_suffix_Pointer);
}

int32_t CompareWordsAndAffixes(const TQBBaseList& list, UnicodeStringView w1, UnicodeStringView prefix1,
                               UnicodeStringView suffix1, UnicodeStringView w2, UnicodeStringView prefix2,
                               UnicodeStringView suffix2) {
    if (const int32_t r = list.comparefunct(list.LCID(), w1, w2); r != 0)
        return r;
    if (const int32_t r = CompareAffix(list, prefix1, prefix2); r != 0)
        return r;
    return CompareAffix(list, suffix1, suffix2);
}

UnicodeString CellNumberText(const TQBBaseList& list, float value) {
    // The length of decimal_places_string sets the decimals, not its characters: with two
    // characters 3.14159 becomes "3.14".
    const auto decimals = static_cast<int32_t>(list.decimal_places_string.size());
    return Format(u"%.*f", {decimals, static_cast<double>(value)});
}

UnicodeString LemmaLine(UnicodeStringView head, const TJoinlist& forms) {
    UnicodeString line = UnicodeString(head) + u" -> ";
    bool first = true;
    for (const TQBEntryRef& form : forms) {
        if (!form)
            continue;
        // The comma goes before each form but the first one written, so a skipped null form leaves
        // no stray comma.
        if (!first)
            line += u',';
        line += UnicodeString(form->ThisListsMainWord());
        first = false;
    }
    return line;
}

UnicodeString LemmaCellText(UnicodeStringView head, int32_t head_total, const TJoinlist& forms,
                            bool omit_head) {
    UnicodeString text;
    if (!omit_head)
        text = UnicodeString(head) + Format(u"[%d] ", {head_total});
    for (const TQBEntryRef& form : forms)
        if (form)
            text += UnicodeString(form->ThisListsMainWord()) +
                    Format(u"[%d] ", {static_cast<int32_t>(form->WordFrequency())});
    while (!text.empty() && text.back() == u' ')
        text.pop_back();
    return text;
}

} // namespace phrasel
