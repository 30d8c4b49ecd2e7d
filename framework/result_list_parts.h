#pragma once
// Small pieces shared by the result lists and their entries: the kinds of grid display, output and
// file status, the factory that makes a list's entries, the per-column category record and its
// list, the string list that carries integer lists, and the compares of stored words that every
// list installs.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/containers.h"
#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

class TQBBaseListObject;
class TQBBaseDataClass;

// Kind of grid display a list is shown in (a small number the grid and the list types agree on).
using grid_alternatives = int32_t;

// Where a grid's output goes while it paints or writes.
enum class TQBoutput : uint8_t {
    Screen = 0,
    ClipboardPicture = 2,
    TextOutput = 3,
    Printer = 4,
    PrintPreview = 5,
};

// Whether the text file behind an entry is still where it was.
enum class TQBFilestatus : uint8_t { fs_unknown = 0, fs_exists = 1, fs_moved = 2 };

// What is written back into source texts from a concordance.
enum class TModifySourceTexts : uint8_t { mst_none = 0, mst_set = 1, mst_search_word = 2, mst_undo = 3 };

// Match basis (0 the loaded match list, 1 a pattern) and match action (0 flag, 1 delete the matches,
// 2 delete the others, 3 clear the flag, 4 nothing), as the settings give them.
using match_basis_type = uint8_t;
using match_action_wanted_type = uint8_t;

// Counts of words by length, as a stop list pass gathers them.
using TWordLengthStats = std::array<int32_t, 51>;

// One word of a word cloud: the word, its frequency and the number of the entry it comes from
// (above 0 for the entry to be found under the mouse).
struct TWordFreqAndSourceNum {
    UnicodeString word;
    int32_t freq = 0;
    int32_t source_num = 0;
};

// The entries class of a list: makes a new, empty entry for a list in the list's Unicode form.
using TQBBaseListObjectClass =
    std::function<std::unique_ptr<TQBBaseListObject>(TQBBaseDataClass* AParent, bool using_Unicode)>;

// One category of an entry in one column: the column, a background colour (0 none) and a text.
struct TStringColumnAndColourRec {
    int32_t column = 0;
    int32_t colour = 0;
    UnicodeString text;
    bool operator==(const TStringColumnAndColourRec&) const = default;
};

// The categories of an entry, one record per column that has one, in the order they were made.
class TStringColumnAndColourList {
public:
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    TStringColumnAndColourRec& Items(int32_t index) {
        CheckListIndex(index, Count());
        return fItems[static_cast<size_t>(index)];
    }
    const TStringColumnAndColourRec& Items(int32_t index) const {
        CheckListIndex(index, Count());
        return fItems[static_cast<size_t>(index)];
    }
    int32_t Add(const TStringColumnAndColourRec& rec) {
        fItems.push_back(rec);
        return Count() - 1;
    }
    void Clear() { fItems.clear(); }
    // The index of the first record of that column, -1 when none.
    int32_t IndexOfColumn(int32_t col) const;

private:
    std::vector<TStringColumnAndColourRec> fItems;
};

// A string list whose objects are integer lists (a head word with the rows of its forms). The list
// owns them: Clear, Delete and destruction free them.
class TStringlistWithIntegerList : public TQBStringList<std::unique_ptr<TIntegerList>> {};

// The list type's own set column (its category column), -1 when it has none: the "Set" column of
// the type's standard headings (the concordance list's is column 2).
int32_t PredefinedSetColumnNumber(TListType list_type);

// Makes a text colour readable on its background: when the two are too close in brightness, the
// text becomes black on a light background and white on a dark one.
void ForceColoursToDiffer(TColor& text_colour, TColor& background_colour);

// Locale-aware compare of two stored words under the process-wide default compare flags
// (my_default_sort), -1, 0 or 1: the word compare every list installs as its comparefunct.
int32_t CompareStoredWords(uint32_t lcid, UnicodeStringView a, UnicodeStringView b);

// Position test of a word against a base word: 0 for a match, 1 otherwise. With is_number: the word
// holds a digit 0-9 (the base is not used). Else with at_start: the word begins with the base; else
// with at_end: the word ends with the base; else: the base occurs anywhere in the word. Code units
// are compared as they are (callers upper-case both sides for a case-insensitive test); an empty
// word or, except with is_number, an empty base never matches. The locale is not used.
int32_t ComparePosWide(uint32_t lcid, UnicodeStringView word, UnicodeStringView base, bool at_start,
                       bool at_end, bool is_number);

} // namespace phrasel
