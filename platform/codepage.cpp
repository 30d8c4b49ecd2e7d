#include "platform/codepage.h"

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>

#include "platform/locale.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace phrasel {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// ---------------------------------------------------------------------------------------------
// UTF-8

// How many bytes at the start of p[0..n) are ASCII.
inline size_t ASCIIRunLength(const uint8_t* p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (mask != 0)
            return i + static_cast<size_t>(std::countr_zero(mask));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if ((w & 0x8080808080808080ULL) != 0)
            break;
    }
    for (; i < n && p[i] < 0x80; ++i) {
    }
    return i;
}

inline bool IsTrail(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// The range the second byte of a sequence must lie in, by lead byte (Unicode Table 3-7).
inline uint8_t SecondLow(uint8_t lead) {
    return lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
}
inline uint8_t SecondHigh(uint8_t lead) {
    return lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
}

#if defined(__SSE2__) && defined(__GNUC__)
#define PHRASEL_HAVE_SSSE3_COMPACT 1
// For each 8-bit mask, the byte shuffle that packs the 16-bit lanes named by the mask to the
// front, in order.
struct TCompactTable {
    alignas(16) uint8_t shuffle[256][16];
    constexpr TCompactTable() : shuffle{} {
        for (int m = 0; m < 256; ++m) {
            int out = 0;
            for (int lane = 0; lane < 8; ++lane)
                if ((m >> lane) & 1) {
                    shuffle[m][out++] = static_cast<uint8_t>(2 * lane);
                    shuffle[m][out++] = static_cast<uint8_t>(2 * lane + 1);
                }
            while (out < 16)
                shuffle[m][out++] = 0x80;
        }
    }
};
constexpr TCompactTable kCompact;

// Stores the lanes of low (units 0..7) and high (8..15) whose bit is set in keep, packed, at
// out; answers how many. Writes up to 16 units.
__attribute__((target("ssse3,popcnt"))) size_t CompactLanesSSSE3(__m128i low, __m128i high, unsigned keep,
                                                                 char16_t* out) {
    const unsigned m0 = keep & 0xFF;
    const unsigned m1 = (keep >> 8) & 0xFF;
    const __m128i s0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kCompact.shuffle[m0]));
    const __m128i s1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kCompact.shuffle[m1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(low, s0));
    const auto c0 = static_cast<size_t>(__builtin_popcount(m0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c0), _mm_shuffle_epi8(high, s1));
    return c0 + static_cast<size_t>(__builtin_popcount(m1));
}

bool CPUHasSSSE3() {
    static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return has;
}
#endif

#if defined(__x86_64__)
bool CPUHasAVX2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Widens the ASCII bytes from p on into o, 32 a step while all 32 are ASCII and 32 remain;
// answers how many it took (a multiple of 32). o holds as many units as p has bytes.
__attribute__((target("avx2"))) size_t WidenASCIIRunAVX2(const uint8_t* p, size_t n, char16_t* o) {
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        if (_mm256_movemask_epi8(v) != 0)
            break;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i),
                            _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i + 16),
                            _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
    }
    return i;
}
#endif

#if defined(__SSE2__)
// When the 16 bytes of v (not starting inside a sequence; mask: their high bits) hold only
// ASCII and well-formed two-byte sequences, answers how many of them to take (15 when the last
// is a lead byte, which waits for the next window) and sets cont to the continuation bytes;
// else 0.
inline unsigned TwoByteWindow(__m128i v, unsigned mask, unsigned& cont) {
    cont = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
        _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0))), _mm_set1_epi8(static_cast<char>(0x80)))));
    const auto lead2 = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC1))),
                                        _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(0xE0)), v))));
    if ((cont | lead2) != mask)
        return 0;
    // Every lead byte is followed by a continuation byte, and every continuation byte follows a
    // lead byte (a lead byte in the last place shifts out: its continuation is not here yet).
    if (cont != ((lead2 << 1) & 0xFFFF))
        return 0;
    return (lead2 & 0x8000) != 0 ? 15 : 16;
}
#endif

// Decodes one sequence at p[i] with p[i] >= 0x80, reading nothing at or past n. Returns the
// bytes it takes: the whole sequence when well-formed (cp set), else its maximal ill-formed
// start (cp = U+FFFD), the practice Unicode recommends and ICU follows.
inline size_t DecodeSequence(const uint8_t* p, size_t i, size_t n, char32_t& cp, bool& well_formed) {
    const uint8_t b0 = p[i];
    cp = kReplacement;
    well_formed = false;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (i + 1 < n && IsTrail(p[i + 1])) {
            cp = (static_cast<char32_t>(b0 & 0x1F) << 6) | (p[i + 1] & 0x3F);
            well_formed = true;
            return 2;
        }
        return 1;
    }
    if (b0 < 0xE0 || b0 > 0xF4)
        return 1; // a stray trail byte, C0, C1 or F5..FF
    const size_t length = b0 >= 0xF0 ? 4 : 3;
    if (i + 1 >= n || p[i + 1] < SecondLow(b0) || p[i + 1] > SecondHigh(b0))
        return 1;
    size_t good = 2;
    while (good < length && i + good < n && IsTrail(p[i + good]))
        ++good;
    if (good < length)
        return good;
    well_formed = true;
    if (length == 3)
        cp = (static_cast<char32_t>(b0 & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
    else
        cp = (static_cast<char32_t>(b0 & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) |
             (p[i + 3] & 0x3F);
    return length;
}

// Decodes UTF-8; each maximal ill-formed subsequence becomes one U+FFFD. With offsets, records
// the byte offset of each unit's sequence. With all_well_formed, answers there whether every
// sequence was well-formed (what IsValidUTF8 answers, found in the same pass). With spans,
// appends there the spans of units (first, end) that may hold units beyond ASCII; every unit
// outside them is ASCII.
// Writes into o, which holds bytes.size() units (a sequence of k bytes gives at most k units), and
// returns the units written.
template <bool kOffsets>
size_t DecodeUTF8To(std::string_view bytes, char16_t* o, std::vector<uint32_t>* offsets,
                    bool* all_well_formed = nullptr, std::vector<uint32_t>* spans = nullptr) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    if constexpr (kOffsets) {
        offsets->clear();
        offsets->resize(n + 1);
    }
    size_t w = 0;
    size_t i = 0;
    // Units first .. w may hold units beyond ASCII: joined to the last span when they follow it.
    const auto span_from = [&](size_t first) {
        if (spans == nullptr || first == w)
            return;
        if (!spans->empty() && spans->back() == first)
            spans->back() = static_cast<uint32_t>(w);
        else {
            spans->push_back(static_cast<uint32_t>(first));
            spans->push_back(static_cast<uint32_t>(w));
        }
    };
    // Only the general decoder below can meet an ill-formed sequence: the vector windows and the
    // short forms of the loop take well-formed sequences alone.
    bool good = true;
    auto put = [&](char32_t cp, size_t from) {
        if (cp < 0x10000) {
            if constexpr (kOffsets)
                (*offsets)[w] = static_cast<uint32_t>(from);
            o[w++] = static_cast<char16_t>(cp);
        } else {
            if constexpr (kOffsets) {
                (*offsets)[w] = static_cast<uint32_t>(from);
                (*offsets)[w + 1] = static_cast<uint32_t>(from);
            }
            o[w++] = static_cast<char16_t>(U16_LEAD(cp));
            o[w++] = static_cast<char16_t>(U16_TRAIL(cp));
        }
    };
    auto put_ascii_offsets = [&](size_t count) {
        if constexpr (kOffsets)
            for (size_t k = 0; k < count; ++k)
                (*offsets)[w + k] = static_cast<uint32_t>(i + k);
    };
#if defined(__SSE2__)
    // Sixteen bytes at a time. Stores cover whole windows past what is kept (w <= i keeps them
    // inside the buffer; later stores and the final resize drop the rest). In a window with
    // other sequences, its ASCII start is widened at once and the sequences after it are
    // decoded while four bytes remain, without bounds checks for the common forms.
    const __m128i zero = _mm_setzero_si128();
#if defined(PHRASEL_HAVE_SSSE3_COMPACT)
    const bool shuffle = CPUHasSSSE3();
#endif
#if defined(__x86_64__)
    const bool wide = !kOffsets && CPUHasAVX2();
#endif
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (mask == 0) {
#if defined(__x86_64__)
            // A run of ASCII, 32 bytes a step where the processor can.
            if (wide && i + 32 <= n) {
                const size_t run = WidenASCIIRunAVX2(p + i, n - i, o + w);
                if (run != 0) {
                    i += run;
                    w += run;
                    continue;
                }
            }
#endif
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + w), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + w + 8), _mm_unpackhi_epi8(v, zero));
            put_ascii_offsets(16);
            i += 16;
            w += 16;
            continue;
        }
        // A window of ASCII and two-byte sequences only (Latin with diacritics, Greek,
        // Cyrillic, Hebrew, Arabic) is decoded in vector lanes: every byte's lane holds the
        // unit a character starting there would make, and sixteen fixed steps keep the lanes
        // where a character starts (no branch per byte or character).
        unsigned cont = 0;
        if (const unsigned take = TwoByteWindow(v, mask, cont); take != 0) {
            auto lanes = [](__m128i bytes, __m128i following) {
                const __m128i is_lead = _mm_cmpgt_epi16(bytes, _mm_set1_epi16(0xBF));
                const __m128i two =
                    _mm_or_si128(_mm_slli_epi16(_mm_and_si128(bytes, _mm_set1_epi16(0x1F)), 6),
                                 _mm_and_si128(following, _mm_set1_epi16(0x3F)));
                return _mm_or_si128(_mm_and_si128(is_lead, two), _mm_andnot_si128(is_lead, bytes));
            };
            const __m128i next = _mm_srli_si128(v, 1);
            const __m128i low = lanes(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(next, zero));
            const __m128i high = lanes(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(next, zero));
            const unsigned starts = ~cont & ((1u << take) - 1);
            const size_t window_first = w;
#if defined(PHRASEL_HAVE_SSSE3_COMPACT)
            if (!kOffsets && shuffle) {
                w += CompactLanesSSSE3(low, high, starts, o + w);
                i += take;
                span_from(window_first);
                continue;
            }
#endif
            alignas(16) uint16_t units[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(units), low);
            _mm_store_si128(reinterpret_cast<__m128i*>(units + 8), high);
#pragma GCC unroll 16
            for (unsigned k = 0; k < 16; ++k) {
                o[w] = units[k];
                if constexpr (kOffsets)
                    (*offsets)[w] = static_cast<uint32_t>(i + k);
                w += (starts >> k) & 1;
            }
            i += take;
            span_from(window_first);
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + w), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + w + 8), _mm_unpackhi_epi8(v, zero));
        const size_t ascii = static_cast<size_t>(std::countr_zero(mask));
        put_ascii_offsets(ascii);
        i += ascii;
        w += ascii;
        const size_t sequences_first = w;
        while (i + 4 <= n && p[i] >= 0x80) {
            const uint8_t b0 = p[i];
            const uint8_t b1 = p[i + 1];
            if (b0 >= 0xC2 && b0 <= 0xDF && IsTrail(b1)) {
                put((static_cast<char32_t>(b0 & 0x1F) << 6) | (b1 & 0x3F), i);
                i += 2;
            } else if ((b0 & 0xF0) == 0xE0 && b1 >= SecondLow(b0) && b1 <= SecondHigh(b0) &&
                       IsTrail(p[i + 2])) {
                put((static_cast<char32_t>(b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (p[i + 2] & 0x3F), i);
                i += 3;
            } else {
                char32_t cp;
                bool well_formed;
                const size_t used = DecodeSequence(p, i, n, cp, well_formed);
                good = good && well_formed;
                put(cp, i);
                i += used;
            }
        }
        span_from(sequences_first);
    }
#endif
    while (i < n) {
        if (p[i] < 0x80) {
            if constexpr (kOffsets)
                (*offsets)[w] = static_cast<uint32_t>(i);
            o[w++] = p[i++];
            continue;
        }
        char32_t cp;
        bool well_formed;
        const size_t used = DecodeSequence(p, i, n, cp, well_formed);
        good = good && well_formed;
        const size_t first = w;
        put(cp, i);
        i += used;
        span_from(first);
    }
    if (all_well_formed != nullptr)
        *all_well_formed = good;
    if constexpr (kOffsets) {
        (*offsets)[w] = static_cast<uint32_t>(n);
        offsets->resize(w + 1);
    }
    return w;
}

template <bool kOffsets> UnicodeString DecodeUTF8(std::string_view bytes, std::vector<uint32_t>* offsets) {
    UnicodeString out;
    out.resize(bytes.size());
    out.resize(DecodeUTF8To<kOffsets>(bytes, out.data(), offsets));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Code pages

struct TCodePageName {
    uint16_t number;
    const char* icu_name;
};

// The converters we know, by Windows number. 1200, 1201 and 65001 are handled by hand.
constexpr std::array<TCodePageName, 48> kCodePages{{
    {437, "ibm-437"},          {737, "ibm-737"},           {775, "ibm-775"},
    {850, "ibm-850"},          {852, "ibm-852"},           {855, "ibm-855"},
    {857, "ibm-857"},          {860, "ibm-860"},           {861, "ibm-861"},
    {862, "ibm-862"},          {863, "ibm-863"},           {864, "ibm-864"},
    {865, "ibm-865"},          {866, "ibm-866"},           {869, "ibm-869"},
    {874, "windows-874-2000"}, {932, "ibm-943_P15A-2003"}, {936, "windows-936-2000"},
    {949, "windows-949-2000"}, {950, "windows-950-2000"},  {1250, "windows-1250"},
    {1251, "windows-1251"},    {1252, "windows-1252"},     {1253, "windows-1253"},
    {1254, "windows-1254"},    {1255, "windows-1255"},     {1256, "windows-1256"},
    {1257, "windows-1257"},    {1258, "windows-1258"},     {10000, "macintosh"},
    {20127, "US-ASCII"},       {20866, "KOI8-R"},          {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},     {28592, "ISO-8859-2"},      {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},     {28595, "ISO-8859-5"},      {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},     {28598, "ISO-8859-8"},      {28599, "ISO-8859-9"},
    {28605, "ISO-8859-15"},    {54936, "GB18030"},         {1200, nullptr},
    {1201, nullptr},           {65001, nullptr},           {0, nullptr}, // end
}};

// Writes U+FFFD for every byte sequence a page does not map (ICU would write U+001A for an
// unassigned byte of some single-byte pages).
void ToUnicodeReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                          UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR)
        return; // reset, close, clone: nothing to write
    static const UChar kFFFD[1] = {0xFFFD};
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, kFFFD, 1, 0, status);
}

// One code page: its converter, and for a single-byte page the tables that replace it.
class TCodePage {
public:
    explicit TCodePage(uint16_t number, const char* icu_name) : fNumber(number) {
        UErrorCode status = U_ZERO_ERROR;
        fConverter = ucnv_open(icu_name, &status);
        if (U_FAILURE(status) || fConverter == nullptr) {
            fConverter = nullptr;
            return;
        }
        fSingleByte = ucnv_getMaxCharSize(fConverter) == 1;
        status = U_ZERO_ERROR;
        ucnv_setToUCallBack(fConverter, ToUnicodeReplacement, nullptr, nullptr, nullptr, &status);
        status = U_ZERO_ERROR;
        ucnv_setSubstChars(fConverter, "?", 1, &status);
        ucnv_setFallback(fConverter, true);
        if (fSingleByte)
            BuildDecodeTable();
    }
    ~TCodePage() {
        if (fConverter != nullptr)
            ucnv_close(fConverter);
        if (fEncodable != nullptr)
            uset_close(fEncodable);
    }
    TCodePage(const TCodePage&) = delete;
    TCodePage& operator=(const TCodePage&) = delete;

    bool Usable() const { return fConverter != nullptr; }
    bool SingleByte() const { return fSingleByte; }
    const char16_t* DecodeTable() const { return fDecode.data(); }
    // Bytes 0x00..0x7F decode to themselves (all pages but a few DOS ones, such as 864).
    bool ASCIIInPlace() const { return fASCIIInPlace; }
    uint16_t Number() const { return fNumber; }
    UConverter* Converter() const { return fConverter; }

    // The byte of a BMP character in a single-byte page; -1 when the page does not hold it.
    int ByteOf(char32_t cp) {
        if (cp >= 0x10000)
            return -1;
        const uint8_t* table = EncodeTable();
        uint8_t b = table[cp];
        if (b != 0 || cp == 0)
            return b;
        return -1;
    }

    // The single-byte page's byte of every BMP character; 0 where it has none (and for U+0000).
    const uint8_t* EncodeTable() {
        std::call_once(fEncodeOnce, [this] { BuildEncodeTable(); });
        return fEncode.get();
    }

    // How many units at the start of p[0..n) a multi-byte page holds.
    size_t HeldSpan(const char16_t* p, size_t n) {
        std::call_once(fEncodableOnce, [this] { BuildEncodableSet(); });
        if (fEncodable == nullptr)
            return 0;
        return static_cast<size_t>(uset_span(fEncodable, reinterpret_cast<const UChar*>(p),
                                             static_cast<int32_t>(n), USET_SPAN_CONTAINED));
    }

    // True when the page holds the character (round trip or fallback mapping).
    bool Holds(char32_t cp) {
        if (fSingleByte)
            return ByteOf(cp) >= 0;
        std::call_once(fEncodableOnce, [this] { BuildEncodableSet(); });
        return fEncodable != nullptr && uset_contains(fEncodable, static_cast<UChar32>(cp));
    }

private:
    void BuildDecodeTable() {
        UErrorCode stop_status = U_ZERO_ERROR;
        ucnv_setToUCallBack(fConverter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &stop_status);
        for (int b = 0; b < 256; ++b) {
            char byte = static_cast<char>(b);
            UChar out[4];
            UErrorCode status = U_ZERO_ERROR;
            ucnv_reset(fConverter);
            int32_t n = ucnv_toUChars(fConverter, out, 4, &byte, 1, &status);
            fDecode[b] = (U_SUCCESS(status) && n == 1) ? static_cast<char16_t>(out[0]) : kReplacement;
        }
        // Controls map to themselves, as in every 8-bit page of the system (some DOS tables in
        // ICU swap 1A, 1C and 7F).
        for (int b = 0; b < 0x20; ++b)
            fDecode[b] = static_cast<char16_t>(b);
        fDecode[0x7F] = 0x7F;
        fASCIIInPlace = true;
        for (int b = 0; b < 0x80; ++b)
            fASCIIInPlace = fASCIIInPlace && fDecode[b] == b;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setToUCallBack(fConverter, ToUnicodeReplacement, nullptr, nullptr, nullptr, &status);
        ucnv_reset(fConverter);
    }

    void BuildEncodeTable() {
        fEncode = std::make_unique<uint8_t[]>(0x10000);
        // Fallback mappings first (a character the page holds only approximately), then the
        // round-trip mappings of the decode table over them.
        UErrorCode status = U_ZERO_ERROR;
        USet* set = uset_openEmpty();
        ucnv_getUnicodeSet(fConverter, set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &status);
        if (U_SUCCESS(status)) {
            ucnv_setFromUCallBack(fConverter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            const int32_t ranges = uset_getItemCount(set);
            for (int32_t r = 0; r < ranges; ++r) {
                UChar32 start = 0;
                UChar32 end = 0;
                status = U_ZERO_ERROR;
                if (uset_getItem(set, r, &start, &end, nullptr, 0, &status) != 0)
                    continue; // a string item
                for (UChar32 c = start; c <= end && c < 0x10000; ++c) {
                    UChar unit = static_cast<UChar>(c);
                    char out[4];
                    status = U_ZERO_ERROR;
                    ucnv_resetFromUnicode(fConverter);
                    int32_t n = ucnv_fromUChars(fConverter, out, 4, &unit, 1, &status);
                    if (U_SUCCESS(status) && n == 1)
                        fEncode[static_cast<size_t>(c)] = static_cast<uint8_t>(out[0]);
                }
            }
            status = U_ZERO_ERROR;
            ucnv_setFromUCallBack(fConverter, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                                  &status);
        }
        uset_close(set);
        for (int b = 255; b >= 1; --b)
            if (fDecode[b] != kReplacement)
                fEncode[fDecode[b]] = static_cast<uint8_t>(b);
    }

    void BuildEncodableSet() {
        UErrorCode status = U_ZERO_ERROR;
        fEncodable = uset_openEmpty();
        ucnv_getUnicodeSet(fConverter, fEncodable, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &status);
        if (U_FAILURE(status)) {
            uset_close(fEncodable);
            fEncodable = nullptr;
            return;
        }
        uset_freeze(fEncodable);
    }

    uint16_t fNumber;
    UConverter* fConverter = nullptr;
    bool fSingleByte = false;
    bool fASCIIInPlace = false;
    std::array<char16_t, 256> fDecode{};
    std::once_flag fEncodeOnce;
    std::unique_ptr<uint8_t[]> fEncode;
    std::once_flag fEncodableOnce;
    USet* fEncodable = nullptr;
};

size_t SlotOf(uint16_t number) {
    for (size_t i = 0; kCodePages[i].number != 0; ++i)
        if (kCodePages[i].number == number)
            return i;
    return SIZE_MAX;
}

uint16_t ResolveSystemPage(uint16_t codepage) {
    if (codepage == kCodePageAnsi || codepage == 3) // CP_ACP, CP_THREAD_ACP
        return SystemDefaultCodePage();
    if (codepage == kCodePageOEM)
        return SystemOEMCodePage();
    return codepage;
}

// The converter of a code page (an unknown page gives 1252), opened on first use and kept.
// Access is serialised: the program is single-threaded, and the converters hold state.
TCodePage& CodePage(uint16_t codepage) {
    static std::array<std::unique_ptr<TCodePage>, kCodePages.size()> pages;
    static std::array<std::once_flag, kCodePages.size()> once;
    codepage = ResolveSystemPage(codepage);
    size_t slot = SlotOf(codepage);
    if (slot == SIZE_MAX || kCodePages[slot].icu_name == nullptr)
        slot = SlotOf(kCodePageDefaultAnsi);
    std::call_once(once[slot], [slot] {
        pages[slot] = std::make_unique<TCodePage>(kCodePages[slot].number, kCodePages[slot].icu_name);
    });
    TCodePage& page = *pages[slot];
    if (!page.Usable() && codepage != kCodePageDefaultAnsi)
        return CodePage(kCodePageDefaultAnsi);
    return page;
}

std::mutex& ConverterMutex() {
    static std::mutex mutex;
    return mutex;
}

template <bool kOffsets>
UnicodeString DecodeSingleByte(std::string_view bytes, const TCodePage& page,
                               std::vector<uint32_t>* offsets) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    const char16_t* table = page.DecodeTable();
    UnicodeString out;
    out.resize(n);
    char16_t* o = out.data();
    size_t i = 0;
#if defined(__SSE2__)
    // A window of sixteen ASCII bytes is widened at once; any other window goes through the
    // table byte by byte (cheaper than telling ASCII from the rest byte by byte).
    if (page.ASCIIInPlace()) {
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(v) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i + 8), _mm_unpackhi_epi8(v, zero));
            } else {
                for (size_t k = 0; k < 16; ++k)
                    o[i + k] = table[p[i + k]];
            }
        }
    }
#endif
    for (; i < n; ++i)
        o[i] = table[p[i]];
    if constexpr (kOffsets) {
        offsets->resize(n + 1);
        for (size_t k = 0; k <= n; ++k)
            (*offsets)[k] = static_cast<uint32_t>(k);
    }
    return out;
}

UnicodeString DecodeUTF16Bytes(std::string_view bytes, bool big_endian) {
    UnicodeString out(bytes.size() / 2, u'\0');
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
    if (big_endian == (std::endian::native == std::endian::little))
        StrSwapByteOrder(out.data(), out.size());
    return out;
}

template <bool kOffsets>
UnicodeString DecodeBytes(std::string_view bytes, uint16_t codepage, std::vector<uint32_t>* offsets) {
    codepage = ResolveSystemPage(codepage);
    if (codepage == kCodePageUTF8)
        return DecodeUTF8<kOffsets>(bytes, offsets);
    if (codepage == kCodePageUTF16LE || codepage == kCodePageUTF16BE) {
        UnicodeString out = DecodeUTF16Bytes(bytes, codepage == kCodePageUTF16BE);
        if constexpr (kOffsets) {
            offsets->resize(out.size() + 1);
            for (size_t k = 0; k < out.size(); ++k)
                (*offsets)[k] = static_cast<uint32_t>(2 * k);
            (*offsets)[out.size()] = static_cast<uint32_t>(bytes.size());
        }
        return out;
    }
    TCodePage& page = CodePage(codepage);
    if (!page.Usable()) { // no ICU data at all: read bytes as Latin-1
        UnicodeString out(bytes.begin(), bytes.end());
        for (char16_t& c : out)
            c = static_cast<char16_t>(static_cast<uint8_t>(c));
        if constexpr (kOffsets) {
            offsets->resize(out.size() + 1);
            for (size_t k = 0; k <= out.size(); ++k)
                (*offsets)[k] = static_cast<uint32_t>(k);
        }
        return out;
    }
    if (page.SingleByte())
        return DecodeSingleByte<kOffsets>(bytes, page, offsets);

    std::lock_guard<std::mutex> lock(ConverterMutex());
    UConverter* cnv = page.Converter();
    // No page here gives more UTF-16 units than it has bytes; the +2 covers a flush. Should
    // one ever give more, the conversion runs again with room for two units a byte.
    std::vector<UChar> out;
    std::vector<int32_t> raw_offsets;
    size_t produced = 0;
    for (size_t room : {bytes.size() + 2, 2 * bytes.size() + 8}) {
        out.resize(room);
        if constexpr (kOffsets)
            raw_offsets.resize(room);
        ucnv_resetToUnicode(cnv);
        UChar* target = out.data();
        const char* source = bytes.data();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(cnv, &target, out.data() + out.size(), &source, bytes.data() + bytes.size(),
                       kOffsets ? raw_offsets.data() : nullptr, true, &status);
        produced = U_SUCCESS(status) ? static_cast<size_t>(target - out.data()) : 0;
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
    }
    UnicodeString result(reinterpret_cast<const char16_t*>(out.data()), produced);
    if constexpr (kOffsets) {
        offsets->resize(produced + 1);
        for (size_t k = 0; k < produced; ++k)
            (*offsets)[k] =
                raw_offsets[k] < 0 ? (k > 0 ? (*offsets)[k - 1] : 0) : static_cast<uint32_t>(raw_offsets[k]);
        (*offsets)[produced] = static_cast<uint32_t>(bytes.size());
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Precomposition

const icu::Normalizer2* NFC() {
    static const icu::Normalizer2* nfc = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
        return U_SUCCESS(status) ? n : nullptr;
    }();
    return nfc;
}

// Below U+0300 every character is in NFC and none combines with what comes before it.
constexpr char16_t kFirstNonNFCStable = 0x0300;

size_t StableNFCPrefix(const char16_t* p, size_t n) {
    size_t i = 0;
    while (i < n && p[i] < kFirstNonNFCStable)
        ++i;
    return i;
}

icu::UnicodeString Alias(const char16_t* p, size_t n) {
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(p), static_cast<int32_t>(n));
}

UnicodeString ToStd(const icu::UnicodeString& s) {
    return UnicodeString(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

// ---------------------------------------------------------------------------------------------
// Encoding to a code page

// Appends the best fit of a character the page does not hold (see ConvertedFromWideString);
// false when it has none.
bool AppendBestFit(TCodePage& page, UChar32 cp, icu::UnicodeString& out) {
    icu::UnicodeString one(cp);
    UErrorCode status = U_ZERO_ERROR;
    // The longest precomposed start of the canonical decomposition that the page holds, then
    // the marks after it that the page holds.
    if (const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status)) {
        icu::UnicodeString d = nfd->normalize(one, status);
        if (U_SUCCESS(status) && d != one) {
            std::vector<UChar32> parts;
            for (int32_t i = 0; i < d.length(); i = d.moveIndex32(i, 1))
                parts.push_back(d.char32At(i));
            const icu::Normalizer2* nfc = NFC();
            for (size_t k = parts.size(); k >= 1 && nfc != nullptr; --k) {
                icu::UnicodeString head;
                for (size_t j = 0; j < k; ++j)
                    head.append(parts[j]);
                status = U_ZERO_ERROR;
                icu::UnicodeString composed = nfc->normalize(head, status);
                if (U_FAILURE(status) || composed.countChar32() != 1 || !page.Holds(composed.char32At(0)))
                    continue;
                out.append(composed);
                for (size_t j = k; j < parts.size(); ++j)
                    if (page.Holds(parts[j]))
                        out.append(parts[j]);
                return true;
            }
        }
    }
    // The compatibility form ("ﬁ" -> "fi", fullwidth -> ASCII), when the page holds all of it
    // but for marks it cannot hold.
    status = U_ZERO_ERROR;
    if (const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status)) {
        icu::UnicodeString d = nfkd->normalize(one, status);
        if (U_SUCCESS(status) && d != one && !d.isEmpty()) {
            icu::UnicodeString fitted;
            bool base_held = false;
            for (int32_t i = 0; i < d.length(); i = d.moveIndex32(i, 1)) {
                UChar32 c = d.char32At(i);
                if (page.Holds(c)) {
                    fitted.append(c);
                    base_held = true;
                } else if (nfkd->getCombiningClass(c) == 0) {
                    return false; // a base character the page cannot hold
                }
            }
            if (base_held) {
                status = U_ZERO_ERROR;
                const icu::Normalizer2* nfc = NFC();
                icu::UnicodeString composed = nfc != nullptr ? nfc->normalize(fitted, status) : fitted;
                bool all_held = U_SUCCESS(status);
                for (int32_t i = 0; all_held && i < composed.length(); i = composed.moveIndex32(i, 1))
                    all_held = page.Holds(composed.char32At(i));
                out.append(all_held ? composed : fitted);
                return true;
            }
        }
    }
    return false;
}

// The code point at text[i] and how many units it takes (an unpaired surrogate is one unit).
inline UChar32 CodePointAt(const char16_t* p, size_t i, size_t n, size_t* units) {
    if (U16_IS_LEAD(p[i]) && i + 1 < n && U16_IS_TRAIL(p[i + 1])) {
        *units = 2;
        return U16_GET_SUPPLEMENTARY(p[i], p[i + 1]);
    }
    *units = 1;
    return p[i];
}

// How many units at the start of text[from..n) the page holds.
size_t HeldRun(TCodePage& page, const char16_t* p, size_t from, size_t n) {
    if (!page.SingleByte())
        return page.HeldSpan(p + from, n - from);
    const uint8_t* table = page.EncodeTable();
    size_t i = from;
    while (i < n && (p[i] == 0 || table[p[i]] != 0))
        ++i;
    return i - from;
}

// The text with every character the page cannot hold replaced: the normalization segment
// around it is precomposed (a composite check: "e" + U+0301 becomes "é"), and what the page
// still cannot hold takes its best fit or "?". Characters the page holds are kept as they are,
// so 8-bit text decoded from the page encodes back to the same bytes.
UnicodeString FitToPage(TCodePage& page, UnicodeStringView text) {
    const char16_t* p = text.data();
    const size_t n = text.size();
    const icu::Normalizer2* nfc = NFC();
    UnicodeString out;
    out.reserve(n + 8);
    size_t i = 0;
    size_t done = 0; // where the last replaced segment ended
    while (i < n) {
        const size_t run = HeldRun(page, p, i, n);
        out.append(p + i, run);
        i += run;
        if (i >= n)
            break;
        // The segment holding text[i]: back to the character with a boundary before it (not
        // before the last segment), forward to the next such character.
        size_t start = i;
        while (nfc != nullptr && start > done) {
            size_t units = 1;
            const UChar32 cp = CodePointAt(p, start, n, &units);
            if (nfc->hasBoundaryBefore(cp))
                break;
            U16_BACK_1(p, done, start);
        }
        out.resize(out.size() - (i - start));
        size_t units = 1;
        static_cast<void>(CodePointAt(p, i, n, &units));
        size_t end = i + units;
        while (nfc != nullptr && end < n) {
            const UChar32 cp = CodePointAt(p, end, n, &units);
            if (nfc->hasBoundaryBefore(cp))
                break;
            end += units;
        }
        icu::UnicodeString segment = Alias(p + start, end - start);
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString composed = nfc != nullptr ? nfc->normalize(segment, status) : segment;
        if (U_FAILURE(status))
            composed = segment;
        for (int32_t k = 0; k < composed.length(); k = composed.moveIndex32(k, 1)) {
            const UChar32 cp = composed.char32At(k);
            icu::UnicodeString piece;
            if (!U_IS_SURROGATE(cp) && (cp < 0x80 || page.Holds(static_cast<char32_t>(cp))))
                piece.append(cp);
            else if (U_IS_SURROGATE(cp) || !AppendBestFit(page, cp, piece))
                piece.setTo(static_cast<UChar>(u'?'));
            out.append(reinterpret_cast<const char16_t*>(piece.getBuffer()),
                       static_cast<size_t>(piece.length()));
        }
        i = end;
        done = end;
    }
    return out;
}

// Text whose every character the single-byte page holds (or is "?") to bytes.
std::string EncodeSingleByte(TCodePage& page, UnicodeStringView text) {
    const uint8_t* table = page.EncodeTable();
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        out[i] = (c == 0 || table[c] != 0) ? static_cast<char>(table[c]) : '?';
    }
    return out;
}

std::string EncodeMultiByte(TCodePage& page, UnicodeStringView text) {
    std::lock_guard<std::mutex> lock(ConverterMutex());
    UConverter* cnv = page.Converter();
    ucnv_resetFromUnicode(cnv);
    const auto length = static_cast<int32_t>(text.size());
    std::string out(static_cast<size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(length, ucnv_getMaxCharSize(cnv))) + 4,
                    '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar*>(text.data()), length, &status);
    if (U_FAILURE(status))
        written = 0;
    out.resize(static_cast<size_t>(std::max<int32_t>(written, 0)));
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------

uint16_t SystemDefaultCodePage() {
    static const uint16_t page = LCIDToCodePage(SystemDefaultLCID());
    return page;
}

uint16_t SystemOEMCodePage() {
    static const uint16_t page = [] {
        const uint32_t lcid = SystemDefaultLCID();
        switch (LCIDToCodePage(lcid)) {
        case 1250:
            return uint16_t{852};
        case 1251:
            return uint16_t{866};
        case 1253:
            return uint16_t{737};
        case 1254:
            return uint16_t{857};
        case 1255:
            return uint16_t{862};
        case 1257:
            return uint16_t{775};
        case 1252:
            return static_cast<uint16_t>(lcid == kLCIDEnglishUS ? 437 : 850);
        default:
            return LCIDToCodePage(lcid);
        }
    }();
    return page;
}

bool IsKnownCodePage(uint16_t codepage) {
    codepage = ResolveSystemPage(codepage);
    size_t slot = SlotOf(codepage);
    if (slot == SIZE_MAX)
        return false;
    if (kCodePages[slot].icu_name == nullptr)
        return true;
    return CodePage(codepage).Number() == codepage && CodePage(codepage).Usable();
}

const char16_t* SingleByteTable(uint16_t codepage) {
    codepage = ResolveSystemPage(codepage);
    size_t slot = SlotOf(codepage);
    if (slot == SIZE_MAX || kCodePages[slot].icu_name == nullptr)
        return nullptr;
    TCodePage& page = CodePage(codepage);
    if (!page.Usable() || !page.SingleByte() || page.Number() != codepage)
        return nullptr;
    return page.DecodeTable();
}

UnicodeString ConvertedToWideString(std::string_view bytes, uint16_t codepage) {
    return DecodeBytes<false>(bytes, codepage, nullptr);
}

UnicodeString ConvertedToWideStringWithOffsets(std::string_view bytes, uint16_t codepage,
                                               std::vector<uint32_t>& byte_offsets) {
    return DecodeBytes<true>(bytes, codepage, &byte_offsets);
}

std::string ConvertedFromWideString(UnicodeStringView text, uint16_t codepage) {
    codepage = ResolveSystemPage(codepage);
    if (codepage == kCodePageUTF8)
        return UnicodeToUTF8(text);
    if (codepage == kCodePageUTF16LE || codepage == kCodePageUTF16BE) {
        std::string out(text.size() * 2, '\0');
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            const char lo = static_cast<char>(c & 0xFF);
            const char hi = static_cast<char>(c >> 8);
            out[2 * i] = codepage == kCodePageUTF16LE ? lo : hi;
            out[2 * i + 1] = codepage == kCodePageUTF16LE ? hi : lo;
        }
        return out;
    }
    TCodePage& page = CodePage(codepage);
    if (!page.Usable()) { // no ICU data: Latin-1
        std::string out;
        out.reserve(text.size());
        for (char16_t c : text)
            out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
        return out;
    }
    UnicodeString fitted;
    if (HeldRun(page, text.data(), 0, text.size()) < text.size()) {
        fitted = FitToPage(page, text);
        text = fitted;
    }
    if (page.SingleByte())
        return EncodeSingleByte(page, text);
    return EncodeMultiByte(page, text);
}

bool IsValidUTF8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    char32_t cp;
    bool well_formed = true;
#if defined(__SSE2__)
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (mask == 0) {
            i += 16;
            continue;
        }
        unsigned cont = 0;
        if (const unsigned take = TwoByteWindow(v, mask, cont); take != 0) {
            i += take;
            continue;
        }
        i += static_cast<size_t>(std::countr_zero(mask));
        while (i < n && p[i] >= 0x80) {
            i += DecodeSequence(p, i, n, cp, well_formed);
            if (!well_formed)
                return false;
        }
    }
#endif
    while (i < n) {
        if (p[i] < 0x80) {
            i += ASCIIRunLength(p + i, n - i);
            continue;
        }
        i += DecodeSequence(p, i, n, cp, well_formed);
        if (!well_formed)
            return false;
    }
    return true;
}

UnicodeString UTF8ToUnicode(std::string_view bytes) {
    return DecodeUTF8<false>(bytes, nullptr);
}

size_t UTF8ToUnicodeInto(std::string_view bytes, char16_t* out) {
    return DecodeUTF8To<false>(bytes, out, nullptr);
}

size_t UTF8ToUnicodeIntoChecked(std::string_view bytes, char16_t* out, bool& well_formed) {
    return DecodeUTF8To<false>(bytes, out, nullptr, &well_formed);
}

size_t UTF8ToUnicodeIntoChecked(std::string_view bytes, char16_t* out, bool& well_formed,
                                std::vector<uint32_t>& spans) {
    return DecodeUTF8To<false>(bytes, out, nullptr, &well_formed, &spans);
}

UnicodeString UTF8ToUnicodeWithOffsets(std::string_view bytes, std::vector<uint32_t>& byte_offsets) {
    return DecodeUTF8<true>(bytes, &byte_offsets);
}

std::string UnicodeToUTF8(UnicodeStringView text) {
    const char16_t* p = text.data();
    const size_t n = text.size();
    std::string out(n * 3, '\0');
    auto* o = reinterpret_cast<uint8_t*>(out.data());
    size_t w = 0;
    size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Sixteen ASCII units at a time.
        const __m128i high_bits = _mm_set1_epi16(static_cast<short>(0xFF80));
        const __m128i zero = _mm_setzero_si128();
        while (i + 16 <= n) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
            __m128i any = _mm_and_si128(_mm_or_si128(a, b), high_bits);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) != 0xFFFF)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + w), _mm_packus_epi16(a, b));
            i += 16;
            w += 16;
        }
        if (i >= n)
            break;
#endif
        const char16_t c = p[i];
        if (c < 0x80) {
            o[w++] = static_cast<uint8_t>(c);
            ++i;
        } else if (c < 0x800) {
            o[w++] = static_cast<uint8_t>(0xC0 | (c >> 6));
            o[w++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            ++i;
        } else if (U16_IS_LEAD(c) && i + 1 < n && U16_IS_TRAIL(p[i + 1])) {
            const char32_t cp = U16_GET_SUPPLEMENTARY(c, p[i + 1]);
            o[w++] = static_cast<uint8_t>(0xF0 | (cp >> 18));
            o[w++] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
            o[w++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            o[w++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            i += 2;
        } else {
            const char16_t u = U16_IS_SURROGATE(c) ? kReplacement : c;
            o[w++] = static_cast<uint8_t>(0xE0 | (u >> 12));
            o[w++] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
            o[w++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
            ++i;
        }
    }
    out.resize(w);
    return out;
}

int32_t CodePointCount(UnicodeStringView text) {
    return u_countChar32(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
}

void StrSwapByteOrder(char16_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char16_t>((text[i] >> 8) | (text[i] << 8));
}

TTextEncodingMark DetectByteOrderMark(std::string_view bytes, size_t* mark_length) {
    auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    TTextEncodingMark mark = TTextEncodingMark::temNone;
    size_t length = 0;
    if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        mark = TTextEncodingMark::temUTF8;
        length = 3;
    } else if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
        mark = TTextEncodingMark::temUTF16LE;
        length = 2;
    } else if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
        mark = TTextEncodingMark::temUTF16BE;
        length = 2;
    }
    if (mark_length != nullptr)
        *mark_length = length;
    return mark;
}

bool IsTextUnicode(std::string_view bytes, bool* big_endian) {
    if (big_endian != nullptr)
        *big_endian = false;
    const size_t n = bytes.size();
    if (n < 2 || n % 2 != 0)
        return false;
    // A sample from the start is enough to decide and keeps the test cheap on large chunks.
    const size_t sample = std::min<size_t>(n, 65536);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t units = sample / 2;
    size_t zero_even = 0;
    size_t zero_odd = 0;
    size_t k = 0;
#if defined(__SSE2__)
    // Eight units a step, counted in eight lanes of each kind (a lane counts at most 4,096 of the
    // sample's 32,768 units, far within its range).
    const __m128i zero = _mm_setzero_si128();
    const __m128i even_byte = _mm_set1_epi16(0x00FF);
    const __m128i odd_byte = _mm_set1_epi16(static_cast<short>(0xFF00));
    __m128i even_lanes = zero;
    __m128i odd_lanes = zero;
    for (; 2 * k + 16 <= sample; k += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * k));
        // A true compare is -1: subtracting it counts one.
        even_lanes = _mm_sub_epi16(even_lanes, _mm_cmpeq_epi16(_mm_and_si128(v, even_byte), zero));
        odd_lanes = _mm_sub_epi16(odd_lanes, _mm_cmpeq_epi16(_mm_and_si128(v, odd_byte), zero));
    }
    alignas(16) uint16_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), even_lanes);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 8), odd_lanes);
    for (int j = 0; j < 8; ++j) {
        zero_even += lanes[j];
        zero_odd += lanes[8 + j];
    }
#endif
    for (; k < units; ++k) {
        zero_even += p[2 * k] == 0;
        zero_odd += p[2 * k + 1] == 0;
    }
    const bool be = zero_even > zero_odd;
    const size_t high = be ? zero_even : zero_odd; // zeros where the high bytes would stand
    const size_t low = be ? zero_odd : zero_even;
    // At least one code unit in 64 below U+0100 (spaces, digits, line breaks), one in 8 in a
    // short sample (a few stray NULs in 8-bit text must not do), and few zeros on the other side
    // (binary data has them on both).
    const size_t need = std::max<size_t>({2, units / 64, std::min<size_t>((units + 7) / 8, 16)});
    if (high < need || low * 4 > high)
        return false;
    size_t bad = 0;
    for (size_t k = 0; k < units; ++k) {
        const char16_t u = be ? static_cast<char16_t>((p[2 * k] << 8) | p[2 * k + 1])
                              : static_cast<char16_t>(p[2 * k] | (p[2 * k + 1] << 8));
        if (u < 0x20) {
            bad += u < 0x09 || u > 0x0D;
        } else if (u == 0xFFFE || u == 0xFFFF) {
            ++bad;
        } else if (U16_IS_LEAD(u)) {
            if (k + 1 < units) {
                const char16_t next = be ? static_cast<char16_t>((p[2 * k + 2] << 8) | p[2 * k + 3])
                                         : static_cast<char16_t>(p[2 * k + 2] | (p[2 * k + 3] << 8));
                if (U16_IS_TRAIL(next))
                    ++k;
                else
                    ++bad;
            }
        } else if (U16_IS_TRAIL(u)) {
            ++bad;
        }
    }
    if (bad * 100 > units)
        return false;
    if (big_endian != nullptr)
        *big_endian = be;
    return true;
}

UnicodeString DecodeTextFileBytes(std::string_view bytes, uint16_t codepage_for_8bit) {
    size_t mark_length = 0;
    switch (DetectByteOrderMark(bytes, &mark_length)) {
    case TTextEncodingMark::temUTF16LE:
        return DecodeUTF16Bytes(bytes.substr(mark_length), false);
    case TTextEncodingMark::temUTF16BE:
        return DecodeUTF16Bytes(bytes.substr(mark_length), true);
    case TTextEncodingMark::temUTF8:
        return UTF8ToUnicode(bytes.substr(mark_length));
    case TTextEncodingMark::temNone:
        break;
    }
    bool big_endian = false;
    if (IsTextUnicode(bytes, &big_endian))
        return DecodeUTF16Bytes(bytes, big_endian);
    if (IsValidUTF8(bytes))
        return UTF8ToUnicode(bytes);
    return ConvertedToWideString(bytes, codepage_for_8bit);
}

void AppendUTF16LE(std::string& out, UnicodeStringView text) {
    const size_t at = out.size();
    out.resize(at + text.size() * 2);
    if constexpr (std::endian::native == std::endian::little) {
        if (!text.empty())
            std::memcpy(out.data() + at, text.data(), text.size() * 2);
    } else {
        for (size_t i = 0; i < text.size(); ++i) {
            out[at + 2 * i] = static_cast<char>(text[i] & 0xFF);
            out[at + 2 * i + 1] = static_cast<char>(text[i] >> 8);
        }
    }
}

std::string EncodeUTF16LEWithBOM(UnicodeStringView text) {
    std::string out;
    out.reserve(2 + text.size() * 2);
    out.push_back(static_cast<char>(0xFF));
    out.push_back(static_cast<char>(0xFE));
    AppendUTF16LE(out, text);
    return out;
}

bool IsPrecomposed(UnicodeStringView text) {
    const size_t stable = StableNFCPrefix(text.data(), text.size());
    if (stable == text.size())
        return true;
    const icu::Normalizer2* nfc = NFC();
    if (nfc == nullptr)
        return true;
    // The character before the first one at or above U+0300 may combine with it.
    const size_t from = stable > 0 ? stable - 1 : 0;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString rest = Alias(text.data() + from, text.size() - from);
    const bool yes = nfc->isNormalized(rest, status) != 0;
    return U_FAILURE(status) || yes;
}

UnicodeString PrecomposedString(UnicodeStringView text) {
    const icu::Normalizer2* nfc = NFC();
    const size_t stable = StableNFCPrefix(text.data(), text.size());
    if (stable == text.size() || nfc == nullptr)
        return UnicodeString(text);
    const size_t from = stable > 0 ? stable - 1 : 0;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString rest = Alias(text.data() + from, text.size() - from);
    const int32_t span = nfc->spanQuickCheckYes(rest, status);
    if (U_FAILURE(status) || span == rest.length())
        return UnicodeString(text);
    const size_t yes_end = from + static_cast<size_t>(span);
    icu::UnicodeString result(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(yes_end));
    icu::UnicodeString tail = Alias(text.data() + yes_end, text.size() - yes_end);
    nfc->normalizeSecondAndAppend(result, tail, status);
    if (U_FAILURE(status))
        return UnicodeString(text);
    return ToStd(result);
}

UnicodeString PrecomposedStringWithIndex(UnicodeStringView text, std::vector<uint32_t>& source_index) {
    const icu::Normalizer2* nfc = NFC();
    const size_t n = text.size();
    auto identity = [&] {
        source_index.resize(n + 1);
        for (size_t k = 0; k <= n; ++k)
            source_index[k] = static_cast<uint32_t>(k);
        return UnicodeString(text);
    };
    const size_t stable = StableNFCPrefix(text.data(), n);
    if (stable == n || nfc == nullptr)
        return identity();
    UnicodeString out;
    out.reserve(n);
    source_index.clear();
    source_index.reserve(n + 1);
    // Copies the normalized stretches as they are and normalizes the others one segment at a
    // time (a segment runs from one normalization boundary to the next), so that every output
    // character can name the source character its segment starts at.
    size_t pos = 0;
    auto copy = [&](size_t from, size_t to) {
        out.append(text.data() + from, to - from);
        for (size_t k = from; k < to; ++k)
            source_index.push_back(static_cast<uint32_t>(k));
    };
    size_t yes_from = stable > 0 ? stable - 1 : 0;
    copy(0, yes_from);
    pos = yes_from;
    while (pos < n) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString rest = Alias(text.data() + pos, n - pos);
        const size_t span = static_cast<size_t>(nfc->spanQuickCheckYes(rest, status));
        if (U_FAILURE(status))
            return identity();
        copy(pos, pos + span);
        pos += span;
        if (pos >= n)
            break;
        // The segment ends before the next character that has a boundary before it.
        size_t end = pos;
        U16_FWD_1(text.data(), end, n);
        while (end < n) {
            UChar32 c;
            size_t next = end;
            U16_NEXT(text.data(), next, n, c);
            if (nfc->hasBoundaryBefore(c))
                break;
            end = next;
        }
        icu::UnicodeString segment = Alias(text.data() + pos, end - pos);
        status = U_ZERO_ERROR;
        icu::UnicodeString normalized = nfc->normalize(segment, status);
        if (U_FAILURE(status))
            return identity();
        out.append(reinterpret_cast<const char16_t*>(normalized.getBuffer()),
                   static_cast<size_t>(normalized.length()));
        for (int32_t k = 0; k < normalized.length(); ++k)
            source_index.push_back(static_cast<uint32_t>(pos));
        pos = end;
    }
    source_index.push_back(static_cast<uint32_t>(n));
    return out;
}

} // namespace phrasel
