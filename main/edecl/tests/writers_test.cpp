// The declaration writers' rules, each edge case as the elements it gives.
#include "edecl/declarations.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/tests/testing.h"
#include "sample_declarations.h"

namespace tvx::edecl::testing {
namespace {

// Plain substring search, so spacing, CR LF and nesting inside the sought text must match the
// writer's output exactly. A whole tag such as "<P_7>" can't match P_70, while a bare name such as
// "Zalaczniki" also rules out every longer tag that contains it.
bool has(const std::string& xml, const std::string& element) { return xml.find(element) != std::string::npos; }

// The P_ boxes of the document in their order ("P_10=3").
std::vector<std::string> boxes(const std::string& xml) {
    std::vector<std::string> out;
    // The name must follow "<" directly and end at ">", which skips prefixed boxes (zzu:P_13),
    // boxes with attributes and names with small letters such as P_Da. Full-list comparisons
    // therefore stay free of the attachment's own boxes.
    static const std::regex box("<(P_[0-9A-Z_]+)>([^<]*)</P_");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), box); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str() + "=" + (*it)[2].str());
    return out;
}

// Keeps the boxes whose number lies within from..to, both ends included, in document order.
// Comparing the result with a full list also proves that no other box of the range was written.
std::vector<std::string> boxes_between(const std::string& xml, int from, int to) {
    std::vector<std::string> out;
    for (const std::string& b : boxes(xml)) {
        // Skips "P_" and lets atoi stop at the "=": "P_10=3" gives 10. A box with a letter there,
        // such as P_D70, gives 0 and falls outside the ranges used here.
        const int n = std::atoi(b.c_str() + 2);
        if (n >= from && n <= to) out.push_back(b);
    }
    return out;
}

// Takes both the form and the attachment from test_edition. A test that wants the default edition
// of either one leaves the options out or sets a single field itself.
WriterOptions tested(const std::string& form, const std::string& attachment = "ORD-ZU") {
    WriterOptions o;
    o.form = test_edition(form);
    o.attachment = test_edition(attachment);
    return o;
}

TEST(Writers, AnEmptyPayerReturnStillCarriesItsRequiredBoxes) {
    const std::string xml = *EDEK_PIT4R_13(payer_values());
    std::vector<std::string> expected;
    // The whole list is compared, so besides the zeros in these twelve boxes the test proves that
    // nothing is written before P_146, from P_159 to P_170 or after P_182.
    for (int b = 146; b <= 157; ++b) expected.push_back("P_" + std::to_string(b) + "=0");
    expected.push_back("P_158=2");
    for (int b = 171; b <= 182; ++b) expected.push_back("P_" + std::to_string(b) + "=0");
    EXPECT_EQ(boxes(xml), expected);
    EXPECT_FALSE(has(xml, "<P_7>")) << "a declaration has no kind of correction";
}

TEST(Writers, PayerCellsNegativeAsZeroAndTheMarkedMonths) {
    Record r = payer_values();
    r.set("Z1A03", Value(4));
    r.set("Z1B03", Value(dec("-120.40")));
    // A half is rounded away from the even neighbour here: 1234.50 must give 1235, where rounding
    // half to even would give 1234.
    r.set("Z1303", Value(dec("1234.50")));
    r.set("Z1304", Value(dec("-5")));
    // Month m lands at the first box of its row plus m - 1, so months 3 and 4 are P_186 and P_187
    // in the row from P_184, and P_505 and P_506 in the PIT-8AR row from P_503. Unmarked months
    // get no box at all, unlike the amounts, which are written as 0.
    r.set("APIT48COVID", Value(twelve({3, 4})));
    const std::string xml = *EDEK_PIT4R_13(r);
    EXPECT_TRUE(has(xml, "<P_12>4</P_12>"));
    EXPECT_TRUE(has(xml, "<P_18>0</P_18>")) << "a negative cell is written as 0";
    EXPECT_TRUE(has(xml, "<P_148>1235</P_148>"));
    EXPECT_TRUE(has(xml, "<P_149>0</P_149>"));
    EXPECT_TRUE(has(xml, "<P_173>1235</P_173>"));
    EXPECT_EQ(boxes_between(xml, 184, 195), (std::vector<std::string>{"P_186=1", "P_187=1"}));

    // The same record feeds the second form, which keeps two decimals in the boxes checked below
    // (0.00) where PIT-4R writes whole numbers.
    const std::string pit8ar = *EDEK_PIT8AR_13(r, tested("PIT-8AR"));
    EXPECT_EQ(boxes_between(pit8ar, 503, 514), (std::vector<std::string>{"P_505=1", "P_506=1"}));
    EXPECT_TRUE(has(pit8ar, "<P_466>2</P_466>"));
    EXPECT_TRUE(has(pit8ar, "<P_454>0.00</P_454>"));
    EXPECT_TRUE(has(pit8ar, "<P_479>0.00</P_479>"));
}

TEST(Writers, TheAttachmentGoesOnlyWithAJustifiedCorrection) {
    Record r = payer_values();
    // The reason is set while the record is still a plain declaration, to show that the text alone
    // doesn't bring the attachment. Its line break and angle brackets serve the escaping check
    // further down.
    r.set("TRESC_KOREKTY_PIT4R", Value("Błąd w\r\nkwocie <P_146>"));
    EXPECT_FALSE(has(*EDEK_PIT4R_13(r), "Zalaczniki")) << "a declaration never carries it";
    r.set("ZDEKLKOR", Value("K"));
    r.set("RODZAJ_KOREKTY", Value(2));
    const std::string xml = *EDEK_PIT4R_13(r);
    EXPECT_TRUE(has(xml, "<CelZlozenia poz=\"P_6\">2</CelZlozenia>"));
    // The kind of correction comes before every other box, so front() is enough to find it.
    EXPECT_EQ(boxes(xml).front(), "P_7=2");
    EXPECT_TRUE(has(
        xml,
        "    <zzu:Zalacznik_ORD-ZU xmlns:zzu=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/09/13/eD/ORDZU/\">"));
    // The CR LF pair becomes a single blank, not two, and the angle brackets become numeric
    // character references, so the reason can't break the markup around it.
    EXPECT_TRUE(has(xml, "<zzu:P_13>Błąd w kwocie &#60;P_146&#62;</zzu:P_13>"));
    EXPECT_TRUE(has(xml, "</zzu:Zalacznik_ORD-ZU>\r\n  </Zalaczniki>\r\n</Deklaracja>"));
    // A reason of blanks counts as none: the attachment goes, but the document stays a correction
    // and still writes its kind in P_7.
    r.set("TRESC_KOREKTY_PIT4R", Value("   "));
    r.set("RODZAJ_KOREKTY", Value(1));
    const std::string blank = *EDEK_PIT4R_13(r);
    EXPECT_FALSE(has(blank, "Zalaczniki"));
    EXPECT_EQ(boxes(blank).front(), "P_7=1");
}

TEST(Writers, AFormWithoutItsSchemaIsRefusedByName) {
    struct Case {
        const char* what;
        Result<std::string> result;
        const char* message;
    };
    // No options are passed except where noted below, so each writer looks for the form's default
    // edition. Every result is produced while this array is built, before the first check runs.
    const Case cases[] = {
        {"PIT-8AR", EDEK_PIT8AR_13(payer_values()), "Brak schematu formularza PT-8AR (13) w wersji 1-0E"},
        {"PIT-8AR of 2023", pit_8ar(payer_values()), "Brak schematu formularza PT-8AR (13) w wersji 1-0E"},
        {"VAT-8", EDEK_VAT8_11(vat8_declaration(24), vat_header()),
         "Brak schematu formularza VAT-8 (11) w wersji 1-0E"},
        {"VAT-9M", EDEK_VAT9M_10(vat8_declaration(18), vat_header()),
         "Brak schematu formularza VAT-9M (10) w wersji 1-0E"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.result.ok()) << c.what;
        EXPECT_EQ(c.result.error().code, kErrNoSchema) << c.what;
        // rfind with position 0 matches only at the start, so the text after the expected prefix
        // may vary. The actual message is printed on a mismatch.
        EXPECT_EQ(c.result.error().message.rfind(c.message, 0), 0u) << c.result.error().message;
    }
    // The form in a test's namespace still takes its attachment in the
    // official one, the ORD-ZU (3) 2-0E its form names.
    Record header = vat_header("K");
    // The attachment needs both the correction mark "K" in the header and a reason. The key of the
    // reason differs by form: VAT-8 reads TRESC_KOREKTY_VAT7, PIT-4R reads TRESC_KOREKTY_PIT4R.
    header.set("TRESC_KOREKTY_VAT7", Value("Korekta"));
    // Only the form is replaced; tested() would replace the attachment too and hide the namespace
    // checked below.
    WriterOptions form_only;
    form_only.form = test_edition("VAT-8");
    const auto corrected = EDEK_VAT8_11(vat8_declaration(24), header, form_only);
    ASSERT_TRUE(corrected.ok()) << corrected.error().message;
    EXPECT_TRUE(has(*corrected, "xmlns:zzu=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2018/08/24/eD/ORDZU/\""));
}

// The company data each form is filed with, missing, is named with the
// place where it is filled in, before the schema's own refusal (the office
// codes' list of the whole country) could be shown.
TEST(Writers, MissingCompanyDataIsNamedBeforeTheSchemaSeesIt) {
    // Takes the record by value, so every case changes its own copy and returns it, ready to be
    // passed to a writer inline.
    auto with = [](Record r, std::initializer_list<std::pair<const char*, Value>> changes) {
        for (const auto& [name, value] : changes) r.set(name, value);
        return r;
    };
    Record ift1 = ift1_declaration(false);
    // The office code sits in a nested record, which is taken out, changed and put back under the
    // same key; changing the copy alone would leave the declaration as it was.
    Record ift1_data = ift1.get("Dane").record();
    ift1_data.set("KodUrzedu", Value(""));
    ift1.set("Dane", Value(ift1_data));
    Record ift2 = ift2_declaration();
    Record ift2_firm = ift2.get("Firma").record();
    // Turning the firm into a natural person changes what is required: names are supplied here and
    // the birth date isn't, so the refusal must name the owner, surname first ("Kowalski Jan").
    ift2_firm.set("Spolka", Value(false));
    ift2_firm.set("ImiePierwsze", Value("Jan"));
    ift2_firm.set("Nazwisko", Value("Kowalski"));
    ift2.set("Firma", Value(ift2_firm));
    Record viudo = viudo_declaration();
    // Two blanks instead of an empty string, to show that a name of blanks counts as missing.
    viudo.set("firma", Value(with(viudo.get("firma").record(), {{"PelnaNazwa", Value("  ")}})));
    struct Case {
        const char* what;
        Result<std::string> result;
        const char* message;
    };
    // Each case breaks one requirement and fills in what would be asked for otherwise: the VAT-UE
    // case without a name sets a birth date, so the name is what remains to complain about. An
    // office code of two digits is refused like an empty one.
    const Case cases[] = {
        {"VAT-UE without an office", vat_ue_5(with(vatue_values("2024"), {{"P6A", Value("")}})),
         "Deklaracja VAT-UE (5) wymaga kodu urzędu skarbowego.;Proszę wybrać urząd w \"F - Parametry firmy...\" /;"
         "\"F - Informacje o firmie\", pole \"Urząd Skarbowy\""},
        {"VAT-UEK with a short office code", vat_uek_5(with(vatuek_declaration("2024"), {{"kod_urzedu", Value("14")}})),
         "Deklaracja VAT-UEK (5) wymaga kodu urzędu skarbowego."},
        {"PIT-4R without a NIP", EDEK_PIT4R_13(with(payer_values(), {{"P1", Value("")}})),
         "Deklaracja PIT-4R (13) wymaga NIP firmy (10 cyfr).;Proszę go wpisać w \"F - Parametry firmy...\" /;"
         "\"F - Informacje o firmie\", pole \"NIP\"."},
        {"PIT-11 of a natural person without a birth date",
         EDEK_PIT11_29(with(pit11_values(), {{"P8D", Value(Date())}})),
         "Deklaracja PIT-11 (29) wymaga daty urodzenia właściciela Nowak Jan.;Proszę ją wpisać w \"F - Parametry "
         "firmy...\" /;\"W - Informacje o właścicielach firmy\", pole \"Data urodzenia\"."},
        {"VIU-DO of a legal person without its full name", EDEK_VIUDO_1(viudo, tested("VIU-DO")),
         "Deklaracja VIU-DO (1) wymaga pełnej nazwy firmy."},
        {"IFT-1 without an office", EDEK_IFT1_16(ift1, tested("IFT-1")), "Deklaracja IFT-1 (16) wymaga kodu urzędu"},
        {"IFT-2 of a natural person without a birth date", EDEK_IFT2_10(ift2, false, tested("IFT-2")),
         "Deklaracja IFT-2 (10) wymaga daty urodzenia właściciela Kowalski Jan."},
        {"VAT-UE of a natural person without a name",
         vat_ue_5(with(vatue_values("2024"), {{"SPOLKA_", Value(false)}, {"P11D", Value(day(1970, 1, 2))}})),
         "Deklaracja VAT-UE (5) wymaga imienia i nazwiska właściciela."},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.result.ok()) << c.what;
        // The code differs from kErrNoSchema, which lets a caller tell data the user can fill in
        // from a form that has no schema.
        EXPECT_EQ(c.result.error().code, kErrSubjectIncomplete) << c.what;
        EXPECT_EQ(c.result.error().message.rfind(c.message, 0), 0u) << c.what << ": " << c.result.error().message;
    }
    // The blanks are cut off before the code is judged, so " 1471 " passes as 1471.
    EXPECT_TRUE(vat_ue_5(with(vatue_values("2024"), {{"P6A", Value(" 1471 ")}})).ok()) << "a code typed with blanks";
}

TEST(Writers, Pit8arOfTheYearsBefore2023InItsEdition12) {
    Record r = payer_values("K");
    // The year in P4R picks the edition in pit_8ar: 2022 gives edition 12, and 2023 at the end of
    // this test gives edition 13, which is refused.
    r.set("P4R", Value("2022"));
    r.set("Z203", Value(dec("36.40")));
    // An amount for month 5 with no matching sum set. The expected list has P_14=200 but no P_410,
    // so the sums are taken from the record and not added up by the writer.
    r.set("Z605", Value(dec("200")));
    r.set("Z303", Value(dec("36.40")));
    r.set("Z403", Value(dec("1")));
    r.set("Z503", Value(dec("35.40")));
    r.set("APIT48COVID", Value(twelve({3})));
    r.set("TRESC_KOREKTY_PIT8AR", Value("Korekta"));
    const std::string xml = *pit_8ar(r);
    EXPECT_TRUE(has(xml, "kodSystemowy=\"PT-8AR (12)\""));
    EXPECT_TRUE(has(xml, "<Deklaracja xmlns=\"http://crd.gov.pl/wzor/2022/04/15/11486/\""));
    // Row 1 foreign persons, 6 the small contracts' flat-rate tax (art. 30
    // ust. 1 pkt 5a), 34 the sum, 35 the payer's remuneration, 36 the tax to
    // pay of every month, the deferred month.
    std::vector<std::string> expected = {"P_7=1", "P_14=200", "P_72=36", "P_408=36.40", "P_420=1"};
    // Rows hold twelve boxes from P_10 on, so row r, month m is P_(10 + 12(r - 1) + m - 1): row 6,
    // month 3 is P_72, row 34 is P_408, row 36 is P_432. The tax to pay is written for every
    // month, 0.00 included, while empty cells of the other rows are left out.
    for (int b = 430; b <= 441; ++b) expected.push_back("P_" + std::to_string(b) + (b == 432 ? "=35.40" : "=0.00"));
    expected.push_back("P_444=1");
    // The comparison is exact although this correction carries an attachment, because boxes()
    // passes over the zzu: elements.
    EXPECT_EQ(boxes(xml), expected);
    EXPECT_TRUE(
        has(xml,
            "<zzu:Zalacznik_ORD-ZU xmlns:zzu=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/03/14/eD/ORDZU/\">"));
    r.set("P4R", Value("2023"));
    EXPECT_FALSE(pit_8ar(r).ok()) << "the edition of 2023 has no schema here";
}

TEST(Writers, Pit11NamesTheTaxpayerByNipBeforePesel) {
    Record r = pit11_values();
    // The dashes are dropped on writing, and a NIP that is present replaces the PESEL instead of
    // standing beside it.
    r.set("P29", Value("123-456-32-18"));
    const std::string xml = *EDEK_PIT11_29(r);
    EXPECT_TRUE(has(xml, "<OsobaFizyczna>\r\n      <NIP>1234563218</NIP>\r\n      <ImiePierwsze>Anna</ImiePierwsze>"));
    EXPECT_FALSE(has(xml, "<PESEL>"));
    // Changes the record for one more document; the checks that follow still read xml, written
    // while the NIP was set.
    r.set("P29", Value(""));
    EXPECT_TRUE(has(*EDEK_PIT11_29(r), "<PESEL>80010112345</PESEL>"));
    // Costs above the revenue leave an income of 0.00.
    EXPECT_TRUE(has(xml, "<P_92>0.00</P_92>"));
    EXPECT_TRUE(has(xml, "<P_95>4015.25</P_95>"));
    // The relief of kind "E" with the second kind of revenue.
    EXPECT_EQ(boxes_between(xml, 109, 122), (std::vector<std::string>{"P_114=750.00", "P_115=500.00", "P_116=250.00",
                                                                      "P_119=1", "P_121=2", "P_122=0.00"}));
    EXPECT_TRUE(has(xml, "<P_11>1</P_11>"));
    EXPECT_FALSE(has(xml, "<P_28>")) << "a kind of taxpayer outside 1-4 is left out";
    EXPECT_FALSE(has(xml, "<P_36>")) << "the group of the young is written only for them";
    // The payer's NIP has the etd: prefix and the taxpayer's above has none, so the two persons of
    // one document can't share the same element names.
    EXPECT_TRUE(has(
        xml, "<Podmiot1 rola=\"Płatnik/Składający\">\r\n    <OsobaFizyczna>\r\n      <etd:NIP>7250000026</etd:NIP>"));
}

TEST(Writers, Vat8OmitsAnEmptyEmailAndABlankTelephone) {
    const std::string xml = *EDEK_VAT8_11(vat8_declaration(24), vat_header(), tested("VAT-8"));
    EXPECT_FALSE(has(xml, "<P_28>"));
    EXPECT_FALSE(has(xml, "<P_29>"));
    EXPECT_TRUE(has(xml, "<P_24>1201</P_24>"));
    EXPECT_TRUE(has(xml, "<Miesiac>3</Miesiac>"));
    Record header = vat_header();
    header.set("ZADREMAIL", Value("biuro@alfa.pl"));
    // Blanks around the number are cut off, those inside it are kept. E-mail and telephone are
    // P_22 and P_23 in VAT-9M but P_28 and P_29 in VAT-8.
    header.set("ZDEKLTEL", Value(" 22 123 45 67 "));
    const std::string with = *EDEK_VAT9M_10(vat8_declaration(18), header, tested("VAT-9M"));
    EXPECT_EQ(boxes_between(with, 18, 23),
              (std::vector<std::string>{"P_18=901", "P_22=biuro@alfa.pl", "P_23=22 123 45 67"}));
}

TEST(Writers, EuSalesListsGroupsAndEditions) {
    Record r = vatue_values("2021");
    const std::string xml = *vat_ue_5(r);
    EXPECT_TRUE(has(xml, "kodSystemowy=\"VAT-UE (5)\" wersjaSchemy=\"2-0E\">VAT-UE</KodFormularza>"));
    EXPECT_TRUE(has(xml,
                    "<Grupa1>\r\n      <P_Da>DE</P_Da>\r\n      <P_Db>123456789</P_Db>\r\n      <P_Dc>1235</P_Dc>\r\n"
                    "      <P_Dd>2</P_Dd>"));
    EXPECT_TRUE(has(xml, "<P_Cb>123456789</P_Cb>\r\n      <P_Cd>2</P_Cd>"));
    Record replaced = vatue_values("2021");
    // With a replacing contractor the row gets P_Cc, its country prefix and blank removed ("DE
    // 999" gives 999), and P_Cd is left out even though powrot is "T".
    replaced.set("ASEKCJAF",
                 Value(List{Value(Record{{"kraj", "DE"}, {"nip", "DE1"}, {"nipz", "DE 999"}, {"powrot", "T"}})}));
    const std::string c = *vat_ue_5(replaced);
    EXPECT_TRUE(has(c, "<P_Cc>999</P_Cc>"));
    EXPECT_FALSE(has(c, "<P_Cd>"));
    // An empty list must drop the whole group, not leave an empty Grupa4 element.
    r.set("ASEKCJAF", Value(List{}));
    EXPECT_FALSE(has(*vat_ue_5(r), "Grupa4"));
    // The year also chooses the schema version within the same form: 2020 gives 1-0E, 2021 gives
    // 2-0E.
    EXPECT_TRUE(has(*vat_ue_5(vatue_values("2020"), tested("VAT-UE")), "wersjaSchemy=\"1-0E\""));

    const std::string k = *vat_uek_5(vatuek_declaration("2022"));
    EXPECT_TRUE(has(k, "wersjaSchemy=\"2-1E\""));
    // A row that only adds a contractor has the part after the correction alone.
    EXPECT_TRUE(has(k, "<Grupa1>\r\n      <P_DJa>AT</P_DJa>"));
    // The old values (P_DB.) and the new ones (P_DJ.) stand in one group, the old part first; the
    // search text spans both to fix that order.
    EXPECT_TRUE(has(k, "<P_DBd>1</P_DBd>\r\n      <P_DJa>DE</P_DJa>"));
    EXPECT_TRUE(has(k, "<P_CBb>123456789</P_CBb>\r\n      <P_CBd>1</P_CBd>\r\n      <P_CJa>DE</P_CJa>"));
    EXPECT_TRUE(has(k, "<P_CJc>999999999</P_CJc>"));
    // Edition 4 is called directly, since vat_uek_5 is the entry for the newer one.
    const std::string k4 = *EDEK_VATUEK_4(vatuek_declaration("2020"), tested("VAT-UEK"));
    EXPECT_TRUE(has(k4, "<etd:PelnaNazwa>Alfa Sp. z o.o.</etd:PelnaNazwa>\r\n      <etd:REGON>012345678</etd:REGON>"));
    EXPECT_FALSE(has(k4, "Grupa4")) << "the fourth edition has no call-off stock";
}

TEST(Writers, ViudoSuppliesTotalsAndAnEmptyReturn) {
    WriterOptions o = tested("VIU-DO");
    const std::string xml = *EDEK_VIUDO_1(viudo_declaration(), o);
    EXPECT_TRUE(has(xml, "<dto:VATRate type=\"REDUCED\">7.00</dto:VATRate>"));
    EXPECT_TRUE(has(xml, "<dto:VATRate type=\"STANDARD\">19.00</dto:VATRate>"));
    // The grand total is the sum of the two written totals: 9.50 + 197.00 = 206.50.
    EXPECT_TRUE(has(xml, "<GrandTotalMSIDServices currency=\"EUR\">9.50</GrandTotalMSIDServices>"));
    EXPECT_TRUE(has(xml, "<GrandTotalMSIDGoods currency=\"EUR\">197.00</GrandTotalMSIDGoods>"));
    EXPECT_FALSE(has(xml, "GrandTotalMSEST")) << "totals of nothing are left out";
    EXPECT_TRUE(has(xml, "<GrandTotal currency=\"EUR\">206.50</GrandTotal>\r\n      </Supplies>"));
    // A correction keeps its minus sign, unlike the PIT-4R cells, where a negative becomes 0.
    EXPECT_TRUE(has(xml, "<dto:TotalVATAmountCorrection currency=\"EUR\">-12.30</dto:TotalVATAmountCorrection>"));
    EXPECT_TRUE(has(xml, "<MSCONBalance>\r\n      <MSCONCountryCode>DE</MSCONCountryCode>"));

    Record empty = viudo_declaration();
    // Sections emptied as records, not removed, must vanish from the output together with the
    // country blocks built from them. The period stays as an empty element and the VAT due is
    // still written as 0.00.
    for (const char* s : {"sekcja_c2", "sekcja_c3", "sekcja_c5", "sekcja_c6"}) empty.set(s, Value(Record{}));
    empty.set("okres_do", Value(Date()));
    empty.set("suma_vat", Value(0));
    const std::string nothing = *EDEK_VIUDO_1(empty, o);
    EXPECT_TRUE(has(nothing,
                    "<PozycjeSzczegolowe>\r\n    <Period/>\r\n    <TotalAmountOfVATDue "
                    "currency=\"EUR\">0.00</TotalAmountOfVATDue>"));
    EXPECT_FALSE(has(nothing, "VATReturnMSCON"));
    EXPECT_TRUE(has(nothing, "</TotalAmountOfVATDue>\r\n  </PozycjeSzczegolowe>\r\n  <Pouczenie1>"));
    EXPECT_TRUE(has(nothing, "</Pouczenie2>\r\n</Deklaracja>"));
}

TEST(Writers, IftRowsBoxesAndDates) {
    const std::string ift2 = *EDEK_IFT2_10(ift2_declaration(), false, tested("IFT-2"));
    // Row 5 at P_32 + 4 x 4; row 7 with a rate alone is left out.
    EXPECT_EQ(boxes_between(ift2, 32, 118), (std::vector<std::string>{"P_48=0", "P_49=1000", "P_50=20.00", "P_51=200",
                                                                      "P_117=2025-01-15", "P_118=2025-02-28"}));
    Record nine = ift2_declaration();
    // One amount is enough to have the row written: row 9 starts at P_32 + 8 x 4 = P_64, and its
    // three unset boxes are filled with zeros, the rate with two decimals.
    nine.set("D9G", Value(5));
    EXPECT_EQ(boxes_between(*EDEK_IFT2_10(nine, false, tested("IFT-2")), 64, 67),
              (std::vector<std::string>{"P_64=0", "P_65=0", "P_66=0.00", "P_67=5"}));
    // The flag chooses the annual form, and the edition in the options has to go with it: IFT-2R
    // for true, IFT-2 for false. P_117 is then left out and P_118 stays.
    const std::string annual = *EDEK_IFT2_10(ift2_declaration(), true, tested("IFT-2R"));
    EXPECT_EQ(boxes_between(annual, 68, 118), (std::vector<std::string>{"P_73=1000", "P_79=200", "P_109=1000",
                                                                        "P_115=200", "P_116=12", "P_118=2025-02-28"}));
    EXPECT_TRUE(has(annual, "kodSystemowy=\"IFT-2R (10)\""));
    EXPECT_TRUE(has(ift2, "<etd:PelnaNazwa xmlns:etd=\"urn:test:etd\">Acme Corporation Ltd</etd:PelnaNazwa>"));

    const std::string ift1 = *EDEK_IFT1_16(ift1_declaration(false), tested("IFT-1"));
    EXPECT_TRUE(
        has(ift1, "<P_D>\r\n      <P_D70>0.00</P_D70>\r\n      <P_D71>12000.00</P_D71>\r\n      <P_D72>20.00</P_D72>"));
    EXPECT_TRUE(has(ift1, "<P_74>2025-01-20</P_74>\r\n    <P_75>2025-01-25</P_75>"));
    // This writer takes no flag as IFT-2 does; the annual form comes with the declaration and the
    // matching edition.
    const std::string ift1r = *EDEK_IFT1_16(ift1_declaration(true), tested("IFT-1R"));
    EXPECT_FALSE(has(ift1r, "<P_74>")) << "the annual form has no filing date";
    EXPECT_TRUE(has(ift1r, "kodSystemowy=\"IFT-1R (16)\""));
    EXPECT_TRUE(has(ift1r, "<OkresOd poz=\"P_4\">2024-01-01</OkresOd>"));
}

TEST(Writers, TheDocumentFormatByteForByte) {
    Record r = payer_values();
    r.set("SPOLKA_", Value(false));
    // The surname is what stands before the comma and the first name is the first word after it;
    // "Maria" doesn't appear in the expected header.
    r.set("P8N", Value("Kowalski, Jan Maria"));
    r.set("P8D", Value(day(1970, 3, 5)));
    const std::string xml = *EDEK_PIT4R_13(r);
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Deklaracja xmlns=\"http://crd.gov.pl/wzor/2023/11/07/12978/\" "
        "xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/09/13/eD/DefinicjeTypy/\">\r\n"
        "  <Naglowek>\r\n"
        "    <KodFormularza kodPodatku=\"PIT\" kodSystemowy=\"PIT-4R (13)\" rodzajZobowiazania=\"P\" "
        "wersjaSchemy=\"1-0E\">PIT-4R</KodFormularza>\r\n"
        "    <WariantFormularza>13</WariantFormularza>\r\n"
        "    <CelZlozenia poz=\"P_6\">1</CelZlozenia>\r\n"
        "    <Rok>2024</Rok>\r\n"
        "    <KodUrzedu>1471</KodUrzedu>\r\n"
        "  </Naglowek>\r\n"
        "  <Podmiot1 rola=\"Płatnik\">\r\n"
        "    <OsobaFizyczna>\r\n"
        "      <etd:NIP>5260250274</etd:NIP>\r\n"
        "      <etd:ImiePierwsze>Jan</etd:ImiePierwsze>\r\n"
        "      <etd:Nazwisko>Kowalski</etd:Nazwisko>\r\n"
        "      <etd:DataUrodzenia>1970-03-05</etd:DataUrodzenia>\r\n"
        "    </OsobaFizyczna>\r\n"
        "  </Podmiot1>\r\n"
        "  <PozycjeSzczegolowe>\r\n"
        "    <P_146>0</P_146>\r\n";
    EXPECT_EQ(xml.substr(0, head.size()), head);
    const std::string tail =
        "    <P_182>0</P_182>\r\n  </PozycjeSzczegolowe>\r\n  <Pouczenia>1</Pouczenia>\r\n</Deklaracja>";
    // Guards the subtraction below: on a document shorter than the tail the unsigned difference
    // would wrap and substr would throw.
    ASSERT_GE(xml.size(), tail.size());
    EXPECT_EQ(xml.substr(xml.size() - tail.size()), tail) << "no line end after the root";
    // The first LF must directly follow the first CR. If the document had neither, npos would be
    // compared with npos + 1 and the check would fail as well.
    EXPECT_EQ(xml.find('\n'), xml.find("\r\n") + 1) << "every line ends with CR LF";
    // Equal counts catch a later line that ends with LF or CR alone.
    EXPECT_EQ(std::count(xml.begin(), xml.end(), '\n'), std::count(xml.begin(), xml.end(), '\r'));

    // A company's name through the escaping, the attributes of the legal person.
    const std::string company = *EDEK_PIT4R_13(payer_values());
    // The legal person's elements have no etd: prefix, while the natural person's above do. Quotes
    // and the ampersand are written as numeric references, &#34; and &#38;, not as named ones.
    EXPECT_TRUE(has(company,
                    "<OsobaNiefizyczna>\r\n      <NIP>5260250274</NIP>\r\n"
                    "      <PelnaNazwa>Zakład &#34;Alfa&#34; &#38; Syn Sp. z o.o.</PelnaNazwa>"));
}

}  // namespace
}  // namespace tvx::edecl::testing
