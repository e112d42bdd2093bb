// A power cut: what was synced survives it, what was only written may not.
// The fault-injecting file system keeps each file as it stood at its last
// sync and puts it back when the power goes.
#include <gtest/gtest.h>

#include <fstream>

#include "dbf/dbf.h"
#include "dbf/engine.h"
#include "dbf/io.h"
#include "test_util.h"

using namespace tvx;
using namespace tvx::dbf;
using namespace tvx::dbf::test;

namespace {

IndexDef by_name() { return {"n_nazwa", fields_key({"NAZWA"}), {}, "nazwa"}; }

// Appends rows "<prefix>0".."<prefix>n-1" with a memo each; then commit()
// or sync().
void add(Table& t, const std::string& prefix, int n, bool synced) {
    ASSERT_TRUE(t.lock_append());
    for (int i = 0; i < n; ++i) {
        ASSERT_OKS(t.append_blank());
        ASSERT_OKS(t.put("NAZWA", Value(prefix + std::to_string(i))));
        ASSERT_OKS(t.put("OPIS", Value("notatka " + prefix)));
    }
    ASSERT_OKS(synced ? t.sync() : t.commit());
    t.unlock_all();
}

// The names in index order, each row with its memo.
std::vector<std::string> names(const std::filesystem::path& file) {
    auto t = must_open(file);
    EXPECT_OKS(t->attach_index(by_name()));
    std::vector<std::string> out;
    EXPECT_OKS(t->go_top());
    while (!t->eof()) {
        out.push_back(t->text("NAZWA"));
        EXPECT_EQ(t->get("OPIS").text(), "notatka " + out.back().substr(0, 1));
        EXPECT_OKS(t->skip());
    }
    EXPECT_EQ(out.size(), t->reccount());
    return out;
}

std::string header_of(const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    std::string h(512, '\0');
    in.read(h.data(), 512);
    return h;
}

void put_header(const std::filesystem::path& f, std::string h) {
    put_u32(&h[508], crc32(h.data(), 508));
    std::fstream out(f, std::ios::binary | std::ios::in | std::ios::out);
    out.write(h.data(), 512);
}

bool marked(const std::string& header) { return (get_u16(&header[14]) & 2) != 0; }

Structure layout() { return {{"NAZWA", FieldType::Char, 10, 0}, {"OPIS", FieldType::Memo, 10, 0}}; }

}  // namespace

TEST(Power, ASyncedChangeSurvivesAPowerCutAndAnUnsyncedOneMayNot) {
    for (Share share : {Share::Shared, Share::Exclusive}) {
        Scratch dir;
        const auto file = dir / "moc.dbf";
        ASSERT_OKS(Table::create(file, {{"NAZWA", FieldType::Char, 10, 0}, {"OPIS", FieldType::Memo, 10, 0}}));
        FaultyFileSystem faulty(posix_file_system());
        set_file_system(&faulty);
        faulty.keep_synced_copies();
        {
            auto t = must_open(file, {share});
            ASSERT_OKS(t->attach_index(by_name()));
            add(*t, "a", 3, true);
            add(*t, "b", 2, false);  // written, on no disk yet
            faulty.cut_power();
        }
        set_file_system(nullptr);
        EXPECT_EQ(names(file), (std::vector<std::string>{"a0", "a1", "a2"}));
    }
}

// A durable commit waits for the table alone: its index files were marked
// on the disk before their first change.  A disk that kept such a file's
// header, stamped as its table, but lost the pages under it would hold a
// tree that matches its stamp and lacks rows; the mark, left by an earlier
// run of the machine, has it rebuilt.
TEST(Power, AnIndexMarkedBeforeAPowerCutIsRebuiltThoughItsStampMatches) {
    for (Share share : {Share::Shared, Share::Exclusive}) {
        Scratch dir;
        const auto file = dir / "znak.dbf";
        const auto index = dir / "n_nazwa.cdx";
        ASSERT_OKS(Table::create(file, layout()));
        FaultyFileSystem faulty(posix_file_system());
        set_file_system(&faulty);
        faulty.keep_synced_copies();
        {
            auto t = must_open(file, {share});
            ASSERT_OKS(t->attach_index(by_name()));
            add(*t, "a", 3, true);
            faulty.cut_power();
        }
        // The index file as the disk holds it (its tree from before the
        // rows), stamped as the table now stands.
        std::string h = header_of(index);
        ASSERT_TRUE(marked(h));
        const std::string table = header_of(file);
        const FileStamp now = *posix_file_system().stat(file);
        put_u64(&h[48], static_cast<uint64_t>(now.mtime_ns));
        put_u64(&h[56], now.size);
        put_u32(&h[64], get_u32(&table[4]));
        put_u32(&h[68], get_u32(&table[16]));
        put_header(index, h);
        faulty.restart();
        EXPECT_EQ(names(file), (std::vector<std::string>{"a0", "a1", "a2"}));
        set_file_system(nullptr);
    }
}

// Marks come off once they are old, with the index files flushed, and the
// disk holds the files so: unmarked, a power cut does not condemn them.
TEST(Power, OldMarksComeOffOnTheDisk) {
    Scratch dir;
    const auto file = dir / "stary.dbf";
    const auto index = dir / "n_nazwa.cdx";
    ASSERT_OKS(Table::create(file, layout()));
    FaultyFileSystem faulty(posix_file_system());
    set_file_system(&faulty);
    faulty.keep_synced_copies();
    const auto age = mark_age();
    {
        auto t = must_open(file);
        ASSERT_OKS(t->attach_index(by_name()));
        add(*t, "a", 2, true);
        EXPECT_TRUE(marked(header_of(index)));
        set_mark_age(std::chrono::seconds(-1));
        add(*t, "b", 2, true);
        EXPECT_FALSE(marked(header_of(index)));
        faulty.cut_power();
    }
    set_mark_age(age);
    EXPECT_FALSE(marked(header_of(index)));
    faulty.restart();
    EXPECT_EQ(names(file), (std::vector<std::string>{"a0", "a1", "b0", "b1"}));
    set_file_system(nullptr);
}

// A mark that does not reach the disk fails the change it came before; the
// table heals its indexes, and what was synced then survives a power cut.
TEST(Power, AMarkThatFailsFailsItsChange) {
    Scratch dir;
    const auto file = dir / "blad.dbf";
    ASSERT_OKS(Table::create(file, layout()));
    FaultyFileSystem faulty(posix_file_system());
    set_file_system(&faulty);
    faulty.keep_synced_copies();
    {
        auto t = must_open(file);
        ASSERT_OKS(t->attach_index(by_name()));
        faulty.fail_at(FaultyFileSystem::Op::Sync, 1, FaultyFileSystem::Fault::Error);
        ASSERT_TRUE(t->lock_append());
        ASSERT_OKS(t->append_blank());
        ASSERT_OKS(t->put("NAZWA", Value("x0")));
        ASSERT_OKS(t->put("OPIS", Value("notatka x")));
        EXPECT_EQ(t->flush().error().code, kErrIo);
        EXPECT_TRUE(faulty.fired());
        t->unlock_all();
        add(*t, "c", 2, true);
        faulty.cut_power();
    }
    faulty.restart();
    const auto got = names(file);
    EXPECT_TRUE(std::find(got.begin(), got.end(), "c0") != got.end());
    EXPECT_TRUE(std::find(got.begin(), got.end(), "c1") != got.end());
    set_file_system(nullptr);
}
