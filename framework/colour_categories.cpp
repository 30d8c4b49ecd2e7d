/*
 * Decides which rows of a list meet which colour category and gives each such row one mixed
 * colour. TQBBaseDataClass::ColourCategorise drives it: for each row it copies the cell values
 * into the conditions' n_actual or s_actual, has ConditionsMetFor test the categories, and stores
 * the mixed colour on the entry. The tests read only the condition record, so those two fields
 * must be filled for the current row before ConditionMet or CategoryMet is called. The found
 * counts sit in the same records and are therefore changed by the pass. The holder at the end
 * reads and writes one category as a stream, in a current and an older form.
 */
#include "framework/colour_categories.h"

#include <algorithm>
#include <cstdlib>

#include "framework/result_list_base.h"
#include "platform/casing.h"
#include "platform/charkinds.h"
#include "platform/runtime.h"
#include "platform/stream_pieces.h"

namespace phrasel {

namespace {

constexpr TColor kWhite = 16777215;

// Letters and digits make up words; whatever else CharKindsOf reports is a separator for
// ExtractNeighbourContext.
bool IsWordChar(char16_t c) {
    // Surrogates belong to the letters around them: a supplementary letter stays inside its word.
    if (c >= 0xD800 && c <= 0xDFFF)
        return true;
    return (CharKindsOf(c) & (C1_ALPHA | C1_DIGIT)) != 0;
}

// The conversion works in place on the copy, so its length stays that of the input and positions
// found in the result also hold for the original text.
UnicodeString UpperSimple(UnicodeStringView text) {
    UnicodeString s(text);
    UppercaseInPlaceSimple(s.data(), s.size(), 0);
    return s;
}

// Compares a and b by character codes.
int CompareCodes(UnicodeStringView a, UnicodeStringView b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// -1, 0 or 1 of the condition's value against the sought value (lower bound).
int CompareWithLow(const TColourCategoryRec& c) {
    // Numbers and texts share the tests; data_numerical picks the pair of fields that is compared.
    if (c.data_numerical()) {
        const float v = c.n_actual();
        const float low = c.n_seek_low();
        return v < low ? -1 : (v > low ? 1 : 0);
    }
    return CompareCodes(c.s_actual, c.s_seek_low);
}

// Both ends count: with bounds 5 and 10, the values 5 and 10 are met. When the low bound is above
// the high one, no value is.
bool Between(const TColourCategoryRec& c) {
    if (c.data_numerical())
        return c.n_actual() >= c.n_seek_low() && c.n_actual() <= c.n_seek_high();
    return CompareCodes(c.s_actual, c.s_seek_low) >= 0 && CompareCodes(c.s_actual, c.s_seek_high) <= 0;
}

void WriteRawFields(TQBStream& Stream, const TColourCategoryRec& c) {
    Stream.WriteBuffer(c.Bytes(), TColourCategoryRec::kRawFieldsSize);
}

// stored_size may be larger than the fields kept, but not smaller. All of it is read so that the
// stream stands at the text that follows, and the surplus bytes are dropped.
void ReadRawFields(TQBStream& Stream, TColourCategoryRec& c, size_t stored_size) {
    std::string bytes = Stream.ReadBytes(static_cast<int64_t>(stored_size));
    std::copy_n(bytes.begin(), TColourCategoryRec::kRawFieldsSize, c.Bytes());
}

} // namespace

int32_t PosWordFoundIn(UnicodeStringView sought, UnicodeStringView text, TSearchFlags flags) {
    const std::vector<int32_t> found = PositionsWordFoundIn(sought, text, flags);
    return found.empty() ? 0 : found.front();
}

// Without the case-sensitive flag both sides are upper-cased and the views are pointed at the
// copies, which are declared outside the block so that they live until the search ends.
std::vector<int32_t> PositionsWordFoundIn(UnicodeStringView sought, UnicodeStringView text,
                                          TSearchFlags flags) {
    std::vector<int32_t> found;
    if (sought.empty() || sought.size() > text.size())
        return found;
    UnicodeString s_upper;
    UnicodeString t_upper;
    if ((flags & kSearchCaseSensitive) == 0) {
        s_upper = UpperSimple(sought);
        t_upper = UpperSimple(text);
        sought = s_upper;
        text = t_upper;
    }
    // The search resumes one place after each hit, not after the whole word, so "aa" in "aaa"
    // gives 1 and 2.
    for (size_t at = text.find(sought); at != UnicodeStringView::npos; at = text.find(sought, at + 1))
        found.push_back(static_cast<int32_t>(at) + 1);
    return found;
}

int32_t MyWordLength(UnicodeStringView text) {
    int32_t n = 0;
    // Every code unit counts except a low surrogate that directly follows a high one. An "a"
    // followed by one surrogate pair is three units and gives 2; an unpaired surrogate counts as
    // one.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] < 0xDC00 || text[i] > 0xDFFF || i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF)
            ++n;
    return n;
}

TColor MixColors(TColor a, TColor b, int32_t weight) {
    weight = std::clamp(weight, 0, 255);
    TColor result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t ca = static_cast<int32_t>((a >> shift) & 0xFF);
        const int32_t cb = static_cast<int32_t>((b >> shift) & 0xFF);
        // The division truncates. Red 0x0000FF mixed with blue 0xFF0000 at weight 128 gives 128 in
        // the low byte and 127 in the third, which is 0x7F0080. Bits above the three channels are
        // dropped.
        const int32_t mixed = (ca * weight + cb * (255 - weight)) / 255;
        result |= static_cast<TColor>(mixed) << shift;
    }
    return result;
}

bool ConditionMet(const TColourCategoryRec& c) {
    const UnicodeString& text = c.s_actual;
    switch (c.how()) {
    // The neighbour tests are plain "contains" tests here, because ColourCategorise has already
    // cut s_actual down to the context around the neighbour word.
    case cct_contains:
    case cct_around_neighbour:
    case cct_left_of_neighbour:
    case cct_right_of_neighbour:
        return PosWordFoundIn(c.s_seek_low, text, c.seek_low_flags()) > 0;
    case cct_ends_with:
        // Any text ends and begins with an empty string, so an empty sought text is ruled out
        // first. Both tests compare exact codes and do not look at the search flags.
        return !c.s_seek_low.empty() && text.ends_with(c.s_seek_low);
    case cct_begins_with:
        return !c.s_seek_low.empty() && text.starts_with(c.s_seek_low);
    case cct_greater:
        return CompareWithLow(c) > 0;
    case cct_less:
        return CompareWithLow(c) < 0;
    case cct_at_least:
        return CompareWithLow(c) >= 0;
    case cct_at_most:
        return CompareWithLow(c) <= 0;
    case cct_equals:
        return CompareWithLow(c) == 0;
    case cct_between:
        return Between(c);
    case cct_length_equals:
        // The cell is text, but its length is compared with the numeric bound n_seek_low.
        return static_cast<float>(MyWordLength(text)) == c.n_seek_low();
    case cct_length_greater:
        return static_cast<float>(MyWordLength(text)) > c.n_seek_low();
    case cct_length_less:
        return static_cast<float>(MyWordLength(text)) < c.n_seek_low();
    default:
        return false;
    }
}

// The first condition's link settles the cases that need no second test; the second condition's
// link decides the rest. With "and" on both, the row needs both conditions; with "or" on both,
// either will do; with "but not" on both, the first must hold and the second must not.
bool CategoryMet(const TColourCategoryRecArray& category) {
    const TColourCategoryRec& first = category[cct_FIRST];
    const TColourCategoryRec& second = category[cct_SECOND];
    const bool second_used = second.how() != cct_none;
    // A condition that is not used counts as not met.
    const bool first_met = first.how() != cct_none && ConditionMet(first);
    const TColourCatLinkType l1 = first.link_type();
    if (first_met) {
        if (l1 == TColourCatLinkType::ccl_or || !second_used)
            return true;
    } else if (l1 == TColourCatLinkType::ccl_and || l1 == TColourCatLinkType::ccl_but_not) {
        return false;
    }
    // Reached with the first condition unmet and linked by "or": with no second condition to try,
    // the category is not met.
    if (!second_used)
        return first_met;
    const TColourCatLinkType l2 = second.link_type();
    if (ConditionMet(second)) {
        if (l2 == TColourCatLinkType::ccl_but_not)
            return false;
        if (l2 == TColourCatLinkType::ccl_or)
            return true;
        return first_met;
    }
    if (l2 == TColourCatLinkType::ccl_and || l2 == TColourCatLinkType::ccl_or)
        return false;
    return first_met;
}

// The values must already be in the conditions. The order of met follows the order of categories,
// which matters because MixedCategoryColour depends on it.
void ConditionsMetFor(TColourCategoryRecArrayArray& categories, TConditionsMetRecArray& met) {
    met.clear();
    for (size_t i = 0; i < categories.size(); ++i) {
        TColourCategoryRec& first = categories[i][cct_FIRST];
        if (!CategoryMet(categories[i]))
            continue;
        met.push_back({static_cast<int32_t>(i), first.colour()});
        first.Setfound(first.found() + 1);
    }
}

TColor MixedCategoryColour(const TConditionsMetRecArray& met) {
    if (met.empty())
        return kWhite;
    TColor colour = static_cast<TColor>(met.front().colour);
    // Each step halves the share of what came before, so of three colours the first two end with
    // about a quarter each and the last with about half.
    for (size_t i = 1; i < met.size(); ++i)
        colour = MixColors(colour, static_cast<TColor>(met[i].colour), 128);
    return colour;
}

// For "the big red dog ran" with neighbour "red" and span 1, how 2 gives " big red dog ", how 3
// gives " big " and how 4 gives "red dog ". The neighbour itself is part of the result for 2 and 4
// but not for 3.
UnicodeString ExtractNeighbourContext(uint8_t how, UnicodeStringView text, UnicodeStringView neighbour,
                                      TSearchFlags flags, int32_t midpoint, int32_t span) {
    if (how < cct_around_neighbour || how > cct_right_of_neighbour)
        return {};
    const std::vector<int32_t> positions = PositionsWordFoundIn(neighbour, text, flags);
    if (positions.empty())
        return {};
    int32_t p = positions.front();
    // On a tie the earlier occurrence stays, since only a strictly smaller distance replaces it.
    // The subtraction is done in 64 bits so that it cannot overflow.
    for (const int32_t candidate : positions)
        if (std::abs(static_cast<int64_t>(candidate) - midpoint) <
            std::abs(static_cast<int64_t>(p) - midpoint))
            p = candidate;
    const size_t n = text.size();
    const size_t word_start = static_cast<size_t>(p - 1);
    const size_t word_end = std::min(n, word_start + neighbour.size());

    // Left edge: over the rest of the neighbour's word, then span words with their separators; the
    // edge is the separator before the last word passed, or the start of the text.
    size_t left = word_start;
    while (left > 0 && IsWordChar(text[left - 1]))
        --left;
    for (int32_t k = 0; k < span && left > 0; ++k) {
        while (left > 0 && !IsWordChar(text[left - 1]))
            --left;
        while (left > 0 && IsWordChar(text[left - 1]))
            --left;
    }
    // Steps onto the separator itself, so the context starts with it unless it starts the text.
    if (left > 0)
        --left;

    // Right edge: over the neighbour's word and its separators, then span words with theirs; the
    // edge is the first character of the following word, or the end of the text.
    size_t right = word_end;
    while (right < n && IsWordChar(text[right]))
        ++right;
    while (right < n && !IsWordChar(text[right]))
        ++right;
    for (int32_t k = 0; k < span && right < n; ++k) {
        while (right < n && IsWordChar(text[right]))
            ++right;
        while (right < n && !IsWordChar(text[right]))
            ++right;
    }

    switch (how) {
    case cct_around_neighbour:
        return UnicodeString(text.substr(left, right - left));
    case cct_left_of_neighbour:
        return UnicodeString(text.substr(left, word_start - left));
    default:
        return UnicodeString(text.substr(word_start, right - word_start));
    }
}

// Everything is read into a local category and moved to data only at the end, so a failure cannot
// leave data half filled; it is reset to zero instead of keeping its former value.
bool TColourCategoryRecsHolder::LoadFromStream(TQBStream& Stream) {
    TColourCategoryRecArray read{};
    try {
        const int32_t first = Stream.ReadInt32();
        // The sign tells the forms apart: the current one starts with -2, while an old one starts
        // with its count, 0 to 2. A count below 2 leaves the other condition all zero, which means
        // not used.
        if (first == -kColourCategoryStreamVersion) {
            const int32_t count = Stream.ReadInt32();
            if (count < 0 || count > 2)
                throw EStreamError("colour category: bad condition count");
            for (int32_t i = 0; i < count; ++i) {
                TColourCategoryRec& c = read[static_cast<size_t>(i)];
                ReadRawFields(Stream, c, TColourCategoryRec::kRawFieldsSize);
                c.s_seek_low = ReadAString(Stream);
                c.s_seek_high = ReadAString(Stream);
                c.neighbour_word = ReadAString(Stream);
            }
        } else {
            // The old form: the count, then per condition 100 raw bytes (96..99 a dropped pointer
            // slot) and the sought text only.
            if (first < 0 || first > 2)
                throw EStreamError("colour category: bad condition count");
            for (int32_t i = 0; i < first; ++i) {
                TColourCategoryRec& c = read[static_cast<size_t>(i)];
                ReadRawFields(Stream, c, TColourCategoryRec::kRawFieldsSize + 4);
                c.s_seek_low = ReadAString(Stream);
            }
        }
    } catch (const std::exception&) {
        data = TColourCategoryRecArray{};
        return false;
    }
    data = std::move(read);
    return true;
}

// Both conditions are written even when unused, so the count is a constant 2. s_actual is left out
// because it is only the working value of a row.
bool TColourCategoryRecsHolder::SaveToStream(TQBStream& Stream) const {
    try {
        Stream.WriteInt32(-kColourCategoryStreamVersion);
        Stream.WriteInt32(2);
        for (const TColourCategoryRec& c : data) {
            WriteRawFields(Stream, c);
            WriteAString(Stream, c.s_seek_low);
            WriteAString(Stream, c.s_seek_high);
            WriteAString(Stream, c.neighbour_word);
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// ---- The categorising pass of a list ---------------------------------------------------------------

int32_t TQBBaseDataClass::ColourCategorise(TColourCategoryRecArrayArray& condits) {
    const int32_t n = Count();
    // Each pass counts afresh.
    for (TColourCategoryRecArray& category : condits)
        for (TColourCategoryRec& c : category) {
            c.Setfound(0);
            c.Setfound_percent(0);
        }
    // A list type without a predefined set column uses its first set column, if it has one. With
    // neither, set_column stays negative: rows are still tested and counted but not coloured.
    int32_t set_column = PredefinedSetColumnNumber(ListType());
    if (set_column < 0 && fColumnSetnums.Count() > 0)
        set_column = fColumnSetnums.Items(0);
    if (n > 0)
        fModified = true;

    TConditionsMetRecArray met;
    for (int32_t r = 0; r < n; ++r) {
        MyYieldProcess();
        // n was taken before the loop, so the count is checked again after each yield. Stopping
        // here returns 0 and leaves rows already handled coloured and the percentages at 0.
        if (panic_mode() != 0 || r >= Count())
            return 0;
        const int32_t row = ConvertedForFrequency(r, BaseGridKind);
        if (row < 0 || row >= Count())
            continue;
        TQBBaseListObject* entry = GetEntry(row);
        if (!entry)
            continue;
        // Clearing comes before the test for an empty condits, so a call without categories
        // removes the colours of an earlier pass.
        if (set_column >= 0)
            entry->ClearCategoryColour(set_column);
        if (condits.empty())
            continue;
        for (TColourCategoryRecArray& category : condits)
            for (TColourCategoryRec& c : category) {
                if (c.how() == cct_none)
                    continue;
                if (c.data_numerical()) {
                    c.Setn_actual(entry->GetAValueAsSingle(row, c.data_column()));
                    continue;
                }
                // An upper-cased cell is what the exact comparisons see when the search ignores
                // case. It must happen before the context is cut out, because the context replaces
                // s_actual.
                c.s_actual = entry->GetAWordAsString(row, c.data_column(), OperatingInUnicode());
                if ((c.seek_low_flags() & kSearchCaseSensitive) == 0)
                    c.s_actual = Uppercase(c.s_actual, LCID());
                if (c.how() >= cct_around_neighbour && c.how() <= cct_right_of_neighbour)
                    c.s_actual =
                        ExtractNeighbourContext(c.how(), c.s_actual, c.neighbour_word, c.neighbour_flags(),
                                                entry->ThisListsConcordanceMidpoint(), c.word_span());
            }
        ConditionsMetFor(condits, met);
        if (!met.empty() && set_column >= 0)
            entry->SetCategoryColour(static_cast<int32_t>(MixedCategoryColour(met)), set_column);
    }
    int32_t result = 0;
    for (TColourCategoryRecArray& category : condits) {
        TColourCategoryRec& first = category[cct_FIRST];
        // A row that meets two categories is counted in both, so the sum can exceed the number of
        // rows. The percentage is taken of all n rows, skipped ones included: 3 found in 12 rows
        // gives 25.
        result += first.found();
        first.Setfound_percent(n > 0 ? static_cast<float>(first.found()) * 100.0f / static_cast<float>(n)
                                     : 0.0f);
    }
    return result;
}

} // namespace phrasel
