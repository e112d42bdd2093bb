// The invoice screen FAKTURYN: one invoice of the working month at a time,
// its keys, and the entry of a new, changed, buffered or correcting invoice.
#include <algorithm>
#include <memory>

#include "base/helpers.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "dbf/dbf.h"
#include "invoices/ui/fakturyn_internal.h"
#include "invoices/ui/invoice_browse.h"
#include "invoices/ui/invoices_ui.h"
#include "invoices/ui/printing.h"
#include "ledger/books.h"
#include "ledger/errors.h"
#include "ledger/ui/contractors.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/register_screens.h"
#include "ledger/ui/catalogues.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/doc_buffer.h"
#include "shell/error_handler.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::invoices::ui {

// Finds the invoices of the working month and takes one from entry to posting. The screen class
// supplies hooks to InvoiceBrowse, and edit() is the main path: load() copies an InvoiceEntry into
// a Form, build() ties the fields to it, store() copies it back, then come the correction's
// reason, the lines, the posting choice and the payment, and last FAKTURYN_KSIEGUJ. m_rates is
// shared by the steps and follows the invoice's dates, so it must be set before totals are shown
// or lines edited. The free functions at the top list rows and keep days inside the month.
std::vector<uint32_t> working_month_rows(dbf::Table& table, std::string_view order, const ledger::PostingState& st) {
    std::vector<uint32_t> rows;
    const std::string scope = "+" + st.IDENT_FIR + st.MIESIAC.key();
    Status walked = table.set_order(order);
    // The walk is skipped if the order cannot be set, which gives an empty list. A walk that
    // breaks off reports its error and returns the rows gathered so far.
    if (walked.ok()) walked = dbf::for_each_row(table, scope, [&](dbf::Table&) { rows.push_back(table.recno()); });
    if (!walked.ok()) shell::report_read_error(walked.error());
    return rows;
}

size_t position_of(dbf::Table& table, const std::vector<uint32_t>& rows, int rec_no) {
    // Starting from the last index gives the fallback: for record numbers 11, 12 and 13, looking
    // for 12 gives 1 and looking for 99 gives 2. An empty list gives 0, which is no usable index.
    size_t at = rows.empty() ? 0 : rows.size() - 1;
    // The scan moves the table through all the rows and does not stop at a match, so the caller
    // cannot count on the table's position afterwards.
    for (size_t i = 0; i < rows.size(); ++i)
        if (table.go_to(rows[i]).ok() && table.number("REC_NO").to_int() == rec_no) at = i;
    return at;
}

int working_month_days(const ledger::PostingState& st) {
    // The year takes part because of February: 29 days in 2024, 28 in 2023.
    return Date::days_in_month(static_cast<int>(VAL(st.PARAM_ROK).to_int()), st.MIESIAC.number());
}

Date working_month_day(const ledger::PostingState& st, std::string_view day) {
    // Text without a number counts as 0 and becomes day 1, and 31 in April becomes 30. An
    // impossible year or month still yields an empty date below.
    const int d = std::clamp(static_cast<int>(VAL(day).to_int()), 1, working_month_days(st));
    auto date = Date::from_ymd(static_cast<int>(VAL(st.PARAM_ROK).to_int()), st.MIESIAC.number(), d);
    return date ? *date : Date();
}

using namespace screen;

namespace {

// Its value "T" opens the three fields for document kind, goods codes and procedures in build();
// with another value they are passed over.
const TextVar PARAM_KSV7{"PARAM_KSV7"};

std::string amount(const Decimal& v, int width = 11) { return STR(v, width, 2); }

// The four texts are padded to the same 21 characters, so a new one fully overwrites the previous
// one on screen. The last one serves "D" and also any unknown letter.
std::string date_kind_text(std::string_view k) {
    if (k == "T") return "zakonczenie dost.tow.";
    if (k == "U") return "wykonanie uslugi     ";
    if (k == "Z") return "zaliczka             ";
    return "dokonanie dost.towar.";
}

// Replaces a field's value from inside its own check; the field in focus is also assigned, so that
// the replacement and not the typed text ends up in the variable.
void keep(Get& g, const Value& v) {
    g.set_value(v);
    if (g.has_focus()) g.assign();
}

// The screen copies of one invoice.
struct Form {
    Value dzien = std::string("  "), data2typ = std::string("D"), datas = Date();
    Value nip = SPACE(30), nazwa = SPACE(200), adres = SPACE(200);
    Value split = std::string("N"), exp = std::string("N"), ue = std::string("N"), kraj = std::string("PL");
    Value komentarz = SPACE(60), zamowienie = SPACE(30), rodzdow = SPACE(6);
    Value opcje = SPACE(32), procedur = SPACE(32), fakttyp = SPACE(60);
    Value rozr = std::string("N"), ter = Decimal(0), zapdat = Date(), zapwart = Decimal(0);
    Value przyczyna = SPACE(200);
};

// The widths here set how much can be typed into each field; longer texts are cut to them by PADR.
void load(Form& f, const InvoiceEntry& e) {
    f.dzien = PADL(ALLTRIM(e.ZDZIEN), 2);
    f.data2typ = PADR(e.ZDATA2TYP, 1);
    f.datas = e.ZDATAS;
    f.nip = PADR(e.ZNR_IDENT, 30);
    f.nazwa = PADR(e.ZNAZWA, 200);
    f.adres = PADR(e.ZADRES, 200);
    f.split = PADR(e.ZSPLITPAY, 1);
    f.exp = PADR(e.ZEXPORT, 1);
    f.ue = PADR(e.ZUE, 1);
    f.kraj = PADR(e.ZKRAJ, 2);
    f.komentarz = PADR(e.ZKOMENTARZ, 60);
    f.zamowienie = PADR(e.ZZAMOWIENIE, 30);
    f.rodzdow = PADR(e.ZRODZDOW, 6);
    f.opcje = PADR(e.ZOPCJE, 32);
    f.procedur = PADR(e.ZPROCEDUR, 32);
    f.fakttyp = PADR(e.ZFAKTTYP, 60);
    f.rozr = PADR(e.ZROZRZAPF, 1);
    f.ter = Decimal(e.ZZAP_TER);
    f.zapdat = e.ZZAP_DAT;
    f.zapwart = e.ZZAP_WART;
    f.przyczyna = PADR(e.ZPRZYCZKOR, 200);
}

// Reverses load() by trimming the padding. edit() calls it before the reason and the payment are
// asked for, so those values have to be copied again after their own steps.
void store(const Form& f, InvoiceEntry& e) {
    e.ZDZIEN = ALLTRIM(f.dzien.text());
    e.ZDATA2TYP = f.data2typ.text();
    e.ZDATAS = f.datas.date();
    e.ZNR_IDENT = RTRIM(f.nip.text());
    e.ZNAZWA = RTRIM(f.nazwa.text());
    e.ZADRES = RTRIM(f.adres.text());
    e.ZSPLITPAY = f.split.text();
    e.ZEXPORT = f.exp.text();
    e.ZUE = f.ue.text();
    e.ZKRAJ = RTRIM(f.kraj.text());
    e.ZKOMENTARZ = RTRIM(f.komentarz.text());
    e.ZZAMOWIENIE = RTRIM(f.zamowienie.text());
    e.ZRODZDOW = ALLTRIM(f.rodzdow.text());
    e.ZOPCJE = ALLTRIM(f.opcje.text());
    e.ZPROCEDUR = ALLTRIM(f.procedur.text());
    e.ZFAKTTYP = RTRIM(f.fakttyp.text());
    e.ZROZRZAPF = f.rozr.text();
    e.ZZAP_TER = static_cast<int>(f.ter.number().to_int());
    e.ZZAP_DAT = f.zapdat.date();
    e.ZZAP_WART = f.zapwart.number();
    e.ZPRZYCZKOR = RTRIM(f.przyczyna.text());
}

// Blank and Buffer lead to a new invoice; Change works on the current row under a claim.
enum class Start { Blank, Change, Buffer };

class InvoiceScreen : public InvoiceBrowse {
public:
    InvoiceScreen(const InvoiceScreenOptions& o, InvoiceBooks& b, ledger::Books& lb)
        : InvoiceBrowse(o, b, lb, b.faktury(), "faktury1") {}

private:
    Result<bool> open() override;
    // Pasting with F6 and F7 needs no invoice to stand on, so these keys are listed for an empty
    // month too.
    bool taken_when_empty(int key) const override { return key == K_F1 || key == K_F6 || key == K_F7; }
    bool own_key(int key, bool on_row) override;
    void insert() override;
    void modify() override { edit(Start::Change, nullptr, false); }
    void from_buffer() override;
    void all_from_buffer() override { insert_all(); }
    void search() override { find_number("faktury"); }
    void draw_frame();
    void show_row() override;
    void show_entry(const Form& f, const InvoiceEntry& e, const std::vector<Line>& lines);
    void show_lines(const std::vector<Line>& lines);
    void korinfo(const Record& corrected);
    // `document` is dereferenced for Start::Buffer alone; `correction` says that the buffered
    // document is to be corrected and not copied. The result tells insert() whether to go on.
    bool edit(Start start, const Record* document, bool correction);
    void build(GetList& gets, Form& f, bool correction);
    bool choose_posting(InvoiceEntry& e);
    bool payment(Form& f, const InvoiceEntry& e);
    void insert_all();
    void to_buffer() override;
    void all_to_buffer() override;
    void release();
    void remove() override;
    void print() override;
    void help() override;

    // The VAT rates in force for the invoice on screen. They are replaced when a row is shown,
    // when an edit starts and when the day or the sale date is accepted.
    vat::Rates m_rates;
};

void InvoiceScreen::draw_frame() {
    auto& s = current();
    // Clears everything below the top two rows, so it must come before korinfo() and show_entry().
    // The labels fix the positions that show_entry() and build() use for the same fields.
    s.clear(2, 0, 24, 79);
    shell::say(2, 0, "FAKTURY VAT   miesiąc: " + ALLTRIM(MIESIAC(st().MIESIAC.number())));
    shell::say(3, 0, "Faktura nr");
    shell::say(3, 18, "Dzień:");
    shell::say(3, 28, "Data:");
    shell::say(3, 60, "Sprzedaż:");
    shell::say(4, 0, "NIP:");
    shell::say(5, 0, "Nabywca:");
    shell::say(6, 0, "Adres:");
    shell::say(7, 0, "Split:");
    shell::say(7, 10, "Eksport:");
    shell::say(7, 22, "UE:");
    shell::say(7, 29, "Kraj:");
    shell::say(8, 0, "Uwagi:");
    shell::say(8, 47, "Zamówienie:");
    shell::say(9, 0, "Rodzaj dow.:");
    shell::say(9, 21, "GTU:");
    shell::say(9, 48, "Procedury:");
    shell::say(10, 0, "Typ faktury:");
    shell::say(11, 0, "Odbiorca:");
    shell::say(12, 0, PADR("Nazwa towaru/usługi", 39) + "    Ilość Jm    Cena net.   Wartość VAT");
    shell::say(16, 0, "Stawka      netto       VAT     brutto  Stawka      netto       VAT     brutto");
    shell::say(21, 0, "Kontrola zaplat....  Termin zaplaty.... (..........) Juz zaplacono.");
}

void InvoiceScreen::show_lines(const std::vector<Line>& lines) {
    auto& s = current();
    // The box has room for three lines, rows 13 to 15; further lines still count in the totals.
    // Rows without a line are written as blanks, which wipes a line shown there before.
    for (int i = 0; i < 3; ++i) {
        std::string text;
        if (i < static_cast<int>(lines.size())) {
            const Line& l = lines[static_cast<size_t>(i)];
            text = PADR(LEFT(l.TOWAR, 38), 38) + " " + STR(l.ILOSC, 9, 3) + " " + PADR(l.JM, 5) + STR(l.CENA, 10, 2) +
                   STR(l.WARTOSC, 11, 2) + " " + PADR(l.VAT, 2);
        }
        s.say(13 + i, 0, PADR(text, 80));
    }
}

void InvoiceScreen::korinfo(const Record& k) {
    // FAKTURYN_KORINFO.
    const int n = static_cast<int>(k.get("NUMER").number().to_int());
    const Date d = day_date(k.get("DZIEN").text());
    std::string text = shell::line(shell::Words{"KOREKTA FAKTURY nr "}, five(n), shell::Words{" z dnia "}, DTOC(d),
                                   shell::Words{" netto: "}, ALLTRIM(STR(k.get("suma_netto").number(), 12, 2)),
                                   shell::Words{" brutto: "}, ALLTRIM(STR(k.get("suma_brutto").number(), 12, 2)));
    // Written over the title in row 2, so it has to follow draw_frame() each time the frame is
    // redrawn.
    current().say(2, 0, PADR(text, 80));
}

void InvoiceScreen::show_entry(const Form& f, const InvoiceEntry& e, const std::vector<Line>& lines) {
    auto& s = current();
    s.say(3, 11, five(e.ZNUMER));
    s.say(3, 25, PADL(ALLTRIM(f.dzien.text()), 2));
    s.say(3, 34, f.data2typ.text() + " " + date_kind_text(f.data2typ.text()));
    s.say(3, 70, DTOC(f.datas.date()));
    s.say(4, 5, LEFT(f.nip.text(), 20));
    s.say(5, 9, LEFT(f.nazwa.text(), 40));
    s.say(6, 9, LEFT(f.adres.text(), 40));
    s.say(7, 7, f.split.text());
    s.say(7, 19, f.exp.text());
    s.say(7, 26, f.ue.text());
    s.say(7, 35, f.kraj.text());
    s.say(8, 7, LEFT(f.komentarz.text(), 38));
    s.say(8, 59, LEFT(f.zamowienie.text(), 20));
    s.say(9, 13, LEFT(f.rodzdow.text(), 6));
    s.say(9, 26, LEFT(f.opcje.text(), 20));
    s.say(9, 59, LEFT(f.procedur.text(), 20));
    s.say(10, 13, LEFT(f.fakttyp.text(), 40));
    show_lines(lines);
    // The totals are worked out on a copy that carries the lines passed in, so the caller's entry
    // stays untouched.
    InvoiceEntry copy = e;
    copy.lines = lines;
    const RateTotals t = invoice_totals(m_b, copy);
    show_rate_totals(t, m_rates, 17, 0);
    if (e.ZKOREKTA == "T") shell::say(20, 40, "WARTOŚĆ KOREKTY");
    // The two blanks wipe the "ak" or "ie" that payment() writes after the letter.
    s.say(22, 15, f.rozr.text() + "  ");
    s.say(22, 35, STR(f.ter.number(), 3));
    s.say(22, 41, DTOC(f.zapdat.date()));
    s.say(22, 55, amount(f.zapwart.number()));
}

void InvoiceScreen::show_row() {
    draw_frame();
    if (!current_row()) {
        // With no invoice to give a date, the rates are those of the first day of the working
        // month.
        m_rates = m_b.rates_on(day_date("1"));
        shell::say(14, 25, "Brak faktur w miesiącu");
        return;
    }
    const InvoiceEntry e = entry_from_row(m_b);
    // Read before the corrected invoice is looked up through the same books; current_row() is
    // called again at the end for the same reason.
    const std::string odb = RTRIM(m_b.faktury().text("ODBNAZWA"));
    Form f;
    load(f, e);
    // The sale date decides the rates, and the invoice's own day stands in when there is none.
    m_rates = m_b.rates_on(e.ZDATAS.empty() ? day_date(e.ZDZIEN) : e.ZDATAS);
    // A failed lookup is reported and a reference that finds nothing leaves the ordinary title; in
    // both cases the rest of the invoice is still shown.
    if (e.ZKOREKTA == "T" && e.ZDOKKORID) {
        const auto k = FAKTURYN_DOKREFPOBIERZ(m_b, e.ZDOKKORID);
        if (!k.ok()) shell::report_read_error(k.error());
        else if (*k) korinfo(**k);
    }
    show_entry(f, e, e.lines);
    current().say(11, 10, LEFT(odb, 60));
    (void)current_row();
}

Result<bool> InvoiceScreen::open() {
    // A closed month is refused whether or not it has invoices, and the check comes before any
    // rows are collected.
    if (TRY(m_b.books().month_closed(st().MIESIAC))) {
        shell::KOM(3, 0, ledger::kMsgClosedMonth);
        return false;
    }
    month_rows();
    m_list.step(shell::Step::Last);
    return true;
}

bool InvoiceScreen::own_key(int key, bool on_row) {
    if (key != K_CTRL_F10) return false;
    // Ctrl+F10 counts as handled even without a row under it, in which case nothing happens.
    if (on_row) release();
    return true;
}

void InvoiceScreen::insert() {
    // Goes on with a new invoice after each one posted, until an edit is given up or fails.
    while (edit(Start::Blank, nullptr, false)) {}
}

void InvoiceScreen::from_buffer() {
    bool correction = false;
    // The picker sets the flag when the document is to be corrected, and edit() then builds a
    // correction from it.
    if (auto d = shell::BUFOR_DOK_WYBIERZ("faktury", correction)) edit(Start::Buffer, &*d, correction);
}

// The fields and their checks keep references to the form and to the list, so both must outlive
// the read. The skip counter is a shared pointer because the checks run after this method has
// returned, when a plain local would be gone.
void InvoiceScreen::build(GetList& gets, Form& f, bool correction) {
    const bool v7 = PARAM_KSV7.get() == "T";
    gets.add(3, 25, f.dzien, "99").valid([this](Get& g) {
        if (ALLTRIM(g.value().text()).empty()) keep(g, PADL(std::to_string(Date::today().day()), 2));
        const int d = static_cast<int>(VAL(g.value().text()).to_int());
        if (d < 1 || d > month_days()) return false;
        // The day is rewritten to a width of two, so "7" becomes " 7" whichever way it was typed.
        keep(g, STR(Decimal(d), 2));
        m_rates = m_b.rates_on(day_date(g.value().text()));
        // Empty totals are drawn to refresh the rate labels for the new day; the real sums come
        // back with the next show_entry().
        show_rate_totals(RateTotals{}, m_rates, 17, 0);
        return true;
    });
    gets.add(3, 34, f.data2typ, "!")
        .when([](Get&) {
            hint("Wpisz:D-dokonanie dostawy,T-zakonczenie dostawy,U-wykonanie uslugi,Z-zaliczka");
            return true;
        })
        .valid([](Get& g) {
            const std::string k = g.value().text();
            if (k != "D" && k != "T" && k != "U" && k != "Z") return false;
            current().say(3, 36, date_kind_text(k));
            hint("");
            return true;
        });
    gets.add(3, 70, f.datas, "@D 9999.99.99")
        .when([this, &f](Get& g) {
            const Date doc = day_date(f.dzien.text());
            // An empty sale date, or one after the invoice's day, is set to that day, both on
            // entering the field and on leaving it: for an invoice of 10 May, a typed 12 May
            // becomes 10 May.
            if (g.value().date().empty() || g.value().date() > doc) g.set_value(doc);
            return true;
        })
        .valid([this, &f](Get& g) {
            const Date doc = day_date(f.dzien.text());
            if (g.value().date().empty() || g.value().date() > doc) keep(g, doc);
            // This replaces the rates chosen by the invoice's day, since the sale date has the
            // last word.
            m_rates = m_b.rates_on(g.value().date());
            return true;
        });
    // The buyer: a NIP of the catalogue fills it and passes the name and
    // address over; the name field opens the picker.
    auto skip = std::make_shared<int>(0);
    gets.add(4, 5, f.nip, "@S20")
        .when([correction](Get&) { return !correction; })
        .valid([this, &f, &gets, skip](Get& g) {
            *skip = 0;
            // An unchanged number leaves the buyer alone, so moving through the field does not
            // overwrite a name or address edited by hand.
            if (!g.changed()) return true;
            // A match sets the skip counter to 2: the name field takes it to 1 and is passed over,
            // the address field takes it to 0 and is passed over, and the cursor lands on the
            // split field. An unknown number leaves the counter at 0, so both fields open.
            if (auto k = ledger::ui::KONTRAHZNAJDZ(m_lb, g.value().text())) {
                f.nazwa = PADR(k->get("nazwa").text(), 200);
                f.adres = PADR(k->get("adres").text(), 200);
                f.exp = PADR(k->get("export").text(), 1);
                f.ue = PADR(k->get("ue").text(), 1);
                f.kraj = PADR(k->get("kraj").text(), 2);
                gets.display_all();
                *skip = 2;
            }
            return true;
        });
    gets.add(5, 9, f.nazwa, "@S40").when([this, &f, &gets, skip, correction](Get&) {
        if (correction) return false;
        // Coming back with Up does not use up the counter, so the user can still reach a name that
        // was filled in automatically.
        if (*skip > 0 && current().last_key() != K_UP) {
            --*skip;
            return false;
        }
        *skip = 0;
        // The picker opens on the way into the name field, searching with what the number, name
        // and address hold so far. Giving it up changes nothing, and the field can then be typed
        // into in either case.
        if (auto k =
                ledger::ui::pick_contractor(m_lb, f.nip.text(), LEFT(f.nazwa.text(), 15), LEFT(f.adres.text(), 15))) {
            f.nazwa = PADR(k->get("NAZWA").text(), 200);
            f.adres = PADR(k->get("ADRES").text(), 200);
            f.nip = PADR(k->get("NR_IDENT").text(), 30);
            // Blank flags of the contractor become "N" and a blank country "PL", since the two
            // flag fields accept nothing but T or N.
            f.exp = PADR(k->get("EXPORT").text().empty() ? "N" : k->get("EXPORT").text(), 1);
            f.ue = PADR(k->get("UE").text().empty() ? "N" : k->get("UE").text(), 1);
            f.kraj = PADR(k->get("KRAJ").text().empty() ? "PL" : k->get("KRAJ").text(), 2);
            gets.display_all();
        }
        return true;
    });
    gets.add(6, 9, f.adres, "@S40").when([skip, correction](Get&) {
        if (correction) return false;
        // Uses up the second of the two skips; after the picker the counter is 0 and the address
        // can be edited.
        if (*skip > 0 && current().last_key() != K_UP) {
            --*skip;
            return false;
        }
        return true;
    });
    const auto yes_no = [](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; };
    gets.add(7, 7, f.split, "!")
        .when([](Get&) {
            hint("Mechanizm podzielonej płatności (split payment): T-tak   lub   N-nie");
            return true;
        })
        .valid([yes_no](Get& g) {
            if (!yes_no(g)) return false;
            hint("");
            return true;
        });
    gets.add(7, 19, f.exp, "!").when([correction](Get&) { return !correction; }).valid(yes_no);
    gets.add(7, 26, f.ue, "!").when([correction](Get&) { return !correction; }).valid(yes_no);
    gets.add(7, 35, f.kraj, "@!").when([correction](Get&) { return !correction; });
    gets.add(8, 7, f.komentarz, "@S38");
    gets.add(8, 59, f.zamowienie, "@S20");
    gets.add(9, 13, f.rodzdow, "@!").when([v7](Get&) { return v7; }).valid([](Get& g) {
        const std::string v = ALLTRIM(g.value().text());
        // Blank is accepted beside the three codes; a wrong code leaves a hint with the permitted
        // ones and holds the cursor.
        if (v.empty() || v == "RO" || v == "WEW" || v == "FP") return true;
        hint("Rodzaj dowodu: RO, WEW, FP lub spacje");
        return false;
    });
    // The choice list runs on the way into the field, and the handler returns false in every case,
    // so the text cannot be typed by hand. The picked codes go straight into the form.
    gets.add(9, 26, f.opcje, "@S20").when([&f, v7](Get&) {
        if (!v7) return false;
        std::string chosen = ALLTRIM(f.opcje.text());
        ledger::multi_choice(" Oznaczenie dotyczące dostawy i świadczenia usług ", ledger::gtu_items(), chosen);
        f.opcje = PADR(chosen, 32);
        return false;
    });
    gets.add(9, 59, f.procedur, "@S20").when([&f, v7](Get&) {
        if (!v7) return false;
        std::string chosen = ALLTRIM(f.procedur.text());
        ledger::multi_choice("Oznaczenia dotyczące procedur", ledger::procedure_items(false), chosen);
        // A selection longer than the 32 characters of the field is refused as a whole and the
        // earlier one kept, so no code is cut in half.
        if (LEN(chosen) > 32) {
            shell::KOMUN("Wybrane oznaczenia procedur nie mieszczą się w polu (32 znaki) - wybierz mniej oznaczeń");
            return false;
        }
        f.procedur = PADR(chosen, 32);
        return false;
    });
    gets.add(10, 13, f.fakttyp, "@S40");
}

// Step 8: the posting choice of a sale of an earlier month.
bool InvoiceScreen::choose_posting(InvoiceEntry& e) {
    const Date first = day_date("1");
    // A sale inside the working month leaves nothing to choose, and any choice from an earlier
    // edit is reset to 0.
    if (e.ZDATAS.empty() || e.ZDATAS >= first) {
        e.ZKSGDATA = 0;
        return true;
    }
    const int month = st().MIESIAC.number();
    // The third item is offered for the month directly before, within the same year: in May a sale
    // of 20 April has it and one of March does not. In January it does not appear.
    const bool previous = month > 1 && e.ZDATAS.year() == first.year() && e.ZDATAS.month() == month - 1;
    std::vector<std::string> items = {"1. Zaksięguj w bieżącym miesiącu", "2. Nie wprowadzaj do księgi"};
    if (previous) items.push_back("3. Zaksięguj w poprzednim miesiącu");
    // A stored choice of 2 points at the third item, so it falls back to 0 when that item is not
    // on the menu.
    if (e.ZKSGDATA == 2 && !previous) e.ZKSGDATA = 0;
    hint("Transakcja dokonana w poprzednim miesiącu. Wybierz opcje księgowania.");
    // Zero means that nothing was picked, and the menu is shown again, so this step cannot be left
    // without a choice. Items 1 to 3 are stored as 0 to 2.
    int choice = 0;
    while (choice == 0) choice = shell::MENUEX(14, 20, items, e.ZKSGDATA + 1);
    hint("");
    e.ZKSGDATA = choice - 1;
    return true;
}

bool InvoiceScreen::payment(Form& f, const InvoiceEntry& e) {
    GetList gets;
    // The term is counted from the invoice's day, which store() has already put into the entry.
    const Date doc = day_date(e.ZDZIEN);
    gets.add(22, 15, f.rozr, "!")
        .when([](Get&) {
            hint("Wpisz: T-kontroluj stan zapłat, N-nie kontroluj stanu zapłat");
            return true;
        })
        .valid([](Get& g) {
            if (g.value().text() != "T" && g.value().text() != "N") return false;
            // Completes the typed letter to "Tak" or "Nie".
            current().say(22, 16, g.value().text() == "T" ? "ak" : "ie");
            hint("");
            return true;
        });
    gets.add(22, 35, f.ter, "999").when([&f](Get&) { return f.rozr.text() == "T"; });
    gets.add(22, 41, f.zapdat, "@D 9999.99.99")
        .when([&f, doc](Get& g) {
            if (f.rozr.text() != "T") return false;
            // The term gives the due date and the check below turns a changed date back into a
            // term: from 10 May, 14 days offer 24 May, and typing 31 May sets the term to 21.
            // Entering the field again recalculates the date from the term.
            g.set_value(doc.add_days(static_cast<int>(f.ter.number().to_int())));
            return true;
        })
        .valid([&f, doc](Get& g) {
            const int days = g.value().date() - doc;
            // The term field has three digits, so the date may lie between 0 and 999 days after
            // the invoice; an earlier one is refused.
            if (days < 0 || days > 999) return false;
            f.ter = Decimal(days);
            return true;
        });
    gets.add(22, 55, f.zapwart, "99999999.99").when([&f](Get&) { return f.rozr.text() == "T"; });
    return !shell::READ_(gets).escaped;
}

bool InvoiceScreen::edit(Start start, const Record* document, bool correction) {
    if (month_closed()) return false;
    // A changed invoice stays claimed for the whole edit and its posting.
    std::optional<shell::EditClaim> lock;
    InvoiceEntry e;
    std::optional<Record> corrected;  // the invoice a correction refers to
    if (start == Start::Change) {
        if (!current_row()) return false;
        // An invoice that already has a correction is locked against changes, and this is tested
        // before the claim is taken.
        if (has_correction(m_b.faktury())) {
            shell::KOMUN("  Nie można modyfikować. Ta faktura posiada korektę.  ");
            return false;
        }
        lock.emplace(m_b.faktury());
        if (!lock->held()) return false;
        e = entry_from_row(m_b);
        if (e.ZKOREKTA == "T" && e.ZDOKKORID) {
            // A correction is not changed without the invoice it corrects.
            auto k = FAKTURYN_DOKREFPOBIERZ(m_b, e.ZDOKKORID);
            if (!k.ok()) {
                shell::report_read_error(k.error());
                return false;
            }
            corrected = std::move(*k);
        }
    } else {
        if (!today_month_confirmed()) return false;
        if (start == Start::Buffer) {
            e = entry_from_buffer(*document, correction);
            // Kept so that the heading can name the corrected invoice, here and after the lines.
            if (correction) corrected = *document;
        } else {
            // The defaults of a blank invoice come from the screen's options: anything but "T"
            // turns payment control off, and an empty date kind becomes "D".
            e.ZROZRZAPF = ALLTRIM(m_o.PZROZRZAPF) == "T" ? "T" : "N";
            e.ZDATA2TYP = ALLTRIM(m_o.DATA2TYP).empty() ? "D" : ALLTRIM(m_o.DATA2TYP);
        }
        e.INS = true;
        // The number is the company's NR_FAKT counter, at least 1; without a company row the entry
        // keeps the number it has.
        if (m_b.company_row()) e.ZNUMER = std::max(1, static_cast<int>(m_b.firma().number("NR_FAKT").to_int()));
        // The day is filled in first because the sale date is worked out from it. The payment
        // fields and the posting choice are reset too, so a buffered document does not bring its
        // old ones along.
        e.ZDZIEN = today_day();
        e.ZDATAS = day_date(e.ZDZIEN);
        e.ZZAP_DAT = Date::today();
        e.ZZAP_TER = 0;
        e.ZZAP_WART = Decimal(0);
        e.ZKSGDATA = 0;
        // A blank invoice asks for its day, and an empty answer becomes today in the field's
        // check. This has to come after the sale date has been set.
        if (start == Start::Blank) e.ZDZIEN = "  ";
    }
    Form f;
    load(f, e);
    draw_frame();
    if (corrected) korinfo(*corrected);
    caption(e.INS ? " W P I S Y W A N I E " : " M O D Y F I K A C J A ");
    // Set before show_entry(), which labels the totals with these rates.
    m_rates = m_b.rates_on(e.ZDATAS.empty() ? day_date("1") : e.ZDATAS);
    show_entry(f, e, e.lines);
    const bool is_correction = e.ZKOREKTA == "T";
    GetList gets;
    build(gets, f, is_correction);
    if (shell::READ_(gets).escaped) {
        caption("");
        return false;
    }
    // Must run before the steps below, which work on the entry: the posting choice reads its sale
    // date and the payment its day.
    store(f, e);
    // 4. The reason of a correction.
    if (is_correction) {
        // Declared outside the block so that the box is closed before the result is acted on.
        bool escaped = false;
        {
            auto& s = current();
            const shell::ScopedRegion box(18, 0, 20, 79);
            s.box(18, 0, 20, 79, kBoxSingle);
            s.fill(19, 1, 19, 78, U' ', s.standard());
            shell::say(18, 2, "Przyczyna korekty:");
            GetList reason;
            reason.add(19, 1, f.przyczyna, "@S78");
            escaped = shell::READ_(reason).escaped;
        }
        if (escaped) {
            caption("");
            return false;
        }
        e.ZPRZYCZKOR = RTRIM(f.przyczyna.text());
    }
    // 7. The lines.
    LineEditor editor;
    editor.WARTRANSP = e.ZWARTRANSP;
    editor.correction = is_correction;
    // Taken after the read, when the checks of the day and the sale date have settled the rates.
    editor.rates = m_rates;
    // Declared at this level because the editor keeps a pointer to it, which must stay valid until
    // FAPOZN() has returned.
    std::vector<Line> before;
    if (is_correction) {
        // A correction made from the buffer may carry the earlier lines with it; otherwise they
        // are read through the number of the corrected invoice.
        before = e.corrected_lines ? *e.corrected_lines : read_lines(m_b, e.ZDOKKORID);
        editor.corrected = &before;
    }
    editor.describe = [this]() -> std::optional<std::string> {
        if (!ledger::ui::has_descriptions(m_lb)) return std::nullopt;
        if (auto r = ledger::ui::TRESC_(m_lb)) return RTRIM(r->get("TRESC").text());
        return std::nullopt;
    };
    FAPOZN(e.lines, editor);
    // Everything is drawn again after the line editor, in the same order as before: frame, heading
    // of the corrected invoice, caption, values.
    draw_frame();
    if (corrected) korinfo(*corrected);
    caption(e.INS ? " W P I S Y W A N I E " : " M O D Y F I K A C J A ");
    show_entry(f, e, e.lines);
    // 8. and 9.
    choose_posting(e);
    show_entry(f, e, e.lines);
    // 10. The payment.
    if (!payment(f, e)) {
        caption("");
        return false;
    }
    // The payment step changes the form and not the entry, and store() ran before it, so its four
    // values are copied over here.
    e.ZROZRZAPF = f.rozr.text();
    e.ZZAP_TER = static_cast<int>(f.ter.number().to_int());
    e.ZZAP_DAT = f.zapdat.date();
    e.ZZAP_WART = f.zapwart.number();
    auto saved = FAKTURYN_KSIEGUJ(m_b, e);
    caption("");
    // Takes the number along for the message that tells the user which one a new invoice received.
    return posted(saved, e.INS, e.ZNUMER, " Faktura otrzymała numer ");
}

void InvoiceScreen::insert_all() {
    all_from_buffer_posted("faktury", [this](const Record& d) {
        // Each document is read as an ordinary invoice, with the correction flag off. Its day,
        // sale date and due date all become today_day() in the working month, and it is posted
        // without the form.
        InvoiceEntry e = entry_from_buffer(d, false);
        e.ZDZIEN = today_day();
        e.ZDATAS = day_date(e.ZDZIEN);
        e.ZZAP_DAT = e.ZDATAS;
        return FAKTURYN_KSIEGUJ(m_b, e);
    });
}

void InvoiceScreen::to_buffer() {
    // Corrections are kept out of the buffer, as they depend on the invoice they refer to.
    if (m_b.faktury().text("KOREKTA") == "T") {
        shell::KOMUN("Nie można kopiować faktury korygującej");
        return;
    }
    row_to_buffer("faktury");
}

void InvoiceScreen::all_to_buffer() {
    // Hands over the same test that to_buffer() makes, to be applied row by row.
    rows_to_buffer("faktury", [this] { return m_b.faktury().text("KOREKTA") == "T"; });
}

void InvoiceScreen::release() {
    // Taken before the referenced invoice is fetched, so the unlocking below works on the invoice
    // the user was standing on.
    const int rec_no = static_cast<int>(m_b.faktury().number("REC_NO").to_int());
    // An ordinary invoice with a number in DOKKORID is one marked as corrected. A correction also
    // has a number there, but it points to its original, so it is ruled out.
    const bool candidate = m_b.faktury().text("KOREKTA") != "T" && m_b.faktury().number("DOKKORID").to_int() != 0;
    bool allowed = false;
    if (candidate) {
        const int ref = static_cast<int>(m_b.faktury().number("DOKKORID").to_int());
        const auto k = FAKTURYN_DOKREFPOBIERZ(m_b, ref);
        (void)current_row();
        if (!k.ok()) {
            shell::report_read_error(k.error());
            return;
        }
        // Unlocking is allowed when the marked correction no longer exists or the row it points to
        // is not a correction. With DOKKORID 57, an existing correction 57 means refusal; with
        // DOKKORID 0 there is nothing to unlock and the refusal is the same.
        allowed = !*k || (*k)->get("KOREKTA").text() != "T";
    }
    if (!allowed) {
        shell::KOMUN("Nie można odblokować tej faktury.");
        return;
    }
    if (!shell::TNESC("Czy odblokować fakturę? (Tak/Nie)")) return;
    auto r = FAKTURYN_ODBLOKUJ(m_b, rec_no);
    if (!r.ok()) shell::KOMUN(r.error().message);
}

void InvoiceScreen::remove() {
    if (month_closed()) return;
    // Deleting a corrected invoice would leave its correction without the invoice it refers to.
    if (has_correction(m_b.faktury())) {
        shell::KOMUN(" Nie można usunąć. Ta faktura posiada korektę. ");
        return;
    }
    delete_row([this] { return FAKTURYN_USUN(m_b, static_cast<int>(m_b.faktury().number("REC_NO").to_int())); });
}

void InvoiceScreen::print() {
    const int rec_no = static_cast<int>(m_b.faktury().number("REC_NO").to_int());
    // The settings start from the posting state and can be altered in the dialog; giving the
    // dialog up prints nothing.
    PrintInfo info = print_info(st());
    if (!print_dialog(m_b, info)) return;
    // The company's RODZAJDRFV setting picks the form: "G" takes the graphic routine, anything
    // else FAKT2NEW.
    print_document(m_b, rec_no, info, data::FIRMA_RODZAJDRFV.get() == "G" ? "FAKTURYN_DRUKGRAF" : "FAKT2NEW");
}

void InvoiceScreen::help() {
    shell::WYSWIETLPOMOC(
        {"[PgUp/PgDn].............poprzednia/następna faktura", "[Home/End]..............pierwsza/ostatnia faktura",
         "[Ins]...................wystawienie nowej faktury", "[M].....................modyfikacja faktury",
         "[Del]...................kasowanie faktury", "[F5 ]..................kopiowanie dokumentu do bufora",
         "[Shift+F5]........kopiowanie wsystkich dok. do bufora",
         "[F6]....................wstawianie z bufora / korekta",
         "[F7]....................wstawianie wszystkih z bufora", "[F9]....................szukanie faktury/rachunku",
         "[F10]...................szukanie dnia", "[Enter].................wydruk faktury",
         "[Esc]...................wyjście"});
}

}  // namespace

// The books are supplied by run_invoice_screen(), and the screen exists just for the length of its
// run() inside the callback.
Status FAKTURYN(const InvoiceScreenOptions& options) {
    return run_invoice_screen(options,
                              [&](InvoiceBooks& b, ledger::Books& lb) { return InvoiceScreen(options, b, lb).run(); });
}

}  // namespace tvx::invoices::ui
