// Helpers every room's tests share: a fresh folder per test, golden files,
// and the checks of a Result or Status that print the error's message.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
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

// A bounded, repeatable mutation run over a reader of outside bytes, as a
// libFuzzer target runs its entry for longer: `rounds` inputs, each a seed
// with a few edits (a byte changed, one of `pieces` inserted, a run erased
// or repeated), handed to `run`.  The seeds go first into the folder
// TVX_FUZZ_SEED_DIR names, when it is set, as the target's corpus.
inline void mutation_run(const std::vector<std::string>& seeds, const std::vector<std::string>& pieces, int rounds,
                         const std::function<void(const std::string&)>& run) {
    if (const char* out = std::getenv("TVX_FUZZ_SEED_DIR")) {
        std::filesystem::create_directories(out);
        for (size_t i = 0; i < seeds.size(); ++i)
            std::ofstream(std::string(out) + "/seed" + std::to_string(i), std::ios::binary) << seeds[i];
    }
    std::mt19937 rng(12345);
    for (int round = 0; round < rounds; ++round) {
        std::string s = seeds[rng() % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const size_t at = rng() % s.size();
            switch (rng() % 4) {
                case 0: s[at] = static_cast<char>(rng()); break;
                case 1: s.insert(at, pieces[rng() % pieces.size()]); break;
                case 2: s.erase(at, 1 + rng() % 8); break;
                default: s.insert(at, s.substr(at, rng() % 64)); break;
            }
        }
        run(s);
    }
}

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
