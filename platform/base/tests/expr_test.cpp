/*
 * Drives the expression evaluator from source text to value. An expression is compiled, which
 * checks syntax, function names and argument counts, and is then evaluated, when variables are
 * looked up through a caller's function or a variable store. Functions come from a built-in set
 * plus those a caller adds with allow. Failures come back as error codes in the result, and the
 * tests pin which code belongs to which kind of mistake.
 */
#include "base/expr.h"

#include <gtest/gtest.h>

#include "base/codec.h"
#include "base/errors.h"
#include "base/vars.h"

using namespace tvx;

namespace {

// Dereferences the parse result unchecked, so it is fit only for literals known to be valid.
Decimal D(const char* s) { return *Decimal::parse(s); }

// Evaluated text is UTF-8, so a printer code such as chr(180) is not yet the single byte 0xB4.
// Converting to CP852 gives the byte that the tables below list.
std::string bytes_of(const std::string& utf8_text) { return from_utf8(utf8_text, CodePage::Cp852); }

}  // namespace

TEST(Expr, PrinterCodesGiveTheirBytes) {
    const Evaluator ev(nullptr, nullptr);
    struct Case {
        const char* expr;
        std::string bytes;
    };
    // The case ending in chr(0) passes its length, 3, because a plain literal would stop at the
    // zero byte and the comparison would miss it. Codes wrap at 256: 256+65 is 321, which leaves
    // 65, the letter A.
    const Case cases[] = {
        {"chr(18)", "\x12"},
        {"chr(27)+chr(77)", "\x1b\x4d"},
        {"chr(27)+'P'+chr(15)", "\x1bP\x0f"},
        {"chr(27)+chr(38)+chr(107)+chr(48)+chr(83)", "\x1b&k0S"},
        {"chr(10)+chr(13)", "\n\r"},
        {"''", ""},
        {"chr(27)+chr(74)+chr(0)", std::string("\x1bJ\0", 3)},
        {"CHR(27) + CHR(74) + CHR(180)", "\x1bJ\xb4"},
        {"chr(256+65)", "A"},
        {"replicate(chr(32),3)+space(2)", "     "},
        {"[abc]+\"d\"", "abcd"},
    };
    for (const auto& c : cases) {
        auto r = ev.eval_text(c.expr);
        ASSERT_TRUE(r) << c.expr << ": " << r.error().message;
        EXPECT_EQ(bytes_of(*r), c.bytes) << c.expr;
    }
}

TEST(Expr, ValuesOperatorsAndFunctions) {
    VarStore store;
    store.set("PARAM_ROK", Value("2024"));
    store.set("KWOTA_X", Value(D("1234.5")));
    Record fields{{"NAZWA", Value("Firma  ")}, {"DATA", Value(*Date::from_ymd(2024, 1, 31))}};
    // A null pointer from this function means the name is not a field, and the search goes on to
    // the store; that is how param_rok and kwota_x are found. The pointer refers into fields,
    // which must outlive the evaluation.
    const Evaluator ev(
        [&](std::string_view name) -> const Value* { return fields.has(name) ? &fields.get(name) : nullptr; }, &store);
    struct Case {
        const char* expr;
        Value out;
    };
    // A single = ignores trailing spaces and == does not. Positions and lengths count letters, not
    // bytes: substr('zażółć', 3, 2) gives "żó" although each of those letters takes two bytes in
    // UTF-8. An impossible date such as 2024.02.30 becomes an empty date, which dtos prints as
    // eight spaces. Numbers turned into text are right-aligned, in ten columns when str gets no
    // width.
    const Case cases[] = {
        {"1+2", Value(D("3"))},
        {"-1.5 + 2", Value(D("0.5"))},
        {"'a' + 'b' == 'ab'", Value(true)},
        {"'abc  ' = 'abc'", Value(true)},
        {"'abc  ' == 'abc'", Value(false)},
        {"'abc' != 'abd'", Value(true)},
        {"'a' < 'b' .and. 2 >= 2", Value(true)},
        {"'ą' < 'z'", Value(false)},  // CP852 order, as the index keys
        {"1 <> 1 .or. .not. .f.", Value(true)},
        {"!(1 = 2)", Value(true)},
        {"'b' $ 'abc'", Value(true)},
        {"iif(param_rok = '2024', 'tak', 'nie')", Value("tak")},
        {"if(.F., 1, 2)", Value(D("2"))},
        {"upper('zażółć') + lower('Ł')", Value("ZAŻÓŁĆł")},
        {"alltrim(nazwa) + '|'", Value("Firma|")},
        {"str(kwota_x, 10, 2)", Value("   1234.50")},
        {"str(5)", Value("         5")},
        {"substr('zażółć', 3, 2) + left('abc', 1) + right('abc', 1)", Value("żóac")},
        {"padr('a', 3) + padl('b', 3, '*') + padc('c', 3)", Value("a  **b c ")},
        {"padl(12, 4)", Value("  12")},
        {"len('żółw')", Value(4)},
        {"val('12.50') + 1", Value(D("13.50"))},
        {"dtos(data) + dtoc(data)", Value("202401312024.01.31")},
        {"data + 1 > data", Value(true)},
        {"dtos(ctod('2024.02.30'))", Value("        ")},
        {"transform(kwota_x, '@ZE 999 999 999.99')", Value("      1 234,50")},
        {"empty('  ') .and. !empty(1)", Value(true)},
        {"at('c', 'abc')", Value(3)},
        {"round(2.345, 2)", Value(D("2.35"))},
        {"int(-2.7) + abs(-1)", Value(D("-1"))},
        {"kwota(1234567.891, 12, 2)", Value("1 234 567.89")},
        {"slownie(1)", Value(" jeden złoty 00/100")},
        {"strzero(5, 3)", Value("005")},
        {"asc('A')", Value(65)},
        {"ltrim('  a') + rtrim('b  ') + trim('c ')", Value("abc")},
        {"  ( ( 1 ) ) ", Value(D("1"))},
    };
    for (const auto& c : cases) {
        auto r = ev.eval(c.expr);
        // Stops at the first expression that fails to evaluate, since the result is dereferenced
        // next.
        ASSERT_TRUE(r) << c.expr << ": " << r.error().message;
        EXPECT_EQ(*r, c.out) << c.expr;
    }
}

TEST(Expr, IifEvaluatesOnlyTheChosenBranch) {
    int calls = 0;
    Evaluator ev(nullptr, nullptr);
    // The two zeros are the least and greatest number of arguments. The counter shows whether the
    // function really ran, which the returned value alone could not prove.
    ev.allow("LICZ", 0, 0, [&](const std::vector<Value>&) -> Result<Value> {
        ++calls;
        return Value("x");
    });
    EXPECT_EQ(*ev.eval("iif(.t., 'a', licz())"), Value("a"));
    // The unknown variable does no harm here because names are looked up during evaluation, and
    // this branch is never reached.
    EXPECT_EQ(*ev.eval("iif(.f., nieznana_zmienna, 'b')"), Value("b"));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(*ev.eval("iif(.f., 'a', licz())"), Value("x"));
    EXPECT_EQ(calls, 1);
    // The branch not taken is still checked against the whitelist.
    auto r = ev.eval("iif(.t., 'a', system('rm -rf /'))");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, base_err::kExprFunction);
}

TEST(Expr, CompiledOnceEvaluatedWithEachRowsNames) {
    int calls = 0;
    Evaluator ev(nullptr, nullptr);
    ev.allow("LICZ", 0, 0, [&](const std::vector<Value>&) -> Result<Value> {
        ++calls;
        return Value("mała");
    });
    // Compiled once outside the loop; the same code object then serves each row with a different
    // lookup function.
    auto code = ev.compile("iif(kwota > 100, 'duża ' + alltrim(str(kwota, 8, 2)), licz())");
    ASSERT_TRUE(code) << code.error().message;
    struct Case {
        Value kwota;
        Value out;
    };
    // The amounts are given in hundredths: 15001 is 150.01, above 100, so the first branch formats
    // it. 5000 and 100 are 50.00 and 1.00, so those two rows call licz().
    const Case rows[] = {{Value(Decimal::from_cents(5000)), Value("mała")},
                         {Value(Decimal::from_cents(15001)), Value("duża 150.01")},
                         {Value(Decimal::from_cents(100)), Value("mała")},
                         {Value(Decimal::from_cents(123456)), Value("duża 1234.56")}};
    for (const Case& c : rows) {
        // Names reach the lookup in upper case even though the source says kwota, so an exact
        // comparison with "KWOTA" is enough. The pointer refers to the row itself, which lives
        // through the evaluation.
        auto r = code->eval([&](std::string_view name) { return name == "KWOTA" ? &c.kwota : nullptr; });
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(*r, c.out);
    }
    // Two of the four rows take the second branch; a higher count would mean that the function
    // also ran for rows that do not choose it.
    EXPECT_EQ(calls, 2);
    // With no store behind the evaluator, a null from the lookup leaves the name unknown, and that
    // surfaces only at evaluation.
    EXPECT_EQ(code->eval([](std::string_view) -> const Value* { return nullptr; }).error().code,
              base_err::kExprVariable);
    // The whole text is checked when it is compiled, also past a part that
    // would fail first when evaluated.
    for (const char* bad : {"nieznana + 1 +", "'a' + 1 + (", "iif(.t., 1, 2, 3)", "iif(x, 1, 2", "upper('a') system"})
        EXPECT_EQ(ev.compile(bad).error().code, base_err::kExprSyntax) << bad;
    // The unknown variable on the left does not hide the faults to its right: compiling rejects
    // the function name and the argument count without looking up any variable.
    EXPECT_EQ(ev.compile("nieznana + system('ls')").error().code, base_err::kExprFunction);
    EXPECT_EQ(ev.compile("nieznana + chr()").error().code, base_err::kExprArgs);
}

TEST(Expr, CallerFunctionsAreWhitelistedByName) {
    std::vector<Value> seen;
    Evaluator ev(nullptr, nullptr);
    // Registered in mixed case with exactly one argument. The handler copies its arguments out so
    // that the test can check what was passed.
    ev.allow("UsunRaportZListy", 1, 1, [&](const std::vector<Value>& a) -> Result<Value> {
        seen = a;
        return Value(true);
    });
    auto r = ev.eval("UsunRaportZListy(3)");
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], Value(3));
    // An addition made by allow belongs to that one evaluator; a fresh one still refuses the name.
    EXPECT_EQ(Evaluator(nullptr, nullptr).eval("UsunRaportZListy(3)").error().code, base_err::kExprFunction);
}

TEST(Expr, RefusesEverythingOutsideTheWhitelist) {
    VarStore store;
    store.set("X", Value("x"));
    const Evaluator ev(nullptr, &store);
    struct Case {
        const char* expr;
        int code;
    };
    // The code tells the kind of refusal. An unknown function name gives kExprFunction even when
    // nested in a permitted call, while a known one with a wrong argument count gives kExprArgs.
    // Constructs the grammar lacks, including subtraction, multiplication, assignment, indexing
    // and exponents like 1e9, give kExprSyntax. Results too long or too large give kExprLimit, so
    // 9223372036854775807 + 1 is an error and does not wrap.
    const Case cases[] = {
        {"system('ls')", base_err::kExprFunction},
        {"run('ls')", base_err::kExprFunction},
        {"__run('ls')", base_err::kExprFunction},
        {"fopen('/etc/passwd')", base_err::kExprFunction},
        {"memoread('/etc/passwd')", base_err::kExprFunction},
        {"filestr('/etc/passwd')", base_err::kExprFunction},
        {"errorlevel(1)", base_err::kExprFunction},
        {"quit()", base_err::kExprFunction},
        {"eval(x)", base_err::kExprFunction},
        {"upper(system('ls'))", base_err::kExprFunction},
        {"&x", base_err::kExprSyntax},
        {"&(x)", base_err::kExprSyntax},
        {"x := 'y'", base_err::kExprSyntax},
        {"x = 'y' := 1", base_err::kExprSyntax},
        {"x++", base_err::kExprSyntax},
        {"firma->nazwa", base_err::kExprSyntax},
        {"m->x", base_err::kExprSyntax},
        {"{|| x}", base_err::kExprSyntax},
        {"{1, 2}", base_err::kExprSyntax},
        {"x[1]", base_err::kExprSyntax},
        {"x; y", base_err::kExprSyntax},
        {"nieznana", base_err::kExprVariable},
        {"", base_err::kExprSyntax},
        {"chr(27", base_err::kExprSyntax},
        {"'otwarty", base_err::kExprSyntax},
        {"1 +", base_err::kExprSyntax},
        {"1 - 1", base_err::kExprSyntax},
        {"1 * 2", base_err::kExprSyntax},
        {"'a' + 1", base_err::kExprType},
        {"-'a'", base_err::kExprType},
        {"iif(1, 2, 3)", base_err::kExprType},
        {"chr('a')", base_err::kExprType},
        {"chr()", base_err::kExprArgs},
        {"chr(1, 2)", base_err::kExprArgs},
        {"iif(.t., 1)", base_err::kExprArgs},
        {"replicate('x', 2000000)", base_err::kExprLimit},
        {"space(1e9)", base_err::kExprSyntax},
        {"space(999999999)", base_err::kExprLimit},
        {"padr('', 99999999)", base_err::kExprLimit},
        {"9223372036854775807 + 1", base_err::kExprLimit},
        {"ctod('2024.01.01') + 99999999999", base_err::kExprLimit},
    };
    for (const auto& c : cases) {
        auto r = ev.eval(c.expr);
        // Stops here if a value came back, because error() below is meaningful only for a failure.
        ASSERT_FALSE(r) << c.expr << " gave a value";
        EXPECT_EQ(r.error().code, c.code) << c.expr << ": " << r.error().message;
    }
    // The message names the function in upper case, whatever the spelling in the source.
    EXPECT_EQ(ev.eval("system('ls')").error().message, "Niedozwolona funkcja w wyrażeniu: SYSTEM");
    // Texts that grow by joining stay bounded too.
    std::string big = "replicate('x', 1000000)";
    // Joined, the two halves make 2000000 characters, the length that a single replicate is
    // refused for in the table above.
    EXPECT_EQ(ev.eval(big + "+" + big).error().code, base_err::kExprLimit);
}

TEST(Expr, HostileNestingAndLengthAreRefused) {
    const Evaluator ev(nullptr, nullptr);
    // Depth is bounded separately for brackets and calls: 200 nested brackets and 100 nested calls
    // are refused, while the 30 brackets at the end of this test must still work. Tightening the
    // limit below that breaks the last check.
    std::string deep(200, '(');
    deep += "1";
    deep += std::string(200, ')');
    EXPECT_EQ(ev.eval(deep).error().code, base_err::kExprLimit);
    std::string calls;
    for (int i = 0; i < 100; ++i) calls += "upper(";
    calls += "'a'";
    calls += std::string(100, ')');
    EXPECT_EQ(ev.eval(calls).error().code, base_err::kExprLimit);
    // The text between the quotes is exactly kMaxLength long, so the two quotes alone push the
    // source over the limit. The limit is on the source, not on the value.
    std::string longest = "'" + std::string(Evaluator::kMaxLength, 'a') + "'";
    EXPECT_EQ(ev.eval(longest).error().code, base_err::kExprLimit);
    EXPECT_TRUE(ev.eval(std::string(30, '(') + "1" + std::string(30, ')')));
}

TEST(Expr, GlobalStoreIsTheDefault) {
    VarStore::global().set("KOD_10CP", Value("chr(18)"));
    auto code = eval_expr("kod_10cp");
    // Dereferenced below, so a failed lookup has to end the test here.
    ASSERT_TRUE(code);
    // A variable's content is plain data: the first evaluation returns the text chr(18) as it
    // stands. Only evaluating that text in turn produces byte 18, written \x12.
    EXPECT_EQ(*code, Value("chr(18)"));
    EXPECT_EQ(bytes_of(eval_expr(code->text())->text()), "\x12");
    // The global store outlives this test, so the name is removed to keep it from reaching later
    // ones.
    VarStore::global().erase("KOD_10CP");
    EXPECT_FALSE(Evaluator(nullptr, nullptr).eval("kod_10cp"));
}
