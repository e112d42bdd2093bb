// The contractor lookup with the company register scripted (result code,
// answer text), the batch lookup, the address line, and the catalogue's
// edits, export and import.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "base/helpers.h"
#include "ledger/contractors.h"
#include "ledger/tests/fixture.h"

namespace tvx::ledger::testing {
namespace {

// A number with a valid check digit: the weighted sum of 123456321 is 118, and 118 mod 11 = 8, the
// last digit.
constexpr std::string_view kNip = "1234563218";

// A valid NIP made from nine digits (their check digit appended); nothing
// when the nine digits have none.
std::optional<std::string> nip_of(std::string nine) {
    // Each digit is multiplied by its weight and the sum taken mod 11. For 100000000 the sum is 6,
    // giving 1000000006.
    static constexpr int kWeights[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += (nine[static_cast<size_t>(i)] - '0') * kWeights[i];
    // A remainder of 10 can't be written as one digit, so no NIP begins with these nine.
    if (sum % 11 == 10) return std::nullopt;
    return nine + std::to_string(sum % 11);
}

// Builds one entity of the register's answer. The texts go in without escaping, so they must hold
// no quotes or backslashes; rest is a ready piece of JSON with further members and no leading
// comma.
std::string entity_json(std::string_view nip, std::string_view name, std::string_view rest = {}) {
    return "{\"nip\":\"" + std::string(nip) + "\",\"name\":\"" + std::string(name) + "\"" +
           (rest.empty() ? "" : "," + std::string(rest)) + "}";
}

// Replaces the online register by callbacks that write into the members below. A test sets
// `reply`, runs a lookup and then looks at what was asked, what the user was told and how many
// entities were offered. The callbacks hold `this`, so a lookup must not outlive the test.
class ContractorTest : public LedgerTest {
protected:
    // The register as the tests script it: every request is recorded and
    // answered with `reply`.
    RegisterLookup lookup() {
        RegisterLookup l;
        l.OLPARAM_RA = true;
        // The age in days up to which a stored register row is used without asking; it is counted
        // against the fixed date below, so the results don't depend on the day the tests run.
        l.OLPARAM_RD = 30;
        l.today = *Date::from_ymd(2024, 3, 20);
        l.request = [this](std::string_view text, int kind) -> std::optional<RegisterReply> {
            requests.push_back({std::string(text), kind});
            // No value at all means the online library is missing, which differs from a reply with
            // an error code.
            if (!reply) return std::nullopt;
            return reply;
        };
        l.notice = [this](std::string_view text) { notices.emplace_back(text); };
        l.choose = [this](const std::vector<Record>& entities, const Record*) {
            offered = entities.size();
            // Picks the second entity, so that a lookup which just took the first would be
            // noticed. The script is valid only for answers with two or more entities.
            return size_t{1};
        };
        return l;
    }

    // Writes a catalogue row straight into the table, past the rules of KONTR_ZAPISZ, so that
    // source and date of checking can be set at will. The new row is locked while it is appended
    // and filled, then flushed and unlocked for the code under test.
    uint32_t add_contractor(std::string_view nip, std::string_view name, std::string_view source, const Date& checked,
                            std::string_view address = "ul. Stara 1") {
        dbf::Table& k = *b().kontr().value();
        EXPECT_TRUE(k.lock_append());
        EXPECT_TRUE(k.append_blank().ok());
        for (auto [f, v] : {std::pair<const char*, Value>{"DEL", "+"},
                            {"FIRMA", ctx.IDENT_FIR},
                            {"NAZWA", name},
                            {"ADRES", address},
                            {"NR_IDENT", nip},
                            {"ZRODLO", source},
                            {"DATASPR", checked},
                            {"EXPORT", "N"},
                            {"UE", "N"},
                            {"KRAJ", "PL"}})
            EXPECT_TRUE(k.put(f, v).ok());
        EXPECT_TRUE(k.flush().ok());
        k.unlock_all();
        return k.recno();
    }

    // Returns the record numbers of rows in use, in the order they were appended. A row counts
    // when it is not deleted and has "+" in DEL. The company is not looked at, and the table is
    // left on its last row.
    std::vector<uint32_t> live_rows() {
        dbf::Table& k = *b().kontr().value();
        std::vector<uint32_t> out;
        for (uint32_t n = 1; n <= k.reccount(); ++n) {
            EXPECT_TRUE(k.go_to(n).ok());
            if (!k.deleted() && k.text("DEL") == "+") out.push_back(n);
        }
        return out;
    }

    struct Request {
        std::string text;
        int kind;
    };
    // Unless a test says otherwise, the register answers successfully and knows nobody.
    std::optional<RegisterReply> reply = RegisterReply{0, "{\"dane\":[]}"};
    std::vector<Request> requests;
    std::vector<std::string> notices;
    size_t offered = 0;
};

TEST_F(ContractorTest, LookupAsksTheRegisterOnlyForRowsDueAndKeepsStoredOnes) {
    // Ten days before the lookup's date: recent under the limit of 30 days, out of date under a
    // limit of 5. The first two cases differ in nothing else.
    const Date ten_days_ago = *Date::from_ymd(2024, 3, 10);
    const std::string fresh = "{\"dane\":[" +
                              entity_json(kNip, "Alfa sp. z o.o.",
                                          "\"street\":\"ul. Długa\",\"propertyNumber\":\"5\",\"apartmentNumber\":\"2\","
                                          "\"zipCode\":\"00-950\",\"city\":\"Warszawa\"") +
                              "]}";
    // One lookup of kNip: what is stored, what the register would answer, and then whether it is
    // asked, which name comes back and which message is shown.
    struct Case {
        const char* what;
        int days;            // OLPARAM_RD
        const char* source;  // the stored row's ZRODLO ("" none stored)
        std::optional<RegisterReply> reply;
        bool asked;
        const char* name;  // the answer's name, "" none
        const char* notice;
    };
    // The rule behind the table: a stored row survives a failed or empty answer, so "ALFA STARA"
    // is still returned when the server reports an error. Codes 3 and 4 give a message of their
    // own; code 2 and a missing library pass silently to the catalogue. A server error without a
    // readable text gets a general message.
    const Case cases[] = {
        {"fresh register row", 30, "R", RegisterReply{0, fresh}, false, "ALFA STARA", ""},
        {"stale register row", 5, "R", RegisterReply{0, fresh}, true, "ALFA SP. Z O.O.", ""},
        {"hand-entered row, no entity", 30, " ", RegisterReply{0, "{\"dane\":[]}"}, true, "ALFA STARA", ""},
        {"not stored", 30, "", RegisterReply{0, fresh}, true, "ALFA SP. Z O.O.", ""},
        {"server error with its text", 30, " ", RegisterReply{105, "{\"komunikat\":\"Brak tokenu\"}"}, true,
         "ALFA STARA", "Błąd serwera: Brak tokenu"},
        {"server error, no keyed record", 30, " ", RegisterReply{100, "[1,2]"}, true, "ALFA STARA",
         "Nieprawidłowa odpowiedź serwera"},
        {"empty request", 30, "", RegisterReply{3, ""}, true, "", "Puste zapytanie"},
        {"invalid NIP", 30, "", RegisterReply{4, ""}, true, "", "Nieprawidłowy nr NIP"},
        {"no access token: the catalogue", 30, " ", RegisterReply{2, ""}, true, "ALFA STARA", ""},
        {"no online library", 30, " ", std::nullopt, true, "ALFA STARA", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A catalogue without rows for each case.
        open();
        // Opening the books again does not empty the table, so the rows of the case before are
        // marked "-" and deleted here. Each is locked first, as the change needs it.
        for (uint32_t r : live_rows()) {
            ASSERT_TRUE(b().kontr().value()->go_to(r).ok());
            ASSERT_TRUE(b().kontr().value()->lock_record(r));
            ASSERT_TRUE(b().kontr().value()->put("DEL", Value("-")).ok());
            ASSERT_TRUE(b().kontr().value()->delete_record().ok());
            ASSERT_TRUE(b().kontr().value()->flush().ok());
            b().kontr().value()->unlock_all();
        }
        // An empty source in the case means that no row is stored at all, while " " stores one
        // entered by hand.
        if (*c.source) add_contractor(kNip, "ALFA STARA", c.source, ten_days_ago);
        requests.clear();
        notices.clear();
        reply = c.reply;
        RegisterLookup l = lookup();
        l.OLPARAM_RD = c.days;
        auto r = KONTRAHZNAJDZ(b(), kNip, l);
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_EQ(!requests.empty(), c.asked);
        if (!requests.empty()) {
            EXPECT_EQ(requests[0].text, kNip);
            // Kind 0 is the request for a single NIP; the batch lookup sends 1.
            EXPECT_EQ(requests[0].kind, 0);
        }
        EXPECT_EQ(r->has_value() ? (**r).get("nazwa").text() : std::string(), c.name);
        EXPECT_EQ(notices.empty() ? std::string() : notices[0], c.notice);
        if (std::string(c.name) == "ALFA SP. Z O.O.") {
            // The catalogue row holds what the register said (step 3).
            const auto rows = live_rows();
            // Still one row: the answer has updated the stored one, or added it where there was
            // none, and has not put a second beside it.
            ASSERT_EQ(rows.size(), 1u);
            dbf::Table& k = *b().kontr().value();
            ASSERT_TRUE(k.go_to(rows[0]).ok());
            EXPECT_EQ(k.text("NAZWA"), "ALFA SP. Z O.O.");
            // The composed address and the name are in capitals, while the separate address fields
            // keep the register's own letters.
            EXPECT_EQ(k.text("ADRES"), "UL. DŁUGA 5/2, 00-950 WARSZAWA");
            EXPECT_EQ(k.text("NR_IDENT"), kNip);
            EXPECT_EQ(k.text("ZRODLO"), "R");
            EXPECT_EQ(k.date("DATASPR"), *Date::from_ymd(2024, 3, 20));
            EXPECT_EQ(k.text("KODPOCZT"), "00-950");
            EXPECT_EQ(k.text("MIASTO"), "Warszawa");
            EXPECT_EQ(k.text("ULICA"), "ul. Długa");
            EXPECT_EQ(k.text("NRBUD"), "5");
            EXPECT_EQ(k.text("NRLOK"), "2");
            EXPECT_EQ((**r).get("adres").text(), "UL. DŁUGA 5/2, 00-950 WARSZAWA");
        }
    }
}

TEST_F(ContractorTest, SeveralEntitiesGoToTheChooser) {
    open();
    reply = RegisterReply{0, "{\"dane\":[" + entity_json(kNip, "Pierwsza") + "," + entity_json(kNip, "Druga") + "]}"};
    auto r = KONTRAHZNAJDZ(b(), kNip, lookup());
    ASSERT_TRUE(r.ok() && r->has_value());
    EXPECT_EQ(offered, 2u);
    // The chooser returned index 1, and the name comes back in capitals.
    EXPECT_EQ((**r).get("nazwa").text(), "DRUGA");
}

TEST_F(ContractorTest, WithoutTheRegisterOnlyTheCatalogueAnswers) {
    open();
    add_contractor(kNip, "ALFA", " ", Date());
    RegisterLookup l = lookup();
    // With the register switched off the catalogue alone decides: a stored NIP is found, another
    // gives no value, and a blank one gives no value either. None of the three is an error or
    // reaches the request callback.
    l.OLPARAM_RA = false;
    auto found = KONTRAHZNAJDZ(b(), kNip, l);
    auto unknown = KONTRAHZNAJDZ(b(), "5260250274", l);
    auto empty = KONTRAHZNAJDZ(b(), "  ", l);
    ASSERT_TRUE(found.ok() && unknown.ok() && empty.ok());
    EXPECT_EQ((**found).get("nazwa").text(), "ALFA");
    EXPECT_EQ((**found).get("kraj").text(), "PL");
    EXPECT_FALSE(unknown->has_value());
    EXPECT_FALSE(empty->has_value());
    EXPECT_TRUE(requests.empty());
}

TEST_F(ContractorTest, BatchGoesInGroupsOfTwentyAndNamesResultsByTheCallersText) {
    open();
    std::vector<std::string> nips;
    // Collects 45 valid numbers; nine digits without a check digit are passed over, so the loop
    // runs further than 45 steps if it has to.
    for (int i = 100000000; nips.size() < 45; ++i)
        if (auto n = nip_of(std::to_string(i))) nips.push_back(*n);
    auto r = KONTRAHZNAJDZA(b(), nips, lookup());
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(requests.size(), 3u);
    // 45 numbers make two full groups of 20 and a last one of 5.
    const size_t sizes[] = {20, 20, 5};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].kind, 1);
        EXPECT_EQ(QX_ATOKENS(requests[i].text, ",").size(), sizes[i]);
    }
    EXPECT_TRUE(r->empty());  // the register knows none of them

    requests.clear();
    // Checked the day before the lookup's date, well within 30 days, so this one is answered from
    // the catalogue and must be missing from the request.
    add_contractor("5260250274", "STAŁY", "R", *Date::from_ymd(2024, 3, 19));
    reply = RegisterReply{0, "{\"dane\":[" + entity_json(kNip, "Alfa") + "]}"};
    r = KONTRAHZNAJDZA(b(), {"123-456-32-18", "5260250274", std::string(*nip_of("100000000"))}, lookup());
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(requests.size(), 1u);
    // The dashes are taken out before asking, and the two remaining numbers go in one request,
    // joined by a comma.
    EXPECT_EQ(requests[0].text, "1234563218," + *nip_of("100000000"));
    ASSERT_EQ(r->size(), 2u);
    // The catalogue's answer comes first although it stood second in the list. The number the
    // register did not return has no entry, so callers must match by "nip" and not by position;
    // that field holds their own text, dashes included.
    EXPECT_EQ((*r)[0].get("nip").text(), "5260250274");
    EXPECT_EQ((*r)[0].get("nazwa").text(), "STAŁY");
    EXPECT_EQ((*r)[1].get("nip").text(), "123-456-32-18");
    EXPECT_EQ((*r)[1].get("nazwa").text(), "ALFA");
    // Only a NIP written as the register writes it is stored.
    EXPECT_EQ(live_rows().size(), 1u);
}

TEST_F(ContractorTest, AddressLineOfAnEntity) {
    struct Case {
        Record entity;
        const char* line;
    };
    // Without a street, or with a blank one, the town takes its place and is then repeated after
    // the postal code: "WIEŚ 12, 00-000 WIEŚ". Parts that are missing leave no stray slash, comma
    // or space, down to a postal code alone.
    const Case cases[] = {
        {Record{{"city", "Wieś"}, {"propertyNumber", "12"}, {"zipCode", "00-000"}}, "WIEŚ 12, 00-000 WIEŚ"},
        {Record{{"street", "ul. Długa"},
                {"propertyNumber", "5"},
                {"apartmentNumber", "2"},
                {"zipCode", "00-950"},
                {"city", "Warszawa"}},
         "UL. DŁUGA 5/2, 00-950 WARSZAWA"},
        {Record{{"street", " "}, {"city", "Łódź"}, {"zipCode", "90-001"}}, "ŁÓDŹ, 90-001 ŁÓDŹ"},
        {Record{{"zipCode", "90-001"}}, "90-001"},
    };
    for (const Case& c : cases) EXPECT_EQ(KONTRAHGENERUJADRES(c.entity), c.line);
}

TEST_F(ContractorTest, CatalogueEditsRefuseATakenName) {
    open();
    auto alfa = KONTR_ZAPISZ(b(), {"ALFA", "WARSZAWA", "1234563218"}, 0);
    ASSERT_TRUE(alfa.ok());
    auto again = KONTR_ZAPISZ(b(), {"ALFA", "KRAKÓW"}, 0);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, kMsgContractorExists);
    // The row's own record number is passed, so keeping the name "ALFA" is no clash.
    EXPECT_TRUE(KONTR_ZAPISZ(b(), {"ALFA", "GDAŃSK", "1234563218", "123"}, *alfa).ok());  // its own name
    // A name that only begins with a taken one is free: the comparison covers the whole name.
    EXPECT_TRUE(KONTR_ZAPISZ(b(), {"ALFABET", "KRAKÓW"}, 0).ok());
    // Name and address are both required, and an address of spaces counts as empty.
    EXPECT_FALSE(KONTR_ZAPISZ(b(), {"", "KRAKÓW"}, 0).ok());
    EXPECT_FALSE(KONTR_ZAPISZ(b(), {"BETA", " "}, 0).ok());
    // Removing the row frees its name. In the end two rows are in use, "ALFABET" and the new
    // "ALFA".
    ASSERT_TRUE(KONTR_USUN(b(), *alfa).ok());
    EXPECT_TRUE(KONTR_ZAPISZ(b(), {"ALFA", "KRAKÓW"}, 0).ok());
    EXPECT_EQ(live_rows().size(), 2u);
}

TEST_F(ContractorTest, Ift2DataReadAndWrittenBack) {
    open();
    const uint32_t r = add_contractor("DE123456789", "GMBH", "R", Date());
    Record data;
    ASSERT_TRUE(*KONTRAHZNAJDZIFT2(b(), "DE123456789", data));
    // Texts come padded to the width of their field, here 50 characters, so a comparison needs
    // PADR or RTRIM.
    EXPECT_EQ(data.get("nridpod").text(), PADR("DE123456789", 50));
    EXPECT_EQ(data.get("recno").number(), Decimal(static_cast<int64_t>(r)));
    data.set("nazwaskr", Value("G"));
    data.set("datarozp", Value(*Date::from_ymd(2020, 1, 2)));
    data.set("kraj", Value("DE"));
    // Takes the record filled by the read above, with its "recno" still in it, and a second read
    // shows what was kept.
    ASSERT_TRUE(KONTRAHENTZAPISZIFT2(b(), data).ok());
    Record again;
    ASSERT_TRUE(*KONTRAHZNAJDZIFT2(b(), "DE123456789", again));
    EXPECT_EQ(RTRIM(again.get("nazwaskr").text()), "G");
    EXPECT_EQ(again.get("kraj").text(), "DE") << "the seat's country is kept with the section";
    EXPECT_EQ(again.get("datarozp").date(), *Date::from_ymd(2020, 1, 2));
    Record none;
    // Not finding the contractor is a false result and no error. The record is filled all the
    // same, with number 0 and blanks of full width, so a form can show it as an empty section.
    EXPECT_FALSE(*KONTRAHZNAJDZIFT2(b(), "XX", none));
    EXPECT_EQ(none.get("recno").number(), Decimal(0));
    EXPECT_EQ(none.get("nazwaskr").text(), std::string(70, ' '));
}

TEST_F(ContractorTest, ExportIsReadByTableToolsAndRefusesAnExistingFile) {
    open();
    ASSERT_TRUE(KONTR_ZAPISZ(b(), {"ŻABKA", "ŁÓDŹ", "1234563218", "42 123", "T", "DE", "T", "BANK", "PL61"}, 0).ok());
    ASSERT_TRUE(KONTR_ZAPISZ(b(), {"BETA", "GDAŃSK"}, 0).ok());
    // A row of another company goes into the same catalogue, and the books are opened again after
    // each change of company. The export must leave that row out.
    ctx.IDENT_FIR = "  2";
    open();
    ASSERT_TRUE(KONTR_ZAPISZ(b(), {"OBCA", "FIRMA"}, 0).ok());
    ctx.IDENT_FIR = "  1";
    open();
    const fs::path file = dir / "eksport.dbf";
    auto n = KONTR_EKSPORT(b(), file);
    ASSERT_TRUE(n.ok()) << n.error().message;
    EXPECT_EQ(*n, 2);
    // The file is read by an independent DBF library, so a mistake shared by this program's own
    // reader and writer would still show. Errors are sent to the same output and would spoil the
    // comparison.
    const std::string out = run_command(
        "/usr/bin/python3 -c \"import dbf,sys\nt=dbf.Table(sys.argv[1]); t.open()\n"
        "print(len(t.field_names))\nfor r in t: print('|'.join(str(r[f]).rstrip() for f in "
        "('nazwa','adres','nr_ident','tel','export','kraj','ue','bank','konto','firma')))\" " +
        file.string() + " 2>&1");
    // 26 fields, then the rows by name: BETA comes first although ŻABKA was saved first. For BETA,
    // saved with a name and address only, the export flag, country and EU mark hold the defaults
    // N, PL and N.
    EXPECT_EQ(out, "26\nBETA|GDAŃSK|||N|PL|N|||  1\nŻABKA|ŁÓDŹ|1234563218|42 123|T|DE|T|BANK|PL61|  1\n");
    auto twice = KONTR_EKSPORT(b(), file);
    // The second export must stop at the file already there and not write over it.
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error().message, "Plik już istnieje. Wskaż inną nazwę pliku");
}

TEST_F(ContractorTest, ImportTakesTheNamedFieldsAndIsAllOrNothing) {
    open();
    const fs::path file = dir / "obcy.dbf";
    // Makes a foreign file with two fields the catalogue knows by name and an extra one, inne. It
    // is written in code page 852, so the Polish letters of the second row test the conversion as
    // well.
    const std::string made = run_command(
        "/usr/bin/python3 -c \"import dbf,sys\n"
        "t=dbf.Table(sys.argv[1], 'nazwa C(60); nr_ident C(20); inne N(5,0)', "
        "dbf_type='db3', codepage='cp852')\nt.open(dbf.READ_WRITE)\n"
        "t.append(('GAMMA SA', '5260250274', 7))\nt.append(('Zakład Łódź', '', 0))\n"
        "t.close()\" " +
        file.string() + " 2>&1");
    // The script prints nothing when it succeeds; a missing library or a failed write would appear
    // here.
    ASSERT_EQ(made, "");
    auto n = KONTR_IMPORT(b(), file);
    ASSERT_TRUE(n.ok()) << n.error().message;
    EXPECT_EQ(*n, 2);
    const auto rows = live_rows();
    ASSERT_EQ(rows.size(), 2u);
    dbf::Table& k = *b().kontr().value();
    ASSERT_TRUE(k.go_to(rows[1]).ok());
    EXPECT_EQ(k.text("NAZWA"), "Zakład Łódź");
    // The file has no FIRMA field: the company comes from the open books. Other fields it lacks
    // stay empty, so KRAJ gets no "PL" here, unlike a contractor saved without a country.
    EXPECT_EQ(k.get("FIRMA").text(), "  1");
    EXPECT_EQ(k.text("ADRES"), "");
    EXPECT_EQ(k.text("KRAJ"), "");
    ASSERT_TRUE(k.go_to(rows[0]).ok());
    EXPECT_EQ(k.text("NR_IDENT"), "5260250274");

    // A value wider than its catalogue field, and a damaged file: nothing appended.
    const fs::path wide = dir / "szeroki.dbf";
    // The first row, "PL", would fit and the second, "POLSK", is too wide. A row-by-row import
    // would have left the first one behind.
    ASSERT_EQ(
        run_command("/usr/bin/python3 -c \"import dbf,sys\nt=dbf.Table(sys.argv[1], 'kraj C(5)', dbf_type='db3')\n"
                    "t.open(dbf.READ_WRITE)\nt.append(('PL',))\nt.append(('POLSKA'[:5],))\nt.close()\" " +
                    wide.string() + " 2>&1"),
        "");
    EXPECT_FALSE(KONTR_IMPORT(b(), wide).ok());
    const fs::path damaged = dir / "zly.dbf";
    {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // A DBF header takes 32 bytes and 32 more for each field, so 40 bytes end within the first
        // field's description.
        std::ofstream(damaged, std::ios::binary) << bytes.substr(0, 40);
    }
    EXPECT_FALSE(KONTR_IMPORT(b(), damaged).ok());
    EXPECT_FALSE(KONTR_IMPORT(b(), dir / "brak.dbf").ok());
    // Three refused files later the catalogue still holds just the two rows of the good import.
    EXPECT_EQ(live_rows().size(), 2u);
}

}  // namespace
}  // namespace tvx::ledger::testing
