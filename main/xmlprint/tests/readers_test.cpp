// The readers of stored documents on small documents.
#include <gtest/gtest.h>

#include "xmlprint/readers.h"

namespace tvx::xmlprint {
namespace {

// A gtest ASSERT needs a function returning void, so the check here is an EXPECT that adds the
// parser's message. The value is taken either way, which makes well-formed text a precondition.
xml::Document parse(std::string_view text) {
    auto d = xml::Document::parse_text(text);
    EXPECT_TRUE(d.ok()) << (d.ok() ? "" : d.error().message);
    return std::move(d).value();
}

// Each oddity here serves a check below: P_10 stands twice, NIP appears under two spellings and
// three values, and one Wiersz lies directly in its group while the other is nested in Grupa. P_11
// is escaped twice: the XML parser turns its character reference into an ampersand and leaves the
// text of a second reference behind.
constexpr std::string_view kDeclaration = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<Deklaracja xmlns="urn:d" xmlns:etd="urn:etd" xmlns:zzu="urn:zzu">
  <Naglowek>
    <KodFormularza kodSystemowy="PIT-4R (13)" wersjaSchemy="1-0E">PIT-4R</KodFormularza>
    <CelZlozenia poz="P_6">2</CelZlozenia>
    <Rok>2024</Rok>
  </Naglowek>
  <Podmiot1 rola="Płatnik">
    <etd:OsobaFizyczna><etd:NIP>5250000000</etd:NIP><etd:Nazwisko>Kowal &amp; Syn</etd:Nazwisko></etd:OsobaFizyczna>
    <etd:AdresZamieszkania><etd:NIP>1111111111</etd:NIP><NIP>2222222222</NIP></etd:AdresZamieszkania>
  </Podmiot1>
  <PozycjeSzczegolowe>
    <P_10>1</P_10><P_11>&#38;lt;</P_11><Wiersz><Lp>1</Lp><Kwota>10.50</Kwota></Wiersz>
    <Grupa><Wiersz><Lp>2</Lp></Wiersz></Grupa><P_10>3</P_10>
  </PozycjeSzczegolowe>
  <zzu:Zalacznik_ORD-ZU><zzu:P_13>Błąd w &#60;kwocie&#62;</zzu:P_13></zzu:Zalacznik_ORD-ZU>
</Deklaracja>)XML";

TEST(Readers, GroupsReadEveryElementBelowThemTheLaterWinning) {
    const auto d = parse(kDeclaration);
    const Record header = EDEKXMLNAGLOWEK(d);
    EXPECT_EQ(header.get("KodFormularza").text(), "PIT-4R");
    // An attribute is stored under the element's name, a colon and its own name.
    EXPECT_EQ(header.get("KodFormularza:kodSystemowy").text(), "PIT-4R (13)");
    EXPECT_EQ(header.get("CelZlozenia:poz").text(), "P_6");
    EXPECT_EQ(header.get("Rok").text(), "2024");

    const Record subject = EDEKXMLPODMIOT1(d);
    EXPECT_TRUE(subject.get("lOsobaFizyczna").logical());
    // Podmiot1 holds etd:NIP twice, first 5250000000 in the person and then 1111111111 in the
    // address. The record has one slot per name, so the later one replaces the earlier.
    EXPECT_EQ(subject.get("etd:NIP").text(), "1111111111") << "the address's element comes later";
    EXPECT_EQ(subject.get("NIP").text(), "2222222222") << "a prefix makes another name";
    EXPECT_EQ(subject.get("etd:Nazwisko").text(), "Kowal & Syn");

    // P_10 is 1 at the start of the group and 3 at its end, after the rows, so 3 is what remains.
    const Record boxes = EDEKXMLGRUPA(d, "PozycjeSzczegolowe");
    EXPECT_EQ(boxes.get("P_10").text(), "3");
    EXPECT_EQ(boxes.get("P_11").text(), "<") << "references resolved once more, as SXML2STR does";
    // The third argument switches the second resolving off, which leaves the text as the XML
    // parser gave it.
    EXPECT_EQ(EDEKXMLGRUPA(d, "PozycjeSzczegolowe", false).get("P_11").text(), "&lt;") << "raw";
    // An absent element leaves no key at all, and an absent group gives an empty record, not an
    // error.
    EXPECT_FALSE(boxes.has("P_12"));
    EXPECT_TRUE(EDEKXMLGRUPA(d, "Brak").empty());
    EXPECT_TRUE(EDEKXMLPODMIOT2(d).empty());

    // Rows are found at any depth below the group and kept in document order: the second one sits
    // inside Grupa. The size is asserted before the rows are indexed.
    const List rows = EDEKXMLGRUPATAB(d, "PozycjeSzczegolowe", "Wiersz");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].record().get("Kwota").text(), "10.50");
    EXPECT_EQ(rows[1].record().get("Lp").text(), "2");
    EXPECT_TRUE(EDEKXMLGRUPATAB(d, "Brak", "Wiersz").empty());

    EXPECT_EQ(EDEKXMLORDZU(d), "Błąd w <kwocie>");
    // A single value looked up in the document comes back raw, unlike the same box read through
    // the group above. With nothing found the result is nil, or the default if one is passed.
    EXPECT_EQ(EDEKXMLPOBIERZWARTOSC(d, "P_11").text(), "&lt;");
    EXPECT_TRUE(EDEKXMLPOBIERZWARTOSC(d, "P_99").is_nil());
    EXPECT_EQ(EDEKXMLPOBIERZWARTOSC(d, "P_99", Value("0")).text(), "0");
    EXPECT_EQ(XMLWARTOSCH(boxes, "P_10").text(), "3");
    EXPECT_EQ(XMLWARTOSCH(boxes, "P_99", Value(0)).number(), Decimal(0));
    // The lookup in a record already read differs from the one in the document: without a default,
    // a missing key gives a text and not nil.
    EXPECT_TRUE(XMLWARTOSCH(boxes, "P_99").is_text());
}

TEST(Readers, APersonElementIsKnownByItsWholeNameUnderAnyPrefix) {
    struct Case {
        std::string person;
        // Three outcomes are needed: true and false are the expected flag, and an empty optional
        // means the flag must not be set at all.
        std::optional<bool> natural;
    };
    // The prefix may be anything or missing, but the rest must match in full and in case: a
    // trailing X or a small first letter makes it an unknown element.
    const Case cases[] = {
        {"OsobaFizyczna", true},         {"etd:OsobaFizyczna", true}, {"tns:OsobaFizyczna", true},
        {"OsobaFizycznaX", {}},          {"etd:OsobaFizycznaX", {}},  {"etd:osobaFizyczna", {}},
        {"etd:OsobaNiefizyczna", false}, {"OsobaNiefizyczna", false}, {"Adres", {}},
    };
    for (const Case& c : cases) {
        const std::string doc = "<D xmlns:etd=\"urn:etd\" xmlns:tns=\"urn:tns\"><Podmiot1><" + c.person +
                                "><etd:NIP>1</etd:NIP></" + c.person + "></Podmiot1></D>";
        const Record subject = EDEKXMLPODMIOT1(parse(doc));
        // This asks whether the optional holds a value, not what the value is, so the false of a
        // non-natural person goes to the else branch.
        if (!c.natural) {
            EXPECT_FALSE(subject.has("lOsobaFizyczna")) << c.person;
        } else {
            EXPECT_EQ(subject.get("lOsobaFizyczna").logical(), *c.natural) << c.person;
        }
        // The NIP is read even where the person element is not recognised, since the group takes
        // in whatever lies below it.
        EXPECT_EQ(subject.get("etd:NIP").text(), "1") << c.person;
    }
    EXPECT_TRUE(EDEKXMLPODMIOT1(parse("<D><Podmiot2/></D>")).empty());
}

TEST(Readers, DatesAreReadWithoutTheirHyphens) {
    const Date march5 = *Date::from_ymd(2024, 3, 5);
    EXPECT_EQ(XML2DATE("2024-03-05"), march5);
    // The default stands in for an empty text. Without one, a blank text means today, while a day
    // that does not exist, such as 30 February, gives an empty date.
    EXPECT_EQ(XML2DATE("", march5), march5);
    EXPECT_EQ(XML2DATE("   "), Date::today());
    EXPECT_TRUE(XML2DATE("2024-02-30").empty());
}

TEST(Readers, AJustifiedCorrectionCarriesItsOrdZu) {
    const auto d = parse(kDeclaration);
    Record hash{{"P_1", "5250000000"}, {"P_2", "REF-1"}, {"P_8_N", "FIRMA"}, {"P_9_N", "Kowal"}};
    // Each entry names a box of the attachment and the key of the main hash that fills it. P_8_N
    // feeds two boxes, ORDZU_5_N1 and ORDZU_8.
    const Record names{{"ORDZU_5_N1", "P_8_N"}, {"ORDZU_8", "P_8_N"}, {"ORDZU_5_N2", "P_9_N"}};
    // CelZlozenia 2 marks a correction, and the document has a justification: both are needed for
    // the attachment to be added.
    add_ordzu(hash, d, Record{{"CelZlozenia", "2"}}, names);
    const Record& o = hash.get("ORDZU").record();
    EXPECT_EQ(o.get("ORDZU_13").text(), "Błąd w <kwocie>");
    EXPECT_EQ(o.get("ORDZU_1_R").text(), "N");
    EXPECT_EQ(o.get("ORDZU_1_N").text(), "5250000000");
    EXPECT_EQ(o.get("ORDZU_3").text(), "REF-1");
    EXPECT_EQ(o.get("ORDZU_8").text(), "FIRMA");
    EXPECT_EQ(o.get("ORDZU_5_N2").text(), "Kowal");
    EXPECT_EQ(o.get("ORDZU_11").text(), "");

    // The copy loses its ORDZU first, because hash already has one and the checks below look for
    // its absence.
    Record declaration = hash;
    declaration.erase("ORDZU");
    add_ordzu(declaration, d, Record{{"CelZlozenia", "1"}}, names);
    EXPECT_FALSE(declaration.has("ORDZU")) << "not a correction";
    // The purpose is a correction again, so the blank justification alone keeps the attachment
    // away. The record is reused, which works because the call before added nothing.
    add_ordzu(declaration, parse("<D><zzu:P_13 xmlns:zzu=\"urn:z\"> </zzu:P_13></D>"), Record{{"CelZlozenia", "2"}},
              names);
    EXPECT_FALSE(declaration.has("ORDZU")) << "an empty justification adds nothing";
}

}  // namespace
}  // namespace tvx::xmlprint
