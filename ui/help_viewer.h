#pragma once
// The help viewer: the manual's pages and addresses opened in the desktop's browser through
// QDesktopServices (never a shell command), and the help context of a widget: its "helpContext"
// property, walked up through its parents to the best one (shell/help_topics.h). The context menu
// of a form offers "context help" for the widget under the mouse.

#include <cstdint>
#include <vector>

#include <QPoint>

#include "shell/help_topics.h"

class QMenu;
class QWidget;

namespace phrasel {

class TDataModuleQuillBench;

// The property that holds a widget's help context (an int; none or 0: its parent's).
inline constexpr char kHelpContextProperty[] = "helpContext";
void SetHelpContext(QWidget& widget, int32_t context);

class TDesktopHelpViewer : public THelpViewer {
public:
    // Tells the help topics the program's folder, where the installed manual is looked for.
    TDesktopHelpViewer();
    bool OpenManualPage(UnicodeStringView file_name) override;
    bool OpenAddress(UnicodeStringView address) override;
};

// The contexts of the widget and of each of its parents up to its window (empty for none).
std::vector<int32_t> HelpContextChain(const QWidget* widget);
// The best context of the widget at a global position (disabled widgets included); 1000 when no
// widget of the program is there.
int32_t GetTheBestHelpContext(const QPoint& global_position);

// The best context of the form's widget at a position of the form (the form's own when none).
int32_t ContextHelpAt(QWidget& form, const QPoint& pos);
// Makes a menu with the one item "context help" the form's context menu: it takes the best
// context of the widget under the mouse when it opens and shows help for it when chosen
// (module.WhatsThis1Click). Answers the menu (owned by the form).
QMenu* SetContextMenuHelp(QWidget& form, TDataModuleQuillBench& module);

} // namespace phrasel
