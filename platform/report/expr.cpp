#include "report/expr.h"

#include <cctype>
#include <string>
#include <vector>

#include "base/codec.h"
#include "report/errors.h"

namespace tvx::report {
namespace {

Error expr_error(std::string msg) { return Error(kErrExpression, std::move(msg)); }

std::string upper_ascii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::string rtrim(std::string_view s) {
    size_t e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// Polish letters are changed by case functions as well as ASCII ones.
std::string change_case(std::string_view s, bool to_upper) {
    static const std::u32string lower = U"ąćęłńóśźż";
    static const std::u32string upper = U"ĄĆĘŁŃÓŚŹŻ";
    std::string out;
    size_t pos = 0;
    while (pos < s.size()) {
        char32_t c = utf8::next(s, pos);
        if (c < 128) {
            c = static_cast<char32_t>(to_upper ? std::toupper(static_cast<int>(c)) : std::tolower(static_cast<int>(c)));
        } else {
            const auto& from = to_upper ? lower : upper;
            const auto& to = to_upper ? upper : lower;
            size_t i = from.find(c);
            if (i != std::u32string::npos) c = to[i];
        }
        utf8::append(out, c);
    }
    return out;
}

struct Node;
using NodePtr = std::unique_ptr<Node>;

struct Node {
    enum class Kind { Literal, Name, Unary, Binary, Call } kind = Kind::Literal;
    Value literal;
    std::string name;  // name, operator or function (upper case)
    std::vector<NodePtr> args;
};

// ---- parsing -------------------------------------------------------------

class Parser {
public:
    explicit Parser(std::string_view text) : m_s(text) {}

    Result<NodePtr> parse() {
        NodePtr n = TRY(parse_or());
        skip_blanks();
        if (m_pos != m_s.size())
            return expr_error("Niepoprawne wyrażenie: " + std::string(m_s) + " (znak " + std::to_string(m_pos + 1) + ")");
        return n;
    }

private:
    void skip_blanks() {
        while (m_pos < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_pos]))) ++m_pos;
    }
    // Matches a word operator like ".AND." in any letter case.
    bool accept_word(std::string_view w) {
        skip_blanks();
        if (m_s.size() - m_pos < w.size()) return false;
        if (upper_ascii(m_s.substr(m_pos, w.size())) != w) return false;
        m_pos += w.size();
        return true;
    }
    bool accept(std::string_view op) {
        skip_blanks();
        if (m_s.substr(m_pos, op.size()) != op) return false;
        m_pos += op.size();
        return true;
    }
    static NodePtr binary(std::string op, NodePtr a, NodePtr b) {
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::Binary;
        n->name = std::move(op);
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    Result<NodePtr> parse_or() {
        NodePtr left = TRY(parse_and());
        while (accept_word(".OR.") || accept("||")) left = binary("OR", std::move(left), TRY(parse_and()));
        return left;
    }
    Result<NodePtr> parse_and() {
        NodePtr left = TRY(parse_not());
        while (accept_word(".AND.") || accept("&&")) left = binary("AND", std::move(left), TRY(parse_not()));
        return left;
    }
    Result<NodePtr> parse_not() {
        skip_blanks();
        if (accept_word(".NOT.") || (m_s.substr(m_pos, 1) == "!" && m_s.substr(m_pos, 2) != "!=" && accept("!"))) {
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Unary;
            n->name = "NOT";
            n->args.push_back(TRY(parse_not()));
            return n;
        }
        return parse_compare();
    }
    Result<NodePtr> parse_compare() {
        NodePtr left = TRY(parse_sum());
        static const char* ops[] = {"==", "!=", "<>", "<=", ">=", "=", "#", "<", ">"};
        skip_blanks();
        for (const char* op : ops) {
            if (accept(op)) {
                std::string o = op;
                if (o == "==") o = "=";
                if (o == "<>" || o == "#") o = "!=";
                return binary(o, std::move(left), TRY(parse_sum()));
            }
        }
        return left;
    }
    Result<NodePtr> parse_sum() {
        NodePtr left = TRY(parse_product());
        for (;;) {
            if (accept("+")) left = binary("+", std::move(left), TRY(parse_product()));
            else if (accept("-")) left = binary("-", std::move(left), TRY(parse_product()));
            else return left;
        }
    }
    Result<NodePtr> parse_product() {
        NodePtr left = TRY(parse_unary());
        for (;;) {
            if (accept("*")) left = binary("*", std::move(left), TRY(parse_unary()));
            else if (accept("/")) left = binary("/", std::move(left), TRY(parse_unary()));
            else return left;
        }
    }
    Result<NodePtr> parse_unary() {
        if (accept("-")) {
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Unary;
            n->name = "-";
            n->args.push_back(TRY(parse_unary()));
            return n;
        }
        if (accept("+")) return parse_unary();
        return parse_primary();
    }
    Result<NodePtr> parse_primary() {
        skip_blanks();
        if (m_pos >= m_s.size()) return expr_error("Niepełne wyrażenie: " + std::string(m_s));
        char c = m_s[m_pos];
        auto n = std::make_unique<Node>();
        if (c == '(') {
            ++m_pos;
            NodePtr inner = TRY(parse_or());
            if (!accept(")")) return expr_error("Brak nawiasu zamykającego: " + std::string(m_s));
            return inner;
        }
        if (c == '\'' || c == '"') {
            size_t end = m_s.find(c, m_pos + 1);
            if (end == std::string_view::npos) return expr_error("Niezamknięty tekst: " + std::string(m_s));
            n->literal = Value(std::string(m_s.substr(m_pos + 1, end - m_pos - 1)));
            m_pos = end + 1;
            return n;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && m_pos + 1 < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[m_pos + 1])))) {
            size_t b = m_pos;
            while (m_pos < m_s.size() && (std::isdigit(static_cast<unsigned char>(m_s[m_pos])) || m_s[m_pos] == '.')) ++m_pos;
            auto d = Decimal::parse(m_s.substr(b, m_pos - b));
            if (!d) return expr_error("Niepoprawna liczba w wyrażeniu: " + std::string(m_s));
            n->literal = Value(*d);
            return n;
        }
        if (accept_word(".T.")) { n->literal = Value(true); return n; }
        if (accept_word(".F.")) { n->literal = Value(false); return n; }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t b = m_pos;
            while (m_pos < m_s.size() && (std::isalnum(static_cast<unsigned char>(m_s[m_pos])) || m_s[m_pos] == '_')) ++m_pos;
            std::string word(m_s.substr(b, m_pos - b));
            if (accept("(")) {
                n->kind = Node::Kind::Call;
                n->name = upper_ascii(word);
                if (!accept(")")) {
                    do {
                        n->args.push_back(TRY(parse_or()));
                    } while (accept(","));
                    if (!accept(")")) return expr_error("Brak nawiasu zamykającego: " + std::string(m_s));
                }
                return check_call(std::move(n));
            }
            std::string up = upper_ascii(word);
            if (up == "TRUE") { n->literal = Value(true); return n; }
            if (up == "FALSE") { n->literal = Value(false); return n; }
            n->kind = Node::Kind::Name;
            n->name = std::move(word);
            return n;
        }
        return expr_error("Niepoprawne wyrażenie: " + std::string(m_s) + " (znak " + std::to_string(m_pos + 1) + ")");
    }

    Result<NodePtr> check_call(NodePtr n) {
        struct Arity { const char* name; size_t min, max; };
        static const Arity table[] = {
            {"IIF", 3, 3}, {"EMPTY", 1, 1}, {"ALLTRIM", 1, 1}, {"TRIM", 1, 1}, {"UPPER", 1, 1},
            {"LOWER", 1, 1}, {"LEFT", 2, 2}, {"RIGHT", 2, 2}, {"SUBSTR", 2, 3}, {"LEN", 1, 1},
            {"VAL", 1, 1}, {"ROUND", 2, 2}, {"ABS", 1, 1}, {"DTOC", 1, 1},
        };
        for (const auto& a : table) {
            if (n->name == a.name) {
                if (n->args.size() < a.min || n->args.size() > a.max)
                    return expr_error("Niepoprawna liczba argumentów funkcji " + n->name);
                return n;
            }
        }
        return expr_error("Nieznana funkcja w wyrażeniu: " + n->name);
    }

    std::string_view m_s;
    size_t m_pos = 0;
};

// ---- evaluation ----------------------------------------------------------

Value empty_like(const Value& v) {
    switch (v.type()) {
        case ValueType::Text: return Value(std::string());
        case ValueType::Number: return Value(Decimal());
        case ValueType::Date: return Value(Date());
        case ValueType::Logical: return Value(false);
        default: return Value();
    }
}

Result<Value> eval(const Node& n, const Scope& scope);

Result<bool> eval_logical(const Node& n, const Scope& scope) {
    Value v = TRY(eval(n, scope));
    if (v.is_nil()) return false;
    if (!v.is_logical()) return expr_error("Oczekiwano wartości logicznej");
    return v.logical();
}

Result<int> compare(const Value& a0, const Value& b0) {
    Value a = a0.is_nil() ? empty_like(b0) : a0;
    Value b = b0.is_nil() ? empty_like(a0) : b0;
    if (a.type() != b.type()) return expr_error("Porównanie wartości różnych typów");
    switch (a.type()) {
        case ValueType::Nil: return 0;
        case ValueType::Text: {
            std::string x = rtrim(a.text()), y = rtrim(b.text());
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case ValueType::Number: return a.number() < b.number() ? -1 : (a.number() > b.number() ? 1 : 0);
        case ValueType::Date: return a.date() < b.date() ? -1 : (a.date() > b.date() ? 1 : 0);
        case ValueType::Logical: return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
        default: return expr_error("Tych wartości nie można porównać");
    }
}

Result<Value> arithmetic(const std::string& op, Value a, Value b) {
    if (a.is_nil()) a = empty_like(b);
    if (b.is_nil()) b = empty_like(a);
    if (a.is_nil() && b.is_nil()) return Value();
    if (a.is_number() && b.is_number()) {
        if (op == "+") return Value(a.number() + b.number());
        if (op == "-") return Value(a.number() - b.number());
        if (op == "*") return Value(a.number() * b.number());
        return Value(a.number() / b.number());
    }
    if (op == "+" && a.is_text() && b.is_text()) return Value(a.text() + b.text());
    if (a.is_date() && b.is_number() && (op == "+" || op == "-")) {
        int n = static_cast<int>(b.number().to_int());
        return Value(a.date().add_days(op == "+" ? n : -n));
    }
    if (op == "-" && a.is_date() && b.is_date()) return Value(Decimal(a.date() - b.date()));
    return expr_error("Działanie " + op + " na wartościach niezgodnych typów");
}

Result<Value> call(const Node& n, const Scope& scope) {
    const std::string& f = n.name;
    if (f == "IIF") {
        bool c = TRY(eval_logical(*n.args[0], scope));
        return eval(*n.args[c ? 1 : 2], scope);
    }
    std::vector<Value> a;
    a.reserve(n.args.size());
    for (const auto& arg : n.args) a.push_back(TRY(eval(*arg, scope)));
    auto count = [&](size_t i) { return static_cast<size_t>(std::max<int64_t>(0, a[i].number().to_int())); };
    if (f == "EMPTY") return Value(a[0].empty());
    if (f == "ALLTRIM") return Value(trim(a[0].text()));
    if (f == "TRIM") return Value(rtrim(a[0].text()));
    if (f == "UPPER") return Value(change_case(a[0].text(), true));
    if (f == "LOWER") return Value(change_case(a[0].text(), false));
    if (f == "LEN") return Value(Decimal(static_cast<long long>(utf8::length(a[0].text()))));
    if (f == "LEFT") return Value(utf8::substr(a[0].text(), 0, count(1)));
    if (f == "RIGHT") {
        size_t len = utf8::length(a[0].text()), k = std::min(count(1), len);
        return Value(utf8::substr(a[0].text(), len - k, k));
    }
    if (f == "SUBSTR") {
        size_t start = count(1);
        if (start == 0) start = 1;
        return Value(utf8::substr(a[0].text(), start - 1, a.size() > 2 ? count(2) : std::string::npos));
    }
    if (f == "VAL") return Value(Decimal::parse(trim(a[0].text())).value_or(Decimal()));
    if (f == "ROUND") return Value(a[0].number().round(static_cast<int>(std::min<size_t>(count(1), 8))));
    if (f == "ABS") return Value(a[0].number().abs());
    if (f == "DTOC") return Value(a[0].date().dtoc());
    return expr_error("Nieznana funkcja w wyrażeniu: " + f);
}

Result<Value> eval(const Node& n, const Scope& scope) {
    switch (n.kind) {
        case Node::Kind::Literal: return n.literal;
        case Node::Kind::Name: {
            const Value* v = scope.lookup(n.name);
            return v ? *v : Value();
        }
        case Node::Kind::Unary: {
            if (n.name == "NOT") return Value(!TRY(eval_logical(*n.args[0], scope)));
            Value v = TRY(eval(*n.args[0], scope));
            if (v.is_nil()) return v;
            if (!v.is_number()) return expr_error("Minus przed wartością, która nie jest liczbą");
            return Value(-v.number());
        }
        case Node::Kind::Binary: {
            const std::string& op = n.name;
            if (op == "AND") {
                if (!TRY(eval_logical(*n.args[0], scope))) return Value(false);
                return Value(TRY(eval_logical(*n.args[1], scope)));
            }
            if (op == "OR") {
                if (TRY(eval_logical(*n.args[0], scope))) return Value(true);
                return Value(TRY(eval_logical(*n.args[1], scope)));
            }
            Value a = TRY(eval(*n.args[0], scope));
            Value b = TRY(eval(*n.args[1], scope));
            if (op == "+" || op == "-" || op == "*" || op == "/") return arithmetic(op, std::move(a), std::move(b));
            int c = TRY(compare(a, b));
            if (op == "=") return Value(c == 0);
            if (op == "!=") return Value(c != 0);
            if (op == "<") return Value(c < 0);
            if (op == "<=") return Value(c <= 0);
            if (op == ">") return Value(c > 0);
            return Value(c >= 0);
        }
        case Node::Kind::Call: return call(n, scope);
    }
    return Value();
}

class BuiltinExpression final : public Expression {
public:
    explicit BuiltinExpression(NodePtr root) : m_root(std::move(root)) {}
    Result<Value> eval(const Scope& scope) const override { return report::eval(*m_root, scope); }
    std::string_view bare_name() const override {
        return m_root->kind == Node::Kind::Name ? std::string_view(m_root->name) : std::string_view();
    }

private:
    NodePtr m_root;
};

class BuiltinCompiler final : public ExpressionCompiler {
public:
    Result<std::unique_ptr<Expression>> compile(std::string_view text) const override {
        NodePtr root = TRY(Parser(text).parse());
        return std::unique_ptr<Expression>(std::make_unique<BuiltinExpression>(std::move(root)));
    }
};

}  // namespace

const ExpressionCompiler& builtin_compiler() {
    static const BuiltinCompiler compiler;
    return compiler;
}

}  // namespace tvx::report
