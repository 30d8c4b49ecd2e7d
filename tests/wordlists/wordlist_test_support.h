/*
 * Builds small word lists in memory so that a test can state its rows inline and compare the
 * resulting order. Rows become entries in the order written, and a list is sorted only when it is
 * made through the sorting helper. The readers at the end turn a list back into plain words,
 * either by row or through the list's frequency index.
 */
#pragma once
// Test support for the word-list tests: an owner with fixed figures and small lists built from
// (word, frequency, texts, prefix, suffix) rows.

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "framework/headings.h"
#include "platform/types.h"
#include "wordlists/wordlist.h"

namespace phrasel::testing_support {

// The getters answer from public fields, so a test sets a figure by assigning to it, before or
// after the list is made.
class TFakeWordlistOwner : public TWordlistOwner {
public:
    int64_t RunningTokens() const override { return running_tokens; }
    int32_t TextCount() const override { return texts; }
    void SetWordlistTokens(int64_t tokens) override { wordlist_tokens = tokens; }
    UnicodeString LanguageName() const override { return u"English"; }
    int32_t AffixOption() const override { return affix_option; }
    bool HasIndexHandler() const override { return false; }

    int64_t running_tokens = 0;
    int32_t texts = 0;
    // Starts at -1 so that a stored count of 0 can be told from no call to SetWordlistTokens.
    int64_t wordlist_tokens = -1;
    int32_t affix_option = 0;
};

struct TWordRow {
    // Not explicit, so a braced row converts by itself: {u"cat", 3} means frequency 3 in one text,
    // with no prefix or suffix.
    TWordRow(UnicodeString word, int32_t freq, int32_t texts = 1, UnicodeString pre = {}, UnicodeString suf = {})
        : w(std::move(word)), f(freq), n_files(texts), prefix(std::move(pre)), suffix(std::move(suf)) {}
    UnicodeString w;
    int32_t f = 0;
    int32_t n_files = 1;
    UnicodeString prefix;
    UnicodeString suffix;
};

inline std::unique_ptr<TQBWordList> MakeWordList(TWordlistOwner* owner = nullptr) {
    auto list = std::make_unique<TQBWordList>(EntriesClassOf<TWordlistEntry>(), owner, 0);
    // Set before rows are added, because AddRows passes the list's current mode to each entry.
    list->SetUnicode(true);
    // The document gives its lists their headings.
    list->SetGridHeadings(MakeDefaultGridHeaderList(kWordListType));
    return list;
}

// Appends the rows in the order given (no sort).
inline void AddRows(TQBWordList& list, std::initializer_list<TWordRow> rows) {
    for (const TWordRow& r : rows) {
        // A fresh record for each row, since it is moved into the entry below.
        TWordlist_entry_rec rec;
        rec.w = r.w;
        rec.f = r.f;
        rec.n_files = r.n_files;
        rec.prefix = r.prefix;
        rec.suffix = r.suffix;
        list.Add(std::make_unique<TWordlistEntry>(&list, list.OperatingInUnicode(), std::move(rec)));
    }
}

// Row numbers follow the sorted order, not the order of the braces.
inline std::unique_ptr<TQBWordList> SortedWordList(std::initializer_list<TWordRow> rows,
                                                   TWordlistOwner* owner = nullptr) {
    auto list = MakeWordList(owner);
    AddRows(*list, rows);
    list->DoAlphabeticalAscendingSort();
    return list;
}

inline UnicodeString WordOfRow(TQBWordList& list, int32_t row) {
    return list.WordEntry(row)->Data().w;
}

// The words in frequency order.
inline std::vector<UnicodeString> WordsByFrequency(TQBWordList& list) {
    std::vector<UnicodeString> words;
    // Each value is a row number in the list, not a frequency.
    for (int32_t row : list.FrequencyNums())
        words.push_back(WordOfRow(list, row));
    return words;
}

// The rows of the list in order.
inline std::vector<UnicodeString> WordsInOrder(TQBWordList& list) {
    std::vector<UnicodeString> words;
    for (int32_t row = 0; row < list.Count(); ++row)
        words.push_back(WordOfRow(list, row));
    return words;
}

} // namespace phrasel::testing_support
