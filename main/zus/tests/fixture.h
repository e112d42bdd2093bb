// The tables of one company in memory, filled row by row, and what the
// documents' tests share: decimals from text, golden files, reading the
// values of an XML document written one element per line.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "base/tests/testing.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "dbf/dbf.h"
#include "zus/documents.h"

namespace tvx::zus::testing {

// The text has to parse as a decimal, because the result is dereferenced without a test; it is
// meant for literals in the tests.
inline Decimal d(const char* text) { return *Decimal::parse(text); }
inline Date ymd(int y, int m, int day) { return *Date::from_ymd(y, m, day); }

// The dictionary is set up before the alias is looked up, so the table takes its columns from the
// same structure the program uses. The caller becomes the owner of the table.
inline std::unique_ptr<dbf::Table> memory_table(std::string_view alias) {
    data::DBFINICJUJDANE();
    auto t = dbf::Table::in_memory(data::DBFZNAJDZTABLICE(alias)->structure());
    EXPECT_TRUE(t.ok());
    return std::move(*t);
}

class Company {
public:
    Company()
        : firma(memory_table("FIRMA")), spolka(memory_table("SPOLKA")), dane_mc(memory_table("DANE_MC")),
          prac(memory_table("PRAC")), etaty(memory_table("ETATY")), umowy(memory_table("UMOWY")),
          organy(memory_table("ORGANY")) {}

    // Appends a live row with the fields; returns its record number.
    static uint32_t add(dbf::Table& t, const Record& fields) {
        // The appended row becomes the current one, so every put below lands on it and recno at
        // the end names it. The checks are EXPECT rather than ASSERT because a function that
        // returns a value cannot use ASSERT.
        EXPECT_TRUE(t.append_blank().ok());
        // The mark goes in before the caller's fields, so a record that carries its own DEL
        // overrides it.
        EXPECT_TRUE(t.put("DEL", Value("+")).ok());
        for (const auto& [name, value] : fields) EXPECT_TRUE(t.put(name, value).ok()) << name;
        EXPECT_TRUE(t.flush().ok());
        return t.recno();
    }
    uint32_t company(const Record& fields) { return add(*firma, fields); }
    // The record is taken by value, so setting the company key changes only this copy. The
    // returned record number is what owner_month expects as its owner.
    uint32_t owner(Record fields) {
        fields.set("FIRMA", Value(key));
        return add(*spolka, fields);
    }
    void owner_month(uint32_t owner, int month, Record fields) {
        // Keys are text padded on the left: owner 2 becomes four blanks and a 2, month 1 a blank
        // and a 1. The row gets no FIRMA and is tied to the owner by IDENT alone.
        fields.set("IDENT", Value(STR(Decimal(static_cast<long long>(owner)), 5)));
        fields.set("MC", Value(STR(Decimal(month), 2)));
        add(*dane_mc, fields);
    }
    uint32_t person(Record fields) {
        fields.set("FIRMA", Value(key));
        return add(*prac, fields);
    }
    // Takes the record number returned by person and writes it as the same five-character IDENT
    // that owner_month uses, here together with FIRMA.
    void card(int64_t rec_no, int month, Record fields) {
        fields.set("FIRMA", Value(key));
        fields.set("IDENT", Value(STR(Decimal(static_cast<long long>(rec_no)), 5)));
        fields.set("MC", Value(STR(Decimal(month), 2)));
        add(*etaty, fields);
    }
    // Unlike a card, a contract is given no MC here; a test that needs more columns passes them in
    // the record.
    void contract(int64_t rec_no, Record fields) {
        fields.set("FIRMA", Value(key));
        fields.set("IDENT", Value(STR(Decimal(static_cast<long long>(rec_no)), 5)));
        add(*umowy, fields);
    }

    // Gathers afresh on each call, so rows have to be added before it. A failure is recorded in
    // the test and an empty Data returned, which lets the test run on to its own checks.
    Data data(int month, int year = 2024) {
        const Tables t{firma.get(), spolka.get(), dane_mc.get(), prac.get(), etaty.get(), umowy.get(), organy.get()};
        auto r = gather(t, key, month, year);
        // The message is read only on failure, since a successful result has no error to ask for.
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
        return r.ok() ? *r : Data{};
    }

    // Three characters, padded on the left. It is copied into FIRMA by the helpers above, but
    // company() leaves its record as given.
    std::string key = "  2";
    std::unique_ptr<dbf::Table> firma, spolka, dane_mc, prac, etaty, umowy, organy;
};

// The bytes compared with a golden file of tests/golden.
inline void expect_golden(const std::string& bytes, const std::string& name) {
    tvx::testing::expect_golden(std::filesystem::path(TVX_SOURCE_DIR) / "main/zus/tests/golden" / name, bytes);
}

// The leaf values of an XML document written one element per line, by
// their path ("ZUSRCA/III/B/p7"), in document order.
inline std::multimap<std::string, std::string> xml_values(const std::string& xml) {
    // Entries with an equal key keep their order of insertion, so repeated elements stay in
    // document order.
    std::multimap<std::string, std::string> out;
    std::vector<std::string> path;
    std::istringstream in(xml);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string l = ALLTRIM(line);
        if (l.rfind("<?", 0) == 0 || l.empty()) continue;
        // A closing tag on a line of its own ends the innermost container; its name is not
        // compared with the one opened.
        if (l.rfind("</", 0) == 0) {
            if (!path.empty()) path.pop_back();
            continue;
        }
        // The name stops at a blank or at the bracket, so attributes do not become part of the
        // path.
        const auto end = l.find_first_of(" >");
        const std::string name = l.substr(1, end - 1);
        const auto close = l.find("</" + name + ">");
        // With no closing tag on the same line the element is a container, and its name prefixes
        // the paths of what follows.
        if (close == std::string::npos) {
            path.push_back(name);
            continue;
        }
        std::string p;
        for (const auto& e : path) p += e + "/";
        // For a p7 element holding 12.30 the bracket is at 3 and the closing tag at 9, so five
        // characters from 4 are taken. An element with children on the same line counts as one
        // leaf whose value is their markup.
        const auto gt = l.find('>');
        out.emplace(p + name, l.substr(gt + 1, close - gt - 1));
    }
    return out;
}

// Adds up every element at the path; a path that does not occur gives zero. Each value has to be a
// decimal.
inline Decimal sum_of(const std::multimap<std::string, std::string>& v, const std::string& path) {
    Decimal s;
    auto [a, b] = v.equal_range(path);
    for (auto it = a; it != b; ++it) s += *Decimal::parse(it->second);
    return s;
}

// The marker keeps an absent element apart from one that is present but empty, which gives an
// empty string.
inline std::string first_of(const std::multimap<std::string, std::string>& v, const std::string& path) {
    auto it = v.find(path);
    return it == v.end() ? std::string("<none>") : it->second;
}

}  // namespace tvx::zus::testing
