// The main program in its graphic window ("//GTWVT") on Qt's offscreen
// platform.  MAIN runs in this process with the real window; keys are typed
// into the window as a user types them, and the main menu is kept as a
// picture in the build folder.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "prog/program.h"
#include "prog_fixture.h"
#include "screenqt/qt_backend.h"

namespace tvx::prog::testing {
namespace {

// Stands between the program and the window: when the program waits for a
// key with a given text on the screen, the next key is typed into the
// window (and, where asked, the window is photographed first).
class TypingIntoTheWindow final : public screen::Backend {
public:
    struct Step {
        std::string waits_with;  // a text the screen shows
        Qt::Key key;
        bool picture = false;
    };

    // What the test reads once the program, and with it this backend, ended.
    struct Outcome {
        size_t steps_done = 0;
        QImage picture;
    };

    TypingIntoTheWindow(std::unique_ptr<screen::Backend> window, std::vector<Step> steps, Outcome& outcome,
                        fs::path picture_file)
        : m_window(std::move(window)), m_steps(std::move(steps)), m_outcome(outcome),
          m_picture_file(std::move(picture_file)) {}

    void present(const screen::Grid& grid, int row, int col, screen::CursorShape shape) override {
        m_grid = grid;
        m_window->present(grid, row, col, shape);
    }

    std::optional<screen::InputEvent> poll(int timeout_ms) override {
        if (timeout_ms == kPollIdle) waiting();
        return m_window->poll(timeout_ms);
    }

    void discard_input() override { m_window->discard_input(); }
    int64_t now_ms() override { return m_window->now_ms(); }
    void tone(int, int) override {}  // the tests' machine has no sound card to wait for
    void set_title(const std::string& title) override { m_window->set_title(title); }
    void set_fullscreen(bool on) override { m_window->set_fullscreen(on); }
    void set_palette(const screen::Palette& palette) override { m_window->set_palette(palette); }
    void set_clipboard(const std::string& text) override { m_window->set_clipboard(text); }
    std::string clipboard() override { return m_window->clipboard(); }
    bool has_colour() const override { return m_window->has_colour(); }
    void enable_mouse(bool on) override { m_window->enable_mouse(on); }

private:
    static QWidget* window_widget() {
        const auto windows = QApplication::topLevelWidgets();
        return windows.isEmpty() ? nullptr : windows.front();
    }

    bool shows(const std::string& text) const {
        std::string all;
        for (const screen::Cell& c : m_grid) utf8::append(all, c.ch);
        return all.find(text) != std::string::npos;
    }

    // One idle slice of a wait without a limit (50 ms of the window's events).
    void waiting() {
        QWidget* window = window_widget();
        if (window == nullptr) return;
        if (m_next < m_steps.size() && shows(m_steps[m_next].waits_with)) {
            const Step& step = m_steps[m_next++];
            m_outcome.steps_done = m_next;
            if (step.picture) {
                m_outcome.picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
                if (!m_outcome.picture.save(QString::fromStdString(m_picture_file.string())))
                    ADD_FAILURE() << "cannot write " << m_picture_file;
            }
            QTest::keyClick(window, step.key);
            m_idle = 0;
            return;
        }
        // A screen the steps do not expect: Esc unwinds it, and a program
        // that still waits is stopped with the screen it shows.
        if (++m_idle < 100) return;
        if (m_idle > 300) {
            std::fprintf(stderr, "the program waits on a screen the test does not expect:\n");
            for (int r = 0; r < screen::kRows; ++r) {
                std::string line;
                for (int c = 0; c < screen::kCols; ++c) utf8::append(line, m_grid[size_t(r * screen::kCols + c)].ch);
                std::fprintf(stderr, "%2d|%s|\n", r, line.c_str());
            }
            std::abort();
        }
        QTest::keyClick(window, Qt::Key_Escape);
    }

    std::unique_ptr<screen::Backend> m_window;
    std::vector<Step> m_steps;
    Outcome& m_outcome;
    fs::path m_picture_file;
    size_t m_next = 0;
    int m_idle = 0;
    screen::Grid m_grid{};
};

class ProgWindow : public ProgTest {
protected:
    // The program runs in this process, so its print system is set here.
    void SetUp() override {
        ProgTest::SetUp();
        m_cwd = fs::current_path();
        ::setenv("CUPS_SERVER", print_server().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("CUPS_SERVER");
        fs::current_path(m_cwd);
        ProgTest::TearDown();
    }

    fs::path m_cwd;
};

TEST_F(ProgWindow, TheMainMenuInTheGraphicWindow) {
    make_folder();
    fs::current_path(dir());
    auto window = screen::make_qt_backend();
    ASSERT_TRUE(window) << window.error().message;
    const std::string menu = "Z - Zakończenie pracy programu";
    const fs::path artifact = fs::path(TVX_BINARY_DIR) / "main" / "prog" / "prog_menu_gtwvt.png";
    fs::remove(artifact);
    TypingIntoTheWindow::Outcome outcome;
    ProgramOptions options;
    options.args = {"//GTWVT"};
    options.program_folder = TVX_BINARY_DIR "/main/prog";
    options.backend =
        std::make_unique<TypingIntoTheWindow>(std::move(*window),
                                              std::vector<TypingIntoTheWindow::Step>{
                                                  {"libwinprint.dll", Qt::Key_Return},  // no print system
                                                  {"K S I Ę G A", Qt::Key_Return},
                                                  {menu, Qt::Key_Escape, true},  // the bar goes to the quit item
                                                  {menu, Qt::Key_Return},
                                              },
                                              outcome, artifact);
    EXPECT_EQ(MAIN(std::move(options)), 0);
    EXPECT_EQ(outcome.steps_done, 4u) << "print alert, splash, main menu, quit";

    const QImage& picture = outcome.picture;
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(fs::exists(artifact));
    EXPECT_GE(picture.width(), 80 * 6);
    EXPECT_GE(picture.height(), 25 * 10);
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) colours.insert(picture.pixel(x, y) & 0xFFFFFF);
    EXPECT_GE(colours.size(), 4u) << "a drawn menu, not an empty window";
    // The menu's frame and its light bar in the program's CGA palette (olive, green).
    EXPECT_TRUE(colours.count(0x808000u));
    EXPECT_TRUE(colours.count(0x008000u));
}

}  // namespace
}  // namespace tvx::prog::testing

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("TVX_TEST_SCREEN");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
