#pragma once
// The association between the node and each collocate, against a reference word list: for each
// collocate row the joint frequency (a column of the row, normally its total), the node's and the
// collocate's frequencies in the reference list and the list's size give the chosen measure
// (platform/association.h), or all six of them.
//
// A row whose association cannot be computed (joint frequency 0, node or collocate not in the
// reference list, a measure undefined for its counts) holds kCollocateNoAssociation, never a value
// left over from an earlier computation; a row whose node or collocate is missing or whose joint
// frequency is 0 has no six values either.

#include <array>
#include <cstdint>
#include <functional>

#include "platform/association.h"
#include "platform/types.h"

namespace phrasel {

class TCollocateList;
class TSearchWordItems;
class TWordlistFace;

// The column of the collocate grid that is the joint frequency by default (the total).
inline constexpr int32_t kCollocateTotalColumn = 6;

// Asks the user for the reference-corpus frequency of a search phrase the word list cannot hold;
// 0 or less means none.
using TGetUserSpecifiedFrequencyEvent = std::function<int32_t(UnicodeStringView asearch_phrase)>;

struct TCollocateRelationshipRequest {
    TMutualInfoProc measure = TMutualInfoProc::MI;
    // The collocate horizons, words left and right.
    std::array<int16_t, 2> horizons{5, 5};
    int32_t column_for_joint = kCollocateTotalColumn;
    // Every row gets its six values (relationship_values) as well.
    bool all_six = false;
    bool case_sensitive = false;
    bool full_lemma_processing = false;
    // N is the reference list's recomputed token count, not its running words.
    bool recompute_tokens = false;
    TGetUserSpecifiedFrequencyEvent user_frequency;
};

// What a computation found.
struct TCollocateRelationshipResult {
    // The node of the first search word was found (or given by the user): the rows were computed.
    bool ok = false;
    // The corpus size used.
    int64_t corpus_tokens = 0;
    // The first search text, for a message when it was not found.
    UnicodeString first_search_text;
};

// Computes the association of every row of list against wordlist (see the header comment). The
// node of a row is its search_word (the first search word's plain text to begin with), looked up
// again only when it changes between rows; a phrase not in the list takes the user's frequency.
// When the first node is not found, every row is marked not computable and ok is False.
TCollocateRelationshipResult ComputeCollocateRelationships(TWordlistFace& wordlist, TCollocateList& list,
                                                           const TSearchWordItems& search_words,
                                                           const TCollocateRelationshipRequest& request);

} // namespace phrasel
