#include "platform/charkinds.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/codepage.h"
#include "platform/locale.h"

namespace phrasel {

namespace {

// The kinds of a code point from ICU properties, without locale overrides.
uint16_t ComputeKinds(UChar32 c) {
    const int8_t category = u_charType(c);
    uint16_t k = C1_DEFINED; // also for unassigned code points: kind 0 is reserved
    if (category == U_UNASSIGNED)
        return k;
    if (u_hasBinaryProperty(c, UCHAR_UPPERCASE) || category == U_TITLECASE_LETTER)
        k |= C1_UPPER;
    if (u_hasBinaryProperty(c, UCHAR_LOWERCASE))
        k |= C1_LOWER;
    if (category == U_DECIMAL_DIGIT_NUMBER)
        k |= C1_DIGIT;
    if (u_isspace(c))
        k |= C1_SPACE;
    const uint32_t mask = U_MASK(category);
    if ((mask & (U_GC_P_MASK | U_GC_S_MASK)) != 0 || c == 0x00AD)
        k |= C1_PUNCT;
    if (category == U_CONTROL_CHAR || (category == U_FORMAT_CHAR && c != 0x00AD))
        k |= C1_CNTRL;
    if (u_isblank(c))
        k |= C1_BLANK;
    if (u_hasBinaryProperty(c, UCHAR_HEX_DIGIT))
        k |= C1_XDIGIT;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC))
        k |= C1_ALPHA;
    return k;
}

TDirectionClass ComputeDirection(UChar32 c) {
    switch (u_charDirection(c)) {
    case U_LEFT_TO_RIGHT:
        return TDirectionClass::dcLeftToRight;
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
        return TDirectionClass::dcRightToLeft;
    case U_EUROPEAN_NUMBER:
        return TDirectionClass::dcEuropeNumber;
    case U_EUROPEAN_NUMBER_SEPARATOR:
        return TDirectionClass::dcEuropeSeparator;
    case U_EUROPEAN_NUMBER_TERMINATOR:
        return TDirectionClass::dcEuropeTerminator;
    case U_ARABIC_NUMBER:
        return TDirectionClass::dcArabicNumber;
    case U_COMMON_NUMBER_SEPARATOR:
        return TDirectionClass::dcCommonSeparator;
    case U_BLOCK_SEPARATOR:
        return TDirectionClass::dcBlockSeparator;
    case U_SEGMENT_SEPARATOR:
        return TDirectionClass::dcSegmentSeparator;
    case U_WHITE_SPACE_NEUTRAL:
        return TDirectionClass::dcWhiteSpace;
    case U_OTHER_NEUTRAL:
        return TDirectionClass::dcOtherNeutral;
    case U_DIR_NON_SPACING_MARK:
        return TDirectionClass::dcNonSpacingMark;
    default:
        return TDirectionClass::dcNotApplicable;
    }
}

// A locale's change to the kinds of one character.
struct TKindOverride {
    uint16_t primary_language;
    char16_t character;
    uint16_t kinds;
};

// Characters that a language writes inside words where Unicode calls them punctuation.
constexpr std::array<TKindOverride, 5> kKindOverrides{{
    {0x03, 0x00B7, C1_DEFINED}, // Catalan: middle dot of "l·l"
    {0x0D, 0x05F3, C1_DEFINED}, // Hebrew: geresh
    {0x0D, 0x05F4, C1_DEFINED}, // Hebrew: gershayim
    {0x3D, 0x05F3, C1_DEFINED}, // Yiddish: geresh
    {0x3D, 0x05F4, C1_DEFINED}, // Yiddish: gershayim
}};

using TKindTable = std::array<uint16_t, 0x10000>;

// The kinds of every UTF-16 code unit; surrogates hold "defined" only (a pair is looked up as
// its code point).
const TKindTable& BaseKindTable() {
    static const std::unique_ptr<TKindTable> table = [] {
        auto t = std::make_unique<TKindTable>();
        for (UChar32 c = 0; c < 0x10000; ++c)
            (*t)[static_cast<size_t>(c)] = U_IS_SURROGATE(c) ? C1_DEFINED : ComputeKinds(c);
        return t;
    }();
    return *table;
}

const std::array<TDirectionClass, 0x10000>& DirectionTable() {
    static const std::unique_ptr<std::array<TDirectionClass, 0x10000>> table = [] {
        auto t = std::make_unique<std::array<TDirectionClass, 0x10000>>();
        for (UChar32 c = 0; c < 0x10000; ++c)
            (*t)[static_cast<size_t>(c)] =
                U_IS_SURROGATE(c) ? TDirectionClass::dcNotApplicable : ComputeDirection(c);
        return t;
    }();
    return *table;
}

// Characters outside the BMP, in blocks of 256 code points made on first use (a text uses few
// blocks: emoji, one historic script, CJK extensions), so that a pair costs a look-up too.
template <typename T, T (*kCompute)(UChar32)> class TSupplementaryTable {
public:
    T Of(UChar32 cp) {
        const size_t block = static_cast<size_t>(cp >> 8) - 0x100;
        const T* b = fBlocks[block].load(std::memory_order_acquire);
        if (b == nullptr)
            b = Build(block);
        return b[cp & 0xFF];
    }

private:
    const T* Build(size_t block) {
        std::lock_guard<std::mutex> lock(fMutex);
        if (const T* b = fBlocks[block].load(std::memory_order_acquire))
            return b;
        auto made = std::make_unique<std::array<T, 256>>();
        const UChar32 first = static_cast<UChar32>((block + 0x100) << 8);
        for (UChar32 k = 0; k < 256; ++k)
            (*made)[static_cast<size_t>(k)] = kCompute(first + k);
        const T* b = made->data();
        fOwned.push_back(std::move(made));
        fBlocks[block].store(b, std::memory_order_release);
        return b;
    }

    std::array<std::atomic<const T*>, 0x1000> fBlocks{}; // planes 1 to 16
    std::mutex fMutex;
    std::vector<std::unique_ptr<std::array<T, 256>>> fOwned;
};

uint16_t SupplementaryKinds(UChar32 cp) {
    static TSupplementaryTable<uint16_t, ComputeKinds> table;
    return table.Of(cp);
}

TDirectionClass SupplementaryDirection(UChar32 cp) {
    static TSupplementaryTable<TDirectionClass, ComputeDirection> table;
    return table.Of(cp);
}

// Fills out[0..length) from a BMP table, giving both halves of a surrogate pair the value of
// the code point. Blocks of eight units without a surrogate (nearly all text) are plain
// look-ups.
// With kReplaceNuls, each NUL of the text first becomes a space (the text is then writable).
template <typename T, T (*kSupplementary)(UChar32), bool kReplaceNuls = false>
void FillFromTable(const T* table, const char16_t* text, size_t length, T* out) {
    size_t i = 0;
    auto one = [&] {
        char16_t c = text[i];
        if constexpr (kReplaceNuls) {
            if (c == 0) {
                c = u' ';
                const_cast<char16_t*>(text)[i] = c;
            }
        }
        if (U16_IS_LEAD(c) && i + 1 < length && U16_IS_TRAIL(text[i + 1])) {
            const T v = kSupplementary(U16_GET_SUPPLEMENTARY(c, text[i + 1]));
            out[i] = v;
            out[i + 1] = v;
            i += 2;
        } else {
            out[i] = table[c];
            ++i;
        }
    };
#if defined(__SSE2__)
    const __m128i high5 = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    [[maybe_unused]] const __m128i zero = _mm_setzero_si128();
    [[maybe_unused]] const __m128i space = _mm_set1_epi16(0x20);
    while (i + 8 <= length) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        if constexpr (kReplaceNuls) {
            const __m128i nul = _mm_cmpeq_epi16(v, zero);
            if (_mm_movemask_epi8(nul) != 0) [[unlikely]] {
                v = _mm_or_si128(_mm_andnot_si128(nul, v), _mm_and_si128(nul, space));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(const_cast<char16_t*>(text) + i), v);
            }
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high5), surrogate)) == 0) {
            for (size_t k = 0; k < 8; ++k)
                out[i + k] = table[text[i + k]];
            i += 8;
        } else {
            const size_t end = i + 8;
            while (i < end)
                one();
        }
    }
#endif
    while (i < length)
        one();
}

bool HasOverrides(uint16_t primary) {
    for (const auto& o : kKindOverrides)
        if (o.primary_language == primary)
            return true;
    return false;
}

// The kind table of a locale: the base table, or for a language with overrides a copy with
// them applied (made once per language).
const TKindTable& KindTableFor(uint32_t lcid) {
    const uint16_t primary = PrimaryLanguageOfLCID(lcid);
    if (lcid == 0 || !HasOverrides(primary))
        return BaseKindTable();
    static std::array<std::atomic<const TKindTable*>, 0x400> tables{};
    if (const TKindTable* t = tables[primary].load(std::memory_order_acquire))
        return *t;
    static std::mutex mutex;
    static std::vector<std::unique_ptr<TKindTable>> owned;
    std::lock_guard<std::mutex> lock(mutex);
    if (const TKindTable* t = tables[primary].load(std::memory_order_acquire))
        return *t;
    auto table = std::make_unique<TKindTable>(BaseKindTable());
    for (const auto& o : kKindOverrides)
        if (o.primary_language == primary)
            (*table)[o.character] = o.kinds;
    tables[primary].store(table.get(), std::memory_order_release);
    owned.push_back(std::move(table));
    return *owned.back();
}

} // namespace

uint16_t CharKindsOf(char32_t cp, uint32_t lcid) {
    if (cp < 0x10000)
        return KindTableFor(lcid)[cp];
    if (cp > 0x10FFFF)
        return C1_DEFINED;
    return SupplementaryKinds(static_cast<UChar32>(cp));
}

bool GetStringTypeExNT2000(uint32_t lcid, const char16_t* text, size_t length, uint16_t* kinds) {
    if (length == 0)
        return true;
    if (text == nullptr || kinds == nullptr)
        return false;
    FillFromTable<uint16_t, SupplementaryKinds>(KindTableFor(lcid).data(), text, length, kinds);
    return true;
}

bool GetStringTypeExNT2000ReplacingNuls(uint32_t lcid, char16_t* text, size_t length, uint16_t* kinds) {
    if (length == 0)
        return true;
    if (text == nullptr || kinds == nullptr)
        return false;
    FillFromTable<uint16_t, SupplementaryKinds, true>(KindTableFor(lcid).data(), text, length, kinds);
    return true;
}

bool GetStringTypeExNT2000A(uint32_t lcid, const char* text, size_t length, uint16_t* kinds,
                            uint16_t codepage) {
    if (length == 0)
        return true;
    if (text == nullptr || kinds == nullptr)
        return false;
    if (codepage == 0)
        codepage = LCIDToCodePage(lcid);
    const uint16_t* table = KindTableFor(lcid).data();
    if (const char16_t* bytes = SingleByteTable(codepage)) {
        std::array<uint16_t, 256> byte_kinds;
        for (size_t b = 0; b < 256; ++b)
            byte_kinds[b] = table[bytes[b]];
        for (size_t i = 0; i < length; ++i)
            kinds[i] = byte_kinds[static_cast<uint8_t>(text[i])];
        return true;
    }
    // A multi-byte page: every byte of a character takes the kinds of the character.
    std::vector<uint32_t> offsets;
    const UnicodeString wide =
        ConvertedToWideStringWithOffsets(std::string_view(text, length), codepage, offsets);
    std::vector<uint16_t> wide_kinds(wide.size());
    GetStringTypeExNT2000(lcid, wide.data(), wide.size(), wide_kinds.data());
    for (size_t u = 0; u < wide.size(); ++u) {
        const size_t to = std::min<size_t>(offsets[u + 1], length);
        for (size_t b = offsets[u]; b < to; ++b)
            kinds[b] = wide_kinds[u];
    }
    return true;
}

void SetZeroWidthJoinersToDefined(const char16_t* text, size_t length, uint16_t* kinds) {
    for (size_t i = 0; i < length; ++i)
        if (text[i] == 0x200C || text[i] == 0x200D)
            kinds[i] = C1_DEFINED;
}

TDirectionClass DirectionClassOf(char32_t cp) {
    if (cp < 0x10000)
        return DirectionTable()[cp];
    if (cp > 0x10FFFF)
        return TDirectionClass::dcNotApplicable;
    return SupplementaryDirection(static_cast<UChar32>(cp));
}

void GetDirectionClasses(const char16_t* text, size_t length, TDirectionClass* classes) {
    if (length == 0 || text == nullptr || classes == nullptr)
        return;
    FillFromTable<TDirectionClass, SupplementaryDirection>(DirectionTable().data(), text, length, classes);
}

} // namespace phrasel
