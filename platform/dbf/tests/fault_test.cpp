// Failed writes, a full disk, refused locks and damaged files: a clean error
// naming the file, and nothing the next open would misread.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "dbf/dbf.h"
#include "dbf/errors.h"
#include "dbf/io.h"
#include "test_util.h"

using namespace tvx;
using namespace tvx::dbf;
using namespace tvx::dbf::test;

namespace {

// A record takes 55 bytes: the delete flag, then 4 + 20 + 20 + 10. KOPIA repeats NAZWA and the
// memo is built from it, so a row torn between fields shows up as a mismatch in expect_sound.
Structure layout() {
    return {{"ID", FieldType::AutoInc, 4, 0},
            {"NAZWA", FieldType::Char, 20, 0},
            {"KOPIA", FieldType::Char, 20, 0},
            {"OPIS", FieldType::Memo, 10, 0}};
}

IndexDef by_name() { return {"f_nazwa", fields_key({"NAZWA"}), {}, "nazwa"}; }

// Every row is whole: blank, or NAZWA equal to KOPIA with its memo.
void expect_sound(const std::filesystem::path& file, uint32_t at_least) {
    // Opens the file afresh, so the checks see what reached the disk and not what a failed handle
    // still holds. Callers take the faulty file system out first.
    auto t = must_open(file);
    ASSERT_TRUE(t);
    EXPECT_GE(t->reccount(), at_least);
    for (uint32_t n = 1; n <= t->reccount(); ++n) {
        ASSERT_OKS(t->go_to(n));
        EXPECT_EQ(t->text("NAZWA"), t->text("KOPIA")) << n;
        // A blank row is allowed, because add_row appends the blank before it puts any value and
        // may fail in between. A filled row must have the memo that belongs to its name.
        if (!t->text("NAZWA").empty()) {
            EXPECT_EQ(t->get("OPIS").text(), "m" + t->text("NAZWA")) << n;
        }
    }
    ASSERT_OKS(t->attach_index(by_name()));
    uint32_t seen = 0;
    std::string prev;
    ASSERT_OKS(t->go_top());
    while (!t->eof()) {
        // Equal neighbours pass, as several blank rows share one key. The first comparison is
        // against an empty string, which no key sorts before.
        EXPECT_LE(prev, t->current_key());
        prev = t->current_key();
        ++seen;
        ASSERT_OKS(t->skip());
    }
    // A row without its entry, or an entry met twice, makes this count differ from the table's.
    EXPECT_EQ(seen, t->reccount());
}

// Stops at the first step that fails, so flush is reached only with the row whole. The caller
// needs the right to append: a table lock or an exclusive handle. Names run r1000, r999, r998 as i
// grows; compared as text r1000 sorts first, and from r999 on a new key goes in front of the
// previous one, not at the end of the index.
Status add_row(Table& t, int i) {
    TRYV(t.append_blank());
    const std::string name = "r" + std::to_string(1000 - i);
    TRYV(t.put("NAZWA", Value(name)));
    TRYV(t.put("KOPIA", Value(name)));
    TRYV(t.put("OPIS", Value("m" + name)));
    return t.flush();
}

}  // namespace

// Runs the same appends, edit and close once for each mix of sharing, fault and failing write, on
// a fresh folder each time. With nth going 1, 4, 7 up to 40 that is 14 positions, and 2 * 3 * 14 =
// 84 runs.
TEST(Fault, EveryFailedWriteLeavesASoundTable) {
    using Op = FaultyFileSystem::Op;
    using Fault = FaultyFileSystem::Fault;
    for (Share share : {Share::Shared, Share::Exclusive}) {
        for (Fault fault : {Fault::ShortWrite, Fault::NoSpace, Fault::Error}) {
            for (int nth = 1; nth <= 40; nth += 3) {
                Scratch dir;
                const auto file = dir / "awaria.dbf";
                ASSERT_OKS(Table::create(file, layout()));
                {
                    auto t = must_open(file, {share});
                    ASSERT_OKS(t->attach_index(by_name()));
                    ASSERT_TRUE(t->lock_table());
                    // These five rows are written through the real file system and closed before
                    // any fault is set, which is why expect_sound may ask for at least 5
                    // afterwards.
                    for (int i = 0; i < 5; ++i) ASSERT_OKS(add_row(*t, i));
                    ASSERT_OKS(t->close());
                }
                FaultyFileSystem faulty(posix_file_system());
                // The file system is global to the process, so the table opened next writes
                // through the faulty one. Its faults are armed after the open, and nth therefore
                // counts writes from that point.
                set_file_system(&faulty);
                bool failed = false;
                {
                    auto r = Table::open(file, {share});
                    if (!r.ok()) {
                        failed = true;
                    } else {
                        auto t = std::move(r).value();
                        // A short write tears what it writes: once is a fault
                        // to survive; every write torn is a broken disk.
                        if (fault == Fault::ShortWrite) faulty.fail_at(Op::Write, nth, fault);
                        else faulty.fail_from(Op::Write, nth, fault);
                        Status st = t->attach_index(by_name());
                        // A refused lock is no error in itself, so it is made one here. Its code
                        // is kErrBusy, which fails the kErrIo check below instead of passing for
                        // the planned fault.
                        if (st.ok()) st = t->lock_table() ? Status{} : Status(Error(kErrBusy, "lock"));
                        // Adds up to seven more rows, i from 5 to 11, and stops at the first
                        // failure, so st keeps the error that came first.
                        for (int i = 5; i < 12 && st.ok(); ++i) st = add_row(*t, i);
                        if (st.ok()) {
                            // Row 2 held r999. Changing it to zmiana moves its key to the other
                            // end of the index and replaces its memo, so the update touches the
                            // table, memo and index together.
                            ASSERT_OKS(t->go_to(2));
                            st = t->put("NAZWA", Value("zmiana"));
                            if (st.ok()) st = t->put("KOPIA", Value("zmiana"));
                            if (st.ok()) st = t->put("OPIS", Value("mzmiana"));
                            if (st.ok()) st = t->flush();
                        }
                        // Closed by hand, because a write left for the close can fail too and a
                        // destructor has no way to return that status.
                        if (st.ok()) st = t->close();
                        if (!st.ok()) {
                            failed = true;
                            EXPECT_EQ(st.error().code, kErrIo);
                            // Looks for the scratch folder and not one file name, since the failed
                            // write may belong to the table, its memo or its index.
                            EXPECT_NE(st.error().message.find(dir.dir().string()), std::string::npos)
                                << st.error().message;
                        }
                    }
                }
                // Comes after the block, so the handle is gone before its file system is. It also
                // has to come before faulty is destroyed at the end of the round.
                set_file_system(nullptr);
                // Holds both ways: a fault that fired must have been reported, and a run with
                // fewer than nth writes must have succeeded.
                EXPECT_EQ(failed, faulty.fired());
                expect_sound(file, 5);
            }
        }
    }
}

// A lock that is refused comes back as false, and the handle stays usable; a failing open, by
// contrast, is an error with kErrIo.
TEST(Fault, RefusedLocksAreResultsNotErrors) {
    Scratch dir;
    const auto file = dir / "blok.dbf";
    ASSERT_OKS(Table::create(file, layout()));
    FaultyFileSystem faulty(posix_file_system());
    set_file_system(&faulty);
    {
        auto t = must_open(file);
        ASSERT_TRUE(t);
        // Position 1 means the next lock call after this line, whatever locks were taken before.
        faulty.fail_at(FaultyFileSystem::Op::Lock, 1, FaultyFileSystem::Fault::LockRefused);
        EXPECT_FALSE(t->lock_append());
        // Without the append lock a shared handle may not add a row, and the code says so, not
        // kErrIo.
        EXPECT_EQ(t->append_blank().error().code, kErrNotLocked);
        // The refusal was set for one call, so the same request now succeeds and the append goes
        // through.
        EXPECT_TRUE(t->lock_append());
        EXPECT_OKS(t->append_blank());
        faulty.fail_at(FaultyFileSystem::Op::Lock, 1, FaultyFileSystem::Fault::LockRefused);
        EXPECT_FALSE(t->lock_table());
        faulty.fail_at(FaultyFileSystem::Op::Open, 1, FaultyFileSystem::Fault::Error);
        EXPECT_EQ(Table::open(file).error().code, kErrIo);
    }
    set_file_system(nullptr);
}

TEST(Fault, DamagedTablesAreNamedErrors) {
    Scratch dir;
    const auto file = dir / "zly.dbf";
    ASSERT_OKS(Table::create(file, layout()));
    {
        // An exclusive handle may append without taking locks. It closes at the end of the block,
        // before the bytes are read back as the good copy.
        auto t = must_open(file, {Share::Exclusive});
        for (int i = 0; i < 3; ++i) ASSERT_OKS(add_row(*t, i));
    }
    std::string good;
    {
        std::ifstream in(file, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Writes a copy of the good bytes with one change and opens it. The stream is a temporary that
    // is destroyed at the end of its statement, so the file is flushed and closed before
    // Table::open reads it.
    auto with = [&](auto change) {
        std::string b = good;
        change(b);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << b;
        return Table::open(file);
    };
    // The offsets follow the table header: 32 bytes, then 32 for each field, with the type at +11,
    // the width at +16 and the decimals at +17. So b[32 + 32 + 16] is the width of NAZWA, and 0xF0
    // makes it 240 in a record of 55. Bytes 8 and 9 hold the header's length, 10 and 11 the
    // record's, low byte first.
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
    } cases[] = {
        {"empty", [](std::string& b) { b.clear(); }},
        {"short header", [](std::string& b) { b.resize(20); }},
        {"unknown version", [](std::string& b) { b[0] = 0x7B; }},
        {"header past the end", [](std::string& b) { b[8] = '\xff', b[9] = '\x7f'; }},
        {"field wider than the record", [](std::string& b) { b[32 + 32 + 16] = '\xf0'; }},
        {"bad date width", [](std::string& b) { b[32 + 11] = 'D'; }},
        {"no fields", [](std::string& b) { b[32] = 0x0D; }},
        {"header length one more", [](std::string& b) { b[8] = static_cast<char>(b[8] + 1); }},
        {"header length one less", [](std::string& b) { b[8] = static_cast<char>(b[8] - 1); }},
        {"record length one more", [](std::string& b) { b[10] = static_cast<char>(b[10] + 1); }},
        {"record length one less", [](std::string& b) { b[10] = static_cast<char>(b[10] - 1); }},
        {"terminator missing", [](std::string& b) { b[32 + 4 * 32] = 0x00; }},
        {"unknown field type", [](std::string& b) { b[32 + 32 + 11] = 'X'; }},
        {"decimals on a memo field", [](std::string& b) { b[32 + 3 * 32 + 17] = '\xfe'; }},
        {"decimals on the autoincrement field", [](std::string& b) { b[32 + 17] = '\xfe'; }},
        {"decimals on a timestamp field written '@'",
         [](std::string& b) {
             // ID grows from 4 to 8 bytes and NAZWA shrinks from 20 to 16, so the two still take
             // 24. The widths then agree with the record length, and the decimals byte is what is
             // left to refuse.
             b[32 + 11] = '@', b[32 + 16] = 8, b[32 + 32 + 16] = 16;  // the record's length stays
             b[32 + 17] = '\xfe';
         }},
        {"last row shifted",
         [](std::string& b) {
             // The file ends with one marker byte, so the last row starts 1 + 55 bytes before the
             // end. Its first byte is the delete flag, which is a space or '*' in a sound row.
             b[b.size() - 1 - (static_cast<unsigned char>(b[10]) | static_cast<unsigned char>(b[11]) << 8)] = 'r';
         }},
    };
    for (const auto& c : cases) {
        auto r = with(c.change);
        // Stops here on a file that opened, because the checks below read an error that would not
        // exist.
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().code, kErrCorrupt) << c.what;
        EXPECT_NE(r.error().message.find("zly.dbf"), std::string::npos) << r.error().message;
    }
    // The table has to be sound again, or the errors below could come from it and not from the
    // memo file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << good;
    // The memo file: missing, damaged header, a block that points past the end.
    const auto fpt = dir / "zly.fpt";
    std::string memo;
    {
        std::ifstream in(fpt, std::ios::binary);
        memo.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Four bytes are less than the memo file's 512-byte header, so the open itself fails, and the
    // error names the memo file and not the table.
    std::ofstream(fpt, std::ios::binary | std::ios::trunc) << memo.substr(0, 4);
    auto r = Table::open(file);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("zly.fpt"), std::string::npos) << r.error().message;
    // Keeps the 512-byte header and the first 8 bytes after it. The open accepts this, and the
    // loss shows only when a memo is read.
    std::ofstream(fpt, std::ios::binary | std::ios::trunc) << memo.substr(0, 520);
    auto t = must_open(file);
    ASSERT_OKS(t->go_to(2));
    EXPECT_TRUE(t->get("OPIS").is_nil());  // unreadable, never a wrong text
    // Row 2 is the one written with i = 1, so its name is 1000 - 1. A lost memo leaves the other
    // fields readable.
    EXPECT_EQ(t->text("NAZWA"), "r999");
    std::filesystem::remove(fpt);
    // The structure has a memo field, so a missing memo file makes the table corrupt and not one
    // with empty memos.
    EXPECT_EQ(Table::open(file).error().code, kErrCorrupt);
}

TEST(Fault, AHeaderOneByteOffIsRefusedForEveryKindOfTable) {
    // dBASE, FoxPro with memo and Visual FoxPro layouts, as this engine
    // writes them, with one row each; a header one byte longer than its
    // fields would read every row shifted by one.
    const Structure kinds[] = {
        {{"DEL", FieldType::Char, 1, 0}, {"NAZWA", FieldType::Char, 10, 0}},
        {{"DEL", FieldType::Char, 1, 0}, {"OPIS", FieldType::Memo, 10, 0}},
        {{"ID", FieldType::AutoInc, 4, 0}, {"DEL", FieldType::Char, 1, 0}},
    };
    for (const Structure& s : kinds) {
        Scratch dir;
        const auto file = dir / "oper.dbf";
        ASSERT_OKS(Table::create(file, s));
        {
            auto t = must_open(file, {Share::Exclusive});
            ASSERT_OKS(t->append_blank());
            ASSERT_OKS(t->put("DEL", Value("+")));
            ASSERT_OKS(t->close());
        }
        std::string b = tvx::testing::file_bytes(file);
        // Proves that the undamaged file opens, so a refusal below is due to the damage alone.
        ASSERT_TRUE(must_open(file));
        // One byte longer; the terminator after the two fields gone; a
        // decimals byte of 254 on the second field.
        for (const auto& damage : std::initializer_list<std::function<void(std::string&)>>{
                 [](std::string& h) { h[8] = static_cast<char>(h[8] + 1); },
                 [](std::string& h) { h[32 + 2 * 32] = 0x00; },
                 [](std::string& h) { h[32 + 2 * 32] = ' '; },
                 [](std::string& h) { h[32 + 32 + 17] = '\xfe'; },
             }) {
            // Starts from the sound bytes each time, so damages do not add up. With two fields the
            // terminator is at 32 + 2 * 32 = 96, and the second field's decimals are at 32 + 32 +
            // 17 = 81.
            std::string bad = b;
            damage(bad);
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
            auto r = Table::open(file);
            ASSERT_FALSE(r.ok()) << s[1].name;
            EXPECT_EQ(r.error().code, kErrCorrupt);
            EXPECT_NE(r.error().message.find("oper.dbf jest uszkodzony"), std::string::npos) << r.error().message;
        }
    }
}

TEST(Fault, ASpoiltFlagOfTheFirstOrLastRowIsRefusedInASmallTableAndABigOne) {
    // Two rows lie in the open's first read of the file; two hundred reach
    // past it, so their last row's flag is read on its own.
    struct Case {
        int rows;
        int spoilt;  // the row whose delete flag is spoilt
    };
    // Covers the first and the last row at both sizes, and a table whose single row is both.
    for (const Case c : {Case{2, 1}, Case{2, 2}, Case{200, 1}, Case{200, 200}, Case{1, 1}}) {
        Scratch dir;
        const auto file = dir / "oper.dbf";
        ASSERT_OKS(Table::create(file, {{"NAZWA", FieldType::Char, 29, 0}}));
        {
            auto t = must_open(file, {Share::Exclusive});
            for (int i = 0; i < c.rows; ++i) {
                ASSERT_OKS(t->append_blank());
                ASSERT_OKS(t->put("NAZWA", Value("wiersz " + std::to_string(i + 1))));
            }
            ASSERT_OKS(t->close());
        }
        ASSERT_TRUE(must_open(file));
        std::string bytes = tvx::testing::file_bytes(file);
        // The length is read from the file, low byte first. The casts matter: a plain char of 0x80
        // or more could be negative and spoil the sum.
        const size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
        // A row is 30 bytes, the flag and 29 of NAZWA, and rows are numbered from 1. Row 200
        // starts 199 * 30 = 5970 bytes after the header.
        bytes[header + static_cast<size_t>(c.spoilt - 1) * 30] = 'x';
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        auto r = Table::open(file);
        ASSERT_FALSE(r.ok()) << c.rows << " " << c.spoilt;
        EXPECT_EQ(r.error().code, kErrCorrupt);
        // The message has to give the row's number as the user counts it, from 1.
        EXPECT_NE(r.error().message.find("rekordu " + std::to_string(c.spoilt)), std::string::npos)
            << r.error().message;
    }
}

TEST(Fault, DamagedValuesAreReportedAndNeverSavedOver) {
    Scratch dir;
    const auto file = dir / "notes.dbf";
    ASSERT_OKS(Table::create(file, {{"OPIS", FieldType::Memo, 10, 0}, {"KWOTA", FieldType::Numeric, 9, 2}}));
    {
        auto t = must_open(file, {Share::Exclusive});
        // Memo blocks are 64 bytes and start with an 8-byte header. The first text has at least 69
        // bytes, so it fills blocks 8 and 9 after the 512-byte file header, and the second text
        // starts at block 10. That is why a pointer of 9 lands inside the first memo.
        for (const char* text : {"pierwsza notatka, dość długa by zająć dwa bloki pliku notatek .......", "druga"}) {
            ASSERT_OKS(t->append_blank());
            ASSERT_OKS(t->put("OPIS", Value(text)));
            ASSERT_OKS(t->put("KWOTA", Value("12.50"_dec)));
        }
        ASSERT_OKS(t->close());
    }
    const std::string good = tvx::testing::file_bytes(file), memo = tvx::testing::file_bytes(dir / "notes.fpt");
    // The 1 is the end marker and 20 is 1 + 10 + 9. OPIS therefore starts at row2 + 1 and KWOTA at
    // row2 + 11, and the replacements below keep those widths so nothing after them moves.
    const size_t row2 = good.size() - 1 - 20;  // row 2: flag, OPIS(10), KWOTA(9)
    struct Case {
        const char* what;
        std::function<void(std::string& dbf, std::string& fpt)> change;
        const char* field;
    } cases[] = {
        {"memo past the end", [&](std::string& d, std::string&) { d.replace(row2 + 1, 10, "       999"); }, "OPIS"},
        {"memo in the middle of another", [&](std::string& d, std::string&) { d.replace(row2 + 1, 10, "         9"); },
         "OPIS"},
        {"memo length past the end", [&](std::string&, std::string& f) { f[f.size() - 64 + 4] = 0x7F; }, "OPIS"},
        {"memo pointer not a number", [&](std::string& d, std::string&) { d.replace(row2 + 1, 10, "      1x10"); },
         "OPIS"},
        {"number not a number", [&](std::string& d, std::string&) { d.replace(row2 + 11, 9, "   12a.50"); }, "KWOTA"},
        {"number overflow stars", [&](std::string& d, std::string&) { d.replace(row2 + 11, 9, "*********"); }, "KWOTA"},
    };
    std::vector<Error> told;
    // The reporter is global and refers to the local vector, so it has to be taken out before the
    // test returns.
    set_damage_reporter([&](const Error& e) { told.push_back(e); });
    for (const auto& c : cases) {
        std::string d = good, f = memo;
        c.change(d, f);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << d;
        std::ofstream(dir / "notes.fpt", std::ios::binary | std::ios::trunc) << f;
        // Cleared before the open, so the count below covers this handle alone. The same field of
        // row 2 is told again in a later case, so a new opening starts afresh.
        told.clear();
        auto t = must_open(file);
        ASSERT_TRUE(t);
        ASSERT_OKS(t->go_to(1));
        // Row 1 is untouched, and reading it must neither fail nor report anything: damage stays
        // with the value it hit.
        EXPECT_EQ(t->number("KWOTA"), "12.50"_dec) << c.what;
        EXPECT_TRUE(told.empty()) << c.what << ": " << told[0].message;
        ASSERT_OKS(t->go_to(2));
        EXPECT_TRUE(t->get(c.field).is_nil()) << c.what;
        (void)t->get(c.field);  // read again, as a screen repaints: told once
        ASSERT_EQ(told.size(), 1u) << c.what;
        EXPECT_EQ(told[0].code, kErrCorrupt);
        EXPECT_NE(told[0].message.find("notes.dbf"), std::string::npos) << told[0].message;
        EXPECT_NE(told[0].message.find(std::string("rekord 2, pole ") + c.field), std::string::npos) << told[0].message;
        // The lock is taken first so that the refusal below can only be about the damage.
        ASSERT_TRUE(t->lock_record(2));
        // A blank of the field's own type, which is what a form that showed the unreadable value
        // as empty would save. Accepting it would replace the damaged bytes for good.
        const Value blank = std::string(c.field) == "OPIS" ? Value(std::string()) : Value(Decimal());
        EXPECT_EQ(t->put(c.field, blank).error().code, kErrCorrupt) << c.what;
        ASSERT_OKS(t->close());
    }
    set_damage_reporter({});
    std::ofstream(file, std::ios::binary | std::ios::trunc) << good;
    std::ofstream(dir / "notes.fpt", std::ios::binary | std::ios::trunc) << memo;
}

// A header that counts rows the file does not hold (the end of the file
// lost in a power cut) opens with the rows the file holds, says so once,
// and writes the count back; a read-only handle keeps the file as it is.
TEST(Fault, ACountPastTheFilesEndIsPutRightOnce) {
    Scratch dir;
    const auto file = dir / "krotki.dbf";
    ASSERT_OKS(Table::create(file, layout()));
    {
        auto t = must_open(file, {Share::Exclusive});
        for (int i = 0; i < 3; ++i) ASSERT_OKS(add_row(*t, i));
    }
    std::string good;
    {
        std::ifstream in(file, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Comes to 55 for this layout; the cuts below are measured in it.
    const size_t reclen = static_cast<unsigned char>(good[10]) | static_cast<unsigned char>(good[11]) << 8;
    std::vector<std::string> said;
    set_recovery_reporter([&](const std::string& line, bool tell) {
        if (tell) said.push_back(line);
    });
    // The row count starts at byte 4, low byte first, so 100 there claims 97 rows too many.
    // Cutting 1 + 55 / 2 = 28 bytes takes the marker and 27 bytes of row 3, which leaves 2 whole
    // rows. Cutting 1 + 3 * 55 leaves the header alone.
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
        uint32_t rows;
    } cases[] = {
        {"count of 100", [](std::string& b) { b[4] = 100; }, 3},
        {"last row cut in half", [&](std::string& b) { b.resize(b.size() - 1 - reclen / 2); }, 2},
        {"every row gone", [&](std::string& b) { b.resize(b.size() - 1 - 3 * reclen); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string b = good;
        c.change(b);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << b;
        said.clear();
        {
            // The read-only handle already counts the rows that are there. It must not write the
            // count back, or the first opening below would have nothing to report.
            auto ro = Table::open(file, {Share::Shared, Access::ReadOnly});
            ASSERT_TRUE(ro.ok()) << ro.error().message;
            EXPECT_EQ((*ro)->reccount(), c.rows);
        }
        // The first opening corrects the header on disk, and the second finds it right and stays
        // silent.
        for (int again = 0; again < 2; ++again) {
            auto t = Table::open(file);
            ASSERT_TRUE(t.ok()) << t.error().message;
            EXPECT_EQ((*t)->reccount(), c.rows);
            int walked = 0;
            EXPECT_OKS(for_each_row(**t, "", [&](Table&) { ++walked; }));
            EXPECT_EQ(walked, static_cast<int>(c.rows));
        }
        ASSERT_EQ(said.size(), 2u);  // the read-only look and the first opening that wrote it back
        EXPECT_NE(said[1].find("Plik krotki.dbf był uszkodzony: liczba rekordów poprawiona z "), std::string::npos)
            << said[1];
        EXPECT_NE(said[1].find(" na " + std::to_string(c.rows)), std::string::npos) << said[1];
    }
    set_recovery_reporter({});
}

// A table cut short behind a handle's mapping (by another program, or a
// disk that cannot give a page back) makes the read an error naming the
// file, never the end of the process.
TEST(Fault, APageGoneFromUnderTheMappingIsAReadError) {
    Scratch dir;
    const auto file = dir / "mapa.dbf";
    ASSERT_OKS(Table::create(file, layout()));
    {
        auto t = must_open(file, {Share::Exclusive});
        for (int i = 0; i < 2000; ++i) ASSERT_OKS(add_row(*t, i));
    }
    auto t = must_open(file);
    // Reads some rows first, so the handle is already at work on the full file when it is cut.
    ASSERT_OKS(t->go_top());
    ASSERT_OKS(t->skip(10));
    // The 2000 rows take 110000 bytes, and 600 is less than one memory page. Touching a mapped
    // page that lies wholly past the end of its file raises SIGBUS, which would end the process if
    // it were not turned into an error.
    std::filesystem::resize_file(file, 600);
    const Status walked = for_each_row(*t, "", [](Table&) {});
    ASSERT_FALSE(walked.ok());
    EXPECT_NE(walked.error().message.find("mapa.dbf"), std::string::npos) << walked.error().message;
}

// A table closed with a change held for a posting and never committed: the
// change is committed alone, or dropped whole when its writes fail; the
// header's run bits are off, and the process opens the table and repairs
// the folder again at once.
TEST(Fault, ClosingWithAHeldChangeCommitsItAloneOrDropsIt) {
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "the disk full at the close" : "the close writes");
        Scratch dir;
        const auto file = dir / "trzymany.dbf";
        ASSERT_OKS(Table::create(file, layout()));
        {
            auto t = must_open(file, {Share::Exclusive});
            for (int i = 0; i < 5; ++i) ASSERT_OKS(add_row(*t, i));
        }
        FaultyFileSystem faulty(posix_file_system());
        set_file_system(&faulty);
        {
            auto t = must_open(file);
            ASSERT_OKS(t->attach_index(by_name()));
            // From here the puts are held back and not written, so the close is what has to commit
            // or drop them.
            t->hold_changes();
            ASSERT_OKS(t->set_order(1));
            ASSERT_OKS(t->seek("r998"));
            ASSERT_TRUE(t->found());
            ASSERT_TRUE(t->lock_record(t->recno()));
            // NAZWA, KOPIA and the memo change together, so the row stays sound for expect_sound
            // if the change is committed.
            for (const char* f : {"NAZWA", "KOPIA"}) ASSERT_OKS(t->put(f, Value("zmiana")));
            ASSERT_OKS(t->put("OPIS", Value("mzmiana")));
            // Armed after the edits, from the next write on, so the whole commit meets a full
            // disk.
            if (failing) faulty.fail_from(FaultyFileSystem::Op::Write, 1, FaultyFileSystem::Fault::NoSpace);
            EXPECT_EQ(t->close().ok(), !failing);
            // The disk takes writes again before the handle is destroyed and the folder is
            // repaired.
            faulty.reset();
        }
        EXPECT_OKS(recover_folder(dir.dir()));
        // Byte 12 of the header holds the run bits; bit 0 must be clear whether the close wrote or
        // failed.
        EXPECT_EQ(tvx::testing::file_bytes(file)[12] & 0x01, 0);
        {
            auto t = must_open(file);
            ASSERT_TRUE(t);
            ASSERT_OKS(t->attach_index(by_name()));
            ASSERT_OKS(t->set_order(1));
            ASSERT_OKS(t->seek("zmiana"));
            // The new key is found when the close succeeded and absent when it failed, so a
            // dropped change leaves no index entry behind.
            EXPECT_EQ(t->found(), !failing);
        }
        set_file_system(nullptr);
        expect_sound(file, 5);
    }
}

// Rows appended to a table open exclusively go out in batches; a batch's
// write that fails (at any write of the append that sends it) leaves the
// row that failed uncounted, and after the close and a new opening every
// row the natural order counts is found by its index.
TEST(Fault, AFailedBatchWriteLeavesNoRowCountedWithoutItsIndex) {
    using Op = FaultyFileSystem::Op;
    using Fault = FaultyFileSystem::Fault;
    const Structure narrow{{"NAZWA", FieldType::Char, 20, 0}, {"KOPIA", FieldType::Char, 20, 0}};
    // Names keep six digits, since i stays below 400000 and 900000 - i above 500000. Text order
    // then equals number order, and each new key sorts before the earlier ones.
    const auto add = [](Table& t, int i) -> Status {
        TRYV(t.append_blank());
        const std::string name = "w" + std::to_string(900000 - i);
        TRYV(t.put("NAZWA", Value(name)));
        TRYV(t.put("KOPIA", Value(name)));
        return t.flush();
    };
    // The append that sends the first batch, and its writes, from a dry run.
    int row = 0, first_write = 0, last_write = 0;
    {
        Scratch dir;
        const auto file = dir / "wsad.dbf";
        ASSERT_OKS(Table::create(file, narrow));
        FaultyFileSystem faulty(posix_file_system());
        set_file_system(&faulty);
        auto t = must_open(file, {Share::Exclusive});
        ASSERT_OKS(t->attach_index(by_name()));
        // Writes made up to here are subtracted below, because the real runs arm their fault at
        // this same point, after attach_index. If opened is 3 and one append takes the count from
        // 10 to 14, its writes are numbers 8 to 11.
        const int opened = faulty.calls(Op::Write);
        for (int i = 1; row == 0 && i < 400000; ++i) {
            const int before = faulty.calls(Op::Write);
            ASSERT_OKS(add(*t, i));
            // The file passes 1 MiB once the first batch is out. At 41 bytes a row that is about
            // 25,570 rows, far below the loop's limit.
            if (std::filesystem::file_size(file) > (1u << 20)) {
                row = i;
                first_write = before + 1 - opened;
                last_write = faulty.calls(Op::Write) - opened;
            }
        }
        // The handle is closed while its file system is still installed and alive.
        t.reset();
        set_file_system(nullptr);
    }
    // Without a batch found, the loops below would test nothing of interest.
    ASSERT_GT(row, 0);
    for (Fault fault : {Fault::Error, Fault::ShortWrite, Fault::NoSpace}) {
        for (int at = first_write; at <= last_write; ++at) {
            SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at write " + std::to_string(at));
            Scratch dir;
            const auto file = dir / "wsad.dbf";
            ASSERT_OKS(Table::create(file, narrow));
            FaultyFileSystem faulty(posix_file_system());
            set_file_system(&faulty);
            uint32_t kept = 0;
            {
                auto t = must_open(file, {Share::Exclusive});
                ASSERT_OKS(t->attach_index(by_name()));
                // A full disk stays full until reset, while the other faults hit one write and let
                // the following ones through.
                if (fault == Fault::NoSpace) {
                    faulty.fail_from(Op::Write, at, fault);
                } else {
                    faulty.fail_at(Op::Write, at, fault);
                }
                Status st;
                for (int i = 1; i <= row && st.ok(); ++i) st = add(*t, i);
                // The chosen write belongs to the append of this row, so the loop has to end in a
                // failure at the latest there.
                ASSERT_FALSE(st.ok());
                // The row is counted only if it is in the batch (a write of its index failed).
                kept = t->reccount();
                EXPECT_TRUE(kept == static_cast<uint32_t>(row) || kept == static_cast<uint32_t>(row - 1)) << kept;
                // The rows after it, where the disk takes them again.
                for (int i = row + 1; i <= row + 10 && fault != Fault::NoSpace; ++i) ASSERT_OKS(add(*t, i));
                (void)t->close();
                faulty.reset();
            }
            set_file_system(nullptr);
            auto t = must_open(file, {Share::Exclusive});
            ASSERT_TRUE(t);
            ASSERT_OKS(t->attach_index(by_name()));
            ASSERT_OKS(t->set_order(1));
            uint32_t walked = 0;
            ASSERT_OKS(for_each_row(*t, "", [&](Table&) { ++walked; }));
            // The walk follows the index, so a counted row without its key makes it come out
            // short.
            EXPECT_EQ(walked, t->reccount());
            if (fault != Fault::NoSpace) {
                // After a single fault the ten later rows were accepted, so they must all survive
                // the close. On a full disk none were added.
                EXPECT_EQ(t->reccount(), kept + 10);
            }
            if (HasFailure()) return;
        }
    }
}

// A failed system call is told in Polish, naming the file and what to do;
// the system's own words go to the error log only.
TEST(Fault, SystemErrorsAreToldInPolishWithTheSystemsWordsLogged) {
    std::vector<std::string> logged;
    // Fails the test if a system message is meant for the user: these lines belong in the log, so
    // tell must be false.
    set_recovery_reporter([&](const std::string& line, bool tell) {
        EXPECT_FALSE(tell) << line;
        logged.push_back(line);
    });
    // ENOTCONN stands for codes without a text of their own, which are told by number. The
    // expected text is built from the constant because its value differs between systems.
    const struct {
        int err;
        std::string told;
    } cases[] = {
        {ENOSPC, "brak miejsca na dysku (zwolnij miejsce na dysku i spróbuj ponownie)"},
        {EDQUOT, "brak miejsca na dysku (zwolnij miejsce na dysku i spróbuj ponownie)"},
        {EROFS, "folder jest tylko do odczytu (sprawdź uprawnienia do folderu danych)"},
        {EACCES, "brak uprawnień do pliku (sprawdź uprawnienia do folderu danych)"},
        {EIO, "błąd odczytu lub zapisu dysku (sprawdź dysk lub połączenie z folderem sieciowym)"},
        {ENOTCONN, "błąd systemu nr " + std::to_string(ENOTCONN)},
    };
    for (const auto& c : cases) {
        logged.clear();
        const Error e = io_error("/dane/oper.dbf", c.err);
        EXPECT_EQ(e.code, kErrIo);
        EXPECT_EQ(e.message, "Błąd operacji na pliku /dane/oper.dbf: " + c.told);
        EXPECT_EQ(e.message.find(std::strerror(c.err)), std::string::npos) << e.message;
        ASSERT_EQ(logged.size(), 1u);
        // Each call logs one line, and this is where the system's wording, kept out of the message
        // above, has to appear.
        EXPECT_EQ(logged[0], std::string("Błąd systemu przy pliku /dane/oper.dbf: ") + std::strerror(c.err));
    }
    // A file looked for and not there is no fault to log.
    logged.clear();
    EXPECT_EQ(io_error("/dane/brak.dbf", ENOENT).message,
              "Błąd operacji na pliku /dane/brak.dbf: brak pliku lub folderu");
    EXPECT_TRUE(logged.empty());
    set_recovery_reporter({});
}
