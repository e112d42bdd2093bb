// The white-list and VIES checks and the register batch, through the online
// library as the program loads it, against counting stand-ins on 127.0.0.1.
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "onlinelib/tests/tls_server.h"
#include "online/online_lib.h"
#include "vat/white_list.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>

using namespace tvx;
using namespace tvx::vat;
using tvx::online::testing::TestServer;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A NIP with the right check digit for each n (skipping prefixes whose
// check digit would be 10).
std::string valid_nip(int n) {
    // The start points for neighbouring n lie 37 apart, and the search moves up by one only while
    // the check digit would be 10. For n = 0 the digits 526025027 give a weighted sum of 169, 169
    // % 11 is 4, and the result is 5260250274.
    for (long long prefix = 526025027LL + n * 37;; ++prefix) {
        const std::string p = std::to_string(prefix);
        const int weights[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
        int sum = 0;
        for (int i = 0; i < 9; ++i) sum += (p[static_cast<size_t>(i)] - '0') * weights[i];
        if (sum % 11 != 10) return p + std::to_string(sum % 11);
    }
}

// The null fields and empty arrays matter as much as the filled ones: the report must print no
// line for them. The two representatives cover both printed forms, a person with a NIP and a
// company with a PESEL.
json subject(const std::string& nip, const std::string& status) {
    return {{"name", "FIRMA " + nip},
            {"nip", nip},
            {"statusVat", status},
            {"regon", "123456789"},
            {"pesel", nullptr},
            {"krs", "0000012345"},
            {"residenceAddress", "UL. DŁUGA 1, 00-001 WARSZAWA"},
            {"workingAddress", nullptr},
            {"representatives", json::array({{{"companyName", nullptr},
                                              {"firstName", "JAN"},
                                              {"lastName", "KOWALSKI"},
                                              {"pesel", nullptr},
                                              {"nip", "1111111111"}},
                                             {{"companyName", "HOLDING SA"},
                                              {"firstName", nullptr},
                                              {"lastName", nullptr},
                                              {"pesel", "80010212345"},
                                              {"nip", nullptr}}})},
            {"authorizedClerks", json::array()},
            {"partners", json::array()},
            {"registrationLegalDate", "2015-01-02"},
            {"registrationDenialDate", nullptr},
            {"registrationDenialBasis", nullptr},
            {"restorationDate", nullptr},
            {"restorationBasis", nullptr},
            {"removalDate", nullptr},
            {"removalBasis", nullptr},
            {"accountNumbers", json::array({"12345678901234567890123456", "98765432109876543210987654"})},
            {"hasVirtualAccounts", false}};
}

// The white list: known NIPs answer with their status, "4000000002" with a
// 400; every request is counted and its date kept.
struct WhiteList {
    // Filled by a test before it asks; a NIP missing from this map is one the service does not
    // know.
    std::map<std::string, std::string> statuses;
    // Atomic because the handlers run on the server's threads while the test reads the counts, and
    // the VIES handler counts without taking the lock.
    std::atomic<int> single{0}, multiple{0}, vies{0};
    std::vector<std::string> dates, batches;
    std::set<std::string> vies_valid;
    std::mutex m;

    void install(httplib::Server& http) {
        http.Get("/api/search/nip/([0-9]+)", [this](const httplib::Request& r, httplib::Response& res) {
            std::lock_guard lock(m);
            // Counted before the number is looked at, so a request answered with the 400 below
            // counts as well.
            ++single;
            dates.push_back(r.get_param_value("date"));
            const std::string nip = r.matches[1];
            if (nip == "4000000002") {
                res.status = 400;
                res.set_content(R"({"code":"WL-113","message":"Pole 'nip' ma nieprawidłową długość."})",
                                "application/json");
                return;
            }
            const auto it = statuses.find(nip);
            // An unknown NIP still gets a 200 answer; only the null subject tells it from a known
            // one.
            const json result = {{"subject", it == statuses.end() ? json() : subject(nip, it->second)},
                                 {"requestId", "d2n10-84df1a1"},
                                 {"requestDateTime", "05-03-2024 12:34:56"}};
            res.set_content(json{{"result", result}}.dump(), "application/json");
        });
        http.Get("/api/search/nips/([0-9,]+)", [this](const httplib::Request& r, httplib::Response& res) {
            std::lock_guard lock(m);
            ++multiple;
            batches.push_back(r.matches[1]);
            json entries = json::array();
            std::string list = r.matches[1];
            // Splits the comma list, the last number included. For "11,22" the first pass takes 0
            // to 2, the second finds no comma and ends at the size, 5; start then becomes 6, which
            // is past the size and stops the loop.
            for (size_t start = 0; start <= list.size();) {
                const size_t end = std::min(list.find(',', start), list.size());
                const std::string nip = list.substr(start, end - start);
                start = end + 1;
                const auto it = statuses.find(nip);
                // Each number asked for gets an entry in the order of the request. An unknown one
                // has an empty subjects array here, where the single search answers with a null
                // subject.
                entries.push_back(
                    {{"identifier", nip},
                     {"subjects", it == statuses.end() ? json::array() : json::array({subject(nip, it->second)})}});
            }
            res.set_content(
                json{{"result",
                      {{"entries", entries}, {"requestId", "multi-1"}, {"requestDateTime", "05-03-2024 12:00:00"}}}}
                    .dump(),
                "application/json");
        });
        http.Post("/vies", [this](const httplib::Request& r, httplib::Response& res) {
            ++vies;
            // The number must be the whole text of an XML element in the request, so "123456789"
            // does not match inside "DE123456789" or a longer number.
            const bool valid = [&] {
                for (const std::string& n : vies_valid)
                    if (r.body.find(">" + n + "<") != std::string::npos) return true;
                return false;
            }();
            // Everything but the valid flag is fixed: country, number, name and address are the
            // same for each question, so a test can rely on the verdict alone.
            res.set_content(
                std::string("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
                            "<checkVatResponse xmlns=\"urn:ec.europa.eu:taxud:vies:services:checkVat:types\">"
                            "<countryCode>DE</countryCode><vatNumber>1</vatNumber><requestDate>2024-03-05+01:00"
                            "</requestDate><valid>") +
                    (valid ? "true" : "false") +
                    "</valid><name>Fa</name><address>Berlin</address></checkVatResponse></e:Body></e:Envelope>",
                "text/xml");
        });
    }
};

class WhiteListCheck : public ::testing::Test {
protected:
    // The order counts: the handlers are installed and the server runs before its address goes
    // into the settings, and the settings and library files are in place before the library
    // starts. The cache table comes last.
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tvx-wl-XXXXXX";
        root = mkdtemp(tmpl);
        for (const char* d : {"prog", "dane", "config/talvorex"}) fs::create_directories(root / d);
        service.install(server.http());
        server.start();
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        // The stream is a temporary that closes at the end of this statement, so the settings are
        // complete on disk when the library is started further down.
        std::ofstream(root / "config/talvorex/talvorex.dll.ini")
            << "[Siec]\nPlikCA=" << server.ca_file().string() << "\n[Adresy]\nBialaLista=" << server.base()
            << "/\nVIES=" << server.base() << "/vies\n";
        fs::copy_file(TVX_TALVOREX_SO, root / "prog/libtalvorex.so");
        fs::copy_file(TVX_CBSHIM_SO, root / "prog/libcbshim.so");
        OnlineInitArgs args;
        args.version = 240000;
        // A failed ASSERT here leaves SetUp, and the test body is then not run, so no test works
        // with a library that is not ready.
        ASSERT_EQ(start_online_library(args, root / "prog"), OnlineStart::Ready);
        const fs::path file = root / "dane/kontrspr.dbf";
        ASSERT_TRUE(data::DBFUTWORZTABELE("KONTRSPR", file).ok());
        auto t = dbf::Table::open(file);
        ASSERT_TRUE(t.ok());
        cache = std::move(*t);
        // The index definition comes from the data dictionary, the same source as the table's
        // structure, so the cache is searched here under the dictionary's own key.
        ASSERT_TRUE(cache->attach_index(data::DBFZNAJDZTABLICE("KONTRSPR")->index("kontrspr")->def()).ok());
    }
    // The table is closed before its folder is removed. The error_code forms of remove_all do not
    // throw, so a folder that cannot be removed does not fail the test.
    void TearDown() override {
        cache.reset();
        KVRDLLZAKONCZ();
        unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::remove_all(server_folder, ec);
    }

    fs::path root;
    // The process number keeps test processes running side by side out of each other's folder. The
    // member stands before server because members are initialised in the order of declaration and
    // server takes this path.
    const fs::path server_folder = fs::path("/tmp") / ("tvx-wl-server-" + std::to_string(getpid()));
    TestServer server{server_folder};
    WhiteList service;
    std::unique_ptr<dbf::Table> cache;
    const Date day = *Date::from_ymd(2024, 3, 5);
};

// A register row with dates that can be told apart: DZIEN 5 and MC 3 stand for 5 March, DZIENS 1
// and MCS 3 for 1 March, and DATATRAN is empty until a test sets it. The padding after NUMER is
// deliberate, since results are looked up by the trimmed document number.
Record row(int recno, const std::string& ident, const std::string& kraj = "PL", int dzien = 5) {
    return Record{{"RecNo", recno},
                  {"NR_IDENT", ident},
                  {"NUMER", "FV " + std::to_string(recno) + "   "},
                  {"NAZWA", "Kontrahent " + std::to_string(recno) + "  "},
                  {"KRAJ", kraj},
                  {"MC", " 3"},
                  {"DZIEN", STR(Decimal(dzien), 2)},
                  {"ROKS", "2024"},
                  {"MCS", " 3"},
                  {"DZIENS", " 1"},
                  {"DATATRAN", Date()}};
}

}  // namespace

// Follows one request counter through the whole test: 1 after the first question, still 1 from the
// cache, 2 for the next day, 4 after the unknown number and 5 after the 400.
TEST_F(WhiteListCheck, AnAnswerIsConvertedAndTheSameQuestionComesFromTheCache) {
    const std::string nip = valid_nip(1);
    service.statuses[nip] = "Czynny";
    Value data;
    ASSERT_TRUE(WLAPISZUKAJNIP(*cache, nip, day, data));
    EXPECT_EQ(service.single, 1);
    EXPECT_EQ(service.dates.back(), "2024-03-05");
    const Record& s = data.record();
    EXPECT_EQ(s.get("registrationLegalDate"), Value(*Date::from_ymd(2015, 1, 2)));
    // The service writes the day first, "05-03-2024", while the registration date above comes year
    // first; both must arrive as real date values.
    EXPECT_EQ(s.get("requestDateTime"), Value(*DateTime::from_parts(2024, 3, 5, 12, 34, 56)));
    EXPECT_EQ(s.get("stanNa"), Value(day));
    EXPECT_TRUE(s.get("jest").logical());

    const std::string full = white_list_report(s);
    // The whole text is compared, so an added, lost or reordered line fails here. The two spaces
    // after "1." are where the company name in brackets stands for the second representative.
    EXPECT_EQ(full,
              "Sprawdzanie statusu VAT podmiotu\n--------------------------------\nNr NIP: " + nip +
                  "\nStan na dzień: 2024.03.05\n--------------------------------\nStatus VAT: Czynny\n"
                  "--------------------------------\nFirma (nazwa) lub imię i nazwisko: FIRMA " +
                  nip +
                  "\nNumer identyfikacyjny REGON: 123456789\nNumer identyfikacyjny KRS: 0000012345\n"
                  "Adres siedziby: UL. DŁUGA 1, 00-001 WARSZAWA\n"
                  "Imiona i nazwiska osób wchodzących w skład organu uprawnionego do reprezentowania podmiotu oraz ich "
                  "numery NIP i/lub PESEL: \n1.  JAN KOWALSKI 1111111111\n2. (HOLDING SA) PESEL:80010212345\n"
                  "Data rejestracji jako podatnika VAT: 2015.01.02\nNumery kont: \n1. 12345678901234567890123456\n"
                  "2. 98765432109876543210987654\nId wywołania: d2n10-84df1a1\n"
                  "Data i czas wywołania: 2024.03.05 12:34:56\n");

    // The same number and day again: the cache answers, without the lists.
    Value again;
    ASSERT_TRUE(WLAPISZUKAJNIP(*cache, nip, day, again));
    EXPECT_EQ(service.single, 1);
    const std::string cached = white_list_report(again.record());
    // The cached answer is the shorter one: representatives and account numbers are gone, while
    // the status and the time of the original call are kept.
    EXPECT_EQ(cached.find("KOWALSKI"), std::string::npos);
    EXPECT_EQ(cached.find("Numery kont"), std::string::npos);
    EXPECT_NE(cached.find("Status VAT: Czynny"), std::string::npos);
    EXPECT_NE(cached.find("Data i czas wywołania: 2024.03.05 12:34:56"), std::string::npos);
    // Another day is asked again; the cache holds each (NIP, day) once.
    ASSERT_TRUE(WLAPISZUKAJNIP(*cache, nip, day.add_days(1), again));
    EXPECT_EQ(service.single, 2);
    // Adding an answer the cache already holds succeeds without a new record, so the count stays
    // at 2: one record for each of the two days.
    EXPECT_TRUE(KONTRSPRDODAJ(*cache, data.record()));
    EXPECT_EQ(cache->reccount(), 2u);
    // Without a NIP there is nothing to file the record under, so it is refused.
    EXPECT_FALSE(KONTRSPRDODAJ(*cache, Record{{"name", "bez NIP"}}));

    // An unknown number is not cached and is asked again; a 400 and a
    // malformed number are failures, the latter without a request.
    const std::string unknown = valid_nip(2);
    EXPECT_FALSE(WLAPISZUKAJNIP(*cache, unknown, day, again));
    EXPECT_FALSE(WLAPISZUKAJNIP(*cache, unknown, day, again));
    EXPECT_EQ(service.single, 4);
    EXPECT_FALSE(WLAPISZUKAJNIP(*cache, "4000000002", day, again));
    // On a failure the caller still gets the service's error code in the data.
    EXPECT_EQ(again.record().get("code"), Value("WL-113"));
    EXPECT_EQ(WLAPISEARCHNIP("12345632189", day, again), 0);
    EXPECT_EQ(WLAPISEARCHNIP("123456321", day, again), 0);
    // The 400 raised the count from 4 to 5; the eleven-digit and nine-digit numbers left it there.
    EXPECT_EQ(service.single, 5);
}

TEST_F(WhiteListCheck, TheBatchAsksTheCacheFirstThirtyNumbersARequestAndEachViesPairOnce) {
    List rows;
    // 65 rows over 35 different numbers: rows 36 to 65 repeat the numbers of rows 1 to 30. The
    // exempt number, n = 3, therefore stands in rows 4 and 39.
    for (int i = 0; i < 65; ++i) {
        const std::string nip = valid_nip(i % 35);
        service.statuses[nip] = i % 35 == 3 ? "Zwolniony" : "Czynny";
        // Typed with dashes, for example 526-025-02-74, while the service knows plain digits only,
        // so the batch has to drop the dashes before it asks.
        rows.push_back(
            row(i + 1, nip.substr(0, 3) + "-" + nip.substr(3, 3) + "-" + nip.substr(6, 2) + "-" + nip.substr(8)));
    }
    // One of them the cache knows already.
    ASSERT_TRUE(KONTRSPRDODAJ(*cache, Record{{"nip", valid_nip(34)}, {"stanNa", day}, {"statusVat", "Czynny"}}));
    rows.push_back(row(66, "123456321"));          // nine digits
    rows.push_back(row(67, "12345632189"));        // eleven digits never reach the service
    rows.push_back(row(68, "DE123456789", "DE"));  // VIES only
    rows.push_back(row(69, "DE123456789", "DE"));  // the same pair
    rows.push_back(row(70, "FR999", "FR"));
    // Held without the country prefix: the rows say "DE123456789", so they come out active only if
    // the prefix is taken off before the VIES call.
    service.vies_valid = {"123456789"};

    BatchOptions o;
    o.day = day;
    o.year = 2024;
    o.today = *Date::from_ymd(2024, 3, 20);
    std::vector<int> steps;
    // The first callback receives the step numbers; the third, left empty here, is the one that
    // can stop the run.
    const auto checked = VAT_SPRZWDZ_GRPNIP_WLAPI(*cache, rows, o, {[&](int s) { steps.push_back(s); }, {}, {}});
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(service.single, 0);
    EXPECT_EQ(service.multiple, 2) << "34 numbers to ask: 30 and 4";
    EXPECT_EQ(service.vies, 2) << "one call per distinct (country, number)";
    // One result for each row, repeated numbers included: 65 Polish rows, 2 malformed and 3
    // foreign.
    ASSERT_EQ(checked->size(), 70u);
    std::map<std::string, std::string> by_document;
    for (const Value& v : *checked) by_document[v.record().get("NrDok").text()] = v.record().get("StatusVat").text();
    EXPECT_EQ(by_document["FV 1"], "Czynny");
    EXPECT_EQ(by_document["FV 4"], "Zwolniony");
    EXPECT_EQ(by_document["FV 66"], std::string(kBadNip));
    EXPECT_EQ(by_document["FV 67"], std::string(kBadNip));
    EXPECT_EQ(by_document["FV 68"], "AKTYWNY");
    EXPECT_EQ(by_document["FV 69"], "AKTYWNY");
    EXPECT_EQ(by_document["FV 70"], "NIE JEST AKTYWNY");
    // The answers are cached: the same month again needs no request.
    const auto again = VAT_SPRZWDZ_GRPNIP_WLAPI(*cache, rows, o);
    EXPECT_EQ(service.multiple, 2);

    // The short report leaves out only the statuses beginning with "C".
    const List short_rows = batch_report_rows(*checked, false);
    // Two exempt rows, two malformed numbers and three VIES rows. An active VIES row is listed
    // too, because "AKTYWNY" does not begin with "C".
    ASSERT_EQ(short_rows.size(), 2u + 2u + 3u);
    EXPECT_EQ(batch_text_report(List(short_rows.begin(), short_rows.begin() + 1)),
              "--------------------------------\nNr NIP: " + valid_nip(3) +
                  "\nKontrahent: Kontrahent 4\n"
                  "Status VAT: Zwolniony\nStan na dzień: 2024.03.05\nNr dokumantu: FV 4\nData dokumentu: 2024.03.05\n");
    EXPECT_EQ(batch_report_rows(*checked, true).size(), 70u);

    // Without VIES the foreign rows are not reported.
    o.vies = false;
    // 70 rows less the three foreign ones; the two malformed numbers stay in.
    EXPECT_EQ(VAT_SPRZWDZ_GRPNIP_WLAPI(*cache, rows, o)->size(), 67u);
}

TEST_F(WhiteListCheck, DaysByKindEscBetweenRowsAndNoLibrary) {
    const std::string nip = valid_nip(7);
    service.statuses[nip] = "Czynny";
    // An empty country is treated as a Polish row: the white list is asked and its status comes
    // back.
    Record r = row(1, nip, "");
    r.set("DATATRAN", *Date::from_ymd(2024, 2, 28));
    struct Case {
        char kind;
        Date expected;
    };
    // The source of the day for each kind: R is DZIEN of the row, W is DZIENS, T is DATATRAN and Z
    // is the day given in the options.
    for (const Case& c : {Case{'R', *Date::from_ymd(2024, 3, 5)}, Case{'W', *Date::from_ymd(2024, 3, 1)},
                          Case{'T', *Date::from_ymd(2024, 2, 28)}, Case{'Z', *Date::from_ymd(2024, 1, 31)}}) {
        BatchOptions o;
        o.day_kind = c.kind;
        o.day = *Date::from_ymd(2024, 1, 31);
        o.year = 2024;
        const auto checked = VAT_SPRZWDZ_GRPNIP_WLAPI(*cache, List{r}, o);
        ASSERT_TRUE(checked);
        EXPECT_EQ(checked->at(0).record().get("StanNa"), Value(c.expected)) << c.kind;
        EXPECT_EQ(checked->at(0).record().get("StatusVat"), Value("Czynny")) << c.kind;
    }
    // Esc between the rows: no result at all.
    int asked = 0;
    BatchOptions o;
    o.day = day;
    o.year = 2024;
    // The stop callback says no on its first two calls and yes on the third. The run then returns
    // an empty optional, not the rows finished so far.
    EXPECT_FALSE(
        VAT_SPRZWDZ_GRPNIP_WLAPI(*cache, List{row(1, nip), row(2, nip)}, o, {{}, {}, [&] { return ++asked > 2; }}));

    // Without the library every row stays unknown and VIES gives no answer.
    KVRDLLZAKONCZ();
    // 8 March is a day not asked about earlier in this test, so the cache has no answer to hide
    // the closed library.
    o.day = day.add_days(3);
    const auto checked = VAT_SPRZWDZ_GRPNIP_WLAPI(*cache, List{row(1, nip), row(2, "DE1", "DE")}, o);
    ASSERT_TRUE(checked);
    for (const Value& v : *checked) EXPECT_EQ(v.record().get("StatusVat"), Value(std::string(kUnknownStatus)));
    Record details;
    EXPECT_EQ(VIES_CHECKVAT("DE", Value("1"), details), -1);
    // A country outside the EU and an empty number give 4 even with the library closed, where an
    // acceptable question gives -1; the arguments are judged first.
    EXPECT_EQ(VIES_CHECKVAT("US", Value("1"), details), 4);
    EXPECT_EQ(VIES_CHECKVAT("PL", Value(""), details), 4);
    Value data;
    // 1 means a well-formed number that got no answer, as against the 0 that a malformed number
    // returns.
    EXPECT_EQ(WLAPISEARCHNIP(nip, day, data), 1);
}
