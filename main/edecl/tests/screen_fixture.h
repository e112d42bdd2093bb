// The e-declaration screens on a headless screen and a real data folder,
// with the online library's stand-in loaded the way the program loads its
// library, answering what each test writes into its answers file.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/codec.h"
#include "base/files.h"
#include "base/tests/testing.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "edecl/store.h"
#include "screen/keys.h"
#include "shell/letters.h"
#include "online/online_lib.h"
#include "shell/table_access.h"
#include "shell/tests/fixture.h"

namespace tvx::edecl::testing {

namespace fs = std::filesystem;
using tvx::testing::file_bytes;

class EdeclScreenTest : public shell::testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Polish letters on the screen, as an installed program has them.
        ASSERT_OKS(write_file_atomic(folder / "POLZNAK.DEF", from_utf8(shell::kLetters)));
        VarStore::global().set("POLSKA_1", true);
        ASSERT_OKS(VarStore::global().save(folder / "POLSKA.mem", "POLSKA_"));
        shell::letters_start();
        shell::CLOSE_();
        shell::set_data_folder(folder.path());
        for (const char* alias : {"edeklar", "tresckor", "prac", "spolka"})
            ASSERT_OKS(data::DBFUTWORZTABELE(alias, folder / (std::string(alias) + ".dbf")));
        data::IDENT_FIR.set("  1");
        // The settings as a first start writes them: everything internal.
        data::PARAM_EDMO.set("W");
        data::PARAM_EJMO.set("W");
        data::PARAM_EDPV.set("P");
        data::PARAM_EDPZ.set("N");
        data::PARAM_EDPW.set("N");
        data::PARAM_EDKA.set("edek");
        data::PARAM_EDPR.set("");
        data::PARAM_EJTS.set("N");
        setenv("TVX_STANDIN", (folder / "answers.txt").c_str(), 1);
        setenv("TVX_STANDIN_LOG", (folder / "calls.log").c_str(), 1);
        answers("");
        ASSERT_TRUE(load_online_library(TVX_STANDIN_DIR));
    }
    void TearDown() override {
        KVRDLLZAKONCZ();
        unsetenv("TVX_STANDIN");
        unsetenv("TVX_STANDIN_LOG");
        shell::CLOSE_();
        shell::set_data_folder({});
        ShellTest::TearDown();
    }

    void answers(const std::string& text) { std::ofstream(folder / "answers.txt") << text; }
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        std::ifstream in(folder / "calls.log");
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The calls of one export, without its name.
    std::vector<std::string> calls_of(std::string_view name) const {
        std::vector<std::string> out;
        for (const auto& c : calls())
            if (c.rfind(std::string(name) + " ", 0) == 0) out.push_back(c.substr(name.size() + 1));
        return out;
    }
    std::string path(uint32_t id, std::string_view ext) const { return EDEKNAZWAPLIKU(id, ext).string(); }

    // A stored document with its file, then `fields` put into its row.
    uint32_t document(std::string_view code, const Record& fields = {}) {
        auto id = store_document("<Dokument>" + std::string(code) + "</Dokument>", {std::string(code), false, 0, 0});
        EXPECT_TRUE(id.ok());
        if (!id.ok()) return 0;
        change(*id, fields);
        return *id;
    }
    void change(uint32_t id, const Record& fields) {
        auto t = table();
        EXPECT_TRUE(t->go_to(id).ok());
        EXPECT_TRUE(t->lock_record(id));
        for (const auto& [name, value] : fields) EXPECT_TRUE(t->put(name, value).ok()) << name;
        EXPECT_TRUE(t->commit().ok());
        t->unlock_all();
    }
    std::unique_ptr<dbf::Table> table() {
        auto t = dbf::Table::open(folder / "edeklar.dbf");
        EXPECT_TRUE(t.ok());
        return t.ok() ? std::move(t).value() : nullptr;
    }
    // The row of `id` (record number and ID go together in these tests).
    Record row(uint32_t id) {
        Record r;
        auto t = table();
        dbf::set_deleted_filter(false);
        if (t->go_to(id).ok()) {
            for (const char* f :
                 {"RODZAJ", "PODPISANY", "PODPISCER", "JEST_UPO", "TEST", "SKROT", "STATUS", "STATOPIS"})
                r.set(f, t->get(f));
            r.set("WYSLANO", Value(!t->get("WYSLANO").datetime().empty()));
            r.set("deleted", Value(t->deleted()));
        }
        dbf::set_deleted_filter(true);
        return r;
    }
    static Record signed_declaration() { return Record{{"PODPISANY", true}, {"PODPISCER", true}}; }
    // Every live row has its document; no row counts as sent without a reference.
    void expect_store_invariants() {
        auto t = table();
        for ((void)t->go_top(); !t->eof(); (void)t->skip(1)) {
            const auto id = static_cast<uint32_t>(t->number("ID").to_int());
            EXPECT_TRUE(fs::exists(path(id, ".xml"))) << id;
            if (!t->get("WYSLANO").datetime().empty()) {
                EXPECT_FALSE(t->text("SKROT").empty()) << id;
            }
        }
    }
};

}  // namespace tvx::edecl::testing
