#pragma once
// The text settings record: how the texts of a run are read (language and locale, code page, font,
// word characters, ignore-tag delimiters, text markers, Unicode switches). A document writes it
// raw into its results file, so the byte layout is part of that format. Its first 1040 bytes are
// the language block, which is also a record of its own (fixed_lang_details_rec32). Bytes without
// a field below are carried unchanged.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "platform/fixed_record.h"
#include "platform/types.h"

namespace phrasel {

inline constexpr std::size_t kLanguageDetailsSize = 1040;
inline constexpr std::size_t kTextSettingsSize = 3028;

inline constexpr int32_t kSymbolsAsCharactersCount = 10;
inline constexpr std::size_t kFontNameChars = 101;
inline constexpr std::size_t kLanguageNameChars = 51;
inline constexpr int32_t kIgnoreTagPairs = 6;
inline constexpr int32_t kTextMarkerCount = 8;
inline constexpr std::size_t kTextMarkerEntrySize = 204;
inline constexpr std::size_t kTextMarkerChars = 100;

// The eight text markers, in their order in the record.
enum TTextMarkerIndex : int32_t {
    tmSentenceStart = 0,
    tmSentenceEnd = 1,
    tmParagraphStart = 2,
    tmParagraphEnd = 3,
    tmHeadingStart = 4,
    tmHeadingEnd = 5,
    tmSectionStart = 6,
    tmSectionEnd = 7,
};

// The fields of the language block, shared by the block itself and the whole text settings record
// (which begins with it).
template <std::size_t N> class TLanguageDetailsFields : public TFixedRecord<N> {
    static_assert(N >= kLanguageDetailsSize);

public:
    // The symbols of symbols_as_characters may also end (at_end) or begin (at_start) a word.
    bool symbols_at_end() const { return this->GetBool(0); }
    void Setsymbols_at_end(bool value) { this->SetBool(0, value); }
    bool symbols_at_start() const { return this->GetBool(1); }
    void Setsymbols_at_start(bool value) { this->SetBool(1, value); }
    // 1 once a document has written its results header or its text settings.
    uint8_t saved_flag() const { return this->template Get<uint8_t>(2); }
    void Setsaved_flag(uint8_t value) { this->template Set<uint8_t>(2, value); }
    // Locale of the text language.
    uint32_t LCID() const { return this->template Get<uint32_t>(4); }
    void SetLCID(uint32_t value) { this->template Set<uint32_t>(4, value); }
    // When false, "-" is a character allowed inside words.
    bool hyphens_separate_words() const { return this->GetBool(45); }
    void Sethyphens_separate_words(bool value) { this->SetBool(45, value); }
    // Code page of 8-bit texts that are not valid UTF-8, and of the result lists.
    uint16_t codepage() const { return this->template Get<uint16_t>(46); }
    void Setcodepage(uint16_t value) { this->template Set<uint16_t>(46, value); }

    // Up to ten symbols treated as word characters; a 0 character ends the list, and all ten
    // places may be used.
    UnicodeString symbols_as_characters() const { return this->GetWideText(50, kSymbolsAsCharactersCount); }
    void Setsymbols_as_characters(UnicodeStringView symbols) {
        for (int32_t i = 0; i < kSymbolsAsCharactersCount; ++i)
            this->template Set<char16_t>(50 + 2 * i,
                                         i < static_cast<int32_t>(symbols.size()) ? symbols[i] : 0);
    }

    uint8_t font_charset() const { return this->template Get<uint8_t>(330); }
    void Setfont_charset(uint8_t value) { this->template Set<uint8_t>(330, value); }
    uint8_t font_size() const { return this->template Get<uint8_t>(331); }
    void Setfont_size(uint8_t value) { this->template Set<uint8_t>(331, value); }
    // Face name, NUL-terminated: at most 100 characters.
    UnicodeString font_name() const { return this->GetWideText(332, kFontNameChars); }
    void Setfont_name(UnicodeStringView name) { this->SetWideText(332, kFontNameChars, name); }
    // Above 0: a custom sort order is in use.
    int32_t custom_sort_entries() const { return this->template Get<int32_t>(536); }
    void Setcustom_sort_entries(int32_t value) { this->template Set<int32_t>(536, value); }
    // Name of the text language, NUL-terminated: at most 50 characters.
    UnicodeString language_name() const { return this->GetWideText(936, kLanguageNameChars); }
    void Setlanguage_name(UnicodeStringView name) { this->SetWideText(936, kLanguageNameChars, name); }

    // The fields of a language of the favourite-languages list (docs/formats.md, the languages
    // file), at bytes that the text settings leave unused.
    // How the language stands: 0 not installed, 1 available, 2 alternative, 3 main.
    uint8_t preference() const { return this->template Get<uint8_t>(3); }
    void Setpreference(uint8_t value) { this->template Set<uint8_t>(3, value); }
    // The locale whose sort order the language's lists use.
    uint32_t sort_as_in() const { return this->template Get<uint32_t>(8); }
    void Setsort_as_in(uint32_t value) { this->template Set<uint32_t>(8, value); }
    // The user defined the language (it was read from a numbered custom section).
    bool custom() const { return this->GetBool(12); }
    void Setcustom(bool value) { this->SetBool(12, value); }
    // Code page of the language's DOS texts.
    uint16_t dos_codepage() const { return this->template Get<uint16_t>(48); }
    void Setdos_codepage(uint16_t value) { this->template Set<uint16_t>(48, value); }
};

// The language block on its own (a language of the favourite-languages list, a list's language).
class fixed_lang_details_rec32 : public TLanguageDetailsFields<kLanguageDetailsSize> {};
static_assert(sizeof(fixed_lang_details_rec32) == kLanguageDetailsSize);

class textsett_rec32 : public TLanguageDetailsFields<kTextSettingsSize> {
public:
    // The first 1040 bytes, copied out or in; the rest of the record is not touched.
    fixed_lang_details_rec32 LanguageDetails() const;
    void SetLanguageDetails(const fixed_lang_details_rec32& block);

    // The word-list tool's treatment of tags.
    uint8_t word_list_tag_treatment() const { return Get<uint8_t>(1040); }
    void Setword_list_tag_treatment(uint8_t value) { Set<uint8_t>(1040, value); }
    // 8-bit texts are read as UTF-8 and turned into UTF-16.
    bool must_use_unicode() const { return GetBool(1041); }
    void Setmust_use_unicode(bool value) { SetBool(1041, value); }
    // UTF-16 text is composed (NFC) before its kinds are computed.
    bool require_precomposed() const { return GetBool(1042); }
    void Setrequire_precomposed(bool value) { SetBool(1042, value); }
    bool middle_chars_in_numbers() const { return GetBool(1043); }
    void Setmiddle_chars_in_numbers(bool value) { SetBool(1043, value); }
    bool ignore_tags_on() const { return GetBool(1046); }
    void Setignore_tags_on(bool value) { SetBool(1046, value); }
    bool numbers_included() const { return GetBool(1047); }
    void Setnumbers_included(bool value) { SetBool(1047, value); }

    // The ignore-tag delimiter pairs (index 0 to 5): six start characters, then six end
    // characters; 0 means no delimiter.
    char16_t ignore_tag_start(int32_t index) const { return Get<char16_t>(IgnoreTagOffset(index)); }
    void Setignore_tag_start(int32_t index, char16_t c) { Set<char16_t>(IgnoreTagOffset(index), c); }
    char16_t ignore_tag_end(int32_t index) const { return Get<char16_t>(IgnoreTagOffset(index) + 12); }
    void Setignore_tag_end(int32_t index, char16_t c) { Set<char16_t>(IgnoreTagOffset(index) + 12, c); }
    // Ignore tags are in use when the first start and the first end character are both set.
    bool IgnoreTagsInUse() const { return ignore_tag_start(0) != 0 && ignore_tag_end(0) != 0; }

    // The text markers (TTextMarkerIndex): the marker as set (at most 99 characters, "auto" asks
    // for automatic detection) and its automatic flag.
    UnicodeString marker_text(int32_t marker) const {
        return GetWideText(MarkerOffset(marker), kTextMarkerChars);
    }
    void Setmarker_text(int32_t marker, UnicodeStringView text) {
        SetWideText(MarkerOffset(marker), kTextMarkerChars, text);
    }
    bool marker_auto(int32_t marker) const { return GetBool(MarkerOffset(marker) + 201); }
    void Setmarker_auto(int32_t marker, bool value) { SetBool(MarkerOffset(marker) + 201, value); }

private:
    static std::size_t IgnoreTagOffset(int32_t index) {
        if (index < 0 || index >= kIgnoreTagPairs)
            throw std::out_of_range("ignore-tag pair index outside 0..5");
        return 1048 + 2 * static_cast<std::size_t>(index);
    }
    static std::size_t MarkerOffset(int32_t marker) {
        if (marker < 0 || marker >= kTextMarkerCount)
            throw std::out_of_range("text marker index outside 0..7");
        return 1072 + kTextMarkerEntrySize * static_cast<std::size_t>(marker);
    }
};
static_assert(sizeof(textsett_rec32) == kTextSettingsSize);

// The settings a new installation starts from: English (United States, LCID 1033), code page
// 1252, hyphens and apostrophes inside words, numbers not counted as words, "<" ">" ignore tags,
// sentence ends found automatically.
textsett_rec32 DefaultTextSettings();

} // namespace phrasel
