/*
 * Pins the exact text and numbers returned by a wide set of small helpers: amounts and words,
 * dates, text alignment, tax numbers, records, paths and dialogs. Most checks are tables of inputs
 * with literal results, in which each space counts. A few helpers depend on state shared by the
 * process, namely the global variable store, the installed dialogs object and the number sequence
 * behind LOS, so those tests set up or rely on that state and its order.
 */
#include "base/helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "base/dialogs.h"
#include "base/vars.h"

using namespace tvx;

namespace {
// This helper and the next dereference an optional result unchecked, so they suit only literals
// that are valid.
Decimal D(const char* s) { return *Decimal::parse(s); }
Date ymd(int y, int m, int d) { return *Date::from_ymd(y, m, d); }
}  // namespace

TEST(Kwota, GroupsDigitsAndKeepsTheSignNextToThem) {
    struct Case {
        const char* n;
        int w;
        int d;
        int mode;
        const char* out;
    };
    // The width is a minimum: 123456789 in width 5 still prints all its digits. Rounding comes
    // before grouping, so 999.995 becomes 1 000.00, and -0.001 becomes 0.00 without a sign. The
    // mode matters for zero: 0 prints it, 1 leaves blanks and 2 centres dashes, while 5 in mode 1
    // prints as usual.
    const Case cases[] = {
        {"1234567.891", 12, 2, 0, "1 234 567.89"},
        {"-123456", 9, 0, 0, " -123 456"},
        {"0", 10, 2, 1, "          "},
        {"0", 10, 2, 0, "      0.00"},
        {"0", 9, 0, 2, "   ───   "},
        {"0", 10, 0, 2, "    ───   "},
        {"5", 10, 2, 1, "      5.00"},
        {"-0.5", 8, 2, 0, "   -0.50"},
        {"-0.001", 8, 2, 0, "    0.00"},
        {"999.995", 8, 2, 0, "1 000.00"},
        {"123456789", 5, 0, 0, "123 456 789"},
        {"1234", 4, 0, 0, "1 234"},
        {"12345678901234.56", 20, 2, 0, "12 345 678 901 234.56"},
        {"100", 6, 0, 0, "   100"},
    };
    for (const auto& c : cases) EXPECT_EQ(KWOTA(D(c.n), c.w, c.d, c.mode), c.out) << c.n << " " << c.w;
}

TEST(Round, HalfAwayFromZeroWithoutWidthLimit) {
    struct Case {
        const char* n;
        int d;
        const char* out;
    };
    // A digit count the function does not handle, here 9 or -1, returns the number unchanged.
    // 1.00000005 is a tie at seven decimals and goes up to 1.0000001.
    const Case cases[] = {
        {"2.345", 2, "2.35"},
        {"-2.345", 2, "-2.35"},
        {"0.125", 2, "0.13"},
        {"1.5", 0, "2"},
        {"-1.5", 0, "-2"},
        {"1.23", 9, "1.23"},
        {"1.23", -1, "1.23"},
        {"2.3449999", 2, "2.34"},
        {"1.00000005", 7, "1.0000001"},
        // Amounts the original's 21-character form turned into asterisks.
        {"98765432109876.545", 2, "98765432109876.55"},
    };
    for (const auto& c : cases) EXPECT_EQ(_ROUND(D(c.n), c.d), D(c.out)) << c.n << " " << c.d;
    // Values very close to a whole number are taken as that number before the cut. The four
    // results fit rounding to five decimals first: 2.999999 becomes 3.00000 and gives 3, while
    // 2.99999 stays and gives 2.
    EXPECT_EQ(_INT(D("2.999999")), D("3"));
    EXPECT_EQ(_INT(D("2.99999")), D("2"));
    EXPECT_EQ(_INT(D("-2.7")), D("-2"));
    EXPECT_EQ(_INT(D("-2.999996")), D("-3"));
}

// Simply adding 0.5 and cutting would fail here: 0.49999999999999994 + 0.5 rounds to 1.0 in a
// double, although the nearest whole number is 0. At 4503599627370497 the sum is a tie that rounds
// to the next even number, one too high.
TEST(Round, NearestWholeAsLroundGivesIt) {
    // Halves both ways, the double just below a half, and values too large for any fraction.
    for (double x : {0.0, 0.49999999999999994, 0.5, 1.5, 2.5, -0.5, -1.5, -2.4999, 2.675, 54.945, 4503599627370495.5,
                     4503599627370497.0, -9007199254740993.0, 1e18})
        EXPECT_EQ(nearest_whole(x), std::lround(x)) << x;
}

TEST(Slownie, AmountsInWords) {
    struct Case {
        const char* n;
        const char* out;
    };
    // Positive amounts begin with a space, which "minus" replaces for negative ones. Rounding to
    // hundredths happens first, so 0.004 is plain zero, 0.005 is 01/100 and 999.999 becomes a full
    // thousand. The noun follows the last group of three digits: 1001 ends in the group 001 and
    // takes "złoty", while 21 takes "złotych" and 22 "złote".
    const Case cases[] = {
        {"0", "zero"},
        {"0.004", "zero"},
        {"1", " jeden złoty 00/100"},
        {"2", " dwa złote 00/100"},
        {"5", " pięć złotych 00/100"},
        {"-5", "minus pięć złotych 00/100"},
        {"12", " dwanaście złotych 00/100"},
        {"10", " dziesięć złotych 00/100"},
        {"21", " dwadzieścia jeden złotych 00/100"},
        {"22", " dwadzieścia dwa złote 00/100"},
        {"112", " sto dwanaście złotych 00/100"},
        {"1234.56", " jeden tysiąc dwieście trzydzieści cztery złote 56/100"},
        {"2000", " dwa tysiące złotych 00/100"},
        {"5000000", " pięć milionów złotych 00/100"},
        {"1001", " jeden tysiąc jeden złoty 00/100"},
        {"12000", " dwanaście tysięcy złotych 00/100"},
        {"22000", " dwadzieścia dwa tysiące złotych 00/100"},
        {"101000", " sto jeden tysięcy złotych 00/100"},
        {"0.50", " 50/100"},
        {"0.005", " 01/100"},
        {"999.999", " jeden tysiąc złotych 00/100"},
        {"2001000001.10", " dwa miliardy jeden milion jeden złoty 10/100"},
        {"2000000001", " dwa miliardy jeden złoty 00/100"},
        {"3000000000000", " trzy biliony złotych 00/100"},
        {"7000000000000", " siedem bilionów złotych 00/100"},
        {"15000000000000.01", " piętnaście bilionów złotych 01/100"},
        {"900900900.90", " dziewięćset milionów dziewięćset tysięcy dziewięćset złotych 90/100"},
    };
    for (const auto& c : cases) EXPECT_EQ(SLOWNIE(D(c.n)), c.out) << c.n;
    // The second argument swaps the fraction for a fixed phrase, so the 56 hundredths no longer
    // appear.
    EXPECT_EQ(SLOWNIE(D("1234.56"), true), " jeden tysiąc dwieście trzydzieści cztery złote groszy jak wyżej");
    // Large amounts no longer depend on a fixed width.
    EXPECT_EQ(SLOWNIE(Decimal(9000000000000000000LL)), " dziewięć trylionów złotych 00/100");
}

TEST(Odmiana, NounFormsForCounts) {
    struct Case {
        int64_t n;
        const char* out;
    };
    // One takes the first form; a last digit of 2 to 4 takes the second, except in the teens, so
    // 124 gives "dni." but 113 gives "dnia". 101 takes the third form, not the first. Zero,
    // negatives and 1000 return an empty text.
    const Case cases[] = {{1, "dzień"},  {2, "dni."},   {4, "dni."},  {5, "dnia"}, {12, "dnia"},
                          {22, "dni."},  {101, "dnia"}, {0, ""},      {-3, ""},    {1000, ""},
                          {999, "dnia"}, {113, "dnia"}, {124, "dni."}};
    for (const auto& c : cases) EXPECT_EQ(ODMIANA(c.n, "dzień", "dni.", "dnia"), c.out) << c.n;
}

TEST(Months, NamesDaysAndQuarters) {
    // Month names are padded to 11 letters and day names to 12, the length of the longest. An
    // invalid month or empty date gives blanks of the same width, so columns stay aligned.
    EXPECT_EQ(MIESIAC(1), "Styczeń    ");
    EXPECT_EQ(MIESIAC(10), "Październik");
    EXPECT_EQ(MIESIAC(13), "           ");
    EXPECT_EQ(DZIEN(ymd(2024, 1, 7)), "Niedziela   ");
    EXPECT_EQ(DZIEN(ymd(2024, 1, 8)), "Poniedziałek");
    EXPECT_EQ(DZIEN(ymd(2024, 1, 13)), "Sobota      ");
    EXPECT_EQ(DZIEN(Date()), "            ");
    // Indexed by month, with a zero at each end for the invalid months 0 and 13. February is 29
    // because MSC gets no year; EOM and LASTDAYOM below take a full date and do tell leap years
    // apart.
    const int expected[] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 0};
    for (int m = 0; m <= 13; ++m) EXPECT_EQ(MSC(m), expected[m]) << m;
    EXPECT_EQ(EOM(ymd(2023, 2, 10)), ymd(2023, 2, 28));
    EXPECT_EQ(LASTDAYOM(ymd(2024, 2, 10)), 29);
    EXPECT_EQ(LASTDAYOM(Date()), 0);
    EXPECT_EQ(DTOC_(ymd(2024, 3, 5)), "2024-03-05");
    EXPECT_EQ(DTOC_(Date()), "          ");
    struct Q {
        int m, first, last, q;
    };
    // Months 0 and 13 fall back to the first quarter and are not reported as errors.
    for (const Q& c : {Q{1, 1, 3, 1}, Q{3, 1, 3, 1}, Q{4, 4, 6, 2}, Q{9, 7, 9, 3}, Q{12, 10, 12, 4}, Q{0, 1, 3, 1},
                       Q{13, 1, 3, 1}}) {
        const Record r = OBLICZKWARTAL(c.m);
        EXPECT_EQ(r.get("kwapocz").number(), Decimal(c.first)) << c.m;
        EXPECT_EQ(r.get("kwakon").number(), Decimal(c.last)) << c.m;
        EXPECT_EQ(r.get("kwarta").number(), Decimal(c.q)) << c.m;
    }
    EXPECT_EQ(STATUS(ymd(2024, 1, 8)), " * 2024-01-08 Poniedziałek *" + std::string(40, ' ') + "  Talvorex  ");
}

TEST(Texts, AlignmentAndNormalising) {
    // The three alignments move the text within its own length, so the result is as long as the
    // input. In centring, an odd spare space goes to the right: "ab   " has three spare, one
    // before and two after.
    EXPECT_EQ(DOS_P("  ab    "), "      ab");
    EXPECT_EQ(DOS_L("  ab    "), "ab      ");
    EXPECT_EQ(DOS_C("  ab   "), "  ab   ");
    EXPECT_EQ(DOS_C(" ab  "), " ab  ");
    EXPECT_EQ(DOS_C("ab  "), " ab ");
    EXPECT_EQ(DOS_C("ab   "), " ab  ");
    EXPECT_EQ(SCAL("  a   b  c "), "a b c");
    EXPECT_EQ(ROZRZUT("abc"), " a b c");
    EXPECT_EQ(ROZRZUT("żó"), " ż ó");
    // An empty text passes the letters-only check, so callers that need content must test for that
    // themselves.
    EXPECT_TRUE(LITERY(""));
    EXPECT_TRUE(LITERY("Łódź"));
    EXPECT_FALSE(LITERY("ab1"));
    EXPECT_FALSE(LITERY("a b"));
    // Polish letters lose their marks and keep their case; the space, dot, slash and question mark
    // each become an underscore, while the hyphen stays. Different names can therefore end up the
    // same.
    EXPECT_EQ(NORMALIZUJNAZWE("Zażółć gęślą.jaźń/ŻÓŁW-1_2?"), "Zazolc_gesla_jazn_ZOLW-1_2_");
    EXPECT_EQ(INTTOSTRZ(42, 5), "00042");
    // The sign takes up one place of the width, leaving two digits for the 5.
    EXPECT_EQ(INTTOSTRZ(-5, 3), "-05");
    // Zeros are stripped only behind the decimal point, so 120 keeps its last zero, and a bare
    // point goes too, as in 3.00.
    EXPECT_EQ(NUMTOSTR(D("12.50")), "12.5");
    EXPECT_EQ(NUMTOSTR(D("3.00")), "3");
    EXPECT_EQ(NUMTOSTR(D("-0.10")), "-0.1");
    EXPECT_EQ(NUMTOSTR(D("120")), "120");
    EXPECT_EQ(NUMTOSTR(D("0.00")), "0");
    EXPECT_EQ(ZACIEMNIJPESEL("85010112345"), "8501*******");
    // A number no longer than the visible part comes back unmasked.
    EXPECT_EQ(ZACIEMNIJPESEL("850"), "850");
    // The removed mark is made up for by a space at the end, so the length stays the same.
    EXPECT_EQ(USUNZNAKHASH("#abc"), "abc ");
    EXPECT_EQ(USUNZNAKHASH("abc"), "abc");
    // Pieces are trimmed and empty ones dropped, so positions in the result do not match fields in
    // the input. The separator may be longer than one character.
    EXPECT_EQ(QX_ATOKENS("  a, b ,,c ,  ", ","), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(QX_ATOKENS("a;;b", ";;"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(QX_ATOKENS("   ", ",").empty());
    EXPECT_EQ(QX_ASTRTOK({" a ", "", "  ", "b"}), "a,b");
}

TEST(Texts, WordWrapKeepsEveryCharacter) {
    EXPECT_EQ(WYRAZ("a", 10), "a         ");
    EXPECT_EQ(WYRAZ("", 10), "");
    // Lines are joined without a break, each padded to the width, so the caller can cut the result
    // at fixed steps. At width 5 "ala ma" needs six places, so the words take three lines of five.
    EXPECT_EQ(WYRAZ("ala ma kota", 5), "ala  ma   kota ");
    EXPECT_EQ(WYRAZ("  ala   ma   kota ", 5), "ala  ma   kota ");
    EXPECT_EQ(WYRAZ("ala ma kota", 6), "ala makota  ");
    // A word longer than the width is cut into abcd, efgh and ij, and only the last piece is
    // padded.
    EXPECT_EQ(WYRAZ("abcdefghij", 4), "abcdefghij  ");
    // A word that ends exactly at the width leaves no empty line behind.
    EXPECT_EQ(WYRAZ("abc def", 3), "abcdef");
    EXPECT_EQ(WYRAZ("zażółć gęślą", 7), "zażółć gęślą  ");

    // This one cuts strictly by letter count and ignores words. An empty text still yields one
    // blank row, so the result is not an empty list.
    EXPECT_EQ(PODZIELNAWIERSZE("abc", 5), (std::vector<std::string>{"abc  "}));
    EXPECT_EQ(PODZIELNAWIERSZE("", 3), (std::vector<std::string>{"   "}));
    const auto pieces = PODZIELNAWIERSZE("123456789012345678901", 10);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], "1234567890");
    EXPECT_EQ(pieces[2], "1         ");
    EXPECT_EQ(PODZIELNAWIERSZE("żółwżółw", 4), (std::vector<std::string>{"żółw", "żółw"}));
}

TEST(TaxNumbers, NipChecksAndCountries) {
    // The first nine digits are weighted 6, 5, 7, 2, 3, 4, 5, 6, 7 and summed: 123456321 gives
    // 118, which leaves 8 when divided by 11, and 8 is the last digit. For 0000000030 the sum is
    // 21 with remainder 10, which no single digit can equal, so the number fails.
    EXPECT_TRUE(SPRAWDZNIPSUMA("1234563218"));
    for (const char* bad : {"123456321", "12345632180", "1234563219", "", "123456321X", "12345 3218", "-234563218"})
        EXPECT_FALSE(SPRAWDZNIPSUMA(bad)) << bad;
    // A weighted sum with remainder 10 never matches.
    EXPECT_FALSE(SPRAWDZNIPSUMA("0000000030"));
    EXPECT_EQ(NORMALIZUJNIPPL(" 123-456-32-18 "), "1234563218");

    // The question marks are a marker: they show whether PODZIELNIP wrote a country or left the
    // caller's value alone.
    std::string country = "??";
    // Two leading letters are split off and returned in upper case, and the rest keeps its leading
    // space. Without a prefix the number is trimmed, and a lone D is too short to count as one.
    EXPECT_EQ(PODZIELNIP("pl 123", country), " 123");
    EXPECT_EQ(country, "PL");
    country = "??";
    EXPECT_EQ(PODZIELNIP(" 1234563218 ", country), "1234563218");
    EXPECT_EQ(country, "??");
    EXPECT_EQ(PODZIELNIP("D", country), "D");
    EXPECT_EQ(country, "??");
    EXPECT_EQ(PODZIELNIP("de123456789", country), "123456789");
    EXPECT_EQ(country, "DE");

    // Greece is known here as EL, so GR is refused, and PL itself is not in the list.
    EXPECT_TRUE(KRAJUE("DE"));
    EXPECT_TRUE(KRAJUE("XI"));
    EXPECT_TRUE(KRAJUE("EL"));
    EXPECT_FALSE(KRAJUE("PL"));
    EXPECT_FALSE(KRAJUE("UK"));
    EXPECT_FALSE(KRAJUE("GR"));
    EXPECT_EQ(KRAJEUELISTA().size(), 28u);
    // The code is matched in any letter case. Without a name to give, the function returns the
    // text it was given, in its original case.
    EXPECT_EQ(KRAJUENAZWA("de"), "Niemcy");
    EXPECT_EQ(KRAJUENAZWA("XI"), "XI");
    EXPECT_EQ(KRAJUENAZWA("PL"), "PL");
    EXPECT_EQ(KRAJUENAZWA("lt"), "Litwa");
    EXPECT_EQ(KRAJUENAZWA("zz"), "zz");
}

TEST(Records, DefaultsNonZeroAndMerge) {
    Value rec = Record{{"a", 1}};
    EXPECT_EQ(HGETDEFAULT(rec, "a", Value(7)), Value(1));
    EXPECT_EQ(HGETDEFAULT(rec, "b", Value(7)), Value(7));
    // A value that is not a record gives the default and no error.
    EXPECT_EQ(HGETDEFAULT(Value("x"), "a", Value(7)), Value(7));

    // Nothing is added for a number equal to zero or for a text, even "5". When 5.50 is added, the
    // companion key k2 is also created with 0 if it is absent; the later call shows that an
    // existing 3 is left alone.
    ADODAJNIEZERO(rec, "k", Value(0), "k2");
    EXPECT_FALSE(rec.record().has("k"));
    ADODAJNIEZERO(rec, "k", Value("5"), "k2");
    EXPECT_FALSE(rec.record().has("k"));
    ADODAJNIEZERO(rec, "k", Value(D("5.50")), "k2");
    EXPECT_EQ(rec.record().get("k"), Value(D("5.50")));
    EXPECT_EQ(rec.record().get("k2"), Value(0));
    rec.record().set("k2", Value(3));
    ADODAJNIEZERO(rec, "k", Value(9), "k2");
    EXPECT_EQ(rec.record().get("k2"), Value(3));
    Value not_record("x");
    ADODAJNIEZERO(not_record, "k", Value(9));
    EXPECT_EQ(not_record, Value("x"));

    // Despite its name this keeps the items of the first list that also occur in the second. Order
    // and duplicates follow the first list, so 1 appears twice.
    EXPECT_EQ(AMERGE(List{1, "a", 3, 1}, List{1, "a"}), (List{1, "a", 1}));
    EXPECT_TRUE(AMERGE(List{1}, List{}).empty());
}

TEST(Paths, FoldersAndVersions) {
    EXPECT_EQ(DODAJBACKSLASH(" /tmp/x "), "/tmp/x/");
    EXPECT_EQ(DODAJBACKSLASH("/tmp/x/"), "/tmp/x/");
    // A blank path stays empty; adding a slash would have turned it into the root folder.
    EXPECT_EQ(DODAJBACKSLASH("  "), "");
    EXPECT_EQ(FILEPATH("/a/b/c.txt"), "/a/b/");
    EXPECT_EQ(FILEPATH("c.txt"), "");
    EXPECT_TRUE(ISDIR(std::filesystem::temp_directory_path().string()));
    EXPECT_FALSE(ISDIR("/nonexistent/folder/x"));
    EXPECT_FALSE(ISDIR(""));

    struct Case {
        int64_t n;
        const char* out;
    };
    // The build letter follows the released versions: 02 is "a".
    const Case cases[] = {{240000, "24.0"}, {240102, "24.1a"}, {240103, "24.1b"}, {241000, "24.10"},
                          {50200, "5.2"},   {240127, "24.1z"}, {240101, "24.1a"}};
    for (const auto& c : cases) EXPECT_EQ(WERSJA2STR(c.n), c.out) << c.n;
}

TEST(Spare, LosAndBinaryDigits) {
    // LOS remembers its last number between calls, so this needs to be the first draw in the
    // process. Another test that draws earlier, or a repeated run in the same process, would
    // change the value.
    EXPECT_DOUBLE_EQ(LOS(), 0.6324653256);
    const double second = LOS();
    EXPECT_DOUBLE_EQ(second, los_step(0.6324653256));
    // Compared with a tolerance because the literal carries only ten decimals.
    EXPECT_NEAR(second, 0.5679296232, 1e-7);
    EXPECT_DOUBLE_EQ(LOS(), los_step(second));
    EXPECT_EQ(KVRNTOC(0), "00000000");
    EXPECT_EQ(KVRNTOC(5), "00000101");
    EXPECT_EQ(KVRNTOC(255), "11111111");
    EXPECT_EQ(KVRNTOC(128), "10000000");
}

TEST(Code, ReadsTheUserLabel) {
    VarStore::global().set("KOD_UZYTK", Value("Biuro Rachunkowe"));
    EXPECT_EQ(CODE(), "Biuro Rachunkowe");
    // Erased both to clean the shared store and to check that a missing label reads as an empty
    // text.
    VarStore::global().erase("KOD_UZYTK");
    EXPECT_EQ(CODE(), "");
}

namespace {
// Stands in for the real dialogs: it keeps the last save request for inspection and returns the
// answer set by the test. Browsing returns the title it was given, which makes the caller's
// default title visible as the result.
struct FakeDialogs : Dialogs {
    SaveFileAnswer answer;
    SaveFileRequest seen;
    SaveFileAnswer save_file(const SaveFileRequest& r) override {
        seen = r;
        return answer;
    }
    std::string open_file(const OpenFileRequest&) override { return {}; }
    std::string browse_folder(std::string_view title, int, std::string_view) override { return std::string(title); }
};
}  // namespace

TEST(Dialogs, SaveDialogAddsTheFilterExtension) {
    // Before any dialogs are installed, the call behaves as if the user had cancelled.
    EXPECT_EQ(FPSFILESAVEDIALOG(), "");
    FakeDialogs fake;
    set_dialogs(&fake);
    // The filter index counts from 0, so 1 means the second filter, and its .ods is added to the
    // bare name.
    fake.answer = {"/tmp/rejestr", 1};
    EXPECT_EQ(FPSFILESAVEDIALOG(), "/tmp/rejestr.ods");
    EXPECT_EQ(fake.seen.title, "Zapisz jako...");
    ASSERT_EQ(fake.seen.filters.size(), 3u);
    EXPECT_EQ(fake.seen.filters[2].caption, "Arkusz Excel 97-2003 (*.xls)");
    fake.answer = {"/tmp/rejestr.XLSX", 1};
    // An extension that belongs to one of the offered filters is kept as typed, in any letter
    // case, even when a different filter is selected.
    EXPECT_EQ(FPSFILESAVEDIALOG(), "/tmp/rejestr.XLSX");
    fake.answer = {"", 0};
    EXPECT_EQ(FPSFILESAVEDIALOG(), "");
    EXPECT_EQ(SHBROWSEFORFOLDER(), "Select a Folder");
    // The fake lives on this test's stack, so its pointer is withdrawn before the object goes
    // away.
    set_dialogs(nullptr);
    EXPECT_EQ(SHBROWSEFORFOLDER(), "");
}

TEST(Dialogs, SaveFileNameTakesTheChosenFiltersExtension) {
    const SaveFileRequest report{"Zapisz raport jako...",
                                 {{"Pliki tekstowe (*.txt)", "*.txt"}, {"Wszystkie pliki", "*.*"}},
                                 true,
                                 "raport",
                                 "txt"};
    const SaveFileRequest sheet{"Zapisz jako...", {{"A", "*.xlsx"}, {"B", "*.ods"}}, true, "", ""};
    // With filter 0, lista.log gets .txt added because .log is not among the known extensions. The
    // dot in the folder a.b is not taken for an extension. Księga.ODS stays as it is under the
    // .xlsx filter because another filter offers .ods. An empty name means cancelled and gets no
    // extension. The request is held by reference, so both requests are declared before the table.
    struct Case {
        const SaveFileRequest& request;
        std::string typed;
        int filter;
        std::string expected;
    } cases[] = {
        {report, "raport", 0, "raport.txt"},
        {report, "raport", 1, "raport.txt"},    // "*.*": the default extension
        {report, "lista.log", 1, "lista.log"},  // "*.*" keeps an extension typed
        {report, "lista.log", 0, "lista.log.txt"},
        {report, "/tmp/a.b/raport", 1, "/tmp/a.b/raport.txt"},
        {sheet, "/tmp/Księga", 1, "/tmp/Księga.ods"},
        {sheet, "/tmp/Księga.ODS", 0, "/tmp/Księga.ODS"},
        {sheet, "", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(save_file_name(c.typed, c.request, c.filter), c.expected) << c.typed << " " << c.filter;
}
