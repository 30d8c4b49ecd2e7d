#pragma once
// A word-list file read as the reference corpus of a concordance. The concordance asks for one
// through the loader hook of documents/wordlist_face.h, which InstallReferenceWordlistLoader
// (a start-up duty of the program) points at LoadedReferenceCorpusWordlist.

#include <memory>

#include "documents/wordlist_face.h"
#include "platform/types.h"
#include "wordlists/wordlist_document.h"

namespace phrasel {

// A word-list document of list type 0 made as the request says, with the request's file read into
// it (ReadWholeFromFile of the word-list tool: a file of another tool is refused before its body
// is read); its word list then sorted alphabetically ascending and its ranks computed. nullptr,
// with error naming the file and the problem, when the file can't be read.
std::shared_ptr<T_WholeWordlistHolder> LoadedReferenceCorpusWordlist(const TReferenceWordlistRequest& request,
                                                                     UnicodeString& error);

// Installs the loader hook of documents/wordlist_face.h: its answer is the word list of
// LoadedReferenceCorpusWordlist's document, and keeps that document alive.
void InstallReferenceWordlistLoader();

} // namespace phrasel
