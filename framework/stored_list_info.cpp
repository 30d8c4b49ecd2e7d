/*
 * Writes and reads a stored list's details: a fixed-size record of numbers and flags, then three
 * file names whose form depends on the version number in that record. Saving remembers where the
 * record begins, so that ResaveEntries can later overwrite it in place with changed values.
 * Standard exceptions from the stream or the text conversions come back to the caller as false.
 */
#include "framework/stored_list_info.h"

#include <exception>
#include <string>

#include "platform/codepage.h"
#include "platform/stream_pieces.h"

namespace phrasel {

namespace {

TStoredListInfoRec RecordOf(const TStoredListInfo& d) {
    TStoredListInfoRec rec;
    rec.Setversion_number(d.version_number);
    rec.Setspare_number_stoplisted(d.spare_number_stoplisted);
    rec.Setcan_save_deleted(d.can_save_deleted);
    rec.Sethas_affixes(d.has_affixes);
    rec.SetspareB2(d.spareB2);
    rec.SetspareB3(d.spareB3);
    rec.Setentries(d.entries);
    rec.Setlifetimezaps(d.lifetimezaps);
    return rec;
}

// A file name of an older header: 8-bit text of the writer's system code page, which the stream
// does not name. Valid UTF-8 is taken as UTF-8, anything else as Windows-1252.
UnicodeString OldFileName(TQBStream& Stream) {
    const AnsiString bytes = ReadShortString(Stream);
    // For example, the bytes C3 A9 pass as UTF-8 and give é, while a lone E9 fails and gives é
    // through 1252.
    if (IsValidUTF8(bytes))
        return UTF8ToUnicode(bytes);
    return ConvertedToWideString(bytes, 1252);
}

} // namespace

bool TStoredListInfoHolder::SaveToStream(TQBStream& Stream) {
    try {
        // Taken before the first write, since the list may start anywhere in the stream.
        SavedPosition = Stream.Position();
        const TStoredListInfoRec rec = RecordOf(data);
        Stream.WriteBuffer(rec.Bytes(), rec.kSize);
        // ReadFromStream makes the same test on the stored number, so the two must change
        // together.
        if (data.version_number >= kSavedListWideNamesVersion) {
            WriteAString(Stream, data.info_derives_from_filename);
            WriteAString(Stream, data.matchlist_filename);
            WriteAString(Stream, data.stoplist_filename);
        } else {
            // An older version keeps its own form; names it can't hold make the save fail.
            WriteShortString(Stream, UnicodeToUTF8(data.info_derives_from_filename));
            WriteShortString(Stream, UnicodeToUTF8(data.matchlist_filename));
            WriteShortString(Stream, UnicodeToUTF8(data.stoplist_filename));
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TStoredListInfoHolder::ReadFromStream(TQBStream& Stream) {
    try {
        TStoredListInfoRec rec;
        Stream.ReadBuffer(rec.Bytes(), rec.kSize);
        // Filled apart from data, so a read that fails midway leaves the holder's old values
        // whole.
        TStoredListInfo d;
        d.version_number = rec.version_number();
        d.spare_number_stoplisted = rec.spare_number_stoplisted();
        d.can_save_deleted = rec.can_save_deleted();
        d.has_affixes = rec.has_affixes();
        d.spareB2 = rec.spareB2();
        d.spareB3 = rec.spareB3();
        d.entries = rec.entries();
        d.lifetimezaps = rec.lifetimezaps();
        if (d.version_number >= kSavedListWideNamesVersion) {
            d.info_derives_from_filename = ReadAString(Stream);
            d.matchlist_filename = ReadAString(Stream);
            d.stoplist_filename = ReadAString(Stream);
        } else {
            d.info_derives_from_filename = OldFileName(Stream);
            d.matchlist_filename = OldFileName(Stream);
            d.stoplist_filename = OldFileName(Stream);
        }
        data = std::move(d);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Needs an earlier SaveToStream on the same stream. The names are not rewritten, so the version
// number must not have crossed kSavedListWideNamesVersion since then.
bool TStoredListInfoHolder::ResaveEntries(TQBStream& Stream) {
    try {
        const int64_t position = Stream.Position();
        Stream.Seek(SavedPosition);
        const TStoredListInfoRec rec = RecordOf(data);
        Stream.WriteBuffer(rec.Bytes(), rec.kSize);
        // Puts the stream back where the caller had it, so that further writing doesn't land on
        // the names after the record.
        Stream.Seek(position);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace phrasel
