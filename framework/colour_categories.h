#pragma once
// Colour categories: conditions on a list's columns that colour the rows that meet them. Each
// category is a pair of conditions joined by and, or or but-not, and carries a colour; the colours
// of the categories a row meets are mixed into the colour the row gets in its set column. The
// categorising pass itself is the list's ColourCategorise (result_list_base.h); here are the condition
// record, its fifteen tests, the joining of two conditions, the context around a neighbour word,
// the mixing of colours and the holder of one category with its stream form (docs/formats.md,
// "Colour-category holder stream").

#include <array>
#include <cstdint>
#include <vector>

#include "platform/fixed_record.h"
#include "platform/settings_records.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

// Search flags of a sought text; kSearchCaseSensitive set means the text is matched as it is,
// otherwise both sides are compared upper-cased.
using TSearchFlags = uint8_t;
inline constexpr TSearchFlags kSearchCaseSensitive = 4;

// How the two conditions of a category are joined.
enum class TColourCatLinkType : uint8_t { ccl_and = 0, ccl_or = 1, ccl_but_not = 2, ccl_spare = 3 };

// The tests a condition can make (TColourCategoryRec::how); 0 means the condition is not used.
enum TColourTest : uint8_t {
    cct_none = 0,
    cct_contains = 1,
    cct_around_neighbour = 2,
    cct_left_of_neighbour = 3,
    cct_right_of_neighbour = 4,
    cct_ends_with = 5,
    cct_begins_with = 6,
    cct_greater = 7,
    cct_less = 8,
    cct_at_least = 9,
    cct_at_most = 10,
    cct_equals = 11,
    cct_between = 12,
    cct_length_equals = 13,
    cct_length_greater = 14,
    cct_length_less = 15,
};

// One condition: 112 bytes whose first 96 are raw fields; the four text slots at 96..111 are kept
// as strings beside the record (their bytes stay zero).
class TColourCategoryRec : public TFixedRecord<112> {
public:
    static constexpr std::size_t kRawFieldsSize = 96;

    int32_t data_column() const { return Get<int32_t>(0); }
    void Setdata_column(int32_t v) { Set<int32_t>(0, v); }
    int32_t colour() const { return Get<int32_t>(4); }
    void Setcolour(int32_t v) { Set<int32_t>(4, v); }
    int32_t found() const { return Get<int32_t>(8); }
    void Setfound(int32_t v) { Set<int32_t>(8, v); }
    int32_t word_span() const { return Get<int32_t>(12); }
    void Setword_span(int32_t v) { Set<int32_t>(12, v); }
    float n_seek_low() const { return Get<float>(16); }
    void Setn_seek_low(float v) { Set<float>(16, v); }
    float n_seek_high() const { return Get<float>(20); }
    void Setn_seek_high(float v) { Set<float>(20, v); }
    float n_actual() const { return Get<float>(24); }
    void Setn_actual(float v) { Set<float>(24, v); }
    float found_percent() const { return Get<float>(28); }
    void Setfound_percent(float v) { Set<float>(28, v); }
    uint8_t how() const { return Get<uint8_t>(32); }
    void Sethow(uint8_t v) { Set<uint8_t>(32, v); }
    // Bytes 36..39 are a pointer slot (linked) in the stored form: kept as they come, never used.
    TSearchFlags seek_low_flags() const { return Get<uint8_t>(40); }
    void Setseek_low_flags(TSearchFlags v) { Set<uint8_t>(40, v); }
    TSearchFlags neighbour_flags() const { return Get<uint8_t>(41); }
    void Setneighbour_flags(TSearchFlags v) { Set<uint8_t>(41, v); }
    TSearchFlags seek_high_flags() const { return Get<uint8_t>(42); }
    void Setseek_high_flags(TSearchFlags v) { Set<uint8_t>(42, v); }
    bool data_numerical() const { return GetBool(44); }
    void Setdata_numerical(bool v) { SetBool(44, v); }
    TColourCatLinkType link_type() const { return static_cast<TColourCatLinkType>(Get<uint8_t>(49) & 3); }
    void Setlink_type(TColourCatLinkType v) { Set<uint8_t>(49, static_cast<uint8_t>(v)); }

    bool operator==(const TColourCategoryRec& other) const = default;

    UnicodeString s_seek_low;     // the text sought, or the lower bound
    UnicodeString s_seek_high;    // the upper bound (test 12)
    UnicodeString neighbour_word; // tests 2 to 4
    UnicodeString s_actual;       // the cell's text (or the extracted context), filled for each row
};
static_assert(TColourCategoryRec::kSize == 112);

enum TColourConditionTests : uint8_t { cct_FIRST = 0, cct_SECOND = 1 };
// A category: its two conditions. The colour, found and found_percent of a category are those of
// its first condition.
using TColourCategoryRecArray = std::array<TColourCategoryRec, 2>;
using TColourCategoryRecArrayArray = std::vector<TColourCategoryRecArray>;

// A category a row met: its index and the colour of its first condition.
struct TConditionsMetRec {
    int32_t num = 0;
    int32_t colour = 0;
};
using TConditionsMetRecArray = std::vector<TConditionsMetRec>;

// 1-based position of the first occurrence of sought in text, 0 when none or sought is empty.
int32_t PosWordFoundIn(UnicodeStringView sought, UnicodeStringView text, TSearchFlags flags);
// 1-based positions of every occurrence (occurrences may overlap), in order.
std::vector<int32_t> PositionsWordFoundIn(UnicodeStringView sought, UnicodeStringView text,
                                          TSearchFlags flags);
// The length of a cell text in characters (a surrogate pair counts once).
int32_t MyWordLength(UnicodeStringView text);
// Mixes two colours channel by channel: weight 255 gives a, 0 gives b, 128 about half of each.
TColor MixColors(TColor a, TColor b, int32_t weight);

// Whether the condition holds for the values already in its n_actual / s_actual.
bool ConditionMet(const TColourCategoryRec& condition);
// Whether a row, whose cell values are already in the two conditions, meets the category.
bool CategoryMet(const TColourCategoryRecArray& category);
// met := the categories the row meets, in order; adds 1 to the found count of each one met.
void ConditionsMetFor(TColourCategoryRecArrayArray& categories, TConditionsMetRecArray& met);
// The colour of the first category met with each further one mixed in (weight 128); white when
// none is met.
TColor MixedCategoryColour(const TConditionsMetRecArray& met);
// The context tests 2 to 4 look at: the text around (how 2), left of (3) or right of (4) the
// occurrence of neighbour closest to midpoint (a 1-based character position), span words on each
// side. Empty when neighbour does not occur or how is not 2 to 4.
UnicodeString ExtractNeighbourContext(uint8_t how, UnicodeStringView text, UnicodeStringView neighbour,
                                      TSearchFlags flags, int32_t midpoint, int32_t span);

// One category as the colour-categories dialog keeps it.
class TColourCategoryRecsHolder {
public:
    TColourCategoryRecsHolder() = default;
    explicit TColourCategoryRecsHolder(const TColourCategoryRecArray& e) : data(e) {}

    // Reads either form of the holder stream (docs/formats.md). On failure (a short read, a count
    // out of range) answers False and data is all zero.
    bool LoadFromStream(TQBStream& Stream);
    // Writes the current form: both conditions whole. False when writing failed.
    bool SaveToStream(TQBStream& Stream) const;

    TColourCategoryRecArray data{};
};

// The version the holder stream is written in (an Int32 -2 first; the old form begins with the
// count of conditions, 2).
inline constexpr int32_t kColourCategoryStreamVersion = 2;

} // namespace phrasel
