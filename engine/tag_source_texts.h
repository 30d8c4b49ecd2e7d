#pragma once
// Writing user tags from the concordance lines into their source texts (TConcordanceList's
// ModifySourceTexts; the file-level operations are in text/modify_source_texts.h).
//
// The lines are taken text by text. A text is read once; its original is kept as
// "<full name>.original" before anything changes (a text whose backup can't be made is left
// alone); its lines are changed in memory from the last byte position to the first, so that every
// position still to be used stays true; the text is written once, atomically; then the lines'
// byte positions follow the inserted bytes, and the log entries of the text (when the run is
// dated) are written. A text that can't be read, backed up or written keeps its bytes, its lines
// keep their positions and nothing of it is logged.

#include <cstdint>
#include <vector>

#include "engine/conc_lines.h"
#include "platform/types.h"

namespace phrasel {

struct TModifySourceTextsReport {
    // The lines whose text was changed.
    int32_t modifications = 0;
    // One text per text passed over or failure, naming the file and the reason.
    std::vector<UnicodeString> problems;
};

// The walk over the lines of list. how: mst_set inserts the line's Set value as a user tag at its
// hit (with ' tid="initials"' when initials are given); mst_search_word replaces the spaces of a
// search phrase's hit by SW_char (nothing when SW_char is 0 or the search word holds no space) and
// inserts a tag in front of it: the log tag when dated, else one made of the initials and the
// count of changes so far, else none. dated: each change is logged in log_name. Stops between texts
// at a stop level above 0.
TModifySourceTextsReport ModifyConcordanceSourceTexts(TConcordanceList& list, TModifySourceTexts how,
                                                      char16_t SW_char, UnicodeStringView initials,
                                                      bool dated, UnicodeStringView log_name);

} // namespace phrasel
