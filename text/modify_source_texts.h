#pragma once
// Writing marks from concordance lines into their source texts, and undoing them: user tags, date
// stamps, the modification log, the backup of each changed text, and the file-level changes.
//
// Invariants:
// 1. A source text is changed in its own bytes: its encoding (UTF-16 either way round, UTF-8,
//    8-bit in the text's code page), its byte-order mark and its line ends stay as they are, and
//    only the bytes of the inserted tag and of the replaced characters differ. Tags and
//    replacement characters are encoded in the text's own encoding.
// 2. Positions are byte offsets in the file, its mark included (the concordance entries'
//    byte_position). A position is mapped to characters through the reader's offset map
//    (TChunkOffsets) of a window decoded from that byte, never by arithmetic on a buffer.
// 3. Several changes to one text are made in memory from the last position to the first, so that
//    every earlier position stays true, and the text is written once, atomically.
// 4. A text is changed only after its original bytes are kept as "<full name>.original"; an
//    existing backup is never replaced, and a text whose backup can't be made is not changed.
// 5. The log (docs/formats.md, "Source-text modification log") is UTF-16 LE with a byte-order
//    mark, one TAB-separated entry a line; comment lines are kept when it is rewritten. A new log
//    tag takes the highest number any tag of the log ends in, plus 1.
// 6. Undo changes a text only when it is a regular file (no symbolic link) and both the logged
//    tag and the changed span stand at the logged place; otherwise the entry stays in the log.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result_list_parts.h"
#include "platform/dates.h"
#include "platform/types.h"
#include "text/chunk_offsets.h"

namespace phrasel {

// ---- Names, user tags and date stamps ----------------------------------------------------------

// The kind names of the log, by TModifySourceTexts: "", "SET", "SEARCHWORD", "UNDO".
UnicodeStringView ModificationKindName(TModifySourceTexts kind);
// The kind of a name (exact, case-sensitive); mst_none for any other text.
TModifySourceTexts ModificationKindFromName(UnicodeStringView name);

// A tag text made a user tag: "<ut_" in front unless it begins with "<", then "/>" after unless it
// ends with ">" (each test on the text as it stands then). "" gives "<ut_/>".
UnicodeString NormaliseUserTag(UnicodeStringView text);

// "yyyymmddhhnn" of a date-time, and of now.
UnicodeString DateTimeAsDateStamp(TDateTime when);
UnicodeString NowAsDateStamp();
// The date-time of a stamp, seconds 0; now for a text that is not 12 characters long or holds a
// space. A part that is not a number counts as 2006 (the year) or 1; parts out of range carry
// over as EncodeDateTime says.
TDateTime DateStampToDateTime(UnicodeStringView stamp);

// The n-th field (from 1) of a line split at separator; "" when the line has fewer fields. The
// last field runs to the end of the line.
UnicodeString NthDelimitedField(UnicodeStringView line, char16_t separator, int32_t n);

// The login name of the user running the program ("user" when it can't be found).
UnicodeString CurrentUserName();

// ---- A source text in its own bytes ------------------------------------------------------------

enum class TSourceEncoding : uint8_t {
    kEightBit, // 8-bit text in the text's code page
    kUTF8,     // UTF-8, with or without its signature
    kUTF16LE,
    kUTF16BE,
};

// Some characters of a source text decoded from a byte on, with the map to their bytes.
struct TDecodedSpan {
    UnicodeString text;
    TChunkOffsets map;
};

class TSourceText {
public:
    // Reads a whole text file (at most 2 GiB - 1) and finds its encoding as the reader does: a
    // UTF-16 or UTF-8 byte-order mark, UTF-16 without a mark when it looks like UTF-16, valid
    // UTF-8, else 8-bit text in codepage. Refuses what is not a regular file, symbolic links when
    // refuse_links, and enciphered texts. False with *error naming the file.
    bool Load(UnicodeStringView name, uint16_t codepage, bool refuse_links, UnicodeString* error);
    // Writes the bytes back atomically (the old text stays on failure); symbolic links are
    // written through unless the text was loaded refusing them.
    bool Save(UnicodeString* error) const;

    const UnicodeString& Name() const { return fName; }
    const std::string& Bytes() const { return fBytes; }
    TSourceEncoding Encoding() const { return fEncoding; }
    // The bytes of the byte-order mark (0, 2 or 3).
    int64_t MarkLength() const { return fMarkLength; }
    int64_t Size() const { return static_cast<int64_t>(fBytes.size()); }

    // True when a character of the text begins at byte (the mark excluded; the end of the text
    // counts). A multi-byte code page can't be checked from inside: any byte past the mark passes.
    bool IsCharacterStart(int64_t byte) const;
    // Decodes at most count characters from byte (a character's start) on. False when byte is
    // not a character's start of the text.
    bool DecodeFrom(int64_t byte, int32_t count, TDecodedSpan& span) const;
    // text in the text's encoding (a character an 8-bit page can't hold takes its best fit).
    std::string Encoded(UnicodeStringView text) const;
    // What the text holds after text is written into it: Encoded, decoded again.
    UnicodeString AsWritten(UnicodeStringView text) const;

    // Replaces count bytes at byte with bytes.
    void Replace(int64_t byte, int64_t count, std::string_view bytes);

private:
    UnicodeString fName;
    std::string fBytes;
    TSourceEncoding fEncoding = TSourceEncoding::kEightBit;
    int64_t fMarkLength = 0;
    uint16_t fCodepage = 0;
    bool fRefuseLinks = false;
};

// ---- Changes to a source text --------------------------------------------------------------------

// Inserts NormaliseUserTag(tag) at byte_position (a character's start) of the text in memory; tag
// becomes the tag as the text now holds it. Answers the bytes inserted, 0 when the position is
// not a character's start.
int32_t InsertTagIntoText(TSourceText& text, UnicodeString& tag, int64_t byte_position);

// In the count characters from byte_position (fewer at the text's end), each space met outside
// angle brackets is replaced by character: the in-tag state starts off, goes on at "<" and off at
// ">". span := the characters as they were, changed := as they are now. Answers the change in
// the text's size in bytes; false (and span empty) when byte_position is not a character's start
// or the span is empty.
bool ReplaceSpacesInTextSpan(TSourceText& text, char16_t character, int64_t byte_position, int32_t count,
                             UnicodeString& span, UnicodeString& changed, int64_t& size_change);

// The same on a file, loaded, changed and saved at once. InsertTagIntoFile answers the bytes
// inserted (0 on failure, *error saying why); ReplaceSpacesInFileSpanW answers false on failure
// with span empty. codepage: the code page of 8-bit texts.
int32_t InsertTagIntoFile(UnicodeStringView file_name, UnicodeString& tag, int64_t byte_position,
                          uint16_t codepage, UnicodeString* error = nullptr);
bool ReplaceSpacesInFileSpanW(UnicodeStringView file_name, char16_t character, int64_t byte_position,
                              int32_t count, uint16_t codepage, UnicodeString& span,
                              UnicodeString* error = nullptr);

// Keeps the text's bytes as "<full name>.original" once per run: backed_up lists the texts kept in
// this run. True when the text is in the list or its backup is made (or was made in an earlier
// run, which is never replaced); false with *error when it can't be made.
bool BackUpOriginalOnce(const TSourceText& text, std::set<UnicodeString>& backed_up, UnicodeString* error);

// ---- The modification log ------------------------------------------------------------------------

inline constexpr char16_t kModificationLogName[] = u"modified_source_texts_log.txt";
// The log's full name in the user's read/write folder; empty (with *error) when that folder can't
// be used.
UnicodeString ModificationLogFileName(UnicodeString* error = nullptr);

// One logged change (the fields of a log line, in order).
struct TModificationLogEntry {
    UnicodeString initials;  // 1: the initials given, else the user's login name
    UnicodeString stamp;     // 2: the date stamp of the run
    UnicodeString file_name; // 3: the full name of the changed text
    UnicodeString log_tag;   // 4: the entry's tag (inserted into the text for SEARCHWORD)
    TModifySourceTexts kind = TModifySourceTexts::mst_none; // 5: "SET" or "SEARCHWORD"
    int64_t position = 0;                                   // 6: the byte of the text where the change begins
    UnicodeString original_span;                            // 7: SEARCHWORD: the span as it was
    UnicodeString replacement; // 8: SEARCHWORD: the character that replaced its spaces
    UnicodeString set_tag;     // 9: SET: the tag inserted

    // The log line: the nine fields, each followed by a TAB.
    UnicodeString Line() const;
    // The fields of a log line; false for a comment (";" first), a line without a TAB, or one
    // whose kind or position can't be read.
    static bool Parse(UnicodeStringView line, TModificationLogEntry& entry);
};

// True when text holds a TAB or a line break, which no field of the log can hold.
bool HoldsTabOrBreak(UnicodeStringView text);

// The log tag of an entry: NormaliseUserTag of the initials ("_" when none) followed by number.
UnicodeString LogTag(UnicodeStringView initials, int64_t number);

class TModificationLog {
public:
    // Reads the log (UTF-16 either way round or UTF-8; lines end CR LF, LF or CR). A missing file
    // is an empty log. False with *error naming the file when it can't be read.
    bool Load(UnicodeStringView name, UnicodeString* error = nullptr);
    // Writes every line (entries and others) as UTF-16 LE with a byte-order mark, CR LF after
    // each, atomically. False with *error naming the file.
    bool Save(UnicodeString* error = nullptr) const;

    const UnicodeString& Name() const { return fName; }
    void SetName(UnicodeStringView name) { fName = UnicodeString(name); }
    // Every line of the file, in order.
    const std::vector<UnicodeString>& Lines() const { return fLines; }
    // The line indexes of the entries, in file order.
    std::vector<int32_t> EntryLines() const;

    // The highest number that a log tag of the log ends in (0 when none).
    int64_t HighestTagNumber() const;
    // LogTag(initials, HighestTagNumber() + 1).
    UnicodeString NewLogTag(UnicodeStringView initials) const;
    // Appends an entry. False when a field would hold a TAB or a line break (the line could not
    // be read back); nothing is appended then.
    bool Append(const TModificationLogEntry& entry);
    // Removes the lines of the given indexes.
    void RemoveLines(const std::vector<int32_t>& indexes);

private:
    UnicodeString fName;
    std::vector<UnicodeString> fLines;
};

// Makes a log entry, appends it to the log file (read first when it exists) and saves the log;
// the entry's log tag comes back in log_tag. SET: tag_text is the tag inserted; SEARCHWORD: the
// original span, and replacement the character. False with *error when the log can't be read or
// written, or a field holds a TAB or line break.
bool AppendModificationLogLine(UnicodeStringView log_name, UnicodeStringView tag_text,
                               UnicodeStringView file_name, UnicodeStringView initials,
                               UnicodeStringView stamp, UnicodeStringView replacement, int64_t position,
                               TModifySourceTexts kind, UnicodeString& log_tag,
                               UnicodeString* error = nullptr);

// ---- Undo ------------------------------------------------------------------------------------------

enum class TUndoOutcome : uint8_t {
    kUndone,
    kNotInPlace, // the logged text is no longer at the logged place: nothing changed
    kRefused,    // the file is missing, not a regular file, unreadable or could not be written
};

// Undoes one logged change in a text in memory: SET removes the logged tag; SEARCHWORD removes the
// log tag and puts back the spaces of the span, both only when the tag and the changed span stand
// at the logged position.
TUndoOutcome UndoModificationInText(TSourceText& text, const TModificationLogEntry& entry);

// Undoes the entries of the given log lines, the latest (last in the log) first; each text is
// read once for a run of entries that name it and written once after them. Undone entries leave
// the log, which is saved when any was undone (other lines stay as they were). Entries that are
// not in place or whose text is refused stay; problems get one text per refused text or failure.
// Answers the number undone.
int32_t UndoModifications(TModificationLog& log, const std::vector<int32_t>& lines, uint16_t codepage,
                          std::vector<UnicodeString>& problems);

} // namespace phrasel
