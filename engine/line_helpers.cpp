/*
 * Answers small questions about one concordance line from its record and hide bits, and edits the
 * line when its node word is to be hidden. Word starts are offsets from the record's midpoint, so
 * lookups add the two and clip the result before touching the text. Blanking is the one operation
 * that changes its inputs: text and record must go in together, because inserted spaces shift the
 * stored positions too.
 */
#include "engine/line_helpers.h"

#include <algorithm>

#include "engine/tag_positions.h"

namespace phrasel {

float UnitPositionValue(const TSearchStatsRec& extras, bool raw, uint8_t k) {
    if (k < tuSentence || k > tuSection)
        return 0;
    const int32_t position = extras.PositionInUnit(k);
    const int32_t length = extras.UnitLength(k);
    if (raw || length <= 0)
        return static_cast<float>(position);
    // The product is taken in 64 bits so a large position cannot overflow; position 3 in a unit of
    // 8 gives 300 / 8 = 37.5.
    const int64_t scaled = static_cast<int64_t>(position) * 100;
    return static_cast<float>(scaled) / static_cast<float>(length);
}

int32_t OneBasedLineIndex(int32_t a, int32_t b) {
    return a + b + 1;
}

void NodeWordOfLine(UnicodeStringView line, const TPhraselEntryRec& d, UnicodeString& s) {
    s.clear();
    const TSortInfoRec& node = d.Node();
    if (node.word_length <= 0)
        return;
    const int64_t start = static_cast<int64_t>(OneBasedLineIndex(d.midpoint, node.start_position)) - 1;
    const int64_t end = std::min<int64_t>(start + node.word_length, static_cast<int64_t>(line.size()));
    if (start < 0 || start >= end)
        return;
    s.assign(line.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

// Only the start is checked here; the end of the range is left to Substr.
void NodeWordOfLine(const TConcLineText& line, const TPhraselEntryRec& d, UnicodeString& s) {
    s.clear();
    const TSortInfoRec& node = d.Node();
    const int64_t start = static_cast<int64_t>(OneBasedLineIndex(d.midpoint, node.start_position)) - 1;
    if (node.word_length <= 0 || start < 0)
        return;
    s = line.Substr(static_cast<size_t>(start), static_cast<size_t>(node.word_length));
}

void BlankNodeWord(UnicodeString& line, int32_t fattest, TPhraselEntryRec& d) {
    const int32_t length = static_cast<int32_t>(line.size());
    // The node's own start and the midpoint stay as they were, so they still point into the
    // widened blank.
    const TSortInfoRec node = d.Node();
    // 1-based index of the character just before the node word.
    const int32_t s = std::min(length, d.midpoint + node.start_position);
    const int32_t pad = fattest - node.word_length;
    const int32_t first = std::max(1, s);
    const int32_t last = std::min(length, s + node.word_length);
    for (int32_t j = first; j <= last; ++j)
        line[static_cast<size_t>(j - 1)] = u' ';
    if (pad <= 0)
        return;
    // The spaces go in before index s: every character from there on moves right by pad.
    const int32_t insert_at = std::max(0, first - 1);
    // With midpoint 10, node start 0, length 3 and fattest 5, indexes 9 to 12 are blanked and two
    // spaces go in at index 9.
    line.insert(static_cast<size_t>(std::min(insert_at, length)), static_cast<size_t>(pad), u' ');
    for (int32_t code = kSpanNode + 1; code <= kSpanR5; ++code) {
        TSortInfoRec& rec = d.fixed_sort_positions[static_cast<size_t>(code - kSpanL5)];
        rec.start_position = static_cast<int16_t>(rec.start_position + pad);
    }
    d.other_right_collocs().ShiftStarts(0, pad);
    // Context words can lie on either side of the node, so each is tested; the midpoint turns its
    // start into a text index.
    for (TSortInfoRec& rec : d.other_context_words.Items())
        if (d.midpoint + rec.start_position >= insert_at)
            rec.start_position = static_cast<int16_t>(rec.start_position + pad);
    if (TTagPositionsList* tags = d.TagPositionsIfAny()) {
        for (int32_t i = 0; i < tags->Count(); ++i) {
            TTagPositionRec rec = tags->GetTagPositionRec(i);
            if (rec.tag_position() >= insert_at) {
                rec.Settag_position(static_cast<int16_t>(rec.tag_position() + pad));
                // The edited record is a local value and has to be written back.
                tags->PutTagPositionRec(i, rec);
            }
        }
    }
}

bool TagKindShown(int32_t kind, uint8_t hide, bool hide_others) {
    if (kind == 0 || kind == 1024)
        return (hide & 1) == 0;
    // The text-marker kinds in pairs (start, end): sentence 2, paragraph 4, heading 8, section 16.
    if (kind >= 2062 && kind <= 2069)
        return (hide & (2 << ((kind - 2062) / 2))) == 0;
    return !hide_others;
}

UnicodeStringView TextPointerAt(const UnicodeString* p, int32_t offset) {
    if (!p)
        return u"";
    return TextPointerAt(UnicodeStringView(*p), offset);
}

UnicodeStringView TextPointerAt(UnicodeStringView text, int32_t offset) {
    // Clamping comes before the unsigned conversion, otherwise a negative offset would become huge
    // and substr would throw.
    const size_t at = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size()));
    return text.substr(at);
}

std::string_view TextPointerAt(const AnsiString* p, int32_t offset) {
    if (!p)
        return "";
    const size_t at = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(p->size()));
    return std::string_view(*p).substr(at);
}

} // namespace phrasel
