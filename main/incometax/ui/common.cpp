#include "incometax/ui/common.h"

#include <algorithm>

#include "base/codec.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "screen/screen.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "shell/table_access.h"

namespace tvx::incometax::ui {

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

RecordLock record_lock() {
    return [](dbf::Table& t) { return shell::BLOKADAR(t); };
}

}  // namespace tvx::incometax::ui

#include "data/company.h"
#include "data/folder.h"

namespace tvx::incometax::ui {

Record company_row() {
    Record r;
    const uint32_t recno = data::current_recno();
    const auto file = data::find_file(data::folder_or_current(shell::data_folder()), "firma.dbf");
    if (recno == 0 || !file) return r;
    auto t = dbf::Table::open(*file, {dbf::Share::Shared, dbf::Access::ReadOnly});
    if (!t.ok() || recno > (*t)->reccount() || !(*t)->go_to(recno).ok()) return r;
    for (const auto& f : (*t)->structure()) r.set(f.name, (*t)->get(f.name));
    return r;
}

}  // namespace tvx::incometax::ui
