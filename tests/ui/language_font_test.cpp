// Tests of applying the language font to a form's controls.

#include "ui/language_font.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/text_settings_rec.h"
#include "ui/style_palettes.h"

namespace phrasel {
namespace {

// Checks which controls take the language font, and how much of it, when
// ApplyLanguageFontToComponents is run on a form. One test reads the font record out of text
// settings; the others pass charset, size and name straight in and compare the controls with
// values set or saved beforehand. kBlue holds blue in the high byte, the reverse of Qt's 0xRRGGBB
// order, so the expected colour goes through ResolvedColour.
constexpr TColor kBlue = 0xFF0000;

TEST(LanguageFont, ComesFromTheTextSettings) {
    textsett_rec32 settings;
    settings.Setfont_charset(204);
    settings.Setfont_size(11);
    settings.Setfont_name(u"DejaVu Serif");
    const TLanguageFontRec font = LanguageFontOf(settings);
    EXPECT_EQ(font.Charset, 204);
    EXPECT_EQ(font.Size, 11);
    EXPECT_EQ(font.Name, u"DejaVu Serif");
}

TEST(LanguageFont, ByClassOfControl) {
    QWidget form;
    auto* memo = new QPlainTextEdit(&form);
    memo->setFont(QFont(QStringLiteral("DejaVu Sans"), 12)); // a font of its own
    auto* inherited_memo = new QPlainTextEdit(&form);
    auto* label = new QLabel(QStringLiteral("inherited"), &form);
    label->setAutoFillBackground(true);
    auto* own_label = new QLabel(QStringLiteral("own"), &form);
    own_label->setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    auto* edit = new QLineEdit(&form);
    auto* spin = new QSpinBox(&form);
    // This tagged control ends with the 6 points as given, with neither the memo's floor of 8 nor
    // the line edit's kept size.
    spin->setProperty("tag", 1);
    // Saved before the call, since the default size and family depend on the application font of
    // the machine.
    const int edit_size = edit->font().pointSize();
    const QString form_family = form.font().family();

    ApplyLanguageFontToComponents(&form, {0, 6, u"DejaVu Serif"}, kBlue);

    EXPECT_EQ(memo->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(memo->font().pointSize(), 8); // 6 points raised to 8
    EXPECT_EQ(memo->palette().color(QPalette::Text), ResolvedColour(kBlue));
    EXPECT_EQ(inherited_memo->font().family(), form_family);

    EXPECT_FALSE(label->autoFillBackground()); // only made transparent
    EXPECT_EQ(label->font().family(), form_family);
    EXPECT_EQ(own_label->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(own_label->font().pointSize(), 10);

    EXPECT_EQ(edit->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(edit->font().pointSize(), edit_size);
    EXPECT_EQ(spin->font().pointSize(), 6);
}

TEST(LanguageFont, LargerSizesStayAndEmptyNameKeepsTheFace) {
    QPlainTextEdit memo;
    memo.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    // The root passed in is itself the memo, so the call has to treat the root and not just its
    // children; 14 is above the floor of 8 and stays.
    ApplyLanguageFontToComponents(&memo, {0, 14, u""}, 0);
    EXPECT_EQ(memo.font().pointSize(), 14);
    EXPECT_EQ(memo.font().family(), QStringLiteral("DejaVu Sans"));
}

} // namespace
} // namespace phrasel
