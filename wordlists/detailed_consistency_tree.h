#pragma once
// The counting tree of a detailed-consistency list (TDetailedConsistencyTree): the words of the
// word lists of n texts, added text by text, each word once with its frequency in every text
// (TDetailedCRec); its in-order walk turns the records into the rows of the list and counts, for
// every pair of texts, the word types the two share into the relations list.
//
// Order of use: create over the list (whose relations list holds one entry per pair of texts,
// TDetailedConsistencyRelationsList::SetTexts), AddWord for every word of every text, then
// MakeRows once. The tree owns its records until MakeRows gives their words to the rows; the
// records that make no row are released, and the tree is empty afterwards.

#include <cstdint>
#include <vector>

#include "framework/counting_tree.h"
#include "platform/types.h"
#include "wordlists/detailed_consistency.h"
#include "wordlists/detailed_consistency_relations.h"

namespace phrasel {

// A node's record: the word and its frequency in each of the n texts.
struct TDetailedCRec {
    UnicodeString w;
    int32_t n_files = 0;
    int32_t lemma_count = 0;
    std::vector<int32_t> freqs;
};

class TDetailedConsistencyTree : public TGeneral_Tree {
public:
    // A tree for the rows of AList over fNFiles texts, counting shared types into ADices (none
    // when null). Words are ordered by their UTF-16 code units.
    TDetailedConsistencyTree(TDetailedConsistencyList& AList, int32_t fNFiles,
                             TDetailedConsistencyRelationsList* ADices);
    ~TDetailedConsistencyTree() override;

    // The ordinal compare of two records' words (the same for both Unicode flags: words are held as
    // UTF-16); using_Unicode := is_Unicode.
    void SetCompare(bool is_Unicode);
    // One word of the word list of text `text` (0-based): a new word gets a record with n zero
    // frequencies; the word's frequency in that text is added to (a word counted twice for one
    // text, as case-folded or affixed twins are, keeps both counts), and n_files and lemma_count
    // are summed. EListError for a text outside 0..n-1.
    void AddWord(UnicodeStringView w, int32_t text, int32_t freq, int32_t n_files, int32_t lemma_count);
    // The in-order walk: each record that occurs in at least the settings' minimum number of texts
    // with at least their minimum total becomes a row, every pair of the texts it occurs in counts
    // one more shared type; then FinalUpdate gives the rows their totals. The tree ends empty.
    void MakeRows();

    int32_t Compare(const void* a, const void* b) const;

    // The record being added.
    int32_t temp_n = 0;
    int32_t temp_n_files = 0;
    int32_t temp_lemma_count = 0;
    int32_t temp_freq = 0;
    bool using_Unicode = true;

protected:
    // freqs[temp_n] += temp_freq, n_files += temp_n_files, lemma_count += temp_lemma_count.
    void Do_Found_Match(anything_ptr item) override;
    // The node gets a record of its own, holding the word and the current values.
    void Do_Added_One(anything_ptr item) override;
    void Do_In_Order(anything_ptr item) override;
    void Do_Deleting(anything_ptr item) override;

private:
    TDetailedConsistencyRelationsList* dices = nullptr;
    TDetailedConsistencyList& fList;
    int32_t fTexts = 0;
    UnicodeStringView fWordBeingAdded;
    // The texts of the record being walked in which the word occurs.
    std::vector<int32_t> fListed;
};

} // namespace phrasel
