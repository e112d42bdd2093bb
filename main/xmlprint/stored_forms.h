// The declaration mapping steps every stored-form mapper shares: the
// header keys, the person kind and the boxes read by kind.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/value.h"
#include "xml/xml.h"
#include "xmlprint/xmlprint.h"

namespace tvx::xmlprint {

// How a run of boxes "P_first" … "P_last" is read from the elements of the
// same names: Number through SXML2NUM ("" when absent), Text the text (""
// when absent), TextZero the text or "0", Pair "P_n_1"/"P_n_2" ("1" for the
// element's value 1 or 2), Mark "1" when the element is "1", else "0";
// MarkOne the same in the key "P_n_1".
enum class BoxKind { Number, Text, TextZero, Pair, Mark, MarkOne };
struct BoxRun {
    BoxKind kind;
    int first, last;
};
void map_boxes(Record& out, const Record& boxes, std::span<const BoxRun> runs);

// "P_2" the reference when it is a text, the office name (KODUS2NAZWA of
// "KodUrzedu", "" for none) in P_<office>, the purpose pair in
// P_<purpose>_1 / _2 ("1" for "CelZlozenia" 1 / 2).
Record declaration_header(const Record& header, const Value& reference, int office, int purpose);
// A subject is a natural person unless its record says it is not.
bool is_natural(const Record& subject);
// P_<n>_1 / _2: "1"/"0" for a non-natural person, "0"/"1" for a natural one.
void set_person_kind(Record& out, int n, bool natural);
// P_<n>_k "1" when the value is k (1 or 2), else "0".
void set_pair(Record& out, int n, const Value& value, int choices = 2);

void register_stored_payer_mappers();
void register_stored_pit11_mappers();
// VAT-UE, VAT-UEK, VAT-27, VIU-DO, IFT-1 and IFT-2.
void register_stored_eu_mappers();
void register_stored_vat_mappers();
void register_stored_jpk_mappers();

// A stored SAF-T file's mapping in two halves, so that its rows can be
// mapped while the file is read, without its tree: the datasets (the row
// elements below the root "JPK", each converted in place as it comes) and
// the rest of the hash, made from the document without its rows.
struct SaftDataset {
    std::string_view row;  // the row element, "SprzedazWiersz"
    size_t room = 0;       // the keys the conversion adds to a row
    std::function<void(Record& row)> convert;
    std::string_view key;  // the hash's key of the rows, "Sprzedaz"
};
struct SaftMapping {
    std::vector<SaftDataset> datasets;
    // The hash, from the document and each dataset's rows (moved in under
    // the dataset's key) and their counts; the rows read as the file goes
    // are not given, their lists are empty.
    std::function<Result<Record>(const xml::Document& document, const Value& reference, std::vector<List>& rows,
                                 std::span<const size_t> counts)>
        finish;
};
// Registers the mapper of a name with its mapping, which DRUKUJ_DEKLARXML
// then applies as the file is read; the mapping stays for the process.
void register_saft_mapper(std::string_view name, const SaftMapping& mapping);
// The mapping registered for a mapper's name, nullptr when the name's
// mapper takes the whole document.
const SaftMapping* saft_mapping(std::string_view mapper);
// The mapping applied to a whole parsed document.
Result<Record> map_saft(const SaftMapping& mapping, const xml::Document& document, const Value& reference);

// The form and variant a stored SAF-T file of the code must carry, by its
// "kodSystemowy"; none for another code.
std::optional<StoredForm> stored_saft_form(std::string_view code);

}  // namespace tvx::xmlprint
