// The association of the collocates with their node against a reference word list, and the
// document's command that loads the list and runs it (see collocate_association.h).

#include "engine/collocate_association.h"

#include <cmath>

#include "documents/wordlist_face.h"
#include "engine/collocates.h"
#include "engine/conc_document.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "text/search_words.h"

namespace phrasel {

namespace {

// The reference frequency of a node text: its entry's or, for a phrase the list cannot hold, the
// user's answer; -1 when there is none.
int64_t NodeFrequency(TWordlistFace& wordlist, UnicodeStringView text, bool is_phrase,
                      const TCollocateRelationshipRequest& request) {
    const int32_t row = wordlist.Find_WordStr(text, request.case_sensitive);
    if (row >= 0)
        return wordlist.CorrectFreq(row, request.full_lemma_processing);
    if (is_phrase && request.user_frequency) {
        const int32_t given = request.user_frequency(text);
        if (given > 0)
            return given;
    }
    return -1;
}

// A row not computed has no six values either (an export leaves it out).
void MarkNotComputable(TCollocateEntryRec32& rec) {
    rec.association = kCollocateNoAssociation;
    rec.relationship_values.reset();
}

} // namespace

TCollocateRelationshipResult ComputeCollocateRelationships(TWordlistFace& wordlist, TCollocateList& list,
                                                           const TSearchWordItems& search_words,
                                                           const TCollocateRelationshipRequest& request) {
    TCollocateRelationshipResult result;
    result.corpus_tokens = wordlist.CorpusTokens(request.recompute_tokens);
    result.first_search_text = search_words.PlainSearchWord(0);

    UnicodeString current = result.first_search_text;
    int64_t f1 = NodeFrequency(wordlist, current, search_words.SpacesInSearchWord(0) > 0, request);
    result.ok = f1 > 0;

    const int32_t rows = list.Count();
    for (int32_t i = 0; i < rows; ++i) {
        MyYieldProcess();
        ProgressObject().ThisPercent(PercentOf(i, rows));
        TCollocateEntry& entry = *list.Collocate(i);
        TCollocateEntryRec32& rec = entry.data;
        MarkNotComputable(rec);
        if (!result.ok)
            continue;
        const int64_t joint = std::lround(list.ColumnValue(request.column_for_joint, i, true));
        if (joint <= 0)
            continue;
        if (rec.search_word != current) {
            current = rec.search_word;
            f1 = NodeFrequency(wordlist, current, current.find(u' ') != UnicodeString::npos, request);
        }
        if (f1 <= 0)
            continue;
        const int32_t collocate_row = wordlist.Find_WordStr(rec.w, request.case_sensitive);
        if (collocate_row < 0)
            continue;
        const int64_t f2 = wordlist.CorrectFreq(collocate_row, request.full_lemma_processing);
        if (request.all_six) {
            rec.relationship_values = AllRelationships(joint, f1, f2, result.corpus_tokens, request.horizons);
            rec.association = (*rec.relationship_values)[MeasureIndex(request.measure)];
        } else {
            rec.association =
                RelationshipComputation(request.measure, joint, f1, f2, result.corpus_tokens, request.horizons);
        }
    }
    return result;
}

bool T_WholePhraselHolder::ComputeCollocateAssociation(UnicodeStringView aReferenceCorpusName,
                                                       int32_t Acolumn_for_joint, bool ACaseSensitive,
                                                       bool Full_lemma_processing,
                                                       const TGetUserSpecifiedFrequencyEvent& AGetUserSpecifiedFrequency) {
    TConcSettingsRec32 library;
    GetConcSaveRec(library);
    fSettings.Setassociation_measure(library.association_measure());
    preferred_column_for_joint = Acolumn_for_joint;
    const UnicodeString name(aReferenceCorpusName);
    if (!fCollocateList || fCollocateList->Count() == 0)
        return false;
    if (!DriveAndFileExist(name)) {
        fLastError = Format(_QBReferenceWordlistNotFoundX, {name});
        return false;
    }
    const std::optional<TMutualInfoProc> measure = MutualInfoProcFromByte(fSettings.association_measure());

    ProgressObject().ClearBarsOnly();
    ProgressObject().ProgressLongMessage(_QBCollocateRelationship);
    const TReferenceWordlistRequest request = ReferenceWordlistRequest(name, true);
    UnicodeString error;
    bool result = false;
    {
        std::shared_ptr<TWordlistFace> wordlist = LoadReferenceWordlist(request, error);
        if (!wordlist) {
            fLastError = error;
        } else {
            wordlist_index_settings_rec index_settings;
            GetWordlistIndexSettings(index_settings);
            TCollocateRelationshipRequest how;
            how.measure = measure.value_or(TMutualInfoProc::MI);
            how.horizons = {fSettings.CollocateHorizons(kHorizonLeft), fSettings.CollocateHorizons(kHorizonRight)};
            how.column_for_joint = preferred_column_for_joint;
            how.case_sensitive = ACaseSensitive;
            how.full_lemma_processing = Full_lemma_processing;
            how.recompute_tokens = index_settings.recompute_tokens();
            how.user_frequency = AGetUserSpecifiedFrequency;
            const TCollocateRelationshipResult found =
                ComputeCollocateRelationships(*wordlist, *fCollocateList, *fSWs, how);
            result = found.ok;
            if (!result)
                fLastError = Format(_QBNodeNotInReferenceCorpusX, {found.first_search_text});
        }
    }
    // The rows changed in every case once the list was read (they are marked not computable when
    // the node is missing).
    fCollocateList->SetModified(true);
    work_done.Association_computed = result;
    // The word-list document that went marks the data busy as every document does when it is
    // freed; this document's lists are still shown.
    Global_Busy_Dont_Show_Data() = 0;
    return result;
}

} // namespace phrasel
