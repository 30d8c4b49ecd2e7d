#pragma once
// Placing a form beside another inside the desktop's work area: to the other's right when there
// is more room there than to its left, else to its left; when the chosen side has no room for the
// whole form, below the other form when there is more room below than above, else above. The
// arithmetic (PlaceRectBeside) is plain; PlaceFormBeside applies it to two windows.

#include <cstdint>

class QSpinBox;
class QWidget;

namespace phrasel {

struct TScreenRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Right() const { return Left + Width; }
    int32_t Bottom() const { return Top + Height; }
};

// Where form goes beside other inside work_area: the form's rectangle moved.
TScreenRect PlaceRectBeside(const TScreenRect& form, const TScreenRect& other, const TScreenRect& work_area);

// Moves form beside other inside the work area of other's screen; nothing when other is not
// visible. Frame geometries are used, so window frames do not overlap.
void PlaceFormBeside(QWidget* form, QWidget* other);

// An up-down control back to its full range, -10000..10000, at 0.
void ResetUpDownRange(QSpinBox* updown);

} // namespace phrasel
