// Declarations printed on their official forms from the values a computing
// screen has just worked out: DEKLARDRUKUJ looks the declaration type code up
// in the dispatch table, lets the code's mapper turn the computed values into
// a form field hash ("P_1" ... box keys, check boxes "1"/"0") and prints it
// on the code's template through the graphic report bridge, after the
// choice of preview, printer or (in service mode) designer on row 24.
//
// Mappers are plugged in by name: each form family registers its
// `DANEDEK_<form>W<variant>` mappers and brings its templates into "frf"; a
// code whose mapper is not registered shows the not-available notice naming
// the mapper.  The printing steps (one report or a composite, the preview
// list, the bar on row 24) are shared with the printer of stored documents.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/packed_record.h"
#include "base/result.h"
#include "base/value.h"

namespace tvx::print {
class GraphicReports;
}

namespace tvx::declprint {

enum ErrorCode : int {
    kErrMissingValue = 1601,  // a mapper's input lacks a value it reads
};

// What the code's mapper reads: nothing, the computing screen's working
// values, its declaration record (with the header's working values), or
// the SAF-T data hash.  Working values and records both arrive as the
// keyed record DEKLARDRUKUJ is given.
enum class DataKind { None, WorkingValues, RecordAndWorkingValues, Record, JpkData };

struct DispatchEntry {
    std::string_view code;           // "PIT4R-13", matched exactly
    std::string_view mapper;         // "DANEDEK_PIT4RW13"
    std::string_view template_file;  // "frf/pit4r_w13.frf"; "" for JPK_V7 (chosen by its flags)
    DataKind data;
    int jpk_variant = 0;  // 1 or 2 for the JPK_V7 codes
};

// The mappers of one dispatch table by name; an empty mapper removes one.
template <class M>
class MapperRegistry {
public:
    void set(std::string_view name, M mapper) {
        if (mapper) m_mappers[std::string(name)] = std::move(mapper);
        else if (auto it = m_mappers.find(name); it != m_mappers.end()) m_mappers.erase(it);
    }
    const M* find(std::string_view name) const {
        auto it = m_mappers.find(name);
        return it == m_mappers.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, M, std::less<>> m_mappers;
};

// The entry of a code in a dispatch table, matched exactly; nullptr when none.
template <class E>
const E* find_entry(std::span<const E> table, std::string_view code) {
    for (const E& e : table)
        if (e.code == code) return &e;
    return nullptr;
}

// The message of a code no table knows, and the not-available notice of a
// mapper not built yet; both print nothing.
void unknown_code(std::string_view code);
void mapper_not_built(std::string_view mapper);

// The mapper of a code's entry, or nullptr after saying why there is none.
template <class E, class M>
const M* mapper_of(const E* entry, std::string_view code, const MapperRegistry<M>& registry) {
    if (entry == nullptr) {
        unknown_code(code);
        return nullptr;
    }
    const M* mapper = registry.find(entry->mapper);
    if (mapper == nullptr) mapper_not_built(entry->mapper);
    return mapper;
}

// The 60 codes, in the order of the forms.
std::span<const DispatchEntry> dispatch_table();
const DispatchEntry* find_code(std::string_view code);

// A mapper: a pure function of its input returning a new form field hash; a
// value it lacks is an error naming the value and the mapper.
using Mapper = std::function<Result<Record>(const Record& input)>;
void register_mapper(std::string_view name, Mapper mapper);
// nullptr when no mapper of that name is registered.
const Mapper* find_mapper(std::string_view name);
MapperRegistry<Mapper>& mappers();

// Rows kept packed beside a hash, each list under the key where the hash
// holds an empty one: a month's registers run to tens of thousands of rows,
// which as records of some fifty keys each would take more memory, and more
// time to make, than the printout of them.
using PackedRows = std::vector<std::pair<std::string, std::vector<PackedRecord>>>;
// The hash with its packed rows unpacked into it.
Record with_rows(Record hash, const PackedRows& rows);

// A form field hash with the rows of its lists kept packed.
struct PackedForm {
    Record hash;
    PackedRows rows;
};
// A mapper that keeps its rows packed (the JPK_V7 registers'): the printout
// takes its rows one by one from the packed ones.
using PackedMapper = std::function<Result<PackedForm>(const Record& input)>;
// Registers both the packed mapper and, under the same name, the plain one
// that gives its hash with the rows in it; registering a plain mapper under
// the name (or none) drops the packed one.
void register_packed_mapper(std::string_view name, PackedMapper mapper);
// nullptr when the mapper of that name keeps no rows packed.
const PackedMapper* find_packed_mapper(std::string_view name);

// The error of a mapper missing a working value: "Brak wartości P1 (DANEDEK_PIT4RW13)".
Error missing_value(std::string_view value, std::string_view mapper);

// The JPK_V7 forms a hash prints on, by its flags: the declaration form
// ("frf/jpkv7d_wN.frf") when "JestDeklaracja" is true, else the header-only
// one ("frf/jpkv7n_wN.frf"); then the registers ("frf/jpkv7j_wN.frf") when
// "JestSprzedaz" or "JestZakup" is true.
std::vector<std::string> jpk_v7_templates(int variant, const Record& hash);

// ---- the printing steps shared with stored documents ----------------------

struct FormPart {
    Record data;
    std::string template_file;  // of the data folder, "frf/pit4r_w13.frf"
    // Rows kept packed beside the data (a stored SAF-T file's, the JPK_V7
    // registers'); nullptr for none.
    const PackedRows* rows = nullptr;
};

struct FormPrint {
    std::vector<FormPart> parts;
    bool composite = false;    // the parts go into one composite report (even one part)
    bool double_pass = false;  // of the final report
};

// Makes the reports, registers them in the list of open previews (a
// composite with all its parts), offers "[ Monitor ]" (column 26),
// "[ Drukarka ]" (44) and, in service mode, "[ Edytor ]" (70) on row 24 and
// does what was chosen.  A missing template is the notice "Brak pliku
// wydruku: " + name before anything is made; Esc does nothing; only a
// preview that is open stays in the list.  Engine failures are returned.
Status print_forms(print::GraphicReports& reports, const FormPrint& job);

// The choice on row 24 (typeahead discarded first): 1 Monitor, 2 Drukarka,
// 3 Edytor, 0 Esc.
int choose_output(bool service_mode);

// ---- DEKLARDRUKUJ -----------------------------------------------------------

// Prints the code's form from `input` (the working values or the record).
// An unknown code is the message "Brak szablonu wydruku dla tej deklaracji - "
// + code, a mapper not built the not-available notice; both print nothing.
// Mapper and engine failures are returned; nothing is printed then.
Status DEKLARDRUKUJ(print::GraphicReports& reports, std::string_view code, const Record& input = {});

// The mappers of PIT-4R and PIT-8AR, every edition, from the working values
// of the payer's return (P1, P4R, P6K, P8, SPOLKA_, ZDEKLKOR, RODZAJ_KOREKTY,
// the monthly cells Z<row><month>, APIT48COVID).
void register_payer_mappers();
// The mapper of PIT-11 (29) from the working values of PIT_811.
void register_pit11_mappers();
// The mappers of VAT-UE, VAT-UEK, VIU-DO, VAT-27 (2), IFT-1 and IFT-2 from the
// working values of VUE_INFO or the records of their screens.
void register_eu_mappers();
// The mappers of VAT-7, VAT-7K, VAT-7D (every edition), VAT-8 (11) and
// VAT-9M (10) from the working values of VAT_720 (VAT-8 and VAT-9M: with
// their declaration record's boxes among them).
void register_vat_mappers();

// Registers DEKLARDRUKUJ (code[, record[, working values]]) in the routine
// table and the mappers built here; `reports` gives the program's graphic
// printouts.  A record given with the working values reaches the mapper
// as the working values with the record's boxes over them.
void register_declprint_routines(std::function<print::GraphicReports*()> reports);

}  // namespace tvx::declprint
