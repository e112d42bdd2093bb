// The document service's requests without a screen: identifiers, answers
// read into records, the bodies as the service receives them, the exchange's
// messages and the three catalogue senders against a scripted service.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>

#include "base/tests/testing.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "docservice/docservice.h"
#include "xml/xml.h"

namespace tvx::docservice {
namespace {

namespace fs = std::filesystem;

TEST(DocumentServiceIds, KindsCodesAndCompanyParts) {
    struct Case {
        std::string company;
        int kind;
        uint32_t number;
        std::string expected;
    } cases[] = {
        {"  5", 2, 17, "1A2B3C4D-KN-005-000017"},     {"  5", 1, 3, "1A2B3C4D-FI-003"},
        {" 12", 3, 123456, "1A2B3C4D-TR-012-123456"}, {"123", 4, 1, "1A2B3C4D-KS-123-000001"},
        {"  1", 5, 9, "1A2B3C4D-KZ-001-000009"},      {"  1", 7, 2, "1A2B3C4D-RZ-001-000002"},
    };
    for (const Case& c : cases) EXPECT_EQ(SALROBID("1A2B3C4D", c.company, c.kind, c.number), c.expected) << c.kind;
}

TEST(DocumentServiceAnswers, NestedListsSimpleItemsPathsAndParameters) {
    const ListTable lists{{"ITEMS", "ITEM"},
                          {"EMAILS", "EMAIL", true},
                          {"CODES", "CODE", true, "DOC/CODES"},
                          {"CODES", "ENTRY", false, "OTHER/CODES"}};
    const auto r = XMLWCZYTAJ(
        "<?xml version=\"1.0\"?><RESPONSE><STATUS>OK</STATUS>"
        "<DOC><NAME>A &amp; B</NAME><FOLDER><MONTH>3</MONTH><YEAR>2024</YEAR></FOLDER>"
        "<ITEMS><ITEM><N>1</N></ITEM><SKIP>x</SKIP><ITEM><N>2</N><SUB><X>y</X></SUB></ITEM></ITEMS>"
        "<EMAILS><EMAIL>a@b.pl</EMAIL><EMAIL>c@d.pl</EMAIL></EMAILS>"
        "<CODES><CODE>GTU_01</CODE></CODES></DOC>"
        "<OTHER><CODES><ENTRY><V>1</V></ENTRY></CODES></OTHER>"
        "<PARAMETERS><PARAMETER><NAME>p</NAME></PARAMETER></PARAMETERS><EMPTY/></RESPONSE>",
        lists);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get("STATUS").text(), "OK");
    const Record& doc = r->get("DOC").record();
    EXPECT_EQ(doc.get("NAME").text(), "A & B");
    EXPECT_EQ(text_at(*r, "DOC/FOLDER/YEAR"), "2024");
    const List& items = doc.get("ITEMS").list();
    ASSERT_EQ(items.size(), 2u) << "only the item elements";
    EXPECT_EQ(items[1].record().get("N").text(), "2");
    EXPECT_EQ(text_at(items[1].record(), "SUB/X"), "y");
    const List& emails = doc.get("EMAILS").list();
    ASSERT_EQ(emails.size(), 2u);
    EXPECT_EQ(emails[1].record().get("EMAIL").text(), "c@d.pl");
    ASSERT_EQ(doc.get("CODES").list().size(), 1u) << "chosen by its path";
    EXPECT_EQ(doc.get("CODES").list()[0].record().get("CODE").text(), "GTU_01");
    ASSERT_EQ(r->get("OTHER").record().get("CODES").list().size(), 1u);
    EXPECT_EQ(r->get("OTHER").record().get("CODES").list()[0].record().get("V").text(), "1");
    ASSERT_EQ(r->get("PARAMETERS").list().size(), 1u) << "always a list";
    EXPECT_EQ(r->get("EMPTY").text(), "");

    EXPECT_FALSE(XMLWCZYTAJ("nie XML", lists));
    EXPECT_FALSE(XMLWCZYTAJ("<!DOCTYPE x [<!ENTITY e \"a\">]><RESPONSE>&e;</RESPONSE>", lists)) << "no DTD";
    EXPECT_TRUE(XMLWCZYTAJ("<OTHER/>", lists)->empty()) << "no RESPONSE";
}

// A scripted service: answers in order, every request kept.
struct Script {
    struct Sent {
        std::string action, parameters;
        std::optional<std::string> data;
    };
    std::vector<Answer> answers;
    std::vector<Sent> sent;
    std::vector<std::string> messages;
    // Builds the answer of each request from its body, when set.
    std::function<Answer(const Sent&)> reply;

    Transport transport() {
        Transport t;
        t.send = [this](std::string_view action, std::string_view parameters,
                        const std::optional<std::string_view>& data) {
            sent.push_back({std::string(action), std::string(parameters),
                            data ? std::optional<std::string>(std::string(*data)) : std::nullopt});
            if (reply) return reply(sent.back());
            if (answers.empty()) return Answer{200, "", "<RESPONSE><STATUS>OK</STATUS></RESPONSE>"};
            Answer a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        t.message = [this](std::string_view m) { messages.emplace_back(m); };
        return t;
    }
};

TEST(DocumentServiceExchange, MessagesOfEveryFailure) {
    struct Case {
        Answer answer;
        std::string message;
    } cases[] = {
        {{500, "Internal Server Error", "x"}, "Błąd połączenia z usługą SaldeoSMART:;Internal Server Error"},
        {{std::nullopt, "Biblotega talvorex.dll nie została załadowana", ""},
         "Błąd połączenia z usługą SaldeoSMART:;Biblotega talvorex.dll nie została załadowana"},
        {{-2, "Brak klucza API lub nazwy użytkownika", ""},
         "Błąd połączenia z usługą SaldeoSMART:;Brak klucza API lub nazwy użytkownika"},
        {{200, "",
          "<RESPONSE><STATUS>ERROR</STATUS><ERROR_CODE>12</ERROR_CODE><ERROR_MESSAGE>x</ERROR_MESSAGE>"
          "</RESPONSE>"},
         "Błąd komunikacji z SaldeoSMART;(12) x"},
        {{200, "",
          "<RESPONSE><STATUS>ERROR</STATUS><ERRORS><ERROR><ERROR_MESSAGE>zła firma</ERROR_MESSAGE></ERROR>"
          "</ERRORS></RESPONSE>"},
         "Błąd komunikacji z SaldeoSMART;zła firma"},
        {{200, "", "  "}, "Błąd komunikacji z SaldeoSMART;Pusta odpowiedź usługi"},
        {{200, "", "<html>nie"}, "Błąd komunikacji z SaldeoSMART;Odpowiedź usługi nie jest poprawnym dokumentem XML"},
    };
    for (const Case& c : cases) {
        Script s;
        s.answers = {c.answer};
        EXPECT_FALSE(SALCOMPANYLIST(s.transport()));
        ASSERT_EQ(s.messages.size(), 1u) << c.message;
        EXPECT_EQ(s.messages[0], c.message);
    }
    Script s;
    s.answers = {{201, "",
                  "<RESPONSE><STATUS>OK</STATUS><COMPANIES><COMPANY><COMPANY_ID>7</COMPANY_ID></COMPANY>"
                  "</COMPANIES></RESPONSE>"}};
    const auto ok = SALCOMPANYLIST(s.transport(), "K1");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(s.messages.empty());
    EXPECT_EQ(list_of(*ok, "COMPANIES")[0].record().get("COMPANY_ID").text(), "7");
    EXPECT_EQ(s.sent[0].action, "/api/xml/1.17/company/list");
    EXPECT_EQ(s.sent[0].parameters, "company_program_id=K1");
    EXPECT_FALSE(s.sent[0].data);
}

TEST(DocumentServiceExchange, RequestsAndTheirBodies) {
    Script s;
    const Transport t = s.transport();
    (void)SALCOMPANYLIST(t);
    (void)SALCOMPANYSYNCHRONIZE(t, "55", "1A2B3C4D-FI-003");
    ContractorOut a;
    a.id = 7;
    a.nip = "5260001246";
    a.name = "Firma \"Ala\" & syn";
    a.postcode = "00-001";
    a.city = "Łódź";
    a.street = "Długa";
    a.building = "1";
    a.flat = "2";
    a.program_id = "P-KN-001-000003";
    ContractorOut b;
    b.id = 12;
    b.name = std::string(45, 'X');
    b.country = "";
    b.program_id = "P-KN-001-000004";
    (void)SALCONTRACTORMERGE(t, {a, b}, "CP");
    (void)SALDESCRIPTIONMERGE(t, {{3, 3, "Sprzedaż <towarów>", "P-TR-001-000003", ""}}, "CP");
    (void)SALREGISTERMERGE(t, {{4, 4, "KS-AB - Sklep", "P-KS-001-000004", ""}}, "CP");
    (void)SALLISTADOKUMENTOW(t, "CP", 1);
    (void)SALLISTADOKUMENTOW(t, "CP", 2);
    (void)SALLISTADOKUMENTOW(t, "CP", 3);
    ASSERT_EQ(s.sent.size(), 8u);
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    EXPECT_EQ(s.sent[0].parameters, "");
    EXPECT_EQ(s.sent[1].action, "/api/xml/1.0/company/synchronize");
    EXPECT_EQ(s.sent[1].parameters, "");
    EXPECT_EQ(*s.sent[1].data,
              decl +
                  "<ROOT><COMPANIES><COMPANY><COMPANY_ID>55</COMPANY_ID>"
                  "<COMPANY_PROGRAM_ID>1A2B3C4D-FI-003</COMPANY_PROGRAM_ID></COMPANY></COMPANIES></ROOT>");
    EXPECT_EQ(s.sent[2].action, "/api/xml/1.23/contractor/merge");
    EXPECT_EQ(s.sent[2].parameters, "company_program_id=CP");
    EXPECT_EQ(*s.sent[2].data,
              decl +
                  "<ROOT><CONTRACTORS><CONTRACTOR><CONTRACTOR_PROGRAM_ID>P-KN-001-000003</CONTRACTOR_PROGRAM_ID>"
                  "<SHORT_NAME>Firma &#34;Ala&#34; &#38; syn000007</SHORT_NAME>"
                  "<FULL_NAME>Firma &#34;Ala&#34; &#38; syn</FULL_NAME><VAT_NUMBER>5260001246</VAT_NUMBER>"
                  "<CITY>Łódź</CITY><POSTCODE>00-001</POSTCODE><STREET>Długa 1/2</STREET>"
                  "<COUNTRY_ISO3166A2>PL</COUNTRY_ISO3166A2></CONTRACTOR>"
                  "<CONTRACTOR><CONTRACTOR_PROGRAM_ID>P-KN-001-000004</CONTRACTOR_PROGRAM_ID>"
                  "<SHORT_NAME>" +
                  std::string(40, 'X') + "000012</SHORT_NAME><FULL_NAME>" + std::string(45, 'X') +
                  "</FULL_NAME><CITY></CITY><POSTCODE></POSTCODE><STREET></STREET></CONTRACTOR>"
                  "</CONTRACTORS></ROOT>");
    EXPECT_EQ(s.sent[3].action, "/api/xml/1.13/description/merge");
    EXPECT_EQ(*s.sent[3].data, decl +
                                   "<ROOT><DESCRIPTIONS><DESCRIPTION><PROGRAM_ID>P-TR-001-000003</PROGRAM_ID>"
                                   "<VALUE>Sprzedaż &#60;towarów&#62;</VALUE></DESCRIPTION></DESCRIPTIONS></ROOT>");
    EXPECT_EQ(s.sent[4].action, "/api/xml/1.0/register/merge");
    EXPECT_EQ(*s.sent[4].data, decl +
                                   "<ROOT><REGISTERS><REGISTER><REGISTER_PROGRAM_ID>P-KS-001-000004"
                                   "</REGISTER_PROGRAM_ID><NAME>KS-AB - Sklep</NAME></REGISTER></REGISTERS></ROOT>");
    EXPECT_EQ(s.sent[5].action, "/api/xml/2.12/document/list");
    EXPECT_EQ(s.sent[5].parameters, "company_program_id=CP&policy=SALDEO");
    EXPECT_EQ(s.sent[6].parameters, "company_program_id=CP&policy=LAST_10_DAYS");
    EXPECT_EQ(s.sent[7].parameters, "company_program_id=CP&policy=LAST_10_DAYS_OCRED");
    for (size_t i = 1; i <= 4; ++i) EXPECT_TRUE(xml::Document::parse_text(*s.sent[i].data).ok()) << i;
}

TEST(DocumentServiceExchange, LinkStatusIsTheFirstResults) {
    Script s;
    s.answers = {{200, "",
                  "<RESPONSE><STATUS>OK</STATUS><RESULTS><COMPANY><STATUS>MERGED</STATUS>"
                  "<COMPANY_ID>55</COMPANY_ID></COMPANY><COMPANY><STATUS>X</STATUS></COMPANY></RESULTS></RESPONSE>"},
                 {200, "", "<RESPONSE><STATUS>OK</STATUS></RESPONSE>"}};
    EXPECT_EQ(link_status(*SALCOMPANYSYNCHRONIZE(s.transport(), "55", "P")), "MERGED");
    EXPECT_EQ(link_status(*SALCOMPANYSYNCHRONIZE(s.transport(), "55", "P")), "");
}

// ---- senders ----------------------------------------------------------------------------

class Senders : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tvx-sal-XXXXXX";
        m_dir = mkdtemp(tmpl);
        for (std::string_view alias : {"KONTR", "TRESC", "KAT_SPR", "KAT_ZAK"}) {
            const fs::path file = m_dir / std::string(data::DBFZNAJDZTABLICE(alias)->file);
            ASSERT_OKS(data::DBFUTWORZTABELE(alias, file));
            auto t = dbf::Table::open(file);
            ASSERT_TRUE(t.ok()) << t.error().message;
            const data::Entry* entry = data::DBFZNAJDZTABLICE(alias);
            if (!data::setind_order(alias, {}).empty()) ASSERT_OKS(data::SETIND(**t, alias, {}));
            else
                for (const auto& ix : entry->indexes) ASSERT_OKS((*t)->attach_index(ix.def()));
            m_tables[std::string(alias)] = std::move(*t);
        }
    }
    void TearDown() override {
        m_tables.clear();
        fs::remove_all(m_dir);
    }
    dbf::Table& table(const std::string& alias) { return *m_tables.at(alias); }
    uint32_t add(const std::string& alias, const Record& fields) {
        dbf::Table& t = table(alias);
        EXPECT_TRUE(t.lock_append());
        EXPECT_TRUE(t.append_blank().ok());
        EXPECT_TRUE(t.put("DEL", Value("+")).ok());
        EXPECT_TRUE(t.put("FIRMA", Value("  1")).ok());
        for (const auto& [k, v] : fields) EXPECT_TRUE(t.put(k, v).ok()) << k;
        EXPECT_TRUE(t.commit().ok());
        t.unlock_all();
        return t.recno();
    }
    std::string field(const std::string& alias, uint32_t recno, const char* name) {
        EXPECT_TRUE(table(alias).go_to(recno).ok());
        return table(alias).text(name);
    }
    // Contractor names in the merge bodies, per request.
    static std::vector<std::vector<std::string>> names_sent(const Script& s) {
        std::vector<std::vector<std::string>> out;
        for (const Script::Sent& sent : s.sent) {
            auto doc = xml::Document::parse_text(*sent.data);
            std::vector<std::string> names;
            for (xml::Element e = doc->first("FULL_NAME"); e; e = doc->next(e, "FULL_NAME")) names.push_back(e.text());
            out.push_back(names);
        }
        return out;
    }
    const SenderContext context{"1A2B3C4D", "  1", "CP"};
    fs::path m_dir;
    std::map<std::string, std::unique_ptr<dbf::Table>> m_tables;
};

TEST_F(Senders, ContractorsChosenByTheirSourceInBatchesOfTwenty) {
    for (int i = 0; i < 45; ++i)
        add("KONTR", {{"NAZWA", "K" + STRZERO(Decimal(i), 2)},
                      {"ZRODLO", "R"},
                      {"KODPOCZT", "00-001"},
                      {"MIASTO", "Warszawa"},
                      {"ULICA", "Polna"},
                      {"NR_IDENT", "PL 526-000-" + std::to_string(1000 + i)}});
    add("KONTR", {{"NAZWA", "RĘCZNY"}, {"ZRODLO", " "}});
    add("KONTR", {{"NAZWA", "RAZ WYSŁANY"}, {"ZRODLO", "R"}, {"SALSALID", "9"}, {"SALPRGID", "X"}});
    add("KONTR", {{"NAZWA", "ZE SŁUŻBY"}, {"ZRODLO", "S"}, {"SALSALID", "77"}});
    add("KONTR", {{"NAZWA", "ZE SŁUŻBY BEZ ID"}, {"ZRODLO", "S"}});
    add("KONTR", {{"NAZWA", "INNA FIRMA"}, {"ZRODLO", "R"}, {"FIRMA", "  2"}});
    Script s;
    int asked = 0;
    const SendResult r = send_contractors(s.transport(), table("KONTR"), context, [&](const std::vector<std::string>&) {
        ++asked;
        return std::vector<Record>{};
    });
    const auto names = names_sent(s);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].size(), 20u);
    EXPECT_EQ(names[1].size(), 20u);
    EXPECT_EQ(names[2].size(), 6u);
    EXPECT_EQ(names[0][0], "K00") << "name order";
    EXPECT_EQ(names[2].back(), "ZE SŁUŻBY");
    EXPECT_EQ(asked, 0) << "the one without an address has no NIP to ask for";
    EXPECT_EQ(r.sent, 46);
    EXPECT_EQ(r.unsent, 0);
    EXPECT_EQ(send_message(r, "kontrahentów"), "Zakończono wysyłanie kontrahentów");
    EXPECT_NE(s.sent[0].data->find("<VAT_NUMBER>5260001000</VAT_NUMBER>"), std::string::npos);
    EXPECT_NE(s.sent[0].data->find("<CONTRACTOR_PROGRAM_ID>1A2B3C4D-KN-001-000001</CONTRACTOR_PROGRAM_ID>"),
              std::string::npos);
}

TEST_F(Senders, ResultsMatchedByProgramIdAndAFailedBatchIsDropped) {
    std::vector<uint32_t> rows;
    for (int i = 0; i < 45; ++i)
        rows.push_back(add("KONTR", {{"NAZWA", "K" + STRZERO(Decimal(i), 2)},
                                     {"ZRODLO", "R"},
                                     {"KODPOCZT", "1"},
                                     {"MIASTO", "M"},
                                     {"ULICA", "U"},
                                     {"NR_IDENT", i < 2 ? "111" : ""}}));
    Script s;
    s.reply = [&](const Script::Sent& sent) -> Answer {
        if (s.sent.size() == 2) return {500, "Internal Server Error", ""};
        // Each contractor comes back under its program id; the first two
        // share a NIP and come back in the other order.
        auto doc = xml::Document::parse_text(*sent.data);
        std::vector<std::string> ids;
        for (xml::Element e = doc->first("CONTRACTOR_PROGRAM_ID"); e; e = doc->next(e, "CONTRACTOR_PROGRAM_ID"))
            ids.push_back(e.text());
        if (ids.size() > 1 && s.sent.size() == 1) std::swap(ids[0], ids[1]);
        std::string results;
        for (const std::string& id : ids)
            results += "<CONTRACTOR><STATUS>CREATED</STATUS><CONTRACTOR_PROGRAM_ID>" + id +
                       "</CONTRACTOR_PROGRAM_ID><CONTRACTOR_ID>S" + id.substr(id.size() - 2) +
                       "</CONTRACTOR_ID><VAT_NUMBER>111</VAT_NUMBER></CONTRACTOR>";
        return {200, "", "<RESPONSE><STATUS>OK</STATUS><RESULTS>" + results + "</RESULTS></RESPONSE>"};
    };
    const SendResult r = send_contractors(s.transport(), table("KONTR"), context, {});
    EXPECT_EQ(s.sent.size(), 3u);
    EXPECT_EQ(r.sent, 25);
    EXPECT_EQ(r.unsent, 20);
    EXPECT_EQ(send_message(r, "kontrahentów"), "Wysyłanie nie powiodło się - nie wysłano pozycji: 20");
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0], "Błąd połączenia z usługą SaldeoSMART:;Internal Server Error");
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string own = SALROBID("1A2B3C4D", "  1", 2, rows[i]);
        const bool in_failed = i >= 20 && i < 40;
        EXPECT_EQ(field("KONTR", rows[i], "SALPRGID"), in_failed ? "" : own) << i;
        EXPECT_EQ(field("KONTR", rows[i], "SALSALID"), in_failed ? "" : "S" + own.substr(own.size() - 2)) << i;
    }
}

TEST_F(Senders, AddressesFromTheRegisterForAtMostFiveHundred) {
    for (int i = 0; i < 501; ++i)
        add("KONTR",
            {{"NAZWA", "K" + STRZERO(Decimal(i), 3)}, {"ZRODLO", "R"}, {"NR_IDENT", std::to_string(1000000000 + i)}});
    Script s;
    std::vector<size_t> asked;
    const SendResult r =
        send_contractors(s.transport(), table("KONTR"), context, [&](const std::vector<std::string>& nips) {
            asked.push_back(nips.size());
            std::vector<Record> found;
            if (nips.front() == "1000000000")
                found.push_back(Record{{"nip", "1000000000"},
                                       {"zipCode", "90-001"},
                                       {"city", "Łódź"},
                                       {"street", "Piotrkowska"},
                                       {"propertyNumber", "5"},
                                       {"apartmentNumber", ""}});
            return found;
        });
    EXPECT_EQ(r.sent, 500);
    EXPECT_EQ(asked.size(), 25u);
    EXPECT_EQ(asked[0], 20u);
    EXPECT_NE(s.sent[0].data->find("<CITY>Łódź</CITY><POSTCODE>90-001</POSTCODE><STREET>Piotrkowska 5</STREET>"),
              std::string::npos);
    EXPECT_EQ(field("KONTR", 1, "MIASTO"), "Łódź");
    EXPECT_EQ(field("KONTR", 1, "NRBUD"), "5");
    EXPECT_EQ(s.sent.back().data->find("K500"), std::string::npos) << "the 501st is not sent";
}

TEST_F(Senders, DescriptionsAndRegistersKeepOrTakeTheirIds) {
    const uint32_t a = add("TRESC", {{"TRESC", "Sprzedaż towarów"}});
    const uint32_t b = add("TRESC", {{"TRESC", "Zakup"}, {"SALPRGID", "STARY"}});
    add("TRESC", {{"TRESC", "Inna firma"}, {"FIRMA", "  2"}});
    Script s;
    s.reply = [&](const Script::Sent&) -> Answer {
        return {200, "",
                "<RESPONSE><STATUS>OK</STATUS><RESULTS>"
                "<DESCRIPTION><STATUS>MERGED</STATUS><PROGRAM_ID>1A2B3C4D-TR-001-000001</PROGRAM_ID></DESCRIPTION>"
                "<DESCRIPTION><STATUS>MERGED</STATUS><PROGRAM_ID>STARY</PROGRAM_ID></DESCRIPTION>"
                "</RESULTS></RESPONSE>"};
    };
    const SendResult d = send_descriptions(s.transport(), table("TRESC"), context);
    EXPECT_EQ(d.sent, 2);
    EXPECT_EQ(send_message(d, "treści"), "Zakończono wysyłanie treści");
    EXPECT_EQ(field("TRESC", a, "SALPRGID"), "1A2B3C4D-TR-001-000001");
    EXPECT_EQ(field("TRESC", b, "SALPRGID"), "STARY");
    EXPECT_NE(s.sent[0].data->find("<PROGRAM_ID>STARY</PROGRAM_ID><VALUE>Zakup</VALUE>"), std::string::npos);

    const uint32_t k = add("KAT_ZAK", {{"SYMB_REJ", "AB"}, {"OPIS", "Koszty "}});
    Script r;
    r.reply = [&](const Script::Sent&) -> Answer {
        return {200, "",
                "<RESPONSE><STATUS>OK</STATUS><RESULTS><REGISTER><STATUS>CREATED</STATUS>"
                "<PROGRAM_ID>1A2B3C4D-KZ-001-000001</PROGRAM_ID><REGISTER_ID>88</REGISTER_ID></REGISTER>"
                "</RESULTS></RESPONSE>"};
    };
    EXPECT_EQ(send_registers(r.transport(), table("KAT_ZAK"), true, context).sent, 1);
    EXPECT_NE(r.sent[0].data->find("<NAME>KZ-AB - Koszty</NAME>"), std::string::npos);
    EXPECT_EQ(field("KAT_ZAK", k, "SALPRGID"), "1A2B3C4D-KZ-001-000001");
    EXPECT_EQ(field("KAT_ZAK", k, "SALSALID"), "88");

    Script failing;
    failing.answers = {{500, "x", ""}};
    const SendResult f = send_registers(failing.transport(), table("KAT_ZAK"), true, context);
    EXPECT_EQ(f.unsent, 1);
    EXPECT_EQ(send_message(f, "rejestrów"), "Wysyłanie nie powiodło się - nie wysłano pozycji: 1");
}

}  // namespace
}  // namespace tvx::docservice
