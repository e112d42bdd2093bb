// The VAT correction of assets, the equipment register and the private cars:
// their rules and their printouts' paging and sums.
#include "assets/equipment.h"
#include "assets/tests/fixture.h"
#include "assets/vehicles.h"

namespace tvx::assets::testing {
namespace {

const PrintHeader kHeader{"ALFA", "ALFA SP. J.", "UŻYTKOWNIK"};

// Counts lines, not occurrences, so for a title printed once a page the result is the number of
// pages.
size_t count_of(const std::vector<std::string>& lines, std::string_view text) {
    size_t n = 0;
    for (const auto& l : lines) n += l.find(text) != std::string::npos;
    return n;
}
// `nth` counts matches from zero and is decremented only on a matching line, because the `&&`
// tests the text first; 1 therefore asks for the second match. The pointer refers into `lines`, so
// the vector must outlive its use.
const std::string* line_with(const std::vector<std::string>& lines, std::string_view text, size_t nth = 0) {
    for (const auto& l : lines)
        if (l.find(text) != std::string::npos && nth-- == 0) return &l;
    return nullptr;
}

// The expected sums follow one rule: VAT times the year's share, less the VAT deducted, divided by
// the period. For 80% that is 23000 * 0.80 - 11500 = 6900, and 6900 / 5 = 1380 a year, from the
// year after purchase (2025) to the fifth (2029). A sale settles the remaining years at once, as
// if the share were 0 (exempt) or 100 (taxed). Sold in 2026, three years are left: -11500 / 5 * 3
// = -6900, or 11500 / 5 * 3 = 6900.
TEST(VatCorrectionTest, YearlyAndSaleCorrections) {
    Card c = card(day(2024, 3, 1), "100000", 'L', "10");
    c.VATZAKUP = money("23000");
    c.VATODLI = money("11500");
    c.VATKOROKR = 5;
    Card exempt = c, taxed = c, one = c, none = c, share = c;
    exempt.DATA_SPRZ = exempt.DATA_LIK = day(2026, 6, 1);
    exempt.VATSPRZ = "Z";
    taxed.DATA_SPRZ = taxed.DATA_LIK = day(2026, 6, 1);
    taxed.VATSPRZ = "O";
    // With a period of one year the whole 6900 falls in 2025 and nothing is listed in 2026.
    one.VATKOROKR = 1;
    none.VATZAKUP = 0;
    // `card` is a reference, so the cards above have to stay alive as long as the table of cases.
    struct Case {
        const char* name;
        const Card& card;
        int year;
        std::string share;
        bool listed;
        std::string K, S;
    };
    const std::vector<Case> cases = {
        {"purchase year", c, 2024, "80", false, "0", "0"},
        {"first year", c, 2025, "80", true, "1380", "0"},
        {"last year", c, 2029, "80", true, "1380", "0"},
        {"after the period", c, 2030, "80", false, "0", "0"},
        {"sold exempt", exempt, 2026, "80", true, "1380", "-6900"},
        {"after the sale", exempt, 2027, "80", false, "0", "0"},
        {"sold taxed", taxed, 2026, "80", true, "1380", "6900"},
        {"period 1", one, 2025, "80", true, "6900", "0"},
        {"period 1, later", one, 2026, "80", false, "0", "0"},
        {"no input VAT", none, 2025, "80", false, "0", "0"},
        {"share 80.50", share, 2025, "80.50", true, "1403", "0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The share is parsed as a decimal, so fractions of a percent count: 23000 * 0.805 - 11500
        // = 7015, and 7015 / 5 = 1403.
        const VatCorrection v = vat_correction(k.card, k.year, money(k.share));
        EXPECT_EQ(v.listed, k.listed);
        EXPECT_EQ(v.K, money(k.K));
        EXPECT_EQ(v.S, money(k.S));
    }
}

class RegistersTest : public AssetsTest {};

// Two equal cards, one of them sold exempt in 2026, show that the sale correction enters the
// whole-year total but not the yearly one.
TEST_F(RegistersTest, TheKorvatstTotalsAddTheSaleCorrection) {
    Card c = card(day(2024, 3, 1), "100000", 'L', "10");
    c.VATZAKUP = money("23000");
    c.VATODLI = money("11500");
    c.VATKOROKR = 5;
    add(c);
    const uint32_t sold = add(c);
    Card s = read(sold);
    s.DATA_SPRZ = day(2026, 6, 1);
    s.VATSPRZ = "Z";
    expect_ok(card_change(b(), sold, s));
    auto lines = KORVATST(b(), kHeader, 2026, money("80"));
    ASSERT_TRUE(lines.ok());
    // Only the sold card gets the line about the correction after a sale.
    EXPECT_EQ(count_of(*lines, "korekta po sprzedazy srodka trw."), 1u);
    // The sentence names the year before the settled one: a printout for 2026 quotes the sales
    // structure of 2025.
    EXPECT_NE(line_with(*lines,
                        "(Wyliczono wg struktury sprzedazy za rok 2025 gdzie sprzedaz opodatkowana stanowila  80% "
                        "calej sprzedazy.)"),
              nullptr);
    const std::string* k = line_with(*lines, "RAZEM korekty VAT srodkow trwalych na I okres rozl.");
    const std::string* whole = line_with(*lines, "w calym roku");
    ASSERT_TRUE(k && whole);
    // Both cards bring the yearly 1380, the sold one included: 2 * 1380 = 2760.
    EXPECT_NE(k->find("2 760,00"), std::string::npos) << *k;
    // The whole year adds the sale correction of -6900 to the 2760, which leaves -4140.
    EXPECT_NE(whole->find("-4 140,00"), std::string::npos) << *whole;
    EXPECT_EQ(lines->back(), "UŻYTKOWNIK");
    // Books opened over the same workspace and directory but with another company's identifier
    // must not see the cards added above.
    ctx.IDENT_FIR = "  2";
    ledger::Books other(ws, dir, ctx);
    EXPECT_TRUE(KORVATST(other, kHeader, 2026, money("80"))->empty()) << "a company without cards";
}

TEST_F(RegistersTest, EquipmentDaysAreCheckedAndStoredRightAligned) {
    const Date today = day(2025, 4, 17);
    // April has 30 days, so the day is checked against the month and not just against 31.
    EXPECT_FALSE(equipment_day("31", 2025, Month(4), today).ok());
    // An empty entry takes the day from `today`; here the 17th.
    EXPECT_EQ(*equipment_day("", 2025, Month(4), today), "17");
    EXPECT_EQ(*equipment_day("5", 2025, Month(4), today), " 5");
    EXPECT_EQ(*equipment_day(" 5", 2025, Month(4), today), " 5");
    // 2025 is not a leap year, so the year takes part in the check as well.
    EXPECT_FALSE(equipment_day("29", 2025, Month(2), today).ok());
    EquipmentItem i;
    i.ROK = "2025";
    i.MC = "3";
    i.DZIEN = "5 ";  // as typed into a two-place field
    i.NUMER = "fv/1";
    i.NAZWA = "biurko";
    i.CENA = money("1000");
    // Saving normalises the text: day and month are right-aligned in two places, the document
    // number goes to capitals and the name gets a capital first letter. The rows read back below
    // have to show the stored form, not the typed one.
    auto r = equipment_save(b(), i);
    ASSERT_TRUE(r.ok()) << r.error().message;
    const auto rows = equipment_rows(b(), "2025", Month(3));
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].DZIEN, " 5");
    EXPECT_EQ((*rows)[0].MC, " 3");
    EXPECT_EQ((*rows)[0].NUMER, "FV/1");
    EXPECT_EQ((*rows)[0].NAZWA, "Biurko");
    EXPECT_EQ((*rows)[0].date_text(), "2025.03.05");
    // A refused save must leave the table as it was, hence the count of one row afterwards.
    i.DZIEN = "31";
    i.MC = "4";
    EXPECT_FALSE(equipment_save(b(), i).ok());
    EXPECT_EQ(equipment_rows(b())->size(), 1u);
}

TEST_F(RegistersTest, TheEquipmentRegisterNumbersPagesAndBalances) {
    std::vector<EquipmentItem> items;
    for (int n = 0; n < 12; ++n) {
        EquipmentItem i;
        i.ROK = "2025";
        i.MC = " 3";
        // Right-aligned days (" 1" to "12"), the form in which the register stores them.
        i.DZIEN = STR(Decimal(n + 1), 2);
        i.NUMER = "FV/" + std::to_string(n);
        i.NAZWA = "Krzesło";
        // Only the first two items have a price, and the second is liquidated: total 1500,
        // liquidated 500, balance 1000.
        i.CENA = n == 0 ? money("1000") : n == 1 ? money("500") : Decimal(0);
        if (n == 1) i.DATAKAS = day(2025, 9, 1);
        items.push_back(i);
    }
    // Numbering starts at 101 and a page has 10 lines. The first item stands at index 5, after
    // five heading lines, so 12 items fill pages of 5, 5 and 2.
    const auto lines = EWIDWYPW(items, 101, 10, kHeader);
    EXPECT_EQ(count_of(lines, "EWIDENCJA WYPOSAŻENIA"), 3u) << "5 items a page";
    EXPECT_EQ(lines[5].substr(0, 4), " 101");
    EXPECT_EQ(lines[6].substr(0, 4), " 102");
    // Item 106 opens the second page; its number has to land on an item line and not on the
    // repeated title.
    EXPECT_EQ(line_with(lines, " 106")->find("EWIDENCJA"), std::string::npos);
    EXPECT_NE(line_with(lines, "R A Z E M  wartość wyposażenia")->find("1 500,00"), std::string::npos);
    EXPECT_NE(line_with(lines, "wartość wyposażenia zlikwidowanego")->find("500,00"), std::string::npos);
    EXPECT_NE(line_with(lines, "S A L D O")->find("1 000,00"), std::string::npos);
    // A page length shorter than the heading still gives one item a page, so paging always
    // advances.
    EXPECT_EQ(count_of(EWIDWYPW(items, 1, 1, kHeader), "EWIDENCJA WYPOSAŻENIA"), 12u) << "one item a page at least";
    // Without items both printouts return no lines at all, not even a heading.
    EXPECT_TRUE(EWIDWYPW({}, 1, 60, kHeader).empty());
    EXPECT_TRUE(WYPOS({}, Month(3), 2025, DateTime(day(2025, 4, 1), 0), kHeader).empty());
    const auto month = WYPOS(items, Month(3), 2025, *DateTime::from_parts(2025, 4, 1, 9, 5, 0), kHeader);
    EXPECT_NE(month[0].find("WYPOSAŻENIE ZAKUPIONE W MIESIĄCU MARZEC.2025      FIRMA: ALFA"), std::string::npos);
    EXPECT_EQ(month[1], "Sporządzono dnia-25.04.01 godz-09:05");
    EXPECT_NE(line_with(month, "R A Z E M")->find("1 500,00"), std::string::npos);
}

// The capacity limit is 900 inclusive: 900 takes the first rate and 901 the second. A rate holds
// from its own date, so 1600 gives 1.15 * 100 = 115 on 30 June and 1.20 * 100 = 120 on 1 July. A
// day before the earliest rate falls back on that earliest rate, hence 80 for the last day of
// 2024.
TEST(VehiclesTest, RatesByDateAndCapacity) {
    const std::vector<MileageRate> rates = {{1, day(2025, 1, 1), money("0.8"), money("1.15")},
                                            {2, day(2025, 7, 1), money("0.9"), money("1.2")}};
    struct Case {
        Date day;
        int capacity;
        std::string allowance;
    };
    const std::vector<Case> cases = {{day(2025, 6, 30), 1600, "115"}, {day(2025, 7, 1), 1600, "120"},
                                     {day(2025, 6, 30), 900, "80"},   {day(2025, 6, 30), 901, "115"},
                                     {day(2024, 12, 31), 900, "80"},  {day(2025, 7, 2), 900, "90"}};
    for (const Case& c : cases)
        EXPECT_EQ(allowance(rate_for(rates, c.day, c.capacity), 100), money(c.allowance)) << c.day.dtos();
    // 33 * 0.8358 = 27.5814, rounded to two places.
    EXPECT_EQ(allowance(money("0.8358"), 33), money("27.58"));
}

// Each month books the smaller of the two running totals, allowances and costs, less what earlier
// months booked. Whichever side is ahead waits for the other to catch up.
TEST(VehiclesTest, TheSettlementBooksWhatBothAllowAndCostsWait) {
    const Vehicle car{1, "WA1", "FIAT", "KOWALSKI", 1600};
    // Both rates are 1, so kilometres and allowance are the same number and the sums can be
    // followed by eye.
    const std::vector<MileageRate> rates = {{1, day(2025, 1, 1), money("1"), money("1")}};
    auto trip = [](std::string mc, int km) { return Trip{0, mc, " 5", "WA1", "1", "A-B", "", km}; };
    auto bill = [](std::string mc, std::string net) {
        return Bill{0, mc, " 6", "WA1", "R/1", "Zakup paliwa", money(net), Decimal(0)};
    };
    // Running allowances are 105, 205, 205, 285 and running costs 150, 170, 220, 220. The smaller
    // ones are 105, 170, 205, 220, which gives monthly bookings of 105, 65, 35 and 15. The January
    // trip at the end of the list shows that trips need not come in month order.
    const auto r = ROZPOJ(car, {trip(" 1", 100), trip(" 2", 100), trip(" 4", 80), trip(" 1", 5)},
                          {bill(" 1", "150"), bill(" 2", "20"), bill(" 3", "50")}, rates, 2025, Month(4));
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].allowance, money("105"));
    EXPECT_EQ(r[0].to_book, money("105"));
    EXPECT_EQ(r[1].allowances, money("205"));
    EXPECT_EQ(r[1].costs_total, money("170"));
    // `booked` is what the months before this one booked, without this month's 65.
    EXPECT_EQ(r[1].booked, money("105"));
    EXPECT_EQ(r[1].to_book, money("65"));
    EXPECT_EQ(r[2].to_book, money("35")) << "March's costs are booked from the allowance left";
    EXPECT_EQ(r[3].to_book, money("15"));
    const auto plain =
        ROZPOJ(car, {trip(" 1", 100), trip(" 2", 100)}, {bill(" 1", "150"), bill(" 2", "20")}, rates, 2025, Month(2));
    EXPECT_EQ(plain[0].to_book, money("100"));
    EXPECT_EQ(plain[1].to_book, money("70"));
    // A cost with no allowance yet books nothing in January. February's allowance of 80 then
    // covers the 50, and the booking stops at the cost.
    const auto waiting = ROZPOJ(car, {trip(" 2", 80)}, {bill(" 1", "50")}, rates, 2025, Month(2));
    EXPECT_EQ(waiting[0].to_book, Decimal(0));
    EXPECT_EQ(waiting[1].to_book, money("50"));
}

TEST(VehiclesTest, TheMileageRecordCarriesPageSums) {
    const Vehicle car{1, "WA1", "FIAT", "KOWALSKI", 1600};
    const std::vector<MileageRate> rates = {{1, day(2025, 1, 1), money("0.8"), money("1.15")}};
    std::vector<Trip> trips;
    for (int n = 0; n < 5; ++n) trips.push_back({0, " 3", STR(Decimal(n + 1), 2), "WA1", "1", "A-B", "Klient", 100});
    // Five trips make pages of 2, 2 and 1.
    const auto lines = EWIDPOJW(car, trips, rates, Month(3), 2025, 17, kHeader);  // 2 trips a page
    EXPECT_EQ(count_of(lines, "EWIDENCJA PRZEBIEGU POJAZDU za okres MARZEC 2025 str."), 3u);
    // Index 1 picks the second page's line, which works because the first page prints these lines
    // too. That page carries in 200 km at 1.15 = 230 and ends with the running total of 400 km =
    // 460.
    const std::string* carried = line_with(lines, "Z przeniesienia", 1);
    const std::string* total = line_with(lines, "RAZEM", 1);
    ASSERT_TRUE(carried && total);
    EXPECT_NE(carried->find(" 200 "), std::string::npos) << *carried;
    EXPECT_NE(carried->find("230,00"), std::string::npos) << *carried;
    EXPECT_NE(total->find(" 400 "), std::string::npos) << *total;
    EXPECT_NE(total->find("460,00"), std::string::npos) << *total;
    EXPECT_NE(line_with(lines, "Użytkownik programu komputerowego"), nullptr);
    EXPECT_EQ(count_of(EWIDPOJW(car, trips, rates, Month(3), 2025, 10, kHeader), "str."), 5u) << "a page still ends";
    // Without a car the record is still printed, but the owner's line is left out.
    EXPECT_EQ(line_with(EWIDPOJW(std::nullopt, trips, rates, Month(3), 2025, 60, kHeader), "Właściciel"), nullptr);

    std::vector<Bill> bills;
    for (int n = 0; n < 3; ++n)
        bills.push_back({0, " 3", " 9", "WA1", "R/" + std::to_string(n), "Zakup paliwa", money("100"), money("23")});
    // Each bill counts with its VAT, 100 + 23 = 123: two are carried to the second page (246) and
    // three make its total (369).
    const auto costs = RACHPOJW(car, bills, Month(3), 2025, 16, kHeader);  // 2 bills a page
    EXPECT_EQ(count_of(costs, "EWIDENCJA KOSZTÓW EKSPLOATACJI SAMOCHODU   MARZEC 2025         FIRMA: ALFA"), 2u);
    EXPECT_NE(line_with(costs, "RAZEM", 1)->find("369,00"), std::string::npos);
    EXPECT_NE(line_with(costs, "Z przenies.", 1)->find("246,00"), std::string::npos);
    EXPECT_EQ(count_of(RACHPOJW(car, bills, Month(3), 2025, 5, kHeader), " str."), 3u);
}

TEST_F(RegistersTest, VehicleRowsAreCheckedBeforeTheyAreWritten) {
    ASSERT_TRUE(vehicle_save(b(), {0, "wa1", "FIAT", "KOWALSKI", 1600}).ok());
    // The first car was entered as "wa1", so the duplicate is found only if the comparison ignores
    // case.
    auto again = vehicle_save(b(), {0, "WA1", "OPEL", "NOWAK", 1400});
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, kMsgVehicleExists);
    ASSERT_TRUE(rate_save(b(), {0, day(2025, 1, 1), money("0.8"), money("1.15")}).ok());
    auto same_day = rate_save(b(), {0, day(2025, 1, 1), money("0.9"), money("1.2")});
    ASSERT_FALSE(same_day.ok());
    EXPECT_EQ(same_day.error().message, kMsgRateExists);
    // Two separate refusals: a day April does not have, and a car missing from the catalogue. The
    // accepted trip below names the car in small letters and still finds it.
    EXPECT_FALSE(trip_save(b(), {0, " 4", "31", "WA1", "1", "A-B", "", 10}, 2025).ok());
    EXPECT_FALSE(trip_save(b(), {0, " 4", "3", "XX9", "1", "A-B", "", 10}, 2025).ok());
    ASSERT_TRUE(trip_save(b(), {0, " 4", "3", "wa1", "1", "A-B", "", 10}, 2025).ok());
    EXPECT_EQ((*trips(b(), Month(4)))[0].DZIEN, " 3");
    EXPECT_EQ(vehicles(b())->size(), 1u);
    EXPECT_EQ(mileage_rates(b())->size(), 1u);
}

}  // namespace
}  // namespace tvx::assets::testing
