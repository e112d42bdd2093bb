/*
 * Reads the tax scale and the relief table from disk and answers what applies to an amount in a
 * given month. Rows are loaded without deleted records and sorted by valid-from date and lower
 * bound, an order the bracket search and the tax calculation depend on. Dated lookups first narrow
 * the rows to the month's first day. The remaining functions support the table screens with a
 * duplicate check and fixed-width display lines.
 */
#include "incometax/tax_tables.h"

#include <algorithm>
#include <optional>
#include <type_traits>

#include "base/helpers.h"
#include "base/xbase.h"
#include "data/folder.h"
#include "dbf/dbf.h"
#include "incometax/errors.h"

namespace tvx::incometax {
namespace {

// The key of the table's order: DTOS of the valid-from date, then the bound.
std::string order_key(const Date& from, const Decimal& bound) { return DTOS(from) + STR(bound, 11, 2); }

// Walks the records by number, so the result does not depend on an index being open. The caller's
// fill function copies the fields of the current record.
template <class Row, class Fill>
Result<std::vector<Row>> read_rows(dbf::Table& t, Fill fill) {
    // The caller's position is remembered and put back once all rows are read; an early return on
    // a failed move skips this.
    const uint32_t keep = t.recno();
    std::vector<std::pair<std::string, Row>> keyed;
    for (uint32_t r = 1; r <= t.reccount(); ++r) {
        TRYV(t.go_to(r));
        if (t.deleted()) continue;
        Row row;
        row.recno = r;
        fill(t, row);
        keyed.emplace_back(std::string(), row);
    }
    // Keys are built after filling because they need the row's own fields, and the lower bound has
    // a different name in each row type.
    for (auto& [key, row] : keyed) {
        if constexpr (std::is_same_v<Row, ScaleRow>) key = order_key(row.DATAOD, row.PODSTAWA);
        else key = order_key(row.DATAOD, row.PODSTOD);
    }
    // Text order equals numeric order for non-negative bounds since STR right-aligns them: "
    // 1000.00" sorts before "   30000.00". Rows with equal keys stay in record order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A position outside the records, such as past the end, is not restored. A failure here is
    // ignored because the rows are already in memory.
    if (keep >= 1 && keep <= t.reccount()) (void)t.go_to(keep);
    std::vector<Row> out;
    out.reserve(keyed.size());
    for (auto& [key, row] : keyed) out.push_back(row);
    return out;
}

template <class Row>
Result<std::vector<Row>> load_rows(const std::filesystem::path& folder, std::string_view file,
                                   Result<std::vector<Row>> (*read)(dbf::Table&)) {
    const auto path = data::find_file(data::folder_or_current(folder), file);
    // A missing file counts as an empty table, while one that exists but cannot be opened is an
    // error.
    if (!path) return std::vector<Row>();
    auto t = dbf::Table::open(*path, {dbf::Share::Shared, dbf::Access::ReadOnly});
    if (!t.ok()) return Error(kErrTable, "Nie można otworzyć zbioru " + UPPER(std::string(file)));
    return read(**t);
}

}  // namespace

Result<std::vector<ScaleRow>> read_scale(dbf::Table& t) {
    return read_rows<ScaleRow>(t, [](const dbf::Table& tb, ScaleRow& row) {
        row.PODSTAWA = tb.number("PODSTAWA");
        row.PROCENT = tb.number("PROCENT");
        row.DATAOD = tb.date("DATAOD");
        row.DATADO = tb.date("DATADO");
    });
}

Result<std::vector<ReliefRow>> read_relief(dbf::Table& t) {
    return read_rows<ReliefRow>(t, [](const dbf::Table& tb, ReliefRow& row) {
        row.PODSTOD = tb.number("PODSTOD");
        row.PODSTDO = tb.number("PODSTDO");
        row.MNOZNIK = tb.number("MNOZNIK");
        row.KWOTA = tb.number("KWOTA");
        row.PROCENT = tb.number("PROCENT");
        row.DATAOD = tb.date("DATAOD");
    });
}

Result<std::vector<ScaleRow>> load_scale(const std::filesystem::path& folder) {
    return load_rows<ScaleRow>(folder, "tab_doch.dbf", &read_scale);
}

Result<std::vector<ReliefRow>> load_relief(const std::filesystem::path& folder) {
    return load_rows<ReliefRow>(folder, "tab_dochuks.dbf", &read_relief);
}

std::vector<ScaleRow> scale_in_force(const std::vector<ScaleRow>& rows, int year, int month) {
    std::vector<ScaleRow> out;
    // Only the first day of the month counts, so a scale starting on the 15th applies from the
    // next month.
    const auto first = Date::from_ymd(year, std::clamp(month, 1, 12), 1);
    if (!first) return out;
    // An empty end date leaves the row in force indefinitely.
    for (const ScaleRow& r : rows)
        if (r.DATAOD <= *first && (r.DATADO.empty() || r.DATADO >= *first)) out.push_back(r);
    return out;
}

Bracket TABDOCHPOBIERZ(const std::vector<ScaleRow>& rows, const Decimal& amount) {
    if (rows.empty()) return {};
    // Searches down from the highest bound, so rows must ascend and belong to one period. An
    // amount equal to a bound stays in the bracket below: with bounds 0 and 30000, 30000 gets the
    // first row and 30000.01 the second. Amounts under the lowest bound also get the first row.
    size_t i = rows.size() - 1;
    while (i > 0 && rows[i].PODSTAWA >= amount) --i;
    return {rows[i].PODSTAWA, rows[i].PROCENT};
}

Bracket TABDOCHPOBIERZ(const std::vector<ScaleRow>& rows, const Decimal& amount, int year, int month) {
    return TABDOCHPOBIERZ(scale_in_force(rows, year, month), amount);
}

Decimal TABDOCHPROCENT(const std::vector<ScaleRow>& rows, const Decimal& base) {
    return TABDOCHPOBIERZ(rows, base).rate;
}

Decimal scale_tax(const std::vector<ScaleRow>& rows, const Decimal& base) {
    Decimal tax;
    Decimal upper = base;
    // Taxes each slice at its own rate from the top down. With bounds 0 at 10% and 1000 at 20%, a
    // base of 1500 gives 500 at 20% plus 1000 at 10%, 200 in all. Brackets above the base give a
    // negative slice and are skipped. The result is not rounded, and dates are not checked, so
    // pass rows of one period.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const Decimal slice = std::min(base, upper) - it->PODSTAWA;
        if (slice > Decimal(0)) tax += slice * it->PROCENT / Decimal(100);
        upper = it->PODSTAWA;
    }
    return tax;
}

Decimal TABDOCHUKSKWOTA(const std::vector<ReliefRow>& rows, const Decimal& base, int year, int month) {
    const auto first = Date::from_ymd(year, std::clamp(month, 1, 12), 1);
    if (!first) return Decimal(0);
    // The newest set in force on the month's first day.
    std::optional<Date> newest;
    // Relief rows have no end date; a later set replaces the earlier one as a whole.
    for (const ReliefRow& r : rows)
        if (r.DATAOD <= *first && (!newest || r.DATAOD > *newest)) newest = r.DATAOD;
    if (!newest) return Decimal(0);
    for (const ReliefRow& r : rows) {
        if (r.DATAOD != *newest || r.MNOZNIK.is_zero()) continue;
        // Both ends are inclusive and the first match wins, so a base on a shared edge takes the
        // earlier row.
        if (r.PODSTOD <= base && base <= r.PODSTDO) {
            if (r.PROCENT.is_zero()) return Decimal(0);
            // With base 10000, MNOZNIK 5, KWOTA 100 and PROCENT 20 this is (500 + 100) / 20 = 30.
            // The zero test above protects the division.
            return ((base * r.MNOZNIK / Decimal(100) + r.KWOTA) / r.PROCENT).round(2);
        }
    }
    return Decimal(0);
}

bool scale_row_repeated(const std::vector<ScaleRow>& rows, const Date& dataod, const Decimal& podstawa,
                        uint32_t own_recno) {
    // The row being edited is left out by its record number, so saving it unchanged is not a
    // repeat.
    return std::any_of(rows.begin(), rows.end(), [&](const ScaleRow& r) {
        return r.recno != own_recno && r.DATAOD == dataod && r.PODSTAWA == podstawa;
    });
}

std::string LINIA2(const ScaleRow& r) {
    // Each part has a fixed width so that the separators line up from row to row.
    return shown_amount(r.PODSTAWA, 10) + "│  " + STR(r.PROCENT, 5, 2) + "  │" + DTOC(r.DATAOD) + "│" + DTOC(r.DATADO);
}

std::string TAB_DOCHUKSLINIA(const ReliefRow& r) {
    return shown_amount(r.PODSTOD, 10) + "│" + shown_amount(r.PODSTDO, 10) + "│" + STR(r.MNOZNIK, 9, 2) + "│" +
           shown_amount(r.KWOTA, 10) + "│   " + STR(r.PROCENT, 5, 2) + "  │" + DTOC(r.DATAOD);
}

}  // namespace tvx::incometax
