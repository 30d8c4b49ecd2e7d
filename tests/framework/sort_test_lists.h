/*
 * Supplies the sorting tests with a list whose order can be chosen level by level. SetLevel stores
 * a key and installs the comparison for it; during a sort SetBase loads the base values from one
 * entry, and the level's comparison then measures other entries against them. Both sides have to
 * treat a key alike, including the value 0 for an entry without a private object. The comparisons
 * capture the list's address, so they are valid only while that list exists.
 */
#pragma once
// A small list type for the sorting and undo tests: each entry has a word and a frequency, and each
// sort level can be set to one of a few keys (word, frequency, category, reversed word, word
// length, joined count, mark) the way a list type binds its sort codes: the level's item index
// names the key, which SetBase reads. The list counts compares and base settings per level, and the
// entries count their live instances.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/result_list.h"
#include "framework/undo.h"
#include "platform/types.h"

namespace phrasel::testing {

class TSortEntry : public TQBBaseListObject {
public:
    TSortEntry(TQBBaseDataClass* AParent, bool using_Unicode) : TQBBaseListObject(AParent, using_Unicode) {
        ++Live;
    }
    // Live is shared by all lists in the program, so a test that looks for leaked entries has to
    // allow for the ones other lists still hold.
    ~TSortEntry() override { --Live; }

    // Column 1 is the word. Any other column gives "#" and the last digit of the frequency, so 27
    // gives "#7" and different frequencies can look the same.
    UnicodeString GetAWordAsString(int32_t, int32_t ColNum, bool) override {
        return ColNum == 1 ? w
                           : UnicodeString(u"#") + UnicodeString(1, static_cast<char16_t>(u'0' + freq % 10));
    }
    // Values for other columns are ignored.
    void SetAWordAsString(int32_t, int32_t ColNum, UnicodeStringView Value, bool) override {
        if (ColNum == 1)
            w = Value;
    }
    UnicodeStringView ThisListsMainWord() override { return w; }
    int32_t GetFreq() override { return freq; }
    int32_t GetNTexts() override { return texts; }
    uint32_t WordFrequency() override { return static_cast<uint32_t>(freq); }
    int32_t MyWordLength(bool) override { return static_cast<int32_t>(w.size()); }

    static inline int32_t Live = 0;
    UnicodeString w;
    int32_t freq = 0;
    int32_t texts = 0;
};

// Unchecked cast; it holds because TSortList gives its base EntriesClassOf<TSortEntry>.
inline TSortEntry* SortEntry(TQBBaseListObject* e) {
    return static_cast<TSortEntry*>(e);
}

// Stored as a number in a level's item index and cast back by Key, without a range check.
enum class TSortKey : uint8_t { Word, Frequency, Category, Reversed, Length, Joined, Mark };

class TSortList : public TQBBaseList {
public:
    explicit TSortList(uint32_t lcid = 0x0409)
        : TQBBaseList(EntriesClassOf<TSortEntry>(), 11, true, 1252, lcid, 0, 0) {
        // Compares an entry's word with base_compare_pointer and has its own counter, so these
        // compares stay out of the per-level figures.
        CompareWordsFunct = [this](TQBBaseListObject* e) {
            ++word_search_compares;
            return comparefunct(LCID(), SortEntry(e)->w, base_compare_pointer);
        };
        AfterConstruction();
    }

    // Level 0 by word, ascending.
    void EnsureAlphabeticalAscendingSort() override {
        // Replaces whatever key level 0 had before.
        SetLevel(0, TSortKey::Word, true);
        SetMainSortAlphabetical(true);
    }

    // Binds a key to a level (and makes it available).
    void SetLevel(TSortLevel level, TSortKey key, bool ascending) {
        SortSettings.ThreeWaysortItemIndexes[level] = static_cast<int32_t>(key);
        SortSettings.ascending_orders[level] = ascending;
        // The highest level is only ever raised: binding level 2 and then level 0 leaves it at 2.
        if (SortSettings.SortLevelsAvailable < level)
            SortSettings.SortLevelsAvailable = level;
        // A mark lives in the private object, so this key also gets a comparison that works on
        // private data alone. Its base is fPrivateSortData[level], and a missing object on either
        // side counts as mark 0: mark 2 against no base gives 1.
        if (key == TSortKey::Mark) {
            SortSettings.SortIsPrivate[level] = true;
            SortSettings.privatesorts[level] = [this, level](TQBBaseListObject* e) {
                ++compares[level];
                const TPrivateObj* base = fPrivateSortData[level];
                const int32_t b = base ? base->Marcacao() : 0;
                const int32_t m = e->privateobj ? e->privateobj->Marcacao() : 0;
                return m == b ? 0 : (m > b ? 1 : -1);
            };
        }
        // The key is captured by value, while SetBase looks it up through the item index. SetLevel
        // writes both together, which keeps them in step.
        SortSettings.mainsorts[level] = [this, level, key](TQBBaseListObject* e) {
            ++compares[level];
            TSortEntry* entry = SortEntry(e);
            switch (key) {
            case TSortKey::Word:
                return comparefunct(LCID(), entry->w, base_compare_pointer);
            case TSortKey::Frequency:
                return IntegerComparison(entry->freq);
            case TSortKey::Category:
                return CategoryComparison(e);
            case TSortKey::Reversed:
                return ReversedWordComparison(entry->w);
            case TSortKey::Length:
                return WordLengthComparison(e);
            case TSortKey::Joined:
                return JoinedCountComparison(e);
            case TSortKey::Mark: {
                const int32_t m = e->privateobj ? e->privateobj->Marcacao() : 0;
                return IntegerComparison(m);
            }
            }
            // Reached if key holds a value outside the enumeration; such entries compare as equal.
            return 0;
        };
        // Level 0 alone decides this flag, and binding another key there clears it.
        if (level == 0)
            SortSettings.main_sort_is_alphabetical = key == TSortKey::Word;
    }
    // Leaves the item index and SortLevelsAvailable as they are, so Key still reports the former
    // key and the level still counts as available.
    void UnbindLevel(TSortLevel level) {
        SortSettings.mainsorts[level] = nullptr;
        SortSettings.privatesorts[level] = nullptr;
        SortSettings.SortIsPrivate[level] = false;
    }

    void SetBase(TQBBaseListObject* p, TSortLevel stage) override {
        ++bases[stage];
        TSortEntry* entry = SortEntry(p);
        // Set for every key, because the word comparisons read it whatever the stage.
        base_compare_pointer = entry->w;
        switch (Key(stage)) {
        case TSortKey::Frequency:
            base_compare_int = entry->freq;
            break;
        case TSortKey::Category:
            // The key is found through compare_ID_base and current_sort_column, not through p, so
            // both must be set before this call.
            base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
            break;
        case TSortKey::Reversed:
            SetReversedBaseWord(entry->w);
            break;
        case TSortKey::Length:
            base_compare_int = entry->MyWordLength(true);
            break;
        case TSortKey::Joined:
            // No private object means no joined entries, hence 0.
            base_compare_int =
                entry->privateobj ? static_cast<int32_t>(entry->privateobj->joinlist.size()) : 0;
            break;
        case TSortKey::Mark:
            base_compare_int = entry->privateobj ? entry->privateobj->Marcacao() : 0;
            break;
        // Nothing more to load: the base word was set before the switch.
        case TSortKey::Word:
            break;
        }
    }
    void AfterSorting() override { ++after_sorting; }

    // Appends an entry.
    TSortEntry* AddEntry(UnicodeStringView word, int32_t freq = 0) {
        const int32_t row = AddWordEntry(word);
        TSortEntry* entry = SortEntry(GetEntry(row));
        entry->freq = freq;
        return entry;
    }
    std::vector<UnicodeString> Words() const {
        std::vector<UnicodeString> words;
        for (int32_t i = 0; i < Count(); ++i)
            words.push_back(SortEntry(GetEntry(i))->w);
        return words;
    }
    std::vector<std::pair<UnicodeString, int32_t>> WordsAndFreqs() const {
        std::vector<std::pair<UnicodeString, int32_t>> rows;
        for (int32_t i = 0; i < Count(); ++i)
            rows.emplace_back(SortEntry(GetEntry(i))->w, SortEntry(GetEntry(i))->freq);
        return rows;
    }
    // With duplicate words the lowest row is returned, and -1 if the word is absent.
    int32_t RowOf(UnicodeStringView word) const {
        for (int32_t i = 0; i < Count(); ++i)
            if (SortEntry(GetEntry(i))->w == word)
                return i;
        return -1;
    }
    TSortKey Key(TSortLevel level) const { return static_cast<TSortKey>(GetSortItemIndex(level)); }
    // Clears the counts of this list; the static Live count is left alone, since entries still
    // exist.
    void ResetCounters() {
        compares.fill(0);
        bases.fill(0);
        after_sorting = 0;
        word_search_compares = 0;
    }

    std::array<int32_t, TSortSettings::kLevels> compares{};
    std::array<int32_t, TSortSettings::kLevels> bases{};
    int32_t after_sorting = 0;
    int32_t word_search_compares = 0;
};

} // namespace phrasel::testing
