#pragma once
// The one way every list derived from the concordance lines (collocates, patterns, clusters, plot,
// timeline) is computed: the list is emptied but keeps its headings, takes the line list's Unicode
// flag and names its work in the short progress text; the undeleted lines are walked in row order
// while the stop level is below 2, with the overall percentage every 256 lines and a yield before
// each line; then what was counted is turned into rows. A list type supplies only its own steps.
//
// The work-done flag of the list (the document's, saying the list holds a result and is saved) is
// cleared at the start and set only when the walk went through every line and the rows were made:
// a stop in the middle or an exception leaves it clear. The finishing step runs in every case, so
// that what was counted before a stop or a failure still becomes rows; an exception then goes on to
// the caller. The short progress text is cleared at the end, however it ends.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"

namespace phrasel {

class TQBBaseList;
class TConcordanceList;
struct TPhraselEntryRec;
struct drawgrid_data_rec;

// Lines between two reports of the overall percentage.
inline constexpr int32_t kDerivedListProgressLines = 256;

struct TDerivedListSteps {
    // After the list was emptied and given the Unicode flag, before the first line (headings that
    // depend on the settings, counting trees); may be empty.
    std::function<void()> prepare;
    // One undeleted line, with its row in the line list.
    std::function<void(const TPhraselEntryRec& line, int32_t row)> count_line;
    // Turns what was counted into rows (sorting them); runs also after a stop or an exception.
    std::function<void()> finish;
};

// Computes list from lines with steps (see above). True when every line was walked and the rows
// made; work_done says the same.
bool ComputeDerivedList(TQBBaseList& list, TConcordanceList& lines, UnicodeStringView work_name,
                        bool& work_done, const TDerivedListSteps& steps);

// The words of the lines as the derived lists count them: cut at their position codes
// (TConcordanceList::WordViewAtPosition), case-folded one by one by the mapping that keeps the
// length of a text unless case counts (the word a folded copy of the whole line would give), and,
// with the document's lemma list, a form found in it replaced by its head (spelt as the list holds
// its words and folded the same way) everywhere but at the node.
class TDerivedLineWords {
public:
    TDerivedLineWords(const TConcordanceList& lines, bool case_sensitive, uint32_t lcid, bool using_lemmas);

    // The line whose words come next (it must outlive the calls of Word).
    void SetLine(const TPhraselEntryRec& line);
    // The word at position code p of the line; empty when there is none. The view holds until the
    // next call. is_lemma (when given) says whether the lemma list holds the word.
    UnicodeStringView Word(int32_t p, bool* is_lemma = nullptr);

private:
    const TConcordanceList& fLines;
    const TPhraselEntryRec* fLine = nullptr;
    UnicodeStringView fText;
    UnicodeString fBuffer;
    UnicodeString fFolded;
    UnicodeString fHead;
    bool fCaseSensitive;
    uint32_t fLCID;
    bool fUsingLemmas;
};

// Counts texts (the words of a pattern position, the clusters): how often each was met, and a
// value noted with its first occurrence. An open-addressing hash table: each slot holds 32 bits
// of a text's hash beside the text's index, so that a look-up touches the texts only on a likely
// match, and a text met before costs one hash and one compare, no allocation. The table is kept at
// most half full.
class TTextCounter {
public:
    struct TCounted {
        UnicodeString text;
        int32_t count = 0;
        int32_t value = 0;
    };

    // One occurrence of text; answers the text's index (in the order texts were first met), -1
    // for an empty text, which is not counted.
    int32_t Count(UnicodeStringView text, int32_t value = 0);
    // The text of an index that Count answered.
    const UnicodeString& Text(int32_t index) const { return fTexts.at(static_cast<size_t>(index)).text; }
    // The texts that keep accepts (given the text and its count), taken out of the counter (which
    // is then empty), by descending count, equal counts in ordinal text order. highest (when given)
    // gets the highest count of every text, kept or not.
    std::vector<TCounted> Ranked(const std::function<bool(const UnicodeString& text, int32_t count)>& keep,
                                 int32_t* highest = nullptr);
    size_t Size() const { return fTexts.size(); }
    void Clear();

private:
    void Grow();

    std::vector<TCounted> fTexts;
    // 0 for an empty slot, else (32 bits of the hash) << 32 | (index into fTexts + 1).
    std::vector<uint64_t> fSlots;
};

// The characters of a word (a surrogate pair counts once).
int32_t WordCharacters(UnicodeStringView w);

// A number cell of a derived list: the value, and the colour of its percentage when the heading
// and the settings ask for one.
void PutDerivedCellNumber(drawgrid_data_rec& d, long double value);

} // namespace phrasel
