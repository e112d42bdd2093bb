// The editor's model: the writers' documents opened and saved unchanged and
// valid, the kinds recognised (and the ones it does not edit named), and
// the values it refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "jpk/collector.h"
#include "jpk/tests/sample_hashes.h"
#include "jpk/tests/schema_validation.h"
#include "jpk/writers.h"
#include "model/kinds.h"

namespace tvx::jpkeditor {
namespace {

using jpk::testing::joined;
using jpk::testing::validate;

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The writers' fixture with its control sums as the file's rows give them
// (a JPK_VAT file knows no "FP" rows: each one it holds counts).
Record vat_hash() {
    Record h = jpk::testing::vat_hash();
    List sales = h.get("sprzedaz").list();
    for (Value& v : sales) v.record().set("TypDokumentu", Value(""));
    h.set("sprzedaz", Value(std::move(sales)));
    jpk::vat_control_sums(h, false);
    return h;
}

struct RoundTrip {
    const char* code;
    Record hash;
};

TEST(EditorModel, TheWritersDocumentsSaveUnchanged) {
    Record pkpir = jpk::testing::pkpir_hash();
    pkpir.set("CelZlozenia", Value("1"));
    const RoundTrip cases[] = {{"JPKVAT-3", vat_hash()}, {"JPKVAT-2", vat_hash()}, {"JPKKPR-2", pkpir}};
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.code);
        Record h = c.hash;
        if (std::string(c.code) == "JPKVAT-3") h.set("NazwaSystemu", Value("RE-ZED"));
        auto written = jpk::writer_of(c.code)(h);
        ASSERT_TRUE(written.ok());
        auto doc = read_document(*written);
        ASSERT_TRUE(doc.ok()) << doc.error().message;
        EXPECT_EQ(doc->kind->writer_code, c.code);
        auto saved = document_text(*doc);
        ASSERT_TRUE(saved.ok()) << saved.error().message;
        EXPECT_EQ(*saved, *written);
        EXPECT_EQ(joined(validate(*saved, std::string(jpk::saft_kind(c.code)->schema_file))), "") << *saved;
    }
}

TEST(EditorModel, KindsAreRecognisedByCodeVariantAndSystemCode) {
    const std::string vat3 = *jpk::JPK_VAT3(jpk::testing::vat_hash());
    const std::string v7m = *jpk::JPK_V7M_2(jpk::testing::v7_hash(true, false, true));
    const std::string fa4 = *jpk::JPK_FA4(jpk::testing::fa_hash());
    struct Case {
        std::string text;
        int error;          // 0: opened
        const char* named;  // in the message, or the kind's system code
    } cases[] = {
        {vat3, 0, "JPK_VAT (3)"},
        {*jpk::JPK_VAT(jpk::testing::vat_hash()), 0, "JPK_VAT (2)"},
        {*jpk::JPK_PKPIR(jpk::testing::pkpir_hash()), 0, "JPK_PKPIR (2)"},
        // A ledger file without any namespace, and one under another prefix.
        {replaced(*jpk::JPK_PKPIR(jpk::testing::pkpir_hash()), " xmlns=\"http://jpk.mf.gov.pl/wzor/2016/10/26/10262/\"",
                  ""),
         0, "JPK_PKPIR (2)"},
        {replaced(replaced(vat3, "<JPK xmlns=", "<tns:JPK xmlns:tns="), "</JPK>", "</tns:JPK>"), 0, "JPK_VAT (3)"},
        {replaced(vat3, "<WariantFormularza>3</WariantFormularza>", ""), kErrUnknownFormat, "Nieznany format pliku"},
        {replaced(replaced(vat3, "<WariantFormularza>3<", "<WariantFormularza>4<"), "JPK_VAT (3)", "JPK_VAT (4)"),
         kErrUnsupported, "JPK_VAT (4)"},
        {v7m, kErrUnsupported, "JPK_V7M (2)"},
        {fa4, kErrUnsupported, "JPK_FA (4)"},
        {"<?xml version=\"1.0\"?><Inny/>", kErrUnknownFormat, "Nieznany format pliku"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        auto doc = read_document(c.text);
        if (c.error == 0) {
            ASSERT_TRUE(doc.ok()) << doc.error().message;
            EXPECT_EQ(doc->kind->system_code, c.named);
        } else {
            ASSERT_FALSE(doc.ok());
            EXPECT_EQ(doc.error().code, c.error);
            EXPECT_TRUE(has(doc.error().message, c.named)) << doc.error().message;
        }
    }
    // The prefixed ledger keeps its rows and information.
    auto prefixed = read_document(replaced(
        replaced(*jpk::JPK_PKPIR(jpk::testing::pkpir_hash()), "<JPK xmlns=", "<x:JPK xmlns:x="), "</JPK>", "</x:JPK>"));
    ASSERT_TRUE(prefixed.ok()) << prefixed.error().message;
}

TEST(EditorModel, SavingRecomputesControlsAndRefusesWhatItCannotWrite) {
    const std::string vat3 = *jpk::JPK_VAT3(vat_hash());
    // A stale control sum in the file is recomputed from the rows.
    const size_t at = vat3.find("<PodatekNalezny>");
    ASSERT_NE(at, std::string::npos);
    const std::string stale = vat3.substr(0, at) + "<PodatekNalezny>1.00</PodatekNalezny>" +
                              vat3.substr(vat3.find("</PodatekNalezny>", at) + 17);
    auto doc = read_document(stale);
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(*document_text(*doc), vat3);
    // An empty system name is "RE-ZED".
    Record h = jpk::testing::vat_hash();
    auto plain = read_document(*jpk::JPK_VAT3(h));
    ASSERT_TRUE(plain.ok());
    plain->hash.set("NazwaSystemu", Value(""));
    EXPECT_TRUE(has(*document_text(*plain), "<NazwaSystemu>RE-ZED</NazwaSystemu>"));
    // Values that are not ones.
    const std::string pkpir = *jpk::JPK_PKPIR(jpk::testing::pkpir_hash());
    for (const auto& [from, to, named] : std::initializer_list<std::tuple<const char*, const char*, const char*>>{
             {"<K_2>2024-05-07</K_2>", "<K_2></K_2>", "K_2 w wierszu 1"},
             {"<K_7>100.00</K_7>", "<K_7>1 00,00</K_7>", "K_7 w wierszu 1: \"1 00,00\""},
             {"<P_1>1000.00</P_1>", "<P_1>x</P_1>", "P_1"}}) {
        auto refused = read_document(replaced(pkpir, from, to));
        ASSERT_FALSE(refused.ok()) << from;
        EXPECT_EQ(refused.error().code, kErrValue);
        EXPECT_TRUE(has(refused.error().message, named)) << refused.error().message;
    }
    // JPK_FA (1) is for viewing: saving writes nothing.
    EditorDocument fa{&editor_kinds()[3], {}};
    auto none = document_text(fa);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().code, kErrViewOnly);
}

// A value is read only in its schema type's form, so that nothing is saved
// as another value: an amount of more than two places, a date with a letter
// or anything after it other than a zone, a structure that is not one value,
// each refuses the file naming element and row.
TEST(EditorModel, ValuesOnlyInTheSchemasForm) {
    const std::string vat3 = *jpk::JPK_VAT3(vat_hash());
    const std::string amount = "<K_19>100.00</K_19>", issued = "<DataWystawienia>2024-05-10</DataWystawienia>";
    struct Case {
        std::string from, to;
        const char* refused;  // the message's end; nullptr: read
    };
    const std::vector<Case> cases = {
        {amount, "<K_19>100.005</K_19>", "K_19 w wierszu 1: \"100.005\""},
        {amount, "<K_19>100,00</K_19>", "K_19 w wierszu 1: \"100,00\""},
        {amount, "<K_19>1e2</K_19>", "K_19 w wierszu 1: \"1e2\""},
        {amount, "<K_19>100.500</K_19>", nullptr},
        {amount, "<K_19> 100.5 </K_19>", nullptr},
        {issued, "<DataWystawienia>2O24-01-10</DataWystawienia>", "DataWystawienia w wierszu 1: \"2O24-01-10\""},
        {issued, "<DataWystawienia>2024-01-10junk</DataWystawienia>", "w wierszu 1: \"2024-01-10junk\""},
        {issued, "<DataWystawienia>2024-1a-10</DataWystawienia>", "w wierszu 1: \"2024-1a-10\""},
        {issued, "<DataWystawienia>2024- 1-10</DataWystawienia>", "w wierszu 1: \"2024- 1-10\""},
        {issued, "<DataWystawienia>2024-02-30</DataWystawienia>", "w wierszu 1: \"2024-02-30\""},
        {issued, "<DataWystawienia>2024-01-10+2:00</DataWystawienia>", "w wierszu 1: \"2024-01-10+2:00\""},
        {issued, "<DataWystawienia>2024-01-10Z</DataWystawienia>", nullptr},
        {issued, "<DataWystawienia>2024-01-10+02:00</DataWystawienia>", nullptr},
        {amount, amount + "<K_19>900.00</K_19>", "wierszu 1 (SprzedazWiersz): element K_19 występuje więcej niż raz"},
        {amount, "<K_19>1<x>2</x>3.00</K_19>", "wierszu 1 (SprzedazWiersz): element K_19 zawiera element x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        auto doc = read_document(replaced(vat3, c.from, c.to));
        if (!c.refused) {
            ASSERT_TRUE(doc.ok()) << doc.error().message;
            continue;
        }
        ASSERT_FALSE(doc.ok());
        EXPECT_EQ(doc.error().code, kErrValue);
        const std::string& m = doc.error().message;
        EXPECT_EQ(m.substr(m.size() - std::min(m.size(), std::strlen(c.refused))), c.refused) << m;
    }
    // What was read is what is saved.
    auto rounded = read_document(replaced(vat3, amount, "<K_19>100.500</K_19>"));
    ASSERT_TRUE(rounded.ok());
    EXPECT_TRUE(has(*document_text(*rounded), "<K_19>100.50</K_19>"));
}

}  // namespace
}  // namespace tvx::jpkeditor
