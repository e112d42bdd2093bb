// Jobs through a real cupsd of the test's own, to a printer on a loopback port.
#include <gtest/gtest.h>

#include "cups_server.h"
#include "printer/printer.h"

namespace tvx::printer {
namespace {

using testing::CupsServer;
using testing::RawPrinter;

// Gives each test a fresh printer and cupsd, with "tvxraw" as the default queue. A skip or fatal
// failure in SetUp keeps the test body from running, but TearDown still runs and clears the
// process-wide server choice.
class CupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(printer.listening());
        if (!cups.start()) GTEST_SKIP() << "cupsd cannot run here: " << cups.why();
        ASSERT_TRUE(cups.add_queue("tvxraw", printer.uri(), true)) << cups.why();
        set_server(cups.address());
    }
    void TearDown() override { set_server(""); }

    // Members are destroyed in reverse order, so cupsd stops before the printer it sends to goes
    // away.
    RawPrinter printer;
    CupsServer cups;
};

TEST_F(CupsTest, ListsTheQueuesAndTheDefault) {
    ASSERT_TRUE(cups.add_queue("druga", "socket://127.0.0.1:9"));
    EXPECT_TRUE(available());
    auto list = list_printers();
    ASSERT_TRUE(list.ok()) << list.error().message;
    std::vector<std::string> names;
    for (const auto& p : *list) names.push_back(p.name);
    // "druga" was added last but is expected first: the list comes in name order, which puts the
    // default at index 1.
    EXPECT_EQ(names, (std::vector<std::string>{"druga", "tvxraw"}));
    EXPECT_TRUE(list->at(1).is_default);
    auto def = default_printer();
    ASSERT_TRUE(def.ok());
    EXPECT_EQ(*def, "tvxraw");
}

TEST_F(CupsTest, ARawJobArrivesByteForByte) {
    std::string bytes =
        "\x1b@\r\x1b"
        "P\x0f"
        "Zażółć\n\r";
    // The explicit length of 5 is needed because the first byte is NUL, at which a plain C string
    // would end.
    bytes += std::string("\0\xfe\xff\x0c\x0d", 5);
    std::string big(200000, 'x');  // more than one write chunk
    auto id = submit({"tvxraw", "Wydruk z programu Talvorex", bytes + big, JobFormat::Raw, 1});
    ASSERT_TRUE(id.ok()) << id.error().message << cups.log();
    EXPECT_GT(*id, 0);
    // The printer's buffer holds 65536 bytes, so this job takes at least four reads and must still
    // arrive as one.
    auto jobs = printer.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    EXPECT_EQ(jobs[0], bytes + big);
}

TEST_F(CupsTest, AnEmptyPrinterNameTakesTheDefault) {
    ASSERT_TRUE(submit({"", "t", "abc", JobFormat::Raw, 1}).ok());
    auto jobs = printer.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], "abc");
}

TEST_F(CupsTest, APdfJobGoesToTheQueue) {
    const std::string pdf = "%PDF-1.5\n%test\n";
    ASSERT_TRUE(submit({"tvxraw", "t", pdf, JobFormat::Pdf, 1}).ok()) << cups.log();
    auto jobs = printer.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    // The queue has no driver, so the PDF must reach the device unconverted.
    EXPECT_EQ(jobs[0], pdf);
}

TEST_F(CupsTest, AnUnknownPrinterIsAnError) {
    auto id = submit({"nie_ma", "t", "abc", JobFormat::Raw, 1});
    ASSERT_FALSE(id.ok());
    // The server is running here, so the error must blame the printer and not the connection,
    // unlike kErrServer below.
    EXPECT_EQ(id.error().code, kErrPrinter);
    EXPECT_EQ(id.error().message, "Nie ma drukarki nie_ma");
}

// Uses no fixture, so it runs even where cupsd is not installed.
TEST(Cups, NoServerIsAnErrorNotASilentSuccess) {
    set_server("127.0.0.1:9");  // discard port: nobody answers
    EXPECT_FALSE(available());
    auto id = submit({"tvxraw", "t", "abc", JobFormat::Raw, 1});
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error().code, kErrServer);
    EXPECT_FALSE(list_printers().ok());
    set_server("");
}

}  // namespace
}  // namespace tvx::printer
