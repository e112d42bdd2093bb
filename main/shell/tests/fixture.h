// A headless screen in a fresh data folder, with the colours and letters
// set up as at start-up.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/tests/testing.h"
#include "base/vars.h"
#include "screen/headless.h"
#include "shell/colours.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "shell/table_access.h"

namespace tvx::shell::testing {

// A fresh data folder, the current directory while the test runs.
class DataFolder : public tvx::testing::TempFolder {
public:
    DataFolder() : TempFolder("tvx-shell", Enter::Yes) {}
};

// The program-wide variables emptied, then the colours, the letters and the
// table routines' notices as start-up sets them, without tones.
inline void start_screen_settings() {
    VarStore::global().clear();
    PARAM_DZW.set("N");
    colours_start();
    letters_start();
    COLSTD();
    install_table_notices();
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { start_screen_settings(); }
    void TearDown() override { VarStore::global().clear(); }

    DataFolder folder;
    screen::TestScreen t;
};

}  // namespace tvx::shell::testing
