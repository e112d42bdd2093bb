/*
 * Reads and saves private cars, routes, mileage rates, trips and bills, values the trips and lays
 * out the two monthly printouts. Lists are loaded whole into plain structs by rows_of, and a save
 * checks its struct before handing a Record to detail::save_row, testing cars and duplicates
 * against a freshly loaded list. rate_for and allowance value a trip both for ROZPOJ and for
 * EWIDPOJW, so the settlement and the printout use the same amounts. ROZPOJ carries totals forward
 * from January and so needs the trips and bills of all months up to the working one. Both
 * printouts go through paged, to which they give their own heading, line and sums.
 */
#include "assets/vehicles.h"

#include <algorithm>
#include <functional>

#include "assets/errors.h"
#include "assets/tables.h"
#include "assets/text_table.h"
#include "base/xbase.h"
#include "dbf/dbf.h"

namespace tvx::assets {

// The values are matched to the struct's members by position, so their order here has to follow
// its declaration; owner comes before capacity, unlike in the record that vehicle_save writes.
Vehicle Vehicle::of(const dbf::Table& t) {
    return {t.recno(), t.text("NRREJ"), t.text("MARKA"), t.text("WLASCIC"),
            static_cast<int>(t.number("POJEMNOSC").to_int())};
}
Route Route::of(const dbf::Table& t) {
    return {t.recno(), t.text("TRASA"), t.text("CEL"), static_cast<int>(t.number("KM").to_int())};
}
MileageRate MileageRate::of(const dbf::Table& t) {
    return {t.recno(), t.date("ODDNIA"), t.number("POJ_900"), t.number("POJ_901")};
}
// Month and day are padded to two columns, so " 5" comes out the same whether or not its blank was
// kept, and the screens can print the day without padding it.
Trip Trip::of(const dbf::Table& t) {
    return {t.recno(),
            PADL(t.text("MC"), 2),
            PADL(t.text("DZIEN"), 2),
            t.text("NRREJ"),
            t.text("NRKOL"),
            t.text("TRASA"),
            t.text("CEL"),
            static_cast<int>(t.number("KM").to_int())};
}
Bill Bill::of(const dbf::Table& t) {
    return {t.recno(),       PADL(t.text("MC"), 2), PADL(t.text("DZIEN"), 2), t.text("NRREJ"),
            t.text("NUMER"), t.text("RODZAJ"),      t.number("NETTO"),        t.number("WARTVAT")};
}

namespace {

// Collects the record numbers first and then visits them one by one, leaving the table's cursor on
// the last. A non-empty `then` narrows the rows, as trips and bills do with a month's key. One row
// that cannot be read fails the whole list rather than leaving a gap.
template <class Row>
Result<std::vector<Row>> rows_of(ledger::Books& books, std::string_view alias, std::string_view then = {}) {
    const auto recnos = TRY(detail::live_rows(books, alias, then));
    dbf::Table* t = TRY(books.table(alias));
    std::vector<Row> out;
    out.reserve(recnos.size());
    for (uint32_t r : recnos) {
        TRYV(t->go_to(r));
        out.push_back(Row::of(*t));
    }
    return out;
}

Status invalid(std::string message) { return error(kErrInvalid, std::move(message)); }

// The day of a trip or bill of the working month, right-aligned.
Result<std::string> month_day(std::string_view dzien, Month mc, int year) {
    // The checks are the same as those of the day field on the screens, made again so that no
    // caller can store a day outside its month. "7" comes back as " 7", and text without digits
    // counts as 0 and is refused.
    const int month = mc.number(), day = static_cast<int>(VAL(dzien).to_int());
    if (month < 1 || month > 12 || day < 1 || day > Date::days_in_month(year, month))
        return error(kErrInvalid,
                     "Dzień musi wynosić od 1 do " +
                         std::to_string(month >= 1 && month <= 12 ? Date::days_in_month(year, month) : 31));
    return STR(Decimal(day), 2);
}

Status known_vehicle(ledger::Books& books, std::string_view nrrej) {
    // A blank number is refused as well, since vehicle_of finds no car for it.
    if (!vehicle_of(TRY(vehicles(books)), nrrej)) return invalid(std::string(ALLTRIM(kMsgNoSuchVehicle)));
    return {};
}

}  // namespace

Result<std::vector<Vehicle>> vehicles(ledger::Books& books) { return rows_of<Vehicle>(books, "SAMOCHOD"); }
Result<std::vector<Route>> routes(ledger::Books& books) { return rows_of<Route>(books, "RELACJE"); }
Result<std::vector<MileageRate>> mileage_rates(ledger::Books& books) { return rows_of<MileageRate>(books, "TAB_POJ"); }
// Without a month the key is empty and the rows are not narrowed, which gives the settlement the
// whole table.
Result<std::vector<Trip>> trips(ledger::Books& books, std::optional<Month> month) {
    return rows_of<Trip>(books, "EWIDPOJ", month ? month->key() : std::string());
}
Result<std::vector<Bill>> bills(ledger::Books& books, std::optional<Month> month) {
    return rows_of<Bill>(books, "RACHPOJ", month ? month->key() : std::string());
}

// Only the wanted number is put in capitals; the stored ones are expected to be so already, as
// vehicle_save writes them. The car is returned as a copy, so callers may pass a temporary list.
std::optional<Vehicle> vehicle_of(const std::vector<Vehicle>& cars, std::string_view nrrej) {
    const std::string wanted = UPPER(ALLTRIM(nrrej));
    for (const Vehicle& v : cars)
        if (!wanted.empty() && ALLTRIM(v.NRREJ) == wanted) return v;
    return std::nullopt;
}

Result<uint32_t> vehicle_save(ledger::Books& books, const Vehicle& car) {
    const std::string nrrej = UPPER(ALLTRIM(car.NRREJ));
    if (nrrej.empty()) return error(kErrInvalid, "Wpisz numer rejestracyjny");
    // The car's own record is skipped, or saving it with its number unchanged would be refused as
    // a duplicate. Trips and bills refer to cars by this number, so it has to be unique.
    for (const Vehicle& v : TRY(vehicles(books)))
        if (v.recno != car.recno && ALLTRIM(v.NRREJ) == nrrej)
            return error(kErrInvalid, std::string(kMsgVehicleExists));
    if (ALLTRIM(car.MARKA).empty()) return error(kErrInvalid, "Wpisz markę samochodu");
    if (car.POJEMNOSC < 1 || car.POJEMNOSC > 9999) return error(kErrInvalid, "Pojemność musi wynosić od 1 do 9999 cm3");
    if (ALLTRIM(car.WLASCIC).empty()) return error(kErrInvalid, "Wpisz nazwisko i imię właściciela");
    // The make and owner lose only their trailing blanks, the padding of the edit fields; the
    // number is stored in the trimmed capital form that was checked.
    return detail::save_row(books, "SAMOCHOD", car.recno,
                            Record{{"NRREJ", nrrej},
                                   {"MARKA", RTRIM(car.MARKA)},
                                   {"POJEMNOSC", Decimal(car.POJEMNOSC)},
                                   {"WLASCIC", RTRIM(car.WLASCIC)}});
}

Result<uint32_t> route_save(ledger::Books& books, const Route& r) {
    // The km are the only thing checked; a route may have a blank description or purpose.
    if (r.KM < 1 || r.KM > 9999) return error(kErrInvalid, "Liczba km musi wynosić od 1 do 9999");
    return detail::save_row(books, "RELACJE", r.recno,
                            Record{{"TRASA", RTRIM(r.TRASA)}, {"KM", Decimal(r.KM)}, {"CEL", RTRIM(r.CEL)}});
}

Result<uint32_t> rate_save(ledger::Books& books, const MileageRate& r) {
    if (r.ODDNIA.empty()) return error(kErrInvalid, "Wpisz datę, od której obowiązują stawki");
    // One row per start date keeps the choice in rate_for independent of the order of equal dates.
    for (const MileageRate& other : TRY(mileage_rates(books)))
        if (other.recno != r.recno && other.ODDNIA == r.ODDNIA) return error(kErrInvalid, std::string(kMsgRateExists));
    // Both rates are required, because the capacity of the car decides which one is used.
    if (r.POJ_900 <= Decimal(0) || r.POJ_901 <= Decimal(0))
        return error(kErrInvalid, "Stawki muszą być większe od zera");
    return detail::save_row(books, "TAB_POJ", r.recno,
                            Record{{"ODDNIA", r.ODDNIA}, {"POJ_900", r.POJ_900}, {"POJ_901", r.POJ_901}});
}

Result<uint32_t> trip_save(ledger::Books& books, Trip t, int year) {
    // t is a copy, so its day can be put into stored form without touching the caller's trip. The
    // month has to be set before this call, as the day is checked against it.
    t.DZIEN = TRY(month_day(t.DZIEN, Month::from_key(t.MC), year));
    // The trip stores the number as text, and the settlement and the printouts match on that text,
    // so it must be one that the catalogue holds.
    TRYV(known_vehicle(books, t.NRREJ));
    // Zero km is accepted here, although a catalogue route needs at least 1.
    if (t.KM < 0 || t.KM > 9999) return error(kErrInvalid, "Liczba km musi wynosić od 0 do 9999");
    return detail::save_row(books, "EWIDPOJ", t.recno,
                            Record{{"MC", PADL(ALLTRIM(t.MC), 2)},
                                   {"DZIEN", t.DZIEN},
                                   {"NRREJ", UPPER(ALLTRIM(t.NRREJ))},
                                   {"NRKOL", RTRIM(t.NRKOL)},
                                   {"TRASA", RTRIM(t.TRASA)},
                                   {"CEL", RTRIM(t.CEL)},
                                   {"KM", Decimal(t.KM)}});
}

// The day and the car are checked as for a trip; the two amounts are stored as given.
Result<uint32_t> bill_save(ledger::Books& books, Bill b, int year) {
    b.DZIEN = TRY(month_day(b.DZIEN, Month::from_key(b.MC), year));
    TRYV(known_vehicle(books, b.NRREJ));
    return detail::save_row(books, "RACHPOJ", b.recno,
                            Record{{"MC", PADL(ALLTRIM(b.MC), 2)},
                                   {"DZIEN", b.DZIEN},
                                   {"NRREJ", UPPER(ALLTRIM(b.NRREJ))},
                                   {"NUMER", RTRIM(b.NUMER)},
                                   {"RODZAJ", RTRIM(b.RODZAJ)},
                                   {"NETTO", b.NETTO},
                                   {"WARTVAT", b.WARTVAT}});
}

Status vehicle_row_delete(ledger::Books& books, std::string_view table, uint32_t recno) {
    return detail::delete_row(books, table, recno);
}

// ---- allowances -------------------------------------------------------------

Decimal rate_for(const std::vector<MileageRate>& rates, const Date& day, int capacity) {
    // With no rates at all a trip is worth 0.
    if (rates.empty()) return Decimal(0);
    // A day before the first start date still gets the first rate, as this choice stands when the
    // loop finds nothing.
    const MileageRate* chosen = &rates.front();
    // The last row that fits wins, so the rates must come in ascending order of date. With rates
    // from 1 January and 1 April, 31 March takes the first and 1 April already the second.
    for (const MileageRate& r : rates)
        if (r.ODDNIA <= day) chosen = &r;
    // The limit itself belongs to the lower class: 900 takes POJ_900 and 901 takes POJ_901.
    return capacity <= 900 ? chosen->POJ_900 : chosen->POJ_901;
}

// Rounds trip by trip, so totals are sums of rounded amounts. At 0.5555 two trips of 3 km give
// 1.67 each, 3.34 together, where one of 6 km gives 3.33.
Decimal allowance(const Decimal& rate, int km) { return (rate * Decimal(km)).round(2); }

Date day_of(int year, std::string_view mc, std::string_view dzien) {
    // Month and day are forced into range, so from_ymd gets a real date and its result can be
    // dereferenced. A blank day becomes 1, and day 31 in February 2023 becomes 28.
    const int month = std::clamp(static_cast<int>(VAL(mc).to_int()), 1, 12);
    const int day = std::clamp(static_cast<int>(VAL(dzien).to_int()), 1, Date::days_in_month(year, month));
    return *Date::from_ymd(year, month, day);
}

// Books for each month whatever brings the total booked up to the smaller of allowances and costs
// so far. January with allowance 100 and costs 60 books 60. February with 50 and 120 makes the
// totals 150 and 180, so 150 - 60 = 90 is booked. What one month could not use is thus carried
// into the next.
std::vector<SettlementMonth> ROZPOJ(const Vehicle& car, const std::vector<Trip>& all_trips,
                                    const std::vector<Bill>& all_bills, const std::vector<MileageRate>& rates, int year,
                                    Month working_month) {
    std::vector<SettlementMonth> out;
    // Running totals from January: A of the allowances, C of the costs, B of what has been booked.
    Decimal A, C, B;
    const std::string nrrej = ALLTRIM(car.NRREJ);
    // Months without trips or bills get an entry too, because the screen finds a month's row by
    // its position.
    for (int m = 1; m <= working_month.number(); ++m) {
        SettlementMonth s;
        // Months are compared as numbers, so padding does not matter; the car's number must match
        // exactly apart from outer blanks.
        for (const Trip& t : all_trips)
            if (VAL(t.MC).to_int() == m && ALLTRIM(t.NRREJ) == nrrej)
                s.allowance += allowance(rate_for(rates, day_of(year, t.MC, t.DZIEN), car.POJEMNOSC), t.KM);
        for (const Bill& b : all_bills)
            if (VAL(b.MC).to_int() == m && ALLTRIM(b.NRREJ) == nrrej) s.costs += b.NETTO + b.WARTVAT;
        A += s.allowance;
        C += s.costs;
        s.allowances = A;
        s.costs_total = C;
        // Taken before this month's amount is added, so it shows what earlier months booked;
        // moving it below the addition would count the month twice on the screen.
        s.booked = B;
        s.to_book = std::min(A, C) - B;
        B += s.to_book;
        out.push_back(s);
    }
    return out;
}

// ---- the printouts ----------------------------------------------------------

namespace {

using detail::amount;

// The sums of a page box: km (or net), value (or VAT), gross.
struct Sums {
    // The trips printout fills only the first two, so c stays zero there.
    Decimal a, b, c;
    Sums& operator+=(const Sums& o) {
        a += o.a;
        b += o.b;
        c += o.c;
        return *this;
    }
};

// Pages of `per_page` rows under `heading(page)`, each closed by the box of
// the page's, the carried and the running sums.
template <class Row>
std::vector<std::string> paged(const std::vector<Row>& rows, size_t per_page,
                               const std::function<std::vector<std::string>(int)>& heading,
                               const std::function<std::string(const Row&, int, Sums&)>& line,
                               const std::function<std::string(std::string_view, std::string_view, const Sums&)>& sums,
                               const std::string& rule, const std::string& closing, const std::string& user_label) {
    std::vector<std::string> out;
    Sums carried, running;
    // per_page must be at least 1 or the loop would not move on; both callers make sure of it. No
    // rows means no pages.
    for (size_t start = 0; start < rows.size(); start += per_page) {
        for (auto& l : heading(static_cast<int>(start / per_page) + 1)) out.push_back(std::move(l));
        Sums page;
        for (size_t n = start; n < std::min(rows.size(), start + per_page); ++n) {
            // Starts from zero for each row. The line handler returns the text and fills these
            // sums in one call, so the totals come from the same row that is printed.
            Sums s;
            // Rows are numbered through the whole printout, not from 1 on each page.
            out.push_back(line(rows[n], static_cast<int>(n) + 1, s));
            page += s;
        }
        running += page;
        out.push_back(rule);
        out.push_back(sums("", "Suma folio", page));
        out.push_back(sums(detail::kUserCaption, "Z przeniesienia", carried));
        out.push_back(sums(ALLTRIM(user_label), "RAZEM", running));
        out.push_back(closing);
        // Moved on only after the box is printed, so a page shows the total of the pages before
        // it. With pages of 300 and 200, the second prints 200, 300 and 500.
        carried = running;
    }
    return out;
}

}  // namespace

std::vector<std::string> EWIDPOJW(const std::optional<Vehicle>& car, const std::vector<Trip>& rows,
                                  const std::vector<MileageRate>& rates, Month month, int year, int lines_per_page,
                                  const PrintHeader& header) {
    if (rows.empty()) return {};
    const detail::Columns cols{{3, {"L.p", "", "1"}},
                               {3, {"Dz-", "ien", "2"}},
                               {35, {"", "Opis trasy wyjazdu (skad-dokad)", "3"}},
                               {35, {"", "Cel wyjazdu", "4"}},
                               {4, {"Il.", "km", "5"}},
                               {6, {"Stawka", "za 1km", "6"}},
                               {7, {"Wartosc", "kol.5*6", "7"}},
                               {10, {"Podpis", "pracodawcy", "8"}},
                               {19, {"", "UWAGI", "9"}}};
    // Columns count from 0, so 4 is the km column, under which the sums are placed.
    const int km_at = detail::column_start(cols, 4);
    auto heading = [&](int page) {
        std::vector<std::string> h;
        if (car) {
            h.push_back(" Właściciel pojazdu: " + PADR(car->WLASCIC, 30) + SPACE(44) +
                        "Nr rejestracyjny pojazdu: " + car->NRREJ);
            h.push_back(" Nazwa firmy: " + PADR(header.name, 60) + SPACE(32) +
                        "Pojemność silnika: " + STR(Decimal(car->POJEMNOSC), 4));
        } else {
            // Two empty lines stand in for the owner and company lines when the car is not in the
            // catalogue, so the page keeps its height.
            h.emplace_back();
            h.emplace_back();
        }
        h.push_back("EWIDENCJA PRZEBIEGU POJAZDU za okres " + detail::month_name(month) + " " + std::to_string(year) +
                    " str." + STR(Decimal(page), 3));
        for (auto& l : detail::heading_box(cols)) h.push_back(std::move(l));
        return h;
    };
    // Without a car the capacity is 0, which makes rate_for take the lower class.
    const int capacity = car ? car->POJEMNOSC : 0;
    auto line = [&](const Trip& t, int n, Sums& s) {
        const Decimal rate = rate_for(rates, day_of(year, t.MC, t.DZIEN), capacity);
        s.a = Decimal(t.KM);
        s.b = allowance(rate, t.KM);
        // Seven texts are given for nine columns; the last two, for the signature and the remarks,
        // get none.
        return detail::cells(cols, {STR(Decimal(n), 3), " " + t.DZIEN, t.TRASA, t.CEL, STR(Decimal(t.KM), 4),
                                    STR(rate, 6, 4), amount(s.b, 7)});
    };
    auto sums = [&](std::string_view left, std::string_view label, const Sums& s) {
        // Left text, label and blank together take km_at columns, so the km sum falls under its
        // column. The eight blanks after it pass over the rate: six columns and a divider on
        // either side.
        return PADR(left, 40) + PADL(label, km_at - 41) + " " + STR(s.a, 4) + SPACE(8) + amount(s.b, 7);
    };
    // Fifteen lines are kept for the heading and the closing box, so 60 lines a page leave 45
    // rows. The minimum of 1 is taken before the cast, since a negative count would turn into a
    // huge size_t.
    return paged<Trip>(rows, static_cast<size_t>(std::max(1, lines_per_page - 15)), heading, line, sums,
                       detail::closing_rule(cols), REPLICATE("─", 130), header.user_label);
}

std::vector<std::string> RACHPOJW(const std::optional<Vehicle>& car, const std::vector<Bill>& rows, Month month,
                                  int year, int lines_per_page, const PrintHeader& header) {
    if (rows.empty()) return {};
    const detail::Columns cols{{4, {"L.p.", "", "1"}},           {3, {"Dz-", "ień", "2"}},
                               {10, {"Numer", "rachunku", "3"}}, {40, {"", "Rodzaj poniesionego wydatku", "4"}},
                               {9, {"Wartość", "netto", "5"}},   {9, {"Wartość", "VAT", "6"}},
                               {9, {"Wartość", "brutto", "7"}}};
    // Index 4 is the net amount, the first of the three columns that are summed.
    const int net_at = detail::column_start(cols, 4);
    auto heading = [&](int page) {
        std::vector<std::string> h{"EWIDENCJA KOSZTÓW EKSPLOATACJI SAMOCHODU   " + detail::month_name(month) + " " +
                                   std::to_string(year) + "         FIRMA: " + ALLTRIM(header.symbol)};
        // Padded or cut to 84 columns, so a long owner's name does not push the page number along.
        h.push_back(PADR(" Właściciel: " + (car ? car->WLASCIC : std::string()) + "  Marka: " +
                             (car ? car->MARKA : std::string()) + "  Nr rej.: " + (car ? car->NRREJ : std::string()),
                         84) +
                    " str." + STR(Decimal(page), 3));
        for (auto& l : detail::heading_box(cols)) h.push_back(std::move(l));
        return h;
    };
    auto line = [&](const Bill& b, int n, Sums& s) {
        // The gross amount is worked out here and not stored with the bill; a net of 100.00 with
        // 23.00 VAT prints 123.00.
        s = {b.NETTO, b.WARTVAT, b.NETTO + b.WARTVAT};
        return detail::cells(cols, {STR(Decimal(n), 4), " " + b.DZIEN, b.NUMER, b.RODZAJ, amount(s.a, 9),
                                    amount(s.b, 9), amount(s.c, 9)});
    };
    auto sums = [&](std::string_view left, std::string_view label, const Sums& s) {
        // Compares with the very text that paged passes for the carried sum, so rewording it there
        // means changing it here too.
        const std::string shown = label == "Z przeniesienia" ? "Z przenies." : std::string(label);
        return PADR(left, 40) + PADL(shown, net_at - 40) + amount(s.a, 9) + " " + amount(s.b, 9) + " " + amount(s.c, 9);
    };
    // The heading is one line shorter than that of EWIDPOJW, so 14 lines are kept instead of 15.
    return paged<Bill>(rows, static_cast<size_t>(std::max(1, lines_per_page - 14)), heading, line, sums,
                       detail::closing_rule(cols), REPLICATE("─", 92), header.user_label);
}

}  // namespace tvx::assets
