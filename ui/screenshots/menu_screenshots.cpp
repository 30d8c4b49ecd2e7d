// The menu bar's screenshots: each top menu open over an empty window, with the commands a
// concordance shows (and the File menu with no result open), and the customise dialog.

#include "ui/screenshots/menu_screenshots.h"

#include <QApplication>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>

#include "shell/command_sets.h"
#include "shell/menu_data_module.h"
#include "ui/customise_menus_dialog.h"
#include "ui/menu_bar.h"

namespace phrasel {

namespace {

using TSave = std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>;

// The window with the menu bar, and the open menu painted where it drops down.
bool SaveOpenMenu(QWidget& window, QMenuBar& bar, QMenu& menu, const std::filesystem::path& out,
                  const std::string& name, const TSave& save) {
    // The bar has to be laid out before actionGeometry is read, so the window is shown and its
    // pending events are handled first.
    window.show();
    QApplication::processEvents();
    const QRect title = bar.actionGeometry(menu.menuAction());
    // Making the menu's action the active one opens the menu; the events handled next let it
    // appear before it is grabbed.
    bar.setActiveAction(menu.menuAction());
    QApplication::processEvents();
    const bool ok = SaveWindowWithMenu(window, menu, bar.mapTo(&window, title.bottomLeft()), out, name, save);
    // The same window and bar serve for the next menu, so both are put back to a closed state.
    menu.hide();
    bar.setActiveAction(nullptr);
    window.hide();
    return ok;
}

} // namespace

bool SaveWindowWithMenu(QWidget& window, QMenu& menu, QPoint at, const std::filesystem::path& out,
                        const std::string& name, const TSave& save) {
    // An open menu is a window of its own and is missing from the grab of the window, so the two
    // are grabbed apart and put together.
    const QPixmap picture = window.grab();
    const QPixmap dropped = menu.grab();
    // Large enough for both: a 760 x 560 window with a 300 x 600 menu at (40, 22) gives 760 x 622.
    // The part outside the window stays white.
    QPixmap composed(std::max(picture.width(), at.x() + dropped.width()),
                     std::max(picture.height(), at.y() + dropped.height()));
    composed.fill(Qt::white);
    QPainter painter(&composed);
    painter.drawPixmap(0, 0, picture);
    painter.drawPixmap(at, dropped);
    painter.setPen(QColor(0x90, 0x90, 0x90));
    // drawRect with a thin pen reaches one pixel past the right and bottom of its rectangle, so
    // the frame is drawn one smaller to stay on the menu's edge.
    painter.drawRect(QRect(at, dropped.size()).adjusted(0, 0, -1, -1));
    // Painting must be over before the pixmap is handed to the label.
    painter.end();
    QLabel shown;
    shown.setPixmap(composed);
    shown.resize(composed.size());
    return save(shown, out, name);
}

bool RenderMenus(const std::filesystem::path& out, const TSave& save) {
    TDataModuleQuillBench module;
    QWidget window;
    window.setObjectName(QStringLiteral("emptyWindow"));
    window.resize(760, 560);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QMenuBar(&window);
    layout->setMenuBar(bar);
    auto* empty = new QWidget(&window);
    empty->setAutoFillBackground(true);
    layout->addWidget(empty);
    TMenuBarBinding binding(module, *bar);

    TVisibleCommands visible{};
    bool ok = true;
    // No grid gives the menus as they stand without a result. The picture has to be taken before
    // the next call sets the commands for a concordance.
    ApplyGridCommandSet(module.MainMenuDModule(), nullptr, false, visible, nullptr);
    ok = SaveOpenMenu(window, *bar, *binding.TopMenus()[0], out, "menu-no-result-file", save) && ok;

    TCommandSetGrid grid;
    grid.ListType = 10;
    ApplyGridCommandSet(module.MainMenuDModule(), &grid, true, visible, nullptr);
    const char* const names[] = {"file", "edit", "view", "compute", "settings", "windows", "help"};
    const auto menus = binding.TopMenus();
    // Menus and names are paired by position, and the loop stops at the shorter of the two.
    for (size_t i = 0; i < menus.size() && i < std::size(names); ++i)
        ok = SaveOpenMenu(window, *bar, *menus[i], out, std::string("menu-") + names[i], save) && ok;

    TCustomiseMenusDialog dialog(module);
    dialog.ChooseCommand(11);
    dialog.ShortcutEdit->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    ok = save(dialog, out, "customise-menus") && ok;
    return ok;
}

} // namespace phrasel
