// Tests of placing a form beside another inside the work area.

#include "ui/place_form.h"

#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

namespace phrasel {
namespace {

TEST(PlaceRectBeside, FourCases) {
    const TScreenRect area{0, 0, 1000, 800};
    struct TCase {
        const char* name;
        TScreenRect form, other;
        int32_t left, top;
    } cases[] = {
        // More room right of the other form, and the form fits there.
        {"right", {0, 0, 200, 100}, {100, 50, 300, 300}, 400, 50},
        // More room left of it, and the form fits there.
        {"left", {0, 0, 200, 100}, {600, 70, 300, 300}, 400, 70},
        // Fits on neither side, more room below: below it.
        {"below", {0, 0, 500, 100}, {300, 100, 400, 300}, 500, 400},
        // Fits on neither side, more room above: above it.
        {"above", {0, 0, 500, 100}, {300, 450, 400, 300}, 500, 350},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TScreenRect placed = PlaceRectBeside(c.form, c.other, area);
        EXPECT_EQ(placed.Left, c.left);
        EXPECT_EQ(placed.Top, c.top);
        EXPECT_EQ(placed.Width, c.form.Width);
        EXPECT_EQ(placed.Height, c.form.Height);
    }
}

TEST(PlaceRectBeside, StaysInsideTheWorkArea) {
    // Left of an other form at the left edge, too tall to go above or below.
    const TScreenRect placed = PlaceRectBeside({0, 0, 300, 900}, {50, 10, 900, 780}, {0, 0, 1000, 800});
    EXPECT_EQ(placed.Left, 700);
    EXPECT_EQ(placed.Top, -100); // the form is taller than the work area: its bottom stays inside
    const TScreenRect offset = PlaceRectBeside({0, 0, 200, 100}, {1500, 60, 300, 300}, {1000, 0, 1000, 800});
    EXPECT_EQ(offset.Left, 1300); // a second screen's work area starts at 1000
    EXPECT_EQ(offset.Top, 60);
}

TEST(PlaceFormBeside, InvisibleOtherLeavesTheFormWhereItIs) {
    QWidget form;
    QWidget other;
    form.move(10, 20);
    PlaceFormBeside(&form, &other);
    EXPECT_EQ(form.pos(), QPoint(10, 20));
    PlaceFormBeside(&form, nullptr);
    EXPECT_EQ(form.pos(), QPoint(10, 20));
}

TEST(PlaceFormBeside, VisibleOtherMovesTheForm) {
    QWidget other;
    other.setGeometry(100, 100, 200, 200);
    other.show();
    QWidget form;
    form.resize(150, 150);
    PlaceFormBeside(&form, &other);
    EXPECT_EQ(form.frameGeometry().left(), other.frameGeometry().right() + 1);
    EXPECT_EQ(form.frameGeometry().top(), other.frameGeometry().top());
}

TEST(ResetUpDownRange, FullRangeAtZero) {
    QSpinBox updown;
    updown.setRange(1, 5);
    updown.setValue(4);
    ResetUpDownRange(&updown);
    EXPECT_EQ(updown.minimum(), -10000);
    EXPECT_EQ(updown.maximum(), 10000);
    EXPECT_EQ(updown.value(), 0);
    ResetUpDownRange(nullptr);
}

} // namespace
} // namespace phrasel
