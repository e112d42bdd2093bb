/*
 * Builds the entry fields of an import's options and runs them together in one framed box. The
 * builders read the current value from the options record and return an OptionField carrying the
 * picture, the check made on leaving and the action taken on arriving. options_box ties an entry
 * field to the value in each element of the vector, reads them, and writes the results back to the
 * record unless Esc was pressed. The vector must therefore keep its elements in place while the
 * box is open. Row 24 is shared: the column field writes a legend there and options_box clears it
 * at the end.
 */
#include "ledger/ui/import_options.h"

#include <algorithm>
#include <span>

#include "base/xbase.h"
#include "ledger/ui/register_screens.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/menu.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::ledger::ui {

using namespace screen;

namespace {

// An empty text just blanks the row, which is how options_box removes the legend.
void status(std::string_view text) {
    Screen& s = current();
    shell::ScopedColour old(shell::COLSTA());
    s.clear(24, 0, 24, kCols - 1);
    if (!text.empty()) shell::CENTER(24, text);
    s.flush();
}

// Exactly one character must remain after trimming, so a blank field is refused, and so is "78"
// against the letters "78".
bool one_of(Get& g, std::string_view letters) {
    const std::string v = ALLTRIM(g.value().text());
    return v.size() == 1 && letters.find(v[0]) != std::string_view::npos;
}

}  // namespace

OptionField yes_no_option(std::string label, std::string key, const Record& options) {
    const std::string value = options.get(key).text();
    return letter_option(std::move(label), std::move(key), value, "TN");
}

OptionField letter_option(std::string label, std::string key, const std::string& value, std::string letters) {
    return {std::move(label),
            std::move(key),
            Value(value),
            "!",
            [letters = std::move(letters)](Get& g) { return one_of(g, letters); },
            {}};
}

OptionField description_option(const Record& options, std::string catalogue) {
    // Scrolled within the box: the 30 characters would cross its frame.
    return {"Opis zdarzenia",
            "OpisZd",
            Value(PADR(options.get("OpisZd").text(), 30)),
            "@S17",
            [catalogue = std::move(catalogue)](Get& g) {
                if (!ALLTRIM(g.value().text()).empty()) return true;
                const Value args[] = {Value(catalogue)};
                // The catalogue is called by its routine name. If it is absent or nothing is
                // chosen, the result is not a filled text and the empty field is accepted as it
                // is.
                const Value chosen = shell::call_if_present("TRESC_", std::span<const Value>(args));
                if (chosen.is_text() && !chosen.text().empty()) {
                    // Cut and padded to 30, so the value keeps the length the field was opened
                    // with.
                    g.set_value(Value(PADR(LEFT(chosen.text(), 30), 30)));
                    g.display();
                }
                return true;
            },
            {}};
}

OptionField column_option(const Record& options, bool flat_rate) {
    if (!flat_rate)
        return {"Domyślna kolumna księgi (7,8)",        "KolRej", Value(ALLTRIM(options.get("KolRej").text())), "9",
                [](Get& g) { return one_of(g, "78"); }, {}};
    return {"Domyślna kol. ewid. (5,6,7,8,9,10,11,12,13)",
            "KolRej",
            Value(PADL(ALLTRIM(options.get("KolRej").text()), 2)),
            "99",
            [](Get& g) {
                // " 7" and "13" pass; a blank field counts as 0 and is refused.
                const int64_t n = VAL(g.value().text()).to_int();
                return n >= 5 && n <= 13;
            },
            [](Get&) {
                const Value legend = shell::call_if_present("TAB_RYCZINFO");
                if (legend.is_text()) status(legend.text());
                return true;
            }};
}

OptionField marks_option(const Record& options, int width) {
    return {"Oznaczenie dot. dostawy i świadczenia usług",
            "Oznaczenie",
            Value(PADR(options.get("Oznaczenie").text(), width)),
            "@S15",
            {},
            [width](Get& g) {
                // The work is done on arrival and false is returned, so the cursor never stops
                // here and the text changes through the list alone.
                std::string chosen = ALLTRIM(g.value().text());
                multi_choice(" Oznaczenie dotyczące dostawy i świadczenia usług ", gtu_items(), chosen);
                g.set_value(Value(PADR(LEFT(chosen, width), width)));
                g.display();
                return false;
            }};
}

OptionField procedures_option(const Record& options) {
    return {"Oznaczenia dot. procedur",
            "Procedura",
            Value(PADR(options.get("Procedura").text(), 32)),
            "@S15",
            {},
            [](Get& g) {
                std::string chosen = ALLTRIM(g.value().text());
                multi_choice("Oznaczenia dotyczące procedur", procedure_items(false), chosen);
                g.set_value(Value(PADR(LEFT(chosen, 32), 32)));
                g.display();
                return false;
            }};
}

OptionField document_kind_option(const Record& options) {
    return {"Rodzaj dowodu sprzedaży",
            "RodzDow",
            Value(PADR(options.get("RodzDow").text(), 6)),
            "@!",
            [](Get& g) {
                const std::string v = ALLTRIM(g.value().text());
                return v.empty() || v == "RO" || v == "WEW" || v == "FP";
            },
            {}};
}

OptionField purchase_rate_option(const Record& options) {
    // The position in the list plus one is the stored code. The entries are padded to three
    // characters because they are compared whole with the field's text; "8%" without the blank
    // would not be found.
    static const std::vector<std::string> rates = {"23%", "8% ", "5% ", "0% "};
    const int64_t held = VAL(options.get("DomVat").text()).to_int();
    // A held "3" gives slot 2, shown as "5% "; an empty or out-of-range value falls back to slot
    // 0, "23%".
    const size_t slot = held >= 1 && held <= 4 ? static_cast<size_t>(held - 1) : 0;
    // The list opens as the field is reached; the field itself is passed.
    OptionField f{"Domyślna stawka VAT", "DomVat", Value(rates[slot]), "XXX", {}, [](Get& g) {
                      const auto at = std::find(rates.begin(), rates.end(), g.value().text());
                      const int n = shell::MENUEX(g.row(), g.col(), rates,
                                                  at == rates.end() ? 1 : static_cast<int>(at - rates.begin()) + 1);
                      // The menu counts from 1, and a result of 0 or less leaves the rate
                      // unchanged.
                      if (n > 0) g.set_value(Value(rates[static_cast<size_t>(n - 1)]));
                      g.display();
                      return false;
                  }};
    f.stored = [](const Value& v) {
        // The way back from the shown rate: "5% " is found at index 2 and stored as "3".
        const auto at = std::find(rates.begin(), rates.end(), v.text());
        return std::to_string(at == rates.end() ? 1 : at - rates.begin() + 1);
    };
    return f;
}

bool options_box(std::vector<OptionField>& fields, Record& options, bool flat_rate) {
    Screen& s = current();
    // Centres the box on the screen but not above row 3. Seven fields give top 8 and bottom 18:
    // the fields take rows 9 to 15, row 16 stays blank and the closing label stands on row 17.
    const int top = std::max(3, 12 - static_cast<int>(fields.size()) / 2 - 1);
    const int bottom = top + static_cast<int>(fields.size()) + 3;
    shell::ScopedRegion saved(top, 4, bottom, 76);
    shell::ScopedColour old(shell::COLDLG());
    s.box(top, 4, bottom, 76, std::string(kBoxSingle) + " ");
    GetList gets;
    for (size_t i = 0; i < fields.size(); ++i) {
        OptionField& f = fields[i];
        const int row = top + 1 + static_cast<int>(i);
        shell::say(row, 6, f.label);
        Get& g = gets.add(row, 58, f.value, f.picture);
        // The hooks are optional; an empty function is not handed to the field, since calling one
        // would throw.
        if (f.valid) g.valid(f.valid);
        if (f.when) g.when(f.when);
    }
    shell::CENTER(bottom - 1, " Zamknij ");
    const ReadResult res = shell::READ_(gets);
    old.restore();
    saved.restore();
    status("");
    // Up to here the edits live in `fields` alone, so leaving now keeps the record untouched.
    if (res.escaped) return false;
    for (const OptionField& f : fields) {
        std::string v = f.stored            ? f.stored(f.value)
                        : f.key == "OpisZd" ? RTRIM(f.value.text())
                                            : ALLTRIM(f.value.text());
        // The general trimming above has removed the leading blank, so "7" becomes " 7" again
        // while "13" stays as it is.
        if (f.key == "KolRej" && flat_rate) v = PADL(v, 2);
        options.set(f.key, Value(v));
    }
    return true;
}

}  // namespace tvx::ledger::ui
