// The mappers of PIT-11: the employee's or contractor's annual information
// from the working values PIT_811 leaves, the current edition (29) and,
// from a table of where each value sits, the editions (22) to (27).
#include "base/box_name.h"
#include "base/xbase.h"
#include "data/tax_office_codes.h"
#include "declprint/declprint.h"
#include "edecl/xml_values.h"
#include "payroll/persons.h"

namespace tvx::declprint {

namespace {

// Fills the boxes of PIT-11 from a record of working values. The current edition has a function of
// its own with the box numbers written in it, while the older ones share map_edition, which takes
// its box numbers from a row of kEditions. Both read through Values, which notes the first missing
// name and lets the mapping run on; the check just before the return then turns that note into an
// error. Registration binds one mapper name to each edition.
constexpr std::string_view kMapper = "DANEDEK_PIT11W29";

// Reads the working values by name; the first one missing is remembered
// and makes the mapper fail, naming it.
class Values {
public:
    explicit Values(const Record& in) : m_in(in) {}
    // Does not stop at a missing name. Only the first miss is kept, so the error names the
    // earliest one in reading order, and the caller must look at missing() before handing out its
    // record.
    const Value& get(std::string_view name) {
        if (!m_in.has(name) && m_missing.empty()) m_missing = std::string(name);
        return m_in.get(name);
    }
    // A value of another type reads as empty text and raises no error; only an absent name counts
    // as missing.
    std::string text(std::string_view name) { return get(name).is_text() ? get(name).text() : std::string(); }
    std::string trimmed(std::string_view name) { return ALLTRIM(text(name)); }
    // Text in place of a number reads as 0, again without an error.
    Decimal number(std::string_view name) { return get(name).is_number() ? get(name).number() : Decimal(0); }
    const std::string& missing() const { return m_missing; }

private:
    // Held by reference, so a Values object must not outlive the record it was made from.
    const Record& m_in;
    std::string m_missing;
};

// The length test is needed because substr throws when the start lies past the end; a short text
// gives an empty result instead.
std::string from(const std::string& s, size_t first) { return first <= s.size() ? s.substr(first) : std::string(); }
// Returns fewer than count characters when the text ends early, and nothing when it ends before
// first.
std::string part(const std::string& s, size_t first, size_t count) {
    return first < s.size() ? s.substr(first, count) : std::string();
}

// Writes the boxes roughly in the order of their numbers. A working value read inside a condition
// is required only when that condition holds, while one read ahead of the condition is required
// for everyone.
Result<Record> DANEDEK_PIT11W29(const Record& in) {
    Values v(in);
    Record out;
    auto set = [&](int box, Value value) { out.set(box_name("P_", box), std::move(value)); };
    auto set_key = [&](const std::string& key, Value value) { out.set(key, std::move(value)); };
    auto tick = [](bool on) { return Value(on ? "1" : "0"); };
    // Both ends are included: zero(34, 35) fills two boxes.
    auto zero = [&](int first, int last) {
        for (int n = first; n <= last; ++n) set(n, Value(Decimal(0)));
    };
    // Boxes are numbered by position in the list, so adding or dropping an entry shifts every
    // later value of that call into another box.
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
    // Only "K" marks a correction; any other text, or none, ticks P_7_1.
    const bool correction = v.trimmed("JAKICEL") == "K";
    set_key("P_7_1", tick(!correction));
    set_key("P_7_2", tick(correction));
    const bool company = v.get("SPOLKA_").logical();
    set_key("P_8_1", tick(company));
    set_key("P_8_2", tick(!company));
    const std::string payer = v.trimmed("P8N");
    // The company's name is printed as it stands, while a person's name is trimmed and split into
    // surname and first name. The side that does not apply gets empty boxes.
    set_key("P_9_N", Value(company ? v.text("P8N") : std::string()));
    set_key("P_9_R", Value(company ? v.text("P8R") : std::string()));
    set_key("P_10_N", Value(company ? std::string() : edecl::NAZ_IMIE_NAZ(payer)));
    set_key("P_10_I", Value(company ? std::string() : edecl::NAZ_IMIE_IMIE(payer)));
    // P8D is read for a person only, and P8R for a company only, so each may be absent in the
    // other case.
    set_key("P_10_D", company ? Value("") : v.get("P8D"));
    const std::string duty = v.trimmed("DP10");
    // A DP10 that is neither "T" nor "N" leaves both boxes at "0".
    set_key("P_11_1", tick(duty == "T"));
    set_key("P_11_2", tick(duty == "N"));
    // The identifier the writer files: the NIP when there is one.
    const std::string nip = v.trimmed("P29");
    // "N" goes with the NIP and "P" with P30, so the mark and the number below must follow the
    // same test. P30 is read only when the NIP is empty.
    set_key("P_12_R", Value(nip.empty() ? "P" : "N"));
    set_key("P_12_N", Value(nip.empty() ? v.trimmed("P30") : nip));
    set(13, Value(v.trimmed("P_DOKIDNR")));
    set(14, Value(payroll::PRACDOKRODZAJSTR(v.trimmed("P_DOKIDTYP"))));
    set(15, v.get("P_KRAJID"));
    set(16, Value(v.trimmed("P31")));
    set(17, Value(v.trimmed("P32")));
    // The date is cut by position: characters 0 to 3, 6 to 9, and 12 to the end. A text
    // "abcdefghijklmnop" would give "abcd-ghij-mnop", so the spacing of P36 matters.
    const std::string birth = v.text("P36");
    set(18, Value(part(birth, 0, 4) + "-" + part(birth, 6, 4) + "-" + from(birth, 12)));
    set(19, v.get("P_18KRAJ"));
    set(20, Value(v.trimmed("P38")));
    set(21, Value(v.trimmed("P38A")));
    // Six address values fill boxes 22 to 27, ending just before the P_28 marks.
    int box = 22;
    for (const char* name : {"P39", "P40", "P41", "P42", "P43", "P44"}) set(box++, Value(v.trimmed(name)));
    const std::string costs = v.trimmed("DP28");
    // At most one of the four marks is on; a DP28 outside "1" to "4" leaves them all at "0".
    for (int k = 1; k <= 4; ++k) set_key("P_28_" + std::to_string(k), tick(costs == std::to_string(k)));

    // Five values fill boxes 29 to 33, and the two zeros after them complete the row.
    values(29, {num("P50"), num("P51"), num("P53A"), num("ZKOR_ZWET"), num("P55")});
    zero(34, 35);
    const bool young = v.get("LPONIZEJ26L").logical();
    const bool retired = v.get("LEMERYT").logical();
    // The list is built before either flag is tested, so the _R262 values must be present even for
    // someone with neither relief. Naming the list also keeps its elements alive for both uses
    // below.
    const std::initializer_list<Value> relieved = {num("P50_R262"), num("P51_R262"), num("P53A_R262"), num("ZKOR_ZWET"),
                                                   num("P55_R262")};
    // The conditional serves as a statement: either the five amounts or five zeros are written, so
    // boxes 36 to 40 are filled both ways. With both flags set, the same amounts appear here and
    // in 43 to 47.
    young ? values(36, relieved) : zero(36, 40);
    zero(41, 42);
    retired ? values(43, relieved) : zero(43, 47);
    zero(48, 49);
    // P50_3 goes into both 50 and 51, as this row reads no costs value.
    values(50, {num("P50_3"), num("P50_3"), num("ZKOR_ZWEM"), num("P53_3")});
    values(54, {num("P50_11"), num("P51_11"), num("P52_11A"), num("P53_11")});
    values(58, {num("P50_5"), num("P51_5"), num("P52_5A"), num("P53_5")});
    const std::initializer_list<Value> relieved5 = {num("P50_5_R262"), num("P51_5_R262"), num("P52_5A_R262"),
                                                    num("P53_5_R262")};
    // Four boxes here against five in the main row, so the zero range must match the length of
    // relieved5.
    young ? values(62, relieved5) : zero(62, 65);
    retired ? values(66, relieved5) : zero(66, 69);
    zero(70, 70);
    // This row starts with P52_6A and P53_6; P50_6 and P51_6 come after them, unlike the rows
    // above.
    values(71, {num("P52_6A"), num("P53_6"), num("P50_6"), num("P51_6")});
    zero(75, 89);
    // The income of row 7 is never negative, as the return files it.
    const Decimal income7 = v.number("P50_7") - v.number("P51_7");
    // With P50_7 at 100 and P51_7 at 130, boxes 90 and 91 keep 100 and 130 while box 92 holds 0
    // instead of -30.
    values(90, {num("P50_7"), num("P51_7"), Value(income7 < Decimal(0) ? Decimal(0) : income7), num("ZKOR_ZWIN"),
                num("P53_7")});
    // Boxes 95 to 97 each add a P52 value and its P52Z partner: the plain pair, then _R262, then
    // _R26.
    values(95, {Value(v.number("P52") + v.number("P52Z")), Value(v.number("P52_R262") + v.number("P52Z_R262")),
                Value(v.number("P52_R26") + v.number("P52Z_R26"))});
    zero(98, 108);
    const std::string relief = v.trimmed("RODZAJULGI");
    // The total comes first, then its two parts: 40 and 60 give 100, 40, 60. All are read whatever
    // the relief is.
    const std::initializer_list<Value> exempt = {Value(v.number("P50_R26") + v.number("P50_5_R26")), num("P50_R26"),
                                                 num("P50_5_R26")};
    // "T" places the amounts in 109 to 111 and "E" in 114 to 116; any other relief leaves zeros in
    // both.
    relief == "T" ? values(109, exempt) : zero(109, 111);
    zero(112, 113);
    relief == "E" ? values(114, exempt) : zero(114, 116);
    zero(117, 117);
    const std::string kind = v.trimmed("CRODZPRZYCHZWOL");
    // The kind counts only under relief "E": "2" there ticks P_119_1 alone, and under "T" nothing
    // is ticked.
    set_key("P_118_1", tick(relief == "E" && kind == "1"));
    set_key("P_119_1", tick(relief == "E" && kind == "2"));
    set_key("P_120_1", tick(relief == "E" && kind == "3"));
    set_key("P_121_1", Value("0"));
    set_key("P_121_2", Value("1"));
    set(122, num("SKLZDROW"));
    set(123, Value(Decimal(0)));
    // Must stay after the last read, since a name missed later would go unreported.
    if (!v.missing().empty()) return missing_value(v.missing(), kMapper);
    return out;
}

// Where the older editions have each value: the box numbers of the header
// and of the income rows, 0 where an edition has no such box.
struct Edition {
    std::string_view mapper;
    // Purpose and payer_kind are boxes with a _1 and _2 pair; company_name takes _N and _R,
    // person_name _N, _I and _D.
    int office, purpose, payer_kind, company_name, person_name;
    int duty;  // the pair of DP10; 0: "P_10_1" "1", "P_10_2" "0" printed as they stand
    // Foreign and taxpayer are each the first of three boxes in a row, province the first of two,
    // and address the first of address_count.
    int ident, foreign, taxpayer, country, province, address, address_count;
    // Each number is the first box of its row. Row5_young also switches on the row at box 36, and
    // row7_full is a flag that chooses between the five-box and four-box forms of row 7.
    int main_row, row2, row3, row4, row11, row5, row5_young, row9, row6, row1, row7, row7_full;
    // The two counts are either 3 or treated as the short form. Last_pair also ends the zero fill:
    // 76 means boxes 29 to 75 start at 0.
    int contributions, contributions_count, union_fees, health, health_count, exempt, last_pair;
};

// clang-format off
constexpr Edition kEditions[] = {
    // mapper  office purpose kind company person duty ident foreign taxpayer country province address n
    //  main row2 row3 row4 row11 row5 row5y row9 row6 row1 row7 full contr n union health n exempt last
    {"DANEDEK_PIT11W22", 5, 6, 7, 8, 9, 0, 11, 0, 15, 0, 19, 21, 7,
     29, 36, 39, 46, 0, 49, 0, 53, 58, 62, 66, 0, 70, 1, 71, 72, 1, 0, 76},
    {"DANEDEK_PIT11W23", 5, 6, 7, 8, 9, 0, 11, 12, 15, 18, 19, 21, 7,
     29, 36, 39, 46, 0, 49, 0, 53, 58, 62, 66, 0, 70, 1, 71, 72, 1, 0, 76},
    {"DANEDEK_PIT11W24", 5, 6, 7, 8, 9, 10, 11, 12, 15, 18, 19, 21, 7,
     29, 36, 39, 46, 0, 49, 0, 53, 58, 62, 66, 0, 70, 1, 71, 72, 1, 0, 85},
    {"DANEDEK_PIT11W25", 6, 7, 8, 9, 10, 11, 12, 13, 16, 19, 20, 22, 6,
     29, 0, 43, 0, 47, 51, 55, 0, 60, 0, 64, 1, 69, 3, 0, 72, 3, 86, 89},
    {"DANEDEK_PIT11W27", 6, 7, 8, 9, 10, 11, 12, 13, 16, 19, 20, 22, 6,
     29, 0, 43, 0, 47, 51, 55, 0, 60, 0, 70, 1, 75, 3, 0, 78, 3, 92, 96},
};
// clang-format on

Result<Record> map_edition(const Edition& e, const Record& in) {
    Values v(in);
    Record out;
    auto key = [](int box, std::string_view suffix = {}) { return box_name("P_", box, suffix); };
    auto tick = [](bool on) { return Value(on ? "1" : "0"); };
    auto num = [&](std::string_view name) { return v.number(name); };
    auto values = [&](int first, std::initializer_list<Decimal> list) {
        for (const Decimal& d : list) out.set(key(first++), Value(d));
    };
    // Every amount box up to the last pair holds 0 unless a row names it.
    for (int n = 29; n < e.last_pair; ++n) out.set(key(n), Value(Decimal(0)));

    out.set("P_1", v.get("P1S"));
    out.set("P_2", Value(""));
    out.set("P_4", Value(from(v.text("P4"), 12)));
    const std::string office = v.trimmed("P6_KOD");
    out.set(key(e.office), Value(office.empty() ? std::string() : data::KODUS2NAZWA(office)));
    // The code pairs from here on follow the same rules as in the current edition; only the box
    // numbers come from the table.
    const bool correction = v.trimmed("JAKICEL") == "K";
    out.set(key(e.purpose, "_1"), tick(!correction));
    out.set(key(e.purpose, "_2"), tick(correction));
    const bool company = v.get("SPOLKA_").logical();
    out.set(key(e.payer_kind, "_1"), tick(company));
    out.set(key(e.payer_kind, "_2"), tick(!company));
    const std::string payer = v.trimmed("P8N");
    out.set(key(e.company_name, "_N"), Value(company ? v.text("P8N") : std::string()));
    out.set(key(e.company_name, "_R"), Value(company ? v.text("P8R") : std::string()));
    out.set(key(e.person_name, "_N"), Value(company ? std::string() : edecl::NAZ_IMIE_NAZ(payer)));
    out.set(key(e.person_name, "_I"), Value(company ? std::string() : edecl::NAZ_IMIE_IMIE(payer)));
    out.set(key(e.person_name, "_D"), company ? Value("") : v.get("P8D"));
    const std::string duty = v.trimmed("DP10");
    // DP10 is read even where the edition prints fixed marks, so it must be present for every
    // edition.
    out.set(key(e.duty ? e.duty : 10, "_1"), e.duty ? tick(duty == "T") : Value("1"));
    out.set(key(e.duty ? e.duty : 10, "_2"), e.duty ? tick(duty == "N") : Value("0"));
    const std::string nip = v.trimmed("P29");
    out.set(key(e.ident, "_R"), Value(nip.empty() ? "P" : "N"));
    out.set(key(e.ident, "_N"), Value(nip.empty() ? v.trimmed("P30") : nip));
    // Where foreign is 0 the three document values are not read, so their absence does not fail
    // that edition.
    if (e.foreign) {
        out.set(key(e.foreign), Value(v.trimmed("P_DOKIDNR")));
        out.set(key(e.foreign + 1), Value(payroll::PRACDOKRODZAJSTR(v.trimmed("P_DOKIDTYP"))));
        out.set(key(e.foreign + 2), v.get("P_KRAJID"));
    }
    out.set(key(e.taxpayer), Value(v.trimmed("P31")));
    out.set(key(e.taxpayer + 1), Value(v.trimmed("P32")));
    const std::string birth = v.text("P36");
    out.set(key(e.taxpayer + 2), Value(part(birth, 0, 4) + "-" + part(birth, 6, 4) + "-" + from(birth, 12)));
    // An edition without a country box gets the fixed text in P_18 and does not read P_18KRAJ.
    out.set(e.country ? key(e.country) : std::string("P_18"), e.country ? v.get("P_18KRAJ") : Value("POLSKA"));
    out.set(key(e.province), Value(v.trimmed("P38")));
    out.set(key(e.province + 1), Value(v.trimmed("P38A")));
    static constexpr const char* kAddress[] = {"P39", "P40", "P41", "P42", "P43", "P44", "P45"};
    // Address_count may not exceed the seven names in kAddress. Seven from box 21 and six from box
    // 22 both end at box 27, just before P_28.
    for (int i = 0; i < e.address_count; ++i) out.set(key(e.address + i), Value(v.trimmed(kAddress[i])));
    const std::string costs = v.trimmed("DP28");
    for (int k = 1; k <= 4; ++k) out.set("P_28_" + std::to_string(k), tick(costs == std::to_string(k)));

    values(e.main_row, {num("P50"), num("P51"), num("P53A"), num("ZKOR_ZWET"), num("P55")});
    // The combined P61 and P50_2 amount is written twice, since this row too has no costs value.
    if (e.row2) values(e.row2, {num("P61") + num("P50_2"), num("P61") + num("P50_2"), num("P63") + num("P53_2")});
    // Box 36 can be fixed here because the editions with row5_young have no row2, which starts at
    // 36 in the others.
    if (e.row5_young) {
        values(36, {num("P50_R262"), num("P51_R262"), num("P53A_R262"), num("ZKOR_ZWET"), num("P55_R262")});
        values(e.row5_young, {num("P50_5_R262"), num("P51_5_R262"), num("P52_5A_R262"), num("P53_5_R262")});
    }
    values(e.row3, {num("P50_3"), num("P50_3"), num("ZKOR_ZWEM"), num("P53_3")});
    if (e.row4) values(e.row4, {num("P50_4"), num("P50_4"), num("P53_4")});
    if (e.row11) values(e.row11, {num("P50_11"), num("P51_11"), num("P52_11A"), num("P53_11")});
    values(e.row5, {num("P50_5"), num("P51_5"), num("P52_5A"), num("P53_5")});
    if (e.row9) values(e.row9, {num("P50_9"), num("P51_9"), num("P52_9A"), num("P53_9")});
    values(e.row6, {num("P52_6A"), num("P53_6"), num("P50_6"), num("P51_6")});
    if (e.row1) values(e.row1, {num("P50_1"), num("P51_1"), num("P52_1A"), num("P53_1")});
    // The full form takes five boxes and the short one four, writing P50_7 twice. With row7 at 66
    // the short form ends at 69, right before the contributions at 70.
    if (e.row7_full) {
        // The income of row 7 is never negative, as the return files it.
        const Decimal income7 = num("P50_7") - num("P51_7");
        values(e.row7, {num("P50_7"), num("P51_7"), income7 < Decimal(0) ? Decimal(0) : income7, num("ZKOR_ZWIN"),
                        num("P53_7")});
    } else {
        values(e.row7, {num("P50_7"), num("P50_7"), num("ZKOR_ZWIN"), num("P53_7")});
    }
    values(e.contributions, {num("P52") + num("P52Z")});
    // With contributions at 69, the two relief sums go to 70 and 71, so health can start at 72.
    if (e.contributions_count == 3)
        values(e.contributions + 1, {num("P52_R262") + num("P52Z_R262"), num("P52_R26") + num("P52Z_R26")});
    if (e.union_fees) values(e.union_fees, {num("ZKOR_SPOLZ")});
    values(e.health, {num("P54A") + num("P54ZA") + num("P64")});
    if (e.health_count == 3) {
        // With three boxes ZKOR_ZDROZ belongs to the third one, added to the _R26 amounts; with
        // two boxes it stands alone in the second.
        values(e.health + 1, {num("P54A_R262") + num("P54ZA_R262") + num("P64_R262"),
                              num("ZKOR_ZDROZ") + num("P54A_R26") + num("P54ZA_R26") + num("P64_R26")});
    } else {
        values(e.health + 1, {num("ZKOR_ZDROZ")});
    }
    if (e.exempt) values(e.exempt, {num("P50_R26") + num("P50_5_R26"), num("P50_R26"), num("P50_5_R26")});
    // The closing pair is constant and reads no working value.
    out.set(key(e.last_pair, "_1"), Value("0"));
    out.set(key(e.last_pair, "_2"), Value("1"));
    if (!v.missing().empty()) return missing_value(v.missing(), e.mapper);
    return out;
}

}  // namespace

void register_pit11_mappers() {
    register_mapper(kMapper, DANEDEK_PIT11W29);
    // The lambda keeps a reference to its row, which stays valid because kEditions has static
    // storage.
    for (const Edition& e : kEditions) register_mapper(e.mapper, [&e](const Record& in) { return map_edition(e, in); });
}

}  // namespace tvx::declprint
