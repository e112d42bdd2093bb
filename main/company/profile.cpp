/*
 * Loads and stores one keyed record of settings per workstation in a shared table, one row for
 * each workstation name. Both directions find the row by the same scan and start from the built-in
 * values, so a record handed on has every key. Loading falls back to those values on a failure,
 * while saving reports errors to its caller.
 */
#include "company/profile.h"

#include "base/xbase.h"
#include "data/workstation.h"
#include "dbf/dbf.h"
#include "tables/table_access.h"

namespace tvx::company {

namespace {

constexpr const char* kMargins[] = {"MARGINL", "MARGINP", "MARGING", "MARGIND"};

// Positions the table on this workstation's row; false when it has none.
Result<bool> find_row(dbf::Table& t) {
    // A plain scan from the first record, with both names trimmed so field padding can't hide a
    // match. On false the table stands past its last row, so a row must be appended before
    // anything is written.
    const std::string me = ALLTRIM(data::CPUNKTLOGOWANIA.get());
    TRYV(t.go_top());
    while (!t.eof()) {
        if (ALLTRIM(t.text("PUNKT")) == me) return true;
        TRYV(t.skip(1));
    }
    return false;
}

// The caller must already hold the lock on the current row. Profile keys are the margin field
// names in lower case, so MARGINL is read from "marginl".
Status write_row(dbf::Table& t, const Record& profile) {
    TRYV(t.put("MYSZ", Value(profile.get("mysz").logical())));
    TRYV(t.put("DRUKARKA", Value(profile.get("drukarka").text())));
    for (const char* m : kMargins) TRYV(t.put(m, Value(profile.get(LOWER(m)).number())));
    return t.commit();
}

}  // namespace

Record default_user_profile() {
    return Record{{"mysz", Value(false)},         {"drukarka", Value("")},        {"marginl", Value(Decimal(5))},
                  {"marginp", Value(Decimal(5))}, {"marging", Value(Decimal(5))}, {"margind", Value(Decimal(15))}};
}

Record WCZYTAJPROFILUZYTKOWNIKA() {
    Record profile = default_user_profile();
    auto opened = tables::open_in_new_area("PROFIL", "PROFIL_WCZ");
    if (!opened.ok() || !*opened) return profile;
    dbf::Table& t = **opened;
    auto found = find_row(t);
    if (!found.ok()) return profile;
    if (!*found) {
        // The first start of this workstation: its row with the built-in values.
        if (tables::DOPAP(t).ok()) {
            (void)t.put("PUNKT", Value(data::CPUNKTLOGOWANIA.get()));
            (void)write_row(t, profile);
        }
        t.unlock_all();
        return profile;
    }
    profile.set("mysz", Value(t.logical("MYSZ")));
    profile.set("drukarka", Value(ALLTRIM(t.text("DRUKARKA"))));
    for (const char* m : kMargins) profile.set(LOWER(m), Value(t.number(m)));
    return profile;
}

Status ZAPISZPROFILUZYTKOWNIKA() {
    const Value& held = data::HPROFILUZYTKOWNIKA.get();
    // The held values are laid over the defaults, so a missing key is written as its built-in
    // value.
    Record profile = default_user_profile();
    if (held.is_record())
        for (const auto& [k, v] : held.record()) profile.set(k, v);
    tables::OpenTable opened = TRY(tables::open_in_new_area("PROFIL", "PROFIL_ZAP"));
    if (!opened) return {};
    dbf::Table& t = *opened;
    if (TRY(find_row(t))) {
        TRYV(tables::BLOKADAR(t));
    } else {
        TRYV(tables::DOPAP(t));
        TRYV(t.put("PUNKT", Value(data::CPUNKTLOGOWANIA.get())));
    }
    // The result is kept until the locks are released, so a failed write is reported only after
    // unlocking.
    Status written = write_row(t, profile);
    t.unlock_all();
    return written;
}

}  // namespace tvx::company
