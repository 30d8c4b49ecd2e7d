/*
 * Fills lists of tag records from hand-written tag files and moves them to and from binary files
 * in the temporary folder; a second, plainer list passes items between tools in the same way. A
 * tag file is decoded, cut into entries and handed entry by entry to the subclass's
 * AddFromTextLine, which fills a record and adds it as an item. A binary file is read through the
 * item factory in fEntriesClass, which has to be set first: a blank item is added, then told to
 * read itself. What is saved and what is read must keep the same order of fields, since the files
 * carry no field names.
 */
#include "text/tag_lists.h"
#include <algorithm>
#include <exception>
#include <limits>
#include <unordered_map>

#include "platform/charkinds.h"
#include "platform/codepage.h"
#include "platform/compare.h"
#include "platform/containers.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "platform/stream_pieces.h"
#include "text/html_entities.h"

namespace phrasel {

namespace {

const TUnitQuitLogger kQuitLog(u"myTagSwapLists, ");

// Tag files are short hand-written texts.
constexpr int64_t kMaxTagFileSize = 64 * 1024 * 1024;
// Format warnings shown per file; later ones are only counted.
constexpr uint16_t kShownFormatWarnings = 5;
// Every swap-file item takes at least this many bytes (a translate item: 4 + an empty string).
constexpr int64_t kMinSwapItemBytes = 8;

UnicodeString ErrorText(const std::exception& e) {
    return UTF8ToUnicode(e.what());
}

// A list whose file name is empty: the temporary folder could not be made (the usual reason) or
// the subclass names no file.
bool FailForNoTempFileName(UnicodeString* error) {
    UnicodeString why;
    // The folder is asked for again just to obtain its reason. When it gives none, the message is
    // the file-not-found one with an empty name.
    TempFolder(&why);
    SetError(error, why.empty() ? Format(_QBCouldnTFindFileS, {u""}) : why);
    return false;
}

using TStreamStep = std::function<bool(TQBStream& stream, UnicodeString* problem)>;

// Reads a file of the temporary folder with read; False when the file is missing or read fails,
// *error naming the file.
bool ReadTempFile(const UnicodeString& name, const TStreamStep& read, UnicodeString* error) {
    if (name.empty())
        return FailForNoTempFileName(error);
    if (!DriveAndFileExist(name)) {
        SetError(error, Format(_QBCouldnTFindFileS, {name}));
        return false;
    }
    // A read step can fail by answering false with problem filled in, or by throwing, as opening
    // the stream may. Both ways end in the same message below, which adds the file's name.
    UnicodeString problem;
    try {
        TQBFileStream stream(name, TQBFileMode::fmOpenRead);
        if (read(stream, &problem))
            return true;
    } catch (const std::exception& e) {
        problem = ErrorText(e);
    }
    SetError(error, Format(_QBCantReadFileBecause, {name, problem}));
    return false;
}

// Builds a file of the temporary folder in memory with save and writes it whole.
bool SaveTempFile(const UnicodeString& name, const TStreamStep& save, UnicodeString* error) {
    if (name.empty())
        return FailForNoTempFileName(error);
    // Nothing is written to disk until save has succeeded, so a list that fails halfway leaves an
    // earlier file of that name as it was.
    TQBMemoryStream stream;
    UnicodeString problem;
    if (!save(stream, &problem)) {
        SetError(error, Format(_QBCannotWriteToXBecause, {name, problem}));
        return false;
    }
    return WriteFileInTempFolder(name, stream.Bytes(), error);
}

// Takes in every unit up to U+0020, so tabs and NUL are trimmed too, while a no-break space
// (U+00A0) stays.
bool IsBlankOrControl(char16_t c) {
    return c <= u' ';
}

UnicodeString Trimmed(UnicodeStringView s) {
    while (!s.empty() && IsBlankOrControl(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlankOrControl(s.back()))
        s.remove_suffix(1);
    return UnicodeString(s);
}

// Changes ASCII letters only. The length stays the same and no locale plays a part, so positions
// found in the upper-cased copy hold for the original.
char16_t UpperAZ(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

UnicodeString UpperCasedAZ(UnicodeStringView s) {
    UnicodeString out(s);
    for (char16_t& c : out)
        c = UpperAZ(c);
    return out;
}

// Ends of entries in a tag file. A comment entry runs on to the end of its line, past commas.
bool IsLineEnd(char16_t c) {
    switch (c) {
    // NUL ends a line as well, so text behind a zero character is still read as further entries.
    case 0:
    case 10:
    case 11:
    case 12:
    case 13:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Every comma splits, also one between double quotes, so an option's value in a tag file cannot
// hold a comma.
bool IsEntryEnd(char16_t c) {
    return c == u',' || IsLineEnd(c);
}

// Takes the first occurrence of keyword out of line, with the value that follows it up to and
// including the next double quote (to the end when there is none). False when it is not there.
bool TakeQuotedKeyword(UnicodeString& line, UnicodeStringView keyword, UnicodeString& value) {
    // The keyword must end with the opening quote, as the value starts right behind it. With
    // keyword ' /colour="', the line '<p> /colour="RED" /play media' gives the value RED and
    // becomes '<p> /play media'. When the keyword is missing, both line and value stay as they
    // were.
    const size_t at = line.find(keyword);
    if (at == UnicodeString::npos)
        return false;
    const size_t start = at + keyword.size();
    const size_t quote = line.find(u'"', start);
    const size_t end = quote == UnicodeString::npos ? line.size() : quote;
    value = line.substr(start, end - start);
    line.erase(at, (quote == UnicodeString::npos ? line.size() : quote + 1) - at);
    return true;
}

// Takes the first occurrence of a keyword without a value out of line.
bool TakeFlagKeyword(UnicodeString& line, UnicodeStringView keyword) {
    const size_t at = line.find(keyword);
    if (at == UnicodeString::npos)
        return false;
    line.erase(at, keyword.size());
    return true;
}

// A character number of an entity line, from its "#" or "{" on: "#233", "#xE9", "#$E9", "{233}",
// with an optional closing ";" or "}". False unless it is a whole number that fits 32 bits.
bool ParsedCharacterNumber(UnicodeStringView text, uint32_t& value) {
    // The first character is dropped unseen, so text must not be empty; the caller has already
    // checked for "#" or "{". Example: "#xE9;" loses "#" and ";", the "x" selects base 16, and E9
    // gives 14 * 16 + 9 = 233, the same as "#233".
    text.remove_prefix(1);
    if (!text.empty() && (text.back() == u';' || text.back() == u'}'))
        text.remove_suffix(1);
    int base = 10;
    if (!text.empty() && (text.front() == u'x' || text.front() == u'X' || text.front() == u'$')) {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    uint64_t v = 0;
    for (char16_t c : text) {
        const int digit = HexDigitValue(c);
        // The test against base turns away the letters A to F in a decimal number, which count as
        // digits for HexDigitValue.
        if (digit < 0 || digit >= base)
            return false;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Checked after every digit: v is then at most 0xFFFFFFFF before the next multiplication
        // by 16, so the 64-bit sum cannot wrap however long the number is.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

bool IsHashOrBrace(char16_t c) {
    return c == u'#' || c == u'{';
}

struct TNamedColour {
    const char16_t* name;
    TColor colour;
};

// Names are in capitals and without a "CL" prefix, because TrySetColourFromName brings its input
// to that form before comparing. A new name in small letters, or one starting with CL, would never
// match.
const TNamedColour kNamedColours[] = {
    {u"BLACK", RGBColour(0, 0, 0)},
    {u"MAROON", RGBColour(128, 0, 0)},
    {u"GREEN", RGBColour(0, 128, 0)},
    {u"OLIVE", RGBColour(128, 128, 0)},
    {u"NAVY", RGBColour(0, 0, 128)},
    {u"PURPLE", RGBColour(128, 0, 128)},
    {u"TEAL", RGBColour(0, 128, 128)},
    {u"GRAY", RGBColour(128, 128, 128)},
    {u"GREY", RGBColour(128, 128, 128)},
    {u"SILVER", RGBColour(192, 192, 192)},
    {u"RED", RGBColour(255, 0, 0)},
    {u"LIME", RGBColour(0, 255, 0)},
    {u"YELLOW", RGBColour(255, 255, 0)},
    {u"BLUE", RGBColour(0, 0, 255)},
    {u"FUCHSIA", RGBColour(255, 0, 255)},
    {u"MAGENTA", RGBColour(255, 0, 255)},
    {u"AQUA", RGBColour(0, 255, 255)},
    {u"CYAN", RGBColour(0, 255, 255)},
    {u"WHITE", RGBColour(255, 255, 255)},
    {u"ORANGE", RGBColour(255, 165, 0)},
    {u"MONEYGREEN", RGBColour(192, 220, 192)},
    {u"SKYBLUE", RGBColour(166, 202, 240)},
    {u"CREAM", RGBColour(255, 251, 240)},
    {u"MEDGRAY", RGBColour(160, 160, 164)},
};

} // namespace

// ---- Records ---------------------------------------------------------------------------------

bool TStoredTagRec::operator==(const TStoredTagRec& other) const {
    return TFixedRecord<kStoredTagRecHeadSize>::operator==(other) && tag == other.tag &&
           description == other.description;
}

// The record is built in a local and moved over at the end, so a stream that fails midway leaves
// rec unchanged. With a head_size below the full one, the rest of the head keeps the values of a
// fresh record. Head, tag and description must come in the order WriteStoredTagRec uses.
void ReadStoredTagRec(TQBStream& stream, TStoredTagRec& rec, std::size_t head_size) {
    TStoredTagRec read;
    stream.ReadBuffer(read.Bytes(), std::min(head_size, kStoredTagRecHeadSize));
    read.tag = ReadAString(stream);
    read.description = ReadAString(stream);
    rec = std::move(read);
}

// The head is written in full whatever version the list was loaded with, which is why
// TBaseSwapList::SavedToStream raises the version to at least 1.
void WriteStoredTagRec(TQBStream& stream, const TStoredTagRec& rec) {
    stream.WriteBuffer(rec.Bytes(), kStoredTagRecHeadSize);
    WriteAString(stream, rec.tag);
    WriteAString(stream, rec.description);
}

// Takes "#RRGGBB" or a colour name in any case, blanks around it allowed; colour is set only when
// the answer is true. "#FFA500" splits into 255, 165 and 0, the same as ORANGE, and "clRed"
// becomes "CLRED", then "RED".
bool TrySetColourFromName(UnicodeStringView name, int32_t& colour) {
    UnicodeString upper = UpperCasedAZ(Trimmed(name));
    if (upper.size() == 7 && upper[0] == u'#') {
        uint32_t rgb = 0;
        for (size_t i = 1; i < 7; ++i) {
            const int digit = HexDigitValue(upper[i]);
            if (digit < 0)
                return false;
            rgb = rgb * 16 + static_cast<uint32_t>(digit);
        }
        colour = static_cast<int32_t>(RGBColour(static_cast<uint8_t>(rgb >> 16),
                                                static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)));
        return true;
    }
    UnicodeStringView plain(upper);
    // The prefix goes only when something follows it. No name in the table begins with CL, so the
    // cut cannot spoil a valid one.
    if (plain.size() > 2 && plain.substr(0, 2) == u"CL")
        plain.remove_prefix(2);
    for (const TNamedColour& named : kNamedColours) {
        if (plain == named.name) {
            colour = static_cast<int32_t>(named.colour);
            return true;
        }
    }
    return false;
}

bool WriteFileInTempFolder(UnicodeStringView name, std::string_view bytes, UnicodeString* error) {
    return WriteFileAtomically(name, bytes, error, TLinkPolicy::kRefuseLink);
}

// ---- Items -----------------------------------------------------------------------------------

std::unique_ptr<TTagListObj> TTagWideStringItem::CreateBlank(TBaseSwapList* Aparent) {
    // The list constructors put the address of this function in fEntriesClass, so the shared
    // loading loop can make items without knowing their type.
    return std::make_unique<TTagWideStringItem>(Aparent);
}

void TTagWideStringItem::ReadFromStream(TQBStream& stream) {
    // Version 0 files hold a shorter head. The version is asked of the owning list, so
    // LoadFromStream must have set it before the first item is read; an item without a list reads
    // the short head.
    const bool full = papai != nullptr && papai->Version() > 0;
    ReadStoredTagRec(stream, data, full ? kStoredTagRecHeadSize : kOldStoredTagRecHeadSize);
}

void TTagWideStringItem::SaveToStream(TQBStream& stream) const {
    WriteStoredTagRec(stream, data);
}

// Compares the tag text alone with the record in the list's tag holder, under the list's locale.
// The holder must be of this item type, as the cast to a reference throws otherwise.
int32_t TTagWideStringItem::CompareWithBase() const {
    const auto& holder = dynamic_cast<const TTagWideStringItem&>(papai->TagHolder());
    return CompareByLocale(data.tag, holder.data.tag, papai->LCID(), true);
}

// Copies this item's record into the holder, making it the one that later CompareWithBase calls on
// other items are measured against.
void TTagWideStringItem::SetBase() const {
    dynamic_cast<TTagWideStringItem&>(papai->TagHolder()).data = data;
}

std::unique_ptr<TTagListObj> TTranslateTagWideStringItem::CreateBlank(TBaseSwapList* Aparent) {
    return std::make_unique<TTranslateTagWideStringItem>(Aparent);
}

// Two 16-bit values come first, then the string, as SaveToStream writes them. The local copy keeps
// data unchanged if the stream ends early.
void TTranslateTagWideStringItem::ReadFromStream(TQBStream& stream) {
    TTranslateTagRec read;
    read.short_form = static_cast<char16_t>(stream.ReadUInt16());
    read.short_C1 = stream.ReadUInt16();
    read.long_form = ReadAString(stream);
    data = std::move(read);
}

void TTranslateTagWideStringItem::SaveToStream(TQBStream& stream) const {
    stream.WriteUInt16(static_cast<uint16_t>(data.short_form));
    stream.WriteUInt16(data.short_C1);
    WriteAString(stream, data.long_form);
}

int32_t TTranslateTagWideStringItem::CompareWithBase() const {
    const auto& holder = dynamic_cast<const TTranslateTagWideStringItem&>(papai->TagHolder());
    return CompareByLocale(data.long_form, holder.data.long_form, papai->LCID(), true);
}

void TTranslateTagWideStringItem::SetBase() const {
    dynamic_cast<TTranslateTagWideStringItem&>(papai->TagHolder()).data = data;
}

// ---- TBaseSwapList ---------------------------------------------------------------------------

TBaseSwapList::TBaseSwapList(uint32_t anLCID, uint16_t aCodepage) : fLCID(anLCID), fCodepage(aCodepage) {}

TBaseSwapList::~TBaseSwapList() = default;

void TBaseSwapList::Clear() {
    fItems.clear();
}

// Problems of an item's reading arrive as exceptions, so the answer here is true whenever the call
// returns. LoadFromStream treats false as a failure too.
bool TBaseSwapList::ReadTagItem(TQBStream& Stream, int32_t index) {
    Items(index).ReadFromStream(Stream);
    return true;
}

bool TBaseSwapList::SaveTagItem(TQBStream& Stream, int32_t index) {
    Items(index).SaveToStream(Stream);
    return true;
}

bool TBaseSwapList::LoadFromStream(TQBStream& stream, UnicodeString* error) {
    // The old items are set aside and come back, with the old version, if anything below throws. A
    // failed load therefore leaves the list as it was.
    std::vector<std::unique_ptr<TTagListObj>> old_items = std::move(fItems);
    fItems.clear();
    const int32_t old_version = fVersion;
    try {
        int32_t count = stream.ReadInt32();
        int32_t version = 0;
        // A negative count announces a version number: -3 followed by 1 means three tags of
        // version 1. A plain 3 means three tags of version 0, with no version in the stream.
        if (count < 0) {
            // The smallest 32-bit number has no positive counterpart, so negating it would
            // overflow.
            if (count == std::numeric_limits<int32_t>::min())
                stream.Fail("corrupt count of tags");
            count = -count;
            version = stream.ReadInt32();
        }
        // Has to come before reserve, so that a corrupt count is turned away by the size of the
        // stream instead of asking for a huge block of memory.
        stream.CheckCountFits(count, kMinSwapItemBytes, "tags");
        if (!fEntriesClass)
            stream.Fail("the list has no item class");
        // Set before the loop because the items choose their head size by it while reading.
        fVersion = version;
        fItems.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            // The list starts empty and the new item goes to the end, so its index is i, the one
            // ReadTagItem is given.
            Add(fEntriesClass(this));
            if (!ReadTagItem(stream, i))
                stream.Fail("tag " + std::to_string(i) + " could not be read");
        }
        // Runs once the items are complete, as the keep and exclude lists check partner indexes
        // against the final count. It is still inside the try, so an exception here brings the old
        // list back.
        ItemsLoaded();
        return true;
    } catch (const std::exception& e) {
        fItems = std::move(old_items);
        fVersion = old_version;
        SetError(error, ErrorText(e));
        return false;
    }
}

bool TBaseSwapList::SavedToStream(TQBStream& stream, UnicodeString* error) {
    try {
        const int32_t count = Count();
        // Three tags are written as -3, then the version, then the items. On failure the stream
        // may already hold part of this; SaveTempFile then drops it.
        stream.WriteInt32(-count);
        // The version follows only a negative count; an empty list is a plain 0.
        if (count > 0) {
            // The items are written in their current form, and version 0 would make a later load
            // read the short head. The raised version stays with the list.
            fVersion = std::max(fVersion, 1);
            stream.WriteInt32(fVersion);
        }
        for (int32_t i = 0; i < count; ++i)
            if (!SaveTagItem(stream, i))
                stream.Fail("tag " + std::to_string(i) + " could not be written");
        return true;
    } catch (const std::exception& e) {
        SetError(error, ErrorText(e));
        return false;
    }
}

// The text LoadFromStream gives for a failure becomes the problem, which ReadTempFile puts into a
// message naming the file.
bool TBaseSwapList::LoadFromTempFile(UnicodeString* error) {
    return ReadTempFile(
        TempFilename(),
        [this](TQBStream& stream, UnicodeString* problem) { return LoadFromStream(stream, problem); }, error);
}

bool TBaseSwapList::SavedToTempfile(UnicodeString* error) {
    return SaveTempFile(
        TempFilename(),
        [this](TQBStream& stream, UnicodeString* problem) { return SavedToStream(stream, problem); }, error);
}

bool TBaseSwapList::ReadFromUserSpecifiedFile(UnicodeStringView filename, UnicodeString* error) {
    // Starts the count of badly formed entries afresh, so each file gets its own few warnings.
    fWrong_Format_strs = 0;
    const UnicodeString name(filename);
    if (!DriveAndFileExist(name)) {
        SetError(error, Format(_QBCouldnTFindFileS, {name}));
        return false;
    }
    std::string bytes;
    if (!ReadWholeFile(name, bytes, error, kMaxTagFileSize))
        return false;

    // A file of no or one byte counts as an empty tag file: the list is emptied and the call
    // succeeds, whereas a file that cannot be read leaves the list alone.
    if (bytes.size() < 2) {
        Clear();
        return true;
    }
    // 8-bit text with a zero byte inside is likely not a tag file at all: ask before going on.
    if (!UnicodeSigned(bytes) && !IsTextUnicode(bytes)) {
        const size_t hole = bytes.find('\0');
        // A zero that is the very last byte raises no question.
        if (hole != std::string::npos && hole + 1 < bytes.size()) {
            TDialogRequest request;
            request.Caption = UnicodeString(_QBWarning);
            request.Text = name + Format(_QBHasaHoleAtBytes, {static_cast<int64_t>(hole)}) + u": " +
                           UnicodeString(_QBContinue);
            request.Type = TMsgDlgType::Warning;
            request.Buttons = mbYes | mbNo;
            // Any answer but Yes keeps the present items, which have not been touched yet, and
            // counts as success, so error is not set.
            if (FormCentredMessageDlg(request) != TModalResult::Yes)
                return true;
        }
    }
    // From here on a failure in decoding or in a subclass's AddFromTextLine puts these items back,
    // so the list never ends up half read.
    std::vector<std::unique_ptr<TTagListObj>> old_items = std::move(fItems);
    fItems.clear();
    // TryToFuss puts this name before its warnings. It is cleared on both ways out, so that a
    // later warning is not blamed on this file.
    fReadingFilename = name;
    try {
        const UnicodeString text = DecodeTextFileBytes(bytes, fCodepage);
        const size_t n = text.size();
        size_t pos = 0;
        while (pos < n) {
            // Example: "<b>,</b>", a line break, then "; note, more" gives the tags "<b>" and
            // "</b>". The third entry first ends at its comma, but as it starts with ";" the end
            // moves on to the line end and " more" is skipped as well. The empty entry between CR
            // and LF is ignored.
            size_t end = pos;
            while (end < n && !IsEntryEnd(text[end]))
                ++end;
            const UnicodeString entry = Trimmed(UnicodeStringView(text).substr(pos, end - pos));
            if (!entry.empty()) {
                if (entry[0] == u';') {
                    while (end < n && !IsLineEnd(text[end]))
                        ++end;
                } else {
                    AddFromTextLine(entry);
                }
            }
            // Steps over the separator. After the last entry pos becomes n + 1, which also ends
            // the loop.
            pos = end + 1;
        }
    } catch (const std::exception& e) {
        fReadingFilename.clear();
        fItems = std::move(old_items);
        SetError(error, Format(_QBCantReadFileBecause, {name, ErrorText(e)}));
        return false;
    }
    fReadingFilename.clear();
    return true;
}

void TBaseSwapList::TryToFuss(UnicodeStringView s) {
    if (fWrong_Format_strs < kShownFormatWarnings) {
        TDialogRequest request;
        request.Caption = UnicodeString(_QBWarning);
        request.Text = Format(_QBTagFormatWrong, {s, CurrentTagType});
        if (!fReadingFilename.empty())
            request.Text = fReadingFilename + u": " + request.Text;
        request.Type = TMsgDlgType::Warning;
        request.Buttons = mbOK;
        FormCentredMessageDlg(request);
    }
    // The count stops at 65535; wrapping round to 0 would start the warnings again.
    if (fWrong_Format_strs < std::numeric_limits<uint16_t>::max())
        ++fWrong_Format_strs;
}

// ---- Keep and exclude lists ------------------------------------------------------------------

TStoredTagSwapList::TStoredTagSwapList(TToolType ATool, uint32_t anLCID, uint16_t aCodepage,
                                       UnicodeStringView tag_type_name)
    : TBaseSwapList(anLCID, aCodepage), fTool(ATool), fTagHolder(this) {
    CurrentTagType = UnicodeString(tag_type_name);
    // Makes each loaded item a TTagWideStringItem, which the static casts in the methods below
    // rely on. Without a factory a load fails.
    fEntriesClass = &TTagWideStringItem::CreateBlank;
}

// An index outside the list gives a fresh record instead of an error. The setters below offer no
// such fallback: their index must be one of the list's.
TStoredTagRec TStoredTagSwapList::GetTagData(int32_t index) const {
    if (index < 0 || index >= Count())
        return TStoredTagRec();
    return static_cast<const TTagWideStringItem&>(Items(index)).data;
}

void TStoredTagSwapList::PutTagData(int32_t index, const TStoredTagRec& rec) {
    static_cast<TTagWideStringItem&>(Items(index)).data = rec;
}

void TStoredTagSwapList::SetTagType(int32_t index, TTag_OnOffUnique tag_type) {
    static_cast<TTagWideStringItem&>(Items(index)).data.Settag_type(tag_type);
}

void TStoredTagSwapList::SetPartner(int32_t index, int16_t partner) {
    static_cast<TTagWideStringItem&>(Items(index)).data.Setpartner(partner);
}

int16_t TStoredTagSwapList::GetPartner(int32_t index) const {
    if (index < 0 || index >= Count())
        return -1;
    return static_cast<const TTagWideStringItem&>(Items(index)).data.partner();
}

// Compares whole records, so a tag with the same text but another description is not found. Among
// duplicates the first one is answered.
int32_t TStoredTagSwapList::IndexOf(const TStoredTagRec& ATag) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (static_cast<const TTagWideStringItem&>(Items(i)).data == ATag)
            return i;
    return -1;
}

int32_t TStoredTagSwapList::AddTag(const TStoredTagRec& rec) {
    auto item = std::make_unique<TTagWideStringItem>(this);
    item->data = rec;
    return Add(std::move(item));
}

void TStoredTagSwapList::ItemsLoaded() {
    for (int32_t i = 0; i < Count(); ++i) {
        auto& item = dynamic_cast<TTagWideStringItem&>(Items(i));
        const int16_t partner = item.data.partner();
        // Partner indexes come from the file and are used as positions in this list. With four
        // items, -1 to 3 are accepted except the item's own index; a 4 becomes -1, no partner.
        if (partner < -1 || partner >= Count() || partner == i)
            item.data.Setpartner(-1);
    }
}

TTagsToKeepList::TTagsToKeepList(TToolType ATool, uint32_t anLCID, uint16_t aCodepage)
    : TStoredTagSwapList(ATool, anLCID, aCodepage, _QBTags) {}

UnicodeString TTagsToKeepList::TempFilename() const {
    const UnicodeString folder = TempFolder();
    // An empty name is the sign that there is no folder; the shared read and save helpers turn it
    // into an error message.
    return folder.empty() ? UnicodeString() : folder + u"tags_to_keep.dat";
}

void TTagsToKeepList::FetchDefaultColours() {
    TColoursAndTypefacesRec colours;
    GetDefaultColoursAndTypefaces(colours);
    fDefaultForeground = static_cast<int32_t>(colours.tag_colour());
    fDefaultBackground = static_cast<int32_t>(colours.default_background());
    fDefaultColoursKnown = true;
}

bool TTagsToKeepList::ReadFromUserSpecifiedFile(UnicodeStringView filename, UnicodeString* error) {
    // Fetched anew for every file, so that default colours changed since the last one apply.
    // AddFromTextLine fetches them only if that has not happened yet.
    FetchDefaultColours();
    if (!TBaseSwapList::ReadFromUserSpecifiedFile(filename, error))
        return false;
    // Partners can be found only when the whole file is in, as a closing tag may stand anywhere
    // after or before its opening tag.
    CheckTagPartners();
    return true;
}

void TTagsToKeepList::AddFromTextLine(const UnicodeString& s) {
    if (!fDefaultColoursKnown)
        FetchDefaultColours();
    // Every field starts afresh, so nothing of the previous line carries over.
    TStoredTagRec& rec = fTagHolder.data;
    rec = TStoredTagRec();
    rec.Settag_type(unique_tag);
    rec.Setpartner(-1);
    rec.Setforeground_colour(fDefaultForeground);
    rec.Setbackground_colour(fDefaultBackground);

    // The options are cut out of a copy one by one, whatever their order. '<p> /colour="red on
    // yellow" /play media' gives the tag "<p>", red text on yellow and the media mark.
    UnicodeString line = s;
    UnicodeString value;
    // Both spellings are tried in turn, so if an entry has both, the second one overrides the
    // colours it names.
    for (UnicodeStringView keyword : {UnicodeStringView(u" /colour=\""), UnicodeStringView(u" /color=\"")}) {
        if (!TakeQuotedKeyword(line, keyword, value))
            continue;
        const UnicodeString upper = UpperCasedAZ(value);
        const size_t on = upper.find(u" ON ");
        // TrySetColourFromName leaves colour alone on an unknown name, and the setter is then
        // skipped, so the default stays. Text and background are judged separately: one can be
        // taken while the other is not.
        int32_t colour = rec.foreground_colour();
        if (on == UnicodeString::npos) {
            if (TrySetColourFromName(upper, colour))
                rec.Setforeground_colour(colour);
        } else {
            if (TrySetColourFromName(UnicodeStringView(upper).substr(0, on), colour))
                rec.Setforeground_colour(colour);
            colour = rec.background_colour();
            if (TrySetColourFromName(UnicodeStringView(upper).substr(on + 4), colour))
                rec.Setbackground_colour(colour);
        }
    }
    if (TakeQuotedKeyword(line, u" /description \"", value))
        rec.description = value;
    if (TakeFlagKeyword(line, u" /play media"))
        rec.SetisMediaTag(true);
    if (TakeFlagKeyword(line, u" /tagstring_only"))
        rec.SetisTagForTagStringOnlyDisplay(true);
    // Whatever the options left behind is the tag, so this must follow every Take call. An option
    // that was not recognised stays part of the tag's text.
    rec.tag = Trimmed(line);
    // rec is the list's shared holder record; AddTag copies it into the new item, so the next
    // entry may overwrite it.
    AddTag(rec);
}

// Pairs opening with closing tags by a reduced text in which spaces, asterisks and slashes are
// left out: "<p *>" and "</p>" both become "<p>". Grouping by that text in a map spares comparing
// every tag with every other.
void TTagsToKeepList::CheckTagPartners() {
    const int32_t n = Count();
    // Partners are stored in 16 bits: tags beyond that index take no part.
    const int32_t last = std::min<int32_t>(n, std::numeric_limits<int16_t>::max() + 1);
    std::vector<UnicodeString> reduced(static_cast<size_t>(last));
    std::vector<bool> is_end(static_cast<size_t>(last));
    std::unordered_map<UnicodeString, std::vector<int32_t>> by_reduced;
    for (int32_t i = 0; i < last; ++i) {
        const UnicodeString& tag = static_cast<const TTagWideStringItem&>(Items(i)).data.tag;
        UnicodeString r;
        r.reserve(tag.size());
        for (char16_t c : tag)
            if (c != u' ' && c != u'*' && c != u'/')
                r.push_back(c);
        // A slash anywhere in the tag makes it the closing side, so two tags pair up only when
        // just one of them has a slash.
        is_end[static_cast<size_t>(i)] = tag.find(u'/') != UnicodeString::npos;
        if (!r.empty())
            by_reduced[r].push_back(i);
        reduced[static_cast<size_t>(i)] = std::move(r);
    }
    for (int32_t i = 0; i < last; ++i) {
        // A tag made only of left-out characters has nothing to match by and stays unpaired.
        if (reduced[static_cast<size_t>(i)].empty())
            continue;
        // The group is in ascending order, so each tag takes the first one of the opposite side.
        // The key is already in the map, so this look-up adds nothing.
        for (int32_t j : by_reduced[reduced[static_cast<size_t>(i)]]) {
            if (j == i || is_end[static_cast<size_t>(j)] == is_end[static_cast<size_t>(i)])
                continue;
            SetTagType(i, is_end[static_cast<size_t>(i)] ? off_tag : on_tag);
            SetTagType(j, is_end[static_cast<size_t>(j)] ? off_tag : on_tag);
            // A partner once set is kept, so links need not be mutual. With "<b>", "<b>", "</b>"
            // at 0, 1 and 2, both opening tags get partner 2, but tag 2 keeps partner 0.
            if (GetPartner(i) == -1)
                SetPartner(i, static_cast<int16_t>(j));
            if (GetPartner(j) == -1)
                SetPartner(j, static_cast<int16_t>(i));
            break;
        }
    }
}

TTagsToDeleteList::TTagsToDeleteList(TToolType ATool, uint32_t anLCID, uint16_t aCodepage)
    : TStoredTagSwapList(ATool, anLCID, aCodepage, _QBTags) {}

UnicodeString TTagsToDeleteList::TempFilename() const {
    const UnicodeString folder = TempFolder();
    return folder.empty() ? UnicodeString() : folder + u"tags_to_exclude.dat";
}

void TTagsToDeleteList::AddFromTextLine(const UnicodeString& s) {
    // An entry without a slash has no closing part and is passed over without a warning.
    if (s.find(u'/') == UnicodeString::npos)
        return;
    TStoredTagRec& rec = fTagHolder.data;
    rec = TStoredTagRec();
    // One record covers the opening part, the content and the closing part, so it needs no partner
    // and CheckTagPartners has no counterpart here.
    rec.Settag_type(on_middle_and_off_again_tag);
    rec.Setpartner(-1);
    UnicodeString line = s;
    UnicodeString value;
    if (TakeQuotedKeyword(line, u" /description \"", value))
        rec.description = value;
    rec.tag = Trimmed(line);
    AddTag(rec);
}

// ---- Translate list --------------------------------------------------------------------------

TTagsToTranslateList::TTagsToTranslateList(TToolType ATool, uint32_t anLCID, uint16_t aCodepage)
    : TBaseSwapList(anLCID, aCodepage), fTool(ATool), fTagHolder(this) {
    CurrentTagType = UnicodeString(_QBCharacterEntities);
    fEntriesClass = &TTranslateTagWideStringItem::CreateBlank;
}

UnicodeString TTagsToTranslateList::TempFilename() const {
    const UnicodeString folder = TempFolder();
    return folder.empty() ? UnicodeString() : folder + u"entity_tags.dat";
}

void TTagsToTranslateList::AddFromTextLine(const UnicodeString& s) {
    // The long form ends at the first space; a line without one names no character.
    const size_t space = s.find(u' ');
    if (space == UnicodeString::npos || space == 0 || space + 1 >= s.size()) {
        TryToFuss(s);
        return;
    }
    const UnicodeStringView rest = UnicodeStringView(s).substr(space + 1);
    // A plain character stands for itself, and so does a lone "#" or "{". "&eacute; é", "&eacute;
    // #233" and "&eacute; {233}" all give 233. Without a leading "#" or "{" anything after the
    // first character is ignored. A comma has to be written as "#44", since commas separate the
    // entries of a file.
    uint32_t value = rest[0];
    if (IsHashOrBrace(rest[0]) && rest.size() > 1 && !ParsedCharacterNumber(rest, value)) {
        TryToFuss(s);
        return;
    }
    // The short form is one UTF-16 character that stands in the text: not NUL, which would end
    // the text, not half of a surrogate pair and not beyond U+FFFF.
    if (value == 0 || value > 0xFFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        TryToFuss(s);
        return;
    }
    fbasedata = TTranslateTagRec();
    fbasedata.long_form = s.substr(0, space);
    fbasedata.short_form = static_cast<char16_t>(value);
    // The kind is worked out here, under the list's locale, and saved with the item. A list loaded
    // from its swap file keeps this value and does not compute it again.
    fbasedata.short_C1 = CharKindsOf(value, fLCID);
    AddTranslateTag(fbasedata);
}

TTranslateTagRec TTagsToTranslateList::GetTranslateData(int32_t index) const {
    if (index < 0 || index >= Count())
        return TTranslateTagRec();
    return static_cast<const TTranslateTagWideStringItem&>(Items(index)).data;
}

void TTagsToTranslateList::PutTranslateData(int32_t index, const TTranslateTagRec& rec) {
    static_cast<TTranslateTagWideStringItem&>(Items(index)).data = rec;
}

int32_t TTagsToTranslateList::IndexOf(const TTranslateTagRec& ATag) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (static_cast<const TTranslateTagWideStringItem&>(Items(i)).data == ATag)
            return i;
    return -1;
}

int32_t TTagsToTranslateList::AddTranslateTag(const TTranslateTagRec& rec) {
    auto item = std::make_unique<TTranslateTagWideStringItem>(this);
    item->data = rec;
    return Add(std::move(item));
}

// ---- TBaseInterToolList ----------------------------------------------------------------------

TBaseInterToolList::TBaseInterToolList(TToolType AcreateTool, TToolType AuseTool)
    : fCreateTool(AcreateTool), fUseTool(AuseTool) {}

TBaseInterToolList::~TBaseInterToolList() = default;

void TBaseInterToolList::Clear() {
    fItems.clear();
}

bool TBaseInterToolList::ReadFromStream(TQBStream& stream, UnicodeString* error) {
    // Unlike TBaseSwapList::LoadFromStream, this keeps no copy of the old items: they go at once,
    // and a failure leaves the list empty.
    Clear();
    try {
        // Whatever a subclass stores ahead of the items must be consumed in full here, or the
        // count would be read from the wrong place.
        if (!ReadPreliminaries(stream))
            stream.Fail("the list's preliminaries could not be read");
        const int32_t count = stream.ReadInt32();
        // Every item takes at least one byte.
        stream.CheckCountFits(count, 1, "items");
        if (!fEntriesClass)
            stream.Fail("the list has no item class");
        for (int32_t i = 0; i < count; ++i) {
            Add(fEntriesClass(this));
            if (!ReadAnItem(stream, i))
                stream.Fail("item " + std::to_string(i) + " could not be read");
        }
        return true;
    } catch (const std::exception& e) {
        Clear();
        SetError(error, ErrorText(e));
        return false;
    }
}

// Preliminaries, count and items must stay in the order ReadFromStream expects. The count is a
// plain number, without the sign and version that TBaseSwapList uses.
bool TBaseInterToolList::SavedToStream(TQBStream& stream, UnicodeString* error) {
    try {
        if (!SavedPreliminaries(stream))
            stream.Fail("the list's preliminaries could not be written");
        stream.WriteInt32(Count());
        for (int32_t i = 0; i < Count(); ++i)
            if (!SavedAnItem(stream, i))
                stream.Fail("item " + std::to_string(i) + " could not be written");
        return true;
    } catch (const std::exception& e) {
        SetError(error, ErrorText(e));
        return false;
    }
}

// With a missing file ReadFromStream is never reached and the items stay; a file that is found but
// fails in ReadFromStream leaves the list empty.
bool TBaseInterToolList::ReadFromTempfile(UnicodeString* error) {
    return ReadTempFile(
        TempFilename(),
        [this](TQBStream& stream, UnicodeString* problem) { return ReadFromStream(stream, problem); }, error);
}

bool TBaseInterToolList::SavedToTempfile(UnicodeString* error) {
    return SaveTempFile(
        TempFilename(),
        [this](TQBStream& stream, UnicodeString* problem) { return SavedToStream(stream, problem); }, error);
}

} // namespace phrasel
