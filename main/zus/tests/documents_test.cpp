// The monthly documents built from the scenario's tables: the month's
// selections, the RCA merge of contracts, the amounts to the grosz, the
// agreement of DRA and RCA, and the refusals that leave no document.
#include "zus/errors.h"
#include "zus/tests/kdu_check.h"
#include "zus/tests/scenario.h"

namespace tvx::zus::testing {
namespace {

// Date and program version are fixed, so that the files can be compared with golden bytes; the
// date returns as 2024-04-10 in the documents.
Options xml() { return {Version::Kedu54, ymd(2024, 4, 10), "24.00"}; }
Options kdu() { return {Version::Kedu13, ymd(2024, 4, 10), "24.00"}; }

class Monthly : public ::testing::Test {
protected:
    void SetUp() override { fill_scenario(c); }
    Company c;
};

TEST_F(Monthly, DraCountsDistinctPersonsAndSumsEveryone) {
    const Data march = c.data(3);
    auto dra = ZUSDRA(march, 3, xml());
    ASSERT_TRUE(dra.ok()) << dra.error().message;
    EXPECT_EQ(dra->name, "43029F00.xml");
    // A reference to a person who is not there is no error: the document is still made and the gap
    // is reported as a note.
    ASSERT_EQ(dra->notes.size(), 1u);
    EXPECT_NE(dra->notes[0].find("brak osoby nr 9"), std::string::npos) << dra->notes[0];
    const auto v = xml_values(dra->bytes);
    // The figures can be checked against each other. IV/p1 + IV/p2 is IV/p3, 2576.64 + 1056.00 =
    // 3632.64, and with IV/p19 and IV/p20 added, 286.65 + 220.44, it gives IV/p37, 4139.73. IV/p1
    // is in turn IV/p4 + IV/p7, 1678.72 + 897.92. A change to the scenario's amounts moves several
    // of them together.
    struct Case {
        const char* path;
        const char* want;
    } cases[] = {
        {"KEDU/ZUSDRA/III/p1", "5"},
        {"KEDU/ZUSDRA/III/p3", "1.67"},
        {"KEDU/ZUSDRA/IV/p1", "2576.64"},
        {"KEDU/ZUSDRA/IV/p2", "1056.00"},
        {"KEDU/ZUSDRA/IV/p3", "3632.64"},
        {"KEDU/ZUSDRA/IV/p4", "1678.72"},
        {"KEDU/ZUSDRA/IV/p5", "458.00"},
        {"KEDU/ZUSDRA/IV/p7", "897.92"},
        {"KEDU/ZUSDRA/IV/p8", "598.00"},
        {"KEDU/ZUSDRA/IV/p19", "286.65"},
        {"KEDU/ZUSDRA/IV/p20", "220.44"},
        {"KEDU/ZUSDRA/IV/p22", "286.65"},
        {"KEDU/ZUSDRA/IV/p23", "66.80"},
        {"KEDU/ZUSDRA/IV/p25", "0.00"},
        {"KEDU/ZUSDRA/IV/p26", "153.64"},
        {"KEDU/ZUSDRA/IV/p27", "153.64"},
        {"KEDU/ZUSDRA/IV/p37", "4139.73"},
        {"KEDU/ZUSDRA/VI/p2", "1094.89"},
        {"KEDU/ZUSDRA/VII/p1", "281.75"},
        {"KEDU/ZUSDRA/VII/p2", "7.50"},
        {"KEDU/ZUSDRA/VII/p3", "289.25"},
        {"KEDU/ZUSDRA/II/p1", "1111111111"},
        {"KEDU/ZUSDRA/II/p2", "012345678"},
        {"KEDU/ZUSDRA/II/p4", "1"},
        {"KEDU/ZUSDRA/II/p6", "ALFA &#34;USŁUGI&#34;"},
        {"KEDU/ZUSDRA/II/p7", "KOWALSKI"},
        {"KEDU/ZUSDRA/II/p8", "JAN"},
        {"KEDU/ZUSDRA/XIII/p1", "2024-04-10"},
    };
    // Values are compared as they stand in the file, so the quotes of the company name are
    // expected in their escaped form.
    for (const auto& k : cases) EXPECT_EQ(first_of(v, k.path), k.want) << k.path;
    // 1.3: the insured and the posts.
    auto dra13 = ZUSDRA(c.data(3), 1, kdu());
    ASSERT_TRUE(dra13.ok());
    EXPECT_EQ(dra13->name, "43029P00.kdu");
    // Four insured against five above: variant 1 leaves out the owner whom variant 3 counts. The
    // 1.3 numbers have leading zeros and no decimal point, so the 1.67 of III/p3 is 0167 here.
    EXPECT_NE(dra13->bytes.find("<INN7>\r\n000004\r\n00000150\r\n0\r\n0167\r\n</INN7>"), std::string::npos);
}

TEST_F(Monthly, AprilCountsTheEmployeeHiredInMarchAndNotTheOneWhoLeft) {
    auto dra = ZUSDRA(c.data(4), 1, xml());
    ASSERT_TRUE(dra.ok()) << dra.error().message;
    // The second character of the name follows the month, 3 in March and 4 here; the letter
    // follows the variant, P for DRA 1 and F for DRA 3.
    EXPECT_EQ(dra->name, "44029P00.xml");
    const auto v = xml_values(dra->bytes);
    EXPECT_EQ(first_of(v, "KEDU/ZUSDRA/III/p1"), "2");
    EXPECT_EQ(first_of(v, "KEDU/ZUSDRA/VI/p2"), "414.93");
    EXPECT_TRUE(dra->notes.empty());
    auto rca = ZUSRCA(c.data(4), 1, xml());
    ASSERT_TRUE(rca.ok()) << rca.error().message;
    const auto r = xml_values(rca->bytes);
    EXPECT_EQ(r.count("KEDU/ZUSRCA/III/A/p1"), 2u);
    EXPECT_EQ(first_of(r, "KEDU/ZUSRCA/III/A/p1"), "NOWAK");
}

TEST_F(Monthly, RcaMergesContractsPerPersonAndTitle) {
    // Contract rows come in the order of their first payout: ZIELIŃSKA's
    // first title on 10 March, MAZUR's on 15 March, her second on 25 March.
    auto rca = ZUSRCA(c.data(3), 1, xml());
    ASSERT_TRUE(rca.ok()) << rca.error().message;
    EXPECT_EQ(rca->name, "43028P00.xml");
    const auto v = xml_values(rca->bytes);
    // The values at one path in document order, which relies on a multimap keeping equal keys in
    // the order of insertion. A row without the element would shorten the list instead of leaving
    // a gap.
    auto column = [&](const std::string& path) {
        std::vector<std::string> out;
        auto [a, b] = v.equal_range("KEDU/ZUSRCA/III/" + path);
        for (auto it = a; it != b; ++it) out.push_back(it->second);
        return out;
    };
    using L = std::vector<std::string>;
    // ZIELIŃSKA keeps two rows because she has two titles; their amounts are not added up.
    EXPECT_EQ(column("A/p1"), (L{"NOWAK", "WIŚNIEWSKI", "ZIELIŃSKA", "MAZUR", "ZIELIŃSKA"}));
    EXPECT_EQ(column("A/p3"), (L{"P", "N", "2", "P", "2"}));
    EXPECT_EQ(column("A/p4"), (L{"90010112345", "1112223344", "AB1234567", "85050512345", "AB1234567"}));
    // MAZUR has no pension base but a health base of 300.00 in C/p1, so the social contributions
    // below are 0.00 for him while C/p4 holds 27.00.
    EXPECT_EQ(column("B/p4"), (L{"5000.00", "2500.00", "1500.00", "0.00", "200.00"}));
    EXPECT_EQ(column("B/p5"), (L{"5000.00", "2500.00", "0.00", "0.00", "200.00"}));
    EXPECT_EQ(column("C/p1"), (L{"4314.50", "2157.25", "1331.10", "300.00", "172.58"}));
    EXPECT_EQ(column("C/p4"), (L{"387.93", "194.18", "119.80", "27.00", "15.98"}));
    EXPECT_EQ(column("B/p7"), (L{"488.00", "244.00", "146.40", "0.00", "19.52"}));
    EXPECT_EQ(column("B/p14"), (L{"83.50", "41.75", "25.05", "0.00", "3.34"}));
    // The row total leaves the health contribution out.
    EXPECT_EQ(column("B/p29"), (L{"1582.00", "791.00", "437.85", "0.00", "63.28"}));
    EXPECT_NE(rca->bytes.find("<p3><p1>001</p1><p2>002</p2></p3>"), std::string::npos);
    EXPECT_EQ(first_of(v, "KEDU/ZUSRCA/IV/p1"), "2024-04-10");

    // 1.3: the total with the health contribution, the family allowance.
    auto kdu13 = ZUSRCA(c.data(3), 1, kdu());
    ASSERT_TRUE(kdu13.ok());
    EXPECT_EQ(kdu13->name, "43028P00.kdu");
    // 00196993 is NOWAK's 1582.00 from B/p29 plus the 387.93 from C/p4, 1969.93 in grosze.
    EXPECT_NE(kdu13->bytes.find("\r\n00196993\r\n00\r\n0000000\r\n0000000\r\n00\r\n0000000\r\n00000000\r\n"),
              std::string::npos);
    EXPECT_NE(kdu13->bytes.find("\r\n01\r\n0009500\r\n0000000\r\n00\r\n0000000\r\n00009500\r\n"), std::string::npos);
}

TEST_F(Monthly, DraTotalsEqualTheSumsOfTheRcaRows) {
    // Each pair must cover the same persons: RCA 1 goes with DRA 1, without the owner, and RCA 2
    // with DRA 3, which both include him.
    for (int variant : {1, 2}) {
        auto dra = ZUSDRA(c.data(3), variant == 1 ? 1 : 3, xml());
        auto rca = ZUSRCA(c.data(3), variant, xml());
        ASSERT_TRUE(dra.ok() && rca.ok());
        const auto dv = xml_values(dra->bytes);
        const auto rv = xml_values(rca->bytes);
        auto dra_amount = [&](const char* p) { return *Decimal::parse(first_of(dv, std::string("KEDU/ZUSDRA/") + p)); };
        EXPECT_EQ(dra_amount("IV/p4"), sum_of(rv, "KEDU/ZUSRCA/III/B/p7")) << variant;
        EXPECT_EQ(dra_amount("IV/p5"), sum_of(rv, "KEDU/ZUSRCA/III/B/p8")) << variant;
        EXPECT_EQ(dra_amount("IV/p22"), sum_of(rv, "KEDU/ZUSRCA/III/B/p9")) << variant;
        EXPECT_EQ(dra_amount("IV/p7"), sum_of(rv, "KEDU/ZUSRCA/III/B/p11")) << variant;
        EXPECT_EQ(dra_amount("IV/p8"), sum_of(rv, "KEDU/ZUSRCA/III/B/p12")) << variant;
        // The DRA splits this contribution into two elements where an RCA row has one. With the
        // owner it is 153.64 + 66.80 = 220.44.
        EXPECT_EQ(dra_amount("IV/p26") + dra_amount("IV/p23"), sum_of(rv, "KEDU/ZUSRCA/III/B/p14")) << variant;
        EXPECT_EQ(dra_amount("VI/p2"), sum_of(rv, "KEDU/ZUSRCA/III/C/p4")) << variant;
        EXPECT_EQ(dra_amount("IV/p37"), sum_of(rv, "KEDU/ZUSRCA/III/B/p29")) << variant;
        // The DRA counts persons and the RCA lists rows, so ZIELIŃSKA's second row is taken off: 5
        // - 1 = 4 for variant 1, 6 - 1 = 5 for variant 2.
        EXPECT_EQ(*Decimal::parse(first_of(dv, "KEDU/ZUSDRA/III/p1")),
                  Decimal(static_cast<long long>(rv.count("KEDU/ZUSRCA/III/A/p1") - 1)))
            << "one person has two rows";
    }
}

TEST_F(Monthly, OwnerRowsAndTheOneOwnerDra) {
    auto rca = ZUSRCA(c.data(3), 2, xml());
    ASSERT_TRUE(rca.ok()) << rca.error().message;
    EXPECT_EQ(rca->name, "43028F00.xml");
    const auto v = xml_values(rca->bytes);
    EXPECT_EQ(v.count("KEDU/ZUSRCA/III/A/p1"), 6u);
    EXPECT_NE(rca->bytes.find("<p1>KOWALSKI</p1>\r\n      <p2>JAN</p2>"), std::string::npos);
    EXPECT_EQ(first_of(v, "KEDU/ZUSRCA/III/E/p5"), "true") << "linear tax";
    EXPECT_EQ(first_of(v, "KEDU/ZUSRCA/III/E/p6"), "5000.00");
    EXPECT_EQ(first_of(v, "KEDU/ZUSRCA/III/E/p8"), "350.00");

    // The last argument picks the owner; it returns as 01 at the end of the file name.
    auto one = ZUSDRA(c.data(3), 2, xml(), 1);
    ASSERT_TRUE(one.ok()) << one.error().message;
    EXPECT_EQ(one->name, "43029W01.xml");
    const auto o = xml_values(one->bytes);
    EXPECT_EQ(first_of(o, "KEDU/ZUSDRA/II/p6"), "KOWALSKI JAN MARIA");
    EXPECT_EQ(first_of(o, "KEDU/ZUSDRA/II/p2"), "<none>");
    EXPECT_EQ(first_of(o, "KEDU/ZUSDRA/III/p1"), "1");
    // These are the owner's parts of the full DRA: 780.80 and the others' 897.92 make its IV/p4,
    // 1678.72, and the 1265.60 below with the 2874.13 of the RCA 1 rows makes its IV/p37, 4139.73.
    EXPECT_EQ(first_of(o, "KEDU/ZUSDRA/IV/p1"), "780.80");
    EXPECT_EQ(first_of(o, "KEDU/ZUSDRA/IV/p7"), "0.00");
    EXPECT_EQ(first_of(o, "KEDU/ZUSDRA/IV/p37"), "1265.60");
    EXPECT_EQ(first_of(o, "KEDU/ZUSDRA/X/p2"), "4000.00");
    EXPECT_EQ(first_of(o, "KEDU/ZUSDRA/X/p5"), "3888.89");
    EXPECT_EQ(first_of(o, "KEDU/ZUSDRA/XI/p5"), "true");
}

TEST_F(Monthly, RzaIsAKduAndKedu54HasNone) {
    auto refused = ZUSRZA(c.data(3), 1, xml());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, " Dokumentu ZUS RZA nie ma w KEDU 5.4 - wybierz format pliku 1.3 ");
    auto rza = ZUSRZA(c.data(3), 1, kdu());
    ASSERT_TRUE(rza.ok()) << rza.error().message;
    EXPECT_EQ(rza->name, "4302AF00.kdu");
    // rfind with position 0 can match only at the start, so the DOCTYPE must be the first thing in
    // the file.
    EXPECT_EQ(rza->bytes.rfind("<!DOCTYPE KEDU PUBLIC '-//ZUS//DTD KEDU 1.3//PL'[", 0), 0u);
    // 00035000 is the owner's health contribution of 350.00, the same amount as E/p8 of his RCA
    // row.
    EXPECT_NE(rza->bytes.find("<DORZA>\r\n01032024\r\n0001\r\n00000000\r\n00035000\r\n</DORZA>"), std::string::npos);
    auto one = ZUSRZA(c.data(4), 2, kdu(), 1);
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one->name, "4402AW01.kdu");
    EXPECT_EQ(one->bytes.find("<DDORZA>"), std::string::npos) << "no month row in April";
}

TEST_F(Monthly, EveryVariantInBothVersionsAgainstGoldenBytes) {
    for (const Options& o : {kdu(), xml()}) {
        const bool v13 = o.version == Version::Kedu13;
        const std::string ext = v13 ? ".kdu" : ".xml";
        // The RZA entries are built with kdu() in both passes, since 5.4 refuses that form; both
        // passes therefore compare them with the same .kdu golden file.
        const std::pair<std::string, Result<Document>> docs[] = {
            {"dra1", ZUSDRA(c.data(3), 1, o)},        {"dra2", ZUSDRA(c.data(3), 2, o, 1)},
            {"dra3", ZUSDRA(c.data(3), 3, o)},        {"rca1", ZUSRCA(c.data(3), 1, o)},
            {"rca2", ZUSRCA(c.data(3), 2, o)},        {"rza1", ZUSRZA(c.data(3), 1, kdu())},
            {"rza2", ZUSRZA(c.data(3), 2, kdu(), 1)},
        };
        for (const auto& [what, doc] : docs) {
            ASSERT_TRUE(doc.ok()) << what << ": " << doc.error().message;
            const bool kdu_file = v13 || what.rfind("rza", 0) == 0;
            if (kdu_file) {
                EXPECT_EQ(kdu_problems(doc->bytes), std::vector<std::string>{}) << what;
            }
            expect_golden(doc->bytes, what + (kdu_file ? ".kdu" : ext));
        }
    }
}

TEST(MonthlyRefusals, NoOwnersMissingCardsAndValuesTheFileCannotHold) {
    Company c;
    fill_scenario(c);
    // Taken before BEZKARTY is added below, so the later cases copied from `d` do not meet his
    // missing card.
    Data d = c.data(3);
    Data no_owners = d;
    no_owners.owners.clear();
    auto r = ZUSDRA(no_owners, 1, xml());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, kErrNoOwner);
    EXPECT_EQ(r.error().message, " Proszę wpisać właścicieli firmy w odpowiedniej funkcji ");

    // An employee of March without a March card: RCA 1 refuses, RCA 2 skips him.
    c.person({{"REC_NO", 5},
              {"NAZWISKO", "BEZKARTY"},
              {"IMIE1", "JAN"},
              {"STATUS", "E"},
              {"PESEL", "70010112345"},
              {"DATA_PRZY", ymd(2024, 1, 1)}});
    auto rca = ZUSRCA(c.data(3), 1, kdu());
    ASSERT_FALSE(rca.ok());
    EXPECT_EQ(rca.error().message, "Brak płac. Niemożliwe jest utworzenie prawidłowego pliku dla Płatnika");
    auto rca2 = ZUSRCA(c.data(3), 2, kdu());
    ASSERT_TRUE(rca2.ok());
    EXPECT_EQ(rca2->bytes.find("BEZKARTY"), std::string::npos);

    // A negative XML amount, an amount too wide for 1.3, a row without a title.
    Data bad = d;
    // Tried in 5.4 because a negative amount is refused there, while a 1.3 field can hold a minus
    // sign. The error has to name the person.
    bad.persons[0].card->WAR_PUE = d.persons[0].card->WAR_PUE - Decimal(1000);
    auto neg = ZUSRCA(bad, 1, xml());
    ASSERT_FALSE(neg.ok());
    EXPECT_EQ(neg.error().code, kErrValue);
    EXPECT_NE(neg.error().message.find("NOWAK ANNA"), std::string::npos) << neg.error().message;
    bad = d;
    // 1000000.00 is 100000000 grosze, nine digits for a field of eight; 999999.99 would still fit.
    bad.persons[0].card->PENSJA = Decimal(1000000);
    auto wide = ZUSRCA(bad, 1, kdu());
    ASSERT_FALSE(wide.ok());
    EXPECT_EQ(wide.error().message,
              "NOWAK ANNA: pole podstawa emerytalna i rentowa (DDORCA) - kwota 1000000.00 nie mieści się w 8 znakach");
    bad = d;
    // ZUS_KODTYTULU gives an empty text unless the code has six characters, and this one has five.
    bad.persons[1].card->KOD_TYTU = "01100";
    auto untitled = ZUSRCA(bad, 1, xml());
    ASSERT_FALSE(untitled.ok());
    EXPECT_NE(untitled.error().message.find("WIŚNIEWSKI PIOTR: pole kod tytułu ubezpieczenia"), std::string::npos)
        << untitled.error().message;
    bad = d;
    // 1225 is 35 * 35, the first number that two base-35 digits cannot hold; 1224 is still "YY".
    bad.company.number = 1225;
    auto big = ZUSDRA(bad, 1, kdu());
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(big.error().code, kErrBase35);
}

}  // namespace
}  // namespace tvx::zus::testing
