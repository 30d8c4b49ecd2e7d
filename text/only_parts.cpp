#include "text/only_parts.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/charkinds.h"
#include "platform/settings_library.h"
#include "text/matcher.h"
#include "text/preprocessing.h"

namespace phrasel {

namespace {

// A stretch of a chunk: characters start .. end - 1.
struct TStretch {
    int32_t start = 0;
    int32_t end = 0;
};

// Finds the strings of one select-within record in a chunk. Unlike the text-selection criteria,
// an occurrence whose third string or pattern does not hold is passed over and the next one
// tried, so one unfitting occurrence does not end the selection for the rest of the chunk.
class TSelectionFinder {
public:
    TSelectionFinder(const TTextSelectRec& rec, const char16_t* text, const uint16_t* kinds,
                     int32_t characters)
        : fRec(rec), fFirst(rec.first()), fThird(rec.third()), fText(text), fKinds(kinds),
          fCharacters(characters) {}

    int32_t Length() const { return static_cast<int32_t>(fFirst.size()); }

    // The first fitting occurrence at or after from, or -1.
    int32_t Find(int32_t from) {
        while (from < fCharacters) {
            const int32_t at = FastStrPos(fText, fCharacters, fFirst, from);
            if (at < 0)
                return -1;
            if (MatchTextSelection(fText, fKinds, fCharacters, fRec, at) == at)
                return at;
            // No later occurrence can fit when the third string does not follow this one.
            if (!fThird.empty() && at > LastThird())
                return -1;
            from = at + 1;
        }
        return -1;
    }

private:
    int32_t LastThird() {
        if (fLastThird == kUnknown) {
            const size_t at = UnicodeStringView(fText, static_cast<size_t>(fCharacters)).rfind(fThird);
            fLastThird = at == UnicodeStringView::npos ? -1 : static_cast<int32_t>(at);
        }
        return fLastThird;
    }

    static constexpr int32_t kUnknown = -2;
    const TTextSelectRec& fRec;
    const UnicodeString fFirst;
    const UnicodeString fThird;
    const char16_t* fText;
    const uint16_t* fKinds;
    int32_t fCharacters;
    int32_t fLastThird = kUnknown;
};

bool IsLineEnd(char16_t c) {
    return c == u'\n' || c == u'\r';
}

// The stretches that cut the starts of the lines of a chunk (cut: the setting, not 0). A line
// that began in an earlier chunk is not cut here; a cut never passes the line's end.
void CollectLineCuts(const char16_t* text, const uint16_t* kinds, int32_t characters, int32_t cut,
                     bool at_line_start, bool last_chunk, std::vector<TStretch>& cuts) {
    int32_t line = 0;
    if (!at_line_start) {
        const char16_t* lf = std::find(text, text + characters, u'\n');
        line = static_cast<int32_t>(lf - text) + 1;
    }
    while (line < characters) {
        int32_t line_end = line;
        while (line_end < characters && !IsLineEnd(text[line_end]))
            ++line_end;
        // A line that reaches the end of a chunk other than the last goes on in the next one.
        const bool open_line = line_end == characters && !last_chunk;
        int32_t cut_end = -1;
        if (cut > 0) {
            cut_end = std::min(line + cut, line_end);
            if (open_line && line + cut > characters)
                return;
        } else if (cut == kCutUpToFirstLetter) {
            // Up to the position before the first letter, so that a line whose second character
            // is a letter keeps its first one; a line that starts with a letter keeps it too.
            int32_t p = line;
            while (p + 1 < line_end && !(kinds[p + 1] & C1_ALPHA))
                ++p;
            if (line < line_end && (kinds[line] & C1_ALPHA))
                cut_end = line;
            else if (p + 1 < line_end)
                cut_end = p;
            else if (open_line)
                return;
            else
                cut_end = line_end;
        } else if (cut == kCutUpToFirstTab) {
            int32_t t = line + 1;
            while (t < line_end && text[t] != u'\t') {
                if (text[t] == 0)
                    return;
                ++t;
            }
            if (t >= line_end && open_line)
                return;
            cut_end = std::min(t, line_end);
        } else {
            return; // not a known setting
        }
        const int32_t length = cut_end - line;
        if (length >= 1 && length <= kMaxCutStartOfLine)
            cuts.push_back({line, cut_end});
        const char16_t* lf = std::find(text + line_end, text + characters, u'\n');
        line = static_cast<int32_t>(lf - text) + 1;
    }
}

bool Blank(char16_t* text, uint16_t* kinds, int32_t start, int32_t end) {
    if (end <= start)
        return false;
    BlankOutSomeBytesW(text + start, end - start);
    BlankOutSomeBytesW(kinds + start, end - start);
    return true;
}

} // namespace

int32_t SelectWithinTypeFromNumber(int32_t pair) {
    if (pair < 1 || pair > kSelectWithinPairs)
        return 0;
    return pair <= kSelectWithinPairs / 2 ? kSelectWithinKeepBetween : kSelectWithinRemoveBetween;
}

void TOnlyPartsState::Reset() {
    *this = TOnlyPartsState();
}

void TOnlyPartsState::BeginChunk(bool first_chunk, bool last_chunk) {
    if (first_chunk)
        Reset();
    fLastChunk = last_chunk;
}

bool TOnlyPartsState::PairOpen(int32_t pair) const {
    return pair >= 1 && pair <= kSelectWithinPairs && fOpen[static_cast<size_t>(pair - 1)];
}

void TOnlyPartsOfText::ClearTextSelectingWithin() {
    // The records' memory goes too.
    std::vector<TTextSelectRec>().swap(fRecords);
    fHandlingOnlyPartsOfText = false;
    fCutStartOfTextLine = 0;
}

void TOnlyPartsOfText::StoreSelectWithin(int32_t number, const TTextSelectRec& record) {
    if (number < 1 || number > kTextSelectRecords)
        return;
    if (fRecords.empty())
        fRecords.resize(kTextSelectRecords);
    fRecords[static_cast<size_t>(number - 1)] = record;
}

const TTextSelectRec& TOnlyPartsOfText::Record(int32_t number) const {
    static const TTextSelectRec blank;
    return fRecords.empty() ? blank : fRecords[static_cast<size_t>(number - 1)];
}

const TTextSelectRec& TOnlyPartsOfText::SelectWithin(int32_t number) const {
    if (number < 1 || number > kTextSelectRecords)
        throw std::out_of_range("select-within record number out of range");
    return Record(number);
}

void TOnlyPartsOfText::LoadFromSettings() {
    ClearTextSelectingWithin();
    fHandlingOnlyPartsOfText = GetTextSelectingWithin();
    if (fHandlingOnlyPartsOfText) {
        TTextSelectRec rec;
        for (int32_t i = 1; i <= kTextSelectRecords; ++i) {
            GetTextSelectWithinContext(i, rec);
            StoreSelectWithin(i, rec);
        }
    }
    fCutStartOfTextLine = GetCutStartOfTextLine();
}

bool TOnlyPartsOfText::PairInUse(int32_t pair) const {
    if (pair < 1 || pair > kSelectWithinPairs)
        return false;
    const TTextSelectRec& start = Record(2 * pair - 1);
    const TTextSelectRec& end = Record(2 * pair);
    return start.first_length() > 0 && end.first_length() > 0 && !start.first().empty() &&
           !end.first().empty();
}

bool TOnlyPartsOfText::HandleOnlyPartsOfText(char16_t* text, uint16_t* kinds, int32_t characters,
                                             TOnlyPartsState& state) const {
    if (!text || !kinds || characters <= 0)
        return false;
    // Whether the next chunk starts a line, read before anything is blanked.
    const bool ends_line = IsLineEnd(text[characters - 1]);
    std::vector<TStretch> to_remove;
    std::vector<TStretch> to_keep;
    if (fCutStartOfTextLine != 0)
        CollectLineCuts(text, kinds, characters, fCutStartOfTextLine, state.fAtLineStart, state.fLastChunk,
                        to_remove);

    // Every stretch is found before anything is blanked.
    bool keep_pairs = false;
    bool remove_pairs = false;
    for (int32_t pair = 1; pair <= kSelectWithinPairs; ++pair) {
        if (!PairInUse(pair))
            continue;
        const bool removing = SelectWithinTypeFromNumber(pair) == kSelectWithinRemoveBetween;
        (removing ? remove_pairs : keep_pairs) = true;
        std::vector<TStretch>& stretches = removing ? to_remove : to_keep;
        bool& open = state.fOpen[static_cast<size_t>(pair - 1)];
        TSelectionFinder starts(Record(2 * pair - 1), text, kinds, characters);
        TSelectionFinder ends(Record(2 * pair), text, kinds, characters);
        int32_t from = 0;
        if (open) {
            // A stretch that began in an earlier chunk.
            const int32_t end = ends.Find(0);
            if (end < 0) {
                stretches.push_back({0, characters});
                open = !state.fLastChunk;
                continue;
            }
            stretches.push_back({0, end});
            open = false;
            from = end;
        }
        for (;;) {
            const int32_t start = starts.Find(from);
            if (start < 0)
                break;
            const int32_t end = ends.Find(start + starts.Length());
            if (end < 0) {
                // Its end may lie in a later chunk; in the last one it has none.
                if (!state.fLastChunk) {
                    stretches.push_back({start, characters});
                    open = true;
                }
                break;
            }
            stretches.push_back({start, end});
            from = end;
        }
    }

    bool blanked = false;
    if (keep_pairs && !remove_pairs && to_keep.empty())
        to_remove.push_back({0, characters});
    for (const TStretch& s : to_remove)
        blanked |= Blank(text, kinds, s.start, s.end);
    if (!to_keep.empty()) {
        // Kept stretches may overlap (two pairs, or a start inside another pair's stretch): the
        // text outside their union is blanked.
        std::sort(to_keep.begin(), to_keep.end(),
                  [](const TStretch& a, const TStretch& b) { return a.start < b.start; });
        int32_t covered_to = 0;
        for (const TStretch& s : to_keep) {
            if (s.start > covered_to)
                blanked |= Blank(text, kinds, covered_to, s.start);
            covered_to = std::max(covered_to, s.end);
        }
        blanked |= Blank(text, kinds, covered_to, characters);
    }
    state.fAtLineStart = ends_line;
    return blanked;
}

} // namespace phrasel
