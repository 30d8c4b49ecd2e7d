#include "wordlists/reference_corpus.h"

#include <utility>

namespace phrasel {

std::shared_ptr<T_WholeWordlistHolder> LoadedReferenceCorpusWordlist(const TReferenceWordlistRequest& request,
                                                                     UnicodeString& error) {
    error.clear();
    auto document = std::make_shared<T_WholeWordlistHolder>(
        request.on_centre_of_main_form, nullptr, nullptr, kWordListType, request.using_stoplist,
        request.using_lemmalist, request.tag_handler, request.tags_to_translate);
    if (!document->ReadWholeFromFile(request.filename, kWordlistTool)) {
        error = document->LastError();
        return nullptr;
    }
    // Look-ups are halving searches on the alphabetical order; ranks follow the frequency order.
    document->Words().DoAlphabeticalAscendingSort();
    document->ComputedRankOrdersOfWords();
    return document;
}

void InstallReferenceWordlistLoader() {
    SetReferenceWordlistLoader(
        [](const TReferenceWordlistRequest& request, UnicodeString& error) -> std::shared_ptr<TWordlistFace> {
            std::shared_ptr<T_WholeWordlistHolder> document = LoadedReferenceCorpusWordlist(request, error);
            if (!document)
                return nullptr;
            // The word list's face shares the document's ownership.
            return std::shared_ptr<TWordlistFace>(document, &document->Words());
        });
}

} // namespace phrasel
