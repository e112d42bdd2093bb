// Expressions of report templates.  The engine only sees this small
// interface: a template's expression texts are compiled once when the
// template is loaded and evaluated for every band against a Scope that
// resolves names (named values, dataset fields, template variables, sums,
// PAGE/PAGES/LINE/FINAL).  Names are matched without regard to letter case,
// as the program's run time matches them.  Nothing an expression can say
// calls back into the program.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/value.h"

namespace tvx::report {

class Scope {
public:
    virtual ~Scope() = default;
    // The value of a name (given in upper case), or nullptr when the name is
    // unknown: an unknown name evaluates as nil, which prints blank, so the
    // boxes a data hash leaves out stay empty.
    virtual const Value* lookup(std::string_view name) const = 0;
};

class Expression {
public:
    virtual ~Expression() = default;
    virtual Result<Value> eval(const Scope& scope) const = 0;
    // The name in upper case when the expression is a bare name (the common
    // case, resolved without the evaluator), else "".
    virtual std::string_view bare_name() const { return {}; }
};

class ExpressionCompiler {
public:
    virtual ~ExpressionCompiler() = default;
    virtual Result<std::unique_ptr<Expression>> compile(std::string_view text) const = 0;
};

// The run-time kit's restricted evaluator (base/expr.h): literals, "+",
// comparisons, .AND./.OR./.NOT., IIF and the kit's whitelist of pure
// functions; no program variable outside the report's own names is visible.
const ExpressionCompiler& kit_compiler();

// Names in the form the engine keys them: ASCII letters in upper case.
std::string normalize_name(std::string_view name);
// The same, into `out`, whose room is used again.
void normalize_name_into(std::string_view name, std::string& out);
inline bool has_lower(std::string_view s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

}  // namespace tvx::report
