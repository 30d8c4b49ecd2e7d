#pragma once
// Test support for the detailed-consistency tests: the word lists of a few small texts counted
// into a detailed-consistency list by its tree, with the relations of the texts.

#include <cstdint>
#include <vector>

#include "framework/headings.h"
#include "tests/wordlists/wordlist_test_support.h"
#include "wordlists/detailed_consistency.h"
#include "wordlists/detailed_consistency_tree.h"

namespace phrasel::testing_support {

struct TTextWords {
    UnicodeString name;
    std::vector<TWordRow> words;
};

// Headings for n text columns on the list and its relations list.
inline void GiveDetailedConsistencyHeadings(TDetailedConsistencyList& list, int32_t n) {
    SetDetailedConsistencyColumnCount(n);
    list.SetGridHeadings(MakeDefaultGridHeaderList(kDetailedConsistencyType));
    list.DetailedConsistencyRelationsList().SetGridHeadings(
        MakeDefaultGridHeaderList(kDetailedConsistencyRelationsType));
}

// Counts the texts' words into list (rows sorted alphabetically), with one relation per pair of
// texts whose totals are the sums of their words' frequencies.
inline void FillDetailedConsistency(TDetailedConsistencyList& list, const std::vector<TTextWords>& texts,
                                    int32_t min_texts = 1, int32_t min_total = 1) {
    const auto n = static_cast<int32_t>(texts.size());
    list.DetConsistSettings.Setmin_texts(min_texts);
    list.DetConsistSettings.Setmin_total_frequency(min_total);
    GiveDetailedConsistencyHeadings(list, n);
    std::vector<UnicodeString> names;
    std::vector<int32_t> totals;
    for (const TTextWords& t : texts) {
        names.push_back(t.name);
        int32_t total = 0;
        for (const TWordRow& w : t.words)
            total += w.f;
        totals.push_back(total);
    }
    list.DetailedConsistencyRelationsList().SetTexts(names, totals);
    TDetailedConsistencyTree tree(list, n, &list.DetailedConsistencyRelationsList());
    for (int32_t i = 0; i < n; ++i)
        for (const TWordRow& w : texts[static_cast<size_t>(i)].words)
            tree.AddWord(w.w, i, w.f, w.n_files, 0);
    tree.MakeRows();
    list.DoAlphabeticalAscendingSort();
}

// Three texts: "the" in all three, "cat" in two, "dog" and "zebra" in one each.
inline std::vector<TTextWords> ThreeTexts() {
    return {{u"a.txt", {{u"the", 5}, {u"cat", 2}, {u"dog", 1}}},
            {u"b.txt", {{u"the", 3}, {u"cat", 4}}},
            {u"c.txt", {{u"the", 1}, {u"zebra", 6}}}};
}

// The row of a word; -1 when it has none.
inline int32_t RowOfWord(const TDetailedConsistencyList& list, UnicodeStringView w) {
    for (int32_t row = 0; row < list.Count(); ++row)
        if (list.DetailedEntry(row)->Data().w == w)
            return row;
    return -1;
}

} // namespace phrasel::testing_support
