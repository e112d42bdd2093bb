#include "print/profiles.h"

#include <functional>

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

int to_int(const Value& v, int fallback) { return v.is_number() ? static_cast<int>(v.number().to_int()) : fallback; }
Decimal to_dec(const Value& v, Decimal fallback) { return v.is_number() ? v.number() : fallback; }

const Value* mem_value(const MemVars& vars, std::string_view name) {
    for (const auto& [n, v] : vars)
        if (n == name) return &v;
    return nullptr;
}

// The first profile of a workstation: the old printer settings file where
// there is one, else the built-in values.
PrinterProfile first_profile(const fs::path& folder) {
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
        if (auto v = mem_value(*param, "PARAM_DRU"); v && v->is_text() && known_driver(ALLTRIM(v->text())))
            p.sterownik = ALLTRIM(v->text());
        if (auto v = mem_value(*param, "PARAM_CAL"); v && v->is_number()) {
            const int width = static_cast<int>(v->number().to_int());
            if (width == 10 || width == 15) p.szercal = width;
        }
    }
    return p;
}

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
    return Record{{"nazwa", nazwa},           {"drukarka", drukarka},     {"sterownik", sterownik},
                  {"czcionka", czcionka},     {"czcionrozm", czcionrozm}, {"lininastr", lininastr},
                  {"lininacal", lininacal},   {"marginl", marginl},       {"marginp", marginp},
                  {"marging", marging},       {"margind", margind},       {"szercal", szercal},
                  {"podzialstr", podzialstr}, {"cpi10z", cpi10z},         {"cpi10c", cpi10c},
                  {"cpi12z", cpi12z},         {"cpi12c", cpi12c},         {"cpi17z", cpi17z},
                  {"cpi17c", cpi17c},         {"lpi6l", lpi6l},           {"lpi6z", lpi6z},
                  {"lpi8l", lpi8l},           {"lpi8z", lpi8z}};
}

PrinterProfile PrinterProfile::from_record(const Record& r) {
    PrinterProfile p;
    p.nazwa = r.get("nazwa").text();
    p.drukarka = r.get("drukarka").text();
    p.sterownik = r.get("sterownik").text();
    p.czcionka = r.get("czcionka").text();
    p.czcionrozm = to_int(r.get("czcionrozm"), p.czcionrozm);
    p.lininastr = to_int(r.get("lininastr"), p.lininastr);
    p.lininacal = to_int(r.get("lininacal"), p.lininacal);
    p.marginl = to_dec(r.get("marginl"), p.marginl);
    p.marginp = to_dec(r.get("marginp"), p.marginp);
    p.marging = to_dec(r.get("marging"), p.marging);
    p.margind = to_dec(r.get("margind"), p.margind);
    p.szercal = to_int(r.get("szercal"), p.szercal);
    p.podzialstr = r.get("podzialstr").logical();
    p.cpi10z = to_int(r.get("cpi10z"), p.cpi10z);
    p.cpi10c = to_int(r.get("cpi10c"), p.cpi10c);
    p.cpi12z = to_int(r.get("cpi12z"), p.cpi12z);
    p.cpi12c = to_int(r.get("cpi12c"), p.cpi12c);
    p.cpi17z = to_int(r.get("cpi17z"), p.cpi17z);
    p.cpi17c = to_int(r.get("cpi17c"), p.cpi17c);
    p.lpi6l = to_dec(r.get("lpi6l"), p.lpi6l);
    p.lpi6z = to_int(r.get("lpi6z"), p.lpi6z);
    p.lpi8l = to_dec(r.get("lpi8l"), p.lpi8l);
    p.lpi8z = to_int(r.get("lpi8z"), p.lpi8z);
    return p;
}

PrinterProfile builtin_profile() {
    PrinterProfile p;
    if (auto def = printer::default_printer(); def.ok()) p.drukarka = *def;
    return p;
}

PrinterProfile ProfileSet::ADOMPROFILDRUKARKI() const {
    if (NDOMPROFILDRUKARKIIDX >= 1 && NDOMPROFILDRUKARKIIDX <= static_cast<int>(APROFILEDRUKAREK.size()))
        return APROFILEDRUKAREK[static_cast<size_t>(NDOMPROFILDRUKARKIIDX - 1)];
    return builtin_profile();
}

ProfileSet& profiles() {
    static ProfileSet set;
    return set;
}

PrinterProfile profile_in_use() {
    const ProfileSet& ps = profiles();
    const int n = ps.NWYBPROFILDRUKARKIIDX;
    if (n >= 1 && n <= static_cast<int>(ps.APROFILEDRUKAREK.size())) return ps.APROFILEDRUKAREK[static_cast<size_t>(n - 1)];
    return ps.ADOMPROFILDRUKARKI();
}

PrinterProfile read_profile(const dbf::Table& t) {
    PrinterProfile p;
    p.nazwa = t.text("NAZWA");
    p.domyslny = t.logical("DOMYSLNY");
    p.drukarka = t.text("DRUKARKA");
    p.sterownik = t.text("STEROWNIK");
    p.czcionka = t.text("CZCIONKA");
    p.czcionrozm = static_cast<int>(t.number("CZCIONROZM").to_int());
    p.lininastr = static_cast<int>(t.number("LININASTR").to_int());
    p.lininacal = static_cast<int>(t.number("LININACAL").to_int());
    p.marginl = t.number("MARGINL");
    p.marginp = t.number("MARGINP");
    p.marging = t.number("MARGING");
    p.margind = t.number("MARGIND");
    p.szercal = static_cast<int>(t.number("SZERCAL").to_int());
    p.podzialstr = t.logical("PODZIALSTR");
    p.cpi10z = static_cast<int>(t.number("CPI10Z").to_int());
    p.cpi10c = static_cast<int>(t.number("CPI10C").to_int());
    p.cpi12z = static_cast<int>(t.number("CPI12Z").to_int());
    p.cpi12c = static_cast<int>(t.number("CPI12C").to_int());
    p.cpi17z = static_cast<int>(t.number("CPI17Z").to_int());
    p.cpi17c = static_cast<int>(t.number("CPI17C").to_int());
    p.lpi6l = t.number("LPI6L");
    p.lpi6z = static_cast<int>(t.number("LPI6Z").to_int());
    p.lpi8l = t.number("LPI8L");
    p.lpi8z = static_cast<int>(t.number("LPI8Z").to_int());
    p.recno = t.recno();
    return p;
}

Status write_profile(dbf::Table& t, const PrinterProfile& p, std::string_view workstation) {
    TRYV(t.put("PUNKT", Value(std::string(workstation))));
    TRYV(t.put("NAZWA", Value(p.nazwa)));
    TRYV(t.put("DOMYSLNY", Value(p.domyslny)));
    TRYV(t.put("DRUKARKA", Value(p.drukarka)));
    TRYV(t.put("STEROWNIK", Value(p.sterownik)));
    TRYV(t.put("CZCIONKA", Value(p.czcionka)));
    TRYV(t.put("CZCIONROZM", Value(p.czcionrozm)));
    TRYV(t.put("LININASTR", Value(p.lininastr)));
    TRYV(t.put("LININACAL", Value(p.lininacal)));
    TRYV(t.put("MARGINL", Value(p.marginl)));
    TRYV(t.put("MARGINP", Value(p.marginp)));
    TRYV(t.put("MARGING", Value(p.marging)));
    TRYV(t.put("MARGIND", Value(p.margind)));
    TRYV(t.put("SZERCAL", Value(p.szercal)));
    TRYV(t.put("PODZIALSTR", Value(p.podzialstr)));
    TRYV(t.put("CPI10Z", Value(p.cpi10z)));
    TRYV(t.put("CPI10C", Value(p.cpi10c)));
    TRYV(t.put("CPI12Z", Value(p.cpi12z)));
    TRYV(t.put("CPI12C", Value(p.cpi12c)));
    TRYV(t.put("CPI17Z", Value(p.cpi17z)));
    TRYV(t.put("CPI17C", Value(p.cpi17c)));
    TRYV(t.put("LPI6L", Value(p.lpi6l)));
    TRYV(t.put("LPI6Z", Value(p.lpi6z)));
    TRYV(t.put("LPI8L", Value(p.lpi8l)));
    TRYV(t.put("LPI8Z", Value(p.lpi8z)));
    return {};
}

namespace {

// Runs a change of one row under its lock (nothing to lock on an exclusive table).
Status with_row(dbf::Table& t, uint32_t recno, const std::function<Status()>& change) {
    TRYV(t.go_to(recno));
    const bool shared = !t.exclusive();
    if (shared) {
        if (Status locked = shell::BLOKADAR(t); !locked.ok()) return make_error(kProfiles, locked.error().message);
    }
    Status s = change();
    if (s.ok()) s = t.flush();
    if (shared) t.unlock(recno);
    return s;
}

}  // namespace

std::vector<uint32_t> workstation_rows(dbf::Table& t, std::string_view workstation) {
    std::vector<uint32_t> out;
    const std::string me = ALLTRIM(workstation);
    if (!t.set_order(0).ok() || !t.go_top().ok()) return out;
    while (!t.eof()) {
        if (ALLTRIM(t.text("PUNKT")) == me) out.push_back(t.recno());
        if (!t.skip(1).ok()) break;
    }
    return out;
}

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

Status make_default(dbf::Table& t, std::string_view workstation, uint32_t recno) {
    for (uint32_t r : workstation_rows(t, workstation)) {
        TRYV(t.go_to(r));
        if (t.logical("DOMYSLNY") && r != recno)
            TRYV(with_row(t, r, [&] { return t.put("DOMYSLNY", Value(false)); }));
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
    TRYV(table.go_top());
    while (!table.eof()) {
        if (ALLTRIM(table.text("PUNKT")) == me) {
            PrinterProfile p = read_profile(table);
            ps.APROFILEDRUKAREK.push_back(p);
            if (p.domyslny) ps.NDOMPROFILDRUKARKIIDX = static_cast<int>(ps.APROFILEDRUKAREK.size());
        }
        TRYV(table.skip(1));
    }
    Status result;
    if (ps.APROFILEDRUKAREK.empty()) {
        PrinterProfile p = first_profile(folder);
        result = append_profile(table, p, me);
        if (result.ok()) p.recno = table.recno();
        ps.APROFILEDRUKAREK.push_back(p);
        ps.NDOMPROFILDRUKARKIIDX = 1;
    }
    if (ps.NDOMPROFILDRUKARKIIDX == 0) ps.NDOMPROFILDRUKARKIIDX = 1;
    if (ps.NWYBPROFILDRUKARKIIDX > static_cast<int>(ps.APROFILEDRUKAREK.size())) ps.NWYBPROFILDRUKARKIIDX = 0;
    if (ps.NWYBPROFILDRUKARKIIDX == 0) ps.NWYBPROFILDRUKARKIIDX = ps.NDOMPROFILDRUKARKIIDX;
    return result;
}

Status WCZYTAJPROFILEDRUKAREK(const fs::path& folder) {
    ProfileSet& ps = profiles();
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
