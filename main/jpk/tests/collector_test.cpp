// The register collector: which boxes a register row fills, both lists,
// the placeholders, the control sums and the company's identification.
#include <gtest/gtest.h>

#include "base/xbase.h"
#include "dbf/tests/fault_probe.h"
#include "jpk/collector.h"
#include "jpk/writers.h"
#include "register_fixture.h"

namespace tvx::jpk::testing {
namespace {

// The text is parsed into an exact decimal, so 13.80 is compared without binary rounding. The
// parse result is dereferenced unchecked, so each literal passed here must be a valid number.
Decimal d(const char* text) { return *Decimal::parse(text); }

// The amount keys of a row ("K_..", "SprzedazVAT_Marza", "ZakupVAT_Marza") as "key=value" text.
std::string amounts(const Record& row) {
    // Keys come out in the record's own order, so an expected text fixes the order of the boxes as
    // well as their values. The rfind at position 0 is a prefix test, which lets "K_45" through
    // but not "KodKrajuNadaniaTIN"; the margin keys are matched by a part of their name instead.
    // Amounts are rounded to two places, so 7 reads as "7.00".
    std::string out;
    for (const auto& [key, value] : row)
        if (key.rfind("K_", 0) == 0 || key.find("VAT_Marza") != std::string::npos)
            out += (out.empty() ? "" : " ") + key + "=" + value.number().round(2).to_string(2);
    return out;
}

// The separator goes in only once some text is there, so a row without amounts at the head of the
// list leaves no trace. An empty result therefore means either no rows or rows that fill no box;
// the row count has to be checked elsewhere.
std::string list_amounts(const Record& hash, const char* list) {
    std::string out;
    for (const Value& v : hash.get(list).list()) out += (out.empty() ? "" : " | ") + amounts(v.record());
    return out;
}

// One posting and the amounts it must leave in the two lists. The fields name only what the case
// is about; the rest of the posting is left to the fixture.
struct Case {
    const char* name;
    bool purchase;
    Record fields;
    const char* sales;      // the sales list's amounts, rows joined by " | "
    const char* purchases;  // the purchase list's
    // Handed to collect as its second argument. One case sets "2", which halves the net of a
    // purchase with OPCJE "P" (100 becomes 50.00) while its tax stays 23.00; with the default "1"
    // the same posting keeps 100.00.
    std::string ks5d = "1";
};

// Each case books a single posting and checks both lists, because a purchase can also fill output
// boxes in the sales list: the WT posting of 100 and 23 appears as K_23 and K_24 there and as K_45
// and K_46 among the purchases.
TEST(Collector, BoxesOfEachRegisterMarking) {
    // Several slots can add up in one box. With SP, the nets 10 and 20 of slots 02 and 12 give
    // K_15=30.00 and their taxes 0.50 and 1 give K_16=1.50. With PN on sales, 100 + 5 + 1 gives
    // K_31=106.00. On a PN purchase the PALIWA and POJAZDY amounts join the output tax, 23 + 2 + 3
    // = 28.00 in K_32V, but not the input tax, which stays 23.00. ZOM22 "M" takes 60 % of both
    // amounts, 60.00 and 13.80.
    const std::vector<Case> cases = {
        {"domestic 0 % and not subject without export",
         false,
         {{"WART00", d("100")}, {"WART08", d("50")}, {"WARTZW", d("7")}},
         "K_10=7.00 K_13=100.00",
         ""},
        {"export outside the EU",
         false,
         {{"EXPORT", "T"}, {"WART08", d("50")}, {"WART00", d("30")}},
         "K_11=50.00 K_22=30.00",
         ""},
        {"export to the EU",
         false,
         {{"EXPORT", "T"}, {"UE", "T"}, {"KRAJ", "DE"}, {"WART08", d("50")}, {"WART00", d("30")}},
         "K_11=50.00 K_12=50.00 K_21=30.00",
         ""},
        {"an EU contractor without export",
         false,
         {{"UE", "T"}, {"KRAJ", "DE"}, {"WART00", d("30")}},
         "K_21=30.00",
         ""},
        // A service of art. 100 ust. 1 pkt 4, which VAT-UE lists in its
        // section E: outside the country and among those services.
        {"a service to an EU taxpayer without export",
         false,
         {{"UE", "T"}, {"KRAJ", "DE"}, {"WART08", d("2000")}},
         "K_11=2000.00 K_12=2000.00",
         ""},
        {"split payment with the rates A to D",
         false,
         {{"SEK_CV7", "SP"},
          {"WART22", d("100")},
          {"VAT22", d("23")},
          {"WART02", d("10")},
          {"VAT02", d("0.50")},
          {"WART12", d("20")},
          {"VAT12", d("1")},
          {"WART07", d("40")}},
         "K_15=30.00 K_16=1.50 K_17=40.00 K_18=0.00 K_19=100.00 K_20=23.00",
         ""},
        {"reverse charge on sales",
         false,
         {{"SEK_CV7", "PN"}, {"WART22", d("100")}, {"VAT22", d("23")}, {"WARTZW", d("5")}, {"WART08", d("1")}},
         "K_31=106.00 K_32V=23.00",
         ""},
        {"the DP boxes",
         false,
         {{"SEK_CV7", "DP"}, {"KOL36", d("1")}, {"KOL37", d("2")}, {"KOL38", d("3")}, {"KOL39", d("4")}},
         "K_36=1.00 K_37=2.00 K_38=3.00 K_39=4.00",
         ""},
        {"another marking fills no box", false, {{"SEK_CV7", "XX"}, {"WART22", d("100")}}, "", ""},
        {"a margin alone is taken", false, {{"VATMARZA", d("12.34")}}, "SprzedazVAT_Marza=12.34", ""},
        {"intra-EU acquisition in both lists",
         true,
         {{"SEK_CV7", "WT"}, {"UE", "T"}, {"KRAJ", "DE"}, {"WART22", d("100")}, {"VAT22", d("23")}},
         "K_23=100.00 K_24=23.00",
         "K_45=100.00 K_46=23.00"},
        {"intra-EU acquisition of fixed assets",
         true,
         {{"SEK_CV7", "WT"}, {"WART22", d("100")}, {"VAT22", d("23")}, {"SP22", "S"}},
         "K_23=100.00 K_24=23.00",
         "K_43=100.00 K_44=23.00"},
        {"the output side only (WS)",
         true,
         {{"SEK_CV7", "WS"}, {"WART22", d("100")}, {"VAT22", d("23")}},
         "K_23=100.00 K_24=23.00",
         ""},
        {"import of services from the EU",
         true,
         {{"SEK_CV7", "IU"}, {"UE", "T"}, {"WART22", d("100")}, {"VAT22", d("23")}},
         "K_29=100.00 K_30=23.00",
         "K_45=100.00 K_46=23.00"},
        {"import of services from outside the EU",
         true,
         {{"SEK_CV7", "US"}, {"WART22", d("100")}, {"VAT22", d("23")}},
         "K_27=100.00 K_28=23.00",
         ""},
        {"no deduction counts in the reverse-charge net only",
         true,
         {{"SEK_CV7", "WT"}, {"WART22", d("100")}, {"VAT22", d("23")}, {"ZOM22", "Z"}},
         "K_23=100.00 K_24=0.00",
         ""},
        {"no deduction on a domestic purchase",
         true,
         {{"WART22", d("100")}, {"VAT22", d("23")}, {"ZOM22", "Z"}},
         "",
         ""},
        {"the company's proportion of 60 %",
         true,
         {{"WART22", d("100")}, {"VAT22", d("23")}, {"ZOM22", "M"}},
         "",
         "K_45=60.00 K_46=13.80"},
        {"a 0 % net by proportion counts whole",
         true,
         {{"WART00", d("100")}, {"SP00", "S"}, {"ZOM00", "M"}},
         "",
         "K_43=100.00 K_44=0.00"},
        {"a taxed slot without tax fills no input box", true, {{"WART07", d("100")}}, "", ""},
        {"a vehicle purchase halved by the ledger option",
         true,
         {{"OPCJE", "P"}, {"WART22", d("100")}, {"VAT22", d("23")}},
         "",
         "K_45=50.00 K_46=23.00",
         "2"},
        {"the vehicle option without the setting",
         true,
         {{"OPCJE", "P"}, {"WART22", d("100")}, {"VAT22", d("23")}},
         "",
         "K_45=100.00 K_46=23.00"},
        {"fuel and vehicle taxes in the reverse-charge tax",
         true,
         {{"SEK_CV7", "PN"}, {"WART22", d("100")}, {"VAT22", d("23")}, {"PALIWA", d("2")}, {"POJAZDY", d("3")}},
         "K_31=100.00 K_32V=28.00",
         "K_45=100.00 K_46=23.00"},
        {"the boxes 47 to 50 and the margin",
         true,
         {{"KOL47", d("1")}, {"KOL48", d("2")}, {"KOL49", d("3")}, {"KOL50", d("4")}, {"VATMARZA", d("5")}},
         "",
         "K_47=1.00 K_48=2.00 K_49=3.00 K_50=4.00 ZakupVAT_Marza=5.00"},
        {"a receipt is not a purchase of the file",
         true,
         {{"RACH", "R"}, {"WART22", d("100")}, {"VAT22", d("23")}},
         "",
         ""},
    };
    // The EXPECT checks let the loop go on to the next case, while the ASSERT on the collection
    // ends the whole test, so one refused collection hides the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case keeps the postings of earlier cases out of the lists.
        RegisterFolder f;
        if (c.purchase) f.purchase(c.fields);
        else f.sale(c.fields);
        // The first argument is the JPK_V7 flag. It matters for the empty lists expected here:
        // without it, a month without purchases gets a placeholder row.
        auto h = f.collect(true, c.ks5d);
        ASSERT_TRUE(h.ok()) << h.error().message;
        EXPECT_EQ(list_amounts(*h, "sprzedaz"), c.sales);
        EXPECT_EQ(list_amounts(*h, "zakup"), c.purchases);
    }
}

TEST(Collector, RowKeysOfSalesAndPurchases) {
    RegisterFolder f;
    // This row covers the text conversions. The leading "#" of the number is dropped, the
    // contractor's number gains its country code, and the comma lists are split and trimmed into
    // one logical key per mark. The entries 14 and x of OPCJE yield no GTU key, though the GTU
    // text keeps the list as it was entered.
    f.sale({{"NUMER", "#FV/7"},
            {"UE", "T"},
            {"KRAJ", "DE"},
            {"NR_IDENT", "123"},
            {"WART00", d("1")},
            {"OPCJE", "1,13,14,x"},
            {"PROCEDUR", "TP, MR_T"},
            {"RODZDOW", "FP"},
            {"SEK_CV7", "SP"}});
    // With KOREKTA set, DATA_ZAP is expected under TerminPlatnosci and DataZaplaty must be absent.
    f.sale({{"NUMER", "FV/8"},
            {"KOREKTA", "Z"},
            {"DATA_ZAP", ymd(2024, 5, 20)},
            {"WART22", d("-100")},
            {"VAT22", d("-23")},
            {"KRAJ", ""}});
    // Booked as a purchase, yet its WT marking also puts it in the sales list. That is why three
    // sales rows are expected from two sales, with this one last.
    f.purchase(
        {{"SEK_CV7", "WT"}, {"TROJSTR", "T"}, {"UE", "T"}, {"KRAJ", "DE"}, {"WART22", d("10")}, {"VAT22", d("2.30")}});
    f.purchase({{"KRAJ", "US"}, {"WART22", d("10")}, {"VAT22", d("2.30")}, {"RODZDOW", "VAT_RR"}});
    auto h = f.collect(true);
    ASSERT_TRUE(h.ok()) << h.error().message;
    const List& sales = h->get("sprzedaz").list();
    // The size is asserted, not just expected, because the rows below are read by position and a
    // shorter list would be indexed past its end.
    ASSERT_EQ(sales.size(), 3u);
    const Record& first = sales[0].record();
    EXPECT_EQ(first.get("DowodSprzedazy").text(), "FV/7");
    EXPECT_EQ(first.get("NrKontrahenta").text(), "DE123");
    EXPECT_EQ(first.get("KodKrajuNadaniaTIN").text(), "DE");
    // None of the fields above sets this date, so the expectation depends on the posting that
    // RegisterFolder fills in. Changing the fixture's dates changes this line too.
    EXPECT_EQ(first.get("DataSprzedazy").date(), ymd(2024, 5, 9));
    EXPECT_TRUE(first.get("GTU_01").logical());
    EXPECT_TRUE(first.get("GTU_13").logical());
    EXPECT_FALSE(first.has("GTU_14"));
    EXPECT_EQ(first.get("GTU").text(), "1,13,14,x");
    EXPECT_TRUE(first.get("TP").logical());
    EXPECT_TRUE(first.get("MR_T").logical());
    EXPECT_EQ(first.get("Procedura").text(), "TP, MR_T");
    EXPECT_TRUE(first.get("MPP").logical());
    const Record& correction = sales[1].record();
    EXPECT_EQ(correction.get("KodKrajuNadaniaTIN").text(), "PL");
    EXPECT_TRUE(correction.get("KorektaPodstawyOpodt").logical());
    EXPECT_EQ(correction.get("TerminPlatnosci").date(), ymd(2024, 5, 20));
    EXPECT_FALSE(correction.has("DataZaplaty"));
    // The triangular acquisition says so in the file as on the printout.
    const Record& acquisition = sales[2].record();
    EXPECT_EQ(acquisition.get("Procedura").text(), "TT_WNT");
    EXPECT_TRUE(acquisition.get("TT_WNT").logical());
    EXPECT_EQ(acquisition.get("TypDokumentu").text(), "");
    const List& purchases = h->get("zakup").list();
    ASSERT_EQ(purchases.size(), 2u);
    // The two purchases show both values of IMP: false for the acquisition from DE, true for the
    // posting with country US.
    EXPECT_FALSE(purchases[0].record().get("IMP").logical());
    EXPECT_TRUE(purchases[1].record().get("IMP").logical());
    EXPECT_EQ(purchases[1].record().get("DokumentZakupu").text(), "VAT_RR");
    EXPECT_EQ(purchases[1].record().get("DataWplywu").date(), ymd(2024, 5, 10));
    // The control sums: FP counts in the row count, not in the tax.
    const Record& ctrl = h->get("SprzedazCtrl").record();
    EXPECT_EQ(ctrl.get("LiczbaWierszySprzedazy").number(), Decimal(3));
    // The correction's -23 and the acquisition's 2.30 make -20.70.
    EXPECT_EQ(ctrl.get("PodatekNalezny").number(), d("-20.70"));
    // Both purchases carry 2.30, giving 4.60. The acquisition's tax thus counts on the output side
    // and on the input side.
    EXPECT_EQ(h->get("ZakupCtrl").record().get("PodatekNaliczony").number(), d("4.60"));
}

// The file runs take the collection packed: the same rows in the same
// order, the same control sums, and so the same document, byte for byte.
TEST(Collector, ThePackedCollectionIsTheHashsRowsAndItsDocument) {
    // The postings are chosen to differ in shape: sales with marks, a correction, DP boxes and a
    // margin alone, then an acquisition, a foreign purchase and a proportional one, so that the
    // packed form has to carry many different sets of keys.
    RegisterFolder f;
    // The name holds a non-ASCII letter and the characters &, < and >, so the final comparison
    // also covers how both ways of writing encode and escape text. The doubled 13 and the empty
    // entry between two commas must not yield a second or an empty key.
    f.sale({{"NUMER", "#FV/7"},
            {"UE", "T"},
            {"KRAJ", "DE"},
            {"NR_IDENT", "123"},
            {"NAZWA", "Kontrahent Spółka z o.o. & S-ka <sp. j.>"},
            {"WART00", d("1")},
            {"OPCJE", "1,13,13,14,x"},
            // Marks named as the row's own keys take their place, as Record::set does.
            {"PROCEDUR", "TP, MR_T,,K_19,MPP"},
            {"WART22", d("100")},
            {"VAT22", d("23")},
            {"SEK_CV7", "SP"}});
    f.sale({{"NUMER", "FV/8"},
            {"KOREKTA", "Z"},
            {"DATA_ZAP", ymd(2024, 5, 20)},
            {"WART22", d("-100")},
            {"VAT22", d("-23")},
            {"DATATRAN", ymd(2024, 5, 2)},
            {"KRAJ", ""}});
    f.sale({{"NUMER", "FV/9"}, {"SEK_CV7", "DP"}, {"KOL36", d("5")}, {"KOL38", d("1")}, {"RODZDOW", "FP"}});
    f.sale({{"NUMER", "FV/10"}, {"VATMARZA", d("7.77")}});
    f.purchase(
        {{"SEK_CV7", "WT"}, {"TROJSTR", "T"}, {"UE", "T"}, {"KRAJ", "DE"}, {"WART22", d("10")}, {"VAT22", d("2.30")}});
    f.purchase({{"KRAJ", "US"}, {"WART22", d("10")}, {"VAT22", d("2.30")}, {"RODZDOW", "VAT_RR"}});
    f.purchase({{"SEK_CV7", "IS"}, {"WART07", d("50")}, {"VAT07", d("4")}, {"ZOM07", "M"}});
    // The flag, the document code and the writer belong together: the flag shapes the collection,
    // the writer turns the full hash into a document, and the code selects the same document for
    // the streamed way.
    struct Kind {
        bool v7;
        const char* code;
        Writer writer;
    };
    for (const Kind& k : {Kind{true, "JPKV7M-2", JPK_V7M_2}, Kind{false, "JPKVAT-3", JPK_VAT3}}) {
        SCOPED_TRACE(k.code);
        auto hash = f.collect(k.v7);
        auto packed = f.collect_packed(k.v7);
        ASSERT_TRUE(hash.ok() && packed.ok());
        // The sources are walked here and again by write_document below, so a packed collection
        // must allow its rows to be read more than once.
        for (const auto& [key, rows] : packed->sources()) {
            std::vector<Record> unpacked;
            ASSERT_TRUE(rows->each([&](const Record& r) -> Status {
                                // Each row is copied out of the callback so that it can be
                                // compared by index once the walk is over. The empty Status
                                // returned means success and lets the walk continue.
                                unpacked.push_back(r);
                                return {};
                            })
                            .ok());
            const List& listed = hash->get(key).list();
            // Equal sizes are a precondition of the loop below, which uses one index for both
            // lists.
            ASSERT_EQ(unpacked.size(), listed.size()) << key;
            for (size_t i = 0; i < unpacked.size(); ++i) EXPECT_EQ(unpacked[i], listed[i].record()) << key << i;
        }
        // Each key once, in the order it came; a mark named as a box or a
        // key of the row replaces its value, as Record::set does.
        std::string keys;
        // Only logical values are written out beside their key; for the others the name is enough.
        // WART22 of 100 would put a number in K_19, but the mark of that name turns it into
        // "K_19=T" in its first position. MPP, which comes both from PROCEDUR and from the SP
        // marking, appears once. The filter on FV/7 keeps the other rows out of the text.
        for (const Value& row : hash->get("sprzedaz").list())
            if (row.record().get("DowodSprzedazy").text() == "FV/7")
                for (const auto& [key, value] : row.record())
                    keys += key + (value.is_logical() ? (value.logical() ? "=T" : "=F") : "") + ",";
        EXPECT_EQ(keys,
                  "K_19=T,K_20,K_21,DowodSprzedazy,DataWystawienia,DataSprzedazy,KodKrajuNadaniaTIN,NrKontrahenta,"
                  "NazwaKontrahenta,AdresKontrahenta,KorektaPodstawyOpodt=F,TypDokumentu,GTU_01=T,GTU_13=T,GTU,"
                  "Procedura,TP=T,MR_T=T,MPP=T,");
        // The hash of the packed collection is the other without its lists.
        EXPECT_EQ(packed->hash.size() + 2, hash->size());
        // This loop walks the full hash, so it would not notice a key that only the packed hash
        // has. The size check before it covers that side.
        for (const auto& [key, value] : *hash)
            if (key != "sprzedaz" && key != "zakup") {
                EXPECT_EQ(packed->hash.get(key), value) << key;
            }
        // The JPK_V7 writer needs the parts it is asked for.
        for (Record* h : {&*hash, &packed->hash}) {
            // Both hashes get the same three values, and only after they have been compared, so
            // the size check above sees them as the collector left them.
            h->set("Rejestry", Value(true));
            h->set("Deklaracja", Value(false));
            h->set("EMail", Value("biuro@alfa.pl"));
        }
        // Here the document comes from the hash with its lists and is returned as one string.
        auto whole = k.writer(*hash);
        ASSERT_TRUE(whole.ok()) << whole.error().message;
        std::string streamed;
        // The same document is built from the hash without lists, with the rows drawn from the
        // sources. It arrives in parts, which are joined in the order received.
        ASSERT_TRUE(write_document(k.code, packed->hash, packed->sources(), [&](std::string_view part) -> Status {
                        streamed += part;
                        return {};
                    }).ok());
        EXPECT_EQ(streamed, *whole);
    }
}

// Of the three sales, the FP one of 2.30 is left out under either flag. With the flag the sum is
// 23 + 2.30 = 25.30; without it only the plain sale's 2.30 remains.
TEST(Collector, OutputTaxSumFollowsEachKind) {
    RegisterFolder f;
    f.sale({{"SEK_CV7", "PN"}, {"WART22", d("100")}, {"VAT22", d("23")}});
    f.sale({{"WART22", d("10")}, {"VAT22", d("2.30")}, {"RODZDOW", "FP"}});
    f.sale({{"WART22", d("10")}, {"VAT22", d("2.30")}});
    // JPK_V7 counts the reverse-charge tax (its K_32); JPK_VAT does not.
    EXPECT_EQ(f.collect(true)->get("SprzedazCtrl").record().get("PodatekNalezny").number(), d("25.30"));
    EXPECT_EQ(f.collect(false)->get("SprzedazCtrl").record().get("PodatekNalezny").number(), d("2.30"));
}

TEST(Collector, PlaceholdersAndOrder) {
    RegisterFolder f;
    // Four sales are booked and two must remain: C belongs to month 6 and D has "-" in DEL. A is
    // added after B and carries DZIEN 30, yet is expected first, so neither the order of adding
    // nor that day field decides the order.
    f.sale({{"NUMER", "B"}, {"DATATRAN", ymd(2024, 5, 20)}, {"WART22", d("1")}});
    f.sale({{"NUMER", "A"}, {"DATATRAN", ymd(2024, 5, 2)}, {"DZIEN", "30"}, {"WART22", d("1")}});
    f.sale({{"MC", " 6"}, {"NUMER", "C"}, {"WART22", d("1")}});
    f.sale({{"DEL", "-"}, {"NUMER", "D"}, {"WART22", d("1")}});
    auto v7 = f.collect(true);
    ASSERT_TRUE(v7.ok());
    ASSERT_EQ(v7->get("sprzedaz").list().size(), 2u);
    EXPECT_EQ(v7->get("sprzedaz").list()[0].record().get("DowodSprzedazy").text(), "A");
    EXPECT_TRUE(v7->get("zakup").list().empty());
    // The period runs over the whole month, from the 1st to the 31st of May, whatever days the
    // postings fall on.
    EXPECT_EQ(v7->get("DataOd").date(), ymd(2024, 5, 1));
    EXPECT_EQ(v7->get("DataDo").date(), ymd(2024, 5, 31));
    // Without the JPK_V7 flag a month without purchases carries "BRAK".
    auto vat = f.collect(false);
    ASSERT_TRUE(vat.ok());
    const List& purchases = vat->get("zakup").list();
    ASSERT_EQ(purchases.size(), 1u);
    EXPECT_EQ(purchases[0].record().get("DowodZakupu").text(), "BRAK");
    EXPECT_EQ(purchases[0].record().get("NrDostawcy").text(), "BRAK");
    // The placeholder's date lies outside the collected month of May, so it is not taken from the
    // period.
    EXPECT_EQ(purchases[0].record().get("DataZakupu").date(), ymd(2024, 6, 3));
    // The placeholder counts as a row in the control sum, which keeps that number in step with the
    // list.
    EXPECT_EQ(vat->get("ZakupCtrl").record().get("LiczbaWierszyZakupow").number(), Decimal(1));
}

// The country code is put in front only for an EU contractor whose number does not already begin
// with it. That check ignores case, and "de123" is returned as entered, not capitalised. Blanks
// around the number and the country are dropped first, so " 123 " with " DE " gives "DE123".
TEST(Collector, NipOfAnEuContractor) {
    struct Row {
        const char *nip, *country;
        bool eu;
        const char* expected;
    };
    for (const Row& r : std::vector<Row>{{"123", "DE", true, "DE123"},
                                         {"de123", "DE", true, "de123"},
                                         {" 123 ", " DE ", true, "DE123"},
                                         {"123", "DE", false, "123"},
                                         {"5260001246", "", true, "5260001246"}})
        EXPECT_EQ(JPK_NIPEU(r.nip, r.eu, r.country), r.expected) << r.nip << " " << r.country;
}

TEST(Collector, CompanyIdentification) {
    RegisterFolder f;
    Record h;
    ASSERT_OKS(company_keys(f.tables(), 1, h));
    EXPECT_EQ(h.get("KodUrzedu").text(), "1471");
    EXPECT_EQ(h.get("NazwaSkr").text(), "Alfa");
    EXPECT_TRUE(h.get("Spolka").logical());
    // The same 60 % by which the ZOM22 "M" case above turns a net of 100 into 60.00.
    EXPECT_EQ(h.get("strusprob").number(), Decimal(60));

    // A natural person: the owner of exactly the name, or the only one whose
    // name begins with it as a word; "Nowak" never picks "Nowakowski".
    f.set_company({{"SPOLKA", false}, {"NAZWISKO", "Nowak"}});
    RegisterFolder::add(f.spolka(), {{"DEL", "+"}, {"FIRMA", "  1"}, {"NAZ_IMIE", "Nowakowski Piotr"}});
    Record none;
    auto refused = company_keys(f.tables(), 1, none);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, kMsgNoOwner);
    RegisterFolder::add(f.spolka(),
                        {{"DEL", "+"}, {"FIRMA", "  1"}, {"NAZ_IMIE", "Nowak Anna"}, {"DATA_UR", ymd(1980, 2, 3)}});
    Record person;
    ASSERT_OKS(company_keys(f.tables(), 1, person));
    EXPECT_EQ(person.get("Nazwisko").text(), "Nowak");
    EXPECT_EQ(person.get("ImiePierwsze").text(), "Anna");
    EXPECT_EQ(person.get("DataUrodzenia").date(), ymd(1980, 2, 3));
    // The comma ends the word just as a space does, so this row matches as well. With two owners
    // to choose from, the call must fail and not take the first.
    RegisterFolder::add(f.spolka(), {{"DEL", "+"}, {"FIRMA", "  1"}, {"NAZ_IMIE", "Nowak, Jan"}});
    Record two;
    EXPECT_FALSE(company_keys(f.tables(), 1, two).ok());

    // Without its tax office nothing is collected.
    f.set_company({{"SPOLKA", true}, {"SKARB", 0}});
    // The refusal of company_keys has to reach the caller of collect with its own code and
    // message.
    auto no_office = f.collect(true);
    ASSERT_FALSE(no_office.ok());
    EXPECT_EQ(no_office.error().code, kErrJpkCompany);
    EXPECT_EQ(no_office.error().message, kMsgNoTaxOffice);
}

// The collector with every read of its tables failing in turn, once and for
// good: the same rows or an error naming the table, never a document twice
// and never an endless walk.  A company row that cannot be read is no
// missing company.
// What the JPK_V7 header needs of the company keys, each gap named by the
// field and the screen that fill it.
TEST(Collector, TheV7SubjectsGapsNameTheirScreenAndField) {
    // The two complete sets write the NIP differently, one with hyphens and one without, and both
    // must be accepted.
    const Record legal{{"Spolka", true}, {"NIP", "526-000-12-46"}, {"PelnaNazwa", "ALFA SP. Z O.O."}};
    const Record person{{"Spolka", false},
                        {"NIP", "5260001246"},
                        {"Nazwisko", "KOWALSKI"},
                        {"ImiePierwsze", "JAN"},
                        {"DataUrodzenia", *Date::from_ymd(1980, 1, 1)}};
    // Each case is a complete set of keys with one value replaced, so the message can only come
    // from that gap. The names differ by kind: PelnaNazwa is tested on the legal set,
    // DataUrodzenia on the person's.
    struct Case {
        Record keys;
        const char* key;
        Value value;
        const char* message;  // "" when complete
    };
    // Shared by the three NIP cases: a blank number, one with only eight digits (526-000-12), and
    // one with ten digits behind a "PL" prefix, which is refused too.
    const char* nip =
        "Plik JPK_V7 wymaga NIP firmy (10 cyfr).;Proszę go wpisać w \"F - Parametry firmy...\" /;"
        "\"F - Informacje o firmie\", pole \"NIP\".";
    const std::vector<Case> cases = {
        {legal, "", Value(), ""},
        {person, "", Value(), ""},
        {legal, "NIP", Value(""), nip},
        {legal, "NIP", Value("526-000-12"), nip},
        {person, "NIP", Value("PL5260001246"), nip},
        {legal, "PelnaNazwa", Value("  "),
         "Plik JPK_V7 wymaga pełnej nazwy firmy.;Proszę ją wpisać na karcie firmy w liście firm,;"
         "pole \"Pełna nazwa firmy\"."},
        {person, "DataUrodzenia", Value(Date()),
         "Plik JPK_V7 wymaga daty urodzenia właściciela KOWALSKI JAN.;Proszę ją wpisać w \"F - Parametry firmy...\" /;"
         "\"W - Informacje o właścicielach firmy\", pole \"Data urodzenia\"."},
    };
    // Taken by value, since the loop body changes the keys and the list itself is const.
    for (Case c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value.text());
        // The two cases without a key leave their set untouched and stand for the complete
        // company.
        if (*c.key) c.keys.set(c.key, c.value);
        const Status s = v7_subject_complete(c.keys);
        // Success is mapped to an empty text, so this one comparison catches a missing refusal, an
        // unwanted one and a wrong message.
        EXPECT_EQ(s.ok() ? std::string() : s.error().message, c.message);
        if (!s.ok()) {
            EXPECT_EQ(s.error().code, kErrJpkCompany);
        }
    }
}

TEST(Collector, AFailedReadIsAnErrorNeverARowTwice) {
    RegisterFolder f;
    f.set_company({{"SPOLKA", false}, {"NAZWISKO", "Nowak"}});
    RegisterFolder::add(f.spolka(), {{"DEL", "+"}, {"FIRMA", "  1"}, {"NAZ_IMIE", "Nowak Anna"}});
    // The day is 1 + i % 28, so it stays within 1 to 28 and repeats: 1 and 29 both fall on day 2,
    // and 28 falls on day 1. STR pads it to two characters. The nets run from 101 to 140 and from
    // 51 to 90, so each row of a register is distinct and a lost or doubled one changes the dump.
    for (int i = 1; i <= 40; ++i) {
        const std::string n = std::to_string(i);
        f.sale({{"NUMER", "FV/" + n},
                {"DZIEN", STR(Decimal(1 + i % 28), 2)},
                {"WART22", Decimal(100 + i)},
                {"VAT22", Decimal(23)}});
        f.purchase({{"NUMER", "FZ/" + n},
                    {"DZIEN", STR(Decimal(1 + i % 28), 2)},
                    {"WART22", Decimal(50 + i)},
                    {"VAT22", Decimal(11)}});
    }
    // The fixture lets go of its tables before the same files are opened again below.
    f.close();
    std::vector<std::unique_ptr<dbf::Table>> open;
    // Opens the tables anew for each run, so a run that failed midway leaves no position or state
    // to the next. The returned struct holds bare pointers; the tables belong to the vector above
    // and stay valid only until the next call clears it.
    auto tables = [&]() -> Result<CollectorTables> {
        open.clear();
        // The order of the aliases must match the positional use of open[0] to open[4] below.
        for (const char* alias : {"FIRMA", "URZEDY", "SPOLKA", "REJS", "REJZ"}) {
            const data::Entry* e = data::DBFZNAJDZTABLICE(alias);
            auto t = TRY(dbf::Table::open(f.folder() / std::string(e->file)));
            TRYV(data::SETIND(*t, alias, {}));
            open.push_back(std::move(t));
        }
        return CollectorTables{open[0].get(), open[1].get(), open[2].get(), open[3].get(), open[4].get()};
    };
    // The creation time and today's date are fixed, so two runs over the same tables differ only
    // by what the failed read caused.
    CollectorSettings s;
    s.created = "2024-06-03T10:11:12";
    s.today = ymd(2024, 6, 3);
    s.year = 2024;
    int refused_company = 0;
    // The probe runs this lambda with failing reads. Opening the tables is inside it, so failures
    // there are covered along with those of the collector.
    const auto counts = dbf::testing::probe_reads("JPK_VAT_DANE", [&]() -> Result<std::string> {
        const CollectorTables t = TRY(tables());
        auto hash = jpk::collect(t, 1, 5, 0, true, s);
        // Checked before the result is moved into TRY on the next line. The company's rows are
        // intact on disk, so this error code could only mean that a failed read passed for an
        // absent row.
        if (!hash.ok() && hash.error().code == kErrJpkCompany) ++refused_company;
        return dbf::testing::dump(Value(TRY(std::move(hash))));
    });
    // Guards against an empty success: if hardly any read went through the probe, the test would
    // have proved nothing.
    EXPECT_GT(counts.reads, 4);
    EXPECT_EQ(refused_company, 0) << "a read error was taken for a missing company or tax office";
}

}  // namespace
}  // namespace tvx::jpk::testing
