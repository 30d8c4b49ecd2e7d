// The program entry of phrasel: the start-up duties, the Qt application, the dialog service and
// the yield hook, then the main window and the event loop.

#include <memory>

#include <QApplication>

#include "app/main_window.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "shell/command_line.h"
#include "shell/crash_report.h"
#include "shell/main_window_start_up.h"
#include "ui/qt_dialog_service.h"
#include "ui/quit_signals.h"
#include "ui/yield_hook.h"

int main(int argc, char** argv) {
    using namespace phrasel;
    InstallCrashHandlers();
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("phrasel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Phrasel"));
    QApplication::setDesktopFileName(QStringLiteral("phrasel"));
    TMainWindowStartUp start_up;
    SetDialogService(std::make_unique<TQtDialogService>());
    InstallQtYieldHook();
    int result = 0;
    {
        TFormPhrasel window(CommandLineParameters(argc, argv));
        // Started with nothing to open or run, the program offers the getting-started wizard.
        window.SetWizardAtStart(true);
        window.show();
        // The session's quit (SIGTERM, or Ctrl+C in the terminal) closes the window as Exit does:
        // a changed result is offered for saving and the window's place is kept.
        InstallQuitOnSignals([&window] {
            if (window.close())
                QApplication::quit();
        });
        result = QApplication::exec();
        RemoveQuitOnSignals();
    }
    SetYieldHook({});
    SetDialogService(nullptr);
    return result;
}
