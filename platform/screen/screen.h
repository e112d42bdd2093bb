// The 25x80 text screen of the program: cells of character and colour, the
// current colour setting, box drawing, saved regions, the cursor, and the
// keyboard with its typeahead buffer, hot keys and idle hook.
//
// Text is UTF-8; every width and column counts characters.  Writes outside
// the grid are clipped, never an error.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "screen/backend.h"
#include "screen/colour.h"
#include "screen/keys.h"

namespace tvx::screen {

// Box frames: eight characters clockwise from the top-left corner
// (corner, top, corner, right, corner, bottom, corner, left).
inline constexpr std::string_view kBoxSingle = "┌─┐│┘─└│";
inline constexpr std::string_view kBoxDouble = "╔═╗║╝═╚║";
inline constexpr std::string_view kBoxSingleDouble = "╓─╖║╜─╙║";  // single across, double down
inline constexpr std::string_view kBoxDoubleSingle = "╒═╕│╛═╘│";  // double across, single down

// A saved rectangle of the screen (SAVESCREEN); restored where it was taken
// or at another place.
struct Region {
    int top = 0, left = 0, bottom = -1, right = -1;
    std::vector<Cell> cells;
    bool empty() const { return cells.empty(); }
    int height() const { return bottom - top + 1; }
    int width() const { return right - left + 1; }
};

inline constexpr int kWaitForever = -1;

class Screen {
public:
    explicit Screen(std::unique_ptr<Backend> backend);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    Backend& backend() { return *m_backend; }

    // --- output ---
    // Writes text at a position in the standard colour (or the given one);
    // the cursor moves after the text, as @ SAY leaves it.
    void say(int row, int col, std::string_view text);
    void say(int row, int col, std::string_view text, Attr attr);
    // Writes one character without moving the cursor.
    void put(int row, int col, char32_t ch, Attr attr);
    // Writes text without moving the cursor (for helpers that repaint).
    void write(int row, int col, std::string_view text, Attr attr);
    void fill(int top, int left, int bottom, int right, char32_t ch, Attr attr);
    // Clears a rectangle to blanks in the standard colour (@ ... CLEAR TO).
    void clear(int top, int left, int bottom, int right);
    void clear_all();
    // A frame of eight characters (a ninth one fills the inside), in the
    // given colour or the standard one.
    void box(int top, int left, int bottom, int right, std::string_view frame, Attr attr);
    void box(int top, int left, int bottom, int right, std::string_view frame);
    // Scrolls a rectangle up by `lines` (down when negative); the freed rows
    // become blanks in the standard colour.  0 clears it.
    void scroll(int top, int left, int bottom, int right, int lines);
    Region save(int top, int left, int bottom, int right) const;
    Region save_all() const { return save(0, 0, kRows - 1, kCols - 1); }
    void restore(const Region& region);
    void restore(const Region& region, int top, int left);
    const Cell& cell(int row, int col) const;
    const Grid& grid() const { return m_grid; }
    // The text of row `row`, columns [col, col+len).
    std::string text(int row, int col = 0, int len = kCols) const;

    // --- colour ---
    const ColourSpec& colours() const { return m_colours; }
    // SETCOLOR: applies a spec over the current one and returns the previous
    // spec as text, so that a caller can put it back.  "" resets to the
    // run time's default.
    std::string set_colour(std::string_view spec);
    void set_colours(const ColourSpec& spec) { m_colours = spec; }
    Attr standard() const { return m_colours.standard(); }
    Attr enhanced() const { return m_colours.enhanced(); }
    Attr unselected() const { return m_colours.unselected(); }
    void set_palette(const Palette& p);
    const Palette& palette() const { return m_palette; }
    bool has_colour() const { return m_backend->has_colour(); }

    // --- cursor and window ---
    void set_cursor(int row, int col);
    int row() const { return m_row; }
    int col() const { return m_col; }
    // Sets the shape and returns the previous one (SETCURSOR).
    CursorShape set_cursor_shape(CursorShape shape);
    CursorShape cursor_shape() const { return m_shape; }
    void set_title(const std::string& title);
    const std::string& title() const { return m_title; }
    void set_fullscreen(bool on) { m_backend->set_fullscreen(on); }

    // --- keyboard ---
    // INKEY: the next key without waiting (0 when none).
    int inkey();
    // INKEY(n): waits at most `timeout_ms` (kWaitForever: until a key);
    // 0 on time-out.  The idle hook runs while waiting.
    int inkey(int timeout_ms);
    // A wait state (READ, menus, lists): like inkey, but a key with a hot-key
    // action runs the action instead of being returned.
    int read_key(int timeout_ms = kWaitForever);
    int last_key() const { return m_last_key; }
    void set_last_key(int key) { m_last_key = key; }
    // KEYBOARD: keys that come before anything typed; push_front puts one key
    // back to be read next.
    void push_key(int key);
    void push_front(int key);
    void push_text(std::string_view text);
    // CLEAR TYPEAHEAD: drops the pushed keys and what was typed ahead.
    void clear_typeahead();
    bool typeahead_empty() const { return m_typeahead.empty(); }

    // Hot keys (SET KEY).  Returns the previous action so a screen can rebind
    // a key and put the old action back; an empty action unbinds.  A hot key
    // does not fire again while its own action runs.
    using Action = std::function<void()>;
    Action set_key(int key, Action action);
    bool has_hot_key(int key) const;
    // Runs the key's action; false when the key has none (or is busy).
    bool run_hot_key(int key);

    // Called repeatedly while the program waits for a key.
    void set_idle(std::function<void()> hook) { m_idle = std::move(hook); }

    // --- mouse ---
    void enable_mouse(bool on);
    bool mouse_enabled() const { return m_mouse; }
    // Whether Shift, resp. Alt, was held with the last event read from the
    // backend: the wheel's meaning in the report viewer depends on it.
    bool shift_held() const { return (m_mods & kModShift) != 0; }
    bool alt_held() const { return (m_mods & kModAlt) != 0; }
    int mouse_row() const { return m_mouse_row; }
    int mouse_col() const { return m_mouse_col; }

    // --- sound, clipboard, time ---
    // A tone of `ticks` clock ticks (1/18.2 s each), as TONE takes it.
    void tone(int frequency_hz, double ticks);
    void set_clipboard(const std::string& text) { m_backend->set_clipboard(text); }
    std::string clipboard() { return m_backend->clipboard(); }
    int64_t now_ms() { return m_backend->now_ms(); }

    // Sends the grid to the backend (done before every wait for input).
    void flush();

private:
    Cell& at(int row, int col) { return m_grid[static_cast<size_t>(row * kCols + col)]; }
    int take_key(int timeout_ms);
    int from_event(const InputEvent& e);

    std::unique_ptr<Backend> m_backend;
    Grid m_grid{};
    ColourSpec m_colours = default_colours();
    Palette m_palette = standard_palette();
    int m_row = 0, m_col = 0;
    CursorShape m_shape = CursorShape::Underline;
    std::string m_title;
    std::vector<int> m_typeahead;
    int m_last_key = 0;
    bool m_mouse = false;
    int m_mouse_row = -1, m_mouse_col = -1;
    unsigned m_mods = 0;
    struct HotKey {
        int key;
        Action action;
        bool busy;
    };
    std::vector<HotKey> m_hot;
    std::function<void()> m_idle;
    bool m_in_idle = false;
};

// Rebinds a hot key for a scope and puts the previous action back at its
// end: an entry screen that gives Alt+F8 its own meaning while it runs.
class ScopedKey {
public:
    ScopedKey(Screen& screen, int key, Screen::Action action)
        : m_screen(screen), m_key(key), m_previous(screen.set_key(key, std::move(action))) {}
    ~ScopedKey() { m_screen.set_key(m_key, std::move(m_previous)); }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;

private:
    Screen& m_screen;
    int m_key;
    Screen::Action m_previous;
};

// The program's screen.  Routines of the screen framework draw on the screen
// installed here; a program installs one at start (tests install a headless one).
Screen& current();
bool has_current();
void install(Screen* screen);

}  // namespace tvx::screen
