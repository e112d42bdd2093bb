/*
 * Validates, stores, lists and prints the rows of the WYPOSAZ table. On the way in, equipment_save
 * runs check_equipment and brings the fields to their stored form before detail::save_row writes
 * them. On the way out, equipment_rows gets record numbers from detail::live_rows and has
 * EquipmentItem::of read the records into plain items. The two printout functions work on such
 * items and touch no table, so the caller chooses what is listed, and the totals cover just the
 * items passed in.
 */
#include "assets/equipment.h"

#include <algorithm>

#include "assets/errors.h"
#include "assets/tables.h"
#include "assets/text_table.h"
#include "base/xbase.h"
#include "dbf/dbf.h"

namespace tvx::assets {

EquipmentItem EquipmentItem::of(const dbf::Table& t) {
    EquipmentItem i;
    i.recno = t.recno();
    i.ROK = t.text("ROK");
    i.MC = PADL(t.text("MC"), 2);
    i.DZIEN = PADL(t.text("DZIEN"), 2);
    i.NUMER = t.text("NUMER");
    i.NAZWA = t.text("NAZWA");
    i.CENA = t.number("CENA");
    i.POZYCJA = t.number("POZYCJA");
    i.DATAKAS = t.date("DATAKAS");
    i.PRZYCZYNA = t.text("PRZYCZYNA");
    return i;
}

std::string EquipmentItem::date_text() const {
    // The parts are trimmed before padding, because a leading blank would already fill the width
    // and no zero would be added. An empty day comes out as "00".
    std::string mc = PADL(ALLTRIM(MC), 2, U'0'), dzien = PADL(ALLTRIM(DZIEN), 2, U'0');
    return PADL(ALLTRIM(ROK), 4, U'0') + "." + mc + "." + dzien;
}

Result<std::string> equipment_day(std::string_view typed, int year, Month of, const Date& today) {
    const int month = of.number();
    const std::string t = ALLTRIM(typed);
    const int day = t.empty() ? today.day() : static_cast<int>(VAL(t).to_int());
    const bool digits = std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    // A blank entry counts as digits, since all_of is true for an empty range. Its day comes from
    // `today` but is still held against the chosen month: on the 31st a blank day for April is
    // refused. The month range is tested before days_in_month is asked.
    if (!digits || month < 1 || month > 12 || day < 1 || day > Date::days_in_month(year, month))
        return error(kErrInvalid,
                     "Dzień musi wynosić od 1 do " +
                         std::to_string(month >= 1 && month <= 12 ? Date::days_in_month(year, month) : 31));
    return STR(Decimal(day), 2);
}

Status check_equipment(const EquipmentItem& i) {
    const std::string rok = ALLTRIM(i.ROK);
    if (rok.size() != 4 || !std::all_of(rok.begin(), rok.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return error(kErrInvalid, "Wpisz rok czterema cyframi");
    const int month = static_cast<int>(VAL(i.MC).to_int());
    if (month < 1 || month > 12) return error(kErrInvalid, "Miesiąc musi wynosić od 1 do 12");
    const int day = static_cast<int>(VAL(i.DZIEN).to_int());
    // The month has passed its check by now, so days_in_month gets a real month. February 29 is
    // accepted for 2024 and refused for 2025.
    if (day < 1 || day > Date::days_in_month(static_cast<int>(VAL(rok).to_int()), month))
        return error(kErrInvalid, "Dzień musi wynosić od 1 do " +
                                      std::to_string(Date::days_in_month(static_cast<int>(VAL(rok).to_int()), month)));
    return {};
}

Result<uint32_t> equipment_save(ledger::Books& books, EquipmentItem i) {
    TRYV(check_equipment(i));
    std::string name = ALLTRIM(i.NAZWA);
    // Just the first letter is raised and the rest stays as typed: "klucz M8" becomes "Klucz M8".
    // An empty name is left empty.
    if (!name.empty()) name = UPPER(LEFT(name, 1)) + SUBSTR(name, 2);
    // Month and day are rewritten to width 2, so "5" is stored as " 5", which sorts before "10" as
    // text.
    return detail::save_row(books, "WYPOSAZ", i.recno,
                            Record{{"ROK", ALLTRIM(i.ROK)},
                                   {"MC", STR(VAL(i.MC), 2)},
                                   {"DZIEN", STR(VAL(i.DZIEN), 2)},
                                   {"NUMER", UPPER(RTRIM(i.NUMER))},
                                   {"NAZWA", name},
                                   {"CENA", i.CENA},
                                   {"POZYCJA", i.POZYCJA},
                                   {"DATAKAS", i.DATAKAS},
                                   {"PRZYCZYNA", RTRIM(i.PRZYCZYNA)}});
}

Status equipment_delete(ledger::Books& books, uint32_t recno) { return detail::delete_row(books, "WYPOSAZ", recno); }

Result<std::vector<EquipmentItem>> equipment_rows(ledger::Books& books, std::string_view rok,
                                                  std::optional<Month> month) {
    // An empty `then` sets no limit by year, and a month given without a year has no effect. The
    // year is padded to four places so that the month key follows it at a fixed position.
    std::string then;
    if (!rok.empty()) then = PADR(rok, 4) + (month ? month->key() : std::string());
    const auto recnos = TRY(detail::live_rows(books, "WYPOSAZ", then));
    dbf::Table* t = TRY(books.table("WYPOSAZ"));
    std::vector<EquipmentItem> out;
    for (uint32_t r : recnos) {
        TRYV(t->go_to(r));
        out.push_back(EquipmentItem::of(*t));
    }
    return out;
}

std::vector<std::string> EWIDWYPW(const std::vector<EquipmentItem>& items, int first_ordinal, int lines_per_page,
                                  const PrintHeader& header) {
    using detail::amount;
    std::vector<std::string> out;
    if (items.empty()) return out;
    const detail::Columns cols{{4, {"L.p."}},
                               {10, {"Data", "zakupu"}},
                               {10, {"Nr", "dowodu"}},
                               {40, {"Nazwa wyposażenia"}},
                               {12, {"Cena", "zakupu"}},
                               {6, {"Poz.", "księgi"}},
                               {10, {"Data", "likwidacji"}},
                               {30, {"Przyczyna likwidacji"}}};
    // Five lines of a page are set aside, so 60 lines leave 55 items and new headings come before
    // items 0, 55 and 110. The lower limit of 1 keeps the remainder below from dividing by zero.
    const size_t per_page = static_cast<size_t>(std::max(1, lines_per_page - 5));
    Decimal all, liquidated;
    for (size_t n = 0; n < items.size(); ++n) {
        const EquipmentItem& i = items[n];
        if (n % per_page == 0) {
            out.push_back("EWIDENCJA WYPOSAŻENIA" + SPACE(10) + "FIRMA: " + ALLTRIM(header.symbol));
            for (auto& l : detail::heading_box(cols)) out.push_back(std::move(l));
        }
        out.push_back(
            detail::cells(cols, {STR(Decimal(first_ordinal + static_cast<int>(n)), 4), i.date_text(), i.NUMER, i.NAZWA,
                                 amount(i.CENA, 12), STR(i.POZYCJA, 6), DTOC(i.DATAKAS), i.PRZYCZYNA}));
        all += i.CENA;
        // An item with a date in DATAKAS counts as liquidated. Its price stays in the full total
        // and is taken off in the balance, so 1000.00 with 200.00 liquidated leaves 800.00.
        if (!i.DATAKAS.empty()) liquidated += i.CENA;
    }
    // Column 4, counted from 0, is the price, so the sums stand under the prices.
    const int at = detail::column_start(cols, 4);
    out.push_back(REPLICATE("─", 130));
    out.push_back(PADR("R A Z E M  wartość wyposażenia", at) + amount(all, 12));
    out.push_back(PADR("wartość wyposażenia zlikwidowanego", at) + amount(liquidated, 12));
    out.push_back(REPLICATE("-", 130));
    out.push_back(PADR("S A L D O", at) + amount(all - liquidated, 12));
    return out;
}

// `month` and `year` go into the title and filter nothing, so the caller has to pass the items of
// that month.
std::vector<std::string> WYPOS(const std::vector<EquipmentItem>& items, Month month, int year, const DateTime& now,
                               const PrintHeader& header) {
    std::vector<std::string> out;
    if (items.empty()) return out;
    const detail::Columns cols{{3, {"Dzi", "eń"}},
                               {10, {"Nr", "dowodu"}},
                               {40, {"Nazwa wyposażenia"}},
                               {15, {"Cena", "zakupu"}},
                               {6, {"Poz.", "księgi"}}};
    out.push_back(PADC("WYPOSAŻENIE ZAKUPIONE W MIESIĄCU " + detail::month_name(month) + "." + std::to_string(year) +
                           "      FIRMA: " + ALLTRIM(header.symbol),
                       80));
    const Date d = now.date();
    out.push_back("Sporządzono dnia-" + STRZERO(Decimal(d.year() % 100), 2) + "." + STRZERO(Decimal(d.month()), 2) +
                  "." + STRZERO(Decimal(d.day()), 2) + " godz-" + STRZERO(Decimal(now.hour()), 2) + ":" +
                  STRZERO(Decimal(now.minute()), 2));
    for (auto& l : detail::heading_box(cols)) out.push_back(std::move(l));
    Decimal sum;
    for (const EquipmentItem& i : items) {
        out.push_back(detail::cells(
            cols, {" " + i.DZIEN, i.NUMER, i.NAZWA, detail::amount_or_blank(i.CENA, 15), STR(i.POZYCJA, 6)}));
        sum += i.CENA;
    }
    out.push_back(REPLICATE("─", 80));
    out.push_back(PADR("R A Z E M", detail::column_start(cols, 3)) + detail::amount(sum, 15));
    detail::user_lines(out, header.user_label);
    return out;
}

}  // namespace tvx::assets
