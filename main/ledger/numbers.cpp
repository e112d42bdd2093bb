// Document numbers of the ledger: stock-taking rows and the prefixes that
// belong to other modules; the entry record's conversions; the fuel-cost
// calculator's arithmetic.
#include <array>

#include "base/xbase.h"
#include "ledger/ledger.h"

namespace tvx::ledger {

// Takes the number as typed or shown, without a sort character; trailing blanks are ignored but
// leading ones are not. For the form kept in the table use has_sort_character.
bool is_stock_taking(std::string_view number) {
    const std::string n = RTRIM(number);
    return n == kRemP || n == kRemK;
}

// Looks only at the start of the stored text. The recount and the postings use it to keep
// stock-taking amounts out of the month totals, so it must recognise whatever stored_number puts
// in front.
bool has_sort_character(std::string_view stored) {
    return (!stored.empty() && stored.front() == kRemPSort) || stored.starts_with(kRemKSort);
}

// The reverse of stored_number. A number without a sort character comes back unchanged, so
// entry_from_row may pass a number through here twice.
std::string shown_number(std::string_view stored) {
    if (!stored.empty() && stored.front() == kRemPSort) return std::string(stored.substr(1));
    if (stored.starts_with(kRemKSort)) return std::string(stored.substr(kRemKSort.size()));
    return std::string(stored);
}

// Only an exact stock-taking number gains its sort character, and it loses its trailing blanks;
// any other number is returned as given, blanks included.
std::string stored_number(std::string_view number) {
    const std::string n = RTRIM(number);
    if (n == kRemP) return std::string(1, kRemPSort) + n;
    if (n == kRemK) return kRemKSort + n;
    return std::string(number);
}

// The result points into the constant table, not into the trimmed copy, so it stays valid after
// the return. Leading blanks are skipped and case matters: "  KF-12" gives "KF-", "kf-12" gives
// nothing.
std::string_view reserved_prefix(std::string_view number) {
    // Longer prefixes first: "RS-" and "RZ-" are not "R-", "KF-" is not "F-".
    static constexpr std::array<std::string_view, 7> kPrefixes{"KF-", "KR-", "RS-", "RZ-", "S-", "F-", "R-"};
    const std::string n = LTRIM(number);
    for (std::string_view p : kPrefixes)
        if (n.starts_with(p)) return p;
    return {};
}

std::string_view docsys_message(std::string_view prefix) {
    if (prefix == "RS-") return " Symbole RS- można modyfikować tylko poprzez rejestr sprzedaży ";
    if (prefix == "RZ-") return " Symbole RZ- można modyfikować tylko poprzez rejestr zakupu ";
    if (prefix.empty()) return {};
    // Reached by any other non-empty prefix, so one added to reserved_prefix gets this text unless
    // it has its own branch above.
    return " Symbole S-,F-,R-,KR- i KF- można modyfikować tylko w modyfikacji faktury ";
}

std::string_view typed_reserved_message(std::string_view prefix) {
    if (prefix == "S-") return " Symbol dowodu (S-) jest zastrzeżony dla faktur ";
    if (prefix == "F-") return " Symbol dowodu (F-) jest zastrzeżony dla faktur VAT";
    if (prefix == "R-") return " Symbol dowodu (R-) jest zastrzeżony dla rachunków uproszczonych ";
    if (prefix == "KF-") return " Symbol dowodu (KF-) jest zastrzeżony dla faktur VAT korygujących ";
    if (prefix == "KR-") return " Symbol dowodu (KR-) jest zastrzeżony dla rachunków uproszcz.koryg. ";
    if (prefix == "RS-") return " Symbol dowodu (RS-) jest zastrzeżony dla sum z rejestru sprzedaży ";
    if (prefix == "RZ-") return " Symbol dowodu (RZ-) jest zastrzeżony dla dokumentów z rejestru zakupu ";
    // Unlike docsys_message there is no general text: a prefix without a branch gives an empty
    // message.
    return {};
}

bool DOCSYS(const dbf::Table& oper) { return !oper.eof() && !reserved_prefix(oper.get("NUMER").text()).empty(); }

// Revenue counts as negative and costs as positive: goods 100, services 50 and purchases 30 give
// -120. The posting adds this to the description's running amount, and its absolute value caps the
// amount paid.
Decimal signed_amount(const OperEntry& e) {
    return -e.ZWYR_TOW - e.ZUSLUGI + e.ZZAKUP + e.ZUBOCZNE + e.ZWYNAGR_G + e.ZWYDATKI + e.ZPUSTA;
}

// Must keep the same signs as the entry's version: a change takes the old row's amount off with
// this one and adds the new entry's with the other.
Decimal signed_amount(const dbf::Table& oper) {
    return -oper.number("WYR_TOW") - oper.number("USLUGI") + oper.number("ZAKUP") + oper.number("UBOCZNE") +
           oper.number("WYNAGR_G") + oper.number("WYDATKI") + oper.number("PUSTA");
}

// Fields are copied under their table names, except that NUMER loses its sort character;
// entry_from_record reads the same keys.
Record OPER_POBIERZDOK(const dbf::Table& oper) {
    Record r;
    r.set("ID", oper.get("ID"));
    r.set("DZIEN", oper.get("DZIEN"));
    r.set("NAZWA", oper.get("NAZWA"));
    r.set("NR_IDENT", oper.get("NR_IDENT"));
    r.set("NUMER", Value(shown_number(oper.get("NUMER").text())));
    for (std::string_view f : {"ADRES", "TRESC", "WYR_TOW", "USLUGI", "ZAKUP", "UBOCZNE", "WYNAGR_G", "WYDATKI",
                               "PUSTA", "UWAGI", "ROZRZAPK", "ZAP_TER", "ZAP_DAT", "ZAP_WART", "K16WART", "K16OPIS"})
        r.set(std::string(f), oper.get(f));
    return r;
}

// INS, ZEXPORT, ZUE and ZKRAJ are not filled from the record and keep the defaults of OperEntry.
OperEntry entry_from_record(const Record& d) {
    OperEntry e;
    auto text = [&](std::string_view k) { return d.get(k).text(); };
    auto num = [&](std::string_view k) { return d.get(k).number(); };
    e.ZDZIEN = text("DZIEN");
    e.ZNUMER = shown_number(text("NUMER"));
    e.ZNAZWA = text("NAZWA");
    e.ZADRES = text("ADRES");
    e.ZNR_IDENT = text("NR_IDENT");
    e.ZTRESC = text("TRESC");
    e.ZWYR_TOW = num("WYR_TOW");
    e.ZUSLUGI = num("USLUGI");
    e.ZZAKUP = num("ZAKUP");
    e.ZUBOCZNE = num("UBOCZNE");
    e.ZWYNAGR_G = num("WYNAGR_G");
    e.ZWYDATKI = num("WYDATKI");
    e.ZPUSTA = num("PUSTA");
    e.ZUWAGI = text("UWAGI");
    // A blank flag becomes "N", no payment control.
    e.ZROZRZAPK = RTRIM(text("ROZRZAPK")).empty() ? "N" : text("ROZRZAPK");
    e.ZZAP_TER = static_cast<int>(num("ZAP_TER").to_int());
    e.ZZAP_DAT = d.get("ZAP_DAT").date();
    e.ZZAP_WART = num("ZAP_WART");
    e.ZK16WART = num("K16WART");
    e.ZK16OPIS = text("K16OPIS");
    return e;
}

OperEntry entry_from_row(const dbf::Table& oper) { return entry_from_record(OPER_POBIERZDOK(oper)); }

// A VAT company adds half the tax to the value before the share is taken: 100 at rate 23 gives
// 111.50, and kind '2' takes 20% of it, 22.30. Kind '7' takes 75%, and any other kind the whole.
// Rounding happens once, at the end, so no step before it loses fractions to it.
Decimal fuel_cost(bool vat_company, const Decimal& value, const Decimal& rate, char kind) {
    Decimal base = value;
    if (vat_company) base = value + value * rate / Decimal(100) * Decimal::from_raw(5, 1);
    Decimal factor = 1;
    if (kind == '2') factor = Decimal::from_raw(2, 1);
    if (kind == '7') factor = Decimal::from_raw(75, 2);
    return (base * factor).round(2);
}

}  // namespace tvx::ledger
