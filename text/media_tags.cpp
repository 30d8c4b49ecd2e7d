/*
 * Resolves a media tag of a text to an existing local file and a start and duration in
 * milliseconds. ResolveMediaTag upper-cases the tag and takes one of three routes: a file named in
 * the markup, an entry of a lookup table, or a file with the text's own name. A route reports
 * through Found or NotFound, and only after Found does it pass the text behind the name to
 * ReadMediaTimes. Positions found in the upper-cased tag are used to cut the tag as typed, so the
 * two must keep the same length. ProcessedMediaTags wraps this with the stored markers and hands a
 * successful answer on through the temporary settings.
 */
#include "text/media_tags.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "text/media_times.h"

namespace phrasel {

// ---- Messages of this unit (not yet in the catalogue) ------------------------------------------
namespace {
inline constexpr UnicodeStringView _QBMediaNotALocalFile =
    u"The media file %s is not a file on this computer";
} // namespace
// ---- End of the messages of this unit -------------------------------------------------------------

namespace {

// A span never reaches beyond this many milliseconds (about 30 years), so sums cannot overflow.
constexpr int64_t kLargestSpan = int64_t{1000} * 1000 * 1000 * 1000;
// The most grid rows whose overlap is added.
constexpr int64_t kLargestExtraRows = 1000 * 1000;

// Takes tabs, line breaks and the other control characters as blanks along with the space, but not
// the no-break space (U+00A0), which stays part of a word.
bool IsBlank(char16_t c) {
    return c <= u' ';
}

// The result is a view into s, not a copy, so it must not outlive the string behind it. Passing
// Trimmed(Upper(...)) straight into a call works because the temporary lives until that call
// returns.
UnicodeStringView Trimmed(UnicodeStringView s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Works in place and so keeps the length: index i of the result stands for index i of s.
// NamedInMarkup depends on this when it finds a name in the upper-cased tag and cuts it from the
// original.
UnicodeString Upper(UnicodeStringView s, uint32_t lcid) {
    UnicodeString u(s);
    if (!u.empty())
        UppercaseInPlaceSimple(u.data(), u.size(), lcid);
    return u;
}

void Log(UnicodeStringView text) {
    if (LoggingIsOn())
        AddToLogFile(text);
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// A word that reads as a time: it begins with a digit, or with a decimal separator and a digit.
bool IsTimeWord(UnicodeStringView w) {
    if (w.empty())
        return false;
    if (IsDigit(w[0]))
        return true;
    // The size test makes a lone full stop or comma between words an ordinary word, while ".5" and
    // ",5" count as times. A word with a leading minus sign is no time word.
    return (w[0] == u'.' || w[0] == u',') && w.size() > 1 && IsDigit(w[1]);
}

// The word that begins at or after pos: [begin, end).
void WordAt(UnicodeStringView t, size_t pos, size_t& begin, size_t& end) {
    // When only blanks are left, begin and end both become t.size(), which gives an empty word.
    // Callers that loop still advance, because they continue from end.
    begin = pos;
    while (begin < t.size() && IsBlank(t[begin]))
        ++begin;
    end = begin;
    while (end < t.size() && !IsBlank(t[end]))
        ++end;
}

// A marker that is a whole number (an optional minus sign and digits).
bool WholeNumber(UnicodeStringView s, int64_t& value) {
    s = Trimmed(s);
    if (s.empty())
        return false;
    std::string ascii;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if ((c >= u'0' && c <= u'9') || (c == u'-' && i == 0))
            ascii.push_back(static_cast<char>(c));
        else
            return false;
    }
    // The loop lets through only digits and a leading minus, so "2.5" and "+5" have failed
    // already. What remains to be caught here is a lone "-" and a number too large for 64 bits,
    // both reported in ec.
    const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    return ec == std::errc() && ptr == ascii.data() + ascii.size();
}

int64_t Clamped(int64_t v, int64_t lo, int64_t hi) {
    return std::min(std::max(v, lo), hi);
}

// ---- File names ----

bool IsAbsoluteName(UnicodeStringView name) {
    return !name.empty() && name[0] == u'/';
}

// A name that points elsewhere than the local file system: "scheme://...".
bool IsURLName(UnicodeStringView name) {
    return name.find(u"://") != UnicodeStringView::npos;
}

// The folder of a file name with its final '/', empty when it has none.
UnicodeString FolderOf(UnicodeStringView name) {
    const size_t slash = name.rfind(u'/');
    return slash == UnicodeStringView::npos ? UnicodeString() : UnicodeString(name.substr(0, slash + 1));
}

UnicodeString FileNameOf(UnicodeStringView name) {
    const size_t slash = name.rfind(u'/');
    return UnicodeString(slash == UnicodeStringView::npos ? name : name.substr(slash + 1));
}

// The name with the extension of its last part (from its last '.') replaced by extension.
UnicodeString WithExtension(UnicodeStringView name, UnicodeStringView extension) {
    const size_t slash = name.rfind(u'/');
    const size_t part = slash == UnicodeStringView::npos ? 0 : slash + 1;
    const size_t dot = name.rfind(u'.');
    // The dot must lie after the first character of the last part. "/a/x.txt" becomes "/a/x.mp3",
    // but in "/a.b/text" the last dot is at 2 and the part begins at 5, so the result is
    // "/a.b/text.mp3". A leading dot, as in ".notes", starts no extension either. The extension is
    // added as given and has to bring its own dot.
    UnicodeString result(dot != UnicodeStringView::npos && dot > part ? name.substr(0, dot) : name);
    result += extension;
    return result;
}

// The last part of the name without its extension.
UnicodeString StemOf(UnicodeStringView name) {
    const UnicodeString file = FileNameOf(name);
    const size_t dot = file.rfind(u'.');
    return dot != UnicodeString::npos && dot > 0 ? file.substr(0, dot) : file;
}

UnicodeString Joined(UnicodeStringView folder, UnicodeStringView name) {
    UnicodeString joined(folder);
    // An empty folder gets no slash, since that would turn a relative name into one at the root.
    if (!joined.empty() && joined.back() != u'/')
        joined += u'/';
    joined += name;
    // Normalising works on the name alone, without looking at the disk: "/a/b/" and "../c.mp3"
    // give "/a/c.mp3".
    return UnicodeFromPath(PathFromUnicode(joined).lexically_normal());
}

// The first of the folders (in order) that holds the relative name as a regular file; for an
// absolute name the name itself when it exists. Empty when none does; *tried is the first name
// looked for.
UnicodeString ExistingLocalFile(UnicodeStringView name, const std::vector<UnicodeString>& folders,
                                UnicodeString* tried) {
    // An absolute name ignores the folders altogether.
    if (IsAbsoluteName(name)) {
        const UnicodeString full = UnicodeFromPath(PathFromUnicode(name).lexically_normal());
        *tried = full;
        return DriveAndFileExist(full) ? full : UnicodeString();
    }
    tried->clear();
    for (const UnicodeString& folder : folders) {
        if (folder.empty())
            continue;
        const UnicodeString full = Joined(folder, name);
        if (tried->empty())
            *tried = full;
        if (DriveAndFileExist(full))
            return full;
    }
    // Reached with an empty *tried when no usable folder was given; the bare name then stands in,
    // so that the message still names something.
    if (tried->empty())
        *tried = UnicodeString(name);
    return UnicodeString();
}

std::vector<UnicodeString> Extensions(const TMediaMarkersRec& markers) {
    std::vector<UnicodeString> extensions;
    for (int32_t i = 0; i < TMediaMarkersRec::kExtensions; ++i) {
        UnicodeString e = UnicodeString(Trimmed(markers.extension(i)));
        // Empty entries must go: an empty extension would be found directly behind the marker and
        // would end the file name before its first character. The order of the rest is kept,
        // because it decides which file is tried first.
        if (!e.empty())
            extensions.push_back(std::move(e));
    }
    return extensions;
}

// Leaves the times of the answer alone; result.b is what tells callers whether they mean anything.
void NotFound(TMediaTagAnswer& answer, UnicodeString message, int32_t code = 0) {
    answer.result.s = std::move(message);
    answer.result.i = code;
    answer.result.b = false;
    Log(answer.result.s);
}

void Found(TMediaTagAnswer& answer, UnicodeString file) {
    answer.result.s = std::move(file);
    answer.result.i = 0;
    answer.result.b = true;
}

// A media name of the markup or of the table: an existing local file, else a message naming it.
bool ResolveMediaName(TMediaTagAnswer& answer, UnicodeStringView name,
                      const std::vector<UnicodeString>& folders, int32_t code_when_missing) {
    if (name.empty()) {
        NotFound(answer, Format(_QBCouldnTFindFileS, {name}), code_when_missing);
        return false;
    }
    // Tested before any folder is joined, because normalising would shrink the "//" and the
    // message would show a name that nobody typed.
    if (IsURLName(name)) {
        NotFound(answer, Format(_QBMediaNotALocalFile, {name}), code_when_missing);
        return false;
    }
    UnicodeString tried;
    UnicodeString file = ExistingLocalFile(name, folders, &tried);
    if (file.empty()) {
        NotFound(answer, Format(_QBCouldnTFindFileS, {tried}), code_when_missing);
        return false;
    }
    Found(answer, std::move(file));
    return true;
}

// The first of the text's own name with each extension in turn that exists.
UnicodeString SameNameMediaFile(UnicodeStringView source, const std::vector<UnicodeString>& extensions,
                                UnicodeString* last_tried) {
    // With no extensions the loop does not run and *last_tried stays untouched, so NamedInMarkup
    // chooses another message in that case.
    for (const UnicodeString& e : extensions) {
        UnicodeString candidate = WithExtension(source, e);
        if (last_tried)
            *last_tried = candidate;
        if (DriveAndFileExist(candidate))
            return candidate;
    }
    return UnicodeString();
}

void NamedInMarkup(TMediaTagAnswer& answer, UnicodeStringView tag, UnicodeStringView upper_tag,
                   UnicodeStringView source, int32_t lines_per_row, const TMediaMarkersRec& markers,
                   uint32_t lcid) {
    const UnicodeString marker = markers.file_name_marker();
    if (marker.empty()) {
        NotFound(answer, UnicodeString(_QBMediaStartOfFilenameUndefined), kMediaStartOfFilenameUndefined);
        return;
    }
    const UnicodeString upper_marker = Upper(marker, lcid);
    const size_t at = upper_tag.find(upper_marker);
    if (at == UnicodeStringView::npos) {
        NotFound(answer, Format(_QBMarkerNotFoundInMarkup, {marker, tag}));
        return;
    }
    const size_t after = at + upper_marker.size();
    const std::vector<UnicodeString> extensions = Extensions(markers);

    size_t word = after;
    while (word < upper_tag.size() && IsBlank(upper_tag[word]))
        ++word;
    // The text's own name is asked for instead of a file name. This has to be tested before the
    // search for an extension, which would otherwise take the words up to some later extension as
    // the name.
    if (upper_tag.substr(word).starts_with(same_file_const)) {
        UnicodeString last_tried;
        UnicodeString file = SameNameMediaFile(source, extensions, &last_tried);
        if (file.empty()) {
            NotFound(answer, extensions.empty() ? UnicodeString(_QBNoMediaFilenameExtensionFound)
                                                : Format(_QBCouldnTFindFileS, {last_tried}));
            return;
        }
        Found(answer, std::move(file));
        ReadMediaTimes(Trimmed(upper_tag.substr(word + same_file_const.size())), markers, false,
                       lines_per_row, lcid, answer.start_ms, answer.duration_ms);
        return;
    }

    // The earliest extension after the marker ends the file name (the first listed on a tie).
    size_t best = UnicodeStringView::npos;
    size_t best_length = 0;
    UnicodeString best_extension;
    for (const UnicodeString& e : extensions) {
        const UnicodeString upper_extension = Upper(e, lcid);
        // A name ends at an extension and not at a blank, so it may contain blanks. With the
        // marker "file=" and the extension ".mp3", the tag "file=a b.mp3 5 2" has after = 5, the
        // extension at 8 and name_end = 12: the name is "a b.mp3", and "5 2" is left for the
        // times.
        const size_t p = upper_tag.find(upper_extension, after);
        if (p != UnicodeStringView::npos && (best == UnicodeStringView::npos || p < best)) {
            best = p;
            best_length = upper_extension.size();
            best_extension = e;
        }
    }
    if (best == UnicodeStringView::npos) {
        NotFound(answer, UnicodeString(_QBNoMediaFilenameExtensionFound));
        return;
    }
    const size_t name_end = best + best_length;
    // Cut from the tag as typed, since upper-casing the name would miss the file on a
    // case-sensitive file system.
    const UnicodeStringView name = Trimmed(tag.substr(after, name_end - after));

    bool found = false;
    if (!IsAbsoluteName(name) && !IsURLName(name)) {
        // A media folder holding a file with the text's own name and this extension wins.
        const UnicodeString folder = markers.media_folder();
        if (!folder.empty()) {
            // The name in the tag supplies nothing but its extension here, and that in the
            // spelling of the marker settings rather than of the tag.
            const UnicodeString own = Joined(folder, StemOf(source) + best_extension);
            if (DriveAndFileExist(own)) {
                Found(answer, own);
                found = true;
            }
        }
    }
    // ResolveMediaName fills in the answer itself, whether it succeeds or fails. The text's folder
    // is searched before the media folder.
    if (!found)
        found = ResolveMediaName(answer, name, {FolderOf(source), markers.media_folder()}, 0);
    if (!found)
        return;
    ReadMediaTimes(Trimmed(upper_tag.substr(name_end)), markers, false, lines_per_row, lcid, answer.start_ms,
                   answer.duration_ms);
}

void SameNameAsText(TMediaTagAnswer& answer, UnicodeStringView upper_tag, UnicodeStringView source,
                    int32_t lines_per_row, const TMediaMarkersRec& markers, uint32_t lcid) {
    UnicodeString file = SameNameMediaFile(source, Extensions(markers), nullptr);
    if (file.empty()) {
        NotFound(answer, UnicodeString(_QBNoMediaFilenameExtensionFound));
        return;
    }
    // Must be taken before file is moved into the answer on the next line.
    const UnicodeString own_name = Upper(FileNameOf(file), lcid);
    Found(answer, std::move(file));
    UnicodeStringView times = upper_tag;
    const size_t own = upper_tag.find(own_name);
    const size_t same = upper_tag.find(same_file_const);
    // The times are read only from behind the file's name when the tag contains it, because a name
    // can look like a time: in "take 2.mp3" the word "2.mp3" begins with a digit and would be read
    // as the start. A tag with neither the name nor the same-file word is searched whole.
    if (own != UnicodeStringView::npos)
        times = upper_tag.substr(own + own_name.size());
    else if (same != UnicodeStringView::npos)
        times = upper_tag.substr(same + same_file_const.size());
    ReadMediaTimes(Trimmed(times), markers, false, lines_per_row, lcid, answer.start_ms, answer.duration_ms);
}

void FromLookupTable(TMediaTagAnswer& answer, UnicodeStringView tag, UnicodeStringView source,
                     int32_t lines_per_row, const TMediaMarkersRec& markers, uint32_t lcid,
                     uint16_t codepage) {
    const UnicodeString table = markers.lookup_table();
    if (table.empty() || !DriveAndFileExist(table)) {
        NotFound(answer, UnicodeString(_QBLookupTableNotFound), kMediaLookupTableNotFound);
        return;
    }
    std::string bytes;
    UnicodeString error;
    if (!ReadWholeFile(table, bytes, &error, kMaxMediaLookupTableSize)) {
        NotFound(answer, error, kMediaLookupTableNotFound);
        return;
    }
    const UnicodeString text = DecodeTextFileBytes(bytes, codepage);
    // Both sides of the comparison are trimmed and upper-cased under the same locale, so case and
    // outer blanks make no difference.
    const UnicodeString key = Upper(Trimmed(tag), lcid);
    UnicodeString value;
    bool has_entry = false;
    size_t line_start = 0;
    // The first matching line wins. A CR LF pair ends two lines, the second of them empty, which
    // is harmless because a line without "=" is passed over. At line_start == text.size() one last
    // empty line is read, and then line_start passes the end and stops the loop.
    while (line_start <= text.size() && !has_entry) {
        size_t line_end = text.find_first_of(u"\r\n", line_start);
        if (line_end == UnicodeString::npos)
            line_end = text.size();
        const UnicodeStringView line = UnicodeStringView(text).substr(line_start, line_end - line_start);
        // The first "=" separates tag and value; later ones belong to the value.
        const size_t equals = line.find(u'=');
        if (equals != UnicodeStringView::npos && Upper(Trimmed(line.substr(0, equals)), lcid) == key) {
            value = UnicodeString(Trimmed(line.substr(equals + 1)));
            has_entry = true;
        }
        line_start = line_end + 1;
    }
    if (!has_entry) {
        // No entry for the tag: nothing is found, and there is nothing to tell.
        answer.result = TStringIntAndBoolean();
        return;
    }
    size_t name_begin = 0, name_end = 0;
    // In a table the file name is the first word of the value, so unlike a name in the markup it
    // cannot contain blanks. An empty value gives an empty name, which ResolveMediaName reports as
    // not found.
    WordAt(value, 0, name_begin, name_end);
    const UnicodeString name = value.substr(name_begin, name_end - name_begin);
    // Relative names are looked up beside the table first, then beside the text.
    if (!ResolveMediaName(answer, name, {FolderOf(table), FolderOf(source)}, kMediaLookupTableNotFound))
        return;
    ReadMediaTimes(Trimmed(Upper(UnicodeStringView(value).substr(name_end), lcid)), markers, true,
                   lines_per_row, lcid, answer.start_ms, answer.duration_ms);
}

} // namespace

// Expects text already upper-cased under lcid, because the markers are upper-cased before they are
// searched for. Both results are set on every call, falling back to a start of 0 and the default
// duration.
void ReadMediaTimes(UnicodeStringView text, const TMediaMarkersRec& markers, bool ignore_start_marker,
                    int32_t lines_per_row, uint32_t lcid, int64_t& start_ms, int64_t& duration_ms) {
    const int64_t default_duration = Clamped(int64_t{markers.default_duration()} * 1000, 0, kLargestSpan);
    int64_t start = 0;
    int64_t duration = default_duration;
    bool start_found = false;
    bool duration_found = false;
    // What the markers take is blanked here, so that the rest can be read by position.
    UnicodeString rest(text);

    auto read_after = [&](const UnicodeString& upper_marker, int64_t& value, bool is_duration) {
        const size_t at = rest.find(upper_marker);
        // The test for an empty marker is needed because find places an empty string at 0, which
        // would pass for a marker that is present.
        if (upper_marker.empty() || at == UnicodeString::npos)
            return false;
        size_t begin = 0, end = 0;
        WordAt(rest, at + upper_marker.size(), begin, end);
        bool ok = true;
        const int64_t v = SecondsTextToMilliseconds(UnicodeStringView(rest).substr(begin, end - begin), ok);
        // A marker with an unreadable value still counts as found and gets the fallback, so no
        // later word is taken in its place.
        value = ok ? v : (is_duration ? default_duration : 0);
        // Overwrites the marker and its value with the same number of blanks. With a duration
        // marker "D=", the text "12 D=3" yields the duration from "3", and the loop below then
        // sees only "12" and takes it as the start.
        std::fill(rest.begin() + static_cast<std::ptrdiff_t>(at),
                  rest.begin() + static_cast<std::ptrdiff_t>(end), u' ');
        return true;
    };

    if (!ignore_start_marker)
        start_found = read_after(Upper(markers.start_marker(), lcid), start, false);
    const UnicodeString duration_marker = markers.duration_marker();
    int64_t whole = 0;
    // A duration marker that is itself a number is a fixed duration in milliseconds, unlike the
    // default duration, which is in seconds. It overrides any duration in the text: with "2500",
    // later time words can only fill the start.
    if (WholeNumber(duration_marker, whole)) {
        duration = whole;
        duration_found = true;
    } else {
        duration_found = read_after(Upper(duration_marker, lcid), duration, true);
    }

    // The start, then the duration, from the words that read as times.
    size_t pos = 0;
    // A single time word becomes the start, and the duration keeps its default. If a marker has
    // already given the start, the first time word is the duration instead. Other words are
    // skipped.
    while ((!start_found || !duration_found) && pos < rest.size()) {
        size_t begin = 0, end = 0;
        WordAt(rest, pos, begin, end);
        pos = end;
        const UnicodeStringView word = UnicodeStringView(rest).substr(begin, end - begin);
        if (!IsTimeWord(word))
            continue;
        bool ok = true;
        const int64_t v = SecondsTextToMilliseconds(word, ok);
        if (!start_found) {
            start = ok ? v : 0;
            start_found = true;
        } else {
            duration = ok ? v : default_duration;
            duration_found = true;
        }
    }

    start = Clamped(start, 0, kLargestSpan);
    duration = Clamped(duration, 0, kLargestSpan);
    // One row, or a count of zero or less, leaves no extra rows and so no overlap to add.
    const int64_t extra_rows = Clamped(int64_t{lines_per_row} - 1, 0, kLargestExtraRows);
    if (extra_rows > 0) {
        const double seconds = static_cast<double>(markers.overlap_seconds());
        // NaN and infinity have no integer value, so they count as no overlap. The clamp to 1e9
        // seconds keeps the result within kLargestSpan.
        const int64_t overlap =
            std::isfinite(seconds)
                ? Clamped(static_cast<int64_t>(std::nearbyint(std::clamp(seconds, -1e9, 1e9) * 1000)),
                          -kLargestSpan, kLargestSpan)
                : 0;
        // Widens the span on both sides by the overlap of the extra rows. With 3 rows and 1.5
        // seconds, extra_rows is 2 and overlap 1500: a start of 10000 becomes 7000, and a duration
        // of 4000 becomes 10000. The largest product is 2 * 10^6 * 10^12 = 2 * 10^18, which fits
        // into 64 bits.
        start = Clamped(start - extra_rows * overlap, 0, kLargestSpan);
        duration = Clamped(duration + 2 * extra_rows * overlap, 0, 3 * kLargestSpan);
    }
    start_ms = start;
    duration_ms = duration;
}

TMediaTagAnswer ResolveMediaTag(UnicodeStringView aTag, UnicodeStringView source_text_filename,
                                int32_t lines_per_row, const TMediaMarkersRec& markers, uint32_t lcid,
                                uint16_t codepage) {
    TMediaTagAnswer answer;
    Log(UnicodeString(u"prompt: ") + UnicodeString(aTag) + u" file=" + UnicodeString(source_text_filename));
    const UnicodeString upper_tag = Upper(aTag, lcid);
    switch (markers.how_found()) {
    case kMediaNamedInMarkup:
        NamedInMarkup(answer, aTag, upper_tag, source_text_filename, lines_per_row, markers, lcid);
        break;
    case kMediaLookupTable:
        FromLookupTable(answer, aTag, source_text_filename, lines_per_row, markers, lcid, codepage);
        break;
    // Any other setting falls back to the file with the text's own name.
    default:
        SameNameAsText(answer, upper_tag, source_text_filename, lines_per_row, markers, lcid);
        break;
    }
    if (answer.result.b)
        Log(Format(u"time: start=%d duration=%d", {answer.start_ms, answer.duration_ms}));
    return answer;
}

TStringIntAndBoolean ProcessedMediaTags(UnicodeStringView aTag, UnicodeStringView source_text_filename,
                                        int32_t lines_per_row, uint32_t lcid, uint16_t codepage) {
    TMediaMarkersRec markers;
    GetMediaMarkers(markers);
    const TMediaTagAnswer answer =
        ResolveMediaTag(aTag, source_text_filename, lines_per_row, markers, lcid, codepage);
    // On failure the temporary settings keep what an earlier call left there, so a caller must
    // check the b of the result before it reads them.
    if (answer.result.b) {
        SetTempURL(answer.result.s);
        SetTempFilename(source_text_filename);
        SetTempDoubleInt64(answer.start_ms, answer.duration_ms);
    }
    return answer.result;
}

} // namespace phrasel
