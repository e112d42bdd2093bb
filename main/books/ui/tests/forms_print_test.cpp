// PRZELN, WPLATN and PRZEK on a dot-matrix printer: the form printer (or the
// print dialog) sends the page through CUPS to a raw queue, and the bytes
// that arrive are the golden ones; a refused account sends nothing.
#include <gtest/gtest.h>

#include "base/tests/testing.h"
#include "books/payment_forms.h"
#include "books/ui/books_ui.h"
#include "cups_server.h"
#include "print/forms.h"
#include "print/tests/print_testing.h"
#include "print/text_print.h"
#include "printer/printer.h"
#include "screen/keys.h"
#include "shell/routine_registry.h"
#include "shell/tests/fixture.h"

namespace tvx::books::ui {
namespace {

using printer::testing::CupsServer;
using printer::testing::RawPrinter;
using namespace screen;

// The path starts at TVX_SOURCE_DIR, so the golden files are found whatever directory the test is
// run from.
std::filesystem::path golden(const std::string& name) {
    return std::filesystem::path(TVX_SOURCE_DIR) / "main/books/ui/tests/data" / name;
}

void expect_golden(const std::string& name, const std::string& actual) {
    tvx::testing::expect_golden(golden(name), actual);
}

// Each test gets a listening device, a CUPS server whose raw queue points at that device, and the
// variables of one tax transfer. A test changes single variables where it needs another form,
// prints, and then reads what arrived at the device.
class FormsPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.listening());
        // Where cupsd cannot start, the test is skipped instead of failing; the rest of SetUp does
        // not run then, but TearDown still does.
        if (!cups.start()) GTEST_SKIP() << "cupsd cannot run here: " << cups.why();
        ASSERT_TRUE(cups.add_queue("tvxraw", device.uri(), true)) << cups.why();
        printer::set_server(cups.address());
        shell::testing::start_screen_settings();
        print::testing::use_one_profile("Igłowa", "EPS");
        register_payment_forms();
        PaymentForm f;
        f.NAZWA_WIE = "URZĄD SKARBOWY KRAKÓW-PODGÓRZE";
        f.ULICA_WIE = "UL. WIELICKA 72";
        f.MIEJSC_WIE = "30-552 KRAKÓW";
        f.BANK_WIE = "NBP O/O KRAKÓW";
        // The hyphen and the spaces are part of the text: 2 digits and six groups of 4 make 26,
        // the count that the short account of the last test misses.
        f.KONTO_WIE = "12 1020-3017 0000 1234 5678 9012";
        f.NAZWA_PLA = "ALFA SERWIS SP. J.";
        f.ULICA_PLA = "UL. KRÓTKA 1";
        f.MIEJSC_PLA = "31-001 KRAKÓW";
        f.KONTO_PLA = "98 7654 3210 9876 5432 1098 7654";
        f.KWOTA = *Decimal::parse("1234.56");
        TaxTitle t;
        t.identifier = "1234567890";
        t.type = "N";
        t.year = "21";
        t.period_type = "M";
        t.number = "03";
        t.symbol = "PIT4R";
        f.TRESC = t.text();
        f.PODATKI = true;
        // The form is handed over through the global variables, so a test may still replace one of
        // them, such as ZTRESC, before it prints.
        f.to_vars();
    }
    // The server address, the profiles and the variables belong to the whole process, and would
    // otherwise carry over into the next test.
    void TearDown() override {
        printer::set_server("");
        print::profiles() = print::ProfileSet{};
        VarStore::global().clear();
    }

    // The first form entry printed from the form printer's menu; FORM's
    // answer, whether a page went to the printer.
    bool print_form(const std::string& name, std::function<void()> while_printing = {}) {
        std::array<std::string, 10> names{};
        std::array<int, 10> pages{};
        names[0] = name;
        pages[0] = 1;
        // The keys are queued before FORM is called, because FORM returns only when its menu is
        // done. The callback stands between the printing and the closing Escs, so it sees the
        // screen as the printing left it.
        t.keys({K_ENTER, 'D'});
        if (while_printing) t.then(std::move(while_printing));
        t.keys({K_ESC, K_ESC});
        return print::FORM(names, pages, 1);
    }

    // Declared before the server, the device is destroyed after it, so the queue's target outlives
    // cupsd.
    RawPrinter device;
    CupsServer cups;
    shell::testing::DataFolder folder;
    TestScreen t;
};

TEST_F(FormsPrintTest, ATaxTransferOrderArrivesAsItsGoldenBytes) {
    EXPECT_TRUE(print_form("PRZELN"));
    auto jobs = device.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    expect_golden("przeln.txt", print::testing::readable(jobs[0]));
}

TEST_F(FormsPrintTest, ACashDepositSlipArrivesAsItsGoldenBytes) {
    // An ordinary payment: the tax flag goes off and a free title replaces the composed tax title.
    VarStore::global().set("ZPODATKI", Value(false));
    VarStore::global().set("ZTRESC", Value("FAKTURA VAT 12/2024 Z DNIA 2024-03-01"));
    EXPECT_TRUE(print_form("WPLATN"));
    auto jobs = device.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    expect_golden("wplatn.txt", print::testing::readable(jobs[0]));
}

TEST_F(FormsPrintTest, APostalOrderArrivesAsItsGoldenBytes) {
    t.key(K_ENTER);
    // Creditor and payer alternate for name, street and town; then come the creditor's bank and
    // account, the amount and the title. The transfer screen passes its arguments in the same
    // order.
    const Value args[] = {Value("URZĄD SKARBOWY KRAKÓW-PODGÓRZE"),
                          Value("ALFA SERWIS SP. J."),
                          Value("UL. WIELICKA 72"),
                          Value("UL. KRÓTKA 1"),
                          Value("30-552 KRAKÓW"),
                          Value("31-001 KRAKÓW"),
                          Value("NBP O/O KRAKÓW"),
                          Value("12 1020 3017 0000 1234 5678 9012"),
                          Value(*Decimal::parse("1234.56")),
                          Value("PIT-4R 03/2021")};
    shell::call_routine("PRZEK", args);
    auto jobs = device.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    expect_golden("przek.txt", print::testing::readable(jobs[0]));
}

TEST_F(FormsPrintTest, AShortAccountPrintsNothingAndSaysWhich) {
    // 2 digits and five groups of 4 make 22, four short of the 26 required.
    VarStore::global().set("ZKONTO_WIE", Value("12 1020 3017 0000 1234 5678"));
    EXPECT_FALSE(print_form("PRZELN", [this] {
        EXPECT_TRUE(t.find("Rachunek odbiorcy nie ma 26 cyfr: 12 1020 3017 0000 1234 5678").has_value()) << t.dump();
        t.key(K_ESC);
    }));
    // Waiting for a job, not just looking once, gives a page sent by mistake time to arrive and
    // fail the test.
    EXPECT_TRUE(device.wait_for(1, 2).empty()) << "nothing reaches the printer";
}

}  // namespace
}  // namespace tvx::books::ui
