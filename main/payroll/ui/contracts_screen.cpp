// UMOWY ("E - Ewidencja innych wypłat"): the contracts and other payouts of
// the company with their summary, the header entry with the person lookup,
// the computation menu (OBLPLU at every field exit), the printing of a
// contract, bill or payout note from a template (WYBZBIOR), and the
// template editor UMOWA.
#include <algorithm>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "company/company.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "payroll/contracts.h"
#include "payroll/errors.h"
#include "payroll/payouts.h"
#include "payroll/persons.h"
#include "payroll/templates.h"
#include "payroll/ui/common.h"
#include "payroll/ui/item_window.h"
#include "payroll/ui/payroll_ui.h"
#include "payroll/ui/person_tables.h"
#include "print/profile_screens.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/memo_editor.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::payroll::ui {

namespace {

using namespace screen;

constexpr std::string_view kTitle = "EWIDENCJA  INNYCH  UMÓW  i  INNYCH  ŹRÓDEŁ  PRZYCHODÓW";
// The key codes that end browsing and reach the branches in run. A new command needs its code here
// as well as a branch there, and a letter needs both cases: 77 and 109 are "M" and "m".
constexpr std::string_view kKeys = "27,22,48,77,109,75,107,7,46,13,1006,85,117,82,114,87,119,28";
constexpr int kListTop = 4, kListBottom = 11;
constexpr std::string_view kSwitchHint = "Wpisz: A-automatyczne wyliczanie kwoty, R-ręczna aktualizacja kwot";

// Tells the valid functions that a field is being left upwards, where a question or a lookup would
// get in the way.
bool went_up() { return current().last_key() == K_UP; }

// Six characters with two decimals keep the percent signs in one column: 9.76 is shown with two
// leading spaces.
std::string rate(const Decimal& v) { return STR(v, 6, 2); }

// The widths follow the heading in draw_frame. With ten-character dates the line is
// 10+1+5+1+10+1+10+1+10+1+28 = 78 characters, the width of the list window, so a wider column has
// to be paid for by another.
std::string list_line(const dbf::Table& t) {
    return DTOC(t.date("DATA_UMOWY")) + " " + PADR(t.get("NUMER").text(), 5) + " " + DTOC(t.date("TERMIN")) + " " +
           DTOC(t.date("DATA_RACH")) + " " + DTOC(t.date("DATA_WYP")) + " " + LEFT(t.get("TEMAT1").text(), 28);
}

// The whole dialog works on two open tables whose current rows its methods share: UMOWY with the
// contracts and PRAC with the persons. load collects the record numbers of the company's
// contracts, run browses them, and a new or changed header goes through header, context, OBLPLU
// and store in that order. Several methods move a table's current row, so callers return to a
// record by its number before reading it. m_ident carries the chosen person to store, which writes
// it into IDENT.
class ContractsScreen {
public:
    // The orders chosen here are relied on later: load seeks contracts by live mark and company
    // under "umowy1", person_of and header seek persons by identifier under "prac3". Code that
    // changes an order has to put it back.
    bool open() {
        if (!m_tables.open({"PRAC", "UMOWY"})) return false;
        (void)prac().set_order("prac3");
        (void)umowy().set_order("umowy1");
        return true;
    }

    void run();

private:
    // Both accessors dereference the table without a check, so they may be used only after open
    // has returned true.
    dbf::Table& prac() const { return *m_tables.get("PRAC"); }
    dbf::Table& umowy() const { return *m_tables.get("UMOWY"); }

    Status load();
    bool any_contract_worker();
    // The person of the current contract: its PRAC row made current.
    bool person_of(const dbf::Table& u);
    void draw_frame();
    void draw_details();
    Result<PayTax> tax_on(const Date& date);
    Result<ContractContext> context(const ContractEntry& z);
    bool header(ContractEntry& z, bool fresh);
    Status store(uint32_t recno, const ContractEntry& z);
    void computation(uint32_t recno);
    bool edit_item(int item, ContractEntry& z, const ContractContext& c);
    // A new contract (a copy of `copy_of` when given); its record number, 0
    // when none was stored.
    uint32_t add(const ContractEntry* copy_of);

    PersonTableSet m_tables;
    // Record numbers of the listed contracts in index order; line i of the list is m_rows[i].
    std::vector<uint32_t> m_rows;
    std::string m_ident;  // the person of the header being entered
};

// Reads from the first live row of the company until the mark or the company changes, which works
// because the index keeps these rows together. The loop tests the row before taking it, so a
// company without contracts gives an empty list. Rows marked "-" in DEL are left out.
Status ContractsScreen::load() {
    m_rows.clear();
    dbf::Table& t = umowy();
    TRYV(t.seek("+" + company()));
    while (!t.eof() && t.text("DEL") == "+" && t.get("FIRMA").text() == company()) {
        m_rows.push_back(t.recno());
        TRYV(t.skip(1));
    }
    return {};
}

// Goes through PRAC by record number, independent of the index order, and stops at the first live
// person of the company with status "U" or "Z". A blank AKTYWNY counts as active, as only "N"
// excludes a person.
bool ContractsScreen::any_contract_worker() {
    dbf::Table& t = prac();
    for (uint32_t r = 1; r <= t.reccount(); ++r) {
        if (!t.go_to(r).ok() || t.deleted() || t.text("DEL") != "+" || t.get("FIRMA").text() != company()) continue;
        const std::string st = ALLTRIM(t.get("STATUS").text());
        if ((st == "U" || st == "Z") && ALLTRIM(t.get("AKTYWNY").text()) != "N") return true;
    }
    return false;
}

// IDENT is turned into a number and back into five characters before the seek, so "12" is sought
// with three leading spaces however it was stored. REC_NO is then compared, so that a seek
// stopping at another person is not taken for a hit. On false PRAC stands on no useful row.
bool ContractsScreen::person_of(const dbf::Table& u) {
    dbf::Table& p = prac();
    (void)p.seek(STR(VAL(u.get("IDENT").text()), 5));
    return !p.eof() && p.number("REC_NO") == VAL(u.get("IDENT").text());
}

void ContractsScreen::draw_frame() {
    Screen& s = current();
    s.clear(2, 0, 22, kCols - 1);
    shell::CENTER(2, kTitle);
    shell::say(3, 1, "Data umowy Numer Termin     Data rach. Data wypł. Opis");
    s.say(12, 0, REPLICATE("─", kCols));
    shell::say(1, 47, "[F1]-pomoc");
    caption("");
}

// Shows the current row of UMOWY, so the caller positions it first. As a side effect person_of
// moves PRAC to the contract's person; if there is none, the name stays blank and the amounts are
// still drawn.
void ContractsScreen::draw_details() {
    Screen& s = current();
    s.clear(13, 0, 22, kCols - 1);
    const dbf::Table& u = umowy();
    const Contract c = read_contract(u);
    std::string name;
    if (person_of(u))
        name = ALLTRIM(prac().get("NAZWISKO").text()) + ", " + ALLTRIM(prac().get("IMIE1").text()) + ", " +
               ALLTRIM(prac().get("IMIE2").text());
    const Title& t = title_of_code(c.TYTUL);
    labelled(13, 1, "Wykonawca: ", name);
    labelled(14, 1, "", LEFT(c.TEMAT1, 78));
    labelled(15, 1, "", LEFT(c.TEMAT2, 78));
    labelled(16, 1, "Brutto.........: ", money(c.BRUT_RAZEM));
    labelled(16, 41, "Tytuł: ", shell::line(std::string(1, t.letter), shell::Words{t.summary}));
    labelled(17, 1, "Składki wykon..: ", rate(c.STAW_PSUM) + "%" + money(c.WAR_PSUM));
    labelled(17, 41, "PPK...........: ", money(c.PPKZK1 + c.PPKZK2 + c.PPKPK1 + c.PPKPK2));
    // Worked out for display from two stored amounts: a gross of 1000.00 with contributions of
    // 137.10 shows 862.90.
    labelled(18, 1, "Brutto-składki.: ", money(c.BRUT_RAZEM - c.WAR_PSUM));
    labelled(18, 41, "Koszty: ", rate(c.KOSZTY) + "% " + PADR(c.AKOSZT, 1) + money(c.KOSZT));
    labelled(19, 1, "Dochód.........: ", money(c.DOCHOD));
    labelled(19, 41, "Podatek: ", rate(c.STAW_PODAT) + "%" + money(c.PODATEK));
    labelled(20, 1, "Do wypłaty.....: ", money(c.DO_WYPLATY));
    labelled(20, 41, "Emer.+rent.+wyp: ",
             rate(c.STAW_FUE + c.STAW_FUR + c.STAW_FUW) + "%" + money(c.WAR_FUE + c.WAR_FUR + c.WAR_FUW));
    labelled(21, 1, "Potrącenia.....: ", money(c.POTRACENIA));
    labelled(21, 41, "FP + FGŚP......: ", rate(c.STAW_FFP + c.STAW_FFG) + "%" + money(c.WAR_FFP + c.WAR_FFG));
}

// A day for which no tax data is found becomes an error here, so callers have one failure path and
// may use the value whenever the result is ok.
Result<PayTax> ContractsScreen::tax_on(const Date& date) {
    auto tax = TRY(pay_tax_on(date));
    if (!tax) return no_pay_tax(date);
    return *tax;
}

// The tax depends on a date taken from the entry, so the context must be built after header has
// filled in the dates. A context made earlier could carry the deduction of another period.
Result<ContractContext> ContractsScreen::context(const ContractEntry& z) {
    const PayTax tax = TRY(tax_on(contract_tax_date(z, tax_year(), Date::today())));
    return ContractContext{tax.odlicz};
}

// The header of a contract; false after Esc.
bool ContractsScreen::header(ContractEntry& z, bool fresh) {
    Screen& s = current();
    // The form covers the details under the list; the saved region brings them back once the entry
    // ends.
    shell::ScopedRegion under(13, 0, 22, kCols - 1);
    s.clear(13, 0, 22, kCols - 1);
    const char* labels[] = {"Data umowy", "Numer umowy", "Termin wykonania", "Data rachunku", "Data wypłaty",
                            "Wykonawca",  "Opis"};
    for (int i = 0; i < 7; ++i) shell::say(13 + i, 1, labels[i]);
    std::string surname, first, second;
    // A copied or changed contract arrives with m_ident set and gets its person's names filled in;
    // a new one starts with blank names.
    if (!m_ident.empty()) {
        (void)prac().seek(m_ident);
        if (!prac().eof()) {
            surname = prac().get("NAZWISKO").text();
            first = prac().get("IMIE1").text();
            second = prac().get("IMIE2").text();
        }
    }
    // The fields edit these padded copies, and z receives dates, number and description only after
    // the form is accepted. The person check below does write some fields of z directly, so after
    // a false result the caller has to drop its z.
    Value v_date(z.DATA_UMOWY), v_number(PADR(z.NUMER, 5)), v_term(z.TERMIN), v_bill(z.DATA_RACH), v_paid(z.DATA_WYP),
        v_surname(PADR(surname, 30)), v_first(PADR(first, 15)), v_second(PADR(second, 15)), v_t1(PADR(z.TEMAT1, 70)),
        v_t2(PADR(z.TEMAT2, 70));
    // A contract with just the two dates is enough for the checks made in the form; store repeats
    // the check on the full entry.
    auto dates = [&] {
        Contract c;
        c.DATA_UMOWY = v_date.date();
        c.TERMIN = v_term.date();
        return c;
    };
    GetList gets;
    gets.add(13, 20, v_date);
    gets.add(14, 20, v_number);
    gets.add(15, 20, v_term).valid([&](Get& g) {
        Contract c = dates();
        // The date now in the field is the one to judge, so it replaces the value taken from
        // v_term.
        c.TERMIN = g.value().date();
        if (auto refusal = contract_refusal(c)) {
            shell::KOMUN(refusal->message);
            return false;
        }
        return true;
    });
    gets.add(16, 20, v_bill);
    // Starts with the stored date, so walking through the header of a contract already paid
    // outside the tax year brings no question until the date is changed.
    Date paid_accepted = z.DATA_WYP;
    gets.add(17, 20, v_paid).valid([&](Get& g) {
        // The payout date decides the month of the tax: one outside the tax
        // year is asked about once.
        const Date day = g.value().date();
        // These cases pass without touching paid_accepted, so a new date skipped by moving up is
        // still asked about when the field is next left downwards.
        if (went_up() || day.empty() || day == paid_accepted) return true;
        if (!payout_year_accepted(day, pit4_month(day))) return false;
        paid_accepted = day;
        return true;
    });
    gets.add(18, 20, v_surname, "@!");
    shell::say(18, 50, ",");
    gets.add(18, 51, v_first, "@!");
    shell::say(18, 66, ",");
    // The person is looked up only at the third name, because surname and both first names
    // together identify them.
    gets.add(18, 67, v_second, "@!S12").valid([&](Get& g) {
        // Moving up does not leave the person unchosen.
        if (went_up()) return false;
        // The separators keep the three parts apart: KOT, ANNA and no second name give
        // "KOT|ANNA|", which cannot equal a name split differently between the fields.
        const std::string want =
            ALLTRIM(v_surname.text()) + "|" + ALLTRIM(v_first.text()) + "|" + ALLTRIM(g.value().text());
        uint32_t found = 0;
        dbf::Table& p = prac();
        // Only live rows of the current company with status "U" or "Z" are compared, and the
        // search ends at the first full match, the one with the lowest record number.
        for (uint32_t r = 1; r <= p.reccount() && found == 0; ++r) {
            if (!p.go_to(r).ok() || p.deleted() || p.text("DEL") != "+" || p.get("FIRMA").text() != company()) continue;
            const std::string st = ALLTRIM(p.get("STATUS").text());
            if (st != "U" && st != "Z") continue;
            const std::string have = ALLTRIM(p.get("NAZWISKO").text()) + "|" + ALLTRIM(p.get("IMIE1").text()) + "|" +
                                     ALLTRIM(p.get("IMIE2").text());
            if (have == want) found = r;
        }
        if (found == 0) {
            (void)p.set_order("prac");
            // Without an exact match the user picks from the list of persons, shown in the order
            // "prac". The order "prac3" is put back before the answer is tested, because the later
            // seeks by identifier need it after a cancelled choice too.
            const bool chosen = PRAC_(p);
            (void)p.set_order("prac3");
            if (!chosen) return false;
            found = p.recno();
        }
        (void)p.go_to(found);
        // found is the position of the row in the table, while a contract refers to its person by
        // REC_NO; the identifier must be built from the latter.
        m_ident = person_ident(p.number("REC_NO").to_int());
        // A person picked from the list may differ from what was typed, so all three names are
        // written back and the form is redrawn.
        v_surname = Value(PADR(p.get("NAZWISKO").text(), 30));
        v_first = Value(PADR(p.get("IMIE1").text(), 15));
        g.set_value(Value(PADR(p.get("IMIE2").text(), 15)));
        gets.display_all();
        const Person person = read_person(p);
        // The person's relief code replaces the one in the entry only if a payout date is given
        // and the person has a code; otherwise the entry keeps its own.
        if (!v_paid.date().empty() && !person.OSWIAD26R.empty()) z.OSWIAD26R = person.OSWIAD26R;
        // Only a new contract takes the deduction setting from the person. A copy or a changed
        // contract keeps what it was stored with.
        if (fresh) {
            z.ODLICZENIE = person.ODLICZENIE == "T" ? "T" : "N";
            auto tax = tax_on(contract_tax_date(z, tax_year(), Date::today()));
            // The deduction is zero unless the person has "T" and the tax data was found.
            z.ODLICZ = z.ODLICZENIE == "T" && tax.ok() ? tax->odlicz : Decimal(0);
        }
        return true;
    });
    gets.add(19, 20, v_t1, "@S58");
    gets.add(20, 20, v_t2, "@S58");
    bool done = false;
    for (;;) {
        done = !shell::READ_(gets).escaped;
        if (!done) break;
        // A contract date moved past its completion date is refused too.
        auto refusal = contract_refusal(dates());
        if (!refusal) break;
        shell::KOMUN(refusal->message);
    }
    under.restore();
    // Accepting the form with no person chosen counts as giving up, so an entry without a person
    // does not go on to store.
    if (!done || m_ident.empty()) return false;
    z.DATA_UMOWY = v_date.date();
    z.NUMER = ALLTRIM(v_number.text());
    z.TERMIN = v_term.date();
    z.DATA_RACH = v_bill.date();
    z.DATA_WYP = v_paid.date();
    z.TEMAT1 = RTRIM(v_t1.text());
    z.TEMAT2 = RTRIM(v_t2.text());
    return true;
}

// Writes an entry to record recno, or to a new row when recno is 0. In both cases the person comes
// from m_ident and not from z, so m_ident must belong to this contract when the method is called.
Status ContractsScreen::store(uint32_t recno, const ContractEntry& z) {
    // Refused before a new row is appended, so nothing of it is stored.
    if (auto refusal = contract_refusal(z)) return std::move(*refusal);
    dbf::Table& t = umowy();
    if (recno == 0) {
        // APP takes no table and works on the selected area, so UMOWY is selected for the call.
        // The former area is put back before the result is tested, which keeps the selection right
        // after a failure as well.
        const int area = shell::workspace().current();
        (void)shell::workspace().select("UMOWY");
        Status app = shell::APP();
        shell::workspace().select(area);
        TRYV(app);
        // Inside the lambda a failed write ends only the lambda, so the unlocking below still runs
        // and the error is returned afterwards.
        Status st = [&]() -> Status {
            TRYV(t.put("FIRMA", Value(company())));
            TRYV(t.put("IDENT", Value(m_ident)));
            return ZAPISZPLAU(t, z);
        }();
        // Only a row whose writes all succeeded is committed.
        if (st.ok()) st = t.commit();
        t.unlock_all();
        return st;
    }
    TRYV(t.go_to(recno));
    TRYV(shell::BLOKADAR(t));
    Status st = [&]() -> Status {
        // FIRMA is not written here: an existing contract stays with its company.
        TRYV(t.put("IDENT", Value(m_ident)));
        return ZAPISZPLAU(t, z);
    }();
    if (st.ok()) st = t.commit();
    t.unlock(recno);
    return st;
}

// Takes a contract from the header to the stored row. For a copy the caller must already have set
// m_ident to the person of the original; for a new contract it is cleared, so that the person of
// the previous entry does not appear in the form.
uint32_t ContractsScreen::add(const ContractEntry* copy_of) {
    // The tax data is checked before the form opens, for the first day of the current month in the
    // tax year: with tax year 2023 and a day in May it is 1 May 2023. Day 1 exists in every month,
    // so the date can be dereferenced even when today is 29 February.
    auto tax = tax_on(*Date::from_ymd(tax_year(), Date::today().month(), 1));
    if (!tax.ok()) {
        report(tax.error());
        return 0;
    }
    ContractEntry z = copy_of ? *copy_of : new_contract(Person(), *tax);
    if (!copy_of) m_ident.clear();
    if (!header(z, copy_of == nullptr)) return 0;
    // The tax is looked up again, as the dates just entered may call for another period than the
    // one checked above.
    auto c = context(z);
    if (!c.ok()) {
        report(c.error());
        return 0;
    }
    OBLPLU(z, *c);
    if (Status st = store(0, z); !st) {
        report(st.error());
        return 0;
    }
    return umowy().recno();  // the appended row stays current
}

// Each item opens a window whose fields point straight into z, so typed values land in the entry
// at once. Recomputing works on the same z, and the shown values read it again through their
// lambdas. The result is that of the window's run; a number outside 1 to 8 gives false.
bool ContractsScreen::edit_item(int item, ContractEntry& z, const ContractContext& c) {
    auto recompute = [&] { OBLPLU(z, c); };
    // The inner lambda keeps a reference, which lets the display follow each recomputation. Its
    // argument must therefore be a member of z that outlives the window, not a computed sum.
    auto m = [](const Decimal& v) { return [&v] { return money(v); }; };
    constexpr const char* kAmount = "999999999.99";
    constexpr const char* kRate = "99.99";
    // The contributions of the contractor (item 3) or of the payer (item 6).
    auto contributions = [&](const char* title, std::vector<ContributionLine> lines, bool title_code) {
        // Three lines with the title code give 7+3+3 = 13 and five without it 7+5+1 = 13. The
        // extra rows hold the total and, for the contractor, the code field two rows below it.
        const int bottom = 7 + static_cast<int>(lines.size()) + (title_code ? 3 : 1);
        Window w(5, 8, bottom, 76, title);
        w.label(6, 10, "                  stawka  wart.obli. A/R   wart.odli.");
        const int row =
            add_contribution_lines(w, 7, {10, 28, 35, 48, 52, kRate, kAmount, std::string(kSwitchHint)}, lines);
        if (title_code) {
            w.shown({row, 27, [&z] { return rate(z.STAW_PSUM); }});
            w.shown({row, 50, [&z] { return STR(z.WAR_PSUM, 14, 2); }});
            w.field({.label = "Kod tytułu ubezpieczenia",
                     .text = &z.KOD_TYTU,
                     .picture = "999999",
                     .row = row + 2,
                     .col = 40});
        } else {
            w.shown({row, 27, [&z] { return rate(z.STAW_FSUM); }});
            w.shown({row, 50, [&z] { return STR(z.WAR_FSUM, 14, 2); }});
        }
        return w.run(recompute);
    };
    switch (item) {
        case 1: {
            Window w(7, 20, 12, 66, "Przychody opodatkowane");
            w.field({.label = "Kwota brutto", .number = &z.BRUT_ZASAD, .picture = kAmount, .row = 8, .col = 48});
            w.field({.label = "Zasiłki bez ZUS", .number = &z.ZASI_BZUS, .picture = kAmount, .row = 9, .col = 48});
            w.label(10, 22, "Razem przychód");
            // The total is shown and not typed: recomputing derives it from the entry.
            w.shown({10, 50, m(z.BRUT_RAZEM)});
            return w.run(recompute);
        }
        case 2: {
            // JAKI_TYTUL draws its list of letters without saving what lies beneath, so the region
            // is saved here and returns when the case ends.
            shell::ScopedRegion under(8, 44, 20, 78);
            JAKI_TYTUL();
            Window w(4, 2, 6, 36, "Z jakiego tytułu ?");
            w.field({.label = "Tytuł (litera)",
                     .text = &z.LITERA,
                     .picture = "!",
                     .letters = "AZPICEFSROD",
                     .row = 5,
                     .col = 20});
            const bool done = w.run(recompute);
            return done;
        }
        case 3:
            return contributions("Składki wykonawcy",
                                 {{"Emerytalne", &z.STAW_PUE, &z.ZZWAR_PUE, &z.WAR_PUE, &z.APUE},
                                  {"Rentowe", &z.STAW_PUR, &z.ZZWAR_PUR, &z.WAR_PUR, &z.APUR},
                                  {"Chorobowe", &z.STAW_PUC, &z.ZZWAR_PUC, &z.WAR_PUC, &z.APUC}},
                                 true);
        case 4: {
            Window w(8, 14, 11, 72, "Koszt uzyskania");
            w.field({.label = "Procent kosztów", .number = &z.KOSZTY, .picture = kRate, .row = 9, .col = 34});
            // As the hint tells the user, "A" has the amount worked out and "R" leaves it to be
            // typed, so this letter comes before the amount field.
            w.field({.label = "A/R",
                     .text = &z.AKOSZT,
                     .picture = "!",
                     .letters = "AR",
                     .hint = std::string(kSwitchHint),
                     .row = 9,
                     .col = 45});
            w.field({.label = "kwota", .number = &z.KOSZT, .picture = kAmount, .row = 9, .col = 54});
            return w.run(recompute);
        }
        case 5: {
            Window w(4, 8, 17, 76, "Wyliczenie podatku");
            w.field({.label = "Rodzaj ulgi",
                     .text = &z.OSWIAD26R,
                     .picture = "!",
                     .letters = "NTE",
                     .hint = "N - brak ulgi,    T - ulga do 26 lat,    E - ulga dla emerytów",
                     .row = 5,
                     .col = 40});
            // In this window the rates and letters are fields, while the base, the deduction and
            // both tax amounts are only displayed. They change through the recomputation after a
            // field, so the user sees the effect before leaving the window.
            w.field({.label = "Stawka podatku %", .number = &z.STAW_PODAT, .picture = kRate, .row = 7, .col = 40});
            w.label(7, 48, "przed odlicz.");
            w.shown({7, 62, m(z.B5)});
            w.field({.label = "Składka zdrowotna %", .number = &z.STAW_PUZ, .picture = kRate, .row = 8, .col = 40});
            w.shown({8, 46, m(z.ZZWAR_PUZ)});
            w.field({.text = &z.APUZ,
                     .picture = "!",
                     .letters = "AR",
                     .hint = std::string(kSwitchHint),
                     .row = 8,
                     .col = 58});
            w.field({.number = &z.WAR_PUZ, .picture = kAmount, .row = 8, .col = 61});
            w.field({.label = "Odlicz kwotę wolną",
                     .text = &z.ODLICZENIE,
                     .picture = "!",
                     .letters = "TN",
                     .row = 10,
                     .col = 40});
            // The amount of the deduction cannot be typed; the letter before it switches it on or
            // off.
            w.shown({10, 44, m(z.ODLICZ)});
            w.field({.label = "Przesunięcie terminu poboru podatku",
                     .text = &z.WNIOSTERM,
                     .picture = "!",
                     .letters = "TN",
                     .row = 12,
                     .col = 48});
            w.label(14, 10, "Podatek do zapłaty");
            w.shown({14, 62, m(z.PODATEK)});
            w.label(15, 10, "Podatek przed przesunięciem terminu");
            w.shown({15, 62, m(z.NALPODAT)});
            return w.run(recompute);
        }
        case 6:
            return contributions("Składki zleceniodawcy",
                                 {{"Emerytalne", &z.STAW_FUE, &z.ZZWAR_FUE, &z.WAR_FUE, &z.AFUE},
                                  {"Rentowe", &z.STAW_FUR, &z.ZZWAR_FUR, &z.WAR_FUR, &z.AFUR},
                                  {"Wypadkowe", &z.STAW_FUW, &z.ZZWAR_FUW, &z.WAR_FUW, &z.AFUW},
                                  {"Fundusz Pracy", &z.STAW_FFP, &z.ZZWAR_FFP, &z.WAR_FFP, &z.AFFP},
                                  {"Fundusz GŚP", &z.STAW_FFG, &z.ZZWAR_FFG, &z.WAR_FFG, &z.AFFG}},
                                 false);
        case 7: {
            Window w(8, 20, 10, 66, "Potrącenia po opodat.");
            w.field({.label = "Potrącenia", .number = &z.POTRACENIA, .picture = kAmount, .row = 9, .col = 48});
            return w.run(recompute);
        }
        case 8: {
            // Set before the window opens so that it starts from the current parts: 50.00 and
            // 20.00 give 70.00.
            z.PPKPPM = z.PPKPK1 + z.PPKPK2;
            Window w(5, 16, 17, 74, "Prac. Plany Kap.");
            add_ppk_fields(w, ppk_fields(z));
            return w.run(recompute);
        }
        default: return false;
    }
}

// The menu of one contract's computation. The entry z lives through the whole loop and is stored
// after an item, so leaving the menu needs no saving of its own.
void ContractsScreen::computation(uint32_t recno) {
    dbf::Table& t = umowy();
    if (!t.go_to(recno).ok()) return;
    // store writes IDENT from m_ident, so it has to hold this contract's person and not the one of
    // an earlier entry.
    m_ident = t.get("IDENT").text();
    const Person person = person_of(t) ? read_person(prac()) : Person();
    (void)t.go_to(recno);
    ContractEntry z = PODSTAWU(read_contract(t), person, data::PARPK_SP.get());
    const std::vector<std::string> items = {
        "1 - Przychody opodatkowane", "2 - Z jakiego tytułu ?",    "3 - Składki wykonawcy",     "4 - Koszt uzyskania",
        "5 - Wyliczenie podatku",     "6 - Składki zleceniodawcy", "7 - Potrącenia po opodat.", "8 - Prac. Plany Kap."};
    int choice = 1;
    for (;;) {
        (void)t.go_to(recno);
        draw_details();
        choice = shell::MENUEX(4, 40, items, choice);
        if (choice == 0) break;
        // Without tax data for the contract's date nothing can be computed, so the menu ends
        // before an item is opened.
        auto c = context(z);
        if (!c.ok()) {
            report(c.error());
            break;
        }
        // For items other than 3 the entry is recomputed and stored after Esc too, because the
        // fields have already changed z.
        const bool done = edit_item(choice, z, *c);
        // Esc from the contractor's contributions leaves the row as it was.
        if (!done && choice == 3) {
            (void)t.go_to(recno);
            // The window wrote into z directly, so undoing means building the entry anew from the
            // stored row.
            z = PODSTAWU(read_contract(t), person, data::PARPK_SP.get());
            continue;
        }
        OBLPLU(z, *c);
        if (Status st = store(recno, z); !st) report(st.error());
    }
}

void contracts_help() {
    help({"[↑/↓]...................poprzednia/następna pozycja", "[Ins]...................wpisywanie",
          "[M].....................modyfikacja", "[K].....................kopiowanie umowy",
          "[Del]...................kasowanie", "[Enter].................wyliczenie umowy",
          "[U].....................wydruk umowy", "[R].....................wydruk rachunku",
          "[W].....................wydruk wypłaty", "[Esc]...................wyjście"});
}

// Each pass reloads the rows, redraws the frame, builds a fresh list and carries out one key.
// Additions and deletions therefore show up at once, and the place in the list is kept by record
// number.
void ContractsScreen::run() {
    if (!any_contract_worker()) {
        shell::KOMUN(" Brak pracowników pracujących na umowy ");
        return;
    }
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    dbf::Table& t = umowy();
    int row = kListTop;
    // The record to highlight after the reload. A position in the list would not do, since an
    // added or deleted contract shifts the rows after it.
    uint32_t stay = 0;
    for (;;) {
        if (Status st = load(); !st) {
            report(st.error());
            break;
        }
        draw_frame();
        // Building a line moves UMOWY to that line's record, so after drawing the table may stand
        // on a row other than the highlighted one.
        IndexList list(m_rows.size(), kListTop, 1, kListBottom, 78, std::string(kKeys),
                       [&](size_t i) { return t.go_to(m_rows[i]).ok() ? list_line(t) : std::string(); });
        // Brings UMOWY back to the highlighted record; false for an empty list or a failed move.
        // The commands that need a contract depend on it.
        auto on_row = [&] { return !list.empty() && t.go_to(m_rows[list.index()]).ok(); };
        list.list().PROC_SPE = [&] {
            if (on_row()) draw_details();
        };
        if (stay) {
            const auto at = std::find(m_rows.begin(), m_rows.end(), stay);
            // A contract just deleted is no longer among the rows, and the list then keeps its
            // starting position.
            if (at != m_rows.end()) list.go_to(static_cast<size_t>(at - m_rows.begin()));
        }
        const int key = list.entry_key(row);
        // Positions the table once for the key just read; recno then keeps the record, as the
        // branches below move the tables.
        const bool has_row = on_row();
        const uint32_t recno = has_row ? t.recno() : 0;
        stay = recno;
        if (key == K_ESC) break;
        if (key == K_F1) {
            contracts_help();
        } else if (key == K_INS || key == '0') {
            caption(kAdding);
            // The new contract becomes the current row.
            if (const uint32_t added = add(nullptr)) stay = added;
            caption("");
        } else if ((key == 'K' || key == 'k') && has_row) {
            caption(kAdding);
            // Set before add is called, so that the copy's header opens with the person of the
            // original.
            m_ident = t.get("IDENT").text();
            const Person person = person_of(t) ? read_person(prac()) : Person();
            (void)t.go_to(recno);
            const ContractEntry copy = PODSTAWU(read_contract(t), person, data::PARPK_SP.get());
            if (const uint32_t added = add(&copy)) stay = added;
            caption("");
        } else if ((key == 'M' || key == 'm') && has_row) {
            caption(kChanging);
            // The lock is taken before the row is read and is held through the form, so the entry
            // is not built when the contract cannot be locked.
            shell::EditLock lock(t);
            if (lock.held()) {
                m_ident = t.get("IDENT").text();
                const Person person = person_of(t) ? read_person(prac()) : Person();
                (void)t.go_to(recno);
                ContractEntry z = PODSTAWU(read_contract(t), person, data::PARPK_SP.get());
                if (header(z, false)) {
                    auto c = context(z);
                    if (!c.ok()) {
                        report(c.error());
                    } else {
                        // Changed dates or a changed person can affect the amounts, so they are
                        // recomputed before the row is written.
                        OBLPLU(z, *c);
                        if (Status st = store(recno, z); !st) report(st.error());
                    }
                }
            }
            caption("");
        } else if ((key == K_DEL || key == '.') && has_row) {
            caption(kDeleting);
            // Deleting only sets DEL to "-". The row remains in the table, and load passes over it
            // at the next reload.
            if (shell::TNESC("Czy skasować? (T/N)"))
                if (Status st = write_fields(t, recno, Record{{"DEL", Value("-")}}, record_lock()); !st)
                    report(st.error());
            caption("");
        } else if ((key == K_ENTER || key == K_LDBLCLK) && has_row) {
            computation(recno);
        } else if (has_row && (key == 'U' || key == 'u' || key == 'R' || key == 'r' || key == 'W' || key == 'w')) {
            // Both cases of a letter choose the same template prefix: "r" becomes "R" and leads to
            // "RACH".
            const char k = static_cast<char>(UPPER(std::string(1, static_cast<char>(key)))[0]);
            WYBZBIOR(k == 'U' ? "UMOW" : k == 'R' ? "RACH" : "WYPL", t, prac());
        }
    }
}

// The template picker: the matching files of the data folder in a window of
// at most 21 rows; the chosen name, nothing after Esc.
std::optional<std::string> pick_template(const std::vector<std::string>& files) {
    Screen& s = current();
    const int n = std::min(static_cast<int>(files.size()), 21);
    const int top = 22 - std::max(n, 1) - 1;
    shell::ScopedRegion under(top, 20, 22, 35);
    shell::ScopedColour old(shell::COLPRO());
    s.box(top, 20, 22, 35, kBoxSingle);
    s.clear(top + 1, 21, 21, 34);
    std::optional<std::string> chosen;
    if (!files.empty()) {
        IndexList list(files.size(), top + 1, 21, 21, 34, "27,13,1006", [&](size_t i) { return files[i]; });
        const int row = list.browse(top + 1);
        // The list ends on Esc as well, so the key decides whether the highlighted file counts as
        // chosen. It must be read before another key is waited for.
        const int k = s.last_key();
        if (row >= 0 && (k == K_ENTER || k == K_LDBLCLK)) chosen = files[list.index()];
    } else {
        (void)s.inkey(kWaitForever);
    }
    return chosen;
}

}  // namespace

// Leaves its box on the screen, so the caller saves rows 8 to 20 beforehand. The inside has eleven
// rows, 9 to 19, one for each title.
void JAKI_TYTUL() {
    Screen& s = current();
    shell::ScopedColour old(shell::COLINF());
    s.box(8, 44, 20, 78, kBoxSingle);
    s.clear(9, 45, 19, 77);
    int row = 9;
    for (const Title& t : titles()) shell::say(row++, 46, t.hint);
}

// Fills the chosen template with the current rows of both tables, so the caller must have placed
// them on the contract and on its person. A failed path or read is reported and nothing is
// printed.
void WYBZBIOR(std::string_view prefix, const dbf::Table& umowy, const dbf::Table& prac) {
    const auto files = template_files(shell::data_folder(), prefix);
    const auto chosen = pick_template(files);
    if (!chosen) return;
    auto path = template_path(shell::data_folder(), *chosen);
    if (!path.ok()) return report(path.error());
    auto text = read_template(*path);
    if (!text.ok()) return report(text.error());
    Record person;
    // All fields of the person are copied under their own names, so a placeholder can be resolved
    // without listing the fields here.
    for (const auto& f : prac.structure()) person.set(f.name, prac.get(f.name));
    Record firm;
    // If the company's row cannot be read, firm stays empty and the printing goes on.
    if (auto row = company::FIRMA_WCZYTAJ({"NAZWA", "ULICA", "NR_DOMU", "NR_MIESZK", "MIEJSC"}); row.ok()) firm = *row;
    const std::string filled =
        fill_template(*text, contract_placeholders(read_contract(umowy), person, firm, Date::today()));
    print::DRUKUJNOWYPROFIL(filled);
}

// Path and text are obtained before the screen is touched, so a failure is reported over the
// caller's picture.
void UMOWA(std::string_view file) {
    auto path = template_path(shell::data_folder(), file);
    if (!path.ok()) return report(path.error());
    auto text = read_template(*path);
    if (!text.ok()) return report(text.error());
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    s.clear(1, 0, 24, kCols - 1);
    s.box(1, 0, 18, kCols - 1, kBoxDouble);
    s.say(1, 3, shell::line(shell::Words{" Edycja zbioru "}, path->filename().string(), " "));
    shell::say(18, 2, " Ctrl+W - zapamiętanie wzoru      F2 - wstaw pole      ESC - zaniechanie edycji ");
    const char* legend[] = {"# = spacje obciete", "@ = spacje drukow.",   "$ =\"STAW\"- stawka",
                            "\"WAR\"   wartosc",  "& =\"P\"oplaca prac.", "\"F\"oplaca firma"};
    // Two entries share a row: number 3 falls on row 19+1 = 20 and column 2+26 = 28.
    for (int i = 0; i < 6; ++i) shell::say(19 + i / 2, 2 + (i % 2) * 26, legend[i]);
    // F2 types the chosen placeholder at the cursor.
    ScopedKey f2(s, K_F2, [] {
        const std::vector<std::string> names = placeholder_names();
        Screen& sc = current();
        shell::ScopedRegion under(2, 50, 22, 70);
        sc.box(2, 50, 22, 70, kBoxSingle);
        sc.clear(3, 51, 21, 69);
        IndexList list(names.size(), 3, 51, 21, 69, "27,13,1006", [&](size_t i) { return names[i]; });
        const int row = list.browse(3);
        const int k = sc.last_key();
        // The list is taken off the screen before the text is pushed, so the editor gets the
        // characters with its own picture back in place.
        under.restore();
        if (row >= 0 && (k == K_ENTER || k == K_LDBLCLK)) sc.push_text(names[list.index()]);
    });
    const std::optional<std::string> edited = shell::MEMOEDIT(*text, 2, 1, 17, kCols - 2);
    // Colour and screen return before the write, so an error message appears over the screen the
    // user came from.
    colour.restore();
    saved.restore();
    // Only an accepted edit is written: leaving with Esc keeps what another
    // workstation may have saved meanwhile.
    if (edited)
        if (Status st = write_template(*path, *edited); !st) report(st.error());
}

// The screen object owns the opened tables, so they last as long as this call; run is entered only
// when both could be opened.
void UMOWY() {
    ContractsScreen screen;
    if (!screen.open()) return;
    screen.run();
}

}  // namespace tvx::payroll::ui
