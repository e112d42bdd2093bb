// Helpers every room's tests share: a fresh folder per test and the checks
// of a Result or Status that print the error's message.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace tvx::testing {

// A fresh folder under the temporary directory, removed at the end.  With
// Enter::Yes it is the current directory meanwhile, as a data folder is
// for the program.
class TempFolder {
public:
    enum class Enter { No, Yes };

    explicit TempFolder(std::string_view prefix = "tvx", Enter enter = Enter::No) {
        std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        m_dir = ::mkdtemp(tmpl.data());
        if (enter == Enter::Yes) {
            m_previous = std::filesystem::current_path();
            std::filesystem::current_path(m_dir);
        }
    }
    ~TempFolder() {
        if (!m_previous.empty()) std::filesystem::current_path(m_previous);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_dir; }
    std::filesystem::path operator/(std::string_view name) const { return m_dir / std::string(name); }

private:
    std::filesystem::path m_dir, m_previous;
};

// The bytes of a file as they stand; "" when it cannot be read.
inline std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tvx::testing

#define ASSERT_OKS(expr)                                             \
    do {                                                             \
        auto&& _s = (expr);                                          \
        ASSERT_TRUE(_s.ok()) << #expr << ": " << _s.error().message; \
    } while (0)
#define EXPECT_OKS(expr)                                             \
    do {                                                             \
        auto&& _s = (expr);                                          \
        EXPECT_TRUE(_s.ok()) << #expr << ": " << _s.error().message; \
    } while (0)
