/*
 * Turns a month's purchase and sales rows of the ledger into records for the printouts and
 * spreadsheets. A caller makes the RegisterHeader first; a data function then walks the month's
 * rows, drops those its filters refuse, and has purchase_row or sales_row work out the figures of
 * the others, which it numbers and puts under "pozycje". Settlement balances are gathered before
 * the walk and looked up by record number. sheet_layout picks columns by the keys of those records
 * and write_sheet reads them back, so a key renamed in a row function must be renamed in the
 * layout too. Purchase variants are filter switches kept in a memory file.
 */
#include "books/registers.h"

#include <iterator>
#include <unordered_map>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/memfile.h"
#include "base/xbase.h"
#include "vat/vat_slots.h"
#include "xlsx/xlsx.h"

namespace tvx::books {
namespace {

// The rate slots of a purchase row: A, B, C, D, 0 % and exempt in this order.
constexpr std::span<const vat::Slot> kAll = vat::kPurchaseSlots;

// An empty field name means that the slot has no such field: the answer is then an empty letter,
// and the table is not asked.
std::string letter(const dbf::Table& t, std::string_view field) {
    return field.empty() ? std::string() : UPPER(ALLTRIM(t.text(field)));
}
Decimal num(const dbf::Table& t, std::string_view field) { return field.empty() ? Decimal() : t.number(field); }
bool one_of(std::string_view v, std::initializer_list<std::string_view> set) {
    for (std::string_view s : set)
        if (v == s) return true;
    return false;
}

std::string zero_blanks(std::string text) {
    for (char& c : text)
        if (c == ' ') c = '0';
    return text;
}

// "DD.MM" of the row's day in the working month.
std::string day_text(const dbf::Table& t, Month month) {
    // Day "5" is padded to " 5" and becomes "05"; blanks in the month's key turn into zeros in the
    // same way. A row without a day prints "00".
    return zero_blanks(PADL(ALLTRIM(t.text("DZIEN")), 2)) + "." + zero_blanks(month.key());
}
// A row without the date (its three parts blank) prints blank, as the other
// empty dates of the printouts do, not "0000.00.00".
std::string issue_text(const dbf::Table& t, const char* day_field) {
    // Only a date with all three parts blank is left out. With the year 2024 and month 3 but no
    // day the text is "2024.03.00", which shows what is missing.
    if (ALLTRIM(t.text("ROKS")).empty() && ALLTRIM(t.text("MCS")).empty() && ALLTRIM(t.text(day_field)).empty())
        return std::string();
    return zero_blanks(PADL(t.text("ROKS"), 4)) + "." + zero_blanks(PADL(ALLTRIM(t.text("MCS")), 2)) + "." +
           zero_blanks(PADL(ALLTRIM(t.text(day_field)), 2));
}
std::string number_text(const dbf::Table& t) {
    std::string n = ALLTRIM(t.text("NUMER"));
    // Only a marker at the very start is removed. The cut uses the marker's size in bytes, since
    // the second marker takes three bytes in UTF-8.
    for (std::string_view marker : {std::string_view("\x01"), std::string_view("■")})
        if (n.rfind(marker, 0) == 0) n = n.substr(marker.size());
    return n;
}
std::string column_text(const dbf::Table& t) {
    std::string k = ALLTRIM(t.text("KOLUMNA"));
    // The second column is added only when its value is above zero: "10" and "16" give "10,16",
    // while "10" with "0" or a blank gives "10".
    if (VAL(t.text("KOLUMNA2")) > Decimal(0)) k += "," + ALLTRIM(t.text("KOLUMNA2"));
    return k;
}
std::string date_text(const Date& d) { return d.empty() ? std::string() : d.dtoc(); }

// The keys of a listed purchase and sales row with its "lp": room made at
// once, as a month's rows are made by the ten thousand.
constexpr size_t kPurchaseRowKeys = 66;
// Both counts take in each key that the row function sets and the "lp" its caller adds, here 64 +
// 1. Raise the count when a key is added.
constexpr size_t kSalesRowKeys = 65;

// The settlement keys of a register's rows: (source, record) -> balance.
class SettlementKeys {
public:
    static Result<SettlementKeys> load(ledger::Books& books, std::string_view source) {
        SettlementKeys k;
        const std::vector<RozrRow> rows = TRY(company_rows(books));
        std::unordered_map<std::string, Balance> balances;
        // The first pass sums the rows of each settlement key over all sources and years. The
        // balances must be complete before the second pass, because that pass copies them.
        for (const RozrRow& r : rows) balances[r.key()].add(r);
        // Only rows of the wanted source and the working year get an entry, though their balance
        // also holds the other rows of the key. When two rows name the same source record, the
        // first one found sets the entry.
        for (const RozrRow& r : rows)
            if (r.ZRODLO == source && r.ROKKS == books.context().PARAM_ROK)
                k.m_keys.try_emplace(r.RECNOZROD, balances[r.key()]);
        return k;
    }
    // Null means that the record has no settlement. The pointer leads into the map, so it must not
    // outlive this object.
    const Balance* of(uint32_t recno) const {
        auto it = m_keys.find(recno);
        return it == m_keys.end() ? nullptr : &it->second;
    }

private:
    std::unordered_map<int64_t, Balance> m_keys;
};

// The month's live rows of the company in the table's order.
template <typename F>
Status each_month_row(ledger::Books& books, std::string_view alias, Month month, F&& each) {
    // The index must be chosen before the walk, since the prefix of "+", company and month is
    // matched against its key. The callback returns nothing to the walk: a `return` in it passes
    // over one row and does not end the loop.
    dbf::Table* t = TRY(books.table(alias));
    TRYV(t->set_order(1));
    const std::string prefix = "+" + books.context().IDENT_FIR + month.key();
    const std::string raw = from_utf8(prefix);
    TRYV(dbf::for_each_row(*t, prefix, [&](dbf::Table&) { each(*t); }));
    return {};
}

Result<std::string> register_description(ledger::Books& books, std::string_view catalogue, std::string_view symbol) {
    if (ALLTRIM(symbol) == "**") return std::string("WSZYSTKIE REJESTRY RAZEM");
    dbf::Table* t = TRY(books.table(catalogue));
    TRYV(t->set_order(1));
    // The symbol is padded to 2 because the index key has a fixed width; a one-letter symbol would
    // otherwise be sought without its blank. An unknown symbol gives an empty description, not an
    // error.
    TRYV(t->seek("+" + books.context().IDENT_FIR + PADR(ALLTRIM(symbol), 2)));
    return t->found() ? ALLTRIM(t->text("OPIS")) : std::string();
}

std::string month_name(Month month) { return UPPER(ALLTRIM(month.name())); }

bool corrections_match(std::string_view k, std::string_view korekta) {
    // "N" refuses only "T", so a blank or other mark passes as well. A choice other than "N" and
    // "T" lets each row through.
    if (k == "N") return korekta != "T";
    if (k == "T") return korekta == "T";
    return true;
}

// True when at least one code is in both lists, whatever the case of the letters. An empty field
// or an empty filter shares nothing, so callers test for an empty filter first.
bool shares_code(std::string_view field, const std::vector<std::string>& codes) {
    const std::vector<std::string> own = code_list(field);
    for (const std::string& c : codes)
        for (const std::string& o : own)
            if (UPPER(c) == UPPER(o)) return true;
    return false;
}

}  // namespace

bool RegisterOptions::symbol_matches(std::string_view symbol) const {
    // Both "**" and a blank choice stand for all registers; otherwise the trimmed symbols must be
    // equal, case included.
    return ALLTRIM(I) == "**" || ALLTRIM(I).empty() || ALLTRIM(symbol) == ALLTRIM(I);
}

bool Variant::passes(std::string_view kolumna, std::string_view kolumna2, std::string_view rach) const {
    const std::string k1 = ALLTRIM(kolumna), k2 = ALLTRIM(kolumna2);
    // Either of the row's two columns is enough, so a row booked under "10" and "16" answers to
    // the switches of both.
    auto in = [&](std::initializer_list<std::string_view> cols) {
        for (std::string_view c : cols)
            if (k1 == c || k2 == c) return true;
        return false;
    };
    // With no column switch on, the column does not restrict the row. Otherwise the switches add
    // up: one that fits is enough.
    const bool any_column = rows[0] || rows[1] || rows[2] || rows[3] || rows[4] || rows[5];
    bool column = !any_column;
    if (rows[0] && in({"10"})) column = true;
    if (rows[1] && in({"11"})) column = true;
    if (rows[2] && in({"12"})) column = true;
    if (rows[3] && in({"13", "14"})) column = true;
    if (rows[4] && in({"16"})) column = true;
    // The sixth switch is for rows without a column; both fields must be blank.
    if (rows[5] && k1.empty() && k2.empty()) column = true;
    const bool any_kind = rows[6] || rows[7];
    // The document kind works like the columns, and both tests must hold. With rows[0] and rows[6]
    // on, a row in column 10 passes when `rach` is "R" and fails otherwise.
    const bool kind = !any_kind || (rows[6] && rach == "R") || (rows[7] && rach != "R");
    return column && kind;
}

Result<std::array<Variant, 10>> read_variants(const std::filesystem::path& file) {
    std::array<Variant, 10> out;
    // A missing file is created with the default switches, so the first read also writes; when
    // that fails, the read fails too.
    if (!std::filesystem::exists(file)) {
        TRYV(write_variants(file, out));
        return out;
    }
    const MemVars vars = TRY(read_mem_file(file));
    for (const auto& [name, value] : vars) {
        // A name is "RSPZ_" with two digits for the variant and two for the row: "RSPZ_0307" sets
        // rows[6] of out[2]. Names of another shape are passed over, and a switch the file does
        // not name keeps its default.
        if (name.size() != 9 || name.rfind("RSPZ_", 0) != 0) continue;
        const int v = static_cast<int>(VAL(name.substr(5, 2)).to_int()),
                  r = static_cast<int>(VAL(name.substr(7, 2)).to_int());
        // The numbers come from the file and become indexes below, so they are held to 1-10 and
        // 1-9 first.
        if (v < 1 || v > 10 || r < 1 || r > 9) continue;
        // Only "N" switches off; a blank or any other text counts as on.
        out[static_cast<size_t>(v - 1)].rows[static_cast<size_t>(r - 1)] = UPPER(ALLTRIM(value.text())) != "N";
    }
    return out;
}

Status write_variants(const std::filesystem::path& file, const std::array<Variant, 10>& variants) {
    MemVars vars;
    // Writes all 90 switches with numbers from 1, in the form that read_variants takes apart.
    for (int v = 0; v < 10; ++v)
        for (int r = 0; r < 9; ++r)
            vars.emplace_back("RSPZ_" + STRZERO(Decimal(v + 1), 2) + STRZERO(Decimal(r + 1), 2),
                              Value(variants[static_cast<size_t>(v)].rows[static_cast<size_t>(r)] ? "T" : "N"));
    return write_mem_file(file, vars);
}

std::vector<std::string> code_list(std::string_view text) {
    std::vector<std::string> out;
    std::string cur;
    // The added comma closes the last code, which would otherwise stay in `cur`. Blank pieces are
    // dropped: "a, b,,c" gives a, b and c, and an empty text gives an empty list.
    for (char c : std::string(text) + ",") {
        if (c == ',') {
            if (!ALLTRIM(cur).empty()) out.push_back(ALLTRIM(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    return out;
}

Result<RegisterHeader> register_header(ledger::Books& books, uint32_t company_recno, Month month, std::string_view year,
                                       std::string_view user_label) {
    RegisterHeader h;
    h.user_label = ALLTRIM(user_label);
    h.month = month;
    h.year = std::string(year);
    dbf::Table& f = *TRY(books.table("FIRMA"));
    TRYV(f.go_to(company_recno));
    // Without the company's record the header keeps the user, month and year only, and no error is
    // returned.
    if (f.eof()) return h;
    std::string a = ALLTRIM(f.text("NAZWA")) + ", " + ALLTRIM(f.text("MIEJSC")) + " ul." + ALLTRIM(f.text("ULICA")) +
                    " " + ALLTRIM(f.text("NR_DOMU"));
    if (!ALLTRIM(f.text("NR_MIESZK")).empty()) a += "/" + ALLTRIM(f.text("NR_MIESZK"));
    h.company = a;
    // A percentage: purchase_row divides by 100 when it applies it to the tax of mixed purchases.
    h.structure = f.number("STRUSPROB");
    return h;
}

// ---- purchases ---------------------------------------------------------------

Record purchase_row(const dbf::Table& t, const PurchaseRequest& rq, const Decimal& structure, Month month,
                    const Balance* settlement) {
    // The kind letters that count for the request. A row can hold slots of both kinds, so the
    // choice is made slot by slot and not for the whole row.
    const std::string_view letters = rq.kind == PurchaseKind::Assets  ? "S"
                                     : rq.kind == PurchaseKind::Other ? "P"
                                                                      : "SP";
    // Each slot's fields read once: a month's rows are made by the ten thousand.
    constexpr size_t kSlots = kAll.size();
    Decimal net[kSlots], vat[kSlots];
    bool counts[kSlots];
    std::string ded[kSlots];
    for (size_t i = 0; i < kSlots; ++i) {
        const vat::Slot& s = kAll[i];
        net[i] = num(t, s.net);
        vat[i] = num(t, s.vat);
        const std::string k = letter(t, s.kind);
        // The empty letter needs its own test, because find() reports an empty text as found at
        // position 0 and a slot without a kind would count.
        counts[i] = !k.empty() && letters.find(k) != std::string_view::npos;
        ded[i] = letter(t, s.deduction);
    }
    const std::string rach = ALLTRIM(t.text("RACH"));
    const bool bill = rach == "R";
    const std::string section = UPPER(ALLTRIM(t.text("SEK_CV7")));
    const bool p7 = rq.printout == 7;

    // Two sets of sums grow side by side. all_net, all_vat, bez_odl and the odl_ pair take each
    // slot; the zwol_, op_, mi_ and nab_ sums take only slots of the requested kind.
    Decimal zwol_net, zwol_vat, op_net, op_vat, mi_net, mi_vat, nab_o, nab_m, bez_odl, odl_net, odl_vat, all_net,
        all_vat;
    Decimal group_net, group_vat;  // counting exempt slot and the counting slots with a deduction
    for (size_t i = 0; i < kSlots; ++i) {
        const vat::Slot& s = kAll[i];
        const Decimal& n = net[i];
        const Decimal& v = vat[i];
        all_net += n;
        all_vat += v;
        // A slot without a deduction field is treated as exempt; below it goes the same way as a
        // slot marked "Z".
        const bool exempt = s.deduction.empty();
        const std::string& d = ded[i];
        // For an invoice each slot goes to one side: exempt or "Z" adds net and tax together to
        // the part without deduction, and any other letter, a blank included, goes to the part
        // with deduction. A bill is settled after the loop.
        if (!bill) {
            if (exempt || d == "Z") bez_odl += n + v;
            if (!exempt && d != "Z") {
                odl_net += n;
                odl_vat += v;
            }
        }
        if (!counts[i]) continue;
        // Must stand before the branch for bills, which leaves the loop early: a bill's slots
        // belong to the group sums too. A slot whose deduction letter is blank or unknown stays
        // out.
        if (exempt || d == "Z" || d == "O" || d == "M") {
            group_net += n;
            group_vat += v;
        }
        // A bill gives no deduction, so its counting slots all go to the zwol_ sums, whatever
        // their deduction letter says.
        if (bill) {
            zwol_net += n;
            zwol_vat += v;
            continue;
        }
        if (exempt || d == "Z") {
            zwol_net += n;
            zwol_vat += v;
        } else if (d == "O") {
            op_net += n;
            op_vat += v;
            // The net is taken when the slot carries tax or has no tax field at all. A rated slot
            // with a net of 100 and no tax adds to op_net but not to nab_o.
            if (!v.is_zero() || s.vat.empty()) nab_o += n;
        } else if (d == "M") {
            mi_net += n;
            mi_vat += v;
            if (!v.is_zero() || s.vat.empty()) nab_m += n;
        }
    }
    // For a bill the whole document, net and tax of all slots, is without deduction.
    if (bill) bez_odl = all_net + all_vat;
    const Decimal &net_a = net[vat::slot_index(vat::SlotId::A)], &net_0 = net[vat::slot_index(vat::SlotId::Zero)],
                  &net_zw = net[vat::slot_index(vat::SlotId::Exempt)];
    const Decimal paliwa_field = t.number("PALIWA"), pojazdy_field = t.number("POJAZDY");
    // Index 0 is slot A. The vehicle and fuel amounts show only when that slot is of the requested
    // kind and has a net value; the EU group columns further down use the fields as read.
    const bool a_counts = counts[0] && !net_a.is_zero();
    const Decimal pojazdy = a_counts ? pojazdy_field : Decimal();
    const Decimal paliwa = a_counts ? paliwa_field : Decimal();
    const std::string rodzdow = ALLTRIM(t.text("RODZDOW"));
    const bool mpp = section == "SP";
    const bool imp = one_of(section, {"IT", "IZ", "IS", "IU", "UZ", "US"});
    std::string oznaczenia = rodzdow;
    // The marks are joined by ";" without one at the end: a document kind "X" in section "IT"
    // gives "X;IMP", and without a kind just "IMP".
    for (std::pair<bool, const char*> mark : {std::pair{mpp, "MPP"}, std::pair{imp, "IMP"}})
        if (mark.first) oznaczenia += (oznaczenia.empty() ? "" : ";") + std::string(mark.second);

    Record r;
    r.reserve(kPurchaseRowKeys);
    r.set("pojazdy", Value(pojazdy));
    r.set("paliwa", Value(paliwa));
    r.set("rodzdow", Value(rodzdow));
    r.set("mpp", Value(mpp));
    r.set("imp", Value(imp));
    // The text is moved out here, so it must not be used after this line.
    r.set("oznaczenia", Value(std::move(oznaczenia)));
    r.set("zak_zwol_net", Value(zwol_net));
    r.set("zak_zwol_vat", Value(zwol_vat));
    r.set("zak_op_net", Value(op_net));
    r.set("zak_op_vat", Value(op_vat));
    r.set("zak_mi_net", Value(mi_net));
    r.set("zak_mi_vat", Value(mi_vat));
    r.set("nab_netto_o", Value(nab_o));
    r.set("nab_netto_m", Value(nab_m));
    // The deductible share of the tax on mixed purchases: a tax of 230 with a structure of 80
    // gives 184. No rounding is done here.
    r.set("zak_mi_odl", Value(mi_vat * structure / Decimal(100)));
    static constexpr const char* kRatedKeys[][2] = {
        {"netto_a", "vat_a"}, {"netto_b", "vat_b"}, {"netto_c", "vat_c"}, {"netto_d", "vat_d"}};
    // The names pair with the slots by position alone: kRatedKeys, kTaxedSlots and the first slots
    // of kAll must keep the same order A to D.
    for (size_t i = 0; i < vat::kTaxedSlots.size(); ++i) {
        r.set(kRatedKeys[i][0], Value(net[i]));
        r.set(kRatedKeys[i][1], Value(vat[i]));
    }
    r.set("netto_zr", Value(net_0));
    r.set("netto_zw", Value(net_zw));
    r.set("zak_bez_odl", Value(bez_odl));
    r.set("zak_odl_vat", Value(odl_vat));
    r.set("zak_odl_netto", Value(odl_net));
    // One row of the table for each group of EU, import and buyer-taxed sections. `printout7`
    // names sections that join the group only in printout 7.
    struct Group {
        const char* keys[4];  // net and tax of the register, net and tax of the EU columns
        std::initializer_list<std::string_view> sections, printout7;
    };
    static const Group groups[] = {{{"zak_wt_net", "zak_wt_vat", "ue_wt_net", "ue_wt_vat"}, {"WT", "WZ"}, {"WS"}},
                                   {{"zak_it_net", "zak_it_vat", "ue_it_net", "ue_it_vat"}, {"IT", "IZ"}, {"IS"}},
                                   {{"zak_iu_net", "zak_iu_vat", "ue_iu_net", "ue_iu_vat"}, {"IU", "UZ"}, {"US"}},
                                   {{"zak_pn_net", "zak_pn_vat", "ue_pn_net", "ue_pn_vat"}, {"PN", "PZ"}, {"PS"}}};
    for (const Group& g : groups) {
        // No section stands in two groups, so at most one group gets figures and the others are
        // set to zero. The keys are set in either case, so that each record has the same ones.
        const bool in = one_of(section, g.sections) || (p7 && one_of(section, g.printout7));
        // The register's pair holds the sums filtered by kind and deduction, while the ue_ pair
        // below holds the whole document.
        r.set(g.keys[0], Value(in ? group_net : Decimal()));
        r.set(g.keys[1], Value(in ? group_vat + paliwa_field + pojazdy_field : Decimal()));
        r.set(g.keys[2], Value(in ? all_net : Decimal()));
        r.set(g.keys[3], Value(in ? all_vat : Decimal()));
    }
    r.set("netto_rizuzi", Value(t.number("NETTO") + t.number("NETTO2")));
    // These two totals decide in REJVAT_ZAK_DANE whether the row counts as a zero row.
    r.set("wartosc_netto", Value(zwol_net + op_net + mi_net + pojazdy));
    r.set("wartosc_vat", Value(zwol_vat + op_vat + mi_vat + pojazdy));
    // The balance is read only when the request wants it, the record has one and the row itself is
    // marked "T". Testing the pointer first is what allows the caller to pass null.
    const bool tracked = rq.settlements && settlement && UPPER(ALLTRIM(t.text("ROZRZAPZ"))) == "T";
    r.set("fz", Value(tracked ? settlement->FZ : Decimal()));
    r.set("zz", Value(tracked ? settlement->ZZ : Decimal()));
    r.set("fz_zz", Value(tracked ? settlement->purchases() : Decimal()));
    r.set("korekta", Value(t.text("KOREKTA") == "T" ? "1" : "0"));
    r.set("symbol_rej", Value(ALLTRIM(t.text("SYMB_REJ"))));
    r.set("dzien", Value(day_text(t, month)));
    r.set("data_wystawienia", Value(issue_text(t, "DZIENS")));
    r.set("datatran", Value(date_text(t.date("DATATRAN"))));
    r.set("rodzaj", Value(bill ? "Rachunek" : "Faktura"));
    r.set("numer", Value(number_text(t)));
    r.set("nazwa", Value(ALLTRIM(t.text("NAZWA"))));
    r.set("nr_ident", Value(ALLTRIM(t.text("NR_IDENT"))));
    r.set("przedmiot", Value(ALLTRIM(t.text("TRESC"))));
    r.set("sekcja", Value(section));
    r.set("zakup_ue", Value(t.text("UE") == "T" ? "1" : "0"));
    r.set("kolumna", Value(column_text(t)));
    // The text printouts' "do zaplaty" lines.
    r.set("zaplata", Value(ALLTRIM(t.text("ZAPLATA"))));
    r.set("kwota", Value(t.number("KWOTA")));
    return r;
}

namespace {

// The heading values that both purchase data functions share. The "S" option travels as
// "kol_netto_brutto", where write_sheet takes "B" as gross.
Record purchase_values(const RegisterHeader& h, const RegisterOptions& o) {
    Record d;
    d.set("uzytkownik", Value(h.user_label));
    d.set("miesiac", Value(month_name(h.month)));
    d.set("rok", Value(h.year));
    d.set("firma", Value(h.company));
    d.set("strusprob", Value(h.structure));
    d.set("kol_netto_brutto", Value(o.S));
    return d;
}

}  // namespace

Result<Record> REJVAT_ZAK_DANE(ledger::Books& books, const PurchaseRequest& rq, const RegisterHeader& h) {
    Record d = purchase_values(h, rq.options);
    d.set("rejestr", Value(rq.kind == PurchaseKind::Assets  ? "ŚRODKI TRWAŁE"
                           : rq.kind == PurchaseKind::Other ? "POZOSTAŁE ZAKUPY"
                                                            : "WSZYSTKIE ZAKUPY"));
    d.set("jaki_rej", Value(ALLTRIM(rq.options.I)));
    d.set("opis_rej", Value(TRY(register_description(books, "KAT_ZAK", rq.options.I))));
    std::optional<SettlementKeys> keys;
    // Loading reads all settlement rows of the company, so it is done only on request and once,
    // before the walk.
    if (rq.settlements) keys = TRY(SettlementKeys::load(books, "Z"));
    const Month month = h.month;
    List rows;
    int lp = 0;
    const bool p7 = rq.printout == 7;
    TRYV(each_month_row(books, "REJZ", month, [&](const dbf::Table& t) {
        const std::string section = UPPER(ALLTRIM(t.text("SEK_CV7")));
        // Sections WS, PS, IS and US are kept for printout 7; the other printouts leave them out.
        if (!p7 && one_of(section, {"WS", "PS", "IS", "US"})) return;
        if (p7 && !one_of(section, {"WT", "WS", "IT", "IU", "PN", "PS", "IS", "US"})) return;
        if (!corrections_match(rq.options.K, ALLTRIM(t.text("KOREKTA")))) return;
        if (!rq.options.symbol_matches(t.text("SYMB_REJ"))) return;
        // The payment filter does not apply to printout 7. "D" wants ZAPLATA 2 or 3 and "Z" wants
        // 1; "N" and "W" take each row. With any other choice nothing is listed.
        if (!p7) {
            const std::string z = ALLTRIM(t.text("ZAPLATA"));
            if (rq.options.Z == "D" && z != "2" && z != "3") return;
            if (rq.options.Z == "Z" && z != "1") return;
            if (rq.options.Z != "D" && rq.options.Z != "Z" && rq.options.Z != "N" && rq.options.Z != "W") return;
        }
        // Variants narrow only the other purchases; for assets and for all purchases a given
        // variant has no effect.
        if (rq.kind == PurchaseKind::Other && rq.variant &&
            !rq.variant->passes(t.text("KOLUMNA"), t.text("KOLUMNA2"), ALLTRIM(t.text("RACH"))))
            return;
        Record r = purchase_row(t, rq, h.structure, month, keys ? keys->of(t.recno()) : nullptr);
        // Known only after the row is worked out, since the totals depend on the requested kind.
        // An invoice with assets alone comes out as zero in a register of other purchases.
        if (!rq.list_zero_rows && r.get("wartosc_netto").number().is_zero() && r.get("wartosc_vat").number().is_zero())
            return;
        // Numbered after the last filter, so the listed rows run 1, 2, 3 without gaps.
        r.set("lp", Value(++lp));
        rows.push_back(Value(std::move(r)));
    }));
    d.set("pozycje", Value(std::move(rows)));
    return d;
}

Result<Record> REJVAT_ZAK_MARZA_DANE(ledger::Books& books, const RegisterHeader& h) {
    // The margin list takes no options: it covers the whole month without regard to register,
    // correction or payment. The default options serve only to fill the shared heading, and the
    // net or gross choice is taken out again.
    Record d = purchase_values(h, RegisterOptions{});
    d.erase("kol_netto_brutto");
    const Month month = h.month;
    List rows;
    int lp = 0;
    TRYV(each_month_row(books, "REJZ", month, [&](const dbf::Table& t) {
        // A row belongs to the list only when its margin amount is not zero; a negative one stays
        // in.
        if (t.number("VATMARZA").is_zero()) return;
        const std::string section = UPPER(ALLTRIM(t.text("SEK_CV7")));
        const std::string country = UPPER(ALLTRIM(t.text("KRAJ")));
        // An import by its section, or by a country other than PL that KRAJUE does not accept.
        // Sections IU, UZ and US are kept out of the country test. A blank country proves nothing,
        // so the section alone decides then.
        const bool imp =
            one_of(section, {"IT", "IZ", "IS"}) ||
            (!country.empty() && country != "PL" && !KRAJUE(country) && !one_of(section, {"IU", "UZ", "US"}));
        const std::string rodzdow = ALLTRIM(t.text("RODZDOW"));
        const bool mpp = section == "SP";
        std::string oznaczenia = rodzdow;
        // Here both marks can meet, as a row in section "SP" may also count as an import by its
        // country: the text then ends in "MPP;IMP".
        for (std::pair<bool, const char*> mark : {std::pair{mpp, "MPP"}, std::pair{imp, "IMP"}})
            if (mark.first) oznaczenia += (oznaczenia.empty() ? "" : ";") + std::string(mark.second);
        Record r;
        r.set("korekta", Value(t.text("KOREKTA") == "T" ? "1" : "0"));
        r.set("symbol_rej", Value(ALLTRIM(t.text("SYMB_REJ"))));
        r.set("dzien", Value(day_text(t, month)));
        r.set("data_wystawienia", Value(issue_text(t, "DZIENS")));
        r.set("datatran", Value(date_text(t.date("DATATRAN"))));
        r.set("rodzaj", Value(ALLTRIM(t.text("RACH")) == "R" ? "Rachunek" : "Faktura"));
        r.set("numer", Value(number_text(t)));
        r.set("nazwa", Value(ALLTRIM(t.text("NAZWA"))));
        r.set("nr_ident", Value(ALLTRIM(t.text("NR_IDENT"))));
        r.set("zakup_ue", Value(t.text("UE") == "T" ? "1" : "0"));
        r.set("przedmiot", Value(ALLTRIM(t.text("TRESC"))));
        r.set("sekcja", Value(section));
        r.set("kolumna", Value(column_text(t)));
        r.set("vatmarza", Value(t.number("VATMARZA")));
        r.set("netto_rizuzi", Value(t.number("NETTO") + t.number("NETTO2")));
        r.set("rodzdow", Value(rodzdow));
        r.set("mpp", Value(mpp));
        r.set("imp", Value(imp));
        r.set("oznaczenia", Value(oznaczenia));
        r.set("lp", Value(++lp));
        rows.push_back(Value(std::move(r)));
    }));
    d.set("pozycje", Value(std::move(rows)));
    return d;
}

// ---- sales ---------------------------------------------------------------------

Record sales_row(const dbf::Table& t, const SalesRequest& rq, Month month, const Balance* settlement) {
    // Each field read once: a month's rows are made by the ten thousand.
    const std::string section = UPPER(ALLTRIM(t.text("SEK_CV7")));
    const std::string rodzdow = ALLTRIM(t.text("RODZDOW")), opcje = ALLTRIM(t.text("OPCJE"));
    const std::string procedur = t.text("PROCEDUR");
    const std::string kor = t.text("KOREKTA");
    const bool fp = UPPER(rodzdow) == "FP";
    // A margin sale, known by "MR_UZ" anywhere in the procedure text. Corrections are excepted, so
    // their negative amounts stay in the sums.
    const bool margin_used = UPPER(procedur).find("MR_UZ") != std::string::npos && kor != "T";
    const bool pn = one_of(section, {"PN", "PU", "SP"});
    const Decimal zr = t.number(vat::slot(vat::SlotId::Zero).net);
    const bool ue = t.text("UE") == "T", export_ = t.text("EXPORT") == "T";
    // The net and tax of A to D in turn.
    Decimal rated_net[4], rated_vat[4];
    bool rated_negative = false;
    for (size_t i = 0; i < vat::kTaxedSlots.size(); ++i) {
        rated_net[i] = t.number(vat::kTaxedSlots[i].net);
        rated_vat[i] = t.number(vat::kTaxedSlots[i].vat);
        // One negative net or tax among the four rates is enough to set this for all of them.
        rated_negative = rated_negative || rated_net[i] < Decimal(0) || rated_vat[i] < Decimal(0);
    }
    // The 0 % net goes to exactly one of three columns. The UE mark is looked at first, so a row
    // marked both UE and EXPORT counts as WDT only, and the three always add up to `zr`.
    const Decimal zr_wdt = ue ? zr : Decimal(), zr_eksp = !ue && export_ ? zr : Decimal(),
                  zr_kraj = !ue && !export_ ? zr : Decimal();
    const Decimal zw = t.number(vat::slot(vat::SlotId::Exempt).net),
                  np = t.number(vat::slot(vat::SlotId::NotSubject).net);
    auto negative = [](std::initializer_list<Decimal> values) {
        for (const Decimal& v : values)
            if (v < Decimal(0)) return true;
        return false;
    };
    // A document of kind "FP" stays listed, but unless the filter asks for it to be summed its
    // amounts are left out of the keys without the "d".
    const bool fp_out = fp && !rq.filter.sumujFP;
    // For a margin sale a negative amount clears its own group only, the rates, the 0 % columns or
    // the exempt pair. With -100 at rate A and 50 exempt, the rate columns are zero and the 50
    // stays.
    const bool rates_out = fp_out || (margin_used && rated_negative);
    const bool zr_out = fp_out || (margin_used && negative({zr_wdt, zr_eksp, zr_kraj}));
    const bool zw_out = fp_out || (margin_used && negative({zw, np}));

    // The codes are added to the description in brackets: kind "FP", option "01" and section "SP"
    // give "text (RD:FP;GTU:01;MPP)". Without any code the brackets are left out.
    std::string extra;
    if (!rodzdow.empty()) extra += "RD:" + rodzdow + ";";
    if (!opcje.empty()) extra += "GTU:" + opcje + ";";
    if (const std::string p = ALLTRIM(procedur); !p.empty()) extra += "Pr:" + p + ";";
    if (pn) extra += "MPP";
    std::string tresc = ALLTRIM(t.text("TRESC"));
    if (!extra.empty()) tresc += " (" + extra + ")";
    const std::string rach = ALLTRIM(t.text("RACH"));

    Record r;
    r.reserve(kSalesRowKeys);
    const std::string k = t.get("KOLUMNA").text();
    // A column of zero prints as two blanks. Otherwise only the right side is trimmed, so a
    // leading blank is kept.
    r.set("kolumna", Value(k == " 0" ? std::string("  ") : RTRIM(k)));
    r.set("rodzaj", Value(rach == "R" ? "Rachunek" : "Faktura"));
    r.set("numer", Value(number_text(t)));
    r.set("nazwa", Value(ALLTRIM(t.text("NAZWA"))));
    r.set("nr_ident", Value(ALLTRIM(t.text("NR_IDENT"))));
    r.set("symb_rej", Value(ALLTRIM(t.text("SYMB_REJ"))));
    r.set("uwagi", Value(ALLTRIM(t.text("UWAGI"))));
    r.set("tresc", Value(std::move(tresc)));
    r.set("dzien", Value(day_text(t, month)));
    r.set("datatran", Value(date_text(t.date("DATATRAN"))));
    r.set("data_sprzedazy", Value(issue_text(t, "DZIENS")));
    r.set("korekta", Value(kor == "T" ? "kor" : kor == "Z" ? "z.d" : ""));
    // Net and tax of each rate: as listed, as summed, and under the split payment.
    struct RateKeys {
        // Index 0 is the value as booked, 1 the value that enters the sums and 2 the split payment
        // value. The loops below rely on this order and on the rates A to D in the table's rows.
        const char* net[3];
        const char* vat[3];
    };
    static constexpr RateKeys kRatedKeys[] = {{{"dnetto_a", "netto_a", "pn_netto_a"}, {"dvat_a", "vat_a", "pn_vat_a"}},
                                              {{"dnetto_b", "netto_b", "pn_netto_b"}, {"dvat_b", "vat_b", "pn_vat_b"}},
                                              {{"dnetto_c", "netto_c", "pn_netto_c"}, {"dvat_c", "vat_c", "pn_vat_c"}},
                                              {{"dnetto_d", "netto_d", "pn_netto_d"}, {"dvat_d", "vat_d", "pn_vat_d"}}};
    for (int i = 0; i < 4; ++i) {
        r.set(kRatedKeys[i].net[0], Value(rated_net[i]));
        r.set(kRatedKeys[i].vat[0], Value(rated_vat[i]));
    }
    r.set("dnetto_zr_wdt", Value(zr_wdt));
    r.set("dnetto_zr_eksp", Value(zr_eksp));
    r.set("dnetto_zr_kraj", Value(zr_kraj));
    r.set("dnetto_zw", Value(zw));
    r.set("dnetto_np", Value(np));
    for (int i = 0; i < 4; ++i) {
        // Cleared values are set to zero and not dropped, so readers find the same keys in each
        // record.
        r.set(kRatedKeys[i].net[1], Value(rates_out ? Decimal() : rated_net[i]));
        r.set(kRatedKeys[i].vat[1], Value(rates_out ? Decimal() : rated_vat[i]));
    }
    r.set("netto_zr_kraj", Value(zr_out ? Decimal() : zr_kraj));
    r.set("netto_zr_eksp", Value(zr_out ? Decimal() : zr_eksp));
    r.set("netto_zr_wdt", Value(zr_out ? Decimal() : zr_wdt));
    r.set("netto_zw", Value(zw_out ? Decimal() : zw));
    r.set("netto_np", Value(zw_out ? Decimal() : np));
    Decimal pn_net, pn_vat;
    for (int i = 0; i < 4; ++i) {
        // Outside sections PN, PU and SP the pn_ columns are zero. Inside them they repeat the
        // booked amounts, even where the summed ones were cleared.
        const Decimal n = pn ? rated_net[i] : Decimal(), v = pn ? rated_vat[i] : Decimal();
        r.set(kRatedKeys[i].net[2], Value(n));
        r.set(kRatedKeys[i].vat[2], Value(v));
        pn_net += n;
        pn_vat += v;
    }
    for (const auto& [key, value] :
         {std::pair{"pn_netto_zr_kraj", zr_kraj}, std::pair{"pn_netto_zr_eksp", zr_eksp},
          std::pair{"pn_netto_zr_wdt", zr_wdt}, std::pair{"pn_netto_zw", zw}, std::pair{"pn_netto_np", np}}) {
        const Decimal n = pn ? value : Decimal();
        r.set(key, Value(n));
        pn_net += n;
    }
    r.set("kwota", Value(t.number("KWOTA")));
    r.set("rach", Value(rach));
    // The three 0 % parts hold one amount between them, so adding all three counts it once.
    Decimal dnet = zr_kraj + zr_eksp + zr_wdt + zw + np, dvat;
    for (int i = 0; i < 4; ++i) {
        dnet += rated_net[i];
        dvat += rated_vat[i];
    }
    r.set("dwartosc_netto", Value(dnet));
    r.set("dwartosc_vat", Value(dvat));
    // The total has its own test: a margin sale loses it only when the whole net is negative. With
    // -100 at rate A and 150 exempt, the total of 50 stays although the rate columns were cleared.
    const bool sums_out = fp_out || (margin_used && dnet < Decimal(0));
    r.set("wartosc_netto", Value(sums_out ? Decimal() : dnet));
    r.set("wartosc_vat", Value(sums_out ? Decimal() : dvat));
    r.set("pn_wartosc_netto", Value(pn_net));
    r.set("pn_wartosc_vat", Value(pn_vat));
    Decimal netto_op = zr;
    for (int i = 0; i < 4; ++i) netto_op += rates_out ? Decimal() : rated_net[i];
    r.set("netto_op", Value(netto_op));
    r.set("vatmarza", Value(t.number("VATMARZA")));
    // A row without a settlement, or not marked "T", gets zeros; the payment filter of
    // REJVAT_SP_DANE then sees it as settled.
    const bool tracked = settlement && UPPER(ALLTRIM(t.text("ROZRZAPS"))) == "T";
    r.set("fs", Value(tracked ? settlement->FS : Decimal()));
    r.set("zs", Value(tracked ? settlement->ZS : Decimal()));
    r.set("fs_zs", Value(tracked ? settlement->sales() : Decimal()));
    return r;
}

Result<Record> REJVAT_SP_DANE(ledger::Books& books, const SalesRequest& rq, const RegisterHeader& h) {
    const RegisterOptions& o = rq.options;
    const SalesFilter& f = rq.filter;
    Record d;
    d.set("uzytkownik", Value(h.user_label));
    d.set("miesiac", Value(month_name(h.month)));
    d.set("rok", Value(h.year));
    d.set("firma", Value(h.company));
    d.set("jaki_rej", Value(ALLTRIM(o.I)));
    d.set("opis_rej", Value(TRY(register_description(books, "KAT_SPR", o.I))));
    d.set("kol_netto_brutto", Value(o.S));
    // An empty kind is a filter of its own, for rows without a kind; only "*" stands for all.
    d.set("rodzdowodu", Value(f.rodzaj == "*"    ? std::string("wszystkie")
                              : f.rodzaj.empty() ? std::string("bez rodzaju")
                                                 : f.rodzaj));
    auto joined = [](const std::vector<std::string>& v) {
        std::string s;
        for (const auto& x : v) s += (s.empty() ? "" : ",") + x;
        return v.empty() ? std::string("wszystkie") : s;
    };
    d.set("oznaczenia", Value(joined(f.opcje)));
    d.set("procedura", Value(joined(f.procedura)));
    d.set("sumuj", Value(f.dolaczFP && f.sumujFP ? "TAK" : "NIE"));
    // Loaded for each sales register, because the payment filter below needs the balance even when
    // no settlements are printed.
    const SettlementKeys keys = TRY(SettlementKeys::load(books, "S"));
    const Month month = h.month;
    bool mpp_wanted = false;
    std::vector<std::string> procedures;
    // MPP is no code of the PROCEDUR field: it is recognised by section "SP", so it is taken out
    // of the list of codes to compare.
    for (const std::string& p : f.procedura) {
        if (UPPER(p) == "MPP") mpp_wanted = true;
        else procedures.push_back(p);
    }
    List rows;
    int lp = 0;
    TRYV(each_month_row(books, "REJS", month, [&](const dbf::Table& t) {
        const std::string kor = ALLTRIM(t.text("KOREKTA"));
        // Unlike the purchase filter this compares the mark itself: only "R" takes all rows, and a
        // blank choice lists just the rows without a mark.
        if (o.K != "R" && kor != ALLTRIM(o.K)) return;
        if (!o.symbol_matches(t.text("SYMB_REJ"))) return;
        const std::string kind = UPPER(ALLTRIM(t.text("RODZDOW")));
        // With an empty `rodzaj` only rows whose kind is blank pass, as the heading "bez rodzaju"
        // says.
        if (f.rodzaj != "*" && kind != UPPER(ALLTRIM(f.rodzaj))) return;
        // Rows of kind "FP" need dolaczFP even when the filter names that kind.
        if (kind == "FP" && !f.dolaczFP) return;
        if (!f.opcje.empty() && !shares_code(t.text("OPCJE"), f.opcje)) return;
        // When MPP is wanted the section alone decides, and the other procedures of the filter are
        // not compared.
        if (mpp_wanted) {
            if (UPPER(ALLTRIM(t.text("SEK_CV7"))) != "SP") return;
        } else if (!procedures.empty() && !shares_code(t.text("PROCEDUR"), procedures)) {
            return;
        }
        Record r = sales_row(t, rq, month, keys.of(t.recno()));
        const Decimal balance = r.get("fs_zs").number();
        // "D" keeps the rows with an open balance, overpaid ones included, and "Z" those at zero.
        // The balance comes from the finished record, so rows that are not tracked count as zero.
        if (o.Z == "D" && balance.is_zero()) return;
        if (o.Z == "Z" && !balance.is_zero()) return;
        r.set("lp", Value(++lp));
        rows.push_back(Value(std::move(r)));
    }));
    d.set("pozycje", Value(std::move(rows)));
    return d;
}

// ---- spreadsheets ----------------------------------------------------------

SheetLayout sheet_layout(int item, const Record& data, const RegisterOptions& options) {
    using C = SheetColumn;
    const bool gross = options.S == "B";
    const std::string tail = ")      za miesiąc   " + data.get("miesiac").text() + ", " + data.get("rok").text();
    const std::string reg = " - " + data.get("rejestr").text() + " (" + data.get("jaki_rej").text() + " - " +
                            data.get("opis_rej").text() + tail;
    // The key of a Total column is a prefix and no full key: write_sheet puts it before
    // "wartosc_netto" and "wartosc_vat". Empty means the values that enter the sums.
    const C total{gross ? "Ogólna wartość brutto" : "Ogólna wartość netto", 15, "", C::Total};
    SheetLayout l;
    if (item >= 5) {
        l.sheet = "Rejestr sprzedaży";
        l.title = std::string(item == 5 ? "Rejestr sprzedaży" : "Rejestr korekt sprzedaży") + " za miesiąc " +
                  data.get("miesiac").text() + ", " + data.get("rok").text();
        l.filter_line = "Filtr: " + data.get("jaki_rej").text() + " - " + data.get("opis_rej").text() +
                        ", rodzaj dowodu: " + data.get("rodzdowodu").text() +
                        ", oznaczenia: " + data.get("oznaczenia").text() +
                        ", procedura: " + data.get("procedura").text();
        l.columns = {{"Data rejestru", 10, "dzien"},
                     {"Data wystawienia", 10, "data_sprzedazy"},
                     {"Data sprzedaży", 10, "datatran"},
                     {"Rodzaj dokumentu", 3, "rodzaj"},
                     {"Kolumny księgi", 3, "kolumna"},
                     {"Nr dowodu", 15, "numer"},
                     {"Nazwa", 25, "nazwa"},
                     {"NIP", 12, "nr_ident"},
                     {"Opis zdarzenia", 25, "tresc"},
                     {"Symbol rejestru", 3, "symb_rej"}};
        if (item == 5) {
            l.columns.push_back({"Korekta", 3, "korekta"});
            // The prefix "d" picks the booked totals, so documents left out of the sums still show
            // their value in this sheet.
            l.columns.push_back({total.heading, 15, "d", C::Total});
            // Pairs each heading with the letter that ends the record's keys: "a" leads to
            // "dnetto_a" and "dvat_a". The headings are fixed texts and do not follow the rates of
            // the slots.
            const std::pair<const char*, const char*> rates[] = {{"23%", "a"}, {"8%", "b"}, {"5%", "c"}, {"7%", "d"}};
            for (const auto& [label, slot] : rates) {
                l.columns.push_back(
                    {std::string("Sprz. wg. st. ") + label + " NETTO", 15, std::string("dnetto_") + slot, C::Amount});
                l.columns.push_back(
                    {std::string("Sprz. wg. st. ") + label + " VAT", 15, std::string("dvat_") + slot, C::Amount});
            }
            l.columns.push_back({"Sprz. wg. st. 0% kraj", 15, "dnetto_zr_kraj", C::Amount});
            l.columns.push_back({"Sprz. wg. st. 0% WDT", 15, "dnetto_zr_wdt", C::Amount});
            l.columns.push_back({"Sprz. wg. st. 0% Eksport", 15, "dnetto_zr_eksp", C::Amount});
            l.columns.push_back({"Sprz. zwol. od pod.", 15, "dnetto_zw", C::Amount});
            l.columns.push_back({"Sprz. nie podl. VAT", 15, "dnetto_np", C::Amount});
            l.columns.push_back({"Razem wartość podatku", 15, "dwartosc_vat", C::Amount});
        } else {
            // Here the prefix is empty, so the total agrees with the summed columns beside it and
            // not with the booked values.
            l.columns.push_back({total.heading, 15, "", C::Total});
            l.columns.push_back({"Sprz. opodat. NETTO", 15, "netto_op", C::Amount});
            l.columns.push_back({"Sprz. opodat. VAT", 15, "wartosc_vat", C::Amount});
            l.columns.push_back({"Sprz. zwolniona NETTO", 15, "netto_zw", C::Amount});
            l.columns.push_back({"Razem rokekta NETTO", 15, "wartosc_netto", C::Amount});
            l.columns.push_back({"Razem korekta VAT", 15, "wartosc_vat", C::Amount});
            l.columns.push_back({"Uwagi", 25, "uwagi"});
        }
        return l;
    }
    l.sheet = "Rejestr zakupów";
    // The margin sheet has no Total column, so the net or gross choice that its data leaves out is
    // not needed.
    if (item == 4) {
        l.title = "Rejestr zakupów do sprzedaży w proc. marży za miesiąc " + data.get("miesiac").text() + ", " +
                  data.get("rok").text();
        l.columns = {{"Data rejestru", 10, "dzien"},
                     {"Data wystawienia", 10, "data_wystawienia"},
                     {"Data wpływu", 10, "datatran"},
                     {"Rodzaj dokumentu", 3, "rodzaj"},
                     {"Kolumny księgi", 3, "kolumna"},
                     {"Nr dowodu", 15, "numer"},
                     {"Nazwa dostawcy", 25, "nazwa"},
                     {"NIP dostawcy", 12, "nr_ident"},
                     {"Przedmiot zakupu", 25, "przedmiot"},
                     {"Symbol rejestru", 3, "symbol_rej"},
                     {"Do księgi", 15, "netto_rizuzi", C::Amount},
                     {"Ogólna wartość VAT", 15, "vatmarza", C::Amount}};
        return l;
    }
    l.title = std::string(item == 3   ? "Rejestr zakupów wg stawek"
                          : item == 7 ? "Rejestr zakupów UE, import..."
                                      : "Rejestr zakupów") +
              reg;
    l.columns = {{"Data rejestru", 10, "dzien"},       {"Data wystawienia", 10, "data_wystawienia"},
                 {"Data wpływu", 10, "datatran"},      {"Rodzaj dokumentu", 3, "rodzaj"},
                 {"Kolumny księgi", 3, "kolumna"},     {"Nr dowodu", 15, "numer"},
                 {"Nazwa dostawcy", 25, "nazwa"},      {"NIP dostawcy", 12, "nr_ident"},
                 {"Zakup UE", 3, "zakup_ue", C::Flag}, {"Przedmiot zakupu", 25, "przedmiot"},
                 {"Oznaczenia", 25, "oznaczenia"},     {"Sekcja Deklaracji", 3, "sekcja"},
                 {"Symbol rejestru", 3, "symbol_rej"}, total};
    // Each amount column has the width 15 and a key that purchase_row sets; the text of the key is
    // the only link between the two.
    auto amount = [&](std::string heading, std::string key) {
        l.columns.push_back({std::move(heading), 15, std::move(key), C::Amount});
    };
    // Net and tax at each rate come from the slots as booked, whatever the requested kind, while
    // the total column before them follows the kind.
    if (item == 3) {
        const std::pair<const char*, const char*> rates[] = {{"23%", "a"}, {"8%", "b"}, {"5%", "c"}, {"7%", "d"}};
        for (const auto& [label, slot] : rates) {
            amount(std::string("Zak. wg. st. ") + label + " NETTO", std::string("netto_") + slot);
            amount(std::string("Zak. wg. st. ") + label + " VAT", std::string("vat_") + slot);
        }
        amount("Zak. wg. st. 0%", "netto_zr");
        amount("Zak. zwol. od pod.", "netto_zw");
        amount("Zakupy bez odliczeń (NETTO + VAT)", "zak_bez_odl");
        amount("Zakupy z odliczeniami NETTO", "zak_odl_netto");
        amount("Zakupy z odliczeniami VAT", "zak_odl_vat");
        amount("Stan rozr.", "fz_zz");
    } else if (item == 7) {
        amount("Wewn.nab.tow. NETTO", "ue_wt_net");
        amount("Wewn.nab.tow. VAT", "ue_wt_vat");
        amount("Import towarów NETTO", "ue_it_net");
        amount("Import towarów VAT", "ue_it_vat");
        amount("Import usług NETTO", "ue_iu_net");
        amount("Import usług VAT", "ue_iu_vat");
        amount("Podatnikiem nabywca NETTO", "ue_pn_net");
        amount("Podatnikiem nabywca VAT", "ue_pn_vat");
        amount("Ogólna wartość VAT", "wartosc_vat");
    } else {
        amount("Zak. niepodl. odlicz. NETTO", "zak_zwol_net");
        amount("Zak. niepodl. odlicz. VAT", "zak_zwol_vat");
        amount("Zak. opodat. od sprz. opodat. NETTO", "zak_op_net");
        amount("Zak. opodat. od sprz. opodat. VAT", "zak_op_vat");
        amount("Zak. opodat. od sprz. miesz. NETTO", "zak_mi_net");
        amount("Zak. opodat. od sprz. miesz. VAT", "zak_mi_vat");
        amount("Zak. opodat. od sprz. miesz. VAT odlicz", "zak_mi_odl");
        amount("Do księgi", "netto_rizuzi");
        amount("Ogólna wartość VAT", "wartosc_vat");
    }
    return l;
}

Status write_sheet(const SheetLayout& layout, const Record& data, const std::filesystem::path& file) {
    xlsx::TsWorkbook book;
    xlsx::TsWorksheet sheet = book.AddWorksheet(layout.sheet);
    const bool gross = data.get("kol_netto_brutto").text() == "B";
    // Width, heading and cell of a column share the index `c`, so the order in the layout is the
    // order in the sheet.
    for (size_t c = 0; c < layout.columns.size(); ++c)
        sheet.WriteColWidth(static_cast<uint16_t>(c), layout.columns[c].width);
    sheet.WriteText(0, 0, layout.title);
    sheet.WriteText(1, 0, data.get("firma").text());
    // Row 2 is kept free when there is no filter line; the headings stand in row 3 and the data
    // starts in row 4, counted from 0.
    if (!layout.filter_line.empty()) sheet.WriteText(2, 0, layout.filter_line);
    for (size_t c = 0; c < layout.columns.size(); ++c)
        sheet.WriteText(3, static_cast<uint16_t>(c), layout.columns[c].heading);
    uint32_t row = 4;
    for (const Value& v : data.get("pozycje").list()) {
        const Record& r = v.record();
        for (size_t c = 0; c < layout.columns.size(); ++c) {
            const SheetColumn& col = layout.columns[c];
            const uint16_t cc = static_cast<uint16_t>(c);
            Decimal amount;
            switch (col.kind) {
                // `continue` goes on to the next column, as the text is already written. The
                // amount kinds use `break` instead and reach the common write after the switch.
                case SheetColumn::Text: sheet.WriteText(row, cc, r.get(col.key).text()); continue;
                case SheetColumn::Flag: sheet.WriteText(row, cc, r.get(col.key).text() == "1" ? "Tak" : ""); continue;
                case SheetColumn::Amount: amount = r.get(col.key).number(); break;
                case SheetColumn::Total:
                case SheetColumn::TotalVat: {
                    const std::string prefix = col.key;  // "d" for the sales register's own values
                    amount = r.get(prefix + "wartosc_netto").number();
                    // With "B" the tax is added to the net: 100 and 23 give 123.
                    if (gross) amount += r.get(prefix + "wartosc_vat").number();
                    break;
                }
            }
            // A zero amount leaves its cell empty.
            if (!amount.is_zero()) sheet.WriteCurrency(row, cc, amount);
        }
        ++row;
    }
    return book.WriteToFile(file);
}

}  // namespace tvx::books
