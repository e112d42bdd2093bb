// The preview a run of the real program opens on "[ Monitor ]", caught for
// the test: the run gets a desktop whose viewer is `ln`, so the preview's
// PDF is linked into the data folder (the viewer's working folder) before
// the program removes its own copy at its end.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tvx::declprint::testing {

class PreviewCapture {
public:
    // `root` is the test's folder; the program's previews go below it.
    explicit PreviewCapture(const std::filesystem::path& root) {
        const std::filesystem::path bin = root / "viewer";
        std::filesystem::create_directories(bin);
        std::filesystem::create_symlink("/bin/ln", bin / "xdg-open");
        keep("PATH", bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
        keep("WAYLAND_DISPLAY", "tvx-test");
        keep("XDG_RUNTIME_DIR", (root / "run").string());
    }
    ~PreviewCapture() {
        for (auto& [name, value] : m_saved) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    PreviewCapture(const PreviewCapture&) = delete;
    PreviewCapture& operator=(const PreviewCapture&) = delete;

    // The previews linked into `folder`, waiting a little for the viewer.
    static std::vector<std::filesystem::path> pdfs(const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> out;
        for (int i = 0; i < 50 && out.empty(); ++i) {
            for (const auto& e : std::filesystem::directory_iterator(folder))
                if (e.path().extension() == ".pdf") out.push_back(e.path());
            if (out.empty()) usleep(100 * 1000);
        }
        return out;
    }

private:
    void keep(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace tvx::declprint::testing
