#include "ledger/ui/register_form.h"

#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "dbf/dbf.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/messages.h"

namespace tvx::ledger::form {

void ShownText::load(std::string_view text, int w) {
    full = RTRIM(text);
    width = w;
    shown = PADR(LEFT(full, w), w);
}

std::string ShownText::result() const {
    const std::string typed = RTRIM(shown.text());
    if (typed == RTRIM(LEFT(full, width))) return full;
    return typed;
}

std::vector<uint32_t> month_rows(dbf::Table& t, const PostingState& s) {
    std::vector<uint32_t> rows;
    const std::string scope = "+" + s.IDENT_FIR + s.MIESIAC;
    if (!t.set_order(1).ok() || !t.seek(scope).ok()) return rows;
    while (!t.eof() && t.current_key().rfind(scope, 0) == 0) {
        rows.push_back(t.recno());
        if (!t.skip(1).ok()) break;
    }
    return rows;
}

vat::Rates rates_on(const std::filesystem::path& folder, const Date& date) {
    auto r = vat::SPRAWDZVAT(folder, date);
    return r.ok() ? *r : vat::Rates{};
}

void caption(std::string_view text) {
    auto& scr = screen::current();
    const std::string old = shell::COLSTA();
    scr.say(23, 0, REPLICATE("■", 80));
    scr.say(23, (80 - static_cast<int>(LEN(text))) / 2, text);
    shell::SETCOLOR(old);
}

void hint(std::string_view text) {
    auto& scr = screen::current();
    scr.clear(24, 0, 24, 79);
    scr.say(24, 0, PADR(text, 80));
}

bool code_box(std::string_view title, const std::vector<std::string>& lines, const std::vector<std::string>& codes,
              std::string& value, int width) {
    auto& scr = screen::current();
    int w = static_cast<int>(LEN(title));
    for (const auto& l : lines) w = std::max(w, static_cast<int>(LEN(l)));
    const int top = 10, left = 40 - w / 2 - 2, bottom = top + static_cast<int>(lines.size()) + 3;
    const screen::Region saved = scr.save(top, left, bottom, left + w + 3);
    const std::string old = shell::COLDLG();
    scr.box(top, left, bottom, left + w + 3, screen::kBoxDouble);
    scr.fill(top + 1, left + 1, bottom - 1, left + w + 2, U' ', scr.standard());
    scr.say(top + 1, left + 2, title);
    for (size_t i = 0; i < lines.size(); ++i) scr.say(top + 2 + static_cast<int>(i), left + 2, lines[i]);
    Value v = PADR(value, width);
    bool accepted = false;
    for (;;) {
        screen::GetList gets;
        gets.add(bottom - 1, left + 2, v, "@!");
        const auto r = screen::read(gets);
        if (r.escaped) break;
        const std::string code = ALLTRIM(v.text());
        bool known = false;
        for (const auto& c : codes) known = known || c == code;
        if (known) {
            value = code;
            accepted = true;
            break;
        }
    }
    shell::SETCOLOR(old);
    scr.restore(saved);
    return accepted;
}

Record register_defaults(const std::filesystem::path& folder, std::string_view catalogue, const PostingState& s,
                         std::string_view symbol) {
    Record out;
    const data::Entry* e = data::DBFZNAJDZTABLICE(catalogue);
    if (!e || ALLTRIM(symbol).empty()) return out;
    auto path = data::find_file(data::folder_or_current(folder), e->file);
    if (!path) return out;
    auto t = dbf::Table::open(*path, {dbf::Share::Shared, dbf::Access::ReadOnly});
    if (!t.ok()) return out;
    for (uint32_t r = 1; r <= (*t)->reccount(); ++r) {
        if (!(*t)->go_to(r).ok() || (*t)->deleted()) continue;
        if ((*t)->text("DEL") != "+" || (*t)->text("FIRMA") != RTRIM(s.IDENT_FIR) ||
            ALLTRIM((*t)->text("SYMB_REJ")) != ALLTRIM(symbol))
            continue;
        for (const char* f : {"RODZDOW", "OPCJE", "PROCEDUR", "SEK_CV7", "KOLUMNA"}) out.set(f, (*t)->text(f));
        break;
    }
    (void)(*t)->close();
    return out;
}

Record contractor_by_nip(dbf::Table& kontr, const PostingState& s, std::string_view nip) {
    Record out;
    const std::string wanted = ALLTRIM(nip);
    if (wanted.empty()) return out;
    if (!kontr.set_order("kontr1").ok() || !kontr.seek("+" + s.IDENT_FIR + LEFT(wanted, 15)).ok()) return out;
    if (!kontr.found() || ALLTRIM(kontr.text("NR_IDENT")) != wanted) return out;
    for (const char* f : {"NAZWA", "ADRES", "EXPORT", "UE", "KRAJ"}) out.set(f, kontr.text(f));
    return out;
}

void not_available_yet() { shell::KOMUN(" Funkcja będzie dostępna w następnej wersji programu "); }

}  // namespace tvx::ledger::form
