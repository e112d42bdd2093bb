// A private corner of the file system for one test: a data folder that is
// the current folder, and the user's configuration, log and runtime folders,
// so no test reads or writes the real user's files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tvx::online::testing {

// Builds a temporary folder tree, moves the process into its data folder and points the XDG, HOME
// and TMPDIR variables at the tree, so code that looks up these places lands inside it. This is
// process-wide state, so the object has to exist before the tested code asks for a folder. The
// destructor returns to the earlier current folder, puts TMPDIR back and deletes the tree.
class Sandbox {
public:
    Sandbox() {
        // Saved before TMPDIR is changed below. With it restored at the end, the next Sandbox
        // finds an existing folder, where temp_directory_path would throw on a deleted one.
        if (const char* t = std::getenv("TMPDIR")) m_old_tmpdir = t;
        std::string tmpl = (std::filesystem::temp_directory_path() / "tvx-online-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        data = root / "dane";
        config = root / "config";
        state = root / "state";
        runtime = root / "run";
        for (const auto& d : {data, config, state, runtime}) std::filesystem::create_directories(d);
        m_old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(data);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        std::filesystem::create_directories(root / "tmp");
    }
    ~Sandbox() {
        std::error_code ec;
        // The process leaves the tree before it is deleted, and the error_code forms keep the
        // destructor from throwing.
        std::filesystem::current_path(m_old_cwd, ec);
        if (m_old_tmpdir.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", m_old_tmpdir.c_str(), 1);
        }
        std::filesystem::remove_all(root, ec);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    static void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::vector<std::string> lines(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    std::filesystem::path user_logs() const { return state / "talvorex"; }

    std::filesystem::path root, data, config, state, runtime;

private:
    std::filesystem::path m_old_cwd;
    std::string m_old_tmpdir;
};

}  // namespace tvx::online::testing
