// The company information screen PARAM_F and the company settings screens
// PARAM_FI, PARAM_PF and PARAM_PPK end to end on the headless screen.  The
// catalogue pickers are the rooms' own; here stand-ins choose the row the
// screen positioned them on.
#include "base/memfile.h"
#include "base/xbase.h"
#include "company/ui/company_screens.h"
#include "company_fixture.h"
#include "data/settings.h"
#include "data/settings_vars.h"
#include "ledger/ui/ledger_ui.h"
#include "screen/keys.h"
#include "shell/routine_registry.h"

namespace tvx::company {
namespace {

using namespace data;
using namespace screen;
using testing::CompanyTest;
namespace fs = std::filesystem;

class CompanyScreens : public CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        settings_set_startup_values(VarStore::global());
        ASSERT_TRUE(settings_save(VarStore::global(), m_dir, kParamPMem).ok());
        add_row("firma", {{"DEL", Value("+")},
                          {"SYMBOL", Value("ALFA")},
                          {"NAZWA", Value("ALFA SP. Z O.O.")},
                          {"NIP", Value("123-456-78-90")},
                          {"VAT", Value("T")},
                          {"RODZNRKS", Value("R")},
                          {"DATAKS", Value("W")},
                          {"DATA2TYP", Value("D")},
                          {"LICZBA", Value(1)},
                          {"SKARB", Value(1)},
                          {"ORGAN", Value(1)},
                          {"REJESTR", Value(1)},
                          {"NAZWISKO", Value("KOWALSKI JAN")},
                          {"RODZAJFNV", Value("R")}});
        add_row("firma", {{"DEL", Value("+")}, {"SYMBOL", Value("BETA")}, {"LICZBA", Value(1)}});
        add_row("urzedy",
                {{"DEL", Value("+")}, {"MIEJSC_US", Value("WROCLAW")}, {"URZAD", Value("US WROCLAW-FABRYCZNA")}});
        add_row("organy", {{"DEL", Value("+")}, {"NAZWA_ORG", Value("SAD REJONOWY")}});
        add_row("rejestry", {{"DEL", Value("+")}, {"NAZWA_REJ", Value("KRS")}});
        ASSERT_OKS(make_current(1));
        // The pickers: the row the screen stands on is chosen with Enter.
        auto chooser = [](const char* copy, const char* field) {
            return [copy, field](std::span<const Value>) {
                dbf::Table& t = *shell::workspace().table();
                VarStore::global().set(copy, field ? t.get(field) : Value(Decimal(static_cast<long long>(t.recno()))));
                current().set_last_key(K_ENTER);
                return Value();
            };
        };
        shell::register_routine("URZEDY_", chooser("ZSKARB", nullptr));
        shell::register_routine("ORGANY_", chooser("ZORGAN", nullptr));
        shell::register_routine("REJESTR_", chooser("ZREJESTR", nullptr));
        shell::register_routine("WLAS_", chooser("ZNAZWISKO", "NAZ_IMIE"));
        // The renumbering the settings call by name, as the program plugs it in.
        ledger::ui::register_ordinal_routines();
    }
    void TearDown() override {
        for (const char* picker : {"URZEDY_", "ORGANY_", "REJESTR_", "WLAS_", "RIZUZI_PRZENUMERUJ"})
            shell::register_routine(picker, {});
        CompanyTest::TearDown();
    }
    void add_owner() {
        add_row("spolka", {{"DEL", Value("+")}, {"FIRMA", Value("  1")}, {"NAZ_IMIE", Value("KOWALSKI JAN")}});
    }
    void add_ledger_row(const char* company, int lp) {
        add_row("oper", {{"DEL", Value("+")},
                         {"FIRMA", Value(company)},
                         {"MC", Value(" 1")},
                         {"DZIEN", Value(" 1")},
                         {"NUMER", Value("FV")},
                         {"LP", Value(lp)}});
    }
    void enters(int n) {
        for (int i = 0; i < n; ++i) t.key(K_ENTER);
    }
    Decimal field(std::string_view table, uint32_t recno, std::string_view name) {
        auto tb = other(table);
        EXPECT_OKS(tb->go_to(recno));
        return tb->number(name);
    }
    std::string text(std::string_view table, uint32_t recno, std::string_view name) {
        auto tb = other(table);
        EXPECT_OKS(tb->go_to(recno));
        return tb->text(name);
    }
    bool shows(std::string_view s) { return t.find(shell::polish_letters(s)).has_value(); }
};

TEST_F(CompanyScreens, ACompanyWithoutOwnersCannotOpenItsInformation) {
    t.then([&] { EXPECT_TRUE(shows(" Najpierw wprowadź informacje o właścicielach ")) << t.dump(); });
    t.key(K_ENTER);
    ui::PARAM_F();
    EXPECT_TRUE(t.term().script_done());
    EXPECT_EQ(shell::workspace().table(), nullptr);
}

TEST_F(CompanyScreens, TheInformationIsEditedAndSavedWithTheOrdinalsOfThisCompany) {
    add_owner();
    PARAM_LP.set("T");
    add_ledger_row("  1", 1);
    add_ledger_row("  2", 1);
    add_ledger_row("  1", 2);
    t.key('M');
    enters(2);  // short name, NIP
    t.then([&] { EXPECT_EQ(t.at(5, 26, 13), "PL-1234567890") << t.dump(); });
    enters(6);  // EU number, REGON, NKP, bank, account, tax office (chosen)
    t.then([&] { EXPECT_EQ(t.at(7, 18, 30), "WROCLAW              - US WROC") << t.dump(); });
    enters(2);  // province, district
    enters(1);  // owner (chosen)
    enters(3);  // the declarations' signatory
    enters(2);  // authority, register (chosen)
    enters(5);  // registration date and number, ZUS name, KGN, PKD
    enters(1);  // VAT payer
    t.text("6 ");
    t.then([&] {
        EXPECT_TRUE(shows("Wpisz \"7 \" - VAT-7, \"7K\" - VAT-7K, \"8 \" - VAT-8 lub \"9M\" - VAT-9M")) << t.dump();
        EXPECT_EQ(t.term().cursor_row(), 14) << "the form is refused";
    });
    t.keys({K_HOME});
    t.text("7K");
    enters(9);  // EU period to e-mail
    // The sales document is skipped for a VAT payer: the bill becomes an invoice.
    t.keys({K_CTRL_Y});
    t.text("101");
    t.key(K_ENTER);
    enters(5);  // equipment ordinal, second date, three counters
    t.then([&] {
        EXPECT_EQ(t.at(18, 70, 8), "Faktura ") << t.dump();
        EXPECT_EQ(t.at(0, 3, 6), "VAT-7K") << t.dump();
        // The counters, right-aligned in edit mode, keep a blank before the next label.
        const std::string counters = t.line(21);
        for (const char* label : {" Wew:", " Rach:"})
            EXPECT_NE(counters.find(label), std::string::npos) << label << "\n" << t.dump();
    });
    t.key(K_ESC);
    ui::PARAM_F();
    EXPECT_TRUE(t.term().script_done());
    EXPECT_EQ(text("firma", 1, "NIPUE"), "PL-1234567890");
    EXPECT_EQ(text("firma", 1, "VATFORDR"), "7K");
    EXPECT_EQ(text("firma", 1, "RODZAJFNV"), "F");
    EXPECT_EQ(field("firma", 1, "LICZBA"), Decimal(101));
    EXPECT_EQ(field("firma", 1, "SKARB"), Decimal(1));
    EXPECT_EQ(ZVATFORDR.get(), "7K");
    // Only this company's ordinals start again from its new first one.
    EXPECT_EQ(field("oper", 1, "LP"), Decimal(101));
    EXPECT_EQ(field("oper", 3, "LP"), Decimal(102));
    EXPECT_EQ(field("oper", 2, "LP"), Decimal(1));
    EXPECT_EQ(shell::workspace().table(), nullptr);
}

// The VAT form is asked as the VAT flag says: a company that is not a VAT
// payer is offered only VAT-8, VAT-9M or no form, never JPK_V7's forms, and
// a payer made a non-payer loses the JPK_V7 form it had.
TEST_F(CompanyScreens, TheVatFormOfACompanyThatIsNoVatPayerIsOnlyOneItFiles) {
    add_owner();
    const std::string payer_hint = "Wpisz \"7 \" - VAT-7, \"7K\" - VAT-7K, \"8 \" - VAT-8 lub \"9M\" - VAT-9M";
    const std::string non_payer_hint = "Firma nie jest płatnikiem VAT: \"8 \" - VAT-8, \"9M\" - VAT-9M lub puste pole";
    struct Case {
        const char* name;
        const char* vat;    // stored
        const char* form;   // stored
        const char* typed;  // the VAT letter typed, "" keeps it
        const char* shown;  // the form when the field is reached
        std::string hint;
        const char* refused;  // a form the field refuses
        const char* stored;   // the form typed and stored in the end
    };
    const Case cases[] = {
        {"a company that is no VAT payer", "N", "  ", "", "  ", non_payer_hint, "7 ", "8 "},
        {"one that files VAT-9M", "N", "9M", "", "9M", non_payer_hint, "7K", "  "},
        {"a payer made a non-payer", "T", "7 ", "N", "  ", non_payer_hint, "7K", "9M"},
        {"a VAT payer", "T", "7K", "", "7K", payer_hint, "  ", "7 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto firma = other("firma");
            ASSERT_OKS(firma->go_to(1));
            ASSERT_TRUE(firma->lock_record(1));
            ASSERT_OKS(firma->put("VAT", Value(c.vat)));
            ASSERT_OKS(firma->put("VATFORDR", Value(c.form)));
            ASSERT_OKS(firma->commit());
            firma->unlock_all();
        }
        t.key('M');
        enters(21);  // from the short name to the PKD
        if (*c.typed) {
            t.keys({K_HOME});
            t.text(c.typed);
        } else {
            enters(1);
        }
        t.then([&] {
            EXPECT_EQ(t.at(14, 39, 2), c.shown) << t.dump();
            EXPECT_TRUE(shows(c.hint)) << t.dump();
        });
        t.keys({K_HOME});
        t.text(c.refused);
        t.then([&] {
            EXPECT_EQ(t.term().cursor_row(), 14) << t.dump();
            EXPECT_LT(t.term().cursor_col(), 67) << "refused: still in the form\n" << t.dump();
            EXPECT_TRUE(shows(c.hint)) << "the hint stays\n" << t.dump();
        });
        t.keys({K_HOME});
        t.text(c.stored);
        t.then([&] {
            EXPECT_EQ(t.term().cursor_col(), 67) << "taken: the EU period is next\n" << t.dump();
            EXPECT_EQ(t.line(24).find_first_not_of(' '), std::string::npos) << "the hint is gone\n" << t.dump();
        });
        // The EU period to the last counter, the sales document asked of a non-payer only: stored.
        const bool payer = std::string(*c.typed ? c.typed : c.vat) == "T";
        enters(payer ? 15 : 16);
        t.key(K_ESC);
        ui::PARAM_F();
        EXPECT_TRUE(t.term().script_done());
        EXPECT_EQ(text("firma", 1, "VATFORDR"), RTRIM(c.stored));
    }
}

TEST_F(CompanyScreens, BlankLettersReadAsTheirDefaults) {
    t.then([&] {
        EXPECT_EQ(t.at(7, 66, 3), "Tak") << t.dump();
        EXPECT_EQ(t.at(5, 70, 3), "Nie");
    });
    t.key(K_ESC);
    ui::PARAM_FI();
    t.then([&] { EXPECT_EQ(t.at(4, 62, 17), shell::polish_letters("Poprzedni miesiąc")) << t.dump(); });
    t.key(K_ESC);
    ui::PARAM_PF();
    EXPECT_TRUE(t.term().script_done());
}

TEST_F(CompanyScreens, AnAccidentRateGoesIntoTheRowTheSettingsAndTheirFile) {
    PARAP_PUW.set("0.5"_dec);
    t.key('M');
    enters(3);
    t.text("1.67");
    t.key(K_ENTER);
    t.key(K_ENTER);
    t.key(K_ESC);
    ui::PARAM_PF();
    EXPECT_TRUE(t.term().script_done());
    EXPECT_EQ(field("firma", 1, "PARAP_FUW"), "1.67"_dec);
    EXPECT_EQ(field("firma", 1, "PARAP_PUW"), Decimal(0));
    EXPECT_EQ(PARAP_FUW.get(), "1.67"_dec);
    EXPECT_EQ(PARAP_PUW.get(), Decimal(0)) << "the insured pays no part of the accident rate";
    auto vars = read_mem_file(m_dir / "param_p.mem");
    ASSERT_TRUE(vars.ok());
    std::map<std::string, Value> file;
    for (const auto& [n, v] : *vars) file[n] = v;
    EXPECT_EQ(file["PARAP_FUW"].number(), "1.67"_dec);
    EXPECT_EQ(text("firma", 1, "ZUSPODMIE"), "P");
}

TEST_F(CompanyScreens, ThePpkIdentifiersTakeOnlyTheirLetters) {
    t.key('M');
    t.key('X');
    t.then([&] { EXPECT_EQ(t.term().cursor_row(), 7) << "refused"; });
    t.key('T');
    t.then([&] { EXPECT_EQ(t.at(7, 76, 3), "Tak") << t.dump(); });
    enters(2);
    t.key(K_ESC);
    ui::PARAM_PPK();
    EXPECT_TRUE(t.term().script_done());
    EXPECT_EQ(text("firma", 1, "PPKEIDKADR"), "T");
    EXPECT_EQ(text("firma", 1, "PPKEIDEPPK"), "N");
}

}  // namespace
}  // namespace tvx::company
