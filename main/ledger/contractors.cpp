// The contractor catalogue and its company-register lookup.
#include "ledger/contractors.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/codec.h"
#include "base/files.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "ledger/errors.h"

namespace tvx::ledger {
namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;

std::string company_of(const Books& books) { return books.context().IDENT_FIR; }

// The company's row whose NIP is `nip` (trimmed, compared whole), 0 when
// none; found in the NIP order, left on it.
Result<uint32_t> row_of_nip(Books& books, std::string_view nip) {
    dbf::Table& k = *TRY(books.kontr());
    const std::string company = company_of(books);
    // The key has the layout of the "kontr1" order: "+", the company, then 15 characters of NIP. A
    // ten-digit NIP is padded with five blanks, and the loop below cuts and pads both sides the
    // same way.
    const std::string key = "+" + company + PADR(LEFT(nip, 15), 15);
    TRYV(k.set_order("kontr1"));
    TRYV(k.seek(key));
    // NIPs longer than the key share its 15 characters: the whole one decides.
    while (k.found() && !k.eof() && k.text("DEL") == "+" && k.get("FIRMA").text() == company &&
           PADR(LEFT(k.text("NR_IDENT"), 15), 15) == PADR(LEFT(nip, 15), 15)) {
        // Returning from inside the loop leaves the table on the match. Callers rely on that:
        // answer_of_row and due_for_refresh read the current row without going to it themselves.
        // Only the stored side is trimmed here, so `nip` must arrive trimmed.
        if (ALLTRIM(k.text("NR_IDENT")) == nip) return k.recno();
        TRYV(k.skip(1));
    }
    return 0u;
}

// Only the test trims. A blank text gives the fallback, while "DE " comes back with its trailing
// blank.
std::string or_default(std::string_view text, std::string_view fallback) {
    return RTRIM(text).empty() ? std::string(fallback) : std::string(text);
}

// The lookup's answer from the current catalogue row.
Record answer_of_row(const dbf::Table& k) {
    Record r;
    r.set("nazwa", Value(k.text("NAZWA")));
    r.set("adres", Value(k.text("ADRES")));
    r.set("export", Value(or_default(k.text("EXPORT"), "N")));
    r.set("ue", Value(or_default(k.text("UE"), "N")));
    r.set("kraj", Value(or_default(k.text("KRAJ"), "PL")));
    return r;
}

// The lookup's answer from a registry entity.
Record answer_of_entity(const Record& e) {
    Record r;
    r.set("nazwa", Value(UPPER(ALLTRIM(e.get("name").text()))));
    r.set("adres", Value(KONTRAHGENERUJADRES(e)));
    // These three values are fixed whatever the entity holds. write_entity stores the same ones,
    // so the catalogue later answers what the register lookup answered.
    r.set("export", Value("N"));
    r.set("ue", Value("N"));
    r.set("kraj", Value("PL"));
    return r;
}

// The catalogue row of a fetched entity: the row `recno` under its lock,
// or a new one by the reuse rule when it is 0.
Status write_entity(Posting& p, uint32_t recno, std::string_view nip, const Record& e, const RegisterLookup& l) {
    dbf::Table& k = *TRY(p.books().kontr());
    // An existing row is made current before it is locked, because the lock and all the puts below
    // work on the table's current record.
    if (recno) {
        TRYV(k.go_to(recno));
        TRYV(p.lock_record(k));
    } else {
        TRY(p.app(k));
    }
    const Record a = answer_of_entity(e);
    TRYV(p.put(k, "FIRMA", Value(company_of(p.books()))));
    // The NIP is stored in the caller's spelling, which row_of_nip compares whole: a row saved as
    // "123-456" is not found by "123456".
    TRYV(p.put(k, "NR_IDENT", Value(std::string(nip))));
    TRYV(p.put(k, "NAZWA", a.get("nazwa")));
    TRYV(p.put(k, "ADRES", a.get("adres")));
    TRYV(p.put(k, "EXPORT", Value("N")));
    TRYV(p.put(k, "UE", Value("N")));
    TRYV(p.put(k, "KRAJ", Value("PL")));
    // The source and the date are what due_for_refresh tests, so a row written here stays fresh
    // until more than OLPARAM_RD days have passed.
    TRYV(p.put(k, "ZRODLO", Value("R")));
    TRYV(p.put(k, "DATASPR", Value(l.today)));
    static constexpr std::pair<std::string_view, std::string_view> kParts[] = {{"KODPOCZT", "zipCode"},
                                                                               {"MIASTO", "city"},
                                                                               {"ULICA", "street"},
                                                                               {"NRBUD", "propertyNumber"},
                                                                               {"NRLOK", "apartmentNumber"}};
    // A part the register did not send leaves its field as it was. A part sent as null does
    // overwrite it, since json_text turns null into empty text.
    for (const auto& [field, key] : kParts)
        if (e.has(key)) TRYV(p.put(k, field, Value(ALLTRIM(e.get(key).text()))));
    return {};
}

// Writes one entity as a posting of its own. A failed lock or put returns before the commit. In a
// batch, entities committed earlier stay when a later one fails.
Status store_entity(Books& books, uint32_t recno, std::string_view nip, const Record& e, const RegisterLookup& l) {
    Posting p(books);
    TRYV(write_entity(p, recno, nip, e, l));
    return p.commit();
}

// Entity records hold plain text: a string loses its JSON quotes, null becomes empty, and other
// values are serialised, so 12 gives "12" and true gives "true".
std::string json_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return v.dump();
}

// Parsing runs with exceptions off, so malformed or empty text comes back as a discarded value,
// which becomes nullopt here.
std::optional<Json> parse_json(std::string_view text) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

void tell(const RegisterLookup& l, std::string_view text) {
    if (l.notice) l.notice(text);
}

// One request of the register and its answer decoded.
std::vector<Record> ask_register(const RegisterLookup& l, const std::vector<std::string>& nips, int kind) {
    std::vector<std::string> valid;
    for (const std::string& n : nips) {
        const std::string digits = NORMALIZUJNIPPL(n);
        // The checksum is tested on the normalised digits, and those digits are sent instead of
        // the caller's spelling. KONTRAHZNAJDZA therefore normalises both sides again to match
        // answers to its queue.
        if (SPRAWDZNIPSUMA(digits)) valid.push_back(digits);
    }
    std::vector<Record> out;
    if (valid.empty() || !l.request) return out;
    std::string text;
    for (const std::string& n : valid) text += (text.empty() ? "" : ",") + n;
    if (l.progress) l.progress(kRegonProgress);
    const std::optional<RegisterReply> reply = l.request(text, kind);
    // Cleared before the reply is looked at, so the returns below cannot leave the progress text
    // standing.
    if (l.progress) l.progress("");
    if (!reply) return out;
    // Code 0 carries entities, codes from 100 up are server errors whose JSON may hold a message,
    // and 3 and 4 have fixed texts. Other codes, among them the default 2 of RegisterReply, give
    // an empty list without a notice.
    if (reply->code == 0) {
        const auto j = parse_json(reply->answer);
        if (!j || !j->is_object()) {
            tell(l, "Nieprawidłowa odpowiedź serwera");
            return out;
        }
        const auto dane = j->find("dane");
        // An object without a "dane" array counts as no entities and is not reported, unlike an
        // answer that is no JSON object.
        if (dane == j->end() || !dane->is_array()) return out;
        for (const Json& item : *dane) {
            if (!item.is_object()) continue;
            Record e;
            for (auto it = item.begin(); it != item.end(); ++it) e.set(it.key(), Value(json_text(it.value())));
            out.push_back(std::move(e));
        }
    } else if (reply->code >= 100) {
        const auto j = parse_json(reply->answer);
        if (!j || !j->is_object()) {
            tell(l, "Nieprawidłowa odpowiedź serwera");
        } else if (const auto m = j->find("komunikat"); m != j->end() && m->is_string()) {
            tell(l, "Błąd serwera: " + m->get<std::string>());
        } else {
            tell(l, "Błąd serwera: " + std::to_string(reply->code));
        }
    } else if (reply->code == 3) {
        tell(l, "Puste zapytanie");
    } else if (reply->code == 4) {
        tell(l, "Nieprawidłowy nr NIP");
    }
    return out;
}

}  // namespace

// Each part brings its separator only when it is not empty. Without a street the line starts with
// the city: LIPNO, number 5, zip 87-600 gives "LIPNO 5, 87-600 LIPNO". With street DŁUGA and flat
// 3 it is "DŁUGA 5/3, 87-600 LIPNO".
std::string KONTRAHGENERUJADRES(const Record& e) {
    auto part = [&e](std::string_view key) { return UPPER(ALLTRIM(e.get(key).text())); };
    const std::string street = part("street"), number = part("propertyNumber"), flat = part("apartmentNumber"),
                      zip = part("zipCode"), city = part("city");
    std::string s = street.empty() ? city : street;
    auto add = [&s](std::string_view sep, const std::string& p) {
        if (p.empty()) return;
        if (!s.empty()) s += sep;
        s += p;
    };
    add(" ", number);
    add("/", flat);
    add(", ", zip);
    add(" ", city);
    return s;
}

std::vector<Record> KONTRAHZNAJDZREGONNIP(const RegisterLookup& lookup, std::string_view nip) {
    return ask_register(lookup, {std::string(nip)}, 0);
}

std::vector<Record> KONTRAHZNAJDZREGONNIP(const RegisterLookup& lookup, const std::vector<std::string>& nips) {
    return ask_register(lookup, nips, 1);
}

// Reads the current row, so the caller must be on it. Any source but "R" or "S", a blank one
// included, is due whatever its date. The date test is strict: with 180 days, a check exactly 180
// days old is still fresh and one of 181 days is due.
bool due_for_refresh(const dbf::Table& k, const RegisterLookup& l) {
    if (!l.OLPARAM_RA) return false;
    const std::string source = k.text("ZRODLO");
    if (source != "R" && source != "S") return true;
    return k.date("DATASPR") < l.today.add_days(-l.OLPARAM_RD);
}

Result<std::optional<Record>> KONTRAHZNAJDZ(Books& books, std::string_view nip, const RegisterLookup& lookup) {
    const std::string n = ALLTRIM(nip);
    if (n.empty()) return std::optional<Record>();
    dbf::Table& k = *TRY(books.kontr());
    // Set before row_of_nip, which changes both the order and the position of the shared table.
    KeepPlace keep(k);
    const uint32_t recno = TRY(row_of_nip(books, n));
    std::optional<Record> stored;
    if (recno) {
        stored = answer_of_row(k);
        if (!due_for_refresh(k, lookup)) return stored;
    }
    // With the lookup off this is reached only when no row was found, because due_for_refresh is
    // then false for every row; `stored` is empty here.
    if (!lookup.OLPARAM_RA) return stored;
    const std::vector<Record> entities = KONTRAHZNAJDZREGONNIP(lookup, n);
    // No entity, or the register failed: the stored row keeps its data.
    if (entities.empty()) return stored;
    size_t chosen = 0;
    // Without a chooser the first entity is taken. The index is clamped to the list, so 5 out of
    // three entities becomes 2, the last.
    if (entities.size() > 1 && lookup.choose) chosen = std::min(lookup.choose(entities, nullptr), entities.size() - 1);
    // A recno of 0 adds a row, any other rewrites the one found. If the write fails the lookup
    // fails too, and the fetched answer is not returned.
    TRYV(store_entity(books, recno, n, entities[chosen], lookup));
    return std::optional<Record>(answer_of_entity(entities[chosen]));
}

// Results do not follow the order of `nips`: fresh catalogue rows come first, then the register's
// answers, then due rows the register left unanswered. Callers have to match records by "nip".
Result<std::vector<Record>> KONTRAHZNAJDZA(Books& books, const std::vector<std::string>& nips,
                                           const RegisterLookup& lookup) {
    dbf::Table& k = *TRY(books.kontr());
    KeepPlace keep(k);
    struct Queued {
        std::string nip;
        uint32_t recno = 0;
        bool answered = false;
    };
    std::vector<Queued> queue;
    std::vector<Record> out;
    for (const std::string& given : nips) {
        const std::string n = ALLTRIM(given);
        if (n.empty()) continue;
        const uint32_t recno = TRY(row_of_nip(books, n));
        if (recno && !due_for_refresh(k, lookup)) {
            Record r = answer_of_row(k);
            r.set("nip", Value(n));
            out.push_back(std::move(r));
        } else {
            // Holds unknown NIPs (recno 0) and rows due for refresh. The record number is kept
            // because the next lookup moves the table.
            queue.push_back({n, recno, false});
        }
    }
    if (lookup.OLPARAM_RA) {
        constexpr size_t kGroup = 20;
        for (size_t from = 0; from < queue.size(); from += kGroup) {
            std::vector<std::string> group;
            // With 45 queued NIPs the requests carry 20, 20 and 5.
            for (size_t i = from; i < std::min(queue.size(), from + kGroup); ++i) group.push_back(queue[i].nip);
            for (const Record& e : KONTRAHZNAJDZREGONNIP(lookup, group)) {
                const std::string entity_nip = ALLTRIM(e.get("nip").text());
                const std::string digits = NORMALIZUJNIPPL(entity_nip);
                std::string nip = entity_nip;
                bool named = false, stored = false;
                for (Queued& q : queue) {
                    // The whole queue is compared by digits, so one entity answers the same NIP
                    // queued in two spellings. An entity without digits matches nothing, but its
                    // record is still returned under its own "nip" text.
                    if (digits.empty() || NORMALIZUJNIPPL(q.nip) != digits) continue;
                    // The caller's own text names the result; only a NIP
                    // written exactly as the register writes it is stored.
                    if (!named) nip = q.nip;
                    named = true;
                    q.answered = true;
                    // `stored` limits an entity to one write when the list repeats a NIP; for a
                    // NIP with recno 0 a second write would add a second row.
                    if (q.nip == entity_nip && !stored) {
                        TRYV(store_entity(books, q.recno, q.nip, e, lookup));
                        stored = true;
                    }
                }
                Record r = answer_of_entity(e);
                r.set("nip", Value(nip));
                out.push_back(std::move(r));
            }
        }
    }
    // A stored row the register gave nothing for still answers.
    for (const Queued& q : queue) {
        if (!q.recno || q.answered) continue;
        TRYV(k.go_to(q.recno));
        Record r = answer_of_row(k);
        r.set("nip", Value(q.nip));
        out.push_back(std::move(r));
    }
    return out;
}

Result<bool> KONTRAHAKTUALIZUJ(Books& books, uint32_t recno, const RegisterLookup& lookup) {
    dbf::Table& k = *TRY(books.kontr());
    KeepPlace keep(k);
    if (recno == 0) recno = k.recno();
    // A table at its end can report a number past the last record, so the range is checked before
    // go_to.
    if (recno == 0 || recno > k.reccount()) return false;
    TRYV(k.go_to(recno));
    // A record number can point at any row, so the conditions row_of_nip gets from its key (live,
    // own company) are tested here one by one.
    if (k.deleted() || k.text("DEL") != "+" || k.get("FIRMA").text() != company_of(books)) return false;
    const std::string nip = ALLTRIM(k.text("NR_IDENT"));
    if (nip.empty() || !due_for_refresh(k, lookup)) return false;
    const std::vector<Record> entities = KONTRAHZNAJDZREGONNIP(lookup, nip);
    if (entities.empty()) return false;
    size_t chosen = 0;
    if (entities.size() > 1 && lookup.choose) chosen = std::min(lookup.choose(entities, nullptr), entities.size() - 1);
    TRYV(store_entity(books, recno, nip, entities[chosen], lookup));
    return true;
}

// ---------------------------------------------------------------- IFT-2R

namespace {

// Pairs a key of the IFT-2R record with its catalogue field. The reader and the writer below loop
// over the same list, so a new entry reaches both. KRAJ is not in it and is handled by each on its
// own.
struct Ift2Field {
    std::string_view key, field;
};
constexpr Ift2Field kIft2Fields[] = {{"nazwaskr", "NAZWASKR"}, {"datarozp", "DATAROZP"}, {"rodzajid", "RODZAJID"},
                                     {"nridpod", "NRIDPOD"},   {"krajwyd", "KRAJWYD"},   {"kodpoczt", "KODPOCZT"},
                                     {"miasto", "MIASTO"},     {"ulica", "ULICA"},       {"nrbud", "NRBUD"},
                                     {"nrlok", "NRLOK"}};

// A field the table does not have counts as width 0.
int width_of(const dbf::Table& t, std::string_view field) {
    const int i = t.field_index(field);
    return i < 0 ? 0 : t.structure()[static_cast<size_t>(i)].width;
}

}  // namespace

Result<bool> KONTRAHZNAJDZIFT2(Books& books, std::string_view nip, Record& data) {
    dbf::Table& k = *TRY(books.kontr());
    KeepPlace keep(k);
    const std::string n = ALLTRIM(nip);
    const uint32_t recno = n.empty() ? 0 : TRY(row_of_nip(books, n));
    // Cleared only after the lookup went through, so an error there leaves the caller's record
    // untouched.
    data.clear();
    data.set("kraj", Value(recno ? k.get("KRAJ").text() : SPACE(width_of(k, "KRAJ"))));
    for (const Ift2Field& f : kIft2Fields) {
        if (f.field == "DATAROZP") {
            data.set(std::string(f.key), Value(recno ? k.date("DATAROZP") : Date()));
        } else if (f.field == "NRIDPOD" && recno && RTRIM(k.text("NRIDPOD")).empty()) {
            data.set(std::string(f.key), Value(PADR(k.text("NR_IDENT"), 50)));
        } else {
            data.set(std::string(f.key), Value(recno ? k.get(f.field).text() : SPACE(width_of(k, f.field))));
        }
    }
    // KONTRAHENTZAPISZIFT2 finds its row by this number. After a failed search it is 0, and saving
    // the record then does nothing.
    data.set("recno", Value(Decimal(static_cast<int64_t>(recno))));
    return recno != 0;
}

Status KONTRAHENTZAPISZIFT2(Books& books, const Record& data) {
    const int64_t recno = data.get("recno").number().to_int();
    if (recno <= 0) return {};
    dbf::Table& k = *TRY(books.kontr());
    KeepPlace keep(k);
    // Compared in 64 bits before the number is narrowed: 4294967297 would otherwise turn into
    // record 1.
    if (static_cast<uint64_t>(recno) > k.reccount()) return error(kErrNoRow, "Brak kontrahenta do zapisania");
    Posting p(books);
    TRYV(k.go_to(static_cast<uint32_t>(recno)));
    TRYV(p.lock_record(k));
    for (const Ift2Field& f : kIft2Fields) TRYV(p.put(k, f.field, data.get(f.key)));
    // The seat's country is kept with the rest of the section: it is what
    // the next IFT-2 reads back as "kraj".
    if (data.has("kraj")) TRYV(p.put(k, "KRAJ", data.get("kraj")));
    return p.commit();
}

// ---------------------------------------------------------------- edits

ContractorRow contractor_row(const dbf::Table& k) {
    ContractorRow r;
    r.NAZWA = k.text("NAZWA");
    r.ADRES = k.text("ADRES");
    r.NR_IDENT = k.text("NR_IDENT");
    r.TEL = k.text("TEL");
    r.EXPORT = or_default(k.text("EXPORT"), "N");
    r.KRAJ = or_default(k.text("KRAJ"), "PL");
    r.UE = or_default(k.text("UE"), "N");
    r.BANK = k.text("BANK");
    r.KONTO = k.text("KONTO");
    return r;
}

Result<bool> contractor_name_taken(Books& books, std::string_view name, uint32_t own_recno) {
    dbf::Table& k = *TRY(books.kontr());
    KeepPlace keep(k);
    const std::string company = company_of(books);
    // Only 15 characters count, so "PRZEDSIĘBIORSTWO A" and "PRZEDSIĘBIORSTWO B" clash: they
    // differ first at the 18th.
    const std::string part = PADR(LEFT(LTRIM(name), 15), 15);
    TRYV(k.set_order("kontr"));
    TRYV(k.seek("+" + company + part));
    while (k.found() && !k.eof() && k.text("DEL") == "+" && k.get("FIRMA").text() == company &&
           PADR(LEFT(k.text("NAZWA"), 15), 15) == part) {
        // The row being edited does not clash with itself, but the search goes on, as another row
        // may share its beginning.
        if (k.recno() != own_recno) return true;
        TRYV(k.skip(1));
    }
    return false;
}

Result<uint32_t> KONTR_ZAPISZ(Books& books, const ContractorRow& row, uint32_t recno) {
    // Leading blanks are dropped before the check and the write, so the stored name starts as
    // contractor_name_taken compared it.
    const std::string name = LTRIM(row.NAZWA);
    if (ALLTRIM(name).empty()) return error(kErrInvalid, "Nazwa kontrahenta nie może być pusta");
    if (ALLTRIM(row.ADRES).empty()) return error(kErrInvalid, "Adres kontrahenta nie może być pusty");
    if (TRY(contractor_name_taken(books, name, recno))) return error(kErrInvalid, std::string(kMsgContractorExists));
    dbf::Table& k = *TRY(books.kontr());
    Posting p(books);
    if (recno) {
        TRYV(k.go_to(recno));
        if (k.deleted() || k.text("DEL") != "+") return error(kErrNoRow, "Kontrahent został usunięty");
        TRYV(p.lock_record(k));
    } else {
        // The company is written for a new row only; an edited row keeps its own.
        recno = TRY(p.app(k));
        TRYV(p.put(k, "FIRMA", Value(company_of(books))));
    }
    const std::pair<std::string_view, const std::string*> fields[] = {
        {"NAZWA", &name},  {"ADRES", &row.ADRES},   {"NR_IDENT", &row.NR_IDENT},
        {"TEL", &row.TEL}, {"EXPORT", &row.EXPORT}, {"KRAJ", &row.KRAJ},
        {"UE", &row.UE},   {"BANK", &row.BANK},     {"KONTO", &row.KONTO}};
    for (const auto& [field, value] : fields) TRYV(p.put(k, field, Value(*value)));
    TRYV(p.commit());
    return recno;
}

// Removing a row that is already gone succeeds without a write. DEL "-" fails the "+" tests of the
// searches above, and it is committed together with the delete mark.
Status KONTR_USUN(Books& books, uint32_t recno) {
    dbf::Table& k = *TRY(books.kontr());
    TRYV(k.go_to(recno));
    if (k.deleted() || k.text("DEL") != "+") return {};
    Posting p(books);
    TRYV(p.put(k, "DEL", Value("-")));
    TRYV(p.remove(k));
    return p.commit();
}

// ---------------------------------------------------------------- export and import

Result<int> KONTR_EKSPORT(Books& books, const fs::path& file) {
    std::error_code ec;
    if (fs::exists(file, ec)) return error(kErrInvalid, "Plik już istnieje. Wskaż inną nazwę pliku");
    dbf::Table& k = *TRY(books.kontr());
    KeepPlace keep(k);
    dbf::Structure structure = k.structure();
    // Only the copied structure changes, and fields keep their positions, so the loop below can
    // copy values by index.
    for (dbf::FieldDef& f : structure)
        if (f.type == dbf::FieldType::AutoInc) f = {f.name, dbf::FieldType::Numeric, 10, 0};
    int count = 0;
    TRYV(write_file_atomic(file, [&](const fs::path& temp) -> Status {
        TRYV(dbf::Table::create(temp, structure));
        auto out = TRY(dbf::Table::open(temp, {dbf::Share::Exclusive, dbf::Access::ReadWrite}));
        const std::string company = company_of(books);
        // current_key is compared byte by byte, so the prefix needs the table's own encoding,
        // while seek takes the text as it is.
        const std::string prefix = from_utf8("+" + company);
        TRYV(k.set_order("kontr"));
        TRYV(k.seek("+" + company));
        while (!k.eof() && k.current_key().compare(0, prefix.size(), prefix) == 0) {
            TRYV(out->append_blank());
            for (size_t i = 0; i < structure.size(); ++i)
                TRYV(out->put(static_cast<int>(i), k.get(static_cast<int>(i))));
            ++count;
            TRYV(k.skip(1));
        }
        // The new table is synced and closed inside the callback, so it is complete before
        // write_file_atomic goes on with it.
        TRYV(out->sync());
        return out->close();
    }));
    return count;
}

Result<int> KONTR_IMPORT(Books& books, const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return error(kErrOpen, "Plik nie istnieje. Wskaż poprawną nazwę pliku");
    static constexpr std::string_view kTaken[] = {"NAZWA", "ADRES", "NR_IDENT", "EXPORT", "BANK",
                                                  "KONTO", "TEL",   "UE",       "KRAJ"};
    dbf::Table& k = *TRY(books.kontr());
    KeepPlace keep(k);
    auto in = TRY(dbf::Table::open(file, {dbf::Share::Shared, dbf::Access::ReadOnly}));
    // Everything is read and checked before the first row is appended, so a
    // file that fails part-way adds nothing.
    std::vector<std::pair<int, std::string_view>> taken;
    // Pairs a column's position in the file with the catalogue field of that name. The file's
    // column order does not matter, and columns outside the list are ignored.
    for (std::string_view f : kTaken)
        if (const int i = in->field_index(f); i >= 0) taken.emplace_back(i, f);
    std::vector<std::vector<std::string>> rows;
    TRYV(in->set_order(0));
    TRYV(in->go_top());
    while (!in->eof()) {
        std::vector<std::string> row;
        for (const auto& [i, field] : taken) {
            const Value v = in->get(i);
            // Trailing blanks go before the width check, so a wider column passes when only its
            // padding is too long. Values that are neither text nor number become empty.
            std::string text = v.is_text() ? RTRIM(v.text()) : v.is_number() ? NUMTOSTR(v.number()) : std::string();
            const int width = width_of(k, field);
            // Width is counted in characters: "ŁÓDŹ" is 4, though it takes 7 bytes in UTF-8.
            if (static_cast<int>(utf8::length(text)) > width)
                return error(kErrTooLong, "Wartość pola " + std::string(field) + " jest dłuższa niż " +
                                              std::to_string(width) + " znaków");
            row.push_back(std::move(text));
        }
        rows.push_back(std::move(row));
        TRYV(in->skip(1));
    }
    (void)in->close();
    Posting p(books);
    for (const auto& row : rows) {
        TRY(p.append(k));
        // The live mark and the company are set here and not taken from the file, so the rows join
        // the catalogue of the company now open.
        TRYV(p.put(k, "DEL", Value("+")));
        TRYV(p.put(k, "FIRMA", Value(company_of(books))));
        for (size_t j = 0; j < taken.size(); ++j) TRYV(p.put(k, taken[j].second, Value(row[j])));
    }
    TRYV(p.commit());
    return static_cast<int>(rows.size());
}

}  // namespace tvx::ledger
