#pragma once
// What the concordance needs of a word list used as a reference corpus: how many entries it has,
// where a word is, the frequency of an entry (with or without the forms joined to it), the token
// total of the corpus, and the rank of each entry in frequency order. The word list implements it.
//
// The concordance does not know the word-list layer: it loads a reference word list through the
// loader hook declared here, which the word-list layer installs at start-up
// (InstallReferenceWordlistLoader, wordlists/reference_corpus.h). What the hook answers keeps the
// whole word-list document alive for as long as the concordance holds it.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/result_list_base.h"
#include "platform/types.h"

namespace phrasel {

class TTagsToTranslateList;
class TTextTagHandler;

class TWordlistFace {
public:
    virtual ~TWordlistFace() = default;

    // The number of entries of the word list.
    virtual int32_t Count() const = 0;
    // The index of the plain entry (no prefix or suffix) of word, compared without case; -1 when
    // it is not there or word is empty.
    virtual int32_t Find_WordStr(UnicodeStringView word) = 0;
    // The same, compared with case when case_sensitive.
    virtual int32_t Find_WordStr(UnicodeStringView word, bool case_sensitive) = 0;
    // The frequency of entry row; with full_lemma_processing plus those of the entries joined to
    // it. row must be an entry of the list (EAssertionFailed otherwise).
    virtual int32_t CorrectFreq(int32_t row, bool full_lemma_processing) const = 0;
    // The token total of the corpus: its running words, or, when recomputed, the sum of the
    // entries' frequencies (which the word list then also stores as its word-list token count).
    virtual int64_t CorpusTokens(bool recomputed) = 0;
    // The rank of each entry in frequency order, indexed like the entries (empty until computed).
    virtual const std::vector<int32_t>& RankOrders() const = 0;
};

// What the loader is asked for: the word-list file, and what the word-list document is made with.
struct TReferenceWordlistRequest {
    UnicodeString filename;
    bool using_stoplist = false;
    bool using_lemmalist = false;
    // Not owned; they must outlive the answer.
    TTextTagHandler* tag_handler = nullptr;
    TTagsToTranslateList* tags_to_translate = nullptr;
    TOnGetCentreOfMainForm on_centre_of_main_form;
};

// Reads the request's file as a reference corpus: the word list sorted alphabetically ascending
// with its ranks computed. nullptr, with error naming the file and the problem, when it can't.
using TReferenceWordlistLoader = std::function<std::shared_ptr<TWordlistFace>(
    const TReferenceWordlistRequest& request, UnicodeString& error)>;

// Installs the loader (an empty one removes it).
void SetReferenceWordlistLoader(TReferenceWordlistLoader loader);
bool ReferenceWordlistLoaderInstalled();
// The installed loader's answer; nullptr with an error when none is installed.
std::shared_ptr<TWordlistFace> LoadReferenceWordlist(const TReferenceWordlistRequest& request,
                                                     UnicodeString& error);

} // namespace phrasel
