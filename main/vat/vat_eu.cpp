/*
 * Sums one month of sales and purchase register rows into three lists per contractor and packs
 * them into records for VAT-UE and VAT-UEK. eu_lists is the only function here that reads the
 * tables. Its EuLists result then goes to VATUE_values or VATUE4OBLICZ, which copy the rows
 * together with the identity fields. eu_list_value and eu_rows_of convert between typed rows and
 * lists of values.
 */
#include "vat/vat_eu.h"

#include <map>
#include <tuple>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "vat/vat_slots.h"

namespace tvx::vat {

// Trimming comes first so that leading blanks cannot move the hyphen away from position 3. The
// fixed width of 30 lets the result serve as part of a map key: equal numbers compare equal
// however they were padded in the register.
std::string eu_vat_number(std::string_view nr_ident, std::string_view country) {
    std::string n = ALLTRIM(nr_ident);
    if (utf8::length(n) >= 3 && SUBSTR(n, 3, 1) == "-") n = SUBSTR(n, 4);
    // Typed without the hyphen, the code of the row's own country goes too:
    // the list has the country in a column of its own.
    else n = vat_number_without_country(n, country);
    return PADR(n, 30);
}

// Codes are compared whole, so a longer code that merely contains "TT_D" does not count.
bool triangular_procedure(std::string_view procedur) {
    for (const std::string& code : QX_ATOKENS(procedur, ","))
        if (code == "TT_D" || code == "TT_WNT") return true;
    return false;
}

Result<EuLists> eu_lists(dbf::Table& rejs, dbf::Table& rejz, std::string_view company_key, int month) {
    using Key = std::tuple<std::string, std::string, bool>;
    // The ordered maps give each section its sort order without a separate sort. The triangular
    // mark is part of the key, so a contractor with both ordinary and triangular transactions gets
    // two rows.
    std::map<Key, Decimal> goods, services, acquisitions;
    const std::string firma = RTRIM(company_key);
    // The month is compared as a number, so "3", " 3" and "03" all match month 3.
    auto ours = [&](const dbf::Table& t) {
        return t.text("DEL") == "+" && t.text("FIRMA") == firma && VAL(t.text("MC")).to_int() == month &&
               t.text("UE") == "T";
    };
    TRYV(dbf::for_each_row(rejs, "", [&](dbf::Table&) {
        if (ours(rejs)) {
            const Key key{PADR(rejs.text("KRAJ"), 2), eu_vat_number(rejs.text("NR_IDENT"), rejs.text("KRAJ")),
                          triangular_procedure(rejs.text("PROCEDUR"))};
            Decimal value;
            // Goods in every slot but the sales not subject to the tax here,
            // which are the services.
            for (const Slot& each : kPurchaseSlots) value += rejs.number(each.net);
            // The zero test comes before the lookup because operator[] would create an entry for a
            // contractor with nothing to report.
            if (!value.is_zero()) goods[key] += value;
            // One sales row may feed both lists: its slots go to goods and its not-subject amount
            // to services, under the same key.
            if (const Decimal s = rejs.number(slot(SlotId::NotSubject).net); !s.is_zero()) services[key] += s;
        }
    }));
    TRYV(dbf::for_each_row(rejz, "", [&](dbf::Table&) {
        const std::string code = rejz.text("SEK_CV7");
        if (ours(rejz) && rejz.text("RACH") == "F" && (code == "WT" || code == "WS")) {
            Decimal value;
            for (const Slot& each : kPurchaseSlots) value += rejz.number(each.net);
            // Here the triangular mark comes from the row's own TROJSTR field, not from procedure
            // codes as for sales.
            if (!value.is_zero())
                acquisitions[{PADR(rejz.text("KRAJ"), 2), eu_vat_number(rejz.text("NR_IDENT"), rejz.text("KRAJ")),
                              rejz.text("TROJSTR") == "T"}] += value;
        }
    }));
    auto rows = [](const std::map<Key, Decimal>& m) {
        std::vector<EuRow> out;
        // The country was padded to 2 for the key and is trimmed again here; the number keeps its
        // padding.
        for (const auto& [k, v] : m) out.push_back({RTRIM(std::get<0>(k)), std::get<1>(k), v, std::get<2>(k)});
        return out;
    };
    return EuLists{rows(goods), rows(acquisitions), rows(services)};
}

List eu_list_value(const std::vector<EuRow>& rows) {
    List l;
    for (const EuRow& r : rows)
        l.push_back(Value(List{Value(r.country), Value(r.number), Value(r.value), Value(r.triangular)}));
    return l;
}

// The reverse of eu_list_value, relying on the same order of four cells. Shorter rows are dropped,
// and cells after the fourth are ignored.
std::vector<EuRow> eu_rows_of(const List& rows) {
    std::vector<EuRow> out;
    for (const Value& v : rows) {
        const List& r = v.list();
        if (r.size() < 4) continue;
        out.push_back({RTRIM(r[0].text()), r[1].text(), r[2].number(), r[3].logical()});
    }
    return out;
}

namespace {

// Both sets of keys are filled from the same row, so the two differ only once one of them is
// changed later.
List correction_rows(const std::vector<EuRow>& rows) {
    List l;
    for (const EuRow& r : rows)
        l.push_back(Value(Record{{"kraj", r.country},
                                 {"nip", r.number},
                                 {"wartosc", r.value},
                                 {"trojstr", r.triangular},
                                 {"jkraj", r.country},
                                 {"jnip", r.number},
                                 {"jwartosc", r.value},
                                 {"jtrojstr", r.triangular}}));
    return l;
}

}  // namespace

Record VATUE_values(const EuLists& lists, const List& call_off, const ReturnIdentity& id, std::string_view year,
                    int month) {
    Record v;
    identity_values(v, id, year);
    // The month is written without a leading zero: 3 gives "3".
    v.set("MIESIAC", Value(std::to_string(month)));
    v.set("AUES", Value(eu_list_value(lists.goods)));
    v.set("AUEZ", Value(eu_list_value(lists.acquisitions)));
    v.set("AUEU", Value(eu_list_value(lists.services)));
    v.set("ASEKCJAF", Value(call_off));
    return v;
}

Record VATUE4OBLICZ(const EuLists& lists, const ReturnIdentity& id, std::string_view year, int month) {
    Record r;
    r.set("poz_c", Value(correction_rows(lists.goods)));
    r.set("poz_d", Value(correction_rows(lists.acquisitions)));
    r.set("poz_e", Value(correction_rows(lists.services)));
    r.set("poz_f", Value(List{}));
    r.set("nip", Value(id.P4));
    r.set("rok", Value(std::string(year)));
    r.set("miesiac", Value(std::to_string(month)));
    r.set("kod_urzedu", Value(id.P6A));
    r.set("spolka", Value(id.legal));
    // Only the keys of the payer's own kind are set, so a reader must test "spolka" before asking
    // for a name.
    if (id.legal) {
        r.set("nazwa", Value(id.P8));
        r.set("regon", Value(id.P11));
    } else {
        r.set("nazwisko", Value(id.surname));
        r.set("imie", Value(id.first_name));
        r.set("data_ur", id.P11D.empty() ? Value(std::string()) : Value(id.P11D));
    }
    return r;
}

}  // namespace tvx::vat
