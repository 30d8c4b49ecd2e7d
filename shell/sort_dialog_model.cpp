// The concordance sort dialog's choices, applied to edit copies and committed on OK.

#include "shell/sort_dialog_model.h"

#include <algorithm>
#include <stdexcept>

#include "engine/conc_lines.h"
#include "platform/dialogs.h"
#include "platform/messages.h"

namespace phrasel {

// Works on private copies: Show fills the level choices and tie checks from the caller's records,
// and Apply rebuilds the sort block of fSettings and the fAscending flags from them. Summary,
// EditedSettings, EditedAscending and Ok each run Apply first, so a choice changed directly
// through the public members is picked up at the next read. Ok alone writes to the caller's
// records, after its context-word check has passed.
static_assert(kConcSortCodeCount == kConcSortCodes);
// ConcSortName indexes this array with a checked code, so the array must hold exactly one name per
// code.
static_assert(sort_str_arr.size() == static_cast<size_t>(kConcSortCodes));

namespace {

// The sort block: codes 1745..1747, case flags 1748..1750, spare 1751..1753, active 1754..1756.
constexpr std::size_t kSortBlockStart = TConcSettingsRec32::kSortCodesOffset;
constexpr std::size_t kSortBlockEnd = TConcSettingsRec32::kSortStageUsedOffset + kConcSortStages;
// Ok copies this range as raw bytes, so a change in the record's layout has to stop the build
// here.
static_assert(kSortBlockEnd - kSortBlockStart == 12);

// The argument is signed, so the -1 of a level without a selection fails the test like a code that
// is too large.
bool IsSortCode(int32_t code) {
    return code >= 0 && code < kConcSortCodes;
}

} // namespace

UnicodeStringView ConcSortName(int32_t code) {
    return IsSortCode(code) ? sort_str_arr[static_cast<size_t>(code)] : UnicodeStringView();
}

TConcSortModel::TConcSortModel() : NumText(_QBAll), fNumItems{UnicodeString(_QBAll)} {}

TConcSortLevelChoice& TConcSortModel::Level(int32_t level) {
    if (level < 0 || level >= kLevels)
        throw std::out_of_range("sort level outside 0..2");
    return fLevels[static_cast<size_t>(level)];
}

const TConcSortLevelChoice& TConcSortModel::Level(int32_t level) const {
    // The cast only shares the range check; the other overload changes nothing.
    return const_cast<TConcSortModel*>(this)->Level(level);
}

void TConcSortModel::Show(const TConcSettingsRec32& settings, const TSortSettings& sort_settings) {
    fSettings = settings;
    for (int32_t level = 0; level < kLevels; ++level) {
        TConcSortLevelChoice& choice = fLevels[static_cast<size_t>(level)];
        choice.case_sensitive = settings.sort_case_sensitive(level);
        choice.ascending = sort_settings.ascending_orders[static_cast<size_t>(level)];
        const int32_t code = settings.sort_codes(level);
        // A stored code outside the list shows as no selection. With 200 stored, choice.code
        // becomes -1, and Apply then keeps the 200 but leaves the level inactive.
        choice.code = IsSortCode(code) ? code : -1;
        // Set here because Apply skips a level without a selection, which would otherwise keep the
        // direction of an earlier Show.
        fAscending[static_cast<size_t>(level)] = choice.ascending;
    }
    TieCheck1 = settings.sort_stage_used(1);
    TieCheck2 = settings.sort_stage_used(2);
    Apply();
}

void TConcSortModel::PageChanged(int32_t page) {
    if (page == 1)
        TieCheck1 = true;
    else if (page == 2)
        TieCheck2 = true;
}

void TConcSortModel::Apply() {
    // The case and active flags (and the spare bytes between them) start from 0; the codes of
    // levels without a selection keep their values.
    for (std::size_t at = TConcSettingsRec32::kSortCaseSensitiveOffset; at < kSortBlockEnd; ++at)
        fSettings.Set<uint8_t>(at, 0);
    // Writes one level's choice and marks it active; a level without a selection stays inactive
    // because its flags were just cleared.
    const auto take = [this](int32_t level) {
        const TConcSortLevelChoice& choice = fLevels[static_cast<size_t>(level)];
        if (!IsSortCode(choice.code))
            return;
        fSettings.Setsort_codes(level, static_cast<uint8_t>(choice.code));
        fAscending[static_cast<size_t>(level)] = choice.ascending;
        fSettings.Setsort_case_sensitive(level, choice.case_sensitive);
        fSettings.Setsort_stage_used(level, true);
    };
    take(0);
    // The third sort depends on the second: with TieCheck1 off and TieCheck2 on, only level 0
    // becomes active.
    if (TieCheck1) {
        take(1);
        if (TieCheck2)
            take(2);
    }
}

const TConcSettingsRec32& TConcSortModel::EditedSettings() {
    Apply();
    return fSettings;
}

bool TConcSortModel::EditedAscending(int32_t level) {
    Apply();
    // A level outside the array throws std::out_of_range, a negative one too, since the cast makes
    // it very large.
    return fAscending.at(static_cast<size_t>(level));
}

UnicodeString TConcSortModel::Summary() {
    Apply();
    UnicodeString text(_QBCurrentSortSettings);
    text += u'\n';
    text += _QBSort;
    text += u' ';
    text += NumText;
    text += u'\n';
    text += ConcSortName(fSettings.sort_codes(0));
    // A tie-break that sorts by the code of the level above it breaks no tie, so it is not named.
    if (TieCheck1 && fSettings.sort_codes(1) != fSettings.sort_codes(0)) {
        text += u'\n';
        text += Format(_QBAndWhereTied, {ConcSortName(fSettings.sort_codes(1))});
    }
    if (TieCheck1 && TieCheck2 && fSettings.sort_codes(2) != fSettings.sort_codes(1)) {
        text += u'\n';
        text += Format(_QBAndWhereTied, {ConcSortName(fSettings.sort_codes(2))});
    }
    return text;
}

bool TConcSortModel::Ok(TConcSettingsRec32& settings, TSortSettings& sort_settings) {
    // This comes before the check that can refuse, so a newly typed text stays offered even when
    // Ok answers false.
    if (std::find(fNumItems.begin(), fNumItems.end(), NumText) == fNumItems.end())
        fNumItems.push_back(NumText);
    Apply();
    bool context_sort = false;
    bool highlight_sort = false;
    for (int32_t level = 0; level < kLevels; ++level) {
        // Codes of inactive levels are still stored, so they must not trigger the context-word
        // check or the highlight flag.
        if (!fSettings.sort_stage_used(level))
            continue;
        context_sort = context_sort || fSettings.sort_codes(level) == kConcSortContextWord;
        highlight_sort = highlight_sort || fSettings.sort_codes(level) == kConcSortHighlight;
    }
    // The 16-bit field at byte 486 is the first character of the context words.
    if (context_sort && settings.Get<uint16_t>(TConcSettingsRec32::kContextWordsOffset) == 0) {
        CantSortOnContextWord(nullptr);
        return false;
    }
    highlighted_collocate_in_sort = highlight_sort;
    // Copies the sort block alone, so other settings the caller changed since Show are kept.
    std::copy(fSettings.Bytes() + kSortBlockStart, fSettings.Bytes() + kSortBlockEnd,
              settings.Bytes() + kSortBlockStart);
    for (int32_t level = 0; level < kLevels; ++level)
        sort_settings.ascending_orders[static_cast<size_t>(level)] = fAscending[static_cast<size_t>(level)];
    return true;
}

} // namespace phrasel
