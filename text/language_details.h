#pragma once
// The languages of the locales the system knows, one entry per distinct short English name,
// sorted, each with the locale number to use for it.

#include <cstdint>
#include <vector>

#include "platform/text_settings_rec.h"
#include "platform/types.h"

namespace phrasel {

using TArrayOfLCID = std::vector<uint32_t>;

struct TMyLangRec {
    UnicodeString short_name;
    uint32_t LCID = 0;      // the user's default locale when it has the same primary language
    bool installed = false; // the system reports the locale as installed
};

struct TMyLangRecHolder {
    TMyLangRec rec;
};

// One entry of the sorted name list.
struct TLanguageNameEntry {
    UnicodeString name;
    TMyLangRecHolder holder;
};
using TListOfAllNamesStringlist = std::vector<TLanguageNameEntry>;

// The locale number of the user's default locale (from the environment, as ICU reads it);
// US English when it has none.
uint32_t UserDefaultLCID();
// Two locale numbers name the same language (their low ten bits are equal).
bool SamePrimaryLanguage(uint32_t a, uint32_t b);
// A system language name cut to the language itself: "Norwegian (Bokmal)" -> "Norwegian".
UnicodeString ShortenedSysLanguageName(UnicodeStringView name);

class TAllInstalledLanguages {
public:
    // Builds the lists from the system's locales, for the user's default locale.
    TAllInstalledLanguages();
    explicit TAllInstalledLanguages(uint32_t user_default_lcid);

    // The number of distinct names.
    int32_t AllLanguagesCount() const { return static_cast<int32_t>(fListOfAllNames.size()); }
    // Index of a name in the list (without regard to case), -1 when absent.
    int32_t IndexOfName(UnicodeStringView name) const;
    // Removes the language named by the block's language_name, when it is in the list.
    void RemoveFromAvailable(const fixed_lang_details_rec32& fixed);

    // Every system locale number, in the order of the system's list.
    const TArrayOfLCID& all_LCIDS() const { return fall_LCIDS; }
    const TListOfAllNamesStringlist& ListOfAllNames() const { return fListOfAllNames; }
    bool Modified() const { return fModified; }

private:
    void Build(uint32_t user_default_lcid);

    TArrayOfLCID fall_LCIDS;
    TListOfAllNamesStringlist fListOfAllNames;
    bool fModified = false;
};

// The one list of the process, built on first use.
TAllInstalledLanguages& AllInstalledLanguages();

} // namespace phrasel
