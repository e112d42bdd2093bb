/*
 * Computes a VAT return from monthly records and register rows, maps it to the records of the
 * return kinds, and stores inputs and carry-over. Data runs from read_period_inputs and
 * add_period_rows into ReturnSums, whose sums keep their fractions until figures rounds them and
 * sets tax due against input tax. The DANEDEK functions and working_values then give those figures
 * their box names. seek_month leaves the table on the record that the following read or write
 * uses, so nothing may move it in between. store_carry_over writes the VAT760 that a later period
 * reads as its carry.
 */
#include "vat/vat_return.h"

#include <algorithm>
#include <cstring>

#include "base/box_name.h"
#include "base/helpers.h"
#include "base/month.h"
#include "base/xbase.h"
#include "dbf/dbf.h"

namespace tvx::vat {

using namespace std::string_view_literals;

namespace {

// Rounds to whole złoty, the unit of the return's boxes. Sums should reach it as late as possible,
// as rounding row by row would drift.
Decimal whole(const Decimal& v) { return _ROUND(v, 0); }
// Keeps six decimals so that the share can still be added up before it is rounded: 200 at a ratio
// of 60 gives 120.
Decimal percent_of(const Decimal& v, const Decimal& ratio) { return Decimal::divide(v * ratio, Decimal(100), 6); }
Decimal positive(const Decimal& v) { return v.sign() > 0 ? v : Decimal(); }

Status table_error(const dbf::Table& t, const Error& e) {
    return Error(kErrReturnTable, "Błąd zbioru " + t.path().filename().string() + ": " + e.message);
}

// Locks the current record with the caller's wait, or tries once.
Status lock_current(dbf::Table& t, const RecordLock& lock) {
    // The caller's function replaces the single try entirely, and its status is passed on as it
    // is.
    if (lock) return lock(t);
    if (t.exclusive() || t.lock_record(t.recno())) return {};
    return Error(kErrReturnBusy, "Rekord zbioru " + t.path().filename().string() + " jest zajęty");
}

// Writes fields into the current record under its lock, then flushes.
Status write_fields(dbf::Table& t, const Record& fields, const RecordLock& lock) {
    TRYV(lock_current(t, lock));
    // The record number is kept so that exactly the lock taken here is released, leaving other
    // locks on the table alone.
    const uint32_t recno = t.recno();
    Status st;
    for (const auto& [name, value] : fields) {
        // A field that this table does not have is skipped without an error, which lets callers
        // pass one set of fields to tables of differing structure.
        if (t.field_index(name) < 0) continue;
        st = t.put(name, value);
        if (!st.ok()) break;
    }
    if (st.ok()) st = t.flush();
    // Unlocking comes before the status is looked at, so a failed put or flush does not leave the
    // record locked.
    t.unlock(recno);
    if (!st.ok()) return table_error(t, st.error());
    return {};
}

// Walks the table in its order until `stop` answers true.
template <class Stop>
Status each_row(dbf::Table& t, Stop stop) {
    return dbf::for_each_row(t, "", [&](dbf::Table&) { return stop() ? dbf::Walk::Stop : dbf::Walk::Next; });
}

// Finds the live SUMA_MC record of the company and month: true when found.
Result<bool> seek_month(dbf::Table& suma_mc, std::string_view company_key, int month) {
    // The key is the live mark, the company key and the month's key, in the sequence the index is
    // sought by. The company key goes in untrimmed, because a shorter one would shift the month.
    const std::string key = "+" + std::string(company_key) + Month(month).key();
    if (suma_mc.index_count() > 0) {
        TRYV(suma_mc.seek(key));
        if (suma_mc.found()) return true;
        return false;
    }
    // Without an index the rows are compared one by one. The walk stops at the match and so leaves
    // the table on it, just as the seek does.
    bool found = false;
    TRYV(each_row(suma_mc, [&] {
        found = suma_mc.text("DEL") == "+" && suma_mc.text("FIRMA") == RTRIM(company_key) &&
                VAL(suma_mc.text("MC")).to_int() == month;
        return found;
    }));
    return found;
}

}  // namespace

// ---- the period ---------------------------------------------------------------

bool quarterly_kind(std::string_view kind) { return kind == "7K" || kind == "7D"; }
// Accepts the one-character kinds with and without their trailing blank, since a kind may come
// from a padded field or be given trimmed.
bool monthly_kind(std::string_view kind) {
    return kind == "7 " || kind == "7" || kind == "8 " || kind == "8" || kind == "9M";
}

ReturnPeriod return_period(std::string_view kind, int month) {
    ReturnPeriod p;
    // Out-of-range months are pulled to 1 or 12, so the period is usable for any input.
    month = std::clamp(month, 1, 12);
    if (quarterly_kind(kind)) {
        p.quarterly = true;
        // Month 5 gives 7 / 3 = 2, the second quarter, with months 4 to 6; month 12 gives 14 / 3 =
        // 4, with months 10 to 12.
        p.number = (month + 2) / 3;
        p.first = p.number * 3 - 2;
        p.last = p.number * 3;
    } else {
        p.number = p.first = p.last = month;
    }
    return p;
}

// Returns 0 when the period ends in December: the next month would lie in another year, and
// store_carry_over then writes nothing.
int next_period_month(const ReturnPeriod& p) { return p.last >= 12 ? 0 : p.last + 1; }

// ---- reading -----------------------------------------------------------------------

MonthInputs read_month_inputs(const dbf::Table& t) {
    // Takes the current record, so the table must already stand on the wanted month.
    MonthInputs m;
    m.VAT760 = t.number("VAT760");
    m.VATART129 = t.number("VATART129");
    m.VAT740 = t.number("VAT740");
    m.KASA_ODL = t.number("KASA_ODL");
    m.VAT762 = t.number("VAT762");
    m.VATNADKWA = t.number("VATNADKWA");
    m.VATZALMIE = t.number("VATZALMIE");
    m.KASA_ZWR = t.number("KASA_ZWR");
    m.VAT759 = t.number("VAT759");
    m.ZWRRAVAT = t.number("ZWRRAVAT");
    m.ZWR25DNI = t.number("ZWR25DNI");
    m.ZWR60DNI = t.number("ZWR60DNI");
    m.ZWR180DNI = t.number("ZWR180DNI");
    m.ZWRPODKW = t.number("ZWRPODKW");
    m.ZWRKONTO = t.text("ZWRKONTO");
    m.ZWRPODAT = t.text("ZWRPODAT");
    m.ZWRPODRD = t.text("ZWRPODRD");
    m.F1 = t.text("F1");
    m.F2 = t.text("F2");
    m.F3 = t.text("F3");
    m.F4 = t.text("F4");
    m.F5 = t.text("F5");
    m.LICZ_MIES = t.number("LICZ_MIES");
    m.MIES6OPOD = t.number("MIES6OPOD");
    m.MIES6OGOL = t.number("MIES6OGOL");
    return m;
}

namespace {

// Eight blanks, and eight bytes of a field's image as one word.
constexpr uint64_t kBlankWord = 0x2020202020202020ull;
uint64_t word_at(const char* bytes) {
    uint64_t w;
    // Copying through memcpy allows any address, whereas a field's bytes need not be aligned for a
    // direct 64-bit read.
    std::memcpy(&w, bytes, 8);
    return w;
}

// The positions of the fields a reader takes, found once per table: each
// slot's fields (-1 where the register has none), then the named ones, and
// where each field's bytes stand in the record.
struct Fields {
    struct Slot {
        int net, tax, kind, deduction;
    };
    Fields(const dbf::Table& t, std::span<const vat::Slot> slots, std::initializer_list<const char*> names) {
        // A slot without such a field has an empty name and gets -1, which RowBytes reads as a
        // zero amount or an empty text.
        auto index = [&](std::string_view name) { return name.empty() ? -1 : t.field_index(name); };
        for (const vat::Slot& s : slots)
            this->slots.push_back({index(s.net), index(s.vat), index(s.kind), index(s.deduction)});
        for (const char* n : names) at.push_back(t.field_index(n));
        const dbf::Structure& structure = t.structure();
        // Offsets are measured from the first field of the record at hand. They hold for later
        // rows too, as the layout belongs to the table and not to the row.
        const char* first = structure.empty() ? nullptr : t.raw(0).data();
        for (size_t f = 0; f < structure.size(); ++f) {
            const dbf::FieldDef& d = structure[f];
            const std::string_view bytes = t.raw(static_cast<int>(f));
            // Most amounts of a row are zero or blank: the bytes of a zero as
            // the engine writes it, so that they are known without being parsed.
            const bool number = d.type == dbf::FieldType::Numeric && d.decimals <= Decimal::kMaxScale;
            Place p{bytes.data() - first, bytes.size(), number ? d.decimals : -1,
                    number ? dbf::keys::str(Decimal(), d.width, d.decimals) : std::string()};
            // A field of 8 to 16 bytes is compared as its first and last
            // eight bytes, which cover it.
            if (p.zero.size() == p.width && p.width >= 8 && p.width <= 16) {
                // For a width of 10 the head covers bytes 0 to 7 and the tail bytes 2 to 9; they
                // overlap, but together leave no byte out. Narrower or wider fields go the slower
                // way in parsed.
                p.words = true;
                p.zero_head = word_at(p.zero.data());
                p.zero_tail = word_at(p.zero.data() + p.width - 8);
            }
            place.push_back(std::move(p));
        }
    }
    struct Place {
        std::ptrdiff_t offset;  // from the first field's bytes
        size_t width;
        int decimals;      // -1: not a plain number field
        std::string zero;  // a zero's bytes
        bool words = false;
        uint64_t zero_head = 0, zero_tail = 0;
    };
    std::vector<Slot> slots;
    std::vector<int> at;
    std::vector<Place> place;  // by the field's place
};

// A row's bytes, found once: each field is read at its place in them, never
// looked up by name or asked of the table one by one.
struct RowBytes {
    // Must be built anew for each row, because the pointer to the first field is taken once, at
    // construction, from the record the table then stands on.
    const dbf::Table& table;
    const Fields& fields;
    const char* first = table.raw(0).data();

    std::string_view bytes(int field) const {
        // The index is used unchecked, so callers have to turn away -1 first.
        const Fields::Place& p = fields.place[static_cast<size_t>(field)];
        return {first + p.offset, p.width};
    }
    // An amount: blank and zero known from the bytes (most of a row's
    // amounts are one or the other), anything else parsed.
    Decimal number(int field) const {
        if (field < 0) return Decimal();
        const Fields::Place& p = fields.place[static_cast<size_t>(field)];
        if (p.words) {
            const char* b = first + p.offset;
            // Head and tail must both match the same pattern; a field whose tail is zero but whose
            // head holds digits goes on to be parsed.
            const uint64_t head = word_at(b), tail = word_at(b + p.width - 8);
            if ((head == p.zero_head && tail == p.zero_tail) || (head == kBlankWord && tail == kBlankWord))
                return Decimal();
        }
        return parsed(field, p);
    }
    // A plain number (digits right-aligned with the field's decimals) read
    // from the bytes; anything else as the table reads it.
    Decimal parsed(int field, const Fields::Place& p) const {
        const std::string_view b{first + p.offset, p.width};
        // Fields that are not plain numbers carry decimals -1 and are left to the table's own
        // reading.
        if (b.empty() || p.decimals < 0) return table.number(field);
        // Fields compared as words have had this test already in number, so it is made here for
        // the other widths.
        if (!p.words && (b == p.zero || b.find_first_not_of(' ') == std::string_view::npos)) return Decimal();
        // Digits stand right-aligned: a trailing blank is no plain number.
        if (b.back() == ' ') return table.number(field);
        size_t i = 0;
        while (i < b.size() && b[i] == ' ') ++i;
        const bool negative = b[i] == '-';
        i += negative;
        // The decimal point has a fixed place: in a field of 10 with 2 decimals it is at index 10
        // - 2 - 1 = 7. Without decimals the place lies past the end and no character is skipped
        // for it.
        const size_t point = p.decimals > 0 ? b.size() - static_cast<size_t>(p.decimals) - 1 : b.size();
        if (i >= b.size() || point < i || b.size() - i > 18 || (p.decimals > 0 && b[point] != '.'))
            return table.number(field);
        // At most 18 characters are left here, so the digits fit a 64-bit integer. "    -12.30"
        // skips four blanks and the sign, collects 1230 around the point, and becomes -1230 with
        // two decimals.
        int64_t mantissa = 0;
        for (; i < b.size(); ++i) {
            if (i == point) continue;
            // The subtraction is unsigned, so characters below '0' wrap to large values and one
            // comparison catches everything that is not a digit.
            const unsigned d = static_cast<unsigned char>(b[i]) - '0';
            if (d > 9) return table.number(field);
            mantissa = mantissa * 10 + d;
        }
        return Decimal::from_raw(negative ? -mantissa : mantissa, p.decimals);
    }
    // A short code into `into` (whose room is kept from row to row): its
    // bytes without the trailing blanks when they are plain ASCII, else the
    // table's text.  The codes of one row are mostly those of the row
    // before, and then nothing is copied.
    void text(int field, std::string& into) const {
        // The text is cleared and not left alone, because the object still holds the row before.
        if (field < 0) return into.clear();
        std::string_view b = bytes(field);
        // A wide field of a short code is mostly blanks, dropped eight at a time.
        while (b.size() >= 8 && word_at(b.data() + b.size() - 8) == kBlankWord) b.remove_suffix(8);
        while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
        // The length test comes first, so into[i] is read in the loop only when both have the same
        // length.
        bool same = into.size() == b.size();
        for (size_t i = 0; i < b.size(); ++i) {
            // Bytes from 0x80 up depend on the table's character set, so the conversion is left to
            // the table.
            if (static_cast<unsigned char>(b[i]) >= 0x80) return void(into = table.text(field));
            same = same && into[i] == b[i];
        }
        if (!same) into.assign(b);
    }
};

// The names must stand in the sequence in which read_sales assigns them: the four amounts first,
// then the six texts. The positions are matched by count alone.
Fields sales_fields(const dbf::Table& t) {
    return Fields(t, kSalesSlots,
                  {"KOL36", "KOL37", "KOL38", "KOL39", "EXPORT", "UE", "KOREKTA", "SEK_CV7", "RODZDOW", "PROCEDUR"});
}

// Here the five texts come first and the six amounts after them, as read_purchase takes them; a
// name added in one place must be added at the same place in the other.
Fields purchase_fields(const dbf::Table& t) {
    return Fields(
        t, kPurchaseSlots,
        {"RACH", "SEK_CV7", "OPCJE", "KOREKTA", "UE", "PALIWA", "POJAZDY", "KOL47", "KOL48", "KOL49", "KOL50"});
}

// The row's fields into `r`, every one of them: one row object serves a
// whole walk, so that its texts keep their room and no row allocates.
void read_sales(const dbf::Table& t, const Fields& fields, SalesRow& r) {
    const RowBytes row{t, fields};
    for (size_t s = 0; s < fields.slots.size(); ++s) {
        // Slot positions follow kSalesSlots, the table the Fields were built from, and ReturnSums
        // looks the amounts up by slot_index.
        r.net[s] = row.number(fields.slots[s].net);
        r.tax[s] = row.number(fields.slots[s].tax);
    }
    const std::vector<int>& f = fields.at;
    size_t i = 0;
    for (Decimal* n : {&r.KOL36, &r.KOL37, &r.KOL38, &r.KOL39}) *n = row.number(f[i++]);
    for (std::string* s : {&r.EXPORT, &r.UE, &r.KOREKTA, &r.SEK_CV7, &r.RODZDOW, &r.PROCEDUR}) row.text(f[i++], *s);
}

void read_purchase(const dbf::Table& t, const Fields& fields, PurchaseRow& r) {
    const RowBytes row{t, fields};
    for (size_t s = 0; s < fields.slots.size(); ++s) {
        r.net[s] = row.number(fields.slots[s].net);
        r.tax[s] = row.number(fields.slots[s].tax);
        // Kind and deduction are stored beside the amounts under the same slot number, so that one
        // index serves net, tax, SP and ZOM.
        row.text(fields.slots[s].kind, r.SP[s]);
        row.text(fields.slots[s].deduction, r.ZOM[s]);
    }
    const std::vector<int>& f = fields.at;
    size_t i = 0;
    for (std::string* s : {&r.RACH, &r.SEK_CV7, &r.OPCJE, &r.KOREKTA, &r.UE}) row.text(f[i++], *s);
    for (Decimal* n : {&r.PALIWA, &r.POJAZDY, &r.KOL47, &r.KOL48, &r.KOL49, &r.KOL50}) *n = row.number(f[i++]);
}

}  // namespace

SalesRow read_sales_row(const dbf::Table& t) {
    SalesRow r;
    // Looks the fields up for this one row; a walk over many rows should build the Fields once, as
    // add_period_rows does.
    read_sales(t, sales_fields(t), r);
    return r;
}
PurchaseRow read_purchase_row(const dbf::Table& t) {
    PurchaseRow r;
    read_purchase(t, purchase_fields(t), r);
    return r;
}

// ---- the sums -------------------------------------------------------------------------

PeriodTotals period_totals(const std::vector<MonthInputs>& months) {
    PeriodTotals t;
    // Needed before front and back are used below; with no months all totals stay zero.
    if (months.empty()) return t;
    // The carry is a balance at the start of the period, not a monthly amount, so it comes from
    // the first month and is not summed. Over a quarter, adding it up would count it repeatedly.
    t.carry = months.front().VAT760;
    for (const MonthInputs& m : months) {
        t.VAT759 += m.VAT759;
        t.VAT740 += m.VAT740;
        t.VATART129 += m.VATART129;
        t.VAT762 += m.VAT762;
        t.KASA_ODL += m.KASA_ODL;
        t.KASA_ZWR += m.KASA_ZWR;
        t.ZWR25DNI += m.ZWR25DNI;
        t.ZWR60DNI += m.ZWR60DNI;
        t.ZWR180DNI += m.ZWR180DNI;
        t.VATZALMIE += m.VATZALMIE;
        t.VATNADKWA += m.VATNADKWA;
    }
    // These describe the state at the end of the period, hence the last month's values and not a
    // sum.
    t.MIES6OPOD = months.back().MIES6OPOD;
    t.MIES6OGOL = months.back().MIES6OGOL;
    t.LICZ_MIES = months.back().LICZ_MIES;
    return t;
}

void ReturnSums::add(const SalesRow& r) {
    // The sums go into the same figures that are later returned, but with fractions; figures
    // rounds a copy.
    ReturnFigures& s = m_raw;
    auto net = [&](SlotId id) -> const Decimal& { return r.net[slot_index(id)]; };
    auto tax = [&](SlotId id) -> const Decimal& { return r.tax[slot_index(id)]; };
    bool negative = false;
    // One negative net in any slot is enough to mark the row.
    for (const Decimal& n : r.net) negative = negative || n.sign() < 0;
    // A row with a negative net and the procedure MR_UZ stays out of the sales boxes unless
    // KOREKTA is "T". Rows of kind "FP" are kept out by the next test.
    const bool used_margin = negative && r.KOREKTA != "T"sv && AT("MR_UZ", r.PROCEDUR) > 0;
    if (!used_margin && r.RODZDOW != "FP"sv) {
        if (r.SEK_CV7.empty() || r.SEK_CV7 == "SP"sv) {
            if (r.SEK_CV7 == "SP"sv) s.LSPLITPAYMENT = true;
            // Each slot's net and tax into the figures of its boxes that the
            // row's marks give it, as the SAF-T rows take them.
            const bool eu = r.UE == "T"sv, export_ = r.EXPORT == "T"sv;
            for_each_sale_box([&](const Slot& slot, const SaleBox& b) {
                // Several boxes may take the same slot, each with its own scope, so the row's UE
                // and EXPORT marks choose between them.
                if (!in_scope(b.scope, eu, export_)) return;
                s.*b.net_figure += net(slot.id);
                // A box without a tax figure has a null member pointer, which must not be applied.
                if (b.vat_figure) s.*b.vat_figure += tax(slot.id);
            });
        } else if (r.SEK_CV7 == "PN"sv || r.SEK_CV7 == "PU"sv) {
            // For these two codes the net of all slots goes into one pair of figures, whatever the
            // rate; tax is added from the taxed slots alone.
            for (const Slot& slot : kSalesSlots) {
                s.SEK_CV7NET += net(slot.id);
                if (slot.taxed()) s.SEK_CV7VAT += tax(slot.id);
            }
        } else if (r.SEK_CV7 == "DP"sv) {
            // A "DP" row carries direct box amounts in KOL36 to KOL39, and its slot amounts are
            // not used here.
            s.PP12 += r.KOL36;
            s.ART111U6 += r.KOL37;
            s.ZNOWYTRAN += r.KOL38;
            s.ZKOL39 += r.KOL39;
        }
    }
    // A correction's negative amounts of the slots with a tax field.
    if (r.KOREKTA == "Z"sv) {
        for (const Slot& slot : kSalesSlots) {
            // This block stands outside the tests above, so a row kept out of the boxes is still
            // counted. Net and tax are judged separately: net -100 with tax 0 changes K_68 and
            // leaves K_69.
            if (slot.vat.empty()) continue;
            if (net(slot.id).sign() < 0) s.K_68 += net(slot.id);
            if (tax(slot.id).sign() < 0) s.K_69 += tax(slot.id);
        }
    }
}

void ReturnSums::add(const PurchaseRow& r) {
    // Runs before the check of RACH, so these four amounts count for rows that are not invoices as
    // well.
    if (r.KOREKTA == "T"sv) {
        m_raw.ZKOREKST += r.KOL47;
        m_raw.ZKOREKPOZ += r.KOL48;
        m_raw.ART89B1 += r.KOL49;
        m_raw.ART89B4 += r.KOL50;
    }
    // From here on the rows are invoices marked "F"; any other kind of document has given its
    // corrections above and ends here.
    if (r.RACH != "F"sv) return;
    const std::string& code = r.SEK_CV7;
    const Decimal& ratio = m_settings.ratio;
    if (takes_input_boxes(code)) {
        // The two parts collect this row's share of m_P49 and m_P51 alone, so that the halving
        // further down does not touch other rows.
        Decimal p49_part, p51_part;
        // The 0 % net counts whole; the exempt slot has no deduction.
        for (const Slot& slot : kPurchaseSlots) {
            if (slot.deduction.empty()) continue;
            const size_t s = slot_index(slot.id);
            // In a slot with a rate, a net without tax is not counted; in the 0 % slot a missing
            // tax is normal and the net counts.
            const bool taxed = !slot.taxed() || !r.tax[s].is_zero();
            const Decimal& tax = r.tax[s];
            const std::string& k = r.SP[s];
            const std::string& d = r.ZOM[s];
            // Kind "S" fills m_P45 to m_P48 and kind "P" m_P49 to m_P52. Deduction "O" is taken in
            // full, "M" by the ratio, and any other mark adds nothing.
            if (k == "S"sv) {
                if (d == "O"sv && taxed) m_P45 += r.net[s];
                if (d == "M"sv && taxed) m_P47 += percent_of(r.net[s], ratio);
                if (d == "O"sv) m_P46 += tax;
                // This tax is scaled row by row, while the "M" tax of kind "P" is collected
                // unscaled in m_P52 and scaled once in figures. Scaling it here as well would
                // apply the ratio twice.
                if (d == "M"sv) m_P48 += percent_of(tax, ratio);
            } else if (k == "P"sv) {
                if (d == "O"sv && taxed) {
                    m_P49 += r.net[s];
                    p49_part += r.net[s];
                }
                if (d == "M"sv && taxed) {
                    const Decimal part = percent_of(r.net[s], ratio);
                    m_P51 += part;
                    p51_part += part;
                }
                if (d == "O"sv) m_P50 += tax;
                if (d == "M"sv) m_P52 += tax;
            }
        }
        if (r.OPCJE == "2"sv || r.OPCJE == "5"sv || r.OPCJE == "7"sv || r.OPCJE == "P"sv) {
            // Half of the row's net is noted for the options "2", "5", "7" and "P". The halves are
            // kept apart from the full sums, since figures subtracts them only when vehicle_halves
            // is set.
            m_P49_50P += Decimal::divide(p49_part, Decimal(2), 6);
            m_P51_50P += Decimal::divide(p51_part, Decimal(2), 6);
        }
    }
    // The output side of the reverse charge, in the boxes of its code and mark UE.
    if (const ReverseChargeBox* box = reverse_charge_box(code, r.UE == "T"sv)) {
        Decimal net, tax;
        // The exempt slot, without a deduction, counts by its kind alone.
        for (const Slot& slot : kPurchaseSlots) {
            const size_t s = slot_index(slot.id);
            const std::string& k = r.SP[s];
            const std::string& d = r.ZOM[s];
            // The reverse-charge tax is owed whatever may be deducted, so "O" and "M" count in
            // full here, without the ratio.
            if (k != "S"sv && k != "P"sv) continue;
            if (slot.deduction.empty() || d == "O"sv || d == "M"sv || d == "Z"sv) net += r.net[s];
            // A deduction of "Z" brings in the net, as the line above shows, but no tax.
            if (slot.taxed() && (d == "O"sv || d == "M"sv)) tax += r.tax[s];
        }
        tax += r.PALIWA + r.POJAZDY;
        // The box found for the code holds a member pointer, so one statement serves all groups of
        // the table.
        Group& g = m_raw.*box->figure;
        g.net += net;
        g.tax += tax;
    }
    // Reached by invoices with or without a reverse-charge box. For a row with one, the two
    // amounts are in that box's tax as well.
    m_raw.PALIWA += r.PALIWA;
    m_raw.POJAZDY += r.POJAZDY;
}

ReturnFigures ReturnSums::figures(const PeriodTotals& t) const {
    // Works on a copy and leaves the sums alone, so more rows can be added and the figures asked
    // for again.
    ReturnFigures f = m_raw;
    // The full and the ratio part are added first and rounded together: 10.40 and 10.40 give 21,
    // while rounding each would give 20.
    f.P45DEK = whole(m_P45 + m_P47);
    f.P49DEK = m_settings.vehicle_halves ? whole(m_P49 + m_P51 - m_P49_50P - m_P51_50P) : whole(m_P49 + m_P51);
    f.P46DEK = whole(m_P46 + m_P48);
    // m_P52 still holds the full tax of mixed purchases, and the ratio is applied here, once for
    // the whole period.
    f.P50DEK = whole(m_P50 + percent_of(m_P52, m_settings.ratio));
    for (const ReverseChargeBox& b : kReverseChargeBoxes) {
        // Reads from the raw sums, so the unrounded values remain available for the split of
        // services that follows.
        const Group& g = m_raw.*b.figure;
        f.*b.figure = Group{whole(g.net), whole(g.tax)};
    }
    // The imported services from outside the Union are the whole of them
    // less those of the Union, so that the two boxes add up to the whole.
    f.US.net = whole(m_raw.US.net + m_raw.USUE.net) - f.USUE.net;
    // With 10.40 in each group the whole is 20.80, thus 21; USUE shows 10 and US gets the
    // remaining 11.
    f.US.tax = whole(m_raw.US.tax + m_raw.USUE.tax) - f.USUE.tax;
    Decimal sales_net, sales_tax;  // of the slots' boxes, each whole; the parts ("of which") left out
    for_each_sale_box([&](const Slot&, const SaleBox& b) {
        Decimal& net = f.*b.net_figure;
        // The figure is rounded in place before it is added, so the total is made of the very
        // amounts shown in the boxes. A part is rounded too but not added, as its amount is
        // already in another box.
        net = whole(net);
        if (!b.part) sales_net += net;
        if (b.vat_figure) {
            Decimal& tax = f.*b.vat_figure;
            tax = whole(tax);
            sales_tax += tax;
        }
    });
    // Rounded for display only; none of the four enters P75, P76 or P79.
    for (Decimal* v : {&f.PALIWA, &f.POJAZDY, &f.K_68, &f.K_69}) *v = whole(*v);
    // Totals that stand in a box of their own are whole złoty before they
    // are added up, so every total equals the sum of its boxes.
    for (Decimal* v : {&f.PP12, &f.ART111U6, &f.ZNOWYTRAN, &f.ZKOL39, &f.SEK_CV7NET, &f.SEK_CV7VAT, &f.ZKOREKST,
                       &f.ZKOREKPOZ, &f.ART89B1, &f.ART89B4})
        *v = whole(*v);
    f.P67ART129 = whole(t.VATART129);
    f.carry = whole(t.carry);
    f.stock_tax = whole(t.VAT740);
    // Adds figures that are whole by now, so P75 needs no rounding of its own; the same holds for
    // P76 and P79.
    f.P75 = sales_net + f.UE.net + f.IT.net + f.US.net + f.WE.net + f.SEK_CV7NET + f.USUE.net;
    f.P76 = sales_tax + f.UE.tax + f.IT.tax + f.US.tax + f.WE.tax + f.PP12 + f.USUE.tax + f.ART111U6 + f.SEK_CV7VAT -
            f.ZNOWYTRAN - f.ZKOL39;
    // The deductible side: the carry and the stock tax, the tax of both purchase kinds, and the
    // four corrections, which keep their sign and may lower it.
    f.P79 = f.carry + f.stock_tax + f.P46DEK + f.P50DEK + f.ZKOREKST + f.ZKOREKPOZ + f.ART89B1 + f.ART89B4;
    const Decimal due = f.P76 - f.P79;
    // Positive means tax to pay, negative an excess of input tax; the steps below use up the
    // amount in a fixed sequence: cash relief, then waived tax, then payment.
    const Decimal cash = whole(t.KASA_ODL);
    Decimal cash_refund = whole(t.KASA_ZWR);
    // The cash relief can reduce the tax to zero but not below. When nothing is due it is zero
    // here.
    f.P98A = std::min(cash, positive(due));
    // With 500 due and 700 of cash relief, P98A takes 500 and the other 200 become the refund. A
    // refund typed by the user is kept instead.
    if (f.P98A != cash && cash_refund.is_zero()) cash_refund = cash - f.P98A;
    const Decimal rest = due - f.P98A;
    // The waived amount is limited to what is still due, and a negative rest must not turn it
    // negative.
    f.waived = rest.sign() < 0 ? Decimal() : std::min(whole(t.VAT762), rest);
    f.P98B = due.sign() > 0 ? rest - f.waived : Decimal();
    f.advances = t.VATZALMIE;
    f.overpayment = t.VATNADKWA;
    const Decimal paid = t.VATZALMIE + t.VATNADKWA;
    // Advances and an earlier overpayment are set against the payment. At most one of these two is
    // above zero: the amount left to pay, or the amount paid too much.
    f.P98DOZAP = positive(f.P98B - paid);
    f.P98ROZN = positive(paid - f.P98B);
    f.WARTPRZEK = f.P98B;
    f.P99A = cash_refund;
    // Adding P98A back undoes its use against the tax, so that the cash refund appears in the
    // excess. Tax 1000, input 500 and cash relief 700 give -500 + 200 + 500 = 200, just the
    // refund.
    const Decimal excess = f.P79 - f.P76 + f.P99A + f.P98A;
    f.P99 = excess.sign() >= 0 ? excess : Decimal();
    f.P99C = whole(t.VAT759);
    f.P99ABC = t.ZWR25DNI;
    f.P99AB = t.ZWR60DNI;
    f.P99B = t.ZWR180DNI;
    // What is left to carry forward. It turns negative if more is claimed than there is, which
    // check_refund refuses; the return and the carry-over write it through positive.
    f.P99D = f.P99 - f.P99C;
    return f;
}

// The same sums and figures as the table version, from rows already in memory; the sequence of the
// rows does not affect the result.
ReturnFigures compute_return(const ReturnSettings& settings, const std::vector<SalesRow>& sales,
                             const std::vector<PurchaseRow>& purchases, const PeriodTotals& totals) {
    ReturnSums sums(settings);
    for (const SalesRow& r : sales) sums.add(r);
    for (const PurchaseRow& r : purchases) sums.add(r);
    return sums.figures(totals);
}

Result<ReturnFigures> compute_return(const ReturnSettings& settings, dbf::Table& suma_mc, dbf::Table& rejs,
                                     dbf::Table& rejz, std::string_view company_key, const ReturnPeriod& period) {
    // The monthly records are read before the registers, so a failure there ends the work before
    // the long walks begin.
    const std::vector<MonthInputs> months = TRY(read_period_inputs(suma_mc, company_key, period));
    ReturnSums sums(settings);
    TRYV(add_period_rows(sums, rejs, rejz, company_key, period));
    return sums.figures(period_totals(months));
}

Status check_refund(const ReturnFigures& f) {
    // Equality is accepted: the whole excess may be claimed, which leaves P99D at zero.
    if (f.P99C <= f.P99) return {};
    return Error(kErrReturnRefund, "Do zwrotu na rachunek bank. (" + ALLTRIM(KWOTA(f.P99C, 14)) +
                                       ") przekracza nadwyżkę podatku naliczonego nad należnym (" +
                                       ALLTRIM(KWOTA(f.P99, 14)) + ")");
}

// ---- identity ---------------------------------------------------------------------

Result<bool> has_owner(dbf::Table& spolka, std::string_view company_key) {
    bool found = false;
    TRYV(each_row(spolka,
                  [&] { return found = spolka.text("DEL") == "+" && spolka.text("FIRMA") == RTRIM(company_key); }));
    return found;
}

Result<ReturnIdentity> return_identity(const Record& firma, dbf::Table& spolka, dbf::Table& urzedy,
                                       std::string_view company_key, IdentityNeeds needs) {
    ReturnIdentity id;
    // Reads a field of the company record without its trailing blanks.
    auto text = [&](std::string_view name) { return RTRIM(firma.get(name).text()); };
    id.legal = firma.get("SPOLKA").logical();
    id.P4 = text("NIP");
    // SKARB holds a record number in the table of offices, not a code, so it is checked against
    // the table's size before going there.
    const int64_t office = firma.get("SKARB").number().to_int();
    std::string code;
    if (office > 0 && office <= urzedy.reccount()) {
        TRYV(urzedy.go_to(static_cast<uint32_t>(office)));
        code = urzedy.text("KODURZEDU");
        id.P6 = LEFT(ALLTRIM(urzedy.text("URZAD")) + "," + ALLTRIM(urzedy.text("ULICA")) + " " +
                         ALLTRIM(urzedy.text("NR_DOMU")) + "," + ALLTRIM(urzedy.text("KOD_POCZT")) + " " +
                         ALLTRIM(urzedy.text("MIEJSC_US")),
                     60);
    }
    // A number beyond the table leaves the code empty and is refused here as well. A caller that
    // does not need the office gets blank fields instead of an error.
    if (needs.office && (office == 0 || ALLTRIM(code).empty()))
        return Error(kErrReturnOffice, std::string(kMsgNoOffice));
    id.P6A = ALLTRIM(code);
    id.P17 = text("PARAM_WOJ");
    id.P18 = text("PARAM_POW");
    // A legal entity is described by the company record alone; the owners' table is not searched
    // and the surname, first name and birth date stay empty.
    if (id.legal) {
        id.P8 = text("NAZWA");
        id.P8N = id.P8;
        id.P8NI = id.P8;
        // Takes nine characters from the third on, so the first two of NR_REGON are left out.
        id.P11 = SUBSTR(firma.get("NR_REGON").text(), 3, 9);
        id.P16 = text("TLX");
        id.P19 = text("GMINA");
        id.P20 = text("ULICA");
        id.P21 = text("NR_DOMU");
        id.P22 = text("NR_MIESZK");
        id.P23 = text("MIEJSC");
        id.P24 = text("KOD_P");
        id.P25 = text("POCZTA");
        id.P26 = text("TEL");
        return id;
    }
    const std::string name = text("NAZWISKO");
    bool found = false;
    TRYV(each_row(spolka, [&] {
        // The owner is matched by company and by the full name. An empty name matches nobody, or a
        // blank NAZ_IMIE could be taken for the owner. Stopping here leaves spolka on the row read
        // below.
        return found = spolka.text("DEL") == "+" && spolka.text("FIRMA") == RTRIM(company_key) && !name.empty() &&
                       spolka.text("NAZ_IMIE") == name;
    }));
    if (!found) {
        // Callers that can do without the owner get what is known so far: the tax number, the
        // office and two address parts.
        if (!needs.owner) return id;
        return Error(kErrReturnSigner, std::string(kMsgNoSigner));
    }
    const std::string full = ALLTRIM(spolka.text("NAZ_IMIE"));
    // The first word is the surname and the second the first name; further words appear only in
    // the full name. For a single word the first name stays empty.
    const auto blank = full.find(' ');
    id.surname = full.substr(0, blank);
    if (blank != std::string::npos) {
        const std::string rest = ALLTRIM(full.substr(blank));
        id.first_name = rest.substr(0, rest.find(' '));
    }
    id.P8 = full;
    id.P8N = id.surname;
    id.P8I = id.first_name;
    id.P8NI = full;
    id.P8P = spolka.text("PESEL");
    id.P11D = spolka.date("DATA_UR");
    id.P11 = DTOC(id.P11D);
    id.P16 = spolka.text("KRAJ");
    id.P19 = spolka.text("GMINA");
    id.P20 = spolka.text("ULICA");
    // House and flat numbers are cut to five characters here, unlike those of a legal entity.
    id.P21 = RTRIM(LEFT(spolka.text("NR_DOMU"), 5));
    id.P22 = RTRIM(LEFT(spolka.text("NR_MIESZK"), 5));
    id.P23 = spolka.text("MIEJSC_ZAM");
    id.P24 = spolka.text("KOD_POCZT");
    id.P25 = spolka.text("POCZTA");
    id.P26 = spolka.text("TELEFON");
    return id;
}

// ---- the records --------------------------------------------------------------------

Record JPK_V7_DANEDEK(const ReturnFigures& f, const ReturnIdentity& id, const ReturnChoices& c, std::string_view kind,
                      const ReturnPeriod& period, std::string_view year) {
    Record r;
    const MonthInputs& in = c.inputs;
    r.set("Rok", Value(ALLTRIM(year)));
    // period.number is the month of a monthly return and the quarter of a quarterly one, so for
    // "7K" this field and Kwartal carry the same number.
    r.set("Miesiac", Value(period.number));
    r.set("Spolka", Value(id.legal));
    if (id.legal) {
        r.set("PelnaNazwa", Value(id.P8));
    } else {
        r.set("ImiePierwsze", Value(id.first_name));
        r.set("Nazwisko", Value(id.surname));
        r.set("DataUrodzenia", Value(id.P11D));
    }
    r.set("Korekta", Value(c.KORDEK == "K"));
    r.set("Kwartalnie", Value(kind == "7K"));
    if (kind == "7K") r.set("Kwartal", Value(period.number));
    // Rounds once more on the way out; for figures that are already whole this changes nothing.
    auto box = [&](std::string key, const Decimal& v) { r.set(std::move(key), Value(whole(v))); };
    // The slots' boxes by the slot table; P_14, the supplies of art. 129
    // among P_13, is the dialog's input, no slot's.
    for (int n = kFirstSaleBox; n <= kLastSaleBox; ++n) box(box_name("P_", n), n == 14 ? f.P67ART129 : sale_box(f, n));
    box("P_23", f.UE.net);
    box("P_24", f.UE.tax);
    box("P_25", f.IT.net);
    box("P_26", f.IT.tax);
    box("P_27", f.US.net);
    box("P_28", f.US.tax);
    box("P_29", f.USUE.net);
    box("P_30", f.USUE.tax);
    // Two sources share this pair of boxes, the SEK_CV7 sales and the WE group of purchases, for
    // net here and for tax in the next box.
    box("P_31", f.SEK_CV7NET + f.WE.net);
    box("P_32", f.SEK_CV7VAT + f.WE.tax);
    box("P_33", f.PP12);
    box("P_34", f.ART111U6);
    box("P_35", f.ZNOWYTRAN);
    box("P_36", f.ZKOL39);
    box("P_37", f.P75);
    box("P_38", f.P76);
    box("P_39", f.carry);
    box("P_40", f.P45DEK);
    box("P_41", f.P46DEK);
    box("P_42", f.P49DEK);
    box("P_43", f.P50DEK);
    box("P_44", f.ZKOREKST);
    box("P_45", f.ZKOREKPOZ);
    box("P_46", f.ART89B1);
    box("P_47", f.ART89B4);
    box("P_48", f.P79);
    box("P_49", f.P98A);
    box("P_50", f.waived);
    box("P_51", f.P98B);
    box("P_52", f.P99A);
    box("P_53", f.P99);
    box("P_54", f.P99C);
    // One refund term is spread over six yes-or-no boxes. At most one is true, and an empty or
    // unknown code leaves all six false.
    const std::string term = ALLTRIM(in.ZWRKONTO);
    r.set("P_540", Value(term == "1"));
    r.set("P_55", Value(term == "2"));
    r.set("P_56", Value(term == "3"));
    r.set("P_560", Value(term == "4"));
    r.set("P_57", Value(term == "5"));
    r.set("P_58", Value(term == "6"));
    r.set("P_59", Value(in.ZWRPODAT == "T"));
    r.set("P_60", Value(in.ZWRPODKW));
    r.set("P_61", Value(ALLTRIM(in.ZWRPODRD)));
    // A negative remainder is shown as zero, in line with what store_carry_over passes on.
    box("P_62", positive(f.P99D));
    r.set("P_63", Value(in.F2 == "T"));
    r.set("P_64", Value(in.F3 == "T"));
    r.set("P_65", Value(in.F4 == "T"));
    r.set("P_66", Value(in.F5 == "T"));
    r.set("P_660", Value(in.F1 == "T"));
    r.set("P_67", Value(false));
    box("P_68", f.K_68);
    box("P_69", f.K_69);
    return r;
}

Record VAT8_DANEDEK(const ReturnFigures& f) {
    Record r;
    const Decimal P_22 = f.carry;
    r.set("P_10", Value(f.UE.net));
    r.set("P_11", Value(f.UE.tax));
    r.set("P_12", Value(f.US.net));
    r.set("P_13", Value(f.US.tax));
    r.set("P_14", Value(f.USUE.net));
    r.set("P_15", Value(f.USUE.tax));
    r.set("P_16", Value(f.SEK_CV7NET + f.WE.net));
    r.set("P_17", Value(f.SEK_CV7VAT + f.WE.tax));
    r.set("P_18", Value(Decimal()));
    r.set("P_19", Value(Decimal()));
    r.set("P_20", Value(f.ZNOWYTRAN));
    r.set("P_21", Value(f.ZKOL39));
    r.set("P_22", Value(P_22));
    // The five tax groups listed above are set against the two relief amounts and the carry. P_23
    // shows the difference when it is owed and P_24 when it is left over: 300 against 500 gives 0
    // and 200.
    const Decimal due = f.UE.tax + f.US.tax + f.USUE.tax + f.SEK_CV7VAT + f.WE.tax;
    const Decimal less = f.ZNOWYTRAN + f.ZKOL39 + P_22;
    r.set("P_23", Value(positive(due - less)));
    r.set("P_24", Value(positive(less - due)));
    return r;
}

Record VAT9M_DANEDEK(const ReturnFigures& f) {
    Record r;
    r.set("P_10", Value(f.US.net));
    r.set("P_11", Value(f.US.tax));
    r.set("P_12", Value(f.USUE.net));
    r.set("P_13", Value(f.USUE.tax));
    r.set("P_14", Value(f.SEK_CV7NET + f.WE.net));
    r.set("P_15", Value(f.SEK_CV7VAT + f.WE.tax));
    r.set("P_16", Value(Decimal()));
    r.set("P_17", Value(Decimal()));
    r.set("P_18", Value(f.US.tax + f.USUE.tax + f.SEK_CV7VAT + f.WE.tax));
    return r;
}

void identity_values(Record& v, const ReturnIdentity& id, std::string_view year) {
    v.set("SPOLKA_", Value(id.legal));
    v.set("P4", Value(id.P4));
    v.set("P5B", Value(std::string(year)));
    v.set("P6", Value(id.P6));
    v.set("P6A", Value(id.P6A));
    v.set("P8", Value(id.P8));
    v.set("P8N", Value(id.P8N));
    v.set("P8I", Value(id.P8I));
    v.set("P8NI", Value(id.P8NI));
    v.set("P8P", Value(id.P8P));
    v.set("P11", Value(id.P11));
    v.set("P11D", Value(id.P11D));
    // The sequence decides the names: element 0 becomes P16 and element 10 becomes P26. Inserting
    // an address field in the middle would rename all that follow.
    const std::string* address[] = {&id.P16, &id.P17, &id.P18, &id.P19, &id.P20, &id.P21,
                                    &id.P22, &id.P23, &id.P24, &id.P25, &id.P26};
    for (int i = 0; i < 11; ++i) v.set("P" + std::to_string(16 + i), Value(*address[i]));
}

Record working_values(const ReturnFigures& f, const ReturnIdentity& id, const ReturnChoices& c,
                      const ReturnPeriod& period, std::string_view year, const Signer& signer,
                      std::string_view justification, std::string_view P98TAKNIE, const Decimal& P98DOPRZE) {
    Record v;
    identity_values(v, id, year);
    v.set("P5A", Value(STR(Decimal(period.number), 2)));
    const int64_t months = c.inputs.LICZ_MIES.to_int();
    // The number of months selects where on the printed line the mark XXX lands, after 16, 36 or
    // 51 blanks; any other number prints no mark.
    v.set("P29", Value(months == 1   ? std::string(16, ' ') + "XXX"
                       : months == 2 ? std::string(36, ' ') + "XXX"
                       : months == 3 ? std::string(51, ' ') + "XXX"
                                     : std::string()));
    v.set("KORDEK", Value(c.KORDEK));
    v.set("TRESC_KOREKTY_VAT7", Value(std::string(justification)));
    v.set("LSPLITPAYMENT", Value(f.LSPLITPAYMENT));
    v.set("P98TAKNIE", Value(std::string(P98TAKNIE)));
    v.set("P98DOPRZE", Value(P98DOPRZE));
    v.set("WARTPRZEK", Value(f.WARTPRZEK));
    v.set("ZDEKLNAZWI", Value(signer.ZDEKLNAZWI));
    v.set("ZDEKLIMIE", Value(signer.ZDEKLIMIE));
    v.set("ZDEKLTEL", Value(signer.ZDEKLTEL));
    v.set("ZADREMAIL", Value(signer.ZADREMAIL));
    // Pairs each name with a pointer into f, so no amount is copied before the loop below sets it.
    // The names are what readers of this record look up, so they must not change alone.
    const std::pair<const char*, const Decimal*> figures[] = {{"P61", &f.P61},
                                                              {"P62", &f.P62},
                                                              {"P61A", &f.P61A},
                                                              {"P62A", &f.P62A},
                                                              {"P64", &f.P64},
                                                              {"P64EXP", &f.P64EXP},
                                                              {"P64EXPUE", &f.P64EXPUE},
                                                              {"P65", &f.P65},
                                                              {"P65UE", &f.P65UE},
                                                              {"P67", &f.P67},
                                                              {"P67ART129", &f.P67ART129},
                                                              {"P69", &f.P69},
                                                              {"P70", &f.P70},
                                                              {"P71", &f.P71},
                                                              {"P72", &f.P72},
                                                              {"SEK_CV7NET", &f.SEK_CV7NET},
                                                              {"SEK_CV7VAT", &f.SEK_CV7VAT},
                                                              {"PP12", &f.PP12},
                                                              {"ART111U6", &f.ART111U6},
                                                              {"ZNOWYTRAN", &f.ZNOWYTRAN},
                                                              {"ZKOL39", &f.ZKOL39},
                                                              {"K_68", &f.K_68},
                                                              {"K_69", &f.K_69},
                                                              {"P45DEK", &f.P45DEK},
                                                              {"P46DEK", &f.P46DEK},
                                                              {"P49DEK", &f.P49DEK},
                                                              {"P50DEK", &f.P50DEK},
                                                              {"ZKOREKST", &f.ZKOREKST},
                                                              {"ZKOREKPOZ", &f.ZKOREKPOZ},
                                                              {"ART89B1", &f.ART89B1},
                                                              {"ART89B4", &f.ART89B4},
                                                              {"P75", &f.P75},
                                                              {"P76", &f.P76},
                                                              {"P79", &f.P79},
                                                              {"P98A", &f.P98A},
                                                              {"P98B", &f.P98B},
                                                              {"P98DOZAP", &f.P98DOZAP},
                                                              {"P98ROZN", &f.P98ROZN},
                                                              {"P99A", &f.P99A},
                                                              {"P99", &f.P99},
                                                              {"P99C", &f.P99C},
                                                              {"P99ABC", &f.P99ABC},
                                                              {"P99AB", &f.P99AB},
                                                              {"P99B", &f.P99B},
                                                              {"P99D", &f.P99D}};
    for (const auto& [name, value] : figures) v.set(name, Value(*value));
    v.set("NADWYZKA", Value(f.carry));
    v.set("SPIS", Value(f.stock_tax));
    v.set("ZANIECHANIE", Value(f.waived));
    v.set("VATZALMIE", Value(f.advances));
    v.set("VATNADKWA", Value(f.overpayment));
    const std::pair<const char*, const Group*> groups[] = {
        {"UE", &f.UE}, {"IT", &f.IT}, {"US", &f.US}, {"USUE", &f.USUE}, {"WE", &f.WE}};
    // Builds names such as NETUE and VATUE from the group's short name.
    for (const auto& [name, g] : groups) {
        v.set(std::string("NET") + name, Value(g->net));
        v.set(std::string("VAT") + name, Value(g->tax));
    }
    // The same figures under the names the VAT-7 forms read them by.
    const std::pair<const char*, const Group*> form_groups[] = {
        {"UE", &f.UE}, {"IT", &f.IT}, {"US", &f.US}, {"USU", &f.USUE}, {"WE", &f.WE}};
    // The suffix for the USUE group is USU in this list, so its names are P65DEKUSU and
    // P65VDEKUSU.
    for (const auto& [name, g] : form_groups) {
        v.set(std::string("P65DEK") + name, Value(g->net));
        v.set(std::string("P65VDEK") + name, Value(g->tax));
    }
    v.set("PP8", Value(f.carry));
    v.set("PP13", Value(f.waived));
    v.set("ZVATZALMIE", Value(f.advances));
    v.set("ZVATNADKWA", Value(f.overpayment));
    v.set("ZZWRRAVAT", Value(c.inputs.ZWRRAVAT));
    const std::pair<const char*, const std::string*> flags[] = {
        {"ZF2", &c.inputs.F2}, {"ZF3", &c.inputs.F3}, {"ZF4", &c.inputs.F4}, {"ZF5", &c.inputs.F5}};
    for (const auto& [name, flag] : flags) v.set(name, Value(*flag));
    return v;
}

// ---- stored effects -----------------------------------------------------------------

Status store_month_inputs(dbf::Table& suma_mc, std::string_view company_key, int month, int first_month,
                          const MonthInputs& in, bool with_refund_terms, const RecordLock& lock) {
    // Decides whether the two details of the credited refund are stored; without the mark "T" they
    // are blanked, so values from an earlier choice do not linger.
    const bool credited = in.ZWRPODAT == "T";
    Record fields{{"VATART129", in.VATART129}, {"VAT740", in.VAT740},       {"KASA_ODL", in.KASA_ODL},
                  {"VAT762", in.VAT762},       {"VATNADKWA", in.VATNADKWA}, {"VATZALMIE", in.VATZALMIE},
                  {"KASA_ZWR", in.KASA_ZWR},   {"VAT759", in.VAT759}};
    if (with_refund_terms) {
        fields.set("ZWRKONTO", Value(in.ZWRKONTO));
        fields.set("ZWRPODAT", Value(in.ZWRPODAT));
        fields.set("ZWRPODKW", Value(credited ? in.ZWRPODKW : Decimal()));
        fields.set("ZWRPODRD", Value(credited ? in.ZWRPODRD : std::string()));
    } else {
        // The two sets of refund fields exclude each other; the set not chosen is left in the
        // table as it was.
        fields.set("ZWRRAVAT", Value(in.ZWRRAVAT));
        fields.set("ZWR25DNI", Value(in.ZWR25DNI));
        fields.set("ZWR60DNI", Value(in.ZWR60DNI));
        fields.set("ZWR180DNI", Value(in.ZWR180DNI));
    }
    // The carry belongs to the first month of the period, where period_totals takes it from. If
    // that is this month, it goes along in the same write.
    if (first_month == month) fields.set("VAT760", Value(in.VAT760));
    const bool here = TRY(seek_month(suma_mc, company_key, month));
    // A month without a record is passed over, and none is created.
    if (here) TRYV(write_fields(suma_mc, fields, lock));
    // For a quarter the carry is written separately into the first month. This seek moves the
    // table, so it has to follow the write above.
    if (first_month != month && TRY(seek_month(suma_mc, company_key, first_month)))
        TRYV(write_fields(suma_mc, Record{{"VAT760", in.VAT760}}, lock));
    return {};
}

Status store_flags(dbf::Table& suma_mc, std::string_view company_key, int month, const MonthInputs& in,
                   const RecordLock& lock) {
    if (!TRY(seek_month(suma_mc, company_key, month))) return {};
    return write_fields(suma_mc, Record{{"F1", in.F1}, {"F2", in.F2}, {"F3", in.F3}, {"F4", in.F4}, {"F5", in.F5}},
                        lock);
}

Status store_ratio(dbf::Table& firma, uint32_t recno, const Decimal& ratio, const RecordLock& lock) {
    // A number outside the table means there is no company row to update, and the call succeeds
    // without writing.
    if (recno == 0 || recno > firma.reccount()) return {};
    TRYV(firma.go_to(recno));
    const Record fields{{"STRUSPROB", ratio},
                        {"STRUSPRWY", firma.number("STRUSPRWY")},
                        {"ROKOPOD", firma.number("ROKOPOD")},
                        {"ROKOGOL", firma.number("ROKOGOL")}};
    return write_fields(firma, fields, lock);
}

Status store_carry_over(dbf::Table& suma_mc, std::string_view company_key, const ReturnPeriod& period,
                        const ReturnFigures& f, const RecordLock& lock) {
    const int next = next_period_month(period);
    // Nothing is stored after December, or when the next month has no record yet.
    if (next == 0 || !TRY(seek_month(suma_mc, company_key, next))) return {};
    return write_fields(suma_mc, Record{{"VAT760", positive(f.P99D)}}, lock);
}

// ---- gathering ------------------------------------------------------------------------

Result<std::vector<MonthInputs>> read_period_inputs(dbf::Table& suma_mc, std::string_view company_key,
                                                    const ReturnPeriod& period) {
    std::vector<MonthInputs> months;
    // Months without a record are left out, so the list can be shorter than the period and even
    // empty; an error in seeking ends the reading.
    for (int m = period.first; m <= period.last; ++m)
        if (TRY(seek_month(suma_mc, company_key, m))) months.push_back(read_month_inputs(suma_mc));
    return months;
}

Result<MonthInputs> read_return_inputs(dbf::Table& suma_mc, std::string_view company_key, int month,
                                       const ReturnPeriod& period) {
    // The kind "7 " makes a period of one month, which lets the same reader fetch a single record.
    // Without one the inputs start empty.
    const std::vector<MonthInputs> months = TRY(read_period_inputs(suma_mc, company_key, return_period("7 ", month)));
    MonthInputs inputs = months.empty() ? MonthInputs{} : months.front();
    // The other months only complete the record: one that cannot be read
    // leaves the month's own value.
    if (period.first != month) {
        // In a quarterly return the carry is shown from the quarter's first month, for month 6
        // from month 4, matching where store_month_inputs writes it.
        auto first = read_period_inputs(suma_mc, company_key, return_period("7 ", period.first));
        if (first.ok() && !first->empty()) inputs.VAT760 = first->front().VAT760;
    }
    if (month > 1) {
        // The count of months is kept at least as high as the month before, so 2 there and 0 here
        // give 2. In January there is no earlier month to look at.
        auto previous = read_period_inputs(suma_mc, company_key, return_period("7 ", month - 1));
        if (previous.ok() && !previous->empty())
            inputs.LICZ_MIES = std::max(inputs.LICZ_MIES, previous->front().LICZ_MIES);
    }
    return inputs;
}

namespace {

// The month of a row's MC, as VAL reads it: its digits, blanks around them.
int month_of(std::string_view mc) {
    int month = 0;
    for (char c : mc) {
        // "05" and " 5" are read here directly; a blank after a digit, or any other character,
        // hands the whole text over to VAL.
        if (c >= '0' && c <= '9') month = month * 10 + (c - '0');
        else if (c != ' ' || month != 0) return static_cast<int>(VAL(mc).to_int());
    }
    return month;
}

template <class Add>
Status scan_period(dbf::Table& t, std::string_view company_key, const ReturnPeriod& period, Add add) {
    // Compared below with the field's raw bytes, blanks included, so the company key has to come
    // in the full width of FIRMA.
    const std::string firma(company_key);
    // With an index the first order is used, which runs by live mark, company and month; without
    // one the walk goes by record number.
    TRYV(t.set_order(t.index_count() > 0 ? 1 : 0));
    const bool ordered = t.index_count() > 0;
    const std::string prefix = ordered ? "+" + firma : std::string();
    const int del = t.field_index("DEL"), company = t.field_index("FIRMA"), mc = t.field_index("MC");
    // The walk is given no prefix: the row's own fields end it, so that no
    // row's key is built only to be compared.
    return dbf::for_each_row(
        t, "",
        [&](dbf::Table&) {
            const bool live = t.raw(del) == "+";
            const bool ours = t.raw(company) == firma;
            const int month = month_of(t.raw(mc));
            // In key order, the first row that is deleted, of another company or past the period
            // means that no more can follow. Without an order such rows are merely skipped, since
            // matching ones may come later.
            if (ordered && (!live || !ours || month > period.last)) return dbf::Walk::Stop;
            // The full test is repeated for unordered walks; in key order the start key has
            // already passed over the earlier months.
            if (live && ours && month >= period.first && month <= period.last) add(t);
            return dbf::Walk::Next;
        },
        ordered ? prefix + Month(period.first).key() : std::string());
}

}  // namespace

Status add_period_rows(ReturnSums& sums, dbf::Table& rejs, dbf::Table& rejz, std::string_view company_key,
                       const ReturnPeriod& period) {
    // The field positions are looked up once per table here, and the walks below use them for all
    // their rows.
    const Fields sales = sales_fields(rejs), purchases = purchase_fields(rejz);
    SalesRow sale;
    TRYV(scan_period(rejs, company_key, period, [&](const dbf::Table& t) {
        // The same row object is filled again for each record, so it must be added to the sums
        // before the next one is read.
        read_sales(t, sales, sale);
        sums.add(sale);
    }));
    PurchaseRow purchase;
    TRYV(scan_period(rejz, company_key, period, [&](const dbf::Table& t) {
        read_purchase(t, purchases, purchase);
        sums.add(purchase);
    }));
    return {};
}

Result<Record> VAT_ZD_WCZYTAJ(dbf::Table& vat7zd, std::string_view company_key, int month) {
    List rows;
    Decimal base, tax;
    TRYV(each_row(vat7zd, [&] {
        // Returning false lets the walk go on, so rows of other companies and months, and deleted
        // ones, are passed over.
        if (vat7zd.text("DEL") != "+" || vat7zd.text("FIRMA") != RTRIM(company_key) ||
            VAL(vat7zd.text("MC")).to_int() != month)
            return false;
        // A row needs a tax number, a name and a base above zero to be listed. One that lacks any
        // of them is missing from the totals too, so list and totals agree.
        if (vat7zd.text("NIP").empty() || vat7zd.text("NAZWA").empty() || vat7zd.number("PODSTAWA").sign() <= 0)
            return false;
        rows.push_back(Value(Record{{"P_BB", vat7zd.text("NAZWA")},
                                    {"P_BC", vat7zd.text("NIP")},
                                    {"P_BD1", vat7zd.text("NR_DOK")},
                                    {"P_BD2", vat7zd.date("DATA_WYST")},
                                    {"P_BE", vat7zd.date("DATA_TERM")},
                                    {"P_BF", vat7zd.number("PODSTAWA")},
                                    {"P_BG", vat7zd.number("PODATEK")}}));
        base += vat7zd.number("PODSTAWA");
        tax += vat7zd.number("PODATEK");
        return false;
    }));
    Record r;
    // Must be set before the list is moved into the record on the next line, after which rows can
    // no longer be asked.
    r.set("rob", Value(!rows.empty()));
    r.set("PB", Value(std::move(rows)));
    // The totals are rounded after adding, while the rows keep their exact amounts: two bases of
    // 10.40 give 21.
    r.set("P_10", Value(whole(base)));
    r.set("P_11", Value(whole(tax)));
    return r;
}

}  // namespace tvx::vat
