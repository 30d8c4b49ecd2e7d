#pragma once
// TQBBaseList: the base class of every result list of the program (concordance lines, collocates,
// patterns, clusters, plot and timeline rows, source files, per-text statistics, word lists). It
// adds to TQBBaseDataClass (result_list_base.h) the lemma, match and stop list state, progress through
// the process-wide progress object and the list look from the settings library's default colours.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/entry_matcher.h"
#include "framework/lemma_match_stop.h"
#include "framework/result_list_base.h"
#include "framework/result_list_parts.h"
#include "platform/containers.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

class TQBBaseList : public TQBBaseDataClass {
public:
    // The constructor every list type calls: the base list, an empty lemma work list, and the main
    // extra font list made from the default colours and typeface of the settings.
    TQBBaseList(TQBBaseListObjectClass TheEntriesClass, int32_t ASignature, bool in_unicode, uint16_t codepg,
                uint32_t anLCID, TListType AlistType, grid_alternatives AbaseGridKind);
    // Frees the lemma work list and the undo list, then clears the list (every entry is released:
    // freed unless something else still holds it).
    ~TQBBaseList() override;

    // Progress through the process-wide progress object.
    void ShowProgressPercent(int32_t percent) override;
    void ShowProgressMessage(UnicodeStringView text) override;
    // Progress 0, then the three-level sort.
    void DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo) override;
    // The saved-list stream (saved_list_stream.cpp), following the entry in current_entry_loading
    // and current_entry_saving.
    bool ReadFromStream(TQBStream& Stream) override;
    bool SaveToStream(TQBStream& Stream) override;

    // ---- Added virtual operations, in the order of their slots ----
    // The stop-list visitor that CheckStops hands to the lemmatiser, once per stop word: progress;
    // when the word is a row, stoplist_types += 1, AdjustStopListWordLengths, stoplist_tokens += its
    // WordFrequency, and the row is noted for deletion.
    virtual void ApplyStopListWord(UnicodeStringView word, bool unicode, int32_t total, int32_t index);
    // Joins the rows under their lemma heads from the lemma list; a head that is not a row is added
    // and the list sorted again. The base does not use the argument.
    virtual void CheckLemmas(bool adjusting_frequencies_and_zapping);
    // A lemma list made from the list; the caller owns it. The base gives an empty one.
    virtual std::unique_ptr<TQBStringList<>> LemmaListFromThisList() {
        return std::make_unique<TQBStringList<>>();
    }
    // The rows, in order, whose text in Column holds any of the search words sw. Deleted rows are
    // tested only when including_deleted. Yields per row.
    virtual TQBLongintList ItemsWhichMatch(TEntryPatternMatcher& sw, uint32_t fLCID, int32_t Column,
                                           bool including_deleted);
    // The same over MainColumn, for the rows whose BreakdownColumn text equals BreakdownMustMatch
    // exactly; deleted rows are tested too.
    virtual TQBLongintList ItemsWhichMatchBreakdown(TEntryPatternMatcher& sw, uint32_t fLCID,
                                                    int32_t MainColumn, int32_t BreakdownColumn,
                                                    UnicodeStringView BreakdownMustMatch);
    // Writes marks into the source texts of the lines; the concordance list does. -1 in the base.
    virtual int32_t ModifySourceTexts(TModifySourceTexts /*how*/, char16_t /*SW_char*/,
                                      UnicodeStringView /*initials*/, bool /*dated*/) {
        return -1;
    }
    // Moves every entry of Another to the end of this list (after DonePreMergeChecks); Another ends
    // empty. The merged list is not sorted again. Answers what DonePreMergeChecks answered.
    virtual bool MergeWith(TQBBaseList& Another);

    // Reserves room for Another's entries, converts the 8-bit list of the two to Unicode when their
    // flags differ, and (unless the list type is 2 or 19) sorts both alphabetically ascending when
    // this list does not know its order or the two differ in their level-0 sort. True.
    bool DonePreMergeChecks(TQBBaseDataClass& Another) override;

    // A hash of what Duplicates compares: entries that duplicate each other must give the same
    // value. The base hashes the main word and the concordance midpoint; a list type whose entries
    // compare other fields overrides it.
    virtual uint64_t DuplicatesHash(TQBBaseListObject& entry);

    // Applies the match list or the match pattern with the chosen match action (0 flag as matched,
    // 1 delete, 2 delete the rest, 3 clear the matched flag, 4 nothing); answers fmatch_words_found.
    int32_t CheckMatches();
    // Deletes the rows that are stop words, counts them, and zaps them, with undo.
    void CheckStops();
    // Marks every later duplicate of a row that is not deleted as deleted, as one undo action, and
    // answers how many it marked. Ends early when the stop level is not 0 (the marks made stay).
    int32_t RemoveDuplicates(const TProgressPercent& AProgress = {});
    // For a non-empty basis, CustomSortStringList := the basis prepared as a custom order
    // (platform/custom_sort.h); an empty basis leaves the order in force.
    void SetCustomSorting(UnicodeStringView basis);

    match_basis_type fmatch_basis = 0;
    match_action_wanted_type fmatch_action = 0;
    int32_t fmatch_words_found = 0;
    // Head words not yet in the list, each with the rows of its forms.
    TStringlistWithIntegerList TempLemmaAddList;
    bool typed_search = false;
    bool ShowAsPercent = false;
    float raw_single = 0;
    float raw_out_of = 0;
    TDateTime base_compare_textDate = 0;
    int32_t grid_number = 0;
    int32_t parse_compute_sort_column = 0;
    // The entry being read or written by the saved-list stream.
    int32_t current_entry_loading = 0;
    int32_t current_entry_saving = 0;
    int32_t stoplist_types = 0;
    int32_t stoplist_tokens = 0;
    TWordLengthStats stoplist_wordlengths{};

private:
    // One pair of the lemma walk, and one word of the match walk (rows found are noted in hits).
    void ApplyLemmaPair(UnicodeStringView form, UnicodeStringView head, int32_t total, int32_t index,
                        std::unordered_map<UnicodeString, int32_t>& head_index);
    void ApplyMatchWord(UnicodeStringView word, int32_t total, int32_t index, std::vector<int32_t>& hits);
    // Notes a row found by the match list (rows outside the list are passed over).
    void NoteMatchHit(int32_t row, std::vector<int32_t>& hits);
    // Applies the match action to the rows found (each once), recording it.
    void ApplyMatchAction(std::vector<int32_t> hits);
    void MatchByPattern(int32_t column);

    // The rows ApplyStopListWord found during a stop pass.
    std::vector<int32_t> fStopRows;
};

// True only for the digit zero.
bool IsCharZero(char16_t ch);

} // namespace phrasel
