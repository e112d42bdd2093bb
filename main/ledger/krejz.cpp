// The purchase register: KREJZ_KSIEGUJ, deletion, the IFT-2R marking and
// the screen arithmetic.
#include "base/helpers.h"
#include "base/month.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "ledger/register_common.h"
#include "ledger/registers.h"
#include "vat/vat_rates.h"

namespace tvx::ledger {

using detail::amount_fits;
using detail::text_fits;

namespace {

// What a purchase has posted, and where.
struct Posted {
    // Each amount belongs to the column of the same rank: netto with kolumna, netto2 with
    // kolumna2.
    Decimal netto, netto2;
    std::string kolumna, kolumna2;
    Month month;  // booking month, none without a booking date
    // The amounts are tested one by one, not as a sum, so 100 and -100 still count as posted. An
    // empty month means nothing was posted, whatever the amounts are.
    bool any() const { return !month.empty() && (!netto.is_zero() || !netto2.is_zero()); }
};

// An empty result means "not booked", and callers test for it with empty(). With PARAM_ROK "2024"
// a date of 5 March 2024 gives month 3, while 30 December 2023 gives none.
Month booking_month(const Date& d, const PostingState& s) {
    if (d.empty() || std::to_string(d.year()) != s.PARAM_ROK) return {};
    return Month(d.month());
}

// Reads the row the table stands on, so it has to run before that row is rewritten; the old
// amounts are needed later to take the posting back.
Posted posted_of(const dbf::Table& t, const PostingState& s) {
    return {t.number("NETTO"), t.number("NETTO2"), t.text("KOLUMNA"), t.text("KOLUMNA2"),
            booking_month(t.date("DATAKS"), s)};
}

// Called before the transaction begins, on the entry as already adjusted, so a value that does not
// fit is refused before a table is touched. The first failing check decides the message.
Status check_entry(const KrejzEntry& e, const PostingState& s) {
    // "RZ-" + the number must fit the ledger's number field.
    TRYV(text_fits(e.ZNUMER, "Numer dokumentu", s.ZRYCZALT ? 100 : 97));
    TRYV(text_fits(e.ZRODZDOW, "Rodzaj dowodu", 6));
    TRYV(text_fits(e.ZK16OPIS, "Opis kosztu działalności badawczej", 30));
    TRYV(detail::slot_amounts_fit(e));
    const std::pair<const Decimal*, const char*> amounts[] = {
        {&e.ZVATMARZA, "VATMARZA"}, {&e.ZNETTO, "NETTO"},      {&e.ZNETTO2, "NETTO2"}, {&e.ZPALIWA, "PALIWA"},
        {&e.ZPOJAZDY, "POJAZDY"},   {&e.ZKOL47, "KOL47"},      {&e.ZKOL48, "KOL48"},   {&e.ZKOL49, "KOL49"},
        {&e.ZKOL50, "KOL50"},       {&e.ZZAP_WART, "ZAP_WART"}};
    for (const auto& [v, name] : amounts) TRYV(amount_fits(*v, name));
    TRYV(amount_fits(e.ZZAP_TER, "ZAP_TER", 3, 0));
    return {};
}

// The "RZ-" ledger row's fields for the document's amounts.
Fields ledger_fields(const KrejzEntry& e, const std::string& number, uint32_t recno) {
    // The column amounts are summed first and the row's fields listed once.
    Decimal zakup(0), uboczne(0), wynagr_g(0), wydatki(0), pusta(0), k16wart(0);
    bool research = false;
    // Adds instead of assigning, because both amounts may name the same column: 100 and 50, both
    // in column 13, must give WYDATKI 150.
    auto put = [&](std::string_view column, const Decimal& amount) {
        if (amount.is_zero()) return;
        switch (column_number(column)) {
            case 10: zakup = zakup + amount; break;
            case 11: uboczne = uboczne + amount; break;
            case 12: wynagr_g = wynagr_g + amount; break;
            case 13: wydatki = wydatki + amount; break;
            case 15: pusta = pusta + amount; break;
            // Column 16 is counted twice on purpose: 200 posted there gives WYDATKI 200 and also
            // K16WART 200, and lets the research description through.
            case 16:
                wydatki = wydatki + amount;
                k16wart = k16wart + amount;
                research = true;
                break;
            default: break;
        }
    };
    put(e.ZKOLUMNA, e.ZNETTO);
    put(e.ZKOLUMNA2, e.ZNETTO2);
    Fields r;
    r.reserve(19);
    // The row's month and day come from the booking date, not from the working month, so ZDATAKS
    // must not be empty here. post_to_ledger sees to that by calling this for a wanted row.
    r.emplace_back("MC", Month(e.ZDATAKS.month()).key());
    r.emplace_back("DZIEN", PADL(std::to_string(e.ZDATAKS.day()), 2));
    r.emplace_back("TRESC", e.ZTRESC);
    r.emplace_back("UWAGI", e.ZUWAGI);
    r.emplace_back("NUMER", "RZ-" + number);
    r.emplace_back("NAZWA", e.ZNAZWA);
    r.emplace_back("ADRES", e.ZADRES);
    r.emplace_back("NR_IDENT", e.ZNR_IDENT);
    // The purchase's record number is the link back to the register row; without it a later change
    // or deletion could not find this row.
    r.emplace_back("REJZID", Decimal(static_cast<long long>(recno)));
    r.emplace_back("ROZRZAPK", "N");
    r.emplace_back("WYR_TOW", Decimal(0));
    r.emplace_back("USLUGI", Decimal(0));
    r.emplace_back("ZAKUP", zakup);
    r.emplace_back("UBOCZNE", uboczne);
    r.emplace_back("WYNAGR_G", wynagr_g);
    r.emplace_back("WYDATKI", wydatki);
    r.emplace_back("PUSTA", pusta);
    r.emplace_back("K16WART", k16wart);
    // Without an amount in column 16 the description is written empty, so moving the amount to
    // another column also clears the old text when the row is rewritten.
    r.emplace_back("K16OPIS", research ? e.ZK16OPIS : std::string());
    return r;
}

// The settlement's booking date is built from the working month and the document's day, not from
// ZDATAKS. It carries recno, so the register row has to exist before this is called.
Status write_settlements(RegisterBooks& b, const KrejzEntry& e, const std::string& number, const std::string& day,
                         uint32_t recno) {
    const PostingState& s = b.state();
    const Date booking = detail::document_date(s, s.MIESIAC, day);
    return detail::write_settlements(
        b, {"ZZ", e.ZROZRZAPZ == "T", !e.INS,
            RegisterBooks::Settlement{
                "Z", "FZ", e.ZNR_IDENT, number, booking, e.ZDATAS, e.ZZAP_DAT, e.ZZAP_TER, recno, {}, {}, e.ZTRESC},
            purchase_gross(e), vat::vat_sum(e), e.ZZAP_WART});
}

// The "RZ-" row of a document going from `old` to the entry's amounts.
// The row is found by its link, not by the old sum, so a document whose two
// amounts cancelled out is still known to have one.
Status post_to_ledger(RegisterBooks& b, const KrejzEntry* e, const std::string& number, uint32_t recno, bool changing,
                      TotalsChange& totals) {
    // Returns before totals is touched, so with ZRYCZALT set no ledger positions are counted.
    if (b.state().ZRYCZALT) return {};
    const uint32_t row = changing ? TRY(b.find_linked(recno, "RZ-")) : 0;
    // A null entry stands for deletion and is never wanted. Together with row this gives four
    // cases: rewrite, remove, add, or nothing to do.
    const bool wanted =
        e && !booking_month(e->ZDATAKS, b.state()).empty() && (!e->ZNETTO.is_zero() || !e->ZNETTO2.is_zero());
    // The old position is taken off the month held in the ledger row itself, so this must be read
    // before the row is rewritten or removed.
    if (row) {
        TRYV(b.ledger().go_to(row));
        totals.positions[Month::from_key(b.ledger().text("MC"))] -= 1;
        if (!wanted) return b.remove_row(row);
    }
    if (!wanted) return {};
    const Fields fields = ledger_fields(*e, number, recno);
    // Moving a document from March to April leaves -1 for March and +1 for April; a change within
    // one month cancels out to 0.
    totals.positions[Month::from_key(field_of(fields, "MC").text())] += 1;
    if (row) return b.rewrite_row(row, fields, true);
    auto added = b.add_row(fields);
    return added.ok() ? Status() : Status(std::move(added).error());
}

}  // namespace

namespace {

Status krejz_once(RegisterBooks& b, const KrejzEntry& entry) {
    const PostingState& s = b.state();
    // The steps below alter the entry, so they work on a copy; a repeated call then starts from
    // the same input.
    KrejzEntry e = entry;
    // Without a booking date of this year nothing reaches the ledger.
    if (!s.ZRYCZALT && booking_month(e.ZDATAKS, s).empty()) {
        // The columns go together with the amounts, so the register row, the description's running
        // sum and the month totals all agree with there being no ledger row.
        e.ZNETTO = Decimal(0);
        e.ZNETTO2 = Decimal(0);
        e.ZKOLUMNA.clear();
        e.ZKOLUMNA2.clear();
        if (e.ZDATAKS.empty() || std::to_string(e.ZDATAKS.year()) != s.PARAM_ROK) e.ZDATAKS = Date();
    }
    // A column with no amount is dropped before the fields are built, so the register does not
    // name a column that received nothing.
    if (e.ZNETTO.is_zero()) e.ZKOLUMNA.clear();
    if (e.ZNETTO2.is_zero()) e.ZKOLUMNA2.clear();
    TRYV(check_entry(e, s));

    dbf::Table& rejz = b.doc();
    Posted old;
    std::string old_tresc;
    uint32_t recno = 0;
    if (!e.INS) {
        if (rejz.eof() || rejz.bof()) return Error(kErrEntry, "Brak dokumentu do zmiany");
        // Old amounts and the old description are taken now, while the row still holds them;
        // write_fields below replaces them.
        recno = rejz.recno();
        old = posted_of(rejz, s);
        old_tresc = rejz.text("TRESC");
    }
    const Month new_month = booking_month(e.ZDATAKS, s);
    // Every month the posting changes must be open, whichever the screen shows.
    if (TRY(b.month_closed(s.MIESIAC))) return closed_month();
    // With working month 5, a document moved from month 3 to month 4 needs 5, 4 and 3 open. The
    // comparison with MIESIAC avoids asking twice about the month just checked.
    if (!new_month.empty() && new_month != s.MIESIAC && TRY(b.month_closed(new_month)))
        return detail::closed_month_unsaved(new_month, "księgowania ");
    // A document that had posted nothing is not held back by its old month being closed.
    if (old.any() && old.month != s.MIESIAC && TRY(b.month_closed(old.month)))
        return detail::closed_month_unsaved(old.month, "dotychczasowego księgowania ");

    const std::string number = LTRIM(e.ZNUMER);
    const std::string day = detail::day_key(e.ZDZIEN);

    // One transaction, its locks in the ledger's order: contractors,
    // descriptions, month totals, the document tables, settlements.
    TRYV(b.begin());
    // Any TRYV that returns early from here on leaves tx's scope without commit() having been
    // reached.
    RegisterBooks::Transaction tx{b};
    TRYV(b.KONTRAPP(e.ZNAZWA, e.ZADRES, e.ZNR_IDENT, e.ZEXPORT, e.ZUE, e.ZKRAJ));
    // Withdrawing and adding are separate steps because the description may have changed too. With
    // the same description, 100 changed to 130 gives -100 and +130, so +30; with a new one the
    // amount moves across.
    if (!e.INS) TRYV(b.add_to_description(old_tresc, -(old.netto + old.netto2)));
    TRYV(b.add_to_description(e.ZTRESC, e.ZNETTO + e.ZNETTO2));
    // The list may repeat a month or hold an empty one, such as 5, 5 and none for a new document
    // booked in working month 5.
    TRYV(b.lock_months({s.MIESIAC, new_month, e.INS ? Month() : old.month}));

    TotalsChange totals;
    // The old posting is reversed with its own month and columns, then the new one is added: 100
    // in column 10 changed to 120 in column 13 gives -100 there and +120 here. Nothing reaches the
    // month totals before apply().
    if (!e.INS && !old.month.empty()) {
        totals.aktkol(old.month, -1, old.kolumna, old.netto, s.ZRYCZALT);
        totals.aktkol(old.month, -1, old.kolumna2, old.netto2, s.ZRYCZALT);
    }
    if (!new_month.empty()) {
        totals.aktkol(new_month, +1, e.ZKOLUMNA, e.ZNETTO, s.ZRYCZALT);
        totals.aktkol(new_month, +1, e.ZKOLUMNA2, e.ZNETTO2, s.ZRYCZALT);
    }

    Fields fields = detail::register_fields(e, s, day, number, 10);
    fields.emplace_back("DATAKS", e.ZDATAKS);
    fields.emplace_back("USLUGAUE", e.ZUSLUGAUE);
    fields.emplace_back("WEWDOS", e.ZWEWDOS);
    fields.emplace_back("PALIWA", e.ZPALIWA);
    fields.emplace_back("POJAZDY", e.ZPOJAZDY);
    fields.emplace_back("ROZRZAPZ", e.ZROZRZAPZ);
    fields.emplace_back("KOL47", e.ZKOL47);
    fields.emplace_back("KOL48", e.ZKOL48);
    fields.emplace_back("KOL49", e.ZKOL49);
    fields.emplace_back("KOL50", e.ZKOL50);
    if (e.INS) {
        // A new document gets its record number here, and both the ledger row and the settlements
        // below refer to it, so the register row must be written first.
        recno = TRY(b.append_fields(rejz, fields));
    } else {
        TRYV(b.write_fields(rejz, recno, fields));
    }

    TRYV(post_to_ledger(b, &e, number, recno, !e.INS, totals));
    TRYV(write_settlements(b, e, number, day, recno));
    // Applied after post_to_ledger, which still adds its position changes to totals.
    TRYV(b.apply(totals));
    // Leaves the register on the document just posted, in case one of the steps above moved it.
    if (rejz.recno() != recno || rejz.eof()) TRYV(rejz.go_to(recno));
    return b.commit();
}

}  // namespace

Status KREJZ_KSIEGUJ(RegisterBooks& b, const KrejzEntry& entry) {
    return detail::again_on_row(b, [&] { return krejz_once(b, entry); });
}

namespace {

// The register row is not erased but marked "-" in DEL, while its ledger row, settlements and sums
// are taken back. With no current row there is nothing to delete, and that counts as success.
Status krejz_remove_once(RegisterBooks& b) {
    const PostingState& s = b.state();
    dbf::Table& rejz = b.doc();
    if (rejz.eof() || rejz.bof()) return {};
    const uint32_t recno = rejz.recno();
    if (invoice_number(rejz.text("NUMER")))
        return Error(kErrReserved, " Symbole S-,F-,R-,KF- i KR- można wykasować tylko w opcji FAKTUROWANIE ");
    const Posted old = posted_of(rejz, s);
    // Two months can be involved: the register month in MC and the booking month from DATAKS. A
    // document of March booked in April needs both open.
    const Month month = Month::from_key(rejz.text("MC"));
    if (TRY(b.month_closed(month))) return closed_month();
    if (old.any() && TRY(b.month_closed(old.month))) return detail::closed_month_unsaved(old.month, "księgowania ");
    const std::string tresc = rejz.text("TRESC");
    TRYV(b.begin());
    RegisterBooks::Transaction tx{b};
    TRYV(b.add_to_description(tresc, -(old.netto + old.netto2)));
    TRYV(b.lock_months({month, old.month}));
    TotalsChange totals;
    if (!old.month.empty()) {
        totals.aktkol(old.month, -1, old.kolumna, old.netto, s.ZRYCZALT);
        totals.aktkol(old.month, -1, old.kolumna2, old.netto2, s.ZRYCZALT);
    }
    TRYV(b.write_fields(rejz, recno, Fields{{"DEL", "-"}}));
    // The null entry makes post_to_ledger remove the linked row, if there is one, and take its
    // position off; the empty number is not used on that path.
    TRYV(post_to_ledger(b, nullptr, "", recno, true, totals));
    TRYV(b.ROZRDEL("Z", recno));
    TRYV(b.apply(totals));
    TRYV(rejz.go_to(recno));
    return b.commit();
}

}  // namespace

Status KREJZ_USUN(RegisterBooks& b) {
    return detail::again_on_row(b, [&] { return krejz_remove_once(b); });
}

namespace {

// Writes the same mark to the register row and to its linked ledger row, so the two agree. No
// amounts of the posting change, so totals and descriptions are left alone.
Status krejz_ift2_once(RegisterBooks& b, std::string_view ift2, std::string_view section, const Decimal& amount) {
    dbf::Table& rejz = b.doc();
    if (rejz.eof() || rejz.bof()) return {};
    const uint32_t recno = rejz.recno();
    TRYV(amount_fits(amount, "IFT2KWOT", 11, 0));
    // The section is right-aligned to three characters: "7" is stored as two blanks and 7.
    const Fields fields{{"IFT2", std::string(ift2)}, {"IFT2SEK", PADL(ALLTRIM(section), 3)}, {"IFT2KWOT", amount}};
    // Zero means no ledger row to mark, either because ZRYCZALT is set or because the purchase was
    // not posted; then the register alone is written.
    const uint32_t row = b.state().ZRYCZALT ? 0 : TRY(b.find_linked(recno, "RZ-"));
    TRYV(b.begin());
    RegisterBooks::Transaction tx{b};
    TRYV(b.write_fields(rejz, recno, fields));
    if (row) TRYV(b.write_fields(b.ledger(), row, fields));
    TRYV(rejz.go_to(recno));
    return b.commit();
}

}  // namespace

Status KREJZIFT2_ZAPISZ(RegisterBooks& b, std::string_view ift2, std::string_view section, const Decimal& amount) {
    return detail::again_on_row(b, [&] { return krejz_ift2_once(b, ift2, section, amount); });
}

namespace {
KrejzEntry read_purchase(const detail::RowReader& t, const PostingState& s) {
    KrejzEntry e;
    detail::read_common(t, s, e);
    e.ZDATAKS = t.date("DATAKS");
    e.ZOPCJE = PADR(t.text("OPCJE"), 1);
    // An empty field reads as the fallback, so a flag from an incomplete row or record is still a
    // definite "N".
    auto flag = [&](const char* f, const char* fallback) {
        const std::string v = t.text(f);
        return v.empty() ? std::string(fallback) : v;
    };
    e.ZUSLUGAUE = flag("USLUGAUE", "N");
    e.ZWEWDOS = flag("WEWDOS", "N");
    e.ZPALIWA = t.number("PALIWA");
    e.ZPOJAZDY = t.number("POJAZDY");
    e.ZKOL47 = t.number("KOL47");
    e.ZKOL48 = t.number("KOL48");
    e.ZKOL49 = t.number("KOL49");
    e.ZKOL50 = t.number("KOL50");
    e.ZROZRZAPZ = flag("ROZRZAPZ", "N");
    return e;
}
}  // namespace

KrejzEntry KREJZ_WCZYTAJ(const dbf::Table& t, const PostingState& s) { return read_purchase(detail::RowReader(t), s); }
KrejzEntry KREJZ_WCZYTAJ(const Record& document, const PostingState& s) {
    return read_purchase(detail::RowReader(document), s);
}

// ---- arithmetic ----

namespace {
// These options mean that the entry holds half of the VAT. "P" is among them, although
// vehicle_share gives it the full share of 1.
bool vehicle(std::string_view option) {
    const std::string o = ALLTRIM(option);
    return o == "2" || o == "5" || o == "7" || o == "P";
}
Decimal vehicle_share(std::string_view option) {
    const std::string o = ALLTRIM(option);
    if (o == "2") return "0.2"_dec;
    if (o == "5") return "0.5"_dec;
    if (o == "7") return "0.75"_dec;
    return Decimal(1);
}
}  // namespace

// A non-zero VAT is kept while the net equals the stored one, and is not halved again. Otherwise
// it is worked out from the net, and for a vehicle 23.00 becomes 11.50.
Decimal SUMPOWZ(const Decimal& net, const Decimal& rate, const Decimal& vat, const Decimal* stored_net,
                std::string_view vehicle_option) {
    if (!vat.is_zero() && stored_net && *stored_net == net) return vat;
    Decimal v = vat::vat_from_net(net, rate);
    if (vehicle(vehicle_option)) v = (v * "0.5"_dec).round(2);
    return v;
}

// The net stays whole when the VAT is halved: gross 123 with net 100 gives VAT 11.50, so net plus
// VAT is then less than the gross.
NetVat SUMPOWZB(const Decimal& gross, const Decimal& rate, std::string_view vehicle_option) {
    const Decimal net = vat::net_from_gross(gross, rate);
    Decimal v = gross - net;
    if (vehicle(vehicle_option)) v = (v * "0.5"_dec).round(2);
    return {net, v};
}

// For a vehicle the entry holds half of the VAT, so it is added twice: 100 + 11.50 + 11.50 = 123.
Decimal purchase_gross(const KrejzEntry& e) {
    const Decimal v = vat::vat_sum(e);
    return vat::net_sum(e) + v + (vehicle(e.ZOPCJE) ? v : Decimal(0));
}

// The cost to be booked: net amounts plus the VAT that counts as cost, times the vehicle share.
// For option "5", a taxed net of 100 and VAT 11.50, param_ks5v "2" gives (50 + 11.50) x 0.5 =
// 30.75; another value gives 111.50 x 0.5 = 55.75.
Decimal purchase_reference(const KrejzEntry& e, std::string_view param_ks5v) {
    const bool car = vehicle(e.ZOPCJE);
    Decimal sum;
    // Fixed assets ("S") are left out; the fuel and vehicle tax go with rate A.
    vat::for_each_slot<KrejzEntry>([&](const vat::Slot& slot, const vat::SlotMembers<KrejzEntry>& m) {
        const std::string& kind = e.*m.kind;
        if (kind == "S") return;
        Decimal net = e.*m.net;
        if (!slot.taxed()) {
            sum += net;
            return;
        }
        // Halved before fuel and vehicle tax are added, so those two enter the sum whole.
        if (car && param_ks5v == "2") net = net * "0.5"_dec;
        if (slot.id == vat::SlotId::A) net += e.ZPALIWA + e.ZPOJAZDY;
        sum += net;
        if ((e.*m.deduction == "Z" && kind == "P") || car) sum += e.*m.vat;
    });
    // Rounded before and after the share: 10.01 at 0.75 is 7.5075, which gives 7.51.
    return (sum.round(2) * vehicle_share(e.ZOPCJE)).round(2);
}

// Proposes the net amount to book. A null stored means a new document; otherwise it is the amount
// booked so far, and a stored 0 stays 0. The margin in ZVATMARZA can replace the reference if the
// purchase date, not the booking date, lies in the working month.
Decimal SUMNETZ(const KrejzEntry& e, std::string_view param_ks5v, const Decimal* stored, const PostingState& s) {
    if (e.ZDATAKS.empty()) return Decimal(0);
    const Decimal reference = purchase_reference(e, param_ks5v);
    const Date bought = e.ZDATAS;
    const bool in_month =
        !bought.empty() && std::to_string(bought.year()) == s.PARAM_ROK && Month(bought.month()) == s.MIESIAC;
    if (!stored) {
        if (!e.ZVATMARZA.is_zero() && reference.is_zero() && in_month) return e.ZVATMARZA;
        return reference;
    }
    if (stored->is_zero()) return *stored;
    // A changed document follows its amounts, also down to 0.
    if (!e.ZVATMARZA.is_zero() && (reference.is_zero() || reference == *stored) && in_month) return e.ZVATMARZA;
    return reference;
}

}  // namespace tvx::ledger
