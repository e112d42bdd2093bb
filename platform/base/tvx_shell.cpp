// tvx_shell: a small shell over the run-time kit, for trying expressions,
// amounts in words and settings files before the main program exists.
//
//   tvx_shell                 reads lines from the terminal (or stdin)
//   tvx_shell -e EXPR ...     evaluates each expression and ends
//
// A line is a restricted expression (kwota(1234.5, 12, 2), slownie(21),
// chr(27)+'M', param_rok) or one of the commands that "pomoc" lists.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "base/codec.h"
#include "base/expr.h"
#include "base/vars.h"
#include "base/xbase.h"

namespace {

using tvx::Value;
using tvx::ValueType;

// Texts are shown quoted; control bytes (printer codes) as \xNN.
std::string show(const Value& v) {
    switch (v.type()) {
        case ValueType::Nil: return "NIL";
        case ValueType::Text: {
            std::string out = "\"";
            // next() moves pos past one character, so the loop has no step of its own, and start
            // to pos is that character's range of bytes.
            for (size_t pos = 0; pos < v.text().size();) {
                const size_t start = pos;
                const char32_t c = tvx::utf8::next(v.text(), pos);
                if (c < 0x20 || c == 0x7F) {
                    // Backslash, x, two digits and the closing zero need five bytes, since c is at
                    // most 0x7F here; chr(27) comes out as \x1B.
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    // Copies the source bytes instead of encoding c again, so the text is shown as
                    // it is stored.
                    out.append(v.text(), start, pos - start);
                }
            }
            return out + "\"";
        }
        case ValueType::Number: return v.number().to_string();
        // DTOC gives ten blanks for an empty date, which nobody would see on the screen, hence the
        // words.
        case ValueType::Date: return v.date().empty() ? "(pusta data)" : tvx::DTOC(v.date());
        case ValueType::DateTime: return v.datetime().iso();
        case ValueType::Logical: return v.logical() ? ".T." : ".F.";
        case ValueType::List: return "(lista, " + std::to_string(v.list().size()) + " el.)";
        case ValueType::Record: return "(rekord, " + std::to_string(v.record().size()) + " kluczy)";
    }
    return "";
}

void help() {
    std::cout << "Wyrażenie, np.  kwota(1234567.891, 12, 2)   slownie(1234.56)   chr(27)+chr(77)\n"
                 "  zmienna NAZWA = wyrażenie   nadaje zmiennej programu wartość\n"
                 "  zmienne [PREFIKS]          pokazuje zmienne\n"
                 "  wczytaj PLIK.mem           odtwarza zmienne z pliku\n"
                 "  zapisz PLIK.mem PREFIKS    zapisuje zmienne o danym przedrostku\n"
                 "  pomoc, koniec\n";
}

std::string trim(const std::string& s) { return tvx::ALLTRIM(s); }

// One line; false ends the shell.  Errors print and set `failed`.
bool run_line(const std::string& raw, bool& failed) {
    const std::string line = trim(raw);
    if (line.empty()) return true;
    const std::string upper = tvx::UPPER(line);
    // Matches a whole first word: the line has to end after it or go on with a blank, so
    // "zmienna(1)" falls through to the evaluator. Only the matching uses upper; the arguments are
    // cut from line, so file names and quoted texts keep their case.
    auto word_is = [&](const char* w) {
        const std::string_view u(upper);
        const size_t n = std::char_traits<char>::length(w);
        return u.substr(0, n) == w && (u.size() == n || u[n] == ' ');
    };
    auto& store = tvx::VarStore::global();
    if (upper == "KONIEC" || upper == "QUIT" || upper == "EXIT") return false;
    if (upper == "POMOC" || upper == "?" || upper == "HELP") {
        help();
        return true;
    }
    if (word_is("ZMIENNA")) {
        // 7 is the length of the command word, as it is for zmienne and wczytaj below; zapisz has
        // 6. When nothing follows the word, substr starts exactly at the end and gives an empty
        // text.
        const std::string rest = trim(line.substr(7));
        // The first = separates name and expression, so any later one stays part of the
        // expression.
        const size_t eq = rest.find('=');
        if (eq == std::string::npos) {
            std::cout << "Składnia: zmienna NAZWA = wyrażenie\n";
            failed = true;
            return true;
        }
        // Evaluated before the store is touched, so a failed expression leaves the variable's old
        // value in place.
        auto v = tvx::eval_expr(rest.substr(eq + 1));
        if (!v) {
            std::cout << v.error().message << "\n";
            failed = true;
            return true;
        }
        store.set(trim(rest.substr(0, eq)), *v);
        return true;
    }
    if (word_is("ZMIENNE")) {
        for (const auto& n : store.names(trim(line.substr(7)))) std::cout << n << " = " << show(store.get(n)) << "\n";
        return true;
    }
    if (word_is("WCZYTAJ")) {
        // A damaged file changes no variable, so after an error message the store is as it was
        // before.
        auto st = store.restore(trim(line.substr(7)));
        if (!st) {
            std::cout << st.error().message << "\n";
            failed = true;
        }
        return true;
    }
    if (word_is("ZAPISZ")) {
        const std::string rest = trim(line.substr(6));
        // The first blank ends the file name, so here the name cannot contain one. With no blank
        // sp is npos, substr(0, npos) takes the whole text as the file name, and the prefix stays
        // empty.
        const size_t sp = rest.find(' ');
        const std::string file = rest.substr(0, sp);
        const std::string prefix = sp == std::string::npos ? "" : trim(rest.substr(sp + 1));
        auto st = store.save(file, prefix);
        if (!st) {
            std::cout << st.error().message << "\n";
            failed = true;
        }
        return true;
    }
    // The commands are tried first, so a variable whose name equals a command word cannot be shown
    // by typing the name alone.
    auto v = tvx::eval_expr(line);
    if (v) std::cout << show(*v) << "\n";
    else {
        std::cout << v.error().message << "\n";
        failed = true;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool failed = false;
    if (argc > 1 && std::string(argv[1]) == "-e") {
        // The result is ignored, so "koniec" among the arguments does not stop the ones after it.
        // failed is set but not cleared by run_line, so one bad expression gives exit code 1 even
        // if later ones succeed.
        for (int i = 2; i < argc; ++i) run_line(argv[i], failed);
        return failed ? 1 : 0;
    }
    // Greeting and prompt appear only on a terminal; with piped input the output holds just
    // results and messages.
    const bool tty = isatty(STDIN_FILENO) != 0;
    if (tty) std::cout << "Talvorex - powłoka zestawu uruchomieniowego (pomoc, koniec)\n";
    std::string line;
    for (;;) {
        if (tty) std::cout << "tvx> " << std::flush;
        if (!std::getline(std::cin, line)) break;
        if (!run_line(line, failed)) break;
    }
    // At a terminal the user has already seen the messages, so the session ends with 0; a script
    // fed through stdin learns of a failed line from the exit code.
    return tty ? 0 : (failed ? 1 : 0);
}
