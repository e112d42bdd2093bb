// ncursesw backend.  Cells are drawn as wide characters with a colour pair
// per attribute byte; only cells that changed since the last frame are sent.
#include "screen/terminal.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>
#include <langinfo.h>
#include <string_view>
#include <unistd.h>

// Has to come before curses.h, which declares get_wch, setcchar and mvadd_wch under it.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "screen/escape_keys.h"
#include "screen/keys.h"

namespace tvx::screen {
namespace {

// Codes above KEY_MAX that curses gives the keys a terminal description
// names beyond the standard ones (kLFT5, kHOM5 ...); more than any has.
constexpr int kExtendedKeyCodes = 1024;

// CGA colour order -> curses colour numbers.
constexpr short kCgaToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Three bytes make 24 bits, written as four characters of 6 bits. A rest of one or two bytes is
// padded with "=": "A" becomes "QQ==" and "AB" becomes "QUI=". The casts keep bytes from 0x80 up
// from turning negative before the shift.
std::string base64(std::string_view in) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8 |
                     static_cast<unsigned char>(in[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    if (i < in.size()) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

class TerminalBackend final : public Backend {
public:
    TerminalBackend() = default;
    ~TerminalBackend() override {
        if (m_started) endwin();
    }

    Status start() {
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
            return Error(1, "Program wymaga terminala (albo trybu okienkowego //GTWVT).");
        std::setlocale(LC_ALL, "");
        // The locale must be settled before initscr, since curses takes its character encoding
        // from it; the fallback serves a locale that is not UTF-8.
        if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_ALL, "C.UTF-8");
        if (!initscr()) return Error(1, "Nie można otworzyć terminala.");
        m_started = true;
        // raw delivers Ctrl+C and the like as characters instead of signals, and nonl keeps Enter
        // as a carriage return. keypad is needed for KEY_MOUSE to come back as a code.
        raw();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        // The terminal description decodes only the mouse, and only once the
        // program turns it on: keys are decoded by EscapeDecoder, whatever
        // the description lists (see escape_keys.h).
        for (int code = KEY_MIN; code <= KEY_MAX + kExtendedKeyCodes; ++code) keyok(code, FALSE);
        set_escdelay(25);
        if (has_colors()) {
            start_color();
            m_colour = true;
            m_sixteen = COLORS >= 16;
            m_pair_per_attr = COLOR_PAIRS > 256;
        }
        m_shadow.fill(Cell{U'\0', Attr(0xFF)});  // forces the first full frame
        return {};
    }

    void repaint_all() override {
        // Two layers skip unchanged cells: resetting the shadow makes the next present draw them
        // all again, and clearok makes curses send them even where it believes the terminal is up
        // to date.
        m_shadow.fill(Cell{U'\0', Attr(0xFF)});
        clearok(curscr, TRUE);
    }

    void present(const Grid& grid, int cursor_row, int cursor_col, CursorShape shape) override {
        int max_rows = std::min(LINES, kRows), max_cols = std::min(COLS, kCols);
        for (int r = 0; r < max_rows; ++r)
            for (int c = 0; c < max_cols; ++c) {
                size_t i = static_cast<size_t>(r * kCols + c);
                if (grid[i] == m_shadow[i]) continue;
                m_shadow[i] = grid[i];
                draw(r, c, grid[i]);
            }
        curs_set(shape == CursorShape::Hidden ? 0 : shape == CursorShape::Block ? 2 : 1);
        // The cursor may lie off the grid, as after text that runs past the last column, and is
        // then not moved to it.
        if (cursor_row >= 0 && cursor_row < max_rows && cursor_col >= 0 && cursor_col < max_cols)
            move(cursor_row, cursor_col);
        refresh();
    }

    // Events come from three sources in this order: those queued in m_pending, keys finished by
    // the decoder, then new input from curses. std::nullopt means the time ran out.
    std::optional<InputEvent> poll(int timeout_ms) override {
        if (!m_pending.empty()) {
            InputEvent e = m_pending.front();
            m_pending.pop_front();
            return e;
        }
        const int64_t deadline = now_ms() + (timeout_ms == kPollIdle ? 50 : timeout_ms);
        for (;;) {
            if (auto k = m_keys.take()) return InputEvent{*k};
            // Inside a sequence its rest is waited for a short while only.
            timeout(m_keys.waiting() ? sequence_wait_ms()
                                     : static_cast<int>(std::max<int64_t>(0, deadline - now_ms())));
            wint_t ch = 0;
            const int r = get_wch(&ch);
            // ERR means nothing came in time. With a sequence half read that does not end the
            // wait: expire closes the sequence and the loop looks for a key from it.
            if (r == ERR) {
                if (!m_keys.waiting()) return std::nullopt;
                m_keys.expire();
                continue;
            }
            if (r != KEY_CODE_YES) {
                m_keys.feed(static_cast<char32_t>(ch));
                continue;
            }
            // A curses code cuts into a half-read sequence, so the sequence is closed first; a key
            // it yields was typed earlier and goes out now, while the event waits in m_pending for
            // a later call.
            if (m_keys.waiting()) m_keys.expire();
            std::optional<InputEvent> e = special(static_cast<int>(ch));
            if (auto k = m_keys.take()) {
                if (e) m_pending.push_back(*e);
                return InputEvent{*k};
            }
            // A resize, or a mouse report that maps to no key, gives no event, and the wait goes
            // on until the deadline.
            if (e) return e;
        }
    }

    void discard_input() override {
        flushinp();
        m_pending.clear();
        m_keys.clear();
    }

    int64_t now_ms() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }

    void tone(int, int) override { beep(); }

    void set_title(const std::string& title) override {
        std::string seq = "\033]0;" + title + "\007";
        std::fwrite(seq.data(), 1, seq.size(), stdout);
        std::fflush(stdout);
    }

    void set_fullscreen(bool) override {}         // a terminal's size is the user's
    void set_palette(const Palette&) override {}  // the terminal keeps its own palette

    // Kept for the program and, where the terminal allows it, handed to the
    // desktop's clipboard with the OSC 52 sequence (xterm, tmux).
    void set_clipboard(const std::string& text) override {
        // clipboard returns this copy, so text copied in other programs does not appear there.
        m_clipboard = text;
        std::string seq = "\033]52;c;" + base64(text) + "\007";
        std::fwrite(seq.data(), 1, seq.size(), stdout);
        std::fflush(stdout);
    }
    std::string clipboard() override { return m_clipboard; }

    bool has_colour() const override { return m_colour; }

    void enable_mouse(bool on) override {
        mousemask(on ? (BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED |
                        BUTTON3_PRESSED | BUTTON3_RELEASED | BUTTON3_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED)
                     : 0,
                  nullptr);
        // Within this time in ms curses joins press and release into a click; mouse takes clicks
        // apart again.
        mouseinterval(on ? 200 : 0);
        keyok(KEY_MOUSE, on ? TRUE : FALSE);
    }

private:
    void draw(int r, int c, const Cell& cell) {
        wchar_t wc[2] = {static_cast<wchar_t>(cell.ch ? cell.ch : U' '), 0};
        attr_t a = A_NORMAL;
        // pair_for also adds attributes to a, so it must run before setcchar. The pair goes in as
        // an int through the last argument, which ncurses then uses in place of the short one.
        int pair = pair_for(cell.attr, a);
        cchar_t cc;
        setcchar(&cc, wc, a, static_cast<short>(0), &pair);
        mvadd_wch(r, c, &cc);
    }

    // A colour pair per attribute byte where the terminal has enough pairs;
    // otherwise 8 colours with bold for the bright foregrounds.
    int pair_for(Attr attr, attr_t& a) {
        if (!m_colour) {
            if (attr.bg() != 0 && attr.bg() != 8) a |= A_REVERSE;
            if (attr.fg() >= 8) a |= A_BOLD;
            return 0;
        }
        int fg = attr.fg(), bg = attr.bg() & 7;
        if (attr.blink()) a |= A_BLINK;
        int cfg = 0, cbg = kCgaToCurses[bg];
        if (m_sixteen) {
            // Foreground 12, for example: 12 & 7 is 4, which maps to COLOR_RED, 1, and adding 8
            // gives 9.
            cfg = kCgaToCurses[fg & 7] + (fg >= 8 ? 8 : 0);
        } else {
            cfg = kCgaToCurses[fg & 7];
            if (fg >= 8) a |= A_BOLD;
        }
        // Pair 0 is the terminal's default, so ids start at 1. Foreground 14 on background 1 gives
        // 31 with a pair per attribute, otherwise 15; the highest ids are 128 and 64, within
        // m_pair_ready.
        int id = m_pair_per_attr ? 1 + (bg << 4 | fg) : 1 + (bg << 3 | (fg & 7));
        if (!m_pair_ready[id]) {
            init_extended_pair(id, cfg, cbg);
            m_pair_ready[id] = true;
        }
        // Here foregrounds 6 and 14 share one pair, so bold marks the bright one.
        if (!m_pair_per_attr && m_sixteen && fg >= 8) a |= A_BOLD;
        return id;
    }

    // Only the mouse and a new terminal size come as curses codes.
    std::optional<InputEvent> special(int code) {
        if (code == KEY_MOUSE) return mouse();
        if (code == KEY_RESIZE) {
            // The shadow no longer matches the terminal after a resize; with it reset, the next
            // present draws the whole grid again.
            m_shadow.fill(Cell{U'\0', Attr(0xFF)});
            clear();
        }
        return std::nullopt;
    }

    std::optional<InputEvent> mouse() {
        MEVENT ev{};
        if (getmouse(&ev) != OK) return std::nullopt;
        mmask_t b = ev.bstate;
        unsigned mods = ((b & BUTTON_SHIFT) ? kModShift : 0u) | ((b & BUTTON_CTRL) ? kModCtrl : 0u) |
                        ((b & BUTTON_ALT) ? kModAlt : 0u);
        auto at = [&](int key) { return InputEvent{key, ev.y, ev.x, mods}; };
        if (b & BUTTON1_DOUBLE_CLICKED) {  // the first click comes first, as in a window
            // The three events go out as button down, button up, double click: the first is
            // returned and poll delivers the queued two afterwards.
            m_pending.push_back(at(K_LBUTTONUP));
            m_pending.push_back(at(K_LDBLCLK));
            return at(K_LBUTTONDOWN);
        }
        if (b & BUTTON1_CLICKED) {
            m_pending.push_back(at(K_LBUTTONUP));
            return at(K_LBUTTONDOWN);
        }
        if (b & BUTTON1_PRESSED) return at(K_LBUTTONDOWN);
        if (b & BUTTON1_RELEASED) return at(K_LBUTTONUP);
        if (b & BUTTON3_CLICKED) {
            m_pending.push_back(at(K_RBUTTONUP));
            return at(K_RBUTTONDOWN);
        }
        if (b & BUTTON3_PRESSED) return at(K_RBUTTONDOWN);
        if (b & BUTTON3_RELEASED) return at(K_RBUTTONUP);
        if (b & BUTTON4_PRESSED) return at(K_MWFORWARD);
        if (b & BUTTON5_PRESSED) return at(K_MWBACKWARD);
        return std::nullopt;
    }

    bool m_started = false;
    bool m_colour = false;
    bool m_sixteen = false;
    bool m_pair_per_attr = false;
    bool m_pair_ready[258] = {};
    // The cells last drawn; present compares against it, so anything that wipes the terminal must
    // reset it too.
    Grid m_shadow{};
    std::deque<InputEvent> m_pending;
    EscapeDecoder m_keys;
    std::string m_clipboard;
};

}  // namespace

Result<std::unique_ptr<Backend>> open_terminal() {
    auto backend = std::make_unique<TerminalBackend>();
    // Both failures of start come before m_started is set, so dropping the backend then does not
    // call endwin.
    TRYV(backend->start());
    return std::unique_ptr<Backend>(std::move(backend));
}

}  // namespace tvx::screen
