/*
 * Turns a month's pay cards into bank transfers and prints them. Gathering joins each card that
 * has a transfer amount with its person's name, address and account, and returns the rows in name
 * order. Those rows feed everything else: they can be sorted by bank, narrowed to one bank, summed
 * into one collective order, or printed as a list of all transfers or as the attachment for one
 * bank. The bank is recognised by eight characters at a fixed place in the account, so accounts
 * must keep their leading blanks until they are printed.
 */
#include "payroll/transfers.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "base/xbase.h"
#include "dbf/dbf.h"
#include "payroll/pay_lists.h"
#include "payroll/persons.h"
#include "payroll/table_rows.h"

namespace tvx::payroll {

namespace {

// Built by appending because the line character takes several bytes in UTF-8, so the string
// constructor that repeats a single char cannot produce it.
std::string rule(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "─";
    return s;
}

// Street and house, "\" and the flat when there is one.
std::string address(const std::string& street, const std::string& house, const std::string& flat) {
    return ALLTRIM(street) + " " + ALLTRIM(house) + (ALLTRIM(flat).empty() ? "" : "\\" + ALLTRIM(flat));
}

}  // namespace

// Empty first names are skipped, so no double blanks arise; this relies on the parts having been
// trimmed when gathered.
std::string TransferRow::names() const {
    std::string s = NAZWISKO;
    for (const std::string* part : {&IMIE1, &IMIE2})
        if (!part->empty()) s += " " + *part;
    return s;
}

// SUBSTR counts from 1, so this takes characters 4 to 11: "11 10201026 0000" gives "10201026".
std::string TransferRow::bank_code() const { return SUBSTR(NRKONTA, 4, 8); }

// Persons are read first into a map, then the cards look them up.
Result<TransferGathering> gather_transfers(dbf::Table& etaty, dbf::Table& prac, std::string_view company, Month month) {
    // Both keys are padded to the stored width, so company "1" becomes "  1"; unpadded they would
    // equal no row.
    const std::string firma = PADL(company, 3), mc = month.key();
    std::map<std::string, TransferRow> people;
    TRYV(detail::each_row(
        prac, "prac", "+" + firma, [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma; },
        [&](const dbf::Table& r) {
            TransferRow p;
            p.NAZWISKO = ALLTRIM(r.get("NAZWISKO").text());
            p.IMIE1 = ALLTRIM(r.get("IMIE1").text());
            p.IMIE2 = ALLTRIM(r.get("IMIE2").text());
            p.ADRES = address(r.get("ULICA").text(), r.get("NR_DOMU").text(), r.get("NR_MIESZK").text());
            p.POCZTA = ALLTRIM(r.get("KOD_POCZT").text()) + " " + ALLTRIM(r.get("POCZTA").text());
            p.BANK = RTRIM(r.get("BANK").text());
            // Only the right side is trimmed: leading blanks hold the place of missing check
            // digits, and bank_code() counts from them.
            p.NRKONTA = RTRIM(r.get("KONTO").text());
            people[person_ident(r.number("REC_NO").to_int())] = std::move(p);
        }));
    TransferGathering g;
    TRYV(detail::each_row(
        etaty, "etaty1", "+" + firma + mc,
        [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma && r.get("MC").text() == mc; },
        [&](const dbf::Table& r) {
            // Set before the amount is looked at, so a caller can tell a month without cards from
            // one whose cards have no transfer.
            g.any_card = true;
            const Decimal transfer = r.number("PRZEL_NAKO");
            if (transfer.sign() <= 0) return;
            TransferRow row;
            // The person is copied, not moved, so a further card of the same person still finds
            // the data. A card without a matching person keeps its amounts in a row with empty
            // names.
            if (const auto who = people.find(r.get("IDENT").text()); who != people.end()) row = who->second;
            row.DO_WYPLATY = r.number("DO_WYPLATY");
            row.PRZEL_NAKO = transfer;
            g.rows.push_back(std::move(row));
        }));
    sort_transfers(g.rows, false);
    return g;
}

// Without by_bank both bank keys are empty and equal, so the names alone decide. The stable sort
// leaves rows with equal keys in their earlier order.
void sort_transfers(std::vector<TransferRow>& rows, bool by_bank) {
    std::stable_sort(rows.begin(), rows.end(), [by_bank](const TransferRow& a, const TransferRow& b) {
        const std::string ka = by_bank ? a.bank_code() : std::string(), kb = by_bank ? b.bank_code() : std::string();
        return std::tie(ka, a.NAZWISKO, a.IMIE1, a.IMIE2) < std::tie(kb, b.NAZWISKO, b.IMIE1, b.IMIE2);
    });
}

std::vector<TransferRow> rows_of_bank(const std::vector<TransferRow>& rows, std::string_view code) {
    std::vector<TransferRow> out;
    for (const TransferRow& r : rows)
        if (r.bank_code() == code) out.push_back(r);
    return out;
}

// Two leading blanks mark an account without check digits. Three characters are dropped, the
// separator included, and three blanks are added at the end to keep the width.
std::string account_shown(std::string_view account) {
    if (account.size() >= 2 && account.substr(0, 2) == "  ") return SUBSTR(account, 4) + "   ";
    return std::string(account);
}

// Only the bank is taken from `of`; its amount counts just when it is itself among the rows. The
// three blanks before the code keep it where bank_code() looks for it.
TransferRow collective_order(const std::vector<TransferRow>& rows, const TransferRow& of) {
    TransferRow t;
    t.NAZWISKO = "Wynagrodzenia wg załączonej listy zbiorczej";
    t.BANK = of.BANK;
    t.NRKONTA = "   " + of.bank_code();
    for (const TransferRow& r : rows_of_bank(rows, of.bank_code())) t.PRZEL_NAKO += r.PRZEL_NAKO;
    return t;
}

TransferPayer transfer_payer(const Record& firma) {
    auto f = [&](const char* name) { return firma.get(name).text(); };
    // The values are matched by position, so their order must follow the fields of TransferPayer.
    return {RTRIM(f("NAZWA")), address(f("ULICA"), f("NR_DOMU"), f("NR_MIESZK")),
            RTRIM(f("KOD_P")) + " " + RTRIM(f("POCZTA")), RTRIM(f("BANK")), RTRIM(f("NR_KONTA"))};
}

std::vector<std::string> PRZELLIS_L(const std::vector<TransferRow>& rows, std::string_view symbol, Month month,
                                    std::string_view year, std::string_view user) {
    std::vector<std::string> out;
    // No rows give no lines at all, not a heading over an empty table.
    if (rows.empty()) return out;
    out.push_back("FIRMA: " + std::string(symbol) + "       Przelewy wypłat na konta pracowników w miesiącu " +
                  month.key() + "." + std::string(year));
    out.push_back("┌L.p.┬───────Nazwisko i imiona────────┬──────────Numer konta──────────────┬─wypłata─┬─przelew─┐");
    Decimal pay, transfer;
    int n = 0;
    for (const TransferRow& r : rows) {
        // The widths 4, 32, 35, 9 and 9 must agree with the heading and the closing rule, or the
        // columns shift.
        out.push_back("│" + STR(Decimal(++n), 4) + "│" + PADR(r.names(), 32) + "│" +
                      PADR(account_shown(r.NRKONTA), 35) + "│" + STR(r.DO_WYPLATY, 9, 2) + "│" +
                      STR(r.PRZEL_NAKO, 9, 2) + "│");
        pay += r.DO_WYPLATY;
        transfer += r.PRZEL_NAKO;
    }
    out.push_back("└────┴" + rule(32) + "┴" + rule(35) + "┴" + rule(9) + "┴" + rule(9) + "┘");
    // 69 blanks and "RAZEM " make 75 characters, as many as stand before the first amount: 4 + 32
    // + 35 and four bars.
    out.push_back(std::string(69, ' ') + "RAZEM " + STR(pay, 9, 2) + " " + STR(transfer, 9, 2));
    for (std::string& l : user_lines(user)) out.push_back(std::move(l));
    return out;
}

std::vector<std::string> PRZELLIS_Z(const std::vector<TransferRow>& rows, const TransferPayer& payer) {
    std::vector<std::string> out;
    if (rows.empty()) return out;
    out.push_back(PADC("BANKOWY ZBIORCZY DOWÓD OBCIĄŻENIOWY", 95));
    // The bank's name comes from the first row, so the rows passed in should all be of one bank,
    // as rows_of_bank() returns them.
    out.push_back(PADC("(zalacznik do przelewu wynagrodzen do banku: " + ALLTRIM(rows.front().BANK) + " )", 95));
    out.push_back(" W CIEZAR RACHUNKU:");
    out.push_back("   Nazwa: " + payer.NAZWA);
    out.push_back("    Bank: " + payer.BANK);
    out.push_back("   Konto: " + account_shown(payer.KONTO));
    out.push_back(" NA DOBRO RACHUNKOW:");
    out.push_back("┌L.p.┬────────────Nazwisko i imiona─────────────┬──────────Numer konta──────────────┬──Kwota──┐");
    Decimal sum;
    int n = 0;
    for (const TransferRow& r : rows) {
        out.push_back("│" + STR(Decimal(++n), 4) + "│" + PADR(r.names(), 42) + "│" +
                      PADR(account_shown(r.NRKONTA), 35) + "│" + STR(r.PRZEL_NAKO, 9, 2) + "│");
        sum += r.PRZEL_NAKO;
    }
    out.push_back("└────┴" + rule(42) + "┴" + rule(35) + "┴" + rule(9) + "┘");
    // The name column is ten wider than in PRZELLIS_L, so the total is indented by 79 instead of
    // 69.
    out.push_back(std::string(79, ' ') + "RAZEM " + STR(sum, 9, 2));
    return out;
}

}  // namespace tvx::payroll
