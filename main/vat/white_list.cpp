/*
 * Asks the tax administration's white list and VIES for VAT statuses, keeps the white-list answers
 * in a dbf cache, and turns the results into Polish text reports. A request passes through search,
 * which yields an HTTP status and a decoded or raw body; subject_record then gives a found subject
 * its day and typed dates, and that record is what the cache stores and the report prints. The
 * batch check splits register rows by country and number, reads the cache, asks the service day by
 * day for the rest, and ends with VIES.
 */
#include "vat/white_list.h"

#include "base/helpers.h"
#include "base/ini.h"
#include "base/xbase.h"
#include "online/online_lib.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace tvx::vat {

namespace {

using json = nlohmann::json;

constexpr std::string_view kDefaultBase = "https://wl-api.mf.gov.pl";
constexpr size_t kBatchNumbers = 30;

// A JSON text as the program's values: objects become records, arrays
// lists, numbers exact decimals.
Value to_value(const json& j) {
    switch (j.type()) {
        case json::value_t::object: {
            Record r;
            for (const auto& [k, v] : j.items()) r.set(k, to_value(v));
            return r;
        }
        case json::value_t::array: {
            List l;
            for (const auto& v : j) l.push_back(to_value(v));
            return l;
        }
        case json::value_t::string: return j.get<std::string>();
        case json::value_t::boolean: return j.get<bool>();
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        // The number goes through its JSON text, so VAL builds the decimal from digits such as 0.1
        // and not from a binary double.
        case json::value_t::number_float: return Value(VAL(j.dump()));
        // JSON null becomes an empty Value, so a subject's field sent as null counts as empty in
        // the cache and the reports.
        default: return Value();
    }
}

std::optional<Value> decode(std::string_view text) {
    // With exceptions switched off, malformed text yields a discarded value, reported as nullopt.
    // A valid "null" differs: it returns an engaged optional that holds an empty Value.
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return to_value(j);
}

std::string iso_day(const Date& d) {
    char buf[16];
    // The remainders hold each part to its digits, so a date takes 10 characters and a terminator
    // of the 16 bytes: 31 January 2024 gives "2024-01-31".
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year() % 10000, d.month() % 100, d.day() % 100);
    return buf;
}

// "yyyy-mm-dd" to a date.
std::optional<Date> from_iso(std::string_view t) {
    // Only length and dashes are checked here; from_ymd decides whether the parts make a date. In
    // "2024-01-31" they start at 0, 5 and 8.
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    return Date::from_ymd(VAL(t.substr(0, 4)).to_int(), VAL(t.substr(5, 2)).to_int(), VAL(t.substr(8, 2)).to_int());
}

// "dd-mm-yyyy hh:mm:ss" to a timestamp.
std::optional<DateTime> from_request_time(std::string_view t) {
    // The length is tested first because the separators are read by position, up to index 16. Text
    // beyond 19 characters is accepted and its tail ignored.
    if (t.size() < 19 || t[2] != '-' || t[5] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    const auto n = [&](size_t at, size_t len) { return static_cast<int>(VAL(t.substr(at, len)).to_int()); };
    // The text puts the day first, from_parts the year: "31-01-2024 10:15:30" gives 2024 from
    // position 6, 1 from position 3 and 31 from position 0.
    return DateTime::from_parts(n(6, 4), n(3, 2), n(0, 2), n(11, 2), n(14, 2), n(17, 2));
}

// Dates that came as text become dates, each only when present, not empty
// and still text.
void convert_dates(Record& r) {
    for (const char* key : {"registrationLegalDate", "registrationDenialDate", "restorationDate", "removalDate"}) {
        const Value& v = r.get(key);
        // Text that from_iso cannot read stays as it is, and day_text can still print it.
        if (v.is_text() && !v.empty())
            if (auto d = from_iso(v.text())) r.set(key, *d);
    }
    const Value& t = r.get("requestDateTime");
    if (t.is_text() && !t.empty())
        if (auto dt = from_request_time(t.text())) r.set("requestDateTime", *dt);
}

// The subject of an answer's result with the result's request data and the
// program's own keys.
Record subject_record(const Record& subject, const Record& result, const Date& day) {
    // The request data stands beside the subject in the answer, so it is copied in before
    // convert_dates, which also handles requestDateTime.
    Record r = subject;
    r.set("requestDateTime", result.get("requestDateTime"));
    r.set("requestId", result.get("requestId"));
    // By this mark WLAPISZUKAJNIP tells a found subject from another body that came with status
    // 200.
    r.set("jest", true);
    r.set("stanNa", day);
    convert_dates(r);
    return r;
}

// Leaves the body in one of three states: none when the answer has no text, decoded JSON for 200
// or 400, and raw text for other statuses or for JSON that does not parse. The path must begin
// with a slash, since the base ends without one.
int search(const std::string& path, const Date& day, std::optional<Value>& body) {
    const std::string address = white_list_base() + path + "?date=" + iso_day(day);
    const int status = KVRREST(address, "application/json", "", "GET", "accept: application/json");
    // The text of the answer is fetched by a separate call, which has to come after this request
    // and before another one.
    const std::optional<std::string> text = KVRRESTRESPONSE();
    body.reset();
    if (!text || text->empty()) return status;
    if (status == 200 || status == 400) body = decode(*text);
    if (!body) body = Value(*text);
    return status;
}

// Cache fields and their keys in the white list's answers.
struct CacheField {
    const char* field;
    const char* key;
};
// KONTRSPRSZUKAJ reads and KONTRSPRDODAJ writes through this one table, so an entry added here
// works in both directions and needs a column of that name in the cache. Nested parts of a
// subject, such as representatives and account numbers, have no entry: a cached subject comes back
// without them and its report lacks those sections.
constexpr CacheField kCacheFields[] = {
    {"NIP", "nip"},
    {"STANNA", "stanNa"},
    {"NAME", "name"},
    {"STATUSVAT", "statusVat"},
    {"REGON", "regon"},
    {"PESEL", "pesel"},
    {"KRS", "krs"},
    {"RESADRES", "residenceAddress"},
    {"WORKADR", "workingAddress"},
    {"REGLEGDAT", "registrationLegalDate"},
    {"REGDENDAT", "registrationDenialDate"},
    {"REGDENBAS", "registrationDenialBasis"},
    {"RESTDATE", "restorationDate"},
    {"RESTBASIS", "restorationBasis"},
    {"REMOVDATE", "removalDate"},
    {"REMOVBASI", "removalBasis"},
    {"REQDATETM", "requestDateTime"},
    {"REQID", "requestId"},
};

// Padding the NIP to 10 puts the date at a fixed place: "1234563218" on 31 January 2024 gives
// "123456321820240131". The cache's active index order has to be built the same way, or seeks
// miss.
std::string cache_key(std::string_view nip, const Date& day) { return PADR(nip, 10) + day.dtos(); }

bool seek_cached(dbf::Table& cache, std::string_view nip, const Date& day) {
    // ok() tells that the seek ran, found() that it hit the key. A failed seek therefore counts as
    // a miss.
    return cache.seek(cache_key(nip, day)).ok() && cache.found();
}

// A value as the field keeps it: texts no wider than the field.
Value for_field(const dbf::Table& t, const char* field, const Value& v) {
    const int i = t.field_index(field);
    if (i < 0) return Value();
    const dbf::FieldDef& f = t.structure()[static_cast<size_t>(i)];
    // A value that is not text, such as a date, becomes an empty text when the column is a
    // character one. Longer text is cut, so a long address may come back from the cache shortened.
    if (f.type == dbf::FieldType::Char) return Value(LEFT(v.is_text() ? v.text() : std::string(), f.width));
    return v;
}

std::string day_text(const Value& v) {
    // Text is passed through at the end, which covers dates that could not be converted. Numbers,
    // lists and empty values give an empty string.
    if (v.is_date()) return DTOC(v.date());
    if (v.is_datetime()) {
        char t[16];
        std::snprintf(t, sizeof t, " %02d:%02d:%02d", v.datetime().hour(), v.datetime().minute(),
                      v.datetime().second());
        return DTOC(v.datetime().date()) + t;
    }
    return v.is_text() ? v.text() : std::string();
}

std::string status_of(const Record& r) {
    return r.get("StatusVat").is_text() ? r.get("StatusVat").text() : std::string();
}

// Presence counts, even with an empty text: step 2 of the batch stores "" for a cached subject
// without a status, which keeps step 3 from asking for that row again.
bool has_status(const Record& r) { return r.has("StatusVat"); }

// The register date of a row, or its date of issue ("W"), or its
// transaction date ("T", else the date of issue).
Date row_day(const Record& row, const BatchOptions& o) {
    const auto register_day = [&] {
        // The row's MC and DZIEN carry no year, so it comes from the options. Parts that make no
        // date give an empty Date.
        return Date::from_ymd(o.year, VAL(row.get("MC").text()).to_int(), VAL(row.get("DZIEN").text()).to_int())
            .value_or(Date());
    };
    const auto issue_day = [&] {
        // An impossible date of issue falls back to the register date: MCS "13" with MC "3" and
        // DZIEN "15" in the year 2024 gives 15 March 2024.
        return Date::from_ymd(VAL(row.get("ROKS").text()).to_int(), VAL(row.get("MCS").text()).to_int(),
                              VAL(row.get("DZIENS").text()).to_int())
            .value_or(register_day());
    };
    switch (o.day_kind) {
        case 'R': return register_day();
        case 'W': return issue_day();
        case 'T': return row.get("DATATRAN").date().empty() ? issue_day() : row.get("DATATRAN").date();
        // 'Z' arrives here, as does a letter not listed above.
        default: return o.day;
    }
}

}  // namespace

std::string white_list_base() {
    std::string base(kDefaultBase);
    // Each condition guards the next, so a missing folder, file or entry, or an empty value,
    // leaves the default in place. The settings are looked up anew on each call, so a changed
    // address applies from the next request.
    if (const auto folder = user_config_folder())
        if (const auto file = find_any_case(*folder, "talvorex.dll.ini"))
            if (const auto ini = IniFile::load(*file))
                if (auto v = ini->text("Adresy", "BialaLista"); v && !v->empty()) base = *v;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

bool white_list_nip(std::string_view nip) {
    // Length and digits are tested before the checksum, so SPRAWDZNIPSUMA receives exactly 10
    // digits. Dashes and spaces must be removed by the caller, as the batch check does.
    return nip.size() == 10 && std::all_of(nip.begin(), nip.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           SPRAWDZNIPSUMA(nip);
}

int WLAPISEARCHNIP(std::string_view nip, const Date& day, Value& data) {
    if (!white_list_nip(nip)) return 0;
    std::optional<Value> body;
    const int status = search("/api/search/nip/" + std::string(nip), day, body);
    if (!body) return status;
    // The whole body goes in first and is replaced only when a subject is found. A 200 without a
    // subject thus leaves the full answer, without the mark set by subject_record.
    data = *body;
    if (status == 200 && body->is_record()) {
        const Record& result = body->record().get("result").record();
        const Value& subject = result.get("subject");
        if (subject.is_record() && !subject.record().empty()) data = subject_record(subject.record(), result, day);
    }
    return status;
}

int WLAPISEARCHNIPS(const std::vector<std::string>& nips, const Date& day, Value& data) {
    std::vector<std::string> asked;
    // Invalid numbers are skipped without using up a place, and valid ones past the thirtieth are
    // dropped, so a caller with more must split its list. Duplicates are not removed here.
    for (const std::string& n : nips)
        if (white_list_nip(n) && asked.size() < kBatchNumbers) asked.push_back(n);
    if (asked.empty()) return 0;
    std::string joined;
    for (const std::string& n : asked) joined += (joined.empty() ? "" : ",") + n;
    std::optional<Value> body;
    const int status = search("/api/search/nips/" + joined, day, body);
    if (!body) return status;
    data = *body;
    if (status == 200 && body->is_record()) {
        const Record& result = body->record().get("result").record();
        List found;
        // An entry with no subjects is passed over, so the list can be shorter than the numbers
        // asked. Callers have to match by "nip", not by position.
        for (const Value& entry : result.get("entries").list()) {
            const List& subjects = entry.record().get("subjects").list();
            if (!subjects.empty() && subjects.front().is_record())
                found.push_back(subject_record(subjects.front().record(), result, day));
        }
        data = found;
    }
    return status;
}

Record KONTRSPRSZUKAJ(dbf::Table& cache, std::string_view nip, const Date& day) {
    Record r{{"jest", false}, {"nip", std::string(nip)}};
    if (!seek_cached(cache, nip, day)) return r;
    r.set("jest", true);
    for (const CacheField& f : kCacheFields) {
        Value v = cache.get(f.field);
        // Character columns are padded with blanks to their width, so they are trimmed before the
        // emptiness test; a blank column then leaves its key unset.
        if (v.is_text()) v = Value(ALLTRIM(v.text()));
        if (!v.empty()) r.set(f.key, v);
    }
    return r;
}

bool KONTRSPRDODAJ(dbf::Table& cache, const Record& entry) {
    const Value& nip = entry.get("nip");
    // A row without a NIP could not be found again by its key, so it is refused before the lock is
    // taken.
    if (!nip.is_text() || nip.empty()) return false;
    const Date day = entry.get("stanNa").date();
    if (!cache.lock_append()) return false;
    // Asked again under the append lock: another workstation may have
    // cached the same answer meanwhile.
    bool ok = true;
    if (!seek_cached(cache, nip.text(), day)) {
        ok = cache.append_blank().ok();
        for (const CacheField& f : kCacheFields) {
            const Value& v = entry.get(f.key);
            // After the first failed write ok stays false, and the later fields and the commit are
            // skipped. Empty values are not written, so their columns stay as append_blank made
            // them.
            if (ok && !v.empty()) ok = cache.put(f.field, for_field(cache, f.field, v)).ok();
        }
        ok = ok && cache.commit().ok();
    }
    // Reached on success and on failure alike; a lock kept here would block appends from other
    // workstations.
    cache.unlock_all();
    return ok;
}

bool WLAPISZUKAJNIP(dbf::Table& cache, std::string_view nip, const Date& day, Value& data) {
    Record cached = KONTRSPRSZUKAJ(cache, nip, day);
    if (cached.get("jest").logical()) {
        data = cached;
        return true;
    }
    const int status = WLAPISEARCHNIP(nip, day, data);
    const bool found = status == 200 && data.is_record() && data.record().get("jest").logical();
    // The result is ignored on purpose of the flow: a cache that cannot be written costs another
    // request later but does not change this answer.
    if (found) KONTRSPRDODAJ(cache, data.record());
    return found;
}

int VIES_CHECKVAT(std::string_view country, const Value& number, Record& details) {
    if ((!KRAJUE(country) && country != "PL") || !number.is_text() || number.empty()) return 4;
    const std::optional<int> r = KVRVIESCHECKVAT(country, number.text());
    if (!r) return -1;
    // The details are replaced only for a registered number whose answer decodes to a record;
    // otherwise they keep the caller's content, even when 1 is returned.
    if (*r == 1)
        if (auto v = decode(KVREDEKBLADTEKST()); v && v->is_record()) details = v->record();
    return *r;
}

std::string white_list_report(const Record& s) {
    const std::string dashes(32, '-');
    std::vector<std::string> lines;
    const auto text = [&](const char* key) { return day_text(s.get(key)); };
    // Drops the whole line when the value is empty. The lines pushed directly below appear
    // whatever the record holds, with "nieznany" in place of an empty status.
    const auto item = [&](const char* heading, const char* key) {
        if (!s.get(key).empty()) lines.push_back(std::string(heading) + text(key));
    };
    lines.push_back("Sprawdzanie statusu VAT podmiotu");
    lines.push_back(dashes);
    lines.push_back("Nr NIP: " + text("nip"));
    lines.push_back("Stan na dzień: " + text("stanNa"));
    lines.push_back(dashes);
    lines.push_back("Status VAT: " + (s.get("statusVat").empty() ? std::string("nieznany") : text("statusVat")));
    lines.push_back(dashes);
    lines.push_back("Firma (nazwa) lub imię i nazwisko: " + text("name"));
    item("Numer identyfikacyjny REGON: ", "regon");
    item("Numer identyfikacyjny PESEL: ", "pesel");
    item("Numer identyfikacyjny KRS: ", "krs");
    item("Adres siedziby: ", "residenceAddress");
    item(
        "Adres stałego miejsca prowadzenia działalności lub adres miejsca zamieszkania w przypadku braku adresu "
        "stałego miejsca prowadzenia działalności: ",
        "workingAddress");
    const auto persons = [&](const char* heading, const char* key) {
        const List& list = s.get(key).list();
        if (list.empty()) return;
        lines.push_back(heading);
        int n = 0;
        for (const Value& p : list) {
            const Record& r = p.record();
            // Parts that are absent or not text are skipped, so an entry may show a company, a
            // person or both; with no parts at all only its number remains.
            const auto part = [&](const char* k) { return r.get(k).is_text() ? r.get(k).text() : std::string(); };
            std::string line = std::to_string(++n) + ". ";
            if (!part("companyName").empty()) line += "(" + part("companyName") + ")";
            if (!part("firstName").empty()) line += " " + part("firstName");
            if (!part("lastName").empty()) line += " " + part("lastName");
            if (!part("pesel").empty()) line += " PESEL:" + part("pesel");
            if (!part("nip").empty()) line += " " + part("nip");
            lines.push_back(line);
        }
    };
    persons(
        "Imiona i nazwiska osób wchodzących w skład organu uprawnionego do reprezentowania podmiotu oraz ich "
        "numery NIP i/lub PESEL: ",
        "representatives");
    persons("Imiona i nazwiska prokurentów oraz ich numery NIP i/lub PESEL: ", "authorizedClerks");
    persons("Imiona i nazwiska lub firmę (nazwa) wspólnika oraz jego numeryNIP i/lub PESEL: ", "partners");
    item("Data rejestracji jako podatnika VAT: ", "registrationLegalDate");
    item("Data odmowy rejestracji jako podatnika VAT: ", "registrationDenialDate");
    item("Podstawa prawna odmowy rejestracji: ", "registrationDenialBasis");
    item("Data przywrócenia jako podatnika VAT: ", "restorationDate");
    item("Podstawa prawna przywrócenia jako podatnika VAT: ", "restorationBasis");
    item("Data wykreślenia odmowy rejestracji jako podatnika VAT: ", "removalDate");
    item("Podstawa prawna wykreślenia odmowy rejestracji jako podatnika VAT: ", "removalBasis");
    if (const List& accounts = s.get("accountNumbers").list(); !accounts.empty()) {
        lines.push_back("Numery kont: ");
        int n = 0;
        for (const Value& a : accounts) lines.push_back(std::to_string(++n) + ". " + day_text(a));
    }
    item("Id wywołania: ", "requestId");
    item("Data i czas wywołania: ", "requestDateTime");
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

std::optional<List> VAT_SPRZWDZ_GRPNIP_WLAPI(dbf::Table& cache, const List& register_rows, const BatchOptions& o,
                                             const BatchHooks& hooks) {
    // The hooks may be left empty. These wrappers test each before use, because calling an empty
    // std::function throws.
    const auto stop = [&] { return hooks.interrupted && hooks.interrupted(); };
    const auto step = [&](int n) {
        if (hooks.step) hooks.step(n);
    };
    const auto progress = [&](int n, size_t done, size_t total) {
        if (hooks.progress) hooks.progress(n, done, total);
    };

    // Step 1: the rows to check, the bad ones and the VIES ones.
    step(1);
    List to_check, bad, vies;
    for (const Value& v : register_rows) {
        // Stopping discards the rows gathered so far, but answers already stored in the cache stay
        // there and are found by step 2 of the next run.
        if (stop()) return std::nullopt;
        const Record& row = v.record();
        const std::string kraj = ALLTRIM(row.get("KRAJ").text());
        const std::string ident = ALLTRIM(row.get("NR_IDENT").text());
        Record out{{"RecNo", row.get("RecNo")},
                   {"NrDok", ALLTRIM(row.get("NUMER").text())},
                   {"Kontrahent", ALLTRIM(row.get("NAZWA").text())}};
        const Date register_day =
            Date::from_ymd(o.year, VAL(row.get("MC").text()).to_int(), VAL(row.get("DZIEN").text()).to_int())
                .value_or(Date());
        // An empty country counts as Polish. Other rows go on only if VIES is wanted and the code
        // is an EU one; the remaining ones enter no list and so do not appear in the report.
        if (kraj.empty() || kraj == "PL") {
            std::string nip;
            // white_list_nip takes bare digits, so "123-456-32-18" has to become "1234563218"
            // first.
            for (char c : ident)
                if (c != ' ' && c != '-') nip.push_back(c);
            Record r = out;
            r.set("NIP", nip);
            r.set("Kraj", "PL");
            r.set("DataDok", register_day);
            r.set("StanNa", row_day(row, o));
            if (white_list_nip(nip)) {
                to_check.push_back(r);
            } else {
                r.set("StatusVat", std::string(kBadNip));
                bad.push_back(r);
            }
        } else if (o.vies && KRAJUE(kraj)) {
            std::string country = kraj;
            Record r = out;
            r.set("NIP", PODZIELNIP(ident, country));
            r.set("Kraj", kraj);
            r.set("DataDok", register_day);
            // VIES_CHECKVAT takes no date, so the row shows the day of the run.
            r.set("StanNa", o.today);
            vies.push_back(r);
        }
    }

    // The latest day first.
    std::stable_sort(to_check.begin(), to_check.end(), [](const Value& a, const Value& b) {
        // Strictly greater, as a sort comparison requires; rows of one day compare equal and keep
        // their register order.
        return a.record().get("StanNa").date() > b.record().get("StanNa").date();
    });

    // Step 2: what the cache knows.
    if (stop()) return std::nullopt;
    step(2);
    for (size_t i = 0; i < to_check.size(); ++i) {
        if (stop()) return std::nullopt;
        Record& r = to_check[i].record();
        const Record cached = KONTRSPRSZUKAJ(cache, r.get("NIP").text(), r.get("StanNa").date());
        if (cached.get("jest").logical())
            r.set("StatusVat", cached.get("statusVat").is_text() ? cached.get("statusVat") : Value(""));
        progress(2, i + 1, to_check.size());
    }

    // Step 3: the rest from the service, grouped by day.
    if (stop()) return std::nullopt;
    step(3);
    // A request carries a single day, hence the grouping. The groups hold positions in to_check,
    // which stay valid because that list is not resized from here on.
    std::map<Date, std::vector<size_t>, std::greater<>> groups;
    size_t waiting = 0;
    for (size_t i = 0; i < to_check.size(); ++i)
        if (!has_status(to_check[i].record())) {
            groups[to_check[i].record().get("StanNa").date()].push_back(i);
            ++waiting;
        }
    size_t answered = 0;
    for (const auto& [day, rows] : groups) {
        if (stop()) return std::nullopt;
        const auto give = [&](const std::string& nip, const Value& status) {
            // One answer may serve several rows, since documents of the same contractor share a
            // NIP. Rows that already have a status are passed over and not counted twice.
            for (size_t i : rows) {
                Record& r = to_check[i].record();
                if (!has_status(r) && r.get("NIP").text() == nip) {
                    r.set("StatusVat", status);
                    ++answered;
                }
            }
        };
        // A lone row uses the single-number query, which looks in the cache once more and stores a
        // found answer itself.
        if (rows.size() == 1) {
            const std::string nip = to_check[rows[0]].record().get("NIP").text();
            Value data;
            if (WLAPISZUKAJNIP(cache, nip, day, data) && data.record().get("statusVat").is_text())
                give(nip, data.record().get("statusVat"));
            // The count is of rows that received a status, not of rows asked, so it can end below
            // the total: 8 of 10 when two rows get no answer.
            progress(3, answered, waiting);
            continue;
        }
        // Each distinct number of the group is asked once.
        std::vector<std::string> batch;
        std::set<std::string> asked;
        for (size_t k = 0; k < rows.size(); ++k) {
            if (stop()) return std::nullopt;
            const std::string nip = to_check[rows[k]].record().get("NIP").text();
            if (asked.insert(nip).second) batch.push_back(nip);
            // A batch goes out when it reaches 30 or at the last row: 65 distinct numbers are
            // asked as 30, 30 and 5.
            if (batch.size() < kBatchNumbers && k + 1 < rows.size()) continue;
            // Happens when a full batch has just gone and the last row repeats a number, as with
            // 30 distinct numbers and a 31st row equal to one of them.
            if (batch.empty()) continue;
            Value data;
            if (WLAPISEARCHNIPS(batch, day, data) == 200)
                for (const Value& found : data.list()) {
                    const Record& subject = found.record();
                    if (!subject.get("statusVat").is_text() || subject.get("statusVat").empty()) continue;
                    // WLAPISEARCHNIPS has no access to the cache, so its subjects are stored here.
                    // Those without a status were skipped above and will be asked again in a later
                    // run.
                    KONTRSPRDODAJ(cache, subject);
                    give(subject.get("nip").text(), subject.get("statusVat"));
                }
            batch.clear();
            progress(3, answered, waiting);
        }
    }

    // Step 4: each distinct (country, number) once in VIES.
    if (stop()) return std::nullopt;
    step(4);
    std::map<std::pair<std::string, std::string>, std::string> pairs;
    // Indexing alone inserts the pair with an empty status, so rows sharing a country and number
    // collapse into one entry.
    for (const Value& v : vies) pairs[{v.record().get("Kraj").text(), v.record().get("NIP").text()}];
    size_t done = 0;
    for (auto& [pair, status] : pairs) {
        if (stop()) return std::nullopt;
        Record details;
        const int r = VIES_CHECKVAT(pair.first, Value(pair.second), details);
        // Other results, such as 4 or -1, leave the status empty; the rows of that pair then end
        // with kUnknownStatus.
        status = r == 1 ? "AKTYWNY" : r == 0 ? "NIE JEST AKTYWNY" : "";
        progress(4, ++done, pairs.size());
    }
    for (Value& v : vies) {
        const std::string& status = pairs[{v.record().get("Kraj").text(), v.record().get("NIP").text()}];
        if (!status.empty()) v.record().set("StatusVat", status);
    }

    List out = to_check;
    out.insert(out.end(), vies.begin(), vies.end());
    out.insert(out.end(), bad.begin(), bad.end());
    // Fills two kinds of gap: rows that got no answer and lack the key, and rows whose status is
    // an empty text.
    for (Value& v : out)
        if (!has_status(v.record()) || status_of(v.record()).empty())
            v.record().set("StatusVat", std::string(kUnknownStatus));
    return out;
}

List batch_report_rows(const List& rows, bool full_report) {
    if (full_report) return rows;
    List out;
    // With position 0, rfind looks at the first character alone: "Czynny" gives 0 and is left out,
    // while "AKTYWNY" and "(nieznany)" give npos and stay.
    for (const Value& v : rows)
        if (status_of(v.record()).rfind('C', 0) != 0) out.push_back(v);
    return out;
}

std::string batch_text_report(const List& rows) {
    std::string out;
    // Prints the rows as given, so a short report needs batch_report_rows to be applied first. No
    // rows give an empty text.
    for (const Value& v : rows) {
        const Record& r = v.record();
        out += std::string(32, '-') + "\n";
        out += "Nr NIP: " + r.get("NIP").text() + "\n";
        out += "Kontrahent: " + r.get("Kontrahent").text() + "\n";
        out += "Status VAT: " + status_of(r) + "\n";
        out += "Stan na dzień: " + day_text(r.get("StanNa")) + "\n";
        out += "Nr dokumantu: " + r.get("NrDok").text() + "\n";
        out += "Data dokumentu: " + day_text(r.get("DataDok")) + "\n";
    }
    return out;
}

}  // namespace tvx::vat
