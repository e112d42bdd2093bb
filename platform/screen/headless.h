// The headless backend: no terminal, a script of keys, a virtual clock, and
// the grid readable as text and colours.  Every end-to-end screen test of the
// program drives its screens through it.
//
//   screen::TestScreen t;                  // installs itself as the current screen
//   t.keys({K_DOWN, K_DOWN, K_ENTER});     // typed when the program asks for keys
//   t.text("Jan Kowalski");                // a text typed as keys
//   t.then([&] { EXPECT_EQ(t.line(5), ...); });  // a check run when the program next waits
//   int n = MENUEX(...);
//   EXPECT_TRUE(t.find("Zamknij"));
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "screen/backend.h"
#include "screen/screen.h"

namespace tvx::screen {

class HeadlessBackend : public Backend {
public:
    struct Tone {
        int frequency_hz;
        int duration_ms;
    };

    // --- the script ---
    void key(int code);
    void keys(std::initializer_list<int> codes);
    void keys(const std::vector<int>& codes);
    // Each character of a UTF-8 text as its key code.
    void text(std::string_view text);
    void click(int row, int col);         // left button down and up
    void double_click(int row, int col);  // a click, then K_LDBLCLK
    void right_click(int row, int col);
    void wheel(int steps, unsigned mods = 0);  // > 0 forward, < 0 back; mods: kModShift ...
    // Runs when the program next looks for input, after the keys before it
    // have been read; the grid is up to date then.
    void then(std::function<void()> step);
    // Lets `ms` pass on the virtual clock before the next key arrives.
    void pause(int ms);
    bool script_done() const { return m_script.empty(); }
    size_t pending() const { return m_script.size(); }

    // When the program waits for a key and the script is empty, Esc is
    // delivered so the screens unwind; after `limit` such keys the test is
    // stuck in a loop, and the process aborts with the screen printed.
    void set_exhausted_limit(int limit) { m_exhausted_limit = limit; }
    int exhausted_count() const { return m_exhausted; }

    // --- what the program did ---
    const Grid& grid() const { return m_grid; }
    int cursor_row() const { return m_cursor_row; }
    int cursor_col() const { return m_cursor_col; }
    CursorShape cursor_shape() const { return m_shape; }
    const std::vector<Tone>& tones() const { return m_tones; }
    void clear_tones() { m_tones.clear(); }
    const std::string& title() const { return m_title; }
    bool fullscreen() const { return m_fullscreen; }
    const Palette& palette() const { return m_palette; }
    void set_colour_screen(bool on) { m_colour = on; }
    int presents() const { return m_presents; }

    // --- Backend ---
    void present(const Grid& grid, int cursor_row, int cursor_col, CursorShape shape) override;
    std::optional<InputEvent> poll(int timeout_ms) override;
    void discard_input() override {}
    int64_t now_ms() override { return m_clock; }
    void tone(int frequency_hz, int duration_ms) override { m_tones.push_back({frequency_hz, duration_ms}); }
    void set_title(const std::string& title) override { m_title = title; }
    void set_fullscreen(bool on) override { m_fullscreen = on; }
    void set_palette(const Palette& palette) override { m_palette = palette; }
    void set_clipboard(const std::string& text) override { m_clipboard = text; }
    std::string clipboard() override { return m_clipboard; }
    bool has_colour() const override { return m_colour; }
    void enable_mouse(bool) override {}

private:
    struct Pause {
        int ms;
    };
    using Step = std::variant<InputEvent, std::function<void()>, Pause>;
    std::deque<Step> m_script;
    Grid m_grid{};
    int m_cursor_row = 0, m_cursor_col = 0;
    CursorShape m_shape = CursorShape::Underline;
    std::vector<Tone> m_tones;
    std::string m_title;
    std::string m_clipboard;
    Palette m_palette = standard_palette();
    bool m_fullscreen = false;
    bool m_colour = true;
    int64_t m_clock = 0;
    int m_exhausted = 0;
    int m_exhausted_limit = 200;
    int m_presents = 0;
};

// A screen on a headless backend, installed as the current screen for its
// lifetime, with the helpers that tests read the screen through.
class TestScreen {
public:
    TestScreen();
    ~TestScreen();

    Screen& screen() { return *m_screen; }
    HeadlessBackend& term() { return *m_backend; }

    // Script shortcuts (see HeadlessBackend).
    void key(int code) { m_backend->key(code); }
    void keys(std::initializer_list<int> codes) { m_backend->keys(codes); }
    void text(std::string_view t) { m_backend->text(t); }
    void then(std::function<void()> step) { m_backend->then(std::move(step)); }

    // The screen as 25 lines of 80 characters (trailing blanks kept).
    std::vector<std::string> lines();
    std::string line(int row);
    // Characters [col, col+len) of a row.
    std::string at(int row, int col, int len);
    // The 25 lines joined with "\n", trailing blanks cut: for golden files
    // and failure messages.
    std::string dump();
    struct Pos {
        int row;
        int col;
        friend bool operator==(const Pos&, const Pos&) = default;
    };
    // The first place where the text stands on one row, searched row by row.
    std::optional<Pos> find(std::string_view text);
    int count(std::string_view text);
    char32_t ch(int row, int col);
    Attr attr(int row, int col);
    // The colour at a cell as a pair text, "GR+/N".
    std::string colour(int row, int col);
    const std::vector<HeadlessBackend::Tone>& tones() { return m_backend->tones(); }

private:
    std::unique_ptr<Screen> m_screen;
    HeadlessBackend* m_backend;
    Screen* m_previous;
};

}  // namespace tvx::screen
