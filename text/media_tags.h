#pragma once
// Media tags: a text that transcribes a sound or video recording carries tags naming the media
// file and the time span of the stretch around them. For the media tag nearest to a concordance
// line this works out the media file and the start and duration in milliseconds, by the
// media-marker settings: the file is named in the markup, has the same name as the text, or is
// looked up in a table of lines "tag=file start duration".
//
// Only existing local files are answered: a name that is a URL is refused, a relative name is
// taken from the text's folder (a lookup table's names from the table's folder first), and a file
// that does not exist is reported by name.

#include <cstdint>

#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

// A string (the media file, or a message), a code and a Boolean (the media file was found).
struct TStringIntAndBoolean {
    UnicodeString s;
    int32_t i = 0;
    bool b = false;
    bool operator==(const TStringIntAndBoolean&) const = default;
};

// Codes of the answer.
inline constexpr int32_t kMediaStartOfFilenameUndefined = 5120;
inline constexpr int32_t kMediaLookupTableNotFound = 5122;

// The word that, written after the file-name marker, stands for "the text's own name" (compared
// in upper case).
inline constexpr UnicodeStringView same_file_const = u"SAMEFILE";

// How the media file is found (the first byte of the media-marker settings).
inline constexpr uint8_t kMediaNamedInMarkup = 0;
inline constexpr uint8_t kMediaSameNameAsText = 1;
inline constexpr uint8_t kMediaLookupTable = 2;

// A lookup table larger than this is not read.
inline constexpr int64_t kMaxMediaLookupTableSize = 16 * 1024 * 1024;

struct TMediaTagAnswer {
    TStringIntAndBoolean result;
    // The span in milliseconds, never below 0; meaningful when result.b.
    int64_t start_ms = 0;
    int64_t duration_ms = 0;
};

// Works out the media file and span of aTag (the media tag's text) for the text
// source_text_filename (its full name) shown in lines_per_row grid rows. Reads and writes no
// settings. lcid and codepage are those of the tag list (upper-casing, an 8-bit lookup table).
TMediaTagAnswer ResolveMediaTag(UnicodeStringView aTag, UnicodeStringView source_text_filename,
                                int32_t lines_per_row, const TMediaMarkersRec& markers, uint32_t lcid,
                                uint16_t codepage);

// The times of a media tag from the upper-case text after its file part: the start after the
// start-time marker and the duration after the duration marker (a marker that is a whole number
// is the duration in milliseconds itself); what no marker gives is taken by position from the
// words that begin with a number, the start first, then the duration (else the default duration).
// Times are seconds with decimals. For each grid row after the first the span grows by the
// overlap on both sides; start and duration never go below 0.
// The markers are upper-cased under lcid.
void ReadMediaTimes(UnicodeStringView text, const TMediaMarkersRec& markers, bool ignore_start_marker,
                    int32_t lines_per_row, uint32_t lcid, int64_t& start_ms, int64_t& duration_ms);

// ResolveMediaTag with the settings library's media markers; when the file is found it is handed
// to the media player through the settings library (SetTempURL, SetTempFilename,
// SetTempDoubleInt64).
TStringIntAndBoolean ProcessedMediaTags(UnicodeStringView aTag, UnicodeStringView source_text_filename,
                                        int32_t lines_per_row, uint32_t lcid, uint16_t codepage);

} // namespace phrasel
