// The mappers of the VAT returns VAT-7, VAT-7K, VAT-7D, VAT-8 and VAT-9M
// and of the VAT information printout: the header from the return's
// working values, then the steps of the edition's table.
#include "base/xbase.h"
#include "data/tax_office_codes.h"
#include "declprint/declprint.h"
#include "declprint/vat_forms.h"

namespace tvx::declprint {

namespace {

// Turns the working values of a VAT return into the keyed boxes of one printed form. Registration
// binds a function to each form of the table; when called, it writes the header the editions share
// and then carries out the form's steps in table order, each setting one key. The input is only
// read and a new record is built per call, so calls share nothing but the constant table. The
// first value that is absent ends the mapping with an error, so a half-filled record is not handed
// out.
const char* tick(bool on) { return on ? "1" : "0"; }

Result<Record> map_vat_form(const VatForm& form, const Record& in) {
    const std::string_view m = form.mapper;
    // Tells absent from blank: a name that is not in the record is an error, while an empty text
    // goes through.
    auto need = [&](std::string_view name) -> Result<Value> {
        if (!in.has(name)) return missing_value(name, m);
        return in.get(name);
    };
    // A value of another type is not an error here: it reads as "" in a text box and as 0 in an
    // amount.
    auto text = [](const Value& v) { return v.is_text() ? v.text() : std::string(); };
    auto number = [](const Value& v) { return v.is_number() ? v.number() : Decimal(0); };
    // The boxes are whole złoty on the forms that say so, rounded as the
    // return's boxes and the filed JPK_V7 are (a truncated 1234.99 would
    // print 1234 where the return says 1235).
    auto amount = [&](Decimal d) { return form.rounded ? d.round(0) : d; };

    Record out;
    out.set("P_1", TRY(need("P4")));
    out.set("P_2", Value(""));
    // Copied untrimmed, so a month or quarter held as " 3" prints with its blank.
    out.set("P_4", TRY(need("P5A")));
    out.set("P_5", TRY(need("P5B")));
    const std::string office = ALLTRIM(text(TRY(need("P6A"))));
    // A blank office code leaves the box empty and skips the lookup.
    out.set("P_6", Value(office.empty() ? std::string() : data::KODUS2NAZWA(office)));
    const bool correction = ALLTRIM(text(TRY(need("KORDEK")))) == "K";
    out.set("P_7_1", Value(tick(!correction)));
    out.set("P_7_2", Value(tick(correction)));
    const bool company = TRY(need("SPOLKA_")).logical();
    out.set("P_8_1", Value(tick(company)));
    out.set("P_8_2", Value(tick(!company)));
    out.set("P_9", Value(ALLTRIM(text(TRY(need("P8")))) + ",     " + ALLTRIM(text(TRY(need("P11"))))));

    for (const VatStep& s : form.steps) {
        const std::string key(s.key);
        switch (s.kind) {
            case VatStepKind::Amount: {
                Decimal d = number(TRY(need(s.a)));
                // The two parts are added before rounding: 10.40 and 10.40 give 20.80 and print
                // 21, where rounding each first would give 20.
                if (!s.b.empty()) d = d + number(TRY(need(s.b)));
                out.set(key, Value(amount(d)));
                break;
            }
            // A number, unlike the text "0" of Off: an amount of 0 is printed, an unticked box is
            // not.
            case VatStepKind::Zero: out.set(key, Value(Decimal(0))); break;
            case VatStepKind::Flag: out.set(key, Value(tick(ALLTRIM(text(TRY(need(s.a)))) == "T"))); break;
            case VatStepKind::Off: out.set(key, Value("0")); break;
            case VatStepKind::Positive: out.set(key, Value(tick(number(TRY(need(s.a))).sign() > 0))); break;
            case VatStepKind::Logical: out.set(key, Value(tick(TRY(need(s.a)).logical()))); break;
            case VatStepKind::AtLeastZero: {
                const Decimal d = number(TRY(need(s.a)));
                // With -5 the box gets 0; a positive amount is rounded like any other.
                out.set(key, Value(amount(d.sign() < 0 ? Decimal(0) : d)));
                break;
            }
            case VatStepKind::Choice: {
                const bool no = ALLTRIM(text(TRY(need(s.a)))) == "N";
                const bool second = key.back() == '2';
                // The key's last character tells which box of the pair this is. For "N", "_1"
                // compares true with false and gets "0", while "_2" gets "1"; any other value,
                // blank included, ticks "_1".
                out.set(key, Value(tick(no == second)));
                break;
            }
            case VatStepKind::Text: out.set(key, Value(text(TRY(need(s.a))))); break;
            case VatStepKind::Trim: out.set(key, Value(ALLTRIM(text(TRY(need(s.a)))))); break;
            // Looks the value up under the box's own key and copies it without rounding.
            case VatStepKind::Record: out.set(key, TRY(need(s.key))); break;
            case VatStepKind::Signer: out.set(key, s.a.empty() ? Value("") : Value(text(TRY(need(s.a))))); break;
        }
    }
    return out;
}

}  // namespace

void register_vat_mappers() {
    // The lambda keeps a reference to the table's entry, not a copy, so the table must live as
    // long as the mappers can be called.
    for (const VatForm& form : vat_forms())
        register_mapper(form.mapper, [&form](const Record& in) { return map_vat_form(form, in); });
}

}  // namespace tvx::declprint
