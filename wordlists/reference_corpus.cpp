#include "wordlists/reference_corpus.h"

#include <utility>

#include "platform/runtime.h"

namespace phrasel {

std::shared_ptr<T_WholeWordlistHolder> LoadedReferenceCorpusWordlist(const TReferenceWordlistRequest& request,
                                                                     UnicodeString& error) {
    error.clear();
    auto document = std::make_shared<T_WholeWordlistHolder>(
        request.on_centre_of_main_form, nullptr, nullptr, kWordListType, request.using_stoplist,
        request.using_lemmalist, request.tag_handler, request.tags_to_translate);
    if (!document->ReadWholeFromFile(request.filename, kWordlistTool)) {
        error = document->LastError();
        document.reset();
        // Freeing a document marks the data busy; nothing of the caller's is.
        Global_Busy_Dont_Show_Data() = 0;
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
