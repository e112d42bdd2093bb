// The dispatch table of the computed forms and the registry of their mappers.
#include "declprint/declprint.h"
#include "declprint/jpk_forms.h"

namespace tvx::declprint {

namespace {

// Every code a computing screen may print, with its mapper and its form; a
// mapper named twice serves two codes, and the JPK_V7 forms are chosen by
// the mapper's flags.
constexpr DispatchEntry kTable[] = {
    {"PIT4R-6", "DANEDEK_PIT4RW6", "frf/pit4r_w6.frf", DataKind::None},
    {"PIT4R-8", "DANEDEK_PIT4RW8", "frf/pit4r_w8.frf", DataKind::WorkingValues},
    {"PIT4R-9", "DANEDEK_PIT4RW9", "frf/pit4r_w9.frf", DataKind::WorkingValues},
    {"PIT4R-10", "DANEDEK_PIT4RW10", "frf/pit4r_w10.frf", DataKind::WorkingValues},
    {"PIT4R-11", "DANEDEK_PIT4RW11", "frf/pit4r_w11.frf", DataKind::WorkingValues},
    {"PIT4R-12", "DANEDEK_PIT4RW12", "frf/pit4r_w12.frf", DataKind::WorkingValues},
    {"PIT4R-13", "DANEDEK_PIT4RW13", "frf/pit4r_w13.frf", DataKind::WorkingValues},
    {"PIT8AR-6", "DANEDEK_PIT8ARW6", "frf/pit8ar_w6.frf", DataKind::None},
    {"PIT8AR-7", "DANEDEK_PIT8ARW7", "frf/pit8ar_w7.frf", DataKind::WorkingValues},
    {"PIT8AR-8", "DANEDEK_PIT8ARW8", "frf/pit8ar_w8.frf", DataKind::WorkingValues},
    {"PIT8AR-9", "DANEDEK_PIT8ARW9", "frf/pit8ar_w9.frf", DataKind::WorkingValues},
    {"PIT8AR-10", "DANEDEK_PIT8ARW10", "frf/pit8ar_w10.frf", DataKind::WorkingValues},
    {"PIT8AR-11", "DANEDEK_PIT8ARW11", "frf/pit8ar_w11.frf", DataKind::WorkingValues},
    {"PIT8AR-12", "DANEDEK_PIT8ARW12", "frf/pit8ar_w12.frf", DataKind::WorkingValues},
    {"PIT8AR-13", "DANEDEK_PIT8ARW13", "frf/pit8ar_w13.frf", DataKind::WorkingValues},
    {"PIT11-22", "DANEDEK_PIT11W22", "frf/pit11_w22.frf", DataKind::WorkingValues},
    {"PIT11-23", "DANEDEK_PIT11W23", "frf/pit11_w23.frf", DataKind::WorkingValues},
    {"PIT11-24", "DANEDEK_PIT11W24", "frf/pit11_w24.frf", DataKind::WorkingValues},
    {"PIT11-25", "DANEDEK_PIT11W25", "frf/pit11_w25.frf", DataKind::WorkingValues},
    {"PIT11-26", "DANEDEK_PIT11W25", "frf/pit11_w26.frf", DataKind::WorkingValues},
    {"PIT11-27", "DANEDEK_PIT11W27", "frf/pit11_w27.frf", DataKind::WorkingValues},
    {"PIT11-29", "DANEDEK_PIT11W29", "frf/pit11_w29.frf", DataKind::WorkingValues},
    {"VAT7-15", "DANEDEK_VAT7W15", "frf/vat7_w15.frf", DataKind::WorkingValues},
    {"VAT7-16", "DANEDEK_VAT7W16", "frf/vat7_w16.frf", DataKind::WorkingValues},
    {"VAT7-17", "DANEDEK_VAT7W17", "frf/vat7_w17.frf", DataKind::WorkingValues},
    {"VAT7-18", "DANEDEK_VAT7W18", "frf/vat7_w18.frf", DataKind::WorkingValues},
    {"VAT7-19", "DANEDEK_VAT7W19", "frf/vat7_w19.frf", DataKind::WorkingValues},
    {"VAT7-20", "DANEDEK_VAT7W20", "frf/vat7_w20.frf", DataKind::WorkingValues},
    {"VAT7K-9", "DANEDEK_VAT7KW9", "frf/vat7k_w9.frf", DataKind::WorkingValues},
    {"VAT7K-10", "DANEDEK_VAT7KW10", "frf/vat7k_w10.frf", DataKind::WorkingValues},
    {"VAT7K-11", "DANEDEK_VAT7KW11", "frf/vat7k_w11.frf", DataKind::WorkingValues},
    {"VAT7K-12", "DANEDEK_VAT7KW12", "frf/vat7k_w12.frf", DataKind::WorkingValues},
    {"VAT7K-13", "DANEDEK_VAT7KW13", "frf/vat7k_w13.frf", DataKind::WorkingValues},
    {"VAT7K-14", "DANEDEK_VAT7KW14", "frf/vat7k_w14.frf", DataKind::WorkingValues},
    {"VAT7D-6", "DANEDEK_VAT7DW6", "frf/vat7d_w6.frf", DataKind::WorkingValues},
    {"VAT7D-7", "DANEDEK_VAT7DW7", "frf/vat7d_w7.frf", DataKind::WorkingValues},
    {"VAT7D-8", "DANEDEK_VAT7DW8", "frf/vat7d_w8.frf", DataKind::WorkingValues},
    {"VATINFO", "DANEDEK_VAT7W17", "frf/vatinfo.frf", DataKind::WorkingValues},
    {"VAT8-11", "DANEDEK_VAT8W11", "frf/vat8_w11.frf", DataKind::RecordAndWorkingValues},
    {"VAT9M-10", "DANEDEK_VAT9MW10", "frf/vat9m_w10.frf", DataKind::RecordAndWorkingValues},
    {"VATUE-3", "DANEDEK_VATUEW3", "frf/vatue_w3.frf", DataKind::None},
    {"VATUE-4", "DANEDEK_VATUEW4", "frf/vatue_w4.frf", DataKind::WorkingValues},
    {"VATUE-5", "DANEDEK_VATUEW5", "frf/vatue_w5.frf", DataKind::WorkingValues},
    {"VATUEK-4", "DANEDEK_VATUEKW4", "frf/vatuek_w4.frf", DataKind::Record},
    {"VATUEK-5", "DANEDEK_VATUEKW5", "frf/vatuek_w5.frf", DataKind::Record},
    {"VIUDO-1", "DANEDEK_VIUDOW1", "frf/viudo_w1.frf", DataKind::Record},
    {"VAT27-1", "DANEDEK_VAT27W1", "frf/vat27_w1.frf", DataKind::None},
    {"VAT27K-1", "DANEDEK_VAT27W1", "frf/vat27_w1.frf", DataKind::None},
    {"VAT27-2", "DANEDEK_VAT27W2", "frf/vat27_w2.frf", DataKind::Record},
    {"IFT1-13", "DANEDEK_IFT1W13", "frf/ift1_w13.frf", DataKind::Record},
    {"IFT1-15", "DANEDEK_IFT1W15", "frf/ift1_w15.frf", DataKind::Record},
    {"IFT1-16", "DANEDEK_IFT1W16", "frf/ift1_w16.frf", DataKind::Record},
    {"IFT2-9", "DANEDEK_IFT2W9", "frf/ift2_w9.frf", DataKind::Record},
    {"IFT2R-9", "DANEDEK_IFT2W9", "frf/ift2_w9.frf", DataKind::Record},
    {"IFT2-10", "DANEDEK_IFT2W9", "frf/ift2_w10.frf", DataKind::Record},
    {"IFT2R-10", "DANEDEK_IFT2W9", "frf/ift2_w10.frf", DataKind::Record},
    {"JPKV7M-1", "DANEDEK_JPKV7W1", "", DataKind::JpkData, 1},
    {"JPKV7K-1", "DANEDEK_JPKV7W1", "", DataKind::JpkData, 1},
    {"JPKV7M-2", "DANEDEK_JPKV7W2", "", DataKind::JpkData, 2},
    {"JPKV7K-2", "DANEDEK_JPKV7W2", "", DataKind::JpkData, 2},
};

}  // namespace

// kTable lives as long as the program, so the span and pointers to its entries stay valid and
// callers may keep them.
std::span<const DispatchEntry> dispatch_table() { return kTable; }

// The first entry with the code wins, hence a code must stand in kTable once. "PIT4R-1" finds
// nothing, since no prefix match is made.
const DispatchEntry* find_code(std::string_view code) { return find_entry(dispatch_table(), code); }

// The forms' own mappers are registered when the first mapper is wanted,
// not at start-up: a run prints few of the hundred forms, if any.  (The
// program asks for them from its one screen thread.)
MapperRegistry<Mapper>& mappers() {
    // Kept inside the function so that the registry exists whenever the first caller arrives, even
    // during the start-up of other static objects.
    static MapperRegistry<Mapper> m;
    static bool registered = false;
    if (!registered) {
        // Set before the calls below, because they come back here through register_mapper; with
        // the flag still false the whole registration would start again without end.
        registered = true;
        register_payer_mappers();
        register_pit11_mappers();
        register_eu_mappers();
        register_vat_mappers();
        register_jpk_mappers();
    }
    return m;
}

namespace {
// Unlike mappers(), this doesn't register the forms' own mappers, so a lookup has to go through
// find_packed_mapper to see them.
MapperRegistry<PackedMapper>& packed_mappers() {
    static MapperRegistry<PackedMapper> m;
    return m;
}
}  // namespace

void register_mapper(std::string_view name, Mapper mapper) {
    // mappers() brings in the forms' own mappers before this one is set, so a caller's mapper
    // replaces a built-in one of the same name and isn't overwritten by it later.
    mappers().set(name, std::move(mapper));
    // An empty function erases the entry: otherwise a packed mapper left from before would go on
    // answering for a name that now has a different plain one.
    packed_mappers().set(name, nullptr);
}

const Mapper* find_mapper(std::string_view name) { return mappers().find(name); }

void register_packed_mapper(std::string_view name, PackedMapper mapper) {
    // Setting nothing takes the name out of both registries, which register_mapper does by itself.
    if (!mapper) return register_mapper(name, nullptr);
    // The lambda holds its own copy of the mapper, since the original is moved into the packed
    // registry below. The plain form is worked out anew on each call, and an error of the packed
    // mapper is passed on.
    register_mapper(name, [mapper](const Record& in) -> Result<Record> {
        PackedForm form = TRY(mapper(in));
        return with_rows(std::move(form.hash), form.rows);
    });
    // This has to follow register_mapper, which drops the packed entry of the name; the other way
    // round the new mapper would be lost.
    packed_mappers().set(name, std::move(mapper));
}

// The lookup of a packed name could be the first use of either registry, and packed_mappers()
// would then still be empty.
const PackedMapper* find_packed_mapper(std::string_view name) {
    (void)mappers();  // the forms' own mappers registered first
    return packed_mappers().find(name);
}

Record with_rows(Record hash, const PackedRows& rows) {
    // Each key's list replaces what the hash held under it, the empty list a packed form carries
    // there. The hash is the function's own copy and the packed rows are left as they were, so the
    // same rows can be unpacked again.
    for (const auto& [key, packed] : rows) {
        List list;
        // The number of rows is known, so the list needn't grow and move its records on the way.
        list.reserve(packed.size());
        for (const PackedRecord& row : packed) list.emplace_back(row.unpack());
        hash.set(key, Value(std::move(list)));
    }
    return hash;
}

Error missing_value(std::string_view value, std::string_view mapper) {
    return Error(kErrMissingValue, "Brak wartości " + std::string(value) + " (" + std::string(mapper) + ")");
}

std::vector<std::string> jpk_v7_templates(int variant, const Record& hash) {
    const std::string w = "_w" + std::to_string(variant) + ".frf";
    std::vector<std::string> out;
    // One of these two forms is always there, so the list has one or two names. For variant 2 with
    // JestDeklaracja and JestZakup true it is "frf/jpkv7d_w2.frf" and "frf/jpkv7j_w2.frf"; with
    // none of the flags true it is "frf/jpkv7n_w2.frf" alone.
    out.push_back(std::string(hash.get("JestDeklaracja").logical() ? "frf/jpkv7d" : "frf/jpkv7n") + w);
    if (hash.get("JestSprzedaz").logical() || hash.get("JestZakup").logical()) out.push_back("frf/jpkv7j" + w);
    return out;
}

}  // namespace tvx::declprint
