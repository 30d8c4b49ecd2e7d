#pragma once
// Collocates of a whole word list: for every word of a word list that passes the limits of the
// collocate-script settings, a concordance of the word over the texts of the list, its collocates
// with all six association measures against the same list, and the collocates that pass the
// limits and the association thresholds written to a tab-separated UTF-16 text file named after
// the word (docs/formats.md, "Collocates of a word list").
//
// The word list is given as its rows (word, frequency, texts, in alphabetical order) and its face
// as a reference corpus, since the concordance does not know the word-list layer.

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "platform/association.h"
#include "platform/types.h"

namespace phrasel {

class TCollocateList;
class TCollocateScriptRec;
class TConcgramMutualChecks;

// False when the stop level is not 0 or the word's length in characters, its frequency or its
// number of texts lies outside the record's inclusive limits.
bool PassesCollocateScriptFilter(const TCollocateScriptRec& script, UnicodeStringView word, int32_t frequency,
                                 int32_t texts);

// The lines of one word's file from its collocate list (its rows computed with all six measures
// and sorted): the display name of measure; the heading line (the captions of the columns from 1
// on, without the search word and association columns, then the six measure names); one line per
// collocate whose total lies within the record's limits and whose six values pass checks (the
// exported cells, then its six values with 3 decimals). worth_saving: some kept collocate is
// another word than node_word (case ignored).
std::vector<UnicodeString> CollocateScriptLines(TCollocateList& list, UnicodeStringView node_word,
                                                TMutualInfoProc measure, const TCollocateScriptRec& script,
                                                const TConcgramMutualChecks& checks, bool& worth_saving);

// The files of one run: folder/AcceptableFilename(word).txt, with "_2", "_3" ... before ".txt"
// when an earlier word of the run came to the same name.
class TWordFilenames {
public:
    explicit TWordFilenames(UnicodeString folder) : fFolder(std::move(folder)) {}
    UnicodeString Next(UnicodeStringView word);

private:
    UnicodeString fFolder;
    std::set<UnicodeString> fUsed;
};

// One row of the word list as the export reads it.
struct TWholeListWord {
    UnicodeString word;
    int32_t frequency = 0;
    int32_t texts = 0;
};

} // namespace phrasel
