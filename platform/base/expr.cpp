/*
 * Compiles expression text into a flat list of nodes and evaluates that list against variables and
 * a table of permitted functions. Evaluator holds the function table and the variable sources;
 * compile() runs ExprParser, which appends nodes to a CompiledExpr, and CompiledExpr::eval() walks
 * them from the last one, the root. Syntax, function names and argument counts are settled while
 * compiling, whereas types and variable names are checked during evaluation. A compiled expression
 * keeps pointers into its Evaluator, so the Evaluator must stay alive and in place as long as the
 * expression is used.
 */
#include "base/expr.h"

#include <cstring>
#include <exception>

#include "base/codec.h"
#include "base/errors.h"
#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"

namespace tvx {
namespace {

// `pos` counts from 0, but the message shows it from 1: an error at the very start reads "pozycja
// 1".
Error syntax(std::string_view text, size_t pos, std::string_view what) {
    return base_err::make(base_err::kExprSyntax, std::string(what) + " (pozycja " + std::to_string(pos + 1) + ") w \"" +
                                                     std::string(text) + "\"");
}

Error type_error(std::string_view what) { return base_err::make(base_err::kExprType, what); }

// Checks the size in bytes after the text is built. The pad functions need this because a width
// within the limit can still exceed it in bytes when the fill character takes several bytes in
// UTF-8.
Result<Value> text_result(std::string s) {
    if (s.size() > Evaluator::kMaxText) return base_err::make(base_err::kExprLimit, "tekst dłuższy niż 1 MB");
    return Value(std::move(s));
}

// Argument readers of the built-in functions.
bool is_num(const Value& v) { return v.is_number(); }
bool is_txt(const Value& v) { return v.is_text(); }

// Reads an optional integer. A missing or nil argument gives `fallback`, which is not checked
// against lo..hi; a given number is first cut towards zero, so 2.9 counts as 2, and then must lie
// in the range.
Result<int64_t> int_arg(const std::vector<Value>& a, size_t i, std::string_view fn, int64_t fallback, int64_t lo,
                        int64_t hi) {
    if (i >= a.size() || a[i].is_nil()) return fallback;
    if (!is_num(a[i])) return type_error(std::string(fn) + ": oczekiwano liczby");
    const int64_t v = a[i].number().to_int();
    if (v < lo || v > hi) return base_err::make(base_err::kExprLimit, std::string(fn) + ": " + std::to_string(v));
    return v;
}

// Unlike int_arg() there is no fallback: a missing or nil argument is a type error, so callers
// test optional texts before they call.
Result<std::string> text_arg(const std::vector<Value>& a, size_t i, std::string_view fn) {
    if (i >= a.size() || !is_txt(a[i])) return type_error(std::string(fn) + ": oczekiwano tekstu");
    return a[i].text();
}

// PADR and its kin take numbers and dates too, as their text.
std::string pad_text(const Value& v) {
    if (v.is_number()) return ALLTRIM(STR(v.number()));
    if (v.is_date()) return DTOC(v.date());
    if (v.is_logical()) return v.logical() ? "T" : "F";
    return v.text();
}

// The text limit as a signed number, so that int_arg() can compare it with widths that may be
// negative.
constexpr int64_t kMaxWidth = static_cast<int64_t>(Evaluator::kMaxText);

// Three-way comparison giving -1, 0 or 1. Trailing blanks do not count, so "AB" equals "AB  ".
int compare_text(std::string_view a, std::string_view b) {
    while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
    while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
    // Texts order as their CP852 bytes, as the index keys do.
    const std::string x = from_utf8(a), y = from_utf8(b);
    // Only the common length is compared here; when it matches, the shorter text comes first, so
    // "AB" sorts before "ABC".
    const int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
    if (c != 0) return c < 0 ? -1 : 1;
    return (x.size() > y.size()) - (x.size() < y.size());
}

// None means that no operator was found: read_cmp() returns it to end a comparison, and nodes
// other than Compare carry it.
enum class Cmp { None, Eq, Exact, Ne, Lt, Le, Gt, Ge, Contains };

// Both sides must have the same type; nothing is converted. The first switch reduces the pair to
// `c` (order) and `eq`, and the second turns these into the answer for the operator.
Result<Value> compare(const Value& a, const Value& b, Cmp op) {
    if (a.type() != b.type()) return type_error("porównanie wartości różnych typów");
    int c = 0;
    bool eq = false;
    switch (a.type()) {
        case ValueType::Text:
            // The left text is looked for inside the right one: "B" $ "ABC" is true. These two
            // operators return early because they use the texts as they are: "A" == "A " is false,
            // while "A" = "A " is true after the blanks are dropped.
            if (op == Cmp::Contains) return Value(b.text().find(a.text()) != std::string::npos);
            if (op == Cmp::Exact) return Value(a.text() == b.text());
            c = compare_text(a.text(), b.text());
            eq = c == 0;
            break;
        case ValueType::Number:
            c = a.number() < b.number() ? -1 : (b.number() < a.number() ? 1 : 0);
            eq = c == 0;
            break;
        case ValueType::Date:
            c = a.date() < b.date() ? -1 : (b.date() < a.date() ? 1 : 0);
            eq = c == 0;
            break;
        case ValueType::Logical:
            // Logical values have no order. Without this check `c` would still be 0, and "<=" or
            // ">=" would come out true for unequal values.
            if (op != Cmp::Eq && op != Cmp::Exact && op != Cmp::Ne) return type_error("porównanie wartości logicznych");
            eq = a.logical() == b.logical();
            break;
        default: return type_error("porównanie tej wartości");
    }
    switch (op) {
        case Cmp::Eq:
        case Cmp::Exact: return Value(eq);
        case Cmp::Ne: return Value(!eq);
        case Cmp::Lt: return Value(c < 0);
        case Cmp::Le: return Value(c <= 0);
        case Cmp::Gt: return Value(c > 0);
        case Cmp::Ge: return Value(c >= 0);
        // Reached for numbers and dates; texts were answered in the first switch and logical
        // values were refused there.
        case Cmp::Contains: return type_error("\"$\" wymaga tekstów");
        case Cmp::None: break;
    }
    return Value(false);
}

Result<Value> add(const Value& a, const Value& b) {
    if (a.is_text() && b.is_text()) {
        // The sizes are summed before joining, so a text beyond the limit is never built.
        if (a.text().size() + b.text().size() > Evaluator::kMaxText)
            return base_err::make(base_err::kExprLimit, "tekst dłuższy niż 1 MB");
        return Value(a.text() + b.text());
    }
    if (a.is_number() && b.is_number()) return Value(a.number() + b.number());
    // Exactly one side is a date and the other a number, in either order; two dates fall through
    // to the type error.
    if (a.is_date() != b.is_date() && (a.is_number() || b.is_number())) {
        const Date d = a.is_date() ? a.date() : b.date();
        // Days are whole: adding 1.9 moves the date by 1 day.
        const int64_t days = (a.is_date() ? b : a).number().to_int();
        // The bound also keeps the number within `int` for the cast below.
        if (days > 3660000 || days < -3660000) return base_err::make(base_err::kExprLimit, "zbyt wiele dni");
        return Value(d.add_days(static_cast<int>(days)));
    }
    return type_error("\"+\" dla tych typów");
}

}  // namespace

// One step of a compiled expression; its operands are earlier nodes.
struct CompiledExpr::Node {
    // Operands are added before the node that uses them, so the root is always the last node. "A +
    // 1 = 3" gives 0: Name A, 1: Const 1, 2: Add(0, 1), 3: Const 3, 4: Compare(2, 3).
    enum class Op : uint8_t { Const, Name, Not, Neg, And, Or, Compare, Add, Call, Iif };
    Op op = Op::Const;
    uint8_t cmp = 0;  // a Cmp
    // Indexes into m_nodes, read according to `op`: Not and Neg use `a`, the two-sided steps `a`
    // and `b`, Iif all three as condition, then and else. An unused one stays 0, which is also a
    // valid index, so `op` must decide.
    uint32_t a = 0, b = 0, c = 0;
    std::vector<uint32_t> args;               // Call
    Value value;                              // Const
    std::string name;                         // Name; the function of Call and Iif
    // Points into the evaluator's function table and is not owned.
    const Evaluator::Entry* entry = nullptr;  // Call
};

// Recursive descent that turns the text into nodes; the syntax, the
// whitelist and the argument counts are checked here, once.
class ExprParser {
public:
    using Node = CompiledExpr::Node;
    using Op = Node::Op;

    // Keeps a view of the text and references to the evaluator and the output, so all three must
    // outlive the parser. The parser serves one run(), since the position is not reset.
    ExprParser(const Evaluator& ev, std::string_view text, CompiledExpr& out) : m_ev(ev), m_t(text), m_out(out) {}

    Status run() {
        // The length is counted in characters, not bytes, so Polish letters do not shorten what
        // may be typed.
        if (utf8::length(m_t) > Evaluator::kMaxLength)
            return base_err::make(base_err::kExprLimit,
                                  "wyrażenie dłuższe niż " + std::to_string(Evaluator::kMaxLength) + " znaków");
        skip_ws();
        if (m_p >= m_t.size()) return syntax(m_t, m_p, "puste wyrażenie");
        TRY(parse_or());
        skip_ws();
        // The grammar stops at the first thing it cannot continue with; text left over here, as
        // the second number in "1 2", is an error and not ignored.
        if (m_p < m_t.size()) return unexpected();
        return {};
    }

private:
    const Evaluator& m_ev;
    std::string_view m_t;
    CompiledExpr& m_out;
    // Stays between 0 and m_t.size(). accept_dotword() relies on this when it subtracts it from
    // the size, and unexpected() needs it to be below the size.
    size_t m_p = 0;
    int m_depth = 0;

    // The returned index stays valid while the vector grows; a reference to the node would not.
    uint32_t add_node(Node n) {
        m_out.m_nodes.push_back(std::move(n));
        return static_cast<uint32_t>(m_out.m_nodes.size() - 1);
    }
    uint32_t constant(Value v) {
        Node n;
        n.value = std::move(v);
        return add_node(std::move(n));
    }
    uint32_t binary(Op op, uint32_t a, uint32_t b, Cmp cmp = Cmp::None) {
        Node n;
        n.op = op;
        n.a = a;
        n.b = b;
        n.cmp = static_cast<uint8_t>(cmp);
        return add_node(std::move(n));
    }

    void skip_ws() {
        while (m_p < m_t.size() && (m_t[m_p] == ' ' || m_t[m_p] == '\t' || m_t[m_p] == '\r' || m_t[m_p] == '\n')) ++m_p;
    }

    Error unexpected() {
        const char c = m_t[m_p];
        if (c == '&') return syntax(m_t, m_p, "makro \"&\" jest niedozwolone");
        if (c == ':') return syntax(m_t, m_p, "przypisanie jest niedozwolone");
        return syntax(m_t, m_p, std::string("nieoczekiwany znak '") + c + "'");
    }

    // Case-insensitive keyword like ".AND." at the current position.
    bool accept_dotword(std::string_view word) {
        // `word` must be given in capitals, as just the letters of the text are raised. The
        // position moves only after a full match, so a failed try can be followed by another word.
        if (m_t.size() - m_p < word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i) {
            char c = m_t[m_p + i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (c != word[i]) return false;
        }
        m_p += word.size();
        return true;
    }

    // Restores the depth on each way out, including the early returns made by TRY.
    struct DepthGuard {
        int& d;
        explicit DepthGuard(int& depth) : d(depth) { ++d; }
        ~DepthGuard() { --d; }
    };

    // The loosest level of the grammar; each level calls the next tighter one, in the order or,
    // and, not, compare, sum, unary, primary. Equal operators group from the left: "a .OR. b .OR.
    // c" becomes Or(Or(a, b), c).
    Result<uint32_t> parse_or() {
        uint32_t left = TRY(parse_and());
        for (;;) {
            skip_ws();
            if (!accept_dotword(".OR.")) return left;
            const uint32_t right = TRY(parse_and());
            left = binary(Op::Or, left, right);
        }
    }

    Result<uint32_t> parse_and() {
        uint32_t left = TRY(parse_not());
        for (;;) {
            skip_ws();
            if (!accept_dotword(".AND.")) return left;
            const uint32_t right = TRY(parse_not());
            left = binary(Op::And, left, right);
        }
    }

    Result<uint32_t> parse_not() {
        skip_ws();
        bool negate = false;
        // Repeated negations are folded into one flag. A "!" followed by "=" is not taken, since
        // that pair is the unequal operator.
        for (;;) {
            if (accept_dotword(".NOT.")) {
                negate = !negate;
            } else if (m_p < m_t.size() && m_t[m_p] == '!' && (m_p + 1 >= m_t.size() || m_t[m_p + 1] != '=')) {
                ++m_p;
                negate = !negate;
            } else {
                break;
            }
            skip_ws();
        }
        const uint32_t v = TRY(parse_compare());
        // The negation covers the whole comparison: ".NOT. a = b" means .NOT. (a = b). An even
        // number of negations adds no node, so the operand passes through unchanged.
        return negate ? binary(Op::Not, v, 0) : v;
    }

    Cmp read_cmp() {
        skip_ws();
        if (m_p >= m_t.size()) return Cmp::None;
        const std::string_view r = m_t.substr(m_p);
        auto take = [&](size_t n, Cmp c) {
            m_p += n;
            return c;
        };
        // Two-character operators must be tried before the single ones; otherwise "<=" would be
        // read as "<" and leave a stray "=".
        if (r.starts_with("==")) return take(2, Cmp::Exact);
        if (r.starts_with("!=") || r.starts_with("<>")) return take(2, Cmp::Ne);
        if (r.starts_with("<=")) return take(2, Cmp::Le);
        if (r.starts_with(">=")) return take(2, Cmp::Ge);
        switch (r[0]) {
            case '=': return take(1, Cmp::Eq);
            case '#': return take(1, Cmp::Ne);
            case '<': return take(1, Cmp::Lt);
            case '>': return take(1, Cmp::Gt);
            case '$': return take(1, Cmp::Contains);
            default: return Cmp::None;
        }
    }

    // Takes at most one comparison, so "a = b = c" is not chained: the second "=" is left over and
    // refused by the caller. Parentheses are needed to compare a comparison.
    Result<uint32_t> parse_compare() {
        const uint32_t left = TRY(parse_sum());
        const Cmp op = read_cmp();
        if (op == Cmp::None) return left;
        const uint32_t right = TRY(parse_sum());
        return binary(Op::Compare, left, right, op);
    }

    // "+" is the one operator at this level. In "5-3" the sum ends after 5 and the rest is refused
    // by run().
    Result<uint32_t> parse_sum() {
        uint32_t left = TRY(parse_unary());
        for (;;) {
            skip_ws();
            if (m_p >= m_t.size() || m_t[m_p] != '+') return left;
            ++m_p;
            // "++" and "+=" are refused by name instead of reading the second sign as an operand;
            // the error points at the first "+".
            if (m_p < m_t.size() && (m_t[m_p] == '+' || m_t[m_p] == '=')) return unexpected_at(m_p - 1);
            const uint32_t right = TRY(parse_unary());
            left = binary(Op::Add, left, right);
        }
    }

    Error unexpected_at(size_t p) {
        m_p = p;
        return syntax(m_t, m_p, "niedozwolony operator");
    }

    // The sign binds tighter than "+", so "-2+3" is 1. One minus is accepted directly before an
    // operand: "--5" is refused, while "-(-5)" works because the parenthesis starts a new
    // expression.
    Result<uint32_t> parse_unary() {
        skip_ws();
        if (m_p < m_t.size() && m_t[m_p] == '-') {
            ++m_p;
            if (m_p < m_t.size() && (m_t[m_p] == '-' || m_t[m_p] == '>')) return unexpected_at(m_p - 1);
            const uint32_t v = TRY(parse_primary());
            return binary(Op::Neg, v, 0);
        }
        return parse_primary();
    }

    static bool ident_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

    Result<uint32_t> parse_primary() {
        DepthGuard guard(m_depth);
        // Parentheses, call arguments and IIF branches all come back through here, so counting at
        // this one place bounds the recursion of the parser. A depth equal to kMaxDepth is still
        // accepted.
        if (m_depth > Evaluator::kMaxDepth) return base_err::make(base_err::kExprLimit, "zbyt głębokie zagnieżdżenie");
        skip_ws();
        if (m_p >= m_t.size()) return syntax(m_t, m_p, "niepełne wyrażenie");
        const char c = m_t[m_p];
        if (c == '"' || c == '\'' || c == '[') return parse_string(c == '[' ? ']' : c);
        // A leading point starts a number only when a digit follows, as in ".5"; this leaves ".T."
        // and ".F." for the branch below.
        if ((c >= '0' && c <= '9') || (c == '.' && m_p + 1 < m_t.size() && m_t[m_p + 1] >= '0' && m_t[m_p + 1] <= '9'))
            return parse_number();
        if (c == '.') {
            if (accept_dotword(".T.") || accept_dotword(".Y.")) return constant(Value(true));
            if (accept_dotword(".F.") || accept_dotword(".N.")) return constant(Value(false));
            return syntax(m_t, m_p, "nieznany operator");
        }
        if (c == '(') {
            ++m_p;
            const uint32_t v = TRY(parse_or());
            skip_ws();
            if (m_p >= m_t.size() || m_t[m_p] != ')') return syntax(m_t, m_p, "brak \")\"");
            ++m_p;
            return v;
        }
        if (ident_start(c)) return parse_name();
        return unexpected();
    }

    // There are no escapes: the text ends at the first closing character, so one holding an
    // apostrophe has to be written in double quotes or brackets.
    Result<uint32_t> parse_string(char close) {
        const size_t start = ++m_p;
        const size_t end = m_t.find(close, start);
        // `start` is already past the opening quote, so one is taken off to point the error at the
        // quote itself.
        if (end == std::string_view::npos) return syntax(m_t, start - 1, "niezamknięty tekst");
        m_p = end + 1;
        return constant(Value(std::string(m_t.substr(start, end - start))));
    }

    // The point belongs to the number only if a digit follows it. This lets "A=1.AND.B=2" be read
    // as 1 followed by .AND. without blanks.
    Result<uint32_t> parse_number() {
        const size_t start = m_p;
        bool point = false;
        while (m_p < m_t.size()) {
            const char c = m_t[m_p];
            if (c >= '0' && c <= '9') {
                ++m_p;
            } else if (c == '.' && !point && m_p + 1 < m_t.size() && m_t[m_p + 1] >= '0' && m_t[m_p + 1] <= '9') {
                point = true;
                ++m_p;
            } else {
                break;
            }
        }
        auto d = Decimal::parse(m_t.substr(start, m_p - start));
        // Too many decimals are no error, because parse() rounds them to 8; a value that does not
        // fit is reported at its first digit.
        if (!d) return syntax(m_t, start, "liczba poza zakresem");
        return constant(Value(*d));
    }

    Result<uint32_t> parse_name() {
        const size_t start = m_p;
        while (m_p < m_t.size() && ident_char(m_t[m_p])) ++m_p;
        // allow() normalizes names the same way, which is what makes a call in the text find its
        // table entry.
        std::string name = VarStore::normalize(m_t.substr(start, m_p - start));
        const size_t after = m_p;
        skip_ws();
        if (m_t.substr(m_p).starts_with("->")) return syntax(m_t, m_p, "odwołanie do obszaru \"->\" jest niedozwolone");
        if (m_p < m_t.size() && m_t[m_p] == '(') {
            ++m_p;
            return call(std::move(name), start);
        }
        // No call follows, so the blanks skipped while looking for "(" are given back and the
        // position is again right behind the name.
        m_p = after;
        Node n;
        n.op = Op::Name;
        n.name = std::move(name);
        return add_node(std::move(n));
    }

    Result<uint32_t> call(std::string name, size_t start) {
        auto it = m_ev.m_functions.find(name);
        // A function outside the table is refused at compile time, even when it stands in a branch
        // that would not be evaluated.
        if (it == m_ev.m_functions.end()) return base_err::make(base_err::kExprFunction, name);
        const Evaluator::Entry& entry = it->second;
        if (entry.lazy_iif) return call_iif(std::move(name));
        std::vector<uint32_t> args;
        skip_ws();
        // "F()" has no arguments. Without this case the loop would see ")" and add one nil
        // argument.
        if (m_p < m_t.size() && m_t[m_p] == ')') {
            ++m_p;
        } else {
            for (;;) {
                skip_ws();
                // "STR(5,,2)" gives three arguments with nil in the middle, and a comma right
                // before ")" adds a nil at the end. These count towards the limits checked below.
                if (m_p < m_t.size() && (m_t[m_p] == ',' || m_t[m_p] == ')'))
                    args.push_back(constant(Value()));  // an empty argument is nil, as the run time passes it
                else args.push_back(TRY(parse_or()));
                skip_ws();
                if (m_p >= m_t.size()) return syntax(m_t, m_p, "brak \")\"");
                if (m_t[m_p] == ',') {
                    ++m_p;
                    continue;
                }
                if (m_t[m_p] == ')') {
                    ++m_p;
                    break;
                }
                return unexpected();
            }
        }
        const int n = static_cast<int>(args.size());
        if (n < entry.min_args || n > entry.max_args)
            return base_err::make(base_err::kExprArgs, name + " (pozycja " + std::to_string(start + 1) + ")");
        Node node;
        node.op = Op::Call;
        node.args = std::move(args);
        node.entry = &entry;
        node.name = std::move(name);
        return add_node(std::move(node));
    }

    // IIF(condition, then, else): only the chosen branch is evaluated.
    Result<uint32_t> call_iif(std::string name) {
        Node node;
        node.op = Op::Iif;
        // Each of the three parts goes straight to parse_or(), so unlike in an ordinary call none
        // can be left empty.
        node.a = TRY(parse_or());
        if (!expect(',')) return base_err::make(base_err::kExprArgs, name);
        node.b = TRY(parse_or());
        if (!expect(',')) return base_err::make(base_err::kExprArgs, name);
        node.c = TRY(parse_or());
        // A fourth argument ends up here as a missing ")", not as a wrong argument count.
        if (!expect(')')) return syntax(m_t, m_p, "brak \")\"");
        node.name = std::move(name);
        return add_node(std::move(node));
    }

    // Skips blanks first and moves past `c` only when it is there.
    bool expect(char c) {
        skip_ws();
        if (m_p < m_t.size() && m_t[m_p] == c) {
            ++m_p;
            return true;
        }
        return false;
    }
};

// Defined here and not in the class because Node is complete only in this file, and destroying or
// moving the node vector needs the complete type.
CompiledExpr::CompiledExpr() = default;
CompiledExpr::CompiledExpr(CompiledExpr&&) noexcept = default;
CompiledExpr& CompiledExpr::operator=(CompiledExpr&&) noexcept = default;
CompiledExpr::~CompiledExpr() = default;

Result<Value> CompiledExpr::eval() const {
    // A default-constructed expression has no evaluator; it gets an empty lookup and then fails as
    // an empty expression in the other eval().
    static const Evaluator::Lookup kNone;
    return eval(m_ev ? m_ev->m_lookup : kNone);
}

Result<Value> CompiledExpr::eval(const Evaluator::Lookup& lookup) const {
    // Past this check m_ev is set, because nodes are added by the parser under compile(), which
    // stores m_ev first. run() depends on that.
    if (m_nodes.empty()) return syntax(m_text, 0, "puste wyrażenie");
    // Decimal reports a value beyond its range by an exception; here it
    // becomes an error of the expression.
    try {
        return run(static_cast<uint32_t>(m_nodes.size() - 1), lookup);
    } catch (const std::exception&) {
        return base_err::make(base_err::kExprLimit, "liczba poza zakresem w \"" + m_text + "\"");
    }
}

// Evaluates the node at `at` by first evaluating its operands, recursively; the first operand that
// fails ends the step and its error is passed up unchanged.
Result<Value> CompiledExpr::run(uint32_t at, const Evaluator::Lookup& lookup) const {
    const Node& n = m_nodes[at];
    switch (n.op) {
        case Node::Op::Const: return n.value;
        case Node::Op::Name: {
            // The caller's lookup comes first and can hide a stored variable of the same name. A
            // null answer means not known there, and the search goes on in the store.
            if (lookup)
                if (const Value* v = lookup(n.name)) return *v;
            if (m_ev->m_use_store) {
                // A null m_store stands for the global store, fetched at each evaluation, so a
                // compiled expression sees the current values.
                const VarStore& store = m_ev->m_store ? *m_ev->m_store : VarStore::global();
                if (const Value* v = store.find(n.name)) return *v;
            }
            return base_err::make(base_err::kExprVariable, n.name);
        }
        case Node::Op::Not: {
            const Value v = TRY(run(n.a, lookup));
            if (!v.is_logical()) return type_error(".NOT. wymaga wartości logicznej");
            return Value(!v.logical());
        }
        case Node::Op::Neg: {
            const Value v = TRY(run(n.a, lookup));
            if (!v.is_number()) return type_error("minus przed wartością nieliczbową");
            return Value(-v.number());
        }
        case Node::Op::And:
        case Node::Op::Or: {
            const Value left = TRY(run(n.a, lookup));
            // The right side is evaluated even when the left already decides the result, so its
            // errors are reported and both types are checked. IIF is the way to skip a part.
            const Value right = TRY(run(n.b, lookup));
            const bool either = n.op == Node::Op::Or;
            if (!left.is_logical() || !right.is_logical())
                return type_error(either ? ".OR. wymaga wartości logicznych" : ".AND. wymaga wartości logicznych");
            return Value(either ? left.logical() || right.logical() : left.logical() && right.logical());
        }
        case Node::Op::Compare: {
            const Value left = TRY(run(n.a, lookup));
            const Value right = TRY(run(n.b, lookup));
            return compare(left, right, static_cast<Cmp>(n.cmp));
        }
        case Node::Op::Add: {
            const Value left = TRY(run(n.a, lookup));
            const Value right = TRY(run(n.b, lookup));
            return add(left, right);
        }
        case Node::Op::Call: {
            std::vector<Value> args;
            args.reserve(n.args.size());
            // Arguments are evaluated from left to right, and the function is not called if one of
            // them fails. Their number was checked by the parser.
            for (uint32_t a : n.args) args.push_back(TRY(run(a, lookup)));
            return n.entry->fn(args);
        }
        case Node::Op::Iif: {
            const Value cond = TRY(run(n.a, lookup));
            if (!cond.is_logical()) return type_error(n.name + ": warunek nie jest wartością logiczną");
            // The other branch is not touched: IIF(.T., 1, X) gives 1 even when X is unknown.
            return run(cond.logical() ? n.b : n.c, lookup);
        }
    }
    return Value();
}

namespace {

// Fills the table with the built-in functions. The minimum count given to allow() is what lets a
// body index its required arguments directly, but such an argument can still be nil, so its type
// is checked.
void add_defaults(Evaluator& e) {
    using Args = const std::vector<Value>&;
    e.allow("CHR", 1, 1, [](Args a) -> Result<Value> {
        if (!is_num(a[0])) return type_error("CHR: oczekiwano liczby");
        const int64_t n = a[0].number().to_int();
        // The C++ remainder keeps the sign, hence the second step: -1 becomes 255, 256 becomes 0
        // and 321 becomes 65.
        const unsigned char b = static_cast<unsigned char>(((n % 256) + 256) % 256);
        return Value(utf8::encode(decode_byte(b, CodePage::Cp852)));
    });
    e.allow("ASC", 1, 1, [](Args a) -> Result<Value> {
        auto s = TRY(text_arg(a, 0, "ASC"));
        // An empty text has no first character and gives 0.
        if (s.empty()) return Value(0);
        size_t pos = 0;
        const int b = encode_char(utf8::next(s, pos), CodePage::Cp852);
        // A negative code from encode_char() is replaced by that of "?", 63.
        return Value(b < 0 ? '?' : b);
    });
    e.allow("REPLICATE", 2, 2, [](Args a) -> Result<Value> {
        auto s = TRY(text_arg(a, 0, "REPLICATE"));
        const int64_t n = TRY(int_arg(a, 1, "REPLICATE", 0, INT64_MIN, INT64_MAX));
        // Dividing the limit avoids the overflow that multiplying n by the length could cause; the
        // test for an empty text must come first, as it guards the division.
        if (n > 0 && !s.empty() && static_cast<uint64_t>(n) > Evaluator::kMaxText / s.size())
            return base_err::make(base_err::kExprLimit, "REPLICATE");
        return Value(REPLICATE(s, n));
    });
    e.allow("SPACE", 1, 1, [](Args a) -> Result<Value> {
        const int64_t n = TRY(int_arg(a, 0, "SPACE", 0, INT64_MIN, kMaxWidth));
        return Value(SPACE(n));
    });
    // Registers a function from one text to another under its name. The stored function keeps the
    // name as a bare pointer, so it must be a string literal or live as long as the evaluator.
    auto text_fn = [&e](const char* name, std::string (*f)(std::string_view)) {
        e.allow(name, 1, 1, [name, f](Args a) -> Result<Value> {
            auto s = TRY(text_arg(a, 0, name));
            return Value(f(s));
        });
    };
    text_fn("UPPER", UPPER);
    text_fn("LOWER", LOWER);
    text_fn("ALLTRIM", ALLTRIM);
    text_fn("LTRIM", LTRIM);
    text_fn("RTRIM", RTRIM);
    text_fn("TRIM", RTRIM);
    e.allow("STR", 1, 3, [](Args a) -> Result<Value> {
        if (!is_num(a[0])) return type_error("STR: oczekiwano liczby");
        // Without a width the one-argument STR is used, and a third argument is then not read.
        if (a.size() < 2 || a[1].is_nil()) return Value(STR(a[0].number()));
        const int64_t w = TRY(int_arg(a, 1, "STR", 10, 0, kMaxWidth));
        const int64_t d = TRY(int_arg(a, 2, "STR", 0, 0, 20));
        return Value(STR(a[0].number(), static_cast<int>(w), static_cast<int>(d)));
    });
    e.allow("STRZERO", 2, 3, [](Args a) -> Result<Value> {
        if (!is_num(a[0])) return type_error("STRZERO: oczekiwano liczby");
        const int64_t w = TRY(int_arg(a, 1, "STRZERO", 10, 1, kMaxWidth));
        const int64_t d = TRY(int_arg(a, 2, "STRZERO", 0, 0, 20));
        return Value(STRZERO(a[0].number(), static_cast<int>(w), static_cast<int>(d)));
    });
    e.allow("SUBSTR", 2, 3, [](Args a) -> Result<Value> {
        auto s = TRY(text_arg(a, 0, "SUBSTR"));
        const int64_t start = TRY(int_arg(a, 1, "SUBSTR", 1, INT64_MIN / 2, INT64_MAX / 2));
        // A missing count is passed as INT64_MAX, more than a text can hold, so it sets no limit
        // of its own.
        const int64_t count = TRY(int_arg(a, 2, "SUBSTR", INT64_MAX, INT64_MIN, INT64_MAX));
        return Value(SUBSTR(s, start, count));
    });
    e.allow("LEFT", 2, 2, [](Args a) -> Result<Value> {
        auto s = TRY(text_arg(a, 0, "LEFT"));
        return Value(LEFT(s, TRY(int_arg(a, 1, "LEFT", 0, INT64_MIN, INT64_MAX))));
    });
    e.allow("RIGHT", 2, 2, [](Args a) -> Result<Value> {
        auto s = TRY(text_arg(a, 0, "RIGHT"));
        return Value(RIGHT(s, TRY(int_arg(a, 1, "RIGHT", 0, INT64_MIN, INT64_MAX))));
    });
    using Pad = std::string (*)(std::string_view, int, char32_t);
    // Shared by the three pad functions. The first argument goes through pad_text(), so a number
    // or a date may be padded without converting it first.
    auto pad_fn = [&e](const char* name, Pad f) {
        e.allow(name, 2, 3, [name, f](Args a) -> Result<Value> {
            const int64_t w = TRY(int_arg(a, 1, name, 0, INT64_MIN, kMaxWidth));
            char32_t fill = U' ';
            if (a.size() > 2 && !a[2].is_nil()) {
                auto fs = TRY(text_arg(a, 2, name));
                // Only the first character of the fill text is used; an empty one leaves the
                // blank.
                if (!fs.empty()) {
                    size_t pos = 0;
                    fill = utf8::next(fs, pos);
                }
            }
            return text_result(f(pad_text(a[0]), static_cast<int>(w), fill));
        });
    };
    pad_fn("PADR", PADR);
    pad_fn("PADL", PADL);
    pad_fn("PADC", PADC);
    e.allow("LEN", 1, 1, [](Args a) -> Result<Value> {
        // Lists and records give their number of elements; other types, numbers among them, are
        // refused.
        if (a[0].is_text()) return Value(LEN(a[0].text()));
        if (a[0].is_list()) return Value(static_cast<long long>(a[0].list().size()));
        if (a[0].is_record()) return Value(static_cast<long long>(a[0].record().size()));
        return type_error("LEN: oczekiwano tekstu");
    });
    e.allow("VAL", 1, 1, [](Args a) -> Result<Value> { return Value(VAL(TRY(text_arg(a, 0, "VAL")))); });
    e.allow("DTOS", 1, 1, [](Args a) -> Result<Value> {
        if (!a[0].is_date()) return type_error("DTOS: oczekiwano daty");
        return Value(DTOS(a[0].date()));
    });
    e.allow("DTOC", 1, 1, [](Args a) -> Result<Value> {
        if (!a[0].is_date()) return type_error("DTOC: oczekiwano daty");
        return Value(DTOC(a[0].date()));
    });
    e.allow("CTOD", 1, 1, [](Args a) -> Result<Value> { return Value(CTOD(TRY(text_arg(a, 0, "CTOD")))); });
    e.allow("TRANSFORM", 2, 2, [](Args a) -> Result<Value> {
        auto pic = TRY(text_arg(a, 1, "TRANSFORM"));
        return Value(TRANSFORM(a[0], pic));
    });
    e.allow("EMPTY", 1, 1, [](Args a) -> Result<Value> { return Value(a[0].empty()); });
    e.allow("AT", 2, 2, [](Args a) -> Result<Value> {
        auto n = TRY(text_arg(a, 0, "AT"));
        auto h = TRY(text_arg(a, 1, "AT"));
        return Value(AT(n, h));
    });
    e.allow("ROUND", 2, 2, [](Args a) -> Result<Value> {
        if (!is_num(a[0])) return type_error("ROUND: oczekiwano liczby");
        // The range matches the scales a Decimal can hold, so -1 or 9 decimals give a limit error.
        const int64_t d = TRY(int_arg(a, 1, "ROUND", 0, 0, Decimal::kMaxScale));
        return Value(a[0].number().round(static_cast<int>(d)));
    });
    e.allow("INT", 1, 1, [](Args a) -> Result<Value> {
        if (!is_num(a[0])) return type_error("INT: oczekiwano liczby");
        // Cut towards zero, not down: -2.7 becomes -2.
        return Value(a[0].number().trunc(0));
    });
    e.allow("ABS", 1, 1, [](Args a) -> Result<Value> {
        if (!is_num(a[0])) return type_error("ABS: oczekiwano liczby");
        return Value(a[0].number().abs());
    });
    e.allow("KWOTA", 2, 4, [](Args a) -> Result<Value> {
        if (!is_num(a[0])) return type_error("KWOTA: oczekiwano liczby");
        const int64_t w = TRY(int_arg(a, 1, "KWOTA", 0, 0, kMaxWidth));
        const int64_t d = TRY(int_arg(a, 2, "KWOTA", 0, 0, 20));
        const int64_t m = TRY(int_arg(a, 3, "KWOTA", 0, INT64_MIN, INT64_MAX));
        return Value(KWOTA(a[0].number(), static_cast<int>(w), static_cast<int>(d), static_cast<int>(m)));
    });
    e.allow("SLOWNIE", 1, 2, [](Args a) -> Result<Value> {
        if (!is_num(a[0])) return type_error("SLOWNIE: oczekiwano liczby");
        // The second argument is optional and lenient: nil or a value that is not logical counts
        // as false instead of giving an error.
        const bool above = a.size() > 1 && a[1].is_logical() && a[1].logical();
        return Value(SLOWNIE(a[0].number(), above));
    });
}

}  // namespace

Evaluator::Evaluator() : Evaluator(nullptr, nullptr) {}

// The built-ins come from add_defaults(); a null `store` makes evaluation use the global one.
Evaluator::Evaluator(Lookup lookup, VarStore* store) : m_lookup(std::move(lookup)), m_store(store) {
    add_defaults(*this);
    Entry iif;
    iif.min_args = iif.max_args = 3;
    iif.lazy_iif = true;
    // Stored directly because allow() ignores an entry without a function, and these have none:
    // call() sees lazy_iif and hands them to call_iif().
    m_functions["IIF"] = iif;
    m_functions["IF"] = iif;
}

// An empty function is ignored, and a name already present is replaced, built-ins included.
// Register before compiling: Call nodes point at these entries, and argument counts are checked
// just once, by the parser.
void Evaluator::allow(std::string_view name, int min_args, int max_args, Function fn) {
    if (!fn) return;
    Entry e;
    e.min_args = min_args;
    e.max_args = max_args;
    e.fn = std::move(fn);
    m_functions[VarStore::normalize(name)] = std::move(e);
}

Result<CompiledExpr> Evaluator::compile(std::string_view text) const {
    CompiledExpr out;
    out.m_ev = this;
    // A copy, since the caller's view may be gone when eval() quotes the text in an error.
    out.m_text = std::string(text);
    try {
        TRYV(ExprParser(*this, text, out).run());
    } catch (const std::exception&) {
        return base_err::make(base_err::kExprLimit, "liczba poza zakresem w \"" + std::string(text) + "\"");
    }
    return out;
}

// Parses the text on each call; for an expression used repeatedly, keep the result of compile()
// and call its eval().
Result<Value> Evaluator::eval(std::string_view text) const { return TRY(compile(text)).eval(); }

Result<std::string> Evaluator::eval_text(std::string_view text) const {
    auto v = eval(text);
    if (!v) return std::move(v).error();
    // The result is not converted: an expression giving a number or a date is a type error here,
    // so the text has to apply STR or DTOC itself.
    if (!v->is_text()) return type_error("wynik nie jest tekstem: " + std::string(text));
    return v->text();
}

Result<Value> eval_expr(std::string_view text) {
    // Built on the first call and then shared by all later ones, so the function table is filled
    // once.
    static const Evaluator ev;
    return ev.eval(text);
}

}  // namespace tvx
