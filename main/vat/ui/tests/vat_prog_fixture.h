// The VAT return's runs of the real program: a company of one owner with
// its tax office and May's registers, and the keys that reach its menu.
#pragma once

#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {

inline const std::string kToCompanyMenu = std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\n";

class VatProg : public ProgTest {
protected:
    // A company of one owner with its tax office, May's sale of 1000.00 at
    // 23 % and a purchase of 400.00 with 92.00 of tax.
    std::string company(const std::string& form = "7 ") {
        make_folder();
        const std::string key = add_company("ALFA", false, "T", form);
        append("urzedy.dbf", {{"DEL", "+"},
                              {"URZAD", "US KRAKÓW"},
                              {"ULICA", "ZACISZE"},
                              {"NR_DOMU", "3"},
                              {"MIEJSC_US", "KRAKÓW"},
                              {"KOD_POCZT", "31-001"},
                              {"KODURZEDU", "1206"},
                              {"KONTOVAT", "11112222333344445555666677"}});
        append("spolka.dbf", {{"DEL", "+"},
                              {"FIRMA", key},
                              {"NAZ_IMIE", "KOWALSKI JAN"},
                              {"PESEL", "80010112345"},
                              {"DATA_UR", *Date::from_ymd(1980, 1, 1)}});
        change("firma.dbf", 1, {{"NAZWISKO", "KOWALSKI JAN"}, {"SKARB", Decimal(1)}, {"NIP", "123-456-32-18"}});
        append("rejs.dbf", {{"DEL", "+"},
                            {"FIRMA", key},
                            {"MC", " 5"},
                            {"DZIEN", " 5"},
                            {"NUMER", "FV/1"},
                            {"WART22", *Decimal::parse("1000.00")},
                            {"VAT22", *Decimal::parse("230.00")}});
        append("rejz.dbf", {{"DEL", "+"},
                            {"FIRMA", key},
                            {"MC", " 5"},
                            {"DZIEN", " 6"},
                            {"NUMER", "FZ/1"},
                            {"RACH", "F"},
                            {"WART22", *Decimal::parse("400.00")},
                            {"VAT22", *Decimal::parse("92.00")},
                            {"SP22", "P"},
                            {"ZOM22", "O"},
                            {"SEK_CV7", "WT"}});
        return key;
    }
    // May's licence fee of 1200.00 paid to a foreign taxpayer, which the
    // IFT-2 lists.
    void licence_fee_of_may(const std::string& key) {
        append("oper.dbf", {{"DEL", "+"},
                            {"FIRMA", key},
                            {"MC", " 5"},
                            {"DZIEN", " 8"},
                            {"NUMER", "FA/77"},
                            {"NAZWA", "GOOGLE IRELAND"},
                            {"NR_IDENT", "IE6388047V"},
                            {"IFT2", "T"},
                            {"IFT2SEK", "5"},
                            {"IFT2KWOT", Decimal(1200)}});
    }
    // The fee's taxpayer as the contractor catalogue keeps it, seated in `country`.
    void fee_taxpayer(const std::string& key, const char* country) {
        append("kontr.dbf", {{"DEL", "+"},
                             {"FIRMA", key},
                             {"NAZWA", "GOOGLE IRELAND"},
                             {"NR_IDENT", "IE6388047V"},
                             {"KRAJ", country},
                             {"RODZAJID", "1"},
                             {"KRAJWYD", "IE"},
                             {"MIASTO", "DUBLIN"}});
    }
    Decimal month_value(int month, const char* field) {
        auto t = dbf::Table::open(file("suma_mc.dbf"));
        if (!t.ok()) return Decimal(-1);
        for ((void)(*t)->go_top(); !(*t)->eof(); (void)(*t)->skip(1))
            if ((*t)->text("MC") == STR(Decimal(month), 2)) return (*t)->number(field);
        return Decimal(-1);
    }
};

}  // namespace tvx::prog::testing
