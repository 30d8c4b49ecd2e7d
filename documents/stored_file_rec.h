#pragma once
// The stored-file record: the result file of the open document (its name, the number of entries
// when it is a zip archive of batch results, and the list type of its main list). There is one for
// the whole program (StoredFileRec), which names the open document's file only: a file that is
// being checked or offered for opening or saving is held in a record of the caller's own and
// becomes the stored one only when the open or the save succeeded.

#include <cstdint>

#include "documents/tool_document.h"
#include "platform/types.h"

namespace phrasel {

struct TQBStored_File_rec {
    UnicodeString filename;
    // Above 0 for a zip archive of batch results: the number of result files in it.
    int32_t count = 0;
    TListType list_type = kNoListType;

    // Empty name, count 0 and list type 25 (none): list type 0 would be the word list's.
    void Clear() { *this = TQBStored_File_rec(); }
    bool IsBatchArchive() const { return count > 0; }
};

// The program's one record of the open document's file.
TQBStored_File_rec& StoredFileRec();

} // namespace phrasel
