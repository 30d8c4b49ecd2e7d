/*
 * Keeps a list of language records in memory and converts it to and from an INI file with one
 * section a language. Reading turns sections into records through ReadLanguageSection, drops
 * repeated names, sorts the list and then works out which language is current; saving runs through
 * the list and writes the sections to a new TMyIniFile. The custom sort strings sit outside the
 * records in one static list, and a record holds just a number into it, so records and strings
 * have to be cleared and loaded together. The current language is an index, which any change to
 * the order or length of the list can make stale.
 */
#include "shell/favourite_langs.h"

#include <algorithm>
#include <string>

#include "platform/compare.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "shell/form_state_ini.h"
#include "text/html_entities.h"

namespace phrasel {

namespace {

// The keys of a language section, in the order they are written.
constexpr UnicodeStringView kKeyName = u"language name";
constexpr UnicodeStringView kKeySortAsIn = u"sort as in";
constexpr UnicodeStringView kKeyPreference = u"preference";
constexpr UnicodeStringView kKeyHyphen = u"hyphen breaks word";
constexpr UnicodeStringView kKeyWindowsCodepage = u"Windows codepage";
constexpr UnicodeStringView kKeyDosCodepage = u"Dos codepage";
constexpr UnicodeStringView kKeyFontName = u"font name";
constexpr UnicodeStringView kKeyFontCharset = u"font character set";
constexpr UnicodeStringView kKeyFontSize = u"font size";
constexpr UnicodeStringView kKeySymbols = u"extra ANSI symbols within a word";
constexpr UnicodeStringView kKeyAtStart = u"allow extra symbols at start of word";
constexpr UnicodeStringView kKeyAtEnd = u"allow extra symbols at end of word";
constexpr UnicodeStringView kKeyCustomSort = u"custom sort string";

constexpr UnicodeStringView kPreferenceTexts[] = {
    u"language not installed in system",
    u"available language",
    u"alternative language",
    u"main language",
};

// The digits and the minus sign are ASCII, so widening them one by one gives correct UTF-16.
UnicodeString Decimal(int64_t n) {
    const std::string digits = std::to_string(n);
    return UnicodeString(digits.begin(), digits.end());
}

UnicodeString CustomSectionName(int32_t n) {
    return UnicodeString(kCustomLanguageSection) + Decimal(n);
}

// Names compare as the file's section names do, so that a language found under its name is written
// back under a section that finds it again.
bool SameText(UnicodeStringView a, UnicodeStringView b) {
    return SameIniName(a, b);
}

// The order of the list: by name without regard to case, ties broken by the exact text, so that
// the order does not depend on the order the languages were read in.
bool NameBefore(const fixed_lang_details_rec32& a, const fixed_lang_details_rec32& b) {
    const UnicodeString na = a.language_name();
    const UnicodeString nb = b.language_name();
    const int32_t c = CompareByLocale(na, nb, kLCIDEnglishUS, false);
    return c != 0 ? c < 0 : na < nb;
}

// The language of one section; false when the section is missing.
bool ReadLanguageSection(const TMyIniFile& ini, UnicodeStringView section, fixed_lang_details_rec32& fixed) {
    // A missing section leaves the caller's record untouched; a section that exists but lacks keys
    // is accepted and takes the default given with each read.
    if (!ini.SectionExists(section))
        return false;
    // The caller passes the same record for one section after another. Without this reset a
    // language with no custom sort string would keep the number of the one read before it.
    fixed = fixed_lang_details_rec32{};
    UnicodeString name = ini.ReadString(section, kKeyName, u"");
    if (name.size() > kLanguageNameChars - 1)
        name.resize(kLanguageNameChars - 1);
    if (LoggingIsOn())
        AddToLogFile(u"loading language " + name);
    fixed.Setlanguage_name(name);
    fixed.Setsort_as_in(static_cast<uint32_t>(ini.ReadInteger(section, kKeySortAsIn, 0)));
    const UnicodeString preference =
        ini.ReadString(section, kKeyPreference, kPreferenceTexts[kLangAvailable]);
    // A text that matches none of the four leaves the language available. The index in
    // kPreferenceTexts is the stored value, so the table must keep the order of the kLang
    // constants.
    uint8_t p = kLangAvailable;
    for (uint8_t i = 0; i < 4; ++i)
        if (SameText(preference, kPreferenceTexts[i]))
            p = i;
    fixed.Setpreference(p);
    // The file has no key for this; it follows from the section's name. "Custom Language 3"
    // holding the name "Old Norse" is custom, while a section "French" holding "French" is not.
    fixed.Setcustom(!SameText(section, name));
    fixed.Sethyphens_separate_words(ini.ReadBool(section, kKeyHyphen, false));
    fixed.Setcodepage(static_cast<uint16_t>(ini.ReadInteger(section, kKeyWindowsCodepage, 1252)));
    fixed.Setdos_codepage(static_cast<uint16_t>(ini.ReadInteger(section, kKeyDosCodepage, 850)));
    fixed.Setfont_name(ini.ReadString(section, kKeyFontName, u"Tahoma"));
    fixed.Setfont_charset(static_cast<uint8_t>(ini.ReadInteger(section, kKeyFontCharset, 0)));
    fixed.Setfont_size(static_cast<uint8_t>(ini.ReadInteger(section, kKeyFontSize, 10)));
    fixed.Setsymbols_as_characters(SymbolsFromReadable(ini.ReadString(section, kKeySymbols, u"")));
    fixed.Setsymbols_at_end(ini.ReadBool(section, kKeyAtEnd, false));
    fixed.Setsymbols_at_start(ini.ReadBool(section, kKeyAtStart, false));
    const UnicodeString sort = TrimIniText(ini.ReadString(section, kKeyCustomSort, u""));
    if (!sort.empty()) {
        std::vector<UnicodeString>& strings = TFavouriteLangs::CustomSortStrings();
        strings.push_back(sort);
        // The size after the append is 1 + the string's index: the first string gets 1, which
        // leaves 0 to mean that there is none.
        fixed.Setcustom_sort_entries(static_cast<int32_t>(strings.size()));
    }
    return true;
}

void WriteLanguageSection(TMyIniFile& ini, UnicodeStringView section, const fixed_lang_details_rec32& fixed) {
    // Starting from an empty section matters for the custom sort string, whose key is written
    // conditionally: an old one would otherwise survive. It also means that a later language with
    // the same section name replaces the earlier one.
    ini.EraseSection(section);
    ini.WriteString(section, kKeyName, fixed.language_name());
    ini.WriteInteger(section, kKeySortAsIn, static_cast<int32_t>(fixed.sort_as_in()));
    // The clamp keeps the index inside the four texts; a preference of 7 would be written as "main
    // language".
    ini.WriteString(section, kKeyPreference, kPreferenceTexts[std::min<uint8_t>(fixed.preference(), 3)]);
    ini.WriteBool(section, kKeyHyphen, fixed.hyphens_separate_words());
    ini.WriteInteger(section, kKeyWindowsCodepage, fixed.codepage());
    ini.WriteInteger(section, kKeyDosCodepage, fixed.dos_codepage());
    ini.WriteString(section, kKeyFontName, fixed.font_name());
    ini.WriteInteger(section, kKeyFontCharset, fixed.font_charset());
    ini.WriteInteger(section, kKeyFontSize, fixed.font_size());
    ini.WriteString(section, kKeySymbols, SymbolsToReadable(fixed.symbols_as_characters()));
    ini.WriteBool(section, kKeyAtStart, fixed.symbols_at_start());
    ini.WriteBool(section, kKeyAtEnd, fixed.symbols_at_end());
    const int32_t sort = fixed.custom_sort_entries();
    const std::vector<UnicodeString>& strings = TFavouriteLangs::CustomSortStrings();
    // A number outside the list writes no key, and reading the section back then gives 0, no
    // custom sort string.
    if (sort > 0 && sort <= static_cast<int32_t>(strings.size()))
        ini.WriteString(section, kKeyCustomSort, strings[static_cast<size_t>(sort - 1)]);
}

} // namespace

// The escapes let the symbols survive the INI file, which trims its values and turns line ends
// into blanks. A blank becomes "\0020" and a backslash "\005C", so a backslash in the output
// starts an escape.
UnicodeString SymbolsToReadable(UnicodeStringView symbols) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    UnicodeString out;
    for (char16_t c : symbols) {
        if (c <= u' ' || c == u'\\' || c == 0x7F) {
            out += u'\\';
            // Takes four bits at a time from the top, so there are four digits with leading zeros,
            // the fixed length SymbolsFromReadable expects.
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(c >> shift) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

UnicodeString SymbolsFromReadable(UnicodeStringView readable) {
    UnicodeString out;
    for (size_t i = 0; i < readable.size() && out.size() < kSymbolsAsCharactersCount; ++i) {
        char16_t c = readable[i];
        // A backslash without four hexadecimal digits after it is taken as itself, so a
        // hand-written "\12" gives the three symbols "\", "1" and "2".
        if (c == u'\\' && i + 4 < readable.size() && HexDigitValue(readable[i + 1]) >= 0 &&
            HexDigitValue(readable[i + 2]) >= 0 && HexDigitValue(readable[i + 3]) >= 0 &&
            HexDigitValue(readable[i + 4]) >= 0) {
            c = static_cast<char16_t>((HexDigitValue(readable[i + 1]) << 12) |
                                      (HexDigitValue(readable[i + 2]) << 8) |
                                      (HexDigitValue(readable[i + 3]) << 4) | HexDigitValue(readable[i + 4]));
            // Steps over the four digits; the loop's own ++i passes the backslash.
            i += 4;
        }
        if (c == 0)
            break; // a zero ends the list in the record
        out += c;
    }
    return out;
}

// Works for ASCII letters in either case, "FR" as well as "fr". Another length or any other
// character gives 0 before the system is asked.
uint16_t PrimaryLanguageOfCode(UnicodeStringView code) {
    if (code.size() != 2)
        return 0;
    std::string name;
    for (char16_t c : code) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c < u'a' || c > u'z')
            return 0;
        // The check above leaves a to z, so the cast to char loses nothing.
        name += static_cast<char>(c);
    }
    return PrimaryLanguageOfLCID(LCIDFromICULocale(name));
}

// ---- TFavouriteLangs ----

std::vector<UnicodeString>& TFavouriteLangs::CustomSortStrings() {
    // Shared by all TFavouriteLangs objects, not held per list. Records refer to the strings by
    // position, so appending keeps their numbers right while removing or reordering strings would
    // not.
    static std::vector<UnicodeString> strings;
    return strings;
}

int32_t TFavouriteLangs::Add(const fixed_lang_details_rec32& fixed) {
    fItems.push_back(std::make_unique<TQBDefinedLanguageHolder>(TQBDefinedLanguageHolder{fixed}));
    return Count() - 1;
}

void TFavouriteLangs::Clear() {
    fItems.clear();
    // This empties the strings for the whole process, so custom sort numbers in records copied out
    // earlier, or held by another list, no longer lead to their string.
    CustomSortStrings().clear();
    fCurrentNum = -1;
}

// Accepting an index out of range is part of the contract: RemoveFromFavourites passes on the -1
// that IndexOf gives for an unknown name.
void TFavouriteLangs::Delete(int32_t index) {
    if (index < 0 || index >= Count())
        return;
    // The language's custom sort string stays in the shared list, because taking it out would
    // shift the numbers other languages hold.
    fItems.erase(fItems.begin() + index);
    fCurrentNum = -1;
}

// Answers a copy, so changing the result does not change the list.
fixed_lang_details_rec32 TFavouriteLangs::Language(int32_t index) const {
    if (index < 0 || index >= Count())
        return {};
    return fItems[static_cast<size_t>(index)]->fixed;
}

int32_t TFavouriteLangs::IndexOf(UnicodeStringView name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (SameText(fItems[static_cast<size_t>(i)]->fixed.language_name(), name))
            return i;
    return -1;
}

// The name alone decides: a record whose name is already there is dropped even when its other
// fields differ, and the one in the list stays as it is.
void TFavouriteLangs::AddToFavourites(const fixed_lang_details_rec32& fixed) {
    if (IndexOf(fixed.language_name()) < 0)
        Add(fixed);
}

void TFavouriteLangs::RemoveFromFavourites(const fixed_lang_details_rec32& fixed) {
    Delete(IndexOf(fixed.language_name()));
}

void TFavouriteLangs::MatchCurrentLangNumToLCID(uint32_t lcid) {
    for (int32_t i = 0; i < Count(); ++i)
        if (fItems[static_cast<size_t>(i)]->fixed.sort_as_in() == lcid) {
            fCurrentNum = i;
            return;
        }
}

// Takes the first main language in list order, whereas ReadAllFavouritesFromFile takes the last
// one read; with several marked main the two can choose differently.
void TFavouriteLangs::SetCurrentNumToPreferred() {
    fCurrentNum = -1;
    for (int32_t i = 0; i < Count(); ++i)
        if (fItems[static_cast<size_t>(i)]->fixed.preference() == kLangMain) {
            fCurrentNum = i;
            return;
        }
}

UnicodeString TFavouriteLangs::NamesOfAllLanguages() const {
    UnicodeString out;
    for (int32_t i = 0; i < Count(); ++i) {
        if (i > 0)
            out += u'\t';
        out += fItems[static_cast<size_t>(i)]->fixed.language_name();
    }
    return out;
}

bool TFavouriteLangs::ReadAllFavouritesFromFile(UnicodeStringView filename,
                                                const std::vector<UnicodeString>& list_of_all_names,
                                                std::vector<UnicodeString>* notices) {
    if (LoggingIsOn())
        AddToLogFile(u"attempting to read languages file " + UnicodeString(filename));
    if (!DriveAndFileExist(filename))
        return false;
    const TMyIniFile ini(filename);
    if (!ini.LoadError().empty()) {
        // A file that exists but can't be read leaves the list as it was.
        if (notices)
            notices->push_back(ini.LoadError());
        return false;
    }
    // Cleared once the file has loaded, so that both failures above leave the old list. It must
    // also come before the first section is read, since reading adds to the shared sort strings.
    Clear();
    fixed_lang_details_rec32 fixed;
    // All 21 numbers are tried, so a gap in the numbering does not end the search. Custom sections
    // come before the named ones and therefore win when both hold the same language name.
    for (int32_t n = 1; n <= kMaxCustomLanguages; ++n) {
        MyYieldProcess();
        if (ReadLanguageSection(ini, CustomSectionName(n), fixed))
            AddToFavourites(fixed);
    }
    for (const UnicodeString& name : list_of_all_names) {
        MyYieldProcess();
        if (ReadLanguageSection(ini, name, fixed))
            AddToFavourites(fixed);
    }
    // Custom sections beyond the last the file keeps are not read; the user hears of them.
    if (notices)
        for (const TMyIniFile::TSection& s : ini.Sections()) {
            const UnicodeStringView name = s.name;
            // The prefix alone, or a name that does not start with it, is no custom section.
            if (name.size() <= kCustomLanguageSection.size() ||
                !SameText(name.substr(0, kCustomLanguageSection.size()), kCustomLanguageSection))
                continue;
            int32_t n = 0;
            // "Custom Language 25" gives 25 and a notice. "Custom Language 7" was read above, and
            // a rest that is no number is passed over in silence.
            if (TryIniInteger(name.substr(kCustomLanguageSection.size()), n) && n > kMaxCustomLanguages)
                notices->push_back(Format(_QBLanguageLeftOut, {ini.ReadString(s.name, kKeyName, s.name),
                                                               filename, kMaxCustomLanguages}));
        }
    // The current language is the last read that is marked main; find it before sorting.
    const TQBDefinedLanguageHolder* main_language = nullptr;
    // There is no break, so the last match stays. The pointer remains good through the sort, which
    // moves the unique_ptrs and not the holders.
    for (const auto& item : fItems)
        if (item->fixed.preference() == kLangMain)
            main_language = item.get();
    std::stable_sort(fItems.begin(), fItems.end(),
                     [](const auto& a, const auto& b) { return NameBefore(a->fixed, b->fixed); });
    fCurrentNum = -1;
    // With no main language the pointer is null and equals no item, so the index stays -1.
    for (int32_t i = 0; i < Count(); ++i)
        if (fItems[static_cast<size_t>(i)].get() == main_language)
            fCurrentNum = i;
    return true;
}

bool TFavouriteLangs::SaveAllFavouritesToFile(UnicodeStringView filename, UnicodeString* error,
                                              std::vector<UnicodeString>* notices) const {
    // A fresh file in memory: the old one is replaced only once the new one is written whole.
    TMyIniFile ini(u"");
    // Custom sections are numbered afresh in list order, so a language may come back under another
    // number than it was read from, and gaps close up.
    int32_t custom_number = 0;
    for (const auto& item : fItems) {
        const fixed_lang_details_rec32& fixed = item->fixed;
        if (fixed.custom()) {
            // Checked before the number goes up, so the 21st custom language is still written and
            // the 22nd is the first left out. Languages that are not custom carry on being saved
            // after that.
            if (custom_number == kMaxCustomLanguages) {
                if (notices)
                    notices->push_back(
                        Format(_QBLanguageLeftOut, {fixed.language_name(), filename, kMaxCustomLanguages}));
                continue;
            }
            WriteLanguageSection(ini, CustomSectionName(++custom_number), fixed);
        } else {
            WriteLanguageSection(ini, fixed.language_name(), fixed);
        }
    }
    return ini.UpdateFileAs(filename, error);
}

TFavouriteLangs& FavouriteLangs() {
    static TFavouriteLangs list;
    return list;
}

} // namespace phrasel
