// Helpers every room's tests share: a fresh folder per test, golden files,
// and the checks of a Result or Status that print the error's message.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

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

// The golden file's bytes ("" when there is none).  Run with
// TVX_UPDATE_GOLDEN set, the test writes `actual` to it first (its folder
// too), so that a reviewed change of a printout or a document is taken by
// running the test once so.
inline std::string golden_bytes(const std::filesystem::path& file, const std::string& actual) {
    if (std::getenv("TVX_UPDATE_GOLDEN") != nullptr) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << actual;
    }
    return file_bytes(file);
}

// `actual` byte for byte against the golden file (see golden_bytes).
inline void expect_golden(const std::filesystem::path& file, const std::string& actual) {
    const std::string expected = golden_bytes(file, actual);
    ASSERT_TRUE(std::filesystem::exists(file)) << "no golden file " << file << " (TVX_UPDATE_GOLDEN=1 writes it)";
    EXPECT_EQ(actual, expected) << "golden file " << file;
}

// Lines as a text file holds them, each ended by a newline.
inline std::string lines_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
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
