// The registration documents from the scenario's tables: names, payers,
// the owner's and the employee's ZUA, the empty family blocks, ZPA and ZFA,
// and the refusals; each checked for its structure and against golden bytes.
#include "zus/errors.h"
#include "zus/tests/kdu_check.h"
#include "zus/tests/scenario.h"

namespace tvx::zus::testing {
namespace {

// The date is fixed, so the golden bytes do not change with the day of the run.
Options kdu() { return {Version::Kedu13, ymd(2024, 4, 10), "24.00"}; }

// Document bytes are ISO 8859-2 and the literals in these tests UTF-8, so Polish letters match
// only after this conversion.
std::string lines_of(const std::string& bytes) { return to_utf8(bytes, CodePage::Iso88592); }

TEST(Registration, DocumentsOfASoleProprietor) {
    Company c;
    fill_scenario(c);
    const Data d = c.data(1);
    // Each case keeps the Result, so a refusal is reported with its label. In the calls the second
    // argument chooses the subject: for ZUA, ZCZA and ZCNA 1 gives P and 2 gives W, for ZFA 1
    // gives F and 2 gives W. Later checks pick cases by index, so the order of the rows matters.
    struct Case {
        const char* what;
        Result<Document> doc;
        const char* name;
        const char* golden;
    } cases[] = {
        {"ZUA owner", ZUSZUA(d, 2, 1, kdu()), "40021W01.kdu", "zua_owner.kdu"},
        {"ZUA employee", ZUSZUA(d, 1, 2, kdu()), "40021P02.kdu", "zua_employee.kdu"},
        {"ZCZA employee", ZUSZCZA(d, 1, 1, kdu()), "40022P01.kdu", "zcza_employee.kdu"},
        {"ZCNA owner", ZUSZCNA(d, 2, 1, kdu()), "40023W01.kdu", "zcna_owner.kdu"},
        {"ZFA company", ZUSZFA(d, 1, 0, kdu()), "40025F01.kdu", "zfa_company.kdu"},
        {"ZFA owner", ZUSZFA(d, 2, 1, kdu()), "40025W01.kdu", "zfa_owner.kdu"},
    };
    for (auto& k : cases) {
        // ASSERT, since the lines after it dereference the document.
        ASSERT_TRUE(k.doc.ok()) << k.what << ": " << k.doc.error().message;
        EXPECT_EQ(k.doc->name, k.name) << k.what;
        // Comparing with an empty list prints the problems found, which says more than a
        // difference in golden bytes.
        EXPECT_EQ(kdu_problems(k.doc->bytes), std::vector<std::string>{}) << k.what;
        expect_golden(k.doc->bytes, k.golden);
    }
    // The owner's ZUA: the owner as payer with the company's REGON and short
    // name; working time six blanks, the sickness flag empty.
    const std::string owner = lines_of(cases[0].doc->bytes);
    // The nine-digit number is padded with five blanks to 14 places, and the lines must follow
    // each other exactly as listed.
    EXPECT_NE(owner.find("<DIPL>\r\n1111111111\r\n012345678     \r\n80010112345\r\n1\r\nABC123456"), std::string::npos);
    // The short name and its 27 blanks fill a field of 31; the surname must start on the very next
    // line.
    EXPECT_NE(owner.find("\r\nALFA" + std::string(27, ' ') + "\r\nKOWALSKI"), std::string::npos);
    EXPECT_NE(owner.find("<DOWP>\r\n      \r\n        \r\nX\r\nX\r\n \r\nX\r\n</DOWP>"), std::string::npos);
    EXPECT_NE(owner.find("<DEOZ>\r\nMARIA"), std::string::npos);
    // The employee's: the health fund of the first card, the working time.
    const std::string employee = lines_of(cases[1].doc->bytes);
    EXPECT_NE(employee.find("<DOKC>\r\n   \r\n" + std::string(23, ' ')), std::string::npos)
        << "PIOTR's card has no fund: its code is blanks of its width";
    // The person of record 1, whose card does name a fund, is the counterpart of the case above.
    const std::string anna = lines_of(ZUSZUA(c.data(1), 1, 1, kdu())->bytes);
    // The fund's name, 15 characters, is padded to 23.
    EXPECT_NE(anna.find("<DOKC>\r\n07R\r\nMAZOWIECKA RKCH        \r\n"), std::string::npos);
    EXPECT_NE(anna.find("<DOWP>\r\n001001\r\n"), std::string::npos);
    // ZCNA of a sole proprietor's owner: no REGON, the whole name.
    const std::string zcna = lines_of(cases[3].doc->bytes);
    // Fourteen blanks keep the place of the absent number, so the fields after it do not shift.
    EXPECT_NE(zcna.find("<DIPL>\r\n1111111111\r\n" + std::string(14, ' ')), std::string::npos);
    EXPECT_NE(zcna.find("KOWALSKI JAN MARIA"), std::string::npos);
    // ZFA "Firma jednoosobowa": the company's address, the owner's as VII.
    const std::string zfa = lines_of(cases[4].doc->bytes);
    EXPECT_NE(zfa.find("<PPDB>\r\n11\r\nKRS0001        \r\nSĄD REJONOWY"), std::string::npos);
    // The second date is the floor set by foundation_date, the last day of 1998.
    EXPECT_NE(zfa.find("03022001\r\n31121998\r\n</PPDB>"), std::string::npos);
    EXPECT_NE(zfa.find("<ASPL>\r\n00950\r\nWARSZAWA"), std::string::npos);
    EXPECT_NE(zfa.find("<ASZP>\r\n90001\r\nŁÓDŹ"), std::string::npos);
    // ZPA of a company that is not a partnership.
    auto zpa = ZUSZPA(d, kdu());
    // The refusal must be certain before error() is read.
    ASSERT_FALSE(zpa.ok());
    EXPECT_EQ(zpa.error().message, "Firma nie jest spółką");
}

TEST(Registration, APartnershipsPayerDocuments) {
    Company c;
    // The flag turns the scenario's company into a partnership, the case in which ZPA is accepted.
    fill_scenario(c, true);
    const Data d = c.data(1);
    auto zpa = ZUSZPA(d, kdu());
    ASSERT_TRUE(zpa.ok()) << zpa.error().message;
    EXPECT_EQ(zpa->name, "40024F02.kdu");
    EXPECT_EQ(kdu_problems(zpa->bytes), std::vector<std::string>{});
    expect_golden(zpa->bytes, "zpa.kdu");
    const std::string text = lines_of(zpa->bytes);
    EXPECT_NE(text.find("<DAIP>\r\n5260001246\r\n012345678     \r\nALFA" + std::string(27, ' ') + "\r\n"),
              std::string::npos)
        << "NAZWA_SKR padded to 31";
    // The founding date closes the block, again written as the last day of 1998.
    EXPECT_NE(text.find("31121998\r\n</DAPL>"), std::string::npos);
    // The account number with its blanks has 32 characters and is padded to 36; the one-character
    // field after it is empty.
    EXPECT_NE(text.find("<DORB>\r\n12 1020 1234 0000 1111 2222 3333    \r\n \r\n</DORB>"), std::string::npos);
    // A partner's ZUA names the partnership as payer; the partner's ZFA no REGON.
    const std::string zua = lines_of(ZUSZUA(d, 2, 1, kdu())->bytes);
    // With the partnership as payer the personal fields stay blank: eleven places and then one.
    EXPECT_NE(zua.find("<DIPL>\r\n5260001246\r\n012345678     \r\n           \r\n \r\n"), std::string::npos);
    const std::string zfa = lines_of(ZUSZFA(d, 2, 1, kdu())->bytes);
    EXPECT_NE(zfa.find("<DIPL>\r\n1111111111\r\n" + std::string(14, ' ')), std::string::npos);

    // No registration authorities: ZPA and ZFA are refused.
    Data none = d;
    none.authorities = false;
    // Both documents must be refused with the same message, including its leading and trailing
    // blanks.
    for (auto r : {ZUSZPA(none, kdu()), ZUSZFA(none, 1, 0, kdu())}) {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, " Najpierw wprowadź informacje o Organach Rejestrowych ");
    }
}

TEST(Blocks, GoldenLinesOfEachVersion) {
    // Brackets show where each line ends, so padding blanks are visible in the expected text. An
    // empty result means that the block wrote no line at all.
    auto lines = [](Version v, const char* name, const std::vector<Value>& args) {
        Kedu k(v, Form::DRA, ymd(2024, 3, 5), "24.00");
        block(k, name, args);
        std::string s;
        for (const auto& l : k.lines()) s += "[" + l + "]";
        return s;
    };
    // Nine values for a block of twelve fields; the last three, of widths 16, 16 and 2, come out
    // blank in 1.3.
    const std::vector<Value> dipl = {Value("526-000-12-46"), Value("01-2345678-90"), Value(""),      Value("D"),
                                     Value("ABC123"),        Value("FIRMA"),         Value("NOWAK"), Value("ANNA"),
                                     Value(Date())};
    // Numbers lose their separators, D becomes 1, and the empty third value and empty date leave
    // gaps at p3 and p9 instead of empty elements.
    EXPECT_EQ(lines(Version::Kedu54, "DIPL", dipl),
              "[  <II>][    <p1>5260001246</p1>][    <p2>012345678</p2>][    <p4>1</p4>][    <p5>ABC123</p5>]"
              "[    <p6>FIRMA</p6>][    <p7>NOWAK</p7>][    <p8>ANNA</p8>][  </II>]");
    EXPECT_EQ(lines(Version::Kedu13, "DIPL", dipl),
              "[<DIPL>][5260001246][012345678     ][           ][1][ABC123   ][FIRMA" + std::string(26, ' ') +
                  "][NOWAK" + std::string(26, ' ') + "][ANNA" + std::string(18, ' ') + "][        ][" +
                  std::string(16, ' ') + "][" + std::string(16, ' ') + "][  ][</DIPL>]");
    // With all values empty 5.4 drops the whole section, while 1.3 below still writes its five
    // fields as blanks.
    EXPECT_EQ(lines(Version::Kedu54, "DDDU", {Value(""), Value(Decimal()), Value(Decimal())}), "");
    EXPECT_EQ(lines(Version::Kedu13, "DDDU", {Value(""), Value(Decimal()), Value(Decimal())}),
              "[<DDDU>][      ][          ][          ][          ][ ][</DDDU>]");
    // 4000 becomes 0000400000 and fills three amount fields. The third argument, 3888.89, does not
    // appear in the 1.3 lines.
    EXPECT_EQ(lines(Version::Kedu13, "DDDU", {Value("051000"), Value(d("4000")), Value(d("3888.89"))}),
              "[<DDDU>][051000][0000400000][0000400000][0000400000][ ][</DDDU>]");
    // The date gives only its month here, as 2024-03 after the number 01, and the section stands
    // on one line.
    EXPECT_EQ(lines(Version::Kedu54, "DADRA", {Value("6"), Value(ymd(2024, 3, 1))}),
              "[  <I><p1>6</p1><p2><p1>01</p1><p2>2024-03</p2></p2></I>]");
    EXPECT_EQ(lines(Version::Kedu13, "DADRA", {Value("6"), Value(ymd(2024, 3, 1))}),
              "[<DADRA>][6][01032024][        ][      ][            ][</DADRA>]");
    EXPECT_EQ(lines(Version::Kedu54, "ZWDRA", {}), "");
    // Empty amounts in this block are zeros, whereas those of DDDU above are blanks.
    EXPECT_EQ(lines(Version::Kedu13, "ZWDRA", {}),
              "[<ZWDRA>][0000000000][0000000000][0000000000][0000000000][00000000000][</ZWDRA>]");
    // A code without a known name is kept as given and its name field left blank; a known one, as
    // in the next check, brings its name.
    EXPECT_EQ(lines(Version::Kedu13, "DOKC", {Value("99X")}),
              "[<DOKC>][99X][" + std::string(23, ' ') + "][        ][</DOKC>]");
    EXPECT_EQ(lines(Version::Kedu13, "DOKC", {Value("01R")}),
              "[<DOKC>][01R][DOLNOŚLĄSKA RKCH       ][        ][</DOKC>]");
    // One value fills p2, p5 and p7 in 5.4. In 1.3 it goes to the first and the last field, ten
    // and eleven places wide.
    EXPECT_EQ(lines(Version::Kedu54, "ZSDRA", {Value(d("12.30"))}),
              "[  <VI>][    <p2>12.30</p2>][    <p5>12.30</p5>][    <p7>12.30</p7>][  </VI>]");
    EXPECT_EQ(lines(Version::Kedu13, "ZSDRA", {Value(d("12.30"))}),
              "[<ZSDRA>][0000001230][0000000000][0000000000][00000001230][</ZSDRA>]");
    EXPECT_EQ(lines(Version::Kedu54, "ASZP", std::vector<Value>(9, Value(""))), "");
    // Slash, comma and quotes turn into blanks one for one, so the eight characters stay eight and
    // 54 blanks fill the field of 62.
    EXPECT_EQ(lines(Version::Kedu13, "DAPL",
                    {Value("A/B, \"C\""), Value(ymd(2001, 2, 3)), Value("KRS1"), Value("SĄD"), Value(ymd(1995, 5, 1))}),
              "[<DAPL>][A B   C " + std::string(54, ' ') + "][ ][X][" + std::string(31, ' ') + "][X][03022001][KRS1" +
                  std::string(11, ' ') + "][SĄD" + std::string(69, ' ') + "][        ][31121998][</DAPL>]");
    // The registration blocks in 5.4: the sections of the schema, empty
    // values left out, the "X" marks as true.
    EXPECT_EQ(lines(Version::Kedu54, "DAU",
                    {Value("90010112345"), Value(""), Value("D"), Value("ABC123456"), Value("NOWAK"), Value("ANNA"),
                     Value(ymd(1990, 1, 1))}),
              "[  <III>][    <p1>90010112345</p1>][    <p3>1</p3>][    <p4>ABC123456</p4>][    <p5>NOWAK</p5>]"
              "[    <p6>ANNA</p6>][    <p7>1990-01-01</p7>][  </III>]");
    // The working time leaves no element in 5.4, and the empty fourth value is the gap between p3
    // and p5.
    EXPECT_EQ(lines(Version::Kedu54, "DOWP", {Value("001001"), Value("X"), Value("X"), Value(""), Value("X")}),
              "[  <VI>][    <p2>true</p2>][    <p3>true</p3>][    <p5>true</p5>][  </VI>]");
    // The same values as in the 1.3 check above: the name loses its trailing blank, marks become
    // true, and dates run from year to day.
    EXPECT_EQ(lines(Version::Kedu54, "DAPL",
                    {Value("A/B, \"C\""), Value(ymd(2001, 2, 3)), Value("KRS1"), Value("SĄD"), Value(ymd(1995, 5, 1))}),
              "[  <III>][    <p1>A B   C</p1>][    <p3>true</p3>][    <p5>true</p5>][    <p6>2001-02-03</p6>]"
              "[    <p7>KRS1</p7>][    <p8>SĄD</p8>][    <p9>1998-12-31</p9>][  </III>]");
    // The second value alone does not open the section when the first is empty.
    EXPECT_EQ(lines(Version::Kedu54, "DORB", {Value(""), Value("V")}), "");
    // Even a known fund code writes nothing in 5.4.
    EXPECT_EQ(lines(Version::Kedu54, "DOKC", {Value("07R")}), "");
    Kedu no_title(Version::Kedu54, Form::ZUA, ymd(2024, 3, 5), "24.00");
    // Four characters cannot be split into the three parts of the title. block() reports nothing
    // itself; the error is seen when the bytes are asked for.
    block(no_title, "TYUB", {Value("0110")});
    EXPECT_FALSE(no_title.bytes().ok()) << "KEDU 5.4 requires the six-character title";
    Kedu unknown(Version::Kedu13, Form::DRA, ymd(2024, 3, 5), "24.00");
    // An unknown block name is an error too, so a misspelt one cannot quietly leave a section out.
    block(unknown, "XYZ", {});
    EXPECT_FALSE(unknown.bytes().ok());
}

}  // namespace
}  // namespace tvx::zus::testing
