#pragma once
// The real main window for a test, offscreen: the program's start-up duties, a scripted dialog
// service that records what the window asked or said, and the window shown at 1000 by 600 (or
// the size a test set gives) over the small fixture corpus (kCorpus). TearDown lets the result go
// and undoes the start-up. A test set that keeps settings of its own reads and restores them in
// AfterStartUp and BeforeStartUpEnds, while the start-up's settings are in place.

#include <QApplication>
#include <QSize>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "shell/main_window_start_up.h"

namespace phrasel::testing_support {

inline const std::filesystem::path kMainWindowCorpus =
    std::filesystem::path(PHRASEL_FIXTURES_DIR) / "driver" / "corpus";

class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture() = default;
    explicit MainWindowFixture(QSize size) : window_size(size) {}

    void SetUp() override {
        start_up = std::make_unique<TMainWindowStartUp>();
        AfterStartUp();
        auto service = std::make_unique<TScriptedDialogService>();
        dialogs = service.get();
        SetDialogService(std::move(service));
        window = std::make_unique<TFormPhrasel>();
        window->resize(window_size);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        window->Files().CloseData(true);
        window.reset();
        SetDialogService(nullptr);
        BeforeStartUpEnds();
        start_up.reset();
    }
    // Run once the start-up duties are done, before the window is made.
    virtual void AfterStartUp() {}
    // Run once the window is gone, before the start-up is undone.
    virtual void BeforeStartUpEnds() {}
    // What the window asked or said, one a line, for a failure's message.
    std::string Asked() const {
        std::string text;
        for (const auto& asked : dialogs->Asked)
            text += UnicodeToUTF8(asked.Request.Text) + "\n";
        return text;
    }

    const QSize window_size{1000, 600};
    std::unique_ptr<TMainWindowStartUp> start_up;
    TScriptedDialogService* dialogs = nullptr;
    std::unique_ptr<TFormPhrasel> window;
};

} // namespace phrasel::testing_support
