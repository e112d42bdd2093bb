// Rate codes, the line arithmetic and the totals per rate.
#include <algorithm>

#include "base/xbase.h"
#include "invoices/invoices.h"

namespace tvx::invoices {

// Price and rate are not looked at, so a line with a price but no quantity, value or unit still
// counts as a continuation.
bool Line::continuation() const { return WARTOSC.is_zero() && ILOSC.is_zero() && ALLTRIM(JM).empty(); }

namespace {

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// Codes compare by value, so "08" lands in the same slot as "8". Zero is tested before the table
// rates, so a rate set to 0 never draws a zero code into its letter slot. The result 0 means an
// unknown code: rate_percent then uses 0 percent and line_totals leaves the line out.
char rate_slot(std::string_view code, const vat::Rates& r) {
    const std::string c = ALLTRIM(code);
    if (c == "ZW") return 'Z';
    if (c == "NP" || c == "PN" || c == "PU") return 'N';
    if (!all_digits(c)) return 0;
    const Decimal v = VAL(c);
    if (v.is_zero()) return '0';
    if (v == r.a) return 'A';
    if (v == r.b) return 'B';
    if (v == r.c) return 'C';
    if (v == r.d) return 'D';
    return 0;
}

Decimal rate_percent(std::string_view code, const vat::Rates& r) {
    switch (rate_slot(code, r)) {
        case 'A': return r.a;
        case 'B': return r.b;
        case 'C': return r.c;
        case 'D': return r.d;
        default: return Decimal(0);
    }
}

// Not a full inverse of rate_slot: PN and PU share slot 'N' with NP and come back as "NP".
std::string rate_code(char slot, const vat::Rates& r) {
    switch (slot) {
        case 'A': return PADR(ALLTRIM(STR(r.a, 2)), 2);
        case 'B': return PADR(ALLTRIM(STR(r.b, 1)), 2);
        case 'C': return PADR(ALLTRIM(STR(r.c, 1)), 2);
        case 'D': return PADR(ALLTRIM(STR(r.d, 1)), 2);
        case '0': return "0 ";
        case 'Z': return "ZW";
        default: return "NP";
    }
}

// Stricter than rate_slot, because the width counts too: with r.a 23 and r.b 8, "8" passes and
// "08" is refused, though both have slot 'B'.
bool VSTAWKAFN(std::string_view code, const vat::Rates& r) {
    const std::string c = ALLTRIM(code);
    if (c == "0" || c == "ZW" || c == "NP" || c == "PN" || c == "PU") return true;
    if (!all_digits(c)) return false;
    const Decimal v = VAL(c);
    if (c.size() == 2 && v == r.a && !r.a.is_zero()) return true;
    if (c.size() == 1)
        for (const Decimal& x : {r.b, r.c, r.d})
            if (v == x && !x.is_zero()) return true;
    return false;
}

std::string rate_refusal(const vat::Rates& r) {
    std::vector<std::string> codes;
    for (char slot : {'A', 'B', 'C', 'D'}) {
        const std::string c = ALLTRIM(rate_code(slot, r));
        if (VSTAWKAFN(c, r) && std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
    }
    for (const char* c : {"0", "ZW", "NP", "PN"}) codes.emplace_back(c);
    std::string out = "Nieznana stawka VAT. Wpisz: ";
    for (const std::string& c : codes) out += c + ", ";
    // Cuts the last ", " before the closing code; the four fixed codes keep the list from being
    // empty.
    return out.substr(0, out.size() - 2) + " lub PU";
}

namespace {

// The line's value, gross and VAT from its net price and quantity.
void line_from_net(Line& l, const Decimal& rate) {
    l.WARTOSC = (l.CENA * l.ILOSC).round(2);
    l.BRUTTO = rate > Decimal(0) ? (l.WARTOSC * (Decimal(1) + rate / Decimal(100))).round(2) : l.WARTOSC;
    // VAT is the difference of the two rounded amounts, so net plus VAT equals gross exactly: 3 x
    // 1.99 at 23 percent gives 5.97, 7.34 and 1.37.
    l.VATWART = l.BRUTTO - l.WARTOSC;
}

}  // namespace

Decimal VWARTOSCFN2(Line& l, int kind, const Decimal& gross_price, const vat::Rates& rates) {
    const Decimal rate = rate_percent(l.VAT, rates);
    const Decimal factor = Decimal(1) + rate / Decimal(100);
    if (kind == 4) {
        // A net price already entered is kept and the line stays untouched; only a zero CENA is
        // worked out from the gross price, so 123.00 at 23 percent gives 100.00.
        if (!l.CENA.is_zero()) return gross_price;
        l.CENA = rate > Decimal(0) ? Decimal::divide(gross_price, factor, 2) : gross_price;
        line_from_net(l, rate);
        return gross_price;
    }
    line_from_net(l, rate);
    return rate > Decimal(0) ? (l.CENA * factor).round(2) : l.CENA;
}

void VWARTOSCFN(Line& l) { l.WARTOSC = (l.ILOSC * l.CENA).round(2); }

RateTotals& RateTotals::operator-=(const RateTotals& o) {
    vat::for_each_slot<RateTotals>([&](const vat::Slot&, const vat::SlotMembers<RateTotals>& m) {
        this->*m.net -= o.*m.net;
        // A slot without a VAT or gross member has a null pointer here, which must not be
        // dereferenced.
        if (m.vat) this->*m.vat -= o.*m.vat;
        if (m.gross) this->*m.gross -= o.*m.gross;
    });
    RAZEM -= o.RAZEM;
    return *this;
}

RateTotals line_totals(const std::vector<Line>& lines, std::string_view wartransp, std::string_view splitpay,
                       const vat::Rates& rates) {
    static constexpr auto members = vat::slot_members<RateTotals>();
    RateTotals t;
    std::string reverse;
    for (const Line& l : lines) {
        const vat::Slot* slot = vat::slot_of(rate_slot(l.VAT, rates));
        if (!slot) continue;
        const vat::SlotMembers<RateTotals>& m = members[static_cast<size_t>(slot->id)];
        t.*m.net += l.WARTOSC;
        if (m.vat) t.*m.vat += l.VATWART;
        if (m.gross) t.*m.gross += l.BRUTTO;
        const std::string code = ALLTRIM(l.VAT);
        // With both codes on one invoice the last such line decides.
        if (slot->id == vat::SlotId::NotSubject && (code == "PN" || code == "PU")) reverse = code;
    }
    if (!reverse.empty()) t.ZSEK_CV7 = reverse;
    // Reverse charge wins: as "SP" the return would lose the reverse-charge net.
    else if (splitpay == "T") t.ZSEK_CV7 = "SP";
    // Unless "T" keeps the sums of the lines, VAT is worked out again from the net of each taxed
    // slot. Two lines of 1.02 at 23 percent carry 0.23 each, 0.46 together, while 2.04 taken at
    // once gives 0.47.
    if (wartransp != "T") {
        for (const vat::Slot& slot : vat::kTaxedSlots) {
            const vat::SlotMembers<RateTotals>& m = members[static_cast<size_t>(slot.id)];
            t.*m.vat = (t.*m.net * vat::rate_of(rates, slot.id) / Decimal(100)).round(2);
            t.*m.gross = t.*m.net + t.*m.vat;
        }
    }
    t.RAZEM = vat::net_sum(t);
    return t;
}

std::string document_number(std::string_view rach, int number, std::string_view year) {
    return std::string(ALLTRIM(rach)) + "-" + PADL(std::to_string(number), 5, '0') + "/" + std::string(year);
}

// line_rows seeks by this text, so the width of 8 must match the key of the lines' index.
std::string line_ident(int rec_no) { return STR(Decimal(rec_no), 8); }

Month FAKTURY_MCKSIEG(int choice, Month month) {
    return choice == 2 && month.number() > 1 ? Month(month.number() - 1) : month;
}

}  // namespace tvx::invoices
