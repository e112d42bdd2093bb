/*
 * Gathers one owner's rows of the DANE_MC table into a Record for a printout. Each accepted row is
 * copied field by field through the column table and listed under "pozycje", with the trimmed
 * heading texts beside it. The rows come through the table's index when the right tag is there,
 * else from a scan of the whole table and a sort. The year is only copied into the heading, not
 * filtered by, so the table must already hold that year's rows.
 */
#include "zus/owners_contributions.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/codec.h"
#include "base/xbase.h"
#include "dbf/dbf.h"

namespace tvx::zus {

namespace {

// Report key and DANE_MC field of each column of a row.
const std::pair<const char*, const char*> kColumns[] = {
    {"mc", "MC"},
    {"podst_zus", "PODSTAWA"},
    {"podst_zdr", "PODSTZDR"},
    {"emer_st", "STAW_WUE"},
    {"emer_war", "WAR_WUE"},
    {"emer_pit", "WAR5_WUE"},
    {"emer_mc", "MC_WUE"},
    {"rent_st", "STAW_WUR"},
    {"rent_war", "WAR_WUR"},
    {"rent_pit", "WAR5_WUR"},
    {"rent_mc", "MC_WUR"},
    {"chor_st", "STAW_WUC"},
    {"chor_war", "WAR_WUC"},
    {"chor_pit", "WAR5_WUC"},
    {"chor_mc", "MC_WUC"},
    {"wypa_st", "STAW_WUW"},
    {"wypa_war", "WAR_WUW"},
    {"wypa_pit", "WAR5_WUW"},
    {"wypa_mc", "MC_WUW"},
    {"zdro_st", "STAW_WUZ"},
    {"zdro_war", "WAR_WUZ"},
    {"zdro_pit", "WAR5_WUZ"},
    {"zdro_mc", "MC_WUZ"},
    {"fnpr_st", "STAW_WFP"},
    {"fnpr_war", "WAR_WFP"},
    {"fngs_st", "STAW_WFG"},
    {"fngs_war", "WAR_WFG"},
    {"dochodzdr", "DOCHODZDR"},
};

// Index tags are compared in lower case, so `tag` must be given in lower case. A missing tag and a
// failed set_order both give false, which sends the caller to the full scan.
bool use_order(dbf::Table& t, std::string_view tag) {
    for (int n = 1; n <= t.index_count(); ++n)
        if (LOWER(t.index_tag(n)) == tag) return t.set_order(n).ok();
    return false;
}

}  // namespace

// STR pads on the left, so record 12 becomes "   12"; the scan compares IDENT with exactly this
// text.
std::string owner_key(uint32_t spolka_recno) { return STR(Decimal(static_cast<long long>(spolka_recno)), 5); }

Result<Record> WLASCICIEL_SKLADKIZUS_dane(dbf::Table& dane_mc, uint32_t spolka_recno, std::string_view company_name,
                                          std::string_view owner_name, std::string_view year, std::string_view user) {
    const std::string key = owner_key(spolka_recno);
    std::vector<std::pair<std::string, Record>> rows;
    auto take = [&] {
        Record r;
        for (const auto& [name, field] : kColumns) r.set(name, dane_mc.get(field));
        rows.emplace_back(dane_mc.get("MC").text(), std::move(r));
    };
    // The caller's order is put back before the status is looked at, so a failed read restores it
    // too.
    const int keep = dane_mc.order();
    if (use_order(dane_mc, "dane_mc")) {
        Status st = dbf::for_each_row(dane_mc, "+" + key, [&](dbf::Table&) { take(); });
        (void)dane_mc.set_order(keep);
        TRYV(st);
    } else {
        for (uint32_t n = 1; n <= dane_mc.reccount(); ++n) {
            TRYV(dane_mc.go_to(n));
            if (!dane_mc.deleted() && dane_mc.text("DEL") == "+" && dane_mc.text("IDENT") == key) take();
        }
        // A table read without its index comes in file order.
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    List pozycje;
    for (auto& [mc, r] : rows) pozycje.emplace_back(std::move(r));
    Record d;
    d.set("pozycje", Value(std::move(pozycje)));
    d.set("firma", Value(ALLTRIM(company_name)));
    d.set("nazwisko", Value(ALLTRIM(owner_name)));
    d.set("rok", Value(std::string(year)));
    d.set("uzytkownik", Value(ALLTRIM(user)));
    return d;
}

}  // namespace tvx::zus
