/*
 * These tests pin the byte layout of a fixed-size settings record and the behaviour of its
 * accessors. KnownBytes holds a second copy of the layout, which the first and last tests use to
 * tell field bytes from the gaps between them. Records filled with repeatable noise show that a
 * setter leaves other bytes alone, and fresh records show exactly which bytes each setter writes.
 * The remaining tests cover text that is too long, indexes out of range and the leading language
 * block, which can be taken out and put back as a unit.
 */
#include "platform/text_settings_rec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace phrasel {
namespace {

// Keeps the low byte of each 32-bit draw. The generator's sequence is fixed by the C++ standard,
// so a seed gives the same bytes on each run and a failure can be repeated.
void FillRandom(uint8_t* bytes, size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(random());
}

// The bytes the record's fields occupy, as the layout table gives them.
std::array<bool, kTextSettingsSize> KnownBytes() {
    // The braces start every entry at false, so a byte no mark call reaches counts as unknown.
    std::array<bool, kTextSettingsSize> known{};
    // Marks the half-open range from offset to offset + width. Example: mark(4, 4) covers bytes 4
    // to 7, and byte 3 stays unknown. There is no bounds check, so a range must end within
    // kTextSettingsSize.
    auto mark = [&](size_t offset, size_t width) {
        for (size_t i = 0; i < width; ++i)
            known[offset + i] = true;
    };
    mark(0, 1);     // symbols_at_end
    mark(1, 1);     // symbols_at_start
    mark(2, 1);     // saved_flag
    mark(4, 4);     // LCID
    mark(45, 1);    // hyphens_separate_words
    mark(46, 2);    // codepage
    mark(50, 20);   // symbols_as_characters
    mark(330, 1);   // font_charset
    mark(331, 1);   // font_size
    // 202 bytes are 101 UTF-16 units, ending before byte 534. Bytes 534 and 535 stay unknown,
    // ahead of the next field at 536.
    mark(332, 202); // font_name
    mark(536, 4);   // custom_sort_entries
    mark(936, 102); // language_name
    mark(1040, 1);  // word_list_tag_treatment
    mark(1041, 1);  // must_use_unicode
    mark(1042, 1);  // require_precomposed
    mark(1043, 1);  // middle_chars_in_numbers
    mark(1046, 1);  // ignore_tags_on
    mark(1047, 1);  // numbers_included
    // Twelve two-byte units: six tag starts from 1048, then six tag ends from 1060.
    mark(1048, 24); // ignore_tags
    // Markers repeat every 204 bytes. Within one, bytes 0 to 199 are text and byte 201 is the
    // flag, while 200, 202 and 203 stay unknown. For m = 7 the text starts at 1072 + 1428 = 2500
    // and the flag is at 2701.
    for (size_t m = 0; m < 8; ++m) {
        mark(1072 + 204 * m, 200);     // marker_text
        mark(1072 + 204 * m + 201, 1); // marker_auto
    }
    return known;
}

// Sets every field to a value of its own.
void SetEveryField(textsett_rec32& r) {
    r.Setsymbols_at_end(true);
    // A false value matters over random bytes: the setter has to write it, not assume the byte is
    // already zero.
    r.Setsymbols_at_start(false);
    r.Setsaved_flag(1);
    r.SetLCID(0x0406);
    r.Sethyphens_separate_words(true);
    r.Setcodepage(1252);
    r.Setsymbols_as_characters(u"'_");
    r.Setfont_charset(186);
    r.Setfont_size(12);
    r.Setfont_name(u"Noto Sans");
    r.Setcustom_sort_entries(3);
    r.Setlanguage_name(u"Danish");
    r.Setword_list_tag_treatment(2);
    r.Setmust_use_unicode(true);
    r.Setrequire_precomposed(true);
    r.Setmiddle_chars_in_numbers(false);
    r.Setignore_tags_on(true);
    r.Setnumbers_included(true);
    for (int32_t i = 0; i < kIgnoreTagPairs; ++i) {
        // Adding to a char16_t gives an int, hence the cast. Index 5 gets 'f' as its start and 'F'
        // as its end, so a mixed-up index or side shows in the result.
        r.Setignore_tag_start(i, static_cast<char16_t>(u'a' + i));
        r.Setignore_tag_end(i, static_cast<char16_t>(u'A' + i));
    }
    for (int32_t m = 0; m < kTextMarkerCount; ++m) {
        r.Setmarker_text(m, UnicodeString(u"<m") + static_cast<char16_t>(u'0' + m) + u">");
        // Odd markers are switched on and even ones off, so neighbouring flags always differ.
        r.Setmarker_auto(m, m % 2 == 1);
    }
}

// Noise rather than zeros fills the gaps here, because a setter that wrongly cleared a gap would
// go unnoticed in a zeroed record.
TEST(TextSettingsRecordTest, UnknownBytesSurviveSettingEveryField) {
    textsett_rec32 r;
    FillRandom(r.Bytes(), kTextSettingsSize, 11);
    // The copy has to be taken between the filling and the setting, as it is the reference for the
    // gaps.
    std::vector<uint8_t> before(r.Bytes(), r.Bytes() + kTextSettingsSize);
    SetEveryField(r);

    const auto known = KnownBytes();
    for (size_t i = 0; i < kTextSettingsSize; ++i)
        if (!known[i]) {
            ASSERT_EQ(r.Bytes()[i], before[i]) << "unknown byte " << i << " changed";
        }

    // Reading starts only after all the setters have run, so a later setter that overlapped an
    // earlier field would spoil the value read here.
    EXPECT_TRUE(r.symbols_at_end());
    EXPECT_FALSE(r.symbols_at_start());
    EXPECT_EQ(r.saved_flag(), 1);
    EXPECT_EQ(r.LCID(), 0x0406u);
    EXPECT_TRUE(r.hyphens_separate_words());
    EXPECT_EQ(r.codepage(), 1252);
    EXPECT_EQ(r.symbols_as_characters(), u"'_");
    EXPECT_EQ(r.font_charset(), 186);
    EXPECT_EQ(r.font_size(), 12);
    EXPECT_EQ(r.font_name(), u"Noto Sans");
    EXPECT_EQ(r.custom_sort_entries(), 3);
    EXPECT_EQ(r.language_name(), u"Danish");
    EXPECT_EQ(r.word_list_tag_treatment(), 2);
    EXPECT_TRUE(r.must_use_unicode());
    EXPECT_TRUE(r.require_precomposed());
    EXPECT_FALSE(r.middle_chars_in_numbers());
    EXPECT_TRUE(r.ignore_tags_on());
    EXPECT_TRUE(r.numbers_included());
    EXPECT_EQ(r.ignore_tag_start(5), u'f');
    EXPECT_EQ(r.ignore_tag_end(0), u'A');
    // These three lines also tie the names to positions: "<m7>" needs tmSectionEnd to be 7,
    // tmSentenceEnd must be odd and tmParagraphStart even.
    EXPECT_EQ(r.marker_text(tmSectionEnd), u"<m7>");
    EXPECT_TRUE(r.marker_auto(tmSentenceEnd));
    EXPECT_FALSE(r.marker_auto(tmParagraphStart));
}

TEST(TextSettingsRecordTest, RandomRecordRoundTripsByteForByte) {
    textsett_rec32 r;
    FillRandom(r.Bytes(), kTextSettingsSize, 12);
    textsett_rec32 copy;
    std::memcpy(copy.Bytes(), r.Bytes(), kTextSettingsSize);
    EXPECT_TRUE(copy == r);
    // Writing back the numbers and the language block that were read changes no byte either.
    copy.SetLCID(copy.LCID());
    // Only numbers and the block go back through their setters. A Boolean could not be relied on
    // here, since a random byte such as 7 is lost once it has been read as true.
    copy.Setcodepage(copy.codepage());
    copy.Setcustom_sort_entries(copy.custom_sort_entries());
    copy.Setsaved_flag(copy.saved_flag());
    copy.SetLanguageDetails(copy.LanguageDetails());
    EXPECT_EQ(std::memcmp(copy.Bytes(), r.Bytes(), kTextSettingsSize), 0);
}

TEST(TextSettingsRecordTest, FieldsLieAtTheirOffsets) {
    // One setter call with the bytes it must leave behind. The lambdas capture nothing, which is
    // what lets them convert to the plain function pointer.
    struct TRow {
        const char* field;
        void (*set)(textsett_rec32&);
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Multi-byte numbers are expected with the low byte first: 1252 is 0x04E4, so E4 then 04, and
    // -2 is FE FF FF FF. Text rows leave out the terminator, because bytes outside the listed ones
    // are checked for zero anyway.
    const std::vector<TRow> rows = {
        {"symbols_at_end", [](textsett_rec32& r) { r.Setsymbols_at_end(true); }, 0, {1}},
        {"symbols_at_start", [](textsett_rec32& r) { r.Setsymbols_at_start(true); }, 1, {1}},
        {"saved_flag", [](textsett_rec32& r) { r.Setsaved_flag(1); }, 2, {1}},
        {"LCID", [](textsett_rec32& r) { r.SetLCID(0x12345678); }, 4, {0x78, 0x56, 0x34, 0x12}},
        {"hyphens_separate_words", [](textsett_rec32& r) { r.Sethyphens_separate_words(true); }, 45, {1}},
        {"codepage", [](textsett_rec32& r) { r.Setcodepage(1252); }, 46, {0xE4, 0x04}},
        {"symbols_as_characters",
         [](textsett_rec32& r) { r.Setsymbols_as_characters(u"'-"); },
         50,
         {0x27, 0, 0x2D, 0}},
        {"font_charset", [](textsett_rec32& r) { r.Setfont_charset(204); }, 330, {204}},
        {"font_size", [](textsett_rec32& r) { r.Setfont_size(11); }, 331, {11}},
        {"font_name", [](textsett_rec32& r) { r.Setfont_name(u"Ab"); }, 332, {'A', 0, 'b', 0}},
        {"custom_sort_entries",
         [](textsett_rec32& r) { r.Setcustom_sort_entries(-2); },
         536,
         {0xFE, 0xFF, 0xFF, 0xFF}},
        {"language_name", [](textsett_rec32& r) { r.Setlanguage_name(u"Da"); }, 936, {'D', 0, 'a', 0}},
        {"word_list_tag_treatment", [](textsett_rec32& r) { r.Setword_list_tag_treatment(3); }, 1040, {3}},
        {"must_use_unicode", [](textsett_rec32& r) { r.Setmust_use_unicode(true); }, 1041, {1}},
        {"require_precomposed", [](textsett_rec32& r) { r.Setrequire_precomposed(true); }, 1042, {1}},
        {"middle_chars_in_numbers", [](textsett_rec32& r) { r.Setmiddle_chars_in_numbers(true); }, 1043, {1}},
        {"ignore_tags_on", [](textsett_rec32& r) { r.Setignore_tags_on(true); }, 1046, {1}},
        {"numbers_included", [](textsett_rec32& r) { r.Setnumbers_included(true); }, 1047, {1}},
        {"ignore tag start 0", [](textsett_rec32& r) { r.Setignore_tag_start(0, u'<'); }, 1048, {'<', 0}},
        {"ignore tag start 5", [](textsett_rec32& r) { r.Setignore_tag_start(5, u'{'); }, 1058, {'{', 0}},
        {"ignore tag end 0", [](textsett_rec32& r) { r.Setignore_tag_end(0, u'>'); }, 1060, {'>', 0}},
        {"ignore tag end 5", [](textsett_rec32& r) { r.Setignore_tag_end(5, u'}'); }, 1070, {'}', 0}},
        {"marker 0 text",
         [](textsett_rec32& r) { r.Setmarker_text(0, u"<s>"); },
         1072,
         {'<', 0, 's', 0, '>', 0}},
        {"marker 0 auto", [](textsett_rec32& r) { r.Setmarker_auto(0, true); }, 1273, {1}},
        {"marker 7 text", [](textsett_rec32& r) { r.Setmarker_text(7, u"x"); }, 2500, {'x', 0}},
        {"marker 7 auto", [](textsett_rec32& r) { r.Setmarker_auto(7, true); }, 2701, {1}},
    };
    for (const auto& row : rows) {
        // A new record for each row keeps one setter's bytes out of the next row's check. The
        // comparison relies on a default-constructed record being all zeros.
        textsett_rec32 r;
        row.set(r);
        for (size_t i = 0; i < kTextSettingsSize; ++i) {
            // For codepage, at offset 46 with two bytes, i = 46 expects E4, i = 47 expects 04 and
            // i = 48 expects 0 again.
            const bool inside = i >= row.offset && i < row.offset + row.bytes.size();
            const uint8_t expected = inside ? row.bytes[i - row.offset] : 0;
            ASSERT_EQ(r.Bytes()[i], expected) << row.field << " byte " << i;
        }
    }
}

TEST(TextSettingsRecordTest, TextFieldsKeepTheirCapacity) {
    textsett_rec32 r;
    r.Setsymbols_as_characters(u"0123456789XYZ"); // all ten places, no terminator needed
    EXPECT_EQ(r.symbols_as_characters(), u"0123456789");
    // The field covers bytes 50 to 69, so 70 is the first byte beyond it.
    EXPECT_EQ(r.Get<uint8_t>(70), 0); // nothing written past the field
    // The 102 bytes hold 51 units. Unlike the symbols field, this one keeps the last unit for a
    // terminator, so 50 of the 80 characters remain. By the same rule a marker keeps 99 of its 100
    // units and the font name 100 of its 101.
    r.Setlanguage_name(UnicodeString(80, u'n'));
    EXPECT_EQ(r.language_name(), UnicodeString(50, u'n'));
    r.Setmarker_text(0, UnicodeString(150, u'm'));
    EXPECT_EQ(r.marker_text(0), UnicodeString(99, u'm'));
    // The flag lies just behind the marker's text and would be the one to suffer if the 150
    // characters ran on. The sort entry count below does the same duty for the font name.
    EXPECT_FALSE(r.marker_auto(0));
    r.Setfont_name(UnicodeString(120, u'f'));
    EXPECT_EQ(r.font_name(), UnicodeString(100, u'f'));
    EXPECT_EQ(r.custom_sort_entries(), 0);
}

// Markers run from 0 to 7 and tags from 0 to 5. Both the first index above and the first below a
// range are tried, on getters and setters alike.
TEST(TextSettingsRecordTest, IndexesOutsideTheirRangeThrow) {
    textsett_rec32 r;
    EXPECT_THROW(r.marker_text(8), std::out_of_range);
    EXPECT_THROW(r.Setmarker_auto(-1, true), std::out_of_range);
    EXPECT_THROW(r.ignore_tag_start(6), std::out_of_range);
    EXPECT_THROW(r.Setignore_tag_end(-1, u'>'), std::out_of_range);
}

TEST(TextSettingsRecordTest, LanguageBlockCopiesTheFirst1040Bytes) {
    textsett_rec32 r;
    FillRandom(r.Bytes(), kTextSettingsSize, 13);
    const fixed_lang_details_rec32 block = r.LanguageDetails();
    EXPECT_EQ(std::memcmp(block.Bytes(), r.Bytes(), kLanguageDetailsSize), 0);
    // The block reads its own LCID and language name, so these fields must sit at the same offsets
    // in both types.
    EXPECT_EQ(block.LCID(), r.LCID());
    EXPECT_EQ(block.language_name(), r.language_name());

    fixed_lang_details_rec32 other;
    FillRandom(other.Bytes(), kLanguageDetailsSize, 14);
    // Known values go in after the noise, which would otherwise overwrite them.
    other.SetLCID(0x041F);
    other.Setlanguage_name(u"Turkish");
    // Saved before the block is replaced, to prove that bytes from 1040 onwards are not touched by
    // it.
    std::vector<uint8_t> tail(r.Bytes() + kLanguageDetailsSize, r.Bytes() + kTextSettingsSize);
    r.SetLanguageDetails(other);
    EXPECT_EQ(std::memcmp(r.Bytes(), other.Bytes(), kLanguageDetailsSize), 0);
    EXPECT_EQ(std::memcmp(r.Bytes() + kLanguageDetailsSize, tail.data(), tail.size()), 0);
    EXPECT_EQ(r.LCID(), 0x041Fu);
    EXPECT_EQ(r.language_name(), u"Turkish");
}

TEST(TextSettingsRecordTest, DefaultSettingsAreEnglishWithTheUsualOptions) {
    const textsett_rec32 r = DefaultTextSettings();
    EXPECT_EQ(r.LCID(), 1033u);
    EXPECT_EQ(r.codepage(), 1252);
    EXPECT_EQ(r.language_name(), u"English");
    EXPECT_FALSE(r.font_name().empty());
    EXPECT_GT(r.font_size(), 0);
    EXPECT_FALSE(r.hyphens_separate_words());
    EXPECT_TRUE(r.IgnoreTagsInUse());
    EXPECT_EQ(r.ignore_tag_start(0), u'<');
    EXPECT_EQ(r.ignore_tag_end(0), u'>');
    EXPECT_TRUE(r.marker_auto(tmSentenceEnd));
    EXPECT_EQ(r.marker_text(tmSentenceEnd), u"auto");
    EXPECT_EQ(r.saved_flag(), 0);
    EXPECT_FALSE(r.must_use_unicode());
    // No unknown byte is set.
    const auto known = KnownBytes();
    // A default record is built from nothing, so its gaps have to be zero, whereas a record that
    // was loaded keeps whatever its gaps held.
    for (size_t i = 0; i < kTextSettingsSize; ++i)
        if (!known[i]) {
            ASSERT_EQ(r.Bytes()[i], 0) << i;
        }
}

} // namespace
} // namespace phrasel
