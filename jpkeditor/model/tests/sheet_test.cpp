// The pages' fields and rows: typed texts, the element rule the writers
// get, row edits, footer and control sums, the invoice lines, the schema
// question and the printout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/files.h"
#include "jpk/tests/sample_hashes.h"
#include "jpk/tests/schema_validation.h"
#include "jpk/writers.h"
#include "model/printout.h"
#include "model/sheet.h"
#include "model/views.h"

namespace tvx::jpkeditor {
namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// An unknown system code gives the first kind, so a misspelt name shows up as failed checks on the
// wrong kind, not as an error here.
const EditorKind& kind(std::string_view system) {
    for (const EditorKind& k : editor_kinds())
        if (k.system_code == system) return k;
    return editor_kinds()[0];
}
// The lists depend on the document's kind, which must be set. An unknown key gives the kind's
// first list.
const ListDef& list(const EditorDocument& d, std::string_view key) {
    for (const ListDef& l : lists_of(*d.kind))
        if (l.key == key) return l;
    return lists_of(*d.kind)[0];
}
// The key must be one of the list's columns, as the pointer is not checked.
const Column& column(const ListDef& l, std::string_view key) { return *column_of(l, key); }

// A JPK_VAT (3) of the writers' fixture, opened as the editor opens it.
EditorDocument vat3() {
    auto d = read_document(*jpk::JPK_VAT3(jpk::testing::vat_hash()));
    // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in functions
    // returning void.
    EXPECT_TRUE(d.ok());
    return std::move(*d);
}

// Enters texts through set_cell as a user would type them, so parsing and footer sums take part.
// The first refused cell ends the filling, but the calling test goes on.
void fill(EditorDocument& d, std::string_view list_key, size_t row,
          std::initializer_list<std::pair<std::string_view, std::string_view>> cells) {
    const ListDef& l = list(d, list_key);
    for (const auto& [key, text] : cells) ASSERT_TRUE(set_cell(d, l, row, column(l, key), text).ok()) << key;
}

TEST(EditorSheet, TypedTextsBecomeValuesWhateverTheLocale) {
    EXPECT_EQ(format_amount(Decimal::parse("1234.56").value()), "1 234,56");
    EXPECT_EQ(format_amount(Decimal::parse("-1234567.5").value()), "-1 234 567,50");
    EXPECT_EQ(format_amount(Decimal()), "0,00");
    // What is typed may be looser than what a file may hold: "12,345" is rounded to "12,35", where
    // the file readers refuse a third place. A quantity keeps its three places, both date forms
    // are shown as one, and a stamp's space becomes a "T".
    struct Case {
        const char* text;
        FieldKind kind;
        const char* shown;  // nullptr: refused
    } cases[] = {
        {"1 234,56", FieldKind::Amount, "1 234,56"},
        {"1234.56", FieldKind::Amount, "1 234,56"},
        {"12,345", FieldKind::Amount, "12,35"},
        {"1,2,3", FieldKind::Amount, nullptr},
        {"abc", FieldKind::Amount, nullptr},
        {"2024-05-07", FieldKind::Date, "2024-05-07"},
        {"07.05.2024", FieldKind::Date, "2024-05-07"},
        {"2024-02-30", FieldKind::Date, nullptr},
        {"5", FieldKind::Integer, "5"},
        {"5,5", FieldKind::Integer, nullptr},
        {"2,125", FieldKind::Quantity, "2,125"},
        {"2024-05-07 10:11:12", FieldKind::Stamp, "2024-05-07T10:11:12"},
    };
    for (const Case& c : cases) {
        auto v = parse_cell(c.text, c.kind, "pole");
        if (!c.shown) {
            EXPECT_FALSE(v.ok()) << c.text;
            // EXPECT does not stop the test, and a result that holds a value has no error to read.
            if (!v.ok()) {
                EXPECT_TRUE(has(v.error().message, c.text)) << v.error().message;
            }
            continue;
        }
        ASSERT_TRUE(v.ok()) << c.text;
        EXPECT_EQ(cell_text(*v, c.kind), c.shown) << c.text;
    }
    // Blanks alone count as an empty cell, which is no value and not an amount of 0.
    EXPECT_TRUE(parse_cell("  ", FieldKind::Amount, "pole")->is_nil());
}

TEST(EditorSheet, TheWritersGetTheElementRule) {
    EditorDocument d = new_document(kind("JPK_VAT (3)"));
    const ListDef& sales = list(d, "sprzedaz");
    // 99 is past the end, so each row is appended.
    for (int i = 0; i < 3; ++i) add_row(d, sales, 99);
    // Each cell tries one rule: a blank name is written as "brak", a number of 40 characters is
    // cut to 30, and a tax in K_16 without its net amount gets a K_15 of 0.00.
    fill(d, "sprzedaz", 0,
         {{"NazwaKontrahenta", "   "},
          {"NrKontrahenta", std::string(40, '7')},
          {"K_16", "23,00"},
          {"K_38", "5"},
          {"DataWystawienia", "2024-05-07"}});
    fill(d, "sprzedaz", 1, {{"K_19", "100"}, {"DataWystawienia", "2024-05-07"}});
    // K_10 has no tax beside it, so this row adds nothing to the control sum.
    fill(d, "sprzedaz", 2, {{"K_10", "7"}, {"DataWystawienia", "2024-05-07"}});
    auto text = document_text(d);
    ASSERT_TRUE(text.ok()) << text.error().message;
    EXPECT_TRUE(has(*text, "<K_15>0.00</K_15>"));
    EXPECT_TRUE(has(*text, "<K_19>100.00</K_19>\r\n    <K_20>0.00</K_20>") || has(*text, "<K_20>0.00</K_20>")) << *text;
    EXPECT_FALSE(has(*text, "<K_17>")) << "a pair with both empty writes neither";
    EXPECT_TRUE(has(*text, "<NazwaKontrahenta>brak</NazwaKontrahenta>"));
    EXPECT_TRUE(has(*text, "<NrKontrahenta>" + std::string(30, '7') + "</NrKontrahenta>"));
    // The tax due is the 23,00 of K_16 less the 5 of K_38, as K_38 is subtracted: 18.00. The other
    // two rows have no tax.
    EXPECT_TRUE(has(*text, "<PodatekNalezny>18.00</PodatekNalezny>"));
    EXPECT_TRUE(has(*text, "<NazwaSystemu>RE-ZED</NazwaSystemu>"));
    EXPECT_FALSE(has(*text, "ZakupWiersz")) << "no purchase rows";
    EXPECT_FALSE(has(*text, "ZakupCtrl"));

    // The ledger: a research cost without its value writes neither; the
    // stocktaking goes only with its date and value.
    EditorDocument l = new_document(kind("JPK_PKPIR (2)"));
    const ListDef& rows = list(l, "pozycje");
    add_row(l, rows, 0);
    fill(l, "pozycje", 0, {{"k2", "2024-05-07"}, {"k16o", "badania"}, {"k9", "10"}});
    // A field made by hand with only its key and kind, which is enough for set_header. The
    // stocktaking then has its date but no value.
    HeaderField date_only{"P_5A", "", "", FieldKind::Date};
    ASSERT_TRUE(set_header(l, date_only, "2024-06-30").ok());
    auto ledger = document_text(l);
    ASSERT_TRUE(ledger.ok());
    EXPECT_FALSE(has(*ledger, "K_16A"));
    EXPECT_FALSE(has(*ledger, "PKPIRSpis"));
    EXPECT_TRUE(has(*ledger, "<SumaPrzychodow>10.00</SumaPrzychodow>"));
    // The namespace its writer gives (a ledger file without one is not valid).
    EXPECT_TRUE(has(*ledger, "xmlns=\"http://jpk.mf.gov.pl/wzor/2016/10/26/10262/\""));
}

TEST(EditorSheet, OwnValuesOfAFileAreKept) {
    Record h = jpk::testing::pkpir_hash();
    h.set("REGON", Value("123456785"));
    const std::string text = *jpk::JPK_PKPIR(h);
    EXPECT_TRUE(has(text, "<etd:REGON>123456785</etd:REGON>"));
    // The text must be valid to begin with, or getting it back unchanged would prove little.
    EXPECT_EQ(jpk::testing::joined(jpk::testing::validate(text, "JPK_PKPIR_2/Schemat_JPK_PKPIR(2)_v1-0.xsd")), "");
    auto d = read_document(text);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(*document_text(*d), text);

    // A JPK_VAT (2) with its own currency and numbering.
    std::string v2 = *jpk::JPK_VAT(jpk::testing::vat_hash());
    auto doc = read_document(v2);
    ASSERT_TRUE(doc.ok());
    const ListDef& sales = list(*doc, "sprzedaz");
    // The rows get numbers first. Then 5 is typed in the first row and the second renumbering
    // starts from it, which gives 5 and 6.
    renumber(*doc, sales, 0);
    fill(*doc, "sprzedaz", 0, {{"LpSprzedazy", "5"}});
    renumber(*doc, sales, 0);
    // The user's currency must outlast the saving and not turn back into "PLN".
    doc->hash.set("DomyslnyKodWaluty", Value("EUR"));
    const std::string saved = *document_text(*doc);
    EXPECT_TRUE(has(saved, "<LpSprzedazy>5</LpSprzedazy>"));
    EXPECT_TRUE(has(saved, "<LpSprzedazy>6</LpSprzedazy>"));
    EXPECT_TRUE(has(saved, "<DomyslnyKodWaluty>EUR</DomyslnyKodWaluty>"));
}

TEST(EditorSheet, RowEditsAndTheirSums) {
    EditorDocument d = vat3();
    const ListDef& sales = list(d, "sprzedaz");
    const Column& k16 = column(sales, "K_16");
    const size_t n = rows(d, sales).size();
    // Row 1 is edited below, and with the row added later there are at least three to move.
    ASSERT_GE(n, 2u);
    const Decimal before = footer_sum(d, sales, k16);
    fill(d, "sprzedaz", 0, {{"K_16", "1 000,01"}});
    // The sum is worked out again from the rows, passing over empty cells, to check the footer
    // that set_cell keeps up to date.
    Decimal expected;
    for (const Value& v : rows(d, sales))
        if (v.record().get("K_16").is_number()) expected += v.record().get("K_16").number();
    EXPECT_EQ(footer_sum(d, sales, k16), expected);
    EXPECT_NE(footer_sum(d, sales, k16), before);

    // "Przenumeruj" from an empty number starts at 1, from 5 at 5.
    const size_t added = add_row(d, sales, n);
    renumber(d, sales, 0);
    EXPECT_EQ(rows(d, sales)[added].record().get("LpSprzedazy").number().to_int(), static_cast<int64_t>(n + 1));
    // Renumbering from row 1 leaves row 0 alone. With two rows in the file and one added, the
    // numbers become 1, 5 and 6.
    fill(d, "sprzedaz", 1, {{"LpSprzedazy", "5"}});
    renumber(d, sales, 1);
    EXPECT_EQ(rows(d, sales)[0].record().get("LpSprzedazy").number().to_int(), 1);
    EXPECT_EQ(rows(d, sales)[added].record().get("LpSprzedazy").number().to_int(), static_cast<int64_t>(5 + n - 1));

    // Moves: the first row cannot go up; two rows together move down as one.
    auto id = [&](size_t r) { return rows(d, sales)[r].record().get("LpSprzedazy").number().to_int(); };
    // After the renumbering the first three numbers differ, so they serve as names for the rows
    // while these change places.
    const int64_t first = id(0), second = id(1), third = id(2);
    // The whole selection stands at the top, so nothing moves: row 1 must not change places with
    // the selected row 0.
    EXPECT_EQ(move_rows(d, sales, {0, 1}, -1), (std::vector<size_t>{0, 1}));
    // Rows a, b, c become c, a, b, and the returned selection follows the two moved rows.
    EXPECT_EQ(move_rows(d, sales, {0, 1}, 1), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(id(0), third);
    EXPECT_EQ(id(1), first);
    EXPECT_EQ(id(2), second);
    // Both indices are meant as of before the call. From c, a, b the rows 0 and 2 go and a is
    // left, so n + 1 rows become n - 1.
    delete_rows(d, sales, {0, 2});
    EXPECT_EQ(rows(d, sales).size(), n - 1);
    EXPECT_EQ(id(0), first);

    // "Aktualizuj" of the sales only; no purchase rows clear their controls.
    rows(d, list(d, "zakup")).clear();
    update_controls(d, 1);
    EXPECT_EQ(d.hash.get("SprzedazCtrl").record().get("LiczbaWierszySprzedazy").number().to_int(),
              static_cast<int64_t>(n - 1));
    EXPECT_TRUE(d.hash.get("ZakupCtrl").is_record()) << "the purchases' controls stay until theirs is pressed";
    update_controls(d, 2);
    EXPECT_FALSE(d.hash.get("ZakupCtrl").is_record());
}

TEST(EditorSheet, TheGridsViewsLeaveTheRowsInTheirOrder) {
    EditorDocument d = new_document(kind("JPK_VAT (2)"));
    const ListDef& sales = list(d, "sprzedaz");
    for (int i = 0; i < 3; ++i) add_row(d, sales, 9);
    fill(d, "sprzedaz", 0, {{"K_19", "100"}, {"NazwaKontrahenta", "Beta"}});
    fill(d, "sprzedaz", 1, {{"K_19", "9,50"}, {"NazwaKontrahenta", "alfa"}});
    fill(d, "sprzedaz", 2, {{"NazwaKontrahenta", "Beta"}});
    // The views return row indices. False sorts upwards with the empty cell first: none, 9,50,
    // 100. The values are compared as numbers; as texts "100" would come before "9,50".
    EXPECT_EQ(sorted_rows(d, sales, column(sales, "K_19"), false), (std::vector<size_t>{2, 1, 0}));
    EXPECT_EQ(sorted_rows(d, sales, column(sales, "K_19"), true), (std::vector<size_t>{0, 1, 2}));
    // The search ignores case and finds parts of a text: "ALF" is found in "alfa".
    EXPECT_EQ(rows_containing(d, sales, "ALF"), (std::vector<size_t>{1}));
    EXPECT_EQ(rows_with(d, sales, column(sales, "NazwaKontrahenta"), "Beta"), (std::vector<size_t>{0, 2}));
    EXPECT_EQ(rows(d, sales)[0].record().get("NazwaKontrahenta").text(), "Beta");
}

TEST(EditorSheet, InvoiceLinesFollowTheirInvoice) {
    EditorDocument d = new_document(kind("JPK_FA (1)"));
    const ListDef& invoices = list(d, "Faktury");
    const ListDef& lines = list(d, "Pozycje");
    add_row(d, invoices, 0);
    EXPECT_FALSE(rows(d, invoices)[0].record().get("P_16").logical());
    // Checked besides the value, since the mark has to be a real false and not an empty cell.
    EXPECT_TRUE(rows(d, invoices)[0].record().get("P_16").is_logical());
    // No number on the invoice: the line has none.
    add_row(d, lines, 0, &rows(d, invoices)[0].record());
    // The field is missing altogether, not set to an empty text.
    EXPECT_FALSE(rows(d, lines)[0].record().has("P_2B"));
    fill(d, "Faktury", 0, {{"P_2A", "FV/1"}});
    add_row(d, lines, 1, &rows(d, invoices)[0].record());
    EXPECT_EQ(rows(d, lines)[1].record().get("P_2B").text(), "FV/1");
    // Blanks around the number do not part a line from its invoice, so row 0 is found together
    // with row 1.
    fill(d, "Pozycje", 0, {{"P_2B", " FV/1 "}});
    // Without a current invoice the number is typed by hand. "FV/2" belongs to another invoice and
    // stays out of the result.
    add_row(d, lines, 2, nullptr);
    fill(d, "Pozycje", 2, {{"P_2B", "FV/2"}});
    EXPECT_EQ(lines_of_invoice(d, rows(d, invoices)[0].record()), (std::vector<size_t>{0, 1}));
}

TEST(EditorSheet, AnInvoiceFileIsReadByItsSchemaTypes) {
    // Builds a small JPK_FA (1) file in which only the P_16 mark varies.
    auto fa = [](std::string_view mark) {
        return "<?xml version=\"1.0\"?><JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03095/\">"
               "<Naglowek><KodFormularza kodSystemowy=\"JPK_FA (1)\" wersjaSchemy=\"1-0\">JPK_FA</KodFormularza>"
               "<WariantFormularza>1</WariantFormularza></Naglowek>"
               "<Faktura typ=\"G\"><P_1>2024-05-07</P_1><P_2A>FV/1</P_2A><P_13_1>100.5</P_13_1><P_16>" +
               std::string(mark) +
               "</P_16><P_17>false</P_17></Faktura>"
               "<FakturaCtrl><LiczbaFaktur>1</LiczbaFaktur><WartoscFaktur>123.00</WartoscFaktur></FakturaCtrl>"
               "<FakturaWiersz typ=\"G\"><P_2B>FV/1</P_2B><P_8B>2.125</P_8B><P_11>100.50</P_11></FakturaWiersz>"
               "</JPK>";
    };
    // A logical value may be written "1" as well as "true", while the Polish "tak" below is
    // refused.
    auto d = read_document(fa("1"));
    ASSERT_TRUE(d.ok()) << d.error().message;
    // The hash has its own names for the lists: Faktura elements are under "Faktury" and
    // FakturaWiersz elements under "Pozycje".
    const Record& invoice = d->hash.get("Faktury").list().at(0).record();
    EXPECT_TRUE(invoice.get("P_16").logical());
    EXPECT_FALSE(invoice.get("P_17").logical());
    EXPECT_EQ(cell_text(invoice.get("P_13_1"), FieldKind::Amount), "100,50");
    EXPECT_EQ(cell_text(d->hash.get("Pozycje").list().at(0).record().get("P_8B"), FieldKind::Quantity), "2,125");
    EXPECT_EQ(d->hash.get("FakturaCtrl").record().get("LiczbaFaktur").number().to_int(), 1);
    auto refused = read_document(fa("tak"));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(has(refused.error().message, "P_16 w wierszu 1: \"tak\"")) << refused.error().message;
}

TEST(EditorSheet, HeaderChoicesAndVariantControls) {
    const auto offices = tax_offices();
    // The count is that of the office table, so a change of the table has to change it here too.
    ASSERT_EQ(offices.size(), 400u);
    EXPECT_EQ(offices[0].first, "0202 - Urząd Skarbowy w Bolesławcu");
    EXPECT_EQ(offices[0].second, "0202");
    const auto p3 = purposes(kind("JPK_VAT (3)"));
    // The choices run from 0 to 99, so a choice's place in the list is also its number.
    ASSERT_EQ(p3.size(), 100u);
    EXPECT_EQ(p3[0].first, "0 - Pierwsze złożenie");
    EXPECT_EQ(p3[99].first, "99 - Korekta nr 99");
    EXPECT_EQ(purposes(kind("JPK_VAT (2)"))[1].first, "Korekta informacji");
    EXPECT_FALSE(header_enabled(kind("JPK_VAT (3)"), "KodUrzedu"));
    EXPECT_TRUE(header_enabled(kind("JPK_VAT (3)"), "Email"));
    EXPECT_FALSE(header_enabled(kind("JPK_VAT (2)"), "Email"));
    EXPECT_TRUE(header_enabled(kind("JPK_VAT (2)"), "Miejscowosc"));
    const EditorDocument n = new_document(kind("JPK_VAT (3)"));
    EXPECT_EQ(n.hash.get("CelZlozenia").number().to_int(), 0);
    EXPECT_EQ(new_document(kind("JPK_VAT (2)")).hash.get("CelZlozenia").number().to_int(), 1);
    EXPECT_EQ(n.hash.get("DomyslnyKodWaluty").text(), "PLN");
}

TEST(EditorSheet, ASchemaInvalidTextIsQuestionedNamingRowAndElement) {
    const fs::path xsd = fs::path(TVX_SOURCE_DIR) / "onlinelib" / "xsd";
    EditorDocument d = vat3();
    // The unchanged document raises no question, so the one below can come only from the erased
    // date.
    EXPECT_FALSE(schema_question(*document_text(d), xsd).has_value());
    // A second sales row without its date of issue.
    rows(d, list(d, "sprzedaz"))[1].record().erase("DataWystawienia");
    const auto q = schema_question(*document_text(d), xsd);
    ASSERT_TRUE(q.has_value());
    // Rows are counted from 1 in the message: index 1 is row 2.
    EXPECT_TRUE(has(*q, "wiersz 2 (SprzedazWiersz)")) << *q;
    EXPECT_TRUE(has(*q, "Czy mimo to zapisać plik?")) << *q;
}

TEST(EditorSheet, ThePrintoutShowsTheHeaderAndTheRows) {
    const fs::path dir = fs::temp_directory_path() / ("qxjpk_print_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path tpl = fs::path(TVX_SOURCE_DIR) / "jpkeditor" / "window";
    EditorDocument d = vat3();
    ASSERT_TRUE(print_pdf(d, tpl, dir / "vat.pdf").ok());
    // Needs the pdftotext program on the path. Each call writes over the same out.txt, and a text
    // that cannot be read comes back empty.
    auto text_of = [&](const fs::path& pdf) {
        const std::string cmd = "pdftotext -layout '" + pdf.string() + "' '" + (dir / "out.txt").string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return read_file(dir / "out.txt").value_or("");
    };
    const std::string vat = text_of(dir / "vat.pdf");
    EXPECT_TRUE(has(vat, "JPK - VAT"));
    EXPECT_TRUE(has(vat, "PodmiotNIP"));
    EXPECT_TRUE(has(vat, "Sprzedaż"));
    EXPECT_TRUE(has(vat, "Zakup"));
    EXPECT_TRUE(has(vat, "1/6")) << vat;
    // The ledger prints its header page only.
    auto ledger = read_document(*jpk::JPK_PKPIR(jpk::testing::pkpir_hash()));
    ASSERT_TRUE(print_pdf(*ledger, tpl, dir / "kpir.pdf").ok());
    const std::string kpir = text_of(dir / "kpir.pdf");
    // This comes before the check for what must be missing, because an empty text would pass that
    // one.
    EXPECT_TRUE(has(kpir, "JPK_PKPIR"));
    EXPECT_FALSE(has(kpir, "Sprzedaż")) << kpir;
    // Reached only when no ASSERT has failed, so after such a failure the directory and its PDF
    // files stay.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tvx::jpkeditor
