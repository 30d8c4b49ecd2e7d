/*
 * Finds out what kind of contents a chosen text has, and supports the list of such texts with
 * sorting, shuffling, jump-to positions, file masks and date parsing. Detection takes the
 * beginning of a file or zip entry, or the whole of it for a thorough check, and hands the bytes
 * to FileContentsOfBytes together with whether they are complete. Zero means unknown along this
 * path, so unreadable and empty input look alike to the caller. For sorting, SetBase stores the
 * pivot in the shared base record and Compare measures holders against it, so SetBase has to come
 * first.
 */
#include "text/chosen_text_records.h"

#include <algorithm>
#include <random>

#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/compare.h"
#include "platform/dates.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/streams.h"
#include "platform/zipfile.h"

namespace phrasel {

namespace {

// How much of a text a quick contents check looks at.
constexpr size_t kQuickCheckBytes = 64 * 1024;
// The most of one text that a thorough check or a conversion reads: the buffer reader takes
// nothing of 2 GiB or more.
constexpr int64_t kLargestText = INT32_MAX;

// substr stops at the end of the data, so bytes shorter than the prefix compare unequal instead of
// being read past their end.
bool StartsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

// The bytes without a UTF-8 character that the cut at their end left incomplete.
std::string_view WithoutCutCharacter(std::string_view bytes) {
    size_t n = bytes.size();
    // A lead byte within the last three bytes whose sequence runs past the end.
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        unsigned char c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        // The lead byte tells how long its sequence should be. With E2 82 at the end, back is 2
        // when E2 is found and length is 3, so both bytes are dropped; a complete E2 82 AC is
        // found at back 3 and stays.
        size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? bytes.substr(0, n - back) : bytes;
    }
    // Reached for empty input or when the last three bytes are all continuation bytes; the bytes
    // go back unchanged and the validity check decides.
    return bytes;
}

// WildcardMatch compares code units exactly, so name and pattern must both pass through here for
// case to be ignored.
UnicodeString LowerForMask(UnicodeStringView text) {
    UnicodeString out(text);
    LowercaseInPlaceSimple(out.data(), out.size(), 0);
    return out;
}

// '*' and '?' wildcard match, with backtracking to the last star.
bool WildcardMatch(UnicodeStringView name, UnicodeStringView pattern) {
    // star is the place of the last '*' in the pattern and star_n the place in the name where the
    // text after that star is being tried. For "abcbd" against "a*bd", the first 'b' fits but 'c'
    // is not 'd', so the star takes in one more character and the try restarts, until the final
    // "bd" fits.
    size_t n = 0, p = 0, star = UnicodeStringView::npos, star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            star_n = n;
        } else if (star != UnicodeStringView::npos) {
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    // The name is used up, so what remains of the pattern may consist of stars alone, which match
    // an empty run.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// Reads 1 to max_digits digits at pos; false when there is none.
bool ReadNumber(UnicodeStringView text, size_t& pos, size_t min_digits, size_t max_digits, int32_t& value) {
    // Digits beyond max_digits stay unread for the caller to deal with. After a failure pos and
    // value may already have changed, so the caller has to give up rather than try another reading
    // from pos.
    size_t start = pos;
    value = 0;
    while (pos < text.size() && pos - start < max_digits && text[pos] >= u'0' && text[pos] <= u'9')
        value = value * 10 + (text[pos++] - u'0');
    return pos - start >= min_digits;
}

bool IsDateSeparator(char16_t c) {
    return c == u'-' || c == u'/' || c == u'.';
}

// month must be 1 to 12, since it indexes the table. February has 29 days in 2000 but 28 in 1900.
int32_t DaysInMonth(int32_t year, int32_t month) {
    static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

// ---- Contents kinds --------------------------------------------------------------------------------

UnicodeString KindAsString(TFileContentsSet kind) {
    // Several bits give several letters: UTF-8 text from an archive gives "8Z". The two document
    // bits share a single D.
    UnicodeString out;
    if (kind & kContents8Bit)
        out += u"A";
    if (kind & kContentsUTF8)
        out += u"8";
    if (kind & kContentsUTF16BE)
        out += u"UB";
    if (kind & kContentsUTF16)
        out += u"U";
    if (kind & (kContentsWordDoc | kContentsOtherDoc))
        out += u"D";
    if (kind & kContentsZip)
        out += u"Z";
    return out.empty() ? UnicodeString(u"?") : out;
}

// The tests run from the surest evidence to the weakest: a byte order mark, then file signatures,
// then the look of the bytes.
TFileContentsSet FileContentsOfBytes(std::string_view bytes, bool complete) {
    if (bytes.empty())
        return 0;
    switch (DetectByteOrderMark(bytes)) {
    case TTextEncodingMark::temUTF16LE:
        return kContentsUTF16;
    case TTextEncodingMark::temUTF16BE:
        return kContentsUTF16BE;
    case TTextEncodingMark::temUTF8:
        return kContentsUTF8;
    case TTextEncodingMark::temNone:
        break;
    }
    if (StartsWith(bytes, std::string_view("PK\x03\x04", 4)))
        return kContentsZip;
    if (StartsWith(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return kContentsWordDoc;
    if (StartsWith(bytes, "%PDF-") || StartsWith(bytes, "{\\rtf"))
        return kContentsOtherDoc;
    // A text cut at an odd byte is still judged by its whole code units.
    std::string_view even = complete ? bytes : bytes.substr(0, bytes.size() & ~size_t{1});
    bool big_endian = false;
    if (IsTextUnicode(even, &big_endian))
        return big_endian ? kContentsUTF16BE : kContentsUTF16;
    // ASCII is also valid UTF-8, so it has to be singled out before the UTF-8 test to be reported
    // as 8-bit text.
    bool ascii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return kContents8Bit;
    return IsValidUTF8(complete ? bytes : WithoutCutCharacter(bytes)) ? kContentsUTF8 : kContents8Bit;
}

TFileContentsSet FileContentsOfFile(UnicodeStringView name, bool thorough) {
    std::string bytes;
    if (thorough) {
        if (!ReadWholeFile(name, bytes, nullptr, kLargestText))
            return 0;
        return FileContentsOfBytes(bytes, true);
    }
    try {
        TQBFileStream stream(name, TQBFileMode::fmOpenRead);
        bytes.resize(static_cast<size_t>(std::min<int64_t>(stream.Size(), kQuickCheckBytes)));
        size_t got = 0;
        // A read may deliver fewer bytes than asked for, so reading goes on until the buffer is
        // full or nothing more comes.
        while (got < bytes.size()) {
            size_t n = stream.Read(bytes.data() + got, bytes.size() - got);
            if (n == 0)
                break;
            got += n;
        }
        bytes.resize(got);
        // A file of 70000 bytes yields 65536 here and counts as incomplete, which lets a character
        // cut at the end be forgiven.
        return FileContentsOfBytes(bytes, stream.Size() <= static_cast<int64_t>(got));
    } catch (const EStreamError&) {
        return 0;
    }
}

// index counts from 0, whereas zip_entry() of a file record counts from 1.
TFileContentsSet FileContentsOfZipEntry(TZipFile& zip, int64_t index, bool thorough) {
    // Read as a stream: a quick look reads only the first kQuickCheckBytes, and the entry's own
    // size bounds what is read, so an archive that lies about it can't make us take in more.
    TZipEntryReader entry;
    if (!entry.Open(zip, index, nullptr, kDefaultMaxZipEntrySize))
        return 0;
    const int64_t wanted = thorough ? entry.Size() : std::min<int64_t>(entry.Size(), kQuickCheckBytes);
    std::string bytes(static_cast<size_t>(wanted), '\0');
    size_t have = 0;
    while (have < bytes.size()) {
        const int64_t got = entry.Read(bytes.data() + have, bytes.size() - have);
        if (got < 0)
            return 0;
        if (got == 0)
            break;
        have += static_cast<size_t>(got);
    }
    bytes.resize(have);
    const bool complete = static_cast<int64_t>(have) == entry.Size();
    TFileContentsSet kind = FileContentsOfBytes(bytes, complete);
    // An unknown kind stays 0 instead of becoming a bare Z bit, which would read as a known kind.
    // UTF-8 contents give 0x02 | 0x20 = 0x22.
    return kind == 0 ? TFileContentsSet{0} : static_cast<TFileContentsSet>(kind | kContentsZip);
}

// ---- Jump-to positions ---------------------------------------------------------------------------

int32_t FirstJumpToPosition(const TChosenFile_BaseRec& rec) {
    if (rec.jumps.Count() == 0)
        return 0;
    // A stored position below 1 is raised to 1, because 0 is the answer for a record without
    // positions.
    return std::max(rec.jumps[0], 1);
}

// The position is removed from the record for good. With 5 and 9 stored, the first call answers 9
// and the next one 0.
int32_t NextJumpToPosition(TChosenFile_BaseRec& rec) {
    if (rec.jumps.Count() > 0)
        rec.jumps.Delete(0);
    return FirstJumpToPosition(rec);
}

// ---- The list of holders -------------------------------------------------------------------------

void TChosenFilesList::SortTheJumps() {
    for (int32_t i = 0; i < Count(); ++i) {
        MyYieldProcess();
        Items(i).data.jumps.Sort();
    }
}

void TChosenFilesList::Shuffle(uint64_t seed) {
    std::vector<std::unique_ptr<TChosenFileHolder>> items = TakeAll();
    std::mt19937_64 generator(seed);
    for (size_t i = 0; i < items.size(); ++i) {
        // size() - 1 can't wrap around, as the loop body does not run for an empty list.
        std::uniform_int_distribution<size_t> pick(0, items.size() - 1);
        std::swap(items[i], items[pick(generator)]);
    }
    for (auto& item : items)
        Add(std::move(item));
    // The holders were added back in random order, so the list must not count as sorted.
    fSorted = false;
}

std::vector<std::unique_ptr<TChosenFileHolder>> TChosenFilesList::TakeAll() {
    std::vector<std::unique_ptr<TChosenFileHolder>> items(static_cast<size_t>(Count()));
    // Taking from the end leaves the indexes of the remaining holders unchanged, and storing each
    // at its own index keeps the list order.
    for (int32_t i = Count() - 1; i >= 0; --i)
        items[static_cast<size_t>(i)] = Extract(i);
    return items;
}

// The sort kind is ignored because the copied parts cover every key that Compare looks at.
void TChosenFilesList::SetBase(const TChosenFileHolder& p, int32_t) {
    // Only the raw bytes and the name are compared; the jump-to positions are not copied.
    static_cast<TFixedRecord<kChosenFileRawSize>&>(base) = p.data;
    base.short_name = p.data.short_name;
}

int32_t TChosenFilesList::Compare(const TChosenFileHolder& item, int32_t SortVar) {
    const TChosenFile_BaseRec& d = item.data;
    // Comparing instead of subtracting avoids overflow: two file sizes can differ by more than an
    // int32_t holds.
    auto order = [](auto a, auto b) -> int32_t { return a < b ? -1 : (b < a ? 1 : 0); };
    switch (SortVar) {
    case chosen_caminho:
        return order(d.folder_index(), base.folder_index());
    case chosen_nome_arquivo:
        return CompareByLocale(d.short_name, base.short_name, 0, false);
    case chosen_tamanho:
        return order(d.file_size(), base.file_size());
    case chosen_palavras:
        return order(d.words(), base.words());
    case chosen_tipo_de_arquivo:
        return order(d.kind(), base.kind());
    case chosen_data_textual:
        return CompareJulianDates(d.textual_date(), base.textual_date());
    case chosen_whether_unwanted:
        return order(d.wanted(), base.wanted());
    default: // random order is not a comparison
        // All holders count as equal here, so random order has to come from Shuffle.
        return 0;
    }
}

// ---- Masks, dates and lines ----------------------------------------------------------------------

bool FileNameMatchesMask(UnicodeStringView name, UnicodeStringView mask) {
    UnicodeString lowered_name = LowerForMask(name);
    bool any_pattern = false;
    size_t start = 0;
    // The step past each ';' ends the loop: "*.txt; *.doc" has 12 characters, so start goes from 0
    // to 6 and then to 13.
    while (start <= mask.size()) {
        size_t end = mask.find(u';', start);
        if (end == UnicodeStringView::npos)
            end = mask.size();
        UnicodeString pattern = TrimmedText(mask.substr(start, end - start));
        if (!pattern.empty()) {
            any_pattern = true;
            if (WildcardMatch(lowered_name, LowerForMask(pattern)))
                return true;
        }
        start = end + 1;
    }
    // A mask of nothing but blanks and semicolons holds no pattern and matches like an empty one.
    return !any_pattern;
}

bool JulianFromDateText(UnicodeStringView text, double& julian) {
    TYearMonthDayRec when;
    // Parts left out default to the first, so "1999" means 1 January 1999. julian is set only on
    // success.
    when.month = 1;
    when.day = 1;
    size_t pos = 0;
    if (!ReadNumber(text, pos, 4, 4, when.year))
        return false;
    if (pos < text.size() && IsDateSeparator(text[pos])) {
        ++pos;
        if (!ReadNumber(text, pos, 1, 2, when.month) || when.month < 1 || when.month > 12)
            return false;
        if (pos < text.size() && IsDateSeparator(text[pos])) {
            ++pos;
            // The month has been checked by now, which DaysInMonth relies on.
            if (!ReadNumber(text, pos, 1, 2, when.day) || when.day < 1 ||
                when.day > DaysInMonth(when.year, when.month))
                return false;
            if (pos < text.size() && (text[pos] == u' ' || text[pos] == u'T')) {
                ++pos;
                // An hour needs its minutes: "1999-03-05 14" is refused, "1999-03-05 14:30"
                // accepted.
                if (!ReadNumber(text, pos, 1, 2, when.hour) || when.hour > 23 || pos >= text.size() ||
                    text[pos] != u':')
                    return false;
                ++pos;
                if (!ReadNumber(text, pos, 2, 2, when.minute) || when.minute > 59)
                    return false;
                if (pos < text.size() && text[pos] == u':') {
                    ++pos;
                    if (!ReadNumber(text, pos, 2, 2, when.second) || when.second > 59)
                        return false;
                }
            }
        }
    }
    // Anything left over makes the text invalid: in "1999-03-055" the day is read as 05 and the
    // last 5 remains.
    if (pos != text.size())
        return false;
    julian = YearMonthDayToJulianAddingConst(when);
    return true;
}

UnicodeString TrimmedText(UnicodeStringView text) {
    size_t first = 0, last = text.size();
    while (first < last && text[first] <= u' ')
        ++first;
    // For text of nothing but blanks, first has already reached last, so this loop does not run
    // and the result is empty.
    while (last > first && text[last - 1] <= u' ')
        --last;
    return UnicodeString(text.substr(first, last - first));
}

std::vector<UnicodeString> SplitTextLines(UnicodeStringView text) {
    std::vector<UnicodeString> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR LF counts as one break; without this skip it would add an empty line. "a", CR LF, LF,
        // "b" gives "a", an empty line and "b".
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

} // namespace phrasel
