// Tests of the form base: styling on activation, once per change of style, and the colouring of
// a form's controls.

#include "ui/stylable_form.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/style_palettes.h"
#include "ui/styled_column_listbox.h"
#include "ui/visual_styles.h"

namespace phrasel {
namespace {

// A form that counts the calls of its own SetComponentStyle.
class TCountingForm : public TTMSStylableForm {
public:
    // Calls the base first, so the form is really styled and the record is made only after that
    // has returned.
    void SetComponentStyle(uint8_t AStyle) override {
        TTMSStylableForm::SetComponentStyle(AStyle);
        ++own_stylings;
        last_style = AStyle;
    }
    int own_stylings = 0;
    // Lies outside the range of uint8_t, so it cannot be mistaken for a style that was applied.
    int last_style = -1;
};

// The current style is shared by the whole program, so it is reset before and after each test; a
// style left set would change the start-up style the next one expects.
class StylableFormTest : public ::testing::Test {
protected:
    void SetUp() override { ResetVisualStyleForTests(); }
    void TearDown() override { ResetVisualStyleForTests(); }

    // Sends the activation straight to the form, so the tests do not depend on the window system
    // giving it the focus.
    static void Activate(QWidget* form) {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(form, &activate);
    }
};

TEST_F(StylableFormTest, FirstActivationAppliesTheStartUpStyle) {
    TCountingForm form;
    EXPECT_EQ(form.currentStyle(), kNoStyleApplied);
    form.show();
    Activate(&form);
    EXPECT_EQ(form.currentStyle(), 14);
    EXPECT_EQ(form.StylingsApplied(), 1);
    EXPECT_EQ(form.last_style, 14);
    EXPECT_EQ(form.palette().color(QPalette::Window), ResolvedColour(StyleControlColour(14)));
}

TEST_F(StylableFormTest, OneStylingPerChangeOfStyle) {
    TCountingForm form;
    form.show();
    Activate(&form);
    Activate(&form);
    EXPECT_EQ(form.StylingsApplied(), 1);
    SetCurrentTMSStyle(2);
    EXPECT_EQ(form.StylingsApplied(), 1); // nothing happens before the next activation
    Activate(&form);
    Activate(&form);
    // Four activations, two stylings: a repeat with the same style is ignored, and only the first
    // activation after a change counts.
    EXPECT_EQ(form.StylingsApplied(), 2);
    EXPECT_EQ(form.currentStyle(), 2);
    EXPECT_EQ(form.palette().color(QPalette::Window), ResolvedColour(0xCFF0EA));
}

TEST_F(StylableFormTest, HiddenFormIsNotStyled) {
    TCountingForm form;
    // The form has not been shown, so the activation is ignored and the form stays unstyled.
    Activate(&form);
    EXPECT_EQ(form.StylingsApplied(), 0);
    EXPECT_EQ(form.own_stylings, 0);
    EXPECT_EQ(form.currentStyle(), kNoStyleApplied);
}

TEST_F(StylableFormTest, ControlsAreColouredByClass) {
    // Set before the first activation, so the form goes straight to style 5.
    SetCurrentTMSStyle(5);
    TTMSStylableForm form;
    auto* layout = new QVBoxLayout(&form);
    // The controls have the form as parent, which deletes them.
    auto* memo = new QPlainTextEdit(&form);
    auto* list = new QListWidget(&form);
    auto* columns = new TStyledColumnListbox(&form);
    auto* bar = new QStatusBar(&form);
    auto* label = new QLabel(QStringLiteral("label"), &form);
    for (QWidget* w : std::initializer_list<QWidget*>{memo, list, columns, bar, label})
        layout->addWidget(w);
    form.show();
    Activate(&form);

    const QColor control = ResolvedColour(0xCFC6C1);
    EXPECT_EQ(memo->palette().color(QPalette::Base), control);
    EXPECT_EQ(list->palette().color(QPalette::Base), control);
    EXPECT_EQ(bar->palette().color(QPalette::Window), control);
    // Qt fills a child widget's background from its palette only with this flag on; without it the
    // Window colour would be set but not seen.
    EXPECT_TRUE(bar->autoFillBackground());
    EXPECT_EQ(columns->BackgroundColour(), control);
    EXPECT_EQ(columns->SelectedColour(), ResolvedColour(0xEBFDFF));
    EXPECT_EQ(columns->SelectedTextColour(), QColor(Qt::black));
    EXPECT_EQ(columns->TextColour(), QColor(Qt::black));
    EXPECT_FALSE(label->autoFillBackground()); // a label is not a panel
}

} // namespace
} // namespace phrasel
