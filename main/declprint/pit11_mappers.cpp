// The mapper of PIT-11 (29): the employee's or contractor's annual
// information from the working values PIT_811 leaves.
#include "base/xbase.h"
#include "data/tax_office_codes.h"
#include "declprint/declprint.h"
#include "edecl/xml_values.h"
#include "payroll/persons.h"

namespace tvx::declprint {

namespace {

constexpr std::string_view kMapper = "DANEDEK_PIT11W29";

// Reads the working values by name; the first one missing is remembered
// and makes the mapper fail, naming it.
class Values {
public:
    explicit Values(const Record& in) : m_in(in) {}
    const Value& get(std::string_view name) {
        if (!m_in.has(name) && m_missing.empty()) m_missing = std::string(name);
        return m_in.get(name);
    }
    std::string text(std::string_view name) { return get(name).is_text() ? get(name).text() : std::string(); }
    std::string trimmed(std::string_view name) { return ALLTRIM(text(name)); }
    Decimal number(std::string_view name) { return get(name).is_number() ? get(name).number() : Decimal(0); }
    const std::string& missing() const { return m_missing; }

private:
    const Record& m_in;
    std::string m_missing;
};

std::string from(const std::string& s, size_t first) { return first <= s.size() ? s.substr(first) : std::string(); }
std::string part(const std::string& s, size_t first, size_t count) {
    return first < s.size() ? s.substr(first, count) : std::string();
}

Result<Record> DANEDEK_PIT11W29(const Record& in) {
    Values v(in);
    Record out;
    auto set = [&](int box, Value value) { out.set("P_" + std::to_string(box), std::move(value)); };
    auto set_key = [&](const std::string& key, Value value) { out.set(key, std::move(value)); };
    auto tick = [](bool on) { return Value(on ? "1" : "0"); };
    auto zero = [&](int first, int last) {
        for (int n = first; n <= last; ++n) set(n, Value(Decimal(0)));
    };
    auto values = [&](int first, std::initializer_list<Value> list) {
        for (const Value& value : list) set(first++, value);
    };
    auto num = [&](std::string_view name) { return Value(v.number(name)); };

    set(1, v.get("P1S"));
    set(2, Value(""));
    set(4, Value(from(v.text("P4"), 12)));
    set(5, Value(""));
    const std::string office = v.trimmed("P6_KOD");
    set(6, Value(office.empty() ? std::string() : data::KODUS2NAZWA(office)));
    const bool correction = v.trimmed("JAKICEL") == "K";
    set_key("P_7_1", tick(!correction));
    set_key("P_7_2", tick(correction));
    const bool company = v.get("SPOLKA_").logical();
    set_key("P_8_1", tick(company));
    set_key("P_8_2", tick(!company));
    const std::string payer = v.trimmed("P8N");
    set_key("P_9_N", Value(company ? v.text("P8N") : std::string()));
    set_key("P_9_R", Value(company ? v.text("P8R") : std::string()));
    set_key("P_10_N", Value(company ? std::string() : edecl::NAZ_IMIE_NAZ(payer)));
    set_key("P_10_I", Value(company ? std::string() : edecl::NAZ_IMIE_IMIE(payer)));
    set_key("P_10_D", company ? Value("") : v.get("P8D"));
    const std::string duty = v.trimmed("DP10");
    set_key("P_11_1", tick(duty == "T"));
    set_key("P_11_2", tick(duty == "N"));
    // The identifier the writer files: the NIP when there is one.
    const std::string nip = v.trimmed("P29");
    set_key("P_12_R", Value(nip.empty() ? "P" : "N"));
    set_key("P_12_N", Value(nip.empty() ? v.trimmed("P30") : nip));
    set(13, Value(v.trimmed("P_DOKIDNR")));
    set(14, Value(payroll::PRACDOKRODZAJSTR(v.trimmed("P_DOKIDTYP"))));
    set(15, v.get("P_KRAJID"));
    set(16, Value(v.trimmed("P31")));
    set(17, Value(v.trimmed("P32")));
    const std::string birth = v.text("P36");
    set(18, Value(part(birth, 0, 4) + "-" + part(birth, 6, 4) + "-" + from(birth, 12)));
    set(19, v.get("P_18KRAJ"));
    set(20, Value(v.trimmed("P38")));
    set(21, Value(v.trimmed("P38A")));
    int box = 22;
    for (const char* name : {"P39", "P40", "P41", "P42", "P43", "P44"}) set(box++, Value(v.trimmed(name)));
    const std::string costs = v.trimmed("DP28");
    for (int k = 1; k <= 4; ++k) set_key("P_28_" + std::to_string(k), tick(costs == std::to_string(k)));

    values(29, {num("P50"), num("P51"), num("P53A"), num("ZKOR_ZWET"), num("P55")});
    zero(34, 35);
    const bool young = v.get("LPONIZEJ26L").logical();
    const bool retired = v.get("LEMERYT").logical();
    const std::initializer_list<Value> relieved = {num("P50_R262"), num("P51_R262"), num("P53A_R262"), num("ZKOR_ZWET"),
                                                   num("P55_R262")};
    young ? values(36, relieved) : zero(36, 40);
    zero(41, 42);
    retired ? values(43, relieved) : zero(43, 47);
    zero(48, 49);
    values(50, {num("P50_3"), num("P50_3"), num("ZKOR_ZWEM"), num("P53_3")});
    values(54, {num("P50_11"), num("P51_11"), num("P52_11A"), num("P53_11")});
    values(58, {num("P50_5"), num("P51_5"), num("P52_5A"), num("P53_5")});
    const std::initializer_list<Value> relieved5 = {num("P50_5_R262"), num("P51_5_R262"), num("P52_5A_R262"),
                                                    num("P53_5_R262")};
    young ? values(62, relieved5) : zero(62, 65);
    retired ? values(66, relieved5) : zero(66, 69);
    zero(70, 70);
    values(71, {num("P52_6A"), num("P53_6"), num("P50_6"), num("P51_6")});
    zero(75, 89);
    // The income of row 7 is never negative, as the return files it.
    const Decimal income7 = v.number("P50_7") - v.number("P51_7");
    values(90, {num("P50_7"), num("P51_7"), Value(income7 < Decimal(0) ? Decimal(0) : income7), num("ZKOR_ZWIN"),
                num("P53_7")});
    values(95, {Value(v.number("P52") + v.number("P52Z")), Value(v.number("P52_R262") + v.number("P52Z_R262")),
                Value(v.number("P52_R26") + v.number("P52Z_R26"))});
    zero(98, 108);
    const std::string relief = v.trimmed("RODZAJULGI");
    const std::initializer_list<Value> exempt = {Value(v.number("P50_R26") + v.number("P50_5_R26")), num("P50_R26"),
                                                 num("P50_5_R26")};
    relief == "T" ? values(109, exempt) : zero(109, 111);
    zero(112, 113);
    relief == "E" ? values(114, exempt) : zero(114, 116);
    zero(117, 117);
    const std::string kind = v.trimmed("CRODZPRZYCHZWOL");
    set_key("P_118_1", tick(relief == "E" && kind == "1"));
    set_key("P_119_1", tick(relief == "E" && kind == "2"));
    set_key("P_120_1", tick(relief == "E" && kind == "3"));
    set_key("P_121_1", Value("0"));
    set_key("P_121_2", Value("1"));
    set(122, num("SKLZDROW"));
    set(123, Value(Decimal(0)));
    if (!v.missing().empty()) return missing_value(v.missing(), kMapper);
    return out;
}

}  // namespace

void register_pit11_mappers() { register_mapper(kMapper, DANEDEK_PIT11W29); }

}  // namespace tvx::declprint
