// Base of the tests that run the real main window in the test process on
// fake drives: a fresh registry key without timed refreshes, and C: as a
// fixed drive of 100 MB with 60 MB free (tests change it as they need).
#pragma once
#include <gtest/gtest.h>
#include "tests/support/fake_platform.h"
#include "tests/support/program_state.h"
#include "tests/support/settings_registry.h"

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteSettingsKey();
        WriteDwordSetting("ShowTime", 600000);  // no timed refresh during a test
        ResetProgramState();
        fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
    }
    void TearDown() override { DeleteSettingsKey(); }
    FakePlatform fake;
};
