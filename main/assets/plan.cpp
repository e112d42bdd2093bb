// The card record, its entry checks and the depreciation plan: one pure
// routine that every path plans through with its own starting point.
#include <algorithm>

#include "assets/assets.h"
#include "assets/errors.h"
#include "base/xbase.h"
#include "dbf/dbf.h"

namespace tvx::assets {

Error error(int code, std::string message, std::source_location where) {
    return Error(code, std::move(message), where);
}

// ---- the card ---------------------------------------------------------------

Card Card::fresh(const Date& today) {
    Card c;
    c.DATA_ZAK = today;
    return c;
}

Card Card::of(const dbf::Table& t) {
    Card c;
    c.REC_NO = static_cast<int>(t.number("REC_NO").to_int());
    c.NREWID = t.text("NREWID");
    c.NAZWA = t.text("NAZWA");
    c.OPIS = t.text("OPIS");
    c.KRST = t.text("KRST");
    c.DOWOD_ZAK = t.text("DOWOD_ZAK");
    c.ZRODLO = t.text("ZRODLO");
    c.NR_OT = t.text("NR_OT");
    c.NR_LT = t.text("NR_LT");
    c.DATA_ZAK = t.date("DATA_ZAK");
    c.DATA_LIK = t.date("DATA_LIK");
    c.DATA_SPRZ = t.date("DATA_SPRZ");
    c.WARTOSC = t.number("WARTOSC");
    c.WART_ULG = t.number("WART_ULG");
    c.STAWKA = t.number("STAWKA");
    c.WSPDEG = t.number("WSPDEG");
    c.VATZAKUP = t.number("VATZAKUP");
    c.VATODLI = t.number("VATODLI");
    c.VATKOROKR = static_cast<int>(t.number("VATKOROKR").to_int());
    c.WLASNOSC = t.text("WLASNOSC");
    c.PRZEZNACZ = t.text("PRZEZNACZ");
    c.SPOSOB = t.text("SPOSOB");
    c.VATSPRZ = PADR(t.text("VATSPRZ"), 1);
    return c;
}

// The sale is tested first because card_change copies a sale date into DATA_LIK, so a card sold
// that way has both dates filled and would otherwise read as liquidated.
char Card::disposal() const {
    if (!DATA_SPRZ.empty()) return 'Z';
    if (!DATA_LIK.empty()) return 'L';
    return ' ';
}

std::string Card::IDENT() const { return STR(Decimal(REC_NO), 5); }

namespace {

Status invalid(std::string message) { return error(kErrInvalid, std::move(message)); }

bool one_of(std::string_view value, std::initializer_list<std::string_view> letters) {
    const std::string v = ALLTRIM(value);
    return std::any_of(letters.begin(), letters.end(), [&](std::string_view l) { return v == l; });
}

}  // namespace

// Tests one field at a time, so it can be used on a card that is still incomplete. DATA_SPRZ,
// VATSPRZ and DATA_LIK are tested just when `disposal` holds the letter they belong to, and a
// field without a case passes.
Status check_card_field(CardField field, const Card& c, std::string_view disposal) {
    const std::string kind = ALLTRIM(disposal);
    switch (field) {
        case CardField::NAZWA:
            if (ALLTRIM(c.NAZWA).empty()) return invalid("Nazwa środka trwałego nie może być pusta");
            break;
        case CardField::STAWKA:
            if (c.STAWKA < Decimal(0) || c.STAWKA > *Decimal::parse("999.99"))
                return invalid("Stawka amortyzacji musi wynosić od 0,00 do 999,99");
            break;
        case CardField::WARTOSC:
            if (c.WARTOSC <= Decimal(0)) return invalid("Wartość zakupu musi być większa od zera");
            break;
        case CardField::WART_ULG:
            if (c.WART_ULG < Decimal(0) || c.WART_ULG > c.WARTOSC)
                return invalid("Wartość ulgi musi wynosić od 0 do wartości zakupu");
            break;
        case CardField::WLASNOSC:
            if (!one_of(c.WLASNOSC, {"W", "O"})) return invalid(std::string(kHintWlasnosc));
            break;
        case CardField::PRZEZNACZ:
            if (!one_of(c.PRZEZNACZ, {"P", "N"})) return invalid(std::string(kHintPrzeznacz));
            break;
        case CardField::SPOSOB:
            if (!one_of(c.SPOSOB, {"L", "D", "J"})) return invalid(std::string(kHintSposob));
            break;
        case CardField::WSPDEG:
            if (c.WSPDEG < *Decimal::parse("0.01") || c.WSPDEG > *Decimal::parse("9.99"))
                return invalid("Współczynnik degresji musi wynosić od 0,01 do 9,99");
            break;
        case CardField::VATODLI:
            if (c.VATODLI > c.VATZAKUP) return invalid("VAT odliczony nie może być większy od naliczonego");
            break;
        case CardField::VATKOROKR:
            if (c.VATKOROKR != 1 && c.VATKOROKR != 5 && c.VATKOROKR != 10) return invalid(std::string(kHintOkres));
            break;
        case CardField::DISPOSAL:
            if (!one_of(disposal, {"", "Z", "L"})) return invalid(std::string(kHintZbycie));
            break;
        case CardField::DATA_SPRZ:
            if (kind == "Z" && c.DATA_SPRZ.empty()) return invalid("Wpisz pełną datę zbycia");
            break;
        case CardField::VATSPRZ:
            if (kind == "Z" && !one_of(c.VATSPRZ, {"O", "Z"})) return invalid(std::string(kHintVatSprz));
            break;
        case CardField::DATA_LIK:
            if (kind == "L" && c.DATA_LIK.empty()) return invalid("Wpisz pełną datę likwidacji");
            break;
        case CardField::DATA_ZAK:
            if (c.DATA_ZAK.empty()) return invalid("Wpisz datę przyjęcia środka trwałego");
            break;
        default: break;
    }
    return {};
}

// The disposal letter comes from the dates themselves, so a card with a sale date must also have a
// valid VATSPRZ. Purchase data are tested for a new card alone, since card_change does not write
// them, and WSPDEG just for method D.
Status check_card(const Card& c, bool is_new) {
    const std::string kind(1, c.disposal());
    for (CardField f : {CardField::NAZWA, CardField::WLASNOSC, CardField::PRZEZNACZ, CardField::VATODLI,
                        CardField::VATKOROKR, CardField::DATA_SPRZ, CardField::VATSPRZ, CardField::DATA_LIK})
        TRYV(check_card_field(f, c, kind));
    if (is_new) {
        for (CardField f :
             {CardField::DATA_ZAK, CardField::STAWKA, CardField::WARTOSC, CardField::WART_ULG, CardField::SPOSOB})
            TRYV(check_card_field(f, c, kind));
        if (ALLTRIM(c.SPOSOB) == "D") TRYV(check_card_field(CardField::WSPDEG, c, kind));
    }
    return {};
}

// Gives the word without its first letter, which the code letter itself supplies: "W" and "łasny"
// read as "Własny". An unknown letter or field gives an empty string.
std::string coded_word(CardField field, std::string_view letter) {
    const std::string l = ALLTRIM(letter);
    switch (field) {
        case CardField::WLASNOSC: return l == "W" ? "łasny" : l == "O" ? "bcy" : "";
        case CardField::PRZEZNACZ: return l == "P" ? "rodukcyj." : l == "N" ? "ieproduk." : "";
        case CardField::SPOSOB: return l == "L" ? "iniowo" : l == "J" ? "ednorazowo" : l == "D" ? "egresywnie" : "";
        case CardField::DISPOSAL: return l == "Z" ? "bycie" : l == "L" ? "ikwidacja" : "";
        case CardField::VATSPRZ: return l == "Z" ? "wo" : l == "O" ? "po" : "";
        default: return "";
    }
}

// ---- the plan ------------------------------------------------------------------

PlanRow PlanRow::of(const dbf::Table& t) {
    PlanRow r;
    r.ROK = static_cast<int>(VAL(t.text("ROK")).to_int());
    r.WART_POCZ = t.number("WART_POCZ");
    r.PRZEL = t.number("PRZEL");
    r.WART_MOD = t.number("WART_MOD");
    r.WART_AKT = t.number("WART_AKT");
    r.UMORZ_AKT = t.number("UMORZ_AKT");
    r.STAWKA = t.number("STAWKA");
    r.WSPDEG = t.number("WSPDEG");
    r.LINIOWO = t.number("LINIOWO");
    r.DEGRES = t.number("DEGRES");
    static const char* const kMonths[12] = {"MC01", "MC02", "MC03", "MC04", "MC05", "MC06",
                                            "MC07", "MC08", "MC09", "MC10", "MC11", "MC12"};
    for (size_t i = 0; i < 12; ++i) r.MC[i] = t.number(kMonths[i]);
    r.ODPIS_ROK = t.number("ODPIS_ROK");
    r.ODPIS_SUM = t.number("ODPIS_SUM");
    return r;
}

namespace {

Decimal round2(const Decimal& d) { return d.round(2); }

}  // namespace

// J takes the year's opening value in one amount, and letters other than J and D are linear. D
// takes the larger of the two yearly amounts, so it passes to linear once the degressive one falls
// below: with L 1200.00, D 2400.00 gives 200.00 a month and D 960.00 gives 100.00.
Decimal monthly_amount(char method, const Decimal& L, const Decimal& D, const Decimal& opening) {
    switch (method) {
        case 'J': return opening;
        case 'D': return Decimal::divide(L >= D ? L : D, Decimal(12), 2);
        default: return Decimal::divide(L, Decimal(12), 2);
    }
}

// Builds one row per year until the value is written off. P is the value at the start of the year,
// A the same after factor and changes, U the write-off up to the start of the year, R the
// write-off of the year and T the total so far, so T equals U + R when a row is stored.
Result<std::vector<PlanRow>> plan(const PlanStart& s) {
    std::vector<PlanRow> rows;
    const Decimal hundred(100);
    Decimal P = round2(s.opening), F = s.factor, MOD = round2(s.changes);
    Decimal A = round2(P * F + MOD), U = round2(s.accumulated);
    Decimal R, T = U;
    // Months before the start month are already settled: their amounts are kept and counted into R
    // and T. Month 13 keeps the whole year and starts calculating in the next.
    for (int m = 1; m < std::min(s.month, 13); ++m) R += s.kept[static_cast<size_t>(m - 1)];
    T += R;
    int year = s.year, start = std::clamp(s.month, 1, 13);
    bool first = true;
    for (;;) {
        if (year > 9999) return error(kErrPastYear9999, std::string(kMsgPast9999));
        PlanRow row;
        row.ROK = year;
        row.WART_POCZ = P;
        row.PRZEL = F;
        row.WART_MOD = MOD;
        row.WART_AKT = A;
        row.UMORZ_AKT = U;
        row.STAWKA = s.rate;
        row.WSPDEG = s.degressive;
        row.LINIOWO = Decimal::divide(A * s.rate, hundred, 2);
        // The degressive base is what was left at the start of the year, so the amount holds for
        // the whole year. With A 12000.00, U 4800.00, a rate of 20 and a factor of 2, LINIOWO is
        // 2400.00 and DEGRES 2880.00.
        row.DEGRES = Decimal::divide((A - U) * s.rate * s.degressive, hundred, 2);
        // A given monthly amount applies to the first year; later years go back to the method.
        const bool own_amount = first && s.monthly.has_value();
        const Decimal M = own_amount ? round2(*s.monthly) : monthly_amount(s.method, row.LINIOWO, row.DEGRES, P);
        if (first)
            for (int m = 1; m < start; ++m) row.MC[static_cast<size_t>(m - 1)] = s.kept[static_cast<size_t>(m - 1)];
        bool finished = false;
        for (int m = start; m <= 12 && !finished; ++m) {
            Decimal& month = row.MC[static_cast<size_t>(m - 1)];
            // A relief takes the place of the ordinary amount in the start month, even when it is
            // zero. With A 1200.00, a linear rate of 20, a start in March and zero relief, March
            // gets 0.00 and April to December 20.00 each, 180.00 for the year.
            if (first && m == start && s.relief) {
                month = round2(*s.relief);
                finished = month == A;
            } else {
                // A month that finds nothing left ends the plan as well: with a
                // zero or negative amount the comparison alone would never end it.
                const Decimal rest = A - T;
                // An amount larger than the rest is cut to it: a rest of 15.00 with M 20.00 books
                // 15.00. When the two are equal the full amount is booked and the month after
                // closes the plan with 0.00. A rest below zero is booked as a negative month,
                // which brings T down to A.
                finished = M > rest || rest.is_zero();
                month = finished ? rest : M;
            }
            R += month;
            T += month;
        }
        row.ODPIS_ROK = R;
        row.ODPIS_SUM = T;
        rows.push_back(row);
        if (finished) return rows;
        // A whole year at the method's amount that wrote nothing off leaves
        // the next year exactly as this one: the plan would never end.
        if (start == 1 && R.is_zero() && !own_amount) return error(kErrEndless, std::string(kMsgEndless));
        // A already contains the factor and the changes, so they are reset to 1 and 0; otherwise
        // the next year would apply them again.
        P = A;
        F = 1;
        MOD = 0;
        U = T;
        R = 0;
        // Later years begin in January, which the endless test relies on: a purchase in December
        // with zero relief writes nothing off in its first year and may still go on.
        start = 1;
        first = false;
        ++year;
    }
}

PlanStart new_card_plan(const Card& c) {
    PlanStart s;
    s.year = c.DATA_ZAK.year();
    s.month = c.DATA_ZAK.month();
    s.opening = c.WARTOSC;
    // PADR makes sure there is a first character; a blank method then counts as linear in
    // monthly_amount.
    s.method = PADR(c.SPOSOB, 1)[0];
    s.rate = c.STAWKA;
    s.degressive = c.WSPDEG;
    // Set even when the relief is zero, which makes the ordinary amounts start in the month after
    // purchase. J gets no relief here, so its amount falls in the purchase month itself.
    if (s.method != 'J') s.relief = c.WART_ULG;
    return s;
}

}  // namespace tvx::assets
