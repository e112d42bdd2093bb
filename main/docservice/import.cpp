// The import of the service's documents: the fetched documents read from
// the answer, their posting proposals, the contractors added to the
// catalogue and the loops that post them through the registers' postings.
#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "docservice/docservice.h"
#include "edecl/xml_values.h"
#include "ledger/register_books.h"
#include "ledger/registers.h"

namespace tvx::docservice {

// The registers' entries and postings this import fills and calls.
using namespace ledger;

namespace {

// A number as the service writes it: an optional sign, digits, an optional
// fraction.  Anything else would read as a smaller amount.
bool readable_amount(std::string_view text) {
    // Empty text counts as readable, so a missing amount is no refusal. One separator, point or
    // comma, is allowed: "1250,50" and "-3.2" pass, while "1 250,50" stops at the inner space and
    // "1.250,50" at its second separator.
    std::string t = ALLTRIM(text);
    if (t.empty()) return true;
    size_t i = 0;
    if (t[0] == '-' || t[0] == '+') ++i;
    bool digits = false, point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') digits = true;
        else if ((t[i] == '.' || t[i] == ',') && !point) point = true;
        else return false;
    }
    return digits;
}

// Notes in refusal the first amount it cannot read; a later one leaves that message in place. The
// zero returned then is a mere filler, because run does not post a document that carries a
// refusal.
Decimal amount(const Record& r, std::string_view key, std::string& refusal) {
    const std::string text = ALLTRIM(r.get(key).text());
    if (!readable_amount(text)) {
        if (refusal.empty()) refusal = "Nieczytelna kwota: " + text;
        return Decimal();
    }
    std::string dotted = text;
    for (char& c : dotted)
        if (c == ',') c = '.';
    return edecl::SXML2NUM(Value(dotted), Value(Decimal())).number();
}

// An empty text gives an empty date and no refusal. Only a text that was there but yielded no date
// is refused, and an earlier refusal is kept.
Date date_of(const Record& r, std::string_view key, std::string_view label, std::string& refusal) {
    const std::string text = ALLTRIM(r.get(key).text());
    const Date d = edecl::SXML2DATE(text);
    if (!text.empty() && d.empty() && refusal.empty()) refusal = "Nieczytelna data " + std::string(label) + ": " + text;
    return d;
}

// STR pads to two places, so the 5th of a month becomes " 5"; an empty date gives an empty string
// instead of a number.
std::string day_of(const Date& d) { return d.empty() ? std::string() : STR(Decimal(d.day()), 2); }

// A document without a type is active for sales and for purchases alike. With a type, "DS" goes to
// sales, "FK" and "T/M" to purchases, and other types to neither.
bool is_active(const Document& d, bool purchases) {
    const std::string type = d.values.get("DOCUMENT_TYPE").text();
    if (type.empty()) return true;
    return purchases ? (type == "FK" || type == "T/M") : type == "DS";
}

int folder_number(const Record& r, std::string_view key) { return static_cast<int>(VAL(r.get(key).text()).to_int()); }

// The common part of both proposals.
ledger::Proposal proposal_of(const Document& d) {
    const Record& v = d.values;
    const Record& k = v.get("CONTRACTOR").record();
    // CONTRACTOR is set only when the answer held the contractor, so k is read only behind this
    // flag; otherwise the texts stay empty and the country falls back to PL.
    const bool found = v.get("CONTRACTOR").is_record();
    ledger::Proposal p;
    p.zsek_cv7 = "  ";
    p.zdatatran = v.get("ISSUE_DATE").date();
    p.zdzien = day_of(p.zdatatran);
    p.znumer = v.get("NUMBER").text();
    const std::string country = found ? ALLTRIM(k.get("COUNTRY_ISO3166A2").text()) : std::string();
    p.zkraj = country.empty() ? "PL" : UPPER(country);
    p.zue = KRAJUE(p.zkraj) ? "T" : "N";
    p.znr_ident = found ? ALLTRIM(k.get("VAT_NUMBER").text()) : std::string();
    p.znazwa = found ? ALLTRIM(k.get("FULL_NAME").text()) : std::string();
    p.zadres = found ? SALKONTRAHENTADRES(k) : std::string();
    p.zdatas = v.get("SALE_DATE").date();
    // Export is a country that is neither PL nor accepted by KRAJUE. It is worked out from zkraj
    // and zue, so both must be set before this line.
    p.zexport = p.zue == "N" && p.zkraj != "PL" ? "T" : "N";
    // The numbers in these names are not the rates of the document: SALIMP_DOKTRANS sums rate 23
    // in NETTO_A, 8 in NETTO_B and 5 in NETTO_C, and they land in the 22, 07 and 02 fields.
    p.zwart22 = v.get("NETTO_A").number(), p.zvat22 = v.get("VAT_A").number();
    p.zwart07 = v.get("NETTO_B").number(), p.zvat07 = v.get("VAT_B").number();
    p.zwart02 = v.get("NETTO_C").number(), p.zvat02 = v.get("VAT_C").number();
    p.zwart08 = v.get("NETTO_NP").number();
    p.zwart00 = v.get("NETTO_ZR").number();
    p.zwartzw = v.get("NETTO_ZW").number();
    // SALIMP_DOKTRANS has already trimmed and lowered this text, so "TRUE" in the answer matches
    // too.
    p.zkorekta = v.get("IS_CORRECTIVE").text() == "true" ? "T" : "N";
    p.KodWaluty = "PLN";
    p.VATMarza = Decimal();
    return p;
}

void marks_of(const Record& v, ledger::Proposal& p) {
    static constexpr std::string_view kProcedures[] = {"WSTO_EE",       "IED",           "TP",   "TT_WNT", "TT_D",
                                                       "MR_T",          "MR_UZ",         "I_42", "I_63",   "B_SPV",
                                                       "B_SPV_DOSTAWA", "B_MPV_PROWIZJA"};
    // The codes are split into two comma-separated lists: GTU_01, GTU_12 and TP give marks "1,12"
    // and procedures "TP". A code that occurs twice is added twice.
    std::string marks, procedures;
    auto add = [](std::string& to, std::string_view item) {
        if (!to.empty()) to += ",";
        to += item;
    };
    for (const Value& entry : v.get("JPK_CODES").list()) {
        // The code is the text of the item (or of its child).
        std::vector<std::string> texts;
        if (entry.is_record())
            for (const auto& [key, value] : entry.record())
                if (value.is_text()) texts.push_back(ALLTRIM(value.text()));
        for (const std::string& code : texts) {
            // The length and both digits are checked first, so std::stoi below cannot throw. The
            // cast is needed because isdigit is undefined for negative char values.
            if (code.size() == 6 && code.rfind("GTU_", 0) == 0 && std::isdigit(static_cast<unsigned char>(code[4])) &&
                std::isdigit(static_cast<unsigned char>(code[5]))) {
                const int n = std::stoi(code.substr(4));
                // The number loses its leading zero: "GTU_07" adds "7". "GTU_00" and "GTU_14" are
                // outside the range and add nothing.
                if (n >= 1 && n <= 13) add(marks, std::to_string(n));
                continue;
            }
            // The whole code must match, so "B_SPV_DOSTAWA" does not add "B_SPV" as well. An
            // unknown code is left out without a refusal.
            for (std::string_view pr : kProcedures)
                if (code == pr) add(procedures, pr);
        }
    }
    p.Oznaczenie = marks;
    p.Procedura = procedures;
}

int propose(std::vector<Document>& documents, int year, int month, bool purchases) {
    // Works out the proposals for one register and month and returns the number of active
    // documents, not of those marked for import. Each call starts the proposals, texts and marks
    // afresh, so earlier changes to them are lost.
    int active = 0;
    for (Document& d : documents) {
        const Record& v = d.values;
        d.Aktywny = is_active(d, purchases);
        // For year 2024 and month 3, a document in folder 2024/3 is marked; one in 2024/4 keeps
        // its proposal but is not marked.
        d.Importuj = d.Aktywny && folder_number(v, "FOLDER_YEAR") == year && folder_number(v, "FOLDER_MONTH") == month;
        d.Dekret = ledger::Proposal{};
        d.ztresc.clear();
        d.zsymb_rej.clear();
        d.Kontrahent = Record();
        if (!d.Aktywny) continue;
        ++active;
        d.Dekret = proposal_of(d);
        if (purchases) {
            d.Dekret.zkolumna = "10";
            d.Dekret.SierTrwaly = false;
            d.Dekret.UwagaVat = false;
        } else {
            marks_of(v, d.Dekret);
        }
        // The kind admits "KZ-" registries for purchases and "KS-" for sales. Two blanks come back
        // for the rest, and imported then turns to the Rejestr option.
        d.zsymb_rej = SALIMP_DOKREJ(v.get("REGISTRY").text(), purchases ? 2 : 1);
        d.ztresc = v.get("DESCRIPTION").text();
        // A non-empty Kontrahent tells run to add the contractor to the catalogue. It is filled
        // only when the document's reference had no program id and the contractor was found in the
        // answer.
        if (!v.has("CONTRACTOR_PROGRAM_ID") && v.get("CONTRACTOR").is_record())
            d.Kontrahent = v.get("CONTRACTOR").record();
    }
    return active;
}

std::string opt(const Record& options, std::string_view key) { return options.get(key).text(); }

// An inactive document has an empty proposal, so its contractor is named from the values read from
// the answer; an active one is named from the proposal as it stands.
ledger::ReportEntry entry_of(const Document& d, std::string reason) {
    const ledger::Proposal& p = d.Dekret;
    return ledger::ReportEntry{d.values.get("NUMBER").text(),
                               d.Aktywny ? p.znr_ident : d.values.get("CONTRACTOR_VAT_NUMBER").text(),
                               d.Aktywny ? p.znazwa : d.values.get("CONTRACTOR_NAME").text(),
                               d.values.get("SALE_DATE").date(), std::move(reason)};
}

// The loop both registers share: the marks, the register's refusals, the
// contractor, the duplicate check and the posting.
template <class Post>
ImportReport run(RegisterBooks& books, const std::vector<Document>& documents, const Record& options,
                 std::string_view tag, const Progress& progress, Post post) {
    // Each document ends either in ListaPom with its reason or as a posting counted in
    // Zaimportowano. A failure moves on to the next document, so one bad entry does not stop the
    // import.
    ImportReport report;
    const int count = SALIMP_DOKILOSC(documents);
    int done = 0;
    const bool duplicates = opt(options, "ZezwolNaDuplikaty") == "T";
    for (const Document& d : documents) {
        if (!d.Importuj) {
            report.ListaPom.push_back(entry_of(d, std::string(ledger::kReasonNotChosen)));
            continue;
        }
        if (progress) progress(done + 1, count);
        // Tested before the contractor is added, so a document refused while being read leaves no
        // new row in the catalogue.
        if (!d.refusal.empty()) {
            report.ListaPom.push_back(entry_of(d, d.refusal));
            continue;
        }
        // The converted number goes both to the duplicate check and to the posting, so the check
        // looks for the same text that the entry carries.
        const std::string number = ledger::JPKIMP_NRDOKUMENTU(ALLTRIM(d.Dekret.znumer));
        if (!d.Kontrahent.empty()) {
            // A false result, for a contractor already known or without an identifier, is still ok
            // and the import goes on. A row added here stays even if the duplicate check or the
            // posting then turns the document away.
            if (auto added = SALIMP_DODAJKONTRAHENT(books, d.Kontrahent); !added.ok()) {
                report.ListaPom.push_back(entry_of(d, ALLTRIM(added.error().message)));
                continue;
            }
        }
        if (!duplicates) {
            auto found =
                ledger::number_exists(books.doc(), tag, books.state().IDENT_FIR, books.state().MIESIAC, number);
            // A lookup that fails is a reason of its own: the document is not posted while it is
            // unknown whether its number exists.
            if (!found.ok()) {
                report.ListaPom.push_back(entry_of(d, found.error().message));
                continue;
            }
            if (*found) {
                report.ListaPom.push_back(entry_of(d, std::string(ledger::kReasonExists)));
                continue;
            }
        }
        if (Status s = post(d, number); !s.ok()) {
            report.ListaPom.push_back(entry_of(d, ALLTRIM(s.error().message)));
            continue;
        }
        ++done;
        ++report.Zaimportowano;
        // This note comes on top of the count above and is no refusal. Since proposal_of sets
        // "PLN", it appears only when the proposal's currency was changed later.
        if (d.Dekret.KodWaluty != "PLN")
            report.ListaWal.push_back(entry_of(d, "Dokument w obcej walucie (" + d.Dekret.KodWaluty + ")"));
    }
    return report;
}

std::string day_for(const Document& d, const Record& options) {
    // With "W" a document issued on 3 March and sold on 28 February is booked under " 3"; with
    // another value, under "28".
    if (opt(options, "DataRej") == "W") return d.Dekret.zdzien;
    return day_of(d.Dekret.zdatas);
}

std::string or_option(const std::string& own, const Record& options, std::string_view key) {
    // Blanks count as not given, so a blank field of the proposal yields to the option. A value
    // that is given is returned untrimmed.
    return !ALLTRIM(own).empty() ? own : ALLTRIM(opt(options, key));
}

// What a sales and a purchase entry take alike from the proposal.
ImportedDocument imported(const Document& d, const std::string& number, const Record& options,
                          const PostingContext& c) {
    const ledger::Proposal& p = d.Dekret;
    ImportedDocument e;
    e.ZDZIEN = day_for(d, options);
    e.ZNAZWA = LEFT(p.znazwa, 100);
    e.ZNR_IDENT = p.znr_ident;
    e.ZNUMER = number;
    e.ZADRES = LEFT(p.zadres, 100);
    e.ZTRESC = LEFT(!ALLTRIM(d.ztresc).empty() ? d.ztresc : opt(options, "OpisZd"), 30);
    // Two blanks are how SALIMP_DOKREJ says that no register was named. The option then takes
    // over, padded to two characters: "1" becomes "1 ".
    e.ZSYMB_REJ = d.zsymb_rej != "  " && !d.zsymb_rej.empty() ? d.zsymb_rej : PADR(opt(options, "Rejestr"), 2);
    ledger::fill_imported(e, p, c);
    return e;
}

}  // namespace

// ---- documents ------------------------------------------------------------------------

std::string SALKONTRAHENTADRES(const Record& contractor) {
    // Separators depend on what is already there: "Polna 1", "00-001" and "Miasto" give "Polna 1,
    // 00-001 Miasto"; without the street it is "00-001 Miasto".
    std::string a = contractor.get("STREET").text();
    const std::string postcode = contractor.get("POSTCODE").text();
    const std::string city = contractor.get("CITY").text();
    if (!postcode.empty()) a += (a.empty() ? "" : ", ") + postcode;
    if (!city.empty()) a += (a.empty() ? "" : " ") + city;
    return a;
}

std::string SALIMP_DOKREJ(std::string_view registry, int kind) {
    const std::string r(registry);
    // Reads back the symbol from the names that send_registers writes: "KS-01 - Opis" gives "01",
    // as SUBSTR counts from 1. Kind 0 takes both prefixes, 1 only "KS-", 2 only "KZ-". Five
    // characters are the prefix and a full symbol.
    if (LEN(r) >= 5) {
        const bool ks = r.rfind("KS-", 0) == 0, kz = r.rfind("KZ-", 0) == 0;
        if ((kind == 0 && (ks || kz)) || (kind == 1 && ks) || (kind == 2 && kz)) return SUBSTR(r, 4, 2);
    }
    return "  ";
}

// The pointer leads into answer, so it holds only while that record lives unchanged; null means no
// such contractor. Identifiers are compared without trimming.
const Record* SALIMP_DOKZNAJDZKONTR(const Record& answer, std::string_view contractor_id) {
    for (const Value& v : list_of(answer, "CONTRACTORS"))
        if (v.is_record() && v.record().get("CONTRACTOR_ID").text() == contractor_id) return &v.record();
    return nullptr;
}

std::vector<Document> SALIMP_DOKTRANS(const Record& answer) {
    // Gives one flat document for each DOCUMENTS entry, in the same order. Refused documents are
    // returned too, with the first reason found, so that the import report can list them.
    std::vector<Document> out;
    for (const Value& entry : list_of(answer, "DOCUMENTS")) {
        const Record& doc = entry.record();
        Document d;
        Record& v = d.values;
        std::string refusal;
        const Record& contractor = doc.get("CONTRACTOR").record();
        const Record* found = nullptr;
        // The contractor's data are taken from the answer's separate CONTRACTORS list by this
        // identifier. When it is not there, CONTRACTOR stays unset, which proposal_of and propose
        // test for.
        if (contractor.has("CONTRACTOR_ID")) {
            const std::string id = contractor.get("CONTRACTOR_ID").text();
            v.set("CONTRACTOR_ID", Value(id));
            found = SALIMP_DOKZNAJDZKONTR(answer, id);
            if (found != nullptr) v.set("CONTRACTOR", Value(*found));
        }
        if (contractor.has("CONTRACTOR_PROGRAM_ID"))
            v.set("CONTRACTOR_PROGRAM_ID", Value(contractor.get("CONTRACTOR_PROGRAM_ID").text()));
        v.set("CONTRACTOR_NAME", Value(found ? found->get("FULL_NAME").text() : std::string()));
        v.set("CONTRACTOR_VAT_NUMBER", Value(found ? found->get("VAT_NUMBER").text() : std::string()));
        v.set("DOCUMENT_ID", Value(doc.get("DOCUMENT_ID").text()));
        v.set("NUMBER", Value(doc.get("NUMBER").text()));
        v.set("ISSUE_DATE", Value(date_of(doc, "ISSUE_DATE", "wystawienia", refusal)));
        v.set("SALE_DATE", Value(date_of(doc, "SALE_DATE", "sprzedaży", refusal)));
        v.set("DOCUMENT_TYPE", Value(text_at(doc, "DOCUMENT_TYPE/SHORT_NAME")));
        v.set("DESCRIPTION", Value(doc.get("DESCRIPTION").text()));
        v.set("REGISTRY", Value(doc.get("REGISTRY").text()));
        v.set("FOLDER_MONTH", Value(text_at(doc, "FOLDER/MONTH")));
        v.set("FOLDER_YEAR", Value(text_at(doc, "FOLDER/YEAR")));
        v.set("SUM", Value(doc.has("SUM") ? amount(doc, "SUM", refusal) : Decimal()));
        v.set("IS_CORRECTIVE", Value(ALLTRIM(LOWER(doc.get("IS_CORRECTIVE").text()))));
        // A missing JPK_CODES becomes an empty list, so marks_of has a list to walk.
        v.set("JPK_CODES", doc.get("JPK_CODES").is_list() ? doc.get("JPK_CODES") : Value(List{}));
        struct Slot {
            std::string_view rate, net, vat;
        };
        // The position of a row matters: the checks after the sums use index 3 for "7" and index 7
        // for "OO", so a changed order must be carried over there.
        static constexpr Slot kSlots[] = {
            {"23", "NETTO_A", "VAT_A"}, {"8", "NETTO_B", "VAT_B"}, {"5", "NETTO_C", "VAT_C"}, {"7", "NETTO_D", "VAT_D"},
            {"0", "NETTO_ZR", ""},      {"ZW", "NETTO_ZW", ""},    {"NP", "NETTO_NP", ""},    {"OO", "NETTO_OO", ""}};
        Decimal sums[std::size(kSlots)][2];
        // Entries with the same rate are added up: two for "23" with net 100 and 50 make NETTO_A
        // 150.
        for (const Value& item : doc.get("VAT_REGISTRIES").list()) {
            const Record& r = item.record();
            const std::string rate = ALLTRIM(r.get("RATE").text());
            size_t i = 0;
            while (i < std::size(kSlots) && kSlots[i].rate != rate) ++i;
            const Decimal net = amount(r, "NETTO", refusal), vat = amount(r, "VAT", refusal);
            if (i == std::size(kSlots)) {
                // An unknown rate with zero amounts changes no total and is let through; a net of
                // 0.01 under it refuses the document.
                if ((!net.is_zero() || !vat.is_zero()) && refusal.empty())
                    refusal = "Stawka VAT \"" + rate + "\" nie ma miejsca w rejestrze";
                continue;
            }
            sums[i][0] += net;
            sums[i][1] += vat;
        }
        for (size_t i = 0; i < std::size(kSlots); ++i) {
            v.set(std::string(kSlots[i].net), Value(sums[i][0]));
            if (!kSlots[i].vat.empty()) v.set(std::string(kSlots[i].vat), Value(sums[i][1]));
        }
        // The register has no slot for 7 % nor for "OO": such a document
        // would post smaller totals than the service holds.
        if (refusal.empty() && (!sums[3][0].is_zero() || !sums[3][1].is_zero()))
            refusal = "Stawka VAT \"7\" nie ma miejsca w rejestrze";
        if (refusal.empty() && !sums[7][0].is_zero()) refusal = "Kwota netto \"OO\" nie ma miejsca w rejestrze";
        // Tested last, so that a date which was present but unreadable keeps the message from
        // date_of. A missing sale date is not refused.
        if (refusal.empty() && v.get("ISSUE_DATE").date().empty()) refusal = "Brak daty wystawienia";
        d.refusal = refusal;
        out.push_back(std::move(d));
    }
    return out;
}

int SALIMP_DEKRETUJS(std::vector<Document>& documents, int year, int month) {
    return propose(documents, year, month, false);
}
int SALIMP_DEKRETUJZ(std::vector<Document>& documents, int year, int month) {
    return propose(documents, year, month, true);
}

int SALIMP_DOKILOSC(const std::vector<Document>& documents) {
    int n = 0;
    // A marked document counts even when it carries a refusal, since that is tested only in run.
    for (const Document& d : documents) n += d.Importuj ? 1 : 0;
    return n;
}

Record sales_options(bool flat_rate, bool register_lookup) {
    // Blank defaults mean "not given" to or_option and imported. "N" keeps the duplicate check on,
    // and "W" books under the day of issue.
    return Record{{"ZezwolNaDuplikaty", "N"},
                  {"Rejestr", "  "},
                  {"OpisZd", std::string(30, ' ')},
                  {"KolRej", flat_rate ? " 5" : "7"},
                  {"DataRej", "W"},
                  {"Oznaczenie", std::string(16, ' ')},
                  {"Procedura", std::string(32, ' ')},
                  {"RodzDow", std::string(6, ' ')},
                  {"Export", "N"},
                  {"SprawdzRegon", register_lookup ? "T" : "N"}};
}

Record purchase_options(bool register_lookup) {
    return Record{{"ZezwolNaDuplikaty", "N"},
                  {"Rejestr", "  "},
                  {"OpisZd", std::string(30, ' ')},
                  {"DomVat", "1"},
                  {"DataRej", "W"},
                  {"SprawdzRegon", register_lookup ? "T" : "N"}};
}

// ---- contractors and posting ----------------------------------------------------------------

Result<bool> SALIMP_DODAJKONTRAHENT(RegisterBooks& books, const Record& contractor) {
    // Returns true for a new row and false when the contractor has no identifier or is already in
    // the catalogue; a failing table operation comes back as the error.
    const std::string id = ALLTRIM(contractor.get("CONTRACTOR_ID").text());
    if (id.empty()) return false;
    dbf::Table& k = books.contractors();
    const int order = k.order();
    const std::string company = books.state().IDENT_FIR;
    TRYV(k.set_order("kontr3"));
    // The key is the "+" of a live row, the company, and the identifier cut or padded to 16
    // characters.
    const std::string key = "+" + company + PADR(LEFT(id, 16), 16);
    TRYV(k.seek(key));
    bool known = false;
    // The key holds 16 characters of the identifier; the whole one decides.
    while (k.found() && !k.eof() && k.text("DEL") == "+" && k.text("FIRMA") == company &&
           PADR(LEFT(k.text("SALSALID"), 16), 16) == PADR(LEFT(id, 16), 16)) {
        // Identifiers longer than 16 characters can share a key: "1234567890123456A" and
        // "1234567890123456B" do. The walk therefore goes on until the whole identifier matches or
        // the key changes.
        if (ALLTRIM(k.text("SALSALID")) == id && !k.deleted()) {
            known = true;
            break;
        }
        TRYV(k.skip(1));
    }
    (void)k.set_order(order);
    if (known) return false;
    const std::string country = ALLTRIM(contractor.get("COUNTRY_ISO3166A2").text()).empty()
                                    ? std::string("PL")
                                    : UPPER(ALLTRIM(contractor.get("COUNTRY_ISO3166A2").text()));
    const bool eu = KRAJUE(country);
    const bool poland = country == "PL";
    // PL gets EXPORT "N" and UE "N", another country accepted by KRAJUE "N" and "T", the rest "T"
    // and "N". ZRODLO "S" with SALSALID but no SALPRGID is a case that send_contractors picks up,
    // so a later send can link the row.
    Fields f{{"FIRMA", Value(company)},
             {"NAZWA", Value(ALLTRIM(contractor.get("FULL_NAME").text()))},
             {"ADRES", Value(SALKONTRAHENTADRES(contractor))},
             {"NR_IDENT", Value(ALLTRIM(contractor.get("VAT_NUMBER").text()))},
             {"KRAJ", Value(country)},
             {"EXPORT", Value(std::string(poland || eu ? "N" : "T"))},
             {"UE", Value(std::string(!poland && eu ? "T" : "N"))},
             {"ZRODLO", Value("S")},
             {"DATASPR", Value(Date::today())},
             {"NAZWASKR", Value(ALLTRIM(contractor.get("SHORT_NAME").text()))},
             {"KODPOCZT", Value(ALLTRIM(contractor.get("POSTCODE").text()))},
             {"MIASTO", Value(ALLTRIM(contractor.get("CITY").text()))},
             {"ULICA", Value(ALLTRIM(contractor.get("STREET").text()))},
             {"SALSALID", Value(id)}};
    TRY(books.append_fields(k, f));
    return true;
}

ImportReport SALIMP_VATS_IMPORTUJ(RegisterBooks& books, const std::vector<Document>& documents, const Record& options,
                                  const PostingContext& c, const Progress& progress) {
    auto post = [&](const Document& d, const std::string& number) {
        const ledger::Proposal& p = d.Dekret;
        ImportedDocument doc = imported(d, number, options, c);
        doc.ZKOLUMNA = opt(options, "KolRej");
        doc.ZWART08 = p.zwart08;
        doc.ZRODZDOW = or_option(p.RodzDow, options, "RodzDow");
        // A sale to a country marked in zue counts as export only if the Export option is "T"; one
        // already marked as export in the proposal stays so whatever the option.
        doc.ZEXPORT = p.zexport == "T" || (p.zue == "T" && opt(options, "Export") == "T") ? "T" : "N";
        doc.ZOPCJE = or_option(p.Oznaczenie, options, "Oznaczenie");
        doc.ZPROCEDUR = or_option(p.Procedura, options, "Procedura");
        KrejsEntry e = imported_sale(doc);
        e.ZUWAGI = std::string(20, ' ');
        return KREJS_KSIEGUJ(books, e);
    };
    return run(books, documents, options, "rejs2", progress, post);
}

ImportReport SALIMP_VATZ_IMPORTUJ(RegisterBooks& books, const std::vector<Document>& documents, const Record& options,
                                  const PostingContext& c, const Progress& progress) {
    auto post = [&](const Document& d, const std::string& number) {
        const ledger::Proposal& p = d.Dekret;
        ImportedDocument doc = imported(d, number, options, c);
        // Unlike in sales, the kind of document and the export mark come from the proposal alone,
        // with no option to fall back on.
        doc.ZRODZDOW = p.RodzDow;
        doc.ZEXPORT = p.zexport;
        doc.fixed_asset = p.SierTrwaly;
        KrejzEntry e = imported_purchase(doc);
        e.ZUWAGI = std::string(20, ' ');
        return KREJZ_KSIEGUJ(books, e);
    };
    return run(books, documents, options, "rejz2", progress, post);
}

std::string report_text(const ImportReport& report) { return ledger::report_text(report, ledger::ReportKind::Sales); }

}  // namespace tvx::docservice
