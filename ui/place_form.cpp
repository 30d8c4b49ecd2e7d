/*
 * Works out where one window goes next to another and moves it there; it also resets spin boxes.
 * PlaceRectBeside picks left or right first and lines up the tops if the form fits there,
 * otherwise it goes above or below. PlaceFormBeside feeds it frame rectangles and the work area.
 */
#include "ui/place_form.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QSpinBox>
#include <QWidget>

namespace phrasel {

TScreenRect PlaceRectBeside(const TScreenRect& form, const TScreenRect& other, const TScreenRect& work_area) {
    TScreenRect placed = form;
    bool fits = false;
    // Room is measured from the work area's edges (its left and top are 0 on a single screen).
    if (work_area.Right() - other.Right() < other.Left - work_area.Left) {
        placed.Left = std::max(work_area.Left, other.Left - form.Width);
        fits = other.Left - form.Width >= work_area.Left;
    } else {
        // fits is judged before clamping. In a work area from 0 to 1000, with other from 300 to
        // 700 and a form 400 wide, Left is clamped to 600 and would overlap other, so fits is
        // false.
        placed.Left = std::min(work_area.Right() - form.Width, other.Right());
        fits = work_area.Right() - form.Width >= other.Right();
    }
    if (fits) {
        placed.Top = other.Top;
    } else if (work_area.Bottom() - other.Bottom() < other.Top - work_area.Top) {
        placed.Top = std::max(work_area.Top, other.Top - form.Height);
    } else {
        placed.Top = std::min(work_area.Bottom() - form.Height, other.Bottom());
    }
    return placed;
}

void PlaceFormBeside(QWidget* form, QWidget* other) {
    if (!form || !other || !other->isVisible())
        return;
    QScreen* screen = other->screen() ? other->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect f = form->frameGeometry();
    const QRect o = other->frameGeometry();
    const TScreenRect placed =
        PlaceRectBeside({f.x(), f.y(), f.width(), f.height()}, {o.x(), o.y(), o.width(), o.height()},
                        {area.x(), area.y(), area.width(), area.height()});
    form->move(placed.Left, placed.Top);
}

void ResetUpDownRange(QSpinBox* updown) {
    if (!updown)
        return;
    // The range comes first because setValue clamps to the range in force.
    updown->setRange(-10000, 10000);
    updown->setValue(0);
}

} // namespace phrasel
