#include <gtest/gtest.h>

#include <unordered_map>

#include "report/expr.h"
#include "report/format.h"

using namespace tvx;
using namespace tvx::report;

namespace {

class MapScope : public Scope {
public:
    std::unordered_map<std::string, Value> values;
    const Value* lookup(std::string_view name) const override {
        auto it = values.find(std::string(name));
        return it == values.end() ? nullptr : &it->second;
    }
};

Value run(const std::string& text, const MapScope& scope) {
    auto e = builtin_compiler().compile(text);
    EXPECT_TRUE(e.ok()) << text << ": " << (e.ok() ? "" : e.error().message);
    if (!e) return Value();
    auto v = (*e)->eval(scope);
    EXPECT_TRUE(v.ok()) << text << ": " << (v.ok() ? "" : v.error().message);
    return v.ok() ? *v : Value();
}

}  // namespace

TEST(Expression, EvaluatesTheRestrictedLanguage) {
    MapScope s;
    s.values["kwota"] = Value("12.50"_dec);
    s.values["nazwa"] = Value("Zakład  ");
    s.values["korekta"] = Value("1");
    s.values["data"] = Value(*Date::from_ymd(2024, 3, 5));
    struct Case { const char* text; Value expected; };
    const Case cases[] = {
        {"kwota + 0.005 * 2", Value("12.51"_dec)},
        {"-kwota / 4", Value("-3.125"_dec)},
        {"kwota / 0", Value(Decimal())},                      // division by zero gives 0
        {"brak + 5", Value(Decimal(5))},                      // an absent name counts as empty
        {"nazwa = 'Zakład'", Value(true)},                    // trailing blanks are ignored
        {"alltrim(nazwa) + '!'", Value("Zakład!")},
        {"upper('źdźbło')", Value("ŹDŹBŁO")},
        {"iif(korekta = '1', 'kor.', '')", Value("kor.")},
        {"iif(PAGE > 1 .and. !empty(nazwa), 1, 2)", Value(Decimal(2))},
        {"korekta <> '0' .OR. 1/0 = 0", Value(true)},
        {"substr('Przeniesienie', 1, 5) + right('abc', 2) + left('xyz', 1)", Value("Przenbcx")},
        {"len('łódź')", Value(Decimal(4))},
        {"round(val('2.345'), 2)", Value("2.35"_dec)},
        {"dtoc(data + 30)", Value("2024.04.04")},
        {"empty(brak) && .T.", Value(true)},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.text, s), c.expected) << c.text;
}

TEST(Expression, RefusesWhatItDoesNotKnow) {
    for (const char* text : {"system('rm -rf /')", "kwota +", "(1", "'abc", "iif(1)", "a := 1", "1 2"}) {
        auto e = builtin_compiler().compile(text);
        EXPECT_FALSE(e.ok()) << text;
    }
    MapScope s;
    auto e = builtin_compiler().compile("'a' + 1");
    ASSERT_TRUE(e.ok());
    EXPECT_FALSE((*e)->eval(s).ok());
}

TEST(Format, PolishConventions) {
    struct Case { Value value; const char* spec; const char* expected; };
    const Case cases[] = {
        {Value("1234567.5"_dec), "num:2", "1 234 567,50"},
        {Value("-1234.005"_dec), "num:2", "-1 234,01"},       // half away from zero
        {Value("999.994"_dec), "num:2", "999,99"},
        {Value("0.004"_dec), "num:2z", ""},                   // blank when it rounds to zero
        {Value(Decimal()), "num:2", "0,00"},
        {Value("-0.004"_dec), "num:2", "0,00"},
        {Value("100000"_dec), "num:0", "100 000"},
        {Value("1234.50"), "num:2", "1 234,50"},              // a number as text
        {Value("abc"), "num:2", "abc"},
        {Value(), "num:2", ""},                               // an absent box prints blank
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
    EXPECT_FALSE(parse_format("num:9").ok());
    EXPECT_FALSE(parse_format("money").ok());
}
