// A small data folder for the settlements and statements: the tables they
// read, one company's books, and rows written straight into them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/codec.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "books/registers.h"
#include "ledger/books.h"

namespace tvx::books::testing {

namespace fs = std::filesystem;

// Builds a throwaway folder of empty tables for the books' tests and writes rows into it. SetUp
// creates the tables, fills the context and only then constructs the books over the shared
// workspace. The row helpers end in append, which writes through the books' own tables, so the
// code under test works on the same data. TearDown closes the workspace before deleting the
// folder. The literal helpers dereference the parse result unchecked, so they take valid values
// only.
inline Decimal money(std::string_view text) { return *Decimal::parse(text); }
inline Date day(int y, int m, int d) { return *Date::from_ymd(y, m, d); }

class BooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X letters in place, so this has to be a writable array.
        char tmpl[] = "/tmp/tvx-books-XXXXXX";
        dir = mkdtemp(tmpl);
        for (std::string_view alias : {"rozr", "kontr", "oper", "rejs", "rejz", "firma", "suma_mc"})
            ASSERT_TRUE(data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")).ok());
        // Padded to three characters, the same form that the row helpers write to FIRMA.
        ctx.IDENT_FIR = "  1";
        ctx.PARAM_ROK = "2024";
        ctx.waits.lock = [](std::string_view) { return false; };
        // Constructed after the context is filled; a fixture that changes ctx later emplaces the
        // books again.
        books.emplace(ws, dir, ctx);
    }
    void TearDown() override {
        ws.close_all();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    dbf::Table& table(std::string_view alias) {
        auto t = books->table(alias);
        EXPECT_TRUE(t.ok());
        return **t;
    }

    // A row appended with its fields; returns its record number.
    uint32_t append(std::string_view alias, const Record& fields) {
        dbf::Table& t = table(alias);
        // The append lock is held until the record number is read; the puts fill the blank row
        // just appended.
        EXPECT_TRUE(t.lock_append());
        EXPECT_TRUE(t.append_blank().ok());
        for (const auto& [name, value] : fields) EXPECT_TRUE(t.put(name, value).ok()) << name;
        EXPECT_TRUE(t.flush().ok());
        const uint32_t recno = t.recno();
        t.unlock_all();
        return recno;
    }

    // A settlements row of another source (the postings' rows).
    uint32_t rozr(std::string kind, std::string nip, std::string number, std::string amount, Date document,
                  Date due = {}, int days = 0, std::string source = "K", std::string company = "  1") {
        // FS and ZZ rows count as negative, the rest as positive, while KWOTA keeps the amount
        // unsigned.
        const int m = kind == "FS" || kind == "ZZ" ? -1 : 1;
        const Decimal a = money(amount);
        Record f{{"FIRMA", company},
                 {"NIP", nip},
                 {"WYR", "2024-" + number},
                 {"NRDOK", number},
                 {"RODZDOK", kind},
                 {"MNOZNIK", m},
                 {"KWOTA", a},
                 {"ZRODLO", source},
                 {"DATAKS", document},
                 {"DATADOK", document},
                 {"TERMIN", due.empty() ? document : due},
                 {"DNIPLAT", days},
                 {"ROKKS", "2024"}};
        // An invoice and its payment share a column with opposite signs: FS of 100 stores -100 and
        // ZS of 40 stores 40 in SPRZEDAZ, which leaves -60.
        f.set(kind == "FS" || kind == "ZS" ? "SPRZEDAZ" : "ZAKUP", Value(a * Decimal(m)));
        return append("ROZR", f);
    }

    fs::path dir;
    ledger::Context ctx;
    dbf::Workspace ws;
    // Declared after ctx and ws, so it is destroyed before them.
    std::optional<ledger::Books> books;
};

// The books with the register catalogues and a March 2024 heading, and
// register rows with the fields every row needs.
class RegisterBooksTest : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        for (std::string_view alias : {"kat_zak", "kat_spr"})
            ASSERT_TRUE(data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")).ok());
        header.user_label = "Biuro";
        header.month = Month(3);
        header.year = "2024";
        header.company = "ALFA SP. J., KRAKÓW ul.KRÓTKA 1";
        header.structure = Decimal(80);
    }
    uint32_t purchase(Record f) {
        // Defaults fill only the fields the test left out, so a value given by the test wins; the
        // record came by value and the caller's copy stays as it was.
        for (const auto& [k, v] : Record{{"DEL", "+"},
                                         {"FIRMA", "  1"},
                                         {"MC", " 3"},
                                         {"DZIEN", " 5"},
                                         {"RACH", "F"},
                                         {"KOREKTA", "N"},
                                         {"SYMB_REJ", "ZA"},
                                         {"NAZWA", "HURTOWNIA BETA"}})
            if (!f.has(k)) f.set(k, v);
        return append("REJZ", f);
    }
    uint32_t sale(Record f) {
        // The same rule as for purchases; the default month is the heading's March here too.
        for (const auto& [k, v] : Record{{"DEL", "+"},
                                         {"FIRMA", "  1"},
                                         {"MC", " 3"},
                                         {"DZIEN", " 7"},
                                         {"RACH", "F"},
                                         {"KOREKTA", "N"},
                                         {"SYMB_REJ", "SP"},
                                         {"NAZWA", "KLIENT"}})
            if (!f.has(k)) f.set(k, v);
        return append("REJS", f);
    }

    RegisterHeader header;
};

}  // namespace tvx::books::testing
