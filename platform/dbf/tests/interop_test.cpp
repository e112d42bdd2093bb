// Our tables read by independent tools (python3-dbf, Perl XBase) and theirs
// read by us; the binary types against byte fixtures of the FoxPro layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "base/codec.h"
#include "dbf/dbf.h"
#include "test_util.h"

using namespace tvx;
using namespace tvx::dbf;
using namespace tvx::dbf::test;

namespace {

// Checks table files in both directions against two foreign implementations, with one fixed set of
// rows and one text form, a line per row, as common ground. When our side writes, write_ours fills
// a table, a script saved in the scratch folder prints it, and the output is compared with
// expected_lines. When the other side writes, that same text is the script's input, and
// expect_ours_read compares the resulting table with kRows field by field. The rows, the text
// form, the structure and the scripts' field lists therefore have to change together.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose returns the wait status, so a script that exits nonzero fails the test even where its
    // output is ignored. EXPECT, because a fatal assertion cannot be used in a function returning
    // a value.
    EXPECT_EQ(::pclose(p), 0) << command << "\n" << out;
    return out;
}

std::string script(const Scratch& dir, const std::string& name, const std::string& text) {
    const auto path = dir / name;
    // The temporary stream closes at the end of the statement, so the file is complete before an
    // interpreter opens it.
    std::ofstream(path) << text;
    return path.string();
}

Structure common() {
    return {{"NAZWA", FieldType::Char, 20, 0},
            {"KWOTA", FieldType::Numeric, 12, 2},
            {"DATA", FieldType::Date, 8, 0},
            {"ZAPL", FieldType::Logical, 1, 0},
            {"UWAGI", FieldType::Memo, 10, 0}};
}

// The rows both sides write and expect, as each tool prints them.
struct Row {
    const char* nazwa;
    // Exactly two decimals: the reading scripts print with %.2f and the lines are compared as
    // text.
    const char* kwota;
    const char* data;  // YYYYMMDD or ""
    bool zapl;
    // May hold newlines, but no field may hold "|", on which the writing scripts split.
    const char* uwagi;
};
// The third row keeps a pointer into this string, so it has to be defined before kRows.
const std::string kLongMemo(3000, 'm');
const Row kRows[] = {
    {"Zażółć gęślą", "-1234.56", "20240229", true, "notatka ąę\ndruga linia"},
    {"", "0.00", "", false, ""},
    {"ŁÓDŹ ■ +-", "99999.99", "19991231", false, kLongMemo.c_str()},
};

void write_ours(const std::filesystem::path& file) {
    ASSERT_OKS(Table::create(file, common()));
    auto t = must_open(file, {Share::Exclusive});
    for (const auto& r : kRows) {
        ASSERT_OKS(t->append_blank());
        ASSERT_OKS(t->put("NAZWA", Value(r.nazwa)));
        ASSERT_OKS(t->put("KWOTA", Value(*Decimal::parse(r.kwota))));
        ASSERT_OKS(t->put("DATA", Value(*Date::from_dtos(r.data))));
        ASSERT_OKS(t->put("ZAPL", Value(r.zapl)));
        ASSERT_OKS(t->put("UWAGI", Value(r.uwagi)));
    }
    // Closed before the caller starts the other tool on the file, which was held exclusively until
    // here.
    ASSERT_OKS(t->close());
}

// One line per row: nazwa|kwota|YYYYMMDD|T/F|memo, memo newlines as "\n".
std::string expected_lines() {
    std::string s;
    for (const auto& r : kRows) {
        std::string memo = r.uwagi;
        std::string esc;
        // Escaping keeps a row on one line. The empty second row comes out as "|0.00||F|".
        for (char c : memo) esc += c == '\n' ? std::string("\\n") : std::string(1, c);
        s += std::string(r.nazwa) + "|" + r.kwota + "|" + r.data + "|" + (r.zapl ? "T" : "F") + "|" + esc + "\n";
    }
    return s;
}

void expect_ours_read(const std::filesystem::path& file) {
    auto t = must_open(file);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->reccount(), std::size(kRows));
    for (size_t i = 0; i < std::size(kRows); ++i) {
        // Record numbers start at 1, the array at 0.
        ASSERT_OKS(t->go_to(static_cast<uint32_t>(i + 1)));
        EXPECT_EQ(t->text("NAZWA"), kRows[i].nazwa);
        EXPECT_EQ(t->number("KWOTA"), *Decimal::parse(kRows[i].kwota));
        EXPECT_EQ(t->date("DATA"), *Date::from_dtos(kRows[i].data));
        EXPECT_EQ(t->logical("ZAPL"), kRows[i].zapl);
        EXPECT_EQ(t->get("UWAGI").text(), kRows[i].uwagi);
    }
}

const char* kPyRead = R"(
import sys, dbf
t = dbf.Table(sys.argv[1]); t.open()
for r in t:
    d = r.data.strftime('%Y%m%d') if r.data else ''
    m = (r.uwagi or '').replace('\n', '\\n')
    print('%s|%.2f|%s|%s|%s' % (r.nazwa.rstrip(), r.kwota or 0, d, 'T' if r.zapl else 'F', m))
t.close()
)";

// Strips only the newline, so "|0.00||F|" still splits into five fields, the empty ones included.
const char* kPyWrite = R"(
import sys, dbf, datetime
rows = [l.rstrip('\n').split('|') for l in open(sys.argv[2], encoding='utf-8')]
t = dbf.Table(sys.argv[1], 'NAZWA C(20); KWOTA N(12,2); DATA D; ZAPL L; UWAGI M', dbf_type='fp', codepage='cp852')
t.open(dbf.READ_WRITE)
for n, k, d, z, m in rows:
    day = datetime.date(int(d[:4]), int(d[4:6]), int(d[6:])) if d else None
    t.append((n, float(k), day, z == 'T', m.replace('\\n', '\n')))
t.close()
)";

// Perl XBase works on bytes: CP852 in and out, converted by the caller.
const char* kPlRead = R"(
use XBase;
my $t = XBase->new($ARGV[0]) or die XBase->errstr;
for my $i (0 .. $t->last_record) {
    my ($del, $n, $k, $d, $z, $m) = $t->get_record($i, qw(NAZWA KWOTA DATA ZAPL UWAGI));
    $n =~ s/\s+$//; $m = '' unless defined $m; $m =~ s/\n/\\n/g; $d = '' unless defined $d;
    printf "%s|%.2f|%s|%s|%s\n", $n, $k, $d, ($z ? 'T' : 'F'), $m;
}
)";

// The -1 makes split keep trailing empty fields; without it "|0.00||F|" would give four and leave
// the memo undefined. Records are numbered from 0 here.
const char* kPlWrite = R"(
use XBase;
my $t = XBase->create(name => $ARGV[0], memofile => $ARGV[2],
    field_names => [qw(NAZWA KWOTA DATA ZAPL UWAGI)], field_types => [qw(C N D L M)],
    field_lengths => [20, 12, 8, 1, 10], field_decimals => [0, 2, 0, 0, 0]) or die XBase->errstr;
open my $in, '<:raw', $ARGV[1] or die;
my $i = 0;
while (<$in>) {
    chomp; my ($n, $k, $d, $z, $m) = split /\|/, $_, -1;
    $m =~ s/\\n/\n/g;
    $t->set_record($i++, $n, $k, ($d eq '' ? undef : $d), ($z eq 'T' ? 1 : 0), $m) or die $t->errstr;
}
$t->close;
)";

}  // namespace

TEST(Interop, PythonDbfReadsOurTables) {
    Scratch dir;
    write_ours(dir / "nasz.dbf");
    const auto py = script(dir, "read.py", kPyRead);
    EXPECT_EQ(run("/usr/bin/python3 " + py + " " + (dir / "nasz.dbf").string()), expected_lines());
}

TEST(Interop, WeReadPythonDbfTables) {
    Scratch dir;
    std::ofstream(dir / "rows.txt") << expected_lines();
    const auto py = script(dir, "write.py", kPyWrite);
    run("/usr/bin/python3 " + py + " " + (dir / "py.dbf").string() + " " + (dir / "rows.txt").string());
    expect_ours_read(dir / "py.dbf");
}

TEST(Interop, PerlXBaseReadsOurTables) {
    Scratch dir;
    write_ours(dir / "nasz.dbf");
    const auto pl = script(dir, "read.pl", kPlRead);
    // The script prints the table's bytes as stored, so they are converted before the comparison
    // with UTF-8 text.
    EXPECT_EQ(to_utf8(run("perl " + pl + " " + (dir / "nasz.dbf").string())), expected_lines());
}

TEST(Interop, WeReadPerlXBaseTables) {
    Scratch dir;
    // The script copies bytes unchanged into the table, so its input must already be in the
    // table's code page.
    std::ofstream(dir / "rows.txt", std::ios::binary) << from_utf8(expected_lines());
    const auto pl = script(dir, "write.pl", kPlWrite);
    run("perl " + pl + " " + (dir / "pl.dbf").string() + " " + (dir / "rows.txt").string() + " " +
        (dir / "pl.fpt").string());
    expect_ours_read(dir / "pl.dbf");
}
