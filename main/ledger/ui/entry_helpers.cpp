#include "ledger/ui/entry_helpers.h"

#include "base/codec.h"
#include "base/xbase.h"
#include "ledger/errors.h"
#include "ledger/ui/oper_internal.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/letters.h"
#include "shell/messages.h"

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

}  // namespace tvx::ledger::ui
