/*
 * Runs the entry screens the sales and purchase registers share: browsing a month's documents,
 * entering, posting, searching and copying them. run_register_screen() opens the books and runs a
 * screen over them. The screen holds the month as a list of record numbers apart from the table's
 * own position, so the table must be moved to the listed row before it is read. A document goes
 * from the table or buffer into a CommonForm, through the checks build() hangs on the fields, to
 * enter_until_posted(), which posts it and reads the list again. Each register adds its own fields
 * and posting through virtual methods and callbacks.
 */
#include "ledger/ui/register_form.h"

#include <algorithm>
#include <memory>

#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "dbf/dbf.h"
#include "ledger/ledger.h"
#include "ledger/register_common.h"
#include "ledger/registers.h"
#include "ledger/ui/catalogues.h"
#include "ledger/ui/contractors.h"
#include "ledger/ui/entry_helpers.h"
#include "ledger/ui/month_screens.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/doc_buffer.h"
#include "shell/drawing.h"
#include "shell/error_handler.h"
#include "shell/form_choices.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::ledger::form {

// Trailing blanks are dropped from the full text, while the shown part is padded to exactly `w`
// columns so that the field has a fixed width to type in.
void ShownText::load(std::string_view text, int w) {
    full = RTRIM(text);
    width = w;
    shown = PADR(LEFT(full, w), w);
}

// Both sides are compared without trailing blanks, so the padding added by load() does not count
// as a change. A 55-character name shown in 40 columns comes back with all 55 when left alone;
// once a shown character is altered, the result is just the typed text of at most 40.
std::string ShownText::result() const {
    const std::string typed = RTRIM(shown.text());
    if (typed == RTRIM(LEFT(full, width))) return full;
    return typed;
}

// The key prefix is "+", the company and the month, walked in order 1. A read error is reported
// here and not passed on: the caller gets the rows collected up to then, or an empty list if the
// order could not be set.
std::vector<uint32_t> month_rows(dbf::Table& t, const PostingState& s) {
    std::vector<uint32_t> rows;
    const std::string scope = "+" + s.IDENT_FIR + s.MIESIAC.key();
    Status walked = t.set_order(1);
    if (walked.ok()) walked = dbf::for_each_row(t, scope, [&](dbf::Table&) { rows.push_back(t.recno()); });
    if (!walked.ok()) shell::report_read_error(walked.error());
    return rows;
}

// A failed look-up gives the same empty rates as a date without any, so a caller that must tell
// the two apart uses rates_apply().
vat::Rates rates_on(const std::filesystem::path& folder, const Date& date) {
    auto r = vat::SPRAWDZVAT(folder, date);
    return r.ok() ? *r : vat::Rates{};
}

// Two cases are refused, each with its own message: the look-up itself failed, or it worked and
// found no row for the date.
bool rates_apply(const std::filesystem::path& folder, const Date& date) {
    auto r = vat::rates_on_date(folder, date);
    if (r.ok() && *r) return true;
    shell::KOM(4, 0, r.ok() ? vat::no_rates_message(date) : r.error().message);
    return false;
}

// The bar is drawn first and the text laid over its middle: the 21 characters of " W P I S Y W A N
// I E " start at column (80 - 21) / 2 = 29. An empty text leaves the plain bar, which is how a
// finished entry removes its mode.
void caption(std::string_view text) {
    auto& scr = screen::current();
    const shell::ScopedColour colour(shell::COLSTA());
    scr.say(23, 0, REPLICATE("■", 80));
    shell::say(23, (80 - static_cast<int>(LEN(text))) / 2, text);
}

// An empty text clears the row, which is how a field check takes its hint away.
void hint(std::string_view text) {
    auto& scr = screen::current();
    scr.clear(24, 0, 24, 79);
    shell::say(24, 0, PADR(text, 80));
}

// The box is as wide as its longest line or title and is centred on column 40. With two lines and
// a widest text of 30 it spans rows 10 to 15 and columns 23 to 56: title on row 11, lines on 12
// and 13, the entry on 14.
bool code_box(std::string_view title, const std::vector<std::string>& lines, const std::vector<std::string>& codes,
              std::string& value, int width) {
    auto& scr = screen::current();
    int w = static_cast<int>(LEN(title));
    for (const auto& l : lines) w = std::max(w, static_cast<int>(LEN(l)));
    const int top = 10, left = 40 - w / 2 - 2, bottom = top + static_cast<int>(lines.size()) + 3;
    const shell::ScopedRegion saved(top, left, bottom, left + w + 3);
    const shell::ScopedColour colour(shell::COLDLG());
    scr.box(top, left, bottom, left + w + 3, screen::kBoxDouble);
    scr.fill(top + 1, left + 1, bottom - 1, left + w + 2, U' ', scr.standard());
    shell::say(top + 1, left + 2, title);
    for (size_t i = 0; i < lines.size(); ++i) shell::say(top + 2 + static_cast<int>(i), left + 2, lines[i]);
    // The typing goes into a padded copy; `value` is written after a known code is accepted, so
    // Esc leaves the caller's text as it was.
    Value v = PADR(value, width);
    bool accepted = false;
    for (;;) {
        screen::GetList gets;
        gets.add(bottom - 1, left + 2, v, "@!");
        const auto r = screen::read(gets);
        if (r.escaped) break;
        // Trimming turns a blank entry into "", which passes if `codes` lists it. An unknown code
        // opens the field again.
        const std::string code = ALLTRIM(v.text());
        bool known = false;
        for (const auto& c : codes) known = known || c == code;
        if (known) {
            value = code;
            accepted = true;
            break;
        }
    }
    return accepted;
}

void not_available_yet() { shell::KOMUN(" Funkcja będzie dostępna w następnej wersji programu "); }

void keep(screen::Get& g, const Value& v) {
    g.set_value(v);
    if (g.has_focus()) g.assign();
}

using namespace screen;

// Every failure gives the same null: an unknown catalogue name, a missing file, a table or index
// that will not open, or a catalogue described without indexes. add_symbol() takes null to mean
// that there is nothing to pick from and accepts the typed symbol.
std::unique_ptr<dbf::Table> open_catalogue(const std::filesystem::path& folder, std::string_view catalogue) {
    const data::Entry* e = data::DBFZNAJDZTABLICE(catalogue);
    if (!e) return nullptr;
    auto path = data::find_file(data::folder_or_current(folder), e->file);
    if (!path) return nullptr;
    auto t = dbf::Table::open(*path, {dbf::Share::Shared, dbf::Access::ReadWrite});
    if (!t.ok()) return nullptr;
    for (const data::IndexSpec& spec : e->indexes)
        if (!(*t)->attach_index(spec.def()).ok()) return nullptr;
    if (e->indexes.empty() || !(*t)->set_order(1).ok()) return nullptr;
    return std::move(t).value();
}

namespace {

const TextVar PARAM_KSV7{"PARAM_KSV7"};

// The record holds just these fields, so a further default that register_defaults() is to read
// from a chosen register has to be added to this list as well.
Record register_row(const dbf::Table& t) {
    Record r;
    for (const char* f : {"SYMB_REJ", "RODZDOW", "OPCJE", "PROCEDUR", "SEK_CV7", "KOLUMNA"}) r.set(f, t.text(f));
    return r;
}

}  // namespace

// A closed month shows its message and gives false, while an error in asking is passed up as an
// error. The rows are read before the step, so that the screen starts on the month's last
// document.
Result<bool> RegisterScreen::open() {
    if (TRY(m_b.month_closed(m_b.state().MIESIAC))) {
        shell::KOM(3, 0, kMsgClosedMonth);
        return false;
    }
    month_rows();
    m_list.step(shell::Step::Last);
    return true;
}

// Moves the table to the row the list stands on. The keys' handlers read fields straight from the
// table, whose position a search or a batch routine may have changed.
bool RegisterScreen::at_row() {
    if (m_list.empty()) return false;
    (void)m_b.doc().go_to(m_list.current());
    return true;
}

// The bar comes last because draw_frame() wipes rows 2 to 24, row 23 among them.
void RegisterScreen::redisplay() {
    show_row();
    caption("");
}

bool RegisterScreen::taken_when_empty(int key) const {
    return key == K_F1 || key == 'B' || key == 'b' || key == 'I' || key == 'i';
}

// A month without documents has no date to take rates from, so those of its first day are shown.
void RegisterScreen::show_row() {
    draw_background();
    if (m_list.empty()) {
        show_rates(detail::document_date(m_b.state(), m_b.state().MIESIAC, "1"));
        shell::say(14, 30, "Brak dokumentów w miesiącu");
        return;
    }
    (void)m_b.doc().go_to(m_list.current());
    show_document();
}

// Reads the number from the table's current record, so the table has to stand on the listed row.
// The test for an empty list comes first, as there is then no row to read.
bool RegisterScreen::reserved() const { return !m_list.empty() && reserved_number(m_b.doc().text("NUMER")); }

void RegisterScreen::refuse() const { shell::KOM(4, 0, docsys_message(reserved_prefix(m_b.doc().text("NUMER")))); }

// True means the key is used up, false that it is none of these. The VAT status keys count as used
// even with no row to check, and then do nothing.
bool RegisterScreen::own_key(int key, bool on_row) {
    switch (key) {
        case 'B':
        case 'b':
            m_gross = !m_gross;
            shell::KOM(2, 0, std::string("Zmieniono metodę wprowadzania kwot na ") + (m_gross ? "BRUTTO" : "NETTO"));
            return true;
        case 'I':
        case 'i': import(); return true;
        case 'W':
        case 'w':
            if (on_row) group_check();
            return true;
        case K_ALT_F8:
        case K_ALT_F9:
            if (on_row) nip_check();
            return true;
        default: return false;
    }
}

// edit() gives true for each posted document, so blank forms keep coming until one is left with
// Esc.
void RegisterScreen::insert() {
    while (edit(Start::Blank, nullptr)) {}
}

void RegisterScreen::modify() {
    if (reserved()) return refuse();
    edit(Start::Change, nullptr);
}

// A reserved row is passed over without a message here, unlike in modify().
void RegisterScreen::copy() {
    if (!reserved()) edit(Start::Copy, nullptr);
}

void RegisterScreen::from_buffer() {
    if (reserved()) return refuse();
    bool correction = false;
    if (auto d = shell::BUFOR_DOK_WYBIERZ(kind(), correction)) edit(Start::Buffer, &*d);
}

namespace {

// I of the registers: the source menu when the company is linked to the
// document service (whose screens plug in by name), else the SAF-T import.
void register_import(bool purchases) {
    const char* jpk = purchases ? "JPKIMP_VATZ" : "JPKIMP_VATS";
    const Value quiet(false);
    // Anything but a logical true counts as not linked and leads straight to the SAF-T import.
    const Value linked = shell::call_if_present("SALSPRAWDZ", std::span<const Value>(&quiet, 1));
    if (!linked.is_logical() || !linked.logical()) {
        shell::call_routine(jpk, {Value(1)});
        return;
    }
    shell::hint_line("Wybierz źródło importu");
    const int n = shell::MENUEX(
        9, 16,
        {"J - Importuj z pliku JPK", "S - importuj z SaldeoSMART (wysłane)",
         "D - importuj z SaldeoSMART (ostatnie 10 dni)", "O - importuj z SaldeoSMART (odczytane ost. 10 dni)"});
    shell::hint_line("");
    if (n == 1) shell::call_routine(jpk, {Value(1)});
    if (n >= 2 && n <= 4) shell::call_routine(purchases ? "SALIMP_VATZ" : "SALIMP_VATS", {Value(n - 1)});
}

}  // namespace

// The imports post through their own books; the month's rows are read again.
void RegisterScreen::import() {
    // Record numbers start at 1, so 0 can stand for a month that was empty. follow() finds no such
    // record and goes to the first row, after which the step below moves on to the last of the
    // imported documents. Otherwise the screen returns to the row it was on.
    const uint32_t here = m_list.empty() ? 0 : m_list.current();
    register_import(kind() != "rejs");
    follow(here);
    if (here == 0) m_list.step(shell::Step::Last);
}

// The claim is declared outside the condition so that it lasts until enter() returns, posting
// included. It is taken on the table's current record, which is why the table is moved to the
// listed row first. New documents have no row to claim.
bool RegisterScreen::edit(Start start, const Record* document) {
    std::optional<shell::EditClaim> lock;
    if (start == Start::Change) {
        (void)m_b.doc().go_to(m_list.current());
        lock.emplace(m_b.doc());
        if (!lock->held()) return false;
    }
    return enter(start, document);
}

// A copied or buffered document arrives with the day of its source, so the day is blanked for
// every new one and has to be entered afresh. Until then the rates are those of the month's first
// day; a changed document shows those of its own date.
void RegisterScreen::start_form(CommonForm& f, bool ins) {
    const PostingState& st = m_b.state();
    if (ins) f.dzien = std::string("  ");
    draw_background();
    caption(ins ? " W P I S Y W A N I E " : " M O D Y F I K A C J A ");
    show_rates(ins ? detail::document_date(st, st.MIESIAC, "1") : f.datas.date());
}

// Clears everything from row 2 down, so captions, hints and field values must be drawn after it.
// The labels are placed to match the fields: "Dzień:" ends at column 5 and build() puts the day at
// column 7, so a moved label needs its field moved too.
void RegisterScreen::draw_frame(std::string_view title) {
    auto& s = current();
    s.clear(2, 0, 24, 79);
    shell::say(2, 0, std::string(title) + "  miesiąc: " + MIESIAC(m_b.state().MIESIAC.number()));
    shell::say(2, 70, m_gross ? " brutto " : " netto  ");
    shell::say(3, 0, "Dzień:");
    shell::say(3, 10, "Rejestr:");
    shell::say(3, 24, "Nr dokumentu:");
    shell::say(4, 0, "NIP:");
    shell::say(5, 0, "Nazwa:");
    shell::say(6, 0, "Adres:");
    shell::say(7, 0, "Opis:");
    shell::say(7, 46, "Uwagi:");
    shell::say(21, 0, "Zaksięgować:");
    shell::say(21, 28, "kol.");
    shell::say(21, 40, "oraz:");
    shell::say(21, 62, "kol.");
    // "Tak"/"Nie" follows the control letter at 17, then a blank.
    shell::say(22, 0, "Kontrola zapłat:");
    shell::say(22, 21, "Termin:");
    shell::say(22, 33, "Płatność do:");
    shell::say(22, 57, "Zapłacono:");
}

void RegisterScreen::month_rows() { m_list.assign(form::month_rows(m_b.doc(), m_b.state())); }

// Positions shift when the list is read again, so the row is looked up by its record number. A
// record no longer in the month puts the screen at the start of the list.
void RegisterScreen::follow(uint32_t recno) {
    month_rows();
    m_list.set_at(m_list.index_of(recno).value_or(0));
}

bool RegisterScreen::invoice_row_refused() const {
    if (!invoice_number(m_b.doc().text("NUMER"))) return false;
    shell::KOM(4, 0, " Symbole S-,F-,R-,KF- i KR- można wykasować tylko w opcji FAKTUROWANIE ");
    return true;
}

// The claim is taken before the question and held to the end, so the row cannot be opened for
// change elsewhere while the user decides. A failed erase shows its message, and the rows are read
// again either way.
void RegisterScreen::delete_row(const std::function<Status()>& erase) {
    // Not from under a change form open on another workstation.
    std::optional<shell::EditClaim> claim;
    if (!m_b.doc().eof() && !claim.emplace(m_b.doc()).held()) return;
    if (!shell::TNESC("   Czy skasować? (T/N)   ")) return;
    if (Status st = erase(); !st.ok()) shell::KOMUN(st.error().message);
    month_rows();
}

// The year is needed for February: month 2 has 29 days in 2024 and 28 in 2025.
int RegisterScreen::month_days() const {
    return Date::days_in_month(static_cast<int>(VAL(m_b.state().PARAM_ROK).to_int()), m_b.state().MIESIAC.number());
}

Date RegisterScreen::register_date(const CommonForm& f) const {
    return detail::document_date(m_b.state(), m_b.state().MIESIAC, f.dzien.text());
}

// The order of the calls is the order of entry. The checks keep `f` by reference, so the form must
// outlive the field list. show_form() builds the same list merely to display a row, so nothing
// here may depend on the fields being entered.
void RegisterScreen::build(GetList& gets, CommonForm& f, bool ins) {
    const FormLayout& l = layout();
    const bool v7 = PARAM_KSV7.get() == "T";
    add_day(gets, f, ins, 3, 7);
    add_symbol(gets, f, 3, 19, [this, &f, ins](const Record& r) { register_defaults(f, ins, r); });
    add_number(gets, f, ins, 3, 38, l.number_refusal);
    add_contractor(gets, f, export_flag(f));
    add_description(gets, f, 7, 6, l.kind, [this, &f, ins](const Record& d) { description_defaults(f, ins, d); });
    remarks_checks(gets.add(7, 53, f.uwagi), f, ins);
    // An empty date is filled from the day of the working month before it is checked.
    // rates_apply() can still refuse it, and then neither date_accepted() nor the rates shown are
    // touched. The register's own date work runs before show_rates(), which may rely on it.
    gets.add(8, l.date_col, f.datas, "@D 9999.99.99").valid([&f, this, ins](Get& g) {
        if (g.value().date().empty()) keep(g, register_date(f));
        if (!form::rates_apply(m_o.folder, g.value().date())) return false;
        date_accepted(f, ins, g.value().date());
        show_rates(g.value().date());
        return true;
    });
    gets.add(8, l.issue_col, f.datatran, "@D 9999.99.99").valid([&f, this](Get& g) {
        if (g.value().date().empty()) keep(g, register_date(f));
        return true;
    });
    correction_checks(gets.add(9, 9, f.korekta, "!"), f);
    const std::string kind(l.kind);
    // The condition opens the picker and then returns false, so the field shows the chosen code
    // but never takes the cursor. Esc from the picker keeps the old code. Without the "T" setting
    // the picker is not opened at all.
    gets.add(9, 29, f.rodzdow, "@!").when([&f, v7, kind](Get&) {
        if (!v7) return false;
        std::string v = ALLTRIM(f.rodzdow.text());
        if (ui::W14_RODZDOW(kind, v)) f.rodzdow = PADR(v, 6);
        return false;
    });
    add_marks(gets, f, v7);
    // Works like the kind of document above, with the picker in the condition, but does not depend
    // on the "T" setting.
    gets.add(l.section_row, l.section_col, f.sek, "@!").when([&f, kind](Get&) {
        std::string v = ALLTRIM(f.sek.text());
        if (ui::W14_SEKCV7(kind, v)) f.sek = PADR(v, 2);
        return false;
    });
    add_slots(gets, f);
    gets.add(l.margin_row, l.margin_col, f.marza, kAmount).when([v7](Get&) { return v7; });
    add_posting(gets, f, ins);
}

void RegisterScreen::to_buffer() {
    if (reserved()) return refuse();
    shell::store_in_buffer(kind(), document());
    shell::KOM(2, 0, "Dokument został skopiowany");
}

// document() describes the table's current row, so the table is moved to each row first. Rows that
// cannot be reached and rows with a reserved number are skipped and not counted in the message.
void RegisterScreen::all_to_buffer() {
    if (!shell::TNESC("Czy skopiować wszytkie dokumenty do bufora? (Tak/Nie)")) return;
    int count = 0;
    for (uint32_t r : m_list.rows()) {
        if (!m_b.doc().go_to(r).ok() || reserved_number(m_b.doc().text("NUMER"))) continue;
        shell::store_in_buffer(kind(), document());
        ++count;
    }
    shell::KOM(2, 0, "Skopiowano " + std::to_string(count) + " dokumentów");
}

void RegisterScreen::find_day() {
    const auto day = ui::ask_day();
    if (!day) return;
    // As a seek of the day: the first row of that day or the next one, else
    // the month's last row.
    m_list.seek(m_b.doc(), [&](const dbf::Table& t) { return VAL(t.text("DZIEN")).to_int() >= *day; });
}

// Searches in two rounds: first the hits number_round() finds by document number, then the month's
// rows one by one for the other matches. Each hit is shown and the user asked whether to go on;
// stopping leaves the screen on that row.
void RegisterScreen::search() {
    const auto wanted = ui::ask_search(false);
    if (!wanted) return;
    const size_t here = m_list.at();
    std::optional<size_t> last_hit;
    dbf::Table& t = m_b.doc();
    // True ends the search. The list is moved before show_row(), which draws the row the list
    // stands on.
    auto hit = [&](size_t i) {
        m_list.set_at(i);
        last_hit = i;
        show_row();
        if (ui::search_further()) return false;
        ui::mode_caption("");
        return true;
    };
    const auto first = ui::number_round(t, "+" + m_b.state().IDENT_FIR + m_b.state().MIESIAC.key(), *wanted);
    if (!first.ok()) return shell::report_read_error(first.error());
    for (uint32_t recno : first->hits) {
        // A hit missing from the loaded month list has no position to show and is passed over.
        const auto i = m_list.index_of(recno);
        if (i && t.go_to(recno).ok() && hit(*i)) return;
    }
    for (size_t i = 0; i < m_list.rows().size(); ++i) {
        // Rows the first round already covers are left out, so that no document is offered twice.
        if (!t.go_to(m_list.rows()[i]).ok() || first->covers(t) || !wanted->matches(t)) continue;
        if (hit(i)) return;
    }
    ui::search_ended();
    // When the hits run out the screen stays on the last one shown, or on the starting row if
    // there was none.
    m_list.set_at(last_hit.value_or(here));
}

// The VAT status of a NIP is checked by the white-list room's routine.
void RegisterScreen::nip_check() {
    const Value nip(m_b.doc().text("NR_IDENT"));
    shell::call_routine("VAT_SPRZWDZ_NIP_REJ", std::span<const Value>(&nip, 1));
}

// The batch check of the VAT status, from the current row to the month's
// end, by the VAT room's routine; the screen stays on its row.
void RegisterScreen::group_check() {
    dbf::Table& t = m_b.doc();
    List rows;
    const std::vector<uint32_t>& month = m_list.rows();
    for (size_t i = m_list.at(); i < month.size(); ++i) {
        if (!t.go_to(month[i]).ok()) continue;
        // The record number goes along with each document, since rows that cannot be reached are
        // left out and a position in the batch would not identify the row. DATATRAN is passed as a
        // date, the other fields as text.
        Record r{{"RecNo", Value(static_cast<long long>(month[i]))}};
        for (const char* field : {"NR_IDENT", "NUMER", "NAZWA", "KRAJ", "MC", "DZIEN", "ROKS", "MCS", "DZIENS"})
            r.set(field, t.text(field));
        r.set("DATATRAN", t.date("DATATRAN"));
        rows.push_back(std::move(r));
    }
    (void)t.go_to(m_list.current());
    shell::call_routine("VAT_SPRZWDZ_GRPNIP_WLAPI", List{Value(std::string(kind())), Value(std::move(rows))});
}

// During entry the checked NIP is the one on the form, with its hidden part, and not that of the
// table row as in nip_check(). It is taken when the key is pressed, and both keys are bound just
// for this read.
ReadResult RegisterScreen::read_entry(GetList& gets, const CommonForm& f) {
    auto check = [&f] {
        const Value nip(f.nip.result());
        shell::call_routine("VAT_SPRZWDZ_NIP_REJE", std::span<const Value>(&nip, 1));
    };
    ScopedKey alt_f8(current(), K_ALT_F8, check);
    ScopedKey alt_f9(current(), K_ALT_F9, check);
    return read(gets);
}

// Loops until post() succeeds or the user presses Esc; the typed values stay in the form between
// attempts.
bool RegisterScreen::enter_until_posted(GetList& gets, const CommonForm& f, bool ins,
                                        const std::function<Status()>& post) {
    for (;;) {
        const ReadResult r = read_entry(gets, f);
        if (r.escaped) {
            caption("");
            return false;
        }
        // The checks and pickers run during entry may have moved the table, so a change is put
        // back on its own row before each attempt.
        if (!ins) (void)m_b.doc().go_to(m_list.current());
        const Status st = post();
        if (st.ok()) {
            caption("");
            // Relies on post() leaving the table on the row it wrote, as that record number
            // decides where the screen goes.
            follow(m_b.doc().recno());
            return true;
        }
        shell::KOMUN(st.error().message);
        caption(ins ? " W P I S Y W A N I E " : " M O D Y F I K A C J A ");
    }
}

// The day can be typed for a new document and is passed over in a change. A blank takes today's
// day, which is then checked like a typed one: on the 31st it is refused in a working month of 30
// days. The month is asked about again here, so that a closed one is noticed before the rest of
// the form is filled in.
void RegisterScreen::add_day(GetList& gets, CommonForm& f, bool ins, int row, int col) {
    gets.add(row, col, f.dzien, "99").when([ins](Get&) { return ins; }).valid([this](Get& g) {
        if (ALLTRIM(g.value().text()).empty()) keep(g, PADL(std::to_string(Date::today().day()), 2));
        const int d = static_cast<int>(VAL(g.value().text()).to_int());
        if (d < 1 || d > month_days()) return false;
        keep(g, STR(Decimal(d), 2));  // kept as " 5", as every table keeps a day
        // Another workstation may have closed the month meanwhile.
        if (auto closed = m_b.month_closed(m_b.state().MIESIAC); closed.ok() && *closed) {
            shell::KOM(3, 0, kMsgClosedMonth);
            return false;
        }
        show_rates(detail::document_date(m_b.state(), m_b.state().MIESIAC, std::to_string(d)));
        return true;
    });
}

// The check never refuses: leaving the picker with any key but Enter or a double click keeps the
// typed symbol and applies no defaults.
void RegisterScreen::add_symbol(GetList& gets, CommonForm& f, int row, int col,
                                std::function<void(const Record&)> apply) {
    gets.add(row, col, f.symb, "!!").valid([this, apply = std::move(apply)](Get& g) {
        // A company that keeps no registers is not shown an empty picker on
        // every document; any symbol is accepted.
        auto t = open_catalogue(m_o.folder, catalogue());
        const std::string company = "+" + m_b.state().IDENT_FIR;
        if (!t || !t->seek(company).ok() || !t->found()) return true;
        (void)t->seek(company + ALLTRIM(g.value().text()), true);
        const int key = shell::KAT_REJ_(*t);
        if (key == K_ENTER || key == K_LDBLCLK) {
            // The row is read before the table is closed below, and `apply` works from this record
            // instead of the table.
            const Record chosen = register_row(*t);
            keep(g, PADR(chosen.get("SYMB_REJ").text(), 2));
            g.display();
            apply(chosen);
        }
        (void)t->close();
        return true;
    });
}

// An empty text from `refusal` means the number is acceptable; any other text is shown and keeps
// the cursor in the field. `own` is the record number of the document being changed, or 0 for a
// new one, and is handed to the look-up of numbers already used.
void RegisterScreen::add_number(GetList& gets, CommonForm& f, bool ins, int row, int col,
                                std::string (*refusal)(std::string_view)) {
    const uint32_t own = ins || m_list.empty() ? 0 : m_list.current();
    const std::string table = kind() == "rejs" ? "REJS" : "REJZ";
    gets.add(row, col, f.numer.shown, "@!").valid([this, own, refusal, table](Get& g) {
        const std::string refused = refusal(g.value().text());
        if (refused.empty()) {
            // A number already in the books is only a warning.
            const PostingState& st = m_b.state();
            ui::EWIDSPRAWDZNRDOK(table, st.IDENT_FIR, st.MIESIAC, ALLTRIM(g.value().text()), own);
            return true;
        }
        shell::KOM(4, 0, refused);
        return false;
    });
}

// The three fields share one counter, held by a shared pointer because their checks run long after
// this method has returned.
void RegisterScreen::add_contractor(GetList& gets, CommonForm& f, Value* export_flag) {
    // A contractor found by its NIP is shown at once, and its name and
    // address are passed over on the way forward.
    auto skip = std::make_shared<int>(0);
    gets.add(4, 5, f.nip.shown, "@!").valid([&f, &gets, this, export_flag, skip](Get& g) {
        *skip = 0;
        // An unchanged NIP is not looked up again, so a name or address corrected by hand is not
        // overwritten when the cursor passes through once more.
        if (!g.changed() && !ALLTRIM(g.value().text()).empty()) return true;
        if (const auto k = ui::KONTRAHZNAJDZ(m_b.books(), g.value().text())) {
            f.nazwa.load(k->get("nazwa").text(), 40);
            f.adres.load(k->get("adres").text(), 40);
            if (export_flag) *export_flag = PADR(k->get("export").text(), 1);
            f.ue = PADR(k->get("ue").text(), 1);
            f.kraj = PADR(k->get("kraj").text(), 2);
            gets.display_all();
            *skip = 2;
        }
        return true;
    });
    // A found contractor sets the counter to 2: the name takes it to 1 and is passed, the address
    // takes it to 0 and is passed. Moving up clears the counter and lets the cursor in, so both
    // can still be corrected.
    auto passed_over = [skip](Get&) {
        if (*skip == 0 || current().last_key() == K_UP) {
            *skip = 0;
            return true;
        }
        --*skip;
        return false;
    };
    gets.add(5, 7, f.nazwa.shown).when(passed_over);
    gets.add(6, 7, f.adres.shown).when(passed_over);
}

void RegisterScreen::add_description(GetList& gets, CommonForm& f, int row, int col, std::string_view filter,
                                     std::function<void(const Record&)> apply) {
    // The picker opens from the condition, and just for an empty description when the catalogue
    // has some. Leaving it without a choice opens the field for typing.
    gets.add(row, col, f.tresc).when([this, &gets, &f, kind = std::string(filter), apply](Get&) {
        if (!ALLTRIM(f.tresc.text()).empty() || !ui::has_descriptions(m_b.books())) return true;
        if (auto chosen = ui::TRESC_(m_b.books(), kind)) {
            f.tresc = PADR(RTRIM(chosen->get("TRESC").text()), 30);
            if (apply) apply(*chosen);
            gets.display_all();
            // Shown and passed: what is typed next goes to the next field, not over it.
            return false;
        }
        return true;
    });
}

// The three fields after the control letter open for "T" alone. Term and due date are kept in step
// both ways: a document of 10 March with a term of 14 offers 24 March, and typing 31 March over it
// turns the term into 21. Entering the date again then gives the same 31 March.
void RegisterScreen::add_payment(GetList& gets, CommonForm& f, std::function<void()> before,
                                 std::function<Date()> document_date, std::function<Decimal()> gross) {
    gets.add(22, 17, f.rozr, "!")
        .when([before](Get&) {
            if (before) before();
            hint("Wpisz: T-kontroluj stan zapłat, N-nie kontroluj stanu zapłat");
            return true;
        })
        .valid([](Get& g) {
            if (g.value().text() != "T" && g.value().text() != "N") return false;
            // Completes the typed letter at column 17 to the word "Tak" or "Nie".
            shell::say(22, 18, g.value().text() == "T" ? "ak" : "ie");
            hint("");
            return true;
        });
    gets.add(22, 29, f.ter, "999").when([&f](Get&) { return f.rozr.text() == "T"; });
    gets.add(22, 46, f.zapdat, "@D 9999.99.99")
        .when([&f, document_date](Get& g) {
            if (f.rozr.text() != "T") return false;
            g.set_value(document_date().add_days(static_cast<int>(f.ter.number().to_int())));
            return true;
        })
        .valid([&f, document_date](Get& g) {
            f.ter = Decimal(g.value().date() - document_date());
            return true;
        });
    // The limit is asked for at the time of the check, so it follows the amounts typed before it.
    // The absolute value serves corrections: a gross of -123.00 allows up to 123.00.
    gets.add(22, 68, f.zapwart, kAmount).when([&f](Get&) { return f.rozr.text() == "T"; }).valid([gross](Get& g) {
        return g.value().number() <= gross().abs();
    });
}

// A failure to open the books is both shown and returned, so the caller need not show it again; a
// status from `run` is just returned. The inner block ends the standard colour before the tables
// are closed.
Status run_register_screen(const RegisterScreenOptions& options, std::string_view table,
                           const std::function<Status(RegisterBooks&)>& run) {
    dbf::Workspace ws;
    auto books = RegisterBooks::OPENOPER(ws, options.folder, table, options.state);
    if (!books.ok()) {
        shell::KOMUN(books.error().message);
        return std::move(books).error();
    }
    Status st;
    {
        const shell::ScopedColour colour(shell::COLSTD());
        st = run(**books);
    }
    ws.close_all();
    return st;
}

}  // namespace tvx::ledger::form
