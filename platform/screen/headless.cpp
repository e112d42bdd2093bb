/*
 * Feeds a program's screens from a scripted queue and keeps in memory what they draw. Script calls
 * append steps to one queue and poll takes them from its front, so keys, pauses and checks happen
 * in the order written. The clock is a counter that moves only inside poll. TestScreen hands a
 * backend to a Screen, makes that Screen current, and reads the result back as text and colours.
 */
#include "screen/headless.h"

#include <cstdio>
#include <cstdlib>

#include "base/codec.h"

namespace tvx::screen {

void HeadlessBackend::key(int code) { m_script.push_back(InputEvent{code, -1, -1}); }

void HeadlessBackend::keys(std::initializer_list<int> codes) {
    for (int k : codes) key(k);
}

void HeadlessBackend::keys(const std::vector<int>& codes) {
    for (int k : codes) key(k);
}

void HeadlessBackend::text(std::string_view t) {
    size_t pos = 0;
    while (pos < t.size()) {
        int k = char_key(utf8::next(t, pos));
        // A character with no key code is dropped here, so it never reaches the program as an
        // event of code 0.
        if (k) key(k);
    }
}

void HeadlessBackend::click(int row, int col) {
    m_script.push_back(InputEvent{K_LBUTTONDOWN, row, col});
    m_script.push_back(InputEvent{K_LBUTTONUP, row, col});
}

// As the window system reports it: the first click, then the double click.
void HeadlessBackend::double_click(int row, int col) {
    click(row, col);
    m_script.push_back(InputEvent{K_LDBLCLK, row, col});
}

void HeadlessBackend::right_click(int row, int col) {
    m_script.push_back(InputEvent{K_RBUTTONDOWN, row, col});
    m_script.push_back(InputEvent{K_RBUTTONUP, row, col});
}

void HeadlessBackend::wheel(int steps, unsigned mods) {
    // One event per step: -3 queues three K_MWBACKWARD events, and 0 queues none.
    for (int i = 0; i < (steps < 0 ? -steps : steps); ++i)
        m_script.push_back(InputEvent{steps > 0 ? K_MWFORWARD : K_MWBACKWARD, -1, -1, mods});
}

void HeadlessBackend::then(std::function<void()> step) { m_script.push_back(std::move(step)); }

void HeadlessBackend::pause(int ms) { m_script.push_back(Pause{ms}); }

void HeadlessBackend::present(const Grid& grid, int cursor_row, int cursor_col, CursorShape shape) {
    // Copied, so the checks keep reading the last presented grid whatever the caller draws
    // afterwards.
    m_grid = grid;
    m_cursor_row = cursor_row;
    m_cursor_col = cursor_col;
    m_shape = shape;
    ++m_presents;
}

std::optional<InputEvent> HeadlessBackend::poll(int timeout_ms) {
    while (!m_script.empty()) {
        // The step leaves the queue before it is used, so an action that queues more steps does
        // not disturb the one running.
        Step step = std::move(m_script.front());
        m_script.pop_front();
        if (auto* e = std::get_if<InputEvent>(&step)) return *e;
        if (auto* p = std::get_if<Pause>(&step)) {
            if (timeout_ms == 0) {  // a look without waiting sees nothing yet
                m_script.push_front(*p);
                return std::nullopt;
            }
            // A wait uses up at most its own timeout. With a pause of 100 and polls of 30, the
            // pause shrinks to 70, 40 and 10, and the fourth poll ends it. A negative timeout
            // spends the whole pause at once, and that poll still returns no event.
            int spent = (timeout_ms < 0 || p->ms < timeout_ms) ? p->ms : timeout_ms;
            m_clock += spent;
            if (p->ms > spent) m_script.push_front(Pause{p->ms - spent});
            return std::nullopt;
        }
        // Actions give no event: the loop goes on to the next step within the same poll.
        std::get<std::function<void()>>(step)();
    }
    if (timeout_ms == 0) return std::nullopt;
    // Nobody types: a timed wait lets its time pass; a wait without a limit
    // is answered with Esc, so screens unwind, up to the limit.
    if (timeout_ms > 0) {
        m_clock += timeout_ms;
        return std::nullopt;
    }
    // The clock also moves on an unlimited wait. With the limit at 200, the first 200 such waits
    // get Esc and the 201st prints the last presented grid and aborts.
    m_clock += 50;
    if (++m_exhausted > m_exhausted_limit) {
        std::fputs("headless screen: the program keeps waiting for keys the script does not have\n", stderr);
        for (int r = 0; r < kRows; ++r) {
            std::string line;
            for (int c = 0; c < kCols; ++c) utf8::append(line, m_grid[static_cast<size_t>(r * kCols + c)].ch);
            std::fprintf(stderr, "%2d|%s|\n", r, line.c_str());
        }
        std::abort();
    }
    return InputEvent{K_ESC, -1, -1};
}

TestScreen::TestScreen() {
    auto backend = std::make_unique<HeadlessBackend>();
    // The plain pointer must be taken before the move below empties the unique_ptr.
    m_backend = backend.get();
    m_screen = std::make_unique<Screen>(std::move(backend));
    // Must be read before install replaces it. The destructor puts it back, so nested TestScreens
    // have to end in reverse order.
    m_previous = has_current() ? &current() : nullptr;
    install(m_screen.get());
}

TestScreen::~TestScreen() { install(m_previous); }

std::vector<std::string> TestScreen::lines() {
    std::vector<std::string> out;
    for (int r = 0; r < kRows; ++r) out.push_back(line(r));
    return out;
}

std::string TestScreen::line(int row) { return m_screen->text(row, 0, kCols); }

std::string TestScreen::at(int row, int col, int len) { return m_screen->text(row, col, len); }

std::string TestScreen::dump() {
    std::string out;
    for (int r = 0; r < kRows; ++r) {
        std::string l = line(r);
        while (!l.empty() && l.back() == ' ') l.pop_back();
        out += l;
        out += '\n';
    }
    return out;
}

std::optional<TestScreen::Pos> TestScreen::find(std::string_view text) {
    for (int r = 0; r < kRows; ++r) {
        std::string l = line(r);
        size_t p = l.find(text);
        // find gives a byte offset, while a column counts characters: in "Łódź x" the x is at byte
        // 8 but column 5.
        if (p != std::string::npos) return Pos{r, static_cast<int>(utf8::length(std::string_view(l).substr(0, p)))};
    }
    return std::nullopt;
}

int TestScreen::count(std::string_view text) {
    int n = 0;
    for (int r = 0; r < kRows; ++r) {
        std::string l = line(r);
        // Matches do not overlap: "aa" counts twice in "aaaa".
        for (size_t p = l.find(text); p != std::string::npos; p = l.find(text, p + text.size())) ++n;
    }
    return n;
}

char32_t TestScreen::ch(int row, int col) { return m_screen->cell(row, col).ch; }
Attr TestScreen::attr(int row, int col) { return m_screen->cell(row, col).attr; }
std::string TestScreen::colour(int row, int col) { return pair_text(attr(row, col)); }

}  // namespace tvx::screen
