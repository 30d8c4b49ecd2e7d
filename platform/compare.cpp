#include "platform/compare.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/codepage.h"
#include "platform/locale.h"

namespace phrasel {

namespace {

constexpr uint32_t kKnownFlags = kNormIgnoreCase | kNormIgnoreNonSpace | kNormIgnoreSymbols;

struct TCollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using TCollatorPtr = std::unique_ptr<UCollator, TCollatorCloser>;

// Opens a collator for an ICU locale name ("" is the root collation) set up for the flags.
TCollatorPtr OpenCollator(const std::string& locale, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    TCollatorPtr coll(ucol_open(locale.c_str(), &status));
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        coll.reset(ucol_open("", &status));
        if (U_FAILURE(status))
            return nullptr;
    }
    UColAttributeValue strength = UCOL_TERTIARY;
    if (flags & kNormIgnoreNonSpace) {
        strength = UCOL_PRIMARY;
        // Accents are not weighed, but case still is unless that is ignored too.
        if (!(flags & kNormIgnoreCase))
            ucol_setAttribute(coll.get(), UCOL_CASE_LEVEL, UCOL_ON, &status);
    } else if (flags & kNormIgnoreCase) {
        strength = UCOL_SECONDARY;
    }
    ucol_setAttribute(coll.get(), UCOL_STRENGTH, strength, &status);
    if (flags & kNormIgnoreSymbols)
        ucol_setAttribute(coll.get(), UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
    // Canonically equivalent texts (composed or not) compare equal whatever their form.
    ucol_setAttribute(coll.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    return coll;
}

// Collators of this thread, one per locale number and flag set, with the last one used kept at
// hand: a sort asks for the same one millions of times in a row.
class TCollatorCache {
public:
    UCollator* Get(uint32_t lcid, uint32_t flags, bool root) {
        flags &= kKnownFlags;
        uint64_t key = (static_cast<uint64_t>(lcid) << 32) | flags | (root ? 0x80000000u : 0u);
        if (fLast && key == fLastKey)
            return fLast;
        auto it = fCollators.find(key);
        if (it == fCollators.end())
            it = fCollators.emplace(key, OpenCollator(root ? std::string() : ICULocaleFromLCID(lcid), flags))
                     .first;
        fLastKey = key;
        fLast = it->second.get();
        return fLast;
    }

private:
    std::unordered_map<uint64_t, TCollatorPtr> fCollators;
    uint64_t fLastKey = 0;
    UCollator* fLast = nullptr;
};

TCollatorCache& Collators() {
    thread_local TCollatorCache cache;
    return cache;
}

int32_t Ordinal(UnicodeStringView a, UnicodeStringView b) {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t Collate(UCollator* coll, UnicodeStringView a, UnicodeStringView b) {
    if (a.size() == b.size() &&
        (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0))
        return 0;
    if (!coll)
        return Ordinal(a, b);
    UCollationResult r =
        ucol_strcoll(coll, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                     reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

// Decoding of 8-bit words for comparison. A single-byte code page decodes through a table of 256
// characters built once, into scratch buffers that are reused; other code pages go through the
// full conversion.
class TByteDecoder {
public:
    // Decodes into one of two scratch buffers (slot 0 or 1), valid until the next call for it.
    UnicodeStringView Decode(std::string_view bytes, uint16_t codepage, int slot) {
        const Table* table = TableFor(codepage);
        UnicodeString& out = fScratch[slot];
        if (!table) {
            out = ConvertedToWideString(bytes, codepage);
            return out;
        }
        out.resize(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i)
            out[i] = (*table)[static_cast<uint8_t>(bytes[i])];
        return out;
    }

private:
    using Table = std::array<char16_t, 256>;

    // The byte table of a code page, or null when the page is not a plain single-byte one.
    const Table* TableFor(uint16_t codepage) {
        if (fLastTable && codepage == fLastCodepage)
            return fLastTable->get();
        auto it = fTables.find(codepage);
        if (it == fTables.end())
            it = fTables.emplace(codepage, BuildTable(codepage)).first;
        fLastCodepage = codepage;
        fLastTable = &it->second;
        return it->second.get();
    }

    static std::unique_ptr<Table> BuildTable(uint16_t codepage) {
        if (codepage == kCodePageUTF8)
            return nullptr;
        auto table = std::make_unique<Table>();
        for (int b = 0; b < 256; ++b) {
            UnicodeString one = ConvertedToWideString(std::string(1, static_cast<char>(b)), codepage);
            if (one.size() != 1)
                return nullptr;
            (*table)[b] = one[0];
        }
        // A multi-byte or stateful page decodes some byte pairs as one character: when any of
        // these pairs decodes otherwise than byte by byte, the table does not describe the page.
        std::string pairs;
        for (int b = 0x80; b < 0x100; ++b)
            for (char trail : {'\x41', '\x81', '\xA1', '\xE1'}) {
                pairs.push_back(static_cast<char>(b));
                pairs.push_back(trail);
            }
        pairs += "\x1B$B\x1B(B\x0E\x41\x0F";
        UnicodeString whole = ConvertedToWideString(pairs, codepage);
        if (whole.size() != pairs.size())
            return nullptr;
        for (size_t i = 0; i < pairs.size(); ++i)
            if (whole[i] != (*table)[static_cast<uint8_t>(pairs[i])])
                return nullptr;
        return table;
    }

    std::unordered_map<uint16_t, std::unique_ptr<Table>> fTables;
    uint16_t fLastCodepage = 0;
    std::unique_ptr<Table>* fLastTable = nullptr;
    UnicodeString fScratch[2];
};

TByteDecoder& ByteDecoder() {
    thread_local TByteDecoder decoder;
    return decoder;
}

uint16_t CodePageOfLocale(uint32_t lcid) {
    thread_local uint32_t last_lcid = 0;
    thread_local uint16_t last_codepage = 0;
    if (last_codepage == 0 || lcid != last_lcid) {
        last_codepage = LCIDToCodePage(lcid);
        last_lcid = lcid;
    }
    return last_codepage;
}

UnicodeStringView ViewOf(const char16_t* p) {
    return p ? UnicodeStringView(p) : UnicodeStringView();
}
std::string_view ViewOf(const char* p) {
    return p ? std::string_view(p) : std::string_view();
}

} // namespace

int32_t CompareStringByFlags(uint32_t lcid, uint32_t flags, UnicodeStringView a, UnicodeStringView b) {
    return Collate(Collators().Get(lcid, flags, false), a, b);
}

UCollator* CollatorByFlags(uint32_t lcid, uint32_t flags) {
    return Collators().Get(lcid, flags, false);
}

int32_t CompareStringByFlags(uint32_t lcid, uint32_t flags, std::string_view a, std::string_view b,
                             uint16_t codepage) {
    if (a == b)
        return 0;
    TByteDecoder& decoder = ByteDecoder();
    UnicodeStringView wa = decoder.Decode(a, codepage, 0);
    UnicodeStringView wb = decoder.Decode(b, codepage, 1);
    return CompareStringByFlags(lcid, flags, wa, wb);
}

int32_t CompareByLocale(UnicodeStringView a, UnicodeStringView b, uint32_t lcid, bool case_sensitive) {
    return CompareStringByFlags(lcid, case_sensitive ? 0u : kNormIgnoreCase, a, b);
}

int32_t& my_default_sort() {
    static int32_t flags = 0;
    return flags;
}

int32_t Compare2Strings(UnicodeStringView a, UnicodeStringView b) {
    return Collate(Compare2StringsCollator(), a, b);
}

UCollator* Compare2StringsCollator() {
    return Collators().Get(0, static_cast<uint32_t>(my_default_sort()), true);
}

void AppendCollationKey(UCollator* coll, UnicodeStringView text, std::string& key) {
    if (!coll) {
        key.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
        return;
    }
    const auto* units = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    const size_t start = key.size();
    key.resize(start + 64 + text.size() * 4);
    int32_t needed = ucol_getSortKey(coll, units, length, reinterpret_cast<uint8_t*>(key.data() + start),
                                     static_cast<int32_t>(key.size() - start));
    if (needed > static_cast<int32_t>(key.size() - start)) {
        key.resize(start + static_cast<size_t>(needed));
        needed = ucol_getSortKey(coll, units, length, reinterpret_cast<uint8_t*>(key.data() + start),
                                 static_cast<int32_t>(key.size() - start));
    }
    key.resize(start + static_cast<size_t>(std::max(0, needed)));
}

int32_t ComparePWidechar(uint32_t lcid, const char16_t* a, const char16_t* b) {
    return CompareStringByFlags(lcid, static_cast<uint32_t>(my_default_sort()), ViewOf(a), ViewOf(b));
}

int32_t ComparePchar(uint32_t lcid, const char* a, const char* b) {
    return ComparePchar(lcid, a, b, CodePageOfLocale(lcid));
}

int32_t ComparePchar(uint32_t lcid, const char* a, const char* b, uint16_t codepage) {
    return CompareStringByFlags(lcid, static_cast<uint32_t>(my_default_sort()), ViewOf(a), ViewOf(b),
                                codepage);
}

int32_t CrudeStringComparison(UnicodeStringView a, UnicodeStringView b) {
    return Ordinal(a, b);
}

} // namespace phrasel
