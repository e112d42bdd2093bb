// The bill screen FAKTURY3 of a company outside VAT: one bill of the
// working month at a time, its keys, and the entry of a new, changed or
// buffered bill with its fifteen lines and its payment.
#include <algorithm>
#include <memory>

#include "base/helpers.h"
#include "base/xbase.h"
#include "data/company.h"
#include "dbf/dbf.h"
#include "invoices/bills.h"
#include "invoices/ui/fakturyn_internal.h"
#include "invoices/ui/invoice_browse.h"
#include "invoices/ui/invoices_ui.h"
#include "invoices/ui/printing.h"
#include "ledger/books.h"
#include "ledger/errors.h"
#include "ledger/ui/contractors.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/catalogues.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/doc_buffer.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/table_access.h"

namespace tvx::invoices::ui {

using namespace screen;

namespace {

// Drives the entry and display of bills through hooks that InvoiceBrowse calls, with edit() as the
// central path. That method fills a local BillEntry from the current row, from the buffer or with
// starting values, passes it by reference through header(), lines() and payment(), and hands it to
// FAKTURY3_ZAPISZ. A step that returns false ends the edit before the save. insert_all() saves
// buffered bills without showing the form. Drawing and entry share fixed screen positions, so
// draw_frame() has to run before show_bill(), which fills in values but does not blank unused
// rows.
constexpr int kFirstLine = 6;  // screen row of the first of the fifteen lines
// These columns must match the ruled line in draw_frame(): 28 characters of description and a bar
// put the quantity at 29, 13 more and a bar put the unit at 43, 5 more and a bar put the price at
// 49, 14 more and a bar put the value at 64.
constexpr int kQty = 29, kJm = 43, kPrice = 49, kValue = 64;

// Both titles end in the same fourteen characters, the gap for the number and "z dnia";
// show_bill() counts back from the end by that much, so a changed ending needs a changed offset
// there.
std::string title_of(std::string_view kind) {
    return kind == "R" ? "R A C H U N E K     Nr        z dnia" : "F A K T U R A     Nr        z dnia";
}

// A quantity with three decimals, the trailing zeros of the decimals (and
// the point of a whole number) shown as blanks.
std::string shown_quantity(const Decimal& q) {
    // STR gives a right-aligned text of 13 characters with a decimal point, for example 2.500 or
    // 100.000 with blanks before it.
    std::string t = STR(q, 13, 3);
    size_t end = t.size();
    while (end > 0 && t[end - 1] == '0') --end;
    // Stripping zeros stops at the point, so the zeros of a whole number survive: 100.000 becomes
    // "100" and four blanks, 2.500 becomes "2.5" and two. The blanks keep the width at 13 and the
    // decimal points of the column aligned.
    if (end > 0 && t[end - 1] == '.') --end;
    return t.substr(0, end) + std::string(t.size() - end, ' ');
}

// The default width of 14 fills the price and value columns exactly.
std::string amount(const Decimal& v, int width = 14) { return STR(v, width, 2); }

// Where edit() takes its starting entry from. Change works on the current row under a claim; Blank
// and Buffer both produce a new bill with a new number, and Buffer also needs a document.
enum class Start { Blank, Change, Buffer };

class BillScreen : public InvoiceBrowse {
public:
    BillScreen(const InvoiceScreenOptions& o, InvoiceBooks& b, ledger::Books& lb)
        : InvoiceBrowse(o, b, lb, b.faktury(), "faktury1") {}

private:
    Result<bool> open() override;
    // F6 and F7 paste from the buffer, which makes sense in a month that has no bill yet.
    bool taken_when_empty(int key) const override { return key == K_F1 || key == K_F6 || key == K_F7; }
    void insert() override;
    void modify() override { edit(Start::Change, nullptr); }
    void from_buffer() override;
    void all_from_buffer() override { insert_all(); }
    void draw_frame(std::string_view kind);
    void show_bill(const BillEntry& e);
    void show_line(int i, const Line& l);
    void show_total(const std::vector<Line>& lines);
    void show_row() override;
    // Returns true when posted() reports success, which insert() uses to go on with another bill;
    // `document` is dereferenced for Start::Buffer and may be null otherwise.
    bool edit(Start start, const Record* document);
    bool header(BillEntry& e);
    bool lines(BillEntry& e);
    bool payment(BillEntry& e);
    void insert_all();
    void to_buffer() override;
    void all_to_buffer() override;
    void remove() override;
    void print() override;
    void help() override;
};

void BillScreen::draw_frame(std::string_view kind) {
    auto& s = current();
    s.clear(2, 0, 24, 79);
    s.say(2, 10, title_of(kind));
    shell::say(3, 0, "Dla  :");
    shell::say(4, 0, "Adres:");
    shell::say(5, 0,
               PADR("Nazwa towaru/usługi", 28) + "│" + PADC("Ilość", 13) + "│Jm   │" + PADC("Cena jedn.", 14) + "│" +
                   PADC("Wartość", 14));
    // Rows 6 to 20 get empty ruled lines, which leaves row 21 for the total and row 22 for the
    // payment.
    for (int i = 0; i < kMaxBillLines; ++i)
        s.say(kFirstLine + i, 0, SPACE(28) + "│" + SPACE(13) + "│" + SPACE(5) + "│" + SPACE(14) + "│");
}

void BillScreen::show_line(int i, const Line& l) {
    std::string text = PADR(LEFT(l.TOWAR, 28), 28) + "│";
    // With neither quantity nor value the number columns stay blank, so an unpriced line does not
    // show 0.00. A value-only line takes the other branch: quantity 0, price 0 and value 150.00
    // print as two blank columns and 150.00.
    if (l.WARTOSC.is_zero() && l.ILOSC.is_zero()) {
        text += SPACE(13) + "│" + PADR(l.JM, 5) + "│" + SPACE(14) + "│" + SPACE(14);
    } else {
        text += (l.ILOSC.is_zero() ? SPACE(13) : shown_quantity(l.ILOSC)) + "│" + PADR(l.JM, 5) + "│" +
                (l.CENA.is_zero() ? SPACE(14) : amount(l.CENA)) + "│" + amount(l.WARTOSC);
    }
    current().say(kFirstLine + i, 0, PADR(text, 79));
}

void BillScreen::show_total(const std::vector<Line>& lines) {
    // Six characters of label and 22 of number end at column 77, the right edge of the value
    // column above.
    current().say(21, 50, "Razem " + STR(bill_total(lines), 22, 2));
}

void BillScreen::show_bill(const BillEntry& e) {
    auto& s = current();
    const std::string title = title_of(e.ZRACH);
    // The title starts at column 10 and its last fourteen characters are the number's gap and "z
    // dnia", so this is the column just after "Nr": 32 for the 36 characters of the R title.
    const int nr = 10 + static_cast<int>(LEN(title)) - 14;
    s.say(2, nr, five(e.ZNUMER));
    s.say(
        2, 10 + static_cast<int>(LEN(title)) + 1,
        PADL(ALLTRIM(e.ZDZIEN), 2) + "." + PADL(std::to_string(st().MIESIAC.number()), 2, '0') + "." + st().PARAM_ROK);
    s.say(3, 7, PADR(e.ZNAZWA, 70));
    s.say(4, 7, PADR(e.ZADRES, 40));
    // Rows beyond the bill's last line are not touched here; they are blank because draw_frame()
    // has just cleared them.
    for (int i = 0; i < kMaxBillLines; ++i)
        if (i < static_cast<int>(e.lines.size())) show_line(i, e.lines[static_cast<size_t>(i)]);
    show_total(e.lines);
    shell::say(22, 0, PADR(payment_line(e.ZSPOSOB_P, e.ZTERMIN_Z, e.ZKWOTA), 80));
}

void BillScreen::show_row() {
    if (!current_row()) {
        // An empty month still shows a frame, with the title a new bill of this company would get;
        // without a company row the kind is worked out from an empty text.
        draw_frame(new_bill_kind(m_b.company_row() ? m_b.firma().text("RODZAJFNV") : ""));
        shell::say(12, 25, "Brak rachunków w miesiącu");
        return;
    }
    const BillEntry e = bill_from_row(m_b);
    draw_frame(e.ZRACH);
    show_bill(e);
    (void)current_row();
}

Result<bool> BillScreen::open() {
    month_rows();
    // A closed month that has bills can still be opened and browsed, while a closed and empty one
    // is refused. The test needs the list that month_rows() has just filled, so the two cannot be
    // swapped.
    if (TRY(m_b.books().month_closed(st().MIESIAC)) && m_list.empty()) {
        shell::KOMUN(ledger::kMsgClosedMonthEmpty);
        return false;
    }
    m_list.step(shell::Step::Last);
    return true;
}

void BillScreen::insert() {
    // Starts a fresh bill after each one posted; giving up any step, or a failed save, ends the
    // series.
    while (edit(Start::Blank, nullptr)) {}
}

void BillScreen::from_buffer() {
    bool correction = false;
    // The correction flag is required by the picker but has no use for a bill. The chosen document
    // lives until edit() returns, so passing its address is sound.
    if (auto d = shell::BUFOR_DOK_WYBIERZ("faktury3", correction)) edit(Start::Buffer, &*d);
}

// Step 3: day, name (with the contractor picker) and address.
bool BillScreen::header(BillEntry& e) {
    // The fields edit padded copies, and day, name and address reach the entry after the read has
    // ended without Esc.
    Value dzien = PADL(ALLTRIM(e.ZDZIEN), 2), nazwa = PADR(e.ZNAZWA, 70), adres = PADR(e.ZADRES, 40);
    const std::string title = title_of(e.ZRACH);
    GetList gets;
    gets.add(2, 10 + static_cast<int>(LEN(title)) + 1, dzien, "99").valid([this](Get& g) {
        // An empty day becomes today's day number, which then has to pass the same range test as a
        // typed one: in a working month of 30 days, 31 is refused.
        if (ALLTRIM(g.value().text()).empty()) g.set_value(PADL(std::to_string(Date::today().day()), 2));
        if (g.has_focus()) g.assign();
        const int d = static_cast<int>(VAL(g.value().text()).to_int());
        return d >= 1 && d <= month_days();
    });
    gets.add(3, 7, nazwa, "@!").valid([this, &adres, &e, &gets](Get& g) {
        const bool empty = ALLTRIM(g.value().text()).empty();
        // The picker opens on an empty name, or after any name when PARAM_AUT is set, and searches
        // with the first 15 characters typed. Giving it up keeps a typed name, while an empty one
        // fails the check below and holds the cursor here.
        if (st().PARAM_AUT || empty) {
            if (auto k = ledger::ui::pick_contractor(m_lb, "", LEFT(g.value().text(), 15), "")) {
                g.set_value(PADR(UPPER(k->get("NAZWA").text()), 70));
                if (g.has_focus()) g.assign();
                adres = PADR(UPPER(k->get("ADRES").text()), 40);
                e.ZNR_IDENT = RTRIM(k->get("NR_IDENT").text());
                // The address belongs to another field, so all fields are redrawn to show what the
                // picker put there.
                gets.display_all();
            }
        }
        return !ALLTRIM(g.value().text()).empty();
    });
    gets.add(4, 7, adres, "@!");
    if (shell::READ_(gets).escaped) return false;
    e.ZDZIEN = ALLTRIM(dzien.text());
    e.ZNAZWA = RTRIM(nazwa.text());
    e.ZADRES = RTRIM(adres.text());
    return true;
}

// Step 4: up to fifteen lines; Up is refused, an empty description on a
// later line ends the entry, a first quantity of 0 makes the bill a
// value-only one.
bool BillScreen::lines(BillEntry& e) {
    auto& s = current();
    ScopedKey no_up(s, K_UP, [] {});
    // A stored bill is recognised as value-only by the zero quantity of its first line; a new bill
    // starts as an ordinary one until its first quantity is entered.
    bool value_only = !e.lines.empty() && e.lines.front().ILOSC.is_zero();
    // Work goes on in a copy, so Esc on any line leaves the entry's own lines as they were.
    std::vector<Line> out = e.lines;
    for (int i = 0; i < kMaxBillLines; ++i) {
        Line l = i < static_cast<int>(out.size()) ? out[static_cast<size_t>(i)] : Line{};
        // The description is padded to 512 characters to leave room for typing, while the field
        // scrolls it through a window of 28.
        Value towar = PADR(l.TOWAR, 512), ilosc = l.ILOSC, jm = PADR(l.JM, 5), cena = l.CENA, wartosc = l.WARTOSC;
        const int row = kFirstLine + i;
        GetList gets;
        gets.add(row, 0, towar, "@S28")
            .when([this, &s](Get& g) {
                if (ALLTRIM(g.value().text()).empty() && ledger::ui::has_descriptions(m_lb)) {
                    // The description catalogue is a list that needs the Up key, so the block set
                    // for the whole entry is lifted while it is open.
                    ScopedKey up_again(s, K_UP, {});
                    if (auto d = ledger::ui::TRESC_(m_lb)) g.set_value(PADR(RTRIM(d->get("TRESC").text()), 512));
                }
                return true;
            })
            .valid([i](Get& g) { return i > 0 || !ALLTRIM(g.value().text()).empty(); });
        gets.add(row, kQty, ilosc, "9999999.999")
            .when([&](Get&) { return !ALLTRIM(towar.text()).empty() && (i == 0 || !value_only); })
            .valid([&](Get& g) {
                // Zero on the first line switches the whole bill to value-only and a positive
                // number switches it back. On later lines of an ordinary bill zero is refused, as
                // is a negative quantity.
                if (i == 0) value_only = g.value().number().is_zero();
                return value_only || g.value().number() > Decimal(0);
            });
        gets.add(row, kJm, jm).when([&](Get&) { return !ALLTRIM(towar.text()).empty() && !value_only; });
        gets.add(row, kPrice, cena, "999999999.99")
            .when([&](Get&) { return !ALLTRIM(towar.text()).empty() && !value_only; })
            .valid([&](Get& g) {
                // The value follows from quantity and price and has no entry of its own on an
                // ordinary bill, so it is worked out here and shown at once. A failed calculation
                // shows its message and keeps the cursor on the price.
                auto v = bill_line_value(ilosc.number(), g.value().number());
                if (!v.ok()) {
                    shell::KOMUN(v.error().message);
                    return false;
                }
                wartosc = *v;
                gets.display_all();
                return true;
            });
        gets.add(row, kValue, wartosc, "999999999.99").when([&](Get&) {
            return !ALLTRIM(towar.text()).empty() && value_only;
        });
        if (shell::READ_(gets).escaped) return false;
        l.TOWAR = RTRIM(towar.text());
        if (ALLTRIM(l.TOWAR).empty()) {
            // Blanking a description drops that line and all after it: on a bill of five lines, an
            // empty third one (i = 2) leaves two. The vector holds at least i lines at this point,
            // so the resize cannot add empty ones.
            out.resize(static_cast<size_t>(i));
            break;
        }
        l.ILOSC = value_only ? Decimal(0) : ilosc.number();
        l.JM = value_only ? "" : RTRIM(jm.text());
        l.CENA = value_only ? Decimal(0) : cena.number();
        // Worked out again from the quantity and price being stored, so the three agree even if
        // the quantity was altered after the price check; the shown value is the fallback if the
        // calculation fails.
        l.WARTOSC = value_only ? wartosc.number() : bill_line_value(l.ILOSC, l.CENA).value_or(wartosc.number());
        if (i < static_cast<int>(out.size())) out[static_cast<size_t>(i)] = l;
        else out.push_back(l);
        show_line(i, l);
        // While a stored bill is being changed, this total still includes its later lines that
        // have not been reached yet.
        show_total(out);
    }
    // A bill made value-only clears the units and prices of its lines.
    if (value_only)
        for (Line& l : out) {
            l.ILOSC = Decimal(0);
            l.JM.clear();
            l.CENA = Decimal(0);
        }
    e.lines = out;
    // The limit applies to the sum, not to single lines, and a total equal to it passes. Above it
    // the method returns false, so edit() ends without saving.
    if (bill_total(e.lines) > kMaxBillValue) {
        shell::KOMUN(" Przekroczony zakres wartości faktury ");
        return false;
    }
    return true;
}

// Step 6: the payment kind on a light bar, then its term and what was paid.
bool BillScreen::payment(BillEntry& e) {
    auto& s = current();
    s.say(22, 0, SPACE(80));
    const int kind =
        shell::MENU({{22, 2, "[Płatne przelewem]"}, {22, 24, "[Płatne gotówką]"}, {22, 44, "[Płatne czekiem]"}},
                    std::clamp(e.ZSPOSOB_P, 1, 3));
    if (kind == 0) return false;
    Value term = Decimal(e.ZTERMIN_Z), paid = e.ZKWOTA;
    GetList gets;
    s.say(22, 0, SPACE(80));
    if (kind == kTransfer) {
        // A new bill that was not already a transfer starts with term 0, which the 1 to 99 check
        // refuses, so a term has to be typed; a buffered transfer keeps its own.
        if (e.INS && e.ZSPOSOB_P != kTransfer) term = Decimal(0);
        shell::say(22, 0, "Płatne przelewem w ciągu    dni, zapłacono");
        gets.add(22, 25, term, "99").valid([](Get& g) {
            const Decimal d = g.value().number();
            return d >= Decimal(1) && d <= Decimal(99);
        });
        gets.add(22, 43, paid, "999999999.99").valid([](Get& g) { return g.value().number() >= Decimal(0); });
    } else if (kind == kCash) {
        shell::say(22, 0, "Płatne w terminie    dni, zapłacono");
        gets.add(22, 18, term, "99").valid([&](Get& g) {
            if (g.value().number() < Decimal(0)) return false;
            // A cash term of 0 clears the paid amount and the next field is passed over. With a
            // term of 14 days the amount is asked for and may be 0 or more.
            if (g.value().number().is_zero()) paid = Decimal(0);
            gets.display_all();
            return true;
        });
        gets.add(22, 36, paid, "999999999.99").when([&](Get&) { return !term.number().is_zero(); }).valid([](Get& g) {
            return g.value().number() >= Decimal(0);
        });
    } else {
        shell::say(22, 0, "       Zapłacono czekiem       ");
        term = Decimal(0);
        paid = Decimal(0);
    }
    // A cheque has no fields, so the read is skipped for it; its term and amount were set to 0
    // above.
    if (gets.size() > 0 && shell::READ_(gets).escaped) return false;
    e.ZSPOSOB_P = kind;
    e.ZTERMIN_Z = static_cast<int>(term.number().to_int());
    e.ZKWOTA = kind == kCash && term.number().is_zero() ? Decimal(0) : paid.number();
    return true;
}

bool BillScreen::edit(Start start, const Record* document) {
    if (month_closed()) return false;
    std::optional<shell::EditClaim> lock;
    BillEntry e;
    if (start == Start::Change) {
        if (!current_row()) return false;
        // The claim is taken after current_row() has found the bill and before its values are
        // read, and it is held until the method returns, which covers the save as well.
        lock.emplace(m_b.faktury());
        if (!lock->held()) return false;
        e = bill_from_row(m_b);
    } else {
        if (!today_month_confirmed()) return false;
        if (start == Start::Buffer) e = bill_from_buffer(*document);
        else e.ZRACH = new_bill_kind(m_b.company_row() ? m_b.firma().text("RODZAJFNV") : "");
        e.INS = true;
        // A buffered bill loses its old day, so the header asks for one and offers today's on an
        // empty field.
        e.ZDZIEN.clear();
        // The next number comes from the company's NR_RACH counter, with 1 as the lowest: a
        // counter of 0 gives bill 1.
        if (m_b.company_row()) e.ZNUMER = std::max(1, static_cast<int>(m_b.firma().number("NR_RACH").to_int()));
    }
    draw_frame(e.ZRACH);
    caption(e.INS ? " W P I S Y W A N I E " : " M O D Y F I K A C J A ");
    show_bill(e);
    // The steps run in this order and stop at the first false; the entry is a local copy, so
    // leaving here changes no stored bill.
    if (!header(e) || !lines(e) || !payment(e)) {
        caption("");
        return false;
    }
    auto saved = FAKTURY3_ZAPISZ(m_b, e);
    caption("");
    return posted(saved, e.INS, e.ZNUMER, " Rachunek otrzymał numer ");
}

void BillScreen::insert_all() {
    // Each buffered document becomes a bill dated today_day() and is saved without the form;
    // add_contractor is switched off for these, and each save's result goes back to the helper.
    all_from_buffer_posted("faktury3", [this](const Record& d) {
        BillEntry e = bill_from_buffer(d);
        e.ZDZIEN = today_day();
        e.add_contractor = false;
        return FAKTURY3_ZAPISZ(m_b, e);
    });
}

void BillScreen::to_buffer() { row_to_buffer("faktury3"); }

void BillScreen::all_to_buffer() { rows_to_buffer("faktury3"); }

void BillScreen::remove() {
    if (month_closed()) return;
    // The record number is read when delete_row() calls the function, not when the function is
    // handed over.
    delete_row([this] { return FAKTURY3_USUN(m_b, static_cast<int>(m_b.faktury().number("REC_NO").to_int())); });
}

void BillScreen::print() {
    const int rec_no = static_cast<int>(m_b.faktury().number("REC_NO").to_int());
    const int number = static_cast<int>(m_b.faktury().number("NUMER").to_int());
    // NR_RACH holds the next number, so the last issued bill is one less: with 18 there, printing
    // 17 goes straight on and printing 16 asks first. Without a company row the two numbers are
    // equal and nothing is asked.
    const int last = m_b.company_row() ? static_cast<int>(m_b.firma().number("NR_RACH").to_int()) - 1 : number;
    (void)current_row();
    if (number != last && !shell::TNESC("   Drukujesz wcześniej wystawioną fakturę - jesteś pewny? (T/N)   ")) return;
    print_document(m_b, rec_no, print_info(st()), data::FIRMA_RODZAJDRFV.get() == "G" ? "FAKTURY3_DRUKGRAF" : "FAKT3");
}

void BillScreen::help() {
    shell::WYSWIETLPOMOC({"[PgUp/PgDn].............poprzednia/następna strona",
                          "[Home/End]..............pierwsza/ostatnia pozycja", "[Ins]...................wpisywanie",
                          "[M].....................modyfikacja pozycji", "[Del]...................kasowanie pozycji",
                          "[F10]...................szukanie", "[F5 ]..................kopiowanie dokumentu do bufora",
                          "[Shift+F5]........kopiowanie wsystkich dok. do bufora",
                          "[F6]....................wstawianie z bufora",
                          "[F7]..............wstawianie wszystkich dok. z bufora",
                          "[Enter].................wydruk faktury", "[Esc]...................wyjście"});
}

}  // namespace

// The screen is built inside the callback on the books handed to it, so it lasts no longer than
// its own run().
Status FAKTURY3(const InvoiceScreenOptions& options) {
    return run_invoice_screen(options,
                              [&](InvoiceBooks& b, ledger::Books& lb) { return BillScreen(options, b, lb).run(); });
}

}  // namespace tvx::invoices::ui
