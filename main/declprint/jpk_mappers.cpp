// The JPK_V7 (1) and (2) mappers: the JPK data hash of the run turned into
// the one form field hash the header-only or declaration form and the
// registers form all print from.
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

Decimal number(const Record& r, std::string_view key) {
    const Value& v = r.get(key);
    if (v.is_number()) return v.number();
    return v.is_text() ? VAL(v.text()) : Decimal();
}

// The amounts of a row the form prints: the row's own, 0 when absent.
void amount(Record& row, const std::string& key) { row.set(key, Value(number(row, key))); }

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

Record sale(Record row, size_t lp, const Edition& e) {
    row.set("LpSprzedazy", Value(static_cast<long long>(lp)));
    std::string procedure = row.get("Procedura").text();
    if (row.get("MPP").logical()) procedure += " MPP";
    row.set("Procedura", Value(procedure));
    row.set("KorektaPodstawyOpodt", Value(tick(row.get("KorektaPodstawyOpodt").logical())));
    if (e.second)
        for (const char* key : {"TerminPlatnosci", "DataZaplaty"}) row.set(key, Value(date_text(row.get(key))));
    row.set("DataWystawienia", Value(date_text(row.get("DataWystawienia"))));
    for (int k = 10; k <= 31; ++k) amount(row, box_name("K_", k));
    amount(row, "SprzedazVAT_Marza");
    // The declaration numbers the register's boxes 36 to 39 as 33 to 36, and
    // the reverse-charge tax as 32; every old value is read first.
    const std::array<Decimal, 5> moved = {number(row, "K_32V"), number(row, "K_36"), number(row, "K_37"),
                                          number(row, "K_38"), number(row, "K_39")};
    for (size_t i = 0; i < moved.size(); ++i) row.set(box_name("K_", 32 + static_cast<int>(i)), Value(moved[i]));
    row.set("DataSprzedazy", Value(date_text(row.get("DataSprzedazy"))));
    row.set("Sumuj", Value(jpk_v7_sum_flag(row)));
    return row;
}

Record purchase(Record row, size_t lp, const Edition& e) {
    row.set("LpZakupu", Value(static_cast<long long>(lp)));
    row.set("DataZakupu", Value(date_text(row.get("DataZakupu"))));
    row.set("DokumentZakupu", Value(row.get("DokumentZakupu").is_text() ? row.get("DokumentZakupu").text() : ""));
    row.set("IMP", Value(tick(row.get("IMP").logical())));
    if (!e.second) row.set("MPP", Value(tick(row.get("MPP").logical())));
    const std::array<Decimal, 8> moved = {number(row, "K_43"), number(row, "K_44"), number(row, "K_45"),
                                          number(row, "K_46"), number(row, "K_47"), number(row, "K_48"),
                                          number(row, "K_49"), number(row, "K_50")};
    for (size_t i = 0; i < moved.size(); ++i) row.set(box_name("K_", 40 + static_cast<int>(i)), Value(moved[i]));
    amount(row, "ZakupVAT_Marza");
    row.set("DataWplywu", Value(date_text(row.get("DataWplywu"))));
    return row;
}

Result<Record> map_jpk_v7(const Edition& e, const Record& in) {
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
    bool sales = false, purchases = false;
    if (registers) {
        const Value& rows_in = *TRY(need.ref("sprzedaz"));
        List rows;
        rows.reserve(rows_in.list().size());
        for (const Value& row : rows_in.list())
            if (row.is_record()) rows.push_back(Value(sale(row.record(), rows.size() + 1, e)));
        sales = !rows.empty();
        out.set("Sprzedaz", Value(std::move(rows)));
        const Value& bought_in = *TRY(need.ref("zakup"));
        List bought;
        bought.reserve(bought_in.list().size());
        for (const Value& row : bought_in.list())
            if (row.is_record()) bought.push_back(Value(purchase(row.record(), bought.size() + 1, e)));
        purchases = !bought.empty();
        out.set("Zakup", Value(std::move(bought)));
    }
    out.set("JestSprzedaz", Value(sales));
    out.set("JestZakup", Value(purchases));
    return out;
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
    for (const Edition& e : kEditions) register_mapper(e.mapper, [&e](const Record& in) { return map_jpk_v7(e, in); });
}

}  // namespace tvx::declprint
