#pragma once
// The favourite-languages list (TFavouriteLangs): the languages the user has set up, each a
// 1040-byte language block, read from and written to "language_choices.ini" in the user's
// read/write folder (docs/formats.md, "The languages file"). One list serves the process
// (FavouriteLangs()).
//
// The file keeps at most 21 custom languages (sections "Custom Language 1" to "Custom Language
// 21"); saving leaves out any further custom language and says so, reading ignores any further
// section and says so. The custom sort strings of all languages live in one list of the process;
// a language refers to its string by custom_sort_entries (0 none, else 1 + its index).

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/text_settings_rec.h"
#include "platform/types.h"

namespace phrasel {

inline constexpr UnicodeStringView kLanguageChoicesIni = u"language_choices.ini";
inline constexpr int32_t kMaxCustomLanguages = 21;
inline constexpr UnicodeStringView kCustomLanguageSection = u"Custom Language ";

// Preference of a language.
enum : uint8_t {
    kLangNotInstalled = 0,
    kLangAvailable = 1,
    kLangAlternative = 2,
    kLangMain = 3,
};

// The language block of a holder of the list.
struct TQBDefinedLanguageHolder {
    fixed_lang_details_rec32 fixed;
};

class TFavouriteLangs {
public:
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    // Appends a copy; answers its index.
    int32_t Add(const fixed_lang_details_rec32& fixed);
    void Clear();
    // Removes the language at index (nothing when out of range); no language is current after.
    void Delete(int32_t index);
    // The language at index; a zero record when out of range.
    fixed_lang_details_rec32 Language(int32_t index) const;
    uint8_t Preference(int32_t index) const { return Language(index).preference(); }
    // Index of the first language of that name (without regard to case), else -1.
    int32_t IndexOf(UnicodeStringView name) const;
    void AddToFavourites(const fixed_lang_details_rec32& fixed);
    void RemoveFromFavourites(const fixed_lang_details_rec32& fixed);
    // The first language whose "sort as in" locale is lcid becomes current; unchanged when none.
    void MatchCurrentLangNumToLCID(uint32_t lcid);
    // The first language marked main becomes current (none when none is).
    void SetCurrentNumToPreferred();
    int32_t CurrentLangNum() const { return fCurrentNum; }
    // The names, joined by tabs, in list order.
    UnicodeString NamesOfAllLanguages() const;

    // The process-wide custom sort strings.
    static std::vector<UnicodeString>& CustomSortStrings();

    // False, the list unchanged, when the file does not exist or can't be read (notices then
    // says why). Otherwise the list holds the
    // custom sections 1..21, then one section for each name of list_of_all_names that the file
    // has, the first of a name only, sorted by name; the current language is the last read that is
    // marked main. notices (when given) gets a line for every section left out.
    bool ReadAllFavouritesFromFile(UnicodeStringView filename,
                                   const std::vector<UnicodeString>& list_of_all_names,
                                   std::vector<UnicodeString>* notices = nullptr);
    // Writes every language in list order, atomically: the old file stays when the write fails.
    // A custom language beyond the 21st is left out with a line in notices; error names the file.
    bool SaveAllFavouritesToFile(UnicodeStringView filename, UnicodeString* error = nullptr,
                                 std::vector<UnicodeString>* notices = nullptr) const;

private:
    std::vector<std::unique_ptr<TQBDefinedLanguageHolder>> fItems;
    int32_t fCurrentNum = -1;
};

// The list of the process.
TFavouriteLangs& FavouriteLangs();

// The readable form of a list of word symbols in the file: each symbol as it stands, but a blank,
// a control character or "\" as "\" and four hexadecimal digits.
UnicodeString SymbolsToReadable(UnicodeStringView symbols);
// Its inverse, cut to ten symbols.
UnicodeString SymbolsFromReadable(UnicodeStringView readable);

// The primary language of a two-letter ISO 639 code ("fr" gives 0x0C); 0 for a code that names no
// language the system knows.
uint16_t PrimaryLanguageOfCode(UnicodeStringView code);

} // namespace phrasel
