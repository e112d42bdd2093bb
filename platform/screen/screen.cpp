/*
 * Drawing here changes a grid of cells in memory, and flush hands that grid with the cursor to the
 * backend, which take_key does before it polls. Keys run the other way: take_key hands out pushed
 * keys from m_typeahead first, then backend events that from_event turns into key codes. inkey
 * records the last key on top of that, and read_key adds hot keys. Free functions reach the screen
 * through one global pointer, which install must set before current is called.
 */
#include "screen/screen.h"

#include <algorithm>
#include <cmath>

#include "base/codec.h"
#include "base/helpers.h"

namespace tvx::screen {
namespace {

// Not owned: whoever calls install keeps the screen alive, and the destructor clears the pointer
// if it still names the dying screen.
Screen* g_current = nullptr;

std::u32string decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) out.push_back(utf8::next(text, pos));
    return out;
}

bool inside(int row, int col) { return row >= 0 && row < kRows && col >= 0 && col < kCols; }

// Clips a rectangle to the grid; false when nothing is left.
bool clip(int& top, int& left, int& bottom, int& right) {
    // On 25 rows and 80 columns, rows -2 to 3 and columns 75 to 90 become 0 to 3 and 75 to 79. An
    // inverted rectangle also ends in false.
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, kRows - 1);
    right = std::min(right, kCols - 1);
    return top <= bottom && left <= right;
}

}  // namespace

Screen::Screen(std::unique_ptr<Backend> backend) : m_backend(std::move(backend)) {
    fill(0, 0, kRows - 1, kCols - 1, U' ', m_colours.standard());
}

Screen::~Screen() {
    if (g_current == this) g_current = nullptr;
}

void Screen::say(int row, int col, std::string_view text) { say(row, col, text, standard()); }

void Screen::say(int row, int col, std::string_view text, Attr attr) {
    write(row, col, text, attr);
    m_row = row;
    // Counts the whole text, clipped or not: four characters at column 78 fill two cells and leave
    // the cursor column at 82.
    m_col = col + static_cast<int>(utf8::length(text));
}

void Screen::put(int row, int col, char32_t ch, Attr attr) {
    if (inside(row, col)) at(row, col) = Cell{ch, attr};
}

void Screen::write(int row, int col, std::string_view text, Attr attr) {
    if (row < 0 || row >= kRows) return;
    size_t pos = 0;
    int c = col;
    while (pos < text.size() && c < kCols) {
        // Most of what the screens write is ASCII: its bytes are taken as
        // they are, without a call.
        const auto b = static_cast<unsigned char>(text[pos]);
        const char32_t ch = b < 0x80 ? (++pos, char32_t{b}) : utf8::next(text, pos);
        // Characters left of column 0 are still decoded and counted, so "abcd" at column -2 shows
        // "c" in column 0.
        if (c >= 0) at(row, c) = Cell{ch, attr};
        ++c;
    }
}

void Screen::fill(int top, int left, int bottom, int right, char32_t ch, Attr attr) {
    if (!clip(top, left, bottom, right)) return;
    // The first row cell by cell, the others copied from it whole: a row's
    // cells lie side by side in the grid.
    const int width = right - left + 1;
    const Cell* first = std::fill_n(&at(top, left), width, Cell{ch, attr}) - width;
    for (int r = top + 1; r <= bottom; ++r) std::copy_n(first, width, &at(r, left));
}

void Screen::clear(int top, int left, int bottom, int right) { fill(top, left, bottom, right, U' ', standard()); }

void Screen::clear_all() {
    clear(0, 0, kRows - 1, kCols - 1);
    m_row = m_col = 0;
}

void Screen::box(int top, int left, int bottom, int right, std::string_view frame) {
    box(top, left, bottom, right, frame, standard());
}

void Screen::box(int top, int left, int bottom, int right, std::string_view frame, Attr attr) {
    std::u32string f = decode(frame);
    // Padding makes indexes 0 to 7 valid for a short or empty frame, whose absent pieces are drawn
    // as blanks.
    if (f.size() < 8) f.resize(8, U' ');
    if (f.size() > 8) fill(top + 1, left + 1, bottom - 1, right - 1, f[8], attr);
    for (int c = left + 1; c < right; ++c) {
        put(top, c, f[1], attr);
        put(bottom, c, f[5], attr);
    }
    for (int r = top + 1; r < bottom; ++r) {
        put(r, left, f[7], attr);
        put(r, right, f[3], attr);
    }
    put(top, left, f[0], attr);
    put(top, right, f[2], attr);
    put(bottom, right, f[4], attr);
    put(bottom, left, f[6], attr);
}

void Screen::scroll(int top, int left, int bottom, int right, int lines) {
    if (!clip(top, left, bottom, right)) return;
    int height = bottom - top + 1;
    if (lines == 0 || std::abs(lines) >= height) {
        clear(top, left, bottom, right);
        return;
    }
    if (lines > 0) {
        // Top row first, so a source row is read before it is overwritten. Rows 5 to 14 scrolled
        // by 3: rows 5 to 11 take 8 to 14, and 12 to 14 are cleared.
        for (int r = top; r <= bottom - lines; ++r)
            for (int c = left; c <= right; ++c) at(r, c) = at(r + lines, c);
        clear(bottom - lines + 1, left, bottom, right);
    } else {
        int n = -lines;
        // Downward the copy must start at the bottom: with n = 3, row 14 takes row 11 before row
        // 11 takes row 8.
        for (int r = bottom; r >= top + n; --r)
            for (int c = left; c <= right; ++c) at(r, c) = at(r - n, c);
        clear(top, left, top + n - 1, right);
    }
}

Region Screen::save(int top, int left, int bottom, int right) const {
    Region reg;
    if (!clip(top, left, bottom, right)) return reg;
    // The clipped corners are stored, so height, width and the cell count agree, and restoring in
    // place puts back just the visible part.
    reg.top = top;
    reg.left = left;
    reg.bottom = bottom;
    reg.right = right;
    reg.cells.reserve(static_cast<size_t>(reg.height() * reg.width()));
    for (int r = top; r <= bottom; ++r) {
        const auto row = m_grid.begin() + r * kCols + left;
        reg.cells.insert(reg.cells.end(), row, row + reg.width());
    }
    return reg;
}

void Screen::restore(const Region& region) { restore(region, region.top, region.left); }

void Screen::restore(const Region& region, int top, int left) {
    if (region.empty()) return;
    // The part of each row that falls on the screen, copied whole.
    const int width = region.width();
    // Columns of the region that land on the grid, end excluded. Ten columns at left -3 give 3 to
    // 10, starting in column 0; at left 75 they give 0 to 5.
    const int first = std::max(0, -left), last = std::min(width, kCols - left);
    if (first >= last) return;
    for (int r = std::max(0, -top); r < region.height() && top + r < kRows; ++r)
        std::copy_n(&region.cells[static_cast<size_t>(r * width + first)], last - first, &at(top + r, left + first));
}

const Cell& Screen::cell(int row, int col) const {
    static const Cell blank{};
    if (!inside(row, col)) return blank;
    return m_grid[static_cast<size_t>(row * kCols + col)];
}

std::string Screen::text(int row, int col, int len) const {
    std::string out;
    for (int c = col; c < col + len && c < kCols; ++c) {
        if (c < 0) continue;
        utf8::append(out, cell(row, c).ch);
    }
    return out;
}

std::string Screen::set_colour(std::string_view spec) {
    std::string previous = m_colours.text();
    if (spec.empty()) m_colours = default_colours();
    else m_colours.apply(spec);
    return previous;
}

void Screen::set_palette(const Palette& p) {
    m_palette = p;
    m_backend->set_palette(p);
}

void Screen::set_cursor(int row, int col) {
    m_row = row;
    m_col = col;
}

CursorShape Screen::set_cursor_shape(CursorShape shape) {
    CursorShape old = m_shape;
    m_shape = shape;
    return old;
}

void Screen::set_title(const std::string& title) {
    m_title = title;
    m_backend->set_title(title);
}

void Screen::flush() { m_backend->present(m_grid, m_row, m_col, m_shape); }

// Returns 0 for a mouse event while the mouse is off, and take_key then goes on polling. The mouse
// position is stored before the key code is returned, so the caller can read it.
int Screen::from_event(const InputEvent& e) {
    m_mods = e.mods;
    if (is_mouse(e.key)) {
        if (!m_mouse) return 0;
        m_mouse_row = e.row;
        m_mouse_col = e.col;
    }
    return e.key;
}

int Screen::take_key(int timeout_ms) {
    if (!m_typeahead.empty()) {
        int k = m_typeahead.front();
        m_typeahead.erase(m_typeahead.begin());
        return k;
    }
    flush();
    if (timeout_ms == 0) {
        while (auto e = m_backend->poll(0)) {
            if (int k = from_event(*e)) return k;
        }
        return 0;
    }
    const int64_t start = m_backend->now_ms();
    constexpr int kSlice = 50;
    for (;;) {
        int slice = Backend::kPollIdle;
        if (timeout_ms > 0) {
            int64_t left = timeout_ms - (m_backend->now_ms() - start);
            if (left <= 0) return 0;
            // Short slices let the idle hook run during a timed wait: 120 ms are polled as about
            // 50, 50 and 20.
            slice = static_cast<int>(std::min<int64_t>(left, kSlice));
        }
        if (auto e = m_backend->poll(slice)) {
            if (int k = from_event(*e)) return k;
            continue;
        }
        if (m_idle && !m_in_idle) {
            // The hook may wait for a key itself; the flag keeps that inner wait from starting the
            // hook again.
            m_in_idle = true;
            m_idle();
            m_in_idle = false;
            // A key pushed by the hook ends the wait; take_key(0) returns it without polling.
            if (!m_typeahead.empty()) return take_key(0);
            flush();
        }
    }
}

int Screen::inkey() { return inkey(0); }

int Screen::inkey(int timeout_ms) {
    int k = take_key(timeout_ms);
    if (k != 0) m_last_key = k;
    return k;
}

int Screen::read_key(int timeout_ms) {
    const int64_t start = m_backend->now_ms();
    for (;;) {
        int left = timeout_ms;
        if (timeout_ms > 0) {
            // The time left is counted from the start of read_key, so keys handled by hot-key
            // actions, and the running time of those actions, do not extend the wait.
            left = static_cast<int>(timeout_ms - (m_backend->now_ms() - start));
            if (left <= 0) return 0;
        }
        int k = inkey(left);
        // A key with a busy action makes run_hot_key return false and is handed to the caller as a
        // normal key.
        if (k != 0 && run_hot_key(k)) continue;
        return k;
    }
}

void Screen::push_key(int key) { m_typeahead.push_back(key); }
void Screen::push_front(int key) { m_typeahead.insert(m_typeahead.begin(), key); }

void Screen::push_text(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        int k = char_key(utf8::next(text, pos));
        if (k) m_typeahead.push_back(k);
    }
}

void Screen::clear_typeahead() {
    m_typeahead.clear();
    m_backend->discard_input();
}

Screen::Action Screen::set_key(int key, Action action) {
    auto it = std::find_if(m_hot.begin(), m_hot.end(), [&](const HotKey& h) { return h.key == key; });
    Action previous;
    if (it != m_hot.end()) {
        previous = std::move(it->action);
        // The busy flag is left alone, so an action bound while the old one runs cannot fire until
        // that one ends. Unbinding a busy key just empties the action; run_hot_key removes the
        // entry afterwards.
        if (action) it->action = std::move(action);
        else if (!it->busy) m_hot.erase(it);
        else it->action = nullptr;
    } else if (action) {
        m_hot.push_back(HotKey{key, std::move(action), false});
    }
    return previous;
}

bool Screen::has_hot_key(int key) const {
    return std::any_of(m_hot.begin(), m_hot.end(), [&](const HotKey& h) { return h.key == key && h.action; });
}

bool Screen::run_hot_key(int key) {
    auto it = std::find_if(m_hot.begin(), m_hot.end(), [&](const HotKey& h) { return h.key == key; });
    if (it == m_hot.end() || !it->action || it->busy) return false;
    it->busy = true;
    Action action = it->action;  // the action may rebind keys meanwhile
    action();
    // Looked up again, since set_key calls inside the action may have grown or shrunk m_hot and
    // left the iterator invalid.
    it = std::find_if(m_hot.begin(), m_hot.end(), [&](const HotKey& h) { return h.key == key; });
    if (it != m_hot.end()) {
        it->busy = false;
        if (!it->action) m_hot.erase(it);
    }
    return true;
}

void Screen::enable_mouse(bool on) {
    m_mouse = on;
    m_backend->enable_mouse(on);
}

void Screen::tone(int frequency_hz, double ticks) {
    // A tick is about 54.9 ms: 2 ticks give 109.9, passed on as 110.
    m_backend->tone(frequency_hz, static_cast<int>(nearest_whole(ticks * 1000.0 / 18.2)));
}

Screen& current() { return *g_current; }
bool has_current() { return g_current != nullptr; }
void install(Screen* screen) { g_current = screen; }

}  // namespace tvx::screen
