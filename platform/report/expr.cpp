/*
 * Turns template texts into expression objects and evaluates them against a Scope. Texts are
 * parsed by one shared evaluator; the result keeps the parsed code and, for a text that is just a
 * name, that name in upper case. Evaluating such a name is a plain lookup, while anything else
 * runs the code with a resolver that asks the same Scope. Failures come out as kErrExpression with
 * the evaluator's message.
 */
#include "report/expr.h"

#include "base/errors.h"
#include "base/expr.h"
#include "report/errors.h"

namespace tvx::report {

void normalize_name_into(std::string_view name, std::string& out) {
    out.assign(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

std::string normalize_name(std::string_view name) {
    std::string s;
    normalize_name_into(name, s);
    return s;
}

namespace {

// The evaluator's resolver has to hand back a pointer, so an unknown name needs a nil that
// outlives the call.
const Value kNil;

bool is_identifier(std::string_view s) {
    if (s.empty() || !((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z') || s[0] == '_')) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The kit's evaluator, shared by every template expression: it holds only
// the whitelist of functions; each evaluation hands it the band's names.
const Evaluator& kit_evaluator() {
    static const Evaluator ev = [] {
        Evaluator e;
        e.set_store(nullptr);
        return e;
    }();
    return ev;
}

// One template expression, parsed once when the template is read.
class KitExpression final : public Expression {
public:
    KitExpression(std::string_view text, CompiledExpr code) : m_code(std::move(code)) {
        std::string_view t = trim(text);
        // TRUE and FALSE look like names but must go through the evaluator; kept as bare names
        // they would be looked up in the scope.
        if (is_identifier(t) && normalize_name(t) != "TRUE" && normalize_name(t) != "FALSE") m_bare = normalize_name(t);
    }

    Result<Value> eval(const Scope& scope) const override {
        if (!m_bare.empty()) {
            const Value* v = scope.lookup(m_bare);
            return v ? *v : Value();
        }
        auto r = m_code.eval([&scope](std::string_view name) -> const Value* {
            const Value* v = scope.lookup(name);
            return v ? v : &kNil;
        });
        if (!r) return Error(kErrExpression, r.error().message);
        return r;
    }

    std::string_view bare_name() const override { return m_bare; }

    // Errors that no data can cure beyond those found when it was compiled:
    // a text too long made of constants alone.
    Status check() const {
        // Each name reads as nil here, so other errors may come from the missing data alone and
        // are ignored; only the size limit is final.
        auto r = m_code.eval([](std::string_view) { return &kNil; });
        if (!r.ok() && r.error().code == base_err::kExprLimit) return Error(kErrExpression, r.error().message);
        return {};
    }

private:
    CompiledExpr m_code;
    std::string m_bare;
};

class KitCompiler final : public ExpressionCompiler {
public:
    Result<std::unique_ptr<Expression>> compile(std::string_view text) const override {
        auto code = kit_evaluator().compile(text);
        if (!code) return Error(kErrExpression, code.error().message);
        auto e = std::make_unique<KitExpression>(text, std::move(*code));
        // A bare name is evaluated without its code, so there is nothing to try out.
        if (e->bare_name().empty()) TRYV(e->check());
        return std::unique_ptr<Expression>(std::move(e));
    }
};

}  // namespace

const ExpressionCompiler& kit_compiler() {
    static const KitCompiler compiler;
    return compiler;
}

}  // namespace tvx::report
