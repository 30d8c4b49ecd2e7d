/*
 * Turns a Windows locale number into an ICU locale name and derives from that name the code page,
 * the writing direction and whether its letters can decompose. ComputeFacts works these out, and
 * FactsOf keeps the record in a process-wide map behind a mutex, with a per-thread shortcut to the
 * last answer. The small query functions each read one field of that record. Number formats and
 * the way back from name to number ask ICU on each call.
 */
#include "platform/locale.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>
#include <unicode/unum.h>
#include <unicode/uniset.h>
#include <unicode/uset.h>

#include <array>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace phrasel {

namespace {

// What we keep of one locale number.
struct TLocaleFacts {
    // The other fields are derived from this name; while it is empty they keep the values given
    // here.
    std::string icu_name; // "" when unknown
    uint16_t codepage = 1252;
    bool right_to_left = false;
    bool combining = false;
};

std::string DefaultICULocale() {
    const char* name = uloc_getDefault();
    return name != nullptr ? std::string(name) : std::string();
}

std::string LookUpICUName(uint32_t lcid) {
    // The two default numbers are answered before ICU's table is asked, since they stand for
    // whatever locale the process runs in and not for a fixed one.
    if (lcid == kLCIDUserDefault || lcid == kLCIDSystemDefault)
        return DefaultICULocale();
    // The low 16 bits carry language and sublanguage; 0 (and a bare sort id) is no locale.
    if ((lcid & 0xFFFF) == 0)
        return {};
    char buffer[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = uloc_getLocaleForLCID(lcid, buffer, sizeof buffer, &status);
    // A length equal to the buffer size means the name filled it with no room for the terminator,
    // so it is refused like an overflow.
    if (U_FAILURE(status) || n <= 0 || n >= static_cast<int32_t>(sizeof buffer))
        return {};
    std::string name(buffer, static_cast<size_t>(n));
    // ICU's root locale stands for no particular language, so it is reported as unknown, the same
    // as a failed look-up.
    if (name == "root")
        return {};
    return name;
}

// The script of a locale, filled in by the likely-subtags data ("zh_CN" -> "Hans").
std::string ScriptOf(const std::string& name) {
    char maximised[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    uloc_addLikelySubtags(name.c_str(), maximised, sizeof maximised, &status);
    if (U_FAILURE(status))
        return {};
    char script[ULOC_SCRIPT_CAPACITY];
    status = U_ZERO_ERROR;
    int32_t n = uloc_getScript(maximised, script, sizeof script, &status);
    if (U_FAILURE(status) || n <= 0 || n >= static_cast<int32_t>(sizeof script))
        return {};
    return std::string(script, static_cast<size_t>(n));
}

std::string LanguageOf(const std::string& name) {
    char language[ULOC_LANG_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = uloc_getLanguage(name.c_str(), language, sizeof language, &status);
    if (U_FAILURE(status) || n <= 0 || n >= static_cast<int32_t>(sizeof language))
        return {};
    return std::string(language, static_cast<size_t>(n));
}

// The 8-bit code page of a locale: by its script, and for Latin script by its language.
uint16_t CodePageOfLocale(const std::string& name) {
    // An unknown locale must stop here, because ICU reads an empty name as the default locale and
    // would give that one's script.
    if (name.empty())
        return 1252;
    struct TScriptPage {
        std::string_view script;
        uint16_t codepage;
    };
    static constexpr std::array<TScriptPage, 11> kByScript{{
        {"Cyrl", 1251},
        {"Grek", 1253},
        {"Hebr", 1255},
        {"Arab", 1256},
        {"Thai", 874},
        {"Jpan", 932},
        {"Hans", 936},
        {"Kore", 949},
        {"Hang", 949},
        {"Hant", 950},
        {"Hira", 932},
    }};
    // Script goes before language because one language can have two: "sr_RS" is filled in to Cyrl
    // and gets 1251, while "sr_Latn_RS" gives Latn, falls through to the language table and gets
    // 1250.
    const std::string script = ScriptOf(name);
    for (const auto& s : kByScript)
        if (script == s.script)
            return s.codepage;
    // An empty script from a failed look-up also ends here.
    if (script != "Latn")
        return 1252;
    struct TLanguagePage {
        std::string_view language;
        uint16_t codepage;
    };
    static constexpr std::array<TLanguagePage, 18> kLatinByLanguage{{
        {"cs", 1250},
        {"hu", 1250},
        {"pl", 1250},
        {"ro", 1250},
        {"sk", 1250},
        {"sl", 1250},
        {"hr", 1250},
        {"bs", 1250},
        {"sr", 1250},
        {"sq", 1250},
        {"tk", 1250},
        {"tr", 1254},
        {"az", 1254},
        {"uz", 1254},
        {"et", 1257},
        {"lv", 1257},
        {"lt", 1257},
        {"vi", 1258},
    }};
    // A Latin-script language outside the table, such as "da", falls through to 1252.
    const std::string language = LanguageOf(name);
    for (const auto& l : kLatinByLanguage)
        if (language == l.language)
            return l.codepage;
    return 1252;
}

// Whether the standard exemplar letters of a locale hold a combining mark or a letter with a
// canonical decomposition.
bool ExemplarsHaveCombining(const std::string& icu_name) {
    if (icu_name.empty())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    ULocaleData* data = ulocdata_open(icu_name.c_str(), &status);
    if (U_FAILURE(status) || data == nullptr)
        return false;
    USet* set = ulocdata_getExemplarSet(data, nullptr, 0, ULOCDATA_ES_STANDARD, &status);
    // The exemplar set is an object of its own that the caller owns, so the locale data can be
    // closed before the set is read. The set is closed at the end of the function.
    ulocdata_close(data);
    if (U_FAILURE(status) || set == nullptr)
        return false;
    // This is a shared ICU instance and must not be deleted. If it can't be had, status turns to
    // failure, the loop below doesn't run and the answer is false.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    auto is_combining_or_decomposable = [nfd](UChar32 c) {
        icu::UnicodeString decomposition;
        // The category test is needed beside the combining class: many Devanagari vowel signs are
        // marks with class 0. The decomposition test catches single letters such as é, which are
        // no marks themselves.
        return u_getCombiningClass(c) != 0 || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0 ||
               (nfd != nullptr && nfd->getDecomposition(c, decomposition));
    };
    bool found = false;
    const int32_t items = uset_getItemCount(set);
    for (int32_t i = 0; i < items && !found && U_SUCCESS(status); ++i) {
        UChar32 start = 0, end = 0;
        UChar text[64];
        UErrorCode item_status = U_ZERO_ERROR;
        const int32_t length = uset_getItem(set, i, &start, &end, text, 64, &item_status);
        // An item that doesn't fit the 64 units of text is passed over; its own status keeps that
        // from ending the whole loop.
        if (U_FAILURE(item_status))
            continue;
        // A length above 0 means the item is a string in text; otherwise it is the range start to
        // end, both included.
        if (length > 0) {
            // A multi-character exemplar ("ch", a letter with its mark): look at each character.
            for (int32_t k = 0; k < length && !found;) {
                UChar32 c;
                U16_NEXT(text, k, length, c);
                found = is_combining_or_decomposable(c);
            }
            continue;
        }
        for (UChar32 c = start; c <= end && !found; ++c)
            found = is_combining_or_decomposable(c);
    }
    uset_close(set);
    return found;
}

TLocaleFacts ComputeFacts(uint32_t lcid) {
    TLocaleFacts facts;
    // The name has to come first, since the three fields after it are computed from it.
    facts.icu_name = LookUpICUName(lcid);
    facts.codepage = CodePageOfLocale(facts.icu_name);
    facts.right_to_left = !facts.icu_name.empty() && uloc_isRightToLeft(facts.icu_name.c_str()) != 0;
    facts.combining = ExemplarsHaveCombining(facts.icu_name);
    return facts;
}

// Facts per locale number, computed once. The entries are never removed, so the references
// handed out stay valid.
const TLocaleFacts& FactsOf(uint32_t lcid) {
    // The last locale asked for answers without the lock and the map: callers ask for the same
    // locale again and again (once per text, list or buffer).
    thread_local uint32_t last_lcid = 0xFFFFFFFF;
    // Points into the shared map. That holds because unordered_map keeps its elements in place
    // when it grows, and no entry is erased or changed once it is in.
    thread_local const TLocaleFacts* last_facts = nullptr;
    if (lcid == last_lcid && last_facts != nullptr)
        return *last_facts;
    static std::mutex mutex;
    static std::unordered_map<uint32_t, TLocaleFacts> cache;
    // The lock is held through ComputeFacts as well, so two threads asking for the same new number
    // don't both compute it; the second waits and finds the entry.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(lcid);
    // Unknown numbers are stored too, with an empty name, so asking again doesn't repeat the ICU
    // look-ups.
    if (it == cache.end())
        it = cache.emplace(lcid, ComputeFacts(lcid)).first;
    last_lcid = lcid;
    last_facts = &it->second;
    return it->second;
}

} // namespace

std::string ICULocaleFromLCID(uint32_t lcid) {
    return FactsOf(lcid).icu_name;
}

uint32_t LCIDFromICULocale(std::string_view name) {
    // Too long a name is turned away here, as it could not be a locale id that fits ICU's buffers.
    if (name.empty() || name.size() >= ULOC_FULLNAME_CAPACITY)
        return 0;
    std::string id(name);
    if (id.find('-') != std::string::npos) {
        // A language tag ("en-US"): ICU's LCID table wants locale ids.
        char buffer[ULOC_FULLNAME_CAPACITY];
        UErrorCode status = U_ZERO_ERROR;
        int32_t parsed = 0;
        int32_t n = uloc_forLanguageTag(id.c_str(), buffer, sizeof buffer, &parsed, &status);
        // The whole tag must have been parsed. ICU stops at the first part it can't read and still
        // returns what came before, so without the length test a malformed tag would pass as its
        // leading part.
        if (U_FAILURE(status) || n <= 0 || n >= static_cast<int32_t>(sizeof buffer) ||
            parsed != static_cast<int32_t>(id.size()))
            return 0;
        id.assign(buffer, static_cast<size_t>(n));
    }
    return uloc_getLCID(id.c_str());
}

bool IsValidLocale(uint32_t lcid) {
    return !FactsOf(lcid).icu_name.empty();
}

uint16_t LCIDToCodePage(uint32_t lcid) {
    return FactsOf(lcid).codepage;
}

bool LanguageHasCombiningCharacters(uint32_t lcid) {
    return FactsOf(lcid).combining;
}

bool IsRightToLeftLocale(uint32_t lcid) {
    return FactsOf(lcid).right_to_left;
}

uint32_t SystemDefaultLCID() {
    // Worked out at the first call and then fixed for the life of the process.
    static const uint32_t lcid = [] {
        uint32_t l = uloc_getLCID(DefaultICULocale().c_str());
        // "en_US_POSIX" (the C locale) counts as US English.
        return (l == 0 || l == 0x007F) ? kLCIDEnglishUS : l;
    }();
    return lcid;
}

TBiDiMode BiDiModeFromLCID(uint32_t lcid) {
    return IsRightToLeftLocale(lcid) ? TBiDiMode::bdRightToLeft : TBiDiMode::bdLeftToRight;
}

TFormatSettings FormatSettingsOfLCID(uint32_t lcid) {
    TFormatSettings settings;
    const std::string name = ICULocaleFromLCID(lcid);
    // No name means the defaults of TFormatSettings; an empty name given to ICU would select the
    // process's default locale instead.
    if (name.empty())
        return settings;
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* format = unum_open(UNUM_DECIMAL, nullptr, 0, name.c_str(), nullptr, &status);
    if (U_SUCCESS(status)) {
        // Writes into its target when the symbol is exactly one UTF-16 unit, because the fields
        // hold a single char16_t. Each symbol has its own status, so one that fails doesn't keep
        // the other from being read.
        const auto symbol = [format](UNumberFormatSymbol which, char16_t& into) {
            UErrorCode symbol_status = U_ZERO_ERROR;
            UChar text[8];
            const int32_t n = unum_getSymbol(format, which, text, 8, &symbol_status);
            if (U_SUCCESS(symbol_status) && n == 1)
                into = text[0];
        };
        symbol(UNUM_DECIMAL_SEPARATOR_SYMBOL, settings.DecimalSeparator);
        symbol(UNUM_GROUPING_SEPARATOR_SYMBOL, settings.ThousandSeparator);
    }
    if (format)
        unum_close(format);
    return settings;
}

} // namespace phrasel
