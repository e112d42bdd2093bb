// The seam between the screen and what shows it.  A backend draws the grid
// it is given and reports keys and mouse events; the program talks only to
// Screen and never learns which backend it has (a terminal through ncursesw,
// the headless one of the tests, or a graphic window drawing the grid).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "screen/colour.h"

namespace tvx {
class Dialogs;
}

namespace tvx::screen {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

struct Cell {
    char32_t ch = U' ';
    Attr attr{};
    friend bool operator==(const Cell&, const Cell&) = default;
};

using Grid = std::array<Cell, kRows * kCols>;

enum class CursorShape { Hidden, Underline, Half, Block };

// Modifier keys held when an event happened (bits of InputEvent::mods).
inline constexpr unsigned kModShift = 1, kModCtrl = 2, kModAlt = 4;

// One input event: an INKEY code, for mouse codes the cell it happened in,
// and the modifier keys held at that moment.
struct InputEvent {
    int key = 0;
    int row = -1;
    int col = -1;
    unsigned mods = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Shows the grid and the cursor.  Called before every wait for input and
    // when the program flushes; a backend may draw only what changed.
    virtual void present(const Grid& grid, int cursor_row, int cursor_col, CursorShape shape) = 0;
    // The next event, waiting at most `timeout_ms` (0: do not wait).  With
    // kPollIdle the program waits without a limit: the backend returns an
    // event, or nothing after a short idle spell so that the idle hook runs.
    static constexpr int kPollIdle = -1;
    virtual std::optional<InputEvent> poll(int timeout_ms) = 0;
    // Drops input typed ahead but not yet read (CLEAR TYPEAHEAD).
    virtual void discard_input() = 0;
    // Milliseconds on the backend's clock (the headless one runs a virtual
    // clock so that timed waits cost no real time).
    virtual int64_t now_ms() = 0;

    virtual void tone(int frequency_hz, int duration_ms) = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void set_fullscreen(bool on) = 0;
    virtual void set_palette(const Palette& palette) = 0;
    virtual void set_clipboard(const std::string& text) = 0;
    virtual std::string clipboard() = 0;
    // False on a screen without colour (the program then takes monochrome schemes).
    virtual bool has_colour() const = 0;
    // Mouse events are reported only once the program turns them on.
    virtual void enable_mouse(bool on) = 0;
    // The next present draws the whole grid again: another program (a
    // password dialog on the same terminal) drew over it meanwhile.
    virtual void repaint_all() {}
    // The file and folder dialogs that belong to this screen (the graphic
    // window's own), or nullptr when the program draws them on the grid.
    virtual Dialogs* dialogs() { return nullptr; }
};

}  // namespace tvx::screen
