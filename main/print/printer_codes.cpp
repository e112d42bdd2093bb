/*
 * Holds the control codes of each printer family as expression texts and turns them into bytes on
 * demand. Choosing a driver copies one column of the table into the KOD_ variables; eval_code()
 * evaluates such a text later, when a job is built. A driver must therefore be set before codes
 * are evaluated, or they come out empty.
 */
#include "print/printer_codes.h"

#include <array>

#include "base/expr.h"
#include "base/xbase.h"
#include "print/errors.h"
#include "print/profiles.h"

namespace tvx::print {
namespace {

struct CodeSet {
    const TextVar* var;
    std::string_view ibm, epson, pcl;
};

// The table is built on the first call and points at the variables themselves, so setting and
// clearing go through the same eleven entries.
const std::array<CodeSet, 11>& code_table() {
    static const std::array<CodeSet, 11> table = {{
        {&KOD_10CP, "chr(18)", "chr(18)", "chr(27)+chr(38)+chr(107)+chr(48)+chr(83)"},
        {&KOD_12CP, "chr(27)+chr(77)", "chr(27)+chr(77)", "chr(27)+chr(38)+chr(107)+chr(52)+chr(83)"},
        {&KOD_17CP, "chr(18)+chr(15)", "chr(27)+'P'+chr(15)", "chr(27)+chr(38)+chr(107)+chr(50)+chr(83)"},
        {&KOD_8WC, "chr(27)+chr(51)+chr(24)", "chr(27)+chr(48)", "chr(27)+chr(38)+chr(108)+chr(56)+chr(68)"},
        {&KOD_6WC, "chr(27)+chr(51)+chr(36)", "chr(27)+chr(50)", "chr(27)+chr(38)+chr(108)+chr(54)+chr(68)"},
        {&KOD_RES, "chr(27)+chr(64)", "chr(27)+chr(64)", "chr(27)+chr(69)"},
        {&KOD_LF, "chr(10)+chr(13)", "chr(10)+chr(13)", "chr(27)+chr(38)+chr(107)+chr(49)+chr(71)+chr(13)"},
        {&KOD_FF, "chr(12)", "chr(12)", "chr(27)+chr(38)+chr(108)+chr(48)+chr(72)"},
        {&KOD_BOLD, "chr(27)+chr(71)", "chr(27)+chr(71)", "''"},
        {&KOD_RBOL, "chr(27)+chr(72)", "chr(27)+chr(72)", "''"},
        {&KOD_MIKR, "chr(27)+chr(74)", "chr(27)+chr(74)", "''"},
    }};
    return table;
}

}  // namespace

// Compares exactly, without trimming or changing case: "ibm" or "IBM " is not known here, though
// set_printer_codes() accepts both.
bool known_driver(std::string_view driver) {
    for (auto d : kDrivers)
        if (d == driver) return true;
    return false;
}

bool set_printer_codes(std::string_view driver) {
    const std::string d = UPPER(ALLTRIM(driver));
    // Tested before the loop, so a refused driver cannot leave a mixture of two sets.
    if (d != "IBM" && d != "PCL" && d != "EPS" && d != "WIN" && d != "WN2") return false;
    for (const CodeSet& c : code_table()) {
        std::string_view text = d == "IBM" ? c.ibm : d == "PCL" ? c.pcl : c.epson;
        c.var->set(std::string(text));
    }
    return true;
}

bool set_printer_codes_for_default_profile() {
    // Only the driver is wanted: the built-in profile's is fixed, so the
    // system's printers are not asked for its default on every menu entry.
    const PrinterProfile* p = profiles().default_profile();
    return set_printer_codes(p != nullptr ? p->sterownik : PrinterProfile{}.sterownik);
}

void clear_printer_codes() {
    for (const CodeSet& c : code_table()) c.var->set("");
}

// "chr(27)+chr(77)" gives the two characters 27 and 77. A blank text is a valid code of no bytes,
// while a number or a failed evaluation is an error that carries the text.
Result<std::string> eval_code(std::string_view expression) {
    const std::string text = ALLTRIM(expression);
    if (text.empty()) return std::string();
    static const Evaluator evaluator;
    auto v = evaluator.eval(text);
    if (!v.ok()) return make_error(kBadCode, text);
    if (!v->is_text()) return make_error(kBadCode, text);
    return v->text();
}

Result<std::string> eval_code(const TextVar& code) { return eval_code(code.get()); }

}  // namespace tvx::print
