// The declaration mapping steps every stored-form mapper shares.
#include "xmlprint/stored_forms.h"

#include "base/box_name.h"
#include "base/xbase.h"
#include "data/tax_office_codes.h"
#include "edecl/xml_values.h"

namespace tvx::xmlprint {

namespace {

// Holds the steps that write header values, person kind and numbered boxes into a mapper's output
// record. Each step adds keys to the record it is given, replacing a key already there, so the
// order of calls decides which value stays. Choices become separate "1"/"0" keys through one
// shared routine.
std::string box(int n) { return box_name("P_", n); }
const char* tick(bool on) { return on ? "1" : "0"; }

}  // namespace

void map_boxes(Record& out, const Record& boxes, std::span<const BoxRun> runs) {
    // Both ends of a run are included: first 30 and last 32 fill three boxes. A run whose first
    // exceeds its last writes nothing.
    for (const BoxRun& run : runs)
        for (int n = run.first; n <= run.last; ++n) {
            const std::string key = box(n);
            const Value& element = boxes.get(key);
            const bool present = boxes.has(key);
            switch (run.kind) {
                case BoxKind::Number: out.set(key, edecl::SXML2NUM(element)); break;
                case BoxKind::Text: out.set(key, Value(present ? element.text() : std::string())); break;
                case BoxKind::TextZero: out.set(key, Value(present ? element.text() : std::string("0"))); break;
                // Writes only P_n_1 and P_n_2; the plain P_n key is not set.
                case BoxKind::Pair: set_pair(out, n, element); break;
                case BoxKind::Mark: out.set(key, Value(tick(ALLTRIM(element.text()) == "1"))); break;
                case BoxKind::MarkOne: out.set(key + "_1", Value(tick(ALLTRIM(element.text()) == "1"))); break;
            }
        }
}

Record declaration_header(const Record& header, const Value& reference, int office, int purpose) {
    Record out;
    out.set("P_2", Value(reference.is_text() ? reference.text() : std::string()));
    const std::string code = ALLTRIM(header.get("KodUrzedu").text());
    out.set(box(office), Value(code.empty() ? std::string() : data::KODUS2NAZWA(code)));
    set_pair(out, purpose, header.get("CelZlozenia"));
    return out;
}

bool is_natural(const Record& subject) {
    // Without the flag, as when the subject is absent, the answer is natural.
    return !subject.has("lOsobaFizyczna") || subject.get("lOsobaFizyczna").logical();
}

void set_person_kind(Record& out, int n, bool natural) {
    out.set(box(n) + "_1", Value(tick(!natural)));
    out.set(box(n) + "_2", Value(tick(natural)));
}

void set_pair(Record& out, int n, const Value& value, int choices) {
    // Trimmed text is compared exactly: " 2 " ticks the second key, while "02" or a value that is
    // not text leaves all of them "0".
    const std::string chosen = value.is_text() ? ALLTRIM(value.text()) : std::string();
    for (int k = 1; k <= choices; ++k)
        out.set(box(n) + "_" + std::to_string(k), Value(tick(chosen == std::to_string(k))));
}

}  // namespace tvx::xmlprint
