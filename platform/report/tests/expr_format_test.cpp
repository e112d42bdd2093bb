/*
 * Checks the two halves of turning data into printed text: expressions compiled and evaluated
 * against named values, and format specs applied to the result. Expression cases go through run,
 * which compiles a text, evaluates it on a MapScope and hands back the value to compare. Format
 * cases go through parse_format and then format_value, with no scope involved. Refusals are
 * checked at the stage where they arise, since some bad expressions fail to compile and others
 * fail only on evaluation.
 */
#include <gtest/gtest.h>

#include <unordered_map>

#include "report/errors.h"
#include "report/expr.h"
#include "report/format.h"

using namespace tvx;
using namespace tvx::report;

namespace {

class MapScope : public Scope {
public:
    std::unordered_map<std::string, Value> values;  // keys in upper case
    // The search is exact, so a key stored in lower case would not be found: the compiled form of
    // "kwota" asks for "KWOTA". Null stands for an absent name, which evaluates to nil. The
    // pointer refers into the map and lasts as long as its entry.
    const Value* lookup(std::string_view name) const override {
        auto it = values.find(std::string(name));
        return it == values.end() ? nullptr : &it->second;
    }
};

// Uses EXPECT because gtest's ASSERT macros need a void function. A failure is recorded with the
// expression's text and nil is returned, so the remaining cases still run.
Value run(const std::string& text, const MapScope& scope) {
    auto e = kit_compiler().compile(text);
    EXPECT_TRUE(e.ok()) << text << ": " << (e.ok() ? "" : e.error().message);
    if (!e) return Value();
    auto v = (*e)->eval(scope);
    EXPECT_TRUE(v.ok()) << text << ": " << (v.ok() ? "" : v.error().message);
    return v.ok() ? *v : Value();
}

}  // namespace

TEST(Expression, TemplateNamesThroughTheKitsEvaluator) {
    MapScope s;
    s.values["KWOTA"] = Value("12.50"_dec);
    s.values["NAZWA"] = Value("Zakład  ");
    s.values["KOREKTA"] = Value("1");
    s.values["PAGE"] = Value(Decimal(2));
    struct Case {
        const char* text;
        Value expected;
    };
    const Case cases[] = {
        {"kwota", Value("12.50"_dec)},  // a bare name, in any letter case
        {" Kwota ", Value("12.50"_dec)},
        {"brak", Value()},  // an absent box is nil, not an error
        {"kwota + 0.5", Value("13.00"_dec)},
        {"nazwa = 'Zakład'", Value(true)},
        {"alltrim(nazwa) + '!'", Value("Zakład!")},
        {"iif(korekta = '1', 'kor.', '')", Value("kor.")},
        {"iif(PAGE > 1 .and. !empty(nazwa), 'dalej', 'pierwsza')", Value("dalej")},
        {"empty(brak)", Value(true)},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.text, s), c.expected) << c.text;
    auto bare = kit_compiler().compile("kwota");
    EXPECT_EQ((*bare)->bare_name(), "KWOTA");
}

TEST(Expression, RefusesWhatItDoesNotKnow) {
    for (const char* text : {"system('rm -rf /')", "kwota +", "(1", "'abc", "a := 1", "pozycje->kwota", "&makro"}) {
        auto e = kit_compiler().compile(text);
        EXPECT_FALSE(e.ok()) << text;
        if (!e.ok()) {
            EXPECT_EQ(e.error().code, kErrExpression);
        }
    }
    // Adding a number to text compiles, because a name has no type until a scope supplies its
    // value; the error comes from eval.
    MapScope s;
    s.values["A"] = Value("x");
    auto e = kit_compiler().compile("a + 1");
    ASSERT_TRUE(e.ok()) << "types are known only with the data";
    EXPECT_FALSE((*e)->eval(s).ok());
}

TEST(Format, PolishConventions) {
    struct Case {
        Value value;
        const char* spec;
        const char* expected;
    };
    const Case cases[] = {
        {Value("1234567.5"_dec), "num:2", "1 234 567,50"},
        {Value("-1234.005"_dec), "num:2", "-1 234,01"},  // half away from zero
        {Value("999.994"_dec), "num:2", "999,99"},
        {Value("0.004"_dec), "num:2z", ""},  // blank when it rounds to zero
        {Value(Decimal()), "num:2", "0,00"},
        {Value("-0.004"_dec), "num:2", "0,00"},
        {Value("100000"_dec), "num:0", "100 000"},
        {Value("1234.50"), "num:2", "1 234,50"},  // a number as text
        {Value("abc"), "num:2", "abc"},
        {Value(), "num:2", ""},  // an absent box prints blank
        {Value(), "", ""},
        {Value("12.5"_dec), "", "12,5"},
        {Value(*Date::from_ymd(2024, 1, 31)), "date", "2024.01.31"},
        {Value(*Date::from_ymd(2024, 1, 31)), "date:dmy", "31.01.2024"},
        {Value(Date()), "date", ""},
        {Value("1"), "check", "X"},
        {Value("0"), "check", ""},
        {Value(true), "check", "X"},
        {Value(true), "", "T"},
    };
    for (const auto& c : cases) {
        auto f = parse_format(c.spec);
        ASSERT_TRUE(f.ok()) << c.spec;
        EXPECT_EQ(format_value(c.value, *f), c.expected) << c.spec;
    }
    // A known kind with an unaccepted digit count is refused just as an unknown kind is.
    EXPECT_FALSE(parse_format("num:9").ok());
    EXPECT_FALSE(parse_format("money").ok());
}
