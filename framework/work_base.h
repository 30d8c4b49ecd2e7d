#pragma once
// TQBBaseList: the base class of every result list of the program (concordance lines, collocates,
// patterns, clusters, plot and timeline rows, source files, per-text statistics, word lists). It
// adds to TQBBaseDataClass (work_QB_base.h) the lemma, match and stop list state, progress through
// the process-wide progress object and the list look from the settings library's default colours.

#include <cstdint>
#include <memory>

#include "framework/work_QB_base.h"
#include "framework/work_base_elements.h"
#include "platform/containers.h"
#include "platform/qbstream.h"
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
    // To be completed with the saved-list stream.
    bool ReadFromStream(TQBStream& Stream) override;
    bool SaveToStream(TQBStream& Stream) override;

    // ---- Added virtual operations, in the order of their slots ----
    // The stop-list visitor (ApplyStopListWord) comes first; it is declared with the stop list pass.
    // To be completed with the lemma lists.
    virtual void CheckLemmas(bool /*adjusting_frequencies_and_zapping*/) {}
    // A lemma list made from the list; the caller owns it. The base gives an empty one.
    virtual std::unique_ptr<TQBStringList<>> LemmaListFromThisList() {
        return std::make_unique<TQBStringList<>>();
    }
    // ItemsWhichMatch and ItemsWhichMatchBreakdown follow here; they are declared with the matching
    // by search words.
    // Writes marks into the source texts of the lines; the concordance list does. -1 in the base.
    virtual int32_t ModifySourceTexts(TModifySourceTexts /*how*/, char16_t /*SW_char*/,
                                      UnicodeStringView /*initials*/, bool /*dated*/) {
        return -1;
    }
    // To be completed with merging; until then nothing is merged and the answer is False.
    virtual bool MergeWith(TQBBaseList& /*Another*/) { return false; }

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
};

// True only for the digit zero.
bool IsCharZero(char16_t ch);

} // namespace phrasel
