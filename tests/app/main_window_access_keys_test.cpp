// Every command of the real main window is reachable from the keyboard: over every menu of the
// menu bar, its submenus and the window's popups, with no document and with a concordance on
// each page, each shown item has an access key and no two items of one menu share one.

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "tests/app/main_window_fixture.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "shell/main_window_start_up.h"
#include "ui/menu_bar.h"
#include "ui/popup_menu.h"

namespace phrasel::testing_support {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = kMainWindowCorpus;

// Checks one menu's shown items and walks into its submenus; where names the menu. No two items
// share a key, and an item goes without one only when every letter and digit of its caption is
// another item's key.
void CheckMenu(const QList<QAction*>& actions, const std::string& where) {
    std::map<QString, QString> keys;
    std::vector<QString> keyless;
    for (QAction* action : actions) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        const QString text = action->text();
        if (text.isEmpty())
            continue;
        const QString key = QKeySequence::mnemonic(text).toString().toLower();
        if (key.isEmpty()) {
            keyless.push_back(text);
        } else {
            const auto [at, added] = keys.emplace(key.right(1), text);
            EXPECT_TRUE(added) << where << ": \"" << text.toStdString() << "\" and \"" << at->second.toStdString()
                               << "\" share " << key.toStdString();
        }
        if (QMenu* submenu = action->menu())
            CheckMenu(submenu->actions(), where + " > " + text.toStdString());
    }
    for (const QString& text : keyless)
        for (const QChar c : QString(text).replace(QStringLiteral("&&"), QStringLiteral("&"))) {
            if (c.toLatin1() != 0 && std::isalnum(static_cast<unsigned char>(c.toLatin1()))) {
                EXPECT_TRUE(keys.count(QString(c).toLower()))
                    << where << ": \"" << text.toStdString() << "\" could have had " << c.toLatin1();
            }
        }
}

class MainWindowAccessKeysTest : public MainWindowFixture {
protected:
    void CheckEveryMenu(const std::string& state) {
        CheckMenu(window->menuBar()->actions(), state + ": menu bar");
        CheckMenu(window->GridPopupMenu().actions(), state + ": grid popup");
        for (TPopupMenu* popup : {&window->SourceTextPopup(), &window->StatusBarPopup(), &window->LastFilePopup()}) {
            popup->Refresh();
            CheckMenu(popup->actions(), state + ": " + popup->objectName().toStdString());
        }
    }
};

TEST_F(MainWindowAccessKeysTest, EveryMenuGivesEachItemAKeyOfItsOwnOnEveryPage) {
    CheckEveryMenu("no document");
    ASSERT_GT(window->ChooseTextsOfFolder(UnicodeFromPath(kCorpus)), 0);
    ASSERT_TRUE(window->RunConcordance({u"time"}));
    for (int32_t page = 0; page < kMainPageCount; ++page) {
        window->Pager().setCurrentIndex(page);
        QApplication::processEvents();
        CheckEveryMenu("page " + window->Pager().tabText(page).toStdString());
    }
}

TEST_F(MainWindowAccessKeysTest, TheKeysChangeOnlyTheMarkOfTheCaptions) {
    QAction* open = window->MenuBinding().ActionOfCommand(3);
    ASSERT_NE(open, nullptr);
    QString text = open->text();
    EXPECT_EQ(text.remove(QLatin1Char('&')), QStringLiteral("Open..."));
    // The top menus are one menu whose initials differ: each is reached by its first letter.
    for (QAction* top : window->menuBar()->actions()) {
        if (!top->isVisible())
            continue;
        const QString caption = top->text();
        EXPECT_EQ(QKeySequence::mnemonic(caption).toString(),
                  QStringLiteral("Alt+") + QString(caption).remove(QLatin1Char('&')).left(1));
    }
}

} // namespace
} // namespace phrasel::testing_support
