/*
 * Exercises the DBF table layer through its public calls: creating files, writing and reading
 * fields, navigating, packing, appending from another table and managing work areas. Tests about
 * persistence write to a file in a Scratch directory, close it and open it again, so that what
 * they check comes from the file; those about field bytes or movement use memory_table. In both,
 * append_blank makes the current row that the following put calls fill. The deleted filter is set
 * through a free function rather than on a table, so its value carries over from one test to the
 * next within the process.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "dbf/dbf.h"
#include "test_util.h"

using namespace tvx;
using namespace tvx::dbf;
using namespace tvx::dbf::test;

namespace {

// One column of each field type the file tests need, plus TRESC, whose 512 bytes are more than a
// single length byte (at most 255) can express. The order matters: the round-trip test finds TRESC
// at index 10.
Structure ledger() {
    return {
        {"ID", FieldType::AutoInc, 4, 0},      {"DEL", FieldType::Char, 1, 0},       {"FIRMA", FieldType::Char, 3, 0},
        {"NAZWA", FieldType::Char, 30, 0},     {"KWOTA", FieldType::Numeric, 12, 2}, {"DATA", FieldType::Date, 8, 0},
        {"ZAPL", FieldType::Logical, 1, 0},    {"UWAGI", FieldType::Memo, 10, 0},    {"ILE", FieldType::Integer, 4, 0},
        {"KIEDY", FieldType::Timestamp, 8, 0}, {"TRESC", FieldType::Char, 512, 0}};
}

}  // namespace

TEST(Table, FieldsRoundTripThroughTheFile) {
    Scratch dir;
    const auto file = dir / "oper.dbf";
    ASSERT_OKS(Table::create(file, ledger()));
    // 300 letters plus 19 more characters make 319 single-byte characters once stored, past 255
    // yet within TRESC's 512. The Polish letters at the end show that the tail is converted as
    // well, not just kept in length.
    const std::string long_text = std::string(300, 'x') + "ĄĆĘŁŃÓŚŹŻ ąćęłńóśźż";
    const DateTime when = *DateTime::from_parts(2024, 2, 29, 13, 45, 7, 250);
    {
        auto t = must_open(file, {Share::Exclusive});
        ASSERT_TRUE(t);
        // The values depend on i so that a read from the wrong row shows up. Record numbers start
        // at 1, so record 2 holds what i = 1 wrote: -1234.55 in KWOTA, false in ZAPL and -8 in
        // ILE.
        for (int i = 0; i < 3; ++i) {
            ASSERT_OKS(t->append_blank());
            ASSERT_OKS(t->put("DEL", Value("+")));
            ASSERT_OKS(t->put("NAZWA", Value("Zażółć gęślą jaźń " + std::to_string(i))));
            ASSERT_OKS(t->put("KWOTA", Value(Decimal::from_cents(-123456 + i))));
            ASSERT_OKS(t->put("DATA", Value(*Date::from_ymd(2024, 12, 31))));
            ASSERT_OKS(t->put("ZAPL", Value(i % 2 == 0)));
            ASSERT_OKS(t->put("UWAGI", Value("notatka " + std::to_string(i) + " - ż")));
            ASSERT_OKS(t->put("ILE", Value(-7 - i)));
            ASSERT_OKS(t->put("KIEDY", Value(when)));
            ASSERT_OKS(t->put("TRESC", Value(long_text)));
        }
        ASSERT_OKS(t->close());
    }
    // Opened afresh after the writing handle was closed and has left its scope, so the values
    // below come from the file and not from that handle's memory.
    auto t = must_open(file);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->reccount(), 3u);
    EXPECT_EQ(t->structure()[10].width, 512);
    ASSERT_OKS(t->go_to(2));
    // No put touches ID: append_blank assigned it, and the second row got 2.
    EXPECT_EQ(t->number("ID"), Decimal(2));
    EXPECT_EQ(t->text("NAZWA"), "Zażółć gęślą jaźń 1");
    // text() drops the trailing blanks while get() keeps the field's full width. The name has 19
    // characters in a field of 30, which leaves 11 blanks; each is one byte in UTF-8 too, so 11 is
    // added to the byte size even though the Polish letters take two.
    EXPECT_EQ(t->get("NAZWA").text().size(), std::string("Zażółć gęślą jaźń 1").size() + 11);
    EXPECT_EQ(t->number("KWOTA"), Decimal::from_cents(-123455));
    EXPECT_EQ(t->date("DATA"), *Date::from_ymd(2024, 12, 31));
    EXPECT_FALSE(t->logical("ZAPL"));
    EXPECT_EQ(t->get("UWAGI").text(), "notatka 1 - ż");
    EXPECT_EQ(t->number("ILE"), Decimal(-8));
    EXPECT_EQ(t->get("KIEDY").datetime(), when);
    EXPECT_EQ(t->text("TRESC"), long_text);
}

TEST(Table, MemoTextSurvivesChangesAndReopen) {
    Scratch dir;
    const auto file = dir / "notes.dbf";
    ASSERT_OKS(Table::create(file, {{"TEKST", FieldType::Memo, 10, 0}, {"K", FieldType::Char, 2, 0}}));
    {
        auto t = must_open(file, {Share::Exclusive});
        ASSERT_OKS(t->append_blank());
        ASSERT_OKS(t->put("TEKST", Value(std::string(5000, 'a'))));
        ASSERT_OKS(t->append_blank());
        ASSERT_OKS(t->put("TEKST", Value("krótki")));
        // Goes back to the first memo after the second has been written behind it. The new text is
        // far shorter than the 5000 bytes it replaces, so a kept tail or a disturbed neighbour
        // would show after the reopen.
        ASSERT_OKS(t->go_to(1));
        ASSERT_OKS(t->put("TEKST", Value("zmieniony")));
        ASSERT_OKS(t->close());
    }
    auto t = must_open(file);
    ASSERT_OKS(t->go_to(1));
    EXPECT_EQ(t->get("TEKST").text(), "zmieniony");
    ASSERT_OKS(t->go_to(2));
    EXPECT_EQ(t->get("TEKST").text(), "krótki");
}

TEST(Table, ValuesThatDoNotFitAreRefused) {
    auto t = memory_table({{"N", FieldType::Numeric, 5, 2}, {"C", FieldType::Char, 3, 0}});
    ASSERT_OKS(t->append_blank());
    // With two decimals 1000 needs the seven characters of "1000.00" and the field has five. The
    // next value, 99.99, fills it exactly.
    EXPECT_EQ(t->put("N", Value(Decimal(1000))).error().code, kErrLimits);
    EXPECT_OKS(t->put("N", Value("99.99"_dec)));
    EXPECT_EQ(t->put("N", Value("x")).error().code, kErrType);
    EXPECT_EQ(t->put("C", Value(Decimal(1))).error().code, kErrType);
    EXPECT_EQ(t->put("NOPE", Value("x")).error().code, kErrNoField);
    // Text that is too long is cut to the width and still reported as success, unlike a number,
    // which is refused because losing digits would change its value.
    EXPECT_OKS(t->put("C", Value("abcdef")));
    EXPECT_EQ(t->text("C"), "abc");
    // Rounded half away from zero on the stored decimals.
    EXPECT_OKS(t->put("N", Value("-1.005"_dec)));
    EXPECT_EQ(t->number("N"), "-1.01"_dec);
}

// A numeric field's bytes as this engine and other writers leave them, read
// back: amounts of every length of whole digits, where the blanks and sign
// lie beside the digits and where the field is too narrow for them to.
TEST(Table, NumbersAreReadFromTheirBytes) {
    // The characters ':' and '/' stand in ASCII just after '9' and just before '0', so those rows
    // catch a digit test that is off by one at either end. An all-blank field reads as zero,
    // whereas a blank between digits makes the field damaged.
    struct Case {
        FieldDef field;
        std::string bytes;
        std::optional<Decimal> number;  // nothing: not a number, a damaged row
    } cases[] = {
        {{"N", FieldType::Numeric, 12, 2}, "        0.05", "0.05"_dec},
        {{"N", FieldType::Numeric, 12, 2}, "        1.00", "1"_dec},
        {{"N", FieldType::Numeric, 12, 2}, "       -7.25", "-7.25"_dec},
        {{"N", FieldType::Numeric, 12, 2}, "     1234.56", "1234.56"_dec},
        {{"N", FieldType::Numeric, 12, 2}, "   -12345.67", "-12345.67"_dec},
        {{"N", FieldType::Numeric, 12, 2}, " 12345678.90", "12345678.90"_dec},
        {{"N", FieldType::Numeric, 12, 2}, "-12345678.90", "-12345678.90"_dec},
        {{"N", FieldType::Numeric, 12, 2}, "123456789.01", "123456789.01"_dec},
        {{"N", FieldType::Numeric, 12, 2}, "        -.50", "-0.50"_dec},
        {{"N", FieldType::Numeric, 12, 2}, "            ", "0"_dec},
        {{"N", FieldType::Numeric, 12, 2}, "    12x45.00", std::nullopt},
        {{"N", FieldType::Numeric, 12, 2}, "    12:45.00", std::nullopt},
        {{"N", FieldType::Numeric, 12, 2}, "    12/45.00", std::nullopt},
        {{"N", FieldType::Numeric, 12, 2}, "   1 2345.00", std::nullopt},
        {{"N", FieldType::Numeric, 12, 2}, "     1234.5x", std::nullopt},
        {{"N", FieldType::Numeric, 12, 2}, "  \xFF   123.00", std::nullopt},
        {{"N", FieldType::Numeric, 10, 0}, "  12345678", "12345678"_dec},
        {{"N", FieldType::Numeric, 10, 0}, " 123456789", "123456789"_dec},
        {{"N", FieldType::Numeric, 10, 0}, "      -123", "-123"_dec},
        {{"N", FieldType::Numeric, 5, 2}, "-1.01", "-1.01"_dec},
        {{"N", FieldType::Numeric, 5, 2}, " 9.99", "9.99"_dec},
        {{"N", FieldType::Numeric, 20, 8}, "  123456789.12345678", "123456789.12345678"_dec},
        {{"N", FieldType::Numeric, 20, 4}, "         12345678.12", "12345678.12"_dec},  // the general parse
    };
    for (const auto& c : cases) {
        auto t = memory_table({c.field});
        ASSERT_OKS(t->append_blank());
        // put_raw places the bytes as they are. put would format a value itself and could never
        // produce the damaged rows or "-.50".
        ASSERT_OKS(t->put_raw(0, c.bytes));
        SCOPED_TRACE("\"" + c.bytes + "\"");
        if (c.number) {
            // The typed read and the read through a Value must agree on the same bytes.
            EXPECT_EQ(t->number(0), *c.number);
            EXPECT_EQ(t->get(0).number(), *c.number);
        } else {
            // Damage shows as nil and not as zero, so a caller can tell it from a blank field.
            EXPECT_TRUE(t->get(0).is_nil());
        }
    }
}

// The bytes a value leaves in its field, as other dBASE readers expect them.
TEST(Table, ValuesAreStoredAsTheFileFormatWritesThem) {
    struct Case {
        FieldDef field;
        // An empty Value is stored as the blank of its type: "0" set to the right in a numeric
        // field, spaces in a character field.
        Value value;
        // Widths count stored bytes, not UTF-8 ones: "żżżż" is eight bytes in UTF-8 but is cut to
        // three \xBE in a field of three. The euro sign has no CP852 code and becomes '?'. A value
        // that rounds to zero loses its minus, so -0.001 gives "0.00". One literal is split after
        // \xA5 because the 'b' that follows would otherwise be read as part of the hex escape.
        std::string bytes;  // CP852
    } cases[] = {
        {{"N", FieldType::Numeric, 5, 2}, Value("99.99"_dec), "99.99"},
        {{"N", FieldType::Numeric, 5, 2}, Value("-1.005"_dec), "-1.01"},
        {{"N", FieldType::Numeric, 6, 2}, Value("-0.001"_dec), "  0.00"},
        {{"N", FieldType::Numeric, 4, 0}, Value(Decimal()), "   0"},
        {{"N", FieldType::Numeric, 8, 3}, Value("0.5"_dec), "   0.500"},
        {{"N", FieldType::Numeric, 10, 0}, Value(Decimal(-123)), "      -123"},
        {{"N", FieldType::Numeric, 5, 2}, Value("-.05"_dec), "-0.05"},
        {{"N", FieldType::Numeric, 20, 8}, Value("123456789.12345678"_dec), "  123456789.12345678"},
        {{"N", FieldType::Numeric, 6, 0}, Value(), "     0"},
        {{"C", FieldType::Char, 6, 0}, Value("żółw€"), "\xBE\xA2\x88w? "},
        {{"C", FieldType::Char, 3, 0}, Value("żżżż"), "\xBE\xBE\xBE"},
        {{"C", FieldType::Char, 2, 0}, Value(), "  "},
        {{"C", FieldType::Char, 12, 0}, Value("abcdefghijklmnop"), "abcdefghijkl"},
        {{"C", FieldType::Char, 10, 0}, Value("Sprzedaż towarów"), "Sprzeda\xBE t"},
        {{"C", FieldType::Char, 20, 0}, Value("towarów handlowych 1"), "towar\xA2w handlowych 1"},
        {{"C", FieldType::Char, 11, 0},
         Value("12345678ąb"),
         "12345678\xA5"
         "b "},
        {{"D", FieldType::Date, 8, 0}, Value(*Date::from_ymd(2024, 2, 9)), "20240209"},
        {{"D", FieldType::Date, 8, 0}, Value(Date()), "        "},
    };
    for (const auto& c : cases) {
        auto t = memory_table({c.field});
        ASSERT_OKS(t->append_blank());
        ASSERT_OKS(t->put(0, c.value));
        EXPECT_EQ(t->raw(0), c.bytes) << c.field.name << " " << c.bytes;
    }
    auto t = memory_table({{"N", FieldType::Numeric, 3, 0}});
    ASSERT_OKS(t->append_blank());
    EXPECT_EQ(t->put(0, Value(Decimal(1000))).error().code, kErrLimits);
    // The sign takes a place of its own: -100 needs four characters and is refused at width 3,
    // while -99 just fits.
    EXPECT_EQ(t->put(0, Value(Decimal(-100))).error().code, kErrLimits);
    EXPECT_OKS(t->put(0, Value(Decimal(-99))));
    EXPECT_EQ(t->raw(0), "-99");
}

TEST(Table, StructureLimits) {
    Structure wide;
    for (int i = 0; i < 131; ++i) wide.push_back({"F" + std::to_string(i), FieldType::Char, 10, 0});
    Scratch dir;
    ASSERT_OKS(Table::create(dir / "wide.dbf", wide));
    auto t = must_open(dir / "wide.dbf");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->structure().size(), 131u);
    // Names are matched without regard to case and indexes count from zero, so the last of the 131
    // fields is 130.
    EXPECT_EQ(t->field_index("f130"), 130);
    // create refuses to replace an existing file, even with the same structure.
    EXPECT_EQ(Table::create(dir / "wide.dbf", wide).error().code, kErrExists);
    // This name has 14 characters; a dBASE header has 11 bytes for a name, the closing zero
    // included. The tries that follow use the same path and still expect kErrLimits rather than
    // kErrExists, so a refused create must not leave a file behind that changes the answer.
    EXPECT_EQ(Table::create(dir / "bad.dbf", {{"ZA_DLUGA_NAZWA", FieldType::Char, 1, 0}}).error().code, kErrLimits);
    EXPECT_EQ(Table::create(dir / "bad.dbf", {}).error().code, kErrLimits);
    // These two names differ only in case, which makes them duplicates, since lookup ignores case.
    EXPECT_EQ(Table::create(dir / "bad.dbf", {{"A", FieldType::Char, 1, 0}, {"a", FieldType::Char, 1, 0}}).error().code,
              kErrLimits);
}

TEST(Table, NavigationHonoursTheDeleteFilter) {
    auto t = memory_table({{"N", FieldType::Numeric, 3, 0}});
    for (int i = 1; i <= 5; ++i) {
        ASSERT_OKS(t->append_blank());
        ASSERT_OKS(t->put(0, Value(i)));
    }
    ASSERT_OKS(t->go_to(1));
    ASSERT_OKS(t->delete_record());
    ASSERT_OKS(t->go_to(4));
    ASSERT_OKS(t->delete_record());
    // Takes effect on a table that is already open. With records 1 and 4 marked, the visible ones
    // are 2, 3 and 5.
    set_deleted_filter(true);
    ASSERT_OKS(t->go_top());
    EXPECT_EQ(t->recno(), 2u);
    std::vector<int> seen;
    for (; !t->eof(); (void)t->skip()) seen.push_back(static_cast<int>(t->number("N").to_int()));
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 5}));
    // Past the end the record number is one more than the count, here 5 + 1, and stepping back
    // from there lands on the last visible record.
    EXPECT_EQ(t->recno(), 6u);
    ASSERT_OKS(t->skip(-1));
    EXPECT_EQ(t->recno(), 5u);
    ASSERT_OKS(t->go_top());
    ASSERT_OKS(t->skip(-1));
    // Only deleted record 1 lies before record 2, so the step back sets bof and the position stays
    // on the first visible record.
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(t->recno(), 2u);
    ASSERT_OKS(t->go_bottom());
    EXPECT_EQ(t->recno(), 5u);
    // GO to a record reaches a deleted one, RECALL brings it back.
    ASSERT_OKS(t->go_to(4));
    EXPECT_TRUE(t->deleted());
    ASSERT_OKS(t->recall());
    set_deleted_filter(false);
    ASSERT_OKS(t->go_top());
    EXPECT_EQ(t->recno(), 1u);
    set_deleted_filter(true);
    // Only record 1 is still marked, as 4 was recalled, so four rows remain. They are renumbered:
    // the new record 1 holds the value 2.
    ASSERT_OKS(t->pack());
    EXPECT_EQ(t->reccount(), 4u);
    ASSERT_OKS(t->go_top());
    EXPECT_EQ(t->number("N"), Decimal(2));
    ASSERT_OKS(t->zap());
    EXPECT_EQ(t->reccount(), 0u);
    // An empty table is at its end and its beginning at once.
    EXPECT_TRUE(t->eof());
    EXPECT_TRUE(t->bof());
}

TEST(Table, AppendFromKeepsIdsAndMatchesFieldsByName) {
    Scratch dir;
    ASSERT_OKS(Table::create(dir / "old.dbf", {{"ID", FieldType::AutoInc, 4, 0},
                                               {"NAZWA", FieldType::Char, 10, 0},
                                               {"STARE", FieldType::Char, 5, 0},
                                               {"KWOTA", FieldType::Numeric, 10, 2}}));
    {
        auto t = must_open(dir / "old.dbf", {Share::Exclusive});
        for (int i = 0; i < 5; ++i) {
            ASSERT_OKS(t->append_blank());
            ASSERT_OKS(t->put("NAZWA", Value("n" + std::to_string(i))));
            ASSERT_OKS(t->put("KWOTA", Value(Decimal::from_cents(150 + i))));
        }
        ASSERT_OKS(t->go_to(2));
        ASSERT_OKS(t->delete_record());
        ASSERT_OKS(t->close());
    }
    auto old = must_open(dir / "old.dbf");
    ASSERT_OKS(Table::create(dir / "new.tym", {{"ID", FieldType::AutoInc, 4, 0},
                                               {"NAZWA", FieldType::Char, 20, 0},
                                               {"NOWE", FieldType::Char, 5, 0},
                                               {"KWOTA", FieldType::Numeric, 12, 3}}));
    auto fresh = must_open(dir / "new.tym", {Share::Exclusive});
    // Rows that the upgrade deletes from the old table first leave a gap.
    auto n = fresh->append_from(*old);
    ASSERT_TRUE(n.ok()) << n.error().message;
    // The deleted row is counted and copied along with its mark, which keeps the record numbers of
    // both tables in step.
    EXPECT_EQ(*n, 5u);
    ASSERT_OKS(fresh->go_to(2));
    EXPECT_TRUE(fresh->deleted());
    ASSERT_OKS(fresh->go_to(4));
    EXPECT_EQ(fresh->number("ID"), Decimal(4));
    EXPECT_EQ(fresh->text("NAZWA"), "n3");
    // NOWE has no counterpart in the old table and stays blank; STARE has none in the new one and
    // is left out. KWOTA goes from two decimals to three with its value kept: 150 + 3 cents is
    // 1.53.
    EXPECT_EQ(fresh->text("NOWE"), "");
    EXPECT_EQ(fresh->number("KWOTA"), "1.53"_dec);
    ASSERT_OKS(fresh->append_blank());
    // The counter goes on after the copied IDs 1 to 5, so a new row cannot repeat one of them.
    EXPECT_EQ(fresh->number("ID"), Decimal(6));
    ASSERT_OKS(old->copy_structure(dir / "kopia.dbf"));
    auto copy = must_open(dir / "kopia.dbf");
    EXPECT_EQ(copy->structure().size(), 4u);
    EXPECT_EQ(copy->reccount(), 0u);
}

TEST(Workspace, AreasAndAliases) {
    Workspace ws;
    EXPECT_EQ(ws.free_area(), 1);
    ws.use(1, memory_table({{"A", FieldType::Char, 1, 0}}), "oper");
    ws.use(2, memory_table({{"B", FieldType::Char, 1, 0}}), "REJS");
    EXPECT_EQ(ws.free_area(), 3);
    // Aliases are found without regard to case and reported in capitals, as "oper" shows further
    // down. A failed select leaves the current area as it was.
    EXPECT_TRUE(ws.select("rejs"));
    EXPECT_EQ(ws.current(), 2);
    EXPECT_EQ(ws.table()->field_index("B"), 0);
    EXPECT_EQ(ws.alias(1), "OPER");
    EXPECT_FALSE(ws.select("nie_ma"));
    EXPECT_EQ(ws.current(), 2);
    ws.close(1);
    EXPECT_EQ(ws.table("OPER"), nullptr);
    // free_area gives the lowest unused number, so a closed area 1 is offered again before 3.
    EXPECT_EQ(ws.free_area(), 1);
    ws.close_all();
    EXPECT_EQ(ws.current(), 1);
}

// The row appended last, read again at once (as the next posting reads the
// bottom of its book), is the row as every later change left it: in a run
// and outside one, a delete mark, a run dropped and another row in its
// place, a zap and a new row.
TEST(Table, TheLastAppendedRowReadsAsItsLastChangeLeftIt) {
    struct Case {
        const char* name;
        std::function<void(Table&)> change;
        // The record to read after the change, which must also be the last one in the table:
        // go_bottom is expected to land on it.
        uint32_t row;
        const char* nazwa;
        bool deleted;
    };
    // With held set, the row is written as a run that hold_changes opens and commit_together ends;
    // otherwise flush writes it directly. The lambda returns nothing because ASSERT macros need a
    // void function to return from.
    const auto append = [](Table& t, const char* nazwa, bool held) {
        if (held) t.hold_changes();
        ASSERT_OKS(t.append_blank());
        ASSERT_OKS(t.put("NAZWA", Value(nazwa)));
        if (held) ASSERT_OKS(commit_together({&t}));
        else ASSERT_OKS(t.flush());
    };
    const Case cases[] = {
        {"changed in a run",
         [](Table& t) {
             t.hold_changes();
             ASSERT_OKS(t.go_to(2));
             ASSERT_OKS(t.put("NAZWA", Value("zmieniony")));
             ASSERT_OKS(commit_together({&t}));
         },
         2, "zmieniony", false},
        {"changed outside a run",
         [](Table& t) {
             ASSERT_OKS(t.go_to(2));
             ASSERT_OKS(t.put("NAZWA", Value("poza przebiegiem")));
             ASSERT_OKS(t.flush());
         },
         2, "poza przebiegiem", false},
        {"marked deleted",
         [](Table& t) {
             ASSERT_OKS(t.go_to(2));
             ASSERT_OKS(t.delete_record());
             ASSERT_OKS(t.flush());
         },
         2, "drugi", true},
        {"a dropped run's row, then another",
         [&](Table& t) {
             t.hold_changes();
             ASSERT_OKS(t.append_blank());
             ASSERT_OKS(t.put("NAZWA", Value("porzucony")));
             // Flushing inside a run does not make the row final: abandon_together still drops it,
             // and the next append takes record 3 again instead of 4.
             ASSERT_OKS(t.flush());
             abandon_together({&t});
             append(t, "trzeci", true);
         },
         3, "trzeci", false},
        {"zapped, then a new row",
         [&](Table& t) {
             // Numbering starts over after a zap, so the new row is record 1.
             ASSERT_OKS(t.zap());
             append(t, "po zerowaniu", false);
         },
         1, "po zerowaniu", false},
    };
    const bool hide = deleted_filter();
    // The filter has to be off here, or go_bottom would pass over the row marked deleted and stop
    // at record 1. The earlier setting is put back after the loop for the tests that follow.
    set_deleted_filter(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        const auto file = dir / "oper.dbf";
        ASSERT_OKS(Table::create(file, ledger()));
        auto t = must_open(file, {Share::Exclusive});
        // Two committed rows come before every change, so "drugi" in record 2 is the row appended
        // last when the change begins.
        append(*t, "pierwszy", true);
        append(*t, "drugi", true);
        c.change(*t);
        // Read through the same handle before closing, where an outdated copy of the last appended
        // row would show; the reopened table below checks the file separately.
        ASSERT_OKS(t->go_to(c.row));
        EXPECT_EQ(t->text("NAZWA"), c.nazwa);
        EXPECT_EQ(t->deleted(), c.deleted);
        ASSERT_OKS(t->go_bottom());
        EXPECT_EQ(t->recno(), c.row);
        ASSERT_OKS(t->close());
        // And the file holds the same.
        auto again = must_open(file);
        ASSERT_OKS(again->go_to(c.row));
        EXPECT_EQ(again->text("NAZWA"), c.nazwa);
        EXPECT_EQ(again->deleted(), c.deleted);
    }
    set_deleted_filter(hide);
}
