#pragma once
// The base of every form of the program. A form is re-styled lazily: when it is activated while
// visible and the process-wide style (CurrentTMSStyle) differs from the style last applied to it,
// it records the style, ApplyStyleToForm colours it and its controls, and its virtual
// SetComponentStyle adds what the form colours itself. A new form has no style applied
// (kNoStyleApplied), so its first activation always styles it.

#include <cstdint>

#include <QWidget>

namespace phrasel {

// What a widget that colours itself for a style implements (forms, column list boxes).
class TTMSStylable {
public:
    virtual ~TTMSStylable() = default;
    virtual void SetComponentStyle(uint8_t AStyle) = 0;
};

class TTMSStylableForm : public QWidget, public TTMSStylable {
    Q_OBJECT
public:
    explicit TTMSStylableForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);

    // The style last applied; kNoStyleApplied before the first.
    uint8_t currentStyle() const { return fcurrentStyle; }
    // How many times the form has been styled (each change of style seen on an activation).
    int32_t StylingsApplied() const { return fStylingsApplied; }

    // On activation: styles the form when it is visible and the process style has changed.
    void ActivateEuzinho();
    // Base behaviour: the form's background takes the style's control colour.
    void SetComponentStyle(uint8_t AStyle) override;

protected:
    bool event(QEvent* event) override;

private:
    uint8_t fcurrentStyle;
    int32_t fStylingsApplied = 0;
};

// Colours the form and its controls for a style: the form's palette, a stylable form's own
// SetComponentStyle, then every control, depth first, by its class (list boxes, memos and panels
// the control colour and the font colour; tree lists also their header; status bars the control
// colour; column list boxes their own SetComponentStyle).
void ApplyStyleToForm(QWidget* form, uint8_t style);

} // namespace phrasel
