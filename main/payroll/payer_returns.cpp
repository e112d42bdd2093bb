/*
 * Turns a company's pay cards, contracts and manual corrections into the monthly cells of the
 * PIT-4R and PIT-8AR returns, and prepares the payer's identity fields and the title of the tax
 * payment. gather_return_data reads the tables once into a ReturnData; PIT4R_months and
 * PIT8AR_months then sort its amounts into months without touching a table, and the two _values
 * functions turn those months into named form cells. Computed amounts and corrections stay in
 * separate fields until the cells are formed. store_correction writes straight to the table, so
 * data gathered earlier does not show the change until it is gathered again. Arrays by month are
 * indexed 1 to 12 and leave element 0 unused.
 */
#include "payroll/payer_returns.h"

#include <set>

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "incometax/advance.h"
#include "payroll/errors.h"
#include "payroll/table_rows.h"

namespace tvx::payroll {

namespace {

// Two digits with a leading zero, "03" for March; the form cell names end with this text.
std::string two(int m) { return STRZERO(Decimal(m), 2); }
std::string text_of(const Record& r, const char* field) { return ALLTRIM(r.get(field).text()); }

// "2024" and the month "03" spread out with blanks, as the forms show them.
std::string spread(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The blank goes before each character except the first, so "2024" becomes "2 0 2 4" with
        // nothing trailing.
        if (i) out += ' ';
        out += text[i];
    }
    return out;
}

// Rounds to no decimals, for the remuneration of the payer and for the tax left after it in
// PIT-4R.
Decimal whole(const Decimal& v) { return v.round(0); }

// Ties each table field to its member, so read_corrections can fill the record in one loop. A new
// correction needs a pair here and also a line in the function that copies it into its month.
const std::pair<const char*, Decimal Corrections::*> kCorrectionFields[] = {
    {"P4IL_POD", &Corrections::P4IL_POD},     {"P4SUM_ZAL", &Corrections::P4SUM_ZAL},
    {"P4NALZAL33", &Corrections::P4NALZAL33}, {"P4OGRZAL", &Corrections::P4OGRZAL},
    {"P4OGRZAL33", &Corrections::P4OGRZAL33}, {"P4DODZAL", &Corrections::P4DODZAL},
    {"P4NADZWR", &Corrections::P4NADZWR},     {"P4PFRON", &Corrections::P4PFRON},
    {"P4AKTYW", &Corrections::P4AKTYW},       {"P4ZAL13", &Corrections::P4ZAL13},
    {"P4POTRAC", &Corrections::P4POTRAC},     {"P4WYNAGR", &Corrections::P4WYNAGR},
    {"P8ZLECRY", &Corrections::P8ZLECRY},     {"P8ZLECIN", &Corrections::P8ZLECIN},
    {"P8POTRAC", &Corrections::P8POTRAC},     {"P8WYNAGR", &Corrections::P8WYNAGR},
};

}  // namespace

// Months without a row keep recno 0, which the callers take as "no corrections".
Result<std::array<Corrections, 13>> read_corrections(dbf::Table& t, std::string_view company) {
    std::array<Corrections, 13> out{};
    const std::string firma = PADL(company, 3);
    TRYV(detail::each_row(
        t, "suma_mc", "+" + firma, [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma; },
        [&](const dbf::Table& r) {
            const int m = static_cast<int>(VAL(r.get("MC").text()).to_int());
            // A blank or odd MC falls outside 1 to 12 and is ignored. The recno test keeps the
            // first row of a month and drops later ones.
            if (m < 1 || m > 12 || out[static_cast<size_t>(m)].recno != 0) return;
            Corrections& c = out[static_cast<size_t>(m)];
            c.recno = r.recno();
            for (const auto& [name, member] : kCorrectionFields) c.*member = r.number(name);
        }));
    return out;
}

// Changes one field of the month's record, creating the record when there is none. Neither the
// field name nor the month is checked here, so the caller must pass a valid field of the table and
// a month from 1 to 12.
Status store_correction(dbf::Table& t, std::string_view company, int month, std::string_view field,
                        const Decimal& value, const RecordLock& lock, const AppendLock& append) {
    const std::string firma = PADL(company, 3);
    uint32_t row = 0;
    TRYV(detail::each_row(
        t, "suma_mc", "+" + firma, [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma; },
        [&](const dbf::Table& r) {
            // Picks the first row of the month, as read_corrections does, so the stored value is
            // the one read back.
            if (row == 0 && VAL(r.get("MC").text()).to_int() == month) row = r.recno();
        }));
    // Record numbers start at 1, so 0 stands for "not found".
    if (row == 0) {
        // A caller's `append` replaces the locking and appending below. It must leave the table
        // standing on the new record, because recno() is taken from there.
        if (append) TRYV(append(t));
        else {
            // Only a shared table needs the lock. When it is refused, the function returns before
            // anything is added.
            if (!t.exclusive() && !t.lock_append()) return Error(kErrBusy, "Zbiór SUMA_MC jest zajęty");
            TRYV(t.append_blank());
        }
        row = t.recno();
        // The writes run inside a lambda so that a failing one ends just the lambda; its status is
        // kept until the lock has been released. A direct return from here would leave the table
        // locked.
        Status st = [&]() -> Status {
            TRYV(t.put("DEL", Value("+")));
            TRYV(t.put("FIRMA", Value(firma)));
            // Written right-aligned, " 3" for March; the searches read it through VAL, which does
            // not mind the blank.
            TRYV(t.put("MC", Value(STR(Decimal(month), 2))));
            TRYV(t.put(field, Value(value)));
            return t.flush();
        }();
        if (!t.exclusive()) t.unlock_all();
        TRYV(st);
        return t.commit();
    }
    // An existing record gets this single field and keeps its other corrections.
    TRYV(write_fields(t, row, Record{{std::string(field), Value(value)}}, lock));
    return t.commit();
}

// Persons are read first because the employment periods are attached to them. The result holds
// copies, so the tables may move on afterwards.
Result<ReturnData> gather_return_data(const ReturnTables& t, std::string_view company) {
    ReturnData d;
    const std::string firma = PADL(company, 3);
    auto ours = [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma; };
    // Periods refer to a person by ID and cards by the ident text, so this map leads from one to
    // the other.
    std::map<int64_t, std::string> by_id;
    TRYV(detail::each_row(*t.prac, "prac", "+" + firma, ours, [&](const dbf::Table& r) {
        Person p = read_person(r);
        const std::string ident = person_ident(p.REC_NO);
        by_id[p.ID] = ident;
        d.persons[ident] = std::move(p);
    }));
    // This table may be left out. Periods whose person is not in the company's list are passed
    // over.
    if (t.prac_hz) {
        TRYV(detail::each_row(*t.prac_hz, "prac_hz", "+" + firma, ours, [&](const dbf::Table& r) {
            const auto who = by_id.find(r.number("PRACID").to_int());
            if (who != by_id.end())
                d.persons[who->second].periods.push_back({r.date("DATA_PRZY"), r.date("DATA_ZWOL")});
        }));
    }
    TRYV(detail::each_row(*t.etaty, "etaty", "+" + firma, ours, [&](const dbf::Table& r) {
        ReturnCard c;
        // Not trimmed, since it has to equal the text from person_ident that keys `persons`.
        c.ident = r.get("IDENT").text();
        c.month = static_cast<int>(VAL(r.get("MC").text()).to_int());
        c.DO_WYPLATY = r.number("DO_WYPLATY");
        c.BRUT_RAZEM = r.number("BRUT_RAZEM");
        c.WAR_PSUM = r.number("WAR_PSUM");
        c.PODATEK = r.number("PODATEK");
        c.ZUS_PODAT = r.number("ZUS_PODAT");
        c.DO_PIT4 = ALLTRIM(r.get("DO_PIT4").text());
        // Element 0 comes from field PIT4RC4 and element 4 from PIT4RC8; PIT4R_months relies on
        // this order.
        for (int i = 0; i < 5; ++i) c.PIT4RC[static_cast<size_t>(i)] = r.number("PIT4RC" + std::to_string(i + 4));
        d.cards.push_back(std::move(c));
    }));
    // Contracts are kept by person; every live one of the company is read.
    TRYV(detail::each_row(*t.umowy, "umowy1", "+" + firma, ours, [&](const dbf::Table& r) {
        // TYTUL is trimmed because the month functions compare it with whole texts such as "1" and
        // "10".
        d.contracts.push_back(
            {r.get("IDENT").text(), r.date("DATA_WYP"), ALLTRIM(r.get("TYTUL").text()), r.number("PODATEK")});
    }));
    if (t.suma_mc) d.corrections = TRY(read_corrections(*t.suma_mc, company));
    return d;
}

// Fills the months in three steps: cards, contracts, then the taxpayer counts with the
// corrections.
Pit4Year PIT4R_months(const ReturnData& data, int year) {
    Pit4Year y{};
    // A set of idents per month, so a person with two cards in one month counts as one taxpayer.
    std::array<std::set<std::string>, 13> taxpayers;
    const std::string year_text = std::to_string(year);
    // One pass over the cards: each counts in its own month and pays its tax
    // in its PIT-4 month; both only when it takes part in that month.
    for (const ReturnCard& c : data.cards) {
        // A card may have no matching person; it then takes part through its amounts alone, as
        // employment cannot be checked.
        const auto who = data.persons.find(c.ident);
        const Person* p = who == data.persons.end() ? nullptr : &who->second;
        // One non-zero amount is enough to make the card count, whether or not the person was
        // employed in the month.
        const bool something =
            !c.DO_WYPLATY.is_zero() || !(c.BRUT_RAZEM - c.WAR_PSUM).is_zero() || !c.PODATEK.is_zero();
        auto takes_part = [&](int m) { return something || (p && p->STATUS != "Z" && PRAC_HZ_AKTYWNY(*p, m, year)); };
        if (c.month >= 1 && c.month <= 12) {
            Pit4Month& row = y[static_cast<size_t>(c.month)];
            // These five amounts are added without the takes_part test, which governs just the
            // taxpayer count and the tax.
            row.OGRZAL += c.PIT4RC[0];
            row.OGRZAL32 += c.PIT4RC[1];
            row.DODZAL += c.PIT4RC[2];
            row.NADZWR += c.PIT4RC[3];
            row.PFRON += c.PIT4RC[4];
            if (takes_part(c.month)) taxpayers[static_cast<size_t>(c.month)].insert(c.ident);
        }
        // DO_PIT4 is the year and month as six digits. A February card with "202403" counts its
        // person in February but adds its tax to March 2024; a blank or another year adds no tax.
        if (c.DO_PIT4.size() == 6 && c.DO_PIT4.compare(0, 4, year_text) == 0) {
            const int m = static_cast<int>(VAL(c.DO_PIT4.substr(4, 2)).to_int());
            if (m >= 1 && m <= 12 && takes_part(m)) y[static_cast<size_t>(m)].NALZAL += c.PODATEK + c.ZUS_PODAT;
        }
    }
    for (const ReturnContract& c : data.contracts) {
        // Contracts belong to the month of their payout date, and one without such a date is left
        // out.
        if (c.DATA_WYP.empty() || c.DATA_WYP.year() != year) continue;
        Pit4Month& row = y[static_cast<size_t>(c.DATA_WYP.month())];
        // The title code chooses the cell. Codes 8 and 10 are skipped because PIT8AR_months takes
        // them; a code not named here, a blank one included, ends up in ZAL13.
        if (c.TYTUL == "1") row.AKTYW += c.PODATEK;
        else if (c.TYTUL == "2" || c.TYTUL == "3" || c.TYTUL == "4") row.NALZAL33 += c.PODATEK;
        else if (c.TYTUL != "8" && c.TYTUL != "10") row.ZAL13 += c.PODATEK;
    }
    for (int m = 1; m <= 12; ++m) {
        Pit4Month& row = y[static_cast<size_t>(m)];
        // Set before the test for corrections, so the count stands in months that have none.
        row.ILPOD = Decimal(static_cast<long long>(taxpayers[static_cast<size_t>(m)].size()));
        const Corrections& k = data.corrections[static_cast<size_t>(m)];
        if (k.recno == 0) continue;
        row.ILPODU = k.P4IL_POD;
        row.NALZALU = k.P4SUM_ZAL;
        row.NALZAL33U = k.P4NALZAL33;
        row.OGRZALU = k.P4OGRZAL;
        row.OGRZAL32U = k.P4OGRZAL33;
        row.DODZALU = k.P4DODZAL;
        row.NADZWRU = k.P4NADZWR;
        row.PFRONU = k.P4PFRON;
        row.AKTYWU = k.P4AKTYW;
        row.ZAL13U = k.P4ZAL13;
        // Used by `cells` as a percentage, unlike the fields above, which are added to computed
        // amounts.
        row.WYNAGR = k.P4POTRAC;
    }
    return y;
}

namespace {

// The cells of a month, each computed plus its correction.
struct Pit4Cells {
    Decimal Z1A, Z1B, Z2, Z3, Z4, Z5, Z6, Z7, Z8, Z9, Z10, Z11, Z12, Z13;
};

// The order of the steps matters: Z3 needs Z1B, Z2, Z9 and Z10, and Z11 to Z13 each build on the
// cells before them.
Pit4Cells cells(const Pit4Month& r) {
    Pit4Cells z;
    z.Z1A = r.ILPOD + r.ILPODU;
    z.Z1B = r.NALZAL + r.NALZALU;
    z.Z2 = r.NALZAL33 + r.NALZAL33U;
    z.Z4 = r.OGRZAL + r.OGRZALU;
    z.Z5 = r.OGRZAL32 + r.OGRZAL32U;
    z.Z6 = r.DODZAL + r.DODZALU;
    z.Z7 = r.NADZWR + r.NADZWRU;
    z.Z8 = r.PFRON + r.PFRONU;
    z.Z9 = r.AKTYW + r.AKTYWU;
    z.Z10 = r.ZAL13 + r.ZAL13U;
    // With Z3 of 1000, nothing in Z5 and Z6, 200 in Z4 and 100 in Z8, Z11 below becomes 700. When
    // the deductions exceed the tax it stops at zero.
    z.Z3 = z.Z1B + z.Z2 + z.Z10 + z.Z9;
    // The refunds lower the tax to transfer as the limited tax and the fund's part do.
    z.Z11 = std::max(Decimal(0), z.Z3 + z.Z5 + z.Z6 - (z.Z4 + z.Z7 + z.Z8));
    // The payer's share, rounded to whole units: 0.3 percent of 700 is 2.10, so Z12 is 2 and Z13
    // is 698.
    z.Z12 = whole(z.Z11 * r.WYNAGR / Decimal(100));
    z.Z13 = whole(std::max(Decimal(0), z.Z11 - z.Z12));
    return z;
}

}  // namespace

// Names each cell by its code and the two-digit month: "Z1A03" is Z1A of March. Empty months are
// set too, as zeros.
Record PIT4R_values(const Pit4Year& y) {
    Record v;
    // Matched by position with `values` below, so a cell added to one list must go into the other
    // at the same place.
    const char* names[] = {"Z1A", "Z1B", "Z2", "Z3", "Z4", "Z5", "Z6", "Z7", "Z8", "Z9", "Z10", "Z11", "Z12", "Z13"};
    for (size_t i = 0; i < std::size(names); ++i)
        for (int m = 1; m <= 12; ++m) {
            const Pit4Cells z = cells(y[static_cast<size_t>(m)]);
            const Decimal values[] = {z.Z1A, z.Z1B, z.Z2, z.Z3,  z.Z4,  z.Z5,  z.Z6,
                                      z.Z7,  z.Z8,  z.Z9, z.Z10, z.Z11, z.Z12, z.Z13};
            v.set(std::string(names[i]) + two(m), Value(values[i]));
        }
    return v;
}

// Works out the share for a percentage that is not stored yet. The base has the same terms as Z11
// but is not held at zero, so it can come out negative.
Decimal PIT4R_remuneration(const Pit4Month& m, const Decimal& percent) {
    const Pit4Cells z = cells(m);
    return whole(percent / Decimal(100) * (z.Z1B + z.Z2 + z.Z5 + z.Z6 + z.Z9 + z.Z10 - (z.Z4 + z.Z7 + z.Z8)));
}

// Takes just the contracts with title codes 8 and 10, those PIT4R_months passes over; the pay
// cards play no part.
Pit8Year PIT8AR_months(const ReturnData& data, int year) {
    Pit8Year y{};
    for (const ReturnContract& c : data.contracts) {
        if (c.DATA_WYP.empty() || c.DATA_WYP.year() != year) continue;
        Pit8Month& row = y[static_cast<size_t>(c.DATA_WYP.month())];
        if (c.TYTUL == "8") row.ZLECRYCZ += c.PODATEK;
        else if (c.TYTUL == "10") row.NALZAL += c.PODATEK;
    }
    for (int m = 1; m <= 12; ++m) {
        const Corrections& k = data.corrections[static_cast<size_t>(m)];
        Pit8Month& row = y[static_cast<size_t>(m)];
        // Months without a correction record keep their computed tax, and a percentage of zero.
        if (k.recno == 0) continue;
        row.ZLECIN = k.P8ZLECRY;
        row.ZLECINU = k.P8ZLECIN;
        row.POTRAC = k.P8POTRAC;
    }
    return y;
}

Record PIT8AR_values(const Pit8Year& y) {
    Record v;
    // Indexed by cell number, then month; row 0 and column 0 stay unused so that the numbers match
    // the form names.
    std::array<std::array<Decimal, 13>, 7> z{};
    for (int m = 1; m <= 12; ++m) {
        const Pit8Month& r = y[static_cast<size_t>(m)];
        const size_t i = static_cast<size_t>(m);
        // This cell has no computed part: its value comes wholly from the correction record.
        z[1][i] = r.ZLECIN;
        z[2][i] = r.ZLECRYCZ + r.ZLECINU;
        z[6][i] = r.NALZAL;
        // Cell 6 is filled before cell 3 because it is part of that sum.
        z[3][i] = z[1][i] + z[2][i] + z[6][i];
        // With 1000 in cell 3 and 0.3 percent the share is 3, which leaves 997 in cell 5.
        z[4][i] = whole(r.POTRAC / Decimal(100) * z[3][i]);
        z[5][i] = z[3][i] - z[4][i];
    }
    // The name joins cell and month without a separator: "Z103" is cell 1 of March.
    for (size_t n = 1; n <= 6; ++n)
        for (int m = 1; m <= 12; ++m) v.set("Z" + std::to_string(n) + two(m), Value(z[n][static_cast<size_t>(m)]));
    return v;
}

// Same base as cell 3 of PIT8AR_values, with the caller's percentage in place of the stored one.
Decimal PIT8AR_remuneration(const Pit8Month& m, const Decimal& percent) {
    return whole(percent / Decimal(100) * (m.ZLECIN + m.ZLECRYCZ + m.ZLECINU + m.NALZAL));
}

// Collects the payer's fields from the company record for a legal entity, otherwise from the owner
// chosen in it. The checks run in a fixed order, owners, signer, then tax office, and the first
// one to fail decides the message.
Result<Record> payer_identity(const Record& firma, dbf::Table& spolka, dbf::Table& urzedy, std::string_view company,
                              int year, int month) {
    const std::string key = PADL(company, 3);
    Record owner;
    bool any_owner = false;
    const std::string wanted = text_of(firma, "NAZWISKO");
    TRYV(detail::each_row(
        spolka, "spolka", "+" + key, [&](const dbf::Table& r) { return r.get("FIRMA").text() == key; },
        [&](const dbf::Table& r) {
            // Noted for each row, so that "no owners entered" can be told from "the chosen owner
            // was not found".
            any_owner = true;
            // The first owner with the chosen name is copied field by field, because its values
            // are needed after the walk has gone past the row.
            if (owner.empty() && ALLTRIM(r.get("NAZ_IMIE").text()) == wanted)
                for (const auto& f : r.structure()) owner.set(f.name, r.get(f.name));
        }));
    // Asked of legal entities too, although their own fields come from the company record.
    if (!any_owner) return Error(kErrNoOwners, " Proszę wpisać właścicieli firmy w odpowiedniej funkcji ");
    const bool legal = firma.get("SPOLKA").logical();
    if (!legal && owner.empty())
        return Error(kErrNoSigner, "Proszę wybrać nazwisko pełnomocnika lub właściciela w informacji o firmie.");
    const Record& who = legal ? firma : owner;
    // SKARB is the record number of the office in `urzedy`; 0 means none was chosen.
    const auto office_no = static_cast<uint32_t>(who.get("SKARB").number().to_int());
    auto office = incometax::read_office(urzedy, office_no);
    if (!office.ok()) return std::move(office).error();
    if (office_no == 0 || ALLTRIM(office->URZAD).empty())
        return Error(kErrNoOfficeCode, "Proszę uzupełnić kod urzędu skarbowego.");
    std::string code;
    // A failed move leaves the code empty, so it ends in the same message as an office without a
    // code.
    if (urzedy.go_to(office_no).ok()) code = ALLTRIM(urzedy.get("KODURZEDU").text());
    if (code.empty()) return Error(kErrNoOfficeCode, "Proszę uzupełnić kod urzędu skarbowego.");

    Record v;
    v.set("SPOLKA_", Value(legal));
    v.set("P1", Value(text_of(firma, "NIP")));
    // Two forms of the period are kept: P3 and P4 spaced out ("0 3", "2 0 2 4") and P4R as the
    // plain year.
    v.set("P3", Value(spread(two(month))));
    v.set("P4", Value(spread(std::to_string(year))));
    v.set("P4R", Value(std::to_string(year)));
    v.set("P6", Value(incometax::office_text(office->URZAD, office->ULICA, office->NR_DOMU, office->KOD_POCZT,
                                             office->MIEJSC_US)));
    v.set("P6K", Value(code));
    if (legal) {
        // Positions count from 1, so this drops the first two characters of NR_REGON and takes the
        // next nine.
        const std::string regon = ALLTRIM(SUBSTR(firma.get("NR_REGON").text(), 3, 9));
        v.set("P8", Value(text_of(firma, "NAZWA") + " , " + regon));
        v.set("P8N", Value(text_of(firma, "NAZWA")));
        v.set("P8R", Value(regon));
        // An empty date, so that both branches set the same keys.
        v.set("P8D", Value(Date()));
    } else {
        const Date birth = owner.get("DATA_UR").date();
        v.set("P8", Value(text_of(owner, "NAZ_IMIE") + " , " + DTOC(birth)));
        v.set("P8N", Value(text_of(owner, "NAZ_IMIE")));
        v.set("P8R", Value(std::string()));
        v.set("P8D", Value(birth));
    }
    if (legal) {
        // Position decides the target: the ten fields go to P16 to P25 in this order, and the
        // owner's list below must keep the same order although some of its names differ.
        const char* fields[] = {"TLX",     "PARAM_WOJ", "PARAM_POW", "GMINA", "ULICA",
                                "NR_DOMU", "NR_MIESZK", "MIEJSC",    "KOD_P", "POCZTA"};
        for (int i = 0; i < 10; ++i) v.set("P" + std::to_string(16 + i), Value(text_of(firma, fields[i])));
    } else {
        const char* fields[] = {"KRAJ",    "PARAM_WOJ", "PARAM_POW",  "GMINA",     "ULICA",
                                "NR_DOMU", "NR_MIESZK", "MIEJSC_ZAM", "KOD_POCZT", "POCZTA"};
        for (int i = 0; i < 10; ++i) v.set("P" + std::to_string(16 + i), Value(text_of(owner, fields[i])));
    }
    // The declaring person comes from the company record in both cases.
    v.set("ZDEKLNAZWI", Value(text_of(firma, "DEKLNAZWI")));
    v.set("ZDEKLIMIE", Value(text_of(firma, "DEKLIMIE")));
    v.set("ZDEKLTEL", Value(text_of(firma, "DEKLTEL")));
    return v;
}

// Builds the title from fixed pieces: the number without dashes padded to 14, then "24M03" for
// March 2024, then the symbol. The blanks between the pieces are part of the layout.
std::string payer_payment_title(std::string_view nip, int year, int month, std::string_view symbol) {
    std::string digits;
    for (char c : nip)
        if (c != '-') digits += c;
    return PADR(ALLTRIM(digits), 14) + " N  " + " " + STRZERO(Decimal(year % 100), 2) + "M" + two(month) + "  " +
           std::string(symbol);
}

}  // namespace tvx::payroll
