// The help viewer: pages opened through QDesktopServices and help contexts from widgets.

#include "ui/help_viewer.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include "shell/menu_data_module.h"
#include "ui/qt_strings.h"

namespace phrasel {

void SetHelpContext(QWidget& widget, int32_t context) {
    widget.setProperty(kHelpContextProperty, context);
}

// applicationDirPath needs an existing QCoreApplication; a viewer made before the application
// leaves the program folder as it was.
TDesktopHelpViewer::TDesktopHelpViewer() {
    if (QCoreApplication::instance())
        SetProgramFolder(FromQString(QCoreApplication::applicationDirPath()));
}

bool TDesktopHelpViewer::OpenManualPage(UnicodeStringView file_name) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(file_name)));
}

bool TDesktopHelpViewer::OpenAddress(UnicodeStringView address) {
    // StrictMode makes a malformed address invalid instead of repairing it. QUrl lower-cases the
    // scheme, so "HTTPS" passes the comparison, while an address without a scheme is refused.
    const QUrl url(ToQString(address), QUrl::StrictMode);
    // Only addresses a browser shows: nothing from the settings may start another program.
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http" && url.scheme() != u"file"))
        return false;
    return QDesktopServices::openUrl(url);
}

// Innermost widget first. A widget without the property adds 0, because an invalid QVariant
// converts to 0: a plain button in a form with context 1200 gives 0, 1200. A dialog's parent
// widget and its ancestors are added too.
std::vector<int32_t> HelpContextChain(const QWidget* widget) {
    std::vector<int32_t> chain;
    for (; widget; widget = widget->parentWidget())
        chain.push_back(widget->property(kHelpContextProperty).toInt());
    return chain;
}

int32_t GetTheBestHelpContext(const QPoint& global_position) {
    return BestHelpContext(HelpContextChain(QApplication::widgetAt(global_position)));
}

int32_t ContextHelpAt(QWidget& form, const QPoint& pos) {
    QWidget* under = form.childAt(pos);
    return BestHelpContext(HelpContextChain(under ? under : &form));
}

QMenu* SetContextMenuHelp(QWidget& form, TDataModuleQuillBench& module) {
    auto* menu = new QMenu(&form);
    menu->setObjectName(QStringLiteral("contextHelpMenu"));
    QAction* whats_this = menu->addAction(ToQString(kWhatsThisCaption));
    whats_this->setObjectName(QStringLiteral("WhatsThis1"));
    // The module is captured by reference and must outlive the form; the connection ends with the
    // form.
    QObject::connect(whats_this, &QAction::triggered, &form, [&module] { module.WhatsThis1Click(); });
    form.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&form, &QWidget::customContextMenuRequested, menu, [&form, &module, menu](const QPoint& pos) {
        // Stored before the menu opens: popup returns at once, and WhatsThis1Click runs later,
        // when the mouse has moved on to the menu.
        module.WhatsThisHelpContext = ContextHelpAt(form, pos);
        menu->popup(form.mapToGlobal(pos));
    });
    return menu;
}

} // namespace phrasel
