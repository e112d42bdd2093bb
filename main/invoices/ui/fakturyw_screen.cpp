// The internal invoices FAKTURYW of the working month with their line
// editor FAPOZW: one invoice at a time with its supplier, currency, first
// three lines, purchase costs and the rate table in the currency.  They are
// never posted.
#include <algorithm>
#include <memory>

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "invoices/internal.h"
#include "invoices/ui/fakturyn_internal.h"
#include "invoices/ui/invoice_browse.h"
#include "invoices/ui/invoices_ui.h"
#include "invoices/ui/printing.h"
#include "ledger/books.h"
#include "ledger/ui/contractors.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/catalogues.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/table_access.h"

namespace tvx::invoices::ui {

using namespace screen;

namespace {

constexpr int kLines = 11;  // first of the three line rows
// Rows 11 to 13 are all the frame leaves for lines, since row 14 starts the cost block. The browse
// view shows just the first three lines, while FAPOZW scrolls a window of this height over the
// whole list.
constexpr int kShown = 3;
// Row 3: "Nr", the number, "z dnia", the day, and the obligation date, a blank between each.
constexpr int kNumberRow = 3, kDayCol = 28, kObligationCol = 70;
constexpr std::string_view kNotPosted = " UWAGA !!! faktury wewnętrzne NIE SĄ księgowane automatycznie !!! ";

// Only "T" reads as yes; a blank or any other flag shows "Nie".
std::string yes_no(std::string_view flag) { return flag == "T" ? "Tak" : "Nie"; }

// VSTAWKAFW: the rates of the date, "0 ", "ZW", "NP" or "PN".
bool VSTAWKAFW(std::string_view code, const vat::Rates& rates) {
    // "PU" is refused here before VSTAWKAFN is asked, whatever the rates of the date are.
    return ALLTRIM(code) != "PU" && VSTAWKAFN(code, rates);
}

// Builds one row exactly 80 columns wide, with fields starting at 0, 30, 39, 49, 55, 66 and 78.
// edit_line places its fields at the same columns and the headings in draw_frame use the same
// widths, so a change of width must be made in all three.
std::string line_text(const InternalLine& l) {
    std::string t = PADR(LEFT(l.TOWAR, 29), 29) + "│" + PADR(LEFT(l.SWW, 8), 8) + "│";
    // A line with zero quantity leaves quantity, unit and price blank; its value and VAT code are
    // still printed.
    if (l.ILOSC.is_zero()) t += SPACE(9) + "│" + SPACE(5) + "│" + SPACE(10) + "│";
    else t += STR(l.ILOSC, 9, 3) + "│" + PADR(l.JM, 5) + "│" + STR(l.CENA, 10, 2) + "│";
    return t + STR(internal_line_value(l), 11, 2) + "│" + PADR(l.VAT, 2);
}

// The rate table of the lines in the currency, at (row, col).
void show_rates(const std::vector<InternalLine>& lines, const vat::Rates& rates, int row, int col) {
    // Packs the lines into a record of the shape internal_print takes, so the table on the screen
    // comes from the same calculation as the printout instead of a second one.
    Record inv;
    List l;
    for (const InternalLine& x : lines)
        l.emplace_back(Record{{"TOWAR", x.TOWAR},
                              {"ILOSC", x.ILOSC},
                              {"CENA", x.CENA},
                              {"WARTOSC", internal_line_value(x)},
                              {"VAT", x.VAT}});
    inv.set("pozycje", Value(std::move(l)));
    // A rate of 1 leaves the amounts in the invoice's own currency.
    inv.set("KURS", Decimal(1));
    const InternalPrint p = internal_print(inv, rates);
    auto& s = current();
    shell::say(row, col, "Stawka      netto       VAT     brutto");
    // A, B, C, D, 0, ZW and NP, as the form lists them.
    const size_t order[] = {4, 3, 2, 6, 1, 0, 5};
    // The array gives the index in p.groups for each screen row, so groups must hold at least
    // seven entries. Rate A, for instance, is read from index 4 and NP from index 5. Called with
    // row 14, the headings stand on 14, the rates on 15 to 21 and the total on 22.
    for (size_t i = 0; i < std::size(order); ++i) {
        const RateSum& g = p.groups[order[i]];
        s.say(row + 1 + static_cast<int>(i), col,
              PADR(g.code, 6) + STR(g.net, 11, 2) + STR(g.vat, 10, 2) + STR(g.gross, 11, 2));
    }
    s.say(row + 8, col, "RAZEM " + STR(p.net, 11, 2) + STR(p.vat, 10, 2) + STR(p.gross, 11, 2));
}

// The position in this array is also the index into InternalCosts::costs and the offset from row
// 15, so the order of the labels must match the order of the stored costs.
const char* const kCostLabels[] = {"1.Podatki....:", "2.Clo,oplaty.:", "3.Transport..:", "4.Prowizja...:",
                                   "5.Opakowanie.:", "6.Ubezpiecze.:", "7.Inne.:"};

// Fills in the hooks of InvoiceBrowse for internal invoices. Inserting and modifying share edit,
// which saves the header and then goes on to the lines in FAPOZW and to costs.
class InternalScreen : public InvoiceBrowse {
public:
    InternalScreen(const InvoiceScreenOptions& o, InvoiceBooks& b, ledger::Books& lb)
        : InvoiceBrowse(o, b, lb, b.fakturyw(), "fakturw1") {}

private:
    Result<bool> open() override;
    void insert() override { edit(true); }
    void modify() override { edit(false); }
    void print() override;
    void search() override { find_number("fakturw"); }
    void draw_frame();
    void show(const InternalEntry& e, const InternalCosts& c, const std::vector<InternalLine>& lines);
    void show_row() override;
    bool edit(bool insert);
    void FAPOZW(int rec_no);
    void costs(int rec_no);
    void remove() override;
    void help() override;

    // The VAT rates in force for the invoice on the screen. show_row and edit load them, and the
    // date fields reload them when a date changes. The rate table and the check of a line's VAT
    // code both read them, so they must be set before show or FAPOZW runs.
    vat::Rates m_rates;
};

// Clears rows 2 to 24 before drawing the labels, so it has to run before show, which only writes
// values into the gaps.
void InternalScreen::draw_frame() {
    auto& s = current();
    s.clear(2, 0, 24, 79);
    shell::say(2, 0, "FAKTURY WEWNĘTRZNE   miesiąc: " + ALLTRIM(MIESIAC(st().MIESIAC.number())));
    shell::say(kNumberRow, 0, "Faktura Wew");
    shell::say(kNumberRow, 12, "Nr");
    shell::say(kNumberRow, kDayCol - 7, "z dnia");
    // The width is 70 - 28 - 12 = 30, so the dotted label covers columns 39 to 68 and leaves
    // column 69 blank before the date.
    s.say(kNumberRow, kDayCol + 11, PADR("data powst.obowiazku podatk.", kObligationCol - kDayCol - 12, U'.'));
    shell::say(4, 0, "DOSTAWCA:Nr ident.(NIP).");
    shell::say(4, 50, "Exp:");
    shell::say(4, 60, "UE:");
    shell::say(4, 70, "Kraj:");
    shell::say(5, 0, "Nazwa..........");
    shell::say(6, 0, "Adres..........");
    shell::say(7, 0, "Waluta:");
    shell::say(7, 11, "Kurs:");
    shell::say(7, 26, "z dn.");
    shell::say(7, 42, "Tab:");
    shell::say(7, 60, "Dotyczy:");
    s.say(8, 0,
          REPLICATE("─", 29) + "┬" + REPLICATE("─", 8) + "┬" + REPLICATE("─", 9) + "┬" + REPLICATE("─", 5) + "┬" +
              REPLICATE("─", 10) + "┬" + REPLICATE("─", 11) + "┬" + REPLICATE("─", 2));
    shell::say(9, 0,
               PADR("Nazwa towaru/usługi", 29) + "│" + "PKW/PKOB" + "│" + "  Ilość  " + "│" + " JM  " + "│" +
                   "Cena nett" + " │" + "Wart.netto " + "│" + "VA");
    s.say(10, 0,
          REPLICATE("─", 29) + "┼" + REPLICATE("─", 8) + "┼" + REPLICATE("─", 9) + "┼" + REPLICATE("─", 5) + "┼" +
              PADC("waluta", 10, U'─') + "┼" + PADC("waluta", 11, U'─') + "┼" + REPLICATE("─", 2));
    shell::say(14, 0, "Koszty zakupu w PLN");
    for (int i = 0; i < 7; ++i) s.say(15 + i, 0, kCostLabels[i]);
    shell::say(22, 0, "Jaka faktura.:");
}

// Draws what it is given and reads no table, which lets edit use it for a new invoice that has no
// row yet. Only the month, the year and m_rates come from outside the arguments.
void InternalScreen::show(const InternalEntry& e, const InternalCosts& c, const std::vector<InternalLine>& lines) {
    auto& s = current();
    s.say(kNumberRow, 15, five(e.ZNUMER));
    // The invoice holds just the day; month and year are those of the working period. Day "5" in
    // March gives " 5.03." followed by the year.
    s.say(
        kNumberRow, kDayCol,
        PADL(ALLTRIM(e.ZDZIEN), 2) + "." + PADL(std::to_string(st().MIESIAC.number()), 2, '0') + "." + st().PARAM_ROK);
    s.say(kNumberRow, kObligationCol, DTOC(e.ZDATAS));
    // Replaces the "Faktura Wew" drawn by draw_frame. The trailing blanks bring the word to the
    // same 11 columns, so no letters of the longer label remain.
    if (e.ZRACH != "F") shell::say(3, 0, "Rachunek   ");
    s.say(4, 24, PADR(LEFT(e.ZNR_IDENT, 20), 20));
    s.say(4, 54, yes_no(e.ZEXPORT));
    s.say(4, 63, yes_no(e.ZUE));
    s.say(4, 75, PADR(e.ZKRAJ, 2));
    s.say(5, 15, PADR(LEFT(e.ZNAZWA, 46), 46));
    s.say(6, 15, PADR(LEFT(e.ZADRES, 40), 40));
    s.say(7, 7, PADR(e.ZWALUTA, 3));
    s.say(7, 16, STR(e.ZKURS, 8, 4));
    s.say(7, 31, DTOC(e.ZKURSDATA));
    s.say(7, 46, PADR(LEFT(e.ZTABELA, 13), 13));
    s.say(7, 68, PADR(LEFT(e.ZZAMOWIENIE, 12), 12));
    for (int i = 0; i < kShown; ++i)
        s.say(kLines + i, 0, i < static_cast<int>(lines.size()) ? line_text(lines[static_cast<size_t>(i)]) : SPACE(80));
    for (int i = 0; i < 7; ++i) s.say(15 + i, 15, STR(c.costs[static_cast<size_t>(i)], 12, 2));
    s.say(22, 15, PADR(LEFT(c.OPISFAKT, 23), 23));
    // All the lines are summed here, including those beyond the three visible ones.
    show_rates(lines, m_rates, 14, 40);
}

void InternalScreen::show_row() {
    draw_frame();
    if (!current_row()) {
        // Without an invoice there is no date to go by, so the rates are those of the first day of
        // the month.
        m_rates = m_b.rates_on(day_date("1"));
        shell::say(12, 25, "Brak faktur w miesiącu");
        return;
    }
    const InternalEntry e = internal_from_row(m_b);
    const InternalCosts c = costs_from_row(m_b);
    // The obligation date decides the rates; the day of the document stands in when that date is
    // empty.
    m_rates = m_b.rates_on(e.ZDATAS.empty() ? day_date(e.ZDZIEN) : e.ZDATAS);
    std::vector<InternalLine> lines;
    for (auto& [recno, l] : internal_lines(m_b, e.REKZAK)) lines.push_back(l);
    show(e, c, lines);
    (void)current_row();
}

Result<bool> InternalScreen::open() {
    // The rows of the month have to be listed first, as the step to the last one works on that
    // list.
    month_rows();
    m_list.step(shell::Step::Last);
    return true;
}

void InternalScreen::print() {
    print_document(m_b, static_cast<int>(m_b.fakturyw().number("REC_NO").to_int()), print_info(st()), "FAKT2W");
}

// Runs in three stages: header, lines, costs. Esc in the header writes nothing and returns false.
// Once the header is saved it stays, even if the user then leaves the lines and costs untouched,
// and the result is true.
bool InternalScreen::edit(bool insert) {
    // Optional because a new invoice has no row to claim. It is declared outside the branch so
    // that the claim on an existing row lasts until edit returns, through the lines and costs as
    // well.
    std::optional<shell::EditClaim> lock;
    InternalEntry e;
    InternalCosts c;
    if (!insert) {
        if (!current_row()) return false;
        lock.emplace(m_b.fakturyw());
        if (!lock->held()) return false;
        e = internal_from_row(m_b);
        c = costs_from_row(m_b);
    } else {
        e.ZDZIEN = today_day();
        e.ZDATAS = day_date(e.ZDZIEN);
        e.ZKURSDATA = e.ZDATAS;
        // The number is provisional and at least 1. The save may assign another, which is why the
        // saved number is compared with it below.
        if (m_b.company_row()) e.ZNUMER = std::max(1, static_cast<int>(m_b.firma().number("NR_FAKTW").to_int()));
    }
    shell::KOM(5, 0, kNotPosted);
    draw_frame();
    caption(insert ? " W P I S Y W A N I E " : " M O D Y F I K A C J A ");
    m_rates = m_b.rates_on(e.ZDATAS.empty() ? day_date(e.ZDZIEN) : e.ZDATAS);
    std::vector<InternalLine> shown;
    if (!insert)
        for (auto& [recno, l] : internal_lines(m_b, e.REKZAK)) shown.push_back(l);
    show(e, c, shown);

    // The texts are padded to the full length that may be typed, which can exceed what is visible:
    // the name takes 200 characters in a field of 46. The padding is trimmed again before saving.
    // The fields work on these locals, so they must live until the read is over.
    Value dzien = PADL(ALLTRIM(e.ZDZIEN), 2), datas = e.ZDATAS, nip = PADR(e.ZNR_IDENT, 30),
          nazwa = PADR(e.ZNAZWA, 200), adres = PADR(e.ZADRES, 200), exp = PADR(e.ZEXPORT, 1), ue = PADR(e.ZUE, 1),
          kraj = PADR(e.ZKRAJ, 2), waluta = PADR(e.ZWALUTA, 3), kurs = e.ZKURS, kursdata = e.ZKURSDATA,
          tabela = PADR(e.ZTABELA, 20), dotyczy = PADR(e.ZZAMOWIENIE, 40);
    // Counts the supplier fields still to be passed over. The NIP check sets it to 2, then the
    // name and the address each use up one.
    auto skip = std::make_shared<int>(0);
    GetList gets;
    // The obligation and exchange-rate dates that still hold the document's
    // day follow it when the day is changed; dates typed otherwise stay.
    auto day_before = std::make_shared<Date>(day_date(dzien.text()));
    // If the document, obligation and exchange-rate dates are all on the 5th and the day becomes
    // 8, both other dates move to the 8th; an exchange-rate date typed as the 4th stays.
    gets.add(kNumberRow, kDayCol, dzien, "99").valid([this, day_before, &datas, &kursdata, &gets](Get& g) {
        if (ALLTRIM(g.value().text()).empty()) g.set_value(PADL(std::to_string(Date::today().day()), 2));
        if (g.has_focus()) g.assign();
        const int d = static_cast<int>(VAL(g.value().text()).to_int());
        // A day outside the working month is refused, such as 31 in a month of 30 days.
        if (d < 1 || d > month_days()) return false;
        const Date day = day_date(g.value().text());
        // Both comparisons need the old day, so day_before may be updated only after them.
        if (datas.date() == *day_before) datas = day;
        if (kursdata.date() == *day_before) kursdata = day;
        *day_before = day;
        gets.display_all();
        m_rates = m_b.rates_on(day);
        return true;
    });
    // W26_20VW / V26_20VW: a date later than the document's is set back.
    gets.add(kNumberRow, kObligationCol, datas, "@D 9999.99.99")
        .when([this, &dzien](Get& g) {
            // An empty date, or one later than the document's, becomes the document's day; an
            // earlier one is kept.
            const Date doc = day_date(dzien.text());
            if (g.value().date().empty() || g.value().date() > doc) g.set_value(doc);
            return true;
        })
        .valid([this, &dzien](Get& g) {
            // obligation_date has the last word on the date, and the rates are loaded for its
            // result rather than for what was typed. The lines entered afterwards are checked
            // against these rates.
            const Date set = obligation_date(g.value().date().empty() ? day_date(dzien.text()) : g.value().date(),
                                             day_date(dzien.text()));
            g.set_value(set);
            if (g.has_focus()) g.assign();
            m_rates = m_b.rates_on(set);
            return true;
        });
    // VV1_3FW: a NIP of the catalogue fills the supplier and passes over it.
    gets.add(4, 24, nip, "@S20").valid([&, skip](Get& g) {
        *skip = 0;
        // An unchanged or blank NIP leaves the supplier as it stands, so details typed by hand
        // survive passing through the field. The skip count has already been cleared, so the name
        // and address can be entered.
        if (!g.changed() || ALLTRIM(g.value().text()).empty()) return true;
        if (auto k = ledger::ui::KONTRAHZNAJDZ(m_lb, g.value().text())) {
            nazwa = PADR(k->get("nazwa").text(), 200);
            adres = PADR(k->get("adres").text(), 200);
            // Empty catalogue fields get defaults: "N" for export and EU, and "PL" for the country
            // below.
            exp = PADR(k->get("export").text().empty() ? "N" : k->get("export").text(), 1);
            ue = PADR(k->get("ue").text().empty() ? "N" : k->get("ue").text(), 1);
            kraj = PADR(k->get("kraj").text().empty() ? "PL" : k->get("kraj").text(), 2);
            *skip = 2;
        } else {
            // An unknown NIP clears the supplier, so the name and address of the previous one are
            // not kept under the new number.
            nazwa = SPACE(200);
            adres = SPACE(200);
            exp = std::string("N");
            ue = std::string("N");
            kraj = std::string("PL");
        }
        gets.display_all();
        return true;
    });
    // W1_3FW: the catalogue picker on the name.
    gets.add(5, 15, nazwa, "@S46").when([&, skip](Get&) {
        // Refusing entry passes over the field after a NIP was found. Arrow up is the exception:
        // it lets the user go back into a name or address that was filled in.
        if (*skip > 0 && current().last_key() != K_UP) {
            --*skip;
            return false;
        }
        *skip = 0;
        // The picker starts from the NIP and the first 15 characters of name and address. A choice
        // replaces the supplier, NIP included; with no choice the fields keep their text and can
        // be typed over.
        if (auto k = ledger::ui::pick_contractor(m_lb, nip.text(), LEFT(nazwa.text(), 15), LEFT(adres.text(), 15))) {
            nazwa = PADR(k->get("NAZWA").text(), 200);
            adres = PADR(k->get("ADRES").text(), 200);
            nip = PADR(k->get("NR_IDENT").text(), 30);
            exp = PADR(k->get("EXPORT").text().empty() ? "N" : k->get("EXPORT").text(), 1);
            ue = PADR(k->get("UE").text().empty() ? "N" : k->get("UE").text(), 1);
            kraj = PADR(k->get("KRAJ").text().empty() ? "PL" : k->get("KRAJ").text(), 2);
            gets.display_all();
        }
        return true;
    });
    // Uses up the second of the two skips set by the NIP check, under the same arrow-up exception
    // as the name.
    gets.add(6, 15, adres, "@S40").when([skip](Get&) {
        if (*skip > 0 && current().last_key() != K_UP) {
            --*skip;
            return false;
        }
        return true;
    });
    gets.add(4, 54, exp, "!").when([](Get&) { return ledger::ui::WFEXIM(4, 54); }).valid([](Get& g) {
        return ledger::ui::VFEXIM(g.value().text(), 4, 54);
    });
    gets.add(4, 63, ue, "!").when([](Get&) { return ledger::ui::WFUE(4, 63); }).valid([](Get& g) {
        return ledger::ui::VFUE(g.value().text(), 4, 63);
    });
    gets.add(4, 75, kraj, "@!");
    gets.add(7, 7, waluta, "@!");
    // Zero is accepted as an exchange rate; only a negative one is refused.
    gets.add(7, 16, kurs, "999.9999").valid([](Get& g) { return g.value().number() >= Decimal(0); });
    gets.add(7, 31, kursdata, "@D 9999.99.99");
    gets.add(7, 46, tabela, "@S13");
    gets.add(7, 68, dotyczy, "@S12");
    if (shell::READ_(gets).escaped) {
        caption("");
        return false;
    }
    // Only the edited fields are copied back. The rest of e, such as the ZRACH read from the row,
    // goes to the save unchanged.
    e.ZDZIEN = ALLTRIM(dzien.text());
    e.ZDATAS = datas.date();
    e.ZNR_IDENT = RTRIM(nip.text());
    e.ZNAZWA = RTRIM(nazwa.text());
    e.ZADRES = RTRIM(adres.text());
    e.ZEXPORT = exp.text();
    e.ZUE = ue.text();
    e.ZKRAJ = RTRIM(kraj.text());
    e.ZWALUTA = RTRIM(waluta.text());
    e.ZKURS = kurs.number();
    e.ZKURSDATA = kursdata.date();
    e.ZTABELA = RTRIM(tabela.text());
    e.ZZAMOWIENIE = RTRIM(dotyczy.text());
    auto saved = FAKTURYW_ZAPISZ(m_b, e);
    if (!saved.ok()) {
        caption("");
        shell::KOMUN(saved.error().message);
        // After a failed save the list of the month is built again before returning to browsing.
        month_rows();
        return false;
    }
    if (insert && saved->NUMER != e.ZNUMER) shell::KOMUN(" Faktura otrzymała numer " + five(saved->NUMER) + " ");
    follow(saved->REC_NO);
    // Lines and costs are attached by REC_NO, which a new invoice has only once its header is
    // saved; hence the save comes before both editors.
    FAPOZW(saved->REC_NO);
    costs(saved->REC_NO);
    caption("");
    follow(saved->REC_NO);
    return true;
}

// FAPOZW: the lines of the invoice on rows 11 to 13.
void InternalScreen::FAPOZW(int rec_no) {
    // Each pass reads the lines afresh, draws them and waits for one key. "at" is the index of the
    // selected line and "first" the index of the line on row 11; refresh keeps the selection
    // inside the window.
    auto& s = current();
    size_t at = 0, first = 0;
    const auto refresh = [&](const std::vector<std::pair<uint32_t, InternalLine>>& rows) {
        std::vector<InternalLine> lines;
        for (const auto& [r, l] : rows) lines.push_back(l);
        // Deleting the last line leaves the selection one past the end, so it is pulled back
        // first; the two window adjustments after it rely on a valid index.
        if (at >= rows.size() && !rows.empty()) at = rows.size() - 1;
        if (at < first) first = at;
        // Moving to index 3 with the window at 0 gives first = 3 - 3 + 1 = 1, so indexes 1 to 3
        // are shown.
        if (at >= first + kShown) first = at - kShown + 1;
        for (int i = 0; i < kShown; ++i) {
            const size_t n = first + static_cast<size_t>(i);
            // Rows past the end are blanked and never highlighted, so an empty list shows no
            // selection.
            s.write(kLines + i, 0, n < rows.size() ? line_text(rows[n].second) : SPACE(80),
                    n == at && n < rows.size() ? s.enhanced() : s.standard());
        }
        show_rates(lines, m_rates, 14, 40);
        s.say(24, 0, PADC(" M-modyfikacja   Ins-dopisanie   Del-kasowanie   Esc-zakonczenie ", 80));
    };
    // One line in its row; false after Esc.
    const auto edit_line = [&](InternalLine& l, int row) {
        // Editing works on copies, and l is changed only after the read is accepted, so a
        // cancelled edit leaves the caller's line as it was.
        Value towar = PADR(l.TOWAR, 60), sww = PADR(l.SWW, 14), ilosc = l.ILOSC, jm = PADR(l.JM, 5), cena = l.CENA,
              vat = PADR(l.VAT, 2);
        s.say(row, 0, SPACE(80));
        GetList gets;
        // Computes the value from a copy of the line holding the quantity and price now typed,
        // with the same function that later fills WARTOSC, so the preview agrees with the stored
        // value.
        const auto value_shown = [&] {
            InternalLine x = l;
            x.ILOSC = ilosc.number();
            x.CENA = cena.number();
            s.say(row, 66, STR(internal_line_value(x), 11, 2));
        };
        gets.add(row, 0, towar, "@S29").when([&](Get& g) {
            // W26_50VW: an empty description from the company's descriptions.
            if (ALLTRIM(g.value().text()).empty() && ledger::ui::has_descriptions(m_lb))
                if (auto d = ledger::ui::TRESC_(m_lb)) g.set_value(PADR(RTRIM(d->get("TRESC").text()), 60));
            return true;
        });
        gets.add(row, 30, sww, "@!S8");
        gets.add(row, 39, ilosc, "99999.999").valid([&](Get&) {
            value_shown();
            return true;
        });
        gets.add(row, 49, jm);
        gets.add(row, 55, cena, "999999.99").valid([&](Get&) {
            value_shown();
            return true;
        });
        gets.add(row, 78, vat, "@!").valid([this](Get& g) { return VSTAWKAFW(g.value().text(), m_rates); });
        // The VAT code is checked once more after the read, so no line is accepted with a code the
        // rates do not allow, however the read ended. The caller sees that case just as it sees
        // Esc.
        if (shell::READ_(gets).escaped || !VSTAWKAFW(vat.text(), m_rates)) return false;
        l.TOWAR = RTRIM(towar.text());
        l.SWW = RTRIM(sww.text());
        l.ILOSC = ilosc.number();
        l.JM = RTRIM(jm.text());
        l.CENA = cena.number();
        l.VAT = PADR(vat.text(), 2);
        l.WARTOSC = internal_line_value(l);
        return true;
    };
    for (;;) {
        auto rows = internal_lines(m_b, rec_no);
        refresh(rows);
        const int key = s.inkey(kWaitForever);
        if (key == K_ESC) break;
        // With no lines yet, any key other than Esc and F1 starts adding.
        if (key == K_INS || key == '0' || (rows.empty() && key != K_F1)) {
            // Lines are added at the bottom, one after another, until Esc.
            for (;;) {
                InternalLine l;
                // A new line starts with the code of rate A for the date of the invoice.
                l.VAT = rate_code('A', m_rates);
                const size_t count = rows.size();
                // The new line goes on the row under the last visible one, but never below row 13.
                // With 1 line and the window at 0 it is row 12; with 5 lines it is 11 + 2 = 13.
                const int row = kLines + static_cast<int>(std::min<size_t>(count - std::min(count, first), kShown - 1));
                // A full window is moved up to free its bottom row. With 3 lines, first becomes 1:
                // indexes 1 and 2 move to rows 11 and 12, and row 13 is blank for the new line.
                if (count - first >= kShown) {
                    first = count - kShown + 1;
                    at = count;
                    refresh(rows);
                }
                if (!edit_line(l, row)) break;
                // Zero in place of a line's record number asks for a new line; the change under M
                // passes the number of the existing one.
                auto added = FAKTURYW_POZYCJA(m_b, rec_no, 0, l);
                if (!added.ok()) {
                    shell::KOMUN(added.error().message);
                    break;
                }
                // Reading the lines again brings in the one just stored, and the selection moves
                // to the end so that the next entry follows on.
                rows = internal_lines(m_b, rec_no);
                at = rows.size() - 1;
                refresh(rows);
            }
            continue;
        }
        // The test for an empty list comes first because the cases below index rows[at]. A key
        // taken by step_window needs nothing more here, as the next pass redraws the window around
        // the new selection.
        if (rows.empty() || shell::step_window(key, at, rows.size(), kShown)) continue;
        switch (key) {
            case 'M':
            case 'm': {
                InternalLine l = rows[at].second;
                // refresh has kept the selection within the window, so at - first is 0 to 2 and
                // the line is edited on its own row.
                if (edit_line(l, kLines + static_cast<int>(at - first))) {
                    auto changed = FAKTURYW_POZYCJA(m_b, rec_no, rows[at].first, l);
                    if (!changed.ok()) shell::KOMUN(changed.error().message);
                }
                break;
            }
            case K_DEL:
            case '.':
                if (shell::TNESC("   Czy skasować? (T/N)   ")) {
                    const Status st = FAKTURYW_USUNPOZYCJE(m_b, rows[at].first);
                    if (!st.ok()) shell::KOMUN(st.error().message);
                }
                break;
            case K_F1: line_help(true); break;
            default: break;
        }
    }
    hint("");
}

// The costs and the subtitle, written only when the last field is left
// with Enter.
void InternalScreen::costs(int rec_no) {
    // costs_from_row takes no record number and reads the row the table stands on, so the invoice
    // must be found again after the work on its lines. If it cannot be found, the costs are left
    // without a message.
    if (auto found = find_internal(m_b, rec_no); !found.ok() || !*found) return;
    InternalCosts c = costs_from_row(m_b);
    std::array<Value, 7> v;
    for (size_t i = 0; i < 7; ++i) v[i] = c.costs[i];
    Value opis = PADR(c.OPISFAKT, 50);
    GetList gets;
    for (size_t i = 0; i < 7; ++i) gets.add(15 + static_cast<int>(i), 15, v[i], "999999999.99");
    gets.add(22, 15, opis, "@S23");
    const ReadResult r = shell::READ_(gets);
    // Leaving here gives up only the costs and the subtitle; the header and lines were saved
    // earlier and stay.
    if (r.escaped || r.last_key != K_ENTER) return;
    for (size_t i = 0; i < 7; ++i) c.costs[i] = v[i].number();
    c.OPISFAKT = RTRIM(opis.text());
    const Status st = FAKTURYW_KOSZTY(m_b, rec_no, c);
    if (!st.ok()) shell::KOMUN(st.error().message);
}

void InternalScreen::remove() {
    // REC_NO is read when delete_row calls the function, not when it is handed over, so it belongs
    // to the row the table stands on at that moment.
    delete_row([this] { return FAKTURYW_USUN(m_b, static_cast<int>(m_b.fakturyw().number("REC_NO").to_int())); });
}

void InternalScreen::help() {
    shell::WYSWIETLPOMOC({"[PgUp/PgDn].............poprzednia/następna faktura",
                          "[Home/End]..............pierwsza/ostatnia faktura",
                          "[Ins]...................wystawienie nowej faktury",
                          "[M].....................modyfikacja faktury", "[Del]...................kasowanie faktury",
                          "[F9]....................szukanie faktury/rachunku", "[F10]...................szukanie dnia",
                          "[Enter].................wydruk faktury", "[Esc]...................wyjście"});
}

}  // namespace

Status FAKTURYW(const InvoiceScreenOptions& options) {
    // The screen lives only for the duration of run, on the books handed in by run_invoice_screen,
    // and its result becomes the status returned to the caller.
    return run_invoice_screen(options,
                              [&](InvoiceBooks& b, ledger::Books& lb) { return InternalScreen(options, b, lb).run(); });
}

}  // namespace tvx::invoices::ui
