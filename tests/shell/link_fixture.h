// Test support for the shell's link tests: fresh process-wide state before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/dialogs.h"
#include "platform/logging.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "shell/controller_link.h"
#include "shell/tool_link.h"

namespace phrasel::testing_support {

// Fresh runtime, dialogs, progress, settings library, link state and a recording tool link.
class TLinkTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    void Reset() {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        ResetProgressForTests();
        ResetLoggingForTests();
        InstallSettingsLibrary(nullptr);
        ResetControllerLinkForTests();
        auto link = std::make_unique<TRecordingToolLink>();
        fLink = link.get();
        InstallToolLink(std::move(link));
    }

    // A controller window and the own main window, both registered.
    void ConnectController(TToolWindow controller = 4000, TToolWindow own = 1000) {
        SetShellWnd(controller);
        RegisterMainWindow(own);
    }

    TRecordingToolLink* fLink = nullptr;
};

} // namespace phrasel::testing_support
