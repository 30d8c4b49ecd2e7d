#include "text/text_markers.h"

#include <algorithm>

#include "platform/charkinds.h"
#include "platform/logging.h"
#include "text/matcher.h"

namespace phrasel {

namespace {

bool IsTagWildcardSymbol(char16_t c) {
    return std::find(tag_wildcards_converters.begin(), tag_wildcards_converters.end(), c) !=
           tag_wildcards_converters.end();
}

// A digit or a letter of the text itself (markup kinds are neither).
bool IsDigitKind(uint16_t kind) {
    return (kind & C1_DIGIT) && !(kind & kKindNotText);
}
bool IsLetterKind(uint16_t kind) {
    return (kind & C1_ALPHA) && !(kind & kKindNotText);
}

enum class TSentenceEnder : uint8_t { seNone, seFullStop, seOther };

// Full stops, question marks and exclamation marks of the scripts that have them.
TSentenceEnder SentenceEnderOf(char16_t c) {
    switch (c) {
    case u'.':
    case 0x0589: // Armenian full stop
    case 0x06D4: // Arabic full stop
    case 0x1362: // Ethiopic full stop
    case 0x1803: // Mongolian full stop
    case 0x1809: // Mongolian Manchu full stop
    case 0x3002: // ideographic full stop
    case 0xFE52: // small full stop
    case 0xFF0E: // fullwidth full stop
    case 0xFF61: // halfwidth ideographic full stop
        return TSentenceEnder::seFullStop;
    case u'?':
    case 0x061F: // Arabic question mark
    case 0x1367: // Ethiopic question mark
    case 0x2047: // double question mark
    case 0x2048: // question exclamation mark
    case 0x2049: // exclamation question mark
    case 0x203D: // interrobang
    case 0x2E2E: // reversed question mark
    case 0xFE56: // small question mark
    case 0xFF1F: // fullwidth question mark
    case u'!':
    case 0x203C: // double exclamation mark
    case 0xFE57: // small exclamation mark
    case 0xFF01: // fullwidth exclamation mark
        return TSentenceEnder::seOther;
    default:
        return TSentenceEnder::seNone;
    }
}

// Gives the L characters of a marker tag at k their kinds and counts it.
void MarkTextMarker(uint16_t* kinds, int32_t k, int32_t length, int32_t marker, TTagsFoundArray& found) {
    ++found[static_cast<size_t>(marker)];
    kinds[k] = TextMarkerKind(marker);
    std::fill(kinds + k + 1, kinds + k + length, kKindMarkerRest);
}

void MarkPlainMarker(const TextMarkerTagrec& rec, int32_t marker, const char16_t* text, uint16_t* kinds,
                     int32_t characters, TTagsFoundArray& found) {
    const auto length = static_cast<int32_t>(rec.tag.size());
    for (int32_t k = FastStrPos(text, characters, rec.tag); k >= 0;
         k = FastStrPos(text, characters, rec.tag, k + length))
        MarkTextMarker(kinds, k, length, marker, found);
}

void MarkWildcardMarker(const TextMarkerTagrec& rec, int32_t marker, const char16_t* text, uint16_t* kinds,
                        int32_t characters, TTagsFoundArray& found) {
    const UnicodeStringView tag(rec.tag);
    const UnicodeStringView prefix = tag.substr(0, static_cast<size_t>(rec.tag_comparison_length));
    const auto prefix_length = static_cast<int32_t>(prefix.size());
    const auto end_length = static_cast<int32_t>(rec.tag_end.size());
    // The tag end found last: later occurrences of the prefix use it again while it lies after
    // them, so a chunk is searched for the tag end only once in all.
    int32_t end_at = -1;
    int32_t k = FastStrPos(text, characters, prefix);
    while (k >= 0) {
        const int32_t after = k + prefix_length;
        int32_t next = k + 1;
        if (end_length == 0) {
            // Nothing follows the wildcards: the tag runs through what they take.
            int32_t wild_end = after;
            if (TagWildcardsFit(text, after, characters, rec.tag_wildcards, &wild_end)) {
                MarkTextMarker(kinds, k, wild_end - k, marker, found);
                next = std::max(wild_end, k + 1);
            }
        } else {
            if (end_at < after)
                end_at = FastStrPos(text, characters, rec.tag_end, after);
            if (end_at < 0)
                return; // no tag end after here: no later occurrence can end either
            if (TagWildcardsFit(text, after, end_at, rec.tag_wildcards)) {
                MarkTextMarker(kinds, k, end_at + end_length - k, marker, found);
                next = end_at + end_length;
            }
        }
        k = FastStrPos(text, characters, prefix, next);
    }
}

// Blanks or marks the ignore tags of one delimiter pair.
template <bool kMark>
int32_t HandleUnwantedTags(char16_t switch_on, char16_t switch_off, char16_t* text, uint16_t* kinds,
                           int32_t characters, int32_t span_limit) {
    if (!text || !kinds || characters <= 0 || span_limit <= 0)
        return 0;
    int32_t handled = 0;
    char16_t* const end = text + characters;
    char16_t* p = std::find(text, end, switch_on);
    while (p != end) {
        const auto i = static_cast<int32_t>(p - text);
        const int32_t limit = i + std::min(characters - i, span_limit);
        int32_t close = -1;
        for (int32_t j = i; j < limit; ++j) {
            const uint16_t kind = kinds[j];
            if ((kind & kKindNotText) && !(kMark && kind == kKindSentenceEnd))
                break;
            if (j == i)
                continue;
            if (text[j] == switch_off) {
                close = j;
                break;
            }
            if (text[j] == switch_on)
                break;
        }
        int32_t next = i + 1;
        if (close >= 0) {
            if constexpr (kMark) {
                text[i] = kSymTagStart;
                text[close] = kSymTagEnd;
            } else {
                std::fill(text + i, text + close + 1, u' ');
            }
            std::fill(kinds + i, kinds + close + 1, kKindNotText);
            ++handled;
            next = close + 1;
        }
        p = std::find(text + next, end, switch_on);
    }
    return handled;
}

} // namespace

TextMarkerTagrec PrepareTextMarker(UnicodeStringView marker_text, bool marker_auto) {
    TextMarkerTagrec rec;
    rec.auto_process = marker_auto;
    const UnicodeStringView text =
        marker_text.substr(0, std::min<size_t>(marker_text.size(), kTextMarkerChars));
    if (text.empty())
        return rec;
    rec.tag = TagWildcardConverted(text);
    if (rec.tag == u"auto")
        rec.auto_process = true;
    const auto first = std::find_if(rec.tag.begin(), rec.tag.end(), IsTagWildcardSymbol);
    if (first == rec.tag.end()) {
        rec.tag_comparison_length = static_cast<int32_t>(rec.tag.size());
        return rec;
    }
    const auto last = std::find_if(rec.tag.rbegin(), rec.tag.rend(), IsTagWildcardSymbol).base();
    rec.tag_wildcard_pos = static_cast<int32_t>(first - rec.tag.begin()) + 1;
    rec.tag_comparison_length = rec.tag_wildcard_pos - 1;
    rec.tag_wildcards.assign(first, last);
    rec.tag_end.assign(last, rec.tag.end());
    return rec;
}

void LoadTextMarkers(const textsett_rec32& settings, TTextMarkerTagArray& markers) {
    for (int32_t m = 0; m < kTextMarkerCount; ++m)
        markers[static_cast<size_t>(m)] = PrepareTextMarker(settings.marker_text(m), settings.marker_auto(m));
}

bool IsOrdinaryNumberChar(char16_t c) {
    return (CharKindsOf(c) & C1_DIGIT) != 0;
}

bool TagWildcardsFit(const char16_t* text, int32_t position, int32_t characters, UnicodeStringView wildcards,
                     int32_t* end) {
    int32_t pos = position;
    for (const char16_t w : wildcards) {
        switch (w) {
        case kSymNumber:
            if (pos >= characters || !IsOrdinaryNumberChar(text[pos]))
                return false;
            while (pos < characters && IsOrdinaryNumberChar(text[pos]))
                ++pos;
            break;
        case kSymOneChar:
        case kSymLetter:
            if (pos < characters)
                ++pos;
            break;
        case kSymAnyChars:
        case kSymAnyString:
            break;
        default:
            if (pos >= characters || text[pos] != w)
                return false;
            ++pos;
            break;
        }
    }
    if (end)
        *end = pos;
    return true;
}

int32_t AutoMarkSentenceEnds(const char16_t* text, uint16_t* kinds, int32_t characters) {
    if (!text || !kinds)
        return 0;
    int32_t found = 0;
    bool in_tag = false;
    int32_t i = 0;
    while (i < characters) {
        const char16_t c = text[i];
        if (in_tag) {
            in_tag = c != u'>';
            ++i;
            continue;
        }
        if (c == u'<') {
            in_tag = true;
            ++i;
            continue;
        }
        const TSentenceEnder ender = SentenceEnderOf(c);
        // A character of a marker tag found earlier keeps its kind.
        if (ender == TSentenceEnder::seNone || (kinds[i] & kKindMarker) ||
            (ender == TSentenceEnder::seFullStop && i + 1 < characters && IsDigitKind(kinds[i + 1]))) {
            ++i;
            continue;
        }
        // The first letter after it, passing over tags and characters that are not letters.
        int32_t j = i + 1;
        bool tag_ahead = false;
        bool ends = false;
        for (;; ++j) {
            if (j >= characters || kinds[j] == 0) {
                ends = true; // the end of the data
                break;
            }
            const char16_t cj = text[j];
            if (tag_ahead) {
                tag_ahead = cj != u'>';
                continue;
            }
            if (cj == u'<') {
                tag_ahead = true;
                continue;
            }
            if (IsLetterKind(kinds[j])) {
                ends = !(kinds[j] & C1_LOWER);
                break;
            }
        }
        if (ends) {
            ++found;
            kinds[i] = kKindSentenceEnd;
        }
        // Every sentence-ending character up to that letter finds the same letter: the run is
        // decided once, and the walk goes on after the letter.
        i = j + 1;
        in_tag = tag_ahead;
    }
    return found;
}

void CheckBufferForTextMarkerTags(const TTextMarkerTagArray& markers, const char16_t* text, uint16_t* kinds,
                                  int32_t characters, TTagsFoundArray& found, bool log_as_unicode) {
    found.fill(0);
    if (!text || !kinds || characters <= 0)
        return;
    for (int32_t m = 0; m < kTextMarkerCount; ++m) {
        const TextMarkerTagrec& rec = markers[static_cast<size_t>(m)];
        if (rec.auto_process) {
            if (m == tmSentenceEnd)
                found[static_cast<size_t>(m)] = AutoMarkSentenceEnds(text, kinds, characters);
            continue;
        }
        if (rec.tag_comparison_length <= 0)
            continue;
        if (LoggingIsOn())
            AddToLogFile(log_as_unicode ? u"Unicode: " + rec.tag : rec.tag);
        if (rec.tag_wildcard_pos == 0)
            MarkPlainMarker(rec, m, text, kinds, characters, found);
        else
            MarkWildcardMarker(rec, m, text, kinds, characters, found);
    }
}

int32_t BlankUnwantedTags(char16_t switch_on, char16_t switch_off, char16_t* text, uint16_t* kinds,
                          int32_t characters, int32_t span_limit) {
    return HandleUnwantedTags<false>(switch_on, switch_off, text, kinds, characters, span_limit);
}

int32_t MarkUnwantedTags(char16_t switch_on, char16_t switch_off, char16_t* text, uint16_t* kinds,
                         int32_t characters, int32_t span_limit) {
    return HandleUnwantedTags<true>(switch_on, switch_off, text, kinds, characters, span_limit);
}

void BlankOutUnwantedsTest(char16_t* text, const uint16_t* kinds, uint16_t unwanted, int32_t characters) {
    for (int32_t i = 0; i < characters; ++i)
        if ((kinds[i] & unwanted) && !(kinds[i] & kKindNotText))
            text[i] = u' ';
}

void BlankOutUnwanteds(int32_t hit_place, char16_t* text, const uint16_t* kinds, uint16_t unwanted,
                       char16_t replacement, int32_t hit_characters, int32_t characters) {
    const int32_t hit_end = hit_place + std::max(hit_characters, 0);
    for (int32_t i = 0; i < characters; ++i)
        if (kinds[i] == unwanted && (i < hit_place || i >= hit_end))
            text[i] = replacement;
}

int32_t ShrinkOutUnwanteds(char16_t* text, const uint16_t* kinds, uint16_t unwanted, int32_t characters) {
    int32_t kept = 0;
    for (int32_t i = 0; i < characters; ++i)
        if (kinds[i] != unwanted)
            text[kept++] = text[i];
    return std::max(kept, 0);
}

int32_t RemoveNumbers(uint16_t* kinds, int32_t characters) {
    constexpr uint16_t kTokenBoundary = 0x8868;
    int32_t digits = 0;
    int32_t i = 0;
    while (i < characters) {
        if (!(kinds[i] & C1_DIGIT) || (kinds[i] & kKindNotText)) {
            ++i;
            continue;
        }
        int32_t first = i;
        while (first > 0 && !(kinds[first - 1] & kTokenBoundary))
            --first;
        int32_t last = i;
        while (last + 1 < characters && !(kinds[last + 1] & kTokenBoundary))
            ++last;
        for (int32_t j = first; j <= last; ++j) {
            if ((kinds[j] & C1_DIGIT) && !(kinds[j] & kKindNotText))
                ++digits;
            kinds[j] = 0;
        }
        i = last + 1;
    }
    return digits;
}

} // namespace phrasel
