// The tape calculator and the hot keys of every screen.
#include <array>
#include <memory>
#include <stdexcept>

#include "base/xbase.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/hot_keys.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"

namespace tvx::shell {

using namespace screen;

namespace {

// The frame counts in the width, so a line of text has kWidth - 2 = 23 columns.
constexpr int kWidth = 25;
constexpr int kTapeTop = 1, kTapeBottom = 13, kEntryRow = 14, kMemoryRow = 15;
// These 21 characters and a two-character prefix ("+ ", "= ", "M1") fill the 23 columns inside the
// frame exactly; a longer picture would be cut by PADR.
constexpr std::string_view kTapePicture = "9 999 999 999.9999999";
const Decimal kLimit{10000000000LL};  // 10 whole digits

// The one window's state, shared by KALKUL, which opens and closes it, and by KLL, which works in
// it on each key.
struct Window {
    bool open = false;
    int col = 0;
    Region desk;  // KALKDESK: the window as last left
};
Window& window() {
    static Window w;
    return w;
}

// Empty until set_tape_printer() is called, so KLL tests it before the call.
std::function<bool(const std::vector<std::string>&)>& tape_printer() {
    static std::function<bool(const std::vector<std::string>&)> p;
    return p;
}

void bells() {
    for (int i = 0; i < 3; ++i) current().tone(800, 1);
}

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// White on the standard background: the high half of the attribute byte is the background, so 0x17
// gives 1.
Attr bright() { return Attr(kWhite, current().standard().value >> 4); }

std::vector<std::string> tape_lines() {
    std::vector<std::string> out;
    if (TASMA.get().is_list())
        for (const Value& v : TASMA.get().list()) out.push_back(v.text());
    return out;
}

// Appends to the stored tape, starting a new one when TASMA holds no list. LPTASMY takes the count
// before the list is moved away.
void add_to_tape(const std::vector<std::string>& lines) {
    List tape = TASMA.get().is_list() ? TASMA.get().list() : List{};
    for (const std::string& l : lines) tape.emplace_back(l);
    LPTASMY.set(Decimal(static_cast<long long>(tape.size())));
    TASMA.set(Value(std::move(tape)));
}

// The tape area scrolled up by the lines, which fill its bottom rows.
void scroll_tape(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    Screen& s = current();
    const int left = window().col + 1, right = window().col + kWidth - 2;
    const int n = static_cast<int>(lines.size());
    // With one line, rows 2-13 move to 1-12 and the line goes to row 13. With 13 lines every row
    // is overwritten, so there is nothing to keep. More than 13 would be written above the tape
    // area, so a caller cuts them first.
    if (n <= kTapeBottom - kTapeTop) {
        const Region kept = s.save(kTapeTop + n, left, kTapeBottom, right);
        s.restore(kept, kTapeTop, left);
    }
    for (int i = 0; i < n; ++i)
        s.write(kTapeBottom - n + 1 + i, left, PADR(lines[static_cast<size_t>(i)], kWidth - 2), s.standard());
}

void show_memories() {
    Screen& s = current();
    const std::array<Decimal, 4> m{MEMKALK1.get(), MEMKALK2.get(), MEMKALK3.get(), MEMKALK4.get()};
    for (int i = 0; i < 4; ++i)
        s.write(kMemoryRow + i, window().col + 1, "M" + std::to_string(i + 1) + tape_amount(m[static_cast<size_t>(i)]),
                bright());
}

void show_operator() { current().write(kEntryRow, window().col, PADR(POPOP.get(), 1), bright()); }

void draw_fresh(int col) {
    Screen& s = current();
    const Attr a = s.standard();
    s.write(0, col, "┌" + repeat("─", kWidth - 2) + "┐", a);
    for (int r = kTapeTop; r <= kTapeBottom; ++r) s.write(r, col, "│" + SPACE(kWidth - 2) + "│", a);
    s.write(kEntryRow, col, SPACE(kWidth), a);
    for (int r = kMemoryRow; r < kMemoryRow + 4; ++r) s.write(r, col, "│" + SPACE(kWidth - 2) + "│", a);
    s.write(19, col, "╔" + repeat("═", kWidth - 2) + "╗", a);
    shell::show(20, col, "║ +  -  *  /  .  =ENTER ║", a);
    shell::show(21, col, "║ D - druk taśmy    ESC ║", a);
    shell::show(22, col, "║ U - urwanie taśmy   C ║", a);
    shell::show(23, col, "║ Alt+(F9-F12) - pamięć ║", a);
    s.write(24, col, "╚" + repeat("═", kWidth - 2) + "╝", a);
    std::vector<std::string> lines = tape_lines();
    // Only the newest 13 lines fit: of 20 the first 7 are dropped, on the screen only, as `lines`
    // is a copy.
    if (lines.size() > kTapeBottom - kTapeTop + 1)
        lines.erase(lines.begin(), lines.end() - (kTapeBottom - kTapeTop + 1));
    // Set before scroll_tape(), which takes its columns from window().
    window().col = col;
    scroll_tape(lines);
}

bool is_memory_key(int key) {
    switch (key) {
        case K_ALT_F10:
        case K_ALT_F11:
        case K_ALT_F12:
        case K_SH_F9:
        case K_SH_F10:
        case K_SH_F11:
        case K_SH_F12: return true;
        default: return false;
    }
}

// Alt stores the entry in a memory, Shift puts a memory into the entry. MEMKALK4 is also the
// running total of calculator_key(), so Alt+F12 replaces the total and Shift+F12 fetches the last
// result.
void memory_key(int key, Get& g) {
    switch (key) {
        case K_ALT_F10: MEMKALK2.set(g.value().number()); break;
        case K_ALT_F11: MEMKALK3.set(g.value().number()); break;
        case K_ALT_F12: MEMKALK4.set(g.value().number()); break;
        case K_SH_F9: g.set_value(Value(MEMKALK1.get())); break;
        case K_SH_F10: g.set_value(Value(MEMKALK2.get())); break;
        case K_SH_F11: g.set_value(Value(MEMKALK3.get())); break;
        case K_SH_F12: g.set_value(Value(MEMKALK4.get())); break;
        default: break;
    }
    g.display();
}

// Starts a new tape whose single line carries the total over. The length is taken first, since the
// old tape is gone after the next statement; the tape area on the screen is left blank.
void tear_tape() {
    Screen& s = current();
    const int length = static_cast<int>(tape_lines().size());
    TASMA.set(Value(List{Value("  " + tape_amount(MEMKALK4.get()))}));
    LPTASMY.set(Decimal(1));
    s.fill(kTapeTop, window().col + 1, kTapeBottom, window().col + kWidth - 2, U' ', s.standard());
    shell::show(0, window().col, "┌───DŁUGOŚĆ TAŚMY=" + STR(Decimal(length), 3) + "───┐", s.standard());
}

}  // namespace

std::string tape_amount(const Decimal& value) { return TRANSFORM(value, kTapePicture); }

// An operator acts only when the next one is typed: the key applies the pending operator to
// `value` and then becomes the pending one. From an empty state, 5 + gives 5, 3 * gives 5 + 3 = 8
// and 2 = gives 8 * 2 = 16 with a total line. The state lives in MEMKALK4 and POPOP between calls;
// the returned lines are for the caller to draw.
CalculatorStep calculator_key(char key, const Decimal& value) {
    CalculatorStep out;
    Decimal total = MEMKALK4.get();
    std::string pending = POPOP.get().empty() ? "+" : POPOP.get();
    if (key == '\r') key = '=';
    if (key == 'c') key = 'C';
    // A zero entry does no arithmetic and puts no value line on the tape; the key then only
    // changes the pending operator. This also keeps zero away from the division.
    if (!value.is_zero()) {
        Decimal result = total;
        try {
            switch (pending[0]) {
                case '+': result = total + value; break;
                case '-': result = total - value; break;
                case '*': result = total * value; break;
                case '/': result = total / value; break;
                default: break;
            }
        } catch (const std::overflow_error&) {
            out.refused = true;
        }
        // Returns before anything is stored, so a refused key leaves the total, the operator and
        // the tape as they were.
        if (out.refused || result.abs() >= kLimit) {
            out.refused = true;
            return out;
        }
        out.value_lines.push_back(pending + " " + tape_amount(value));
        // One decimal more than the seven the tape shows.
        total = result.round(8);
    }
    std::string next(1, key);
    if (key == 'C') total = Decimal();
    // "C" prints its total even without a value, "=" only after one. The pending operator then
    // goes back to "+", so the next number is added to the result, or to 0 after "C".
    if ((!value.is_zero() || next == "C") && (next == "=" || next == "C")) {
        out.total_lines = {next + " " + tape_amount(total), ""};
        next = "+";
    }
    POPOP.set(next);
    MEMKALK4.set(total);
    add_to_tape(out.value_lines);
    add_to_tape(out.total_lines);
    return out;
}

void set_tape_printer(std::function<bool(const std::vector<std::string>&)> printer) {
    tape_printer() = std::move(printer);
}

// Memory keys work in any numeric entry line, with the calculator closed too; the other keys need
// its window open.
void KLL(int key) {
    Get* g = active_get();
    if (!g) return;
    if (is_memory_key(key)) {
        if (g->is_numeric()) memory_key(key, *g);
        return;
    }
    // The tape keys belong to the calculator's own entry line.
    if (!window().open || !g->is_numeric()) return;
    show_memories();
    if (key == 'D' || key == 'd') {
        if (!tape_printer() || !tape_printer()(tape_lines())) bells();
        return;
    }
    if (key == 'U' || key == 'u') {
        tear_tape();
        return;
    }
    // Enter goes on as '\r', which calculator_key() takes as "=".
    const CalculatorStep step = calculator_key(key == K_ENTER ? '\r' : static_cast<char>(key), g->value().number());
    // The entry is not cleared here, so the refused number stays to be corrected.
    if (step.refused) {
        bells();
        return;
    }
    scroll_tape(step.value_lines);
    show_operator();
    if (!step.total_lines.empty()) {
        scroll_tape(step.total_lines);
        // The total came with an empty line under it, so it now stands on row 12, one above the
        // bottom, and is written over in the bright colour.
        current().write(kTapeBottom - 1, window().col + 1, PADR(step.total_lines[0], kWidth - 2), bright());
        show_operator();
    }
    show_memories();
    // The entry line starts afresh: the next digit typed replaces the 0.
    g->set_value(Value(Decimal(0)));
    g->assign();
    g->focus();
}

void KALKUL() {
    Window& w = window();
    if (w.open) return;
    Screen& s = current();
    // Picks a third of the screen without the cursor, so the field being filled stays visible:
    // cursor column 10 gives 52, 40 gives 0, 60 gives 26.
    const int col = s.col() < 26 ? 52 : s.col() < 52 ? 0 : 26;
    ScopedRegion under(0, col, kRows - 1, col + kWidth - 1);
    const int row = s.row(), cursor_col = s.col();
    w.open = true;
    w.col = col;
    if (w.desk.empty()) draw_fresh(col);
    else s.restore(w.desk, 0, col);
    show_memories();
    show_operator();
    {
        std::vector<std::unique_ptr<ScopedKey>> keys;
        for (int k : {int('+'), int('-'), int('*'), int('/'), int('='), int('C'), int('c'), int(K_ENTER), int('U'),
                      int('u'), int('D'), int('d')})
            keys.push_back(std::make_unique<ScopedKey>(s, k, [k] { KLL(k); }));
        ScopedKey no_second(s, K_ALT_K, {});
        Value entry = Decimal::from_raw(0, 7);
        GetList gets;
        gets.add(kEntryRow, col + 1, entry, "@R      9999999999.9999999");
        // A finished entry only starts the next reading; Esc alone ends the calculator.
        while (!read(gets).escaped) {}
    }
    // Saved before the screen underneath comes back, or the next opening would show that screen
    // instead of the tape.
    w.desk = s.save(0, col, kRows - 1, col + kWidth - 1);
    under.restore();
    s.set_cursor(row, cursor_col);
    w.open = false;
}

void HOTKEYS() {
    Screen& s = current();
    s.set_key(K_ALT_K, [] { KALKUL(); });
    s.set_key(K_ALT_N, [] { NOTES(true); });
    s.set_key(K_ALT_F8, [] { (void)call_routine("VAT_SPRZWDZ_NIP_DLGK"); });
    s.set_key(K_ALT_F9, [] { (void)call_routine("VAT_SPRAWDZ_VIES_DLGF"); });
    for (int k : {K_ALT_F10, K_ALT_F11, K_ALT_F12, K_SH_F9, K_SH_F10, K_SH_F11, K_SH_F12})
        s.set_key(k, [k] { KLL(k); });
}

void register_hot_key_routines() {
    register_routine("HOTKEYS", [](std::span<const Value>) {
        HOTKEYS();
        return Value();
    });
    register_routine("KALKUL", [](std::span<const Value>) {
        KALKUL();
        return Value();
    });
    register_routine("NOTES", [](std::span<const Value> a) {
        // Without a logical first argument the flag is true; without a second the text is empty.
        NOTES(a.empty() || !a[0].is_logical() || a[0].logical(), a.size() > 1 ? a[1].text() : std::string());
        return Value();
    });
}

}  // namespace tvx::shell
