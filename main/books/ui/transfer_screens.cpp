// PRZELEWY and PRZELPOD: the company's transfers and tax transfers in the
// list browser with the highlighted record below the list, the entry with
// the tax-office pickers, and the printing of a record as a transfer order,
// a cash deposit slip or (ordinary transfers) a postal order.
#include <array>

#include "base/xbase.h"
#include "books/payment_forms.h"
#include "books/transfers.h"
#include "books/ui/books_ui.h"
#include "books/ui/screen_common.h"
#include "company/ui/pickers.h"
#include "print/forms.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/error_handler.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::books::ui {
namespace {

using namespace screen;

// Eight list rows, 4 to 11; the line in row 12 divides them from the details of the highlighted
// record.
constexpr int kListTop = 4, kListBottom = 11, kSeparator = 12;
// The tax office's row: town and office (office_text) need the width of
// the transfer's field, more than is left beside the date and the amount.
constexpr int kOfficeRow = 13, kOfficeCol = 7, kOfficeWidth = 56;
constexpr std::string_view kAskDelete = "   Czy skasować? (T/N)   ";
// Esc, Ins, 0, M, Del, ".", L, N, B, W, P (both cases) and F1.
constexpr std::string_view kKeys = "27,22,48,77,109,7,46,76,108,78,110,66,98,87,119,80,112,28";

// Nine characters with two decimals, the width of the entry picture 999999.99, so the amounts line
// up in the list and in the details.
std::string money(const Decimal& d) { return STR(d, 9, 2); }

// The office row of URZEDY (upper-case fields) with "OK".
Record office_row(uint32_t recno) { return recno == 0 ? Record{{"OK", false}} : shell::POBIERZURZAD(recno); }

// The office a tax transfer names in URZAD, found again by town and name.
uint32_t office_of(std::string_view urzad) {
    // Zero stands for "no office" throughout this screen; office_row() answers it with a record
    // whose OK is false.
    if (ALLTRIM(urzad).empty()) return 0;
    auto t = shell::open_in_new_area("URZEDY", "URZEDY_PRZEL");
    if (!t.ok() || !*t) return 0;
    dbf::Table& u = **t;
    uint32_t found = 0;
    const Status walked = dbf::for_each_row(u, "", [&](dbf::Table&) {
        // The transfer keeps the office as text, not as a record number, so the same text is
        // composed for each row marked "+" and compared without trailing blanks. If two rows give
        // the same text, the first one met wins.
        if (u.text("DEL") == "+" && office_text(u.text("MIEJSC_US"), u.text("URZAD")) == RTRIM(urzad))
            found = u.recno();
        return found != 0 ? dbf::Walk::Stop : dbf::Walk::Next;
    });
    // A failed read is reported but does not stop the entry, which goes on without a known office.
    if (!walked.ok()) shell::report_read_error(walked.error());
    return found;
}

// One screen serves both kinds of transfer; m_kind picks the table, the labels and the fields.
// run() shows the list and hands each key to an action, and an action that changes a record ends
// in reload(), which refreshes the rows and the list together.
class TransferScreen {
public:
    explicit TransferScreen(TransferList list) : m_kind(list) {}

    void run() {
        Screen& s = current();
        auto saved = shell::ScopedRegion::whole_screen();
        shell::ScopedColour old(shell::COLSTD());
        draw();
        shell::ListScreen ls;
        ls.ROW_G = kListTop;
        ls.ROW_D = kListBottom;
        ls.COL_L = 0;
        ls.COL_P = 79;
        ls.INVERS = shell::CCOLINV.get().empty() ? "N/W" : shell::CCOLINV.get();
        ls.ESC = std::string(kKeys);
        // The picture of the still empty list area, taken before any row is drawn. It is put back
        // when no rows are left, or the last deleted one would stay on the screen.
        ls.CLS = s.save(kListTop, 0, kListBottom, 79);
        ls.source = &m_list.source();
        // line() and details() get no argument: both work on the record where m_list stands at the
        // moment of the call.
        ls.PROC = [this] { return line(); };
        ls.PROC_SPE = [this] { details(); };
        m_ls = &ls;
        if (!reload(0)) return;
        int row = kListTop;
        for (;;) {
            if (m_rows.empty()) {
                // An empty list opens the entry; Esc there leaves.
                s.restore(ls.CLS);
                details();
                // After a successful save the list has been reloaded, so the next turn of the loop
                // finds the new row and goes on to the browser.
                if (!edit(nullptr)) break;
                continue;
            }
            // The screen row returned is passed in again on the next turn, so the highlight stays
            // where it was after an action.
            row = shell::WYBOR(ls, row);
            const int key = s.last_key();
            if (key == K_ESC) break;
            // Points into m_rows, which reload() replaces, so an action must not use the record
            // after its own reload.
            const Transfer* t = current_row();
            switch (key) {
                case K_INS:
                case '0': edit(nullptr); break;
                case 'M':
                case 'm':
                    if (t) edit(t);
                    break;
                case K_DEL:
                case '.':
                    if (t) remove(*t);
                    break;
                case 'L':
                case 'l':
                case 'N':
                case 'n':
                    if (t) print_form(*t, "PRZELN", "PRZELEW");
                    break;
                case 'B':
                case 'b':
                case 'W':
                case 'w':
                    // The same record goes on another form; the last argument is the document name
                    // that mark_printed() stores for it.
                    if (t) print_form(*t, "WPLATN", "WPLATA");
                    break;
                case 'P':
                case 'p':
                    // On the tax list the key is accepted but does nothing, and help() leaves it
                    // out there.
                    if (t && m_kind == TransferList::Ordinary) postal(*t);
                    break;
                case K_F1: help(); break;
                default: break;
            }
            // An action may have drawn over the list even when it changed no record, so a redraw
            // is asked for after each of them.
            ls.DISP = true;
        }
        old.restore();
        saved.restore();
        // The loop can also end from the entry on an empty list, so the caller is given Esc as the
        // last key in either case.
        s.set_last_key(K_ESC);
    }

private:
    bool tax() const { return m_kind == TransferList::Tax; }

    void draw() {
        Screen& s = current();
        s.clear(1, 0, 24, kCols - 1);
        say(1, 47, "[F1]-pomoc");
        center(2, tax() ? "P R Z E L E W Y   P O D A T K O W E" : "P R Z E L E W Y");
        say(3, 0,
            tax() ? "   Data   │ Wierzyciel                      │  Kwota  │Identyfik. T│Symbol │Okr"
                  : "   Data   │ Wierzyciel                       │  Kwota  │ Tytułem");
        say(14, 0, "WIERZYCIEL (odbiorca)");
        say(14, 40, "PŁATNIK (zleceniodawca)");
        // The creditor's block starts at column 0 and the payer's at 40. The values go six columns
        // further, at 6 and 46, and show() and enter() repeat these positions.
        for (int side = 0; side < 2; ++side) {
            const int c = side * 40;
            say(15, c, "Nazwa:");
            say(16, c, "Ulica:");
            say(17, c, "Miej.:");
            say(18, c, "Bank :");
            say(19, c, "Konto:");
        }
        say(20, 0, "Data:");
        say(20, 20, "Kwota:");
        if (tax()) {
            say(21, 0, "Identyf.:");
            say(21, 25, "TypID:");
            say(21, 34, "Okres-Rok:");
            say(21, 48, "Typ:");
            say(21, 55, "NrOkr:");
            say(22, 0, "Formul/Platnos:");
            say(22, 25, "IdentZobowiaz:");
            say(kOfficeRow, 0, "Urząd:");
        } else {
            say(21, 0, "Tytułem:");
        }
    }

    // Reads the rows again and goes to the record `keep`, or with 0 to the one the list stood on.
    // If the read fails, the old rows stay and the result is false.
    bool reload(uint32_t keep) {
        ScreenBooks& b = m_books;
        auto rows = transfers(*b, m_kind);
        if (!rows.ok()) {
            refuse(rows.error());
            return false;
        }
        m_rows = std::move(*rows);
        std::vector<uint32_t> recnos;
        for (const Transfer& t : m_rows) recnos.push_back(t.recno);
        // Taken before load() replaces the record numbers, as the current position is read from
        // the old list.
        const uint32_t here = keep ? keep : m_list.empty() ? 0 : m_list.current();
        m_list.load(std::move(recnos));
        m_list.go_to_record(here);
        if (m_ls) m_ls->DISP = true;
        return true;
    }

    // Finds the row by record number, not by position; nullptr when the list is empty or the
    // record is not among the rows, so callers have to check.
    const Transfer* current_row() const {
        if (m_list.empty()) return nullptr;
        const uint32_t recno = m_list.current();
        for (const Transfer& t : m_rows)
            if (t.recno == recno) return &t;
        return nullptr;
    }

    std::string line() const {
        const Transfer* t = current_row();
        if (!t) return "";
        if (!tax())
            return t->DATA.dtoc() + "│" + PADR(LEFT(t->NAZWA_WIE, 33), 33) + "│" + money(t->KWOTA) + "│" +
                   PADR(LEFT(t->TRESC, 23), 23);
        // The tax title is cut at fixed columns: 1-11, 16, 27-33 and 20-22 go under Identyfik., T,
        // Symbol and Okr. Padding to 54 gives a short title blanks there. A change in the layout
        // of TaxTitle has to be followed here.
        const std::string x = PADR(t->TRESC, 54);
        return t->DATA.dtoc() + "│" + PADR(LEFT(t->NAZWA_WIE, 32), 32) + "│" + money(t->KWOTA) + "│" +
               SUBSTR(x, 1, 11) + " " + SUBSTR(x, 16, 1) + "│" + SUBSTR(x, 27, 7) + "│" + SUBSTR(x, 20, 3);
    }

    void show(const Transfer& t) {
        Screen& s = current();
        auto v = [&](int row, int col, std::string_view text, int width) {
            // Cut and then padded to the full width, so a short value wipes out the longer one of
            // the record shown before.
            s.say(row, col, PADR(LEFT(text, width), width), s.enhanced());
        };
        v(15, 6, t.NAZWA_WIE, 33);
        v(16, 6, t.ULICA_WIE, 28);
        v(17, 6, t.MIEJSC_WIE, 28);
        v(18, 6, t.BANK_WIE, 28);
        v(19, 6, t.KONTO_WIE, 32);
        v(15, 46, t.NAZWA_PLA, 33);
        v(16, 46, t.ULICA_PLA, 28);
        v(17, 46, t.MIEJSC_PLA, 28);
        v(18, 46, t.BANK_PLA, 28);
        v(19, 46, t.KONTO_PLA, 32);
        v(20, 6, t.DATA.dtoc(), 10);
        v(20, 27, money(t.KWOTA), 9);
        if (tax()) {
            const TaxTitle x = TaxTitle::parse(t.TRESC);
            v(kOfficeRow, kOfficeCol, t.URZAD, kOfficeWidth);
            v(21, 10, x.identifier, 14);
            v(21, 32, x.type, 1);
            v(21, 45, x.year, 2);
            v(21, 53, x.period_type, 1);
            v(21, 62, x.number, 4);
            v(22, 16, x.symbol, 7);
            v(22, 40, x.obligation, 21);
        } else {
            v(21, 9, t.TRESC, 70);
        }
    }

    void details() {
        Screen& s = current();
        const Transfer* t = current_row();
        shell::show(kSeparator, 0, PADR(t ? t->printed_line() : std::string(), kCols, U'─'), s.standard());
        // Without a current record an empty transfer is shown, which blanks all the fields.
        if (t) show(*t);
        else show(Transfer{});
    }

    // The entry of a new record (nullptr) or of `t`; true when one was saved.
    bool edit(const Transfer* t) {
        ScreenBooks& b = m_books;
        caption(t ? "M O D Y F I K A C J A" : "W P I S Y W A N I E");
        std::optional<shell::EditLock> lock;
        if (t) {
            // The table has to stand on the record first: both the lock and the reading of the
            // transfer below work on the table's current record.
            auto table = (*b).table(transfer_table(m_kind));
            if (!table.ok() || !(*table)->go_to(t->recno).ok()) return false;
            lock.emplace(**table);
            if (!lock->held()) {
                caption("");
                return false;
            }
        }
        // Read again from the table once the lock is held, because the row in the list may be
        // older than the record.
        Transfer x = t ? Transfer::of(**(*b).table(transfer_table(m_kind)), m_kind) : Transfer{};
        const bool saved = enter(x);
        caption("");
        if (!saved) {
            // The entry has overwritten the fields on the screen, so the highlighted record is
            // drawn again.
            details();
            return false;
        }
        auto stored = save_transfer(*b, m_kind, x);
        // Released only after the save, but before an error message, so the record is not kept
        // locked while the user reads it.
        lock.reset();
        if (!stored.ok()) {
            refuse(stored.error());
            return false;
        }
        // The save returns the record's number, so the list comes back standing on the new or
        // changed transfer.
        reload(*stored);
        return true;
    }

    // The fields edit padded copies; `x` is filled only after the entry is accepted, so Esc leaves
    // it untouched. The callbacks capture these local values by reference, which works because
    // they run inside READ_ below.
    bool enter(Transfer& x) {
        // The padding sets how much can be typed: a name takes 56 characters although its field
        // shows 33 and scrolls.
        Value c_name(PADR(x.NAZWA_WIE, 56)), c_street(PADR(x.ULICA_WIE, 28)), c_town(PADR(x.MIEJSC_WIE, 28)),
            c_bank(PADR(x.BANK_WIE, 28)), c_account(PADR(x.KONTO_WIE, 32));
        Value p_name(PADR(x.NAZWA_PLA, 56)), p_street(PADR(x.ULICA_PLA, 28)), p_town(PADR(x.MIEJSC_PLA, 28)),
            p_bank(PADR(x.BANK_PLA, 28)), p_account(PADR(x.KONTO_PLA, 32));
        // The date starts as today, also when a record is changed.
        Value date(Date::today()), amount(x.KWOTA), title(PADR(x.TRESC, 104));
        TaxTitle tt = TaxTitle::parse(x.TRESC);
        Value id(PADR(tt.identifier, 14)), id_type(PADR(tt.type, 1)), year(PADR(tt.year, 2)),
            period_type(PADR(tt.period_type, 1)), number(PADR(tt.number, 4)), symbol(PADR(tt.symbol, 7)),
            obligation(PADR(tt.obligation, 20));
        // Recovers the record number from the stored text, so that the picker opens on this office
        // and the account menu can be offered without choosing it again.
        uint32_t office = tax() ? office_of(x.URZAD) : 0;
        std::string urzad = x.URZAD;
        const bool is_new = x.recno == 0;
        GetList gets;
        Get& name_get = gets.add(15, 6, c_name, "@!S33");
        if (tax()) {
            // V3_14POD: the tax-office list on the creditor's name.
            name_get.when([&](Get&) {
                // Going back up through the fields must not open the office list again.
                if (current().last_key() == K_UP) return true;
                if (auto chosen = pick_office(office)) {
                    office = *chosen;
                    const Record o = office_row(office);
                    auto f = [&](const char* n) { return ALLTRIM(o.get(n).text()); };
                    urzad = office_text(f("MIEJSC_US"), f("URZAD"));
                    c_name = Value(PADR("URZĄD SKARBOWY " + f("URZAD"), 56));
                    c_street = Value(PADR(f("ULICA") + " " + f("NR_DOMU"), 28));
                    c_town = Value(PADR(f("KOD_POCZT") + " " + f("MIEJSC_US"), 28));
                    c_bank = Value(PADR(f("BANK"), 28));
                    // The first four fields are name, street, town and bank, whose values were
                    // just replaced from outside and have to be redrawn. This relies on the order
                    // in which the fields are added.
                    for (size_t i = 0; i < 4; ++i) gets[i].display();
                    say(kOfficeRow, kOfficeCol, PADR(urzad, kOfficeWidth));
                }
                return true;
            });
        }
        gets.add(16, 6, c_street, "@!");
        gets.add(17, 6, c_town, "@!");
        gets.add(18, 6, c_bank, "@!");
        Get& account_get = gets.add(19, 6, c_account, "@!");
        if (tax()) {
            // V3_15POD: the office's income-tax or VAT account.
            account_get.valid([&](Get& g) {
                // Without a known office there are no accounts to offer, so the typed one stands;
                // going up skips the menu too.
                if (current().last_key() == K_UP || office == 0) return true;
                const std::string sym = UPPER(ALLTRIM(symbol.text()));
                // The menu starts on the likely account: a new record always on 1, a saved one
                // with symbol PIT4R on 1, with VAT7 on 2, and with a symbol of another kind on 3.
                const int start = is_new || sym.rfind("PIT", 0) == 0 ? 1 : sym.rfind("VAT", 0) == 0 ? 2 : 3;
                shell::ScopedRegion under(24, 0, 24, kCols - 1);
                current().clear(24, 0, 24, kCols - 1);
                const int c = shell::MENU(
                    {{24, 2, " konto podatku dochodowego "}, {24, 30, " konto podatku VAT "}, {24, 50, " inne konto "}},
                    start);
                under.restore();
                const Record o = office_row(office);
                // Choices 1 and 2 replace the typed account with the office's own; any other
                // answer leaves it as it is.
                if (c == 1) g.set_value(Value(PADR(o.get("KONTODOCH").text(), 32)));
                if (c == 2) g.set_value(Value(PADR(o.get("KONTOVAT").text(), 32)));
                return true;
            });
        }
        gets.add(15, 46, p_name, "@!S33");
        gets.add(16, 46, p_street, "@!");
        gets.add(17, 46, p_town, "@!");
        gets.add(18, 46, p_bank, "@!");
        gets.add(19, 46, p_account, "@!");
        gets.add(20, 6, date, "");
        gets.add(20, 27, amount, "999999.99");
        if (tax()) {
            gets.add(21, 10, id, "@!");
            gets.add(21, 32, id_type, "!");
            gets.add(21, 45, year, "99");
            gets.add(21, 53, period_type, "!");
            gets.add(21, 62, number, "9999");
            gets.add(22, 16, symbol, "@!");
            gets.add(22, 40, obligation, "@!");
        } else {
            // The title holds 104 characters and scrolls in a field of 31.
            gets.add(21, 9, title, "@S31");
        }
        if (shell::READ_(gets).escaped) return false;
        x.NAZWA_WIE = RTRIM(c_name.text());
        x.ULICA_WIE = RTRIM(c_street.text());
        x.MIEJSC_WIE = RTRIM(c_town.text());
        x.BANK_WIE = RTRIM(c_bank.text());
        x.KONTO_WIE = RTRIM(c_account.text());
        x.NAZWA_PLA = RTRIM(p_name.text());
        x.ULICA_PLA = RTRIM(p_street.text());
        x.MIEJSC_PLA = RTRIM(p_town.text());
        x.BANK_PLA = RTRIM(p_bank.text());
        x.KONTO_PLA = RTRIM(p_account.text());
        x.DATA = date.date();
        x.KWOTA = amount.number();
        if (tax()) {
            TaxTitle n;
            n.identifier = id.text();
            n.type = id_type.text();
            n.year = year.text();
            n.period_type = period_type.text();
            n.number = number.text();
            n.symbol = symbol.text();
            n.obligation = obligation.text();
            // The separate fields are put together again into the one text that is stored, the
            // form TaxTitle::parse() takes apart when the record is shown or edited.
            x.TRESC = n.text();
            x.URZAD = urzad;
            const Record o = office_row(office);
            // office_kept() is given the transfer as entered, so the creditor's fields, the title
            // and URZAD have to be set before this call.
            x.URZAD = office_kept(x, o.get("URZAD").text(), o.get("MIEJSC_US").text());
        } else {
            x.TRESC = RTRIM(title.text());
        }
        return true;
    }

    // The tax-office picker on the recorded office; the chosen record.
    std::optional<uint32_t> pick_office(uint32_t office) {
        auto t = shell::open_in_new_area("URZEDY", "URZEDY", {}, "URZEDY");
        if (!t.ok()) {
            refuse(t.error());
            return std::nullopt;
        }
        if (!*t) return std::nullopt;
        dbf::Table& u = **t;
        // The picker takes no argument, so the office is passed to it as the table's position. A
        // record number beyond the end of the table falls back to a search for the "+" mark.
        if (office > 0 && office <= u.reccount()) (void)u.go_to(office);
        else (void)u.seek("+", true);
        auto chosen = company::ui::URZEDY_();
        if (!chosen.ok()) {
            refuse(chosen.error());
            return std::nullopt;
        }
        return *chosen;
    }

    void remove(const Transfer& t) {
        caption("K A S O W A N I E");
        const bool yes = shell::TNESC(kAskDelete);
        caption("");
        if (!yes) return;
        // A refused deletion leaves the rows as they are; the list is read again only after a
        // successful one.
        if (Status st = delete_transfer(*m_books, m_kind, t.recno); !st.ok()) return refuse(st.error());
        reload(0);
    }

    // The record reaches the form printer through the global variables, so they have to be set
    // before FORM is called. Only the first of the ten form slots is used, which is what the final
    // 1 tells FORM.
    void print_form(const Transfer& t, const std::string& form, std::string_view document) {
        t.form(m_kind).to_vars();
        std::array<std::string, 10> names{};
        std::array<int, 10> pages{};
        names[0] = form;
        pages[0] = 1;
        const bool printed = print::FORM(names, pages, 1);
        // Cleared whether or not the form was printed, so that the tax flag does not carry over to
        // a form printed later.
        VarStore::global().set("ZPODATKI", Value(false));
        // Only a form that went to the printer counts as printed.
        if (!printed) return details();
        // The page is already out at this point, so a failure to mark it is only reported and the
        // list is still read again.
        if (Status st = mark_printed(*m_books, m_kind, t.recno, document); !st.ok()) refuse(st.error());
        reload(t.recno);
    }

    void postal(const Transfer& t) {
        t.form(m_kind).to_vars();
        // The arguments are matched by position: creditor and payer in turn for name, street and
        // town, then the creditor's bank and account, the amount and the title.
        const Value args[] = {Value(t.NAZWA_WIE),  Value(t.NAZWA_PLA),  Value(t.ULICA_WIE), Value(t.ULICA_PLA),
                              Value(t.MIEJSC_WIE), Value(t.MIEJSC_PLA), Value(t.BANK_WIE),  Value(t.KONTO_WIE),
                              Value(t.KWOTA),      Value(t.TRESC)};
        // The routine's logical answer decides, as with FORM: without a printed page the record is
        // not marked and only the details are drawn again.
        if (!shell::call_routine("PRZEK", args).logical()) return details();
        if (Status st = mark_printed(*m_books, m_kind, t.recno, "PRZEKAZ"); !st.ok()) refuse(st.error());
        reload(t.recno);
    }

    void help() {
        std::vector<std::string> lines{
            "[↑/↓]...................poprzednia/następna pozycja", "[Home/End]..............pierwsza/ostatnia pozycja",
            "[Ins]...................wpisywanie", "[M].....................modyfikacja pozycji",
            "[Del]...................kasowanie pozycji"};
        if (tax()) {
            lines.push_back("[L,N]...................zadrukowanie przelewu");
            lines.push_back("[B,W]...................zadrukowanie wplaty gotowkowej");
        } else {
            lines.push_back("[L,N]...................zadrukowanie przelewu (nowy)");
            lines.push_back("[P].....................drukowanie przekazu pocztowego");
            lines.push_back("[B,W]...................zadrukowanie wplaty got.(nowa)");
        }
        lines.push_back("[Esc]...................wyjście");
        shell::WYSWIETLPOMOC(lines);
    }

    TransferList m_kind;
    ScreenBooks m_books;
    // The rows behind the numbers in m_list. reload() fills both from one read, so the record the
    // list stands on can be found here.
    std::vector<Transfer> m_rows;
    RecordList m_list;
    // Points to a local variable of run(), so it may be used only while run() is active; reload()
    // asks for a redraw through it.
    shell::ListScreen* m_ls = nullptr;
};

}  // namespace

void transfer_screen(TransferList list) { TransferScreen(list).run(); }

}  // namespace tvx::books::ui
