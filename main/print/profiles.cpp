/*
 * Moves printer profiles between the rows of the DRUKARKA table, PrinterProfile values and the
 * records used by lists, with one field table driving every direction. A process-wide ProfileSet
 * holds the loaded profiles together with the positions of the default and the chosen one, both
 * counted from 1 with 0 for none. WCZYTAJPROFILEDRUKAREK opens the table and load_profiles fills
 * the set from the rows whose PUNKT matches the workstation. Saving, deleting and changing the
 * default touch only the table, so the set has to be loaded again before it shows such a change.
 */
#include "print/profiles.h"

#include <functional>
#include <string>
#include <type_traits>
#include <variant>

#include "base/files.h"
#include "base/memfile.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "print/errors.h"
#include "printer/printer.h"
#include "shell/table_access.h"
#include "print/printer_codes.h"

namespace tvx::print {
namespace {

namespace fs = std::filesystem;

// A value that is not a number yields the fallback, so callers pass the member's present value to
// leave it unchanged.
int to_int(const Value& v, int fallback) { return v.is_number() ? static_cast<int>(v.number().to_int()) : fallback; }
Decimal to_dec(const Value& v, Decimal fallback) { return v.is_number() ? v.number() : fallback; }

// The fields of a DRUKARKA row after PUNKT, in the table's order, with the
// member each one fills; the list record holds all but DOMYSLNY, under the
// lower-case names.
using ProfileMember = std::variant<std::string PrinterProfile::*, bool PrinterProfile::*, int PrinterProfile::*,
                                   Decimal PrinterProfile::*>;
// `name` is the table column and, in lower case, the record key. A new member type needs its own
// branch in from_record and read_profile, whose last branch treats whatever is left as Decimal.
struct ProfileField {
    const char* name;
    ProfileMember member;
    bool in_record = true;
};
// A member missing here is neither loaded nor saved. PUNKT and recno stay out on purpose:
// write_profile gets the workstation as an argument, and recno is the row's position, not a
// column.
const ProfileField kProfileFields[] = {
    {"NAZWA", &PrinterProfile::nazwa},         {"DOMYSLNY", &PrinterProfile::domyslny, false},
    {"DRUKARKA", &PrinterProfile::drukarka},   {"STEROWNIK", &PrinterProfile::sterownik},
    {"CZCIONKA", &PrinterProfile::czcionka},   {"CZCIONROZM", &PrinterProfile::czcionrozm},
    {"LININASTR", &PrinterProfile::lininastr}, {"LININACAL", &PrinterProfile::lininacal},
    {"MARGINL", &PrinterProfile::marginl},     {"MARGINP", &PrinterProfile::marginp},
    {"MARGING", &PrinterProfile::marging},     {"MARGIND", &PrinterProfile::margind},
    {"SZERCAL", &PrinterProfile::szercal},     {"PODZIALSTR", &PrinterProfile::podzialstr},
    {"CPI10Z", &PrinterProfile::cpi10z},       {"CPI10C", &PrinterProfile::cpi10c},
    {"CPI12Z", &PrinterProfile::cpi12z},       {"CPI12C", &PrinterProfile::cpi12c},
    {"CPI17Z", &PrinterProfile::cpi17z},       {"CPI17C", &PrinterProfile::cpi17c},
    {"LPI6L", &PrinterProfile::lpi6l},         {"LPI6Z", &PrinterProfile::lpi6z},
    {"LPI8L", &PrinterProfile::lpi8l},         {"LPI8Z", &PrinterProfile::lpi8z},
};

// The pointer leads into `vars`, which must outlive it; names are compared with exact case.
const Value* mem_value(const MemVars& vars, std::string_view name) {
    for (const auto& [n, v] : vars)
        if (n == name) return &v;
    return nullptr;
}

// The first profile of a workstation: the old printer settings file where
// there is one, else the built-in values.
PrinterProfile first_profile(const fs::path& folder) {
    // Built-in values come first and each old setting replaces one only if it is present and of
    // the right type, so a partial file still gives a complete profile.
    PrinterProfile p = builtin_profile();
    p.nazwa = "Domyślny";
    p.domyslny = true;
    p.podzialstr = true;
    if (auto old = read_mem_file(find_nocase(folder / "paramdrk.mem")); old.ok()) {
        const MemVars& m = *old;
        if (auto v = mem_value(m, "DRK_DRUKAR"); v && v->is_text()) p.drukarka = RTRIM(v->text());
        if (auto v = mem_value(m, "DRK_CZCION"); v && v->is_text()) p.czcionka = RTRIM(v->text());
        if (auto v = mem_value(m, "DRK_CZROZM")) p.czcionrozm = to_int(*v, p.czcionrozm);
        if (auto v = mem_value(m, "DRK_LINSTR")) p.lininastr = to_int(*v, p.lininastr);
        if (auto v = mem_value(m, "DRK_LINCAL")) p.lininacal = to_int(*v, p.lininacal);
        if (auto v = mem_value(m, "DRK_MARG_L")) p.marginl = to_dec(*v, p.marginl);
        if (auto v = mem_value(m, "DRK_MARG_P")) p.marginp = to_dec(*v, p.marginp);
        if (auto v = mem_value(m, "DRK_MARG_G")) p.marging = to_dec(*v, p.marging);
        if (auto v = mem_value(m, "DRK_MARG_D")) p.margind = to_dec(*v, p.margind);
    }
    if (auto param = read_mem_file(find_nocase(folder / "param.mem")); param.ok()) {
        // A driver name that known_driver rejects leaves the built-in one in place.
        if (auto v = mem_value(*param, "PARAM_DRU"); v && v->is_text() && known_driver(ALLTRIM(v->text())))
            p.sterownik = ALLTRIM(v->text());
        if (auto v = mem_value(*param, "PARAM_CAL"); v && v->is_number()) {
            const int width = static_cast<int>(v->number().to_int());
            // Only 10 and 15 are taken; a stored 12, for example, leaves szercal as it was.
            if (width == 10 || width == 15) p.szercal = width;
        }
    }
    return p;
}

// Adds a row and leaves the table on it, since callers read recno() straight afterwards. A busy
// table is reported under kProfiles, while other errors pass unchanged. The flush comes before the
// unlock so that other stations don't get at the row before it is written out, and the unlock also
// runs when a write has failed.
Status append_profile(dbf::Table& table, const PrinterProfile& p, std::string_view workstation) {
    const bool shared = !table.exclusive();
    Status s = shared ? shell::DOPAP(table) : table.append_blank();
    if (shared && !s.ok() && s.error().code == dbf::kErrBusy) return make_error(kProfiles, s.error().message);
    if (s.ok()) s = write_profile(table, p, workstation);
    if (s.ok()) s = table.flush();
    if (shared) table.unlock_all();
    return s;
}

}  // namespace

Record PrinterProfile::to_record() const {
    Record out;
    for (const ProfileField& f : kProfileFields) {
        if (!f.in_record) continue;
        std::visit([&](auto member) { out.set(LOWER(f.name), Value(this->*member)); }, f.member);
    }
    return out;
}

// domyslny and recno are not in the record and keep their initial values, so a caller updating an
// existing row must carry both over before save_profile.
PrinterProfile PrinterProfile::from_record(const Record& r) {
    PrinterProfile p;
    for (const ProfileField& f : kProfileFields) {
        if (!f.in_record) continue;
        const Value& v = r.get(LOWER(f.name));
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(p.*member)>;
                if constexpr (std::is_same_v<T, std::string>) p.*member = v.text();
                else if constexpr (std::is_same_v<T, bool>) p.*member = v.logical();
                else if constexpr (std::is_same_v<T, int>) p.*member = to_int(v, p.*member);
                else p.*member = to_dec(v, p.*member);
            },
            f.member);
    }
    return p;
}

PrinterProfile builtin_profile() {
    PrinterProfile p;
    if (auto def = printer::default_printer(); def.ok()) p.drukarka = *def;
    return p;
}

// Position 3 of 3 profiles gives element 2, while 0 or 4 gives null. The pointer is valid only
// until the list is next changed or loaded.
const PrinterProfile* ProfileSet::default_profile() const {
    if (NDOMPROFILDRUKARKIIDX >= 1 && NDOMPROFILDRUKARKIIDX <= static_cast<int>(APROFILEDRUKAREK.size()))
        return &APROFILEDRUKAREK[static_cast<size_t>(NDOMPROFILDRUKARKIIDX - 1)];
    return nullptr;
}

PrinterProfile ProfileSet::ADOMPROFILDRUKARKI() const {
    const PrinterProfile* p = default_profile();
    return p != nullptr ? *p : builtin_profile();
}

ProfileSet& profiles() {
    static ProfileSet set;
    return set;
}

// Falls back from the chosen profile to the default and then to the built-in one. The result is a
// copy, so it survives a reload.
PrinterProfile profile_in_use() {
    const ProfileSet& ps = profiles();
    const int n = ps.NWYBPROFILDRUKARKIIDX;
    if (n >= 1 && n <= static_cast<int>(ps.APROFILEDRUKAREK.size()))
        return ps.APROFILEDRUKAREK[static_cast<size_t>(n - 1)];
    return ps.ADOMPROFILDRUKARKI();
}

// Reads the row the table stands on; recno is kept so that save_profile can find the same row
// again.
PrinterProfile read_profile(const dbf::Table& t) {
    PrinterProfile p;
    for (const ProfileField& f : kProfileFields) {
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(p.*member)>;
                if constexpr (std::is_same_v<T, std::string>) p.*member = t.text(f.name);
                else if constexpr (std::is_same_v<T, bool>) p.*member = t.logical(f.name);
                else if constexpr (std::is_same_v<T, int>) p.*member = static_cast<int>(t.number(f.name).to_int());
                else p.*member = t.number(f.name);
            },
            f.member);
    }
    p.recno = t.recno();
    return p;
}

// Writes to the current row, which the caller has positioned and, on a shared table, locked. It
// stops at the first failing field, with the earlier ones already put.
Status write_profile(dbf::Table& t, const PrinterProfile& p, std::string_view workstation) {
    TRYV(t.put("PUNKT", Value(std::string(workstation))));
    for (const ProfileField& f : kProfileFields) {
        const Value v = std::visit([&](auto member) { return Value(p.*member); }, f.member);
        TRYV(t.put(f.name, v));
    }
    return {};
}

namespace {

// Runs a change of one row under its lock (nothing to lock on an exclusive table).
Status with_row(dbf::Table& t, uint32_t recno, const std::function<Status()>& change) {
    // The table must stand on the row first, because BLOKADAR is given no row number.
    TRYV(t.go_to(recno));
    const bool shared = !t.exclusive();
    if (shared) {
        if (Status locked = shell::BLOKADAR(t); !locked.ok()) return make_error(kProfiles, locked.error().message);
    }
    Status s = change();
    // A failed change skips the flush but still reaches the unlock below.
    if (s.ok()) s = t.flush();
    if (shared) t.unlock(recno);
    return s;
}

}  // namespace

// Collects row numbers instead of acting on the rows, so the caller can move, lock and write
// without disturbing the walk.
Result<std::vector<uint32_t>> workstation_rows(dbf::Table& t, std::string_view workstation) {
    std::vector<uint32_t> out;
    const std::string me = ALLTRIM(workstation);
    TRYV(t.set_order(0));
    TRYV(dbf::for_each_row(t, "", [&](dbf::Table&) {
        if (ALLTRIM(t.text("PUNKT")) == me) out.push_back(t.recno());
    }));
    return out;
}

// recno 0 means a new profile. It is stored without the default flag, which make_default alone
// should hand out, so that a copied default does not produce a second one.
Result<uint32_t> save_profile(dbf::Table& t, const PrinterProfile& p, std::string_view workstation) {
    if (p.recno == 0) {
        PrinterProfile fresh = p;
        fresh.domyslny = false;
        TRYV(append_profile(t, fresh, ALLTRIM(workstation)));
        return t.recno();
    }
    TRYV(with_row(t, p.recno, [&] { return write_profile(t, p, ALLTRIM(workstation)); }));
    return p.recno;
}

// Clears the old flag before setting the new one. With rows 4, 7 and 9 and the flag on 7, choosing
// 9 rewrites 7 and then 9, and row 4 is never locked. If the last step fails no row is flagged,
// and load_profiles then takes position 1.
Status make_default(dbf::Table& t, std::string_view workstation, uint32_t recno) {
    for (uint32_t r : TRY(workstation_rows(t, workstation))) {
        TRYV(t.go_to(r));
        if (t.logical("DOMYSLNY") && r != recno) TRYV(with_row(t, r, [&] { return t.put("DOMYSLNY", Value(false)); }));
    }
    return with_row(t, recno, [&] { return t.put("DOMYSLNY", Value(true)); });
}

Status delete_profile(dbf::Table& t, uint32_t recno) {
    return with_row(t, recno, [&] { return t.delete_record(); });
}

Status load_profiles(dbf::Table& table, std::string_view workstation, const fs::path& folder) {
    ProfileSet& ps = profiles();
    ps.APROFILEDRUKAREK.clear();
    ps.NDOMPROFILDRUKARKIIDX = 0;
    const std::string me = ALLTRIM(workstation);
    TRYV(table.set_order(0));
    TRYV(dbf::for_each_row(table, "", [&](dbf::Table&) {
        if (ALLTRIM(table.text("PUNKT")) == me) {
            PrinterProfile p = read_profile(table);
            ps.APROFILEDRUKAREK.push_back(p);
            // If several rows carry the flag, the last one read wins.
            if (p.domyslny) ps.NDOMPROFILDRUKARKIIDX = static_cast<int>(ps.APROFILEDRUKAREK.size());
        }
    }));
    Status result;
    // A workstation without rows gets its first profile here. It enters the set even when the
    // append fails, so printing still has a profile while the error goes back to the caller.
    if (ps.APROFILEDRUKAREK.empty()) {
        PrinterProfile p = first_profile(folder);
        result = append_profile(table, p, me);
        if (result.ok()) p.recno = table.recno();
        ps.APROFILEDRUKAREK.push_back(p);
        ps.NDOMPROFILDRUKARKIIDX = 1;
    }
    if (ps.NDOMPROFILDRUKARKIIDX == 0) ps.NDOMPROFILDRUKARKIIDX = 1;
    // The chosen position outlives a reload, but as a position and not as a row. With 3 chosen and
    // only 2 profiles left it drops to 0, and the next line replaces it with the default; this
    // order matters, as the default must be settled first.
    if (ps.NWYBPROFILDRUKARKIIDX > static_cast<int>(ps.APROFILEDRUKAREK.size())) ps.NWYBPROFILDRUKARKIIDX = 0;
    if (ps.NWYBPROFILDRUKARKIIDX == 0) ps.NWYBPROFILDRUKARKIIDX = ps.NDOMPROFILDRUKARKIIDX;
    return result;
}

Status WCZYTAJPROFILEDRUKAREK(const fs::path& folder) {
    ProfileSet& ps = profiles();
    // Emptied before the table is opened, so after a failed open profile_in_use returns the
    // built-in profile and not stale data.
    ps.APROFILEDRUKAREK.clear();
    ps.NDOMPROFILDRUKARKIIDX = 0;
    const fs::path dir = folder.empty() ? fs::current_path() : folder;
    auto table = dbf::Table::open(find_nocase(dir / "drukarka.dbf"));
    if (!table.ok()) return make_error(kProfiles, table.error().message);
    Status s = load_profiles(**table, CPUNKTLOGOWANIA.get(), dir);
    (void)(*table)->close();
    return s;
}

}  // namespace tvx::print
