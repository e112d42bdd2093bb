// ROZRAKT, "A - Aktualizacja zapłat": the company's settlements rows in the
// list browser with the highlighted row's key in a box below; payments and
// invoices typed here, the key changed, own rows deleted, searches, the
// filters and the status update.
#include <unordered_map>

#include "base/xbase.h"
#include "books/settlements.h"
#include "books/statements.h"
#include "books/ui/books_ui.h"
#include "books/ui/contractor_fields.h"
#include "books/ui/screen_common.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::books::ui {
namespace {

using namespace screen;

constexpr int kListTop = 5, kListBottom = 12;
constexpr int kBoxTop = 13, kBoxBottom = 21;
constexpr std::string_view kNoRows = " Brak dokumentow rozrachunkowych dla tej firmy ";
constexpr std::string_view kAskDelete = "   Czy skasować? (T/N)   ";
// Esc, Ins, 0, F, W, Del, ".", N, M, A, R, L, 1, Z, S, 2 (both cases) and F1.
constexpr std::string_view kKeys =
    "27,22,48,70,102,87,119,7,46,78,110,77,109,65,97,82,114,76,108,49,90,122,83,115,50,28";

// The order matters here and in Side: filter() uses the values as indexes into its caption texts.
enum class Settled { Only, Not, Both };
enum class Side { Purchases, Sales, Both };

std::string kind_text(std::string_view kind) {
    if (kind == "FS") return "FS-Faktura sprzedazy";
    if (kind == "FZ") return "FZ-Faktura zakupu";
    if (kind == "ZS") return "ZS-Wplata od kontrahenta";
    if (kind == "ZZ") return "ZZ-Zaplata kontrahentowi";
    return std::string(kind);
}

// The letter tells where a row was entered; remove() accepts "R" alone. A letter not known here is
// shown as it is.
std::string source_text(std::string_view source) {
    if (source == "R") return "TUTAJ";
    if (source == "K") return "RIZUZI";
    if (source == "S") return "Rej.SPRZ.";
    if (source == "Z") return "Rej.ZAKU.";
    if (source == "F") return "FAKTURY";
    return std::string(source);
}

// The settlement's amounts in their 12 columns, as every screen shows an amount.
std::string money12(const Decimal& d) { return shell::screen_amount(d, 12); }

// Accepts exactly one character out of letters, typed in either case; a blank trims to nothing and
// is refused.
bool yes_no_field(Get& g, std::string_view letters) {
    const std::string v = UPPER(ALLTRIM(g.value().text()));
    return v.size() == 1 && letters.find(v[0]) != std::string_view::npos;
}

// The search of N, repeated by M.
struct Search {
    // An empty string means no condition. number must already be trimmed and in capitals, as
    // search() stores it, because matches() raises only the row's side.
    std::string nip, number;
    bool exact = false;
    bool active = false;
    bool matches(const RozrRow& r) const {
        if (!nip.empty() && ALLTRIM(r.NIP) != nip) return false;
        if (number.empty()) return true;
        const std::string n = UPPER(ALLTRIM(r.NRDOK));
        // With number "12/A" a row "FV 12/A/3" is found when exact is false and passed over when
        // it is true.
        return exact ? n == number : n.find(number) != std::string::npos;
    }
};

// Three views of the rows are kept in step: m_all holds the company's rows, m_shown the positions
// in m_all that pass the filters, and m_list their record numbers in the same order. A successful
// change to the table ends in reload(), which reads the rows again and calls filter(); a new
// filter setting calls filter() alone. Pointers and references to a row point into m_all, so they
// are dead once reload() has replaced it and must not be used after that call.
class RozraktScreen {
public:
    explicit RozraktScreen(ledger::Books& books) : m_books(books) {}

    void run() {
        Screen& s = current();
        shell::ScopedColour old(shell::COLSTD());
        draw();
        shell::ListScreen ls;
        ls.ROW_G = kListTop;
        ls.ROW_D = kListBottom;
        ls.COL_L = 0;
        ls.COL_P = 79;
        ls.INVERS = shell::CCOLINV.get().empty() ? "N/W" : shell::CCOLINV.get();
        // WYBOR hands control back on these keys, so a key added to the switch below has to be
        // added to kKeys too.
        ls.ESC = std::string(kKeys);
        // Saved after draw() and before a row is listed: this is the picture of an empty list, put
        // back when there is nothing to show.
        ls.CLS = s.save(kListTop, 0, kListBottom + 1, 79);
        ls.source = &m_list.source();
        ls.PROC = [this] { return line(); };
        ls.PROC_SPE = [this] { details(); };
        m_ls = &ls;
        if (!reload(0)) return;
        int row = kListTop;
        for (;;) {
            // An empty list has no row to browse, so WYBOR is passed over and the key is read
            // directly; the filters, a new invoice and Esc go on working.
            if (m_list.empty()) {
                s.restore(ls.CLS);
                details();
            }
            row = m_list.empty() ? kListTop : shell::WYBOR(ls, row);
            const int key = m_list.empty() ? s.read_key() : s.last_key();
            if (key == K_ESC) break;
            const RozrRow* r = current_row();
            switch (key) {
                case K_INS:
                case '0':
                    if (r) payment(*r);
                    break;
                case 'F':
                case 'f': invoice(); break;
                case 'W':
                case 'w':
                    if (r) change_key(*r);
                    break;
                case K_DEL:
                case '.':
                    if (r) remove(*r);
                    break;
                case 'N':
                case 'n': search(); break;
                case 'M':
                case 'm': search_next(); break;
                case 'A':
                case 'a': status_update(); break;
                case 'R':
                case 'r':
                    // R, L and 1 set one filter, Z, S and 2 the other, and neither group resets
                    // the other: R followed by Z lists settled purchases.
                    m_settled = Settled::Only;
                    filter();
                    break;
                case 'L':
                case 'l':
                    m_settled = Settled::Not;
                    filter();
                    break;
                case '1':
                    m_settled = Settled::Both;
                    filter();
                    break;
                case 'Z':
                case 'z':
                    m_side = Side::Purchases;
                    filter();
                    break;
                case 'S':
                case 's':
                    m_side = Side::Sales;
                    filter();
                    break;
                case '2':
                    m_side = Side::Both;
                    filter();
                    break;
                case K_F1: help(); break;
                default: break;
            }
            // Whatever the key did may have drawn over the list, so the next WYBOR must paint it
            // anew.
            ls.DISP = true;
        }
        old.restore();
        s.set_last_key(K_ESC);
    }

private:
    void draw() {
        Screen& s = current();
        s.clear(1, 0, 24, kCols - 1);
        say(1, 47, "[F1]-pomoc");
        say(2, 0, "INS/DEL-dod/kas.zapl.   F/DEL-dod/kas.fakt.   W-mod.wyroznik    A-aktual.statusu");
        say(3, 0, "R-rozl/L-nierozl/1-razem     N-szukaj/M-szukaj nastepny     Z-zak/S-sprz/2-razem");
        say(4, 0, " NIP           Wyroznik dokum. Term.zapl. Data wyst.    Sprzedano    Zakupiono");
        s.box(kBoxTop, 0, kBoxBottom, 79, std::string(kBoxSingle) + " ");
    }

    // The rows again from the table, the list on `keep` (or the row at the
    // same place); false when the table cannot be read.
    bool reload(uint32_t keep) {
        // The members are not touched until the read has succeeded, so after a failure the old
        // rows stay listed.
        auto rows = company_rows(m_books);
        if (!rows.ok()) {
            refuse(rows.error());
            return false;
        }
        m_all = std::move(*rows);
        m_balances.clear();
        // Summed over all the rows read and not just the listed ones, so a balance still counts
        // payments that the filters hide.
        for (const RozrRow& r : m_all) m_balances[r.key()].add(r);
        // The names are read once and kept. A failed read is no obstacle: the box shows a blank
        // name and the next reload() tries again.
        if (!m_names) {
            auto names = contractor_names(m_books);
            if (names.ok()) m_names = std::move(*names);
        }
        filter(keep);
        return true;
    }

    // Status "R" is settled and whatever else is not; FZ and ZZ are purchases and any other kind
    // counts as sales. A row must pass both filters: a settled ZZ is listed under Only with
    // Purchases or Both, but not with Sales.
    bool passes(const RozrRow& r) const {
        const bool settled = r.STATUS == "R";
        if (m_settled == Settled::Only && !settled) return false;
        if (m_settled == Settled::Not && settled) return false;
        const bool purchase = r.RODZDOK == "FZ" || r.RODZDOK == "ZZ";
        if (m_side == Side::Purchases && !purchase) return false;
        if (m_side == Side::Sales && purchase) return false;
        return true;
    }

    void filter(uint32_t keep = 0) {
        // The current record has to be asked for before load() below replaces the list.
        if (keep == 0) keep = m_list.empty() ? 0 : m_list.current();
        m_shown.clear();
        std::vector<uint32_t> recnos;
        for (size_t i = 0; i < m_all.size(); ++i) {
            if (!passes(m_all[i])) continue;
            // Both lists grow in the same step, so position i means the same row in each; find()
            // depends on it when it passes an index of m_shown to m_list.
            m_shown.push_back(i);
            recnos.push_back(m_all[i].recno);
        }
        m_list.load(std::move(recnos));
        m_list.go_to_record(keep);
        static constexpr std::string_view kSettled[] = {"Tylko Rozliczone", "Tylko Nierozliczone",
                                                        "Rozliczone i nierozliczone"};
        static constexpr std::string_view kSide[] = {"Tylko Zakupy", "Tylko Sprzedaz", "Zakupy i sprzedaz"};
        Screen& s = current();
        s.clear(22, 0, 22, kCols - 1);
        center(22, "( " + std::string(kSettled[static_cast<int>(m_settled)]) + ", " +
                       std::string(kSide[static_cast<int>(m_side)]) + " )");
        if (m_ls) m_ls->DISP = true;
    }

    const RozrRow* current_row() const {
        if (m_list.empty()) return nullptr;
        const uint32_t recno = m_list.current();
        for (size_t i : m_shown)
            if (m_all[i].recno == recno) return &m_all[i];
        return nullptr;
    }

    std::string line() const {
        const RozrRow* r = current_row();
        if (!r) return "";
        // The widths follow the heading in draw(): status in column 0, NIP from 1 to 13, WYR from
        // 15 to 29, then two dates and two amounts of 12 columns.
        return PADR(r->STATUS, 1) + PADR(LEFT(r->NIP, 13), 13) + " " + PADR(LEFT(r->WYR, 15), 15) + " " +
               r->TERMIN.dtoc() + " " + r->DATADOK.dtoc() + " " + money12(r->SPRZEDAZ) + " " + money12(r->ZAKUP);
    }

    void details() {
        Screen& s = current();
        s.clear(kBoxTop + 1, 1, kBoxBottom - 1, 78);
        const RozrRow* r = current_row();
        if (!r) return;
        // reload() has entered the key of each row, so the [] creates nothing new here. The
        // balance covers the whole key, not just this row.
        const Balance& b = m_balances[r->key()];
        const std::string name = m_names ? m_names(ALLTRIM(r->NIP)) : std::string();
        const int c = 2, d = 36;
        say(14, c, "Kontrahent:");
        s.say(14, c + 11, PADR(LEFT(name, 65), 65), s.enhanced());
        say(15, c, "Info......:");
        s.say(15, c + 11, PADR(r->UWAGI, 60), s.enhanced());
        say(16, c, "Wyroznik..:");
        s.say(16, c + 11, PADR(LEFT(r->WYR, 22), 22), s.enhanced());
        say(16, d, "Rodzaj wpisu....:");
        s.say(16, d + 17, PADR(kind_text(r->RODZDOK), 24), s.enhanced());
        say(17, c, "Faktura...:");
        s.say(17, c + 11, money12(b.invoices()), s.enhanced());
        say(17, d, "Numer dokumentu.:");
        s.say(17, d + 17, PADR(LEFT(r->NRDOK, 10), 10), s.enhanced());
        say(18, c, "Suma wplat:");
        s.say(18, c + 11, money12(b.payments()), s.enhanced());
        say(18, d, "Data ksiegowania:");
        s.say(18, d + 17, r->DATAKS.dtoc(), s.enhanced());
        say(19, c, "Saldo.....:");
        s.say(19, c + 11, money12(b.total()), s.enhanced());
        say(19, d, "Data wyst.dokum.:");
        s.say(19, d + 17, r->DATADOK.dtoc(), s.enhanced());
        say(20, c, "Dni plat:");
        s.say(20, c + 9, STR(Decimal(r->DNIPLAT), 3), s.enhanced());
        say(20, c + 15, "Zrodlo..:");
        s.say(20, c + 24, PADR(source_text(r->ZRODLO), 9), s.enhanced());
        say(20, d, "Status  :");
        s.say(20, d + 9, r->STATUS == "R" ? "Rozliczo." : "         ", s.enhanced());
    }

    void payment(const RozrRow& r) {
        if (!r.invoice()) {
            shell::KOMUN(kMsgPaymentOnPayment);
            return;
        }
        const Box box(7, 12, 13, 67, "WPROWADZANIE ZAPLATY");
        const int c = 14, f = 30;
        say(8, c, "Wplacono dnia.:");
        say(9, c, "Dowod wplaty..:");
        say(10, c, "Kwota.........:");
        say(11, c, "Uwagi.........:");
        // The amount offered is what is left on the key, without its sign: a balance of -120.00
        // offers 120.00.
        Value paid(Date::today()), proof(PADR("WBnr", 100)), amount(m_balances[r.key()].total().abs()),
            remarks(PADR("", 60));
        GetList gets;
        gets.add(8, f, paid, "");
        // The default number gives way to the first key typed, as the amount does.
        gets.add(9, f, proof, "@KS20");
        gets.add(10, f, amount, "999999999.99");
        gets.add(11, f, remarks, "@S35");
        if (shell::READ_(gets).escaped) return;
        Payment p;
        p.paid = paid.date();
        p.document = RTRIM(proof.text());
        p.amount = amount.number();
        p.remarks = RTRIM(remarks.text());
        auto added = add_payment(m_books, r, p);
        if (!added.ok()) return refuse(added.error());
        // The list is put on the record add_payment() returned. r belongs to the rows replaced
        // here, so it must not be used below this line.
        reload(*added);
    }

    void invoice() {
        const Box box(5, 8, 17, 71, "WPROWADZANIE FAKTURY");
        const int c = 10, f = 26;
        say(6, c, "Kontrahent NIP:");
        say(7, c, "szukaj nazwy..:");
        say(8, c, "Data ksiegow..:");
        say(9, c, "Data wyst.dok.:");
        say(10, c, "Termin zaplaty:    dni (..........)");
        say(11, c, "Nr fakt.:");
        say(12, c, "Rodzaj faktury:");
        say(13, c, "Wartosc brutto:");
        say(14, c, "Wartosc VAT...:");
        say(15, c, "Uwagi.........:");
        ContractorFields who("", "");
        Value booked(Date::today()), issued(Date::today()), days(Decimal(0)), due(Date::today()), number(PADR("", 100)),
            kind(std::string("S")), gross(Decimal(0)), vat(Decimal(0)), remarks(PADR("", 60));
        GetList gets;
        // Takes places 0 and 1, which makes booked 2, issued 3, days 4 and due 5. The clauses
        // below redraw fields 4 and 5 by number, so a field put in before them shifts both.
        who.add(m_books, gets, 6, f, 13, 40);
        gets.add(8, f, booked, "");
        gets.add(9, f, issued, "");
        // WTER_ROZR and VTER_ROZR keep the days and the due date together.
        gets.add(10, f, days, "999").valid([&](Get& g) {
            due = Value(due_date(issued.date(), static_cast<int>(g.value().number().to_int())));
            gets[5].display();
            return true;
        });
        // The due date between the label's brackets.
        gets.add(10, f + 8, due, "").valid([&](Get& g) {
            const int n = days_to_pay(issued.date(), g.value().date());
            // A negative count is refused, and so is one above 999, which the three-digit days
            // field could not show.
            if (n < 0 || n > 999) return false;
            days = Value(Decimal(n));
            gets[4].display();
            return true;
        });
        gets.add(11, c + 10, number, "@!S10").valid([](Get& g) {
            // Up is let through so that the user can go back to earlier fields with the number
            // still blank.
            return current().last_key() == K_UP || !ALLTRIM(g.value().text()).empty();
        });
        // WRODZDOK / VRODZDOK: the kind with its hint.
        gets.add(12, f, kind, "!")
            .when([](Get&) {
                hint("Sprzedaz czy zakup (S/Z) ?");
                return true;
            })
            .valid([](Get& g) {
                if (!yes_no_field(g, "SZ")) return false;
                hint("");
                // Both words take eight places, so the shorter one wipes out the longer.
                say(12, 28, UPPER(g.value().text()) == "S" ? "sprzedaż" : "zakup   ");
                return true;
            });
        gets.add(13, f, gross, "999999999.99");
        gets.add(14, f, vat, "999999999.99");
        gets.add(15, f, remarks, "@S40");
        const bool escaped = shell::READ_(gets).escaped;
        // Esc in the kind field can leave its hint up, so it is taken down here before the return.
        hint("");
        if (escaped) return;
        InvoiceEntry e;
        e.nip = ALLTRIM(who.nip.text());
        e.number = ALLTRIM(number.text());
        e.sale = UPPER(kind.text()) == "S";
        e.booked = booked.date();
        e.issued = issued.date();
        e.days = static_cast<int>(days.number().to_int());
        e.due = due.date();
        e.gross = gross.number();
        e.vat = vat.number();
        e.remarks = RTRIM(remarks.text());
        auto added = add_invoice(m_books, e);
        if (!added.ok()) return refuse(added.error());
        reload(*added);
    }

    void change_key(const RozrRow& r) {
        auto t = m_books.table("ROZR");
        if (!t.ok()) return refuse(t.error());
        if (!(*t)->go_to(r.recno).ok()) return;
        // The lock comes before the text is read and lasts through the edit and the change, so the
        // value offered stays current. Without the lock the method ends with nothing changed.
        shell::EditLock lock(**t);
        if (!lock.held()) return;
        const Box box(9, 20, 12, 59, "MODYFIKACJA WYROZNIKA");
        // Read from the table, as the copy in m_all may be older than the record. The text is 105
        // characters wide and scrolls in a window of 15.
        Value wyr(PADR((*t)->text("WYR"), 105));
        GetList gets;
        gets.add(10, 32, wyr, "@!S15");
        say(10, 22, "Wyroznik:");
        if (shell::READ_(gets).escaped) return;
        // Qualified, because the plain name would find this method and not the function in books.
        if (Status st = books::change_key(m_books, r.recno, wyr.text()); !st.ok()) return refuse(st.error());
        reload(r.recno);
    }

    void remove(const RozrRow& r) {
        // This is ZRODLO and not STATUS, though both use the letter R: here it marks a row entered
        // on this screen, and rows from other sources are not deleted.
        if (r.ZRODLO != "R") {
            shell::KOMUN(kMsgOnlyOwnRows);
            return;
        }
        caption("K A S O W A N I E");
        const bool yes = shell::TNESC(kAskDelete);
        caption("");
        if (!yes) return;
        if (Status st = delete_own_row(m_books, r.recno); !st.ok()) return refuse(st.error());
        reload(0);
    }

    void search() {
        const Box box(7, 6, 14, 73, "WPROWADZ KRYTERIA SZUKANIA");
        const int c = 8, f = 24;
        say(8, c, "Kontrahent NIP:");
        say(9, c, "szukaj nazwy..:");
        say(10, c, "Szukaj nr fakt:");
        say(11, c, "Dokladnie taki numer/Zawarte w numerze faktury (D/Z ?)");
        say(12, c, "Szukac we wszystkich pozycjach/Od tej pozycji  (S/O ?)");
        // The last NIP and number are offered again, while the two choices below start over with
        // "Z" and "O".
        ContractorFields who(m_search.nip, "");
        Value number(PADR(m_search.number, 20)), exact(std::string("Z")), from(std::string("O"));
        GetList gets;
        who.add(m_books, gets, 8, f, 13, 40);
        gets.add(10, f, number, "@!");
        gets.add(11, c + 56, exact, "!").valid([](Get& g) { return yes_no_field(g, "DZ"); });
        gets.add(12, c + 56, from, "!").valid([](Get& g) { return yes_no_field(g, "SO"); });
        if (shell::READ_(gets).escaped) return;
        // Stored only after the form is accepted; Esc keeps the former criteria for M.
        m_search.nip = ALLTRIM(who.nip.text());
        m_search.number = UPPER(ALLTRIM(number.text()));
        m_search.exact = UPPER(exact.text()) == "D";
        m_search.active = true;
        // "S" searches from the first listed row, "O" from the current one, that row included. On
        // position 4 "O" tests 4 first, while search_next() begins at 5. Rows hidden by the
        // filters are not searched.
        if (!find(UPPER(from.text()) == "S" ? 0 : position())) shell::KOM(3, 0, "Nie znaleziono");
    }

    void search_next() {
        // One message answers both a missing search and no further match; without criteria find()
        // is not run.
        if (!m_search.active || !find(position() + 1)) shell::KOM(3, 0, "Nie znaleziono nastepnego");
    }

    size_t position() const {
        const uint32_t recno = m_list.empty() ? 0 : m_list.current();
        for (size_t i = 0; i < m_list.recnos().size(); ++i)
            if (m_list.recnos()[i] == recno) return i;
        return 0;
    }

    // The first listed row from `from` on that matches the search.
    bool find(size_t from) {
        for (size_t i = from; i < m_shown.size(); ++i) {
            if (!m_search.matches(m_all[m_shown[i]])) continue;
            m_list.go_to_index(i);
            if (m_ls) m_ls->DISP = true;
            return true;
        }
        return false;
    }

    void status_update() {
        shell::CZEKAJ();
        auto changed = update_status(m_books);
        hint("");
        if (!changed.ok()) return refuse(changed.error());
        // The statuses may have changed, so with the L filter on, rows that have just become
        // settled drop out of the list.
        reload(0);
    }

    void help() {
        shell::WYSWIETLPOMOC({"[↑/↓].......poprzednia/następna pozycja", "[Home/End]...pierwsza/ostatnia pozycja",
                              "[INSERT].....dopisanie zaplaty", "[F]..........dopisanie faktury",
                              "[DEL]........usuniecie dopisanej zaplaty lub faktury",
                              "[W]..........modyfikacja wyroznika", "[A]..........aktualizacja statusu (na rozliczone)",
                              "[N]..........szukanie", "[M]..........szukaj nastepnego wg zadanych kryteriow",
                              "[Esc]........wyjście"});
    }

    ledger::Books& m_books;
    std::vector<RozrRow> m_all;
    std::vector<size_t> m_shown;  // the listed rows of m_all, in the list's order
    // Rows with the same key() share one entry; reload() builds the whole map again.
    std::unordered_map<std::string, Balance> m_balances;
    std::function<std::string(const std::string&)> m_names;
    RecordList m_list;
    shell::ListScreen* m_ls = nullptr;
    Settled m_settled = Settled::Both;
    Side m_side = Side::Both;
    Search m_search;
};

}  // namespace

void ROZRAKT() {
    ScreenBooks books;
    // The table is checked before the screen is built, and an error or a lack of rows ends the
    // call here. The list can still become empty later, through the filters or when its last row
    // is deleted, and run() handles that.
    auto any = has_rows(*books);
    if (!any.ok()) return refuse(any.error());
    if (!*any) {
        shell::KOMUN(kNoRows);
        return;
    }
    RozraktScreen(*books).run();
}

}  // namespace tvx::books::ui
