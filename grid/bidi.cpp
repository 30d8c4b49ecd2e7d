/*
 * Puts one line of text into drawing order, or gives its embedding levels, through ICU's
 * bidirectional engine. Each call opens its own engine object and closes it on return, so calls
 * share no state. When ICU fails, the text comes back in stored order, and the levels call answers
 * False.
 */
#include "grid/bidi.h"

#include <unicode/ubidi.h>

#include <algorithm>
#include <memory>

namespace phrasel {

namespace {

UnicodeString Reordered(UnicodeStringView text, bool rtl, UBiDiLevel level) {
    // Below U+0590 there are no right-to-left letters and no direction marks.
    const bool plain_ltr =
        !rtl && std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x0590; });
    if (text.empty() || plain_ltr)
        return UnicodeString(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), &ubidi_close);
    if (!bidi)
        return UnicodeString(text);
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                  level, nullptr, &status);
    if (U_FAILURE(status))
        return UnicodeString(text);
    // Mirroring swaps one character for another and no direction marks are inserted, so the result
    // is no longer than the text and a buffer of its size is enough.
    UnicodeString out(text.size(), u'\0');
    const int32_t n = ubidi_writeReordered(bidi.get(), reinterpret_cast<UChar*>(out.data()),
                                           static_cast<int32_t>(out.size()),
                                           UBIDI_DO_MIRRORING | UBIDI_KEEP_BASE_COMBINING, &status);
    if (U_FAILURE(status))
        return UnicodeString(text);
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace

UnicodeString InDrawingOrder(UnicodeStringView text, bool rtl) {
    return Reordered(text, rtl, rtl ? UBIDI_RTL : UBIDI_LTR);
}

UnicodeString InOwnDrawingOrder(UnicodeStringView text, bool rtl) {
    return Reordered(text, false, rtl ? UBIDI_DEFAULT_RTL : UBIDI_DEFAULT_LTR);
}

bool ResolvedLevels(UnicodeStringView text, bool rtl, std::vector<uint8_t>& levels) {
    // The shortcut needs a left-to-right base: in a right-to-left line Latin letters resolve to
    // level 2, not 0, so their levels matter there.
    if (text.empty() || (!rtl && std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x0590; })))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), &ubidi_close);
    if (!bidi)
        return false;
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                  rtl ? UBIDI_RTL : UBIDI_LTR, nullptr, &status);
    if (U_FAILURE(status))
        return false;
    const UBiDiLevel* resolved = ubidi_getLevels(bidi.get(), &status);
    if (U_FAILURE(status) || !resolved)
        return false;
    // The array belongs to the ICU object, which closes on return, so it is copied out. The exits
    // above leave levels as the caller had it.
    levels.assign(resolved, resolved + text.size());
    return true;
}

} // namespace phrasel
