// The fiscal cash registers (KASYFISKALNE) and the record of receipt returns
// of one register in the working month (EWIDENCJAZWROTOWPARAGONOW).  The
// screens fill the rows and call the operations of ledger/cash_registers.h.
#include <array>

#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/company.h"
#include "ledger/cash_registers.h"
#include "ledger/ui/catalogue_frame.h"
#include "ledger/ui/entry_helpers.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/oper_internal.h"
#include "print/graphic_report.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::ledger::ui {
namespace {

using namespace screen;
using screens::hint;

constexpr int kF10Code = 247;

// F10's 32 characters on row 24; "" after Esc.
std::string ask_search() {
    // Row 24 is put back before returning. Trailing blanks are cut, so an entry left blank gives
    // "" just as Esc does, and the callers then search for nothing.
    Screen& s = current();
    shell::ScopedRegion saved(24, 0, 24, kCols - 1);
    s.clear(24, 0, 24, kCols - 1);
    say(24, 10, "Szukaj:");
    Value text = SPACE(32);
    GetList gets;
    gets.add(24, 18, text, "@!");
    const ReadResult r = read(gets);
    saved.restore();
    return r.escaped ? std::string() : RTRIM(text.text());
}

void no_table(const Error& e) { shell::KOMUN(e.message); }

// "Opis/uwagi:" and its value a blank after it, on both screens.
constexpr std::string_view kNoteCaption = "Opis/uwagi:";
constexpr int kNoteCol = 12, kNoteWidth = kCols - kNoteCol;
// @S makes the field a window of this width that scrolls over the longer text, here up to 255
// characters.
const std::string kNotePicture = "@S" + std::to_string(kNoteWidth);

// ---- the catalogue -------------------------------------------------------------

constexpr int kDescriptionRow = 19;

// The list of one firm's registers. The frame runs the keys; this class supplies the line, the
// note under the list, the entry fields and the calls that save or remove a register.
class RegistersScreen final : public CatalogueScreen {
public:
    explicit RegistersScreen(Books& books, dbf::Table& t)
        : CatalogueScreen(t, books.context().IDENT_FIR), m_books(books) {}

protected:
    Layout layout() const override {
        Layout l;
        l.title = "K A S Y    F I S K A L N E";
        l.top = 3;
        l.bottom = 18;
        // The widths 30, 41 and 5 with a bar between them start at column 1, so the columns begin
        // at 1, 32 and 74. line() pads to the same widths and edit() puts its fields at the same
        // columns; the three have to be changed together.
        l.heads = {{1, PADC("Nazwa", 30) + "│" + PADC("Numer seryjny", 41) + "│" + "Aktyw"}};
        return l;
    }
    // Each text is cut and then padded, so a long name cannot push the bars out of line. Any flag
    // other than "T" reads as "Nie".
    std::string line() override {
        dbf::Table& t = table();
        return PADR(LEFT(t.text("NAZWA"), 30), 30) + "│" + PADR(LEFT(t.text("NUMER"), 41), 41) + "│" +
               PADR(t.text("AKTYWNY") == "T" ? "Tak" : "Nie", 5);
    }
    // The row is cleared first, so the note of the row shown before does not linger; without a row
    // just the caption remains.
    void details(bool have_row) override {
        Screen& s = current();
        s.clear(kDescriptionRow, 0, kDescriptionRow, kCols - 1);
        say(kDescriptionRow, 0, kNoteCaption);
        if (have_row)
            s.write(kDescriptionRow, kNoteCol, PADR(LEFT(table().text("OPIS"), kNoteWidth), kNoteWidth), s.standard());
    }
    // recno 0 means a new register, with blank texts and the flag preset to "T". Texts are padded
    // to 32, 64 and 255 characters because the length of the value is the room there is for
    // typing.
    bool edit(int row, uint32_t recno) override {
        dbf::Table& t = table();
        Value name = PADR(recno ? RTRIM(t.text("NAZWA")) : std::string(), 32);
        Value number = PADR(recno ? RTRIM(t.text("NUMER")) : std::string(), 64);
        Value active = Value(recno ? t.text("AKTYWNY") : std::string("T"));
        Value opis = PADR(recno ? RTRIM(t.text("OPIS")) : std::string(), 255);
        details(false);
        GetList gets;
        gets.add(row, 1, name, "@!S30").valid([](Get& g) { return !ALLTRIM(g.value().text()).empty(); });
        gets.add(row, 32, number, "@S41").valid([](Get& g) { return !ALLTRIM(g.value().text()).empty(); });
        // The field takes one letter and its check writes the rest of the word beside it in column
        // 75: "T" becomes "Tak", "N" becomes "Nie". A small letter is accepted here and made a
        // capital when the record is filled.
        gets.add(row, 74, active, "!")
            .when([](Get&) {
                hint("T - tak    /    N - nie");
                return true;
            })
            .valid([row](Get& g) {
                const std::string v = UPPER(g.value().text());
                if (v != "T" && v != "N") return false;
                hint("");
                current().write(row, 75, v == "T" ? "ak" : "ie", current().standard());
                return true;
            });
        gets.add(kDescriptionRow, kNoteCol, opis, kNotePicture);
        // A refused save shows its message and reads the same fields again with what was typed
        // still in them; Esc is the way out without saving.
        for (;;) {
            const ReadResult r = read(gets);
            hint("");
            if (r.escaped) return false;
            CashRegister c;
            c.NAZWA = RTRIM(name.text());
            c.NUMER = RTRIM(number.text());
            c.AKTYWNY = UPPER(active.text());
            c.OPIS = RTRIM(opis.text());
            auto saved = save_register(m_books, c, recno);
            // On success the table is set on the saved record, so the frame finds a new row as the
            // current one.
            if (saved.ok()) {
                (void)t.go_to(*saved);
                return true;
            }
            shell::KOMUN(saved.error().message);
        }
    }
    void remove(uint32_t recno) override {
        if (Status s = remove_register(m_books, recno); !s.ok()) shell::KOMUN(s.error().message);
    }
    // The text typed is matched with the start of the name, and the first such row in list order
    // becomes current.
    void search() override {
        const std::string text = ask_search();
        if (text.empty()) return;
        find_first(text, "NAZWA");
    }
    void help() override {
        shell::WYSWIETLPOMOC({"[↑/↓]...................poprzednia/następna pozycja",
                              "[PgUp/PgDn].............poprzednia/następna strona",
                              "[Home/End]..............pierwsza/ostatnia pozycja", "[Ins]...................wpisywanie",
                              "[M].....................modyfikacja pozycji",
                              "[Del]...................kasowanie pozycji", "[F10]...................szukanie",
                              "[Esc]...................wyjście"});
    }

private:
    Books& m_books;
};

// ---- the returns -------------------------------------------------------------------

constexpr int kRatesRow = 16, kRemarksRow = 21;

// The returns of one register in the working month. Firm, register id and month together form the
// key prefix, so another register or month needs a new screen object.
class ReturnsScreen final : public CatalogueScreen {
public:
    ReturnsScreen(Books& books, dbf::Table& t, CashRegister cash, std::array<int, 4> rates)
        : CatalogueScreen(t, returns_prefix(books.context().IDENT_FIR, cash.id, books.context().MIESIAC)),
          m_books(books), m_cash(std::move(cash)), m_rates(rates) {}

protected:
    Layout layout() const override {
        Layout l;
        l.title = "EWIDENCJA ZWROTÓW I REKLAMACJI";
        l.top = 3;
        l.bottom = 15;
        l.heads = {{1, "Dz. Data sp.     Nr paragonu       Nazwa towaru      Wart. brutto  Wart. VAT"}};
        return l;
    }
    // Day 2, date 10, number 18 and goods 19 characters, each followed by a blank, make 53, so
    // from column 1 the gross amount starts at column 54. edit() relies on this for its fields at
    // 1, 4, 15 and 34 and for the running totals at 54.
    std::string line() override {
        const ReturnRow r = return_row(table());
        return PADL(ALLTRIM(r.DZIEN), 2) + " " + PADR(r.DATASP.dtoc(), 10) + " " + PADR(LEFT(r.NRDOK, 18), 18) + " " +
               PADR(LEFT(r.TOWAR, 19), 19) + " " + fpic(r.gross()) + " " + fpic(r.vat());
    }
    // With no row a default one is still passed on, because show() needs amounts to decide which
    // rates get a label.
    void details(bool have_row) override {
        ReturnRow r;
        if (have_row) r = return_row(table());
        show(r, have_row);
    }
    bool edit(int row, uint32_t recno) override;
    void remove(uint32_t recno) override {
        if (Status s = remove_return(m_books, recno); !s.ok()) shell::KOMUN(s.error().message);
    }
    void search() override {
        const std::string text = ask_search();
        if (text.empty()) return;
        find_first(text, "NRDOK");
    }
    void help() override {
        shell::WYSWIETLPOMOC({"[↑/↓]...................poprzednia/następna pozycja",
                              "[PgUp/PgDn].............poprzednia/następna strona",
                              "[Home/End]..............pierwsza/ostatnia pozycja", "[Ins]...................wpisywanie",
                              "[M].....................modyfikacja pozycji",
                              "[Del]...................kasowanie pozycji", "[F10]...................szukanie",
                              "[Enter].................wydruk zestawienia",
                              "[I].....................informacja podsumowująca", "[Esc]...................wyjście"});
    }
    // run() adds these to the keys that leave the list. On an empty list they are also exempt from
    // opening a new entry, so the printout and the summary can be asked for there too.
    std::vector<int> own_keys() const override { return {K_ENTER, 'I', 'i'}; }
    void own_key(int key, bool) override {
        if (key == K_ENTER) return print();
        auto rows = month_rows();
        if (!rows.ok()) return no_table(rows.error());
        shell::WYSWIETLTEKST(
            EWIDENCJAZWROTOWPARAGONOWINFO(*rows, m_cash, month(), m_books.context().PARAM_ROK, m_rates));
    }

private:
    Month month() const { return m_books.context().MIESIAC; }
    // Always 13 characters for a two-digit rate, for example "  23%........", which is why the
    // amounts stand 13 columns right of the label.
    std::string rate_label(size_t i) const { return "  " + STR(Decimal(m_rates[i]), 2) + "%........"; }
    // The row's amounts of each rate shown, a rate not in force having
    // neither a label nor fields (the printouts' rule).
    void show(const ReturnRow& r, bool with_values) {
        Screen& s = current();
        s.clear(kRatesRow, 0, kRemarksRow + 1, kCols - 1);
        say(kRemarksRow + 1, 0, "Kasa fiskalna: " + m_cash.NAZWA);
        say(kRatesRow, 2, "Stawka      Brutto        VAT");
        say(kRatesRow, 42, "Stawka      Brutto        VAT");
        const RatesShown shown = returns_rates_shown(r, m_rates);
        // Two rates share a line: 0 and 1 on row 17, 2 and 3 on row 18, the even ones at column 2
        // and the odd ones at column 42. A rate that is not shown leaves its place empty, the
        // others do not move up.
        for (size_t i = 0; i < 4; ++i)
            if (shown[i]) say(kRatesRow + 1 + static_cast<int>(i / 2), i % 2 ? 42 : 2, rate_label(i));
        say(kRatesRow + 3, 2, "   0%........");
        say(kRemarksRow, 0, kNoteCaption);
        if (!with_values) return;
        const Attr a = s.standard();
        for (size_t i = 0; i < 4; ++i) {
            if (!shown[i]) continue;
            const int row = kRatesRow + 1 + static_cast<int>(i / 2), col = (i % 2 ? 42 : 2) + 13;
            s.write(row, col, fpic(r.BRUT[i]) + " " + fpic(r.VAT[i]), a);
        }
        s.write(kRatesRow + 3, 15, fpic(r.BRUTE), a);
        s.write(kRemarksRow, kNoteCol, PADR(LEFT(r.UWAGI, kNoteWidth), kNoteWidth), a);
    }
    // Collects the month's rows that are not marked deleted, then returns the table to where it
    // stood, because the list goes on from the current record.
    Result<std::vector<ReturnRow>> month_rows() {
        std::vector<ReturnRow> out;
        dbf::Table& t = table();
        const uint32_t here = t.recno();
        TRYV(dbf::for_each_row(t, rows().prefix(), [&](dbf::Table&) {
            if (!t.deleted()) out.push_back(return_row(t));
        }));
        // A position of 0 or past the last record is no row to return to, so the table then stays
        // where the walk ended.
        if (here > 0 && here <= t.reccount()) TRYV(t.go_to(here));
        return out;
    }
    void print() {
        auto data = EWIDENCJAZWROTOWPARAGONOWDANE(m_books, m_cash.id);
        if (!data.ok()) return no_table(data.error());
        print::GraphicReports* reports = print::program_reports();
        if (!reports) return shell::not_available("FRDRUKUJ");
        Record d;
        d.set("pozycje", Value(std::move(*data)));
        d.set("miesiac", Value(ALLTRIM(month().name())));
        d.set("rok", Value(m_books.context().PARAM_ROK));
        d.set("firma", Value(company_name()));
        d.set("kasa_nazwa", Value(m_cash.NAZWA));
        d.set("kasa_nr", Value(m_cash.NUMER));
        // The rows were moved into the record above, so they are read back from it; data no longer
        // holds them at this point.
        set_rate_keys(d, m_rates, returns_rates_shown(d.get("pozycje").list(), m_rates));
        if (Status s = reports->FRDRUKUJ("frf/ewidzwr.frf", d); !s.ok()) shell::KOMUN(s.error().message);
    }
    // Any failure to reach the firm's row gives an empty name, and the printout goes ahead without
    // it.
    std::string company_name() {
        auto f = m_books.table("FIRMA");
        if (!f.ok() || !(*f)->go_to(data::current_recno()).ok() || (*f)->eof()) return {};
        return RTRIM((*f)->text("NAZWA"));
    }

    Books& m_books;
    CashRegister m_cash;
    std::array<int, 4> m_rates;
};

// Works on copies of the row's values and builds a fresh ReturnRow from them for saving, so Esc
// leaves the table as it was. recno 0 starts from a default row.
bool ReturnsScreen::edit(int row, uint32_t recno) {
    ReturnRow r;
    if (recno) r = return_row(table());
    show(r, true);
    // The day is checked against the length of the working month, for example 28 for February 2023
    // and 29 for February 2024.
    const int last_day =
        Date::days_in_month(static_cast<int>(VAL(m_books.context().PARAM_ROK).to_int()), month().number());
    Value day = Value(PADL(ALLTRIM(r.DZIEN), 2)), sale = Value(r.DATASP), number = PADR(r.NRDOK, 64),
          goods = PADR(r.TOWAR, 200), remarks = PADR(r.UWAGI, 255), zero = Value(r.BRUTE);
    std::array<Value, 4> gross, vat;
    // All four rates are filled, also those that get no field below, so amounts under a hidden
    // rate are counted in the totals and handed back unchanged on saving.
    for (size_t i = 0; i < 4; ++i) {
        gross[i] = Value(r.BRUT[i]);
        vat[i] = Value(r.VAT[i]);
    }
    // The running totals stand at the list's gross and VAT columns.
    auto totals = [&, row] {
        Decimal g = zero.number(), v;
        for (size_t i = 0; i < 4; ++i) {
            g += gross[i].number();
            v += vat[i].number();
        }
        current().write(row, 54, fpic(g) + " " + fpic(v), current().standard());
        return true;
    };
    GetList gets;
    gets.add(row, 1, day, "99").valid([last_day](Get& g) { return valid_day(g, last_day); });
    gets.add(row, 4, sale).valid([](Get& g) { return !g.value().date().empty(); });
    gets.add(row, 15, number, "@S18").valid([](Get& g) { return !ALLTRIM(g.value().text()).empty(); });
    gets.add(row, 34, goods, "@S19");
    const RatesShown shown = returns_rates_shown(r, m_rates);
    for (size_t i = 0; i < 4; ++i) {
        if (!shown[i]) continue;
        const int r0 = kRatesRow + 1 + static_cast<int>(i / 2), c0 = (i % 2 ? 42 : 2) + 13;
        // The gross field about to be added gets index size(), and its VAT field the one after.
        // With the four fields above in place the first pair is 4 and 5. Counting here keeps the
        // pairs right when a rate is skipped.
        const size_t vat_index = gets.size() + 1;
        // i and vat_index are captured by value, as they are gone once the loop turns; the rest is
        // captured by reference and lives until read() has finished.
        gets.add(r0, c0, gross[i], "99999999.99").valid([&, i, vat_index](Get& g) {
            // The VAT is worked out anew whenever this check runs, replacing an amount typed by
            // hand, so a correction belongs in the VAT field after the gross is settled. vat[i] is
            // set first because totals() reads it.
            vat[i] = Value(return_vat(g.value().number(), Decimal(m_rates[i])));
            gets[vat_index].set_value(vat[i]);
            gets[vat_index].display();
            return totals();
        });
        gets.add(r0, c0 + 13, vat[i], "99999999.99").valid([&](Get&) { return totals(); });
    }
    gets.add(kRatesRow + 3, 15, zero, "99999999.99").valid([&](Get&) { return totals(); });
    gets.add(kRemarksRow, kNoteCol, remarks, kNotePicture);
    for (;;) {
        const ReadResult res = read(gets);
        if (res.escaped) return false;
        ReturnRow out;
        // The day is aligned right in two characters, so "5" is kept as " 5", the form in which
        // edit() also loads it.
        out.DZIEN = PADL(ALLTRIM(day.text()), 2);
        out.DATASP = sale.date();
        out.NRDOK = RTRIM(number.text());
        out.TOWAR = RTRIM(goods.text());
        out.UWAGI = RTRIM(remarks.text());
        for (size_t i = 0; i < 4; ++i) {
            out.BRUT[i] = gross[i].number();
            out.VAT[i] = vat[i].number();
        }
        out.BRUTE = zero.number();
        auto saved = save_return(m_books, m_cash.id, out, recno);
        if (saved.ok()) {
            (void)table().go_to(*saved);
            return true;
        }
        shell::KOMUN(saved.error().message);
    }
}

}  // namespace

// Both tables have to open before the screen appears: without the returns table the catalogue of
// registers is not shown either. The guard on the work areas is declared first, so it is the last
// to be destroyed.
void KASYFISKALNE(data::Session& session) {
    ScreenTables tables(session.workspace);
    Books books(session.workspace, session.folder, program_context());
    auto t = books.table("KASAFISK");
    if (!t.ok()) return no_table(t.error());
    if (auto z = books.table("EWIDZWR"); !z.ok()) return no_table(z.error());
    (void)(*t)->set_order(1);
    // Order 1 is chosen before the screen is made, because the frame compares the current index
    // key with its prefix.
    RegistersScreen screen(books, **t);
    screen.run();
}

void EWIDENCJAZWROTOWPARAGONOW(data::Session& session) {
    ScreenTables tables(session.workspace);
    Books books(session.workspace, session.folder, program_context());
    auto z = books.table("EWIDZWR");
    if (!z.ok()) return no_table(z.error());
    const std::array<int, 4> rates = month_rates(books.context());
    int chosen = 1;
    // After the returns screen closes, the choice of register comes up again with the last one
    // still marked. The list is read anew each time round; an empty list, an error or leaving the
    // menu ends the loop.
    for (;;) {
        auto list = KASYFISKALNEPOBIERZLISTE(books);
        if (!list.ok()) return no_table(list.error());
        if (list->empty()) return shell::KOMUN(kNoRegisters);
        std::vector<std::string> names;
        for (const Value& v : *list) names.push_back(PADR(v.record().get("nazwa").text(), 32));
        Screen& s = current();
        s.clear(24, 0, 24, kCols - 1);
        center(24, "Wybierz kasę fiskalną");
        chosen = shell::MENUEX(14, 6, names, shell::MenuText::stored, chosen);
        s.clear(24, 0, 24, kCols - 1);
        if (chosen == 0) return;
        // The menu counts from 1 and gives 0 when nothing was chosen, hence the step back by one
        // for the index.
        const Record& r = (*list)[static_cast<size_t>(chosen - 1)].record();
        // The flag is set to "T" here and not taken from the list's record.
        CashRegister cash{static_cast<int32_t>(r.get("id").number().to_int()), r.get("nazwa").text(),
                          r.get("numer").text(), "T", r.get("opis").text()};
        (void)(*z)->set_order(1);
        ReturnsScreen screen(books, **z, cash, rates);
        screen.run();
    }
}

void register_cash_register_routines() {
    // The session is asked for when the routine is called, not when it is registered. Arguments
    // are ignored and an empty value is returned.
    shell::register_routine("KASYFISKALNE", [](std::span<const Value>) {
        KASYFISKALNE(shell::session());
        return Value();
    });
    shell::register_routine("EWIDENCJAZWROTOWPARAGONOW", [](std::span<const Value>) {
        EWIDENCJAZWROTOWPARAGONOW(shell::session());
        return Value();
    });
}

}  // namespace tvx::ledger::ui
