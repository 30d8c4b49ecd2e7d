/*
 * Turns a basis into ranked letter groups and encodes lines against them, so that plain code-unit
 * comparison follows the custom order. Both steps pass their text through Lowered, which is why
 * case plays no part in matching. The encoder relies on what the preparer guarantees: groups that
 * are lower-cased, non-empty, distinct and few enough for each rank to fit its code range.
 */
#include "platform/custom_sort.h"

#include <algorithm>

#include "platform/casing.h"

namespace phrasel {

namespace {

// Groups are matched under the plain case rules (no locale's special letters).
constexpr uint32_t kNeutralLCID = 0;

UnicodeString Lowered(UnicodeStringView text) {
    UnicodeString copy(text);
    LowercaseInPlaceSimple(copy.data(), copy.size(), kNeutralLCID);
    return copy;
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsSeparator(char16_t c) {
    return c == u' ' || c == u',' || c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

TQBStringList<> CustomSortPreparedStringlist(UnicodeStringView basis) {
    TQBStringList<> groups;
    const UnicodeString lowered = Lowered(basis);
    // One separator anywhere switches the whole basis to separated groups: "ab c" gives "ab" and
    // "c", while "abc" gives three groups.
    const bool separated = std::any_of(lowered.begin(), lowered.end(), IsSeparator);
    auto add = [&groups](UnicodeString group) {
        // A trailing separator leaves an empty group, dropped here. A repeated group must not take
        // a second rank.
        if (!group.empty() && groups.Count() < kCustomSortMaxGroups && groups.IndexOf(group) < 0)
            groups.Add(std::move(group));
    };
    size_t i = 0;
    while (i < lowered.size()) {
        if (separated) {
            while (i < lowered.size() && IsSeparator(lowered[i]))
                ++i;
            const size_t start = i;
            while (i < lowered.size() && !IsSeparator(lowered[i]))
                ++i;
            add(lowered.substr(start, i - start));
        } else {
            // A surrogate pair stays together as one group.
            const size_t width = IsHighSurrogate(lowered[i]) && i + 1 < lowered.size() ? 2 : 1;
            add(lowered.substr(i, width));
            i += width;
        }
    }
    return groups;
}

UnicodeString NormalisedLineForCustomSort(UnicodeStringView line, const TQBStringList<>& prepared) {
    const UnicodeString lowered = Lowered(line);
    if (prepared.Count() == 0)
        return lowered;
    UnicodeString result;
    result.reserve(lowered.size());
    const UnicodeStringView text(lowered);
    size_t i = 0;
    while (i < text.size()) {
        // The longest group that matches here; the earliest of equally long ones.
        int32_t best = -1;
        size_t best_length = 0;
        for (int32_t g = 0; g < prepared.Count(); ++g) {
            const UnicodeString& group = prepared[g];
            // The strict comparison lets the earlier of equal lengths win. With groups c, h, ch,
            // the text "ch" becomes the single code 0xE002.
            if (group.size() > best_length && text.substr(i).starts_with(group)) {
                best = g;
                best_length = group.size();
            }
        }
        if (best < 0) {
            result += text[i];
            ++i;
        } else {
            result += static_cast<char16_t>(kCustomSortFirstCode + best);
            i += best_length;
        }
    }
    return result;
}

} // namespace phrasel
