/*
 * Turns ICU's list of available locales into one sorted list of language names plus a list of
 * distinct locale numbers. Build does the work for both constructors: it maps each locale to its
 * number, takes the English language name, shortens it and keeps the first locale that yields that
 * name. Lookup and removal then go by name through IndexOfName, under US English rules whatever
 * the user's locale.
 */
#include "text/language_details.h"

#include <unicode/uloc.h>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "platform/compare.h"
#include "platform/locale.h"
#include "platform/logging.h"

namespace phrasel {

namespace {

// The English name of a locale's language ("Danish" for da_DK).
UnicodeString EnglishLanguageName(const std::string& locale) {
    UChar name[128];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = uloc_getDisplayLanguage(locale.c_str(), "en", name, 128, &status);
    // A name of exactly 128 characters fills the buffer without a terminating NUL, which ICU
    // reports only as a warning, so the string is built from n.
    if (U_FAILURE(status) || n <= 0 || n > 128)
        return {};
    return UnicodeString(reinterpret_cast<const char16_t*>(name), static_cast<size_t>(n));
}

bool SameNameIgnoringCase(UnicodeStringView a, UnicodeStringView b) {
    return CompareByLocale(a, b, kLCIDEnglishUS, false) == 0;
}

} // namespace

uint32_t UserDefaultLCID() {
    uint32_t lcid = LCIDFromICULocale(uloc_getDefault());
    return lcid != 0 ? lcid : kLCIDEnglishUS;
}

bool SamePrimaryLanguage(uint32_t a, uint32_t b) {
    // For example 0x0409 and 0x0809 both give 0x009 and count as one language.
    return (a & 0x3FF) == (b & 0x3FF);
}

UnicodeString ShortenedSysLanguageName(UnicodeStringView name) {
    size_t cut = name.find(u" (");
    // Without " (" cut is npos, and substr then takes the whole name.
    UnicodeStringView shortened = name.substr(0, cut);
    while (!shortened.empty() && shortened.back() == u' ')
        shortened.remove_suffix(1);
    return UnicodeString(shortened);
}

TAllInstalledLanguages::TAllInstalledLanguages() {
    Build(UserDefaultLCID());
}

TAllInstalledLanguages::TAllInstalledLanguages(uint32_t user_default_lcid) {
    Build(user_default_lcid);
}

void TAllInstalledLanguages::Build(uint32_t user_default_lcid) {
    AddToLogFile(u"system languages: ");
    std::unordered_set<uint32_t> seen;
    const int32_t count = uloc_countAvailable();
    for (int32_t i = 0; i < count; ++i) {
        const char* locale = uloc_getAvailable(i);
        const uint32_t lcid = locale ? LCIDFromICULocale(locale) : 0;
        // Only locales that have a locale number belong to the system's list; several ICU names
        // may stand for one number.
        if (lcid == 0 || !seen.insert(lcid).second)
            continue;
        const UnicodeString name = ShortenedSysLanguageName(EnglishLanguageName(locale));
        if (!name.empty() && IndexOfName(name) < 0) {
            TLanguageNameEntry entry;
            entry.name = name;
            entry.holder.rec.short_name = name;
            // With a user default of 0x0809, the entry made from 0x0409 gets 0x0809, while
            // installed below still describes 0x0409.
            entry.holder.rec.LCID = SamePrimaryLanguage(user_default_lcid, lcid) ? user_default_lcid : lcid;
            entry.holder.rec.installed = IsValidLocale(lcid);
            AddToLogFile(u"\t" + name);
            fListOfAllNames.push_back(std::move(entry));
        }
        // Outside the name test, so a locale whose name is empty or already listed still adds its
        // number.
        fall_LCIDS.push_back(lcid);
    }
    std::stable_sort(fListOfAllNames.begin(), fListOfAllNames.end(),
                     [](const TLanguageNameEntry& a, const TLanguageNameEntry& b) {
                         return CompareByLocale(a.name, b.name, kLCIDEnglishUS, false) < 0;
                     });
    fModified = false;
}

int32_t TAllInstalledLanguages::IndexOfName(UnicodeStringView name) const {
    for (size_t i = 0; i < fListOfAllNames.size(); ++i)
        if (SameNameIgnoringCase(fListOfAllNames[i].name, name))
            return static_cast<int32_t>(i);
    // The scan is linear because Build calls this before the list is sorted.
    return -1;
}

void TAllInstalledLanguages::RemoveFromAvailable(const fixed_lang_details_rec32& fixed) {
    int32_t index = IndexOfName(fixed.language_name());
    if (index >= 0)
        fListOfAllNames.erase(fListOfAllNames.begin() + index);
}

TAllInstalledLanguages& AllInstalledLanguages() {
    // Constructed before the list, so it is destroyed after it at exit.
    static TUnitQuitLogger quit_logger(u"language_detailsU, ");
    static TAllInstalledLanguages languages;
    return languages;
}

} // namespace phrasel
