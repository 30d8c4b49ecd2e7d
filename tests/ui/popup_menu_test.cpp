// Tests of the popup menu on Qt: actions made from the window's popup models, a chosen action
// clicking its item, captions taken again before the menu shows, and the entries' shortcuts
// winning over the window's own on the widget the popup is attached to.

#include "ui/popup_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "shell/popup_menus.h"
#include "ui/qt_strings.h"

namespace phrasel {
namespace {

class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (TMenuItem* menu :
             {&fMenus.PopupMenuSourceText, &fMenus.PopupMenuStatusBar, &fMenus.PopupMenuLastFile})
            for (const auto& item : menu->Items)
                item->OnClick = [this](TMenuItem& sender) { fClicked.push_back(sender.Name); };
    }

    TWindowPopupMenus fMenus;
    std::vector<UnicodeString> fClicked;
};

TEST_F(PopupMenuTest, ActionsCarryTheEntriesAndClickTheirItems) {
    TPopupMenu menu(fMenus.PopupMenuSourceText);
    EXPECT_EQ(menu.objectName(), QStringLiteral("PopupMenuSourceText"));
    struct TCase {
        const char* name;
        const char* text;
        const char* keys;
    };
    // Each caption with an access key of its own in the popup.
    const std::vector<TCase> cases = {{"PopupSave", "&Save", ""},
                                      {"PopupPrint", "&Print", ""},
                                      {"PopupCopy1", "&Copy ", ""},
                                      {"Next1", "&next", "Ctrl+N"},
                                      {"Previous1", "p&revious", "Ctrl+P"},
                                      {"PopupGreyTags", "&grey markup", ""},
                                      {"Removemarkup1", "clear &markup", ""}};
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(actions[static_cast<qsizetype>(i)]->objectName(), QString::fromUtf8(cases[i].name));
        EXPECT_EQ(actions[static_cast<qsizetype>(i)]->text(), QString::fromUtf8(cases[i].text));
        EXPECT_EQ(actions[static_cast<qsizetype>(i)]->shortcut(),
                  QKeySequence(QString::fromUtf8(cases[i].keys), QKeySequence::PortableText));
    }
    menu.ActionOfItem(*fMenus.Previous1)->trigger();
    menu.ActionOfItem(*fMenus.PopupSave)->trigger();
    EXPECT_EQ(fClicked, (std::vector<UnicodeString>{u"Previous1", u"PopupSave"}));

    TPopupMenu status(fMenus.PopupMenuStatusBar);
    std::vector<QString> texts;
    for (QAction* action : status.actions())
        texts.push_back(action->text());
    EXPECT_EQ(texts, (std::vector<QString>{"&Find", "&Set", "&Edit"}));
    EXPECT_EQ(status.ActionOfItem(*fMenus.Next1), nullptr);
}

TEST_F(PopupMenuTest, CaptionsChangedByHandlersShowTheNextTimeTheMenuOpens) {
    TPopupMenu menu(fMenus.PopupMenuLastFile);
    fMenus.Lastfile1->Caption = u"/home/user/results/time.conc";
    // What QMenu signals just before it shows (the offscreen platform cannot grab the keyboard
    // for a real popup).
    emit menu.aboutToShow();
    EXPECT_EQ(menu.ActionOfItem(*fMenus.Lastfile1)->text(), QStringLiteral("/&home/user/results/time.conc"));

    fMenus.Lastfile1->Visible = false;
    menu.Refresh();
    EXPECT_FALSE(menu.ActionOfItem(*fMenus.Lastfile1)->isVisible());
}

TEST_F(PopupMenuTest, AttachedWidgetTakesTheEntriesKeysBeforeTheWindowsShortcuts) {
    QMainWindow window;
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    auto* view = new QPlainTextEdit(central);
    view->setPlainText(QStringLiteral("The cat sat."));
    auto* other = new QLineEdit(central);
    layout->addWidget(view);
    layout->addWidget(other);
    window.setCentralWidget(central);
    int window_new = 0;
    auto* new_action = new QAction(QStringLiteral("New..."), &window);
    new_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    window.addAction(new_action);
    QObject::connect(new_action, &QAction::triggered, [&] { ++window_new; });

    TPopupMenu menu(fMenus.PopupMenuSourceText, &window);
    menu.AttachShortcutsTo(*view);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    view->setFocus();
    QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(fClicked, (std::vector<UnicodeString>{u"Next1", u"Previous1"}));
    EXPECT_EQ(window_new, 0);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("The cat sat."));

    // Elsewhere in the window Ctrl+N is the window's again; a key no entry has is the view's.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(window_new, 1);
    EXPECT_EQ(fClicked.size(), 2u);
    fMenus.Next1->Visible = false;
    view->setFocus();
    QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(window_new, 2);
    EXPECT_EQ(fClicked.size(), 2u);
}

} // namespace
} // namespace phrasel
