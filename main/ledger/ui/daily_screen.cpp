// ZBIORCZE: the daily sales statements of the working month, and DZIENWYD,
// the printout of one statement (graphic or text).  The screen fills the
// rows and calls the operations of ledger/daily_statements.h.
#include <array>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "ledger/daily_statements.h"
#include "ledger/ui/catalogue_frame.h"
#include "ledger/ui/entry_helpers.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/oper_internal.h"
#include "print/graphic_report.h"
#include "print/text_print.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "vat/vat_rates.h"

namespace tvx::ledger::ui {
namespace {

using namespace screen;

// The totals start two rows under the list, whose frame ends at row 13. details() clears this row
// and the six below it, then prints on rows 15 to 20.
constexpr int kTotalsRow = 15;

// A zero amount becomes 14 blanks instead of "0.00", so empty amounts stay quiet and the columns
// keep their width.
std::string money14(const Decimal& d) { return d.is_zero() ? SPACE(14) : STR(d, 14, 2); }

// Declared ahead because own_key() calls it, while its body stands after the class.
void DZIENWYD(Books& books, const std::string& day, const std::string& statement, const std::array<int, 4>& rates);

// The list of one company's daily statement rows for the working month. The base class gets the
// key prefix "+" + company + month, and edit() writes the same three parts into DEL, FIRMA and MC,
// so a new row falls inside the list. The rates are read once by the caller and serve the totals,
// the rate check and the printout alike.
class DailyScreen final : public CatalogueScreen {
public:
    DailyScreen(Books& books, dbf::Table& t, std::array<int, 4> rates)
        : CatalogueScreen(t, "+" + books.context().IDENT_FIR + books.context().MIESIAC.key()), m_books(books),
          m_rates(rates) {}

protected:
    // The frame leaves 62 columns between 8 and 71. line() fills them exactly: fields of 5, 10,
    // 10, 14, 4 and 14 characters and five separators.
    Layout layout() const override {
        Layout l;
        l.title = "ZESTAWIENIE ZBIORCZE";
        l.top = 3;
        l.bottom = 13;
        l.left = 8;
        l.right = 71;
        l.heads = {{9, "Dzień│ Nr zest. │Nr dowodu │ Wartość Netto│Staw│  Wartość VAT "}};
        return l;
    }
    // The widths here also fix the entry columns in edit(). Changing one means moving the offsets
    // there and the heading in layout().
    std::string line() override {
        dbf::Table& t = table();
        return PADC(ALLTRIM(t.text("DZIEN")), 5) + "│" + PADR(t.text("NUMER"), 10) + "│" +
               PADR(t.text("NUMER_RACH"), 10) + "│" + money14(t.number("NETTO")) + "│" + PADR(t.text("STAWKA"), 4) +
               "│" + money14(t.number("WARTVAT"));
    }
    // Shows the sums of the whole statement to which the current row belongs, not of the row
    // alone: the documents with its day and number are added up. It also remembers the row's day
    // and numbers, so a new entry starts from the row last shown. Without a row the area stays
    // blank and the remembered values are kept.
    void details(bool have_row) override {
        Screen& s = current();
        s.clear(kTotalsRow, 0, kTotalsRow + 6, kCols - 1);
        if (!have_row) return;
        dbf::Table& t = table();
        m_day = t.text("DZIEN");
        m_statement = RTRIM(t.text("NUMER"));
        m_document = RTRIM(t.text("NUMER_RACH"));
        // statement_documents() works on the same books, so the position is kept and put back; the
        // list must still stand on its row afterwards.
        const uint32_t here = t.recno();
        auto docs = statement_documents(m_books, m_day, m_statement, m_rates);
        (void)t.go_to(here);
        if (!docs.ok()) return;
        StatementDocument sum;
        for (const StatementDocument& d : *docs) {
            sum.net_total += d.net_total;
            sum.vat_total += d.vat_total;
            for (size_t i = 0; i < 4; ++i) {
                sum.net[i] += d.net[i];
                sum.vat[i] += d.vat[i];
            }
            sum.net_0 += d.net_0;
            sum.net_zw += d.net_zw;
        }
        say(kTotalsRow, 4,
            "RAZEM       netto" + money14(sum.net_total) + "  VAT" + money14(sum.vat_total) + "  brutto" +
                money14(sum.net_total + sum.vat_total));
        // A null `vat` leaves the VAT column out, as on the 0% and exempt lines, which have no tax
        // to show.
        auto rate_line = [&](int row, const std::string& label, const Decimal& net, const Decimal* vat) {
            say(row, 4, PADR(label, 12) + "netto" + money14(net) + (vat ? "  VAT" + money14(*vat) : std::string()));
        };
        rate_line(kTotalsRow + 1, "stawka " + std::to_string(m_rates[0]) + "%", sum.net[0], &sum.vat[0]);
        rate_line(kTotalsRow + 2, "stawka " + std::to_string(m_rates[1]) + "%", sum.net[1], &sum.vat[1]);
        rate_line(kTotalsRow + 3, "stawka 0%", sum.net_0, nullptr);
        rate_line(kTotalsRow + 4, "zwolnione", sum.net_zw, nullptr);
        rate_line(kTotalsRow + 5, "stawka " + std::to_string(m_rates[2]) + "%", sum.net[2], &sum.vat[2]);
    }
    bool edit(int row, uint32_t recno) override;
    // Lock, removal and commit belong to one Posting, and each runs only when the step before it
    // succeeded. The first error is the one shown.
    void remove(uint32_t recno) override {
        dbf::Table& t = table();
        Posting p(m_books);
        if (!t.go_to(recno).ok()) return;
        Status s = p.lock_record(t);
        if (s.ok()) s = p.remove(t);
        if (s.ok()) s = p.commit();
        if (!s.ok()) shell::KOMUN(s.error().message);
    }
    // Asks for a day on the bottom line and moves the list to it. Esc or a blank day changes
    // nothing.
    void search() override {
        Screen& s = current();
        shell::ScopedRegion saved(24, 0, 24, kCols - 1);
        s.clear(24, 0, 24, kCols - 1);
        say(24, 30, "Dzień:");
        Value day = SPACE(2);
        GetList gets;
        gets.add(24, 37, day, "99");
        const ReadResult r = read(gets);
        saved.restore();
        if (r.escaped || ALLTRIM(day.text()).empty()) return;
        dbf::Table& t = table();
        const uint32_t here = t.recno();
        (void)t.seek(rows().prefix() + PADL(ALLTRIM(day.text()), 2), true);
        // The day was padded to two characters, as edit() stores it: "5" is sought as " 5". The
        // seek may stop on a later key, so a day past the month's last row can land outside the
        // month; the old position is then restored.
        if (!rows().in()) (void)t.go_to(here);
    }
    void help() override {
        shell::WYSWIETLPOMOC(
            {"[↑/↓]...................poprzednia/następna pozycja",
             "[PgUp/PgDn].............poprzednia/następna strona", "[Home/End]..............pierwsza/ostatnia pozycja",
             "[Ins]...................nanoszenie dowodu sprzedaży", "[M].....................modyfikacja pozycji",
             "[Del]...................kasowanie pozycji", "[F10]...................szukanie",
             "[Enter].................wydruk zestawienia za dzień", "[Esc]...................wyjście"});
    }
    std::vector<int> own_keys() const override { return {K_ENTER}; }
    // Enter prints the statement of the current row's day and number. The printout uses the screen
    // and the tables, hence the redraw and the return to the row.
    void own_key(int, bool have_row) override {
        if (!have_row) return;
        dbf::Table& t = table();
        const uint32_t here = t.recno();
        DZIENWYD(m_books, t.text("DZIEN"), RTRIM(t.text("NUMER")), m_rates);
        redraw();
        (void)t.go_to(here);
    }

private:
    Books& m_books;
    std::array<int, 4> m_rates;
    std::string m_day, m_statement, m_document;  // carried into the next entry
};

// Enters or changes one row in place on the list line `row`; `recno` 0 means a new row. The loop
// ends with true after a successful commit or with false after Esc, and nothing is written before
// the fields are confirmed.
bool DailyScreen::edit(int row, uint32_t recno) {
    dbf::Table& t = table();
    // The upper limit for the day field: year 2024 with month 2 gives 29.
    const int last_day = Date::days_in_month(static_cast<int>(VAL(m_books.context().PARAM_ROK).to_int()),
                                             m_books.context().MIESIAC.number());
    // A new row takes day, statement and document number from the last row shown or saved, so a
    // series of documents needs little typing. Amounts and rate start empty.
    Value day = Value(recno ? t.text("DZIEN") : PADL(ALLTRIM(m_day), 2));
    Value statement = PADR(recno ? RTRIM(t.text("NUMER")) : m_statement, 10);
    Value document = PADR(recno ? RTRIM(t.text("NUMER_RACH")) : m_document, 10);
    Value net = Value(recno ? t.number("NETTO") : Decimal());
    Value rate = PADR(recno ? RTRIM(t.text("STAWKA")) : std::string(), 2);
    Value vat = Value(recno ? t.number("WARTVAT") : Decimal());
    // The first column inside the frame, 9. The offsets below follow the widths in line(): the
    // statement number starts at 5 + 1 = 6, the document number at 6 + 10 + 1 = 17, the net amount
    // at 17 + 10 + 1 = 28.
    const int c = layout().left + 1;
    GetList gets;
    gets.add(row, c + 1, day, "99").valid([last_day](Get& g) { return valid_day(g, last_day); });
    gets.add(row, c + 6, statement, "@!");
    gets.add(row, c + 17, document, "@!");
    gets.add(row, c + 28, net, "99999999.99");
    // The field is left only with a text that daily_rate_code() recognises for this month's rates.
    // The code it returns, not the typed text, is what gets stored.
    gets.add(row, c + 43, rate, "!!").valid([this](Get& g) {
        return daily_rate_code(g.value().text(), m_rates).has_value();
    });
    // Runs on entering the VAT field and proposes the tax from net and rate, but only while the
    // amount is zero. A VAT amount typed by hand is therefore kept, and a net amount changed later
    // does not recalculate a VAT that is already filled in.
    gets.add(row, c + 48, vat, "99999999.99").when([&](Get& g) {
        if (g.value().number().is_zero()) {
            const auto code = daily_rate_code(rate.text(), m_rates);
            g.set_value(Value(daily_vat(net.number(), code ? *code : std::string())));
            g.display();
        }
        return true;
    });
    for (;;) {
        const ReadResult res = read(gets);
        if (res.escaped) return false;
        const auto code = daily_rate_code(rate.text(), m_rates);
        // Each attempt has its own Posting, so a retry after an error starts afresh.
        Posting p(m_books);
        Status s;
        // A new row needs DEL, FIRMA and MC, because they make up the key prefix by which the list
        // finds its rows.
        if (recno == 0) {
            auto a = p.append(t);
            s = a.ok() ? p.put(t, "DEL", Value("+")) : Status(a.error());
            if (s.ok()) s = p.put(t, "FIRMA", Value(m_books.context().IDENT_FIR));
            if (s.ok()) s = p.put(t, "MC", Value(m_books.context().MIESIAC.key()));
        } else {
            s = t.go_to(recno);
            if (s.ok()) s = p.lock_record(t);
        }
        // The day is right-aligned in two characters so that text order equals day order: " 5"
        // sorts before "12", while "5" would sort after it.
        const std::pair<const char*, Value> fields[] = {
            {"DZIEN", Value(PADL(ALLTRIM(day.text()), 2))},  {"NUMER", Value(RTRIM(statement.text()))},
            {"NUMER_RACH", Value(RTRIM(document.text()))},   {"NETTO", net},
            {"STAWKA", Value(code ? *code : std::string())}, {"WARTVAT", vat}};
        for (const auto& [f, v] : fields)
            if (s.ok()) s = p.put(t, f, v);
        // The record number is taken before the commit, so the list can be put back on the row
        // just written.
        const uint32_t at = t.recno();
        if (s.ok()) s = p.commit();
        // Only a committed row becomes the model for the next entry.
        if (s.ok()) {
            m_day = day.text();
            m_statement = RTRIM(statement.text());
            m_document = RTRIM(document.text());
            (void)t.go_to(at);
            return true;
        }
        // The typed values live outside the loop, so after the message the fields open again with
        // everything still in them.
        shell::KOMUN(s.error().message);
    }
}

// Prints the statement of one day and number. It collects the company header, asks for a
// description, lets the user choose graphic or text, and reads the documents only after that
// choice, so a cancelled printout reads none. Errors are shown here; the caller gets no result.
void DZIENWYD(Books& books, const std::string& day, const std::string& statement, const std::array<int, 4>& rates) {
    auto f = books.table("FIRMA");
    if (!f.ok()) return shell::KOMUN(f.error().message);
    StatementHeader h;
    // When the company's row cannot be reached, the header fields stay empty and the printout goes
    // on without them.
    if ((*f)->go_to(data::current_recno()).ok() && !(*f)->eof()) {
        h.company = RTRIM((*f)->text("NAZWA"));
        h.place = RTRIM((*f)->text("MIEJSC"));
        h.street = RTRIM((*f)->text("ULICA"));
        h.house = RTRIM((*f)->text("NR_DOMU"));
        h.flat = RTRIM((*f)->text("NR_MIESZK"));
    }
    Value description = SPACE(60);
    {
        // The inner block ends the region guard, so row 23 is given back before the question about
        // the kind of printout.
        Screen& s = current();
        shell::ScopedRegion under(23, 0, 23, kCols - 1);
        s.clear(23, 0, 23, kCols - 1);
        say(23, 1, "OPIS ZESTAWIENIA:");
        GetList gets;
        gets.add(23, 19, description, "@!");
        // Esc leaves the description blank.
        if (read(gets).escaped) description = SPACE(60);
    }
    print::GraphicReports* reports = print::program_reports();
    // Without graphic reports there is nothing to ask, and the text printout (2) is taken
    // directly. Choice 0 gives up; 1 is the graphic report.
    const int choice = reports ? reports->GRAFICZNYCZYTEKST("DzienWyd") : 2;
    if (choice == 0) return;
    h.statement = statement;
    h.day = ALLTRIM(day);
    h.description = RTRIM(description.text());
    h.month = books.context().MIESIAC;
    h.year = books.context().PARAM_ROK;
    h.user_label = ALLTRIM(CODE());
    h.rates = rates;
    auto docs = statement_documents(books, day, statement, rates);
    if (!docs.ok()) return shell::KOMUN(docs.error().message);
    if (choice == 1) {
        if (Status s = reports->FRDRUKUJ("frf/dzienwyd.frf", DZIENWYD_DANE(*docs, h)); !s.ok())
            shell::KOMUN(s.error().message);
        return;
    }
    print::ReportVars v;
    v.PRAWA = 132;
    v.SZEROKOSC = 132;
    // The lines go out between a start marker with the report's name and an end marker. A failed
    // line ends the block early, and its error is shown below.
    const Status s = print::print_block([&]() -> Status {
        TRYV(print::MON_DRK(v, std::string(print::kStartMarker) + "DZIENWYD"));
        for (const std::string& l : DZIENWYD_TEKST(*docs, h, static_cast<int>(print::DRUK_2.get_int())))
            TRYV(print::MON_DRK(v, l));
        return print::MON_DRK(v, print::kEndMarker);
    });
    if (!s.ok()) shell::KOMUN(s.error().message);
}

}  // namespace

// The four VAT percentages in force on the first day of the working month. SPRAWDZVAT has to run
// for that date before VAT_A to VAT_D are read. An unusable year is replaced by 2000 and a month
// outside 1 to 12 by January, so a date can still be formed.
std::array<int, 4> month_rates(const Context& ctx) {
    const int year = static_cast<int>(VAL(ctx.PARAM_ROK).to_int());
    const int m = ctx.MIESIAC.number();
    if (auto d = Date::from_ymd(year > 0 ? year : 2000, m >= 1 && m <= 12 ? m : 1, 1)) (void)vat::SPRAWDZVAT(*d);
    return {static_cast<int>(vat::VAT_A.get_int()), static_cast<int>(vat::VAT_B.get_int()),
            static_cast<int>(vat::VAT_C.get_int()), static_cast<int>(vat::VAT_D.get_int())};
}

// The day of the working month typed in a "99" field: blank is today's; a
// day outside the month is cleared and refused.
bool valid_day(Get& g, int last_day) {
    std::string d = ALLTRIM(g.value().text());
    // Today's day goes through the same range check: on the 31st, a blank field is refused in a
    // month of 30 days.
    if (d.empty()) d = std::to_string(Date::today().day());
    const int64_t n = VAL(d).to_int();
    if (n < 1 || n > last_day) {
        g.set_value(Value(std::string("  ")));
        g.display();
        return false;
    }
    // The accepted day is rewritten right-aligned, "5" as " 5", the form in which it is stored and
    // sought.
    g.set_value(Value(STR(Decimal(n), 2)));
    g.display();
    return true;
}

// The screen keeps references to the books and the table, so both are created before it and
// outlive run(). Order 1 is set because the list works by key prefix. The rates are fixed for the
// whole visit.
void ZBIORCZE(data::Session& session) {
    ScreenTables tables(session.workspace);
    Books books(session.workspace, session.folder, program_context());
    auto t = books.table("DZIENNE");
    if (!t.ok()) return shell::KOMUN(t.error().message);
    (void)(*t)->set_order(1);
    DailyScreen screen(books, **t, month_rates(books.context()));
    screen.run();
}

void register_daily_routines() {
    shell::register_routine("ZBIORCZE", [](std::span<const Value>) {
        ZBIORCZE(shell::session());
        return Value();
    });
}

}  // namespace tvx::ledger::ui
