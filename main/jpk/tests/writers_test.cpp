// The SAF-T writers' text: the frame every writer shares, what each one
// leaves out or puts in, and the JPK_EWP (3) document as a reviewed golden
// text (TVX_UPDATE_GOLDEN=1 writes it anew).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <vector>

#include "base/tests/testing.h"
#include "jpk/register_box.h"
#include "jpk/writers.h"
#include "sample_hashes.h"

namespace tvx::jpk::testing {
namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(Writers, ValueRoutines) {
    EXPECT_EQ(JPKDATA("2024", "5", " 7 "), "2024-05-07");
    EXPECT_EQ(JPKDATA("24", "12", "31"), "0024-12-31");
    EXPECT_EQ(JPKSTRND("   "), "brak");
    EXPECT_EQ(JPKSTRND(" A & B "), "A &#38; B");
}

// A register row's box is read back from its key by the names the writers
// give the boxes; a key that only looks like one is no box.
TEST(Writers, RegisterBoxesAreReadBackByTheirNames) {
    for (int n = kFirstBox; n <= kLastBox; ++n) EXPECT_EQ(box_of_key(box_key(Box{n})), Box{n}) << n;
    EXPECT_EQ(box_key(Box{19}), "K_19");
    EXPECT_EQ(box_key(kReverseChargeTax), "K_32V");
    EXPECT_EQ(box_of_key("K_32V"), kReverseChargeTax);
    EXPECT_EQ(box_of_key("K_32"), Box{32});
    for (std::string_view key : {"K_9", "K_09", "K_51", "K_190", "K_32v", "K_19 ", "K_", "P_19", "GTU_01", "K_19V",
                                 "K_32X", "K_1A", "K_A1", "K_-1"})
        EXPECT_FALSE(box_of_key(key).has_value()) << key;
}

TEST(Writers, TheFrameOfJpkV7) {
    const std::string x = *JPK_V7M_2(v7_hash(true, true, true));
    EXPECT_EQ(
        x.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<JPK xmlns=\"http://crd.gov.pl/wzor/2021/12/27/11148/\"",
                0),
        0u);
    EXPECT_TRUE(has(x, "xmlns:tns=\"http://crd.gov.pl/wzor/2021/12/27/11148/\">\r\n"));
    // Every line ends with CR LF; no bare LF anywhere.
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] == '\n') {
            ASSERT_EQ(x[i - 1], '\r') << i;
        }
    }
    EXPECT_TRUE(x.ends_with("</JPK>\r\n"));
    // The rows stand at the level of Ewidencja, their children one deeper.
    EXPECT_TRUE(has(x, "\r\n  <Ewidencja>\r\n  <SprzedazWiersz>\r\n    <LpSprzedazy>1</LpSprzedazy>\r\n"));
    EXPECT_TRUE(has(x, "\r\n  <SprzedazCtrl>\r\n    <LiczbaWierszySprzedazy>3</LiczbaWierszySprzedazy>\r\n"));
    EXPECT_TRUE(has(x, "<CelZlozenia poz=\"P_7\">2</CelZlozenia>"));
    EXPECT_TRUE(has(x, "<NazwaSystemu>Talvorex</NazwaSystemu>"));
    EXPECT_TRUE(has(x, "<PelnaNazwa>ALFA &#38; Syn Sp. z o.o.</PelnaNazwa>"));
    EXPECT_TRUE(has(x, "<NIP>5260001246</NIP>"));
}

TEST(Writers, JpkV7Rows) {
    const std::string x = *JPK_V7M_2(v7_hash(true, false, true));
    // A blank name is "brak", a leading "#" goes, K_32 comes from the reverse-charge tax.
    EXPECT_TRUE(has(x, "<NazwaKontrahenta>brak</NazwaKontrahenta>"));
    EXPECT_TRUE(has(x, "<DowodSprzedazy>RS-7</DowodSprzedazy>"));
    EXPECT_TRUE(has(x, "<K_31>10.00</K_31>\r\n    <K_32>2.30</K_32>\r\n    <K_33>1.00</K_33>"));
    EXPECT_TRUE(has(x,
                    "<TypDokumentu>FP</TypDokumentu>\r\n    <GTU_01>1</GTU_01>\r\n    <GTU_12>1</GTU_12>\r\n"
                    "    <TP>1</TP>\r\n    <MR_T>1</MR_T>"));
    EXPECT_TRUE(
        has(x, "<KorektaPodstawyOpodt>1</KorektaPodstawyOpodt>\r\n    <TerminPlatnosci>2024-05-30</TerminPlatnosci>"));
    EXPECT_TRUE(has(x, "<DokumentZakupu>VAT_RR</DokumentZakupu>\r\n    <IMP>1</IMP>\r\n    <K_42>10.00</K_42>"));
    EXPECT_TRUE(has(x, "<K_40>100.00</K_40>"));
    EXPECT_TRUE(has(x, "<K_47>4.00</K_47>"));
    // Registers only: no declaration; declaration only: no registers.
    EXPECT_FALSE(has(x, "<Deklaracja>"));
    const std::string d = *JPK_V7K_2(v7_hash(false, true, false, true));
    EXPECT_FALSE(has(d, "<Ewidencja>"));
    EXPECT_TRUE(has(d, "<Kwartal>2</Kwartal>"));
    EXPECT_TRUE(has(d, "<etd:ImiePierwsze>Anna</etd:ImiePierwsze>"));
    EXPECT_TRUE(has(d, "<tns:Email>biuro@alfa.pl</tns:Email>"));
    EXPECT_TRUE(has(d, "<P_ORDZU>Pomyłka  w kwocie</P_ORDZU>"));
    EXPECT_TRUE(has(d, "<P_59>1</P_59>\r\n      <P_60>50</P_60>\r\n      <P_61>podatek dochodowy</P_61>"));
}

TEST(Writers, JpkVatHeadersAndRows) {
    const std::string v3 = *JPK_VAT3(vat_hash());
    // The root follows the declaration on its line.
    EXPECT_EQ(
        v3.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2017/11/13/1113/\"",
                 0),
        0u);
    EXPECT_TRUE(has(v3, "<NazwaSystemu>Talvorex</NazwaSystemu>"));
    EXPECT_TRUE(has(v3, "<Email>biuro@alfa.pl</Email>"));
    EXPECT_FALSE(has(v3, "<K_32>"));
    EXPECT_TRUE(has(v3, "<K_36>1.00</K_36>"));
    const std::string v2 = *JPK_VAT(vat_hash());
    EXPECT_TRUE(has(v2, "<SprzedazWiersz typ=\"G\">"));
    EXPECT_TRUE(has(v2, "<DomyslnyKodWaluty>PLN</DomyslnyKodWaluty>\r\n    <KodUrzedu>1471</KodUrzedu>"));
    EXPECT_TRUE(has(v2, "<AdresPodmiotu>\r\n      <KodKraju>PL</KodKraju>"));
    EXPECT_FALSE(has(v2, "<NrLokalu>"));
    EXPECT_FALSE(has(v2, "Email"));
}

// The register rows of JPK_VAT read from packed rows in place are written
// as from the hash's lists, byte for byte, whatever a row holds: its own
// number, keys in another order or missing, a nil or a text under a box, a
// number or a text where a date stands, a key the same list's rows put at
// another place.
TEST(Writers, JpkVatRowsReadPackedAreTheHashsRows) {
    const Date may = *Date::from_ymd(2024, 5, 7);
    const std::vector<Record> rows = {
        {{"K_19", Value(Decimal::from_cents(10000))},
         {"K_20", Value(Decimal::from_cents(2300))},
         {"DowodSprzedazy", Value("#FV/1")},
         {"DataWystawienia", Value(may)},
         {"NrKontrahenta", Value("526-000-12-46")},
         {"NazwaKontrahenta", Value("A & B <sp. j.>")},
         {"AdresKontrahenta", Value("   ")}},
        {{"LpSprzedazy", Value("17")},
         {"NazwaKontrahenta", Value("Kontrahent")},
         {"DataSprzedazy", Value("2024-05-09")},
         {"DataWystawienia", Value("2024-05-08")},
         {"K_17", Value(Decimal::from_cents(-500))},
         {"K_18", Value()},
         {"K_19", Value("tekst")},
         {"K_190", Value(Decimal(1))}},
        {{"LpSprzedazy", Value(Decimal(3))},
         {"DataSprzedazy", Value(may)},
         {"DowodSprzedazy", Value(Decimal(12))},
         {"K_36", Value(Decimal::from_cents(1))},
         {"K_32V", Value(Decimal::from_cents(99))},
         {"KorektaPodstawyOpodt", Value(true)}},
        {},
    };
    Record hash = vat_hash();
    List listed;
    PackedRows packed;
    for (const Record& r : rows) {
        listed.push_back(Value(r));
        packed.push(r);
    }
    hash.set("sprzedaz", Value(listed));
    for (const char* code : {"JPKVAT-3", "JPKVAT-2"}) {
        SCOPED_TRACE(code);
        const auto whole = writer_of(code)(hash);
        ASSERT_TRUE(whole.ok());
        std::string streamed;
        ASSERT_TRUE(write_document(code, hash, {{"sprzedaz", &packed}}, [&](std::string_view part) -> Status {
                        streamed += part;
                        return {};
                    }).ok());
        EXPECT_EQ(streamed, *whole);
    }
    const std::string x = *JPK_VAT3(hash);
    EXPECT_TRUE(has(x, "<LpSprzedazy>17</LpSprzedazy>"));
    EXPECT_TRUE(has(x, "<DowodSprzedazy>FV/1</DowodSprzedazy>"));
    EXPECT_TRUE(has(x, "<K_17>-5.00</K_17>\r\n    <K_19>0.00</K_19>\r\n  </SprzedazWiersz>"));
}

// Packed rows sorted by their dates: rows of one date keep the order they
// came in, whether the rows came in order, in order but for a few at the
// end (the other register's) or in no order at all.
TEST(Writers, PackedRowsSortByDateKeepingTheOrderOfADate) {
    const std::vector<std::vector<int>> cases = {
        {},
        {3},
        {1, 2, 2, 5, 9},
        {1, 4, 4, 6, 8, 9, 9, 12, 15, 20, 4, 1, 20, 9},
        {1, 2, 3, 4, 5, 6, 7, 8, 2},
        {1, 2, 2, 3, 5, 5, 7, 8, 9, 10, 11, 12, 2, 5, 12, 0},
        {9, 8, 7, 6, 5, 4, 3, 2, 1, 5, 5},
        {5, 5, 5, 5, 4, 5},
    };
    const Date first = *Date::from_ymd(2024, 1, 1);
    for (const std::vector<int>& days : cases) {
        SCOPED_TRACE(::testing::PrintToString(days));
        PackedRows rows;
        std::vector<std::pair<int, int>> expected;
        for (size_t i = 0; i < days.size(); ++i) {
            rows.push(Record{{"n", Value(static_cast<int>(i))}}, Date::from_julian(first.julian() + days[i]));
            expected.push_back({days[i], static_cast<int>(i)});
        }
        rows.sort();
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<int> order, wanted;
        for (const auto& [day, n] : expected) wanted.push_back(n);
        ASSERT_TRUE(rows.each([&](const Record& r) -> Status {
                            order.push_back(static_cast<int>(r.get("n").number().to_int()));
                            return {};
                        })
                        .ok());
        EXPECT_EQ(order, wanted);
    }
}

// A follower of the staged file (the check made beside the writer) is told
// of the file first, then of bytes that are in it already, growing, and at
// last of the whole file; a writer that fails tells it the file is not whole.
TEST(Writers, AFollowerOfTheFileIsToldOnlyOfBytesInIt) {
    struct Follower final : FileFollower {
        fs::path file;
        std::vector<uint64_t> sizes;
        std::vector<bool> ends;
        bool all_in_file = true;
        void started(const fs::path& f) override { file = f; }
        void written(uint64_t bytes) override {
            std::error_code ec;
            all_in_file = all_in_file && fs::file_size(file, ec) >= bytes && !ec;
            sizes.push_back(bytes);
        }
        void ended(bool whole) override { ends.push_back(whole); }
    };
    ::tvx::testing::TempFolder dir("tvx-jpk-follower");
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        Follower f;
        auto file = write_document_file(fails ? "JPKXXX" : "JPKVAT-3", vat_hash(), {}, dir.path(), &f);
        ASSERT_EQ(file.ok(), !fails);
        EXPECT_FALSE(f.file.empty());
        EXPECT_TRUE(f.all_in_file);
        EXPECT_TRUE(std::is_sorted(f.sizes.begin(), f.sizes.end()));
        EXPECT_EQ(f.ends, std::vector<bool>{!fails});
        if (fails) continue;
        ASSERT_FALSE(f.sizes.empty());
        EXPECT_EQ(f.sizes.back(), file->size());
        EXPECT_EQ(f.file, file->path());
        EXPECT_EQ(*read_file(f.file), *JPK_VAT3(vat_hash()));
    }
}

TEST(Writers, JpkFaLinesNeedTheirRate) {
    Record h = fa_hash();
    const std::string x = *JPK_FA4(h);
    // The schema allows only a first filing; the store keeps the correction mark.
    EXPECT_TRUE(has(x, "<CelZlozenia>1</CelZlozenia>"));
    EXPECT_TRUE(has(x, "<etd:KodKraju>PL</etd:KodKraju>"));
    // Only supplies outside the country: P_13_5 alone, without a tax.
    EXPECT_TRUE(has(x, "<P_6>2024-05-09</P_6>\r\n    <P_13_5>50.00</P_13_5>\r\n    <P_15>50.00</P_15>"));
    EXPECT_TRUE(has(x, "<P_8B>2.500</P_8B>"));
    List lines = h.get("Pozycje").list();
    Record& second = lines[1].record();
    second.set("P_12", Value(""));
    h.set("Pozycje", Value(lines));
    auto refused = JPK_FA4(h);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, kErrJpkData);
    EXPECT_TRUE(has(refused.error().message, "F-00002/2024"));
}

TEST(Writers, JpkPkpirRows) {
    const std::string x = *JPK_PKPIR(pkpir_hash());
    EXPECT_TRUE(has(x, "<CelZlozenia>1</CelZlozenia>"));
    EXPECT_TRUE(has(x, "<PKPIRSpis typ=\"G\">\r\n    <P_5A>2024-05-15</P_5A>"));
    // A row without remarks and research costs has neither.
    const size_t first = x.find("<PKPIRWiersz");
    const size_t second = x.find("<PKPIRWiersz", first + 1);
    const std::string row1 = x.substr(first, second - first), row2 = x.substr(second);
    EXPECT_FALSE(has(row1, "K_17"));
    EXPECT_FALSE(has(row1, "K_16A"));
    EXPECT_TRUE(has(row2, "<K_16A>Badania</K_16A>\r\n    <K_16B>12.50</K_16B>\r\n    <K_17>uwagi</K_17>"));
    EXPECT_TRUE(has(row1, "<K_2>2024-05-07</K_2>"));
    // With the year and month in the hash a row's day makes the date; a row
    // that carries its date keeps it (a period of several months).
    Record h = pkpir_hash();
    h.set("rok", Value(2024));
    h.set("miesiac", Value(6));
    EXPECT_TRUE(has(*JPK_PKPIR(h), "<K_2>2024-05-07</K_2>"));
    List rows = h.get("pozycje").list();
    rows[0].record().set("k2", Value(" 7"));
    h.set("pozycje", Value(std::move(rows)));
    EXPECT_TRUE(has(*JPK_PKPIR(h), "<K_2>2024-06-07</K_2>"));
}

TEST(Writers, JpkEwpMatchesItsReviewedText) {
    const std::string x = *JPK_EWP_3(ewp_hash());
    const fs::path golden = fs::path(TVX_SOURCE_DIR) / "main" / "jpk" / "tests" / "golden" / "JPKEWP-3.xml";
    tvx::testing::expect_golden(golden, x);
}

TEST(Writers, KindsTable) {
    for (const SaftKind& k : saft_kinds()) {
        EXPECT_NE(writer_of(k.code), nullptr) << k.code;
        EXPECT_EQ(saft_kind(k.code), &k);
    }
    EXPECT_EQ(saft_kind("jpkv7m-2"), nullptr);
    EXPECT_EQ(writer_of("JPKFA-3"), nullptr);
}

}  // namespace
}  // namespace tvx::jpk::testing
