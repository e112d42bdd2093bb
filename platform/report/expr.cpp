#include "report/expr.h"

#include "base/errors.h"
#include "base/expr.h"
#include "report/errors.h"

namespace tvx::report {

std::string normalize_name(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

namespace {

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

// One template expression over the kit's evaluator.  The evaluator is made
// once; the scope of the current band is handed to it through m_scope (the
// layout runs in one thread).
class KitExpression final : public Expression {
public:
    explicit KitExpression(std::string text) : m_text(std::move(text)) {
        std::string_view t = trim(m_text);
        if (is_identifier(t) && normalize_name(t) != "TRUE" && normalize_name(t) != "FALSE") m_bare = normalize_name(t);
        m_eval.set_store(nullptr);
        m_eval.set_lookup([this](std::string_view name) -> const Value* {
            const Value* v = m_scope ? m_scope->lookup(name) : nullptr;
            return v ? v : &kNil;
        });
    }

    Result<Value> eval(const Scope& scope) const override {
        if (!m_bare.empty()) {
            const Value* v = scope.lookup(m_bare);
            return v ? *v : Value();
        }
        m_scope = &scope;
        auto r = m_eval.eval(m_text);
        m_scope = nullptr;
        if (!r) return Error(kErrExpression, r.error().message);
        return r;
    }

    std::string_view bare_name() const override { return m_bare; }

    // Errors that no data can cure: bad syntax, a function that is not
    // allowed, a wrong argument count, a text too long.
    Status check() const {
        const Scope* none = nullptr;
        m_scope = none;
        auto r = m_eval.eval(m_text);
        if (r.ok()) return {};
        const int code = r.error().code;
        if (code == base_err::kExprSyntax || code == base_err::kExprFunction || code == base_err::kExprArgs ||
            code == base_err::kExprLimit)
            return Error(kErrExpression, r.error().message);
        return {};
    }

private:
    std::string m_text;
    std::string m_bare;
    Evaluator m_eval;
    mutable const Scope* m_scope = nullptr;
};

class KitCompiler final : public ExpressionCompiler {
public:
    Result<std::unique_ptr<Expression>> compile(std::string_view text) const override {
        auto e = std::make_unique<KitExpression>(std::string(text));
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
