/*
 * Changes source texts at byte positions, by inserting a tag or replacing the spaces of a span,
 * and takes such changes back from a log. A TSourceText holds a file's bytes and the encoding
 * found at Load; an edit checks its position, splices new bytes in memory, and reaches the disk
 * only with Save. TDecodedSpan ties decoded characters to their bytes, so that spans can be
 * compared as text and cut as bytes. The log keeps one tab-separated line per change. Undo
 * restores a text only where it still holds exactly what the line describes, and works from the
 * last line back, because a later change can shift an earlier one.
 */
#include "text/modify_source_texts.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "text/chosen_texts.h"
#include "text/text_reader.h"

namespace phrasel {

namespace {

// Indexed by the value of TModifySourceTexts, so the order here must follow the enumeration. These
// words are also what the log file holds: changing one makes existing lines with the old word
// unreadable to Parse.
constexpr std::array<UnicodeStringView, 4> kKindNames = {u"", u"SET", u"SEARCHWORD", u"UNDO"};

bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

UnicodeString Decimal(int64_t value) {
    return Format(u"%d", {value});
}

// The characters of a span as its change leaves them: each space outside angle brackets (the
// in-tag state starts off) replaced by replacement. replaced gets the indexes of the spaces.
UnicodeString ChangedSpan(UnicodeStringView span, UnicodeStringView replacement,
                          std::vector<size_t>* replaced) {
    UnicodeString changed;
    changed.reserve(span.size());
    bool in_tag = false;
    for (size_t k = 0; k < span.size(); ++k) {
        const char16_t c = span[k];
        if (c == u'<')
            in_tag = true;
        else if (c == u'>')
            in_tag = false;
        // Only spaces outside tags count: "a <b c> d" with "_" becomes "a_<b c>_d" and replaced
        // gets 1 and 7. After a "<" that is never closed, the rest of the span is copied as it is.
        // An empty replacement changes nothing and leaves replaced empty, which the undo relies
        // on.
        if (c == u' ' && !in_tag && !replacement.empty()) {
            changed.append(replacement);
            if (replaced)
                replaced->push_back(k);
        } else {
            changed.push_back(c);
        }
    }
    return changed;
}

// The number a log tag ends in: the digits before its closing "/>" or ">"; -1 when none (or more
// digits than a number holds).
int64_t TagNumber(UnicodeStringView tag) {
    // "/>" is tried first, since a tag ending in it also ends in ">" and the slash would then hide
    // the digits. "<ut_AB12/>" gives 12.
    if (tag.ends_with(u"/>"))
        tag.remove_suffix(2);
    else if (tag.ends_with(u">"))
        tag.remove_suffix(1);
    size_t start = tag.size();
    while (start > 0 && tag[start - 1] >= u'0' && tag[start - 1] <= u'9')
        --start;
    // Eighteen digits stay below 10^18 and so fit an int64_t without an overflow check in the
    // loop.
    if (start == tag.size() || tag.size() - start > 18)
        return -1;
    int64_t n = 0;
    for (size_t i = start; i < tag.size(); ++i)
        n = n * 10 + (tag[i] - u'0');
    return n;
}

// Takes digits only, so a sign, a space or an empty text fails and a parsed value is never
// negative. value is written only on success.
bool ParseDecimal(UnicodeStringView text, int64_t& value) {
    if (text.empty() || text.size() > 18)
        return false;
    int64_t n = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c - u'0');
    }
    value = n;
    return true;
}

// Gives one field more than there are separators, so "a,b," split at the comma gives "a", "b" and
// an empty field, and an empty line gives one empty field. The fields are views into line and must
// not outlive it.
std::vector<UnicodeStringView> SplitAt(UnicodeStringView line, char16_t separator) {
    std::vector<UnicodeStringView> fields;
    size_t start = 0;
    for (;;) {
        const size_t at = line.find(separator, start);
        if (at == UnicodeStringView::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, at - start));
        start = at + 1;
    }
}

} // namespace

// ---- Names, user tags and date stamps ----------------------------------------------------------

UnicodeStringView ModificationKindName(TModifySourceTexts kind) {
    const auto i = static_cast<size_t>(kind);
    return i < kKindNames.size() ? kKindNames[i] : UnicodeStringView();
}

TModifySourceTexts ModificationKindFromName(UnicodeStringView name) {
    // Starts at 1 because entry 0 is the empty name; an empty or unknown name falls through to
    // mst_none. The comparison is exact, upper case included.
    for (size_t i = 1; i < kKindNames.size(); ++i)
        if (kKindNames[i] == name)
            return static_cast<TModifySourceTexts>(i);
    return TModifySourceTexts::mst_none;
}

// Each end is completed on its own: "done" becomes "<ut_done/>", "<b" becomes "<b/>", and a text
// with both brackets is left alone. Even an empty text gives "<ut_/>", so the result is never
// empty and normalising it twice changes nothing.
UnicodeString NormaliseUserTag(UnicodeStringView text) {
    UnicodeString tag(text);
    if (!tag.starts_with(u'<'))
        tag.insert(0, u"<ut_");
    if (!tag.ends_with(u'>'))
        tag += u"/>";
    return tag;
}

UnicodeString DateTimeAsDateStamp(TDateTime when) {
    const TYearMonthDayRec d = DecodeDateTime(when);
    // Every part is padded with zeros to a fixed width, giving the 12 characters that
    // DateStampToDateTime cuts by position. Seconds are dropped, so a round trip is exact to the
    // minute only.
    return Format(u"%.4d%.2d%.2d%.2d%.2d", {d.year, d.month, d.day, d.hour, d.minute});
}

UnicodeString NowAsDateStamp() {
    return DateTimeAsDateStamp(Now());
}

TDateTime DateStampToDateTime(UnicodeStringView stamp) {
    // A stamp of the wrong length or with a space in it cannot be cut by position, so the present
    // time stands in for it.
    if (stamp.size() != 12 || stamp.find(u' ') != UnicodeStringView::npos)
        return Now();
    auto part = [&](size_t at, size_t length, int32_t otherwise) {
        int64_t value = 0;
        // A part that is not all digits gets its own default while the other parts are still used.
        // Ranges are not checked here; a month of 13 goes on to EncodeDateTime as it is.
        return ParseDecimal(stamp.substr(at, length), value) ? static_cast<int32_t>(value) : otherwise;
    };
    TYearMonthDayRec d;
    d.year = part(0, 4, 2006);
    d.month = part(4, 2, 1);
    d.day = part(6, 2, 1);
    d.hour = part(8, 2, 1);
    d.minute = part(10, 2, 1);
    return EncodeDateTime(d);
}

// Fields count from 1. A field past the last one gives an empty string, just as an empty field
// does, so a caller cannot tell the two apart.
UnicodeString NthDelimitedField(UnicodeStringView line, char16_t separator, int32_t n) {
    if (n < 1)
        return {};
    size_t start = 0;
    for (int32_t field = 1; field < n; ++field) {
        const size_t at = line.find(separator, start);
        if (at == UnicodeStringView::npos)
            return {};
        start = at + 1;
    }
    const size_t end = line.find(separator, start);
    return UnicodeString(
        line.substr(start, end == UnicodeStringView::npos ? UnicodeStringView::npos : end - start));
}

UnicodeString CurrentUserName() {
    // getpwuid_r puts the strings that entry points to into this buffer, so the name has to be
    // converted before the buffer is released.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != 0)
        return UTF8ToUnicode(found->pw_name);
    return u"user";
}

// ---- TSourceText -----------------------------------------------------------------------------------

bool TSourceText::Load(UnicodeStringView name, uint16_t codepage, bool refuse_links, UnicodeString* error) {
    auto fail = [&](UnicodeStringView why) {
        SetError(error, Format(_QBCantReadFileBecause, {name, why}));
        return false;
    };
    const std::filesystem::path path = PathFromUnicode(name);
    struct stat st {};
    // lstat looks at the link itself and not its target; stat would follow it, and the test for a
    // symbolic link could not succeed. When links are accepted, the second call replaces st with
    // the target's data for the regular-file test.
    if (::lstat(path.c_str(), &st) != 0)
        return fail(errno == ENOENT ? UnicodeString(_QBTextIsMissing) : UTF8ToUnicode(std::strerror(errno)));
    if (S_ISLNK(st.st_mode)) {
        if (refuse_links)
            return fail(_QBIsASymbolicLink);
        if (::stat(path.c_str(), &st) != 0)
            return fail(UTF8ToUnicode(std::strerror(errno)));
    }
    if (!S_ISREG(st.st_mode))
        return fail(_QBNotARegularFile);
    if (name.ends_with(kEncryptedExtension))
        return fail(_QBEncipheredNotChanged);
    std::string bytes;
    if (!ReadWholeFile(name, bytes, error, kLargestTextSize))
        return false;

    // The members are set only after every check and the read have succeeded, so a failed Load
    // leaves the text held before, with its name and encoding, as it was.
    fName = UnicodeString(name);
    fCodepage = IsKnownCodePage(codepage) ? codepage : kCodePageDefaultAnsi;
    fRefuseLinks = refuse_links;
    size_t mark = 0;
    const TTextEncodingMark found = DetectByteOrderMark(bytes, &mark);
    bool big_endian = false;
    if (found == TTextEncodingMark::temUTF16LE || found == TTextEncodingMark::temUTF16BE) {
        fEncoding =
            found == TTextEncodingMark::temUTF16BE ? TSourceEncoding::kUTF16BE : TSourceEncoding::kUTF16LE;
    } else if (found == TTextEncodingMark::temNone && bytes.size() >= 3 &&
               IsTextUnicode(std::string_view(bytes).substr(0, kEncodingProbeSize), &big_endian)) {
        fEncoding = big_endian ? TSourceEncoding::kUTF16BE : TSourceEncoding::kUTF16LE;
    } else {
        // As the reader: after a UTF-8 signature or without a mark, UTF-8 when the bytes are valid
        // UTF-8, else the code page.
        fEncoding = IsValidUTF8(std::string_view(bytes).substr(mark)) ? TSourceEncoding::kUTF8
                                                                      : TSourceEncoding::kEightBit;
    }
    // The mark stays in fBytes, so byte positions count from the start of the file, mark included.
    // IsCharacterStart uses this length to keep edits from landing inside or before the mark.
    fMarkLength = static_cast<int64_t>(mark);
    fBytes = std::move(bytes);
    return true;
}

bool TSourceText::Save(UnicodeString* error) const {
    // The choice about links made at Load holds for the write too: a text loaded with links
    // refused is also saved with links refused.
    return WriteFileAtomically(fName, fBytes, error,
                               fRefuseLinks ? TLinkPolicy::kRefuseLink : TLinkPolicy::kWriteThrough);
}

bool TSourceText::IsCharacterStart(int64_t byte) const {
    if (byte < fMarkLength || byte > Size())
        return false;
    // The end of the text counts as a start, so a tag can be added after the last character.
    if (byte == Size())
        return true;
    const auto b = static_cast<uint8_t>(fBytes[static_cast<size_t>(byte)]);
    switch (fEncoding) {
    case TSourceEncoding::kUTF16LE:
    case TSourceEncoding::kUTF16BE: {
        // UTF-16 units are two bytes wide, counted from the end of the mark. With a mark of 2
        // bytes, positions 2, 4 and 6 can be starts and 3 cannot.
        if ((byte - fMarkLength) % 2 != 0)
            return false;
        if (byte + 1 >= Size())
            return true;
        const auto other = static_cast<uint8_t>(fBytes[static_cast<size_t>(byte) + 1]);
        const auto unit = static_cast<char16_t>(fEncoding == TSourceEncoding::kUTF16BE ? (b << 8) | other
                                                                                       : (other << 8) | b);
        // A low surrogate is the second half of a pair; inserting in front of it would split one
        // character into two broken halves.
        return !IsLow(unit);
    }
    case TSourceEncoding::kUTF8:
        // UTF-8 continuation bytes have the bit pattern 10xxxxxx, so any other byte begins a
        // character.
        return (b & 0xC0) != 0x80;
    case TSourceEncoding::kEightBit:
        return true;
    }
    return true;
}

// Decodes at most count UTF-16 units from byte on, fewer at the end of the text, and records in
// span.map how many bytes each came from. It fails only for a position that is no character start
// or a negative count; a count of 0 or a position at the very end succeeds with an empty span.
bool TSourceText::DecodeFrom(int64_t byte, int32_t count, TDecodedSpan& span) const {
    span.text.clear();
    span.map.Reset(byte);
    if (!IsCharacterStart(byte) || count < 0)
        return false;
    const char* at = fBytes.data() + byte;
    const auto left = static_cast<size_t>(Size() - byte);
    switch (fEncoding) {
    case TSourceEncoding::kUTF16LE:
    case TSourceEncoding::kUTF16BE: {
        const size_t units = std::min(left / 2, static_cast<size_t>(count));
        span.text.resize(units);
        if (units > 0)
            std::memcpy(span.text.data(), at, 2 * units);
        if (fEncoding == TSourceEncoding::kUTF16BE)
            StrSwapByteOrder(span.text.data(), units);
        span.map.Add(2, static_cast<uint32_t>(units));
        if (units < static_cast<size_t>(count) && left % 2 != 0) {
            // A last byte without its partner, as the reader takes it.
            span.text.push_back(u'\uFFFD');
            span.map.Add(1, 1);
        }
        return true;
    }
    case TSourceEncoding::kUTF8: {
        const auto* b = reinterpret_cast<const uint8_t*>(at);
        size_t bytes = 0;
        int64_t units = 0;
        while (bytes < left && units < count) {
            const uint8_t lead = b[bytes];
            // The lead byte alone gives the length of the sequence. That is enough because Load
            // chooses UTF-8 only for bytes that are valid UTF-8, and edits add encoded text at
            // character boundaries.
            const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            // A pair does not fit in the last unit asked for.
            if (length == 4 && units + 2 > count)
                break;
            bytes += std::min(length, left - bytes);
            units += length == 4 ? 2 : 1;
        }
        const std::string_view piece(at, bytes);
        span.text = UTF8ToUnicode(piece);
        span.map.AddUTF8(piece.data(), piece.size());
        return true;
    }
    case TSourceEncoding::kEightBit:
        break;
    }
    if (const char16_t* table = SingleByteTable(fCodepage)) {
        // In a single-byte page each byte is one character, so a table lookup suffices and the map
        // is one run of width 1.
        const size_t n = std::min(left, static_cast<size_t>(count));
        span.text.resize(n);
        for (size_t i = 0; i < n; ++i)
            span.text[i] = table[static_cast<uint8_t>(at[i])];
        span.map.Add(1, static_cast<uint32_t>(n));
        return true;
    }
    // A multi-byte page: a window wide enough for count characters of at most 4 bytes, of which
    // only the first count are taken (a character cut at the window's end lies beyond them).
    const size_t window = std::min<size_t>(left, 4 * static_cast<size_t>(count) + 8);
    std::vector<uint32_t> offsets;
    UnicodeString decoded =
        ConvertedToWideStringWithOffsets(std::string_view(at, window), fCodepage, offsets);
    const size_t n = std::min(decoded.size(), static_cast<size_t>(count));
    decoded.resize(n);
    span.text = std::move(decoded);
    // offsets holds the byte position at which each character begins, so the difference between
    // neighbours is that character's width. The characters can differ in width, which is why they
    // are added one at a time.
    for (size_t j = 0; j < n; ++j)
        span.map.Add(offsets[j + 1] - offsets[j], 1);
    return true;
}

std::string TSourceText::Encoded(UnicodeStringView text) const {
    switch (fEncoding) {
    case TSourceEncoding::kUTF16LE:
    case TSourceEncoding::kUTF16BE: {
        // Built byte by byte, so the result does not depend on the machine's byte order: "A" is 41
        // 00 in little-endian and 00 41 in big-endian. No mark is added, as the bytes go into the
        // middle of a text.
        std::string bytes(2 * text.size(), '\0');
        const bool big = fEncoding == TSourceEncoding::kUTF16BE;
        for (size_t i = 0; i < text.size(); ++i) {
            const auto low = static_cast<char>(text[i] & 0xFF);
            const auto high = static_cast<char>(text[i] >> 8);
            bytes[2 * i] = big ? high : low;
            bytes[2 * i + 1] = big ? low : high;
        }
        return bytes;
    }
    case TSourceEncoding::kUTF8:
        return UnicodeToUTF8(text);
    case TSourceEncoding::kEightBit:
        break;
    }
    return ConvertedFromWideString(text, fCodepage);
}

// Encodes and decodes again to get what a reader will find in the file. A code page may lack a
// character and store another in its place; a log entry with the text as asked for would then not
// match at undo.
UnicodeString TSourceText::AsWritten(UnicodeStringView text) const {
    switch (fEncoding) {
    case TSourceEncoding::kUTF16LE:
    case TSourceEncoding::kUTF16BE:
        return UnicodeString(text);
    case TSourceEncoding::kUTF8:
        return UTF8ToUnicode(UnicodeToUTF8(text));
    case TSourceEncoding::kEightBit:
        break;
    }
    return ConvertedToWideString(ConvertedFromWideString(text, fCodepage), fCodepage);
}

// Works on raw bytes: the caller must pass bytes already in the text's encoding and a range that
// begins and ends at character boundaries. Positions after the range shift by the difference in
// length, so maps decoded earlier hold only for the bytes before it.
void TSourceText::Replace(int64_t byte, int64_t count, std::string_view bytes) {
    fBytes.replace(static_cast<size_t>(byte), static_cast<size_t>(count), bytes);
}

// ---- Changes to a source text --------------------------------------------------------------------

int32_t InsertTagIntoText(TSourceText& text, UnicodeString& tag, int64_t byte_position) {
    // The caller's tag is normalised even when the insertion is then refused. On success it is
    // replaced below by the tag as it reads back from the text.
    tag = NormaliseUserTag(tag);
    if (!text.IsCharacterStart(byte_position))
        return 0;
    const std::string bytes = text.Encoded(tag);
    // Load reads no text above this size, so a text grown past it could not be opened again for an
    // undo.
    if (text.Size() + static_cast<int64_t>(bytes.size()) > kLargestTextSize)
        return 0;
    text.Replace(byte_position, 0, bytes);
    tag = text.AsWritten(tag);
    // The count is in bytes, not characters: "<ut_a/>" gives 7 in UTF-8 and 14 in UTF-16. A
    // normalised tag is never empty, which leaves 0 free to mean that nothing was inserted.
    return static_cast<int32_t>(bytes.size());
}

bool ReplaceSpacesInTextSpan(TSourceText& text, char16_t character, int64_t byte_position, int32_t count,
                             UnicodeString& span, UnicodeString& changed, int64_t& size_change) {
    span.clear();
    changed.clear();
    size_change = 0;
    TDecodedSpan decoded;
    // An empty span is refused as well, which covers a count of 0 and a position at the end of the
    // text. A span without replaceable spaces succeeds with size_change 0.
    if (!text.DecodeFrom(byte_position, count, decoded) || decoded.text.empty())
        return false;
    const UnicodeString with(1, character);
    const std::string bytes = text.Encoded(with);
    std::vector<size_t> replaced;
    // The span is computed with the character as it reads back, while the text gets its encoded
    // bytes, so changed is what a later decode of the same place finds.
    changed = ChangedSpan(decoded.text, text.AsWritten(with), &replaced);
    // From the last to the first, so that the map's earlier positions stay true.
    for (size_t r = replaced.size(); r-- > 0;) {
        const auto k = static_cast<int32_t>(replaced[r]);
        const int64_t from = decoded.map.ByteOffset(k);
        const int64_t width = decoded.map.ByteOffset(k + 1) - from;
        text.Replace(from, width, bytes);
        // In UTF-8 a space is 1 byte, so replacing three spaces by a character of 2 bytes adds 3.
        // In UTF-16 both are 2 bytes wide and the size stays the same.
        size_change += static_cast<int64_t>(bytes.size()) - width;
    }
    span = std::move(decoded.text);
    return true;
}

int32_t InsertTagIntoFile(UnicodeStringView file_name, UnicodeString& tag, int64_t byte_position,
                          uint16_t codepage, UnicodeString* error) {
    TSourceText text;
    // Here a symbolic link is followed to its target, unlike in UndoModifications, which refuses
    // links.
    if (!text.Load(file_name, codepage, false, error))
        return 0;
    const int32_t inserted = InsertTagIntoText(text, tag, byte_position);
    if (inserted == 0) {
        SetError(error,
                 Format(_QBNotChangedBecause, {file_name, Format(_QBNoCharacterAtByte, {byte_position})}));
        return 0;
    }
    // The insertion exists only in memory up to this point. A failed save therefore reports 0, as
    // if nothing had been inserted, though tag keeps its new form.
    return text.Save(error) ? inserted : 0;
}

bool ReplaceSpacesInFileSpanW(UnicodeStringView file_name, char16_t character, int64_t byte_position,
                              int32_t count, uint16_t codepage, UnicodeString& span, UnicodeString* error) {
    span.clear();
    TSourceText text;
    if (!text.Load(file_name, codepage, false, error))
        return false;
    UnicodeString original;
    UnicodeString changed;
    int64_t size_change = 0;
    if (!ReplaceSpacesInTextSpan(text, character, byte_position, count, original, changed, size_change)) {
        SetError(error,
                 Format(_QBNotChangedBecause, {file_name, Format(_QBNoCharacterAtByte, {byte_position})}));
        return false;
    }
    if (!text.Save(error))
        return false;
    // span is filled only after the save has succeeded; on a failure it stays empty.
    span = std::move(original);
    return true;
}

// Must be called before the first change to a text, because the bytes held in memory are handed
// over as the original. backed_up belongs to the caller and carries the names already dealt with
// from call to call. A failed backup is not recorded there, so the next call tries again, and a
// text without a name needs none.
bool BackUpOriginalOnce(const TSourceText& text, std::set<UnicodeString>& backed_up, UnicodeString* error) {
    if (text.Name().empty() || backed_up.contains(text.Name()))
        return true;
    UnicodeString why;
    if (!KeepOriginalOnce(text.Name(), text.Bytes(), &why)) {
        SetError(error, Format(_QBNotChangedBecause, {text.Name(), Format(_QBCantBackUpText, {why})}));
        return false;
    }
    backed_up.insert(text.Name());
    return true;
}

// ---- The modification log ------------------------------------------------------------------------

UnicodeString ModificationLogFileName(UnicodeString* error) {
    const UnicodeString folder = UserReadWriteFolder(error);
    // The name is joined on directly, so the folder has to end in a separator. An empty result
    // means that there is no folder to write to.
    return folder.empty() ? UnicodeString() : folder + kModificationLogName;
}

// Writes nine fields in the order that Parse reads by number: five texts, the position, then three
// texts. Each is followed by a tab, the last one too, so splitting the line gives an empty tenth
// field that Parse ignores.
UnicodeString TModificationLogEntry::Line() const {
    UnicodeString line;
    for (UnicodeStringView field :
         {UnicodeStringView(initials), UnicodeStringView(stamp), UnicodeStringView(file_name),
          UnicodeStringView(log_tag), ModificationKindName(kind)}) {
        line += field;
        line += u'\t';
    }
    line += Decimal(position);
    line += u'\t';
    for (UnicodeStringView field :
         {UnicodeStringView(original_span), UnicodeStringView(replacement), UnicodeStringView(set_tag)}) {
        line += field;
        line += u'\t';
    }
    return line;
}

bool TModificationLogEntry::Parse(UnicodeStringView line, TModificationLogEntry& entry) {
    // Lines that begin with a semicolon or have no tab are not entries. They fail here but stay in
    // the log's list of lines and are written back by Save.
    if (line.empty() || line[0] == u';' || line.find(u'\t') == UnicodeStringView::npos)
        return false;
    const std::vector<UnicodeStringView> fields = SplitAt(line, u'\t');
    auto field = [&](size_t n) {
        // A field beyond the end of the line reads as empty, so a line cut short after the
        // position is still accepted.
        return n <= fields.size() ? UnicodeString(fields[n - 1]) : UnicodeString();
    };
    TModificationLogEntry e;
    e.kind = ModificationKindFromName(field(5));
    // Only the two kinds that can be undone make an entry; UNDO and unknown words are turned down.
    if (e.kind != TModifySourceTexts::mst_set && e.kind != TModifySourceTexts::mst_search_word)
        return false;
    if (!ParseDecimal(field(6), e.position))
        return false;
    e.initials = field(1);
    e.stamp = field(2);
    e.file_name = field(3);
    e.log_tag = field(4);
    e.original_span = field(7);
    e.replacement = field(8);
    e.set_tag = field(9);
    // entry is assigned only once everything has been read, so a refused line leaves the caller's
    // entry unchanged.
    entry = std::move(e);
    return true;
}

bool TModificationLog::Load(UnicodeStringView name, UnicodeString* error) {
    fName = UnicodeString(name);
    fLines.clear();
    struct stat st {};
    // A log that does not exist yet is an empty log and no error. Other lstat failures fall
    // through to the read, which reports them.
    if (::lstat(PathFromUnicode(name).c_str(), &st) != 0 && errno == ENOENT)
        return true;
    std::string bytes;
    if (!ReadWholeFile(name, bytes, error, kLargestTextSize))
        return false;
    const UnicodeString text = DecodeTextFileBytes(bytes, SystemDefaultCodePage());
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of(u"\r\n", start);
        if (end == UnicodeString::npos) {
            fLines.push_back(text.substr(start));
            break;
        }
        fLines.push_back(text.substr(start, end - start));
        // "\r\n" counts as one break, while a lone "\r" or "\n" also ends a line. Empty lines are
        // kept, but a break at the very end of the file adds no further line.
        start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    }
    return true;
}

bool TModificationLog::Save(UnicodeString* error) const {
    UnicodeString text;
    for (const UnicodeString& line : fLines) {
        text += line;
        text += u"\r\n";
    }
    // The log is always written whole, as UTF-16 with a byte order mark and "\r\n" breaks,
    // whatever encoding and breaks it was read with.
    return WriteFileAtomically(fName, EncodeUTF16LEWithBOM(text), error);
}

// The numbers are positions among all lines, other lines included, which is what RemoveLines and
// UndoModifications expect. They hold until lines are removed.
std::vector<int32_t> TModificationLog::EntryLines() const {
    std::vector<int32_t> lines;
    TModificationLogEntry entry;
    for (size_t i = 0; i < fLines.size(); ++i)
        if (TModificationLogEntry::Parse(fLines[i], entry))
            lines.push_back(static_cast<int32_t>(i));
    return lines;
}

// Starts from 0, so tags without a number, which give -1, have no effect and the first tag of an
// empty log gets number 1. The number runs across all initials: after "<ut_AB7/>" the next tag for
// "CD" is "<ut_CD8/>".
int64_t TModificationLog::HighestTagNumber() const {
    int64_t highest = 0;
    TModificationLogEntry entry;
    for (const UnicodeString& line : fLines)
        if (TModificationLogEntry::Parse(line, entry))
            highest = std::max(highest, TagNumber(entry.log_tag));
    return highest;
}

bool HoldsTabOrBreak(UnicodeStringView text) {
    return text.find_first_of(u"\t\r\n") != UnicodeStringView::npos;
}

UnicodeString LogTag(UnicodeStringView initials, int64_t number) {
    // Empty initials are written as an underscore, so number 5 gives "<ut__5/>".
    UnicodeString text = initials.empty() ? UnicodeString(u"_") : UnicodeString(initials);
    return NormaliseUserTag(text + Decimal(number));
}

UnicodeString TModificationLog::NewLogTag(UnicodeStringView initials) const {
    return LogTag(initials, HighestTagNumber() + 1);
}

bool TModificationLog::Append(const TModificationLogEntry& entry) {
    // A tab or line break inside a field would move the fields after it or split the entry in two,
    // so the entry is refused whole. The kind and the position cannot hold either and are not
    // checked.
    for (const UnicodeString* field : {&entry.initials, &entry.stamp, &entry.file_name, &entry.log_tag,
                                       &entry.original_span, &entry.replacement, &entry.set_tag})
        if (HoldsTabOrBreak(*field))
            return false;
    fLines.push_back(entry.Line());
    return true;
}

void TModificationLog::RemoveLines(const std::vector<int32_t>& indexes) {
    // Lines are marked first and dropped in one pass, so indexes may come in any order, repeat or
    // lie out of range, and none is shifted by the removal of another. The remaining lines keep
    // their order.
    std::vector<bool> gone(fLines.size(), false);
    for (int32_t i : indexes)
        if (i >= 0 && static_cast<size_t>(i) < fLines.size())
            gone[static_cast<size_t>(i)] = true;
    std::vector<UnicodeString> kept;
    kept.reserve(fLines.size());
    for (size_t i = 0; i < fLines.size(); ++i)
        if (!gone[i])
            kept.push_back(std::move(fLines[i]));
    fLines = std::move(kept);
}

bool AppendModificationLogLine(UnicodeStringView log_name, UnicodeStringView tag_text,
                               UnicodeStringView file_name, UnicodeStringView initials,
                               UnicodeStringView stamp, UnicodeStringView replacement, int64_t position,
                               TModifySourceTexts kind, UnicodeString& log_tag, UnicodeString* error) {
    TModificationLog log;
    // The log is read anew for each entry, so that the tag number follows the highest one in the
    // file at that moment.
    if (!log.Load(log_name, error))
        return false;
    TModificationLogEntry entry;
    entry.initials = initials.empty() ? CurrentUserName() : UnicodeString(initials);
    entry.stamp = UnicodeString(stamp);
    entry.file_name = UnicodeString(file_name);
    // The tag is built from the initials as passed, not from the user name that fills an empty
    // initials field above.
    entry.log_tag = log.NewLogTag(initials);
    entry.kind = kind;
    entry.position = position;
    // tag_text has two meanings: for SET it is the tag that was set, for the other kinds the span
    // as it was before the change.
    if (kind == TModifySourceTexts::mst_set) {
        entry.set_tag = NormaliseUserTag(tag_text);
    } else {
        entry.original_span = UnicodeString(tag_text);
        entry.replacement = UnicodeString(replacement);
    }
    if (!log.Append(entry)) {
        SetError(error, Format(_QBCannotWriteToXBecause,
                               {log_name, Format(_QBFieldHoldsTabOrBreak, {entry.file_name})}));
        return false;
    }
    if (!log.Save(error))
        return false;
    // log_tag is handed out only when the entry is on disk, so a caller never gets a tag that the
    // log does not know.
    log_tag = entry.log_tag;
    return true;
}

// ---- Undo ------------------------------------------------------------------------------------------

TUndoOutcome UndoModificationInText(TSourceText& text, const TModificationLogEntry& entry) {
    TDecodedSpan decoded;
    if (entry.kind == TModifySourceTexts::mst_set) {
        const auto length = static_cast<int32_t>(entry.set_tag.size());
        // The tag must stand at the recorded position character for character. If anything else is
        // found there, the text is left untouched.
        if (length == 0 || !text.DecodeFrom(entry.position, length, decoded) || decoded.text != entry.set_tag)
            return TUndoOutcome::kNotInPlace;
        text.Replace(entry.position, decoded.map.ByteOffset(length) - entry.position, {});
        return TUndoOutcome::kUndone;
    }
    if (entry.kind != TModifySourceTexts::mst_search_word || entry.log_tag.empty())
        return TUndoOutcome::kNotInPlace;
    std::vector<size_t> replaced;
    // Recomputes the change with the same function that made it, which gives both the text to
    // expect and the places to restore. A replacement character that was already in the original
    // span is not in replaced and so survives the undo.
    const UnicodeString changed = ChangedSpan(entry.original_span, entry.replacement, &replaced);
    const auto tag_length = static_cast<int32_t>(entry.log_tag.size());
    const auto length = static_cast<int32_t>(tag_length + changed.size());
    // The log tag has to stand directly before the changed span. Both are compared before the
    // first byte is altered, so a mismatch never leaves a text half restored.
    if (!text.DecodeFrom(entry.position, length, decoded) ||
        UnicodeStringView(decoded.text).substr(0, static_cast<size_t>(tag_length)) != entry.log_tag ||
        UnicodeStringView(decoded.text).substr(static_cast<size_t>(tag_length)) != changed)
        return TUndoOutcome::kNotInPlace;
    // Where each replacement stands in the changed span: every replaced space before it added
    // replacement.size() - 1 characters.
    const std::string space = text.Encoded(u" ");
    // For an empty replacement this wraps around, but replaced is then empty and the value is not
    // used.
    const size_t grown = entry.replacement.size() - 1;
    for (size_t r = replaced.size(); r-- > 0;) {
        // With "a b c" and "__" the spaces are at 1 and 3 and the span reads "a__b__c". The second
        // replacement is then found at 3 + 1 * 1 = 4, plus the length of the tag.
        const auto at = static_cast<int32_t>(tag_length + replaced[r] + r * grown);
        const int64_t from = decoded.map.ByteOffset(at);
        const int64_t to = decoded.map.ByteOffset(at + static_cast<int32_t>(entry.replacement.size()));
        text.Replace(from, to - from, space);
    }
    // The tag goes last because it lies before the span: removing it first would shift every
    // position the map gives for the replacements.
    text.Replace(entry.position, decoded.map.ByteOffset(tag_length) - entry.position, {});
    return TUndoOutcome::kUndone;
}

int32_t UndoModifications(TModificationLog& log, const std::vector<int32_t>& lines, uint16_t codepage,
                          std::vector<UnicodeString>& problems) {
    std::vector<int32_t> order(lines);
    // New entries are appended to the log, so going down from the highest index takes back the
    // latest change first and brings earlier positions back to where they were recorded.
    // Duplicates are dropped so that no entry is undone twice.
    std::sort(order.begin(), order.end(), std::greater<>());
    order.erase(std::unique(order.begin(), order.end()), order.end());

    std::vector<int32_t> undone;
    std::set<UnicodeString> refused;
    TSourceText text;
    bool loaded = false;
    std::vector<int32_t> pending; // entries undone in the text in memory, not yet saved
    // Saves the text in memory and counts its entries as undone only if that worked. After a
    // failed save their lines stay in the log, in step with the file on disk.
    auto flush = [&] {
        if (loaded && !pending.empty()) {
            UnicodeString why;
            if (text.Save(&why))
                undone.insert(undone.end(), pending.begin(), pending.end());
            else
                problems.push_back(Format(_QBNotChangedBecause, {text.Name(), why}));
        }
        pending.clear();
        loaded = false;
    };
    for (int32_t index : order) {
        if (index < 0 || static_cast<size_t>(index) >= log.Lines().size())
            continue;
        TModificationLogEntry entry;
        if (!TModificationLogEntry::Parse(log.Lines()[static_cast<size_t>(index)], entry))
            continue;
        // Neighbouring entries for the same file share one load and one save. When another file
        // comes in between, the first is saved and later read again, so each entry sees the
        // changes already taken back.
        if (!loaded || text.Name() != entry.file_name) {
            flush();
            if (refused.contains(entry.file_name))
                continue;
            UnicodeString why;
            if (!text.Load(entry.file_name, codepage, true, &why)) {
                // A file that could not be loaded is remembered, so it is reported once and its
                // other entries are passed over.
                refused.insert(entry.file_name);
                problems.push_back(why);
                continue;
            }
            loaded = true;
        }
        // An entry that is not in place is skipped without a message and keeps its line in the
        // log.
        if (UndoModificationInText(text, entry) == TUndoOutcome::kUndone)
            pending.push_back(index);
    }
    // The loop saves a text only when the file changes, so the last one is still waiting here.
    flush();
    if (!undone.empty()) {
        // The log is changed after the texts. If saving it fails, the texts are restored already
        // and the count still includes them, while the old lines remain on disk; undoing one of
        // those again normally finds nothing in place.
        log.RemoveLines(undone);
        UnicodeString why;
        if (!log.Save(&why))
            problems.push_back(why);
    }
    return static_cast<int32_t>(undone.size());
}

} // namespace phrasel
