// The JPK_V7 (1) and (2) mappers: the JPK data hash of the run turned into
// the one form field hash the header-only or declaration form and the
// registers form all print from.
#include <algorithm>
#include <array>
#include <cassert>
#include <optional>

#include "base/box_name.h"
#include "base/xbase.h"
#include "data/tax_office_codes.h"
#include "declprint/declprint.h"
#include "declprint/jpk_forms.h"
#include "edecl/xml_values.h"

namespace tvx::declprint {

namespace {

const char* tick(bool on) { return on ? "1" : "0"; }

// A date of the hash or a row as "YYYY-MM-DD": a date value, or a text as
// held; "" for an empty or absent one.
std::string date_text(const Value& v) {
    if (v.is_date()) return edecl::DATE2STRXML(v.date());
    if (v.is_datetime()) return edecl::DATE2STRXML(v.datetime().date());
    return v.is_text() ? ALLTRIM(v.text()) : std::string();
}

struct Edition {
    std::string_view mapper;
    std::string_view variant, quarterly_variant, monthly_variant;
    bool second;  // (2): boxes 540, 560, 660 and the payment dates of corrections
};

constexpr Edition kEditions[] = {
    {"DANEDEK_JPKV7W1", "1", "15", "21", false},
    {"DANEDEK_JPKV7W2", "2", "16", "22", true},
};

// The hash's values the mapper cannot do without.
class Input {
public:
    Input(const Record& in, std::string_view mapper) : m_in(in), m_mapper(mapper) {}
    Result<Value> operator()(std::string_view key) const {
        if (!m_in.has(key)) return missing_value(key, m_mapper);
        return m_in.get(key);
    }
    // The value itself, for the registers' lists, which are not copied.
    Result<const Value*> ref(std::string_view key) const {
        if (!m_in.has(key)) return missing_value(key, m_mapper);
        return &m_in.get(key);
    }

private:
    const Record& m_in;
    std::string_view m_mapper;
};

Status declaration_keys(Record& out, const Record& d, const Edition& e) {
    const Input need(d, e.mapper);
    for (int n = 10; n <= 54; ++n) {
        const std::string key = box_name("P_", n);
        out.set(key, TRY(need(key)));
    }
    static constexpr std::string_view kMarks1[] = {"P_55", "P_56", "P_57", "P_58", "P_59"};
    static constexpr std::string_view kMarks2[] = {"P_540", "P_55", "P_56", "P_560", "P_57", "P_58", "P_59"};
    static constexpr std::string_view kFlags1[] = {"P_63", "P_64", "P_65", "P_66", "P_67"};
    static constexpr std::string_view kFlags2[] = {"P_63", "P_64", "P_65", "P_66", "P_660", "P_67"};
    auto ticks = [&](std::span<const std::string_view> keys) -> Status {
        for (std::string_view key : keys) out.set(std::string(key), Value(tick(TRY(need(key)).logical())));
        return {};
    };
    TRYV(ticks(e.second ? std::span<const std::string_view>(kMarks2) : kMarks1));
    for (std::string_view key : {"P_60", "P_61", "P_62"}) out.set(std::string(key), TRY(need(key)));
    TRYV(ticks(e.second ? std::span<const std::string_view>(kFlags2) : kFlags1));
    for (std::string_view key : {"P_68", "P_69"}) out.set(std::string(key), TRY(need(key)));
    const std::string justification = ALLTRIM(d.get("ORDZU").text());
    out.set("P_ORDZU", Value(d.get("Korekta").logical() ? justification : std::string()));
    return {};
}

// The keys of the form's rows that the run's rows may lack, made once.
struct RowKeys {
    std::vector<std::string> sale_amounts = box_names("K_", 10, 31);
    std::vector<std::string> sale_moved = box_names("K_", 32, 36);
    std::vector<std::string> sale_moved_from = {"K_32V", "K_36", "K_37", "K_38", "K_39"};
    std::vector<std::string> purchase_moved = box_names("K_", 40, 47);
    std::vector<std::string> purchase_moved_from = box_names("K_", 43, 50);
    std::vector<std::string> payment_dates = {"TerminPlatnosci", "DataZaplaty"};
    std::string lp_sale = "LpSprzedazy", procedure = "Procedura", base_correction = "KorektaPodstawyOpodt",
                issued = "DataWystawienia", sale_margin = "SprzedazVAT_Marza", sold = "DataSprzedazy", sum = "Sumuj";
    std::string lp_purchase = "LpZakupu", bought = "DataZakupu", document = "DokumentZakupu", imp = "IMP", mpp = "MPP",
                purchase_margin = "ZakupVAT_Marza", received = "DataWplywu";
};
const RowKeys& row_keys() {
    static const RowKeys keys;
    return keys;
}

Decimal number(const Value& v) {
    if (v.is_number()) return v.number();
    return v.is_text() ? VAL(v.text()) : Decimal();
}

// What jpk_v7_sum_flag reads of a row, in the order value_of(i) gives it.
constexpr std::array<std::string_view, 12> kSumKeys = {"TypDokumentu", "Procedura", "K_10", "K_11", "K_12", "K_13",
                                                       "K_14",         "K_15",      "K_17", "K_19", "K_21", "K_22"};
template <class ValueOf>
int sum_flag(const ValueOf& value_of) {
    if (ALLTRIM(value_of(0).text()) == "FP") return 0;
    if (value_of(1).text().find("MR_UZ") == std::string::npos) return 1;
    for (size_t i = 2; i < kSumKeys.size(); ++i)
        if (number(value_of(i)) < Decimal(0)) return 0;
    return 1;
}

// How a form's row makes its value under a key of the run's row's value.
enum class Make : uint8_t {
    Copy,       // the value as it is
    Lp,         // the row's number in its register
    Procedure,  // a text ("" for none), " MPP" added when the run's row has "MPP" set
    Tick,       // the logical as "1" or "0"
    Date,       // as a date text
    Number,     // as a number, 0 when absent
    Text,       // the text, "" for anything else
    Sum,        // jpk_v7_sum_flag of the form's row
};

// The form's row of a run's row of certain keys: its keys in order, each
// with the value of the run's row it is made from and how.  Which keys it
// has depends only on the keys of the run's row, never on their values, so
// the rows of a register with the keys of the row before (as they mostly
// are) are made and packed by the plan of that row, no key looked for
// again.
class RowPlan {
public:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The plan for rows of the keys of `first` (which outlives it).
    void start(const Record& first) {
        m_first = &first;
        m_fields.clear();
        for (size_t i = 0; i < first.size(); ++i) m_fields.push_back(Field(first.at(i).first, Make::Copy, i));
    }
    // The form's row has the key, its value made of the run's row's value
    // under `from` (the key itself by default; absent: nil).  Each key is
    // made once, of a value no key made before it changed, so every value
    // is made of the run's row itself.
    void make(std::string_view key, Make make) { make_from(key, make, key); }
    void make_from(std::string_view key, Make make, std::string_view from) {
        const size_t at = field(key);
        assert(at == kNone || m_fields[at].make == Make::Copy);
        const size_t source = field(from);
        assert(source == kNone || m_fields[source].make == Make::Copy);
        Field f(key, make, source == kNone ? kNone : m_fields[source].from);
        if (make == Make::Procedure) f.mpp = in_place(row_keys().mpp);
        if (at == kNone) m_fields.push_back(f);
        else m_fields[at] = f;
    }
    // Ready for packing once every key is made.  A value made of none of
    // the run's row's (a box the row lacks) is the same in every row: it is
    // made and packed here once.
    void finish() {
        m_made.assign(m_fields.size(), Value());
        m_values.assign(m_fields.size(), nullptr);
        for (size_t i = 0; i < m_fields.size(); ++i) {
            Field& f = m_fields[i];
            if (f.from != kNone || f.make == Make::Lp || f.make == Make::Procedure || f.make == Make::Sum) continue;
            m_values[i] = &value(f, *m_first, 0, m_made[i]);
            f.same.emplace(f.key, *m_values[i]);
        }
        for (size_t i = 0; i < kSumKeys.size(); ++i) m_sum_keys[i] = field(kSumKeys[i]);
    }

    // Whether `r` has the plan's keys in the plan's order.
    bool fits(const Record& r) const {
        if (m_first == nullptr || r.size() != m_first->size()) return false;
        for (size_t i = 0; i < r.size(); ++i)
            if (r.at(i).first != m_first->at(i).first) return false;
        return true;
    }

    // The form's row of `r` (which fits), numbered `lp`, packed.
    PackedRecord pack(const Record& r, size_t lp) {
        for (size_t i = 0; i < m_fields.size(); ++i)
            if (!m_fields[i].same) m_values[i] = &value(m_fields[i], r, lp, m_made[i]);
        for (size_t i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].make != Make::Sum) continue;
            m_made[i] = Value(sum_flag(
                [this](size_t k) -> const Value& { return m_sum_keys[k] == kNone ? kNil : *m_values[m_sum_keys[k]]; }));
        }
        m_bytes.clear();
        PackedRecord::Appender out(m_bytes, m_fields.size());
        for (const Field& f : m_fields) {
            if (f.same) out.add(*f.same);
            else out.add_value(f.packed, *m_values[&f - m_fields.data()]);
        }
        return PackedRecord::of_bytes(m_bytes);
    }

private:
    struct Field {
        Field(std::string_view k, Make m, size_t f) : key(k), packed(k), make(m), from(f) {}
        std::string_view key;  // the run's row's or row_keys()'
        PackedRecord::Key packed;
        Make make;
        size_t from;                             // the run's row's place of the value, kNone for none
        size_t mpp = kNone;                      // Procedure: the run's row's place of "MPP"
        std::optional<PackedRecord::Item> same;  // with its value, when every row has the same
        std::optional<int32_t> day;              // Date: the day `made` holds the text of
    };
    static inline const Value kNil;

    size_t field(std::string_view key) const {
        for (size_t i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].key == key) return i;
        return kNone;
    }
    size_t in_place(std::string_view key) const {
        const size_t at = field(key);
        return at == kNone || m_fields[at].make != Make::Copy ? kNone : m_fields[at].from;
    }
    // The value of the form's row under the field's key, in `made` unless
    // it is the run's row's own.
    static const Value& value(Field& f, const Record& r, size_t lp, Value& made) {
        const Value& in = f.from == kNone ? kNil : r.at(f.from).second;
        switch (f.make) {
            case Make::Copy: return in;
            case Make::Lp: made = Value(static_cast<long long>(lp)); return made;
            case Make::Procedure:
                if (f.mpp != kNone && r.at(f.mpp).second.logical()) made.assign_text(in.text() + " MPP");
                else if (in.is_text()) return in;
                else made.assign_text("");
                return made;
            case Make::Tick: made.assign_text(tick(in.logical())); return made;
            case Make::Date:
                // The rows of a register mostly share their dates: the text
                // of the day the row before had is kept.
                if (!in.is_date()) f.day.reset();
                else if (f.day == in.date().julian()) return made;
                else f.day = in.date().julian();
                made.assign_text(date_text(in));
                return made;
            case Make::Number:
                if (in.is_number()) return in;
                made = Value(number(in));
                return made;
            case Make::Text:
                if (in.is_text()) return in;
                made.assign_text("");
                return made;
            case Make::Sum: return made;  // made after the others
        }
        return made;
    }

    const Record* m_first = nullptr;
    std::vector<Field> m_fields;
    std::vector<Value> m_made;           // a field's value made anew, its room kept row after row
    std::vector<const Value*> m_values;  // each field's value of the row being packed
    std::array<size_t, kSumKeys.size()> m_sum_keys{};
    std::string m_bytes;
};

// The keys a sale's row of the form adds to the run's and how each is made.
void sale(RowPlan& plan, const Edition& e) {
    const RowKeys& keys = row_keys();
    plan.make(keys.lp_sale, Make::Lp);
    plan.make(keys.procedure, Make::Procedure);
    plan.make(keys.base_correction, Make::Tick);
    if (e.second)
        for (const std::string& key : keys.payment_dates) plan.make(key, Make::Date);
    plan.make(keys.issued, Make::Date);
    for (const std::string& key : keys.sale_amounts) plan.make(key, Make::Number);
    plan.make(keys.sale_margin, Make::Number);
    // The declaration numbers the register's boxes 36 to 39 as 33 to 36, and
    // the reverse-charge tax as 32, each of the run's row's own value.
    for (size_t i = 0; i < keys.sale_moved.size(); ++i)
        plan.make_from(keys.sale_moved[i], Make::Number, keys.sale_moved_from[i]);
    plan.make(keys.sold, Make::Date);
    plan.make(keys.sum, Make::Sum);
}

void purchase(RowPlan& plan, const Edition& e) {
    const RowKeys& keys = row_keys();
    plan.make(keys.lp_purchase, Make::Lp);
    plan.make(keys.bought, Make::Date);
    plan.make(keys.document, Make::Text);
    plan.make(keys.imp, Make::Tick);
    if (!e.second) plan.make(keys.mpp, Make::Tick);
    for (size_t i = 0; i < keys.purchase_moved.size(); ++i)
        plan.make_from(keys.purchase_moved[i], Make::Number, keys.purchase_moved_from[i]);
    plan.make(keys.purchase_margin, Make::Number);
    plan.make(keys.received, Make::Date);
}

// A register's rows of the form, packed straight from the run's rows: a
// row of other keys than the one before makes the plan again.
std::vector<PackedRecord> packed_rows(const List& in, const Edition& e, void (*form_keys)(RowPlan&, const Edition&)) {
    std::vector<PackedRecord> out;
    out.reserve(in.size());
    RowPlan plan;
    for (const Value& v : in) {
        if (!v.is_record()) continue;
        const Record& r = v.record();
        if (!plan.fits(r)) {
            plan.start(r);
            form_keys(plan, e);
            plan.finish();
        }
        out.push_back(plan.pack(r, out.size() + 1));
    }
    return out;
}

Result<PackedForm> map_jpk_v7(const Edition& e, const Record& in) {
    const Input need(in, e.mapper);
    const bool quarterly = TRY(need("Kwartalnie")).logical();
    const bool company = TRY(need("Spolka")).logical();
    const bool declaration = TRY(need("Deklaracja")).logical();
    const bool registers = TRY(need("Rejestry")).logical();
    Record out;
    const std::string kind = quarterly ? "K" : "M";
    out.set("KodFormularza", Value("JPK_V7" + kind));
    out.set("WariantFormularza", Value(e.variant));
    out.set("KodFormularzaDekl", Value("VAT-7" + kind));
    out.set("WariantFormularzaDekl", Value(quarterly ? e.quarterly_variant : e.monthly_variant));
    // The title names the file and its declaration by their system codes,
    // as a stored file's header does.
    const std::string file_code = "JPK_V7" + kind + " (" + std::string(e.variant) + ")";
    out.set("Tytul", Value(declaration ? file_code + " / " + (quarterly ? "VAT-7K" : "VAT-7") + " (" +
                                             out.get("WariantFormularzaDekl").text() + ")"
                                       : file_code));
    for (const char* key : {"DataWytworzeniaJPK", "KodUrzedu", "Rok", "Miesiac", "NIP"}) out.set(key, TRY(need(key)));
    out.set("NazwaSystemu", Value("Talvorex"));
    out.set("Kwartal", quarterly ? TRY(need("Kwartal")) : Value(0));
    const std::string office = ALLTRIM(out.get("KodUrzedu").text());
    out.set("UrzadSkarbowy", Value(office.empty() ? std::string() : data::KODUS2NAZWA(office)));
    for (const char* key : {"NrRef", "Email", "Telefon"}) out.set(key, Value(""));
    const bool correction = TRY(need("Korekta")).logical();
    out.set("CelZlozenia1", Value(tick(!correction)));
    out.set("CelZlozenia2", Value(tick(correction)));
    out.set("PodmiotSpolka", Value(tick(company)));
    out.set("PodmiotOsoba", Value(tick(!company)));
    if (company) {
        const Value name = TRY(need("PelnaNazwa"));
        out.set("PodmiotNazwa", name);
        out.set("P_8_N", name);
        out.set("P_8_R", out.get("NIP"));
        for (const char* key : {"P_9_N", "P_9_I", "P_9_D"}) out.set(key, Value(""));
    } else {
        const std::string surname = TRY(need("Nazwisko")).text(), first = TRY(need("ImiePierwsze")).text();
        out.set("PodmiotNazwa", Value(surname + ", " + first));
        out.set("P_8_N", Value(""));
        out.set("P_8_R", Value(""));
        out.set("P_9_N", Value(surname));
        out.set("P_9_I", Value(first));
        out.set("P_9_D", Value(date_text(TRY(need("DataUrodzenia")))));
    }
    out.set("P_9_E", Value(""));
    out.set("P_9_T", Value(""));

    out.set("JestDeklaracja", Value(declaration));
    if (declaration) {
        const Value d = TRY(need("DekV7"));
        if (!d.is_record()) return missing_value("DekV7", e.mapper);
        TRYV(declaration_keys(out, d.record(), e));
    }
    PackedForm form;
    if (registers) {
        const List& sales_in = TRY(need.ref("sprzedaz"))->list();
        const List& purchases_in = TRY(need.ref("zakup"))->list();
        for (const char* key : {"Sprzedaz", "Zakup"}) out.set(key, Value(List{}));
        form.rows.emplace_back("Sprzedaz", packed_rows(sales_in, e, sale));
        form.rows.emplace_back("Zakup", packed_rows(purchases_in, e, purchase));
    }
    out.set("JestSprzedaz", Value(registers && !form.rows[0].second.empty()));
    out.set("JestZakup", Value(registers && !form.rows[1].second.empty()));
    form.hash = std::move(out);
    return form;
}

}  // namespace

int jpk_v7_sum_flag(const Record& row) {
    return sum_flag([&row](size_t i) -> const Value& { return row.get(kSumKeys[i]); });
}

std::string jpk_marks_text(const Record& row, std::span<const std::string_view> marks) {
    std::string out;
    for (std::string_view mark : marks) {
        const Value& v = row.get(mark);
        if (v.is_logical() ? v.logical() : ALLTRIM(v.text()) == "1") {
            out += mark;
            out += ' ';
        }
    }
    return out;
}

void register_jpk_mappers() {
    for (const Edition& e : kEditions)
        register_packed_mapper(e.mapper, [&e](const Record& in) { return map_jpk_v7(e, in); });
}

}  // namespace tvx::declprint
