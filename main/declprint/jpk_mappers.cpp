// The JPK_V7 (1) and (2) mappers: the JPK data hash of the run turned into
// the one form field hash the header-only or declaration form and the
// registers form all print from.
#include <algorithm>
#include <array>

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

Decimal number(const Value& v);
Decimal number(const Record& r, std::string_view key) { return number(r.get(key)); }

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

// A register's row is rebuilt for every row of a month's registers: the
// keys it adds are made once, and the row takes room for them at once, so
// each key is found through the row's index, not by a walk over its keys.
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
    static constexpr size_t kRoom = 48;  // the keys of a form's row, with room to spare
};
const RowKeys& row_keys() {
    static const RowKeys keys;
    return keys;
}

Decimal number(const Value& v) {
    if (v.is_number()) return v.number();
    return v.is_text() ? VAL(v.text()) : Decimal();
}

// Where the keys a form's row is made with were found in the row before.
// The rows of one set of keys (packed_rows below) hold each key at the same
// place and look their keys up in the same order, so a row after the first
// of them finds each key where the one before had it, without a search.
class Places {
public:
    // A row of other keys than the one before: every place is found again.
    void forget() {
        m_at.clear();
        m_next = 0;
    }
    // The next row of the same keys.
    void rewind() { m_next = 0; }

    // The value under the key, added (nil) when the row has none.
    Value& at(Record& row, const std::string& key) {
        const size_t slot = m_next++;
        if (slot < m_at.size() && m_at[slot] < row.size()) {
            auto it = row.begin() + static_cast<long>(m_at[slot]);
            if (it->first == key) return it->second;
        }
        Value& v = row[key];
        remember(slot, place_of(row, &v));
        return v;
    }
    // The value under the key, nil when the row has none.
    const Value& get(const Record& row, std::string_view key) {
        const size_t slot = m_next++;
        if (slot < m_at.size()) {
            if (m_at[slot] == kAbsent) return row.get(key);  // nil, as before: the keys are the same
            if (m_at[slot] < row.size() && row.at(m_at[slot]).first == key) return row.at(m_at[slot]).second;
        }
        const Value& v = row.get(key);
        remember(slot, row.has(key) ? place_of(row, &v) : kAbsent);
        return v;
    }

private:
    static constexpr size_t kAbsent = static_cast<size_t>(-1);
    static size_t place_of(const Record& row, const Value* v) {
        for (size_t i = 0; i < row.size(); ++i)
            if (&row.at(i).second == v) return i;
        return kAbsent;
    }
    void remember(size_t slot, size_t at) {
        if (m_at.size() <= slot) m_at.resize(slot + 1, kAbsent);
        m_at[slot] = at;
    }
    std::vector<size_t> m_at;  // by the order the keys are looked up in
    size_t m_next = 0;
};

// The row's value under the key as a number, 0 when absent.
void amount(Record& row, Places& places, const std::string& key) {
    Value& v = places.at(row, key);
    if (!v.is_number()) v = Value(number(v));
}

// The row's value under the key as a date text.
void date_field(Record& row, Places& places, const std::string& key) {
    Value& v = places.at(row, key);
    v = Value(date_text(v));
}

// The row's logical under the key as "1" or "0".
void tick_field(Record& row, Places& places, const std::string& key) {
    Value& v = places.at(row, key);
    v = Value(tick(v.logical()));
}

// The row of the form made over the run's row, which `row` holds on entry
// (packed_rows below).  Which keys it adds depends only on the keys the
// run's row has, never on their values, and each row looks its keys up in
// the same order.
void sale(Record& row, Places& places, size_t lp, const Edition& e) {
    const RowKeys& keys = row_keys();
    places.at(row, keys.lp_sale) = Value(static_cast<long long>(lp));
    Value& procedure = places.at(row, keys.procedure);
    if (places.get(row, "MPP").logical()) procedure = Value(procedure.text() + " MPP");
    else if (!procedure.is_text()) procedure = Value(std::string());
    tick_field(row, places, keys.base_correction);
    if (e.second)
        for (const std::string& key : keys.payment_dates) date_field(row, places, key);
    date_field(row, places, keys.issued);
    for (const std::string& key : keys.sale_amounts) amount(row, places, key);
    amount(row, places, keys.sale_margin);
    // The declaration numbers the register's boxes 36 to 39 as 33 to 36, and
    // the reverse-charge tax as 32; every old value is read first.
    std::array<Decimal, 5> moved;
    for (size_t i = 0; i < moved.size(); ++i) moved[i] = number(places.get(row, keys.sale_moved_from[i]));
    for (size_t i = 0; i < moved.size(); ++i) places.at(row, keys.sale_moved[i]) = Value(moved[i]);
    date_field(row, places, keys.sold);
    places.at(row, keys.sum) = Value(jpk_v7_sum_flag(row));
}

void purchase(Record& row, Places& places, size_t lp, const Edition& e) {
    const RowKeys& keys = row_keys();
    places.at(row, keys.lp_purchase) = Value(static_cast<long long>(lp));
    date_field(row, places, keys.bought);
    Value& document = places.at(row, keys.document);
    if (!document.is_text()) document = Value(std::string());
    tick_field(row, places, keys.imp);
    if (!e.second) tick_field(row, places, keys.mpp);
    std::array<Decimal, 8> moved;
    for (size_t i = 0; i < moved.size(); ++i) moved[i] = number(places.get(row, keys.purchase_moved_from[i]));
    for (size_t i = 0; i < moved.size(); ++i) places.at(row, keys.purchase_moved[i]) = Value(moved[i]);
    amount(row, places, keys.purchase_margin);
    date_field(row, places, keys.received);
}

bool same_keys(const Record& a, const Record& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a.at(i).first != b.at(i).first) return false;
    return true;
}

// A register's rows of the form, packed as they are made.
std::vector<PackedRecord> packed_rows(const List& in, const Edition& e,
                                      void (*map)(Record&, Places&, size_t, const Edition&)) {
    std::vector<PackedRecord> out;
    out.reserve(in.size());
    // One row made again for each of the register's.  A run's row of the
    // keys of the one before it (as a register's rows mostly are) gives a
    // form's row of the same keys in the same order: its values are put over
    // the last row's, and the keys the form added are emptied for it, so no
    // key is added, nor the row's index rebuilt, row after row.
    Record row;
    row.reserve(RowKeys::kRoom);
    Places places;
    const Record* last = nullptr;
    for (const Value& v : in) {
        if (!v.is_record()) continue;
        const Record& r = v.record();
        if (last != nullptr && same_keys(*last, r)) {
            auto at = row.begin();
            for (const auto& item : r) (at++)->second = item.second;
            for (; at != row.end(); ++at) at->second = Value();
            places.rewind();
        } else {
            row = r;
            places.forget();
        }
        last = &r;
        map(row, places, out.size() + 1, e);
        out.emplace_back(row);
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
    if (ALLTRIM(row.get("TypDokumentu").text()) == "FP") return 0;
    if (row.get("Procedura").text().find("MR_UZ") == std::string::npos) return 1;
    for (const char* key : {"K_10", "K_11", "K_12", "K_13", "K_14", "K_15", "K_17", "K_19", "K_21", "K_22"})
        if (number(row, key) < Decimal(0)) return 0;
    return 1;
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
