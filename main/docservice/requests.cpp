// The requests of the document service: identifiers, bodies, the exchange
// with its messages, the answers read into keyed records, the company link
// and the three catalogue senders.
#include <map>

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "docservice/docservice.h"
#include "edecl/xml_values.h"
#include "xml/xml.h"

namespace tvx::docservice {

namespace {

std::string element(std::string_view name, std::string_view text) {
    // The text goes through STR2SXML but the name is written as given, so it must be a valid XML
    // name. The 5 counts the characters "<", ">", "</" and ">"; a text that grows in conversion
    // merely makes the string allocate again.
    std::string out;
    out.reserve(name.size() * 2 + text.size() + 5);
    out += '<';
    out += name;
    out += '>';
    out += edecl::STR2SXML(text, false);
    out += "</";
    out += name;
    out += '>';
    return out;
}

std::string wrapped(std::string_view outer, const std::string& items) {
    return std::string(kXmlDeclaration) + "<ROOT><" + std::string(outer) + ">" + items + "</" + std::string(outer) +
           "></ROOT>";
}

// Writes one field of the current row under its record lock.
Status write_row(dbf::Table& t, uint32_t recno, const std::vector<std::pair<std::string_view, std::string>>& fields) {
    // The fields are put one after another and committed only if each put succeeded; the first
    // error ends the loop and is returned. The table is left on recno, so a caller that needs its
    // old place must hold a KeepPlace.
    TRYV(t.go_to(recno));
    if (!t.lock_record(recno)) return Error(dbf::kErrBusy, "Rekord jest zablokowany przez innego użytkownika");
    Status s;
    for (const auto& [name, value] : fields) {
        s = t.put(name, Value(value));
        if (!s.ok()) break;
    }
    if (s.ok()) s = t.commit();
    // Reached after a failed put or commit as well, so the record lock is not left behind.
    t.unlock(recno);
    return s;
}

// The table's order and position, given back when the walk ends.
class KeepPlace {
public:
    explicit KeepPlace(dbf::Table& t) : m_t(t), m_order(t.order()), m_recno(t.recno()) {}
    ~KeepPlace() {
        (void)m_t.set_order(m_order);
        // A saved position outside 1 to reccount, such as the end of the table, is not a row to go
        // back to; then only the order is restored.
        if (m_recno >= 1 && m_recno <= m_t.reccount()) (void)m_t.go_to(m_recno);
    }
    KeepPlace(const KeepPlace&) = delete;
    KeepPlace& operator=(const KeepPlace&) = delete;

private:
    dbf::Table& m_t;
    int m_order;
    uint32_t m_recno;
};

// The company's live rows in the order of `tag` (natural order when empty).
template <class Visit>
Status each_company_row(dbf::Table& t, std::string_view tag, std::string_view company, Visit visit) {
    // Calls visit with the table standing on the row and then skips one from wherever the table
    // stands, so visit must not move it. The senders collect their rows during the walk and write
    // to the table only after it.
    if (!tag.empty()) {
        TRYV(t.set_order(tag));
        TRYV(t.seek("+" + std::string(company), true));
    } else {
        TRYV(t.set_order(0));
        TRYV(t.go_top());
    }
    for (; !t.eof();) {
        const bool own = t.text("DEL") == "+" && t.text("FIRMA") == company;
        // In a tag's order the company's rows stand together, so the first foreign row ends the
        // walk; in natural order it is merely skipped. An own row flagged as deleted is passed
        // over without ending the walk.
        if (!own && !tag.empty()) break;
        if (own && !t.deleted()) visit(t.recno());
        TRYV(t.skip(1));
    }
    return {};
}

}  // namespace

// ---- identifiers -----------------------------------------------------------------

std::string SALROBID(std::string_view program_id, std::string_view company_key, int kind, uint32_t number) {
    static constexpr std::string_view kCodes[] = {"FI", "KN", "TR", "KS", "KZ", "RS", "RZ"};
    // Kinds 1 to 7 pick the code, and another kind gives an empty id. With program "P", company "
    // 1" and number 42, kind 3 gives "P-TR-001-000042"; kind 1 has no company part, so number 7
    // gives "P-FI-007".
    if (kind < 1 || kind > 7) return {};
    std::string id = std::string(program_id) + "-" + std::string(kCodes[kind - 1]) + "-";
    if (kind == 1) return id + STRZERO(Decimal(static_cast<long long>(number)), 3);
    std::string company(company_key);
    for (char& ch : company)
        if (ch == ' ') ch = '0';
    return id + company + "-" + STRZERO(Decimal(static_cast<long long>(number)), 6);
}

// ---- answers -------------------------------------------------------------------

const ListTable& lists_of(Request request) {
    // RESULTS holds different items from one request to another, so each request has a table of
    // its own. A third value of true marks a list whose items are plain texts. The tables are
    // static, so the returned reference stays valid.
    static const ListTable company_list{{"COMPANIES", "COMPANY"}, {"BANK_ACCOUNTS", "BANK_ACCOUNT"}};
    static const ListTable company_sync{{"RESULTS", "COMPANY"}, {"ERRORS", "ERROR"}};
    static const ListTable contractor{
        {"RESULTS", "CONTRACTOR"}, {"ERRORS", "ERROR"}, {"BANK_ACCOUNTS", "BANK_ACCOUNT"}, {"EMAILS", "EMAIL", true}};
    static const ListTable description{{"RESULTS", "DESCRIPTION"}, {"ERRORS", "ERROR"}};
    static const ListTable registers{{"RESULTS", "REGISTER"}, {"ERRORS", "ERROR"}};
    static const ListTable documents{{"ARTICLES", "ARTICLE"},
                                     {"FOREIGN_CODES", "FOREIGN_CODE"},
                                     {"CONTRACTORS", "CONTRACTOR"},
                                     {"BANK_ACCOUNTS", "BANK_ACCOUNT"},
                                     {"EMAILS", "EMAIL", true},
                                     {"DOCUMENTS", "DOCUMENT"},
                                     {"VAT_REGISTRIES", "VAT_REGISTRY"},
                                     {"ITEMS", "ITEM"},
                                     {"DIMENSIONS", "DIMENSION"},
                                     {"DIMENSION_VALUES", "DIMENSION_VALUE"},
                                     {"PREVIEWS", "PREVIEW_URL", true},
                                     {"REGISTRATION_NUMBERS", "REGISTRATION_NUMBER"},
                                     {"SALDEO_SYNC_DOCUMENTS", "SALDEO_SYNC_DOCUMENT"},
                                     {"ATTACHMENTS", "ATTACHMENT"},
                                     {"DOCUMENT_ITEMS", "DOCUMENT_ITEM"},
                                     {"JPK_CODES", "JPK_CODE"},
                                     {"ERRORS", "ERROR"}};
    switch (request) {
        case Request::CompanyList: return company_list;
        case Request::CompanySynchronize: return company_sync;
        case Request::ContractorMerge: return contractor;
        case Request::DescriptionMerge: return description;
        case Request::RegisterMerge: return registers;
        case Request::DocumentList: return documents;
    }
    return company_list;
}

namespace {

const ListEntry* list_entry(const ListTable& lists, std::string_view name, std::string_view path) {
    static const ListEntry parameters{"PARAMETERS", "PARAMETER"};
    // An entry whose path matches exactly wins over one without a path, wherever the two stand in
    // the table. PARAMETERS is read as a list even when the table does not name it.
    const ListEntry* fallback = nullptr;
    for (const ListEntry& e : lists) {
        if (e.element != name) continue;
        if (e.path == path) return &e;
        if (e.path.empty() && fallback == nullptr) fallback = &e;
    }
    if (fallback == nullptr && name == "PARAMETERS") return &parameters;
    return fallback;
}

// Declared ahead because read_element and read_children call each other while going down the XML.
Record read_children(xml::Element parent, const ListTable& lists, const std::string& path);

Value read_element(xml::Element e, const ListTable& lists, const std::string& path) {
    // An element named in the table becomes a list, one without child elements a text, and another
    // a record. The list test comes first, so an empty DOCUMENTS gives an empty list and not a
    // text.
    const std::string name = e.local_name();
    if (const ListEntry* l = list_entry(lists, name, path)) {
        List items;
        for (xml::Element c = e.first_child(); c; c = c.next_sibling()) {
            if (c.local_name() != l->item) continue;
            // A simple item still becomes a record: EMAIL gives one whose EMAIL key holds the
            // text. List items thus have the same shape for the callers.
            if (l->simple) items.push_back(Value(Record{{l->item, Value(c.text())}}));
            else items.push_back(Value(read_children(c, lists, path + "/" + l->item)));
        }
        return Value(std::move(items));
    }
    if (!e.first_child()) return Value(e.text());
    return Value(read_children(e, lists, path));
}

Record read_children(xml::Element parent, const ListTable& lists, const std::string& path) {
    Record r;
    for (xml::Element c = parent.first_child(); c; c = c.next_sibling()) {
        const std::string name = c.local_name();
        // The path leaves out RESPONSE and has no leading slash, but it does include the list
        // items: the VAT entries of a document stand at "DOCUMENTS/DOCUMENT/VAT_REGISTRIES". Paths
        // in a ListTable must be written the same way.
        r.set(name, read_element(c, lists, path.empty() ? name : path + "/" + name));
    }
    return r;
}

}  // namespace

std::optional<Record> XMLWCZYTAJ(std::string_view xml_text, const ListTable& lists) {
    // No value means that the text could not be parsed. Well-formed XML without RESPONSE gives an
    // empty record instead, which has no "OK" status and so is treated by SALGETPOST as an error
    // of the service.
    xml::ParseOptions o;
    o.max_bytes = 256ull * 1024 * 1024;
    auto doc = xml::Document::parse_text(xml_text, o);
    if (!doc.ok()) return std::nullopt;
    const xml::Element response = doc->first("RESPONSE");
    if (!response) return Record();
    return read_children(response, lists, "");
}

const List& list_of(const Record& r, std::string_view key) { return r.get(key).list(); }

std::string text_at(const Record& r, std::string_view path) {
    // Goes down one record for each part before a slash: "FOLDER/MONTH" enters FOLDER and returns
    // the text of MONTH. A step that is not a record gives an empty text, so callers need not test
    // for a missing parent.
    const Record* at = &r;
    for (;;) {
        const size_t slash = path.find('/');
        if (slash == std::string_view::npos) return at->get(path).text();
        const Value& v = at->get(path.substr(0, slash));
        if (!v.is_record()) return {};
        at = &v.record();
        path.remove_prefix(slash + 1);
    }
}

// ---- bodies -------------------------------------------------------------------------

std::string company_synchronize_body(std::string_view company_id, std::string_view company_program_id) {
    return wrapped("COMPANIES", "<COMPANY>" + element("COMPANY_ID", company_id) +
                                    element("COMPANY_PROGRAM_ID", company_program_id) + "</COMPANY>");
}

std::string contractor_merge_body(const std::vector<ContractorOut>& batch) {
    std::string items;
    for (const ContractorOut& c : batch) {
        // Street "Polna", building "12" and flat "3" are sent as "Polna 12/3"; an empty part takes
        // its separator with it.
        std::string street = c.street;
        if (!c.building.empty()) street += " " + c.building;
        if (!c.flat.empty()) street += "/" + c.flat;
        items += "<CONTRACTOR>";
        items += element("CONTRACTOR_PROGRAM_ID", c.program_id);
        // The six-digit id keeps the short names apart when two contractors share the first 40
        // characters: id 42 ends the name with "000042".
        items += element("SHORT_NAME", LEFT(ALLTRIM(c.name), 40) + STRZERO(Decimal(static_cast<long long>(c.id)), 6));
        items += element("FULL_NAME", ALLTRIM(c.name));
        if (!c.nip.empty()) items += element("VAT_NUMBER", c.nip);
        items += element("CITY", c.city);
        items += element("POSTCODE", c.postcode);
        items += element("STREET", street);
        if (!c.country.empty()) items += element("COUNTRY_ISO3166A2", c.country);
        items += "</CONTRACTOR>";
    }
    return wrapped("CONTRACTORS", items);
}

std::string description_merge_body(const std::vector<CatalogueOut>& entries) {
    std::string items;
    for (const CatalogueOut& e : entries)
        items += "<DESCRIPTION>" + element("PROGRAM_ID", e.program_id) + element("VALUE", e.value) + "</DESCRIPTION>";
    return wrapped("DESCRIPTIONS", items);
}

std::string register_merge_body(const std::vector<CatalogueOut>& entries) {
    std::string items;
    for (const CatalogueOut& e : entries)
        items += "<REGISTER>" + element("REGISTER_PROGRAM_ID", e.program_id) + element("NAME", e.value) + "</REGISTER>";
    return wrapped("REGISTERS", items);
}

// ---- the exchange -------------------------------------------------------------------

std::optional<Record> SALGETPOST(const Transport& t, std::string_view action, std::string_view parameters,
                                 const std::optional<std::string_view>& data, const ListTable& lists) {
    // Each failure below says one message and returns no value, so callers need only test the
    // result and have nothing to report themselves.
    auto say = [&t](const std::string& text) {
        if (t.message) t.message(text);
    };
    const Answer a = t.send ? t.send(action, parameters, data) : Answer{};
    // A missing status and one outside 200 to 299 both count as a failed connection; the body is
    // not looked at then.
    if (!a.status || *a.status < 200 || *a.status > 299) {
        say(std::string(kMsgConnection) + a.error);
        return std::nullopt;
    }
    if (ALLTRIM(a.text).empty()) {
        say(std::string(kMsgCommunication) + "Pusta odpowiedź usługi");
        return std::nullopt;
    }
    auto answer = XMLWCZYTAJ(a.text, lists);
    if (!answer) {
        say(std::string(kMsgCommunication) + "Odpowiedź usługi nie jest poprawnym dokumentem XML");
        return std::nullopt;
    }
    if (answer->get("STATUS").text() == "OK") return answer;
    // The first error of the answer, wherever it stands.
    std::string code, text;
    // The text is parsed a second time because the error may stand at different depths, while the
    // keyed record can be read only by a known path. If this parse fails, the message goes out
    // without details.
    auto doc = xml::Document::parse_text(a.text);
    if (doc.ok()) {
        if (xml::Element e = doc->first("ERROR_CODE")) code = e.text();
        if (xml::Element e = doc->first("ERROR_MESSAGE")) text = e.text();
    }
    std::string message = code.empty() ? std::string() : "(" + code + ") ";
    message += text;
    say(std::string(kMsgCommunication) + message);
    return std::nullopt;
}

std::optional<Record> SALCOMPANYLIST(const Transport& t, std::string_view company_program_id) {
    const std::string p =
        company_program_id.empty() ? std::string() : "company_program_id=" + std::string(company_program_id);
    return SALGETPOST(t, "/api/xml/1.17/company/list", p, std::nullopt, lists_of(Request::CompanyList));
}

std::optional<Record> SALCOMPANYSYNCHRONIZE(const Transport& t, std::string_view company_id,
                                            std::string_view company_program_id) {
    // The body needs a variable of its own: only a view of it is passed on, and the string must
    // live until the exchange is over.
    const std::string body = company_synchronize_body(company_id, company_program_id);
    return SALGETPOST(t, "/api/xml/1.0/company/synchronize", "", std::string_view(body),
                      lists_of(Request::CompanySynchronize));
}

std::optional<Record> SALCONTRACTORMERGE(const Transport& t, const std::vector<ContractorOut>& batch,
                                         std::string_view company_program_id) {
    const std::string body = contractor_merge_body(batch);
    return SALGETPOST(t, "/api/xml/1.23/contractor/merge", "company_program_id=" + std::string(company_program_id),
                      std::string_view(body), lists_of(Request::ContractorMerge));
}

std::optional<Record> SALDESCRIPTIONMERGE(const Transport& t, const std::vector<CatalogueOut>& entries,
                                          std::string_view company_program_id) {
    const std::string body = description_merge_body(entries);
    return SALGETPOST(t, "/api/xml/1.13/description/merge", "company_program_id=" + std::string(company_program_id),
                      std::string_view(body), lists_of(Request::DescriptionMerge));
}

std::optional<Record> SALREGISTERMERGE(const Transport& t, const std::vector<CatalogueOut>& entries,
                                       std::string_view company_program_id) {
    const std::string body = register_merge_body(entries);
    return SALGETPOST(t, "/api/xml/1.0/register/merge", "company_program_id=" + std::string(company_program_id),
                      std::string_view(body), lists_of(Request::RegisterMerge));
}

std::optional<Record> SALDOCUMENTLIST(const Transport& t, std::string_view company_program_id,
                                      std::string_view policy) {
    return SALGETPOST(t, "/api/xml/2.12/document/list",
                      "company_program_id=" + std::string(company_program_id) + "&policy=" + std::string(policy),
                      std::nullopt, lists_of(Request::DocumentList));
}

std::optional<Record> SALLISTADOKUMENTOW(const Transport& t, std::string_view company_program_id, int policy) {
    static constexpr std::string_view kPolicies[] = {"SALDEO", "LAST_10_DAYS", "LAST_10_DAYS_OCRED"};
    // Policies are numbered from 1, so 2 gives "LAST_10_DAYS"; a number outside 1 to 3 falls back
    // to "SALDEO".
    const std::string_view name = policy >= 1 && policy <= 3 ? kPolicies[policy - 1] : kPolicies[0];
    return SALDOCUMENTLIST(t, company_program_id, name);
}

// ---- linking -------------------------------------------------------------------------

std::string link_status(const Record& answer) {
    const List& results = list_of(answer, "RESULTS");
    // Only the first result is looked at. An empty text means that the answer held no results, or
    // that the first one had no status.
    if (results.empty()) return {};
    return results.front().record().get("STATUS").text();
}

Status write_company_link(dbf::Table& firma, uint32_t recno, std::string_view company_id,
                          std::string_view company_program_id) {
    return write_row(firma, recno,
                     {{"SALSALID", std::string(company_id)}, {"SALPRGID", std::string(company_program_id)}});
}

// ---- senders -----------------------------------------------------------------------------

std::string send_message(const SendResult& r, std::string_view what) {
    // Having had nothing to send also counts as finished, since unsent is then 0. The number in
    // the other message is of entries, not of requests.
    if (r.unsent == 0) return "Zakończono wysyłanie " + std::string(what);
    return "Wysyłanie nie powiodło się - nie wysłano pozycji: " + std::to_string(r.unsent);
}

namespace {

// The batch entry a merge result belongs to: by the program id sent, else
// by a VAT number that only one entry of the batch carries.
const ContractorOut* result_owner(const std::vector<ContractorOut>& batch, const Record& result) {
    // A program id that matches no entry of the batch does not end the search; the VAT number is
    // tried next.
    const std::string program_id = ALLTRIM(result.get("CONTRACTOR_PROGRAM_ID").text());
    if (!program_id.empty())
        for (const ContractorOut& c : batch)
            if (c.program_id == program_id) return &c;
    const std::string nip = ALLTRIM(result.get("VAT_NUMBER").text());
    if (nip.empty()) return nullptr;
    const ContractorOut* owner = nullptr;
    for (const ContractorOut& c : batch) {
        if (c.nip != nip) continue;
        // A second entry with the same number makes the owner uncertain, so nothing is returned
        // and the identifiers are not written to the wrong row.
        if (owner != nullptr) return nullptr;
        owner = &c;
    }
    return owner;
}

void fill_addresses(dbf::Table& kontr, std::vector<ContractorOut>& batch, std::vector<std::string>& noted,
                    const AddressLookup& addresses) {
    // Fills in the addresses of the current batch and empties noted for the next one. Without a
    // lookup function the entities are an empty list, and the contractors go out with the address
    // they have.
    if (noted.empty()) return;
    const std::vector<Record> entities = addresses ? addresses(noted) : std::vector<Record>{};
    noted.clear();
    for (const Record& e : entities) {
        const std::string nip = NORMALIZUJNIPPL(e.get("nip").text());
        for (ContractorOut& c : batch) {
            // There is no break after a match, so several contractors with the same number each
            // get the address. The test for an empty number keeps an entity without one from
            // matching contractors that have none either.
            if (!c.needs_address || c.nip != nip || nip.empty()) continue;
            auto take = [&e](std::string_view key, std::string& into) {
                const std::string v = ALLTRIM(e.get(key).text());
                // An empty value in the lookup leaves the stored one in place, so a known city is
                // not wiped by an entity that lacks it.
                if (!v.empty()) into = v;
            };
            take("zipCode", c.postcode);
            take("city", c.city);
            take("street", c.street);
            take("propertyNumber", c.building);
            take("apartmentNumber", c.flat);
            (void)write_row(kontr, c.recno,
                            {{"KODPOCZT", c.postcode},
                             {"MIASTO", c.city},
                             {"ULICA", c.street},
                             {"NRBUD", c.building},
                             {"NRLOK", c.flat}});
        }
    }
}

}  // namespace

SendResult send_contractors(const Transport& t, dbf::Table& kontr, const SenderContext& c,
                            const AddressLookup& addresses) {
    // Collects the rows first and sends them afterwards, because write_row moves the table and
    // would upset the walk. The KeepPlace lasts for the whole method, as the rows are also written
    // between the requests.
    SendResult result;
    KeepPlace keep(kontr);
    std::vector<ContractorOut> chosen;
    (void)each_company_row(kontr, "kontr", c.company_key, [&](uint32_t recno) {
        const std::string source = kontr.text("ZRODLO");
        const bool no_sal = ALLTRIM(kontr.text("SALSALID")).empty();
        const bool no_prg = ALLTRIM(kontr.text("SALPRGID")).empty();
        // Rows from "R" are taken while either identifier is missing. Rows from "S" are taken only
        // if they have the service's identifier and lack the program's; with neither they are left
        // out.
        const bool take = (source == "R" && (no_sal || no_prg)) || (source == "S" && !no_sal && no_prg);
        if (!take) return;
        ContractorOut o;
        // The ID ends the short name in the request, while the program id below is built from the
        // record number.
        o.id = static_cast<uint32_t>(kontr.number("ID").to_int());
        o.recno = recno;
        o.nip = NORMALIZUJNIPPL(kontr.text("NR_IDENT"));
        o.name = ALLTRIM(kontr.text("NAZWA"));
        o.country = ALLTRIM(kontr.text("KRAJ"));
        if (o.country.empty()) o.country = "PL";
        o.postcode = ALLTRIM(kontr.text("KODPOCZT"));
        o.city = ALLTRIM(kontr.text("MIASTO"));
        o.street = ALLTRIM(kontr.text("ULICA"));
        o.building = ALLTRIM(kontr.text("NRBUD"));
        o.flat = ALLTRIM(kontr.text("NRLOK"));
        o.program_id = SALROBID(c.program_id, c.company_key, 2, recno);
        // A missing building or flat number alone does not call for a lookup.
        o.needs_address = o.postcode.empty() || o.city.empty() || o.street.empty();
        chosen.push_back(std::move(o));
    });
    std::vector<ContractorOut> batch;
    std::vector<std::string> noted;
    // Counts over the whole send and is not reset between batches, so kAddressLookups limits the
    // entire call.
    int with_lookup = 0;
    auto flush = [&] {
        // The addresses must be filled in before the request is built, so that the values found go
        // out with this batch.
        fill_addresses(kontr, batch, noted, addresses);
        ++result.requests;
        const auto answer = SALCONTRACTORMERGE(t, batch, c.company_program_id);
        if (!answer) {
            result.unsent += static_cast<int>(batch.size());
        } else {
            // Counts the entries of an answered request, whatever the status of the single
            // results; a request without an answer puts its whole batch in unsent.
            result.sent += static_cast<int>(batch.size());
            for (const Value& v : list_of(*answer, "RESULTS")) {
                const Record& r = v.record();
                const std::string status = r.get("STATUS").text();
                // With another status the row keeps its identifiers as they were, and the next
                // send can choose it again.
                if (status != "CREATED" && status != "MERGED" && status != "RECREATED") continue;
                const ContractorOut* owner = result_owner(batch, r);
                if (owner == nullptr) continue;
                std::vector<std::pair<std::string_view, std::string>> fields;
                if (r.has("CONTRACTOR_PROGRAM_ID"))
                    fields.push_back({"SALPRGID", ALLTRIM(r.get("CONTRACTOR_PROGRAM_ID").text())});
                if (r.has("CONTRACTOR_ID")) fields.push_back({"SALSALID", ALLTRIM(r.get("CONTRACTOR_ID").text())});
                if (!fields.empty()) (void)write_row(kontr, owner->recno, fields);
            }
        }
        batch.clear();
    };
    for (size_t i = 0; i < chosen.size(); ++i) {
        ContractorOut& o = chosen[i];
        bool joins = true;
        if (o.needs_address) {
            // Past the limit, a contractor without a full address stays out of this send and is
            // counted neither as sent nor as unsent. Its row is unchanged, so a later call chooses
            // it again.
            if (with_lookup < kAddressLookups) {
                ++with_lookup;
                if (!o.nip.empty()) noted.push_back(o.nip);
            } else {
                joins = false;
            }
        }
        if (joins) batch.push_back(o);
        const bool full = joins && batch.size() % kContractorBatch == 0;
        // The last step sends the remainder even when the last contractor itself was left out.
        // Were the batch size 10, 23 joining contractors would go out as 10, 10 and 3. An empty
        // batch makes no request.
        if ((full || i + 1 == chosen.size()) && !batch.empty()) flush();
    }
    return result;
}

SendResult send_descriptions(const Transport& t, dbf::Table& tresc, const SenderContext& c) {
    SendResult result;
    std::vector<CatalogueOut> entries;
    {
        // The block ends the KeepPlace with the walk, so the table is back in its old place before
        // the exchange starts; a second one guards the writing.
        KeepPlace keep(tresc);
        (void)each_company_row(tresc, "tresc", c.company_key, [&](uint32_t recno) {
            CatalogueOut e;
            e.id = static_cast<uint32_t>(tresc.number("ID").to_int());
            e.recno = recno;
            e.value = ALLTRIM(tresc.text("TRESC"));
            e.stored = ALLTRIM(tresc.text("SALPRGID"));
            // An id stored earlier is sent again unchanged, so the entry keeps its identity at the
            // service; a new one is made only for an entry that has none.
            e.program_id = e.stored.empty() ? SALROBID(c.program_id, c.company_key, 3, e.id) : e.stored;
            entries.push_back(std::move(e));
        });
    }
    if (entries.empty()) return result;
    ++result.requests;
    const auto answer = SALDESCRIPTIONMERGE(t, entries, c.company_program_id);
    if (!answer) {
        result.unsent = static_cast<int>(entries.size());
        return result;
    }
    result.sent = static_cast<int>(entries.size());
    KeepPlace keep(tresc);
    for (const Value& v : list_of(*answer, "RESULTS")) {
        const Record& r = v.record();
        // Only "MERGED" results are stored, and only for an entry whose id differs from the one
        // already in the table, which spares a lock and a write for known entries.
        if (r.get("STATUS").text() != "MERGED") continue;
        const std::string id = ALLTRIM(r.get("PROGRAM_ID").text());
        for (const CatalogueOut& e : entries)
            if (e.program_id == id && e.stored != id) (void)write_row(tresc, e.recno, {{"SALPRGID", id}});
    }
    return result;
}

SendResult send_registers(const Transport& t, dbf::Table& catalogue, bool purchases, const SenderContext& c) {
    SendResult result;
    std::vector<CatalogueOut> entries;
    {
        KeepPlace keep(catalogue);
        (void)each_company_row(catalogue, purchases ? "kat_zak" : "kat_spr", c.company_key, [&](uint32_t recno) {
            CatalogueOut e;
            e.id = static_cast<uint32_t>(catalogue.number("ID").to_int());
            e.recno = recno;
            // The name has to keep this shape: the register stands right after the three-character
            // prefix, where SALIMP_DOKREJ looks for it when documents come back. SYMB_REJ is not
            // trimmed here, unlike the description.
            e.value = std::string(purchases ? "KZ" : "KS") + "-" + catalogue.text("SYMB_REJ") + " - " +
                      ALLTRIM(catalogue.text("OPIS"));
            e.stored = ALLTRIM(catalogue.text("SALPRGID"));
            // Kinds 5 and 4 give the codes "KZ" and "KS", so a purchase and a sales register with
            // the same ID still get different program ids.
            e.program_id = e.stored.empty() ? SALROBID(c.program_id, c.company_key, purchases ? 5 : 4, e.id) : e.stored;
            entries.push_back(std::move(e));
        });
    }
    if (entries.empty()) return result;
    ++result.requests;
    const auto answer = SALREGISTERMERGE(t, entries, c.company_program_id);
    if (!answer) {
        result.unsent = static_cast<int>(entries.size());
        return result;
    }
    result.sent = static_cast<int>(entries.size());
    KeepPlace keep(catalogue);
    for (const Value& v : list_of(*answer, "RESULTS")) {
        const Record& r = v.record();
        const std::string status = r.get("STATUS").text();
        if (status != "MERGED" && status != "CREATED") continue;
        const std::string id = ALLTRIM(r.get("PROGRAM_ID").text());
        for (const CatalogueOut& e : entries) {
            // An entry that already holds this id is passed over, so SALSALID is written only
            // together with a new SALPRGID.
            if (e.program_id != id || e.stored == id) continue;
            std::vector<std::pair<std::string_view, std::string>> fields{{"SALPRGID", id}};
            if (r.has("REGISTER_ID")) fields.push_back({"SALSALID", ALLTRIM(r.get("REGISTER_ID").text())});
            (void)write_row(catalogue, e.recno, fields);
        }
    }
    return result;
}

}  // namespace tvx::docservice
