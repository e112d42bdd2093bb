/*
 * Splits a gross total over five rates, gathers a year's monthly sales and mixed input tax from
 * two register tables, and derives the correction of that tax. year_structure walks each table
 * once into twelve monthly buckets; structure_correction then works from those buckets alone and
 * asks real_structure for the final percentage. A failed walk ends year_structure with its error,
 * so no partly filled year is returned. The payment title is independent of the rest.
 */
#include "vat/vat_info.h"

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "vat/vat_slots.h"

namespace tvx::vat {

StructureSplit split_by_structure(const Decimal& total, const std::array<Decimal, 5>& percents,
                                  const std::array<Decimal, 3>& rates) {
    StructureSplit s;
    Decimal sum;
    for (size_t i = 0; i < 5; ++i) {
        s.rows[i].percent = percents[i];
        // The value of one percent keeps 8 decimals and the product alone is rounded to 2. A total
        // of 0.10 at 33, 33 and 34 percent gives 0.03 three times; the missing 0.01 then makes the
        // first row 0.04.
        s.rows[i].gross = _ROUND(Decimal::divide(total, Decimal(100), 8) * percents[i], 2);
        sum += s.rows[i].gross;
    }
    if (sum != total) {
        for (StructureRow& r : s.rows) {
            if (r.gross.is_zero()) continue;
            r.gross += total - sum;
            break;
        }
    }
    for (size_t i = 0; i < 5; ++i) {
        StructureRow& r = s.rows[i];
        // Gross 123.00 at rate 23 has the factor 1.23, hence net 100.00 and tax 23.00. The last
        // two rows have no rate and keep zero tax, so their net equals their gross.
        if (i < 3) {
            const Decimal factor = Decimal(1) + Decimal::divide(rates[i], Decimal(100), 8);
            r.vat = r.gross - _ROUND(Decimal::divide(r.gross, factor, 8), 2);
        }
        r.net = r.gross - r.vat;
        s.total.percent += r.percent;
        s.total.net += r.net;
        s.total.vat += r.vat;
        s.total.gross += r.gross;
    }
    return s;
}

Result<YearStructure> year_structure(dbf::Table& rejs, dbf::Table& rejz, std::string_view company_key,
                                     const Decimal& ratio) {
    YearStructure y;
    y.ratio = ratio;
    const std::string firma = RTRIM(company_key);
    // Turns MC into an index from 0 to 11. Anything outside 1 to 12 becomes 12, which both walks
    // below reject before they index an array.
    auto month_of = [](const dbf::Table& t) {
        const int64_t m = VAL(t.text("MC")).to_int();
        return m >= 1 && m <= 12 ? static_cast<size_t>(m - 1) : size_t{12};
    };
    TRYV(dbf::for_each_row(rejs, "", [&](dbf::Table&) {
        const size_t m = month_of(rejs);
        if (m < 12 && rejs.text("DEL") == "+" && rejs.text("FIRMA") == firma && rejs.text("RODZDOW") != "FP") {
            Decimal taxed, exempt;
            for (const Slot& slot : kSalesSlots) (slot.id == SlotId::Exempt ? exempt : taxed) += rejs.number(slot.net);
            y.taxed[m] += taxed;
            y.all[m] += taxed + exempt;
        }
    }));
    TRYV(dbf::for_each_row(rejz, "", [&](dbf::Table&) {
        const size_t m = month_of(rejz);
        if (m < 12 && rejz.text("DEL") == "+" && rejz.text("FIRMA") == firma && rejz.text("RACH") == "F") {
            for (const Slot& slot : kTaxedSlots)
                if (rejz.text(slot.kind) == "P" && rejz.text(slot.deduction) == "M")
                    y.mixed_tax[m] += rejz.number(slot.vat);
        }
    }));
    // Each month is rounded by itself, so the year's ratio_tax is a sum of rounded months, not the
    // rounded share of the yearly sum.
    for (size_t m = 0; m < 12; ++m)
        y.ratio_tax[m] = _ROUND(Decimal::divide(y.mixed_tax[m] * ratio, Decimal(100), 6), 2);
    return y;
}

Decimal real_structure(const Decimal& taxed, const Decimal& total) {
    if (total.is_zero()) return Decimal();
    // Taxed 1 out of 3 gives 33.33333333, which ends as 34.
    const Decimal s = Decimal::divide(taxed * Decimal(100), total, 8);
    if (s <= Decimal(2)) return Decimal();
    if (s >= Decimal(98)) return Decimal(100);
    return s.ceil();
}

StructureCorrection structure_correction(const YearStructure& y, const Decimal& other_taxed, const Decimal& other_all) {
    StructureCorrection c;
    for (size_t m = 0; m < 12; ++m) {
        c.taxed += y.taxed[m];
        c.all += y.all[m];
        c.mixed_tax += y.mixed_tax[m];
        c.ratio_tax += y.ratio_tax[m];
    }
    c.taxed += other_taxed;
    c.all += other_all;
    c.structure = real_structure(c.taxed, c.all);
    c.updated = _ROUND(Decimal::divide(c.mixed_tax * c.structure, Decimal(100), 6), 2);
    // The fraction is cut off, not rounded: a difference of 12.90 gives 12.
    c.correction = (c.updated - c.ratio_tax).trunc(0);
    return c;
}

std::string vat_payment_title(std::string_view nip, int year, bool quarterly, int number) {
    std::string digits;
    for (char ch : nip)
        if (ch != '-' && ch != ' ') digits += ch;
    // Year 2024 with month 3 gives 24M03, and with quarter 2 it gives 24K02.
    return PADR(digits, 14) + " N  " + " " + STRZERO(Decimal(year % 100), 2) + (quarterly ? "K" : "M") +
           STRZERO(Decimal(number), 2) + "  " + "VAT7   ";
}

}  // namespace tvx::vat
