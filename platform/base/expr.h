// The restricted expression evaluator for expression texts that come from
// data: printer control codes ("chr(27)+chr(77)"), print settings and
// template expressions.  It knows literals, "+", comparisons, .AND. .OR.
// .NOT., parentheses, named variables and a whitelist of pure functions;
// anything else (another function, an alias "->", a macro "&", an
// assignment) is an error and nothing of it runs.
//
// Grammar, case-insensitive:
//   expr    := or
//   or      := and { ".OR." and }
//   and     := not { ".AND." not }
//   not     := { ".NOT." | "!" } compare
//   compare := sum [ ("=" | "==" | "!=" | "<>" | "#" | "<" | "<=" | ">" | ">=" | "$") sum ]
//   sum     := unary { "+" unary }
//   unary   := [ "-" ] primary
//   primary := number | "text" | 'text' | [text] | .T. | .F. | name | name "(" args ")" | "(" expr ")"
//
// Values: texts, Decimals, dates, logicals.  "+" joins texts, adds numbers
// and adds days to a date.  "=" ignores trailing blanks, "==" compares
// exactly.  chr(n) gives the character of byte n in the program's code page
// (CP852), so a text converted back to CP852 carries byte n.
//
// Default functions: CHR ASC REPLICATE SPACE IIF (IF) UPPER LOWER ALLTRIM
// LTRIM RTRIM TRIM STR STRZERO SUBSTR LEFT RIGHT PADR PADL PADC LEN VAL DTOS
// DTOC CTOD TRANSFORM EMPTY AT ROUND INT ABS KWOTA SLOWNIE.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "base/value.h"

namespace tvx {

class VarStore;
class CompiledExpr;

class Evaluator {
public:
    // Looks a name up (given in upper case); nullptr when unknown.
    using Lookup = std::function<const Value*(std::string_view name)>;
    // A function the caller allows; arguments are already evaluated.
    using Function = std::function<Result<Value>(const std::vector<Value>& args)>;

    // With the default functions; names are looked up in `lookup` first,
    // then in `store` (the global store when none is given).
    Evaluator();
    explicit Evaluator(Lookup lookup, VarStore* store = nullptr);

    // Variables from `store` only; nullptr turns store lookup off.
    void set_store(VarStore* store) {
        m_store = store;
        m_use_store = store != nullptr;
    }
    void set_lookup(Lookup lookup) { m_lookup = std::move(lookup); }
    // Adds (or replaces) a whitelisted function taking min..max arguments.
    void allow(std::string_view name, int min_args, int max_args, Function fn);

    Result<Value> eval(std::string_view text) const;
    // The text parsed once, to be evaluated many times: its syntax, its
    // functions and their argument counts are checked here.  The result
    // calls this evaluator's functions, so the evaluator outlives it.
    Result<CompiledExpr> compile(std::string_view text) const;
    // The result as text; a non-text result is an error.
    Result<std::string> eval_text(std::string_view text) const;
    // True when the text is a valid expression (it is evaluated to find out).
    bool valid(std::string_view text) const { return eval(text).ok(); }

    // Limits that keep hostile texts cheap.
    static constexpr size_t kMaxLength = 4096;   // characters of an expression
    static constexpr int kMaxDepth = 64;         // nesting of brackets and calls
    static constexpr size_t kMaxText = 1 << 20;  // bytes of any text value

    struct Entry {
        int min_args = 0;
        int max_args = 0;
        Function fn;
        bool lazy_iif = false;
    };

private:
    friend class ExprParser;
    friend class CompiledExpr;
    Lookup m_lookup;
    VarStore* m_store = nullptr;
    bool m_use_store = true;
    std::unordered_map<std::string, Entry> m_functions;
};

// An expression parsed once (Evaluator::compile): a printout's template
// evaluates its expressions for every row, and parsing was most of the cost.
class CompiledExpr {
public:
    struct Node;

    CompiledExpr();
    CompiledExpr(CompiledExpr&&) noexcept;
    CompiledExpr& operator=(CompiledExpr&&) noexcept;
    ~CompiledExpr();

    // Names through the evaluator's lookup and store, as Evaluator::eval.
    Result<Value> eval() const;
    // Names through `lookup` in place of the evaluator's lookup (its store,
    // when it has one, is still asked after it).
    Result<Value> eval(const Evaluator::Lookup& lookup) const;

private:
    friend class Evaluator;
    friend class ExprParser;
    Result<Value> run(uint32_t node, const Evaluator::Lookup& lookup) const;

    const Evaluator* m_ev = nullptr;
    std::string m_text;
    std::vector<Node> m_nodes;  // the root is the last
};

// Evaluates with the default evaluator (global variables).
Result<Value> eval_expr(std::string_view text);

}  // namespace tvx
