#pragma once
// A fixture for the menu tests: a settings library of its own in a fresh folder, a scripted dialog
// service, and the runtime reset before and after.

#include <gtest/gtest.h>

#include <memory>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "tests/support/temp_home.h"

namespace phrasel::testing_support {

class TMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(
            UTF8ToUnicode((fFolder.Path() / "settings.ini").string()),
            UTF8ToUnicode((fFolder.Path() / "handover.ini").string())));
        auto dialogs = std::make_unique<TScriptedDialogService>();
        fDialogs = dialogs.get();
        SetDialogService(std::move(dialogs));
    }
    void TearDown() override {
        ResetDialogsForTests();
        InstallSettingsLibrary(nullptr);
        ResetRuntimeForTests();
    }
    // The texts of the boxes shown so far.
    std::vector<UnicodeString> Shown() const {
        std::vector<UnicodeString> texts;
        for (const auto& asked : fDialogs->Asked)
            texts.push_back(asked.Request.Text);
        return texts;
    }
    std::string Folder() const { return fFolder.Path().string(); }

    TTempFolder fFolder{"phrasel_menu_test"};
    TScriptedDialogService* fDialogs = nullptr;
};

} // namespace phrasel::testing_support
