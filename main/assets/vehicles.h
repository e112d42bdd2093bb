// Owners' private cars used for the business: the cars (SAMOCHOD), the
// usual routes (RELACJE), the per-kilometre rates (TAB_POJ, one table for
// every company), the trips (EWIDPOJ) and bills (RACHPOJ) of a month, the
// allowance lookup, the cumulative settlement of ROZPOJ and the two
// printouts EWIDPOJW and RACHPOJW.  No screen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/printouts.h"
#include "base/date.h"
#include "base/decimal.h"
#include "base/month.h"
#include "base/result.h"
#include "ledger/books.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::assets {

struct Vehicle {
    uint32_t recno = 0;
    std::string NRREJ, MARKA, WLASCIC;
    int POJEMNOSC = 0;
    static Vehicle of(const dbf::Table& samochod);
};
struct Route {
    uint32_t recno = 0;
    std::string TRASA, CEL;
    int KM = 0;
    static Route of(const dbf::Table& relacje);
};
struct MileageRate {
    uint32_t recno = 0;
    Date ODDNIA;
    Decimal POJ_900, POJ_901;
    static MileageRate of(const dbf::Table& tab_poj);
};
struct Trip {
    uint32_t recno = 0;
    std::string MC, DZIEN, NRREJ, NRKOL, TRASA, CEL;
    int KM = 0;
    static Trip of(const dbf::Table& ewidpoj);
};
struct Bill {
    uint32_t recno = 0;
    std::string MC, DZIEN, NRREJ, NUMER, RODZAJ = "Zakup paliwa";
    Decimal NETTO, WARTVAT;
    static Bill of(const dbf::Table& rachpoj);
};

inline constexpr std::string_view kMsgVehicleExists = "Taki samochód już istnieje";
inline constexpr std::string_view kMsgRateExists = "Takie dane już istnieją";
inline constexpr std::string_view kMsgNoRates = " Najpierw wprowadź informacje o stawkach za 1km ";
inline constexpr std::string_view kMsgNoVehicles = " Najpierw wprowadź informacje o używanych samochodach ";
inline constexpr std::string_view kMsgNoSuchVehicle = " Brak tego samochodu w katalogu ";

// The company's cars by registration, its routes by route text, the rates
// by date; the trips and bills of a month (none given: every month) by day.
Result<std::vector<Vehicle>> vehicles(ledger::Books& books);
Result<std::vector<Route>> routes(ledger::Books& books);
Result<std::vector<MileageRate>> mileage_rates(ledger::Books& books);
Result<std::vector<Trip>> trips(ledger::Books& books, std::optional<Month> month = std::nullopt);
Result<std::vector<Bill>> bills(ledger::Books& books, std::optional<Month> month = std::nullopt);
// The company's car of a registration.
std::optional<Vehicle> vehicle_of(const std::vector<Vehicle>& cars, std::string_view nrrej);

// Writes (recno 0: adds) a row after its checks: a car needs a registration
// of its own in the company, a make, a capacity of 1 to 9999 and an owner; a
// route km of 1 to 9999; a rate a date of its own and both rates above 0; a
// trip and a bill a day of the working month (stored right-aligned) and a
// car of the company.  Returns the record.
Result<uint32_t> vehicle_save(ledger::Books& books, const Vehicle& car);
Result<uint32_t> route_save(ledger::Books& books, const Route& route);
Result<uint32_t> rate_save(ledger::Books& books, const MileageRate& rate);
Result<uint32_t> trip_save(ledger::Books& books, Trip trip, int year);
Result<uint32_t> bill_save(ledger::Books& books, Bill bill, int year);
// The delete mark on a row of SAMOCHOD, RELACJE, TAB_POJ, EWIDPOJ or RACHPOJ.
Status vehicle_row_delete(ledger::Books& books, std::string_view table, uint32_t recno);

// The rate of a trip on `day` in a car of `capacity` cm3: the row of the day,
// else the latest before it, else (a trip before every row) the earliest;
// POJ_900 up to 900 cm3, POJ_901 above.  0 without rows.
Decimal rate_for(const std::vector<MileageRate>& rates, const Date& day, int capacity);
// The trip's allowance: round(rate x km, 2).
Decimal allowance(const Decimal& rate, int km);
// The date of a trip or bill of the year.
Date day_of(int year, std::string_view mc, std::string_view dzien);

// One month of ROZPOJ: the month's allowance and costs, their running
// totals, what was booked before the month and what the month books:
// min(allowances, costs) - booked.
struct SettlementMonth {
    Decimal allowance, allowances, costs, costs_total, booked, to_book;
};
// Months 1 to the working month for the car.
std::vector<SettlementMonth> ROZPOJ(const Vehicle& car, const std::vector<Trip>& trips, const std::vector<Bill>& bills,
                                    const std::vector<MileageRate>& rates, int year, Month working_month);

// EWIDPOJW: the car's trips of the month, max(1, lines_per_page - 15) a page
// with the page's, the carried and the running sums of km and value; the
// car's lines are empty when it is not in the catalogue.  Empty without
// trips.
std::vector<std::string> EWIDPOJW(const std::optional<Vehicle>& car, const std::vector<Trip>& trips,
                                  const std::vector<MileageRate>& rates, Month month, int year, int lines_per_page,
                                  const PrintHeader& header);
// RACHPOJW: the car's bills of the month, max(1, lines_per_page - 14) a
// page, with the sums of net, VAT and gross.  Empty without bills.
std::vector<std::string> RACHPOJW(const std::optional<Vehicle>& car, const std::vector<Bill>& bills, Month month,
                                  int year, int lines_per_page, const PrintHeader& header);

}  // namespace tvx::assets
