#include "text/preprocessing.h"

#include <algorithm>
#include <vector>

#include "platform/casing.h"
#include "platform/charkinds.h"
#include "text/matcher.h"

namespace phrasel {

namespace {

// The pattern of a selection record, checked from index at.
bool PatternHolds(const uint16_t* kinds, int32_t characters, int32_t at, UnicodeStringView pattern) {
    int32_t i = at;
    for (const char16_t symbol : pattern) {
        if (i >= characters)
            return false;
        if (symbol == kSymNumber) {
            if (!(kinds[i] & C1_DIGIT))
                return false;
            while (i < characters && (kinds[i] & C1_DIGIT))
                ++i;
        } else if (symbol == kSymLetter) {
            if (!(kinds[i] & C1_ALPHA))
                return false;
            ++i;
        } else {
            ++i;
        }
    }
    return true;
}

} // namespace

int32_t MatchTextSelection(const char16_t* text, const uint16_t* kinds, int32_t characters,
                           const TTextSelectRec& rec, int32_t from) {
    const UnicodeString first = rec.first();
    const int32_t at = FastStrPos(text, characters, first, from);
    if (at < 0)
        return -1;
    const UnicodeString third = rec.third();
    if (!third.empty() && FastStrPos(text, characters, third, at) < 0)
        return -1;
    if (rec.check_pattern() &&
        !PatternHolds(kinds, characters, at + static_cast<int32_t>(first.size()), rec.second()))
        return -1;
    return at;
}

void TTextSelectionCriteria::Clear() {
    fRecords.fill(TTextSelectRec());
    fSet.fill(false);
    fAny = false;
}

void TTextSelectionCriteria::StoreTextSelectString(int32_t number, const TTextSelectRec& rec) {
    if (number < 1 || number > kTextSelectRecords || rec.first().empty())
        return;
    fRecords[static_cast<size_t>(number - 1)] = rec;
    fSet[static_cast<size_t>(number - 1)] = true;
    fAny = true;
}

bool TTextSelectionCriteria::Excludes(const char16_t* text, const uint16_t* kinds, int32_t characters) const {
    for (int32_t i = kInclusionCriteria; i < kTextSelectRecords; ++i)
        if (fSet[static_cast<size_t>(i)] &&
            MatchTextSelection(text, kinds, characters, fRecords[static_cast<size_t>(i)]) >= 0)
            return true;
    constexpr int32_t kGroups = kInclusionCriteria / kSelectionGroupSize;
    std::array<bool, kGroups> group_set{};
    std::array<bool, kGroups> group_found{};
    bool any_set = false;
    for (int32_t i = 0; i < kInclusionCriteria; ++i) {
        if (!fSet[static_cast<size_t>(i)])
            continue;
        const auto group = static_cast<size_t>(i / kSelectionGroupSize);
        any_set = true;
        group_set[group] = true;
        if (!group_found[group] &&
            MatchTextSelection(text, kinds, characters, fRecords[static_cast<size_t>(i)]) >= 0)
            group_found[group] = true;
    }
    if (!any_set)
        return false;
    for (size_t g = 0; g < group_set.size(); ++g)
        if (group_set[g] && !group_found[g])
            return true;
    return false;
}

int32_t CutTextHeaderInPlace(char16_t* text, uint16_t* kinds, int32_t characters, UnicodeStringView end_of_header,
                             uint32_t lcid) {
    if (!text || !kinds || characters <= 0 || end_of_header.empty())
        return 0;
    std::vector<UnicodeStringView> alternatives;
    size_t start = 0;
    while (start < end_of_header.size()) {
        size_t semicolon = end_of_header.find(u';', start);
        // A ';' that ends the setting belongs to the last alternative.
        if (semicolon == UnicodeStringView::npos || semicolon + 1 == end_of_header.size())
            semicolon = end_of_header.size();
        if (semicolon > start)
            alternatives.push_back(end_of_header.substr(start, semicolon - start));
        start = semicolon + 1;
    }
    for (UnicodeStringView alternative : alternatives) {
        UnicodeString upper(alternative);
        UnicodeString lower(alternative);
        UppercaseInPlaceSimple(upper.data(), upper.size(), lcid);
        LowercaseInPlaceSimple(lower.data(), lower.size(), lcid);
        const auto m = static_cast<int32_t>(alternative.size());
        for (int32_t i = 0; i + m <= characters; ++i) {
            if (text[i] != upper[0] && text[i] != lower[0])
                continue;
            int32_t k = 1;
            while (k < m && (text[i + k] == upper[static_cast<size_t>(k)] || text[i + k] == lower[static_cast<size_t>(k)]))
                ++k;
            if (k < m)
                continue;
            const int32_t header = i + m;
            BlankOutSomeBytesW(text, header);
            std::fill(kinds, kinds + header, uint16_t{0});
            return header;
        }
    }
    return 0;
}

void BlankOutMidWordPunctuation(char16_t* text, const uint16_t* kinds, uint16_t unwanted, uint16_t surrounded,
                                int32_t characters) {
    for (int32_t i = 1; i + 1 < characters; ++i) {
        const uint16_t k = kinds[i];
        if ((k & unwanted) && !(k & kKindNotText) && (kinds[i - 1] & surrounded) && (kinds[i + 1] & surrounded))
            text[i] = u' ';
    }
}

} // namespace phrasel
