#pragma once
// Visual styles: the one process-wide style number and the colours of each style. Headless: the
// tables are plain functions of the style number, which the form base, the column list box, the
// status bar and (later) the grids turn into Qt palettes.
//
// A style number runs 0..23; kNoStyleApplied (24) marks a form that has not been styled yet, and
// every number from 24 up has the colours of the table's last row. The program starts with style
// 14; the main window later sets the user's choice (the settings' office style number less one, at
// least 0).
//
// Colours are TColor values ($BBGGRR). Two values are not colours but the system colours of the
// button face and of the selection (kColourButtonFace, kColourHighlight); ResolvedColour in
// ui/style_palettes.h turns them into the colours of the current Qt palette.

#include <cstdint>

#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

// The number of visual styles; also the style of a form that has not been styled yet.
inline constexpr uint8_t kVisualStyleCount = 24;
inline constexpr uint8_t kNoStyleApplied = 24;
// The style at start-up.
inline constexpr uint8_t kStartUpStyle = 14;

// System colours: bit 31 set, the low byte naming the colour.
inline constexpr TColor kColourButtonFace = 0x8000000F;
inline constexpr TColor kColourHighlight = 0x8000000D;
inline constexpr bool IsSystemColour(TColor colour) {
    return (colour & 0x80000000u) != 0;
}

// The process-wide style, 14 at start-up.
uint8_t CurrentTMSStyle();
void SetCurrentTMSStyle(uint8_t style);
// The style from the settings' office style number (1-based; 0 or less gives style 0).
uint8_t StyleFromOfficeStyleNumber(int32_t office_style_number);
// Style 14 again (for tests).
void ResetVisualStyleForTests();

// Our own name of a style ("Blue", "Silver", ...), for the settings and the documentation; styles
// from 24 up are "Plain".
UnicodeStringView StyleName(uint8_t style);

// The colour tables. The grids use the two gradient colours for their fixed cells; the header
// colours serve the column list box headers; the control colour is the background of forms,
// memos, list boxes and status bars; the check-list header colours are also the selection colours
// of column list boxes.
TColor StyleGradientFromColour(uint8_t style);
TColor StyleGradientToColour(uint8_t style);
TColor StyleHeaderTextColour(uint8_t style);
TColor StyleHeaderColour(uint8_t style);
TColor StyleControlColour(uint8_t style);
TColor StyleCheckListHeaderTextColour(uint8_t style);
TColor StyleCheckListHeaderColour(uint8_t style);
// Black for every style.
TColor StyleFontColour(uint8_t style);

// The contrast ratio of two colours ($BBGGRR) as the web's accessibility guidelines define it,
// from 1 (the same) to 21 (black on white).
double ContrastRatio(TColor a, TColor b);
// The least contrast text needs against its background (the guidelines' level AA).
inline constexpr double kReadableContrast = 4.5;
// text when it reads on background (kReadableContrast), else black or white, whichever contrasts
// more. The tables keep their colours; what is drawn with them uses this, so that a selection or a
// heading stays readable in every style.
TColor ReadableTextColour(TColor text, TColor background);

} // namespace phrasel
