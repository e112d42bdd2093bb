// The payroll's runs of the real program: a data folder with a payer, its
// employee's cards and contracts, and the keys that reach the company menu.
#pragma once

#include "base/helpers.h"
#include "base/memfile.h"
#include "prog/tests/prog_fixture.h"
#include "prog/tests/xmllint.h"

namespace tvx::prog::testing {

inline const std::string kToCompanyMenu = "keys HOME ENTER\nkeys ENTER\n";

class PayrollProg : public ProgTest {
protected:
    // A company of one owner with its tax office; March's card of an employee
    // taxed 291 and a contract paid on 20 March taxed 85.
    void payer_with_march() {
        make_folder();
        const std::string key = add_company("ALFA");
        append("urzedy.dbf", {{"DEL", "+"},
                              {"URZAD", "US KRAKÓW"},
                              {"ULICA", "ZACISZE"},
                              {"NR_DOMU", "3"},
                              {"MIEJSC_US", "KRAKÓW"},
                              {"KOD_POCZT", "31-001"},
                              {"KODURZEDU", "1206"}});
        append("spolka.dbf", {{"DEL", "+"},
                              {"FIRMA", key},
                              {"NAZ_IMIE", "KOWALSKI JAN"},
                              {"SKARB", Decimal(1)},
                              {"DATA_UR", *Date::from_ymd(1980, 1, 1)}});
        change("firma.dbf", 1, {{"NAZWISKO", "KOWALSKI JAN"}, {"SKARB", Decimal(1)}, {"NIP", "123-456-32-18"}});
        seed_person(dir(), 1, "NOWAK", "E", *Date::from_ymd(2024, 1, 1));
        change("etaty.dbf", 3,
               {{"BRUT_RAZEM", Decimal(6000)},
                {"WAR_PSUM", *Decimal::parse("822.60")},
                {"PODATEK", Decimal(291)},
                {"DO_WYPLATY", *Decimal::parse("4420.43")},
                {"DO_PIT4", "202403"}});
        append("umowy.dbf", {{"DEL", "+"},
                             {"FIRMA", key},
                             {"IDENT", "    2"},
                             {"TYTUL", "5"},
                             {"DATA_WYP", *Date::from_ymd(2024, 3, 20)},
                             {"PODATEK", Decimal(85)}});
    }

    // March's payer with its first person a German resident paid 1000.00 on
    // a contract in March, taxed 20 %; `known` adds the person's parents,
    // street and postcode, and the payer's street.
    void foreign_contractor(bool known) {
        payer_with_march();
        Record payer{{"PARAM_WOJ", "MAŁOPOLSKIE"}, {"PARAM_POW", "KRAKÓW"}, {"GMINA", "KRAKÓW"}, {"NR_DOMU", "5"},
                     {"MIEJSC_ZAM", "KRAKÓW"},     {"KOD_POCZT", "31-001"}};
        Record person{{"SKARB", Decimal(1)},   {"DATA_UR", *Date::from_ymd(1985, 5, 5)},
                      {"MIEJSC_UR", "BERLIN"}, {"ZAGRNRID", "L01X00T47"},
                      {"DOKIDROZ", "2"},       {"DOKIDKRAJ", "DE"},
                      {"MIEJSC_ZAM", "BERLIN"}};
        if (known) {
            payer.set("ULICA", Value("DŁUGA"));
            for (const auto& [field, value] : Record{{"IMIE_O", "PAUL"},
                                                     {"IMIE_M", "MARIA"},
                                                     {"KOD_POCZT", "10115"},
                                                     {"ULICA", "UNTER DEN LINDEN"},
                                                     {"NR_DOMU", "7"}})
                person.set(field, value);
        }
        change("spolka.dbf", 1, payer);
        change("prac.dbf", 1, person);
        append("umowy.dbf", {{"DEL", "+"},
                             {"FIRMA", "  1"},
                             {"IDENT", "    1"},
                             {"TYTUL", "5"},
                             {"DATA_WYP", *Date::from_ymd(2024, 3, 20)},
                             {"BRUT_RAZEM", Decimal(1000)},
                             {"STAW_PODA2", Decimal(20)},
                             {"PODATEK", Decimal(200)}});
    }

    // The first person with what her PIT-11 needs: the office, PESEL, birth date and town.
    void pit11_person() {
        change("prac.dbf", 1,
               {{"SKARB", Decimal(1)},
                {"PESEL", "80010112345"},
                {"DATA_UR", *Date::from_ymd(1980, 1, 1)},
                {"MIEJSC_ZAM", "KRAKÓW"}});
    }

    std::vector<std::pair<std::string, std::string>> stored() {
        std::vector<std::pair<std::string, std::string>> out;
        auto t = dbf::Table::open(file("edeklar.dbf"));
        if (!t.ok()) return out;
        for ((void)(*t)->go_top(); !(*t)->eof(); (void)(*t)->skip(1))
            if (!(*t)->deleted())
                out.emplace_back(RTRIM((*t)->text("RODZAJ")), read("XML/" + STRZERO((*t)->number("ID"), 6) + ".xml"));
        return out;
    }

    std::string xmllint(const std::string& xml, const std::string& schema) {
        return testing::xmllint(xml, schema, root() / "check.xml");
    }

    // The live card of a month of the first person.
    Record card(int month) {
        Record r;
        auto etaty = dbf::Table::open(file("etaty.dbf"));
        if (!etaty.ok()) return r;
        for ((void)(*etaty)->go_top(); !(*etaty)->eof(); (void)(*etaty)->skip(1))
            if ((*etaty)->text("DEL") == "+" && (*etaty)->get("MC").text() == STR(Decimal(month), 2))
                for (const char* f : {"BRUT_ZASAD", "WAR_PSUM", "PODATEK", "WAR_PUZ", "DO_WYPLATY", "STAW_PODA2",
                                      "ODLICZ", "KOSZT", "IDENT", "DO_PIT4"})
                    r.set(f, (*etaty)->get(f));
        return r;
    }
};

// The pay-tax rows of 2022 in the folder's table.
inline void seed_pay_tax(const fs::path& dir) {
    auto t = dbf::Table::open(dir / "tab_pla.dbf");
    ASSERT_TRUE(t.ok() && (*t)->lock_append());
    for (auto [from, rate, off] :
         {std::tuple{Date::from_ymd(2022, 1, 1), 17, 425}, {Date::from_ymd(2022, 6, 1), 12, 300}}) {
        ASSERT_TRUE((*t)->append_blank().ok());
        ASSERT_TRUE((*t)->put("DATAOD", Value(*from)).ok() && (*t)->put("PODATEK", Value(rate)).ok() &&
                    (*t)->put("ODLICZ", Value(off)).ok() && (*t)->flush().ok());
    }
}

}  // namespace tvx::prog::testing
