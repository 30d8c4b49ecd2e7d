/*
 * Holds the panels' contents and the routines that fill them. Every write goes through the model,
 * which calls OnChanged after each single step, so a routine touching several panels notifies the
 * view several times and shows it states in between. The helpers take a pointer, throw on null and
 * pass over panels that do not exist; the layout routine has to run first for the numbered panels
 * to be there.
 */
#include "ui/status_panels.h"

#include <stdexcept>

#include "platform/messages.h"

namespace phrasel {

namespace {

// Turns the pointer into a reference once, so that the helpers need no further null tests.
TStatusPanels& Checked(TStatusPanels* bar) {
    if (!bar)
        throw std::invalid_argument("status bar not assigned");
    return *bar;
}

UnicodeString FirstLetter(UnicodeStringView word) {
    // An empty word gives an empty text, since substr from position 0 is valid even then.
    return UnicodeString(word.substr(0, 1));
}

} // namespace

// A number out of range, negative ones included because the cast makes them huge, throws
// std::out_of_range before anything is changed or announced.
void TStatusPanels::Change(int32_t n, const std::function<void(TStatusPanel&)>& change) {
    change(fPanels.at(static_cast<size_t>(n)));
    Changed();
}

void TStatusPanels::EnsureCount(int32_t n) {
    // Without this test resize would cut off panels when n is below the present count.
    if (Count() >= n)
        return;
    fPanels.resize(static_cast<size_t>(n));
    Changed();
}

void TStatusPanels::SetShowHints(bool on) {
    fShowHints = on;
    Changed();
}

void TStatusPanels::Changed() {
    if (OnChanged)
        OnChanged();
}

void SetStatusPanelText(TStatusPanels* bar, UnicodeStringView text, int32_t n) {
    TStatusPanels& panels = Checked(bar);
    if (n < 0 || n >= panels.Count())
        return;
    panels.Change(n, [&](TStatusPanel& panel) { panel.Text = UnicodeString(text); });
}

void LayOutStatusPanels(TStatusPanels* bar, int32_t ppi) {
    TStatusPanels& panels = Checked(bar);
    panels.SetShowHints(true);
    panels.EnsureCount(kStatusPanelCount);
    const int32_t quarter = ppi / 4;
    // In panel order. At 96 pixels per inch this gives 96, 96, 48, 96, four times 24, and 768.
    const int32_t widths[kStatusPanelCount] = {ppi,     ppi,     ppi / 2, ppi,    quarter,
                                               quarter, quarter, quarter, ppi * 8};
    for (int32_t n = 0; n < kStatusPanelCount; ++n) {
        panels.Change(n, [&](TStatusPanel& panel) {
            panel.Width = widths[n];
            if (n == kPanelTypeIn || n == kPanelSet) {
                panel.Hint = UnicodeString(n == kPanelTypeIn ? _QBTypeIn : _QBSet);
                panel.Centred = true;
                panel.Button = true;
            }
        });
    }
    // Runs over all panels, also those past the nine laid out above. At 96 pixels per inch the
    // limit is 24: a panel of exactly 24 is compact, while an extra one with the default width 50
    // becomes wide text.
    for (int32_t n = 0; n < panels.Count(); ++n)
        panels.Change(n, [&](TStatusPanel& panel) {
            panel.Style = panel.Width > quarter ? TPanelStyle::WideText : TPanelStyle::Compact;
        });
}

void ClearStatusPanels(TStatusPanels* bar) {
    TStatusPanels& panels = Checked(bar);
    for (int32_t n = 0; n < panels.Count(); ++n)
        panels.Change(n, [](TStatusPanel& panel) {
            panel.Text.clear();
            panel.Appearance = TPanelAppearance::Normal;
        });
}

void ShowKeyPressModePanels(TStatusPanels* bar, int32_t mode, bool highlight) {
    TStatusPanels& panels = Checked(bar);
    SetStatusPanelText(bar, FirstLetter(_QBTypeIn), kPanelTypeIn);
    SetStatusPanelText(bar, FirstLetter(_QBSet), kPanelSet);
    for (int32_t n : {kPanelTypeIn, kPanelSet}) {
        // Change would throw for a missing panel, whereas the text calls above skip it silently.
        if (n >= panels.Count())
            continue;
        // At most one of the two is marked. Mode 2 matches neither side, so both go back to
        // normal, as they do when highlight is false.
        const bool marked = highlight && ((n == kPanelTypeIn && mode == kKeyPressTypingIn) ||
                                          (n == kPanelSet && mode == kKeyPressSettingCategories));
        panels.Change(n, [&](TStatusPanel& panel) {
            panel.Appearance = marked ? TPanelAppearance::Highlighted : TPanelAppearance::Normal;
        });
    }
}

void ShowPlotStepPanels(TStatusPanels* bar, bool on) {
    TStatusPanels& panels = Checked(bar);
    for (int32_t n : {kPanelPlotBack, kPanelPlotForward}) {
        if (n >= panels.Count())
            continue;
        panels.Change(n, [&](TStatusPanel& panel) {
            // Text and button flag change in one step, so the view is not told of an arrow that
            // cannot be clicked.
            panel.Button = on;
            panel.Text = on ? UnicodeString(n == kPanelPlotBack ? u"<" : u">") : UnicodeString();
        });
    }
}

} // namespace phrasel
