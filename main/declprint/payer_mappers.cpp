// The mappers of the payer's returns PIT-4R and PIT-8AR: the header from the
// payer's working values, then the steps of the edition's table.
#include <cstdio>

#include "base/box_name.h"
#include "base/xbase.h"
#include "data/tax_office_codes.h"
#include "declprint/declprint.h"
#include "declprint/payer_forms.h"

namespace tvx::declprint {

namespace {

// Turns a payer's working values into the boxes of one printed return. At registration each table
// entry gets its own mapper, and all of them run map_payer_form. That function writes the header
// boxes in one of two layouts, then carries out the entry's steps in table order. Any working
// value asked for through need and not found ends the mapping with an error naming it, so no
// partial record comes back.
const char* tick(bool on) { return on ? "1" : "0"; }

std::string box(int n) { return box_name("P_", n); }

// The value of a working value the mapper cannot do without.
Result<Value> need(const Record& in, std::string_view name, std::string_view mapper) {
    // Only absence is an error: a name that is present with an empty value passes and may print as
    // an empty box.
    if (!in.has(name)) return missing_value(name, mapper);
    return in.get(name);
}

Result<Record> map_payer_form(const PayerForm& form, const Record& in) {
    Record out;
    const std::string_view m = form.mapper;
    // A form without a header returns an empty record before any working value is read, and its
    // steps are not run either.
    if (form.header == FormHeader::None) return out;
    const Value nip = TRY(need(in, "P1", m));
    const Value year = TRY(need(in, "P4R", m));
    const Value office = TRY(need(in, "P6K", m));
    const Value name = TRY(need(in, "P8", m));
    const bool company = TRY(need(in, "SPOLKA_", m)).logical();
    // Anything but "D" after trimming, an empty value included, ticks P_6_2.
    const bool declaration = ALLTRIM(TRY(need(in, "ZDEKLKOR", m)).text()) == "D";
    out.set("P_1", nip);
    out.set("P_2", Value(""));
    out.set("P_4", Value(ALLTRIM(year.text())));
    const std::string code = ALLTRIM(office.text());
    // An empty office code gives an empty box without a lookup.
    out.set("P_5", Value(code.empty() ? std::string() : data::KODUS2NAZWA(code)));
    out.set("P_6_1", Value(tick(declaration)));
    out.set("P_6_2", Value(tick(!declaration)));
    if (form.header == FormHeader::H13) {
        const Value kind_value = TRY(need(in, "RODZAJ_KOREKTY", m));
        // The kind may come as a number or as text; both become text first, so 1 and " 1 " mean
        // the same.
        const std::string kind_text =
            kind_value.is_number() ? kind_value.number().to_string() : ALLTRIM(kind_value.text());
        // Any other value becomes 0, which leaves both P_7 boxes at "0".
        const int kind = kind_text == "1" ? 1 : kind_text == "2" ? 2 : 0;
        out.set("P_7_1", Value(tick(kind == 1)));
        out.set("P_7_2", Value(tick(kind == 2)));
        out.set("P_8_1", Value(tick(company)));
        out.set("P_8_2", Value(tick(!company)));
        out.set("P_9", Value(ALLTRIM(name.text())));
    } else {
        out.set("P_7_1", Value(tick(company)));
        out.set("P_7_2", Value(tick(!company)));
        out.set("P_8", Value(ALLTRIM(name.text())));
    }
    for (const FormStep& s : form.steps) {
        switch (s.kind) {
            case StepKind::Row:
                for (int i = 0; i < s.count; ++i) {
                    char cell[16];
                    // The row text is a view that need not end in a zero byte, hence the explicit
                    // length. Row "5" with month 3 and count 2 reads Z503 and Z504 into P_<first>
                    // and the box after it.
                    std::snprintf(cell, sizeof cell, "Z%.*s%02d", static_cast<int>(s.row.size()), s.row.data(),
                                  s.month + i);
                    out.set(box(s.first + i), TRY(need(in, cell, m)));
                }
                break;
            case StepKind::Zero:
                // These boxes hold a number, while the check boxes of the next case hold the text
                // "0".
                for (int i = 0; i < s.count; ++i) out.set(box(s.first + i), Value(Decimal(0)));
                break;
            case StepKind::Off:
                for (int i = 0; i < s.count; ++i) out.set(box(s.first + i), Value("0"));
                break;
            case StepKind::Marks: {
                const Value marks = TRY(need(in, "APIT48COVID", m));
                for (int i = 0; i < s.count; ++i) {
                    // A value that is not a list, or a list shorter than count, leaves the
                    // remaining marks off: 3 entries with count 12 give nine boxes of "0".
                    const bool on = marks.is_list() && static_cast<size_t>(i) < marks.list().size() &&
                                    marks.list()[static_cast<size_t>(i)].logical();
                    out.set(box(s.first + i), Value(tick(on)));
                }
                break;
            }
            case StepKind::Pair:
                out.set(box(s.first) + "_1", Value(std::string(s.a)));
                out.set(box(s.first) + "_2", Value(std::string(s.b)));
                break;
            case StepKind::Blank: out.set(box(s.first), Value("")); break;
        }
    }
    return out;
}

}  // namespace

void register_payer_mappers() {
    // The lambda keeps a reference to the table entry, so the table behind payer_forms must
    // outlive the registered mappers.
    for (const PayerForm& form : payer_forms())
        register_mapper(form.mapper, [&form](const Record& in) { return map_payer_form(form, in); });
}

}  // namespace tvx::declprint
