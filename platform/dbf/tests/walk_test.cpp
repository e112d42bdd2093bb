// The row walk: the rows of a key prefix once each, a step that stops or
// fails the walk, and a failed read that ends it with an error naming the
// table instead of passing for the end of the rows.
#include <gtest/gtest.h>

#include <set>

#include "dbf/dbf.h"
#include "dbf/io.h"
#include "test_util.h"

using namespace tvx;
using namespace tvx::dbf;
using namespace tvx::dbf::test;

namespace {

IndexDef by_group() { return {"w_grupa", fields_key({"GRUPA", "NUMER"}), {}, "grupa+numer"}; }

// 120 rows in groups "A", "B", "C" of 40, numbered within the group, wide
// enough that the table spans many reads.
std::filesystem::path make_table(const Scratch& dir) {
    const auto file = dir / "wiersze.dbf";
    EXPECT_OKS(Table::create(
        file, {{"GRUPA", FieldType::Char, 1, 0}, {"NUMER", FieldType::Char, 3, 0}, {"OPIS", FieldType::Char, 250, 0}}));
    auto t = must_open(file);
    EXPECT_OKS(t->attach_index(by_group()));
    EXPECT_TRUE(t->lock_table());
    for (int i = 0; i < 120; ++i) {
        EXPECT_OKS(t->append_blank());
        char number[8];
        std::snprintf(number, sizeof number, "%03d", i % 40);
        EXPECT_OKS(t->put("GRUPA", Value(std::string(1, static_cast<char>('A' + i % 3)))));
        EXPECT_OKS(t->put("NUMER", Value(std::string(number))));
        EXPECT_OKS(t->flush());
    }
    EXPECT_OKS(t->close());
    return file;
}

}  // namespace

TEST(Walk, HandsOutThePrefixRowsOnceEachAndStopsWhenAsked) {
    Scratch dir;
    auto t = must_open(make_table(dir));
    ASSERT_OKS(t->attach_index(by_group()));
    struct Case {
        std::string prefix, start;
        int stop_after;  // 0: never
        int rows;
    };
    for (const Case& c : {Case{"B", "", 0, 40}, Case{"B", "B020", 0, 20}, Case{"", "", 0, 120}, Case{"C", "", 5, 5},
                          Case{"D", "", 0, 0}}) {
        std::set<uint32_t> seen;
        int rows = 0;
        ASSERT_OKS(for_each_row(
            *t, c.prefix,
            [&](Table& row) {
                EXPECT_TRUE(seen.insert(row.recno()).second) << row.recno();
                if (!c.prefix.empty()) {
                    EXPECT_EQ(row.text("GRUPA"), c.prefix);
                }
                // A step may look elsewhere in the table: the walk goes on from its row.
                EXPECT_OKS(row.go_top());
                return ++rows == c.stop_after ? Walk::Stop : Walk::Next;
            },
            c.start));
        EXPECT_EQ(rows, c.rows) << c.prefix << c.start;
    }
    // A step's error ends the walk and is the walk's result.
    int rows = 0;
    Status failed =
        for_each_row(*t, "A", [&](Table&) -> Status { return ++rows == 3 ? Status(Error(99, "krok")) : Status(); });
    EXPECT_EQ(failed.error().code, 99);
    EXPECT_EQ(rows, 3);
}

TEST(Walk, AFailedReadIsAnErrorNamingTheTableNeverTheEndOrARowTwice) {
    Scratch dir;
    const auto file = make_table(dir);
    FaultyFileSystem faulty(posix_file_system());
    set_file_system(&faulty);
    int reads = 0;
    {
        auto t = must_open(file);
        ASSERT_OKS(t->attach_index(by_group()));
        const int before = faulty.calls(FaultyFileSystem::Op::Read);
        ASSERT_OKS(for_each_row(*t, "", [](Table&) {}));
        reads = faulty.calls(FaultyFileSystem::Op::Read) - before;
    }
    ASSERT_GT(reads, 3);
    for (bool lasting : {false, true}) {
        for (int nth = 1; nth <= reads; ++nth) {
            auto t = must_open(file);
            ASSERT_OKS(t->attach_index(by_group()));
            if (lasting) faulty.fail_from(FaultyFileSystem::Op::Read, nth, FaultyFileSystem::Fault::Error);
            else faulty.fail_at(FaultyFileSystem::Op::Read, nth, FaultyFileSystem::Fault::Error);
            std::set<uint32_t> seen;
            Status s = for_each_row(*t, "", [&](Table& row) {
                EXPECT_TRUE(seen.insert(row.recno()).second) << "row " << row.recno() << " twice, read " << nth;
            });
            faulty.reset();
            ASSERT_TRUE(faulty.calls(FaultyFileSystem::Op::Read) > 0);
            if (s.ok()) {
                EXPECT_EQ(seen.size(), 120u) << "read " << nth << " lost rows without an error";
            } else {
                EXPECT_EQ(s.error().code, kErrIo);
                EXPECT_NE(s.error().message.find("Nie można odczytać zbioru WIERSZE"), std::string::npos)
                    << s.error().message;
            }
        }
    }
    set_file_system(nullptr);
}
