/*
 * Keeps one program-wide loader hook and passes reference word-list requests to it, answering with
 * an error while none is installed.
 */
#include "documents/wordlist_face.h"

#include <utility>

#include "platform/messages.h"

namespace phrasel {

namespace {

TReferenceWordlistLoader& Loader() {
    // Constructed on first call, so installing from another file's static initialiser works too.
    static TReferenceWordlistLoader loader;
    return loader;
}

} // namespace

void SetReferenceWordlistLoader(TReferenceWordlistLoader loader) {
    Loader() = std::move(loader);
}

bool ReferenceWordlistLoaderInstalled() {
    return static_cast<bool>(Loader());
}

std::shared_ptr<TWordlistFace> LoadReferenceWordlist(const TReferenceWordlistRequest& request,
                                                     UnicodeString& error) {
    error.clear();
    // Calling an empty std::function would throw std::bad_function_call.
    if (!Loader()) {
        error = Format(_QBCouldNotReadXY, {request.filename, _QBNoReferenceWordlistReader});
        return nullptr;
    }
    return Loader()(request, error);
}

} // namespace phrasel
