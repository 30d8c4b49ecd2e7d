// The extra text grid window: the favourite fonts at creation, the style's colours and the grid.
#include "ui/extra_text_grid_window.h"

#include <QVBoxLayout>

#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "shell/controller_link.h"
#include "shell/favourite_langs.h"
#include "text/language_details.h"
#include "ui/qt_strings.h"
#include "ui/style_palettes.h"
#include "ui/text_line_grid_widget.h"
#include "ui/visual_styles.h"

namespace phrasel {

namespace {

// Shows lines of text in a grid window, using the current language settings and the colours of the
// current style. Addlines hands the lines to the model, points the grid at the model's array and
// then tells the widget. Whenever the model's lines are cleared or replaced, the grid is first
// moved to fEmpty, so it is not set on an array that is being changed.
TColor AsTColor(const QColor& c) {
    // Red goes in the lowest byte and blue in the third: red 255, green 128, blue 0 gives
    // 0x000080FF.
    return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) |
           (static_cast<TColor>(c.blue()) << 16);
}

TExtraGridStyleColours CurrentStyleColours() {
    const uint8_t style = CurrentTMSStyle();
    TExtraGridStyleColours c;
    c.selection_background = AsTColor(ResolvedColour(StyleCheckListHeaderColour(style)));
    // The background is passed in to be compared with the text colour, so it has to be set first.
    c.selection_text = ReadableTextColour(AsTColor(ResolvedColour(StyleCheckListHeaderTextColour(style))),
                                          c.selection_background);
    c.normal_background = 0x00FFFFFF;
    c.normal_text = AsTColor(ResolvedColour(StyleFontColour(style)));
    return c;
}

} // namespace

TFormTextStringGridExtra::TFormTextStringGridExtra(QWidget* parent) : TTMSStylableForm(parent, Qt::Window) {
    fWidget = new TTextLineGridWidget(fGrid, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fWidget);
    resize(640, 240);

    std::vector<UnicodeString> names;
    for (const TLanguageNameEntry& e : AllInstalledLanguages().ListOfAllNames())
        names.push_back(e.name);
    TFavouriteLangs& langs = FavouriteLangs();
    // Read once, when the window is made; if the read fails the model keeps the favourite fonts it
    // started with.
    if (langs.ReadAllFavouritesFromFile(GetUserReadWriteFolder() + UnicodeString(kLanguageChoicesIni), names))
        fModel.FavouriteFonts = FavouriteFontsOf(langs);
}

TFormTextStringGridExtra::~TFormTextStringGridExtra() {
    fGrid.SetupTheStrings(fEmpty, false);
    fModel.ClearLines();
}

void TFormTextStringGridExtra::ClearLines() {
    fGrid.SetupTheStrings(fEmpty, false);
    fModel.ClearLines();
    fWidget->GridChanged();
}

void TFormTextStringGridExtra::Addlines(const std::vector<UnicodeString>& lines, UnicodeStringView caption) {
    fGrid.SetupTheStrings(fEmpty, false);
    textsett_rec32 settings;
    // Fetched on every call, so new lines follow settings changed since the last ones.
    GetTextSettings(settings);
    fModel.Addlines(lines, caption, settings.LanguageDetails(), global_colours_and_typefaces(),
                    CurrentStyleColours());
    setWindowTitle(ToQString(fModel.Caption()));
    fGrid.SetupTheStrings(fModel.AStringArray(), false);
    fWidget->GridChanged();
}

TFormTextStringGridExtra& ExtraTextGridWindow() {
    // Made on the first call, which must come after the QApplication exists. Held by pointer, so
    // it is not destroyed with the static objects at exit.
    static TFormTextStringGridExtra* window = new TFormTextStringGridExtra;
    return *window;
}

} // namespace phrasel
