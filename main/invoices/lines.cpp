// Rate codes, the line arithmetic and the totals per rate.
#include "base/xbase.h"
#include "invoices/invoices.h"

namespace tvx::invoices {

bool Line::continuation() const { return WARTOSC.is_zero() && ILOSC.is_zero() && ALLTRIM(JM).empty(); }

namespace {

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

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

namespace {

// The line's value, gross and VAT from its net price and quantity.
void line_from_net(Line& l, const Decimal& rate) {
    l.WARTOSC = (l.CENA * l.ILOSC).round(2);
    l.BRUTTO = rate > Decimal(0) ? (l.WARTOSC * (Decimal(1) + rate / Decimal(100))).round(2) : l.WARTOSC;
    l.VATWART = l.BRUTTO - l.WARTOSC;
}

}  // namespace

Decimal VWARTOSCFN2(Line& l, int kind, const Decimal& gross_price, const vat::Rates& rates) {
    const Decimal rate = rate_percent(l.VAT, rates);
    const Decimal factor = Decimal(1) + rate / Decimal(100);
    if (kind == 4) {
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
    ZWARTZW -= o.ZWARTZW;
    ZWART08 -= o.ZWART08;
    ZWART00 -= o.ZWART00;
    ZWART07 -= o.ZWART07;
    ZWART02 -= o.ZWART02;
    ZWART22 -= o.ZWART22;
    ZWART12 -= o.ZWART12;
    ZVAT07 -= o.ZVAT07;
    ZVAT02 -= o.ZVAT02;
    ZVAT22 -= o.ZVAT22;
    ZVAT12 -= o.ZVAT12;
    ZBRUT07 -= o.ZBRUT07;
    ZBRUT02 -= o.ZBRUT02;
    ZBRUT22 -= o.ZBRUT22;
    ZBRUT12 -= o.ZBRUT12;
    RAZEM -= o.RAZEM;
    return *this;
}

RateTotals line_totals(const std::vector<Line>& lines, std::string_view wartransp, std::string_view splitpay,
                       const vat::Rates& rates) {
    RateTotals t;
    std::string reverse;
    for (const Line& l : lines) {
        const std::string code = ALLTRIM(l.VAT);
        switch (rate_slot(l.VAT, rates)) {
            case 'Z': t.ZWARTZW += l.WARTOSC; break;
            case 'N':
                t.ZWART08 += l.WARTOSC;
                if (code == "PN" || code == "PU") reverse = code;
                break;
            case '0': t.ZWART00 += l.WARTOSC; break;
            case 'B':
                t.ZWART07 += l.WARTOSC;
                t.ZVAT07 += l.VATWART;
                t.ZBRUT07 += l.BRUTTO;
                break;
            case 'C':
                t.ZWART02 += l.WARTOSC;
                t.ZVAT02 += l.VATWART;
                t.ZBRUT02 += l.BRUTTO;
                break;
            case 'A':
                t.ZWART22 += l.WARTOSC;
                t.ZVAT22 += l.VATWART;
                t.ZBRUT22 += l.BRUTTO;
                break;
            case 'D':
                t.ZWART12 += l.WARTOSC;
                t.ZVAT12 += l.VATWART;
                t.ZBRUT12 += l.BRUTTO;
                break;
            default: break;
        }
    }
    if (!reverse.empty()) t.ZSEK_CV7 = reverse;
    // Reverse charge wins: as "SP" the return would lose the reverse-charge net.
    else if (splitpay == "T") t.ZSEK_CV7 = "SP";
    if (wartransp != "T") {
        const auto per_rate = [](const Decimal& net, const Decimal& rate, Decimal& vat, Decimal& gross) {
            vat = (net * rate / Decimal(100)).round(2);
            gross = net + vat;
        };
        per_rate(t.ZWART22, rates.a, t.ZVAT22, t.ZBRUT22);
        per_rate(t.ZWART07, rates.b, t.ZVAT07, t.ZBRUT07);
        per_rate(t.ZWART02, rates.c, t.ZVAT02, t.ZBRUT02);
        per_rate(t.ZWART12, rates.d, t.ZVAT12, t.ZBRUT12);
    }
    t.RAZEM = t.ZWARTZW + t.ZWART08 + t.ZWART00 + t.ZWART07 + t.ZWART02 + t.ZWART22 + t.ZWART12;
    return t;
}

std::string document_number(std::string_view rach, int number, std::string_view year) {
    return std::string(ALLTRIM(rach)) + "-" + PADL(std::to_string(number), 5, '0') + "/" + std::string(year);
}

std::string line_ident(int rec_no) { return STR(Decimal(rec_no), 8); }

std::string FAKTURY_MCKSIEG(int choice, std::string_view month) {
    const int m = static_cast<int>(VAL(month).to_int());
    return PADL(std::to_string(choice == 2 && m > 1 ? m - 1 : m), 2);
}

}  // namespace tvx::invoices
