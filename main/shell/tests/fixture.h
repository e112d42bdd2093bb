// A headless screen in a fresh data folder, with the colours and letters
// set up as at start-up.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/vars.h"
#include "screen/headless.h"
#include "shell/colours.h"
#include "shell/letters.h"
#include "shell/messages.h"

namespace tvx::shell::testing {

class DataFolder {
public:
    DataFolder() {
        char tmpl[] = "/tmp/tvx-shell-XXXXXX";
        m_dir = mkdtemp(tmpl);
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
    }
    ~DataFolder() {
        std::filesystem::current_path(m_previous);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::filesystem::path& path() const { return m_dir; }

private:
    std::filesystem::path m_dir, m_previous;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        VarStore::global().clear();
        PARAM_DZW.set("N");
        colours_start();
        letters_start();
        COLSTD();
    }
    void TearDown() override { VarStore::global().clear(); }

    DataFolder folder;
    screen::TestScreen t;
};

}  // namespace tvx::shell::testing
