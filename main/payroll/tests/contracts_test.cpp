// The contract computation to the grosz, the template filling and the
// template files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/helpers.h"
#include "base/xbase.h"
#include "payroll/contracts.h"
#include "payroll/errors.h"
#include "payroll/persons.h"
#include "payroll/templates.h"
#include "payroll/tests/test_support.h"

namespace tvx::payroll {
namespace {

using testing::d;

// The base contract that the cases vary. The gross of 1000 gives contributions of 97.60 + 15.00 =
// 112.60 and leaves 887.40. Cost is 20 % of that, 177.48, so the income is 709.92. Health is 9 %
// of 887.40, 79.87, and the net is 1000 - 112.60 - 85 - 79.87 = 722.53.
ContractEntry mandate() {
    ContractEntry z = new_contract(Person(), PayTax{Decimal(12), Decimal(300)});
    z.BRUT_ZASAD = 1000;
    z.STAW_PUE = d("9.76");
    z.STAW_PUR = d("1.5");
    z.KOSZTY = 20;
    z.STAW_PUZ = 9;
    return z;
}

// OBLPLU changes its argument in place. Taking the entry by value leaves the caller's copy as it
// was, so a result has to be assigned back to be used further.
ContractEntry computed(ContractEntry z) {
    OBLPLU(z, ContractContext{Decimal(300)});
    return z;
}

TEST(Oblplu, TheCases) {
    struct Case {
        const char* what;
        std::function<void(ContractEntry&)> set;
        const char *psum, *cost, *income, *tax, *health, *netto, *nalpodat;
    };
    // With the deadline request the tax drops from 85 to 16 and NALPODAT keeps the 85; at a gross
    // of 12800 the request has no effect and NALPODAT is 0. In the flat-rate cases cost is 0 in
    // spite of KOSZTY 20, and tax is 12 % of the full 200. Health at 15 % would be 30, so it is
    // cut to the tax of 24.
    const Case cases[] = {
        {"mandate", [](ContractEntry&) {}, "112.60", "177.48", "709.92", "85", "79.87", "722.53", "0"},
        {"the deadline request", [](ContractEntry& z) { z.WNIOSTERM = "T"; }, "112.60", "177.48", "709.92", "16",
         "79.87", "791.53", "85"},
        {"the deadline request at 12800",
         [](ContractEntry& z) {
             z.WNIOSTERM = "T";
             z.BRUT_ZASAD = 12800;
         },
         "1441.28", "2271.74", "9086.98", "1090", "1022.28", "9246.44", "0"},
        {"relief under 26", [](ContractEntry& z) { z.OSWIAD26R = "T"; }, "112.60", "177.48", "709.92", "0", "79.87",
         "807.53", "0"},
        {"flat-rate title, health 9 %",
         [](ContractEntry& z) {
             z.LITERA = "R";
             z.BRUT_ZASAD = 200;
             z.STAW_PUE = z.STAW_PUR = 0;
         },
         "0", "0", "200.00", "24", "18.00", "158.00", "0"},
        {"flat-rate title, health 15 % capped at the tax",
         [](ContractEntry& z) {
             z.LITERA = "R";
             z.BRUT_ZASAD = 200;
             z.STAW_PUE = z.STAW_PUR = 0;
             z.STAW_PUZ = 15;
         },
         "0", "0", "200.00", "24", "24", "152.00", "0"},
    };
    for (const Case& k : cases) {
        // A fresh contract for each case, so that a switch set by one case does not leak into the
        // next.
        ContractEntry z = mandate();
        k.set(z);
        z = computed(z);
        EXPECT_EQ(z.WAR_PSUM, d(k.psum)) << k.what;
        EXPECT_EQ(z.KOSZT, d(k.cost)) << k.what;
        EXPECT_EQ(z.DOCHOD, d(k.income)) << k.what;
        EXPECT_EQ(z.PODATEK, d(k.tax)) << k.what;
        EXPECT_EQ(z.WAR_PUZ, d(k.health)) << k.what;
        EXPECT_EQ(z.NETTO, d(k.netto)) << k.what;
        EXPECT_EQ(z.NALPODAT, d(k.nalpodat)) << k.what;
    }
    const ContractEntry base = computed(mandate());
    // The income of 709.92 is rounded to whole units before the rate applies: 710 at 12 % is 85.20
    // in B5, and the tax is then rounded to 85.
    EXPECT_EQ(base.DOCHODPOD, 710);
    EXPECT_EQ(base.B5, d("85.20"));
    ContractEntry deadline = mandate();
    deadline.WNIOSTERM = "T";
    deadline = computed(deadline);
    // This amount explains the tax of 16 in the table above: 85.20 - 68.77 = 16.43, rounded to 16.
    EXPECT_EQ(deadline.ZWAR_PUZO21, d("68.77"));
    ContractEntry relief = mandate();
    relief.OSWIAD26R = "T";
    EXPECT_EQ(computed(relief).STAW_PODAT, 0) << "the stored rate becomes 0";
    // mandate() sets no title itself; code "5" is the one a contract carries by default.
    EXPECT_EQ(computed(mandate()).TYTUL, "5");
}

TEST(Oblplu, TheSwitchesOfTheContributions) {
    ContractEntry z = computed(mandate());
    // The typed 50 differs from the 97.60 that the rate gives, so the next checks can tell the two
    // sources apart.
    z.WAR_PUE = 50;
    z.APUE = "R";
    z.BRUT_ZASAD = 2000;
    z = computed(z);
    EXPECT_EQ(z.WAR_PUE, 50) << "a typed amount with R survives a gross change";
    // ZZWAR_PUE carries the amount by the rate, 9.76 % of 2000, even while the typed 50 stands in
    // WAR_PUE.
    EXPECT_EQ(z.ZZWAR_PUE, d("195.20"));
    EXPECT_EQ(z.WAR_PUR, d("30.00")) << "one with A follows the rate";
    // Going back to A discards the typed 50 at the next computation.
    z.APUE = "A";
    z = computed(z);
    EXPECT_EQ(z.WAR_PUE, d("195.20"));
}

TEST(Oblplu, PpkPartsAreRoundedAndCountedInThePayout) {
    ContractEntry z = mandate();
    // An odd gross is chosen so that the parts need rounding: 2 % gives 24.6914, stored as 24.69,
    // and 1.5 % gives 18.51855, stored as 18.52. The payout is reduced by these rounded parts, so
    // it agrees with the stored fields to the grosz.
    z.BRUT_ZASAD = d("1234.57");
    z.PPK = "T";
    z.PPKZS1 = 2;
    z.PPKZS2 = d("1.5");
    z.PPKPS1 = d("1.5");
    z.POTRACENIA = 10;
    z = computed(z);
    EXPECT_EQ(z.PPKZK1, d("24.69"));
    EXPECT_EQ(z.PPKZK2, d("18.52"));
    EXPECT_EQ(z.DO_WYPLATY, z.NETTO - z.POTRACENIA - z.PPKZK1 - z.PPKZK2);
    EXPECT_EQ(z.DO_WYPLATY, z.DO_WYPLATY.round(2));
}

TEST(Oblplu, StoredAndReadBack) {
    auto umowy = testing::memory_table("umowy");
    // ZAPISZPLAU writes into the current record, so a blank one has to exist first.
    ASSERT_TRUE(umowy->append_blank().ok());
    ContractEntry z = computed(mandate());
    // The letter changes after the computation, which had left TYTUL at "5". The stored "11" shows
    // that the title is written from LITERA.
    z.LITERA = "D";
    ASSERT_TRUE(ZAPISZPLAU(*umowy, z).ok());
    EXPECT_EQ(umowy->get("TYTUL").text(), "11");
    // The rate held in STAW_PODAT is stored in the column STAW_PODA2.
    EXPECT_EQ(umowy->number("STAW_PODA2"), 12);
    const ContractEntry back = PODSTAWU(read_contract(*umowy), Person(), d("1.5"));
    EXPECT_EQ(back.LITERA, "D");
    EXPECT_EQ(back.DO_WYPLATY, d("722.53"));
    // A gross this large does not fit its column. The write reports kErrTooWide and does not store
    // a shortened number.
    z.BRUT_ZASAD = d("123456789012.00");
    z = computed(z);
    const Status wide = ZAPISZPLAU(*umowy, z);
    ASSERT_FALSE(wide.ok());
    EXPECT_EQ(wide.error().code, kErrTooWide);
    EXPECT_EQ(title_of_code("99").letter, 'Z') << "an unknown code reads as Z";
}

// Values for the template tests. The names are padded to fixed widths so that the two placeholder
// forms give different output, the flat number is empty, and TEMAT1 itself contains text that
// looks like placeholders.
Placeholders sample() {
    Contract c;
    c.NUMER = "12";
    c.BRUT_RAZEM = d("1234.50");
    c.DO_WYPLATY = d("1000.00");
    c.TEMAT1 = "PROJEKT @NETTO I #BSLOW";
    Record person{{"NAZWISKO", Value(PADR("KOWALSKI", 30))}, {"IMIE1", Value(PADR("JAN", 15))}};
    Record company{{"NAZWA", Value(PADR("ALFA SP. J.", 60))},
                   {"ULICA", Value("POLNA")},
                   {"NR_DOMU", Value("5")},
                   {"NR_MIESZK", Value("")},
                   {"MIEJSC", Value(PADR("WROCŁAW", 20))}};
    return contract_placeholders(c, person, company, *Date::from_ymd(2024, 3, 15));
}

TEST(Templates, PlaceholdersAreFilledInOnePass) {
    const Placeholders v = sample();
    // The @ form inserts the value with its padding, the # form inserts it trimmed. A placeholder
    // name may contain digits and ends at the full stop in "#IMIE1.".
    EXPECT_EQ(fill_template("[@NAZWISKO]", v), "[" + PADR("KOWALSKI", 30) + "]");
    EXPECT_EQ(fill_template("[#NAZWISKO] #IMIE1.", v), "[KOWALSKI] JAN.");
    EXPECT_EQ(fill_template("@BRUTTO|#BRUTTO", v), KWOTA(d("1234.50"), 11, 2) + "|1 234.50");
    EXPECT_EQ(fill_template("#BSLOW", v), ALLTRIM(SLOWNIE(d("1234.50"))));
    // The slash after the house number is written even when the flat number is empty.
    EXPECT_EQ(fill_template("#DZISIAJ #UMOWA #UL_FIRMY", v), "2024.03.15 12 POLNA 5/");
    EXPECT_EQ(fill_template("#TEMAT1", v), "PROJEKT @NETTO I #BSLOW") << "an inserted value is never scanned again";
    // An unknown name and a bare @ stay in the text as they are.
    EXPECT_EQ(fill_template("50@ #NIEZNANE @", v), "50@ #NIEZNANE @");
    const auto names = placeholder_names();
    // Guards the indexing below; the list gives the @ form of a name directly before its # form.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "@DZISIAJ");
    EXPECT_EQ(names[1], "#DZISIAJ");
}

TEST(Templates, FilesOfTheDataFolderOnly) {
    namespace fs = std::filesystem;
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/tvx-templates-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    for (const char* n : {"umowa2.txt", "UMOWA1.TXT", "rach1.txt", "umowa.doc"}) std::ofstream(dir / n) << "x";
    // Prefix and extension match regardless of case; rach1.txt fails on the prefix and umowa.doc
    // on the extension.
    EXPECT_EQ(template_files(dir, "umow"), (std::vector<std::string>{"UMOWA1.TXT", "umowa2.txt"}));
    EXPECT_TRUE(template_path(dir, "umowa2.txt").ok());
    // A name with a directory part is refused, as are an empty name and an ending other than .txt.
    // The file umowa.doc does exist in the folder, so its refusal comes from the name.
    for (const char* bad : {"../umowa.txt", "/etc/umowa.txt", "sub/umowa.txt", "", "umowa.doc"})
        EXPECT_FALSE(template_path(dir, bad).ok()) << bad;
    ASSERT_TRUE(write_template(dir / "umowa2.txt", "Zażółć @NAZWISKO\r\n").ok());
    EXPECT_EQ(*read_template(dir / "umowa2.txt"), "Zażółć @NAZWISKO\r\n");
    // Binary mode keeps the carriage return in the count: six letters, a space, nine characters of
    // @NAZWISKO and two of the line end make 18. In UTF-8 the four accented letters would bring it
    // to 22.
    std::ifstream raw(dir / "umowa2.txt", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), 18u) << "one byte a letter: code page 852";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tvx::payroll
