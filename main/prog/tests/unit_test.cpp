// Pieces of the start-up and of the error handler that need no program run.
#include <gtest/gtest.h>

#include <fstream>

#include "base/codec.h"
#include "base/expr.h"
#include "dbf/dbf.h"
#include "prog/command_line.h"
#include "prog/globals.h"
#include "prog/handover.h"
#include "print/printer_codes.h"
#include "prog/menu_engine.h"
#include "prog/program.h"
#include "prog/startup_internal.h"
#include "shell/error_handler.h"

namespace tvx::prog {
namespace {

// Switch names match in any letter case, while the workstation name keeps the case it was typed
// in. kasa1 and Biuro-2 are both plain, so the later one wins. trybserwisowy has no slashes either
// and stands last, yet it turns on service_mode instead of replacing Biuro-2.
TEST(CommandLine, ArgumentsInAnyCaseAndTheLastPlainOneNamesTheWorkstation) {
    const std::vector<std::string> args{"//pelnyekran", "//GTWVT", "kasa1", "//OpenSSL", "Biuro-2", "trybserwisowy"};
    const CommandLine c = parse_command_line(args);
    EXPECT_TRUE(c.full_screen);
    EXPECT_TRUE(c.window);
    EXPECT_TRUE(c.service_mode);
    EXPECT_EQ(c.transport, 2);
    EXPECT_EQ(c.workstation, "Biuro-2");
    // A switch alone names no workstation, and the result is nullopt rather than an empty name.
    EXPECT_EQ(parse_command_line(std::vector<std::string>{"//gtwvt"}).workstation, std::nullopt);
    EXPECT_EQ(parse_command_line({}).transport, 1);
}

// The limit is decimal and inclusive: 1,000,000 bytes pass and 999,999 do not. Both slash styles
// mark a network path.
TEST(FreeDisk, NetworkFoldersAreNotCheckedAndLocalOnesNeedAMegabyte) {
    EXPECT_TRUE(is_network_path("\\\\serwer\\dane"));
    EXPECT_TRUE(is_network_path("//serwer/dane"));
    EXPECT_FALSE(is_network_path("/tmp"));
    EXPECT_TRUE(enough_disk(1'000'000, false));
    EXPECT_FALSE(enough_disk(999'999, false));
    // The network flag outweighs the size, so even 0 bytes pass. An unknown size passes too, so a
    // failed query of the disk does not stop the program.
    EXPECT_TRUE(enough_disk(0, true));
    EXPECT_TRUE(enough_disk(std::nullopt, false));
    EXPECT_TRUE(free_bytes("/tmp").has_value());
}

// The dot is dropped from the version and the blank that pads a one-digit hour becomes 0: "24.1a"
// with " 905" gives 241a and 0905.
TEST(Backup, CopyNameFromVersionAndTime) {
    EXPECT_EQ(copy_name("24.0", "1545"), "2401545");
    EXPECT_EQ(copy_name("24.1a", " 905"), "241a0905");
}

TEST(Backup, AnEarlierCopyOfTheSameNameIsKept) {
    // mkdtemp writes the unique suffix over the X's, so the template has to be a writable array
    // and not a literal.
    char tmpl[] = "/tmp/tvx-copy-XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    // free_copy_name only picks a name and creates nothing. The test makes each file itself before
    // the next call can move on, first to -2 and then to -3.
    EXPECT_EQ(free_copy_name(dir, "2401545").filename(), "2401545.z01");
    std::ofstream(dir / "2401545.z01") << "1";
    EXPECT_EQ(free_copy_name(dir, "2401545").filename(), "2401545-2.z01");
    std::ofstream(dir / "2401545-2.z01") << "2";
    EXPECT_EQ(free_copy_name(dir, "2401545").filename(), "2401545-3.z01");
    std::filesystem::remove_all(dir);
}

TEST(Version, NumberAndText) {
    set_version_variables();
    EXPECT_EQ(WERSJAPROGRAMU.get_int(), 240000);
    EXPECT_EQ(WERSPROG.get(), "24.0");
}

// The printer control expressions evaluate, through the restricted
// evaluator only, to the bytes of each driver.
TEST(PrinterCodes, EachDriverGivesItsBytes) {
    using namespace print;
    // The variables hold expression text, so each is evaluated first and the UTF-8 result is then
    // turned into printer bytes. ASSERT cannot be used in a lambda that returns a value; on
    // failure the "?" lets the remaining checks go on.
    auto bytes = [](const TextVar& v) {
        auto r = Evaluator().eval_text(v.get());
        EXPECT_TRUE(r.ok()) << v.name() << ": " << v.get();
        return r.ok() ? from_utf8(*r) : std::string("?");
    };
    // ESC stays in a string of its own because a hex escape swallows every hex digit after it:
    // "\x1b3" would be one oversized character, not ESC followed by 3.
    const std::string esc = "\x1b";
    ASSERT_TRUE(set_printer_codes("IBM"));
    EXPECT_EQ(bytes(KOD_10CP), "\x12");
    EXPECT_EQ(bytes(KOD_12CP), esc + "M");
    EXPECT_EQ(bytes(KOD_17CP), "\x12\x0f");
    EXPECT_EQ(bytes(KOD_8WC), esc + "3" + "\x18");
    EXPECT_EQ(bytes(KOD_6WC), esc + "3" + "\x24");
    EXPECT_EQ(bytes(KOD_RES), esc + "@");
    EXPECT_EQ(bytes(KOD_LF), "\n\r");
    EXPECT_EQ(bytes(KOD_FF), "\f");
    EXPECT_EQ(bytes(KOD_BOLD), esc + "G");
    EXPECT_EQ(bytes(KOD_RBOL), esc + "H");
    EXPECT_EQ(bytes(KOD_MIKR), esc + "J");
    // The codes are globals that each successful call overwrites, so the driver has to be set
    // before its bytes are read.
    for (const char* driver : {"EPS", "WIN", "WN2"}) {
        ASSERT_TRUE(set_printer_codes(driver));
        EXPECT_EQ(bytes(KOD_17CP), esc + "P" + "\x0f") << driver;
        EXPECT_EQ(bytes(KOD_8WC), esc + "0") << driver;
        EXPECT_EQ(bytes(KOD_6WC), esc + "2") << driver;
    }
    ASSERT_TRUE(set_printer_codes("PCL"));
    EXPECT_EQ(bytes(KOD_10CP), esc + "&k0S");
    EXPECT_EQ(bytes(KOD_12CP), esc + "&k4S");
    EXPECT_EQ(bytes(KOD_17CP), esc + "&k2S");
    EXPECT_EQ(bytes(KOD_8WC), esc + "&l8D");
    EXPECT_EQ(bytes(KOD_6WC), esc + "&l6D");
    EXPECT_EQ(bytes(KOD_RES), esc + "E");
    EXPECT_EQ(bytes(KOD_LF), esc + "&k1G\r");
    EXPECT_EQ(bytes(KOD_FF), esc + "&l0H");
    EXPECT_EQ(bytes(KOD_BOLD), "");
    // This relies on PCL being the last driver set: the refused name must leave the PCL value of
    // KOD_10CP in place.
    EXPECT_FALSE(set_printer_codes("XYZ"));
    EXPECT_EQ(bytes(KOD_10CP), esc + "&k0S") << "another driver leaves them unchanged";
}

// --- the error handler -------------------------------------------------------------

using namespace shell;

// The file name is shown when there is one, otherwise the operation: clearing oper.dbf brings up
// USE. Severity 1 turns Error into Warning.
TEST(ErrorHandler, MessageTextFromItsParts) {
    RunError e;
    e.subsystem = "DBFCDX";
    e.subcode = 1001;
    e.description = "Open error";
    e.filename = "oper.dbf";
    e.operation = "USE";
    EXPECT_EQ(KVRERRORMESSAGE(e), "Error DBFCDX/1001  Open error: oper.dbf");
    e.filename.clear();
    e.severity = 1;
    EXPECT_EQ(KVRERRORMESSAGE(e), "Warning DBFCDX/1001  Open error: USE");
    // The text is joined at run time because two question marks and a slash in one literal form a
    // trigraph, which older language modes read as a backslash.
    EXPECT_EQ(KVRERRORMESSAGE(RunError{}), std::string("Error ???") + "/???");
}

TEST(ErrorHandler, ExpectedConditionsAreResolvedSilently) {
    RunError zero;
    zero.gen_code = EG_ZERODIV;
    zero.can_substitute = true;
    const ErrorAnswer a = KVRDEFERROR(zero);
    EXPECT_EQ(a.kind, Resolution::Substitute);
    EXPECT_EQ(a.substitute.number(), Decimal(0));

    RunError lock;
    lock.gen_code = EG_LOCK;
    lock.can_retry = true;
    EXPECT_EQ(KVRDEFERROR(lock).kind, Resolution::Retry);

    // The network error flag is global, so it is cleared before each case; only then does a true
    // value show that this very call raised it.
    set_network_error(false);
    RunError open;
    open.gen_code = EG_OPEN;
    open.os_code = kOsSharingViolation;
    open.can_default = true;
    EXPECT_EQ(KVRDEFERROR(open).kind, Resolution::Default);
    EXPECT_TRUE(network_error());

    set_network_error(false);
    RunError append;
    append.gen_code = EG_APPENDLOCK;
    append.can_default = true;
    EXPECT_EQ(KVRDEFERROR(append).kind, Resolution::Default);
    EXPECT_TRUE(network_error());
}

TEST(ErrorHandler, TheFailingOperationGetsTheAnswerOfTheInstalledHandler) {
    int calls = 0;
    // The handler captures locals by reference, so the previous one is kept and put back before
    // the test returns. It answers Retry to calls 1 and 2 and Default to call 3, hence three
    // attempts.
    auto previous = set_error_handler([&](const RunError&) {
        ++calls;
        return ErrorAnswer{calls < 3 ? Resolution::Retry : Resolution::Default, {}};
    });
    int attempts = 0;
    for (;;) {
        ++attempts;
        RunError e;
        e.can_retry = true;
        if (runtime_error(e).kind != Resolution::Retry) break;
    }
    EXPECT_EQ(attempts, 3);
    set_error_handler(std::move(previous));
}

TEST(ErrorHandler, ReportLinesAndTheCallStack) {
    // Each frame takes the line it is made on.
    RoutineFrame outer("MENU_");
    const int outer_line = __LINE__ - 1;
    // A frame and the constant after it must stay on adjacent lines: __LINE__ - 1 names the
    // frame's line only while nothing, not even a comment, stands between them.
    RoutineFrame inner("_CA");
    const int inner_line = __LINE__ - 1;
    RunError e;
    e.subsystem = "BASE";
    e.subcode = 1;
    e.os_code = 5;
    // Four cells at a width of 2 make the two xx rows expected at the end of the report.
    std::vector<screen::Cell> cells(4, screen::Cell{U'x', {}});
    const std::string r = error_report(e, "24.0", cells, 2);
    // Only the part before the first "--" is compared exactly. The innermost frame comes first, so
    // _CA precedes MENU_.
    EXPECT_EQ(r.substr(0, r.find("--")), "Wersja: 24.0\r\nError BASE/1\r\nCalled from _CA(" +
                                             std::to_string(inner_line) + ")  \r\nCalled from MENU_(" +
                                             std::to_string(outer_line) + ")  \r\nOS Error: (DOS Error 5)\r\n");
    EXPECT_NE(r.find("--\r\nxx\r\nxx\r\n@@\r\n"), std::string::npos) << r;
}

TEST(ErrorHandler, ScreenPageEscapesMarkupAndOpensASpanPerColourRun) {
    // Attribute 0x1F is foreground 15 on background 1, and 0x07 is 7 on 0. With two cells to a row
    // the colour changes exactly at the row end, so the line break falls inside the first span.
    const std::vector<screen::Cell> cells{
        {U'<', screen::Attr(0x1F)}, {U'&', screen::Attr(0x1F)}, {U' ', screen::Attr(0x07)}, {U'ą', screen::Attr(0x07)}};
    const std::string h = SCR2HTML(cells, 2, "T");
    EXPECT_EQ(h.rfind("<html><head><meta charset=\"UTF-8\"><title>T</title><style>", 0), 0u);
    EXPECT_NE(h.find(".fg7{color:#c0c0c0}"), std::string::npos);
    const std::string body = h.substr(h.find("<body>") + 6);
    EXPECT_EQ(body,
              "<span class=\"fg15 bg1\" >&lt;&amp;<br></span><span class=\"fg7 bg0\" >&nbsp;ą<br>"
              "</span></body></html>");
}

// Steps a, b and c are registered and b is cancelled by its number, which leaves c and then a. The
// second run adds nothing, so a step is not repeated.
TEST(ErrorHandler, ProgramEndStepsRunOnceLatestFirst) {
    std::string order;
    on_program_end([&] { order += "a"; });
    const int b = on_program_end([&] { order += "b"; });
    on_program_end([&] { order += "c"; });
    cancel_program_end(b);
    run_program_end();
    run_program_end();
    EXPECT_EQ(order, "ca");
}

TEST(ReportBuffer, NamedAtStartUpMadeAtFirstUseAndGoneAtShutdown) {
    // This holds only while nothing earlier in the same process has named the buffer.
    EXPECT_EQ(report_buffer(), nullptr);
    create_report_buffer();
    EXPECT_EQ(RAPTEMP.get().front(), '_');
    dbf::Table* buffer = report_buffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(report_buffer(), buffer);
    ASSERT_EQ(buffer->structure().size(), 2u);
    EXPECT_EQ(buffer->structure()[1].name, "LINIA_P");
    EXPECT_EQ(buffer->structure()[1].width, 190);
    // Its files, were any left under its name, go at shutdown.
    std::ofstream(RAPTEMP.get() + ".cdx") << "x";
    // The pointer taken above must not be used after this call. RAPTEMP still holds the name,
    // which the check for the .cdx file needs.
    delete_report_buffer_files();
    EXPECT_EQ(report_buffer(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(RAPTEMP.get() + ".cdx"));
}

}  // namespace
}  // namespace tvx::prog
