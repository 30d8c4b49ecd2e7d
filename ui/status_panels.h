#pragma once
// The nine panels of the main window's status bar, as a plain model: their texts, widths, hints
// and looks. The status-bar widget (ui/status_bar.h) shows a TStatusPanels and repaints when it
// changes; the progress sink and the main window's routines write into it through the helpers
// below, so that what a panel shows is decided (and tested) without a screen.
//
// Panels, numbered from 0 (widths in screen pixels, PPI the pixels per inch):
//   0 this percent "n%" (the grids: entry count)   PPI
//   1 overall percent "n%" (the grids: row number)  PPI
//   2 short status text of the grids                PPI / 2
//   3 short progress message                         PPI
//   4 key-press mode "typing in" (a button)          PPI / 4
//   5 key-press mode "setting categories" (button)   PPI / 4
//   6 "<" plot step back (a button when on)          PPI / 4
//   7 ">" plot step forward (a button when on)       PPI / 4
//   8 long progress message                          PPI * 8

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"

namespace phrasel {

inline constexpr int32_t kStatusPanelCount = 9;
inline constexpr int32_t kPanelThisPercent = 0;
inline constexpr int32_t kPanelOverallPercent = 1;
inline constexpr int32_t kPanelGridStatus = 2;
inline constexpr int32_t kPanelShortMessage = 3;
inline constexpr int32_t kPanelTypeIn = 4;
inline constexpr int32_t kPanelSet = 5;
inline constexpr int32_t kPanelPlotBack = 6;
inline constexpr int32_t kPanelPlotForward = 7;
inline constexpr int32_t kPanelLongMessage = 8;

// The look of a panel's frame: wide panels show text, narrow ones are compact.
enum class TPanelStyle : uint8_t { Plain = 0, Compact = 1, WideText = 12 };
// The look of a panel's face: normal, or highlighted (the key-press mode in force).
enum class TPanelAppearance : uint8_t { Normal = 0, Highlighted = 1 };

// Key-press modes of the grids.
inline constexpr int32_t kKeyPressTypingIn = 0;
inline constexpr int32_t kKeyPressSettingCategories = 1;
inline constexpr int32_t kKeyPressEditingData = 2;

struct TStatusPanel {
    UnicodeString Text;
    int32_t Width = 50;
    UnicodeString Hint;
    bool Centred = false;
    bool Button = false; // clicks on it are reported
    TPanelStyle Style = TPanelStyle::Plain;
    TPanelAppearance Appearance = TPanelAppearance::Normal;
};

class TStatusPanels {
public:
    int32_t Count() const { return static_cast<int32_t>(fPanels.size()); }
    const TStatusPanel& Panel(int32_t n) const { return fPanels.at(static_cast<size_t>(n)); }
    // Changes a panel and tells the view; n must be below Count.
    void Change(int32_t n, const std::function<void(TStatusPanel&)>& change);
    // Adds panels until there are at least n.
    void EnsureCount(int32_t n);
    bool ShowHints() const { return fShowHints; }
    void SetShowHints(bool on);

    // Called after every change (the widget repaints).
    std::function<void()> OnChanged;

private:
    void Changed();

    std::vector<TStatusPanel> fPanels;
    bool fShowHints = false;
};

// Sets the text of panel n when n is below the panel count, else does nothing. A missing bar is a
// programming error: std::invalid_argument "status bar not assigned".
void SetStatusPanelText(TStatusPanels* bar, UnicodeStringView text, int32_t n);
// Hints on, at least nine panels, each with its width; panels 4 and 5 get their hint words,
// centred text and button behaviour; panels wider than PPI / 4 get the wide-text style, the others
// the compact one.
void LayOutStatusPanels(TStatusPanels* bar, int32_t ppi);
// Empties every panel and sets its appearance back to normal.
void ClearStatusPanels(TStatusPanels* bar);
// The first letters of the two key-press mode words in panels 4 and 5, both normal; with highlight
// panel 4 (typing in) or 5 (setting categories) is highlighted; editing data highlights neither.
void ShowKeyPressModePanels(TStatusPanels* bar, int32_t mode, bool highlight);
// Panels 6 and 7 become the "<" and ">" buttons (on) or empty non-buttons (off).
void ShowPlotStepPanels(TStatusPanels* bar, bool on);

} // namespace phrasel
