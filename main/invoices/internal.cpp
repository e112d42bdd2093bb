// Internal invoices: saving, their lines and costs, deletion and the
// printout FAKT2W.
#include "invoices/internal.h"

#include <algorithm>

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "invoices/books_internal.h"
#include "invoices/printouts_internal.h"
#include "ledger/errors.h"

namespace tvx::invoices {

using ledger::Fields;
using ledger::RegisterBooks;
using namespace detail;
using namespace print_detail;

namespace {

// Keeps internal invoices, whose prices are held in a foreign currency, and prints them converted
// at the stored rate. The header, each single line and the purchase costs are saved by separate
// calls, each in its own transaction, and none of them writes a ledger row. Lines are tied to
// their header through REC_NO, and deletion marks rows with DEL instead of removing them. For the
// printout, internal_print first works out rows, cost shares and VAT groups from a keyed record,
// and FAKT2W then lays them out as text.
constexpr std::string_view kDefaultRemark = "Wyl.wg kursu waluty 0,0000 z dnia DD.MM.RRRR. Tabela kursowa";

// WARTOSC is computed afresh from quantity and price; the value carried in the line itself is not
// used. The VAT code is padded to two characters.
Fields internal_line_fields(const InternalLine& l) {
    return Fields{{"TOWAR", l.TOWAR},     {"SWW", l.SWW},   {"ILOSC", l.ILOSC},
                  {"JM", l.JM},           {"CENA", l.CENA}, {"WARTOSC", internal_line_value(l)},
                  {"VAT", PADR(l.VAT, 2)}};
}

// A rate of 0 is accepted and only a negative one refused. With rate 0, internal_print converts
// all prices to 0.
Status check_internal(const InternalEntry& e) {
    const int day = static_cast<int>(VAL(e.ZDZIEN).to_int());
    if (day < 1 || day > 31) return Error(ledger::kErrInvalid, "Błędny dzień faktury");
    if (e.ZKURS < Decimal(0)) return Error(ledger::kErrInvalid, "Błędny kurs waluty");
    return {};
}

}  // namespace

// Gives the earlier of the two dates: 20 May on a document of 15 May becomes 15 May. When either
// date is empty, datas comes back unchanged, so an empty one stays empty and FAKT2W prints the
// document's date instead.
Date obligation_date(const Date& datas, const Date& document) {
    if (datas.empty() || document.empty()) return datas;
    return datas > document ? document : datas;
}

// The value is in the invoice's own currency, as KURS is applied only for printing: 3 x 1.333 =
// 3.999 gives 4.00.
Decimal internal_line_value(const InternalLine& l) { return (l.ILOSC * l.CENA).round(2); }

// Leaves FAKTURYW on the invoice when it returns true, and callers read recno and NUMER from there
// at once. After false the position means nothing.
Result<bool> find_internal(InvoiceBooks& b, int rec_no) {
    dbf::Table& f = b.fakturyw();
    TRYV(f.set_order("fakturw3"));
    // The key is the number right-aligned in five places, so 12 is sought as "   12".
    TRYV(f.seek(STR(Decimal(rec_no), 5)));
    // Several rows can share a REC_NO, such as deleted ones or those of another company, so the
    // walk goes on until a live row of this company turns up or the number changes.
    while (f.found() && !f.eof() && int_of(f, "REC_NO") == rec_no) {
        if (f.text("DEL") == "+" && f.text("FIRMA") == RTRIM(b.state().IDENT_FIR)) return true;
        TRYV(f.skip(1));
    }
    return false;
}

// Works on the current FAKTURYW row. Empty codes get defaults so that the entry is complete: "F"
// for the kind, "N" for EXPORT and UE, "PL" for the country.
InternalEntry internal_from_row(InvoiceBooks& b) {
    const dbf::Table& f = b.fakturyw();
    InternalEntry e;
    e.INS = false;
    e.REKZAK = int_of(f, "REC_NO");
    e.ZRACH = f.text("RACH").empty() ? "F" : f.text("RACH");
    e.ZNUMER = int_of(f, "NUMER");
    e.ZDZIEN = ALLTRIM(f.text("DZIEN"));
    e.ZDATAS = f.date("DATAS");
    e.ZNAZWA = RTRIM(f.text("NAZWA"));
    e.ZADRES = RTRIM(f.text("ADRES"));
    e.ZNR_IDENT = RTRIM(f.text("NR_IDENT"));
    e.ZEXPORT = f.text("EXPORT").empty() ? "N" : f.text("EXPORT");
    e.ZUE = f.text("UE").empty() ? "N" : f.text("UE");
    e.ZKRAJ = f.text("KRAJ").empty() ? "PL" : RTRIM(f.text("KRAJ"));
    e.ZWALUTA = RTRIM(f.text("WALUTA"));
    e.ZKURS = f.number("KURS");
    e.ZKURSDATA = f.date("KURSDATA");
    e.ZTABELA = RTRIM(f.text("TABELA"));
    e.ZZAMOWIENIE = RTRIM(f.text("ZAMOWIENIE"));
    return e;
}

InternalCosts costs_from_row(InvoiceBooks& b) {
    const dbf::Table& f = b.fakturyw();
    InternalCosts c;
    // Position i ties a cost to its field name. FAKTURYW_KOSZTY writes by the same order and
    // FAKT2W picks its labels by it, so reordering kCostFields needs both looked at.
    for (size_t i = 0; i < kCostFields.size(); ++i) c.costs[i] = f.number(kCostFields[i]);
    c.OPISFAKT = RTRIM(f.text("OPISFAKT"));
    return c;
}

// Each line comes with its record number, which FAKTURYW_POZYCJA and FAKTURYW_USUNPOZYCJE take to
// address it. A failed search gives an empty list and an unreadable row is skipped, so the caller
// sees no error.
std::vector<std::pair<uint32_t, InternalLine>> internal_lines(InvoiceBooks& b, int rec_no) {
    std::vector<std::pair<uint32_t, InternalLine>> out;
    dbf::Table& p = b.pozycjew();
    auto rows = line_rows(p, "pozycjew", rec_no);
    if (!rows.ok()) return out;
    for (uint32_t r : *rows) {
        if (!p.go_to(r).ok()) continue;
        out.emplace_back(
            r, InternalLine{RTRIM(p.text("TOWAR")), RTRIM(p.text("SWW")), p.number("ILOSC"), RTRIM(p.text("JM")),
                            p.number("CENA"), p.number("WARTOSC"), PADR(p.text("VAT"), 2)});
    }
    return out;
}

// Builds the record that internal_print and FAKT2W read, with the lines under "pozycje". FAKTURYW
// returns to the caller's row whether or not the invoice is found; POZYCJEW is left where reading
// ended.
std::optional<Record> internal_record(InvoiceBooks& b, int rec_no) {
    dbf::Table& f = b.fakturyw();
    const uint32_t here = f.recno();
    auto found = find_internal(b, rec_no);
    if (!found.ok() || !*found) {
        (void)f.go_to(here);
        return std::nullopt;
    }
    Record r = row_record(f);
    List lines;
    dbf::Table& p = b.pozycjew();
    if (auto rows = line_rows(p, "pozycjew", rec_no); rows.ok())
        for (uint32_t row : *rows)
            if (p.go_to(row).ok()) lines.emplace_back(row_record(p));
    r.set("pozycje", Value(std::move(lines)));
    (void)f.go_to(here);
    return r;
}

namespace {

// Saves the header only; lines and costs have their own calls. As the whole attempt may be
// repeated, everything that depends on the tables is looked up here again.
Result<Posted> internal_once(InvoiceBooks& b, const InternalEntry& e) {
    RegisterBooks& rb = b.books();
    const ledger::PostingState& s = b.state();
    TRYV(check_internal(e));
    dbf::Table& f = b.fakturyw();
    uint32_t recno = 0;
    int number = e.ZNUMER;
    Posted out;
    if (!e.INS) {
        if (!TRY(find_internal(b, e.REKZAK)))
            return Error(kErrNoInvoice, "Brak faktury wewnętrznej " + std::to_string(e.REKZAK));
        recno = f.recno();
        number = int_of(f, "NUMER");
        out.REC_NO = e.REKZAK;
    }
    // A day the month does not have, such as 31 in June, gives an empty date, and obligation_date
    // then keeps the entered DATAS as it is.
    const Date document = document_date(s, s.MIESIAC, e.ZDZIEN);

    TRYV(rb.begin());
    RegisterBooks::Transaction tx{rb};
    // These fields are written for new and changed invoices alike. NUMER is not among them, so a
    // change leaves the number alone.
    Fields h{{"MC", s.MIESIAC.key()},
             {"DZIEN", day_key(e.ZDZIEN)},
             {"RACH", ALLTRIM(e.ZRACH).empty() ? std::string("F") : ALLTRIM(e.ZRACH)},
             {"DATAS", obligation_date(e.ZDATAS, document)},
             {"NAZWA", e.ZNAZWA},
             {"ADRES", e.ZADRES},
             {"NR_IDENT", e.ZNR_IDENT},
             {"EXPORT", e.ZEXPORT},
             {"UE", e.ZUE},
             {"KRAJ", e.ZKRAJ},
             {"WALUTA", e.ZWALUTA},
             {"KURS", e.ZKURS},
             {"KURSDATA", e.ZKURSDATA},
             {"TABELA", e.ZTABELA},
             {"ZAMOWIENIE", e.ZZAMOWIENIE}};
    if (e.INS) {
        // The counter as it stands under its lock, past any number a live
        // internal invoice already holds: unique across workstations.
        TRYV(lock_company(b));
        // An empty or zero counter starts the numbering at 1.
        number = std::max(1, int_of(b.firma(), "NR_FAKTW"));
        while (TRY(number_taken(b, f, "fakturw", "F", number))) ++number;
        if (number > kMaxNumber)
            return Error(kErrNumberRange, "Przekroczony zakres numeracji faktur (" + std::to_string(kMaxNumber) + ")");
        // Stored as the next number to try: an invoice numbered 8 leaves 9 in NR_FAKTW. The range
        // check comes first, so a refused number never moves the counter.
        TRYV(rb.write_fields(b.firma(), b.firma().recno(), Fields{{"NR_FAKTW", Decimal(number + 1)}}));
        out.REC_NO = TRY(next_rec_no(b, f, "fakturw3"));
        TRYV(f.set_order("fakturw"));
        recno = TRY(rb.append_fields(f, Fields{{"FIRMA", s.IDENT_FIR}, {"REC_NO", Decimal(out.REC_NO)}}));
        // Set only at creation. If a change wrote these too, it would put the default subtitle
        // back over an OPISFAKT saved through FAKTURYW_KOSZTY.
        h.insert(h.end(), {{"NUMER", Decimal(number)},
                           {"SPOSOB_P", Decimal(2)},
                           {"KOMENTARZ", std::string(kDefaultRemark) + SPACE(20)},
                           {"OPISFAKT", std::string(kInternalSubtitle)}});
    } else {
        // The earlier search only noted the record number, so the row is selected again before it
        // is locked.
        TRYV(f.go_to(recno));
        TRYV(rb.lock_record(f));
    }
    out.NUMER = number;
    TRYV(rb.write_fields(f, recno, h));
    TRYV(rb.KONTRAPP(e.ZNAZWA, e.ZADRES, e.ZNR_IDENT, e.ZEXPORT, e.ZUE, e.ZKRAJ));
    // KONTRAPP comes between the header write and this point, so the position is set again while a
    // failure can still be reported; after the commit the result no longer matters.
    TRYV(f.go_to(recno));
    TRYV(rb.commit());
    (void)f.go_to(recno);
    return out;
}

}  // namespace

// The wrapper calls internal_once anew for each attempt, so a repeated save takes its number from
// the counter as it then stands.
Result<Posted> FAKTURYW_ZAPISZ(InvoiceBooks& b, const InternalEntry& e) {
    return ledger::again_after_conflict(b.books().books().context(), [&] { return internal_once(b, e); });
}

// A recno of 0 adds a line to invoice rec_no; any other value rewrites that record, and rec_no is
// then not used. The result is the line's record number, which the caller needs for later changes.
Result<uint32_t> FAKTURYW_POZYCJA(InvoiceBooks& b, int rec_no, uint32_t recno, const InternalLine& line) {
    RegisterBooks& rb = b.books();
    dbf::Table& p = b.pozycjew();
    TRYV(rb.begin());
    RegisterBooks::Transaction tx{rb};
    Fields f = internal_line_fields(line);
    if (recno) {
        TRYV(p.go_to(recno));
        TRYV(rb.lock_record(p));
        TRYV(rb.write_fields(p, recno, f));
    } else {
        // Only a new line receives IDENT, the link to its invoice; a rewritten line keeps the one
        // it has.
        f.insert(f.begin(), {"IDENT", line_ident(rec_no)});
        TRYV(p.set_order("pozycjew"));
        recno = TRY(rb.append_fields(p, f));
    }
    TRYV(rb.commit());
    return recno;
}

// The record stays in the table with DEL "-", and line_rows, which returns live lines, passes over
// it from then on.
Status FAKTURYW_USUNPOZYCJE(InvoiceBooks& b, uint32_t recno) {
    RegisterBooks& rb = b.books();
    TRYV(rb.begin());
    RegisterBooks::Transaction tx{rb};
    TRYV(b.pozycjew().go_to(recno));
    TRYV(rb.lock_record(b.pozycjew()));
    TRYV(rb.write_fields(b.pozycjew(), recno, Fields{{"DEL", "-"}}));
    return rb.commit();
}

// Writes the costs and the subtitle without touching the rest of the header. The invoice is looked
// up before the transaction starts, so an unknown rec_no changes nothing.
Status FAKTURYW_KOSZTY(InvoiceBooks& b, int rec_no, const InternalCosts& c) {
    RegisterBooks& rb = b.books();
    if (!TRY(find_internal(b, rec_no)))
        return Error(kErrNoInvoice, "Brak faktury wewnętrznej " + std::to_string(rec_no));
    dbf::Table& f = b.fakturyw();
    const uint32_t recno = f.recno();
    TRYV(rb.begin());
    RegisterBooks::Transaction tx{rb};
    // No go_to is needed first, because find_internal has left the table on this invoice.
    TRYV(rb.lock_record(f));
    Fields values;
    for (size_t i = 0; i < kCostFields.size(); ++i) values.emplace_back(std::string(kCostFields[i]), c.costs[i]);
    values.emplace_back("OPISFAKT", c.OPISFAKT);
    TRYV(rb.write_fields(f, recno, values));
    return rb.commit();
}

namespace {

// Takes the company lock before looking at the counter, so no new invoice can draw a number
// meanwhile. Invoice 8 gives its number back when the counter is 9; with the counter at 11 it
// stays, and 8 remains unused.
Status internal_remove_once(InvoiceBooks& b, int rec_no) {
    RegisterBooks& rb = b.books();
    if (!TRY(find_internal(b, rec_no)))
        return Error(kErrNoInvoice, "Brak faktury wewnętrznej " + std::to_string(rec_no));
    dbf::Table& f = b.fakturyw();
    const uint32_t recno = f.recno();
    const int number = int_of(f, "NUMER");
    TRYV(rb.begin());
    RegisterBooks::Transaction tx{rb};
    TRYV(lock_company(b));
    // The number goes back only while the counter still stands just past it.
    if (int_of(b.firma(), "NR_FAKTW") == number + 1)
        TRYV(rb.write_fields(b.firma(), b.firma().recno(), Fields{{"NR_FAKTW", Decimal(number)}}));
    TRYV(f.go_to(recno));
    TRYV(rb.lock_record(f));
    // All row numbers are gathered first, since marking a line takes it out of the live ones being
    // listed.
    const std::vector<uint32_t> rows = TRY(line_rows(b.pozycjew(), "pozycjew", rec_no));
    for (uint32_t r : rows) TRYV(rb.write_fields(b.pozycjew(), r, Fields{{"DEL", "-"}}));
    TRYV(rb.write_fields(f, recno, Fields{{"DEL", "-"}}));
    return rb.commit();
}

}  // namespace

Status FAKTURYW_USUN(InvoiceBooks& b, int rec_no) {
    return ledger::again_after_conflict(b.books().books().context(), [&] { return internal_remove_once(b, rec_no); });
}

// ---- the printout ----------------------------------------------------------

namespace {

// Group indexes in the order of the "w tym:" rows.
enum Group : size_t { kZW, k0, kC, kB, kA, kNP, kD, kGroups };

// Returns an index into the arrays of internal_print, or -1 for a code without a group, which has
// to be tested before use. "PN" and "PU" are counted together with "NP".
int group_of(std::string_view code, const vat::Rates& rates) {
    const std::string c = ALLTRIM(code);
    if (c == "PN" || c == "PU") return kNP;
    switch (rate_slot(c, rates)) {
        case 'Z': return kZW;
        case 'N': return kNP;
        case '0': return k0;
        case 'A': return kA;
        case 'B': return kB;
        case 'C': return kC;
        case 'D': return kD;
        default: return -1;
    }
}

}  // namespace

// Works in three passes: convert and group the lines, spread the costs over the groups as extra
// rows, then compute VAT for each group. Costs are taken as stored, without KURS, while line
// prices are multiplied by it.
InternalPrint internal_print(const Record& inv, const vat::Rates& rates) {
    InternalPrint out;
    const Decimal kurs = inv.get("KURS").number();
    // Must follow the order of Group, as must percents below; both are indexed by it.
    const std::string codes[kGroups] = {"ZW",
                                        "0",
                                        ALLTRIM(rate_code('C', rates)),
                                        ALLTRIM(rate_code('B', rates)),
                                        ALLTRIM(rate_code('A', rates)),
                                        "NP",
                                        ALLTRIM(rate_code('D', rates))};
    // Two sums are kept because goods stays the base for the proportions while sums grows by the
    // cost shares.
    std::array<Decimal, kGroups> goods{}, sums{};
    for (const Value& v : inv.get("pozycje").list()) {
        const Record& l = v.record();
        InternalPrint::Row row;
        row.TOWAR = RTRIM(l.get("TOWAR").text());
        row.SWW = ALLTRIM(l.get("SWW").text());
        row.JM = ALLTRIM(l.get("JM").text());
        row.VAT = ALLTRIM(l.get("VAT").text());
        row.ILOSC = l.get("ILOSC").number();
        // The price is rounded before it is multiplied, so the printed price times the quantity
        // equals the printed value: 1.00 at 4.3333 is 4.33, and 100 pieces make 433.00, not
        // 433.33.
        row.CENA = (kurs * l.get("CENA").number()).round(2);
        row.WARTOSC = (row.CENA * row.ILOSC).round(2);
        // A stored value of zero marks a line to be printed without figures; its value is zeroed
        // and it enters no group.
        row.value_only = l.get("WARTOSC").number().is_zero();
        if (row.value_only) row.WARTOSC = Decimal(0);
        const int g = group_of(row.VAT, rates);
        if (g >= 0 && !row.value_only) {
            goods[static_cast<size_t>(g)] += row.WARTOSC;
            sums[static_cast<size_t>(g)] += row.WARTOSC;
        }
        out.rows.push_back(std::move(row));
    }
    for (const std::string_view f : kCostFields) out.costs += inv.get(f).number();
    Decimal goods_total;
    for (const Decimal& g : goods) goods_total += g;
    // The costs go over the groups that have goods, the remainder of the
    // rounding on the last of them, so the lines add up to the costs.
    if (!out.costs.is_zero() && !goods_total.is_zero()) {
        // The order decides which group absorbs the rounding: "NP" when it has goods, otherwise
        // the nearest one before it that does.
        const Group order[] = {kZW, k0, kC, kB, kD, kA, kNP};
        std::vector<Group> with_goods;
        for (Group g : order)
            if (!goods[g].is_zero()) with_goods.push_back(g);
        Decimal spread;
        for (size_t i = 0; i < with_goods.size(); ++i) {
            const Group g = with_goods[i];
            // Costs of 100 over three groups of 50 each: the first two get 100 x 50 / 150 = 33.33,
            // and the last gets 100 - 66.66 = 33.34.
            const Decimal share =
                i + 1 == with_goods.size() ? out.costs - spread : Decimal::divide(out.costs * goods[g], goods_total, 2);
            spread += share;
            sums[g] += share;
            InternalPrint::Row row;
            row.TOWAR = "Koszty zakupu proporcją do stawki VAT";
            row.ILOSC = Decimal(1);
            row.CENA = share;
            row.WARTOSC = share;
            // The share of the "NP" group is printed with an empty rate column, the others with
            // their rate code.
            row.VAT = g == kNP ? "" : codes[g];
            row.cost = true;
            out.rows.push_back(std::move(row));
        }
    }
    const Decimal percents[kGroups] = {Decimal(0), Decimal(0), rates.c, rates.b, rates.a, Decimal(0), rates.d};
    for (size_t g = 0; g < kGroups; ++g) {
        // VAT is rounded once on the group's sum, cost share included, and not line by line:
        // 135.00 at 23 gives 31.05, gross 166.05. Groups without goods are listed too, with zeros.
        RateSum s{codes[g], sums[g], (sums[g] * percents[g] / Decimal(100)).round(2), {}};
        s.gross = s.net + s.vat;
        out.net += s.net;
        out.vat += s.vat;
        out.groups.push_back(s);
    }
    out.gross = out.net + out.vat;
    return out;
}

namespace {

// Follows from the columns below: their widths add up to 119, and ten vertical rules make 129.
constexpr int kWidth = 129;
constexpr int kCols[] = {40, 14, 8, 5, 12, 12, 4, 12, 12};

// Cells not given are left blank, so a continuation row can pass only its first cell. Longer text
// is cut to the column, which is why names are split beforehand.
std::string row_of(const std::vector<std::string>& cells) {
    std::string out = "│";
    for (size_t i = 0; i < std::size(kCols); ++i) out += PADR(i < cells.size() ? cells[i] : "", kCols[i]) + "│";
    return out;
}

std::string frame_of(std::string_view left, std::string_view joint, std::string_view right) {
    std::string out(left);
    for (size_t i = 0; i < std::size(kCols); ++i)
        out += REPLICATE("─", kCols[i]) + std::string(i + 1 < std::size(kCols) ? joint : right);
    return out;
}

// A zero cost gives no text at all, and the closing space separates the entries that do appear.
std::string cost_text(std::string_view name, const Decimal& v) {
    return v.is_zero() ? "" : std::string(name) + ALLTRIM(amount(v, 14)) + " ";
}

}  // namespace

// An invoice without lines gives an empty result, not an empty form. The company itself is the
// buyer here, so the seller helpers fill the NABYWCA lines and the invoice's NAZWA and ADRES name
// the supplier.
std::vector<std::string> FAKT2W(const Record& inv, const Record& firma, const vat::Rates& rates,
                                const PrintInfo& info) {
    std::vector<std::string> out;
    if (inv.get("pozycje").list().empty()) return out;
    const Date document = issue_date(inv, info.PARAM_ROK);
    const Date obligation = inv.get("DATAS").date().empty() ? document : inv.get("DATAS").date();
    std::string place = field(firma, "FAKT_MIEJ");
    if (place.empty()) place = field(firma, "MIEJSC");
    out.push_back(PADL(place + ", dnia " + DTOC(document), kWidth));
    out.push_back(PADL("Data powstania obowiązku podatkowego " + DTOC(obligation), kWidth));
    out.emplace_back();
    const std::string number = std::to_string(inv.get("NUMER").number().to_int()) + "/" + info.PARAM_ROK;
    // An empty kind counts as an invoice. The flag chooses both the heading and the wording under
    // the signature.
    const bool invoice = field(inv, "RACH").empty() || field(inv, "RACH") == "F";
    out.push_back(" " + SPACE(25) + "          " +
                  (invoice ? "F A K T U R A   V A T   W E W N Ę T R Z N A   Nr  "
                           : "R A C H U N E K   U P R O S Z C Z O N Y   Nr  ") +
                  number);
    out.push_back(centred(field(inv, "OPISFAKT"), kWidth));
    out.emplace_back();
    out.push_back("NABYWCA...: " + seller_line(firma));
    out.push_back("            Nr ident.:" + seller_nip(firma, inv) +
                  "   REGON: " + LEFT(field(firma, "NR_REGON"), 11) + "   tel.:" + field(firma, "TEL") +
                  "   fax:" + field(firma, "FAX"));
    out.push_back("DOSTAWCA..: " + field(inv, "NAZWA") + " " + field(inv, "ADRES"));
    out.push_back("            Nr ident.:" + field(inv, "NR_IDENT"));
    out.push_back("Dotyczy:" + field(inv, "ZAMOWIENIE"));
    out.push_back("Wyliczono z waluty " + field(inv, "WALUTA") + " wg kursu " +
                  ALLTRIM(TRANSFORM(inv.get("KURS").number(), "@E 99999.9999")) + " z dnia " +
                  DTOC(inv.get("KURSDATA").date()) + " (Tabela kursowa " + field(inv, "TABELA") + " )");

    out.push_back(frame_of("┌", "┬", "┐"));
    out.push_back(row_of({"Nazwa towaru", "PKWiU", "Ilość", "J.m.", "Cena", "Wartość", "St.", "Kwota", "Wartość"}));
    out.push_back(row_of({"", "", "", "", "netto", "netto", "VAT", "VAT", "brutto"}));
    out.push_back(frame_of("├", "┼", "┤"));
    // Computed once, so the rows, the summary and the cost total all come from the same figures.
    const InternalPrint p = internal_print(inv, rates);
    for (const InternalPrint::Row& r : p.rows) {
        const std::vector<std::string> text = pieces(r.TOWAR, kCols[0]);
        std::vector<std::string> cells(std::size(kCols));
        cells[0] = text[0];
        cells[1] = r.SWW;
        cells[3] = r.JM;
        // Value-only lines keep just their name, SWW and unit. The last two columns stay empty on
        // all rows, because VAT and gross exist only per group.
        if (!r.value_only) {
            cells[2] = quantity(r.ILOSC, kCols[2]);
            cells[4] = amount(r.CENA, kCols[4]);
            cells[5] = amount(r.WARTOSC, kCols[5]);
            cells[6] = PADC(r.VAT, kCols[6]);
        }
        out.push_back(row_of(cells));
        // The rest of a name longer than 40 characters goes on rows of its own, below the one with
        // the figures.
        for (size_t i = 1; i < text.size(); ++i) out.push_back(row_of({text[i]}));
    }
    // Drawn by hand because frame_of knows a single joint: the first four columns close here while
    // the others run on into the summary. The widths repeat kCols and have to change with it.
    out.push_back("└" + REPLICATE("─", 40) + "┴" + REPLICATE("─", 14) + "┴" + REPLICATE("─", 8) + "┴" +
                  REPLICATE("─", 5) + "┴" + REPLICATE("─", 12) + "┼" + REPLICATE("─", 12) + "┼" + REPLICATE("─", 4) +
                  "┼" + REPLICATE("─", 12) + "┼" + REPLICATE("─", 12) + "┤");
    for (std::string& l : summary_block("", " KWOTA NALEŻNOŚCI:", p.gross, p.groups, p.net, p.vat))
        out.push_back(std::move(l));

    // The indexes 0 to 6 used below follow the order of kCostFields, and each label has to match
    // the field at its index.
    const auto cost = [&](size_t i) { return inv.get(kCostFields[i]).number(); };
    out.emplace_back();
    if (!p.costs.is_zero()) out.push_back("W kosztach zakupu wykazano:");
    // This line is added even when all three costs are zero, so the lines after it keep their
    // place on the form.
    out.push_back(
        RTRIM(cost_text("Podatki=", cost(0)) + cost_text("Clo,oplaty=", cost(1)) + cost_text("Transport=", cost(2))));
    out.push_back(
        PADR(cost_text("Prowizja=", cost(3)) + cost_text("Opakowania=", cost(4)) + cost_text("Ubezpieczenia=", cost(5)),
             85) +
        ALLTRIM(info.EWID_WYST));
    out.push_back(PADR(cost_text("Inne koszty=", cost(6)) + cost_text("RAZEM KOSZTY ZAKUPU=", p.costs), 60) +
                  REPLICATE(".", 36));
    out.push_back(SPACE(62) + (invoice ? "fakturę wystawił (data i podpis)" : "rachunek wystawił (data i podpis)"));
    out.emplace_back();
    return out;
}

}  // namespace tvx::invoices
