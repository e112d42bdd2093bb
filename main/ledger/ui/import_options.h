// The options box of the register imports (the SAF-T files and the
// document service): labelled entry fields in a frame with " Zamknij ",
// and the fields both imports offer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/value.h"

namespace tvx::screen {
class Get;
}

namespace tvx::ledger::ui {

struct OptionField {
    std::string label, key;
    Value value;
    std::string picture;
    std::function<bool(screen::Get&)> valid, when;
    // The option stored from the field's value, where the field shows it
    // in other words; empty: the value trimmed.
    std::function<std::string(const Value&)> stored;
};

// A T/N field; a one-letter field of `letters`.
OptionField yes_no_option(std::string label, std::string key, const Record& options);
OptionField letter_option(std::string label, std::string key, const std::string& value, std::string letters);
// "OpisZd": an empty field is offered the description catalogue of the
// kind ("S", "Z", "R"); Esc or a filled field keeps it.
OptionField description_option(const Record& options, std::string catalogue);
// "KolRej": the record's columns 5 to 13 with the rates legend on row 24,
// or the ledger's 7 and 8.
OptionField column_option(const Record& options, bool flat_rate);
// "Oznaczenie" (GTU marks, `width` wide), "Procedura" and "RodzDow" of a sale.
OptionField marks_option(const Record& options, int width);
OptionField procedures_option(const Record& options);
OptionField document_kind_option(const Record& options);
// "DomVat": 1 to 4 for 23, 8, 5 and 0 %, chosen from a menu and shown as
// the rate.
OptionField purchase_rate_option(const Record& options);

// The box: Esc leaves `options` as they were (false); otherwise each
// field's value is stored under its key, trimmed ("OpisZd" on the right
// only, a flat-rate "KolRej" two wide).
bool options_box(std::vector<OptionField>& fields, Record& options, bool flat_rate);

}  // namespace tvx::ledger::ui
