#include "platform/charkinds.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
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

// A kind table's kinds of the 256 characters up to U+00FF as 32 tables of sixteen bytes, the low
// and the high byte of each kind apart, each table twice (for both halves of an AVX2 register):
// entry n of table h is the kind of character 16 * h + n.
// When those 256 characters have at most sixteen kinds (every locale's do today), by_class is set
// and the characters' class numbers stand in 16 tables the same way, with the low and the high
// byte of each class's kind in class_low and class_high: a step then looks up one class plane
// instead of two byte planes.
struct alignas(32) TLatinKindBytes {
    std::array<std::array<uint8_t, 32>, 16> low{};
    std::array<std::array<uint8_t, 32>, 16> high{};
    std::array<std::array<uint8_t, 32>, 16> classes{};
    std::array<uint8_t, 32> class_low{};
    std::array<uint8_t, 32> class_high{};
    bool by_class = false;
};

#if defined(__SSE2__) && defined(__x86_64__)
bool KindsHaveAVX2() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return has;
}

// One byte plane's kinds from eight tables: the table by the index's bits 4 to 6 (a tree of
// blends, each on a bit moved to the top of the byte), the entry by its low four bits (an index
// with its top bit set gives 0).
__attribute__((target("avx2"), always_inline)) inline __m256i KindPlaneAVX2(const std::array<uint8_t, 32>* tables,
                                                                           __m256i x, __m256i bit4, __m256i bit5,
                                                                           __m256i bit6) {
    __m256i e[8];
    for (size_t h = 0; h < 8; ++h)
        e[h] = _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(tables[h].data())), x);
    const __m256i t01 = _mm256_blendv_epi8(e[0], e[1], bit4);
    const __m256i t23 = _mm256_blendv_epi8(e[2], e[3], bit4);
    const __m256i t45 = _mm256_blendv_epi8(e[4], e[5], bit4);
    const __m256i t67 = _mm256_blendv_epi8(e[6], e[7], bit4);
    return _mm256_blendv_epi8(_mm256_blendv_epi8(t01, t23, bit5), _mm256_blendv_epi8(t45, t67, bit5), bit6);
}

// Fills out[i..) 32 units a step from the kind bytes (the units up to U+00FF), the other units
// then looked up in the table one by one, while no step holds a NUL or a surrogate; answers where it stopped (the step there, and the rest, are left to
// the narrow loop).
__attribute__((target("avx2,popcnt"))) size_t KindStepsAVX2(const TLatinKindBytes& bytes,
                                                            const uint16_t* table, const char16_t* text,
                                                            size_t i, size_t length, uint16_t* out) {
    const __m256i beyond_ascii = _mm256_set1_epi16(static_cast<short>(0xFF80));
    const __m256i beyond_bytes = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i top_bit = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i high5 = _mm256_set1_epi16(static_cast<short>(0xF800));
    const __m256i surrogate = _mm256_set1_epi16(static_cast<short>(0xD800));
    const bool by_class = bytes.by_class;
    const __m256i class_low = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes.class_low.data()));
    const __m256i class_high = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes.class_high.data()));
    for (; i + 32 <= length; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 16));
        const bool ascii = _mm256_testz_si256(_mm256_or_si256(a, b), beyond_ascii);
        __m256i special = _mm256_or_si256(_mm256_cmpeq_epi16(a, zero), _mm256_cmpeq_epi16(b, zero));
        if (!ascii)
            special = _mm256_or_si256(special,
                                      _mm256_or_si256(_mm256_cmpeq_epi16(_mm256_and_si256(a, high5), surrogate),
                                                      _mm256_cmpeq_epi16(_mm256_and_si256(b, high5), surrogate)));
        if (!_mm256_testz_si256(special, special))
            break;
        // The units the bytes do not give; two mask bits a unit.
        uint32_t wide_a = 0;
        uint32_t wide_b = 0;
        if (!ascii) {
            wide_a = ~static_cast<uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(a, beyond_bytes), zero)));
            wide_b = ~static_cast<uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(b, beyond_bytes), zero)));
            // Text with many such units: the look-ups alone.
            if (std::popcount(wide_a) + std::popcount(wide_b) > 16) {
                for (size_t k = 0; k < 32; ++k)
                    out[i + k] = table[text[i + k]];
                continue;
            }
        }
        // Bytes in the order a[0..7] b[0..7] a[8..15] b[8..15]; unpacking the planes restores
        // the order of each of a and b. A unit beyond U+00FF packs to a byte whose kinds are
        // wrong, and is looked up in the table afterwards.
        const __m256i x = _mm256_packus_epi16(a, b);
        // A 16-bit shift moves bits within each byte only as far as the blends read them: bit 7
        // of each byte comes from bit 4, 5 or 6 of the same byte.
        const __m256i bit4 = _mm256_slli_epi16(x, 3);
        const __m256i bit5 = _mm256_slli_epi16(x, 2);
        const __m256i bit6 = _mm256_slli_epi16(x, 1);
        __m256i lo;
        __m256i hi;
        if (by_class) {
            __m256i id = KindPlaneAVX2(bytes.classes.data(), x, bit4, bit5, bit6);
            if (!ascii && _mm256_movemask_epi8(x) != 0)
                id = _mm256_blendv_epi8(
                    id, KindPlaneAVX2(bytes.classes.data() + 8, _mm256_xor_si256(x, top_bit), bit4, bit5, bit6), x);
            lo = _mm256_shuffle_epi8(class_low, id);
            hi = _mm256_shuffle_epi8(class_high, id);
        } else {
            lo = KindPlaneAVX2(bytes.low.data(), x, bit4, bit5, bit6);
            hi = KindPlaneAVX2(bytes.high.data(), x, bit4, bit5, bit6);
        }
        if (!by_class && !ascii && _mm256_movemask_epi8(x) != 0) {
            // The bytes from 0x80 on: the upper eight tables by the byte without its top bit,
            // chosen by that bit.
            const __m256i y = _mm256_xor_si256(x, top_bit);
            lo = _mm256_blendv_epi8(lo, KindPlaneAVX2(bytes.low.data() + 8, y, bit4, bit5, bit6), x);
            hi = _mm256_blendv_epi8(hi, KindPlaneAVX2(bytes.high.data() + 8, y, bit4, bit5, bit6), x);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_unpacklo_epi8(lo, hi));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16), _mm256_unpackhi_epi8(lo, hi));
        for (size_t half = 0; half < 2; ++half) {
            uint32_t wide = half == 0 ? wide_a : wide_b;
            while (wide != 0) {
                const size_t at = i + 16 * half + static_cast<size_t>(std::countr_zero(wide)) / 2;
                out[at] = table[text[at]];
                wide &= wide - 1;
                wide &= wide - 1;
            }
        }
    }
    return i;
}
#endif

// Fills out[0..length) from a BMP table, giving both halves of a surrogate pair the value of
// the code point. Blocks of eight units without a surrogate (nearly all text) are plain
// look-ups.
// With kReplaceNuls, each NUL of the text first becomes a space (the text is then writable).
// With bytes (the table's, for the kinds), runs of text up to U+00FF are filled from them.
template <typename T, T (*kSupplementary)(UChar32), bool kReplaceNuls = false>
void FillFromTable(const T* table, const char16_t* text, size_t length, T* out,
                   [[maybe_unused]] const TLatinKindBytes* bytes = nullptr) {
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
    // From i up to at least to (a pair across it is taken whole).
    auto narrow = [&](size_t to) {
#if defined(__SSE2__)
        const __m128i high5 = _mm_set1_epi16(static_cast<short>(0xF800));
        const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
        [[maybe_unused]] const __m128i zero = _mm_setzero_si128();
        [[maybe_unused]] const __m128i space = _mm_set1_epi16(0x20);
        while (i + 8 <= to) {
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
        while (i < to)
            one();
    };
#if defined(__SSE2__) && defined(__x86_64__)
    // Kinds of running text: steps of ASCII and Latin-1 from the table's bytes, each step that
    // holds a NUL or a pair by the narrow loop.
    if constexpr (std::is_same_v<T, uint16_t>) {
        if (bytes && length >= 64 && KindsHaveAVX2()) {
            for (;;) {
                i = KindStepsAVX2(*bytes, table, text, i, length, out);
                if (i + 32 > length)
                    break;
                // A pair or a NUL: text beyond the first plane may hold more of them soon.
                narrow(std::min(i + 256, length));
            }
        }
    }
#endif
    narrow(length);
}

bool HasOverrides(uint16_t primary) {
    for (const auto& o : kKindOverrides)
        if (o.primary_language == primary)
            return true;
    return false;
}

TLatinKindBytes LatinKindBytesOf(const TKindTable& table) {
    TLatinKindBytes b;
    for (size_t c = 0; c < 256; ++c)
        for (size_t half = 0; half < 2; ++half) {
            b.low[c / 16][half * 16 + c % 16] = static_cast<uint8_t>(table[c] & 0xFF);
            b.high[c / 16][half * 16 + c % 16] = static_cast<uint8_t>(table[c] >> 8);
        }
    std::array<uint16_t, 16> kinds{};
    size_t count = 0;
    std::array<uint8_t, 256> class_of{};
    for (size_t c = 0; c < 256; ++c) {
        size_t k = 0;
        while (k < count && kinds[k] != table[c])
            ++k;
        if (k == count) {
            if (count == kinds.size())
                return b; // more than sixteen kinds: the byte planes alone
            kinds[count++] = table[c];
        }
        class_of[c] = static_cast<uint8_t>(k);
    }
    for (size_t c = 0; c < 256; ++c)
        for (size_t half = 0; half < 2; ++half)
            b.classes[c / 16][half * 16 + c % 16] = class_of[c];
    for (size_t k = 0; k < 32; ++k) {
        b.class_low[k] = static_cast<uint8_t>(kinds[k % 16] & 0xFF);
        b.class_high[k] = static_cast<uint8_t>(kinds[k % 16] >> 8);
    }
    b.by_class = true;
    return b;
}

// A locale's kind table and its kind bytes.
struct TLocaleKinds {
    const TKindTable* table;
    TLatinKindBytes bytes;
};

// The kinds of a locale: the base table, or for a language with overrides a copy with them
// applied (made once per language).
const TLocaleKinds& LocaleKindsFor(uint32_t lcid) {
    const uint16_t primary = PrimaryLanguageOfLCID(lcid);
    if (lcid == 0 || !HasOverrides(primary)) {
        static const std::unique_ptr<TLocaleKinds> base = std::make_unique<TLocaleKinds>(
            TLocaleKinds{&BaseKindTable(), LatinKindBytesOf(BaseKindTable())});
        return *base;
    }
    static std::array<std::atomic<const TLocaleKinds*>, 0x400> made{};
    if (const TLocaleKinds* k = made[primary].load(std::memory_order_acquire))
        return *k;
    static std::mutex mutex;
    static std::vector<std::unique_ptr<TKindTable>> tables;
    static std::vector<std::unique_ptr<TLocaleKinds>> owned;
    std::lock_guard<std::mutex> lock(mutex);
    if (const TLocaleKinds* k = made[primary].load(std::memory_order_acquire))
        return *k;
    auto table = std::make_unique<TKindTable>(BaseKindTable());
    for (const auto& o : kKindOverrides)
        if (o.primary_language == primary)
            (*table)[o.character] = o.kinds;
    owned.push_back(std::make_unique<TLocaleKinds>(TLocaleKinds{table.get(), LatinKindBytesOf(*table)}));
    tables.push_back(std::move(table));
    made[primary].store(owned.back().get(), std::memory_order_release);
    return *owned.back();
}

const TKindTable& KindTableFor(uint32_t lcid) {
    return *LocaleKindsFor(lcid).table;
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
    const TLocaleKinds& locale = LocaleKindsFor(lcid);
    FillFromTable<uint16_t, SupplementaryKinds>(locale.table->data(), text, length, kinds, &locale.bytes);
    return true;
}

bool GetStringTypeExNT2000ReplacingNuls(uint32_t lcid, char16_t* text, size_t length, uint16_t* kinds) {
    if (length == 0)
        return true;
    if (text == nullptr || kinds == nullptr)
        return false;
    const TLocaleKinds& locale = LocaleKindsFor(lcid);
    FillFromTable<uint16_t, SupplementaryKinds, true>(locale.table->data(), text, length, kinds, &locale.bytes);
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
