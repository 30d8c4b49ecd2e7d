/*
 * Holds the program-wide stored-file record, built on first use.
 */
#include "documents/stored_file_rec.h"

namespace phrasel {

TQBStored_File_rec& StoredFileRec() {
    static TQBStored_File_rec record;
    return record;
}

} // namespace phrasel
