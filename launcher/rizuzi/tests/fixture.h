// Shared helpers of the launcher's tests: a scratch folder and file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "rizuzi/supervisor.h"

namespace tvx::rizuzi::testing {

namespace fs = std::filesystem;

// A uniquely named temporary folder, removed with its contents at the end of the test. Copying is
// barred because two owners would both delete it.
class Scratch {
public:
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "rizuzi-test-XXXXXX").string();
        m_root = ::mkdtemp(tmpl.data());
    }
    ~Scratch() {
        // The error code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& root() const { return m_root; }

private:
    fs::path m_root;
};

// The stream is a temporary, so the file is closed before the next statement reads it.
inline void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A missing file reads as an empty string.
inline std::string get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void make_script(const fs::path& p, const std::string& body) {
    put(p, "#!/bin/sh\n" + body);
    // Replaces the mode with 0744: only the owner may execute.
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// An environment whose installed program is the stand-in.
inline LauncherEnv standin_env(const fs::path& base) {
    LauncherEnv env;
    env.base = base;
    env.prog = RIZUZI_STANDIN;
    // Temporary files go beside the year folder, inside the scratch folder.
    env.process.temp_dir = base.parent_path();
    return env;
}

}  // namespace tvx::rizuzi::testing
