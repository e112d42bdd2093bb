// Expressions of report templates.  The engine only sees this small
// interface: a template's expression texts are compiled once when the
// template is loaded and evaluated for every band against a Scope that
// resolves names (named values, dataset fields, template variables, sums,
// PAGE/PAGES/LINE/FINAL).  Nothing an expression can say calls back into the
// program: the evaluator knows literals, operators, names and a whitelist of
// pure functions only.
#pragma once

#include <memory>
#include <string_view>

#include "base/result.h"
#include "base/value.h"

namespace tvx::report {

class Scope {
public:
    virtual ~Scope() = default;
    // The value of a name, or nullptr when the name is unknown (an unknown
    // name evaluates as nil, which prints blank: absent boxes stay empty).
    virtual const Value* lookup(std::string_view name) const = 0;
};

class Expression {
public:
    virtual ~Expression() = default;
    virtual Result<Value> eval(const Scope& scope) const = 0;
    // The name when the expression is a bare name (the common case), else "".
    virtual std::string_view bare_name() const { return {}; }
};

class ExpressionCompiler {
public:
    virtual ~ExpressionCompiler() = default;
    virtual Result<std::unique_ptr<Expression>> compile(std::string_view text) const = 0;
};

// The engine's own restricted evaluator, used until the run-time kit's one
// takes its place behind the same interface.  It knows: numbers, 'text' and
// "text", .T./.F.; names; unary - and !/.NOT.; * / + -; = == != <> # < <= >
// >=; .AND./&&, .OR./||; parentheses; and the functions IIF, EMPTY, ALLTRIM,
// TRIM, UPPER, LOWER, LEFT, RIGHT, SUBSTR, LEN, VAL, ROUND, ABS, DTOC.
// A nil operand of an arithmetic operator counts as the other operand's empty
// value; text comparison ignores trailing blanks.
const ExpressionCompiler& builtin_compiler();

}  // namespace tvx::report
