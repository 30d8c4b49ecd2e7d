#pragma once
// The user's language font (the text settings' character set, size and face name) applied to the
// controls of a form by their class. A control that has no font of its own (it shows its parent's,
// Qt's WA_SetFont clear) keeps it, except that labels are always made transparent. Memos and tree
// lists get the size too, at least 8 points; edits and combo boxes only the face; a spin box with a
// non-zero "tag" property gets the size. Every font also takes the text colour of the colour
// scheme. Qt chooses glyphs by script itself, so the character set is kept but not applied.

#include <cstdint>

#include "platform/settings_records.h"
#include "platform/types.h"

class QWidget;

namespace phrasel {

class textsett_rec32;

struct TLanguageFontRec {
    uint8_t Charset = 0;
    uint8_t Size = 0; // points
    UnicodeString Name;
};

inline constexpr int32_t kMinimumFontPoints = 8;

TLanguageFontRec LanguageFontOf(const textsett_rec32& settings);

// The font applied to component and every widget it owns.
void ApplyLanguageFontToComponents(QWidget* component, const TLanguageFontRec& font, TColor text_colour);
// The same for every top-level widget of the application.
void ApplyLanguageFontToAllForms(const TLanguageFontRec& font, TColor text_colour);

} // namespace phrasel
