/*
 * Copies the language block between the text settings record and a record of its own, and fills a
 * fresh settings record with defaults through the field setters.
 */
#include "platform/text_settings_rec.h"

#include <cstring>

namespace phrasel {

fixed_lang_details_rec32 textsett_rec32::LanguageDetails() const {
    fixed_lang_details_rec32 block;
    std::memcpy(block.Bytes(), Bytes(), kLanguageDetailsSize);
    return block;
}

void textsett_rec32::SetLanguageDetails(const fixed_lang_details_rec32& block) {
    // Also overwrites saved_flag and the bytes without a field.
    std::memcpy(Bytes(), block.Bytes(), kLanguageDetailsSize);
}

textsett_rec32 DefaultTextSettings() {
    textsett_rec32 r;
    r.SetLCID(0x0409);
    r.Setcodepage(1252);
    r.Setlanguage_name(u"English");
    r.Setfont_name(u"DejaVu Sans");
    r.Setfont_size(10);
    r.Setfont_charset(0);
    r.Sethyphens_separate_words(false);
    r.Setsymbols_as_characters(u"'");
    r.Setmiddle_chars_in_numbers(true);
    r.Setnumbers_included(false);
    r.Setignore_tags_on(true);
    // IgnoreTagsInUse looks at pair 0 alone, so both its characters are needed.
    r.Setignore_tag_start(0, u'<');
    r.Setignore_tag_end(0, u'>');
    r.Setmarker_text(tmSentenceEnd, u"auto");
    r.Setmarker_auto(tmSentenceEnd, true);
    return r;
}

} // namespace phrasel
