// The one-stop-shop return VIU-DO (1) and the information on payments to
// foreign persons IFT-1/IFT-1R (16) and IFT-2/IFT-2R (10), from their
// declaration records.
#include "base/box_name.h"
#include "base/xbase.h"
#include "edecl/writer_internal.h"
#include "edecl/xml_values.h"

namespace tvx::edecl {

using detail::attribute;
using detail::Values;
using detail::XmlText;

namespace {

// Gives the nested record under the key, or one shared empty record when the value is missing or
// of another kind. Callers can therefore loop over an absent section or test it with empty()
// without a check first. The fallback is static because the result is a reference that callers
// keep, and whose address they hand to Values, after this call has returned.
const Record& record_at(const Values& v, std::string_view key) {
    static const Record none;
    const Value& r = v.get(key);
    return r.is_record() ? r.record() : none;
}

std::string euro() { return attribute("currency", "EUR"); }

// ---- VIU-DO ---------------------------------------------------------------------------

struct Totals {
    // Sums of VAT, not of taxable amounts. EDEK_VIUDO_1 keeps two of these, one for sekcja_c2 and
    // one for sekcja_c3, so that each group of supplies gets its own pair of totals.
    Decimal services, goods;
};

// One dto:OSSVATReturnDetail; its VAT amount goes into the kind's total.
void supply_detail(XmlText& x, std::string_view kind, std::string_view rate, const Record& d, Totals& t) {
    // Only a trimmed "U" means services; every other kind, a blank one included, is written and
    // totalled as goods. The same flag picks the printed type and the sum below, so the two cannot
    // disagree.
    const bool services = ALLTRIM(kind) == "U";
    x.open("dto:OSSVATReturnDetail");
    x.leaf("dto:SupplyType", services ? "SERVICES" : "GOODS");
    // The rate arrives as text, since for sekcja_c2 it is a map key, and is trimmed and parsed
    // before it is formatted. The type attribute comes from the separate field stawkard: "O" gives
    // REDUCED and anything else STANDARD, whatever the number of the rate.
    x.leaf("dto:VATRate", TKWOTA2(VAL(ALLTRIM(rate))),
           attribute("type", detail::plain(d.get("stawkard")) == "O" ? "REDUCED" : "STANDARD"));
    x.leaf("dto:TaxableAmount", TKWOTA2(detail::number_of(d.get("nettoeur"))), euro());
    // Read once and kept as a Decimal, so the running total adds the record's own value and not
    // the formatted text.
    const Decimal vat = detail::number_of(d.get("vateur"));
    x.leaf("dto:VATAmount", TKWOTA2(vat), euro());
    x.close("dto:OSSVATReturnDetail");
    (services ? t.services : t.goods) += vat;
}

// A zero total leaves its element out altogether, while a negative one is still written.
void total(XmlText& x, std::string_view name, const Decimal& amount) {
    if (!amount.is_zero()) x.leaf(name, TKWOTA2(amount), euro());
}

}  // namespace

// Builds the document strictly from top to bottom, so the order of the calls is the order of the
// elements. A failure in the edition, header or subject step returns at once, and the partly built
// text is dropped with the local XmlText.
Result<std::string> EDEK_VIUDO_1(const Record& r, const WriterOptions& options) {
    const detail::Edition e = TRY(detail::edition("EDEK_VIUDO_1", options.form));
    const Values v{&r};
    XmlText x;
    detail::open_root(x, e);
    detail::Header h;
    h.filled = v.date("data_wypelnienia");
    h.year = v.text("rok");
    h.quarter = TNATURALNY(v.number("kwartal"));
    h.office = v.text("kod_urzedu");
    TRYV(detail::write_header(x, e, h));
    // When firma is absent this wraps the shared empty record, so the lookups below still have a
    // record to read from.
    const Values firm{&record_at(v, "firma")};
    detail::Subject s;
    s.legal = firm.logical("Spolka");
    s.nip = firm.text("NIP");
    s.name = firm.text("PelnaNazwa");
    s.first_name = firm.text("ImiePierwsze");
    s.surname = firm.text("Nazwisko");
    TRYV(detail::write_subject(x, e, s));
    // write_subject leaves Podmiot1 open so that a caller can add to it, as write_payer does with
    // the address. Here nothing follows, and the element is closed straight away.
    x.close("Podmiot1");

    x.open("PozycjeSzczegolowe");
    // Both ends of the period are needed. With only okres_od filled, the empty Period element is
    // written and the single date does not appear.
    if (!v.date("okres_od").empty() && !v.date("okres_do").empty()) {
        x.open("Period");
        x.leaf("dto:StartDate", DATE2STRXML(v.date("okres_od")));
        x.leaf("dto:EndDate", DATE2STRXML(v.date("okres_do")));
        x.close("Period");
    } else {
        x.empty("Period");
    }
    // The sections are keyed by state but differ below that: sekcja_c2 nests kind, then rate, then
    // the amounts; sekcja_c3 and sekcja_c5 hold a list of rows for each state.
    const Record& c2 = record_at(v, "sekcja_c2");
    const Record& c3 = record_at(v, "sekcja_c3");
    const Record& c5 = record_at(v, "sekcja_c5");
    // Without supplies and corrections the return still carries its
    // balances, total and instructions: a whole document, which the schema
    // check then judges.
    if (!c2.empty() || !c3.empty() || !c5.empty()) {
        x.open("VATReturnMSCON");
        // A return that has corrections only gets no Supplies element, and so no GrandTotal
        // either.
        if (!c2.empty() || !c3.empty()) {
            x.open("Supplies");
            // Both sums must outlive their loops, because GrandTotal adds all four parts. For
            // example, sekcja_c2 with VAT of 10.00 on services and 5.00 on goods, and sekcja_c3
            // with 2.00 on goods, give 10.00 and 5.00 for MSID, no MSEST services element, 2.00
            // for MSEST goods and a GrandTotal of 17.00.
            Totals home, established;
            for (const auto& [state, kinds] : c2) {
                x.open("MSIDSupplies");
                x.leaf("MSCONCountryCode", STR2SXML(state));
                x.open("MSIDSupply");
                // Kind and rate exist only as the keys of the two inner maps, so they are passed
                // on beside the record of amounts. All rates of all kinds for a state share one
                // MSIDSupply.
                for (const auto& [kind, rates] : kinds.record())
                    for (const auto& [rate, d] : rates.record()) supply_detail(x, kind, rate, d.record(), home);
                x.close("MSIDSupply");
                x.close("MSIDSupplies");
            }
            // These totals come after the loop over the states because supply_detail fills them as
            // it writes; placed earlier they would miss supplies still to come.
            total(x, "GrandTotalMSIDServices", home.services);
            total(x, "GrandTotalMSIDGoods", home.goods);
            // Unlike sekcja_c2, each row here becomes an MSESTSupply of its own with a trader's
            // identifier, so rows with equal kind and rate are not merged.
            for (const auto& [state, list] : c3) {
                x.open("MSESTSupplies");
                x.leaf("MSCONCountryCode", STR2SXML(state));
                for (const Value& item : list.list()) {
                    const Record& row = item.record();
                    x.open("MSESTSupply");
                    x.open("VATReturnDetails");
                    x.open("EUTraderID");
                    // The issuing country belongs to whichever identifier is written. Exactly one
                    // is: the VAT number when it is filled, otherwise the tax reference number,
                    // even if that is blank as well.
                    const std::string issued = attribute("issuedBy", detail::plain(row.get("krajdz")));
                    if (!detail::plain(row.get("nr_idvat")).empty())
                        x.leaf("dto:VATIdentificationNumber", STR2SXML(detail::plain(row.get("nr_idvat"))), issued);
                    else x.leaf("dto:TaxReferenceNumber", STR2SXML(detail::plain(row.get("nr_idpod"))), issued);
                    x.close("EUTraderID");
                    // The row carries its own kind and rate as fields next to the amounts, so it
                    // serves both as their source and as the detail record.
                    supply_detail(x, detail::plain(row.get("rodzdost")), detail::plain(row.get("stawka")), row,
                                  established);
                    x.close("VATReturnDetails");
                    x.close("MSESTSupply");
                }
                x.close("MSESTSupplies");
            }
            total(x, "GrandTotalMSESTServices", established.services);
            total(x, "GrandTotalMSESTGoods", established.goods);
            // Written whenever Supplies is, even at zero, unlike the four partial totals that go
            // through total().
            x.leaf("GrandTotal", TKWOTA2(home.services + home.goods + established.services + established.goods),
                   euro());
            x.close("Supplies");
        }
        // One Corrections element for each state, with a dto:Correction for each of its rows: two
        // corrected quarters of one state stand together. The amounts do not enter the totals
        // above.
        for (const auto& [state, list] : c5) {
            x.open("Corrections");
            x.leaf("MSCONCountryCode", STR2SXML(state));
            x.open("MSCONCorrections");
            for (const Value& item : list.list()) {
                const Values row{&item.record()};
                x.open("dto:Correction");
                x.open("dto:Period");
                // The period being corrected comes from the row itself, not from the year and
                // quarter of the return in the header.
                x.leaf("dto:Year", STR2SXML(row.text("rok")));
                x.leaf("dto:Quarter", TNATURALNY(row.number("kwartal")));
                x.close("dto:Period");
                x.leaf("dto:TotalVATAmountCorrection", TKWOTA2(row.number("kwota")), euro());
                x.close("dto:Correction");
            }
            x.close("MSCONCorrections");
            x.close("Corrections");
        }
        x.close("VATReturnMSCON");
    }
    // Each state maps straight to a number here, not to a record or a list, hence number_of on the
    // value itself. The loop stands outside VATReturnMSCON, so balances are written without
    // supplies too, and zero ones are kept.
    for (const auto& [state, balance] : record_at(v, "sekcja_c6")) {
        x.open("MSCONBalance");
        x.leaf("MSCONCountryCode", STR2SXML(state));
        x.leaf("BalanceOfVATDue", TKWOTA2(detail::number_of(balance)), euro());
        x.close("MSCONBalance");
    }
    // Taken from the record as stored; it is not worked out from the supplies, corrections or
    // balances written above.
    x.leaf("TotalAmountOfVATDue", TKWOTA2(v.number("suma_vat")), euro());
    x.close("PozycjeSzczegolowe");
    // The form's two instructions stand where the others have their Pouczenie.
    x.leaf("Pouczenie1", STR2SXML(e.form->text("Pouczenie1")));
    x.leaf("Pouczenie2", STR2SXML(e.form->text("Pouczenie2")));
    x.close("Deklaracja");
    return x.take();
}

// ---- IFT-1 and IFT-2 ----------------------------------------------------------------------

namespace {

// The payer of both forms: the person or company, then its Polish address,
// every element of the definition types binding its prefix itself.
struct Payer {
    // Both callers fill this struct by position. Since nearly all members are strings, moving one
    // here without changing both lists would still compile and put values into the wrong elements.
    bool legal;
    std::string nip, name, first_name, surname;
    Date birth;
    std::string voivodeship, county, commune, street, house, flat, town, postcode;
};

// Writes the whole of Podmiot1 and closes it, unlike write_subject alone, so callers go on
// directly with Podmiot2. An error from write_subject is passed up before any address is written.
Status write_payer(XmlText& x, const detail::Edition& e, const Payer& p) {
    detail::Subject s;
    s.legal = p.legal;
    s.nip = p.nip;
    s.name = p.name;
    s.first_name = p.first_name;
    s.surname = p.surname;
    s.birth = p.birth;
    TRYV(detail::write_subject(x, e, s));
    const std::string etd = detail::etd_here(e);
    x.open("AdresZamieszkaniaSiedziby", attribute("rodzajAdresu", "RAD"));
    x.open("etd:AdresPol", etd);
    // The country is fixed because the payer's address is written as a Polish one; Payer has no
    // field for it.
    x.leaf("etd:KodKraju", "PL", etd);
    x.leaf("etd:Wojewodztwo", STR2SXML(p.voivodeship), etd);
    x.leaf("etd:Powiat", STR2SXML(p.county), etd);
    x.leaf("etd:Gmina", STR2SXML(p.commune), etd);
    // The street and the flat are optional: a blank one is left out.
    if (!p.street.empty()) x.leaf("etd:Ulica", STR2SXML(p.street), etd);
    x.leaf("etd:NrDomu", STR2SXML(p.house), etd);
    if (!p.flat.empty()) x.leaf("etd:NrLokalu", STR2SXML(p.flat), etd);
    x.leaf("etd:Miejscowosc", STR2SXML(p.town), etd);
    x.leaf("etd:KodPocztowy", STR2SXML(p.postcode), etd);
    x.close("etd:AdresPol");
    x.close("AdresZamieszkaniaSiedziby");
    x.close("Podmiot1");
    return {};
}

}  // namespace

Result<std::string> EDEK_IFT1_16(const Record& r, const WriterOptions& options) {
    const Values top{&r};
    const Record& parameters = record_at(top, "Parametry");
    const Record& data = record_at(top, "Dane");
    // One view over both records, so the fields below are read without saying which of the two
    // holds them. The top record stays separate for ORDZU.
    const Values v{&parameters, &data};
    // Must be read before the edition is chosen: the annual and the non-annual form are separate
    // editions, and the header, role, boxes and instruction all follow from that choice.
    const bool annual = v.logical("Roczny");
    const detail::Edition e = TRY(detail::edition(annual ? "EDEK_IFT1R_16" : "EDEK_IFT1_16", options.form));
    const bool correction = v.logical("Korekta");
    XmlText x;
    detail::open_root(x, e);
    detail::Header h;
    // Purpose 2 marks a correction and 1 a first filing. The same flag goes to write_attachment at
    // the end, which keeps header and attachment in step.
    h.purpose = correction ? 2 : 1;
    h.from = v.date("DataOd");
    h.to = v.date("DataDo");
    h.office = v.text("KodUrzedu");
    TRYV(detail::write_header(x, e, h));
    TRYV(write_payer(x, e,
                     {v.logical("FirmaSpolka"), v.text("FirmaNIP"), v.text("FirmaNazwa"), v.text("FirmaImie"),
                      v.text("FirmaNazwisko"), v.date("FirmaData"), v.text("FirmaWojewodztwo"), v.text("FirmaPowiat"),
                      v.text("FirmaGmina"), v.text("FirmaUlica"), v.text("FirmaNrDomu"), v.text("FirmaNrLokalu"),
                      v.text("FirmaMiejscowosc"), v.text("FirmaKodPocztowy")}));

    const std::string etd = detail::etd_here(e);
    // An element the schema makes optional is written only when its value is there.
    auto given = [&](const char* element, const char* key, const std::string& attributes = {}) {
        if (!v.text(key).empty()) x.leaf(element, STR2SXML(v.text(key)), attributes);
    };
    x.open("Podmiot2", attribute("rola", e.form->role2));
    x.open("OsobaFizZagr");
    x.leaf("ImiePierwsze", STR2SXML(v.text("OsobaImiePierwsze")));
    x.leaf("Nazwisko", STR2SXML(v.text("OsobaNazwisko")));
    x.leaf("DataUrodzenia", DATE2STRXML(v.date("OsobaDataUrodzenia")));
    x.leaf("MiejsceUrodzenia", STR2SXML(v.text("OsobaMiejsceUrodzenia")));
    given("ImieOjca", "OsobaImieOjca");
    given("ImieMatki", "OsobaImieMatki");
    x.leaf("NrId", STR2SXML(v.text("OsobaNrId")), attribute("poz", "P_25"));
    x.leaf("RodzajNrId", STR2SXML(v.text("OsobaRodzajNrId")), attribute("poz", "P_26"));
    // OsobaKraj is used twice, as the country that issued the document and as the country of
    // residence below. The two cannot differ in the output.
    x.leaf("KodKrajuWydania", STR2SXML(v.text("OsobaKraj")), attribute("poz", "P_27A"));
    x.close("OsobaFizZagr");
    x.open("AdresZamieszkania", attribute("rodzajAdresu", "RAD"));
    x.leaf("etd:KodKraju", STR2SXML(v.text("OsobaKraj")), etd);
    given("etd:KodPocztowy", "OsobaKodPocztowy", etd);
    x.leaf("etd:Miejscowosc", STR2SXML(v.text("OsobaMiejscowosc")), etd);
    given("etd:Ulica", "OsobaUlica", etd);
    given("etd:NrDomu", "OsobaNrDomu", etd);
    given("etd:NrLokalu", "OsobaNrLokalu", etd);
    x.close("AdresZamieszkania");
    x.close("Podmiot2");

    x.open("PozycjeSzczegolowe");
    x.open("P_D");
    // A constant, not read from the record. The next three take the values P_71 to P_73 under the
    // element names P_D71 to P_D73, apart from the boxes that write_boxes handles.
    x.leaf("P_D70", "0.00");
    x.leaf("P_D71", TKWOTA2NIEUJEMNA(v.number("P_71")));
    x.leaf("P_D72", TPROCENTOWY(v.number("P_72")));
    x.leaf("P_D73", TKWOTA2NIEUJEMNA(v.number("P_73")));
    x.close("P_D");
    detail::write_boxes(x, *e.form, v);
    x.close("PozycjeSzczegolowe");
    detail::write_instruction(x, e);
    // The justification lies in the top record beside Parametry and Dane, so it is fetched through
    // top. A value that is not text counts as a blank justification.
    const Value& justification = top.get("ORDZU");
    TRYV(detail::write_attachment(x, e, correction, justification.is_text() ? justification.text() : "", options));
    x.close("Deklaracja");
    return x.take();
}

// Here the caller says whether the return is annual, whereas EDEK_IFT1_16 finds that in its
// record.
Result<std::string> EDEK_IFT2_10(const Record& r, bool annual, const WriterOptions& options) {
    const detail::Edition e = TRY(detail::edition(annual ? "EDEK_IFT2R_10" : "EDEK_IFT2_10", options.form));
    const Values v{&r};
    const Values firm{&record_at(v, "Firma")};
    XmlText x;
    detail::open_root(x, e);
    detail::Header h;
    // The record's purpose as it stands.
    h.purpose = static_cast<int>(v.number("korekta").to_int());
    h.from = v.date("data_od");
    h.to = v.date("data_do");
    // The office is kept with the company's data, while the dates and purpose come from the
    // return's own record.
    h.office = firm.text("KodUrzedu");
    TRYV(detail::write_header(x, e, h));
    TRYV(write_payer(x, e,
                     {firm.logical("Spolka"), firm.text("NIP"), firm.text("PelnaNazwa"), firm.text("ImiePierwsze"),
                      firm.text("Nazwisko"), firm.date("DataUrodzenia"), firm.text("Wojewodztwo"), firm.text("Powiat"),
                      firm.text("Gmina"), firm.text("Ulica"), firm.text("NrDomu"), firm.text("NrLokalu"),
                      firm.text("Miejscowosc"), firm.text("KodPocztowy")}));

    const std::string etd = detail::etd_here(e);
    // An empty box name means no poz attribute. The test reads the first character, so callers
    // pass "" and never a null pointer.
    auto given = [&](const char* element, const char* key, const char* box) {
        if (!v.text(key).empty()) x.leaf(element, STR2SXML(v.text(key)), box[0] ? attribute("poz", box) : "");
    };
    x.open("Podmiot2", attribute("rola", e.form->role2));
    x.open("OsobaNieFizZagr");
    x.leaf("etd:PelnaNazwa", STR2SXML(v.text("nazwa")), etd);
    if (!v.text("nazwaskr").empty()) x.leaf("etd:SkroconaNazwa", STR2SXML(v.text("nazwaskr")), etd);
    if (!v.date("datarozp").empty())
        x.leaf("DataRozpoczeciaDzialalnosci", DATE2STRXML(v.date("datarozp")), attribute("poz", "P_22"));
    x.leaf("RodzajIdentyfikacji", STR2SXML(v.text("rodzajid")), attribute("poz", "P_23"));
    x.leaf("NumerIdentyfikacyjnyPodatnika", STR2SXML(v.text("nridpod")), attribute("poz", "P_24"));
    x.leaf("KodKrajuWydania", STR2SXML(v.text("krajwyd")), attribute("poz", "P_25"));
    x.close("OsobaNieFizZagr");
    x.open("AdresSiedziby", attribute("rodzajAdresu", "RAD"));
    x.leaf("KodKraju", STR2SXML(v.text("kraj")));
    given("KodPocztowy", "kodpoczt", "");
    x.leaf("Miejscowosc", STR2SXML(v.text("miasto")));
    given("Ulica", "ulica", "");
    given("NrDomu", "nrbud", "");
    given("NrLokalu", "nrlok", "");
    x.close("AdresSiedziby");
    x.close("Podmiot2");

    x.open("PozycjeSzczegolowe");
    // Section D: a row with an amount takes four boxes from P_32 on; a rate
    // alone does not make a row.
    for (int n = 1; n <= 9; ++n) {
        // The rows are spread over flat keys made of D, the row number and a column letter: row 3
        // is read from D3D, D3E, D3F and D3G.
        const std::string row = "D" + std::to_string(n);
        const Decimal d = v.number(row + "D"), ev = v.number(row + "E"), g = v.number(row + "G");
        if (d.is_zero() && ev.is_zero() && g.is_zero()) continue;
        // The boxes depend on the row number, not on how many rows were written: row 1 takes P_32
        // to P_35, row 3 takes P_40 to P_43 and row 9 takes P_64 to P_67. A skipped row leaves a
        // gap and does not shift the later ones.
        const int first = 32 + 4 * (n - 1);
        x.leaf(box_name("P_", first), TKWOTAC(d));
        x.leaf(box_name("P_", first + 1), TKWOTAC(ev));
        // The rate, column F, sits third among the four boxes, between the amounts of columns E
        // and G.
        x.leaf(box_name("P_", first + 2), TPROCENTOWY(v.number(row + "F")));
        x.leaf(box_name("P_", first + 3), TKWOTAC(g));
    }
    detail::write_boxes(x, *e.form, v);
    x.close("PozycjeSzczegolowe");
    detail::write_instruction(x, e);
    x.close("Deklaracja");
    return x.take();
}

}  // namespace tvx::edecl
