// A power cut: what was synced survives it, what was only written may not.
// The fault-injecting file system keeps each file as it stood at its last
// sync and puts it back when the power goes.
#include <gtest/gtest.h>

#include "dbf/dbf.h"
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
