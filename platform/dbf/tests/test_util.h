// Shared helpers of the engine's tests: a scratch folder and small tables.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/tests/testing.h"
#include "dbf/dbf.h"

namespace tvx::dbf::test {

// A fresh folder under the build tree, removed at the end.
class Scratch {
public:
    Scratch() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "dbf";
        for (char& c : name)
            if (c == '/') c = '_';
        m_dir = std::filesystem::path(TVX_BINARY_DIR) / "scratch" / (name + "." + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    ~Scratch() {
        std::error_code ec;
        if (!getenv("KEEP")) std::filesystem::remove_all(m_dir, ec);
    }
    std::filesystem::path operator/(const std::string& f) const { return m_dir / f; }
    const std::filesystem::path& dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

inline std::unique_ptr<Table> must_open(const std::filesystem::path& p, OpenOptions o = {}) {
    auto t = Table::open(p, o);
    EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error().message);
    return t.ok() ? std::move(*t) : nullptr;
}

inline std::unique_ptr<Table> memory_table(const Structure& s) {
    auto t = Table::in_memory(s);
    EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error().message);
    return t.ok() ? std::move(t).value() : nullptr;
}

// A key builder over fields by name: the raw bytes joined.
inline KeyFn fields_key(std::vector<std::string> names) {
    return [names](const Table& t) {
        std::string k;
        for (const auto& n : names) k += t.raw(t.field_index(n));
        return k;
    };
}

}  // namespace tvx::dbf::test
