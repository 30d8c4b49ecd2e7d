// The counting tree of a detailed-consistency list: words by text into rows, shared types into the pairs of
// texts.

#include "wordlists/detailed_consistency_tree.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "platform/containers.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

// An item's this_ is an untyped pointer, so this cast holds only while the items given to the tree
// point at a TDetailedCRec, as the key in AddWord and the records of Do_Added_One do.
TDetailedCRec* RecordOf(anything_ptr item) {
    return static_cast<TDetailedCRec*>(item->this_);
}

// Adds in 64 bits and clamps to the 32-bit range, so a full count stays put instead of wrapping:
// 2147483647 + 1 gives 2147483647.
int32_t SaturatedSum(int32_t a, int32_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(a) + b,
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Rows are added in runs of this many between yields.
constexpr int32_t kRowsPerYield = 1024;

} // namespace

// A negative number of texts is taken as 0, and AddWord then refuses every text. The tree keeps
// references to the two lists, so both must outlive it.
TDetailedConsistencyTree::TDetailedConsistencyTree(TDetailedConsistencyList& AList, int32_t fNFiles,
                                                   TDetailedConsistencyRelationsList* ADices)
    : dices(ADices), fList(AList), fTexts(std::max(fNFiles, 0)) {
    temp_n = fTexts;
    SetCompare(AList.OperatingInUnicode());
}

TDetailedConsistencyTree::~TDetailedConsistencyTree() {
    // The base destructor no longer reaches this class's Do_Deleting.
    Clear();
}

// Reads nothing but w, which is why the key of AddWord needs no frequencies.
int32_t TDetailedConsistencyTree::Compare(const void* a, const void* b) const {
    const UnicodeString& x = static_cast<const TDetailedCRec*>(a)->w;
    const UnicodeString& y = static_cast<const TDetailedCRec*>(b)->w;
    const int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The installed function holds this object's address, so it is valid only while the tree stays
// where it was built.
void TDetailedConsistencyTree::SetCompare(bool is_Unicode) {
    using_Unicode = is_Unicode;
    SetCompareFunction([this](const void* a, const void* b) { return Compare(a, b); });
}

// Add_One takes an item alone, so the counts travel in the temp_ fields, which Do_Found_Match and
// Do_Added_One read. The key lives on the stack for this one call; a new node swaps it for a
// record on the heap.
void TDetailedConsistencyTree::AddWord(UnicodeStringView w, int32_t text, int32_t freq, int32_t n_files,
                                       int32_t lemma_count) {
    // Checked before temp_n is set, because both hooks index freqs with it unchecked.
    if (text < 0 || text >= fTexts)
        throw EListError("a word of text " + std::to_string(text) + " added to a table of " +
                         std::to_string(fTexts) + " texts");
    temp_n = text;
    temp_freq = freq;
    temp_n_files = n_files;
    temp_lemma_count = lemma_count;
    TDetailedCRec key;
    key.w = UnicodeString(w);
    anything item;
    item.this_ = &key;
    Add_One(item);
}

void TDetailedConsistencyTree::Do_Found_Match(anything_ptr item) {
    TDetailedCRec& r = *RecordOf(item);
    int32_t& f = r.freqs[static_cast<size_t>(temp_n)];
    f = SaturatedSum(f, temp_freq);
    r.n_files = SaturatedSum(r.n_files, temp_n_files);
    r.lemma_count = SaturatedSum(r.lemma_count, temp_lemma_count);
}

void TDetailedConsistencyTree::Do_Added_One(anything_ptr item) {
    // The unique_ptr owns the record until it is complete, so an exception while filling it leaks
    // nothing; release then hands it to the node, and Do_Deleting frees it.
    auto record = std::make_unique<TDetailedCRec>();
    record->w = static_cast<const TDetailedCRec*>(item->this_)->w;
    record->n_files = temp_n_files;
    record->lemma_count = temp_lemma_count;
    record->freqs.assign(static_cast<size_t>(fTexts), 0);
    record->freqs[static_cast<size_t>(temp_n)] = temp_freq;
    item->this_ = record.release();
}

void TDetailedConsistencyTree::Do_In_Order(anything_ptr item) {
    TDetailedCRec& r = *RecordOf(item);
    if (Going() % kRowsPerYield == 0)
        MyYieldProcess();
    fListed.clear();
    int64_t total = 0;
    int32_t highest = 0;
    int32_t most_frequent_column = -1;
    // Collects the texts in ascending order; a frequency of 0 or less counts as absent.
    for (int32_t c = 0; c < static_cast<int32_t>(r.freqs.size()); ++c) {
        const int32_t f = r.freqs[static_cast<size_t>(c)];
        if (f <= 0)
            continue;
        fListed.push_back(c);
        total += f;
        // The strict comparison leaves a tie with the lower text: frequencies 4, 7, 7 give column
        // 1.
        if (f > highest) {
            highest = f;
            most_frequent_column = c;
        }
    }
    // Runs before the thresholds below, so a word too rare for a row still counts as a shared
    // type. Texts 0, 2 and 3 raise the pairs (0,2), (0,3) and (2,3) by one each.
    if (dices)
        for (size_t i = 0; i < fListed.size(); ++i)
            for (size_t j = i + 1; j < fListed.size(); ++j)
                if (TDetailedConsistencyRelationsEntry* pair = dices->PairEntry(fListed[i], fListed[j]))
                    pair->dcr_data().word_type_matches = SaturatedSum(pair->dcr_data().word_type_matches, 1);
    // The last test drops a record without a positive frequency even when both minimums are 0.
    const TDetConsistSettings& settings = fList.DetConsistSettings;
    if (static_cast<int32_t>(fListed.size()) < settings.min_texts() ||
        total < settings.min_total_frequency() || most_frequent_column < 0)
        return;
    fList.highest_frequency = std::max(fList.highest_frequency, highest);
    TDetailedConsistency_rec row;
    row.most_frequent_column = most_frequent_column;
    row.lemma_count = r.lemma_count;
    row.n_files = r.n_files;
    // Moving the word out leaves the node without its sort key, so no word may be added between
    // this walk and the Clear in MakeRows.
    row.freqs = std::move(r.freqs);
    row.w = std::move(r.w);
    r.freqs.clear();
    r.w.clear();
    fList.Add(
        std::make_unique<TDetailedConsistencyEntry>(&fList, fList.OperatingInUnicode(), std::move(row)));
}

void TDetailedConsistencyTree::Do_Deleting(anything_ptr item) {
    delete RecordOf(item);
    item->this_ = nullptr;
}

// The walk must come before Clear, which releases the records, and the column totals must have one
// zeroed place per text before FinalUpdate runs.
void TDetailedConsistencyTree::MakeRows() {
    Traverse();
    Clear();
    // The rows hold the tree's number of texts, which the list takes as its own.
    fList.DetConsistSettings.Settexts(fTexts);
    fList.Column_totals.assign(static_cast<size_t>(fTexts), 0);
    fList.FinalUpdate(fTexts);
    fList.SetModified(true);
}

} // namespace phrasel
