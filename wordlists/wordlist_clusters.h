#pragma once
// Clusters and phrase frames in the word-list document: the text of a type sequence from a loaded
// corpus index, and the counting of every run of words of a text into a cluster tree. The
// document's own operations (taking clusters into temporary word lists per text, finding phrase
// frames, saving the lists as "<text>_clusters.lst", opening an index as a word list) are
// declared with T_WholeWordlistHolder in wordlists/wordlist_document.h and built in
// wordlists/wordlist_clusters.cpp.
//
// Temporary lists: list k holds the clusters of text k + 1 when the index computes clusters per
// text, else list 0 holds every cluster. The phrase frames of a list's clusters go into the same
// list, so a saved list holds one text's clusters and frames only.

#include <cstdint>
#include <span>

#include "platform/types.h"
#include "wordlists/neighbour_tree.h"

namespace phrasel {

class TIndexHandler;

// The words of the types, separated by single blanks, the open slot as "*". False, with text
// holding the words so far, when a type has no word in the handler's loaded types.
bool IndexTypeRecArrayToString(TIndexHandler& handler, const TTypeRecArray& types, UnicodeString& text);

// Offers every run of tree.fcluster_size_min to tree.fcluster_size_max consecutive types of a
// text (types in text order, file_number the text counted from 1) to the tree.
void AddTextClusters(TNeighbourTree& tree, std::span<const uint32_t> types, int32_t file_number);

} // namespace phrasel
