// The posting proposals of an imported SAF-T file: per row the entry
// values the register or ledger entry screen would hold, and whether the
// row is chosen.
#include <algorithm>
#include <array>
#include <optional>

#include "base/helpers.h"
#include "base/xbase.h"
#include "edecl/xml_values.h"
#include "jpk/import.h"
#include "jpk/register_box.h"
#include "jpk/writers.h"
#include "vat/vat_slots.h"

namespace tvx::jpk {

namespace {

Decimal num(const Record& r, std::string_view key) { return r.get(key).number(); }
Date day_of(const Record& r, std::string_view key) { return r.get(key).date(); }
std::string text(const Record& r, std::string_view key) { return ALLTRIM(r.get(key).text()); }

bool any_nonzero(const Record& r, std::initializer_list<std::string_view> keys) {
    for (std::string_view k : keys)
        if (!num(r, k).is_zero()) return true;
    return false;
}

// The day is padded to two places as in the registers' entry: the 5th gives " 5", the 15th "15".
// An empty date gives an empty text.
std::string day_text(const Date& d) { return d.empty() ? std::string() : STR(Decimal(d.day()), 2); }

// An empty date lies in no month, so a row without its date fails this test.
bool in_month(const Date& d, const ImportTarget& t) { return !d.empty() && d.year() == t.year && d.month() == t.month; }

// Country and number of a contractor: a leading two-letter code split off
// the number ("BRAK" counts as none), "PL" when there is none.
void contractor_number(Proposal& p, std::string_view number) {
    std::string_view v = number;
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    // A number that begins with a digit carries no country: most of a month's rows.
    if (!v.empty() && v.front() >= '0' && v.front() <= '9') {
        // This short way must set the same three fields as the long one below.
        p.znr_ident = std::string(v);
        p.zkraj = "PL";
        p.zue = "N";
        return;
    }
    std::string n(v);
    if (UPPER(n) == "BRAK") n.clear();
    std::string country;
    // PODZIELNIP fills `country` and returns the number without it, so it has to run before
    // `country` is tested. With "DE123456789" the number kept is 123456789 and zkraj is DE.
    const std::string rest = PODZIELNIP(n, country);
    p.znr_ident = country.empty() ? n : rest;
    p.zkraj = country.empty() ? "PL" : country;
    p.zue = KRAJUE(p.zkraj) ? "T" : "N";
}

// The rate slot a net and its tax go to: recognised from the rate, else the
// options' default slot with the remark.
void put_by_rate(Proposal& p, const Decimal& net, const Decimal& tax, const Record& options) {
    // Adds to the slot rather than setting it, so the caller's proposal must hold no amounts it
    // does not want kept. A net of 100.00 with tax 8.00 is 8 %, kind 2, and goes to zwart07 and
    // zvat07. With 100.00 and 15.00 no kind fits: DomVat decides and UwagaVat is set, which brings
    // the document into the report's list of remarks. A zero net counts as 0 %, so an empty pair
    // lands in slot 4 without a remark.
    int slot = 0;
    switch (VATOBLICZSTAWKARODZAJ(net, tax)) {
        case 1: slot = 1; break;
        case 2: slot = 2; break;
        case 3: slot = 3; break;
        case 4: slot = 4; break;
        default:
            slot = static_cast<int>(VAL(options.get("DomVat").text()).to_int());
            // A DomVat that is blank or out of range falls back to slot 1, as the default branch
            // of add_to_default_slot does.
            if (slot < 1 || slot > 4) slot = 1;
            p.UwagaVat = true;
    }
    switch (slot) {
        case 1: p.zwart22 += net, p.zvat22 += tax; break;
        case 2: p.zwart07 += net, p.zvat07 += tax; break;
        case 3: p.zwart02 += net, p.zvat02 += tax; break;
        default: p.zwart00 += net; break;  // the 0 % slot keeps no tax
    }
}

// A correction's tax added to the tax of the default slot.
void add_to_default_slot(Proposal& p, const Decimal& tax, const Record& options) {
    // The correction box gives a tax without a net, so no rate can be worked out and DomVat alone
    // picks the slot. With DomVat "2" a correction of -23.00 lowers zvat07 by 23.00.
    switch (VAL(options.get("DomVat").text()).to_int()) {
        case 2: p.zvat07 += tax; break;
        case 3: p.zvat02 += tax; break;
        case 4: break;  // the 0 % slot has no tax to take it
        default: p.zvat22 += tax; break;
    }
}

void choose(FileRow& row, bool chosen) {
    // A row left unchosen stays active. The choice is kept in the file's row, not in the proposal,
    // so building sales and then purchase proposals from one JpkFile overwrites the choices of its
    // sales rows.
    row.Aktywny = true;
    row.Importuj = chosen;
}

// ---- sales ---------------------------------------------------------------------------

// The boxes of a row in one pass.
struct Boxes {
    // Places start at zero, so a box the row lacks, or whose value is no number, reads as 0.
    std::array<Decimal, kBoxPlaces> k{};
    explicit Boxes(const Record& r) {
        for (const auto& [key, value] : r)
            if (const std::optional<Box> b = box_of_key(key); b && value.is_number()) k[b->place()] = value.number();
    }
    // Takes the box number of the form, not the place in the array: k[19] is box K_19.
    const Decimal& operator[](int n) const { return k[Box{n}.place()]; }
    bool any(std::initializer_list<int> boxes) const {
        for (int b : boxes)
            if (!(*this)[b].is_zero()) return true;
        return false;
    }
};

// Shared by the sales list and by reverse_charge, which clears the amounts afterwards and keeps
// the contractor, dates and number.
Proposal sale_proposal(const Record& r, size_t i, bool with_address, const Boxes& k) {
    Proposal p;
    p.list = Proposal::List::Sales;
    p.row = i;
    const Date issued = day_of(r, "DataWystawienia");
    p.zdzien = day_text(issued);
    p.zdatatran = issued;
    p.znumer = text(r, "DowodSprzedazy");
    p.znazwa = text(r, "NazwaKontrahenta");
    if (with_address) p.zadres = text(r, "AdresKontrahenta");
    p.zdatas = day_of(r, "DataSprzedazy");
    contractor_number(p, r.get("NrKontrahenta").text());
    p.zwartzw = k[10];
    p.zwart08 = k[11];
    if (!k[11].is_zero()) p.zexport = "T";
    if (!k[12].is_zero()) p.zue = "T";
    p.zwart00 = k[13];
    // The three 0 % boxes share one slot and the last one filled wins: K_13 of 0 and K_21 of
    // 500.00 give zwart00 500.00. A row with two of them filled would lose an amount here, so
    // sales() refuses it.
    if (!k[21].is_zero()) p.zwart00 = k[21];
    if (!k[22].is_zero()) p.zwart00 = k[22];
    p.zwart02 = k[15], p.zvat02 = k[16];
    p.zwart07 = k[17], p.zvat07 = k[18];
    p.zwart22 = k[19], p.zvat22 = k[20];
    if (!k[31].is_zero()) {
        p.zsek_cv7 = "PN";
        // Box 31 goes into the field that box 11 set above, so this step has to stay after it.
        p.zwart08 = k[31];
    }
    return p;
}

Proposals sales(JpkFile& f, const ProposalContext& c, bool v7) {
    Proposals out;
    Record r;  // each row read into the room of the one before
    for (size_t i = 0; i < f.Sprzedaz.size(); ++i) {
        FileRow& row = f.Sprzedaz[i];
        row.values.unpack_into(r);
        const Boxes k(r);
        Proposal p = sale_proposal(r, i, !v7, k);
        // Tax boxes count as well as nets, so a row that corrects only the tax still has data.
        bool data = k.any({10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 31});
        if (v7) {
            // A margin sale may have its amount in this element alone, with the boxes at zero.
            data = data || !num(r, "SprzedazVAT_Marza").is_zero();
            if (r.get("MPP").logical()) p.zsek_cv7 = "SP";
            p.VATMarza = num(r, "SprzedazVAT_Marza");
            // These three may stay empty: the sales posting then takes the run's options RodzDow,
            // Procedura and Oznaczenie instead.
            p.RodzDow = text(r, "TypDokumentu");
            p.Procedura = text(r, "Procedura");
            p.Oznaczenie = text(r, "Oznaczenie");
            // The sales posting works out the correction mark from the sign of the net only while
            // zkorekta is "N", so this "Z" is left as it is.
            if (r.get("KorektaPodstawyOpodt").logical()) p.zkorekta = "Z";
        }
        // The date of issue decides the month; the date of sale stands in only when there is no
        // date of issue.
        const Date when = !p.zdatatran.empty() ? p.zdatatran : p.zdatas;
        choose(row, data && (c.outside_month || in_month(when, c.target)));
        // Only one of the 0 % boxes has a slot to go to; such a row is not taken on a guess.
        int zero_boxes = 0;
        for (int b : {13, 21, 22}) zero_boxes += k[b].is_zero() ? 0 : 1;
        if (zero_boxes > 1) {
            // Must follow choose(), which makes the row active again. The reason set here is what
            // the report shows in place of the general "not chosen" text.
            row.Aktywny = row.Importuj = false;
            row.reason = "Pozycja zawiera więcej niż jedną z kwot K_13, K_21, K_22";
        }
        // Rows that are not chosen get a proposal too, since the posting loop reports them from
        // it.
        out.push_back(p);
    }
    return out;
}

// ---- invoices ----------------------------------------------------------------------------

Proposal invoice_proposal(const Record& r, size_t i, bool purchase) {
    Proposal p;
    p.list = Proposal::List::Invoices;
    p.row = i;
    const Date issued = day_of(r, "P_1");
    p.zdzien = day_text(issued);
    p.zdatatran = issued;
    p.znumer = text(r, "P_2A");
    // On a purchase the contractor is the seller (P_4A, P_4B, P_3C, P_3D), on a sale the buyer
    // (P_5A, P_5B, P_3A, P_3B).
    if (purchase) {
        p.zkraj = text(r, "P_4A").empty() ? "PL" : text(r, "P_4A");
        p.znr_ident = text(r, "P_4B");
        p.znazwa = text(r, "P_3C");
        p.zadres = text(r, "P_3D");
    } else {
        p.zkraj = text(r, "P_5A").empty() ? "PL" : text(r, "P_5A");
        p.znr_ident = text(r, "P_5B");
        p.znazwa = text(r, "P_3A");
        p.zadres = text(r, "P_3B");
    }
    p.zue = KRAJUE(p.zkraj) ? "T" : "N";
    // Without a date of sale the invoice's own date is taken, so zdatas is empty only when both
    // are missing.
    p.zdatas = day_of(r, "P_6").empty() ? issued : day_of(r, "P_6");
    p.zwartzw = num(r, "P_13_7");
    if (p.zkraj != "PL" && !KRAJUE(p.zkraj)) p.zexport = "T";
    p.zwart02 = num(r, "P_13_3"), p.zvat02 = num(r, "P_14_3");
    p.zwart07 = num(r, "P_13_2"), p.zvat07 = num(r, "P_14_2");
    p.zwart22 = num(r, "P_13_1"), p.zvat22 = num(r, "P_14_1");
    if (!purchase) p.zwart08 = num(r, "P_13_5");
    // P_18 decides where these two nets go. On a sale with P_13_5 of 100.00 and P_13_6 of 50.00,
    // P_18 set gives zwart08 150.00; without it zwart08 stays 100.00 and zwart00 gets 50.00. As
    // the sum is added, zwart08 must already hold P_13_5.
    const Decimal others = num(r, "P_13_6") + num(r, "P_13_4");
    if (r.get("P_18").logical()) {
        p.zwart08 += others;
        p.zsek_cv7 = "PN";
    } else {
        p.zwart00 += others;
    }
    // Comes after the P_18 branch on purpose of order: with both marks set, "SP" replaces "PN".
    if (r.get("P_18A").logical()) p.zsek_cv7 = "SP";
    if (text(r, "RodzajFaktury") == "KOREKTA") p.zkorekta = "T";
    // An invoice without a currency counts as PLN; one with another code is still posted, but is
    // listed in the report as a document in a foreign currency.
    p.KodWaluty = text(r, "KodWaluty").empty() ? "PLN" : text(r, "KodWaluty");
    return p;
}

Proposals invoices(JpkFile& f, const ProposalContext& c, bool purchase) {
    Proposals out;
    // Both sides of the comparison below go through TRIMNIP, so a number written with separators
    // in one place can still match.
    const std::string company = edecl::TRIMNIP(c.target.nip);
    Record r;  // each row read into the room of the one before
    for (size_t i = 0; i < f.Faktura.size(); ++i) {
        FileRow& row = f.Faktura[i];
        row.values.unpack_into(r);
        Proposal p = invoice_proposal(r, i, purchase);
        if (purchase) p.zkolumna = "10";
        const bool data = any_nonzero(r, {"P_13_1", "P_13_2", "P_13_3", "P_13_4", "P_13_5", "P_13_6", "P_13_7",
                                          "P_14_1", "P_14_2", "P_14_3", "P_14_4", "P_14_5"});
        // One of these marks is enough to leave the invoice unchosen, though it stays active.
        bool marks = false;
        for (const char* m : {"P_16", "P_17", "P_20", "P_21", "P_106E_2"}) marks = marks || r.get(m).logical();
        const Date issued = day_of(r, "P_1"), sold = day_of(r, "P_6");
        // An invoice issued later may belong to the month by its date of sale, but only within the
        // same year. For May 2024, one issued on 3 June 2024 and sold on 31 May passes; for
        // December 2024, one issued on 2 January 2025 and sold on 31 December does not.
        const bool dated = c.outside_month || in_month(issued, c.target) ||
                           (in_month(sold, c.target) && issued.year() == c.target.year);
        const std::string party = edecl::TRIMNIP(text(r, purchase ? "P_5B" : "P_4B"));
        // The company must be the buyer of a purchase. On a sale it must be the seller, and a file
        // that leaves out the seller's number is accepted.
        const bool ours = purchase ? party == company : (party.empty() || party == company);
        choose(row, data && !marks && dated && ours);
        out.push_back(p);
    }
    return out;
}

// ---- purchases -----------------------------------------------------------------------------

// The reverse-charge rows of the sales list, seen from the buyer's side.
void reverse_charge(JpkFile& f, const Record& options, const ProposalContext& c, bool v7, Proposals& out) {
    Record r;  // each row read into the room of the one before
    for (size_t i = 0; i < f.Sprzedaz.size(); ++i) {
        FileRow& row = f.Sprzedaz[i];
        row.values.unpack_into(r);
        const Boxes boxes_of_row(r);
        Proposal p = sale_proposal(r, i, !v7, boxes_of_row);
        // The amounts taken over are those of the sale's own boxes; the purchase gets just the one
        // pair chosen below, and put_by_rate adds to what is there.
        p.zwartzw = p.zwart08 = p.zwart00 = p.zwart02 = p.zvat02 = p.zwart07 = p.zvat07 = p.zwart22 = p.zvat22 =
            Decimal();
        p.zexport = "N";
        p.zsek_cv7 = "  ";
        p.zkolumna = "10";
        struct Pair {
            int net, tax;
            std::string_view code;
            int eu;  // 1 EU, 0 not, -1 as the country says
        };
        // The order of filling is the order of preference, as the first pair with a net is taken.
        // `first` points into this vector, so nothing may be added to it after the search.
        std::vector<Pair> pairs;
        // The acquisitions and imports; the domestic reverse charge is JPK_VAT's own pair.
        for (const vat::ReverseChargeBox& b : vat::kReverseChargeBoxes)
            if (b.codes[0] != "PN")
                pairs.push_back({b.net, b.vat, b.codes[0], b.scope == vat::SaleScope::Domestic ? 0 : 1});
        // JPK_V7's box 34 is no acquisition; a row with it alone has nothing to post.
        if (!v7)
            for (const vat::BoxPair& b : vat::kVatReverseChargeBoxes)
                if (!b.code.empty()) pairs.push_back({b.net, b.vat, b.code, -1});
        const Pair* first = nullptr;
        for (const Pair& b : pairs)
            if (!boxes_of_row[b.net].is_zero()) {
                first = &b;
                break;
            }
        if (first != nullptr) {
            p.zsek_cv7 = std::string(first->code);
            // With -1 the mark that sale_proposal set, from the contractor's country or box 12, is
            // kept.
            if (first->eu >= 0) p.zue = first->eu == 1 ? "T" : "N";
            put_by_rate(p, boxes_of_row[first->net], boxes_of_row[first->tax], options);
        }
        if (v7 && r.get("MPP").logical()) p.zsek_cv7 = "SP";
        choose(row, first != nullptr && (c.outside_month || in_month(p.zdatatran, c.target)));
        // The proposal keeps List::Sales although it is posted as a purchase, because its choice
        // and reason are held in the row of Sprzedaz.
        out.push_back(p);
    }
}

void purchase_list(JpkFile& f, const Record& options, const ProposalContext& c, bool v7, Proposals& out) {
    // JPK_V7 numbers the purchase boxes three lower than JPK_VAT.
    const int shift = v7 ? vat::kV7InputBoxShift : 0;
    // Box numbers in the tables are JPK_VAT's; with the shift of 3 a table entry of 45 is looked
    // up as box 42 of a JPK_V7. The keys are the same for the whole list, so they are built once
    // before the loop.
    auto key = [&](int box) { return std::string(box_key(Box{box - shift})); };
    const vat::InputBox &assets = vat::kInputBoxes[0], &others = vat::kInputBoxes[1];
    const std::string asset_net = key(assets.net), asset_tax = key(assets.vat), other_net = key(others.net),
                      other_tax = key(others.vat), correction = key(vat::kInputCorrectionBoxes[1].box);
    Record r;  // each row read into the room of the one before
    for (size_t i = 0; i < f.Zakup.size(); ++i) {
        FileRow& row = f.Zakup[i];
        row.values.unpack_into(r);
        Proposal p;
        p.list = Proposal::List::Purchases;
        p.row = i;
        p.zkolumna = "10";
        const Date bought = day_of(r, "DataZakupu"), received = day_of(r, "DataWplywu");
        p.zdzien = day_text(bought);
        // The two dates change places between the forms: JPK_V7 puts the date of receipt in
        // zdatatran and the date of purchase in zdatas, JPK_VAT the other way round. The day and
        // the month test below use the date of purchase in both.
        p.zdatatran = v7 ? received : bought;
        p.zdatas = v7 ? bought : received;
        p.znumer = text(r, "DowodZakupu");
        p.znazwa = text(r, "NazwaDostawcy");
        if (!v7) p.zadres = text(r, "AdresDostawcy");
        contractor_number(p, r.get("NrDostawcy").text());
        if (!num(r, asset_net).is_zero()) {
            p.SierTrwaly = true;
            put_by_rate(p, num(r, asset_net), num(r, asset_tax), options);
        } else {
            put_by_rate(p, num(r, other_net), num(r, other_tax), options);
        }
        // Runs after put_by_rate so that the correction is added to the tax already in the slot,
        // not replaced by it.
        if (r.has(correction) && !num(r, correction).is_zero()) {
            p.zkorekta = "T";
            add_to_default_slot(p, num(r, correction), options);
        }
        bool data = !num(r, asset_net).is_zero() || !num(r, other_net).is_zero();
        if (v7) {
            p.VATMarza = num(r, "ZakupVAT_Marza");
            p.RodzDow = text(r, "DokumentZakupu");
            // A purchase with only a margin amount has data in JPK_V7.
            data = data || !p.VATMarza.is_zero();
        }
        // Purchases always belong to the working month.
        choose(row, data && in_month(bought, c.target));
        out.push_back(p);
    }
}

// ---- the packed proposals ------------------------------------------------------------------

// A proposal packed: a mask of the fields that differ from a new
// proposal's, those fields in the order of the tables below (a text by its
// length and bytes, a date by its day number, an amount by its scale and
// mantissa), then the list and the row.  Numbers are LEB128 varints, signed
// ones zigzag-coded.
constexpr std::array<std::string Proposal::*, 15> kTexts = {
    &Proposal::zsek_cv7, &Proposal::zkolumna,  &Proposal::zdzien,  &Proposal::znumer,    &Proposal::zkraj,
    &Proposal::zue,      &Proposal::znr_ident, &Proposal::znazwa,  &Proposal::zadres,    &Proposal::zexport,
    &Proposal::zkorekta, &Proposal::KodWaluty, &Proposal::RodzDow, &Proposal::Procedura, &Proposal::Oznaczenie};
constexpr std::array<Date Proposal::*, 2> kDates = {&Proposal::zdatatran, &Proposal::zdatas};
// An amount's place in this table fixes its bit and its turn in the packed bytes, so pack and
// unpack must walk the same tables in the same order. A Proposal field put in none of the tables,
// apart from list and row, comes back with its default value.
constexpr std::array<Decimal Proposal::*, 11> kAmounts = {&Proposal::zwartzw, &Proposal::zwart08, &Proposal::zwart00,
                                                          &Proposal::zwart02, &Proposal::zvat02,  &Proposal::zwart07,
                                                          &Proposal::zvat07,  &Proposal::zwart22, &Proposal::zvat22,
                                                          &Proposal::znetto,  &Proposal::VATMarza};
// Marks have no bytes of their own; the mask bit is the value. The four tables take 15 + 2 + 11 +
// 2 = 30 bits of the 32-bit mask, leaving room for two more fields.
constexpr std::array<bool Proposal::*, 2> kMarks = {&Proposal::SierTrwaly, &Proposal::UwagaVat};

constexpr size_t kBlockBytes = 64 * 1024;

void put_varint(std::string& out, uint64_t v) {
    // Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes the bytes AC
    // 02.
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}
void put_signed(std::string& out, int64_t v) {
    // Zigzag keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3. Without it a
    // negative amount would take ten bytes.
    put_varint(out, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}

// An amount of 0.00 keeps its scale: only a new proposal's 0 is left out.
bool is_new(const Decimal& d) { return d.mantissa() == 0 && d.scale() == 0; }

void pack(std::string& out, const Proposal& p) {
    // Texts are compared with a new proposal's, not with an empty text, since unpack also starts
    // from a new one; a text emptied from a non-empty default is thus stored with length 0.
    static const Proposal fresh;
    uint32_t mask = 0, bit = 1;
    auto mark = [&](bool differs) {
        if (differs) mask |= bit;
        bit <<= 1;
    };
    for (auto f : kTexts) mark(p.*f != fresh.*f);
    for (auto f : kDates) mark(!(p.*f).empty());
    for (auto f : kAmounts) mark(!is_new(p.*f));
    for (auto f : kMarks) mark(p.*f);
    put_varint(out, mask);
    bit = 1;
    for (auto f : kTexts) {
        if (mask & bit) {
            put_varint(out, (p.*f).size());
            out.append(p.*f);
        }
        bit <<= 1;
    }
    for (auto f : kDates) {
        if (mask & bit) put_signed(out, (p.*f).julian());
        bit <<= 1;
    }
    for (auto f : kAmounts) {
        if (mask & bit) {
            // The scale goes before the mantissa, the order in which unpack reads them.
            out.push_back(static_cast<char>((p.*f).scale()));
            put_signed(out, (p.*f).mantissa());
        }
        bit <<= 1;
    }
    out.push_back(static_cast<char>(p.list));
    put_varint(out, p.row);
}

class Unpacker {
public:
    // `at` must be the first byte of something pack wrote: the reads carry no end mark and follow
    // the lengths found in the bytes.
    explicit Unpacker(const char* at) : m_at(at) {}
    uint64_t varint() {
        uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            const auto b = static_cast<uint8_t>(*m_at++);
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0) return v;
        }
    }
    int64_t signed_varint() {
        const uint64_t z = varint();
        // Undoes the zigzag: for 5 the half is 2 and the odd bit gives a word of ones, and 2 xor
        // that is -3.
        return static_cast<int64_t>((z >> 1) ^ (~(z & 1) + 1));
    }
    uint8_t byte() { return static_cast<uint8_t>(*m_at++); }
    std::string text() {
        const size_t n = varint();
        std::string s(m_at, n);
        m_at += n;
        return s;
    }

private:
    const char* m_at;
};

Proposal unpack(const char* at) {
    Proposal p;
    Unpacker in(at);
    const auto mask = static_cast<uint32_t>(in.varint());
    uint32_t bit = 1;
    for (auto f : kTexts) {
        if (mask & bit) p.*f = in.text();
        bit <<= 1;
    }
    for (auto f : kDates) {
        if (mask & bit) p.*f = Date::from_julian(static_cast<int32_t>(in.signed_varint()));
        bit <<= 1;
    }
    for (auto f : kAmounts) {
        if (mask & bit) {
            // The scale is read into a variable first because C++ does not fix the order in which
            // call arguments are evaluated; both reads move the same pointer.
            const int scale = in.byte();
            p.*f = Decimal::from_raw(in.signed_varint(), scale);
        }
        bit <<= 1;
    }
    for (auto f : kMarks) {
        p.*f = (mask & bit) != 0;
        bit <<= 1;
    }
    p.list = static_cast<Proposal::List>(in.byte());
    p.row = in.varint();
    return p;
}

}  // namespace

Proposals::Place Proposals::put(const Proposal& p) {
    // The buffer keeps its room between calls, so packing a long list does not allocate for each
    // proposal.
    thread_local std::string bytes;
    bytes.clear();
    pack(bytes, p);
    // A block is filled only up to its reserved room, so the append below never makes it grow and
    // copy its bytes. What is left over at its end stays unused, and a proposal longer than 64 KB
    // gets a block of its own size.
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < bytes.size()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max(kBlockBytes, bytes.size()));
    }
    std::string& block = m_blocks.back();
    // The place must be taken before the append, while the block's size is still the offset of the
    // new bytes. It holds indexes, not pointers, so it stays good when m_blocks itself grows.
    const Place at{static_cast<uint32_t>(m_blocks.size() - 1), static_cast<uint32_t>(block.size())};
    block.append(bytes);
    return at;
}

Proposal Proposals::operator[](size_t i) const {
    // The index is not checked. The result is a copy: a change to it reaches the list only through
    // set().
    const Place at = m_at[i];
    return unpack(m_blocks[at.block].data() + at.offset);
}

void Proposals::push_back(const Proposal& p) { m_at.push_back(put(p)); }

// The new bytes go to the end; the old ones stay unused (the register's
// names replace a proposal once).
void Proposals::set(size_t i, const Proposal& p) { m_at[i] = put(p); }

Record default_options(bool flat_rate, bool register_lookup) {
    return Record{{"ZezwolNaDuplikaty", "N"},
                  {"Rejestr", "  "},
                  {"OpisZd", ""},
                  {"KolRej", flat_rate ? " 5" : "7"},
                  {"DataRej", "W"},
                  {"Oznaczenie", ""},
                  {"Procedura", ""},
                  {"RodzDow", ""},
                  {"SprawdzRegon", register_lookup ? "T" : "N"},
                  {"Export", "N"},
                  {"DomVat", "1"},
                  {"ZezwolNaPuste", "N"}};
}

// The sales and invoice builders leave the options unused, as their boxes already name the rate;
// only the purchase lists need DomVat.
Proposals JPKIMP_VATS_DEKRETUJ_VAT(JpkFile& f, const Record&, const ProposalContext& c) { return sales(f, c, false); }
Proposals JPKIMP_VATS_DEKRETUJ_V7(JpkFile& f, const Record&, const ProposalContext& c) { return sales(f, c, true); }
Proposals JPKIMP_VATS_DEKRETUJ_FA(JpkFile& f, const Record&, const ProposalContext& c) { return invoices(f, c, false); }
Proposals JPKIMP_VATZ_DEKRETUJ_VAT(JpkFile& f, const Record& options, const ProposalContext& c) {
    Proposals out;
    // The reverse-charge rows of Sprzedaz come first, then those of Zakup, so a proposal's index
    // is not its row's index; list and row together lead back to the row.
    reverse_charge(f, options, c, false, out);
    purchase_list(f, options, c, false, out);
    return out;
}
Proposals JPKIMP_VATZ_DEKRETUJ_V7(JpkFile& f, const Record& options, const ProposalContext& c) {
    Proposals out;
    reverse_charge(f, options, c, true, out);
    purchase_list(f, options, c, true, out);
    return out;
}
Proposals JPKIMP_VATZ_DEKRETUJ_FA(JpkFile& f, const Record&, const ProposalContext& c) { return invoices(f, c, true); }

Proposals proposals_for(JpkFile& f, bool purchases, const Record& options, const ProposalContext& c) {
    switch (f.kind) {
        case FileKind::V7:
            return purchases ? JPKIMP_VATZ_DEKRETUJ_V7(f, options, c) : JPKIMP_VATS_DEKRETUJ_V7(f, options, c);
        case FileKind::Fa:
            return purchases ? JPKIMP_VATZ_DEKRETUJ_FA(f, options, c) : JPKIMP_VATS_DEKRETUJ_FA(f, options, c);
        case FileKind::Vat:
            return purchases ? JPKIMP_VATZ_DEKRETUJ_VAT(f, options, c) : JPKIMP_VATS_DEKRETUJ_VAT(f, options, c);
        // A ledger file has no proposals here: JPKIMP_PKPIR_IMPORTUJ makes each one as it posts.
        case FileKind::Pkpir: break;
    }
    return {};
}

int VATOBLICZSTAWKAPROCENT(const Decimal& net, const Decimal& tax) {
    if (net.is_zero()) return 0;
    // Truncated, not rounded, and the signs cancel on a correction: -100.00 with -23.00 gives 23.
    return static_cast<int>(Decimal::divide(tax * Decimal(100), net, 6).trunc(0).to_int());
}

int VATOBLICZSTAWKARODZAJ(const Decimal& net, const Decimal& tax) {
    // The whole percent: 7.5 % counts as 7.
    struct Range {
        int from, to, kind;
    };
    // The ranges reach below the nominal rates because tax is rounded to the grosz: 10.01 with tax
    // 2.30 gives 22.97, cut to 22, and still counts as kind 1. Rates between the ranges, such as
    // 10 to 20, give 0.
    static constexpr std::array<Range, 4> kRanges = {{{0, 0, 4}, {4, 6, 3}, {7, 9, 2}, {21, 23, 1}}};
    const int rate = VATOBLICZSTAWKAPROCENT(net, tax);
    for (const Range& r : kRanges)
        if (rate >= r.from && rate <= r.to) return r.kind;
    return 0;
}

// Reads the row's present state, so a change of Importuj after the proposals were built takes
// effect at once. A row number past the end of its list counts as not chosen.
bool chosen(const JpkFile& f, const Proposal& p) {
    switch (p.list) {
        case Proposal::List::Sales: return p.row < f.Sprzedaz.size() && f.Sprzedaz[p.row].Importuj;
        case Proposal::List::Purchases: return p.row < f.Zakup.size() && f.Zakup[p.row].Importuj;
        case Proposal::List::Invoices: return p.row < f.Faktura.size() && f.Faktura[p.row].Importuj;
        case Proposal::List::Ledger: return p.row < f.Wiersze.size() && f.Wiersze[p.row].Importuj;
    }
    return false;
}

int chosen_count(const JpkFile& f, const Proposals& proposals) {
    int n = 0;
    for (size_t i = 0; i < proposals.size(); ++i) n += chosen(f, proposals[i]) ? 1 : 0;
    return n;
}

bool fill_from_register(const JpkFile& f, Proposals& proposals, const RegisterAsk& ask, const RegisterChoose& pick) {
    std::vector<std::string> nips;
    for (size_t i = 0; i < proposals.size(); ++i) {
        const Proposal p = proposals[i];
        if (!chosen(f, p) || p.zkraj != "PL") continue;
        const std::string nip = NORMALIZUJNIPPL(p.znr_ident);
        if (!SPRAWDZNIPSUMA(nip)) continue;
        // A contractor with many invoices is asked about once.
        if (std::find(nips.begin(), nips.end(), nip) == nips.end()) nips.push_back(nip);
    }
    // With nothing to ask the answer is true even without `ask`; false is kept for a register that
    // could not be asked.
    if (nips.empty()) return true;
    if (!ask) return false;
    auto answers = ask(nips);
    if (!answers.ok()) return false;
    // A second pass, as the answers come for the whole list together. The proposals are unchanged
    // until now, so the same tests pick the same ones.
    for (size_t i = 0; i < proposals.size(); ++i) {
        Proposal p = proposals[i];
        if (!chosen(f, p) || p.zkraj != "PL") continue;
        const std::string nip = NORMALIZUJNIPPL(p.znr_ident);
        std::vector<RegisterEntity> found;
        for (const auto& [n, entity] : *answers)
            if (n == nip) found.push_back(entity);
        if (found.empty()) continue;
        // With a single answer, or no chooser, the first is taken; an index past the end from the
        // chooser leaves the proposal with the file's data.
        const size_t k = found.size() == 1 || !pick ? 0 : pick(found, p);
        if (k >= found.size()) continue;
        p.znazwa = found[k].nazwa;
        p.zadres = found[k].adres;
        p.zkraj = found[k].kraj.empty() ? "PL" : found[k].kraj;
        p.zexport = found[k].export_mark ? "T" : "N";
        proposals.set(i, p);
    }
    return true;
}

}  // namespace tvx::jpk
