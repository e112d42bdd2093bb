#include "payroll/ui/common.h"

#include <algorithm>

#include "base/codec.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "shell/table_access.h"

namespace tvx::payroll::ui {

void caption(std::string_view text) {
    screen::Screen& s = screen::current();
    s.write(23, 0, PADC(shell::polish_letters(text), screen::kCols, U'■'), s.standard());
}

void help(const std::vector<std::string>& raw) {
    size_t width = 0;
    for (const auto& l : raw) width = std::max(width, utf8::length(l));
    std::vector<std::string> lines;
    for (const auto& l : raw) lines.push_back(PADR(l, static_cast<int>(width)));
    shell::WYSWIETLPOMOC(lines);
}

void report(const Error& e) { shell::KOMUN(e.message); }

void hint(std::string_view text) {
    screen::Screen& s = screen::current();
    const std::string old = shell::COLINF();
    s.clear(24, 0, 24, screen::kCols - 1);
    if (!text.empty()) shell::CENTER(24, shell::polish_letters(text));
    shell::SETCOLOR(old);
}

RecordLock record_lock() {
    return [](dbf::Table& t) { return shell::BLOKADAR(t); };
}

AppendLock append_lock() {
    return [](dbf::Table& t) { return shell::DOPAP(t); };
}

TableLock table_lock() {
    return [](dbf::Table& t) {
        while (!t.lock_table()) {
            shell::KOMUN(shell::kWaitTableLock);
            if (screen::current().last_key() == screen::K_ESC) return false;
        }
        return true;
    };
}

std::string company() { return data::IDENT_FIR.get().empty() ? "  0" : PADL(data::IDENT_FIR.get(), 3); }

int tax_year() { return static_cast<int>(VAL(data::PARAM_ROK.get()).to_int()); }

}  // namespace tvx::payroll::ui
