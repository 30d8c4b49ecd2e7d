// Every ui test runs with a fresh home, on Qt's offscreen platform, with one QApplication for the
// whole program, the DejaVu font for the same text metrics everywhere, and a message handler that
// fails the test on a Qt warning.

#include <cstdlib>

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include "tests/support/temp_home_environment.h"

PHRASEL_TEMP_HOME_ENVIRONMENT("phrasel-ui-test");

namespace {

void FailOnQtWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    // The offscreen platform cannot size native windows to their hints; it says so once per window.
    if (message.contains(QStringLiteral("does not support propagateSizeHints")))
        return;
    // Nor can it raise a modal window it shows.
    if (message.contains(QStringLiteral("does not support raise()")))
        return;
    ADD_FAILURE() << "Qt: " << message.toStdString();
}

class TQtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        fApplication = new QApplication(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        qInstallMessageHandler(FailOnQtWarning);
    }
    void TearDown() override {
        qInstallMessageHandler(nullptr);
        delete fApplication;
        fApplication = nullptr;
    }

private:
    QApplication* fApplication = nullptr;
};

const ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtApplicationEnvironment);

} // namespace
