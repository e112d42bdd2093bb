#include "ledger/ui/entry_helpers.h"

#include "base/codec.h"
#include "base/xbase.h"
#include "ledger/errors.h"
#include "ledger/ui/oper_internal.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/letters.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "screen/get.h"

namespace tvx::ledger::ui {

namespace {
constexpr std::string_view kControlHint = "Wpisz: T-kontroluj stan zapłat, N-nie kontroluj stanu zapłat";
}

void mode_caption(std::string_view text) {
    screen::Screen& s = screen::current();
    s.clear(23, 0, 23, screen::kCols - 1);
    if (text.empty()) return;
    const std::string shown = shell::polish_letters(text);
    const int width = static_cast<int>(utf8::length(shown)) + 6;
    const int left = (screen::kCols - width) / 2;
    const std::string old = shell::COLSTB();
    s.write(23, left, REPLICATE("■", width), s.standard());
    shell::COLSTA();
    s.write(23, left + 3, shown, s.standard());
    shell::SETCOLOR(old);
}

void KTOROPER(bool INS) { mode_caption(INS ? "W P I S Y W A N I E" : "M O D Y F I K A C J A"); }

bool ZAMSUM1(Books& books, std::string_view month) {
    dbf::Table& sm = books.suma_mc();
    if (!sm.seek("+" + books.context().IDENT_FIR + std::string(month)).ok()) return false;
    if (!sm.found() || !sm.logical("ZAMEK")) return false;
    shell::KOM(3, 0, kMsgClosedMonth);
    return true;
}

bool WROZRGET() {
    screen::current().clear(24, 0, 24, screen::kCols - 1);
    center(24, kControlHint);
    return true;
}

bool VROZRGET(std::string_view value, int row, int col) {
    if (shell::VALIDTAKNIE(value, row, col)) {
        screen::current().clear(24, 0, 24, screen::kCols - 1);
        return true;
    }
    WROZRGET();
    return false;
}

Date WZAP_DAT(const Date& document, int term) { return document.add_days(term); }

std::optional<int> VZAP_DAT(const Date& document, const Date& due) {
    const int term = due - document;
    if (term < 0 || term > 999) return std::nullopt;
    return term;
}

std::optional<int> ask_day() {
    screen::Screen& s = screen::current();
    mode_caption("S Z U K A N I E");
    s.clear(24, 0, 24, screen::kCols - 1);
    say(24, 30, "Dzień:");
    std::string day = "  ";
    screen::GetList gets;
    gets.add(24, 37, [&day] { return Value(day); }, [&day](const Value& v) { day = v.text(); }, "99");
    const screen::ReadResult r = screen::read(gets);
    s.clear(24, 0, 24, screen::kCols - 1);
    mode_caption("");
    if (r.escaped || ALLTRIM(day).empty()) return std::nullopt;
    return static_cast<int>(VAL(day).to_int());
}

bool SearchCriteria::matches(const dbf::Table& o) const {
    auto contains = [](const std::string& field, const std::string& wanted) {
        return wanted.empty() || UPPER(field).find(UPPER(wanted)) != std::string::npos;
    };
    if (!ALLTRIM(day).empty() && VAL(o.text("DZIEN")) != VAL(day)) return false;
    if (!contains(o.text("NUMER"), ALLTRIM(number)) || !contains(o.text("NAZWA"), ALLTRIM(name)) ||
        !contains(o.text("TRESC"), ALLTRIM(event)))
        return false;
    return ALLTRIM(ordinal).empty() || o.number("LP") == VAL(ordinal);
}

std::optional<SearchCriteria> ask_search(bool with_ordinal) {
    screen::Screen& s = screen::current();
    mode_caption("S Z U K A N I E");
    const screen::Region saved = s.save(8, 15, 15, 64);
    s.box(8, 15, 15, 64, std::string(screen::kBoxSingle) + " ");
    SearchCriteria c{"  ", std::string(20, ' '), std::string(30, ' '), std::string(30, ' '), "     "};
    screen::GetList gets;
    auto field = [&](int row, std::string_view label, std::string& v, const std::string& pic) {
        say(row, 17, label);
        gets.add(row, 30, [&v] { return Value(v); }, [&v](const Value& x) { v = x.text(); }, pic);
    };
    field(9, "      Dzień:", c.day, "99");
    field(10, "  Nr dowodu:", c.number, "@! " + std::string(20, 'X'));
    field(11, " Kontrahent:", c.name, "@! " + std::string(30, 'X'));
    field(12, "  Zdarzenie:", c.event, std::string(30, 'X'));
    if (with_ordinal) field(13, "       L.p.:", c.ordinal, "99999");
    const screen::ReadResult r = screen::read(gets);
    s.restore(saved);
    if (r.escaped || (ALLTRIM(c.day).empty() && ALLTRIM(c.number).empty() && ALLTRIM(c.name).empty() &&
                      ALLTRIM(c.event).empty() && ALLTRIM(c.ordinal).empty())) {
        mode_caption("");
        return std::nullopt;
    }
    return c;
}

bool search_further() {
    const int choice = shell::MENU({{24, 15, "[ Dalsze szukanie ]"}, {24, 45, "[ Koniec szukania ]"}});
    screen::current().clear(24, 0, 24, screen::kCols - 1);
    return choice == 1;
}

void search_ended() {
    shell::KOM(2, 0, " KONIEC SZUKANIA ");
    mode_caption("");
}

}  // namespace tvx::ledger::ui
